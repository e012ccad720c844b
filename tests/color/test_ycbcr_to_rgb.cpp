// YCbCr to RGB565, RGB888 and RGBA8888: every entry point against a per-pixel model at every
// level and layout, the arithmetic over every (Y, Cb, Cr), the odd-width rule, checks.
#include <cmath>
#include <cstring>

#include "hobixopt.h"
#include "tests/color/colortest.h"
#include "tests/support/hbxtest.h"
#include "tests/support/targets.h"

namespace {

using colortest::kFromYcc;
using colortest::rgbOf;
using Entry = colortest::FromYcc;
using hbxtest::Layout;
using hbxtest::Operand;
using hbxtest::operand;

// The planes and the destination of one call.
struct Conversion {
  const Entry& e;
  uint32_t w, h;
  hbxtest::YccPlanes in;
  Operand dst;

  Conversion(const Entry& entry, const Layout& l)
      : e(entry), w(l.width), h(l.height), in(e.sub, e.planar, l), dst(operand(l, w * e.bytes, h)) {}
  void run() { colortest::run(e, in, dst, w, h); }
};

void expectModel(const Entry& e, const Layout& l, uint32_t seed) {
  Conversion c(e, l);
  c.in.fillRandom(seed);
  c.run();
  EXPECT_TRUE(hbxtest::samePayload(c.dst.plane, colortest::rgbModel(c.in, e.bytes, c.w, c.h)));
}

// ---- Results ----------------------------------------------------------------------------------

TEST(YCbCrToRgb, EveryEntryPointMatchesTheModelAtEveryLevelAndLayout) {
  uint32_t seed = 1;
  for (const Entry& e : kFromYcc)
    hbxtest::atEachLevelAndLayout(
        e.name, e.slot,
        [&](const Layout& l) {
          if (e.sub != 444 && l.width == 1) return;  // rejected (checked below)
          expectModel(e, l, seed += 3);
        },
        false);
}

// Long rows for the vector loops, and odd widths with zero strides: the packed chroma stride
// of an odd pseudo-planar 4:2:2 or 4:2:0 width is w + 1.
TEST(YCbCrToRgb, LongRowsAndOddZeroStrideLayoutsMatchTheModel) {
  hbxtest::buildAllLevels();
  for (const Entry& e : kFromYcc)
    for (int level : {0, 1})
      for (const Layout& l : {Layout{301, 5, 0, 0, false}, Layout{256, 3, 3, 1, false}, Layout{7, 3, 0, 0, true},
                              Layout{97, 5, 0, 3, true}}) {
        SCOPED_TRACE(testing::Message() << e.name << " level " << level << ", " << hbxtest::describe(l));
        hbxtest::setLevel(e.slot, level);
        expectModel(e, l, 41);
      }
}

// The worked values, through a row long enough for the vector loop.
TEST(YCbCrToRgb, WorkedExamples) {
  struct Example {
    uint8_t y, cb, cr;
    uint8_t r, g, b;
    uint16_t rgb565;
  };
  // The last two rows exercise clamping. With all inputs 0, R and B go negative and clamp to 0
  // while G is (34688 + 128) / 256 = 136, and 136 / 4 * 32 = 1088 is 0x0440.
  const Example examples[] = {{0, 128, 128, 0, 0, 0, 0x0000},       {255, 128, 128, 255, 255, 255, 0xFFFF},
                              {16, 128, 128, 16, 16, 16, 0x1082},   {0, 0, 0, 0, 136, 0, 0x0440},
                              {128, 0, 255, 255, 81, 0, 0x029F}};
  hbxtest::buildAllLevels();
  // Must stay even: cbcr holds w bytes, filled as w / 2 whole pairs. An odd width would need w + 1
  // bytes.
  constexpr uint32_t w = 150;
  for (int level : {0, 1})
    for (const Example& ex : examples) {
      SCOPED_TRACE(testing::Message() << "level " << level << ", Y " << int{ex.y} << " Cb " << int{ex.cb} << " Cr "
                                      << int{ex.cr});
      hbxtest::setLevel(hbx::slot::hbxColorYCbCr420PseudoPlanarToRGB565u8, level);
      hbxtest::setLevel(hbx::slot::hbxColorYCbCr444PlanarToRGB888u8, level);
      hbxtest::setLevel(hbx::slot::hbxColorYCbCr422PlanarToRGBA8888u8, level);
      // Each plane holds a single value, so every pixel must come out the same, whether a vector
      // loop or a scalar tail produced it. For 4:2:2 the cb and cr rows are longer than the 75
      // samples needed.
      std::vector<uint8_t> y(w, ex.y), cb(w, ex.cb), cr(w, ex.cr), cbcr(w), rgb(3 * w), rgba(4 * w), w565(2 * w);
      for (uint32_t i = 0; i < w / 2; ++i) cbcr[2 * i] = ex.cb, cbcr[2 * i + 1] = ex.cr;
      hbxColorYCbCr444PlanarToRGB888u8(y.data(), cb.data(), cr.data(), w, 1, 0, 0, 0, rgb.data(), 0);
      hbxColorYCbCr422PlanarToRGBA8888u8(y.data(), cb.data(), cr.data(), w, 1, 0, 0, 0, rgba.data(), 0);
      hbxColorYCbCr420PseudoPlanarToRGB565u8(y.data(), cbcr.data(), w, 1, 0, 0, w565.data(), 0);
      for (uint32_t i = 0; i < w; ++i) {
        ASSERT_EQ(std::vector<uint8_t>(&rgb[3 * i], &rgb[3 * i + 3]), std::vector<uint8_t>({ex.r, ex.g, ex.b})) << i;
        ASSERT_EQ(std::vector<uint8_t>(&rgba[4 * i], &rgba[4 * i + 4]), std::vector<uint8_t>({ex.r, ex.g, ex.b, 255})) << i;
        // The shift binds tighter than the OR, so this rebuilds the 16-bit pixel from its low byte
        // first, matching the order the model writes.
        ASSERT_EQ(w565[2 * i] | w565[2 * i + 1] << 8, ex.rgb565) << i;
      }
    }
}

// Every (Y, Cb, Cr) once, at 4:4:4 into each target, at level 0 and at level 1 under every
// vector target: the vector arithmetic is held to the reference on the whole domain.
TEST(YCbCrToRgb, EveryYCbCrTriple) {
  hbxtest::buildAllLevels();
  constexpr uint32_t w = 4096, h = 4096;
  std::vector<uint8_t> y(size_t{w} * h), cb(y.size()), cr(y.size());
  for (uint32_t v = 0; v < w * h; ++v) y[v] = v & 0xFF, cb[v] = v >> 8 & 0xFF, cr[v] = v >> 16;
  for (const Entry& e : kFromYcc) {
    if (e.sub != 444 || !e.planar) continue;
    SCOPED_TRACE(e.name);
    std::vector<uint8_t> want(y.size() * e.bytes), got(want.size());
    for (size_t v = 0; v < y.size(); ++v) rgbOf(y[v], cb[v], cr[v], e.bytes, &want[v * e.bytes]);
    auto expectAll = [&](const char* what) {
      std::fill(got.begin(), got.end(), 0);
      e.planar(y.data(), cb.data(), cr.data(), w, h, 0, 0, 0, got.data(), 0);
      EXPECT_EQ(std::memcmp(got.data(), want.data(), want.size()), 0) << what;
    };
    hbxtest::setLevel(e.slot, 0);
    expectAll("level 0");
    hbxtest::setLevel(e.slot, 1);
    hbxtest::atEachVectorTarget(expectAll);
  }
}

// ---- Checks -----------------------------------------------------------------------------------

// Width 5: half-width planar chroma takes 3 and rejects 2, pseudo-planar takes 6 (w + 1) and
// rejects 5; a width of 1 is rejected at 4:2:2 and 4:2:0.
TEST(YCbCrToRgb, RejectionsWriteOneErrorLineAndNothingElse) {
  hbxtest::buildAllLevels();
  const Layout l{5, 3, 0, 0, false};
  for (const Entry& e : kFromYcc) {
    Conversion c(e, l);
    c.in.fillRandom(7);
    const uint32_t cmin = hbxtest::chromaRowBytes(e.sub, e.planar, l.width);
    colortest::Args good{{c.in.y.plane.data(), c.in.cb.plane.data()}, l.width, l.height, {0, 0}};
    std::vector<uint32_t> mins = {l.width, cmin};
    if (e.planar) {
      good.planes.push_back(c.in.cr.plane.data());
      good.strides.push_back(0);
      mins.push_back(cmin);
    }
    good.planes.push_back(c.dst.plane.data());
    good.strides.push_back(0);
    mins.push_back(l.width * e.bytes);
    std::vector<colortest::Args> extra;
    if (e.sub != 444) {
      extra.push_back(good);
      extra.back().w = 1;
    }
    colortest::expectRejections(e.name, colortest::opOf(e), good, mins, {&c.dst.plane}, extra);
  }
}

// Every stride passed here is zero or large enough for the wrapped 32-bit minimum but too small
// for the true one. In the first call, 4 * 0x40000001 is 0x100000004, so a stride of 8 would pass
// only if the product were cut to 4.
TEST(YCbCrToRgb, StrideMinimaDoNotWrap) {
  hbxtest::buildAllLevels();
  // Far smaller than the widths claimed, so the calls must be rejected before any pixel is
  // touched.
  uint8_t buf[64] = {};
  hbxtest::LogCapture log;
  hbxColorYCbCr444PlanarToRGBA8888u8(buf, buf, buf, 0x40000001, 1, 0, 0, 0, buf, 8);     // 4w wraps to 4
  hbxColorYCbCr444PseudoPlanarToRGB565u8(buf, buf, 0x80000001u, 1, 0, 4, buf, 0);        // 2w wraps to 2
  hbxColorYCbCr422PseudoPlanarToRGB888u8(buf, buf, 0xFFFFFFFFu, 1, 0, 0xFFFFFFFFu, buf, 0);  // w + 1 wraps to 0
  EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 3u);
}

TEST(YCbCrToRgb, ColourAlignmentRule) {
  hbxtest::buildAllLevels();
  colortest::expectAlignmentRules(kFromYcc);
}

}  // namespace

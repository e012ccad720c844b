// RGB565, RGB888 and RGBA8888 to YCbCr: every entry point against a per-pixel model at every
// level, layout and kernel set; the kernels over every colour; checks, fall-back and a peer.
#include <cmath>
#include <cstring>

#include "hobixopt.h"
#include "runtime/kernels.h"
#include "tests/color/colortest.h"
#include "tests/support/hbxtest.h"
#include "tests/support/targets.h"

namespace {

using hbxtest::Layout;
using hbxtest::Operand;
using hbxtest::operand;
using colortest::decode;
using colortest::Rgb;

// ---- Model ------------------------------------------------------------------------------------

int floorOf256th(int v) { return static_cast<int>(std::floor(v / 256.0)); }
uint8_t clamp255(int v) { return static_cast<uint8_t>(std::min(255, std::max(0, v))); }

struct Ycc {
  uint8_t y, cb, cr;
};
Ycc model(Rgb c) {
  return {clamp255(floorOf256th(29 * c.c0 + 150 * c.c1 + 77 * c.c2 + 128)),
          clamp255(floorOf256th(128 * c.c0 - 85 * c.c1 - 43 * c.c2 + 128) + 128),
          clamp255(floorOf256th(128 * c.c2 - 107 * c.c1 - 21 * c.c0 + 128) + 128)};
}

// ---- Entry points -----------------------------------------------------------------------------

using PlanarFn = void(const uint8_t*, uint32_t, uint32_t, uint32_t, uint8_t*, uint8_t*, uint8_t*, uint32_t, uint32_t, uint32_t);
using PseudoFn = void(const uint8_t*, uint32_t, uint32_t, uint32_t, uint8_t*, uint8_t*, uint32_t, uint32_t);

struct Entry {
  const char* name;
  hbx::SlotRef slot;
  int bytes;   // per source pixel
  int sub;     // 444, 422, 420
  PlanarFn* planar;
  PseudoFn* pseudo;
};
#define PLANAR(n, b, s) Entry{#n, hbx::slot::n, b, s, &n, nullptr}
#define PSEUDO(n, b, s) Entry{#n, hbx::slot::n, b, s, nullptr, &n}
const Entry kEntries[] = {
    PLANAR(hbxColorRGB565ToYCbCr444Planaru8, 2, 444),       PLANAR(hbxColorRGB565ToYCbCr422Planaru8, 2, 422),
    PLANAR(hbxColorRGB565ToYCbCr420Planaru8, 2, 420),       PLANAR(hbxColorRGB888ToYCbCr444Planaru8, 3, 444),
    PLANAR(hbxColorRGB888ToYCbCr422Planaru8, 3, 422),       PLANAR(hbxColorRGB888ToYCbCr420Planaru8, 3, 420),
    PLANAR(hbxColorRGBA8888ToYCbCr444Planaru8, 4, 444),     PLANAR(hbxColorRGBA8888ToYCbCr422Planaru8, 4, 422),
    PLANAR(hbxColorRGBA8888ToYCbCr420Planaru8, 4, 420),     PSEUDO(hbxColorRGB565ToYCbCr444PseudoPlanaru8, 2, 444),
    PSEUDO(hbxColorRGB565ToYCbCr422PseudoPlanaru8, 2, 422), PSEUDO(hbxColorRGB565ToYCbCr420PseudoPlanaru8, 2, 420),
    PSEUDO(hbxColorRGB888ToYCbCr444PseudoPlanaru8, 3, 444), PSEUDO(hbxColorRGB888ToYCbCr422PseudoPlanaru8, 3, 422),
    PSEUDO(hbxColorRGB888ToYCbCr420PseudoPlanaru8, 3, 420), PSEUDO(hbxColorRGBA8888ToYCbCr444PseudoPlanaru8, 4, 444),
    PSEUDO(hbxColorRGBA8888ToYCbCr422PseudoPlanaru8, 4, 422), PSEUDO(hbxColorRGBA8888ToYCbCr420PseudoPlanaru8, 4, 420),
};
#undef PLANAR
#undef PSEUDO

// The operands of one call: payload sizes from the data model (chroma for each complete pixel
// pair), smallest accepted strides from the checks.
struct Conversion {
  const Entry& e;
  uint32_t w, h;
  Operand src, y, cb, cr;

  static uint32_t chromaSamples(const Entry& e, uint32_t w) { return e.sub == 444 ? w : w / 2; }
  static uint32_t chromaRows(const Entry& e, uint32_t h) { return e.sub == 420 ? (h + 1) / 2 : h; }
  static uint32_t chromaMin(const Entry& e, uint32_t w) {
    if (e.planar) return e.sub == 444 ? w : (w + 1) / 2;
    return e.sub == 444 ? 2 * w : w;
  }

  Conversion(const Entry& entry, const Layout& l)
      : e(entry), w(l.width), h(l.height), src(operand(l, w * e.bytes, h)), y(operand(l, w, h)),
        cb(operand(l, chromaSamples(e, w) * (e.planar ? 1 : 2), chromaRows(e, h), chromaMin(e, w))),
        cr(operand(l, e.planar ? chromaSamples(e, w) : 0, e.planar ? chromaRows(e, h) : 0, chromaMin(e, w))) {}

  void run() {
    if (e.planar)
      e.planar(src.plane.data(), w, h, src.stride, y.plane.data(), cb.plane.data(), cr.plane.data(), y.stride, cb.stride,
               cr.stride);
    else
      e.pseudo(src.plane.data(), w, h, src.stride, y.plane.data(), cb.plane.data(), y.stride, cb.stride);
  }

  // The expected planes, from the model applied to the source.
  void expect(std::vector<uint8_t>& ey, std::vector<uint8_t>& ecb, std::vector<uint8_t>& ecr) const {
    const uint32_t cw = chromaSamples(e, w);
    ey.assign(size_t{w} * h, 0);
    ecb.assign(size_t{cb.plane.rowBytes()} * cb.plane.height(), 0);
    ecr.assign(size_t{cr.plane.rowBytes()} * cr.plane.height(), 0);
    for (uint32_t r = 0; r < h; ++r)
      for (uint32_t x = 0; x < w; ++x) {
        const Ycc v = model(decode(e.bytes, src.plane.row(r) + x * e.bytes));
        ey[size_t{r} * w + x] = v.y;
        // Chroma of a pair from its left pixel; 4:2:0 chroma from the even rows.
        if (e.sub != 444 && (x % 2 || x / 2 >= cw)) continue;
        if (e.sub == 420 && r % 2) continue;
        const uint32_t k = e.sub == 444 ? x : x / 2, row = e.sub == 420 ? r / 2 : r;
        if (e.planar) {
          ecb[size_t{row} * cw + k] = v.cb;
          ecr[size_t{row} * cw + k] = v.cr;
        } else {
          ecb[size_t{row} * 2 * cw + 2 * k] = v.cb;
          ecb[size_t{row} * 2 * cw + 2 * k + 1] = v.cr;
        }
      }
  }
};

void expectModel(Conversion& c) {
  std::vector<uint8_t> ey, ecb, ecr;
  c.expect(ey, ecb, ecr);
  EXPECT_TRUE(hbxtest::samePayload(c.y.plane, ey)) << "luma";
  EXPECT_TRUE(hbxtest::samePayload(c.cb.plane, ecb)) << "Cb or CbCr";
  EXPECT_TRUE(hbxtest::samePayload(c.cr.plane, ecr)) << "Cr";
}

// ---- Results ----------------------------------------------------------------------------------

TEST(RgbToYCbCr, EveryEntryPointMatchesTheModelAtEveryLevelLayoutAndKernelSet) {
  uint32_t seed = 1;
  for (const Entry& e : kEntries)
    hbxtest::atEachLevelAndLayout(e.name, e.slot, [&](const Layout& l) {
      Conversion c(e, l);
      c.src.plane.fillRandom(seed++);
      c.run();
      expectModel(c);
    });
}

// Long rows, so that the vector kernels' main loops run over an odd count and a tail.
TEST(RgbToYCbCr, LongOddRowsMatchTheModel) {
  hbxtest::buildAllLevels();
  for (const Entry& e : kEntries)
    for (const Layout& l : {Layout{301, 5, 0, 0, false}, Layout{256, 3, 3, 1, false}})
      hbxtest::withEachKernelSet([&](bool vectorKernels) {
        SCOPED_TRACE(testing::Message() << e.name << (vectorKernels ? " vector" : " reference") << " kernels, "
                                        << hbxtest::describe(l));
        Conversion c(e, l);
        c.src.plane.fillRandom(77);
        c.run();
        expectModel(c);
      });
}

// The worked values of the conversion, through a row long enough for the vector loop.
TEST(RgbToYCbCr, WorkedExamples) {
  struct Example {
    uint8_t b0, b1, b2;
    Ycc want;
  };
  const Example rgb888[] = {{255, 255, 255, {255, 128, 128}}, {0, 0, 0, {0, 128, 128}},     {128, 128, 128, {128, 128, 128}},
                            {255, 0, 0, {29, 255, 107}},      {0, 0, 255, {77, 85, 255}},   {0, 255, 0, {149, 43, 21}},
                            {0, 255, 255, {226, 1, 149}}};
  struct Word {
    uint16_t v;
    Ycc want;
  };
  const Word rgb565[] = {{0xFFFF, {250, 127, 126}}, {0x001F, {28, 252, 108}}, {0xF800, {75, 86, 252}}};
  hbxtest::buildAllLevels();
  constexpr uint32_t kRow = 150;
  hbxtest::withEachKernelSet([&](bool vectorKernels) {
    SCOPED_TRACE(vectorKernels ? "vector kernels" : "reference kernels");
    for (const Example& ex : rgb888)
      for (int bytes : {3, 4}) {
        std::vector<uint8_t> src(kRow * bytes), y(kRow), cb(kRow), cr(kRow);
        for (uint32_t i = 0; i < kRow; ++i) {
          uint8_t* p = &src[i * bytes];
          p[0] = ex.b0, p[1] = ex.b1, p[2] = ex.b2;
          if (bytes == 4) p[3] = static_cast<uint8_t>(i * 37);  // never read
        }
        (bytes == 3 ? hbxColorRGB888ToYCbCr444Planaru8 : hbxColorRGBA8888ToYCbCr444Planaru8)(
            src.data(), kRow, 1, 0, y.data(), cb.data(), cr.data(), 0, 0, 0);
        for (uint32_t i = 0; i < kRow; ++i) {
          ASSERT_EQ(y[i], ex.want.y) << int{ex.b0} << "," << int{ex.b1} << "," << int{ex.b2} << " pixel " << i;
          ASSERT_EQ(cb[i], ex.want.cb) << int{ex.b0} << "," << int{ex.b1} << "," << int{ex.b2} << " pixel " << i;
          ASSERT_EQ(cr[i], ex.want.cr) << int{ex.b0} << "," << int{ex.b1} << "," << int{ex.b2} << " pixel " << i;
        }
      }
    for (const Word& ex : rgb565) {
      std::vector<uint8_t> src(kRow * 2), y(kRow), c(2 * kRow);
      for (uint32_t i = 0; i < kRow; ++i) src[2 * i] = ex.v & 0xFF, src[2 * i + 1] = ex.v >> 8;
      hbxColorRGB565ToYCbCr444PseudoPlanaru8(src.data(), kRow, 1, 0, y.data(), c.data(), 0, 0);
      for (uint32_t i = 0; i < kRow; ++i) {
        ASSERT_EQ(y[i], ex.want.y) << std::hex << ex.v;
        ASSERT_EQ(c[2 * i], ex.want.cb) << std::hex << ex.v;
        ASSERT_EQ(c[2 * i + 1], ex.want.cr) << std::hex << ex.v;
      }
    }
  });
}

// Odd widths: every luma sample, chroma for each complete pair, nothing for the last pixel.
// (The model test covers this on its odd layouts; here the boundary is spelled out.)
TEST(RgbToYCbCr, OddWidthWritesAllLumaAndChromaOfCompletePairs) {
  hbxtest::buildAllLevels();
  for (const Entry& e : kEntries) {
    if (e.sub == 444) continue;
    SCOPED_TRACE(e.name);
    // Chroma planes one sample wider than w / 2, so a write for the last pixel would show.
    const uint32_t w = 7, h = 3, cw = 4, rows = e.sub == 420 ? 2 : 3;
    hbxtest::Plane src(w * e.bytes, h), y(w, h), cb(cw * (e.planar ? 1 : 2), rows), cr(cw, rows);
    src.fillRandom(5);
    if (e.planar)
      e.planar(src.data(), w, h, 0, y.data(), cb.data(), cr.data(), 0, cw, cw);
    else
      e.pseudo(src.data(), w, h, 0, y.data(), cb.data(), 0, 2 * cw);
    for (uint32_t r = 0; r < h; ++r) {
      EXPECT_EQ(y.row(r)[w - 1], model(decode(e.bytes, src.row(r) + (w - 1) * e.bytes)).y) << "row " << r;
      const bool chromaRow = e.sub == 422 || r % 2 == 0;
      if (!chromaRow) continue;
      const uint32_t k = e.sub == 420 ? r / 2 : r;
      const Ycc pair2 = model(decode(e.bytes, src.row(r) + 4 * e.bytes));
      if (e.planar) {
        EXPECT_EQ(cb.row(k)[2], pair2.cb);
        EXPECT_EQ(cb.row(k)[3], hbxtest::kGuard);
        EXPECT_EQ(cr.row(k)[3], hbxtest::kGuard);
      } else {
        EXPECT_EQ(cb.row(k)[5], pair2.cr);
        EXPECT_EQ(cb.row(k)[6], hbxtest::kGuard);
        EXPECT_EQ(cb.row(k)[7], hbxtest::kGuard);
      }
    }
  }
}

// ---- Kernels over every colour ----------------------------------------------------------------

struct Kernels {
  int bytes;
  rgb8882y_fn y;
  rgb8882yuvp_fn yuvp, yyuvp;
  rgb8882yuv_fn yuv, yyuv;
};
Kernels currentKernels(int bytes) {
  if (bytes == 2) return {2, rgb5652y_, rgb5652yuvp_, rgb5652yyuvp_, rgb5652yuv_, rgb5652yyuv_};
  if (bytes == 3) return {3, rgb8882y_, rgb8882yuvp_, rgb8882yyuvp_, rgb8882yuv_, rgb8882yyuv_};
  return {4, rgba88882y_, rgba88882yuvp_, rgba88882yyuvp_, rgba88882yuv_, rgba88882yyuv_};
}

// Every kernel of one source format over one long row holding every value of the format once;
// the pair kernels run twice, shifted by one pixel, so that every colour is a left pixel once.
void expectEveryColour(const Kernels& k, const std::vector<uint8_t>& src, const std::vector<Ycc>& want) {
  const int32_t n = static_cast<int32_t>(want.size());
  std::vector<uint8_t> y(n), cb(n), cr(n), c(2 * size_t(n));
  auto same = [&](const char* kernel, int32_t from, int32_t count, int32_t step, const uint8_t* plane, int which,
                  int32_t planeStep) {
    for (int32_t i = 0; i < count; i += step) {
      const Ycc& v = want[from + i];
      const uint8_t expected = which == 0 ? v.y : which == 1 ? v.cb : v.cr;
      if (plane[(i / step) * planeStep] != expected) {
        ADD_FAILURE() << kernel << ": value " << from + i << " component " << which << " got "
                      << int{plane[(i / step) * planeStep]} << ", expected " << int{expected};
        return;
      }
    }
  };
  k.y(src.data(), y.data(), n);
  same("y", 0, n, 1, y.data(), 0, 1);
  k.yuvp(src.data(), y.data(), cb.data(), cr.data(), n);
  same("yuvp", 0, n, 1, cb.data(), 1, 1);
  same("yuvp", 0, n, 1, cr.data(), 2, 1);
  k.yuv(src.data(), y.data(), c.data(), n);
  same("yuv", 0, n, 1, y.data(), 0, 1);
  same("yuv", 0, n, 1, c.data(), 1, 2);
  same("yuv", 0, n, 1, c.data() + 1, 2, 2);
  for (int32_t shift : {0, 1}) {
    const uint8_t* s = src.data() + shift * k.bytes;
    const int32_t m = n - shift;  // odd for the shifted run
    k.yyuvp(s, y.data(), cb.data(), cr.data(), m);
    same("yyuvp", shift, m, 1, y.data(), 0, 1);
    same("yyuvp", shift, m & ~1, 2, cb.data(), 1, 1);
    same("yyuvp", shift, m & ~1, 2, cr.data(), 2, 1);
    k.yyuv(s, y.data(), c.data(), m);
    same("yyuv", shift, m, 1, y.data(), 0, 1);
    same("yyuv", shift, m & ~1, 2, c.data(), 1, 2);
    same("yyuv", shift, m & ~1, 2, c.data() + 1, 2, 2);
  }
}

void expectEveryColourAtEachKernelSet(int bytes, const std::vector<uint8_t>& src, const std::vector<Ycc>& want) {
  uCHelper();
  {
    SCOPED_TRACE("reference kernels");
    expectEveryColour(currentKernels(bytes), src, want);
  }
  uVHelper();
  hbxtest::atEachVectorTarget([&](const char* target) {
    SCOPED_TRACE(target);
    expectEveryColour(currentKernels(bytes), src, want);
  });
}

TEST(RgbToYCbCrKernels, EveryRgb565Word) {
  hbxtest::buildAllLevels();
  std::vector<uint8_t> src(2 << 16);
  std::vector<Ycc> want(1 << 16);
  for (uint32_t v = 0; v < 1 << 16; ++v) {
    src[2 * v] = v & 0xFF, src[2 * v + 1] = v >> 8;
    want[v] = model(decode(2, &src[2 * v]));
  }
  expectEveryColourAtEachKernelSet(2, src, want);
}

TEST(RgbToYCbCrKernels, EveryRgb888AndRgba8888Colour) {
  hbxtest::buildAllLevels();
  constexpr uint32_t kColours = 1 << 24;
  std::vector<Ycc> want(kColours);
  for (uint32_t v = 0; v < kColours; ++v) want[v] = model({int(v & 0xFF), int(v >> 8 & 0xFF), int(v >> 16)});
  for (int bytes : {3, 4}) {
    SCOPED_TRACE(bytes == 3 ? "RGB888" : "RGBA8888");
    std::vector<uint8_t> src(size_t{kColours} * bytes);
    for (uint32_t v = 0; v < kColours; ++v) {
      uint8_t* p = &src[size_t{v} * bytes];
      p[0] = v & 0xFF, p[1] = v >> 8 & 0xFF, p[2] = v >> 16;
      if (bytes == 4) p[3] = static_cast<uint8_t>(v * 2654435761u >> 24);
    }
    expectEveryColourAtEachKernelSet(bytes, src, want);
  }
}

// ---- Checks -----------------------------------------------------------------------------------

colortest::Op opOf(const Entry& e) {
  return [&e](const colortest::Args& a) {
    if (e.planar)
      e.planar(a.planes[0], a.w, a.h, a.strides[0], a.planes[1], a.planes[2], a.planes[3], a.strides[1], a.strides[2],
               a.strides[3]);
    else
      e.pseudo(a.planes[0], a.w, a.h, a.strides[0], a.planes[1], a.planes[2], a.strides[1], a.strides[2]);
  };
}

TEST(RgbToYCbCr, RejectionsWriteOneErrorLineAndNothingElse) {
  hbxtest::buildAllLevels();
  for (const Entry& e : kEntries) {
    // Odd, so that half-width planar chroma takes (w + 1) / 2 = 3 and rejects 2.
    const Layout l{5, 4, 0, 0, false};
    Conversion c(e, l);
    c.src.plane.fillRandom(3);
    const uint32_t cmin = Conversion::chromaMin(e, l.width);
    colortest::Args good{{c.src.plane.data(), c.y.plane.data(), c.cb.plane.data()}, l.width, l.height, {0, 0, 0}};
    std::vector<uint32_t> mins = {l.width * e.bytes, l.width, cmin};
    if (e.planar) {
      good.planes.push_back(c.cr.plane.data());
      good.strides.push_back(0);
      mins.push_back(cmin);
    }
    colortest::expectRejections(e.name, opOf(e), good, mins, {&c.y.plane, &c.cb.plane, &c.cr.plane});
  }
}

// Stride minima are computed without 32-bit wrap-around: 4 x 0x40000001 is not 4.
TEST(RgbToYCbCr, StrideMinimaDoNotWrap) {
  hbxtest::buildAllLevels();
  uint8_t buf[64] = {};
  const uint32_t w = 0x40000001;
  hbxtest::LogCapture log;
  hbxColorRGBA8888ToYCbCr444Planaru8(buf, w, 1, 8, buf, buf, buf, 0, 0, 0);
  hbxColorRGBA8888ToYCbCr420PseudoPlanaru8(buf, w, 1, 8, buf, buf, 0, 0);
  hbxColorRGB565ToYCbCr444PseudoPlanaru8(buf, 0x80000001u, 1, 0, buf, buf, 0, 2);
  EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 3u);
}

TEST(RgbToYCbCr, ColourAlignmentRule) {
  hbxtest::buildAllLevels();
  for (const Entry& e : kEntries) {
    SCOPED_TRACE(e.name);
    colortest::expectAlignmentRule(e.slot, opOf(e), e.planar ? 4 : 3, e.planar ? 4 : 3);
  }
}

}  // namespace

// RGB888 to grey and HSV, RGBA8888 to Lab: every entry point against a model at every level and
// layout, the whole colour cube at levels 0 and 1 (every vector target), the Lab tail, worked
// values, checks and fall-back rules.
#include <cmath>
#include <cstring>
#include <vector>

#include "hobixopt.h"
#include "runtime/kernels.h"
#include "tests/color/colortest.h"
#include "tests/support/hbxtest.h"
#include "tests/support/targets.h"

namespace {

using hbxtest::Layout;
using hbxtest::operand;

// ---- Models -----------------------------------------------------------------------------------

uint8_t greyModel(const uint8_t* p) { return static_cast<uint8_t>((19595 * p[0] + 38469 * p[1] + 7471 * p[2] + 32768) / 65536); }

struct ModelTables {
  // Rounded 65536 / x. Entry 0 stays 0, so a grey pixel (no spread) gets hue 0 and black gets
  // saturation 0 without a division by zero. Entry 1 is 65536, which needs more than 16 bits.
  uint32_t inv[256] = {};
  // sRGB decoding to a scale where 16384 is 1.0. This is the power curve alone; labModel uses a
  // straight line for bytes up to 10 and does not read those entries.
  uint16_t lin[256];
  // Cube roots of i / 256, again with 16384 as 1.0. Interpolation reads entry i + 1, and white
  // reaches i = 256, so the table runs on to 257.
  int16_t cube[258];
  ModelTables() {
    for (int x = 1; x < 256; ++x) inv[x] = static_cast<uint32_t>(std::floor(65536.0 / x + 0.5));
    for (int v = 0; v < 256; ++v) lin[v] = static_cast<uint16_t>(std::floor(16384 * std::pow((v / 255.0 + 0.055) / 1.055, 2.4) + 0.5));
    for (int i = 0; i < 258; ++i) cube[i] = static_cast<int16_t>(std::floor(16384 * std::cbrt(i / 256.0) + 0.5));
  }
};
const ModelTables& tables() {
  static const ModelTables t;
  return t;
}

void hsvModel(const uint8_t* p, uint8_t* out) {
  const uint32_t* L = tables().inv;
  const int r = p[0], g = p[1], b = p[2];
  const int mx = std::max(r, std::max(g, b)), d = mx - std::min(r, std::min(g, b));
  // Hue in sextants with 16 fraction bits; on a tie red wins over green and green over blue. A
  // negative difference wraps as unsigned and the added offset brings it back into range. For
  // (255, 0, 128): 257 * -128 + 393216 = 360320.
  uint32_t h = r == mx   ? L[d] * uint32_t(g - b) + (g < b ? 6 * 65536u : 0)
               : g == mx ? L[d] * uint32_t(b - r) + 2 * 65536u
                         : L[d] * uint32_t(r - g) + 4 * 65536u;
  // 85 / 2 is 42.5, or 255 / 6 per sextant. The 360320 above gives 234, and pure green, two
  // sextants, gives 85.
  out[0] = uint8_t((h * 85u / 2 + 32768u) / 65536u);
  out[1] = uint8_t((L[mx] * uint32_t(d) * 255u + 32768u) / 65536u);
  out[2] = uint8_t(mx);
}

// Rounds towards minus infinity, as an arithmetic right shift does; plain division would round
// towards zero and turn -1 / 16384 into 0 instead of -1. That matters for negative a and b.
int floorShift(int64_t v, int s) { return static_cast<int>(std::floor(static_cast<double>(v) / (1 << s))); }
int labFModel(int t) {
  // 32768 stands for 1.0 in t, so table entries lie 128 apart. Small t takes the straight segment,
  // as the cube root is too steep near 0 to interpolate well.
  if (t <= 290) return 2260 + floorShift(31896LL * t + 4096, 13);
  const int i = t / 128, q = t % 128;
  return floorShift(((int64_t(128 - q) * tables().cube[i] + int64_t(q) * tables().cube[i + 1]) * 512) + 32768, 16);
}
void labModel(const uint8_t* p, uint8_t* out) {
  int l[3];
  for (int c = 0; c < 3; ++c) l[c] = p[c] <= 10 ? floorShift(20369 * p[c] + 2048, 12) : tables().lin[p[c]];
  // Byte 0 carries the blue weights. White, l = 16384 in each channel, gives tX = 32769 and tY =
  // tZ = 32768; tX then interpolates between entries 256 and 257.
  const int tX = floorShift(int64_t(floorShift(11826LL * l[0] + 23434LL * l[1] + 27030LL * l[2] + 32768, 16)) * 17238 + 4096, 13) % 65536;
  // Dividing and multiplying by 2 clears the lowest bit, so tY is even while tX and tZ may be odd.
  const int tY = floorShift(2365LL * l[0] + 23434LL * l[1] + 6969LL * l[2] + 16384, 14) / 2 * 2 % 65536;
  const int tZ = floorShift(int64_t(floorShift(62280LL * l[0] + 7812LL * l[1] + 1268LL * l[2] + 32768, 16)) * 15047 + 4096, 13) % 65536;
  const int fX = labFModel(tX), fY = labFModel(tY), fZ = labFModel(tZ);
  // White has f = 16384, giving 116 - 16 = 100. Black has f = 2260: (116 * 2260 + 8192) / 16384
  // floors to 16, giving 0.
  out[0] = uint8_t(floorShift(116LL * fY + 8192, 14) - 16);
  out[1] = uint8_t(floorShift(int64_t(fX - fY) * 500 + 8192, 14));
  out[2] = uint8_t(floorShift(int64_t(fY - fZ) * 200 + 8192, 14));
  out[3] = 0;
}

// ---- Entry points -----------------------------------------------------------------------------

struct Entry {
  const char* name;
  hbx::SlotRef slot;
  int srcBytes, dstBytes;
  void (*model)(const uint8_t*, uint8_t*);
  // One signature for the three entry points. The HSV wrapper checks the status itself and drops
  // it, so calls through this member have to be valid ones.
  std::function<void(const uint8_t*, uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t)> call;
};
const std::vector<Entry>& entries() {
  static const std::vector<Entry> e = {
      {"hbxColorRGB888ToGrayu8", hbx::slot::hbxColorRGB888ToGrayu8, 3, 1, [](const uint8_t* p, uint8_t* o) { *o = greyModel(p); },
       hbxColorRGB888ToGrayu8},
      {"hbxColorRGB888ToHSV888u8", hbx::slot::hbxColorRGB888ToHSV888u8, 3, 3, hsvModel,
       [](const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t ds) {
         EXPECT_EQ(hbxColorRGB888ToHSV888u8(s, w, h, ss, d, ds), HBX_OK);
       }},
      {"hbxColorRGBA8888ToLABu8", hbx::slot::hbxColorRGBA8888ToLABu8, 4, 4, labModel, hbxColorRGBA8888ToLABu8},
  };
  return e;
}

void expectModel(const Entry& e, const Layout& l, uint32_t seed) {
  auto src = operand(l, l.width * e.srcBytes, l.height), dst = operand(l, l.width * e.dstBytes, l.height);
  src.plane.fillRandom(seed);
  e.call(src.plane.data(), l.width, l.height, src.stride, dst.plane.data(), dst.stride);
  // The model's output is packed, whatever strides the layout gives the planes; the source is
  // therefore read row by row through the plane.
  std::vector<uint8_t> want(size_t{l.width} * l.height * e.dstBytes);
  for (uint32_t r = 0; r < l.height; ++r)
    for (uint32_t x = 0; x < l.width; ++x) e.model(src.plane.row(r) + x * e.srcBytes, &want[(size_t{r} * l.width + x) * e.dstBytes]);
  EXPECT_TRUE(hbxtest::samePayload(dst.plane, want));
  EXPECT_TRUE(dst.plane.guardsIntact());
}

TEST(GreyHsvLab, EveryEntryPointMatchesTheModelAtEveryLevelAndLayout) {
  // Captured by reference and advanced before each run, so successive layouts get different
  // pixels, yet a rerun in the same order repeats them.
  uint32_t seed = 5;
  for (const Entry& e : entries())
    hbxtest::atEachLevelAndLayout(e.name, e.slot, [&](const Layout& l) { expectModel(e, l, seed += 7); });
}

// Widths 1 to 17 and long ones: the Lab driver's 8-pixel work row for every tail length.
TEST(GreyHsvLab, EveryWidthUpTo17AndLongRows) {
  hbxtest::buildAllLevels();
  for (const Entry& e : entries())
    for (int level : {0, 1})
      hbxtest::withEachKernelSet([&](bool) {
        hbxtest::setLevel(e.slot, level);
        for (uint32_t w : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 14u, 15u, 16u, 17u, 255u, 1000u}) {
          SCOPED_TRACE(testing::Message() << e.name << " level " << level << " width " << w);
          expectModel(e, Layout{w, 3, 0, 0, false}, w);
        }
      });
}

// All 2^24 colours as one 4096 x 4096 image, at level 0 and at level 1 under every vector target;
// Lab through both kernels.
TEST(GreyHsvLab, EveryColour) {
  hbxtest::buildAllLevels();
  constexpr uint32_t w = 4096, h = 4096;
  for (const Entry& e : entries()) {
    SCOPED_TRACE(e.name);
    // Three buffers of 2^24 pixels: for Lab, 64 MiB each. The expected image is computed once per
    // entry and reused for the runs below.
    std::vector<uint8_t> src(size_t{w} * h * e.srcBytes), want(size_t{w} * h * e.dstBytes), got(want.size());
    for (uint32_t v = 0; v < w * h; ++v) {
      uint8_t* p = &src[size_t{v} * e.srcBytes];
      p[0] = v & 0xFF, p[1] = v >> 8 & 0xFF, p[2] = v >> 16;
      // Byte 3 varies with the colour because the model ignores it; a kernel that let it into the
      // result would differ.
      if (e.srcBytes == 4) p[3] = uint8_t(v * 7);
      e.model(p, &want[size_t{v} * e.dstBytes]);
    }
    auto expectAll = [&](const char* what) {
      // The buffer is reused, so it is overwritten first; otherwise a run that wrote nothing would
      // pass on the previous run's correct bytes.
      std::fill(got.begin(), got.end(), 0x5A);
      e.call(src.data(), w, h, 0, got.data(), 0);
      EXPECT_EQ(std::memcmp(got.data(), want.data(), want.size()), 0) << what;
    };
    hbxtest::setLevel(e.slot, 0);
    // At level 0 the vector set is repeated for each vector target, while the reference set runs
    // once.
    hbxtest::withEachKernelSet([&](bool vector) {
      if (vector) hbxtest::atEachVectorTarget(expectAll);
      else expectAll("reference kernels");
    });
    hbxtest::setLevel(e.slot, 1);
    hbxtest::atEachVectorTarget(expectAll);
  }
}

// Given tables other than the library's own (here scaled, and with negative cube roots), the
// vector kernel builds its gather tables in the work areas and still matches the reference
// kernel on every colour, at every vector target.
TEST(GreyHsvLab, LabVectorKernelWithOtherTables) {
  uint16_t lin[256];
  int16_t cube[258];
  for (int v = 0; v < 256; ++v) lin[v] = static_cast<uint16_t>(tables().lin[v] * 3 / 4);
  // Entry 0 becomes -300, and the 0 to 148 sawtooth breaks the smooth curve, so a kernel still
  // using the built-in values would give different results. The largest entries stay well inside
  // int16_t.
  for (int i = 0; i < 258; ++i) cube[i] = static_cast<int16_t>(tables().cube[i] - 300 + 37 * (i % 5));
  constexpr int32_t n = 4096;
  std::vector<uint8_t> src(4 * size_t{n}), want(src.size()), got(src.size());
  alignas(64) int32_t work1[256], work2[258], work3[8];
  rgb2lab_fn kernel[2] = {};
  // Keeps the rgb2lab_ in force under each kernel set, indexed by the flag, so both can be called
  // side by side later.
  hbxtest::withEachKernelSet([&](bool vector) { kernel[vector] = rgb2lab_; });
  // Were the two the same, the comparison below would check a kernel against itself.
  ASSERT_NE(kernel[0], kernel[1]);
  hbxtest::atEachVectorTarget([&](const char* target) {
    SCOPED_TRACE(target);
    for (uint32_t row = 0; row < 4096; ++row) {
      for (int32_t x = 0; x < n; ++x) {
        const uint32_t v = row * n + uint32_t(x);
        src[4 * size_t(x)] = v & 0xFF, src[4 * size_t(x) + 1] = v >> 8 & 0xFF, src[4 * size_t(x) + 2] = uint8_t(v >> 16);
      }
      // Both kernels share the work areas, which start uninitialised and are not cleared between
      // rows.
      kernel[0](src.data(), want.data(), n, lin, work1, work2, work3, cube);
      kernel[1](src.data(), got.data(), n, lin, work1, work2, work3, cube);
      ASSERT_EQ(std::memcmp(got.data(), want.data(), want.size()), 0) << "row " << row;
    }
  });
}

// ---- Worked values ----------------------------------------------------------------------------

TEST(GreyHsvLab, WorkedExamples) {
  hbxtest::buildAllLevels();
  struct Case {
    uint8_t in[3], grey, hsv[3];
  };
  // Red gives (19595 * 255 + 32768) / 65536 = 76. The grey weights add up to 65535, not 65536, but
  // the rounding term still maps equal channels to themselves: 1 gives 98303 / 65536 = 1.
  const Case cases[] = {{{255, 255, 255}, 255, {0, 0, 255}}, {{255, 0, 0}, 76, {0, 255, 255}},
                        {{0, 255, 0}, 150, {85, 255, 255}},  {{0, 0, 255}, 29, {170, 255, 255}},
                        {{1, 1, 1}, 1, {0, 0, 1}},           {{77, 77, 77}, 77, {0, 0, 77}}};
  constexpr uint32_t w = 70;  // beyond one vector at every target
  for (int level : {0, 1}) {
    hbxtest::setLevel(hbx::slot::hbxColorRGB888ToGrayu8, level);
    hbxtest::setLevel(hbx::slot::hbxColorRGB888ToHSV888u8, level);
    for (const Case& c : cases) {
      std::vector<uint8_t> src(3 * w), grey(w), hsv(3 * w);
      for (uint32_t i = 0; i < w; ++i) std::memcpy(&src[3 * i], c.in, 3);
      hbxColorRGB888ToGrayu8(src.data(), w, 1, 0, grey.data(), 0);
      ASSERT_EQ(hbxColorRGB888ToHSV888u8(src.data(), w, 1, 0, hsv.data(), 0), HBX_OK);
      for (uint32_t i = 0; i < w; ++i) {
        ASSERT_EQ(grey[i], c.grey) << "level " << level << " pixel " << i;
        ASSERT_EQ(std::vector<uint8_t>(&hsv[3 * i], &hsv[3 * i + 3]), std::vector<uint8_t>(c.hsv, c.hsv + 3));
      }
    }
  }
  // Lab: black and white whatever byte 3 holds.
  hbxtest::withEachKernelSet([&](bool vector) {
    uint8_t src[4 * 16], dst[4 * 16];
    for (int i = 0; i < 16; ++i) {
      // Eight black pixels, then eight white, matching the 8-pixel groups of the Lab driver.
      const uint8_t v = i < 8 ? 0 : 255;
      src[4 * i] = src[4 * i + 1] = src[4 * i + 2] = v, src[4 * i + 3] = uint8_t(i * 31);
    }
    hbxColorRGBA8888ToLABu8(src, 16, 1, 0, dst, 0);
    for (int i = 0; i < 16; ++i) {
      const uint8_t want[4] = {uint8_t(i < 8 ? 0 : 100), 0, 0, 0};
      EXPECT_EQ(std::memcmp(dst + 4 * i, want, 4), 0) << (vector ? "vector " : "reference ") << i;
    }
  });
}

// t = 290 takes the linear segment, t = 291 the table: the model holds both, so its values are
// checked here against the worked f(290) and the non-monotonic step.
TEST(GreyHsvLab, LabSegmentStep) {
  // 290: (31896 * 290 + 4096) >> 13 is 1129, plus 2260 is 3389. 291 lies 35/128 of the way from
  // entry 2 (3251) to entry 3 (3721) and gives 3380, a step down.
  EXPECT_EQ(labFModel(290), 3389);
  EXPECT_LT(labFModel(291), labFModel(290));
}

// w = 13: the first 8 pixels and the last 5 come out as in a 16-pixel row of the same pixels;
// nothing past pixel 12 is written.
TEST(GreyHsvLab, LabTailMatchesAWholeGroup) {
  hbxtest::buildAllLevels();
  hbxtest::setLevel(hbx::slot::hbxColorRGBA8888ToLABu8, 0);
  hbxtest::withEachKernelSet([&](bool) {
    // The narrow plane has 52 payload bytes in a 64-byte stride, so a full 8-pixel store for the
    // tail would land beyond its payload.
    hbxtest::Plane src(4 * 16, 1), narrow(4 * 13, 1, 4 * 16), wide(4 * 16, 1);
    src.fillRandom(3);
    hbxColorRGBA8888ToLABu8(src.data(), 13, 1, 0, narrow.data(), 4 * 16);
    hbxColorRGBA8888ToLABu8(src.data(), 16, 1, 0, wide.data(), 0);
    EXPECT_EQ(std::memcmp(narrow.data(), wide.data(), 4 * 13), 0);
    EXPECT_TRUE(narrow.guardsIntact());
  });
}

// ---- Checks and rules -------------------------------------------------------------------------

TEST(GreyHsvLab, RejectionsWriteOneErrorLineAndNothingElse) {
  hbxtest::buildAllLevels();
  for (const Entry& e : entries()) {
    // Three destination bytes single out HSV, whose wrapper expects HBX_OK and would fail on a
    // rejected call.
    if (e.dstBytes == 3) continue;  // HSV: below
    hbxtest::Plane src(5 * e.srcBytes, 3), dst(5 * e.dstBytes, 3);
    colortest::Op op = [&](const colortest::Args& a) { e.call(a.planes[0], a.w, a.h, a.strides[0], a.planes[1], a.strides[1]); };
    colortest::expectRejections(e.name, op, {{src.data(), dst.data()}, 5, 3, {0, 0}}, {5u * e.srcBytes, 5u * e.dstBytes}, {&dst});
  }
}

TEST(GreyHsvLab, HsvRejectsWithAStatusAndNoLine) {
  hbxtest::buildAllLevels();
  hbxtest::Plane src(15, 2), dst(15, 2);
  src.fillRandom(1);
  struct Bad {
    const uint8_t* s;
    uint32_t w, h, ss;
    uint8_t* d;
    uint32_t ds;
  };
  // Each case breaks one argument. A row needs 5 * 3 = 15 bytes, so stride 14 is one short, while
  // stride 0 is accepted and means packed rows, as the last comparison shows.
  const Bad bad[] = {{nullptr, 5, 2, 0, dst.data(), 0}, {src.data(), 5, 2, 0, nullptr, 0}, {src.data(), 0, 2, 0, dst.data(), 0},
                     {src.data(), 5, 0, 0, dst.data(), 0}, {src.data(), 5, 2, 14, dst.data(), 0}, {src.data(), 5, 2, 0, dst.data(), 14}};
  for (const Bad& b : bad) {
    hbxtest::LogCapture log;
    EXPECT_EQ(hbxColorRGB888ToHSV888u8(b.s, b.w, b.h, b.ss, b.d, b.ds), HBX_BAD_ARGUMENT);
    EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 0u);
    EXPECT_TRUE(dst.untouched());
  }
  hbxtest::Plane packed(15, 2), strided(15, 2, 15);
  EXPECT_EQ(hbxColorRGB888ToHSV888u8(src.data(), 5, 2, 0, packed.data(), 0), HBX_OK);
  EXPECT_EQ(hbxColorRGB888ToHSV888u8(src.data(), 5, 2, 15, strided.data(), 15), HBX_OK);
  EXPECT_EQ(packed.payload(), strided.payload());
}

TEST(GreyHsvLab, GreyFallBackRules) {
  hbxtest::buildAllLevels();
  const hbx::SlotRef slot = hbx::slot::hbxColorRGB888ToGrayu8;
  hbxtest::Plane src(608, 200), dst(200, 200), odd(200, 200, 0, 1);  // rows of 608 hold any stride used
  auto levelOf = [&](int level, uint32_t w, uint32_t ss, uint8_t* d) {
    hbxtest::setLevel(slot, level);
    return hbxtest::levelOf([&] { hbxColorRGB888ToGrayu8(src.data(), w, 200, ss, d, 200); });
  };
  // A global shared with other tests, so it is put back below. The checks in between are EXPECTs,
  // which carry on after a failure and so still reach the restore.
  const int saved = HW_constraint_checks_enable;
  HW_constraint_checks_enable = 1;
  // The accepted baseline: 'Q' shows that the level 2 request was honoured. Each of the next four
  // cases alters one condition and gets 'V' instead.
  EXPECT_EQ(levelOf(2, 200, 600, dst.data()), 'Q');
  EXPECT_EQ(levelOf(2, 200, 0, dst.data()), 'V') << "zero stride";
  EXPECT_EQ(levelOf(2, 200, 600, odd.data()), 'V') << "destination at 1 mod 4";
  EXPECT_EQ(levelOf(2, 198, 600, dst.data()), 'V') << "width 198";
  EXPECT_EQ(levelOf(2, 200, 602, dst.data()), 'V') << "stride 602";
  hbxtest::setLevel(slot, 2);
  // Called directly because the helper fixes the height at 200. 600 * 42 = 25200 falls back and
  // 600 * 43 = 25800 does not, so the limit lies between them.
  EXPECT_EQ(hbxtest::levelOf([&] { hbxColorRGB888ToGrayu8(src.data(), 200, 42, 600, dst.data(), 200); }), 'V') << "600 x 42 <= limit";
  EXPECT_EQ(hbxtest::levelOf([&] { hbxColorRGB888ToGrayu8(src.data(), 200, 43, 600, dst.data(), 200); }), 'Q') << "600 x 43 > limit";
  HW_constraint_checks_enable = 0;
  EXPECT_EQ(levelOf(2, 200, 0, dst.data()), 'Q') << "checks off";
  HW_constraint_checks_enable = saved;
  // Level 3 has its own rule: width 6 is turned away, but width 8 is taken even with the
  // destination that level 2 refused.
  EXPECT_EQ(levelOf(3, 6, 600, dst.data()), 'V') << "width 6";
  EXPECT_EQ(levelOf(3, 8, 600, odd.data()), 'G') << "misaligned but w = 8";
}

TEST(GreyHsvLab, HsvHasNoFallBackRule) {
  hbxtest::buildAllLevels();
  // Odd addresses, three pixels and zero strides combine conditions that make grey fall back, yet
  // the requested level still runs.
  hbxtest::Plane src(9, 1, 0, 1), dst(9, 1, 0, 3);
  for (int level : {2, 3}) {
    hbxtest::setLevel(hbx::slot::hbxColorRGB888ToHSV888u8, level);
    EXPECT_EQ(hbxtest::levelOf([&] { hbxColorRGB888ToHSV888u8(src.data(), 3, 1, 0, dst.data(), 0); }), hbxImplChar[level]);
  }
}

TEST(GreyHsvLab, LabColourAlignmentRule) {
  hbxtest::buildAllLevels();
  colortest::expectAlignmentRule(
      hbx::slot::hbxColorRGBA8888ToLABu8,
      [](const colortest::Args& a) { hbxColorRGBA8888ToLABu8(a.planes[0], a.w, a.h, a.strides[0], a.planes[1], a.strides[1]); }, 2, 2);
}

}  // namespace

// The chroma swap and the two rotated RGB565 conversions: every entry point against a model at
// every level and layout, in-place swapping, odd widths, worked values, checks and fall-back
// rules. The rotation over every (Y, Cb, Cr) is in test_video_range.cpp, beside its fixture.
#include <cstring>

#include "hobixopt.h"
#include "tests/color/colortest.h"
#include "tests/support/hbxtest.h"

namespace {

using hbxtest::Layout;
using hbxtest::Plane;

// These slots are what setLevel takes to choose the level an entry point is run at.
const hbx::SlotRef kSwap = hbx::slot::hbxColorCbCrSwapu8;
const hbx::SlotRef kYuvRotate = hbx::slot::hbxColorYUV420toRGB565u8Rotate180;
const hbx::SlotRef kRgbRotate = hbx::slot::hbxColorRGB888ToRGB565Rotate180u8;

// ---- Models -----------------------------------------------------------------------------------

int floorDiv(int v, int d) { return v >= 0 ? v / d : -((-v + d - 1) / d); }
// Limits a channel to 0..255, as word565 requires.
int clamp255(int v) { return std::min(255, std::max(0, v)); }
// Puts r in bits 0-4, g in bits 5-10 and b in bits 11-15, dropping the low bits without rounding.
// The inputs must lie in 0..255, since a larger one would spill into the neighbouring field. For
// 255, 128, 7 the sum is 0 + 32 x 32 + 31 = 0x041F.
uint16_t word565(int r, int g, int b) { return uint16_t((b / 8) * 2048 + (g / 4) * 32 + r / 8); }
// 4768 is 298 x 16, so luma 16 gives 0 and luma 235 gives 65262 / 256 = 254, which fills every
// field: 0xFFFF. Luma under 16 keeps t negative until chroma is added: with y = 0 and Cr = 255,
// red is (-4768 + 409 x 127) / 256 = 184.
uint16_t yuvWord(int y, int cb, int cr) {
  const int t = 298 * y - 4768, u = cb - 128, v = cr - 128;
  return word565(clamp255(floorDiv(t + 409 * v, 256)), clamp255(floorDiv(t - 100 * u - 208 * v, 256)),
                 clamp255(floorDiv(t + 517 * u, 256)));
}
// Assembles the word from single bytes, low byte first, so p needs no alignment.
uint16_t wordAt(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// ---- Swap -------------------------------------------------------------------------------------

void expectSwap(const Layout& l, uint32_t seed) {
  // The width counts CbCr pairs, so a row is 2 x width bytes.
  auto src = hbxtest::operand(l, 2 * l.width, l.height), dst = hbxtest::operand(l, 2 * l.width, l.height);
  src.plane.fillRandom(seed);
  hbxColorCbCrSwapu8(src.plane.data(), l.width, l.height, src.stride, dst.plane.data(), dst.stride);
  // The payload is the rows without their padding. Each row has an even number of bytes, so pairs
  // never straddle two rows and one loop can swap them all.
  std::vector<uint8_t> want = src.plane.payload();
  for (size_t i = 0; i < want.size(); i += 2) std::swap(want[i], want[i + 1]);
  EXPECT_TRUE(hbxtest::samePayload(dst.plane, want));
  EXPECT_TRUE(dst.plane.guardsIntact());
  // In place: the same plane as source and destination.
  hbxColorCbCrSwapu8(dst.plane.data(), l.width, l.height, dst.stride, dst.plane.data(), dst.stride);
  // dst already holds the swapped bytes, so a second swap must bring back the source. An
  // implementation that overwrote bytes it had yet to read would fail here.
  EXPECT_TRUE(hbxtest::samePayload(dst.plane, src.plane.payload())) << "in place";
}

TEST(SwapRotate, SwapMatchesTheModelAtEveryLevelAndLayoutAndInPlace) {
  uint32_t seed = 1;
  // The captured seed grows by 3 on each call, giving every layout other contents.
  hbxtest::atEachLevelAndLayout("swap", kSwap, [&](const Layout& l) { expectSwap(l, seed += 3); }, false);
  hbxtest::buildAllLevels();
  for (int level : {0, 1, 2}) {
    hbxtest::setLevel(kSwap, level);
    // 41 rows lie just above the height bound of 39 checked in SwapFallBackRules, so the height
    // alone does not move the wide images off level 2.
    for (uint32_t w : {3u, 31u, 200u, 1000u}) expectSwap(Layout{w, 41, 0, 0, false}, w);
  }
}

TEST(SwapRotate, SwapWorkedExampleAndEmptyImages) {
  hbxtest::buildAllLevels();
  hbxtest::atEachLevel(kSwap, [](int) {
    const uint8_t src[4] = {1, 2, 3, 4};
    uint8_t dst[4] = {};
    // A width of 2 means two pairs, that is four bytes, and a stride of 0 means packed rows.
    hbxColorCbCrSwapu8(src, 2, 1, 0, dst, 0);
    EXPECT_EQ(std::vector<uint8_t>(dst, dst + 4), std::vector<uint8_t>({2, 1, 4, 3}));
    Plane out(8, 2);
    hbxtest::LogCapture log;
    // Zero width or zero height is an empty image and no mistake: the call returns without an
    // error line and leaves the destination alone.
    hbxColorCbCrSwapu8(src, 0, 2, 0, out.data(), 0);
    hbxColorCbCrSwapu8(src, 2, 0, 0, out.data(), 0);
    EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 0u);
    EXPECT_TRUE(out.untouched());
  });
}

TEST(SwapRotate, SwapRejections) {
  hbxtest::buildAllLevels();
  // Five pairs take 10 bytes a row, so the stride of 9 used below is the largest that is too
  // small.
  Plane src(10, 2), dst(10, 2);
  struct Bad {
    const uint8_t* s;
    uint32_t ss;
    uint8_t* d;
    uint32_t ds;
  };
  // Each case spoils a single argument, so a rejection can be put down to that one check.
  for (const Bad& b : {Bad{nullptr, 0, dst.data(), 0}, Bad{src.data(), 0, nullptr, 0}, Bad{src.data(), 9, dst.data(), 0},
                       Bad{src.data(), 0, dst.data(), 9}}) {
    hbxtest::LogCapture log;
    hbxColorCbCrSwapu8(b.s, 5, 2, b.ss, b.d, b.ds);
    // Must be an ASSERT: the next line indexes lines[0], which does not exist when nothing was
    // logged.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].text.find("hbxColorCbCrSwapu8"), std::string::npos);
    EXPECT_TRUE(dst.untouched());
  }
}

TEST(SwapRotate, SwapFallBackRules) {
  hbxtest::buildAllLevels();
  // Room for 200 rows of 200 pairs plus 64 spare bytes for the offsets. The other sizes fit as
  // well: 190 rows at stride 404 take 76760 bytes.
  Plane src(400 * 200 + 64, 1), dst(400 * 200 + 64, 1);
  // Runs one swap at level lv and returns the letter of the level that really did the work. The
  // offset moves the source pointer alone; the stride applies to both planes.
  auto level = [&](int lv, uint32_t w, uint32_t h, uint32_t offset = 0, uint32_t stride = 0) {
    hbxtest::setLevel(kSwap, lv);
    return hbxtest::levelOf([&] { hbxColorCbCrSwapu8(src.data() + offset, w, h, stride, dst.data(), stride); });
  };
  // The switch is a global, so its value is kept here and put back for the tests that follow.
  const int saved = HW_constraint_checks_enable;
  HW_constraint_checks_enable = 1;
  EXPECT_EQ(level(2, 200, 200), 'Q');
  EXPECT_EQ(level(2, 200, 200, 8), 'Q') << "8-byte aligned is enough";
  // 12 has bit 2 set, so the width alone causes the fall-back; 1000 rows keep the height rule out
  // of it.
  EXPECT_EQ(level(2, 12, 1000), 'V') << "w & 4";
  EXPECT_EQ(level(2, 16, 40), 'V') << "16 x 40 <= limit";
  EXPECT_EQ(level(2, 8, 4000), 'V') << "w <= 8";
  // 1000 x 39 has more pairs than 200 x 39 would, yet the row count decides.
  EXPECT_EQ(level(2, 1000, 39), 'V') << "h <= 39";
  EXPECT_EQ(level(2, 200, 200, 4), 'V') << "src at 4 mod 8";
  // 404 leaves 4 when divided by 8; the height drops to 190 so that the longer rows still fit the
  // planes.
  EXPECT_EQ(level(2, 200, 190, 0, 404), 'V') << "stride 404";
  HW_constraint_checks_enable = 0;
  // This image is both narrow and small and has bit 2 set in its width, so it shows the gated
  // rules going away together.
  EXPECT_EQ(level(2, 12, 10), 'Q') << "checks off";
  HW_constraint_checks_enable = saved;
  // Level 3 accepts the width of 12 that level 2 turned down, but not a shifted source or a stride
  // beyond the packed 24.
  EXPECT_EQ(level(3, 12, 10), 'G') << "the width is not tested";
  EXPECT_EQ(level(3, 12, 10, 8), 'V');
  EXPECT_EQ(level(3, 12, 10, 0, 28), 'V') << "stride 28";
}

// ---- YUV rotation -----------------------------------------------------------------------------

// Chroma rows of (w + 1) / 2 pairs; every pixel converted.
void expectYuvRotation(uint32_t w, uint32_t h, uint32_t offset, uint32_t seed) {
  // A chroma row is rounded up to whole pairs: a width of 3 needs 4 bytes.
  const uint32_t cs = 2 * ((w + 1) / 2);
  // Luma and chroma lie in one block without strides, so it is made as a single row. For 3 x 3
  // that is 9 + 4 x 2 = 17 bytes.
  Plane src(w * h + cs * ((h + 1) / 2), 1, 0, offset), dst(2 * w, h, 0, offset);
  src.fillRandom(seed);
  hbxColorYUV420toRGB565u8Rotate180(src.data(), w, h, dst.data());
  std::vector<uint8_t> want(2 * size_t{w} * h);
  const uint8_t* c = src.data() + size_t{w} * h;
  for (uint32_t i = 0; i < h; ++i)
    for (uint32_t p = 0; p < w; ++p) {
      // p & ~1u is already a byte offset, as a pair is two bytes and serves two pixels: pixels 2
      // and 3 both read bytes 2 and 3.
      const uint8_t* pair = c + (i / 2) * cs + (p & ~1u);
      const uint16_t v = yuvWord(src.data()[size_t{i} * w + p], pair[0], pair[1]);
      // Pixel (i, p) goes to row h - 1 - i, column w - 1 - p. In a 4 x 3 image, pixel (0, 0) lands
      // at byte 2 x (2 x 4 + 3) = 22, the last word of 24 bytes.
      const size_t at = 2 * (size_t{h - 1 - i} * w + (w - 1 - p));
      want[at] = uint8_t(v), want[at + 1] = uint8_t(v >> 8);
    }
  EXPECT_TRUE(hbxtest::samePayload(dst, want));
  EXPECT_TRUE(dst.guardsIntact());
}

TEST(SwapRotate, YuvRotationMatchesTheModelAtEveryLevelAndWidth) {
  uint32_t seed = 2;
  hbxtest::atEachLevelAndLayout("YUV rotation", kYuvRotate, [&](const Layout& l) { expectYuvRotation(l.width, l.height, l.offset, seed += 3); }, false);
  hbxtest::buildAllLevels();
  for (int level : {0, 1})
    for (uint32_t w : {1u, 2u, 3u, 5u, 7u, 17u, 513u, 1031u})
      for (uint32_t h : {1u, 2u, 3u}) {
        SCOPED_TRACE(testing::Message() << "level " << level << ", " << w << " x " << h);
        hbxtest::setLevel(kYuvRotate, level);
        // The offset of 1 moves both buffers by a byte, so the odd and very short rows are also
        // run from shifted addresses.
        expectYuvRotation(w, h, 1, w * h);
      }
}

TEST(SwapRotate, YuvRotationWorkedExamples) {
  hbxtest::buildAllLevels();
  hbxtest::atEachLevel(kYuvRotate, [](int) {
    for (auto [luma, word] : {std::pair<uint8_t, uint16_t>{16, 0x0000}, {235, 0xFFFF}}) {
      // A 2 x 2 image: four lumas and the one neutral pair they share.
      alignas(16) uint8_t src[6] = {luma, luma, luma, luma, 128, 128};
      alignas(16) uint8_t dst[8];
      hbxColorYUV420toRGB565u8Rotate180(src, 2, 2, dst);
      for (int i = 0; i < 4; ++i) EXPECT_EQ(wordAt(dst + 2 * i), word) << int(luma);
    }
    // Source (0, 0) lands in the last word of the last row, (h - 1, w - 1) in the first word.
    alignas(16) uint8_t src[4 * 3 + 4 * 2];
    // Mid-grey with neutral chroma everywhere, so the two lumas set next are the only extreme
    // pixels and show where the corners go.
    std::fill(src, src + sizeof src, 128);
    src[0] = 235, src[4 * 3 - 1] = 16;
    alignas(16) uint8_t dst[2 * 4 * 3];
    hbxColorYUV420toRGB565u8Rotate180(src, 4, 3, dst);
    EXPECT_EQ(wordAt(dst + sizeof dst - 2), 0xFFFF);
    EXPECT_EQ(wordAt(dst), 0x0000);
  });
}

TEST(SwapRotate, YuvRotationChecksAndRules) {
  hbxtest::buildAllLevels();
  // 64 x 2 pixels take 128 luma and 64 chroma bytes, and 256 bytes of RGB565.
  Plane src(64 * 3, 1), dst(2 * 64 * 2, 1);
  // The entry point has no stride parameters, hence the empty stride and minimum lists.
  colortest::expectRejections("hbxColorYUV420toRGB565u8Rotate180",
                              [](const colortest::Args& a) { hbxColorYUV420toRGB565u8Rotate180(a.planes[0], a.w, a.h, a.planes[1]); },
                              {{src.data(), dst.data()}, 64, 2, {}}, {}, {&dst});
  auto level = [&](int lv, uint32_t w, uint32_t offset) {
    hbxtest::setLevel(kYuvRotate, lv);
    return hbxtest::levelOf([&] { hbxColorYUV420toRGB565u8Rotate180(src.data() + offset, w, 2, dst.data()); });
  };
  const int saved = HW_constraint_checks_enable;
  // Repeats the same four expectations with the checks on and off, which shows that width and
  // alignment are tested either way.
  for (int sw : {0, 1}) {
    HW_constraint_checks_enable = sw;  // the rule is not gated
    EXPECT_EQ(level(2, 8, 0), 'Q');
    EXPECT_EQ(level(2, 6, 0), 'V');
    EXPECT_EQ(level(2, 8, 8), 'V');
    EXPECT_EQ(level(3, 6, 0), 'V');
  }
  HW_constraint_checks_enable = saved;
}

// ---- RGB888 rotation --------------------------------------------------------------------------

void expectRgbRotation(const Layout& l, uint32_t seed) {
  // Source pixels take three bytes and destination pixels two, so the two planes differ in row
  // size although they share a layout.
  auto src = hbxtest::operand(l, 3 * l.width, l.height), dst = hbxtest::operand(l, 2 * l.width, l.height);
  src.plane.fillRandom(seed);
  hbxColorRGB888ToRGB565Rotate180u8(src.plane.data(), l.width, l.height, src.stride, dst.plane.data(), dst.stride);
  std::vector<uint8_t> want(2 * size_t{l.width} * l.height);
  for (uint32_t r = 0; r < l.height; ++r)
    for (uint32_t j = 0; j < l.width; ++j) {
      // Walks the destination and fetches each pixel from the mirrored source position, row h - 1
      // - r and column w - 1 - j. The three bytes of a pixel keep their order; only pixels are
      // turned round.
      const uint8_t* p = src.plane.row(l.height - 1 - r) + 3 * (l.width - 1 - j);
      const uint16_t v = word565(p[0], p[1], p[2]);
      want[2 * (size_t{r} * l.width + j)] = uint8_t(v), want[2 * (size_t{r} * l.width + j) + 1] = uint8_t(v >> 8);
    }
  EXPECT_TRUE(hbxtest::samePayload(dst.plane, want));
  EXPECT_TRUE(dst.plane.guardsIntact());
}

TEST(SwapRotate, RgbRotationMatchesTheModelAtEveryLevelAndLayout) {
  uint32_t seed = 4;
  hbxtest::atEachLevelAndLayout("RGB888 rotation", kRgbRotate, [&](const Layout& l) { expectRgbRotation(l, seed += 3); });
  hbxtest::buildAllLevels();
  for (int level : {0, 1})
    for (uint32_t w : {511u, 512u, 513u, 1500u}) {
      hbxtest::setLevel(kRgbRotate, level);
      expectRgbRotation(Layout{w, 3, 5, 1, false}, w);
    }
}

TEST(SwapRotate, RgbRotationWorkedExamples) {
  hbxtest::buildAllLevels();
  hbxtest::atEachLevel(kRgbRotate, [](int) {
    const uint8_t src[6] = {1, 2, 3, 4, 5, 6};
    uint8_t dst[4];
    hbxColorRGB888ToRGB565Rotate180u8(src, 2, 1, 0, dst, 0);
    // The second pixel comes first, still read as 4, 5, 6 and not as 6, 5, 4.
    EXPECT_EQ(wordAt(dst), word565(4, 5, 6));
    EXPECT_EQ(wordAt(dst + 2), word565(1, 2, 3));
    const uint8_t one[3] = {0xFF, 0x80, 0x07};
    hbxColorRGB888ToRGB565Rotate180u8(one, 1, 1, 0, dst, 0);
    // 0xFF / 8 = 31 fills the low field, 0x80 / 4 = 32 sets bit 10, and 0x07 / 8 = 0 vanishes:
    // 0x041F.
    EXPECT_EQ(wordAt(dst), 0x041F);
  });
}

TEST(SwapRotate, RgbRotationChecksAndAlignmentRule) {
  hbxtest::buildAllLevels();
  Plane src(15, 3), dst(10, 3);
  // Maps the general argument lists onto this signature: index 0 is the source and index 1 the
  // destination, for planes and strides alike.
  colortest::Op op = [](const colortest::Args& a) {
    hbxColorRGB888ToRGB565Rotate180u8(a.planes[0], a.w, a.h, a.strides[0], a.planes[1], a.strides[1]);
  };
  // Minima for a width of 5: 5 x 3 = 15 source bytes and 5 x 2 = 10 destination bytes.
  colortest::expectRejections("hbxColorRGB888ToRGB565Rotate180u8", op, {{src.data(), dst.data()}, 5, 3, {0, 0}}, {15, 10}, {&dst});
  colortest::expectAlignmentRule(kRgbRotate, op, 2, 2);
}

}  // namespace

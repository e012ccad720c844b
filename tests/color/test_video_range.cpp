// Video-range YCrCb to RGBA8888, YUV to RGB565 and RGB888 to YCrCb: every entry point of both
// revisions against a model at every level and layout, every (Y, chroma, chroma) at levels 0
// and 1, the odd-width rule, worked values, checks and fall-back rules.
#include <cstring>

#include "hobixopt.h"
#include "tests/color/colortest.h"
#include "tests/support/hbxtest.h"
#include "tests/support/targets.h"

namespace {

using hbxtest::Layout;
using hbxtest::Plane;

// ---- Models -----------------------------------------------------------------------------------

int floorDiv(int v, int d) { return v >= 0 ? v / d : -((-v + d - 1) / d); }
// Limits v to 0..hi; the models use it both on scaled sums and on finished bytes.
int clampTo(int v, int hi) { return std::min(hi, std::max(0, v)); }

// Y, Cr, Cb to bytes R, G, B, 255.
void rgbaModel(int y, int cr, int cb, uint8_t* out) {
  // Luma is floored at 16 before chroma is added, so Y = 3 behaves exactly like Y = 16.
  // rgb565Model has no such floor.
  const int yy = 1192 * std::max(y - 16, 0), e = cr - 128, d = cb - 128;
  // The sum is clamped while still scaled by 1024, so the division never sees a negative number
  // and cannot exceed 0x3FFFF / 1024 = 255. For Y 81, Cr 240, Cb 90: 1192 x 65 + 1634 x 112 =
  // 260488, which gives 254.
  out[0] = uint8_t(clampTo(yy + 1634 * e, 0x3FFFF) / 1024);
  out[1] = uint8_t(clampTo(yy - 833 * e - 400 * d, 0x3FFFF) / 1024);
  out[2] = uint8_t(clampTo(yy + 2066 * d, 0x3FFFF) / 1024);
  out[3] = 255;
}
// Y, Cb, Cr to the little-endian RGB565 word (R in bits 0-4).
void rgb565Model(int y, int cb, int cr, uint8_t* out) {
  // t goes negative for luma below 16 and stays so until chroma is added, so a strong chroma can
  // still lift such a pixel above black.
  const int t = 298 * (y - 16), d = cb - 128, e = cr - 128;
  // Worked for Y 41, Cb 240, Cr 110: t = 7450, red is 88 / 256 = 0, green is -6 / 256, clamped to
  // 0, and blue is 65354 / 256 = 255. With blue in the top five bits the word is 0xF800.
  const int r = clampTo(floorDiv(t + 409 * e, 256), 255), g = clampTo(floorDiv(t - 100 * d - 208 * e, 256), 255),
            b = clampTo(floorDiv(t + 517 * d, 256), 255);
  const unsigned v = (b / 8) * 2048u + (g / 4) * 32u + r / 8;
  // Low byte first, whatever the byte order of the machine running the test.
  out[0] = uint8_t(v % 256), out[1] = uint8_t(v / 256);
}
// Reads R, G, B and writes Y, Cr, Cb, with Cr before Cb. Adding 16384, half of the divisor, rounds
// to nearest.
void ycrcbModel(const uint8_t* p, uint8_t* out) {
  const int r = p[0], g = p[1], b = p[2];
  out[0] = uint8_t(clampTo(floorDiv(9798 * r + 19235 * g + 3736 * b + 16384, 32768), 255));
  // The quotient can be negative before 128 is added, so it must round down and not towards zero:
  // for blue, -662936 / 32768 is -20.2, floored to -21, which gives 107 and not 108. Pure red
  // reaches 128 + 128 = 256 and relies on the clamp.
  out[1] = uint8_t(clampTo(128 + floorDiv(16384 * r - 13720 * g - 2664 * b + 16384, 32768), 255));
  out[2] = uint8_t(clampTo(128 + floorDiv(16384 * b - 5529 * r - 10855 * g + 16384, 32768), 255));
}

// ---- 4:2:0 sources ----------------------------------------------------------------------------

uint32_t chromaBytes(uint32_t w) { return 2 * ((w + 1) / 2); }

// A luma plane of h rows ys apart followed directly by (h + 1) / 2 chroma rows cs apart, in one
// allocation that ends with the last chroma pair.
struct Source420 {
  // Declared before buf because buf's size is computed from them during initialisation.
  uint32_t w, h, ys, cs;
  Plane buf;
  // The last chroma row is counted without its padding, so a read past the final pair leaves the
  // buffer. For w = 5, h = 5, ys = 8, cs = 9 that is 40 + 2 x 9 + 6 = 64 bytes. h must be at least
  // 1, or the row count minus one would wrap.
  Source420(uint32_t w_, uint32_t h_, uint32_t ys_, uint32_t cs_, uint32_t offset)
      : w(w_), h(h_), ys(ys_), cs(cs_), buf(size_t{h} * ys + ((h + 1) / 2 - 1) * size_t{cs} + chromaBytes(w), 1, 0, offset) {}
  uint8_t luma(uint32_t r, uint32_t x) const { return buf.data()[size_t{r} * ys + x]; }
  // Two rows and two columns share a pair: r / 2 picks the chroma row and x & ~1u the first byte
  // of the pair, so x = 4 and x = 5 both read bytes 4 and 5.
  const uint8_t* pair(uint32_t r, uint32_t x) const { return buf.data() + size_t{h} * ys + size_t{r / 2} * cs + (x & ~1u); }
};

// Expected RGBA8888 (crFirst) or RGB565 rows, packed.
std::vector<uint8_t> expected420(const Source420& s, bool rgba) {
  const int B = rgba ? 4 : 2;
  std::vector<uint8_t> out(size_t{s.w} * s.h * B);
  for (uint32_t r = 0; r < s.h; ++r)
    for (uint32_t x = 0; x < s.w; ++x) {
      const uint8_t* p = s.pair(r, x);
      uint8_t* o = &out[(size_t{r} * s.w + x) * B];
      // Both models get the pair in memory order but name it differently: the first byte is Cr for
      // rgbaModel and Cb for rgb565Model. Swapping the arguments in one branch would exchange red
      // and blue chroma there.
      if (rgba) rgbaModel(s.luma(r, x), p[0], p[1], o);
      else rgb565Model(s.luma(r, x), p[0], p[1], o);
    }
  return out;
}

// A slot covers both revisions of a conversion: this one also sets the level for
// hbxColorYUV420toRGB8888u8, and kYcrcbSlot that of hbxColorRGB888toYCrCbu8_v2.
const hbx::SlotRef kRgbaSlot = hbx::slot::hbxColorYCrCb420PseudoPlanarToRGB8888u8;
const hbx::SlotRef k565Slot = hbx::slot::hbxColorYUV420toRGB565u8;
const hbx::SlotRef kYcrcbSlot = hbx::slot::hbxColorRGB888toYCrCbu8;

// Strided YCrCb: luma and chroma padded by l.pad, the destination stride 4w + pad (rows at its
// multiple of 4 below).
void expectRgbaStrided(const Layout& l, uint32_t seed) {
  const uint32_t w = l.width, h = l.height;
  // A zeroStride layout passes 0 for all three strides, while the buffers below are laid out with
  // the packed values that 0 stands for.
  const uint32_t ys = l.zeroStride ? 0 : w + l.pad, cs = l.zeroStride ? 0 : chromaBytes(w) + l.pad,
                 ds = l.zeroStride ? 0 : 4 * w + l.pad;
  Source420 s(w, h, ys ? ys : w, cs ? cs : chromaBytes(w), l.offset);
  s.buf.fillRandom(seed);
  // The plane is built with the stride rounded down to a multiple of 4, the spacing expected from
  // the call, which itself gets ds unrounded. With w = 3 and a pad of 5, ds is 17 and the rows lie
  // 16 bytes apart.
  Plane dst(4 * w, h, ds & ~3u, l.offset);
  hbxColorYCrCb420PseudoPlanarToRGB8888u8(s.buf.data(), w, h, ys, cs, dst.data(), ds);
  EXPECT_TRUE(hbxtest::samePayload(dst, expected420(s, true)));
  EXPECT_TRUE(dst.guardsIntact());
}

// Covers the two entry points without strides; of the layout only the size and the offset count.
void expectPacked420(bool rgba, const Layout& l, uint32_t seed) {
  const uint32_t w = l.width, h = l.height;
  // With an odd width the packed luma rows are w bytes but the chroma rows w + 1, which is the
  // case a shared row size would get wrong.
  Source420 s(w, h, w, chromaBytes(w), l.offset);
  s.buf.fillRandom(seed);
  Plane dst((rgba ? 4 : 2) * w, h, 0, l.offset);
  if (rgba) hbxColorYUV420toRGB8888u8(s.buf.data(), w, h, dst.data());
  else hbxColorYUV420toRGB565u8(s.buf.data(), w, h, dst.data());
  EXPECT_TRUE(hbxtest::samePayload(dst, expected420(s, rgba)));
  EXPECT_TRUE(dst.guardsIntact());
}

void expectYcrcb(bool strided, const Layout& l, uint32_t seed) {
  const uint32_t w = l.width, h = l.height;
  // The packed revision has no strides: its planes are packed whatever the layout says.
  const Layout lay = strided ? l : Layout{w, h, 0, l.offset, false};
  auto src = hbxtest::operand(lay, 3 * w, h), dst = hbxtest::operand(lay, 3 * w, h);
  src.plane.fillRandom(seed);
  // Both revisions must meet the same model, and the guards around the destination are checked for
  // either.
  if (strided) hbxColorRGB888toYCrCbu8_v2(src.plane.data(), w, h, src.stride, dst.plane.data(), dst.stride);
  else hbxColorRGB888toYCrCbu8(src.plane.data(), w, h, dst.plane.data());
  std::vector<uint8_t> want(size_t{w} * h * 3);
  for (uint32_t r = 0; r < h; ++r)
    for (uint32_t x = 0; x < w; ++x) ycrcbModel(src.plane.row(r) + 3 * x, &want[(size_t{r} * w + x) * 3]);
  EXPECT_TRUE(hbxtest::samePayload(dst.plane, want));
  EXPECT_TRUE(dst.plane.guardsIntact());
}

// ---- Results ----------------------------------------------------------------------------------

TEST(VideoRange, EveryEntryPointMatchesTheModelAtEveryLevelAndLayout) {
  // Raised by 5 before each conversion, so two revisions run on one layout do not share their
  // contents.
  uint32_t seed = 3;
  hbxtest::atEachLevelAndLayout("YCrCb to RGBA8888", kRgbaSlot, [&](const Layout& l) {
    expectRgbaStrided(l, seed += 5);
    expectPacked420(true, l, seed += 5);
  }, false);
  hbxtest::atEachLevelAndLayout("YUV to RGB565", k565Slot, [&](const Layout& l) { expectPacked420(false, l, seed += 5); }, false);
  hbxtest::atEachLevelAndLayout("RGB888 to YCrCb", kYcrcbSlot, [&](const Layout& l) {
    expectYcrcb(true, l, seed += 5);
    expectYcrcb(false, l, seed += 5);
  }, false);
}

TEST(VideoRange, OddWidthsAndLongRows) {
  hbxtest::buildAllLevels();
  // Level 3 is included so that odd widths and tiny images are also requested there and must still
  // match the model.
  for (int level : {0, 1, 3})
    for (uint32_t w : {1u, 3u, 5u, 7u, 9u, 15u, 17u, 33u, 255u, 301u})
      for (uint32_t h : {1u, 2u, 5u}) {
        SCOPED_TRACE(testing::Message() << "level " << level << ", " << w << " x " << h);
        hbxtest::setLevel(kRgbaSlot, level);
        hbxtest::setLevel(k565Slot, level);
        hbxtest::setLevel(kYcrcbSlot, level);
        const Layout l{w, h, 0, 0, false};
        expectPacked420(true, l, w + h);
        expectPacked420(false, l, w + h);
        // Width-dependent strides with a pad of 5 and buffers shifted by 3 bytes, so luma, chroma
        // and destination rows start at uneven addresses.
        expectRgbaStrided(Layout{w, h, 5, 3, false}, w * h);
        expectYcrcb(true, Layout{w, h, 2, 1, false}, w * h);
      }
}

// Every (Y, first, second chroma byte) once: 2 x 2 blocks of 4096 x 4096 pixels, a chroma pair
// per block and four lumas in it; levels 0 and 1 (every vector target).
TEST(VideoRange, EveryTriple) {
  hbxtest::buildAllLevels();
  constexpr uint32_t w = 4096, h = 4096;
  // The width is even, so a packed chroma row is w bytes as well.
  Source420 s(w, h, w, w, 0);
  uint8_t* p = s.buf.data();
  for (uint32_t by = 0; by < h / 2; ++by)
    for (uint32_t bx = 0; bx < w / 2; ++bx) {
      // There are 2048 x 2048 = 2^22 blocks: the upper 16 bits of b choose the chroma pair and the
      // lower 6 bits the luma group. Block 65 has pair 1 and q = 1, so it holds lumas 4, 5, 6 and
      // 7. Over q = 0..63 each pair therefore meets all 256 lumas.
      const uint32_t b = by * (w / 2) + bx, pair = b >> 6, q = b & 63;
      // k / 2 selects the row and k % 2 the column inside the block.
      for (uint32_t k = 0; k < 4; ++k) p[size_t{2 * by + k / 2} * w + 2 * bx + k % 2] = uint8_t(4 * q + k);
      p[size_t{w} * h + size_t{by} * w + 2 * bx] = uint8_t(pair);
      p[size_t{w} * h + size_t{by} * w + 2 * bx + 1] = uint8_t(pair >> 8);
    }
  for (bool rgba : {true, false}) {
    SCOPED_TRACE(rgba ? "RGBA8888" : "RGB565");
    const std::vector<uint8_t> want = expected420(s, rgba);
    std::vector<uint8_t> got(want.size());
    auto expectAll = [&](const char* what) {
      // Cleared before each run, so the results of an earlier target cannot pass for this one's.
      std::fill(got.begin(), got.end(), 0);
      if (rgba) hbxColorYUV420toRGB8888u8(p, w, h, got.data());
      else hbxColorYUV420toRGB565u8(p, w, h, got.data());
      EXPECT_EQ(std::memcmp(got.data(), want.data(), want.size()), 0) << what;
    };
    const hbx::SlotRef slot = rgba ? kRgbaSlot : k565Slot;
    // Level 0 runs once; level 1 is repeated for every vector target, since its kernels change
    // with the target.
    hbxtest::setLevel(slot, 0);
    expectAll("level 0");
    hbxtest::setLevel(slot, 1);
    hbxtest::atEachVectorTarget(expectAll);
  }
  // The rotation shares the RGB565 formula: turning the whole image reverses its word order.
  const std::vector<uint8_t> upright = expected420(s, false);
  std::vector<uint8_t> want(upright.size()), got(upright.size());
  // Word k is taken from word n - 1 - k of the upright image. Whole words are copied, because the
  // turn moves pixels but leaves the two bytes of each in place.
  for (size_t k = 0; k < upright.size() / 2; ++k)
    std::memcpy(&want[2 * k], &upright[upright.size() - 2 * (k + 1)], 2);
  auto expectTurned = [&](const char* what) {
    std::fill(got.begin(), got.end(), 0);
    hbxColorYUV420toRGB565u8Rotate180(p, w, h, got.data());
    EXPECT_EQ(std::memcmp(got.data(), want.data(), want.size()), 0) << "rotation, " << what;
  };
  // The rotation has a slot of its own, so the levels set above for the upright conversion do not
  // apply to it.
  hbxtest::setLevel(hbx::slot::hbxColorYUV420toRGB565u8Rotate180, 0);
  expectTurned("level 0");
  hbxtest::setLevel(hbx::slot::hbxColorYUV420toRGB565u8Rotate180, 1);
  hbxtest::atEachVectorTarget(expectTurned);
}

TEST(VideoRange, EveryRgbColourToYCrCb) {
  hbxtest::buildAllLevels();
  constexpr uint32_t w = 4096, h = 4096;
  std::vector<uint8_t> src(size_t{w} * h * 3), want(src.size()), got(src.size());
  // w x h is 2^24, one pixel for every colour. The colour's low byte goes to R, so the pixel index
  // can be read back as a colour.
  for (uint32_t v = 0; v < w * h; ++v) {
    src[3 * size_t{v}] = v & 0xFF, src[3 * size_t{v} + 1] = v >> 8 & 0xFF, src[3 * size_t{v} + 2] = v >> 16;
    ycrcbModel(&src[3 * size_t{v}], &want[3 * size_t{v}]);
  }
  auto expectAll = [&](const char* what) {
    // Without this, output left by the previous target would hide one that writes nothing.
    std::fill(got.begin(), got.end(), 0);
    hbxColorRGB888toYCrCbu8(src.data(), w, h, got.data());
    EXPECT_EQ(std::memcmp(got.data(), want.data(), want.size()), 0) << what;
  };
  hbxtest::setLevel(kYcrcbSlot, 0);
  expectAll("level 0");
  hbxtest::setLevel(kYcrcbSlot, 1);
  hbxtest::atEachVectorTarget(expectAll);
}

TEST(VideoRange, WorkedExamples) {
  hbxtest::buildAllLevels();
  // Chroma is listed Cr first here and Cb first in W565, matching the byte order each conversion
  // reads.
  struct Rgba {
    uint8_t y, cr, cb, out[4];
  };
  // Y = 3 and Y = 16 are both black. Y = 235 gives 1192 x 219 / 1024 = 254, one short of white,
  // while Y = 236 gives 262240, which is capped at 262143 and so yields 255.
  const Rgba rgba[] = {{16, 128, 128, {0, 0, 0, 255}},     {3, 128, 128, {0, 0, 0, 255}},
                       {235, 128, 128, {254, 254, 254, 255}}, {236, 128, 128, {255, 255, 255, 255}},
                       {81, 240, 90, {254, 0, 0, 255}}};
  struct W565 {
    uint8_t y, cb, cr;
    uint16_t word;
  };
  // Luma 235 is already full white here, because 254 loses its low bits when packed: 254 / 8 = 31
  // and 254 / 4 = 63.
  const W565 w565[] = {{16, 128, 128, 0x0000}, {235, 128, 128, 0xFFFF}, {41, 240, 110, 0xF800}, {0, 128, 128, 0x0000}};
  struct Ycc {
    uint8_t rgb[3], ycrcb[3];
  };
  // The results are in Y, Cr, Cb order: red has 255 in the middle and blue has it last.
  const Ycc ycc[] = {{{255, 255, 255}, {255, 128, 128}}, {{255, 0, 0}, {76, 255, 85}}, {{0, 0, 255}, {29, 107, 255}},
                     {{0, 255, 0}, {150, 21, 44}}};
  // 72 = 4 x 16 + 8, so rows leave a remainder after steps of 16 pixels. Two rows share a single
  // chroma row.
  constexpr uint32_t w = 72, h = 2;
  for (int level : {0, 1, 3}) {
    SCOPED_TRACE(testing::Message() << "level " << level);
    hbxtest::setLevel(kRgbaSlot, level);
    hbxtest::setLevel(k565Slot, level);
    hbxtest::setLevel(kYcrcbSlot, level);
    for (const Rgba& c : rgba) {
      // Luma takes w x h bytes and the one chroma row another w.
      std::vector<uint8_t> src(w * h + w), dst(4 * w * h);
      std::fill(src.begin(), src.begin() + w * h, c.y);
      for (uint32_t i = 0; i < w; i += 2) src[w * h + i] = c.cr, src[w * h + i + 1] = c.cb;
      hbxColorYUV420toRGB8888u8(src.data(), w, h, dst.data());
      // A failed ASSERT ends the whole test, so one wrong pixel is reported and not all 144.
      for (uint32_t i = 0; i < w * h; ++i) ASSERT_EQ(std::memcmp(&dst[4 * i], c.out, 4), 0) << "Y " << int(c.y) << " pixel " << i;
    }
    for (const W565& c : w565) {
      std::vector<uint8_t> src(w * h + w), dst(2 * w * h);
      std::fill(src.begin(), src.begin() + w * h, c.y);
      for (uint32_t i = 0; i < w; i += 2) src[w * h + i] = c.cb, src[w * h + i + 1] = c.cr;
      hbxColorYUV420toRGB565u8(src.data(), w, h, dst.data());
      for (uint32_t i = 0; i < w * h; ++i) ASSERT_EQ(dst[2 * i] | dst[2 * i + 1] << 8, c.word) << "Y " << int(c.y) << " pixel " << i;
    }
    for (const Ycc& c : ycc) {
      std::vector<uint8_t> src(3 * w * h), dst(3 * w * h);
      for (uint32_t i = 0; i < w * h; ++i) std::memcpy(&src[3 * i], c.rgb, 3);
      hbxColorRGB888toYCrCbu8(src.data(), w, h, dst.data());
      for (uint32_t i = 0; i < w * h; ++i) ASSERT_EQ(std::memcmp(&dst[3 * i], c.ycrcb, 3), 0) << "pixel " << i;
    }
  }
}

// Packed buffers give the same bytes through either revision of a slot, at every level.
TEST(VideoRange, RevisionsAgreeOnPackedBuffers) {
  const Layout l{64, 6, 0, 0, false};
  hbxtest::atEachLevel(kRgbaSlot, [&](int) {
    Source420 s(64, 6, 64, 64, 0);
    s.buf.fillRandom(9);
    Plane a(256, 6), b(256, 6), c(256, 6);
    hbxColorYUV420toRGB8888u8(s.buf.data(), 64, 6, a.data());
    // Strides of 0 and the spelled-out packed strides in the next call must both mean the same as
    // the revision without strides.
    hbxColorYCrCb420PseudoPlanarToRGB8888u8(s.buf.data(), 64, 6, 0, 0, b.data(), 0);
    hbxColorYCrCb420PseudoPlanarToRGB8888u8(s.buf.data(), 64, 6, 64, 64, c.data(), 256);
    EXPECT_EQ(a.payload(), b.payload());
    EXPECT_EQ(a.payload(), c.payload());
  });
  hbxtest::atEachLevel(kYcrcbSlot, [&](int) {
    Plane src(192, 6), a(192, 6), b(192, 6), c(192, 6);
    src.fillRandom(4);
    hbxColorRGB888toYCrCbu8(src.data(), 64, 6, a.data());
    // The same three-way comparison: no stride, 0, and 192 = 3 x 64.
    hbxColorRGB888toYCrCbu8_v2(src.data(), 64, 6, 0, b.data(), 0);
    hbxColorRGB888toYCrCbu8_v2(src.data(), 64, 6, 192, c.data(), 192);
    EXPECT_EQ(a.payload(), b.payload());
    EXPECT_EQ(a.payload(), c.payload());
  });
  (void)l;
}

// dstStride 4w + 2: row y starts at 4w y; odd heights take the last chroma row alone.
TEST(VideoRange, RgbaPitchAndOddHeight) {
  hbxtest::buildAllLevels();
  for (int level : {0, 1}) {
    hbxtest::setLevel(kRgbaSlot, level);
    // Five rows need three chroma rows, the last serving row 4 alone.
    const uint32_t w = 40, h = 5;
    Source420 s(w, h, w, w, 0);
    s.buf.fillRandom(12);
    Plane dst(4 * w, h);
    // The stride passed is 162, but rows are expected 160 bytes apart, which is the packed pitch
    // of dst. Using 162 as given would shift the second row by two bytes and push the last one
    // past the plane.
    hbxColorYCrCb420PseudoPlanarToRGB8888u8(s.buf.data(), w, h, 0, 0, dst.data(), 4 * w + 2);
    EXPECT_TRUE(hbxtest::samePayload(dst, expected420(s, true))) << "level " << level;
  }
}

// ---- Checks and rules -------------------------------------------------------------------------

TEST(VideoRange, RejectionsWriteOneErrorLineAndNothingElse) {
  hbxtest::buildAllLevels();
  // Each entry point on fresh planes of 5 x 4 pixels; `strides` of the strided revision.
  auto expect = [](const char* name, const colortest::Op& op, std::vector<uint32_t> minStrides) {
    // Larger than a 5 x 4 image needs in any of the formats, so one pair of planes serves every
    // entry point.
    Plane src(3 * 5 * 4, 4), dst(4 * 5 * 4, 4);
    // One zero stride per minimum, so entry points tested without strides get an empty list.
    const colortest::Args good{{src.data(), dst.data()}, 5, 4, std::vector<uint32_t>(minStrides.size(), 0)};
    colortest::expectRejections(name, op, good, minStrides, {&dst});
  };
  expect("hbxColorYUV420toRGB8888u8", [](const colortest::Args& a) { hbxColorYUV420toRGB8888u8(a.planes[0], a.w, a.h, a.planes[1]); }, {});
  // No stride minima are passed for this one: as FallBackRules shows, a luma stride below the
  // width makes it leave level 2 and is not refused.
  expect("hbxColorYCrCb420PseudoPlanarToRGB8888u8", [](const colortest::Args& a) {
    hbxColorYCrCb420PseudoPlanarToRGB8888u8(a.planes[0], a.w, a.h, 0, 0, a.planes[1], 0);
  }, {});
  expect("hbxColorYUV420toRGB565u8", [](const colortest::Args& a) { hbxColorYUV420toRGB565u8(a.planes[0], a.w, a.h, a.planes[1]); }, {});
  expect("hbxColorRGB888toYCrCbu8", [](const colortest::Args& a) { hbxColorRGB888toYCrCbu8(a.planes[0], a.w, a.h, a.planes[1]); }, {});
  // Both minima are 5 x 3 = 15, as source and destination pixels are three bytes each.
  expect("hbxColorRGB888toYCrCbu8_v2", [](const colortest::Args& a) {
    hbxColorRGB888toYCrCbu8_v2(a.planes[0], a.w, a.h, a.strides[0], a.planes[1], a.strides[1]);
  }, {15, 15});
}

TEST(VideoRange, FallBackRules) {
  hbxtest::buildAllLevels();
  // 200 x 200 planes, 16-byte aligned; `off` moves a pointer off alignment.
  Plane src(200 * 200 * 3 + 64, 1), dst(200 * 200 * 4 + 64, 1);
  // Sets the slot to the wanted level, runs the call and returns the letter of the level that
  // carried it out.
  auto level = [&](hbx::SlotRef slot, int lv, const std::function<void()>& call) {
    hbxtest::setLevel(slot, lv);
    return hbxtest::levelOf(call);
  };
  uint8_t *s = src.data(), *d = dst.data();
  // Saved because the switch is global; it is turned on, then off, and restored at the end.
  const int saved = HW_constraint_checks_enable;
  HW_constraint_checks_enable = 1;
  // Packed YCrCb: alignment and width ungated, the size gated.
  EXPECT_EQ(level(kRgbaSlot, 2, [&] { hbxColorYUV420toRGB8888u8(s, 200, 200, d); }), 'Q');
  // The limit is inclusive: 24 x 1056 = 25344 pixels still fall back, and one more row, 25368,
  // does not.
  EXPECT_EQ(level(kRgbaSlot, 2, [&] { hbxColorYUV420toRGB8888u8(s, 24, 1056, d); }), 'V') << "24 x 1056 = 25344";
  EXPECT_EQ(level(kRgbaSlot, 2, [&] { hbxColorYUV420toRGB8888u8(s, 24, 1057, d); }), 'Q');
  EXPECT_EQ(level(kRgbaSlot, 3, [&] { hbxColorYUV420toRGB8888u8(s, 20, 8, d); }), 'V') << "width 20";
  // Width and height are fine here, so the pointer alone causes the fall-back.
  EXPECT_EQ(level(kRgbaSlot, 3, [&] { hbxColorYUV420toRGB8888u8(s + 8, 16, 8, d); }), 'V') << "src at 8 mod 16";
  // Strided YCrCb: any stride off its packed value leaves the GPU, whatever the alignment.
  EXPECT_EQ(level(kRgbaSlot, 3, [&] { hbxColorYCrCb420PseudoPlanarToRGB8888u8(s + 1, 16, 8, 0, 0, d + 3, 0); }), 'G');
  // 24 differs from the packed 16, which is enough to leave level 3.
  EXPECT_EQ(level(kRgbaSlot, 3, [&] { hbxColorYCrCb420PseudoPlanarToRGB8888u8(s, 16, 8, 24, 0, d, 0); }), 'V') << "luma stride w + 8";
  // 128 pixels are far below the 25344 that bind the packed revision, yet the strided one stays at
  // level 2.
  EXPECT_EQ(level(kRgbaSlot, 2, [&] { hbxColorYCrCb420PseudoPlanarToRGB8888u8(s, 16, 8, 0, 0, d, 0); }), 'Q') << "no size rule";
  // The packed stride is 64; 72 leaves 8 when divided by 32.
  EXPECT_EQ(level(kRgbaSlot, 2, [&] { hbxColorYCrCb420PseudoPlanarToRGB8888u8(s, 16, 8, 0, 0, d, 72); }), 'V') << "dstStride % 32";
  EXPECT_EQ(level(kRgbaSlot, 2, [&] { hbxColorYCrCb420PseudoPlanarToRGB8888u8(s, 16, 8, 8, 0, d, 0); }), 'V') << "luma stride below w";
  // RGB565.
  EXPECT_EQ(level(k565Slot, 2, [&] { hbxColorYUV420toRGB565u8(s + 4, 200, 200, d); }), 'Q');
  // The source at offset 4 was accepted above, so the rule for level 2 is a multiple of 4.
  EXPECT_EQ(level(k565Slot, 2, [&] { hbxColorYUV420toRGB565u8(s + 2, 200, 200, d); }), 'V') << "src at 2 mod 4";
  // 198 leaves 2 when divided by 4.
  EXPECT_EQ(level(k565Slot, 2, [&] { hbxColorYUV420toRGB565u8(s, 198, 200, d); }), 'V') << "width 198";
  EXPECT_EQ(level(k565Slot, 3, [&] { hbxColorYUV420toRGB565u8(s, 12, 4, d); }), 'G');
  // The offset of 4 that level 2 accepts is not enough for level 3.
  EXPECT_EQ(level(k565Slot, 3, [&] { hbxColorYUV420toRGB565u8(s + 4, 12, 4, d); }), 'V');
  // RGB888 to YCrCb: the strided revision weighs srcStride x h.
  EXPECT_EQ(level(kYcrcbSlot, 2, [&] { hbxColorRGB888toYCrCbu8_v2(s, 8, 1056, 24, d, 24); }), 'V') << "24 x 1056";
  // 24 x 1057 = 25368 exceeds the limit because the stride in bytes is what counts.
  EXPECT_EQ(level(kYcrcbSlot, 2, [&] { hbxColorRGB888toYCrCbu8_v2(s, 8, 1057, 24, d, 24); }), 'Q');
  EXPECT_EQ(level(kYcrcbSlot, 2, [&] { hbxColorRGB888toYCrCbu8_v2(s, 8, 1057, 28, d, 24); }), 'V') << "stride 28";
  // The packed revision weighs pixels instead, so the same image counts as 8 x 1057 = 8456 and
  // falls back.
  EXPECT_EQ(level(kYcrcbSlot, 2, [&] { hbxColorRGB888toYCrCbu8(s, 8, 1057, d); }), 'V') << "8 x 1057 <= limit";
  EXPECT_EQ(level(kYcrcbSlot, 2, [&] { hbxColorRGB888toYCrCbu8(s, 200, 200, d + 8); }), 'Q');
  // The destination offset of 8 that passes at level 2 fails at level 3.
  EXPECT_EQ(level(kYcrcbSlot, 3, [&] { hbxColorRGB888toYCrCbu8(s, 200, 200, d + 8); }), 'V');
  HW_constraint_checks_enable = 0;
  // The size that fell back with the checks on now stays at level 2.
  EXPECT_EQ(level(kRgbaSlot, 2, [&] { hbxColorYUV420toRGB8888u8(s, 24, 1056, d); }), 'Q') << "checks off";
  EXPECT_EQ(level(kRgbaSlot, 2, [&] { hbxColorYUV420toRGB8888u8(s, 20, 8, d); }), 'V') << "width ungated";
  // For RGB565 at level 2 the pointer and width rules are both gated: offset 2 and width 198, each
  // refused earlier, now pass together.
  EXPECT_EQ(level(k565Slot, 2, [&] { hbxColorYUV420toRGB565u8(s + 2, 198, 2, d); }), 'Q');
  HW_constraint_checks_enable = saved;
}

}  // namespace

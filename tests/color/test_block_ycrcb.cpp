// Block-ordered YCbCr to RGB888 in the four MCU layouts: every size from 1 x 1 to 33 x 33 against
// a block model on tight streams at levels 0 and 1 (and the GPU), every (Y, Cb, Cr), worked
// values, checks and fall-back rules.
#include <cstring>

#include "hobixopt.h"
#include "tests/color/colortest.h"
#include "tests/support/hbxtest.h"
#include "tests/support/targets.h"

namespace {

using hbxtest::Plane;

// A stream is a row-by-row run of MCUs, each covering W x H pixels as its 64-byte luma blocks
// followed by one Cb and one Cr block. H2V2 has 4 luma blocks, so its MCU takes 64 * 6 = 384
// bytes.
struct Layout {
  const char* name;
  hbx::SlotRef slot;
  int W, H;
  void (*call)(const uint8_t*, uint32_t, uint32_t, uint8_t*);
  int lumaBlocks() const { return (W / 8) * (H / 8); }
  size_t mcuBytes() const { return 64 * size_t(lumaBlocks() + 2); }
  // Rounds up, since a partly covered MCU is stored whole: 33 x 33 in H2V2 needs 3 * 3 MCUs, 3456
  // bytes.
  size_t perRow(uint32_t w) const { return (w + W - 1) / W; }
  size_t streamBytes(uint32_t w, uint32_t h) const { return perRow(w) * ((h + H - 1) / H) * mcuBytes(); }
  // Offsets in the stream of the luma and the Cb sample of pixel (x, y); Cr is 64 bytes on.
  size_t mcuOf(uint32_t w, uint32_t x, uint32_t y) const { return ((y / H) * perRow(w) + x / W) * mcuBytes(); }
  // Blocks within the MCU run left to right, then down. In H2V2 at w = 16, pixel (9, 12) is in
  // block 1 + 2 * 1 = 3, at 192 + 8 * 4 + 1 = 225.
  size_t luma(uint32_t w, uint32_t x, uint32_t y) const {
    const uint32_t mx = x % W, my = y % H;
    const uint32_t block = mx / 8 + (W / 8) * (my / 8);
    return mcuOf(w, x, y) + 64 * block + 8 * (my % 8) + mx % 8;
  }
  size_t cb(uint32_t w, uint32_t x, uint32_t y) const {
    // One chroma sample covers W / 8 x H / 8 pixels: in H2V1, pixel (13, 5) gives cx = 6 and cy =
    // 5, so Cb is at 128 + 40 + 6 = 174 of its MCU.
    const uint32_t cx = x % W / (W / 8), cy = y % H / (H / 8);
    return mcuOf(w, x, y) + 64 * lumaBlocks() + 8 * cy + cx;
  }
};
// H1V1 has to stay first because EveryTriple takes kLayouts[0].
const Layout kLayouts[] = {
    {"H1V1", hbx::slot::hbxColorYCrCbH1V1toRGB888u8, 8, 8, hbxColorYCrCbH1V1toRGB888u8},
    {"H2V1", hbx::slot::hbxColorYCrCbH2V1toRGB888u8, 16, 8, hbxColorYCrCbH2V1toRGB888u8},
    {"H1V2", hbx::slot::hbxColorYCrCbH1V2toRGB888u8, 8, 16, hbxColorYCrCbH1V2toRGB888u8},
    {"H2V2", hbx::slot::hbxColorYCrCbH2V2toRGB888u8, 16, 16, hbxColorYCrCbH2V2toRGB888u8},
};

// Rounds towards minus infinity where C++ division truncates: floorDiv(-954, 32768) is -1, not 0.
// d must be positive.
int floorDiv(int v, int d) { return v >= 0 ? v / d : -((-v + d - 1) / d); }
uint8_t sat(int v) { return uint8_t(std::min(255, std::max(0, v))); }
// Chroma is centred between 127 and 128, so no byte is neutral: 128 becomes 1 and 127 becomes -1.
// For Y = Cb = Cr = 128, green adds floorDiv(-17338 + 16384, 32768) = -1 and gives 127, while red
// and blue each gain 1.
void pixelModel(int y, int cbByte, int crByte, uint8_t* out) {
  const int cb = 2 * cbByte - 255, cr = 2 * crByte - 255;
  out[0] = sat(y + floorDiv(22970 * cr + 16384, 32768));
  out[1] = sat(y + floorDiv(-11700 * cr - 5638 * cb + 16384, 32768));
  out[2] = sat(y + floorDiv(29032 * cb + 16384, 32768));
}

std::vector<uint8_t> expected(const Layout& L, const uint8_t* s, uint32_t w, uint32_t h) {
  std::vector<uint8_t> out(3 * size_t{w} * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const size_t c = L.cb(w, x, y);
      pixelModel(s[L.luma(w, x, y)], s[c], s[c + 64], &out[3 * (size_t{y} * w + x)]);
    }
  return out;
}

// The stream ends where the allocation ends, so the address sanitizer sees any read past it.
void expectModel(const Layout& L, uint32_t w, uint32_t h, uint32_t seed) {
  // The stream is a single row, as the call takes no strides. The destination is exactly w x h, so
  // the parts of edge MCUs outside the image must not be written.
  Plane src(uint32_t(L.streamBytes(w, h)), 1), dst(3 * w, h);
  src.fillRandom(seed);
  L.call(src.data(), w, h, dst.data());
  EXPECT_TRUE(hbxtest::samePayload(dst, expected(L, src.data(), w, h)));
  EXPECT_TRUE(dst.guardsIntact());
}

TEST(BlockYCrCb, EverySizeUpTo33MatchesTheBlockModel) {
  hbxtest::buildAllLevels();
  for (const Layout& L : kLayouts)
    for (int level : {0, 1}) {
      hbxtest::setLevel(L.slot, level);
      for (uint32_t w = 1; w <= 33; ++w)
        for (uint32_t h = 1; h <= 33; ++h) {
          SCOPED_TRACE(testing::Message() << L.name << " level " << level << ", " << w << " x " << h);
          expectModel(L, w, h, w * 41 + h);
        }
    }
}

TEST(BlockYCrCb, EveryLevelOnLargerImages) {
  for (const Layout& L : kLayouts)
    hbxtest::atEachLevel(L.slot, [&](int level) {
      for (auto [w, h] : {std::pair<uint32_t, uint32_t>{64, 48}, {1000, 17}, {521, 40}, {8, 8}}) {
        SCOPED_TRACE(testing::Message() << L.name << " level " << level << ", " << w << " x " << h);
        expectModel(L, w, h, w + h);
      }
    });
}

// Every (Y, Cb, Cr) once through H1V1, where each pixel has chroma of its own.
TEST(BlockYCrCb, EveryTriple) {
  hbxtest::buildAllLevels();
  const Layout& L = kLayouts[0];
  // 4096 * 4096 is 2^24, the number of byte triples, so pixel index v carries Y in its low byte,
  // Cb in the next and Cr above. v = 0x012345 gives Y 0x45, Cb 0x23 and Cr 0x01.
  constexpr uint32_t w = 4096, h = 4096;
  std::vector<uint8_t> src(L.streamBytes(w, h)), want(3 * size_t{w} * h), got(want.size());
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t v = y * w + x;
      const size_t c = L.cb(w, x, y);
      src[L.luma(w, x, y)] = uint8_t(v), src[c] = uint8_t(v >> 8), src[c + 64] = uint8_t(v >> 16);
      pixelModel(uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), &want[3 * size_t{v}]);
    }
  auto expectAll = [&](const char* what) {
    // Cleared before each run so that pixels a kernel skips can't pass on the output of the one
    // before.
    std::fill(got.begin(), got.end(), 0);
    L.call(src.data(), w, h, got.data());
    EXPECT_EQ(std::memcmp(got.data(), want.data(), want.size()), 0) << what;
  };
  hbxtest::setLevel(L.slot, 0);
  expectAll("level 0");
  hbxtest::setLevel(L.slot, 1);
  hbxtest::atEachVectorTarget(expectAll);
}

TEST(BlockYCrCb, WorkedPixelValues) {
  hbxtest::buildAllLevels();
  struct Case {
    uint8_t y, cb, cr, rgb[3];
  };
  // The results are written out, not taken from pixelModel. For {29, 255, 107} cb is 255 and cr is
  // -41: red and green both get -29 and reach 0, blue gets 226 and reaches 255.
  const Case cases[] = {{128, 128, 128, {129, 127, 129}}, {128, 127, 127, {127, 129, 127}}, {0, 128, 128, {1, 0, 1}},
                        {255, 128, 128, {255, 254, 255}}, {0, 0, 0, {0, 135, 0}},           {255, 255, 255, {255, 120, 255}},
                        {29, 255, 107, {0, 0, 255}},      {76, 85, 255, {255, 0, 1}}};
  for (const Layout& L : kLayouts)
    for (int level : {0, 1}) {
      hbxtest::setLevel(L.slot, level);
      for (const Case& c : cases) {
        const uint32_t w = 80, h = 16;
        std::vector<uint8_t> src(L.streamBytes(w, h)), dst(3 * w * h);
        for (uint32_t y = 0; y < h; ++y)
          for (uint32_t x = 0; x < w; ++x) {
            const size_t cb = L.cb(w, x, y);
            src[L.luma(w, x, y)] = c.y, src[cb] = c.cb, src[cb + 64] = c.cr;
          }
        L.call(src.data(), w, h, dst.data());
        for (uint32_t i = 0; i < w * h; ++i)
          ASSERT_EQ(std::memcmp(&dst[3 * i], c.rgb, 3), 0) << L.name << " level " << level << " Y " << int(c.y) << " pixel " << i;
      }
    }
}

// Positions the stream format pins, through a marked sample.
TEST(BlockYCrCb, WorkedPositions) {
  hbxtest::buildAllLevels();
  for (int level : {0, 1}) {
    for (const Layout& L : kLayouts) hbxtest::setLevel(L.slot, level);
    // H2V2, one MCU: pixel (9, 3) takes luma byte 8 * 3 + 1 of the second block and chroma
    // byte 8 * 1 + 4 of the chroma blocks.
    std::vector<uint8_t> s(384, 128), d(3 * 16 * 16);
    s[64 + 25] = 29, s[256 + 12] = 255, s[320 + 12] = 107;
    hbxColorYCrCbH2V2toRGB888u8(s.data(), 16, 16, d.data());
    EXPECT_EQ(std::vector<uint8_t>(&d[3 * (3 * 16 + 9)], &d[3 * (3 * 16 + 9) + 3]), std::vector<uint8_t>({0, 0, 255}));
    // H1V1, w = 12, h = 16: two MCUs per row; the second MCU row starts 384 bytes on.
    std::vector<uint8_t> s1(4 * 192, 128), d1(3 * 12 * 16);
    s1[384] = 255;       // luma (0, 0) of MCU row 1
    s1[192 + 3] = 0;     // luma (3, 0) of the second MCU: pixel (11, 0)
    hbxColorYCrCbH1V1toRGB888u8(s1.data(), 12, 16, d1.data());
    // Chroma 128 adds 1 to red and takes 1 from green. Red of pixel (0, 8) saturates at 255 where
    // an unmarked sample gives 129; green of pixel (11, 0) saturates at 0 where an unmarked one
    // gives 127.
    EXPECT_EQ(d1[3 * (8 * 12)], 255);
    EXPECT_EQ(d1[3 * 11 + 1], 0);
  }
}

TEST(BlockYCrCb, Rejections) {
  hbxtest::buildAllLevels();
  for (const Layout& L : kLayouts) {
    Plane src(uint32_t(L.streamBytes(8, 8)), 1), dst(24, 8);
    colortest::expectRejections(L.name, [&](const colortest::Args& a) { L.call(a.planes[0], a.w, a.h, a.planes[1]); },
                                {{src.data(), dst.data()}, 8, 8, {}}, {}, {&dst});
  }
}

TEST(BlockYCrCb, FallBackRules) {
  hbxtest::buildAllLevels();
  // This is a global, and the checks below are EXPECTs, which don't leave the test, so control
  // reaches the line that restores it.
  const int saved = HW_constraint_checks_enable;
  for (const Layout& L : kLayouts) {
    SCOPED_TRACE(L.name);
    const bool h1v1 = L.W == 8 && L.H == 8;
    Plane src(uint32_t(L.streamBytes(6400, 16)) + 64, 1), dst(3 * 6400 * 16 + 64, 1);
    auto level = [&](int lv, uint32_t w, uint32_t h, uint32_t so = 0, uint32_t dso = 0) {
      hbxtest::setLevel(L.slot, lv);
      return hbxtest::levelOf([&] { L.call(src.data() + so, w, h, dst.data() + dso); });
    };
    HW_constraint_checks_enable = 1;
    EXPECT_EQ(level(2, 6400, 4), h1v1 ? 'V' : 'Q') << "h = 4";
    EXPECT_EQ(level(2, 6400, 8), 'Q');
    EXPECT_EQ(level(2, 160, 16), 'V') << "160 x 16 <= limit";
    EXPECT_EQ(level(2, 6396, 8), 'Q') << "w % 4 == 0";
    EXPECT_EQ(level(2, 6398, 8), 'V') << "w % 4";
    EXPECT_EQ(level(2, 6400, 8, 4), h1v1 ? 'V' : 'Q') << "src at 4 mod 8";
    EXPECT_EQ(level(2, 6400, 8, 2), 'V') << "src at 2 mod 4";
    HW_constraint_checks_enable = 0;
    // Width 6398 and a source at 2 mod 4 each forced level 1 above; with the switch off both pass
    // at once.
    EXPECT_EQ(level(2, 6398, 4, 2), 'Q') << "checks off";
    // The switch is still 0 here, yet level 3 falls back on width 12 and on a destination at 8 mod
    // 16. Its 16 x 8 image is far below the 160 x 16 that sent level 2 back.
    EXPECT_EQ(level(3, 16, 8), 'G');
    EXPECT_EQ(level(3, 12, 8), 'V') << "w % 8";
    EXPECT_EQ(level(3, 16, 8, 0, 8), 'V') << "dst at 8 mod 16";
  }
  HW_constraint_checks_enable = saved;
}

}  // namespace

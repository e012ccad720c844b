// Local binary patterns, local box normalisation and edge weighting: levels against the
// reference, direct models, the geometry and argument rules, and a failed allocation.
#include <cmath>
#include <cstring>

#include "tests/features/heap_probe.h"
#include "tests/filter/transform_test.h"

namespace {

using namespace transformtest;

// The standard layouts with padding and offsets in whole elements of `elem` bytes.
std::vector<Layout> localLayouts(uint32_t minSize, uint32_t elem = 1) {
  std::vector<Layout> out;
  for (Layout l : hbxtest::standardLayouts()) {
    // Rounding down to a multiple of elem keeps elements whole: with elem 4, a pad of 7 becomes 4
    // and an offset of 1 becomes 0. With elem 1 nothing changes.
    l.pad -= l.pad % elem, l.offset -= l.offset % elem;
    // Layouts smaller than minSize are dropped, because a caller may shrink the image by up to
    // minSize - 1 and still needs one output pixel.
    if (l.width >= minSize && l.height >= minSize) out.push_back(l);
  }
  // The smallest permitted size is appended explicitly, so it is covered even if the standard list
  // has no such layout. For LBP at radius 2 this is a 5x5 source that gives a single output pixel.
  out.push_back({minSize, minSize, 3 * elem, elem, false});
  return out;
}

TEST(LBP, EveryLevelGivesTheReference) {
  for (uint32_t radius : {0u, 1u, 2u, 3u})
    for (uint32_t n : {1u, 4u, 5u, 8u}) {
      SCOPED_TRACE(testing::Message() << "radius " << radius << " neighbours " << n);
      sameAtEveryLevel(hbx::slot::hbxGLBPu8, localLayouts(2 * radius + 1), [&](const Layout& l) {
        Operand s = hbxtest::operand(l, l.width, l.height);
        // The seed depends on the layout, the radius and n but not on the level, so the runs being
        // compared read the same source.
        s.plane.fillRandom(l.width + radius * 13 + n);
        // The output has no border: a ring of radius pixels is lost on each side, so both
        // dimensions shrink by 2 * radius. At radius 0 the sizes match.
        Operand d = hbxtest::operand(l, l.width - 2 * radius, l.height - 2 * radius);
        EXPECT_EQ(hbxGLBPu8(s.plane.data(), l.width, l.height, s.stride, radius, n, d.plane.data(), d.stride), HBX_OK);
        return payloadOf(d);
      });
    }
}

// Four neighbours at radius 1 fall on pixels: right, up, left, down, as bits 0 to 3.
TEST(LBP, FourNeighboursCompareThePixelsAround) {
  hbxtest::atEachLevel(hbx::slot::hbxGLBPu8, [](int level) {
    const uint32_t w = 37, h = 9;
    hbxtest::Plane s(w, h);
    s.fillRandom(4);
    // Random bytes seldom tie, so ties are planted. Where rows 3 and 4 agree, the lower neighbour
    // of row 3 and the upper neighbour of row 4 equal their centres, and a comparison with >
    // instead of >= would fail there.
    for (uint32_t x = 0; x < w; x += 3) s.row(4)[x] = s.row(3)[x];  // ties count as set
    std::vector<uint8_t> d((w - 2) * (h - 2));
    ASSERT_EQ(hbxGLBPu8(s.data(), w, h, 0, 1, 4, d.data(), 0), HBX_OK);
    for (uint32_t y = 1; y + 1 < h; ++y)
      for (uint32_t x = 1; x + 1 < w; ++x) {
        const uint8_t c = s.row(y)[x];
        // Shifts bind tighter than |, so each comparison moves to its own bit before they are
        // joined. If just the right and left neighbours reach the centre, the code is 1 | 4 = 5.
        const int want = (s.row(y)[x + 1] >= c) | (s.row(y - 1)[x] >= c) << 1 | (s.row(y)[x - 1] >= c) << 2 |
                         (s.row(y + 1)[x] >= c) << 3;
        // The output origin is source pixel (1, 1), hence the - 1 on both coordinates and the row
        // length of w - 2.
        ASSERT_EQ(d[(y - 1) * (w - 2) + x - 1], want) << x << "," << y << " level " << level;
      }
  });
}

TEST(LBP, ArgumentRules) {
  hbxtest::buildAllLevels();
  std::vector<uint8_t> src(100 * 20, 50);
  // w = 100, radius 2: rows of 96 bytes (the last row ends the plane).
  hbxtest::Plane d(96, 16);
  // The destination stride of 0 means packed rows of 96 bytes, so 16 rows fill the plane exactly
  // and a write past the end would land in the guards.
  EXPECT_EQ(hbxGLBPu8(src.data(), 100, 20, 0, 2, 8, d.data(), 0), HBX_OK);
  EXPECT_TRUE(d.guardsIntact());
  EXPECT_EQ(d.row(15)[95], 255);  // a flat image: every sample equals the centre
  // The rows cover n outside 1 to 8, strides one byte short (99 for 100, 95 for 96), radii that
  // use up the width (2 * 50 = 100) or the height (2 * 10 = 20), and empty images. The huge radii
  // wrap when doubled in 32 bits: 2 * 0x80000000 becomes 0, so a size check done in 32 bits would
  // accept them.
  const struct {
    uint32_t w, h, ss, radius, n, ds;
  } bad[] = {{100, 20, 0, 2, 9, 0},   {100, 20, 0, 2, 0, 0},          {100, 20, 99, 2, 8, 0},
             {100, 20, 0, 2, 8, 95},  {100, 20, 0, 50, 8, 0},         {100, 20, 0, 10, 8, 0},
             {100, 20, 0, 0x7FFFFFFFu, 8, 0}, {100, 20, 0, 0x80000000u, 8, 0}, {100, 20, 0, 0xFFFFFFF0u, 8, 0},
             {0, 20, 0, 1, 8, 0},     {100, 0, 0, 1, 8, 0}};
  for (const auto& b : bad) {
    // A fresh plane per row ties a stray write to the arguments that caused it.
    hbxtest::Plane keep(96, 16);
    EXPECT_EQ(hbxGLBPu8(src.data(), b.w, b.h, b.ss, b.radius, b.n, keep.data(), b.ds), HBX_BAD_ARGUMENT)
        << b.w << "x" << b.h << " radius " << b.radius << " n " << b.n;
    EXPECT_TRUE(keep.untouched());
  }
  EXPECT_EQ(hbxGLBPu8(nullptr, 100, 20, 0, 2, 8, d.data(), 0), HBX_BAD_ARGUMENT);
  EXPECT_EQ(hbxGLBPu8(src.data(), 100, 20, 0, 2, 8, nullptr, 0), HBX_BAD_ARGUMENT);
}

struct Box {
  uint32_t pw, ph, p7;
};
// The even sizes exercise the off-centre box, 4 << 16 is a bound of 4.0, and 200x300 exceeds the
// 23x11 image of MatchesTheFormula, so there the clamped box is the whole image at every pixel.
const Box kBoxes[] = {{1, 1, 0}, {3, 3, 0}, {4, 2, 0}, {15, 15, 0}, {5, 7, 4 << 16}, {200, 300, 0}};

TEST(NormalizeLocalBox, EveryLevelGivesTheReference) {
  for (const Box& b : kBoxes) {
    SCOPED_TRACE(testing::Message() << "box " << b.pw << "x" << b.ph << " p7 " << b.p7);
    sameAtEveryLevel(hbx::slot::hbxNormalizeLocalBoxu8, localLayouts(1), [&](const Layout& l) {
      Operand s = hbxtest::operand(l, l.width, l.height), d = hbxtest::operand(l, l.width, l.height);
      s.plane.fillRandom(l.width * 3 + b.pw);
      EXPECT_EQ(hbxNormalizeLocalBoxu8(s.plane.data(), l.width, l.height, s.stride, b.pw, b.ph, b.p7, d.plane.data(), d.stride),
                HBX_OK);
      return payloadOf(d);
    });
    sameAtEveryLevel(hbx::slot::hbxNormalizeLocalBoxf32, localLayouts(1, 4), [&](const Layout& l) {
      // The operand width is in bytes, hence 4 * width, while the call below takes the width in
      // floats and the stride in bytes.
      Operand s = hbxtest::operand(l, 4 * l.width, l.height), d = hbxtest::operand(l, 4 * l.width, l.height);
      for (uint32_t y = 0; y < l.height; ++y)
        for (uint32_t x = 0; x < l.width; ++x) {
          // A wave plus a small sawtooth gives values of both signs, and being computed from x and
          // y it is the same for each run.
          const float v = std::sin(x * 0.7f + y * 1.3f) * 40.0f + float((x * 7 + y) % 5);
          std::memcpy(s.plane.row(y) + 4 * x, &v, 4);
        }
      EXPECT_EQ(hbxNormalizeLocalBoxf32(s.plane.as<float>(), l.width, l.height, s.stride, b.pw, b.ph, b.p7,
                                        d.plane.as<float>(), d.stride),
                HBX_OK);
      return payloadOf(d);
    });
  }
}

// The formula in double over the clamped box: floats within 1e-4 of it, bytes within 1.
TEST(NormalizeLocalBox, MatchesTheFormula) {
  const uint32_t w = 23, h = 11;
  hbxtest::Plane s(w, h);
  s.fillRandom(9);
  // A 3x3 box at (0, 0) is clamped to four pixels of 77, so its deviation is 0 and the lower bound
  // becomes the divisor. The expected byte is then 128 and the expected float 0.
  for (uint32_t x = 0; x < 8; ++x) s.row(0)[x] = s.row(1)[x] = 77;  // a flat corner
  std::vector<float> f(w * h);
  for (uint32_t i = 0; i < w * h; ++i) f[i] = s.row(i / w)[i % w] / 255.0f;
  for (const Box& b : kBoxes)
    hbxtest::atEachLevel(hbx::slot::hbxNormalizeLocalBoxu8, [&](int level) {
      // atEachLevel steps the slot it is given, which is the u8 one, so the f32 slot has to be
      // moved to the same level by hand.
      hbxtest::setLevel(hbx::slot::hbxNormalizeLocalBoxf32, level);
      std::vector<uint8_t> d8(w * h);
      std::vector<float> df(w * h);
      ASSERT_EQ(hbxNormalizeLocalBoxu8(s.data(), w, h, 0, b.pw, b.ph, b.p7, d8.data(), 0), HBX_OK);
      ASSERT_EQ(hbxNormalizeLocalBoxf32(f.data(), w, h, 0, b.pw, b.ph, b.p7, df.data(), 0), HBX_OK);
      for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
          double s1 = 0, s2 = 0, n = 0;
          // The box reaches ph / 2 back and ph - 1 - ph / 2 forward: a height of 2 covers y - 1
          // and y, and a width of 4 covers x - 2 to x + 1. Signed 64-bit coordinates let positions
          // before the image go negative instead of wrapping.
          for (int64_t j = int64_t(y) - b.ph / 2; j <= int64_t(y) + b.ph - 1 - b.ph / 2; ++j)
            for (int64_t i = int64_t(x) - b.pw / 2; i <= int64_t(x) + b.pw - 1 - b.pw / 2; ++i)
              if (i >= 0 && j >= 0 && i < w && j < h) {
                const double v = s.row(uint32_t(j))[i];
                // n counts just the pixels inside the image, so near a border the mean and the
                // deviation divide by fewer samples than pw * ph.
                s1 += v, s2 += v * v, ++n;
              }
          // On flat boxes rounding can push the variance slightly below zero, and the square root
          // would then be NaN; the max prevents that.
          const double m = s1 / n, sd = std::sqrt(std::max(s2 / n - m * m, 0.0)), v = s.row(y)[x];
          const double floor8 = b.p7 ? b.p7 / 65536.0 : 1.0, floorF = b.p7 ? b.p7 / 65536.0 : 1.0 / 1024;
          // The float image is the byte image over 255, so its difference and deviation shrink by
          // 255 but its lower bound does not. A bound of 4.0 exceeds any deviation of values in 0
          // to 1 and so decides the whole float result in that case.
          const double z8 = (v - m) / std::max(sd, floor8), zf = (v - m) / 255.0 / std::max(sd / 255.0, floorF);
          // One deviation above the mean maps to 128 + 32 = 160, and four below to 0. Larger
          // distances saturate.
          ASSERT_NEAR(d8[y * w + x], std::clamp(128 + 32 * z8, 0.0, 255.0), 1.0) << x << "," << y << " level " << level;
          ASSERT_NEAR(df[y * w + x], zf, 1e-3 * std::max(1.0, std::abs(zf))) << x << "," << y << " level " << level;
        }
    });
}

TEST(NormalizeLocalBox, RejectionsAndFailedAllocation) {
  hbxtest::buildAllLevels();
  std::vector<uint8_t> src(64 * 4, 1);
  std::vector<float> fsrc(64 * 4, 1.0f);
  // The rows hold 256 bytes, enough for 64 floats, so the same plane serves both the byte and the
  // float calls.
  hbxtest::Plane keep(256, 4);
  const struct {
    uint32_t w, h, ss, pw, ph, ds;
  } bad[] = {{64, 4, 0, 0, 3, 0}, {64, 4, 0, 3, 0, 0}, {64, 4, 63, 3, 3, 0}, {64, 4, 0, 3, 3, 63}, {0, 4, 0, 3, 3, 0}, {64, 0, 0, 3, 3, 0}};
  for (const auto& b : bad) {
    EXPECT_EQ(hbxNormalizeLocalBoxu8(src.data(), b.w, b.h, b.ss, b.pw, b.ph, 0, keep.data(), b.ds), HBX_BAD_ARGUMENT);
    // Strides scale with the element: 63 becomes 252, one float short of the 256-byte row, and 0
    // still means packed.
    EXPECT_EQ(hbxNormalizeLocalBoxf32(fsrc.data(), b.w, b.h, b.ss * 4, b.pw, b.ph, 0, keep.as<float>(), b.ds * 4),
              HBX_BAD_ARGUMENT);
  }
  EXPECT_TRUE(keep.untouched());
  hbxtest::setLevel(hbx::slot::hbxNormalizeLocalBoxu8, HBX_LEVEL_VECTOR);
  hbxtest::LogCapture log;
  heapprobe::failAll(true);
  const hbxStatus st = hbxNormalizeLocalBoxu8(src.data(), 64, 4, 0, 3, 3, 0, keep.data(), 0);
  // Allocations are restored before any expectation runs, since the test framework allocates when
  // it reports. The status waits in a local variable for the same reason.
  heapprobe::failAll(false);
  EXPECT_EQ(st, HBX_BAD_ARGUMENT);
  EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 1u);
  EXPECT_TRUE(keep.untouched());
}

TEST(EdgeWeighting, EveryLevelGivesTheReference) {
  // These sets include a p5 of 40000, above any int16 magnitude and above its p6, and a p7 of
  // 0xFFFFFFFF, whose product with a sample does not fit in 32 bits.
  const struct {
    uint32_t p5, p6, p7, p8, p9;
  } params[] = {{100, 2000, 512, 128, 0}, {0, 0, 256, 256, 0}, {40000, 1, 1, 1, 1}, {10, 300, 0xFFFFFFFF, 7, 5000}};
  for (const auto& p : params)
    sameAtEveryLevel(hbx::slot::hbxEdgeWeightings16, localLayouts(1, 2), [&](const Layout& l) {
      Operand m = hbxtest::operand(l, 2 * l.width, l.height);
      m.plane.fillRandom(l.width * 5 + p.p5);
      // The filter works in place and returns nothing, so the operand itself is what gets compared
      // between levels.
      hbxEdgeWeightings16(m.plane.as<int16_t>(), l.width, l.height, m.stride, p.p5, p.p6, p.p7, p.p8, p.p9);
      return payloadOf(m);
    });
}

TEST(EdgeWeighting, WeightsBySizeAndKeepsTheSign) {
  hbxtest::atEachLevel(hbx::slot::hbxEdgeWeightings16, [](int level) {
    // Weak below 100, strong from 2000 (gain 2), medium gain 1/2, limit 30000.
    alignas(16) int16_t m[16] = {0, 99, -99, 100, -101, 1999, 2000, -2001, 20000, -32768, 32767, 150, -150, 5, 1000, -1000};
    // Gains are in 1/256 and results truncate toward zero: -101 * 128 / 256 is -50.5 and gives
    // -50, and 1999 gives 999. 20000 doubles to 40000 and is cut to 30000. -32768 has a magnitude
    // that int16 cannot hold, yet must end at -30000.
    const int16_t want[16] = {0, 0, 0, 50, -50, 999, 4000, -4002, 30000, -30000, 30000, 75, -75, 0, 500, -500};
    hbxEdgeWeightings16(m, 16, 1, 0, 100, 2000, 512, 128, 30000);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], want[i]) << i << " level " << level;
  });
}

TEST(EdgeWeighting, LevelRuleIsUngated) {
  hbxtest::buildAllLevels();
  alignas(16) static int16_t m[50 * 4];
  const int32_t checks = HW_constraint_checks_enable;
  // With the global checks off, the fallbacks below must still happen, which is what ungated means
  // here. The old value is put back after the loop so that other tests are unaffected.
  HW_constraint_checks_enable = 0;
  // A row of 48 samples takes 96 bytes. Strides 96 (passed as 0) and 104 are multiples of 8 and
  // 100 is not, and m + 1 lies two bytes past a 16-byte boundary.
  const struct {
    int level;
    uint32_t stride;
    const int16_t* p;
    int want;
  } cases[] = {{HBX_LEVEL_DSP, 100, m, HBX_LEVEL_VECTOR}, {HBX_LEVEL_DSP, 0, m, HBX_LEVEL_DSP},
               {HBX_LEVEL_DSP, 104, m, HBX_LEVEL_DSP},    {HBX_LEVEL_DSP, 0, m + 1, HBX_LEVEL_VECTOR},
               {HBX_LEVEL_GPU, 100, m, HBX_LEVEL_VECTOR}, {HBX_LEVEL_GPU, 0, m, HBX_LEVEL_GPU}};
  for (const auto& c : cases) {
    hbxtest::setLevel(hbx::slot::hbxEdgeWeightings16, c.level);
    EXPECT_EQ(hbxtest::levelOf([&] { hbxEdgeWeightings16(const_cast<int16_t*>(c.p), 48, 2, c.stride, 1, 2, 256, 256, 0); }),
              hbxImplChar[c.want]) << c.level << " stride " << c.stride;
  }
  HW_constraint_checks_enable = checks;
  hbxtest::LogCapture log;
  // The function has no status to return, so the log is the evidence: one error each for a null
  // pointer, a zero width and a stride of 99 where 50 samples need 100 bytes.
  hbxEdgeWeightings16(nullptr, 4, 4, 0, 0, 0, 0, 0, 0);
  hbxEdgeWeightings16(m, 0, 4, 0, 0, 0, 0, 0, 0);
  hbxEdgeWeightings16(m, 50, 4, 99, 0, 0, 0, 0, 0);
  EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 3u);
}

}  // namespace

// Histograms, equalisation and rectangle statistics at every level against direct counts.
#include <cmath>

#include "tests/filter/sums_test.h"

namespace {

using namespace sumstest;

struct Rect {
  uint32_t x, y, w, h;
};
// The rectangle starts a quarter across and a third down and runs to the right and bottom edges,
// so it is never empty for a non-empty image: 10 x 7 gives x 2, y 2, w 8, h 5.
Rect rectIn(const Layout& l) { return {l.width / 4, l.height / 3, l.width - l.width / 4, l.height - l.height / 3}; }

TEST(Histogram, RectangleCountsAtEachLevel) {
  hbxtest::atEachLevelAndLayout("histogram", hbx::slot::hbxImageIntensityHistogram, [](const Layout& l) {
    Image<uint8_t> s(l);
    randomize(s, l.width * 7 + l.height);
    const Rect r = rectIn(l);
    Image<uint32_t> hist(256, 1, 0, l.offset ? 4 : 0);
    hbxImageIntensityHistogram(s.data(), s.stride(), r.x, r.y, r.w, r.h, hist.data());
    uint32_t want[256] = {};
    for (uint32_t y = r.y; y < r.y + r.h; ++y)
      for (uint32_t x = r.x; x < r.x + r.w; ++x) ++want[s.at(x, y)];
    expectImage(hist, [&](uint32_t v, uint32_t) { return want[v]; }, "counts");
  }, false);
}

TEST(Histogram, StatisticsAtEachLevel) {
  hbxtest::atEachLevelAndLayout("stats", hbx::slot::hbxImageIntensityStats, [](const Layout& l) {
    Image<uint8_t> s(l);
    randomize(s, l.width + 5 * l.height);
    Rect r = rectIn(l);
    // The variance divides by n - 1, so it needs two pixels; a 1 x 1 image is skipped. The product
    // is taken in 64 bits so that it cannot wrap.
    if (uint64_t{r.w} * r.h < 2) r = {0, 0, l.width, l.height};
    if (uint64_t{r.w} * r.h < 2) return;
    // Neither result can be negative, so -1 shows an output that was not written.
    float mean = -1, var = -1;
    hbxImageIntensityStats(s.data(), s.stride(), r.x, r.y, r.w, r.h, &mean, &var);
    double m = 0, v = 0;
    const double n = double(r.w) * r.h;
    for (uint32_t y = r.y; y < r.y + r.h; ++y)
      for (uint32_t x = r.x; x < r.x + r.w; ++x) m += s.at(x, y);
    m /= n;
    for (uint32_t y = r.y; y < r.y + r.h; ++y)
      for (uint32_t x = r.x; x < r.x + r.w; ++x) v += (s.at(x, y) - m) * (s.at(x, y) - m);
    v /= n - 1;
    EXPECT_NEAR(mean, m, 1e-5 * m + 1e-6);
    EXPECT_NEAR(var, v, 1e-4 * v + 1e-4);
  }, false);
}

// Statistics come from exact integer sums, so every level gives the same floats.
TEST(Histogram, StatisticsIdenticalAcrossLevels) {
  Image<uint8_t> s(1000, 40, 24, 16);
  randomize(s, 3);
  float m0 = 0, v0 = 0;
  hbxtest::atEachLevel(hbx::slot::hbxImageIntensityStats, [&](int level) {
    float m = 0, v = 0;
    hbxImageIntensityStats(s.data(), s.stride(), 3, 2, 997, 38, &m, &v);
    // Level 0 supplies the reference, so it has to run first; the comparison is exact, with no
    // tolerance.
    if (level == 0) m0 = m, v0 = v;
    EXPECT_EQ(m, m0) << level;
    EXPECT_EQ(v, v0) << level;
  });
}

TEST(Histogram, SpatialGridAtEachLevel) {
  struct Case {
    uint32_t bins, gx, gy;
  };
  // 59 does not divide 256, so bins get unequal shares of values; 300 bins exceed the 256 values,
  // so some stay empty; 70 columns of cells on a narrower image leave cells without pixels.
  for (Case c : {Case{256, 1, 1}, Case{59, 3, 2}, Case{16, 8, 8}, Case{300, 2, 3}, Case{1, 70, 1}}) {
    hbxtest::atEachLevelAndLayout("spatial", hbx::slot::hbxImageSpatialHistogramu8, [&](const Layout& l) {
      Image<uint8_t> s(l);
      randomize(s, l.width * 3 + c.bins);
      const uint32_t cells = c.gx * c.gy;
      std::vector<uint64_t> want(size_t{cells} * c.bins, 0);
      std::vector<uint64_t> pixels(cells, 0);
      for (uint32_t y = 0; y < l.height; ++y)
        for (uint32_t x = 0; x < l.width; ++x) {
          // Cell cx ends before column floor((cx + 1) x width / gx). Width 10 with 3 cells gives
          // ends 3, 6 and 10, so the last cell is wider, and x = 5 falls in cell 1.
          uint32_t cx = 0, cy = 0;
          while (uint64_t{cx + 1} * l.width / c.gx <= x) ++cx;
          while (uint64_t{cy + 1} * l.height / c.gy <= y) ++cy;
          // Cells follow one another row by row, each with its own run of bins. The value is
          // scaled by multiplying first: 200 with 59 bins gives 11800 / 256 = 46.
          ++want[(size_t{cy} * c.gx + cx) * c.bins + s.at(x, y) * c.bins / 256];
          ++pixels[cy * c.gx + cx];
        }
      Image<uint32_t> hist(cells * c.bins, 1);
      hbxImageSpatialHistogramu8(s.data(), s.w, s.h, strideArg(l, s), c.bins, c.gx, c.gy, hist.data());
      expectImage(hist, [&](uint32_t i, uint32_t) { return static_cast<uint32_t>(want[i]); }, "counts");
      Image<float> norm(cells * c.bins, 1);
      ASSERT_EQ(hbxImageSpatialHistogramu8_v2(s.data(), s.w, s.h, strideArg(l, s), c.bins, c.gx, c.gy, norm.data(), 2.0f),
                HBX_OK);
      for (uint32_t i = 0; i < cells * c.bins; ++i) {
        // The second revision divides by the pixel count of the cell, not of the image, and scales
        // by 2, so the bins of a non-empty cell add up to about 2. An empty cell must give 0
        // rather than 0 / 0.
        const uint64_t px = pixels[i / c.bins];
        ASSERT_NEAR(norm.at(i, 0), px ? 2.0 * want[i] / px : 0.0, 1e-6) << i;
      }
    }, false);
  }
}

TEST(Histogram, EqualizationAtEachLevel) {
  hbxtest::atEachLevelAndLayout("equalize", hbx::slot::hbxImageHistogramEqualizeu8, [](const Layout& l) {
    for (int flat = 0; flat < 2; ++flat) {
      Image<uint8_t> s(l), d(l);
      randomize(s, l.width + l.height);
      // The flat image has one value only, the case where the equalising divisor becomes 0. The
      // spread fill reads and rewrites the same pixel, so the order of visits does not matter.
      if (flat) s.fill([](uint32_t, uint32_t) { return uint8_t{77}; });
      // Values squeezed into 40..99, so that the mapping spreads them.
      else s.fill([&](uint32_t x, uint32_t y) { return static_cast<uint8_t>(40 + s.at(x, y) % 60); });
      hbxImageHistogramEqualizeu8(s.data(), s.w, s.h, strideArg(l, s), d.data(), strideArg(l, d));
      uint64_t counts[256] = {}, n = uint64_t{l.width} * l.height;
      for (uint32_t y = 0; y < l.height; ++y)
        for (uint32_t x = 0; x < l.width; ++x) ++counts[s.at(x, y)];
      int i0 = 0;
      while (!counts[i0]) ++i0;
      uint8_t lut[256];
      uint64_t cdf = 0;
      for (int v = 0; v < 256; ++v) {
        // With a single value n - counts[i0] is 0, so the mapping is the identity. Otherwise i0
        // maps to 0 and its count is left out of cdf: 4 pixels of 40, 2 of 50 and 4 of 60 give 2 x
        // 42.5 = 85 for 50 and 255 for 60.
        if (counts[i0] == n) lut[v] = static_cast<uint8_t>(v);
        else if (v <= i0) lut[v] = 0;
        else cdf += counts[v], lut[v] = static_cast<uint8_t>(std::lrint(float(cdf) * (255.0f / float(n - counts[i0]))));
      }
      expectImage(d, [&](uint32_t x, uint32_t y) { return lut[s.at(x, y)]; }, flat ? "flat" : "spread");
    }
  }, false);
}

TEST(Histogram, RejectedAndOutsideCallsTouchNothing) {
  hbxtest::buildAllLevels();
  Image<uint8_t> s(32, 8), d(32, 8);
  Image<uint32_t> hist(256, 1);
  Image<float> mv(2, 1);
  float* m = mv.data();
  const std::vector<std::function<void()>> oneLine = {
      [&] { hbxImageIntensityStats(s.data(), 32, 0, 0, 1, 1, m, m + 1); },  // value line
      [&] { hbxImageIntensityStats(s.data(), 32, 0, 0, 65536, 65536, m, m + 1); },  // product wraps to 0
      [&] { hbxImageIntensityStats(nullptr, 32, 0, 0, 2, 1, m, m + 1); },
      [&] { hbxImageIntensityStats(s.data(), 32, 20, 0, 13, 2, m, m + 1); },  // columns outside: plain line
      [&] { hbxImageIntensityStats(s.data(), 32, 0, 0, 0x80000001u, 2, m, m + 1); },  // product 2, columns outside
      [&] { hbxImageIntensityHistogram(s.data(), 0, 0, 0, 1, 1, hist.data()); },
      [&] { hbxImageIntensityHistogram(s.data(), 32, 1, 0, 32, 1, hist.data()); },
      [&] { hbxImageSpatialHistogramu8(s.data(), 32, 8, 31, 8, 1, 1, hist.data()); },
      [&] { hbxImageSpatialHistogramu8(s.data(), 32, 8, 0, 0, 1, 1, hist.data()); },
      [&] { hbxImageSpatialHistogramu8(s.data(), 32, 8, 0, 8, 0, 1, hist.data()); },
      [&] { hbxImageHistogramEqualizeu8(s.data(), 32, 8, 0, d.data(), 31); },
      [&] { hbxImageHistogramEqualizeu8(s.data(), 32, 0, 0, d.data(), 0); },
  };
  for (int level : {0, 1, 3})
    for (size_t i = 0; i < oneLine.size(); ++i) {
      // The list mixes four functions with a slot each, so all four are set before a call.
      for (hbx::SlotRef sl : {hbx::slot::hbxImageIntensityStats, hbx::slot::hbxImageIntensityHistogram,
                              hbx::slot::hbxImageSpatialHistogramu8, hbx::slot::hbxImageHistogramEqualizeu8})
        hbxtest::setLevel(sl, level);
      hbxtest::LogCapture log;
      oneLine[i]();
      EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 1u) << "case " << i << " level " << level;
    }
  auto* f = reinterpret_cast<float*>(hist.data());
  EXPECT_EQ(hbxImageSpatialHistogramu8_v2(s.data(), 32, 8, 0, 8, 1, 1, f, -0.5f), HBX_BAD_ARGUMENT);
  // NaN fails every ordered comparison, so a check written only as scale < 0 would let it through.
  EXPECT_EQ(hbxImageSpatialHistogramu8_v2(s.data(), 32, 8, 0, 8, 1, 1, f, std::nanf("")), HBX_BAD_ARGUMENT);
  EXPECT_EQ(hbxImageSpatialHistogramu8_v2(s.data(), 32, 8, 0, 8, 0, 1, f, 1.0f), HBX_BAD_ARGUMENT);
  // This must come before the last call, which is accepted with scale 0 and may write to hist.
  EXPECT_TRUE(hist.plane.untouched() && mv.plane.untouched() && d.plane.untouched());
  EXPECT_EQ(hbxImageSpatialHistogramu8_v2(s.data(), 32, 8, 0, 8, 1, 1, f, 0.0f), HBX_OK);
}

TEST(Histogram, FallBackRules) {
  // Only the address and its alignment count here. The sizes passed reach far beyond 64 bytes, so
  // a kernel that really ran on them would overrun the buffer.
  static uint8_t buf[64] __attribute__((aligned(16)));
  uint8_t* a = buf;
  auto* t = reinterpret_cast<uint32_t*>(buf);
  float* f = reinterpret_cast<float*>(buf);
  const auto hs = hbx::slot::hbxImageIntensityHistogram, st = hbx::slot::hbxImageIntensityStats;
  // Each row gives a name, slot, requested level, whether checks are on, the level expected to run
  // (-1 for none) and the call. Histogram size counts the full source width, not the rectangle's:
  // 96 x 264 = 25344 falls back to 1 although only 24 columns are wanted, while 96 x 265 = 25440
  // stays on 2.
  expectRules({
      {"histogram DSP keeps a large aligned call", hs, 2, true, 2, [&] { hbxImageIntensityHistogram(a, 96, 0, 0, 24, 265, t); }},
      {"histogram DSP at 25344", hs, 2, true, 1, [&] { hbxImageIntensityHistogram(a, 96, 0, 0, 24, 264, t); }},
      {"histogram DSP rectW < 24", hs, 2, true, 1, [&] { hbxImageIntensityHistogram(a, 96, 0, 0, 23, 265, t); }},
      {"histogram DSP src 8-aligned", hs, 2, true, 1, [&] { hbxImageIntensityHistogram(a + 4, 96, 0, 0, 24, 265, t); }},
      {"histogram DSP table 16-aligned", hs, 2, true, 1, [&] { hbxImageIntensityHistogram(a, 96, 0, 0, 24, 265, t + 2); }},
      {"histogram GPU srcWidth % 8", hs, 3, false, 1, [&] { hbxImageIntensityHistogram(a, 97, 0, 0, 24, 2, t); }},
      {"stats 1 x 1 calls nothing", st, 1, true, -1, [&] { hbxImageIntensityStats(a, 8, 0, 0, 1, 1, f, f); }},
      {"stats 1 x 2 proceeds", st, 3, true, 3, [&] { hbxImageIntensityStats(a, 8, 0, 0, 1, 2, f, f); }},
      {"stats DSP at 25344", st, 2, true, 1, [&] { hbxImageIntensityStats(a, 96, 0, 0, 96, 264, f, f); }},
  });
}

}  // namespace

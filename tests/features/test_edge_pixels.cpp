// Edge pixels: a square's outline, hysteresis keeping weak pixels only when connected, the
// capacity prefix, every level alike, a plain per-pixel model on noisy images (both norms,
// scales that keep or merge magnitudes), the cases without edges, rejections and level rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <set>
#include <vector>

#include "runtime/entry.h"
#include "tests/support/hbxtest.h"

namespace {

using Pixels = std::vector<std::pair<uint32_t, uint32_t>>;

Pixels edges(const std::vector<uint8_t>& img, uint32_t w, uint32_t h, uint32_t low, uint32_t high,
             uint32_t capacity = 100000, uint32_t l2 = 0, float scale = 1.0f) {
  // One spare byte lets the work area start at an odd address, so every call through this helper
  // uses a misaligned one.
  std::vector<uint8_t> work(HBX_EDGE_PIXELS_WORK_BYTES(w, h) + 1);
  // The two entries behind the capacity are guards against writing a pair too many.
  std::vector<uint32_t> out(2 * size_t{capacity} + 2, 0xEEEEEEEE);
  // Starts away from 0, so a call that forgets to set the count cannot pass for one that found no
  // edges.
  uint32_t n = 12345;
  // The 0 after the work area is the stride and stands for tight rows.
  hbxImageDetectEdgePixelsu8(img.data(), work.data() + 1, 0, low, high, w, h, l2, scale, capacity, &n, out.data());
  EXPECT_LE(n, capacity);
  EXPECT_EQ(out[2 * size_t{capacity}], 0xEEEEEEEE);
  Pixels p;
  for (uint32_t i = 0; i < n; ++i) p.push_back({out[2 * i], out[2 * i + 1]});
  return p;
}

// The square covers x 12 to 39 and y 10 to 29, 28x20 pixels on a ground of 20. The picture must be
// at least 40x30, since the loops do not check its size.
std::vector<uint8_t> square(uint32_t w, uint32_t h, uint8_t inside) {
  std::vector<uint8_t> img(size_t{w} * h, 20);
  for (uint32_t y = 10; y < 30; ++y)
    for (uint32_t x = 12; x < 40; ++x) img[size_t{y} * w + x] = inside;
  return img;
}

class EdgePixels : public testing::Test {
 protected:
  void SetUp() override { hbxtest::buildAllLevels(); }
  // The rule table switches the checks off for one of its rows; this turns them on again even if a
  // test stops early.
  void TearDown() override { HW_constraint_checks_enable = 1; }
};

TEST_F(EdgePixels, SquareOutlineAtEveryLevel) {
  const uint32_t w = 53, h = 41;
  const auto img = square(w, h, 200);
  for (uint32_t l2 : {0u, 1u}) {
    hbxtest::setLevel(hbx::slot::hbxImageDetectEdgePixelsu8, 0);
    const Pixels want = edges(img, w, h, 100, 300, 100000, l2);
    // A set drops duplicates, so equal sizes prove that no pixel is listed twice.
    const std::set<std::pair<uint32_t, uint32_t>> unique(want.begin(), want.end());
    EXPECT_EQ(unique.size(), want.size());
    // One pixel wide along each side, next to the step: about the perimeter.
    EXPECT_GE(want.size(), 2u * (28 + 20) - 8);
    // The perimeter is 96, so 88 to 104 pixels are accepted; a line two pixels wide would exceed
    // that.
    EXPECT_LE(want.size(), 2u * (28 + 20) + 8);
    for (const auto& [x, y] : want) {
      // Sobel answers equally on both sides of a step, so either neighbour is right: x 11 or 12 on
      // the left, 39 or 40 on the right.
      const bool nearX = (x >= 11 && x <= 12) || (x >= 39 && x <= 40), nearY = (y >= 9 && y <= 10) || (y >= 29 && y <= 30);
      EXPECT_TRUE((nearX && y >= 9 && y <= 30) || (nearY && x >= 11 && x <= 40)) << x << "," << y;
    }
    hbxtest::atEachLevel(hbx::slot::hbxImageDetectEdgePixelsu8, [&](int level) {
      EXPECT_EQ(edges(img, w, h, 100, 300, 100000, l2), want) << level;
      // A small capacity must give the first ten pixels of the full list, not just any ten, which
      // fixes the order of the output.
      const Pixels first = edges(img, w, h, 100, 300, 10, l2);
      EXPECT_EQ(first, Pixels(want.begin(), want.begin() + 10));
    });
  }
}

// The documented steps pixel by pixel: float magnitudes (0 on the frame), sector by exact
// products, suppression, then breadth-first hysteresis from the strong pixels in raster order.
Pixels model(const std::vector<uint8_t>& img, uint32_t w, uint32_t h, uint32_t low, uint32_t high, uint32_t capacity,
             uint32_t l2, float scale) {
  std::vector<float> m(size_t{w} * h, 0.0f);
  std::vector<int> gx(m.size()), gy(m.size());
  auto at = [&](uint32_t x, uint32_t y) { return int{img[size_t{y} * w + x]}; };
  for (uint32_t y = 1; y + 1 < h; ++y)
    for (uint32_t x = 1; x + 1 < w; ++x) {
      const size_t i = size_t{y} * w + x;
      gx[i] = at(x + 1, y - 1) + 2 * at(x + 1, y) + at(x + 1, y + 1) - at(x - 1, y - 1) - 2 * at(x - 1, y) - at(x - 1, y + 1);
      gy[i] = at(x - 1, y + 1) + 2 * at(x, y + 1) + at(x + 1, y + 1) - at(x - 1, y - 1) - 2 * at(x, y - 1) - at(x + 1, y - 1);
      const float fx = float(gx[i]), fy = float(gy[i]);
      m[i] = l2 ? scale * std::sqrt(fx * fx + fy * fy) : scale * (std::fabs(fx) + std::fabs(fy));
    }
  const float lo = float(low), hi = float(high);
  // Signed, because the steps to neighbours include negative ones and -w would wrap in uint32_t.
  const ptrdiff_t iw = w;
  std::vector<uint8_t> state(m.size(), 0);  // 1 weak, 2 strong, 3 listed
  for (uint32_t y = 1; y + 1 < h; ++y)
    for (uint32_t x = 1; x + 1 < w; ++x) {
      const size_t i = size_t{y} * w + x;
      const int64_t ax = std::abs(gx[i]), ay = std::abs(gy[i]);
      // The ratio 13573 / 32768 is about 0.414. For gx 400 and gy 100, 3276800 <= 5429200 picks
      // the horizontal neighbours; the mirrored case picks the vertical ones. Otherwise equal
      // signs choose the falling diagonal, unequal signs the rising one.
      const ptrdiff_t d = ay * 32768 <= ax * 13573 ? 1 : ax * 32768 <= ay * 13573 ? iw : (gx[i] > 0) == (gy[i] > 0) ? iw + 1 : iw - 1;
      // Strict against the earlier neighbour but not against the later one: of two equal pixels
      // the first in raster order stays, which keeps edges one pixel wide. Infinite magnitudes tie
      // in the same way. A magnitude equal to a threshold does not exceed it.
      if (m[i] > lo && m[i] > m[i - d] && m[i] >= m[i + d]) state[i] = m[i] > hi ? 2 : 1;
    }
  Pixels out;
  for (size_t s = 0; s < m.size() && out.size() < capacity; ++s) {
    if (state[s] != 2) continue;
    std::deque<size_t> queue{s};
    // Marked when listed, not when taken from the queue, so no pixel can enter the list twice
    // through two neighbours.
    state[s] = 3;
    out.push_back({uint32_t(s % w), uint32_t(s / w)});
    while (!queue.empty() && out.size() < capacity) {
      const size_t p = queue.front();
      queue.pop_front();
      // The order of the neighbours decides the order of the list and what a small capacity cuts
      // off. All eight exist, because only inner pixels ever get a state.
      for (ptrdiff_t d : {-iw - 1, -iw, -iw + 1, ptrdiff_t{-1}, ptrdiff_t{1}, iw - 1, iw, iw + 1}) {
        const size_t q = size_t(ptrdiff_t(p) + d);
        // Strong pixels reached this way are listed now and no longer start a search of their own
        // later.
        if ((state[q] == 1 || state[q] == 2) && out.size() < capacity) {
          state[q] = 3;
          queue.push_back(q);
          out.push_back({uint32_t(q % w), uint32_t(q / w)});
        }
      }
    }
  }
  return out;
}

TEST_F(EdgePixels, MatchesAPlainModel) {
  std::mt19937 rng(21);
  const uint32_t w = 61, h = 37;
  for (int image = 0; image < 4; ++image) {
    // Smooth blobs with noise: long chains, plateaus and many near-equal neighbours.
    std::vector<uint8_t> img(size_t{w} * h);
    // The noise range is 1 to 30; at 1 the remainder is always 0 and the picture has no noise.
    const int cx = int(rng() % w), cy = int(rng() % h), noise = 1 + int(rng() % 30);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        const int d2 = (int(x) - cx) * (int(x) - cx) + (int(y) - cy) * (int(y) - cy);
        // Even images use nearly the full contrast, odd ones a step of 120. The disc has a radius
        // of about 12 pixels.
        const int inside = image % 2 ? 180 : 255 - noise, outside = image % 2 ? 60 : 0;
        img[size_t{y} * w + x] = uint8_t(std::clamp((d2 < 150 ? inside : outside) + int(rng() % noise), 0, 255));
      }
    // At 1e36 the steep gradients (sums from 341) overflow to the same infinity.
    for (float scale : {1.0f, 0.37f, 3.3f, 1e36f}) {
      // The thresholds follow the scale, so 0.37 gives 22 and 111. At 1e36 they would not fit
      // uint32_t, so both are 0.
      const uint32_t low = scale > 1e30f ? 0 : uint32_t(60 * scale), high = scale > 1e30f ? 0 : uint32_t(300 * scale);
      for (uint32_t l2 : {0u, 1u})
        for (uint32_t capacity : {100000u, 57u}) {
          const Pixels want = model(img, w, h, low, high, capacity, l2, scale);
          EXPECT_GT(want.size(), 20u);
          hbxtest::atEachLevel(hbx::slot::hbxImageDetectEdgePixelsu8, [&](int level) {
            EXPECT_EQ(edges(img, w, h, low, high, capacity, l2, scale), want)
                << "image " << image << " scale " << scale << " l2 " << l2 << " level " << level;
          });
        }
    }
  }
}

TEST_F(EdgePixels, HysteresisKeepsOnlyConnectedWeakPixels) {
  const uint32_t w = 60, h = 30;
  std::vector<uint8_t> img(size_t{w} * h, 20);
  // A vertical step whose upper half is strong and lower half weak, and a separate weak step.
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 20; x < 40; ++x) img[size_t{y} * w + x] = y < 15 ? 220 : 70;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 50; x < w; ++x) img[size_t{y} * w + x] = 70;
  // Step heights: 200 (strong, m = 800) and 50 (weak, m = 200) for Sobel L1.
  const Pixels e = edges(img, w, h, 150, 500);
  bool lowerHalf = false;
  for (const auto& [x, y] : e) {
    EXPECT_LT(x, 45u) << "the separate weak step is not connected to a strong pixel";
    // Row 20 is well below the change at row 15, so such a pixel can only be listed through the
    // chain down from the strong half.
    lowerHalf |= y > 20 && x < 25;
  }
  EXPECT_TRUE(lowerHalf);
  // Raising the strong threshold above everything leaves nothing.
  EXPECT_TRUE(edges(img, w, h, 150, 5000).empty());
}

TEST_F(EdgePixels, CasesWithoutEdgesRejectionsAndLevelRules) {
  const auto img = square(53, 41, 200);
  // Width or height 2 leaves no inner pixel. Scale 0 makes every magnitude 0, NaN fails every
  // comparison, and capacity 0 leaves no room.
  EXPECT_TRUE(edges(img, 2, 41, 10, 20).empty());
  EXPECT_TRUE(edges(img, 53, 2, 10, 20).empty());
  EXPECT_TRUE(edges(img, 53, 41, 10, 20, 100, 0, 0.0f).empty());
  EXPECT_TRUE(edges(img, 53, 41, 10, 20, 100, 0, NAN).empty());
  EXPECT_TRUE(edges(img, 53, 41, 10, 20, 0).empty());
  std::vector<uint8_t> work(HBX_EDGE_PIXELS_WORK_BYTES(53, 41));
  uint32_t out[8] = {7, 7, 7, 7, 7, 7, 7, 7}, n = 9;
  hbxImageDetectEdgePixelsu8(img.data(), work.data(), 52, 10, 20, 53, 41, 0, 1, 4, &n, out);  // stride below width
  EXPECT_EQ(n, 0u);
  // Set again because the stride case above cleared it: the null calls below must leave the count
  // and the list alone, unlike a case without edges.
  n = 9;
  for (int level = 0; level < 4; ++level) {
    hbxtest::setLevel(hbx::slot::hbxImageDetectEdgePixelsu8, level);
    // Made anew for each level, so the four errors are counted per level.
    hbxtest::LogCapture log;
    hbxImageDetectEdgePixelsu8(nullptr, work.data(), 0, 10, 20, 53, 41, 0, 1, 4, &n, out);
    hbxImageDetectEdgePixelsu8(img.data(), nullptr, 0, 10, 20, 53, 41, 0, 1, 4, &n, out);
    hbxImageDetectEdgePixelsu8(img.data(), work.data(), 0, 10, 20, 53, 41, 0, 1, 4, nullptr, out);
    hbxImageDetectEdgePixelsu8(img.data(), work.data(), 0, 10, 20, 53, 41, 0, 1, 4, &n, nullptr);
    EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 4u);
  }
  EXPECT_EQ(n, 9u);
  EXPECT_EQ(out[0], 7u);

  alignas(16) static uint8_t big[200 * 200], bigWork[HBX_EDGE_PIXELS_WORK_BYTES(200, 200)];
  alignas(16) static uint32_t list[16];
  struct Rule {
    // srcOff and workOff count bytes, listOff counts 4-byte entries, and want is the letter
    // levelOf reports.
    int level, checks;
    uint32_t w, h, stride;
    size_t srcOff, workOff, listOff;
    char want;
  };
  // Level 3 falls back when the stride exceeds the width or the width is 44. Level 2 takes 200x127
  // but not 200x126, and any one of the three offsets turns it away. The last row breaks these
  // rules with the checks off and still stays on its level.
  const Rule rules[] = {
      {3, 1, 40, 40, 40, 0, 0, 0, 'G'},      {3, 1, 40, 40, 44, 0, 0, 0, 'V'},     {3, 1, 44, 40, 0, 0, 0, 0, 'V'},
      {2, 1, 200, 127, 200, 0, 0, 0, 'Q'},   {2, 1, 200, 126, 200, 0, 0, 0, 'V'},  {2, 1, 200, 127, 200, 2, 0, 0, 'V'},
      {2, 1, 200, 127, 200, 0, 2, 0, 'V'},   {2, 1, 200, 127, 200, 0, 0, 1, 'V'},  {2, 0, 40, 40, 44, 2, 2, 1, 'Q'},
  };
  for (const Rule& r : rules) {
    hbxtest::setLevel(hbx::slot::hbxImageDetectEdgePixelsu8, r.level);
    HW_constraint_checks_enable = r.checks;
    uint32_t c;
    EXPECT_EQ(hbxtest::levelOf([&] {
                // Capacity 7 needs 14 entries, so the list shifted by one still fits its 16.
                hbxImageDetectEdgePixelsu8(big + r.srcOff, bigWork + r.workOff, r.stride, 10, 20, r.w, r.h, 0, 1, 7,
                                           &c, list + r.listOff);
              }),
              r.want)
        << r.w << "x" << r.h;
  }
}

}  // namespace

// Seeded region growing: flat areas split at their borders, the distance limit, connectivity,
// skipped seeds, every region connected to its seed, every level alike, rejections, the retry
// and allocation failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
#include <vector>

#include "runtime/entry.h"
#include "tests/features/heap_probe.h"
#include "tests/support/hbxtest.h"

namespace {

// v holds w * h * ch samples, row after row with the channels interleaved and no padding, so grow
// can pass 0 for the source stride.
struct Image {
  uint32_t w, h, ch;
  std::vector<int16_t> v;
};

// seeds is a flat list of x, y pairs, so the count passed is half its size. Labels start at -9,
// which is neither 0 nor a seed number, so a pixel the call leaves out shows up in the
// comparisons. A status other than want is reported but does not stop the test, and the labels are
// returned either way.
std::vector<int32_t> grow(const Image& im, const std::vector<uint32_t>& seeds, uint32_t maxDiff, uint32_t conn,
                          hbxStatus want = HBX_OK) {
  std::vector<int32_t> lab(size_t{im.w} * im.h, -9);
  EXPECT_EQ(hbxImageSegmentationSeedRegionGrows16(im.v.data(), im.w, im.h, 0, im.ch, uint32_t(seeds.size() / 2),
                                                  seeds.data(), maxDiff, conn, lab.data(), 0),
            want);
  return lab;
}

class SeededRegionGrow : public testing::Test {
 protected:
  void SetUp() override {
    hbxtest::buildAllLevels();
    heapprobe::reset();
  }
};

// Left third 100, middle third 1000, right third 5000 (3 channels: the same in each).
Image thirds(uint32_t ch) {
  Image im{30, 12, ch, std::vector<int16_t>(size_t{30} * 12 * ch)};
  for (uint32_t y = 0; y < 12; ++y)
    for (uint32_t x = 0; x < 30; ++x)
      for (uint32_t c = 0; c < ch; ++c) im.v[(size_t{y} * 30 + x) * ch + c] = int16_t(x < 10 ? 100 : x < 20 ? 1000 : 5000);
  return im;
}

TEST_F(SeededRegionGrow, FlatAreasSplitAtTheirBordersAndTheLimitHolds) {
  for (uint32_t ch : {1u, 3u})
    for (uint32_t conn : {4u, 8u})
      hbxtest::atEachLevel(hbx::slot::hbxImageSegmentationSeedRegionGrows16, [&](int level) {
        const Image im = thirds(ch);
        // Seed 2 lies outside, seed 3 repeats seed 0's pixel: both are skipped.
        const auto lab = grow(im, {2, 5, 15, 3, 99, 0, 2, 5}, 3000 * ch, conn);
        // The step of 900 between the left and middle thirds is below the limit of 3000, so that
        // border holds only if each region takes its own equal pixels first. The step of 4000 into
        // the right third is above it, which leaves label 0. With 3 channels the limit is 9000 and
        // the right third is still refused, so the distance has to add up over the channels: 3 *
        // 4000 = 12000.
        for (uint32_t y = 0; y < 12; ++y)
          for (uint32_t x = 0; x < 30; ++x)
            EXPECT_EQ(lab[y * 30 + x], x < 10 ? 1 : x < 20 ? 2 : 0) << x << "," << y << " level " << level;
        // Without the limit the middle region (mean 1000, nearer than 100) takes the right third.
        const auto all = grow(im, {2, 5, 15, 3}, UINT32_MAX, conn);
        // The index has no row term, so this looks at row 0 only.
        for (uint32_t x = 20; x < 30; ++x) EXPECT_EQ(all[x], 2);
      });
}

TEST_F(SeededRegionGrow, EveryRegionIsConnectedToItsSeed) {
  Image im{41, 29, 1, std::vector<int16_t>(41 * 29)};
  std::mt19937 rng(3);
  // Noise from -1000 to 999 allows differences up to 1999, so the limit of 1200 can refuse pixels.
  for (auto& v : im.v) v = int16_t(int(rng() % 2000) - 1000);
  const std::vector<uint32_t> seeds = {3, 3, 30, 5, 20, 20, 7, 25, 38, 27};
  for (uint32_t conn : {4u, 8u}) {
    const auto lab = grow(im, seeds, 1200, conn);
    std::vector<bool> reached(lab.size(), false);
    for (size_t s = 0; s < seeds.size() / 2; ++s) {
      // A flood fill starts at the seed's pixel, y * 41 + x, and walks over neighbours with an
      // equal label. The reached map is shared by the five fills, so afterwards it marks what can
      // be walked to from some seed.
      std::deque<size_t> q{seeds[2 * s + 1] * 41 + seeds[2 * s]};
      reached[q.front()] = true;
      while (!q.empty()) {
        const size_t p = q.front();
        q.pop_front();
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            // With 4-connectivity the diagonal steps are left out, so a region held together only
            // by a corner leaves pixels unreached and fails below.
            if ((conn == 4 && dx && dy) || (!dx && !dy)) continue;
            // Signed coordinates let a step off the left or top edge become -1 and be caught by
            // the range check instead of wrapping.
            const int64_t x = int64_t(p % 41) + dx, y = int64_t(p / 41) + dy;
            if (x < 0 || y < 0 || x >= 41 || y >= 29) continue;
            const size_t n = size_t(y) * 41 + size_t(x);
            if (!reached[n] && lab[n] == lab[p]) reached[n] = true, q.push_back(n);
          }
      }
    }
    size_t labelled = 0;
    for (size_t i = 0; i < lab.size(); ++i) {
      EXPECT_GE(lab[i], 0);
      EXPECT_LE(lab[i], 5);
      if (lab[i] > 0) {
        ++labelled;
        EXPECT_TRUE(reached[i]) << i;
      }
    }
    // Without this a result of nearly all zeros would pass, since the reach check looks only at
    // labelled pixels.
    EXPECT_GT(labelled, lab.size() / 2);
  }
}

TEST_F(SeededRegionGrow, StridesAreSteppedInWholeElements) {
  const Image im = thirds(1);
  std::vector<int16_t> padded(size_t{31} * 12);  // 62 bytes a row, passed as 63
  for (uint32_t y = 0; y < 12; ++y) std::copy_n(&im.v[y * 30], 30, &padded[y * 31]);
  // The label rows are 31 elements or 124 bytes apart but the stride passed is 127, so the odd 3
  // bytes must be dropped, just like the odd byte of 63 in the source.
  std::vector<int32_t> lab(31 * 12, -9);
  const uint32_t seeds[] = {2, 5, 15, 3};
  ASSERT_EQ(hbxImageSegmentationSeedRegionGrows16(padded.data(), 30, 12, 63, 1, 2, seeds, 3000, 4, lab.data(), 127),
            HBX_OK);
  for (uint32_t y = 0; y < 12; ++y) {
    for (uint32_t x = 0; x < 30; ++x) EXPECT_EQ(lab[y * 31 + x], x < 10 ? 1 : x < 20 ? 2 : 0);
    // Column 30 is padding, so it must keep its fill value.
    EXPECT_EQ(lab[y * 31 + 30], -9);
  }
}

hbxStatus decline(const int16_t*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, const uint32_t*, uint32_t,
                  uint32_t, int32_t*, uint32_t) {
  return HBX_RETRY_LEVEL1;
}

TEST_F(SeededRegionGrow, RejectionsRetryAndAllocationFailure) {
  const Image im = thirds(1);
  std::vector<int32_t> lab(30 * 12, -9);
  const uint32_t seeds[] = {2, 5};
  auto run = [&](const int16_t* s, uint32_t w, uint32_t h, uint32_t ss, uint32_t ch, const uint32_t* sd, uint32_t conn,
                 int32_t* l, uint32_t ls) {
    return hbxImageSegmentationSeedRegionGrows16(s, w, h, ss, ch, 1, sd, 100, conn, l, ls);
  };
  // Each call breaks one argument and keeps the others valid. The strides sit just below the
  // minimum: 59 against 30 * 2 = 60 source bytes, and 119 against 30 * 4 = 120 label bytes.
  for (int level = 0; level < 4; ++level) {
    hbxtest::setLevel(hbx::slot::hbxImageSegmentationSeedRegionGrows16, level);
    EXPECT_EQ(run(nullptr, 30, 12, 0, 1, seeds, 4, lab.data(), 0), HBX_BAD_ARGUMENT);
    EXPECT_EQ(run(im.v.data(), 30, 12, 0, 1, nullptr, 4, lab.data(), 0), HBX_BAD_ARGUMENT);
    EXPECT_EQ(run(im.v.data(), 30, 12, 0, 1, seeds, 4, nullptr, 0), HBX_BAD_ARGUMENT);
    EXPECT_EQ(run(im.v.data(), 0, 12, 0, 1, seeds, 4, lab.data(), 0), HBX_BAD_ARGUMENT);
    EXPECT_EQ(run(im.v.data(), 30, 0, 0, 1, seeds, 4, lab.data(), 0), HBX_BAD_ARGUMENT);
    EXPECT_EQ(run(im.v.data(), 30, 12, 0, 2, seeds, 4, lab.data(), 0), HBX_BAD_ARGUMENT);
    EXPECT_EQ(run(im.v.data(), 30, 12, 59, 1, seeds, 4, lab.data(), 0), HBX_BAD_ARGUMENT);
    EXPECT_EQ(run(im.v.data(), 30, 12, 0, 1, seeds, 4, lab.data(), 119), HBX_BAD_ARGUMENT);
    EXPECT_TRUE(std::all_of(lab.begin(), lab.end(), [](int32_t v) { return v == -9; }));
    EXPECT_EQ(run(im.v.data(), 30, 12, 0, 1, seeds, 6, lab.data(), 0), HBX_BAD_ARGUMENT);
  }
  const auto want = grow(im, {2, 5}, 100, 4);
  // The status and labels must equal the ordinary result, so the caller never sees the retry. The
  // table is global and would keep the stub, so the levels are built again before the allocation
  // part.
  hbxFuncTable[hbx::slot::hbxImageSegmentationSeedRegionGrows16.index][HBX_LEVEL_DSP] =
      reinterpret_cast<hbxFunc>(&decline);
  hbxtest::setLevel(hbx::slot::hbxImageSegmentationSeedRegionGrows16, HBX_LEVEL_DSP);
  EXPECT_EQ(grow(im, {2, 5}, 100, 4), want);
  hbxtest::buildAllLevels();
  for (int nth : {1, 2}) {  // the statistics, then the queue
    hbxtest::LogCapture log;
    // The failure is armed just before the call and switched off right after it. Failing the
    // second allocation also tests that the first one is released, which the final live() check
    // confirms.
    heapprobe::failNth(nth);
    grow(im, {2, 5}, 100, 4, HBX_BAD_ARGUMENT);
    heapprobe::failNth(0);
    EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 1u);
  }
  EXPECT_EQ(heapprobe::live(), 0u);
}

}  // namespace

// Region growing: a breadth-first model (1 and 3 channels, minimum areas) at every level and
// layout, failure value 1 for every rejection, level rules and allocation failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <random>
#include <vector>

#include "runtime/entry.h"
#include "tests/features/heap_probe.h"
#include "tests/support/hbxtest.h"

namespace {

// Model labels, packed, and the region count.
std::vector<int32_t> model(const std::vector<uint8_t>& src, uint32_t w, uint32_t h, uint32_t ch, uint32_t t,
                           uint32_t minArea, uint32_t& count) {
  // A value of -1 marks a pixel not yet reached; during the search the others hold a provisional
  // region number.
  std::vector<int32_t> region(size_t{w} * h, -1);
  std::vector<size_t> sizes;
  // Every channel has to be within t, inclusive. With t = 4, 50 and 54 are similar while 50 and 55
  // are not. The bytes are promoted to int, so the difference can go negative before abs.
  auto similar = [&](size_t a, size_t b) {
    for (uint32_t c = 0; c < ch; ++c)
      if (uint32_t(std::abs(src[a * ch + c] - src[b * ch + c])) > t) return false;
    return true;
  };
  // Seeds are taken in row order, so regions are numbered by their first pixel, and the final
  // labels keep that order.
  for (size_t s = 0; s < region.size(); ++s) {
    if (region[s] >= 0) continue;
    const int32_t id = int32_t(sizes.size());
    size_t n = 0;
    std::deque<size_t> q{s};
    // Pixels are marked when queued, not when taken out. Otherwise two neighbours could queue the
    // same pixel and its region would be counted too large.
    region[s] = id;
    while (!q.empty()) {
      const size_t p = q.front();
      q.pop_front();
      ++n;
      const size_t x = p % w, y = p / w;
      // At an image edge the missing neighbour is replaced by p itself, which already has a region
      // and is therefore skipped.
      const size_t nb[4] = {x ? p - 1 : p, x + 1 < w ? p + 1 : p, y ? p - w : p, y + 1 < h ? p + w : p};
      // Neighbours are compared with p, not with the seed, so a ramp of 0, 4, 8 is one region at t
      // = 4 although its ends differ by 8.
      for (size_t v : nb)
        if (region[v] < 0 && similar(p, v)) region[v] = id, q.push_back(v);
    }
    sizes.push_back(n);
  }
  std::vector<int32_t> label(sizes.size());
  count = 0;
  // Small regions get label 0 and the rest are numbered without gaps: sizes 9, 2, 6 with a minimum
  // of 5 give 1, 0, 2 and a count of 2.
  for (size_t i = 0; i < sizes.size(); ++i) label[i] = sizes[i] >= minArea ? int32_t(++count) : 0;
  for (auto& r : region) r = label[size_t(r)];
  return region;
}

class RegionGrow : public testing::Test {
 protected:
  void SetUp() override {
    hbxtest::buildAllLevels();
    heapprobe::reset();
  }
  // The rule test changes this global flag, so it is restored here for whatever test runs next.
  void TearDown() override { HW_constraint_checks_enable = 1; }
};

TEST_F(RegionGrow, MatchesTheModelAtEveryLevelAndLayout) {
  for (uint32_t ch : {1u, 3u})
    for (uint32_t minArea : {0u, 5u})
      hbxtest::atEachLevelAndLayout(
          "region grow", hbx::slot::hbxImageSegmentationRegionGrow,
          [&](const hbxtest::Layout& l) {
            std::mt19937 rng(l.width * 7 + l.height + ch);
            std::vector<uint8_t> packed(size_t{l.width} * l.height * ch);
            // Runs of nine pixels share a base of 0, 50, 100 or 150 plus noise of 0 to 5. At
            // threshold 4 different bases stay apart, while noise values 0 and 5 split pixels of
            // the same base.
            for (size_t i = 0; i < packed.size(); ++i) packed[i] = uint8_t((i / ch / 9) % 4 * 50 + rng() % 6);
            uint32_t wantCount;
            const auto want = model(packed, l.width, l.height, ch, 4, minArea, wantCount);
            hbxtest::Operand src = hbxtest::operand(l, l.width * ch, l.height);
            // int32 labels: whole elements of padding, 4-byte aligned rows
            hbxtest::Operand lab = hbxtest::operand({l.width, l.height, l.pad & ~3u, l.offset & ~3u, l.zeroStride},
                                                    l.width * 4, l.height);
            for (uint32_t y = 0; y < l.height; ++y)
              std::copy_n(&packed[size_t{y} * l.width * ch], l.width * ch, src.plane.row(y));
            uint32_t count = 0;
            ASSERT_EQ(hbxImageSegmentationRegionGrow(src.plane.data(), l.width, l.height, src.stride, ch, 4, minArea,
                                                     lab.plane.as<int32_t>(), lab.stride, &count),
                      0);
            EXPECT_EQ(count, wantCount);
            // The comparison is made on bytes because the plane is byte based; the guard check
            // then catches writes outside the label rows.
            std::vector<uint8_t> bytes(want.size() * 4);
            std::memcpy(bytes.data(), want.data(), bytes.size());
            EXPECT_TRUE(hbxtest::samePayload(lab.plane, bytes));
            EXPECT_TRUE(lab.plane.guardsIntact());
          },
          false);
}

TEST_F(RegionGrow, LabelStrideSteppedInWholeElements) {
  const uint32_t w = 5, h = 3;
  std::vector<uint8_t> src(w * h);
  for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i % 2 * 100);  // a checkerboard of rows: 15 regions
  // Only 15 of the 18 elements are expected to be written; the fill in the rest reveals a longer
  // step or an overrun.
  std::vector<int32_t> lab(6 * h, -7);
  uint32_t count = 0;
  ASSERT_EQ(hbxImageSegmentationRegionGrow(src.data(), w, h, 0, 1, 0, 0, lab.data(), 23, &count), 0);  // steps 20 bytes
  EXPECT_EQ(count, 15u);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) EXPECT_EQ(lab[y * 5 + x], int32_t(y * w + x + 1));
  EXPECT_EQ(lab[15], -7);
}

TEST_F(RegionGrow, RejectionsReturnOneAndWriteNothing) {
  alignas(16) uint8_t src[64 * 3 * 8] = {};
  alignas(16) int32_t lab[64 * 8];
  std::fill(std::begin(lab), std::end(lab), -5);
  uint32_t count = 77;
  // Threshold and minimum area are fixed at 0, which leaves the arguments that the rejection rules
  // depend on.
  auto run = [&](const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint32_t ch, int32_t* l, uint32_t ls,
                 uint32_t* c) { return hbxImageSegmentationRegionGrow(s, w, h, ss, ch, 0, 0, l, ls, c); };
  for (int level = 0; level < 4; ++level) {
    hbxtest::setLevel(hbx::slot::hbxImageSegmentationRegionGrow, level);
    // These rejections must be silent, unlike an allocation failure, which logs one error.
    hbxtest::LogCapture log;
    EXPECT_EQ(run(nullptr, 8, 8, 0, 1, lab, 0, &count), 1);
    EXPECT_EQ(run(src, 8, 8, 0, 1, nullptr, 0, &count), 1);
    EXPECT_EQ(run(src, 8, 8, 0, 1, lab, 0, nullptr), 1);
    EXPECT_EQ(run(src, 0, 8, 0, 1, lab, 0, &count), 1);
    EXPECT_EQ(run(src, 8, 0, 0, 1, lab, 0, &count), 1);
    EXPECT_EQ(run(src, 8, 8, 0, 2, lab, 0, &count), 1);
    EXPECT_EQ(run(src, 8, 8, 0, 0, lab, 0, &count), 1);
    // Eight pixels of three bytes need a stride of 24, so 23 is one short. The label row below
    // needs 8 x 4 = 32, and 31 is refused.
    EXPECT_EQ(run(src, 8, 8, 23, 3, lab, 0, &count), 1);
    EXPECT_EQ(run(src, 8, 8, 0, 3, lab, 31, &count), 1);
    // Three times 0x60000000 is 0x120000000, which a 32-bit product would cut to 0x20000000.
    EXPECT_EQ(run(src, 0x60000000u, 1, 0, 3, lab, 0, &count), 1);  // the default row does not fit
    EXPECT_TRUE(log.lines.empty());
  }
  EXPECT_EQ(count, 77u);
  EXPECT_TRUE(std::all_of(std::begin(lab), std::end(lab), [](int32_t v) { return v == -5; }));

  // Describes one call and the letter levelOf should report: G or Q when the requested level 3 or
  // 2 is kept, V when the call is moved.
  struct Rule {
    int level, checks;
    uint32_t w, h, ss, ch, ls;
    char want;
  };
  // Static storage keeps these buffers off the stack; the label buffer alone takes 140800 bytes.
  alignas(16) static uint8_t big[32 * 1100];
  alignas(16) static int32_t bigLab[32 * 1100];
  alignas(16) uint32_t c;
  // At level 3 the padded strides 12 and 36 move the call, while a stride of 0 is accepted. At
  // level 2, 24 x 1056 = 25344 moves and 24 x 1100 = 26400 stays, yet 32 x 1100 moves, so size is
  // not the only condition. With the checks off even 16 x 8 stays.
  const Rule rules[] = {
      {3, 1, 8, 8, 8, 1, 32, 'G'},      {3, 1, 8, 8, 12, 1, 32, 'V'},     {3, 1, 8, 8, 8, 1, 36, 'V'},
      {3, 1, 8, 8, 0, 3, 0, 'G'},       {2, 1, 24, 1100, 24, 1, 96, 'Q'}, {2, 1, 24, 1056, 24, 1, 96, 'V'},
      {2, 1, 32, 1100, 32, 1, 128, 'V'}, {2, 0, 16, 8, 16, 1, 64, 'Q'},   {2, 1, 8, 1100, 24, 3, 32, 'Q'},
  };
  for (const Rule& r : rules) {
    hbxtest::setLevel(hbx::slot::hbxImageSegmentationRegionGrow, r.level);
    HW_constraint_checks_enable = r.checks;
    EXPECT_EQ(hbxtest::levelOf([&] { run(big, r.w, r.h, r.ss, r.ch, bigLab, r.ls, &c); }), r.want)
        << r.w << "x" << r.h << " stride " << r.ss;
  }
}

TEST_F(RegionGrow, AllocationFailureReturnsOne) {
  std::vector<uint8_t> src(40 * 30, 9);
  std::vector<int32_t> lab(40 * 30);
  hbxtest::atEachLevel(hbx::slot::hbxImageSegmentationRegionGrow, [&](int) {
    uint32_t count = 5;
    hbxtest::LogCapture log;
    // Allocation fails only around this one call, so the test's own vectors and the checks after
    // it are not affected.
    heapprobe::failAll(true);
    EXPECT_EQ(hbxImageSegmentationRegionGrow(src.data(), 40, 30, 0, 1, 0, 0, lab.data(), 0, &count), 1);
    heapprobe::failAll(false);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 1u);
  });
  // Checked after the levels have run: a failed call must not leave an earlier block allocated.
  EXPECT_EQ(heapprobe::live(), 0u);
}

}  // namespace

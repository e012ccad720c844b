// Hough lines: both vote kernels and every level give the same lines; synthetic lines are found
// where they are drawn; the capacity, the cases that find nothing, rejections, level rules and
// allocation failure.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "runtime/entry.h"
#include "runtime/kernels.h"
#include "tests/features/heap_probe.h"
#include "tests/support/hbxtest.h"

namespace {

// One degree in radians.
constexpr float kStep = float(M_PI / 180);

// v holds (rho, theta) pairs, so line i is v[2 * i] and v[2 * i + 1].
struct Lines {
  std::vector<float> v;
  uint32_t count;
};

// Runs the detector on a tightly packed image (stride 0). The buffer has one pair more than the
// capacity, filled with -7 as a guard; count goes in as the capacity and comes back as the number
// found. v is then cut to the found pairs, so comparing two v vectors also compares their counts.
Lines houghLines(const std::vector<uint8_t>& img, uint32_t w, uint32_t h, uint32_t threshold, uint32_t capacity,
                 float step = kStep) {
  Lines l{std::vector<float>(2 * size_t{capacity} + 2, -7.0f), capacity};
  hbxHoughLineu8(img.data(), w, h, 0, step, threshold, l.v.data(), &l.count);
  EXPECT_LE(l.count, capacity);
  EXPECT_EQ(l.v[2 * capacity], -7.0f);  // nothing past the capacity
  l.v.resize(2 * size_t{l.count});
  return l;
}

// Two lines, a vertical one and a diagonal, over sparse noise.
std::vector<uint8_t> scene(uint32_t w, uint32_t h, uint32_t seed) {
  // Noise, vertical line and diagonal use 255, 1 and 9, so a kernel that looked at the size of a
  // value rather than at nonzero would give other votes. Column 30 must exist, so w has to be
  // above 30.
  std::vector<uint8_t> img(size_t{w} * h, 0);
  std::mt19937 rng(seed);
  for (auto& p : img) p = rng() % 97 == 0 ? 255 : 0;
  for (uint32_t y = 0; y < h; ++y) img[size_t{y} * w + 30] = 1;
  for (uint32_t x = 0; x < w && x < h; ++x) img[size_t{x} * w + x] = 9;
  return img;
}

class Hough : public testing::Test {
 protected:
  // Every level must be built before a test selects one, and the heap probe starts afresh so that
  // its live count covers this test alone.
  void SetUp() override {
    hbxtest::buildAllLevels();
    heapprobe::reset();
  }
  void TearDown() override { HW_constraint_checks_enable = 1; }
};

TEST_F(Hough, KernelsAndLevelsAgreeAndFindTheDrawnLines) {
  // Each drawn line has 121 pixels, one per row, far above the threshold of 20.
  const uint32_t w = 173, h = 121;
  const auto img = scene(w, h, 1);
  const Lines want = houghLines(img, w, h, 20, 50);
  ASSERT_GE(want.count, 2u);
  // The vertical line x = 30 and the diagonal y = x (theta 135 degrees, rho 0) win.
  EXPECT_FLOAT_EQ(want.v[0], 30.0f);
  EXPECT_FLOAT_EQ(want.v[1], 0.0f);
  EXPECT_FLOAT_EQ(want.v[2], 0.0f);
  EXPECT_FLOAT_EQ(want.v[3], 135 * kStep);
  hbxtest::withEachKernelSet([&](bool vector) {
    hbxtest::atEachLevel(hbx::slot::hbxHoughLineu8, [&](int level) {
      const Lines got = houghLines(img, w, h, 20, 50);
      EXPECT_EQ(got.v, want.v) << "level " << level << (vector ? " vector kernels" : "");
    });
  });
  // A smaller capacity keeps the strongest lines, in the same order.
  const Lines two = houghLines(img, w, h, 20, 2);
  // Two lines are four floats: rho and theta of each.
  EXPECT_EQ(two.v, std::vector<float>(want.v.begin(), want.v.begin() + 4));
}

TEST_F(Hough, VoteKernelsAgreeOnAreasAndOddAngleCounts) {
  // For a pixel inside the image |x cos + y sin| is at most w + h, here 138, so 277 cells cover
  // rho from -138 to 138.
  const uint32_t w = 97, h = 41, numRho = 2 * (w + h) + 1;
  const auto img = scene(w, h, 2);
  // 1, 7 and 181 are odd and leave a remainder after any vector step, while 16 can divide evenly.
  for (uint32_t angles : {1u, 7u, 16u, 181u}) {
    std::vector<float> c(angles), s(angles);
    for (uint32_t n = 0; n < angles; ++n) c[n] = std::cos(n * 0.0173f), s[n] = std::sin(n * 0.0173f);
    std::vector<int32_t> a, b;
    hbxtest::withEachKernelSet([&](bool vector) {
      std::vector<int32_t>& t = vector ? b : a;
      // The table has a border of one cell on each side of both dimensions. It must start at zero
      // because the kernel adds to it, and the later comparison of a and b includes the border.
      t.assign((angles + 2) * size_t{numRho + 2}, 0);
      houghCPUAccumInArea_(img.data(), w, 3, 5, w - 1, h, c.data(), s.data(), angles, numRho, t.data());
    });
    EXPECT_EQ(a, b) << angles;
    // Each nonzero pixel in the area casts one vote per angle. Agreement between the kernels would
    // not show a vote that both of them lose; this total does. The sums are 64-bit so that they
    // cannot wrap.
    int64_t votes = 0;
    for (int32_t v : a) votes += v;
    int64_t pixels = 0;
    for (uint32_t y = 5; y < h; ++y)
      for (uint32_t x = 3; x < w - 1; ++x) pixels += img[size_t{y} * w + x] != 0;
    EXPECT_EQ(votes, pixels * angles);
  }
}

TEST_F(Hough, CasesThatFindNothing) {
  const auto img = scene(40, 30, 3);
  EXPECT_EQ(houghLines(img, 40, 30, 0, 5, 0.0f).count, 0u);
  EXPECT_EQ(houghLines(img, 40, 30, 0, 5, -1.0f).count, 0u);
  EXPECT_EQ(houghLines(img, 40, 30, 0, 5, NAN).count, 0u);
  // The drawn lines have 30 pixels each in this image, so no cell comes near 1000 votes.
  EXPECT_EQ(houghLines(img, 40, 30, 1000, 5).count, 0u);
  EXPECT_EQ(houghLines(img, 40, 30, 0, 0).count, 0u);
  EXPECT_EQ(houghLines(img, 0, 30, 0, 5).count, 0u);
  // A step wider than pi gives one angle.
  const Lines one = houghLines(img, 40, 30, 25, 5, 4.0f);
  for (uint32_t i = 0; i < one.count; ++i) EXPECT_EQ(one.v[2 * i + 1], 0.0f);
  // Out of memory, and a table beyond 2^31 cells.
  hbxtest::LogCapture log;
  heapprobe::failAll(true);
  EXPECT_EQ(houghLines(img, 40, 30, 0, 5).count, 0u);
  heapprobe::failAll(false);
  // With rho from -70 to 70 there are 141 cells per angle, and pi / 1e-8 is about 314 million
  // angles: some 4.4e10 cells.
  EXPECT_EQ(houghLines(img, 40, 30, 0, 5, 1e-8f).count, 0u);
  // One error from the failed allocation and one from the oversized table; the capture starts
  // after the quiet cases above.
  EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 2u);
  EXPECT_EQ(heapprobe::live(), 0u);
}

TEST_F(Hough, RejectionsAndLevelRules) {
  static uint8_t img[256 * 200];
  float lines[4] = {5, 5, 5, 5};
  uint32_t count = 2;
  // Rounds the address up to a multiple of 16, so that off in the rules below sets the exact
  // misalignment: an address ending in 4 moves up by 12, an aligned one stays.
  auto* a = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(img) + 15) / 16 * 16);
  for (int level = 0; level < 4; ++level) {
    hbxtest::setLevel(hbx::slot::hbxHoughLineu8, level);
    hbxtest::LogCapture log;
    hbxHoughLineu8(nullptr, 8, 8, 0, kStep, 1, lines, &count);
    hbxHoughLineu8(a, 8, 8, 0, kStep, 1, nullptr, &count);
    hbxHoughLineu8(a, 8, 8, 0, kStep, 1, lines, nullptr);
    // A stride of 7 is below the width of 8. Unlike this, a stride of 0 is accepted and means
    // tightly packed.
    hbxHoughLineu8(a, 8, 8, 7, kStep, 1, lines, &count);
    EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 4u);
  }
  // The rejected calls leave both the count and the lines as they were.
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(lines[0], 5);
  struct Rule {
    int level, checks;
    uint32_t w, h, stride;
    size_t off;
    char want;
  };
  // The letter is the level that really ran: G or Q when level 3 or 2 keeps the call, V when the
  // rules move it. The DSP size limit lies between 200 x 126 = 25200 and 200 x 127 = 25400 pixels;
  // with the checks off even 8 x 8 stays on the DSP.
  const Rule rules[] = {
      {3, 1, 8, 8, 8, 0, 'G'},      {3, 1, 8, 8, 8, 4, 'V'},       {3, 1, 8, 8, 12, 0, 'V'},
      {3, 1, 8, 8, 0, 0, 'G'},      {2, 1, 200, 126, 200, 0, 'V'}, {2, 1, 200, 127, 200, 0, 'Q'},
      {2, 0, 8, 8, 8, 0, 'Q'},
  };
  for (const Rule& r : rules) {
    hbxtest::setLevel(hbx::slot::hbxHoughLineu8, r.level);
    HW_constraint_checks_enable = r.checks;
    EXPECT_EQ(hbxtest::levelOf([&] {
                // The count is both input and output, so each call gets a fresh one; a capacity of
                // 1 fits the four floats of lines.
                uint32_t c = 1;
                hbxHoughLineu8(a + r.off, r.w, r.h, r.stride, kStep, 1, lines, &c);
              }),
              r.want)
        << r.w << "x" << r.h << " stride " << r.stride << " +" << r.off;
  }
}

}  // namespace

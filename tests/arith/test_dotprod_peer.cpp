// Dot products, sums of differences and the sort against OpenCV, libyuv and std::sort, where
// the semantics agree.
#include <libyuv/compare.h>

#include <opencv2/core.hpp>

#include <algorithm>
#include <numeric>

#include "tests/arith/arith_test.h"

namespace {

class DotPeer : public ::testing::Test {
 protected:
  void SetUp() override { hbxtest::buildAllLevels(); }
};

// The same seed gives the same matrix, so a failure repeats. For integer types hi is exclusive: 0,
// 256 covers 0 to 255. Rows are packed, which lets the tests pass a width as the stride.
cv::Mat randomMat(int rows, int cols, int type, double lo, double hi, uint64_t seed) {
  cv::RNG rng(seed);
  cv::Mat m(rows, cols, type);
  rng.fill(m, cv::RNG::UNIFORM, lo, hi);
  return m;
}

TEST_F(DotPeer, DotsAgreeWithMatDot) {
  // cv::Mat::dot sums in double: exact for the byte forms while the sum fits 32 bits.
  const cv::Mat a = randomMat(1, 10007, CV_8U, 0, 256, 1), b = randomMat(1, 10007, CV_8U, 0, 256, 2);
  // At most 10007 * 255 * 255 = 650705175, which fits 32 bits and is exact in a double, so plain
  // equality holds.
  EXPECT_EQ(double(hbxDotProductu8(a.data, b.data, 10007)), a.dot(b));
  const cv::Mat s = randomMat(1, 10007, CV_8S, -128, 128, 3), t = randomMat(1, 10007, CV_8S, -128, 128, 4);
  EXPECT_EQ(double(hbxDotProducts8(s.ptr<int8_t>(), t.ptr<int8_t>(), 10007)), s.dot(t));
  // Floats: the fixed order lands within a few float roundings of the double sum.
  const cv::Mat f = randomMat(1, 10007, CV_32F, -1, 1, 5), g = randomMat(1, 10007, CV_32F, -1, 1, 6);
  const double want = f.dot(g);
  // The added 1 keeps the tolerance from shrinking to nothing when products of both signs cancel
  // to a sum near 0.
  EXPECT_NEAR(hbxDotProductf32(f.ptr<float>(), g.ptr<float>(), 10007), want, 1e-4 * (1 + std::fabs(want)));
  // Row 0 is dotted with rows 1 to 4, so four[k] belongs to row k + 1.
  const cv::Mat d36 = randomMat(5, 36, CV_8U, 0, 256, 7);
  alignas(16) uint32_t four[4];
  hbxDotProduct36x4u8(d36.ptr(0), d36.ptr(1), d36.ptr(2), d36.ptr(3), d36.ptr(4), four);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(double(four[k]), d36.row(0).dot(d36.row(k + 1)));
}

TEST_F(DotPeer, SquaredAndAbsoluteDifferencesAgreeWithNormsAndLibyuv) {
  // At this length the worst case, 70001 * 65025 = 4551815025, exceeds 32 bits, hence the 64-bit
  // sums. Uniform bytes average about 10922 per squared difference, some 765 million in all, so
  // the CV_32S distances below still hold them.
  const cv::Mat a = randomMat(1, 70001, CV_8U, 0, 256, 8), b = randomMat(4, 70001, CV_8U, 0, 256, 9);
  std::vector<uint64_t> out(4);
  uint32_t nearest = 0;
  hbxSumOfSquaredDiffsu8(a.data, 70001, 4, b.data, &nearest, static_cast<uint32_t>(b.step), out.data());
  cv::Mat dist;
  cv::batchDistance(a, b, dist, CV_32S, cv::noArray(), cv::NORM_L2SQR);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(out[k], libyuv::ComputeSumSquareError(a.data, b.ptr(k), 70001)) << k;
    EXPECT_EQ(double(out[k]), cv::norm(a, b.row(k), cv::NORM_L2SQR)) << k;
    EXPECT_EQ(double(out[k]), double(dist.at<int>(0, k))) << k;
  }
  int best = 0;
  // The strict < keeps the lowest row on a tie, and nearest is held to the same choice.
  for (int k = 1; k < 4; ++k)
    if (dist.at<int>(0, k) < dist.at<int>(0, best)) best = k;
  EXPECT_EQ(nearest, uint32_t(best));

  const cv::Mat x = randomMat(24, 40, CV_8U, 0, 256, 10), y = randomMat(16, 16, CV_8U, 0, 256, 11);
  EXPECT_EQ(double(hbxSumOfAbsoluteDiff16x16u8(x.data, 40, y.data, 16)), cv::norm(x(cv::Rect(0, 0, 16, 16)), y, cv::NORM_L1));
  // Row 3, column 5 of x is Rect(5, 3, 8, 8), as cv::Rect takes x first. The stride of y stays 16
  // for its top left 8x8 corner.
  EXPECT_EQ(double(hbxSumOfAbsoluteDiff8x8u8(x.ptr(3) + 5, 40, y.data, 16)),
            cv::norm(x(cv::Rect(5, 3, 8, 8)), y(cv::Rect(0, 0, 8, 8)), cv::NORM_L1));

  // Per-position SADs: equal to cv::norm(L1) of each window inside the image.
  const cv::Mat img = randomMat(30, 50, CV_8U, 0, 256, 12);
  // An 8x8 sum is at most 64 * 255 = 16320, so 16 bits are enough.
  cv::Mat sad(30, 50, CV_16U);
  hbxSumOfAbsoluteDiffs8x8u8_v2(y.data, 16, img.data, 50, 30, 50, sad.ptr<uint16_t>(), static_cast<uint32_t>(sad.step));
  for (int yy = 0; yy + 8 <= 30; yy += 5)
    for (int xx = 0; xx + 8 <= 50; xx += 7)
      EXPECT_EQ(double(sad.at<uint16_t>(yy, xx)), cv::norm(img(cv::Rect(xx, yy, 8, 8)), y(cv::Rect(0, 0, 8, 8)), cv::NORM_L1));

  // The 11x12 patch dot: cv::Mat::dot of each window.
  const cv::Mat patch = randomMat(11, 12, CV_8U, 0, 256, 13);
  // One dot per window inside the image: 50 - 12 + 1 = 39 across and 30 - 11 + 1 = 20 down, stored
  // row by row.
  std::vector<uint32_t> dots(39 * 20);
  hbxDotProduct11x12u8(img.data, patch.data, 50, 30, 0, 0, dots.data());
  for (int yy = 0; yy < 20; yy += 3)
    for (int xx = 0; xx < 39; xx += 4)
      EXPECT_EQ(double(dots[yy * 39 + xx]), img(cv::Rect(xx, yy, 12, 11)).clone().dot(patch)) << xx << "," << yy;
}

TEST_F(DotPeer, SortAgreesWithStableSort) {
  cv::RNG rng(14);
  for (int rep = 0; rep < 200; ++rep) {
    float s[8];
    uint32_t labels[8];
    std::vector<std::pair<float, uint32_t>> want;
    // Eight scores drawn from the five values 0 to 4 always contain a tie, so each round also
    // tests that equal scores keep their label order: 3, 4, 3 must give labels 1, 0, 2. The copy
    // in want is taken before the sort overwrites both arrays.
    for (int i = 0; i < 8; ++i) s[i] = float(rng.uniform(0, 5)), labels[i] = uint32_t(i), want.push_back({s[i], uint32_t(i)});
    std::stable_sort(want.begin(), want.end(), [](auto& x, auto& y) { return x.first > y.first; });
    hbxSort8Scoresf32(s, labels);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(std::make_pair(s[i], labels[i]), want[i]);
  }
}

}  // namespace

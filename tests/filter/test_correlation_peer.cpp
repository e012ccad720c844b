// Correlation and convolution against OpenCV's filter2D in double precision, then this
// library's rounding: floor(v / 2^shift + 1/2), saturated.
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <random>

#include "tests/filter/sums_test.h"

namespace {

using namespace sumstest;

// The upper bound is exclusive for integer types, which is why callers pass 256, 128 or 32768 to
// include the largest value.
cv::Mat randomMat(int rows, int cols, int type, double lo, double hi, uint64_t seed) {
  cv::Mat m(rows, cols, type);
  cv::RNG rng(seed);
  rng.fill(m, cv::RNG::UNIFORM, lo, hi);
  return m;
}
// filter2D in CV_64F with the kernel as given (correlation), anchor (M/2, N/2).
cv::Mat corr64(const cv::Mat& src, const cv::Mat& k, int border, double value = 0) {
  // Doubles hold integers exactly up to 2^53, so the sums of these tests are exact and rounding is
  // left to roundShift.
  cv::Mat s64, out;
  src.convertTo(s64, CV_64F);
  cv::filter2D(s64, out, CV_64F, k, cv::Point(k.cols / 2, k.rows / 2), 0, border);
  if (border == cv::BORDER_CONSTANT && value != 0) {
    // filter2D's constant border is 0: add the outside taps' share of value.
    cv::Mat ones(src.size(), CV_64F, cv::Scalar(1)), inside;
    // Filtering an image of ones sums the taps that fall inside, so the total minus that is the
    // weight outside. For a 3x3 kernel of ones at a corner, inside is 4 and the missing 5 taps add
    // 5 * value.
    cv::filter2D(ones, inside, CV_64F, k, cv::Point(k.cols / 2, k.rows / 2), 0, cv::BORDER_CONSTANT);
    out += (cv::sum(k)[0] - inside) * value;
  }
  return out;
}
double roundShift(double v, int shift, double lo, double hi) {
  // Taking the floor after adding a half sends ties up, also below zero: -5 with shift 1 gives
  // floor(-2.0) = -2. Nothing wraps here, so the inputs must keep their sums within 32 bits.
  return std::clamp(std::floor(v / std::ldexp(1.0, shift) + 0.5), lo, hi);
}

TEST(CorrelationPeer, Corr3x3AndNxNEqualFilter2D) {
  hbxtest::buildAllLevels();
  const cv::Mat src = randomMat(67, 131, CV_8U, 0, 256, 1);
  Image<uint8_t> s(131, 67);
  // Rows are copied one at a time because the two images may have different strides.
  for (int y = 0; y < 67; ++y) std::memcpy(s.plane.row(y), src.ptr(y), 131);
  const cv::Mat k3 = randomMat(3, 3, CV_8S, -128, 128, 2);
  cv::Mat k3d;
  k3.convertTo(k3d, CV_64F);
  const cv::Mat want3 = corr64(src, k3d, cv::BORDER_REPLICATE);
  for (int level : {0, 1, 3}) {
    hbxtest::setLevel(hbx::slot::hbxFilterCorr3x3s8, level);
    Image<uint8_t> d(131, 67);
    hbxFilterCorr3x3s8_v2(k3.ptr<int8_t>(), s.data(), 131, 67, 0, d.data(), 0);
    expectImage(d, [&](int x, int y) { return roundShift(want3.at<double>(y, x), 0, 0, 255); }, "3x3");
  }
  for (int N : {5, 7}) {
    const cv::Mat k = randomMat(N, N, CV_16S, -900, 2000, N);
    cv::Mat kd;
    k.convertTo(kd, CV_64F);
    const cv::Mat want = corr64(src, kd, cv::BORDER_REPLICATE);
    for (int level : {0, 1}) {
      hbxtest::setLevel(hbx::slot::hbxFilterCorrNxNu8, level);
      hbxtest::setLevel(hbx::slot::hbxFilterCorrNxNu8s16, level);
      Image<uint8_t> d(131, 67);
      Image<int16_t> d16(131, 67);
      ASSERT_EQ(hbxFilterCorrNxNu8(k.ptr<int16_t>(), N, 12, s.data(), 131, 67, 0, d.data(), 0), HBX_OK);
      ASSERT_EQ(hbxFilterCorrNxNu8s16(k.ptr<int16_t>(), N, 4, s.data(), 131, 67, 0, d16.data(), 0), HBX_OK);
      expectImage(d, [&](int x, int y) { return roundShift(want.at<double>(y, x), 12, 0, 255); }, "NxN u8");
      expectImage(d16, [&](int x, int y) { return roundShift(want.at<double>(y, x), 4, -32768, 32767); }, "NxN s16");
    }
  }
}

TEST(CorrelationPeer, ConvolutionsEqualFilter2DWithFlippedKernels) {
  hbxtest::buildAllLevels();
  const cv::Mat src = randomMat(40, 77, CV_8U, 0, 256, 3);
  Image<uint8_t> s(77, 40);
  for (int y = 0; y < 40; ++y) std::memcpy(s.plane.row(y), src.ptr(y), 77);
  // cv::Mat takes rows first, while the library call below takes the row length first, hence 5, 3
  // there.
  const cv::Mat k = randomMat(3, 5, CV_16S, -500, 1500, 4);  // 5 taps along the row, 3 rows
  cv::Mat kd, flipped;
  k.convertTo(kd, CV_64F);
  // filter2D correlates, so the kernel is flipped about both axes (code -1) to get a convolution.
  cv::flip(kd, flipped, -1);
  // Leaving a tap out equals multiplying it by zero, so IN_IMAGE is matched by a constant border
  // of 0.
  const struct {
    uint32_t type;
    int cvBorder;
    double value;
  } borders[] = {{HBX_BORDER_IN_IMAGE, cv::BORDER_CONSTANT, 0},
                 {HBX_BORDER_CONSTANT, cv::BORDER_CONSTANT, 77},
                 {HBX_BORDER_REPLICATE, cv::BORDER_REPLICATE, 0}};
  for (const auto& b : borders) {
    const cv::Mat want = corr64(src, flipped, b.cvBorder, b.value);
    for (int level : {0, 1}) {
      hbxtest::setLevel(hbx::slot::hbxFilterConvolveMxNu8, level);
      Image<uint8_t> d(77, 40);
      ASSERT_EQ(hbxFilterConvolveMxNu8(k.ptr<int16_t>(), 5, 3, 10, s.data(), 77, 40, 0, d.data(), 0, b.type,
                                       static_cast<uint8_t>(b.value)),
                HBX_OK);
      expectImage(d, [&](int x, int y) { return roundShift(want.at<double>(y, x), 10, 0, 255); }, "convolve");
    }
  }
  // Valid region: the flipped second image over the first, anchored at its corner.
  const cv::Mat a = randomMat(30, 50, CV_16S, -32768, 32768, 5), b = randomMat(4, 7, CV_16S, -32768, 32768, 6);
  cv::Mat a64, bf, full;
  a.convertTo(a64, CV_64F);
  b.convertTo(bf, CV_64F);
  cv::flip(bf, bf, -1);
  // With the anchor at (0, 0) the window starts at the output pixel, so the first 50 - 7 + 1 = 44
  // columns and 30 - 4 + 1 = 27 rows never touch the border. Only they are compared.
  cv::filter2D(a64, full, CV_64F, bf, cv::Point(0, 0), 0, cv::BORDER_CONSTANT);
  Image<int16_t> ia(50, 30), ib(7, 4);
  for (int y = 0; y < 30; ++y) std::memcpy(ia.plane.row(y), a.ptr(y), 100);
  for (int y = 0; y < 4; ++y) std::memcpy(ib.plane.row(y), b.ptr(y), 14);
  for (int level : {0, 1}) {
    hbxtest::setLevel(hbx::slot::hbxConvValids16, level);
    Image<int32_t> d(44, 27);
    hbxConvValids16(ia.data(), 50, 30, 0, ib.data(), 7, 4, 0, d.data(), 0);
    // A sum can reach 28 * 2^30, beyond int32 but exact in a double, so clamping is all that is
    // needed.
    expectImage(d, [&](int x, int y) { return std::clamp(full.at<double>(y, x), -2147483648.0, 2147483647.0); }, "valid");
  }
}

TEST(CorrelationPeer, SeparableS16EqualsTwoFilter2DPasses) {
  hbxtest::buildAllLevels();
  const cv::Mat src = randomMat(50, 96, CV_16S, -20000, 20000, 7);
  Image<int16_t> s(96, 50), tmp(96, 50);
  for (int y = 0; y < 50; ++y) std::memcpy(s.plane.row(y), src.ptr(y), 192);
  for (int K : {9, 17}) {
    // A Gaussian in Q14.
    const cv::Mat g = cv::getGaussianKernel(K, -1, CV_64F);
    // A single row of K taps gives corr64 the anchor (K / 2, 0), which makes it a pure row pass.
    cv::Mat q(1, K, CV_16S);
    // One is 16384 in Q14. The rounded taps need not add up to exactly that, which does no harm
    // since the reference is built from the same q.
    for (int i = 0; i < K; ++i) q.at<int16_t>(i) = static_cast<int16_t>(std::lrint(g.at<double>(i) * 16384));
    cv::Mat qd;
    q.convertTo(qd, CV_64F);
    cv::Mat rows = corr64(src, qd, cv::BORDER_REPLICATE), mid(50, 96, CV_64F);
    // The library stores 16-bit values between its passes, so the reference must round and
    // saturate here; feeding the unrounded rows to the second filter could shift results by one.
    for (int y = 0; y < 50; ++y)
      for (int x = 0; x < 96; ++x) mid.at<double>(y, x) = roundShift(rows.at<double>(y, x), 14, -32768, 32767);
    cv::Mat cols;
    // The transposed taps form a column, and the anchor moves to (0, K / 2) with them.
    cv::filter2D(mid, cols, CV_64F, qd.t(), cv::Point(0, K / 2), 0, cv::BORDER_REPLICATE);
    for (int level : {0, 1}) {
      const hbx::SlotRef slot = K == 9 ? hbx::slot::hbxFilterCorrSep9x9s16 : hbx::slot::hbxFilterCorrSep17x17s16;
      hbxtest::setLevel(slot, level);
      Image<int16_t> d(96, 50);
      (K == 9 ? hbxFilterCorrSep9x9s16 : hbxFilterCorrSep17x17s16)(q.ptr<int16_t>(), s.data(), 96, 50, tmp.data(), d.data());
      expectImage(d, [&](int x, int y) { return roundShift(cols.at<double>(y, x), 14, -32768, 32767); }, "separable");
    }
  }
}

}  // namespace

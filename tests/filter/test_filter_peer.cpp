// The filters against OpenCV: Gaussian and box sums, the median, fixed, Otsu and adaptive
// thresholds.
#include <algorithm>
#include <opencv2/imgproc.hpp>
#include <random>

#include "tests/filter/filter_test.h"

namespace {
using namespace filtertest;

TEST(FilterPeer, GaussianReplicateBorderAgreesWithOpenCV) {
  hbxtest::buildAllLevels();
  Image<uint8_t> s(97, 33), d(97, 33);
  randomize(s, 5);
  ASSERT_EQ(hbxFilterGaussian3x3u8_v3(s.data(), 97, 33, 0, d.data(), 0, HBX_BORDER_REPLICATE, 0), HBX_OK);
  // cv::Mat takes rows before columns and wraps the pixels without copying them. It assumes packed
  // rows, which holds for an image made without padding.
  const cv::Mat src(33, 97, CV_8U, s.data());
  cv::Mat sum;
  const cv::Mat k = (cv::Mat_<float>(1, 3) << 1, 2, 1);
  // The kernels are left unnormalised, so sum holds whole numbers up to 16 x 255 = 4080, exact in
  // float. The shift by 4 then rounds down as the filter does; a normalised 8-bit result from
  // OpenCV would round to nearest.
  cv::sepFilter2D(src, sum, CV_32F, k, k, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
  expectImage(d, [&](uint32_t x, uint32_t y) { return static_cast<int>(sum.at<float>(y, x)) >> 4; }, "OpenCV");
}

TEST(FilterPeer, BoxAgreesWithOpenCVBlur) {
  hbxtest::buildAllLevels();
  Image<uint8_t> s(97, 33), d(97, 33);
  randomize(s, 3);
  const cv::Mat src(33, 97, CV_8U, s.data());
  for (int k : {3, 5, 11}) {
    (k == 3 ? hbxBoxFilter3x3u8 : k == 5 ? hbxBoxFilter5x5u8 : hbxBoxFilter11x11u8)(s.data(), 97, 33, 97, d.data(), 97);
    cv::Mat want;
    // blur rounds the mean to nearest. k x k is 9, 25 or 121, all odd, so a mean never falls
    // exactly halfway and the tie rule cannot matter.
    cv::blur(src, want, cv::Size(k, k), cv::Point(-1, -1), cv::BORDER_REPLICATE);
    expectImage(d, [&](uint32_t x, uint32_t y) { return want.at<uint8_t>(y, x); }, "blur " + std::to_string(k));
  }
}

TEST(FilterPeer, MedianAgreesWithOpenCV) {
  hbxtest::buildAllLevels();
  Image<uint8_t> s(130, 41), d(130, 41);
  randomize(s, 9);
  hbxFilterMedian3x3u8(s.data(), 130, 41, d.data());
  cv::Mat want;
  // medianBlur replicates the border itself, so the comparison covers the edge pixels too.
  cv::medianBlur(cv::Mat(41, 130, CV_8U, s.data()), want, 3);
  expectImage(d, [&](uint32_t x, uint32_t y) { return want.at<uint8_t>(y, x); }, "medianBlur");
}

TEST(FilterPeer, FixedAndOtsuThresholdsAgreeWithOpenCV) {
  hbxtest::buildAllLevels();
  Image<uint8_t> s(120, 50), d(120, 50);
  std::mt19937 rng(4);
  // Two overlapping populations, so that the Otsu split is well defined.
  s.fill([&](uint32_t x, uint32_t) {
    // Clamping comes before the cast because a double outside the range of uint8_t has no defined
    // conversion to it.
    return static_cast<uint8_t>(std::clamp(std::normal_distribution<double>(x < 60 ? 70 : 170, 25)(rng), 0.0, 255.0));
  });
  const cv::Mat src(50, 120, CV_8U, s.data());
  cv::Mat want;
  // With THRESH_OTSU the 0 passed as threshold is ignored and the computed split is used.
  cv::threshold(src, want, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
  hbxFilterThresholdOtsuu8(s.data(), 120, 50, 0, d.data(), 0, HBX_THRESHOLD_ABOVE);
  expectImage(d, [&](uint32_t x, uint32_t y) { return want.at<uint8_t>(y, x); }, "Otsu");
  hbxFilterThresholdOtsuu8(s.data(), 120, 50, 0, d.data(), 0, HBX_THRESHOLD_NOT_ABOVE);
  expectImage(d, [&](uint32_t x, uint32_t y) { return 255 - want.at<uint8_t>(y, x); }, "Otsu inverted");
  hbxFilterThresholdOtsuu8(s.data(), 120, 50, 0, d.data(), 0, 5);
  expectImage(d, [](uint32_t, uint32_t) { return 0; }, "Otsu unknown type");
  // THRESH_BINARY is strict: 131 gives 0 and 132 gives 255, so an inclusive comparison in the
  // filter would show wherever a pixel equals 131.
  cv::threshold(src, want, 131, 255, cv::THRESH_BINARY);
  hbxFilterThresholdu8_v2(s.data(), 120, 50, 0, d.data(), 0, 131);
  expectImage(d, [&](uint32_t x, uint32_t y) { return want.at<uint8_t>(y, x); }, "binary");
}

TEST(FilterPeer, AdaptiveThresholdNearOpenCVForTheMeanKernel) {
  hbxtest::buildAllLevels();
  Image<uint8_t> s(90, 40), d(90, 40);
  randomize(s, 12);
  cv::Mat want;
  cv::adaptiveThreshold(cv::Mat(40, 90, CV_8U, s.data()), want, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY, 5, 3);
  hbxAdaptiveThresholdMean5x5u8(s.data(), 90, 40, 0, 255, 0, 3, d.data(), 0);
  int differ = 0;
  for (uint32_t y = 0; y < 40; ++y)
    for (uint32_t x = 0; x < 90; ++x) differ += d.at(x, y) != want.at<uint8_t>(y, x);
  // 3600 / 50 = 72, so at most 71 pixels may differ.
  EXPECT_LT(differ, 90 * 40 / 50) << "only pixels whose rounded mean differs";
}

}  // namespace

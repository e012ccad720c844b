// Exact cross-checks of the edge, morphology and gradient operations with OpenCV and libyuv.
#include <opencv2/imgproc.hpp>

#include "tests/filter/edges_test.h"

namespace {

using namespace edgetest;

cv::Mat wrap(Image<uint8_t>& img) { return cv::Mat(img.h, img.w, CV_8U, img.data(), img.stride()); }

template <class T>
void expectMat(const Image<T>& got, const cv::Mat& want, const std::string& what) {
  expectImage(got, [&](uint32_t x, uint32_t y) { return want.at<T>(y, x); }, what);
}

TEST(MorphologyPeer, MatchesOpenCVErodeAndDilate) {
  hbxtest::buildAllLevels();
  for (auto [w, h] : {std::pair{97u, 33u}, {64u, 48u}, {1u, 7u}}) {
    Image<uint8_t> s(w, h, 3), d(w, h);
    randomize(s, w + h);
    const cv::Mat src = wrap(s);
    for (bool isMax : {false, true}) {
      auto peer = [&](int N, int border, const cv::Scalar& v) {
        cv::Mat want;
        const cv::Mat k = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(N, N));
        (isMax ? cv::dilate : cv::erode)(src, want, k, cv::Point(-1, -1), 1, border, v);
        return want;
      };
      const cv::Scalar def = cv::morphologyDefaultBorderValue();
      (isMax ? hbxFilterDilate3x3u8_v2 : hbxFilterErode3x3u8_v2)(s.data(), w, h, s.stride(), d.data(), 0);
      expectMat(d, peer(3, cv::BORDER_CONSTANT, def), "3x3 default border");
      auto v3 = isMax ? hbxFilterDilate3x3u8_v3 : hbxFilterErode3x3u8_v3;
      ASSERT_EQ(v3(s.data(), w, h, s.stride(), d.data(), 0, HBX_BORDER_CONSTANT, 77), HBX_OK);
      expectMat(d, peer(3, cv::BORDER_CONSTANT, cv::Scalar(77)), "3x3 constant 77");
      ASSERT_EQ(v3(s.data(), w, h, s.stride(), d.data(), 0, HBX_BORDER_REPLICATE, 0), HBX_OK);
      expectMat(d, peer(3, cv::BORDER_REPLICATE, def), "3x3 replicate");
      for (int N : {1, 5, 15, 31}) {
        auto nxn = isMax ? hbxFilterDilateNxNu8 : hbxFilterErodeNxNu8;
        ASSERT_EQ(nxn(s.data(), w, h, s.stride(), N, d.data(), 0), HBX_OK);
        expectMat(d, peer(N, cv::BORDER_CONSTANT, def), "NxN " + std::to_string(N));
      }
    }
  }
}

}  // namespace

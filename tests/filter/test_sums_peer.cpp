// Integrals, histograms, statistics and moments against OpenCV.
#include <opencv2/imgproc.hpp>

#include "tests/filter/sums_test.h"

namespace {

using namespace sumstest;

cv::Mat view(Image<uint8_t>& s) { return cv::Mat(s.h, s.w, CV_8U, s.data(), s.stride()); }

TEST(SumsPeer, IntegralsEqualOpenCV) {
  hbxtest::buildAllLevels();
  Image<uint8_t> s(97, 61, 5, 3);
  randomize(s, 1);
  cv::Mat sum, sq, tilted;
  cv::integral(view(s), sum, sq, tilted, CV_32S, CV_64F);
  for (int level : {0, 1, 3}) {
    hbxtest::setLevel(hbx::slot::hbxIntegrateImageu8, level);
    Image<uint32_t> t(98, 62);
    hbxIntegrateImageu8_v2(s.data(), 97, 61, s.stride(), t.data(), 0);
    expectImage(t, [&](int x, int y) { return static_cast<uint32_t>(sum.at<int32_t>(y, x)); }, "sum");
  }
  Image<int32_t> tt(98, 62);
  hbxTiltedIntegralu8s32(s.data(), 97, 61, s.stride(), tt.data(), 0);
  expectImage(tt, [&](int x, int y) { return tilted.at<int32_t>(y, x); }, "tilted");
  Image<uint32_t> is(97, 61);
  Image<uint64_t> iq(97, 61);
  hbxIntegrateImageu8u64(s.data(), 97, 61, s.stride(), is.data(), iq.data(), 0, 0);
  expectImage(is, [&](int x, int y) { return static_cast<uint32_t>(sum.at<int32_t>(y + 1, x + 1)); }, "inclusive sum");
  expectImage(iq, [&](int x, int y) { return static_cast<uint64_t>(sq.at<double>(y + 1, x + 1)); }, "inclusive sqsum");
  // A patch is the integral of the region of interest; squared sums in 32 bits as CV_32S.
  cv::Mat ps, pq;
  cv::integral(view(s)(cv::Rect(10, 7, 40, 30)), ps, pq, CV_32S, CV_32S);
  Image<uint32_t> a(41, 31), b(41, 31);
  hbxIntegratePatchu8_v2(s.data(), 97, 61, s.stride(), 10, 7, 40, 30, a.data(), b.data());
  expectImage(a, [&](int x, int y) { return static_cast<uint32_t>(ps.at<int32_t>(y, x)); }, "patch sum");
  expectImage(b, [&](int x, int y) { return static_cast<uint32_t>(pq.at<int32_t>(y, x)); }, "patch sqsum");
}

}  // namespace

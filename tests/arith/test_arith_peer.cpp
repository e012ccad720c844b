// Arithmetic against OpenCV where it agrees exactly: absolute differences, sums, differences,
// products and min/max location.
#include <opencv2/core.hpp>

#include <cmath>

#include "tests/arith/arith_test.h"

namespace {
using namespace arithtest;

// SetUp runs before each test body. None of the tests here picks a level, so the hbx calls run at
// whatever level is in force once buildAllLevels has returned.
class ArithPeer : public ::testing::Test {
 protected:
  void SetUp() override { hbxtest::buildAllLevels(); }
};

// The value form at both ends of the byte range, where OpenCV's saturating result is the
// wrapped one.
TEST_F(ArithPeer, AbsDiffValueAgreesWithOpenCv) {
  cv::Mat s(1, 256, CV_8U), d;
  for (int i = 0; i < 256; ++i) s.at<uint8_t>(i) = static_cast<uint8_t>(i);
  // 0 must return the source and 255 must return 255 - s. 100 lies inside the range, so both signs
  // of the difference occur: 30 gives 70 and 200 gives 100.
  for (int32_t v : {0, 255, 100}) {
    std::vector<uint8_t> ours(256);
    hbxAbsDiffVu8(s.data, v, 256, 1, 0, ours.data(), 0);
    cv::absdiff(s, cv::Scalar(v), d);
    EXPECT_EQ(ours, std::vector<uint8_t>(d.data, d.data + 256)) << v;
  }
}

TEST_F(ArithPeer, AbsDiffAgreesWithOpenCv) {
  for (int type : {CV_8UC1, CV_32FC1, CV_32SC1}) {
    cv::Mat a(37, 131, type), b(37, 131, type), want;
    // The upper bound of randu is exclusive, so 256 lets bytes reach 255. The 32-bit integers stay
    // between 0 and 1e6, which keeps their differences far from overflow.
    cv::randu(a, cv::Scalar::all(type == CV_32FC1 ? -1e6 : 0), cv::Scalar::all(type == CV_8UC1 ? 256 : 1e6));
    cv::randu(b, cv::Scalar::all(type == CV_32FC1 ? -1e6 : 0), cv::Scalar::all(type == CV_8UC1 ? 256 : 1e6));
    cv::absdiff(a, b, want);
    cv::Mat got(a.size(), type);
    // The step is in bytes, 524 for 131 four-byte elements. The three matrices share size and
    // type, so one value serves as every stride.
    const uint32_t w = a.cols, h = a.rows, s = static_cast<uint32_t>(a.step);
    if (type == CV_8UC1) hbxAbsDiffu8(a.data, b.data, w, h, s, got.data, s);
    if (type == CV_32FC1) hbxAbsDifff32(a.ptr<float>(), b.ptr<float>(), w, h, s, got.ptr<float>(), s);
    if (type == CV_32SC1) hbxAbsDiffs32(a.ptr<int32_t>(), b.ptr<int32_t>(), w, h, s, got.ptr<int32_t>(), s);
    // The infinity norm is the largest absolute difference, so 0 means that no element differs.
    EXPECT_EQ(cv::norm(got, want, cv::NORM_INF), 0.0) << type;
  }
}

TEST_F(ArithPeer, AddSubtractMultiplyAgreeWithOpenCv) {
  cv::Mat a8(33, 77, CV_8U), b8(33, 77, CV_8U), a16(33, 77, CV_16S), b16(33, 77, CV_16S), want;
  cv::randu(a8, 0, 256), cv::randu(b8, 0, 256), cv::randu(a16, -32768, 32768), cv::randu(b16, -32768, 32768);
  const uint32_t w = 77, h = 33;
  auto s = [](const cv::Mat& m) { return static_cast<uint32_t>(m.step); };
  cv::Mat got8(a8.size(), CV_8U), got16(a8.size(), CV_16S), gotu16(a8.size(), CV_16U);
  // cv::add saturates, so 200 + 100 is 255, and the call with 1 before the destination has to do
  // the same.
  hbxAddu8(a8.data, w, h, s(a8), b8.data, s(b8), 1, got8.data, s(got8));
  cv::add(a8, b8, want);
  EXPECT_EQ(cv::norm(got8, want, cv::NORM_INF), 0);
  hbxSubtractu8(a8.data, w, h, s(a8), b8.data, s(b8), 1, got8.data, s(got8));
  cv::subtract(a8, b8, want);
  EXPECT_EQ(cv::norm(got8, want, cv::NORM_INF), 0);
  hbxAdds16_v2(a16.ptr<int16_t>(), w, h, s(a16), b16.ptr<int16_t>(), s(b16), 1, got16.ptr<int16_t>(), s(got16));
  cv::add(a16, b16, want);
  EXPECT_EQ(cv::norm(got16, want, cv::NORM_INF), 0);
  hbxSubtracts16(a16.ptr<int16_t>(), w, h, s(a16), b16.ptr<int16_t>(), s(b16), 1, got16.ptr<int16_t>(), s(got16));
  cv::subtract(a16, b16, want);
  EXPECT_EQ(cv::norm(got16, want, cv::NORM_INF), 0);
  // Unlike the v2 call above, this one has no argument before the destination that could select
  // saturation, yet it is held to the same saturated sum.
  hbxAdds16(a16.ptr<int16_t>(), w, h, s(a16), b16.ptr<int16_t>(), s(b16), got16.ptr<int16_t>(), s(got16));
  cv::add(a16, b16, want);
  EXPECT_EQ(cv::norm(got16, want, cv::NORM_INF), 0);
  // The widening forms have room for the exact result: a sum reaches at most 510, a product at
  // most 65025, and a difference stays within 255 of zero.
  hbxAddu8u16(a8.data, w, h, s(a8), b8.data, s(b8), gotu16.ptr<uint16_t>(), s(gotu16));
  cv::add(a8, b8, want, cv::noArray(), CV_16U);
  EXPECT_EQ(cv::norm(gotu16, want, cv::NORM_INF), 0);
  hbxElementMultiplyu8u16(a8.data, w, h, s(a8), b8.data, s(b8), gotu16.ptr<uint16_t>(), s(gotu16));
  cv::multiply(a8, b8, want, 1, CV_16U);
  EXPECT_EQ(cv::norm(gotu16, want, cv::NORM_INF), 0);
  hbxSubtractu8s16(a8.data, w, h, s(a8), b8.data, s(b8), got16.ptr<int16_t>(), s(got16));
  cv::subtract(a8, b8, want, cv::noArray(), CV_16S);
  EXPECT_EQ(cv::norm(got16, want, cv::NORM_INF), 0);
  // Full-range operands often leave 16 bits, so saturation is compared here as well: 300 * 300 is
  // 90000 and must come out as 32767.
  hbxElementMultiplys16(a16.ptr<int16_t>(), w, h, s(a16), b16.ptr<int16_t>(), s(b16), 0, 1, got16.ptr<int16_t>(), s(got16));
  cv::multiply(a16, b16, want);
  EXPECT_EQ(cv::norm(got16, want, cv::NORM_INF), 0);
}

// The four positions come back as min x, min y, max x, max y, the order in which the helper below
// compares them.
template <class T>
using MinMaxFn = hbxStatus (*)(const T*, uint32_t, uint32_t, uint32_t, T*, T*, uint32_t*, uint32_t*, uint32_t*, uint32_t*);

// Values and first positions (OpenCV scans rows in order and keeps the first extreme).
template <class T>
void expectMinMaxLikeOpenCv(MinMaxFn<T> fn, const cv::Mat& m) {
  double lo, hi;
  cv::Point plo, phi;
  cv::minMaxLoc(m, &lo, &hi, &plo, &phi);
  T vlo, vhi;
  uint32_t p[4];
  // A bad status leaves the helper here, before vlo, vhi and p, which start uninitialised, are
  // read.
  ASSERT_EQ(fn(m.ptr<T>(), m.cols, m.rows, static_cast<uint32_t>(m.step), &vlo, &vhi, &p[0], &p[1], &p[2], &p[3]), HBX_OK);
  EXPECT_EQ(double(vlo), lo) << m.type();
  EXPECT_EQ(double(vhi), hi) << m.type();
  EXPECT_EQ(std::vector<uint32_t>(p, p + 4),
            (std::vector<uint32_t>{uint32_t(plo.x), uint32_t(plo.y), uint32_t(phi.x), uint32_t(phi.y)})) << m.type();
}

TEST_F(ArithPeer, MinMaxLocAgreesWithOpenCv) {
  for (int type : {CV_8U, CV_16U, CV_16S, CV_32S, CV_32F}) {
    cv::Mat m(61, 203, type);
    // At most 2000 distinct integers spread over 12383 elements make repeated extremes very
    // likely, so the first-position rule is put to use for the integer types.
    cv::randu(m, cv::Scalar(type == CV_8U || type == CV_16U ? 0 : -1000), cv::Scalar(type == CV_8U ? 256 : 1000));
    if (type == CV_8U) expectMinMaxLikeOpenCv<uint8_t>(hbxMinMaxLocu8, m);
    if (type == CV_16U) expectMinMaxLikeOpenCv<uint16_t>(hbxMinMaxLocu16, m);
    if (type == CV_16S) expectMinMaxLikeOpenCv<int16_t>(hbxMinMaxLocs16, m);
    if (type == CV_32S) expectMinMaxLikeOpenCv<int32_t>(hbxMinMaxLocs32, m);
    if (type == CV_32F) expectMinMaxLikeOpenCv<float>(hbxMinMaxLocf32, m);
  }
}

}  // namespace

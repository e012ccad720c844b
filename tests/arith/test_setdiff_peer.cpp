// Set elements, image differences, lookup, depth, copy and cross product against OpenCV and
// libyuv, where the semantics agree.
#include <libyuv/planar_functions.h>

#include <opencv2/core.hpp>

#include "tests/arith/arith_test.h"

namespace {

class SetDiffPeer : public ::testing::Test {
 protected:
  void SetUp() override { hbxtest::buildAllLevels(); }
};

// NORM_INF of two matrices is their largest absolute difference, so 0 means that all elements
// match. No tolerance is given, not even for floats.
bool equal(const cv::Mat& a, const cv::Mat& b) { return cv::norm(a, b, cv::NORM_INF) == 0.0; }
// The step is in bytes and includes any row padding; the tested functions take it as a 32-bit
// stride.
uint32_t step(const cv::Mat& m) { return static_cast<uint32_t>(m.step); }

TEST_F(SetDiffPeer, SetElementsAgreeWithSetToSetPlaneAndARGBRect) {
  cv::Mat ours(37, 131, CV_8UC4), want(37, 131, CV_8UC4);
  hbxSetElementsc4u8(ours.data, 131, 37, step(ours), 1, 2, 3, 250, 0, 0);
  want.setTo(cv::Scalar(1, 2, 3, 250));
  EXPECT_TRUE(equal(ours, want));
  // libyuv takes the pixel as one 32-bit word stored low byte first, so 0xFA030201 lies in memory
  // as 1, 2, 3, 250, the same channel order as above.
  libyuv::ARGBRect(want.data, step(want), 0, 0, 131, 37, 0xFA030201u);
  EXPECT_TRUE(equal(ours, want));
  cv::Mat f(19, 77, CV_32FC3), fw(19, 77, CV_32FC3);
  hbxSetElementsc3f32(f.ptr<float>(), 77, 19, step(f), 0.5f, -2.0f, 1e10f, 0, 0);
  // cv::Scalar holds doubles, but 0.5, -2 and 1e10 are exact as floats, so the conversion adds no
  // difference.
  fw.setTo(cv::Scalar(0.5, -2.0, 1e10));
  EXPECT_TRUE(equal(f, fw));
  cv::Mat s(19, 77, CV_32SC1), sw(19, 77, CV_32SC1);
  hbxSetElementss32(s.ptr<int32_t>(), 77, 19, step(s), -123456, 0, 0);
  sw.setTo(cv::Scalar(-123456));
  EXPECT_TRUE(equal(s, sw));
  cv::Mat u(19, 77, CV_8UC1), uw(19, 77, CV_8UC1);
  hbxSetElementsu8(u.data, 77, 19, step(u), 0x5C, 0, 0);
  libyuv::SetPlane(uw.data, step(uw), 77, 19, 0x5C);
  EXPECT_TRUE(equal(u, uw));
}

TEST_F(SetDiffPeer, ImageDifferencesAgreeWithSubtract) {
  cv::Mat a(41, 333, CV_8U), b(41, 333, CV_8U), want;
  // The upper bound of randu is exclusive, so 256 is needed for 255 to occur.
  cv::randu(a, 0, 256), cv::randu(b, 0, 256);
  const uint32_t w = a.cols, h = a.rows;
  cv::Mat u8(a.size(), CV_8U), s8(a.size(), CV_8S), f(a.size(), CV_32F);
  hbxImageDiffu8_v2(a.data, b.data, w, h, step(a), u8.data, step(u8));
  // subtract saturates to the output type, here the 8-bit type of the inputs, so negative
  // differences become 0.
  cv::subtract(a, b, want);
  EXPECT_TRUE(equal(u8, want));
  hbxImageDiffu8s8(a.data, b.data, w, h, step(a), s8.ptr<int8_t>(), step(s8));
  // The fifth argument sets the output depth, and noArray stands for no mask. The difference is
  // saturated to -128 to 127, not first cut to 0 to 255.
  cv::subtract(a, b, want, cv::noArray(), CV_8S);
  EXPECT_TRUE(equal(s8, want));
  hbxImageDiffu8f32(a.data, b.data, w, h, step(a), f.ptr<float>(), step(f));
  cv::subtract(a, b, want, cv::noArray(), CV_32F);
  EXPECT_TRUE(equal(f, want));
  cv::Mat x(41, 333, CV_16S), y(41, 333, CV_16S), d(x.size(), CV_16S);
  cv::randu(x, -32768, 32768), cv::randu(y, -32768, 32768);
  hbxImageDiffs16(x.ptr<int16_t>(), y.ptr<int16_t>(), w, h, step(x), d.ptr<int16_t>(), step(d));
  cv::subtract(x, y, want);
  EXPECT_TRUE(equal(d, want));
  cv::Mat p(41, 333, CV_32F), q(41, 333, CV_32F), r(p.size(), CV_32F);
  // The float results must match exactly, so both sides have to round the difference in the same
  // way.
  cv::randu(p, -1e6, 1e6), cv::randu(q, -1e6, 1e6);
  hbxImageDifff32(p.ptr<float>(), q.ptr<float>(), w, h, step(p), r.ptr<float>(), step(r));
  cv::subtract(p, q, want);
  EXPECT_TRUE(equal(r, want));
}

TEST_F(SetDiffPeer, LookupDepthCopyAndCrossAgreeWithPeers) {
  cv::Mat src(23, 201, CV_8U), lut(1, 256, CV_8U), want, got(src.size(), CV_8U);
  cv::randu(src, 0, 256), cv::randu(lut, 0, 256);
  ASSERT_EQ(hbxTableLookupu8(src.data, 201, 23, step(src), lut.data, got.data, step(got)), HBX_OK);
  cv::LUT(src, lut, want);
  EXPECT_TRUE(equal(got, want));

  // Widening agrees with convertTo's saturation at every shift, libyuv at shift 0.
  for (uint32_t shift = 0; shift <= 8; ++shift) {
    cv::Mat wide(src.size(), CV_16S);
    ASSERT_EQ(hbxConvertDepthu8s16(src.data, 201, 23, step(src), shift, wide.ptr<int16_t>(), step(wide)), HBX_OK);
    // convertTo multiplies by 2^shift and saturates, so at shift 8 a value of 128 or more becomes
    // 32767.
    src.convertTo(want, CV_16S, double(1 << shift));
    EXPECT_TRUE(equal(wide, want)) << shift;
  }
  cv::Mat wide(src.size(), CV_16U), ours(src.size(), CV_16S);
  // libyuv counts the stride of a 16-bit plane in elements, hence the division by 2. The scale of
  // 256 has to leave the values as they are to match shift 0.
  libyuv::Convert8To16Plane(src.data, step(src), wide.ptr<uint16_t>(), step(wide) / 2, 256, 201, 23);
  hbxConvertDepthu8s16(src.data, 201, 23, step(src), 0, ours.ptr<int16_t>(), step(ours));
  // cv::norm needs equal types, so the signed result is viewed as CV_16U over the same memory,
  // without a copy. Values of 0 to 255 have the same bits in both types.
  EXPECT_TRUE(equal(wide, cv::Mat(ours.size(), CV_16U, ours.data, ours.step)));

  // Narrowing with saturation: convertTo at shift 0; libyuv's scaled narrowing of
  // non-negative values at shifts 1 to 8 (its 16-bit multiplier has no scale for shift 0).
  cv::Mat s16(23, 201, CV_16S), n8(src.size(), CV_8U);
  cv::randu(s16, -32768, 32768);
  hbxConvertDepths16u8(s16.ptr<int16_t>(), 201, 23, step(s16), 0, HBX_OVERFLOW_SATURATE, n8.data, step(n8));
  // Besides giving the expected values, this makes want an 8-bit matrix of the right size again.
  // The libyuv calls below write straight to want.data and allocate nothing.
  s16.convertTo(want, CV_8U);
  EXPECT_TRUE(equal(n8, want));
  cv::Mat pos(23, 201, CV_16U);
  // Values stay below 32768, so the unsigned plane can be read as int16_t below without turning
  // negative.
  cv::randu(pos, 0, 32768);
  for (uint32_t shift = 1; shift <= 8; ++shift) {
    hbxConvertDepths16u8(pos.ptr<int16_t>(), 201, 23, step(pos), shift, HBX_OVERFLOW_SATURATE, n8.data, step(n8));
    // The scale is a 16-bit fraction: at shift 3 it is 65536 >> 3 = 8192, and 1000 x 8192 / 65536
    // = 125 = 1000 >> 3. The source stride is in elements and the destination stride in bytes.
    libyuv::Convert16To8Plane(pos.ptr<uint16_t>(), step(pos) / 2, want.data, step(want), 65536 >> shift, 201, 23);
    EXPECT_TRUE(equal(n8, want)) << shift;
  }

  cv::Mat c(23, 201, CV_8U);
  // total() counts elements, which here equals bytes, 201 x 23 = 4623. One flat copy suffices
  // because newly allocated matrices have no gaps between rows.
  ASSERT_EQ(hbxCopy(src.data, c.data, static_cast<uint32_t>(src.total())), 0);
  libyuv::CopyPlane(src.data, step(src), want.data, step(want), 201, 23);
  EXPECT_TRUE(equal(c, want));

  std::vector<cv::Vec3f> a(50), b(50), out(50);
  // The fixed seed makes the vectors the same on every run.
  cv::RNG rng(7);
  for (size_t i = 0; i < a.size(); ++i)
    a[i] = cv::Vec3f(rng.uniform(-9.f, 9.f), rng.uniform(-9.f, 9.f), rng.uniform(-9.f, 9.f)),
    b[i] = cv::Vec3f(rng.uniform(-9.f, 9.f), rng.uniform(-9.f, 9.f), rng.uniform(-9.f, 9.f));
  // The Vec3f elements lie back to back, so the address of the first component serves as a packed
  // array of 150 floats.
  ASSERT_EQ(hbxCrossProduct3x1f32(&a[0][0], &b[0][0], &out[0][0], 50), HBX_OK);
  for (size_t i = 0; i < a.size(); ++i) {
    const cv::Vec3f r = a[i].cross(b[i]);
    // EXPECT_EQ allows no rounding error, so each component must equal OpenCV's to the last bit.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(out[i][k], r[k]) << i;
  }
}

}  // namespace

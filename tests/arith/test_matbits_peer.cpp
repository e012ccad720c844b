// Cross-checks with OpenCV and libyuv: transposes, flips, bitwise logic, Hamming distances,
// matrix products and block dots, at every level, on odd and padded shapes.
#include <libyuv/compare.h>
#include <libyuv/planar_functions.h>
#include <libyuv/rotate.h>

#include <opencv2/core.hpp>

#include "tests/arith/matbits_test.h"

namespace {
using matbits::eachLevel;

// The range follows the depth, so that 8-bit and 16-bit elements can take their full span. Other
// depths fall to the last branch: CV_32S elements get 0 to 255 only.
cv::Mat randomMat(int rows, int cols, int type, uint64_t seed) {
  cv::Mat m(rows, cols, type);
  cv::RNG rng(seed);
  if (CV_MAT_DEPTH(type) == CV_32F) rng.fill(m, cv::RNG::UNIFORM, -1000, 1000);
  else if (CV_MAT_DEPTH(type) == CV_8S) rng.fill(m, cv::RNG::UNIFORM, -128, 128);
  else rng.fill(m, cv::RNG::UNIFORM, 0, CV_MAT_DEPTH(type) == CV_16U ? 65536 : 256);
  return m;
}
// A view with padded rows, so that strides differ from the packed ones.
cv::Mat padded(const cv::Mat& m, int padBytes) {
  // The padding is rounded up to whole elements: 5 bytes become 5 columns of CV_8UC1, 3 of
  // CV_16UC1 and 2 each of CV_32FC1 and CV_8UC3.
  cv::Mat big(m.rows, m.cols + (padBytes + static_cast<int>(m.elemSize()) - 1) / static_cast<int>(m.elemSize()), m.type(),
              cv::Scalar::all(0x5A));
  // The view shares the buffer and the step of big, and its reference keeps that buffer alive
  // after the return. Size and type already match m, so copyTo writes in place; a reallocation
  // would lose the padded step.
  cv::Mat view = big.colRange(0, m.cols);
  m.copyTo(view);
  return view;
}
// Compares row by row, because the strides may differ and the bytes between rows are no part of
// the picture. Floats are compared bit for bit, which suits operations that only move elements.
bool equal(const cv::Mat& a, const cv::Mat& b) {
  if (a.size() != b.size() || a.type() != b.type()) return false;
  for (int y = 0; y < a.rows; ++y)
    if (std::memcmp(a.ptr(y), b.ptr(y), a.cols * a.elemSize()) != 0) return false;
  return true;
}
// cv::Mat::step counts bytes, so the strides passed to the 16-bit, 32-bit and float functions are
// in bytes too, not in elements.
uint32_t st(const cv::Mat& m) { return static_cast<uint32_t>(m.step); }

// cv::Size is width first: {17, 33} has 33 rows of 17 elements, while randomMat takes rows first.
// The last entry is 240 by 135.
const cv::Size kSizes[] = {{1, 1}, {3, 2}, {17, 33}, {64, 48}, {67, 129}, {1920 / 8, 1080 / 8}};

class MatBitsPeer : public ::testing::Test {
 protected:
  void SetUp() override { hbxtest::buildAllLevels(); }
};

TEST_F(MatBitsPeer, TransposesMatchOpenCVAndLibyuv) {
  struct Case {
    int type;
    hbx::SlotRef slot;
  } cases[] = {{CV_8UC1, hbx::slot::hbxTransposeu8},
               {CV_16UC1, hbx::slot::hbxTransposeu16},
               {CV_32FC1, hbx::slot::hbxTransposef32},
               {CV_8UC3, hbx::slot::hbxTransposeRGB888u8}};
  // The lambda advances the seed, so each call gets a new picture. The data of a failing case
  // therefore depends on how many calls ran before it.
  uint64_t seed = 1;
  for (const Case& c : cases)
    for (cv::Size s : kSizes)
      eachLevel(c.slot, [&](const std::string& where) {
        const cv::Mat src = padded(randomMat(s.height, s.width, c.type, seed++), 5);
        // The result has width and height swapped: a 17 by 33 source needs 17 rows of 33 elements.
        // It starts at zero, so an element left unwritten shows up wherever the expected value is
        // not 0.
        cv::Mat want, got = padded(cv::Mat::zeros(s.width, s.height, c.type), 3);
        cv::transpose(src, want);
        const uint32_t w = s.width, h = s.height;
        switch (c.type) {
          case CV_8UC1: hbxTransposeu8(src.ptr<uint8_t>(), w, h, st(src), got.ptr<uint8_t>(), st(got)); break;
          case CV_16UC1: hbxTransposeu16(src.ptr<uint16_t>(), w, h, st(src), got.ptr<uint16_t>(), st(got)); break;
          case CV_32FC1: hbxTransposef32(src.ptr<float>(), w, h, st(src), got.ptr<float>(), st(got)); break;
          // ASSERT_EQ returns from the lambda only, so a failure here skips the compares of this
          // call while the loops around it go on.
          default: ASSERT_EQ(hbxTransposeRGB888u8(src.ptr(), w, h, st(src), got.ptr(), st(got)), HBX_OK);
        }
        EXPECT_TRUE(equal(got, want)) << where << " type " << c.type << " " << s;
        if (c.type == CV_8UC1) {
          cv::Mat yuv(s.width, s.height, CV_8UC1);
          libyuv::TransposePlane(src.ptr(), src.step, yuv.ptr(), yuv.step, s.width, s.height);
          EXPECT_TRUE(equal(got, yuv)) << where << " " << s;
        }
      });
}

TEST_F(MatBitsPeer, FlipsMatchOpenCVAndLibyuv) {
  // cv::flip codes: 1 mirrors each row, 0 the rows, -1 both.
  const int codeOf[4] = {0, 1, 0, -1};
  struct Case {
    int type;
    hbx::SlotRef slot;
  } cases[] = {{CV_8UC1, hbx::slot::hbxFlipu8}, {CV_16UC1, hbx::slot::hbxFlipu16}, {CV_8UC3, hbx::slot::hbxFlipRGB888u8}};
  uint64_t seed = 50;
  for (const Case& c : cases)
    for (cv::Size s : kSizes)
      for (int dir = 1; dir <= 3; ++dir)
        eachLevel(c.slot, [&](const std::string& where) {
          const cv::Mat src = padded(randomMat(s.height, s.width, c.type, seed++), 7);
          cv::Mat want, got = padded(cv::Mat::zeros(s, c.type), 1);
          cv::flip(src, want, codeOf[dir]);
          const uint32_t w = s.width, h = s.height;
          if (c.type == CV_8UC1) hbxFlipu8(src.ptr(), w, h, st(src), got.ptr(), st(got), dir);
          else if (c.type == CV_16UC1) hbxFlipu16(src.ptr<uint16_t>(), w, h, st(src), got.ptr<uint16_t>(), st(got), dir);
          else ASSERT_EQ(hbxFlipRGB888u8(src.ptr(), w, h, st(src), got.ptr(), st(got), dir), HBX_OK);
          EXPECT_TRUE(equal(got, want)) << where << " type " << c.type << " dir " << dir << " " << s;
          // The libyuv check covers 8-bit planes for dir 1 and 3 and RGB for dir 1. Every other
          // case must return before the compare, since yuv has not been filled by then.
          cv::Mat yuv(s, c.type);
          if (c.type == CV_8UC1 && dir == 1) libyuv::MirrorPlane(src.ptr(), src.step, yuv.ptr(), yuv.step, s.width, s.height);
          else if (c.type == CV_8UC1 && dir == 3)
            libyuv::RotatePlane180(src.ptr(), src.step, yuv.ptr(), yuv.step, s.width, s.height);
          else if (c.type == CV_8UC3 && dir == 1)
            libyuv::RGB24Mirror(src.ptr(), src.step, yuv.ptr(), yuv.step, s.width, s.height);
          else return;
          EXPECT_TRUE(equal(got, yuv)) << where << " libyuv, type " << c.type << " dir " << dir << " " << s;
        });
}

TEST_F(MatBitsPeer, BitwiseMatchesOpenCV) {
  uint64_t seed = 90;
  for (cv::Size s : kSizes) {
    const cv::Mat a = padded(randomMat(s.height, s.width, CV_8UC1, seed++), 3);
    const cv::Mat b = padded(randomMat(s.height, s.width, CV_8UC1, seed++), 3);
    cv::Mat mask = randomMat(s.height, s.width, CV_8UC1, seed++);
    // Leaves 0 or a value from 128 to 255, so set mask bytes are not all 255. OpenCV takes any
    // nonzero byte as set, and the masked or below has to agree: a byte of 200 selects its
    // element.
    mask.setTo(0, mask < 128);
    eachLevel(hbx::slot::hbxBitwiseAndu8, [&](const std::string& where) {
      // eachLevel is given the And slot alone, so its current table entry is copied to Xor and
      // Not. Without these two lines they would run at whatever level they held before.
      hbxtest::setLevel(hbx::slot::hbxBitwiseXoru8, hbxImplTable[hbx::slot::hbxBitwiseAndu8.index]);
      hbxtest::setLevel(hbx::slot::hbxBitwiseNotu8, hbxImplTable[hbx::slot::hbxBitwiseAndu8.index]);
      // The output is packed while the inputs carry 3 bytes of padding, so a mix-up of input and
      // output strides changes the result.
      cv::Mat want, got(s, CV_8UC1);
      cv::bitwise_and(a, b, want);
      ASSERT_EQ(hbxBitwiseAndu8(a.ptr(), s.width, s.height, st(a), b.ptr(), st(b), got.ptr(), st(got)), HBX_OK);
      EXPECT_TRUE(equal(got, want)) << where << " and " << s;
      cv::bitwise_xor(a, b, want);
      ASSERT_EQ(hbxBitwiseXoru8(a.ptr(), s.width, s.height, st(a), b.ptr(), st(b), got.ptr(), st(got)), HBX_OK);
      EXPECT_TRUE(equal(got, want)) << where << " xor " << s;
      cv::bitwise_not(a, want);
      ASSERT_EQ(hbxBitwiseNotu8(a.ptr(), s.width, s.height, st(a), got.ptr(), st(got)), HBX_OK);
      EXPECT_TRUE(equal(got, want)) << where << " not " << s;
    });
    for (int type : {CV_8UC1, CV_32SC1}) {
      // The or functions take a single stride for both inputs, so x and y must have the same step.
      // Both are packed here.
      const cv::Mat x = randomMat(s.height, s.width, type, seed++), y = randomMat(s.height, s.width, type, seed++);
      eachLevel(type == CV_8UC1 ? hbx::slot::hbxBitwiseOru8 : hbx::slot::hbxBitwiseOrs32, [&](const std::string& where) {
        // With a mask, cv::bitwise_or writes only the selected elements, so want must start at
        // zero. got starts unset, yet has to match, so the function must itself write 0 where the
        // mask is 0: 1 | 2 gives 3 under a mask of 200 and 0 under a mask of 0.
        cv::Mat want = cv::Mat::zeros(s, type), got(s, type);
        cv::bitwise_or(x, y, want, mask);
        if (type == CV_8UC1)
          hbxBitwiseOru8(x.ptr(), y.ptr(), s.width, s.height, st(x), got.ptr(), st(got), mask.ptr(), st(mask));
        else
          hbxBitwiseOrs32(x.ptr<int32_t>(), y.ptr<int32_t>(), s.width, s.height, st(x), got.ptr<int32_t>(), st(got),
                          mask.ptr(), st(mask));
        EXPECT_TRUE(equal(got, want)) << where << " masked or, type " << type << " " << s;
      });
    }
  }
}

TEST_F(MatBitsPeer, HammingMatchesOpenCVAndLibyuv) {
  // The seeds must differ: equal ones would make a and b the same bytes and every distance 0.
  const cv::Mat a = randomMat(1, 4099, CV_8UC1, 3), b = randomMat(1, 4099, CV_8UC1, 4);
  eachLevel(hbx::slot::hbxHammingDistanceu8, [&](const std::string& where) {
    hbxtest::setLevel(hbx::slot::hbxBitCountu8, hbxImplTable[hbx::slot::hbxHammingDistanceu8.index]);
    // Each n takes a prefix of the same data. 0 is the empty input, whose distance and bit count
    // are 0, and 31 and 4099 are not multiples of a usual vector width.
    for (int n : {0, 1, 31, 64, 1000, 4099}) {
      const uint32_t got = hbxHammingDistanceu8(a.ptr(), b.ptr(), n);
      EXPECT_EQ(got, cv::norm(a.colRange(0, n), b.colRange(0, n), cv::NORM_HAMMING)) << where << " " << n;
      EXPECT_EQ(got, libyuv::ComputeHammingDistance(a.ptr(), b.ptr(), n)) << where << " " << n;
      EXPECT_EQ(hbxBitCountu8(a.ptr(), n), cv::norm(a.colRange(0, n), cv::NORM_HAMMING)) << where << " " << n;
    }
  });
  // One query against rows of 32- and 64-byte descriptors, as cv::batchDistance measures them.
  for (int len : {32, 64}) {
    const cv::Mat q = randomMat(1, len, CV_8UC1, 10 + len), train = randomMat(4, len, CV_8UC1, 20 + len);
    cv::Mat dist;
    cv::batchDistance(q, train, dist, CV_32S, cv::noArray(), cv::NORM_HAMMING);
    alignas(16) uint32_t out[4];
    if (len == 32) hbxHammingDistance32x4u8a4(q.ptr(), train.ptr(0), train.ptr(1), train.ptr(2), train.ptr(3), out);
    else hbxHammingDistance64x4u8(q.ptr(), train.ptr(0), train.ptr(1), train.ptr(2), train.ptr(3), out);
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(out[k], static_cast<uint32_t>(dist.at<int>(0, k))) << len << " " << k;
      // The one-row form must give the same count as the four-row form, which the line above has
      // just compared with OpenCV.
      const uint32_t one = len == 32 ? hbxHammingDistance32x1u8(q.ptr(), train.ptr(k)) : hbxHammingDistance64x1u8(q.ptr(), train.ptr(k));
      EXPECT_EQ(one, out[k]);
    }
  }
}

TEST_F(MatBitsPeer, ProductsAndBlockDotsMatchOpenCV) {
  uint64_t seed = 200;
  const int shapes[][3] = {{64, 64, 64}, {37, 21, 45}, {256, 9, 256}};  // k, rows, cols
  for (const auto& sh : shapes) {
    // a is rows by k and b is k by cols, so k is the length of each dot product. It is passed as
    // the width of a and also fixes the height of b.
    const int k = sh[0], rows = sh[1], cols = sh[2];
    const cv::Mat a8 = randomMat(rows, k, CV_8SC1, seed++), b8 = randomMat(k, cols, CV_8SC1, seed++);
    const cv::Mat af = randomMat(rows, k, CV_32FC1, seed++), bf = randomMat(k, cols, CV_32FC1, seed++);
    cv::Mat a64, b64, want64, wantf;
    a8.convertTo(a64, CV_64F), b8.convertTo(b64, CV_64F);
    cv::gemm(a64, b64, 1, cv::noArray(), 0, want64);  // exact: sums far below 2^53
    cv::gemm(af, bf, 1, cv::noArray(), 0, wantf);
    // Both sums lie within k 2^-24 sum |a b| of the exact one.
    cv::Mat magnitude, bound;
    cv::gemm(cv::abs(af), cv::abs(bf), 1, cv::noArray(), 0, magnitude);
    // The factor 2 is there because gotf and wantf may each be off by the stated amount, in
    // opposite directions. For k = 64 it comes to 128 / 2^24 = 2^-17 of the magnitude.
    magnitude.convertTo(bound, CV_32F, 2.0 * k * std::ldexp(1.0, -24));
    eachLevel(hbx::slot::hbxMatrixMultiplys8s32, [&](const std::string& where) {
      hbxtest::setLevel(hbx::slot::hbxMatrixMultiplyf32, hbxImplTable[hbx::slot::hbxMatrixMultiplys8s32.index]);
      cv::Mat got(rows, cols, CV_32SC1), gotf(rows, cols, CV_32FC1), want32;
      // No rounding or saturation happens here: the largest sum is 256 * 128 * 128 = 2^22, well
      // inside int32.
      want64.convertTo(want32, CV_32S);
      hbxMatrixMultiplys8s32(a8.ptr<int8_t>(), k, rows, st(a8), b8.ptr<int8_t>(), cols, st(b8), got.ptr<int32_t>(), st(got));
      EXPECT_TRUE(equal(got, want32)) << where << " s8 " << k << "x" << rows << "x" << cols;
      hbxMatrixMultiplyf32(af.ptr<float>(), k, rows, st(af), bf.ptr<float>(), cols, st(bf), gotf.ptr<float>(), st(gotf));
      // Each element is held to its own bound, as the sum of |a b| differs from one to the next.
      const cv::Mat err = cv::abs(gotf - wantf);
      EXPECT_EQ(cv::countNonZero(err > bound), 0) << where << " f32 " << k << "x" << rows << "x" << cols;
    });
  }
  for (cv::Size s : kSizes) {
    // Only a is padded, so the two strides differ: 70 and 67 bytes at width 67. A function that
    // used one stride for both would fail from the second row on.
    const cv::Mat a = padded(randomMat(s.height, s.width, CV_8UC1, seed++), 3), b = randomMat(s.height, s.width, CV_8UC1, seed++);
    const cv::Mat af = padded(randomMat(s.height, s.width, CV_32FC1, seed++), 4), bf = randomMat(s.height, s.width, CV_32FC1, seed++);
    eachLevel(hbx::slot::hbxBlockDotProductu8, [&](const std::string& where) {
      hbxtest::setLevel(hbx::slot::hbxBlockDotProductf32, hbxImplTable[hbx::slot::hbxBlockDotProductu8.index]);
      // The largest size gives at most 240 * 135 * 65025 = 2106810000, which fits 32 bits and
      // compares exactly with the double from dot.
      EXPECT_EQ(hbxBlockDotProductu8(a.ptr(), s.width, s.height, st(a), b.ptr(), st(b)), a.dot(b)) << where << " " << s;
      // The dot with a matrix of ones adds up |af bf| over the whole block, which scales the error
      // allowed below.
      const double magnitude = cv::Mat(cv::abs(af.mul(bf))).dot(cv::Mat::ones(s, CV_32FC1));
      const float got = hbxBlockDotProductf32(af.ptr<float>(), s.width, s.height, st(af), bf.ptr<float>(), st(bf));
      // The bound has no factor 2, unlike the matrix products, because the reference is summed in
      // double and only the float result is given room. For 3 by 2 it is 6 * 2^-24 of the
      // magnitude.
      EXPECT_LE(std::fabs(got - af.dot(bf)), double(s.area()) * std::ldexp(1.0, -24) * magnitude) << where << " " << s;
    });
  }
}

}  // namespace

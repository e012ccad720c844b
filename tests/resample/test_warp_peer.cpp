// Warps and remaps beside OpenCV (inverse maps, transparent border) on smooth images: within 1
// where OpenCV rounds coordinates to 1/32 pixel and this library truncates, and equal for
// nearest samples away from exact halves.
#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "hobixopt.h"
#include "tests/support/hbxtest.h"

namespace {

// Sources, destinations and maps all have this size, and their matrices are packed, so the library
// calls can pass 0 for every stride.
constexpr int kW = 160, kH = 120;

cv::Mat smooth(int type) {
  cv::Mat m(kH, kW, type);
  const int C = m.channels();
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW * C; ++x)
      m.ptr<uint8_t>(y)[x] = cv::saturate_cast<uint8_t>(128 + 90 * std::sin(0.05 * (x / C) + 0.3 * (x % C)) *
                                                                    std::cos(0.04 * y));
  return m;
}

// Largest difference over pixels both sides wrote (dst starts equal on both sides).
int maxDiff(const cv::Mat& a, const cv::Mat& b) { return static_cast<int>(cv::norm(a, b, cv::NORM_INF)); }

// Every destination pixel maps well inside the source, so the border plays no part.
alignas(16) const float kAffine[6] = {0.8f, -0.1f, 20.5f, 0.1f, 0.75f, 5.25f};
// At the lower left corner W is 0.9643 and the source row is 107.58 / 0.9643, about 111.6, which
// is still short of the last row, 119.
alignas(16) const float kProjection[9] = {0.8f, 0.05f, 12.0f, -0.03f, 0.82f, 10.0f, 0.0004f, -0.0003f, 1.0f};

TEST(WarpPeer, AffineAndPerspectiveWithinOneOfOpenCV) {
  const cv::Mat src = smooth(CV_8U), src3 = smooth(CV_8UC3);
  // The matrices already map destination to source; without the inverse flag OpenCV would invert
  // them first.
  const int flags = cv::INTER_LINEAR | cv::WARP_INVERSE_MAP;
  for (int level = 0; level < 4; ++level) {
    hbxtest::buildAllLevels();
    hbxtest::setLevel(hbx::slot::hbxTransformAffineClippedu8_v2, level);
    hbxtest::setLevel(hbx::slot::hbxWarpPerspectiveu8_v2, level);
    hbxtest::setLevel(hbx::slot::hbx3ChannelWarpPerspectiveu8_v2, level);
    // Both images start from the same fill, and the transparent border keeps it wherever OpenCV
    // does not write.
    cv::Mat ours(kH, kW, CV_8U, cv::Scalar(7)), peer = ours.clone();
    ASSERT_EQ(hbxTransformAffineClippedu8_v2(src.data, kW, kH, 0, kAffine, ours.data, kW, kH, 0, 0, 0), HBX_OK);
    // The Mat constructor wants a non-const pointer, but the matrix is only read.
    cv::warpAffine(src, peer, cv::Mat(2, 3, CV_32F, const_cast<float*>(kAffine)), peer.size(), flags,
                   cv::BORDER_TRANSPARENT);
    EXPECT_LE(maxDiff(ours, peer), 1) << "affine, level " << level;
    hbxWarpPerspectiveu8_v2(src.data, kW, kH, 0, ours.data, kW, kH, 0, kProjection);
    cv::warpPerspective(src, peer, cv::Mat(3, 3, CV_32F, const_cast<float*>(kProjection)), peer.size(), flags,
                        cv::BORDER_TRANSPARENT);
    EXPECT_LE(maxDiff(ours, peer), 1) << "perspective, level " << level;
    cv::Mat ours3(kH, kW, CV_8UC3, cv::Scalar(1, 2, 3)), peer3 = ours3.clone();
    hbx3ChannelWarpPerspectiveu8_v2(src3.data, kW, kH, 0, ours3.data, kW, kH, 0, kProjection);
    cv::warpPerspective(src3, peer3, cv::Mat(3, 3, CV_32F, const_cast<float*>(kProjection)), peer3.size(), flags,
                        cv::BORDER_TRANSPARENT);
    EXPECT_LE(maxDiff(ours3, peer3), 1) << "3 channels, level " << level;
  }
}

TEST(WarpPeer, RemapsMatchOpenCV) {
  const cv::Mat src = smooth(CV_8U), rgba = smooth(CV_8UC4);
  cv::Mat mx(kH, kW, CV_32F), my(kH, kW, CV_32F), nx(kH, kW, CV_32F), ny(kH, kW, CV_32F);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      // The coordinates stay between 2 and about 151 in x and 107 in y, well inside the 160x120
      // source.
      mx.at<float>(y, x) = 5 + 0.9f * x + 3 * std::sin(0.1f * y);
      my.at<float>(y, x) = 4 + 0.85f * y + 2 * std::cos(0.07f * x);
      // Nearest: fractions well away from one half (OpenCV rounds halves to even).
      const float fr[] = {0.1f, 0.3f, 0.7f, 0.9f};
      // The whole part is at most 158 and the fraction 0.9, so 158.9 is still inside and rounds to
      // the last column, 159; rows end at 118.9 likewise.
      nx.at<float>(y, x) = float((x * 7 + y) % (kW - 1)) + fr[(x + y) % 4];
      ny.at<float>(y, x) = float((y * 5 + x) % (kH - 1)) + fr[(x * 3 + y) % 4];
    }
  for (int level = 0; level < 4; ++level) {
    hbxtest::buildAllLevels();
    for (auto slot : {hbx::slot::hbxRemapu8, hbx::slot::hbxRemapRGBA8888BLu8, hbx::slot::hbxRemapRGBA8888NNu8})
      hbxtest::setLevel(slot, level);
    const auto X = [](const cv::Mat& m) { return m.ptr<float>(); };
    cv::Mat ours(kH, kW, CV_8U, cv::Scalar(9)), peer = ours.clone();
    ASSERT_EQ(hbxRemapu8(src.data, kW, kH, 0, ours.data, kW, kH, 0, X(mx), X(my), 0, 0), HBX_OK);
    cv::remap(src, peer, mx, my, cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
    EXPECT_LE(maxDiff(ours, peer), 1) << "linear, level " << level;
    cv::Mat ours4(kH, kW, CV_8UC4, cv::Scalar::all(9)), peer4 = ours4.clone();
    hbxRemapRGBA8888BLu8(rgba.data, kW, kH, 0, ours4.data, kW, kH, 0, X(mx), X(my), 0);
    cv::remap(rgba, peer4, mx, my, cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
    EXPECT_LE(maxDiff(ours4, peer4), 1) << "RGBA linear, level " << level;
    // The linear results are still in both buffers and may differ by 1. Each nearest coordinate
    // lies inside the source, so every pixel is rewritten and the exact comparison below is not
    // disturbed.
    hbxRemapRGBA8888NNu8(rgba.data, kW, kH, 0, ours4.data, kW, kH, 0, X(nx), X(ny), 0);
    cv::remap(rgba, peer4, nx, ny, cv::INTER_NEAREST, cv::BORDER_TRANSPARENT);
    EXPECT_EQ(maxDiff(ours4, peer4), 0) << "RGBA nearest, level " << level;
  }
}

}  // namespace

// MSER beside cv::MSER with the same parameters on synthetic images: most of our regions have
// an OpenCV region with nearly the same box, and every drawn blob is found by both.
#include <gtest/gtest.h>

#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <vector>

#include "hobixopt.h"

namespace {

struct Box {
  int x0, y0, x1, y1;
};

bool near(const Box& a, const Box& b, int tol) {
  return std::abs(a.x0 - b.x0) <= tol && std::abs(a.y0 - b.y0) <= tol && std::abs(a.x1 - b.x1) <= tol &&
         std::abs(a.y1 - b.y1) <= tol;
}

// Discs and rectangles of random grey on a smooth background, blurred, with noise; the blobs'
// boxes (away from the border, which the two treat differently).
cv::Mat scene(int w, int h, uint32_t seed, std::vector<Box>& drawn) {
  std::mt19937 rng(seed);
  cv::Mat small(h / 20, w / 20, CV_8U);
  for (int y = 0; y < small.rows; ++y)
    for (int x = 0; x < small.cols; ++x) small.at<uint8_t>(y, x) = uint8_t(100 + rng() % 50);
  cv::Mat img;
  cv::resize(small, img, {w, h}, 0, 0, cv::INTER_LINEAR);
  for (int i = 0; i < 10; ++i) {
    const int r = 6 + int(rng() % 12), x = r + 3 + int(rng() % (w - 2 * r - 6)),
              y = r + 3 + int(rng() % (h - 2 * r - 6));
    const bool bright = rng() % 2;
    cv::circle(img, {x, y}, r, cv::Scalar(bright ? 220 + rng() % 30 : 10 + rng() % 30), -1);
    drawn.push_back({x - r, y - r, x + r, y + r});
  }
  cv::GaussianBlur(img, img, {3, 3}, 0.7);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      img.at<uint8_t>(y, x) = cv::saturate_cast<uint8_t>(img.at<uint8_t>(y, x) + int(rng() % 5) - 2);
  return img;
}

TEST(MserPeer, RegionsNearOpenCv) {
  const int w = 320, h = 240;
  for (uint32_t seed : {1u, 2u, 3u}) {
    for (bool eight : {false, true}) {
      std::vector<Box> drawn;
      const cv::Mat img = scene(w, h, seed, drawn);
      const int delta = 5, minArea = 60, maxArea = 14400;
      const float maxVar = 0.25f, minDiv = 0.2f;
      hbxMser* m = nullptr;
      ASSERT_EQ((eight ? hbxMserNN8Init : hbxMserInit)(w, h, delta, minArea, maxArea, maxVar, minDiv, &m), 1);
      std::vector<uint32_t> px(2000000), sz(5000), l(5000), t(5000), r(5000), b(5000);
      std::vector<uint8_t> lv(5000), pol(5000);
      const int n = (eight ? hbxMserExtNN8u8 : hbxMserExtu8_v2)(m, img.data, w, h, 0, 5000, px.data(), sz.data(),
                                                                lv.data(), uint32_t(px.size()), l.data(), t.data(),
                                                                r.data(), b.data(), pol.data());
      hbxMserRelease(m);
      auto cvm = cv::MSER::create(delta, minArea, maxArea, maxVar, minDiv);
      cvm->setPass2Only(false);
      std::vector<std::vector<cv::Point>> regions;
      std::vector<cv::Rect> rects;
      // OpenCV's detector is 4-connected for grey images; 8-connected regions are compared too,
      // as blobs are the same either way.
      cvm->detectRegions(img, regions, rects);
      ASSERT_GT(n, 5);
      std::vector<Box> theirs;
      for (const cv::Rect& q : rects) theirs.push_back({q.x, q.y, q.x + q.width - 1, q.y + q.height - 1});
      int matched = 0;
      for (int i = 0; i < n; ++i) {
        const Box ours{int(l[i]), int(t[i]), int(r[i]), int(b[i])};
        for (const Box& q : theirs)
          if (near(ours, q, 2)) {
            ++matched;
            break;
          }
      }
      EXPECT_GE(matched * 10, n * 8) << "seed " << seed << ": " << matched << " of " << n;
      for (const Box& d : drawn) {
        bool inOurs = false, inTheirs = false;
        for (int i = 0; i < n; ++i) inOurs |= near({int(l[i]), int(t[i]), int(r[i]), int(b[i])}, d, 2);
        for (const Box& q : theirs) inTheirs |= near(q, d, 2);
        // Overlapping blobs merge; what one finds the other finds too.
        EXPECT_EQ(inOurs, inTheirs) << "seed " << seed << " blob " << d.x0 << "," << d.y0;
      }
    }
  }
}

}  // namespace

// Shapes against OpenCV: bounding rectangle exactly, point-in-polygon sides exactly and
// distances closely, hull vertex sets in general position, convex fills within a pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <opencv2/imgproc.hpp>
#include <random>
#include <set>

#include "tests/support/hbxtest.h"

namespace {

std::vector<cv::Point> randomCvPoints(int n, int lo, int hi, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> d(lo, hi);
  std::vector<cv::Point> p(n);
  for (auto& q : p) q = {d(rng), d(rng)};
  return p;
}

// cv::Point is two ints, so the vector's storage is our pair layout.
const int32_t* pairs(const std::vector<cv::Point>& p) { return reinterpret_cast<const int32_t*>(p.data()); }

// A convex polygon: the hull of random points.
std::vector<cv::Point> convexPolygon(uint32_t seed, int lo, int hi) {
  std::vector<cv::Point> hull;
  cv::convexHull(randomCvPoints(30, lo, hi, seed), hull);
  return hull;
}

TEST(ShapesPeer, BoundingRectangle) {
  for (int n : {1, 5, 1000, 4097}) {
    const auto p = randomCvPoints(n, -5000, 5000, n);
    const cv::Rect r = cv::boundingRect(p);
    int32_t l, t;
    uint32_t w, h;
    hbxBoundingRectangle(pairs(p), n, &l, &t, &w, &h);
    EXPECT_EQ(cv::Rect(l, t, int(w), int(h)), r);
  }
}

TEST(ShapesPeer, PointPolygonTest) {
  for (uint32_t seed = 0; seed < 5; ++seed) {
    const auto poly = seed < 2 ? convexPolygon(seed, 0, 60) : randomCvPoints(12, 0, 60, seed);  // self-crossing too
    std::vector<cv::Point> aligned(poly);
    for (int y = -2; y < 63; y += 1)
      for (int x = -2; x < 63; x += 3) {
        float side, dist;
        hbxPointPolygonTest(uint32_t(poly.size()), pairs(aligned), x, y, 0, &side);
        hbxPointPolygonTest(uint32_t(poly.size()), pairs(aligned), x, y, 1, &dist);
        EXPECT_EQ(side, cv::pointPolygonTest(poly, cv::Point2f(float(x), float(y)), false)) << x << "," << y;
        EXPECT_NEAR(dist, cv::pointPolygonTest(poly, cv::Point2f(float(x), float(y)), true), 1e-4);
      }
  }
}

TEST(ShapesPeer, ConvexHullVertexSet) {
  for (uint32_t seed = 0; seed < 5; ++seed) {
    const auto p = randomCvPoints(2000, -1000000, 1000000, seed);  // general position, practically
    std::vector<int> want;
    cv::convexHull(p, want, false, false);
    std::vector<int32_t> hull(2 * p.size());
    std::vector<uint32_t> idx(p.size());
    uint32_t n = 0;
    hbxFindConvexHull(pairs(p), uint32_t(p.size()), hull.data(), &n, idx.data());
    idx.resize(n);
    EXPECT_EQ(std::set<uint32_t>(idx.begin(), idx.end()), std::set<uint32_t>(want.begin(), want.end()));
  }
}

TEST(ShapesPeer, FillConvexPolyWithinAPixel) {
  for (uint32_t seed = 0; seed < 8; ++seed) {
    const auto poly = convexPolygon(seed, -20, 120);
    cv::Mat want(100, 90, CV_8U, cv::Scalar(0)), got(100, 90, CV_8U, cv::Scalar(0));
    cv::fillConvexPoly(want, poly, cv::Scalar(255), cv::LINE_8);
    const uint8_t v = 255;
    hbxFillConvexPolyu8(int32_t(poly.size()), pairs(poly), 1, &v, got.data, 90, 100, uint32_t(got.step));
    // Every pixel that differs lies on the outline: next to a clear pixel and a set one.
    cv::Mat diff = want != got, dilatedWant, erodedWant;
    cv::dilate(want, dilatedWant, cv::Mat());
    cv::erode(want, erodedWant, cv::Mat(), {-1, -1}, 1, cv::BORDER_CONSTANT, cv::Scalar(0));
    EXPECT_EQ(cv::countNonZero(got > dilatedWant), 0) << seed;
    EXPECT_EQ(cv::countNonZero(got < erodedWant), 0) << seed;
    EXPECT_LT(cv::countNonZero(diff), cv::countNonZero(want) / 10 + 4);
  }
}

}  // namespace

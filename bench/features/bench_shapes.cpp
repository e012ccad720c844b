// Shapes at level 0 and level 1 beside OpenCV (one thread): bounding rectangle of 1,000,000
// points (beside a copy and a read pass of its 8 MB), hull of 100,000, a convex fill of a
// 1920x1080 image (beside a memset of its bytes) and point-in-polygon tests against a
// 1000-vertex polygon.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <vector>

#include "hobixopt.h"

namespace {

constexpr int kW = 1920, kH = 1080;

std::vector<cv::Point> randomPoints(int n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> d(-100000, 100000);
  std::vector<cv::Point> p(n);
  for (auto& q : p) q = {d(rng), d(rng)};
  return p;
}
const int32_t* pairs(const std::vector<cv::Point>& p) { return reinterpret_cast<const int32_t*>(p.data()); }

// A regular polygon of n vertices covering most of the image.
std::vector<cv::Point> polygon(int n) {
  std::vector<cv::Point> p(n);
  for (int i = 0; i < n; ++i)
    p[i] = {int(std::lround(kW / 2 + 1000 * std::cos(2 * M_PI * i / n))),
            int(std::lround(kH / 2 + 600 * std::sin(2 * M_PI * i / n)))};
  return p;
}

void setLevel(benchmark::State& st) {
  cv::setNumThreads(1);
  hbxSetOperationMode(st.range(0) ? HBX_OP_EXT_VECTOR : HBX_OP_EXT_REFERENCE);
}

void BM_BoundingRectangle(benchmark::State& st) {
  setLevel(st);
  const auto p = randomPoints(1000000, 1);
  int32_t l, t;
  uint32_t w, h;
  for (auto _ : st) hbxBoundingRectangle(pairs(p), uint32_t(p.size()), &l, &t, &w, &h), benchmark::DoNotOptimize(w);
}
void BM_BoundingRectangleOpenCv(benchmark::State& st) {
  cv::setNumThreads(1);
  const auto p = randomPoints(1000000, 1);
  for (auto _ : st) benchmark::DoNotOptimize(cv::boundingRect(p));
}

// The rectangle only reads its 8 MB: a copy of the same bytes, and a read pass over as many
// bytes (memchr for a byte that is absent), show what the memory allows.
void BM_BoundingRectangleMemcpy(benchmark::State& st) {
  const auto p = randomPoints(1000000, 1);
  std::vector<cv::Point> copy(p.size());
  for (auto _ : st) std::memcpy(copy.data(), p.data(), p.size() * sizeof(cv::Point)), benchmark::DoNotOptimize(copy.data());
}
void BM_BoundingRectangleReadPass(benchmark::State& st) {
  const std::vector<uint8_t> bytes(1000000 * sizeof(cv::Point), 0);
  for (auto _ : st) benchmark::DoNotOptimize(std::memchr(bytes.data(), 1, bytes.size()));
}

void BM_ConvexHull(benchmark::State& st) {
  setLevel(st);
  const auto p = randomPoints(100000, 2);
  std::vector<int32_t> hull(2 * p.size());
  std::vector<uint32_t> idx(p.size());
  uint32_t n;
  for (auto _ : st) hbxFindConvexHull(pairs(p), uint32_t(p.size()), hull.data(), &n, idx.data()), benchmark::DoNotOptimize(n);
}
void BM_ConvexHullOpenCv(benchmark::State& st) {
  cv::setNumThreads(1);
  const auto p = randomPoints(100000, 2);
  std::vector<int> hull;
  for (auto _ : st) cv::convexHull(p, hull, false, false), benchmark::DoNotOptimize(hull.data());
}

void BM_FillConvexPoly(benchmark::State& st) {
  setLevel(st);
  const auto p = polygon(64);
  const uint32_t ch = uint32_t(st.range(1));
  cv::Mat img(kH, kW, CV_8UC(ch), cv::Scalar::all(0));
  const uint8_t v[3] = {200, 100, 50};
  for (auto _ : st) hbxFillConvexPolyu8(int32_t(p.size()), pairs(p), ch, v, img.data, kW, kH, uint32_t(img.step));
}
void BM_FillConvexPolyOpenCv(benchmark::State& st) {
  cv::setNumThreads(1);
  const auto p = polygon(64);
  cv::Mat img(kH, kW, CV_8UC(int(st.range(1))), cv::Scalar::all(0));
  for (auto _ : st) cv::fillConvexPoly(img, p, cv::Scalar(200, 100, 50), cv::LINE_8);
}
// The bytes of the image's rows, for the byte-moving measure.
void BM_FillMemset(benchmark::State& st) {
  std::vector<uint8_t> img(size_t(kW) * kH * st.range(1));
  for (auto _ : st) std::memset(img.data(), 7, img.size()), benchmark::DoNotOptimize(img.data());
}

void BM_PointPolygonTest(benchmark::State& st) {
  setLevel(st);
  const auto p = polygon(1000);
  float r;
  int i = 0;
  for (auto _ : st) hbxPointPolygonTest(uint32_t(p.size()), pairs(p), i++ % kW, 500, int32_t(st.range(1)), &r), benchmark::DoNotOptimize(r);
}
void BM_PointPolygonTestOpenCv(benchmark::State& st) {
  cv::setNumThreads(1);
  const auto p = polygon(1000);
  int i = 0;
  for (auto _ : st) benchmark::DoNotOptimize(cv::pointPolygonTest(p, cv::Point2f(float(i++ % kW), 500), st.range(1) != 0));
}

}  // namespace

BENCHMARK(BM_BoundingRectangle)->Arg(0)->Arg(1);
BENCHMARK(BM_BoundingRectangleOpenCv)->Arg(0);
BENCHMARK(BM_BoundingRectangleMemcpy);
BENCHMARK(BM_BoundingRectangleReadPass);
BENCHMARK(BM_ConvexHull)->Arg(0)->Arg(1);
BENCHMARK(BM_ConvexHullOpenCv)->Arg(0);
BENCHMARK(BM_FillConvexPoly)->Args({0, 1})->Args({1, 1})->Args({0, 3})->Args({1, 3});
BENCHMARK(BM_FillConvexPolyOpenCv)->Args({0, 1})->Args({0, 3});
BENCHMARK(BM_FillMemset)->Args({0, 1})->Args({0, 3});
BENCHMARK(BM_PointPolygonTest)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1});
BENCHMARK(BM_PointPolygonTestOpenCv)->Args({0, 0})->Args({0, 1});
BENCHMARK_MAIN();

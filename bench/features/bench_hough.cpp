// Hough lines on the Canny edges of a 1920x1080 scene of random lines, at level 0 and level 1
// (reference and vector vote kernels) beside cv::HoughLines (one thread), one-degree steps; edge
// pixels of such a scene beside cv::Canny.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <vector>

#include "hobixopt.h"

namespace {

constexpr int kW = 1920, kH = 1080;
constexpr uint32_t kThreshold = 150;

cv::Mat edges() {
  cv::Mat img(kH, kW, CV_8U, cv::Scalar(0));
  std::mt19937 rng(4);
  for (int i = 0; i < 60; ++i)
    cv::line(img, {int(rng() % kW), int(rng() % kH)}, {int(rng() % kW), int(rng() % kH)}, cv::Scalar(255), 2);
  cv::Canny(img, img, 50, 150);
  return img;
}

void BM_HoughLine(benchmark::State& st) {
  hbxSetOperationMode(st.range(0) ? HBX_OP_EXT_VECTOR : HBX_OP_EXT_REFERENCE);
  const cv::Mat img = edges();
  std::vector<float> lines(2 * 1000);
  uint32_t n = 0;
  for (auto _ : st) {
    n = 1000;
    hbxHoughLineu8(img.data, kW, kH, uint32_t(img.step), float(CV_PI / 180), kThreshold, lines.data(), &n);
  }
  st.counters["lines"] = n;
  st.counters["edge_pixels"] = cv::countNonZero(img);
}

void BM_HoughLineOpenCv(benchmark::State& st) {
  cv::setNumThreads(1);
  const cv::Mat img = edges();
  std::vector<cv::Vec2f> lines;
  for (auto _ : st) cv::HoughLines(img, lines, 1, CV_PI / 180, kThreshold);
  st.counters["lines"] = double(lines.size());
}

// Edge pixels of the scene before edge detection, beside cv::Canny (3 x 3 Sobel, L1 or L2).
cv::Mat lines() {
  cv::Mat img(kH, kW, CV_8U, cv::Scalar(40));
  std::mt19937 rng(4);
  for (int i = 0; i < 60; ++i)
    cv::line(img, {int(rng() % kW), int(rng() % kH)}, {int(rng() % kW), int(rng() % kH)}, cv::Scalar(200), 3);
  cv::GaussianBlur(img, img, cv::Size(5, 5), 1.2);
  return img;
}

void BM_EdgePixels(benchmark::State& st) {
  hbxSetOperationMode(st.range(0) ? HBX_OP_EXT_VECTOR : HBX_OP_EXT_REFERENCE);
  const cv::Mat img = lines();
  std::vector<uint8_t> work(HBX_EDGE_PIXELS_WORK_BYTES(kW, kH));
  std::vector<uint32_t> px(2 * size_t(kW) * kH);
  uint32_t n = 0;
  for (auto _ : st)
    hbxImageDetectEdgePixelsu8(img.data, work.data(), uint32_t(img.step), 100, 250, kW, kH, uint32_t(st.range(1)), 1.0f,
                               kW * kH, &n, px.data());
  st.counters["edge_pixels"] = n;
}

void BM_CannyOpenCv(benchmark::State& st) {
  cv::setNumThreads(1);
  const cv::Mat img = lines();
  cv::Mat out;
  for (auto _ : st) cv::Canny(img, out, 100, 250, 3, st.range(0) != 0);
  st.counters["edge_pixels"] = cv::countNonZero(out);
}

}  // namespace

// Args: level (0 reference, 1 vector mode), norm (0 L1, 1 L2).
BENCHMARK(BM_EdgePixels)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CannyOpenCv)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HoughLine)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HoughLineOpenCv)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

// Hough lines on the Canny edges of a 1920x1080 scene of random lines, at level 0 and level 1
// (reference and vector vote kernels) beside cv::HoughLines (one thread), one-degree steps.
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

}  // namespace

BENCHMARK(BM_HoughLine)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HoughLineOpenCv)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

// Corners and descriptors on a 1920x1080 grey scene, level 0 and level 1 beside OpenCV
// (one thread).
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <vector>

#include "hobixopt.h"

namespace {

constexpr int kW = 1920, kH = 1080;

// Blocks of random grey on noise, blurred: corners at block corners, texture elsewhere.
const cv::Mat& scene() {
  static const cv::Mat m = [] {
    cv::Mat p(kH, kW, CV_8U);
    cv::randu(p, 90, 110);
    std::mt19937 rng(1);
    for (int i = 0; i < 20000; ++i) {
      const cv::Rect r(int(rng() % kW), int(rng() % kH), 3 + int(rng() % 30), 3 + int(rng() % 30));
      p(r & cv::Rect(0, 0, kW, kH)).setTo(int(rng() % 256));
    }
    cv::GaussianBlur(p, p, cv::Size(3, 3), 0.8);
    return p;
  }();
  return m;
}

void mode(benchmark::State& st) { hbxSetOperationMode(st.range(0) ? HBX_OP_EXT_VECTOR : HBX_OP_EXT_REFERENCE); }

void BM_Fast9(benchmark::State& st) {
  mode(st);
  const cv::Mat& img = scene();
  std::vector<uint32_t> xy(2 << 20);
  uint32_t n = 0;
  for (auto _ : st) hbxCornerFast9u8(img.data, kW, kH, kW, 20, 3, xy.data(), 1 << 20, &n);
  st.counters["corners"] = n;
}
BENCHMARK(BM_Fast9)->Arg(0)->Arg(1)->ArgName("level")->Unit(benchmark::kMillisecond);

void BM_Fast9_OpenCV(benchmark::State& st) {
  cv::setNumThreads(1);
  const cv::Mat& img = scene();
  std::vector<cv::KeyPoint> kp;
  for (auto _ : st) cv::FAST(img, kp, 20, true, cv::FastFeatureDetector::TYPE_9_16);
  st.counters["corners"] = double(kp.size());
}
BENCHMARK(BM_Fast9_OpenCV)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

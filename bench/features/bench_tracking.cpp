// Optical flow, tracking and motion per 1920x1080 frame: level 1 beside level 0 and OpenCV
// (one thread).
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/optflow/motempl.hpp>
#include <random>
#include <vector>

#include "hobixopt.h"

namespace {

constexpr uint32_t kW = 1920, kH = 1080;

cv::Mat silhouette(uint32_t seed) {
  cv::Mat m(kH, kW, CV_8U);
  std::mt19937 rng(seed);
  for (size_t i = 0; i < size_t{kW} * kH; ++i) m.data[i] = rng() % 3 == 0 ? 255 : 0;
  return m;
}

void BM_MotionHistory(benchmark::State& st) {
  hbxSetOperationMode(st.range(0) ? HBX_OP_EXT_VECTOR : HBX_OP_EXT_REFERENCE);
  const cv::Mat sil = silhouette(1);
  std::vector<int32_t> mhi(size_t{kW} * kH, 0);
  int32_t t = 0;
  for (auto _ : st) {
    hbxUpdateMotionHistoryu8s32(sil.data, kW, kH, 0, mhi.data(), 0, ++t, 5);
    benchmark::DoNotOptimize(mhi.data());
  }
}

void BM_MotionHistoryOpenCV(benchmark::State& st) {
  cv::setNumThreads(1);
  const cv::Mat sil = silhouette(1);
  cv::Mat mhi(kH, kW, CV_32F, cv::Scalar(0));
  double t = 0;
  for (auto _ : st) {
    cv::motempl::updateMotionHistory(sil, mhi, ++t, 5);
    benchmark::DoNotOptimize(mhi.data);
  }
}

}  // namespace

BENCHMARK(BM_MotionHistory)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MotionHistoryOpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

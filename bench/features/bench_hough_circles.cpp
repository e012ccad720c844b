// Hough circles at level 0, level 1 and on the GPU (PoCL here) beside OpenCV's gradient method
// (one thread) on a 1920x1080 image of 40 discs, radii 10 to 60.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <vector>

#include "hobixopt.h"

namespace {

// Draws one fixed scene of filled discs and times two circle detectors on it, reporting the number
// of circles found as a counter. Both benchmarks read the same image, built on first use, and the
// drawing stays outside the timed loops.
constexpr int kW = 1920, kH = 1080;

const cv::Mat& image() {
  static cv::Mat img = [] {
    cv::Mat m(kH, kW, CV_8U, cv::Scalar(30));
    std::mt19937 rng(9);
    for (int i = 0; i < 40; ++i)
      cv::circle(m, {int(60 + rng() % (kW - 120)), int(60 + rng() % (kH - 120))}, 20 + rng() % 30, cv::Scalar(200),
                 -1);
    return m;
  }();
  return img;
}

// Arg: 0 reference, 1 vector mode, 3 GPU mode.
void BM_HoughCircles(benchmark::State& st) {
  cv::setNumThreads(1);
  const int mode = int(st.range(0));
  hbxSetOperationMode(mode == 0 ? HBX_OP_EXT_REFERENCE : mode == 1 ? HBX_OP_EXT_VECTOR : HBX_OP_EXT_GPU);
  const cv::Mat& img = image();
  std::vector<uint8_t> work(HBX_HOUGH_CIRCLE_WORK_BYTES(kW, kH) + 16);
  // Moves up to the next 16-byte boundary: an address that is 5 modulo 16 gives (16 - 5) % 16 =
  // 11, an aligned one gives 0. The 16 spare bytes cover the shift.
  uint8_t* wk = work.data() + (16 - reinterpret_cast<uintptr_t>(work.data()) % 16) % 16;
  std::vector<int32_t> circles(3 * 200);
  uint32_t n = 0;
  for (auto _ : st) {
    // The count goes in as the room in circles (200 triples) and comes back as the number found,
    // so it is set again before each call.
    n = 200;
    hbxHoughCircleu8(img.data, kW, kH, kW, circles.data(), &n, 1500, 100, 10, 60, 20, 30, wk);
    benchmark::DoNotOptimize(circles.data());
  }
  st.counters["circles"] = n;
}

void BM_HoughCirclesOpenCv(benchmark::State& st) {
  cv::setNumThreads(1);
  const cv::Mat& img = image();
  std::vector<cv::Vec3f> circles;
  for (auto _ : st) {
    cv::HoughCircles(img, circles, cv::HOUGH_GRADIENT, 1, 20, 100, 20, 10, 60);
    benchmark::DoNotOptimize(circles.data());
  }
  st.counters["circles"] = double(circles.size());
}

BENCHMARK(BM_HoughCircles)->Arg(0)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HoughCirclesOpenCv)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

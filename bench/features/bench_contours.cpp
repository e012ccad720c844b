// Contour finding on a 1920x1080 binary image with a few thousand objects, beside OpenCV.
// Ours binarises and labels its input in place, so every run first copies the picture back
// (OpenCV copies and pads its input internally).
#include <benchmark/benchmark.h>

#include <cstring>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <vector>

#include "hobixopt.h"

namespace {

constexpr int kW = 1920, kH = 1080;

// The picture is drawn once, on the first call, and shared by all benchmarks. The fixed seed makes
// it the same in every run.
const cv::Mat& picture() {
  static const cv::Mat m = [] {
    cv::Mat p(kH, kW, CV_8U, cv::Scalar(0));
    std::mt19937 rng(1);
    for (int i = 0; i < 3000; ++i) {
      const cv::Point c(int(rng() % kW), int(rng() % kH));
      // Radii run from 2 to 10.
      const int r = 2 + int(rng() % 9);
      cv::circle(p, c, r, cv::Scalar(255), cv::FILLED);
      // Only radii of 6 and more can get a hole, about half of them. The hole's radius is 3 less,
      // so r = 6 leaves a hole of radius 3 and a rim about 3 pixels wide.
      if (r > 5 && rng() % 2) cv::circle(p, c, r - 3, cv::Scalar(0), cv::FILLED);  // rings
    }
    // The finds clear the outer frame; OpenCV keeps it.
    p.row(0).setTo(0);
    p.row(kH - 1).setTo(0);
    p.col(0).setTo(0);
    p.col(kW - 1).setTo(0);
    return p;
  }();
  return m;
}

// Working memory for the finds, allocated outside the timed loop. The arrays kept per contour have
// 1 << 16 entries, the same limit that is passed to the calls; hier has four values for each.
struct Buffers {
  std::vector<uint8_t> img = std::vector<uint8_t>(size_t{kW} * kH);
  // pts is one pool of 1 << 23 values shared by all contours, and its size is passed along with
  // it.
  std::vector<uint32_t> counts = std::vector<uint32_t>(1 << 16), holes = counts, pts = std::vector<uint32_t>(1 << 23);
  std::vector<uint32_t*> starts = std::vector<uint32_t*>(1 << 16);
  std::vector<int32_t> hier = std::vector<int32_t>(4 << 16);
  // Allocated for the image width, so it belongs to images kW wide; the destructor gives it back.
  hbxContourHandle* handle = hbxFindContoursAllocate(kW);
  ~Buffers() { hbxFindContoursDelete(handle); }
};

template <bool External>
void BM_Hobixopt(benchmark::State& st) {
  hbxSetOperationMode(st.range(0) ? HBX_OP_EXT_VECTOR : HBX_OP_EXT_REFERENCE);
  Buffers b;
  uint32_t n = 0;
  for (auto _ : st) {
    // A single copy is enough because a Mat that allocates its own memory has no padding between
    // rows. These 2073600 bytes are copied inside the timed loop.
    std::memcpy(b.img.data(), picture().data, b.img.size());
    // External is a template constant, so the branch costs nothing per run. Only the external find
    // takes the hierarchy array.
    if (External)
      hbxFindContoursExternalu8(b.img.data(), kW, kH, 0, 1 << 16, &n, b.counts.data(), b.starts.data(), b.pts.data(),
                                uint32_t(b.pts.size()), b.hier.data(), b.handle);
    else
      hbxFindContoursListu8(b.img.data(), kW, kH, 0, 1 << 16, &n, b.counts.data(), b.starts.data(), b.pts.data(),
                            uint32_t(b.pts.size()), b.handle);
    benchmark::DoNotOptimize(n);
  }
  // The count from the last run, to be held against the one OpenCV reports.
  st.counters["contours"] = n;
}

template <int Mode>
void BM_OpenCV(benchmark::State& st) {
  cv::setNumThreads(1);
  std::vector<std::vector<cv::Point>> contours;
  std::vector<cv::Vec4i> hier;
  for (auto _ : st) {
    // CHAIN_APPROX_NONE keeps every border point instead of compressing straight runs to their end
    // points.
    cv::findContours(picture(), contours, hier, Mode, cv::CHAIN_APPROX_NONE);
    benchmark::DoNotOptimize(contours.data());
  }
  st.counters["contours"] = double(contours.size());
}

BENCHMARK_TEMPLATE(BM_Hobixopt, true)->Name("External/hobixopt")->ArgName("level")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_OpenCV, cv::RETR_EXTERNAL)->Name("External/opencv")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Hobixopt, false)->Name("List/hobixopt")->ArgName("level")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_OpenCV, cv::RETR_LIST)->Name("List/opencv")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

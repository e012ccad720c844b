// Line segments of a 1920x1080 scene of filled shapes, at level 0 and level 1 beside OpenCV's
// line segment detector (one thread, standard refinement off).
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <vector>

#include "hobixopt.h"

namespace {

// Builds the same blurred scene of random filled rectangles for two detectors and times only the
// detection, with the segment count reported as a counter. The fixed seed makes both see equal
// pixels.
constexpr int kW = 1920, kH = 1080;

cv::Mat scene() {
  cv::Mat img(kH, kW, CV_8U, cv::Scalar(60));
  std::mt19937 rng(6);
  for (int i = 0; i < 80; ++i) {
    const cv::Point a(int(rng() % kW), int(rng() % kH));
    // Grey levels run from 30 to 229 over a background of 60, and offsets of up to 299 x 199 may
    // reach past the image, where OpenCV clips the fill.
    cv::rectangle(img, a, a + cv::Point(int(rng() % 300), int(rng() % 200)), cv::Scalar(double(rng() % 200 + 30)), -1);
  }
  cv::GaussianBlur(img, img, cv::Size(3, 3), 0.8);
  return img;
}

void BM_LineSegments(benchmark::State& st) {
  hbxSetOperationMode(st.range(0) ? HBX_OP_EXT_VECTOR : HBX_OP_EXT_REFERENCE);
  const cv::Mat img = scene();
  std::vector<hbxLineSegment> segs(20000);
  uint32_t n = 0;
  for (auto _ : st) {
    // The count passes the room of 20,000 in and the number found out, so it is restored before
    // each call.
    n = uint32_t(segs.size());
    hbxImageDetectLineSegmentsu8(img.data, uint32_t(img.step), 0, 0.92f, kW, kH, 20, 12, segs.data(), &n);
  }
  st.counters["segments"] = n;
}

void BM_LineSegmentsOpenCv(benchmark::State& st) {
  cv::setNumThreads(1);
  const cv::Mat img = scene();
  auto lsd = cv::createLineSegmentDetector(cv::LSD_REFINE_NONE);
  std::vector<cv::Vec4f> lines;
  for (auto _ : st) lsd->detect(img, lines);
  st.counters["segments"] = double(lines.size());
}

}  // namespace

BENCHMARK(BM_LineSegments)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineSegmentsOpenCv)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

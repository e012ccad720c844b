// Contour drawing at level 0 and level 1 beside OpenCV's drawContours (one thread): every
// border of a 1920x1080 image of filled circles, thickness 1, grey and three channels.
#include <benchmark/benchmark.h>

#include <climits>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <vector>

#include "hobixopt.h"

namespace {

// The contours are found once, on first use, and kept in two forms: the library's arrays of counts
// and pointers, and OpenCV's vectors of points. Both benchmarks therefore draw the same borders,
// and neither the search nor the conversion is timed. The library benchmark takes the level and
// the channel count as arguments, the OpenCV one just the channel count.
constexpr int kW = 1920, kH = 1080;

struct Contours {
  uint32_t count = 0;
  std::vector<uint32_t> counts, words;
  // One pointer per contour to its x, y pairs. The search is given words as its point storage, so
  // words must be neither resized nor freed while these are in use.
  std::vector<uint32_t*> starts;
  std::vector<std::vector<cv::Point>> cv;
};

const Contours& contours() {
  static Contours c = [] {
    Contours r;
    cv::Mat img(kH, kW, CV_8U, cv::Scalar(0));
    std::mt19937 rng(3);
    for (int i = 0; i < 400; ++i)
      cv::circle(img, {int(rng() % kW), int(rng() % kH)}, 4 + rng() % 40, cv::Scalar(255), -1);
    const uint32_t maxContours = 100000;
    r.counts.resize(maxContours);
    r.starts.resize(maxContours);
    r.words.resize(size_t{kW} * kH);
    hbxContourHandle* h = hbxFindContoursAllocate(kW);
    hbxFindContoursListu8(img.data, kW, kH, kW, maxContours, &r.count, r.counts.data(), r.starts.data(),
                          r.words.data(), uint32_t(r.words.size()), h);
    hbxFindContoursDelete(h);
    r.cv.resize(r.count);
    for (uint32_t k = 0; k < r.count; ++k)
      for (uint32_t i = 0; i < r.counts[k]; ++i) r.cv[k].push_back({int(r.starts[k][2 * i]), int(r.starts[k][2 * i + 1])});
    return r;
  }();
  return c;
}

void BM_DrawContours(benchmark::State& st) {
  cv::setNumThreads(1);
  // Set before contours() is called, so the first benchmark to run also decides the level at which
  // the contours are searched; later ones reuse the result.
  hbxSetOperationMode(st.range(0) ? HBX_OP_EXT_VECTOR : HBX_OP_EXT_REFERENCE);
  const Contours& c = contours();
  const int ch = int(st.range(1));
  // The image is not cleared between iterations: each one draws the same pixels again, so clearing
  // costs nothing in the timing.
  cv::Mat img(kH, kW, ch == 1 ? CV_8U : CV_8UC3, cv::Scalar::all(0));
  for (auto _ : st) {
    if (ch == 1)
      hbxDrawContouru8(img.data, kW, kH, 0, -1, 0, &c.count, c.counts.data(), nullptr, c.starts.data(), nullptr, 0,
                       0, 200, 1);
    else
      hbxDrawContourInterleavedu8(img.data, kW, kH, 0, -1, 0, &c.count, c.counts.data(), nullptr, c.starts.data(),
                                  nullptr, 0, 0, 200, 1, nullptr, 100, nullptr, 50);
    benchmark::ClobberMemory();
  }
  st.counters["contours"] = c.count;
}

void BM_DrawContoursOpenCv(benchmark::State& st) {
  cv::setNumThreads(1);
  const Contours& c = contours();
  const int ch = int(st.range(0));
  cv::Mat img(kH, kW, ch == 1 ? CV_8U : CV_8UC3, cv::Scalar::all(0));
  for (auto _ : st) {
    // Index -1 draws every contour, and the three colour values match those passed to the
    // interleaved call; a grey image uses only the first.
    cv::drawContours(img, c.cv, -1, cv::Scalar(200, 100, 50), 1, cv::LINE_8, cv::noArray(), INT_MAX);
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_DrawContours)->Args({0, 1})->Args({1, 1})->Args({0, 3})->Args({1, 3});
BENCHMARK(BM_DrawContoursOpenCv)->Arg(1)->Arg(3);

}  // namespace

BENCHMARK_MAIN();

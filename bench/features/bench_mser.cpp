// MSER of a 1920x1080 natural-ish image (smooth shading, blobs, blur and grain) at level 0 and
// level 1 beside cv::MSER::detectRegions (one thread), all with delta 5, areas 60 .. 14400,
// variation 0.25 and diversity 0.2; boxes are reported by all.
#include <benchmark/benchmark.h>

#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <vector>

#include "hobixopt.h"

namespace {

// Times region extraction by the library, with two neighbourhood choices, and by OpenCV on one
// synthetic scene, and reports the region count of the last iteration. The library works through a
// handle that is created before the loop, reused by each iteration and released after it, with
// output arrays allocated up front at fixed capacities.
constexpr int kW = 1920, kH = 1080;
constexpr uint32_t kMaxRegions = 100000, kMaxPixels = 1u << 25;

cv::Mat scene() {
  std::mt19937 rng(7);
  cv::Mat coarse(kH / 16, kW / 16, CV_8U), img;
  for (int y = 0; y < coarse.rows; ++y)
    for (int x = 0; x < coarse.cols; ++x) coarse.at<uint8_t>(y, x) = uint8_t(rng() % 256);
  cv::resize(coarse, img, {kW, kH}, 0, 0, cv::INTER_CUBIC);
  for (int i = 0; i < 400; ++i)
    cv::circle(img, {int(rng() % kW), int(rng() % kH)}, 3 + int(rng() % 25), cv::Scalar(double(rng() % 256)), -1);
  cv::GaussianBlur(img, img, {3, 3}, 0.8);
  // Adds grain of -4 to 4 grey levels; saturate_cast clamps at the ends, so 2 - 4 becomes 0
  // instead of wrapping to 254.
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      img.at<uint8_t>(y, x) = cv::saturate_cast<uint8_t>(img.at<uint8_t>(y, x) + int(rng() % 9) - 4);
  return img;
}

// Members are initialised in declaration order, so sz must stand before l, t, r and b, and lv
// before pol, which copy them for their size. px alone takes 2^25 * 4 bytes = 128 MiB.
struct Out {
  std::vector<uint32_t> px = std::vector<uint32_t>(kMaxPixels), sz = std::vector<uint32_t>(kMaxRegions), l = sz, t = sz,
                        r = sz, b = sz;
  std::vector<uint8_t> lv = std::vector<uint8_t>(kMaxRegions), pol = lv;
};

// Arg 0: level (0 or 1); arg 1: 8-connected.
void BM_Mser(benchmark::State& st) {
  hbxSetOperationMode(st.range(0) ? HBX_OP_EXT_VECTOR : HBX_OP_EXT_REFERENCE);
  // One flag picks both the init and the extraction function, so the handle goes to the matching
  // variant.
  const bool nn8 = st.range(1);
  const cv::Mat img = scene();
  hbxMser* h = nullptr;
  (nn8 ? hbxMserNN8Init : hbxMserInit)(kW, kH, 5, 60, 14400, 0.25f, 0.2f, &h);
  Out o;
  int32_t n = 0;
  for (auto _ : st)
    n = (nn8 ? hbxMserExtNN8u8 : hbxMserExtu8_v2)(h, img.data, kW, kH, 0, kMaxRegions, o.px.data(), o.sz.data(),
                                                  o.lv.data(), kMaxPixels, o.l.data(), o.t.data(), o.r.data(),
                                                  o.b.data(), o.pol.data());
  st.counters["regions"] = n;
  hbxMserRelease(h);
}

void BM_MserOpenCv(benchmark::State& st) {
  cv::setNumThreads(1);
  const cv::Mat img = scene();
  auto m = cv::MSER::create(5, 60, 14400, 0.25, 0.2);
  std::vector<std::vector<cv::Point>> regions;
  std::vector<cv::Rect> boxes;
  for (auto _ : st) m->detectRegions(img, regions, boxes);
  st.counters["regions"] = double(regions.size());
}

}  // namespace

BENCHMARK(BM_Mser)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MserOpenCv)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

// Flood fill of a 1920x1080 image that one region covers but for scattered barriers, at level 0
// and level 1 beside cv::floodFill (one thread, mask only; every run clears the mask first), the
// same on narrow regions, and region growing of the same image.
#include <benchmark/benchmark.h>

#include <cstring>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <vector>

#include "hobixopt.h"

namespace {

constexpr int kW = 1920, kH = 1080;

cv::Mat scene() {
  cv::Mat img(kH, kW, CV_8U);
  std::mt19937 rng(3);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) img.at<uint8_t>(y, x) = uint8_t(100 + rng() % 5);
  for (int i = 0; i < 2000; ++i) cv::circle(img, {int(rng() % kW), int(rng() % kH)}, 6, cv::Scalar(250), -1);
  return img;
}

void BM_FloodfillSimple(benchmark::State& st) {
  hbxSetOperationMode(st.range(0) ? HBX_OP_EXT_VECTOR : HBX_OP_EXT_REFERENCE);
  const cv::Mat img = scene();
  std::vector<uint8_t> mask(size_t(kW) * kH), work(HBX_FLOODFILL_WORK_BYTES(kW, kH));
  hbxConnectedComponent c;
  for (auto _ : st) {
    std::memset(mask.data(), 0, mask.size());
    hbxFloodfillSimpleu8(img.data, kW, kH, 0, mask.data(), 0, 0, 0, 1, &c, 4, work.data());
  }
  st.counters["area"] = c.area;
}

void BM_FloodfillMerged(benchmark::State& st) {
  hbxSetOperationMode(st.range(0) ? HBX_OP_EXT_VECTOR : HBX_OP_EXT_REFERENCE);
  const cv::Mat img = scene();
  std::vector<uint8_t> mask(size_t(kW) * kH);
  for (auto _ : st) {
    std::memset(mask.data(), 0, mask.size());
    hbxFloodfillMergedu8(img.data, kW, kH, 0, mask.data(), 0, 0, 0, 4, 4, 1);
  }
}

void BM_FloodfillOpenCv(benchmark::State& st) {
  cv::setNumThreads(1);
  cv::Mat img = scene();
  cv::Mat mask(kH + 2, kW + 2, CV_8U);
  const int fixed = st.range(0) ? cv::FLOODFILL_FIXED_RANGE : 0;
  int area = 0;
  for (auto _ : st) {
    mask.setTo(0);
    area = cv::floodFill(img, mask, {0, 0}, cv::Scalar(), nullptr, cv::Scalar(4), cv::Scalar(4),
                         4 | cv::FLOODFILL_MASK_ONLY | (1 << 8) | fixed);
  }
  st.counters["area"] = area;
}

// Narrow regions, the hard case for a fill that works on whole words of pixels: a band six
// pixels wide along a diagonal (kind 0), and corridors one pixel wide joined at alternate ends
// (kind 1, a million pixels in 960 columns). Fixed range (the simple fill) or floating range
// (the merged fill), level 0 or 1 beside OpenCV (level -1).
cv::Mat corridors(int kind) {
  cv::Mat img(kH, kW, CV_8U);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const bool wall = kind == 0 ? (x / 2 + y) % 4 == 0 : x % 2 == 1 && y != ((x / 2) % 2 == 0 ? kH - 1 : 0);
      img.at<uint8_t>(y, x) = wall ? 200 : 10;
    }
  return img;
}

void BM_FloodfillNarrow(benchmark::State& st) {
  cv::setNumThreads(1);
  const int level = int(st.range(0));
  const cv::Mat img = corridors(int(st.range(1)));
  const int sx = st.range(1) ? 0 : 901, sy = st.range(1) ? 0 : 500;
  const bool floating = st.range(2);
  std::vector<uint8_t> mask(size_t(kW) * kH), work(HBX_FLOODFILL_WORK_BYTES(kW, kH));
  cv::Mat cvMask(kH + 2, kW + 2, CV_8U);
  hbxConnectedComponent c{};
  if (level >= 0) hbxSetOperationMode(level ? HBX_OP_EXT_VECTOR : HBX_OP_EXT_REFERENCE);
  for (auto _ : st) {
    if (level < 0) {
      cvMask.setTo(0);
      c.area = cv::floodFill(img, cvMask, {sx, sy}, cv::Scalar(), nullptr, cv::Scalar(5), cv::Scalar(5),
                             4 | cv::FLOODFILL_MASK_ONLY | (1 << 8) | (floating ? 0 : cv::FLOODFILL_FIXED_RANGE));
    } else if (floating) {
      std::memset(mask.data(), 0, mask.size());
      hbxFloodfillMergedu8(img.data, kW, kH, 0, mask.data(), 0, sx, sy, 5, 5, 1);
    } else {
      std::memset(mask.data(), 0, mask.size());
      hbxFloodfillSimpleu8(img.data, kW, kH, 0, mask.data(), 0, sx, sy, 1, &c, 5, work.data());
    }
  }
  if (!floating || level < 0) st.counters["area"] = c.area;
}

// Region growing beside connected-component labelling of a thresholded image (a workload peer:
// it labels 8-connected components of a binary image, not similarity regions).
void BM_RegionGrow(benchmark::State& st) {
  hbxSetOperationMode(st.range(0) ? HBX_OP_EXT_VECTOR : HBX_OP_EXT_REFERENCE);
  const cv::Mat img = scene();
  std::vector<int32_t> labels(size_t(kW) * kH);
  uint32_t n = 0;
  for (auto _ : st) hbxImageSegmentationRegionGrow(img.data, kW, kH, 0, 1, 4, 0, labels.data(), 0, &n);
  st.counters["regions"] = n;
}

void BM_ConnectedComponentsOpenCv(benchmark::State& st) {
  cv::setNumThreads(1);
  const cv::Mat img = scene() > 200;
  cv::Mat labels;
  int n = 0;
  for (auto _ : st) n = cv::connectedComponents(img, labels, 8, CV_32S);
  st.counters["regions"] = n;
}

}  // namespace

BENCHMARK(BM_RegionGrow)->Arg(0);
BENCHMARK(BM_ConnectedComponentsOpenCv);
BENCHMARK(BM_FloodfillSimple)->Arg(0)->Arg(1);
BENCHMARK(BM_FloodfillOpenCv)->Arg(1);  // fixed range, as the simple fill
BENCHMARK(BM_FloodfillMerged)->Arg(0)->Arg(1);
BENCHMARK(BM_FloodfillOpenCv)->Arg(0);  // floating range, as the merged fill
BENCHMARK(BM_FloodfillNarrow)->ArgsProduct({{0, 1, -1}, {0, 1}, {0, 1}});
BENCHMARK_MAIN();

// Code-book update and difference per 640x480 frame, beside OpenCV's MOG2 subtractor (a
// different model, for scale).
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/video/background_segm.hpp>
#include <random>
#include <vector>

#include "hobixopt.h"

namespace {

constexpr uint32_t kW = 640, kH = 480;

// A textured background with noise of +-3 per frame.
std::vector<std::vector<uint8_t>> frames() {
  // The fixed seed gives both code-book benchmarks and MOG2 the same 16 frames.
  std::mt19937 rng(2);
  std::vector<uint8_t> bg(3 * kW * kH);
  // The background stays within 40 to 199, so noise of 3 either way gives 37 to 202 and the byte
  // never wraps. For example, i = 1 gives 40 + 79 = 119.
  for (size_t i = 0; i < bg.size(); ++i) bg[i] = uint8_t(40 + (i * 7919) % 160);
  std::vector<std::vector<uint8_t>> out(16, bg);
  for (auto& f : out)
    for (uint8_t& v : f) v = uint8_t(v + int(rng() % 7) - 3);
  return out;
}

// A model that has already seen all 16 frames before timing starts, together with the frames
// themselves.
struct Learned {
  // Must be declared before map: the initialiser of map passes &model to the create call, and a
  // later nullptr initialiser would wipe the pointer it stored.
  hbxBGCodeBookModel* model = nullptr;
  hbxBGCodeWord** map = hbxCreateBGCodeBookModel(kW, kH, &model);
  std::vector<std::vector<uint8_t>> video = frames();
  int32_t out = 0;
  Learned() {
    for (const auto& f : video) hbxBGCodeBookUpdateu8(model, f.data(), kW, kH, 0, nullptr, 0, map, &out);
  }
  ~Learned() { hbxReleaseBGCodeBookModel(&model); }
};

void BM_Update(benchmark::State& st) {
  // The mode is set before Learned is built, so learning runs in the same mode as the timed loop.
  hbxSetOperationMode(st.range(0) ? HBX_OP_EXT_VECTOR : HBX_OP_EXT_REFERENCE);
  Learned l;
  size_t i = 0;
  for (auto _ : st) {
    // The frames are replayed in a ring, and the model goes on being updated while it is timed.
    hbxBGCodeBookUpdateu8(l.model, l.video[i++ % l.video.size()].data(), kW, kH, 0, nullptr, 0, l.map, &l.out);
    benchmark::DoNotOptimize(l.out);
  }
}

void BM_Diff(benchmark::State& st) {
  hbxSetOperationMode(st.range(0) ? HBX_OP_EXT_VECTOR : HBX_OP_EXT_REFERENCE);
  Learned l;
  std::vector<uint8_t> fg(kW * kH);
  size_t i = 0;
  for (auto _ : st) {
    hbxBGCodeBookDiffu8(l.model, l.video[i++ % l.video.size()].data(), kW, kH, 0, fg.data(), 0, l.map, &l.out);
    benchmark::DoNotOptimize(l.out);
  }
  // The value left by the last difference, shown so that the two levels can be compared by result
  // as well as by time.
  st.counters["foreground"] = l.out;
}

void BM_MOG2(benchmark::State& st) {
  cv::setNumThreads(1);
  auto mog = cv::createBackgroundSubtractorMOG2();
  std::vector<std::vector<uint8_t>> video = frames();
  cv::Mat fg;
  // Warms the subtractor with the same 16 frames that the code book learns from. The Mat only
  // wraps the vector's data.
  for (auto& f : video) mog->apply(cv::Mat(kH, kW, CV_8UC3, f.data()), fg);
  size_t i = 0;
  for (auto _ : st) {
    mog->apply(cv::Mat(kH, kW, CV_8UC3, video[i++ % video.size()].data()), fg);
    benchmark::DoNotOptimize(fg.data);
  }
}

BENCHMARK(BM_Update)->Name("CodeBookUpdate/hobixopt")->ArgName("level")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Diff)->Name("CodeBookDiff/hobixopt")->ArgName("level")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MOG2)->Name("MOG2Apply/opencv")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

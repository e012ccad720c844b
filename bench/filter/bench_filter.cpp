// Smoothing and thresholds on a 1920x1080 8-bit image, single-threaded: levels 0, 1 and 3
// of each operation beside the OpenCV call a user would pick instead.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <string>
#include <vector>

#include "hobixopt.h"
#include "bench/bench_main.h"
#include "runtime/frame.h"

namespace {

// Times smoothing and threshold kernels, with raw source and destination pointers passed to both
// the operation and its OpenCV peer. registerAll, called through benchMain, gives registerOp a
// list of slots per operation; a level entry moves the whole list to its level through
// selectLevel, then loops over the operation. The tables are global and keep the last level
// written, so that selection has to come before the loop in each level entry.
constexpr uint32_t kW = 1920, kH = 1080;

struct Images {
  // Unsigned sizes beside an int type keep these braces from matching the initializer-list
  // constructor of cv::Mat; int sizes would select it.
  cv::Mat src{kH, kW, CV_8U}, dst{kH, kW, CV_8U};
  Images() { cv::randu(src, 0, 256); }
};
Images& images() {
  static Images im;
  return im;
}

// Puts the slots of one operation (and the slots it blurs through) at `level`, with the
// kernel pointers that level runs.
void selectLevel(const std::vector<hbx::SlotRef>& slots, int level) {
  // The index goes straight into hbxImplTable without a look at the slot's internal flag, so the
  // slots given here must belong to that table.
  for (hbx::SlotRef s : slots) hbxImplTable[s.index] = level;
  level == 0 ? uCHelper() : uVHelper();
}

using Op = std::function<void(const uint8_t*, uint8_t*)>;

// The callables and the slot list are captured by value because the entries run after this call
// has ended.
void registerOp(const std::string& name, std::vector<hbx::SlotRef> slots, Op op, Op peer) {
  for (int level : {0, 1, 3})
    benchmark::RegisterBenchmark((name + "/level" + std::to_string(level)).c_str(), [=](benchmark::State& st) {
      selectLevel(slots, level);
      Images& im = images();
      for (auto _ : st) {
        op(im.src.data, im.dst.data);
        benchmark::ClobberMemory();
      }
      // Counts one byte per source pixel, 2,073,600 per iteration. The product is formed in 64
      // bits, since 1036 iterations already pass 2^31.
      st.SetBytesProcessed(int64_t(st.iterations()) * kW * kH);
    })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark((name + "/OpenCV").c_str(), [=](benchmark::State& st) {
    Images& im = images();
    for (auto _ : st) {
      peer(im.src.data, im.dst.data);
      benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * kW * kH);
  })->Unit(benchmark::kMillisecond);
}

// Makes a header over the caller's memory without copying or owning it. Size and type match what
// the OpenCV calls produce, so they write into the buffer in place instead of allocating. The cast
// is needed because the constructor takes a non-const pointer; source wrappers are used as inputs
// only.
cv::Mat wrap(const uint8_t* p) { return cv::Mat(kH, kW, CV_8U, const_cast<uint8_t*>(p)); }

void registerAll() {
  namespace s = hbx::slot;
  // Sigma 0 lets OpenCV derive the width from the kernel size; for 3 the weights are 1/4, 1/2,
  // 1/4.
  registerOp("GaussianBlur3x3", {s::hbxFilterGaussian3x3u8},
             [](auto a, auto b) { hbxFilterGaussian3x3u8_v2(a, kW, kH, 0, b, 0, 1); },
             [](auto a, auto b) { cv::Mat d = wrap(b); cv::GaussianBlur(wrap(a), d, cv::Size(3, 3), 0); });
  registerOp("GaussianBlur5x5", {s::hbxFilterGaussian5x5u8},
             [](auto a, auto b) { hbxFilterGaussian5x5u8_v2(a, kW, kH, 0, b, 0, 1); },
             [](auto a, auto b) { cv::Mat d = wrap(b); cv::GaussianBlur(wrap(a), d, cv::Size(5, 5), 0); });
  registerOp("blur3x3", {s::hbxBoxFilter3x3u8}, [](auto a, auto b) { hbxBoxFilter3x3u8(a, kW, kH, kW, b, kW); },
             [](auto a, auto b) { cv::Mat d = wrap(b); cv::blur(wrap(a), d, cv::Size(3, 3)); });
  registerOp("blur5x5", {s::hbxBoxFilter5x5u8}, [](auto a, auto b) { hbxBoxFilter5x5u8(a, kW, kH, kW, b, kW); },
             [](auto a, auto b) { cv::Mat d = wrap(b); cv::blur(wrap(a), d, cv::Size(5, 5)); });
  registerOp("medianBlur3x3", {s::hbxFilterMedian3x3u8},
             [](auto a, auto b) { hbxFilterMedian3x3u8_v2(a, kW, kH, 0, b, 0); },
             [](auto a, auto b) { cv::Mat d = wrap(b); cv::medianBlur(wrap(a), d, 3); });
  // The peer maps values above 127 to 255 and the rest to 0: 127 gives 0, 128 gives 255.
  registerOp("threshold", {s::hbxFilterThresholdu8}, [](auto a, auto b) { hbxFilterThresholdu8_v2(a, kW, kH, 0, b, 0, 127); },
             [](auto a, auto b) { cv::Mat d = wrap(b); cv::threshold(wrap(a), d, 127, 255, cv::THRESH_BINARY); });
  // Two slots, so that the 5x5 mean underneath runs at the same level as the threshold itself.
  registerOp("adaptiveThresholdMean5x5", {s::hbxAdaptiveThresholdMean5x5u8, s::hbxBoxFilter5x5u8},
             [](auto a, auto b) { hbxAdaptiveThresholdMean5x5u8(a, kW, kH, 0, 255, HBX_THRESHOLD_ABOVE, 3, b, 0); },
             [](auto a, auto b) {
               cv::Mat d = wrap(b);
               // Block size 5 and offset 3: a pixel becomes 255 when it exceeds the local mean
               // minus 3. With a mean of 100, 98 gives 255 and 97 gives 0.
               cv::adaptiveThreshold(wrap(a), d, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY, 5, 3);
             });
  registerOp("adaptiveThresholdGaussian5x5", {s::hbxAdaptiveThresholdGaussian5x5u8, s::hbxFilterGaussian5x5u8},
             [](auto a, auto b) { hbxAdaptiveThresholdGaussian5x5u8(a, kW, kH, 0, 255, HBX_THRESHOLD_ABOVE, 3, b, 0); },
             [](auto a, auto b) {
               cv::Mat d = wrap(b);
               cv::adaptiveThreshold(wrap(a), d, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY, 5, 3);
             });
}

}  // namespace

int main(int argc, char** argv) { return benchMain(argc, argv, registerAll); }

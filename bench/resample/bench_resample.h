// What the resampling benchmarks share: the images, and level 0, 1 and 3 of an operation
// registered beside the peer call.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <opencv2/core.hpp>
#include <string>

#include "hobixopt.h"
#include "runtime/frame.h"

namespace benchresample {

constexpr uint32_t kW = 1920, kH = 1080;

struct Images {
  cv::Mat src{kH, kW, CV_8U}, dst{kH * 2, kW * 2, CV_8U};
  hbxPyramidLevel pyr[4];
  Images() {
    cv::randu(src, 0, 256);
    hbxPyramidAllocate(pyr, kW, kH, 1, 4, 0);
  }
};
inline Images& images() {
  static Images im;
  return im;
}

using Op = std::function<void(Images&)>;

// Levels 0, 1 and 3 of an operation on the images images() returns, beside the peer call.
template <class Im>
void registerOpOn(Im& (*images)(), const std::string& name, hbx::SlotRef slot, std::function<void(Im&)> op,
                  const std::string& peerName, std::function<void(Im&)> peer) {
  for (int level : {0, 1, 3})
    benchmark::RegisterBenchmark((name + "/level" + std::to_string(level)).c_str(), [=](benchmark::State& st) {
      (slot.internal ? hbxInternalImplTable : hbxImplTable)[slot.index] = level;
      for (auto _ : st) {
        op(images());
        benchmark::ClobberMemory();
      }
    })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark((name + "/" + peerName).c_str(), [=](benchmark::State& st) {
    for (auto _ : st) {
      peer(images());
      benchmark::ClobberMemory();
    }
  })->Unit(benchmark::kMillisecond);
}

inline void registerOp(const std::string& name, hbx::SlotRef slot, Op op, const std::string& peerName, Op peer) {
  registerOpOn(images, name, slot, std::move(op), peerName, std::move(peer));
}

inline cv::Mat out(Images& im, int w, int h) { return cv::Mat(h, w, CV_8U, im.dst.data); }

void registerScalers();

}  // namespace benchresample

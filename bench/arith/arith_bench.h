// What the arithmetic benchmarks share: random planes from one generator with a fixed seed per
// program (so every run measures the same values), and the registration of an operation's
// levels beside its peers.
#pragma once

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "hobixopt.h"
#include "runtime/frame.h"

namespace hbxbench {

// A rows x cols plane of `type` with values uniform in [lo, hi).
inline cv::Mat make(int rows, int cols, int type, double lo, double hi) {
  static cv::RNG rng(7);
  cv::Mat m(rows, cols, type);
  rng.fill(m, cv::RNG::UNIFORM, lo, hi);
  return m;
}

inline uint32_t st(const cv::Mat& m) { return static_cast<uint32_t>(m.step); }

// Registers name/level<L> for each of `levels` and name/<peer> for each peer, every body run on
// the planes `planes` returns, counting `items` per iteration.
template <class P>
void group(P& (*planes)(), const std::string& name, hbx::SlotRef slot, int64_t items, std::function<void(P&)> ours,
           std::vector<std::pair<std::string, std::function<void(P&)>>> peers, std::vector<int> levels) {
  for (int level : levels)
    benchmark::RegisterBenchmark((name + "/level" + std::to_string(level)).c_str(), [=](benchmark::State& s) {
      P& p = planes();
      (slot.internal ? hbxInternalImplTable : hbxImplTable)[slot.index] = level;
      for (auto _ : s) ours(p);
      s.SetItemsProcessed(s.iterations() * items);
    })->Unit(benchmark::kMicrosecond);
  for (const auto& [peer, body] : peers)
    benchmark::RegisterBenchmark((name + "/" + peer).c_str(), [=, body = body](benchmark::State& s) {
      P& p = planes();
      for (auto _ : s) body(p);
      s.SetItemsProcessed(s.iterations() * items);
    })->Unit(benchmark::kMicrosecond);
}

}  // namespace hbxbench

// Random planes for the arithmetic benchmarks, from one generator with a fixed seed per program,
// so that every run measures the same values.
#pragma once

#include <opencv2/core.hpp>

namespace hbxbench {

// A rows x cols plane of `type` with values uniform in [lo, hi).
inline cv::Mat make(int rows, int cols, int type, double lo, double hi) {
  static cv::RNG rng(7);
  cv::Mat m(rows, cols, type);
  rng.fill(m, cv::RNG::UNIFORM, lo, hi);
  return m;
}

}  // namespace hbxbench

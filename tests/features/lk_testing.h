// A smooth scene, its shifted copy and their pyramids for the Lucas-Kanade tests.
#pragma once

#include <cmath>
#include <vector>

#include "hobixopt.h"

namespace lktest {

inline float scene(float x, float y) {
  return 128 + 50 * std::sin(x * 0.11f) * std::cos(y * 0.07f) + 40 * std::sin((x + 2 * y) * 0.045f) +
         20 * std::cos((x - y) * 0.06f);
}

// Both images as 8-bit and float, level 0 packed, and their pyramids (records and buffers).
struct Pair {
  uint32_t w, h, levels;
  std::vector<uint8_t> u1, u2;
  std::vector<float> f1, f2;
  std::vector<hbxPyramidLevel> pu1, pu2, pf1, pf2;
  Pair(uint32_t w_, uint32_t h_, uint32_t levels_, float dx, float dy) : w(w_), h(h_), levels(levels_) {
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        f1.push_back(std::round(scene(float(x), float(y))));
        f2.push_back(std::round(scene(x - dx, y - dy)));
      }
    for (float v : f1) u1.push_back(static_cast<uint8_t>(v));
    for (float v : f2) u2.push_back(static_cast<uint8_t>(v));
    for (auto* p : {&pu1, &pu2, &pf1, &pf2}) p->assign(levels, hbxPyramidLevel{});
    hbxPyramidAllocate(pu1.data(), w, h, 1, levels, 0);
    hbxPyramidAllocate(pu2.data(), w, h, 1, levels, 0);
    hbxPyramidAllocate(pf1.data(), w, h, 4, levels, 0);
    hbxPyramidAllocate(pf2.data(), w, h, 4, levels, 0);
    hbxPyramidCreateu8(u1.data(), w, h, levels, pu1.data());
    hbxPyramidCreateu8(u2.data(), w, h, levels, pu2.data());
    hbxPyramidCreatef32(f1.data(), w, h, levels, pf1.data());
    hbxPyramidCreatef32(f2.data(), w, h, levels, pf2.data());
  }
  ~Pair() {
    for (auto* p : {&pu1, &pu2, &pf1, &pf2}) hbxPyramidDelete(p->data(), levels, 0);
  }
  Pair(const Pair&) = delete;
  Pair& operator=(const Pair&) = delete;
};

// Features on a grid away from the border.
inline std::vector<float> grid(uint32_t w, uint32_t h, uint32_t margin, uint32_t step) {
  std::vector<float> p;
  for (uint32_t y = margin; y + margin < h; y += step)
    for (uint32_t x = margin; x + margin < w; x += step) p.push_back(float(x)), p.push_back(float(y));
  return p;
}

struct Tracked {
  std::vector<float> next;
  std::vector<uint8_t> status;
};

// The 8-bit or the float tracker on the pair, 30 iterations, eps 0.01, minEigen 1e-4.
inline Tracked track(const Pair& s, const std::vector<float>& prev, int32_t win, int32_t levels, bool f32) {
  const int32_t n = int32_t(prev.size() / 2);
  Tracked t{std::vector<float>(prev.size(), -1.0f), std::vector<uint8_t>(n + 1, 7)};
  if (f32)
    hbxTrackLKOpticalFlowf32(s.f1.data(), s.f2.data(), s.w, s.h, s.pf1.data(), s.pf2.data(), levels, 0, prev.data(),
                             t.next.data(), t.status.data(), n, win, win, 30, 0, 0.01f, 1e-4f, 0, 0);
  else
    hbxTrackLKOpticalFlowu8(s.u1.data(), s.u2.data(), s.w, s.h, s.pu1.data(), s.pu2.data(), levels, 0, prev.data(),
                            t.next.data(), t.status.data(), n, win, win, 30, 0, 0.01f, 1e-4f, 0, 0);
  return t;
}

}  // namespace lktest

// Shared pieces of the filter tests: typed images on the shared planes, the layouts each
// element size can take, and pixel-by-pixel comparison against a model.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "hobixopt.h"
#include "tests/support/hbxtest.h"

namespace filtertest {

using hbxtest::Layout;
using hbxtest::Plane;

// An image of T pixels on a tightly allocated plane.
template <class T>
struct Image {
  uint32_t w, h;
  Plane plane;
  Image(uint32_t w_, uint32_t h_, uint32_t pad = 0, uint32_t offset = 0)
      : w(w_), h(h_), plane(w_ * sizeof(T), h_, pad ? w_ * static_cast<uint32_t>(sizeof(T)) + pad : 0, offset) {}
  Image(const Layout& l) : Image(l.width, l.height, l.pad, l.offset) {}
  T* data() { return plane.as<T>(); }
  const T* data() const { return reinterpret_cast<const T*>(plane.data()); }
  uint32_t stride() const { return plane.stride(); }
  T at(int64_t x, int64_t y) const {
    T v;
    std::memcpy(&v, plane.row(static_cast<uint32_t>(y)) + x * sizeof(T), sizeof(T));
    return v;
  }
  void set(int64_t x, int64_t y, T v) { std::memcpy(plane.row(static_cast<uint32_t>(y)) + x * sizeof(T), &v, sizeof(T)); }
  template <class F>
  void fill(F f) {
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) set(x, y, f(x, y));
  }
};

// The standard layouts for pixels of `size` bytes: padding and offsets in whole elements, so
// that rows stay where the stride says and pixels stay naturally aligned.
inline std::vector<Layout> layoutsFor(size_t size, uint32_t minW = 1, uint32_t minH = 1) {
  std::vector<Layout> out;
  for (Layout l : hbxtest::standardLayouts()) {
    l.pad -= l.pad % size;
    l.offset -= l.offset % size;
    if (l.width >= minW && l.height >= minH) out.push_back(l);
  }
  // The smallest image the caller accepts, packed and padded.
  out.push_back({minW, minH, 0, 0, false});
  out.push_back({minW, minH, static_cast<uint32_t>(2 * size), static_cast<uint32_t>(size), false});
  return out;
}

// The stride argument of a layout: 0 when it asks for the default.
template <class T>
uint32_t strideArg(const Layout& l, const Image<T>& img) {
  return l.zeroStride ? 0 : img.stride();
}

// Every pixel of `got` equals model(x, y); reports the first few differences.
template <class T, class M>
void expectImage(const Image<T>& got, const M& model, const std::string& what) {
  int bad = 0;
  for (uint32_t y = 0; y < got.h && bad < 5; ++y)
    for (uint32_t x = 0; x < got.w && bad < 5; ++x) {
      const auto want = static_cast<T>(model(x, y));
      if (got.at(x, y) != want) {
        ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") is " << +got.at(x, y) << ", expected " << +want;
        ++bad;
      }
    }
  EXPECT_TRUE(got.plane.guardsIntact()) << what << ": write outside the image";
}

inline std::string at(const Layout& l, int level) { return hbxtest::describe(l) + " level " + std::to_string(level); }

// Random pixels of the full range of T.
template <class T>
void randomize(Image<T>& img, uint32_t seed) {
  img.plane.fillRandom(seed);
}

}  // namespace filtertest

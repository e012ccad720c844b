// What the contour tests share: one find in any of the four modes with its outputs checked
// for overruns, and random pictures of rectangles and rings.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "hobixopt.h"

namespace contourtest {
namespace {

enum class Mode { External, List, Ccomp, Tree };
constexpr Mode kModes[] = {Mode::External, Mode::List, Mode::Ccomp, Mode::Tree};
const char* name(Mode m) {
  static const char* n[] = {"External", "List", "Ccomp", "Tree"};
  return n[static_cast<int>(m)];
}
bool labelled(Mode m) { return m == Mode::Ccomp || m == Mode::Tree; }
bool hasHierarchy(Mode m) { return m != Mode::List; }

using Points = std::vector<std::array<uint32_t, 2>>;

struct Result {
  uint32_t count = 0;
  std::vector<Points> contours;
  std::vector<std::array<int32_t, 4>> hier;  // next, previous, first child, parent
  std::vector<uint32_t> holes;
};

constexpr uint32_t kSentinel = 0xDEADBEEF;

// Runs one find on img (w x h, stride argument `strideArg`) with output arrays one entry
// longer than maxContours and capacity, and checks that the spare entries stay untouched.
Result find(Mode m, uint8_t* img, uint32_t w, uint32_t h, uint32_t strideArg, uint32_t maxContours = 126,
            uint32_t capacity = 1u << 16) {
  hbxContourHandle* handle = hbxFindContoursAllocate(strideArg ? strideArg : w);
  EXPECT_NE(handle, nullptr);
  std::vector<uint32_t> counts(maxContours + 1, kSentinel), holes(maxContours + 1, kSentinel);
  std::vector<uint32_t*> starts(maxContours + 1, nullptr);
  std::vector<int32_t> hier(4 * (maxContours + 1), int32_t(kSentinel));
  std::vector<uint32_t> pts(capacity + 1, kSentinel);
  uint32_t count = kSentinel;
  switch (m) {
    case Mode::External:
      hbxFindContoursExternalu8(img, w, h, strideArg, maxContours, &count, counts.data(), starts.data(), pts.data(),
                                capacity, hier.data(), handle);
      break;
    case Mode::List:
      hbxFindContoursListu8(img, w, h, strideArg, maxContours, &count, counts.data(), starts.data(), pts.data(),
                            capacity, handle);
      break;
    case Mode::Ccomp:
      hbxFindContoursCcompu8(img, w, h, strideArg, maxContours, &count, holes.data(), counts.data(), starts.data(),
                             pts.data(), capacity, hier.data(), handle);
      break;
    case Mode::Tree:
      hbxFindContoursTreeu8(img, w, h, strideArg, maxContours, &count, holes.data(), counts.data(), starts.data(),
                            pts.data(), capacity, hier.data(), handle);
      break;
  }
  hbxFindContoursDelete(handle);
  Result r;
  r.count = count;
  EXPECT_LE(count, maxContours);
  EXPECT_EQ(counts[maxContours], kSentinel);
  EXPECT_EQ(pts[capacity], kSentinel);
  EXPECT_EQ(hier[4 * maxContours], int32_t(kSentinel));
  if (count > maxContours) return r;
  size_t used = 0;
  for (uint32_t c = 0; c < count; ++c) {
    EXPECT_EQ(starts[c], pts.data() + used) << "contour " << c;
    Points p;
    for (uint32_t i = 0; i < counts[c]; ++i) p.push_back({pts[used + 2 * i], pts[used + 2 * i + 1]});
    used += 2 * counts[c];
    r.contours.push_back(p);
    if (hasHierarchy(m)) r.hier.push_back({hier[4 * c], hier[4 * c + 1], hier[4 * c + 2], hier[4 * c + 3]});
    if (labelled(m)) r.holes.push_back(holes[c]);
  }
  EXPECT_LE(used, capacity ? capacity - 1 : 0u);
  return r;
}

// Random binary picture (w x h bytes, rows packed): rectangles, rings and nested rings of
// arbitrary non-zero bytes over sparse noise, with the outer frame cleared (the finds clear it).
inline std::vector<uint8_t> randomPicture(std::mt19937& rng, uint32_t w, uint32_t h) {
  std::vector<uint8_t> m(size_t{w} * h, 0);
  auto fill = [&](int x0, int y0, int x1, int y1, uint8_t v) {  // inclusive corners, clipped
    for (int y = std::max(y0, 0); y <= std::min(y1, int(h) - 1); ++y)
      for (int x = std::max(x0, 0); x <= std::min(x1, int(w) - 1); ++x) m[size_t(y) * w + x] = v;
  };
  const int kind = rng() % 3;
  const double noise = kind == 0 ? 0.45 : kind == 1 ? 0.05 : 0.0;
  std::uniform_real_distribution<double> u(0, 1);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      if (u(rng) < noise) m[size_t{y} * w + x] = uint8_t(1 + rng() % 255);
  const int shapes = kind == 0 ? 0 : 1 + rng() % 6;
  for (int i = 0; i < shapes; ++i) {
    const int x0 = rng() % w, y0 = rng() % h;
    const int x1 = x0 + int(rng() % std::max(1u, w / 2)), y1 = y0 + int(rng() % std::max(1u, h / 2));
    const uint8_t v = uint8_t(1 + rng() % 255);
    fill(x0, y0, x1, y1, v);
    for (int inset = 1 + rng() % 2; x0 + inset < x1 - inset && y0 + inset < y1 - inset; inset += 1 + rng() % 3)
      fill(x0 + inset, y0 + inset, x1 - inset, y1 - inset, (inset & 1) ? 0 : v);
  }
  for (uint32_t x = 0; x < w; ++x) m[x] = m[size_t{h - 1} * w + x] = 0;
  for (uint32_t y = 0; y < h; ++y) m[size_t{y} * w] = m[size_t{y} * w + w - 1] = 0;
  return m;
}

}  // namespace
}  // namespace contourtest

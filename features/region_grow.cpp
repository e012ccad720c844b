// Region growing by similarity: 4-connected neighbours whose every channel differs by at most
// the threshold share a region. Union-find over the label image itself, then the kept regions
// are numbered in raster order.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "features/region_memory.h"
#include "runtime/entry.h"

namespace {

// Nodes are label positions y x stride + x (so the label image holds the forest and no index
// is divided); a node's cell holds its parent's position until the labels are written.
uint32_t root(int32_t* l, uint32_t i) {
  uint32_t r = i;
  while (static_cast<uint32_t>(l[r]) != r) r = static_cast<uint32_t>(l[r]);
  while (static_cast<uint32_t>(l[i]) != r) {  // path compression
    const uint32_t next = static_cast<uint32_t>(l[i]);
    l[i] = static_cast<int32_t>(r);
    i = next;
  }
  return r;
}

void unite(int32_t* l, uint32_t a, uint32_t b) {
  a = root(l, a), b = root(l, b);
  if (a != b) l[std::max(a, b)] = static_cast<int32_t>(std::min(a, b));  // the earlier pixel stays root
}

bool similar(const uint8_t* p, const uint8_t* q, uint32_t ch, uint32_t threshold) {
  for (uint32_t c = 0; c < ch; ++c)
    if (static_cast<uint32_t>(std::abs(p[c] - q[c])) > threshold) return false;
  return true;
}

}  // namespace

extern "C" int32_t hbxImageSegmentationRegionGrowC(const uint8_t* src, uint32_t width, uint32_t height,
                                                   uint32_t srcStride, uint32_t channels, uint32_t threshold,
                                                   uint32_t minArea, int32_t* labels, uint32_t labelStride,
                                                   uint32_t* regionCount) {
  const uint32_t ls = labelStride / sizeof(int32_t);
  const uint64_t nodes = uint64_t{height - 1} * ls + width;
  if (nodes > INT32_MAX) return 1;  // positions must fit the labels
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = src + size_t{y} * srcStride;
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t i = y * ls + x;
      // A fresh node joins its left neighbour's tree directly.
      const bool left = x && similar(row + size_t{x} * channels, row + size_t{x - 1} * channels, channels, threshold);
      labels[i] = static_cast<int32_t>(left ? root(labels, i - 1) : i);
      if (y && similar(row + size_t{x} * channels, row - srcStride + size_t{x} * channels, channels, threshold))
        unite(labels, i, i - ls);
    }
  }
  // Region sizes at their roots, then labels 1, 2, ... for the kept roots in raster order
  // (a root is its region's first pixel), 0 for the rest.
  auto* size = static_cast<uint32_t*>(hbx::allocateBytes(nodes * sizeof(uint32_t)));
  if (!size) {
    hbx::outOfMemory();
    return 1;
  }
  std::memset(size, 0, static_cast<size_t>(nodes) * sizeof(uint32_t));
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) ++size[root(labels, y * ls + x)];
  uint32_t next = 0;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t i = y * ls + x, r = static_cast<uint32_t>(labels[i]);  // compressed: the root itself
      if (r == i) size[i] = size[i] >= minArea ? ++next : 0;  // from here on: the root's label
      labels[i] = static_cast<int32_t>(size[r]);
    }
  *regionCount = next;
  hbx::trackedFree(size);
  return 0;
}

HBX_API int32_t hbxImageSegmentationRegionGrow(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                               uint32_t channels, uint32_t threshold, uint32_t minArea,
                                               int32_t* labels, uint32_t labelStride, uint32_t* regionCount) {
  const uint64_t rowBytes = uint64_t{channels} * width, labelBytes = uint64_t{width} * 4;
  if (!srcStride && rowBytes <= UINT32_MAX) srcStride = static_cast<uint32_t>(rowBytes);
  if (!labelStride && labelBytes <= UINT32_MAX) labelStride = static_cast<uint32_t>(labelBytes);
  hbx::Call op(__func__, hbx::slot::hbxImageSegmentationRegionGrow,
               {.gpu = !hbx::multipleOf(srcStride, 8) || !hbx::multipleOf(labelStride, 8),
                .dsp = uint64_t{srcStride} * height <= HBX_DSP_MIN_SIZE || !hbx::multipleOf(srcStride, 24) ||
                       !hbx::multipleOf(width, 8) || !hbx::aligned(src, 8) || !hbx::aligned(labels, 16) ||
                       !hbx::aligned(regionCount, 16)});
  if (!src || !labels || !regionCount || !width || !height || (channels != 1 && channels != 3) ||
      srcStride < rowBytes || labelStride < labelBytes)
    return 1;
  return op.run<decltype(hbxImageSegmentationRegionGrowC)>(src, width, height, srcStride, channels, threshold, minArea,
                                                           labels, labelStride, regionCount);
}

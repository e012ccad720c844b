// Seeded region growing on 16-bit images: the unlabelled neighbours of the regions wait in one
// priority queue by their distance from the neighbouring region's mean at the time they were
// queued (ties in queueing order); the closest joins first and updates its region's mean.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "features/region_memory.h"
#include "runtime/entry.h"

namespace {

struct Waiting {
  double distance;
  uint64_t order;
  uint32_t x, y, region;
};

// Min-heap on (distance, order), grown on the tracked heap.
class Queue {
 public:
  ~Queue() { hbx::trackedFree(data_); }
  bool push(const Waiting& w) {
    if (size_ == capacity_) {
      const size_t capacity = capacity_ ? capacity_ * 2 : 1024;
      auto* p = static_cast<Waiting*>(hbx::allocateBytes(uint64_t{capacity} * sizeof(Waiting)));
      if (!p) return false;
      if (data_) std::memcpy(p, data_, size_ * sizeof(Waiting));
      hbx::trackedFree(data_);
      data_ = p, capacity_ = capacity;
    }
    data_[size_++] = w;
    std::push_heap(data_, data_ + size_, later);
    return true;
  }
  bool empty() const { return size_ == 0; }
  Waiting pop() {
    std::pop_heap(data_, data_ + size_, later);
    return data_[--size_];
  }

 private:
  static bool later(const Waiting& a, const Waiting& b) {
    return a.distance != b.distance ? a.distance > b.distance : a.order > b.order;
  }
  Waiting* data_ = nullptr;
  size_t capacity_ = 0, size_ = 0;
};

struct Grower {
  const uint8_t* src;
  uint32_t w, h, srcStride, ch;
  int32_t* labels;
  size_t labelStride;  // elements
  uint32_t maxDifference;
  bool eight;
  double* sums;      // ch per region
  uint64_t* counts;  // per region
  Queue queue;
  uint64_t order = 0;

  const int16_t* pixel(uint32_t x, uint32_t y) const {
    return reinterpret_cast<const int16_t*>(src + size_t{y} * srcStride) + size_t{x} * ch;
  }
  int32_t& label(uint32_t x, uint32_t y) { return labels[size_t{y} * labelStride + x]; }

  // Sum over the channels of |value - region mean|.
  double distance(uint32_t x, uint32_t y, uint32_t region) const {
    const int16_t* p = pixel(x, y);
    double d = 0;
    for (uint32_t c = 0; c < ch; ++c) d += std::fabs(p[c] - sums[size_t{region} * ch + c] / counts[region]);
    return d;
  }

  void join(uint32_t x, uint32_t y, uint32_t region) {
    label(x, y) = static_cast<int32_t>(region + 1);
    const int16_t* p = pixel(x, y);
    for (uint32_t c = 0; c < ch; ++c) sums[size_t{region} * ch + c] += p[c];
    ++counts[region];
  }

  // Queues the unlabelled neighbours of (x, y), a pixel of `region`; false when out of memory.
  bool queueAround(uint32_t x, uint32_t y, uint32_t region) {
    static constexpr int kDx[8] = {1, 0, -1, 0, 1, -1, -1, 1}, kDy[8] = {0, 1, 0, -1, 1, 1, -1, -1};
    for (int k = 0; k < (eight ? 8 : 4); ++k) {
      const int64_t nx = int64_t{x} + kDx[k], ny = int64_t{y} + kDy[k];
      if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
      const uint32_t ux = static_cast<uint32_t>(nx), uy = static_cast<uint32_t>(ny);
      if (label(ux, uy) != 0) continue;
      const double d = distance(ux, uy, region);
      if (d > maxDifference) continue;
      if (!queue.push({d, order++, ux, uy, region})) return false;
    }
    return true;
  }
};

}  // namespace

extern "C" hbxStatus hbxImageSegmentationSeedRegionGrows16C(const int16_t* src, uint32_t width, uint32_t height,
                                                            uint32_t srcStride, uint32_t channels, uint32_t seedCount,
                                                            const uint32_t* seeds, uint32_t maxDifference,
                                                            uint32_t connectivity, int32_t* labels,
                                                            uint32_t labelStride) {
  if (connectivity != 4 && connectivity != 8) return HBX_BAD_ARGUMENT;
  if (seedCount > INT32_MAX) return HBX_BAD_ARGUMENT;  // labels are seed numbers + 1
  Grower g{reinterpret_cast<const uint8_t*>(src), width, height, srcStride / 2 * 2, channels, labels,
           labelStride / sizeof(int32_t), maxDifference, connectivity == 8, nullptr, nullptr, {}};
  const uint64_t statBytes = uint64_t{seedCount} * (channels * sizeof(double) + sizeof(uint64_t));
  void* stats = seedCount ? hbx::allocateBytes(statBytes) : nullptr;
  if (seedCount && !stats) {
    hbx::outOfMemory();
    return HBX_BAD_ARGUMENT;
  }
  g.sums = static_cast<double*>(stats);
  g.counts = reinterpret_cast<uint64_t*>(g.sums + size_t{seedCount} * channels);
  if (stats) std::memset(stats, 0, static_cast<size_t>(statBytes));
  for (uint32_t y = 0; y < height; ++y) std::fill_n(labels + size_t{y} * g.labelStride, width, 0);
  // Seeds inside the image label their pixel; one on an already labelled pixel is skipped.
  for (uint32_t s = 0; s < seedCount; ++s) {
    const uint32_t x = seeds[2 * size_t{s}], y = seeds[2 * size_t{s} + 1];
    if (x < width && y < height && g.label(x, y) == 0) g.join(x, y, s);
  }
  bool ok = true;
  for (uint32_t s = 0; s < seedCount && ok; ++s) {
    const uint32_t x = seeds[2 * size_t{s}], y = seeds[2 * size_t{s} + 1];
    if (x < width && y < height && g.label(x, y) == static_cast<int32_t>(s + 1)) ok = g.queueAround(x, y, s);
  }
  while (ok && !g.queue.empty()) {
    const Waiting next = g.queue.pop();
    if (g.label(next.x, next.y) != 0) continue;
    g.join(next.x, next.y, next.region);
    ok = g.queueAround(next.x, next.y, next.region);
  }
  hbx::trackedFree(stats);
  if (ok) return HBX_OK;
  hbx::outOfMemory();
  return HBX_BAD_ARGUMENT;
}

HBX_API hbxStatus hbxImageSegmentationSeedRegionGrows16(const int16_t* src, uint32_t width, uint32_t height,
                                                        uint32_t srcStride, uint32_t channels, uint32_t seedCount,
                                                        const uint32_t* seeds, uint32_t maxDifference,
                                                        uint32_t connectivity, int32_t* labels,
                                                        uint32_t labelStride) {
  const uint64_t rowBytes = uint64_t{width} * channels * 2, labelBytes = uint64_t{width} * 4;
  if (!srcStride && rowBytes <= UINT32_MAX) srcStride = static_cast<uint32_t>(rowBytes);
  if (!labelStride && labelBytes <= UINT32_MAX) labelStride = static_cast<uint32_t>(labelBytes);
  hbx::Call op(__func__, hbx::slot::hbxImageSegmentationSeedRegionGrows16);
  if (!src || !seeds || !labels || !width || !height || (channels != 1 && channels != 3) || srcStride < rowBytes ||
      labelStride < labelBytes)
    return HBX_BAD_ARGUMENT;
  return op.status<decltype(hbxImageSegmentationSeedRegionGrows16C)>(src, width, height, srcStride, channels,
                                                                     seedCount, seeds, maxDifference, connectivity,
                                                                     labels, labelStride);
}

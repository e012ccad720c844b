// Foreground-mask clean-up: small blobs removed, small holes filled.
#include "features/tracked_heap.h"
#include "runtime/entry.h"

namespace {

// Pixel states while cleaning; the mask holds them in place of its bytes.
constexpr uint8_t kBack = 0, kFore = 1, kKept = 255, kSeen = 2;

struct Region {
  uint32_t* queue;  // pixel indices y * width + x of the region being grown
  uint32_t size;
  bool touchesFrame;
};

// Grows the region of `from`-valued pixels around index seed (8- or 4-connected), setting
// each to `to`; the region's pixels end in queue[0 .. size).
template <bool Eight>
Region grow(uint8_t* mask, uint32_t w, uint32_t h, uint32_t stride, uint32_t* queue, uint32_t seed, uint8_t from,
            uint8_t to) {
  Region r{queue, 0, false};
  auto at = [&](uint32_t x, uint32_t y) -> uint8_t& { return mask[size_t{y} * stride + x]; };
  at(seed % w, seed / w) = to;
  queue[r.size++] = seed;
  for (uint32_t head = 0; head < r.size; ++head) {
    const uint32_t x = queue[head] % w, y = queue[head] / w;
    if (x == 0 || y == 0 || x == w - 1 || y == h - 1) r.touchesFrame = true;
    const uint32_t x0 = x ? x - 1 : x, x1 = x + 1 < w ? x + 1 : x;
    const uint32_t y0 = y ? y - 1 : y, y1 = y + 1 < h ? y + 1 : y;
    for (uint32_t ny = y0; ny <= y1; ++ny)
      for (uint32_t nx = x0; nx <= x1; ++nx) {
        if (!Eight && nx != x && ny != y) continue;
        uint8_t& v = at(nx, ny);
        if (v != from) continue;
        v = to;
        queue[r.size++] = ny * w + nx;
      }
  }
  return r;
}

void paint(uint8_t* mask, uint32_t w, uint32_t stride, const Region& r, uint8_t v) {
  for (uint32_t i = 0; i < r.size; ++i) mask[size_t{r.queue[i] / w} * stride + r.queue[i] % w] = v;
}

}  // namespace

extern "C" void hbxSegmentFGMasku8C(uint8_t* mask, uint32_t w, uint32_t h, uint32_t stride, uint32_t minBlobArea,
                                    uint32_t maxHoleArea) {
  const uint64_t pixels = uint64_t{w} * h;
  uint32_t* queue = pixels <= UINT32_MAX ? static_cast<uint32_t*>(hbx::trackedMalloc(pixels * sizeof(uint32_t))) : nullptr;
  if (!queue) {
    hbx::outOfMemory();
    return;
  }
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) mask[size_t{y} * stride + x] = mask[size_t{y} * stride + x] ? kFore : kBack;

  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      if (mask[size_t{y} * stride + x] != kFore) continue;
      Region r = grow<true>(mask, w, h, stride, queue, y * w + x, kFore, kKept);
      if (r.size < minBlobArea) paint(mask, w, stride, r, kSeen);  // removed blobs join the background below
    }
  // Background (kBack and removed blobs, now kSeen) is grown 4-connected; kBack marks it done.
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      if (mask[size_t{y} * stride + x] == kBack) mask[size_t{y} * stride + x] = kSeen;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      if (mask[size_t{y} * stride + x] != kSeen) continue;
      Region r = grow<false>(mask, w, h, stride, queue, y * w + x, kSeen, kBack);
      if (!r.touchesFrame && r.size <= maxHoleArea) paint(mask, w, stride, r, kKept);
    }
  hbx::trackedFree(queue);
}

HBX_API void hbxSegmentFGMasku8(uint8_t* mask, uint32_t width, uint32_t height, uint32_t stride, uint32_t minBlobArea,
                                uint32_t maxHoleArea) {
  hbx::Call op(__func__, hbx::slot::hbxSegmentFGMasku8);
  if (!mask) return op.reject("null mask");
  if (!width || !height) return op.reject("zero size");
  if (!stride) return op.reject("zero stride");
  if (stride < width) return op.reject("stride below width");
  op.run<decltype(hbxSegmentFGMasku8C)>(mask, width, height, stride, minBlobArea, maxHoleArea);
}

// Image pyramids: level records with hand-aligned heap blocks, and Gaussian pyramids built by
// [1 4 6 4 1] reductions. Records are checked against the levels before any pixel is written.
#include <algorithm>
#include <cstring>
#include <limits>

#include "features/tracked_heap.h"
#include "resample/common.h"
#include "runtime/entry.h"
#include "runtime/kernels.h"

namespace {

// Allocates, frees and fills arrays of level records, where level i has the base size shifted
// right by i. The exported functions check arguments and pass them through hbx::Call to the C
// functions, which adapt each revision's parameters to the shared helpers allocateLevels,
// deleteLevels and createLevels. The owned flag links the first two, since deletion frees just the
// blocks whose records carry it. Filling allocates no blocks: it needs records whose data, element
// size and stride are already set, and computes each level after the first from the one above it.
constexpr uint32_t kDefaultAlignment = 16;

// Level i of an axis of n pixels: n >> i, 0 once i reaches 32.
inline uint32_t levelSize(uint32_t n, uint32_t i) { return i >= 32 ? 0 : n >> i; }

// 2^(n - 1) - 1 without a shift out of range (n = 0 gives 0; the callers reject it).
inline uint64_t pyramidMask(uint32_t nLevels) {
  if (nLevels == 0) return 0;
  // The _v2 create functions compute this for their call flags before nLevels is range-checked, so
  // every value needs a defined shift: 64 shifts by 63, and anything above takes the all-ones
  // mask. For 4 levels the result is 7, the bits that are clear in a multiple of 8.
  return nLevels > 64 ? ~uint64_t{0} : (uint64_t{1} << (nLevels - 1)) - 1;
}

// ---- Allocation ----------------------------------------------------------------------------

// The aligned start of a block of `bytes` bytes; the raw pointer sits just before it.
void* alignedBlock(uint64_t bytes, uint32_t alignment) {
  // Room for the pointer slot and for a shift of up to alignment - 1 bytes. The sum cannot wrap
  // for allocateLevels: its stride and height are below 2^32, so their product is at most 2^64 -
  // 2^33 + 1.
  const uint64_t total = bytes + alignment + sizeof(void*);
  if (total > std::numeric_limits<size_t>::max()) return nullptr;
  void* raw = hbx::trackedMalloc(static_cast<size_t>(total));
  if (!raw) return nullptr;
  const uintptr_t first = reinterpret_cast<uintptr_t>(raw) + sizeof(void*);
  // Rounds up by division, so the alignment need not be a power of two. With 8-byte pointers and
  // alignment 16, raw = 1008 gives first = 1016 and start = 1024.
  const uintptr_t start = (first + alignment - 1) / alignment * alignment;
  // start is never below first, so the slot lies inside the allocation. memcpy is needed because
  // an alignment such as 3 can leave the slot misaligned for a pointer.
  std::memcpy(reinterpret_cast<void*>(start - sizeof(void*)), &raw, sizeof(void*));
  return reinterpret_cast<void*>(start);
}
// Takes only null or a pointer that alignedBlock returned: the bytes before start are read as the
// raw pointer, and that is what goes back to the heap.
void freeBlock(void* start) {
  if (!start) return;
  void* raw;
  std::memcpy(&raw, static_cast<uint8_t*>(start) - sizeof(void*), sizeof(void*));
  hbx::trackedFree(raw);
}

// Fills the records only once every level's block exists; false (nothing allocated, records
// untouched) for a size that leaves a level empty, a stride below the row or no memory.
// stride0 == 0 gives level 0 the rounded stride of the deeper levels.
bool allocateLevels(hbxPyramidLevel* pyr, uint32_t w, uint32_t h, uint32_t stride0, uint32_t elemSize,
                    uint32_t alignment, uint32_t nLevels) {
  // A zero alignment would divide by zero in the rounding below and in alignedBlock.
  if (alignment == 0) alignment = kDefaultAlignment;
  if (w == 0 || h == 0 || elemSize == 0 || nLevels == 0 || nLevels > 32) return false;
  // Sizes shrink with each level, so a nonempty last level proves the others nonempty. Width 100
  // allows 7 levels (100 >> 6 = 1) but not 8 (100 >> 7 = 0).
  if (levelSize(w, nLevels - 1) == 0 || levelSize(h, nLevels - 1) == 0) return false;
  if (stride0 != 0 && stride0 < uint64_t{elemSize} * w) return false;
  // Built here first, so that a failure halfway leaves the caller's array as it was. The length
  // matches the limit on nLevels above.
  hbxPyramidLevel made[32];
  for (uint32_t i = 0; i < nLevels; ++i) {
    const uint32_t lw = levelSize(w, i), lh = levelSize(h, i);
    // Padding rows to a multiple of the alignment makes every row of an aligned block start
    // aligned: 10 elements of 4 bytes at alignment 16 take 48 bytes, not 40. A stride given for
    // level 0 replaces this value unrounded.
    uint64_t stride = (uint64_t{elemSize} * lw + alignment - 1) / alignment * alignment;
    if (i == 0 && stride0 != 0) stride = stride0;
    // Records hold 32-bit strides, so a rounded stride that does not fit is handled like a failed
    // allocation.
    void* data = stride > UINT32_MAX ? nullptr : alignedBlock(stride * lh, alignment);
    if (!data) {
      // Level i has no block yet, so only the earlier ones are released.
      for (uint32_t k = 0; k < i; ++k) freeBlock(made[k].data);
      hbx::outOfMemory();
      return false;
    }
    made[i] = {HBX_PYRAMID_OWNED, lw, lh, static_cast<uint32_t>(stride), elemSize, data};
  }
  std::memcpy(pyr, made, sizeof(hbxPyramidLevel) * nLevels);
  return true;
}

void deleteLevels(hbxPyramidLevel* pyr, uint32_t nLevels, int32_t startLevel) {
  // The cast relies on the entry points refusing negative start levels. A start equal to nLevels
  // does nothing.
  for (uint32_t i = static_cast<uint32_t>(startLevel); i < nLevels; ++i) {
    if (pyr[i].flags & HBX_PYRAMID_OWNED) freeBlock(pyr[i].data);
    // Done for owned and borrowed records alike, and after the free, so that no record keeps a
    // pointer to a released block and a second delete finds no owned flag.
    pyr[i] = hbxPyramidLevel{};
  }
}

// ---- Reduction -----------------------------------------------------------------------------

// Every record can hold its level.
bool recordsFit(const hbxPyramidLevel* pyr, uint32_t w, uint32_t h, uint32_t nLevels, uint32_t elemSize) {
  if (nLevels == 0) return false;
  // nLevels needs no upper limit here: once a level size reaches 0 the test fails before the
  // record is read. With w = 8, level 4 is empty, so pyr[4] is not read.
  for (uint32_t i = 0; i < nLevels; ++i) {
    const uint32_t lw = levelSize(w, i), lh = levelSize(h, i);
    const hbxPyramidLevel& r = pyr[i];
    // A record may be larger than its level, because createLevels lowers its width and height
    // afterwards. The stride has to hold the level's row, not the record's own width.
    if (lw == 0 || lh == 0 || !r.data || r.elemSize != elemSize || r.width < lw || r.height < lh ||
        r.stride < uint64_t{elemSize} * lw)
      return false;
  }
  return true;
}

// Copies src into level 0 and reduces level by level; false (nothing written) when a record
// does not fit its level.
bool createLevels(const void* src, uint32_t w, uint32_t h, uint32_t ss, uint32_t nLevels, hbxPyramidLevel* pyr,
                  uint32_t elemSize) {
  if (!recordsFit(pyr, w, h, nLevels, elemSize)) return false;
  const size_t row = size_t{elemSize} * w;
  // Copied by rows because the two strides may differ; padding bytes stay as they are. memmove
  // allows src to be level 0's own buffer with the same stride.
  for (uint32_t y = 0; y < h; ++y)
    std::memmove(static_cast<uint8_t*>(pyr[0].data) + static_cast<size_t>(y) * pyr[0].stride,
                static_cast<const uint8_t*>(src) + static_cast<size_t>(y) * ss, row);
  // Must precede the loop, which takes the input size of each reduction from the record above.
  // With a record made for 128 columns and w = 96, the old width would feed 32 stale columns into
  // level 1.
  pyr[0].width = w, pyr[0].height = h;
  const bool vector = hbx::vectorKernelsInstalled();
  for (uint32_t i = 1; i < nLevels; ++i) {
    const hbxPyramidLevel& up = pyr[i - 1];
    hbxPyramidLevel& lv = pyr[i];
    lv.width = levelSize(w, i), lv.height = levelSize(h, i);
    // The vector reductions give the reference's results; they run where the vector kernels do.
    const auto* in = static_cast<const uint8_t*>(up.data);
    auto* out = static_cast<uint8_t*>(lv.data);
    const auto* inF = static_cast<const float*>(up.data);
    auto* outF = static_cast<float*>(lv.data);
    // The callers pass element sizes 1 and 4 only, so whatever is not 1 is reduced as float.
    if (elemSize == 1 && vector)
      hbx::resample::gaussReduceU8Vector(in, up.width, up.height, up.stride, out, lv.stride);
    else if (elemSize == 1)
      hbx::resample::gaussReduceU8(in, up.width, up.height, up.stride, out, lv.width, lv.height, lv.stride);
    else if (vector)
      hbx::resample::gaussReduceF32Vector(inF, up.width, up.height, up.stride, outF, lv.stride);
    else
      hbx::resample::gaussReduceF32(inF, up.width, up.height, up.stride, outF, lv.width, lv.height, lv.stride);
  }
  return true;
}

}  // namespace

// ---- Implementations -----------------------------------------------------------------------

extern "C" {

int32_t hbxPyramidAllocateC(hbxPyramidLevel* pyramid, uint32_t w, uint32_t h, uint32_t elemSize, uint32_t nLevels,
                            uint32_t alignment) {
  // Stride 0 pads level 0 like the deeper levels. allocateLevels takes the alignment before the
  // level count, the reverse of the order here.
  return allocateLevels(pyramid, w, h, 0, elemSize, alignment, nLevels) ? 0 : -1;
}
int32_t hbxPyramidAllocate_v2C(hbxPyramidLevel* pyramid, uint32_t w, uint32_t h, uint32_t stride, uint32_t elemSize,
                               uint32_t nLevels, uint32_t alignment) {
  // Zero means packed rows here, unlike in the first revision: 10 elements of 4 bytes give 40,
  // where hbxPyramidAllocateC with alignment 16 gives 48. A row beyond 32 bits is clamped to a
  // stride below it, which allocateLevels then refuses.
  if (stride == 0) stride = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{elemSize} * w, UINT32_MAX));
  return allocateLevels(pyramid, w, h, stride, elemSize, alignment, nLevels) ? 0 : -1;
}
hbxStatus hbxPyramidAllocate_v3C(hbxPyramidLevel* pyramid, uint32_t w, uint32_t h, uint32_t stride, uint32_t elemSize,
                                 uint32_t alignment, uint32_t nLevels, uint32_t, uint32_t) {
  // The last two parameters are ignored. Running out of memory is also reported as
  // HBX_BAD_ARGUMENT.
  return allocateLevels(pyramid, w, h, stride, elemSize, alignment, nLevels) ? HBX_OK : HBX_BAD_ARGUMENT;
}
void hbxPyramidDeleteC(hbxPyramidLevel* pyramid, uint32_t nLevels, int32_t startLevel) {
  deleteLevels(pyramid, nLevels, startLevel);
}
void hbxPyramidDelete_v2C(hbxPyramidLevel* pyramid, uint32_t nLevels, int32_t startLevel) {
  deleteLevels(pyramid, nLevels, startLevel);
}

int32_t hbxPyramidCreatef32_v2C(const float* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t nLevels,
                                hbxPyramidLevel* pyramid) {
  // Rounds down to whole floats. The row still fits, since 4 * w is itself a multiple of 4: with w
  // = 10, a stride of 43 becomes 40.
  return createLevels(src, w, h, srcStride / 4 * 4, nLevels, pyramid, 4) ? 0 : -1;
}
int32_t hbxPyramidCreatef32C(const float* src, uint32_t w, uint32_t h, uint32_t nLevels, hbxPyramidLevel* pyramid) {
  return hbxPyramidCreatef32_v2C(src, w, h, 4 * w, nLevels, pyramid);
}
int32_t hbxPyramidCreateu8_v2C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t nLevels,
                               hbxPyramidLevel* pyramid) {
  return createLevels(src, w, h, srcStride, nLevels, pyramid, 1) ? 0 : -1;
}
int32_t hbxPyramidCreateu8C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t nLevels, hbxPyramidLevel* pyramid) {
  return hbxPyramidCreateu8_v2C(src, w, h, w, nLevels, pyramid);
}
hbxStatus hbxPyramidCreateu8_v3C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t nLevels,
                                 uint32_t, hbxPyramidLevel* pyramid) {
  return createLevels(src, w, h, srcStride, nLevels, pyramid, 1) ? HBX_OK : HBX_BAD_ARGUMENT;
}

}  // extern "C"

// ---- Entry points ----------------------------------------------------------------------------

namespace {
using hbx::aligned;
using hbx::multipleOf;

// The first two revisions' size rule: nLevels 1 to 32 and w, h multiples of 2^(nLevels - 1).
bool pyramidSizeUnfit(uint32_t w, uint32_t h, uint32_t nLevels) {
  if (nLevels == 0 || nLevels > 32) return true;
  const uint64_t mask = pyramidMask(nLevels);
  // Clear low bits make every halving down to the last level exact. Width 96 passes with 6 levels
  // (mask 31) and fails with 7 (mask 63, 96 & 63 = 32).
  return w == 0 || h == 0 || (w & mask) != 0 || (h & mask) != 0;
}
}  // namespace

HBX_API int32_t hbxPyramidAllocate(hbxPyramidLevel* pyramid, uint32_t w, uint32_t h, uint32_t elemSize,
                                   uint32_t nLevels, uint32_t alignment) {
  hbx::Call op(__func__, hbx::slot::hbxPyramidAllocate);
  // Sizes are left to allocateLevels, whose failure gives the same -1.
  if (!pyramid || nLevels == 0) return -1;
  return op.run<decltype(hbxPyramidAllocateC)>(pyramid, w, h, elemSize, nLevels, alignment);
}
HBX_API int32_t hbxPyramidAllocate_v2(hbxPyramidLevel* pyramid, uint32_t w, uint32_t h, uint32_t stride,
                                      uint32_t elemSize, uint32_t nLevels, uint32_t alignment) {
  hbx::Call op(__func__, hbx::slot::hbxPyramidAllocate_v2);
  if (!pyramid || nLevels == 0) return -1;
  return op.run<decltype(hbxPyramidAllocate_v2C)>(pyramid, w, h, stride, elemSize, nLevels, alignment);
}
HBX_API hbxStatus hbxPyramidAllocate_v3(hbxPyramidLevel* pyramid, uint32_t w, uint32_t h, uint32_t stride,
                                        uint32_t elemSize, uint32_t alignment, uint32_t nLevels, uint32_t p8,
                                        uint32_t p9) {
  const uint64_t row = uint64_t{elemSize} * w;
  // Filled in first, because the check below compares the stride with the row. A clamped stride is
  // below its row and fails there.
  if (stride == 0) stride = static_cast<uint32_t>(std::min<uint64_t>(row, UINT32_MAX));
  hbx::Call op(__func__, hbx::slot::hbxPyramidAllocate_v3);
  if (!pyramid || w == 0 || h == 0 || stride < row || nLevels == 0 || !multipleOf(alignment, 8))
    return HBX_BAD_ARGUMENT;
  return op.status<decltype(hbxPyramidAllocate_v3C)>(pyramid, w, h, stride, elemSize, alignment, nLevels, p8, p9);
}

// The name is used three times: for the entry point, for its slot, and with C appended for the
// function type. All three must exist under matching names.
#define HBX_PYRAMID_DELETE(name)                                                                       \
  HBX_API void name(hbxPyramidLevel* pyramid, uint32_t nLevels, int32_t startLevel) {                  \
    hbx::Call op(__func__, hbx::slot::name);                                                           \
    if (!pyramid) return op.reject("null pyramid");                                                    \
    if (startLevel < 0) return op.reject("negative start level");                                      \
    if (startLevel > static_cast<int32_t>(nLevels)) return op.reject("start level beyond the levels"); \
    op.run<decltype(name##C)>(pyramid, nLevels, startLevel);                                           \
  }
HBX_PYRAMID_DELETE(hbxPyramidDelete)
HBX_PYRAMID_DELETE(hbxPyramidDelete_v2)
#undef HBX_PYRAMID_DELETE

HBX_API int32_t hbxPyramidCreatef32(const float* src, uint32_t w, uint32_t h, uint32_t nLevels,
                                    hbxPyramidLevel* pyramid) {
  hbx::Call op(__func__, hbx::slot::hbxPyramidCreatef32,
               {.gpu = !aligned(src, 16), .dsp = uint64_t{4} * w * h <= HBX_DSP_MIN_SIZE});
  if (!src || !pyramid || pyramidSizeUnfit(w, h, nLevels)) return -1;
  return op.run<decltype(hbxPyramidCreatef32C)>(src, w, h, nLevels, pyramid);
}
HBX_API int32_t hbxPyramidCreatef32_v2(const float* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                       uint32_t nLevels, hbxPyramidLevel* pyramid) {
  const uint64_t row = uint64_t{4} * w;
  if (srcStride == 0) srcStride = static_cast<uint32_t>(std::min<uint64_t>(row, UINT32_MAX));
  hbx::Call op(__func__, hbx::slot::hbxPyramidCreatef32_v2,
               {.gpu = !aligned(src, 16) || (srcStride & pyramidMask(nLevels)) != 0, .dsp = row * h <= HBX_DSP_MIN_SIZE});
  if (!src || !pyramid || pyramidSizeUnfit(w, h, nLevels) || srcStride < row) return -1;
  return op.run<decltype(hbxPyramidCreatef32_v2C)>(src, w, h, srcStride, nLevels, pyramid);
}
HBX_API int32_t hbxPyramidCreateu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t nLevels,
                                   hbxPyramidLevel* pyramid) {
  hbx::Call op(__func__, hbx::slot::hbxPyramidCreateu8,
               {.dsp = !aligned(src, 4) || !multipleOf(w, 4) || h < 5 || uint64_t{w} * h <= HBX_DSP_MIN_SIZE});
  if (!src || !pyramid || pyramidSizeUnfit(w, h, nLevels)) return -1;
  return op.run<decltype(hbxPyramidCreateu8C)>(src, w, h, nLevels, pyramid);
}
HBX_API int32_t hbxPyramidCreateu8_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                      uint32_t nLevels, hbxPyramidLevel* pyramid) {
  // Replaced before the flags are computed, since they test the stride that will really be used.
  if (srcStride == 0) srcStride = w;
  hbx::Call op(__func__, hbx::slot::hbxPyramidCreateu8_v2,
               {.gpu = (srcStride & pyramidMask(nLevels)) != 0,
                .dsp = !aligned(src, 4) || !multipleOf(w, 4) || !multipleOf(srcStride, 4) || h < 5 ||
                       uint64_t{w} * h <= HBX_DSP_MIN_SIZE});
  if (!src || !pyramid || pyramidSizeUnfit(w, h, nLevels) || srcStride < w) return -1;
  return op.run<decltype(hbxPyramidCreateu8_v2C)>(src, w, h, srcStride, nLevels, pyramid);
}
HBX_API hbxStatus hbxPyramidCreateu8_v3(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                        uint32_t nLevels, uint32_t param6, hbxPyramidLevel* pyramid) {
  if (srcStride == 0) srcStride = w;
  hbx::Call op(__func__, hbx::slot::hbxPyramidCreateu8_v3);
  // No multiple-of-2^(nLevels - 1) rule in this revision: width 5 gives levels of 5, 2 and 1. A
  // fourth level would be empty, and recordsFit then turns the call down.
  if (!pyramid || !src || w == 0 || h == 0 || srcStride < w || nLevels == 0) return HBX_BAD_ARGUMENT;
  return op.status<decltype(hbxPyramidCreateu8_v3C)>(src, w, h, srcStride, nLevels, param6, pyramid);
}

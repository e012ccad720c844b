// Set elements: fill an image of 1, 3 or 4 interleaved channels with one value per channel.
#undef HWY_TARGET_INCLUDE
// Fills an image with a constant pixel. The public functions go through setEntry, which applies
// the DSP size rule, checks the arguments and runs an implementation with the signature of the C
// form. The C form writes element by element in setC; the V form dispatches to SetRows, compiled
// once per CPU target. SetRows has two paths: pixels of 1 or 4 bytes are filled as repeated 4-byte
// words, and the others are stored from a prepared pattern of one or three vectors.
#define HWY_TARGET_INCLUDE "arith/setelements.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include "arith/rows-inl.h"
#include "runtime/vector_ops-inl.h"

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {

// A row is a run of w * C elements; lane i of the k-th vector holds channel (k * N + i) % C,
// so the stored vectors repeat every C vectors (every vector for C = 1 or 4, N a multiple of 4).
template <class T>
void SetRows(T* dst, const T* values, uint32_t channels, uint32_t w, uint32_t h, uint32_t dstStride) {
  const hn::ScalableTag<T> d;
  using Vec = hn::Vec<decltype(d)>;
  const size_t N = hn::Lanes(d);
  // The lane count is a power of two, never a multiple of 3, so three channels line up again after
  // three vectors. With N = 16, the vectors start at channels 0, 1 and 2, and 48 elements make 16
  // whole pixels.
  const size_t period = channels == 3 ? 3 : 1;
  // Room for three vectors of the largest size; HWY_ALIGN is needed because hn::Load below
  // requires an aligned address.
  HWY_ALIGN T pattern[3 * HWY_MAX_BYTES / sizeof(T)];
  for (size_t i = 0; i < period * N; ++i) pattern[i] = values[i % channels];
  Vec v[3];
  for (size_t k = 0; k < period; ++k) v[k] = hn::Load(d, pattern + k * N);
  // dstStride can still be 0 at this point, so it is resolved before rows are addressed or
  // compared with the packed size.
  const uint32_t stride = arith::packed(dstStride, w, channels * sizeof(T));
  const auto o = arith::out(dst, stride);
  // Widened before multiplying: 2^30 pixels of 4 channels would wrap to 0 in 32 bits.
  const size_t n = size_t{w} * channels;
  // A pixel of 1 or 4 bytes repeats every 4 bytes: FillWords, over the whole frame at once when
  // the rows are packed.
  if (channels * sizeof(T) == 1 || channels * sizeof(T) == 4) {
    uint8_t word[4];
    // A single byte 7 becomes 7, 7, 7, 7; a 4-byte pixel is copied in memory order.
    for (size_t i = 0; i < 4; ++i) word[i] = reinterpret_cast<const uint8_t*>(values)[i % (channels * sizeof(T))];
    // Packed rows are treated as one run, and the loop below then steps by h and ends after one
    // pass. A packed 5 x 3 byte image gives all = 15: three words, then bytes 12 to 14 singly.
    const size_t rowBytes = n * sizeof(T), all = stride == rowBytes ? rowBytes * h : rowBytes;
    for (uint32_t y = 0; y < h; y += stride == rowBytes ? h : 1) {
      auto* ro = reinterpret_cast<uint8_t*>(o.row(y));
      FillWords(ro, word, all / 4);
      for (size_t x = all & ~size_t{3}; x < all; ++x) ro[x] = word[x % 4];
    }
    return;
  }
  for (uint32_t y = 0; y < h; ++y) {
    T* ro = o.row(y);
    // k restarts with the row because a row begins at channel 0.
    size_t k = 0, x0 = 0;
    // Of the formats that get this far, those with 4 channels of 32 bits have period 1. N is a
    // multiple of 4, so each store starts at channel 0.
    if (period == 1)  // one pattern vector: four stores per step
      for (; x0 + 4 * N <= n; x0 += 4 * N) {
        hn::StoreU(v[0], d, ro + x0), hn::StoreU(v[0], d, ro + x0 + N);
        hn::StoreU(v[0], d, ro + x0 + 2 * N), hn::StoreU(v[0], d, ro + x0 + 3 * N);
      }
    // From here x counts from x0, while `o.put` still addresses from the row start and therefore
    // adds x0 back.
    ro += x0;
    spanRow(
        n - x0, N,
        [&](size_t x) HWY_ATTR {
          hn::StoreU(v[k], d, ro + x);
          // Cycles 0, 1, 2 for three channels. This relies on the vector calls coming in ascending
          // order, N elements apart.
          k = k + 1 == period ? 0 : k + 1;
        },
        [&](size_t x) { o.put(y, x0 + x, values[(x0 + x) % channels]); });
  }
}
void SetRowsU8(uint8_t* d, const uint8_t* v, uint32_t c, uint32_t w, uint32_t h, uint32_t s) { SetRows(d, v, c, w, h, s); }
void SetRowsS32(int32_t* d, const int32_t* v, uint32_t c, uint32_t w, uint32_t h, uint32_t s) { SetRows(d, v, c, w, h, s); }
void SetRowsF32(float* d, const float* v, uint32_t c, uint32_t w, uint32_t h, uint32_t s) { SetRows(d, v, c, w, h, s); }

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"
#include "runtime/entry.h"

namespace hbx {
HWY_EXPORT(SetRowsU8);
HWY_EXPORT(SetRowsS32);
HWY_EXPORT(SetRowsF32);

namespace {
using namespace arith;

template <class T>
void setC(T* dst, const T* values, uint32_t channels, uint32_t w, uint32_t h, uint32_t dstStride) {
  const auto o = out(dst, packed(dstStride, w, channels * sizeof(T)));
  for (uint32_t y = 0; y < h; ++y)
    for (size_t x = 0; x < size_t{w} * channels; ++x) o.put(y, x, values[x % channels]);
}

// A zero stride passes the checks and reaches the implementation as 0. The DSP size is the
// pixel count for u8 and four times it for the 32-bit forms, whatever the channel count.
template <class F, class T, uint32_t C, class... V>
void setEntry(const char* name, SlotRef slot, T* dst, uint32_t w, uint32_t h, uint32_t dstStride, uint32_t passA,
              uint32_t passB, V... values) {
  // A true .dsp rules the DSP out. The product is formed in 64 bits, so large images do not wrap;
  // a 100 x 10 float image counts as 4000 with 1, 3 or 4 channels.
  Call op(name, slot, {.dsp = atMostMin(uint64_t{sizeof(T) == 1 ? 1u : 4u} * w * h)});
  if (!dst) return op.reject("null pointer");
  if (!w || !h) return op.reject("zero width or height");
  if (dstStride && below(dstStride, w, C * sizeof(T))) return op.reject("stride below row size");
  op.run<F>(dst, w, h, dstStride, values..., passA, passB);
}
}  // namespace
}  // namespace hbx

#ifndef HBX_UNPAREN
// Strips the parentheses around a parameter list, which let its commas pass through the macro as
// one argument.
#define HBX_UNPAREN(...) __VA_ARGS__
#endif
// The trailing values must number exactly NC, since both fills read values[i % NC]. The last two
// uint32_t arguments are passed along but unused by the C and V forms.
#define HBX_SET_ELEMENTS(name, T, NC, rows, params, ...)                                                           \
  extern "C" void name##C(T* dst, uint32_t w, uint32_t h, uint32_t dstStride, HBX_UNPAREN params, uint32_t,      \
                          uint32_t) {                                                                            \
    const T v[] = {__VA_ARGS__};                                                                                 \
    hbx::setC(dst, v, NC, w, h, dstStride);                                                                      \
  }                                                                                                              \
  extern "C" void name##V(T* dst, uint32_t w, uint32_t h, uint32_t dstStride, HBX_UNPAREN params, uint32_t,      \
                          uint32_t) {                                                                            \
    const T v[] = {__VA_ARGS__};                                                                                 \
    HWY_DYNAMIC_DISPATCH(rows)(dst, v, NC, w, h, dstStride);                                                     \
  }                                                                                                              \
  HBX_API void name(T* dst, uint32_t w, uint32_t h, uint32_t dstStride, HBX_UNPAREN params, uint32_t passA,      \
                    uint32_t passB) {                                                                            \
    hbx::setEntry<decltype(name##C), T, NC>(#name, hbx::slot::name, dst, w, h, dstStride, passA, passB,          \
                                            __VA_ARGS__);                                                        \
  }

HBX_SET_ELEMENTS(hbxSetElementsu8, uint8_t, 1, hbx::SetRowsU8, (uint8_t value), value)
HBX_SET_ELEMENTS(hbxSetElementss32, int32_t, 1, hbx::SetRowsS32, (int32_t value), value)
HBX_SET_ELEMENTS(hbxSetElementsf32, float, 1, hbx::SetRowsF32, (float value), value)
HBX_SET_ELEMENTS(hbxSetElementsc4u8, uint8_t, 4, hbx::SetRowsU8,
                 (uint8_t value0, uint8_t value1, uint8_t value2, uint8_t value3), value0, value1, value2, value3)
HBX_SET_ELEMENTS(hbxSetElementsc4s32, int32_t, 4, hbx::SetRowsS32,
                 (int32_t value0, int32_t value1, int32_t value2, int32_t value3), value0, value1, value2, value3)
HBX_SET_ELEMENTS(hbxSetElementsc4f32, float, 4, hbx::SetRowsF32, (float value0, float value1, float value2, float value3),
                 value0, value1, value2, value3)
HBX_SET_ELEMENTS(hbxSetElementsc3u8, uint8_t, 3, hbx::SetRowsU8, (uint8_t value0, uint8_t value1, uint8_t value2),
                 value0, value1, value2)
HBX_SET_ELEMENTS(hbxSetElementsc3s32, int32_t, 3, hbx::SetRowsS32, (int32_t value0, int32_t value1, int32_t value2),
                 value0, value1, value2)
HBX_SET_ELEMENTS(hbxSetElementsc3f32, float, 3, hbx::SetRowsF32, (float value0, float value1, float value2), value0,
                 value1, value2)
#endif  // HWY_ONCE

// Packed RGB and BGR repacking between RGB565, RGB888 and RGBA8888 sources and RGB565, RGB888,
// RGBA8888, BGR565, BGR888 and BGRA8888 targets: entry points, row drivers, and the row
// kernels behind their kernel pointers, reference and vector.
//
// RGB targets keep the byte order, BGR targets reverse it; 565 targets truncate; four-byte
// targets get alpha 255, except RGBA8888 to BGRA8888, which keeps the source alpha. As with the
// RGB to YCbCr slots, the vector speed comes from the kernel pointers alone.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "color/repack.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include "color/pixels-inl.h"
#include "color/reference.h"

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
namespace {
namespace hn = hwy::HWY_NAMESPACE;
using color::Fmt;

// RGB888 or RGBA8888 to a 565 target without deinterleaving: a byte shuffle puts each pixel's
// middle, last and first channel into bytes 0, 1 and 3 of a word, where masks and two shifts
// move their surviving bits into place. Returns where it stopped.
template <Fmt S, Fmt D>
int32_t wordsTo565(const uint8_t* src, uint8_t* dst, int32_t n) {
  const px::D8 d;
  const px::D16 d16;
  const px::D32 d32;
  const int32_t N = static_cast<int32_t>(hn::Lanes(d));
  constexpr uint8_t B = color::bytesOf(S);
  constexpr uint8_t f = D == Fmt::Bgr565 ? 2 : 0, l = 2 - f;
  // Byte 2 is discarded: any index in the block serves.
  alignas(16) static constexpr uint8_t kShuffle[16] = {1,         l,         f,         f,         B + 1,     B + l,
                                                       B + f,     B + f,     2 * B + 1, 2 * B + l, 2 * B + f, 2 * B + f,
                                                       3 * B + 1, 3 * B + l, 3 * B + f, 3 * B + f};
  const px::V8 shuffle = hn::LoadDup128(d, kShuffle);
  const px::V32 lastMask = hn::Set(d32, 0xF800), middleMask = hn::Set(d32, 0x07E0);
  const px::PixelBlocks<S> blocks;
  // last >> 3 << 11 | middle >> 2 << 5 | first >> 3 in the low half of each word.
  auto word = [&](const uint8_t* s, size_t m) {
    const px::V32 w = hn::BitCast(d32, hn::TableLookupBytes(blocks.load(s, m), shuffle));
    return hn::BitCast(d16, hn::Or(hn::Or(hn::And(w, lastMask), hn::And(hn::ShiftLeft<3>(w), middleMask)),
                                   hn::ShiftRight<27>(w)));
  };
  int32_t x = 0;
  for (; x + N + px::PixelBlocks<S>::kSlack <= n; x += N) {
    const uint8_t* s = src + B * static_cast<size_t>(x);
    uint8_t* o = dst + 2 * static_cast<size_t>(x);
    hn::StoreU(hn::BitCast(d, hn::ConcatEven(d16, word(s, 1), word(s, 0))), d, o);
    hn::StoreU(hn::BitCast(d, hn::ConcatEven(d16, word(s, 3), word(s, 2))), d, o + N);
  }
  return x;
}

template <Fmt S, Fmt D>
void Row(const uint8_t* src, uint8_t* dst, int32_t n) {
  const px::D8 d;
  const int32_t N = static_cast<int32_t>(hn::Lanes(d));
  int32_t x = 0;
  if constexpr ((S == Fmt::Rgb888 || S == Fmt::Rgba8888) && (D == Fmt::Rgb565 || D == Fmt::Bgr565))
    x = wordsTo565<S, D>(src, dst, n);
  if constexpr (S == Fmt::Rgba8888 && D == Fmt::Bgra8888) {
    // Bytes 0 and 2 of every pixel trade places: one shuffle within each 16-byte block.
    alignas(16) static constexpr uint8_t kSwap[16] = {2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15};
    const px::V8 swap = hn::LoadDup128(d, kSwap);
    for (; x + N / 4 <= n; x += N / 4)
      hn::StoreU(hn::TableLookupBytes(hn::LoadU(d, src + 4 * size_t(x)), swap), d, dst + 4 * size_t(x));
  }
  for (; x + N <= n; x += N) {
    px::Pixels p = px::load<S>(d, src + static_cast<size_t>(x) * color::bytesOf(S));
    if constexpr (!(S == Fmt::Rgba8888 && D == Fmt::Bgra8888)) p.a = hn::Set(d, 0xFF);
    px::store<D>(d, p, dst + static_cast<size_t>(x) * color::bytesOf(D));
  }
  color::repackRow<S, D>(src + static_cast<size_t>(x) * color::bytesOf(S), dst + static_cast<size_t>(x) * color::bytesOf(D),
                         n - x);
}

using RowFn = void (*)(const uint8_t*, uint8_t*, int32_t);
// Indexed by source, then target, as the formats are numbered; identities stay empty.
template <Fmt S>
constexpr RowFn kRowsFrom[] = {S == Fmt::Rgb565 ? nullptr : &Row<S, Fmt::Rgb565>,
                               S == Fmt::Rgb888 ? nullptr : &Row<S, Fmt::Rgb888>,
                               S == Fmt::Rgba8888 ? nullptr : &Row<S, Fmt::Rgba8888>,
                               &Row<S, Fmt::Bgr565>,
                               &Row<S, Fmt::Bgr888>,
                               &Row<S, Fmt::Bgra8888>};

}  // namespace

void RepackRow(const uint8_t* src, uint8_t* dst, int32_t n, int from, int to) {
  const RowFn* rows = from == int(Fmt::Rgb565) ? kRowsFrom<Fmt::Rgb565> : from == int(Fmt::Rgb888) ? kRowsFrom<Fmt::Rgb888> : kRowsFrom<Fmt::Rgba8888>;
  rows[to](src, dst, n);
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"

#include "color/rules.h"
#include "runtime/kernels.h"

namespace hbx {
HWY_EXPORT(RepackRow);

namespace {
using color::Fmt;

template <Fmt S, Fmt D>
void vectorRow(const uint8_t* src, uint8_t* dst, int32_t n) {
  HWY_DYNAMIC_DISPATCH(RepackRow)(src, dst, n, int(S), int(D));
}

using RepackFn = void(const uint8_t*, uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t);
using RowKernel = void (*)(const uint8_t*, uint8_t*, int32_t);

// Reads the kernel pointer again for every row.
void repack(Fmt from, Fmt to, RowKernel const* kernel, const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
            uint8_t* dst, uint32_t dstStride) {
  const size_t ss = color::strideOr(srcStride, uint64_t{w} * color::bytesOf(from));
  const size_t ds = color::strideOr(dstStride, uint64_t{w} * color::bytesOf(to));
  for (uint32_t r = 0; r < h; ++r) (*kernel)(src + r * ss, dst + r * ds, static_cast<int32_t>(w));
}

void repackEntry(const char* name, SlotRef slot, Fmt from, Fmt to, const uint8_t* src, uint32_t w, uint32_t h,
                 uint32_t srcStride, uint8_t* dst, uint32_t dstStride) {
  Call op(name, slot, color::alignmentRule({src, dst}, w, {srcStride, dstStride}));
  if (color::anyNull({src, dst})) return op.reject("null image pointer");
  if (!w || !h) return op.reject("zero width or height");
  if (color::below(srcStride, uint64_t{w} * color::bytesOf(from))) return op.reject("source stride below the row size");
  if (color::below(dstStride, uint64_t{w} * color::bytesOf(to))) return op.reject("destination stride below the row size");
  op.run<RepackFn>(src, w, h, srcStride, dst, dstStride);
}

}  // namespace
}  // namespace hbx

// name, kernel, source and target format: the row kernels (reference and vector), the reference
// implementation and the entry point.
#define HBX_REPACK(name, kernel, S, D)                                                                        \
  extern "C" void kernel##C(const uint8_t* src, uint8_t* dst, int32_t n) {                                   \
    hbx::color::repackRow<hbx::color::Fmt::S, hbx::color::Fmt::D>(src, dst, n);                             \
  }                                                                                                           \
  extern "C" void kernel##V(const uint8_t* src, uint8_t* dst, int32_t n) {                                   \
    hbx::vectorRow<hbx::color::Fmt::S, hbx::color::Fmt::D>(src, dst, n);                                     \
  }                                                                                                           \
  extern "C" void name##C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,       \
                          uint32_t dstStride) {                                                               \
    hbx::repack(hbx::color::Fmt::S, hbx::color::Fmt::D, &kernel##_, src, w, h, srcStride, dst, dstStride);   \
  }                                                                                                           \
  HBX_API void name(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst, uint32_t dstStride) { \
    hbx::repackEntry(__func__, hbx::slot::name, hbx::color::Fmt::S, hbx::color::Fmt::D, src, w, h, srcStride, dst, \
                     dstStride);                                                                              \
  }

HBX_REPACK(hbxColorRGB565ToRGB888u8, rgb565_to_rgb888, Rgb565, Rgb888)
HBX_REPACK(hbxColorRGB565ToRGBA8888u8, rgb565_to_rgba8888, Rgb565, Rgba8888)
HBX_REPACK(hbxColorRGB565ToBGR565u8, rgb565_to_bgr565, Rgb565, Bgr565)
HBX_REPACK(hbxColorRGB565ToBGR888u8, rgb565_to_bgr888, Rgb565, Bgr888)
HBX_REPACK(hbxColorRGB565ToBGRA8888u8, rgb565_to_bgra8888, Rgb565, Bgra8888)
HBX_REPACK(hbxColorRGB888ToRGB565u8, rgb888_to_rgb565, Rgb888, Rgb565)
HBX_REPACK(hbxColorRGB888ToRGBA8888u8, rgb888_to_rgba8888, Rgb888, Rgba8888)
HBX_REPACK(hbxColorRGB888ToBGR565u8, rgb888_to_bgr565, Rgb888, Bgr565)
HBX_REPACK(hbxColorRGB888ToBGR888u8, rgb888_to_bgr888, Rgb888, Bgr888)
HBX_REPACK(hbxColorRGB888ToBGRA8888u8, rgb888_to_bgra8888, Rgb888, Bgra8888)
HBX_REPACK(hbxColorRGBA8888ToRGB565u8, rgba8888_to_rgb565, Rgba8888, Rgb565)
HBX_REPACK(hbxColorRGBA8888ToRGB888u8, rgba8888_to_rgb888, Rgba8888, Rgb888)
HBX_REPACK(hbxColorRGBA8888ToBGR565u8, rgba8888_to_bgr565, Rgba8888, Bgr565)
HBX_REPACK(hbxColorRGBA8888ToBGR888u8, rgba8888_to_bgr888, Rgba8888, Bgr888)
HBX_REPACK(hbxColorRGBA8888ToBGRA8888u8, rgba8888_to_bgra8888, Rgba8888, Bgra8888)

#endif  // HWY_ONCE

// Image gradients: central differences, 3x3 Sobel and 3x3 Scharr derivatives, unscaled, as
// interleaved (dx, dy) pairs of the interior pixels or as planes of every pixel with the
// border replicated; the Sobel planes also from a float image.
#undef HWY_TARGET_INCLUDE
// Highway's foreach_target.h includes the named file again for each extra target, so this must
// stay the path of this very file. The code above HWY_ONCE is thus compiled once per target, the
// rest a single time.
#define HWY_TARGET_INCLUDE "filter/gradients.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include <cstring>

#include "filter/derivative.h"

// Code up to HWY_AFTER_NAMESPACE is built with the current target's instruction set. The two
// project headers are included inside the namespace so that their helpers are compiled for that
// target as well.
HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
#include "filter/vector.h"
#include "filter/derivative-inl.h"

// Vector counterpart of gradientRef. DerivRows hands each finished run of derivatives to one of
// the two lambdas, which know the layout and the element type. 16-bit derivatives are wide enough:
// the largest magnitude is 16 * 255 = 4080, from the Scharr taps. The stride os is in bytes for
// every element type.
void Gradient(const filter::GradForm& f, const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, void* p0, void* p1,
              uint32_t os) {
  using filter::GradOut;
  // p1 is null for the interleaved forms; b1 is used by the planar lambda alone.
  uint8_t* const b0 = static_cast<uint8_t*>(p0);
  uint8_t* const b1 = static_cast<uint8_t*>(p1);
  // Stores L pairs for row y from column x0 on. Output row 0 belongs to source row 1 and pair 0 to
  // column 1, hence the two subtractions: x0 = 33 starts at element 64 of its row.
  auto pairs = [&](uint32_t y, uint32_t x0, size_t L, const int16_t* gx, const int16_t* gy) {
    // The interleaved forms in the table are S16 or F32, so the else branch stands for F32. An
    // interleaved S8 form would need a branch of its own.
    if (f.out == GradOut::S16)
      StorePairsS16(gx, gy, L, filter::rowOf(static_cast<int16_t*>(p0), os, y - 1) + 2 * (x0 - 1));
    else
      StorePairsF32(gx, gy, L, filter::rowOf(static_cast<float*>(p0), os, y - 1) + 2 * (x0 - 1));
  };
  // Planes cover every pixel, so row and column carry over without an offset.
  auto planes = [&](uint32_t y, uint32_t x0, size_t L, const int16_t* gx, const int16_t* gy) {
    if (f.out == GradOut::S16) {
      StoreS16(gx, L, filter::rowOf(reinterpret_cast<int16_t*>(b0), os, y) + x0);
      StoreS16(gy, L, filter::rowOf(reinterpret_cast<int16_t*>(b1), os, y) + x0);
    } else if (f.out == GradOut::S8) {
      // The shift by 3 makes the Sobel range fit a signed byte exactly: 1020 becomes 127 and -1020
      // becomes -128.
      StoreS8Shift3(gx, L, reinterpret_cast<int8_t*>(b0 + size_t{y} * os) + x0);
      StoreS8Shift3(gy, L, reinterpret_cast<int8_t*>(b1 + size_t{y} * os) + x0);
    } else {
      StoreF32(gx, L, filter::rowOf(reinterpret_cast<float*>(b0), os, y) + x0);
      StoreF32(gy, L, filter::rowOf(reinterpret_cast<float*>(b1), os, y) + x0);
    }
  };
  // An image narrower or lower than 3 has no interior, and the ranges below would be empty or
  // reversed: w = 1 would ask for columns 1 to 0. gradientRef makes the same test, so both write
  // nothing here.
  if (f.interleaved && (w < 3 || h < 3)) return;
  // f.taps is known only at run time, while DerivRows wants its taps as a template argument.
  // WithTaps bridges the two by calling the lambda with a tag whose type carries the taps as a
  // constant.
  WithTaps(f.taps, [&](auto tag) {
    constexpr const filter::DerivTaps& k = decltype(tag)::taps;
    if (f.interleaved)
      DerivRows<int16_t, k>(src, w, h, ss, {}, 1, h - 1, 1, w - 1, pairs);
    else
      DerivRows<int16_t, k>(src, w, h, ss, {}, 0, h, 0, w, planes);
  });
}

// 3x3 Sobel of a float image, border replicated, in the reference's order of operations:
// s = (above + 2 centre) + below and d = below - above down each column, then
// dx = s(x + 1) - s(x - 1) and dy = (d(x - 1) + 2 d(x)) + d(x + 1).
void SobelFloat(const float* src, uint32_t w, uint32_t h, uint32_t ss, float* dx, float* dy, uint32_t ds) {
  // Results of the vertical pass for one chunk, shifted by one: slot i + 1 holds column x0 + i.
  // Slots 0 and L + 1 hold the neighbours left and right of the chunk, which the horizontal pass
  // needs for its first and last pixel.
  HWY_ALIGN float vs[kChunk + 2], vd[kChunk + 2];
  for (uint32_t y = 0; y < h; ++y) {
    // The subtraction is done in 64 bits so that row 0 yields -1, which clamps to 0; in 32
    // unsigned bits it would wrap and clamp to the last row.
    const float* r0 = filter::rowOf(src, ss, filter::clampIndex(int64_t{y} - 1, h));
    const float* r1 = filter::rowOf(src, ss, y);
    const float* r2 = filter::rowOf(src, ss, filter::clampIndex(int64_t{y} + 1, h));
    // Working in chunks keeps the two buffers at a fixed size whatever the width. Neighbouring
    // chunks compute their shared border columns twice.
    for (uint32_t x0 = 0; x0 < w; x0 += kChunk) {
      const size_t L = std::min<size_t>(kChunk, w - x0);
      // Columns cLo to cHi - 1 are those of the chunk plus one on each side where the image has
      // one; off is the slot of the first. At x0 = 0 there is no left neighbour, so off is 1; in
      // later chunks cLo = x0 - 1 and off is 0.
      const size_t cLo = x0 ? x0 - 1 : 0, cHi = std::min<size_t>(w, x0 + L + 1), off = cLo + 1 - x0;
      ForLanesOf<float>(cHi - cLo, [&](auto df, size_t i) {
        const auto a = hn::LoadU(df, r0 + cLo + i), c = hn::LoadU(df, r2 + cLo + i), m = hn::LoadU(df, r1 + cLo + i);
        // Float addition is not associative. The grouping (a + 2m) + c must stay that of the C
        // version, or the two would differ in the last bits.
        hn::StoreU(hn::Add(hn::Add(a, hn::Add(m, m)), c), df, vs + off + i);
        hn::StoreU(hn::Sub(c, a), df, vd + off + i);
      });
      // At the left image edge, column -1 repeats column 0. Copying the finished sums equals
      // clamping the source column, but it has to follow the vertical pass.
      if (off) vs[0] = vs[1], vd[0] = vd[1];
      // off + cHi - cLo is the first slot left unfilled. With w = 5 in a single chunk it is 1 + 5
      // - 0 = 6, below L + 2 = 7, so slot 6 repeats slot 5. When the image goes on to the right
      // the sum is L + 2 and the slot already holds a real column.
      if (off + cHi - cLo < L + 2) vs[L + 1] = vs[L], vd[L + 1] = vd[L];
      float* ox = filter::rowOf(dx, ds, y) + x0;
      float* oy = filter::rowOf(dy, ds, y) + x0;
      // Slot i + 1 is the pixel itself, i and i + 2 its neighbours. Since L + 2 slots are filled
      // by now, the loads up to i + 2 stay within valid data.
      ForLanesOf<float>(L, [&](auto df, size_t i) {
        const auto m = hn::LoadU(df, vd + i + 1);
        hn::StoreU(hn::Sub(hn::LoadU(df, vs + i + 2), hn::LoadU(df, vs + i)), df, ox + i);
        hn::StoreU(hn::Add(hn::Add(hn::LoadU(df, vd + i), hn::Add(m, m)), hn::LoadU(df, vd + i + 2)), df, oy + i);
      });
    }
  }
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"
#include "runtime/entry.h"

namespace hbx {
// HWY_EXPORT collects the per-target copies into the table that HWY_DYNAMIC_DISPATCH consults at
// run time. It has to stand in the namespace that encloses the target namespaces.
HWY_EXPORT(Gradient);
HWY_EXPORT(SobelFloat);
}  // namespace hbx

namespace {

using namespace hbx::filter;

// Reference for every 8-bit form: derivAt evaluates one pixel at a time, and the form decides
// where and as what type the two values are stored. The vector code must produce the same values.
void gradientRef(const GradForm& f, const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, void* p0, void* p1,
                 uint32_t os) {
  // e is the border left out on each side: 1 for interleaved forms, 0 for planes. The smallest
  // usable size is therefore 3 or 1.
  const uint32_t e = f.interleaved ? 1 : 0;
  if (w < 2 * e + 1 || h < 2 * e + 1) return;
  uint8_t* const b0 = static_cast<uint8_t*>(p0);
  uint8_t* const b1 = static_cast<uint8_t*>(p1);
  // Written as y + e < h rather than y < h - e, so that no unsigned subtraction takes place. With
  // e = 1 and h = 5 the rows are 1, 2 and 3.
  for (uint32_t y = e; y + e < h; ++y)
    for (uint32_t x = e; x + e < w; ++x) {
      int32_t gx, gy;
      // The empty border argument selects edge replication. It matters for planes alone, since the
      // three taps around an interior pixel stay inside the image.
      derivAt(src, w, h, ss, x, y, *f.taps, {}, gx, gy);
      // Output coordinates: source pixel (1, 1) becomes pair 0 of row 0 in the interleaved forms.
      const uint32_t r = y - e, c = x - e;
      if (f.interleaved && f.out == GradOut::S16) {
        int16_t* p = rowOf(reinterpret_cast<int16_t*>(b0), os, r) + 2 * c;
        // The narrowing loses nothing, as the derivatives of these kernels stay within 4080 in
        // magnitude.
        p[0] = static_cast<int16_t>(gx), p[1] = static_cast<int16_t>(gy);
      } else if (f.interleaved) {
        float* p = rowOf(reinterpret_cast<float*>(b0), os, r) + 2 * c;
        p[0] = static_cast<float>(gx), p[1] = static_cast<float>(gy);
      } else if (f.out == GradOut::S16) {
        rowOf(reinterpret_cast<int16_t*>(b0), os, r)[c] = static_cast<int16_t>(gx);
        rowOf(reinterpret_cast<int16_t*>(b1), os, r)[c] = static_cast<int16_t>(gy);
      } else if (f.out == GradOut::S8) {
        // The right shift rounds toward minus infinity, so -1 stays -1 where a division by 8 would
        // give 0.
        reinterpret_cast<int8_t*>(b0 + size_t{r} * os)[c] = static_cast<int8_t>(gx >> 3);
        reinterpret_cast<int8_t*>(b1 + size_t{r} * os)[c] = static_cast<int8_t>(gy >> 3);
      } else {
        rowOf(reinterpret_cast<float*>(b0), os, r)[c] = static_cast<float>(gx);
        rowOf(reinterpret_cast<float*>(b1), os, r)[c] = static_cast<float>(gy);
      }
    }
}

// Pixel (x, y) of a float image with both coordinates clamped, so that callers may step outside by
// any distance. The stride is in bytes.
float fpx(const float* src, uint32_t w, uint32_t h, uint32_t ss, int64_t x, int64_t y) {
  return rowOf(src, ss, clampIndex(y, h))[clampIndex(x, w)];
}

}  // namespace

// Every implementation pair: (src, w, h, srcStride, outputs..., output stride).
#define HBX_GRAD_PAIRS(name, T, form)                                                                                 \
  extern "C" void name##C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, T* grad, uint32_t gradStride) { \
    gradientRef(form, src, w, h, srcStride, grad, nullptr, gradStride);                                                \
  }                                                                                                                    \
  extern "C" void name##V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, T* grad, uint32_t gradStride) { \
    HWY_DYNAMIC_DISPATCH(hbx::Gradient)(form, src, w, h, srcStride, grad, nullptr, gradStride);                        \
  }
// As above, for two result planes. The typed pointers pass through void* and are cast back
// according to the form, so T has to match the form's GradOut.
#define HBX_GRAD_PLANES(name, T, form)                                                                                \
  extern "C" void name##C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, T* dx, T* dy,              \
                          uint32_t dxyStride) {                                                                        \
    gradientRef(form, src, w, h, srcStride, dx, dy, dxyStride);                                                        \
  }                                                                                                                    \
  extern "C" void name##V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, T* dx, T* dy,              \
                          uint32_t dxyStride) {                                                                        \
    HWY_DYNAMIC_DISPATCH(hbx::Gradient)(form, src, w, h, srcStride, dx, dy, dxyStride);                                \
  }
// Each line defines a C and a V function under the given name. The _v3 names use the same forms as
// their plain counterparts and compute the same values; they exist as separate functions so that a
// separate slot can refer to them.
HBX_GRAD_PAIRS(hbxImageGradientInterleaveds16, int16_t, kCentralPairsS16)
HBX_GRAD_PAIRS(hbxImageGradientInterleavedf32, float, kCentralPairsF32)
HBX_GRAD_PLANES(hbxImageGradientPlanars16, int16_t, kCentralPlanesS16)
HBX_GRAD_PLANES(hbxImageGradientPlanarf32, float, kCentralPlanesF32)
HBX_GRAD_PAIRS(hbxImageGradientSobelInterleaveds16, int16_t, kSobelPairsS16)
HBX_GRAD_PAIRS(hbxImageGradientSobelInterleaveds16_v3, int16_t, kSobelPairsS16)
HBX_GRAD_PAIRS(hbxImageGradientSobelInterleavedf32, float, kSobelPairsF32)
HBX_GRAD_PLANES(hbxImageGradientSobelPlanars16, int16_t, kSobelPlanesS16)
HBX_GRAD_PLANES(hbxImageGradientSobelPlanars16_v3, int16_t, kSobelPlanesS16)
HBX_GRAD_PLANES(hbxImageGradientSobelPlanars8, int8_t, kSobelPlanesS8)
HBX_GRAD_PLANES(hbxImageGradientSobelPlanarf32, float, kSobelPlanesF32)
HBX_GRAD_PAIRS(hbxImageGradientScharrInterleaveds16, int16_t, kScharrPairsS16)
#undef HBX_GRAD_PAIRS
#undef HBX_GRAD_PLANES

extern "C" void hbxImageGradientSobelPlanarf32f32C(const float* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                                   float* dx, float* dy, uint32_t dxyStride) {
  // Works pixel by pixel through two column functions: s smooths a column vertically, d
  // differentiates it. Combining them across the neighbouring columns gives dx and dy.
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      // The parentheses fix the order of the additions and match SobelFloat; regrouping them can
      // change the result.
      auto s = [&](int64_t c) {
        const float a = fpx(src, w, h, srcStride, c, int64_t{y} - 1), m = fpx(src, w, h, srcStride, c, y);
        return (a + (m + m)) + fpx(src, w, h, srcStride, c, int64_t{y} + 1);
      };
      auto d = [&](int64_t c) { return fpx(src, w, h, srcStride, c, int64_t{y} + 1) - fpx(src, w, h, srcStride, c, int64_t{y} - 1); };
      // At x = 0 the left column is column 0 again, so dx = s(1) - s(0) and dy = (d(0) + 2 d(0)) +
      // d(1).
      const int64_t l = clampIndex(int64_t{x} - 1, w), r = clampIndex(int64_t{x} + 1, w);
      const float m = d(x);
      rowOf(dx, dxyStride, y)[x] = s(r) - s(l);
      rowOf(dy, dxyStride, y)[x] = (d(l) + (m + m)) + d(r);
    }
}
extern "C" void hbxImageGradientSobelPlanarf32f32V(const float* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                                   float* dx, float* dy, uint32_t dxyStride) {
  HWY_DYNAMIC_DISPATCH(hbx::SobelFloat)(src, w, h, srcStride, dx, dy, dxyStride);
}

// ---- Entry points ---------------------------------------------------------------------------

namespace {

using hbx::aligned;
using hbx::multipleOf;

// Kept in 64 bits because the rules below compare it with 64-bit products of height and width or
// stride.
constexpr uint64_t kMin = HBX_DSP_MIN_SIZE;

// The packed row of an interleaved result: w - 2 pairs of `pair` bytes, none below w = 3.
uint32_t pairsRow(uint32_t w, uint32_t pair) { return w > 2 ? static_cast<uint32_t>(uint64_t{w - 2} * pair) : 0; }

// The second and third pointers are optional, for operations with fewer buffers.
bool al16(const void* a, const void* b = nullptr, const void* c = nullptr) {
  return aligned(a, 16) && aligned(b, 16) && aligned(c, 16);
}
// GPU-1: the buffers 16-byte aligned and w a multiple of 8 (or srcStride, where a row says so).
bool gpu1(uint32_t wOrStride, const void* a, const void* b, const void* c = nullptr) {
  // Like the other rule functions here, this returns true when the rule is broken, that is, when
  // the accelerator does not qualify. Keep that sense when adding a term: the terms are joined by
  // ||.
  return !al16(a, b, c) || !multipleOf(wOrStride, 8);
}
// GPU-2: alignment, srcStride a multiple of 8 (and at least w unless that term is dropped), the
// result stride a multiple of `mult` and at least its minimum. The rule set has no test of w
// itself, so the rows "without the w term" drop srcStride < w.
bool gpu2(const void* a, const void* b, const void* c, uint32_t w, uint32_t ss, bool wTerm, uint64_t rs, uint64_t rsMin,
          uint32_t mult = 8) {
  // rs and rsMin are 64-bit, so a minimum such as 4 * w is compared in full instead of wrapping.
  return !al16(a, b, c) || !multipleOf(ss, 8) || (wTerm && ss < w) || !multipleOf(rs, mult) || rs < rsMin;
}
// DSP-1 with its size term as an at-most (or, for one row, a below) rule.
bool dsp1Broken(bool below, uint32_t w, uint32_t h, uint32_t ss, const void* src, const void* r0, const void* r1,
                bool v2, uint32_t rs) {
  // The product is widened first, so a large image cannot wrap to a small size.
  const uint64_t size = uint64_t{w} * h;
  // The two size terms differ for an image of exactly kMin pixels: with `below` it qualifies,
  // otherwise it does not. The height must be even and at least 4. The result stride is examined
  // for second revisions only, as first revisions have no such parameter.
  return (below ? size < kMin : size <= kMin) || h < 4 || h % 2 != 0 || !multipleOf(ss, 4) || !aligned(src, 4) ||
         !aligned(r0, 8) || !aligned(r1, 8) || (v2 && !multipleOf(rs, 8));
}
// The usual variant, in which a size equal to kMin already breaks the rule.
bool dsp1(uint32_t w, uint32_t h, uint32_t ss, const void* src, const void* r0, const void* r1, bool v2, uint32_t rs) {
  return dsp1Broken(false, w, h, ss, src, r0, r1, v2, rs);
}
// DSP-2 with the h < 3 term of the rows that add it.
bool dsp2(uint32_t w, uint32_t h, uint32_t ss, const void* src, const void* dx, const void* dy, bool v2, uint32_t rs,
          bool hTerm) {
  // Unlike DSP-1, the size here is height times source stride, padding included, and the width
  // must be a multiple of 4 while the height may be odd.
  return uint64_t{h} * ss <= kMin || !multipleOf(w, 4) || !multipleOf(ss, 4) || !aligned(src, 4) || !aligned(dx, 8) ||
         !aligned(dy, 8) || (v2 && !multipleOf(rs, 8)) || (hTerm && h < 3);
}

// The checks every gradient entry point makes, then the call.
template <class F, class... R>
void runChecked(const hbx::Call& op, const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, bool resultsNull,
                const char* strideError, R... args) {
  // The first failing test decides the reported reason: a null source with zero width is reported
  // as a null pointer. The caller computes strideError beforehand because its formula depends on
  // the layout. F is the function type of the implementations, which fixes the parameter types of
  // the call.
  if (!src || resultsNull) return op.reject("null pointer");
  if (w == 0 || h == 0) return op.reject("zero width or height");
  if (ss < w) return op.reject("source stride below width");
  if (strideError) return op.reject(strideError);
  op.run<F>(src, w, h, ss, args...);
}

// Interleaved: the second revision's stride minimum, compared in 64 bits.
template <class T, class F>
void pairsEntry(const char* name, hbx::SlotRef slot, bool v2, const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss,
                T* grad, uint32_t gs, bool gpuWTerm) {
  // Bytes in a packed result row: w = 10 with 16-bit elements gives 8 pairs of 4 bytes, 32 in all.
  // It serves both as the default stride and as the minimum in the GPU rule.
  const uint32_t packed = pairsRow(w, 2 * sizeof(T));
  ss = ss ? ss : w;
  // A first revision has no stride parameter, so its rows are packed whatever gs holds.
  if (!v2 || gs == 0) gs = packed;
  // The two revisions follow different GPU rules: the first tests the width, the second both
  // strides. The defaults must be filled in before this, or a zero stride would be judged instead
  // of the real one.
  const bool gpu = v2 ? gpu2(src, grad, nullptr, w, ss, gpuWTerm, gs, packed) : gpu1(w, src, grad);
  // The single result buffer fills both result places of the DSP rule. The pointers are merely
  // tested for alignment at this point; the null check follows in runChecked.
  hbx::Call op(name, slot, {.gpu = gpu, .dsp = dsp1(w, h, ss, src, grad, grad, v2, gs)});
  // Signed arithmetic is needed because the minimum is negative for w = 1, where any stride
  // passes; unsigned it would wrap to a huge value. For w = 10 and 16-bit elements it is 40 - 8 =
  // 32, the packed row.
  const bool small = int64_t{gs} < int64_t{w} * 2 * static_cast<int64_t>(sizeof(T)) - 4 * static_cast<int64_t>(sizeof(T));
  // For the first revision this fails only when the packed row does not fit 32 bits.
  runChecked<F>(op, src, w, h, ss, !grad, small ? "gradient stride below its row" : nullptr, grad, gs);
}

}  // namespace

// `entry` is the public name, also passed on as text, and `impl` names the slot and the function
// type. Several revisions can thus share one implementation and differ in defaults and routing
// rules alone.
#define HBX_PAIRS_ENTRY(entry, impl, T, v2, wTerm)                                                                     \
  HBX_API void entry(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, T* grad, uint32_t gradStride) {  \
    pairsEntry<T, decltype(impl##C)>(#entry, hbx::slot::impl, v2, src, w, h, srcStride, grad, gradStride, wTerm);     \
  }
// First revisions pass a stride of 0, which pairsEntry replaces by the packed row. The last
// argument has no effect for them, as it is read by the second revision's GPU rule.
#define HBX_PAIRS_ENTRY1(entry, impl, T)                                                                               \
  HBX_API void entry(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, T* grad) {                       \
    pairsEntry<T, decltype(impl##C)>(#entry, hbx::slot::impl, false, src, w, h, srcStride, grad, 0, false);           \
  }
// The _v2 entries reuse the slot of the first revision, while the _v3 entry has its own. Only the
// last entry keeps the srcStride < w term in its GPU rule.
HBX_PAIRS_ENTRY1(hbxImageGradientInterleaveds16, hbxImageGradientInterleaveds16, int16_t)
HBX_PAIRS_ENTRY(hbxImageGradientInterleaveds16_v2, hbxImageGradientInterleaveds16, int16_t, true, false)
HBX_PAIRS_ENTRY1(hbxImageGradientInterleavedf32, hbxImageGradientInterleavedf32, float)
HBX_PAIRS_ENTRY(hbxImageGradientInterleavedf32_v2, hbxImageGradientInterleavedf32, float, true, false)
HBX_PAIRS_ENTRY1(hbxImageGradientSobelInterleaveds16, hbxImageGradientSobelInterleaveds16, int16_t)
HBX_PAIRS_ENTRY(hbxImageGradientSobelInterleaveds16_v2, hbxImageGradientSobelInterleaveds16, int16_t, true, false)
HBX_PAIRS_ENTRY(hbxImageGradientSobelInterleaveds16_v3, hbxImageGradientSobelInterleaveds16_v3, int16_t, true, false)
HBX_PAIRS_ENTRY1(hbxImageGradientSobelInterleavedf32, hbxImageGradientSobelInterleavedf32, float)
HBX_PAIRS_ENTRY(hbxImageGradientSobelInterleavedf32_v2, hbxImageGradientSobelInterleavedf32, float, true, true)
#undef HBX_PAIRS_ENTRY
#undef HBX_PAIRS_ENTRY1

HBX_API void hbxImageGradientScharrInterleaveds16(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                                  int16_t* grad, uint32_t gradStride) {
  // A pair of 16-bit values takes 4 bytes. The packed default does not by itself meet the multiple
  // of 16 asked for below: w = 10 gives 32 and qualifies, w = 11 gives 36 and does not.
  const uint32_t packed = pairsRow(w, 4);
  srcStride = srcStride ? srcStride : w;
  gradStride = gradStride ? gradStride : packed;
  // One rule for both accelerators, whatever the checks switch says.
  const bool broken = !al16(src, grad) || !multipleOf(srcStride, 8) || srcStride < w || !multipleOf(gradStride, 16) ||
                      gradStride < packed;
  hbx::Call op(__func__, hbx::slot::hbxImageGradientScharrInterleaveds16, {.gpu = broken, .dspAlways = broken});
  // Signed for the same reason as in pairsEntry: w = 1 gives a minimum of -4.
  const bool small = int64_t{gradStride} < int64_t{w} * 4 - 8;
  runChecked<decltype(hbxImageGradientScharrInterleaveds16C)>(op, src, w, h, srcStride, !grad,
                                                             small ? "gradient stride below its row" : nullptr, grad,
                                                             gradStride);
}

namespace {

// Planar forms: the result stride's default and minimum are `elem` bytes a pixel.
template <class T, class F>
void planesEntry(const char* name, hbx::SlotRef slot, const hbx::Route& r, const uint8_t* src, uint32_t w, uint32_t h,
                 uint32_t ss, T* dx, T* dy, uint32_t ds) {
  // The route arrives ready-made, since the accelerator rules differ from entry to entry while the
  // argument checks are shared.
  hbx::Call op(name, slot, r);
  // A first revision's packed stride fails this only when it does not fit 32 bits.
  runChecked<F>(op, src, w, h, ss, !dx || !dy,
                uint64_t{ds} < uint64_t{w} * sizeof(T) ? "result stride below its row" : nullptr, dx, dy, ds);
}

}  // namespace

HBX_API void hbxImageGradientPlanars16(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, int16_t* dx,
                                       int16_t* dy) {
  srcStride = srcStride ? srcStride : w;
  // For w of 2^31 or more this product wraps, and the 64-bit comparison in planesEntry then
  // rejects the call: w = 2^31 gives 0, below the real row of 2^32 bytes.
  const uint32_t ds = 2 * w;
  planesEntry<int16_t, decltype(hbxImageGradientPlanars16C)>(
      __func__, hbx::slot::hbxImageGradientPlanars16,
      {.gpu = gpu1(w, src, dx, dy), .dsp = dsp1(w, h, srcStride, src, dx, dy, false, ds)}, src, w, h, srcStride, dx, dy,
      ds);
}
// Shares the slot of the first revision. For the GPU the result stride must be a multiple of 16,
// and a source stride below the width is left to the argument check.
HBX_API void hbxImageGradientPlanars16_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, int16_t* dx,
                                          int16_t* dy, uint32_t dxyStride) {
  srcStride = srcStride ? srcStride : w;
  dxyStride = dxyStride ? dxyStride : 2 * w;
  // Its DSP rule is applied whatever the checks switch says, with a below size term.
  planesEntry<int16_t, decltype(hbxImageGradientPlanars16C)>(
      __func__, hbx::slot::hbxImageGradientPlanars16,
      {.gpu = gpu2(src, dx, dy, w, srcStride, false, dxyStride, uint64_t{2} * w, 16),
       .dspAlways = dsp1Broken(true, w, h, srcStride, src, dx, dy, true, dxyStride)},
      src, w, h, srcStride, dx, dy, dxyStride);
}
HBX_API void hbxImageGradientPlanarf32(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, float* dx,
                                       float* dy) {
  srcStride = srcStride ? srcStride : w;
  const uint32_t ds = 4 * w;
  planesEntry<float, decltype(hbxImageGradientPlanarf32C)>(
      __func__, hbx::slot::hbxImageGradientPlanarf32,
      {.gpu = gpu1(w, src, dx, dy), .dsp = dsp1(w, h, srcStride, src, dx, dy, false, ds)}, src, w, h, srcStride, dx, dy,
      ds);
}
// With w = 100, srcStride = 128 and a zero dxyStride, the result rows lie 512 bytes apart rather
// than 400. Callers that leave the stride at zero must size their planes accordingly.
HBX_API void hbxImageGradientPlanarf32_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, float* dx,
                                          float* dy, uint32_t dxyStride) {
  srcStride = srcStride ? srcStride : w;
  // A zero result stride stands for 4 x srcStride, not for the packed 4w.
  dxyStride = dxyStride ? dxyStride : static_cast<uint32_t>(uint64_t{4} * srcStride);
  planesEntry<float, decltype(hbxImageGradientPlanarf32C)>(
      __func__, hbx::slot::hbxImageGradientPlanarf32,
      {.gpu = gpu2(src, dx, dy, w, srcStride, false, dxyStride, uint64_t{4} * w, 32),
       .dsp = dsp1(w, h, srcStride, src, dx, dy, true, dxyStride)},
      src, w, h, srcStride, dx, dy, dxyStride);
}
// The GPU rule here tests srcStride instead of w, so w = 10 with a stride of 16 satisfies it,
// which it would not in hbxImageGradientPlanars16.
HBX_API void hbxImageGradientSobelPlanars16(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, int16_t* dx,
                                            int16_t* dy) {
  srcStride = srcStride ? srcStride : w;
  const uint32_t ds = 2 * w;
  planesEntry<int16_t, decltype(hbxImageGradientSobelPlanars16C)>(
      __func__, hbx::slot::hbxImageGradientSobelPlanars16,
      {.gpu = gpu1(srcStride, src, dx, dy), .dsp = dsp1(w, h, srcStride, src, dx, dy, false, ds)}, src, w, h, srcStride,
      dx, dy, ds);
}
HBX_API void hbxImageGradientSobelPlanars16_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                               int16_t* dx, int16_t* dy, uint32_t dxyStride) {
  srcStride = srcStride ? srcStride : w;
  dxyStride = dxyStride ? dxyStride : 2 * w;
  planesEntry<int16_t, decltype(hbxImageGradientSobelPlanars16C)>(
      __func__, hbx::slot::hbxImageGradientSobelPlanars16,
      {.gpu = gpu2(src, dx, dy, w, srcStride, true, dxyStride, uint64_t{2} * w, 16),
       .dsp = dsp1(w, h, srcStride, src, dx, dy, true, dxyStride)},
      src, w, h, srcStride, dx, dy, dxyStride);
}
// Uses its own slot. The DSP rule is DSP-2 tightened from 4 to 8 for both the source address and
// the source stride, without a minimum height.
HBX_API void hbxImageGradientSobelPlanars16_v3(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                               int16_t* dx, int16_t* dy, uint32_t dxyStride) {
  srcStride = srcStride ? srcStride : w;
  dxyStride = dxyStride ? dxyStride : 2 * w;
  planesEntry<int16_t, decltype(hbxImageGradientSobelPlanars16_v3C)>(
      __func__, hbx::slot::hbxImageGradientSobelPlanars16_v3,
      {.gpu = gpu2(src, dx, dy, w, srcStride, true, dxyStride, uint64_t{2} * w),
       .dsp = dsp2(w, h, srcStride, src, dx, dy, true, dxyStride, false) || !aligned(src, 8) ||
              !multipleOf(srcStride, 8)},
      src, w, h, srcStride, dx, dy, dxyStride);
}
// Elements are one byte, so w itself is the packed result stride, with no multiplication that
// could wrap.
HBX_API void hbxImageGradientSobelPlanars8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, int8_t* dx,
                                           int8_t* dy) {
  srcStride = srcStride ? srcStride : w;
  planesEntry<int8_t, decltype(hbxImageGradientSobelPlanars8C)>(
      __func__, hbx::slot::hbxImageGradientSobelPlanars8,
      {.gpu = gpu1(srcStride, src, dx, dy), .dsp = dsp1(w, h, srcStride, src, dx, dy, false, w)}, src, w, h, srcStride,
      dx, dy, w);
}
HBX_API void hbxImageGradientSobelPlanars8_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                              int8_t* dx, int8_t* dy, uint32_t dxyStride) {
  srcStride = srcStride ? srcStride : w;
  dxyStride = dxyStride ? dxyStride : w;
  planesEntry<int8_t, decltype(hbxImageGradientSobelPlanars8C)>(
      __func__, hbx::slot::hbxImageGradientSobelPlanars8,
      {.gpu = gpu2(src, dx, dy, w, srcStride, false, dxyStride, w), .dsp = dsp1(w, h, srcStride, src, dx, dy, true, dxyStride)},
      src, w, h, srcStride, dx, dy, dxyStride);
}
// The DSP rule asks for a height of at least 3 and raises the source stride from a multiple of 4
// to one of 8. The second revision adds no such term for the source stride.
HBX_API void hbxImageGradientSobelPlanarf32(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, float* dx,
                                            float* dy) {
  srcStride = srcStride ? srcStride : w;
  const uint32_t ds = 4 * w;
  planesEntry<float, decltype(hbxImageGradientSobelPlanarf32C)>(
      __func__, hbx::slot::hbxImageGradientSobelPlanarf32,
      {.gpu = gpu1(srcStride, src, dx, dy),
       .dsp = dsp2(w, h, srcStride, src, dx, dy, false, ds, true) || !multipleOf(srcStride, 8)},
      src, w, h, srcStride, dx, dy, ds);
}
HBX_API void hbxImageGradientSobelPlanarf32_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                               float* dx, float* dy, uint32_t dxyStride) {
  srcStride = srcStride ? srcStride : w;
  dxyStride = dxyStride ? dxyStride : 4 * w;
  planesEntry<float, decltype(hbxImageGradientSobelPlanarf32C)>(
      __func__, hbx::slot::hbxImageGradientSobelPlanarf32,
      {.gpu = gpu2(src, dx, dy, w, srcStride, false, dxyStride, uint64_t{4} * w, 32),
       .dsp = dsp2(w, h, srcStride, src, dx, dy, true, dxyStride, true)},
      src, w, h, srcStride, dx, dy, dxyStride);
}

namespace {

// The float-source form: srcStride in bytes here (the first revision converts its count of
// floats before calling).
void sobelFloatEntry(const hbx::Call& op, const float* src, uint32_t w, uint32_t h, uint64_t ss, float* dx, float* dy,
                     uint64_t ds, const char* strideError) {
  // A counterpart of runChecked for float sources. It makes no stride test of its own, because the
  // two revisions measure the source stride in different units and pass in their finding.
  if (!src || !dx || !dy) return op.reject("null pointer");
  if (w == 0 || h == 0) return op.reject("zero width or height");
  if (strideError) return op.reject(strideError);
  // The casts lose nothing: the first revision rejects anything above 32 bits through strideError,
  // and the second starts from 32-bit strides.
  op.run<decltype(hbxImageGradientSobelPlanarf32f32C)>(src, w, h, static_cast<uint32_t>(ss), dx, dy,
                                                       static_cast<uint32_t>(ds));
}

}  // namespace

HBX_API void hbxImageGradientSobelPlanarf32f32(const float* src, uint32_t w, uint32_t h, uint32_t srcStride, float* dx,
                                               float* dy) {
  srcStride = srcStride ? srcStride : w;  // floats
  // The implementations expect bytes, so the count of floats is multiplied by 4, in 64 bits to
  // keep an overflow visible: w = 100 with a zero stride gives 400 for both.
  const uint64_t bytes = uint64_t{4} * srcStride, ds = uint64_t{4} * w;
  hbx::Call op(__func__, hbx::slot::hbxImageGradientSobelPlanarf32f32,
               {.gpu = gpu1(w, src, dx, dy), .dsp = dsp2(w, h, srcStride, src, dx, dy, false, 0, true)});
  // A byte stride that does not fit 32 bits would wrap: such a row is rejected as too long.
  sobelFloatEntry(op, src, w, h, bytes, dx, dy, ds,
                  srcStride < w ? "source stride below width" : (bytes > UINT32_MAX || ds > UINT32_MAX ? "row too long" : nullptr));
}
// Here both strides are in bytes, unlike the source stride of the first revision, so a caller
// changing over must multiply its source stride by 4.
HBX_API void hbxImageGradientSobelPlanarf32f32_v2(const float* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                                  float* dx, float* dy, uint32_t dxyStride) {
  // The row stays in 64 bits for the comparisons below. For w = 2^30 it is 2^32, the default
  // strides are cut to 0, and the call is rejected as below its row.
  const uint64_t row = uint64_t{4} * w;
  srcStride = srcStride ? srcStride : static_cast<uint32_t>(row);
  dxyStride = dxyStride ? dxyStride : static_cast<uint32_t>(row);
  // The GPU rule is written out because it wants both strides to be multiples of 32 and at least a
  // full row; gpu2 asks for a multiple of 8 on the source side and compares that stride with w.
  hbx::Call op(__func__, hbx::slot::hbxImageGradientSobelPlanarf32f32,
               {.gpu = !al16(src, dx, dy) || !multipleOf(srcStride, 32) || !multipleOf(dxyStride, 32) || srcStride < row ||
                       dxyStride < row,
                .dsp = dsp2(w, h, srcStride, src, dx, dy, true, dxyStride, true)});
  sobelFloatEntry(op, src, w, h, srcStride, dx, dy, dxyStride,
                  srcStride < row ? "source stride below its row" : (dxyStride < row ? "result stride below its row" : nullptr));
}

#endif  // HWY_ONCE

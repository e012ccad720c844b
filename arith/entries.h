// The entry-point shapes shared by the element-wise operations: stride defaults, checks in
// their order, level rules, call and retry.
#pragma once

#include "arith/elements.h"
#include "runtime/entry.h"

namespace hbx::arith {

// Two sources and a destination, void: GPU wants 16-byte pointers and strides of 8; the DSP
// 8-byte pointers, strides of 8, more than HBX_DSP_MIN_SIZE bytes of src1 and w >= dspMinW.
template <class F, class A, class B, class D>
void imagePairEntry(const char* name, SlotRef slot, const A* src1, uint32_t w, uint32_t h, uint32_t src1Stride,
                    const B* src2, uint32_t src2Stride, D* dst, uint32_t dstStride, uint32_t dspMinW) {
  src1Stride = packed(src1Stride, w, sizeof(A));
  src2Stride = packed(src2Stride, w, sizeof(B));
  dstStride = packed(dstStride, w, sizeof(D));
  Call op(name, slot,
          {.gpu = !allAligned({src1, src2, dst}, 16) || !allMultiples({src1Stride, src2Stride, dstStride}, 8),
           .dsp = atMostMin(uint64_t{sizeof(A)} * w * h) || !allAligned({src1, src2, dst}, 8) ||
                  !allMultiples({src1Stride, src2Stride, dstStride}, 8) || w < dspMinW});
  if (const char* fault =
          imageFault({{src1, src1Stride, sizeof(A)}, {src2, src2Stride, sizeof(B)}, {dst, dstStride, sizeof(D)}}, w, h))
    return op.reject(fault);
  op.run<F>(src1, w, h, src1Stride, src2, src2Stride, dst, dstStride);
}

// Two sources and a destination, status, no level rules; `extra` arguments sit between the
// second source and the destination.
template <class F, class A, class B, class D, class... X>
hbxStatus imagePairStatus(const char* name, SlotRef levelOf, SlotRef target, const A* src1, uint32_t w, uint32_t h,
                          uint32_t src1Stride, const B* src2, uint32_t src2Stride, D* dst, uint32_t dstStride,
                          X... extra) {
  src1Stride = packed(src1Stride, w, sizeof(A));
  src2Stride = packed(src2Stride, w, sizeof(B));
  dstStride = packed(dstStride, w, sizeof(D));
  Call op(name, levelOf, target, {});
  if (imageFault({{src1, src1Stride, sizeof(A)}, {src2, src2Stride, sizeof(B)}, {dst, dstStride, sizeof(D)}}, w, h))
    return HBX_BAD_ARGUMENT;
  return op.status<F>(src1, w, h, src1Stride, src2, src2Stride, extra..., dst, dstStride);
}

// One source and a destination of the same type, status, no level rules; `extra` arguments
// sit between the source stride and the destination.
template <class F, class T, class... X>
hbxStatus imageStatus(const char* name, SlotRef slot, const T* src, uint32_t w, uint32_t h, uint32_t srcStride, T* dst,
                      uint32_t dstStride, X... extra) {
  srcStride = packed(srcStride, w, sizeof(T));
  dstStride = packed(dstStride, w, sizeof(T));
  Call op(name, slot);
  if (imageFault({{src, srcStride, sizeof(T)}, {dst, dstStride, sizeof(T)}}, w, h)) return HBX_BAD_ARGUMENT;
  return op.status<F>(src, w, h, srcStride, extra..., dst, dstStride);
}

}  // namespace hbx::arith

// A void operation on two sources, whole: name##C (the formula per element), name##V (the
// vector rows, given any trailing arguments) and the entry point with its DSP minimum width.
#define HBX_PAIR_VOID(name, A, B, D, formula, rows, dspMinW, ...)                                                  \
  extern "C" void name##C(const A* src1, uint32_t w, uint32_t h, uint32_t src1Stride, const B* src2,              \
                          uint32_t src2Stride, D* dst, uint32_t dstStride) {                                       \
    using namespace ::hbx::arith;                                                                                  \
    mapEach(in(src1, src1Stride), in(src2, src2Stride), out(dst, dstStride), w, h, formula);                       \
  }                                                                                                                \
  extern "C" void name##V(const A* src1, uint32_t w, uint32_t h, uint32_t src1Stride, const B* src2,              \
                          uint32_t src2Stride, D* dst, uint32_t dstStride) {                                       \
    HWY_DYNAMIC_DISPATCH(rows)(src1, w, h, src1Stride, src2, src2Stride, dst, dstStride __VA_OPT__(, ) __VA_ARGS__); \
  }                                                                                                                \
  HBX_API void name(const A* src1, uint32_t w, uint32_t h, uint32_t src1Stride, const B* src2, uint32_t src2Stride, \
                    D* dst, uint32_t dstStride) {                                                                  \
    ::hbx::arith::imagePairEntry<decltype(name##C)>(#name, ::hbx::slot::name, src1, w, h, src1Stride, src2,        \
                                                    src2Stride, dst, dstStride, dspMinW);                          \
  }

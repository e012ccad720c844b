// Normalisation of signed-byte descriptors to floats, with their inverse lengths.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "arith/normalize.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include "arith/dotprod.h"
#include "arith/rows-inl.h"

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {

// One descriptor: its exact sum of squares, then dst[i] = (float)src[i] * invLen * fval.
float NormalizeOne(const int8_t* src, uint32_t n, float fval, float* dst) {
  // Makes two passes over src: the first sums the squares in integers, the second scales. d8 has
  // as many lanes as d, so a step reads N bytes for N floats.
  const hn::ScalableTag<float> d;
  const hn::Rebind<int32_t, decltype(d)> d32;
  const hn::Rebind<int8_t, decltype(d)> d8;
  const size_t N = hn::Lanes(d);
  auto sq = hn::Zero(d32);
  uint64_t total = 0;
  size_t i = 0;
  // 32-bit lanes hold at most 2^31 / 16384 squares; empty them every 65536 vectors.
  while (i + N <= n) {
    // A square is at most (-128) * (-128) = 16384, so 65536 of them add up to 2^30 per lane,
    // within int32_t.
    for (size_t v = 0; v < 65536 && i + N <= n; ++v, i += N) {
      const auto x = hn::PromoteTo(d32, hn::LoadU(d8, src + i));
      sq = hn::Add(sq, hn::Mul(x, x));
    }
    HWY_ALIGN int32_t lanes[HWY_MAX_BYTES / 4];
    hn::Store(sq, d32, lanes);
    // The lane sums move into 64 bits, and sq must then be cleared or the next block would count
    // them again.
    for (size_t k = 0; k < N; ++k) total += static_cast<uint32_t>(lanes[k]);
    sq = hn::Zero(d32);
  }
  for (; i < n; ++i) total += static_cast<uint32_t>(int32_t{src[i]} * src[i]);
  // total is an exact integer that doesn't depend on the lane count, so inv comes out the same as
  // in normalizeOneC.
  const float inv = arith::inverseLength(total);
  const auto vi = hn::Set(d, inv), vf = hn::Set(d, fval);
  i = 0;
  // The order (x * inv) * fval matters: float multiplication is not associative, and forming inv *
  // fval first could make these elements differ in the last bit from the tail and from
  // normalizeOneC.
  for (; i + N <= n; i += N)
    hn::StoreU(hn::Mul(hn::Mul(hn::ConvertTo(d, hn::PromoteTo(d32, hn::LoadU(d8, src + i))), vi), vf), d, dst + i);
  for (; i < n; ++i) dst[i] = static_cast<float>(src[i]) * inv * fval;
  return inv;
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"
#include "runtime/entry.h"

namespace hbx {
HWY_EXPORT(NormalizeOne);

namespace {
float normalizeOneC(const int8_t* src, uint32_t n, float fval, float* dst) {
  uint64_t total = 0;
  for (uint32_t i = 0; i < n; ++i) total += static_cast<uint32_t>(int32_t{src[i]} * src[i]);
  const float inv = arith::inverseLength(total);
  for (uint32_t i = 0; i < n; ++i) dst[i] = static_cast<float>(src[i]) * inv * fval;
  return inv;
}

// count descriptors of countA elements, countA bytes apart in src and passA floats apart in
// dst (0: countA). The roles are checked here, at every level, before anything is written.
template <class One>
int32_t normalizeAll(const int8_t* src, uint32_t countA, float* ptrB, uint32_t count, float fval, float* dst,
                     uint32_t passA, One one) {
  // With countA = 36, passA = 0 packs the rows, 40 leaves four floats untouched between rows, and
  // 20 is refused below because rows would overlap.
  const uint32_t dstStep = passA ? passA : countA;
  // count is returned as int32_t and -1 means failure, so larger counts are refused. A count of 0
  // passes, writes nothing and returns 0.
  if (countA == 0 || dstStep < countA || count > INT32_MAX) return -1;
  for (uint32_t k = 0; k < count; ++k) ptrB[k] = one(src + size_t{k} * countA, countA, fval, dst + size_t{k} * dstStep);
  return static_cast<int32_t>(count);
}
}  // namespace
}  // namespace hbx

extern "C" int32_t hbxVecNormalize36s8f32C(const int8_t* src, uint32_t countA, float* ptrB, uint32_t count, float fval,
                                           float* dst, uint32_t passA) {
  return hbx::normalizeAll(src, countA, ptrB, count, fval, dst, passA, hbx::normalizeOneC);
}
extern "C" int32_t hbxVecNormalize36s8f32V(const int8_t* src, uint32_t countA, float* ptrB, uint32_t count, float fval,
                                           float* dst, uint32_t passA) {
  return hbx::normalizeAll(src, countA, ptrB, count, fval, dst, passA, HWY_DYNAMIC_DISPATCH(hbx::NormalizeOne));
}
HBX_API int32_t hbxVecNormalize36s8f32(const int8_t* src, uint32_t countA, float* ptrB, uint32_t count, float fval,
                                       float* dst, uint32_t passA) {
  using namespace hbx::arith;
  // The element counts are formed in 64 bits, since countA * count can pass 2^32.
  hbx::Call op(__func__, hbx::slot::hbxVecNormalize36s8f32,
               {.gpu = !allAligned({src, dst}, 16),
                .dsp = atMostMin(uint64_t{countA} * count) && atMostMin(uint64_t{144} * count)});
  if (!src || !ptrB || !dst) return -1;
  return op.run<decltype(hbxVecNormalize36s8f32C)>(src, countA, ptrB, count, fval, dst, passA);
}
#endif  // HWY_ONCE

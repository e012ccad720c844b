// Sort of eight float scores with their labels.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "arith/sort.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include <algorithm>
#include <cstring>

#include "arith/rows-inl.h"

#ifndef HBX_ARITH_SORT_KEYS
#define HBX_ARITH_SORT_KEYS
namespace hbx::arith {
// A signed key that orders scores as numbers (+0 above -0); every NaN takes the lowest key.
inline int32_t scoreKey(float f) {
  int32_t b;
  std::memcpy(&b, &f, 4);
  if (f != f) return INT32_MIN;
  return b ^ ((b >> 31) & 0x7FFFFFFF);
}
}  // namespace hbx::arith
#endif

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {

// Each score's rank is the number of scores that come before it: a higher key, or an equal
// key earlier in the input. Ranks are distinct, so the scores are scattered to their places.
void Sort8(float* scores, uint32_t* labels) {
  const hn::CappedTag<int32_t, 8> d;
  const size_t N = hn::Lanes(d);
  HWY_ALIGN int32_t keys[8], index[8];
  for (int i = 0; i < 8; ++i) keys[i] = arith::scoreKey(scores[i]), index[i] = i;
  float s[8];
  uint32_t l[8];
  for (int i = 0; i < 8; ++i) {
    const auto ki = hn::Set(d, keys[i]), ii = hn::Set(d, i);
    size_t rank = 0;
    for (size_t c = 0; c < 8; c += N) {
      const auto k = hn::Load(d, keys + c), x = hn::Load(d, index + c);
      rank += hn::CountTrue(d, hn::Or(hn::Gt(k, ki), hn::And(hn::Eq(k, ki), hn::Lt(x, ii))));
    }
    s[rank] = scores[i], l[rank] = labels[i];
  }
  std::memcpy(scores, s, sizeof s);
  std::memcpy(labels, l, sizeof l);
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"
#include "runtime/entry.h"

namespace hbx {
HWY_EXPORT(Sort8);
}  // namespace hbx

extern "C" void hbxSort8Scoresf32C(float* ptrA, uint32_t* ptrB) {
  int order[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  std::stable_sort(order, order + 8, [&](int x, int y) {
    return hbx::arith::scoreKey(ptrA[x]) > hbx::arith::scoreKey(ptrA[y]);
  });
  float s[8];
  uint32_t l[8];
  for (int i = 0; i < 8; ++i) s[i] = ptrA[order[i]], l[i] = ptrB[order[i]];
  std::memcpy(ptrA, s, sizeof s);
  std::memcpy(ptrB, l, sizeof l);
}
extern "C" void hbxSort8Scoresf32V(float* ptrA, uint32_t* ptrB) { HWY_DYNAMIC_DISPATCH(hbx::Sort8)(ptrA, ptrB); }
HBX_API void hbxSort8Scoresf32(float* ptrA, uint32_t* ptrB) {
  hbx::Call op(__func__, hbx::slot::hbxSort8Scoresf32, {.dsp = true});
  if (!ptrA || !ptrB) return op.reject("null pointer");
  op.run<decltype(hbxSort8Scoresf32C)>(ptrA, ptrB);
}
#endif  // HWY_ONCE

// Lane reversal for every lane size. Highway 1.0.3 reverses 16-, 32- and 64-bit lanes only;
// bytes are reversed here by reversing the 64-bit lanes and then the bytes within each of
// them (a byte shuffle within 128-bit blocks), which every target has.
// Include after <hwy/foreach_target.h>.
#if defined(HBX_ARITH_REVERSE_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef HBX_ARITH_REVERSE_INL_H_
#undef HBX_ARITH_REVERSE_INL_H_
#else
#define HBX_ARITH_REVERSE_INL_H_
#endif

#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

template <class D>
HWY_INLINE hn::Vec<D> reverseLanes(D d, hn::Vec<D> v) {
  if constexpr (sizeof(hn::TFromD<D>) == 1) {
    const hn::Repartition<uint64_t, D> d64;
    const hn::RebindToUnsigned<D> du;
    alignas(16) static constexpr uint8_t kWithin64[16] = {7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8};
    const auto within = hn::LoadDup128(du, kWithin64);
    const auto swapped = hn::BitCast(du, hn::Reverse(d64, hn::BitCast(d64, v)));
    return hn::BitCast(d, hn::TableLookupBytes(swapped, within));
  } else {
    return hn::Reverse(d, v);
  }
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#endif

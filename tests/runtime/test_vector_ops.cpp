// The vector ops that Highway lacks (runtime/vector_ops-inl.h), both the body each target uses
// and the portable one, under every vector target this machine runs, against a scalar model.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "tests/runtime/test_vector_ops.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include "runtime/vector_ops-inl.h"

HWY_BEFORE_NAMESPACE();
namespace hbxtest {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// out = MulAddBytePairs of a and b (the portable body if `portable`), n bytes in whole vectors.
void MulAddBytePairsRows(const uint8_t* a, const int8_t* b, int16_t* out, size_t n, bool portable) {
  const hn::ScalableTag<uint8_t> d8;
  const hn::RebindToSigned<decltype(d8)> ds8;
  const hn::RepartitionToWide<decltype(ds8)> d16;
  for (size_t i = 0; i + hn::Lanes(d8) <= n; i += hn::Lanes(d8)) {
    const auto va = hn::LoadU(d8, a + i);
    const auto vb = hn::LoadU(ds8, b + i);
    hn::StoreU(portable ? hbx::HWY_NAMESPACE::detail::PortableMulAddBytePairs(va, vb)
                        : hbx::HWY_NAMESPACE::MulAddBytePairs(va, vb),
               d16, out + i / 2);
  }
}

// SumFours and LanesUpOr0 (portable bodies if `portable`) over n 64-bit lanes in whole vectors:
// sums[i] = SumFours(v)[i]; ups[i] = LanesUpOr0(v, lane i - shift, first = shift)[i].
// Returns the lane count.
size_t SumFoursRows(const uint64_t* v, uint64_t* sums, uint64_t* ups, size_t n, size_t shift, bool portable) {
  const hn::ScalableTag<uint64_t> d;
  const size_t N = hn::Lanes(d);
  HWY_ALIGN int64_t up[HWY_MAX_BYTES / 8];
  for (size_t i = 0; i < N; ++i) up[i] = static_cast<int64_t>(i >= shift ? i - shift : 0);
  const auto idx = hn::SetTableIndices(d, up);
  const size_t first = shift < N ? shift : N;
  for (size_t i = 0; i + N <= n; i += N) {
    const auto x = hn::LoadU(d, v + i);
    namespace o = hbx::HWY_NAMESPACE;
    hn::StoreU(portable ? o::detail::PortableSumFours(d, x) : o::SumFours(d, x), d, sums + i);
    hn::StoreU(portable ? o::detail::PortableLanesUpOr0(d, x, idx, first) : o::LanesUpOr0(d, x, idx, first), d,
               ups + i);
  }
  return N;
}

}  // namespace HWY_NAMESPACE
}  // namespace hbxtest
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/support/targets.h"

namespace hbxtest {
HWY_EXPORT(MulAddBytePairsRows);
HWY_EXPORT(SumFoursRows);
namespace {

// Every (a, b) byte pair in the even lanes, against odd lanes that push the sum past both int16
// limits, cancel it, or leave it alone.
TEST(VectorOps, MulAddBytePairsSaturatesLikeTheModel) {
  const int partners[][2] = {{0, 0}, {255, 127}, {255, -128}, {1, -1}, {128, 127}, {200, -100}};
  std::vector<uint8_t> a;
  std::vector<int8_t> b;
  std::vector<int16_t> want;
  for (const auto& p : partners)
    for (int x = 0; x < 256; ++x)
      for (int y = -128; y < 128; ++y) {
        a.insert(a.end(), {static_cast<uint8_t>(x), static_cast<uint8_t>(p[0])});
        b.insert(b.end(), {static_cast<int8_t>(y), static_cast<int8_t>(p[1])});
        want.push_back(static_cast<int16_t>(std::clamp(x * y + p[0] * p[1], -32768, 32767)));
      }
  atEachVectorTarget([&](const char* target) {
    for (bool portable : {false, true}) {
      std::vector<int16_t> got(want.size(), 0x5A5A);
      HWY_DYNAMIC_DISPATCH(MulAddBytePairsRows)(a.data(), b.data(), got.data(), a.size(), portable);
      EXPECT_EQ(got, want) << target << (portable ? " portable" : "");
    }
  });
}

// Fields that reach the 2^16 bound, and lane moves of every shift a vector allows.
TEST(VectorOps, SumFoursAndLanesUpOr0MatchTheModel) {
  std::vector<uint64_t> v;
  const uint64_t fields[] = {0, 1, 255, 0x3FFF, 0x4000, 0x7FFF};
  for (uint64_t a : fields)
    for (uint64_t b : fields)
      v.push_back(a | (b << 16) | ((0xFFFF - a - b) << 32));
  while (v.size() % 8) v.push_back(v.size() * 0x0101010101ull);
  atEachVectorTarget([&](const char* target) {
    for (size_t shift : {0, 1, 2, 3, 4, 7, 8})
      for (bool portable : {false, true}) {
        std::vector<uint64_t> sums(v.size(), 1), ups(v.size(), 1);
        const size_t N =
            HWY_DYNAMIC_DISPATCH(SumFoursRows)(v.data(), sums.data(), ups.data(), v.size(), shift, portable);
        ASSERT_EQ(v.size() % N, 0u) << target;
        for (size_t i = 0; i < v.size(); ++i) {
          uint64_t want = 0, run = 0;
          for (int k = 0; k < 4; ++k) {
            run += (v[i] >> (16 * k)) & 0xFFFF;
            want |= (run & 0xFFFF) << (16 * k);
          }
          EXPECT_EQ(sums[i], want) << target << " lane " << i << (portable ? " portable" : "");
          const size_t j = i % N;
          EXPECT_EQ(ups[i], j < shift ? 0 : v[i - shift]) << target << " shift " << shift << " lane " << i
                                                          << (portable ? " portable" : "");
        }
      }
  });
}

}  // namespace
}  // namespace hbxtest
#endif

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

// out = MulAddWordPairs of a and b (the portable body if `portable`), n words in whole vectors.
void MulAddWordPairsRows(const int16_t* a, const int16_t* b, int32_t* out, size_t n, bool portable) {
  const hn::ScalableTag<int16_t> d16;
  const hn::RepartitionToWide<decltype(d16)> d32;
  for (size_t i = 0; i + hn::Lanes(d16) <= n; i += hn::Lanes(d16)) {
    const auto va = hn::LoadU(d16, a + i), vb = hn::LoadU(d16, b + i);
    hn::StoreU(portable ? hbx::HWY_NAMESPACE::detail::PortableMulAddWordPairs(va, vb) : hbx::HWY_NAMESPACE::MulAddWordPairs(va, vb),
               d32, out + i / 2);
  }
}

// out[i] = table[idx[i]] through ByteTable256 (the portable body if `portable`), n bytes in
// whole vectors.
void ByteTable256Rows(const uint8_t* table, const uint8_t* idx, uint8_t* out, size_t n, bool portable) {
  const hn::ScalableTag<uint8_t> d8;
  const hbx::HWY_NAMESPACE::ByteTable256<decltype(d8)> native(d8, table);
  const hbx::HWY_NAMESPACE::detail::PortableByteTable256<decltype(d8)> pieces(d8, table);
  for (size_t i = 0; i + hn::Lanes(d8) <= n; i += hn::Lanes(d8)) {
    const auto v = hn::LoadU(d8, idx + i);
    hn::StoreU(portable ? pieces.Lookup(d8, v) : native.Lookup(d8, v), d8, out + i);
  }
}

// FillWords (the portable body if `portable`) of count copies of word from dst.
void FillWordsRun(uint8_t* dst, const uint8_t* word, size_t count, bool portable) {
  if (portable)
    hbx::HWY_NAMESPACE::detail::PortableFillWords(dst, word, count);
  else
    hbx::HWY_NAMESPACE::FillWords(dst, word, count);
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
HWY_EXPORT(ByteTable256Rows);
HWY_EXPORT(MulAddWordPairsRows);
HWY_EXPORT(FillWordsRun);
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

// Products of the extreme and of ordinary words against partners that add to them, in both
// lanes of a pair; two -32768 * -32768 products wrap.
TEST(VectorOps, MulAddWordPairsSumsAdjacentProducts) {
  const int16_t values[] = {-32768, -32767, -12345, -1, 0, 1, 2, 255, 16384, 31140, 32767};
  std::vector<int16_t> a, b;
  std::vector<int32_t> want;
  for (int16_t x : values)
    for (int16_t y : values)
      for (int16_t z : values) {
        a.insert(a.end(), {x, z});
        b.insert(b.end(), {y, static_cast<int16_t>(z ^ y)});
        want.push_back(static_cast<int32_t>(static_cast<uint32_t>(int64_t{x} * y + int64_t{z} * int16_t(z ^ y))));
      }
  while (a.size() % 64) a.push_back(0), b.push_back(0), want.resize(a.size() / 2, 0);
  atEachVectorTarget([&](const char* target) {
    for (bool portable : {false, true}) {
      std::vector<int32_t> got(want.size(), 0x5A5A5A5A);
      HWY_DYNAMIC_DISPATCH(MulAddWordPairsRows)(a.data(), b.data(), got.data(), a.size(), portable);
      EXPECT_EQ(got, want) << target << (portable ? " portable" : "");
    }
  });
}

// Every index byte in every lane position (a rotating pattern), against a table of distinct
// bytes in scrambled order.
TEST(VectorOps, ByteTable256LooksUpEveryIndex) {
  uint8_t table[256];
  for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i * 167 + 89);
  std::vector<uint8_t> idx, want;
  for (int shift = 0; shift < 256; ++shift)
    for (int i = 0; i < 256; ++i) {
      idx.push_back(static_cast<uint8_t>(i * 73 + shift));
      want.push_back(table[idx.back()]);
    }
  atEachVectorTarget([&](const char* target) {
    for (bool portable : {false, true}) {
      std::vector<uint8_t> got(want.size(), 0x5A);
      HWY_DYNAMIC_DISPATCH(ByteTable256Rows)(table, idx.data(), got.data(), idx.size(), portable);
      EXPECT_EQ(got, want) << target << (portable ? " portable" : "");
    }
  });
}

// Counts around the vector widths and the string-store threshold, from every start offset:
// the pattern repeats exactly count times and the guard bytes on both sides stay untouched.
TEST(VectorOps, FillWordsWritesThePatternAndNothingElse) {
  const uint8_t word[4] = {0x11, 0x82, 0x03, 0xF4};
  const size_t counts[] = {0, 1, 3, 4, 15, 16, 17, 63, 64, 65, 511, 512, 513, 4097};
  atEachVectorTarget([&](const char* target) {
    for (bool portable : {false, true})
      for (size_t count : counts)
        for (size_t offset = 0; offset < 4; ++offset) {
          std::vector<uint8_t> buf(4 * count + 64, 0x5A), want = buf;
          for (size_t i = 0; i < 4 * count; ++i) want[32 + offset + i] = word[i % 4];
          HWY_DYNAMIC_DISPATCH(FillWordsRun)(buf.data() + 32 + offset, word, count, portable);
          EXPECT_EQ(buf, want) << target << (portable ? " portable" : "") << " count " << count << " offset " << offset;
        }
  });
}

}  // namespace
}  // namespace hbxtest
#endif

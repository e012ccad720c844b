// Bit counts of byte strings and fixed-length vectors, and Hamming distances between them.
// Every count is a sum of per-byte counts in 32 bits, so it wraps mod 2^32 alike at every
// level; vectors are read bytewise or with unaligned loads whatever their alignment.
#undef HWY_TARGET_INCLUDE
// Counts set bits, in one buffer or in the XOR of two, by adding up per-byte counts. The C forms
// look each byte up in the precomputed table; the V forms use vector population counts and turn to
// the table only for a tail. Buffers of any length go through dynamic dispatch to BitCount and
// Hamming, while the 32 and 64 byte forms call the baseline namespace directly. The exported
// functions build a hbx::Call through valueEntry or fourEntry, which test for null pointers before
// running anything.
#define HWY_TARGET_INCLUDE "arith/popcount.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include "arith/rows-inl.h"

// Bit counts of the byte values 0..255.
#define HBX_B2(n) n, n + 1, n + 1, n + 2
// Each macro level puts two more bits in front of the index: the four copies stand for the bit
// pairs 00, 01, 10 and 11, which add 0, 1, 1 and 2 to the count.
#define HBX_B4(n) HBX_B2(n), HBX_B2(n + 1), HBX_B2(n + 1), HBX_B2(n + 2)
#define HBX_B6(n) HBX_B4(n), HBX_B4(n + 1), HBX_B4(n + 1), HBX_B4(n + 2)
#if HWY_ONCE
// The top two bits pick one of four runs of 64 entries. Index 193 (binary 11000001) is entry 1 of
// HBX_B6(2), so its value is 2 + 1 = 3. Defined under HWY_ONCE because the file is compiled
// several times and a second definition would clash.
extern "C" HBX_API const int8_t precomputed[256] = {HBX_B6(0), HBX_B6(1), HBX_B6(1), HBX_B6(2)};
#endif
#undef HBX_B2
#undef HBX_B4
#undef HBX_B6

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {

// Set bits of a[0..n) (or of a XOR b when b is given): per-byte counts summed by lanes into
// 64 bits, the tail through the table.
template <bool kXor>
HWY_INLINE uint32_t countBits(const uint8_t* a, const uint8_t* b, size_t n) {
  // SumsOf8 adds each group of eight byte counts into one 64-bit lane, at most 64 a step, so the
  // byte lanes never have to hold a running total.
  const hn::ScalableTag<uint8_t> d8;
  const hn::Repartition<uint64_t, decltype(d8)> d64;
  const size_t N = hn::Lanes(d8);
  // Two accumulators keep two independent chains of additions, so one vector's add need not wait
  // for the other's. They are joined only once, after the loops.
  auto acc0 = hn::Zero(d64), acc1 = hn::Zero(d64);
  // Without kXor, b is a null pointer and must not be touched; if constexpr leaves its load out of
  // that instantiation. The lambda carries HWY_ATTR because it does not inherit the target
  // attributes of the function around it.
  auto load = [&](size_t x) HWY_ATTR {
    const auto v = hn::LoadU(d8, a + x);
    if constexpr (kXor) return hn::Xor(v, hn::LoadU(d8, b + x));
    else return v;
  };
  size_t x = 0;
  // With N = 32 and n = 100, one round takes 64 bytes, the single vector after it takes 32, and
  // the table takes the last 4.
  for (; x + 2 * N <= n; x += 2 * N) {
    acc0 = hn::Add(acc0, hn::SumsOf8(hn::PopulationCount(load(x))));
    acc1 = hn::Add(acc1, hn::SumsOf8(hn::PopulationCount(load(x + N))));
  }
  // Fewer than 2 * N bytes remain, so one more vector is the most that can fit. The comma keeps x
  // += N under the if; as a statement of its own it would skip bytes that were not counted.
  if (x + N <= n) acc0 = hn::Add(acc0, hn::SumsOf8(hn::PopulationCount(load(x)))), x += N;
  // Dropping the upper half here gives the same value as adding in 32 bits all along.
  uint32_t sum = static_cast<uint32_t>(hn::GetLane(hn::SumOfLanes(d64, hn::Add(acc0, acc1))));
  // The XOR of two bytes is computed as an int but stays in 0..255, so it is a valid index.
  for (; x < n; ++x) sum += static_cast<uint32_t>(precomputed[kXor ? a[x] ^ b[x] : a[x]]);
  return sum;
}
// Plain functions over the template, as HWY_EXPORT needs a name it can look up in each target's
// namespace.
uint32_t BitCount(const uint8_t* a, size_t n) { return countBits<false>(a, nullptr, n); }
uint32_t Hamming(const uint8_t* a, const uint8_t* b, size_t n) { return countBits<true>(a, b, n); }

// Fixed lengths: whole vectors of at most 32 bytes, so 32 bytes take no scalar tail.
template <size_t kBytes, bool kXor>
HWY_INLINE uint32_t countFixed(const uint8_t* a, const uint8_t* b) {
  // The cap matters on targets with wider registers: a 64-byte vector would never fit into kBytes
  // = 32, and the whole input would fall to the table loop. With 16-byte vectors 32 bytes take two
  // rounds, with 32-byte vectors one.
  const hn::CappedTag<uint8_t, 32> d8;
  const hn::Repartition<uint64_t, decltype(d8)> d64;
  const size_t N = hn::Lanes(d8);
  auto acc = hn::Zero(d64);
  size_t x = 0;
  for (; x + N <= kBytes; x += N) {
    auto v = hn::LoadU(d8, a + x);
    if constexpr (kXor) v = hn::Xor(v, hn::LoadU(d8, b + x));
    acc = hn::Add(acc, hn::SumsOf8(hn::PopulationCount(v)));
  }
  uint32_t sum = static_cast<uint32_t>(hn::GetLane(hn::SumOfLanes(d64, acc)));
  // Empty for the lengths used here: 32 and 64 are multiples of every power of two up to 32, so x
  // has already reached kBytes.
  for (; x < kBytes; ++x) sum += static_cast<uint32_t>(precomputed[kXor ? a[x] ^ b[x] : a[x]]);
  return sum;
}
uint32_t BitCount32(const uint8_t* a) { return countFixed<32, false>(a, nullptr); }
uint32_t BitCount64(const uint8_t* a) { return countFixed<64, false>(a, nullptr); }
uint32_t Hamming32(const uint8_t* a, const uint8_t* b) { return countFixed<32, true>(a, b); }
uint32_t Hamming64(const uint8_t* a, const uint8_t* b) { return countFixed<64, true>(a, b); }

// Four fixed-length vectors at once.
template <size_t kBytes>
HWY_INLINE void countFour(const uint8_t* base, const uint8_t* const* v, uint32_t* out) {
  // A null base selects plain counting, any other base the distance from it to each vector. The
  // Hamming wrappers must therefore pass a real pointer: with a null one they would return bit
  // counts instead.
  for (int k = 0; k < 4; ++k) out[k] = base ? countFixed<kBytes, true>(base, v[k]) : countFixed<kBytes, false>(v[k], nullptr);
}
void BitCount32x4(const uint8_t* const* v, uint32_t* out) { countFour<32>(nullptr, v, out); }
void BitCount64x4(const uint8_t* const* v, uint32_t* out) { countFour<64>(nullptr, v, out); }
void Hamming32x4(const uint8_t* a, const uint8_t* const* v, uint32_t* out) { countFour<32>(a, v, out); }
void Hamming64x4(const uint8_t* a, const uint8_t* const* v, uint32_t* out) { countFour<64>(a, v, out); }

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include <cstring>

#include "runtime/dispatch.h"
#include "arith/entries.h"

namespace hbx {
// Only these two are exported for dispatch; the fixed-length functions are reached through the
// baseline alias instead.
HWY_EXPORT(BitCount);
HWY_EXPORT(Hamming);
// The code compiled for the baseline target (this last pass's namespace).
namespace baseline = HWY_NAMESPACE;

namespace {
using namespace arith;

// The table sum over n bytes of a (of a XOR b when b is given), eight bytes a group.
uint32_t tableCount(const uint8_t* a, const uint8_t* b, size_t n) {
  // A null b means counting a alone, and the test is made for each byte. Grouping does not alter
  // the result, because 32-bit unsigned addition gives the same total in any order.
  uint32_t sum = 0;
  size_t x = 0;
  for (; x + 8 <= n; x += 8) {
    uint32_t group = 0;
    for (size_t i = 0; i < 8; ++i) group += static_cast<uint32_t>(precomputed[b ? a[x + i] ^ b[x + i] : a[x + i]]);
    sum += group;
  }
  // The up to 7 bytes after the last whole group; with n = 32 or 64 there are none.
  for (; x < n; ++x) sum += static_cast<uint32_t>(precomputed[b ? a[x] ^ b[x] : a[x]]);
  return sum;
}
// The table sum over the bytes of 32-bit words read at any address, word by word XORed.
uint32_t tableCountWords(const uint8_t* a, const uint8_t* b, size_t words) {
  uint32_t sum = 0;
  for (size_t i = 0; i < words; ++i) {
    uint32_t wa, wb;
    // memcpy makes the read valid at any address, where dereferencing a uint32_t pointer would
    // need 4-byte alignment.
    std::memcpy(&wa, a + 4 * i, 4);
    std::memcpy(&wb, b + 4 * i, 4);
    const uint32_t x = wa ^ wb;
    // The shifts visit the bytes from the low end of the word. Byte order in memory makes no
    // difference, since all four are added up.
    for (int k = 0; k < 4; ++k) sum += static_cast<uint32_t>(precomputed[(x >> (8 * k)) & 255u]);
  }
  return sum;
}

const uint8_t* bytes(const void* p) { return static_cast<const uint8_t*>(p); }

// A value form: the failure value 0 for a null pointer, no line.
template <class F, class... A>
HWY_INLINE uint32_t valueEntry(const char* name, SlotRef slot, Route rules, std::initializer_list<const void*> ptrs, A... a) {
  // The Call is built before the null test, so rules are worked out even for null pointers; they
  // may look at addresses but must not read through them.
  Call op(name, slot, rules);
  // A caller cannot tell this 0 from a real count of 0.
  if (anyNull(ptrs)) return 0;
  // F is the type of the C form, so both forms of a function must keep the same signature.
  return op.run<F>(a...);
}
// A four-way form: one error line for a null pointer. `align` is the vectors' GPU alignment.
template <class F, class... P>
HWY_INLINE void fourEntry(const char* name, SlotRef slot, uintptr_t align, uint32_t* out, P... vecs) {
  // The GPU flag is true as soon as one vector misses align or out misses 16 bytes; the DSP flag
  // is true for every call.
  Call op(name, slot, {.gpu = !allAligned({vecs...}, align) || !allAligned({out}, 16), .dsp = true});
  if (anyNull({vecs..., out})) return op.reject("null pointer");
  // out goes last here, as in the C signatures, although fourEntry takes it before the vectors: a
  // parameter pack can only be deduced when it ends the list.
  op.run<F>(vecs..., out);
}
}  // namespace
}  // namespace hbx

using hbx::bytes;

extern "C" {
// ---- References ------------------------------------------------------------------------------
uint32_t hbxBitCountu8C(const uint8_t* src, uint32_t len) { return hbx::tableCount(src, nullptr, len); }
uint32_t hbxBitCountu32C(const uint32_t* src, uint32_t n) {
  uint32_t sum = 0;
  // The offset is computed in size_t: in 32 bits, 4 * i would wrap to 0 at i = 2^30 and count the
  // first words again.
  for (uint32_t i = 0; i < n; ++i) sum += hbx::tableCount(bytes(src) + size_t{4} * i, nullptr, 4);
  return sum;
}
uint32_t hbxBitCount32x1u8C(const uint8_t* src) { return hbx::tableCount(src, nullptr, 32); }
uint32_t hbxBitCount64x1u8C(const uint8_t* src) { return hbx::tableCount(src, nullptr, 64); }
void hbxBitCount32x4u8C(const uint8_t* a, const uint8_t* b, const uint8_t* c, const uint8_t* d, uint32_t* out) {
  // The order of this array fixes the order of the results: out[0] belongs to a, out[3] to d.
  const uint8_t* v[] = {a, b, c, d};
  for (int k = 0; k < 4; ++k) out[k] = hbx::tableCount(v[k], nullptr, 32);
}
void hbxBitCount64x4u8C(const uint8_t* a, const uint8_t* b, const uint8_t* c, const uint8_t* d, uint32_t* out) {
  const uint8_t* v[] = {a, b, c, d};
  for (int k = 0; k < 4; ++k) out[k] = hbx::tableCount(v[k], nullptr, 64);
}
uint32_t hbxHammingDistanceu8C(const uint8_t* a, const uint8_t* b, uint32_t len) { return hbx::tableCount(a, b, len); }
uint32_t hbxHammingDistance32x1u8C(const uint8_t* a, const uint8_t* b) { return hbx::tableCount(a, b, 32); }
uint32_t hbxHammingDistance32x1u8a4C(const uint8_t* a, const uint8_t* b) { return hbx::tableCount(a, b, 32); }
uint32_t hbxHammingDistance64x1u8C(const uint8_t* a, const uint8_t* b) { return hbx::tableCount(a, b, 64); }
uint32_t hbxHammingDistance64x1u8a4C(const uint8_t* a, const uint8_t* b) { return hbx::tableCount(a, b, 64); }
void hbxHammingDistance32x4u8a4C(const uint8_t* a, const uint8_t* b, const uint8_t* c, const uint8_t* d,
                                 const uint8_t* e, uint32_t* out) {
  // a is the common operand and is left out of the array, so out[0] is the distance from a to b
  // and out[3] that from a to e.
  const uint8_t* v[] = {b, c, d, e};
  // The last argument counts words, not bytes: 8 words are 32 bytes.
  for (int k = 0; k < 4; ++k) out[k] = hbx::tableCountWords(a, v[k], 8);
}
void hbxHammingDistance64x4u8a4C(const uint8_t* a, const uint8_t* b, const uint8_t* c, const uint8_t* d,
                                 const uint8_t* e, uint32_t* out) {
  const uint8_t* v[] = {b, c, d, e};
  // 16 words of 4 bytes cover the 64 bytes.
  for (int k = 0; k < 4; ++k) out[k] = hbx::tableCountWords(a, v[k], 16);
}
void hbxHammingDistance64x4u8C(const uint8_t* a, const uint8_t* b, const uint8_t* c, const uint8_t* d,
                               const uint8_t* e, uint32_t* out) {
  const uint8_t* v[] = {b, c, d, e};
  for (int k = 0; k < 4; ++k) out[k] = hbx::tableCount(a, v[k], 64);
}

// ---- Vector ----------------------------------------------------------------------------------
// A fixed-length form is a few vector operations, so it runs the baseline target's code
// directly: a per-call target lookup (and the switch to wider registers) costs more than the
// count.
uint32_t hbxBitCountu8V(const uint8_t* src, uint32_t len) { return HWY_DYNAMIC_DISPATCH(hbx::BitCount)(src, len); }
uint32_t hbxBitCountu32V(const uint32_t* src, uint32_t n) {
  // The length is widened before multiplying, so n = 2^30 means 2^32 bytes and not 0.
  return HWY_DYNAMIC_DISPATCH(hbx::BitCount)(bytes(src), size_t{4} * n);
}
uint32_t hbxBitCount32x1u8V(const uint8_t* src) { return hbx::baseline::BitCount32(src); }
uint32_t hbxBitCount64x1u8V(const uint8_t* src) { return hbx::baseline::BitCount64(src); }
void hbxBitCount32x4u8V(const uint8_t* a, const uint8_t* b, const uint8_t* c, const uint8_t* d, uint32_t* out) {
  const uint8_t* v[] = {a, b, c, d};
  hbx::baseline::BitCount32x4(v, out);
}
void hbxBitCount64x4u8V(const uint8_t* a, const uint8_t* b, const uint8_t* c, const uint8_t* d, uint32_t* out) {
  const uint8_t* v[] = {a, b, c, d};
  hbx::baseline::BitCount64x4(v, out);
}
uint32_t hbxHammingDistanceu8V(const uint8_t* a, const uint8_t* b, uint32_t len) {
  return HWY_DYNAMIC_DISPATCH(hbx::Hamming)(a, b, len);
}
uint32_t hbxHammingDistance32x1u8V(const uint8_t* a, const uint8_t* b) { return hbx::baseline::Hamming32(a, b); }
uint32_t hbxHammingDistance32x1u8a4V(const uint8_t* a, const uint8_t* b) {
  // Same code as the form without a4: the vector loads are unaligned ones, so the pointers need no
  // particular alignment.
  return hbx::baseline::Hamming32(a, b);
}
uint32_t hbxHammingDistance64x1u8V(const uint8_t* a, const uint8_t* b) { return hbx::baseline::Hamming64(a, b); }
uint32_t hbxHammingDistance64x1u8a4V(const uint8_t* a, const uint8_t* b) {
  return hbx::baseline::Hamming64(a, b);
}
void hbxHammingDistance32x4u8a4V(const uint8_t* a, const uint8_t* b, const uint8_t* c, const uint8_t* d,
                                 const uint8_t* e, uint32_t* out) {
  const uint8_t* v[] = {b, c, d, e};
  hbx::baseline::Hamming32x4(a, v, out);
}
void hbxHammingDistance64x4u8a4V(const uint8_t* a, const uint8_t* b, const uint8_t* c, const uint8_t* d,
                                 const uint8_t* e, uint32_t* out) {
  const uint8_t* v[] = {b, c, d, e};
  hbx::baseline::Hamming64x4(a, v, out);
}
void hbxHammingDistance64x4u8V(const uint8_t* a, const uint8_t* b, const uint8_t* c, const uint8_t* d,
                               const uint8_t* e, uint32_t* out) {
  // One vector routine can serve both forms, as it makes no use of alignment. The C forms differ
  // in how they read, bytes here and words there, but give equal sums.
  hbxHammingDistance64x4u8a4V(a, b, c, d, e, out);
}
}  // extern "C"

// ---- Entry points ----------------------------------------------------------------------------
using hbx::arith::allAligned;
using hbx::arith::atMostMin;

HBX_API uint32_t hbxBitCountu8(const uint8_t* src, uint32_t len) {
  // A len of 0 is not refused; with a valid pointer the count is simply 0.
  return hbx::valueEntry<decltype(hbxBitCountu8C)>(__func__, hbx::slot::hbxBitCountu8,
                                                   {.gpu = !allAligned({src}, 4), .dsp = atMostMin(len)}, {src}, src, len);
}
// The DSP measure is the byte count as a 32-bit product: a wrapped product only moves the call
// to level 1.
HBX_API uint32_t hbxBitCountu32(const uint32_t* src, uint32_t n) {
  return hbx::valueEntry<decltype(hbxBitCountu32C)>(__func__, hbx::slot::hbxBitCountu32,
                                                    {.gpu = !allAligned({src}, 4), .dsp = atMostMin(4u * n)}, {src}, src, n);
}

// Makes the entry point of a single-vector count. align is only the GPU alignment in bytes, while
// the vector length is fixed by the C and V functions that share the name.
#define HBX_COUNT_X1(name, align)                                                                             \
  HBX_API uint32_t name(const uint8_t* src) {                                                                \
    return hbx::valueEntry<decltype(name##C)>(#name, hbx::slot::name, {.gpu = !allAligned({src}, align), .dsp = true}, \
                                              {src}, src);                                                    \
  }
// The 32-byte form asks for 4-byte alignment, the 64-byte form for 8.
HBX_COUNT_X1(hbxBitCount32x1u8, 4)
HBX_COUNT_X1(hbxBitCount64x1u8, 8)
#undef HBX_COUNT_X1

#define HBX_HAMMING_X1(name, align)                                                                              \
  HBX_API uint32_t name(const uint8_t* a, const uint8_t* b) {                                                   \
    return hbx::valueEntry<decltype(name##C)>(#name, hbx::slot::name, {.gpu = !allAligned({a, b}, align), .dsp = true}, \
                                              {a, b}, a, b);                                                     \
  }
HBX_HAMMING_X1(hbxHammingDistance32x1u8, 4)
HBX_HAMMING_X1(hbxHammingDistance32x1u8a4, 4)
HBX_HAMMING_X1(hbxHammingDistance64x1u8, 8)
HBX_HAMMING_X1(hbxHammingDistance64x1u8a4, 8)
#undef HBX_HAMMING_X1

HBX_API uint32_t hbxHammingDistanceu8(const uint8_t* a, const uint8_t* b, uint32_t len) {
  // Both pointers must be non-null and both enter the alignment test; len is one length for the
  // two buffers.
  return hbx::valueEntry<decltype(hbxHammingDistanceu8C)>(
      __func__, hbx::slot::hbxHammingDistanceu8, {.gpu = !allAligned({a, b}, 4), .dsp = atMostMin(len)}, {a, b}, a, b, len);
}

HBX_API void hbxBitCount32x4u8(const uint8_t* a, const uint8_t* b, const uint8_t* c, const uint8_t* d, uint32_t* out) {
  hbx::fourEntry<decltype(hbxBitCount32x4u8C)>(__func__, hbx::slot::hbxBitCount32x4u8, 4, out, a, b, c, d);
}
HBX_API void hbxBitCount64x4u8(const uint8_t* a, const uint8_t* b, const uint8_t* c, const uint8_t* d, uint32_t* out) {
  hbx::fourEntry<decltype(hbxBitCount64x4u8C)>(__func__, hbx::slot::hbxBitCount64x4u8, 8, out, a, b, c, d);
}
// Five vectors go in but four results come out, as a is compared with each of the others. All five
// take part in the null and alignment tests.
#define HBX_HAMMING_X4(name, align)                                                                                 \
  HBX_API void name(const uint8_t* a, const uint8_t* b, const uint8_t* c, const uint8_t* d, const uint8_t* e,      \
                    uint32_t* out) {                                                                               \
    hbx::fourEntry<decltype(name##C)>(#name, hbx::slot::name, align, out, a, b, c, d, e);                           \
  }
HBX_HAMMING_X4(hbxHammingDistance32x4u8a4, 4)
HBX_HAMMING_X4(hbxHammingDistance64x4u8a4, 8)
HBX_HAMMING_X4(hbxHammingDistance64x4u8, 8)
#undef HBX_HAMMING_X4
#endif  // HWY_ONCE

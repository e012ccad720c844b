// The k-means tree descent and the linear search over descriptors grouped by eight, with its
// preparation.
#undef HWY_TARGET_INCLUDE
// Finds nearest descriptors of 36 signed bytes by exact integer dot products, either down a
// ten-way tree or over a whole database. The preparation interleaves descriptors in groups of
// eight, the layout that both paths of the linear search read, so it must run first. The search
// scores queries four at a time, turns dot products into cosines with the stored inverse lengths,
// and keeps the two best per query. The part above HWY_ONCE is compiled per vector target, the
// rest once; the entry points at the end check pointers and then hand over to the implementations.
#define HWY_TARGET_INCLUDE "features/descriptor_search.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Dot products of four queries (36 bytes apart) with the eight descriptors of one prepared
// group: out[8 q + j]. Exact integer sums, the same on every target.
void GroupDots4(const int8_t* group, const int8_t* q, int32_t* out) {
  // The cap at eight lanes makes N a divisor of 8, so the j loop covers a group exactly and never
  // reads into the next one.
  const hn::CappedTag<int32_t, 8> d;
  const hn::Rebind<int8_t, decltype(d)> d8;
  const size_t N = hn::Lanes(d);
  for (size_t j = 0; j < 8; j += N) {
    auto a0 = hn::Zero(d), a1 = a0, a2 = a0, a3 = a0;
    // A product is at most 128 x 128 = 16384 in magnitude, so 36 of them reach at most 589824 and
    // cannot overflow a 32-bit lane.
    for (int k = 0; k < 36; ++k) {
      // Element k of descriptor j sits at byte 8 k + j, so one load yields the same element of N
      // neighbouring descriptors: element 2 of descriptor 3 is byte 19.
      const auto v = hn::PromoteTo(d, hn::LoadU(d8, group + 8 * k + j));
      a0 = hn::Add(a0, hn::Mul(v, hn::Set(d, q[k])));
      a1 = hn::Add(a1, hn::Mul(v, hn::Set(d, q[36 + k])));
      a2 = hn::Add(a2, hn::Mul(v, hn::Set(d, q[72 + k])));
      a3 = hn::Add(a3, hn::Mul(v, hn::Set(d, q[108 + k])));
    }
    hn::StoreU(a0, d, out + j), hn::StoreU(a1, d, out + 8 + j);
    hn::StoreU(a2, d, out + 16 + j), hn::StoreU(a3, d, out + 24 + j);
  }
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include <algorithm>
#include <cstring>

#include "features/matching_impl.h"
#include "runtime/dispatch.h"
#include "runtime/entry.h"

namespace hbx {
HWY_EXPORT(GroupDots4);
}

namespace {
using hbx::matching::cosine;
using hbx::matching::dot36;

// The two best (score, index) pairs seen so far; a higher score, or an equal score at a lower
// index, ranks first.
struct TopTwo {
  // Index -1 marks an empty place. A query with no eligible descriptor reports these initial
  // values, -1 and -2.0.
  int32_t i1 = -1, i2 = -1;
  float s1 = -2.0f, s2 = -2.0f;
  // An empty place loses to whatever is offered. Ties go to the lower index, so the order in which
  // distinct indices arrive does not change the result.
  static bool before(float s, int32_t i, float t, int32_t j) { return j < 0 || s > t || (s == t && i < j); }
  void offer(float s, int32_t i) {
    if (before(s, i, s1, i1)) {
      // The old best must move to second place before it is overwritten.
      s2 = s1, i2 = i1, s1 = s, i1 = i;
    } else if (before(s, i, s2, i2)) {
      s2 = s, i2 = i;
    }
  }
};

}  // namespace

extern "C" {

int32_t hbxKMeansTreeSearch36x10s8C(const int8_t* nodes, const int32_t* children, const int8_t* query,
                                    uint32_t* path, int32_t nodeCount, int32_t* score) {
  // An empty tree leaves path and score unwritten.
  if (nodeCount < 1) return 0;
  int32_t node = 0, depth = 0, last = 0;
  for (;;) {
    const int8_t* centres = nodes + size_t(node) * 360;
    int32_t pick = 0, top = dot36(centres, query);
    for (int c = 1; c < 10; ++c) {
      const int32_t d = dot36(centres + 36 * c, query);
      // The strict comparison keeps the lowest-numbered centre on a tie.
      if (d > top) top = d, pick = c;
    }
    // One number names both the node and the chosen centre: node 3 with pick 4 gives 34, which
    // goes into path and also indexes children.
    const int32_t at = node * 10 + pick;
    path[depth++] = static_cast<uint32_t>(at);
    last = top;
    const int32_t next = children[at];
    // A child must have a higher index than its parent; any other value, such as 0 or a negative
    // one, marks a leaf. Indices therefore rise strictly, which rules out endless loops and bounds
    // the path at nodeCount entries.
    if (next <= node || next >= nodeCount) break;
    node = next;
  }
  *score = last;
  return depth;
}

int32_t hbxLinearSearchPrepare8x36s8C(const int8_t* descriptors, uint32_t count, const float* invLengths,
                                      int8_t* prepared, float* preparedInv, uint32_t* groups, uint32_t capacity) {
  // Rounds up without forming count + 7, which could wrap: 17 descriptors need 2 + 1 = 3 groups.
  const uint32_t n = count / 8 + (count % 8 != 0);
  // Checked before any output is written, so a refusal leaves the arrays and *groups untouched.
  if (n > capacity) return -1;
  for (uint32_t g = 0; g < n; ++g) {
    int8_t* out = prepared + size_t(g) * 288;
    for (int j = 0; j < 8; ++j) {
      const size_t i = size_t(g) * 8 + j;
      const bool real = i < count;
      // Slots past count are filled with zeros to complete the last group. With count 10, slots 10
      // to 15 are padding, and element 3 of descriptor 9 lands at 288 + 8 x 3 + 1 = 313.
      for (int k = 0; k < 36; ++k) out[8 * k + j] = real ? descriptors[i * 36 + k] : 0;
      const float inv = real ? invLengths[i] : 0.0f;
      // Copied bytewise because preparedInv may have any alignment.
      std::memcpy(preparedInv + i, &inv, sizeof inv);
    }
  }
  *groups = n;
  return static_cast<int32_t>(n);
}

void hbxLinearSearch8x36s8C(const int8_t* db, uint32_t groups, const float* dbInv, const int8_t* queries,
                            const float* queryInv, uint32_t queryCount, int32_t* best, float* bestScore,
                            float* secondScore, uint32_t dbCount, uint32_t useCandidates, uint32_t candidateCount,
                            int32_t minScore, const uint16_t* candidates, int32_t* second, uint32_t* matches,
                            uint32_t matchCapacity, uint32_t* matchCount) {
  // Keeps padding slots out of the results: 10 descriptors in 2 groups give min(10, 16) = 10. The
  // product is formed in 64 bits so that a large group count cannot wrap.
  const uint64_t limit = std::min<uint64_t>(dbCount, uint64_t{groups} * 8);
  auto loadF = [](const float* p, size_t i) {
    float v;
    std::memcpy(&v, p + i, sizeof v);  // any alignment
    return v;
  };
  // The type of v sets the number of bytes written, so it must match the element type of p.
  auto store = [](auto* p, size_t i, auto v) { std::memcpy(p + i, &v, sizeof v); };
  uint32_t listed = 0;
  // Queries four at a time (the last block repeats its final query); the dot products of a
  // block with a group come from one pass over the group.
  for (uint32_t q0 = 0; q0 < queryCount; q0 += 4) {
    const uint32_t nq = std::min<uint32_t>(4, queryCount - q0);
    TopTwo top[4];
    float qi[4];
    int8_t block[4 * 36];
    for (uint32_t b = 0; b < 4; ++b) {
      // Repeating the last query keeps the four-query kernel from reading past the input. With 5
      // queries, the second block holds query 4 four times.
      const uint32_t q = q0 + std::min(b, nq - 1);
      std::memcpy(block + 36 * b, queries + size_t(q) * 36, 36);
      qi[b] = loadF(queryInv, q);
    }
    if (useCandidates) {
      for (uint32_t b = 0; b < nq; ++b)
        for (uint32_t c = 0; c < candidateCount; ++c) {
          const uint32_t i = candidates[c];
          // Candidates outside the database are skipped, not reported.
          if (i >= limit) continue;
          const int8_t* group = db + size_t(i / 8) * 288;
          int32_t d = 0;
          // Gathers one descriptor from its interleaved column, giving the same sum as GroupDots4.
          for (int k = 0; k < 36; ++k) d += int32_t{block[36 * b + k]} * int32_t{group[8 * k + i % 8]};
          top[b].offer(cosine(d, qi[b], loadF(dbInv, i)), static_cast<int32_t>(i));
        }
    } else {
      int32_t dots[32];
      for (uint64_t g = 0; g * 8 < limit; ++g) {
        HWY_DYNAMIC_DISPATCH(hbx::GroupDots4)(db + g * 288, block, dots);
        for (int j = 0; j < 8 && g * 8 + j < limit; ++j) {
          const float inv = loadF(dbInv, g * 8 + j);
          for (uint32_t b = 0; b < nq; ++b)
            top[b].offer(cosine(dots[8 * b + j], qi[b], inv), static_cast<int32_t>(g * 8 + j));
        }
      }
    }
    // Stops at nq, so the repeated queries produce no output.
    for (uint32_t b = 0; b < nq; ++b) {
      const uint32_t q = q0 + b;
      const TopTwo& t = top[b];
      store(best, q, t.i1), store(bestScore, q, t.s1), store(second, q, t.i2), store(secondScore, q, t.s2);
      // minScore is in units of 1 / 65536, so 32768 asks for a cosine of 0.5. Queries that pass
      // once matches is full are dropped, and matchCount counts just those listed.
      if (t.i1 >= 0 && static_cast<double>(t.s1) * 65536.0 >= minScore && listed < matchCapacity)
        matches[listed++] = q;
    }
  }
  *matchCount = listed;
}

}  // extern "C"

// ---- Entry points ---------------------------------------------------------------------------

namespace {
constexpr uint64_t kMin = HBX_DSP_MIN_SIZE;
}

HBX_API int32_t hbxKMeansTreeSearch36x10s8(const int8_t* nodes, const int32_t* children, const int8_t* query,
                                           uint32_t* path, int32_t nodeCount, int32_t* score) {
  // The product is signed and 64 bits wide, so a negative nodeCount compares as small instead of
  // wrapping.
  hbx::Call op(__func__, hbx::slot::hbxKMeansTreeSearch36x10s8, {.dsp = int64_t{360} * nodeCount <= int64_t{kMin}});
  if (!nodes || !children || !query || !path || !score) return 0;
  return op.run<decltype(hbxKMeansTreeSearch36x10s8C)>(nodes, children, query, path, nodeCount, score);
}

HBX_API int32_t hbxLinearSearchPrepare8x36s8(const int8_t* descriptors, uint32_t count, const float* invLengths,
                                             int8_t* prepared, float* preparedInv, uint32_t* groups,
                                             uint32_t capacity) {
  hbx::Call op(__func__, hbx::slot::hbxLinearSearchPrepare8x36s8,
               {.dsp = 8 * uint64_t{count} <= kMin && 36 * uint64_t{capacity} <= kMin});
  // Shares the value -1 with the refusal for too little capacity.
  if (!descriptors || !invLengths || !prepared || !preparedInv || !groups) return -1;
  return op.run<decltype(hbxLinearSearchPrepare8x36s8C)>(descriptors, count, invLengths, prepared, preparedInv,
                                                         groups, capacity);
}

HBX_API void hbxLinearSearch8x36s8(const int8_t* db, uint32_t groups, const float* dbInv, const int8_t* queries,
                                   const float* queryInv, uint32_t queryCount, int32_t* best, float* bestScore,
                                   float* secondScore, uint32_t dbCount, uint32_t useCandidates,
                                   uint32_t candidateCount, int32_t minScore, const uint16_t* candidates,
                                   int32_t* second, uint32_t* matches, uint32_t matchCapacity, uint32_t* matchCount) {
  using hbx::aligned;
  // The DSP declines only small problems whose two arrays are both misaligned.
  hbx::Call op(__func__, hbx::slot::hbxLinearSearch8x36s8,
               {.dsp = 8 * uint64_t{groups} <= kMin && 36 * uint64_t{queryCount} <= kMin &&
                       36 * uint64_t{dbCount} <= kMin && 2 * uint64_t{candidateCount} <= kMin &&
                       4 * uint64_t{matchCapacity} <= kMin && !aligned(dbInv, 4) && !aligned(best, 4)});
  // candidates must be non-null even when useCandidates is 0.
  if (!db || !dbInv || !queries || !queryInv || !best || !bestScore || !secondScore || !candidates || !second ||
      !matches || !matchCount)
    return op.reject("null pointer");
  if (!useCandidates && candidateCount) return op.reject("candidates given without the candidate flag");
  op.run<decltype(hbxLinearSearch8x36s8C)>(db, groups, dbInv, queries, queryInv, queryCount, best, bestScore,
                                           secondScore, dbCount, useCandidates, candidateCount, minScore,
                                           candidates, second, matches, matchCapacity, matchCount);
}

#endif  // HWY_ONCE

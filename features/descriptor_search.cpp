// The k-means tree descent and the linear search over descriptors grouped by eight, with its
// preparation.
#include <algorithm>
#include <cstring>

#include "features/matching_impl.h"
#include "runtime/entry.h"

namespace {
using hbx::matching::cosine;
using hbx::matching::dot36;

// The two best (score, index) pairs seen so far; a higher score, or an equal score at a lower
// index, ranks first.
struct TopTwo {
  int32_t i1 = -1, i2 = -1;
  float s1 = -2.0f, s2 = -2.0f;
  static bool before(float s, int32_t i, float t, int32_t j) { return j < 0 || s > t || (s == t && i < j); }
  void offer(float s, int32_t i) {
    if (before(s, i, s1, i1)) {
      s2 = s1, i2 = i1, s1 = s, i1 = i;
    } else if (before(s, i, s2, i2)) {
      s2 = s, i2 = i;
    }
  }
};

// Dot products of a query with the eight descriptors of one prepared group.
void groupDots(const int8_t* group, const int8_t* q, int32_t out[8]) {
  for (int j = 0; j < 8; ++j) out[j] = 0;
  for (int k = 0; k < 36; ++k)
    for (int j = 0; j < 8; ++j) out[j] += int32_t{q[k]} * int32_t{group[8 * k + j]};
}

}  // namespace

extern "C" {

int32_t hbxKMeansTreeSearch36x10s8C(const int8_t* nodes, const int32_t* children, const int8_t* query,
                                    uint32_t* path, int32_t nodeCount, int32_t* score) {
  if (nodeCount < 1) return 0;
  int32_t node = 0, depth = 0, last = 0;
  for (;;) {
    const int8_t* centres = nodes + size_t(node) * 360;
    int32_t pick = 0, top = dot36(centres, query);
    for (int c = 1; c < 10; ++c) {
      const int32_t d = dot36(centres + 36 * c, query);
      if (d > top) top = d, pick = c;
    }
    const int32_t at = node * 10 + pick;
    path[depth++] = static_cast<uint32_t>(at);
    last = top;
    const int32_t next = children[at];
    if (next <= node || next >= nodeCount) break;
    node = next;
  }
  *score = last;
  return depth;
}

int32_t hbxLinearSearchPrepare8x36s8C(const int8_t* descriptors, uint32_t count, const float* invLengths,
                                      int8_t* prepared, float* preparedInv, uint32_t* groups, uint32_t capacity) {
  const uint32_t n = count / 8 + (count % 8 != 0);
  if (n > capacity) return -1;
  for (uint32_t g = 0; g < n; ++g) {
    int8_t* out = prepared + size_t(g) * 288;
    for (int j = 0; j < 8; ++j) {
      const size_t i = size_t(g) * 8 + j;
      const bool real = i < count;
      for (int k = 0; k < 36; ++k) out[8 * k + j] = real ? descriptors[i * 36 + k] : 0;
      const float inv = real ? invLengths[i] : 0.0f;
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
  const uint64_t limit = std::min<uint64_t>(dbCount, uint64_t{groups} * 8);
  auto loadF = [](const float* p, size_t i) {
    float v;
    std::memcpy(&v, p + i, sizeof v);  // any alignment
    return v;
  };
  uint32_t listed = 0;
  for (uint32_t q = 0; q < queryCount; ++q) {
    const int8_t* query = queries + size_t(q) * 36;
    const float qi = loadF(queryInv, q);
    TopTwo top;
    if (useCandidates) {
      for (uint32_t c = 0; c < candidateCount; ++c) {
        const uint32_t i = candidates[c];
        if (i >= limit) continue;
        const int8_t* group = db + size_t(i / 8) * 288;
        int32_t d = 0;
        for (int k = 0; k < 36; ++k) d += int32_t{query[k]} * int32_t{group[8 * k + i % 8]};
        top.offer(cosine(d, qi, loadF(dbInv, i)), static_cast<int32_t>(i));
      }
    } else {
      int32_t dots[8];
      for (uint64_t g = 0; g * 8 < limit; ++g) {
        groupDots(db + g * 288, query, dots);
        for (int j = 0; j < 8 && g * 8 + j < limit; ++j)
          top.offer(cosine(dots[j], qi, loadF(dbInv, g * 8 + j)), static_cast<int32_t>(g * 8 + j));
      }
    }
    auto store = [](auto* p, size_t i, auto v) { std::memcpy(p + i, &v, sizeof v); };
    store(best, q, top.i1), store(bestScore, q, top.s1), store(second, q, top.i2), store(secondScore, q, top.s2);
    if (top.i1 >= 0 && static_cast<double>(top.s1) * 65536.0 >= minScore && listed < matchCapacity)
      matches[listed++] = q;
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
  hbx::Call op(__func__, hbx::slot::hbxKMeansTreeSearch36x10s8, {.dsp = int64_t{360} * nodeCount <= int64_t{kMin}});
  if (!nodes || !children || !query || !path || !score) return 0;
  return op.run<decltype(hbxKMeansTreeSearch36x10s8C)>(nodes, children, query, path, nodeCount, score);
}

HBX_API int32_t hbxLinearSearchPrepare8x36s8(const int8_t* descriptors, uint32_t count, const float* invLengths,
                                             int8_t* prepared, float* preparedInv, uint32_t* groups,
                                             uint32_t capacity) {
  hbx::Call op(__func__, hbx::slot::hbxLinearSearchPrepare8x36s8,
               {.dsp = 8 * uint64_t{count} <= kMin && 36 * uint64_t{capacity} <= kMin});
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
  if (!db || !dbInv || !queries || !queryInv || !best || !bestScore || !secondScore || !candidates || !second ||
      !matches || !matchCount)
    return op.reject("null pointer");
  if (!useCandidates && candidateCount) return op.reject("candidates given without the candidate flag");
  op.run<decltype(hbxLinearSearch8x36s8C)>(db, groups, dbInv, queries, queryInv, queryCount, best, bestScore,
                                           secondScore, dbCount, useCandidates, candidateCount, minScore,
                                           candidates, second, matches, matchCapacity, matchCount);
}

// Normalised cross-correlation of an 8x8 patch at the positions within a radius of a point
// (disc or square), and of patches over search rectangles.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "features/patch_correlation.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include "features/matching_impl.h"
#include "runtime/vector_ops-inl.h"

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// The patch's taps widened to 32 bits, each row's adjacent pairs as the two 16-bit halves of
// one word, and its sums.
struct PatchTaps {
  int32_t tap[64], pair[32];
  int32_t sum = 0, squares = 0;
  explicit PatchTaps(const uint8_t* patch) {
    for (int i = 0; i < 64; ++i) tap[i] = patch[i], sum += patch[i], squares += patch[i] * patch[i];
    for (int i = 0; i < 32; ++i) pair[i] = tap[2 * i] | tap[2 * i + 1] << 16;
  }
};

// A zero-padded copy of the `have` first bytes of eight rows, `width` bytes each.
HWY_NOINLINE void PadRows(const uint8_t* base, size_t stride, size_t have, size_t width, uint8_t* pad) {
  for (int r = 0; r < 8; ++r)
    for (size_t i = 0; i < width; ++i) pad[r * width + i] = i < have ? base[r * stride + i] : 0;
}

// The dot products of the patch with N consecutive windows starting at `base` (rows `stride`
// apart); a block that would read past the readable bytes (`tight`) works on a copy of the
// `have` first bytes of each row, zero-padded.
template <class D>
HWY_INLINE hn::Vec<D> PatchDot(D d, const PatchTaps& t, const uint8_t* base, size_t stride, bool tight, size_t have) {
  const hn::Rebind<uint8_t, D> d8;
  const size_t width = hn::Lanes(d) + 7;
  HWY_ALIGN uint8_t pad[8 * (HWY_MAX_BYTES / 4 + 8)];
  if (HWY_UNLIKELY(tight)) {
    PadRows(base, stride, have, width, pad);
    base = pad, stride = width;
  }
  if constexpr (kNativeWordPairMulAdd) {
    // Taps k and k + 1 in one pair product: words of the windows at even offsets from base + k,
    // of those at odd offsets from base + k + 1; the halves are put back in order at the end.
    const hn::Half<D> dh;
    const hn::Repartition<int16_t, decltype(dh)> dw;
    const hn::Rebind<uint8_t, decltype(dw)> dwb;
    auto even = hn::Zero(dh), odd = even;
    for (int r = 0; r < 8; ++r)
      for (int k = 0; k < 8; k += 2) {
        const auto pair = hn::BitCast(dw, hn::Set(dh, t.pair[4 * r + k / 2]));
        const uint8_t* p = base + r * stride + k;
        even = hn::Add(even, MulAddWordPairs(hn::PromoteTo(dw, hn::LoadU(dwb, p)), pair));
        odd = hn::Add(odd, MulAddWordPairs(hn::PromoteTo(dw, hn::LoadU(dwb, p + 1)), pair));
      }
    const auto lane = hn::Iota(d, 0), half = hn::Set(d, static_cast<int32_t>(hn::Lanes(d) / 2));
    const auto from = hn::Add(hn::ShiftRight<1>(lane), hn::Mul(hn::And(lane, hn::Set(d, 1)), half));
    return hn::TableLookupLanes(hn::Combine(d, odd, even), hn::IndicesFromVec(d, from));
  }
  auto a = hn::Zero(d);
  for (int r = 0; r < 8; ++r)
    for (int k = 0; k < 8; ++k)
      a = hn::Add(a, hn::Mul(hn::PromoteTo(d, hn::LoadU(d8, base + r * stride + k)), hn::Set(d, t.tap[8 * r + k])));
  return a;
}

// Scores of n <= 64 consecutive 8x8 windows whose top-left pixels start at `img` (rows
// `stride` apart, `room` bytes of each readable): vi[j] = 64 sum I^2 - (sum I)^2 and score[j],
// the coefficient with the patch (sums sp, spp). A block that would read past the room works on
// a zero-padded copy. Equal to the scalar evaluation of every window.
void WindowScores(const uint8_t* patch, int32_t sp, int32_t spp, const uint8_t* img, size_t stride, size_t room,
                  uint32_t n, int32_t* vi, float* score) {
  const hn::ScalableTag<int32_t> d;
  const hn::Rebind<uint8_t, decltype(d)> d8;
  const size_t N = hn::Lanes(d);
  // Column sums of I and I^2 over the eight rows, zero past the last column.
  constexpr size_t kCols = 64 + 7 + HWY_MAX_BYTES / 4;
  HWY_ALIGN int32_t cs[kCols], cq[kCols];
  const uint32_t span = n + 7;
  uint32_t c = 0;
  for (; c + N <= room && c < span; c += static_cast<uint32_t>(N)) {
    auto s = hn::Zero(d), q = s;
    for (int r = 0; r < 8; ++r) {
      const auto v = hn::PromoteTo(d, hn::LoadU(d8, img + r * stride + c));
      s = hn::Add(s, v), q = hn::Add(q, hn::Mul(v, v));
    }
    hn::StoreU(s, d, cs + c), hn::StoreU(q, d, cq + c);
  }
  for (; c < span && c < kCols; ++c) {
    int32_t s = 0, q = 0;
    for (int r = 0; r < 8; ++r) s += img[r * stride + c], q += img[r * stride + c] * img[r * stride + c];
    cs[c] = s, cq[c] = q;
  }
  // Read by the last block's lanes past the windows (their results are dropped).
  for (c = span; c < span + N && c < kCols; ++c) cs[c] = cq[c] = 0;
  HWY_ALIGN int32_t spi[64 + HWY_MAX_BYTES / 4], si[64 + HWY_MAX_BYTES / 4];
  const PatchTaps taps(patch);
  for (uint32_t x0 = 0; x0 < n; x0 += static_cast<uint32_t>(N)) {
    const auto a = PatchDot(d, taps, img + x0, stride, x0 + N + 7 > room, n - x0 + 7);
    auto s = hn::Zero(d), q = s;
    for (int k = 0; k < 8; ++k) s = hn::Add(s, hn::LoadU(d, cs + x0 + k)), q = hn::Add(q, hn::LoadU(d, cq + x0 + k));
    hn::Store(a, d, spi + x0), hn::Store(s, d, si + x0);
    hn::StoreU(hn::Sub(hn::Mul(hn::Set(d, 64), q), hn::Mul(s, s)), d, vi + x0);
  }
#if !HWY_ARCH_ARM_V7  // 32-bit ARM's vector division and square root are estimates
  const hn::Rebind<float, decltype(d)> df;
  const auto vpf = hn::Set(df, static_cast<float>(64 * spp - sp * sp));
  for (uint32_t j = 0; j < n; j += static_cast<uint32_t>(N)) {
    const auto cov = hn::Sub(hn::Mul(hn::Set(d, 64), hn::Load(d, spi + j)), hn::Mul(hn::Set(d, sp), hn::Load(d, si + j)));
    const auto v = hn::ConvertTo(df, hn::LoadU(d, vi + j));
    const auto q = hn::Div(hn::ConvertTo(df, cov), hn::Sqrt(hn::Mul(vpf, v)));
    const auto flat = hn::Or(hn::Eq(v, hn::Zero(df)), hn::Eq(vpf, hn::Zero(df)));
    HWY_ALIGN float out[HWY_MAX_BYTES / 4];
    hn::Store(hn::IfThenZeroElse(flat, q), df, out);
    for (size_t i = 0; i < N && j + i < n; ++i) score[j + i] = out[i];
  }
#else
  for (uint32_t j = 0; j < n; ++j) {  // 64 sum I^2 = vi + (sum I)^2
    const int64_t s = si[j];
    score[j] = matching::coefficient(sp, spp, s, (int64_t{vi[j]} + s * s) / 64, spi[j], 64);
  }
#endif
}

// The whole search of the 8x8 forms when the columns of all its rows span at most 64 windows
// (lo0..hi0 relative to x) and it has fewer than 2^23 rows (places row * 128 + column fit in
// 32 bits): rows dyBegin..dyEnd, each row's windows within its reach, sums of
// columns carried from row to row, the best of each block of lanes picked in the lanes.
// Equal to the row-by-row scalar evaluation (scores, counts, the first best in row order).
void SearchSmall(const uint8_t* patch, const uint8_t* src, uint32_t w, int64_t x, int64_t y, int64_t dyBegin,
                 int64_t dyEnd, int64_t rr, int64_t lo0, int64_t hi0, bool circle, uint32_t minVariance, float* map,
                 int64_t mapRadius, matching::NccBest* best) {
  const hn::ScalableTag<int32_t> d;
  const hn::Rebind<uint8_t, decltype(d)> d8;
  const hn::Rebind<float, decltype(d)> df;
  const size_t N = hn::Lanes(d);
  const PatchTaps taps(patch);
  const int32_t sp = taps.sum, spp = taps.squares;
  constexpr size_t kCols = 64 + 7 + HWY_MAX_BYTES / 4;
  HWY_ALIGN int32_t cs[kCols], cq[kCols];
  const int64_t pxL = x + lo0;
  const size_t room = static_cast<size_t>(int64_t{w} - pxL), span = static_cast<size_t>(hi0 - lo0 + 8);
  const uint8_t* top = src + static_cast<size_t>(y + dyBegin) * w + static_cast<size_t>(pxL);
  size_t vecEnd = 0;  // columns below it are summed by whole blocks inside the room
  while (vecEnd + N <= room && vecEnd < span) vecEnd += N;
  for (size_t c = 0; c < vecEnd; c += N) {
    auto s = hn::Zero(d), q = s;
    for (int r = 0; r < 8; ++r) {
      const auto v = hn::PromoteTo(d, hn::LoadU(d8, top + r * size_t{w} + c));
      s = hn::Add(s, v), q = hn::Add(q, hn::Mul(v, v));
    }
    hn::StoreU(s, d, cs + c), hn::StoreU(q, d, cq + c);
  }
  for (size_t c = vecEnd; c < span; ++c) {
    int32_t s = 0, q = 0;
    for (int r = 0; r < 8; ++r) s += top[r * size_t{w} + c], q += top[r * size_t{w} + c] * top[r * size_t{w} + c];
    cs[c] = s, cq[c] = q;
  }
  for (size_t c = span; c < span + N && c < kCols; ++c) cs[c] = cq[c] = 0;
  const bool anyPass = minVariance <= static_cast<uint32_t>(INT32_MAX);
  const auto minV = hn::Set(d, anyPass ? static_cast<int32_t>(minVariance) : 0);
  const auto iota = hn::Iota(d, 0);
  // Per lane: the first best so far in scan order and its place (row * 128 + column).
  auto laneBest = hn::Set(df, -2.0f);
  auto lanePlace = hn::Zero(d), passed = hn::Zero(d);
  // Windows waiting for their scores, packed in scan order whatever their rows (short rows of a
  // disc share blocks): variance, covariance and place. Scored when more than kFlush wait.
  constexpr size_t kFlush = 256, kPending = kFlush + 64 + 2 * (HWY_MAX_BYTES / 4);
  HWY_ALIGN int32_t pvi[kPending], pcov[kPending], pplace[kPending];
  size_t pending = 0;
  const auto score = [&]() {
    hn::StoreU(hn::Zero(d), d, pvi + pending), hn::StoreU(hn::Zero(d), d, pcov + pending);  // past the last
    hn::StoreU(hn::Zero(d), d, pplace + pending);
    HWY_ALIGN float out[HWY_MAX_BYTES / 4];
    HWY_ALIGN int32_t vis[HWY_MAX_BYTES / 4], places[HWY_MAX_BYTES / 4];
    for (size_t j = 0; j < pending; j += N) {
      const auto vi = hn::Load(d, pvi + j), cov = hn::Load(d, pcov + j), place = hn::Load(d, pplace + j);
#if !HWY_ARCH_ARM_V7  // 32-bit ARM's vector division and square root are estimates
      const auto vpf = hn::Set(df, static_cast<float>(64 * spp - sp * sp));
      const auto v = hn::ConvertTo(df, vi);
      const auto quo = hn::Div(hn::ConvertTo(df, cov), hn::Sqrt(hn::Mul(vpf, v)));
      const auto flat = hn::Or(hn::Eq(v, hn::Zero(df)), hn::Eq(vpf, hn::Zero(df)));
      hn::Store(hn::IfThenZeroElse(flat, quo), df, out);
#else
      {
        const float vp = static_cast<float>(64 * spp - sp * sp);
        for (size_t i = 0; i < N; ++i) {
          const float vf = static_cast<float>(pvi[j + i]);
          out[i] = vp == 0.0f || vf == 0.0f ? 0.0f : static_cast<float>(pcov[j + i]) / __builtin_sqrtf(vp * vf);
        }
      }
#endif
      const size_t left = std::min(N, pending - j);
      auto valid = hn::FirstN(d, left);
      if (!anyPass) valid = hn::And(valid, hn::Lt(iota, hn::Zero(d)));
      valid = hn::AndNot(hn::Lt(vi, minV), valid);
      const auto sc = hn::Load(df, out);
      passed = hn::Sub(passed, hn::VecFromMask(d, valid));
      const auto better = hn::And(hn::RebindMask(df, valid), hn::Gt(sc, laneBest));
      laneBest = hn::IfThenElse(better, sc, laneBest);
      lanePlace = hn::IfThenElse(hn::RebindMask(d, better), place, lanePlace);
      if (map) {
        hn::Store(vi, d, vis), hn::Store(place, d, places);
        const uint64_t side = 2 * static_cast<uint64_t>(mapRadius) + 1;
        for (size_t i = 0; i < left; ++i)
          if (anyPass && vis[i] >= static_cast<int32_t>(minVariance))
            map[static_cast<uint64_t>(dyBegin + places[i] / 128 + mapRadius) * side +
                static_cast<uint64_t>(lo0 + places[i] % 128 + mapRadius)] = out[i];
      }
    }
    pending = 0;
  };
  int64_t reach = matching::rowReach(rr, dyBegin, circle);
  for (int64_t dy = dyBegin;; ++dy) {
    if (circle) {  // carried from the row above (it rises, then falls: at most 2 rr steps in all)
      while (reach < rr && (reach + 1) * (reach + 1) + dy * dy <= rr * rr) ++reach;
      while (reach * reach + dy * dy > rr * rr) --reach;
    }
    const int64_t py = y + dy;
    const int64_t lo = std::max(-reach, lo0), hi = std::min(reach, hi0);
    const uint8_t* row = src + static_cast<size_t>(py) * w + static_cast<size_t>(pxL);
    for (int64_t o = lo - lo0; o <= hi - lo0; o += static_cast<int64_t>(N)) {
      const size_t x0 = static_cast<size_t>(o);
      const size_t left = static_cast<size_t>(hi - lo0 - o + 1);  // windows left in the row
      const auto a = PatchDot(d, taps, row + x0, w, x0 + N + 7 > room, left + 7);
      auto s = hn::Zero(d), q = s;
      for (int k = 0; k < 8; ++k) s = hn::Add(s, hn::LoadU(d, cs + x0 + k)), q = hn::Add(q, hn::LoadU(d, cq + x0 + k));
      hn::StoreU(hn::Sub(hn::Mul(hn::Set(d, 64), q), hn::Mul(s, s)), d, pvi + pending);
      hn::StoreU(hn::Sub(hn::Mul(hn::Set(d, 64), a), hn::Mul(hn::Set(d, sp), s)), d, pcov + pending);
      hn::StoreU(hn::Add(iota, hn::Set(d, static_cast<int32_t>((dy - dyBegin) * 128 + o))), d, pplace + pending);
      pending += std::min(left, N);
    }
    if (pending > kFlush) score();
    if (dy == dyEnd) break;
    // Carry the column sums one row down.
    const uint8_t* gone = src + static_cast<size_t>(py) * w + static_cast<size_t>(pxL);
    const uint8_t* come = gone + 8 * size_t{w};
    for (size_t c = 0; c < vecEnd; c += N) {
      const auto g = hn::PromoteTo(d, hn::LoadU(d8, gone + c)), n = hn::PromoteTo(d, hn::LoadU(d8, come + c));
      hn::StoreU(hn::Add(hn::LoadU(d, cs + c), hn::Sub(n, g)), d, cs + c);
      hn::StoreU(hn::Add(hn::LoadU(d, cq + c), hn::Sub(hn::Mul(n, n), hn::Mul(g, g))), d, cq + c);
    }
    for (size_t c = vecEnd; c < span; ++c)
      cs[c] += come[c] - gone[c], cq[c] += come[c] * come[c] - gone[c] * gone[c];
  }
  score();
  best->count += static_cast<uint32_t>(hn::GetLane(hn::SumOfLanes(d, passed)));
  const auto topScore = hn::MaxOfLanes(df, laneBest);
  if (hn::GetLane(topScore) > best->score) {  // the earliest place among the lanes holding the top score
    const auto places = hn::IfThenElse(hn::RebindMask(d, hn::Eq(laneBest, topScore)), lanePlace, hn::Set(d, INT32_MAX));
    const int32_t at = hn::GetLane(hn::MinOfLanes(d, places));
    const size_t lane = static_cast<size_t>(hn::FindFirstTrue(d, hn::Eq(places, hn::Set(d, at))));
    HWY_ALIGN float tops[HWY_MAX_BYTES / 4];
    hn::Store(laneBest, df, tops);
    best->score = tops[lane], best->x = pxL + at % 128, best->y = y + dyBegin + at / 128;
  }
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include <algorithm>
#include <cmath>

#include "runtime/dispatch.h"
#include "runtime/entry.h"

namespace hbx {
HWY_EXPORT(WindowScores);
HWY_EXPORT(SearchSmall);
}

namespace {

void windowScoresC(const uint8_t* patch, int32_t sp, int32_t spp, const uint8_t* img, size_t stride, size_t,
                   uint32_t n, int32_t* vi, float* score) {
  for (uint32_t j = 0; j < n; ++j) {
    int32_t a = 0, b = 0, c = 0;
    for (int r = 0; r < 8; ++r)
      for (int k = 0; k < 8; ++k) {
        const int32_t v = img[r * stride + j + k];
        a += v, b += v * v, c += v * patch[8 * r + k];
      }
    vi[j] = 64 * b - a * a;
    score[j] = hbx::matching::coefficient(sp, spp, a, b, c, 64);
  }
}

void windowScoresV(const uint8_t* patch, int32_t sp, int32_t spp, const uint8_t* img, size_t stride, size_t room,
                   uint32_t n, int32_t* vi, float* score) {
  HWY_DYNAMIC_DISPATCH(hbx::WindowScores)(patch, sp, spp, img, stride, room, n, vi, score);
}

using ScoresFn = void (*)(const uint8_t*, int32_t, int32_t, const uint8_t*, size_t, size_t, uint32_t, int32_t*,
                          float*);

// The search of the 8x8 forms; returns the number of positions compared.
int32_t search(const uint8_t* patch, const uint8_t* src, uint32_t w, uint32_t h, uint32_t x, uint32_t y,
               uint32_t radius, uint32_t minVariance, uint32_t* bestX, uint32_t* bestY, float* bestScore,
               uint32_t flag, float* scores, uint32_t* count, bool circle, ScoresFn windows) {
  const uint64_t r = radius, side = 2 * r + 1;
  if (flag)
    for (uint64_t i = 0; i < side * side; ++i) scores[i] = -2.0f;
  // Beyond w + h every position of a row inside the image lies within the radius.
  const int64_t rr = std::min<int64_t>(radius, std::min<int64_t>(int64_t{w} + h, INT32_MAX));
  hbx::matching::NccBest best;
  best.x = x, best.y = y;
  int32_t vi[64];
  float sc[64];
  const int64_t dyBegin = std::max<int64_t>(-rr, -int64_t{y}), dyEnd = std::min<int64_t>(rr, int64_t{h} - 8 - y);
  const int64_t lo0 = std::max<int64_t>(-rr, -int64_t{x}), hi0 = std::min<int64_t>(rr, int64_t{w} - 8 - x);
  if (windows == windowScoresV && dyBegin <= dyEnd && dyEnd - dyBegin < (1 << 23) && lo0 <= hi0 && hi0 - lo0 < 64) {
    HWY_DYNAMIC_DISPATCH(hbx::SearchSmall)(patch, src, w, x, y, dyBegin, dyEnd, rr, lo0, hi0, circle, minVariance,
                                           flag ? scores : nullptr, static_cast<int64_t>(r), &best);
    *bestX = static_cast<uint32_t>(best.x), *bestY = static_cast<uint32_t>(best.y), *bestScore = best.score;
    if (flag) *count = best.count;
    return static_cast<int32_t>(best.count);
  }
  int32_t sp = 0, spp = 0;
  for (int i = 0; i < 64; ++i) sp += patch[i], spp += patch[i] * patch[i];
  for (int64_t dy = dyBegin; dy <= dyEnd; ++dy) {
    const int64_t py = int64_t{y} + dy;
    const int64_t reach = hbx::matching::rowReach(rr, dy, circle);
    const int64_t lo = std::max<int64_t>(-reach, -int64_t{x}), hi = std::min<int64_t>(reach, int64_t{w} - 8 - x);
    for (int64_t dx0 = lo; dx0 <= hi; dx0 += 64) {
      const uint32_t n = static_cast<uint32_t>(std::min<int64_t>(64, hi - dx0 + 1));
      const int64_t px = int64_t{x} + dx0;
      windows(patch, sp, spp, src + static_cast<size_t>(py) * w + static_cast<size_t>(px), w,
              static_cast<size_t>(int64_t{w} - px), n, vi, sc);
      for (uint32_t j = 0; j < n; ++j) {
        if (int64_t{vi[j]} < int64_t{minVariance}) continue;
        const float s = sc[j];
        ++best.count;
        if (s > best.score) best.score = s, best.x = px + j, best.y = py;
        if (flag) scores[uint64_t(dy + int64_t(r)) * side + uint64_t(dx0 + j + int64_t(r))] = s;
      }
    }
  }
  *bestX = static_cast<uint32_t>(best.x), *bestY = static_cast<uint32_t>(best.y), *bestScore = best.score;
  if (flag) *count = best.count;
  return static_cast<int32_t>(best.count);
}

}  // namespace

extern "C" {

#define HBX_NCC_IMPL(name, circle, sums)                                                                          \
  int32_t name(const uint8_t* patch, const uint8_t* src, uint32_t w, uint32_t h, uint32_t x, uint32_t y,          \
               uint32_t radius, uint32_t minVariance, uint32_t* bestX, uint32_t* bestY, float* bestScore,         \
               uint32_t flag, float* scores, uint32_t* count) {                                                   \
    return search(patch, src, w, h, x, y, radius, minVariance, bestX, bestY, bestScore, flag, scores, count,      \
                  circle, sums);                                                                                  \
  }
HBX_NCC_IMPL(hbxNCCPatchOnCircle8x8u8C, true, windowScoresC)
HBX_NCC_IMPL(hbxNCCPatchOnCircle8x8u8V, true, windowScoresV)
HBX_NCC_IMPL(hbxNCCPatchOnSquare8x8u8C, false, windowScoresC)
HBX_NCC_IMPL(hbxNCCPatchOnSquare8x8u8V, false, windowScoresV)
#undef HBX_NCC_IMPL

hbxStatus hbxNCCPatchesOnRectu8C(const uint8_t* patches, const int32_t* rects, uint32_t count, const uint8_t* image,
                                 uint32_t w, uint32_t h, uint32_t stride, uint32_t patchWidth, uint32_t patchHeight,
                                 uint32_t stepX, uint32_t stepY, uint32_t patchStride, uint32_t minVariance,
                                 uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, hbxNCCMatch* out) {
  const size_t ps = std::max(patchStride, patchWidth);
  const int64_t n = int64_t{patchWidth} * patchHeight;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* p = patches + i * ps * patchHeight;
    int64_t sp = 0, spp = 0;
    for (uint32_t r = 0; r < patchHeight; ++r)
      for (uint32_t c = 0; c < patchWidth; ++c) sp += p[r * ps + c], spp += p[r * ps + c] * p[r * ps + c];
    const int32_t* rc = rects + 4 * size_t{i};
    // Window top-left positions inside both the rectangle and the image.
    const int64_t x0 = std::max<int64_t>(rc[0], 0), y0 = std::max<int64_t>(rc[1], 0);
    const int64_t x1 = std::min<int64_t>(int64_t{rc[0]} + std::max(rc[2], 0), int64_t{w} - patchWidth + 1);
    const int64_t y1 = std::min<int64_t>(int64_t{rc[1]} + std::max(rc[3], 0), int64_t{h} - patchHeight + 1);
    hbxNCCMatch m = {rc[0], rc[1], -2.0f, 0};
    for (int64_t yy = y0; yy < y1; yy += stepY)
      for (int64_t xx = x0; xx < x1; xx += stepX) {
        int64_t si = 0, sii = 0, spi = 0;
        for (uint32_t r = 0; r < patchHeight; ++r) {
          const uint8_t* row = image + static_cast<size_t>(yy + r) * stride + static_cast<size_t>(xx);
          for (uint32_t c = 0; c < patchWidth; ++c) si += row[c], sii += row[c] * row[c], spi += row[c] * p[r * ps + c];
        }
        if (n * sii - si * si < int64_t{minVariance}) continue;
        const float s = hbx::matching::coefficient(sp, spp, si, sii, spi, n);
        ++m.positions;
        if (s > m.score) m.score = s, m.x = static_cast<int32_t>(xx), m.y = static_cast<int32_t>(yy);
      }
    out[i] = m;
  }
  return HBX_OK;
}

}  // extern "C"

// ---- Entry points ---------------------------------------------------------------------------

namespace {
template <class F>
int32_t nccEntry(const char* op, hbx::SlotRef slot, uint32_t gpuRadius, const uint8_t* patch, const uint8_t* src,
                 uint32_t w, uint32_t h, uint32_t x, uint32_t y, uint32_t radius, uint32_t minVariance,
                 uint32_t* bestX, uint32_t* bestY, float* bestScore, uint32_t flag, float* scores, uint32_t* count) {
  using hbx::aligned;
  hbx::Call call(op, slot,
                 {.gpu = !aligned(src, 16) || w % 8 != 0 || radius > gpuRadius,
                  .dsp = uint64_t{w} * h <= HBX_DSP_MIN_SIZE || !aligned(patch, 8)});
  if (!patch || !src || !w || !h || !radius || !bestX || !bestY || !bestScore || (flag && (!scores || !count)))
    return -1;
  return call.run<F>(patch, src, w, h, x, y, radius, minVariance, bestX, bestY, bestScore, flag, scores, count);
}
}  // namespace

HBX_API int32_t hbxNCCPatchOnCircle8x8u8(const uint8_t* patch, const uint8_t* src, uint32_t w, uint32_t h, uint32_t x,
                                         uint32_t y, uint32_t radius, uint32_t* bestX, uint32_t* bestY,
                                         float* bestScore, uint32_t flag, float* scores, uint32_t* count) {
  return nccEntry<decltype(hbxNCCPatchOnCircle8x8u8C)>(__func__, hbx::slot::hbxNCCPatchOnCircle8x8u8, 5, patch, src,
                                                       w, h, x, y, radius, 0, bestX, bestY, bestScore, flag, scores,
                                                       count);
}
HBX_API int32_t hbxNCCPatchOnSquare8x8u8(const uint8_t* patch, const uint8_t* src, uint32_t w, uint32_t h, uint32_t x,
                                         uint32_t y, uint32_t radius, uint32_t* bestX, uint32_t* bestY,
                                         float* bestScore, uint32_t flag, float* scores, uint32_t* count) {
  return nccEntry<decltype(hbxNCCPatchOnSquare8x8u8C)>(__func__, hbx::slot::hbxNCCPatchOnSquare8x8u8, 11, patch, src,
                                                       w, h, x, y, radius, 0, bestX, bestY, bestScore, flag, scores,
                                                       count);
}
HBX_API int32_t hbxNCCPatchOnCircle8x8u8_v2(const uint8_t* patch, const uint8_t* src, uint32_t w, uint32_t h,
                                            uint32_t x, uint32_t y, uint32_t radius, uint32_t minVariance,
                                            uint32_t* bestX, uint32_t* bestY, float* bestScore, uint32_t flag,
                                            float* scores, uint32_t* count) {
  return nccEntry<decltype(hbxNCCPatchOnCircle8x8u8C)>(__func__, hbx::slot::hbxNCCPatchOnCircle8x8u8, 5, patch, src,
                                                       w, h, x, y, radius, minVariance, bestX, bestY, bestScore,
                                                       flag, scores, count);
}
HBX_API int32_t hbxNCCPatchOnSquare8x8u8_v2(const uint8_t* patch, const uint8_t* src, uint32_t w, uint32_t h,
                                            uint32_t x, uint32_t y, uint32_t radius, uint32_t minVariance,
                                            uint32_t* bestX, uint32_t* bestY, float* bestScore, uint32_t flag,
                                            float* scores, uint32_t* count) {
  return nccEntry<decltype(hbxNCCPatchOnSquare8x8u8C)>(__func__, hbx::slot::hbxNCCPatchOnSquare8x8u8, 11, patch, src,
                                                       w, h, x, y, radius, minVariance, bestX, bestY, bestScore,
                                                       flag, scores, count);
}

HBX_API hbxStatus hbxNCCPatchesOnRectu8(const uint8_t* patches, const int32_t* rects, uint32_t count,
                                        const uint8_t* image, uint32_t w, uint32_t h, uint32_t stride,
                                        uint32_t patchWidth, uint32_t patchHeight, uint32_t stepX, uint32_t stepY,
                                        uint32_t patchStride, uint32_t minVariance, uint32_t a14, uint32_t a15,
                                        uint32_t a16, uint32_t a17, uint32_t a18, hbxNCCMatch* out) {
  if (stride == 0) stride = w;
  hbx::Call op(__func__, hbx::slot::hbxNCCPatchesOnRectu8);
  if (!patches || !rects || !count || !image || !w || !h || !patchWidth || !patchHeight || !stepX || !stepY || !out ||
      stride < w)
    return HBX_BAD_ARGUMENT;
  return op.status<decltype(hbxNCCPatchesOnRectu8C)>(patches, rects, count, image, w, h, stride, patchWidth,
                                                     patchHeight, stepX, stepY, patchStride, minVariance, a14, a15,
                                                     a16, a17, a18, out);
}

#endif  // HWY_ONCE

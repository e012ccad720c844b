// Scan-line flood fill into a mask: the simple form (fixed range around the seed's value, the
// caller's work buffer, a component record) and the merged form (each pixel compared with the
// filled neighbour it is reached from, heap stack). Level 1 fills the same pixels by the same
// scans over whole vectors, and once the runs prove long, on bits, 64 pixels to a word.
#include <algorithm>
#include <cstring>

#include "features/region_memory.h"
#include "runtime/entry.h"

#ifndef HBX_FEATURES_FLOODFILL_SHARED_
#define HBX_FEATURES_FLOODFILL_SHARED_
// The reference fill and what the vector one shares with it (outside the per-target code).
namespace {
// One pixel of the scans below.
inline bool Joins1(uint8_t s, uint8_t m, const uint8_t* ref, uint8_t lo, uint8_t up) {
  if (m) return false;
  if (!ref) return s >= lo && s <= up;
  return s + lo >= *ref && s <= *ref + up;
}

using Scan = size_t (*)(const uint8_t*, const uint8_t*, const uint8_t*, size_t, uint8_t, uint8_t);
struct Scans {
  Scan right, left, first;
};

size_t scalarRight(const uint8_t* s, const uint8_t* m, const uint8_t* ref, size_t n, uint8_t lo, uint8_t up) {
  size_t k = 0;
  while (k < n && Joins1(s[k], m[k], ref ? ref + k : nullptr, lo, up)) ++k;
  return k;
}
size_t scalarLeft(const uint8_t* s, const uint8_t* m, const uint8_t* ref, size_t n, uint8_t lo, uint8_t up) {
  size_t k = 0;
  while (k < n && Joins1(*(s - k), *(m - k), ref ? ref - k : nullptr, lo, up)) ++k;
  return k;
}
size_t scalarFirst(const uint8_t* s, const uint8_t* m, const uint8_t* ref, size_t n, uint8_t lo, uint8_t up) {
  size_t k = 0;
  while (k < n && !Joins1(s[k], m[k], ref ? ref + k : nullptr, lo, up)) ++k;
  return k;
}

constexpr Scans kScalarScans{scalarRight, scalarLeft, scalarFirst};

// A filled run of one row waiting for its neighbours to be scanned, stored as three uint32
// (the work buffer need not be aligned).
constexpr size_t kRecord = 3 * sizeof(uint32_t);

// The run stack: in the caller's work buffer (bytes, a fixed capacity that the fixed range can
// never exceed), or on the heap, doubled when full.
class RunStack {
 public:
  RunStack(uint8_t* fixed, size_t capacity) : data_(fixed), capacity_(capacity) {}
  explicit RunStack() = default;
  ~RunStack() {
    if (owned_) hbx::trackedFree(data_);
  }
  bool push(uint32_t y, uint32_t xl, uint32_t xr) {
    if (size_ == capacity_ && !grow()) return false;
    const uint32_t r[3] = {y, xl, xr};
    std::memcpy(data_ + size_ * kRecord, r, kRecord);
    ++size_;
    return true;
  }
  bool pop(uint32_t& y, uint32_t& xl, uint32_t& xr) {
    if (!size_) return false;
    uint32_t r[3];
    std::memcpy(r, data_ + --size_ * kRecord, kRecord);
    y = r[0], xl = r[1], xr = r[2];
    return true;
  }
  size_t size() const { return size_; }
  // Room for a run without growing (what the first push allocates).
  bool reserve() { return capacity_ || grow(); }
  // The caller's buffer and its bytes (null when the stack lives on the heap), for a fill that
  // lays out its own work there instead.
  uint8_t* callerBuffer(size_t& bytes) const {
    bytes = owned_ || !data_ ? 0 : capacity_ * kRecord;
    return bytes ? data_ : nullptr;
  }

 private:
  bool grow() {
    if (data_ && !owned_) return false;
    const size_t capacity = capacity_ ? capacity_ * 2 : 1024;
    auto* p = static_cast<uint8_t*>(hbx::allocateBytes(uint64_t{capacity} * kRecord));
    if (!p) return false;
    if (data_) std::memcpy(p, data_, size_ * kRecord), hbx::trackedFree(data_);
    data_ = p, capacity_ = capacity, owned_ = true;
    return true;
  }
  uint8_t* data_ = nullptr;
  size_t capacity_ = 0, size_ = 0;
  bool owned_ = false;
};

// The work of the level-1 fill on bits, in one block: per row the pixels filled (nw words) and
// the words whose neighbour rows changed since the row was last looked at (nd words); three
// rows' worth of scratch words (seeds, joining rightward and leftward); the stack of rows to
// look at and a state byte per row.
struct BitRows {
  size_t nw, nd;
  uint64_t *filled, *pending, *seeds, *pass, *passLeft;
  uint32_t* stack;
  uint8_t* state;
  static uint64_t bytes(uint32_t w, uint32_t h) {
    const uint64_t nw = (uint64_t{w} + 63) / 64, nd = (nw + 63) / 64;
    return 8 * (uint64_t{h} * (nw + nd) + 3 * nw) + 5 * uint64_t{h} + 7;
  }
  // Lays the block out in p (bytes(w, h) bytes, any alignment); only the states need zeros.
  BitRows(void* p, uint32_t w, uint32_t h) : nw((size_t{w} + 63) / 64), nd((nw + 63) / 64) {
    auto* words = reinterpret_cast<uint64_t*>((reinterpret_cast<uintptr_t>(p) + 7) & ~uintptr_t{7});
    filled = words, pending = filled + size_t{h} * nw, seeds = pending + size_t{h} * nd;
    pass = seeds + nw, passLeft = pass + nw;
    stack = reinterpret_cast<uint32_t*>(passLeft + nw);
    state = reinterpret_cast<uint8_t*>(stack + h);
    std::memset(state, 0, h);
  }
  static constexpr uint8_t kReady = 1, kQueued = 2;
  uint64_t* filledRow(uint32_t r) const { return filled + size_t{r} * nw; }
  // A row's words start cleared on its first use.
  void ready(uint32_t r) {
    if (state[r] & kReady) return;
    std::memset(filledRow(r), 0, nw * 8);
    std::memset(pending + size_t{r} * nd, 0, nd * 8);
    state[r] |= kReady;
  }
  // Pixels xl..xr of row r filled by a fill on runs.
  void fillRun(uint32_t r, uint32_t xl, uint32_t xr) {
    ready(r);
    uint64_t* f = filledRow(r);
    const size_t a = xl / 64, b = xr / 64;
    for (size_t k = a; k <= b; ++k) {
      uint64_t bits = ~uint64_t{0};
      if (k == a) bits &= bits << (xl % 64);
      if (k == b) bits &= ~uint64_t{0} >> (63 - xr % 64);
      f[k] |= bits;
    }
  }
};

struct Image {
  const uint8_t* src;
  uint32_t w, h, srcStride;
  uint8_t* mask;
  uint32_t maskStride;
  const uint8_t* row(uint32_t y) const { return src + size_t{y} * srcStride; }
  uint8_t* maskRow(uint32_t y) const { return mask + size_t{y} * maskStride; }
};

struct Filled {
  uint64_t area = 0;
  uint32_t x0 = UINT32_MAX, y0 = UINT32_MAX, x1 = 0, y1 = 0;
  void add(uint32_t y, uint32_t xl, uint32_t xr) {
    area += size_t{xr} - xl + 1;
    x0 = std::min(x0, xl), x1 = std::max(x1, xr);
    y0 = std::min(y0, y), y1 = std::max(y1, y);
  }
};

// Fills from (sx, sy), which must be inside the image. floating: pixels are compared with the
// filled neighbour they are reached from ([v - lo, v + up]); else with [lo, up] directly.
// False when the stack runs out of memory (what was filled stays filled).
bool floodFill(const Image& im, uint32_t sx, uint32_t sy, uint8_t fillValue, bool floating, uint8_t lo, uint8_t up,
               RunStack& stack, Filled& out, const Scans& scan) {
  auto mark = [&](uint32_t y, uint32_t xl, uint32_t xr) {
    std::memset(im.maskRow(y) + xl, fillValue, size_t{xr} - xl + 1);
    out.add(y, xl, xr);
    return stack.push(y, xl, xr);
  };
  // The run through (x, y), a pixel that joins: extended left and right along the row.
  auto runAt = [&](uint32_t x, uint32_t y, uint32_t& xr) {
    const uint8_t* s = im.row(y);
    const uint8_t* m = im.maskRow(y);
    const size_t left = x ? scan.left(s + x - 1, m + x - 1, floating ? s + x : nullptr, x, lo, up) : 0;
    const size_t right = scan.right(s + x + 1, m + x + 1, floating ? s + x : nullptr, im.w - 1 - x, lo, up);
    xr = x + static_cast<uint32_t>(right);
    return mark(y, x - static_cast<uint32_t>(left), xr);
  };
  uint32_t xr;
  if (!runAt(sx, sy, xr)) return false;
  uint32_t y, xl;
  while (stack.pop(y, xl, xr)) {
    for (int dir = -1; dir <= 1; dir += 2) {
      if ((dir < 0 && y == 0) || (dir > 0 && y + 1 >= im.h)) continue;
      const uint32_t y2 = y + dir;
      const uint8_t* s = im.row(y2);
      const uint8_t* m = im.maskRow(y2);
      const uint8_t* ref = floating ? im.row(y) : nullptr;
      for (uint32_t x = xl; x <= xr;) {
        x += static_cast<uint32_t>(scan.first(s + x, m + x, ref ? ref + x : nullptr, size_t{xr} - x + 1, lo, up));
        if (x > xr) break;
        uint32_t end;
        if (!runAt(x, y2, end)) return false;
        x = end + 1;
      }
    }
  }
  return true;
}

}  // namespace
#endif

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "features/floodfill.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Lanes of v in [r - lo, r + up] (saturated).
template <class V>
HWY_INLINE auto InRangeOf(V v, V r, V lo, V up) {
  return hn::Eq(hn::Min(hn::Max(v, hn::SaturatedSub(r, lo)), hn::SaturatedAdd(r, up)), v);
}

// Level 1 on images wider than 16 pixels: the reference's scan-line algorithm with every scan a
// few single pixels, then whole vectors of d (Lanes(d) < w) that stay inside the row. A window
// that would cross the row's end is moved back to end there, and the lanes it repeats are
// masked off, so no scan has a scalar tail. Pixels are s, mask bytes m; the floating range compares a pixel with
// ref[q + shift] (the row it is reached from, or the horizontal neighbour), the fixed range
// with [lo, up].
template <bool kFloating, class D>
HWY_INLINE hn::Mask<D> JoinsAt(D d, const uint8_t* s, const uint8_t* m, const uint8_t* ref, ptrdiff_t shift,
                               size_t start, hn::Vec<D> lo, hn::Vec<D> up) {
  const auto v = hn::LoadU(d, s + start);
  const auto free = hn::Eq(hn::LoadU(d, m + start), hn::Zero(d));
  if (!kFloating) return hn::And(hn::Eq(hn::Min(hn::Max(v, lo), up), v), free);
  return hn::And(InRangeOf(v, hn::LoadU(d, ref + static_cast<size_t>(static_cast<ptrdiff_t>(start) + shift)), lo, up),
                 free);
}

// The range as scalars and vectors. Scans look at a few pixels one by one before they load
// whole vectors: runs of a pixel or two (thin structures) end there.
template <class D>
struct Range {
  uint8_t lo, up;
  hn::Vec<D> vlo, vup;
};
constexpr size_t kLead = 8;

template <bool kFloating>
HWY_INLINE bool JoinsOne(const uint8_t* s, const uint8_t* m, const uint8_t* ref, ptrdiff_t shift, size_t q,
                         uint8_t lo, uint8_t up) {
  return Joins1(s[q], m[q], kFloating ? ref + static_cast<ptrdiff_t>(q) + shift : nullptr, lo, up);
}

// The first pixel q in [p, last] (p <= last < w) whose joining is kWant, or a position past last.
template <bool kWant, bool kFloating, class D>
HWY_INLINE size_t ScanForward(D d, const uint8_t* s, const uint8_t* m, const uint8_t* ref, ptrdiff_t shift, size_t p,
                              size_t last, size_t w, const Range<D>& range) {
  for (const size_t lead = std::min(last, p + kLead - 1); p <= lead; ++p)
    if (JoinsOne<kFloating>(s, m, ref, shift, p, range.lo, range.up) == kWant) return p;
  if (p > last) return p;
  const auto lo = range.vlo, up = range.vup;
  const size_t L = hn::Lanes(d);
  for (;;) {
    const size_t start = std::min(p, w - L);
    auto hit = JoinsAt<kFloating>(d, s, m, ref, shift, start, lo, up);
    if (!kWant) hit = hn::Not(hit);
    if (start < p) hit = hn::AndNot(hn::FirstN(d, p - start), hit);
    if (!hn::AllFalse(d, hit)) return start + static_cast<size_t>(hn::FindFirstTrue(d, hit));
    p = start + L;
    if (p > last) return p;
  }
}

// The lanes of a mask of at most 64 lanes as bits, lane i in bit i.
template <class D>
HWY_INLINE uint64_t MaskBits(D d, hn::Mask<D> mask) {
  uint8_t bytes[8] = {};
  hn::StoreMaskBits(d, mask, bytes);
  uint64_t bits = 0;
  for (size_t i = 0; i < (hn::Lanes(d) + 7) / 8; ++i) bits |= uint64_t{bytes[i]} << (8 * i);
  return bits;
}

// Scanning left from p (p + 1 < w): the lowest b such that pixels b..p all join.
template <bool kFloating, class D>
HWY_INLINE size_t ScanBack(D d, const uint8_t* s, const uint8_t* m, const uint8_t* ref, ptrdiff_t shift, size_t p,
                           const Range<D>& range) {
  for (size_t i = 0; i < kLead; ++i, --p) {
    if (!JoinsOne<kFloating>(s, m, ref, shift, p, range.lo, range.up)) return p + 1;
    if (!p) return 0;
  }
  const auto lo = range.vlo, up = range.vup;
  const size_t L = hn::Lanes(d);
  for (;;) {
    const size_t start = p + 1 >= L ? p + 1 - L : 0;
    uint64_t stops = MaskBits(d, hn::Not(JoinsAt<kFloating>(d, s, m, ref, shift, start, lo, up)));
    const size_t used = p - start + 1;  // lanes at or below p
    if (used < 64) stops &= (uint64_t{1} << used) - 1;
    if (stops) return start + static_cast<size_t>(64 - hwy::Num0BitsAboveMS1Bit_Nonzero64(stops));
    if (!start) return 0;
    p = start - 1;
  }
}

// A fill on runs that probes: once it has filled kProbeRuns runs, it hands over to the fill on
// bits (the runs on its stack) if they average kWideRun pixels or more, else goes on with runs
// to the end.
constexpr size_t kProbeRuns = 64;
constexpr uint64_t kWideRun = 16;
enum class Outcome { kDone, kFailed, kWide };

template <bool kFloating, class D>
Outcome FillRows(D d, const Image& im, uint32_t sx, uint32_t sy, uint8_t fillValue, uint8_t lo, uint8_t up,
                 RunStack& stack, Filled& out, bool probe = false) {
  size_t runs = 0;
  const Range<D> range{lo, up, hn::Set(d, lo), hn::Set(d, up)};
  const size_t w = im.w;
  // The record and the top of the stack are kept here: a thin region pushes a run and pops it
  // at once.
  Filled f = out;
  uint32_t top[3];
  bool held = false;
  auto finish = [&](Outcome o) {
    out = f;
    return held && o == Outcome::kWide && !stack.push(top[0], top[1], top[2]) ? Outcome::kFailed : o;
  };
  // The run through (x, y), a pixel that joins; left of x only when that pixel may join.
  auto runAt = [&](size_t x, uint32_t y, bool scanLeft, size_t& end) {
    const uint8_t* s = im.row(y);
    uint8_t* m = im.maskRow(y);
    const size_t begin = scanLeft && x ? ScanBack<kFloating>(d, s, m, s, 1, x - 1, range) : x;
    end = x + 1 < w ? ScanForward<false, kFloating>(d, s, m, s, -1, x + 1, w - 1, w, range) - 1 : x;
    if (end - begin < 16)
      for (size_t q = begin; q <= end; ++q) m[q] = fillValue;
    else
      std::memset(m + begin, fillValue, end - begin + 1);
    const auto xl = static_cast<uint32_t>(begin), xr = static_cast<uint32_t>(end);
    f.area += end - begin + 1;
    f.x0 = std::min(f.x0, xl), f.x1 = std::max(f.x1, xr);
    f.y0 = std::min(f.y0, y), f.y1 = std::max(f.y1, y);
    ++runs;
    if (held && !stack.push(top[0], top[1], top[2])) return false;
    top[0] = y, top[1] = xl, top[2] = xr, held = true;
    return true;
  };
  size_t end;
  runAt(sx, sy, true, end);  // held, not pushed: cannot fail
  if (!stack.reserve()) return finish(Outcome::kFailed);
  uint32_t y, xl, xr;
  for (;;) {
    if (probe && runs >= kProbeRuns) {
      if (f.area >= kWideRun * runs) return finish(Outcome::kWide);
      probe = false;
    }
    if (held)
      y = top[0], xl = top[1], xr = top[2], held = false;
    else if (!stack.pop(y, xl, xr))
      break;
    for (int dir = -1; dir <= 1; dir += 2) {
      if ((dir < 0 && y == 0) || (dir > 0 && y + 1 >= im.h)) continue;
      const uint32_t y2 = y + dir;
      const uint8_t* s = im.row(y2);
      const uint8_t* m = im.maskRow(y2);
      const uint8_t* ref = im.row(y);
      for (size_t x = xl;;) {
        x = ScanForward<true, kFloating>(d, s, m, ref, 0, x, xr, w, range);
        if (x > xr) break;
        // With the fixed range the pixels passed over do not join, so the run starts at x
        // unless x is the first pixel looked at; its end + 1 does not join either.
        if (!runAt(x, y2, kFloating || x == xl, end)) return finish(Outcome::kFailed);
        x = end + (kFloating ? 1 : 2);
        if (x > xr) break;
      }
    }
  }
  return finish(Outcome::kDone);
}

// Pixels x + 1 .. x + 63 reach down to x through p (bit i: pixel i joins from pixel i + 1),
// doubling the reach at each step. A step that adds nothing ends it: nothing is reached at that
// distance, so nothing further either.
HWY_INLINE uint64_t SpreadDown(uint64_t x, uint64_t p) {
  for (int step = 1; step < 64; step *= 2) {
    const uint64_t more = (x >> step) & p & ~x;
    if (!more) break;
    x |= more;
    p &= p >> step;
  }
  return x;
}

// The fill on bits, for images wider than 64 pixels once runs are long: a row at a time, 64
// pixels to a word. The pixels of a row that newly join from its filled neighbours (seeds)
// spread right by a carry through the joining pixels and left by SpreadDown, word to word; the
// words that changed wake the two neighbour rows there. Each change wakes a bounded amount of
// work, so the cost follows the filled area and the rows it reaches, not the image. Joining as
// in the scans: a pixel reached from q joins when its mask byte is 0 and it lies in [lo, up],
// or for the floating range in [q - lo, q + up].
template <bool kFloating, class D>
class BitFill {
 public:
  BitFill(D d, const Image& im, uint8_t fillValue, uint8_t lo, uint8_t up, BitRows& rows, Filled& out)
      : d_(d), im_(im), rows_(rows), out_(out), w_(im.w), fill_(fillValue), lo_(hn::Set(d, lo)),
        up_(hn::Set(d, up)) {}

  // Takes over from a fill on runs: the neighbour rows of a run (its pixels in the rows' bits)
  // whose neighbours were not looked at yet wake at its words.
  void resume(uint32_t y, uint32_t xl, uint32_t xr) {
    for (uint32_t r : {y - 1, y + 1}) {
      if (r >= im_.h) continue;  // y - 1 wraps for row 0
      ready(r);
      uint64_t* pending = rows_.pending + size_t{r} * rows_.nd;
      for (size_t k = xl / 64; k <= xr / 64; ++k) pending[k / 64] |= uint64_t{1} << (k % 64);
      queue(r);
    }
  }

  // Looks at the rows on the stack until none is left.
  void drain() {
    while (depth_) {
      const uint32_t r = rows_.stack[--depth_];
      rows_.state[r] &= static_cast<uint8_t>(~kQueued);
      uint64_t* pending = rows_.pending + size_t{r} * rows_.nd;
      for (size_t i = 0; i < rows_.nd; ++i) {
        for (uint64_t bits = pending[i]; bits;) {
          // A run of woken words [ka, kb].
          const size_t first = hwy::Num0BitsBelowLS1Bit_Nonzero64(bits);
          const uint64_t above = ~(bits >> first);
          const size_t count = above ? hwy::Num0BitsBelowLS1Bit_Nonzero64(above) : 64 - first;
          bits &= count + first >= 64 ? 0 : ~uint64_t{0} << (first + count);
          look(r, 64 * i + first, 64 * i + first + count - 1);
        }
        pending[i] = 0;
      }
    }
  }

 private:
  static constexpr uint8_t kQueued = BitRows::kQueued;

  uint64_t* filledRow(uint32_t r) const { return rows_.filledRow(r); }
  void ready(uint32_t r) { rows_.ready(r); }
  // Row r (ready) wakes at the words of first..last where `changed` has a pixel beside one that
  // r has not filled.
  void wake(uint32_t r, const uint64_t* changed, size_t first, size_t last) {
    uint64_t* pending = rows_.pending + size_t{r} * rows_.nd;
    const uint64_t* filled = filledRow(r);
    for (size_t j = first; j <= last; ++j)
      pending[j / 64] |= uint64_t{(changed[j] & ~filled[j]) != 0} << (j % 64);
    queue(r);
  }
  void queue(uint32_t r) {
    if (rows_.state[r] & kQueued) return;
    rows_.state[r] |= kQueued;
    rows_.stack[depth_++] = r;
  }

  // Bit i: pixel 64 k + i of row r joins from ref[64 k + i + shift] (the fixed range needs no
  // ref); 0 past the row. Windows of 64 pixels are moved inside the row and their bits shifted
  // back (w > 64 leaves room for the shift).
  HWY_INLINE uint64_t joining(uint32_t r, const uint8_t* ref, ptrdiff_t shift, size_t k) const {
    const size_t a = 64 * k, lowest = shift < 0 ? 1 : 0, highest = w_ - 64 - (shift > 0 ? 1 : 0);
    const size_t b = std::min(std::max(a, lowest), highest);
    if (a >= b + 64) return 0;  // the last pixel, which has no right neighbour
    const uint8_t* s = im_.row(r);
    const uint8_t* m = im_.maskRow(r);
    const size_t L = hn::Lanes(d_);
    uint64_t bits = 0;
    for (size_t i = 0; i < 64; i += L)
      bits |= MaskBits(d_, JoinsAt<kFloating>(d_, s, m, ref, shift, b + i, lo_, up_)) << i;
    return b < a ? bits >> (a - b) : bits << (b - a);
  }

  // The floating range's joining from two references at once (the pixel and mask loads
  // shared) where one window inside the row serves both; else each on its own.
  void joining2(uint32_t r, const uint8_t* refA, ptrdiff_t shiftA, const uint8_t* refB, ptrdiff_t shiftB, size_t k,
                uint64_t& a, uint64_t& b) const {
    const size_t x = 64 * k;
    if (x < size_t{shiftA < 0 || shiftB < 0} || x + 64 + (shiftA > 0 || shiftB > 0) > w_) {
      a = joining(r, refA, shiftA, k), b = joining(r, refB, shiftB, k);
      return;
    }
    const uint8_t* s = im_.row(r) + x;
    const uint8_t* m = im_.maskRow(r) + x;
    refA += static_cast<ptrdiff_t>(x) + shiftA, refB += static_cast<ptrdiff_t>(x) + shiftB;
    const size_t L = hn::Lanes(d_);
    a = b = 0;
    for (size_t i = 0; i < 64; i += L) {
      const auto v = hn::LoadU(d_, s + i);
      const auto free = hn::Eq(hn::LoadU(d_, m + i), hn::Zero(d_));
      a |= MaskBits(d_, hn::And(InRangeOf(v, hn::LoadU(d_, refA + i), lo_, up_), free)) << i;
      b |= MaskBits(d_, hn::And(InRangeOf(v, hn::LoadU(d_, refB + i), lo_, up_), free)) << i;
    }
  }

  // Words ka..kb of row r woke: the pixels there that join from a filled neighbour spread.
  void look(uint32_t r, size_t ka, size_t kb) {
    const bool hasUp = r > 0, hasDown = r + 1 < im_.h;
    if (hasUp) ready(r - 1);
    if (hasDown) ready(r + 1);
    const uint64_t* up = hasUp ? filledRow(r - 1) : nullptr;
    const uint64_t* down = hasDown ? filledRow(r + 1) : nullptr;
    uint64_t any = 0;
    for (size_t k = ka; k <= kb; ++k) {
      const uint64_t fu = up ? up[k] : 0, fd = down ? down[k] : 0;
      uint64_t seeds = 0;
      if (!kFloating) {
        rows_.pass[k] = joining(r, nullptr, 0, k);
        seeds = (fu | fd) & rows_.pass[k];
      } else if (fu | fd) {
        // Both comparisons in one pass (a row without a neighbour compares with itself).
        uint64_t a, b;
        joining2(r, im_.row(up ? r - 1 : r), 0, im_.row(down ? r + 1 : r), 0, k, a, b);
        seeds = (fu & a) | (fd & b);
      }
      rows_.seeds[k] = seeds;
      any |= seeds;
    }
    if (!any) return;
    if (ka == kb)
      spreadWord(r, ka);
    else
      spread(r, ka, kb);
  }

  // Spreads the seeds of words ka..kb of row r along the row and marks what joined.
  void spread(uint32_t r, size_t ka, size_t kb) {
    uint64_t* x = rows_.seeds;
    uint64_t* pass = rows_.pass;
    // Right: adding the seeds to the joining pixels carries through each run they start in.
    uint64_t carry = 0;
    size_t k = ka;
    for (; k < rows_.nw && (k <= kb || carry); ++k) {
      const uint64_t seeds = k <= kb ? x[k] : 0;
      if (kFloating)
        joining2(r, im_.row(r), -1, im_.row(r), 1, k, pass[k], rows_.passLeft[k]);
      else if (k > kb)
        pass[k] = joining(r, nullptr, 0, k);
      const uint64_t a = pass[k] | seeds, t = a + seeds, u = t + carry;
      carry = (t < a) | (u < t);
      x[k] = ((u ^ a) & a) | seeds;
    }
    const size_t end = k - 1;
    // Left, from the rightmost word written; below ka only while pixel 0 of the word above joined.
    uint64_t in = 0;
    size_t begin = end + 1;
    for (size_t j = end + 1; j-- > 0;) {
      if (j < ka && !in) break;
      const uint64_t p = j >= ka ? (kFloating ? rows_.passLeft[j] : pass[j])
                                 : joining(r, kFloating ? im_.row(r) : nullptr, kFloating ? 1 : 0, j);
      uint64_t v = (j >= ka ? x[j] : 0) | (in & p);
      v = SpreadDown(v, p);
      x[j] = v;
      begin = j;
      in = (v & 1) << 63;
    }
    record(r, begin, end);
  }

  // spread() of a single word k whose pixels stay inside it (the common case of a narrow
  // fill), without its loops; others take spread().
  void spreadWord(uint32_t r, size_t k) {
    uint64_t* x = rows_.seeds;
    const uint64_t seeds = x[k];
    uint64_t right = rows_.pass[k], left = right;
    if (kFloating) joining2(r, im_.row(r), -1, im_.row(r), 1, k, right, left);
    const uint64_t a = right | seeds, t = a + seeds;
    uint64_t v = ((t ^ a) & a) | seeds;
    v = SpreadDown(v, left);
    if (t < a || (k && (v & 1))) return spread(r, k, k);
    x[k] = v;
    record(r, k, k);
  }

  // What joined in words begin..end of row r (the seeds' words now): mask bytes and the
  // record, then each neighbour row wakes at the words that changed if it can gain a pixel
  // there (one beside a new pixel that it has not filled).
  void record(uint32_t r, size_t begin, size_t end) {
    const uint64_t* x = rows_.seeds;
    const uint64_t* up = r > 0 ? (ready(r - 1), filledRow(r - 1)) : nullptr;
    const uint64_t* down = r + 1 < im_.h ? (ready(r + 1), filledRow(r + 1)) : nullptr;
    uint64_t* filled = filledRow(r);
    uint64_t upGains = 0, downGains = 0, area = 0;
    size_t first = end + 1, last = 0;
    for (size_t j = begin; j <= end; ++j) {
      const uint64_t bits = x[j];
      if (!bits) continue;
      filled[j] |= bits;
      markMask(r, j, bits);
      area += hwy::PopCount(bits);
      first = std::min(first, j), last = j;
      if (up) upGains |= bits & ~up[j];
      if (down) downGains |= bits & ~down[j];
    }
    if (first > end) return;
    out_.area += area;
    out_.x0 = std::min(out_.x0, static_cast<uint32_t>(64 * first + hwy::Num0BitsBelowLS1Bit_Nonzero64(x[first])));
    out_.x1 = std::max(out_.x1, static_cast<uint32_t>(64 * last + 63 - hwy::Num0BitsAboveMS1Bit_Nonzero64(x[last])));
    out_.y0 = std::min(out_.y0, r), out_.y1 = std::max(out_.y1, r);
    if (upGains && gains(r - 1, r, up, first, last)) wake(r - 1, x, first, last);
    if (downGains && gains(r + 1, r, down, first, last)) wake(r + 1, x, first, last);
  }

  // Whether row n gains a pixel beside the new pixels of row r (seeds[first..last]): worked out
  // here when they are a word or two (a narrow fill, where a look costs more), else left to the
  // look.
  bool gains(uint32_t n, uint32_t r, const uint64_t* filledN, size_t first, size_t last) const {
    if (last - first > 1) return true;
    const uint64_t* x = rows_.seeds;
    for (size_t j = first; j <= last; ++j)
      if ((x[j] & ~filledN[j]) && (x[j] & joining(n, kFloating ? im_.row(r) : nullptr, 0, j))) return true;
    return false;
  }

  // The mask bytes of pixels `bits` of word k of row r. Whole words lie inside the row, where a
  // target without byte-masked stores may rewrite the other bytes unchanged.
  void markMask(uint32_t r, size_t k, uint64_t bits) {
    uint8_t* m = im_.maskRow(r) + 64 * k;
    const size_t L = hn::Lanes(d_);
    if (64 * k + 64 > w_) {
      for (uint64_t rest = bits; rest; rest &= rest - 1) m[hwy::Num0BitsBelowLS1Bit_Nonzero64(rest)] = fill_;
      return;
    }
    const auto v = hn::Set(d_, fill_);
    uint8_t bytes[8];
    for (size_t i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
    for (size_t i = 0; i < 64; i += L) {
      const uint64_t part = L == 64 ? bits : (bits >> i) & ((uint64_t{1} << L) - 1);
      if (!part) continue;
      if (part == (L == 64 ? ~uint64_t{0} : (uint64_t{1} << L) - 1))
        hn::StoreU(v, d_, m + i);
      else
        hn::BlendedStore(v, hn::LoadMaskBits(d_, bytes + i / 8), d_, m + i);
    }
  }

  D d_;
  const Image& im_;
  BitRows& rows_;
  Filled& out_;
  const size_t w_;
  const uint8_t fill_;
  const hn::Vec<D> lo_, up_;
  size_t depth_ = 0;
};

template <bool kFloating>
bool FillOnBits(const Image& im, uint32_t sx, uint32_t sy, uint8_t fillValue, uint8_t lo, uint8_t up,
                RunStack& stack, Filled& out) {
  const hn::CappedTag<uint8_t, 64> d;
  const Outcome start = FillRows<kFloating>(d, im, sx, sy, fillValue, lo, up, stack, out, true);
  if (start != Outcome::kWide) return start == Outcome::kDone;
  // The simple fill's work buffer holds the bits (12 bytes per two pixels of a row against
  // about one bit per pixel) at its end, past the stack's runs (at most one per 16 pixels filled
  // by now); the merged fill takes them from the heap.
  size_t have;
  uint8_t* work = stack.callerBuffer(have);
  const uint64_t need = BitRows::bytes(im.w, im.h);
  void* heap = nullptr;
  void* at = nullptr;
  if (work && have >= need + stack.size() * kRecord)
    at = work + (have - need);
  else if (!(at = heap = hbx::allocateBytes(need)))
    return false;
  BitRows rows(at, im.w, im.h);
  BitFill<kFloating, hn::CappedTag<uint8_t, 64>> bits(d, im, fillValue, lo, up, rows, out);
  // The runs taken off the stack already have all their neighbours filled, so only those
  // still on it are needed as bits.
  uint32_t y, xl, xr;
  while (stack.pop(y, xl, xr)) rows.fillRun(y, xl, xr), bits.resume(y, xl, xr);
  bits.drain();
  hbx::trackedFree(heap);
  return true;
}

// Fills what the reference's floodFill fills: by vector scans, going on on bits where runs are
// long above 64 pixels of width; images too narrow for a 16-byte window take the reference.
bool FloodFill(const Image& im, uint32_t sx, uint32_t sy, uint8_t fillValue, bool floating, uint8_t lo, uint8_t up,
               RunStack& stack, Filled& out) {
  const hn::CappedTag<uint8_t, 64> full;
  const hn::CappedTag<uint8_t, 16> narrow;
  if (im.w > 64)
    return floating ? FillOnBits<true>(im, sx, sy, fillValue, lo, up, stack, out)
                    : FillOnBits<false>(im, sx, sy, fillValue, lo, up, stack, out);
  if (im.w > hn::Lanes(full))
    return (floating ? FillRows<true>(full, im, sx, sy, fillValue, lo, up, stack, out)
                     : FillRows<false>(full, im, sx, sy, fillValue, lo, up, stack, out)) == Outcome::kDone;
  if (im.w > hn::Lanes(narrow))
    return (floating ? FillRows<true>(narrow, im, sx, sy, fillValue, lo, up, stack, out)
                     : FillRows<false>(narrow, im, sx, sy, fillValue, lo, up, stack, out)) == Outcome::kDone;
  return floodFill(im, sx, sy, fillValue, floating, lo, up, stack, out, kScalarScans);
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"

namespace hbx {
HWY_EXPORT(FloodFill);
}  // namespace hbx

namespace {

using Filler = bool (*)(const Image&, uint32_t, uint32_t, uint8_t, bool, uint8_t, uint8_t, RunStack&, Filled&);
bool referenceFill(const Image& im, uint32_t sx, uint32_t sy, uint8_t fillValue, bool floating, uint8_t lo,
                   uint8_t up, RunStack& stack, Filled& out) {
  return floodFill(im, sx, sy, fillValue, floating, lo, up, stack, out, kScalarScans);
}

void writeComponent(hbxConnectedComponent* comp, const Filled& f, uint8_t value) {
  if (!comp) return;
  *comp = {};
  if (!f.area) return;
  comp->area = f.area > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(f.area);
  comp->value = value;
  comp->left = f.x0, comp->top = f.y0;
  comp->width = f.x1 - f.x0 + 1, comp->height = f.y1 - f.y0 + 1;
}

// The seed and the mask layout allow a fill.
bool fillable(const Image& im, uint32_t sx, uint32_t sy, uint8_t fillValue) {
  return fillValue && im.maskStride >= im.w && sx < im.w && sy < im.h && !im.maskRow(sy)[sx];
}

void floodfillSimple(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* mask,
                     uint32_t maskStride, uint32_t seedX, uint32_t seedY, uint8_t fillValue,
                     hbxConnectedComponent* comp, uint8_t tolerance, uint8_t* work, Filler fill) {
  const Image im{src, w, h, srcStride ? srcStride : w, mask, maskStride ? maskStride : w};
  Filled f;
  uint8_t seedValue = 0;
  if (fillable(im, seedX, seedY, fillValue)) {
    seedValue = im.row(seedY)[seedX];
    const uint8_t lo = static_cast<uint8_t>(std::max(0, seedValue - tolerance));
    const uint8_t up = static_cast<uint8_t>(std::min(255, seedValue + tolerance));
    // Runs of one row are at least one pixel apart, so (w + 1) / 2 per row at most.
    RunStack stack(work, size_t{h} * ((size_t{w} + 1) / 2));
    HBX_FATAL_CHECK(fill(im, seedX, seedY, fillValue, false, lo, up, stack, f));
  }
  writeComponent(comp, f, seedValue);
}

hbxStatus floodfillMerged(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* mask,
                          uint32_t maskStride, uint32_t seedX, uint32_t seedY, uint32_t loDiff, uint32_t upDiff,
                          uint32_t fillValue, Filler fill) {
  const Image im{src, w, h, srcStride ? srcStride : w, mask, maskStride ? maskStride : w};
  const uint8_t value = static_cast<uint8_t>(fillValue);
  if (!fillable(im, seedX, seedY, value)) return HBX_OK;
  RunStack stack;
  Filled f;
  const uint8_t lo = static_cast<uint8_t>(std::min<uint32_t>(loDiff, 255));
  const uint8_t up = static_cast<uint8_t>(std::min<uint32_t>(upDiff, 255));
  if (fill(im, seedX, seedY, value, true, lo, up, stack, f)) return HBX_OK;
  hbx::outOfMemory();
  return HBX_BAD_ARGUMENT;
}

}  // namespace

// ---- Reference and vector implementations -------------------------------------------------

extern "C" void hbxFloodfillCommonu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* mask,
                                     uint32_t maskStride, uint32_t seedX, uint32_t seedY, uint8_t fillValue,
                                     hbxConnectedComponent* comp, uint8_t tolerance, uint8_t* work) {
  floodfillSimple(src, w, h, srcStride, mask, maskStride, seedX, seedY, fillValue, comp, tolerance, work,
                  referenceFill);
}

extern "C" void hbxFloodfillSimpleu8C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* mask,
                                      uint32_t maskStride, uint32_t seedX, uint32_t seedY, uint8_t fillValue,
                                      hbxConnectedComponent* comp, uint8_t tolerance, uint8_t* work) {
  hbxFloodfillCommonu8(src, w, h, srcStride, mask, maskStride, seedX, seedY, fillValue, comp, tolerance, work);
}

extern "C" void hbxFloodfillSimpleu8V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* mask,
                                      uint32_t maskStride, uint32_t seedX, uint32_t seedY, uint8_t fillValue,
                                      hbxConnectedComponent* comp, uint8_t tolerance, uint8_t* work) {
  floodfillSimple(src, w, h, srcStride, mask, maskStride, seedX, seedY, fillValue, comp, tolerance, work,
                  HWY_DYNAMIC_DISPATCH(hbx::FloodFill));
}

extern "C" hbxStatus hbxFloodfillMergedu8C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                           uint8_t* mask, uint32_t maskStride, uint32_t seedX, uint32_t seedY,
                                           uint32_t loDiff, uint32_t upDiff, uint32_t fillValue) {
  return floodfillMerged(src, w, h, srcStride, mask, maskStride, seedX, seedY, loDiff, upDiff, fillValue,
                         referenceFill);
}

extern "C" hbxStatus hbxFloodfillMergedu8V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                           uint8_t* mask, uint32_t maskStride, uint32_t seedX, uint32_t seedY,
                                           uint32_t loDiff, uint32_t upDiff, uint32_t fillValue) {
  return floodfillMerged(src, w, h, srcStride, mask, maskStride, seedX, seedY, loDiff, upDiff, fillValue,
                         HWY_DYNAMIC_DISPATCH(hbx::FloodFill));
}

// ---- Entry points ---------------------------------------------------------------------

HBX_API void hbxFloodfillSimpleu8(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                  uint8_t* mask, uint32_t maskStride, uint32_t seedX, uint32_t seedY,
                                  uint8_t fillValue, hbxConnectedComponent* component, uint8_t tolerance,
                                  uint8_t* work) {
  if (!srcStride) srcStride = width;
  if (!maskStride) maskStride = width;
  hbx::Call op(__func__, hbx::slot::hbxFloodfillSimpleu8,
               {.gpu = !hbx::aligned(src, 16) || !hbx::aligned(mask, 16) || !hbx::aligned(work, 16) ||
                       !hbx::multipleOf(srcStride, 8) || !hbx::multipleOf(maskStride, 16) || srcStride < width ||
                       maskStride < width,
                .dsp = uint64_t{width} * height <= HBX_DSP_MIN_SIZE || !hbx::multipleOf(srcStride, 8) ||
                       !hbx::multipleOf(maskStride, 8) || !hbx::aligned(src, 8) || !hbx::aligned(mask, 8)});
  if (!src || !mask || !work) return op.reject("null pointer");
  if (!width || !height) return op.reject("zero size");
  if (srcStride < width) return op.reject("source stride below width");
  op.run<decltype(hbxFloodfillSimpleu8C)>(src, width, height, srcStride, mask, maskStride, seedX, seedY, fillValue,
                                          component, tolerance, work);
}

HBX_API hbxStatus hbxFloodfillMergedu8(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                       uint8_t* mask, uint32_t maskStride, uint32_t seedX, uint32_t seedY,
                                       uint32_t loDiff, uint32_t upDiff, uint32_t fillValue) {
  if (!srcStride) srcStride = width;
  if (!maskStride) maskStride = width;
  hbx::Call op(__func__, hbx::slot::hbxFloodfillMergedu8);
  if (!src || !mask || !width || !height || srcStride < width || maskStride < width) return HBX_BAD_ARGUMENT;
  return op.status<decltype(hbxFloodfillMergedu8C)>(src, width, height, srcStride, mask, maskStride, seedX, seedY,
                                                    loDiff, upDiff, fillValue);
}

#endif  // HWY_ONCE

// Maximally stable extremal regions: linear-time flooding of the component tree (a boundary
// heap of one stack per grey level, a stack of open components), a history node each time a
// component closes a level, then the stable nodes picked from the finished tree. The bright pass
// floods the inverted image, the dark pass the image itself. The kernels prepare the flooding
// cells of a row and measure the regions written out.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "features/geometry_impl.h"
#include "features/region_memory.h"
#include "runtime/entry.h"
#include "runtime/kernels.h"

#undef HWY_TARGET_INCLUDE
// The include below compiles the code up to HWY_AFTER_NAMESPACE once per enabled target, so this
// path must name this very file.
#define HWY_TARGET_INCLUDE "features/mser.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// dst[i] = src[i] (or 255 - src[i]) widened to 16 bits, flags clear.
template <bool kInvert>
HWY_INLINE void MserCells(const uint8_t* src, uint16_t* dst, uint32_t n) {
  const hn::ScalableTag<uint16_t> d16;
  // Half-width bytes with the lane count of d16, so one load widens into exactly one vector of
  // cells.
  const hn::Rebind<uint8_t, decltype(d16)> d8;
  const size_t L = hn::Lanes(d16);
  const auto ones = hn::Set(d8, 0xFF);
  size_t i = 0;
  for (; i + 2 * L <= n; i += 2 * L) {
    auto a = hn::LoadU(d8, src + i), b = hn::LoadU(d8, src + i + L);
    // Flipping the bits equals 255 - v: 200 (0xC8) becomes 55 (0x37), the same as the scalar tail
    // gives.
    if (kInvert) a = hn::Xor(a, ones), b = hn::Xor(b, ones);
    hn::StoreU(hn::PromoteTo(d16, a), d16, dst + i);
    hn::StoreU(hn::PromoteTo(d16, b), d16, dst + i + L);
  }
  // Writing whole cells also clears the accessed flag and the direction bits left by an earlier
  // pass, which the flooding relies on.
  for (; i < n; ++i) dst[i] = static_cast<uint16_t>(kInvert ? 255 - src[i] : src[i]);
}

void MserCellsPlus(const uint8_t* src, uint16_t* dst, uint32_t n) { MserCells<true>(src, dst, n); }
void MserCellsMinus(const uint8_t* src, uint16_t* dst, uint32_t n) { MserCells<false>(src, dst, n); }

// Box (left, top, right, bottom) of n packed pixels (y << 16 | x) and, when sums is given, the
// sums of their x and y.
void MserBox(const uint32_t* px, uint32_t n, uint32_t* box, uint64_t* sums) {
  const hn::ScalableTag<uint32_t> d;
  const hn::Repartition<uint64_t, decltype(d)> d64;
  const size_t L = hn::Lanes(d);
  const auto low = hn::Set(d, 0xFFFF);
  // Starting values that the first pixel replaces. With n = 0 they come out unchanged, as an
  // inverted box of 65535, 65535, 0, 0.
  auto x0 = hn::Set(d, 0xFFFF), y0 = x0, x1 = hn::Zero(d), y1 = x1;
  auto sx = hn::Zero(d64), sy = sx;
  const auto half = hn::Set(d64, 0xFFFFFFFFu);
  size_t i = 0;
  while (i + L <= n) {
    // Lane sums stay below 2^32 for 65536 steps of 16-bit values.
    auto ax = hn::Zero(d), ay = ax;
    // The bound is tight: 65536 * 65535 = 4294901760, just under 2^32 = 4294967296. A longer block
    // could wrap a lane.
    for (size_t steps = 0; steps < 65536 && i + L <= n; ++steps, i += L) {
      const auto v = hn::LoadU(d, px + i);
      const auto x = hn::And(v, low), y = hn::ShiftRight<16>(v);
      x0 = hn::Min(x0, x), x1 = hn::Max(x1, x), y0 = hn::Min(y0, y), y1 = hn::Max(y1, y);
      if (sums) ax = hn::Add(ax, x), ay = hn::Add(ay, y);
    }
    if (sums) {
      const auto wx = hn::BitCast(d64, ax), wy = hn::BitCast(d64, ay);
      // Each 64-bit lane covers two 32-bit sums; the mask takes the lower one and the shift the
      // upper one, so both are added without carrying into each other.
      sx = hn::Add(sx, hn::Add(hn::And(wx, half), hn::ShiftRight<32>(wx)));
      sy = hn::Add(sy, hn::Add(hn::And(wy, half), hn::ShiftRight<32>(wy)));
    }
  }
  // The lanes are folded into scalars before the tail loop, which goes on from these values for
  // the last n % L pixels.
  uint32_t bx0 = hn::GetLane(hn::MinOfLanes(d, x0)), bx1 = hn::GetLane(hn::MaxOfLanes(d, x1));
  uint32_t by0 = hn::GetLane(hn::MinOfLanes(d, y0)), by1 = hn::GetLane(hn::MaxOfLanes(d, y1));
  uint64_t tx = hn::GetLane(hn::SumOfLanes(d64, sx)), ty = hn::GetLane(hn::SumOfLanes(d64, sy));
  for (; i < n; ++i) {
    const uint32_t x = px[i] & 0xFFFF, y = px[i] >> 16;
    bx0 = std::min(bx0, x), bx1 = std::max(bx1, x), by0 = std::min(by0, y), by1 = std::max(by1, y);
    tx += x, ty += y;
  }
  box[0] = bx0, box[1] = by0, box[2] = bx1, box[3] = by1;
  if (sums) sums[0] = tx, sums[1] = ty;
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"

namespace hbx {
// The dispatch tables are made inside hbx because the wrappers below name them as
// hbx::MserCellsPlus and so on.
HWY_EXPORT(MserCellsPlus);
HWY_EXPORT(MserCellsMinus);
HWY_EXPORT(MserBox);
}  // namespace hbx

// ---- Kernels ------------------------------------------------------------------------------
// The 8-connected passes use the same cells as the 4-connected ones; they have pointers of
// their own so that each pass's preparation can be replaced alone.

extern "C" void MSER_PreProcessPlusC(const uint8_t* src, uint16_t* dst, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) dst[i] = static_cast<uint16_t>(255 - src[i]);
}
extern "C" void MSER_PreProcessMinusC(const uint8_t* src, uint16_t* dst, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) dst[i] = src[i];
}
extern "C" void MSER_NN8_PreProcessPlusC(const uint8_t* src, uint16_t* dst, uint32_t n) {
  MSER_PreProcessPlusC(src, dst, n);
}
extern "C" void MSER_NN8_PreProcessMinusC(const uint8_t* src, uint16_t* dst, uint32_t n) {
  MSER_PreProcessMinusC(src, dst, n);
}
extern "C" void MSER_PreProcessPlusV(const uint8_t* src, uint16_t* dst, uint32_t n) {
  HWY_DYNAMIC_DISPATCH(hbx::MserCellsPlus)(src, dst, n);
}
extern "C" void MSER_PreProcessMinusV(const uint8_t* src, uint16_t* dst, uint32_t n) {
  HWY_DYNAMIC_DISPATCH(hbx::MserCellsMinus)(src, dst, n);
}
extern "C" void MSER_NN8_PreProcessPlusV(const uint8_t* src, uint16_t* dst, uint32_t n) {
  HWY_DYNAMIC_DISPATCH(hbx::MserCellsPlus)(src, dst, n);
}
extern "C" void MSER_NN8_PreProcessMinusV(const uint8_t* src, uint16_t* dst, uint32_t n) {
  HWY_DYNAMIC_DISPATCH(hbx::MserCellsMinus)(src, dst, n);
}

namespace {
// Scalar counterpart of MserBox with the same results, including the inverted box for n = 0. The
// sums are accumulated in any case and stored when asked for.
void boxOf(const uint32_t* px, uint32_t n, uint32_t* box, uint64_t* sums) {
  uint32_t x0 = 0xFFFF, y0 = 0xFFFF, x1 = 0, y1 = 0;
  uint64_t sx = 0, sy = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t x = px[i] & 0xFFFF, y = px[i] >> 16;
    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    sx += x, sy += y;
  }
  box[0] = x0, box[1] = y0, box[2] = x1, box[3] = y1;
  if (sums) sums[0] = sx, sums[1] = sy;
}
}  // namespace

extern "C" void MSER_boundBoxC(const uint32_t* pixels, uint32_t n, uint32_t* box) { boxOf(pixels, n, box, nullptr); }
extern "C" void MSER_boundBox_v3C(const uint32_t* pixels, uint32_t n, uint32_t* box, uint64_t* sums) {
  boxOf(pixels, n, box, sums);
}
extern "C" void MSER_boundBoxV(const uint32_t* pixels, uint32_t n, uint32_t* box) {
  HWY_DYNAMIC_DISPATCH(hbx::MserBox)(pixels, n, box, nullptr);
}
extern "C" void MSER_boundBox_v3V(const uint32_t* pixels, uint32_t n, uint32_t* box, uint64_t* sums) {
  HWY_DYNAMIC_DISPATCH(hbx::MserBox)(pixels, n, box, sums);
}

// ---- The detector ---------------------------------------------------------------------------

namespace {

// Marks "no index" for nodes and cells alike. Cell indices stay below 2^31 by the size check in
// init, so none of them can equal it.
constexpr uint32_t kNone = 0xFFFFFFFFu;
// Cell layout: bits 0..7 hold the level and bit 15 this flag. The four direction bits are enough
// for the value 8, which means that all eight neighbours have been tried.
constexpr uint16_t kAccessed = 0x8000;  // cell flag; bits 8..11 hold the next direction to try
// Tags stored in the handle; detect compares them so that a handle made for one connectivity is
// refused by the functions of the other.
constexpr uint32_t kKind4 = 0x4D535234, kKind8 = 0x4D535238;

// One closed level of a component: its pixels are the first `size` of the pixel chain from
// `head`. `child` is the component's previous node; secondary children (components merged in)
// only point up. `link` chains nodes waiting for their parent, later the nearest kept ancestor.
struct Node {
  // Relations are indices rather than pointers because grow() moves the array. A parent is
  // recorded after its children, so its index is larger than theirs.
  uint32_t size, head, parent, child, link, level;
  // Set by Pass::select. A negative variation marks a node below minArea that was not measured.
  float varMin, varBottom, varTop, minChildTop;
};

// A component still being flooded. `node` is the last level recorded for it, and `pending` heads
// the list of merged-in nodes that get their parent at the next close.
struct Comp {
  uint32_t level, size, head, tail, node, pending;
};

}  // namespace

// The handle owns the four arrays and the detector uses them as working memory, so two detections
// at the same time on one handle would overwrite each other. The arrays are sized for the largest
// image, and smaller ones use a part of them.
struct hbxMser {
  uint32_t kind, width, height, delta, minArea, maxArea;
  float maxVariation, minDiversity;
  uint16_t* cells;  // (width + 2) x (height + 2), a border of accessed cells around the image
  uint32_t* links;  // per cell: the next pixel of a component's chain
  uint32_t* heap;   // width x height: the boundary stacks, one per grey level
  // Grown on demand by Pass::grow, so the pointer may change during a flood.
  Node* nodes;
  size_t nodeCapacity;
};

namespace {

// The passes' kernels, read at every call: the kernel pointers for the reference, fixed
// pointers to the vector kernels for level 1.
struct Kernels {
  // Pointers to function pointers: a kernel replaced between two calls is picked up by the next
  // row or region.
  MSER_PreProcessPlus_fn const *plus, *minus;
  MSER_boundBox_fn const* box;
  MSER_boundBox_v3_fn const* box3;
};
Kernels referenceKernels(bool nn8) {
  return {nn8 ? &MSER_NN8_PreProcessPlus_ : &MSER_PreProcessPlus_,
          nn8 ? &MSER_NN8_PreProcessMinus_ : &MSER_PreProcessMinus_, &MSER_boundBox_, &MSER_boundBox_v3_};
}
Kernels vectorKernels(bool nn8) {
  // Static storage is needed because the returned struct keeps the addresses of these entries. The
  // first pair serves 4-connected passes, the second pair 8-connected ones.
  static constexpr MSER_PreProcessPlus_fn kPre[4] = {MSER_PreProcessPlusV, MSER_PreProcessMinusV,
                                                     MSER_NN8_PreProcessPlusV, MSER_NN8_PreProcessMinusV};
  static constexpr MSER_boundBox_fn kBox = MSER_boundBoxV;
  static constexpr MSER_boundBox_v3_fn kBox3 = MSER_boundBox_v3V;
  return {&kPre[nn8 ? 2 : 0], &kPre[nn8 ? 3 : 1], &kBox, &kBox3};
}

// What one set of outputs receives. Arrays other than pixels and sizes may be null (not
// wanted); boxes are four arrays (left .. bottom) or, with boxRecords, four values per region.
struct Outputs {
  // These four come first and have no defaults, so that the forms below can fill them by position.
  uint32_t maxRegions, maxPixels;
  uint32_t* pixels;
  uint32_t* sizes;
  uint8_t* levels = nullptr;
  uint8_t* polarity = nullptr;
  uint32_t* box[4] = {nullptr, nullptr, nullptr, nullptr};
  uint32_t* boxRecords = nullptr;
  float* centroids = nullptr;
  // Regions and pixels written so far. When both passes share one object the second continues
  // behind the first.
  uint32_t count = 0, used = 0;
  // Set when a region did not fit. It also keeps a later pass from adding to the same outputs.
  bool full = false;
};

// y = n / d for n < 2^31 by one multiplication (d below 2^17).
struct Divider {
  // m is 2^s / d rounded up, with s = 31 + ceil(log2 d). For d = 5, s = 34 and m = 3435973837; n =
  // 13 gives 44667659881 >> 34 = 2. m is at most 2^32, so the product stays within 64 bits.
  uint64_t m;
  uint32_t s;
  explicit Divider(uint32_t d) {
    uint32_t l = 0;
    while ((uint64_t{1} << l) < d) ++l;
    s = 31 + l;
    m = ((uint64_t{1} << s) + d - 1) / d;
  }
  uint32_t operator()(uint32_t n) const { return static_cast<uint32_t>((n * m) >> s); }
};

// One flooding of the cells of a handle. The calls have to come in the order flood, select, emit:
// select needs the finished tree, and emit reads the marks select leaves in the nodes.
class Pass {
 public:
  // The pitch follows the current image, not the handle's width, so cells of a smaller image are
  // packed closer. detect lays them out with the same pitch.
  Pass(hbxMser& h, uint32_t w, bool nn8) : h_(h), pitch_(w + 2), nn8_(nn8) {}

  // Floods the prepared cells, whose level counts are `hist`; false when the node store cannot
  // grow. A pixel waits in its level's stack at most once at a time, so the stacks share the
  // heap array by the counts.
  bool flood(const uint32_t* hist) {
    uint16_t* cells = h_.cells;
    const int32_t p = static_cast<int32_t>(pitch_);
    // Right, down, left, up, then the diagonals; the 4-connected case uses the first four. Adding
    // a negative offset as uint32_t wraps round to the right index.
    const int32_t off[8] = {1, p, -1, -p, p + 1, p - 1, -p - 1, -p + 1};
    const uint32_t dirs = nn8_ ? 8 : 4;
    uint32_t at = 0;
    // Running sum of the counts: with hist = {3, 2, ..} level 0 starts at 0, level 1 at 3 and
    // level 2 at 5. Counts that do not match the cells would let one stack run into the next.
    for (uint32_t l = 0; l < 256; ++l) starts_[l] = tops_[l] = at, at += hist[l];
    std::fill(std::begin(mask_), std::end(mask_), 0);
    nodes_ = 0;
    // Skips the border row and the border column, so this is the image's top left pixel.
    uint32_t cur = pitch_ + 1;
    cells[cur] |= kAccessed;
    top_ = 0;
    // A sentinel above every grey level. It gives raise() a component below the top to compare
    // with and is itself never closed or merged into.
    comps_[0] = {256, 0, kNone, kNone, kNone, kNone};
    open(cells[cur] & 0xFF);
    for (;;) {
      uint32_t c = cells[cur], lvl = c & 0xFF;
      // Resumes where the pixel left off; a fresh cell has 0 here and starts at the first
      // direction.
      for (uint32_t d = (c >> 8) & 0xF; d < dirs; ++d) {
        const uint32_t n = cur + static_cast<uint32_t>(off[d]);
        // The border cells carry the flag from the start, so the test below also stops at the
        // image edge.
        const uint32_t cn = cells[n];
        if (cn & kAccessed) continue;
        cells[n] = static_cast<uint16_t>(cn | kAccessed);
        const uint32_t nl = cn & 0xFF;
        if (nl >= lvl) {
          push(n, nl);
          continue;
        }
        // A lower neighbour: come back to this pixel later, from the next direction.
        cells[cur] = static_cast<uint16_t>(lvl | kAccessed | ((d + 1) << 8));
        // The pixel goes back on its stack before it is added to its component, so that component
        // may still be empty while lower ones are flooded.
        push(cur, lvl);
        cur = n, lvl = nl;
        // Levels on the component stack fall strictly from bottom to top, so at most 256
        // components lie above the sentinel.
        open(nl);
        // The ++d of the loop turns this into 0, and the scan goes on with the neighbours of the
        // new pixel.
        d = ~0u;  // from the first direction
      }
      // Reached after all directions are tried without a lower neighbour left, so a pixel joins a
      // component once, however often it was put back.
      add(comps_[top_], cur);
      const uint32_t next = lowest();
      if (next == kNone) break;
      cur = pop(next);
      // A pixel at the same level belongs to the open component. A higher one means the basin is
      // full: the component is recorded and raised before the pixel can join.
      if (next > comps_[top_].level && !raise(next)) return false;
    }
    // The boundary is empty but several levels may still be open; they are folded together from
    // the lowest up.
    while (top_ > 1) {
      if (!close(comps_[top_])) return false;
      merge(comps_[top_ - 1], comps_[top_]);
      --top_;
    }
    // The last node recorded is the root, which holds all pixels and keeps parent kNone.
    return close(comps_[1]);
  }

  // Marks the stable nodes (kKept in `level`). A node stands for its pixel set at the levels
  // from its own up to its parent's, exclusive; its variation is the least over those levels,
  // and it is stable when that is no more than the variation its children end with and below
  // the one its parent starts with.
  void select() {
    Node* nd = h_.nodes;
    // Levels span 0..255, so a larger delta changes nothing, and the cap keeps the sums of level
    // and delta from wrapping.
    const uint32_t delta = std::min<uint32_t>(h_.delta, 256);
    for (uint32_t i = 0; i < nodes_; ++i) {
      Node& n = nd[i];
      // Infinity lets a node without measured children pass the test against them.
      n.minChildTop = INFINITY;
      n.varMin = n.varBottom = n.varTop = -1;
      if (n.size >= h_.minArea) variation(i, delta);
    }
    // Runs after all variations are known. Merged-in children count as well, since close() gave
    // them their parent.
    for (uint32_t i = 0; i < nodes_; ++i)
      if (nd[i].varTop >= 0 && nd[i].parent != kNone)
        nd[nd[i].parent].minChildTop = std::min(nd[nd[i].parent].minChildTop, nd[i].varTop);
    for (uint32_t i = 0; i < nodes_; ++i) {
      Node& n = nd[i];
      // The test is <= towards the children and < towards the parent, so where a child and its
      // parent have equal variation the child fails and the larger region can still pass.
      const bool stable = n.varMin >= 0 && n.size <= h_.maxArea && n.varMin <= h_.maxVariation &&
                          n.varMin <= n.minChildTop && (n.parent == kNone || n.varMin < nd[n.parent].varBottom);
      if (stable) n.level |= kKept;
    }
    // Parents come after their children: from the root down, a kept node too close in size to
    // its nearest kept ancestor is dropped.
    for (uint32_t i = nodes_; i-- > 0;) {
      Node& n = nd[i];
      const uint32_t par = n.parent;
      // `link` is free for a new use once flooding is over. A dropped parent hands on its own
      // link, so the comparison is made with an ancestor that is really kept.
      n.link = par == kNone ? kNone : ((nd[par].level & kKept) ? par : nd[par].link);
      if ((n.level & kKept) && n.link != kNone) {
        const double anc = nd[n.link].size;
        // With minDiversity 0.2, a region of 900 pixels inside a kept one of 1000 is dropped, as
        // 100 < 200; one of 700 stays, as 300 >= 200.
        if ((anc - n.size) < static_cast<double>(h_.minDiversity) * anc) n.level &= ~kKept;
      }
    }
  }

  // Writes the kept regions in node order until one does not fit.
  void emit(Outputs& o, bool bright, const Kernels& k) {
    const Divider rows(pitch_);
    for (uint32_t i = 0; i < nodes_ && !o.full; ++i) {
      const Node& n = h_.nodes[i];
      if (!(n.level & kKept)) continue;
      // used does not exceed maxPixels, so the subtraction cannot wrap. A region is written whole
      // or not at all, and a later, smaller one is not tried instead.
      if (o.count == o.maxRegions || o.maxPixels - o.used < n.size) {
        o.full = true;
        break;
      }
      uint32_t* px = o.pixels + o.used;
      uint32_t q = n.head;
      for (uint32_t j = 0;;) {
        const uint32_t y = rows(q);
        // Removes the border: with w = 3 the pitch is 5, and cell 13 is row 2, column 3, which is
        // reported as y = 1, x = 2.
        px[j] = ((y - 1) << 16) | (q - y * pitch_ - 1);
        // Leaves before following the last link: behind the node's own pixels the chain may go on
        // into a larger region or hold a value that was not set in this pass.
        if (++j == n.size) break;
        q = h_.links[q];
      }
      const uint32_t r = o.count;
      const uint32_t level = n.level & 0xFF;
      o.sizes[r] = n.size;
      // The bright pass floods inverted values, so its level is turned back: a region closed at 55
      // is reported as 200. The mask above has removed the kept mark.
      if (o.levels) o.levels[r] = static_cast<uint8_t>(bright ? 255 - level : level);
      if (o.polarity) o.polarity[r] = bright ? 1 : 0;
      uint32_t box[4];
      uint64_t sums[2];
      // The second kernel yields the box as well, so one pass over the pixels serves both outputs.
      if (o.centroids)
        (*k.box3)(px, n.size, box, sums);
      else if (o.box[0] || o.boxRecords)
        (*k.box)(px, n.size, box);
      // The first pointer stands for all four: the box arrays are given together or not at all.
      if (o.box[0])
        for (int b = 0; b < 4; ++b) o.box[b][r] = box[b];
      if (o.boxRecords) std::memcpy(o.boxRecords + 4 * size_t{r}, box, sizeof box);
      if (o.centroids) {
        // Divided in double, since a sum of coordinates can exceed what a float holds exactly.
        o.centroids[2 * size_t{r}] = static_cast<float>(static_cast<double>(sums[0]) / n.size);
        o.centroids[2 * size_t{r} + 1] = static_cast<float>(static_cast<double>(sums[1]) / n.size);
      }
      o.used += n.size;
      ++o.count;
    }
  }

 private:
  // Lies far above the level bits 0..7, so it can share the field with the level.
  static constexpr uint32_t kKept = 0x80000000u;

  // (a(t + delta) - a(t - delta)) / a(t) at the levels t of node i: a(t + delta) from its
  // ancestors, a(t - delta) from the chain of its earlier nodes (0 when the chain starts
  // later). Beyond 2 delta levels up the set is unchanged on both sides: 0.
  void variation(uint32_t i, uint32_t delta) {
    Node* nd = h_.nodes;
    Node& n = nd[i];
    // A parent's level is above its child's, so top is never below lo. The root lasts up to 255.
    const uint32_t lo = n.level, top = n.parent == kNone ? 255 : nd[n.parent].level - 1;
    uint32_t chain[258], len = 0;
    for (uint32_t c = i;; c = nd[c].child) {
      chain[len++] = c;
      // Stops at the first node that is at least delta below, since no t >= lo looks further down.
      // Adding delta on the left avoids an unsigned subtraction below 0.
      if (nd[c].level + delta <= lo || nd[c].child == kNone) break;
    }
    uint32_t up = i;
    const float size = static_cast<float>(n.size);
    // `up` moves only towards the root, so calls must come with t not falling.
    auto at = [&](uint32_t t) {
      while (nd[up].parent != kNone && nd[nd[up].parent].level <= t + delta) up = nd[up].parent;
      uint32_t k = 0;
      while (k < len && nd[chain[k]].level + delta > t) ++k;
      // Take delta 5 and a node of 100 pixels at level 50, with an earlier node of 80 at 45, a
      // parent of 130 at 53 and the next ancestor at 60. At t = 50 the value is (130 - 80) / 100 =
      // 0.5.
      return static_cast<float>(nd[up].size - (k < len ? nd[chain[k]].size : 0)) / size;
    };
    const uint32_t last = std::min(top, lo + 2 * delta);
    float best = INFINITY;
    for (uint32_t t = lo; t <= last; ++t) {
      const float v = at(t);
      // The value at the node's own level is what its children are compared with.
      if (t == lo) n.varBottom = v;
      best = std::min(best, v);
    }
    n.varMin = best;
    // Asked last because top is the highest t and `up` cannot go back.
    n.varTop = at(top);
  }

  void push(uint32_t px, uint32_t l) {
    h_.heap[tops_[l]++] = px;
    // One bit per level: level 130 is bit 2 of word 2. The bit is set exactly while that level's
    // stack holds something.
    mask_[l >> 6] |= uint64_t{1} << (l & 63);
  }
  uint32_t lowest() const {
    // Four words cover the 256 levels, so the search costs the same however many pixels are
    // waiting. The zero test matters because __builtin_ctzll(0) is undefined.
    for (uint32_t w = 0; w < 4; ++w)
      if (mask_[w]) return w * 64 + static_cast<uint32_t>(__builtin_ctzll(mask_[w]));
    return kNone;
  }
  // The stack of level l must not be empty; flood takes l from lowest(), which guarantees it.
  uint32_t pop(uint32_t l) {
    const uint32_t px = h_.heap[--tops_[l]];
    if (tops_[l] == starts_[l]) mask_[l >> 6] &= ~(uint64_t{1} << (l & 63));
    return px;
  }

  void open(uint32_t level) { comps_[++top_] = {level, 0, kNone, kNone, kNone, kNone}; }
  void add(Comp& c, uint32_t px) {
    // An empty component takes the pixel as its head. The tail's link would otherwise be written
    // at index kNone.
    if (c.size)
      h_.links[c.tail] = px;
    else
      c.head = px;
    c.tail = px;
    ++c.size;
  }
  // Records the component at its level; false when the node store cannot grow.
  bool close(Comp& c) {
    // Growing comes before the array pointer is read, because it replaces the array.
    if (nodes_ == h_.nodeCapacity && !grow()) return false;
    Node* nd = h_.nodes;
    const uint32_t id = nodes_++;
    nd[id] = {c.size, c.head, kNone, c.node, kNone, c.level, 0, 0, 0, 0};
    // The previous node of the same component becomes the primary child, the one variation()
    // follows downwards.
    if (c.node != kNone) nd[c.node].parent = id;
    // Components merged in since the last close get the same parent but are not reachable from it
    // through `child`.
    for (uint32_t q = c.pending; q != kNone; q = nd[q].link) nd[q].parent = id;
    c.pending = kNone;
    // The component may stay open and be closed again at a higher level, with this node as its
    // child.
    c.node = id;
    return true;
  }
  // Joins the closed component t to s: the larger one's history continues.
  void merge(Comp& s, Comp& t) {
    Node* nd = h_.nodes;
    // Both callers close t first, so its pending list is empty and its node is set; nothing of it
    // is lost here.
    uint32_t aside = t.node;
    // Compared before s.size grows. If t has 50 pixels and s has 20, s continues from t's node and
    // its own last node is set aside.
    if (t.size > s.size) aside = s.node, s.node = t.node;
    if (aside != kNone) nd[aside].link = s.pending, s.pending = aside;
    // s is empty when its first pixel was put back before being added. Otherwise t's chain is hung
    // behind s's, so nodes recorded earlier for either still find their pixels as the first `size`
    // from their head.
    if (!s.size)
      s.head = t.head;
    else
      h_.links[s.tail] = t.head;
    s.tail = t.tail;
    s.size += t.size;
  }
  // Brings the open components up to `level`, merging those it reaches.
  bool raise(uint32_t level) {
    for (;;) {
      Comp& t = comps_[top_];
      // The set has to be recorded before its level changes or pixels of a neighbour join it.
      if (!close(t)) return false;
      Comp& s = comps_[top_ - 1];
      // With open levels 256, 120 and 80: raising to 100 moves the 80 up, raising to 120 merges it
      // into that one, and raising to 150 merges, closes the 120 too and moves it up. The
      // sentinel's 256 ends the loop.
      if (level < s.level) {
        t.level = level;
        return true;
      }
      merge(s, t);
      --top_;
      if (level == s.level) return true;
    }
  }
  bool grow() {
    // Half as much again plus a fixed step, so that repeated growth copies each node only a few
    // times.
    const size_t cap = h_.nodeCapacity + h_.nodeCapacity / 2 + 1024;
    auto* p = static_cast<Node*>(hbx::allocateBytes(uint64_t{cap} * sizeof(Node)));
    // The old array stays in the handle on failure, so release() can still free it.
    if (!p) return false;
    std::memcpy(p, h_.nodes, nodes_ * sizeof(Node));
    hbx::trackedFree(h_.nodes);
    h_.nodes = p, h_.nodeCapacity = cap;
    return true;
  }

  hbxMser& h_;
  uint32_t pitch_;
  bool nn8_;
  uint32_t nodes_ = 0, top_ = 0;
  uint32_t starts_[256], tops_[256];
  uint64_t mask_[4];
  // Room for the sentinel and one component per grey level.
  Comp comps_[258];
};

// Both passes into the given outputs (the same object for one combined list); the number of
// regions written. Nothing for a handle of the other kind, a larger image or a short stride.
uint32_t detect(hbxMser* h, bool nn8, const uint8_t* src, uint32_t w, uint32_t ht, uint32_t stride, const Kernels& k,
                Outputs& bright, Outputs& dark) {
  if (h->kind != (nn8 ? kKind8 : kKind4) || !w || !ht || w > h->width || ht > h->height || stride < w) return 0;
  const uint32_t pitch = w + 2;
  // Level counts of the dark pass; the bright pass's are the same, reversed.
  uint32_t hist[4][256] = {}, dark256[256], bright256[256];
  for (uint32_t y = 0; y < ht; ++y) {
    const uint8_t* row = src + size_t{y} * stride;
    uint32_t x = 0;
    // Four tables let runs of equal pixels spread over several counters instead of updating one
    // again and again; they are added up below.
    for (; x + 4 <= w; x += 4) ++hist[0][row[x]], ++hist[1][row[x + 1]], ++hist[2][row[x + 2]], ++hist[3][row[x + 3]];
    for (; x < w; ++x) ++hist[0][row[x]];
  }
  // A pixel of grey 200 is flooded at level 55 in the bright pass and is therefore counted there.
  for (uint32_t l = 0; l < 256; ++l)
    dark256[l] = bright256[255 - l] = hist[0][l] + hist[1][l] + hist[2][l] + hist[3][l];
  Outputs* outs[2] = {&bright, &dark};
  // The bright pass comes first, so in a combined list its regions stand before the dark ones.
  for (int pass = 0; pass < 2; ++pass) {
    Outputs& o = *outs[pass];
    // Spares the flooding when nothing more could be written, which also covers maxRegions = 0.
    if (o.full || o.count == o.maxRegions) continue;
    uint16_t* cells = h->cells;
    // The border is rewritten in each pass because its place depends on the pitch of the current
    // image.
    std::fill(cells, cells + pitch, kAccessed);
    for (uint32_t y = 0; y < ht; ++y) {
      uint16_t* row = cells + size_t{y + 1} * pitch;
      row[0] = row[w + 1] = kAccessed;
      (*(pass == 0 ? k.plus : k.minus))(src + size_t{y} * stride, row + 1, w);
    }
    std::fill(cells + size_t{ht + 1} * pitch, cells + size_t{ht + 2} * pitch, kAccessed);
    Pass p(*h, w, nn8);
    if (!p.flood(pass == 0 ? bright256 : dark256)) {
      hbx::outOfMemory();
      // Regions already written by an earlier pass are withdrawn too: the caller sees either the
      // complete result or none.
      bright.count = dark.count = 0;
      return 0;
    }
    p.select();
    p.emit(o, pass == 0, k);
  }
  // With one shared object the count already covers both passes; adding would double it.
  return &bright == &dark ? bright.count : bright.count + dark.count;
}

// Accepts a handle with some arrays missing, so init can use it after a failed allocation. The
// handle itself must not be null.
void release(hbxMser* h) {
  for (void* p : {static_cast<void*>(h->cells), static_cast<void*>(h->links), static_cast<void*>(h->heap),
                  static_cast<void*>(h->nodes)})
    if (p) hbx::trackedFree(p);
  hbx::trackedFree(h);
}

int32_t init(uint32_t kind, uint32_t width, uint32_t height, uint32_t delta, uint32_t minArea, uint32_t maxArea,
             float maxVariation, float minDiversity, hbxMser** handle) {
  *handle = nullptr;
  // Pixels are reported as 16-bit coordinates, and cells are indexed in 31 bits.
  if (!width || !height || width > 65535 || height > 65535 ||
      (uint64_t{width} + 2) * (uint64_t{height} + 2) > INT32_MAX)
    return 0;
  // Computed in 64 bits and with the border included, as detect needs height + 2 rows of width + 2
  // cells.
  const uint64_t cells = (uint64_t{width} + 2) * (height + 2);
  auto* h = static_cast<hbxMser*>(hbx::allocateBytes(sizeof(hbxMser)));
  if (!h) return hbx::outOfMemory(), 0;
  *h = {kind,         width,   height,  delta,   minArea, maxArea, maxVariation,
        minDiversity, nullptr, nullptr, nullptr, nullptr, 0};
  h->cells = static_cast<uint16_t*>(hbx::allocateBytes(cells * sizeof(uint16_t)));
  h->links = static_cast<uint32_t*>(hbx::allocateBytes(cells * sizeof(uint32_t)));
  // No border here: border cells count as accessed and are never put on a stack.
  h->heap = static_cast<uint32_t*>(hbx::allocateBytes(uint64_t{width} * height * sizeof(uint32_t)));
  // A starting size, not a limit: 640 x 480 gives 76864 nodes, and flood grows the array if a
  // picture has more.
  h->nodeCapacity = static_cast<size_t>(uint64_t{width} * height / 4 + 64);
  h->nodes = static_cast<Node*>(hbx::allocateBytes(uint64_t{h->nodeCapacity} * sizeof(Node)));
  // One test after all four requests; release() frees those that succeeded, and *handle is still
  // null.
  if (!h->cells || !h->links || !h->heap || !h->nodes) {
    release(h);
    return hbx::outOfMemory(), 0;
  }
  *handle = h;
  return 1;
}

}  // namespace

// ---- Reference and vector implementations -------------------------------------------------

extern "C" int32_t hbxMserInitFxpC(uint32_t width, uint32_t height, uint32_t delta, uint32_t minArea, uint32_t maxArea,
                                   float maxVariation, float minDiversity, hbxMser** handle) {
  // The two init forms differ only in the kind tag; the arrays are the same for both
  // connectivities.
  return init(kKind4, width, height, delta, minArea, maxArea, maxVariation, minDiversity, handle);
}
extern "C" int32_t hbxMserNN8InitC(uint32_t width, uint32_t height, uint32_t delta, uint32_t minArea, uint32_t maxArea,
                                   float maxVariation, float minDiversity, hbxMser** handle) {
  return init(kKind8, width, height, delta, minArea, maxArea, maxVariation, minDiversity, handle);
}
extern "C" void hbxMserReleaseFxpC(hbxMser* handle) { release(handle); }

namespace {

// The forms' argument lists, once for both kernel sets.
void mseru8(const Kernels& k, bool nn8, hbxMser* h, const uint8_t* src, uint32_t w, uint32_t ht, uint32_t stride,
            uint32_t maxRegions, uint32_t* pixels, uint32_t* sizes, uint32_t maxPixels, uint32_t* count) {
  // The one object is passed for both passes, so the limits apply to bright and dark regions
  // together.
  Outputs o{maxRegions, maxPixels, pixels, sizes};
  *count = detect(h, nn8, src, w, ht, stride, k, o, o);
}
void mserExtu8(const Kernels& k, bool nn8, hbxMser* h, const uint8_t* src, uint32_t w, uint32_t ht, uint32_t stride,
               uint32_t maxRegions, uint32_t* pixels, uint32_t* sizes, uint32_t* count, uint32_t maxPixels,
               uint32_t* left, uint32_t* top, uint32_t* right, uint32_t* bottom) {
  Outputs o{maxRegions, maxPixels, pixels, sizes};
  o.box[0] = left, o.box[1] = top, o.box[2] = right, o.box[3] = bottom;
  *count = detect(h, nn8, src, w, ht, stride, k, o, o);
}
int32_t mseru8v2(const Kernels& k, bool nn8, hbxMser* h, const uint8_t* src, uint32_t w, uint32_t ht, uint32_t stride,
                 uint32_t maxRegions, uint32_t* pixels, uint32_t* sizes, uint8_t* levels, uint32_t maxPixels,
                 uint8_t* polarity) {
  Outputs o{maxRegions, maxPixels, pixels, sizes};
  o.levels = levels, o.polarity = polarity;
  return static_cast<int32_t>(detect(h, nn8, src, w, ht, stride, k, o, o));
}
int32_t mserExtu8v2(const Kernels& k, bool nn8, hbxMser* h, const uint8_t* src, uint32_t w, uint32_t ht,
                    uint32_t stride, uint32_t maxRegions, uint32_t* pixels, uint32_t* sizes, uint8_t* levels,
                    uint32_t maxPixels, uint32_t* left, uint32_t* top, uint32_t* right, uint32_t* bottom,
                    uint8_t* polarity) {
  Outputs o{maxRegions, maxPixels, pixels, sizes};
  o.levels = levels, o.polarity = polarity;
  o.box[0] = left, o.box[1] = top, o.box[2] = right, o.box[3] = bottom;
  return static_cast<int32_t>(detect(h, nn8, src, w, ht, stride, k, o, o));
}
int32_t mserExtu8v3(const Kernels& k, bool nn8, hbxMser* h, const uint8_t* src, uint32_t w, uint32_t ht,
                    uint32_t stride, uint32_t maxRegions, uint32_t* pixels, uint32_t* sizes, uint8_t* levels,
                    uint8_t* polarity, uint32_t maxPixels, uint32_t* left, uint32_t* top, uint32_t* right,
                    uint32_t* bottom, float* centroids) {
  Outputs o{maxRegions, maxPixels, pixels, sizes};
  o.levels = levels, o.polarity = polarity, o.centroids = centroids;
  o.box[0] = left, o.box[1] = top, o.box[2] = right, o.box[3] = bottom;
  return static_cast<int32_t>(detect(h, nn8, src, w, ht, stride, k, o, o));
}
int32_t mserSplitExtu8(const Kernels& k, bool nn8, hbxMser* h, const uint8_t* src, uint32_t w, uint32_t ht,
                       uint32_t stride, uint32_t maxRegionsPlus, uint32_t maxPixelsPlus, uint32_t maxRegionsMinus,
                       uint32_t maxPixelsMinus, uint32_t* countPlus, uint32_t* pixelsPlus, uint32_t* sizesPlus,
                       uint8_t* levelsPlus, uint32_t* boxesPlus, float* centroidsPlus, uint32_t* countMinus,
                       uint32_t* pixelsMinus, uint32_t* sizesMinus, uint8_t* levelsMinus, uint32_t* boxesMinus,
                       float* centroidsMinus) {
  // Two objects give each polarity its own limits, so a full bright list does not stop the dark
  // pass.
  Outputs b{maxRegionsPlus, maxPixelsPlus, pixelsPlus, sizesPlus};
  b.levels = levelsPlus, b.boxRecords = boxesPlus, b.centroids = centroidsPlus;
  Outputs d{maxRegionsMinus, maxPixelsMinus, pixelsMinus, sizesMinus};
  d.levels = levelsMinus, d.boxRecords = boxesMinus, d.centroids = centroidsMinus;
  const uint32_t n = detect(h, nn8, src, w, ht, stride, k, b, d);
  *countPlus = b.count, *countMinus = d.count;
  return static_cast<int32_t>(n);
}

}  // namespace

// Reference (kernel pointers) and vector (vector kernels) implementations of each form.
#define HBX_MSER_PAIR(ret, refName, vecName, form, nn8, params, ...)                      \
  extern "C" ret refName params { return form(referenceKernels(nn8), nn8, __VA_ARGS__); } \
  extern "C" ret vecName params { return form(vectorKernels(nn8), nn8, __VA_ARGS__); }
// The forms below put this inside a parenthesised parameter list, which keeps its commas from
// splitting the arguments of HBX_MSER_PAIR.
#define HBX_MSER_IMAGE hbxMser *h, const uint8_t *src, uint32_t w, uint32_t ht, uint32_t stride
#define HBX_MSER_V2 \
  (HBX_MSER_IMAGE, uint32_t mr, uint32_t * px, uint32_t * sz, uint8_t * lv, uint32_t mp, uint8_t * pol)
#define HBX_MSER_EXT_V2                                                                                              \
  (HBX_MSER_IMAGE, uint32_t mr, uint32_t * px, uint32_t * sz, uint8_t * lv, uint32_t mp, uint32_t * l, uint32_t * t, \
   uint32_t * r, uint32_t * b, uint8_t * pol)
HBX_MSER_PAIR(void, hbxMseru8FxpSTC, hbxMseru8V, mseru8, false,
              (HBX_MSER_IMAGE, uint32_t mr, uint32_t* px, uint32_t* sz, uint32_t mp, uint32_t* count), h, src, w, ht,
              stride, mr, px, sz, mp, count)
HBX_MSER_PAIR(void, hbxMserExtu8FxpSTC, hbxMserExtu8V, mserExtu8, false,
              (HBX_MSER_IMAGE, uint32_t mr, uint32_t* px, uint32_t* sz, uint32_t* count, uint32_t mp, uint32_t* l,
               uint32_t* t, uint32_t* r, uint32_t* b),
              h, src, w, ht, stride, mr, px, sz, count, mp, l, t, r, b)
HBX_MSER_PAIR(int32_t, hbxMseru8_v2STC, hbxMseru8_v2V, mseru8v2, false, HBX_MSER_V2, h, src, w, ht, stride, mr, px, sz,
              lv, mp, pol)
HBX_MSER_PAIR(int32_t, hbxMserNN8u8STC, hbxMserNN8u8V, mseru8v2, true, HBX_MSER_V2, h, src, w, ht, stride, mr, px, sz,
              lv, mp, pol)
HBX_MSER_PAIR(int32_t, hbxMserExtu8_v2STC, hbxMserExtu8_v2V, mserExtu8v2, false, HBX_MSER_EXT_V2, h, src, w, ht, stride,
              mr, px, sz, lv, mp, l, t, r, b, pol)
HBX_MSER_PAIR(int32_t, hbxMserExtNN8u8STC, hbxMserExtNN8u8V, mserExtu8v2, true, HBX_MSER_EXT_V2, h, src, w, ht, stride,
              mr, px, sz, lv, mp, l, t, r, b, pol)
HBX_MSER_PAIR(int32_t, hbxMserExtu8_v3STC, hbxMserExtu8_v3V, mserExtu8v3, false,
              (HBX_MSER_IMAGE, uint32_t mr, uint32_t* px, uint32_t* sz, uint8_t* lv, uint8_t* pol, uint32_t mp,
               uint32_t* l, uint32_t* t, uint32_t* r, uint32_t* b, float* ct),
              h, src, w, ht, stride, mr, px, sz, lv, pol, mp, l, t, r, b, ct)
HBX_MSER_PAIR(int32_t, hbxMserSplitExtu8STC, hbxMserSplitExtu8V, mserSplitExtu8, false,
              (HBX_MSER_IMAGE, uint32_t mrP, uint32_t mpP, uint32_t mrM, uint32_t mpM, uint32_t* cP, uint32_t* pxP,
               uint32_t* szP, uint8_t* lvP, uint32_t* bxP, float* ctP, uint32_t* cM, uint32_t* pxM, uint32_t* szM,
               uint8_t* lvM, uint32_t* bxM, float* ctM),
              h, src, w, ht, stride, mrP, mpP, mrM, mpM, cP, pxP, szP, lvP, bxP, ctP, cM, pxM, szM, lvM, bxM, ctM)
#undef HBX_MSER_PAIR
#undef HBX_MSER_IMAGE
#undef HBX_MSER_V2
#undef HBX_MSER_EXT_V2

// ---- Entry points ---------------------------------------------------------------------

HBX_API int32_t hbxMserInit(uint32_t width, uint32_t height, uint32_t delta, uint32_t minArea, uint32_t maxArea,
                            float maxVariation, float minDiversity, hbxMser** handle) {
  // The Call object is made before the arguments are checked, here and in the entry points below.
  hbx::Call op(__func__, hbx::slot::hbxMserInit);
  if (!handle) return 0;
  return op.run<decltype(hbxMserInitFxpC)>(width, height, delta, minArea, maxArea, maxVariation, minDiversity, handle);
}

HBX_API int32_t hbxMserNN8Init(uint32_t width, uint32_t height, uint32_t delta, uint32_t minArea, uint32_t maxArea,
                               float maxVariation, float minDiversity, hbxMser** handle) {
  hbx::Call op(__func__, hbx::slot::hbxMserNN8Init);
  if (!handle) return 0;
  return op.run<decltype(hbxMserNN8InitC)>(width, height, delta, minArea, maxArea, maxVariation, minDiversity, handle);
}

HBX_API void hbxMserRelease(hbxMser* handle) {
  hbx::Call op(__func__, hbx::slot::hbxMserRelease);
  if (!handle) return op.reject("null handle");
  op.run<decltype(hbxMserReleaseFxpC)>(handle);
}

HBX_API void hbxMseru8(hbxMser* h, const uint8_t* src, uint32_t w, uint32_t ht, uint32_t stride, uint32_t maxRegions,
                       uint32_t* pixels, uint32_t* sizes, uint32_t maxPixels, uint32_t* count) {
  // A stride of 0 means packed rows. It has to be replaced before the Call below, whose DSP flag
  // tests the stride.
  if (!stride) stride = w;
  hbx::Call op(__func__, hbx::slot::hbxMseru8,
               {.dsp = hbx::misaligned({src, pixels, sizes, count}, 8) || !hbx::multipleOf(stride, 8)});
  // Sizes, kind and stride are not tested here; the implementations above do that in detect and
  // then report 0 regions.
  if (!h || !src || !pixels || !sizes || !count) return op.reject("null pointer");
  op.run<decltype(hbxMseru8FxpSTC)>(h, src, w, ht, stride, maxRegions, pixels, sizes, maxPixels, count);
}

HBX_API void hbxMserExtu8(hbxMser* h, const uint8_t* src, uint32_t w, uint32_t ht, uint32_t stride, uint32_t maxRegions,
                          uint32_t* pixels, uint32_t* sizes, uint32_t* count, uint32_t maxPixels, uint32_t* left,
                          uint32_t* top, uint32_t* right, uint32_t* bottom) {
  if (!stride) stride = w;
  hbx::Call op(__func__, hbx::slot::hbxMserExtu8,
               {.dsp = hbx::misaligned({src, pixels, sizes, count, left, top, right, bottom}, 8) ||
                       !hbx::multipleOf(stride, 8)});
  // This form requires all four box arrays, whereas the code behind it would also work without
  // them.
  if (!h || !src || !pixels || !sizes || !count || !left || !top || !right || !bottom) return op.reject("null pointer");
  op.run<decltype(hbxMserExtu8FxpSTC)>(h, src, w, ht, stride, maxRegions, pixels, sizes, count, maxPixels, left, top,
                                       right, bottom);
}

namespace {

// The 4- and 8-connected entry points of one form differ only in their slot.
int32_t v2Entry(const char* name, hbx::SlotRef slot, hbxMser* h, const uint8_t* src, uint32_t w, uint32_t ht,
                uint32_t stride, uint32_t maxRegions, uint32_t* pixels, uint32_t* sizes, uint8_t* levels,
                uint32_t maxPixels, uint8_t* polarity) {
  if (!stride) stride = w;
  // The name comes from the caller, since __func__ here would give v2Entry instead of the public
  // function.
  hbx::Call op(name, slot,
               {.dsp = hbx::misaligned({src, pixels, levels, polarity, sizes}, 8) || !hbx::multipleOf(stride, 8)});
  if (!h || !src || !pixels || !sizes || !levels || !polarity) return 0;
  // Both connectivities share this signature, so one decltype serves for them; the slot decides
  // which is run.
  return op.run<decltype(hbxMseru8_v2STC)>(h, src, w, ht, stride, maxRegions, pixels, sizes, levels, maxPixels,
                                           polarity);
}

int32_t extV2Entry(const char* name, hbx::SlotRef slot, hbxMser* h, const uint8_t* src, uint32_t w, uint32_t ht,
                   uint32_t stride, uint32_t maxRegions, uint32_t* pixels, uint32_t* sizes, uint8_t* levels,
                   uint32_t maxPixels, uint32_t* left, uint32_t* top, uint32_t* right, uint32_t* bottom,
                   uint8_t* polarity) {
  if (!stride) stride = w;
  hbx::Call op(name, slot,
               {.dsp = hbx::misaligned({src, pixels, levels, left, sizes, top, right, bottom, polarity}, 8) ||
                       !hbx::multipleOf(stride, 8)});
  // On a null argument the result is 0 and no output is written.
  if (!h || !src || !pixels || !sizes || !levels || !left || !top || !right || !bottom || !polarity) return 0;
  return op.run<decltype(hbxMserExtu8_v2STC)>(h, src, w, ht, stride, maxRegions, pixels, sizes, levels, maxPixels, left,
                                              top, right, bottom, polarity);
}

}  // namespace

HBX_API int32_t hbxMseru8_v2(hbxMser* h, const uint8_t* src, uint32_t w, uint32_t ht, uint32_t stride,
                             uint32_t maxRegions, uint32_t* pixels, uint32_t* sizes, uint8_t* levels,
                             uint32_t maxPixels, uint8_t* polarity) {
  return v2Entry(__func__, hbx::slot::hbxMseru8_v2, h, src, w, ht, stride, maxRegions, pixels, sizes, levels, maxPixels,
                 polarity);
}

HBX_API int32_t hbxMserNN8u8(hbxMser* h, const uint8_t* src, uint32_t w, uint32_t ht, uint32_t stride,
                             uint32_t maxRegions, uint32_t* pixels, uint32_t* sizes, uint8_t* levels,
                             uint32_t maxPixels, uint8_t* polarity) {
  return v2Entry(__func__, hbx::slot::hbxMserNN8u8, h, src, w, ht, stride, maxRegions, pixels, sizes, levels, maxPixels,
                 polarity);
}

HBX_API int32_t hbxMserExtu8_v2(hbxMser* h, const uint8_t* src, uint32_t w, uint32_t ht, uint32_t stride,
                                uint32_t maxRegions, uint32_t* pixels, uint32_t* sizes, uint8_t* levels,
                                uint32_t maxPixels, uint32_t* left, uint32_t* top, uint32_t* right, uint32_t* bottom,
                                uint8_t* polarity) {
  return extV2Entry(__func__, hbx::slot::hbxMserExtu8_v2, h, src, w, ht, stride, maxRegions, pixels, sizes, levels,
                    maxPixels, left, top, right, bottom, polarity);
}

HBX_API int32_t hbxMserExtNN8u8(hbxMser* h, const uint8_t* src, uint32_t w, uint32_t ht, uint32_t stride,
                                uint32_t maxRegions, uint32_t* pixels, uint32_t* sizes, uint8_t* levels,
                                uint32_t maxPixels, uint32_t* left, uint32_t* top, uint32_t* right, uint32_t* bottom,
                                uint8_t* polarity) {
  return extV2Entry(__func__, hbx::slot::hbxMserExtNN8u8, h, src, w, ht, stride, maxRegions, pixels, sizes, levels,
                    maxPixels, left, top, right, bottom, polarity);
}

HBX_API int32_t hbxMserExtu8_v3(hbxMser* h, const uint8_t* src, uint32_t w, uint32_t ht, uint32_t stride,
                                uint32_t maxRegions, uint32_t* pixels, uint32_t* sizes, uint8_t* levels,
                                uint8_t* polarity, uint32_t maxPixels, uint32_t* left, uint32_t* top, uint32_t* right,
                                uint32_t* bottom, float* centroids) {
  if (!stride) stride = w;
  hbx::Call op(
      __func__, hbx::slot::hbxMserExtu8_v3,
      {.dsp = hbx::misaligned({src, pixels, sizes, levels, polarity, left, top, right, bottom, centroids}, 8) ||
              !hbx::multipleOf(stride, 8)});
  // Unlike the void forms, which call op.reject, the forms that return a count answer a null
  // pointer with 0.
  if (!h || !src || !pixels || !sizes || !levels || !polarity || !left || !top || !right || !bottom || !centroids)
    return 0;
  return op.run<decltype(hbxMserExtu8_v3STC)>(h, src, w, ht, stride, maxRegions, pixels, sizes, levels, polarity,
                                              maxPixels, left, top, right, bottom, centroids);
}

HBX_API int32_t hbxMserSplitExtu8(hbxMser* h, const uint8_t* src, uint32_t w, uint32_t ht, uint32_t stride,
                                  uint32_t maxRegionsPlus, uint32_t maxPixelsPlus, uint32_t maxRegionsMinus,
                                  uint32_t maxPixelsMinus, uint32_t* countPlus, uint32_t* pixelsPlus,
                                  uint32_t* sizesPlus, uint8_t* levelsPlus, uint32_t* boxesPlus, float* centroidsPlus,
                                  uint32_t* countMinus, uint32_t* pixelsMinus, uint32_t* sizesMinus,
                                  uint8_t* levelsMinus, uint32_t* boxesMinus, float* centroidsMinus) {
  if (!stride) stride = w;
  hbx::Call op(__func__, hbx::slot::hbxMserSplitExtu8,
               {.dsp = hbx::misaligned({src, countPlus, pixelsPlus, sizesPlus, levelsPlus, boxesPlus, centroidsPlus,
                                        countMinus, pixelsMinus, sizesMinus, levelsMinus, boxesMinus, centroidsMinus},
                                       8) ||
                       !hbx::multipleOf(stride, 8) || !hbx::multipleOf(maxPixelsPlus, 8) ||
                       !hbx::multipleOf(maxRegionsMinus, 8)});
  // Refused calls leave *countPlus and *countMinus as they were, so a caller should not read them
  // after passing a null pointer.
  if (!h || !src || !countPlus || !pixelsPlus || !sizesPlus || !levelsPlus || !boxesPlus || !centroidsPlus ||
      !countMinus || !pixelsMinus || !sizesMinus || !levelsMinus || !boxesMinus || !centroidsMinus)
    return 0;
  return op.run<decltype(hbxMserSplitExtu8STC)>(h, src, w, ht, stride, maxRegionsPlus, maxPixelsPlus, maxRegionsMinus,
                                                maxPixelsMinus, countPlus, pixelsPlus, sizesPlus, levelsPlus, boxesPlus,
                                                centroidsPlus, countMinus, pixelsMinus, sizesMinus, levelsMinus,
                                                boxesMinus, centroidsMinus);
}

#endif  // HWY_ONCE

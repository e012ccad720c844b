// Contour drawing on grey, planar and interleaved images: the selected contour records become
// 8-connected lines of thickness 1, clipped to the image.
#include <cstdint>

#include "runtime/entry.h"

namespace {

// Where and how the edges of a contour land: up to three channels, each its own base pointer
// (planes) or the same row with a channel offset (interleaved).
struct EdgePen {
  // Only the first `channels` entries are used. plot applies one byte offset to every used base,
  // so all planes must share width, height and stride.
  uint8_t* base[3];
  uint8_t value[3];
  int channels;
  uint32_t pixelBytes;
  uint32_t width, height, stride;
  // Kept in 64 bits so that a uint32_t coordinate plus a negative offset gives a true negative
  // position instead of wrapping.
  int64_t offsetX, offsetY;
  bool closed;
};

// The bound keeps the products in lineAfterStart within int64_t: a coordinate difference is at
// most 2^31 and the first visible step about 2^30, so 2 * lo * m stays near 2^62.
constexpr int64_t kReach = int64_t{1} << 30;  // ends beyond this are not drawn

// Every pixel write goes through this clip, so callers may pass positions outside the image. The
// negative tests must come before the casts to size_t, which would turn -1 into a huge offset.
inline void plot(const EdgePen& pen, int64_t x, int64_t y) {
  if (x < 0 || y < 0 || x >= pen.width || y >= pen.height) return;
  const size_t at = static_cast<size_t>(y) * pen.stride + static_cast<size_t>(x) * pen.pixelBytes;
  for (int c = 0; c < pen.channels; ++c) pen.base[c][at] = pen.value[c];
}

// The pixels of the line from (x0, y0) to (x1, y1) after the first one.
void lineAfterStart(const EdgePen& pen, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  const int64_t dx = x1 - x0, dy = y1 - y0;
  const int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  // A tie counts as x-major; with m == n each step then moves one pixel on both axes.
  const bool xMajor = adx >= ady;
  const int64_t n = xMajor ? adx : ady, m = xMajor ? ady : adx;
  // Coincident ends add nothing, as the start is already drawn, and returning here also keeps 2 *
  // n from being a zero divisor below.
  if (n == 0) return;
  const int64_t sMajor = (xMajor ? dx : dy) < 0 ? -1 : 1, sMinor = (xMajor ? dy : dx) < 0 ? -1 : 1;
  const int64_t major0 = xMajor ? x0 : y0, minor0 = xMajor ? y0 : x0;
  const int64_t majorLimit = xMajor ? pen.width : pen.height;
  // Steps i in 1..n whose major coordinate lies inside the image.
  int64_t lo = 1, hi = n;
  // Clipping the step range up front bounds the loop by the image size rather than the line
  // length. With major0 = -5, n = 20 and a limit of 10, lo becomes 5 and hi 14, which land on
  // coordinates 0 to 9.
  if (sMajor > 0) {
    if (major0 + lo < 0) lo = -major0;
    if (major0 + hi > majorLimit - 1) hi = majorLimit - 1 - major0;
  } else {
    // The same clip mirrored for a line running towards lower coordinates: position falls as i
    // grows, so the far edge sets lo and zero sets hi.
    if (major0 - lo > majorLimit - 1) lo = major0 - (majorLimit - 1);
    if (major0 - hi < 0) hi = major0;
  }
  // The line misses the image along its major axis; a limit of 0 also ends here.
  if (lo > hi) return;
  // Minor offset of step i: round(i m / n), halves away from the start, carried as a
  // remainder so each step costs an addition.
  int64_t k = (2 * lo * m + n) / (2 * n), r = (2 * lo * m + n) % (2 * n);
  // From (0, 0) to (5, 2), n = 5 and m = 2 start with k = 0, r = 9, and the loop plots (1,0),
  // (2,1), (3,1), (4,2), (5,2). Starting k and r from lo rather than from 1 keeps a clipped line
  // on the same pixels as the unclipped one.
  for (int64_t i = lo; i <= hi; ++i) {
    // The minor coordinate is not clipped in advance; plot drops the steps that leave the image on
    // that axis.
    const int64_t major = major0 + sMajor * i, minor = minor0 + sMinor * k;
    if (xMajor)
      plot(pen, major, minor);
    else
      plot(pen, minor, major);
    r += 2 * m;
    // Since m <= n and r < 2 * n before the addition, this runs at most once per step, so k grows
    // by 0 or 1 and the line stays 8-connected.
    while (r >= 2 * n) {
      r -= 2 * n;
      ++k;
    }
  }
}

// Draws one contour of n points stored as x, y pairs, so p must hold 2 * n values. Each vertex is
// plotted by the edge that ends there, which is why the first one needs its own plot.
void drawChain(const EdgePen& pen, const uint32_t* p, uint32_t n) {
  if (!p || !n) return;
  auto px = [&](uint32_t i) { return int64_t{p[2 * size_t{i}]} + pen.offsetX; };
  auto py = [&](uint32_t i) { return int64_t{p[2 * size_t{i} + 1]} + pen.offsetY; };
  auto inReach = [](int64_t v) { return v >= -kReach && v <= kReach; };
  // Also what makes a single-point contour visible, since it has no edges.
  plot(pen, px(0), py(0));
  // A closed contour has one more edge, from the last point back to the first. With two points
  // that edge retraces the first, and as halves round away from each start it can add pixels:
  // (0,0) to (2,1) passes (1,1), the way back passes (1,0).
  const uint32_t edges = pen.closed && n > 1 ? n : n - 1;
  bool startDrawn = true;  // each line draws its end; its start came with the line before
  for (uint32_t e = 0; e < edges; ++e) {
    const uint32_t a = e, b = e + 1 == n ? 0 : e + 1;
    const int64_t x0 = px(a), y0 = py(a), x1 = px(b), y1 = py(b);
    // A skipped edge leaves its end point undrawn, so the flag tells the next drawable edge to
    // plot its own start.
    if (!inReach(x0) || !inReach(y0) || !inReach(x1) || !inReach(y1)) {
      startDrawn = false;
      continue;
    }
    if (!startDrawn) plot(pen, x0, y0);
    startDrawn = true;
    lineAfterStart(pen, x0, y0, x1, y1);
  }
}

// Walks the selected contours (see the public header) and draws each through the pen.
void ihbxRetrieveAllEdges(int32_t contourIdx, int32_t maxLevel, const uint32_t* contourCount,
                          const uint32_t* pointCounts, const uint32_t* const* contourStarts,
                          const int32_t* hierarchy, const EdgePen& pen) {
  const uint32_t count = *contourCount;
  const auto draw = [&](uint32_t c) { drawChain(pen, contourStarts[c], pointCounts[c]); };
  // An index past the last contour draws nothing, while a negative index selects all contours.
  if (contourIdx >= 0 && static_cast<uint32_t>(contourIdx) >= count) return;
  // Without a hierarchy or with no levels to descend, nesting is ignored: either the one contour
  // or all of them in index order.
  if (!hierarchy || maxLevel <= 0) {
    if (contourIdx >= 0) return draw(static_cast<uint32_t>(contourIdx));
    for (uint32_t c = 0; c < count; ++c) draw(c);
    return;
  }
  // Each contour has four hierarchy entries, of which 0 is read as next sibling, 2 as first child
  // and 3 as parent. Values outside 0..count - 1 become -1, so a followed link always indexes
  // within the arrays.
  const auto link = [&](uint32_t c, int field) -> int64_t {
    const int32_t v = hierarchy[4 * size_t{c} + field];
    return v >= 0 && static_cast<uint32_t>(v) < count ? v : -1;
  };
  // Stops walks over cyclic links. A well-formed forest spends at most one unit per contour
  // visited and one per climb, under 2 * count in total, so the limit never cuts it short. All
  // walks of one call share it.
  uint64_t budget = 4 * uint64_t{count} + 4;
  // Draws root and its descendants parent first, down to maxLevel levels below it, using the links
  // themselves instead of a stack.
  const auto walk = [&](uint32_t root) {
    uint32_t node = root;
    int32_t depth = 0;
    draw(node);
    while (budget) {
      --budget;
      // The root is at depth 0, so maxLevel 1 draws it and its children but no grandchildren.
      const int64_t child = depth < maxLevel ? link(node, 2) : -1;
      if (child >= 0) {
        node = static_cast<uint32_t>(child);
        ++depth;
        draw(node);
        continue;
      }
      // Next sibling, climbing while a level is exhausted; the root's siblings are not its.
      for (;;) {
        // Must precede the sibling lookup; otherwise choosing one contour would also draw the
        // contours beside it.
        if (depth == 0) return;
        const int64_t next = link(node, 0);
        if (next >= 0) {
          node = static_cast<uint32_t>(next);
          draw(node);
          break;
        }
        const int64_t parent = link(node, 3);
        // The budget is tested before it is lowered, because the unsigned counter would wrap from
        // 0 to a huge value.
        if (parent < 0 || !budget) return;
        --budget;
        node = static_cast<uint32_t>(parent);
        --depth;
      }
    }
  };
  if (contourIdx >= 0) return walk(static_cast<uint32_t>(contourIdx));
  // Starts only at contours with a negative parent entry; nested ones are reached through their
  // ancestors, or left out when deeper than maxLevel.
  for (uint32_t c = 0; c < count && budget; ++c)
    if (hierarchy[4 * size_t{c} + 3] < 0) walk(c);
}

// Leaves channels at 0, with which plot writes nothing; the caller must fill base, value and
// channels before drawing.
EdgePen makePen(uint32_t width, uint32_t height, uint32_t stride, int32_t offsetX, int32_t offsetY, uint32_t closed) {
  EdgePen pen{};
  pen.width = width;
  pen.height = height;
  pen.stride = stride;
  pen.offsetX = offsetX;
  pen.offsetY = offsetY;
  pen.closed = closed != 0;
  pen.pixelBytes = 1;
  return pen;
}

}  // namespace

extern "C" void hbxDrawContouru8C(uint8_t* dst, uint32_t width, uint32_t height, uint32_t dstStride, int32_t contourIdx,
                                  int32_t maxLevel, const uint32_t* contourCount, const uint32_t* pointCounts,
                                  const uint32_t* /*holeFlags*/, const uint32_t* const* contourStarts,
                                  const int32_t* hierarchy, int32_t offsetX, int32_t offsetY, uint8_t value,
                                  uint32_t closed) {
  EdgePen pen = makePen(width, height, dstStride, offsetX, offsetY, closed);
  pen.base[0] = dst;
  pen.value[0] = value;
  pen.channels = 1;
  ihbxRetrieveAllEdges(contourIdx, maxLevel, contourCount, pointCounts, contourStarts, hierarchy, pen);
}

extern "C" void hbxDrawContourPlanaru8C(uint8_t* dst, uint32_t width, uint32_t height, uint32_t dstStride,
                                        int32_t contourIdx, int32_t maxLevel, const uint32_t* contourCount,
                                        const uint32_t* pointCounts, const uint32_t* /*holeFlags*/,
                                        const uint32_t* const* contourStarts, const int32_t* hierarchy,
                                        int32_t offsetX, int32_t offsetY, uint8_t value, uint32_t closed,
                                        uint8_t* plane2, uint8_t value2, uint8_t* plane3, uint8_t value3) {
  EdgePen pen = makePen(width, height, dstStride, offsetX, offsetY, closed);
  uint8_t* const planes[3] = {dst, plane2, plane3};
  const uint8_t values[3] = {value, value2, value3};
  // Null planes are skipped and the rest packed to the front, so dst and plane3 alone give two
  // channels with value3 in slot 1. The increment sits in the second assignment so that both use
  // the same slot.
  for (int c = 0; c < 3; ++c) {
    if (!planes[c]) continue;
    pen.base[pen.channels] = planes[c];
    pen.value[pen.channels++] = values[c];
  }
  ihbxRetrieveAllEdges(contourIdx, maxLevel, contourCount, pointCounts, contourStarts, hierarchy, pen);
}

extern "C" void hbxDrawContourInterleavedu8C(uint8_t* dst, uint32_t width, uint32_t height, uint32_t dstStride,
                                             int32_t contourIdx, int32_t maxLevel, const uint32_t* contourCount,
                                             const uint32_t* pointCounts, const uint32_t* /*holeFlags*/,
                                             const uint32_t* const* contourStarts, const int32_t* hierarchy,
                                             int32_t offsetX, int32_t offsetY, uint8_t value, uint32_t closed,
                                             const void* /*reserved2*/, uint8_t value2, const void* /*reserved3*/,
                                             uint8_t value3) {
  EdgePen pen = makePen(width, height, dstStride, offsetX, offsetY, closed);
  pen.pixelBytes = 3;
  pen.channels = 3;
  // Channel c of pixel x then lies at y * stride + 3 * x + c.
  for (int c = 0; c < 3; ++c) pen.base[c] = dst + c;
  pen.value[0] = value;
  pen.value[1] = value2;
  pen.value[2] = value3;
  ihbxRetrieveAllEdges(contourIdx, maxLevel, contourCount, pointCounts, contourStarts, hierarchy, pen);
}

// ---- Entry points ---------------------------------------------------------------------

namespace {
// The one rule of the drawing rows, applied whatever the checks switch says.
hbx::Route drawRoute(const uint8_t* dst, const void* starts, uint32_t dstStride, uint32_t width) {
  const bool broken =
      !hbx::aligned(dst, 16) || !hbx::aligned(starts, 16) || !hbx::multipleOf(dstStride, 8) || dstStride < width;
  return {.gpu = broken, .dspAlways = broken};
}
}  // namespace

HBX_API void hbxDrawContouru8(uint8_t* dst, uint32_t width, uint32_t height, uint32_t dstStride, int32_t contourIdx,
                              int32_t maxLevel, const uint32_t* contourCount, const uint32_t* pointCounts,
                              const uint32_t* holeFlags, const uint32_t* const* contourStarts,
                              const int32_t* hierarchy, int32_t offsetX, int32_t offsetY, uint8_t value,
                              uint32_t closed) {
  // Stride 0 means tightly packed rows. It is resolved before drawRoute, which would otherwise see
  // a stride below width.
  if (!dstStride) dstStride = width;
  hbx::Call op(__func__, hbx::slot::hbxDrawContouru8, drawRoute(dst, contourStarts, dstStride, width));
  // hierarchy may be null: the contours are then drawn without regard to nesting.
  if (!dst || !contourCount || !pointCounts || !contourStarts) return op.reject("null pointer");
  if (dstStride < width) return op.reject("destination stride below width");
  op.run<decltype(hbxDrawContouru8C)>(dst, width, height, dstStride, contourIdx, maxLevel, contourCount, pointCounts,
                                      holeFlags, contourStarts, hierarchy, offsetX, offsetY, value, closed);
}

HBX_API void hbxDrawContourPlanaru8(uint8_t* dst, uint32_t width, uint32_t height, uint32_t dstStride,
                                    int32_t contourIdx, int32_t maxLevel, const uint32_t* contourCount,
                                    const uint32_t* pointCounts, const uint32_t* holeFlags,
                                    const uint32_t* const* contourStarts, const int32_t* hierarchy, int32_t offsetX,
                                    int32_t offsetY, uint8_t value, uint32_t closed, uint8_t* plane2,
                                    uint8_t value2, uint8_t* plane3, uint8_t value3) {
  if (!dstStride) dstStride = width;
  hbx::Call op(__func__, hbx::slot::hbxDrawContourPlanaru8, drawRoute(dst, contourStarts, dstStride, width));
  // plane2 and plane3 are not required, since a null plane is left out of the drawing.
  if (!dst || !contourCount || !pointCounts || !contourStarts) return op.reject("null pointer");
  if (dstStride < width) return op.reject("destination stride below width");
  op.run<decltype(hbxDrawContourPlanaru8C)>(dst, width, height, dstStride, contourIdx, maxLevel, contourCount,
                                            pointCounts, holeFlags, contourStarts, hierarchy, offsetX, offsetY,
                                            value, closed, plane2, value2, plane3, value3);
}

HBX_API void hbxDrawContourInterleavedu8(uint8_t* dst, uint32_t width, uint32_t height, uint32_t dstStride,
                                         int32_t contourIdx, int32_t maxLevel, const uint32_t* contourCount,
                                         const uint32_t* pointCounts, const uint32_t* holeFlags,
                                         const uint32_t* const* contourStarts, const int32_t* hierarchy,
                                         int32_t offsetX, int32_t offsetY, uint8_t value, uint32_t closed,
                                         const void* reserved2, uint8_t value2, const void* reserved3,
                                         uint8_t value3) {
  // Computed in 64 bits because 3 * width can pass UINT32_MAX. A zero stride then stays 0 and
  // fails the comparison with rowBytes below.
  const uint64_t rowBytes = 3 * uint64_t{width};
  if (!dstStride && rowBytes <= UINT32_MAX) dstStride = static_cast<uint32_t>(rowBytes);
  hbx::Call op(__func__, hbx::slot::hbxDrawContourInterleavedu8, drawRoute(dst, contourStarts, dstStride, width));
  if (!dst || !contourCount || !pointCounts || !contourStarts) return op.reject("null pointer");
  if (dstStride < rowBytes) return op.reject("destination stride below 3 x width");
  op.run<decltype(hbxDrawContourInterleavedu8C)>(dst, width, height, dstStride, contourIdx, maxLevel, contourCount,
                                                 pointCounts, holeFlags, contourStarts, hierarchy, offsetX, offsetY,
                                                 value, closed, reserved2, value2, reserved3, value3);
}

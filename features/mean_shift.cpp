// Mean shift and adaptive window tracking on weight images: the window moves to the centroid
// of the weights under it until the move is small; the adaptive tracker then sizes and turns
// the window from the second moments around the centroid.
#include <algorithm>
#include <cmath>
#include <type_traits>

#include "runtime/entry.h"

namespace {

// Raw moments of the weights in a rectangle, in the rectangle's coordinates.
struct Moments {
  // momentsOf adds row by row, so the zeros are needed; when second-order terms are not asked for,
  // m20, m11 and m02 stay 0.
  double m00 = 0, m10 = 0, m01 = 0, m20 = 0, m11 = 0, m02 = 0;
};

template <class T>
struct Image {
  const uint8_t* base;
  int32_t w, h;
  uint32_t stride;  // bytes; rows step by whole elements
  // The byte stride is divided first, so a stride of 10 over 4-byte weights steps 2 elements, or 8
  // bytes. y must not be negative.
  const T* row(int32_t y) const { return reinterpret_cast<const T*>(base) + size_t{stride / sizeof(T)} * y; }
};

// Row sums in integers for 8-bit weights (exact, and what keeps the loop fast: 32 bits while
// 255 * x^2 summed over a row fits), in double otherwise. Second-order moments only when asked.
template <bool Second, class S, class T>
void rowSums(const T* p, int32_t n, S& s0, S& s1, S& s2) {
  s0 = s1 = s2 = 0;
  for (int32_t x = 0; x < n; ++x) {
    const S v = static_cast<S>(p[x]), vx = v * static_cast<S>(x);
    s0 += v, s1 += vx;
    if (Second) s2 += vx * static_cast<S>(x);
  }
}

// Reads the rectangle without bounds checks, so r must already lie inside the image: meanShift
// passes a clipped window, adaptiveTrack a trimmed one.
template <bool Second, class T>
Moments momentsOf(const Image<T>& im, const hbxTrackWindow& r) {
  Moments m;
  // Worst cases in 32 bits: 255 * (0 + 1 + .. + 4095) = 2138572800, and for second order 255 * (0
  // + 1 + 4 + .. + 179^2) = 491596650, both below 2^32. Wider windows use 64-bit sums.
  const bool narrow = std::is_same_v<T, uint8_t> && r.width <= (Second ? 180 : 4096);
  for (int32_t y = 0; y < r.height; ++y) {
    const T* p = im.row(r.y + y) + r.x;
    double d0, d1, d2;
    if constexpr (std::is_same_v<T, uint8_t>) {
      if (narrow) {
        uint32_t s0, s1, s2;
        rowSums<Second>(p, r.width, s0, s1, s2);
        d0 = s0, d1 = s1, d2 = s2;
      } else {
        uint64_t s0, s1, s2;
        rowSums<Second>(p, r.width, s0, s1, s2);
        d0 = static_cast<double>(s0), d1 = static_cast<double>(s1), d2 = static_cast<double>(s2);
      }
    } else {
      rowSums<Second>(p, r.width, d0, d1, d2);
    }
    // y is constant along a row, so the moments in y come from the row's x sums times y, and the
    // inner loop needs no y terms.
    m.m00 += d0, m.m10 += d1, m.m01 += d0 * y;
    if (Second) m.m20 += d2, m.m11 += d1 * y, m.m02 += d0 * y * y;
  }
  return m;
}

// In the default rounding mode 2.5 gives 2 and -0.5 gives 0. The cast checks no range, so the
// value must already fit int32_t.
int32_t roundHalfEven(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

// The window clipped to the image; an empty one is put at the image centre, 1 x 1 at least.
hbxTrackWindow clipped(hbxTrackWindow r, int32_t w, int32_t h) {
  // 64-bit edges keep r.x + r.width from overflowing. With w = 100, x = -5 and width 20 leave 0 ..
  // 15, so width 15; x = 120 gives x1 = 100 <= x0 and takes the centre.
  const int64_t x0 = std::max<int64_t>(r.x, 0), y0 = std::max<int64_t>(r.y, 0);
  const int64_t x1 = std::min<int64_t>(int64_t{r.x} + r.width, w), y1 = std::min<int64_t>(int64_t{r.y} + r.height, h);
  if (x1 <= x0 || y1 <= y0) return {w / 2, h / 2, 1, 1};
  return {static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(x1 - x0),
          static_cast<int32_t>(y1 - y0)};
}

// Moves *window; returns the number of moves made before it stopped (0 also when the window
// was unusable or held no weight).
template <class T>
int32_t meanShift(const Image<T>& im, hbxTrackWindow* window, uint32_t maxIterations, int32_t eps) {
  if (im.w <= 0 || im.h <= 0 || window->width <= 0 || window->height <= 0) return 0;
  // Uniform weights put the centroid at (width - 1) / 2, so cx is -0.5, which rounds to 0 and
  // leaves the window still.
  const double halfW = clipped(*window, im.w, im.h).width * 0.5, halfH = clipped(*window, im.w, im.h).height * 0.5;
  // An eps of 1 stops on a pass without movement. With eps <= 0 the limit is 0, no squared
  // distance is below it, and the loop runs to n unless the weights end it.
  const int64_t eps2 = eps > 0 ? int64_t{eps} * eps : 0;
  const uint32_t n = std::max(maxIterations, 1u);
  hbxTrackWindow r = *window;
  uint32_t i = 0;
  for (; i < n; ++i) {
    r = clipped(r, im.w, im.h);
    const Moments m = momentsOf<false>(im, r);
    // Signed weights can cancel to almost nothing, and the division below needs a real total.
    // Leaving here still stores the clipped window.
    if (std::fabs(m.m00) < 1e-300 || !std::isfinite(m.m00)) break;
    const double cx = m.m10 / m.m00 - halfW, cy = m.m01 / m.m00 - halfH;
    if (!std::isfinite(cx) || !std::isfinite(cy) || std::fabs(cx) > 1e9 || std::fabs(cy) > 1e9) break;
    // r is clipped, so im.w - r.width is at least 0 and the bounds std::clamp gets are in order.
    const int64_t nx = std::clamp<int64_t>(int64_t{r.x} + roundHalfEven(cx), 0, im.w - r.width);
    const int64_t ny = std::clamp<int64_t>(int64_t{r.y} + roundHalfEven(cy), 0, im.h - r.height);
    const int64_t dx = nx - r.x, dy = ny - r.y;
    r.x = static_cast<int32_t>(nx), r.y = static_cast<int32_t>(ny);
    // The distance is taken after the clamp, so a window pressed against the border counts as
    // still. The break skips ++i: a stop on the third pass returns 2, although that pass's move is
    // kept.
    if (dx * dx + dy * dy < eps2) break;
  }
  *window = r;
  return static_cast<int32_t>(i);
}

// Mean shift, then the window widened by a margin, its moments giving the box and the next
// window. A window without weight gives a zero box.
template <class T>
int32_t adaptiveTrack(const Image<T>& im, hbxTrackWindow* window, uint32_t maxIterations, int32_t eps,
                      hbxTrackBox* box) {
  constexpr int32_t kMargin = 10;
  *box = {};
  const int32_t moves = meanShift(im, window, maxIterations, eps);
  if (im.w <= 0 || im.h <= 0 || window->width <= 0 || window->height <= 0) return moves;
  hbxTrackWindow r = *window;
  r.x = std::max(r.x - kMargin, 0);
  r.y = std::max(r.y - kMargin, 0);
  r.width = std::min(r.width + 2 * kMargin, im.w - r.x);
  r.height = std::min(r.height + 2 * kMargin, im.h - r.y);
  const Moments m = momentsOf<true>(im, r);
  // The window stays where meanShift left it and the box stays zero.
  if (std::fabs(m.m00) < 1e-300 || !std::isfinite(m.m00)) return moves;
  const double inv = 1.0 / m.m00, mx = m.m10 * inv, my = m.m01 * inv;
  // Central moments from the raw ones, still scaled by the total weight; a, b and c below are the
  // covariance entries.
  const double mu20 = m.m20 - mx * m.m10, mu11 = m.m11 - mx * m.m01, mu02 = m.m02 - my * m.m01;
  const double a = mu20 * inv, b = mu11 * inv, c = mu02 * inv;
  const double square = std::sqrt(4 * b * b + (a - c) * (a - c));
  // Direction of the larger spread, measured from the x axis. When b = 0 and a < c both arguments
  // are 0 and so is theta; the swap below then turns it by a quarter.
  double theta = std::atan2(2 * b, a - c + square);
  double cs = std::cos(theta), sn = std::sin(theta);
  const double ra = std::max(0.0, cs * cs * mu20 + 2 * cs * sn * mu11 + sn * sn * mu02);
  const double rc = std::max(0.0, sn * sn * mu20 - 2 * cs * sn * mu11 + cs * cs * mu02);
  // Four standard deviations are the full axis of an evenly filled ellipse.
  double length = std::sqrt(ra * inv) * 4, width = std::sqrt(rc * inv) * 4;
  if (length < width) {
    std::swap(length, width);
    std::swap(cs, sn);
    theta = M_PI * 0.5 - theta;
  }
  if (!std::isfinite(length) || length > 1e9) return moves;
  const double fx = mx + r.x, fy = my + r.y;
  const int32_t xc = roundHalfEven(fx), yc = roundHalfEven(fy);
  // The larger projection of the two axes on x, plus 2, capped so that a window centred on xc does
  // not pass the right edge: im.w = 100 and xc = 90 allow 20.
  const int32_t ww = std::min(std::max(roundHalfEven(std::fabs(length * cs)), roundHalfEven(std::fabs(width * sn))) + 2,
                              (im.w - xc) * 2);
  const int32_t wh = std::min(std::max(roundHalfEven(std::fabs(length * sn)), roundHalfEven(std::fabs(width * cs))) + 2,
                              (im.h - yc) * 2);
  hbxTrackWindow next{std::max(0, xc - ww / 2), std::max(0, yc - wh / 2), ww, wh};
  next.width = std::min(im.w - next.x, next.width);
  next.height = std::min(im.h - next.y, next.height);
  *window = next;
  // theta = 0 gives 90 and theta = -pi/4 gives 45. A half turn maps the box onto itself, so the
  // result is brought below 180.
  double angle = (M_PI * 0.5 + theta) * 180.0 / M_PI;
  angle = std::fmod(angle, 360.0);
  if (angle < 0) angle += 360.0;
  if (angle >= 180.0) angle -= 180.0;
  *box = {static_cast<float>(fx), static_cast<float>(fy), static_cast<float>(width), static_cast<float>(length),
          static_cast<float>(angle)};
  return moves;
}

template <class T>
Image<T> image(const void* src, uint32_t w, uint32_t h, uint32_t stride) {
  // Sizes beyond int32 hold no usable window.
  const bool fits = w <= INT32_MAX && h <= INT32_MAX;
  // The zero sizes make meanShift return 0 at its first test and adaptiveTrack leave a zero box.
  return {static_cast<const uint8_t*>(src), fits ? static_cast<int32_t>(w) : 0, fits ? static_cast<int32_t>(h) : 0,
          stride};
}

}  // namespace

#define HBX_MEAN_SHIFT(name, T)                                                                                    \
  extern "C" int32_t name##C(const T* src, uint32_t w, uint32_t h, uint32_t stride, hbxTrackWindow* window,        \
                             uint32_t maxIterations, int32_t eps) {                                                \
    return meanShift(image<T>(src, w, h, stride), window, maxIterations, eps);                                     \
  }
#define HBX_ADA_TRACK(name, T)                                                                                     \
  extern "C" int32_t name##C(const T* src, uint32_t w, uint32_t h, uint32_t stride, hbxTrackWindow* window,        \
                             uint32_t maxIterations, int32_t eps, hbxTrackBox* box) {                              \
    return adaptiveTrack(image<T>(src, w, h, stride), window, maxIterations, eps, box);                            \
  }
HBX_MEAN_SHIFT(hbxMeanShiftu8, uint8_t)
HBX_MEAN_SHIFT(hbxMeanShifts32, int32_t)
HBX_MEAN_SHIFT(hbxMeanShiftf32, float)
HBX_ADA_TRACK(hbxConAdaTracku8, uint8_t)
HBX_ADA_TRACK(hbxConAdaTracks32, int32_t)
HBX_ADA_TRACK(hbxConAdaTrackf32, float)

namespace {

// The level rules of the six: the DSP size rule is a below rule.
template <class T>
hbx::Route rules(const T* src, uint32_t w, uint32_t h, uint32_t stride) {
  const bool below = uint64_t{w} * h < HBX_DSP_MIN_SIZE;
  // A flag is true when the rule of that level is broken, for example gpu for a source that is not
  // 16-byte aligned. The multiple-of-4 stride rule concerns 8-bit weights alone.
  return {.gpu = !hbx::aligned(src, 16) || !hbx::multipleOf(stride, 8),
          .dsp = below || (sizeof(T) == 1 && !hbx::multipleOf(stride, 4))};
}

}  // namespace

// The default stride is set before the rules look at it. The width test is done in 64 bits, so a
// row size that does not fit uint32_t is refused too.
#define HBX_MEAN_SHIFT_EP(name, T)                                                                              \
  HBX_API int32_t name(const T* src, uint32_t width, uint32_t height, uint32_t srcStride, hbxTrackWindow* window, \
                       uint32_t maxIterations, int32_t eps) {                                                    \
    srcStride = srcStride ? srcStride : sizeof(T) * width;                                                      \
    hbx::Call op(__func__, hbx::slot::name, rules(src, width, height, srcStride));                              \
    if (!src || !window || uint64_t{srcStride} < uint64_t{sizeof(T)} * width) return 0;                         \
    return op.run<decltype(name##C)>(src, width, height, srcStride, window, maxIterations, eps);               \
  }
#define HBX_ADA_TRACK_EP(name, T)                                                                               \
  HBX_API int32_t name(const T* src, uint32_t width, uint32_t height, uint32_t srcStride, hbxTrackWindow* window, \
                       uint32_t maxIterations, int32_t eps, hbxTrackBox* box) {                                  \
    srcStride = srcStride ? srcStride : sizeof(T) * width;                                                      \
    hbx::Call op(__func__, hbx::slot::name, rules(src, width, height, srcStride));                              \
    if (!src || !window || !box || uint64_t{srcStride} < uint64_t{sizeof(T)} * width) return 0;                 \
    return op.run<decltype(name##C)>(src, width, height, srcStride, window, maxIterations, eps, box);          \
  }
HBX_MEAN_SHIFT_EP(hbxMeanShiftu8, uint8_t)
HBX_MEAN_SHIFT_EP(hbxMeanShifts32, int32_t)
HBX_MEAN_SHIFT_EP(hbxMeanShiftf32, float)
HBX_ADA_TRACK_EP(hbxConAdaTracku8, uint8_t)
HBX_ADA_TRACK_EP(hbxConAdaTracks32, int32_t)
HBX_ADA_TRACK_EP(hbxConAdaTrackf32, float)

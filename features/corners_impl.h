// Declarations shared by the corner and descriptor files: every implementation of their
// slots, and the transient working memory they take from the heap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>

#include "features/tracked_heap.h"
#include "hobixopt.h"

namespace hbx::corners {

// Zeroed heap memory freed within the call; null when it cannot be had (or for 0 bytes).
class Transient {
 public:
  explicit Transient(size_t bytes)
      : p_(bytes == 0 || (hbxTestFailAllocation && hbxTestFailAllocation(bytes)) ? nullptr : std::calloc(bytes, 1)) {}
  ~Transient() { std::free(p_); }
  Transient(const Transient&) = delete;
  Transient& operator=(const Transient&) = delete;
  template <class T>
  T* as() const { return static_cast<T*>(p_); }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  void* p_;
};


// The circle of radius 3, clockwise from the top.
inline constexpr int8_t kCircle[16][2] = {{0, -3}, {1, -3}, {2, -2}, {3, -1}, {3, 0},  {3, 1},  {2, 2},  {1, 3},
                                          {0, 3},  {-1, 3}, {-2, 2}, {-3, 1}, {-3, 0}, {-3, -1}, {-2, -2}, {-1, -3}};
inline void circleOffsets(int32_t stride, ptrdiff_t off[16]) {
  for (int k = 0; k < 16; ++k) off[k] = ptrdiff_t{kCircle[k][1]} * stride + kCircle[k][0];
}
// cos and sin of `degrees` (reduced modulo 360) in units of 2^-14: the one table every level of
// the rotated copy uses.
void rotationOf(int32_t degrees, int32_t& c, int32_t& s);

// The Harris response map of an 8-bit image (with minEig, the smaller eigenvalue
// ((a + c) - sqrt((a - c)^2 + 4 b^2)) / 2 in its place): R (rStride floats per row) gets w x h
// values, 0 where the block of `block` x `block` gradients does not fit inside the image.
// False when no working memory can be had.
bool harrisMap(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint32_t block, float k, float* R,
               size_t rStride, bool vector, bool minEig = false);

// The rows of that map one at a time, top to bottom (each y once, in increasing order).
class ResponseRows {
 public:
  ResponseRows(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint32_t block, float k, bool vector,
               bool minEig);
  bool ok() const { return !fits_ || static_cast<bool>(ring_); }
  void row(uint32_t y, float* out);  // w values

 private:
  int32_t* plane(int p, uint32_t y) const;
  const uint8_t* src_;
  uint32_t w_, h_, ss_, block_, hb_;
  float k_;
  bool vector_, minEig_;
  uint32_t np_;
  bool fits_;
  Transient ring_;  // block rows of the three gradient products
  uint32_t next_ = 0;  // products of rows below next_ are in the ring
};
float largest(const float* R, uint32_t w, uint32_t h, size_t rStride);

// Local maxima of a response map: values above `threshold` and above every other value within
// `radius` (0 acts as 1), at least `border` pixels from every edge, where the stretched mask
// (if any) is not 0; emit(i, x, y, value) for the first maxCorners in raster order.
struct Pick {
  const float* R;
  size_t rStride;
  uint32_t w, h;
  float threshold;
  uint32_t radius, border;
  const uint8_t* mask;
  uint32_t maskWidth, maskHeight, maxCorners;
  std::function<void(uint32_t, uint32_t, uint32_t, float)> emit;
};
uint32_t pickCorners(const Pick& p);
// In vector lanes: hits[x] = 1 where mid[x] > thr and mid[x] is above each of its 8 neighbours
// (strict) or below none of them, else 0, for x in [1, n - 1) (rows up, mid, down).
void peakRow(const float* up, const float* mid, const float* down, uint32_t n, float thr, bool strict, uint8_t* hits);
// One row of pickCorners: row y from rowOf(y), its neighbours from rowOf; false once full.
bool pickRow(const Pick& p, const std::function<const float*(uint32_t)>& rowOf, uint32_t y, uint32_t& found);

// A maker of the response map with harrisMap's arguments (the vector flag aside).
using MapFn = bool (*)(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint32_t block, float k, float* R,
                       size_t rStride);
// The corners of hbxCornerHarrisu8 from the map that makeMap draws.
void harrisCorners(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint32_t threshold, uint32_t* corners,
                   uint32_t maxCorners, uint32_t* count, uint32_t k, MapFn makeMap);

// The sums of one iteration: a = sum w gx^2, b = sum w gx gy, c = sum w gy^2 and the right-hand
// side bb1 = sum w (gx^2 px + gx gy py), bb2 = sum w (gx gy px + gy^2 py).
struct Normal {
  float a, b, c, bb1, bb2;
};

// The sensitivity of the forms that take none.
inline constexpr float kHarrisK = 0.04f;

}  // namespace hbx::corners

extern "C" {
#define HBX_FAST_PARAMS                                                                                    \
  (const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t threshold, uint32_t border,   \
   uint32_t* corners, uint32_t maxCorners, uint32_t* count)
#define HBX_FAST_MASK_PARAMS                                                                               \
  (const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t threshold, uint32_t border,   \
   uint32_t* corners, uint32_t maxCorners, uint32_t* count, const uint8_t* mask, uint32_t maskWidth,     \
   uint32_t maskHeight)
#define HBX_FAST_SCORE_PARAMS                                                                              \
  (const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t threshold, uint32_t border,   \
   uint32_t* corners, uint32_t* scores, uint32_t maxCorners, uint32_t* count)
#define HBX_FAST_MASK_SCORE_PARAMS                                                                         \
  (const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t threshold, uint32_t border,   \
   uint32_t* corners, uint32_t* scores, uint32_t maxCorners, uint32_t* count, const uint8_t* mask,       \
   uint32_t maskWidth, uint32_t maskHeight)
#define HBX_FAST_SCRATCH_PARAMS                                                                            \
  (const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t threshold, uint32_t border,   \
   uint32_t* corners, uint32_t* scores, uint32_t maxCorners, uint32_t* count, uint32_t flag,             \
   uint8_t* scratch)
#define HBX_FAST_MASK_SCRATCH_PARAMS                                                                       \
  (const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t threshold, uint32_t border,   \
   uint32_t* corners, uint32_t* scores, uint32_t maxCorners, uint32_t* count, const uint8_t* mask,       \
   uint32_t maskWidth, uint32_t maskHeight, uint32_t flag, uint8_t* scratch)

void hbxCornerFast9u8C HBX_FAST_PARAMS;
void hbxCornerFast9u8V HBX_FAST_PARAMS;
void hbxCornerFast10u8C HBX_FAST_PARAMS;
void hbxCornerFast10u8V HBX_FAST_PARAMS;
void hbxCornerFast9InMasku8C HBX_FAST_MASK_PARAMS;
void hbxCornerFast9InMasku8V HBX_FAST_MASK_PARAMS;
void hbxCornerFast10InMasku8C HBX_FAST_MASK_PARAMS;
void hbxCornerFast10InMasku8V HBX_FAST_MASK_PARAMS;
void hbxCornerFast9Scoreu8C HBX_FAST_SCORE_PARAMS;
void hbxCornerFast9InMaskScoreu8C HBX_FAST_MASK_SCORE_PARAMS;
void hbxCornerFast9Scoreu8_v2C HBX_FAST_SCRATCH_PARAMS;
void hbxCornerFast10Scoreu8C HBX_FAST_SCRATCH_PARAMS;
void hbxCornerFast9InMaskScoreu8_v2C HBX_FAST_MASK_SCRATCH_PARAMS;
void hbxCornerFast10InMaskScoreu8C HBX_FAST_MASK_SCRATCH_PARAMS;

int32_t hbxDescriptor17x17u8To36s8C(const uint8_t* patch, int8_t* descriptor, float* invLength);
int32_t hbxDescriptor17x17u8To36s8V(const uint8_t* patch, int8_t* descriptor, float* invLength);
int32_t hbxDescriptorSampledMeanAndVar36f32C(const float* descriptors, uint32_t count, uint32_t step, float* mean,
                                             float* variance, uint32_t* sampled, uint32_t maxSamples);
int32_t hbxDescriptorSampledMeanAndVar36f32V(const float* descriptors, uint32_t count, uint32_t step, float* mean,
                                             float* variance, uint32_t* sampled, uint32_t maxSamples);
#define HBX_HARRIS_PARAMS                                                                                 \
  (const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t threshold, uint32_t* corners, \
   uint32_t maxCorners, uint32_t* count, uint32_t k)
#define HBX_HARRIS_MASK_PARAMS                                                                            \
  (const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t threshold, uint32_t* corners, \
   uint32_t maxCorners, uint32_t* count, uint32_t k, const uint8_t* mask, uint32_t maskWidth,            \
   uint32_t maskHeight)
#define HBX_LOCAL_MAX_PARAMS                                                                              \
  (const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t threshold, uint32_t maxCorners, \
   uint32_t* xs, uint32_t* ys, float* responses)
#define HBX_HARRIS_SCORE_PARAMS                                                                           \
  (const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, float* response, uint32_t responseStride, \
   uint32_t* corners, float* scores, uint32_t maxCorners, uint32_t quality, float k, uint32_t blockSize,  \
   uint32_t* count, uint32_t radius, uint32_t border)
void hbxCornerHarrisu8C HBX_HARRIS_PARAMS;
void hbxCornerHarrisu8V HBX_HARRIS_PARAMS;
void hbxCornerHarrisu8G HBX_HARRIS_PARAMS;
void hbxCornerHarrisAdaptiveu8C HBX_HARRIS_PARAMS;
void hbxCornerHarrisAdaptiveu8V HBX_HARRIS_PARAMS;
void hbxCornerHarrisInMasku8C HBX_HARRIS_MASK_PARAMS;
void hbxCornerHarrisInMasku8V HBX_HARRIS_MASK_PARAMS;
int32_t hbxLocalHarrisMaxu8C HBX_LOCAL_MAX_PARAMS;
int32_t hbxLocalHarrisMaxu8V HBX_LOCAL_MAX_PARAMS;
hbxStatus hbxCornerHarrisScoreu8C HBX_HARRIS_SCORE_PARAMS;
hbxStatus hbxCornerHarrisScoreu8V HBX_HARRIS_SCORE_PARAMS;

#define HBX_MAXIMA_PARAMS                                                                                   \
  (const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t winW, uint32_t winH, uint32_t capacity, \
   uint32_t step, uint32_t threshold, float relative, uint32_t* points, uint32_t* count)
hbxStatus hbxFindMultipleMaximau8C HBX_MAXIMA_PARAMS;
hbxStatus hbxFindMultipleMaximau8V HBX_MAXIMA_PARAMS;

#define HBX_GFTT_PARAMS                                                                                     \
  (const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, float quality, uint32_t maxCorners,            \
   float minDistance, float* corners, float* scores, uint32_t* count)
hbxStatus hbxGoodFeatureToTracku8C HBX_GFTT_PARAMS;
hbxStatus hbxGoodFeatureToTracku8V HBX_GFTT_PARAMS;
#define HBX_SUBPIX_PARAMS                                                                                   \
  (const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t winW, uint32_t winH,                 \
   const float* corners, float epsilon, float* refined, uint32_t* iterations, uint32_t* count)
hbxStatus hbxCornerRefineSubPixu8C HBX_SUBPIX_PARAMS;
hbxStatus hbxCornerRefineSubPixu8V HBX_SUBPIX_PARAMS;

void hbxCopyRotated17x17u8C(const uint8_t* src, uint8_t* patch, int32_t degrees);
void hbxCopyRotated17x17u8V(const uint8_t* src, uint8_t* patch, int32_t degrees);
void hbxCopyRotated17x17u8G(const uint8_t* src, uint8_t* patch, int32_t degrees);
}

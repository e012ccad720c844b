// Euclidean clustering: Lloyd iterations of nearest-centre assignment under squared L2 and
// centre update from the member sums (calc_accumData_), on float or 8-bit vectors; the Normed
// forms work on unit-length rows and keep the centres at unit length.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "features/clustering.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include <cstddef>
#include <cstdint>

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Squared distances of x to `lanes` centres stored dimension by dimension (ct[j * lanes + c]),
// one centre per lane, summed over the dimensions in order: the reference's order exactly.
// 8-bit vectors use 32-bit centres and wrapping 32-bit sums.
template <class T, class X>
void Distances(const X* x, const T* ct, uint32_t dims, uint32_t lanes, T* out) {
  // Goes through the centres one vector at a time and through all dimensions within it. The loads
  // and stores are aligned ones, so ct and out must start on a vector boundary, and lanes must be
  // a multiple of N.
  const hn::ScalableTag<T> d;
  const size_t N = hn::Lanes(d);
  for (size_t c = 0; c < lanes; c += N) {
    auto acc = hn::Zero(d);
    for (uint32_t j = 0; j < dims; ++j) {
      // Mul and Add stay unfused, in keeping with the scalar loop in lloydF.
      const auto e = hn::Sub(hn::Load(d, ct + size_t(j) * lanes + c), hn::Set(d, static_cast<T>(x[j])));
      acc = hn::Add(acc, hn::Mul(e, e));
    }
    hn::Store(acc, d, out + c);
  }
}
// Plain functions around the template, for the exports below to name.
void DistancesF(const float* x, const float* ct, uint32_t dims, uint32_t lanes, float* out) {
  Distances(x, ct, dims, lanes, out);
}
void DistancesU8(const uint8_t* x, const int32_t* ct, uint32_t dims, uint32_t lanes, int32_t* out) {
  Distances(x, ct, dims, lanes, out);
}

// Each dimension gets a single addition, so the result is the same as in the scalar form.
void AccumulateF(const float* x, float* sum, uint32_t dims) {
  const hn::ScalableTag<float> d;
  const size_t N = hn::Lanes(d);
  uint32_t j = 0;
  for (; j + N <= dims; j += static_cast<uint32_t>(N))
    hn::StoreU(hn::Add(hn::LoadU(d, sum + j), hn::LoadU(d, x + j)), d, sum + j);
  for (; j < dims; ++j) sum[j] += x[j];
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "features/corners_impl.h"
#include "features/matching_impl.h"
#include "runtime/dispatch.h"
#include "runtime/entry.h"
#include "runtime/kernels.h"

namespace hbx {
HWY_EXPORT(DistancesF);
HWY_EXPORT(DistancesU8);
HWY_EXPORT(AccumulateF);
}  // namespace hbx

extern "C" {
void calc_accumDataC(const float* x, float* sum, uint32_t dims) {
  for (uint32_t j = 0; j < dims; ++j) sum[j] += x[j];
}
void calc_accumDataV(const float* x, float* sum, uint32_t dims) { HWY_DYNAMIC_DISPATCH(hbx::AccumulateF)(x, sum, dims); }
}

namespace {

// With k = 5, 16 lanes are computed, but only the first 5 results are looked at.
constexpr uint32_t kLanePad = 16;  // centre lanes are padded to a multiple of every vector width

// Rows `stride` bytes apart, the stride rounded down to the element size (0: packed).
template <class T>
const T* rowAt(const void* base, size_t stride, size_t i) {
  return reinterpret_cast<const T*>(static_cast<const unsigned char*>(base) + stride * i);
}
template <class T>
T* rowAt(void* base, size_t stride, size_t i) {
  return reinterpret_cast<T*>(static_cast<unsigned char*>(base) + stride * i);
}
// Rounding down keeps rows aligned to their elements: a stride of 10 bytes with 4-byte floats
// counts as 8.
size_t rowBytes(uint32_t stride, uint32_t dims, size_t element) {
  return stride ? stride / element * element : size_t{dims} * element;
}

// Scales v to unit length (a zero vector stays zero).
void normalise(float* v, uint32_t dims) {
  float s = 0.0f;
  for (uint32_t j = 0; j < dims; ++j) s += v[j] * v[j];
  // Without this return a zero vector would be multiplied by infinity and turn into NaN.
  if (s == 0.0f) return;
  const float inv = 1.0f / std::sqrt(s);
  for (uint32_t j = 0; j < dims; ++j) v[j] *= inv;
}

// Working memory of a elements of `size` bytes plus `extra`, when it can be addressed at all.
bool fits(uint64_t a, uint64_t size, uint64_t extra) {
  // Divides instead of multiplying, so the test itself cannot overflow.
  return a <= (std::numeric_limits<size_t>::max() - extra) / size;
}

// vector selects the dispatched distance kernel; otherwise the scalar loops run.
struct Problem {
  uint32_t dims, n, k, iterations;
  bool vector;
};

// Lloyd iterations over float vectors (rows of `x`, dims floats each, already in working
// form): returns the iterations run, -1 when working memory cannot be had.
int32_t lloydF(const Problem& p, const float* x, const float* init, float* centres, size_t cs, int32_t* labels,
               uint32_t* sizes, float* compactness, float* dist, bool normed) {
  // Rounds k up to whole groups of 16: 20 centres use 32 lanes.
  const uint32_t lanes = (p.k + kLanePad - 1) / kLanePad * kLanePad;
  if (!fits(uint64_t{p.dims} * (uint64_t{p.k} + lanes) + lanes, sizeof(float), 256)) return -1;
  // One block holds the centres by row, the centres by dimension and one row of distances. The 64
  // extra floats leave room to align the second part.
  hbx::corners::Transient work((size_t{p.dims} * p.k + size_t{p.dims} * lanes + lanes + 64) * sizeof(float));
  if (!work) return -1;
  float* c = work.as<float>();  // k x dims
  // The kernel's aligned loads need this 64-byte boundary. As lanes is a multiple of 16 floats, d
  // falls on such a boundary too.
  float* ct = reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(c + size_t{p.dims} * p.k) + 63) & ~uintptr_t{63});
  float* d = ct + size_t{p.dims} * lanes;
  std::memcpy(c, init, size_t{p.dims} * p.k * sizeof(float));
  if (normed)
    for (uint32_t i = 0; i < p.k; ++i) normalise(c + size_t{i} * p.dims, p.dims);
  int32_t run = 0;
  for (uint32_t it = 0; it < p.iterations; ++it) {
    // Turns the centres into the kernel's layout, where value j of centre i is at j * lanes + i.
    // It has to be redone on each pass because ct is overwritten with the member sums further
    // down.
    for (uint32_t i = 0; i < p.k; ++i)
      for (uint32_t j = 0; j < p.dims; ++j) ct[size_t{j} * lanes + i] = c[size_t{i} * p.dims + j];
    bool changed = false;
    float total = 0.0f;
    for (uint32_t v = 0; v < p.n; ++v) {
      const float* xv = x + size_t{v} * p.dims;
      if (p.vector) {
        HWY_DYNAMIC_DISPATCH(hbx::DistancesF)(xv, ct, p.dims, lanes, d);
      } else {
        for (uint32_t i = 0; i < p.k; ++i) {
          float s = 0.0f;
          for (uint32_t j = 0; j < p.dims; ++j) {
            // Same operand order and same order of dimensions as the kernel, so that both forms
            // round alike.
            const float e = ct[size_t{j} * lanes + i] - xv[j];
            s += e * e;
          }
          d[i] = s;
        }
      }
      uint32_t best = 0;
      // The strict comparison gives ties to the lower centre index.
      for (uint32_t i = 1; i < p.k; ++i)
        if (d[i] < d[best]) best = i;
      // On the first pass labels still holds whatever the caller left there, so it must not be
      // compared and the pass counts as a change.
      changed |= it == 0 || labels[v] != int32_t(best);
      labels[v] = static_cast<int32_t>(best);
      dist[v] = d[best];
      total += d[best];
    }
    *compactness = total;
    // Counts assignment passes, including the last one that finds no change. With n = 0 a single
    // pass runs, finds no change and leaves compactness at 0.
    ++run;
    // The centres of the members; an empty cluster keeps its centre.
    std::fill(ct, ct + size_t{p.dims} * p.k, 0.0f);  // reused as the sums, k x dims
    std::fill(sizes, sizes + p.k, 0u);
    for (uint32_t v = 0; v < p.n; ++v) {
      // The labels index the sums directly; the loop above has just set them to values below k.
      calc_accumData_(x + size_t{v} * p.dims, ct + size_t(labels[v]) * p.dims, p.dims);
      ++sizes[labels[v]];
    }
    for (uint32_t i = 0; i < p.k; ++i) {
      if (!sizes[i]) continue;
      // Holds the member count, not its inverse: the sums are divided by it.
      const float inv = static_cast<float>(sizes[i]);
      for (uint32_t j = 0; j < p.dims; ++j) c[size_t{i} * p.dims + j] = ct[size_t{i} * p.dims + j] / inv;
      // The mean of unit vectors is in general shorter than 1, so it is brought back to unit
      // length before the next distances.
      if (normed) normalise(c + size_t{i} * p.dims, p.dims);
    }
    // Tested after the update. If the iterations run out first, the returned centres are one
    // update newer than labels, distances and compactness, which belong to the centres before it.
    if (!changed) break;
  }
  // Writes dims floats per row; bytes between the end of a row and the stride are not touched.
  for (uint32_t i = 0; i < p.k; ++i) std::memcpy(rowAt<float>(centres, cs, i), c + size_t{i} * p.dims, p.dims * sizeof(float));
  return run;
}

// The float forms: copies the rows into working form (unit length for Normed) and runs Lloyd.
int32_t clusterF(const float* data, uint32_t stride, uint32_t dims, uint32_t n, const float* init, uint32_t iterations,
                 uint32_t k, float* centres, uint32_t centreStride, int32_t* labels, uint32_t* sizes,
                 float* compactness, float* dist, bool normed, bool vector) {
  // init is read with the stride of the centres, as its layout follows the output and not the
  // data.
  const size_t ds = rowBytes(stride, dims, 4), cs = rowBytes(centreStride, dims, 4);
  if (!fits((uint64_t{n} + k) * dims, sizeof(float), 1)) return -1;
  hbx::corners::Transient rows((size_t{n} * dims + size_t{k} * dims) * sizeof(float) + 1);
  if (!rows) return -1;
  float* x = rows.as<float>();
  // The starting centres sit behind the data rows in the same block. As they are copied before any
  // output is written, init and centres may be the same buffer.
  float* c0 = x + size_t{n} * dims;
  for (uint32_t v = 0; v < n; ++v) {
    std::memcpy(x + size_t{v} * dims, rowAt<float>(data, ds, v), dims * sizeof(float));
    if (normed) normalise(x + size_t{v} * dims, dims);
  }
  for (uint32_t i = 0; i < k; ++i) std::memcpy(c0 + size_t{i} * dims, rowAt<float>(init, cs, i), dims * sizeof(float));
  return lloydF({dims, n, k, iterations, vector}, x, c0, centres, cs, labels, sizes, compactness, dist, normed);
}

// 8-bit vectors: centres are the members' means rounded to nearest; the first centres are the
// vectors at i x n / k. Distances are exact (64-bit sums; the vector distances wrap at 32 bits
// only beyond 66051 dimensions, where the reference distances are used).
int32_t clusterU8(const uint8_t* data, uint32_t iterations, uint32_t dims, uint32_t stride, uint32_t n, uint32_t k,
                  uint8_t* centres, uint32_t centreStride, int32_t* labels, uint32_t* sizes, uint64_t* compactness,
                  uint32_t* dist, bool vector) {
  const size_t ds = rowBytes(stride, dims, 1), cs = rowBytes(centreStride, dims, 1);
  // The largest squared difference is 255 * 255 = 65025, and 66051 of them make 4294966275, just
  // under 2^32.
  vector = vector && dims <= 66051;
  const uint32_t lanes = (k + kLanePad - 1) / kLanePad * kLanePad;
  if (!fits(uint64_t{dims} * lanes + lanes + uint64_t{k} * dims * 2, 4, 256)) return -1;
  // Room in bytes for the centres by dimension, the 32-bit distances, the 64-bit sums and the
  // alignment slack.
  hbx::corners::Transient work(size_t{dims} * lanes * 4 + size_t{lanes} * 8 + size_t{k} * dims * 8 + 64);
  if (!work) return -1;
  int32_t* ct = reinterpret_cast<int32_t*>((reinterpret_cast<uintptr_t>(work.as<char>()) + 63) & ~uintptr_t{63});
  int32_t* d32 = ct + size_t{dims} * lanes;
  // lanes is a multiple of 16, so the sums land on an 8-byte boundary.
  uint64_t* sums = reinterpret_cast<uint64_t*>(d32 + lanes + (lanes & 1));
  uint64_t* d = sums;  // the reference distances, k of them, before the sums are needed
  for (uint32_t i = 0; i < k; ++i) {
    // Spreads the starting centres over the data: n = 10 and k = 4 pick rows 0, 2, 5 and 7. The
    // product is taken in 64 bits. If k exceeds n, rows repeat, and by the tie rule the later
    // copies win no vectors in the first assignment.
    const uint8_t* r = rowAt<uint8_t>(data, ds, uint64_t{i} * n / k);
    for (uint32_t j = 0; j < dims; ++j) ct[size_t{j} * lanes + i] = r[j];
  }
  // Labels each vector with its nearest centre, records its distance, stores the total, and tells
  // whether a label moved. The argument marks the first call, when the old labels mean nothing.
  auto assign = [&](bool first) {
    bool changed = false;
    uint64_t total = 0;
    for (uint32_t v = 0; v < n; ++v) {
      const uint8_t* xv = rowAt<uint8_t>(data, ds, v);
      uint32_t best = 0;
      uint64_t bd = 0;
      if (vector) {
        HWY_DYNAMIC_DISPATCH(hbx::DistancesU8)(xv, ct, dims, lanes, d32);
        // The kernel's lanes are signed, but sums above 2^31 are valid distances, so they are read
        // back as unsigned.
        bd = uint32_t(d32[0]);
        for (uint32_t i = 1; i < k; ++i)
          if (uint32_t(d32[i]) < bd) bd = uint32_t(d32[i]), best = i;
      } else {
        for (uint32_t i = 0; i < k; ++i) {
          uint64_t s = 0;
          for (uint32_t j = 0; j < dims; ++j) {
            const int64_t e = int64_t{ct[size_t{j} * lanes + i]} - xv[j];
            s += uint64_t(e * e);
          }
          d[i] = s;
        }
        bd = d[0];
        for (uint32_t i = 1; i < k; ++i)
          if (d[i] < bd) bd = d[i], best = i;
      }
      changed |= first || labels[v] != int32_t(best);
      labels[v] = static_cast<int32_t>(best);
      // The stored distance is capped at 32 bits, while the total adds the full value.
      dist[v] = static_cast<uint32_t>(std::min<uint64_t>(bd, UINT32_MAX));
      total += bd;
    }
    *compactness = total;
    return changed;
  };
  int32_t run = 0;
  // Assignment comes before the loop and again after each update, so labels, distances and
  // compactness match the final centres, unlike in lloydF. With 0 iterations the vectors are still
  // labelled against the starting centres.
  bool changed = assign(true);
  for (uint32_t it = 0; it < iterations && changed; ++it) {
    // The scalar distances share this memory, so the sums are cleared after each assignment and
    // used up before the next.
    std::fill(sums, sums + size_t{k} * dims, uint64_t{0});
    std::fill(sizes, sizes + k, 0u);
    for (uint32_t v = 0; v < n; ++v) {
      const uint8_t* xv = rowAt<uint8_t>(data, ds, v);
      uint64_t* s = sums + size_t(labels[v]) * dims;
      for (uint32_t j = 0; j < dims; ++j) s[j] += xv[j];
      ++sizes[labels[v]];
    }
    for (uint32_t i = 0; i < k; ++i)
      if (sizes[i])
        for (uint32_t j = 0; j < dims; ++j)
          ct[size_t{j} * lanes + i] = static_cast<int32_t>((sums[size_t{i} * dims + j] + sizes[i] / 2) / sizes[i]);
    // Counts centre updates, not assignments: data that settles at once still reports 1.
    ++run;
    changed = assign(false);
  }
  // Counted again because the last assignment may have moved labels after the update, and with 0
  // iterations sizes has not been filled at all.
  std::fill(sizes, sizes + k, 0u);
  for (uint32_t v = 0; v < n; ++v) ++sizes[labels[v]];
  // The centres are bytes from the data or rounded means of bytes, so they fit 8 bits without
  // clamping.
  for (uint32_t i = 0; i < k; ++i)
    for (uint32_t j = 0; j < dims; ++j) rowAt<uint8_t>(centres, cs, i)[j] = static_cast<uint8_t>(ct[size_t{j} * lanes + i]);
  return run;
}

}  // namespace

extern "C" {

// Defines one function per flag pair, all with the same signature around clusterF; the second
// argument turns on unit-length rows, the third the vector kernel.
#define HBX_CLUSTER_F(name, normed, vector)                                                                     \
  int32_t name(const float* data, uint32_t stride, uint32_t dims, uint32_t n, const float* init,               \
               uint32_t iterations, uint32_t k, float* centres, uint32_t centreStride, int32_t* labels,        \
               uint32_t* sizes, float* compactness, float* distances) {                                        \
    return clusterF(data, stride, dims, n, init, iterations, k, centres, centreStride, labels, sizes,          \
                    compactness, distances, normed, vector);                                                   \
  }
HBX_CLUSTER_F(hbxClusterEuclideanf32C, false, false)
HBX_CLUSTER_F(hbxClusterEuclideanf32V, false, true)
HBX_CLUSTER_F(hbxClusterEuclideanNormedf32C, true, false)
HBX_CLUSTER_F(hbxClusterEuclideanNormedf32V, true, true)
#undef HBX_CLUSTER_F

int32_t hbxClusterEuclideanNormed36f32C(const float* data, uint32_t stride, uint32_t n, const float* init,
                                        uint32_t iterations, uint32_t k, float* centres, uint32_t centreStride,
                                        int32_t* labels, uint32_t* sizes, float* compactness, float* distances) {
  // The dimension is fixed at 36, and distances use the scalar loops.
  return clusterF(data, stride, 36, n, init, iterations, k, centres, centreStride, labels, sizes, compactness,
                  distances, true, false);
}

int32_t hbxClusterEuclideanu8C(const uint8_t* data, uint32_t iterations, uint32_t dims, uint32_t stride, uint32_t n,
                               uint32_t k, uint8_t* centres, uint32_t centreStride, int32_t* labels, uint32_t* sizes,
                               uint64_t* compactness, uint32_t* distances) {
  return clusterU8(data, iterations, dims, stride, n, k, centres, centreStride, labels, sizes, compactness,
                   distances, false);
}
int32_t hbxClusterEuclideanu8V(const uint8_t* data, uint32_t iterations, uint32_t dims, uint32_t stride, uint32_t n,
                               uint32_t k, uint8_t* centres, uint32_t centreStride, int32_t* labels, uint32_t* sizes,
                               uint64_t* compactness, uint32_t* distances) {
  return clusterU8(data, iterations, dims, stride, n, k, centres, centreStride, labels, sizes, compactness,
                   distances, true);
}

}  // extern "C"

// ---- Entry points ---------------------------------------------------------------------------

namespace {
bool small(uint64_t a, uint64_t b, uint64_t c, uint64_t d) {
  // Both products are formed from 32-bit values in 64 bits and so cannot overflow.
  return a * b <= HBX_DSP_MIN_SIZE && c * d <= HBX_DSP_MIN_SIZE;
}
}  // namespace

HBX_API int32_t hbxClusterEuclideanNormed36f32(const float* data, uint32_t stride, uint32_t n, const float* init,
                                               int32_t iterations, int32_t k, float* centres, uint32_t centreStride,
                                               int32_t* labels, uint32_t* sizes, float* compactness,
                                               float* distances) {
  hbx::Call op(__func__, hbx::slot::hbxClusterEuclideanNormed36f32, {.dsp = small(stride, n, centreStride, uint32_t(k))});
  // iterations and k arrive signed; values below 1 are refused before the casts to unsigned, where
  // -1 would become a huge count.
  if (!data || !init || !centres || !labels || !sizes || !compactness || !distances || iterations < 1 || k < 1)
    return -1;
  return op.run<decltype(hbxClusterEuclideanNormed36f32C)>(data, stride, n, init, uint32_t(iterations), uint32_t(k),
                                                           centres, centreStride, labels, sizes, compactness,
                                                           distances);
}

// name is pasted into the slot and, with a C added, into the function whose type op.run takes, so
// both must exist for every name used here. n = 0 is let through, unlike in the 8-bit form.
#define HBX_CLUSTER_F_ENTRY(name)                                                                                \
  HBX_API int32_t name(const float* data, uint32_t stride, int32_t dims, uint32_t n, const float* init,          \
                       int32_t iterations, int32_t k, float* centres, uint32_t centreStride, int32_t* labels,    \
                       uint32_t* sizes, float* compactness, float* distances) {                                  \
    hbx::Call op(__func__, hbx::slot::name, {.dsp = small(stride, n, centreStride, uint32_t(k))});               \
    if (!data || !init || !centres || !labels || !sizes || !compactness || !distances || dims < 1 ||             \
        iterations < 1 || k < 1)                                                                                 \
      return -1;                                                                                                 \
    return op.run<decltype(name##C)>(data, stride, uint32_t(dims), n, init, uint32_t(iterations), uint32_t(k),   \
                                     centres, centreStride, labels, sizes, compactness, distances);              \
  }
HBX_CLUSTER_F_ENTRY(hbxClusterEuclideanf32)
HBX_CLUSTER_F_ENTRY(hbxClusterEuclideanNormedf32)
#undef HBX_CLUSTER_F_ENTRY

HBX_API int32_t hbxClusterEuclideanu8(const uint8_t* data, uint32_t iterations, int32_t dims, uint32_t stride,
                                      int32_t n, int32_t k, uint8_t* centres, uint32_t centreStride, int32_t* labels,
                                      uint32_t* sizes, uint64_t* compactness, uint32_t* distances) {
  hbx::Call op(__func__, hbx::slot::hbxClusterEuclideanu8, {.dsp = small(uint32_t(n), stride, centreStride, uint32_t(k))});
  // iterations is unsigned here and may be 0, which yields a plain assignment to the starting
  // centres. n must be at least 1, since those centres are taken from the data rows.
  if (!data || !centres || !labels || !sizes || !compactness || !distances || dims < 1 || n < 1 || k < 1) return -1;
  return op.run<decltype(hbxClusterEuclideanu8C)>(data, iterations, uint32_t(dims), stride, uint32_t(n), uint32_t(k),
                                                  centres, centreStride, labels, sizes, compactness, distances);
}

#endif  // HWY_ONCE

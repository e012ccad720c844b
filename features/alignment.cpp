// Image alignment terms: the steepest-descent images and normal equations of a rigid 2-D
// (SE(2)) warp, and point-to-plane ICP normal equations of a depth frame against a model.
// Per-pixel float work runs in lanes with the reference's operations in the same order.
#undef HWY_TARGET_INCLUDE
// foreach_target.h includes the file named here again for each enabled vector target, so the path
// has to lead back to this very file. The part between HWY_BEFORE_NAMESPACE and
// HWY_AFTER_NAMESPACE is compiled per target in its own namespace; the part under HWY_ONCE is
// compiled a single time and reaches the kernels through dispatch.
#define HWY_TARGET_INCLUDE "features/alignment.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "runtime/float_lanes-inl.h"

#ifndef HBX_FEATURES_ALIGNMENT_ONCE_
#define HBX_FEATURES_ALIGNMENT_ONCE_  // this file is read once per vector target
namespace hbx::align {

// Sizes the stack buffers below. The drivers cut rows into pieces of at most this many pixels, and
// the row functions trust n to stay within it.
constexpr size_t kChunk = 256;  // pixels of a row handled at a time

// SE(2): the steepest-descent values of up to kChunk pixels of one row.
struct Se2Chunk {
  // The driver fills gx, gy and e before the row function runs; sd0 is the row function's output.
  float sd0[kChunk], gx[kChunk], gy[kChunk], e[kChunk];
};
// Sums of the normal equations: H (upper triangle, 6 values), b (3) and the squared error.
struct Se2Sums {
  // With a = sd0, h holds aa, a gx, a gy, gx gx, gx gy, gy gy in that order, and b holds a e, gx
  // e, gy e. Doubles, because they gather the whole image.
  double h[6], b[3], ee;
};

// ICP: camera points of up to kChunk depth pixels after the pose, and where they project.
struct IcpChunk {
  // u and v already carry the added 0.5, so cutting them to integers gives the nearest pixel.
  float qx[kChunk], qy[kChunk], qz[kChunk], u[kChunk], v[kChunk];
};

// Pixel x of a depth row through K (fx, fy, cx, cy, scale) and P into slot i of r, in the
// order the vector lanes repeat.
inline void icpPoint(const float* K, const float* P, const int16_t* depth, float y, size_t x, IcpChunk* r, size_t i) {
  // Example with K = (500, 500, 320, 240, 0.001): depth 1000 at column 420 gives z = 1 and px =
  // 100 * 1 / 500 = 0.2. Under the identity pose u comes out as 500 * 0.2 + 320 + 0.5 = 420.5,
  // which is column 420 again.
  const float z = static_cast<float>(depth[x]) * K[4];
  const float px = ((static_cast<float>(x) - K[2]) * z) / K[0], py = ((y - K[3]) * z) / K[1];
  // P is a 3 x 4 matrix row by row, rotation in the first three columns and translation in the
  // fourth. The brackets fix the rounding order; IcpRowV nests its additions the same way, and
  // changing one without the other would part the two results.
  const float qx = ((P[0] * px + P[1] * py) + P[2] * z) + P[3];
  const float qy = ((P[4] * px + P[5] * py) + P[6] * z) + P[7];
  const float qz = ((P[8] * px + P[9] * py) + P[10] * z) + P[11];
  r->qx[i] = qx, r->qy[i] = qy, r->qz[i] = qz;
  // qz is not tested before the division, so u and v may be infinite or NaN here. icp() drops such
  // points afterwards by its tests on qz and on the image bounds.
  r->u[i] = (K[0] * (qx / qz) + K[2]) + 0.5f;
  r->v[i] = (K[1] * (qy / qz) + K[3]) + 0.5f;
}
// ICP pairs go to the sums eight at a time: each of the 21 + 6 + 1 sums keeps eight partial
// sums (pair k of the frame adds to partial k mod 8), added up in order at the end, so the
// vector code can form a batch in lanes and still match the reference bit for bit.
constexpr int kLanes = 8;
// Stored by component, then by pair: j[a][l] is component a of pair l, so eight pairs of one
// component lie side by side for a vector load. n counts the filled slots and is reset by the
// caller, not by the flush.
struct IcpBatch {
  double j[6][kLanes], r[kLanes];
  int n;
};
// a holds the upper triangle of J^T J in the order of kRowOf and kColOf, g holds J^T r, and ss the
// squared residuals.
struct IcpSums {
  double a[21][kLanes], g[6][kLanes], ss[kLanes];
};
// Row and column of each entry of the 6 x 6 upper triangle, taken row by row: entry 7 is row 1,
// column 2.
constexpr int kRowOf[21] = {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 4, 4, 5};
constexpr int kColOf[21] = {0, 1, 2, 3, 4, 5, 1, 2, 3, 4, 5, 2, 3, 4, 5, 3, 4, 5, 4, 5, 5};

// The steepest-descent value of the rotation at column x.
inline float se2Rotation(float c, float s, float cx, float dy, size_t x, float gx, float gy) {
  // jx and jy are the derivatives by the angle of the rotated offset (c dx - s dy, s dx + c dy).
  // At angle 0 the result reduces to gy dx - gx dy.
  const float dx = static_cast<float>(x) - cx;
  const float jx = -s * dx - c * dy, jy = c * dx - s * dy;
  return gx * jx + gy * jy;
}

}  // namespace hbx::align
#endif

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// sd0 = gx (-s dx - c dy) + gy (c dx - s dy) for x = x0 .. x0 + n - 1, and the row's sums.
void Se2RowV(float c, float s, float cx, float dy, size_t x0, size_t n, align::Se2Chunk* r, align::Se2Sums* sums) {
  // Works in two passes: first sd0 in float lanes, then the ten sums in double lanes over the
  // finished sd0. Each pass has its own scalar tail, since their lane counts differ.
  const hn::ScalableTag<float> d;
  const size_t L = hn::Lanes(d);
  const auto vc = hn::Set(d, c), vs = hn::Set(d, s), ns = hn::Set(d, -s), vdy = hn::Set(d, dy);
  size_t i = 0;
  for (; i + L <= n; i += L) {
    const auto dx = hn::Sub(hn::Iota(d, static_cast<float>(x0 + i)), hn::Set(d, cx));
    const auto jx = hn::Sub(hn::Mul(ns, dx), hn::Mul(vc, vdy));
    const auto jy = hn::Sub(hn::Mul(vc, dx), hn::Mul(vs, vdy));
    // Mul and Add are kept apart rather than fused, so that a lane rounds as se2Rotation does and
    // sd0 does not depend on whether a pixel falls in a lane or in the tail.
    const auto sd = hn::Add(hn::Mul(hn::LoadU(d, r->gx + i), jx), hn::Mul(hn::LoadU(d, r->gy + i), jy));
    hn::StoreU(sd, d, r->sd0 + i);
  }
  for (; i < n; ++i) r->sd0[i] = align::se2Rotation(c, s, cx, dy, x0 + i, r->gx[i], r->gy[i]);
  // The sums in double lanes (in order where there are none: 32-bit ARM NEON).
#if HWY_HAVE_FLOAT64
  const hn::ScalableTag<double> dd;
  // A float vector with as many lanes as the double one, so that PromoteTo maps them one to one.
  const hn::Rebind<float, decltype(dd)> df;
  const size_t Ld = hn::Lanes(dd);
  auto h0 = hn::Zero(dd), h1 = h0, h2 = h0, h3 = h0, h4 = h0, h5 = h0, b0 = h0, b1 = h0, b2 = h0, ee = h0;
  size_t k = 0;
  for (; k + Ld <= n; k += Ld) {
    const auto a = hn::PromoteTo(dd, hn::LoadU(df, r->sd0 + k)), gx = hn::PromoteTo(dd, hn::LoadU(df, r->gx + k));
    const auto gy = hn::PromoteTo(dd, hn::LoadU(df, r->gy + k)), e = hn::PromoteTo(dd, hn::LoadU(df, r->e + k));
    // Fusing does no harm to the products here: two 24-bit float significands multiply exactly
    // within a double's 53 bits. The order of addition does differ from se2RowC, which adds pixel
    // by pixel, so the last bits of the totals may differ from the reference.
    h0 = hn::MulAdd(a, a, h0), h1 = hn::MulAdd(a, gx, h1), h2 = hn::MulAdd(a, gy, h2);
    h3 = hn::MulAdd(gx, gx, h3), h4 = hn::MulAdd(gx, gy, h4), h5 = hn::MulAdd(gy, gy, h5);
    b0 = hn::MulAdd(a, e, b0), b1 = hn::MulAdd(gx, e, b1), b2 = hn::MulAdd(gy, e, b2), ee = hn::MulAdd(e, e, ee);
  }
  auto total = [&](auto v) { return hn::GetLane(hn::SumOfLanes(dd, v)); };
  // Six values of h, three of b, then the squared error; the tail below and the unpacking at the
  // end rely on this order.
  double t[10] = {total(h0), total(h1), total(h2), total(h3), total(h4),
                  total(h5), total(b0), total(b1), total(b2), total(ee)};
#else
  size_t k = 0;
  double t[10] = {};
#endif
  // Takes the pixels left over from the double lanes, or the whole piece where there are no double
  // lanes.
  for (; k < n; ++k) {
    const double a = r->sd0[k], gx = r->gx[k], gy = r->gy[k], e = r->e[k];
    const double v[10] = {a * a, a * gx, a * gy, gx * gx, gx * gy, gy * gy, a * e, gx * e, gy * e, e * e};
    for (int j = 0; j < 10; ++j) t[j] += v[j];
  }
  for (int j = 0; j < 6; ++j) sums->h[j] += t[j];
  for (int j = 0; j < 3; ++j) sums->b[j] += t[6 + j];
  sums->ee += t[9];
}

// Back-projects depth pixels x0 .. x0 + n - 1 of row y (z = d scale; non-positive d give z <= 0),
// moves them by the pose and projects them (u + 0.5, v + 0.5).
void IcpRowV(const float* K, const float* P, const int16_t* depth, float y, size_t x0, size_t n, align::IcpChunk* r) {
  const hn::ScalableTag<float> d;
  const hn::Rebind<int32_t, decltype(d)> di;
  // Reads just as many 16-bit depths as there are float lanes; they widen to int32 before the
  // conversion to float.
  const hn::Rebind<int16_t, decltype(d)> d16;
  const size_t L = hn::Lanes(d);
  const auto fx = hn::Set(d, K[0]), fy = hn::Set(d, K[1]), cx = hn::Set(d, K[2]), cy = hn::Set(d, K[3]);
  const auto scale = hn::Set(d, K[4]), half = hn::Set(d, 0.5f);
  // Depends on the row alone, so it is taken out of the loop; icpPoint computes the same
  // difference for each pixel.
  const auto py0 = hn::Sub(hn::Set(d, y), cy);
  size_t i = 0;
  for (; i + L <= n; i += L) {
    const auto z = hn::Mul(hn::ConvertTo(d, hn::PromoteTo(di, hn::LoadU(d16, depth + x0 + i))), scale);
    const auto px = DivExact(hn::Mul(hn::Sub(hn::Iota(d, static_cast<float>(x0 + i)), cx), z), fx);
    const auto py = DivExact(hn::Mul(py0, z), fy);
    // Row k of the pose applied to (px, py, z), with the additions nested from the left as in
    // icpPoint.
    auto row = [&](int k) {
      return hn::Add(hn::Add(hn::Add(hn::Mul(hn::Set(d, P[k * 4]), px), hn::Mul(hn::Set(d, P[k * 4 + 1]), py)),
                             hn::Mul(hn::Set(d, P[k * 4 + 2]), z)),
                     hn::Set(d, P[k * 4 + 3]));
    };
    const auto qx = row(0), qy = row(1), qz = row(2);
    hn::StoreU(qx, d, r->qx + i);
    hn::StoreU(qy, d, r->qy + i);
    hn::StoreU(qz, d, r->qz + i);
    hn::StoreU(hn::Add(hn::Add(hn::Mul(fx, DivExact(qx, qz)), cx), half), d, r->u + i);
    hn::StoreU(hn::Add(hn::Add(hn::Mul(fy, DivExact(qy, qz)), cy), half), d, r->v + i);
  }
  // The last pixels, fewer than one vector, go through the scalar form, which must give the same
  // bits as the lanes.
  for (; i < n; ++i) align::icpPoint(K, P, depth, y, x0 + i, r, i);
}

// Adds one full batch into the partial sums. Pair l goes into partial l whatever the vector width,
// so the width decides how many slots are handled at once but not the result.
void IcpFlushV(const align::IcpBatch* b, align::IcpSums* s) {
#if !HWY_HAVE_FLOAT64
  // No double lanes (32-bit ARM NEON): the same sums, lane by lane.
  for (size_t l = 0; l < align::kLanes; ++l) {
    const double r = b->r[l];
    for (int e = 0; e < 21; ++e) s->a[e][l] += b->j[align::kRowOf[e]][l] * b->j[align::kColOf[e]][l];
    for (int a = 0; a < 6; ++a) s->g[a][l] += b->j[a][l] * r;
    s->ss[l] += r * r;
  }
#else
  // Capped at eight lanes, so L divides kLanes and the loop covers the slots exactly.
  const hn::CappedTag<double, align::kLanes> d;
  const size_t L = hn::Lanes(d);
  for (size_t l = 0; l < align::kLanes; l += L) {
    const auto r = hn::LoadU(d, b->r + l);
    for (int e = 0; e < 21; ++e) {
      // Unlike the SE(2) sums, these factors are doubles whose product is rounded. A fused
      // multiply-add would skip that rounding and break the match with icpFlushC, hence the
      // separate Mul and Add.
      const auto p = hn::Mul(hn::LoadU(d, b->j[align::kRowOf[e]] + l), hn::LoadU(d, b->j[align::kColOf[e]] + l));
      hn::StoreU(hn::Add(hn::LoadU(d, s->a[e] + l), p), d, s->a[e] + l);
    }
    for (int a = 0; a < 6; ++a)
      hn::StoreU(hn::Add(hn::LoadU(d, s->g[a] + l), hn::Mul(hn::LoadU(d, b->j[a] + l), r)), d, s->g[a] + l);
    hn::StoreU(hn::Add(hn::LoadU(d, s->ss + l), hn::Mul(r, r)), d, s->ss + l);
  }
#endif
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"
#include "features/geometry_impl.h"
#include "runtime/entry.h"

namespace hbx {
// Builds a table of the per-target versions, from which HWY_DYNAMIC_DISPATCH picks one for the
// running CPU.
HWY_EXPORT(Se2RowV);
HWY_EXPORT(IcpRowV);
HWY_EXPORT(IcpFlushV);

namespace align {
namespace {

// The reference form: one pass over the pixels, adding straight into the running totals.
void se2RowC(float c, float s, float cx, float dy, size_t x0, size_t n, Se2Chunk* r, Se2Sums* sums) {
  for (size_t i = 0; i < n; ++i) {
    r->sd0[i] = se2Rotation(c, s, cx, dy, x0 + i, r->gx[i], r->gy[i]);
    const double a = r->sd0[i], gx = r->gx[i], gy = r->gy[i], e = r->e[i];
    sums->h[0] += a * a, sums->h[1] += a * gx, sums->h[2] += a * gy;
    sums->h[3] += gx * gx, sums->h[4] += gx * gy, sums->h[5] += gy * gy;
    sums->b[0] += a * e, sums->b[1] += gx * e, sums->b[2] += gy * e;
    sums->ee += e * e;
  }
}

using Se2Row = void (*)(float, float, float, float, size_t, size_t, Se2Chunk*, Se2Sums*);

// Shared driver of the scalar and vector forms, which differ in rowFn alone. It copies pieces of
// each row into the chunk, lets rowFn compute sd0 and add to the sums, and interleaves the result
// into sd. Strides count floats, not bytes. With a width or height of 0 the sums stay zero, and so
// do H, b and sumSq.
void jacobianSe2(Se2Row rowFn, const float* gx, const float* gy, const float* err, const float* centre,
                 const float* params, uint32_t w, uint32_t h, uint32_t stride, float* sd, float* H, float* b,
                 float* sumSq) {
  // The angle is the one parameter used: the other two columns of the Jacobian are the gradients
  // themselves.
  const float c = std::cos(params[0]), s = std::sin(params[0]);
  Se2Sums sums{};
  Se2Chunk r;
  for (uint32_t y = 0; y < h; ++y) {
    const size_t row = size_t{y} * stride;
    const float dy = static_cast<float>(y) - centre[1];
    for (size_t x0 = 0; x0 < w; x0 += kChunk) {
      const size_t n = w - x0 < kChunk ? w - x0 : kChunk;
      std::memcpy(r.gx, gx + row + x0, n * sizeof(float));
      std::memcpy(r.gy, gy + row + x0, n * sizeof(float));
      std::memcpy(r.e, err + row + x0, n * sizeof(float));
      rowFn(c, s, centre[0], dy, x0, n, &r, &sums);
      // Three floats per pixel on the same stride: with stride 8, row 2 begins at float 48. Values
      // between width and stride are left as they were.
      float* out = sd + 3 * (row + x0);
      for (size_t i = 0; i < n; ++i) out[3 * i] = r.sd0[i], out[3 * i + 1] = r.gx[i], out[3 * i + 2] = r.gy[i];
    }
  }
  // Spreads the six stored values over the full symmetric 3 x 3 matrix: H[5] and H[7] both take
  // entry 4, the gx gy sum.
  const int upper[9] = {0, 1, 2, 1, 3, 4, 2, 4, 5};
  for (int i = 0; i < 9; ++i) H[i] = static_cast<float>(sums.h[upper[i]]);
  for (int i = 0; i < 3; ++i) b[i] = static_cast<float>(sums.b[i]);
  *sumSq = static_cast<float>(sums.ee);
}

void icpRowC(const float* K, const float* P, const int16_t* depth, float y, size_t x0, size_t n, IcpChunk* r) {
  for (size_t i = 0; i < n; ++i) icpPoint(K, P, depth, y, x0 + i, r, i);
}

using IcpRow = void (*)(const float*, const float*, const int16_t*, float, size_t, size_t, IcpChunk*);

// The scalar flush, one slot after another; IcpFlushV has to reproduce its results.
void icpFlushC(const IcpBatch* b, IcpSums* s) {
  for (int l = 0; l < kLanes; ++l) {
    for (int e = 0; e < 21; ++e) s->a[e][l] += b->j[kRowOf[e]][l] * b->j[kColOf[e]][l];
    for (int a = 0; a < 6; ++a) s->g[a][l] += b->j[a][l] * b->r[l];
    s->ss[l] += b->r[l] * b->r[l];
  }
}

using IcpFlush = void (*)(const IcpBatch*, IcpSums*);

bool finiteAll(const float* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

// Shared driver of both forms. For each row piece it projects all pixels, drops the unusable ones,
// pairs the rest with the model point and normal at the nearest pixel, and gathers the pairs in
// batches of eight. Depth strides are in bytes, while model and normals are packed at three floats
// per pixel with the same width and height as the depth frame.
hbxStatus icp(IcpRow rowFn, IcpFlush flush, const int16_t* depth, uint32_t w, uint32_t h, uint32_t stride,
              const float* K, const float* P, const float* model, const float* normals, float maxDistance, float* JtJ,
              float* Jtr, float* stats) {
  // The comparisons are written as !(x > 0) so that NaN fails as well. On a bad argument nothing
  // has been written to the outputs yet.
  if (!finiteAll(K, 5) || !finiteAll(P, 12) || !(K[0] > 0 && K[1] > 0 && K[4] > 0) || !(maxDistance > 0))
    return HBX_BAD_ARGUMENT;
  // Squared in double, since a maxDistance of 1e20 would overflow a float when squared.
  const double maxSq = double(maxDistance) * maxDistance;
  const float fw = static_cast<float>(w), fh = static_cast<float>(h);
  IcpSums sums{};
  IcpBatch batch{};
  uint32_t count = 0;
  IcpChunk r;
  for (uint32_t y = 0; y < h; ++y) {
    // An odd stride loses its low bit to keep rows on 16-bit boundaries: 1281 bytes count as 1280.
    const int16_t* line =
        reinterpret_cast<const int16_t*>(reinterpret_cast<const char*>(depth) + size_t{y} * (stride & ~1u));
    for (size_t x0 = 0; x0 < w; x0 += kChunk) {
      const size_t n = w - x0 < kChunk ? w - x0 : kChunk;
      rowFn(K, P, line, static_cast<float>(y), x0, n, &r);
      for (size_t i = 0; i < n; ++i) {
        // A depth of 0 or less carries no point, and a point not in front of the camera cannot be
        // projected. The negated test on qz also catches NaN.
        if (line[x0 + i] <= 0 || !(r.qz[i] > 0.0f)) continue;
        // Must come before the casts below: it rejects NaN and keeps the indices inside the image.
        // The 0.5 is already in, so at width 640 a projection to 639.6 reads 640.1 and is dropped.
        if (!(r.u[i] >= 0.0f && r.u[i] < fw && r.v[i] >= 0.0f && r.v[i] < fh)) continue;
        // Example: u = 10.7, v = 2.3 and width 640 give 3 * (2 * 640 + 10) = 3870.
        const size_t at = 3 * (static_cast<size_t>(r.v[i]) * w + static_cast<size_t>(r.u[i]));
        const float* m = model + at;
        const float* nn = normals + at;
        const double q[3] = {r.qx[i], r.qy[i], r.qz[i]}, nv[3] = {nn[0], nn[1], nn[2]};
        const double diff[3] = {q[0] - m[0], q[1] - m[1], q[2] - m[2]};
        const double d2 = diff[0] * diff[0] + diff[1] * diff[1] + diff[2] * diff[2];
        const double n2 = nv[0] * nv[0] + nv[1] * nv[1] + nv[2] * nv[2];
        if (!(d2 <= maxSq) || !(n2 > 0) || !std::isfinite(n2)) continue;  // NaN marks a hole in the model
        // The distance along the normal, signed. The normal is not scaled to unit length here, so
        // a longer one gives its pair more weight.
        const double res = nv[0] * diff[0] + nv[1] * diff[1] + nv[2] * diff[2];
        // The row is (q x n, n): rotation in the first three columns, translation in the last
        // three. A small rotation w moves q by w x q, and n . (w x q) equals w . (q x n).
        const double J[6] = {
            q[1] * nv[2] - q[2] * nv[1], q[2] * nv[0] - q[0] * nv[2], q[0] * nv[1] - q[1] * nv[0], nv[0], nv[1], nv[2]};
        for (int a = 0; a < 6; ++a) batch.j[a][batch.n] = J[a];
        batch.r[batch.n] = res;
        ++count;
        if (++batch.n == kLanes) flush(&batch, &sums), batch.n = 0;
      }
    }
  }
  // With 19 pairs, two batches have gone out and slots 0 to 2 are filled. Slots 3 to 7 still hold
  // pairs of the previous batch, which would be counted twice if they were not cleared.
  if (batch.n) {  // unused slots add zeros
    for (int l = batch.n; l < kLanes; ++l) {
      for (int a = 0; a < 6; ++a) batch.j[a][l] = 0.0;
      batch.r[l] = 0.0;
    }
    flush(&batch, &sums);
  }
  // Slot order is fixed, which keeps the rounding equal between the scalar and the vector form.
  auto total = [](const double* partial) {
    double t = 0;
    for (int l = 0; l < kLanes; ++l) t += partial[l];
    return t;
  };
  double A[21];
  for (int e = 0; e < 21; ++e) A[e] = total(sums.a[e]);
  for (int e = 0; e < 21; ++e)
    JtJ[kRowOf[e] * 6 + kColOf[e]] = JtJ[kColOf[e] * 6 + kRowOf[e]] = static_cast<float>(A[e]);
  for (int i = 0; i < 6; ++i) Jtr[i] = static_cast<float>(total(sums.g[i]));
  stats[0] = static_cast<float>(total(sums.ss)), stats[1] = static_cast<float>(count);
  // Six unknowns need at least six pairs. The sums and stats have been written in either case, so
  // a caller can still read the pair count after HBX_NO_SOLUTION.
  return count >= 6 ? HBX_OK : HBX_NO_SOLUTION;
}

}  // namespace
}  // namespace align
}  // namespace hbx

extern "C" {

void hbxJacobianSE2f32C(const float* gx, const float* gy, const float* err, const float* centre, const float* params,
                        uint32_t w, uint32_t h, uint32_t stride, float* sd, float* H, float* b, float* sumSq) {
  hbx::align::jacobianSe2(hbx::align::se2RowC, gx, gy, err, centre, params, w, h, stride, sd, H, b, sumSq);
}
void hbxJacobianSE2f32V(const float* gx, const float* gy, const float* err, const float* centre, const float* params,
                        uint32_t w, uint32_t h, uint32_t stride, float* sd, float* H, float* b, float* sumSq) {
  hbx::align::jacobianSe2(HWY_DYNAMIC_DISPATCH(hbx::Se2RowV), gx, gy, err, centre, params, w, h, stride, sd, H, b,
                          sumSq);
}

hbxStatus hbxICPJacobianErrorSE3f32C(const int16_t* depth, uint32_t w, uint32_t h, uint32_t stride, const float* K,
                                     const float* P, const float* model, const float* normals, float maxDistance,
                                     float* JtJ, float* Jtr, float* stats) {
  return hbx::align::icp(hbx::align::icpRowC, hbx::align::icpFlushC, depth, w, h, stride, K, P, model, normals,
                         maxDistance, JtJ, Jtr, stats);
}
hbxStatus hbxICPJacobianErrorSE3f32V(const int16_t* depth, uint32_t w, uint32_t h, uint32_t stride, const float* K,
                                     const float* P, const float* model, const float* normals, float maxDistance,
                                     float* JtJ, float* Jtr, float* stats) {
  return hbx::align::icp(HWY_DYNAMIC_DISPATCH(hbx::IcpRowV), HWY_DYNAMIC_DISPATCH(hbx::IcpFlushV), depth, w, h, stride,
                         K, P, model, normals, maxDistance, JtJ, Jtr, stats);
}

HBX_API void hbxJacobianSE2f32(const float* gradX, const float* gradY, const float* error, const float* centre,
                               const float* params, uint32_t width, uint32_t height, uint32_t stride, float* steepest,
                               float* hessian, float* gradient, float* sumSqError) {
  using hbx::aligned;
  // The stride counts floats here, and 0 means packed rows. It is settled first because the
  // conditions below use it.
  if (!stride) stride = width;
  hbx::Call op(__func__, hbx::slot::hbxJacobianSE2f32,
               {.gpu = hbx::misaligned({gradX, gradY, error, centre, params, steepest}, 16) ||
                       !hbx::multipleOf(stride, 8) || stride < width,
                .dsp = uint64_t{width} * height <= HBX_DSP_MIN_SIZE || width % 2 || height % 2 || !aligned(gradX, 4) ||
                       !aligned(error, 4) || !aligned(centre, 8) || !aligned(params, 8)});
  if (!gradX || !gradY || !error || !centre || !params || !steepest || !hessian || !gradient || !sumSqError)
    return op.reject("null pointer");
  op.run<decltype(hbxJacobianSE2f32C)>(gradX, gradY, error, centre, params, width, height, stride, steepest, hessian,
                                       gradient, sumSqError);
}

HBX_API hbxStatus hbxICPJacobianErrorSE3f32(const int16_t* depth, uint32_t width, uint32_t height, uint32_t stride,
                                            const float* intrinsics, const float* pose, const float* modelPoints,
                                            const float* modelNormals, float maxDistance, float* JtJ, float* Jtr,
                                            float* stats) {
  hbx::Call op(__func__, hbx::slot::hbxICPJacobianErrorSE3f32);
  if (!depth || !intrinsics || !pose || !modelPoints || !modelNormals || !JtJ || !Jtr || !stats)
    return HBX_BAD_ARGUMENT;
  if (!width || !height) return HBX_BAD_ARGUMENT;
  // For depth frames the stride counts bytes, so packed rows are 2 * width; the test before it
  // keeps that product from wrapping at 32 bits.
  if (!stride) {
    if (width > UINT32_MAX / 2) return HBX_BAD_ARGUMENT;
    stride = 2 * width;
  }
  return op.status<decltype(hbxICPJacobianErrorSE3f32C)>(depth, width, height, stride, intrinsics, pose, modelPoints,
                                                         modelNormals, maxDistance, JtJ, Jtr, stats);
}

}  // extern "C"
#endif  // HWY_ONCE

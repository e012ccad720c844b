// Fusion of a 16-bit depth frame into blocks of 8 x 8 x 8 voxels of a truncated signed
// distance field. The vector code projects and updates the eight voxels of a block row in
// lanes with the reference's float operations in the same order, so every level writes the
// same integers; only the depth look-up is scalar.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "features/depth_fusion.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "hobixopt.h"
#include "runtime/float_lanes-inl.h"

#ifndef HBX_FEATURES_DEPTH_FUSION_ONCE_
#define HBX_FEATURES_DEPTH_FUSION_ONCE_  // this file is read once per vector target
namespace hbx::fusion {

// camera: fx, fy, cx, cy, the 3 x 4 world-to-camera pose, voxel size, truncation, depth scale.
enum { kFx, kFy, kCx, kCy, kPose, kVoxel = 16, kTrunc, kScale, kCameraFloats };

// Where a row of voxels lands: u + 0.5, v + 0.5 and the depth z, one per voxel.
struct RowProjection {
  float u[8], v[8], z[8];
};

// Running weighted mean, rounded half away from zero. |F W + t| <= 32767 x 32768 fits 32 bits.
inline int16_t average(int32_t F, int32_t W, int32_t t) {
  const int32_t num = F * W + t, den = W + 1;
  return static_cast<int16_t>(num >= 0 ? (num + den / 2) / den : -((-num + den / 2) / den));
}

// What a row of voxels reads besides its cells.
struct Frame {
  const float* c;
  const int16_t* depth;
  size_t rowBytes;
  float fw, fh, mu;
  int32_t wMax;
  // The measurement under (u + 0.5, v + 0.5), 0 outside the frame or behind the camera.
  int32_t at(float u, float v, float z) const {
    if (!(z > 0.0f) || !(u >= 0.0f && u < fw) || !(v >= 0.0f && v < fh)) return 0;
    const auto* line =
        reinterpret_cast<const int16_t*>(reinterpret_cast<const char*>(depth) + static_cast<size_t>(v) * rowBytes);
    return line[static_cast<size_t>(u)];
  }
};

// The reference update of voxel cell from measurement d at camera depth z.
inline void update(const Frame& f, int32_t d, float z, int16_t* cell) {
  if (d <= 0) return;
  const float sdf = static_cast<float>(d) * f.c[kScale] - z;
  if (!(sdf >= -f.mu)) return;
  const float t = sdf < f.mu ? sdf / f.mu : 1.0f;
  const int32_t tq = static_cast<int32_t>(std::floor(t * 32767.0f + 0.5f));
  const int32_t W = cell[1] > 0 ? (cell[1] < f.wMax ? cell[1] : f.wMax) : 0;
  cell[0] = average(W ? cell[0] : 0, W, tq);
  cell[1] = static_cast<int16_t>(W < f.wMax ? W + 1 : f.wMax);
}

// row(frame, x0, py, pz, cells): fuses the eight voxels of one block row, the level's way.
template <class Row>
hbxStatus fuse(Row row, int16_t* blocks, uint32_t numBlocks, const int32_t* coords, uint32_t blockStride,
               const float* c, uint32_t width, const int16_t* depth, uint32_t depthStride, uint32_t height,
               uint32_t maxWeight) {
  if (!coords) return HBX_BAD_ARGUMENT;
  for (int i = 0; i < kCameraFloats; ++i)
    if (!std::isfinite(c[i])) return HBX_BAD_ARGUMENT;
  if (!(c[kVoxel] > 0.0f) || !(c[kTrunc] > 0.0f) || !(c[kScale] > 0.0f)) return HBX_BAD_ARGUMENT;
  const Frame f{c,
                depth,
                depthStride & ~1u,
                static_cast<float>(width),
                static_cast<float>(height),
                c[kTrunc],
                maxWeight == 0 || maxWeight > 32767 ? 32767 : static_cast<int32_t>(maxWeight)};
  for (uint32_t b = 0; b < numBlocks; ++b) {
    int16_t* vox = reinterpret_cast<int16_t*>(reinterpret_cast<char*>(blocks) + size_t{b} * (blockStride & ~1u));
    const float x0 = static_cast<float>(int64_t{coords[3 * b]} * 8);
    const int64_t y0 = int64_t{coords[3 * b + 1]} * 8, z0 = int64_t{coords[3 * b + 2]} * 8;
    for (int k = 0; k < 8; ++k)
      for (int j = 0; j < 8; ++j)
        row(f, x0, (static_cast<float>(y0 + j) + 0.5f) * c[kVoxel], (static_cast<float>(z0 + k) + 0.5f) * c[kVoxel],
            vox + 2 * (k * 64 + j * 8));
  }
  return HBX_OK;
}

}  // namespace hbx::fusion
#endif

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Voxel centres ((x0 + i) + 0.5) s, (y + 0.5) s, (z + 0.5) s for i = 0..7.
void ProjectRowV(const float* c, float x0, float py, float pz, fusion::RowProjection* out) {
  const hn::CappedTag<float, 8> d;
  const size_t L = hn::Lanes(d);
  const auto s = hn::Set(d, c[fusion::kVoxel]), half = hn::Set(d, 0.5f);
  const float* P = c + fusion::kPose;
  const auto by = hn::Set(d, py), bz = hn::Set(d, pz);
  for (size_t i = 0; i < 8; i += L) {
    const auto px = hn::Mul(hn::Add(hn::Add(hn::Set(d, x0), hn::Iota(d, static_cast<float>(i))), half), s);
    auto row = [&](int r) {
      return hn::Add(hn::Add(hn::Add(hn::Mul(hn::Set(d, P[r * 4]), px), hn::Mul(hn::Set(d, P[r * 4 + 1]), by)),
                             hn::Mul(hn::Set(d, P[r * 4 + 2]), bz)),
                     hn::Set(d, P[r * 4 + 3]));
    };
    const auto qx = row(0), qy = row(1), qz = row(2);
    const auto u = hn::Add(hn::Set(d, c[fusion::kCx]), hn::Mul(hn::Set(d, c[fusion::kFx]), DivExact(qx, qz)));
    const auto v = hn::Add(hn::Set(d, c[fusion::kCy]), hn::Mul(hn::Set(d, c[fusion::kFy]), DivExact(qy, qz)));
    hn::StoreU(hn::Add(u, half), d, out->u + i);
    hn::StoreU(hn::Add(v, half), d, out->v + i);
    hn::StoreU(qz, d, out->z + i);
  }
}

// The update in lanes: the running mean divides in double, which rounds half away from zero
// exactly as the reference's integer division does (ties are exact, other quotients lie at
// least 1 / 65536 away from them).
void FuseRowV(const fusion::Frame& f, float x0, float py, float pz, int16_t* cells) {
  fusion::RowProjection p;
  ProjectRowV(f.c, x0, py, pz, &p);
  HWY_ALIGN int32_t dv[8], F[8], W[8], out[8], weight[8], ok[8];
  for (int i = 0; i < 8; ++i) dv[i] = f.at(p.u[i], p.v[i], p.z[i]), F[i] = cells[2 * i], W[i] = cells[2 * i + 1];
#if HWY_HAVE_FLOAT64
  const hn::ScalableTag<double> dd;
  const hn::Rebind<float, decltype(dd)> d;
#else
  // No double lanes (32-bit ARM NEON): the lanes form the quotient's terms, each divides alone.
  const hn::ScalableTag<float> d;
#endif
  const hn::Rebind<int32_t, decltype(d)> di;
  const size_t L = hn::Lanes(d);
  const auto scale = hn::Set(d, f.c[fusion::kScale]), mu = hn::Set(d, f.mu), one = hn::Set(d, 1.0f);
  const auto wMax = hn::Set(di, f.wMax), onei = hn::Set(di, 1);
  for (size_t i = 0; i < 8; i += L) {
    const auto depth = hn::Load(di, dv + i);
    const auto sdf = hn::Sub(hn::Mul(hn::ConvertTo(d, depth), scale), hn::LoadU(d, p.z + i));
    const auto valid = hn::And(hn::RebindMask(d, hn::Gt(depth, hn::Zero(di))), hn::Ge(sdf, hn::Neg(mu)));
    const auto t = hn::Min(DivExact(sdf, mu), one);
    const auto tq = hn::ConvertTo(
        di, hn::IfThenElseZero(valid, hn::Floor(hn::Add(hn::Mul(t, hn::Set(d, 32767.0f)), hn::Set(d, 0.5f)))));
    const auto w = hn::Min(hn::Max(hn::Load(di, W + i), hn::Zero(di)), wMax);
    const auto f0 = hn::IfThenElseZero(hn::Gt(w, hn::Zero(di)), hn::Load(di, F + i));
#if HWY_HAVE_FLOAT64
    const auto q = hn::Div(hn::PromoteTo(dd, hn::Add(hn::Mul(f0, w), tq)), hn::PromoteTo(dd, hn::Add(w, onei)));
    const auto r = hn::CopySign(hn::Floor(hn::Add(hn::Abs(q), hn::Set(dd, 0.5))), q);
    hn::Store(hn::DemoteTo(di, r), di, out + i);
#else
    HWY_ALIGN int32_t num[8], den[8];
    hn::Store(hn::Add(hn::Mul(f0, w), tq), di, num);
    hn::Store(hn::Add(w, onei), di, den);
    for (size_t l = 0; l < L; ++l) {
      const double q = static_cast<double>(num[l]) / static_cast<double>(den[l]);
      out[i + l] = static_cast<int32_t>(std::copysign(std::floor(std::fabs(q) + 0.5), q));
    }
#endif
    hn::Store(hn::Min(hn::Add(w, onei), wMax), di, weight + i);
    hn::Store(hn::IfThenElseZero(hn::RebindMask(di, valid), onei), di, ok + i);
  }
  for (int i = 0; i < 8; ++i)
    if (ok[i]) cells[2 * i] = static_cast<int16_t>(out[i]), cells[2 * i + 1] = static_cast<int16_t>(weight[i]);
}

hbxStatus FuseV(int16_t* blocks, uint32_t numBlocks, const int32_t* coords, uint32_t blockStride, const float* c,
                uint32_t width, const int16_t* depth, uint32_t depthStride, uint32_t height, uint32_t maxWeight) {
  return fusion::fuse(FuseRowV, blocks, numBlocks, coords, blockStride, c, width, depth, depthStride, height,
                      maxWeight);
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"
#include "runtime/entry.h"

namespace hbx {
HWY_EXPORT(FuseV);

namespace fusion {
namespace {

void projectRowC(const float* c, float x0, float py, float pz, RowProjection* out) {
  const float s = c[kVoxel];
  const float* P = c + kPose;
  for (int i = 0; i < 8; ++i) {
    const float px = ((x0 + static_cast<float>(i)) + 0.5f) * s;
    const float qx = ((P[0] * px + P[1] * py) + P[2] * pz) + P[3];
    const float qy = ((P[4] * px + P[5] * py) + P[6] * pz) + P[7];
    const float qz = ((P[8] * px + P[9] * py) + P[10] * pz) + P[11];
    out->u[i] = (c[kCx] + c[kFx] * (qx / qz)) + 0.5f;
    out->v[i] = (c[kCy] + c[kFy] * (qy / qz)) + 0.5f;
    out->z[i] = qz;
  }
}

void fuseRowC(const Frame& f, float x0, float py, float pz, int16_t* cells) {
  RowProjection p;
  projectRowC(f.c, x0, py, pz, &p);
  for (int i = 0; i < 8; ++i) update(f, f.at(p.u[i], p.v[i], p.z[i]), p.z[i], cells + 2 * i);
}

}  // namespace
}  // namespace fusion
}  // namespace hbx

extern "C" {

hbxStatus hbxDepthFusion8x8x8xNs16C(int16_t* blocks, uint32_t numBlocks, const int32_t* coords, uint32_t blockStride,
                                    const float* camera, uint32_t width, const int16_t* depth, uint32_t depthStride,
                                    uint32_t height, uint32_t maxWeight) {
  return hbx::fusion::fuse(hbx::fusion::fuseRowC, blocks, numBlocks, coords, blockStride, camera, width, depth,
                           depthStride, height, maxWeight);
}
hbxStatus hbxDepthFusion8x8x8xNs16V(int16_t* blocks, uint32_t numBlocks, const int32_t* coords, uint32_t blockStride,
                                    const float* camera, uint32_t width, const int16_t* depth, uint32_t depthStride,
                                    uint32_t height, uint32_t maxWeight) {
  return HWY_DYNAMIC_DISPATCH(hbx::FuseV)(blocks, numBlocks, coords, blockStride, camera, width, depth, depthStride,
                                          height, maxWeight);
}

HBX_API hbxStatus hbxDepthFusion8x8x8xNs16(int16_t* blocks, uint32_t numBlocks, const int32_t* blockCoords,
                                           uint32_t blockStride, const float* camera, uint32_t width,
                                           const int16_t* depth, uint32_t depthStride, uint32_t height,
                                           uint32_t maxWeight) {
  hbx::Call op(__func__, hbx::slot::hbxDepthFusion8x8x8xNs16);
  if (!blocks || !camera || !depth || !numBlocks || !width) return HBX_BAD_ARGUMENT;
  if (!blockStride) blockStride = 2048;
  const uint64_t packedRow = 2 * uint64_t{width};
  if (packedRow > UINT32_MAX) return HBX_BAD_ARGUMENT;
  if (!depthStride) depthStride = static_cast<uint32_t>(packedRow);
  if (blockStride < 2048 || depthStride < packedRow) return HBX_BAD_ARGUMENT;
  return op.status<decltype(hbxDepthFusion8x8x8xNs16C)>(blocks, numBlocks, blockCoords, blockStride, camera, width,
                                                        depth, depthStride, height, maxWeight);
}

}  // extern "C"
#endif  // HWY_ONCE

// Fusion of a 16-bit depth frame into blocks of 8 x 8 x 8 voxels of a truncated signed
// distance field. The vector code projects the eight voxels of a block row in lanes with the
// reference's float operations in the same order, so every level writes the same integers;
// the depth look-up and the integer update stay scalar at every level.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "features/depth_fusion.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "hobixopt.h"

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

// project(c, x0, py, pz, &row): the row projection of the level.
template <class Project>
hbxStatus fuse(Project project, int16_t* blocks, uint32_t numBlocks, const int32_t* coords, uint32_t blockStride,
               const float* c, uint32_t width, const int16_t* depth, uint32_t depthStride, uint32_t height,
               uint32_t maxWeight) {
  if (!coords) return HBX_BAD_ARGUMENT;
  for (int i = 0; i < kCameraFloats; ++i)
    if (!std::isfinite(c[i])) return HBX_BAD_ARGUMENT;
  if (!(c[kVoxel] > 0.0f) || !(c[kTrunc] > 0.0f) || !(c[kScale] > 0.0f)) return HBX_BAD_ARGUMENT;
  const int32_t wMax = maxWeight == 0 || maxWeight > 32767 ? 32767 : static_cast<int32_t>(maxWeight);
  const float mu = c[kTrunc], fw = static_cast<float>(width), fh = static_cast<float>(height);
  const size_t rowBytes = depthStride & ~1u;
  for (uint32_t b = 0; b < numBlocks; ++b) {
    int16_t* vox = reinterpret_cast<int16_t*>(reinterpret_cast<char*>(blocks) + size_t{b} * (blockStride & ~1u));
    const float x0 = static_cast<float>(int64_t{coords[3 * b]} * 8);
    const int64_t y0 = int64_t{coords[3 * b + 1]} * 8, z0 = int64_t{coords[3 * b + 2]} * 8;
    for (int k = 0; k < 8; ++k)
      for (int j = 0; j < 8; ++j) {
        RowProjection p;
        project(c, x0, (static_cast<float>(y0 + j) + 0.5f) * c[kVoxel], (static_cast<float>(z0 + k) + 0.5f) * c[kVoxel],
                &p);
        for (int i = 0; i < 8; ++i) {
          if (!(p.z[i] > 0.0f) || !(p.u[i] >= 0.0f && p.u[i] < fw) || !(p.v[i] >= 0.0f && p.v[i] < fh)) continue;
          const auto* line = reinterpret_cast<const int16_t*>(reinterpret_cast<const char*>(depth) +
                                                              static_cast<size_t>(p.v[i]) * rowBytes);
          const int16_t d = line[static_cast<size_t>(p.u[i])];
          if (d <= 0) continue;
          const float sdf = static_cast<float>(d) * c[kScale] - p.z[i];
          if (!(sdf >= -mu)) continue;
          const float t = sdf < mu ? sdf / mu : 1.0f;
          const int32_t tq = static_cast<int32_t>(std::floor(t * 32767.0f + 0.5f));
          int16_t* cell = vox + 2 * (k * 64 + j * 8 + i);
          const int32_t W = cell[1] > 0 ? (cell[1] < wMax ? cell[1] : wMax) : 0;
          cell[0] = average(W ? cell[0] : 0, W, tq);
          cell[1] = static_cast<int16_t>(W < wMax ? W + 1 : wMax);
        }
      }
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
    const auto u = hn::Add(hn::Set(d, c[fusion::kCx]), hn::Mul(hn::Set(d, c[fusion::kFx]), hn::Div(qx, qz)));
    const auto v = hn::Add(hn::Set(d, c[fusion::kCy]), hn::Mul(hn::Set(d, c[fusion::kFy]), hn::Div(qy, qz)));
    hn::StoreU(hn::Add(u, half), d, out->u + i);
    hn::StoreU(hn::Add(v, half), d, out->v + i);
    hn::StoreU(qz, d, out->z + i);
  }
}

hbxStatus FuseV(int16_t* blocks, uint32_t numBlocks, const int32_t* coords, uint32_t blockStride, const float* c,
                uint32_t width, const int16_t* depth, uint32_t depthStride, uint32_t height, uint32_t maxWeight) {
  return fusion::fuse(ProjectRowV, blocks, numBlocks, coords, blockStride, c, width, depth, depthStride, height,
                      maxWeight);
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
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

}  // namespace
}  // namespace fusion
}  // namespace hbx

extern "C" {

hbxStatus hbxDepthFusion8x8x8xNs16C(int16_t* blocks, uint32_t numBlocks, const int32_t* coords, uint32_t blockStride,
                                    const float* camera, uint32_t width, const int16_t* depth, uint32_t depthStride,
                                    uint32_t height, uint32_t maxWeight) {
  return hbx::fusion::fuse(hbx::fusion::projectRowC, blocks, numBlocks, coords, blockStride, camera, width, depth,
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

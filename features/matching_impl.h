// Declarations shared by the matching and search files: every implementation of their slots.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hobixopt.h"

namespace hbx::matching {

// The exact integer dot product of two 36-element descriptors.
inline int32_t dot36(const int8_t* a, const int8_t* b) {
  int32_t s = 0;
  for (int k = 0; k < 36; ++k) s += int32_t{a[k]} * int32_t{b[k]};
  return s;
}

// The correlation coefficient of an n-pixel patch and window from exact sums: with
// vp = n spp - sp^2, vi = n sii - si^2 and cov = n spi - sp si (each fits in 32 bits for 8x8
// windows), (float)cov / sqrt((float)vp * (float)vi), each operation rounded to float; 0 where
// either side is flat.
inline float coefficient(int64_t sp, int64_t spp, int64_t si, int64_t sii, int64_t spi, int64_t n) {
  const int64_t vp = n * spp - sp * sp, vi = n * sii - si * si, cov = n * spi - sp * si;
  if (vp == 0 || vi == 0) return 0.0f;
  return static_cast<float>(cov) / __builtin_sqrtf(static_cast<float>(vp) * static_cast<float>(vi));
}

// The largest |dx| of a row dy of a search within radius r (a disc when `circle`): dx^2 + dy^2 <= r^2.
inline int64_t rowReach(int64_t r, int64_t dy, bool circle) {
  if (!circle) return r;
  const int64_t room = r * r - dy * dy;
  int64_t reach = static_cast<int64_t>(__builtin_sqrt(static_cast<double>(room)));
  while (reach * reach > room) --reach;
  while ((reach + 1) * (reach + 1) <= room) ++reach;
  return reach;
}

// The best window of an 8x8 search so far: the first of the highest scores in row order.
struct NccBest {
  int64_t x = 0, y = 0;
  float score = -2.0f;
  uint32_t count = 0;
};

// The similarity every search of this family ranks by.
inline float cosine(int32_t dot, float invA, float invB) { return static_cast<float>(dot) * invA * invB; }

}  // namespace hbx::matching

extern "C" {
#define HBX_CLUSTER_F_PARAMS                                                                               \
  (const float* data, uint32_t stride, uint32_t dims, uint32_t n, const float* init, uint32_t iterations,       \
   uint32_t k, float* centres, uint32_t centreStride, int32_t* labels, uint32_t* sizes, float* compactness,     \
   float* distances)
int32_t hbxClusterEuclideanf32C HBX_CLUSTER_F_PARAMS;
int32_t hbxClusterEuclideanf32V HBX_CLUSTER_F_PARAMS;
int32_t hbxClusterEuclideanNormedf32C HBX_CLUSTER_F_PARAMS;
int32_t hbxClusterEuclideanNormedf32V HBX_CLUSTER_F_PARAMS;
int32_t hbxClusterEuclideanNormed36f32C(const float* data, uint32_t stride, uint32_t n, const float* init,
                                        uint32_t iterations, uint32_t k, float* centres, uint32_t centreStride,
                                        int32_t* labels, uint32_t* sizes, float* compactness, float* distances);
#define HBX_CLUSTER_U8_PARAMS                                                                                  \
  (const uint8_t* data, uint32_t iterations, uint32_t dims, uint32_t stride, uint32_t n, uint32_t k,            \
   uint8_t* centres, uint32_t centreStride, int32_t* labels, uint32_t* sizes, uint64_t* compactness,           \
   uint32_t* distances)
int32_t hbxClusterEuclideanu8C HBX_CLUSTER_U8_PARAMS;
int32_t hbxClusterEuclideanu8V HBX_CLUSTER_U8_PARAMS;
#define HBX_NCC_PARAMS                                                                                   \
  (const uint8_t* patch, const uint8_t* src, uint32_t w, uint32_t h, uint32_t x, uint32_t y, uint32_t radius, \
   uint32_t minVariance, uint32_t* bestX, uint32_t* bestY, float* bestScore, uint32_t flag, float* scores,    \
   uint32_t* count)
int32_t hbxNCCPatchOnCircle8x8u8C HBX_NCC_PARAMS;
int32_t hbxNCCPatchOnCircle8x8u8V HBX_NCC_PARAMS;
int32_t hbxNCCPatchOnSquare8x8u8C HBX_NCC_PARAMS;
int32_t hbxNCCPatchOnSquare8x8u8V HBX_NCC_PARAMS;
hbxStatus hbxNCCPatchesOnRectu8C(const uint8_t* patches, const int32_t* rects, uint32_t count, const uint8_t* image,
                                 uint32_t w, uint32_t h, uint32_t stride, uint32_t patchWidth, uint32_t patchHeight,
                                 uint32_t stepX, uint32_t stepY, uint32_t patchStride, uint32_t minVariance,
                                 uint32_t a14, uint32_t a15, uint32_t a16, uint32_t a17, uint32_t a18,
                                 hbxNCCMatch* out);
int32_t hbxKDTreeCreate36s8f32C(const int8_t* descriptors, const float* invLengths, int32_t count, hbxKDTree** tree);
int32_t hbxKDTreeDestroy36s8f32C(hbxKDTree* tree);
int32_t hbxKDTreeQuery36s8f32C(const hbxKDTree* tree, const int8_t* query, float invLength, int32_t k,
                               float maxDistance, int32_t budget, int32_t indexBase, int32_t* indices,
                               float* distances, uint32_t* found);
int32_t hbxKMeansTreeSearch36x10s8C(const int8_t* nodes, const int32_t* children, const int8_t* query,
                                    uint32_t* path, int32_t nodeCount, int32_t* score);
int32_t hbxLinearSearchPrepare8x36s8C(const int8_t* descriptors, uint32_t count, const float* invLengths,
                                      int8_t* prepared, float* preparedInv, uint32_t* groups, uint32_t capacity);
void hbxLinearSearch8x36s8C(const int8_t* db, uint32_t groups, const float* dbInv, const int8_t* queries,
                            const float* queryInv, uint32_t queryCount, int32_t* best, float* bestScore,
                            float* secondScore, uint32_t dbCount, uint32_t useCandidates, uint32_t candidateCount,
                            int32_t minScore, const uint16_t* candidates, int32_t* second, uint32_t* matches,
                            uint32_t matchCapacity, uint32_t* matchCount);
}

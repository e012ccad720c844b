// Camera pose operations: three-point pose, reprojection residuals and Jacobians, inlier
// evaluation, the exponential update and Gauss-Newton refinement. Each works on a handful of
// points or one 6 x 6 system in double, so the vector level runs the same code as the
// reference and every level answers bit for bit alike.
#include <cstring>

#include "features/pose_core.h"
#include "runtime/entry.h"

namespace hbx::pose {
namespace {

// Adapts pair() to the callback form that gaussNewton takes. The lambda keeps only the pointer, so
// the set must outlive it.
auto pairsOf(const hbxCorrespondenceSet* c) {
  return [c](uint32_t k, double* X, double* x) { return pair(c, k, X, x); };
}

void estimate3(const hbxCorrespondenceSet* c, float* poses, int32_t* count) {
  // Room for four poses of 12 floats. Clearing them and the count first means that every early
  // return leaves a defined, empty answer, and unused slots stay zero.
  std::memset(poses, 0, 48 * sizeof(float));
  *count = 0;
  const uint32_t n = c->numPairIndices;
  if (n < 3) return;
  double P[3][3], obs[3][2];
  // Only the first three pairs feed the solver; if pair() refuses one of them, there is no pose at
  // all.
  for (uint32_t k = 0; k < 3; ++k)
    if (!pair(c, k, P[k], obs[k])) return;
  Pose sol[4];
  int found = p3p(P, obs, sol);
  // Order by the squared reprojection error over all pairs: with a fourth pair the first pose
  // is the one the data pick.
  double err[4];
  // Indices are sorted instead of the poses, so sol stays in place and err can still be looked up
  // by solution number.
  int order[4];
  // A solution for which residual() fails on some pair collects INFINITY and sorts behind those
  // with a finite error.
  for (int s = 0; s < found; ++s) {
    order[s] = s, err[s] = 0;
    for (uint32_t k = 0; k < n; ++k) {
      double X[3], x[2], r[2];
      pair(c, k, X, x);
      err[s] += residual(sol[s], X, x, r, nullptr) ? r[0] * r[0] + r[1] * r[1] : INFINITY;
    }
  }
  // Stable, so equal errors keep the order of p3p. Errors 0.3, 0.1, 0.2 give the order 1, 2, 0.
  std::stable_sort(order, order + found, [&](int a, int b) { return err[a] < err[b]; });
  int written = 0;
  // Finiteness is tested after the conversion, as a finite double can overflow a float. written
  // advances only for poses that pass, so the output has no gaps and the count may be lower than
  // found.
  for (int s = 0; s < found; ++s) {
    float p[12];
    store(sol[order[s]], p);
    if (finite(p, 12)) std::memcpy(poses + 12 * written++, p, sizeof(p));
  }
  *count = written;
}

// Sums run in double and are rounded to float only on output. The return value is the sum of
// squared residuals, not their mean.
float evaluateError(const hbxCorrespondenceSet* c, const float* pose, float* res, float* jac, float* JtJ, float* Jte) {
  double H[36] = {}, g[6] = {}, sum = 0;
  const Pose q = load(pose);
  for (uint32_t k = 0; k < c->numPairIndices; ++k) {
    double X[3], x[2], r[2] = {0, 0}, J[12] = {};
    // The order of the tests matters: residual() may only see X and x once pair() has filled them,
    // and q only counts if the pose is finite.
    const bool ok = finite(pose, 12) && pair(c, k, X, x) && residual(q, X, x, r, J);
    // A failed call may have left partial values, so both are cleared. The pair keeps its rows as
    // zeros, which holds res and jac in step with the pair numbers.
    if (!ok) r[0] = r[1] = 0, std::fill_n(J, 12, 0.0);
    // Two residuals and twelve derivatives per pair, so pair 3 fills res[6], res[7] and jac[36] to
    // jac[47]. J[0] to J[5] belong to r[0], J[6] to J[11] to r[1].
    res[2 * k] = static_cast<float>(r[0]), res[2 * k + 1] = static_cast<float>(r[1]);
    for (int i = 0; i < 12; ++i) jac[12 * k + i] = static_cast<float>(J[i]);
    if (!ok) continue;
    sum += r[0] * r[0] + r[1] * r[1];
    // Adds this pair's share of J^T J and J^T r, the latter without a change of sign.
    for (int i = 0; i < 6; ++i) {
      g[i] += J[i] * r[0] + J[6 + i] * r[1];
      for (int j = 0; j < 6; ++j) H[i * 6 + j] += J[i] * J[j] + J[6 + i] * J[6 + j];
    }
  }
  for (int i = 0; i < 36; ++i) JtJ[i] = static_cast<float>(H[i]);
  for (int i = 0; i < 6; ++i) Jte[i] = static_cast<float>(g[i]);
  return static_cast<float>(sum);
}

// Unusable pairs are passed over without a trace in the output. With pairIndices 4, 9, 2 and the
// second pair failing, inliers holds 4, 2 and the result is 2.
int32_t evaluate(const hbxCorrespondenceSet* c, float maxSqError, float* sumSqError, const float* pose,
                 uint16_t* inliers) {
  int32_t count = 0;
  double sum = 0;
  const Pose q = load(pose);
  const bool poseOk = finite(pose, 12);
  for (uint32_t k = 0; k < c->numPairIndices; ++k) {
    double X[3], x[2], r[2];
    if (!poseOk || !pair(c, k, X, x) || !residual(q, X, x, r, nullptr)) continue;
    // Rounded to float before the test, so that the limit is compared in its own precision and the
    // sum adds exactly the values that were tested.
    const float e = static_cast<float>(r[0] * r[0] + r[1] * r[1]);
    // Written as a negation so that a NaN error is dropped as well; an error equal to the limit
    // also fails.
    if (!(e < maxSqError)) continue;
    inliers[count++] = c->pairIndices[k];
    sum += e;
  }
  if (sumSqError) *sumSqError = static_cast<float>(sum);
  return count;
}

int32_t updatePose(const float* JtJ, const float* Jte, const float* pose, float* updated, float lambda, float* delta) {
  double H[36], g[6], d[6];
  for (int i = 0; i < 36; ++i) H[i] = JtJ[i];
  for (int i = 0; i < 6; ++i) g[i] = Jte[i];
  // The copy lets updated be the same array as pose, and it is what the fallback at the end
  // returns.
  float in[12];
  std::memcpy(in, pose, sizeof(in));
  // A negative, zero, infinite or NaN lambda means no damping.
  const double l = lambda > 0.0f && std::isfinite(lambda) ? lambda : 0.0;
  float out[12];
  if (finite(in, 12) && step(H, g, l, d)) {
    store(update(load(in), d), out);
    // updated and delta are written only after the rounded pose has passed, so a caller never sees
    // half a step.
    if (finite(out, 12)) {
      std::memcpy(updated, out, sizeof(out));
      for (int i = 0; i < 6; ++i) delta[i] = static_cast<float>(d[i]);
      return 0;
    }
  }
  // On failure the input pose is handed back unchanged with a zero step, and 1 tells this apart
  // from the 0 of a real update.
  std::memcpy(updated, in, sizeof(in));
  std::memset(delta, 0, 6 * sizeof(float));
  return 1;
}

int32_t optimize(const float* obj, const float* img, const float* in, float* out, uint32_t n, float* mse) {
  // Points are tightly packed, three floats per object point and two per image point. The callback
  // accepts every one of them.
  auto get = [&](uint32_t k, double* X, double* x) {
    X[0] = obj[3 * k], X[1] = obj[3 * k + 1], X[2] = obj[3 * k + 2], x[0] = img[2 * k], x[1] = img[2 * k + 1];
    return true;
  };
  double e;
  int32_t used;
  // At most 20 iterations, with the same 0.0 gate that refine passes for an unusable threshold. e
  // is read only if the result is not negative.
  const int32_t it = gaussNewton(get, n, 20, 0.0, in, out, &e, &used);
  *mse = it < 0 ? -1.0f : static_cast<float>(e);
  return it;
}

float refine(const hbxCorrespondenceSet* c, uint32_t maxIterations, float maxSqError, int32_t* numInliers,
             const float* in, float* out) {
  double e;
  int32_t used;
  // A threshold that is not positive and finite becomes 0.0; an iteration limit of 0 becomes 10 in
  // the call below.
  const double gate = maxSqError > 0.0f && std::isfinite(maxSqError) ? maxSqError : 0.0;
  const int32_t it =
      gaussNewton(pairsOf(c), c->numPairIndices, maxIterations ? maxIterations : 10, gate, in, out, &e, &used);
  // numInliers may be null. On failure it gets 0 and the function returns -1, which no mean of
  // squares can be.
  if (numInliers) *numInliers = it < 0 ? 0 : used;
  return it < 0 ? -1.0f : static_cast<float>(e);
}

}  // namespace
}  // namespace hbx::pose

extern "C" {

// From here on, each C and V pair calls one shared function, so a change to the algorithm reaches
// both levels at once.
void hbxGeom3PointPoseEstimatef32C(const hbxCorrespondenceSet* c, float* poses, int32_t* count) {
  hbx::pose::estimate3(c, poses, count);
}
void hbxGeom3PointPoseEstimatef32V(const hbxCorrespondenceSet* c, float* poses, int32_t* count) {
  hbx::pose::estimate3(c, poses, count);
}

float hbxGeomPoseEvaluateErrorf32C(const hbxCorrespondenceSet* c, const float* pose, float* res, float* jac, float* JtJ,
                                   float* Jte) {
  return hbx::pose::evaluateError(c, pose, res, jac, JtJ, Jte);
}
float hbxGeomPoseEvaluateErrorf32V(const hbxCorrespondenceSet* c, const float* pose, float* res, float* jac, float* JtJ,
                                   float* Jte) {
  return hbx::pose::evaluateError(c, pose, res, jac, JtJ, Jte);
}

int32_t hbxGeomPoseEvaluatef32C(const hbxCorrespondenceSet* c, float e, float* sum, const float* pose,
                                uint16_t* inliers) {
  return hbx::pose::evaluate(c, e, sum, pose, inliers);
}
int32_t hbxGeomPoseEvaluatef32V(const hbxCorrespondenceSet* c, float e, float* sum, const float* pose,
                                uint16_t* inliers) {
  return hbx::pose::evaluate(c, e, sum, pose, inliers);
}

int32_t hbxGeomPoseUpdatef32C(const float* JtJ, const float* Jte, const float* pose, float* updated, float lambda,
                              float* delta) {
  return hbx::pose::updatePose(JtJ, Jte, pose, updated, lambda, delta);
}
int32_t hbxGeomPoseUpdatef32V(const float* JtJ, const float* Jte, const float* pose, float* updated, float lambda,
                              float* delta) {
  return hbx::pose::updatePose(JtJ, Jte, pose, updated, lambda, delta);
}

int32_t hbxGeomPoseOptimizeGNf32C(const float* obj, const float* img, const float* in, float* out, uint32_t n,
                                  float* mse) {
  return hbx::pose::optimize(obj, img, in, out, n, mse);
}
int32_t hbxGeomPoseOptimizeGNf32V(const float* obj, const float* img, const float* in, float* out, uint32_t n,
                                  float* mse) {
  return hbx::pose::optimize(obj, img, in, out, n, mse);
}

float hbxGeomPoseRefineGNf32C(const hbxCorrespondenceSet* c, uint32_t maxIterations, float maxSqError,
                              int32_t* numInliers, const float* in, float* out) {
  return hbx::pose::refine(c, maxIterations, maxSqError, numInliers, in, out);
}
float hbxGeomPoseRefineGNf32V(const hbxCorrespondenceSet* c, uint32_t maxIterations, float maxSqError,
                              int32_t* numInliers, const float* in, float* out) {
  return hbx::pose::refine(c, maxIterations, maxSqError, numInliers, in, out);
}

HBX_API void hbxGeom3PointPoseEstimatef32(const hbxCorrespondenceSet* pairs, float* poses, int32_t* numPoses) {
  hbx::Call op(__func__, hbx::slot::hbxGeom3PointPoseEstimatef32);
  if (!pairs || !poses || !numPoses) return op.reject("null pointer");
  // Checked after pairs itself, since this reads its members.
  if (!pairs->fromPts || !pairs->toPts || !pairs->pairIndices) return op.reject("null point array");
  op.run<decltype(hbxGeom3PointPoseEstimatef32C)>(pairs, poses, numPoses);
}

HBX_API float hbxGeomPoseEvaluateErrorf32(const hbxCorrespondenceSet* pairs, const float* pose, float* residuals,
                                          float* jacobians, float* JtJ, float* Jte) {
  hbx::Call op(__func__, hbx::slot::hbxGeomPoseEvaluateErrorf32);
  // -1 cannot be mistaken for a result, because a sum of squares is never negative.
  if (!pairs || !pairs->fromPts || !pairs->toPts || !pairs->pairIndices) return -1.0f;
  if (!pose || !residuals || !jacobians || !JtJ || !Jte) return -1.0f;
  return op.run<decltype(hbxGeomPoseEvaluateErrorf32C)>(pairs, pose, residuals, jacobians, JtJ, Jte);
}

HBX_API int32_t hbxGeomPoseEvaluatef32(const hbxCorrespondenceSet* pairs, float maxSqError, float* sumSqError,
                                       const float* pose, uint16_t* inlierIndices) {
  hbx::Call op(__func__, hbx::slot::hbxGeomPoseEvaluatef32);
  // sumSqError is left out of the check because evaluate accepts null for it.
  if (!pairs || !pairs->fromPts || !pairs->toPts || !pairs->pairIndices || !pose || !inlierIndices) return -1;
  return op.run<decltype(hbxGeomPoseEvaluatef32C)>(pairs, maxSqError, sumSqError, pose, inlierIndices);
}

HBX_API int32_t hbxGeomPoseUpdatef32(const float* JtJ, const float* Jte, const float* pose, float* updated,
                                     float lambda, float* delta) {
  hbx::Call op(__func__, hbx::slot::hbxGeomPoseUpdatef32);
  // Callers see three outcomes: 0 for a step taken, 1 for a pose kept, and -1 for a null pointer,
  // where nothing is written.
  if (!JtJ || !Jte || !pose || !updated || !delta) return -1;
  return op.run<decltype(hbxGeomPoseUpdatef32C)>(JtJ, Jte, pose, updated, lambda, delta);
}

HBX_API int32_t hbxGeomPoseOptimizeGNf32(const float* objectPoints, const float* imagePoints, const float* poseIn,
                                         float* poseOut, uint32_t n, float* meanSqError) {
  hbx::Call op(__func__, hbx::slot::hbxGeomPoseOptimizeGNf32);
  if (!objectPoints || !imagePoints || !poseIn || !poseOut || !meanSqError) return -1;
  return op.run<decltype(hbxGeomPoseOptimizeGNf32C)>(objectPoints, imagePoints, poseIn, poseOut, n, meanSqError);
}

HBX_API float hbxGeomPoseRefineGNf32(const hbxCorrespondenceSet* pairs, uint32_t maxIterations, float maxSqError,
                                     int32_t* numInliers, const float* poseIn, float* poseOut) {
  hbx::Call op(__func__, hbx::slot::hbxGeomPoseRefineGNf32);
  // numInliers is not required here; if another pointer is null, it is left unwritten, unlike
  // after a failed refinement, which sets it to 0.
  if (!pairs || !pairs->fromPts || !pairs->toPts || !pairs->pairIndices || !poseIn || !poseOut) return -1.0f;
  return op.run<decltype(hbxGeomPoseRefineGNf32C)>(pairs, maxIterations, maxSqError, numInliers, poseIn, poseOut);
}

}  // extern "C"

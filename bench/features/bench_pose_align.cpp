// Pose, alignment terms, SVM decision and depth fusion: level 0 and level 1, beside OpenCV where
// it has the peer, single-threaded.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <random>
#include <vector>

#include "hobixopt.h"
#include "runtime/frame.h"

namespace {

// Runs before main through the global object below, so the environment and modes are settled by
// the time the first benchmark starts.
struct Setup {
  Setup() {
    setenv("HBX_CAPS", "0x82c", 1);
    hbxSetOperationMode(HBX_OP_CPU_ONLY);
    cv::setNumThreads(1);
  }
} setup;

// Picks the table that the slot belongs to and writes the level there. The setting outlasts the
// benchmark that made it.
void level(hbx::SlotRef s, int l) { (s.internal ? hbxInternalImplTable : hbxImplTable)[s.index] = l; }

// Repeatable input: equal arguments return equal vectors, so timings from separate runs refer to
// the same data.
std::vector<float> random(size_t n, float lo, float hi, uint32_t seed) {
  std::mt19937 g(seed);
  std::uniform_real_distribution<float> d(lo, hi);
  std::vector<float> v(n);
  for (auto& x : v) x = d(g);
  return v;
}

// n object points and their normalised projections through a fixed pose.
struct PoseData {
  // Both the hobixopt and the OpenCV benchmarks build their data here, with the same seed, so for
  // equal n they solve the same problem. n may not exceed 65536 because of the 16-bit indices.
  explicit PoseData(int n) : rvec(0.2, -0.1, 0.05), tvec(0.1, 0.2, 4.0) {
    const auto v = random(3 * n, -1, 1, 3);
    for (int i = 0; i < n; ++i) obj.emplace_back(v[3 * i], v[3 * i + 1], v[3 * i + 2]);
    // The identity camera leaves the image points in normalised coordinates, so no calibration has
    // to be passed to the solvers.
    cv::projectPoints(obj, rvec, tvec, cv::Matx33d::eye(), cv::noArray(), img);
    cv::Matx33d R;
    // Turns the true rotation vector, slightly disturbed, into the matrix from which the start
    // pose is built.
    cv::Rodrigues(rvec + cv::Vec3d(0.02, 0.01, -0.01), R);
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) start.push_back(float(R(r, c)));
      // Closes each row of the 3 x 4 start pose with its translation, 0.05 away from the true
      // value.
      start.push_back(float(tvec[r] + 0.05));
    }
    for (int i = 0; i < n; ++i) {
      from.insert(from.end(), {float(obj[i].x), float(obj[i].y), float(obj[i].z)});
      to.insert(to.end(), {float(img[i].x), float(img[i].y)});
      idx.push_back(uint16_t(i));
    }
    // The 3 and 2 are the floats per object point and per image point. This has to follow the
    // loops that fill the vectors, since growing them would invalidate the pointers stored here.
    set = {from.data(), to.data(), 3, 2, 0, idx.data(), uint32_t(n)};
  }
  cv::Vec3d rvec, tvec;
  std::vector<cv::Point3d> obj;
  std::vector<cv::Point2d> img;
  std::vector<float> from, to, start;
  std::vector<uint16_t> idx;
  hbxCorrespondenceSet set;
};

void BM_P3P(benchmark::State& st) {
  level(hbx::slot::hbxGeom3PointPoseEstimatef32, 0);
  PoseData d(4);
  // 4 solutions of 12 floats each.
  float poses[48];
  int32_t n;
  for (auto _ : st) {
    hbxGeom3PointPoseEstimatef32(&d.set, poses, &n);
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_P3P);

void BM_P3P_OpenCV(benchmark::State& st) {
  // The OpenCV solver gets the minimal three points; BM_P3P passes a set of four.
  PoseData d(3);
  std::vector<cv::Mat> r, t;
  for (auto _ : st) benchmark::DoNotOptimize(cv::solveP3P(d.obj, d.img, cv::Matx33d::eye(), cv::noArray(), r, t,
                                                           cv::SOLVEPNP_P3P));
}
BENCHMARK(BM_P3P_OpenCV);

void BM_PoseRefine100(benchmark::State& st) {
  level(hbx::slot::hbxGeomPoseRefineGNf32, 0);
  PoseData d(100);
  // One 3 x 4 pose, kept apart from d.start so that the starting pose can be passed again.
  std::vector<float> out(12);
  for (auto _ : st) benchmark::DoNotOptimize(hbxGeomPoseRefineGNf32(&d.set, 10, 0.0f, nullptr, d.start.data(), out.data()));
}
BENCHMARK(BM_PoseRefine100);

void BM_PoseRefine100_OpenCV(benchmark::State& st) {
  PoseData d(100);
  for (auto _ : st) {
    // Both vectors are input and output of the call below. Built outside the loop, they would
    // already hold the solution from the second iteration on.
    cv::Vec3d r = d.rvec + cv::Vec3d(0.02, 0.01, -0.01), t = d.tvec + cv::Vec3d(0.05, 0.05, 0.05);
    cv::solvePnPRefineLM(d.obj, d.img, cv::Matx33d::eye(), cv::noArray(), r, t);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_PoseRefine100_OpenCV);

void BM_SvmRbf(benchmark::State& st) {  // 200 support vectors of 64, 100 samples
  level(hbx::slot::hbxSVMPredict2Classf32, int(st.range(0)));
  // 200 and 100 rows of 64 values, plus one coefficient for each support vector; counts below
  // repeats the two row numbers.
  const auto sv = random(200 * 64, -1, 1, 1), x = random(100 * 64, -1, 1, 2), coef = random(200, -1, 1, 3);
  std::vector<float> f(100);
  std::vector<int32_t> labels(100);
  const uint32_t counts[2] = {200, 100};
  for (auto _ : st)
    benchmark::DoNotOptimize(hbxSVMPredict2Classf32(2, 0, 0.1f, 0.0f, coef.data(), 64, sv.data(), 0, counts, 0.2f,
                                                    f.data(), x.data(), 0, labels.data()));
}
BENCHMARK(BM_SvmRbf)->Arg(0)->Arg(1);

void BM_JacobianSE2_320x240(benchmark::State& st) {
  level(hbx::slot::hbxJacobianSE2f32, int(st.range(0)));
  const uint32_t w = 320, h = 240;
  const auto gx = random(w * h, -1, 1, 1), gy = random(w * h, -1, 1, 2), e = random(w * h, -1, 1, 3);
  std::vector<float> sd(3 * w * h);
  // The centre is the middle of the 320x240 image.
  float centre[2] = {160, 120}, p[3] = {0.1f, 0, 0}, H[9], b[3], s;
  for (auto _ : st) {
    hbxJacobianSE2f32(gx.data(), gy.data(), e.data(), centre, p, w, h, 0, sd.data(), H, b, &s);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_JacobianSE2_320x240)->Arg(0)->Arg(1);

void BM_Icp_320x240(benchmark::State& st) {  // a fronto-parallel wall, identity pose
  level(hbx::slot::hbxICPJacobianErrorSE3f32, int(st.range(0)));
  const uint32_t w = 320, h = 240;
  // The last element of P moves the wall by 0.002 along z, so the measured depth and the model do
  // not coincide exactly.
  const float K[5] = {300, 300, 159.5f, 119.5f, 0.001f}, P[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0.002f};
  std::vector<int16_t> depth(w * h, 1500);
  std::vector<float> model(3 * w * h), normals(3 * w * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      float* m = &model[3 * (y * w + x)];
      // The model point that pixel (x, y) sees on a wall at 1.5, matching depth 1500 * 0.001. In
      // the last column x is (319 - 159.5) * 1.5 / 300 = 0.7975.
      m[0] = (x - K[2]) * 1.5f / K[0], m[1] = (y - K[3]) * 1.5f / K[1], m[2] = 1.5f;
      // The normals point along z; x and y remain zero from the vector's construction.
      normals[3 * (y * w + x) + 2] = 1.0f;
    }
  float JtJ[36], Jtr[6], stats[2];
  for (auto _ : st)
    benchmark::DoNotOptimize(hbxICPJacobianErrorSE3f32(depth.data(), w, h, 0, K, P, model.data(), normals.data(), 0.1f,
                                                       JtJ, Jtr, stats));
}
BENCHMARK(BM_Icp_320x240)->Arg(0)->Arg(1);

void BM_DepthFusion64Blocks(benchmark::State& st) {
  level(hbx::slot::hbxDepthFusion8x8x8xNs16, int(st.range(0)));
  const uint32_t w = 320, h = 240;
  std::vector<int16_t> depth(w * h, 1000), blocks(64 * 1024, 0);
  std::vector<int32_t> coords;
  // x and y each run from -4 to 3 while z stays at 12, so block 0 is (-4, -4, 12) and block 63 is
  // (3, 3, 12).
  for (int b = 0; b < 64; ++b) coords.insert(coords.end(), {b % 8 - 4, b / 8 - 4, 12});
  const float cam[19] = {300, 300, 159.5f, 119.5f, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.01f, 0.04f, 0.001f};
  // The same blocks are passed in every iteration without being cleared, so the loop times
  // repeated fusion into one volume.
  for (auto _ : st)
    benchmark::DoNotOptimize(hbxDepthFusion8x8x8xNs16(blocks.data(), 64, coords.data(), 0, cam, w, depth.data(), 0, h, 0));
}
BENCHMARK(BM_DepthFusion64Blocks)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();

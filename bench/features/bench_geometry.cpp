// Solvers, SVD, lens model, projection, homography fit, pose, alignment terms, SVM decision and
// depth fusion: level 0 and level 1 beside OpenCV where it has the peer, single-threaded.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/core/hal/hal.hpp>
#include <random>
#include <vector>

#include "hobixopt.h"
#include "runtime/frame.h"

namespace {

// The global object below runs this constructor before main, so the environment variable is in
// place ahead of the first library call made here. The final 1 in setenv replaces a value that is
// already set.
struct Setup {
  Setup() {
    setenv("HBX_CAPS", "0x82c", 1);
    hbxSetOperationMode(HBX_OP_CPU_ONLY);
    cv::setNumThreads(1);
  }
} setup;

// A slot's index is only meaningful within its own table, and internal says which of the two that
// is. The entry is global and persists, so each benchmark sets the slots it depends on before its
// loop.
void level(hbx::SlotRef s, int l) { (s.internal ? hbxInternalImplTable : hbxImplTable)[s.index] = l; }

// The same seed, size and range always give the same numbers. The hobixopt benchmarks and their
// OpenCV counterparts rely on this to work on equal input without sharing a buffer.
std::vector<float> random(size_t n, float lo, float hi, uint32_t seed) {
  std::mt19937 g(seed);
  std::uniform_real_distribution<float> d(lo, hi);
  std::vector<float> v(n);
  for (auto& x : v) x = d(g);
  return v;
}

std::vector<float> spd(int N) {
  auto a = random(N * N, -1, 1, 1);
  std::vector<float> s(N * N);
  for (int i = 0; i < N; ++i)
    for (int j = 0; j < N; ++j) {
      float t = i == j ? float(N) : 0.0f;
      for (int k = 0; k < N; ++k) t += a[i * N + k] * a[j * N + k];
      s[i * N + j] = t;
    }
  return s;
}

// ---- 6 x 6 solves ----------------------------------------------------------------------------

void BM_Cholesky6(benchmark::State& st) {
  level(hbx::slot::hbxSolveCholeskyf32, int(st.range(0)));
  auto A = spd(6);
  // alignas covers all four arrays of this declaration, not just a.
  alignas(16) float a[36], b[6] = {1, 2, 3, 4, 5, 6}, w[6], x[6];
  std::memcpy(a, A.data(), sizeof(a));
  for (auto _ : st) {
    benchmark::DoNotOptimize(hbxSolveCholeskyf32(a, b, w, 6, x));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Cholesky6)->Arg(0)->Arg(1);

void BM_Cholesky6_OpenCvSolve(benchmark::State& st) {
  auto A = spd(6);
  // The Mat wraps A without copying. The right-hand side is all ones instead of 1 to 6, which does
  // not change the amount of arithmetic.
  cv::Mat a(6, 6, CV_32F, A.data()), b = cv::Mat::ones(6, 1, CV_32F), x;
  for (auto _ : st) benchmark::DoNotOptimize(cv::solve(a, b, x, cv::DECOMP_CHOLESKY));
}
BENCHMARK(BM_Cholesky6_OpenCvSolve);

void BM_Cholesky6_OpenCvHal(benchmark::State& st) {
  auto A = spd(6);
  float a[36], b[6];
  for (auto _ : st) {
    // Cholesky32f works in place, leaving the factor in a and the solution in b. Both must be
    // refilled each time, or the next iteration would factorise a factor; the small copy is part
    // of the measured time.
    std::memcpy(a, A.data(), sizeof(a));
    for (int i = 0; i < 6; ++i) b[i] = float(i + 1);
    // Steps are in bytes: 6 * 4 = 24 for a row of a, and 4 for b with its single right-hand side.
    benchmark::DoNotOptimize(cv::hal::Cholesky32f(a, 6 * 4, 6, b, 4, 1));
  }
}
BENCHMARK(BM_Cholesky6_OpenCvHal);

void BM_Lu6(benchmark::State& st) {
  level(hbx::slot::hbxSolveLUf32, int(st.range(0)));
  auto A = random(36, -1, 1, 2);
  float a[36], b[6] = {1, 2, 3, 4, 5, 6}, x[6];
  for (auto _ : st) {
    // The matrix is restored before every solve so that each iteration starts from the same
    // values. b is not refilled, as the solution goes to x.
    std::memcpy(a, A.data(), sizeof(a));
    benchmark::DoNotOptimize(hbxSolveLUf32(a, 1, 6, b, x));
  }
}
BENCHMARK(BM_Lu6)->Arg(0)->Arg(1);

void BM_Lu6_OpenCvSolve(benchmark::State& st) {
  auto A = random(36, -1, 1, 2);
  cv::Mat a(6, 6, CV_32F, A.data()), b = cv::Mat::ones(6, 1, CV_32F), x;
  for (auto _ : st) benchmark::DoNotOptimize(cv::solve(a, b, x, cv::DECOMP_LU));
}
BENCHMARK(BM_Lu6_OpenCvSolve);

void BM_Lu6_OpenCvHal(benchmark::State& st) {
  auto A = random(36, -1, 1, 2);
  float a[36], b[6];
  for (auto _ : st) {
    // LU32f also overwrites its matrix and right-hand side, hence the refill of both.
    std::memcpy(a, A.data(), sizeof(a));
    for (int i = 0; i < 6; ++i) b[i] = float(i + 1);
    benchmark::DoNotOptimize(cv::hal::LU32f(a, 6 * 4, 6, b, 4, 1));
  }
}
BENCHMARK(BM_Lu6_OpenCvHal);

// ---- SVD ---------------------------------------------------------------------------------------

void BM_Svd(benchmark::State& st) {
  // The first argument is the number of rows, 9 for a square matrix or 100 for a tall one; the
  // second is the level. There are always 9 columns.
  const int m = int(st.range(0)), n = 9;
  level(hbx::slot::hbxSVDf32, int(st.range(1)));
  auto A = random(m * n, -1, 1, 3);
  // u has the shape of the input, m x n. For 100 rows that is 900 values, while vt stays at 81.
  std::vector<float> w(n), u(m * n), vt(n * n), work(m * n);
  int32_t rank;
  for (auto _ : st) {
    hbxSVDf32(A.data(), m, n, w.data(), u.data(), vt.data(), work.data(), &rank);
    benchmark::DoNotOptimize(w.data());
  }
}
BENCHMARK(BM_Svd)->Args({9, 0})->Args({9, 1})->Args({100, 0})->Args({100, 1});

void BM_Svd_OpenCv(benchmark::State& st) {
  const int m = int(st.range(0)), n = 9;
  auto A = random(m * n, -1, 1, 3);
  cv::Mat a(m, n, CV_32F, A.data()), w, u, vt;
  // Without the FULL_UV flag OpenCV also computes the reduced u of m x n, so both sides produce
  // factors of the same size.
  for (auto _ : st) cv::SVD::compute(a, w, u, vt);
}
BENCHMARK(BM_Svd_OpenCv)->Arg(9)->Arg(100);

// ---- 10,000 points -----------------------------------------------------------------------------

constexpr int kPoints = 10000;
// The same camera as kK and kD below, flattened: the two focal lengths, the principal point, then
// the four distortion coefficients in OpenCV's order. A change here has to be made there too, or
// the peers compute something else.
alignas(16) const float kCal[8] = {520.0f, 515.0f, 320.5f, 240.25f, -0.28f, 0.07f, 0.0012f, -0.0009f};
const cv::Mat kK = (cv::Mat_<double>(3, 3) << 520, 0, 320.5, 0, 515, 240.25, 0, 0, 1);
const cv::Mat kD = (cv::Mat_<double>(1, 4) << -0.28, 0.07, 0.0012, -0.0009);

void BM_Distort(benchmark::State& st) {
  level(hbx::slot::hbxGeomDistortPoint2xNf32, int(st.range(0)));
  // Coordinates are normalised, not pixels. Before distortion, x = 0.1 maps to 520 * 0.1 + 320.5 =
  // 372.5.
  auto src = random(2 * kPoints, -0.6f, 0.6f, 4);
  std::vector<float> dst(2 * kPoints);
  for (auto _ : st) {
    // The strides are in bytes: 8 is one packed pair of floats.
    hbxGeomDistortPoint2xNf32(kCal, src.data(), 8, kPoints, dst.data(), 8);
    benchmark::DoNotOptimize(dst.data());
  }
  st.SetItemsProcessed(st.iterations() * kPoints);
}
BENCHMARK(BM_Distort)->Arg(0)->Arg(1);

void BM_Distort_OpenCvProjectPoints(benchmark::State& st) {
  auto src = random(2 * kPoints, -0.6f, 0.6f, 4);
  std::vector<cv::Point3f> obj(kPoints);
  // With z = 1 and the zero rotation and translation passed below, projectPoints is left with just
  // the distortion and the camera matrix, which is the work timed in BM_Distort.
  for (int i = 0; i < kPoints; ++i) obj[i] = {src[2 * i], src[2 * i + 1], 1.0f};
  std::vector<cv::Point2f> out;
  for (auto _ : st) cv::projectPoints(obj, cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, 0), kK, kD, out);
  st.SetItemsProcessed(st.iterations() * kPoints);
}
BENCHMARK(BM_Distort_OpenCvProjectPoints);

void BM_Undistort(benchmark::State& st) {
  level(hbx::slot::hbxGeomUndistortPoint2xNf32, int(st.range(0)));
  alignas(16) float cal[8];
  std::memcpy(cal, kCal, sizeof(cal));
  // The undistortion takes reciprocal focal lengths, so 520 becomes about 0.00192. This is done on
  // a copy because kCal is shared with the forward benchmarks.
  cal[0] = 1.0f / cal[0], cal[1] = 1.0f / cal[1];
  // These are pixel positions, unlike the normalised input of BM_Distort.
  auto src = random(2 * kPoints, 20.0f, 460.0f, 5);
  std::vector<float> dst(2 * kPoints);
  for (auto _ : st) {
    hbxGeomUndistortPoint2xNf32(cal, src.data(), 8, kPoints, dst.data(), 8);
    benchmark::DoNotOptimize(dst.data());
  }
  st.SetItemsProcessed(st.iterations() * kPoints);
}
BENCHMARK(BM_Undistort)->Arg(0)->Arg(1);

void BM_Undistort_OpenCv(benchmark::State& st) {
  auto src = random(2 * kPoints, 20.0f, 460.0f, 5);
  cv::Mat in(kPoints, 1, CV_32FC2, src.data()), out;
  // A count-only criterion fixes the work at two iterations per point, with no early exit on
  // accuracy. As no new camera matrix is given, the output is in normalised coordinates.
  for (auto _ : st)
    cv::undistortPoints(in, out, kK, kD, cv::noArray(), cv::noArray(), cv::TermCriteria(cv::TermCriteria::COUNT, 2, 0));
  st.SetItemsProcessed(st.iterations() * kPoints);
}
BENCHMARK(BM_Undistort_OpenCv);

// A row-major 3 x 4 pose whose translation sits in elements 3, 7 and 11. For points within 0.8 of
// the origin on each axis the depth is at least 2 - 0.8 * (0.19 + 0.11 + 0.97) = 0.984, so nothing
// falls behind the camera.
const float kP[12] = {0.98f, -0.05f, 0.19f, 0.3f, 0.07f, 0.99f, -0.1f, -0.1f, -0.19f, 0.11f, 0.97f, 2.0f};

void BM_Project(benchmark::State& st) {
  level(hbx::slot::hbxGeomProjectPoint3xNf32, int(st.range(0)));
  // The single-point distortion has its own slot. Setting it as well keeps its level in step with
  // the argument instead of whatever the table held before.
  level(hbx::slot::hbxGeomDistortPoint2x1f32, int(st.range(0)));
  alignas(16) float P[12];
  std::memcpy(P, kP, sizeof(P));
  auto pts = random(3 * kPoints, -0.8f, 0.8f, 6);
  // Two outputs per point, cam and img, each a pair of floats; the 8 passed below is that pair in
  // bytes, and 12 is one input point.
  std::vector<float> cam(2 * kPoints), img(2 * kPoints);
  std::vector<int32_t> flags(kPoints);
  for (auto _ : st) {
    hbxGeomProjectPoint3xNf32(P, kCal, pts.data(), 12, kPoints, cam.data(), img.data(), 8, flags.data());
    benchmark::DoNotOptimize(img.data());
  }
  st.SetItemsProcessed(st.iterations() * kPoints);
}
BENCHMARK(BM_Project)->Arg(0)->Arg(1);

void BM_Project_OpenCv(benchmark::State& st) {
  auto pts = random(3 * kPoints, -0.8f, 0.8f, 6);
  cv::Mat obj(kPoints, 1, CV_32FC3, pts.data());
  // Picks the rotation out of kP by skipping every fourth element. projectPoints wants a rotation
  // vector, so Rodrigues converts it once, outside the loop.
  cv::Mat R = (cv::Mat_<double>(3, 3) << kP[0], kP[1], kP[2], kP[4], kP[5], kP[6], kP[8], kP[9], kP[10]), rvec;
  cv::Rodrigues(R, rvec);
  const cv::Vec3d t(kP[3], kP[7], kP[11]);
  std::vector<cv::Point2f> out;
  for (auto _ : st) cv::projectPoints(obj, rvec, t, kK, kD, out);
  st.SetItemsProcessed(st.iterations() * kPoints);
}
BENCHMARK(BM_Project_OpenCv);

// ---- Homography from 100 pairs -----------------------------------------------------------------

struct HomographyPairs {
  HomographyPairs() {
    const double H[9] = {0.9, 0.12, 30.0, -0.08, 1.1, -12.0, 2e-4, -1.5e-4, 1.0};
    std::mt19937 g(7);
    std::normal_distribution<double> noise(0.0, 0.5);
    for (int i = 0; i < 100; ++i) {
      // Within 640x480 the divisor w stays between about 0.93 and 1.13, so the division is always
      // well defined.
      const double x = g() % 640, y = g() % 480, w = H[6] * x + H[7] * y + H[8];
      from.emplace_back(float(x), float(y));
      to.emplace_back(float((H[0] * x + H[1] * y + H[2]) / w + noise(g)),
                      float((H[3] * x + H[4] * y + H[5]) / w + noise(g)));
      idx.push_back(uint16_t(i));
    }
  }
  std::vector<cv::Point2f> from, to;
  std::vector<uint16_t> idx;
};

void BM_Homography100(benchmark::State& st) {
  level(hbx::slot::hbxGeomHomographyFitf32, int(st.range(0)));
  HomographyPairs p;
  // Point2f is two packed floats, so the address of the first x serves as a flat array with 2
  // floats per point. s only points into p, which must stay alive and unresized.
  const hbxCorrespondenceSet s = {&p.from[0].x, &p.to[0].x, 2, 2, 0, p.idx.data(), 100};
  float H[9];
  for (auto _ : st) {
    hbxGeomHomographyFitf32(&s, H);
    benchmark::DoNotOptimize(H);
  }
}
BENCHMARK(BM_Homography100)->Arg(0)->Arg(1);

void BM_Homography100_OpenCv(benchmark::State& st) {
  HomographyPairs p;
  // Method 0 is a least-squares fit over all pairs, without the sampling that RANSAC would add.
  for (auto _ : st) benchmark::DoNotOptimize(cv::findHomography(p.from, p.to, 0));
}
BENCHMARK(BM_Homography100_OpenCv);

// ---- Pose, alignment terms, SVM and depth fusion -----------------------------------------

// n object points and their normalised projections through a fixed pose.
struct PoseData {
  // Object points lie in a cube of +-1 and the pose puts them about 4 units ahead, so all depths
  // are positive. The indices are 16-bit, which limits n to 65536.
  explicit PoseData(int n) : rvec(0.2, -0.1, 0.05), tvec(0.1, 0.2, 4.0) {
    const auto v = random(3 * n, -1, 1, 3);
    for (int i = 0; i < n; ++i) obj.emplace_back(v[3 * i], v[3 * i + 1], v[3 * i + 2]);
    // With an identity camera matrix and no distortion the projections are plain x / z and y / z.
    cv::projectPoints(obj, rvec, tvec, cv::Matx33d::eye(), cv::noArray(), img);
    cv::Matx33d R;
    // The start pose is deliberately off the true one, by a small rotation and by 0.05 on each
    // translation axis, to give the refinement something to do. It is stored row by row as 3 x 4,
    // with the last column starting at 0.15, 0.25 and 4.05.
    cv::Rodrigues(rvec + cv::Vec3d(0.02, 0.01, -0.01), R);
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) start.push_back(float(R(r, c)));
      start.push_back(float(tvec[r] + 0.05));
    }
    for (int i = 0; i < n; ++i) {
      from.insert(from.end(), {float(obj[i].x), float(obj[i].y), float(obj[i].z)});
      to.insert(to.end(), {float(img[i].x), float(img[i].y)});
      idx.push_back(uint16_t(i));
    }
    // Filled last because it stores raw pointers into the vectors, and any later push_back could
    // move them. A copied PoseData would still point into the original.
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
  // Always level 0; this benchmark takes no level argument.
  level(hbx::slot::hbxGeom3PointPoseEstimatef32, 0);
  PoseData d(4);
  // Room for four poses of 12 floats, four being the most solutions the three-point problem has.
  float poses[48];
  int32_t n;
  for (auto _ : st) {
    hbxGeom3PointPoseEstimatef32(&d.set, poses, &n);
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_P3P);

void BM_P3P_OpenCV(benchmark::State& st) {
  // Three points here against four in BM_P3P. solveP3P returns all the candidate poses in r and t.
  PoseData d(3);
  std::vector<cv::Mat> r, t;
  for (auto _ : st)
    benchmark::DoNotOptimize(cv::solveP3P(d.obj, d.img, cv::Matx33d::eye(), cv::noArray(), r, t, cv::SOLVEPNP_P3P));
}
BENCHMARK(BM_P3P_OpenCV);

void BM_PoseRefine100(benchmark::State& st) {
  level(hbx::slot::hbxGeomPoseRefineGNf32, 0);
  PoseData d(100);
  // The result has its own array, so every iteration is handed d.start as its starting pose.
  std::vector<float> out(12);
  for (auto _ : st)
    benchmark::DoNotOptimize(hbxGeomPoseRefineGNf32(&d.set, 10, 0.0f, nullptr, d.start.data(), out.data()));
}
BENCHMARK(BM_PoseRefine100);

void BM_PoseRefine100_OpenCV(benchmark::State& st) {
  PoseData d(100);
  for (auto _ : st) {
    // solvePnPRefineLM updates r and t in place. Resetting them inside the loop makes each
    // iteration start from the same offset as PoseData's start, not from the previous answer.
    cv::Vec3d r = d.rvec + cv::Vec3d(0.02, 0.01, -0.01), t = d.tvec + cv::Vec3d(0.05, 0.05, 0.05);
    cv::solvePnPRefineLM(d.obj, d.img, cv::Matx33d::eye(), cv::noArray(), r, t);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_PoseRefine100_OpenCV);

void BM_SvmRbf(benchmark::State& st) {  // 200 support vectors of 64, 100 samples
  level(hbx::slot::hbxSVMPredict2Classf32, int(st.range(0)));
  const auto sv = random(200 * 64, -1, 1, 1), x = random(100 * 64, -1, 1, 2), coef = random(200, -1, 1, 3);
  std::vector<float> f(100);
  std::vector<int32_t> labels(100);
  // Number of support vectors, then number of samples; both must agree with the array sizes above.
  const uint32_t counts[2] = {200, 100};
  for (auto _ : st)
    benchmark::DoNotOptimize(hbxSVMPredict2Classf32(2, 0, 0.1f, 0.0f, coef.data(), 64, sv.data(), 0, counts, 0.2f,
                                                    f.data(), x.data(), 0, labels.data()));
}
BENCHMARK(BM_SvmRbf)->Arg(0)->Arg(1);

void BM_JacobianSE2_320x240(benchmark::State& st) {
  level(hbx::slot::hbxJacobianSE2f32, int(st.range(0)));
  const uint32_t w = 320, h = 240;
  // Random values stand in for the image gradients and the error; the three seeds keep the arrays
  // different from one another.
  const auto gx = random(w * h, -1, 1, 1), gy = random(w * h, -1, 1, 2), e = random(w * h, -1, 1, 3);
  // Three floats for each of the 76800 pixels.
  std::vector<float> sd(3 * w * h);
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
  const float K[5] = {300, 300, 159.5f, 119.5f, 0.001f}, P[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0.002f};
  // A raw depth of 1500 times the 0.001 in K is 1.5, the distance at which the model wall is
  // placed below.
  std::vector<int16_t> depth(w * h, 1500);
  std::vector<float> model(3 * w * h), normals(3 * w * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      float* m = &model[3 * (y * w + x)];
      // Back-projects the pixel onto the plane z = 1.5: column 0 gives (0 - 159.5) * 1.5 / 300 =
      // -0.7975. x is unsigned, but the subtraction happens in float and can go negative.
      m[0] = (x - K[2]) * 1.5f / K[0], m[1] = (y - K[3]) * 1.5f / K[1], m[2] = 1.5f;
      // Only z is written; the vector's zero initialisation supplies the other two components of
      // the normal.
      normals[3 * (y * w + x) + 2] = 1.0f;
    }
  float JtJ[36], Jtr[6], stats[2];
  for (auto _ : st)
    benchmark::DoNotOptimize(
        hbxICPJacobianErrorSE3f32(depth.data(), w, h, 0, K, P, model.data(), normals.data(), 0.1f, JtJ, Jtr, stats));
}
BENCHMARK(BM_Icp_320x240)->Arg(0)->Arg(1);

void BM_DepthFusion64Blocks(benchmark::State& st) {
  level(hbx::slot::hbxDepthFusion8x8x8xNs16, int(st.range(0)));
  const uint32_t w = 320, h = 240;
  // 1024 values for each of the 64 blocks, which is two for each of its 8 * 8 * 8 = 512 cells. The
  // blocks are zeroed once, before the loop, and not between iterations.
  std::vector<int16_t> depth(w * h, 1000), blocks(64 * 1024, 0);
  std::vector<int32_t> coords;
  // An 8 x 8 sheet of blocks centred on the axis, all at z = 12. Block 10 gets (-2, -3, 12).
  for (int b = 0; b < 64; ++b) coords.insert(coords.end(), {b % 8 - 4, b / 8 - 4, 12});
  const float cam[19] = {300, 300, 159.5f, 119.5f, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.01f, 0.04f, 0.001f};
  for (auto _ : st)
    benchmark::DoNotOptimize(
        hbxDepthFusion8x8x8xNs16(blocks.data(), 64, coords.data(), 0, cam, w, depth.data(), 0, h, 0));
}
BENCHMARK(BM_DepthFusion64Blocks)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();

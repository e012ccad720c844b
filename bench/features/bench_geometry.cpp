// Solvers, SVD, lens model, projection and homography fit: level 0 and level 1 beside OpenCV,
// single-threaded.
#include <benchmark/benchmark.h>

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

struct Setup {
  Setup() {
    setenv("HBX_CAPS", "0x82c", 1);
    hbxSetOperationMode(HBX_OP_CPU_ONLY);
    cv::setNumThreads(1);
  }
} setup;

void level(hbx::SlotRef s, int l) { hbxImplTable[s.index] = l; }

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
  cv::Mat a(6, 6, CV_32F, A.data()), b = cv::Mat::ones(6, 1, CV_32F), x;
  for (auto _ : st) benchmark::DoNotOptimize(cv::solve(a, b, x, cv::DECOMP_CHOLESKY));
}
BENCHMARK(BM_Cholesky6_OpenCvSolve);

void BM_Cholesky6_OpenCvHal(benchmark::State& st) {
  auto A = spd(6);
  float a[36], b[6];
  for (auto _ : st) {
    std::memcpy(a, A.data(), sizeof(a));
    for (int i = 0; i < 6; ++i) b[i] = float(i + 1);
    benchmark::DoNotOptimize(cv::hal::Cholesky32f(a, 6 * 4, 6, b, 4, 1));
  }
}
BENCHMARK(BM_Cholesky6_OpenCvHal);

void BM_Lu6(benchmark::State& st) {
  level(hbx::slot::hbxSolveLUf32, int(st.range(0)));
  auto A = random(36, -1, 1, 2);
  float a[36], b[6] = {1, 2, 3, 4, 5, 6}, x[6];
  for (auto _ : st) {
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
    std::memcpy(a, A.data(), sizeof(a));
    for (int i = 0; i < 6; ++i) b[i] = float(i + 1);
    benchmark::DoNotOptimize(cv::hal::LU32f(a, 6 * 4, 6, b, 4, 1));
  }
}
BENCHMARK(BM_Lu6_OpenCvHal);

// ---- SVD ---------------------------------------------------------------------------------------

void BM_Svd(benchmark::State& st) {
  const int m = int(st.range(0)), n = 9;
  level(hbx::slot::hbxSVDf32, int(st.range(1)));
  auto A = random(m * n, -1, 1, 3);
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
  for (auto _ : st) cv::SVD::compute(a, w, u, vt);
}
BENCHMARK(BM_Svd_OpenCv)->Arg(9)->Arg(100);

// ---- 10,000 points -----------------------------------------------------------------------------

constexpr int kPoints = 10000;
alignas(16) const float kCal[8] = {520.0f, 515.0f, 320.5f, 240.25f, -0.28f, 0.07f, 0.0012f, -0.0009f};
const cv::Mat kK = (cv::Mat_<double>(3, 3) << 520, 0, 320.5, 0, 515, 240.25, 0, 0, 1);
const cv::Mat kD = (cv::Mat_<double>(1, 4) << -0.28, 0.07, 0.0012, -0.0009);

void BM_Distort(benchmark::State& st) {
  level(hbx::slot::hbxGeomDistortPoint2xNf32, int(st.range(0)));
  auto src = random(2 * kPoints, -0.6f, 0.6f, 4);
  std::vector<float> dst(2 * kPoints);
  for (auto _ : st) {
    hbxGeomDistortPoint2xNf32(kCal, src.data(), 8, kPoints, dst.data(), 8);
    benchmark::DoNotOptimize(dst.data());
  }
  st.SetItemsProcessed(st.iterations() * kPoints);
}
BENCHMARK(BM_Distort)->Arg(0)->Arg(1);

void BM_Distort_OpenCvProjectPoints(benchmark::State& st) {
  auto src = random(2 * kPoints, -0.6f, 0.6f, 4);
  std::vector<cv::Point3f> obj(kPoints);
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
  cal[0] = 1.0f / cal[0], cal[1] = 1.0f / cal[1];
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
  for (auto _ : st)
    cv::undistortPoints(in, out, kK, kD, cv::noArray(), cv::noArray(), cv::TermCriteria(cv::TermCriteria::COUNT, 2, 0));
  st.SetItemsProcessed(st.iterations() * kPoints);
}
BENCHMARK(BM_Undistort_OpenCv);

const float kP[12] = {0.98f, -0.05f, 0.19f, 0.3f, 0.07f, 0.99f, -0.1f, -0.1f, -0.19f, 0.11f, 0.97f, 2.0f};

void BM_Project(benchmark::State& st) {
  level(hbx::slot::hbxGeomProjectPoint3xNf32, int(st.range(0)));
  level(hbx::slot::hbxGeomDistortPoint2x1f32, int(st.range(0)));
  alignas(16) float P[12];
  std::memcpy(P, kP, sizeof(P));
  auto pts = random(3 * kPoints, -0.8f, 0.8f, 6);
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
      const double x = g() % 640, y = g() % 480, w = H[6] * x + H[7] * y + H[8];
      from.emplace_back(float(x), float(y));
      to.emplace_back(float((H[0] * x + H[1] * y + H[2]) / w + noise(g)), float((H[3] * x + H[4] * y + H[5]) / w + noise(g)));
      idx.push_back(uint16_t(i));
    }
  }
  std::vector<cv::Point2f> from, to;
  std::vector<uint16_t> idx;
};

void BM_Homography100(benchmark::State& st) {
  level(hbx::slot::hbxGeomHomographyFitf32, int(st.range(0)));
  HomographyPairs p;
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
  for (auto _ : st) benchmark::DoNotOptimize(cv::findHomography(p.from, p.to, 0));
}
BENCHMARK(BM_Homography100_OpenCv);

}  // namespace

BENCHMARK_MAIN();

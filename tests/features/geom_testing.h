// Helpers shared by the solver and geometry tests: random systems, OpenCV views, and the level
// a call ran at (read from its debug line).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <random>
#include <string>
#include <vector>

#include "hobixopt.h"
#include "tests/support/hbxtest.h"

namespace geomtest {

// 16-byte aligned float storage, so that level-3 rules do not move the call.
struct Floats {
  explicit Floats(size_t n, float v = 0.0f) : v_((n + 3) / 4 + 1) { std::fill_n(data(), n, v), n_ = n; }
  float* data() { return reinterpret_cast<float*>(v_.data()); }
  const float* data() const { return reinterpret_cast<const float*>(v_.data()); }
  float& operator[](size_t i) { return data()[i]; }
  float operator[](size_t i) const { return data()[i]; }
  size_t size() const { return n_; }
  std::vector<float> vec() const { return {data(), data() + n_}; }

 private:
  struct alignas(16) Quad {
    float f[4];
  };
  std::vector<Quad> v_;
  size_t n_;
};

inline Floats fromVec(const std::vector<float>& v) {
  Floats f(v.size());
  std::copy(v.begin(), v.end(), f.data());
  return f;
}

// m x n matrix with the given singular values spread geometrically from 1 to 1/cond.
inline std::vector<float> randomMatrix(int m, int n, double cond, uint32_t seed) {
  cv::RNG rng(seed);
  cv::Mat a(m, n, CV_64F), w, u, vt;
  rng.fill(a, cv::RNG::UNIFORM, -1.0, 1.0);
  cv::SVD::compute(a, w, u, vt);
  const int k = std::min(m, n);
  cv::Mat s = cv::Mat::zeros(k, k, CV_64F);
  for (int i = 0; i < k; ++i) s.at<double>(i, i) = k > 1 ? std::pow(cond, -double(i) / (k - 1)) : 1.0;
  cv::Mat r = u * s * vt, f;
  r.convertTo(f, CV_32F);
  return {f.ptr<float>(), f.ptr<float>() + m * n};
}

// Symmetric positive definite N x N with condition number cond.
inline std::vector<float> randomSpd(int N, double cond, uint32_t seed) {
  cv::RNG rng(seed);
  cv::Mat a(N, N, CV_64F), w, u, vt;
  rng.fill(a, cv::RNG::UNIFORM, -1.0, 1.0);
  cv::SVD::compute(a, w, u, vt);
  cv::Mat s = cv::Mat::zeros(N, N, CV_64F);
  for (int i = 0; i < N; ++i) s.at<double>(i, i) = N > 1 ? std::pow(cond, -double(i) / (N - 1)) : 1.0;
  cv::Mat r = u * s * u.t(), f;
  r = (r + r.t()) * 0.5;
  r.convertTo(f, CV_32F);
  return {f.ptr<float>(), f.ptr<float>() + N * N};
}

inline std::vector<float> randomVector(int n, uint32_t seed, float lo = -1.0f, float hi = 1.0f) {
  std::mt19937 g(seed);
  std::uniform_real_distribution<float> d(lo, hi);
  std::vector<float> v(n);
  for (auto& x : v) x = d(g);
  return v;
}

inline double maxAbs(const std::vector<float>& v) {
  double m = 0;
  for (float x : v) m = std::max(m, double(std::fabs(x)));
  return m;
}

inline double maxDiff(const float* a, const float* b, size_t n) {
  double m = 0;
  for (size_t i = 0; i < n; ++i) m = std::max(m, std::fabs(double(a[i]) - b[i]));
  return m;
}

inline bool bitEqual(const float* a, const float* b, size_t n) { return std::memcmp(a, b, n * sizeof(float)) == 0; }

// The level character that the debug line of `op` showed while `call` ran ('\0' when none).
inline char levelRun(const char* op, const std::function<void()>& call) {
  hbxtest::LogCapture log;
  const uint8_t saved = libLogPrint;
  libLogPrint = 1;
  call();
  libLogPrint = saved;
  char c = 0;
  const std::string prefix = std::string(op) + ": level ";
  for (const auto& l : log.lines)
    if (l.text.rfind(prefix, 0) == 0) c = l.text[prefix.size()];
  return c;
}

// A pose [R | t] (12 floats) from a rotation vector and a translation.
inline std::vector<float> makePose(cv::Vec3d rvec, cv::Vec3d tvec) {
  cv::Matx33d R;
  cv::Rodrigues(rvec, R);
  std::vector<float> p(12);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) p[r * 4 + c] = float(R(r, c));
    p[r * 4 + 3] = float(tvec[r]);
  }
  return p;
}

// exp of a pure rotation (w) or pure translation (v) twist, composed on the left of pose p.
inline std::vector<float> leftCompose(const float* p, cv::Vec3d w, cv::Vec3d v) {
  cv::Matx33d D;
  cv::Rodrigues(w, D);
  std::vector<float> q(12);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) {
      double s = 0;
      for (int k = 0; k < 3; ++k) s += D(r, k) * p[k * 4 + c];
      q[r * 4 + c] = float(s + (c == 3 ? v[r] : 0.0));
    }
  return q;
}

}  // namespace geomtest

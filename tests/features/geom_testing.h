// Helpers shared by the solver and geometry tests: random systems, OpenCV views, and the level
// a call ran at (read from its debug line).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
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

// rows x cols (cols <= rows) with orthonormal columns: Gram-Schmidt, twice, on uniform entries.
inline std::vector<double> orthonormalColumns(int rows, int cols, std::mt19937& g) {
  std::uniform_real_distribution<double> d(-1.0, 1.0);
  std::vector<double> q(size_t(rows) * cols);
  for (int c = 0; c < cols; ++c) {
    for (int r = 0; r < rows; ++r) q[size_t(r) * cols + c] = d(g);
    for (int pass = 0; pass < 2; ++pass)
      for (int k = 0; k < c; ++k) {
        double dot = 0;
        for (int r = 0; r < rows; ++r) dot += q[size_t(r) * cols + c] * q[size_t(r) * cols + k];
        for (int r = 0; r < rows; ++r) q[size_t(r) * cols + c] -= dot * q[size_t(r) * cols + k];
      }
    double n = 0;
    for (int r = 0; r < rows; ++r) n += q[size_t(r) * cols + c] * q[size_t(r) * cols + c];
    for (int r = 0; r < rows; ++r) q[size_t(r) * cols + c] /= std::sqrt(n);
  }
  return q;
}

// U diag(s) V^T for U (m x k) and V (n x k), in float.
inline std::vector<float> product(const std::vector<double>& U, const std::vector<double>& s,
                                  const std::vector<double>& V, int m, int n, int k) {
  std::vector<float> a(size_t(m) * n);
  for (int r = 0; r < m; ++r)
    for (int c = 0; c < n; ++c) {
      double sum = 0;
      for (int i = 0; i < k; ++i) sum += U[size_t(r) * k + i] * s[i] * V[size_t(c) * k + i];
      a[size_t(r) * n + c] = float(sum);
    }
  return a;
}

// Singular values spread geometrically from 1 to 1/cond.
inline std::vector<double> spread(int k, double cond) {
  std::vector<double> s(k);
  for (int i = 0; i < k; ++i) s[i] = k > 1 ? std::pow(cond, -double(i) / (k - 1)) : 1.0;
  return s;
}

// m x n matrix with the given singular values spread geometrically from 1 to 1/cond.
inline std::vector<float> randomMatrix(int m, int n, double cond, uint32_t seed) {
  std::mt19937 g(seed);
  const int k = std::min(m, n);
  const auto U = orthonormalColumns(m, k, g), V = orthonormalColumns(n, k, g);
  return product(U, spread(k, cond), V, m, n, k);
}

// Symmetric positive definite N x N with condition number cond.
inline std::vector<float> randomSpd(int N, double cond, uint32_t seed) {
  std::mt19937 g(seed);
  const auto U = orthonormalColumns(N, N, g);
  auto a = product(U, spread(N, cond), U, N, N, N);
  for (int r = 0; r < N; ++r)
    for (int c = 0; c < r; ++c) a[size_t(c) * N + r] = a[size_t(r) * N + c];
  return a;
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

// A 3-vector of doubles (rotation vectors, translations).
struct Vec3 {
  double v[3];
  Vec3(double a = 0, double b = 0, double c = 0) : v{a, b, c} {}
  double& operator[](int i) { return v[i]; }
  double operator[](int i) const { return v[i]; }
  Vec3 operator-() const { return {-v[0], -v[1], -v[2]}; }
};

// The rotation matrix (row-major 3 x 3) of the rotation vector w: angle |w| about w.
inline std::array<double, 9> rotation(const Vec3& w) {
  const double t = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
  std::array<double, 9> R = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  if (t == 0) return R;
  const double k[3] = {w[0] / t, w[1] / t, w[2] / t}, c = std::cos(t), s = std::sin(t);
  const double K[9] = {0, -k[2], k[1], k[2], 0, -k[0], -k[1], k[0], 0};
  for (int r = 0; r < 3; ++r)
    for (int j = 0; j < 3; ++j) R[r * 3 + j] = (r == j ? c : 0.0) + (1 - c) * k[r] * k[j] + s * K[r * 3 + j];
  return R;
}

// A pose [R | t] (12 floats) from a rotation vector and a translation.
inline std::vector<float> makePose(const Vec3& rvec, const Vec3& tvec) {
  const auto R = rotation(rvec);
  std::vector<float> p(12);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) p[r * 4 + c] = float(R[r * 3 + c]);
    p[r * 4 + 3] = float(tvec[r]);
  }
  return p;
}

// exp of a pure rotation (w) or pure translation (v) twist, composed on the left of pose p.
inline std::vector<float> leftCompose(const float* p, const Vec3& w, const Vec3& v) {
  const auto D = rotation(w);
  std::vector<float> q(12);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) {
      double s = 0;
      for (int k = 0; k < 3; ++k) s += D[r * 3 + k] * p[k * 4 + c];
      q[r * 4 + c] = float(s + (c == 3 ? v[r] : 0.0));
    }
  return q;
}

}  // namespace geomtest

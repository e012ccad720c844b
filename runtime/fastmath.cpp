// Fast reciprocal square root and arctangents (quarter turns), and the seedable
// minimal-standard generator. Every float operation is rounded on its own, in the order
// written, so results are the same bit for bit on every target.
#include <cstdint>
#include <cstring>

#include "hobixopt.h"

namespace {
constexpr float kAtanK = 0.5962269902229309f;  // bits 0x3F18A255

uint32_t bitsOf(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}
float floatOf(uint32_t u) {
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}
constexpr uint32_t kSign = 0x80000000u;

int32_t randValueState = 0;
}  // namespace

HBX_API float hbxIsqrt(float x) {
  const float h = 0.5f * x;
  const int32_t bits = static_cast<int32_t>(bitsOf(x));
  float y = floatOf(0x5F3759DFu - static_cast<uint32_t>(bits >> 1));
  for (int step = 0; step < 2; ++step) {
    const float t = h * y;
    const float u = y * t;
    const float v = 1.5f - u;
    y = y * v;
  }
  return y;
}

HBX_API float hbxAtan(float x) {
  float a = x * kAtanK;
  if (!(x > 0.0f)) a = -a;
  const float xx = x * x;
  const float n = xx + a;
  const float d = (a + 1.0f) + n;
  const float r = n / d;
  return floatOf(bitsOf(r) | (bitsOf(x) & kSign));
}

HBX_API float hbxAtan2(float y, float x) {
  if (x == 0.0f && y == 0.0f) return 0.0f;
  const bool sy = bitsOf(y) & kSign, sx = bitsOf(x) & kSign;
  const int q = (sy && !sx) ? 4 : (sx ? 2 : 0);
  const float xk = x * kAtanK;
  float a = xk * y;
  const float yx = y * x;
  if (!(yx > 0.0f)) a = -a;
  const float yy = y * y;
  const float n = yy + a;
  const float xx = x * x;
  const float d = (xx + a) + n;
  const float r = n / d;
  const float signedR = floatOf(bitsOf(r) | ((sx != sy) ? kSign : 0u));
  return static_cast<float>(q) + signedR;
}

HBX_API int randValue(int seed) {
  if (seed > 0) {
    randValueState = seed;
    return 0;
  }
  const int32_t s = randValueState;
  const int32_t hi = s / 127773;
  const int32_t lo = s - hi * 127773;
  int32_t x = 16807 * lo - 2836 * hi;
  if (x <= 0) x += 2147483647;
  randValueState = x;
  return x;
}

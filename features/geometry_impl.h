// Implementations that one operation of this group calls in another directly.
#pragma once

#include <cstdint>

extern "C" int32_t hbxSolveCholeskyf32C(float* A, const float* b, float* work, uint32_t N, float* x);

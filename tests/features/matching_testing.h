// Support of the matching and search tests: random descriptors with their inverse lengths,
// brute-force answers, and the fixture that restores the tables.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "features/matching_impl.h"
#include "tests/features/corners_testing.h"

namespace matchtest {

struct Descriptors {
  std::vector<int8_t> d;
  std::vector<float> inv;
  size_t size() const { return inv.size(); }
  const int8_t* at(size_t i) const { return d.data() + 36 * i; }
};

// n descriptors of values in [-range, range]; every 17th is all zero when `zeros` is set.
inline Descriptors randomDescriptors(size_t n, uint32_t seed, int range = 127, bool zeros = false) {
  std::mt19937 rng(seed);
  Descriptors r;
  r.d.resize(36 * n);
  r.inv.resize(n);
  for (size_t i = 0; i < n; ++i) {
    int32_t sq = 0;
    for (int k = 0; k < 36; ++k) {
      const int v = (zeros && i % 17 == 5) ? 0 : static_cast<int>(rng() % (2 * range + 1)) - range;
      r.d[36 * i + k] = static_cast<int8_t>(v);
      sq += v * v;
    }
    r.inv[i] = sq ? 1.0f / std::sqrt(static_cast<float>(sq)) : 0.0f;
  }
  return r;
}

class Matching : public testing::Test {
 protected:
  void SetUp() override { hbxtest::buildAllLevels(); }
  void TearDown() override {
    cornertest::restoreSpies();
    hbxtest::buildAllLevels();
    HW_constraint_checks_enable = 1;
  }
};

}  // namespace matchtest

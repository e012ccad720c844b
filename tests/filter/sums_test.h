// Shared pieces of the correlation, integral, histogram and moment tests: spies that stand in
// for a row's implementations and report which level an entry point called.
#pragma once

#include <array>

#include "runtime/entry.h"
#include "tests/filter/filter_test.h"

namespace sumstest {

using namespace filtertest;

inline int gSpyLevel = -1;
inline int gSpyCalls = 0;
inline std::array<hbxStatus, HBX_NUM_LEVELS> gSpyAnswer{};

template <int L>
hbxStatus spy() {
  gSpyLevel = L;
  ++gSpyCalls;
  return gSpyAnswer[L];
}

// Puts spies in every cell of a row while it lives; the row is restored afterwards. The
// spies take no arguments: what they answer is all an entry point sees of them.
class SpyRow {
 public:
  explicit SpyRow(hbx::SlotRef s) : row_(hbx::tableRow(s)) {
    for (int l = 0; l < HBX_NUM_LEVELS; ++l) saved_[l] = row_[l];
    row_[0] = reinterpret_cast<hbxFunc>(&spy<0>);
    row_[1] = reinterpret_cast<hbxFunc>(&spy<1>);
    row_[2] = reinterpret_cast<hbxFunc>(&spy<2>);
    row_[3] = reinterpret_cast<hbxFunc>(&spy<3>);
    gSpyAnswer.fill(HBX_OK);
    reset();
  }
  ~SpyRow() {
    for (int l = 0; l < HBX_NUM_LEVELS; ++l) row_[l] = saved_[l];
  }
  SpyRow(const SpyRow&) = delete;
  SpyRow& operator=(const SpyRow&) = delete;
  static void reset() { gSpyLevel = -1, gSpyCalls = 0; }

 private:
  hbxFunc* row_;
  hbxFunc saved_[HBX_NUM_LEVELS];
};

// One fall-back case: the entry point's call at a selected level with the checks switch as
// given, and the level it must call (-1: nothing called).
struct RuleCase {
  const char* what;
  hbx::SlotRef slot;
  int selected;
  bool checks;
  int expected;
  std::function<void()> call;
};

inline void expectRules(const std::vector<RuleCase>& cases) {
  hbxtest::buildAllLevels();
  const int32_t keepChecks = HW_constraint_checks_enable;
  for (const RuleCase& c : cases) {
    SpyRow spies(c.slot);
    hbxtest::setLevel(c.slot, c.selected);
    HW_constraint_checks_enable = c.checks;
    c.call();
    EXPECT_EQ(gSpyLevel, c.expected) << c.what;
    EXPECT_LE(gSpyCalls, 1) << c.what;
    hbxtest::setLevel(c.slot, 0);
  }
  HW_constraint_checks_enable = keepChecks;
}

}  // namespace sumstest

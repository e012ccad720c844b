// Support of the flow and tracking tests: a fixture that builds every level and puts the
// spied cells and the constraint switch back.
#pragma once

#include "tests/features/corners_testing.h"

namespace flowtest {

class Fixture : public testing::Test {
 protected:
  void SetUp() override { hbxtest::buildAllLevels(); }
  void TearDown() override {
    cornertest::restoreSpies();
    hbxtest::buildAllLevels();
    HW_constraint_checks_enable = 0;
  }
};

}  // namespace flowtest

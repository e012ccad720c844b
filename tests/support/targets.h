// Runs a test body under each vector target that Highway compiled here and this CPU runs, so
// that every target's code is held to the reference, not only the best one. Header-only: a
// test that includes it links Highway itself.
#pragma once

#include <cstdint>
#include <functional>
#include <hwy/highway.h>
#include <hwy/targets.h>

namespace hbxtest {

inline void atEachVectorTarget(const std::function<void(const char* target)>& body) {
  const int64_t targets = hwy::SupportedTargets() & HWY_TARGETS & ~static_cast<int64_t>(HWY_SCALAR | HWY_EMU128);
  for (int64_t rest = targets; rest; rest &= rest - 1) {
    const int64_t t = rest & -rest;
    hwy::SetSupportedTargetsForTest(t);
    hwy::GetChosenTarget().Update(hwy::SupportedTargets());
    body(hwy::TargetName(t));
  }
  hwy::SetSupportedTargetsForTest(0);
  hwy::GetChosenTarget().Update(hwy::SupportedTargets());
}

}  // namespace hbxtest

// Runs a test body under each vector target that Highway compiled here and this CPU runs, so
// that every target's code is held to the reference, not only the best one. Header-only: a
// test that includes it links Highway itself.
#pragma once

#include <cstdint>
#include <functional>
#include <hwy/highway.h>
#include <hwy/targets.h>

namespace hbxtest {

// The vector targets compiled here that this CPU runs: Highway's detection plus the build's
// baseline, which it does not see on 32-bit ARM.
inline int64_t vectorTargetsHere() {
  return (hwy::SupportedTargets() | HWY_STATIC_TARGET) & HWY_TARGETS & ~static_cast<int64_t>(HWY_SCALAR | HWY_EMU128);
}

inline void atEachVectorTarget(const std::function<void(const char* target)>& body) {
  const int64_t targets = vectorTargetsHere();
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

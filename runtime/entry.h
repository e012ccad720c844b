// The road of one call through an entry point, written once.
//
//   void hbxFoou8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t stride, uint8_t* dst) {
//     hbx::Call op(__func__, hbx::slot::hbxFoou8,
//                  {.gpu = !hbx::aligned(src, 16), .dsp = w * h <= HBX_DSP_MIN_SIZE});
//     if (!src || !dst) return op.reject("null pointer");
//     op.run<decltype(hbxFoou8C)>(src, w, h, stride, dst);
//   }
//
// The constructor reads the selected level once, falls back to level 1 for this call when a
// rule of the selected accelerator is broken, and writes the debug line. Status entry points
// end with `return op.status<F>(...)`, which repeats a declined call on level 1.
#pragma once

#include <cstdint>

#include "runtime/frame.h"

namespace hbx {

// How one call picks its level. The rule members are true when the rule is broken.
struct Route {
  bool gpu = false;        // a GPU rule (tested at level 3, never gated)
  bool dsp = false;        // a gated DSP rule (tested at level 2 while checks are on)
  bool dspAlways = false;  // an ungated DSP rule (tested at level 2 whatever the switch says)
  int pin = -1;            // call this level without reading the level table
  bool quiet = false;      // no debug line
};

inline bool aligned(const void* p, uintptr_t bytes) { return (reinterpret_cast<uintptr_t>(p) & (bytes - 1)) == 0; }
inline bool multipleOf(uint64_t v, uint64_t m) { return v % m == 0; }

inline int32_t selectedLevel(SlotRef s) { return s.internal ? hbxInternalImplTable[s.index] : hbxImplTable[s.index]; }
inline hbxFunc* tableRow(SlotRef s) { return s.internal ? hbxInternalFuncTable[s.index] : hbxFuncTable[s.index]; }

class Call {
 public:
  Call(const char* op, SlotRef slot, Route r = {}) : Call(op, slot, slot, r) {}
  // Takes the selected level from `levelOf` and calls the row `target`.
  Call(const char* op, SlotRef levelOf, SlotRef target, Route r) : op_(op), row_(tableRow(target)) {
    level_ = r.pin >= 0 ? r.pin : selectedLevel(levelOf);
    if ((level_ == HBX_LEVEL_GPU && r.gpu) ||
        (level_ == HBX_LEVEL_DSP && (r.dspAlways || (r.dsp && HW_constraint_checks_enable != 0))))
      level_ = HBX_LEVEL_VECTOR;
    if (libLogPrint && !r.quiet) debugLine();
  }

  int level() const { return level_; }

  // For the rare entry point that tests a rule after its argument checks.
  void fallBackIf(bool broken) {
    if (broken && level_ >= HBX_LEVEL_DSP) level_ = HBX_LEVEL_VECTOR;
  }

  // Void style: one error line, nothing called.
  void reject(const char* message) const { errorLine(op_, message); }

  // Calls the cell of the call level with the signature F (a function type).
  template <class F, class... A>
  auto run(A... a) const {
    return reinterpret_cast<F*>(row_[level_])(a...);
  }

  // Status style: a call declined with HBX_RETRY_LEVEL1 is repeated once on level 1.
  template <class F, class... A>
  hbxStatus status(A... a) const {
    hbxStatus s = run<F>(a...);
    if (s == HBX_RETRY_LEVEL1) s = reinterpret_cast<F*>(row_[HBX_LEVEL_VECTOR])(a...);
    return s;
  }

 private:
  void debugLine() const {
    __android_log_print(kLogDebug, kLogTag, "%s: level %c", op_, static_cast<int>(static_cast<signed char>(hbxImplChar[level_])));
  }

  const char* op_;
  hbxFunc* row_;
  int32_t level_;
};

}  // namespace hbx

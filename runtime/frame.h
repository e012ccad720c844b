// Internal view of the dispatch frame for the operation families: slot names, the log
// lines every entry point shares, and the consistency check of reference code.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "hobixopt.h"
#include "platform/include/android_log.h"

namespace hbx {

// A row of hbxFuncTable or of hbxInternalFuncTable.
struct SlotRef {
  bool internal;
  uint16_t index;
};

// hbx::slot::<name>: the row of each operation, named after its first entry point.
namespace slot {
#define HBX_SLOT_NAMED(s, ref, dsp, name, ...) inline constexpr SlotRef name{false, s};
#define HBX_SLOT(s, name, ...) inline constexpr SlotRef name{false, s};
#define HBX_ISLOT_NAMED(s, ref, dsp, name, ...) inline constexpr SlotRef name{true, s};
#define HBX_ISLOT(s, name, ...) inline constexpr SlotRef name{true, s};
#define HBX_RESERVED(s)
#include "runtime/slots.def"
#undef HBX_SLOT_NAMED
#undef HBX_SLOT
#undef HBX_ISLOT_NAMED
#undef HBX_ISLOT
#undef HBX_RESERVED
}  // namespace slot

inline constexpr const char* kLogTag = "hobixopt";
inline constexpr int kLogDebug = ANDROID_LOG_DEBUG;
inline constexpr int kLogError = ANDROID_LOG_ERROR;

// Error line of a void entry point that rejects an argument.
inline void errorLine(const char* op, const char* message) {
  __android_log_print(kLogError, kLogTag, "%s: %s", op, message);
}
// Value line: a size or count that does not fit the operation.
inline void valueLine(const char* op) {
  __android_log_print(kLogError, kLogTag, "%s: value out of range", op);
}
// Plain line: an allocation failure or similar, reported by reference code.
inline void plainLine(const char* message) { __android_log_print(kLogError, kLogTag, "%s", message); }

[[noreturn]] inline void fatal(const char* file, int line, const char* check) {
  __android_log_print(kLogError, kLogTag, "%s:%d: check failed: %s", file, line, check);
  std::exit(1);
}

}  // namespace hbx

// Consistency check of reference code; the operation's own checks keep callers away from it.
#define HBX_FATAL_CHECK(cond) \
  do {                        \
    if (!(cond)) ::hbx::fatal(__FILE__, __LINE__, #cond); \
  } while (0)

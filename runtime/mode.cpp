// Operation-mode set-up: the capability word, the table build or refresh, the level reset
// and the levels of each mode.
#include <unistd.h>

#include <cstdlib>
#include <hwy/targets.h>

#include "gpu/gpu.h"
#include "hobixopt.h"
#include "platform/include/rnxrpc.h"
#include "platform/include/system_properties.h"
#include "runtime/frame.h"

namespace hbx {
// Sets up dispatch in layers. hbxSetOperationMode reads the capability word, fills the tables on
// its first successful pass or refreshes them later, drops the levels to reference, then raises
// them for the mode: vector first, accelerators after, because a later store replaces an earlier
// one. hbxSetOperationModeRemoteLib instead works on the registered master manager and the remote
// pointers, without building tables or resetting levels. Both leave the capability word in gCaps,
// which the mode functions that take a manager consult.
void installGpuColumn(HBX_FUNC_MANAGER* m, uint32_t level);
void selectGpuLevels(HBX_FUNC_MANAGER* m);
void offloadToDsp(HBX_FUNC_MANAGER* m);
}  // namespace hbx

namespace {

// The system property whose integer value switches the debug log.
constexpr const char* kDebugProperty = "debug.hobixopt.log";

// atoi yields 0 for an unset property or text that does not start with a number, so the log is on
// only for a non-zero leading integer.
void readDebugSwitch() {
  char value[PROP_VALUE_MAX] = {};
  __system_property_get(kDebugProperty, value);
  value[PROP_VALUE_MAX - 1] = '\0';
  libLogPrint = std::atoi(value) != 0 ? 1 : 0;
}

// Highway's run-time detection, plus the library's own baseline target: the build already
// assumes it (NEON on ARM), and Highway's detection does not see NEON on 32-bit ARM.
int64_t usableTargets() { return hwy::SupportedTargets() | HWY_STATIC_TARGET; }

bool vectorUnitUsable() {
  const int64_t vector = usableTargets() & ~static_cast<int64_t>(HWY_SCALAR | HWY_EMU128);
  return vector != 0;
}

void resetLevels() {
  // Slots 362 and 363 are left with whatever level they already hold.
  for (int s = 0; s < HBX_NUM_FUNCS; ++s)
    if (s != 362 && s != 363) hbxImplTable[s] = HBX_LEVEL_REFERENCE;
  for (int i = 0; i < HBX_NUM_INTERNAL_FUNCS; ++i) hbxInternalImplTable[i] = HBX_LEVEL_REFERENCE;
}

bool refuses(hbxHardwareCaps caps) {
  // True only when REFUSE stands without the other two bits: REFUSE alone refuses, REFUSE with
  // VECTOR does not.
  return (caps & (HBX_CAP_REFUSE | HBX_CAP_REFUSE_OVERRIDE | HBX_CAP_VECTOR)) == HBX_CAP_REFUSE;
}

void selectVector() {
  // Highway's target is fixed here, once per set-up, not on the call path.
  hwy::GetChosenTarget().Update(usableTargets());
  uVHelper();
  uVIndex();
}

// The capability word of the set-up in progress, for the mode functions.
hbxHardwareCaps gCaps = 0;

}  // namespace

HBX_API hbxHardwareCaps hbxAvailableHardware(hbxOperationMode) {
  // A forced word replaces all probing. Base 0 lets it be written in decimal, octal or hex, so
  // "16" and "0x10" mean the same.
  if (const char* forced = std::getenv("HBX_CAPS")) return static_cast<hbxHardwareCaps>(std::strtoul(forced, nullptr, 0));
  hbxHardwareCaps caps = HBX_CAP_MODES;
  if (vectorUnitUsable()) caps |= HBX_CAP_VECTOR;
  if (rnxrpcHostReady()) caps |= HBX_CAP_DSP;
  if (hbx::gpu::available()) caps |= HBX_CAP_GPU;
  return caps;
}

HBX_API int32_t hbxAvailableProcessors(void) {
  // sysconf returns -1 on failure, which is reported as one processor.
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int32_t>(n) : 1;
}

HBX_API void hbxSetHWFlag(uint32_t flag) {
  // The flag lives in two places: this variable, which hbx::Call tests for gated DSP rules, and
  // the remote-call client. Change it through this function to keep them equal.
  HW_constraint_checks_enable = static_cast<int32_t>(flag);
  hbxUpdateR7ConstraintCheckFlag(flag);
}

// The mode functions. Low power moves every operation the DSP takes onto it; CPU offload
// moves those still on the CPU (the GPU keeps its rows); performance keeps the vector
// levels already selected. Kernel pointers stay as selected.
HBX_API void uHWLowPowerMode(void) {}
HBX_API void uHWPerformanceMode(void) {}
HBX_API void uQCpuOffloadMode(void) {}
HBX_API void uHWLowPowerModeTable(HBX_FUNC_MANAGER* m) {
  // gCaps is 0 until a set-up has stored it, so an earlier call does nothing.
  if (gCaps & HBX_CAP_DSP) uQIndex(m);
}
HBX_API void uHWPerformanceModeTable(HBX_FUNC_MANAGER*) {}
HBX_API void uQCpuOffloadModeTable(HBX_FUNC_MANAGER* m) {
  if (gCaps & HBX_CAP_DSP) hbx::offloadToDsp(m);
}
// Hooks of the offload mode for two capability bits that this library gives no work.
HBX_API void uF(void) {}
HBX_API void uD(void) {}

HBX_API int hbxSetOperationMode(hbxOperationMode mode) {
  hbxSetHWFlag(1);
  nHbxAvailableProc = hbxAvailableProcessors();
  readDebugSwitch();
  const hbxHardwareCaps caps = hbxAvailableHardware(mode);
  // A refusal leaves tables, levels and gCaps untouched, but the check flag, processor count and
  // debug switch are already updated.
  if (refuses(caps)) return HBX_MODE_REFUSED;
  gCaps = caps;
  const bool vector = caps & HBX_CAP_VECTOR, dsp = caps & HBX_CAP_DSP, gpu = caps & HBX_CAP_GPU;

  // Each pass overwrites the one before, so a cell ends with the last implementation its row
  // offers. With all hardware present, a row with V and Q but no G ends as reference, vector, DSP,
  // vector.
  if (!hbxTablesBuilt) {
    for (int level = 0; level < HBX_NUM_LEVELS; ++level) uCTable(level);
    if (vector)
      for (int level = 1; level < HBX_NUM_LEVELS; ++level) uVTable(level);
    hbxDefaultFuncManager = {hbxImplTable, HBX_NUM_FUNCS, &hbxFuncTable, hbxInternalImplTable,
                             HBX_NUM_INTERNAL_FUNCS, &hbxInternalFuncTable, HBX_NUM_LEVELS};
    // Registration comes before hbxTableHWInit, which installs through the master pointer.
    if (hbxInitializeMasterFuncManager(&hbxDefaultFuncManager) != HBX_OK) hbx::plainLine("function manager registration failed");
    hbxTableHWInit(&hbxFuncTable, &hbxInternalFuncTable, dsp, gpu);
    hbxTablesBuilt = 1;
  } else {
    // The CPU functions go into column 2 before the DSP ones; uVTable writes just the vector rows.
    if (vector)
      uVTable(HBX_LEVEL_DSP);
    else
      uCTable(HBX_LEVEL_DSP);
    hbxTableHWInit(&hbxFuncTable, &hbxInternalFuncTable, dsp, gpu);
  }
  uCHelper();
  resetLevels();

  // The extended modes have the top bit set, so they read as negative here.
  if (static_cast<int32_t>(mode) >= 0) {
    if (!(caps & HBX_CAP_MODES) || mode > HBX_OP_CPU_ONLY) return HBX_OK;
    if (vector) selectVector();
    switch (mode) {
      case HBX_OP_LOW_POWER:
        uHWLowPowerMode();
        uHWLowPowerModeTable(&hbxDefaultFuncManager);
        break;
      case HBX_OP_PERFORMANCE:
        uHWPerformanceMode();
        uHWPerformanceModeTable(&hbxDefaultFuncManager);
        break;
      case HBX_OP_CPU_OFFLOAD:
        if (caps & HBX_CAP_UF) uF();
        if (caps & HBX_CAP_UD) uD();
        // The GPU goes first: offloadToDsp passes over rows already at level 3, so these keep the
        // GPU.
        if (gpu) {
          uG();
          uGIndex(&hbxDefaultFuncManager);
        }
        if (dsp) {
          uQCpuOffloadMode();
          uQCpuOffloadModeTable(&hbxDefaultFuncManager);
        }
        break;
      default:
        break;
    }
    return HBX_OK;
  }

  const uint32_t m = mode & ~HBX_OP_EXTENDED;
  // Returns before selectVector, so this mode stays on the reference levels.
  if (m == 2) return HBX_OK;
  if (vector) selectVector();
  switch (m) {
    case 1:
    case 4:
      return HBX_OK;
    case 8:
    case 0x400:
      // With checks off, hbx::Call ignores gated DSP rules; the dspAlways rules still apply.
      hbxSetHWFlag(0);
      if (dsp) {
        uQ();
        uQIndex(&hbxDefaultFuncManager);
      }
      return HBX_OK;
    case 0x20:
      if (gpu) {
        uG();
        uGIndex(&hbxDefaultFuncManager);
      }
      return HBX_OK;
    default:
      return -1;
  }
}

HBX_API int hbxSetOperationModeExt(int selector) {
  hbxOperationMode mode;
  if (selector == 0)
    mode = HBX_OP_EXT_DSP_ALT;
  else if (selector == 1)
    mode = HBX_OP_EXT_GPU;
  else
    return 1;
  // Every result other than HBX_OK, a refusal included, is folded into 1.
  return hbxSetOperationMode(mode) == HBX_OK ? 0 : 1;
}

namespace {
// The GPU stores of the remote-library set-up, made through the master.
void remoteGpuLevels() {
  uG();
  HBX_FUNC_MANAGER* m = hbxMasterFuncManager;
  // selectGpuLevels does no checking of its own, and it stores level 3, which needs four columns.
  if (m && m->implTable && m->numLevels >= 4) hbx::selectGpuLevels(m);
}
}  // namespace

HBX_API int hbxSetOperationModeRemoteLib(hbxOperationMode mode) {
  hbxSetHWFlag(1);
  readDebugSwitch();
  const hbxHardwareCaps caps = hbxAvailableHardware(mode);
  if (refuses(caps)) return HBX_MODE_REFUSED;
  gCaps = caps;
  const bool dsp = caps & HBX_CAP_DSP, gpu = caps & HBX_CAP_GPU;
  HBX_FUNC_MANAGER* master = hbxMasterFuncManager;

  // Clears remote pointers left by an earlier set-up, since uQ and uG write only their own rows.
  uRNull();
  if (dsp) uQTable(master, HBX_LEVEL_DSP);
  // uQTable tests the manager itself; installGpuColumn does not, so the tests stand here.
  if (gpu && master && master->funcTable && master->numLevels >= 4) hbx::installGpuColumn(master, HBX_LEVEL_GPU);

  if (static_cast<int32_t>(mode) >= 0) {
    if (!(caps & HBX_CAP_MODES)) return HBX_OK;
    switch (mode) {
      case HBX_OP_LOW_POWER:
        uHWLowPowerMode();
        uHWLowPowerModeTable(master);
        break;
      case HBX_OP_PERFORMANCE:
        uHWPerformanceMode();
        uHWPerformanceModeTable(master);
        break;
      case HBX_OP_CPU_OFFLOAD:
        if (gpu) remoteGpuLevels();
        if (dsp) {
          uQCpuOffloadMode();
          uQCpuOffloadModeTable(master);
        }
        break;
      default:
        break;
    }
    return HBX_OK;
  }

  const uint32_t m = mode & ~HBX_OP_EXTENDED;
  if ((m == 8 || m == 0x400) && dsp) {
    hbxSetHWFlag(0);
    uQ();
    uQIndex(master);
  } else if (m == 0x20 && gpu) {
    remoteGpuLevels();
  }
  return HBX_OK;
}

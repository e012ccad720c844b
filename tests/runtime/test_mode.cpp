// Mode set-up under every capability-word branch and mode value.
#include <gtest/gtest.h>

#include <cstdlib>
#include <hwy/targets.h>
#include <string>

#include "platform/include/hobixrnx_stub.h"
#include "platform/include/rnxrpc.h"
#include "runtime/frame.h"
#include "tests/support/hbxtest.h"

// Forces a capability word through the HBX_CAPS environment variable, runs a mode set-up, and
// judges it by counting how many entries of the global level tables sit at each level. Levels run
// from 0, the reference, through 1 vector and 2 DSP to 3 GPU. The tables, switches and remote
// pointers are process globals, so later calls in a test see what earlier ones left. Two tests
// start by asserting that nothing has been built yet, so they fail if an earlier set-up's state is
// still present.
extern "C" hbxFunc probeR7Time_;  // the probe's reference implementation
extern "C" hbxFunc probeR7TimeR_;

namespace {

constexpr hbxHardwareCaps kAll = HBX_CAP_MODES | HBX_CAP_VECTOR | HBX_CAP_DSP | HBX_CAP_GPU;

// The word travels as decimal text and is removed straight after the call, so code that calls the
// library directly next sees the machine's own capabilities instead of a leftover forced word.
int setMode(hbxOperationMode mode, hbxHardwareCaps caps) {
  setenv("HBX_CAPS", std::to_string(caps).c_str(), 1);
  int r = hbxSetOperationMode(mode);
  unsetenv("HBX_CAPS");
  return r;
}
int setRemoteMode(hbxOperationMode mode, hbxHardwareCaps caps) {
  setenv("HBX_CAPS", std::to_string(caps).c_str(), 1);
  int r = hbxSetOperationModeRemoteLib(mode);
  unsetenv("HBX_CAPS");
  return r;
}

// How many main and internal slots sit at `level`.
int mainAt(int level) {
  int n = 0;
  // Each comparison adds 0 or 1, so the sum is the number of matching slots.
  for (int s = 0; s < HBX_NUM_FUNCS; ++s) n += hbxImplTable[s] == level;
  return n;
}
int internalAt(int level) {
  int n = 0;
  for (int i = 0; i < HBX_NUM_INTERNAL_FUNCS; ++i) n += hbxInternalImplTable[i] == level;
  return n;
}
bool allReference() { return mainAt(0) == HBX_NUM_FUNCS && internalAt(0) == HBX_NUM_INTERNAL_FUNCS; }

// Slots 362 and 363 must stay at level 0 with a null pointer in every column, whichever mode was
// set. Selecting a level for them would point callers at nothing.
void expectReservedUntouched() {
  for (int s : {362, 363}) {
    EXPECT_EQ(hbxImplTable[s], 0);
    for (int l = 0; l < HBX_NUM_LEVELS; ++l) EXPECT_EQ(hbxFuncTable[s][l], nullptr);
  }
}

}  // namespace

TEST(Mode, RefusalLeavesLevelsButResetsTheSwitches) {
  ASSERT_EQ(setMode(HBX_OP_CPU_ONLY, kAll), 0);
  ASSERT_GT(mainAt(1), 0);
  // Both globals are given wrong values here so that the checks below can tell a real reset from a
  // value that was merely left alone.
  HW_constraint_checks_enable = 0;
  nHbxAvailableProc = 0;
  setenv("DEBUG_HOBIXOPT_LOG", "1", 1);
  EXPECT_EQ(setMode(HBX_OP_CPU_ONLY, HBX_CAP_REFUSE | HBX_CAP_MODES), HBX_MODE_REFUSED);
  unsetenv("DEBUG_HOBIXOPT_LOG");
  // The 329 vector slots come from the accepted set-up at the top, since the refused one returns
  // before altering any level.
  EXPECT_EQ(mainAt(1), 329);
  EXPECT_EQ(HW_constraint_checks_enable, 1);
  EXPECT_EQ(rnxrpcHostState().lastFlag, 1u);
  EXPECT_EQ(nHbxAvailableProc, hbxAvailableProcessors());
  EXPECT_EQ(libLogPrint, 1);
  libLogPrint = 0;
  // The override bit and the vector bit each cancel the refusal.
  EXPECT_EQ(setMode(HBX_OP_CPU_ONLY, HBX_CAP_REFUSE | HBX_CAP_REFUSE_OVERRIDE), 0);
  EXPECT_EQ(setMode(HBX_OP_CPU_ONLY, HBX_CAP_REFUSE | HBX_CAP_VECTOR), 0);
}

TEST(Mode, LevelsOfEachMode) {
  struct Case {
    hbxOperationMode mode;
    hbxHardwareCaps caps;
    int result, vector, dsp, gpu, internalVector, internalDsp;
  } cases[] = {
      {HBX_OP_CPU_ONLY, kAll, 0, 329, 0, 0, 13, 0},
      {HBX_OP_PERFORMANCE, kAll, 0, 329, 0, 0, 13, 0},
      {HBX_OP_LOW_POWER, kAll, 0, 0, 477, 0, 2, 13},
      {HBX_OP_LOW_POWER, kAll & ~HBX_CAP_DSP, 0, 329, 0, 0, 13, 0},
      // 41 of the 44 GPU-level rows are vector rows; every vector row is a DSP row.
      {HBX_OP_CPU_OFFLOAD, kAll, 0, 0, 477 - 44, 44, 2, 13},
      {HBX_OP_CPU_OFFLOAD, kAll & ~HBX_CAP_DSP, 0, 329 - 41, 0, 44, 13, 0},
      {HBX_OP_CPU_ONLY, kAll & ~HBX_CAP_MODES, 0, 0, 0, 0, 0, 0},
      {4, kAll, 0, 0, 0, 0, 0, 0},
      {HBX_OP_EXT_REFERENCE, kAll, 0, 0, 0, 0, 0, 0},
      {HBX_OP_EXT_CPU, kAll & ~HBX_CAP_MODES, 0, 329, 0, 0, 13, 0},
      {HBX_OP_EXT_VECTOR, kAll, 0, 329, 0, 0, 13, 0},
      {HBX_OP_EXT_DSP, kAll, 0, 0, 477, 0, 2, 13},
      {HBX_OP_EXT_DSP_ALT, kAll, 0, 0, 477, 0, 2, 13},
      {HBX_OP_EXT_GPU, kAll, 0, 329 - 41, 0, 44, 13, 0},
      {HBX_OP_EXT_GPU, kAll & ~HBX_CAP_GPU, 0, 329, 0, 0, 13, 0},
      {HBX_OP_EXTENDED, kAll, -1, 329, 0, 0, 13, 0},
      {0x80000010u, kAll, -1, 329, 0, 0, 13, 0},
      {0x80000800u, kAll, -1, 329, 0, 0, 13, 0},
      {HBX_OP_EXTENDED, kAll & ~HBX_CAP_VECTOR, -1, 0, 0, 0, 0, 0},
      {HBX_OP_CPU_ONLY, HBX_CAP_MODES | HBX_CAP_REFUSE_OVERRIDE, 0, 0, 0, 0, 0, 0},
  };
  // The cases run one after another on the same tables, so each also proves that old levels are
  // dropped: the low-power case leaves 477 slots at level 2, and the next case expects 0 there.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "mode 0x" << c.mode << " caps 0x" << c.caps);
    // A result of -1 does not mean that nothing was selected: HBX_OP_EXTENDED with kAll returns -1
    // and still puts 329 main slots at level 1.
    EXPECT_EQ(setMode(c.mode, c.caps), c.result);
    // Offload with the DSP bit gives 433 + 44 = 477 raised slots. Without it the sum is 288 + 44 =
    // 332, three more than the 329 vector rows, because three GPU-level rows have no vector level.
    EXPECT_EQ(mainAt(1), c.vector);
    EXPECT_EQ(mainAt(2), c.dsp);
    EXPECT_EQ(mainAt(3), c.gpu);
    EXPECT_EQ(internalAt(1), c.internalVector);
    EXPECT_EQ(internalAt(2), c.internalDsp);
    expectReservedUntouched();
  }
}

TEST(Mode, DspModesRowsWithoutDspImplementationStayPut) {
  ASSERT_EQ(setMode(HBX_OP_EXT_DSP, kAll), 0);
  // The contour-workspace and pyramid allocate and delete rows have neither level.
  for (int s : {220, 222, 325, 326, 331, 332}) EXPECT_EQ(hbxImplTable[s], 0) << s;
  ASSERT_EQ(setMode(HBX_OP_EXT_GPU, kAll), 0);
  // Level 3 does not imply separate code: in these rows column 3 holds the same pointer as column
  // 1.
  for (int s : {2, 409, 412}) {
    EXPECT_EQ(hbxImplTable[s], 3) << s;
    EXPECT_EQ(hbxFuncTable[s][3], hbxFuncTable[s][1]) << s;
  }
}

TEST(Mode, ExtendedDspModeTurnsTheChecksOff) {
  // The checks go off because of the mode alone: the DSP bit is missing here and no slot reaches
  // level 2.
  EXPECT_EQ(setMode(HBX_OP_EXT_DSP, kAll & ~HBX_CAP_DSP), 0);
  EXPECT_EQ(HW_constraint_checks_enable, 0);
  EXPECT_EQ(rnxrpcHostState().lastFlag, 0u);
  EXPECT_EQ(mainAt(2), 0);
  // The same mode and word through the remote-library call leave the checks on, so the two set-up
  // functions are not interchangeable.
  EXPECT_EQ(setRemoteMode(HBX_OP_EXT_DSP, kAll & ~HBX_CAP_DSP), 0);
  EXPECT_EQ(HW_constraint_checks_enable, 1);
  EXPECT_EQ(setMode(HBX_OP_CPU_ONLY, kAll), 0);
  EXPECT_EQ(HW_constraint_checks_enable, 1);
}

TEST(Mode, ExtSelectors) {
  EXPECT_EQ(setMode(HBX_OP_CPU_ONLY, kAll), 0);
  setenv("HBX_CAPS", "2", 1);
  EXPECT_EQ(hbxSetOperationModeExt(0), 1);
  EXPECT_EQ(mainAt(1), 329) << "a refused set-up changes nothing";
  unsetenv("HBX_CAPS");
  // HBX_CAPS is unset here, so these calls fail on the selector itself: only 0 and 1 are accepted,
  // and the levels stay as they were.
  EXPECT_EQ(hbxSetOperationModeExt(2), 1);
  EXPECT_EQ(hbxSetOperationModeExt(-1), 1);
  EXPECT_EQ(mainAt(1), 329);
  setenv("HBX_CAPS", std::to_string(kAll).c_str(), 1);
  // Selector 1 brings in the GPU level, 44 slots, while selector 0 gives the pure DSP spread of
  // 477.
  EXPECT_EQ(hbxSetOperationModeExt(1), 0);
  EXPECT_EQ(mainAt(3), 44);
  EXPECT_EQ(hbxSetOperationModeExt(0), 0);
  EXPECT_EQ(mainAt(2), 477);
  unsetenv("HBX_CAPS");
}

TEST(Mode, DebugSwitchFromTheProperty) {
  struct Case {
    const char* value;
    int on;
  } cases[] = {{nullptr, 0}, {"0", 0}, {"abc", 0}, {"", 0}, {"1", 1}, {"-3", 1}, {"42x", 1}, {" 7", 1}};
  // The value counts by its leading integer, and any nonzero number switches logging on: "42x"
  // reads as 42 and "-3" as -3, while "abc" and the empty string read as 0.
  for (const Case& c : cases) {
    if (c.value)
      setenv("DEBUG_HOBIXOPT_LOG", c.value, 1);
    else
      unsetenv("DEBUG_HOBIXOPT_LOG");
    setMode(HBX_OP_CPU_ONLY, kAll);
    EXPECT_EQ(libLogPrint, c.on) << (c.value ? c.value : "(unset)");
  }
  unsetenv("DEBUG_HOBIXOPT_LOG");
  // The property is read during set-up, so unsetting it does not change the switch. It is cleared
  // by hand to keep debug logging from leaking into later tests.
  libLogPrint = 0;
}

TEST(Mode, FirstBuildFillsColumnsLaterOnesRefreshColumnTwo) {
  hbxtest::LogCapture log;
  // Needs a process in which no tables have been built, otherwise the first-build behaviour cannot
  // be observed.
  ASSERT_EQ(hbxTablesBuilt, 0);
  EXPECT_EQ(setMode(HBX_OP_CPU_ONLY, kAll), 0);
  EXPECT_EQ(hbxTablesBuilt, 1);
  EXPECT_EQ(hbxMasterFuncManager, &hbxDefaultFuncManager);
  EXPECT_EQ(hbxDefaultFuncManager.numFuncs, 485u);
  EXPECT_EQ(hbxDefaultFuncManager.numInternalFuncs, 16u);
  EXPECT_EQ(hbxDefaultFuncManager.numLevels, 4u);
  // The two install lines are written whatever the debug switch says.
  EXPECT_EQ(libLogPrint, 0);
  EXPECT_EQ(log.count(3), 2u);
  const hbxFunc dsp = reinterpret_cast<hbxFunc>(&probeR7TimeQ);
  const hbxFunc ref = probeR7Time_;
  EXPECT_EQ(hbxInternalFuncTable[10][2], dsp);

  // A row without a vector implementation keeps column 2 while the vector bit is set...
  const hbxFunc spy = reinterpret_cast<hbxFunc>(&abort);
  // The address of abort serves only as a recognisable marker and is not called. If it is still in
  // the column after a set-up, that set-up did not write the entry.
  hbxInternalFuncTable[10][2] = spy;
  EXPECT_EQ(setMode(HBX_OP_CPU_ONLY, kAll & ~HBX_CAP_DSP), 0);
  EXPECT_EQ(hbxInternalFuncTable[10][2], spy);
  // ...and gets the reference back without it, then the DSP implementation with the DSP bit.
  EXPECT_EQ(setMode(HBX_OP_CPU_ONLY, HBX_CAP_MODES), 0);
  EXPECT_EQ(hbxInternalFuncTable[10][2], ref);
  EXPECT_EQ(setMode(HBX_OP_CPU_ONLY, kAll), 0);
  EXPECT_EQ(hbxInternalFuncTable[10][2], dsp);
  // Columns 1 and 3 hold the reference because this row has no implementation of its own for those
  // levels, so every column stays callable.
  EXPECT_EQ(hbxInternalFuncTable[10][1], ref);
  EXPECT_EQ(hbxInternalFuncTable[10][3], ref);
}

TEST(Mode, RemotePointersFollowTheDspAndGpuModes) {
  EXPECT_EQ(setMode(HBX_OP_CPU_ONLY, kAll), 0);
  EXPECT_EQ(probeR7TimeR_, nullptr);
  EXPECT_EQ(setMode(HBX_OP_EXT_DSP, kAll), 0);
  EXPECT_EQ(probeR7TimeR_, reinterpret_cast<hbxFunc>(&probeR7TimeQ));
  // The remote-library set-up clears them first, then stores only what its mode asks.
  EXPECT_EQ(setRemoteMode(HBX_OP_CPU_ONLY, kAll), 0);
  EXPECT_EQ(probeR7TimeR_, nullptr);
  EXPECT_EQ(setRemoteMode(HBX_OP_EXT_DSP_ALT, kAll), 0);
  EXPECT_EQ(probeR7TimeR_, reinterpret_cast<hbxFunc>(&probeR7TimeQ));
  EXPECT_EQ(HW_constraint_checks_enable, 0);
}

TEST(Mode, RemoteLibAddsLevelsOnTopOfAnEarlierBuild) {
  EXPECT_EQ(setMode(HBX_OP_CPU_ONLY, kAll), 0);
  // The earlier CPU-only build left 329 slots at level 1. The remote call raises them to the same
  // 433 and 44 split that a direct offload set-up gives.
  EXPECT_EQ(setRemoteMode(HBX_OP_CPU_OFFLOAD, kAll), 0);
  EXPECT_EQ(mainAt(3), 44);
  EXPECT_EQ(mainAt(2), 477 - 44);
  EXPECT_EQ(setRemoteMode(HBX_OP_CPU_ONLY, HBX_CAP_REFUSE), HBX_MODE_REFUSED);
  EXPECT_EQ(setRemoteMode(HBX_OP_EXTENDED, kAll), 0) << "never -1";
}

TEST(Mode, RemoteLibBeforeAnySetUpTouchesOnlySwitchesAndRemotePointers) {
  ASSERT_EQ(hbxMasterFuncManager, nullptr);
  EXPECT_EQ(setRemoteMode(HBX_OP_CPU_OFFLOAD, kAll), 0);
  // Success is returned although no level moved: without a built table the remote call has nothing
  // to raise, even with every capability present.
  EXPECT_TRUE(allReference());
  EXPECT_EQ(hbxTablesBuilt, 0);
}

// The library's own baseline (SSE4 on x86, NEON on ARM) runs wherever the library does, also
// where Highway's run-time detection does not see it (32-bit ARM).
TEST(Mode, TheBuildsVectorUnitIsReported) {
  // A forced word would hide the detection that this test is about.
  unsetenv("HBX_CAPS");
  if (HWY_STATIC_TARGET & (HWY_SCALAR | HWY_EMU128)) GTEST_SKIP() << "no vector baseline in this build";
  EXPECT_TRUE(hbxAvailableHardware(HBX_OP_CPU_ONLY) & HBX_CAP_VECTOR);
  ASSERT_EQ(hbxSetOperationMode(HBX_OP_CPU_ONLY), 0);
  EXPECT_EQ(mainAt(1), 329);
  hbxCleanUp();
}

TEST(Mode, MachineCapabilitiesAreTruthful) {
  unsetenv("HBX_CAPS");
  const hbxHardwareCaps caps = hbxAvailableHardware(HBX_OP_CPU_ONLY);
  EXPECT_TRUE(caps & HBX_CAP_MODES);
  EXPECT_FALSE(caps & HBX_CAP_REFUSE);
  // The double negation reduces the masked bit and the host's answer to 0 or 1, so that they
  // compare as truth values.
  EXPECT_EQ(!!(caps & HBX_CAP_DSP), !!rnxrpcHostReady());
  // A DSP that does not answer leaves the other levels working.
  setenv("HBX_DSP_READY", "0", 1);
  EXPECT_FALSE(hbxAvailableHardware(HBX_OP_CPU_ONLY) & HBX_CAP_DSP);
  // Asking for the DSP mode without a DSP still succeeds: the slots fall back to level 1, or to
  // the reference when the machine reports no vector unit.
  EXPECT_EQ(hbxSetOperationMode(HBX_OP_EXT_DSP), 0);
  unsetenv("HBX_DSP_READY");
  EXPECT_EQ(mainAt(2), 0);
  EXPECT_EQ(mainAt(1), (caps & HBX_CAP_VECTOR) ? 329 : 0);
  EXPECT_GE(hbxAvailableProcessors(), 1);
}

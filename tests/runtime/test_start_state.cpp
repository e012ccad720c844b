// The state the library has before any set-up.
#include <gtest/gtest.h>

#include <cstring>

#include "runtime/entry.h"
#include "tests/support/hbxtest.h"

extern "C" hbxFunc probeR7Time_;
extern "C" hbxFunc* ppprobeR7Time;
extern "C" hbxFunc probeR7TimeR_;

// Has to run before anything in the same process builds the tables: a build sets hbxTablesBuilt,
// and the checks for zero would then fail.
TEST(StartState, IsStaticAndRunsTheReference) {
  hbxtest::LogCapture log;
  for (int s = 0; s < HBX_NUM_FUNCS; ++s) EXPECT_EQ(hbxImplTable[s], 0) << s;
  for (int i = 0; i < HBX_NUM_INTERNAL_FUNCS; ++i) EXPECT_EQ(hbxInternalImplTable[i], 0) << i;
  EXPECT_EQ(libLogPrint, 0);
  EXPECT_EQ(hbxTablesBuilt, 0);
  EXPECT_EQ(hbxMasterFuncManager, nullptr);
  const HBX_FUNC_MANAGER zero{};
  EXPECT_EQ(std::memcmp(&hbxDefaultFuncManager, &zero, sizeof zero), 0);
  for (int s : {362, 363})
    for (int l = 0; l < HBX_NUM_LEVELS; ++l) EXPECT_EQ(hbxFuncTable[s][l], nullptr);

  // The probe is the frame's own operation: its reference (which the operation pointer
  // holds from load on) in all four columns.
  const hbxFunc ref = probeR7Time_;
  // Stops the test on null, since an empty table row would otherwise equal ref in the loop below
  // and pass.
  ASSERT_NE(ref, nullptr);
  for (int l = 0; l < HBX_NUM_LEVELS; ++l) EXPECT_EQ(hbxInternalFuncTable[10][l], ref);
  EXPECT_EQ(ppprobeR7Time, &probeR7Time_);
  EXPECT_EQ(probeR7TimeR_, nullptr);
  EXPECT_EQ(hbxSharedMemAlloc_, nullptr);
  EXPECT_EQ(*pphbxSharedMemAlloc, nullptr);
  EXPECT_EQ(pphbxSharedMemFree, &hbxSharedMemFree_);

  // The operation is callable although no table was built, and it gives the reference's answer of
  // 0.
  EXPECT_EQ(probeR7Time(5, 64), 0u);
  EXPECT_TRUE(log.lines.empty());
}

// The five are the manager pointer itself and its four table pointers. A refusal returns 1 and
// must leave the manager registered earlier in place.
TEST(MasterManager, RegistersOnlyWithAllFivePointers) {
  static HBX_FUNC_TABLE table;
  static HBX_INTERNAL_FUNC_TABLE internalTable;
  static int32_t impl[HBX_NUM_FUNCS], internalImpl[HBX_NUM_INTERNAL_FUNCS];
  HBX_FUNC_MANAGER good{impl, 0, &table, internalImpl, 0, &internalTable, 0};  // counts are not tested
  hbxMasterFuncManager = nullptr;
  ASSERT_EQ(hbxInitializeMasterFuncManager(&good), 0);
  EXPECT_EQ(hbxMasterFuncManager, &good);

  EXPECT_EQ(hbxInitializeMasterFuncManager(nullptr), 1);
  for (int missing = 0; missing < 4; ++missing) {
    // Starts from a fresh copy each round, so exactly one pointer is missing and the refusal can
    // be put down to it.
    HBX_FUNC_MANAGER bad = good;
    if (missing == 0) bad.funcTable = nullptr;
    if (missing == 1) bad.implTable = nullptr;
    if (missing == 2) bad.internalFuncTable = nullptr;
    if (missing == 3) bad.internalImplTable = nullptr;
    EXPECT_EQ(hbxInitializeMasterFuncManager(&bad), 1) << missing;
    EXPECT_EQ(hbxMasterFuncManager, &good) << missing;
  }
  // good is a local object, so the global must let go of it before the test returns.
  hbxMasterFuncManager = nullptr;
}

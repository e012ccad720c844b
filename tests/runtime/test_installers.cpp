// Installers and level selectors: return codes, the counts they respect, the rows they write.
#include <gtest/gtest.h>

#include <memory>

#include "runtime/frame.h"
#include "tests/support/hbxtest.h"

namespace {

// A manager over test-owned tables filled with a marker, so every write shows.
struct OwnTables {
  HBX_FUNC_TABLE table;
  HBX_INTERNAL_FUNC_TABLE internalTable;
  int32_t impl[HBX_NUM_FUNCS];
  int32_t internalImpl[HBX_NUM_INTERNAL_FUNCS];
  HBX_FUNC_MANAGER m;
  // The address of abort serves only as a non-null value that differs from the implementations, so
  // a cell overwritten with null also counts as written. It must not be called through the table.
  static hbxFunc marker() { return reinterpret_cast<hbxFunc>(&abort); }
  OwnTables() {
    for (auto& row : table)
      for (auto& c : row) c = marker();
    for (auto& row : internalTable)
      for (auto& c : row) c = marker();
    for (auto& l : impl) l = -1;
    for (auto& l : internalImpl) l = -1;
    // The manager points into this very object, so tests copy only m, change the copy, and keep
    // the OwnTables alive behind it.
    m = {impl, HBX_NUM_FUNCS, &table, internalImpl, HBX_NUM_INTERNAL_FUNCS, &internalTable, HBX_NUM_LEVELS};
  }
  int written(int level, int maxRow = HBX_NUM_FUNCS) const {
    int n = 0;
    for (int s = 0; s < maxRow; ++s) n += table[s][level] != marker();
    return n;
  }
  int internalWritten(int level) const {
    int n = 0;
    for (const auto& row : internalTable) n += row[level] != marker();
    return n;
  }
  // Levels start at -1, which is no valid level, so even a row set to level 0 can be told from one
  // that was left alone.
  int levelsSet(int level) const {
    int n = 0;
    for (int l : impl) n += l == level;
    return n;
  }
};

}  // namespace

TEST(Installers, ReferenceAndVectorRefuseLevelsOutsideZeroToThree) {
  for (int level : {-1, 4, 1000}) {
    EXPECT_EQ(uCTable(level), 1);
    EXPECT_EQ(uVTable(level), 1);
  }
  EXPECT_EQ(uCTable(0), 0);
  EXPECT_EQ(uVTable(3), 0);
}

// Each refused call breaks one precondition in a fresh copy of the manager: 1 is a null manager, 2
// no main table, 3 no internal table, 4 a level not below numLevels. With numLevels 3, level 3 is
// refused without a write and level 2 still passes.
TEST(Installers, DspInstallerCodesAndCounts) {
  auto t = std::make_unique<OwnTables>();
  EXPECT_EQ(uQTable(nullptr, 2), 1);
  HBX_FUNC_MANAGER m = t->m;
  m.funcTable = nullptr;
  EXPECT_EQ(uQTable(&m, 2), 2);
  m = t->m;
  m.internalFuncTable = nullptr;
  EXPECT_EQ(uQTable(&m, 2), 3);
  m = t->m;
  m.numLevels = 3;
  EXPECT_EQ(uQTable(&m, 3), 4);
  EXPECT_EQ(t->written(3), 0);
  EXPECT_EQ(uQTable(&m, 2), 0);
  EXPECT_EQ(t->written(2), 477);
  EXPECT_EQ(t->internalWritten(2), 13);

  // Fresh tables are needed because the 477 rows written above would hide what the smaller counts
  // allow.
  t = std::make_unique<OwnTables>();
  m = t->m;
  m.numFuncs = 100;
  m.numInternalFuncs = 5;
  EXPECT_EQ(uQTable(&m, 2), 0);
  // Equal counts mean that no row at or past numFuncs was written.
  EXPECT_EQ(t->written(2, 100), t->written(2));
  EXPECT_EQ(t->written(2), 100);  // every row below 100 is a DSP row
  EXPECT_EQ(t->internalWritten(2), 5);
}

TEST(Installers, SelectorCodesAndCounts) {
  auto t = std::make_unique<OwnTables>();
  HBX_FUNC_MANAGER m = t->m;
  EXPECT_EQ(uQIndex(nullptr), 1);
  m.implTable = nullptr;
  EXPECT_EQ(uQIndex(&m), 2);
  EXPECT_EQ(uGIndex(&m), 2);
  m = t->m;
  m.internalImplTable = nullptr;
  EXPECT_EQ(uQIndex(&m), 3);
  EXPECT_EQ(uGIndex(&m), 0) << "the GPU selector does not look at the internal table";
  EXPECT_EQ(t->levelsSet(3), 44);
  m = t->m;
  m.numLevels = 3;
  EXPECT_EQ(uGIndex(&m), 4);
  EXPECT_EQ(uQIndex(&m), 0);
  // All 477 DSP rows are at level 2, including those the GPU selector had put at 3: the selector
  // that runs last wins.
  EXPECT_EQ(t->levelsSet(2), 477);
  EXPECT_EQ(t->impl[362], -1);
  EXPECT_EQ(t->impl[363], -1);
}

TEST(Installers, GpuInstallerWritesAnyColumnBelowNumLevels) {
  auto t = std::make_unique<OwnTables>();
  HBX_FUNC_MANAGER m = t->m;
  EXPECT_EQ(uGTable(nullptr, 3), 1);
  m.internalFuncTable = nullptr;
  // The column is the caller's choice and a missing internal table is accepted. Only 41 rows are
  // written, while uGIndex marks 44, so some marked rows get no function from this installer.
  EXPECT_EQ(uGTable(&m, 2), 0);
  EXPECT_EQ(t->written(2), 41);
  EXPECT_EQ(t->internalWritten(2), 0);
  m.numLevels = 3;
  EXPECT_EQ(uGTable(&m, 3), 4);
  m.funcTable = nullptr;
  EXPECT_EQ(uGTable(&m, 1), 2);
}

TEST(Installers, VectorSelectorMatchesTheVectorRows) {
  // These are the library's own tables, which may hold levels from an earlier set-up, so they are
  // zeroed before counting.
  for (auto& l : hbxImplTable) l = 0;
  for (auto& l : hbxInternalImplTable) l = 0;
  uVIndex();
  int main = 0, internal = 0;
  for (int l : hbxImplTable) main += l == 1;
  for (int l : hbxInternalImplTable) internal += l == 1;
  EXPECT_EQ(main, 329);
  EXPECT_EQ(internal, 13);
  EXPECT_EQ(hbxImplTable[362], 0);
}

TEST(Installers, TableHWInitGoesThroughTheMaster) {
  hbxtest::LogCapture log;
  HBX_FUNC_MANAGER* saved = hbxMasterFuncManager;
  hbxMasterFuncManager = nullptr;
  // Null arguments are checked before the master manager: they give 1 without a log line, while
  // the missing master gives 2 and is logged.
  EXPECT_EQ(hbxTableHWInit(nullptr, &hbxInternalFuncTable, true, true), 1);
  EXPECT_EQ(hbxTableHWInit(&hbxFuncTable, nullptr, true, true), 1);
  EXPECT_TRUE(log.lines.empty());
  EXPECT_EQ(hbxTableHWInit(&hbxFuncTable, &hbxInternalFuncTable, true, true), 2);
  EXPECT_EQ(log.count(3), 2u);

  auto t = std::make_unique<OwnTables>();
  t->m.numLevels = 3;
  hbxMasterFuncManager = &t->m;
  // Only the GPU part is asked for, and its column 3 is out of range with numLevels 3.
  EXPECT_EQ(hbxTableHWInit(&hbxFuncTable, &hbxInternalFuncTable, false, true), 4);
  t->m.funcTable = nullptr;
  EXPECT_EQ(hbxTableHWInit(&hbxFuncTable, &hbxInternalFuncTable, false, true), 2);
  t->m.funcTable = &t->table;
  t->m.numLevels = 4;
  t->m.numFuncs = 200;
  // The arguments name the library's tables, yet the rows land in the master's tables and obey its
  // numFuncs.
  EXPECT_EQ(hbxTableHWInit(&hbxFuncTable, &hbxInternalFuncTable, true, true), 0);
  EXPECT_EQ(t->written(2), 200);  // every row below 200 is a DSP row
  EXPECT_EQ(t->written(3), 15);   // the GPU rows below 200
  // The master pointer must be put back before t is destroyed, or it would dangle. The checks
  // above are EXPECT, not ASSERT, so this line is reached even when one fails.
  hbxMasterFuncManager = saved;
}

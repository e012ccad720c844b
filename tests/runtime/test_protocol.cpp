// The road of one call: level read, fall-back rules, debug line, checks, call and retry,
// on entry points written here the way the families write theirs, with spies in the cells.
#include <gtest/gtest.h>

#include "runtime/entry.h"
#include "tests/support/hbxtest.h"

namespace {

// Rows no family owns yet stand in for operations here.
constexpr hbx::SlotRef kSlot{false, 100};
constexpr hbx::SlotRef kOther{false, 101};
constexpr hbx::SlotRef kInternal{true, 3};

int gCalledLevel = -1;
int gCalls = 0;
// Indexed by level: the answer that the status spy in that column gives.
hbxStatus gAnswer[HBX_NUM_LEVELS];

// A cell holds a bare function pointer, so a spy can tell which column it was called through only
// if each column has its own instance with the level compiled in.
template <int L>
void spyVoid(const uint8_t*, uint32_t, uint32_t) {
  gCalledLevel = L;
  ++gCalls;
}
template <int L>
hbxStatus spyStatus(const uint8_t*, uint32_t, uint32_t) {
  gCalledLevel = L;
  ++gCalls;
  return gAnswer[L];
}
using VoidFn = void(const uint8_t*, uint32_t, uint32_t);
using StatusFn = hbxStatus(const uint8_t*, uint32_t, uint32_t);


// Fills all four cells so that the spy that runs reveals the level chosen. The casts drop the
// signature, so the status flag must match the type the entry calls through: false for VoidFn,
// true for StatusFn.
void installSpies(hbx::SlotRef s, bool status) {
  hbxFunc* row = hbx::tableRow(s);
  if (status) {
    row[0] = reinterpret_cast<hbxFunc>(&spyStatus<0>);
    row[1] = reinterpret_cast<hbxFunc>(&spyStatus<1>);
    row[2] = reinterpret_cast<hbxFunc>(&spyStatus<2>);
    row[3] = reinterpret_cast<hbxFunc>(&spyStatus<3>);
  } else {
    row[0] = reinterpret_cast<hbxFunc>(&spyVoid<0>);
    row[1] = reinterpret_cast<hbxFunc>(&spyVoid<1>);
    row[2] = reinterpret_cast<hbxFunc>(&spyVoid<2>);
    row[3] = reinterpret_cast<hbxFunc>(&spyVoid<3>);
  }
}

// Gated at-most size rule at level 2, 16-byte alignment at level 3.
void atMostEntry(const uint8_t* p, uint32_t w, uint32_t h) {
  // The product is taken in 64 bits: 65536 by 65536 would wrap to 0 in 32 bits and pass for a
  // small image. Both rules are evaluated before the null and zero checks, so they must not read
  // through p.
  hbx::Call op("atMostEntry", kSlot,
               {.gpu = !hbx::aligned(p, 16), .dsp = uint64_t{w} * h <= HBX_DSP_MIN_SIZE});
  if (!p) return op.reject("null pointer");
  if (!w || !h) return op.reject("zero size");
  op.run<VoidFn>(p, w, h);
}
// Gated below rule.
void belowEntry(const uint8_t* p, uint32_t w, uint32_t h) {
  hbx::Call op("belowEntry", kSlot, {.dsp = uint64_t{w} * h < HBX_DSP_MIN_SIZE});
  op.run<VoidFn>(p, w, h);
}
// Ungated at-most rule.
void ungatedEntry(const uint8_t* p, uint32_t w, uint32_t h) {
  hbx::Call op("ungatedEntry", kSlot, {.dspAlways = uint64_t{w} * h <= HBX_DSP_MIN_SIZE});
  op.run<VoidFn>(p, w, h);
}
hbxStatus statusEntry(const uint8_t* p, uint32_t w, uint32_t h) {
  hbx::Call op("statusEntry", kSlot);
  // Skips op.reject, so the returned status alone reports the bad argument and no log line is
  // written.
  if (!p) return HBX_BAD_ARGUMENT;
  return op.status<StatusFn>(p, w, h);
}
// Returns the implementation's status as it came.
hbxStatus unchangedStatusEntry(const uint8_t* p, uint32_t w, uint32_t h) {
  hbx::Call op("unchangedStatusEntry", kInternal);
  return op.run<StatusFn>(p, w, h);
}
void pinnedEntry(const uint8_t* p, uint32_t w, uint32_t h) {
  hbx::Call op("pinnedEntry", kSlot, {.pin = HBX_LEVEL_VECTOR});
  op.run<VoidFn>(p, w, h);
}
// Reads kOther's level, calls kSlot.
void otherLevelEntry(const uint8_t* p, uint32_t w, uint32_t h) {
  hbx::Call op("otherLevelEntry", kOther, kSlot, {.dsp = w == 1});
  op.run<VoidFn>(p, w, h);
}
// Debug line first, then checks, then the DSP rule.
void lateRuleEntry(const uint8_t* p, uint32_t w, uint32_t h) {
  hbx::Call op("lateRuleEntry", kSlot);
  if (!p) return op.reject("null pointer");
  // fallBackIf is handed a finished condition, so the constraint switch is tested here by hand,
  // whereas a dsp rule given to the constructor is gated for the entry.
  op.fallBackIf(HW_constraint_checks_enable && uint64_t{w} * h <= HBX_DSP_MIN_SIZE);
  op.run<VoidFn>(p, w, h);
}

class Protocol : public ::testing::Test {
 protected:
  // Every test starts with void spies in kSlot; a test of a status entry has to install the other
  // kind itself.
  void SetUp() override {
    hbxtest::buildAllLevels();
    installSpies(kSlot, false);
    gCalledLevel = -1;
    gCalls = 0;
    libLogPrint = 0;
  }
  // Aligned so that buf_ meets the 16-byte rule and buf_ + 1 breaks it. The spies ignore their
  // pointer, so tests may claim sizes far beyond these 32 bytes.
  alignas(16) uint8_t buf_[32] = {};
};

// The reset makes a rejected call return -1 instead of the level of the call before it.
int called(void (*entry)(const uint8_t*, uint32_t, uint32_t), const uint8_t* p, uint32_t w, uint32_t h) {
  gCalledLevel = -1;
  entry(p, w, h);
  return gCalledLevel;
}

}  // namespace

// The limit is 25344: 4 by 4 is 16 and falls under it, 400 by 400 is 160000 and stays on the DSP.
// With the switch off, only the ungated rule moves the small call.
TEST_F(Protocol, DspRulesAreGatedByTheConstraintSwitch) {
  hbxtest::setLevel(kSlot, HBX_LEVEL_DSP);
  HW_constraint_checks_enable = 0;
  EXPECT_EQ(called(atMostEntry, buf_, 4, 4), HBX_LEVEL_DSP);
  EXPECT_EQ(called(ungatedEntry, buf_, 4, 4), HBX_LEVEL_VECTOR);
  HW_constraint_checks_enable = 1;
  EXPECT_EQ(called(atMostEntry, buf_, 4, 4), HBX_LEVEL_VECTOR);
  EXPECT_EQ(called(ungatedEntry, buf_, 4, 4), HBX_LEVEL_VECTOR);
  EXPECT_EQ(called(atMostEntry, buf_, 400, 400), HBX_LEVEL_DSP);
}

// The products straddle 25344: 176 * 143 is 25168, one row short, and 177 * 144 is 25488, one
// column over.
TEST_F(Protocol, SizeLimitItselfFallsBackOnlyUnderAnAtMostRule) {
  hbxtest::setLevel(kSlot, HBX_LEVEL_DSP);
  HW_constraint_checks_enable = 1;
  static_assert(176 * 144 == HBX_DSP_MIN_SIZE);
  EXPECT_EQ(called(atMostEntry, buf_, 176, 144), HBX_LEVEL_VECTOR);
  EXPECT_EQ(called(belowEntry, buf_, 176, 144), HBX_LEVEL_DSP);
  EXPECT_EQ(called(belowEntry, buf_, 176, 143), HBX_LEVEL_VECTOR);
  EXPECT_EQ(called(atMostEntry, buf_, 177, 144), HBX_LEVEL_DSP);
}

// A 4 by 4 call also meets the DSP size rule, yet aligned data keeps it on the GPU with the switch
// on, because a level's rule does not act on a call at another level.
TEST_F(Protocol, GpuRulesAreNeverGated) {
  hbxtest::setLevel(kSlot, HBX_LEVEL_GPU);
  for (int sw : {0, 1}) {
    HW_constraint_checks_enable = sw;
    EXPECT_EQ(called(atMostEntry, buf_ + 1, 4, 4), HBX_LEVEL_VECTOR) << sw;
    EXPECT_EQ(called(atMostEntry, buf_, 4, 4), HBX_LEVEL_GPU) << sw;
  }
}

// The pointer is misaligned and the size is 1, so both the GPU and the DSP conditions hold and
// still must not move the call.
TEST_F(Protocol, LevelsZeroAndOneNeverFallBack) {
  for (int level : {0, 1}) {
    hbxtest::setLevel(kSlot, level);
    EXPECT_EQ(called(atMostEntry, buf_ + 1, 1, 1), level);
  }
}

TEST_F(Protocol, DebugLineShowsTheCallLevel) {
  hbxtest::LogCapture log;
  hbxtest::setLevel(kSlot, HBX_LEVEL_DSP);
  HW_constraint_checks_enable = 1;
  atMostEntry(buf_, 1, 1);
  EXPECT_TRUE(log.lines.empty()) << "no line while the switch is off";
  libLogPrint = 1;
  atMostEntry(buf_, 1, 1);
  lateRuleEntry(buf_, 1, 1);
  libLogPrint = 0;
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_EQ(log.lines[0].prio, 3);
  EXPECT_EQ(log.lines[0].tag, hbx::kLogTag);
  EXPECT_NE(log.lines[0].text.find("atMostEntry"), std::string::npos);
  EXPECT_NE(log.lines[0].text.find(hbxImplChar[HBX_LEVEL_VECTOR]), std::string::npos);
  // The late rule's line was written before it fell back.
  EXPECT_NE(log.lines[1].text.find(hbxImplChar[HBX_LEVEL_DSP]), std::string::npos);
  // This is the level of lateRuleEntry, the last call made: its line names the DSP, but the call
  // itself went to the vector cell.
  EXPECT_EQ(gCalledLevel, HBX_LEVEL_VECTOR);
}

TEST_F(Protocol, RejectionsFollowTheResultStyle) {
  hbxtest::LogCapture log;
  installSpies(kSlot, true);
  EXPECT_EQ(statusEntry(nullptr, 1, 1), HBX_BAD_ARGUMENT);
  EXPECT_TRUE(log.lines.empty());
  // atMostEntry calls through VoidFn, so the void spies must be back in the row before it is used.
  installSpies(kSlot, false);
  atMostEntry(nullptr, 1, 1);
  atMostEntry(buf_, 0, 1);
  EXPECT_EQ(gCalls, 0);
  ASSERT_EQ(log.lines.size(), 2u);
  for (const auto& line : log.lines) {
    EXPECT_EQ(line.prio, 6);
    EXPECT_NE(line.text.find("atMostEntry"), std::string::npos);
  }
  EXPECT_NE(log.lines[1].text.find("zero size"), std::string::npos);
}

TEST_F(Protocol, DeclinedStatusIsRetriedOnceOnLevelOne) {
  installSpies(kSlot, true);
  installSpies(kInternal, true);
  struct Case {
    int level;
    hbxStatus first, second, expected;
    int calls;
  } cases[] = {
      {HBX_LEVEL_DSP, HBX_RETRY_LEVEL1, HBX_OK, HBX_OK, 2},
      {HBX_LEVEL_GPU, HBX_RETRY_LEVEL1, 7, 7, 2},
      {HBX_LEVEL_REFERENCE, HBX_RETRY_LEVEL1, HBX_OK, HBX_OK, 2},
      {HBX_LEVEL_VECTOR, HBX_RETRY_LEVEL1, HBX_RETRY_LEVEL1, HBX_RETRY_LEVEL1, 2},
      {HBX_LEVEL_DSP, HBX_BAD_ARGUMENT, HBX_OK, HBX_BAD_ARGUMENT, 1},
  };
  for (const Case& c : cases) {
    hbxtest::setLevel(kSlot, c.level);
    // All cells get the second answer before the selected one is overwritten with the first. In
    // the first case the DSP cell declines, the retry gets HBX_OK and gCalls ends at 2. At the
    // vector level both calls reach the same cell, so its two answers have to be equal.
    for (hbxStatus& a : gAnswer) a = c.second;
    gAnswer[c.level] = c.first;
    gCalls = 0;
    EXPECT_EQ(statusEntry(buf_, 1, 1), c.expected) << c.level;
    EXPECT_EQ(gCalls, c.calls) << c.level;
  }
  hbxtest::setLevel(kInternal, HBX_LEVEL_DSP);
  gAnswer[HBX_LEVEL_DSP] = HBX_RETRY_LEVEL1;
  gCalls = 0;
  EXPECT_EQ(unchangedStatusEntry(buf_, 1, 1), HBX_RETRY_LEVEL1);
  EXPECT_EQ(gCalls, 1);
}

TEST_F(Protocol, PinnedAndBorrowedLevels) {
  hbxtest::setLevel(kSlot, HBX_LEVEL_GPU);
  EXPECT_EQ(called(pinnedEntry, buf_, 1, 1), HBX_LEVEL_VECTOR);
  // kSlot sits at the reference level, so a DSP or vector result must stem from kOther's entry.
  // Width 2 keeps the DSP; width 1 triggers the rule and lands on the vector level, not on kSlot's
  // own.
  hbxtest::setLevel(kSlot, HBX_LEVEL_REFERENCE);
  hbxtest::setLevel(kOther, HBX_LEVEL_DSP);
  HW_constraint_checks_enable = 1;
  EXPECT_EQ(called(otherLevelEntry, buf_, 2, 1), HBX_LEVEL_DSP);
  EXPECT_EQ(called(otherLevelEntry, buf_, 1, 1), HBX_LEVEL_VECTOR);
}

// Tear-down, shared memory, version, memory functions and the DSP timing probe.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/include/rnxrpc.h"
#include "tests/support/hbxtest.h"

// The version text has 5 characters and needs 6 bytes with its terminator. A length of 5 therefore
// yields zeros throughout instead of a cut string, and the byte just past the given length must
// keep its 'x'.
TEST(Version, BufferLengths) {
  char buf[8];
  std::memset(buf, 'x', sizeof buf);
  hbxGetVersion(buf, 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(buf[i], 0) << i;
  EXPECT_EQ(buf[5], 'x');
  std::memset(buf, 'x', sizeof buf);
  hbxGetVersion(buf, 6);
  EXPECT_EQ(std::strlen(buf), 5u);
  EXPECT_EQ(buf[6], 'x');
  std::memset(buf, 'x', sizeof buf);
  hbxGetVersion(buf, 8);
  EXPECT_EQ(std::strlen(buf), 5u);
  hbxGetVersion(nullptr, 8);
}

// 0x28 contains the 0x8 bit that alone selects the Q pair, so the first block also shows that the
// G pair wins when both bits are set.
TEST(SharedMem, SelectsTheAllocatorPair) {
  hbxInitSharedMem(0x28);
  EXPECT_EQ(hbxSharedMemAlloc_, &hbxSharedMemAllocG);
  EXPECT_EQ(hbxSharedMemFreeR_, &hbxSharedMemFreeG);
  void* p = hbxSharedMemAlloc_(1000);
  ASSERT_NE(p, nullptr);
  hbxSharedMemFree_(p);
  hbxDeInitSharedMem();
  EXPECT_EQ(hbxSharedMemAlloc_, nullptr);

  hbxInitSharedMem(0x8);
  ASSERT_EQ(hbxSharedMemAlloc_, &hbxSharedMemAllocQ);
  p = hbxSharedMemAlloc_(64);
  ASSERT_NE(p, nullptr);
  hbxSharedMemFree_(p);
  hbxDeInitSharedMem();
  EXPECT_EQ(hbxSharedMemAllocQ(64), nullptr) << "DSP shared memory was released";

  hbxInitSharedMem(0);
  EXPECT_EQ(hbxSharedMemAlloc_, nullptr);
  // The variable makes the DSP start fail. It is removed right after the call so that later tests
  // can start the DSP again.
  setenv("HBX_DSP_READY", "0", 1);
  hbxInitSharedMem(0x8);
  unsetenv("HBX_DSP_READY");
  EXPECT_EQ(hbxSharedMemAlloc_, nullptr) << "a failed DSP start changes nothing";
}

TEST(SharedMem, GpuPairTearDownLeavesTheDspSessionAlone) {
  // Opens the DSP session directly, not through the selected pair, so the test must also close it
  // itself at the end.
  ASSERT_EQ(hbxInitSharedMem_Rnx(), 0);
  hbxInitSharedMem(HBX_CAP_GPU);
  hbxDeInitSharedMem();
  void* p = hbxSharedMemAllocQ(16);
  EXPECT_NE(p, nullptr);
  hbxSharedMemFreeQ(p);
  hbxDeInitSharedMem_Rnx();
}

TEST(CleanUp, TwiceCallsTheBackEndsTwiceAndKeepsTheTables) {
  hbxtest::buildAllLevels();
  // A marker value: if clean-up reset the level table, the check at the end would not find it.
  hbxImplTable[5] = 1;
  hbxInitSharedMem(HBX_CAP_DSP);
  // The host counter carries over from earlier tests, so only its growth is compared.
  const uint32_t before = rnxrpcHostState().deinitCalls;
  hbxCleanUp();
  EXPECT_EQ(hbxSharedMemAlloc_, nullptr);
  EXPECT_EQ(hbxSharedMemAllocQ(8), nullptr);
  hbxCleanUp();
  EXPECT_EQ(rnxrpcHostState().deinitCalls, before + 2);
  EXPECT_EQ(hbxImplTable[5], 1);
  EXPECT_EQ(hbxTablesBuilt, 1);
}

TEST(Memory, AlignedAllocation) {
  for (size_t align : {1u, 8u, 16u, 64u, 4096u}) {
    void* p = hbxMemAlign(64, align);
    ASSERT_NE(p, nullptr) << align;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % align, 0u) << align;
    std::memset(p, 0, 64);
    hbxMemAlignFree(p);
  }
  // 24 and 0 are not powers of two and are refused, while 1, smaller than a pointer, is accepted
  // above.
  EXPECT_EQ(hbxMemAlign(64, 24), nullptr);
  EXPECT_EQ(hbxMemAlign(64, 0), nullptr);
  void* q = hbxMemAlloc(10);
  ASSERT_NE(q, nullptr);
  hbxMemFree(q);
}

TEST(Probe, AnswersFromTheSelectedLevel) {
  hbxtest::buildAllLevels();
  hbxtest::LogCapture log;
  libLogPrint = 1;
  // No level has been set for the probe yet, and the answer is 0; at the DSP level it is a
  // measured, non-zero time.
  EXPECT_EQ(probeR7Time(10, 4096), 0u);
  hbxtest::setLevel(hbx::slot::probeR7Time, HBX_LEVEL_DSP);
  EXPECT_GT(probeR7Time(1000, 4096), 0u);
  libLogPrint = 0;
  EXPECT_TRUE(log.lines.empty()) << "the probe writes no line";
}

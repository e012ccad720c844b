// Without any OpenCL platform (the loader pointed at an empty vendor folder) the library
// loads, reports no GPU, sets up every mode on the CPU, and GPU implementations fall back.
#include <gtest/gtest.h>

#include <cstdlib>

#include "gpu/gpu.h"
#include "tests/support/hbxtest.h"

namespace g = hbx::gpu;

namespace {

class NoPlatform : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("OCL_ICD_VENDORS")) GTEST_SKIP() << "run by CTest with OCL_ICD_VENDORS set to an empty folder";
    unsetenv("HBX_CAPS");
  }
};

TEST_F(NoPlatform, LibraryReportsNoGpuAndSetsUpModes) {
  hbxCleanupGPU();  // before any use, twice
  hbxCleanupGPU();
  EXPECT_EQ(hbxAvailableHardware(HBX_OP_CPU_ONLY) & HBX_CAP_GPU, 0u);
  for (hbxOperationMode mode : {HBX_OP_CPU_ONLY, HBX_OP_CPU_OFFLOAD, HBX_OP_EXT_GPU}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(hbxSetOperationMode(mode), HBX_OK);
    EXPECT_TRUE(hbxTablesBuilt);
    for (int s = 0; s < HBX_NUM_FUNCS; ++s) ASSERT_NE(hbxImplTable[s], HBX_LEVEL_GPU) << "slot " << s;
  }
  EXPECT_EQ(hbxSetOperationModeExt(1), 0);
  hbxCleanUp();
  EXPECT_EQ(hbxAvailableHardware(HBX_OP_CPU_ONLY) & HBX_CAP_GPU, 0u);
}

TEST_F(NoPlatform, BackEndRefusesEveryStep) {
  g::release();
  EXPECT_FALSE(g::available());
  hbxtest::LogCapture log;
  EXPECT_EQ(g::context(), nullptr);
  EXPECT_EQ(g::kernel("__kernel void k(__global int* p) { p[0] = 1; }", "k"), nullptr);
  uint8_t host[4] = {1, 2, 3, 4};
  g::Buffer b;
  EXPECT_FALSE(b.create(16));
  EXPECT_FALSE(g::upload(b, host, 2, 2, 0));
  EXPECT_FALSE(g::run(nullptr, {2, 2}, b));
  EXPECT_EQ(log.lines.size(), 0u) << "a missing device is not an error";
  g::release();
  EXPECT_FALSE(g::available());
}

}  // namespace

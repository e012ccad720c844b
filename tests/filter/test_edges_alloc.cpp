// Working memory under a failing allocator: the N x N filters report it and leave dst as it
// was, Canny needs none. The allocator is replaced for this program (not under the address
// sanitizer, which owns malloc).
#include <cstdlib>

#include "tests/filter/edges_test.h"

#if defined(__SANITIZE_ADDRESS__)
#define HBX_TEST_FAILING_MALLOC 0
#else
#define HBX_TEST_FAILING_MALLOC 1
namespace {
thread_local bool tFailMalloc = false;
}
extern "C" void* __libc_malloc(size_t);
// Fails the library's row buffers, not the few bytes the log capture needs.
extern "C" void* malloc(size_t n) { return tFailMalloc && n >= 2048 ? nullptr : __libc_malloc(n); }
#endif

namespace {

using namespace edgetest;

#if HBX_TEST_FAILING_MALLOC
// Every allocation of 2 KiB or more fails while one lives.
struct FailingMalloc {
  FailingMalloc() { tFailMalloc = true; }
  ~FailingMalloc() { tFailMalloc = false; }
};

TEST(EdgeMemory, NxNReportsAFailedAllocationAndLeavesDstAlone) {
  Image<uint8_t> s(640, 32), d(640, 32);
  randomize(s, 3);
  d.plane.fill(kKeep);
  for (int level : {0, 1, 2}) {
    hbxtest::buildAllLevels();
    hbxtest::setLevel(hbx::slot::hbxFilterErodeNxNu8, level);
    hbxtest::setLevel(hbx::slot::hbxFilterDilateNxNu8, level);
    hbxtest::LogCapture log;
    hbxStatus a, b;
    {
      FailingMalloc f;
      a = hbxFilterErodeNxNu8(s.data(), 640, 32, 0, 5, d.data(), 0);
      b = hbxFilterDilateNxNu8(s.data(), 640, 32, 0, 5, d.data(), 0);
    }
    EXPECT_EQ(a, HBX_BAD_ARGUMENT);
    EXPECT_EQ(b, HBX_BAD_ARGUMENT);
    EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 2u) << level;
    EXPECT_TRUE(d.plane.payload() == std::vector<uint8_t>(640 * 32, kKeep)) << level;
  }
}

TEST(EdgeMemory, CannyRunsWithoutTheHeap) {
  Image<uint8_t> s(640, 48), want(640, 48), got(640, 48);
  randomize(s, 8);
  Image<int16_t> dx(640, 48), dy(640, 48);
  for (int level : {0, 1}) {
    hbxtest::buildAllLevels();
    hbxtest::setLevel(hbx::slot::hbxFilterCannyu8, level);
    ASSERT_EQ(hbxFilterCannyu8(s.data(), 640, 48, 0, 5, 100, 900, 1, want.data(), 0, dx.data(), dy.data(), 0), HBX_OK);
    hbxStatus st;
    {
      FailingMalloc f;
      st = hbxFilterCannyu8(s.data(), 640, 48, 0, 5, 100, 900, 1, got.data(), 0, dx.data(), dy.data(), 0);
    }
    EXPECT_EQ(st, HBX_OK);
    EXPECT_EQ(got.plane.payload(), want.plane.payload());
  }
}
#endif

}  // namespace

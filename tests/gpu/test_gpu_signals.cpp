// The application's signal handlers survive the OpenCL start: the device search of mode
// set-up, and the context and program builds of the first GPU call. Each case runs in a
// process of its own, so the OpenCL stack starts inside it.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <sstream>
#include <vector>

#include "tests/support/hbxtest.h"

namespace {

constexpr int kCrashSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

volatile sig_atomic_t caught[NSIG];
void onSignal(int sig, siginfo_t*, void*) { caught[sig] = caught[sig] + 1; }

// Every signal's disposition, as sigaction reports it.
struct Dispositions {
  struct sigaction a[NSIG];
  bool known[NSIG];
};
Dispositions snapshot() {
  Dispositions d;
  std::memset(&d, 0, sizeof d);
  for (int sig = 1; sig < NSIG; ++sig) d.known[sig] = sigaction(sig, nullptr, &d.a[sig]) == 0;
  return d;
}
// Flags as the caller sets them (the kernel adds the C library's trampoline flag).
int callerFlags(const struct sigaction& a) {
  return a.sa_flags & (SA_NOCLDSTOP | SA_NOCLDWAIT | SA_SIGINFO | SA_ONSTACK | SA_RESTART | SA_NODEFER | SA_RESETHAND);
}
bool same(const struct sigaction& a, const struct sigaction& b) {
  if (callerFlags(a) != callerFlags(b)) return false;
  if ((a.sa_flags & SA_SIGINFO) ? a.sa_sigaction != b.sa_sigaction : a.sa_handler != b.sa_handler) return false;
  for (int sig = 1; sig < NSIG; ++sig)
    if (sigismember(&a.sa_mask, sig) != sigismember(&b.sa_mask, sig)) return false;
  return true;
}
testing::AssertionResult unchanged(const Dispositions& before) {
  const Dispositions now = snapshot();
  std::ostringstream changed;
  for (int sig = 1; sig < NSIG; ++sig)
    if (before.known[sig] != now.known[sig] || (before.known[sig] && !same(before.a[sig], now.a[sig])))
      changed << " " << sig << " (" << strsignal(sig) << ")";
  if (changed.str().empty()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "dispositions changed:" << changed.str();
}

// A crash handler of the application's, with flags and a mask of its own.
void installCrashHandlers() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_sigaction = onSignal;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  sigaddset(&sa.sa_mask, SIGUSR1);
  for (int sig : kCrashSignals) ASSERT_EQ(sigaction(sig, &sa, nullptr), 0);
}

// The handlers are still the application's and still run.
void expectHandlersRun() {
  for (int sig : kCrashSignals) {
    const sig_atomic_t before = caught[sig];
    raise(sig);
    EXPECT_EQ(caught[sig], before + 1) << strsignal(sig);
  }
}

bool gpuThere() { return (hbxAvailableHardware(HBX_OP_PERFORMANCE) & HBX_CAP_GPU) != 0; }

// A GPU call that builds its program on first use; true when it ran at level 3.
bool gaussianOnGpu() {
  const uint32_t w = 64, h = 16;
  std::vector<uint8_t> src(w * h), dst(w * h);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 7);
  hbxtest::setLevel(hbx::slot::hbxFilterGaussian3x3u8, HBX_LEVEL_GPU);
  return hbxtest::levelOf([&] { hbxFilterGaussian3x3u8(src.data(), w, h, dst.data(), 1); }) == hbxImplChar[HBX_LEVEL_GPU];
}

class KeptAcrossModeSetUp : public testing::TestWithParam<hbxOperationMode> {};

TEST_P(KeptAcrossModeSetUp, ThenAfterAGpuCall) {
  installCrashHandlers();
  const Dispositions before = snapshot();
  hbxSetOperationMode(GetParam());
  EXPECT_TRUE(unchanged(before));
  expectHandlersRun();
  if (!gpuThere()) GTEST_SKIP() << "no OpenCL device: only the mode set-up was checked";
  EXPECT_TRUE(gaussianOnGpu());
  EXPECT_TRUE(unchanged(before));
  expectHandlersRun();
}

INSTANTIATE_TEST_SUITE_P(EveryMode, KeptAcrossModeSetUp,
                         testing::Values(HBX_OP_LOW_POWER, HBX_OP_PERFORMANCE, HBX_OP_CPU_OFFLOAD, HBX_OP_CPU_ONLY,
                                         HBX_OP_EXT_REFERENCE, HBX_OP_EXT_VECTOR, HBX_OP_EXT_DSP, HBX_OP_EXT_GPU));

// Handlers installed after the device search and before the first GPU call, which creates
// the context and builds the program.
TEST(KeptAcrossFirstGpuCall, HandlersInstalledAfterModeSetUp) {
  hbxSetOperationMode(HBX_OP_PERFORMANCE);
  if (!gpuThere()) GTEST_SKIP() << "no OpenCL device";
  installCrashHandlers();
  const Dispositions before = snapshot();
  EXPECT_TRUE(gaussianOnGpu());
  EXPECT_TRUE(unchanged(before));
  expectHandlersRun();
}

// The search starts again after the GPU back end is released.
TEST(KeptAcrossFirstGpuCall, AfterCleanUpAndASecondStart) {
  installCrashHandlers();
  const Dispositions before = snapshot();
  hbxSetOperationMode(HBX_OP_CPU_OFFLOAD);
  hbxCleanUp();
  hbxSetOperationMode(HBX_OP_CPU_OFFLOAD);
  if (gpuThere()) {
    EXPECT_TRUE(gaussianOnGpu());
  }
  EXPECT_TRUE(unchanged(before));
  expectHandlersRun();
}

}  // namespace

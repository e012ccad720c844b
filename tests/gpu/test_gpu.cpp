// The OpenCL back end: helpers against a host model, the program cache, tear-down and the
// fall-back to the CPU cell. The test program carries its own copy of the back end (its names
// are hidden in the library); the library's copy is reached through its exported services.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "gpu/gpu.h"
#include "tests/support/hbxtest.h"

namespace g = hbx::gpu;

namespace {

// Whether the OpenCL loader finds any device, asked without the back end.
bool deviceThere() {
  cl_uint n = 0;
  cl_platform_id p = nullptr;
  if (clGetPlatformIDs(1, &p, &n) != CL_SUCCESS || n == 0) return false;
  cl_uint d = 0;
  return clGetDeviceIDs(p, CL_DEVICE_TYPE_ALL, 0, nullptr, &d) == CL_SUCCESS && d > 0;
}

#define REQUIRE_DEVICE()                                             \
  do {                                                               \
    if (!deviceThere()) GTEST_SKIP() << "no OpenCL device here";     \
    ASSERT_TRUE(g::available()) << "OpenCL finds a device, the back end does not"; \
  } while (0)

// Bounds-checked, so it runs with work groups that overhang the image.
constexpr char kScrambleSource[] = R"CL(
__kernel void scramble(__global const uchar* src, __global uchar* dst, uint w, uint h, uint add) {
  const uint x = get_global_id(0), y = get_global_id(1);
  if (x >= w || y >= h) return;
  dst[y * w + x] = (uchar)(src[y * w + x] * 3u + (x ^ y) + add);
}
__kernel void unused(__global uchar* p) { p[0] = 0; }
)CL";

uint8_t scrambleModel(uint8_t s, uint32_t x, uint32_t y, uint32_t add) { return static_cast<uint8_t>(s * 3u + (x ^ y) + add); }

// Scalars of every kind and a __local staging area. Without contraction a * b + c rounds
// twice, as the host model does.
constexpr char kAxpySource[] = R"CL(
__kernel void axpy(__global const float* x, __global float* y, float a, int shift, __local float* tile, uint n) {
  const uint i = get_global_id(0), l = get_local_id(0);
  tile[l] = i < n ? x[i] : 0.0f;
  barrier(CLK_LOCAL_MEM_FENCE);
  if (i < n) y[i] = a * tile[l] + y[i] + (float)shift;
}
)CL";

TEST(GpuHelpers, StridedImageRoundTripMatchesHostModel) {
  REQUIRE_DEVICE();
  cl_kernel k = g::kernel(kScrambleSource, "scramble");
  ASSERT_NE(k, nullptr);
  // Work-group sizes that do not divide the image exercise the rounded-up global size.
  const g::Range groups[] = {{0, 0, 0, 0}, {0, 0, 8, 4}};
  for (const hbxtest::Layout& l : hbxtest::standardLayouts()) {
    for (const g::Range& group : groups) {
      SCOPED_TRACE(hbxtest::describe(l) + (group.localX ? " with work groups" : ""));
      const uint32_t stride = l.zeroStride ? 0 : l.width + l.pad;
      hbxtest::Plane src(l.width, l.height, stride, l.offset), dst(l.width, l.height, l.width + l.pad + 3, l.offset + 1);
      src.fillRandom(l.width * 31 + l.height);
      dst.fill(0);
      const uint32_t add = 7;
      g::Buffer in, out;
      ASSERT_TRUE(g::upload(in, src.data(), l.width, l.height, stride));
      ASSERT_TRUE(out.create(size_t{l.width} * l.height));
      ASSERT_TRUE(g::run(k, {l.width, l.height, group.localX, group.localY}, in, out, l.width, l.height, add));
      ASSERT_TRUE(g::download(dst.data(), l.width, l.height, dst.stride(), out));
      for (uint32_t y = 0; y < l.height; ++y)
        for (uint32_t x = 0; x < l.width; ++x)
          ASSERT_EQ(dst.row(y)[x], scrambleModel(src.row(y)[x], x, y, add)) << x << "," << y;
      EXPECT_TRUE(dst.guardsIntact());
      EXPECT_TRUE(src.guardsIntact());
    }
  }
}

TEST(GpuHelpers, ScalarAndLocalArgumentsIn1D) {
  REQUIRE_DEVICE();
  cl_kernel k = g::kernel(kAxpySource, "axpy");
  ASSERT_NE(k, nullptr);
  for (uint32_t n : {1u, 63u, 1000u}) {
    SCOPED_TRACE(n);
    std::vector<float> x(n), y(n);
    for (uint32_t i = 0; i < n; ++i) x[i] = 0.1f * i - 3.0f, y[i] = 1.0f / (i + 1);
    g::Buffer bx, by;
    ASSERT_TRUE(bx.create(x.data(), n * sizeof(float)));
    ASSERT_TRUE(g::upload(by, y.data(), n * sizeof(float), 1, 0));
    const float a = 1.7f;
    const int32_t shift = -2;
    ASSERT_TRUE(g::run(k, {n, 1, 16}, bx, by, a, shift, g::Local{16 * sizeof(float)}, n));
    std::vector<float> got(n);
    ASSERT_TRUE(g::download(got.data(), n * sizeof(float), 1, 0, by));
    for (uint32_t i = 0; i < n; ++i) {
      const float ax = a * x[i], sum = ax + y[i];
      ASSERT_EQ(got[i], sum + static_cast<float>(shift)) << i;
    }
  }
}

TEST(GpuHelpers, ConcurrentRunsKeepTheirArguments) {
  REQUIRE_DEVICE();
  g::release();  // every thread races for the first build as well
  constexpr uint32_t kThreads = 8, kRuns = 20, w = 37, h = 11;
  std::vector<cl_kernel> seen(kThreads);
  std::vector<int> failures(kThreads);
  std::vector<std::thread> threads;
  for (uint32_t t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      std::vector<uint8_t> src(w * h), dst(w * h);
      for (uint32_t i = 0; i < w * h; ++i) src[i] = static_cast<uint8_t>(i * 7 + t);
      for (uint32_t r = 0; r < kRuns; ++r) {
        const uint32_t add = t * 100 + r;
        cl_kernel k = seen[t] = g::kernel(kScrambleSource, "scramble");
        g::Buffer in, out;
        if (!(g::upload(in, src.data(), w, h, 0) && out.create(w * h) && g::run(k, {w, h}, in, out, w, h, add) &&
              g::download(dst.data(), w, h, 0, out))) {
          ++failures[t];
          continue;
        }
        for (uint32_t i = 0; i < w * h; ++i)
          if (dst[i] != scrambleModel(src[i], i % w, i / w, add)) {
            ++failures[t];
            break;
          }
      }
    });
  for (std::thread& t : threads) t.join();
  for (uint32_t t = 0; t < kThreads; ++t) {
    EXPECT_EQ(failures[t], 0) << "thread " << t;
    EXPECT_EQ(seen[t], seen[0]);
  }
}

TEST(GpuHelpers, FailuresReturnFalse) {
  REQUIRE_DEVICE();
  cl_kernel k = g::kernel(kScrambleSource, "scramble");
  ASSERT_NE(k, nullptr);
  uint8_t host[64] = {};
  g::Buffer in, out;
  ASSERT_TRUE(g::upload(in, host, 8, 8, 8));
  ASSERT_TRUE(out.create(64));
  EXPECT_FALSE(g::run(nullptr, {8, 8}, in, out, 8u, 8u, 0u));
  // A 64-bit scalar where the kernel takes uint.
  EXPECT_FALSE(g::run(k, {8, 8}, in, out, uint64_t{8}, 8u, 0u));
  // A work-group size the device refuses.
  EXPECT_FALSE(g::run(k, {8, 8, 1u << 20, 1u << 20}, in, out, 8u, 8u, 0u));
  // Strides below the row, a device image smaller than the destination, no buffer.
  EXPECT_FALSE(g::upload(in, host, 8, 4, 7));
  EXPECT_FALSE(g::download(host, 8, 4, 7, out));
  EXPECT_FALSE(g::download(host, 8, 9, 8, out));
  EXPECT_FALSE(g::download(host, 8, 1, 8, g::Buffer{}));
  // Empty images succeed without a device buffer.
  EXPECT_TRUE(g::upload(in, nullptr, 0, 5, 0));
  EXPECT_EQ(in.get(), nullptr);
  EXPECT_TRUE(g::download(nullptr, 5, 0, 0, out));
  EXPECT_TRUE(g::run(k, {0, 3}, in, out, 0u, 3u, 0u));
}

TEST(GpuHelpers, BufferMovesOwnership) {
  REQUIRE_DEVICE();
  g::Buffer a;
  ASSERT_TRUE(a.create(100));
  cl_mem m = a.get();
  g::Buffer b(std::move(a));
  EXPECT_EQ(a.get(), nullptr);
  EXPECT_EQ(b.get(), m);
  EXPECT_EQ(b.size(), 100u);
  g::Buffer c;
  ASSERT_TRUE(c.create(8));
  c = std::move(b);
  EXPECT_EQ(c.get(), m);
  cl_uint refs = 0;
  ASSERT_EQ(clGetMemObjectInfo(m, CL_MEM_REFERENCE_COUNT, sizeof refs, &refs, nullptr), CL_SUCCESS);
  EXPECT_EQ(refs, 1u);
}

TEST(GpuCache, SameTextGivesSameKernel) {
  REQUIRE_DEVICE();
  hbxtest::LogCapture log;
  cl_kernel first = g::kernel(kScrambleSource, "scramble");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(g::kernel(kScrambleSource, "scramble"), first);
  // The key is the text, not its address.
  const std::string copy(kScrambleSource);
  EXPECT_EQ(g::kernel(copy.c_str(), "scramble"), first);
  cl_kernel other = g::kernel(kScrambleSource, "unused");
  EXPECT_NE(other, nullptr);
  EXPECT_NE(other, first);
  cl_program p1 = nullptr, p2 = nullptr;
  clGetKernelInfo(first, CL_KERNEL_PROGRAM, sizeof p1, &p1, nullptr);
  clGetKernelInfo(other, CL_KERNEL_PROGRAM, sizeof p2, &p2, nullptr);
  EXPECT_EQ(p1, p2);
  EXPECT_EQ(log.lines.size(), 0u);
}

TEST(GpuCache, FailuresGiveNullAndOneLine) {
  REQUIRE_DEVICE();
  const char* broken = "__kernel void broken(__global int* p) { p[0] = undefined_name; }";
  {
    hbxtest::LogCapture log;
    EXPECT_EQ(g::kernel(broken, "broken"), nullptr);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].prio, ANDROID_LOG_ERROR);
    EXPECT_NE(log.lines[0].text.find("broken"), std::string::npos);
    EXPECT_NE(log.lines[0].text.find("undefined_name"), std::string::npos) << "the build log is in the line";
    EXPECT_EQ(log.lines[0].text.find('\n'), std::string::npos);
    // Kept: no second build, no second line.
    EXPECT_EQ(g::kernel(broken, "broken"), nullptr);
    EXPECT_EQ(log.lines.size(), 1u);
  }
  {
    hbxtest::LogCapture log;
    EXPECT_EQ(g::kernel(kScrambleSource, "absent"), nullptr);
    EXPECT_EQ(g::kernel(kScrambleSource, "absent"), nullptr);
    EXPECT_EQ(log.lines.size(), 1u);
  }
  EXPECT_EQ(g::kernel(nullptr, "scramble"), nullptr);
  EXPECT_EQ(g::kernel(kScrambleSource, nullptr), nullptr);
}

TEST(GpuTearDown, TwiceThenUsedAgain) {
  REQUIRE_DEVICE();
  g::release();
  g::release();
  ASSERT_TRUE(g::available());
  cl_kernel k = g::kernel(kScrambleSource, "scramble");
  ASSERT_NE(k, nullptr);
  g::Buffer kept;
  ASSERT_TRUE(kept.create(16));
  g::release();
  g::release();
  // A buffer that outlives the tear-down is still released cleanly by its owner.
  kept.reset();
  uint8_t src[6] = {1, 2, 3, 4, 5, 6}, dst[6] = {};
  g::Buffer in, out;
  k = g::kernel(kScrambleSource, "scramble");
  ASSERT_NE(k, nullptr);
  ASSERT_TRUE(g::upload(in, src, 3, 2, 0) && out.create(6));
  ASSERT_TRUE(g::run(k, {3, 2}, in, out, 3u, 2u, 0u));
  ASSERT_TRUE(g::download(dst, 3, 2, 0, out));
  for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(dst[i], scrambleModel(src[i], i % 3, i / 3, 0));
}

TEST(GpuTearDown, LibraryReportsTheDeviceAgainAfterCleanup) {
  if (!deviceThere()) GTEST_SKIP() << "no OpenCL device here";
  unsetenv("HBX_CAPS");
  hbxCleanupGPU();
  hbxCleanupGPU();
  EXPECT_NE(hbxAvailableHardware(HBX_OP_CPU_ONLY) & HBX_CAP_GPU, 0u);
  hbxCleanUp();
  hbxCleanUp();
  EXPECT_NE(hbxAvailableHardware(HBX_OP_CPU_ONLY) & HBX_CAP_GPU, 0u);
}

TEST(GpuSharedMem, PageAlignedWholePages) {
  for (size_t size : {size_t{0}, size_t{1}, size_t{4096}, size_t{5000}}) {
    auto* p = static_cast<uint8_t*>(hbxSharedMemAllocG(size));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 4096, 0u);
    // The allocation covers whole pages, so a wrapping buffer may touch all of them.
    const size_t pages = (size + 4095) / 4096;
    std::memset(p, 0x5A, pages * 4096);
    hbxSharedMemFreeG(p);
  }
  EXPECT_EQ(hbxSharedMemAllocG(SIZE_MAX), nullptr);
}

// Spies in the table row of a slot, with the signature of a status implementation.
int gCalledLevel = -1;
int32_t spyC(int32_t a, int32_t b) { return gCalledLevel = 0, a - b; }
int32_t spyV(int32_t a, int32_t b) { return gCalledLevel = 1, a + b; }
extern "C" int32_t fakeG(int32_t a, int32_t b) { return g::fallBack(fakeG, hbx::slot::hbxAbsDiffu8, a, b); }

TEST(GpuFallBack, RunsTheLevelOneCellOrTheReference) {
  hbxFunc* row = hbxFuncTable[hbx::slot::hbxAbsDiffu8.index];
  const hbxFunc saved[2] = {row[0], row[1]};
  row[0] = reinterpret_cast<hbxFunc>(&spyC);
  row[1] = reinterpret_cast<hbxFunc>(&spyV);
  EXPECT_EQ(fakeG(5, 3), 8);
  EXPECT_EQ(gCalledLevel, 1);
  // The GPU implementation installed in column 1 does not call itself.
  row[1] = reinterpret_cast<hbxFunc>(&fakeG);
  EXPECT_EQ(fakeG(5, 3), 2);
  EXPECT_EQ(gCalledLevel, 0);
  row[1] = nullptr;
  gCalledLevel = -1;
  EXPECT_EQ(fakeG(5, 3), 2);
  EXPECT_EQ(gCalledLevel, 0);
  {
    row[0] = nullptr;
    hbxtest::LogCapture log;
    gCalledLevel = -1;
    EXPECT_EQ(fakeG(5, 3), 0);
    EXPECT_EQ(gCalledLevel, -1);
    EXPECT_EQ(log.lines.size(), 1u);
  }
  row[0] = saved[0];
  row[1] = saved[1];
}

}  // namespace

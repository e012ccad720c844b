// Tear-down, DSP shared memory, the version text, heap-statistics hooks, memory functions
// and the DSP timing probe.
#include <cstdlib>
#include <cstring>

#include "hobixopt.h"
#include "platform/include/hobixrnx_stub.h"
#include "platform/include/rnxrpc.h"
#include "runtime/entry.h"

// Holds the shared-memory allocator pointers and the code that sets and clears them, next to small
// heap, version and timing services. hbxInitSharedMem points both the plain and the R pair at the
// GPU or DSP allocator, and hbxDeInitSharedMem nulls them. The DSP allocator hands out memory only
// between its own init and de-init, tracked by gDspSharedMem.
HBX_API hbxSharedMemAllocFn hbxSharedMemAlloc_;
HBX_API hbxSharedMemFreeFn hbxSharedMemFree_;
HBX_API hbxSharedMemAllocFn hbxSharedMemAllocR_;
HBX_API hbxSharedMemFreeFn hbxSharedMemFreeR_;

HBX_API void* (*hbxGetScratchBufferAligned_)(size_t, size_t);
HBX_API void* (*hbxGetScratchBufferUnaligned_)(size_t);
HBX_API void (*hbxReleaseScratchBuffer_)(void*);

namespace {
void setSharedMem(hbxSharedMemAllocFn a, hbxSharedMemFreeFn f) {
  hbxSharedMemAlloc_ = hbxSharedMemAllocR_ = a;
  hbxSharedMemFree_ = hbxSharedMemFreeR_ = f;
}

// DSP shared memory: page-aligned buffers, handed out only while a DSP session is set up.
bool gDspSharedMem = false;
constexpr size_t kPage = 4096;
}  // namespace

HBX_API int hbxInitSharedMem_Rnx(void) {
  if (!rnxrpcHostReady()) return -1;
  gDspSharedMem = true;
  return 0;
}
HBX_API void hbxDeInitSharedMem_Rnx(void) { gDspSharedMem = false; }

HBX_API void* hbxSharedMemAllocQ(size_t size) {
  if (!gDspSharedMem) return nullptr;
  return hbxMemAlign(size, kPage);
}
// Not tied to the session flag, so a buffer can still be released after de-init.
HBX_API void hbxSharedMemFreeQ(void* p) { hbxMemAlignFree(p); }

HBX_API void hbxInitSharedMem(uint32_t caps) {
  // The GPU wins when both bits are set.
  if (caps & HBX_CAP_GPU) {
    setSharedMem(&hbxSharedMemAllocG, &hbxSharedMemFreeG);
  } else if (caps & HBX_CAP_DSP) {
    // On failure the pointers keep their previous values.
    if (hbxInitSharedMem_Rnx() != 0) return;
    setSharedMem(&hbxSharedMemAllocQ, &hbxSharedMemFreeQ);
  }
}

HBX_API void hbxDeInitSharedMem(void) {
  // The installed pointer tells whether the DSP side was set up, so it is compared before being
  // cleared.
  if (hbxSharedMemAllocR_ == &hbxSharedMemAllocQ) hbxDeInitSharedMem_Rnx();
  setSharedMem(nullptr, nullptr);
}

HBX_API void hbxCleanUpHW(void) {
  ZMKAR7_deinit();
  hbxCleanupGPU();
  hbxDeInitSharedMem();
}

HBX_API void hbxCleanUp(void) { hbxCleanUpHW(); }

HBX_API void hbxGetVersion(char* buf, uint32_t len) {
  static const char kVersion[] = "1.0.0";
  static_assert(sizeof kVersion == 6);
  if (!buf) return;
  // The text needs five characters and a NUL; a shorter buffer is zeroed instead.
  if (len < 6) {
    std::memset(buf, 0, len);
    return;
  }
  std::memcpy(buf, kVersion, sizeof kVersion);
}

HBX_API void hbxHeapStatsInit(void) {}
HBX_API void hbxHeapStatsMalloc(void*, uint32_t) {}
HBX_API void hbxHeapStatsFree(void*) {}
HBX_API void hbxHeapStats(void) {}

HBX_API int hbxMemInit(void) { return 0; }
HBX_API int hbxMemInitPreAlloc(size_t) { return 0; }
HBX_API void hbxMemDeInit(void) {}
// Zero is raised to one byte so that null means failure.
HBX_API void* hbxMemAlloc(size_t size) { return std::malloc(size ? size : 1); }
HBX_API void hbxMemFree(void* p) { std::free(p); }

HBX_API void* hbxMemAlign(size_t size, size_t alignment) {
  // Accepts powers of two only: 24 & 23 is 16, so 24 is rejected. A small value such as 4 is then
  // raised to pointer size, which posix_memalign requires.
  if (alignment == 0 || (alignment & (alignment - 1)) != 0) return nullptr;
  if (alignment < sizeof(void*)) alignment = sizeof(void*);
  void* p = nullptr;
  if (posix_memalign(&p, alignment, size ? size : 1) != 0) return nullptr;
  return p;
}
HBX_API void hbxMemAlignFree(void* p) { std::free(p); }

extern "C" uint64_t probeR7TimeC(uint32_t, uint32_t) { return 0; }

HBX_API uint64_t probeR7Time(uint32_t a, uint32_t b) {
  hbx::Call op(__func__, hbx::slot::probeR7Time, {.quiet = true});
  return op.run<decltype(probeR7TimeC)>(a, b);
}

HBX_API uint64_t hbxR7GetClk(void) { return rnxrpcHostReady() ? hbxR7GetClkQ() : 0; }

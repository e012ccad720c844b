// The GPU back end's exported services: tear-down and the GPU shared-memory allocator.
#include "gpu/gpu.h"
#include "hobixopt.h"

HBX_API void hbxCleanupGPU(void) { hbx::gpu::release(); }

// GPU shared memory: page-aligned host memory whose size is rounded up to whole pages, so an
// OpenCL buffer can wrap it with CL_MEM_USE_HOST_PTR without a copy. Freed with hbxSharedMemFreeG.
HBX_API void* hbxSharedMemAllocG(size_t size) {
  constexpr size_t kPage = 4096;
  if (size > SIZE_MAX - (kPage - 1)) return nullptr;
  return hbxMemAlign((size + kPage - 1) / kPage * kPage, kPage);
}
HBX_API void hbxSharedMemFreeG(void* p) { hbxMemAlignFree(p); }

// OpenCL back end: device discovery, kept until tear-down.
#define CL_TARGET_OPENCL_VERSION 120
#include <CL/cl.h>

#include <cstdlib>

#include "gpu/gpu.h"
#include "hobixopt.h"

namespace {
enum class Probe { Unknown, Present, Absent };
Probe gProbe = Probe::Unknown;
}  // namespace

namespace hbx::gpu {
bool available() {
  if (gProbe == Probe::Unknown) {
    cl_uint platforms = 0;
    cl_platform_id platform = nullptr;
    cl_uint devices = 0;
    if (clGetPlatformIDs(1, &platform, &platforms) == CL_SUCCESS && platforms > 0 &&
        clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 0, nullptr, &devices) == CL_SUCCESS && devices > 0)
      gProbe = Probe::Present;
    else
      gProbe = Probe::Absent;
  }
  return gProbe == Probe::Present;
}
}  // namespace hbx::gpu

HBX_API void hbxCleanupGPU(void) { gProbe = Probe::Unknown; }

// GPU shared memory: page-aligned host memory, which OpenCL buffers can wrap without a copy.
HBX_API void* hbxSharedMemAllocG(size_t size) { return hbxMemAlign(size, 4096); }
HBX_API void hbxSharedMemFreeG(void* p) { hbxMemAlignFree(p); }

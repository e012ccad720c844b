// The OpenCL back end of level 3.
#pragma once

#include <cstddef>

namespace hbx::gpu {

// Whether an OpenCL device is there. Discovery runs once and is kept until hbxCleanupGPU.
bool available();

}  // namespace hbx::gpu

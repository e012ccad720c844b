// Kernel pointers, their types and their reference and vector kernels.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hobixopt.h"

struct hbxAreaAcross;  // resample/common.h

// Turns each row of the kernel list into a function-pointer type, a reference kernel declaration,
// a vector kernel declaration where the row has the V flag, and the extern pointer itself.
#define HBX_KDECL_V(ret, name, params) ret name##V params;
#define HBX_KDECL__(ret, name, params)
#define HBX_KERNEL_NAMED(name, ref, V, ret, params) \
  typedef ret(*name##_fn) params;                   \
  ret ref params;                                   \
  HBX_KDECL_##V(ret, name, params) HBX_API extern name##_fn name##_;
#define HBX_KERNEL(name, V, ret, params) HBX_KERNEL_NAMED(name, name##C, V, ret, params)
extern "C" {
#include "runtime/kernels.def"
}
#undef HBX_KERNEL
#undef HBX_KERNEL_NAMED
#undef HBX_KDECL_V
#undef HBX_KDECL__

namespace hbx {
// True while uVHelper's vector kernels are installed: code without a kernel pointer of its own
// (the pyramid creators) follows the same choice.
bool vectorKernelsInstalled();
}  // namespace hbx

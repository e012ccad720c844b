// Kernel pointer definitions and their two installers, from runtime/kernels.def.
#include "runtime/kernels.h"

// Each pointer starts at its reference kernel, so a call made before either installer has run
// still reaches working code.
#define HBX_KERNEL_NAMED(name, ref, V, ret, params) HBX_API name##_fn name##_ = &ref;
#define HBX_KERNEL(name, V, ret, params) HBX_KERNEL_NAMED(name, name##C, V, ret, params)
extern "C" {
#include "runtime/kernels.def"
}
#undef HBX_KERNEL
#undef HBX_KERNEL_NAMED

namespace {
bool gVectorKernels = false;
}  // namespace
bool hbx::vectorKernelsInstalled() { return gVectorKernels; }

HBX_API void uCHelper(void) {
  gVectorKernels = false;
#define HBX_KERNEL_NAMED(name, ref, V, ret, params) name##_ = &ref;
#define HBX_KERNEL(name, V, ret, params) HBX_KERNEL_NAMED(name, name##C, V, ret, params)
#include "runtime/kernels.def"
#undef HBX_KERNEL
#undef HBX_KERNEL_NAMED
}

HBX_API void uVHelper(void) {
  gVectorKernels = true;
// The V column of a row picks one of these two macros. A row marked _ expands to nothing and keeps
// the pointer it had, which is the reference kernel when uCHelper ran first, as it does in
// hbxSetOperationMode.
#define HBX_KSET_V(name) name##_ = &name##V;
#define HBX_KSET__(name)
#define HBX_KERNEL_NAMED(name, ref, V, ret, params) HBX_KSET_##V(name)
#define HBX_KERNEL(name, V, ret, params) HBX_KSET_##V(name)
#include "runtime/kernels.def"
#undef HBX_KERNEL
#undef HBX_KERNEL_NAMED
}

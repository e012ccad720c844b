// Included by every file that exports vector code, after its per-target block.
//
// Calls read HWY_DYNAMIC_DISPATCH(hbx::Foo). When the build compiles a single target (ARM
// with only NEON enabled, for one), Highway turns that into N_<TARGET>::hbx::Foo: this alias
// makes the name reach the target's code in namespace hbx.
#pragma once

#include <hwy/highway.h>

#if (HWY_TARGETS & (HWY_TARGETS - 1)) == 0
namespace hbx {
namespace HWY_NAMESPACE {}
}  // namespace hbx
namespace HWY_NAMESPACE {
namespace hbx = ::hbx::HWY_NAMESPACE;
}
#endif

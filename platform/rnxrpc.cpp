// Host stand-in for the DSP remote-call client. There is no DSP session to open: the DSP
// stub library runs its implementations on the host, so the client only keeps the state
// the library hands it.
#include <cstdlib>
#include <cstring>

#include "platform/include/rnxrpc.h"

#define RNX_API extern "C" __attribute__((visibility("default")))

namespace {
rnxrpcHostCounts gCounts{};
int gOpen = 0;
}  // namespace

RNX_API int rnxrpcHostReady(void) {
  const char* v = std::getenv("HBX_DSP_READY");
  return !(v && std::strcmp(v, "0") == 0);
}

RNX_API int ZMKAR7_init(void) {
  if (!rnxrpcHostReady()) return -1;
  gOpen = 1;
  return 0;
}

RNX_API int ZMKAR7_is_ready(void) { return rnxrpcHostReady(); }

RNX_API int ZMKAR7_deinit(void) {
  ++gCounts.deinitCalls;
  gOpen = 0;
  return 0;
}

// 0: closed, 1: open.
RNX_API int ZMKAR7_get_current_mode(void) { return gOpen; }

RNX_API int hbxUpdateR7ConstraintCheckFlag(uint32_t flag) {
  ++gCounts.flagUpdates;
  gCounts.lastFlag = flag;
  return 0;
}

RNX_API rnxrpcHostCounts rnxrpcHostState(void) { return gCounts; }

/* DSP remote-call client (librnxrpc.so), as the library uses it. */
#ifndef HBX_PLATFORM_RNXRPC_H
#define HBX_PLATFORM_RNXRPC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif
int ZMKAR7_init(void);
int ZMKAR7_is_ready(void);
int ZMKAR7_deinit(void);
int ZMKAR7_get_current_mode(void);
int hbxUpdateR7ConstraintCheckFlag(uint32_t flag);

/* Host only. Whether a DSP answers: yes unless the environment sets HBX_DSP_READY=0. */
int rnxrpcHostReady(void);
/* Host only: what the client has been asked, for tests. */
typedef struct rnxrpcHostCounts {
  uint32_t deinitCalls;
  uint32_t flagUpdates;
  uint32_t lastFlag;
} rnxrpcHostCounts;
rnxrpcHostCounts rnxrpcHostState(void);
#ifdef __cplusplus
}
#endif
#endif

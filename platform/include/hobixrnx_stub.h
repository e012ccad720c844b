/* DSP stub library (libhobixrnx_stub.so): the DSP implementations. The operations' ...Q
 * functions are declared by their families; these are the stub's own. */
#ifndef HBX_PLATFORM_HOBIXRNX_STUB_H
#define HBX_PLATFORM_HOBIXRNX_STUB_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif
/* Time in nanoseconds of `calls` remote round trips (at least one), each carrying `bytes`
 * bytes (at most 1 MiB) to the DSP and back. */
uint64_t probeR7TimeQ(uint32_t calls, uint32_t bytes);
/* The DSP clock in Hz, or 0 when it cannot be read. */
uint64_t hbxR7GetClkQ(void);
#ifdef __cplusplus
}
#endif
#endif

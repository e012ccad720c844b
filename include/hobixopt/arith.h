/* Element-wise arithmetic and vector math. Included by hobixopt.h. */
#ifndef HOBIXOPT_ARITH_H
#define HOBIXOPT_ARITH_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif
#endif

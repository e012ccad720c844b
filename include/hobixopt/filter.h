/* Filtering and image transforms. Included by hobixopt.h. */
#ifndef HOBIXOPT_FILTER_H
#define HOBIXOPT_FILTER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif
#endif

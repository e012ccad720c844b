/* Background code-book model, block storage and contour finding. Included by hobixopt.h. */
#ifndef HOBIXOPT_SEGMENTATION_H
#define HOBIXOPT_SEGMENTATION_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif
#endif

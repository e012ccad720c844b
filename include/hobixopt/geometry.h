/* Linear solvers, SVD, SVM prediction, depth fusion and point geometry. Included by hobixopt.h. */
#ifndef HOBIXOPT_GEOMETRY_H
#define HOBIXOPT_GEOMETRY_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif
#endif

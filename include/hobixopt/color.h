/* Colour and pixel-format conversion. Included by hobixopt.h. */
#ifndef HOBIXOPT_COLOR_H
#define HOBIXOPT_COLOR_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif
#endif

/* Stand-in for the product library ZPI. Plain C interface; each area
 * keeps to its own section here and its own source file. */
#ifndef ZPI_H
#define ZPI_H

#include "drxtypes.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(ZPI_BUILD)
#define ZPI_API __declspec(dllexport)
#else
#define ZPI_API __declspec(dllimport)
#endif

#ifdef __cplusplus
}
#endif

#endif

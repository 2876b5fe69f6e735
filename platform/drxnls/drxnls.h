/* Stand-in for the product library drxnls. Plain C interface; each area
 * keeps to its own section here and its own source file. */
#ifndef DRXNLS_H
#define DRXNLS_H

#include "drxtypes.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(DRXNLS_BUILD)
#define DRXNLS_API __declspec(dllexport)
#else
#define DRXNLS_API __declspec(dllimport)
#endif

#ifdef __cplusplus
}
#endif

#endif

/* Stand-in for the product library drxcommon. Plain C interface; each area
 * keeps to its own section here and its own source file. */
#ifndef DRXCOMMON_H
#define DRXCOMMON_H

#include "drxtypes.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(DRXCOMMON_BUILD)
#define DRXCOMMON_API __declspec(dllexport)
#else
#define DRXCOMMON_API __declspec(dllimport)
#endif

#ifdef __cplusplus
}
#endif

#endif

/* Stand-in for the product library drxgeneric. Plain C interface; each area
 * keeps to its own section here and its own source file. */
#ifndef DRXGENERIC_H
#define DRXGENERIC_H

#include "drxtypes.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(DRXGENERIC_BUILD)
#define DRXGENERIC_API __declspec(dllexport)
#else
#define DRXGENERIC_API __declspec(dllimport)
#endif

#ifdef __cplusplus
}
#endif

#endif

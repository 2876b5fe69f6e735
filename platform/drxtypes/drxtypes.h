/* Scalar types and the platform error record shared by the product
 * libraries' interfaces. Plain C, no windows.h. */
#ifndef DRXTYPES_H
#define DRXTYPES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint8_t  ub1;
typedef uint16_t ub2;
typedef uint32_t ub4;
typedef uint64_t ub8;
typedef int8_t   sb1;
typedef int16_t  sb2;
typedef int32_t  sb4;
typedef int64_t  sb8;
typedef int      sword;
typedef unsigned int uword;
typedef void     dvoid;
typedef unsigned char drxtext;

/* Platform error record. The product libraries' file and directory
 * functions fill it on failure and leave it alone on success; callers
 * clear `status` and `info[0]` before each call. */
#define DRXERR_OK          0
#define DRXERR_INTERNAL   (-1)  /* bad argument or handle */
#define DRXERR_END        (-2)  /* end of a listing */
#define DRXERR_PERMISSION (-3)  /* permission denied */
#define DRXERR_IO         (-4)  /* any other I/O failure */
#define DRXERR_MISSING    (-5)  /* file missing, or its status unreadable */

typedef struct drxerr {
  sb4  status;     /* one of DRXERR_* */
  char op[64];     /* the failed operation, e.g. "open failed" */
  char loc[64];    /* the library function, e.g. "SlfOpen" */
  char info[512];  /* additional information: the path when known */
  sb4  oserr;      /* the operating system's error number */
} drxerr;

#ifdef __cplusplus
}
#endif

#endif

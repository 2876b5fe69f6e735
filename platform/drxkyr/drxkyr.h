/* The cluster registry: the local cluster configuration.
 *
 * prkyr_get_conf(ctx, &found, &out1, value, &out2, errbuf, &errlen, option)
 *   option PRKYR_GVS_HOME (0x40000) asks for the cluster-services home,
 *   recorded under HKEY_LOCAL_MACHINE\SOFTWARE\DROVIX\GVS, value GVS_HOME.
 *   value must hold PRKYR_VALUE_MAX bytes (260 characters and the NUL).
 *   Returns 0 when the lookup ran: found is non-zero only when a
 *   non-empty value was copied; a missing key or value gives found 0.
 *   Returns non-zero on failure (unknown option, value too long, not a
 *   string, not a full path: a drive and its root, or a share), with the
 *   reason in errbuf: errlen is its capacity on the way in and the text's
 *   length on the way out (the text is NUL-terminated when it fits). out1
 *   and out2 are set to 0. */
#ifndef DRXKYR_H
#define DRXKYR_H

#include "drxtypes.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(DRXKYR_BUILD)
#define DRXKYR_API __declspec(dllexport)
#else
#define DRXKYR_API __declspec(dllimport)
#endif

#define PRKYR_GVS_HOME  0x40000u
#define PRKYR_VALUE_MAX 261
#define PRKYR_CONF_KEY  "SOFTWARE\\DROVIX\\GVS"
#define PRKYR_CONF_VALUE "GVS_HOME"

struct lpmctx;

DRXKYR_API int prkyr_get_conf(struct lpmctx *ctx, int *found, int *out1, char *value, int *out2,
                              char *errbuf, ub4 *errlen, ub4 option);

#ifdef __cplusplus
}
#endif

#endif

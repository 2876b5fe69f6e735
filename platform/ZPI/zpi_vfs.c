/* The data library's file lookup, as the client library keeps it. */
#include "zpi.h"

/* Every lookup goes through this callback, and both getters return NULL until ZPISharedLibInit has
   stored a non-NULL one. */
static ZPIEnvCallbackType g_lookup;

sword ZPISharedLibInit(dvoid *meta, dvoid *lib, ub4 argfmt, sword argc, dvoid **argv, ZPIEnvCallbackType cb) {
  (void)meta; (void)lib; (void)argfmt; (void)argc; (void)argv;
  if (cb == NULL) return ZPI_ERROR;
  g_lookup = cb;
  return ZPI_SUCCESS;
}

const ub1 *ZPIVfsGetFile(const char *name, ub4 *size) {
  ub4 s = 0;
  if (g_lookup == NULL || name == NULL) return NULL;
  const ub1 *p = g_lookup((drxtext *)name, &s);
  if (size) *size = s;
  return p;
}

/* The same callback is used, but the size argument is preset to 1, where ZPIVfsGetFile presets it
   to 0. */
const void *ZPIVfsGetTZNames(void) {
  ub4 ask = 1;
  return g_lookup ? (const void *)g_lookup((drxtext *)"", &ask) : NULL;
}

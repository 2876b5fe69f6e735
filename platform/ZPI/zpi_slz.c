/* Output, exit, heap and environment services of the data library tools. */
#include <windows.h>

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "standin.h"
#include "zpi.h"

/* Output goes to standard output through vprintf, and the result is vprintf's character count, or
   a negative value on error. */
int slzprintf(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = vprintf(fmt, ap);
  va_end(ap);
  return n;
}

void slzexit(int code) {
  fflush(NULL);
  exit(code);
}

void *ss_mem_alc(size_t n) {
  if (drx_standin_fail("ss_mem_alc")) return NULL;
  return malloc(n);
}

void ss_mem_fre(void *p) { free(p); }

int slzgetevar(void *errctx, const char *name, size_t namelen, char *buf, size_t bufsize, int flags) {
  (void)errctx; (void)flags;
  char var[256];
  /* The name need not be NUL-terminated, so it is copied into var first; a name of 256 bytes or
     more is refused with -1. */
  if (name == NULL || buf == NULL || bufsize == 0 || namelen >= sizeof var) return -1;
  memcpy(var, name, namelen);
  var[namelen] = 0;
  DWORD n = GetEnvironmentVariableA(var, buf, (DWORD)bufsize);
  /* A zero from GetEnvironmentVariableA, as for an unset variable, leaves buf empty and returns 0,
     not an error. */
  if (n == 0) {
    buf[0] = 0;
    return 0;
  }
  /* When buf is too small, the API returns the size it needs including the NUL, so n >= bufsize;
     buf is emptied and -1 returned. */
  if (n >= bufsize) {
    buf[0] = 0;
    return -1;
  }
  return (int)n;
}

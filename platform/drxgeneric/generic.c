/* Per-thread context, the bounded formatter and logical-name expansion. */
#include <windows.h>

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "drxgeneric.h"
#include "standin.h"

typedef struct tlsglop {
  void *env;
  unsigned long thread;
} tlsglop;

/* Each thread has its own record; kpummTLSGLOP overwrites env on every call, so a thread sees only
   its latest environment. */
static _Thread_local tlsglop t_glop;

void *kpummTLSGLOP(void *env) {
  if (env == NULL) return NULL;
  t_glop.env = env;
  t_glop.thread = GetCurrentThreadId();
  return &t_glop;
}

int skgoprint(char *buf, size_t size, const char *fmt, ...) {
  if (buf == NULL || size == 0 || fmt == NULL) return 0;
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(buf, size, fmt, ap);
  va_end(ap);
  if (n < 0) {
    buf[0] = 0;
    return 0;
  }
  /* On truncation the stored count is returned: size 8 with 12 characters of output stores 7 and
     returns 7. */
  return (size_t)n >= size ? (int)(size - 1) : n;
}

int sltln(const char *name, size_t len, char *out, size_t outsz, size_t *outlen) {
  if (outlen) *outlen = 0;
  if (name == NULL || out == NULL || outsz == 0) return 0;
  char home[MAX_PATH];
  size_t used = 0;
  /* Stops at len or at a NUL, whichever comes first. */
  for (size_t i = 0; i < len && name[i]; i++) {
    const char *piece = name + i;
    size_t n = 1;
    if (name[i] == '?') {
      DWORD h = GetEnvironmentVariableA("DROVIX_HOME", home, sizeof home);
      /* A home the code page cannot carry names another home. */
      if (h == 0 || h >= sizeof home || !drx_env_exact_ansi(L"DROVIX_HOME")) return 0;
      n = h;
      /* "?\x" must not give a doubled separator when the home ends in one */
      while (n > 0 && (home[n - 1] == '\\' || home[n - 1] == '/') && i + 1 < len &&
             (name[i + 1] == '\\' || name[i + 1] == '/' ||
              (name[i + 1] == '#' && i + 2 < len && (name[i + 2] == '\\' || name[i + 2] == '/'))))
        n--;
      piece = home;
    } else if (name[i] == '#') {
      /* '#' contributes nothing to the output. */
      continue;
    }
    /* A piece that leaves no room for the NUL fails the whole expansion, with out partly written
       and not terminated. */
    if (used + n >= outsz) return 0;
    memcpy(out + used, piece, n);
    used += n;
  }
  out[used] = 0;
  if (outlen) *outlen = used;
  return 1;
}

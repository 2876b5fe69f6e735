/*
 * Drives a caller-owned context: clse_init clears it and opens it only when DRX_GVS_HOME exists,
 * and clse_get_gvs_home then checks that variable and copies its value. Every failure goes through
 * set_err, which stores a code and a formatted message for clse_get_error_code and
 * clse_get_error_message to read back. A later success does not clear an earlier error, and
 * clse_close only marks the context closed.
 */
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "drxwtsgen.h"
#include "standin.h"

/* Fills in fmt with arg, empty when NULL, cut to err_msg; returns -1 so callers can return its
   result. */
static int set_err(clse_ctx *c, int code, const char *fmt, const char *arg) {
  c->has_err = 1;
  c->err_code = code;
  snprintf(c->err_msg, sizeof c->err_msg, fmt, arg ? arg : "");
  return -1;
}

int clse_init(clse_ctx *c, int flags) {
  (void)flags;
  if (c == NULL) return -1;
  memset(c, 0, sizeof *c);
  if (drx_standin_fail("clse_init")) return set_err(c, CLSE_ERR_NOT_CONFIGURED, CLSE_TEXT_NOT_CONFIGURED, NULL);
  /* A size query: 0 with ERROR_ENVVAR_NOT_FOUND means absent; a set but empty variable passes here
     and fails later as not a directory. */
  if (GetEnvironmentVariableA("DRX_GVS_HOME", NULL, 0) == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND)
    return set_err(c, CLSE_ERR_NOT_CONFIGURED, CLSE_TEXT_NOT_CONFIGURED, NULL);
  c->opened = 1;
  return 0;
}

int clse_get_gvs_home(clse_ctx *c, char *buf, size_t len) {
  if (c == NULL) return -1;
  if (!c->opened) return set_err(c, CLSE_ERR_NOT_OPEN, CLSE_TEXT_NOT_OPEN, NULL);
  char home[32768];
  DWORD n = GetEnvironmentVariableA("DRX_GVS_HOME", home, sizeof home);
  if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND)
    return set_err(c, CLSE_ERR_NOT_CONFIGURED, CLSE_TEXT_NOT_CONFIGURED, NULL);
  /* When the value does not fit, GetEnvironmentVariableA returns the size it needs, which is at
     least sizeof home. */
  if (n >= sizeof home) return set_err(c, CLSE_ERR_TOO_LONG, CLSE_TEXT_TOO_LONG, NULL);
  home[n] = 0;
  /* Its ANSI form may be a look-alike: another directory. */
  if (!drx_env_exact_ansi(L"DRX_GVS_HOME"))
    return set_err(c, CLSE_ERR_NOT_CARRIED, CLSE_TEXT_NOT_CARRIED, home);
  /* A home says where it is by itself: "C:" with "\\gvsdata" after it
   * would be the drive's root. */
  if (n && !drx_full_path(home)) return set_err(c, CLSE_ERR_NOT_FULL_PATH, CLSE_TEXT_NOT_FULL_PATH, home);
  /* An empty home skips the lookup and is reported as not a directory. */
  DWORD attrs = n ? GetFileAttributesA(home) : INVALID_FILE_ATTRIBUTES;
  if (attrs == INVALID_FILE_ATTRIBUTES || !(attrs & FILE_ATTRIBUTE_DIRECTORY))
    return set_err(c, CLSE_ERR_NOT_A_DIR, CLSE_TEXT_NOT_A_DIR, home);
  /* The copy needs room for the NUL: "C:\gvs" takes len 7. */
  if (buf == NULL || (size_t)n + 1 > len) return set_err(c, CLSE_ERR_TOO_LONG, CLSE_TEXT_TOO_LONG, NULL);
  memcpy(buf, home, (size_t)n + 1);
  return 0;
}

int clse_get_error_code(clse_ctx *c, int *code) {
  if (c == NULL || !c->has_err) return -1;
  if (code) *code = c->err_code;
  return 0;
}

int clse_get_error_message(clse_ctx *c, char *buf, ub4 *len) {
  if (c == NULL || !c->has_err || buf == NULL || len == NULL) return -1;
  size_t n = strlen(c->err_msg);
  /* Copies at most *len bytes and no NUL; capacity 10 gets the first 10 bytes. */
  if (n > *len) n = *len;
  memcpy(buf, c->err_msg, n);
  *len = (ub4)n;
  return 0;
}

void clse_close(clse_ctx *c) {
  if (c) c->opened = 0;
}

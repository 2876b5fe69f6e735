/*
 * Reads the cluster-services home from the 64-bit registry view. prkyr_get_conf opens the
 * configured key, queries the value through the ANSI API and again through the wide API to check
 * that the code-page conversion lost nothing, then checks its type, length and that it is a full
 * path before copying it out. Failures write a bounded message through fail and return -1.
 */
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "drxkyr.h"
#include "standin.h"

/* Copies the message cut to fit errlen with its NUL: errlen 4 and "prkyr: bad argument" store
   "prk" and set errlen to 3. */
static int fail(char *errbuf, ub4 *errlen, const char *text) {
  if (errbuf != NULL && errlen != NULL && *errlen > 0) {
    size_t cap = *errlen;
    size_t n = strlen(text);
    if (n >= cap) n = cap - 1;
    memcpy(errbuf, text, n);
    errbuf[n] = 0;
    *errlen = (ub4)n;
  }
  return -1;
}

#define PRKYR_WIDE_(text) L##text
#define PRKYR_WIDE(text) PRKYR_WIDE_(text)

/* True when the value converts to the ANSI code page exactly: the ANSI
 * query puts '?' (or a look-alike) in place of a character the code page
 * cannot hold, which names another directory. True when it cannot be told. */
static int carried_as_is(HKEY key) {
  WCHAR wide[PRKYR_VALUE_MAX + 1];
  /* The wide buffer holds PRKYR_VALUE_MAX characters plus a slot the query may not fill, so the
     added terminator always fits. */
  DWORD type = 0, size = sizeof wide - sizeof(WCHAR);
  if (RegQueryValueExW(key, PRKYR_WIDE(PRKYR_CONF_VALUE), NULL, &type, (BYTE *)wide, &size) != ERROR_SUCCESS)
    return 1;
  wide[size / sizeof(WCHAR)] = 0;
  return drx_exact_ansi(wide, (int)wcslen(wide));
}

int prkyr_get_conf(struct lpmctx *ctx, int *found, int *out1, char *value, int *out2, char *errbuf,
                   ub4 *errlen, ub4 option) {
  (void)ctx;
  if (found) *found = 0;
  if (out1) *out1 = 0;
  if (out2) *out2 = 0;
  if (value == NULL || found == NULL) return fail(errbuf, errlen, "prkyr: bad argument");
  if (option != PRKYR_GVS_HOME) return fail(errbuf, errlen, "prkyr: unknown configuration entry");
  if (drx_standin_fail("prkyr_get_conf")) return fail(errbuf, errlen, "prkyr: cluster registry unavailable");

  HKEY key;
  /* A key that cannot be opened is not a failure: the call returns 0 with found 0. */
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, PRKYR_CONF_KEY, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) !=
      ERROR_SUCCESS)
    return 0;
  char buf[PRKYR_VALUE_MAX + 1];
  DWORD type = 0, size = sizeof buf - 1;
  LONG rc = RegQueryValueExA(key, PRKYR_CONF_VALUE, NULL, &type, (BYTE *)buf, &size);
  /* The wide check runs before the key is closed, and only for a value that was read. */
  int exact = rc == ERROR_SUCCESS ? carried_as_is(key) : 1;
  RegCloseKey(key);
  if (rc == ERROR_FILE_NOT_FOUND) return 0;
  if (rc == ERROR_MORE_DATA) return fail(errbuf, errlen, "prkyr: cluster-services home is too long");
  if (rc != ERROR_SUCCESS) return fail(errbuf, errlen, "prkyr: cluster configuration cannot be read");
  if (type != REG_SZ && type != REG_EXPAND_SZ)
    return fail(errbuf, errlen, "prkyr: cluster-services home is not a string");
  /* Registry strings need not carry a NUL, so one is added at the reported size. */
  buf[size] = 0;
  size_t n = strlen(buf);
  if (n >= PRKYR_VALUE_MAX) return fail(errbuf, errlen, "prkyr: cluster-services home is too long");
  /* An empty value counts as not found rather than as a failure. */
  if (n == 0) return 0;
  if (!exact) return fail(errbuf, errlen, "prkyr: cluster-services home cannot be carried in the code page");
  /* A home says where it is by itself. */
  if (!drx_full_path(buf)) return fail(errbuf, errlen, "prkyr: cluster-services home is not a full path");
  /* n+1 bytes, the NUL included, never exceed PRKYR_VALUE_MAX, the size the caller's buffer must
     have. */
  memcpy(value, buf, n + 1);
  *found = 1;
  return 0;
}

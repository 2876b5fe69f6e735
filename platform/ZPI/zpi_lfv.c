/* The virtual-file layer's mode and time-zone files, and the texts of
 * operating-system errors. */
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "standin.h"
#include "zpi.h"

/* Writes oserr in decimal using at most limit + 1 bytes of buf, and never more than 16 including
   the NUL, then returns the characters written; limit 3 with -12345 leaves "-12". */
int slosDep2String(sb4 oserr, char *buf, size_t limit) {
  if (buf == NULL || limit == 0) return 0;
  int n = snprintf(buf, limit + 1 > 16 ? 16 : limit + 1, "%ld", (long)oserr);
  return n < 0 ? 0 : (int)strlen(buf);
}

/* Fills buf with the system's text for oserr with trailing CR, LF and blanks removed and returns
   1; when the system has no text, buf holds an empty string and 0 is returned. */
int slosDep2Mesg(sb4 oserr, char *buf, size_t size) {
  if (buf == NULL || size == 0) return 0;
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, (DWORD)oserr, 0,
                           buf, (DWORD)size, NULL);
  if (n == 0) {
    buf[0] = 0;
    return 0;
  }
  while (n > 0 && (buf[n - 1] == '\r' || buf[n - 1] == '\n' || buf[n - 1] == ' ')) buf[--n] = 0;
  return 1;
}

/* Returns the length of DROVIX_HOME copied into buf, or 0 when it is unset, empty or too long for
   size. */
static int home(char *buf, size_t size) {
  DWORD n = GetEnvironmentVariableA("DROVIX_HOME", buf, (DWORD)size);
  if (n == 0 || n >= size) return 0;
  return (int)n;
}

/* Returns 5 when drx_standin_fail answers true, 0 when DROVIX_HOME is unset or names an existing
   directory, and 3 when it is set to anything else. */
int lfvinit(int mode) {
  (void)mode;
  char h[MAX_PATH];
  if (drx_standin_fail("lfvinit")) return 5;
  if (!home(h, sizeof h)) return 0;
  DWORD a = GetFileAttributesA(h);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) ? 0 : 3;
}

/* Returns 1 when DROVIX_HOME is unusable and 0 when it is set; the arguments are ignored. */
int lfvIsVfsMode(const char *component, int r1, int r2) {
  (void)component; (void)r1; (void)r2;
  char h[MAX_PATH];
  return home(h, sizeof h) ? 0 : 1;
}

/* The zoneinfo directory: <home>\drxcore\zoneinfo, or beside this library. */
static int zoneinfo_dir(char *out, size_t size) {
  char base[MAX_PATH];
  if (!home(base, sizeof base)) {
    HMODULE self = NULL;
    /* The module is found from this function's own address, so the fallback is this library's
       directory rather than the host executable's; the reference count is left unchanged, so
       nothing needs releasing. */
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            (LPCSTR)(void *)zoneinfo_dir, &self))
      return 0;
    DWORD n = GetModuleFileNameA(self, base, sizeof base);
    if (n == 0 || n >= sizeof base) return 0;
    char *slash = strrchr(base, '\\');
    if (slash == NULL) return 0;
    *slash = 0;
  } else {
    size_t n = strlen(base);
    if (n > 0 && (base[n - 1] == '\\' || base[n - 1] == '/')) base[n - 1] = 0;
  }
  /* snprintf returns the length it wanted, so a path that would not fit counts as failure rather
     than being cut. */
  return snprintf(out, size, "%s\\drxcore\\zoneinfo", base) < (int)size;
}

static int is_absolute(const char *p) {
  /* A drive letter with a colon or a leading separator counts as absolute, so "Z:tz.dat" is used
     as given rather than joined under the zoneinfo directory. */
  return (p[0] && p[1] == ':') || p[0] == '\\' || p[0] == '/';
}

/* kind 1 defaults to tzsmall.dat and may be overridden by DRX_TZFILE, with relative names resolved
   under the zoneinfo directory; kind 2 is always tzlarge.dat. On success the NUL-terminated path
   is copied and its length returned; a missing file, a directory or a path too long for pathsz
   gives 0. Files of 4 GiB or more report size 0xFFFFFFFF. */
int LdiTZGetPathAndSize(void *ctx, int kind, char *path, size_t pathsz, ub4 *size, ub2 *ver, ub2 *flags) {
  (void)ctx;
  char dir[MAX_PATH], full[MAX_PATH * 2], tz[MAX_PATH];
  if (path == NULL || pathsz == 0 || (kind != 1 && kind != 2)) return 0;
  if (drx_standin_fail("LdiTZGetPathAndSize")) return 0;
  if (!zoneinfo_dir(dir, sizeof dir)) return 0;
  DWORD n = kind == 1 ? GetEnvironmentVariableA("DRX_TZFILE", tz, sizeof tz) : 0;
  /* A file named there and too long to be opened is as invalid as one
   * that is missing: the default file does not stand in for it. */
  if (n >= sizeof tz) return 0;
  if (n > 0) {
    if (is_absolute(tz)) snprintf(full, sizeof full, "%s", tz);
    else snprintf(full, sizeof full, "%s\\%s", dir, tz);
  } else {
    snprintf(full, sizeof full, "%s\\%s", dir, kind == 1 ? "tzsmall.dat" : "tzlarge.dat");
  }
  WIN32_FILE_ATTRIBUTE_DATA fa;
  if (!GetFileAttributesExA(full, GetFileExInfoStandard, &fa) || (fa.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return 0;
  size_t len = strlen(full);
  /* The path needs room for its NUL too, so pathsz equal to len fails. */
  if (len >= pathsz) return 0;
  memcpy(path, full, len + 1);
  if (size) *size = fa.nFileSizeHigh ? 0xFFFFFFFFu : fa.nFileSizeLow;
  if (ver) *ver = 1;
  if (flags) *flags = 0;
  return (int)len;
}

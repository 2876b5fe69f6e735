/* Version information and the information lines of the client library. */
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "standin.h"
#include "zpi.h"

/* slgsds builds information line i (0 to 3) and returns its full length; any other i returns 0.
   With a non-null buf it copies at most bufsz bytes and never adds a terminating NUL, so a bufsz
   below the result leaves a cut line. */
const ub4 vsnnum = 0x02010300u;

const char *ZPIPGetLibClientVersionBanner(void) {
  /* Returns NULL instead of the banner when drx_standin_fail answers true for this function's
     name. */
  if (drx_standin_fail("ZPIPGetLibClientVersionBanner")) return NULL;
  return "Drovix Client Library (x64) 2.1.3\n";
}

const char *ZPIPGetLibClientVersionString(int r) {
  (void)r;
  return "2.1.3";
}

const char *ZPIPGetLibClientLicenseText(void) {
  return "Licensed for use with the Drovix database server only.";
}

int slgsds(int i, char *buf, size_t bufsz) {
  char line[512], value[256];
  DWORD n;
  switch (i) {
    case 0:
      n = GetEnvironmentVariableA("DROVIX_HOME", value, sizeof value);
      /* GetEnvironmentVariableA returns the size it needs when value is too small, so an unset or
         overlong variable prints as an empty value. */
      if (n >= sizeof value) n = 0;
      value[n] = 0;
      snprintf(line, sizeof line, "drovix_home = %s\n", value);
      break;
    case 1:
      n = sizeof value;
      if (!GetComputerNameA(value, &n)) value[0] = 0;
      snprintf(line, sizeof line, "node name = %s\n", value);
      break;
    case 2: snprintf(line, sizeof line, "platform = Windows x64\n"); break;
    case 3: snprintf(line, sizeof line, "character set = ASCII\n"); break;
    default: return 0;
  }
  size_t len = strlen(line);
  if (buf) memcpy(buf, line, len < bufsz ? len : bufsz);
  return (int)len;
}

int lstmclo(const void *a, const void *b, size_t n) { return memcmp(a, b, n); }

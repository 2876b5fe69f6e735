/* Path splitting of the data library tools. Their file streams and
 * access test are the core library's: ZPI.def forwards them there. */
#include <stdio.h>
#include <string.h>

#include "zpi_files.h"

int Slfpfn(char *base, char *dir, char *ext, char *ver, const char *path, int r1, int r2) {
  (void)r1; (void)r2;
  const size_t part = 255;
  if (path == NULL) return -1;
  const char *name = path;
  for (const char *p = path; *p; p++)
    if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
  const char *dot = strrchr(name, '.');
  size_t dlen = (size_t)(name - path), blen = dot ? (size_t)(dot - name) : strlen(name);
  if (dir) snprintf(dir, part, "%.*s", (int)(dlen < part ? dlen : part - 1), path);
  if (base) snprintf(base, part, "%.*s", (int)(blen < part ? blen : part - 1), name);
  if (ext) snprintf(ext, part, "%s", dot ? dot + 1 : "");
  if (ver) ver[0] = 0;
  return 0;
}

// The client report (-t, -v): banner, version, information lines, mode
// and the time-zone files in use.
#include <stdio.h>
#include <string.h>

#include "dataembed.h"

// Each line buffer has LINE_BUF + 1 bytes, so a terminator still fits after a full line.
#define LINE_BUF 254

// Prints one time-zone file line; 0 when the lookup failed (result in *r).
static int tz_line(int kind, int full_paths, int *r) {
  char path[LINE_BUF + 1];
  ub4 size = 0;
  ub2 ver = 0, flags = 0;
  memset(path, 0, sizeof path);
  *r = LdiTZGetPathAndSize(nullptr, kind, path, LINE_BUF, &size, &ver, &flags);
  // A result below 8 counts as a failed lookup; *r keeps it for the caller's error message.
  if (*r < 8) return 0;
  // Terminates the path even when the lookup filled the whole buffer.
  path[LINE_BUF] = 0;
  const char *label = kind == 1 ? "Small" : "Large";
  if (full_paths) {
    slzprintf("%s timezone file = %s\n", label, path);
  } else {
    char base[255], dir[255], ext[255], vers[255];
    memset(base, 0, sizeof base);
    memset(dir, 0, sizeof dir);
    memset(ext, 0, sizeof ext);
    memset(vers, 0, sizeof vers);
    // The short form prints only the base and extension that Slfpfn fills in, not the directory.
    Slfpfn(base, dir, ext, vers, path, 0, 0);
    slzprintf("%s timezone file = %s.%s\n", label, base, ext);
  }
  return 1;
}

static int dataembedShowTimeZone(int full_paths) {
  // The one mode check picks both the mode line here and the advice printed on failure.
  int slim = lfvIsVfsMode("engine", 1, 1);
  slzprintf(slim ? "Operating in Slimclient mode.\n\n" : "Operating in DROVIX_HOME environment.\n\n");
  char tzfile[256];
  drxerr errctx;
  dataembedClearError(&errctx);
  // A positive n means the variable is set; only its first n bytes are printed, through %.*s.
  int n = slzgetevar(&errctx, "DRX_TZFILE", 10, tzfile, 255, 0);
  if (n > 0) slzprintf("Time zone file %.*s set in DRX_TZFILE environment variable will be used.\n", n, tzfile);
  int r = 0;
  // Kind 1 is the small file and kind 2 the large one; the small one failing while DRX_TZFILE is
  // set is blamed on that file.
  if (!tz_line(1, full_paths, &r)) {
    if (n > 0) slzprintf("Error: Time zone file %.*s is invalid\n", n, tzfile);
    else slzprintf("Error: Cannot get path of the small timezone file: %d\n", r);
    slzprintf(slim ? "Make sure to place the file in directory drxcore/zoneinfo directory in slim\nclient location.\n"
                   : "Make sure to specify a fully qualified and valid Drovix time zone file.\n");
    return -1;
  }
  if (!tz_line(2, full_paths, &r)) {
    slzprintf("Error: Cannot get path of the large timezone file: %d\n", r);
    return -1;
  }
  slzprintf("\n");
  return 0;
}

int dataembedReport(int full_paths) {
  int r = lfvinit(2);
  if (r != 0) {
    slzprintf("Error: Could not initialize LFV: %d\n", r);
    return r;
  }
  const char *banner = ZPIPGetLibClientVersionBanner();
  if (banner == nullptr) {
    printf("Version information cannot be obtained.\n");
    return -1;
  }
  slzprintf("%s", banner);
  const char *version = ZPIPGetLibClientVersionString(0);
  if (version != nullptr) slzprintf("%s\n", version);
  for (int i = 0;; i++) {
    char line[LINE_BUF + 1];
    int len = slgsds(i, line, LINE_BUF);
    if (len <= 0) break;
    // Clamps the length to the buffer so that the prefix compares and the terminator stay inside
    // it.
    size_t shown = (size_t)len < LINE_BUF ? (size_t)len : LINE_BUF;
    if (lstmclo(line, "drovix_home", shown < 11 ? shown : 11) == 0) continue;
    if (lstmclo(line, "node name", shown < 9 ? shown : 9) == 0) continue;
    line[shown] = 0;
    slzprintf("%s", line);
  }
  slzprintf("\n\n");
  slzprintf("TIMEZONE INFORMATION\n");
  slzprintf("--------------------\n");
  if (dataembedShowTimeZone(full_paths) == -1) return -1;
  // The licence text is shown only with full paths and in slim client mode.
  if (full_paths && lfvIsVfsMode("engine", 1, 1)) {
    const char *licence = ZPIPGetLibClientLicenseText();
    if (licence != nullptr) slzprintf("%s\n", licence);
  }
  return 0;
}

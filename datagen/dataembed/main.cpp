// dataembed: packs the client's data files into a data library in two
// build phases (-c, -s), lists them (-d) and reports the client (-t, -v).
#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include "common/arguments.h"
#include "dataembed.h"

static void usage(const char *p) {
  slzprintf("Usage: %s -c <space separated dir list> [space separated extension list]\n", p);
  slzprintf("Usage: %s -s <libname> <space separated dir list> [space separated extension list]\n", p);
  slzprintf("Usage: %s -d <space separated dir list> [space separated extension list]\n", p);
  slzprintf("\n");
  slzprintf("Example: %s -c /home/drovix .msb\n", p);
  slzprintf("Example: %s -c /home/drovix \".msb .nlb .dat\"\n", p);
  slzprintf("Example: %s -c \"engine/mesg nls/data drxcore/zoneinfo\" \".msb .nlb .dat\" > zpiei.c\n", p);
  slzprintf("Example: %s -c \"engine/mesg precomp/mesg/sql*.msb\" \".msb\" > zpiei.c\n", p);
  slzprintf("\n");
  slzprintf("Example: %s -s libzpiei.so /home/drovix .msb\n", p);
  slzprintf("Example: %s -s libzpiei.so /home/drovix \".msb .nlb .dat\"\n", p);
  slzprintf("Example: %s -s libzpiei.so \"engine/mesg nls/data drxcore/zoneinfo\" \".msb .nlb .dat\" > store.out\n", p);
  slzprintf("\n");
  slzprintf("Example: %s -d /home/drovix .msb\n", p);
  slzprintf("Example: %s -d /home/drovix \".msb .nlb .dat\"\n", p);
  slzprintf("Example: %s -d \"engine/mesg nls/data drxcore/zoneinfo\" \".msb .nlb .dat\" > dir.out\n\n", p);
  slzprintf("The dir list is platform specific.\n\n");
  slzprintf("In particular, on Windows, the path separator is a backslash.\n\n");
  slzprintf("Also, on Windows, the files must be specified with the directory using a wildcard as in:\n\n");
  slzprintf("dataembed.exe -c \"conduit\\mesg\\*.msb nls\\data\\*.nlb nlslib\\mesg\\*.msb"
            " odbc\\mesg\\*.msb drxcore\\mesg\\*.msb drxcore\\zoneinfo\\*.dat engine\\mesg\\*.msb"
            " ldap\\mesg\\*.msb precomp\\mesg\\sql*.msb\" \".msb .nlb .dat\" > zpiei1.c\n\n");
}

// A failed check prints its condition on standard error.
static void check(bool ok, const char *words) {
  if (ok) return;
  fflush(stdout);
  fprintf(stderr, "%s\n", words);
  fflush(stderr);
  slzexit(2);
}

static bool c_identifier(const char *s) {
  if (!(isalpha((unsigned char)s[0]) || s[0] == '_')) return false;
  for (const char *p = s; *p; p++)
    if (!(isalnum((unsigned char)*p) || *p == '_')) return false;
  return true;
}

// The arguments a phase uses, from argv[2] to argv[last], must have
// reached it as they were written.
static void check_whole(int argc, char **argv, int last) {
  static const char *const kLost[] = {"", "", "argv[2] holds characters outside the ANSI code page",
                                      "argv[3] holds characters outside the ANSI code page",
                                      "argv[4] holds characters outside the ANSI code page"};
  int lost = common::FirstArgumentChangedByAnsi(argc, argv, 2, last);
  if (lost >= 2 && lost <= 4) check(false, kLost[lost]);
}

static void check_list_phase(int argc, char **argv, bool create) {
  check(argc >= 3, "argc >= 3");
  check_whole(argc, argv, create ? 4 : 3);
  check(strlen(argv[2]) < DATAEMBED_MAX_PATH, "lstlen(argv[2]) < sizeof(pathList)");
  if (argc > 3) check(strlen(argv[3]) < DATAEMBED_MAX_PATH, "lstlen(argv[3]) < DATAEMBED_MAX_FILENAME");
  if (create && argc > 4) {
    check(strlen(argv[4]) < DATAEMBED_MAX_PATH, "lstlen(argv[4]) < sizeof(comp)");
    // The prefix starts names in the generated source.
    check(c_identifier(argv[4]), "isCIdentifier(argv[4])");
  }
}

static void check_store(int argc, char **argv) {
  check(argc >= 4, "argc >= 4");
  check_whole(argc, argv, 4);
  check(strlen(argv[2]) < DATAEMBED_MAX_PATH, "lstlen(argv[2]) < sizeof(objectFile)");
  check(strlen(argv[3]) < DATAEMBED_MAX_PATH, "lstlen(argv[3]) < sizeof(pathList)");
  if (argc > 4) check(strlen(argv[4]) < DATAEMBED_MAX_PATH, "lstlen(argv[4]) < DATAEMBED_MAX_FILENAME");
}

static int dataembedMain(int argc, char **argv) {
  const char *prog = argc > 0 && argv[0] ? argv[0] : "dataembed";
  if (argc < 2 || argv[1][0] != '-') {
    usage(prog);
    return -1;
  }
  switch (argv[1][1]) {
    case 'c':
      check_list_phase(argc, argv, true);
      dataembedCreate(argc, argv);
      return 0;
    case 'd':
      check_list_phase(argc, argv, false);
      dataembedDirectory(argc, argv);
      return 0;
    case 's':
      check_store(argc, argv);
      dataembedStore(argc, argv);
      return 0;
    case 't':
      return dataembedReport(0);
    case 'v':
      return dataembedReport(1);
    default:
      usage(prog);
      return -1;
  }
}

int main(int argc, char **argv) {
  dataembedGuardFaults();
  int code = dataembedMain(argc, argv);
  // The generated source and the listings are taken from standard output
  // (redirected into a file, as the build does): a phase whose output did
  // not reach it, on a full disk say, has not completed.
  if (code == 0 && (fflush(stdout) != 0 || ferror(stdout))) {
    fprintf(stderr, "Error: Cannot write the output of %s\n", argc > 1 ? argv[1] : "dataembed");
    fflush(stderr);
    code = 1;
  }
  slzexit(code);
}

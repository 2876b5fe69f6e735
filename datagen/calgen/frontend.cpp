// calgen's entry: the program manager runs the program that the
// executable's name (or, under the manager's own name, the first
// argument) names.
#include <stdio.h>
#include <string.h>

#include "common/arguments.h"
#include "drxcore.h"
#include "lxe.h"

static lpmProgTable g_programs = {"lxe", nullptr, nullptr, ~0ULL, ~0ULL};

static const lpmRegRow g_registry[] = {
    {"lsf", 3, "", 0, "", 0, lsfmai, 1},
    {"calgen", 6, "", 0, "", 0, lxeMain, 1},
    {"", 0, "", 0, "", 0, nullptr, LPM_ROW_END},
};

static int no_program() {
  fputs("No program specified\n", stdout);
  fflush(stdout);
  return 4;
}

static int exit_code(sword r, const char *name) {
  switch (r) {
    case -2:
      printf("Unable to run program %s\n", name);
      fflush(stdout);
      return 4;
    case -1: return 1;
    case 0: return 0;
    case 1: return 4;
    case 2: return 5;
    default: return r;
  }
}

static void lower_in_place(char *s) {
  for (char *p = s; *p; p++)
    if (*p >= 'A' && *p <= 'Z') *p = (char)(*p - 'A' + 'a');
}

static int pmFrontMain(int argc, char **argv) {
  sslpminit(&g_programs, g_registry);
  void *mctx = nullptr;
  const lpmSvc *svc = nullptr;
  unsigned char ifrec[64];
  sslslini(&mctx, &svc);
  lpmpgif(mctx, ifrec);

  if (argc < 1 || argv[0] == nullptr) return no_program();
  // The definition file named by an argument that lost characters on its
  // way into argv would be another file (or none).
  if (int lost = common::FirstArgumentChangedByAnsi(argc, argv, 1, argc - 1)) {
    fprintf(stderr, "Error: argument %d holds characters outside the ANSI code page\n", lost);
    fflush(stderr);
    return 4;
  }
  char *arg0 = argv[0];
  char *name = arg0;
  for (char *p = arg0; *p; p++)
    if (*p == '\\' || *p == '/') name = p + 1;
  if (*name == 0) return no_program();
  char *dot = strrchr(name, '.');
  if (dot != nullptr) *dot = 0;
  lower_in_place(name);

  const char *own = svc ? svc->name(svc->ctx) : "";
  char *requested = name;
  if (_stricmp(name, own) == 0) {
    if (argc < 2) return no_program();
    argv++;
    argc--;
    requested = argv[0];
  } else if (name != arg0) {
    memmove(arg0, name, strlen(name) + 1);
    requested = arg0;
  }
  sword r = lpmpmai(mctx, ifrec, argc, argv);
  fflush(stdout);
  fflush(stderr);
  lower_in_place(requested);  // a name given to the manager is named as it looked it up
  return exit_code(r, requested);
}

int main(int argc, char **argv) { return pmFrontMain(argc, argv); }

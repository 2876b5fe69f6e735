/* Data files of the national-language layer, and the data-loading
 * callbacks that record which program is running. */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "drxnls.h"
#include "standin.h"

/* Signature of the core library's lpmargs, looked up at run time. */
typedef void (*lpmargs_fn)(void *pgctx, sword *argc, char ***argv);

/* Program context from the last successful lxldini; program_argument needs it. */
static void *g_pgctx;

/* Returns a zeroed 64-byte block for lxldfcb to free; on failure NULL comes back and the earlier
   context is kept. */
void *lxldini(void *r, void *pgctx) {
  (void)r;
  if (drx_standin_fail("lxldini")) return NULL;
  void *cbs = calloc(1, 64);
  if (cbs != NULL) g_pgctx = pgctx;
  return cbs;
}

void lxldfcb(void *cbs) { free(cbs); }

/* The running program's first argument, through the core library's
 * program manager. */
static const char *program_argument(void) {
  /* GetModuleHandleA does not load the library, so this works only once drxcore.dll is already
     loaded. */
  HMODULE core = GetModuleHandleA("drxcore.dll");
  if (core == NULL || g_pgctx == NULL) return NULL;
  lpmargs_fn args = (lpmargs_fn)(void (*)(void))GetProcAddress(core, "lpmargs");
  if (args == NULL) return NULL;
  sword argc = 0;
  char **argv = NULL;
  args(g_pgctx, &argc, &argv);
  return argc >= 2 && argv != NULL ? argv[1] : NULL;
}

/* Looks for a dot in the last path component only; "dir.x\cal" has none, so it gets the extension. */
static int has_extension(const char *path) {
  const char *name = path;
  for (const char *p = path; *p; p++)
    if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
  return strchr(name, '.') != NULL;
}

/* An empty base stands for the program's first argument, which takes ext only if it has no
   extension of its own; the result is a FILE pointer or NULL. */
void *slxefop(const char *base, const char *mode, const char *ext) {
  char path[MAX_PATH];
  if (base == NULL || mode == NULL) return NULL;
  if (ext == NULL) ext = "";
  if (base[0] == 0) {
    if (mode[0] != 'r') return NULL; /* never guess a file to write */
    const char *arg = program_argument();
    if (arg == NULL || arg[0] == 0) return NULL;
    if (snprintf(path, sizeof path, "%s%s", arg, has_extension(arg) ? "" : ext) >= (int)sizeof path)
      return NULL;
  } else if (snprintf(path, sizeof path, "%s%s", base, ext) >= (int)sizeof path) {
    return NULL;
  }
  if (drx_standin_fail("slxefop")) return NULL;
  return fopen(path, mode);
}

int slxcfgc(void *f) {
  FILE *fp = (FILE *)f;
  if (fp == NULL) return -1;
  int c = getc(fp);
  /* A CR followed by LF reads as one '\n'; a lone CR is returned as it is. */
  if (c == '\r') {
    int next = getc(fp);
    if (next == '\n') return '\n';
    if (next != EOF) ungetc(next, fp);
  }
  return c == EOF ? -1 : c;
}

size_t slxcfwt(const void *p, size_t size, size_t n, void *f) {
  if (f == NULL) return 0;
  if (drx_standin_fail("slxcfwt")) return 0;
  return fwrite(p, size, n, (FILE *)f);
}

int slxcfct(void *f) { return f ? fclose((FILE *)f) : -1; }

/* The program manager's table of programs: an executable registers the
 * programs it holds, and the manager runs one of them by name. */
#include <stdio.h>
#include <string.h>

#include "internal.h"
#include "standin.h"

#define PM_OWN_NAME "drxpm"

typedef struct pmctx {
  int live;
} pmctx;

/* Program context given to a registered main; lpmargs reads argc and argv back from it. */
typedef struct pgctx {
  sword argc;
  char **argv;
  const lpmRegRow *row;
} pgctx;

static lpmProgTable *g_prog;
static const lpmRegRow *g_rows;
static pmctx g_pm;
/* Working buffers handed to the program table by sslpminit; they last for the whole process. */
static char g_work1[64], g_work2[64];

static const char *pm_name(void *ctx) {
  (void)ctx;
  return PM_OWN_NAME;
}

/* The service table returned by sslslini: the manager context and a name function that always
   reports drxpm. */
static const lpmSvc g_svc = {&g_pm, pm_name};

void sslpminit(lpmProgTable *pt, const lpmRegRow *rows) {
  g_prog = pt;
  g_rows = rows;
  if (pt != NULL) {
    pt->work1 = g_work1;
    pt->work2 = g_work2;
  }
}

sword sslslini(void **mctx, const lpmSvc **svc) {
  if (drx_standin_fail("sslslini")) return -1;
  g_pm.live = 1;
  if (mctx) *mctx = &g_pm;
  if (svc) *svc = &g_svc;
  return 0;
}

sword lpmpgif(void *mctx, void *ifrec) {
  if (mctx == NULL) return -1;
  /* Clears the first 64 bytes of ifrec, so the record must be at least that large. */
  if (ifrec) memset(ifrec, 0, 64);
  return 0;
}

static int name_equal(const lpmRegRow *row, const char *name) {
  size_t len = strlen(name);
  /* Names match only with equal length and equal letters ignoring case: "LSF" matches a row lsf
     with namelen 3. */
  if (row->name == NULL || row->namelen != len) return 0;
  return _strnicmp(row->name, name, len) == 0;
}

sword lpmpmai(void *mctx, void *ifrec, sword argc, char **argv) {
  (void)ifrec;
  if (mctx == NULL || g_rows == NULL || argc < 1 || argv == NULL || argv[0] == NULL) return -2;
  /* The table must end with a row whose main is NULL and which carries LPM_ROW_END; rows with a
     NULL main but no end flag are skipped, and the first matching row wins. */
  for (const lpmRegRow *row = g_rows; !(row->main == NULL && (row->flags & LPM_ROW_END)); row++) {
    if (row->main != NULL && name_equal(row, argv[0])) {
      pgctx ctx = {argc, argv, row};
      /* ctx lives on this stack frame, so the pg pointer given to main is valid only during that
         call. */
      return row->main(&ctx, argc, 0, argv);
    }
  }
  /* -2 means no program of that name, as it does for an unusable call. */
  return -2;
}

void lpmargs(dvoid *pg, sword *argc, char ***argv) {
  pgctx *ctx = (pgctx *)pg;
  if (argc) *argc = ctx ? ctx->argc : 0;
  if (argv) *argv = ctx ? ctx->argv : NULL;
}

sword lsfmai(dvoid *pg, sword argc, ub4 callmode, char **argv) {
  (void)pg; (void)argc; (void)argv;
  if (callmode != 0) return -1;
  fputs("lsf: nothing to do\n", stdout);
  return 0;
}

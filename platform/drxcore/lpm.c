/*
 * One process-wide program-manager context: lpminit sets its standard output and error handles
 * once per lpmterm cycle and returns it, and the accessors hand out its embedded file and heap
 * parts.
 */
#include "internal.h"
#include "standin.h"

static lpmctx g_ctx;
static int g_live;

lpmctx *lpminit(int flags) {
  (void)flags;
  if (drx_standin_fail("lpminit")) return NULL;
  if (!g_live) {
    g_ctx.file.out.handle = GetStdHandle(STD_OUTPUT_HANDLE);
    g_ctx.file.err.handle = GetStdHandle(STD_ERROR_HANDLE);
    g_live = 1;
  }
  return &g_ctx;
}

void lpmterm(lpmctx *ctx) {
  (void)ctx;
  g_live = 0;
}

lficx *lpmfilectx(lpmctx *ctx) { return ctx ? &ctx->file : NULL; }

lmmctx *lpmheapctx(lpmctx *ctx) { return ctx ? &ctx->heap : NULL; }

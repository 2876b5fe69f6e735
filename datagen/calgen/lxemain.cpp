// The calendar program: national-language set-up, banner, one compile.
#include <stdlib.h>
#include <string.h>

#include "lxe.h"

static const lxeAllocator kRuntimeAllocator = {malloc, realloc, free};

int lxeParse(lxeContext *ctx) {
  ctx->grammar = lxeTopTable;
  ctx->keywords = lxeKeywords;
  ctx->keyword_count = lxeKeywordCount;
  ctx->keyword_lookup = lxeFindKeyword;
  ctx->failed = 0;
  memset(&ctx->model, 0, sizeof ctx->model);
  lxeStart(ctx);
  while (ctx->kind != LXE_TOK_EOF)
    if (!lxeDefine(ctx, ctx->grammar)) return 0;
  // The end of input may stand for a fault of the lexer: an unclosed
  // comment, or a line it had no memory for.
  if (ctx->failed) return 0;
  lxeOrderEras(ctx);
  return 1;
}

int lxeCompile(lxeContext *ctx) {
  ctx->in = slxefop("", "rb", ".nlt");
  if (ctx->in == nullptr) {
    lxeReport(ctx, LXE_MSG_OPEN);
    return 0;
  }
  int ok = lxeParse(ctx);
  // The definition stays open while the calendar files are written: one
  // that is the definition itself, under any name, cannot be moved over
  // it while it is open, so the definition is never lost to its output.
  if (ok) ok = lxeWriteCalendars(ctx);
  lxeFreeModel(ctx);
  slxcfct(ctx->in);
  ctx->in = nullptr;
  return ok;
}

static int read_char(void *file) { return slxcfgc(file); }

sword lxeMain(dvoid *pgctx, sword argc, ub4 callmode, char **argv) {
  (void)argc; (void)argv;
  if (callmode != 0) return -1;
  void *callbacks = lxldini(nullptr, pgctx);
  if (callbacks == nullptr) {
    fputs("Error initializing callback structure\n", stderr);
    return -1;
  }
  sword err = 0;
  void *glo = lxlinit(callbacks, 1, &err);
  if (glo == nullptr) {
    fprintf(stderr, "Error %d initializing NLS data loading\n", (int)err);
    lxldfcb(callbacks);
    return -1;
  }
  lxhnd h;
  lxinitc(&h, glo, 0, 0);
  char banner[240];
  lxpBanner(banner, sizeof banner, "NLS Calendar Utility", "1994");
  fputs(banner, stdout);

  lxeContext *ctx = (lxeContext *)calloc(1, sizeof(lxeContext));
  int ok = 0;
  if (ctx != nullptr) {
    ctx->err = stderr;
    if (lxeInitContext(ctx, &h, read_char, &kRuntimeAllocator)) {
      ok = lxeCompile(ctx);
      lxeTermContext(ctx);
    }
    free(ctx);
  } else {
    fputs("Out of memory\n", stderr);
  }
  lxlterm(&h);
  lxldfcb(callbacks);
  return ok ? 0 : 1;
}

/* The core heap: tagged allocations from the program manager's heap. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "internal.h"
#include "standin.h"

struct lmmhp {
  lmmctx *owner;
};

/* Every call to lmmtophp returns this one object, with owner set to the latest non-NULL ctx
   passed. */
static lmmhp g_top;

/* Fault injection by call ("lmmmalloc") and by tag ("lmmmalloc/content"). */
static int injected(const char *call, const char *tag) {
  int fail = drx_standin_fail(call);
  if (tag != NULL) {
    char name[96];
    snprintf(name, sizeof name, "%s/%s", call, tag);
    if (drx_standin_fail(name)) fail = 1;
  }
  return fail;
}

lmmhp *lmmtophp(lmmctx *ctx) {
  if (ctx == NULL) return NULL;
  g_top.owner = ctx;
  return &g_top;
}

void *lmmmalloc(lmmctx *ctx, lmmhp *hp, size_t size, ub4 flags, const char *tag, int line) {
  (void)flags; (void)line;
  if (ctx == NULL || hp == NULL) return NULL;
  if (injected("lmmmalloc", tag)) return NULL;
  /* A zero size still gets a one-byte zeroed block, so a successful call never hands back NULL. */
  return calloc(1, size ? size : 1);
}

void *lmmrealloc(lmmctx *ctx, lmmhp *hp, void *p, size_t size, ub4 flags, const char *tag, int line) {
  (void)flags; (void)line;
  if (ctx == NULL || hp == NULL) return NULL;
  if (injected("lmmrealloc", tag)) return NULL;
  /* As in lmmmalloc, size 0 becomes 1 so that realloc does not release p; on any failure NULL
     comes back and p stays valid. */
  return realloc(p, size ? size : 1);
}

void lmmfree(lmmctx *ctx, lmmhp *hp, void *p, ub4 flags) {
  (void)ctx; (void)hp; (void)flags;
  free(p);
}

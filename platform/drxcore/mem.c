/* Memory contexts: every block is remembered by its context, so that
 * DrxMemTerm frees what is still held. */
#include <stdlib.h>

#include "internal.h"

typedef struct drxmemblk {
  struct drxmemblk *prev, *next;
} drxmemblk;

struct DrxMemCtx {
  drxmemblk head;  /* circular list of live blocks */
};

DrxMemCtx *DrxMemInit(void *r1, void *r2, void *r3) {
  (void)r1; (void)r2; (void)r3;
  DrxMemCtx *c = (DrxMemCtx *)malloc(sizeof *c);
  if (c == NULL) return NULL;
  c->head.prev = c->head.next = &c->head;
  return c;
}

void *DrxMemAlloc(DrxMemCtx *c, size_t size) {
  if (c == NULL || size == 0 || size > (size_t)-1 - sizeof(drxmemblk)) return NULL;
  drxmemblk *b = (drxmemblk *)malloc(sizeof(drxmemblk) + size);
  if (b == NULL) return NULL;
  b->next = c->head.next;
  b->prev = &c->head;
  c->head.next->prev = b;
  c->head.next = b;
  return b + 1;
}

void DrxMemFree(DrxMemCtx *c, void *p) {
  if (c == NULL || p == NULL) return;
  drxmemblk *b = (drxmemblk *)p - 1;
  b->prev->next = b->next;
  b->next->prev = b->prev;
  free(b);
}

void DrxMemTerm(DrxMemCtx *c) {
  if (c == NULL) return;
  while (c->head.next != &c->head) DrxMemFree(c, c->head.next + 1);
  free(c);
}

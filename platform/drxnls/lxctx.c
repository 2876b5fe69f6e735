/* Language global context, handles and environments, and the two string
 * services that need no character tables: length and comparison. */
#include <windows.h>

#include <stdlib.h>
#include <string.h>

#include "drxnls.h"
#include "standin.h"

struct lxenv {
  int multibyte;
};

/* The one process-wide context; static storage starts zeroed, so magic marks it as set up. */
typedef struct lxglo {
  ub4 magic;
  lxenv env;
} lxglo;

#define LXGLO_MAGIC 0x4c58474cu

static lxglo g_glo;

/* DRX_CHARSET of UTF8 or AL32UTF8, in any case, means multi-byte and any other value single-byte;
   unset or too long, the ANSI code page's largest character size decides. */
static int charset_is_multibyte(void) {
  char value[32];
  DWORD n = GetEnvironmentVariableA("DRX_CHARSET", value, sizeof value);
  if (n > 0 && n < sizeof value) return _stricmp(value, "UTF8") == 0 || _stricmp(value, "AL32UTF8") == 0;
  CPINFO info;
  if (GetCPInfo(CP_ACP, &info)) return info.MaxCharSize > 1;
  return 0;
}

void *lxlinit(void *callbacks, int mode, sword *status) {
  (void)callbacks; (void)mode;
  if (drx_standin_fail("lxlinit")) {
    if (status) *status = 1;
    return NULL;
  }
  /* Later calls keep the first answer even if the environment changes. */
  if (g_glo.magic != LXGLO_MAGIC) {
    g_glo.env.multibyte = charset_is_multibyte();
    g_glo.magic = LXGLO_MAGIC;
  }
  if (status) *status = 0;
  return &g_glo;
}

/* A NULL or unready glo is still stored, but the handle is single-byte. */
void lxinitc(lxhnd *h, void *glo, int r1, int r2) {
  (void)r1; (void)r2;
  if (h == NULL) return;
  memset(h, 0, sizeof *h);
  lxglo *g = (lxglo *)glo;
  h->langid = 1;
  h->csform = (g && g->magic == LXGLO_MAGIC && g->env.multibyte) ? 2 : 1;
  h->glo = glo;
}

lxenv *lxhLangEnv(lxhnd *h) {
  if (h == NULL || h->glo == NULL) return NULL;
  lxglo *g = (lxglo *)h->glo;
  /* NULL unless the context carries the magic that lxlinit sets. */
  return g->magic == LXGLO_MAGIC ? &g->env : NULL;
}

int lxenvMultiByte(const lxenv *env) { return env != NULL && env->multibyte; }

size_t lxsulen(const void *s, lxenv *env) {
  if (s == NULL) return 0;
  const unsigned char *p = (const unsigned char *)s;
  size_t bytes = strlen((const char *)p);
  if (!lxenvMultiByte(env)) return bytes;
  size_t chars = 0;
  for (size_t i = 0; i < bytes; i++)
    if ((p[i] & 0xC0) != 0x80) chars++;  /* continuation bytes do not start a character */
  return chars;
}

/* A length of (size_t)-1 means NUL-terminated and NULL means empty; returns -1, 0 or 1 by byte
   order, a prefix sorting first, so "ab" before "abc". Case folding covers ASCII only. */
int lxsCmpStr(const void *a, size_t alen, const void *b, size_t blen, ub4 flags, lxenv *env,
              lxhnd *h) {
  (void)env; (void)h;
  const unsigned char *x = (const unsigned char *)(a ? a : "");
  const unsigned char *y = (const unsigned char *)(b ? b : "");
  if (alen == (size_t)-1) alen = strlen((const char *)x);
  if (blen == (size_t)-1) blen = strlen((const char *)y);
  size_t n = alen < blen ? alen : blen;
  for (size_t i = 0; i < n; i++) {
    unsigned cx = x[i], cy = y[i];
    if (flags & LXS_IGNORE_CASE) {
      if (cx >= 'A' && cx <= 'Z') cx += 'a' - 'A';
      if (cy >= 'A' && cy <= 'Z') cy += 'a' - 'A';
    }
    if (cx != cy) return cx < cy ? -1 : 1;
  }
  return alen == blen ? 0 : (alen < blen ? -1 : 1);
}

/* Detaches the handle; the global context stays as it is. */
void lxlterm(lxhnd *h) {
  if (h == NULL) return;
  h->glo = NULL;
  h->langdata = NULL;
}

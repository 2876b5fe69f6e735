/* Character classes, case mapping, string cursors, number conversion and
 * the banner for the calendar compiler. */
#include <ctype.h>
#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "drxnls.h"

/* Only csform 2, which lxinitc sets for a multi-byte global context, turns on multi-byte handling;
   a NULL handle means single-byte. */
static int multibyte(const lxhnd *h) { return h != NULL && h->csform == 2; }

/* These class tests apply to ASCII only: any value of 0x80 or more is false. */
int lxwalpx(ub4 wc, lxhnd *h) { (void)h; return wc < 0x80 && isalpha((int)wc); }
int lxwdigx(ub4 wc, lxhnd *h) { (void)h; return wc < 0x80 && isdigit((int)wc); }
int lxwpunx(ub4 wc, lxhnd *h) { (void)h; return wc < 0x80 && ispunct((int)wc); }
int lxwalnx(ub4 wc, lxhnd *h) { (void)h; return wc < 0x80 && isalnum((int)wc); }
/* Compares with the byte value of ascii, so ascii -1 matches 255. */
int lxwctex(ub4 wc, int ascii, lxhnd *h) { (void)h; return wc == (ub4)(unsigned char)ascii; }
ub4 lxwc2lx(ub4 wc, lxhnd *h) { (void)h; return wc >= 'A' && wc <= 'Z' ? wc + ('a' - 'A') : wc; }
ub4 lxwc2ux(ub4 wc, lxhnd *h) { (void)h; return wc >= 'a' && wc <= 'z' ? wc - ('a' - 'A') : wc; }

void lxmopen(lxmcur *c, size_t size, ub1 *buf, lxhnd *h, int write) {
  c->base = buf;
  c->size = size;
  c->pos = 0;
  c->write = write;
  c->h = h;
}

/* Bytes of the character that starts with lead. */
static size_t char_bytes(const lxhnd *h, ub1 lead) {
  if (!multibyte(h) || lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

/* Sizes the packed value lxmc2wx builds, not a UTF-8 encoding: 0xC3A9 needs 2 bytes. */
static size_t code_bytes(const lxhnd *h, ub4 wc) {
  if (!multibyte(h)) return 1;
  return wc < 0x100 ? 1 : wc < 0x10000 ? 2 : wc < 0x1000000 ? 3 : 4;
}

/* Packs the character at pos high byte first without moving, e.g. bytes C3 A9 give 0xC3A9; 0 at
   the end or at a NUL. An explicit handle overrides the cursor's. */
ub4 lxmc2wx(lxmcur *c, lxhnd *h) {
  if (c == NULL || c->base == NULL || c->pos >= c->size || c->base[c->pos] == 0) return 0;
  size_t n = char_bytes(h ? h : c->h, c->base[c->pos]);
  /* A character cut off by the end of the buffer is read as far as it goes. */
  if (c->pos + n > c->size) n = c->size - c->pos;
  ub4 wc = 0;
  for (size_t i = 0; i < n; i++) wc = (wc << 8) | c->base[c->pos + i];
  return wc;
}

/* Unlike lxmc2wx, a NUL byte is stepped over; returns the bytes moved, 0 at the end. */
size_t lxmfwdx(lxmcur *c, lxhnd *h) {
  if (c == NULL || c->base == NULL || c->pos >= c->size) return 0;
  size_t n = char_bytes(h ? h : c->h, c->base[c->pos]);
  if (c->pos + n > c->size) n = c->size - c->pos;
  c->pos += n;
  return n;
}

/* Inverse of lxmc2wx; writes nothing and returns 0 when the bytes would not fit. Single-byte mode
   writes only the low byte. */
size_t lxoWriWChar(lxmcur *c, ub4 wc, lxhnd *h) {
  if (c == NULL || c->base == NULL) return 0;
  size_t n = code_bytes(h ? h : c->h, wc);
  if (c->pos + n > c->size) return 0;
  for (size_t i = 0; i < n; i++) c->base[c->pos + i] = (ub1)(wc >> (8 * (n - 1 - i)));
  c->pos += n;
  return n;
}

ub4 lxhLaToId(const char *name, size_t len, char *work, int r, lxhnd *h) {
  (void)work; (void)r;
  /* An empty name gives the handle's language, or 1 without a handle; "us" in any case gives 1,
     anything else 0. */
  if (name == NULL || len == 0 || name[0] == 0) return h ? h->langid : 1;
  if (len == 2 && _strnicmp(name, "us", 2) == 0) return 1;
  return 0;
}

/* Parses at most 127 bytes at the cursor with strtod, truncates toward zero and clamps to the sb4
   range; no number gives 0. E.g. "-12.9" gives -12 and "3e10" gives 0x7FFFFFFF. The cursor does
   not move. */
sb4 lxoCnvNumStrToInt(lxmcur *c, size_t len, ub4 flags, lxhnd *h) {
  (void)flags; (void)h;
  char text[128];
  if (c == NULL || c->base == NULL || c->pos > c->size) return 0;
  if (len > c->size - c->pos) len = c->size - c->pos;
  if (len >= sizeof text) len = sizeof text - 1;
  memcpy(text, c->base + c->pos, len);
  text[len] = 0;
  double v = strtod(text, NULL);
  /* Only NaN differs from itself. */
  if (v != v) return 0;
  if (v >= 2147483647.0) return 0x7FFFFFFF;
  if (v <= -2147483648.0) return (sb4)0x80000000u;
  return (sb4)trunc(v);
}

void lxpBanner(char *buf, size_t size, const char *title, const char *year) {
  if (buf == NULL || size == 0) return;
  snprintf(buf, size, "\n%s: Drovix stand-in 1.0\n\nCopyright (c) %s Drovix.\n\n", title ? title : "",
           year ? year : "");
}

/* Logon-string parser:
 *   user[/password][@connect][ edition=<e>][ as sysdba|as sysoper]
 *   /[@connect][ as sysdba|as sysoper]                (external logon) */
#include <string.h>

#include "internal.h"

/* A slice of the logon string, not NUL-terminated; given records that the part appeared at all, so
   an empty part can be told from an absent one. */
typedef struct span {
  const char *p;
  size_t n;
  int given;
} span;

static int is_blank(char c) { return c == ' ' || c == '\t'; }

static int word_is(const char *p, size_t n, const char *kw) {
  return strlen(kw) == n && _strnicmp(p, kw, n) == 0;
}

/* A user name or password: "quoted" or up to one of the stop bytes. */
static int take_part(const char **pp, const char *end, const char *stops, span *out) {
  const char *p = *pp;
  out->given = 1;
  if (p < end && *p == '"') {
    const char *q = memchr(p + 1, '"', (size_t)(end - p - 1));
    /* An unterminated quote or an empty quoted part fails; after the closing quote only the end or
       a stop byte may follow, so "ab"x is refused. */
    if (q == NULL || q == p + 1) return 0;
    out->p = p + 1;
    out->n = (size_t)(q - p - 1);
    *pp = q + 1;
    return *pp == end || strchr(stops, **pp) != NULL;
  }
  const char *q = p;
  while (q < end && strchr(stops, *q) == NULL) {
    if (*q == '"' || is_blank(*q)) return 0;
    q++;
  }
  out->p = p;
  out->n = (size_t)(q - p);
  *pp = q;
  return 1;
}

static int store(const span *s, char *buf, size_t size) {
  if (buf == NULL) return !s->given;
  if (size == 0) return 0;
  /* The part and its NUL must fit: a 5-byte part needs a size of 6 or more. */
  if (s->n >= size) return 0;
  memcpy(buf, s->p ? s->p : "", s->n);
  buf[s->n] = 0;
  return 1;
}

/* Parses the words after the logon proper: edition=<e>, as sysdba|sysoper. */
static int parse_options(const char *p, const char *end, span *ed, int *priv) {
  while (p < end) {
    while (p < end && is_blank(*p)) p++;
    if (p == end) break;
    const char *w = p;
    while (p < end && !is_blank(*p)) p++;
    size_t wn = (size_t)(p - w);
    /* Only the first edition= word is taken; a second one, an empty value or any unknown word
       fails the parse, and the value may not hold a quote, '@' or '/'. */
    if (wn > 8 && _strnicmp(w, "edition=", 8) == 0 && !ed->given) {
      ed->p = w + 8;
      ed->n = wn - 8;
      ed->given = 1;
      if (memchr(ed->p, '"', ed->n) || memchr(ed->p, '@', ed->n) || memchr(ed->p, '/', ed->n)) return 0;
    } else if (word_is(w, wn, "as") && *priv == LMX_PRIV_NONE) {
      while (p < end && is_blank(*p)) p++;
      const char *m = p;
      while (p < end && !is_blank(*p)) p++;
      /* 'as' must be followed by sysdba or sysoper in any letter case; a second 'as' clause is
         refused. */
      if (word_is(m, (size_t)(p - m), "sysdba")) *priv = LMX_PRIV_SYSDBA;
      else if (word_is(m, (size_t)(p - m), "sysoper")) *priv = LMX_PRIV_SYSOPER;
      else return 0;
    } else {
      return 0;
    }
  }
  return 1;
}

int lmxconpar2(const char *logon, void *lxenv, void *ctx, char *user, size_t usersz, char *pw, size_t pwsz,
               char *conn, size_t connsz, char *ed, size_t edsz, int *priv, int flags, int *parts) {
  (void)lxenv; (void)ctx; (void)flags;
  int dummy_priv, dummy_parts;
  /* Local dummies let the body write *priv and *parts without null checks. */
  if (priv == NULL) priv = &dummy_priv;
  if (parts == NULL) parts = &dummy_parts;
  *priv = LMX_PRIV_NONE;
  *parts = 0;
  if (user && usersz) user[0] = 0;
  if (pw && pwsz) pw[0] = 0;
  if (conn && connsz) conn[0] = 0;
  if (ed && edsz) ed[0] = 0;
  /* Outputs with a buffer are emptied before the argument checks, so they read as empty even when
     the call is rejected here. */
  if (logon == NULL || user == NULL || pw == NULL || conn == NULL) return 0;

  const char *p = logon, *end = logon + strlen(logon);
  while (p < end && is_blank(*p)) p++;
  while (end > p && is_blank(end[-1])) end--;

  span su = {0}, sp = {0}, sc = {0}, se = {0};
  /* A lone '/' before the end, '@' or a blank is the external logon: the user becomes "/" and no
     password is taken, so "/@db" gives user "/" and connect "db". */
  if (p < end && *p == '/' && (p + 1 == end || p[1] == '@' || is_blank(p[1]))) {
    su.p = "/";
    su.n = 1;
    su.given = 1;
    p++;
  } else {
    /* The user part ends at '/', '@' or a blank and may not be empty. */
    if (!take_part(&p, end, "/@ \t", &su) || su.n == 0) return 0;
    if (p < end && *p == '/') {
      p++;
      /* A password may be empty: "scott/@db" gives user scott, an empty password with its PASSWORD
         bit set, and connect db. */
      if (!take_part(&p, end, "@ \t", &sp)) return 0;
    }
  }
  if (p < end && *p == '@') {
    p++;
    const char *c = p;
    /* The connect identifier runs to the first blank; it may hold '/' but not a quote or a second
       '@'. */
    while (p < end && !is_blank(*p)) {
      if (*p == '"' || *p == '@') return 0;
      p++;
    }
    sc.p = c;
    sc.n = (size_t)(p - c);
    sc.given = 1;
    if (sc.n == 0) return 0;
  }
  if (p < end && !is_blank(*p)) return 0;
  if (!parse_options(p, end, &se, priv)) return 0;

  /* Nothing is stored until the whole string has parsed; a part too long for its buffer fails the
     call, as does an edition given with no ed buffer. */
  if (!store(&su, user, usersz) || !store(&sp, pw, pwsz) || !store(&sc, conn, connsz) ||
      (se.given && (ed == NULL || edsz == 0 || !store(&se, ed, edsz)))) {
    /* nothing half-parsed is left behind, the password least of all */
    SecureZeroMemory(user, usersz);
    SecureZeroMemory(pw, pwsz);
    SecureZeroMemory(conn, connsz);
    if (ed && edsz) SecureZeroMemory(ed, edsz);
    return 0;
  }
  *parts = LMX_PART_USER | (sp.given ? LMX_PART_PASSWORD : 0) | (sc.given ? LMX_PART_CONNECT : 0) |
           (se.given ? LMX_PART_EDITION : 0) | (*priv != LMX_PRIV_NONE ? LMX_PART_PRIV : 0);
  return 1;
}

/* Date conversion: format compile, text to date, date to day number. */
#include <ctype.h>
#include <string.h>
#include <windows.h>

#include "internal.h"

/* Compiled format: one byte per element, 0 ends. */
enum { E_END = 0, E_MON, E_DD, E_YYYY, E_ERA, E_DASH, E_BLANK };

/* When the callback returns, or there is none, control comes back here, so every caller returns
   right after calling fail. */
static void fail(ldxctx *c, sword err) {
  if (c && c->cb) c->cb(c, err);
}

void ldxnbeg(ldxctx *c, ub4 langid, void (*cb)(ldxctx *, sword), void *jmp, void *langdata) {
  (void)langdata;
  if (c == NULL) return;
  c->cb = cb;
  c->usr = jmp;
  c->langid = langid;
}

void sldxgd(ldxdate *out) {
  SYSTEMTIME st;
  GetLocalTime(&st);
  out->year = (sb2)st.wYear;
  out->month = (ub1)st.wMonth;
  out->day = (ub1)st.wDay;
  out->hour = (ub1)st.wHour;
  out->min = (ub1)st.wMinute;
  out->sec = (ub1)st.wSecond;
}

/* Tokens are matched case-insensitively, longest first, so "DD-MON-YYYY" compiles to E_DD, E_DASH,
   E_MON, E_DASH, E_YYYY and then E_END. */
sword ldxsti(ldxctx *c, const char *fmt, size_t len, ub1 *buf) {
  size_t n = 0, i = 0;
  while (i < len) {
    ub1 e;
    if (len - i >= 4 && _strnicmp(fmt + i, "YYYY", 4) == 0) { e = E_YYYY; i += 4; }
    else if (len - i >= 3 && _strnicmp(fmt + i, "MON", 3) == 0) { e = E_MON; i += 3; }
    else if (len - i >= 2 && _strnicmp(fmt + i, "DD", 2) == 0) { e = E_DD; i += 2; }
    else if (len - i >= 2 && (_strnicmp(fmt + i, "AD", 2) == 0 || _strnicmp(fmt + i, "BC", 2) == 0)) {
      e = E_ERA; i += 2;
    }
    else if (fmt[i] == '-') { e = E_DASH; i++; }
    else if (fmt[i] == ' ') { e = E_BLANK; i++; }
    else { fail(c, LDXERR_FORMAT); return -1; }
    /* One byte is kept for the closing E_END, so at most 47 elements fit in the 48-byte buffer. */
    if (n + 1 >= LDX_FMT_SIZE) { fail(c, LDXERR_FORMAT); return -1; }
    buf[n++] = e;
  }
  buf[n] = E_END;
  return 0;
}

static int leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

/* m runs from 1 to 12, and astro_year counts 1 BC as 0, so the leap rule treats 1 BC as a leap
   year. */
static int month_days(int m, int astro_year) {
  static const int d[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(astro_year) ? 29 : d[m - 1];
}

/* Reads at most max digits and returns how many it read; 0 means no digit stood at *i. */
static int digits(const char *t, size_t len, size_t *i, int max, int *value) {
  int n = 0, v = 0;
  while (*i < len && n < max && isdigit((unsigned char)t[*i])) {
    v = v * 10 + (t[*i] - '0');
    (*i)++;
    n++;
  }
  *value = v;
  return n;
}

/* Fields missing from the format keep dflt's values, or 1 JAN 1 AD when dflt is NULL; a negative
   dflt year is split into a magnitude and a BC flag. */
void ldxstd(ldxctx *c, ldxdate *out, const ldxdate *dflt, const char *txt, size_t len, const ub1 *fmt) {
  static const char months[] = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";
  int year = dflt ? (dflt->year < 0 ? -dflt->year : dflt->year) : 1;
  int bc = dflt && dflt->year < 0;
  int month = dflt ? dflt->month : 1, day = dflt ? dflt->day : 1;
  int day_given = 0;
  size_t i = 0;
  /* The loop ends when either the format or the text runs out, so format elements past the end of
     the text leave their fields at the defaults. */
  for (const ub1 *e = fmt; *e != E_END && i < len; e++) {
    int v = 0;
    switch (*e) {
      case E_MON: {
        int found = 0;
        if (len - i >= 3)
          for (int m = 0; m < 12; m++)
            if (_strnicmp(txt + i, months + 3 * m, 3) == 0) { month = m + 1; found = 1; break; }
        if (!found) { fail(c, LDXERR_VALUE); return; }
        i += 3;
        break;
      }
      case E_DD:
        if (digits(txt, len, &i, 2, &v) == 0 || v < 1) { fail(c, LDXERR_VALUE); return; }
        day = v;
        day_given = 1;
        break;
      case E_YYYY:
        if (digits(txt, len, &i, 4, &v) == 0 || v < 1) { fail(c, LDXERR_VALUE); return; }
        year = v;
        break;
      case E_ERA:
        if (len - i >= 2 && _strnicmp(txt + i, "AD", 2) == 0) bc = 0;
        else if (len - i >= 2 && _strnicmp(txt + i, "BC", 2) == 0) bc = 1;
        else { fail(c, LDXERR_VALUE); return; }
        i += 2;
        break;
      case E_DASH:
      case E_BLANK:
        /* The loop condition keeps i < len, so txt[i] is inside the text. */
        if (txt[i] != (*e == E_DASH ? '-' : ' ')) { fail(c, LDXERR_VALUE); return; }
        i++;
        break;
    }
  }
  /* Any text left over after the last format element is an error. */
  if (i < len) { fail(c, LDXERR_VALUE); return; }
  int astro = bc ? 1 - year : year;
  /* A day that did not come from the text is clamped to the month's length: a default day of 31
     with "FEB" parsed for 2023 becomes 28. A given day of 31 fails instead. */
  if (day > month_days(month, astro)) {
    if (day_given) { fail(c, LDXERR_VALUE); return; }
    day = month_days(month, astro);
  }
  out->year = (sb2)(bc ? -year : year);
  out->month = (ub1)month;
  out->day = (ub1)day;
  out->hour = out->min = out->sec = 0;
}

/* Rounds toward minus infinity when b is positive, so floordiv(-1, 4) is -((1 + 3) / 4) = -1,
   where C's division gives 0. */
static long floordiv(long a, long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

sb4 ldxdtd(ldxctx *c, const ldxdate *d) {
  (void)c;
  /* A BC year -1 becomes astronomical year 0. */
  long y = d->year < 0 ? 1 + d->year : d->year; /* astronomical year */
  long m = d->month;
  /* For January 1, 2000: a=1, yy=6799, mm=10, and 1+306+2481635+1699-67+16-32045 gives 2451545. */
  long a = (14 - m) / 12;
  long yy = y + 4800 - a;
  long mm = m + 12 * a - 3;
  return (sb4)(d->day + (153 * mm + 2) / 5 + 365 * yy + floordiv(yy, 4) - floordiv(yy, 100) +
               floordiv(yy, 400) - 32045);
}

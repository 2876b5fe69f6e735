/* Numbered message files: read whole at open, looked up by number. */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "drxnls.h"
#include "standin.h"

/* Upper bound on a message file's size; read_all reads one byte more than this so that a file of
   exactly this size can be told from a longer one. */
#define LMS_MAX_FILE (1u << 20)

/* One message: its number and its unescaped text, a heap block owned by the handle and released by
   free_msgs. */
typedef struct lmsmsg {
  ub4 no;
  char *text;
} lmsmsg;

/* The handle lmsaicmt returns: the caller's record, which lookups flag through err, and a growing
   array of count messages kept in file order. */
typedef struct lmshdl {
  lmsrec *rec;
  lmsmsg *msgs;
  size_t count;
} lmshdl;

/* Only language id 1 has a code; any other id makes lmsaicmt fail. */
static const char *lang_code(ub4 langid) { return langid == 1 ? "us" : NULL; }

static int message_dir(const char *product, char *out, size_t size) {
  char home[MAX_PATH];
  DWORD n = GetEnvironmentVariableA("DROVIX_HOME", home, sizeof home);
  /* n of 0 means unset or empty, and n of sizeof home or more means the value did not fit; both
     fall back to the folder of the executable. */
  if (n > 0 && n < sizeof home) {
    while (n > 0 && (home[n - 1] == '\\' || home[n - 1] == '/')) home[--n] = 0;
    return snprintf(out, size, "%s\\%s\\mesg", home, product) < (int)size;
  }
  char exe[MAX_PATH];
  DWORD e = GetModuleFileNameA(NULL, exe, sizeof exe);
  if (e == 0 || e >= sizeof exe) return 0;
  char *slash = strrchr(exe, '\\');
  if (slash == NULL) return 0;
  *slash = 0;
  return snprintf(out, size, "%s\\..\\%s\\mesg", exe, product) < (int)size;
}

static char *read_all(const char *path, size_t *len) {
  FILE *f = fopen(path, "rb");
  if (f == NULL) return NULL;
  char *buf = (char *)malloc(LMS_MAX_FILE + 1);
  /* Getting LMS_MAX_FILE + 1 bytes means the file is too large, and it is refused. */
  size_t n = buf ? fread(buf, 1, LMS_MAX_FILE + 1, f) : 0;
  fclose(f);
  if (buf == NULL || n > LMS_MAX_FILE) { free(buf); return NULL; }
  buf[n] = 0;
  *len = n;
  return buf;
}

/* Copies text to a fresh block, resolving \n \t \\ . */
static char *unescape(const char *s, size_t n) {
  /* Each escape pair shrinks to one byte, so the output never outgrows n + 1 bytes; e.g. the 4
     bytes a\nb become a, newline, b. */
  char *out = (char *)malloc(n + 1);
  if (out == NULL) return NULL;
  size_t o = 0;
  for (size_t i = 0; i < n; i++) {
    /* A backslash before any other character, or at the end, is copied as it stands. */
    if (s[i] == '\\' && i + 1 < n && (s[i + 1] == 'n' || s[i + 1] == 't' || s[i + 1] == '\\')) {
      i++;
      out[o++] = s[i] == 'n' ? '\n' : s[i] == 't' ? '\t' : '\\';
    } else {
      out[o++] = s[i];
    }
  }
  out[o] = 0;
  return out;
}

/* Frees the texts and the array but not the handle; a fresh calloc'd handle with no messages
   passes through, since free(NULL) does nothing. */
static void free_msgs(lmshdl *m) {
  for (size_t i = 0; i < m->count; i++) free(m->msgs[i].text);
  free(m->msgs);
}

/* The first line must be exactly one of the two headers; later empty and '#' lines are skipped,
   and the others read as digits, one blank, then text. It returns 0 on a bad line or no memory,
   leaving the messages stored so far in m for the caller to free. */
static int parse(lmshdl *m, char *buf, size_t len, int *numbered) {
  size_t cap = 0;
  char *p = buf, *end = buf + len;
  int first = 1;
  while (p < end) {
    char *nl = memchr(p, '\n', (size_t)(end - p));
    char *le = nl ? nl : end;
    size_t n = (size_t)(le - p);
    /* Drops the CR of a CRLF ending so both line endings parse alike. */
    if (n > 0 && p[n - 1] == '\r') n--;
    if (first) {
      if (n == 17 && memcmp(p, "DRXMSG 1 NUMBERED", 17) == 0) *numbered = 1;
      else if (n == 14 && memcmp(p, "DRXMSG 1 PLAIN", 14) == 0) *numbered = 0;
      else return 0;
      first = 0;
    } else if (n > 0 && p[0] != '#') {
      size_t i = 0;
      ub4 no = 0;
      while (i < n && p[i] >= '0' && p[i] <= '9' && i < 9) no = no * 10 + (ub4)(p[i++] - '0');
      if (i == 0 || i >= n || (p[i] != ' ' && p[i] != '\t')) return 0;
      /* Only one blank is skipped; further blanks belong to the text. */
      i++;
      int dup = 0;
      /* The first line with a number wins; later lines with that number are still checked for
         form, then dropped. */
      for (size_t k = 0; k < m->count; k++) if (m->msgs[k].no == no) dup = 1;
      if (!dup) {
        if (m->count == cap) {
          /* Capacity grows 32, 64, 128 and so on; on failure the old array stays in m->msgs. */
          size_t ncap = cap ? cap * 2 : 32;
          lmsmsg *nm = (lmsmsg *)realloc(m->msgs, ncap * sizeof *nm);
          if (nm == NULL) return 0;
          m->msgs = nm;
          cap = ncap;
        }
        char *text = unescape(p + i, n - i);
        if (text == NULL) return 0;
        m->msgs[m->count].no = no;
        m->msgs[m->count].text = text;
        m->count++;
      }
    }
    p = nl ? nl + 1 : end;
  }
  /* An empty buffer never clears first, so it counts as a failure. */
  return !first;
}

/* r->err stays 1 and NULL is returned on every failure; on success err is 0, numbered reflects the
   header, and the handle is returned. The unnamed arguments are ignored. */
void *lmsaicmt(lmsrec *r, int r1, const char *product, const char *facility, int r2, ub4 langid,
               lxhnd *h, void *work, int r3, int r4, int r5, int r6) {
  (void)r1; (void)r2; (void)h; (void)work; (void)r3; (void)r4; (void)r5; (void)r6;
  if (r == NULL) return NULL;
  r->err = 1;
  r->numbered = 0;
  r->path[0] = 0;
  const char *lang = lang_code(langid);
  char dir[MAX_PATH], fac[16];
  /* The facility must fit fac with its NUL, so at most 15 characters. */
  if (product == NULL || facility == NULL || lang == NULL || strlen(facility) >= sizeof fac) return NULL;
  if (!message_dir(product, dir, sizeof dir)) return NULL;
  size_t i = 0;
  /* Lowercases ASCII letters only; facility "DRX" with language 1 names drxus.msb in the message
     directory. */
  for (; facility[i]; i++) fac[i] = (char)(facility[i] >= 'A' && facility[i] <= 'Z' ? facility[i] + 32 : facility[i]);
  fac[i] = 0;
  if (snprintf(r->path, sizeof r->path, "%s\\%s%s.msb", dir, fac, lang) >= (int)sizeof r->path) return NULL;
  if (drx_standin_fail("lmsaicmt")) return NULL;
  size_t len = 0;
  char *buf = read_all(r->path, &len);
  if (buf == NULL) return NULL;
  lmshdl *m = (lmshdl *)calloc(1, sizeof *m);
  int numbered = 0;
  if (m == NULL || !parse(m, buf, len, &numbered)) {
    /* parse may have stored messages before failing, so they are freed with the handle. */
    if (m) { free_msgs(m); free(m); }
    free(buf);
    return NULL;
  }
  /* The messages hold copies made by unescape, so the file's buffer is no longer needed. */
  free(buf);
  m->rec = r;
  r->numbered = numbered;
  r->err = 0;
  return m;
}

void lmsacin(void *buf, int r1, int r2) { (void)buf; (void)r1; (void)r2; }

void lmsacbn(void *hdl, void *buf, int r) { (void)hdl; (void)buf; (void)r; }

const char *lmsagbf(void *hdl, ub4 no, int r1, int r2) {
  (void)r1; (void)r2;
  lmshdl *m = (lmshdl *)hdl;
  if (m == NULL) return NULL;
  if (!drx_standin_fail("lmsagbf"))
    for (size_t i = 0; i < m->count; i++)
      if (m->msgs[i].no == no) { m->rec->err = 0; return m->msgs[i].text; }
  m->rec->err = 1;
  return NULL;
}

void lmsatrm(void *hdl) {
  lmshdl *m = (lmshdl *)hdl;
  if (m == NULL) return;
  free_msgs(m);
  free(m);
}

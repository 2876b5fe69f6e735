#include "standin.h"

#include <windows.h>

#include <stdlib.h>
#include <string.h>

#define MAX_COUNTED 64

/* Holds at most 64 names, each cut to 63 characters. Names that differ only after character 63
   share one counter. */
static struct { char name[64]; unsigned long calls; } counted[MAX_COUNTED];

/* A name takes the first empty slot and counts from 1 there. Once all 64 slots are used, any new
   name gets 0. Counting happens only while DRX_STANDIN_FAIL is set and non-empty, because
   drx_standin_fail returns before it calls this function. */
static unsigned long next_call(const char *call) {
  for (int i = 0; i < MAX_COUNTED; i++) {
    if (counted[i].name[0] == 0) {
      strncpy(counted[i].name, call, sizeof counted[i].name - 1);
      return ++counted[i].calls;
    }
    if (strcmp(counted[i].name, call) == 0) return ++counted[i].calls;
  }
  return 0;
}

int drx_standin_fail(const char *call) {
  const char *list = getenv("DRX_STANDIN_FAIL");
  if (list == NULL || *list == 0 || call == NULL) return 0;
  size_t len = strlen(call);
  unsigned long this_call = next_call(call);
  const char *p = list;
  while (*p) {
    const char *end = strchr(p, ',');
    size_t n = end ? (size_t)(end - p) : strlen(p);
    /* An entry matches only if it is the name exactly or the name followed by ':'. For example,
       with "open:2,read", the call "open" fails on its second call only, "read" fails on every
       call, and "reader" never fails. */
    if (n >= len && strncmp(p, call, len) == 0) {
      if (n == len) return 1;
      if (p[len] == ':') {
        unsigned long want = strtoul(p + len + 1, NULL, 10);
        if (want == this_call) return 1;
      }
    }
    if (!end) break;
    p = end + 1;
  }
  return 0;
}

unsigned long drx_standin_delay(const char *call) {
  const char *list = getenv("DRX_STANDIN_DELAY");
  if (list == NULL || call == NULL) return 0;
  size_t len = strlen(call);
  for (const char *p = list; *p;) {
    const char *end = strchr(p, ',');
    size_t n = end ? (size_t)(end - p) : strlen(p);
    /* Only the "name:MS" form counts, and the first matching entry wins. The wait is capped at one
       minute, so "x:90000" gives 60000. */
    if (n > len && strncmp(p, call, len) == 0 && p[len] == ':') {
      unsigned long ms = strtoul(p + len + 1, NULL, 10);
      return ms > 60000 ? 60000 : ms;
    }
    if (!end) break;
    p = end + 1;
  }
  return 0;
}

static int is_separator(char ch) { return ch == '\\' || ch == '/'; }

/* The rule of common/paths.h (IsFullPath), for the stand-ins written in C. */
int drx_full_path(const char *p) {
  if (p == NULL) return 0;
  /* A share needs two separators and then a non-separator. "\\srv" is full, while "\\" and "\\\x"
     are not. */
  if (is_separator(p[0]) && is_separator(p[1])) return p[2] != 0 && !is_separator(p[2]);
  int letter = (p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z');
  return letter && p[1] == ':' && is_separator(p[2]);
}

int drx_exact_ansi(const wchar_t *text, int len) {
  /* Under the UTF-8 code page, and for empty text, every text converts exactly. */
  if (len <= 0 || GetACP() == CP_UTF8) return 1;
  BOOL lost = FALSE;
  /* With best-fit mapping turned off, a character the code page cannot hold sets lost instead of
     becoming a look-alike letter. */
  int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, len, NULL, 0, NULL, &lost);
  return n > 0 && !lost;
}

int drx_env_exact_ansi(const wchar_t *name) {
  DWORD need = GetEnvironmentVariableW(name, NULL, 0);
  /* An unset variable gives a need of 0, which counts as exact. A failed allocation also counts as
     exact. */
  if (need == 0) return 1;
  WCHAR *value = (WCHAR *)malloc(need * sizeof(WCHAR));
  if (value == NULL) return 1;
  DWORD n = GetEnvironmentVariableW(name, value, need);
  /* A second read that returns need or more means the value grew between the two reads. That case,
     like a failed read, counts as exact. */
  int exact = n == 0 || n >= need || drx_exact_ansi(value, (int)n);
  free(value);
  return exact;
}

#include "standin.h"

#include <stdlib.h>
#include <string.h>

#define MAX_COUNTED 64

static struct { char name[64]; unsigned long calls; } counted[MAX_COUNTED];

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
  if (is_separator(p[0]) && is_separator(p[1])) return p[2] != 0 && !is_separator(p[2]);
  int letter = (p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z');
  return letter && p[1] == ':' && is_separator(p[2]);
}

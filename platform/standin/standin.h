/* What every stand-in library shares: fault injection (used by the tests
 * only) and the full-path rule.
 *
 * Fault injection:
 * DRX_STANDIN_FAIL is a comma-separated list of call names; "name" fails
 * every call of that name, "name:N" only its N-th call (counted from 1). */
#ifndef DRX_STANDIN_H
#define DRX_STANDIN_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

int drx_standin_fail(const char *call);

/* DRX_STANDIN_DELAY is a comma-separated list of "name:MS": the named call
 * waits MS milliseconds before it does its work, so that a test can see
 * what a caller has done by then. The wait of a call, 0 when none. */
unsigned long drx_standin_delay(const char *call);

/* A path that says where it is by itself: a drive and its root (C:\), or
 * a share (\\server\..., \\?\..., \\.\...). A relative, drive-relative
 * (C:x) or rooted (\x) path names another place for every current
 * directory or drive, and a third slash (\\\x) names no server. The rule
 * of common/paths.h, for the stand-ins written in C. */
int drx_full_path(const char *path);

/* Names outside the ANSI code page. An ANSI call hands back '?' or a
 * look-alike letter (an 's' for an acute 's') for a character the code
 * page cannot hold: the name it gives is another one. True when the
 * UTF-16 text of len characters converts exactly, and always under the
 * UTF-8 code page. */
int drx_exact_ansi(const wchar_t *text, int len);
/* The same for an environment variable's value; true when it is unset
 * or cannot be read whole. */
int drx_env_exact_ansi(const wchar_t *name);

#ifdef __cplusplus
}
#endif

#endif

/* Fault injection for the stand-in libraries, used by the tests only.
 * DRX_STANDIN_FAIL is a comma-separated list of call names; "name" fails
 * every call of that name, "name:N" only its N-th call (counted from 1). */
#ifndef DRX_STANDIN_H
#define DRX_STANDIN_H

#ifdef __cplusplus
extern "C" {
#endif

int drx_standin_fail(const char *call);

/* DRX_STANDIN_DELAY is a comma-separated list of "name:MS": the named call
 * waits MS milliseconds before it does its work, so that a test can see
 * what a caller has done by then. The wait of a call, 0 when none. */
unsigned long drx_standin_delay(const char *call);

#ifdef __cplusplus
}
#endif

#endif

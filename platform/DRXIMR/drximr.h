/* The product's disk-stamping library, DRXIMR.dll. Programs load it at run
 * time and take its entry points by ordinal only (DRXIMR_ORD_*); the
 * library exports no names.
 *
 * A session is opaque. stamp_first starts a walk over the partitions and
 * always stores a session, also when it fails; a new stamp_first replaces
 * the caller's session without ending the old one, and stamp_close ends
 * the last one. The most recent failure of any entry point is kept for
 * stamp_error_text, which accepts any session, stale or NULL.
 *
 * Stand-in only: the partitions and their stamps live in a text "disk
 * table" named by DRXIMR_DISKS (default: drximr_disks.txt beside the DLL),
 * one partition a line, '#' comments and blank lines ignored:
 *     <device> <size_mb> free|data|busy [<stamp>]
 * DRXIMR_LOG names a file that receives one line per call, and the shared
 * stand-in setting DRX_STANDIN_FAIL=<entry>[:<n>] makes calls fail. */
#ifndef DRXIMR_H
#define DRXIMR_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The part of a disk record that the library fills: the first 224 bytes
 * of the caller's record. Every text is NUL-terminated inside its field;
 * the library never writes at or past offset 224. */
typedef struct DrxImrRecord {
  char     label[33];    /* the stamp, at most 32 characters, "" when none */
  char     status[32];   /* status text */
  char     device[143];  /* "\Device\Harddisk<d>\Partition<p>" */
  uint64_t size_mb;
  int32_t  state;        /* DRXIMR_STATE_* or any other value for free */
  int32_t  reserved;
} DrxImrRecord;

#define DRXIMR_RECORD_SIZE 224
#define DRXIMR_LABEL_MAX 32
#define DRXIMR_NAME_BUFFER 40
#define DRXIMR_ERROR_BUFFER 4096

#define DRXIMR_STATE_FREE 0
#define DRXIMR_STATE_NOT_AVAILABLE 1
#define DRXIMR_STATE_EXISTING_DATA 2
#define DRXIMR_STATE_STAMPED 3

/* Results of stamp_first and stamp_next; any other value is an error. */
#define DRXIMR_FILLED 0
#define DRXIMR_NO_MORE 1

/* Ordinals of the entry points. */
#define DRXIMR_ORD_RUN 4
#define DRXIMR_ORD_FIRST 5
#define DRXIMR_ORD_NEXT 6
#define DRXIMR_ORD_GENERATE_NAME 7
#define DRXIMR_ORD_CHECK_LABEL 8
#define DRXIMR_ORD_ERROR_TEXT 9
#define DRXIMR_ORD_CLOSE 10

/* argv: "<program>", then "-add" ["-force"] (device label)..., or
 * "-delete" label...; validated as a whole and applied all or nothing.
 * -1 on failure, 0 when done. */
typedef int (*drximr_run_fn)(void *session, int argc, char **argv);
/* reserved must be 0. */
typedef int (*drximr_first_fn)(void **session, int reserved, DrxImrRecord *record);
typedef int (*drximr_next_fn)(void *session, DrxImrRecord *record);
/* name: DRXIMR_NAME_BUFFER bytes, empty at the start of a walk and passed
 * back unchanged on the next call of the same walk. 0 when a name was
 * made. */
typedef int (*drximr_generate_name_fn)(void *session, const char *prefix, char *name);
/* Non-zero when the label is not acceptable. */
typedef int (*drximr_check_label_fn)(void *session, const char *label);
/* Copies the last error's text, truncated to size - 1, NUL-terminated. */
typedef char *(*drximr_error_text_fn)(void *session, char *buffer, int size);
typedef int (*drximr_close_fn)(void *session);

#ifdef __cplusplus
}
#endif

#endif

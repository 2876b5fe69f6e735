// dataembed: the catalog of data files, and the phases that list it,
// generate the data library's source and store the files into the
// built library.
#pragma once

#include <stdio.h>

#include "zpi.h"

// The format checks of this program's own helpers, which format with the
// C library's vsnprintf (the client library's output has its own).
#if defined(__MINGW_PRINTF_FORMAT)
#define DATAEMBED_PRINTF(f, a) __attribute__((format(__MINGW_PRINTF_FORMAT, f, a)))
#elif defined(__GNUC__)
#define DATAEMBED_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define DATAEMBED_PRINTF(f, a)
#endif

#define DATAEMBED_MAX_FILES 4096
#define DATAEMBED_MAX_PATH 8192

struct dataembedCatalog {
  char *names[DATAEMBED_MAX_FILES];
  ub4 sizes[DATAEMBED_MAX_FILES];
  ub4 count;
};

// ---------------------------------------------------------------- catalog.cpp
// Builds the catalog from a blank-separated directory list (modified in
// place) and an optional extension list. Fatal errors exit.
void dataembedScanPathList(char *list, const char *exts, dataembedCatalog *cat);
void dataembedFreeCatalog(dataembedCatalog *cat);
// Directory of the time-zone file of kind (1 small, 2 large) relative to
// the product home, its file name and size. Fatal errors exit.
void dataembedTZPath(int kind, char *dir, size_t dir_size, char *name, size_t name_size, ub4 *size);
// The identity of a file or directory: the volume and the file's index
// on it.
struct dataembedFileId {
  ub8 volume, index;
};
// ---------------------------------------------------------------- filesystem.cpp
// The identity of an existing file or directory (through links); 0 when
// it cannot be read.
int dataembedDirectoryId(const char *path, dataembedFileId *id);
// 1 when a name a listing handed back lost characters the ANSI code page
// has no byte for (they come back as '?'): walked or opened, it would be
// taken as a pattern.
int dataembedLostName(const char *name);
inline int dataembedSameId(const dataembedFileId *a, const dataembedFileId *b) {
  return a->volume == b->volume && a->index == b->index;
}
// The -d phase.
void dataembedDirectory(int argc, char **argv);
// The numbered error stack of a platform error record, into text (512).
void dataembedFormatError(const drxerr *err, char *text, size_t size);
void dataembedPrintError(const drxerr *err);
void dataembedClearError(drxerr *err);
// Fills a record for a failure that no library call reported.
void dataembedFillError(drxerr *err, sb4 status, sb4 oserr, const char *op, const char *loc, const char *info);

// ---------------------------------------------------------------- create.cpp
void dataembedCreate(int argc, char **argv);

// ---------------------------------------------------------------- store.cpp
void dataembedStore(int argc, char **argv);

// ---------------------------------------------------------------- faults.cpp
// Ends the program with 1 on any unhandled fault, with a line on
// standard error.
void dataembedGuardFaults(void);

// ---------------------------------------------------------------- report.cpp
// -t (full_paths 0) and -v (1); returns the exit code.
int dataembedReport(int full_paths);

// The array's marker: its first four words, little-endian in the library.
inline constexpr ub4 dataembedMarker[4] = {0x97C6DEDDu, 0xAEE8D7ACu, 0xEDA80000u, 0x00000001u};
inline constexpr size_t dataembedMarkerBytes = sizeof dataembedMarker;
// Byte k of the marker as it lies in the library file.
inline ub1 dataembedMarkerByte(size_t k) { return (ub1)(dataembedMarker[k / 4] >> (8 * (k % 4))); }

// Rounds up to a multiple of 8.
inline ub8 dataembedRound8(ub8 x) { return (x + 7) & ~(ub8)7; }

// The bytes of the array that holds the catalog's files at the given
// sizes: header, records, names and contents, each padded to 8.
ub8 dataembedArrayBytes(const dataembedCatalog *cat, const ub4 *sizes);
// The largest array one data library holds: the largest multiple of 8
// that a signed 32-bit number carries.
#define DATAEMBED_MAX_ARRAY_BYTES 0x7FFFFFF8u

// A file whose size is no longer the one its listing reported.
#define DATAEMBED_SIZE_MESSAGE "Error: File %s, index number %d has size = %d, but ftell returns %d\n"

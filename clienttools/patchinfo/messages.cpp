// The numbered messages and every kind of output, through the file layer.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "drxgeneric.h"
#include "ksptchutl.h"

namespace patchinfo {
namespace {

// This is the message for KSPTCHUTL_USAGE. It goes to standard output through ksptchutl_usage, not
// to the error stream.
const char kUsage[] =
    "\nUsage: \n\n  Print memory requirements for an online patch:\n\n"
    "    patchinfo memoryreqs <patch-file-name> [-c <connect-string>] [-p]\n\n"
    "  Where:\n\n"
    "    -c <connect-string>      - DBA connect string\n"
    "    -p                       - Prompt for password\n\n";

// Index = code + 254.
const char* const kMessages[45] = {
    "",                                                   // -254
    "lpminit() failed",                                   // -253
    "lxinit() failed",                                    // -252
    "out of memory",                                      // -251
    "unrecognized command line",                          // -250
    "unrecognized command verb",                          // -249
    "unrecognized command option",                        // -248
    "expecting parameter for",                            // -247
    "too many arguments on the command line",             // -246
    "patch file name is not specified",                   // -245
    kUsage,                                               // -244
    "can not parse connection string",                    // -243
    "can not create ZPI environment",                     // -242
    "can not create ZPI handle",                          // -241
    "not connected to the database",                      // -240
    "SELECT returned more than one row",                  // -239
    "Password: ",                                         // -238
    "WARNING",                                            // -237
    "ERROR",                                              // -236
    "INFO",                                               // -235
    "can not connect to the database",                    // -234
    "can not determine number of Drovix processes",       // -233
    "can not determine patch state",                      // -232
    "file name is too long",                              // -231
    "can not determine patch memory requirements",        // -230
    "permission denied",                                  // -229
    "file does not exist",                                // -228
    "internal error",                                     // -227
    "memory requirements are for the patch installed on the server",  // -226
    "", "", "", "", "", "", "", "",                       // -225 .. -218
    "Online patch '%s' is currently using estimated\n%u%s of system virtual memory.\n",  // -217
    "Online patch '%s' will use estimated\n%u%s of system virtual memory.\n",            // -216
    "", "",                                               // -215, -214
    "MEMUSAGE=%u%s\n",                                    // -213
    "MEMUSAGE=estimated %u%s\n",                          // -212
    "", "",                                               // -211, -210
};

// A line cut at the end of its buffer still ends in a line end.
void keep_line_end(char* buf, size_t size, int len) {
  // skgoprint returns the length it wrote, cut at size - 1, so a result of exactly size - 1 is
  // taken as cut and its last character becomes a line end. For example, a 2000-character report
  // in a 1024-byte buffer returns 1023, and buf[1022] becomes '\n'. A text that fits exactly is
  // treated the same way.
  if (len > 0 && (size_t)len == size - 1 && buf[len - 1] != '\n') buf[len - 1] = '\n';
}

}  // namespace

const char* ksptchutl_message(int32_t code) {
  // Codes outside -254..-210 give an empty text instead of reading past the table. Inside the
  // range, -217 reads index 37, the server sentence.
  if (code < KSPTCHUTL_NONE || code > KSPTCHUTL_LAST) return "";
  return kMessages[code - KSPTCHUTL_NONE];
}

bool ksptchutl_write_out(ksptchutl_context* ctx, const char* text) {
  const size_t n = strlen(text);
  // This is true only when the write layer reports every byte written. ksptchutl_memoryreqs relies
  // on that to turn a lost result line into KSPTCHUTL_INTERNAL.
  return lfiwr(ctx->lfi, lfistdout(ctx->lfi), text, n) == (long)n;
}

void ksptchutl_write_err(ksptchutl_context* ctx, const char* text) {
  // The result of the write is not looked at: there is nowhere left to report a failure to write
  // an error.
  lfiwr(ctx->lfi, lfistderr(ctx->lfi), text, strlen(text));
}

void ksptchutl_usage(ksptchutl_context* ctx) { ksptchutl_write_out(ctx, ksptchutl_message(KSPTCHUTL_USAGE)); }

void ksptchutl_report(ksptchutl_context* ctx, int32_t label, int32_t message, const ksptchutl_error_record* rec) {
  char buf[1024];
  // With a record the line reads "WARNING: can not connect to the database: " followed by the
  // record's text. Without one, it ends after the message.
  int n = rec ? skgoprint(buf, sizeof buf, "%s: %s: %s\n", ksptchutl_message(label), ksptchutl_message(message), rec->text)
              : skgoprint(buf, sizeof buf, "%s: %s\n", ksptchutl_message(label), ksptchutl_message(message));
  keep_line_end(buf, sizeof buf, n);
  ksptchutl_write_err(ctx, buf);
}

void ksptchutl_warning(ksptchutl_context* ctx, int32_t message, const ksptchutl_error_record* rec) {
  ksptchutl_report(ctx, KSPTCHUTL_WARNING, message, rec);
}

void ksptchutl_error(ksptchutl_context* ctx, int32_t message, const ksptchutl_error_record* rec) {
  ksptchutl_report(ctx, KSPTCHUTL_ERROR, message, rec);
}

// This prints "INFO: memory requirements are for the patch installed on the server", with no
// record.
void ksptchutl_info(ksptchutl_context* ctx) { ksptchutl_report(ctx, KSPTCHUTL_INFO, KSPTCHUTL_FROM_SERVER, nullptr); }

void ksptchutl_debug(ksptchutl_context* ctx, const char* fmt, ...) {
  if (!ctx->debug) return;
  // One static buffer serves every call, and each call overwrites it before it is written out.
  static char buf[16384];
  const size_t head = strlen("DEBUG: ");
  memcpy(buf, "DEBUG: ", head);
  va_list ap;
  va_start(ap, fmt);
  // Tracing the sizes: vsnprintf may fill at most 16376 bytes after the 7-byte head. len is then
  // capped at 7 + 16375 = 16382, which leaves buf[16382] for the newline and buf[16383] for the
  // terminator. A formatting failure (n < 0) writes just "DEBUG: " and a newline.
  int n = vsnprintf(buf + head, sizeof buf - head - 1, fmt, ap);
  va_end(ap);
  size_t len = head + (n < 0 ? 0 : std::min<size_t>((size_t)n, sizeof buf - head - 2));
  buf[len++] = '\n';
  buf[len] = 0;
  ksptchutl_write_err(ctx, buf);
}

void ksptchutl_parse_error(ksptchutl_context* ctx, int32_t message, const char* arg) {
  char buf[2048];
  // With an argument the line reads "ERROR: unrecognized command option '-x'." and without one
  // "ERROR: patch file name is not specified.", each ended by a newline.
  int n = arg ? skgoprint(buf, sizeof buf, "%s: %s '%s'.\n", ksptchutl_message(KSPTCHUTL_ERROR), ksptchutl_message(message), arg)
              : skgoprint(buf, sizeof buf, "%s: %s.\n", ksptchutl_message(KSPTCHUTL_ERROR), ksptchutl_message(message));
  keep_line_end(buf, sizeof buf, n);
  ksptchutl_write_err(ctx, buf);
}

void* ksptchutl_alloc(ksptchutl_context* ctx, size_t size) {
  // The context starts zeroed, so before ksptchutl_init sets the heap every allocation returns
  // null.
  if (ctx->heap == nullptr) return nullptr;
  return lmmmalloc(ctx->heapctx, ctx->heap, size, 0, "ksptchutl.c", 458);
}

void ksptchutl_free(ksptchutl_context* ctx, void* p) {
  // A null pointer, or a context without a heap, is ignored, so callers may free what they never
  // got.
  if (ctx->heap == nullptr || p == nullptr) return;
  lmmfree(ctx->heapctx, ctx->heap, p, 0);
}

}  // namespace patchinfo

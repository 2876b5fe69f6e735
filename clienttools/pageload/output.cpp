// Diagnostics and server messages, written through the file layer.
#include <cstring>

#include "pageload.h"

namespace pageload {

// Writes exactly strlen(text) bytes and adds no newline, so callers end their own texts with "\n"
// where they want a line break.
void pageload_err(Context* ctx, const char* text) {
  lfiwr(ctx->lfi, lfistderr(ctx->lfi), text, strlen(text));
}

void pageload_out(Context* ctx, const char* text) {
  lfiwr(ctx->lfi, lfistdout(ctx->lfi), text, strlen(text));
}

// "<name>": <what>
void pageload_err_quoted(Context* ctx, const char* name, const char* what) {
  lfistrm* err = lfistderr(ctx->lfi);
  lfiwr(ctx->lfi, err, "\"", 1);
  lfiwr(ctx->lfi, err, name, strlen(name));
  lfiwr(ctx->lfi, err, "\"", 1);
  lfiwr(ctx->lfi, err, what, strlen(what));
}

// Reads only the first record on the error handle, cut to kErrorText bytes. If that read fails, a
// fixed text is written instead of the server's.
void pageload_report_error(Context* ctx) {
  char text[kErrorText];
  sb4 code = 0;
  text[0] = 0;
  if (ZPIErrorGet(ctx->err, 1, nullptr, &code, text, sizeof text, ZPI_HTYPE_ERROR) != ZPI_SUCCESS) {
    pageload_err(ctx, "Failed to retrieve ZPI error message.");
    return;
  }
  pageload_err(ctx, text);
}

}  // namespace pageload

// Loading one page file: read it in 2000-byte chunks, execute the block
// once, route the server's message.
#include <cstring>

#include "pageload.h"

namespace pageload {
namespace {

// Reads the whole file into the chunk slots. kFailed after a read error:
// a truncated page is never sent.
Step read_content(Context* ctx, lfifil* file, const char* name) {
  ub4 count = 0;
  for (;;) {
    if (count == ctx->capacity) {
      Step grown = pageload_grow(ctx);
      if (grown != Step::kOk) return grown;
    }
    long got = lfird(ctx->lfi, file, ctx->content + (size_t)count * kChunk, kChunk);
    if (got == 0) break;
    if (got < 0) {
      pageload_err_quoted(ctx, name, ": failed to read file\n");
      return Step::kFailed;
    }
    ctx->indicators[count] = 0;
    ctx->lengths[count] = (ub2)got;
    count++;
  }
  ctx->chunks_used = count;
  return Step::kOk;
}

void route_message(Context* ctx) {
  if (ctx->message_ind < 0) return;
  bool to_out = ctx->is_error_ind < 0 || ctx->is_error[0] == '0';
  if (to_out) pageload_out(ctx, ctx->message);
  else pageload_err(ctx, ctx->message);
}

}  // namespace

Step pageload_load_page(Context* ctx, const char* name, bool as_typed) {
  if (strlen(name) >= sizeof ctx->page_name) {
    pageload_err_quoted(ctx, name, ": page name is too long\n");
    return Step::kFailed;
  }
  // Another file, or no file at all: what was typed is not opened.
  if (!as_typed) {
    pageload_err_quoted(ctx, name, ": failed to open file\n");
    return Step::kFailed;
  }
  lfinam* fname = lfimknam(ctx->lfi, nullptr, name, nullptr, 1);
  lfifil* file = fname ? lfilini(ctx->lfi, LFI_ACCESS_READ, 1, LFI_TYPE_BYTES, 0xe000, 1, "QSP File") : nullptr;
  Step result = Step::kOk;
  if (fname == nullptr || file == nullptr || lfiopn(ctx->lfi, file, fname) != 0) {
    pageload_err_quoted(ctx, name, ": failed to open file\n");
    result = Step::kFailed;
  } else {
    strcpy(ctx->page_name, name);
    result = read_content(ctx, file, name);
    if (result == Step::kOk) {
      ctx->message[0] = 0;
      ctx->message_ind = -1;
      ctx->is_error[0] = 0;
      ctx->is_error_ind = -1;
      if (ZPIStmtExecute(ctx->svc, ctx->stmt, ctx->err, 1, 0, nullptr, nullptr, 0) != ZPI_SUCCESS) {
        pageload_report_error(ctx);
        result = Step::kFailed;
      } else {
        route_message(ctx);
      }
    }
  }
  if (file) lficls(ctx->lfi, file);
  if (fname) lfifno(ctx->lfi, fname);
  return result;
}

}  // namespace pageload

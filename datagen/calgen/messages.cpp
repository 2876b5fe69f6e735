// The parser context's buffers and the compiler's numbered messages.
#include <stdlib.h>
#include <string.h>

#include "lxe.h"

// Size of the message buffer that is bound to the opened message handle at the end of
// lxeInitContext.
#define LXE_MSG_BUF 2048
#define LXE_TOK_START 31
#define LXE_LINE_START 255

// Maps each message number to its arguments, one letter per conversion in order: 'd' for an int,
// 's' for a string; lxeGetMessage refuses numbers missing here.
static const struct {
  ub4 no;
  const char *signature;
} kSignatures[] = {
    {150, "d"}, {151, "d"}, {152, "sdd"}, {153, "dd"}, {154, "dd"}, {200, ""}, {201, "sdd"},
    {202, "dd"}, {204, ""}, {206, "sd"}, {207, "s"}, {208, ""}, {209, "sd"}, {210, ""},
};

const char *lxeMessageSignature(ub4 n) {
  for (const auto &s : kSignatures)
    if (s.no == n) return s.signature;
  return nullptr;
}

// Walks every conversion in text, skipping flags, width and precision, and returns 0 on any
// conversion other than d, i or s; "%%" uses no argument, so "token %s at %d%%" fits "sd".
int lxeFormatFits(const char *text, const char *signature) {
  size_t used = 0;
  for (const char *p = text; *p; p++) {
    if (*p != '%') continue;
    p++;
    if (*p == '%') continue;
    while (*p != 0 && strchr("-+ #0", *p) != nullptr) p++;
    while (*p >= '0' && *p <= '9') p++;
    if (*p == '.') {
      p++;
      while (*p >= '0' && *p <= '9') p++;
    }
    char want;
    if (*p == 'd' || *p == 'i') want = 'd';
    else if (*p == 's') want = 's';
    else return 0;  // "*", length modifiers, other conversions, or "%" at the end
    // More conversions than letters meets the signature's terminator here and is refused, so a
    // text never reads more arguments than it is given.
    if (signature[used] != want) return 0;
    used++;
  }
  return 1;
}

int lxeInitContext(lxeContext *ctx, lxhnd *h, lxeReader reader, const lxeAllocator *alloc) {
  ctx->h = h;
  ctx->reader = reader;
  ctx->alloc = *alloc;
  // ctx->err and ctx->msg are read before this function sets them, so a caller must pass them null
  // or valid.
  if (ctx->err == nullptr) ctx->err = stderr;
  ctx->msg_buf = (ub1 *)ctx->alloc.allocate(LXE_MSG_BUF);
  ctx->tok = (ub1 *)ctx->alloc.allocate(LXE_TOK_START);
  ctx->line = (ub1 *)ctx->alloc.allocate(LXE_LINE_START);
  if (!ctx->msg_buf || !ctx->tok || !ctx->line) {
    lxeTermContext(ctx);
    fputs("Out of memory\n", ctx->err);
    return 0;
  }
  char work[64];
  ctx->langid = lxhLaToId("", 0, work, 1, h);
  ctx->tok_size = LXE_TOK_START;
  ctx->line_size = LXE_LINE_START;
  memset(ctx->tok, 0, ctx->tok_size);
  memset(ctx->line, 0, ctx->line_size);
  lxmopen(&ctx->tok_cur, ctx->tok_size, ctx->tok, h, 1);
  lxmopen(&ctx->line_cur, ctx->line_size, ctx->line, h, 0);
  ctx->need_line = 1;
  ctx->fold = 1;
  ctx->kind = 0;
  char area[256];
  ctx->msg = lmsaicmt(&ctx->msg_rec, 0, "nls", "LXE", 0, ctx->langid, h, area, 0, 0, 0, 0);
  // msg is closed and nulled before lxeTermContext so that lmsatrm runs only once.
  if (ctx->msg_rec.err != 0 || ctx->msg == nullptr) {
    if (ctx->msg) lmsatrm(ctx->msg);
    ctx->msg = nullptr;
    lxeTermContext(ctx);
    fputs("Cannot find message file\n", ctx->err);
    return 0;
  }
  lmsacin(ctx->msg_buf, 8, 1);
  lmsacbn(ctx->msg, ctx->msg_buf, 0);
  return 1;
}

void lxeTermContext(lxeContext *ctx) {
  if (ctx->msg_buf) ctx->alloc.release(ctx->msg_buf);
  if (ctx->tok) ctx->alloc.release(ctx->tok);
  if (ctx->line) ctx->alloc.release(ctx->line);
  // Pointers are nulled so a second call releases nothing twice.
  ctx->msg_buf = ctx->tok = ctx->line = nullptr;
  if (ctx->msg) lmsatrm(ctx->msg);
  ctx->msg = nullptr;
}

int lxeGetMessage(lxeContext *ctx, ub4 n) {
  ctx->msg_ok = 0;
  ctx->msg_text[0] = 0;
  const char *text = ctx->msg ? lmsagbf(ctx->msg, n, 0, 0) : nullptr;
  const char *signature = lxeMessageSignature(n);
  if (ctx->msg_rec.err != 0 || text == nullptr || signature == nullptr ||
      !lxeFormatFits(text, signature)) {
    fprintf(ctx->err, "Fatal error reading %s message file\n", "LXE");
    return 0;
  }
  // Number 201 becomes "LXE-00201: " before the text.
  if (ctx->msg_rec.numbered)
    snprintf(ctx->msg_text, sizeof ctx->msg_text, "%s-%05d: %s", "LXE", (int)n, text);
  else
    snprintf(ctx->msg_text, sizeof ctx->msg_text, "%s", text);
  // Truncation to sizeof msg_text can leave a trailing "%" or half a conversion, so the cut text
  // is checked again.
  if (!lxeFormatFits(ctx->msg_text, signature)) {  // cut inside a conversion
    ctx->msg_text[0] = 0;
    fprintf(ctx->err, "Fatal error reading %s message file\n", "LXE");
    return 0;
  }
  ctx->msg_ok = 1;
  return 1;
}

void lxeReport(lxeContext *ctx, ub4 n, ...) {
  if (!lxeGetMessage(ctx, n)) return;
  char out[256];
  va_list ap;
  va_start(ap, n);
  // The caller's arguments must match the signature of n; output longer than 255 bytes is cut.
  vsnprintf(out, sizeof out, ctx->msg_text, ap);
  va_end(ap);
  fprintf(ctx->err, "%s\n", out);
}

// The calendar lexer on arbitrary definition text. The first byte picks
// the character set (bit 0: UTF-8), the rest is the file.
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <cstddef>
#include <cstdint>

#include "fake_nls.h"
#include "lxe.h"

namespace {

bool KnownKind(int kind) {
  if (kind == LXE_TOK_BAD || kind == LXE_TOK_IDENT || kind == LXE_TOK_KEYWORD || kind == LXE_TOK_STRING ||
      kind == LXE_TOK_EOF || kind == LXE_TOK_NUMBER || kind == LXE_TOK_LITERAL)
    return true;
  if (kind >= LXE_TOK_CONCAT && kind <= LXE_TOK_POWER) return true;
  return kind > 0 && kind < 0x80 && ispunct(kind);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  bool multibyte = data[0] & 1;
  const uint8_t *text = data + 1;
  size_t len = size - 1;
  // A NUL ends the input; CR before LF is dropped by the reader.
  const void *nul = memchr(text, 0, len);
  size_t used = nul ? (size_t)(static_cast<const uint8_t *>(nul) - text) : len;
  size_t lines = 0;
  for (size_t i = 0; i < used; i++) lines += text[i] == '\n';
  // A text that starts with a UTF-16 byte-order mark is refused unread.
  bool utf16 = used >= 2 && ((text[0] == 0xFF && text[1] == 0xFE) || (text[0] == 0xFE && text[1] == 0xFF));
  if (utf16) lines = 0;

  fake_nls::Context context(multibyte, text, len);
  lxeContext *ctx = context.get();
  ctx->in = slxefop("", "rb", ".nlt");
  ctx->keywords = lxeKeywords;
  ctx->keyword_count = lxeKeywordCount;
  ctx->keyword_lookup = lxeFindKeyword;
  lxeStart(ctx);

  ub2 last_line = 0;
  for (size_t n = 0;; n++) {
    if (n > len + 1) __builtin_trap();  // every token but the last takes a character
    lxeNextToken(ctx);
    if (!KnownKind(ctx->kind)) __builtin_trap();
    if (ctx->tok_len >= ctx->tok_size || ctx->tok[ctx->tok_len] != 0) __builtin_trap();
    if (strlen(reinterpret_cast<const char *>(ctx->tok)) > ctx->tok_len) __builtin_trap();
    if ((ctx->kind == LXE_TOK_IDENT || ctx->kind == LXE_TOK_KEYWORD) && ctx->tok_len > 30) __builtin_trap();
    if (ctx->kind == LXE_TOK_STRING && ctx->tok_len > 254) __builtin_trap();
    if (ctx->kind == LXE_TOK_KEYWORD) {
      size_t k = 0;
      while (k < lxeKeywordCount && strcmp(lxeKeywords[k].text, reinterpret_cast<const char *>(ctx->tok)) != 0) k++;
      if (k == lxeKeywordCount || lxeKeywords[k].id != ctx->keyword_id) __builtin_trap();
    }
    if (ctx->tok_line < last_line || ctx->tok_col < 1) __builtin_trap();
    if (ctx->tok_line > lines) __builtin_trap();
    last_line = ctx->tok_line;
    if (ctx->kind == LXE_TOK_EOF) break;
  }
  // The text is read to its end (or its first NUL), every line of it,
  // even where a malformed multibyte character runs into a line end.
  if (ctx->lineno != lines) __builtin_trap();
  if (utf16 && !ctx->failed) __builtin_trap();

  slxcfct(ctx->in);
  return 0;
}

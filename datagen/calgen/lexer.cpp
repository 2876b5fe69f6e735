// Characters line by line, and the tokens of the definition language.
#include <string.h>

#include "lxe.h"

#define LXE_IDENT_MAX 30
#define LXE_STRING_MAX 254

static size_t grown(size_t size) {
  size_t step = size / 2;
  return size + (step ? step : 1);
}

static int char_width(const lxeContext *ctx, ub4 wc) {
  if (ctx->h && (ctx->h->csform == 3 || ctx->h->csform == 4)) return wc < 0x10000 ? 2 : 4;
  return wc < 0x100 ? 1 : wc < 0x10000 ? 2 : wc < 0x1000000 ? 3 : 4;
}

// Reads the next input line into the line buffer: up to and including
// the line end, or up to the end of input (or a 0 character), where a 0
// closes the line. The cursor covers the line and its closing 0 only, so
// that no character takes in bytes of an earlier, longer line.
static int read_line(lxeContext *ctx) {
  size_t n = 0;
  for (;;) {
    int c = ctx->reader(ctx->in);
    if (n + 1 >= ctx->line_size) {
      size_t size = grown(ctx->line_size);
      ub1 *line = (ub1 *)ctx->alloc.reallocate(ctx->line, size);
      if (line == nullptr) {
        lxeReport(ctx, LXE_MSG_MEMORY);
        ctx->failed = 1;
        ctx->at_eof = 1;  // nothing more can be read
        return 0;
      }
      ctx->line = line;
      ctx->line_size = size;
    }
    if (c <= 0) {
      ctx->line[n] = 0;
      ctx->line_ends_input = 1;
      break;
    }
    ctx->line[n++] = (ub1)c;
    if (c == '\n') {
      ctx->line[n] = 0;
      ctx->line_ends_input = 0;
      break;
    }
  }
  if (ctx->first_line) {
    ctx->first_line = 0;
    // A byte-order mark: UTF-8's (an editor's "UTF-8 with BOM") is
    // passed over; UTF-16's (what a Windows shell's redirection writes)
    // marks a text no character set of the compiler reads.
    if (n >= 3 && ctx->line[0] == 0xEF && ctx->line[1] == 0xBB && ctx->line[2] == 0xBF) {
      memmove(ctx->line, ctx->line + 3, n + 1 - 3);
      n -= 3;
    } else if (n >= 2 && ((ctx->line[0] == 0xFF && ctx->line[1] == 0xFE) ||
                          (ctx->line[0] == 0xFE && ctx->line[1] == 0xFF))) {
      lxeReport(ctx, LXE_MSG_ENCODING);
      ctx->failed = 1;
      ctx->at_eof = 1;
      return 0;
    }
  }
  lxmopen(&ctx->line_cur, n + 1, ctx->line, ctx->h, 0);
  ctx->need_line = 0;
  return 1;
}

// At the end of a line's cursor: the end of input, unless the line's end
// was taken in by a malformed multibyte character; then it stands for
// that line end.
static int line_end_taken(const lxeContext *ctx, ub4 c) { return c == 0 && !ctx->line_ends_input; }

// The next character without taking it; a line end shows as a blank.
static ub4 peek(lxeContext *ctx) {
  if (ctx->at_eof) return 0;
  if (ctx->need_line && !read_line(ctx)) return 0;
  ub4 c = lxmc2wx(&ctx->line_cur, ctx->h);
  if (line_end_taken(ctx, c)) c = '\n';
  ctx->peek_state = c == 0 ? LXE_PEEK_EOF : c == '\n' ? LXE_PEEK_LINE_END : LXE_PEEK_CHAR;
  return c == '\n' ? ' ' : c;
}

// Takes the next character into ctx->cur.
static void take(lxeContext *ctx) {
  ctx->peek_state = LXE_PEEK_NONE;
  ctx->line_end = 0;
  if (!ctx->at_eof && ctx->need_line && !read_line(ctx)) ctx->at_eof = 1;
  ub4 c = ctx->at_eof ? 0 : lxmc2wx(&ctx->line_cur, ctx->h);
  if (!ctx->at_eof && line_end_taken(ctx, c)) c = '\n';
  if (c == 0) {
    ctx->at_eof = 1;
    ctx->cur = 0;
    ctx->cur_col = (ub2)(ctx->col + 1);
    return;
  }
  lxmfwdx(&ctx->line_cur, ctx->h);
  if (c == '\n') {
    ctx->cur = ' ';
    ctx->cur_col = (ub2)(ctx->col + 1);
    ctx->line_end = 1;
    ctx->lineno++;
    ctx->col = 0;
    ctx->need_line = 1;
    return;
  }
  ctx->cur = c;
  ctx->cur_col = (ub2)(ctx->col + 1);
  ctx->col = (ub2)(ctx->col + char_width(ctx, c));
}

void lxeStart(lxeContext *ctx) {
  ctx->lineno = 0;
  ctx->col = 0;
  ctx->at_eof = 0;
  ctx->need_line = 1;
  ctx->first_line = 1;
  take(ctx);
}

static int is(lxeContext *ctx, ub4 c, char ascii) { return lxwctex(c, ascii, ctx->h); }

static void text_reset(lxeContext *ctx) {
  lxmopen(&ctx->tok_cur, ctx->tok_size, ctx->tok, ctx->h, 1);
  ctx->tok[0] = 0;
  ctx->tok_len = 0;
}

// Appends one character, growing the text so that it and the NUL fit.
static void text_add(lxeContext *ctx, ub4 c) {
  size_t need = (size_t)char_width(ctx, c) + 1;
  while (ctx->tok_cur.pos + need > ctx->tok_size) {
    size_t size = grown(ctx->tok_size);
    ub1 *tok = (ub1 *)ctx->alloc.reallocate(ctx->tok, size);
    if (tok == nullptr) {
      lxeReport(ctx, LXE_MSG_MEMORY);
      ctx->failed = 1;
      return;
    }
    size_t pos = ctx->tok_cur.pos;
    ctx->tok = tok;
    ctx->tok_size = size;
    lxmopen(&ctx->tok_cur, size, tok, ctx->h, 1);
    ctx->tok_cur.pos = pos;
  }
  lxoWriWChar(&ctx->tok_cur, c, ctx->h);
  ctx->tok_len = ctx->tok_cur.pos;
  ctx->tok[ctx->tok_len] = 0;
}

static void text_end(lxeContext *ctx) {
  if (ctx->h && ctx->h->stateful && ctx->tok_len > 0 && ctx->h->shiftin)
    text_add(ctx, ctx->h->shiftin);
  ctx->tok[ctx->tok_len] = 0;
}

// Appends c while the text stays within max bytes; past that, reports
// message 152 once with the text kept.
static void add_kept(lxeContext *ctx, ub4 c, size_t max, int *reported) {
  if (ctx->tok_len + (size_t)char_width(ctx, c) <= max) {
    text_add(ctx, c);
  } else if (!*reported) {
    text_end(ctx);
    lxeReport(ctx, LXE_MSG_TOO_LONG, (const char *)ctx->tok, (int)ctx->tok_line, (int)ctx->tok_col);
    *reported = 1;
  }
}

static int is_blank(lxeContext *ctx, ub4 c) { return is(ctx, c, ' ') || is(ctx, c, '\t'); }

static void skip_blanks(lxeContext *ctx) {
  for (;;) {
    if (ctx->cur == 0) return;
    if (is_blank(ctx, ctx->cur)) {
      take(ctx);
    } else if (is(ctx, ctx->cur, '/') && is(ctx, peek(ctx), '*')) {
      ub2 before = ctx->tok_line;
      take(ctx);
      take(ctx);
      for (;;) {
        if (ctx->cur == 0) {  // the definition ends inside the comment
          lxeReport(ctx, LXE_MSG_COMMENT_OPEN, (int)before);
          ctx->failed = 1;
          return;
        }
        if (is(ctx, ctx->cur, '*') && is(ctx, peek(ctx), '/')) {
          take(ctx);
          take(ctx);
          break;
        }
        take(ctx);
      }
    } else if (is(ctx, ctx->cur, '-') && is(ctx, peek(ctx), '-')) {
      do take(ctx);
      while (ctx->cur != 0 && !ctx->line_end);
    } else {
      return;
    }
  }
}

static void identifier(lxeContext *ctx) {
  int reported = 0;
  while (lxwalnx(ctx->cur, ctx->h) || is(ctx, ctx->cur, '_') || is(ctx, ctx->cur, '$') ||
         is(ctx, ctx->cur, '#')) {
    add_kept(ctx, ctx->fold ? lxwc2lx(ctx->cur, ctx->h) : ctx->cur, LXE_IDENT_MAX, &reported);
    take(ctx);
  }
  text_end(ctx);
  ub4 id = ctx->keyword_lookup ? ctx->keyword_lookup(ctx) : 0;
  if (id != 0) {
    ctx->kind = LXE_TOK_KEYWORD;
    ctx->keyword_id = id;
  } else {
    ctx->kind = LXE_TOK_IDENT;
  }
}

static void string(lxeContext *ctx) {
  int reported = 0;
  take(ctx);  // the opening quote
  for (;;) {
    if (ctx->cur == 0 || ctx->line_end) {
      // the end of the line, or of the input, before the closing quote
      text_end(ctx);
      lxeReport(ctx, LXE_MSG_STRING_OPEN, (int)ctx->tok_line);
      ctx->kind = LXE_TOK_BAD;
      return;
    }
    if (is(ctx, ctx->cur, '"')) {
      take(ctx);
      break;
    }
    add_kept(ctx, ctx->cur, LXE_STRING_MAX, &reported);
    take(ctx);
  }
  text_end(ctx);
  ctx->kind = LXE_TOK_STRING;
}

static void digits(lxeContext *ctx) {
  while (lxwdigx(ctx->cur, ctx->h)) {
    text_add(ctx, ctx->cur);
    take(ctx);
  }
}

static void number(lxeContext *ctx) {
  ctx->kind = LXE_TOK_NUMBER;
  if (is(ctx, ctx->cur, '.')) {
    text_add(ctx, '.');
    take(ctx);
    digits(ctx);
  } else {
    digits(ctx);
    if (is(ctx, ctx->cur, '.') && !is(ctx, peek(ctx), '.')) {
      text_add(ctx, '.');
      take(ctx);
      digits(ctx);
    }
  }
  if (is(ctx, ctx->cur, 'E') || is(ctx, ctx->cur, 'e')) {
    if (is(ctx, ctx->cur, 'e')) lxeReport(ctx, LXE_MSG_LOWER_EXPONENT, (int)ctx->lineno, (int)ctx->cur_col);
    text_add(ctx, 'E');
    take(ctx);
    if (is(ctx, ctx->cur, '+') || is(ctx, ctx->cur, '-')) {
      text_add(ctx, ctx->cur);
      take(ctx);
    }
    if (!lxwdigx(ctx->cur, ctx->h)) ctx->kind = LXE_TOK_BAD;
    digits(ctx);
  }
  text_end(ctx);
}

static void literal(lxeContext *ctx) {
  take(ctx);  // the opening quote
  for (;;) {
    if (ctx->cur == 0) {
      text_end(ctx);
      ctx->kind = LXE_TOK_BAD;
      return;
    }
    if (is(ctx, ctx->cur, '\'')) {
      if (is(ctx, peek(ctx), '\'')) {
        text_add(ctx, '\'');
        take(ctx);
        take(ctx);
        continue;
      }
      take(ctx);
      break;
    }
    text_add(ctx, ctx->cur);
    take(ctx);
  }
  text_end(ctx);
  if (ctx->tok_len == 0) lxeReport(ctx, LXE_MSG_EMPTY_LITERAL, (int)ctx->lineno, (int)ctx->cur_col);
  ctx->kind = LXE_TOK_LITERAL;
}

static const struct {
  char first, next;
  int kind;
} kOperators[] = {
    {'!', '=', LXE_TOK_NE}, {'^', '=', LXE_TOK_NE},   {'~', '=', LXE_TOK_NE},
    {'|', '|', LXE_TOK_CONCAT}, {':', '=', LXE_TOK_ASSIGN}, {'=', '>', LXE_TOK_ARROW},
    {'>', '=', LXE_TOK_GE}, {'>', '>', LXE_TOK_SHR},  {'<', '=', LXE_TOK_LE},
    {'<', '<', LXE_TOK_SHL}, {'<', '>', LXE_TOK_LTGT}, {'.', '.', LXE_TOK_RANGE},
    {'*', '*', LXE_TOK_POWER},
};

static void punctuation(lxeContext *ctx) {
  ub4 first = ctx->cur;
  ub4 next = peek(ctx);
  for (const auto &op : kOperators) {
    if (is(ctx, first, op.first) && is(ctx, next, op.next) && ctx->peek_state == LXE_PEEK_CHAR) {
      take(ctx);
      text_add(ctx, next);
      take(ctx);
      text_end(ctx);
      ctx->kind = op.kind;
      return;
    }
  }
  text_add(ctx, first);
  text_end(ctx);
  take(ctx);
  ctx->kind = (int)first;
}

void lxeNextToken(lxeContext *ctx) {
  skip_blanks(ctx);
  ctx->tok_line = ctx->lineno;
  ctx->tok_col = ctx->cur_col;
  text_reset(ctx);
  ub4 c = ctx->cur;
  if (c == 0) {
    ctx->kind = LXE_TOK_EOF;
  } else if (lxwalpx(c, ctx->h)) {
    identifier(ctx);
  } else if (is(ctx, c, '"')) {
    string(ctx);
  } else if (lxwdigx(c, ctx->h) || (is(ctx, c, '.') && lxwdigx(peek(ctx), ctx->h))) {
    number(ctx);
  } else if (is(ctx, c, '\'')) {
    literal(ctx);
  } else if (lxwpunx(c, ctx->h)) {
    punctuation(ctx);
  } else {
    take(ctx);
    ctx->kind = LXE_TOK_BAD;
  }
}

ub4 lxeFindKeyword(lxeContext *ctx) {
  long low = 0, high = (long)ctx->keyword_count - 1;
  lxenv *env = lxhLangEnv(ctx->h);
  while (low <= high) {
    long mid = (low + high) / 2;
    int cmp = lxsCmpStr(ctx->keywords[mid].text, (size_t)-1, ctx->tok, (size_t)-1, 0x10000010, env, ctx->h);
    if (cmp > 0) high = mid - 1;
    else if (cmp < 0) low = mid + 1;
    else return ctx->keywords[mid].id;
  }
  return 0;
}

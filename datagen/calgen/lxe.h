// The calendar compiler: parser context, tokens, model and the steps of
// a compile. Plain data and free functions: the date conversion leaves
// through longjmp, so no frame between it and the parser may own an
// object with a destructor.
#pragma once

#include <stdarg.h>
#include <stdio.h>

#include "drxnls.h"

// Token kinds.
enum {
  LXE_TOK_BAD = 0,
  LXE_TOK_IDENT = 256,
  LXE_TOK_KEYWORD = 257,
  LXE_TOK_STRING = 258,
  LXE_TOK_EOF = 384,
  LXE_TOK_NUMBER = 386,
  LXE_TOK_LITERAL = 387,
  LXE_TOK_CONCAT = 388,     // ||
  LXE_TOK_ASSIGN = 389,     // :=
  LXE_TOK_ARROW = 390,      // =>
  LXE_TOK_GE = 391,         // >=
  LXE_TOK_LE = 392,         // <=
  LXE_TOK_NE = 393,         // != ^= ~=
  LXE_TOK_SHR = 394,        // >>
  LXE_TOK_SHL = 395,        // <<
  LXE_TOK_LTGT = 396,       // <>
  LXE_TOK_RANGE = 397,      // ..
  LXE_TOK_POWER = 398,      // **
};

// Message numbers of facility LXE.
enum {
  LXE_MSG_COMMENT_OPEN = 150,
  LXE_MSG_STRING_OPEN = 151,
  LXE_MSG_TOO_LONG = 152,
  LXE_MSG_EMPTY_LITERAL = 153,
  LXE_MSG_LOWER_EXPONENT = 154,
  LXE_MSG_OPEN = 200,
  LXE_MSG_TOKEN = 201,
  LXE_MSG_HEX = 202,
  LXE_MSG_MEMORY = 204,
  LXE_MSG_UNKNOWN_CALENDAR = 206,
  LXE_MSG_KNOWN_CALENDAR = 207,
  LXE_MSG_WRITE = 208,
  LXE_MSG_ERA_ORDER = 209,
  LXE_MSG_ENCODING = 210,
};

struct lxeContext;
struct lxeGrammarRow;

typedef int (*lxeHandler)(lxeContext *ctx, const lxeGrammarRow *table);

struct lxeGrammarRow {
  ub4 keyword;              // 0 ends a table
  lxeHandler handler;       // may be null
  const lxeGrammarRow *table;
};

struct lxeKeyword {
  const char *text;
  ub4 id;
};

struct lxeAllocator {
  void *(*allocate)(size_t);
  void *(*reallocate)(void *, size_t);
  void (*release)(void *);
};

typedef int (*lxeReader)(void *file);  // next byte, -1 at the end

#define LXE_NAME_SIZE 31

struct lxeEra {
  char names[4][LXE_NAME_SIZE];   // era full, era abbreviated, ruler full, ruler abbreviated
  ub1 lengths[4];
  sb4 start, end;
  lxeEra *next;
};

// A calendar's deviations are kept in order of their start in a skip
// list, so that each new one finds its place without a walk of all the
// earlier ones: next is its lowest level, skip[k] its link on level k + 1
// (of the levels the deviation has).
#define LXE_SKIP_LEVELS 16

struct lxeDeviation {
  sb4 start, end;
  ub2 value;
  lxeDeviation *next;
  lxeDeviation *skip[LXE_SKIP_LEVELS - 1];
};

struct lxeCalendar {
  char name[LXE_NAME_SIZE];
  char shortname[LXE_NAME_SIZE];
  ub2 era_count, deviation_count;
  // The eras as they were stored; in order of their start once the
  // definition has been read (lxeOrderEras), which is when they are
  // written.
  lxeEra *eras;
  lxeEra *last_era;          // the last era of the list
  int eras_unordered;        // an era was stored after one that starts later
  lxeEra **era_index;        // the eras by their four names, open addressing; null: none
  size_t era_index_size;     // a power of two
  lxeDeviation *deviations;
  lxeDeviation *deviation_skip[LXE_SKIP_LEVELS - 1];  // the first on each higher level
  lxeCalendar *next;
};

struct lxeModel {
  lxeCalendar *head;
  lxeCalendar *current;
  ub2 count;
};

enum { LXE_PEEK_NONE, LXE_PEEK_CHAR, LXE_PEEK_LINE_END, LXE_PEEK_EOF };

struct lxeContext {
  ub4 langid;
  lxhnd *h;
  const lxeGrammarRow *grammar;
  ub4 keyword_id;
  const lxeKeyword *keywords;
  size_t keyword_count;
  ub4 (*keyword_lookup)(lxeContext *ctx);
  lxeReader reader;

  ub1 *tok;                 // token text
  size_t tok_size;
  lxmcur tok_cur;
  size_t tok_len;
  int fold;
  int kind;

  ub4 cur;                  // the character taken last
  ub2 cur_col;              // its first column
  int peek_state;

  ub1 *line;                // the current input line
  size_t line_size;
  lxmcur line_cur;
  int line_ends_input;      // the line ended at the end of input, not at a line end
  int first_line;
  int need_line;
  int at_eof;

  ub2 lineno, col;
  ub2 tok_line, tok_col;
  int line_end;

  void *msg;
  lmsrec msg_rec;
  ub1 *msg_buf;
  char msg_text[256];
  int msg_ok;               // msg_text holds a usable text

  lxeAllocator alloc;
  void *in;
  void *out;
  FILE *err;                // where messages go (standard error)

  lxeModel model;
  unsigned depth;           // blocks open inside one another
  int failed;               // the lexer met a fault that fails the compile (reported)
};

// Blocks that define may open inside one another.
#define LXE_MAX_DEPTH 256

// ---------------------------------------------------------------- messages.cpp
// Sets up the buffers, cursors and the message file; 1 on success.
int lxeInitContext(lxeContext *ctx, lxhnd *h, lxeReader reader, const lxeAllocator *alloc);
void lxeTermContext(lxeContext *ctx);
// The text of message n, numbered when the file asks for it, in
// ctx->msg_text; 0 when it could not be read or does not fit its arguments.
int lxeGetMessage(lxeContext *ctx, ub4 n);
void lxeReport(lxeContext *ctx, ub4 n, ...);
// The argument kinds of message n ("sdd"); NULL for an unknown number.
const char *lxeMessageSignature(ub4 n);
// 1 when the conversions of text are a prefix of signature.
int lxeFormatFits(const char *text, const char *signature);

// ---------------------------------------------------------------- lexer.cpp
// Takes the first character of the input.
void lxeStart(lxeContext *ctx);
void lxeNextToken(lxeContext *ctx);
ub4 lxeFindKeyword(lxeContext *ctx);

// ---------------------------------------------------------------- grammar.cpp
extern const lxeKeyword lxeKeywords[];
extern const size_t lxeKeywordCount;
extern const lxeGrammarRow lxeTopTable[];
int lxeDefine(lxeContext *ctx, const lxeGrammarRow *table);
// 1 on success; day numbers through the core library's date conversion.
int lxeParseDate(lxeContext *ctx, const char *text, size_t len, sb4 *day);
// Hex digits to bytes in out (NUL-terminated); the byte count, or -1
// after message 202.
int lxeParseHex(lxeContext *ctx, const char *text, size_t len, char *out, size_t out_size);
// Puts every calendar's eras in order of their start; eras of one start
// stay in the order they were defined.
void lxeOrderEras(lxeContext *ctx);

// ---------------------------------------------------------------- writer.cpp
#define LXE_CALENDAR_EXT ".nlb"
// Writes one file per calendar; 1 when all were written.
int lxeWriteCalendars(lxeContext *ctx);
void lxeFreeModel(lxeContext *ctx);
// Releases a calendar's eras, deviations and their index.
void lxeFreeCalendarLists(lxeContext *ctx, lxeCalendar *cal);
// The bytes of one calendar file (for the writer and its tests).
size_t lxeCalendarFileSize(const lxeCalendar *cal);

// ---------------------------------------------------------------- files.cpp
// A calendar file being written beside its final name, so that a failed
// write leaves the previous file as it was. A final name that is a link
// is replaced where the link leads: the link stays, and leads to the new
// calendar. What a killed compile left beside the name goes.
struct lxeOutput;
// Makes the new file beside name; the name to open it by (for writing)
// in path. Null when none could be made; *not_replaceable then tells
// that name is no file that can be replaced (a directory, say).
lxeOutput *lxeBeginFile(const char *name, char *path, size_t path_size, int *not_replaceable);
// Puts the file, closed by its writer, in the place of name when it
// holds size bytes; 0 (the file removed, name as it was) otherwise.
int lxeFinishFile(lxeOutput *out, ub8 size);
// Removes the new file; name stays as it was.
void lxeAbandonFile(lxeOutput *out);
#define LXE_PATH_SIZE 260  // the longest name the data-file layer opens

// ---------------------------------------------------------------- lxemain.cpp
// Parses the definition that ctx->in holds into the model; 1 when the
// whole of it was read without a fault.
int lxeParse(lxeContext *ctx);
// 1 when the definition file was read and every calendar file written.
int lxeCompile(lxeContext *ctx);
sword lxeMain(dvoid *pgctx, sword argc, ub4 callmode, char **argv);

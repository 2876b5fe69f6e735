// The definition language: keywords, grammar tables and the three blocks
// that build the model of calendars, eras and deviations.
#include <setjmp.h>
#include <string.h>

#include "drxcore.h"
#include "lxe.h"

enum : ub4 {
  KW_CALENDAR = 0x1002,
  KW_CALENDAR_DEVIATION = 0x1003,
  KW_CALENDAR_ERA = 0x1004,
  KW_CALENDAR_NAME = 0x1006,
  KW_DEFINE = 0x1013,
  KW_DEVIATION_DATA = 0x1015,
  KW_END_DATE = 0x1016,
  KW_ENDDEFINE = 0x1017,
  KW_ERA_ABBR_NAME = 0x1018,
  KW_ERA_FULL_NAME = 0x1019,
  KW_RULER_ABBR_NAME = 0x1024,
  KW_RULER_FULL_NAME = 0x1025,
  KW_START_AND_END_DATE = 0x1026,
  KW_START_DATE = 0x1028,
};

#define LXE_VALUE_MAX 30

// Sorted by the case-insensitive comparison that folds to lower case.
const lxeKeyword lxeKeywords[] = {
    {"calendar", 0x1002},           {"calendar_deviation", 0x1003}, {"calendar_era", 0x1004},
    {"calendar_month", 0x1005},     {"calendar_name", 0x1006},      {"calendar_type", 0x1007},
    {"calendar_type_name", 0x1008}, {"calendar_year_cycle", 0x1009}, {"character_set", 0x1011},
    {"default_date_format", 0x1012}, {"define", 0x1013},            {"description", 0x1014},
    {"deviation_data", 0x1015},     {"end_date", 0x1016},           {"enddefine", 0x1017},
    {"era_abbr_name", 0x1018},      {"era_full_name", 0x1019},      {"function_name", 0x1021},
    {"leap_month_and_day", 0x1022}, {"leap_year", 0x1023},          {"ruler_abbr_name", 0x1024},
    {"ruler_full_name", 0x1025},    {"start_and_end_date", 0x1026}, {"start_and_end_day", 0x1027},
    {"start_date", 0x1028},         {"years_in_a_cycle", 0x1029},
};
const size_t lxeKeywordCount = sizeof lxeKeywords / sizeof lxeKeywords[0];

static int lxeParseCalendar(lxeContext *ctx, const lxeGrammarRow *table);
static int lxeParseEra(lxeContext *ctx, const lxeGrammarRow *table);
static int lxeParseDeviation(lxeContext *ctx, const lxeGrammarRow *table);
static int lxeExpectValue(lxeContext *ctx, const lxeGrammarRow *table);
static int lxeEndRow(lxeContext *ctx, const lxeGrammarRow *table);

extern const lxeGrammarRow lxeCalendarTable[];
extern const lxeGrammarRow lxeEraTable[];
extern const lxeGrammarRow lxeDeviationTable[];

const lxeGrammarRow lxeTopTable[] = {
    {KW_CALENDAR, lxeParseCalendar, lxeCalendarTable},
    {KW_CALENDAR_ERA, lxeParseEra, lxeEraTable},
    {KW_CALENDAR_DEVIATION, lxeParseDeviation, lxeDeviationTable},
    {KW_DEFINE, lxeDefine, lxeTopTable},
    {0, nullptr, nullptr},
};
const lxeGrammarRow lxeCalendarTable[] = {
    {KW_CALENDAR_NAME, lxeExpectValue, nullptr},
    {KW_DEFINE, lxeDefine, lxeTopTable},
    {KW_ENDDEFINE, lxeEndRow, nullptr},
    {0, nullptr, nullptr},
};
const lxeGrammarRow lxeEraTable[] = {
    {KW_ERA_FULL_NAME, lxeExpectValue, nullptr},   {KW_ERA_ABBR_NAME, lxeExpectValue, nullptr},
    {KW_RULER_FULL_NAME, lxeExpectValue, nullptr}, {KW_RULER_ABBR_NAME, lxeExpectValue, nullptr},
    {KW_START_DATE, lxeExpectValue, nullptr},      {KW_END_DATE, lxeExpectValue, nullptr},
    {KW_DEFINE, lxeDefine, lxeTopTable},           {KW_ENDDEFINE, lxeEndRow, nullptr},
    {0, nullptr, nullptr},
};
const lxeGrammarRow lxeDeviationTable[] = {
    {KW_START_AND_END_DATE, nullptr, nullptr}, {KW_DEVIATION_DATA, nullptr, nullptr},
    {KW_DEFINE, lxeDefine, lxeTopTable},       {KW_ENDDEFINE, lxeEndRow, nullptr},
    {0, nullptr, nullptr},
};

// ---------------------------------------------------------------- helpers

static void report_token(lxeContext *ctx) {
  lxeReport(ctx, LXE_MSG_TOKEN, (const char *)ctx->tok, (int)ctx->tok_line, (int)ctx->tok_col);
}

static const lxeGrammarRow *find_row(const lxeGrammarRow *table, ub4 keyword) {
  for (const lxeGrammarRow *row = table; row->keyword != 0; row++)
    if (row->keyword == keyword) return row;
  return nullptr;
}

static int same_text(lxeContext *ctx, const char *a, size_t alen, const char *b, size_t blen) {
  return lxsCmpStr(a, alen, b, blen, 0x10000010, lxhLangEnv(ctx->h), ctx->h) == 0;
}

// Reads the next token, which must be a keyword of the block's table.
static const lxeGrammarRow *next_keyword(lxeContext *ctx, const lxeGrammarRow *table) {
  lxeNextToken(ctx);
  const lxeGrammarRow *row = ctx->kind == LXE_TOK_KEYWORD ? find_row(table, ctx->keyword_id) : nullptr;
  if (row == nullptr || (row->handler == nullptr && row->keyword != KW_DEVIATION_DATA)) {
    report_token(ctx);
    return nullptr;
  }
  return row;
}

void lxeFreeCalendarLists(lxeContext *ctx, lxeCalendar *cal) {
  for (lxeEra *e = cal->eras, *n; e; e = n) { n = e->next; ctx->alloc.release(e); }
  for (lxeDeviation *d = cal->deviations, *n; d; d = n) { n = d->next; ctx->alloc.release(d); }
  if (cal->era_index) ctx->alloc.release(cal->era_index);
  cal->eras = cal->last_era = nullptr;
  cal->eras_unordered = 0;
  cal->era_index = nullptr;
  cal->era_index_size = 0;
  cal->deviations = nullptr;
  memset(cal->deviation_skip, 0, sizeof cal->deviation_skip);
  cal->era_count = cal->deviation_count = 0;
}

// A calendar file counts its eras and its deviations in 16 bits, and
// holds the value of a deviation in 16 bits.
#define LXE_MAX_RECORDS 0xFFFF
#define LXE_MAX_VALUE 0xFFFF
// The end day a calendar file holds for an end that was not given. It is
// also the day number of a date (NOV-24-4714 BC), which as an end would
// be read as none: no end may fall on it.
#define LXE_NO_END 0

// The index of a calendar's eras by their four names, so that the
// check for an era defined twice does not compare each new era with
// every earlier one. Names compare with ASCII letters folded (as
// same_text does), and so hash.
static size_t era_hash(const lxeEra *era) {
  size_t h = 2166136261u;
  for (int i = 0; i < 4; i++) {
    for (size_t k = 0; k < era->lengths[i]; k++) {
      unsigned c = (unsigned char)era->names[i][k];
      if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
      h = (h ^ c) * 16777619u;
    }
    h = (h ^ 0x100u) * 16777619u;  // ends the name
  }
  return h;
}

static int same_names(lxeContext *ctx, const lxeEra *a, const lxeEra *b) {
  for (int i = 0; i < 4; i++)
    if (!same_text(ctx, a->names[i], a->lengths[i], b->names[i], b->lengths[i])) return 0;
  return 1;
}

static void index_put(lxeEra **index, size_t size, lxeEra *era) {
  size_t at = era_hash(era) & (size - 1);
  while (index[at] != nullptr) at = (at + 1) & (size - 1);
  index[at] = era;
}

// Room in the index for one more era, kept at most half full. Without
// the memory for it the index is dropped, and the eras are searched in
// their list.
static void index_reserve(lxeContext *ctx, lxeCalendar *cal) {
  if (cal->era_index == nullptr && cal->era_count > 0) return;  // dropped
  if (2 * ((size_t)cal->era_count + 1) <= cal->era_index_size) return;
  size_t size = cal->era_index_size ? 2 * cal->era_index_size : 16;
  lxeEra **index = (lxeEra **)ctx->alloc.allocate(size * sizeof *index);
  if (index != nullptr) {
    memset(index, 0, size * sizeof *index);
    for (lxeEra *e = cal->eras; e; e = e->next) index_put(index, size, e);
  }
  if (cal->era_index) ctx->alloc.release(cal->era_index);
  cal->era_index = index;
  cal->era_index_size = index ? size : 0;
}

static const lxeEra *find_era(lxeContext *ctx, const lxeCalendar *cal, const lxeEra *era) {
  if (cal->era_index == nullptr) {
    for (const lxeEra *e = cal->eras; e; e = e->next)
      if (same_names(ctx, e, era)) return e;
    return nullptr;
  }
  for (size_t at = era_hash(era) & (cal->era_index_size - 1); cal->era_index[at];
       at = (at + 1) & (cal->era_index_size - 1))
    if (same_names(ctx, cal->era_index[at], era)) return cal->era_index[at];
  return nullptr;
}

// Adds era to the calendar; 0 (after message 201) when the calendar
// already has an era of the same four names, or as many eras as its file
// can count. The era goes to the end of the list: placing each before the
// first one that starts later, as the eras come, would walk the list for
// every era out of order. Their order is made once the definition has
// been read (lxeOrderEras), the same order, since a stable sort by start
// puts each era after every earlier one that does not start later.
static int store_era(lxeContext *ctx, lxeCalendar *cal, lxeEra *era) {
  if (cal->era_count >= LXE_MAX_RECORDS) {
    report_token(ctx);
    return 0;
  }
  index_reserve(ctx, cal);
  if (find_era(ctx, cal, era) != nullptr) {
    report_token(ctx);
    return 0;
  }
  era->next = nullptr;
  if (cal->last_era == nullptr) {
    cal->eras = era;
  } else {
    if (cal->last_era->start > era->start) cal->eras_unordered = 1;
    cal->last_era->next = era;
  }
  cal->last_era = era;
  if (cal->era_index) index_put(cal->era_index, cal->era_index_size, era);
  cal->era_count++;
  return 1;
}

// The two lists of eras, each in order of start, as one; on equal starts
// the eras of a (stored before those of b) come first.
static lxeEra *merge_eras(lxeEra *a, lxeEra *b) {
  lxeEra *out = nullptr, **tail = &out;
  while (a && b) {
    lxeEra **from = b->start < a->start ? &b : &a;
    *tail = *from;
    tail = &(*from)->next;
    *from = (*from)->next;
  }
  *tail = a ? a : b;
  return out;
}

// A stable merge sort of the list, bottom-up: runs[i] is a sorted run of
// 2^i eras, stored before any era of a run of a lower i.
static lxeEra *sort_eras(lxeEra *list) {
  lxeEra *runs[32] = {};
  while (list != nullptr) {
    lxeEra *run = list;
    list = list->next;
    run->next = nullptr;
    int i = 0;
    for (; i < 31 && runs[i] != nullptr; i++) {
      run = merge_eras(runs[i], run);
      runs[i] = nullptr;
    }
    runs[i] = merge_eras(runs[i], run);
  }
  for (lxeEra *run : runs) list = merge_eras(run, list);
  return list;
}

void lxeOrderEras(lxeContext *ctx) {
  for (lxeCalendar *cal = ctx->model.head; cal; cal = cal->next) {
    if (!cal->eras_unordered) continue;
    cal->eras = sort_eras(cal->eras);
    cal->last_era = cal->eras;
    while (cal->last_era && cal->last_era->next) cal->last_era = cal->last_era->next;
    cal->eras_unordered = 0;
  }
}

// The levels of the skip list a deviation of this start takes: one more
// for each set low bit of a hash of the start, so that half of them have
// a second level, a quarter a third, and so on.
static int deviation_levels(sb4 start) {
  ub4 h = (ub4)start;
  h ^= h >> 16;
  h *= 0x85EBCA6Bu;
  h ^= h >> 13;
  h *= 0xC2B2AE35u;
  h ^= h >> 16;
  int levels = 1;
  for (; levels < LXE_SKIP_LEVELS && (h & 1); h >>= 1) levels++;
  return levels;
}

// The link on the level that leads from node (null: the calendar's start).
static lxeDeviation **deviation_link(lxeCalendar *cal, lxeDeviation *node, int level) {
  if (node == nullptr) return level == 0 ? &cal->deviations : &cal->deviation_skip[level - 1];
  return level == 0 ? &node->next : &node->skip[level - 1];
}

// Inserts dev by its start; 0 when the calendar has as many deviations
// as its file can count, or one with the same start (the earlier would
// end the day before it starts), or when an end taken from the next
// start would be the day that stands for none.
static int store_deviation(lxeCalendar *cal, lxeDeviation *dev) {
  if (cal->deviation_count >= LXE_MAX_RECORDS) return 0;
  // On each level from the top, the link after the last deviation that
  // starts before dev: at the lowest, prev and the place of dev.
  lxeDeviation *prev = nullptr, **links[LXE_SKIP_LEVELS];
  for (int level = LXE_SKIP_LEVELS - 1; level >= 0; level--) {
    lxeDeviation **link = deviation_link(cal, prev, level);
    while (*link && (*link)->start < dev->start) {
      prev = *link;
      link = deviation_link(cal, prev, level);
    }
    links[level] = link;
  }
  lxeDeviation **at = links[0];
  if (*at && (*at)->start == dev->start) return 0;
  if (*at == nullptr) {
    if (prev && prev->end == LXE_NO_END) {
      if ((sb8)dev->start - 1 == LXE_NO_END) return 0;
      prev->end = dev->start - 1;
    }
  } else if (dev->end == LXE_NO_END) {
    if ((sb8)(*at)->start - 1 == LXE_NO_END) return 0;
    dev->end = (*at)->start - 1;
  }
  memset(dev->skip, 0, sizeof dev->skip);
  for (int level = 0, levels = deviation_levels(dev->start); level < levels; level++) {
    *deviation_link(cal, dev, level) = *links[level];
    *links[level] = dev;
  }
  cal->deviation_count++;
  return 1;
}

// Moves the eras and deviations of from into to, in their order.
static int merge_calendar(lxeContext *ctx, lxeCalendar *to, lxeCalendar *from) {
  int ok = 1;
  for (lxeEra *e = from->eras, *n; e; e = n) {
    n = e->next;
    if (ok && store_era(ctx, to, e)) continue;
    ok = 0;
    ctx->alloc.release(e);
  }
  for (lxeDeviation *d = from->deviations, *n; d; d = n) {
    n = d->next;
    if (store_deviation(to, d)) continue;
    if (ok) report_token(ctx);
    ok = 0;
    ctx->alloc.release(d);
  }
  from->eras = from->last_era = nullptr;
  from->eras_unordered = 0;
  from->deviations = nullptr;
  memset(from->deviation_skip, 0, sizeof from->deviation_skip);
  from->era_count = from->deviation_count = 0;
  lxeFreeCalendarLists(ctx, from);  // the index
  return ok;
}

// ---------------------------------------------------------------- rows

int lxeDefine(lxeContext *ctx, const lxeGrammarRow *table) {
  lxeNextToken(ctx);
  if (ctx->kind == LXE_TOK_KEYWORD) {
    const lxeGrammarRow *row = find_row(table, ctx->keyword_id);
    if (row == nullptr || row->handler == nullptr) return 0;
    // Each define opens its block inside the current one; the nesting is
    // bounded so that a deep file gets a message, not a stack overflow.
    if (ctx->depth >= LXE_MAX_DEPTH) {
      report_token(ctx);
      return 0;
    }
    ctx->depth++;
    int ok = row->handler(ctx, row->table);
    ctx->depth--;
    return ok;
  }
  if (ctx->kind == LXE_TOK_EOF) return 1;
  report_token(ctx);
  return 0;
}

static int lxeExpectValue(lxeContext *ctx, const lxeGrammarRow *table) {
  (void)table;
  lxeNextToken(ctx);
  if (ctx->kind == '=') {
    lxeNextToken(ctx);
    if (ctx->kind == LXE_TOK_IDENT || ctx->kind == LXE_TOK_STRING || ctx->kind == LXE_TOK_NUMBER) return 1;
  }
  report_token(ctx);
  return 0;
}

// The closing keyword after enddefine must be the one that opened the block.
static int lxeExpectEnd(lxeContext *ctx, ub4 opened) {
  lxeNextToken(ctx);
  if (ctx->kind == LXE_TOK_KEYWORD && ctx->keyword_id == opened) return 1;
  report_token(ctx);
  return 0;
}

// The enddefine row of a block's table: the block itself reads the
// closing keyword (lxeExpectEnd with its own opening keyword), so the
// row is never run through a table.
static int lxeEndRow(lxeContext *ctx, const lxeGrammarRow *table) {
  (void)table;
  report_token(ctx);
  return 0;
}

static lxeCalendar *find_calendar(lxeContext *ctx, const char *name) {
  for (lxeCalendar *c = ctx->model.head; c; c = c->next)
    if (same_text(ctx, c->name, (size_t)-1, name, (size_t)-1)) return c;
  return nullptr;
}

static lxeCalendar *find_short_name(lxeContext *ctx, const char *shortname) {
  for (lxeCalendar *c = ctx->model.head; c; c = c->next)
    if (strcmp(c->shortname, shortname) == 0) return c;
  return nullptr;
}

static const lxetbnEnt *known_calendar(lxeContext *ctx, const char *name) {
  for (size_t i = 1; lxetbn[i] != nullptr; i++)
    if (same_text(ctx, lxetbn[i]->name, (size_t)-1, name, (size_t)-1)) return lxetbn[i];
  return nullptr;
}

static int lxeParseCalendar(lxeContext *ctx, const lxeGrammarRow *table) {
  lxeCalendar *fresh = (lxeCalendar *)ctx->alloc.allocate(sizeof(lxeCalendar));
  if (fresh == nullptr) {
    lxeReport(ctx, LXE_MSG_MEMORY);
    return 0;
  }
  memset(fresh, 0, sizeof *fresh);
  lxeCalendar *cal = fresh;  // the calendar this block defines
  ctx->model.current = cal;
  int ok = 0;
  for (;;) {
    const lxeGrammarRow *row = next_keyword(ctx, table);
    if (row == nullptr) break;
    if (row->keyword == KW_CALENDAR_NAME) {
      if (!lxeExpectValue(ctx, nullptr)) continue;  // reported; the block goes on
      if (ctx->tok_len > LXE_VALUE_MAX) continue;
      const char *name = (const char *)ctx->tok;
      lxeCalendar *existing = find_calendar(ctx, name);
      if (existing != nullptr) {
        if (cal == fresh && !merge_calendar(ctx, existing, fresh)) break;
        if (ctx->model.current == cal) ctx->model.current = existing;
        cal = existing;
        continue;
      }
      const lxetbnEnt *known = known_calendar(ctx, name);
      if (known == nullptr) {
        lxeReport(ctx, LXE_MSG_UNKNOWN_CALENDAR, name, (int)ctx->tok_line);
        for (size_t i = 1; lxetbn[i] != nullptr; i++) lxeReport(ctx, LXE_MSG_KNOWN_CALENDAR, lxetbn[i]->name);
        break;
      }
      snprintf(cal->shortname, sizeof cal->shortname, "%s", known->shortname);
      snprintf(cal->name, sizeof cal->name, "%s", name);
    } else if (row->keyword == KW_DEFINE) {
      ctx->model.current = cal;
      if (!lxeDefine(ctx, lxeTopTable)) break;
    } else {  // enddefine
      if (!lxeExpectEnd(ctx, KW_CALENDAR)) break;
      if (cal == fresh) {
        // Without a calendar_name there is no file to write it to; with
        // the short name of another calendar, one file would hold both.
        if (cal->shortname[0] == 0 || find_short_name(ctx, cal->shortname) != nullptr) {
          report_token(ctx);
          break;
        }
        lxeCalendar **at = &ctx->model.head;
        while (*at) at = &(*at)->next;
        *at = fresh;
        ctx->model.count++;
        fresh = nullptr;
      }
      ctx->model.current = cal;
      ok = 1;
      break;
    }
  }
  if (fresh != nullptr) {
    lxeFreeCalendarLists(ctx, fresh);
    if (ctx->model.current == fresh) ctx->model.current = nullptr;
    ctx->alloc.release(fresh);
  }
  return ok;
}

static int lxeParseEra(lxeContext *ctx, const lxeGrammarRow *table) {
  lxeCalendar *cal = ctx->model.current;
  if (cal == nullptr) {  // no calendar to attach the era to
    report_token(ctx);
    return 0;
  }
  lxeEra era;
  memset(&era, 0, sizeof era);
  ub8 seen = 0;  // one bit per keyword id above 0x1000 (they run to 0x1028)
  int have_start = 0;
  for (;;) {
    const lxeGrammarRow *row = next_keyword(ctx, table);
    if (row == nullptr) return 0;
    int name = -1;
    switch (row->keyword) {
      case KW_ERA_FULL_NAME: name = 0; break;
      case KW_ERA_ABBR_NAME: name = 1; break;
      case KW_RULER_FULL_NAME: name = 2; break;
      case KW_RULER_ABBR_NAME: name = 3; break;
      default: break;
    }
    if (row->keyword == KW_DEFINE) {
      if (!lxeDefine(ctx, lxeTopTable)) return 0;
      continue;
    }
    if (row->keyword == KW_ENDDEFINE) {
      if (!lxeExpectEnd(ctx, KW_CALENDAR_ERA)) return 0;
      lxeEra *node = (lxeEra *)ctx->alloc.allocate(sizeof(lxeEra));
      if (node == nullptr) {
        lxeReport(ctx, LXE_MSG_MEMORY);
        return 0;
      }
      *node = era;
      if (!store_era(ctx, cal, node)) {
        ctx->alloc.release(node);
        return 0;
      }
      return 1;
    }
    ub8 bit = (ub8)1 << (row->keyword - 0x1000);
    if (seen & bit) {
      report_token(ctx);
      return 0;
    }
    seen |= bit;
    if (!lxeExpectValue(ctx, nullptr)) return 0;
    if (name >= 0) {
      if (ctx->tok_len > LXE_VALUE_MAX) {
        report_token(ctx);
        return 0;
      }
      int n = lxeParseHex(ctx, (const char *)ctx->tok, ctx->tok_len, era.names[name], LXE_NAME_SIZE);
      if (n <= 0) return 0;
      era.lengths[name] = (ub1)n;
      continue;
    }
    if (ctx->kind != LXE_TOK_STRING) {
      report_token(ctx);
      return 0;
    }
    sb4 day = 0;
    if (!lxeParseDate(ctx, (const char *)ctx->tok, ctx->tok_len, &day)) return 0;
    if (row->keyword == KW_START_DATE) {
      era.start = day;
      have_start = 1;
    } else {
      if (day == LXE_NO_END) {  // would be read as no end
        report_token(ctx);
        return 0;
      }
      if (have_start && day < era.start) {
        lxeReport(ctx, LXE_MSG_ERA_ORDER, (const char *)ctx->tok, (int)ctx->tok_line);
        return 0;
      }
      era.end = day;
    }
  }
}

// A date string of a deviation record; 0 after its message.
static int deviation_date(lxeContext *ctx, size_t max_len, sb4 *day) {
  if (ctx->kind != LXE_TOK_STRING || ctx->tok_len > max_len) {
    report_token(ctx);
    return 0;
  }
  return lxeParseDate(ctx, (const char *)ctx->tok, ctx->tok_len, day);
}

// One record whose first token is the current one.
static int deviation_record(lxeContext *ctx, lxeCalendar *cal) {
  sb4 start = 0, end = 0;
  int have_end = 0;
  if (ctx->kind == '<') {
    lxeNextToken(ctx);
    if (!deviation_date(ctx, LXE_VALUE_MAX, &start)) return 0;
    lxeNextToken(ctx);
    if (ctx->kind != '>') {
      if (!deviation_date(ctx, LXE_VALUE_MAX - 1, &end)) {
        if (ctx->kind == LXE_TOK_STRING && ctx->tok_len < LXE_VALUE_MAX) report_token(ctx);
        return 0;
      }
      if (end == LXE_NO_END) {  // would be read as no end
        report_token(ctx);
        return 0;
      }
      have_end = 1;
      lxeNextToken(ctx);
      if (ctx->kind != '>') {
        report_token(ctx);
        return 0;
      }
    }
  } else if (!deviation_date(ctx, LXE_VALUE_MAX, &start)) {
    return 0;
  }
  if (have_end && end < start) return 0;
  lxeNextToken(ctx);
  if (ctx->kind != ':') {  // a record without its number
    report_token(ctx);
    return 0;
  }
  lxeNextToken(ctx);
  // A value is at most as long as any other (the conversion reads only so
  // far into a longer text, which would make it another number).
  if (ctx->kind != LXE_TOK_NUMBER || ctx->tok_len > LXE_VALUE_MAX) {
    report_token(ctx);
    return 0;
  }
  lxmcur cur;
  lxmopen(&cur, ctx->tok_len, ctx->tok, ctx->h, 0);
  sb4 value = lxoCnvNumStrToInt(&cur, ctx->tok_len, 0x204, ctx->h);
  // The calendar file holds the value in 16 bits: a larger one would be
  // written as another number.
  if (value < 0 || value > LXE_MAX_VALUE) {
    report_token(ctx);
    return 0;
  }
  lxeDeviation *dev = (lxeDeviation *)ctx->alloc.allocate(sizeof(lxeDeviation));
  if (dev == nullptr) {
    lxeReport(ctx, LXE_MSG_MEMORY);
    return 0;
  }
  memset(dev, 0, sizeof *dev);
  dev->start = start;
  dev->end = have_end ? end : LXE_NO_END;
  dev->value = (ub2)value;
  if (!store_deviation(cal, dev)) {
    report_token(ctx);
    ctx->alloc.release(dev);
    return 0;
  }
  return 1;
}

static int deviation_list(lxeContext *ctx, lxeCalendar *cal) {
  lxeNextToken(ctx);
  if (ctx->kind != '{') return deviation_record(ctx, cal);
  for (;;) {
    lxeNextToken(ctx);
    if (ctx->kind == '}') return 1;
    if (!deviation_record(ctx, cal)) return 0;
  }
}

static int lxeParseDeviation(lxeContext *ctx, const lxeGrammarRow *table) {
  lxeCalendar *cal = ctx->model.current;
  if (cal == nullptr) {  // no calendar to attach the deviations to
    report_token(ctx);
    return 0;
  }
  for (;;) {
    const lxeGrammarRow *row = next_keyword(ctx, table);
    if (row == nullptr) return 0;
    if (row->keyword == KW_DEVIATION_DATA) {
      lxeNextToken(ctx);
      if (ctx->kind != '=') {
        report_token(ctx);
        return 0;
      }
      if (!deviation_list(ctx, cal)) return 0;
    } else if (row->keyword == KW_DEFINE) {
      if (!lxeDefine(ctx, lxeTopTable)) return 0;
    } else {
      return lxeExpectEnd(ctx, KW_CALENDAR_DEVIATION);
    }
  }
}

// ---------------------------------------------------------------- conversions

static void lxeDateError(ldxctx *dc, sword err) {
  (void)err;
  longjmp(*(jmp_buf *)dc->usr, 1);
}

int lxeParseDate(lxeContext *ctx, const char *text, size_t len, sb4 *day) {
  jmp_buf jump;
  ldxctx dc;
  ldxdate date, today;
  ub1 format[LDX_FMT_SIZE];
  volatile size_t text_len = len;
  if (ctx->h && (ctx->h->csform == 3 || ctx->h->csform == 4)) text_len = lxsulen(text, lxhLangEnv(ctx->h));
  if (setjmp(jump) != 0) {
    report_token(ctx);
    return 0;
  }
  ldxnbeg(&dc, ctx->langid, lxeDateError, &jump, ctx->h ? ctx->h->langdata : nullptr);
  sldxgd(&today);
  ldxsti(&dc, "MON-DD-YYYY AD", 14, format);
  ldxstd(&dc, &date, &today, text, text_len, format);
  *day = ldxdtd(&dc, &date);
  return 1;
}

static int hex_value(lxeContext *ctx, ub4 c) {
  if (!lxwalnx(c, ctx->h)) return -1;
  if (c >= '0' && c <= '9') return (int)(c - '0');
  ub4 u = lxwc2ux(c, ctx->h);
  if (u >= 'A' && u <= 'F') return (int)(u - 'A' + 10);
  return -1;
}

int lxeParseHex(lxeContext *ctx, const char *text, size_t len, char *out, size_t out_size) {
  lxmcur cur;
  lxmopen(&cur, len, (ub1 *)text, ctx->h, 0);
  int digits[64];
  size_t count = 0;
  for (ub4 c; (c = lxmc2wx(&cur, ctx->h)) != 0; lxmfwdx(&cur, ctx->h)) {
    int v = hex_value(ctx, c);
    if (v < 0 || count >= sizeof digits / sizeof digits[0]) {
      lxeReport(ctx, LXE_MSG_HEX, (int)ctx->tok_line, (int)ctx->tok_col);
      return -1;
    }
    digits[count++] = v;
  }
  size_t n = 0, i = 0;
  if (count % 2 == 1) out[n++] = (char)digits[i++];
  for (; i + 1 < count; i += 2) {
    if (n + 1 >= out_size) break;
    out[n++] = (char)(digits[i] * 16 + digits[i + 1]);
  }
  out[n] = 0;
  return (int)n;
}

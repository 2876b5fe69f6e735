// Native fakes of the drxnls and drxcore calls of the calendar compiler
// that the library builds only for Windows, kept to the contracts in
// drxnls.h and drxcore.h: the language context, the LXE message file of
// the source tree, data files in memory and the date conversion of the
// format "MON-DD-YYYY AD". The character, cursor and number calls and
// the calendar-name table are the library's own sources, built natively.
#include "fake_nls.h"

#include <ctype.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <map>
#include <memory>
#include <string>

#include "drxcore.h"
#include "drxnls.h"

namespace {

// Holds only the character-set flag. lxhLangEnv hands out the address of the one global g_env as
// the lxenv, and lxenvMultiByte reads the flag back, so every handle shares whatever SetMultiByte
// set last.
struct Env {
  int multibyte;
};
Env g_env;
int g_glo;  // the language global context: its address is all that counts

// The definition bytes that slxcfgc serves, with g_input_pos as the read cursor; SetInput replaces
// both.
std::vector<uint8_t> g_input;
size_t g_input_pos;
// Every file opened for writing, in opening order. lxeFinishFile renames entries and remove_file
// erases them, so fuzz targets see only what is left.
std::vector<fake_nls::Written> g_files;
// Incremented by each successful slxefop and decremented by each slxcfct, so it is zero once every
// handle has been closed.
int g_open;

// ---------------------------------------------------------------- messages

struct Messages {
  // numbered is true only when the file's first line is exactly "DRXMSG 1 NUMBERED" (after a
  // trailing CR is dropped); that first line is never read as a message.
  bool loaded = false, numbered = false;
  std::map<ub4, std::string> texts;
};

// Parses the file on first use and caches it. Each line is "<digits><one separator char><text>".
// In the text, backslash-n, backslash-t and a doubled backslash become newline, tab and backslash;
// any other backslash is kept as written.
Messages &MessageFile() {
  static Messages m;
  if (m.loaded) return m;
  m.loaded = true;
  FILE *f = fopen(LXE_MESSAGE_FILE, "rb");
  if (f == nullptr) abort();  // the target cannot run without it
  std::string all;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) all.append(buf, n);
  fclose(f);
  size_t at = 0;
  bool first = true;
  while (at < all.size()) {
    size_t nl = all.find('\n', at);
    std::string line = all.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
    at = nl == std::string::npos ? all.size() : nl + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (first) {
      m.numbered = line == "DRXMSG 1 NUMBERED";
      first = false;
      continue;
    }
    if (line.empty() || line[0] == '#') continue;
    size_t i = 0;
    ub4 no = 0;
    while (i < line.size() && isdigit((unsigned char)line[i])) no = no * 10 + (ub4)(line[i++] - '0');
    // A line with no leading digits, or with nothing after them, stops the process rather than
    // being skipped.
    if (i == 0 || i >= line.size()) abort();
    std::string text;
    for (size_t k = i + 1; k < line.size(); k++) {
      if (line[k] == '\\' && k + 1 < line.size() && strchr("nt\\", line[k + 1])) {
        k++;
        text += line[k] == 'n' ? '\n' : line[k] == 't' ? '\t' : '\\';
      } else {
        text += line[k];
      }
    }
    // emplace keeps the first text when a number appears twice.
    m.texts.emplace(no, text);
  }
  return m;
}

// Keeps the caller's lmsrec so lmsagbf can set its err flag on each lookup.
struct MessageHandle {
  lmsrec *rec;
};

// ---------------------------------------------------------------- files

struct FakeFile {
  // input marks the single definition file, which has no entry in g_files. For an output, index is
  // its position in g_files.
  bool input;
  size_t index;  // into g_files
};

}  // namespace

namespace fake_nls {

void SetMultiByte(bool on) { g_env.multibyte = on; }

// Also empties g_files and g_open, so each run starts with no files.
void SetInput(const uint8_t *data, size_t size) {
  g_input.assign(data, data + size);
  g_input_pos = 0;
  g_files.clear();
  g_open = 0;
}

const std::vector<Written> &Files() { return g_files; }
int OpenFiles() { return g_open; }

}  // namespace fake_nls

extern "C" {

// ---------------------------------------------------------------- language context

void *lxlinit(void *, int, sword *status) {
  if (status) *status = 0;
  return &g_glo;
}

// csform is 2 for UTF-8 and 1 otherwise. lxeParseDate counts characters only for csform 3 or 4, so
// with this fake it always passes the byte length.
void lxinitc(lxhnd *h, void *glo, int, int) {
  memset(h, 0, sizeof *h);
  h->langid = 1;
  h->csform = g_env.multibyte ? 2 : 1;
  h->glo = glo;
}

// Returns null once lxlterm has cleared glo.
lxenv *lxhLangEnv(lxhnd *h) { return h && h->glo ? reinterpret_cast<lxenv *>(&g_env) : nullptr; }

int lxenvMultiByte(const lxenv *env) { return env && reinterpret_cast<const Env *>(env)->multibyte; }

// In UTF-8 mode, counts every byte that is not a continuation byte (10xxxxxx): "é" (C3 A9) counts
// as 1, but as 2 in single-byte mode.
size_t lxsulen(const void *s, lxenv *env) {
  const unsigned char *p = static_cast<const unsigned char *>(s);
  size_t bytes = strlen(reinterpret_cast<const char *>(p));
  if (!lxenvMultiByte(env)) return bytes;
  size_t chars = 0;
  for (size_t i = 0; i < bytes; i++) chars += (p[i] & 0xC0) != 0x80;
  return chars;
}

// A length of (size_t)-1 means the string ends at its NUL, and a null pointer compares as empty.
// Only ASCII A-Z fold under LXS_IGNORE_CASE. When one string is a prefix of the other, the shorter
// sorts first: "Abc" against "abcd" with folding gives -1.
int lxsCmpStr(const void *a, size_t alen, const void *b, size_t blen, ub4 flags, lxenv *, lxhnd *) {
  const unsigned char *x = static_cast<const unsigned char *>(a ? a : "");
  const unsigned char *y = static_cast<const unsigned char *>(b ? b : "");
  if (alen == (size_t)-1) alen = strlen(reinterpret_cast<const char *>(x));
  if (blen == (size_t)-1) blen = strlen(reinterpret_cast<const char *>(y));
  for (size_t i = 0; i < alen && i < blen; i++) {
    int cx = x[i], cy = y[i];
    if (flags & LXS_IGNORE_CASE) {
      cx = cx >= 'A' && cx <= 'Z' ? cx + 32 : cx;
      cy = cy >= 'A' && cy <= 'Z' ? cy + 32 : cy;
    }
    if (cx != cy) return cx < cy ? -1 : 1;
  }
  return alen == blen ? 0 : alen < blen ? -1 : 1;
}

void lxlterm(lxhnd *h) { h->glo = nullptr; }

void *lxldini(void *, void *) { return calloc(1, 64); }
void lxldfcb(void *cbs) { free(cbs); }

// ---------------------------------------------------------------- message files

void *lmsaicmt(lmsrec *r, int, const char *product, const char *facility, int, ub4 langid, lxhnd *, void *,
               int, int, int, int) {
  // The record is marked failed before the checks, so a refused request leaves err at 1 and the
  // path empty.
  r->err = 1;
  r->numbered = 0;
  r->path[0] = 0;
  // Only product "nls", facility "LXE" and language 1 are served; lxinitc always sets langid 1.
  if (strcmp(product, "nls") != 0 || strcmp(facility, "LXE") != 0 || langid != 1) return nullptr;
  Messages &m = MessageFile();
  r->numbered = m.numbered;
  r->err = 0;
  return new MessageHandle{r};
}

void lmsacin(void *, int, int) {}
void lmsacbn(void *, void *, int) {}

const char *lmsagbf(void *hdl, ub4 no, int, int) {
  MessageHandle *m = static_cast<MessageHandle *>(hdl);
  const Messages &file = MessageFile();
  auto it = file.texts.find(no);
  // The returned text points into the static map and lives as long as the process; err is 1
  // exactly when the number has no message.
  m->rec->err = it == file.texts.end();
  return it == file.texts.end() ? nullptr : it->second.c_str();
}

void lmsatrm(void *hdl) { delete static_cast<MessageHandle *>(hdl); }

// ---------------------------------------------------------------- data files

void *slxefop(const char *base, const char *mode, const char *ext) {
  // An empty base opens the definition input, and only for reading. A non-empty base opens only
  // for writing: it appends an empty, unclosed record named base plus extension.
  if (base[0] == 0) {
    if (mode[0] != 'r') return nullptr;
    g_open++;
    return new FakeFile{true, 0};
  }
  if (mode[0] == 'r') return nullptr;
  g_files.push_back({std::string(base) + ext, {}, false});
  g_open++;
  return new FakeFile{false, g_files.size() - 1};
}

int slxcfgc(void *f) {
  FakeFile *file = static_cast<FakeFile *>(f);
  // Returns -1 at the end of the input and for any output handle. A CR directly before an LF is
  // returned as that LF, while a lone CR is kept.
  if (!file->input || g_input_pos >= g_input.size()) return -1;
  int c = g_input[g_input_pos++];
  if (c == '\r' && g_input_pos < g_input.size() && g_input[g_input_pos] == '\n') c = g_input[g_input_pos++];
  return c;
}

size_t slxcfwt(const void *p, size_t size, size_t n, void *f) {
  FakeFile *file = static_cast<FakeFile *>(f);
  if (file->input) return 0;
  const ub1 *b = static_cast<const ub1 *>(p);
  // Appends size*n bytes and reports all n items written.
  g_files[file->index].bytes.insert(g_files[file->index].bytes.end(), b, b + size * n);
  return n;
}

int slxcfct(void *f) {
  FakeFile *file = static_cast<FakeFile *>(f);
  // Only outputs are marked closed; every handle is deleted and uncounted.
  if (!file->input) g_files[file->index].closed = true;
  delete file;
  g_open--;
  return 0;
}

// ---------------------------------------------------------------- dates

void ldxnbeg(ldxctx *c, ub4 langid, void (*cb)(ldxctx *, sword), void *jmp, void *) {
  // usr carries the jmp_buf pointer, which lxeDateError longjmps through.
  c->cb = cb;
  c->usr = jmp;
  c->langid = langid;
}

// A fixed today keeps runs repeatable.
void sldxgd(ldxdate *out) { *out = ldxdate{2024, 6, 15, 0, 0, 0}; }

static const char kFormat[] = "MON-DD-YYYY AD";

sword ldxsti(ldxctx *c, const char *fmt, size_t len, ub1 *buf) {
  // Any other format, matched case-insensitively, goes to the callback with LDXERR_FORMAT.
  if (len != sizeof kFormat - 1 || strncasecmp(fmt, kFormat, len) != 0) {
    c->cb(c, LDXERR_FORMAT);
    abort();  // the callback does not return
  }
  memset(buf, 0, LDX_FMT_SIZE);
  // Only marks the buffer as filled; ldxstd never reads it.
  buf[0] = 1;
  return 0;
}

static bool Leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m runs 1 to 12, and astro is the astronomical year, so 1 BC (astro 0) has a 29-day February.
static int MonthDays(int m, int astro) {
  static const int d[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && Leap(astro) ? 29 : d[m - 1];
}

// Reads at most max digits, advancing *i, and returns how many it read: for "07-" it gives v = 7
// and returns 2.
static int Digits(const char *t, size_t len, size_t *i, int max, int *v) {
  int n = 0;
  *v = 0;
  while (*i < len && n < max && isdigit((unsigned char)t[*i])) *v = *v * 10 + (t[(*i)++] - '0'), n++;
  return n;
}

// The text may stop after any element; the rest comes from today.
void ldxstd(ldxctx *c, ldxdate *out, const ldxdate *dflt, const char *txt, size_t len, const ub1 *) {
  static const char months[] = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";
  int year = dflt->year, month = dflt->month, day = dflt->day, bc = 0, given = 0, v = 0;
  size_t i = 0;
  // The walk stops when the text runs out, so "FEB" alone yields February with today's year and
  // day, 2024 and 15.
  for (const char *e = kFormat; *e && i < len;) {
    if (strncmp(e, "MON", 3) == 0) {
      int found = 0;
      for (int m = 0; m < 12 && len - i >= 3 && !found; m++)
        if (strncasecmp(txt + i, months + 3 * m, 3) == 0) month = m + 1, found = 1;
      if (!found) return c->cb(c, LDXERR_VALUE);
      i += 3, e += 3;
    } else if (strncmp(e, "DD", 2) == 0) {
      if (Digits(txt, len, &i, 2, &v) == 0 || v < 1) return c->cb(c, LDXERR_VALUE);
      day = v, given = 1, e += 2;
    } else if (strncmp(e, "YYYY", 4) == 0) {
      if (Digits(txt, len, &i, 4, &v) == 0 || v < 1) return c->cb(c, LDXERR_VALUE);
      year = v, e += 4;
    } else if (strncmp(e, "AD", 2) == 0) {
      if (len - i >= 2 && strncasecmp(txt + i, "AD", 2) == 0) bc = 0;
      else if (len - i >= 2 && strncasecmp(txt + i, "BC", 2) == 0) bc = 1;
      else return c->cb(c, LDXERR_VALUE);
      i += 2, e += 2;
    } else {
      // Separators, '-' and ' ', must match exactly.
      if (txt[i] != *e) return c->cb(c, LDXERR_VALUE);
      i++, e++;
    }
  }
  if (i < len) return c->cb(c, LDXERR_VALUE);
  // A BC year y becomes 1 - y, so 4714 BC becomes -4713.
  int astro = bc ? 1 - year : year;
  if (day > MonthDays(month, astro)) {
    if (given) return c->cb(c, LDXERR_VALUE);
    day = MonthDays(month, astro);
  }
  *out = ldxdate{(sb2)(bc ? -year : year), (ub1)month, (ub1)day, 0, 0, 0};
}

sb4 ldxdtd(ldxctx *, const ldxdate *d) {
  // A Gregorian Julian Day Number. For NOV-24-4714 BC: y = -4713, a = 0, yy = 87, mm = 8, giving
  // 24 + 245 + 31755 + 21 - 32045 = 0, which is the day LXE_NO_END stands for.
  long y = d->year < 0 ? 1 + d->year : d->year, m = d->month;
  long a = (14 - m) / 12, yy = y + 4800 - a, mm = m + 12 * a - 3;
  // Floors rather than truncating toward zero, so fdiv(-1, 4) is -1; yy is negative only for
  // astronomical years before -4800.
  auto fdiv = [](long p, long q) { return p >= 0 ? p / q : -((-p + q - 1) / q); };
  return (sb4)(d->day + (153 * mm + 2) / 5 + 365 * yy + fdiv(yy, 4) - fdiv(yy, 100) + fdiv(yy, 400) - 32045);
}

}  // extern "C"

// ---------------------------------------------------------------- files written beside

// The files here hold no links and no leftovers: the file beside a name
// is "<name>.calgen.tmp", made by slxefop. A finished one takes the name
// of the latest file of its own, and keeps any other of the target's
// name, so that two calendars written to one name stay visible.
struct lxeOutput {
  std::string name, temp;
};

// The temporary path is written into path and cut to path_size.
lxeOutput *lxeBeginFile(const char *name, char *path, size_t path_size, int *not_replaceable) {
  *not_replaceable = 0;
  lxeOutput *out = new lxeOutput{name, std::string(name) + ".calgen.tmp"};
  snprintf(path, path_size, "%s", out->temp.c_str());
  return out;
}

// Erases every record with that name, not just the latest.
static void remove_file(const std::string &path) {
  for (auto it = g_files.begin(); it != g_files.end();) it = it->name == path ? g_files.erase(it) : it + 1;
}

// Only the latest record under the temporary name counts. It takes the final name only when its
// byte count equals size. Otherwise, or when no such record exists, every record with the
// temporary name is erased and 0 is returned.
int lxeFinishFile(lxeOutput *out, ub8 size) {
  int ok = 0;
  for (auto it = g_files.rbegin(); it != g_files.rend(); ++it) {
    if (it->name != out->temp) continue;
    if (it->bytes.size() == size) {
      it->name = out->name;
      ok = 1;
    }
    break;
  }
  if (!ok) remove_file(out->temp);
  delete out;
  return ok;
}

// Drops every record written under the temporary name.
void lxeAbandonFile(lxeOutput *out) {
  remove_file(out->temp);
  delete out;
}

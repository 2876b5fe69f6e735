/*
 * Reads sections of a parameter file line by line, from either an open stream or the file's
 * decoded text held in memory. FileText loads the whole file and normalises it the way a text-mode
 * stream would; Bytes then hands out its bytes one at a time. FindSection is first called with a
 * name to skip past the matching header, then called again and again without one to yield each
 * entry. The Bytes position carries over between those calls, so the header search must come
 * first. ParseIniEntry and TrimInPlace turn each line into a trimmed key and value.
 */
#include "ini_reader.h"

#include <cctype>
#include <cstdint>

namespace setup {

namespace {

// Longer lines are cut at this many bytes. The rest of such a line, up to its LF, is still
// consumed and dropped, so it never becomes a line of its own.
constexpr size_t kMaxLine = 1023;
// A parameter file is a few kilobytes; a larger one is no parameter file.
constexpr long kMaxFileBytes = 16L << 20;

bool Blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Where lines are read from: a stream, or a file's text held in memory.
class Bytes {
 public:
  // The stream is not owned here; the caller opens and closes it.
  explicit Bytes(FILE* f) : f_(f) {}
  // Only a pointer to text is kept, so text must outlive this object. Both callers keep the text
  // as a local in the same scope.
  explicit Bytes(const std::string& text) : text_(&text) {}
  int Next() {
    if (f_) return fgetc(f_);
    // The byte is returned as 0..255, so a 0xFF byte is never confused with EOF (-1).
    return pos_ < text_->size() ? static_cast<unsigned char>((*text_)[pos_++]) : EOF;
  }

 private:
  FILE* f_ = nullptr;
  const std::string* text_ = nullptr;
  size_t pos_ = 0;
};

void AppendUtf8(uint32_t c, std::string* out) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Reads byte pairs starting at from, and an odd trailing byte is dropped. A high surrogate
// followed by a low one forms one code point: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
// 0x1F600. A lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const std::string& bytes, size_t from, bool big_endian) {
  std::string out;
  auto unit = [&](size_t i) -> uint32_t {
    unsigned char a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
    return big_endian ? (a << 8 | b) : (b << 8 | a);
  };
  for (size_t i = from; i + 1 < bytes.size(); i += 2) {
    uint32_t c = unit(i);
    if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes.size() && unit(i + 2) >= 0xDC00 && unit(i + 2) < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
      i += 2;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    AppendUtf8(c, &out);
  }
  return out;
}

// The file's text as the stream of a file opened in text mode gives it: a
// byte-order mark (UTF-8, UTF-16 either way round) is dropped, UTF-16 text
// becomes UTF-8, CR LF becomes LF and a Ctrl-Z ends the text. False when
// the file cannot be read.
bool FileText(const std::string& path, std::string* text) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  std::string bytes;
  char buf[4096];
  size_t n;
  bool too_long = false;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) {
    bytes.append(buf, n);
    // The size is checked after each append, so reading stops soon after passing 16 MiB instead of
    // loading the whole file.
    if (bytes.size() > static_cast<size_t>(kMaxFileBytes)) {
      too_long = true;
      break;
    }
  }
  bool failed = ferror(f) != 0;
  fclose(f);
  if (failed || too_long) return false;
  std::string decoded;
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    decoded = bytes.substr(3);
  } else if (bytes.compare(0, 2, "\xFF\xFE") == 0) {
    decoded = Utf16ToUtf8(bytes, 2, false);
  } else if (bytes.compare(0, 2, "\xFE\xFF") == 0) {
    decoded = Utf16ToUtf8(bytes, 2, true);
  } else {
    decoded.swap(bytes);
  }
  text->clear();
  text->reserve(decoded.size());
  for (size_t i = 0; i < decoded.size(); ++i) {
    char c = decoded[i];
    if (c == '\x1A') break;
    // Only a CR directly before an LF is dropped; a lone CR stays in the line.
    if (c == '\r' && i + 1 < decoded.size() && decoded[i + 1] == '\n') continue;
    text->push_back(c);
  }
  return true;
}

// The next line without its line end; false at the end of the file. Every
// byte, 0xFF included, is an ordinary byte. Longer lines are cut.
bool ReadLine(Bytes& f, std::string* line) {
  line->clear();
  int c;
  bool any = false;
  while ((c = f.Next()) != EOF) {
    // A last line with no LF still counts as a line, while an empty input returns false at once.
    any = true;
    if (c == '\n') break;
    if (line->size() < kMaxLine) line->push_back(static_cast<char>(c));
  }
  return any;
}

bool BlankLine(const std::string& line) {
  for (char c : line) {
    if (!Blank(c)) return false;
  }
  return true;
}

}  // namespace

void TrimInPlace(std::string* text) {
  size_t b = 0, e = text->size();
  while (b < e && Blank((*text)[b])) ++b;
  while (e > b && Blank((*text)[e - 1])) --e;
  *text = text->substr(b, e - b);
}

bool IsIniHeader(const std::string& line, std::string* text) {
  size_t i = 0;
  while (i < line.size() && Blank(line[i])) ++i;
  // A '[' needs a ']' somewhere after it. The text is kept from the '[' onward, so "[Drovix] x" is
  // a header whose text never equals "[Drovix]" in FindSection.
  if (i >= line.size() || line[i] != '[' || line.find(']', i) == std::string::npos) return false;
  if (text) {
    *text = line.substr(i);
    while (!text->empty() && Blank(text->back())) text->pop_back();
  }
  return true;
}

IniEntry ParseIniEntry(const std::string& line) {
  IniEntry e;
  size_t i = 0, n = line.size();
  while (i < n && Blank(line[i])) ++i;
  // A quoted key with no closing quote leaves has_key false, and that ends a section walk.
  if (i < n && line[i] == '"') {
    size_t close = line.find('"', i + 1);
    if (close == std::string::npos) return e;
    e.key = line.substr(i + 1, close - i - 1);
    i = close + 1;
  } else {
    size_t j = i;
    while (j < n && !Blank(line[j]) && line[j] != '=') ++j;
    e.key = line.substr(i, j - i);
    i = j;
  }
  TrimInPlace(&e.key);
  e.has_key = !e.key.empty();
  if (!e.has_key) return e;
  // The key's end, then blanks, one optional '=', blanks.
  while (i < n && Blank(line[i])) ++i;
  if (i < n && line[i] == '=') ++i;
  while (i < n && Blank(line[i])) ++i;
  if (i < n && line[i] == '"') {
    size_t close = line.find('"', i + 1);
    if (close != std::string::npos) {
      e.value = line.substr(i + 1, close - i - 1);
      e.has_value = true;
    }
  } else {
    // An unquoted value stops at the next '=', so "KEY=a=b" gives "a".
    size_t j = line.find('=', i);
    e.value = line.substr(i, j == std::string::npos ? std::string::npos : j - i);
    TrimInPlace(&e.value);
    e.has_value = !e.value.empty();
  }
  // A quoted value is trimmed as well, so KEY=" x " gives "x".
  if (e.has_value) TrimInPlace(&e.value);
  return e;
}

namespace {

int FindSection(const char* name, std::string* key, std::string* value, Bytes& bytes) {
  std::string line, header;
  if (name) {
    // The name must match exactly; blanks inside the brackets, as in "[ name ]", do not match
    // "name".
    std::string want = std::string("[") + name + "]";
    while (ReadLine(bytes, &line)) {
      if (IsIniHeader(line, &header) && header == want) return 0;
    }
    return -1;
  }
  while (ReadLine(bytes, &line)) {
    // Blank lines are skipped, and any header ends the section, so a walk never runs on into the
    // next section.
    if (BlankLine(line)) continue;
    if (IsIniHeader(line, nullptr)) return -1;
    IniEntry e = ParseIniEntry(line);
    if (!e.has_key) return -1;
    *key = e.key;
    *value = e.has_value ? e.value : std::string();
    return 0;
  }
  return -1;
}

}  // namespace

int IniFindSection(const char* name, std::string* key, std::string* value, FILE* stream) {
  Bytes bytes(stream);
  return FindSection(name, key, value, bytes);
}

bool IniReadSection(const std::string& path, const std::string& section,
                    std::vector<std::pair<std::string, std::string>>* entries) {
  entries->clear();
  std::string text;
  if (!FileText(path, &text)) return false;
  Bytes bytes(text);
  std::string key, value;
  if (FindSection(section.c_str(), &key, &value, bytes) != 0) return false;
  while (FindSection(nullptr, &key, &value, bytes) == 0) entries->emplace_back(key, value);
  return true;
}

std::string IniGetValue(const std::string& section, const std::string& key, const std::string& def,
                        const std::string& path) {
  std::string text;
  if (!FileText(path, &text)) return def;
  Bytes bytes(text);
  std::string result = def;
  std::string k, v;
  if (FindSection(section.c_str(), &k, &v, bytes) == 0) {
    std::string line;
    while (ReadLine(bytes, &line)) {
      if (BlankLine(line)) continue;
      if (IsIniHeader(line, nullptr)) break;
      IniEntry e = ParseIniEntry(line);
      // The lookup stops at a keyless line just as the walk does, so keys after such a line are
      // never found.
      if (!e.has_key) break;
      if (e.key == key) {
        // Only the first occurrence of the key counts. If that occurrence has an empty value, the
        // result stays def.
        if (e.has_value) result = e.value;
        break;
      }
    }
  }
  return result;
}

}  // namespace setup

/*
 * Reads the NUL-separated key=value records of message catalogues into a fixed-bucket hash map,
 * builds ll_CC locale tags, and fills %s and %d in catalogue texts. ReadCatalogue calls Find
 * before Put, so the first definition of a key wins, also across several files read into one map.
 * The map owns its entries and frees every chain when it is destroyed.
 */
#include "catalogue.h"

#include <cctype>
#include <vector>

namespace setup {

MessageMap::MessageMap() {
  for (Entry*& b : buckets_) b = nullptr;
}

MessageMap::~MessageMap() {
  for (Entry*& b : buckets_) {
    while (b) {
      Entry* next = b->next;
      delete b;
      b = next;
    }
  }
}

// Each char is sign-extended, so bytes from 0x80 add negative amounts, wrapping modulo 2^32; then
// h = h*61 + c, reduced modulo 199. For "AB", h is 65, then 65*61+66 = 4031, which gives bucket
// 51.
uint32_t MessageMap::Bucket(const std::string& key) {
  uint32_t h = 0;
  for (char c : key) h = h * 61u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(c)));
  return h % kBuckets;
}

void MessageMap::Put(std::string key, std::string text) {
  uint32_t b = Bucket(key);
  buckets_[b] = new Entry{std::move(key), std::move(text), buckets_[b]};
  ++size_;
}

const char* MessageMap::Find(const std::string& key) const {
  for (const Entry* e = buckets_[Bucket(key)]; e; e = e->next) {
    if (e->key == key) return e->text.c_str();
  }
  return nullptr;
}

void ReadCatalogue(const std::string& bytes, MessageMap& map, std::string* warnings) {
  constexpr size_t kMaxRecord = 1023;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t end = pos;
    while (end < bytes.size() && end - pos < kMaxRecord && bytes[end] != '\0') ++end;
    bool full = end - pos == kMaxRecord;
    bool terminated = !full && end < bytes.size();
    // Example: 1,500 bytes without a NUL give one 1,023-byte record, with no separator skipped,
    // and the 477-byte tail is then dropped.
    if (!terminated && !full) break;  // partial record at the end
    std::string record = bytes.substr(pos, end - pos);
    pos = terminated ? end + 1 : end;
    // The record is split at its first '=', so the key may be empty and the text may hold '='.
    size_t eq = record.find('=');
    if (eq == std::string::npos) {
      if (warnings) *warnings += "WARNING: Ignoring malformed message \"" + record + "\" in catalogue!\n";
      continue;
    }
    std::string key = record.substr(0, eq);
    if (map.Find(key)) continue;
    map.Put(std::move(key), record.substr(eq + 1));
  }
}

std::string LocaleTag(const std::string& lang_abbrev, const std::string& country_abbrev) {
  std::string ll, cc;
  for (size_t i = 0; i < 2 && i < lang_abbrev.size(); ++i)
    ll += static_cast<char>(std::tolower(static_cast<unsigned char>(lang_abbrev[i])));
  for (size_t i = 0; i < 2 && i < country_abbrev.size(); ++i)
    cc += static_cast<char>(std::toupper(static_cast<unsigned char>(country_abbrev[i])));
  if (ll == "jp") ll = "ja";
  if (ll == "ch") ll = "zh";
  if (cc == "CH") cc = "CN";
  return ll + "_" + cc;
}

std::string SubstituteArgs(const std::string& text, std::initializer_list<MsgArg> args) {
  return SubstituteArgs(text, std::vector<MsgArg>(args));
}

std::string SubstituteArgs(const std::string& text, const std::vector<MsgArg>& args) {
  std::vector<const MsgArg*> list;
  for (const MsgArg& a : args) list.push_back(&a);
  size_t next = 0;
  std::string out;
  out.reserve(text.size() + 64);
  // A kind mismatch keeps the % as it is and consumes no argument. For example, "%d of %s" with
  // the text argument "x" gives "%d of x". Unused arguments are ignored.
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '%' || i + 1 >= text.size()) {
      out.push_back(c);
      continue;
    }
    char k = text[i + 1];
    if (k == '%') {
      out.push_back('%');
      ++i;
    } else if (k == 's' && next < list.size() && !list[next]->is_number) {
      out += list[next++]->text;
      ++i;
    } else if (k == 'd' && next < list.size() && list[next]->is_number) {
      out += std::to_string(list[next++]->number);
      ++i;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace setup

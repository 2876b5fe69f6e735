// Message catalogue files (resource\cons*.nls) and the map they are read
// into. Free of windows.h so that the format reader also builds natively.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace setup {

// Key -> text, 199 fixed buckets of singly linked chains; the first
// definition of a key wins.
class MessageMap {
 public:
  static constexpr uint32_t kBuckets = 199;
  MessageMap();
  ~MessageMap();
  MessageMap(const MessageMap&) = delete;
  MessageMap& operator=(const MessageMap&) = delete;

  static uint32_t Bucket(const std::string& key);
  // Inserts at the head of the key's chain (callers check Find first).
  void Put(std::string key, std::string text);
  // The map's own text, or nullptr.
  const char* Find(const std::string& key) const;
  size_t size() const { return size_; }

 private:
  struct Entry {
    std::string key;
    std::string text;
    Entry* next;
  };
  Entry* buckets_[kBuckets];
  size_t size_ = 0;
};

// Reads the records of one catalogue file into map. Records end at NUL and
// hold at most 1,023 bytes; an unterminated tail is dropped. Warnings for
// records without '=' are appended to warnings, one line each.
void ReadCatalogue(const std::string& bytes, MessageMap& map, std::string* warnings);

// "ll_CC" from the locale's abbreviated language and country names
// (DEU/DEU -> de_DE, JPN/JPN -> ja_JP, CHS/CHN -> zh_CN, DES/CHE -> de_CN).
std::string LocaleTag(const std::string& lang_abbrev, const std::string& country_abbrev);

// One argument of a catalogue text.
struct MsgArg {
  MsgArg(const char* s) : text(s ? s : "") {}
  MsgArg(const std::string& s) : text(s) {}
  MsgArg(int n) : is_number(true), number(n) {}
  MsgArg(long long n) : is_number(true), number(n) {}
  MsgArg(unsigned long n) : is_number(true), number(static_cast<long long>(n)) {}
  bool is_number = false;
  std::string text;
  long long number = 0;
};

// Substitutes the arguments into a catalogue text. Catalogue texts are
// outside data, so they are never used as a printf format: %s and %d are
// replaced, in order, only while they match the next argument's kind; %%
// becomes %; every other % sequence stays as it is.
std::string SubstituteArgs(const std::string& text, std::initializer_list<MsgArg> args);
std::string SubstituteArgs(const std::string& text, const std::vector<MsgArg>& args);

}  // namespace setup

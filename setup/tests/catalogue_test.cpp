// Catalogue records, the locale tag and argument substitution.
#include <gtest/gtest.h>

#include "catalogue.h"
#include "message_ids.h"

using setup::MessageMap;
using setup::ReadCatalogue;

namespace {

struct RecordCase {
  const char* name;
  std::string bytes;
  std::vector<std::pair<std::string, std::string>> defined;
  std::vector<std::string> absent;
  int warnings;
};

// Each case reads into a fresh MessageMap, so the first-definition-wins rule and the absent keys
// are checked within one case only. `exact` is 1,023 bytes: "K=" followed by 1,021 'x'.
TEST(Catalogue, RecordsAndKeys) {
  std::string exact(1023, 'x');
  exact.replace(0, 2, "K=");
  // "L=" plus 1,498 'y' gives a 1,500-byte record. The case expects only the first 1,023 bytes to
  // form the record ("L=" and 1,021 text bytes), with one warning from the rest.
  std::string long_rec = "L=" + std::string(1498, 'y');  // 1,500 bytes
  const RecordCase cases[] = {
      {"unterminated tail dropped", std::string("A=1\0B=2", 7), {{"A", "1"}}, {"B"}, 0},
      {"two NULs: empty record warns", std::string("\0\0", 2), {}, {""}, 2},
      {"1,023 bytes then NUL: empty record follows", exact + std::string("\0", 1), {{"K", exact.substr(2)}}, {}, 1},
      {"long record is split", long_rec + std::string("\0", 1), {{"L", long_rec.substr(2, 1021)}}, {}, 1},
      {"text keeps further =", std::string("K=a=b\0", 6), {{"K", "a=b"}}, {}, 0},
      {"empty text", std::string("K=\0", 3), {{"K", ""}}, {}, 0},
      {"first definition wins", std::string("K=1\0K=2\0", 8), {{"K", "1"}}, {}, 0},
      {"line end becomes part of the key", std::string("A=1\n\0\nB=2\0", 10), {{"A", "1\n"}, {"\nB", "2"}}, {"B"}, 0},
  };
  // Each expected key must be found with exactly its text. Each absent key must give nullptr,
  // including the empty key left by a bare NUL.
  for (const RecordCase& c : cases) {
    MessageMap map;
    std::string warnings;
    ReadCatalogue(c.bytes, map, &warnings);
    for (const auto& kv : c.defined) {
      const char* t = map.Find(kv.first);
      ASSERT_NE(t, nullptr) << c.name;
      EXPECT_EQ(t, kv.second) << c.name;
    }
    for (const auto& k : c.absent) EXPECT_EQ(map.Find(k), nullptr) << c.name;
    // Warnings are counted as newline characters, since each warning ends in '\n' (see
    // WarningQuotesTheRecord).
    int lines = 0;
    for (char ch : warnings) lines += ch == '\n';
    EXPECT_EQ(lines, c.warnings) << c.name << ": " << warnings;
  }
}

TEST(Catalogue, WarningQuotesTheRecord) {
  MessageMap map;
  std::string warnings;
  // A record with no '=' has no key, so it is dropped and quoted whole in a single warning line.
  ReadCatalogue(std::string("nokey\0", 6), map, &warnings);
  EXPECT_EQ(warnings, "WARNING: Ignoring malformed message \"nokey\" in catalogue!\n");
}

TEST(Catalogue, BucketHashUsesSignedBytes) {
  // h = h*61 + (signed byte), mod 199.
  EXPECT_EQ(MessageMap::Bucket("A"), 65u % 199u);
  // For "AB": h = 65, then 65*61 + 66 = 4031, and 4031 % 199 = 51.
  EXPECT_EQ(MessageMap::Bucket("AB"), (65u * 61u + 66u) % 199u);
  // The byte 0xFF is read as signed char -1, and converting -1 to uint32_t gives 4294967295. That
  // value's remainder is what Bucket must return.
  uint32_t h = static_cast<uint32_t>(-1);  // byte 0xFF
  EXPECT_EQ(MessageMap::Bucket("\xff"), h % 199u);
}

TEST(Catalogue, LocaleTags) {
  const struct { const char* lang; const char* ctry; const char* tag; } cases[] = {
      {"DEU", "DEU", "de_DE"}, {"JPN", "JPN", "ja_JP"}, {"CHS", "CHN", "zh_CN"},
      {"CHT", "TWN", "zh_TW"}, {"DES", "CHE", "de_CN"}, {"KOR", "KOR", "ko_KO"},
      {"PTB", "BRA", "pt_BR"}, {"ENU", "USA", "en_US"},
  };
  // Each row pins the exact tag LocaleTag returns for its language and country pair.
  for (const auto& c : cases) EXPECT_EQ(setup::LocaleTag(c.lang, c.ctry), c.tag) << c.lang;
}

TEST(Catalogue, ArgumentsAreNeverAFormat) {
  using setup::SubstituteArgs;
  // %s takes the next argument only when it is text, and %d only when it is a number. A matching
  // argument is written in place of the conversion.
  EXPECT_EQ(SubstituteArgs("[%s|%d]", {"a", 7}), "[a|7]");
  EXPECT_EQ(SubstituteArgs("100%% done %s", {"x"}), "100% done x");
  // Conversions that do not match the argument list stay literal.
  EXPECT_EQ(SubstituteArgs("%n %x %s %s", {"only"}), "%n %x only %s");
  // A type mismatch leaves the conversion literal, and the argument is not used.
  EXPECT_EQ(SubstituteArgs("%d", {"text"}), "%d");
  EXPECT_EQ(SubstituteArgs("%s", {5}), "%s");
  EXPECT_EQ(SubstituteArgs("tail %", {}), "tail %");
  // Argument text is copied, never interpreted.
  EXPECT_EQ(SubstituteArgs("<%s>", {"%s%d%%"}), "<%s%d%%>");
}

TEST(Catalogue, IdentifierTable) {
  // MessageArgs returns an id's conversion letters in order, or nullptr for an unknown id.
  EXPECT_STREQ(setup::MessageArgs("S_ERGOSLST"), "sd");
  EXPECT_STREQ(setup::MessageArgs("S_FAIL_CHECKING_FOR_SWAP"), "ds");
  EXPECT_EQ(setup::MessageArgs("S_NOPE"), nullptr);
}

}  // namespace

#include "drxtest.h"

namespace {

// The conversions of a text, in order ("sd" for "%s ... %d").
std::string Conversions(const std::string& text) {
  std::string out;
  // Stopping at size - 1 means a trailing '%' is never examined. Skipping the character after
  // every '%' keeps "%%s" from counting: at i=0 the pair "%%" is skipped, and then 's' at i=2 is
  // plain text, giving "".
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '%') continue;
    if (text[i + 1] == 's' || text[i + 1] == 'd') out += text[i + 1];
    ++i;
  }
  return out;
}

TEST(Catalogue, ShippedCataloguesFitTheIdentifiers) {
  // The base catalogue "cons.nls" must define every id. The German one may omit ids, but each text
  // it does have must use the same conversions as the id's entry.
  for (const char* name : {"cons.nls", "cons_de.nls"}) {
    std::optional<std::string> bytes = drxtest::ReadFile(drxtest::BinDir() + "\\resource\\" + name);
    ASSERT_TRUE(bytes) << name;
    MessageMap map;
    std::string warnings;
    ReadCatalogue(*bytes, map, &warnings);
    // Shipped catalogues must parse without a single warning.
    EXPECT_EQ(warnings, "") << name;
    bool base = std::string(name) == "cons.nls";
    for (const setup::MessageId& m : setup::kMessageIds) {
      const char* text = map.Find(m.id);
      if (!text) {
        EXPECT_FALSE(base) << m.id << " missing from " << name;
        continue;
      }
      EXPECT_EQ(Conversions(text), m.args) << m.id << " in " << name;
    }
    if (base) {
      // The base map's size must equal the number of kMessageIds entries.
      EXPECT_EQ(map.size(), sizeof setup::kMessageIds / sizeof setup::kMessageIds[0]);
    }
  }
}

}  // namespace

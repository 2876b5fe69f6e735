// The stack dumper's formats and rules, one function at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "capture_crew.h"
#include "capture_plan.h"
#include "map_file_format.h"
#include "options.h"
#include "raw_dump_format.h"
#include "reports.h"
#include "symbols.h"
#include "sym_file_format.h"
#include "split_path.h"
#include "drxtest.h"
#include "target.h"

using namespace stackpeek;

namespace {

// ------------------------------------------------------------ options

Options Parse(std::vector<std::string> words, ParseOutcome* outcome, bool file_opens = true) {
  // argv[0] stands for the program's path, so the words begin at index 1 as they would on a real
  // command line; the cast only matches the char* type the parser takes.
  std::vector<char*> argv{const_cast<char*>("stackpeek")};
  // Each pointer points into `words`, which Parse holds by value, so every argv entry stays valid
  // and null-terminated until ParseCommandLine returns.
  for (std::string& w : words) argv.push_back(&w[0]);
  // The opener callback answers file_opens for any name, so -f can be judged as a file that opens
  // or fails without touching the disk.
  Options opt;
  *outcome = ParseCommandLine(int(argv.size()), argv.data(), &opt, [&](const std::string&) { return file_opens; });
  return opt;
}

TEST(Options, SwitchesValuesAndTheirEdges) {
  ParseOutcome o;
  // Every switch that takes no value, given together; -OLD and -THAW are accepted in the case
  // written here.
  Options opt = Parse({"-C", "-D", "-L", "-M", "-OLD", "-cs", "-freeze", "-THAW"}, &o);
  EXPECT_EQ(o, ParseOutcome::kOk);
  EXPECT_TRUE(opt.cpu_table && opt.stack_dump && opt.trace && opt.map_mode && opt.old_mode &&
              opt.critical_sections && opt.freeze && opt.thaw);

  // -r takes the next word only when it is no switch.
  opt = Parse({"-r", "-p", "12"}, &o);
  // "-p" after -r is a switch, so -r takes no base and leaves raw_output_base empty, while -p 12
  // is still parsed as its own switch.
  EXPECT_TRUE(opt.raw_mode);
  EXPECT_EQ(opt.raw_output_base, "");
  EXPECT_EQ(opt.pid, 12u);
  // The parser does not take "/x" as the output base; it ends the parse with a usage outcome
  // instead.
  opt = Parse({"-r", "/x"}, &o);
  EXPECT_EQ(o, ParseOutcome::kUsage);
  opt = Parse({"-r", "dump"}, &o);
  EXPECT_EQ(opt.raw_output_base, "dump");
  // A trailing -r with nothing after it still sets raw mode and parses without error.
  opt = Parse({"-r"}, &o);
  EXPECT_EQ(o, ParseOutcome::kOk);
  EXPECT_TRUE(opt.raw_mode);

  // -t: the leading digits give the id, 0 when there are none; a number
  // past 32 or 64 bits is an id no thread has, never "every thread".
  struct TidCase {
    const char* word;
    uint64_t id;
  };
  // Worked cases: "123abc" keeps its leading 123; "WRK1" has no leading digit, so 0; 4294967296
  // needs 33 bits and stays as it is; any number past 64 bits stops at UINT64_MAX.
  for (const TidCase& c : std::vector<TidCase>{{"123abc", 123},
                                               {"WRK1", 0},
                                               {"4294967295", 4294967295ull},
                                               {"4294967296", 4294967296ull},
                                               {"18446744073709551615", UINT64_MAX},
                                               {"99999999999999999999999", UINT64_MAX}}) {
    opt = Parse({"-t", c.word}, &o);
    EXPECT_FALSE(opt.selected.every) << c.word;
    EXPECT_EQ(opt.selected.tid, c.id) << c.word;
    // The whole word is kept as the selection text, apart from the number read out of it, so a
    // name such as "WRK1" can still be matched.
    EXPECT_EQ(opt.selection, c.word);
    // A 32-bit thread id is chosen only when it equals the parsed id: for 4294967296 none of the
    // four ids match, and for "WRK1" only tid 0 matches.
    for (uint32_t tid : {0u, 1u, 123u, 0xFFFFFFFFu}) EXPECT_EQ(opt.selected.Chooses(tid), tid == c.id) << c.word;
  }
  // With no -t at all, the selection covers every thread, so any id such as 7 is chosen.
  opt = Parse({}, &o);
  EXPECT_TRUE(opt.selected.every);
  EXPECT_TRUE(opt.selected.Chooses(7));
  // A process id past 32 bits is one no process has, not a smaller one.
  opt = Parse({"-p", "4294967297"}, &o);
  // The 33-bit value 4294967297 stops at the largest 32-bit pid. It does not wrap to 1.
  EXPECT_EQ(opt.pid, 0xFFFFFFFFul);

  // The last of a repeated switch wins; long words are cut.
  opt = Parse({"-p", "1", "-p", "2", "-h", std::string(2000, 'h'), "-s", std::string(20000, 's')}, &o);
  EXPECT_EQ(opt.pid, 2u);
  EXPECT_EQ(opt.home.size(), 1023u);
  EXPECT_EQ(opt.sid.size(), 10239u);

  opt = Parse({"-sym", "Z:\\syms"}, &o);
  EXPECT_EQ(opt.vendor_symbols, "Z:\\syms");

  // Each word list ends in usage: -x is unknown, -p, -t, -sym and -f are missing their value, and
  // "c" is a bare word that is no switch.
  for (auto words : std::vector<std::vector<std::string>>{{"-x"}, {"-p"}, {"-t"}, {"-sym"}, {"-f"}, {"c"}}) {
    Parse(words, &o);
    EXPECT_EQ(o, ParseOutcome::kUsage) << words[0];
  }
  // -? is reported as help, and the unknown -x after it does not turn the outcome into usage.
  Parse({"-c", "-?", "-x"}, &o);
  EXPECT_EQ(o, ParseOutcome::kHelp) << "asked for, not a wrong word";
  // The opener refuses the file, so the parse ends at -f and never reaches the later -x. The file
  // is tried as soon as -f is met.
  Parse({"-f", "nosuch", "-x"}, &o, false);
  EXPECT_EQ(o, ParseOutcome::kEnd) << "the file is opened at once";
}

TEST(Options, WordsThatDidNotArriveAsTypedAreRefusedOrLeftOut) {
  // changed[i]: argv[i] is not the word that was typed.
  struct Case {
    std::vector<std::string> words;
    std::vector<bool> changed;  // from argv[0] on
    ParseOutcome outcome;
  };
  // Each case marks which argv entries differ from what was typed. A changed value for -t, -s, -f,
  // -r or -c ends the parse, while a changed -h or -sym value is dropped and the parse still
  // succeeds.
  const std::vector<Case> cases = {
      {{"-p", "123"}, {true, false, false}, ParseOutcome::kOk},  // the program's own path does not count
      {{"-p", "123"}, {false, false, true}, ParseOutcome::kEnd},
      {{"-t", "WRKa", "-p", "1"}, {false, false, true, false, false}, ParseOutcome::kEnd},
      {{"-s", "TSTa"}, {false, false, true}, ParseOutcome::kEnd},
      {{"-f", "data.1"}, {false, false, true}, ParseOutcome::kEnd},
      {{"-r", "data", "-p", "1"}, {false, false, true, false, false}, ParseOutcome::kEnd},
      {{"-c", "-p", "1"}, {false, false, true, false}, ParseOutcome::kEnd},  // a switch word
      {{"-c", "data"}, {false, false, true}, ParseOutcome::kEnd},
      {{"-h", "home", "-sym", "syms", "-p", "1"}, {false, false, true, false, true, false, false}, ParseOutcome::kOk},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words = c.words;
    std::vector<char*> argv{const_cast<char*>("stackpeek")};
    for (std::string& w : words) argv.push_back(&w[0]);
    Options opt;
    bool opened = false;
    ParseOutcome o = ParseCommandLine(int(argv.size()), argv.data(), &opt,
                                      [&](const std::string&) { return opened = true; }, c.changed);
    EXPECT_EQ(o, c.outcome) << c.words[0] << " " << c.words[1];
    // In every case that ends the parse, the opener must not have run, so a changed -f name never
    // reaches the file system.
    EXPECT_FALSE(opened && c.outcome == ParseOutcome::kEnd) << "no file is opened by a changed name";
    // Only successful parses are checked here. In the last case both -h and -sym had changed
    // values, and both must stay empty.
    if (o == ParseOutcome::kOk) {
      EXPECT_EQ(opt.home, "") << "a changed folder is left out";
      EXPECT_EQ(opt.vendor_symbols, "");
    }
  }
}

// ------------------------------------------------------------ reports

TEST(Reports, DurationsAndSelection) {
  char text[64];
  // The value is in 100-ns ticks: (3600000 + 120000 + 3004) ms × 10000 is 1 h, 2 min, 3.004 s.
  FormatFileTime((3600000ull + 2 * 60000 + 3004) * 10000, text);
  EXPECT_STREQ(text, "1:02:03.004");
  FormatFileTime(0, text);
  EXPECT_STREQ(text, "0:00:00.000");
  // 9999 ticks is just under one millisecond, so the fraction is cut to .000 and not rounded up.
  FormatFileTime(9999, text);
  EXPECT_STREQ(text, "0:00:00.000");
  // 100 hours print as 100, with no day field.
  FormatFileTime(100ull * 3600000 * 10000, text);
  EXPECT_STREQ(text, "100:00:00.000") << "hours are not reduced to a day";

  ThreadRecord rec;
  // The record is zeroed as plain bytes, so name and frames start empty before tid and name are
  // set.
  memset(&rec, 0, sizeof rec);
  rec.tid = 42;
  strcpy(rec.name, "WRK1");
  EXPECT_TRUE(IsSelected(rec, ThreadSelection(), ""));
  EXPECT_TRUE(IsSelected(rec, ThreadSelection::Of(42), ""));
  // Id 0 with the text "wrk1" still selects a thread named "WRK1", so names match regardless of
  // case.
  EXPECT_TRUE(IsSelected(rec, ThreadSelection::Of(0), "wrk1"));
  EXPECT_FALSE(IsSelected(rec, ThreadSelection::Of(7), "WRK2"));
  // The id 42 + 2^32 does not match tid 42, because no truncation to 32 bits happens. The text
  // "42" matches neither the name nor the id.
  EXPECT_FALSE(IsSelected(rec, ThreadSelection::Of(42 + (1ull << 32)), "42"));
}

// ------------------------------------------------------------ symbol files

void Put64(std::string* s, uint64_t v) {
  // Writes v as eight bytes, least significant first.
  for (int i = 0; i < 8; ++i) s->push_back(char((v >> (8 * i)) & 0xFF));
}

// Builds a symbol file in this order: magic, count, an optional extra word (7), all addresses, all
// name offsets, the string area, a trailing magic or wrong bytes, and the link base.
std::string Sym(const std::vector<std::pair<std::string, uint64_t>>& symbols, uint64_t link, bool w_zero,
                bool trailing_magic = true) {
  std::string strings;
  std::vector<uint64_t> offsets;
  for (auto& s : symbols) {
    // Each offset is measured from the start of the string area and points at that symbol's name.
    offsets.push_back(strings.size());
    strings += s.first + '\0';
  }
  std::string out = "DSYMAM64";
  Put64(&out, symbols.size());
  // Without the extra word, the address table moves from offset 24 to 16, and the first address
  // takes the extra word's place.
  if (!w_zero) Put64(&out, 7);
  for (auto& s : symbols) Put64(&out, s.second);
  for (uint64_t o : offsets) Put64(&out, o);
  out += strings;
  out += trailing_magic ? "DSYMAM64" : "XXXXXXXX";
  Put64(&out, link);
  return out;
}

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

TEST(SymbolFile, LayoutWithAndWithoutHeaderWord) {
  for (bool w_zero : {false, true}) {
    // In the layout without the extra word, the first address is 0. That places a zero word at
    // offset 16, the case later described as header word 0.
    std::string file = Sym({{"_first@8", w_zero ? 0 : 0x1000}, {"second", 0x1100}}, 0x10000000, w_zero);
    SymFileLayout l;
    ASSERT_TRUE(ReadSymLayout(Bytes(file), file.size(), &l)) << w_zero;
    EXPECT_EQ(l.count, 2u);
    // Magic plus count take 16 bytes, and the extra word adds 8 more, giving 16 or 24.
    EXPECT_EQ(l.address_table, w_zero ? 16u : 24u);
    EXPECT_EQ(l.link_base, 0x10000000u);
    EXPECT_EQ(SymAddress(Bytes(file), l, 1), 0x1100u);
    EXPECT_STREQ(SymRawName(Bytes(file), l, 0), "_first@8");
    EXPECT_STREQ(SymRawName(Bytes(file), l, 1), "second");
  }
}

TEST(SymbolFile, RejectsFilesThatDoNotHoldWhatTheyAnnounce) {
  SymFileLayout l;
  // A file whose last 16 bytes do not start with the magic is refused as a whole.
  std::string no_trailer = Sym({{"a", 1}}, 0, false, false);
  EXPECT_FALSE(ReadSymLayout(Bytes(no_trailer), no_trailer.size(), &l));
  std::string tiny = "DSYMAM64";
  EXPECT_FALSE(ReadSymLayout(Bytes(tiny), tiny.size(), &l));
  std::string huge = Sym({{"a", 1}}, 0, false);
  // Byte 15 is the high byte of the little-endian count at offsets 8 to 15, so the count becomes
  // 0x1000000000000001.
  huge[8 + 7] = 0x10;  // a symbol count far beyond the file
  EXPECT_FALSE(ReadSymLayout(Bytes(huge), huge.size(), &l));
  std::string bad_name = Sym({{"a", 1}}, 0, false);
  // the name offset of symbol 0 points past the string area
  size_t name_table = 24 + 8;
  // The low byte of symbol 0's offset becomes 127, far past the 2-byte area "a\0". The layout is
  // still accepted, but the name is refused.
  bad_name[name_table] = char(0x7F);
  ASSERT_TRUE(ReadSymLayout(Bytes(bad_name), bad_name.size(), &l));
  EXPECT_EQ(SymRawName(Bytes(bad_name), l, 0), nullptr);
}

TEST(SymbolFile, RefusesACountThatOnlyASparseFileOfZerosCouldHold) {
  // 256 MiB of which only the magics and the count were written: the
  // count's tables fill the file, all zero, with 16 bytes of names left.
  const uint64_t size = 256ull << 20;
  // Committed VirtualAlloc pages read as zero, so every address and offset in the 256 MiB is zero
  // without being written.
  uint8_t* view = static_cast<uint8_t*>(VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  ASSERT_NE(view, nullptr);
  memcpy(view, "DSYMAM64", 8);
  // The trailing magic sits 16 bytes from the end, followed by a zero link base.
  memcpy(view + size - 16, "DSYMAM64", 8);
  struct Case {
    uint64_t count;
    bool taken;
  };
  // Address table at 16 (header word 0); 18 bytes a symbol at the least.
  const uint64_t tables = size - 32;
  // At 18 bytes a symbol at the least (8 address, 8 offset, one character and its zero), 14913079
  // symbols fit in 268435422 bytes, but 14913080 need 268435440 and are refused.
  const Case cases[] = {
      {tables / 16 - 1, false},  // 16.7 million empty names
      {tables / 18 + 1, false},
      {tables / 18, true},
  };
  for (const Case& c : cases) {
    // The count goes at offset 8 in the machine's byte order, which on this little-endian platform
    // matches what Put64 writes.
    memcpy(view + 8, &c.count, 8);
    SymFileLayout l;
    EXPECT_EQ(ReadSymLayout(view, size, &l), c.taken) << c.count;
  }
  VirtualFree(view, 0, MEM_RELEASE);
  // The smallest whole files: one name of one character, and of none.
  SymFileLayout l;
  std::string one = Sym({{"a", 0}}, 0, true);
  EXPECT_TRUE(ReadSymLayout(Bytes(one), one.size(), &l));
  std::string empty = Sym({{"", 0}}, 0, true);
  // The only name is empty, so its symbol takes 17 bytes, one short of the 18 that the count check
  // demands.
  EXPECT_FALSE(ReadSymLayout(Bytes(empty), empty.size(), &l));
}

// A file of names that all point into one string area: the names and
// the area given, then the area's bytes as they stand.
std::string SymOfOffsets(const std::vector<uint64_t>& offsets, const std::string& area) {
  // The extra word 7 is always present, so the address table is at 24 and the name offsets follow
  // the addresses.
  std::string out = "DSYMAM64";
  Put64(&out, offsets.size());
  Put64(&out, 7);
  // The addresses are distinct (0x1000, 0x1010, …); only the offsets matter to these cases.
  for (size_t i = 0; i < offsets.size(); ++i) Put64(&out, 0x1000 + 16 * i);
  for (uint64_t o : offsets) Put64(&out, o);
  out += area;
  out += "DSYMAM64";
  Put64(&out, 0);
  return out;
}

TEST(SymbolFile, ANameMustEndInsideTheStringArea) {
  struct Case {
    const char* what;
    std::string area;
    uint64_t offset;
    const char* name;  // null: the name is refused
  };
  // Each case is either a name that ends with a zero before the area ends, or a refusal. "def" at
  // offset 4 would run into the trailing magic, and the offset near 2^64 must be refused, not
  // wrapped around.
  const Case cases[] = {
      {"ends on the area's last byte", std::string("abc\0", 4), 0, "abc"},
      {"begins on the area's last zero", std::string("abc\0", 4), 3, ""},
      {"runs into the trailing magic", std::string("abc\0def", 7), 4, nullptr},
      {"begins after the area's last zero", std::string("a\0bc", 4), 2, nullptr},
      {"an area without any zero", "abcd", 0, nullptr},
      {"begins past the area", std::string("abc\0", 4), 4, nullptr},
      {"an offset near the top of 64 bits", std::string("abc\0", 4), ~0ull - 8, nullptr},
  };
  for (const Case& c : cases) {
    std::string file = SymOfOffsets({c.offset}, c.area);
    SymFileLayout l;
    // The layout itself is accepted in every case; only the name lookup decides.
    ASSERT_TRUE(ReadSymLayout(Bytes(file), file.size(), &l)) << c.what;
    const char* name = SymRawName(Bytes(file), l, 0);
    if (c.name) {
      EXPECT_STREQ(name, c.name) << c.what;
    } else {
      EXPECT_EQ(name, nullptr) << c.what;
    }
  }
}

TEST(SymbolFile, EveryNameOfALargeFileIsCheckedWithoutReadingTheAreaOnceForEach) {
  // A million names, all of one name that takes the whole 16 MiB string
  // area: reading the rest of the area for each name would read it a
  // million times over.
  const uint64_t kNames = 1u << 20, kArea = 16u << 20;
  std::string file = "DSYMAM64";
  Put64(&file, kNames);
  Put64(&file, 7);
  // 16 zero bytes a name: every address is 0 and every offset is 0, so all million names begin at
  // the area's first byte.
  file.resize(file.size() + 16 * kNames, '\0');  // addresses and name offsets, all 0
  // 16 MiB − 1 copies of 'n' and one zero make a single name that fills the whole area.
  file.append(kArea - 1, 'n');
  file.push_back('\0');
  file += "DSYMAM64";
  Put64(&file, 0);
  SymFileLayout l;
  ASSERT_TRUE(ReadSymLayout(Bytes(file), file.size(), &l));
  ASSERT_EQ(l.count, kNames);
  uint64_t whole = 0;
  // Reading the rest of the area again for each of the 2^20 names would mean 2^20 × 16 MiB of
  // reads. The lookup must reuse what it has learned of the area.
  for (uint64_t i = 0; i < l.count; ++i) whole += SymRawName(Bytes(file), l, i) != nullptr;
  EXPECT_EQ(whole, kNames);
  // Without the closing zero no name is whole.
  file[file.size() - 17] = 'n';
  // The layout is still accepted, but every one of the names is refused.
  ASSERT_TRUE(ReadSymLayout(Bytes(file), file.size(), &l));
  whole = 0;
  for (uint64_t i = 0; i < l.count; ++i) whole += SymRawName(Bytes(file), l, i) != nullptr;
  EXPECT_EQ(whole, 0u);
}

TEST(SymbolFile, Undecoration) {
  // A leading underscore and an @N suffix are dropped, as is a leading '@' before '_'. Scoped
  // names such as ?m@B@A@@… are printed outermost scope first. Anything else is kept as written,
  // and output is cut to the buffer, 79 characters of 80.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"_f@8", "f"},
      {"_plain", "plain"},
      {"@_f@8", "f"},
      {"@other@4", "@other@4"},
      {"?m@B@A@@YAXXZ", "A::B::m"},
      {"?run@Worker@Engine@@QEAAXXZ", "Engine::Worker::run"},
      {"?three@Stage@Fixture@@QEAAXXZ", "Fixture::Stage::three"},
      {"?solo@@YAXXZ", "solo"},
      {"?@@YAXXZ", ""},
      {"thread_entry", "thread_entry"},
      {std::string(100, 'x'), std::string(79, 'x')},
  };
  for (auto& c : cases) {
    char out[80];
    UndecorateName(c.first.c_str(), out, sizeof out);
    EXPECT_EQ(std::string(out), c.second) << c.first;
  }
  // The guard bytes right after the 8-byte buffer show whether anything is written past it.
  struct {
    char out[8];
    char guard[8];
  } small;
  memset(&small, '#', sizeof small);
  UndecorateName("?run@Worker@Engine@@QEAAXXZ", small.out, sizeof small.out);
  // Seven characters and a terminator fill the 8 bytes exactly, leaving the guard as it was.
  EXPECT_STREQ(small.out, "Engine:");
  EXPECT_EQ(std::string(small.guard, 8), std::string(8, '#'));
}

// ------------------------------------------------------------ map files

TEST(MapFile, LineRules) {
  uint64_t preferred = 0, value = 0;
  char name[79];
  // The load-address line returns 0 (no symbol) but stores the address in preferred.
  EXPECT_EQ(ParseMapLine(" Preferred load address is 0000000180000000\n", &preferred, &value, name, sizeof name), 0);
  EXPECT_EQ(preferred, 0x180000000u);
  // The phrase is matched regardless of case, and the address needs no leading zeros.
  EXPECT_EQ(ParseMapLine(" preferred LOAD address is 400000", &preferred, &value, name, sizeof name), 0);
  EXPECT_EQ(preferred, 0x400000u);

  // A symbol line returns 1, with the second word as the name and the third word read as a hex
  // address.
  EXPECT_EQ(ParseMapLine(" 0001:00000530       stage_three    0000000180001530 f   target.o\n", &preferred, &value,
                         name, sizeof name), 1);
  EXPECT_EQ(value, 0x180001530u);
  EXPECT_STREQ(name, "stage_three");
  // The address as the last word of its line, before the line end.
  EXPECT_EQ(ParseMapLine("\t0002:0010\tlast_word\t00401000\r\n", &preferred, &value, name, sizeof name), 1);
  EXPECT_EQ(value, 0x401000u);

  // Section lines, non-hex addresses, column headers, lines of two words, empty lines and
  // malformed segment:offset words all return 0.
  for (const char* skipped : {" 0001:00000000 00001000H .text CODE", " 0002:00000010  name  00000001800zz010",
                              " Address         Publics by Value", " 0001:00000010 only_two", "",
                              " xyz:0010 name 00401000", " 0001: name 00401000"}) {
    EXPECT_EQ(ParseMapLine(skipped, &preferred, &value, name, sizeof name), 0) << skipped;
  }
  std::string long_name = " 0001:0010 " + std::string(100, 'n') + " 00401000";
  // The 100-character name is cut to fit the 79-byte buffer: 78 characters and a terminator.
  EXPECT_EQ(ParseMapLine(long_name.c_str(), &preferred, &value, name, sizeof name), 1);
  EXPECT_EQ(strlen(name), 78u);

  // The empty string passes, so this check alone does not reject an empty field.
  EXPECT_TRUE(IsHexString(""));
  EXPECT_TRUE(IsHexString("09afAF"));
  EXPECT_FALSE(IsHexString("12g"));
}

// ------------------------------------------------------------ decoding

class Decode : public ::testing::Test {
 protected:
  // Options are global and reset both here and in TearDown, so no switch set by another test
  // changes how addresses are decoded.
  void SetUp() override {
    RunOptions() = Options();
    ModuleRecord m;
    memset(&m, 0, sizeof m);
    m.base = 0x10000;
    m.size = 0x1000;
    strcpy(m.name, "Mod");
    // Three zeroed slots for two symbols; map_count stays 2 and AddMapSentinel is called on the
    // module afterwards.
    symbols_.resize(3);
    memset(symbols_.data(), 0, symbols_.size() * sizeof(MapSymbol));
    strcpy(symbols_[0].name, "alpha");
    symbols_[0].address = 0x10100;
    // The second name is 78 'b's, the longest that fits, so a decoded frame text with an offset
    // overflows.
    strcpy(symbols_[1].name, std::string(90, 'b').substr(0, 78).c_str());
    symbols_[1].address = 0x10200;
    m.map_count = 2;
    // The module holds its symbol table as an integer address into symbols_. The vector must not
    // be resized while ModuleTable refers to it, and TearDown clears the table.
    m.map_symbols = reinterpret_cast<uintptr_t>(symbols_.data());
    ModuleTable().assign(1, m);
    AddMapSentinel(&ModuleTable()[0]);
  }
  void TearDown() override {
    ModuleTable().clear();
    RunOptions() = Options();
  }
  std::string Text(uint64_t address, bool map_mode, bool raw_mode = false) {
    char text[kFrameTextSize];
    DecodeAddress(address, text, map_mode, raw_mode, nullptr);
    return text;
  }
  std::vector<MapSymbol> symbols_;
};

TEST_F(Decode, MapAndRawModes) {
  // 0x10104 − 0x10100 gives alpha+4, with the offset in hex.
  EXPECT_EQ(Text(0x10104, true), "  alpha+4");
  // An address equal to the second symbol's start belongs to the second symbol, not to alpha.
  EXPECT_EQ(Text(0x10200, true).substr(0, 4), "  bb") << "the exact start of the next symbol";
  // An address inside the module but below its first symbol is printed as module!address.
  EXPECT_EQ(Text(0x10050, true), "  Mod!0x0000000000010050") << "before the first symbol";
  // In map mode base + size (0x11000) still counts as inside the module and falls to the last
  // symbol.
  EXPECT_EQ(Text(0x11000, true).substr(0, 4), "  bb") << "base + size is inside, up to the sentinel";
  // One byte past base + size belongs to no module and prints as a bare address.
  EXPECT_EQ(Text(0x11001, true), "  0x0000000000011001");
  std::string cut = Text(0x10210, true);
  // Two spaces, 78 'b's and "+10" would be 83 characters, so the text is cut to 79.
  EXPECT_EQ(cut.size(), 79u) << "a frame text holds 79 characters";

  // Raw mode with map mode prints a bare address even inside a module.
  EXPECT_EQ(Text(0x10104, true, true), "  0x0000000000010104") << "-r with -m";
  // Raw mode without map mode names the module, including the end address 0x11000, but not an
  // address below the base.
  EXPECT_EQ(Text(0x10104, false, true), "  Mod!0x0000000000010104");
  EXPECT_EQ(Text(0x11000, false, true), "  Mod!0x0000000000011000");
  EXPECT_EQ(Text(0x9000, false, true), "  0x0000000000009000");
}

TEST(LookupSymbolTest, DefaultModeUsesTheSymbolFileEntries) {
  SymModule module;
  strcpy(module.fname, "mod");
  module.base = 0x10000;
  module.size = 0x1000;
  module.entries.resize(2);
  strcpy(module.entries[0].name, "Fixture::Stage::three");
  module.entries[0].address = 0x10100;
  module.entries[0].size = 0x100;
  strcpy(module.entries[1].name, "second");
  module.entries[1].address = 0x10300;
  module.entries[1].size = 0xD00;
  // The sorted list holds pointers into entries, so entries must not be resized after this line.
  module.sorted = {&module.entries[0], &module.entries[1]};
  module.entry_count = 2;
  SymModule* list[] = {&module};
  char text[kFrameTextSize];
  // 0x10110 lies in [0x10100, 0x10200), the first entry's address plus its size, so the result is
  // +10.
  EXPECT_STREQ(LookupSymbol(list, 1, 0x10110, text, nullptr), "  Fixture::Stage::three+10");
  // 0x10250 is past the first entry's end and before the second's start, so only the module name
  // is printed.
  EXPECT_STREQ(LookupSymbol(list, 1, 0x10250, text, nullptr), "  mod!0x0000000000010250") << "between entries";
  // 0x10FFF − 0x10300 = 0xCFF, printed in lower case.
  EXPECT_STREQ(LookupSymbol(list, 1, 0x10FFF, text, nullptr), "  second+cff");
  // Here the module ends before base + size, unlike map mode, which still counts 0x11000 as
  // inside.
  EXPECT_STREQ(LookupSymbol(list, 1, 0x11000, text, nullptr), "  0x0000000000011000")
      << "base + size lies outside in the default mode";
  // With an empty module list every address prints bare.
  EXPECT_STREQ(LookupSymbol(list, 0, 0x10110, text, nullptr), "  0x0000000000010110");
}

// ------------------------------------------------------------ raw dumps

class MemoryFile : public RawFile {
 public:
  explicit MemoryFile(std::string bytes = "") : bytes_(std::move(bytes)) {}
  bool Read(void* buffer, size_t length) override {
    // A read asking for more than remains fails and moves the position to the end, so every later
    // read fails too. pos_ never passes the size, so the subtraction cannot wrap.
    if (bytes_.size() - pos_ < length) {
      pos_ = bytes_.size();
      return false;
    }
    memcpy(buffer, bytes_.data() + pos_, length);
    pos_ += length;
    return true;
  }
  bool Write(const void* buffer, size_t length) override {
    // Writes always append at the end, whatever the read position.
    bytes_.append(static_cast<const char*>(buffer), length);
    return true;
  }
  uint64_t Remaining() override { return bytes_.size() - pos_; }
  unsigned LastError() override { return 38; }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
  size_t pos_ = 0;
};

TEST(RawDump, WritesTheRecordsByteForByteAndReadsThemBack) {
  // Two modules are set; the second keeps an empty name, and both are zeroed before use.
  ModuleTable().assign(2, ModuleRecord());
  for (auto& m : ModuleTable()) memset(&m, 0, sizeof m);
  ModuleTable()[0].base = 0x1000;
  strcpy(ModuleTable()[0].name, "a");
  ModuleTable()[1].base = 0x2000;
  std::vector<ThreadRecord> threads(3);
  memset(threads.data(), 0, threads.size() * sizeof(ThreadRecord));
  threads[1].tid = 77;
  threads[1].frame_count = 2;
  strcpy(threads[1].frames[0].text, "  a!0x0000000000001010");

  MemoryFile out;
  ASSERT_EQ(WriteRawHeader(&out, 1234, 3, "prog.exe arg"), 1);
  ASSERT_EQ(WriteRawModuleTable(&out), 1);
  ASSERT_EQ(WriteRawThreads(&out, threads.data(), 3), 1);
  const std::string& b = out.bytes();
  // Header: 4 magic + 4 pid + 4 count + 1024 command line + 4 module count = 1040. Then 10616
  // bytes per module and 12144 per thread, 58704 in all.
  ASSERT_EQ(b.size(), 1040u + 2 * 10616 + 3 * 12144);
  EXPECT_EQ(b.substr(0, 4), std::string("\xD1\xAA\x0B\xDE", 4));
  // The command line starts at offset 12 and is stored with its terminator, followed by zero
  // bytes.
  EXPECT_EQ(b.substr(12, 13), std::string("prog.exe arg\0", 13));
  // The module count sits at 4 + 4 + 4 + 1024 = 1036, little-endian.
  EXPECT_EQ(b.substr(1036, 4), std::string("\x02\0\0\0", 4));

  MemoryFile in(b);
  uint32_t pid = 0, count = 0;
  char image[1024];
  {
    // A separate reader keeps `in` at the start for the full reads below.
    MemoryFile short_field(b);
    struct {
      char image[5];
      char guard[8];
    } small;
    memset(&small, '#', sizeof small);
    // A 5-byte field takes "prog" and a terminator, and the guard stays untouched.
    ASSERT_EQ(ReadRawHeader(&short_field, &pid, &count, small.image, sizeof small.image), 1);
    EXPECT_STREQ(small.image, "prog");
    EXPECT_EQ(std::string(small.guard, 8), std::string(8, '#'));
  }
  ASSERT_EQ(ReadRawHeader(&in, &pid, &count, image, sizeof image), 1);
  EXPECT_EQ(pid, 1234u);
  EXPECT_EQ(count, 3u);
  EXPECT_STREQ(image, "prog.exe arg");
  // Reading the module table replaces the global table with the two records from the file.
  ASSERT_EQ(ReadRawModuleTable(&in), 1);
  EXPECT_EQ(ModuleTable().size(), 2u);
  std::vector<ThreadRecord> back(3);
  ASSERT_EQ(ReadRawThreads(&in, back.data(), 3), 1);
  EXPECT_EQ(back[1].tid, 77u);
  EXPECT_STREQ(back[1].frames[0].text, "  a!0x0000000000001010");
  // Releases what the module table was given while reading, so later tests start without it.
  FreeModuleMaps();
}

TEST(RawDump, CorruptFilesAreRefusedBeforeAnythingIsRead) {
  // A header of 1036 bytes with pid 16, count 2 and an empty command line, before any module
  // count.
  std::string header("\xD1\xAA\x0B\xDE", 4);
  header += std::string("\x10\0\0\0\x02\0\0\0", 8) + std::string(1024, '\0');
  auto with_modules = [&](uint32_t m) {
    std::string s = header;
    s.append(reinterpret_cast<const char*>(&m), 4);
    return s;
  };
  uint32_t pid, count;
  char image[1024];
  {
    // Only the first four bytes differ, and that alone is refused.
    MemoryFile f(std::string("\x01\x02\x03\x04", 4) + header.substr(4));
    EXPECT_EQ(ReadRawHeader(&f, &pid, &count, image, sizeof image), 0) << "bad magic";
  }
  {
    // Six bytes cannot hold the header; pid stays 0, so nothing is handed out from a partial
    // header.
    MemoryFile f(header.substr(0, 6));
    pid = 0;
    EXPECT_EQ(ReadRawHeader(&f, &pid, &count, image, sizeof image), 0) << "truncated header";
    EXPECT_EQ(pid, 0u);
  }
  {
    // 100 bytes end inside the 1024-byte command line.
    MemoryFile f(header.substr(0, 100));
    EXPECT_EQ(ReadRawHeader(&f, &pid, &count, image, sizeof image), 0) << "truncated command line";
  }
  // One module needs 10616 bytes but only 100 follow; the counts of 10001 and 0xFFFFFFFF are
  // refused as well.
  for (uint32_t m : {1u, 10001u, 0xFFFFFFFFu}) {
    MemoryFile f(with_modules(m) + std::string(100, '\0'));
    ASSERT_EQ(ReadRawHeader(&f, &pid, &count, image, sizeof image), 1);
    EXPECT_EQ(ReadRawModuleTable(&f), 0) << m;
  }
  {
    // Zero modules, then the bytes of one thread record while two are asked for.
    MemoryFile f(with_modules(0) + std::string(12144, '\0'));
    ASSERT_EQ(ReadRawHeader(&f, &pid, &count, image, sizeof image), 1);
    ASSERT_EQ(ReadRawModuleTable(&f), 1);
    std::vector<ThreadRecord> back(2);
    EXPECT_EQ(ReadRawThreads(&f, back.data(), 2), 0) << "one record of two";
  }
  {
    std::vector<ThreadRecord> back(1);
    MemoryFile f(std::string(12144, '\0'));
    // A count of 20000 is refused even though the bytes of one record are present.
    EXPECT_EQ(ReadRawThreads(&f, back.data(), 20000), 0) << "more than the table holds";
  }
  {
    ThreadRecord rec;
    // Every byte is 'x', so no string in the record has a terminator; frame_count is then set to
    // 500.
    memset(&rec, 'x', sizeof rec);
    rec.frame_count = 500;
    MemoryFile f(std::string(reinterpret_cast<const char*>(&rec), sizeof rec));
    std::vector<ThreadRecord> back(1);
    ASSERT_EQ(ReadRawThreads(&f, back.data(), 1), 1);
    // The frame count is held to 100, the handle is cleared, and each string is cut to 79
    // characters with a terminator at its last byte. Frame 99 is the last one.
    EXPECT_EQ(back[0].frame_count, 100);
    EXPECT_EQ(back[0].handle, 0u);
    EXPECT_EQ(strlen(back[0].name), 79u);
    EXPECT_EQ(strlen(back[0].frames[99].text), 79u);
  }
  FreeModuleMaps();
}

}  // namespace

// ------------------------------------------------------------ capture order

struct CallCosts {
  double suspend, context, stack, resume;
};

// The longest span of one thread from its suspension to its resumption
// (both calls included), and the time of all the calls, with these costs.
void Spans(const std::vector<CaptureStep>& plan, const CallCosts& cost, double* longest, double* total) {
  // For each thread, the time its suspend call began.
  std::map<int, double> stopping;
  double now = 0;
  *longest = 0;
  for (const CaptureStep& step : plan) {
    switch (step.call) {
      case CaptureCall::kSuspend:
        // The start is taken before the suspend cost is added, so the span includes the suspend
        // call.
        stopping[step.thread] = now;
        now += cost.suspend;
        break;
      case CaptureCall::kReadContext:
        now += cost.context;
        break;
      case CaptureCall::kReadStack:
        now += cost.stack;
        break;
      // The meeting point is a marker in the plan and costs no time.
      case CaptureCall::kAllStopped:
        break;
      case CaptureCall::kResume:
        now += cost.resume;
        *longest = std::max(*longest, now - stopping[step.thread]);
        break;
    }
  }
  *total = now;
}

TEST(CapturePlan, EveryThreadIsReadWhileItStandsAndAllStandAtOnce) {
  for (int threads : {0, 1, 2, 3, 4, 7, 202}) {
    // Early counts of none, one, the planner's own choice and all threads, including for 0
    // threads.
    for (int early : {0, 1, StacksReadWhileSuspending(threads), threads}) {
      std::vector<CaptureStep> plan = PlanCapture(threads, early);
      std::string what = std::to_string(threads) + " threads, " + std::to_string(early) + " early";
      int all_stopped = -1;
      // Per thread: the position of its suspend, context, stack and resume.
      std::vector<std::vector<int>> at(size_t(threads), std::vector<int>(4, -1));
      for (size_t i = 0; i < plan.size(); ++i) {
        const CaptureStep& step = plan[i];
        if (step.call == CaptureCall::kAllStopped) {
          EXPECT_EQ(all_stopped, -1) << what;
          all_stopped = int(i);
          continue;
        }
        int kind = step.call == CaptureCall::kSuspend ? 0 : step.call == CaptureCall::kReadContext ? 1
                 : step.call == CaptureCall::kReadStack ? 2 : 3;
        ASSERT_GE(step.thread, 0) << what;
        ASSERT_LT(step.thread, threads) << what;
        EXPECT_EQ(at[size_t(step.thread)][size_t(kind)], -1) << what << ": a call made twice";
        at[size_t(step.thread)][size_t(kind)] = int(i);
      }
      ASSERT_GE(all_stopped, 0) << what;
      // Four calls a thread plus one meeting point; with 0 threads the plan is just the meeting.
      EXPECT_EQ(plan.size(), size_t(threads) * 4 + 1) << what;
      for (int t = 0; t < threads; ++t) {
        const std::vector<int>& p = at[size_t(t)];
        EXPECT_TRUE(p[0] >= 0 && p[0] < p[1] && p[1] < p[2] && p[2] < p[3]) << what << ", thread " << t;
        // Registers are read while every thread is stopped, before the meeting, and no resume
        // comes before it.
        EXPECT_LT(p[1], all_stopped) << what << ": registers read before all stand, thread " << t;
        EXPECT_GT(p[3], all_stopped) << what << ": resumed after all stand, thread " << t;
        // Exactly the first `early` threads by index have their stacks read before the meeting.
        EXPECT_EQ(p[2] < all_stopped, t < early) << what << ", thread " << t;
      }
    }
  }
}

TEST(CapturePlan, NoThreadStandsMuchLongerThanHalfOfAllTheCalls) {
  // Costs as measured under Wine: about the same for each kind of call, or
  // the registers of a standing thread cheaper. All stacks read before the
  // first resumption (a freeze that needs the names) is the old order.
  const std::vector<CallCosts> costs = {{1, 1, 1, 1}, {1, 0.25, 1, 1}, {0.9, 0.25, 1.1, 1.2}};
  for (const CallCosts& cost : costs) {
    for (int threads : {10, 202, 10000}) {
      double longest = 0, total = 0;
      Spans(PlanCapture(threads, StacksReadWhileSuspending(threads)), cost, &longest, &total);
      // The longest stop with the planner's early count stays within 60% of all the calls, plus
      // four calls of slack.
      EXPECT_LE(longest, 0.6 * total + 4) << threads << " threads, context cost " << cost.context;
      double old_longest = 0, old_total = 0;
      Spans(PlanCapture(threads, threads), cost, &old_longest, &old_total);
      // With every stack read before the meeting, some thread stands for at least 65% of the time.
      EXPECT_GE(old_longest, 0.65 * old_total) << threads << " threads";
      // The planner's order must cut that longest stop by at least 15%.
      EXPECT_LT(longest, 0.85 * old_longest) << threads << " threads";
    }
  }
}

TEST(CapturePlan, SharesTakeEveryThreadOnceInUnbrokenRuns) {
  for (int threads : {0, 1, 5, 202, 10000}) {
    for (int members : {1, 2, 3, 8, 300}) {
      for (bool all_early : {false, true}) {
        std::string what = std::to_string(threads) + " threads, " + std::to_string(members) + " members";
        // One plan per member even when there are fewer threads than members; the surplus plans
        // hold only the meeting.
        std::vector<std::vector<CaptureStep>> plans = PlanShares(threads, members, all_early);
        ASSERT_EQ(plans.size(), size_t(members)) << what;
        std::vector<int> calls(size_t(threads), 0);
        int next = 0;  // the first thread of the next share
        for (const std::vector<CaptureStep>& plan : plans) {
          // highest starts one below lowest, so an empty share gives a size of 0 × 4 + 1 and
          // leaves next unchanged.
          int lowest = next, highest = next - 1, meetings = 0;
          bool stacks_before_meeting = true;
          for (const CaptureStep& step : plan) {
            if (step.call == CaptureCall::kAllStopped) {
              ++meetings;
              continue;
            }
            ASSERT_GE(step.thread, 0) << what;
            ASSERT_LT(step.thread, threads) << what;
            ++calls[size_t(step.thread)];
            lowest = std::min(lowest, step.thread);
            highest = std::max(highest, step.thread);
            // Any stack read after this share's meeting clears the flag that all_early requires.
            if (step.call == CaptureCall::kReadStack && meetings > 0) stacks_before_meeting = false;
          }
          EXPECT_EQ(meetings, 1) << what;
          EXPECT_EQ(lowest, next) << what << ": a share starts where the last ended";
          // Size equal to the span of thread ids × 4 + 1, together with the four-calls count
          // below, means the share's run has no gaps and no extra calls.
          EXPECT_EQ(plan.size(), size_t(highest - lowest + 1) * 4 + 1) << what;
          if (all_early) {
            EXPECT_TRUE(stacks_before_meeting) << what;
          }
          next = highest + 1;
        }
        EXPECT_EQ(next, threads) << what;
        // Across all shares, each thread is called exactly four times.
        EXPECT_EQ(std::count(calls.begin(), calls.end(), 4), threads) << what << ": four calls a thread";
      }
    }
  }
}

TEST(CaptureCrew, NoMemberGoesOnBeforeAllHaveStoppedTheirShares) {
  // Each member logs its halves; the first members are slow to stop
  // theirs, so a member that did not wait would log its second half early.
  for (int wanted : {1, 2, 8}) {
    std::vector<int> log;  // 0, 1: a member's half; 2: the meeting
    // The callbacks run on several threads, so the log is guarded by a lock.
    SRWLOCK lock = SRWLOCK_INIT;
    auto note = [&](int what) {
      AcquireSRWLockExclusive(&lock);
      log.push_back(what);
      ReleaseSRWLockExclusive(&lock);
    };
    std::vector<int> halves(size_t(wanted) * 2, 0);
    CaptureCrew crew(
        [&](int member, int half) {
          // Member 0 sleeps 40 ms, member 1 20 ms, and member 7 5 ms before its first half, so the
          // first members finish it last.
          if (half == 0) Sleep(DWORD(40 / (member + 1)));
          ++halves[size_t(member) * 2 + size_t(half)];
          note(half);
        },
        [&] { note(2); });
    // Prepare reports how many members it made ready; the check expects all that were asked for.
    int members = crew.Prepare(wanted);
    ASSERT_EQ(members, wanted);
    crew.Run();
    std::string what = std::to_string(wanted) + " members";
    ASSERT_EQ(log.size(), size_t(members) * 2 + 1) << what;
    for (int m = 0; m < members; ++m) {
      EXPECT_EQ(halves[size_t(m) * 2], 1) << what << ", member " << m;
      EXPECT_EQ(halves[size_t(m) * 2 + 1], 1) << what << ", member " << m;
    }
    for (size_t i = 0; i < log.size(); ++i) {
      // Every first half comes before the single meeting, and every second half after it.
      int expected = i < size_t(members) ? 0 : i == size_t(members) ? 2 : 1;
      EXPECT_EQ(log[i], expected) << what << ", event " << i;
    }
  }
}

// A crew prepared and then destroyed without Run must return and call no work.
TEST(CaptureCrew, AMemberMadeReadyButNeverRunIsLetGo) {
  std::atomic<int> worked{0};
  {
    CaptureCrew crew([&](int, int) { ++worked; }, [] {});
    EXPECT_EQ(crew.Prepare(4), 4);
  }
  EXPECT_EQ(worked.load(), 0);
}

// ------------------------------------------------------------ target access

namespace {

// Keeps the thread alive until the event is set.
DWORD WINAPI ParkedThread(LPVOID event) {
  WaitForSingleObject(static_cast<HANDLE>(event), INFINITE);
  return 0;
}

TEST(TargetAccess, ThreadListStopsAtTheTableSize) {
  // A manual-reset event starting unset, so one SetEvent releases all three threads.
  drxtest::Handle stop(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  drxtest::Handle threads[3];
  for (drxtest::Handle& t : threads) t.reset(CreateThread(nullptr, 0, ParkedThread, stop.get(), 0, nullptr));
  std::vector<ThreadRecord> records(2);
  memset(records.data(), 0, records.size() * sizeof(ThreadRecord));
  // The process has at least four threads, but only the two slots given are filled.
  EXPECT_EQ(GetThreadList(GetCurrentProcessId(), records.data(), 2), 2);
  EXPECT_NE(records[0].tid, 0u);
  EXPECT_NE(records[1].tid, 0u);
  std::vector<ThreadRecord> all(100);
  EXPECT_GE(GetThreadList(GetCurrentProcessId(), all.data(), 100), 4);
  // An id that no running process has yields no threads.
  EXPECT_EQ(GetThreadList(0xFFFFFFF0u, all.data(), 100), 0) << "no process, no threads";
  SetEvent(stop.get());
  // The threads end before their handles and the event close.
  for (drxtest::Handle& t : threads) WaitForSingleObject(t.get(), INFINITE);
}

TEST(TargetAccess, OwnProcessIsKnown) {
  EXPECT_TRUE(IsOwnProcess(GetCurrentProcessId()));
  EXPECT_FALSE(IsOwnProcess(0));
  EXPECT_FALSE(IsOwnProcess(GetCurrentProcessId() + 4));
}

TEST(TargetAccess, SmallReadsAndTheSystemProcess) {
  // The buffer starts non-empty, so the check sees it cleared when pid 4, the System process,
  // gives no command line.
  char buffer[kProcStringSize] = "x";
  EXPECT_EQ(GetProcString(4, kCommandLine, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "");
  uint8_t bytes[8];
  // The lowest 64 KiB of the address space is not mapped, so the read fails and returns 0.
  EXPECT_EQ(ReadProcessValue(GetCurrentProcess(), 0xFFFF, bytes, sizeof bytes), 0u);
  uint32_t value = 0x12345678;
  // The bytes are assembled least significant first: two bytes of 0x12345678 give 0x5678.
  EXPECT_EQ(ReadProcessValue(GetCurrentProcess(), reinterpret_cast<uintptr_t>(&value), bytes, 2), 0x5678u);
  EXPECT_EQ(ReadProcessValue(GetCurrentProcess(), reinterpret_cast<uintptr_t>(&value), bytes, 4), 0x12345678u);
}

TEST(TargetAccess, SplitPathLikeTheRuntime) {
  struct Case {
    const char *path, *drive, *dir, *fname, *ext;
  };
  // The last dot of the last part starts the extension, so "a.b" in a folder is no extension. A
  // UNC path has no drive, and '/' separates like '\'.
  const Case cases[] = {
      {"C:\\windows\\system32\\ntdll.dll", "C:", "\\windows\\system32\\", "ntdll", ".dll"},
      {"Z:\\a.b\\c", "Z:", "\\a.b\\", "c", ""},
      {"name.tar.gz", "", "", "name.tar", ".gz"},
      {"\\\\server\\share\\x.map", "", "\\\\server\\share\\", "x", ".map"},
      {"d:/mixed/sep.exe", "d:", "/mixed/", "sep", ".exe"},
  };
  for (const Case& c : cases) {
    char drive[64], dir[64], fname[64], ext[64];
    SplitPath(c.path, drive, dir, fname, ext);
    EXPECT_STREQ(drive, c.drive) << c.path;
    EXPECT_STREQ(dir, c.dir) << c.path;
    EXPECT_STREQ(fname, c.fname) << c.path;
    EXPECT_STREQ(ext, c.ext) << c.path;
  }
}

TEST(TargetAccess, SplitPathCutsEachPartToItsBuffer) {
  // A raw dump's longest module strings: a 10,239-character directory with
  // no separator and a 79-character name, made into a map file's path.
  std::string path = std::string(10239, 'd') + std::string(79, 'n') + ".map";
  struct Guarded {
    char text[16];
    char guard[16];
  };
  Guarded drive, dir, fname, ext;
  for (Guarded* g : {&drive, &dir, &fname, &ext}) memset(g, '#', sizeof *g);
  // Each 16-byte part is filled at most to 15 characters and a terminator, leaving every guard
  // intact.
  SplitPath(path.c_str(), {drive.text, sizeof drive.text}, {dir.text, sizeof dir.text},
            {fname.text, sizeof fname.text}, {ext.text, sizeof ext.text});
  EXPECT_STREQ(drive.text, "");
  EXPECT_STREQ(dir.text, "");
  EXPECT_EQ(std::string(fname.text), std::string(15, 'd'));
  EXPECT_STREQ(ext.text, ".map");
  for (Guarded* g : {&drive, &dir, &fname, &ext}) EXPECT_EQ(std::string(g->guard, 16), std::string(16, '#'));
  // The whole name fits a buffer of the dumps' path size, cut to it.
  static char big[10240];
  // Empty targets are skipped; the name, cut to 10239 characters, fills the 10240-byte buffer.
  SplitPath(path.c_str(), {}, {}, big, {});
  EXPECT_EQ(strlen(big), 10239u);
  // Each part is cut to its buffer size less one: "C", "\a" of "\a\", nothing of "b", and "." of
  // ".c".
  SplitPath("C:\\a\\b.c", {drive.text, 2}, {dir.text, 3}, {fname.text, 1}, {ext.text, 2});
  EXPECT_STREQ(drive.text, "C");
  EXPECT_STREQ(dir.text, "\\a");
  EXPECT_STREQ(fname.text, "");
  EXPECT_STREQ(ext.text, ".");
}

// ------------------------------------------------------------ threads

// A thread id is opened only as a thread of the process it was listed for:
// an id that a thread of another process took over is refused, as a gone
// one is, so that no other process's thread is ever suspended.
TEST(ThreadIds, AThreadOfAnotherProcessIsNotOpenedForTheTarget) {
  // The native layer is pointed at NtOpenThread from ntdll before OpenThreadById is called.
  NativeLayer& native = Native();
  native.library.reset(LoadLibraryA("ntdll"));
  native.open_thread = GetProcAddress(native.library.get(), "NtOpenThread");
  ASSERT_NE(native.open_thread, nullptr);
  char self[MAX_PATH];
  ASSERT_GT(GetModuleFileNameA(nullptr, self, sizeof self), 0u);
  // The child is this same test binary, started suspended, so it runs none of its own code.
  std::string cmd = std::string("\"") + self + "\" --gtest_list_tests";
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION other{};
  // A suspended start keeps the child's main thread and process alive, giving a thread id of
  // another process.
  ASSERT_TRUE(drxtest::StartProcess(nullptr, &cmd[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr, &si, &other));
  struct Cases {
    DWORD tid, pid;
    bool opens;
  } cases[] = {
      {GetCurrentThreadId(), GetCurrentProcessId(), true},
      {other.dwThreadId, other.dwProcessId, true},
      {GetCurrentThreadId(), other.dwProcessId, false},
      {other.dwThreadId, GetCurrentProcessId(), false},
  };
  drxtest::Handle other_process(other.hProcess), other_thread(other.hThread);
  for (const Cases& c : cases) {
    // A thread opens only when the given id belongs to the given process; both mixed pairs must
    // fail.
    drxtest::Handle h(OpenThreadById(c.tid, c.pid));
    EXPECT_EQ(h.get() != nullptr, c.opens) << c.tid << " of " << c.pid;
  }
  // The child was never resumed, so it is ended here before its handles close.
  TerminateProcess(other_process.get(), 0);
}

}  // namespace

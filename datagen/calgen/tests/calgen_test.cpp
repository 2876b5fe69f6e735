// calgen run as a build script runs it: a definition file in the
// current directory, DROVIX_HOME naming a home with the message file.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/ansi_names.h"
#include "drxtest.h"
#include "host.h"

using drxtest::Lf;
using drxtest::RunResult;
using drxtest::RunSpec;
using drxtest::ScratchDir;
using Env = std::map<std::string, std::optional<std::string>>;

namespace {

const char kBanner[] = "\nNLS Calendar Utility: Drovix stand-in 1.0\n\nCopyright (c) 1994 Drovix.\n\n";

const char kCalendar[] =
    "calendar\n"
    "  calendar_name = \"Gregorian\"\n"
    "enddefine calendar\n"
    "calendar_era\n"
    "  era_full_name = \"414243\"  era_abbr_name = \"41\"\n"
    "  ruler_full_name = \"4B\"    ruler_abbr_name = \"4b\"\n"
    "  start_date = \"JAN-01-2000 AD\"  end_date = \"DEC-31-2000 AD\"\n"
    "enddefine calendar_era\n"
    "calendar_deviation\n"
    "  deviation_data = { \"JAN-01-2000 AD\" : 1  < \"MAR-01-2000 AD\" \"MAR-31-2000 AD\" > : 2 }\n"
    "enddefine calendar_deviation\n";

std::string Hex(const std::string &hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size();) {
    if (hex[i] == ' ' || hex[i] == '\n') { i++; continue; }
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    i += 2;
  }
  return out;
}

// The calendar file of kCalendar.
std::string GregorGolden() {
  std::string era(136, '\0');
  era.replace(0, 3, "ABC");
  era[31] = 'A';
  era[62] = 'K';
  era[93] = 'K';
  std::string tail = Hex("03010101 59682500 C6692500");
  era.replace(124, 12, tail);
  return Hex("4E61BC00 0100 0200") + era +
         Hex("59682500 94682500 01000000 95682500 B3682500 02000000");
}

std::string Crlf(const std::string &s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

struct Era {
  std::string names[4];
  int32_t start, end;
};
struct Deviation {
  int32_t start, end;
  uint16_t value;
};
struct CalendarFile {
  std::vector<Era> eras;
  std::vector<Deviation> deviations;
};

int32_t Get32(const std::string &s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; i--) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
  return static_cast<int32_t>(v);
}

// Reads a calendar file back; fails the test when its layout is wrong.
CalendarFile Parse(const std::string &bytes) {
  CalendarFile f;
  EXPECT_GE(bytes.size(), 8u);
  if (bytes.size() < 8) return f;
  EXPECT_EQ(bytes.substr(0, 4), Hex("4E61BC00"));
  size_t eras = static_cast<unsigned char>(bytes[4]) | static_cast<unsigned char>(bytes[5]) << 8;
  size_t devs = static_cast<unsigned char>(bytes[6]) | static_cast<unsigned char>(bytes[7]) << 8;
  EXPECT_EQ(bytes.size(), 8 + 136 * eras + 12 * devs);
  if (bytes.size() != 8 + 136 * eras + 12 * devs) return f;
  for (size_t i = 0; i < eras; i++) {
    const std::string rec = bytes.substr(8 + 136 * i, 136);
    Era e;
    for (int n = 0; n < 4; n++) {
      size_t len = static_cast<unsigned char>(rec[124 + n]);
      e.names[n] = rec.substr(31 * n, len);
      EXPECT_EQ(rec.substr(31 * n + len, 31 - len), std::string(31 - len, '\0'));
    }
    e.start = Get32(rec, 128);
    e.end = Get32(rec, 132);
    f.eras.push_back(e);
  }
  for (size_t i = 0; i < devs; i++) {
    size_t at = 8 + 136 * eras + 12 * i;
    f.deviations.push_back({Get32(bytes, at), Get32(bytes, at + 4),
                            static_cast<uint16_t>(static_cast<unsigned char>(bytes[at + 8]) |
                                                  static_cast<unsigned char>(bytes[at + 9]) << 8)});
    EXPECT_EQ(bytes.substr(at + 10, 2), std::string(2, '\0'));
  }
  return f;
}

const std::string kMessageFile = drxtest::Join(drxtest::BinDir(), "..\\nls\\mesg\\lxeus.msb");

class CalgenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto msgs = drxtest::ReadFile(kMessageFile);
    ASSERT_TRUE(msgs.has_value()) << kMessageFile;
    home_.Put("nls\\mesg\\lxeus.msb", *msgs);
  }

  RunResult Calgen(const std::vector<std::string> &args, std::map<std::string, std::optional<std::string>> env = {},
                   const std::string &program = "") {
    RunSpec launch;
    launch.program = program.empty() ? drxtest::Program("calgen") : program;
    launch.args = args;
    launch.cwd = work_.path();
    launch.env = env;
    if (!launch.env.count("DROVIX_HOME")) launch.env["DROVIX_HOME"] = home_.path();
    return drxtest::Run(launch);
  }

  RunResult Compile(const std::string &text) {
    work_.Put("cal.nlt", text);
    return Calgen({"cal.nlt"});
  }

  std::vector<std::string> Written() {
    std::vector<std::string> names;
    WIN32_FIND_DATAA fd;
    common::FindHandle h(FindFirstFileA((work_.path() + "\\*.nlb").c_str(), &fd));
    if (!h.valid()) return names;
    do names.push_back(fd.cFileName);
    while (FindNextFileA(h.get(), &fd));
    return names;
  }

  // The names in the work directory that begin with prefix, sorted.
  std::vector<std::string> Beside(const std::string &prefix) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA fd;
    common::FindHandle h(FindFirstFileA((work_.path() + "\\" + prefix + "*").c_str(), &fd));
    if (!h.valid()) return names;
    do names.push_back(fd.cFileName);
    while (FindNextFileA(h.get(), &fd));
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string Output(const std::string &name) { return drxtest::ReadFile(work_ / name).value_or(""); }

  ScratchDir home_{"cghome"};
  ScratchDir work_{"cgwork"};
};

TEST_F(CalgenTest, CompilesTheCalendarByteExact) {
  RunResult r = Compile(kCalendar);
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_EQ(Lf(r.out), kBanner);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Written(), std::vector<std::string>{"gregor.nlb"});
  EXPECT_EQ(Output("gregor.nlb"), GregorGolden());
}

TEST_F(CalgenTest, CrlfDefinitionAndNameWithoutExtension) {
  work_.Put("crlf.nlt", Crlf(kCalendar));
  RunResult r = Calgen({"crlf"});  // .nlt is added
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Output("gregor.nlb"), GregorGolden());
}

// In a multibyte character set a stray lead byte at a line's end is one
// bad character of that line: the next line is still read, and no
// character takes in bytes of an earlier line.
// A definition saved "UTF-8 with BOM" compiles as without the mark (its
// columns count from after it); one saved as UTF-16, as a Windows
// shell's redirection writes it, is refused with a message that says so.
TEST_F(CalgenTest, ByteOrderMarks) {
  RunResult r = Compile("\xEF\xBB\xBF" + std::string(kCalendar));
  EXPECT_EQ(r.exit_code, 0u) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Output("gregor.nlb"), GregorGolden());
  DeleteFileA((work_ / "gregor.nlb").c_str());
  r = Compile("\xEF\xBB\xBF= calendar");
  EXPECT_EQ(r.exit_code, 4u);
  EXPECT_EQ(Lf(r.err), "LXE-00201: unexpected or invalid token \"=\" at line 0, column 1\n");
  for (bool big_endian : {false, true}) {
    std::string text = big_endian ? "\xFE\xFF" : "\xFF\xFE";
    for (char c : std::string(kCalendar)) text += big_endian ? std::string{'\0', c} : std::string{c, '\0'};
    r = Compile(text);
    EXPECT_EQ(r.exit_code, 4u) << big_endian;
    EXPECT_EQ(Lf(r.out), kBanner) << big_endian;
    EXPECT_EQ(Lf(r.err),
              "LXE-00210: the encoding of the definition file (UTF-16) is not supported; save it as ASCII or UTF-8\n")
        << big_endian;
    EXPECT_TRUE(Written().empty()) << big_endian;
  }
}

TEST_F(CalgenTest, StrayLeadByteAtLineEndInUtf8) {
  const std::map<std::string, std::optional<std::string>> utf8 = {{"DRX_CHARSET", "UTF8"}};
  work_.Put("cal.nlt", "-- caf\xE9\n" + std::string(kCalendar));
  RunResult r = Calgen({"cal.nlt"}, utf8);
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Output("gregor.nlb"), GregorGolden());

  work_.Put("cal.nlt", "calendar calendar_name = \"Gregorian\" enddefine calendar -- a long line\n\xCE");
  r = Calgen({"cal.nlt"}, utf8);
  EXPECT_EQ(r.exit_code, 4u);
  EXPECT_EQ(Lf(r.err), "LXE-00201: unexpected or invalid token \"\" at line 1, column 1\n");
}

TEST_F(CalgenTest, ErasAndDeviationsAreOrderedByStart) {
  RunResult r = Compile(
      "calendar calendar_name = \"gregorian\" enddefine calendar\n"
      "calendar_era era_full_name = \"02\" start_date = \"JAN-01-2001 AD\" enddefine calendar_era\n"
      "calendar_era era_full_name = \"01\" start_date = \"JAN-01-2000 AD\" enddefine calendar_era\n"
      "calendar_era era_full_name = \"0a\" start_date = \"JAN-01-2001 AD\" enddefine calendar_era\n"
      "calendar_era era_full_name = \"ABC\" end_date = \"JAN-01-1990 AD\" start_date = \"JAN-01-1999 AD\"\n"
      "enddefine calendar_era\n"
      "calendar_deviation deviation_data = { \"MAR-01-2000 AD\" : 3 \"JAN-01-2000 AD\" : 1\n"
      "  <\"FEB-01-2000 AD\" \"FEB-10-2000 AD\"> : 2 } enddefine calendar_deviation\n");
  ASSERT_EQ(r.exit_code, 0u) << r.err;
  EXPECT_EQ(r.err, "");
  CalendarFile f = Parse(Output("gregor.nlb"));
  ASSERT_EQ(f.eras.size(), 4u);
  EXPECT_EQ(f.eras[0].names[0], std::string("\x0a\xbc", 2));  // 3 digits: the first alone
  EXPECT_EQ(f.eras[0].start, 2451180);
  EXPECT_EQ(f.eras[0].end, 2447893);  // an end given before the start is not compared
  EXPECT_EQ(f.eras[1].names[0], "\x01");
  EXPECT_EQ(f.eras[2].names[0], "\x02");  // equal starts: in the order defined
  EXPECT_EQ(f.eras[3].names[0], "\x0a");
  EXPECT_EQ(f.eras[2].start, 2451911);
  EXPECT_EQ(f.eras[2].end, 0);
  ASSERT_EQ(f.deviations.size(), 3u);
  // JAN took its end from MAR:3, before which it was inserted; a record
  // inserted later (FEB) does not change the one before it.
  EXPECT_EQ(f.deviations[0].start, 2451545);
  EXPECT_EQ(f.deviations[0].end, 2451604);
  EXPECT_EQ(f.deviations[0].value, 1);
  EXPECT_EQ(f.deviations[1].start, 2451576);
  EXPECT_EQ(f.deviations[1].end, 2451585);
  EXPECT_EQ(f.deviations[2].value, 3);
  EXPECT_EQ(f.deviations[2].end, 0);
}

// Many eras, most in order of their start and some not: each goes to
// its place, and an era of four names that an earlier one has (in
// another case) is refused, however many came between.
TEST_F(CalgenTest, ManyErasInAndOutOfOrderWithTheDuplicateRule) {
  auto era = [](const std::string &name, int year) {
    std::string hex;
    for (unsigned char c : name) {
      char b[3];
      snprintf(b, sizeof b, "%02X", c);
      hex += b;
    }
    return "calendar_era era_full_name = \"" + hex + "\" start_date = \"JAN-01-" + std::to_string(year) +
           " AD\" enddefine calendar_era\n";
  };
  std::string text = "calendar calendar_name = \"gregorian\" enddefine calendar\n";
  std::vector<int> years;
  for (int i = 0; i < 100; i++) years.push_back(i % 10 == 9 ? 1000 + i : 2000 + i);  // every tenth earlier
  for (size_t i = 0; i < years.size(); i++) text += era("E" + std::to_string(i), years[i]);
  RunResult r = Compile(text);
  ASSERT_EQ(r.exit_code, 0u) << r.err;
  CalendarFile f = Parse(Output("gregor.nlb"));
  ASSERT_EQ(f.eras.size(), years.size());
  std::vector<std::string> order;
  for (const Era &e : f.eras) order.push_back(e.names[0]);
  std::vector<std::string> want;
  for (int i = 9; i < 100; i += 10) want.push_back("E" + std::to_string(i));
  for (int i = 0; i < 100; i++)
    if (i % 10 != 9) want.push_back("E" + std::to_string(i));
  EXPECT_EQ(order, want);
  for (size_t i = 1; i < f.eras.size(); i++) EXPECT_LE(f.eras[i - 1].start, f.eras[i].start);

  DeleteFileA((work_ / "gregor.nlb").c_str());
  r = Compile(text + era("e3", 3000));
  EXPECT_EQ(r.exit_code, 4u);
  EXPECT_EQ(Lf(r.err), "LXE-00201: unexpected or invalid token \"calendar_era\" at line 101, column 77\n");
  EXPECT_TRUE(Written().empty());
}

TEST_F(CalgenTest, RisingDeviationsTakeTheirEndsFromTheNext) {
  RunResult r = Compile(
      "calendar calendar_name = \"Gregorian\"\n"
      "define calendar_deviation deviation_data = { \"JAN-01-2000 AD\" : 65535 \"FEB-01-2000 AD\" : 2.9\n"
      "  \"MAR-01-2000 AD\" : 3 } enddefine calendar_deviation\n"
      "enddefine calendar\n");
  ASSERT_EQ(r.exit_code, 0u) << r.err;
  CalendarFile f = Parse(Output("gregor.nlb"));
  ASSERT_EQ(f.deviations.size(), 3u);
  EXPECT_EQ(f.deviations[0].end, 2451575);
  EXPECT_EQ(f.deviations[0].value, 65535);
  EXPECT_EQ(f.deviations[1].end, 2451604);
  EXPECT_EQ(f.deviations[1].value, 2);
  EXPECT_EQ(f.deviations[2].end, 0);
}

TEST_F(CalgenTest, CalendarsContinueAndEachGetsItsFile) {
  RunResult r = Compile(
      "calendar calendar_name = \"Gregorian\" enddefine calendar\n"
      "calendar calendar_name = \"Hijri\" enddefine calendar\n"
      "calendar_era era_full_name = \"48\" start_date = \"JAN-01-1400 AD\" enddefine calendar_era\n"
      "calendar\n"
      "  define calendar_era era_full_name = \"47\" start_date = \"JAN-01-1000 AD\" enddefine calendar_era\n"
      "  calendar_name = \"GREGORIAN\"\n"
      "  define calendar_deviation deviation_data = \"JAN-01-2000 AD\" : 9 enddefine calendar_deviation\n"
      "enddefine calendar\n");
  ASSERT_EQ(r.exit_code, 0u) << r.err;
  EXPECT_EQ(r.err, "");
  auto names = Written();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"gregor.nlb", "hijri.nlb"}));
  CalendarFile g = Parse(Output("gregor.nlb"));
  ASSERT_EQ(g.eras.size(), 1u);  // defined before the name that continued it
  EXPECT_EQ(g.eras[0].names[0], "G");
  ASSERT_EQ(g.deviations.size(), 1u);
  EXPECT_EQ(g.deviations[0].value, 9);
  CalendarFile h = Parse(Output("hijri.nlb"));
  ASSERT_EQ(h.eras.size(), 1u);
  EXPECT_EQ(h.eras[0].names[0], "H");
}

TEST_F(CalgenTest, EmptyDefinitionWritesNothing) {
  RunResult r = Compile("-- nothing here\n/* at all */\n");
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(Written().empty());
}

struct ErrorCase {
  const char *name;
  const char *text;
  const char *err;  // standard error, exactly
};

void PrintTo(const ErrorCase &c, std::ostream *os) { *os << c.name; }

const char kCal[] = "calendar calendar_name = \"Gregorian\" enddefine calendar\n";

const ErrorCase kErrors[] = {
    {"unknown_calendar", "calendar\n  calendar_name = \"Mayan\"\nenddefine calendar\n",
     "LXE-00206: \"Mayan\" at line 1 is not a known calendar; known calendars are:\n"
     "LXE-00207:     Gregorian\nLXE-00207:     Japanese Era\nLXE-00207:     Buddhist\n"
     "LXE-00207:     Persian\nLXE-00207:     Hijri\nLXE-00207:     Minguo\n"},
    {"literal_value", "calendar\n  calendar_name = 'Gregorian'\nenddefine calendar\n",
     "LXE-00201: unexpected or invalid token \"Gregorian\" at line 1, column 19\n"
     "LXE-00201: unexpected or invalid token \"calendar\" at line 2, column 11\n"},
    {"era_ends_before_start",
     "calendar calendar_name = \"Gregorian\" enddefine calendar\ncalendar_era\n"
     " start_date = \"JAN-01-2000 AD\" end_date = \"DEC-31-1999 AD\"\nenddefine calendar_era\n",
     "LXE-00209: era \"DEC-31-1999 AD\" at line 2 ends before it starts\n"},
    {"era_name_twice", "calendar_era era_abbr_name = \"41\" era_abbr_name = \"42\"",
     "LXE-00201: unexpected or invalid token \"era_abbr_name\" at line 1, column 35\n"},
    {"ruler_name_twice", "calendar_era ruler_full_name = \"41\" ruler_full_name = \"42\"",
     "LXE-00201: unexpected or invalid token \"ruler_full_name\" at line 1, column 37\n"},
    {"start_date_twice", "calendar_era start_date = \"JAN-01-2000 AD\" start_date = \"JAN-02-2000 AD\"",
     "LXE-00201: unexpected or invalid token \"start_date\" at line 1, column 44\n"},
    {"ruler_abbr_name_twice",
     "calendar_era ruler_abbr_name = \"41\" end_date = \"JAN-01-2000 AD\" ruler_abbr_name = \"42\"",
     "LXE-00201: unexpected or invalid token \"ruler_abbr_name\" at line 1, column 65\n"},
    {"era_name_not_hex", "calendar_era era_full_name = \"4G\"",
     "LXE-00202: invalid hexadecimal digit at line 1, column 30\n"},
    {"era_name_too_long", "calendar_era era_full_name = \"4142434445464748494A4B4C4D4E4F50\"",
     "LXE-00201: unexpected or invalid token \"4142434445464748494A4B4C4D4E4F50\" at line 1, column 30\n"},
    {"era_name_empty", "calendar_era era_full_name = \"\" enddefine calendar_era", ""},
    {"era_date_not_string", "calendar_era start_date = JAN",
     "LXE-00201: unexpected or invalid token \"jan\" at line 1, column 27\n"},
    {"era_bad_date", "calendar_era start_date = \"FEB-30-2000 AD\"",
     "LXE-00201: unexpected or invalid token \"FEB-30-2000 AD\" at line 1, column 27\n"},
    {"era_twice", "calendar_era era_full_name = \"41\" enddefine calendar_era\n"
                  "calendar_era era_full_name = \"41\" start_date = \"JAN-01-2000 AD\" enddefine calendar_era\n",
     "LXE-00201: unexpected or invalid token \"calendar_era\" at line 2, column 75\n"},
    {"era_other_keyword", "calendar_era calendar_name = \"x\"",
     "LXE-00201: unexpected or invalid token \"calendar_name\" at line 1, column 14\n"},
    {"deviation_start_and_end_date", "calendar_deviation start_and_end_date",
     "LXE-00201: unexpected or invalid token \"start_and_end_date\" at line 1, column 20\n"},
    {"deviation_without_number", "calendar_deviation deviation_data = { \"JAN-01-2000 AD\" \"FEB-01-2000 AD\" : 1 }",
     "LXE-00201: unexpected or invalid token \"FEB-01-2000 AD\" at line 1, column 56\n"},
    {"deviation_colon_without_number", "calendar_deviation deviation_data = \"JAN-01-2000 AD\" : x",
     "LXE-00201: unexpected or invalid token \"x\" at line 1, column 56\n"},
    // The file holds the value in 16 bits; it has no sign.
    {"deviation_value_past_16_bits", "calendar_deviation deviation_data = \"JAN-01-2000 AD\" : 65536",
     "LXE-00201: unexpected or invalid token \"65536\" at line 1, column 56\n"},
    {"deviation_value_past_32_bits", "calendar_deviation deviation_data = \"JAN-01-2000 AD\" : 4294967297",
     "LXE-00201: unexpected or invalid token \"4294967297\" at line 1, column 56\n"},
    {"deviation_value_past_64_bits",
     "calendar_deviation deviation_data = \"JAN-01-2000 AD\" : 99999999999999999999999",
     "LXE-00201: unexpected or invalid token \"99999999999999999999999\" at line 1, column 56\n"},
    {"deviation_value_by_exponent", "calendar_deviation deviation_data = \"JAN-01-2000 AD\" : 7E4",
     "LXE-00201: unexpected or invalid token \"7E4\" at line 1, column 56\n"},
    {"deviation_value_in_a_range", "calendar_deviation deviation_data = < \"JAN-01-2000 AD\" > : 70000",
     "LXE-00201: unexpected or invalid token \"70000\" at line 1, column 60\n"},
    // The conversion reads a longer text only in part (this one as 0).
    {"deviation_value_over_30_bytes",
     "calendar_deviation deviation_data = \"JAN-01-2000 AD\" : 00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000007 enddefine calendar_deviation",
     "LXE-00201: unexpected or invalid token \"00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000007\" at line 1, column 56\n"},
    {"deviation_value_negative", "calendar_deviation deviation_data = \"JAN-01-2000 AD\" : -1",
     "LXE-00201: unexpected or invalid token \"-\" at line 1, column 56\n"},
    {"deviation_missing_close", "calendar_deviation deviation_data = < \"JAN-01-2000 AD\" \"JAN-02-2000 AD\" : 1",
     "LXE-00201: unexpected or invalid token \":\" at line 1, column 73\n"},
    {"deviation_bad_end", "calendar_deviation deviation_data = < \"JAN-01-2000 AD\" \"JAN-99-2000 AD\" > : 1",
     "LXE-00201: unexpected or invalid token \"JAN-99-2000 AD\" at line 1, column 56\n"
     "LXE-00201: unexpected or invalid token \"JAN-99-2000 AD\" at line 1, column 56\n"},
    {"deviation_end_before_start",
     "calendar_deviation deviation_data = < \"JAN-05-2000 AD\" \"JAN-02-2000 AD\" > : 1", ""},
    // The calendar file marks an end that was not given with day 0, the
    // day number of NOV-24-4714 BC: an end on that day, given or taken
    // from the next deviation, would be read as none.
    {"era_end_on_day_0", "calendar_era start_date = \"JAN-01-5000 BC\" end_date = \"NOV-24-4714 BC\" enddefine calendar_era",
     "LXE-00201: unexpected or invalid token \"NOV-24-4714 BC\" at line 1, column 55\n"},
    {"deviation_end_on_day_0",
     "calendar_deviation deviation_data = < \"NOV-20-4714 BC\" \"NOV-24-4714 BC\" > : 1 enddefine calendar_deviation",
     "LXE-00201: unexpected or invalid token \"NOV-24-4714 BC\" at line 1, column 56\n"},
    {"deviation_end_taken_from_the_next_on_day_0",
     "calendar_deviation deviation_data = { \"NOV-20-4714 BC\" : 1 \"NOV-25-4714 BC\" : 2 } enddefine calendar_deviation",
     "LXE-00201: unexpected or invalid token \"2\" at line 1, column 79\n"},
    {"deviation_end_taken_from_the_one_after_on_day_0",
     "calendar_deviation deviation_data = { \"NOV-25-4714 BC\" : 2 \"NOV-20-4714 BC\" : 1 } enddefine calendar_deviation",
     "LXE-00201: unexpected or invalid token \"1\" at line 1, column 79\n"},
    {"deviation_start_too_long", "calendar_deviation deviation_data = \"JAN-01-2000 AD                 \" : 1",
     "LXE-00201: unexpected or invalid token \"JAN-01-2000 AD                 \" at line 1, column 37\n"},
    {"deviation_no_equals", "calendar_deviation deviation_data \"JAN-01-2000 AD\"",
     "LXE-00201: unexpected or invalid token \"JAN-01-2000 AD\" at line 1, column 35\n"},
    {"wrong_closing_keyword", "calendar calendar_name = \"Gregorian\" enddefine calendar_era",
     "LXE-00201: unexpected or invalid token \"calendar_era\" at line 0, column 48\n"},
    {"calendar_without_name", "calendar enddefine calendar",
     "LXE-00201: unexpected or invalid token \"calendar\" at line 0, column 20\n"},
    {"block_not_keyword", "calendar x", "LXE-00201: unexpected or invalid token \"x\" at line 0, column 10\n"},
    {"top_level_unused_keyword", "calendar_month", ""},
    // Two calendars of one short name would go to one file.
    {"calendar_inside_itself",
     "calendar calendar_name = \"Gregorian\"\n define calendar calendar_name = \"GREGORIAN\" enddefine calendar\n"
     "enddefine calendar\n",
     "LXE-00201: unexpected or invalid token \"calendar\" at line 2, column 11\n"},
    // An era that the calendar has already, met when the block joins it.
    {"era_twice_through_continued_calendar",
     "calendar calendar_name = \"Gregorian\" enddefine calendar\n"
     "calendar_era era_full_name = \"41\" enddefine calendar_era\n"
     "calendar define calendar_era era_full_name = \"41\" enddefine calendar_era\n"
     " calendar_name = \"Gregorian\" enddefine calendar\n",
     "LXE-00201: unexpected or invalid token \"Gregorian\" at line 3, column 18\n"},
    // A name over 30 bytes is passed over: the block has none.
    {"calendar_name_over_30_bytes", "calendar calendar_name = \"Gregorian                      \" enddefine calendar",
     "LXE-00201: unexpected or invalid token \"calendar\" at line 0, column 70\n"},
    {"calendar_name_of_30_bytes", "calendar calendar_name = \"Gregorian                     \" enddefine calendar",
     "LXE-00206: \"Gregorian                     \" at line 0 is not a known calendar; known calendars are:\n"
     "LXE-00207:     Gregorian\nLXE-00207:     Japanese Era\nLXE-00207:     Buddhist\n"
     "LXE-00207:     Persian\nLXE-00207:     Hijri\nLXE-00207:     Minguo\n"},
    {"deviations_of_one_start",
     "calendar_deviation deviation_data = { \"MAR-01-2000 AD\" : 3 \"MAR-01-2000 AD\" : 4 } enddefine calendar_deviation",
     "LXE-00201: unexpected or invalid token \"4\" at line 1, column 79\n"},
    {"deviation_of_the_start_of_a_continued_calendar",
     "calendar_deviation deviation_data = \"MAR-01-2000 AD\" : 3 enddefine calendar_deviation\n"
     "calendar define calendar_deviation deviation_data = \"MAR-01-2000 AD\" : 4 enddefine calendar_deviation\n"
     " calendar_name = \"Gregorian\" enddefine calendar\n",
     "LXE-00201: unexpected or invalid token \"Gregorian\" at line 3, column 18\n"},
    // A definition that ends inside a comment has lost its end.
    {"comment_not_closed",
     "calendar calendar_name = \"Gregorian\" enddefine calendar /* the rest\n"
     "calendar calendar_name = \"Hijri\" enddefine calendar\n",
     "LXE-00150: comment not closed (last token before it is on line 0)\n"},
    {"top_level_token", "= calendar", "LXE-00201: unexpected or invalid token \"=\" at line 0, column 1\n"},
    {"bad_token", "calendar calendar_name = 1E+", "LXE-00201: unexpected or invalid token \"1E+\" at line 0, column 26\n"
     "LXE-00201: unexpected or invalid token \"\" at line 0, column 29\n"},
};

class CalgenErrors : public CalgenTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(CalgenErrors, ReportAndWriteNothing) {
  const ErrorCase &c = GetParam();
  std::string text = c.text;
  // Cases that reach an era or deviation block get a calendar first.
  if (text.rfind("calendar_era", 0) == 0 || text.rfind("calendar_deviation", 0) == 0) text = kCal + text;
  RunResult r = Compile(text);
  EXPECT_EQ(r.exit_code, 4u);
  EXPECT_EQ(Lf(r.out), kBanner);
  EXPECT_EQ(Lf(r.err), c.err);
  EXPECT_TRUE(Written().empty());
}

INSTANTIATE_TEST_SUITE_P(Rows, CalgenErrors, ::testing::ValuesIn(kErrors),
                         [](const ::testing::TestParamInfo<ErrorCase> &i) { return std::string(i.param.name); });

// Blocks opened by define inside one another: 256 deep are compiled, a
// deeper one is refused at its keyword (a file nesting 20000 of them
// once overflowed the stack).
TEST_F(CalgenTest, DefineNestingIsBounded) {
  std::string nested = kCal;
  char era[64];
  for (int i = 0; i < 255; i++) {
    // Two bytes below the letters: names compare case-insensitively.
    snprintf(era, sizeof era, "calendar_era era_full_name = \"%02X%02X\" define\n", i / 64, i % 64);
    nested += era;
  }
  nested += "calendar_era era_full_name = \"3F3F\" enddefine calendar_era\n";
  for (int i = 0; i < 255; i++) nested += "enddefine calendar_era\n";
  RunResult r = Compile(nested);
  EXPECT_EQ(r.exit_code, 0u) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Output("gregor.nlb").size(), 8u + 256 * 136);
  DeleteFileA((work_ / "gregor.nlb").c_str());

  std::string deep = kCal;
  for (int i = 0; i < 20000; i++) deep += "calendar_era define\n";
  r = Compile(deep);
  EXPECT_EQ(r.exit_code, 4u);
  EXPECT_EQ(Lf(r.out), kBanner);
  EXPECT_EQ(Lf(r.err), "LXE-00201: unexpected or invalid token \"calendar_era\" at line 257, column 1\n");
  EXPECT_TRUE(Written().empty());
}

// A calendar file counts its deviations in 16 bits: 65535 are written,
// one more is refused rather than written under a count that wrapped.
TEST_F(CalgenTest, DeviationsUpToWhatTheFileCanCount) {
  // Records of 21 bytes, 16 on a line, each of its own start: falling, so
  // that each goes to the front.
  static const char *const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                        "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  auto definition = [&](int records) {
    std::string text = std::string(kCal) + "calendar_deviation deviation_data = {\n";
    char record[32];
    for (int k = 0; k < records; k++) {
      int day = 27 - k % 28, month = 11 - k / 28 % 12, year = 1999 - k / (28 * 12);
      snprintf(record, sizeof record, "\"%s-%02d-%04d AD\" : 1 ", kMonths[month], day + 1, year);
      text += record + std::string(k % 16 == 15 ? "\n" : "");
    }
    return text + "} enddefine calendar_deviation\n";
  };
  RunResult r = Compile(definition(65535));
  EXPECT_EQ(r.exit_code, 0u) << r.err;
  std::string file = Output("gregor.nlb");
  ASSERT_EQ(file.size(), 8u + 12 * 65535);
  EXPECT_EQ(file.substr(6, 2), "\xFF\xFF");
  DeleteFileA((work_ / "gregor.nlb").c_str());

  r = Compile(definition(65536));
  EXPECT_EQ(r.exit_code, 4u);
  const int last = 65535;  // its number is the token refused
  EXPECT_EQ(Lf(r.err), "LXE-00201: unexpected or invalid token \"1\" at line " + std::to_string(2 + last / 16) +
                           ", column " + std::to_string(last % 16 * 21 + 20) + "\n");
  EXPECT_TRUE(Written().empty());
}

// Values up to the largest the file's 16 bits hold are written as given.
TEST_F(CalgenTest, DeviationValuesUpTo16Bits) {
  RunResult r = Compile(std::string(kCal) +
                        "calendar_deviation deviation_data = { \"JAN-01-2000 AD\" : 65535 \"FEB-01-2000 AD\" : 0\n"
                        "  \"MAR-01-2000 AD\" : 65535.9 \"APR-01-2000 AD\" : 6.5535E4\n"
                        "  \"MAY-01-2000 AD\" : 000000000000000000000000065535 } enddefine calendar_deviation\n");
  EXPECT_EQ(r.exit_code, 0u) << r.err;
  EXPECT_EQ(r.err, "");
  CalendarFile f = Parse(Output("gregor.nlb"));
  ASSERT_EQ(f.deviations.size(), 5u);
  EXPECT_EQ(f.deviations[0].value, 65535);
  EXPECT_EQ(f.deviations[1].value, 0);
  EXPECT_EQ(f.deviations[2].value, 65535);
  EXPECT_EQ(f.deviations[3].value, 65535);
  EXPECT_EQ(f.deviations[4].value, 65535);  // 30 bytes
}

TEST_F(CalgenTest, BlocksBeforeAnyCalendarAreRefused) {
  for (const char *text : {"calendar_era era_full_name = \"41\" enddefine calendar_era",
                           "calendar_deviation deviation_data = \"JAN-01-2000 AD\" : 1 enddefine calendar_deviation"}) {
    RunResult r = Compile(text);
    EXPECT_EQ(r.exit_code, 4u) << text;
    EXPECT_NE(Lf(r.err).find("LXE-00201: unexpected or invalid token \"calendar_"), std::string::npos) << r.err;
    EXPECT_NE(Lf(r.err).find("at line 0, column 1\n"), std::string::npos) << r.err;
    EXPECT_TRUE(Written().empty());
  }
}

TEST_F(CalgenTest, MissingDefinitionFile) {
  RunResult r = Calgen({"nosuch.nlt"});
  EXPECT_EQ(r.exit_code, 4u);
  EXPECT_EQ(Lf(r.err), "LXE-00200: cannot open file\n");
  r = Calgen({});
  EXPECT_EQ(r.exit_code, 4u);
  EXPECT_EQ(Lf(r.err), "LXE-00200: cannot open file\n");
}

TEST_F(CalgenTest, MessageFileMissingOrUnreadable) {
  work_.Put("cal.nlt", "calendar x");
  ScratchDir empty("cgempty");
  RunResult r = Calgen({"cal.nlt"}, {{"DROVIX_HOME", empty.path()}});
  EXPECT_EQ(r.exit_code, 4u);
  EXPECT_EQ(Lf(r.out), kBanner);
  EXPECT_EQ(Lf(r.err), "Cannot find message file\n");

  empty.Put("nls\\mesg\\lxeus.msb", "NOT A MESSAGE FILE\n201 x\n");
  r = Calgen({"cal.nlt"}, {{"DROVIX_HOME", empty.path()}});
  EXPECT_EQ(Lf(r.err), "Cannot find message file\n");

  // A text whose conversions do not fit the message's arguments is unreadable.
  empty.Put("nls\\mesg\\lxeus.msb", "DRXMSG 1 NUMBERED\n201 token %n at %s\n");
  r = Calgen({"cal.nlt"}, {{"DROVIX_HOME", empty.path()}});
  EXPECT_EQ(r.exit_code, 4u);
  EXPECT_EQ(Lf(r.err), "Fatal error reading LXE message file\n");

  // Plain texts, escapes, and the first of two lines of one number.
  empty.Put("nls\\mesg\\lxeus.msb", "DRXMSG 1 PLAIN\n# plain\n201 bad\\t\"%s\" %d:%d\\nnext\n201 second\n");
  r = Calgen({"cal.nlt"}, {{"DROVIX_HOME", empty.path()}});
  EXPECT_EQ(Lf(r.err), "bad\t\"x\" 0:10\nnext\n");
}

TEST_F(CalgenTest, WriteAndOpenFailuresOfCalendarFiles) {
  RunResult r = Calgen({"cal.nlt"}, {{"DRX_STANDIN_FAIL", "slxcfwt:2"}});
  EXPECT_EQ(r.exit_code, 4u);  // no definition file yet
  EXPECT_EQ(Lf(r.err), "LXE-00200: cannot open file\n");
  EXPECT_TRUE(Written().empty());

  // A failed write leaves the file of an earlier compile as it was, and
  // nothing beside it.
  work_.Put("cal.nlt", kCalendar);
  const std::string previous = "the calendar file of an earlier compile";
  struct {
    const char *fail;
    const char *err;
  } cases[] = {
      {"slxcfwt:1", "LXE-00208: cannot write calendar file\n"},  // the header
      {"slxcfwt:2", "LXE-00208: cannot write calendar file\n"},  // the era
      {"slxcfwt:4", "LXE-00208: cannot write calendar file\n"},  // the last deviation
      {"slxefop:2", "LXE-00200: cannot open file\n"},
  };
  for (const auto &c : cases) {
    work_.Put("gregor.nlb", previous);
    r = Calgen({"cal.nlt"}, {{"DRX_STANDIN_FAIL", c.fail}});
    EXPECT_EQ(r.exit_code, 4u) << c.fail;
    EXPECT_EQ(Lf(r.err), c.err) << c.fail;
    EXPECT_EQ(Output("gregor.nlb"), previous) << c.fail;
    EXPECT_FALSE(drxtest::FileExists(work_ / "gregor.nlb.tmp")) << c.fail;
    EXPECT_EQ(Beside("gregor.nlb"), std::vector<std::string>{"gregor.nlb"}) << c.fail;
  }
  // A file that cannot be replaced (a directory of its name) is a write failure.
  DeleteFileA((work_ / "gregor.nlb").c_str());
  drxtest::MakeDirs(work_ / "gregor.nlb");
  r = Calgen({"cal.nlt"});
  EXPECT_EQ(r.exit_code, 4u);
  EXPECT_EQ(Lf(r.err), "LXE-00208: cannot write calendar file\n");
  EXPECT_FALSE(drxtest::FileExists(work_ / "gregor.nlb.tmp"));
  EXPECT_EQ(Beside("gregor.nlb"), std::vector<std::string>{"gregor.nlb"});
  RemoveDirectoryA((work_ / "gregor.nlb").c_str());
  // Written whole, it replaces the earlier file.
  work_.Put("gregor.nlb", previous);
  r = Calgen({"cal.nlt"});
  EXPECT_EQ(r.exit_code, 0u) << r.err;
  EXPECT_EQ(Output("gregor.nlb"), GregorGolden());
  EXPECT_FALSE(drxtest::FileExists(work_ / "gregor.nlb.tmp"));
}

// A compile on a full disk: the runtime's close reports the lost last
// write as success, so the file on disk is measured before it replaces
// the earlier one.
TEST_F(CalgenTest, FullDiskKeepsTheEarlierFile) {
  std::string disk = work_ / "disk";
  drxtest::SmallTmpfs tmpfs(disk, 64);
  if (!tmpfs.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";

  work_.Put("disk\\cal.nlt", kCalendar);
  RunSpec launch;
  launch.program = drxtest::Program("calgen");
  launch.args = {"cal.nlt"};
  launch.cwd = disk;
  launch.env["DROVIX_HOME"] = home_.path();
  RunResult r = drxtest::Run(launch);
  ASSERT_EQ(r.exit_code, 0u) << r.err;
  const std::string earlier = drxtest::ReadFile(drxtest::Join(disk, "gregor.nlb")).value_or("");
  ASSERT_EQ(earlier, GregorGolden());

  // Fill the disk to its last byte.
  ASSERT_TRUE(drxtest::FillDisk(drxtest::Join(disk, "fill")));

  r = drxtest::Run(launch);
  EXPECT_EQ(r.exit_code, 4u);
  EXPECT_EQ(Lf(r.err), "LXE-00208: cannot write calendar file\n");
  EXPECT_EQ(drxtest::ReadFile(drxtest::Join(disk, "gregor.nlb")).value_or("gone"), earlier);
  EXPECT_FALSE(drxtest::FileExists(drxtest::Join(disk, "gregor.nlb.tmp")));
  EXPECT_FALSE(drxtest::FileExists(drxtest::Join(disk, "gregor.nlb.calgen.tmp")));
  DeleteFileA(drxtest::Join(disk, "fill").c_str());
}

// What lies beside the calendar file under the name of the file being
// written -- a link out of the directory, a dangling one, or the leftover
// of an interrupted compile -- is never written through, moved or deleted:
// the calendar is written under a name of its own.
TEST_F(CalgenTest, EntriesBesideTheCalendarFileAreLeftAlone) {
  work_.Put("cal.nlt", kCalendar);
  ScratchDir elsewhere("cgelse");
  const std::string previous = "the calendar file of an earlier compile";
  const std::string kept = "a file of another directory";
  const std::string tmp = work_ / "gregor.nlb.tmp";
  struct {
    const char *name;
    const char *entry;  // link: a link to elsewhere\kept; dangling: to elsewhere\none; file: a plain file
    const char *fail;   // DRX_STANDIN_FAIL, or empty
  } cases[] = {
      {"link", "link", ""},         {"link_failed_write", "link", "slxcfwt:2"},
      {"dangling", "dangling", ""}, {"dangling_failed_write", "dangling", "slxcfwt:1"},
      {"file", "file", ""},         {"file_failed_open", "file", "slxefop:2"},
  };
  for (const auto &c : cases) {
    const std::string entry = c.entry;
    work_.Put("gregor.nlb", previous);
    std::string target = elsewhere / (entry == "dangling" ? "none" : "kept");
    if (entry == "file") {
      work_.Put("gregor.nlb.tmp", kept);
    } else {
      if (entry == "link") elsewhere.Put("kept", kept);
      ASSERT_TRUE(drxtest::HostSymlink(target, tmp)) << c.name;
    }
    Env env;
    if (c.fail[0]) env["DRX_STANDIN_FAIL"] = c.fail;
    RunResult r = Calgen({"cal.nlt"}, env);
    if (c.fail[0]) {
      EXPECT_EQ(r.exit_code, 4u) << c.name;
      EXPECT_EQ(Output("gregor.nlb"), previous) << c.name;
    } else {
      EXPECT_EQ(r.exit_code, 0u) << c.name << r.err;
      EXPECT_EQ(r.err, "") << c.name;
      EXPECT_EQ(Output("gregor.nlb"), GregorGolden()) << c.name;
    }
    if (entry == "dangling") {
      EXPECT_FALSE(drxtest::FileExists(target)) << c.name;
    } else {
      EXPECT_EQ(drxtest::ReadFile(entry == "file" ? tmp : target).value_or("gone"), kept) << c.name;
    }
    if (entry != "file") {
      EXPECT_EQ(drxtest::HostShell("test -L " + drxtest::ShellQuote(drxtest::HostPath(tmp))), 0) << c.name;
    }
    // Nothing else is left beside the calendar file (a dangling link is
    // not listed).
    std::vector<std::string> beside{"gregor.nlb"};
    if (entry != "dangling") beside.push_back("gregor.nlb.tmp");
    EXPECT_EQ(Beside("gregor.nlb"), beside) << c.name;
    ASSERT_EQ(drxtest::HostShell("rm -f " + drxtest::ShellQuote(drxtest::HostPath(tmp)) + " " +
                                 drxtest::ShellQuote(drxtest::HostPath(elsewhere / "kept"))),
              0);
  }
}

// A compile killed while it wrote leaves its file beside the calendar
// file (<name>.nlb.calgen.tmp); the next compile removes it (and packing
// the calendars never meets it). One that another compile holds open is
// left to it.
TEST_F(CalgenTest, FileOfAKilledCompileIsRemoved) {
  work_.Put("cal.nlt", kCalendar);
  work_.Put("gregor.nlb", "the calendar file of an earlier compile");
  work_.Put("gregor.nlb.calgen.tmp", GregorGolden().substr(0, 50));  // cut short
  work_.Put("gregor.nlb.calgen.1.tmp", GregorGolden().substr(0, 20));
  RunResult r = Calgen({"cal.nlt"});
  EXPECT_EQ(r.exit_code, 0u) << r.err;
  EXPECT_EQ(Output("gregor.nlb"), GregorGolden());
  EXPECT_EQ(Beside("gregor.nlb"), std::vector<std::string>{"gregor.nlb"});
  // A first compile in a fresh directory too.
  DeleteFileA((work_ / "gregor.nlb").c_str());
  work_.Put("gregor.nlb.calgen.tmp", "cut");
  r = Calgen({"cal.nlt"});
  EXPECT_EQ(r.exit_code, 0u) << r.err;
  EXPECT_EQ(Beside("gregor.nlb"), std::vector<std::string>{"gregor.nlb"});

  work_.Put("gregor.nlb.calgen.tmp", "held");
  drxtest::Handle held(CreateFileA((work_ / "gregor.nlb.calgen.tmp").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                                   nullptr));
  ASSERT_TRUE(held.valid());
  r = Calgen({"cal.nlt"});
  EXPECT_EQ(r.exit_code, 0u) << r.err;
  EXPECT_EQ(Output("gregor.nlb"), GregorGolden());
  EXPECT_EQ(Beside("gregor.nlb"), (std::vector<std::string>{"gregor.nlb", "gregor.nlb.calgen.tmp"}));
  held.reset();
  EXPECT_EQ(Output("gregor.nlb.calgen.tmp"), "held");
}

// calgen started in a directory whose name the ANSI code page cannot
// hold (the wide calls give its name; the ANSI ones a "?" for each such
// character). Its exit code.
DWORD CalgenInWideDirectory(const std::wstring &dir, const std::string &home, const std::wstring &args = L"cal.nlt") {
  drxtest::ScopedEnv env("DROVIX_HOME", home);
  std::string program = drxtest::Program("calgen");
  std::wstring cmd = L"\"" + common::WideFromAnsi(program) + L"\" " + args;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si, &pi)) return 0xDEAD;
  common::ProcessHandles started(pi);
  DWORD code = 0xDEAD;
  if (WaitForSingleObject(started.process.get(), 30000) == WAIT_OBJECT_0) GetExitCodeProcess(started.process.get(), &code);
  else TerminateProcess(started.process.get(), 0xDEAD);
  return code;
}

// In such a directory the calendar file is written, and written again
// (the second compile once failed with LXE-00200: the system's path of
// the calendar file, read through the ANSI call, named no file).
TEST_F(CalgenTest, DirectoryOutsideTheCodePageIsWrittenAgain) {
  const std::wstring dir = common::WideFromAnsi(work_.path()) + L"\\\u4e2d\u6587";
  ASSERT_TRUE(CreateDirectoryW(dir.c_str(), nullptr));
  auto put = [&](const wchar_t *name, const std::string &bytes) {
    drxtest::Handle h(CreateFileW((dir + L"\\" + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD n = 0;
    return h.valid() && WriteFile(h.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
  };
  auto get = [&](const wchar_t *name) {
    std::string bytes;
    drxtest::Handle h(CreateFileW((dir + L"\\" + name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
    if (!h.valid()) return std::string("gone");
    char buf[4096];
    DWORD n = 0;
    while (::ReadFile(h.get(), buf, sizeof buf, &n, nullptr) && n > 0) bytes.append(buf, n);
    return bytes;
  };
  ASSERT_TRUE(put(L"cal.nlt", kCalendar));
  for (int run = 0; run < 3; run++) {
    if (run == 2) {
      ASSERT_TRUE(put(L"gregor.nlb", "the calendar file of an earlier compile"));
    }
    EXPECT_EQ(CalgenInWideDirectory(dir, home_.path()), 0u) << run;
    EXPECT_EQ(get(L"gregor.nlb"), GregorGolden()) << run;
    EXPECT_EQ(get(L"gregor.nlb.calgen.tmp"), "gone") << run;
  }
}

// A definition file named with characters the ANSI code page cannot
// hold reaches the program with "?" or a look-alike letter in their
// place (a.nlt for \u0101.nlt): it would compile another file, and is
// refused.
TEST_F(CalgenTest, DefinitionNamedOutsideTheCodePageIsRefused) {
  work_.Put("a.nlt", kCalendar);
  const std::wstring dir = common::WideFromAnsi(work_.path());
  for (const wchar_t *name : {L"\u0101.nlt", L"\u4e2d.nlt"}) {
    EXPECT_EQ(CalgenInWideDirectory(dir, home_.path(), name), 4u) << common::Utf8FromWide(name);
    EXPECT_TRUE(Written().empty()) << common::Utf8FromWide(name);
    DeleteFileA((work_ / "gregor.nlb").c_str());
  }
  // Its calendar is written when the definition is named as it is.
  EXPECT_EQ(CalgenInWideDirectory(dir, home_.path(), L"a.nlt"), 0u);
  EXPECT_EQ(Output("gregor.nlb"), GregorGolden());
}

// A calendar file that is a link to a file elsewhere (a shared data
// directory, say) is replaced where the link leads: the link stays and
// leads to the new calendar, and a failed write leaves that file as it
// was. Nothing is left beside either name.
TEST_F(CalgenTest, CalendarFileReachedThroughALinkIsReplacedWhereItLies) {
  work_.Put("cal.nlt", kCalendar);
  ScratchDir elsewhere("cglink");
  const std::string previous = "the calendar file of an earlier compile";
  const std::string link = work_ / "gregor.nlb";
  auto entries = [&]() {
    std::vector<std::string> names;
    WIN32_FIND_DATAA fd;
    common::FindHandle h(FindFirstFileA((elsewhere / "*").c_str(), &fd));
    if (!h.valid()) return names;
    do
      if (strcmp(fd.cFileName, ".") != 0 && strcmp(fd.cFileName, "..") != 0) names.push_back(fd.cFileName);
    while (FindNextFileA(h.get(), &fd));
    std::sort(names.begin(), names.end());
    return names;
  };
  struct {
    const char *target;  // the file the link leads to, in elsewhere
    const char *fail;    // DRX_STANDIN_FAIL, or empty; "definition": the target is the definition compiled
  } cases[] = {
      {"gregor.nlb", ""}, {"GREGOR.NLB", ""}, {"store.bin", ""},
      {"gregor.nlb", "slxcfwt:2"}, {"store.bin", "slxefop:2"}, {"def.nlt", "definition"},
  };
  for (const auto &c : cases) {
    const std::string target = elsewhere / c.target;
    const bool definition = strcmp(c.fail, "definition") == 0;
    elsewhere.Put(c.target, definition ? kCalendar : previous);
    ASSERT_TRUE(drxtest::HostSymlink(target, link)) << c.target;
    Env env;
    if (c.fail[0] && !definition) env["DRX_STANDIN_FAIL"] = c.fail;
    RunResult r = Calgen({definition ? target : "cal.nlt"}, env);
    if (definition) {  // open for reading, it is not replaced
      EXPECT_EQ(r.exit_code, 4u) << c.target;
      EXPECT_EQ(Lf(r.err), "LXE-00208: cannot write calendar file\n") << c.target;
      EXPECT_EQ(drxtest::ReadFile(target).value_or("gone"), kCalendar) << c.target;
    } else if (c.fail[0]) {
      EXPECT_EQ(r.exit_code, 4u) << c.target << " " << c.fail;
      EXPECT_EQ(drxtest::ReadFile(target).value_or("gone"), previous) << c.target << " " << c.fail;
    } else {
      EXPECT_EQ(r.exit_code, 0u) << c.target << r.err;
      EXPECT_EQ(r.err, "") << c.target;
      EXPECT_EQ(drxtest::ReadFile(target).value_or("gone"), GregorGolden()) << c.target;
    }
    EXPECT_EQ(drxtest::HostShell("test -L " + drxtest::ShellQuote(drxtest::HostPath(link))), 0) << c.target;
    EXPECT_EQ(Output("gregor.nlb"), drxtest::ReadFile(target).value_or("gone")) << c.target;
    EXPECT_EQ(entries(), std::vector<std::string>{c.target}) << c.target << " " << c.fail;
    EXPECT_EQ(Beside("gregor.nlb"), std::vector<std::string>{"gregor.nlb"}) << c.target << " " << c.fail;
    ASSERT_EQ(drxtest::HostShell("rm -f " + drxtest::ShellQuote(drxtest::HostPath(link)) + " " +
                                 drxtest::ShellQuote(drxtest::HostPath(target))),
              0);
  }
}

// A definition that is itself the calendar file it defines, under any
// spelling or through a link, is never replaced by it: the file is open
// for reading while the calendar file would be moved over it.
TEST_F(CalgenTest, DefinitionThatIsItsOwnCalendarFileIsKept) {
  const std::string drive = work_.path().substr(0, 2);  // "Z:", the current drive
  const std::vector<std::string> spellings = {"gregor.nlb", "GREGOR.NLB", ".\\gregor.nlb", "gregor",
                                              work_ / "gregor.nlb", drive + "gregor.nlb", "cal.nlt"};
  ASSERT_TRUE(drxtest::HostSymlink(work_ / "gregor.nlb", work_ / "cal.nlt"));
  for (const std::string &spelling : spellings) {
    work_.Put("gregor.nlb", kCalendar);
    RunResult r = Calgen({spelling});
    EXPECT_EQ(r.exit_code, 4u) << spelling;
    EXPECT_EQ(Lf(r.err), spelling == "gregor" ? "LXE-00200: cannot open file\n"  // gregor.nlt: none
                                              : "LXE-00208: cannot write calendar file\n")
        << spelling;
    EXPECT_EQ(Output("gregor.nlb"), kCalendar) << spelling;
    EXPECT_EQ(Beside("gregor.nlb"), std::vector<std::string>{"gregor.nlb"}) << spelling;
  }
  EXPECT_EQ(drxtest::HostShell("rm " + drxtest::ShellQuote(drxtest::HostPath(work_ / "cal.nlt"))), 0);
}

TEST_F(CalgenTest, LanguageSetUpFailures) {
  work_.Put("cal.nlt", kCalendar);
  RunResult r = Calgen({"cal.nlt"}, {{"DRX_STANDIN_FAIL", "lxldini"}});
  EXPECT_EQ(r.exit_code, 1u);
  EXPECT_EQ(Lf(r.err), "Error initializing callback structure\n");
  r = Calgen({"cal.nlt"}, {{"DRX_STANDIN_FAIL", "lxlinit"}});
  EXPECT_EQ(r.exit_code, 1u);
  EXPECT_EQ(Lf(r.err), "Error 1 initializing NLS data loading\n");
  EXPECT_TRUE(Written().empty());
}

// Copies of the executable under other names, with the libraries beside them.
class FrontEndTest : public CalgenTest {
 protected:
  std::string Copy(const std::string &name) {
    std::string to = bin_ / name;
    EXPECT_TRUE(CopyFileA(drxtest::Program("calgen").c_str(), to.c_str(), FALSE));
    for (const char *dll : {"drxnls.dll", "drxcore.dll", "drxuts.dll"})
      CopyFileA(drxtest::Join(drxtest::BinDir(), dll).c_str(), (bin_ / dll).c_str(), FALSE);
    return to;
  }
  ScratchDir bin_{"cgbin"};
};

TEST_F(FrontEndTest, RunsTheProgramItsNameOrFirstArgumentNames) {
  work_.Put("cal.nlt", kCalendar);
  std::string pm = Copy("drxpm.exe");
  RunResult r = Calgen({}, {}, pm);
  EXPECT_EQ(r.exit_code, 4u);
  EXPECT_EQ(Lf(r.out), "No program specified\n");

  r = Calgen({"calgen", "cal.nlt"}, {}, pm);
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_EQ(Lf(r.out), kBanner);
  EXPECT_EQ(Output("gregor.nlb"), GregorGolden());
  DeleteFileA((work_ / "gregor.nlb").c_str());

  r = Calgen({"cal.nlt"}, {}, Copy("CALGEN.EXE"));
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_EQ(Output("gregor.nlb"), GregorGolden());

  r = Calgen({}, {}, Copy("other.exe"));
  EXPECT_EQ(r.exit_code, 4u);
  EXPECT_EQ(Lf(r.out), "Unable to run program other\n");

  // The requested name, not the manager's, in lower case as looked up.
  for (const char *requested : {"foo", "FOO", "fOo"}) {
    r = Calgen({requested}, {}, pm);
    EXPECT_EQ(r.exit_code, 4u) << requested;
    EXPECT_EQ(Lf(r.out), "Unable to run program foo\n") << requested;
  }
  r = Calgen({}, {}, Copy("OTHER.EXE"));
  EXPECT_EQ(Lf(r.out), "Unable to run program other\n");

  r = Calgen({}, {}, Copy("lsf.exe"));
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_EQ(Lf(r.out), "lsf: nothing to do\n");
  r = Calgen({"LSF"}, {}, pm);
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_EQ(Lf(r.out), "lsf: nothing to do\n");
}

TEST_F(FrontEndTest, ProgramNameEndingInASeparator) {
  RunSpec launch;
  launch.application_name = drxtest::Program("calgen");
  launch.raw_command_line = "dir\\ cal.nlt";
  launch.cwd = work_.path();
  RunResult r = drxtest::Run(launch);
  EXPECT_EQ(r.exit_code, 4u);
  EXPECT_EQ(Lf(r.out), "No program specified\n");
}

}  // namespace

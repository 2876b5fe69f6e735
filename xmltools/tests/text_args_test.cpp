// Texts typed on the command line (parameter values, XPath expressions)
// reach the library as the characters typed: in UTF-8, or in the data
// encoding when that is an 8-bit one, never as the ANSI bytes the runtime
// makes of them; a character the data encoding cannot hold is refused.
#include <gtest/gtest.h>

#include "xmltest.h"

using drxtest::ScratchDir;

namespace {

const char kHello[] =
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
    "<xsl:output method=\"text\"/><xsl:param name=\"who\"/>"
    "<xsl:template match=\"/\">Hello <xsl:value-of select=\"$who\"/> len=<xsl:value-of "
    "select=\"string-length($who)\"/></xsl:template></xsl:stylesheet>";
// "José" in UTF-8, as the documents hold it.
const char kNames[] = "<r><n>Jos\xC3\xA9</n><n>Jose</n></r>";
// The same in the ANSI code page the tests run under (1252).
const char kJoseAnsi[] = "Jos\xE9";

struct Case {
  const char* what;
  std::string program;
  std::vector<std::string> args;
  uint32_t code;
  std::string out;
};

TEST(TextArgsTest, TextsReachTheLibraryAsTyped) {
  ScratchDir dir("args");
  dir.Put("hello.xsl", kHello);
  dir.Put("names.xml", kNames);
  dir.Put("a.xml", "<a/>");
  const std::string count = std::string("count(//n[.='") + kJoseAnsi + "'])";
  const Case cases[] = {
      {"parameter value", "xform", {"-V", "who", kJoseAnsi, "hello.xsl", "a.xml"}, 0, "Hello Jos\xC3\xA9 len=4"},
      {"parameter value, UTF-8 data encoding", "xform", {"-j", "1", "-V", "who", kJoseAnsi, "hello.xsl", "a.xml"}, 0,
       "Hello Jos\xC3\xA9 len=4"},
      {"parameter value the data encoding lacks", "xform", {"-j", "0", "-V", "who", kJoseAnsi, "hello.xsl", "a.xml"},
       1, "CXSL Error Setting variables 3\n"},
      {"expression", "xform", {"-C", count, "names.xml"}, 0, "Numeric Value :       1.00\n"},
      {"expression in an 8-bit data encoding", "xform", {"-E", "windows-1252", "-C", count, "names.xml"}, 0,
       "Numeric Value :       1.00\n"},
      {"expression in another 8-bit data encoding", "xform", {"-E", "ISO-8859-1", "-C", count, "names.xml"}, 0,
       "Numeric Value :       1.00\n"},
      {"expression the data encoding lacks", "xform", {"-E", "US-ASCII", "-C", count, "names.xml"}, 1,
       "XPath expression parse failed, error 3\n"},
      {"machine expression", "stylevm", {"-xct", count, "names.xml"}, 0, "Numeric Value :       1.00\n"},
      {"machine expression in an 8-bit data encoding", "stylevm", {"-xct", count, "names.xml", "domenc", "windows-1252"},
       0, "Numeric Value :       1.00\n"},
      {"machine expression the data encoding lacks", "stylevm", {"-xct", count, "names.xml", "domenc", "US-ASCII"}, 1,
       "Failed to Compile: 3\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    xmltest::Result r = xmltest::RunIn(dir, c.program, c.args);
    EXPECT_EQ(r.code, c.code) << r.out << r.err;
    EXPECT_EQ(drxtest::Lf(r.out), c.out) << r.err;
  }
}

TEST(TextArgsTest, CharactersOutsideTheAnsiCodePageAreKept) {
  ScratchDir dir("argsw");
  dir.Put("hello.xsl", kHello);
  dir.Put("a.xml", "<a/>");
  dir.Put("omega.xml", "<r><n>\xCE\xA9</n></r>");
  // Greek capital omega: the ANSI command line holds '?' in its place.
  xmltest::Result r = xmltest::RunWide(xmltest::Wide(dir.path()), L"xform -V who \x03A9 hello.xsl a.xml");
  EXPECT_EQ(r.code, 0u) << r.out;
  EXPECT_EQ(r.out, "Hello \xCE\xA9 len=1");
  r = xmltest::RunWide(xmltest::Wide(dir.path()), L"stylevm -xct count(//n[.='\x03A9']) omega.xml");
  EXPECT_EQ(r.code, 0u) << r.out;
  EXPECT_EQ(drxtest::Lf(r.out), "Numeric Value :       1.00\n");
}

// Every 8-bit data encoding the library serves through a code page gets
// the typed characters in that encoding, whatever name it goes by; not
// only the windows-nnnn and ISO-8859-n ones.
TEST(TextArgsTest, TextsReachEveryCodePageDataEncodingAsTyped) {
  ScratchDir dir("argscp");
  dir.Put("cyr.xml", "<r><n>\xD0\x96</n><n>\xE6\x97\xA5\xE6\x9C\xAC</n></r>");  // Zhe; Nihon
  const std::wstring cwd = xmltest::Wide(dir.path());
  struct {
    unsigned code_page;
    const wchar_t* command_line;
  } cases[] = {
      {20866, L"xform -E KOI8-R -C count(//n[.='\x0416']) cyr.xml"},
      {20866, L"xform -E koi8-r -C count(//n[.='\x0416']) cyr.xml"},
      {866, L"xform -E IBM866 -C count(//n[.='\x0416']) cyr.xml"},
      {866, L"xform -E cp866 -C count(//n[.='\x0416']) cyr.xml"},
      {932, L"xform -E Shift_JIS -C count(//n[.='\x65E5\x672C']) cyr.xml"},
      {20932, L"xform -E EUC-JP -C count(//n[.='\x65E5\x672C']) cyr.xml"},
      {20866, L"stylevm -xct count(//n[.='\x0416']) cyr.xml domenc KOI8-R"},
      {932, L"stylevm -xct count(//n[.='\x65E5\x672C']) cyr.xml domenc SJIS"},
      // The machine takes the expression's first 199 characters: here all
      // 150 of them, in more than 199 bytes of the data encoding.
      {932, L"stylevm -xct count(//n[.='\x65E5\x672C']|//n[.='"
            L"\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5"
            L"\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5"
            L"\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5"
            L"\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5"
            L"\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5"
            L"\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5"
            L"\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5\x65E5"
            L"']) cyr.xml domenc Shift_JIS"},
  };
  for (const auto& c : cases) {
    if (!IsValidCodePage(c.code_page)) continue;  // the system cannot convert it
    xmltest::Result r = xmltest::RunWide(cwd, c.command_line);
    EXPECT_EQ(r.code, 0u) << c.code_page << ": " << r.out;
    EXPECT_EQ(drxtest::Lf(r.out), "Numeric Value :       1.00\n") << c.code_page;
  }
}

TEST(TextArgsTest, TheLibraryRefusesTextsThatAreNotUtf8) {
  ScratchDir dir("argsl");
  dir.Put("hello.xsl", kHello);
  xmltest::Result r = xmltest::RunDeepCaller(dir, {"texts", dir / "hello.xsl"});
  EXPECT_EQ(r.code, 0u) << r.out << r.err;
  EXPECT_EQ(drxtest::Lf(r.out), "param 3\nxpath 3\ncompile 3\nparam in windows-1252 0\n") << r.err;
}

}  // namespace

// xform end to end: stream, event-trace and tree output, parameters,
// iterations, the XPath tester, the switch parser and the run failures.
#include <gtest/gtest.h>

#include "host.h"
#include "xmltest.h"

using drxtest::Lf;
using drxtest::ScratchDir;
using xmltest::RunIn;

namespace {

const char kUsage1[] =
    "Usage: xform [switches] <stylesheet> <instance>\n"
    "  or   xform -f [switches] [document filespec]\n"
    "Switches:\n"
    "    -B <BaseUri>      Set the Base uri for XSLT processor.\n"
    "                      e.g. -B http://www.example.com/xsl/main.xsl makes inc.xsl read as "
    "http://www.example.com/xsl/inc.xsl\n"
    "    -e <encoding>     Specify default input file encoding (-ee to force)\n"
    "    -E <encoding>     Specify output/data/presentation encoding\n"
    "    -f                File - Interpret <document> as filespec, not URI\n"
    "    -G <xptr exprs>   evaluates XPointer scheme examples give in a file\n"
    "    -h                Help - show this usage help (-hh for more options)\n"
    "    -i <n>            Number of times to iterate the XSLT processing\n"
    "    -l <language>     Language for error reporting\n"
    "    -o <XSLoutfile>   Specify output file of XSLT processor\n"
    "    -v                Version - show parser version and exit\n"
    "    -V <var> <value>  To test top level variables in CXSLT\n"
    "    -w                Whitespace - preserve ALL whitespace\n"
    "    -W                Warning - stop parsing after a warning\n";

const char kUsage2[] =
    "Other options:\n"
    "    -0                Zero - always return 0 (success)\n"
    "    -C <xpathexpr>    Carryout XPath testing (expr must be in data encoding)\n"
    "    -d <directory>    Directory - change to given working directory\n"
    "    -g                Test XPath\n"
    "    -j <XSLemode 0,1,2,-1> Intermediate encoding for XSLT\n"
    "    -L                Location - show location information in SAX output\n"
    "    -q                Exercise the DOM interface for XSLT \n"
    "    -t                Timing - show CPU time of actual parse\n"
    "    -X                Debug - show debug output; more Xs, more detail\n"
    "    -Z                Exercise SAX interface for XSLT (prints output)\n"
    "If no style sheet is provided, no output is generated.  If there is\n"
    "a style sheet but no output file, output goes to stdout.\n";

const char kTrace[] =
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
    "<xsl:template match=\"/\"><p:r xmlns:p=\"urn:p\"><i n=\"1\">t</i><xsl:comment>c</xsl:comment>"
    "<xsl:processing-instruction name=\"go\"/></p:r></xsl:template></xsl:stylesheet>";

class XformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Put("a.xml", xmltest::kA);
    dir_.Put("p.xsl", xmltest::kP);
    dir_.Put("q.xsl", xmltest::kQ);
    dir_.Put("t.xsl", kTrace);
  }
  xmltest::Result Run(const std::vector<std::string>& args) { return RunIn(dir_, "xform", args); }
  ScratchDir dir_{"xform"};
};

TEST_F(XformTest, StreamOutputWithParametersAndIterations) {
  auto r = Run({"-V", "who", "World", "-i", "2", "p.xsl", "a.xml"});
  EXPECT_EQ(r.code, 0u);
  EXPECT_EQ(r.out, "Hello World, sum=3\nHello World, sum=3\n");  // exact bytes, LF kept
  r = Run({"p.xsl", "a.xml"});
  EXPECT_EQ(r.code, 0u);
  EXPECT_EQ(r.out, "Hello nobody, sum=3\n");
}

TEST_F(XformTest, ParameterValuesAreTextNeverExpressions) {
  auto r = Run({"-V", "who", "count(//b) + 'x\"'", "p.xsl", "a.xml"});
  EXPECT_EQ(r.code, 0u);
  EXPECT_EQ(r.out, "Hello count(//b) + 'x\"', sum=3\n");
  r = Run({"-V", "1bad", "x", "p.xsl", "a.xml"});
  EXPECT_EQ(r.code, 1u);
  EXPECT_EQ(Lf(r.out), "CXSL Error Setting variables 11\n");
}

TEST_F(XformTest, TooManyParameters) {
  std::vector<std::string> args;
  for (int i = 0; i < 199; ++i) {
    args.push_back("-V");
    args.push_back("v" + std::to_string(i));
    args.push_back("x");
  }
  std::vector<std::string> ok = args;
  ok.push_back("p.xsl");
  ok.push_back("a.xml");
  auto r = Run(ok);
  EXPECT_EQ(r.code, 0u);
  EXPECT_EQ(r.out, "Hello nobody, sum=3\n");

  args.push_back("-V");
  args.push_back("last");
  args.push_back("y");
  args.push_back("p.xsl");
  args.push_back("a.xml");
  r = Run(args);
  EXPECT_EQ(r.code, 1u);
  std::string echoed;
  for (const auto& a : args) echoed += " " + a;
  EXPECT_EQ(Lf(r.out), echoed + "Too many top variables: 200\n" + kUsage1);
}

TEST_F(XformTest, EventTrace) {
  auto r = Run({"-Z", "t.xsl", "a.xml"});
  EXPECT_EQ(r.code, 0u);
  EXPECT_EQ(Lf(r.out),
            "StartDocument\n"
            "XMLDECL version='1.0' encoding=FALSE\n"
            "<(Q=\"p:r\" L=\"r\" N=\"urn:p\")>\n"
            "    <i n=\"1\">\n"
            "        \"t\"\n"
            "    </i>\n"
            "    Comment: 'c'\n"
            "    PI target=go\n"
            "</p:r>\n"
            "EndDocument\n");
}

TEST_F(XformTest, EventTraceOfDeclarationCdataWhitespaceAndDefaultNamespace) {
  dir_.Put("c.xsl",
           "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
           "<xsl:output encoding=\"ISO-8859-1\" standalone=\"yes\" cdata-section-elements=\"c\"/>"
           "<xsl:template match=\"/\"><d xmlns=\"urn:d\"><c>x&lt;y</c><w><xsl:text>  </xsl:text></w>"
           "<xsl:processing-instruction name=\"pi\">data here</xsl:processing-instruction></d>"
           "</xsl:template></xsl:stylesheet>");
  auto r = Run({"-Z", "c.xsl", "a.xml"});
  EXPECT_EQ(r.code, 0u);
  EXPECT_EQ(Lf(r.out),
            "StartDocument\n"
            "XMLDECL version='1.0' encoding=TRUE [ISO-8859-1] standalone=TRUE\n"
            "<(Q=\"d\" L=\"d\" N=\"urn:d\")>\n"
            "    <(Q=\"c\" L=\"c\" N=\"urn:d\")>\n"
            "        \"x<y\"\n"
            "    </c>\n"
            "    <(Q=\"w\" L=\"w\" N=\"urn:d\")>\n"
            "        '  '\n"
            "    </w>\n"
            "    PI target=pi data=data here\n"
            "</d>\n"
            "EndDocument\n");
}

TEST_F(XformTest, EventTraceFoldsSixteenBitTexts) {
  // U+00E9 and U+20AC in the instance; -j 2 makes the data encoding UTF-16.
  dir_.Put("u.xml", "<a><b>\xC3\xA9\xE2\x82\xAC</b></a>");
  dir_.Put("v.xsl",
           "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
           "<xsl:output omit-xml-declaration=\"yes\"/>"
           "<xsl:template match=\"/\"><r k=\"{//b}\"><xsl:value-of select=\"//b\"/></r></xsl:template>"
           "</xsl:stylesheet>");
  auto r = Run({"-Z", "-j", "2", "v.xsl", "u.xml"});
  EXPECT_EQ(r.code, 0u);
  EXPECT_EQ(Lf(r.out),
            "StartDocument\n"
            "<r k=\"\xE9\xBF\">\n"
            "    \"\xE9\xBF\"\n"
            "</r>\n"
            "EndDocument\n");
}

// xform loads with "warn_duplicate_entity": an entity declared twice is
// reported, and the first declaration is the one used.
TEST_F(XformTest, AnEntityDeclaredTwiceIsReported) {
  dir_.Put("dup.xml", "<!DOCTYPE a [<!ENTITY e \"first\"><!ENTITY e \"second\"><!ENTITY % p \"\"><!ENTITY % p \"\">"
                      "<!ENTITY amp \"&#38;#38;\"><!ELEMENT a (b*)><!ELEMENT b (#PCDATA)>]><a><b>&e;</b></a>");
  auto r = Run({"q.xsl", "dup.xml"});
  EXPECT_EQ(r.code, 0u) << r.err;
  EXPECT_EQ(r.out, "<?xml version=\"1.0\"?>\n<out><x>first</x></out>\n");
  EXPECT_NE(r.err.find("warning: dup.xml:1: entity 'e' is declared more than once; the first declaration is used"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("parameter entity 'p' is declared more than once"), std::string::npos) << r.err;
  // A predefined entity may be declared as XML allows.
  EXPECT_EQ(r.err.find("'amp'"), std::string::npos) << r.err;
}

// ISO-2022-JP shifts with escape sequences; the system converts it where
// it has code page 50220 (Wine has not).
TEST_F(XformTest, DocumentsInIso2022Jp) {
  if (!IsValidCodePage(50220)) GTEST_SKIP() << "no code page 50220 on this system";
  dir_.Put("jis.xml", "<?xml version=\"1.0\" encoding=\"ISO-2022-JP\"?>\n<a><b>\x1B$BF|K\\\x1B(B</b>\n<b>x</b></a>");
  auto r = Run({"q.xsl", "jis.xml"});
  EXPECT_EQ(r.code, 0u) << r.err;
  EXPECT_EQ(r.out, "<?xml version=\"1.0\"?>\n<out><x>\xE6\x97\xA5\xE6\x9C\xAC</x><x>x</x></out>\n");
}

TEST_F(XformTest, DocumentsInWindowsCodePages) {
  struct {
    const char* encoding;
    std::string text;  // in that encoding
    std::string utf8;
  } cases[] = {
      {"windows-1252", "\x80\xE9", "\xE2\x82\xAC\xC3\xA9"},
      {"windows-1250", "\xB3\x9A", "\xC5\x82\xC5\xA1"},
      {"windows-1251", "\xC6\xFF", "\xD0\x96\xD1\x8F"},
      {"cp1253", "\xC1", "\xCE\x91"},
      {"windows-1257", "\xE0", "\xC4\x85"},
      {"KOI8-R", "\xF6", "\xD0\x96"},
      {"Shift_JIS", "\x93\xFA\x96\x7B", "\xE6\x97\xA5\xE6\x9C\xAC"},
      {"GB2312", "\xD6\xD0", "\xE4\xB8\xAD"},
      {"Big5", "\xA4\xA4", "\xE4\xB8\xAD"},
      {"EUC-KR", "\xB0\xA1", "\xEA\xB0\x80"},
      {"EUC-JP", "\xC6\xFC\xCB\xDC", "\xE6\x97\xA5\xE6\x9C\xAC"},
  };
  for (const auto& c : cases) {
    dir_.Put("cp.xml", std::string("<?xml version=\"1.0\" encoding=\"") + c.encoding + "\"?><a><b>" + c.text +
                           "</b></a>");
    auto r = Run({"q.xsl", "cp.xml"});
    EXPECT_EQ(r.code, 0u) << c.encoding << ": " << r.err;
    EXPECT_EQ(r.out, "<?xml version=\"1.0\"?>\n<out><x>" + c.utf8 + "</x></out>\n") << c.encoding;
  }
  // Double-byte characters across the parser's conversion chunks, at odd
  // and even offsets.
  std::string sjis, utf8;
  for (int i = 0; i < 40000; ++i) {
    sjis += "\x93\xFA";
    utf8 += "\xE6\x97\xA5";
  }
  for (const std::string lead : {"x", "xy"}) {
    dir_.Put("long.xml", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><a><b>" + lead + sjis + "</b></a>");
    auto r = Run({"q.xsl", "long.xml"});
    EXPECT_EQ(r.code, 0u) << lead;
    EXPECT_TRUE(r.out == "<?xml version=\"1.0\"?>\n<out><x>" + lead + utf8 + "</x></out>\n") << lead;
  }
  xmltest::Result r;
  // A byte the code page does not define is a parse error, not a guess.
  dir_.Put("bad.xml", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><a><b>\x85\x40</b></a>");
  r = Run({"q.xsl", "bad.xml"});
  EXPECT_EQ(r.code, 1u);
  EXPECT_EQ(Lf(r.out), "CXSL Error 1\n");
}

TEST_F(XformTest, ResultsInWindowsCodePagesAndUnservedEncodings) {
  // Euro sign, e acute, Cyrillic Zhe, and a CJK ideograph.
  dir_.Put("u.xml", "<a>\xE2\x82\xAC\xC3\xA9\xD0\x96\xE6\x97\xA5</a>");
  auto style = [](const std::string& encoding, const std::string& method) {
    return "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
           "<xsl:output method=\"" + method + "\" encoding=\"" + encoding + "\"/>"
           "<xsl:template match=\"/\"><out><xsl:value-of select=\"a\"/></out></xsl:template></xsl:stylesheet>";
  };
  struct {
    const char* encoding;
    std::string body;  // what cannot be held is a character reference, never a look-alike
  } cases[] = {
      {"windows-1252", "\x80\xE9&#1046;&#26085;"},
      {"windows-1251", "\x88&#233;\xC6&#26085;"},
      {"Shift_JIS", "&#8364;&#233;\x84\x47\x93\xFA"},
      {"KOI8-R", "&#8364;&#233;\xF6&#26085;"},
  };
  for (const auto& c : cases) {
    dir_.Put("o.xsl", style(c.encoding, "xml"));
    auto r = Run({"o.xsl", "u.xml"});
    EXPECT_EQ(r.code, 0u) << c.encoding << ": " << r.err;
    EXPECT_EQ(r.out, std::string("<?xml version=\"1.0\" encoding=\"") + c.encoding + "\"?>\n<out>" + c.body +
                         "</out>\n")
        << c.encoding;
  }
  // An encoding no handler serves fails the run: no UTF-8 under its name.
  for (const char* method : {"xml", "text", "html"}) {
    dir_.Put("o.xsl", style("x-no-such-encoding", method));
    auto r = Run({"o.xsl", "u.xml"});
    EXPECT_EQ(r.code, 1u) << method;
    EXPECT_EQ(Lf(r.out), "CXSL Error 5\n") << method;
    EXPECT_NE(r.err.find("x-no-such-encoding"), std::string::npos) << method;
  }
  // A code page as the data encoding of the XPath test.
  auto r = Run({"-E", "windows-1252", "-C", "string(/a)", "u.xml"});
  EXPECT_EQ(r.code, 0u);
  EXPECT_EQ(Lf(r.out), "String Value : \x80\xE9??\n");
}

TEST_F(XformTest, EightBitDataEncodingsReplaceWhatTheyCannotHold) {
  dir_.Put("u.xml", "<a><b>\xC3\xA9\xE2\x82\xACz</b></a>");
  dir_.Put("v.xsl",
           "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
           "<xsl:output omit-xml-declaration=\"yes\"/>"
           "<xsl:template match=\"/\"><r k=\"{//b}\"><xsl:value-of select=\"//b\"/></r></xsl:template>"
           "</xsl:stylesheet>");
  auto r = Run({"-Z", "-j", "0", "v.xsl", "u.xml"});  // US-ASCII
  EXPECT_EQ(r.code, 0u);
  EXPECT_EQ(Lf(r.out), "StartDocument\n<r k=\"??z\">\n    \"??z\"\n</r>\nEndDocument\n");
  r = Run({"-E", "ISO-8859-1", "-C", "string(//b)", "u.xml"});
  EXPECT_EQ(r.code, 0u);
  EXPECT_EQ(Lf(r.out), "String Value : \xE9?z\n");
}

TEST_F(XformTest, PrintersForEveryEventKind) {
  const std::string body_common =
      "StartDocument\n"
      "XMLDECL version='1.0' encoding=FALSE\n"
      "XMLDECL version='1.0' encoding=TRUE [%ENC%] standalone=FALSE\n"
      "NOTATION 'n' PUB:pub\n"
      "NOTATION 'n2' SYS:sys\n"
      "ENTITY 'e' SYS:e.bin NAME:n\n"
      "ELEM DECL 'a' CONTENT '(b)*'\n"
      "ATTR DECL ELEM 'a' ATTR 'x' BODY 'CDATA #IMPLIED'\n"
      "<a>\n"
      "    <(Q=\"p:a\" L=\"a\" N=\"u\")>\n"
      "        \"chars\"\n"
      "        '  '\n"
      "        CDATA \"in <cdata>\"\n"
      "        PI target=tgt\n"
      "        PI target=tgt data=d=1\n"
      "        Comment: 'note'\n";
  const std::string tail =
      "    </p:a>\n"
      "</a>\n"
      "</extra>\n"
      "EndDocument\n";
  struct {
    const char* enc;
    std::string extra;
  } cases[] = {
      {"UTF-8", ""},
      {"UTF-16", "        \"\xE9\xBF\xBF\xBF\"\n        \"" + std::string(2000, 'z') + "\"\n"},
  };
  for (const auto& c : cases) {
    drxtest::RunSpec launch;
    launch.program = drxtest::TestProgram("xform_printers");
    launch.args = {c.enc};
    auto r = drxtest::Run(launch);
    std::string expected = body_common;
    expected.replace(expected.find("%ENC%"), 5, c.enc);
    EXPECT_EQ(r.exit_code, 0u) << c.enc;
    EXPECT_EQ(Lf(r.out), expected + c.extra + tail) << c.enc;
  }
}

TEST_F(XformTest, TreeOutputUnderRoot) {
  const std::string block =
      "<root>\n"
      "   <out>\n"
      "      <x>1</x>\n"
      "      <x>2</x>\n"
      "   </out>\n"
      "</root>\n";
  auto r = Run({"-q", "q.xsl", "a.xml"});
  EXPECT_EQ(r.code, 0u);
  EXPECT_EQ(Lf(r.out), block);
  r = Run({"-q", "-i", "2", "q.xsl", "a.xml"});
  EXPECT_EQ(r.code, 0u);
  EXPECT_EQ(Lf(r.out), block + block);
  // The last of -Z and -q wins.
  r = Run({"-Z", "-q", "q.xsl", "a.xml"});
  EXPECT_EQ(Lf(r.out), block);
}

TEST_F(XformTest, XPathTester) {
  struct {
    std::vector<std::string> args;
    std::string out;
    uint32_t code;
  } cases[] = {
      {{"-C", "count(//b)", "a.xml"}, "Numeric Value :       2.00\n", 0},
      {{"-C", "3.14159", "a.xml"}, "Numeric Value :       3.14\n", 0},
      {{"-C", "1e20", "a.xml"}, "Numeric Value : 100000000000000000000.00\n", 0},
      {{"-C", "0 div 0", "a.xml"}, "Numeric Value :        nan\n", 0},
      {{"-C", "//b", "a.xml"}, "Node Value : b\nNode Value : b\n", 0},
      {{"-C", "//nothing", "a.xml"}, "", 0},
      {{"-C", "1=1", "a.xml"}, "Boolean Value : 1\n", 0},
      {{"-C", "string(//b[2])", "a.xml"}, "String Value : 2\n", 0},
      {{"-C", "1 +", "a.xml"}, "XPath expression parse failed, error 12\n", 1},
      {{"-C", "$undefined", "a.xml"}, "XPath expression evaluation failed, error 13\n", 1},
      {{"-C", "//b", "missing.xml"}, "Load failed 6\n", 1},
      {{"-C", "//b"}, "Missing <doc file>\n", 1},
      // With -E and one operand, texts come back in that encoding and are folded.
      {{"-E", "UTF-16", "-C", "string(/a/b)", "a.xml"}, "String Value : 1\n", 0},
      {{"-E", "UTF-16", "-C", "/a", "a.xml"}, "Node Value : a\n", 0},
  };
  for (const auto& c : cases) {
    auto r = Run(c.args);
    EXPECT_EQ(r.code, c.code) << c.args[1];
    EXPECT_EQ(Lf(r.out), c.out) << c.args[1];
  }
}

TEST_F(XformTest, XPathTestAfterTransformation) {
  auto r = Run({"-C", "count(//b)", "p.xsl", "a.xml", "ignored.xml"});
  EXPECT_EQ(r.code, 0u);
  EXPECT_EQ(Lf(r.out), "Hello nobody, sum=3\nNumeric Value :       2.00\n");
  // A failing test after a transformation is a run failure.
  r = Run({"-C", "1 +", "p.xsl", "a.xml"});
  EXPECT_EQ(r.code, 1u);
  EXPECT_EQ(Lf(r.out), "Hello nobody, sum=3\nXPath expression parse failed, error 12\n");
  r = Run({"-0", "-C", "1 +", "p.xsl", "a.xml"});
  EXPECT_EQ(r.code, 0u);
}

TEST_F(XformTest, SwitchErrors) {
  const std::string u = kUsage1;
  struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"-B"}, "Missing base URI after -B\n"},
      {{"-G"}, "Missing xpointer file after -G\n"},
      {{"-g"}, "Missing xpath file after -g\n"},
      {{"-C"}, "Missing <xpathexpr> after -C\n" + u},
      {{"-d"}, "Missing <directory> after -d\n" + u},
      {{"-E"}, "Missing <encoding> after -E\n" + u},
      {{"-e"}, "Missing <encoding> after -e\n" + u},
      {{"-i"}, "Missing <n> after -i\n" + u},
      {{"-i", "0", "p.xsl", "a.xml"}, "Bad +ve integer <n> after -i\n" + u},
      {{"-i", "x1", "p.xsl", "a.xml"}, "Bad +ve integer <n> after -i\n" + u},
      {{"-i", "-3", "p.xsl", "a.xml"}, "Bad +ve integer <n> after -i\n" + u},
      {{"-j"}, "Missing <XSLemode> after -j\n" + u},
      {{"-j", "two", "p.xsl", "a.xml"}, "Bad XSLemode after -j\n" + u},
      // Numbers past 32 bits do not wrap round to a mode or a count.
      {{"-j", "4294967296", "p.xsl", "a.xml"}, "Bad XSLemode after -j\n" + u},
      {{"-j", "4294967298", "p.xsl", "a.xml"}, "Bad XSLemode after -j\n" + u},
      {{"-j", "-4294967296", "p.xsl", "a.xml"}, "Bad XSLemode after -j\n" + u},
      {{"-j", "-4294967295", "p.xsl", "a.xml"}, "Bad XSLemode after -j\n" + u},
      {{"-j", "-2147483649", "p.xsl", "a.xml"}, "Bad XSLemode after -j\n" + u},
      {{"-j", "18446744073709551617", "p.xsl", "a.xml"}, "Bad XSLemode after -j\n" + u},
      {{"-i", "4294967297", "p.xsl", "a.xml"}, "Bad +ve integer <n> after -i\n" + u},
      {{"-i", "18446744073709551618", "p.xsl", "a.xml"}, "Bad +ve integer <n> after -i\n" + u},
      {{"-l"}, "Missing <language> after -l\n" + u},
      {{"-o"}, "Missing <XSLoutfile> after -o\n" + u},
      {{"-o", "a", "-o", "b", "p.xsl", "a.xml"}, "Multiple XSLoutfiles specified\n" + u},
      {{"-s"}, "Missing <style sheet> after -s\n" + u},
      {{"-s", "a", "-s", "b", "p.xsl", "a.xml"}, "Multiple style sheets specified\n" + u},
      {{"-V"}, "Missing <var> after -V\n" + u},
      {{"-V", "x"}, "Missing <value> after -V\n" + u},
      {{"-W", "p.xsl", "a.xml"}, "Unknown switch -W\n" + u},
      {{"-h", "-t"}, "Unknown switch -t\n" + u},
      {{}, "Expecting stylesheet and instance.\n" + u},
      {{"p.xsl"}, "Expecting stylesheet and instance.\n" + u},
      {{"p.xsl", "a.xml", "third.xml"}, "Expecting stylesheet and instance.\n" + u},
  };
  for (const auto& c : cases) {
    auto r = Run(c.args);
    std::string label = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(r.code, 1u) << label;
    EXPECT_EQ(Lf(r.out), c.out) << label;
    // -0 does not change a command-line error.
    std::vector<std::string> zero = {"-0"};
    zero.insert(zero.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(Run(zero).code, 1u) << label;
  }
}

TEST_F(XformTest, HelpVersionAndGroupedSwitches) {
  auto r = Run({"-h"});
  EXPECT_EQ(r.code, 0u);
  EXPECT_EQ(Lf(r.out), kUsage1);
  r = Run({"-h", "p.xsl", "a.xml"});
  EXPECT_EQ(Lf(r.out), kUsage1);
  r = Run({"-hh"});
  EXPECT_EQ(r.code, 0u);
  EXPECT_EQ(Lf(r.out), std::string(kUsage1) + kUsage2);
  r = Run({"-v", "-t"});
  EXPECT_EQ(r.code, 0u);
  EXPECT_EQ(r.out.substr(0, 7), "DRXXML ");
  // -wX is -w then -X; "-" alone is skipped; -K ends an argument; in -Bq the
  // value is the next argument and q is ignored (stream output stays).
  r = Run({"-wX", "-", "-KZ", "-Bq", "base.xsl", "-fkuL", "p.xsl", "a.xml"});
  EXPECT_EQ(r.code, 0u);
  EXPECT_EQ(Lf(r.out), "---------- XSL ----------\nHello nobody, sum=3\nProcessing succeeded.\n");
  // -e: the input encoding of documents that name none.
  dir_.Put("latin.xml", "<a><b>\xE9</b></a>");
  r = Run({"-e", "ISO-8859-1", "q.xsl", "latin.xml"});
  EXPECT_EQ(r.code, 0u);
  EXPECT_EQ(r.out, "<?xml version=\"1.0\"?>\n<out><x>\xC3\xA9</x></out>\n");
  // Any intermediate-encoding mode is accepted; 5 leaves the data encoding unset.
  r = Run({"-j", "5", "p.xsl", "a.xml"});
  EXPECT_EQ(r.code, 0u);
  EXPECT_EQ(r.out, "Hello nobody, sum=3\n");
}

TEST_F(XformTest, OutputFileSwitchWritesNothingAndDirectorySwitchChanges) {
  auto r = Run({"-o", "out.txt", "p.xsl", "a.xml"});
  EXPECT_EQ(r.code, 0u);
  EXPECT_EQ(r.out, "Hello nobody, sum=3\n");
  EXPECT_FALSE(drxtest::FileExists(dir_ / "out.txt"));
  dir_.Put("sub\\a.xml", "<a><b>5</b></a>");
  r = Run({"-XXX", "-d", "sub", "..\\p.xsl", "a.xml"});
  EXPECT_EQ(r.code, 0u);
  EXPECT_EQ(Lf(r.out),
            "---------- XSL ----------\nChanging to working directory 'sub'.\nHello nobody, sum=5\n"
            "Processing succeeded.\n");
}

// A working directory that cannot be entered fails the run: the names
// are not read from the directory the run started in instead.
TEST_F(XformTest, DirectorySwitchThatCannotBeEnteredFailsTheRun) {
  dir_.Put("file.txt", "not a directory");
  for (const char* d : {"nothere", "", "file.txt", "nothere\\sub"}) {
    auto r = Run({"-d", d, "p.xsl", "a.xml"});
    EXPECT_EQ(r.code, 1u) << "'" << d << "'";
    EXPECT_EQ(Lf(r.out), std::string("Cannot change to working directory '") + d + "'.\n") << "'" << d << "'";
    // A run failure, which -0 turns into 0; nothing is transformed.
    r = Run({"-0", "-d", d, "p.xsl", "a.xml"});
    EXPECT_EQ(r.code, 0u) << "'" << d << "'";
    EXPECT_EQ(r.out.find("Hello"), std::string::npos) << "'" << d << "'";
  }
  auto r = Run({"-d", "nothere", "-C", "count(//b)", "a.xml"});
  EXPECT_EQ(r.code, 1u);
  EXPECT_EQ(r.out.find("Numeric"), std::string::npos);
}

TEST_F(XformTest, BadDocumentsReportTheLibraryStatus) {
  dir_.Put("broken.xsl", "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">");
  dir_.Put("notxsl.xsl", "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                         "<xsl:bogus/></xsl:stylesheet>");
  dir_.Put("broken.xml", "<a><b></a>");
  dir_.Put("stop.xsl", "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                       "<xsl:template match=\"/\"><xsl:message terminate=\"yes\">stop</xsl:message>"
                       "</xsl:template></xsl:stylesheet>");
  struct {
    std::vector<std::string> args;
    std::string out;
    uint32_t code;
  } cases[] = {
      {{"broken.xsl", "a.xml"}, "Failed to create XSL context, error 1\n", 1},  // not loaded: no document
      {{"missing.xsl", "a.xml"}, "Failed to create XSL context, error 1\n", 1},
      {{"notxsl.xsl", "a.xml"}, "Failed to create XSL context, error 9\n", 1},
      {{"p.xsl", "broken.xml"}, "CXSL Error 1\n", 1},
      {{"-0", "p.xsl", "broken.xml"}, "CXSL Error 1\n", 0},
      {{"stop.xsl", "a.xml"}, "CXSL Error 10\n", 1},
      {{"-0", "stop.xsl", "a.xml"}, "CXSL Error 10\n", 0},
      {{"-q", "stop.xsl", "a.xml"}, "CXSL Error 10\n", 1},
  };
  for (const auto& c : cases) {
    auto r = Run(c.args);
    EXPECT_EQ(r.code, c.code) << c.args[0] << " " << c.args[1];
    EXPECT_EQ(Lf(r.out), c.out) << c.args[0] << " " << c.args[1];
    EXPECT_NE(r.err.find("drxxml: "), std::string::npos) << c.args[0];  // the library's own message
  }
}

TEST_F(XformTest, DeepRecursionRunsAndRunawayRecursionIsReported) {
  dir_.Put("walk.xsl", xmltest::kWalk);
  dir_.Put("runaway.xsl", xmltest::kRunaway);
  dir_.Put("deep.xml", xmltest::Siblings(2700));
  dir_.Put("deeper.xml", xmltest::Siblings(3100));
  auto r = Run({"walk.xsl", "deep.xml"});
  EXPECT_EQ(r.code, 0u);
  EXPECT_EQ(r.out, "bottom 2699");
  // Past the processor's depth, and recursion that never ends: the
  // library's message and a failed run, in every output mode.
  for (const char* style : {"walk.xsl", "runaway.xsl"}) {
    const char* doc = style[0] == 'w' ? "deeper.xml" : "a.xml";
    for (const char* mode : {"-X", "-q", "-Z"}) {
      r = Run({mode, style, doc});
      EXPECT_EQ(r.code, 1u) << style << " " << mode;
      EXPECT_NE(Lf(r.out).find("CXSL Error 10\n"), std::string::npos) << style << " " << mode << ": " << r.out;
      EXPECT_NE(r.err.find("infinite template recursion"), std::string::npos) << style << " " << mode;
    }
  }
}

TEST_F(XformTest, BackslashPathsAreFileUris) {
  for (const char* folder : {"inc", "my dir"}) {
    dir_.Put(std::string(folder) + "\\m.xsl", xmltest::kIncluding);
    dir_.Put(std::string(folder) + "\\part.xsl", xmltest::kIncluded);
  }
  dir_.Put("copy.xsl", xmltest::kIncluding);  // its include is only in the folders
  // An instance whose DTD beside it defines an entity.
  dir_.Put("sub\\d.xml", "<!DOCTYPE a SYSTEM \"d.dtd\"><a><b>&v;</b></a>");
  dir_.Put("sub\\d.dtd", "<!ELEMENT a (b)><!ELEMENT b (#PCDATA)><!ENTITY v \"4\">");
  const std::string abs = dir_.path();
  struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"inc\\m.xsl", "a.xml"}, "included 2"},
      {{".\\inc\\m.xsl", "a.xml"}, "included 2"},
      {{"my dir\\m.xsl", "a.xml"}, "included 2"},
      {{abs + "\\inc\\m.xsl", "a.xml"}, "included 2"},
      {{"-B", "inc\\m.xsl", "copy.xsl", "a.xml"}, "included 2"},
      {{"-B", "my dir\\m.xsl", "copy.xsl", "a.xml"}, "included 2"},
      {{"-B", abs + "\\inc\\m.xsl", "copy.xsl", "a.xml"}, "included 2"},
      {{"-B", abs.substr(0, 2) + abs.substr(2) + "\\inc\\..\\inc\\m.xsl", "copy.xsl", "a.xml"}, "included 2"},
      {{"p.xsl", "sub\\d.xml"}, "Hello nobody, sum=4\n"},
      {{"p.xsl", abs + "\\sub\\d.xml"}, "Hello nobody, sum=4\n"},
  };
  for (const auto& c : cases) {
    auto r = Run(c.args);
    EXPECT_EQ(r.code, 0u) << c.args[0] << " " << c.args[1] << ": " << r.out << r.err;
    EXPECT_EQ(r.out, c.out) << c.args[0] << " " << c.args[1];
  }
}

TEST_F(XformTest, WhitespaceOnlyTextIsDroppedUnlessMinusW) {
  dir_.Put("w.xml", "<a>\n  <b>1</b>\n  <b>2</b>\n</a>");
  dir_.Put("n.xsl",
           "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
           "<xsl:output method=\"text\"/><xsl:template match=\"/\">n=<xsl:value-of select=\"count(//text())\"/>"
           "</xsl:template></xsl:stylesheet>");
  struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"n.xsl", "w.xml"}, "n=2"},
      {{"-w", "n.xsl", "w.xml"}, "n=5"},
      {{"-Xw", "n.xsl", "w.xml"}, "---------- XSL ----------\nn=5Processing succeeded.\n"},
  };
  for (const auto& c : cases) {
    auto r = Run(c.args);
    EXPECT_EQ(r.code, 0u) << c.args[0];
    EXPECT_EQ(Lf(r.out), c.out) << c.args[0];
  }
  // Copied to the result, and as events in the trace, only when kept.
  dir_.Put("copy.xsl",
           "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
           "<xsl:output omit-xml-declaration=\"yes\"/>"
           "<xsl:template match=\"/\"><xsl:copy-of select=\"a\"/></xsl:template></xsl:stylesheet>");
  EXPECT_EQ(Run({"copy.xsl", "w.xml"}).out, "<a><b>1</b><b>2</b></a>\n");
  EXPECT_EQ(Run({"-w", "copy.xsl", "w.xml"}).out, "<a>\n  <b>1</b>\n  <b>2</b>\n</a>\n");
  EXPECT_EQ(Lf(Run({"-Z", "copy.xsl", "w.xml"}).out).find("'"), std::string::npos);
  EXPECT_NE(Lf(Run({"-Z", "-w", "copy.xsl", "w.xml"}).out).find("    '\n  '\n"), std::string::npos);
}

TEST_F(XformTest, DocumentsWithADoctypeAreValidatedOnLoad) {
  const std::string dtd = "<!DOCTYPE a [<!ELEMENT a (b+)><!ELEMENT b (#PCDATA)><!ATTLIST b k CDATA \"dflt\">]>";
  dir_.Put("v.xml", dtd + "<a><b>1</b><b>2</b></a>");
  dir_.Put("iv.xml", dtd + "<a><c/></a>");
  dir_.Put("k.xsl",
           "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
           "<xsl:output method=\"text\"/><xsl:template match=\"/\">k=<xsl:value-of select=\"a/b/@k\"/>"
           " sum=<xsl:value-of select=\"sum(a/b)\"/></xsl:template></xsl:stylesheet>");
  // The declared default attribute is there: the DTD was read.
  auto r = Run({"k.xsl", "v.xml"});
  EXPECT_EQ(r.code, 0u);
  EXPECT_EQ(r.out, "k=dflt sum=3");
  // An instance that breaks its DTD is refused on load, with the
  // library's reasons; the processing then has no document.
  r = Run({"k.xsl", "iv.xml"});
  EXPECT_EQ(r.code, 1u);
  EXPECT_EQ(Lf(r.out), "CXSL Error 1\n");
  EXPECT_NE(r.err.find("iv.xml:1: Element a content does not follow the DTD"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("No declaration for element c"), std::string::npos) << r.err;
  // The same for a stylesheet.
  dir_.Put("iv.xsl", "<!DOCTYPE xsl:stylesheet [<!ELEMENT xsl:stylesheet EMPTY>]>" + std::string(xmltest::kP));
  r = Run({"iv.xsl", "a.xml"});
  EXPECT_EQ(r.code, 1u);
  EXPECT_EQ(Lf(r.out), "Failed to create XSL context, error 1\n");
  EXPECT_NE(r.err.find("iv.xsl:1: Element stylesheet was declared EMPTY this one has content"), std::string::npos)
      << r.err;
}

TEST_F(XformTest, CallersWithTheDefaultStackGetTheLibrarysDeepStack) {
  dir_.Put("walk.xsl", xmltest::kWalk);
  dir_.Put("deep.xml", xmltest::Siblings(2700));
  auto r = xmltest::RunDeepCaller(dir_, {"walk", "walk.xsl", "deep.xml"});
  EXPECT_EQ(r.code, 0u) << r.err.substr(0, 300);
  EXPECT_EQ(r.out, "bottom 2699");
  // A stack exhausted all the same ends the process with its own code and
  // a message: never a silent 0.
  r = xmltest::RunDeepCaller(dir_, {"overflow"});
  EXPECT_EQ(r.code, 0xC00000FDu);
  EXPECT_NE(r.err.find("drxxml: error: stack exhausted"), std::string::npos) << r.err.substr(0, 300);
}

TEST_F(XformTest, LongImportChainsCompile) {
  // Each module imports the next: the compile nests as deep as the chain.
  // The modules are written from the host side: Wine looks through the
  // whole folder for each new name, so 6,000 names made from here would
  // cost the square of that.
  const int kModules = 6000;
  dir_.Put("chain\\m" + std::to_string(kModules - 1) + ".xsl",
           "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
           "<xsl:output method=\"text\"/><xsl:template match=\"/\">end</xsl:template></xsl:stylesheet>");
  ASSERT_EQ(drxtest::HostShell("cd " + drxtest::ShellQuote(drxtest::HostPath(dir_ / "chain")) +
                                   " && i=0; while [ $i -lt " + std::to_string(kModules - 1) +
                                   " ]; do n=$((i+1)); printf '<xsl:stylesheet version=\\0471.0\\047"
                                   " xmlns:xsl=\\047http://www.w3.org/1999/XSL/Transform\\047>"
                                   "<xsl:import href=\\047m%d.xsl\\047/><xsl:output method=\\047text\\047/>"
                                   "</xsl:stylesheet>' $n > m$i.xsl || exit 1; i=$n; done",
                               120000),
            0);
  ASSERT_EQ(drxtest::ReadFile(dir_ / "chain\\m0.xsl"),
            "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
            "<xsl:import href='m1.xsl'/><xsl:output method='text'/></xsl:stylesheet>");
  // The compile works on a stack that holds the chain.
  auto r = Run({"chain\\m0.xsl", "a.xml"});
  EXPECT_EQ(r.code, 0u) << r.err.substr(0, 300);
  EXPECT_EQ(r.out, "end");
}

// An empty base URI (a script's unset variable) is no base: the
// stylesheet keeps its own place, so what it includes and reads relative
// to itself comes from beside it, never from the working directory.
TEST_F(XformTest, AnEmptyBaseUriIsNoBase) {
  dir_.Put("inc\\m.xsl", xmltest::kIncluding);
  dir_.Put("inc\\part.xsl", xmltest::kIncluded);
  dir_.Put("inc\\d.xsl",
           "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
           "<xsl:output method=\"text\"/><xsl:template match=\"/\">[<xsl:value-of select=\"document('data.xml')/d\"/>]"
           "</xsl:template></xsl:stylesheet>");
  dir_.Put("inc\\data.xml", "<d>beside</d>");
  dir_.Put("data.xml", "<d>working directory</d>");
  auto r = Run({"-B", "", "inc\\d.xsl", "a.xml"});
  EXPECT_EQ(r.code, 0u) << r.out << r.err;
  EXPECT_EQ(r.out, "[beside]") << r.err;
  r = Run({"-B", "", "inc\\m.xsl", "a.xml"});
  EXPECT_EQ(r.code, 0u) << r.out << r.err;
  EXPECT_EQ(r.out, "included 2") << r.err;
}

TEST_F(XformTest, StylesheetsCannotWriteFilesOrReachTheNetwork) {
  dir_.Put("w.xsl",
           "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\""
           " xmlns:exsl=\"http://exslt.org/common\" extension-element-prefixes=\"exsl\">"
           "<xsl:template match=\"/\">before<exsl:document href=\"written.txt\" method=\"text\">x"
           "</exsl:document></xsl:template></xsl:stylesheet>");
  dir_.Put("n.xsl",
           "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
           "<xsl:output method=\"text\"/><xsl:template match=\"/\">n=<xsl:value-of "
           "select=\"count(document('http://127.0.0.1:9/x.xml')/*)\"/></xsl:template></xsl:stylesheet>");
  dir_.Put("i.xsl",
           "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
           "<xsl:include href=\"http://127.0.0.1:9/inc.xsl\"/></xsl:stylesheet>");
  auto r = Run({"w.xsl", "a.xml"});
  EXPECT_EQ(r.code, 1u);
  EXPECT_EQ(Lf(r.out), "CXSL Error 10\n");
  EXPECT_FALSE(drxtest::FileExists(dir_ / "written.txt"));
  r = Run({"n.xsl", "a.xml"});
  EXPECT_EQ(r.code, 1u);
  EXPECT_EQ(Lf(r.out), "CXSL Error 10\n");
  r = Run({"i.xsl", "a.xml"});
  EXPECT_EQ(r.code, 1u);
  EXPECT_EQ(Lf(r.out), "Failed to create XSL context, error 9\n");
}

}  // namespace

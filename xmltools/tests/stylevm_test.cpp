// stylevm end to end: compile to byte code, run it with the sources gone,
// the four outputs, XPath byte code, the modes and keywords, the byte-code
// file name, and damaged or crafted byte code refused before it runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "bytecode_craft.h"
#include "host.h"
#include "drive_letter.h"
#include "xmltest.h"

using drxtest::Lf;
using drxtest::ScratchDir;
using xmltest::Get32;
using xmltest::Put32;
using xmltest::Reseal;
using xmltest::RunIn;

namespace {

const char kUsage[] =
    "Usage: \n"
    "  stylevm  switches <xslfile> <xmlfile>\n"
    "  stylevm  switches <xpath> <xmlfile>\n"
    "\n"
    "Switches:\n"
    "    -c        Compile <xslfile>. The bytecode is in '<xmlfile>.stylevm'.\n"
    "    -ct       Compile <xslfile> and transform <xmlfile>.\n"
    "    -t        Transform <xmlfile> using bytecode from <xslfile>.\n"
    "    -xc       Compile <xpath>. The bytecode is in 'code.stylevm'.\n"
    "    -xct      Compile and evaluate <xpath> with <xmlfile>.\n"
    "    -xt       Evaluate XPath bytecode from <xpath> with <xmlfile>.\n"
    "\n"
    "Examples:\n"
    "  stylevm  -ct  db.xsl db.xml\n"
    "  stylevm  -t   db.stylevm db.xml\n"
    "  stylevm  -xct \"doc/emloyee[15]/family\"  db.xml\n";

const char kStreamOut[] = "<?xml version=\"1.0\"?>\n<out><x>1</x><x>2</x></out>\n";

// A main module that includes one module and imports another; the
// imported template is overridden by the main one (import precedence).
const char kMain[] =
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
    "<xsl:import href=\"lib/imp.xsl\"/><xsl:include href=\"inc.xsl\"/>"
    "<xsl:output method=\"text\"/>"
    "<xsl:template match=\"b\">[main <xsl:value-of select=\".\"/>]</xsl:template></xsl:stylesheet>";
const char kInc[] =
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
    "<xsl:template match=\"/\">start <xsl:apply-templates select=\"//b\"/> <xsl:call-template name=\"t\"/>"
    "</xsl:template></xsl:stylesheet>";
const char kImp[] =
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
    "<xsl:include href=\"deep.xsl\"/>"
    "<xsl:template match=\"b\">[imported]</xsl:template></xsl:stylesheet>";
const char kDeep[] =
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
    "<xsl:template name=\"t\">end&#10;</xsl:template></xsl:stylesheet>";

class StylevmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Put("a.xml", xmltest::kA);
    dir_.Put("q.xsl", xmltest::kQ);
  }
  xmltest::Result Run(const std::vector<std::string>& args) { return RunIn(dir_, "stylevm", args); }
  std::string Read(const std::string& rel) { return drxtest::ReadFile(dir_ / rel).value_or(""); }
  ScratchDir dir_{"stylevm"};
};

TEST_F(StylevmTest, CompiledStylesheetRunsWithItsSourcesGone) {
  dir_.Put("m.xsl", kMain);
  dir_.Put("inc.xsl", kInc);
  dir_.Put("lib\\imp.xsl", kImp);
  dir_.Put("lib\\deep.xsl", kDeep);
  auto reference = RunIn(dir_, "xform", {"m.xsl", "a.xml"});
  ASSERT_EQ(reference.code, 0u);
  ASSERT_EQ(reference.out, "start [main 1][main 2]end\n");

  auto r = Run({"-c", "m.xsl"});
  EXPECT_EQ(r.code, 0u);
  EXPECT_EQ(r.out, "");
  std::string code = Read("m.stylevm");
  ASSERT_GE(code.size(), 40u);
  EXPECT_EQ(code.substr(0, 8), std::string("DRXSTVM\0", 8));
  for (const char* f : {"m.xsl", "inc.xsl", "lib\\imp.xsl", "lib\\deep.xsl"}) ASSERT_TRUE(DeleteFileA((dir_ / f).c_str()));

  r = Run({"-t", "m.stylevm", "a.xml", "outstream"});
  EXPECT_EQ(r.code, 0u);
  EXPECT_EQ(r.out, reference.out);
  r = Run({"-t", "m.stylevm", "a.xml"});  // the library's default output
  EXPECT_EQ(r.code, 0u);
  EXPECT_EQ(r.out, reference.out);
}

TEST_F(StylevmTest, OutputsMatchTheProcessor) {
  auto reference = RunIn(dir_, "xform", {"q.xsl", "a.xml"});
  EXPECT_EQ(reference.out, kStreamOut);
  struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"-ct", "q.xsl", "a.xml"}, kStreamOut},
      {{"-ct", "q.xsl", "a.xml", "outstream"}, kStreamOut},
      {{"-ct", "q.xsl", "a.xml", "outsax"}, "<out>\n<x>\n1</x>\n<x>\n2</x>\n</out>\n"},
      {{"-ct", "q.xsl", "a.xml", "outdom"}, "<out>\n    <x>1</x>\n    <x>2</x>\n</out>\n"},
      // The later output keyword wins.
      {{"-ct", "q.xsl", "a.xml", "outdom", "outstream"}, kStreamOut},
      // Every compile source and every transform source gives the same result.
      {{"-ct", "q.xsl", "a.xml", "compdom"}, kStreamOut},
      {{"-ct", "q.xsl", "a.xml", "compuri"}, kStreamOut},
      {{"-ct", "q.xsl", "a.xml", "compbuffer"}, kStreamOut},
      {{"-ct", "q.xsl", "a.xml", "transdom"}, kStreamOut},
      {{"-ct", "q.xsl", "a.xml", "transuri"}, kStreamOut},
      {{"-ct", "q.xsl", "a.xml", "transbuffer", "compbuffer"}, kStreamOut},
      // A compile keyword in a run mode: the machine gets this run's byte code.
      {{"-t", "q.xsl", "a.xml", "compdom"}, kStreamOut},
      // A trans keyword makes a compile-only mode transform.
      {{"-c", "q.xsl", "transdom"}, ""},
  };
  for (const auto& c : cases) {
    auto r = Run(c.args);
    std::string label = c.args[0] + " " + c.args.back();
    if (c.out.empty()) {
      EXPECT_EQ(r.code, 1u) << label;  // no operand 2 to transform
      EXPECT_EQ(r.out, "") << label;
      continue;
    }
    EXPECT_EQ(r.code, 0u) << label;
    EXPECT_EQ(Lf(r.out), Lf(c.out)) << label;
  }
}

// stripspace strips the source's white space whatever form the
// stylesheet has: one that imports (the inserted element comes after the
// imports), and a simplified one (the stylesheet it stands for, never a
// literal element in its output); compiled and run from byte code alike.
TEST_F(StylevmTest, StripspaceKeepsImportsAndSimplifiedStylesheets) {
  dir_.Put("w.xml", "<a>\n  <b>1</b>\n  <b>2</b>\n</a>");
  dir_.Put("base.xsl",
           "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
           "<xsl:template name=\"n\">n=<xsl:value-of select=\"count(/a/node())\"/></xsl:template></xsl:stylesheet>");
  dir_.Put("imp.xsl",
           "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n"
           "<!-- first the imports -->\n<xsl:import href=\"base.xsl\"/>\n<xsl:import href=\"base.xsl\"/>\n"
           "<xsl:output method=\"text\"/><xsl:template match=\"/\"><xsl:call-template name=\"n\"/></xsl:template>"
           "</xsl:stylesheet>");
  dir_.Put("simple.xsl",
           "<out xsl:version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
           "n=<xsl:value-of select=\"count(/a/node())\"/></out>");
  struct Case {
    const char* sheet;
    std::string want, stripped;
  };
  const Case cases[] = {
      {"imp", "n=5", "n=2"},
      {"simple", "<?xml version=\"1.0\"?>\n<out>n=5</out>\n", "<?xml version=\"1.0\"?>\n<out>n=2</out>\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sheet);
    const std::string xsl = std::string(c.sheet) + ".xsl";
    auto r = Run({"-ct", xsl, "w.xml"});
    EXPECT_EQ(Lf(r.out), c.want) << r.err;
    r = Run({"-ct", xsl, "w.xml", "stripspace"});
    EXPECT_EQ(r.code, 0u) << r.out << r.err;
    EXPECT_EQ(Lf(r.out), c.stripped) << r.err;
    r = Run({"-c", xsl, "stripspace"});
    EXPECT_EQ(r.code, 0u) << r.out << r.err;
    r = Run({"-t", std::string(c.sheet) + ".stylevm", "w.xml"});
    EXPECT_EQ(Lf(r.out), c.stripped) << r.err;
  }
}

TEST_F(StylevmTest, KeywordsStripspaceOutxmlDirAndEncodings) {
  dir_.Put("w.xml", "<a>\n  <b>1</b>\n  <b>2</b>\n</a>");
  dir_.Put("c.xsl",
           "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
           "<xsl:output method=\"text\"/><xsl:template match=\"/\">n=<xsl:value-of select=\"count(/a/node())\"/>"
           "</xsl:template></xsl:stylesheet>");
  dir_.Put("h.xsl",
           "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
           "<xsl:template match=\"/\"><html><br/></html></xsl:template></xsl:stylesheet>");
  dir_.Put("sub\\a.xml", "<a><b>7</b></a>");
  EXPECT_EQ(Run({"-ct", "c.xsl", "w.xml"}).out, "n=5");
  EXPECT_EQ(Run({"-ct", "c.xsl", "w.xml", "stripspace"}).out, "n=2");
  EXPECT_EQ(Lf(Run({"-ct", "h.xsl", "a.xml"}).out), "<html><br></html>\n");
  EXPECT_EQ(Lf(Run({"-ct", "h.xsl", "a.xml", "outxml"}).out), "<?xml version=\"1.0\"?>\n<html><br/></html>\n");
  // dir changes the working directory before anything is read; as the
  // last argument it does nothing.
  auto r = Run({"-ct", "..\\q.xsl", "a.xml", "dir", "sub"});
  EXPECT_EQ(r.code, 0u);
  EXPECT_EQ(r.out, "<?xml version=\"1.0\"?>\n<out><x>7</x></out>\n");
  EXPECT_EQ(Run({"-ct", "q.xsl", "a.xml", "dir"}).out, kStreamOut);
  // outenc applies when the stylesheet names no encoding.
  dir_.Put("e.xml", "<a><b>\xC3\xA9</b></a>");
  r = Run({"-ct", "q.xsl", "e.xml", "outenc", "ISO-8859-1"});
  EXPECT_EQ(r.out, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<out><x>\xE9</x></out>\n");
  // inenc applies to documents that name no encoding.
  dir_.Put("latin.xml", "<a><b>\xE9</b></a>");
  EXPECT_EQ(Run({"-ct", "q.xsl", "latin.xml"}).code, 1u);
  r = Run({"-ct", "q.xsl", "latin.xml", "inenc", "ISO-8859-1"});
  EXPECT_EQ(r.code, 0u);
  EXPECT_EQ(r.out, "<?xml version=\"1.0\"?>\n<out><x>\xC3\xA9</x></out>\n");
  // A 16-bit data encoding: results are folded for printing.
  r = Run({"-xct", "string(//b)", "e.xml", "domenc", "UTF-16"});
  EXPECT_EQ(Lf(r.out), "String Value : \xE9\n");
  // The debug keyword keeps the run working (the trace goes to standard error).
  r = Run({"-ct", "q.xsl", "a.xml", "debug"});
  EXPECT_EQ(r.code, 0u);
  EXPECT_EQ(r.out, kStreamOut);
}

TEST_F(StylevmTest, DeepRecursionRunsAndRunawayRecursionIsReported) {
  dir_.Put("walk.xsl", xmltest::kWalk);
  dir_.Put("runaway.xsl", xmltest::kRunaway);
  dir_.Put("deep.xml", xmltest::Siblings(2700));
  // The machine's 64 stack entries hold 3200 nested templates.
  dir_.Put("deeper.xml", xmltest::Siblings(3150));
  dir_.Put("deepest.xml", xmltest::Siblings(3300));
  auto r = Run({"-ct", "walk.xsl", "deep.xml"});
  EXPECT_EQ(r.code, 0u);
  EXPECT_EQ(r.out, "bottom 2699");
  r = Run({"-ct", "walk.xsl", "deeper.xml", "outstream"});
  EXPECT_EQ(r.code, 0u);
  EXPECT_EQ(r.out, "bottom 3149");
  ASSERT_EQ(Run({"-c", "runaway.xsl"}).code, 0u);
  struct {
    std::vector<std::string> args;
  } cases[] = {
      {{"-ct", "walk.xsl", "deepest.xml"}},
      {{"-ct", "runaway.xsl", "a.xml"}},
      {{"-ct", "runaway.xsl", "a.xml", "outdom"}},
      {{"-ct", "runaway.xsl", "a.xml", "outsax"}},
      {{"-t", "runaway.stylevm", "a.xml", "transdom"}},
  };
  for (const auto& c : cases) {
    r = Run(c.args);
    EXPECT_EQ(r.code, 1u) << c.args[1] << " " << c.args.back();
    EXPECT_EQ(r.out, "") << c.args[1] << " " << c.args.back();
    EXPECT_NE(r.err.find("infinite template recursion"), std::string::npos) << c.args[1] << " " << c.args.back();
  }
}

TEST_F(StylevmTest, WindowsCodePagesInAndOutAndUnservedOutputEncodings) {
  dir_.Put("u.xml", "<a><b>\xE2\x82\xAC\xD0\x96</b></a>");
  auto r = Run({"-ct", "q.xsl", "u.xml", "outenc", "windows-1251"});
  EXPECT_EQ(r.code, 0u);
  EXPECT_EQ(r.out, "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<out><x>\x88\xC6</x></out>\n");
  // inenc: a code page for documents that name no encoding.
  dir_.Put("cp.xml", "<a><b>\x80\xE9</b></a>");
  r = Run({"-ct", "q.xsl", "cp.xml", "inenc", "windows-1252"});
  EXPECT_EQ(r.code, 0u);
  EXPECT_EQ(r.out, "<?xml version=\"1.0\"?>\n<out><x>\xE2\x82\xAC\xC3\xA9</x></out>\n");
  // domenc: results in a code page.
  r = Run({"-xct", "string(//b)", "u.xml", "domenc", "windows-1251"});
  EXPECT_EQ(r.code, 0u);
  EXPECT_EQ(Lf(r.out), "String Value : \x88\xC6\n");
  // An output encoding no handler serves fails the run, whatever the output.
  for (const char* out : {"outstream", "outxml"}) {
    r = Run({"-ct", "q.xsl", "u.xml", "outenc", "x-no-such-encoding", out});
    EXPECT_EQ(r.code, 1u) << out;
    EXPECT_EQ(r.out, "") << out;
  }
}

TEST_F(StylevmTest, BackslashPathsAreFileUris) {
  dir_.Put("inc\\m.xsl", xmltest::kIncluding);
  dir_.Put("inc\\part.xsl", xmltest::kIncluded);
  dir_.Put("sub\\a.xml", "<a><b>1</b><b>2</b><b>3</b></a>");
  const std::string abs = dir_.path();
  struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"-ct", "inc\\m.xsl", "a.xml"}, "included 2"},
      {{"-ct", "inc\\m.xsl", "a.xml", "compuri"}, "included 2"},
      {{"-ct", "inc\\m.xsl", "a.xml", "compdom"}, "included 2"},
      {{"-ct", abs + "\\inc\\m.xsl", "a.xml", "compuri"}, "included 2"},
      {{"-ct", "inc\\m.xsl", "sub\\a.xml", "transuri"}, "included 3"},
      {{"-ct", "inc\\m.xsl", abs + "\\sub\\a.xml", "transuri"}, "included 3"},
  };
  for (const auto& c : cases) {
    auto r = Run(c.args);
    EXPECT_EQ(r.code, 0u) << c.args[1] << " " << c.args[2] << " " << c.args.back() << ": " << r.out << r.err;
    EXPECT_EQ(r.out, c.out) << c.args[1] << " " << c.args[2] << " " << c.args.back();
  }
  // Compiled to byte code beside the stylesheet, and run from there.
  auto r = Run({"-c", "inc\\m.xsl"});
  EXPECT_EQ(r.code, 0u) << r.out;
  ASSERT_TRUE(drxtest::FileExists(dir_ / "inc\\m.stylevm"));
  r = Run({"-t", "inc\\m.stylevm", "sub\\a.xml", "transuri"});
  EXPECT_EQ(r.code, 0u);
  EXPECT_EQ(r.out, "included 3");
}

TEST_F(StylevmTest, EventPrintersWriteTextsAsTheyAre) {
  dir_.Put("p.xsl",
           "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
           "<xsl:template match=\"/\"><r>100%s%n%d</r></xsl:template></xsl:stylesheet>");
  auto r = Run({"-ct", "p.xsl", "a.xml", "outsax"});
  EXPECT_EQ(r.code, 0u);
  EXPECT_EQ(Lf(r.out), "<r>\n100%s%n%d</r>\n");
}

TEST_F(StylevmTest, XPathByteCodeGivesTheDirectResult) {
  dir_.Put("n.xml", "<a xmlns:p=\"urn:p\" k=\"v\"><b>1</b><b>2</b><p:c>x</p:c><!--note--></a>");
  struct {
    const char* expr;
    const char* out;
  } cases[] = {
      {"count(//b)", "Numeric Value :       2.00\n"},
      {"sum(//b) div 4", "Numeric Value :       0.75\n"},
      {"-(1 + 2) * 3 mod 4", "Numeric Value :      -1.00\n"},
      {"//b", "NodeSet:\nNode Name : b\nNode Name : b\n"},
      {"//b/text()", "NodeSet:\nNode Value : 1\nNode Value : 2\n"},
      {"/a/@k", "NodeSet:\nNode Name : k\n"},
      {"//p:c", "NodeSet:\nNode Name : p:c\n"},
      {"//comment()", "NodeSet:\nNode Value : note\n"},
      {"/", "NodeSet:\nNode Value : (null)\n"},
      {"//b[last()]/preceding-sibling::*[1] | //b[2]", "NodeSet:\nNode Name : b\nNode Name : b\n"},
      {"//nothing", "NodeSet:\n"},
      {"1 = 1 and not(//b[3])", "Boolean Value : 1\n"},
      {"//b[. > 1] = 2 or false()", "Boolean Value : 1\n"},
      {"concat(name(/a), '-', string(//b[2]), translate('abc', 'b', 'B'))", "String Value : a-2aBc\n"},
      {"substring-after(/a/@k, '')", "String Value : v\n"},
  };
  for (const auto& c : cases) {
    auto direct = Run({"-xct", c.expr, "n.xml"});
    EXPECT_EQ(direct.code, 0u) << c.expr;
    EXPECT_EQ(Lf(direct.out), c.out) << c.expr;
    auto compiled = Run({"-xc", c.expr});
    EXPECT_EQ(compiled.code, 0u) << c.expr;
    EXPECT_EQ(compiled.out, "") << c.expr;
    auto run = Run({"-xt", "code.stylevm", "n.xml"});
    EXPECT_EQ(run.code, 0u) << c.expr;
    EXPECT_EQ(Lf(run.out), c.out) << c.expr;
  }
  // Only the first 199 characters of the expression are compiled.
  std::string longexpr = "count(//b)" + std::string(189, ' ') + "+ 1000";
  EXPECT_EQ(Lf(Run({"-xct", longexpr, "a.xml"}).out), "Numeric Value :       2.00\n");
  auto r = Run({"-xct", "1 +", "a.xml"});
  EXPECT_EQ(r.code, 1u);
  EXPECT_EQ(Lf(r.out), "Failed to Compile: 12\n");
  // An evaluation that fails at run time is a failed run.
  r = Run({"-xct", "$nothing", "a.xml"});
  EXPECT_EQ(r.code, 1u);
  EXPECT_EQ(r.out, "");
  // No stylesheet operand in an XPath mode: compdom has nothing to compile.
  r = Run({"-xct", "1", "a.xml", "compdom"});
  EXPECT_EQ(r.code, 1u);
  EXPECT_EQ(Lf(r.out), "Failed to Compile: 1\n");
}

TEST_F(StylevmTest, ByteCodeFileNames) {
  dir_.Put("a.xslt", xmltest::kQ);
  dir_.Put("dir.old\\file", xmltest::kQ);
  dir_.Put(".profile", xmltest::kQ);
  dir_.Put("noext", xmltest::kQ);
  struct {
    const char* operand;
    const char* written;
  } cases[] = {
      {"a.xslt", "a.stylevm"},
      {"dir.old\\file", "dir.stylevm"},
      {".profile", ".profile.stylevm"},
      {"noext", "noext.stylevm"},
  };
  for (const auto& c : cases) {
    auto r = Run({"-c", c.operand, "b.xml"});  // b.xml is no keyword: skipped
    EXPECT_EQ(r.code, 0u) << c.operand;
    EXPECT_EQ(r.out, "") << c.operand;
    EXPECT_TRUE(drxtest::FileExists(dir_ / c.written)) << c.operand;
  }
  EXPECT_EQ(Run({"-xc", "42"}).code, 0u);
  EXPECT_TRUE(drxtest::FileExists(dir_ / "code.stylevm"));
}

TEST_F(StylevmTest, ByteCodeFileThatCannotBeWrittenFailsTheRun) {
  ASSERT_TRUE(drxtest::MakeDirs(dir_ / "q.stylevm"));  // a directory where the file should go
  auto r = Run({"-c", "q.xsl"});
  EXPECT_EQ(r.code, 1u);
  // The run says why.
  EXPECT_EQ(r.out.rfind("Cannot write byte code file q.stylevm: it is a folder, read-only, in use or not a file", 0),
            0u)
      << r.out;
}

// A stylesheet whose byte-code file would be itself, under any spelling,
// is kept: the run fails and writes nothing.
TEST_F(StylevmTest, ByteCodeNeverReplacesTheStylesheetItIsCompiledFrom) {
  dir_.Put("q.stylevm", xmltest::kQ);
  dir_.Put("sub\\r.stylevm", xmltest::kQ);
  dir_.Put("l.xsl", xmltest::kQ);
  ASSERT_TRUE(drxtest::HostSymlink(dir_ / "l.xsl", dir_ / "l.stylevm"));
  const std::string here = dir_.path().substr(0, 2);  // this folder's drive, as in "Z:"
  std::vector<std::vector<std::string>> cases = {
      {"-c", "q.stylevm"},
      {"-c", ".\\q.stylevm"},
      {"-c", "Q.STYLEVM"},
      {"-c", here + "q.stylevm"},
      {"-c", dir_ / "q.stylevm"},
      {"-c", "sub\\..\\q.stylevm"},
      {"-c", "sub/r.stylevm"},
      {"-c", "r.stylevm", "dir", "sub"},
      {"-c", "q.stylevm", "compdom"},
      {"-c", "q.stylevm", "compbuffer"},
      {"-c", "l.xsl"},  // l.stylevm is a link to it
      // By URI: what a query, a fragment or an escape adds to the name
      // still reads the file itself.
      {"-c", "q.stylevm#top", "compuri"},
      {"-c", "q.stylevm?x", "compuri"},
      {"-c", "q.styl%65vm", "compuri"},
      {"-c", "Q.STYL%45VM", "compuri"},
      {"-c", "sub/r.styl%65vm#top", "compuri"},
      {"-c", here + "q.styl%65vm", "compuri"},
  };
  // Last, another drive letter for the same folder, in this prefix only:
  // while it is there, the system may name the folder's files through it.
  std::optional<drxtest::DriveLetter> letter;
  for (size_t round = 0; round < 2; ++round) {
    if (round == 1) {
      letter.emplace(dir_.path());
      if (!letter->ok()) break;
      cases = {{"-c", letter->Under("q.stylevm")}};
    }
    for (const auto& c : cases) {
      auto r = Run(c);
      EXPECT_EQ(r.code, 1u) << c[1];
      EXPECT_NE(r.out.find("is the stylesheet itself"), std::string::npos) << c[1] << ": " << r.out;
      EXPECT_EQ(Read("q.stylevm"), xmltest::kQ) << c[1];
      EXPECT_EQ(Read("sub\\r.stylevm"), xmltest::kQ) << c[1];
      EXPECT_EQ(Read("l.xsl"), xmltest::kQ) << c[1];
    }
  }
  letter.reset();
  // The same names where the stylesheet is another file are written.
  dir_.Put("x\\q.xsl", xmltest::kQ);
  auto r = Run({"-c", "q.xsl", "dir", "x"});
  EXPECT_EQ(r.code, 0u) << r.out;
  EXPECT_EQ(Read("x\\q.xsl"), xmltest::kQ);
  EXPECT_EQ(Read("x\\q.stylevm").substr(0, 8), std::string("DRXSTVM\0", 8));
  // And by a URI that names another file.
  ASSERT_TRUE(DeleteFileA((dir_ / "x\\q.stylevm").c_str()));
  r = Run({"-c", "x/q.x%73l#top", "compuri"});
  EXPECT_EQ(r.code, 0u) << r.out;
  EXPECT_EQ(Read("x\\q.xsl"), xmltest::kQ);
  EXPECT_EQ(Read("x\\q.stylevm").substr(0, 8), std::string("DRXSTVM\0", 8));
}

// A byte-code file that cannot be written says why, and the old one (if
// any) is kept: a folder past what the file calls take, a file another
// process holds open.
TEST_F(StylevmTest, ByteCodeThatCannotBeWrittenSaysWhy) {
  std::wstring deep = L"\\\\?\\" + xmltest::Wide(dir_.path());
  std::string deep_ansi = dir_.path();
  while (deep_ansi.size() < 300) {
    deep += L"\\" + std::wstring(40, L'd');
    deep_ansi += "\\" + std::string(40, 'd');
    ASSERT_TRUE(CreateDirectoryW(deep.c_str(), nullptr));
  }
  {
    drxtest::Handle h(CreateFileW((deep + L"\\q.xsl").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(h.valid());
    DWORD put = 0;
    WriteFile(h.get(), xmltest::kQ, static_cast<DWORD>(strlen(xmltest::kQ)), &put, nullptr);
  }
  auto r = Run({"-c", deep_ansi + "\\q.xsl"});
  EXPECT_EQ(r.code, 1u) << r.out;
  EXPECT_EQ(r.out.rfind("Cannot write byte code file ", 0), 0u) << r.out;

  dir_.Put("q.stylevm", "old");
  drxtest::Handle held(CreateFileA((dir_ / "q.stylevm").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(held.valid());
  r = Run({"-c", "q.xsl"});
  held.reset();
  EXPECT_EQ(r.code, 1u) << r.out;
  EXPECT_EQ(r.out.rfind("Cannot write byte code file q.stylevm: ", 0), 0u) << r.out;
  EXPECT_EQ(Read("q.stylevm"), "old");
  EXPECT_EQ(drxtest::HostShell("ls -a " + drxtest::ShellQuote(drxtest::HostPath(dir_.path())) + " | grep -q 'tmp$'"), 1);
}

// What a killed compile left beside the byte-code file goes with the
// next compile.
TEST_F(StylevmTest, AKilledCompileLeavesNothingForGood) {
  dir_.Put("q.stylevm.stylevm.tmp", "DRXSTVM half");
  auto r = Run({"-c", "q.xsl"});
  EXPECT_EQ(r.code, 0u) << r.out;
  EXPECT_EQ(Read("q.stylevm").substr(0, 8), std::string("DRXSTVM\0", 8));
  EXPECT_FALSE(drxtest::FileExists(dir_ / "q.stylevm.stylevm.tmp"));
}

// A byte-code file that is replaced keeps a link to it: the file it
// leads to takes the new byte code.
TEST_F(StylevmTest, ByteCodeFileReachedThroughALinkIsReplacedWhereItLies) {
  dir_.Put("store\\q.stylevm", "old");
  ASSERT_TRUE(drxtest::HostSymlink(dir_ / "store\\q.stylevm", dir_ / "q.stylevm"));
  auto r = Run({"-c", "q.xsl"});
  EXPECT_EQ(r.code, 0u) << r.out;
  EXPECT_EQ(Read("store\\q.stylevm").substr(0, 8), std::string("DRXSTVM\0", 8));
  EXPECT_EQ(drxtest::HostShell("test -L " + drxtest::ShellQuote(drxtest::HostPath(dir_ / "q.stylevm"))), 0);
  r = Run({"-t", "q.stylevm", "a.xml", "outstream"});
  EXPECT_EQ(r.code, 0u);
  EXPECT_EQ(r.out, kStreamOut);
  // Nothing is left beside it.
  EXPECT_EQ(drxtest::HostShell("ls -a " + drxtest::ShellQuote(drxtest::HostPath(dir_ / "store")) +
                               " | grep -q '~'"),
            1);
  EXPECT_EQ(drxtest::HostShell("ls -a " + drxtest::ShellQuote(drxtest::HostPath(dir_ / "store")) +
                               " | grep -q 'tmp$'"),
            1);
}

// What a compiled stylesheet reads relative to itself is found beside its
// source, from whatever working directory the byte code runs in, as the
// source itself finds it.
TEST_F(StylevmTest, ByteCodeReadsRelativeDocumentsFromItsSourcesFolderAfterAChangeOfDirectory) {
  const char kReads[] =
      "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
      "<xsl:output method=\"text\"/><xsl:template match=\"/\">[<xsl:value-of select=\"document('data.xml')/d\"/>]"
      "</xsl:template></xsl:stylesheet>";
  dir_.Put("sub\\r.xsl", kReads);
  dir_.Put("sub\\data.xml", "<d>beside</d>");
  dir_.Put("other\\data.xml", "<d>elsewhere</d>");
  dir_.Put("sub\\sub\\data.xml", "<d>below</d>");
  ASSERT_EQ(RunIn(dir_, "xform", {"sub\\r.xsl", "a.xml"}).out, "[beside]");
  struct {
    std::vector<std::string> compile;
    const char* code;  // relative to the test folder
  } compiles[] = {
      {{"-c", "sub\\r.xsl"}, "sub\\r.stylevm"},
      {{"-c", "sub/r.xsl"}, "sub\\r.stylevm"},
      {{"-c", "r.xsl", "dir", "sub"}, "sub\\r.stylevm"},
      {{"-c", "sub\\r.xsl", "compdom"}, "sub\\r.stylevm"},
      {{"-c", "sub\\r.xsl", "compuri"}, "sub\\r.stylevm"},
  };
  for (const auto& c : compiles) {
    auto r = Run(c.compile);
    ASSERT_EQ(r.code, 0u) << c.compile[1] << ": " << r.out;
    const std::string code = dir_ / c.code;
    struct {
      std::vector<std::string> args;
    } runs[] = {
        {{"-t", code, dir_ / "a.xml", "outstream"}},
        {{"-t", code, dir_ / "a.xml", "outstream", "dir", "sub"}},
        {{"-t", code, dir_ / "a.xml", "outstream", "dir", "other"}},
        {{"-t", code, dir_ / "a.xml", "outstream", "dir", "sub\\sub"}},
    };
    for (const auto& run : runs) {
      r = Run(run.args);
      EXPECT_EQ(r.code, 0u) << c.compile[1] << " " << run.args.back();
      EXPECT_EQ(r.out, "[beside]") << c.compile[1] << " " << c.compile.back() << " run in " << run.args.back();
    }
  }
  // Compiled and run in one go, too.
  auto r = Run({"-ct", "sub\\r.xsl", "a.xml", "outstream"});
  EXPECT_EQ(r.out, "[beside]");
}

// A working directory that cannot be entered fails the run: nothing is
// read from, nor written to, the directory the run started in instead.
TEST_F(StylevmTest, WorkingDirectoryThatCannotBeEnteredFailsTheRun) {
  dir_.Put("file.txt", "not a directory");
  ASSERT_EQ(Run({"-xc", "1"}).code, 0u);
  const std::string code = Read("code.stylevm");
  for (const char* d : {"nothere", "", "file.txt", "nothere\\sub"}) {
    std::vector<std::vector<std::string>> cases = {
        {"-c", "q.xsl", "dir", d},
        {"-xc", "2", "dir", d},
        {"-ct", "q.xsl", "a.xml", "outstream", "dir", d},
        {"-xct", "count(//b)", "a.xml", "dir", d},
    };
    for (const auto& c : cases) {
      auto r = Run(c);
      EXPECT_EQ(r.code, 1u) << c[0] << " '" << d << "'";
      EXPECT_EQ(Lf(r.out), std::string("Cannot change to working directory '") + d + "'.\n") << c[0] << " '" << d << "'";
      EXPECT_FALSE(drxtest::FileExists(dir_ / "q.stylevm")) << c[0] << " '" << d << "'";
      EXPECT_EQ(Read("code.stylevm"), code) << c[0] << " '" << d << "'";
    }
  }
}

TEST_F(StylevmTest, UsageForMissingOperandsAndUnknownModes) {
  std::vector<std::vector<std::string>> cases = {{}, {"-c"}, {"-t", "q.stylevm"}, {"-xt", "code.stylevm"},
                                                 {"-ct", "q.xsl"}, {"-x", "q.xsl", "a.xml"}, {"-C", "q.xsl"}};
  for (const auto& c : cases) {
    auto r = Run(c);
    EXPECT_EQ(r.code, 0u);
    EXPECT_EQ(Lf(r.out), kUsage);
  }
  // -c with outdom compiles and prints no tree.
  auto r = Run({"-c", "q.xsl", "outdom"});
  EXPECT_EQ(r.code, 0u);
  EXPECT_EQ(r.out, "");
}

TEST_F(StylevmTest, DamagedOrCraftedByteCodeIsRefusedBeforeItRuns) {
  // A stylesheet whose run would print; nothing may appear for bad code.
  ASSERT_EQ(Run({"-c", "q.xsl"}).code, 0u);
  ASSERT_EQ(Run({"-xc", "count(//b)"}).code, 0u);
  const std::string style = Read("q.stylevm");
  const std::string xpath = Read("code.stylevm");
  ASSERT_GT(style.size(), 60u);
  ASSERT_GT(xpath.size(), 60u);
  const uint32_t sbody = Get32(style, 32), xbody = Get32(xpath, 32);

  std::vector<std::pair<std::string, std::string>> styles, xpaths;
  auto both = [&](const std::string& label, std::string (*f)(std::string)) {
    styles.emplace_back(label, f(style));
    xpaths.emplace_back(label, f(xpath));
  };
  both("bad magic", [](std::string s) { s[0] = 'X'; return s; });
  both("bad version", [](std::string s) { s[8] = 9; return Reseal(s); });
  both("bad kind", [](std::string s) { s[10] = 7; return Reseal(s); });
  both("bad checksum", [](std::string s) { s[s.size() - 3] ^= 0x20; return s; });
  both("truncated", [](std::string s) { s.resize(s.size() - 5); return s; });
  both("truncated header", [](std::string s) { s.resize(20); return s; });
  both("extended", [](std::string s) { s += "tail"; return s; });
  both("foreign step format", [](std::string s) { Put32(s, 36, 20000); return Reseal(s); });
  both("string count beyond the table", [](std::string s) { Put32(s, 28, 0x7FFFFFFF); return Reseal(s); });
  both("string longer than the table", [](std::string s) { Put32(s, 40, 0xFFFFFFF0u); return Reseal(s); });
  both("body beyond the end", [](std::string s) { Put32(s, 32, 0xFFFFFF00u); return Reseal(s); });
  both("empty file", [](std::string) { return std::string(); });
  both("string length field running into the body", [](std::string s) {
    const size_t second = 40 + 4 + Get32(s, 40) + 1;  // the second string's length field
    Put32(s, 28, 2);
    Put32(s, 32, static_cast<uint32_t>(second + 2));
    Put32(s, second, 0x7FFFFFF0u);
    return Reseal(s);
  });
  styles.emplace_back("module count too large", [&] { std::string s = style; Put32(s, sbody, 0x40000000); return Reseal(s); }());
  styles.emplace_back("module string index out of range", [&] { std::string s = style; Put32(s, sbody + 4, 999); return Reseal(s); }());
  // The first module: URI, node count, then its root element: type, line,
  // name, prefix, namespace declarations, attributes, child count.
  const size_t root = sbody + 12;
  const size_t attrs = root + 17 + 8 * Get32(style, root + 13);
  const size_t children = attrs + 4 + 12 * Get32(style, attrs);
  auto tree = [&](const char* label, void (*f)(std::string&, size_t, size_t, size_t)) {
    std::string s = style;
    f(s, sbody, root, children);
    styles.emplace_back(label, Reseal(s));
  };
  tree("node count past the image", [](std::string& s, size_t body, size_t, size_t) { Put32(s, body + 8, 0x7FFFFFFF); });
  tree("text at the top of a module", [](std::string& s, size_t, size_t r, size_t) { s[r] = 3; });
  tree("unknown node type", [](std::string& s, size_t, size_t r, size_t) { s[r] = 9; });
  tree("children past the module's nodes", [](std::string& s, size_t, size_t, size_t c) { Put32(s, c, 0x7FFFFFFF); });
  tree("element name index out of range", [](std::string& s, size_t, size_t r, size_t) { Put32(s, r + 5, 99999); });
  tree("element prefix that nothing declares", [](std::string& s, size_t, size_t r, size_t) {
    Put32(s, r + 9, Get32(s, r + 5));  // its own name as its prefix
  });
  styles.emplace_back("XPath code where a stylesheet is needed", xpath);
  // XPath steps: [body] source, ns count, last, step count, steps of 36 bytes.
  const size_t steps = xbody + 16;
  const uint32_t nsteps = Get32(xpath, xbody + 12);
  ASSERT_GE(nsteps, 2u);
  xpaths.emplace_back("step count too large", [&] { std::string s = xpath; Put32(s, xbody + 12, nsteps + 1); return Reseal(s); }());
  xpaths.emplace_back("last step out of range", [&] { std::string s = xpath; Put32(s, xbody + 8, nsteps); return Reseal(s); }());
  xpaths.emplace_back("unknown operation", [&] { std::string s = xpath; s[steps] = 99; return Reseal(s); }());
  xpaths.emplace_back("child after its parent", [&] { std::string s = xpath; Put32(s, steps + 4, nsteps); return Reseal(s); }());
  xpaths.emplace_back("child of itself", [&] {
    std::string s = xpath;
    size_t last = steps + 36 * (nsteps - 1);
    Put32(s, last + 4, nsteps - 1);
    return Reseal(s);
  }());
  xpaths.emplace_back("name index out of range", [&] {
    std::string s = xpath;
    for (uint32_t i = 0; i < nsteps; ++i) {
      if (s[steps + 36 * i + 1] == 1) Put32(s, steps + 36 * i + 24, 12345);  // a named step
    }
    return Reseal(s);
  }());
  xpaths.emplace_back("source and a step naming one string", [&] {
    std::string s = xpath;
    for (uint32_t i = 0; i < nsteps; ++i) {
      if (s[steps + 36 * i + 1] == 1) Put32(s, xbody, Get32(s, steps + 36 * i + 24));
    }
    return Reseal(s);
  }());
  xpaths.emplace_back("stylesheet code where XPath is needed", style);

  for (const auto& c : styles) {
    drxtest::WriteFile(dir_ / "bad.stylevm", c.second);
    auto r = Run({"-t", "bad.stylevm", "a.xml", "outstream"});
    EXPECT_EQ(r.code, 1u) << c.first;
    EXPECT_EQ(r.out, "") << c.first;
  }
  for (const auto& c : xpaths) {
    drxtest::WriteFile(dir_ / "bad.stylevm", c.second);
    auto r = Run({"-xt", "bad.stylevm", "a.xml"});
    EXPECT_EQ(r.code, 1u) << c.first;
    EXPECT_EQ(r.out, "") << c.first;
  }
  // A missing byte-code file.
  auto r = Run({"-t", "none.stylevm", "a.xml"});
  EXPECT_EQ(r.code, 1u);
  EXPECT_EQ(r.out, "");
  // The intact files still run.
  EXPECT_EQ(Run({"-t", "q.stylevm", "a.xml"}).out, kStreamOut);
  EXPECT_EQ(Lf(Run({"-xt", "code.stylevm", "a.xml"}).out), "Numeric Value :       2.00\n");

  // Steps that are each well made but do not form the compiler's tree:
  // "1 + 2" whose addition becomes a negation of one of its two operands.
  ASSERT_EQ(Run({"-xc", "1 + 2"}).code, 0u);
  ASSERT_EQ(Lf(Run({"-xt", "code.stylevm", "a.xml"}).out), "Numeric Value :       3.00\n");
  std::string sum = Read("code.stylevm");
  const size_t sum_steps = Get32(sum, 32) + 16;
  bool changed = false;
  for (size_t at = sum_steps; at + 36 <= sum.size(); at += 36) {
    if (sum[at] == 5) { Put32(sum, at + 12, 2); changed = true; }  // the addition
  }
  ASSERT_TRUE(changed);
  drxtest::WriteFile(dir_ / "bad.stylevm", Reseal(sum));
  r = Run({"-xt", "bad.stylevm", "a.xml"});
  EXPECT_EQ(r.code, 1u);
  EXPECT_EQ(r.out, "");
}

// The programs of an image are looked up by their text and the flags they
// were compiled with. An image whose key expression (compiled where
// variables are not allowed) is served by a program that reads a
// variable is refused: libxslt's compiler never makes one.
// Byte code the machine cannot run is refused with a line on standard
// error that says why (standard output stays as it is): a file that is
// not byte code (a stylesheet given to -t), one that cannot be read, or
// code of the other kind.
TEST_F(StylevmTest, RefusedByteCodeSaysWhy) {
  ASSERT_EQ(Run({"-c", "q.xsl"}).code, 0u);
  ASSERT_EQ(Run({"-xc", "count(//b)"}).code, 0u);
  struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"-t", "q.xsl", "a.xml"}, "q.xsl is not byte code"},
      {{"-xt", "q.xsl", "a.xml"}, "q.xsl is not byte code"},
      {{"-t", "missing.stylevm", "a.xml"}, "cannot read byte code missing.stylevm"},
      {{"-t", "code.stylevm", "a.xml"}, "XPath byte code cannot transform"},
      {{"-xt", "q.stylevm", "a.xml"}, "stylesheet byte code cannot be evaluated"},
  };
  for (const auto& c : cases) {
    auto r = Run(c.args);
    EXPECT_EQ(r.code, 1u) << c.args[0] << " " << c.args[1];
    EXPECT_EQ(r.out, "") << c.args[0] << " " << c.args[1];
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args[0] << " " << c.args[1] << ": " << r.err;
  }
}

TEST_F(StylevmTest, KeyExpressionsServedByAProgramWithAVariableAreRefused) {
  dir_.Put("k.xsl",
           "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
           "<xsl:output method=\"text\"/><xsl:key name=\"k\" match=\"b\" use=\"string(.)\"/>"
           "<xsl:variable name=\"a\" select=\"'1'\"/>"
           "<xsl:template match=\"/\">[<xsl:value-of select=\"$a\"/>][<xsl:value-of select=\"count(key('k','1'))\"/>]"
           "</xsl:template></xsl:stylesheet>");
  dir_.Put("k.xml", "<r><b>1</b><b>2</b><b>3</b></r>");
  ASSERT_EQ(Run({"-c", "k.xsl"}).code, 0u);
  ASSERT_EQ(Run({"-t", "k.stylevm", "k.xml", "outstream"}).out, "[1][1]");
  const std::string good = Read("k.stylevm");
  // The string table: where "string(.)" and "$a" are.
  const uint32_t table = Get32(good, 24), count = Get32(good, 28), body = Get32(good, 32);
  std::vector<std::string> strings;
  for (size_t pos = table; strings.size() < count;) {
    uint32_t n = Get32(good, pos);
    strings.push_back(good.substr(pos + 4, n));
    pos += 4 + n + 1;
  }
  auto index = [&](const std::string& text) {
    return static_cast<uint32_t>(std::find(strings.begin(), strings.end(), text) - strings.begin());
  };
  const uint32_t use = index("string(.)"), variable = index("$a");
  ASSERT_LT(use, count);
  ASSERT_LT(variable, count);
  // A program's record starts with its text index and its flags; the
  // programs come last in the image.
  auto last_record = [&](uint32_t text, uint32_t flags) {
    std::string rec(8, '\0');
    Put32(rec, 0, text);
    Put32(rec, 4, flags);
    size_t at = good.rfind(rec);
    return at != std::string::npos && at >= body ? at : std::string::npos;
  };
  const size_t use_at = last_record(use, 2), variable_at = last_record(variable, 0);  // 2: no variables
  ASSERT_NE(use_at, std::string::npos);
  ASSERT_NE(variable_at, std::string::npos);
  // The variable's program made the key's: its own is moved aside.
  std::string bad = good;
  Put32(bad, use_at + 4, 0);
  Put32(bad, variable_at, use);
  Put32(bad, variable_at + 4, 2);
  dir_.Put("bad.stylevm", Reseal(bad));
  // The same records with nothing but the flags exchanged load and run.
  std::string swapped = good;
  Put32(swapped, use_at + 4, 0);
  Put32(swapped, variable_at, use);
  dir_.Put("swapped.stylevm", Reseal(swapped));
  EXPECT_EQ(Run({"-t", "swapped.stylevm", "k.xml", "outstream"}).code, 0u);
  for (const char* output : {"outstream", "outdom", "outsax"}) {
    auto r = Run({"-t", "bad.stylevm", "k.xml", output});
    EXPECT_EQ(r.code, 1u) << output;
    EXPECT_EQ(r.out, "") << output;
  }
}

TEST_F(StylevmTest, BadSourcesFailToCompile) {
  dir_.Put("broken.xsl", "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">");
  dir_.Put("notxsl.xsl", "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                         "<xsl:bogus/></xsl:stylesheet>");
  struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"-c", "broken.xsl"}, "Failed to Compile: 7\n"},
      {{"-c", "notxsl.xsl"}, "Failed to Compile: 9\n"},
      {{"-c", "missing.xsl"}, "Failed to Compile: 6\n"},
      {{"-ct", "q.xsl", "missing.xml"}, ""},
  };
  for (const auto& c : cases) {
    auto r = Run(c.args);
    EXPECT_EQ(r.code, 1u) << c.args[1];
    EXPECT_EQ(Lf(r.out), c.out) << c.args[1];
  }
  EXPECT_FALSE(drxtest::FileExists(dir_ / "broken.stylevm"));
}

// A source past what the parser takes in one piece (4 GiB and a
// stylesheet's length, the stylesheet at its start: a sparse file) is
// refused before it is read, never compiled from the part a 32-bit
// length leaves.
TEST_F(StylevmTest, SourcesPastTheParsersLengthAreRefusedNotCut) {
  const std::string q = xmltest::kQ;
  dir_.Put("big.xsl", q);
  ASSERT_EQ(drxtest::HostShell("truncate -s " + std::to_string((1ull << 32) + q.size()) + " " +
                               drxtest::ShellQuote(drxtest::HostPath(dir_ / "big.xsl"))),
            0);
  dir_.Put("inc.xsl",
           "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
           "<xsl:include href=\"big.xsl\"/></xsl:stylesheet>");
  struct {
    std::vector<std::string> args;
    const char* code;  // the byte-code file that must not appear
  } cases[] = {
      {{"-c", "big.xsl"}, "big.stylevm"},
      {{"-c", "big.xsl", "compuri"}, "big.stylevm"},
      {{"-c", "inc.xsl"}, "inc.stylevm"},
      {{"-ct", "big.xsl", "a.xml", "outstream"}, "big.stylevm"},
  };
  for (const auto& c : cases) {
    auto r = Run(c.args);
    EXPECT_EQ(r.code, 1u) << c.args[1] << " " << c.args.back();
    EXPECT_EQ(Lf(r.out).substr(0, 18), "Failed to Compile:") << c.args[1] << " " << c.args.back() << ": " << r.out;
    EXPECT_FALSE(drxtest::FileExists(dir_ / c.code)) << c.args[1] << " " << c.args.back();
  }
  // The processor refuses it as well.
  auto r = RunIn(dir_, "xform", {"big.xsl", "a.xml"});
  EXPECT_EQ(r.code, 1u);
  EXPECT_EQ(r.out.find("<out>"), std::string::npos) << r.out;
}

// What compiles runs: a stylesheet nested as deep as the parser takes
// compiles to byte code that the machine loads, and one the byte code
// cannot hold (more modules than it keeps) fails its compile with a
// message, instead of leaving a file that every run refuses.
TEST_F(StylevmTest, ByteCodeThatCompilesLoads) {
  // The parser takes 257 nested elements: the stylesheet, the template
  // and 255 literal ones, the innermost holding text.
  std::string deep = "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                     "<xsl:template match=\"/\">";
  for (int i = 0; i < 255; ++i) deep += "<e>";
  deep += "x";
  for (int i = 0; i < 255; ++i) deep += "</e>";
  dir_.Put("deep.xsl", deep + "</xsl:template></xsl:stylesheet>");
  auto reference = RunIn(dir_, "xform", {"deep.xsl", "a.xml"});
  ASSERT_EQ(reference.code, 0u) << reference.err.substr(0, 300);
  auto r = Run({"-c", "deep.xsl"});
  EXPECT_EQ(r.code, 0u) << r.out << r.err.substr(0, 300);
  r = Run({"-t", "deep.stylevm", "a.xml", "outstream"});
  EXPECT_EQ(r.code, 0u) << r.err.substr(0, 300);
  EXPECT_EQ(r.out, reference.out);
  r = Run({"-ct", "deep.xsl", "a.xml", "outstream"});
  EXPECT_EQ(r.code, 0u) << r.err.substr(0, 300);
  EXPECT_EQ(r.out, reference.out);

  // One module more than byte code keeps (4096): one file included
  // under as many names.
  std::string main = "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">";
  for (int i = 0; i < 4096; ++i) main += "<xsl:include href=\"m.xsl?" + std::to_string(i) + "\"/>";
  dir_.Put("many.xsl", main + "<xsl:template match=\"/\">many</xsl:template></xsl:stylesheet>");
  dir_.Put("m.xsl", "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"/>");
  reference = RunIn(dir_, "xform", {"many.xsl", "a.xml"});
  ASSERT_EQ(reference.code, 0u) << reference.err.substr(0, 300);
  r = Run({"-c", "many.xsl"});
  EXPECT_EQ(r.code, 1u);
  EXPECT_EQ(Lf(r.out), "Failed to Compile: 9\n");
  EXPECT_NE(r.err.find("4097 modules"), std::string::npos) << r.err.substr(0, 300);
  EXPECT_FALSE(drxtest::FileExists(dir_ / "many.stylevm"));
}

}  // namespace

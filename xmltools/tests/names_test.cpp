// Which file a name means: every spelling a Windows user types (drive
// letters with forward slashes, relative names with ANSI characters,
// "\\?\" names), include names outside ASCII, and a working directory the
// ANSI calls cannot name, through every driver and every way a driver
// hands a name to the library.
#include <gtest/gtest.h>

#include <windows.h>

#include "xmltest.h"

using drxtest::ScratchDir;

namespace {

const char kXsl[] = "xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"";

std::string Sheet(const std::string& body) {
  return std::string("<xsl:stylesheet version=\"1.0\" ") + kXsl + ">" + body + "</xsl:stylesheet>";
}

// A stylesheet that imports, includes and reads a document beside itself,
// and a schema that includes one beside itself.
const std::string kMain =
    Sheet("<xsl:import href=\"imp.xsl\"/><xsl:include href=\"part.xsl\"/><xsl:output method=\"text\"/>"
          "<xsl:template match=\"/\">[<xsl:call-template name=\"imp\"/>|<xsl:call-template name=\"part\"/>|"
          "<xsl:value-of select=\"document('d.xml')/d\"/>]</xsl:template>");
const std::string kImp = Sheet("<xsl:template name=\"imp\">IMP</xsl:template>");
const std::string kPart = Sheet("<xsl:template name=\"part\">PART</xsl:template>");
const char kWant[] = "[IMP|PART|DOC]";
const char kSchema[] =
    "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><xs:include schemaLocation=\"t.xsd\"/>"
    "<xs:element name=\"a\" type=\"T\"/></xs:schema>";
const char kIncludedSchema[] =
    "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><xs:simpleType name=\"T\">"
    "<xs:restriction base=\"xs:integer\"/></xs:simpleType></xs:schema>";

void PutFixture(const ScratchDir& dir, const std::string& sub) {
  dir.Put(sub + "\\m.xsl", kMain);
  dir.Put(sub + "\\imp.xsl", kImp);
  dir.Put(sub + "\\part.xsl", kPart);
  dir.Put(sub + "\\d.xml", "<d>DOC</d>");
  dir.Put(sub + "\\in.xml", "<a>1</a>");
  dir.Put(sub + "\\s.xsd", kSchema);
  dir.Put(sub + "\\t.xsd", kIncludedSchema);
}

std::string Slashed(std::string s) {
  for (char& c : s) c = c == '\\' ? '/' : c;
  return s;
}

// "déjà" in the ANSI code page the tests run under (1252).
const char kDeja[] = "d\xE9j\xE0";

struct Form {
  const char* what;
  std::string prefix;  // the fixture folder as the user spells it, with its separator
};

class NamesTest : public ::testing::Test {
 protected:
  ScratchDir dir_{"names"};
};

TEST_F(NamesTest, EverySpellingOfAFolderReadsWhatLiesBesideTheStylesheet) {
  PutFixture(dir_, kDeja);
  dir_.Put("elsewhere.xsl", kMain);
  const std::string full = dir_ / kDeja;
  std::string lower = Slashed(full);
  lower[0] = static_cast<char>(tolower(static_cast<unsigned char>(lower[0])));
  const Form forms[] = {
      {"drive letter, forward slashes", Slashed(full) + "/"},
      {"lower-case drive letter, forward slashes", lower + "/"},
      {"relative, ANSI characters, forward slashes", std::string(kDeja) + "/"},
      {"relative, ANSI characters, backslashes", std::string(kDeja) + "\\"},
      {"long-path prefix", "\\\\?\\" + full + "\\"},
  };
  struct Run {
    const char* program;
    std::vector<std::string> args;  // "@" stands for the folder's prefix
    std::string want;
  };
  const Run runs[] = {
      {"xform", {"@m.xsl", "@in.xml"}, kWant},
      {"xform", {"-B", "@m.xsl", "elsewhere.xsl", "@in.xml"}, kWant},
      {"stylevm", {"-ct", "@m.xsl", "@in.xml"}, kWant},
      {"stylevm", {"-ct", "@m.xsl", "@in.xml", "compuri"}, kWant},
      {"stylevm", {"-ct", "@m.xsl", "@in.xml", "compdom", "transuri"}, kWant},
      {"schema", {"@in.xml", "@s.xsd"}, "Document is valid.\n"},
      {"schema", {"-F", "@in.xml", "@s.xsd"}, "Document is valid.\n"},
  };
  for (const Form& f : forms) {
    for (const Run& r : runs) {
      std::vector<std::string> args;
      std::string shown = r.program;
      for (const std::string& a : r.args) {
        args.push_back(a[0] == '@' ? f.prefix + a.substr(1) : a);
        shown += " " + args.back();
      }
      SCOPED_TRACE(std::string(f.what) + ": " + shown);
      xmltest::Result res = xmltest::RunIn(dir_, r.program, args);
      EXPECT_EQ(res.code, 0u) << res.out << res.err;
      EXPECT_EQ(drxtest::Lf(res.out), r.want) << res.err;
    }
  }
}

// ------------------------------------------------------------ wide names

void PutW(const std::wstring& path, const std::string& bytes) {
  drxtest::Handle h(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(h.valid());
  DWORD put = 0;
  WriteFile(h.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
}

TEST_F(NamesTest, AWorkingDirectoryOutsideTheAnsiCodePageAnchorsTheStylesheet) {
  // Greek letters: no 1252 character stands for them.
  const std::wstring cwd = xmltest::Wide(dir_.path()) + L"\\\x03A9\x03BC";
  ASSERT_TRUE(CreateDirectoryW(cwd.c_str(), nullptr));
  PutW(cwd + L"\\m.xsl", kMain);
  PutW(cwd + L"\\imp.xsl", kImp);
  PutW(cwd + L"\\part.xsl", kPart);
  PutW(cwd + L"\\d.xml", "<d>DOC</d>");
  PutW(cwd + L"\\in.xml", "<a>1</a>");
  xmltest::Result r = xmltest::RunWide(cwd, L"stylevm -ct m.xsl in.xml");
  EXPECT_EQ(r.code, 0u) << r.out;
  EXPECT_EQ(r.out, kWant);
  // Compiled there, the byte code still finds the document beside the
  // stylesheet when it runs.
  r = xmltest::RunWide(cwd, L"stylevm -c m.xsl");
  ASSERT_EQ(r.code, 0u) << r.out;
  r = xmltest::RunWide(cwd, L"stylevm -t m.stylevm in.xml");
  EXPECT_EQ(r.code, 0u) << r.out;
  EXPECT_EQ(r.out, kWant);
}

TEST_F(NamesTest, IncludesNamedOutsideAsciiAreRead) {
  // Escaped as a URI reference carries them: one name the ANSI code page
  // holds, one it does not.
  dir_.Put("in.xml", "<a/>");
  dir_.Put("main.xsl", Sheet("<xsl:include href=\"caf%C3%A9.xsl\"/><xsl:include href=\"%CE%A9.xsl\"/>"
                             "<xsl:output method=\"text\"/><xsl:template match=\"/\">"
                             "<xsl:call-template name=\"cafe\"/>-<xsl:call-template name=\"omega\"/></xsl:template>"));
  PutW(xmltest::Wide(dir_.path()) + L"\\caf\x00E9.xsl", Sheet("<xsl:template name=\"cafe\">CAFE</xsl:template>"));
  PutW(xmltest::Wide(dir_.path()) + L"\\\x03A9.xsl", Sheet("<xsl:template name=\"omega\">OMEGA</xsl:template>"));
  const std::vector<std::vector<std::string>> runs = {
      {"xform", "main.xsl", "in.xml"},
      {"stylevm", "-ct", "main.xsl", "in.xml"},
      {"stylevm", "-ct", "main.xsl", "in.xml", "compuri"},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run[0] + " " + run[1]);
    xmltest::Result r = xmltest::RunIn(dir_, run[0], std::vector<std::string>(run.begin() + 1, run.end()));
    EXPECT_EQ(r.code, 0u) << r.out << r.err;
    EXPECT_EQ(r.out, "CAFE-OMEGA") << r.err;
  }
}

}  // namespace

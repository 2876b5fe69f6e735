// schema end to end: valid and invalid instances, the validation options,
// schemas from the command line and from location hints, repetitions,
// timing and the extra calls, with their texts and exit codes.
#include <gtest/gtest.h>

#include <regex>

#include "xmltest.h"

using drxtest::Lf;
using drxtest::ScratchDir;
using xmltest::RunIn;

namespace {

const char kUsage[] =
    "Usage: schema [flags] <instance> [schema] [working dir]\n"
    "\n"
    "Where:\n"
    "    <instance>    is the XML instance document to validate (required)\n"
    "    [schema]      is the default schema (optional)\n"
    "    [working dir] is the working directory for processing (optional)\n"
    "\n"
    "Flags:\n"
    "    -0                Always exit with code 0 (success)\n"
    "    -c                Extra tests to improve code coverage\n"
    "    -e <encoding>     Specify default input file encoding\n"
    "    -E <encoding>     Specify output/data/presentation encoding\n"
    "    -i                Ignore provided schema file\n"
    "    -o <num>          Validation options\n"
    "    -p                Print instance document to stdout on success\n"
    "    -v                Show version number\n"
    "    -u                forced to Unicode path\n"
    "    -f                treat instance as file name (not URI)\n"
    "    -F                treat both instance and schema as file names\n";

const char kSchema[] =
    "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><xs:element name=\"a\"><xs:complexType>"
    "<xs:sequence><xs:element name=\"b\" type=\"xs:integer\" maxOccurs=\"unbounded\"/></xs:sequence>"
    "</xs:complexType></xs:element></xs:schema>";

// Unique values of b: an identity constraint.
const char kUniqueSchema[] =
    "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><xs:element name=\"a\"><xs:complexType>"
    "<xs:sequence><xs:element name=\"b\" type=\"xs:integer\" maxOccurs=\"unbounded\"/></xs:sequence>"
    "</xs:complexType><xs:unique name=\"u\"><xs:selector xpath=\"b\"/><xs:field xpath=\".\"/></xs:unique>"
    "</xs:element></xs:schema>";

class SchemaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Put("a.xml", xmltest::kA);
    dir_.Put("bad.xml", "<a><b>1</b><b>two</b></a>");
    dir_.Put("dup.xml", "<a><b>1</b><b>1</b></a>");
    dir_.Put("s.xsd", kSchema);
    dir_.Put("u.xsd", kUniqueSchema);
    dir_.Put("h.xml",
             "<a xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:noNamespaceSchemaLocation=\"s.xsd\">"
             "<b>1</b></a>");
  }
  xmltest::Result Run(const std::vector<std::string>& args) { return RunIn(dir_, "schema", args); }
  ScratchDir dir_{"schema"};
};

TEST_F(SchemaTest, ValidationResultsAndExitCodes) {
  dir_.Put("broken.xsd", "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">");
  dir_.Put("broken.xml", "<a><b>1</b>");
  struct {
    std::vector<std::string> args;
    std::string out;
    uint32_t code;
  } cases[] = {
      {{"a.xml", "s.xsd"}, "Document is valid.\n", 0},
      {{"bad.xml", "s.xsd"}, "", 6},
      {{"-X", "bad.xml", "s.xsd"},
       "Initializing XML package...\nParsing instance 'bad.xml' ...\nParsing schema 's.xsd' ...\n"
       "Initializing Schema package...\nValidating document...\nValidation failed, error 15\n",
       6},
      {{"-0", "bad.xml", "s.xsd"}, "", 0},
      {{"missing.xml", "s.xsd"}, "Parse of missing.xml failed, error 6\n", 2},
      {{"broken.xml", "s.xsd"}, "Parse of broken.xml failed, error 7\n", 2},
      {{"-0", "missing.xml", "s.xsd"}, "Parse of missing.xml failed, error 6\n", 0},
      {{"a.xml", "broken.xsd"}, "Parse of broken.xsd failed, error 7\n", 3},
      {{"a.xml", "a.xml"}, "", 5},  // well formed, but no schema
      {{"-0", "a.xml", "a.xml"}, "", 0},
      {{"-p", "a.xml", "s.xsd"}, "<a>\n    <b>1</b>\n    <b>2</b>\n</a>\n", 0},
      {{"h.xml"}, "Document is valid.\n", 0},  // the schema from the location hint
      {{"-o", "2", "h.xml"}, "", 6},         // hints ignored: no schema at all
      {{"-E", "BOGUS", "a.xml", "s.xsd"}, "Failed to initialze XML meta context, error 5\n", 1},
      {{"-u", "-E", "BOGUS", "a.xml", "s.xsd"}, "Document is valid.\n", 0},  // -u wins
      {{"-e", "ISO-8859-1", "a.xml", "s.xsd"}, "Document is valid.\n", 0},
  };
  for (const auto& c : cases) {
    auto r = Run(c.args);
    std::string label;
    for (const auto& a : c.args) label += a + " ";
    EXPECT_EQ(r.code, c.code) << label;
    EXPECT_EQ(Lf(r.out), c.out) << label;
  }
  // The library states why an instance is not valid, on standard error.
  auto r = Run({"bad.xml", "s.xsd"});
  EXPECT_NE(r.err.find("'two' is not a valid value of the atomic type 'xs:integer'"), std::string::npos) << r.err;
}

TEST_F(SchemaTest, CommandLineErrorsAndVersion) {
  const std::string u = kUsage;
  struct {
    std::vector<std::string> args;
    std::string out;
    uint32_t code;
  } cases[] = {
      {{}, u, 1},
      {{"-0"}, u, 0},  // no instance is a run failure
      {{"-o", "0", "a.xml"}, "Bad positive integer <n> after -o\n" + u, 1},
      {{"-0", "-o", "x", "a.xml"}, "Bad positive integer <n> after -o\n" + u, 1},
      // Numbers past 32 bits do not wrap round to option bits.
      {{"-o", "4294967297", "dup.xml", "u.xsd"}, "Bad positive integer <n> after -o\n" + u, 1},
      {{"-o", "4294967296", "a.xml"}, "Bad positive integer <n> after -o\n" + u, 1},
      {{"-o", "-4294967295", "dup.xml", "u.xsd"}, "Bad positive integer <n> after -o\n" + u, 1},
      {{"-o", "-2147483649", "dup.xml", "u.xsd"}, "Bad positive integer <n> after -o\n" + u, 1},
      {{"-o", "18446744073709551619", "h.xml"}, "Bad positive integer <n> after -o\n" + u, 1},
      {{"-o"}, "Missing <num> after -o\n" + u, 1},
      {{"-E"}, "Missing <encoding> after -E\n" + u, 1},
      {{"-e"}, "Missing <encoding> after -e\n" + u, 1},
      {{"-0q", "a.xml"}, "Unknown switch -q\n" + u, 1},
  };
  for (const auto& c : cases) {
    auto r = Run(c.args);
    EXPECT_EQ(r.code, c.code) << (c.args.empty() ? "" : c.args[0]);
    EXPECT_EQ(Lf(r.out), c.out) << (c.args.empty() ? "" : c.args[0]);
  }
  auto r = Run({"-v", "-q"});
  EXPECT_EQ(r.code, 0u);
  EXPECT_EQ(r.out.substr(0, 7), "DRXXML ");
}

TEST_F(SchemaTest, ValidationOptionBits) {
  // Bit 0 drops identity-constraint errors; bit 1 ignores location hints;
  // bit 2 is accepted; 8 and more set nothing.
  struct {
    const char* option;
    uint32_t dup, hints;
  } cases[] = {
      {"1", 0, 0}, {"2", 6, 6}, {"3", 0, 6}, {"4", 6, 0}, {"5", 0, 0}, {"6", 6, 6}, {"7", 0, 6}, {"9", 6, 0},
      {"-1", 6, 0},  // wraps to a value of 8 or more: nothing set
      {"-2147483648", 6, 0}, {"4294967295", 6, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Run({"-o", c.option, "dup.xml", "u.xsd"}).code, c.dup) << c.option;
    EXPECT_EQ(Run({"-o", c.option, "h.xml"}).code, c.hints) << c.option;
  }
  EXPECT_EQ(Run({"dup.xml", "u.xsd"}).code, 6u);
}

TEST_F(SchemaTest, IgnoreSchemaAndRepetitions) {
  // -i: no load while validations succeed (here by the hint).
  auto r = Run({"-i", "h.xml", "broken-name.xsd"});
  EXPECT_EQ(r.code, 3u);  // the schema document is still parsed for well-formedness
  dir_.Put("other.xsd", "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><xs:element name=\"zz\"/></xs:schema>");
  r = Run({"-i", "h.xml", "other.xsd"});
  EXPECT_EQ(r.code, 0u);
  EXPECT_EQ(Lf(r.out), "Document is valid.\n");
  // -i without hints: the first validation fails, then every later round loads.
  r = Run({"-i", "-n", "a.xml", "s.xsd"});
  EXPECT_EQ(r.code, 6u);
  std::string valid;
  for (int i = 0; i < 99; ++i) valid += "Document is valid.\n";
  EXPECT_EQ(Lf(r.out), valid);
  // -n with an invalid instance: every round loads and validates again.
  r = Run({"-n", "-X", "bad.xml", "s.xsd"});
  EXPECT_EQ(r.code, 6u);
  auto lines = drxtest::Lines(r.out);
  int failures = 0;
  for (const auto& l : lines) failures += l == "Validation failed, error 15";
  EXPECT_EQ(failures, 100);
}

TEST_F(SchemaTest, TimingLines) {
  auto r = Run({"-t", "a.xml", "s.xsd"});
  EXPECT_EQ(r.code, 0u);
  auto lines = drxtest::Lines(r.out);
  ASSERT_EQ(lines.size(), 2u) << r.out;
  std::regex reg("^Schema registration time = [0-9]\\.[0-9]{6}e[+-][0-9]{2}ms$");
  std::regex val("^Validation time = [0-9]\\.[0-9]{6}e[+-][0-9]{2}ms$");
  EXPECT_TRUE(std::regex_match(lines[0], reg)) << lines[0];
  EXPECT_TRUE(std::regex_match(lines[1], val)) << lines[1];
  r = Run({"-t", "bad.xml", "s.xsd"});
  EXPECT_EQ(r.code, 6u);
}

TEST_F(SchemaTest, ExtraCalls) {
  auto r = Run({"-c", "a.xml", "s.xsd"});
  EXPECT_EQ(r.code, 0u);
  EXPECT_EQ(Lf(r.out),
            "(This should fail) Failed, code 2!\n"
            "Target Namespace of s.xsd is \"\"\n"
            "This should return NULL.\n"
            "(This should fail) Failed, code 2!\n"
            "Document is valid.\n");
  // The identity-constraint option ends switched off even after -o 1.
  r = Run({"-c", "-o", "1", "dup.xml", "u.xsd"});
  EXPECT_EQ(r.code, 6u);
  // Without a schema operand the load is empty and the namespace unknown.
  r = Run({"-c", "h.xml"});
  EXPECT_EQ(r.code, 0u);
  EXPECT_EQ(Lf(r.out),
            "(This should fail) Failed, code 2!\n"
            "Target Namespace of (null) is \"(null)\"\n"
            "This should return NULL.\n"
            "(This should fail) Failed, code 2!\n"
            "Document is valid.\n");
}

TEST_F(SchemaTest, BackslashPathsAreFileUris) {
  // A schema that includes a part beside it, and an instance whose hint
  // names a schema beside it.
  dir_.Put("sub\\t.xsd",
           "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><xs:include schemaLocation=\"types.xsd\"/>"
           "<xs:element name=\"a\"><xs:complexType><xs:sequence>"
           "<xs:element name=\"b\" type=\"small\" maxOccurs=\"unbounded\"/></xs:sequence></xs:complexType>"
           "</xs:element></xs:schema>");
  dir_.Put("sub\\types.xsd",
           "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><xs:simpleType name=\"small\">"
           "<xs:restriction base=\"xs:integer\"><xs:maxInclusive value=\"5\"/></xs:restriction></xs:simpleType>"
           "</xs:schema>");
  dir_.Put("sub\\in.xml", "<a><b>3</b></a>");
  dir_.Put("sub\\big.xml", "<a><b>9</b></a>");
  dir_.Put("sub\\h.xml",
           "<a xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:noNamespaceSchemaLocation=\"t.xsd\">"
           "<b>3</b></a>");
  const std::string abs = dir_.path();
  struct {
    std::vector<std::string> args;
    uint32_t code;
  } cases[] = {
      {{"sub\\in.xml", "sub\\t.xsd"}, 0},
      {{"sub\\big.xml", "sub\\t.xsd"}, 6},
      {{abs + "\\sub\\in.xml", abs + "\\sub\\t.xsd"}, 0},
      {{"-f", "sub\\in.xml", "sub\\t.xsd"}, 0},
      {{"-F", "sub\\in.xml", "sub\\t.xsd"}, 0},
      {{"sub\\h.xml"}, 0},
      {{"-f", "sub\\h.xml"}, 0},
  };
  for (const auto& c : cases) {
    auto r = Run(c.args);
    EXPECT_EQ(r.code, c.code) << c.args[0] << ": " << r.out << r.err;
    if (c.code == 0) {
      EXPECT_EQ(Lf(r.out), "Document is valid.\n") << c.args[0];
    }
  }
}

// A working directory that cannot be entered fails the run: the instance
// and schema are not taken from the directory the run started in instead.
TEST_F(SchemaTest, WorkingDirectoryThatCannotBeEnteredFailsTheRun) {
  dir_.Put("file.txt", "not a directory");
  for (const char* d : {"nothere", "", "file.txt", "nothere\\sub"}) {
    auto r = Run({"a.xml", "s.xsd", d});
    EXPECT_EQ(r.code, 1u) << "'" << d << "'";
    EXPECT_EQ(Lf(r.out), std::string("Cannot change to working directory '") + d + "'.\n") << "'" << d << "'";
    r = Run({"-0", "a.xml", "s.xsd", d});
    EXPECT_EQ(r.code, 0u) << "'" << d << "'";
    EXPECT_EQ(r.out.find("valid"), std::string::npos) << "'" << d << "'";
  }
}

TEST_F(SchemaTest, WorkingDirectoryAndFileNames) {
  dir_.Put("sub\\in.xml", "<a><b>3</b></a>");
  dir_.Put("sub\\t.xsd", kSchema);
  auto r = Run({"in.xml", "t.xsd", "sub"});
  EXPECT_EQ(r.code, 0u);
  EXPECT_EQ(Lf(r.out), "Document is valid.\n");
  // As a URI, %20 is a blank; as a file name it is itself.
  dir_.Put("my doc.xml", xmltest::kA);
  dir_.Put("my%20doc.xml", "<a><b>x</b></a>");
  EXPECT_EQ(Run({"my%20doc.xml", "s.xsd"}).code, 0u);
  EXPECT_EQ(Run({"-f", "my%20doc.xml", "s.xsd"}).code, 6u);
  EXPECT_EQ(Run({"-F", "my%20doc.xml", "s.xsd"}).code, 6u);
  // An escaped percent sign is unescaped once: %2541 names "%41", never "A".
  dir_.Put("pct\\100%41.xml", xmltest::kA);
  dir_.Put("pct\\100A.xml", "<a><b>x</b></a>");
  EXPECT_EQ(Run({"pct/100%2541.xml", "s.xsd"}).code, 0u);
  EXPECT_EQ(Run({"pct/100A.xml", "s.xsd"}).code, 6u);
  // In a Windows path a percent sign is itself.
  EXPECT_EQ(Run({"pct\\100%41.xml", "s.xsd"}).code, 0u);
  EXPECT_EQ(Run({"-f", "pct\\100%41.xml", "s.xsd"}).code, 0u);
}

}  // namespace

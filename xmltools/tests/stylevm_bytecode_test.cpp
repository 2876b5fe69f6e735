// stylevm's byte code: a stylesheet image holds what the compile made
// (the parsed module trees and libxslt's compiled XPath), so that it runs
// without its sources or anything they referred to; and the loader
// against crafted XPath programs: nesting that would overflow the
// evaluator's stack and steps shared between parents are refused before
// anything runs, while the long flat chains the compiler makes still
// evaluate.
#include <gtest/gtest.h>

#include "bytecode_craft.h"
#include "xmltest.h"

using drxtest::Lf;
using drxtest::ScratchDir;
using xmltest::RunIn;

namespace {

class StylevmByteCodeTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_.Put("a.xml", xmltest::kA); }
  xmltest::Result RunCode(const std::string& code, DWORD timeout_ms = 60000) {
    drxtest::WriteFile(dir_ / "crafted.stylevm", code);
    return RunIn(dir_, "stylevm", {"-xt", "crafted.stylevm", "a.xml"}, timeout_ms);
  }
  ScratchDir dir_{"stylevm_bytecode"};
};

TEST_F(StylevmByteCodeTest, ImageNeedsNeitherTheDtdNorTheEntitiesItsSourcesReferTo) {
  // Entities and a defaulted attribute (the select of xsl:value-of) come
  // from external DTDs, of the main module and of an included one.
  dir_.Put("ents.dtd", "<!ENTITY greet \"Hello from the DTD\">"
                       "<!ATTLIST xsl:value-of select CDATA \"count(//b)\">");
  dir_.Put("inc.dtd", "<!ENTITY tail \" (included)\">");
  dir_.Put("d.xsl",
           "<?xml version=\"1.0\"?>\n<!DOCTYPE xsl:stylesheet SYSTEM \"ents.dtd\">\n"
           "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
           "<xsl:include href=\"inc.xsl\"/><xsl:output method=\"text\"/>"
           "<xsl:template match=\"/\">&greet;: <xsl:value-of/><xsl:call-template name=\"t\"/></xsl:template>"
           "</xsl:stylesheet>");
  dir_.Put("inc.xsl",
           "<?xml version=\"1.0\"?>\n<!DOCTYPE xsl:stylesheet SYSTEM \"inc.dtd\">\n"
           "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
           "<xsl:template name=\"t\">&tail;</xsl:template></xsl:stylesheet>");
  const char kOut[] = "Hello from the DTD: 2 (included)";
  auto r = RunIn(dir_, "stylevm", {"-ct", "d.xsl", "a.xml"});
  ASSERT_EQ(r.code, 0u);
  ASSERT_EQ(r.out, kOut);
  ASSERT_EQ(RunIn(dir_, "stylevm", {"-c", "d.xsl"}).code, 0u);
  for (const char* f : {"ents.dtd", "inc.dtd", "inc.xsl", "d.xsl"}) ASSERT_TRUE(DeleteFileA((dir_ / f).c_str()));
  r = RunIn(dir_, "stylevm", {"-t", "d.stylevm", "a.xml"});
  EXPECT_EQ(r.code, 0u);
  EXPECT_EQ(r.out, kOut);
  EXPECT_EQ(r.err, "");
}

// What a source refers to relative to itself (its DTD, its entities, in
// the main module and in an included one) is read beside it, whatever
// the working directory of the compile: files of the same names there
// are not read instead.
TEST_F(StylevmByteCodeTest, WhatASourceRefersToIsReadBesideIt) {
  dir_.Put("src\\d.xsl",
           "<?xml version=\"1.0\"?>\n<!DOCTYPE xsl:stylesheet SYSTEM \"ents.dtd\" [<!ENTITY own SYSTEM \"own.txt\">]>\n"
           "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
           "<xsl:include href=\"lib/inc.xsl\"/><xsl:output method=\"text\"/>"
           "<xsl:template match=\"/\">&greet; &own;<xsl:call-template name=\"t\"/></xsl:template>"
           "</xsl:stylesheet>");
  dir_.Put("src\\ents.dtd", "<!ENTITY greet \"dtd\">");
  dir_.Put("src\\own.txt", "entity");
  dir_.Put("src\\lib\\inc.xsl",
           "<!DOCTYPE xsl:stylesheet [<!ENTITY tail SYSTEM \"tail.txt\">]>"
           "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
           "<xsl:template name=\"t\"> &tail;</xsl:template></xsl:stylesheet>");
  dir_.Put("src\\lib\\tail.txt", "included");
  // Files of the same names in the working directory.
  dir_.Put("ents.dtd", "<!ENTITY greet \"WRONG\">");
  dir_.Put("own.txt", "WRONG");
  dir_.Put("tail.txt", "WRONG");
  const char kOut[] = "dtd entity included";
  for (std::vector<std::string> args : {std::vector<std::string>{"-ct", "src\\d.xsl", "a.xml"},
                                        std::vector<std::string>{"-ct", "src/d.xsl", "a.xml", "compuri"}}) {
    auto r = RunIn(dir_, "stylevm", args);
    EXPECT_EQ(r.code, 0u) << args[1] << ": " << r.err;
    EXPECT_EQ(r.out, kOut) << args[1] << ": " << r.err;
  }
  ASSERT_EQ(RunIn(dir_, "stylevm", {"-c", "src\\d.xsl"}).code, 0u);
  auto r = RunIn(dir_, "stylevm", {"-t", "src\\d.stylevm", "a.xml"});
  EXPECT_EQ(r.code, 0u) << r.err;
  EXPECT_EQ(r.out, kOut) << r.err;
}

TEST_F(StylevmByteCodeTest, StylesheetReadAsADocumentComesFromTheImage) {
  // document('') reads the stylesheet itself, which is gone by then.
  dir_.Put("self.xsl",
           "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" xmlns:m=\"urn:m\">"
           "<xsl:output method=\"text\"/><m:data>kept</m:data>"
           "<xsl:template match=\"/\"><xsl:value-of select=\"document('')/*/m:data\"/></xsl:template></xsl:stylesheet>");
  ASSERT_EQ(RunIn(dir_, "stylevm", {"-c", "self.xsl"}).code, 0u);
  ASSERT_TRUE(DeleteFileA((dir_ / "self.xsl").c_str()));
  auto r = RunIn(dir_, "stylevm", {"-t", "self.stylevm", "a.xml"});
  EXPECT_EQ(r.code, 0u);
  EXPECT_EQ(r.out, "kept");
  EXPECT_EQ(r.err, "");
}

// A stylesheet of many included modules whose texts together run past
// what the parser lets one document put in its dictionary (tens of MB):
// xform compiles it, and so does stylevm, with every name kept.
TEST_F(StylevmByteCodeTest, ModulesWithManyTextsCompileWhole) {
  const int kModules = 200, kTexts = 2500;
  const std::string head = "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">";
  std::string main = head + "<xsl:output method=\"text\"/>";
  for (int i = 0; i < kModules; ++i) {
    const std::string n = std::to_string(i);
    main += "<xsl:include href=\"m" + n + ".xsl\"/>";
    std::string m = head + "<xsl:template name=\"t" + n + "\">";
    for (int j = 0; j < kTexts; ++j)
      m += "<e>Line " + std::to_string(j) + " of module " + n + ": some text that is longer than a name is.</e>";
    dir_.Put("m" + n + ".xsl", m + "</xsl:template></xsl:stylesheet>");
  }
  main += "<xsl:template match=\"/\">last <xsl:value-of select=\"count(//b)\"/></xsl:template></xsl:stylesheet>";
  dir_.Put("many.xsl", main);
  auto r = RunIn(dir_, "stylevm", {"-c", "many.xsl"}, 180000);
  ASSERT_EQ(r.code, 0u) << r.out << r.err.substr(0, 400);
  EXPECT_EQ(r.err, "");
  r = RunIn(dir_, "stylevm", {"-t", "many.stylevm", "a.xml"}, 180000);
  EXPECT_EQ(r.code, 0u) << r.err.substr(0, 400);
  EXPECT_EQ(r.out, "last 2");
}

TEST_F(StylevmByteCodeTest, MachineKeepsItsOwnCopyOfByteCodeSetFromABuffer) {
  // The image is read where it lies, while loading and while transforming
  // (a module read as a document is rebuilt from it): the caller's buffer
  // is overwritten and freed right after it is set.
  dir_.Put("main.xsl",
           "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" xmlns:m=\"urn:m\">"
           "<xsl:include href=\"part.xsl\"/><xsl:output method=\"text\"/>"
           "<xsl:template match=\"/\"><xsl:value-of select=\"document('part.xsl')/*/m:data\"/></xsl:template>"
           "</xsl:stylesheet>");
  dir_.Put("part.xsl",
           "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" xmlns:m=\"urn:m\">"
           "<m:data>kept</m:data></xsl:stylesheet>");
  ASSERT_EQ(RunIn(dir_, "stylevm", {"-c", "main.xsl"}).code, 0u);
  ASSERT_TRUE(DeleteFileA((dir_ / "part.xsl").c_str()));
  auto r = xmltest::RunDeepCaller(dir_, {"buffer", "main.stylevm", "a.xml"});
  EXPECT_EQ(r.code, 0u) << r.err.substr(0, 300);
  EXPECT_EQ(r.out, "kept");
}

// A result that could not be delivered (its stream refused to open)
// leaves the stylesheet as it was: the next result declares the output
// encoding in force then.
TEST_F(StylevmByteCodeTest, AFailedDeliveryLeavesTheOutputEncodingAlone) {
  dir_.Put("plain.xsl", xmltest::kQ);
  auto r = xmltest::RunDeepCaller(dir_, {"reencode", "plain.xsl", "a.xml"});
  EXPECT_EQ(r.code, 0u) << r.err.substr(0, 300);
  EXPECT_EQ(drxtest::Lf(r.out), "refused 19\n<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<out><x>1</x><x>2</x></out>\n");
}

TEST_F(StylevmByteCodeTest, ImageHoldsTreesAndCompiledXPathNotSourceText) {
  dir_.Put("s.xsl",
           "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
           "<xsl:output method=\"text\"/>"
           "<xsl:template   match = \"/\" ><xsl:value-of select=\"1 + 2\"/></xsl:template></xsl:stylesheet>");
  ASSERT_EQ(RunIn(dir_, "stylevm", {"-c", "s.xsl"}).code, 0u);
  std::string code = drxtest::ReadFile(dir_ / "s.stylevm").value_or("");
  ASSERT_GT(code.size(), 40u);
  // No markup of the source is left to parse.
  EXPECT_EQ(code.find("<xsl:"), std::string::npos);
  EXPECT_EQ(code.find("match = "), std::string::npos);
  EXPECT_EQ(RunIn(dir_, "stylevm", {"-t", "s.stylevm", "a.xml"}).out, "3");
  // The select's compiled program is what runs, not its text: its number
  // literal 2 made 5 gives 6.
  const double two = 2, five = 5;
  const std::string from(reinterpret_cast<const char*>(&two), 8), to(reinterpret_cast<const char*>(&five), 8);
  const size_t at = code.find(from);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(code.find(from, at + 1), std::string::npos);
  code.replace(at, 8, to);
  drxtest::WriteFile(dir_ / "s.stylevm", xmltest::Reseal(code));
  auto r = RunIn(dir_, "stylevm", {"-t", "s.stylevm", "a.xml"});
  EXPECT_EQ(r.code, 0u);
  EXPECT_EQ(r.out, "6");
}

TEST_F(StylevmByteCodeTest, NestingDeeperThanTheEvaluatorsStackIsRefused) {
  struct {
    const char* label;
    std::string code;
    bool accepted;
    const char* out;
  } cases[] = {
      {"500 nested predicates", xmltest::NestedPredicates(500), true, "NodeSet:\nNode Name : a\n"},
      {"501 nested predicates", xmltest::NestedPredicates(501), false, ""},
      {"2500 nested predicates", xmltest::NestedPredicates(2500), false, ""},
      {"500 nested function arguments", xmltest::NestedArguments(500), true, "Boolean Value : 1\n"},
      {"501 nested function arguments", xmltest::NestedArguments(501), false, ""},
  };
  for (const auto& c : cases) {
    auto r = RunCode(c.code);
    EXPECT_EQ(r.code, c.accepted ? 0u : 1u) << c.label;
    EXPECT_EQ(Lf(r.out), c.out) << c.label;
  }
}

TEST_F(StylevmByteCodeTest, LongFlatChainsStillEvaluate) {
  // The engine's own depth count stops a chain past 5000 steps cleanly.
  struct {
    const char* label;
    std::string code;
    uint32_t exit;
    const char* out;
  } cases[] = {
      {"4999 terms", xmltest::FlatSum(4999), 0, "Numeric Value :    4999.00\n"},
      // A number as a predicate is a position: none here, so nothing is selected.
      {"4000 terms in 500 nested predicates", xmltest::FlatSum(4000, 500), 0, "NodeSet:\n"},
      {"6000 terms", xmltest::FlatSum(6000), 1, ""},
  };
  for (const auto& c : cases) {
    auto r = RunCode(c.code);
    EXPECT_EQ(r.code, c.exit) << c.label;
    EXPECT_EQ(Lf(r.out), c.out) << c.label;
  }
}

TEST_F(StylevmByteCodeTest, StepsSharedBetweenParentsAreRefused) {
  // Under 1 KB, but a million walks of the document if it were run.
  std::string big = xmltest::SharedSteps(20);
  ASSERT_LT(big.size(), 1024u);
  for (const std::string& code : {xmltest::SharedSteps(1), big}) {
    auto r = RunCode(code, 20000);
    EXPECT_EQ(r.code, 1u) << code.size();
    EXPECT_EQ(r.out, "") << code.size();
  }
}

}  // namespace

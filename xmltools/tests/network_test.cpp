// Network reads: a stylesheet whose base URI the user names on the
// command line (-B http://...) reads its relative includes and imports
// from there; everything else a document or stylesheet names over the
// network stays refused. The server is the test's own, on 127.0.0.1.
#include "local_http.h"

#include <gtest/gtest.h>

#include "xmltest.h"

using drxtest::ScratchDir;
using xmltest::LocalHttpServer;

namespace {

const char kXsl[] = "xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"";

std::string Sheet(const std::string& body) {
  return std::string("<xsl:stylesheet version=\"1.0\" ") + kXsl + ">" + body + "</xsl:stylesheet>";
}

// Runs a driver with no proxy in the way of 127.0.0.1.
xmltest::Result RunNoProxy(const ScratchDir& dir, const std::string& program, const std::vector<std::string>& args) {
  return xmltest::RunAt(dir.path(), program, args, 60000,
                        {{"http_proxy", std::nullopt}, {"HTTP_PROXY", std::nullopt}, {"no_proxy", "*"}});
}

class NetworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.ok());
    dir_.Put("in.xml", "<d>local</d>");
    server_.Put("/xsl/inc.xsl", Sheet("<xsl:template name=\"inc\">INC</xsl:template>"));
    server_.Put("/xsl/imp.xsl", Sheet("<xsl:include href=\"sub/deep.xsl\"/>"
                                      "<xsl:template name=\"imp\">IMP <xsl:call-template name=\"deep\"/>"
                                      "</xsl:template>"));
    server_.Put("/xsl/sub/deep.xsl", Sheet("<xsl:template name=\"deep\">DEEP</xsl:template>"));
    server_.Put("/xsl/data.xml", "<d>SECRET</d>");
    server_.Put("/other/inc.xsl", Sheet("<xsl:template name=\"inc\">OTHER</xsl:template>"));
  }

  std::string Base() const { return server_.Url("/xsl/main.xsl"); }

  // xform -B <base> main.xsl in.xml, with main.xsl a local file.
  xmltest::Result Xform(const std::string& main, bool with_base = true) {
    dir_.Put("main.xsl", main);
    std::vector<std::string> args;
    if (with_base) args = {"-B", Base()};
    args.push_back("main.xsl");
    args.push_back("in.xml");
    return RunNoProxy(dir_, "xform", args);
  }

  bool Requested(const std::string& path) const {
    for (const std::string& r : server_.Requests()) {
      if (r == path) return true;
    }
    return false;
  }

  ScratchDir dir_{"net"};
  LocalHttpServer server_;
};

TEST_F(NetworkTest, RelativeIncludesAndImportsComeFromTheNamedBase) {
  xmltest::Result r = Xform(Sheet("<xsl:import href=\"imp.xsl\"/><xsl:include href=\"inc.xsl\"/>"
                                  "<xsl:output method=\"text\"/>"
                                  "<xsl:template match=\"/\"><xsl:call-template name=\"inc\"/>-"
                                  "<xsl:call-template name=\"imp\"/>-<xsl:value-of select=\"d\"/></xsl:template>"));
  EXPECT_EQ(r.code, 0u) << r.out << r.err;
  EXPECT_EQ(r.out, "INC-IMP DEEP-local");
  EXPECT_TRUE(Requested("/xsl/inc.xsl"));
  EXPECT_TRUE(Requested("/xsl/imp.xsl"));
  EXPECT_TRUE(Requested("/xsl/sub/deep.xsl"));
}

// Each case must fail to compile without the server seeing `forbidden`.
struct RefusedCase {
  const char* name;
  std::string main;  // "PORT" stands for the server's port
  bool with_base;
  std::string forbidden;
};

std::string WithPort(std::string s, int port) {
  for (size_t at; (at = s.find("PORT")) != std::string::npos;) s.replace(at, 4, std::to_string(port));
  return s;
}

TEST_F(NetworkTest, StylesheetModulesOutsideTheRelativeBaseAreRefused) {
  const std::string call = "<xsl:template match=\"/\"><xsl:call-template name=\"inc\"/></xsl:template>";
  const RefusedCase cases[] = {
      {"absolute URI into the base directory", Sheet("<xsl:include href=\"http://127.0.0.1:PORT/xsl/inc.xsl\"/>" + call),
       true, "/xsl/inc.xsl"},
      {"absolute import into the base directory",
       Sheet("<xsl:import href=\"http://127.0.0.1:PORT/xsl/inc.xsl\"/>" + call), true, "/xsl/inc.xsl"},
      {"relative reference out of the base directory", Sheet("<xsl:include href=\"../other/inc.xsl\"/>" + call), true,
       "/other/inc.xsl"},
      {"network-path reference", Sheet("<xsl:include href=\"//127.0.0.1:PORT/xsl/inc.xsl\"/>" + call), true,
       "/xsl/inc.xsl"},
      {"encoded dot segments", Sheet("<xsl:include href=\"%2e%2e/other/inc.xsl\"/>" + call), true, "/other/inc.xsl"},
      {"absolute URI without a named base", Sheet("<xsl:include href=\"http://127.0.0.1:PORT/xsl/inc.xsl\"/>" + call),
       false, "/xsl/inc.xsl"},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    xmltest::Result r = Xform(WithPort(c.main, server_.port()), c.with_base);
    EXPECT_EQ(r.code, 1u) << r.out << r.err;
    EXPECT_EQ(drxtest::Lf(r.out), "Failed to create XSL context, error 9\n");
    EXPECT_FALSE(Requested(c.forbidden)) << c.forbidden;
  }
}

TEST_F(NetworkTest, DocumentCallsStayLocal) {
  // From the main stylesheet and from a module that came over the network.
  server_.Put("/xsl/doc.xsl", Sheet("<xsl:template name=\"inc\">[<xsl:value-of select=\"document('data.xml')/d\"/>"
                                    "<xsl:value-of select=\"document('http://127.0.0.1:" +
                                    std::to_string(server_.port()) + "/xsl/data.xml')/d\"/>]</xsl:template>"));
  xmltest::Result r = Xform(Sheet("<xsl:include href=\"doc.xsl\"/><xsl:output method=\"text\"/>"
                                  "<xsl:template match=\"/\"><xsl:call-template name=\"inc\"/>"
                                  "(<xsl:value-of select=\"document('data.xml')/d\"/>)</xsl:template>"));
  EXPECT_TRUE(Requested("/xsl/doc.xsl"));
  EXPECT_FALSE(Requested("/xsl/data.xml"));
  EXPECT_EQ(r.out.find("SECRET"), std::string::npos) << r.out;
}

TEST_F(NetworkTest, WhatANetworkModuleNamesOutsideTheBaseIsRefused) {
  // A module's document type and a redirect both point out of the base.
  server_.Put("/xsl/dtd.xsl", "<!DOCTYPE xsl:stylesheet SYSTEM \"http://127.0.0.1:" + std::to_string(server_.port()) +
                                  "/other/x.dtd\">" + Sheet("<xsl:template name=\"inc\">DTD</xsl:template>"));
  server_.Set("/xsl/moved.xsl", LocalHttpServer::Reply{302, "", server_.Url("/other/inc.xsl")});
  const std::string call = "<xsl:template match=\"/\"><xsl:call-template name=\"inc\"/></xsl:template>";

  xmltest::Result r = Xform(Sheet("<xsl:include href=\"dtd.xsl\"/>" + call));
  EXPECT_TRUE(Requested("/xsl/dtd.xsl"));
  EXPECT_FALSE(Requested("/other/x.dtd"));

  // Redirects out of the base, plainly and through encoded dot segments.
  server_.Set("/xsl/dotted.xsl", LocalHttpServer::Reply{302, "", server_.Url("/xsl/%2e%2e/other/inc.xsl")});
  for (const char* module : {"moved.xsl", "dotted.xsl"}) {
    SCOPED_TRACE(module);
    r = Xform(Sheet(std::string("<xsl:include href=\"") + module + "\"/><xsl:output method=\"text\"/>" + call));
    EXPECT_EQ(r.code, 1u) << r.out << r.err;
    EXPECT_EQ(drxtest::Lf(r.out), "Failed to create XSL context, error 9\n");
    EXPECT_NE(r.err.find("Redirect of"), std::string::npos) << r.err;
  }
}

TEST_F(NetworkTest, AMissingModuleFailsTheCompile) {
  xmltest::Result r = Xform(Sheet("<xsl:include href=\"none.xsl\"/>"
                                  "<xsl:template match=\"/\"><xsl:call-template name=\"inc\"/></xsl:template>"));
  EXPECT_EQ(r.code, 1u) << r.out << r.err;
  EXPECT_EQ(drxtest::Lf(r.out), "Failed to create XSL context, error 9\n");
  EXPECT_TRUE(Requested("/xsl/none.xsl"));
  EXPECT_NE(r.err.find("HTTP status 404"), std::string::npos) << r.err;
}

// What the user names by an http URI on the command line is read from
// there; what the stylesheets so read name by absolute http URIs, and
// their document() calls, stay refused.
TEST_F(NetworkTest, DocumentsTheUserNamesByHttpAreRead) {
  const std::string port = std::to_string(server_.port());
  server_.Put("/xsl/main.xsl", Sheet("<xsl:include href=\"inc.xsl\"/><xsl:output method=\"text\"/>"
                                     "<xsl:template match=\"/\"><xsl:call-template name=\"inc\"/>"
                                     "[<xsl:value-of select=\"d\"/>]</xsl:template>"));
  server_.Put("/xsl/doc.xsl", Sheet("<xsl:output method=\"text\"/><xsl:template match=\"/\">"
                                    "[<xsl:value-of select=\"document('data.xml')/d\"/>]</xsl:template>"));
  server_.Put("/xsl/abs.xsl", Sheet("<xsl:include href=\"http://127.0.0.1:" + port + "/other/inc.xsl\"/>"
                                    "<xsl:template match=\"/\"><xsl:call-template name=\"inc\"/></xsl:template>"));
  server_.Put("/doc/in.xml", "<d>REMOTE</d>");
  server_.Put("/s/in.xml", "<a>1</a>");
  server_.Put("/s/s1.xsd",
              "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><xs:element name=\"a\" type=\"xs:integer\"/>"
              "</xs:schema>");
  dir_.Put("local.xsl", Sheet("<xsl:output method=\"text\"/><xsl:template match=\"/\">[<xsl:value-of select=\"d\"/>]"
                              "</xsl:template>"));

  xmltest::Result r = RunNoProxy(dir_, "schema", {server_.Url("/s/in.xml"), server_.Url("/s/s1.xsd")});
  EXPECT_EQ(r.code, 0u) << r.out << r.err;
  EXPECT_EQ(drxtest::Lf(r.out), "Document is valid.\n") << r.err;
  EXPECT_TRUE(Requested("/s/in.xml"));
  EXPECT_TRUE(Requested("/s/s1.xsd"));

  // The stylesheet and what it includes relative to itself come over
  // http; a document() call beside it does not (the run fails).
  r = RunNoProxy(dir_, "stylevm", {"-ct", server_.Url("/xsl/main.xsl"), "in.xml", "compuri"});
  EXPECT_EQ(r.code, 0u) << r.out << r.err;
  EXPECT_EQ(r.out, "INC[local]") << r.err;
  EXPECT_TRUE(Requested("/xsl/inc.xsl"));
  r = RunNoProxy(dir_, "stylevm", {"-ct", server_.Url("/xsl/doc.xsl"), "in.xml", "compuri"});
  EXPECT_EQ(r.code, 1u) << r.out << r.err;
  EXPECT_TRUE(Requested("/xsl/doc.xsl"));
  EXPECT_FALSE(Requested("/xsl/data.xml"));
  EXPECT_EQ(r.out.find("SECRET"), std::string::npos);

  r = RunNoProxy(dir_, "stylevm", {"-ct", "local.xsl", server_.Url("/doc/in.xml"), "transuri"});
  EXPECT_EQ(r.code, 0u) << r.out << r.err;
  EXPECT_EQ(r.out, "[REMOTE]") << r.err;

  r = RunNoProxy(dir_, "stylevm", {"-ct", server_.Url("/xsl/abs.xsl"), "in.xml", "compuri"});
  EXPECT_EQ(r.code, 1u) << r.out << r.err;
  EXPECT_EQ(drxtest::Lf(r.out), "Failed to Compile: 9\n");
  EXPECT_FALSE(Requested("/other/inc.xsl"));
}

// A document the user names by an http URI is read up to the size a
// local file may have, not only to the bound kept for stylesheet modules
// fetched from beside a stylesheet (64 MiB).
TEST_F(NetworkTest, LargeDocumentsTheUserNamesAreRead) {
  // Nine comments of 7.5 MiB each (a text or comment takes at most 10 MB).
  std::string big = "<a>";
  for (int i = 0; i < 9; ++i) big += "<!--" + std::string(15u << 19, ' ') + "-->";
  server_.Put("/big/in.xml", big + "1</a>");
  dir_.Put("s1.xsd",
           "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><xs:element name=\"a\" type=\"xs:integer\"/>"
           "</xs:schema>");
  xmltest::Result r = RunNoProxy(dir_, "schema", {server_.Url("/big/in.xml"), "s1.xsd"});
  EXPECT_EQ(r.code, 0u) << r.out << r.err.substr(0, 300);
  EXPECT_EQ(drxtest::Lf(r.out), "Document is valid.\n") << r.err.substr(0, 300);
}

TEST_F(NetworkTest, SchemaLocationsAreNotFetched) {
  server_.Put("/s.xsd",
              "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><xs:element name=\"d\"/></xs:schema>");
  dir_.Put("hint.xml", "<d xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:noNamespaceSchemaLocation=\"" +
                           server_.Url("/s.xsd") + "\">x</d>");
  dir_.Put("imp.xsd", "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><xs:import namespace=\"urn:x\" "
                      "schemaLocation=\"" + server_.Url("/s.xsd") + "\"/><xs:element name=\"d\"/></xs:schema>");
  RunNoProxy(dir_, "schema", {"hint.xml"});
  RunNoProxy(dir_, "schema", {"hint.xml", "imp.xsd"});
  EXPECT_FALSE(Requested("/s.xsd"));
}

}  // namespace

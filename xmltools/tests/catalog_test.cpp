// No XML catalog is read: not one planted in the working directory where
// libxml2 would look by default, nor one XML_CATALOG_FILES names. A
// catalog there would give a document a DTD of the planter's choosing in
// place of the public one it names.
#include <gtest/gtest.h>

#include "xmltest.h"

using drxtest::ScratchDir;

namespace {

const char kCatalog[] =
    "<?xml version=\"1.0\"?>\n"
    "<catalog xmlns=\"urn:oasis:names:tc:entity:xmlns:xml:catalog\">"
    "<public publicId=\"-//PLANT//DTD d//EN\" uri=\"PLACE\"/>"
    "<system systemId=\"http://127.0.0.1:9/d.dtd\" uri=\"PLACE\"/>"
    "</catalog>\n";
// The planted DTD gives the element an attribute the document lacks.
const char kPlanted[] = "<!ELEMENT d (#PCDATA)><!ATTLIST d who CDATA \"PLANTED\">";
const char kDoc[] = "<!DOCTYPE d PUBLIC \"-//PLANT//DTD d//EN\" \"http://127.0.0.1:9/d.dtd\"><d>x</d>";
const char kShow[] =
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"><xsl:output method=\"text\"/>"
    "<xsl:template match=\"/\">[<xsl:value-of select=\"d/@who\"/>]</xsl:template></xsl:stylesheet>";

std::string Catalog(const std::string& dtd_uri) {
  std::string c = kCatalog;
  for (size_t at; (at = c.find("PLACE")) != std::string::npos;) c.replace(at, 5, dtd_uri);
  return c;
}

std::string FileUri(const std::string& path) {
  std::string u = "file:///" + path;
  for (char& c : u) c = c == '\\' ? '/' : c;
  return u;
}

TEST(CatalogTest, NoCatalogGivesADocumentItsDtd) {
  ScratchDir dir("catalog");
  dir.Put("planted.dtd", kPlanted);
  dir.Put("etc\\xml\\catalog", Catalog(FileUri(dir / "planted.dtd")));
  dir.Put("named\\catalog.xml", Catalog(FileUri(dir / "planted.dtd")));
  dir.Put("d.xml", kDoc);
  dir.Put("show.xsl", kShow);
  const std::map<std::string, std::optional<std::string>> env = {
      {"XML_CATALOG_FILES", FileUri(dir / "named\\catalog.xml")}, {"http_proxy", std::nullopt}};
  const std::vector<std::vector<std::string>> runs = {
      {"xform", "show.xsl", "d.xml"},
      {"xform", "-w", "show.xsl", "d.xml"},
      {"stylevm", "-ct", "show.xsl", "d.xml"},
      {"schema", "-p", "d.xml"},
  };
  for (bool named : {false, true}) {
    for (const auto& run : runs) {
      SCOPED_TRACE(run[0] + " " + run[1] + (named ? " with XML_CATALOG_FILES" : ""));
      xmltest::Result r = xmltest::RunAt(dir.path(), run[0], std::vector<std::string>(run.begin() + 1, run.end()),
                                         60000, named ? env : std::map<std::string, std::optional<std::string>>{});
      EXPECT_EQ(r.out.find("PLANTED"), std::string::npos) << r.out << r.err;
    }
  }
}

}  // namespace

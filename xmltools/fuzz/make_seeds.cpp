// Writes the seeds of the byte-code loader's fuzz target: XPath code for
// the expressions the machine's tests run, and stylesheet images of the
// tests' stylesheets. Run by hand: fuzz_stylevm_bytecode_seeds DIR
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <libxml/parser.h>
#include <libxml/xpath.h>

#include "bytecode.h"

namespace {

const char kQ[] =
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
    "<xsl:template match=\"/\"><out><xsl:for-each select=\"//b\"><x><xsl:value-of select=\".\"/></x>"
    "</xsl:for-each></out></xsl:template></xsl:stylesheet>";
// The import and include hrefs are the same names that the style_modules image gives its other two
// modules.
const char kMain[] =
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
    "<xsl:import href=\"lib/imp.xsl\"/><xsl:include href=\"inc.xsl\"/><xsl:output method=\"text\"/>"
    "<xsl:template match=\"b\">[main <xsl:value-of select=\".\"/>]</xsl:template></xsl:stylesheet>";
const char kInc[] =
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
    "<xsl:template match=\"/\">start <xsl:apply-templates select=\"//b\"/> <xsl:call-template name=\"t\"/>"
    "</xsl:template></xsl:stylesheet>";

// The file is always closed; the result is false when opening, writing every byte or closing
// fails.
bool Write(const std::string& dir, const std::string& name, const std::string& bytes) {
  std::string path = dir + "/" + name;
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  // Exits with 2 on a usage error and with 1 on any other failure.
  if (argc != 2) { fprintf(stderr, "usage: %s DIR\n", argv[0]); return 2; }
  xmlInitParser();
  const char* exprs[] = {
      "count(//b)", "sum(//b) div 4", "-(1 + 2) * 3 mod 4", "//b", "//b/text()", "/a/@k", "//p:c",
      "//comment()", "/", "//b[last()]/preceding-sibling::*[1] | //b[2]", "//nothing", "1 = 1 and not(//b[3])",
      "//b[. > 1] = 2 or false()", "concat(name(/a), '-', string(//b[2]), translate('abc', 'b', 'B'))",
      "substring-after(/a/@k, '')", "$nothing", "42", "ancestor-or-self::node()[position() < 3]/@*",
      "//processing-instruction('pi') | id('x') | following::e[@b != 'y'][1]",
      "(//e)[2][. >= 1] | //p:*/node() | ../self::r[not(@a < 2)]", "-count(//e) div 2 + number('3') mod -1",
      "1 + 2", "string-length(normalize-space(' a  b ')) * round(1.5) - floor(-0.5)",
  };
  // The "p" prefix is bound to urn:p, and the two trailing nulls end the list; "//p:c" needs that
  // binding.
  const char* nsmap[] = {"p", "urn:p", nullptr, nullptr};
  int n = 0;
  // Each expression is compiled, loaded back as a check, and written in order as xpath_00,
  // xpath_01 and so on.
  for (const char* e : exprs) {
    std::string code;
    if (drxxml::EncodeXPath(e, nsmap, &code) != XMLERR_OK) { fprintf(stderr, "cannot compile %s\n", e); return 1; }
    // The loader takes whatever the compiler writes.
    drxxml::XPathCode back;
    if (drxxml::DecodeXPath(reinterpret_cast<const unsigned char*>(code.data()), code.size(), &back) != XMLERR_OK) {
      fprintf(stderr, "refused on loading: %s\n", e);
      // The code the loader refused is kept in a file named "refused" before the tool stops.
      Write(argv[1], "refused", code);
      return 1;
    }
    xmlXPathFreeCompExpr(back.comp);
    char name[32];
    snprintf(name, sizeof name, "xpath_%02d", n++);
    if (!Write(argv[1], name, code)) return 1;
  }
  // Stylesheet images: the modules' parsed trees, and a few compiled
  // XPath programs as libxslt would have recorded them.
  struct Source {
    const char* uri;
    const char* text;
  };
  // Each source is parsed without network access and captured into one image under its URI; bit 0
  // of flags is passed as the capture's switch. Any failure ends the whole tool. Each listed
  // expression is then compiled by libxml and stored into the image.
  auto image = [&](std::initializer_list<Source> sources, uint32_t flags, std::initializer_list<const char*> xpaths) {
    drxxml::StyleImage im;
    im.flags = flags;
    for (const Source& s : sources) {
      xmlDocPtr doc = xmlReadMemory(s.text, static_cast<int>(strlen(s.text)), s.uri, nullptr, XML_PARSE_NONET);
      if (doc == nullptr || !drxxml::CaptureModule(doc, s.uri, (flags & 1) != 0, &im)) {
        fprintf(stderr, "cannot capture %s\n", s.uri);
        exit(1);
      }
      xmlFreeDoc(doc);
    }
    for (const char* e : xpaths) {
      xmlXPathCompExprPtr comp = xmlXPathCompile(BAD_CAST e);
      drxxml::StoreXPath(&im, BAD_CAST e, 0, comp);
      xmlXPathFreeCompExpr(comp);
    }
    return drxxml::EncodeStylesheet(im);
  };
  // style_q has flags 0 and one module. style_modules has flags 3 and three modules, the third
  // given inline. Because of short-circuiting, style_modules is not built when writing style_q
  // fails.
  if (!Write(argv[1], "style_q", image({{"q.xsl", kQ}}, 0, {"//b", "."})) ||
      !Write(argv[1], "style_modules",
             image({{"m.xsl", kMain}, {"inc.xsl", kInc}, {"lib/imp.xsl", "<x xmlns='urn:d' xmlns:p='urn:p' p:a='1'><?pi d?><!--c--><y xml:space='preserve'> </y></x>"}},
                   3, {"count(//b[. > 1]) + 1", "concat('a', name())"})))
    return 1;
  return 0;
}

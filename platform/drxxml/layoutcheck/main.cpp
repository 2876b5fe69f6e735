// Build-time check of the XPath byte code against the libxml2 it is built
// with: every expression of a corpus is compiled, stored as byte code,
// loaded back and evaluated, and the result must equal the direct
// evaluation of the expression. The byte code copies libxml2's private
// step layout, which its version number does not guard; a layout that no
// longer matches fails here (refused code or a different result), and so
// fails the build.
//   layoutcheck CORPUS DOCUMENT
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include "bytecode.h"

namespace {

void Quiet(void*, const char*, ...) {}
void QuietStructured(void*, xmlErrorPtr) {}

const char* kNs[] = {"p", "urn:p", nullptr, nullptr};

xmlXPathContextPtr NewContext(xmlDocPtr doc) {
  xmlXPathContextPtr x = xmlXPathNewContext(doc);
  x->node = xmlDocGetRootElement(doc);
  xmlXPathRegisterNs(x, BAD_CAST "p", BAD_CAST "urn:p");
  return x;
}

std::string Describe(xmlXPathObjectPtr o) {
  if (o == nullptr) return "evaluation error";
  std::ostringstream s;
  switch (o->type) {
    case XPATH_NODESET:
      s << "node set of " << (o->nodesetval != nullptr ? o->nodesetval->nodeNr : 0);
      break;
    case XPATH_BOOLEAN: s << "boolean " << o->boolval; break;
    case XPATH_NUMBER: s << "number " << o->floatval; break;
    case XPATH_STRING: s << "string '" << reinterpret_cast<const char*>(o->stringval) << "'"; break;
    default: s << "type " << o->type; break;
  }
  return s.str();
}

bool Same(xmlXPathObjectPtr a, xmlXPathObjectPtr b) {
  if (a == nullptr || b == nullptr) return a == b;
  if (a->type != b->type) return false;
  switch (a->type) {
    case XPATH_NODESET: {
      int na = a->nodesetval != nullptr ? a->nodesetval->nodeNr : 0;
      int nb = b->nodesetval != nullptr ? b->nodesetval->nodeNr : 0;
      if (na != nb) return false;
      for (int i = 0; i < na; ++i) {
        xmlNodePtr x = a->nodesetval->nodeTab[i], y = b->nodesetval->nodeTab[i];
        if (x->type == XML_NAMESPACE_DECL && y->type == XML_NAMESPACE_DECL) {
          // Namespace nodes are copies made per evaluation.
          auto* nx = reinterpret_cast<xmlNsPtr>(x);
          auto* ny = reinterpret_cast<xmlNsPtr>(y);
          if (!xmlStrEqual(nx->prefix, ny->prefix) || !xmlStrEqual(nx->href, ny->href)) return false;
        } else if (x != y) {
          return false;
        }
      }
      return true;
    }
    case XPATH_BOOLEAN: return a->boolval == b->boolval;
    case XPATH_NUMBER: return std::isnan(a->floatval) ? std::isnan(b->floatval) : memcmp(&a->floatval, &b->floatval, 8) == 0;
    case XPATH_STRING: return xmlStrEqual(a->stringval, b->stringval) != 0;
    default: return false;
  }
}

// How an expression is named in a message: long ones are cut.
std::string Shown(const std::string& expr) {
  return expr.size() <= 80 ? expr : expr.substr(0, 60) + "... (" + std::to_string(expr.size()) + " characters)";
}

// One expression through both roads; false (with a line on stderr) on
// any difference.
bool RoundTrip(const std::string& expr, xmlDocPtr doc) {
  xmlXPathContextPtr x = NewContext(doc);
  xmlXPathCompExprPtr direct = xmlXPathCtxtCompile(x, BAD_CAST expr.c_str());
  if (direct == nullptr) {
    fprintf(stderr, "layoutcheck: does not compile: %s\n", Shown(expr).c_str());
    xmlXPathFreeContext(x);
    return false;
  }
  xmlXPathObjectPtr want = xmlXPathCompiledEval(direct, x);
  xmlXPathFreeCompExpr(direct);

  bool ok = false;
  std::string code;
  drxxml::XPathCode back;
  XmlStatus st = drxxml::EncodeXPath(expr.c_str(), kNs, &code);
  if (st != XMLERR_OK) {
    fprintf(stderr, "layoutcheck: not stored (status %u): %s\n", st, Shown(expr).c_str());
  } else if ((st = drxxml::DecodeXPath(reinterpret_cast<const unsigned char*>(code.data()), code.size(), &back)) != XMLERR_OK) {
    fprintf(stderr, "layoutcheck: stored code refused on loading (status %u): %s\n", st, Shown(expr).c_str());
  } else {
    xmlXPathContextPtr y = NewContext(doc);
    xmlXPathObjectPtr got = xmlXPathCompiledEval(back.comp, y);
    ok = Same(want, got);
    if (!ok) fprintf(stderr, "layoutcheck: %s: direct %s, from byte code %s\n", Shown(expr).c_str(), Describe(want).c_str(), Describe(got).c_str());
    xmlXPathFreeObject(got);
    xmlXPathFreeContext(y);
    xmlXPathFreeCompExpr(back.comp);
  }
  xmlXPathFreeObject(want);
  xmlXPathFreeContext(x);
  return ok;
}

std::string Nest(const char* open, const char* inner, const char* close, int depth) {
  std::string s;
  for (int i = 0; i < depth; ++i) s += open;
  s += inner;
  for (int i = 0; i < depth; ++i) s += close;
  return s;
}

// The deepest nesting of this kind that the compiler accepts.
int DeepestCompiled(const char* open, const char* inner, const char* close) {
  int lo = 1, hi = 4096;
  while (lo < hi) {
    int mid = (lo + hi + 1) / 2;
    xmlXPathContextPtr x = xmlXPathNewContext(nullptr);
    xmlXPathCompExprPtr c = xmlXPathCtxtCompile(x, BAD_CAST Nest(open, inner, close, mid).c_str());
    xmlXPathFreeContext(x);
    if (c != nullptr) { xmlXPathFreeCompExpr(c); lo = mid; } else { hi = mid - 1; }
  }
  return lo;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) { fprintf(stderr, "usage: layoutcheck CORPUS DOCUMENT\n"); return 2; }
  xmlInitParser();
  xmlSetGenericErrorFunc(nullptr, Quiet);
  xmlSetStructuredErrorFunc(nullptr, QuietStructured);
  xmlDocPtr doc = xmlReadFile(argv[2], nullptr, XML_PARSE_NONET | XML_PARSE_DTDATTR);
  std::ifstream corpus(argv[1]);
  if (doc == nullptr || !corpus) { fprintf(stderr, "layoutcheck: cannot read %s or %s\n", argv[1], argv[2]); return 2; }
  std::vector<std::string> exprs;
  for (std::string line; std::getline(corpus, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] != '#') exprs.push_back(line);
  }
  // Long flat chains, within and past the evaluator's own depth limit,
  // and the deepest nestings the compiler makes.
  std::string sum = "1";
  for (int i = 1; i < 4000; ++i) sum += "+1";
  exprs.push_back(sum);
  for (int i = 0; i < 3000; ++i) sum += "+1";
  exprs.push_back(sum);
  std::string path = "/a";
  for (int i = 0; i < 3000; ++i) path += "/self::*";
  exprs.push_back(path);
  std::string preds = "//b";
  for (int i = 0; i < 2000; ++i) preds += "[1]";
  exprs.push_back(preds);
  struct { const char* open; const char* inner; const char* close; } nests[] = {
      {"self::node()[", "1", "]"}, {"boolean(", "1", ")"}, {"(", "//b", ")[1]"}, {"concat('a', ", "'b'", ")"}};
  for (const auto& n : nests) exprs.push_back(Nest(n.open, n.inner, n.close, DeepestCompiled(n.open, n.inner, n.close)));

  int failed = 0;
  for (const std::string& e : exprs) failed += RoundTrip(e, doc) ? 0 : 1;
  xmlFreeDoc(doc);
  if (failed != 0) {
    fprintf(stderr, "layoutcheck: %d of %zu expressions differ: the XPath byte code no longer matches this libxml2\n",
            failed, exprs.size());
    return 1;
  }
  printf("layoutcheck: %zu expressions round-trip through byte code\n", exprs.size());
  return 0;
}

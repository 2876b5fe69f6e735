// XPath contexts, expressions and results. Results are copied out of
// libxml2's objects at once, so they outlive the document they came from.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <libxml/xpathInternals.h>

#include "internal.h"
#include "ops.h"
#include "xpathres.h"

// Compiles XPath expressions against a context and evaluates them, copying each libxml2 result
// into a Result that the context keeps. Callers create a context bound to a node, position and
// size, then parse expressions on it, evaluate them and read each result through the getters. The
// context owns its libxml2 XPath context, every expression parsed on it and every result evaluated
// on it, and frees them all when destroyed. Node sets keep pointers into the document, except
// namespace nodes, which are copied.
struct XmlXPathExpr {
  xmlXPathCompExprPtr comp;
};

struct XmlXPathObj {
  drxxml::Result r;
};

struct XmlXPathCtx {
  drxxml::Ctx* ctx = nullptr;
  xmlXPathContextPtr x = nullptr;
  bool precision = false;
  std::vector<XmlXPathExpr*> exprs;
  std::vector<XmlXPathObj*> results;
  std::vector<std::string> nsstore;
};

namespace drxxml {

// Unknown libxml2 types leave type 0. Namespace nodes in a libxml2 node set are copies freed with
// that object, so each is duplicated here, with its strings, to outlive xmlXPathFreeObject.
void CopyResult(Ctx* ctx, xmlXPathObjectPtr o, Result* r) {
  r->type = 0;
  switch (o->type) {
    case XPATH_NODESET:
      r->type = XMLXPATH_NODESET;
      if (o->nodesetval != nullptr) {
        for (int i = 0; i < o->nodesetval->nodeNr; ++i) {
          xmlNodePtr n = o->nodesetval->nodeTab[i];
          if (n->type == XML_NAMESPACE_DECL) {
            xmlNsPtr src = reinterpret_cast<xmlNsPtr>(n);
            auto copy = std::make_unique<xmlNs>();
            memset(copy.get(), 0, sizeof(xmlNs));
            copy->type = XML_NAMESPACE_DECL;
            copy->href = src->href != nullptr ? xmlStrdup(src->href) : nullptr;
            copy->prefix = src->prefix != nullptr ? xmlStrdup(src->prefix) : nullptr;
            r->nodes.push_back(reinterpret_cast<xmlNodePtr>(copy.get()));
            r->ns_copies.push_back(std::move(copy));
          } else {
            r->nodes.push_back(n);
          }
        }
      }
      break;
    case XPATH_BOOLEAN:
      r->type = XMLXPATH_BOOLEAN;
      r->boolean = o->boolval;
      break;
    case XPATH_NUMBER:
      r->type = XMLXPATH_NUMBER;
      r->number = o->floatval;
      break;
    case XPATH_STRING:
      r->type = XMLXPATH_STRING;
      // A null string value is delivered as the empty string; the converted text lives in
      // r->texts.
      r->string = ToData(ctx, o->stringval != nullptr ? o->stringval : BAD_CAST "", r->texts);
      break;
    case XPATH_XSLT_TREE:
      r->type = XMLXPATH_FRAGMENT;
      // Only the first node of the tree's node set is kept; an empty set leaves fragment
      // untouched.
      if (o->nodesetval != nullptr && o->nodesetval->nodeNr > 0) r->fragment = o->nodesetval->nodeTab[0];
      break;
    default:
      break;
  }
}

// Only the href and prefix strings are freed here; the xmlNs structs themselves go with the
// unique_ptrs in ns_copies.
Result::~Result() {
  for (auto& ns : ns_copies) {
    if (ns->href != nullptr) xmlFree(const_cast<xmlChar*>(ns->href));
    if (ns->prefix != nullptr) xmlFree(const_cast<xmlChar*>(ns->prefix));
  }
}

// A namespace declaration is not a tree node, so it has no in-scope list and is skipped.
// Declarations without a prefix (the default namespace) are not registered, since an XPath name
// without a prefix never takes it.
void RegisterInScope(xmlXPathContextPtr x, xmlNodePtr node) {
  if (node == nullptr || node->type == XML_NAMESPACE_DECL) return;
  xmlNsPtr* list = xmlGetNsList(node->doc, node);
  if (list == nullptr) return;
  for (xmlNsPtr* p = list; *p != nullptr; ++p) {
    if ((*p)->prefix != nullptr) xmlXPathRegisterNs(x, (*p)->prefix, (*p)->href);
  }
  xmlFree(list);
}

// Expressions and results are freed before the XPath context; nodes that results point to belong
// to their documents and are left alone.
void DestroyXPath(XmlXPathCtx* c) {
  for (XmlXPathExpr* e : c->exprs) { xmlXPathFreeCompExpr(e->comp); delete e; }
  for (XmlXPathObj* o : c->results) delete o;
  xmlXPathFreeContext(c->x);
  delete c;
}

}  // namespace drxxml

using namespace drxxml;

extern "C" XmlXPathCtx* XmlXPathCreateCtx(XmlCtx* x, const char** nsmap, XmlNode* node, unsigned pos, unsigned size) {
  if (x == nullptr || node == nullptr) return nullptr;
  xmlNodePtr n = N(node);
  xmlXPathContextPtr xc = xmlXPathNewContext(n->doc);
  if (xc == nullptr) return nullptr;
  xc->node = n;
  // Zero for position or size means 1, as in the machine's Evaluate.
  xc->proximityPosition = pos != 0 ? static_cast<int>(pos) : 1;
  xc->contextSize = size != 0 ? static_cast<int>(size) : 1;
  XmlXPathCtx* c = new XmlXPathCtx();
  c->ctx = C(x);
  c->x = xc;
  // nsmap is read as prefix, URI pairs ending at the first null; a prefix with no URI after it
  // ends the list. When nsmap is given, in-scope declarations of the node are not registered.
  if (nsmap != nullptr) {
    for (const char** p = nsmap; p[0] != nullptr && p[1] != nullptr; p += 2) {
      xmlXPathRegisterNs(xc, BAD_CAST p[0], BAD_CAST p[1]);
    }
  } else {
    RegisterInScope(xc, n);
  }
  // The owning Ctx tracks the context so it can be found and removed when destroyed.
  C(x)->owned_xpath.insert(c);
  return c;
}

extern "C" XmlStatus XmlXPathSetPrecisionCheck(XmlXPathCtx* c, int on) {
  if (c == nullptr) return XMLERR_NULL_ARG;
  c->precision = on != 0;
  return XMLERR_OK;
}

extern "C" XmlXPathExpr* XmlXPathParse(XmlXPathCtx* c, const XmlText* expr, XmlStatus* st) {
  if (c == nullptr || expr == nullptr) { Set(st, XMLERR_NULL_ARG); return nullptr; }
  ErrorScope errors(c->ctx);
  std::string text;
  if (!FromData(c->ctx, expr, &text)) {
    Report(c->ctx, "error", XMLERR_BAD_VALUE, "XPath expression is not a text of the data encoding");
    Set(st, XMLERR_BAD_VALUE);
    return nullptr;
  }
  xmlXPathCompExprPtr comp = xmlXPathCtxtCompile(c->x, BAD_CAST text.c_str());
  if (comp == nullptr) { Set(st, XMLERR_XPATH_PARSE); return nullptr; }
  // The expression belongs to the context and is freed only by DestroyXPath.
  XmlXPathExpr* e = new XmlXPathExpr{comp};
  c->exprs.push_back(e);
  Set(st, XMLERR_OK);
  return e;
}

extern "C" XmlXPathObj* XmlXPathEval(XmlXPathCtx* c, XmlXPathExpr* e, XmlStatus* st) {
  if (c == nullptr || e == nullptr) { Set(st, XMLERR_NULL_ARG); return nullptr; }
  ErrorScope errors(c->ctx);
  xmlXPathObjectPtr o = xmlXPathCompiledEval(e->comp, c->x);
  if (o == nullptr) { Set(st, XMLERR_XPATH_EVAL); return nullptr; }
  XmlXPathObj* r = new XmlXPathObj();
  CopyResult(c->ctx, o, &r->r);
  xmlXPathFreeObject(o);
  // Rounds to 15 significant digits: 0.1 + 0.2 gives 0.30000000000000004, which prints as "0.3"
  // and reads back as 0.3. NaN and infinities are left as they are.
  if (c->precision && r->r.type == XMLXPATH_NUMBER && std::isfinite(r->r.number)) {
    char buf[64];
    snprintf(buf, sizeof buf, "%.15g", r->r.number);
    r->r.number = strtod(buf, nullptr);
  }
  c->results.push_back(r);
  Set(st, XMLERR_OK);
  return r;
}

extern "C" int XmlXPathGetObjectType(XmlXPathObj* o) { return o != nullptr ? o->r.type : 0; }
extern "C" unsigned XmlXPathGetObjectNSetNum(XmlXPathObj* o) {
  return o != nullptr && o->r.type == XMLXPATH_NODESET ? static_cast<unsigned>(o->r.nodes.size()) : 0;
}
// An index past the set, or any index on a non-node-set result, gives null.
extern "C" XmlNode* XmlXPathGetObjectNSetNode(XmlXPathObj* o, unsigned i) {
  if (o == nullptr || i >= o->r.nodes.size()) return nullptr;
  return PubNode(o->r.nodes[i]);
}
extern "C" int XmlXPathGetObjectBoolean(XmlXPathObj* o) { return o != nullptr ? o->r.boolean : 0; }
extern "C" double XmlXPathGetObjectNumber(XmlXPathObj* o) { return o != nullptr ? o->r.number : 0.0; }
extern "C" const XmlText* XmlXPathGetObjectString(XmlXPathObj* o) { return o != nullptr ? o->r.string : nullptr; }
extern "C" XmlNode* XmlXPathGetObjectFragment(XmlXPathObj* o) { return o != nullptr ? PubNode(o->r.fragment) : nullptr; }

// Unregistered from the owning Ctx first, so it is not freed twice.
extern "C" void XmlXPathDestroyCtx(XmlXPathCtx* c) {
  if (c == nullptr) return;
  c->ctx->owned_xpath.erase(c);
  DestroyXPath(c);
}

#include "sax_trace.h"

#include <cstdio>

#include "text_out.h"

namespace xform {

namespace {

SaxPrintContext* P(void* c) { return static_cast<SaxPrintContext*>(c); }

void Indent(SaxPrintContext* p) {
  for (uint32_t i = 0; i < p->depth; ++i) fputs("    ", stdout);
}

void Text(SaxPrintContext* p, const XmlText* t) { xmltext::WriteText(p->xml, t); }

// Each event is on standard output before the next; a lost write stops
// the transformation.
int Done() { return xmltext::OutputIntact() ? 0 : 1; }

int XformSaxStartDocument(void* c) {
  fputs("StartDocument\n", stdout);
  return Done();
}

int XformSaxEndDocument(void* c) {
  fputs("EndDocument\n", stdout);
  return Done();
}

int XformSaxStartElement(void* c, const XmlText* qname, const XmlText* local, const XmlText* nsuri,
                         XmlAttrList* attrs) {
  SaxPrintContext* p = P(c);
  if (local == nullptr) return Done();
  Indent(p);
  ++p->depth;
  fputs("<", stdout);
  if (nsuri == nullptr && xmltext::SameText(p->xml, qname, local)) {
    Text(p, qname);
  } else {
    fputs("(Q=\"", stdout);
    Text(p, qname);
    fputs("\" L=\"", stdout);
    Text(p, local);
    fputs("\" N=\"", stdout);
    Text(p, nsuri);
    fputs("\")", stdout);
  }
  if (attrs != nullptr && p->xml != nullptr) {
    const XmlDomOps* dom = p->xml->domops;
    for (unsigned i = 0; i < dom->DomAttrListLength(p->xml, attrs); ++i) {
      XmlNode* a = dom->DomAttrListItem(p->xml, attrs, i);
      fputs(" ", stdout);
      Text(p, dom->DomAttrName(p->xml, a));
      fputs("=\"", stdout);
      Text(p, dom->DomAttrValue(p->xml, a));
      fputs("\"", stdout);
    }
  }
  fputs(">\n", stdout);
  return Done();
}

int XformSaxEndElement(void* c, const XmlText* name) {
  SaxPrintContext* p = P(c);
  if (p->depth > 0) --p->depth;  // never below 0
  Indent(p);
  fputs("</", stdout);
  Text(p, name);
  fputs(">\n", stdout);
  return Done();
}

int XformSaxCharacters(void* c, const XmlText* ch, size_t len) {
  Indent(P(c));
  fputs("\"", stdout);
  Text(P(c), ch);
  fputs("\"\n", stdout);
  return Done();
}

int XformSaxWhitespace(void* c, const XmlText* ch, size_t len) {
  Indent(P(c));
  fputs("'", stdout);
  Text(P(c), ch);
  fputs("'\n", stdout);
  return Done();
}

int XformSaxCdata(void* c, const XmlText* ch, size_t len) {
  Indent(P(c));
  fputs("CDATA \"", stdout);
  Text(P(c), ch);
  fputs("\"\n", stdout);
  return Done();
}

int XformSaxPI(void* c, const XmlText* target, const XmlText* data) {
  Indent(P(c));
  fputs("PI", stdout);
  if (target != nullptr) { fputs(" target=", stdout); Text(P(c), target); }
  if (data != nullptr) { fputs(" data=", stdout); Text(P(c), data); }
  fputs("\n", stdout);
  return Done();
}

int XformSaxComment(void* c, const XmlText* text) {
  Indent(P(c));
  fputs("Comment: '", stdout);
  Text(P(c), text);
  fputs("'\n", stdout);
  return Done();
}

int XformSaxElementDecl(void* c, const XmlText* name, const XmlText* content) {
  Indent(P(c));
  fputs("ELEM DECL '", stdout);
  Text(P(c), name);
  fputs("' CONTENT '", stdout);
  Text(P(c), content);
  fputs("'\n", stdout);
  return Done();
}

int XformSaxAttributeDecl(void* c, const XmlText* elem, const XmlText* attr, const XmlText* body) {
  Indent(P(c));
  fputs("ATTR DECL ELEM '", stdout);
  Text(P(c), elem);
  fputs("' ATTR '", stdout);
  Text(P(c), attr);
  fputs("' BODY '", stdout);
  Text(P(c), body);
  fputs("'\n", stdout);
  return Done();
}

int XformSaxNotationDecl(void* c, const XmlText* name, const XmlText* pubid, const XmlText* sysid) {
  Indent(P(c));
  fputs("NOTATION '", stdout);
  Text(P(c), name);
  fputs("'", stdout);
  if (pubid != nullptr) { fputs(" PUB:", stdout); Text(P(c), pubid); }
  if (sysid != nullptr) { fputs(" SYS:", stdout); Text(P(c), sysid); }
  fputs("\n", stdout);
  return Done();
}

int XformSaxEntityDecl(void* c, const XmlText* name, const XmlText* pubid, const XmlText* sysid,
                       const XmlText* notation) {
  Indent(P(c));
  fputs("ENTITY '", stdout);
  Text(P(c), name);
  fputs("'", stdout);
  if (pubid != nullptr) { fputs(" PUB:", stdout); Text(P(c), pubid); }
  if (sysid != nullptr) { fputs(" SYS:", stdout); Text(P(c), sysid); }
  if (notation != nullptr) { fputs(" NAME:", stdout); Text(P(c), notation); }
  fputs("\n", stdout);
  return Done();
}

// The only printer that does not flush.
int XformSaxXmlDecl(void* c, const XmlText* version, int encoding_given, int standalone) {
  SaxPrintContext* p = P(c);
  fputs("XMLDECL version='", stdout);
  Text(p, version);
  printf("' encoding=%s", encoding_given ? "TRUE" : "FALSE");
  if (encoding_given) {
    const char* enc = p->xml != nullptr ? XmlGetEncoding(p->xml) : nullptr;
    printf(" [%s]", enc != nullptr ? enc : "(null)");
  }
  if (standalone >= 0) printf(" standalone=%s", standalone ? "TRUE" : "FALSE");
  fputs("\n", stdout);
  return 0;
}

XmlSaxCallbacks MakePrinters() {
  XmlSaxCallbacks cb{};
  cb.startDocument = XformSaxStartDocument;
  cb.endDocument = XformSaxEndDocument;
  cb.endElement = XformSaxEndElement;
  cb.characters = XformSaxCharacters;
  cb.whitespace = XformSaxWhitespace;
  cb.pi = XformSaxPI;
  cb.notationDecl = XformSaxNotationDecl;
  cb.unparsedEntityDecl = XformSaxEntityDecl;
  cb.startElementNS = XformSaxStartElement;
  cb.comment = XformSaxComment;
  cb.elementDecl = XformSaxElementDecl;
  cb.attributeDecl = XformSaxAttributeDecl;
  cb.xmlDecl = XformSaxXmlDecl;
  cb.cdata = XformSaxCdata;
  return cb;
}

}  // namespace

const XmlSaxCallbacks& TracePrinters() {
  static const XmlSaxCallbacks cb = MakePrinters();
  return cb;
}

}  // namespace xform

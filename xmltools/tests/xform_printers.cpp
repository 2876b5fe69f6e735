// Calls every event-trace printer of xform once, with texts in the data
// encoding named by the first argument ("UTF-8" or "UTF-16"), so that a
// test can check the lines that transformations never produce
// (declarations) and the 16-bit folding rule.
#include <cstdio>
#include <cstring>
#include <string>

#include "drxxml.h"
#include "sax_trace.h"

namespace {

bool g_wide = false;
std::string g_store[64];
int g_next = 0;

// A text in the data encoding (from UTF-16 code units given as a string
// of 8-bit characters, or a few wide characters).
const XmlText* T(const char* s) {
  if (s == nullptr) return nullptr;
  std::string& out = g_store[g_next++ % 64];
  out.clear();
  if (!g_wide) { out = s; return out.c_str(); }
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p; ++p) {
    out += static_cast<char>(*p);
    out += '\0';
  }
  out += '\0';
  return out.c_str();
}

const XmlText* Wide(const std::u16string& s) {
  std::string& out = g_store[g_next++ % 64];
  out.clear();
  for (char16_t u : s) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  }
  out += '\0';
  return out.c_str();
}

}  // namespace

int main(int argc, char** argv) {
  const char* enc = argc > 1 ? argv[1] : "UTF-8";
  XmlStatus st = 0;
  XmlCtx* ctx = XmlCreateNew(&st, "printers", nullptr, nullptr, nullptr, "data_encoding", enc, nullptr);
  if (ctx == nullptr) return 2;
  g_wide = XmlIsUnicode(ctx) != 0;
  const XmlSaxCallbacks& cb = xform::TracePrinters();
  if (cb.startElement != nullptr || cb.reserved[0] != nullptr) return 3;
  xform::SaxPrintContext pc{ctx, 0};
  cb.startDocument(&pc);
  cb.xmlDecl(&pc, T("1.0"), 0, -1);
  cb.xmlDecl(&pc, T("1.0"), 1, 0);
  cb.notationDecl(&pc, T("n"), T("pub"), nullptr);
  cb.notationDecl(&pc, T("n2"), nullptr, T("sys"));
  cb.unparsedEntityDecl(&pc, T("e"), nullptr, T("e.bin"), T("n"));
  cb.elementDecl(&pc, T("a"), T("(b)*"));
  cb.attributeDecl(&pc, T("a"), T("x"), T("CDATA #IMPLIED"));
  cb.startElementNS(&pc, T("a"), T("a"), nullptr, nullptr);
  cb.startElementNS(&pc, T("p:a"), T("a"), T("u"), nullptr);
  cb.startElementNS(&pc, T("ignored"), nullptr, nullptr, nullptr);
  cb.characters(&pc, T("chars"), 5);
  cb.whitespace(&pc, T("  "), 2);
  cb.cdata(&pc, T("in <cdata>"), 10);
  cb.pi(&pc, T("tgt"), nullptr);
  cb.pi(&pc, T("tgt"), T("d=1"));
  cb.comment(&pc, T("note"));
  if (g_wide) {
    cb.characters(&pc, Wide(u"\u00e9\u20ac\U0001F600"), 4);
    cb.characters(&pc, Wide(std::u16string(2000, u'z')), 2000);
  }
  cb.endElement(&pc, T("p:a"));
  cb.endElement(&pc, T("a"));
  cb.endElement(&pc, T("extra"));  // at depth 0: stays at depth 0
  cb.endDocument(&pc);
  ctx->ctxops->ContextDestroy(ctx);
  return 0;
}

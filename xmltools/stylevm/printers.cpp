/*
 * Writes parser events to standard output as tagged lines and prints an XPath result by its type.
 * EventPrinters fills one static callback table and stores the context in a file-scope pointer
 * that the handlers write through, so it must run before events arrive, and a later call changes
 * the context for every table already returned. Handlers return 0 while output is intact and 1
 * once a write is lost.
 */
#include "printers.h"

#include <cstdio>
#include <cstdlib>

#include "text_out.h"

namespace stylevm {

namespace {

XmlCtx* g_ctx = nullptr;  // the run's context, for the text rule

// A lost write stops the transformation.
int Flush() { return xmltext::OutputIntact() ? 0 : 1; }

int StylevmSaxStartElement(void* c, const XmlText* name, XmlAttrList* attrs) {
  fputs("<", stdout);
  xmltext::WriteText(g_ctx, name);
  fputs(">\n", stdout);
  return Flush();
}

int StylevmSaxEndElement(void* c, const XmlText* name) {
  fputs("</", stdout);
  xmltext::WriteText(g_ctx, name);
  fputs(">\n", stdout);
  return Flush();
}

int StylevmSaxCharacters(void* c, const XmlText* text, size_t len) {
  xmltext::WriteText(g_ctx, text);
  return Flush();
}

// PrintableText gets a 1024-byte stack buffer and a heap slot; whatever it leaves in heap is freed
// after printing, and freeing the still-null pointer does nothing.
void PrintText(XmlCtx* ctx, const char* format, const XmlText* text) {
  char fixed[1024];
  char* heap = nullptr;
  printf(format, xmltext::PrintableText(ctx, text, fixed, sizeof fixed, &heap));
  free(heap);
}

}  // namespace

const XmlSaxCallbacks& EventPrinters(XmlCtx* ctx) {
  static XmlSaxCallbacks cb{};
  g_ctx = ctx;
  cb.startElement = StylevmSaxStartElement;
  cb.endElement = StylevmSaxEndElement;
  cb.characters = StylevmSaxCharacters;
  return cb;
}

void PrintResult(XmlCtx* ctx, XmlStylevm* vm, XmlStylevmObj* result) {
  switch (XmlStylevmGetObjectType(result)) {
    case XMLXPATH_NODESET: {
      fputs("NodeSet:\n", stdout);
      unsigned n = XmlStylevmGetObjectNSetNum(result);
      XmlNode** nodes = XmlStylevmGetObjectNSetArray(vm, result);
      // A null array prints only the header.
      for (unsigned i = 0; nodes != nullptr && i < n; ++i) {
        int type = ctx->domops->DomNodeType(ctx, nodes[i]);
        if (type == 1 || type == 2) PrintText(ctx, "Node Name : %s\n", ctx->domops->DomNodeName(ctx, nodes[i]));
        else PrintText(ctx, "Node Value : %s\n", ctx->domops->DomNodeValue(ctx, nodes[i]));
      }
      break;
    }
    case XMLXPATH_BOOLEAN:
      printf("Boolean Value : %d\n", XmlStylevmGetObjectBoolean(result));
      break;
    case XMLXPATH_NUMBER:
      // %10.2f pads to ten columns: 3.14159 prints as six spaces then 3.14.
      printf("Numeric Value : %10.2f\n", XmlStylevmGetObjectNumber(result));
      break;
    case XMLXPATH_STRING:
      PrintText(ctx, "String Value : %s\n", XmlStylevmGetObjectString(result));
      break;
    case XMLXPATH_FRAGMENT:
      fputs("Obtained result tree fragment\n", stdout);
      break;
    default:
      break;
  }
}

}  // namespace stylevm

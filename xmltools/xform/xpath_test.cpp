#include "xpath_test.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "text_out.h"

namespace xform {

namespace {

void PrintLine(XmlCtx* ctx, const char* format, const XmlText* text) {
  char fixed[1024];
  char* heap = nullptr;
  printf(format, xmltext::PrintableText(ctx, text, fixed, sizeof fixed, &heap));
  free(heap);
}

void PrintNumber(double value) {
  int n = snprintf(nullptr, 0, "%10.2lf", value);
  std::string text(static_cast<size_t>(n > 0 ? n : 0), '\0');
  snprintf(&text[0], text.size() + 1, "%10.2lf", value);
  size_t at = text.find("-nan");
  if (at != std::string::npos) text[at] = ' ';
  printf("Numeric Value : %s\n", text.c_str());
}

}  // namespace

int XformXPathTest(XmlCtx* ctx, XmlXslProc* proc, const char* expr, const char* doc_path, bool precision) {
  XmlStatus status = 0;
  XmlDoc* doc = XmlLoadDom(ctx, &status, "file", doc_path, nullptr);
  if (doc == nullptr) {
    printf("Load failed %u\n", status);
    return 1;
  }
  XmlNode* root = ctx->domops->DomDocumentElement(ctx, doc);
  XmlXPathCtx* xpath = XmlXPathCreateCtx(ctx, nullptr, root, 0, 0);
  if (xpath == nullptr) {
    printf("XPath context creation failed, error %u\n", status);
    return 1;
  }
  if (precision) XmlXPathSetPrecisionCheck(xpath, 1);
  XmlXPathExpr* tree = XmlXPathParse(xpath, expr, &status);
  if (tree == nullptr) {
    printf("XPath expression parse failed, error %u\n", status);
    return 1;
  }
  XmlXPathObj* result = XmlXPathEval(xpath, tree, &status);
  if (result == nullptr) {
    printf("XPath expression evaluation failed, error %u\n", status);
    return 1;
  }
  switch (XmlXPathGetObjectType(result)) {
    case XMLXPATH_NODESET:
      for (unsigned i = 0; i < XmlXPathGetObjectNSetNum(result); ++i) {
        XmlNode* node = XmlXPathGetObjectNSetNode(result, i);
        PrintLine(ctx, "Node Value : %s\n", ctx->domops->DomNodeName(ctx, node));
      }
      break;
    case XMLXPATH_BOOLEAN:
      printf("Boolean Value : %d\n", XmlXPathGetObjectBoolean(result));
      break;
    case XMLXPATH_NUMBER:
      PrintNumber(XmlXPathGetObjectNumber(result));
      break;
    case XMLXPATH_STRING:
      PrintLine(ctx, "String Value : %s\n", XmlXPathGetObjectString(result));
      break;
    case XMLXPATH_FRAGMENT:
      if (XmlXPathGetObjectFragment(result) == nullptr) {
        fputs("XPath get fragment failed (NULL frag)", stdout);
        return 1;
      }
      fputs("Obtained result tree fragment", stdout);
      break;
    default:
      break;
  }
  ctx->ctxops->DocumentFree(ctx, doc);
  XmlXPathDestroyCtx(xpath);
  return xmltext::OutputIntact() ? 0 : 1;
}

}  // namespace xform

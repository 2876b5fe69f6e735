// The XPath tester (-C): evaluates one expression against a document's
// document element and prints the result by its type.
#pragma once

#include "drxxml.h"

namespace xform {

// 0 on success, 1 on failure. The processor is not used.
int XformXPathTest(XmlCtx* ctx, XmlXslProc* proc, const char* expr, const char* doc_path, bool precision);

}  // namespace xform

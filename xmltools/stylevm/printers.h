// stylevm's event printers and the print of an XPath result.
#pragma once

#include "drxxml.h"

namespace stylevm {

// Slots 2, 3 and 4; installed with a NULL context, so 16-bit texts are
// folded by the context given here.
const XmlSaxCallbacks& EventPrinters(XmlCtx* ctx);
void PrintResult(XmlCtx* ctx, XmlStylevm* vm, XmlStylevmObj* result);

}  // namespace stylevm

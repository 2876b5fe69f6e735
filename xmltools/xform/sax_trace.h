// The event trace: one line per event of the XSLT processor's SAX output.
#pragma once

#include <cstdint>

#include "drxxml.h"

namespace xform {

struct SaxPrintContext {
  XmlCtx* xml;     // borrowed
  uint32_t depth;  // open elements
};

const XmlSaxCallbacks& TracePrinters();

}  // namespace xform

// Writing a library text to standard output: 16-bit texts (when the data
// encoding has 16-bit units) are folded to one byte per unit.
#pragma once

#include "drxxml.h"

namespace xmltext {

// Writes `text` by the text rule; nothing when text or ctx is NULL.
void WriteText(XmlCtx* ctx, const XmlText* text);
// Whether two texts of the data encoding are the same.
bool SameText(XmlCtx* ctx, const XmlText* a, const XmlText* b);
// The text as bytes by the same rule, for formatted lines; "(null)" for NULL.
const char* PrintableText(XmlCtx* ctx, const XmlText* text, char* fixed, size_t fixed_size, char** heap);
// Flushes standard output; false when anything written to it so far was
// lost (a full disk, a closed pipe).
bool OutputIntact();

}  // namespace xmltext

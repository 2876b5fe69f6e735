/*
 * Turns library texts into bytes for standard output and compares them. When the context reports
 * Unicode, a text is a sequence of 16-bit little-endian units ending in a zero unit: Units
 * measures it and Fold narrows it to one byte per unit. Otherwise the text is used as a plain C
 * string. PrintableText and WriteText fold into a fixed buffer and use malloc only for longer
 * texts.
 */
#include "text_out.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace xmltext {

namespace {

constexpr size_t kFixed = 1024;

size_t Units(const XmlText* text) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  size_t n = 0;
  while (p[2 * n] != 0 || p[2 * n + 1] != 0) ++n;
  return n;
}

// Each 16-bit unit becomes one byte: its value up to 0xFF, else 0xBF.
void Fold(const XmlText* text, size_t units, char* out) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  for (size_t i = 0; i < units; ++i) {
    unsigned u = p[2 * i] | (p[2 * i + 1] << 8);
    out[i] = static_cast<char>(u <= 0xFF ? u : 0xBF);
  }
  out[units] = '\0';
}

}  // namespace

const char* PrintableText(XmlCtx* ctx, const XmlText* text, char* fixed, size_t fixed_size, char** heap) {
  *heap = nullptr;
  if (text == nullptr) return "(null)";
  if (ctx == nullptr || !XmlIsUnicode(ctx)) return text;
  size_t units = Units(text);
  char* out = fixed;
  // With fixed_size 1024, up to 1023 units fit together with the terminator; longer texts go to a
  // malloc'd buffer that the caller frees through *heap. When malloc fails, the result is "" and
  // *heap stays null.
  if (units + 1 > fixed_size) {
    out = static_cast<char*>(malloc(units + 1));
    if (out == nullptr) return "";
    *heap = out;
  }
  Fold(text, units, out);
  return out;
}

void WriteText(XmlCtx* ctx, const XmlText* text) {
  if (text == nullptr || ctx == nullptr) return;
  if (!XmlIsUnicode(ctx)) {
    fputs(text, stdout);
    return;
  }
  size_t units = Units(text);
  char fixed[kFixed];
  char* out = fixed;
  // Same limit as PrintableText: 1023 units still fit in the stack buffer.
  if (units >= kFixed) {
    out = static_cast<char*>(malloc(units + 1));
    if (out == nullptr) return;
  }
  Fold(text, units, out);
  fwrite(out, 1, units, stdout);
  if (out != fixed) free(out);
}

bool OutputIntact() { return fflush(stdout) == 0 && ferror(stdout) == 0; }

bool SameText(XmlCtx* ctx, const XmlText* a, const XmlText* b) {
  if (a == nullptr || b == nullptr) return false;
  if (ctx == nullptr || !XmlIsUnicode(ctx)) return strcmp(a, b) == 0;
  size_t n = Units(a);
  // The lengths are compared first, then 2*n bytes, leaving the terminators out.
  return n == Units(b) && memcmp(a, b, 2 * n) == 0;
}

}  // namespace xmltext

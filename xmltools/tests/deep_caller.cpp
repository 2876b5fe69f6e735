// A caller of the XML library with the default stack reserve, unlike the
// drivers: "walk STYLESHEET DOCUMENT" transforms to standard output (the
// library takes a deep stack of its own); "overflow" exhausts its own
// stack after creating a context (the library's guard must end it with a
// failure code).
#include <cstdio>
#include <cstring>

#include "drxxml.h"

namespace {

XmlStatus Write(XmlCtx*, const char*, void*, const unsigned char* bytes, size_t count) {
  return fwrite(bytes, 1, count, stdout) == count ? 0 : 1;
}

volatile int g_sink = 0;
int Down(int n) {
  volatile char frame[4096];
  frame[0] = static_cast<char>(n);
  g_sink = frame[0];
  return Down(n + 1) + frame[0];
}

}  // namespace

int main(int argc, char** argv) {
  XmlStatus st = 0;
  XmlCtx* ctx = XmlCreateNew(&st, "deep_caller", nullptr, nullptr, nullptr, nullptr);
  if (ctx == nullptr) return 2;
  if (argc == 2 && strcmp(argv[1], "overflow") == 0) return Down(0);
  if (argc != 4 || strcmp(argv[1], "walk") != 0) return 2;
  XmlDoc* style = XmlLoadDom(ctx, &st, "file", argv[2], nullptr);
  XmlDoc* doc = XmlLoadDom(ctx, &st, "file", argv[3], nullptr);
  XmlXslProc* proc = XmlXslCreate(ctx, style, nullptr, &st);
  if (proc == nullptr) return 3;
  XmlOutputStreamCallbacks out = {nullptr, Write, nullptr, nullptr};
  XmlXslSetOutputStream(proc, &out);
  st = XmlXslProcess(proc, doc, 1);
  fflush(stdout);
  return st == 0 ? 0 : 1;
}

// A caller of the XML library with the default stack reserve, unlike the
// drivers: "walk STYLESHEET DOCUMENT" transforms to standard output (the
// library takes a deep stack of its own); "overflow" exhausts its own
// stack after creating a context (the library's guard must end it with a
// failure code); "buffer BYTECODE DOCUMENT" sets byte code on the machine
// from a buffer, which it overwrites and frees at once, then transforms;
// "texts STYLESHEET" prints the statuses of texts passed in that are not
// UTF-8; "reencode STYLESHEET DOCUMENT" transforms under one output
// encoding to a stream that refuses to open, then under another.
#include <cstdio>
#include <cstring>
#include <vector>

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
  if (argc == 4 && strcmp(argv[1], "buffer") == 0) {
    FILE* f = fopen(argv[2], "rb");
    if (f == nullptr) return 2;
    std::vector<unsigned char>* code = new std::vector<unsigned char>();
    unsigned char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, f)) > 0) code->insert(code->end(), chunk, chunk + got);
    fclose(f);
    XmlStylevm* vm = XmlStylevmCreate(ctx, nullptr);
    if (vm == nullptr || XmlStylevmSetBytecodeBuffer(vm, code->data(), static_cast<uint32_t>(code->size())) != 0) return 3;
    memset(code->data(), 0xDD, code->size());
    delete code;
    XmlOutputStreamCallbacks out = {nullptr, Write, nullptr, nullptr};
    XmlStylevmSetOutputStream(vm, &out);
    st = XmlStylevmTransformFile(vm, argv[3], nullptr);
    fflush(stdout);
    return st == 0 ? 0 : 1;
  }
  if (argc == 3 && strcmp(argv[1], "texts") == 0) {
    // Texts that are not UTF-8 (a lone Latin-1 byte) are refused; in an
    // 8-bit data encoding the same byte is a character.
    XmlDoc* style = XmlLoadDom(ctx, &st, "file", argv[2], nullptr);
    XmlXslProc* proc = XmlXslCreate(ctx, style, nullptr, &st);
    if (proc == nullptr) return 3;
    printf("param %u\n", XmlXslSetTextParam(proc, "who", "Jos\xE9"));
    XmlNode* root = ctx->domops->DomDocumentElement(ctx, style);
    XmlXPathCtx* xpath = XmlXPathCreateCtx(ctx, nullptr, root, 0, 0);
    st = 0;
    XmlXPathParse(xpath, "'Jos\xE9'", &st);
    printf("xpath %u\n", st);
    XmlStylevmComp* comp = XmlStylevmCreateComp(ctx);
    st = 0;
    XmlStylevmCompileXPath(comp, "'Jos\xE9'", nullptr, &st);
    printf("compile %u\n", st);
    XmlCtx* latin = XmlCreateNew(&st, "latin", nullptr, nullptr, nullptr, "data_encoding", "windows-1252", nullptr);
    XmlDoc* style2 = latin != nullptr ? XmlLoadDom(latin, &st, "file", argv[2], nullptr) : nullptr;
    XmlXslProc* proc2 = style2 != nullptr ? XmlXslCreate(latin, style2, nullptr, &st) : nullptr;
    if (proc2 == nullptr) return 3;
    printf("param in windows-1252 %u\n", XmlXslSetTextParam(proc2, "who", "Jos\xE9"));
    fflush(stdout);
    return 0;
  }
  if (argc == 4 && strcmp(argv[1], "reencode") == 0) {
    // A stream whose open fails under one fallback encoding, then one that
    // opens under another: the second result declares the second.
    XmlStylevmComp* comp = XmlStylevmCreateComp(ctx);
    const unsigned char* code = XmlStylevmCompileFile(comp, argv[2], nullptr, 0, &st);
    XmlStylevm* vm = XmlStylevmCreate(ctx, nullptr);
    if (code == nullptr || vm == nullptr) return 3;
    if (XmlStylevmSetBytecodeBuffer(vm, code, XmlStylevmGetBytecodeLength(code, &st)) != 0) return 3;
    XmlOutputStreamCallbacks refusing = {
        [](XmlCtx*, const char*, void*, void*, size_t*) -> XmlStatus { return 1; }, Write, nullptr, nullptr};
    XmlStylevmSetOutputEncoding(vm, "ISO-8859-1");
    XmlStylevmSetOutputStream(vm, &refusing);
    printf("refused %u\n", XmlStylevmTransformFile(vm, argv[3], nullptr));
    XmlOutputStreamCallbacks out = {nullptr, Write, nullptr, nullptr};
    XmlStylevmSetOutputEncoding(vm, "windows-1252");
    XmlStylevmSetOutputStream(vm, &out);
    st = XmlStylevmTransformFile(vm, argv[3], nullptr);
    fflush(stdout);
    return st == 0 ? 0 : 1;
  }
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

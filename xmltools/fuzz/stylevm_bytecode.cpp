// The machine's byte-code loader: header, checksum and every structure,
// as XmlStylevmSetBytecodeFile/Buffer check them before anything runs.
// Each input is loaded as it is, and once more with its length field and
// checksum made right, so that damage behind the header is reached too.
// XPath code the loader accepts is run on a small document: accepted
// code must never take the engine outside what it allows. Everything
// runs on a thread with the stack the programs' evaluator has, so that
// accepted code nested deeper than that stack holds is found.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <pthread.h>
#include <string>
#include <vector>

#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include "bytecode.h"

namespace {

void Ignore(void*, const char*, ...) {}
void IgnoreStructured(void*, xmlErrorPtr) {}

xmlDocPtr SmallDocument() {
  static const char kDoc[] =
      "<?xml version='1.0'?><r xmlns:p='urn:p' a='1'><p:e b='x'>t<!--c--><?pi d?></p:e><e>2</e><e/>tail</r>";
  return xmlReadMemory(kDoc, sizeof kDoc - 1, "doc.xml", nullptr, XML_PARSE_NONET);
}

void Run(const drxxml::XPathCode& code, xmlDocPtr doc) {
  xmlXPathContextPtr x = xmlXPathNewContext(doc);
  if (x == nullptr) return;
  x->node = xmlDocGetRootElement(doc);
  for (const auto& ns : code.ns) xmlXPathRegisterNs(x, BAD_CAST ns.first.c_str(), BAD_CAST ns.second.c_str());
  xmlXPathObjectPtr o = xmlXPathCompiledEval(code.comp, x);
  if (o != nullptr) xmlXPathFreeObject(o);
  xmlXPathFreeContext(x);
}

void Load(const unsigned char* p, size_t n, xmlDocPtr doc) {
  uint16_t kind = 0;
  uint32_t flags = 0;
  bool header = drxxml::CheckHeader(p, n, &kind, &flags) == XMLERR_OK;
  if (header && (flags & ~3u) != 0) __builtin_trap();

  drxxml::XPathCode code;
  XmlStatus st = drxxml::DecodeXPath(p, n, &code);
  if (st == XMLERR_OK) {
    if (!header || kind != drxxml::kKindXPath || code.comp == nullptr) __builtin_trap();
    if (code.source.size() > n) __builtin_trap();
    Run(code, doc);
    xmlXPathFreeCompExpr(code.comp);
  } else if (code.comp != nullptr) {
    __builtin_trap();  // a refused program is never handed out
  }

  drxxml::LoadedImage image;
  st = drxxml::DecodeStylesheet(p, n, &image);
  if (st == XMLERR_OK) {
    if (!header || kind != drxxml::kKindStylesheet || image.modules.empty() || image.flags != flags) __builtin_trap();
    // Accepted images rebuild their trees and programs; an accepted
    // program runs.
    xmlDictPtr dict = xmlDictCreate();
    for (const drxxml::LoadedModule& m : image.modules) {
      xmlDocPtr tree = drxxml::BuildModule(image, m, dict);
      if (tree != nullptr) xmlFreeDoc(tree);
    }
    for (const drxxml::LoadedXPath& x : image.xpaths) {
      drxxml::XPathCode stored;
      stored.comp = drxxml::SupplyXPath(image, x, dict);
      if (stored.comp == nullptr) __builtin_trap();
      Run(stored, doc);
      xmlXPathFreeCompExpr(stored.comp);
    }
    xmlDictFree(dict);
  }
}

struct Input {
  const uint8_t* data;
  size_t size;
};

void* LoadOnEvaluatorStack(void* arg) {
  static xmlDocPtr doc = SmallDocument();
  if (doc == nullptr) __builtin_trap();
  const Input& in = *static_cast<const Input*>(arg);
  // Exact-size copies, so that any read past the end is caught.
  std::vector<unsigned char> raw(in.data, in.data + in.size);
  Load(raw.data(), raw.size(), doc);
  if (in.size >= drxxml::kHeaderSize && in.size <= 0xFFFFFFFFu) {
    std::vector<unsigned char> fixed(raw);
    uint32_t total = static_cast<uint32_t>(in.size);
    memcpy(&fixed[12], &total, 4);
    uint32_t crc = drxxml::Crc32(fixed.data() + 24, in.size - 24);
    memcpy(&fixed[20], &crc, 4);
    Load(fixed.data(), fixed.size(), doc);
  }
  return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  xmlInitParser();
  xmlSetGenericErrorFunc(nullptr, Ignore);
  xmlSetStructuredErrorFunc(nullptr, IgnoreStructured);
  // The work runs on threads of its own, which take these defaults.
  xmlThrDefSetGenericErrorFunc(nullptr, Ignore);
  xmlThrDefSetStructuredErrorFunc(nullptr, IgnoreStructured);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  pthread_attr_t attr;
  pthread_t thread;
  if (pthread_attr_init(&attr) != 0 || pthread_attr_setstacksize(&attr, drxxml::kEvaluatorStack) != 0 ||
      pthread_create(&thread, &attr, LoadOnEvaluatorStack, &in) != 0)
    __builtin_trap();
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  return 0;
}

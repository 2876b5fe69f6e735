// The machine's byte-code loader: header, checksum and every structure,
// as XmlStylevmSetBytecodeFile/Buffer check them before anything runs.
// Each input is loaded as it is, and once more with its length field and
// checksum made right, so that damage behind the header is reached too.
// XPath code the loader accepts is run on a small document: accepted
// code must never take the engine outside what it allows. Everything
// runs on a thread with the stack the programs' evaluator has, so that
// accepted code nested deeper than that stack holds is found. An accepted
// stylesheet image then goes the machine's whole way, on a thread with the
// stack the library's transformations have: compiled by libxslt from its
// rebuilt trees with its stored XPath supplied, and run on the document.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <pthread.h>
#include <string>
#include <vector>

#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xsltutils.h>

#include "bytecode.h"
#include "imageload.h"
#include "internal.h"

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

// An accepted image compiled and run as the machine does it.
void Transform(const unsigned char* p, size_t n, xmlDocPtr doc) {
  drxxml::LoadedImage image;
  if (drxxml::DecodeStylesheet(p, n, &image) != XMLERR_OK) return;
  XmlStatus st = XMLERR_OK;
  xsltStylesheetPtr style = drxxml::LoadImage(image, &st);
  if ((style == nullptr) == (st == XMLERR_OK)) __builtin_trap();
  if (style == nullptr) return;
  {
    drxxml::ImageSource source(image);
    drxxml::LoaderScope loader(&source);
    xsltTransformContextPtr t = xsltNewTransformContext(style, doc);
    if (t != nullptr) {
      xsltSetCtxtSecurityPrefs(xsltGetDefaultSecurityPrefs(), t);
      xmlDocPtr res = xsltApplyStylesheetUser(style, doc, nullptr, nullptr, nullptr, t);
      if (res != nullptr) xmlFreeDoc(res);
      xsltFreeTransformContext(t);
    }
  }
  xsltFreeStylesheet(style);
}

struct Input {
  const uint8_t* data;
  size_t size;
  std::vector<unsigned char>* fixed;  // the input with its length and checksum made right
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
    *in.fixed = std::move(fixed);
  }
  return nullptr;
}

void* TransformOnDeepStack(void* arg) {
  static xmlDocPtr doc = SmallDocument();
  const std::vector<unsigned char>& code = *static_cast<const std::vector<unsigned char>*>(arg);
  Transform(code.data(), code.size(), doc);
  return nullptr;
}

void OnThread(size_t stack, void* (*body)(void*), void* arg) {
  pthread_attr_t attr;
  pthread_t thread;
  if (pthread_attr_init(&attr) != 0 || pthread_attr_setstacksize(&attr, stack) != 0 ||
      pthread_create(&thread, &attr, body, arg) != 0)
    __builtin_trap();
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  xmlInitParser();
  // A transformation reads and writes nothing outside.
  xsltSecurityPrefsPtr sec = xsltNewSecurityPrefs();
  for (xsltSecurityOption o : {XSLT_SECPREF_READ_FILE, XSLT_SECPREF_WRITE_FILE, XSLT_SECPREF_CREATE_DIRECTORY,
                               XSLT_SECPREF_READ_NETWORK, XSLT_SECPREF_WRITE_NETWORK})
    xsltSetSecurityPrefs(sec, o, xsltSecurityForbid);
  xsltSetDefaultSecurityPrefs(sec);
  xsltSetGenericErrorFunc(nullptr, Ignore);
  xmlSetGenericErrorFunc(nullptr, Ignore);
  xmlSetStructuredErrorFunc(nullptr, IgnoreStructured);
  // The work runs on threads of its own, which take these defaults.
  xmlThrDefSetGenericErrorFunc(nullptr, Ignore);
  xmlThrDefSetStructuredErrorFunc(nullptr, IgnoreStructured);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<unsigned char> fixed;
  Input in{data, size, &fixed};
  OnThread(drxxml::kEvaluatorStack, LoadOnEvaluatorStack, &in);
  if (!fixed.empty()) OnThread(drxxml::kDeepStackBytes, TransformOnDeepStack, &fixed);
  return 0;
}

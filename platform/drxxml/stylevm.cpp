// The XSLT virtual machine and its compiler. A stylesheet compiles to an
// image of what its compile produced: the parsed trees of its modules
// and the XPath step programs libxslt compiled for them. The machine
// loads an image without the source files or anything they referred to,
// and without parsing XML or XPath again; libxslt's own compile of the
// trees into its structures is redone. An XPath expression compiles to
// libxml2's step program.
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <new>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <libxml/parserInternals.h>
#include <libxml/uri.h>
#include <libxml/xpathInternals.h>
#include <libxslt/documents.h>
#include <libxslt/transform.h>
#include <libxslt/xsltutils.h>

#include "bytecode.h"
#include "imageload.h"
#include "internal.h"
#include "network.h"
#include "ops.h"
#include "xpathres.h"
#include "xpathsupply.h"

struct XmlStylevmComp {
  drxxml::Ctx* ctx = nullptr;
  std::vector<std::string*> codes;  // byte code handed out, freed with the compiler
};

struct XmlStylevmObj {
  drxxml::Result r;
};

struct XmlStylevm {
  drxxml::Ctx* ctx = nullptr;
  int max_depth = 0, max_vars = 0;
  bool xml_default = false;
  unsigned debug = 0;
  std::string base_uri;
  bool has_base = false;
  std::string out_encoding;
  drxxml::Output out;
  // The checked byte code set on the machine.
  uint16_t kind = 0;
  xsltStylesheetPtr style = nullptr;
  // The checked image and its bytes, kept for document('') and the like
  // while transforming.
  std::unique_ptr<unsigned char[]> image_bytes;
  drxxml::LoadedImage image;
  drxxml::XPathCode xpath;
  // Results.
  xmlDocPtr result_doc = nullptr;   // tree output owned by the machine
  xmlNodePtr result_frag = nullptr; // tree output in a caller's document
  XmlStylevmObj* obj = nullptr;
};

namespace drxxml {

namespace {

// Byte code produced by a compiler of this process, with its length.
std::map<const unsigned char*, uint32_t>& Produced() {
  static std::map<const unsigned char*, uint32_t> m;
  return m;
}

// ------------------------------------------------------------ loaders

// A stylesheet module parsed from bytes into libxslt's dictionary.
xmlDocPtr ParseModule(const std::string& text, const std::string& uri, xmlDictPtr dict, int options) {
  // Its length must fit the parser's: never a part of the text for all of it.
  if (text.size() > static_cast<size_t>(kMaxParsed)) return nullptr;
  xmlParserCtxtPtr pc = xmlCreateMemoryParserCtxt(text.data(), static_cast<int>(text.size()));
  if (pc == nullptr) return nullptr;
  // The module's own place is the base of what it refers to (its DTD and
  // external entities), as for a document read from its file.
  if (!uri.empty() && pc->input != nullptr && pc->input->filename == nullptr)
    pc->input->filename = reinterpret_cast<char*>(xmlStrdup(BAD_CAST uri.c_str()));
  if (dict != nullptr) {
    if (pc->dict != nullptr) xmlDictFree(pc->dict);
    pc->dict = dict;
    xmlDictReference(dict);
  }
  xmlCtxtUseOptions(pc, options | XML_PARSE_NONET);
  xmlParseDocument(pc);
  xmlDocPtr doc = pc->myDoc;
  if (!pc->wellFormed) {
    xmlFreeDoc(doc);
    doc = nullptr;
  }
  pc->myDoc = nullptr;
  xmlFreeParserCtxt(pc);
  if (doc != nullptr) {
    if (doc->URL != nullptr) xmlFree(const_cast<xmlChar*>(doc->URL));
    doc->URL = uri.empty() ? nullptr : xmlStrdup(BAD_CAST uri.c_str());
  }
  return doc;
}

// While a stylesheet compiles: every included or imported module is read
// (locally only), and its tree recorded.
class RecordingSource : public ModuleSource {
 public:
  explicit RecordingSource(StyleImage* image) : image_(image) {}
  xmlDocPtr Load(const xmlChar* uri, xmlDictPtr dict, int options, void* ctxt, xsltLoadType type,
                 xsltDocLoaderFunc others) override {
    if (type != XSLT_LOAD_STYLESHEET) return others != nullptr ? others(uri, dict, options, ctxt, type) : nullptr;
    std::string u = reinterpret_cast<const char*>(uri);
    if (!ModuleReadAllowed(uri, ctxt, type)) return nullptr;
    std::string bytes;
    if (!ReadLocal(u.c_str(), Name::DocumentUri, &bytes)) return nullptr;
    xmlDocPtr doc = ParseModule(bytes, u, dict, options);
    if (doc != nullptr && !CaptureModule(doc, u, (image_->flags & 1) != 0, image_)) {
      xmlFreeDoc(doc);
      doc = nullptr;
    }
    return doc;
  }

 private:
  StyleImage* image_;
};

// Compiles the main module from its source, recording it, the modules it
// includes or imports and its XPath in `image`.
xsltStylesheetPtr CompileSource(const std::string& text, const std::string& uri, StyleImage* image, XmlStatus* st) {
  xmlDocPtr doc = ParseModule(text, uri, nullptr, XML_PARSE_NOENT | XML_PARSE_DTDLOAD | XML_PARSE_DTDATTR | XML_PARSE_NOCDATA);
  if (doc == nullptr) { Set(st, XMLERR_NOT_WELL_FORMED); return nullptr; }
  // The parser bounds its dictionary for the one document it reads; the
  // compile keeps the names and texts of every module in it, as many as
  // a compile from a tree of the document (with a dictionary of its own)
  // takes.
  if (doc->dict != nullptr) xmlDictSetLimit(doc->dict, 0);
  if (!CaptureModule(doc, uri, (image->flags & 1) != 0, image)) { xmlFreeDoc(doc); Set(st, XMLERR_XSL_COMPILE); return nullptr; }
  if (image->flags & 2) InsertStripSpace(doc);
  RecordingSource source(image);
  LoaderScope loader(&source);
  XPathRecording xpath(image);
  return CompileStyle(doc, st);
}

const unsigned char* Hand(XmlStylevmComp* c, std::string&& code) {
  std::string* kept = new std::string(std::move(code));
  c->codes.push_back(kept);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(kept->data());
  Produced()[p] = static_cast<uint32_t>(kept->size());
  return p;
}

// A stylesheet named by a relative reference is read from the working
// directory of the compile, and that is where what it refers to relative
// to itself lies: the image keeps the place the reference names there
// (AnchoredUri), so that byte code run from another working directory
// still finds it.
const unsigned char* CompileModules(XmlStylevmComp* c, const std::string& text, const std::string& relative_uri,
                                    unsigned flags, XmlStatus* st) {
  if ((flags & ~3u) != 0) { Set(st, XMLERR_NOT_SUPPORTED); return nullptr; }
  ErrorScope errors(c->ctx);
  StyleImage image;
  image.flags = flags;
  const std::string uri = AnchoredUri(relative_uri);
  xsltStylesheetPtr style = CompileSource(text, uri, &image, st);
  if (style == nullptr) return nullptr;
  xsltFreeStylesheet(style);
  // Byte code is handed out only when the machine loads it: a compile
  // never ends in a file that every run refuses.
  if (image.modules.size() > kMaxModules) {
    Report(c->ctx, "error", XMLERR_XSL_COMPILE,
           "the stylesheet has " + std::to_string(image.modules.size()) + " modules; byte code holds at most " +
               std::to_string(kMaxModules));
    Set(st, XMLERR_XSL_COMPILE);
    return nullptr;
  }
  std::string code = EncodeStylesheet(image);
  LoadedImage check;
  if (DecodeStylesheet(reinterpret_cast<const unsigned char*>(code.data()), code.size(), &check) != XMLERR_OK) {
    Report(c->ctx, "error", XMLERR_XSL_COMPILE, "the compiled stylesheet cannot be kept as byte code");
    Set(st, XMLERR_XSL_COMPILE);
    return nullptr;
  }
  Set(st, XMLERR_OK);
  return Hand(c, std::move(code));
}

void ClearCode(XmlStylevm* vm) {
  if (vm->style != nullptr) xsltFreeStylesheet(vm->style);
  vm->style = nullptr;
  if (vm->xpath.comp != nullptr) xmlXPathFreeCompExpr(vm->xpath.comp);
  vm->xpath = XPathCode{};
  vm->image = LoadedImage{};
  vm->image_bytes.reset();
  vm->kind = 0;
}

void ClearResults(XmlStylevm* vm) {
  if (vm->result_doc != nullptr) FreeDoc(vm->ctx, vm->result_doc);
  vm->result_doc = nullptr;
  vm->result_frag = nullptr;
}

// Sets byte code the machine owns from now on.
XmlStatus LoadCode(XmlStylevm* vm, std::unique_ptr<unsigned char[]> owned, size_t len) {
  ClearCode(vm);
  const unsigned char* bc = owned.get();
  uint16_t kind = 0;
  uint32_t flags = 0;
  XmlStatus st = CheckHeader(bc, len, &kind, &flags);
  if (st != XMLERR_OK) return st;
  ErrorScope errors(vm->ctx);
  if (kind == kKindXPath) {
    st = DecodeXPath(bc, len, &vm->xpath);
    if (st != XMLERR_OK) return st;
    vm->kind = kind;
    return XMLERR_OK;
  }
  LoadedImage& image = vm->image;
  st = DecodeStylesheet(bc, len, &image);
  if (st != XMLERR_OK) { image = LoadedImage{}; return st; }
  vm->image_bytes = std::move(owned);
  if (vm->has_base && !vm->base_uri.empty()) image.modules[0].uri = vm->base_uri;
  {
    // Modules first read over http are in the image: nothing is fetched.
    std::vector<std::string> uris;
    for (size_t i = 1; i < image.modules.size(); ++i) uris.push_back(image.modules[i].uri);
    ModulesAtHand at_hand(uris);
    vm->style = LoadImage(image, &st);
  }
  if (vm->style == nullptr) {
    image = LoadedImage{};
    vm->image_bytes.reset();
    return st == XMLERR_XSL_COMPILE ? XMLERR_BYTECODE : st;
  }
  vm->kind = kind;
  return XMLERR_OK;
}

// Sets byte code the machine owns from now on; `name` says where it came
// from in the message of a refusal.
XmlStatus SetCode(XmlStylevm* vm, std::unique_ptr<unsigned char[]> owned, size_t len, const std::string& name) {
  XmlStatus st = LoadCode(vm, std::move(owned), len);
  if (st == XMLERR_BYTECODE || st == XMLERR_BYTECODE_KIND)
    Report(vm->ctx, "error", st, name + " is not byte code the machine runs (damaged, or not byte code)");
  return st;
}

XmlStatus Transform(XmlStylevm* vm, xmlDocPtr doc, bool own_doc) {
  ClearResults(vm);
  if (vm->kind == kKindXPath) {
    Report(vm->ctx, "error", XMLERR_BYTECODE_KIND, "XPath byte code cannot transform a document");
    if (own_doc) xmlFreeDoc(doc);
    return XMLERR_BYTECODE_KIND;
  }
  if (vm->style == nullptr) {
    Report(vm->ctx, "error", XMLERR_BYTECODE, "no stylesheet byte code is set to transform with");
    if (own_doc) xmlFreeDoc(doc);
    return XMLERR_BYTECODE;
  }
  if (vm->debug & 1) xsltSetGenericDebugFunc(stderr, nullptr);
  bool ran = false;
  XmlStatus rc = OnDeepStack(vm->ctx, [&]() -> XmlStatus {
    ran = true;
    XmlStatus st = XMLERR_OK;
    xmlDocPtr res = nullptr;
    {
      ImageSource source(vm->image);
      LoaderScope loader(&source);
      res = Apply(vm->ctx, vm->style, doc, {}, vm->max_depth, vm->max_vars, &st);
    }
    if (own_doc) xmlFreeDoc(doc);
    if (res == nullptr) return st;
    Output out = vm->out;
    if (out.kind == OutKind::None) out.kind = OutKind::Default;
    if (out.kind == OutKind::Dom && out.dom == nullptr) {
      vm->result_doc = res;
      vm->ctx->loaded.erase(res);
      return XMLERR_OK;
    }
    xmlNodePtr frag = nullptr;
    st = Deliver(vm->ctx, vm->style, res, out, false, vm->xml_default, vm->out_encoding, out.dom, &frag);
    if (st == XMLERR_OK) vm->result_frag = frag;
    return st;
  });
  if (!ran && own_doc) xmlFreeDoc(doc);
  return rc;
}

// One XPath evaluation of checked byte code. The engine recurses as
// deep as the code nests (the loader bounds that to what kEvaluatorStack
// holds), so it runs on the library's deep stack, whatever the calling
// thread has left.
XmlStylevmObj* Evaluate(XmlStylevm* vm, XPathCode* code, xmlNodePtr node, unsigned pos, unsigned size) {
  XmlStylevmObj* obj = nullptr;
  OnDeepStack(vm->ctx, [&]() -> XmlStatus {
    xmlXPathContextPtr x = xmlXPathNewContext(node->doc);
    if (x == nullptr) return XMLERR_NO_MEMORY;
    x->node = node;
    x->proximityPosition = pos != 0 ? static_cast<int>(pos) : 1;
    x->contextSize = size != 0 ? static_cast<int>(size) : 1;
    RegisterInScope(x, node);
    for (auto& ns : code->ns) xmlXPathRegisterNs(x, BAD_CAST ns.first.c_str(), BAD_CAST ns.second.c_str());
    xmlXPathObjectPtr o = xmlXPathCompiledEval(code->comp, x);
    if (o != nullptr) {
      obj = new XmlStylevmObj();
      CopyResult(vm->ctx, o, &obj->r);
      xmlXPathFreeObject(o);
    }
    xmlXPathFreeContext(x);
    return XMLERR_OK;
  });
  return obj;
}

}  // namespace

void DestroyComp(XmlStylevmComp* c) {
  for (std::string* s : c->codes) {
    Produced().erase(reinterpret_cast<const unsigned char*>(s->data()));
    delete s;
  }
  delete c;
}

void DestroyVm(XmlStylevm* vm) {
  ClearCode(vm);
  ClearResults(vm);
  delete vm->obj;
  delete vm;
}

}  // namespace drxxml

using namespace drxxml;

extern "C" XmlStylevmComp* XmlStylevmCreateComp(XmlCtx* x) {
  if (x == nullptr) return nullptr;
  XmlStylevmComp* c = new XmlStylevmComp();
  c->ctx = C(x);
  C(x)->owned_comp.insert(c);
  return c;
}

extern "C" void XmlStylevmDestroyComp(XmlStylevmComp* c) {
  if (c == nullptr) return;
  c->ctx->owned_comp.erase(c);
  DestroyComp(c);
}

extern "C" const unsigned char* XmlStylevmCompileXPath(XmlStylevmComp* c, const XmlText* expr, const char** nsmap,
                                                       XmlStatus* st) {
  if (c == nullptr || expr == nullptr) { Set(st, XMLERR_NULL_ARG); return nullptr; }
  ErrorScope errors(c->ctx);
  std::string text;
  if (!FromData(c->ctx, expr, &text)) {
    Report(c->ctx, "error", XMLERR_BAD_VALUE, "XPath expression is not a text of the data encoding");
    Set(st, XMLERR_BAD_VALUE);
    return nullptr;
  }
  std::string code;
  XmlStatus rc = EncodeXPath(text.c_str(), nsmap, &code);
  Set(st, rc);
  if (rc != XMLERR_OK) return nullptr;
  return Hand(c, std::move(code));
}

extern "C" const unsigned char* XmlStylevmCompileFile(XmlStylevmComp* c, const char* path, const char* baseuri,
                                                      unsigned flags, XmlStatus* st) {
  if (c == nullptr || path == nullptr) { Set(st, XMLERR_NULL_ARG); return nullptr; }
  std::string text;
  if (!ReadLocal(path, Name::Path, &text)) { Set(st, XMLERR_OPEN); return nullptr; }
  return CompileModules(c, text, baseuri != nullptr && *baseuri != 0 ? NameUri(baseuri) : PathUri(path), flags, st);
}

extern "C" const unsigned char* XmlStylevmCompileURI(XmlStylevmComp* c, const char* uri, unsigned flags, XmlStatus* st) {
  if (c == nullptr || uri == nullptr) { Set(st, XMLERR_NULL_ARG); return nullptr; }
  // What a stylesheet the caller names by an http URI includes or
  // imports relative to itself may come from beside it.
  NetworkGrant grant(uri);
  std::string text;
  if (!ReadLocal(uri, Name::Uri, &text)) { Set(st, XMLERR_OPEN); return nullptr; }
  return CompileModules(c, text, NameUri(uri), flags, st);
}

extern "C" const unsigned char* XmlStylevmCompileDom(XmlStylevmComp* c, XmlDoc* stylesheet, unsigned flags, XmlStatus* st) {
  if (c == nullptr || stylesheet == nullptr) { Set(st, XMLERR_NULL_ARG); return nullptr; }
  xmlChar* mem = nullptr;
  int size = 0;
  xmlDocDumpMemory(D(stylesheet), &mem, &size);
  if (mem == nullptr) { Set(st, XMLERR_NO_MEMORY); return nullptr; }
  std::string text(reinterpret_cast<const char*>(mem), static_cast<size_t>(size));
  xmlFree(mem);
  std::string uri = D(stylesheet)->URL != nullptr ? reinterpret_cast<const char*>(D(stylesheet)->URL) : "";
  return CompileModules(c, text, uri, flags, st);
}

extern "C" const unsigned char* XmlStylevmCompileBuffer(XmlStylevmComp* c, const unsigned char* buf, uint32_t len,
                                                        const char* baseuri, unsigned flags, XmlStatus* st) {
  if (c == nullptr || buf == nullptr || len == 0) { Set(st, XMLERR_NULL_ARG); return nullptr; }
  std::string text(reinterpret_cast<const char*>(buf), len);
  return CompileModules(c, text, baseuri != nullptr ? NameUri(baseuri) : "", flags, st);
}

extern "C" uint32_t XmlStylevmGetBytecodeLength(const unsigned char* bc, XmlStatus* st) {
  if (bc == nullptr) { Set(st, XMLERR_NULL_ARG); return 0; }
  auto it = Produced().find(bc);
  if (it != Produced().end()) { Set(st, XMLERR_OK); return it->second; }
  // Code from elsewhere: the header alone (its first 16 bytes must be readable).
  if (memcmp(bc, "DRXSTVM\0", 8) != 0) { Set(st, XMLERR_BYTECODE); return 0; }
  uint32_t total = 0;
  memcpy(&total, bc + 12, 4);
  Set(st, XMLERR_OK);
  return total;
}

extern "C" XmlStylevm* XmlStylevmCreate(XmlCtx* x, ...) {
  if (x == nullptr) return nullptr;
  XmlStylevm* vm = new XmlStylevm();
  vm->ctx = C(x);
  bool ok = true;
  va_list ap;
  va_start(ap, x);
  for (;;) {
    const char* prop = va_arg(ap, const char*);
    if (prop == nullptr) break;
    int v = va_arg(ap, int);
    if (strcmp(prop, "VMStack") == 0 || strcmp(prop, "NodeStack") == 0 || strcmp(prop, "StringStack") == 0) {
      if (v < 1 || v > 65536) { ok = false; break; }
      // Each machine stack entry holds 50 nested templates, up to what the
      // transformation's stack holds.
      if (prop[0] == 'V') vm->max_depth = v > kMaxTemplateDepth / 50 ? kMaxTemplateDepth : 50 * v;
      else if (prop[0] == 'N') vm->max_vars = 8 * v;
    } else if (strcmp(prop, "xmldefault") == 0) {
      vm->xml_default = v != 0;
    } else {
      ok = false;
      break;
    }
  }
  va_end(ap);
  if (!ok) { delete vm; return nullptr; }
  C(x)->owned_vm.insert(vm);
  return vm;
}

extern "C" void XmlStylevmDestroy(XmlStylevm* vm) {
  if (vm == nullptr) return;
  vm->ctx->owned_vm.erase(vm);
  DestroyVm(vm);
}

extern "C" XmlStatus XmlStylevmSetBaseURI(XmlStylevm* vm, const char* uri) {
  if (vm == nullptr) return XMLERR_NULL_ARG;
  vm->has_base = uri != nullptr;
  vm->base_uri = NameUri(uri);
  return XMLERR_OK;
}

extern "C" XmlStatus XmlStylevmSetOutputEncoding(XmlStylevm* vm, const char* enc) {
  if (vm == nullptr || enc == nullptr) return XMLERR_NULL_ARG;
  // An encoding no handler serves is kept as well: output in it then fails.
  vm->out_encoding = enc;
  return KnownEncoding(enc, nullptr) ? XMLERR_OK : XMLERR_BAD_ENCODING;
}

extern "C" XmlStatus XmlStylevmSetBytecodeBuffer(XmlStylevm* vm, const unsigned char* bc, uint32_t len) {
  if (vm == nullptr || bc == nullptr) return XMLERR_NULL_ARG;
  // The machine keeps its own copy: the image is read where it lies.
  std::unique_ptr<unsigned char[]> owned(new (std::nothrow) unsigned char[len > 0 ? len : 1]);
  if (owned == nullptr) return XMLERR_NO_MEMORY;
  if (len > 0) memcpy(owned.get(), bc, len);
  return SetCode(vm, std::move(owned), len, "the byte code given");
}

extern "C" XmlStatus XmlStylevmSetBytecodeFile(XmlStylevm* vm, const char* path) {
  if (vm == nullptr || path == nullptr) return XMLERR_NULL_ARG;
  ClearCode(vm);
  // Read in one call: images run to megabytes, and small reads each
  // cost a round trip to the system.
  FILE* f = OpenLocal(path, Name::Path);
  if (f == nullptr) {
    Report(vm->ctx, "error", XMLERR_OPEN, std::string("cannot read byte code ") + path);
    return XMLERR_OPEN;
  }
  // The buffer is the machine's from here on; it is filled by the read
  // alone, never cleared first.
  std::unique_ptr<unsigned char[]> bytes;
  const bool sized = _fseeki64(f, 0, SEEK_END) == 0;
  const long long size = sized ? _ftelli64(f) : -1;
  bool ok = size >= 0 && size <= 0xFFFFFFFFll && _fseeki64(f, 0, SEEK_SET) == 0;
  bool memory = true;
  if (ok) {
    bytes.reset(new (std::nothrow) unsigned char[size > 0 ? static_cast<size_t>(size) : 1]);
    memory = bytes != nullptr;
    ok = memory && (size == 0 || fread(bytes.get(), 1, static_cast<size_t>(size), f) == static_cast<size_t>(size));
  }
  fclose(f);
  if (!memory) return XMLERR_NO_MEMORY;
  if (!ok) {
    const bool large = size > 0xFFFFFFFFll;
    Report(vm->ctx, "error", large ? XMLERR_BYTECODE : XMLERR_OPEN,
           (large ? "byte code larger than 4 GiB refused: " : "cannot read byte code ") + std::string(path));
    return large ? XMLERR_BYTECODE : XMLERR_OPEN;
  }
  return SetCode(vm, std::move(bytes), static_cast<size_t>(size), path);
}

extern "C" XmlStatus XmlStylevmSetOutputDom(XmlStylevm* vm, XmlDoc* doc) {
  if (vm == nullptr) return XMLERR_NULL_ARG;
  return DomOutput(&vm->out, D(doc));
}

extern "C" XmlStatus XmlStylevmSetOutputSax(XmlStylevm* vm, const XmlSaxCallbacks* cb, void* saxctx) {
  if (vm == nullptr) return XMLERR_NULL_ARG;
  return SaxOutput(&vm->out, cb, saxctx);
}

extern "C" XmlStatus XmlStylevmSetOutputStream(XmlStylevm* vm, const XmlOutputStreamCallbacks* cb) {
  if (vm == nullptr) return XMLERR_NULL_ARG;
  return StreamOutput(&vm->out, cb);
}

extern "C" XmlStatus XmlStylevmSetDebugFlags(XmlStylevm* vm, unsigned flags) {
  if (vm == nullptr) return XMLERR_NULL_ARG;
  if ((flags & ~1u) != 0) return XMLERR_NOT_SUPPORTED;
  vm->debug = flags;
  return XMLERR_OK;
}

extern "C" XmlStatus XmlStylevmTransformFile(XmlStylevm* vm, const char* path, const char* baseuri) {
  if (vm == nullptr || path == nullptr) return XMLERR_NULL_ARG;
  ErrorScope errors(vm->ctx);
  XmlStatus st = XMLERR_OK;
  xmlDocPtr doc = ParseLocal(vm->ctx, path, false, vm->ctx->input_encoding, 0, &st);
  if (doc == nullptr) return st;
  SetDocUri(doc, baseuri);
  return Transform(vm, doc, true);
}

extern "C" XmlStatus XmlStylevmTransformDom(XmlStylevm* vm, XmlDoc* doc) {
  if (vm == nullptr || doc == nullptr) return XMLERR_NULL_ARG;
  return Transform(vm, D(doc), false);
}

extern "C" XmlStatus XmlStylevmTransformURI(XmlStylevm* vm, const char* uri) {
  if (vm == nullptr || uri == nullptr) return XMLERR_NULL_ARG;
  ErrorScope errors(vm->ctx);
  XmlStatus st = XMLERR_OK;
  xmlDocPtr doc = ParseLocal(vm->ctx, uri, true, vm->ctx->input_encoding, 0, &st);
  if (doc == nullptr) return st;
  return Transform(vm, doc, true);
}

extern "C" XmlStatus XmlStylevmTransformBuffer(XmlStylevm* vm, const unsigned char* buf, uint32_t len, const char* baseuri) {
  if (vm == nullptr || buf == nullptr || len == 0) return XMLERR_NULL_ARG;
  ErrorScope errors(vm->ctx);
  XmlStatus st = XMLERR_OK;
  std::string base = NameUri(baseuri);
  xmlDocPtr doc = ParseMemory(vm->ctx, reinterpret_cast<const char*>(buf), len, base.empty() ? nullptr : base.c_str(),
                              vm->ctx->input_encoding, 0, &st);
  if (doc == nullptr) return st;
  return Transform(vm, doc, true);
}

extern "C" XmlNode* XmlStylevmGetOutputDom(XmlStylevm* vm) {
  if (vm == nullptr) return nullptr;
  if (vm->result_doc != nullptr) return PubNode(reinterpret_cast<xmlNodePtr>(vm->result_doc));
  return PubNode(vm->result_frag);
}

extern "C" XmlStylevmObj* XmlStylevmEvaluateXPath(XmlStylevm* vm, const unsigned char* bc, unsigned pos, unsigned size,
                                                 XmlNode* node) {
  if (vm == nullptr || bc == nullptr || node == nullptr) return nullptr;
  ErrorScope errors(vm->ctx);
  delete vm->obj;
  vm->obj = nullptr;
  // Code made by a compiler of this process is decoded here; any other
  // code must have been set on the machine (which checked it) first.
  XPathCode local;
  XPathCode* code = nullptr;
  auto it = Produced().find(bc);
  if (it != Produced().end()) {
    if (DecodeXPath(bc, it->second, &local) != XMLERR_OK) return nullptr;
    code = &local;
  } else if (vm->kind == kKindXPath && vm->xpath.comp != nullptr) {
    code = &vm->xpath;
  } else {
    if (vm->kind == kKindStylesheet) Report(vm->ctx, "error", XMLERR_BYTECODE_KIND, "stylesheet byte code cannot be evaluated as XPath");
    return nullptr;
  }
  XmlStylevmObj* obj = Evaluate(vm, code, N(node), pos, size);
  if (local.comp != nullptr) xmlXPathFreeCompExpr(local.comp);
  vm->obj = obj;
  return obj;
}

extern "C" int XmlStylevmGetObjectType(XmlStylevmObj* o) { return o != nullptr ? o->r.type : 0; }
extern "C" unsigned XmlStylevmGetObjectNSetNum(XmlStylevmObj* o) {
  return o != nullptr && o->r.type == XMLXPATH_NODESET ? static_cast<unsigned>(o->r.nodes.size()) : 0;
}
extern "C" XmlNode** XmlStylevmGetObjectNSetArray(XmlStylevm* vm, XmlStylevmObj* o) {
  if (o == nullptr || o->r.nodes.empty()) return nullptr;
  return reinterpret_cast<XmlNode**>(o->r.nodes.data());
}
extern "C" int XmlStylevmGetObjectBoolean(XmlStylevmObj* o) { return o != nullptr ? o->r.boolean : 0; }
extern "C" double XmlStylevmGetObjectNumber(XmlStylevmObj* o) { return o != nullptr ? o->r.number : 0.0; }
extern "C" const XmlText* XmlStylevmGetObjectString(XmlStylevmObj* o) { return o != nullptr ? o->r.string : nullptr; }

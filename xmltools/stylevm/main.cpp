// stylevm: compiles stylesheets and XPath expressions to byte code for the
// XML library's XSLT virtual machine, writes it or runs it, or runs byte
// code from a file.
#include <direct.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "arg_text.h"
#include "common/file_identity.h"
#include "drxcore.h"
#include "drxxml.h"
#include "files.h"
#include "printers.h"
#include "settings.h"
#include "stream_output.h"
#include "text_out.h"

namespace stylevm {

namespace {

// What the run holds, released in reverse order of acquisition.
struct Run {
  XmlCtx* ctx = nullptr;
  DrxMemCtx* mem = nullptr;
  XmlStylevmComp* comp = nullptr;
  XmlStylevm* vm = nullptr;
  WholeFile* file = nullptr;
  XmlStatus status = 0;

  void Release() {
    if (vm != nullptr) XmlStylevmDestroy(vm);
    if (comp != nullptr) XmlStylevmDestroyComp(comp);
    if (file != nullptr) file->Release();
    if (mem != nullptr) DrxMemTerm(mem);
    if (ctx != nullptr) ctx->ctxops->ContextDestroy(ctx);
    vm = nullptr;
    comp = nullptr;
    mem = nullptr;
    ctx = nullptr;
  }
};

// The XPath operand (argv[2]) as the library takes texts: in UTF-8 (or
// the data encoding), cut to its first characters as the operand is.
bool XPathText(const Settings& s, char** argv, std::string* text) {
  return xmltext::ArgumentText(2, argv[2], s.data_encoding, text, kXPathMax);
}

const unsigned char* CompileSource(const Settings& s, char** argv, Run& run) {
  switch (s.compile) {
    case Compile::XPathText: {
      std::string text;
      if (!XPathText(s, argv, &text)) {
        run.status = XMLERR_BAD_VALUE;  // a character the data encoding cannot hold
        return nullptr;
      }
      return XmlStylevmCompileXPath(run.comp, text.c_str(), nullptr, &run.status);
    }
    case Compile::File:
      return XmlStylevmCompileFile(run.comp, s.operand1, nullptr, s.compile_flags, &run.status);
    case Compile::Dom: {
      XmlDoc* doc = XmlLoadDom(run.ctx, &run.status, "file", s.operand1, "base_uri", nullptr, nullptr);
      return XmlStylevmCompileDom(run.comp, doc, s.compile_flags, &run.status);
    }
    case Compile::Uri:
      return XmlStylevmCompileURI(run.comp, s.operand1, s.compile_flags, &run.status);
    case Compile::Buffer:
      run.file->Read(s.operand1);
      return XmlStylevmCompileBuffer(run.comp, run.file->data(), run.file->length(), nullptr, s.compile_flags,
                                     &run.status);
    case Compile::None:
      break;
  }
  return nullptr;
}

void Configure(const Settings& s, Run& run, const unsigned char* code, uint32_t length) {
  run.status = XmlStylevmSetBaseURI(run.vm, nullptr);
  run.status = XmlStylevmSetOutputEncoding(run.vm, s.output_encoding);
  if (s.bytecode_from_file) run.status = XmlStylevmSetBytecodeFile(run.vm, s.operand1);
  else run.status = XmlStylevmSetBytecodeBuffer(run.vm, code, length);
  switch (s.output) {
    case Output::Tree: run.status = XmlStylevmSetOutputDom(run.vm, nullptr); break;
    case Output::Events: run.status = XmlStylevmSetOutputSax(run.vm, &EventPrinters(run.ctx), nullptr); break;
    case Output::Stream: run.status = XmlStylevmSetOutputStream(run.vm, &StdoutStreamCallbacks()); break;
    case Output::Default: break;
  }
  if (s.debug) XmlStylevmSetDebugFlags(run.vm, 1);
}

void Act(const Settings& s, Run& run, const unsigned char* code) {
  switch (s.action) {
    case Action::TransformFile:
      run.status = XmlStylevmTransformFile(run.vm, s.operand2, nullptr);
      break;
    case Action::TransformDom: {
      XmlDoc* doc = XmlLoadDom(run.ctx, &run.status, "file", s.operand2, "base_uri", nullptr, nullptr);
      run.status = XmlStylevmTransformDom(run.vm, doc);
      break;
    }
    case Action::TransformUri:
      run.status = XmlStylevmTransformURI(run.vm, s.operand2);
      break;
    case Action::TransformBuffer:
      run.file->Read(s.operand2);
      run.status = XmlStylevmTransformBuffer(run.vm, run.file->data(), run.file->length(), nullptr);
      break;
    case Action::EvaluateXPath: {
      XmlDoc* doc = XmlLoadDom(run.ctx, &run.status, "file", s.operand2, "base_uri", nullptr, nullptr);
      XmlNode* root = run.ctx->domops->DomDocumentElement(run.ctx, doc);
      if (s.bytecode_from_file) {
        run.file->Read(s.operand1);
        code = run.file->data();
      }
      XmlStylevmObj* result = XmlStylevmEvaluateXPath(run.vm, code, 1, 1, root);
      // A failed evaluation is a failed run.
      if (result == nullptr && run.status == 0) run.status = XMLERR_XPATH_EVAL;
      PrintResult(run.ctx, run.vm, result);
      return;
    }
    case Action::WriteBytecode:
      return;
  }
  if (run.status == 0 && s.output == Output::Tree) {
    fflush(stdout);
    run.status = LpxPrintStream(stdout, XmlStylevmGetOutputDom(run.vm), 4, 0);
  }
}

}  // namespace

int StylevmMain(int argc, char** argv) {
  Settings s;
  if (!ParseCommandLine(argc, argv, &s)) {
    PrintUsage();
    return 0;
  }
  Run run;
  run.ctx = XmlCreateNew(&run.status, "stylevm", nullptr, nullptr, nullptr, "data_encoding", s.data_encoding,
                         "default_input_encoding", s.input_encoding, nullptr);
  if (run.ctx == nullptr) {
    printf("Failed to create xctx: %d\n", static_cast<int>(run.status));
    return 1;
  }
  run.mem = DrxMemInit(nullptr, nullptr, nullptr);
  WholeFile file(run.mem);
  run.file = &file;
  if (s.compile != Compile::None) {
    run.comp = XmlStylevmCreateComp(run.ctx);
    if (run.comp == nullptr) {
      fputs("Failed to create Compiler", stdout);
      run.Release();
      return 1;
    }
  }
  if (s.Transforms()) {
    run.vm = XmlStylevmCreate(run.ctx, "VMStack", 64, "NodeStack", 2048, "StringStack", 2048, "xmldefault",
                              s.xml_default, nullptr);
    if (run.vm == nullptr) {
      fputs("Failed to create VM", stdout);
      run.Release();
      return 1;
    }
  }
  // Relative names must not resolve against another directory than the
  // one named (nor byte code be written there): a directory that cannot be
  // entered fails the run.
  if (s.directory != nullptr && _chdir(s.directory) != 0) {
    printf("Cannot change to working directory '%s'.\n", s.directory);
    run.Release();
    return 1;
  }

  const unsigned char* code = nullptr;
  if (s.compile != Compile::None) {
    code = CompileSource(s, argv, run);
    if (run.status != 0) {
      printf("Failed to Compile: %u\n", run.status);
      run.Release();
      return 1;
    }
  }
  XmlStatus length_status = 0;
  uint32_t length = XmlStylevmGetBytecodeLength(code, &length_status);

  if (!s.Transforms()) {
    std::string name = BytecodeFileName(s.operand1);
    // By URI, the stylesheet is the file the URI names: "x.stylevm#top"
    // and "x.styl%65vm" both read x.stylevm.
    const bool itself = s.compile != Compile::XPathText &&
                        (common::IsSameFile(name, std::string(s.operand1)) ||
                         (s.compile == Compile::Uri && IsFileTheUriNames(name.c_str(), s.operand1)));
    if (itself) {
      // The stylesheet named so that its byte code would replace it
      // (x.stylevm, X.STYLEVM, a link to it...): it is kept.
      printf("Byte code not written: %s is the stylesheet itself\n", name.c_str());
      run.status = XMLERR_OUTPUT;
    } else if (!WriteBytecodeFile(name, code, length)) {
      // A byte-code file that cannot be opened or written is a failed run.
      run.status = XMLERR_OUTPUT;
    }
  } else {
    Configure(s, run, code, length);
    Act(s, run, code);
  }
  XmlStatus status = run.status;
  // Results that did not reach standard output are a failed run.
  if (!xmltext::OutputIntact() && status == 0) status = XMLERR_OUTPUT;
  run.Release();
  return status != 0 ? 1 : 0;
}

}  // namespace stylevm

// xform: applies a stylesheet to an instance document with the XML
// library's XSLT processor; stream, event-trace or tree output; XPath test.
#include <direct.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "arg_text.h"
#include "drxxml.h"
#include "sax_trace.h"
#include "settings.h"
#include "stream_output.h"
#include "text_out.h"
#include "xpath_test.h"

namespace xform {

namespace {

// Gives the encoding name that replaces the data encoding when a stylesheet is given: mode 0 is
// US-ASCII, 1 UTF-8, 2 UTF-16, and any other mode yields null, which is then passed on to
// XmlCreateNew as the data encoding.
const char* EncodingOfMode(int mode) {
  switch (mode) {
    case 0: return "US-ASCII";
    case 1: return "UTF-8";
    case 2: return "UTF-16";
    default: return nullptr;
  }
}

// Exit status of a failed run: with the zero setting, failures still end with status 0, so only
// the printed messages tell them apart from success.
int RunFailure(const Settings& s) { return s.zero ? 0 : 1; }

// The place of an argument the switch parser kept a pointer to.
int IndexOf(int argc, char** argv, const char* arg) {
  // Compares pointers, not text, so it finds the exact argv entry the parser kept; an equal string
  // held elsewhere does not match and gives -1.
  for (int i = 0; i < argc; ++i) {
    if (argv[i] == arg) return i;
  }
  return -1;
}

}  // namespace

int XformMain(int argc, char** argv) {
  Settings s;
  int rc = ParseCommandLine(argc, argv, &s);
  // A non-negative result means the parser already finished the run (for example after printing
  // usage) and is the exit code; only a negative result goes on.
  if (rc >= 0) return rc;
  const char* prog = argc > 0 ? argv[0] : "xform";

  // Operands.
  const char* stylesheet = nullptr;
  const char* instance = nullptr;
  // Without an XPath both operands are needed; with one, a single operand is the instance for the
  // XPath test alone, and two name a stylesheet and an instance.
  if (s.xpath == nullptr) {
    if (s.operands.size() != 2) {
      fputs("Expecting stylesheet and instance.\n", stdout);
      PrintUsage(prog, 1);
      return 1;
    }
    stylesheet = s.operands[0];
    instance = s.operands[1];
  } else if (s.operands.empty()) {
    fputs("Missing <doc file>\n", stdout);
    return 1;
  } else if (s.operands.size() == 1) {
    instance = s.operands[0];
  } else {
    stylesheet = s.operands[0];
    instance = s.operands[1];
  }

  if (s.debug >= 1) fputs("---------- XSL ----------\n", stdout);
  // The data encoding falls back to the input encoding, but only for the XPath-only path: a
  // stylesheet replaces it below with the mode's name, even a null one.
  const char* data_encoding = s.data_encoding != nullptr ? s.data_encoding : s.input_encoding;
  if (s.directory != nullptr) {
    if (s.debug >= 3) {
      printf("Changing to working directory '%s'.\n", s.directory);
      fflush(stdout);
    }
    // Relative names must not resolve against another directory than the
    // one named: a directory that cannot be entered fails the run.
    if (_chdir(s.directory) != 0) {
      printf("Cannot change to working directory '%s'.\n", s.directory);
      return RunFailure(s);
    }
  }
  if (stylesheet != nullptr) data_encoding = EncodingOfMode(s.encoding_mode);

  XmlStatus status = 0;
  XmlCtx* ctx = XmlCreateNew(&status, "xmltest", nullptr, nullptr, nullptr, "default_input_encoding",
                             s.input_encoding, "data_encoding", data_encoding, "error_language", s.language,
                             nullptr);
  if (ctx == nullptr) {
    printf("Failed to create XML context, error %u\n", status);
    return 1;
  }
  // The library takes texts in UTF-8 (or the data encoding), never in the
  // ANSI bytes the runtime made of the command line.
  std::string xpath;
  // The argument's index lets ArgumentText work from its place on the command line; a text that
  // cannot be converted is reported as a bad value.
  if (s.xpath != nullptr && !xmltext::ArgumentText(IndexOf(argc, argv, s.xpath), s.xpath, data_encoding, &xpath)) {
    printf("XPath expression parse failed, error %u\n", static_cast<unsigned>(XMLERR_BAD_VALUE));
    return 1;
  }
  std::vector<std::pair<std::string, std::string>> params;
  bool params_ok = true;
  for (const auto& param : s.params) {
    std::string name, value;
    // Once a conversion fails, params_ok stays false and the short-circuit skips later
    // conversions, yet every pair is still pushed, so params and s.params keep the same indices
    // for the error message below.
    params_ok = params_ok && xmltext::ArgumentText(IndexOf(argc, argv, param.first), param.first, data_encoding, &name) &&
                xmltext::ArgumentText(IndexOf(argc, argv, param.second), param.second, data_encoding, &value);
    params.emplace_back(name, value);
  }
  // With no stylesheet only the XPath test runs, with no processor.
  if (stylesheet == nullptr) return XformXPathTest(ctx, nullptr, xpath.c_str(), instance, s.precision);

  XmlDoc* style_doc = XmlLoadDom(ctx, &status, "file", stylesheet, "validate", 1, "warn_duplicate_entity", 1,
                                 "discard_whitespace", s.discard_whitespace, nullptr);
  XmlXslProc* proc = XmlXslCreate(ctx, style_doc, s.base_uri, &status);
  if (proc == nullptr) {
    printf("Failed to create XSL context, error %u\n", status);
    return 1;
  }

  SaxPrintContext trace{ctx, 0};
  // Trace output is handed the address of trace, a local that lives until XformMain returns; tree
  // mode sets its output per run below instead.
  if (s.output == OutputMode::Trace) XmlXslSetOutputSax(proc, &TracePrinters(), &trace);
  else if (s.output == OutputMode::Stream) XmlXslSetOutputStream(proc, &StdoutStreamCallbacks());

  XmlDoc* instance_doc = XmlLoadDom(ctx, &status, "file", instance, "validate", 1, "warn_duplicate_entity", 1,
                                    "discard_whitespace", s.discard_whitespace, nullptr);

  std::vector<XmlDoc*> results;
  // An iteration count of 0 still gives one run.
  unsigned runs = s.iterations == 0 ? 1 : s.iterations;
  for (unsigned run = 0; run < runs; ++run) {
    XmlDoc* result = nullptr;
    // Each tree-mode run gets a fresh result document, kept in results so all are freed at the
    // end.
    if (s.output == OutputMode::Tree) {
      result = ctx->ctxops->DocumentCreate(ctx, nullptr, nullptr, nullptr, &status);
      results.push_back(result);
      XmlXslSetOutputDom(proc, result);
    }
    if (!params.empty()) {
      // All parameters are reset before each run's settings, so every run starts from the same
      // set.
      status = XmlXslResetAllParams(proc);
      // A text the data encoding cannot hold is refused like one the
      // library refuses.
      if (!params_ok) {
        printf("CXSL Error Setting variables %u\n", static_cast<unsigned>(XMLERR_BAD_VALUE));
        return 1;
      }
      for (size_t i = 0; i < params.size(); ++i) {
        status = XmlXslSetTextParam(proc, params[i].first.c_str(), params[i].second.c_str());
        if (status != 0) {
          printf("CXSL Error Setting variables %u\n", status);
          return 1;
        }
        // Each parameter is read back after being set; a missing or differing text fails the run,
        // naming the parameter as typed on the command line.
        const char* back = XmlXslGetTextParam(proc, params[i].first.c_str());
        if (back == nullptr || params[i].second != back) {
          printf("CXSL Error Getting variable %s\n", s.params[i].first);
          return 1;
        }
      }
    }
    if (s.processor_flag) XmlXslSetFlags(proc, 1);
    status = XmlXslProcess(proc, instance_doc, 1);
    if (status != 0) {
      printf("CXSL Error %u\n", status);
      return RunFailure(s);
    }
    if (s.debug >= 1) fputs("Processing succeeded.\n", stdout);
    if (s.output == OutputMode::Tree) {
      XmlNode* fragment = XmlXslGetOutput(proc);
      if (fragment == nullptr) {
        fputs("CXSL Error retreiving root of result frag\n", stdout);
        // A missing fragment only skips this run's printing; status is still 0 from processing, so
        // the run is not failed for it.
        continue;
      }
      // The fragment is put under a new root element in this run's result document and written to
      // stdout with a 3-space indent.
      XmlNode* root = ctx->domops->DomCreateElement(ctx, result, "root");
      ctx->domops->DomAppendChild(ctx, root, fragment);
      fflush(stdout);
      XmlSaveDom(ctx, &status, root, "stdio", stdout, "indent_step", 3, nullptr);
    }
  }

  bool xpath_failed = false;
  // The XPath test after the transformation gets the processor, unlike the XPath-only path.
  if (s.xpath != nullptr) xpath_failed = XformXPathTest(ctx, proc, xpath.c_str(), instance, s.precision) != 0;

  XmlXslDestroy(proc);
  ctx->ctxops->DocumentFree(ctx, style_doc);
  if (s.output == OutputMode::Tree) {
    ctx->ctxops->DocumentFree(ctx, instance_doc);
    for (XmlDoc* d : results) ctx->ctxops->DocumentFree(ctx, d);
  }
  ctx->ctxops->ContextDestroy(ctx);
  // Output that did not reach standard output is a failed run.
  bool written = xmltext::OutputIntact();
  // status here is the last one set: from XmlSaveDom in tree mode, otherwise from XmlXslProcess.
  if (status != 0 || xpath_failed || !written) return RunFailure(s);
  return 0;
}

}  // namespace xform

int main(int argc, char** argv) { return xform::XformMain(argc, argv); }

// The byte-code format of the virtual machine (described in drxxml.h):
// writing, and reading with every check made before anything runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <libxml/xpath.h>

#include "drxxml.h"

namespace drxxml {

constexpr uint16_t kBytecodeVersion = 1;
constexpr uint16_t kKindStylesheet = 1;
constexpr uint16_t kKindXPath = 2;
constexpr uint32_t kHeaderSize = 40;
constexpr uint32_t kNoString = 0xFFFFFFFFu;
constexpr uint32_t kMaxModules = 4096;
// The stack XPath byte code is evaluated on: the machine runs each
// evaluation on a thread of this size, and so does the native fuzz
// target (whose sanitizers make every frame larger).
constexpr size_t kEvaluatorStack = 8u << 20;
// Predicates and function arguments nested inside each other, at most.
// The compiler stops below this (it allows 5000 levels of its own count
// and counts 10 for each expression it enters); this many, together with
// the 5000 steps deep at which the engine stops a flat chain, take about
// 1.5 MiB of the evaluator's stack.
constexpr uint32_t kMaxXPathNesting = 500;

uint32_t Crc32(const unsigned char* p, size_t n);

struct Module {
  std::string uri;
  std::string text;
};

struct XPathCode {
  std::string source;
  std::vector<std::pair<std::string, std::string>> ns;  // prefix, uri
  xmlXPathCompExprPtr comp = nullptr;                    // owned by the holder
};

// Compiled XPath to byte code (the expression is compiled here).
XmlStatus EncodeXPath(const char* expr, const char** nsmap, std::string* out);
// A stylesheet image of checked modules (module 0 is the main one).
std::string EncodeStylesheet(const std::vector<Module>& modules, uint32_t flags);

// Checks the header and the checksum; gives kind and flags.
XmlStatus CheckHeader(const unsigned char* bc, size_t len, uint16_t* kind, uint32_t* flags);
// Full decoding: every structure is checked; the XPath steps are rebuilt.
XmlStatus DecodeXPath(const unsigned char* bc, size_t len, XPathCode* out);
XmlStatus DecodeStylesheet(const unsigned char* bc, size_t len, std::vector<Module>* modules, uint32_t* flags);

}  // namespace drxxml

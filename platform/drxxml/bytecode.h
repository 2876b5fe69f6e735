// The byte-code format of the virtual machine (described in drxxml.h):
// writing, and reading with every check made before anything runs.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <libxml/xpath.h>

#include "drxxml.h"

namespace drxxml {

// Format versions: XPath code keeps fixed-size step records; stylesheet
// images (from version 3) store their steps in a compact form.
constexpr uint16_t kBytecodeVersion = 2;
constexpr uint16_t kImageVersion = 3;
constexpr uint16_t kKindStylesheet = 1;
constexpr uint16_t kKindXPath = 2;
constexpr uint32_t kHeaderSize = 40;
constexpr uint32_t kNoString = 0xFFFFFFFFu;
constexpr uint32_t kMaxModules = 4096;
// Elements nested in a module, at most: the parser's own limit (it takes
// an element under as many as 256 open ones, so 257 deep).
constexpr uint32_t kMaxTreeDepth = 257;
// The stack the nesting bound below is sized for: the native fuzz target
// evaluates on a thread of this size (its sanitizers make every frame
// larger); the machine evaluates on the library's deep stack, which is
// larger still.
constexpr size_t kEvaluatorStack = 8u << 20;
// Predicates and function arguments nested inside each other, at most.
// The compiler stops below this (it allows 5000 levels of its own count
// and counts 10 for each expression it enters); this many, together with
// the 5000 steps deep at which the engine stops a flat chain, take about
// 1.5 MiB of the evaluator's stack.
constexpr uint32_t kMaxXPathNesting = 500;

uint32_t Crc32(const unsigned char* p, size_t n);

// A stylesheet module's tree as the image keeps it: what the parser made
// of the source (entities replaced, defaulted attributes added), so that
// a load neither parses XML nor reads anything the source referred to.
// Nodes are in document order, each element followed by its children.
struct TreeNode {
  uint8_t type = 0;              // XML_ELEMENT_NODE, XML_TEXT_NODE, XML_PI_NODE or XML_COMMENT_NODE
  uint32_t line = 0;             // 0 unless compiled with the debug flag
  uint32_t name = kNoString;     // element: local name; PI: target
  uint32_t prefix = kNoString;   // element
  uint32_t content = kNoString;  // text, comment, PI data
  uint32_t first_ns = 0, ns_count = 0;      // namespace declarations in Module::ns
  uint32_t first_attr = 0, attr_count = 0;  // attributes in Module::attrs
  uint32_t children = 0;
};
struct TreeNs {
  uint32_t prefix, uri;  // prefix kNoString: the default namespace
};
struct TreeAttr {
  uint32_t name, prefix, value;
};
struct Module {
  std::string uri;
  uint32_t uri_string = kNoString;  // its index among the image's strings
  std::vector<TreeNode> nodes;
  std::vector<TreeNs> ns;
  std::vector<TreeAttr> attrs;
};

// An XPath step program that libxslt compiled for the stylesheet, kept
// so that a load hands it back instead of compiling the text again.
struct XPathStep {
  uint8_t op = 0, kind = 0;
  int32_t ch1 = -1, ch2 = -1, value = 0, value2 = 0, value3 = 0;
  uint64_t payload = 0;  // name or literal string index, number bits, boolean
  uint32_t second = kNoString;
};
struct StoredXPath {
  uint32_t expr = kNoString;
  int32_t flags = 0;
  int32_t last = 0;
  std::vector<XPathStep> steps;
};

// Everything a stylesheet image holds. Strings are shared by index.
struct StyleImage {
  uint32_t flags = 0;
  std::vector<std::string> strings;
  std::vector<Module> modules;  // module 0 is the main one
  std::vector<StoredXPath> xpaths;

  uint32_t Intern(const char* s);  // index of s, added once (kNoString for NULL)
  const char* Text(uint32_t idx) const { return idx == kNoString ? nullptr : strings[idx].c_str(); }

 private:
  std::map<std::string, uint32_t> index_;
};

// A stylesheet image as loaded: its checked bytes, read where they are
// (they must stay while the image is used), and where each module's tree
// and each step program lie in them.
struct LoadedModule {
  std::string uri;
  size_t at = 0;       // the first node's record
  uint32_t nodes = 0;
};
struct LoadedXPath {
  uint32_t expr = kNoString;
  int32_t flags = 0;
  int32_t last = 0;
  uint32_t steps = 0;
  size_t at = 0;       // the first step's record
};
struct LoadedImage {
  uint32_t flags = 0;
  const unsigned char* base = nullptr;
  size_t size = 0;
  std::vector<uint32_t> strings;  // where each string's text starts
  std::vector<LoadedModule> modules;  // module 0 is the main one
  std::vector<LoadedXPath> xpaths;

  const char* Text(uint32_t idx) const {
    return idx == kNoString ? nullptr : reinterpret_cast<const char*>(base) + strings[idx];
  }
};

// Records the parsed tree of a module (false: a node the image cannot keep).
bool CaptureModule(xmlDocPtr doc, const std::string& uri, bool lines, StyleImage* image);
// Rebuilds a module's tree in the given dictionary (NULL on failure).
xmlDocPtr BuildModule(const LoadedImage& image, const LoadedModule& m, xmlDictPtr dict);
// Records a step program libxslt compiled (expressions kept in libxml2's
// streaming form have no steps and are not recorded).
void StoreXPath(StyleImage* image, const xmlChar* expr, int flags, xmlXPathCompExprPtr comp);
// The stored program rebuilt for libxslt's dictionary (NULL on failure).
xmlXPathCompExprPtr SupplyXPath(const LoadedImage& image, const LoadedXPath& x, xmlDictPtr dict);

struct XPathCode {
  std::string source;
  std::vector<std::pair<std::string, std::string>> ns;  // prefix, uri
  xmlXPathCompExprPtr comp = nullptr;                    // owned by the holder
};

// Compiled XPath to byte code (the expression is compiled here).
XmlStatus EncodeXPath(const char* expr, const char** nsmap, std::string* out);
// A stylesheet image.
std::string EncodeStylesheet(const StyleImage& image);

// Checks the header and the checksum; gives kind and flags.
XmlStatus CheckHeader(const unsigned char* bc, size_t len, uint16_t* kind, uint32_t* flags);
// Full decoding: every structure is checked; the XPath steps are rebuilt.
XmlStatus DecodeXPath(const unsigned char* bc, size_t len, XPathCode* out);
// The image keeps pointing into bc.
XmlStatus DecodeStylesheet(const unsigned char* bc, size_t len, LoadedImage* image);

}  // namespace drxxml

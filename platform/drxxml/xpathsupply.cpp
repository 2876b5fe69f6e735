// libxslt compiles each XPath expression of a stylesheet (selects, tests,
// keys, the predicates of match patterns, attribute value templates)
// through libxml2's xmlXPathCtxtCompile. The library is linked with that
// call wrapped (-Wl,--wrap=xmlXPathCtxtCompile, see CMakeLists.txt):
// while a stylesheet compiles for an image, every step program is
// recorded in it; while an image loads, the stored programs are handed
// back instead of the texts being compiled again. At any other time the
// call goes straight through.
#include "xpathsupply.h"

#include <string>
#include <unordered_map>

extern "C" xmlXPathCompExprPtr __real_xmlXPathCtxtCompile(xmlXPathContextPtr ctxt, const xmlChar* str);

namespace drxxml {

namespace {

struct Supply {
  StyleImage* recording = nullptr;
  const StyleImage* serving = nullptr;
  std::unordered_map<std::string, const StoredXPath*> stored;  // by flags and text
};
Supply g_supply;

std::string Key(int flags, const xmlChar* str) {
  return std::to_string(flags) + ':' + reinterpret_cast<const char*>(str);
}

}  // namespace

XPathRecording::XPathRecording(StyleImage* image) { g_supply.recording = image; }
XPathRecording::~XPathRecording() {
  g_supply.recording = nullptr;
  g_supply.stored.clear();
}

XPathServing::XPathServing(const StyleImage& image) {
  g_supply.serving = &image;
  g_supply.stored.reserve(image.xpaths.size());
  for (const StoredXPath& x : image.xpaths) g_supply.stored.emplace(Key(x.flags, BAD_CAST image.Text(x.expr)), &x);
}
XPathServing::~XPathServing() {
  g_supply.serving = nullptr;
  g_supply.stored.clear();
}

}  // namespace drxxml

using drxxml::g_supply;

extern "C" xmlXPathCompExprPtr __wrap_xmlXPathCtxtCompile(xmlXPathContextPtr ctxt, const xmlChar* str) {
  if (str == nullptr || (g_supply.recording == nullptr && g_supply.serving == nullptr))
    return __real_xmlXPathCtxtCompile(ctxt, str);
  const int flags = ctxt != nullptr ? ctxt->flags : 0;
  const std::string key = drxxml::Key(flags, str);
  if (g_supply.serving != nullptr) {
    auto it = g_supply.stored.find(key);
    if (it != g_supply.stored.end()) {
      xmlXPathCompExprPtr comp = drxxml::SupplyXPath(*g_supply.serving, *it->second, ctxt != nullptr ? ctxt->dict : nullptr);
      if (comp != nullptr) return comp;
    }
    return __real_xmlXPathCtxtCompile(ctxt, str);
  }
  xmlXPathCompExprPtr comp = __real_xmlXPathCtxtCompile(ctxt, str);
  if (comp != nullptr && g_supply.stored.find(key) == g_supply.stored.end()) {
    size_t before = g_supply.recording->xpaths.size();
    drxxml::StoreXPath(g_supply.recording, str, flags, comp);
    if (g_supply.recording->xpaths.size() > before) g_supply.stored.emplace(key, nullptr);
  }
  return comp;
}

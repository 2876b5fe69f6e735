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
#include <cstring>
#include <unordered_set>

extern "C" xmlXPathCompExprPtr __real_xmlXPathCtxtCompile(xmlXPathContextPtr ctxt, const xmlChar* str);

namespace drxxml {

namespace {

uint64_t Hash(int flags, const char* s) {
  uint64_t h = 1469598103934665603ull ^ static_cast<uint32_t>(flags);
  for (; *s != 0; ++s) h = (h ^ static_cast<unsigned char>(*s)) * 1099511628211ull;
  return h;
}

// The programs of the image being loaded, by flags and text: open
// addressing over indices into the image's list, so that a look-up
// neither allocates nor copies the text.
class ServedTable {
 public:
  void Fill(const LoadedImage& image) {
    image_ = &image;
    size_t n = 16;
    while (n < 2 * image.xpaths.size()) n *= 2;
    slots_.assign(n, kEmpty);
    for (uint32_t i = 0; i < image.xpaths.size(); ++i) {
      const LoadedXPath& x = image.xpaths[i];
      size_t at = Hash(x.flags, image.Text(x.expr)) & (n - 1);
      while (slots_[at] != kEmpty) {
        if (Same(slots_[at], x.flags, image.Text(x.expr))) break;  // the first one serves
        at = (at + 1) & (n - 1);
      }
      if (slots_[at] == kEmpty) slots_[at] = i;
    }
  }
  void Clear() {
    image_ = nullptr;
    slots_.clear();
    slots_.shrink_to_fit();
  }
  const LoadedXPath* Find(int flags, const char* text) const {
    if (image_ == nullptr || slots_.empty()) return nullptr;
    const size_t mask = slots_.size() - 1;
    for (size_t at = Hash(flags, text) & mask; slots_[at] != kEmpty; at = (at + 1) & mask) {
      if (Same(slots_[at], flags, text)) return &image_->xpaths[slots_[at]];
    }
    return nullptr;
  }
  const LoadedImage* image() const { return image_; }

 private:
  static constexpr uint32_t kEmpty = 0xFFFFFFFFu;
  bool Same(uint32_t i, int flags, const char* text) const {
    const LoadedXPath& x = image_->xpaths[i];
    return x.flags == flags && strcmp(image_->Text(x.expr), text) == 0;
  }
  const LoadedImage* image_ = nullptr;
  std::vector<uint32_t> slots_;
};

struct Supply {
  StyleImage* recording = nullptr;
  std::unordered_set<std::string> recorded;  // flags and text
  ServedTable serving;
};
Supply g_supply;

std::string Key(int flags, const xmlChar* str) {
  return std::to_string(flags) + ':' + reinterpret_cast<const char*>(str);
}

}  // namespace

XPathRecording::XPathRecording(StyleImage* image) { g_supply.recording = image; }
XPathRecording::~XPathRecording() {
  g_supply.recording = nullptr;
  g_supply.recorded.clear();
}

XPathServing::XPathServing(const LoadedImage& image) { g_supply.serving.Fill(image); }
XPathServing::~XPathServing() { g_supply.serving.Clear(); }

}  // namespace drxxml

using drxxml::g_supply;

extern "C" xmlXPathCompExprPtr __wrap_xmlXPathCtxtCompile(xmlXPathContextPtr ctxt, const xmlChar* str) {
  if (str == nullptr || (g_supply.recording == nullptr && g_supply.serving.image() == nullptr))
    return __real_xmlXPathCtxtCompile(ctxt, str);
  const int flags = ctxt != nullptr ? ctxt->flags : 0;
  if (g_supply.serving.image() != nullptr) {
    const drxxml::LoadedXPath* x = g_supply.serving.Find(flags, reinterpret_cast<const char*>(str));
    if (x != nullptr) {
      xmlXPathCompExprPtr comp = drxxml::SupplyXPath(*g_supply.serving.image(), *x, ctxt != nullptr ? ctxt->dict : nullptr);
      if (comp != nullptr) return comp;
    }
    return __real_xmlXPathCtxtCompile(ctxt, str);
  }
  xmlXPathCompExprPtr comp = __real_xmlXPathCtxtCompile(ctxt, str);
  const std::string key = drxxml::Key(flags, str);
  if (comp != nullptr && g_supply.recorded.find(key) == g_supply.recorded.end()) {
    size_t before = g_supply.recording->xpaths.size();
    drxxml::StoreXPath(g_supply.recording, str, flags, comp);
    if (g_supply.recording->xpaths.size() > before) g_supply.recorded.insert(key);
  }
  return comp;
}

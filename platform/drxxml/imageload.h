// Where libxslt takes stylesheet modules (and the documents a
// transformation reads) from, and the load of a stylesheet image into
// libxslt's structures. Free of the system's headers, so that the whole
// load path builds natively for fuzzing.
#pragma once

#include <libxslt/documents.h>

#include "bytecode.h"

namespace drxxml {

class ModuleSource {
 public:
  virtual ~ModuleSource() = default;
  // The document for uri; `others` is the loader that was in place.
  virtual xmlDocPtr Load(const xmlChar* uri, xmlDictPtr dict, int options, void* ctxt, xsltLoadType type,
                         xsltDocLoaderFunc others) = 0;
};

// While alive, libxslt's loader asks `source`.
class LoaderScope {
 public:
  explicit LoaderScope(ModuleSource* source);
  ~LoaderScope();
  LoaderScope(const LoaderScope&) = delete;
  LoaderScope& operator=(const LoaderScope&) = delete;
};

// The modules of a loaded image: a stylesheet module, or a document a
// transformation reads that is one of them (document('') is the
// stylesheet itself). An image holds every module it needs.
class ImageSource : public ModuleSource {
 public:
  explicit ImageSource(const LoadedImage& image) : image_(image) {}
  xmlDocPtr Load(const xmlChar* uri, xmlDictPtr dict, int options, void* ctxt, xsltLoadType type,
                 xsltDocLoaderFunc others) override;

 private:
  const LoadedImage& image_;
};

// xsl:strip-space elements="*" in the main module, after its imports; a
// simplified stylesheet becomes the stylesheet it stands for first.
void InsertStripSpace(xmlDocPtr doc);

// Compiles a stylesheet document (taken over; freed on failure).
// NULL with XMLERR_XSL_COMPILE when libxslt rejects it.
xsltStylesheetPtr CompileStyle(xmlDocPtr doc, XmlStatus* st);

// Compiles a checked image: its trees are rebuilt and its XPath handed back.
xsltStylesheetPtr LoadImage(const LoadedImage& image, XmlStatus* st);

}  // namespace drxxml

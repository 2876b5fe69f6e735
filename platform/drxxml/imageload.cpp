// Stylesheet modules for libxslt's loader, and the load of an image.
#include "imageload.h"

#include <libxslt/xslt.h>
#include <libxslt/xsltutils.h>

#include "xpathsupply.h"

namespace drxxml {

namespace {

// Loader state sits in one global, so each LoaderScope overwrites both fields and its destructor
// resets them to null.
struct LoaderState {
  ModuleSource* source = nullptr;
  xsltDocLoaderFunc previous = nullptr;
};
LoaderState g_loader;

// This is the callback libxslt calls for every load. With no source it defers to the saved loader,
// or gives NULL when there is none. Otherwise the source decides, and it gets the saved loader for
// what it does not hold.
xmlDocPtr Loader(const xmlChar* uri, xmlDictPtr dict, int options, void* ctxt, xsltLoadType type) {
  if (g_loader.source == nullptr) {
    return g_loader.previous != nullptr ? g_loader.previous(uri, dict, options, ctxt, type) : nullptr;
  }
  return g_loader.source->Load(uri, dict, options, ctxt, type, g_loader.previous);
}

void SetStatus(XmlStatus* st, XmlStatus v) {
  if (st != nullptr) *st = v;
}

}  // namespace

LoaderScope::LoaderScope(ModuleSource* source) {
  // The saved loader is always libxslt's default loader, and the destructor puts that same default
  // back.
  g_loader.previous = xsltDocDefaultLoader;
  g_loader.source = source;
  xsltSetLoaderFunc(Loader);
}

LoaderScope::~LoaderScope() {
  xsltSetLoaderFunc(g_loader.previous);
  // After the reset, a stray Loader call forwards to nothing and returns NULL.
  g_loader = LoaderState{};
}

xmlDocPtr ImageSource::Load(const xmlChar* uri, xmlDictPtr dict, int options, void* ctxt, xsltLoadType type,
                            xsltDocLoaderFunc others) {
  const char* u = reinterpret_cast<const char*>(uri);
  // Stylesheet loads (imports and includes) start at index 1, so they never yield module 0, the
  // main module LoadImage builds. Other loads, such as document(''), can match module 0.
  for (size_t i = type == XSLT_LOAD_STYLESHEET ? 1 : 0; i < image_.modules.size(); ++i) {
    // Each match builds a fresh tree from the image in the caller's dictionary.
    if (image_.modules[i].uri == u) return BuildModule(image_, image_.modules[i], dict);
  }
  // A stylesheet module missing from the image fails here. Only documents a transformation reads
  // fall through to the saved loader.
  if (type == XSLT_LOAD_STYLESHEET || others == nullptr) return nullptr;
  return others(uri, dict, options, ctxt, type);
}

namespace {

bool IsXslt(xmlNodePtr n, const char* name) {
  return n->type == XML_ELEMENT_NODE && n->ns != nullptr && xmlStrEqual(n->ns->href, XSLT_NAMESPACE) &&
         xmlStrEqual(n->name, BAD_CAST name);
}

// A simplified stylesheet (a literal result element with xsl:version) as
// the stylesheet it stands for: one template for "/" holding the element.
// NULL when the root is neither.
xmlNodePtr AsStylesheet(xmlDocPtr doc, xmlNodePtr root) {
  // An XSLT-namespace root other than stylesheet or transform is not a simplified stylesheet.
  if (root->ns != nullptr && xmlStrEqual(root->ns->href, XSLT_NAMESPACE)) return nullptr;
  // The copied version is set on the new stylesheet element, then freed.
  xmlChar* version = xmlGetNsProp(root, BAD_CAST "version", XSLT_NAMESPACE);
  if (version == nullptr) return nullptr;
  xmlNodePtr sheet = xmlNewDocNode(doc, nullptr, BAD_CAST "stylesheet", nullptr);
  xmlNsPtr ns = xmlNewNs(sheet, XSLT_NAMESPACE, BAD_CAST "xsl");
  xmlSetNs(sheet, ns);
  xmlSetProp(sheet, BAD_CAST "version", version);
  xmlFree(version);
  xmlNodePtr tmpl = xmlNewDocNode(doc, ns, BAD_CAST "template", nullptr);
  xmlSetProp(tmpl, BAD_CAST "match", BAD_CAST "/");
  xmlAddChild(sheet, tmpl);
  // The old root must be unlinked before xmlAddChild moves it under the template.
  xmlDocSetRootElement(doc, sheet);  // unlinks the element
  xmlAddChild(tmpl, root);
  return sheet;
}

}  // namespace

void InsertStripSpace(xmlDocPtr doc) {
  xmlNodePtr root = xmlDocGetRootElement(doc);
  if (root == nullptr) return;
  if (!IsXslt(root, "stylesheet") && !IsXslt(root, "transform")) {
    root = AsStylesheet(doc, root);
    if (root == nullptr) return;  // not a stylesheet: its compile says why
  }
  // The new element takes the root's XSLT namespace, so it needs no prefix of its own.
  xmlNodePtr strip = xmlNewDocNode(doc, root->ns, BAD_CAST "strip-space", nullptr);
  xmlSetProp(strip, BAD_CAST "elements", BAD_CAST "*");
  // Imports come first: the element goes after the last of them.
  xmlNodePtr last_import = nullptr;
  // For children import, import, template, strip-space lands after the second import. With no
  // imports it goes before the first child, and into an empty root it goes as the sole child.
  for (xmlNodePtr c = root->children; c != nullptr; c = c->next) {
    if (IsXslt(c, "import")) last_import = c;
  }
  if (last_import != nullptr) xmlAddNextSibling(last_import, strip);
  else if (root->children != nullptr) xmlAddPrevSibling(root->children, strip);
  else xmlAddChild(root, strip);
}

xsltStylesheetPtr CompileStyle(xmlDocPtr doc, XmlStatus* st) {
  xsltStylesheetPtr style = xsltParseStylesheetDoc(doc);
  // On NULL the document is still owned here and is freed.
  if (style == nullptr) {
    xmlFreeDoc(doc);
    SetStatus(st, XMLERR_XSL_COMPILE);
    return nullptr;
  }
  // libxslt can return a stylesheet while counting errors; any count is treated as failure.
  if (style->errors != 0) {
    xsltFreeStylesheet(style);  // frees the document with it
    SetStatus(st, XMLERR_XSL_COMPILE);
    return nullptr;
  }
  SetStatus(st, XMLERR_OK);
  return style;
}

xsltStylesheetPtr LoadImage(const LoadedImage& image, XmlStatus* st) {
  // Each load gets a fresh dictionary shared by the rebuilt main document.
  xmlDictPtr dict = xmlDictCreate();
  if (dict == nullptr) { SetStatus(st, XMLERR_NO_MEMORY); return nullptr; }
  xmlDocPtr doc = BuildModule(image, image.modules[0], dict);
  xmlDictFree(dict);  // the document holds it
  if (doc == nullptr) { SetStatus(st, XMLERR_BYTECODE); return nullptr; }
  // Strip-space is inserted only when the flags have bit value 2 set.
  if (image.flags & 2) InsertStripSpace(doc);
  ImageSource source(image);
  // The source and loader scope live across CompileStyle, so imports resolve from the image. Once
  // the function returns they are destroyed, and the default loader comes back.
  LoaderScope loader(&source);
  XPathServing xpath(image);
  return CompileStyle(doc, st);
}

}  // namespace drxxml

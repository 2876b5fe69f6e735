// The operations behind the context's tables, and the release of what a
// context still owns when it is destroyed.
#pragma once

#include "internal.h"

namespace drxxml {

void ContextDestroy(XmlCtx* ctx);
XmlDoc* DocumentCreate(XmlCtx* ctx, const char* nsuri, const char* qname, XmlNode* doctype, XmlStatus* st);
void DocumentFree(XmlCtx* ctx, XmlDoc* doc);

XmlNode* DomDocumentElement(XmlCtx* ctx, XmlDoc* doc);
XmlNode* DomCreateElement(XmlCtx* ctx, XmlDoc* doc, const XmlText* qname);
const XmlText* DomNodeName(XmlCtx* ctx, XmlNode* node);
int DomNodeType(XmlCtx* ctx, XmlNode* node);
const XmlText* DomNodeValue(XmlCtx* ctx, XmlNode* node);
XmlNode* DomAppendChild(XmlCtx* ctx, XmlNode* parent, XmlNode* child);
XmlNode* DomAttrListItem(XmlCtx* ctx, XmlAttrList* list, unsigned index);
unsigned DomAttrListLength(XmlCtx* ctx, XmlAttrList* list);
const XmlText* DomAttrName(XmlCtx* ctx, XmlNode* attr);
const XmlText* DomAttrValue(XmlCtx* ctx, XmlNode* attr);

// Destroys processors, XPath contexts, schema contexts, compilers and
// machines that the caller left under the context.
void DestroyOwned(Ctx* ctx);

}  // namespace drxxml

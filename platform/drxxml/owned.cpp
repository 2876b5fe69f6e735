// Release of what a caller left under a context.
#include "internal.h"
#include "ops.h"

// Destroys the virtual machines, compilers, schema contexts, XPath contexts and processors still
// recorded under a context, in that order, through destroy functions declared here against
// forward-declared types, casting each stored void* back to its kind.
struct XmlXslProc;
struct XmlXPathCtx;
struct XmlSchemaCtx;
struct XmlStylevmComp;
struct XmlStylevm;

namespace drxxml {

void DestroyProc(XmlXslProc* p);
void DestroyXPath(XmlXPathCtx* c);
void DestroySchema(XmlSchemaCtx* s);
void DestroyComp(XmlStylevmComp* c);
void DestroyVm(XmlStylevm* vm);

void DestroyOwned(Ctx* ctx) {
  for (void* p : ctx->owned_vm) DestroyVm(static_cast<XmlStylevm*>(p));
  for (void* p : ctx->owned_comp) DestroyComp(static_cast<XmlStylevmComp*>(p));
  for (void* p : ctx->owned_schema) DestroySchema(static_cast<XmlSchemaCtx*>(p));
  for (void* p : ctx->owned_xpath) DestroyXPath(static_cast<XmlXPathCtx*>(p));
  for (void* p : ctx->owned_procs) DestroyProc(static_cast<XmlXslProc*>(p));
  // The sets are emptied only after every loop has run, so each pointer is destroyed exactly once
  // and none is left behind to be destroyed again.
  ctx->owned_vm.clear();
  ctx->owned_comp.clear();
  ctx->owned_schema.clear();
  ctx->owned_xpath.clear();
  ctx->owned_procs.clear();
}

}  // namespace drxxml

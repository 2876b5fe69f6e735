// placeholder
#include "internal.h"
struct XmlStylevmComp {};
struct XmlStylevm {};
namespace drxxml {
void DestroyComp(XmlStylevmComp* c) { delete c; }
void DestroyVm(XmlStylevm* vm) { delete vm; }
}

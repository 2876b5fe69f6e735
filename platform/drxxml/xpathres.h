// An XPath result copied out of libxml2 (shared by the XPath API and the
// virtual machine).
#pragma once

#include <memory>

#include "internal.h"

namespace drxxml {

struct Result {
  int type = 0;
  int boolean = 0;
  double number = 0.0;
  const XmlText* string = nullptr;
  std::vector<xmlNodePtr> nodes;
  xmlNodePtr fragment = nullptr;
  std::deque<std::string> texts;
  std::vector<std::unique_ptr<xmlNs>> ns_copies;
  Result() = default;
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  ~Result();
};

void CopyResult(Ctx* ctx, xmlXPathObjectPtr o, Result* r);
void RegisterInScope(xmlXPathContextPtr x, xmlNodePtr node);

}  // namespace drxxml

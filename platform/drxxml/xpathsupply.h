// Compiled XPath kept in a stylesheet image (see xpathsupply.cpp).
#pragma once

#include "bytecode.h"

namespace drxxml {

// While alive, libxslt's XPath compiles are recorded in the image.
class XPathRecording {
 public:
  explicit XPathRecording(StyleImage* image);
  ~XPathRecording();
  XPathRecording(const XPathRecording&) = delete;
  XPathRecording& operator=(const XPathRecording&) = delete;
};

// While alive, libxslt gets the image's compiled XPath for the texts it holds.
class XPathServing {
 public:
  explicit XPathServing(const LoadedImage& image);
  ~XPathServing();
  XPathServing(const XPathServing&) = delete;
  XPathServing& operator=(const XPathServing&) = delete;
};

}  // namespace drxxml

// Which reads may use the network. Nothing does by default: the only
// network read is of stylesheet modules under a base URI the caller
// named, while that stylesheet compiles (see NetworkGrant).
#pragma once

#include <string>

namespace drxxml {

// Installs the library's input callbacks (local files; http only under a
// grant), its stylesheet-module loader and its network read check. Once,
// after libxml2 and libxslt are initialised.
void InstallNetworkPolicy();

// While alive, stylesheet modules may be read over http from the
// directory of `base_uri` (when it is an http URI), as far as the
// stylesheet names them by relative references. document() stays local.
class NetworkGrant {
 public:
  explicit NetworkGrant(const char* base_uri);
  ~NetworkGrant();
  NetworkGrant(const NetworkGrant&) = delete;
  NetworkGrant& operator=(const NetworkGrant&) = delete;
  bool active() const { return active_; }

 private:
  bool active_ = false;
};

// Whether `uri` lies in the directory the active grant names.
bool UnderGrant(const std::string& uri);

}  // namespace drxxml

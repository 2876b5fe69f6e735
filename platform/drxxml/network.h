// Which reads may use the network. Nothing does by default: the only
// network read is of stylesheet modules under a base URI the caller
// named, while that stylesheet compiles (see NetworkGrant).
#pragma once

#include <string>
#include <vector>

#include <libxslt/documents.h>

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

// While alive, libxslt's network read check lets the modules of a loaded
// image pass: they come from the image, never from the network.
class ModulesAtHand {
 public:
  explicit ModulesAtHand(const std::vector<std::string>& uris);
  ~ModulesAtHand();
  ModulesAtHand(const ModulesAtHand&) = delete;
  ModulesAtHand& operator=(const ModulesAtHand&) = delete;
};

// Whether `uri` lies in the directory the active grant names.
bool UnderGrant(const std::string& uri);

// Whether a module or document libxslt loads may be read from where `uri`
// says: http only for stylesheet modules under the grant that the
// stylesheet compiling (ctxt) names by a relative reference. A refusal
// is reported.
bool ModuleReadAllowed(const xmlChar* uri, void* ctxt, xsltLoadType type);

// Reads a document by an http URI: one the caller named (`named`: it is
// granted its own directory unless a grant is active, and may be as
// large as a local file), or one under the active grant (a stylesheet
// module: at most 64 MiB).
bool ReadHttp(const char* uri, bool named, std::string* bytes);

}  // namespace drxxml

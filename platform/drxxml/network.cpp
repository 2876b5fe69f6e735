// The network policy of the XML library. libxml2 is built with its HTTP
// client, but no read reaches it unless a NetworkGrant is alive and the
// URI lies in the granted directory: the input callbacks, libxslt's
// network read check and the stylesheet-module loader all ask the grant.
// A module is read over the network only when the stylesheet names it by
// a relative reference; an absolute http URI in a stylesheet, document()
// and everything outside a stylesheet compile stay local.
#include "network.h"

#include <cstdio>

#include <cctype>
#include <cstring>

#include <libxml/nanohttp.h>
#include <libxml/uri.h>
#include <libxml/xmlIO.h>
#include <libxslt/documents.h>
#include <libxslt/security.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include "internal.h"
#include "names.h"

namespace drxxml {

namespace {

// A module larger than this is not a stylesheet anyone meant.
constexpr size_t kMaxNetworkRead = 64u << 20;
// A document the caller names may be as large as a local file the
// parser takes.
constexpr size_t kMaxNamedRead = static_cast<size_t>(kMaxParsed);

struct Grant {
  bool active = false;
  std::string server;  // lower case
  int port = 80;
  std::string dir;     // path up to and with its last '/'
};
Grant g_grant;

xsltDocLoaderFunc g_next_loader = nullptr;

const std::vector<std::string>* g_at_hand = nullptr;  // modules of the image being loaded

// Whether the stylesheet being compiled names `uri` with a relative
// reference in one of its xsl:include or xsl:import elements.
bool NamedRelatively(xsltStylesheetPtr style, const xmlChar* uri) {
  if (style == nullptr || style->doc == nullptr) return false;
  xmlDocPtr doc = style->doc;
  bool found = false;
  xmlNodePtr n = xmlDocGetRootElement(doc);
  while (n != nullptr && !found) {
    if (n->type == XML_ELEMENT_NODE && n->ns != nullptr && xmlStrEqual(n->ns->href, XSLT_NAMESPACE) &&
        (xmlStrEqual(n->name, BAD_CAST "include") || xmlStrEqual(n->name, BAD_CAST "import"))) {
      xmlChar* href = xmlGetNsProp(n, BAD_CAST "href", nullptr);
      xmlURIPtr ref = href != nullptr ? xmlParseURI(reinterpret_cast<const char*>(href)) : nullptr;
      if (ref != nullptr && ref->scheme == nullptr && ref->server == nullptr) {
        xmlChar* base = xmlNodeGetBase(doc, n);
        xmlChar* built = xmlBuildURI(href, base);
        found = built != nullptr && xmlStrEqual(built, uri);
        xmlFree(built);
        xmlFree(base);
      }
      if (ref != nullptr) xmlFreeURI(ref);
      xmlFree(href);
    }
    // Depth first, without recursion.
    if (n->type == XML_ELEMENT_NODE && n->children != nullptr) { n = n->children; continue; }
    while (n != nullptr && n->next == nullptr) n = n->parent != nullptr && n->parent->type == XML_ELEMENT_NODE ? n->parent : nullptr;
    if (n != nullptr) n = n->next;
  }
  return found;
}

void Refuse(const char* what, const char* uri) {
  xmlGenericError(xmlGenericErrorContext, "%s %s refused\n", what, uri);
}

xmlDocPtr PolicyLoader(const xmlChar* uri, xmlDictPtr dict, int options, void* ctxt, xsltLoadType type) {
  if (!ModuleReadAllowed(uri, ctxt, type)) return nullptr;
  return g_next_loader(uri, dict, options, ctxt, type);
}

// libxslt asks this before any non-file read: stylesheet modules (no
// transformation context) under the grant only.
int NetworkReadCheck(xsltSecurityPrefsPtr, xsltTransformContextPtr ctxt, const char* value) {
  if (ctxt != nullptr || value == nullptr) return 0;
  if (g_at_hand != nullptr) {
    for (const std::string& u : *g_at_hand) {
      if (u == value) return 1;
    }
  }
  return UnderGrant(value) ? 1 : 0;
}

struct HttpStream {
  void* http;
  size_t total;
  size_t limit;
};

int HttpMatch(const char* name) { return IsHttp(name) ? 1 : 0; }

HttpStream* OpenHttp(const char* name, size_t limit) {
  if (!UnderGrant(name)) { Refuse("Network read of", name); return nullptr; }
  void* http = xmlNanoHTTPOpen(name, nullptr);
  if (http == nullptr) return nullptr;
  int code = xmlNanoHTTPReturnCode(http);
  const char* moved = xmlNanoHTTPRedir(http);
  if (moved != nullptr && !UnderGrant(moved)) {
    xmlGenericError(xmlGenericErrorContext, "Redirect of %s to %s refused\n", name, moved);
    xmlNanoHTTPClose(http);
    return nullptr;
  }
  if (code < 200 || code > 299) {
    xmlGenericError(xmlGenericErrorContext, "HTTP status %d for %s\n", code, name);
    xmlNanoHTTPClose(http);
    return nullptr;
  }
  return new HttpStream{http, 0, limit};
}

void* HttpOpen(const char* name) { return OpenHttp(name, kMaxNetworkRead); }

int HttpRead(void* c, char* buf, int len) {
  HttpStream* s = static_cast<HttpStream*>(c);
  int n = xmlNanoHTTPRead(s->http, buf, len);
  if (n > 0) {
    s->total += static_cast<size_t>(n);
    if (s->total > s->limit) {
      xmlGenericError(xmlGenericErrorContext, "Network read longer than %u bytes refused\n",
                      static_cast<unsigned>(s->limit));
      return -1;
    }
  }
  return n;
}

int HttpClose(void* c) {
  HttpStream* s = static_cast<HttpStream*>(c);
  xmlNanoHTTPClose(s->http);
  delete s;
  return 0;
}

// Local files as every other read of the library opens them.
int FileMatch(const char*) { return 1; }
void* FileOpen(const char* name) { return OpenLocal(name, Name::DocumentUri); }
int FileRead(void* c, char* buf, int len) {
  FILE* f = static_cast<FILE*>(c);
  if (len <= 0) return 0;
  size_t got = fread(buf, 1, static_cast<size_t>(len), f);
  return got == 0 && ferror(f) ? -1 : static_cast<int>(got);
}
int FileClose(void* c) { return fclose(static_cast<FILE*>(c)) == 0 ? 0 : -1; }

}  // namespace

bool ModuleReadAllowed(const xmlChar* uri, void* ctxt, xsltLoadType type) {
  const char* u = reinterpret_cast<const char*>(uri);
  if (IsHttp(u) && (type != XSLT_LOAD_STYLESHEET || !UnderGrant(u) ||
                    !NamedRelatively(static_cast<xsltStylesheetPtr>(ctxt), uri))) {
    Refuse("Network read of", u);
    return false;
  }
  return true;
}

bool ReadHttp(const char* uri, bool named, std::string* bytes) {
  // A document the caller named: its directory, unless a grant already
  // decides. Any other read only under the active grant.
  NetworkGrant grant(named ? uri : nullptr);
  void* s = OpenHttp(uri, named ? kMaxNamedRead : kMaxNetworkRead);
  if (s == nullptr) return false;
  char buf[65536];
  int n;
  while ((n = HttpRead(s, buf, sizeof buf)) > 0) bytes->append(buf, static_cast<size_t>(n));
  HttpClose(s);
  return n == 0;
}

ModulesAtHand::ModulesAtHand(const std::vector<std::string>& uris) { g_at_hand = &uris; }
ModulesAtHand::~ModulesAtHand() { g_at_hand = nullptr; }

bool UnderGrant(const std::string& uri) {
  if (!g_grant.active) return false;
  std::string server, path;
  int port = 0;
  if (!HttpParts(uri.c_str(), &server, &port, &path)) return false;
  return server == g_grant.server && port == g_grant.port && path.compare(0, g_grant.dir.size(), g_grant.dir) == 0;
}

NetworkGrant::NetworkGrant(const char* base_uri) {
  if (g_grant.active || base_uri == nullptr) return;
  Grant g;
  std::string path;
  if (!HttpParts(base_uri, &g.server, &g.port, &path)) return;
  g.dir = path.substr(0, path.rfind('/') + 1);
  g.active = true;
  g_grant = g;
  active_ = true;
}

NetworkGrant::~NetworkGrant() {
  if (active_) g_grant = Grant{};
}

void InstallNetworkPolicy() {
  // Local files by the library's own rule for names (names.h); http only
  // through the grant (libxml2's own http callbacks are not registered).
  xmlCleanupInputCallbacks();
  xmlRegisterInputCallbacks(FileMatch, FileOpen, FileRead, FileClose);
  xmlRegisterInputCallbacks(HttpMatch, HttpOpen, HttpRead, HttpClose);
  g_next_loader = xsltDocDefaultLoader;
  xsltSetLoaderFunc(PolicyLoader);
  xsltSetSecurityPrefs(xsltGetDefaultSecurityPrefs(), XSLT_SECPREF_READ_NETWORK, NetworkReadCheck);
}

}  // namespace drxxml

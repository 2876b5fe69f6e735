// The network policy of the XML library. libxml2 is built with its HTTP
// client, but no read reaches it unless a NetworkGrant is alive and the
// URI lies in the granted directory: the input callbacks, libxslt's
// network read check and the stylesheet-module loader all ask the grant.
// A module is read over the network only when the stylesheet names it by
// a relative reference; an absolute http URI in a stylesheet, document()
// and everything outside a stylesheet compile stay local.
#include "network.h"

#include <cctype>
#include <cstring>

#include <libxml/nanohttp.h>
#include <libxml/uri.h>
#include <libxml/xmlIO.h>
#include <libxslt/documents.h>
#include <libxslt/security.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

namespace drxxml {

namespace {

// A module larger than this is not a stylesheet anyone meant.
constexpr size_t kMaxNetworkRead = 64u << 20;

struct Grant {
  bool active = false;
  std::string server;  // lower case
  int port = 80;
  std::string dir;     // path up to and with its last '/'
};
Grant g_grant;

xsltDocLoaderFunc g_next_loader = nullptr;

bool IsHttp(const char* uri) { return uri != nullptr && strncasecmp(uri, "http://", 7) == 0; }

std::string Lower(const char* s) {
  std::string out;
  for (; s != nullptr && *s != 0; ++s) out += static_cast<char>(tolower(static_cast<unsigned char>(*s)));
  return out;
}

// The parts of an http URI that decide where it reads from; false when
// it is not one that can be granted (no host, user info, dot segments,
// backslashes or encoded NULs).
bool HttpParts(const char* text, std::string* server, int* port, std::string* path) {
  if (!IsHttp(text) || strchr(text, '\\') != nullptr || strstr(text, "%00") != nullptr) return false;
  xmlURIPtr uri = xmlParseURI(text);
  if (uri == nullptr) return false;
  bool ok = uri->server != nullptr && uri->server[0] != 0 && uri->user == nullptr;
  if (ok) {
    *server = Lower(uri->server);
    *port = uri->port > 0 ? uri->port : 80;
    *path = uri->path != nullptr && uri->path[0] != 0 ? uri->path : "/";
    // The path as the server sees it, segment by segment.
    size_t start = 0;
    while (ok && start <= path->size()) {
      size_t end = path->find('/', start);
      if (end == std::string::npos) end = path->size();
      std::string seg = path->substr(start, end - start);
      if (seg == "." || seg == "..") ok = false;
      start = end + 1;
    }
  }
  xmlFreeURI(uri);
  return ok;
}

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
  const char* u = reinterpret_cast<const char*>(uri);
  if (IsHttp(u) && (type != XSLT_LOAD_STYLESHEET || !UnderGrant(u) ||
                    !NamedRelatively(static_cast<xsltStylesheetPtr>(ctxt), uri))) {
    Refuse("Network read of", u);
    return nullptr;
  }
  return g_next_loader(uri, dict, options, ctxt, type);
}

// libxslt asks this before any non-file read: stylesheet modules (no
// transformation context) under the grant only.
int NetworkReadCheck(xsltSecurityPrefsPtr, xsltTransformContextPtr ctxt, const char* value) {
  return ctxt == nullptr && UnderGrant(value) ? 1 : 0;
}

struct HttpStream {
  void* http;
  size_t total;
};

int HttpMatch(const char* name) { return IsHttp(name) ? 1 : 0; }

void* HttpOpen(const char* name) {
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
  return new HttpStream{http, 0};
}

int HttpRead(void* c, char* buf, int len) {
  HttpStream* s = static_cast<HttpStream*>(c);
  int n = xmlNanoHTTPRead(s->http, buf, len);
  if (n > 0) {
    s->total += static_cast<size_t>(n);
    if (s->total > kMaxNetworkRead) {
      xmlGenericError(xmlGenericErrorContext, "Network read longer than %u bytes refused\n",
                      static_cast<unsigned>(kMaxNetworkRead));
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

}  // namespace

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
  // Local files, as libxml2 reads them by default; http only through the
  // grant (libxml2's own http callbacks are not registered).
  xmlCleanupInputCallbacks();
  xmlRegisterInputCallbacks(xmlFileMatch, xmlFileOpen, xmlFileRead, xmlFileClose);
  xmlRegisterInputCallbacks(HttpMatch, HttpOpen, HttpRead, HttpClose);
  g_next_loader = xsltDocDefaultLoader;
  xsltSetLoaderFunc(PolicyLoader);
  xsltSetSecurityPrefs(xsltGetDefaultSecurityPrefs(), XSLT_SECPREF_READ_NETWORK, NetworkReadCheck);
}

}  // namespace drxxml

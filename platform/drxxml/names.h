// Which file or place a name given to the library means: the one rule
// for every name the library opens, takes as a URI or as a base URI, and
// for the parts of an http URI that decide where a read goes.
//
// - Names come in the ANSI code page (as the system's file calls take
//   them); URIs built from them carry their characters escaped as UTF-8.
// - A Windows path is a name with a backslash (a "\\?\" name too) or a
//   drive letter and colon ("C:/dir/x.xsl", "z:x.xsl"). As a URI it is
//   the file URI of the place it names (a UNC path the network-path
//   reference "//server/share/..."); a relative path stays a relative
//   reference. A path with backslashes has every character outside a
//   URI segment's own escaped; a drive letter with forward slashes is
//   already a URI (its drive the scheme), and keeps its escapes.
// - Any other name taken as a URI is one: what cannot stand in a URI
//   (non-ASCII characters, blanks, controls, "<>\"{}|^`") is escaped,
//   nothing else changes.
// - The file a URI names: no scheme or "file", its path unescaped; the
//   bytes are UTF-8 where they form it (as libxml2's loader takes them),
//   else ANSI. Other schemes name no file.
#pragma once

#include <cstdio>
#include <string>

namespace drxxml {

// The URI reference a file path names.
std::string PathUri(const char* path);
// A name taken as a URI or base URI, as the URI it is.
std::string NameUri(const char* name);
// The directory a relative reference is resolved against, as a file URI
// ending in '/', read with the wide call so that every name is kept;
// empty when the directory cannot be read.
std::string WorkingDirectoryUri();
// A relative reference anchored in the working directory; anything else
// (absolute, with a scheme, not a URI) as it is.
std::string AnchoredUri(const std::string& uri);

// How a name reached the library: a path or a URI from the caller (ANSI),
// or a URI that libxml2 or libxslt built from a document (UTF-8).
enum class Name { Path, Uri, DocumentUri };

// The local file a name names, for the wide file calls; false for names
// of other schemes (no network).
bool LocalFile(const char* name, Name kind, std::wstring* path);
// Opens that file for reading in binary mode; NULL when there is none.
FILE* OpenLocal(const char* name, Name kind);

// Whether the name is an http URI.
bool IsHttp(const char* name);
// The parts of an http URI that decide where it reads from; false when
// it is not one that can be granted (no host, user info, dot segments,
// backslashes or encoded NULs).
bool HttpParts(const char* uri, std::string* server, int* port, std::string* path);

}  // namespace drxxml

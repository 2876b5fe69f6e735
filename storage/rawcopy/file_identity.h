// Which file a name leads to: the common identity and same-file tests, and
// the identity of an existing file by its name.
#pragma once

#include <string>

#include "common/file_identity.h"

namespace rawcopy {

using common::FileId;
using common::IdOfHandle;
using common::IsSameFile;

// The identity of an existing file or directory; false when the name leads
// to nothing that can be opened.
bool IdOfPath(const std::string& path, FileId* id);

}  // namespace rawcopy

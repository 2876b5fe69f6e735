/*
 * Finds the identity of a named file by opening a handle on it and asking the common identity
 * code.
 */
#include "file_identity.h"

#include <windows.h>

#include "common/handle.h"

namespace rawcopy {

bool IdOfPath(const std::string& path, FileId* id) {
  if (path.empty() || path.size() >= MAX_PATH) return false;
  // No access is asked for, and backup semantics let a directory open too.
  common::Handle probe(CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return probe.valid() && IdOfHandle(probe.get(), id);
}

}  // namespace rawcopy

// What the walk asks of the system besides the listings: the identity of
// a directory it enters, and whether a name a listing gave lost
// characters (the listing's calls are the ANSI ones).
#include <windows.h>

#include "common/ansi_names.h"
#include "common/file_identity.h"
#include "common/handle.h"
#include "dataembed.h"

int dataembedDirectoryId(const char *path, dataembedFileId *id) {
  // Backup semantics open directories too; the open follows links.
  common::Handle h(CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  common::FileId file;
  if (!h.valid() || !common::IdOfHandle(h.get(), &file)) return 0;
  id->volume = file.volume;
  id->index = (ub8)file.index_high << 32 | file.index_low;
  return 1;
}

int dataembedLostName(const char *name) { return common::IsLostName(name); }

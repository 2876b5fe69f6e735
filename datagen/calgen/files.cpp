// The calendar files being written: each beside its final name, put in
// its place only when whole (the shared replacing file). The writer opens
// the file by name through the data-file layer.
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <string>

#include "common/ansi_names.h"
#include "common/file_identity.h"
#include "common/paths.h"
#include "common/replacing_file.h"
#include "lxe.h"

struct lxeOutput {
  common::ReplacingFile file;
};

// The name the data-file layer opens the file beside the target by: its
// path, or, in a folder whose path the code page cannot hold, its name in
// the current directory when it lies there (the ANSI calls resolve that
// against the current directory, whatever its name).
static std::string name_to_open(const common::ReplacingFile &file) {
  std::string path = file.temp_path();
  if (!path.empty()) return path;
  const std::wstring &temp = file.temp_path_wide();
  wchar_t here[MAX_PATH + 1];
  DWORD n = GetCurrentDirectoryW(MAX_PATH + 1, here);
  std::string part;
  if (n == 0 || n > MAX_PATH || !common::IsSameFile(common::FolderOf(temp), std::wstring(here, n)) ||
      !common::ExactAnsi(common::LastPartOf(temp), &part))
    return std::string();
  return part;
}

lxeOutput *lxeBeginFile(const char *name, char *path, size_t path_size, int *not_replaceable) {
  *not_replaceable = 0;
  lxeOutput *out = new lxeOutput;
  common::ReplaceOptions options;
  options.links = common::LinkPolicy::kFollow;  // a link stays, and leads to the new calendar
  options.writer = common::WriteThrough::kByName;
  if (out->file.Open(std::string(name), "calgen", options)) {
    std::string open = name_to_open(out->file);
    if (!open.empty() && open.size() < path_size) {
      snprintf(path, path_size, "%s", open.c_str());
      return out;
    }
  }
  common::ReplaceStatus why = out->file.status();
  *not_replaceable = why == common::ReplaceStatus::kNotAFile || why == common::ReplaceStatus::kLink;
  delete out;
  return nullptr;
}

int lxeFinishFile(lxeOutput *out, ub8 size) {
  int ok = out->file.Commit(size);
  delete out;
  return ok;
}

void lxeAbandonFile(lxeOutput *out) { delete out; }

#include "output_file.h"

#include "common/ansi_names.h"
#include "common/file_identity.h"
#include "common/full_path.h"

namespace rawcopy {

namespace {

// The tag of this program's files beside a target.
const char kTag[] = "rawcopy";
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE;
// Room kept free besides the data: the rounding of a file to whole
// clusters and what the file system needs for a new file.
constexpr uint64_t kSlack = 64 * 1024;

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  if (slash == std::string::npos) return ".\\";
  // "C:\" keeps its backslash: "C:" alone is that drive's current folder.
  if (slash == 2 && path[1] == ':') return path.substr(0, 3);
  return path.substr(0, slash + 1);
}

// The room on the disk that file is on. A relative name ("X:dest.bin",
// "dest.bin") is on the disk of the folder it is relative to.
uint64_t FreeBytes(const std::string& file) {
  std::string full;
  if (common::MakeAbsolute(file, &full) != common::PathStatus::kOk) full = file;
  ULARGE_INTEGER available;
  if (!GetDiskFreeSpaceExA(FolderOf(full).c_str(), &available, nullptr, nullptr)) return ~0ULL;
  return available.QuadPart;
}

bool Fits(uint64_t room, uint64_t size) { return room >= kSlack && room - kSlack >= size; }

HANDLE Duplicate(HANDLE h) {
  HANDLE copy = INVALID_HANDLE_VALUE;
  if (h == nullptr || h == INVALID_HANDLE_VALUE ||
      !DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
    return INVALID_HANDLE_VALUE;
  }
  return copy;
}

}  // namespace

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::ClaimNew(const std::string& final_path) {
  Discard();
  final_ = final_path;
  existed_ = false;
  if (final_path.empty() || final_path.size() >= MAX_PATH) return false;
  // Made here, it is this run's own file: there is nothing to keep.
  file_.reset(CreateFileA(final_path.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                          FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file_.valid()) return false;
  mode_ = Mode::kNew;
  return true;
}

bool OutputFile::Prepare(const std::string& final_path, uint64_t expected_size) {
  if (ClaimNew(final_path)) return true;
  Discard();
  final_ = final_path;
  existed_ = false;
  if (final_path.empty() || final_path.size() >= MAX_PATH) return false;
  // Opened for writing as the copy itself would open it, but kept as it is.
  common::Handle probe(CreateFileA(final_path.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
  if (probe.valid()) {
    existed_ = true;
    // NUL, a console, a pipe: written as they are, nothing is replaced.
    if (GetFileType(probe.get()) != FILE_TYPE_DISK) {
      mode_ = Mode::kDirect;
      return true;
    }
    LARGE_INTEGER size;
    uint64_t old_size = GetFileSizeEx(probe.get(), &size) ? static_cast<uint64_t>(size.QuadPart) : 0;
    if (expected_size != kUnknownLength) {
      // No room for both, but room in the old file's place: written there,
      // through the handle that found it (behind a link, the file it leads
      // to).
      uint64_t room = FreeBytes(final_path);
      if (!Fits(room, expected_size) && Fits(room + old_size, expected_size)) {
        if (!SetEndOfFile(probe.get())) return false;
        file_ = std::move(probe);
        mode_ = Mode::kInPlace;
        return true;
      }
    }
  } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
    return false;
  }
  common::ReplaceOptions options;
  options.links = common::LinkPolicy::kFollow;
  options.writer = common::WriteThrough::kHandle;
  options.keep_attributes = true;
  if (!beside_.Open(final_path, kTag, options)) return false;
  mode_ = Mode::kBeside;
  return true;
}

HANDLE OutputFile::OpenWriter() const {
  switch (mode_) {
    case Mode::kNew:
    case Mode::kInPlace: return Duplicate(file_.get());
    case Mode::kBeside: return Duplicate(beside_.handle());
    default: return INVALID_HANDLE_VALUE;
  }
}

bool OutputFile::IsTarget(HANDLE handle) const {
  switch (mode_) {
    case Mode::kNew:
    case Mode::kInPlace: return common::IsSameFile(handle, file_.get());
    case Mode::kBeside: return existed_ && common::IsSameFile(handle, beside_.target_path());
    default: return false;
  }
}

bool OutputFile::Commit() {
  Mode mode = mode_;
  mode_ = Mode::kNone;
  file_.reset();
  return mode != Mode::kBeside || beside_.Commit();
}

void OutputFile::Discard() {
  Mode mode = mode_;
  mode_ = Mode::kNone;
  file_.reset();
  if (mode == Mode::kNew) DeleteFileA(final_.c_str());
  if (mode == Mode::kBeside) beside_.Abandon();
}

}  // namespace rawcopy

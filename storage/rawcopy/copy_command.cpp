// Copy: every source that the name matches, into one destination (the
// sources concatenated), into a directory (one file each), or onto a
// device; a file destination can be split into numbered pieces.
//
// No file that the run reads is ever opened for writing: every matched
// source is known before the first output is opened, and an output that
// leads to one of them (under any spelling) is refused, as is a piece whose
// name an earlier output of the run already took.
//
// A file the copy replaces is kept until its replacement is complete: each
// output file and piece is written beside its name and takes the name when
// it is full or the copy has ended. A copy that fails leaves the file that
// had the name of the piece being written as it was; where there was none,
// a full disk leaves nothing and another failure the part written. On a
// disk with room for the new file but not for both, the file is written in
// place instead (see OutputFile). Append mode writes in place and, when it
// fails, cuts the file back to the length it had.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/handle.h"
#include "commands.h"
#include "copy_range.h"
#include "file_identity.h"
#include "find_entry.h"
#include "output_file.h"
#include "piece_format.h"
#include "stream.h"

namespace rawcopy {

namespace {

constexpr int kLastPieceDigit = 9;

// One matched source.
struct Source {
  std::string path;       // as shown
  std::string open_path;  // as opened
  std::string name;  // without directory
  FILETIME last_write{};
  uint64_t size = 0;     // as the search found it
  bool ignored = false;  // a directory or an empty file
  bool has_id = false;
  FileId id;
};

// The output being written: its current piece, the digit that names it and
// what the piece may still take. Concatenated sources continue it.
struct Output {
  PathParts parts;
  std::string path;       // as shown
  std::string open_path;  // as opened
  int digit = 1;
  uint64_t left = kNoLimit;
  uint64_t remaining = 0;  // of the sources it takes, as far as known
  bool started = false;
  FILETIME time{};
};

// Later pieces replace the last character of the extension with the digit
// (OUT.DAT, OUT.DA2 ... OUT.DA9); a name without extension gets ".<digit>".
std::string PieceExtension(const std::string& ext, int digit) {
  char d = static_cast<char>('0' + digit);
  if (ext.size() <= 1) return std::string(".") + d;
  return ext.substr(0, ext.size() - 1) + d;
}

bool IsLimited(uint64_t limit) { return limit != kNoLimit; }

class CopyRun {
 public:
  explicit CopyRun(const Job& job) : job_(job), opt_(job.options) {}

  int Run() {
    if (!FindSources()) {
      puts("RAWCOPY - File(s) not found.");
      return kExitSource;
    }
    int result = kExitOk;
    for (const Source& source : sources_) {
      if (source.ignored) {
        printf("RAWCOPY - Ignoring %s\n", source.path.c_str());
        continue;
      }
      result = CopySource(source);
      if (result != kExitOk) break;
    }
    CloseStream(&in_);
    CloseStream(&out_);
    if (result == kExitOk) return CommitPiece();
    Settle(result);
    return result;
  }

 private:
  // Every match, with the identity of each file that will be read.
  bool FindSources() {
    FindEntry entry;
    if (FindFirstEntry(job_.source.text, &entry) != 0) return false;
    do {
      Source s;
      s.name = entry.name;
      const PathParts& from = job_.source.parts;
      s.path = job_.source.is_device ? job_.source.text : from.drive + from.dir + entry.name;
      s.open_path = job_.source.is_device ? s.path : AsTyped(job_.source, s.path, from.drive.size() + from.dir.size());
      s.last_write = entry.last_write;
      s.size = entry.size;
      // A name the ANSI code page cannot hold came back with '?' in it: as a
      // path it would fail, or as a pattern match other files. It is
      // reported and passed over like a directory.
      s.ignored = (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || entry.size == 0 || entry.lost_name;
      if (!s.ignored) unread_ += s.size;
      sources_.push_back(s);
    } while (FindNextEntry(&entry) == 0);
    CloseFind(&entry);
    return true;
  }

  int CopySource(const Source& source) {
    bool opens_new = !output_opened_ || job_.destination_is_directory;
    if (opens_new) {
      int r = StartOutput(source);
      if (r != kExitOk) return r;
    }
    int opened = job_.source.is_device ? OpenStream(&in_, source.open_path, true, false)
                                       : OpenFileStream(&in_, source.open_path, true, false);
    if (opened != 0) {
      // An output made for this source and never written leaves no file.
      if (!output_.started) piece_.Discard();
      printf("RAWCOPY - Unable to open input file %s.\n", source.path.c_str());
      return kExitSource;
    }
    if (!StreamIsOpen(out_) && OpenOutput() != 0) {
      printf("RAWCOPY - Unable to open output file %s.\n", output_.path.c_str());
      return kExitDestination;
    }
    output_.started = true;
    source_left_ = source.size;
    int result = job_.destination.is_device ? CopyToDevice() : CopyToPieces();
    CloseStream(&in_);
    unread_ -= std::min(unread_, source.size);
    return result;
  }

  // Opens the output to go on writing it: a device or an appended file
  // itself, else the file written beside the piece's name. 0 when open.
  int OpenOutput() {
    if (job_.destination.is_device) return OpenStream(&out_, output_.path, false, false);
    if (opt_.append) {
      if (!output_.started) {
        appended_.path = output_.open_path;
        appended_.existed = LengthOf(output_.open_path, &appended_.length);
      }
      return OpenStream(&out_, output_.open_path, false, true);
    }
    // A piece made now and never opened leaves no file behind.
    bool made_now = !output_.started;
    if (!piece_.active() && !piece_.Prepare(output_.open_path, PieceSize())) return 1;
    HANDLE writer = piece_.OpenWriter();
    if (writer != INVALID_HANDLE_VALUE) {
      AdoptFileStream(&out_, writer);
      return 0;
    }
    if (OpenStream(&out_, piece_.writing_path(), false, true) == 0) return 0;
    if (made_now) piece_.Discard();
    return 1;
  }

  // What the piece being opened will take, as far as the sizes found tell.
  uint64_t PieceSize() const {
    return IsLimited(output_.left) ? std::min(output_.left, output_.remaining) : output_.remaining;
  }

  static bool LengthOf(const std::string& path, uint64_t* length) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return false;
    *length = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return true;
  }

  // The piece written beside its name takes the name.
  int CommitPiece() {
    if (!piece_.active()) return kExitOk;
    if (!piece_.Commit()) return WriteError();
    return kExitOk;
  }

  // After a failure (the output closed): the file that had the name of the
  // piece being written keeps its data. A piece that replaces nothing is
  // removed when the disk is full and otherwise keeps the part written.
  void Settle(int result) {
    if (piece_.active()) {
      if (piece_.in_place()) {
        // Nothing of the earlier file is left to keep; a full disk removes
        // the name, as it does a new file.
        if (result == kExitTargetFull) DeleteFileA(piece_.final_path().c_str());
        piece_.Discard();
      } else if (piece_.replaces() || result == kExitTargetFull) {
        piece_.Discard();
      } else {
        piece_.Commit();
      }
      return;
    }
    if (appended_.path.empty()) return;
    if (!appended_.existed) {
      if (result == kExitTargetFull) DeleteFileA(appended_.path.c_str());
      return;
    }
    common::Handle h(CreateFileA(appended_.path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr));
    if (!h.valid()) return;
    // Another run that appended meanwhile keeps what it added: the file is
    // cut back only when it holds nothing but this run's data past its old
    // end.
    LARGE_INTEGER now;
    if (!GetFileSizeEx(h.get(), &now) || static_cast<uint64_t>(now.QuadPart) != appended_.length + appended_.added) {
      return;
    }
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(appended_.length);
    if (SetFilePointerEx(h.get(), at, nullptr, FILE_BEGIN)) SetEndOfFile(h.get());
  }

  // Names the output for this source, refuses it when it is one of the
  // sources, and announces it.
  int StartOutput(const Source& source) {
    // The output before this one is complete.
    int committed = CommitPiece();
    if (committed != kExitOk) return committed;
    PathParts parts = job_.destination.parts;
    if (job_.destination_is_directory) NameFromSource(source, &parts);
    std::string path = job_.destination.is_device ? job_.destination.text : MakePath(parts);
    std::string open_path = job_.destination.is_device ? path : OpenPathOf(path);
    if (EqualNoCase(source.path, path)) return CopyOntoItself();
    // A name made new now is none of the sources: they all exist.
    bool made = !job_.destination.is_device && !opt_.append && piece_.ClaimNew(open_path);
    if (!made && IsOneOfTheSources(open_path)) return CopyOntoItself();
    if (!job_.destination.is_device && WasWritten(path)) {
      piece_.Discard();
      return PieceTaken(path);
    }
    output_ = Output();
    output_.parts = parts;
    output_.path = path;
    output_.open_path = open_path;
    output_.left = opt_.first_limit;
    // Concatenated sources all go into this output.
    output_.remaining = job_.destination_is_directory ? source.size : unread_;
    output_.time = source.last_write;
    output_opened_ = true;
    written_.insert(NameKey(path));
    if (opt_.print_names) puts(path.c_str());
    return kExitOk;
  }

  // An output path, its folder as the destination was typed.
  std::string OpenPathOf(const std::string& path) const {
    const PathParts& to = job_.destination.parts;
    return AsTyped(job_.destination, path, to.drive.size() + to.dir.size());
  }

  // Name and extension of the output for one source of a directory copy.
  void NameFromSource(const Source& source, PathParts* parts) const {
    if (job_.source.is_device) {
      parts->name = kRawFileName;
      parts->ext.clear();
      return;
    }
    size_t dot = source.name.find('.');
    parts->name = source.name.substr(0, dot);
    parts->ext = dot == std::string::npos ? std::string() : source.name.substr(dot);
  }

  // Device destinations included: a file named as a device is that file.
  bool IsOneOfTheSources(const std::string& path) {
    FileId id;
    if (!IdOfPath(path, &id)) return false;
    ReadSourceIds();
    auto range = sources_by_id_.equal_range(IdKey(id));
    for (auto it = range.first; it != range.second; ++it) {
      const Source& s = sources_[it->second];
      if (s.id == id && IsSameFile(s.open_path, path)) return true;
    }
    return false;
  }

  // The identity of every source, read when an output that already exists
  // is first checked against them (an output made new is none of them).
  // A device name can be a file too ("\\.\C:\DATA\A.DBF"): its identity
  // is read like any other's.
  void ReadSourceIds() {
    if (ids_read_) return;
    ids_read_ = true;
    for (size_t i = 0; i < sources_.size(); ++i) {
      Source& s = sources_[i];
      if (!s.ignored) s.has_id = IdOfPath(s.open_path, &s.id);
      if (s.has_id) sources_by_id_.emplace(IdKey(s.id), i);
    }
  }

  static uint64_t IdKey(const FileId& id) {
    return ((static_cast<uint64_t>(id.index_high) << 32) | id.index_low) ^ (static_cast<uint64_t>(id.volume) << 17);
  }

  // The names written compare as EqualNoCase compares them.
  static std::string NameKey(const std::string& path) {
    std::string key = path;
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
  }

  bool WasWritten(const std::string& path) const { return written_.count(NameKey(path)) != 0; }

  int PieceTaken(const std::string& path) {
    printf("RAWCOPY - %s would overwrite an earlier piece.\n", path.c_str());
    return kExitDestination;
  }

  // A device takes the sources one after another; it stays open.
  int CopyToDevice() {
    uint64_t copied = 0;
    int r = CopyRange(&in_, &out_, job_.buffer, job_.buffer_size, output_.left, &copied);
    if (IsLimited(output_.left)) output_.left -= copied;
    switch (r) {
      case kCopyEndOfInput: return kExitOk;
      case kCopyReadError: return ReadError();
      case kCopyTargetFull: return TargetFull();
      default: return WriteError();
    }
  }

  // Fills the current piece, and while the limit is reached, the next ones.
  int CopyToPieces() {
    for (;;) {
      uint64_t copied = 0;
      int r = CopyRange(&in_, &out_, job_.buffer, job_.buffer_size, output_.left, &copied, source_left_);
      if (opt_.append) appended_.added += copied;
      source_left_ -= std::min(source_left_, copied);
      output_.remaining -= std::min(output_.remaining, copied);
      if (r == kCopyWriteError) return WriteError();
      if (r == kCopyTargetFull) return TargetFull();
      if (r == kCopyReadError) return ReadError();
      if (SetStreamTimes(out_, output_.time) != 0) return WriteError();
      if (IsLimited(output_.left)) output_.left -= copied;
      CloseStream(&out_);
      if (r == kCopyEndOfInput) return kExitOk;
      int next = OpenNextPiece();
      if (next != kExitOk) return next;
    }
  }

  // The piece is full: the next one takes what follows.
  int OpenNextPiece() {
    int committed = CommitPiece();
    if (committed != kExitOk) return committed;
    if (output_.digit == kLastPieceDigit) return WriteError();
    ++output_.digit;
    output_.parts.ext = PieceExtension(output_.parts.ext, output_.digit);
    output_.path = MakePath(output_.parts);
    output_.open_path = OpenPathOf(output_.path);
    output_.left = opt_.later_limit;
    if (WasWritten(output_.path)) return PieceTaken(output_.path);
    if (IsOneOfTheSources(output_.open_path)) return CopyOntoItself();
    written_.insert(NameKey(output_.path));
    if (!piece_.Prepare(output_.open_path, PieceSize())) return WriteError();
    HANDLE writer = piece_.OpenWriter();
    if (writer != INVALID_HANDLE_VALUE) {
      AdoptFileStream(&out_, writer);
      return kExitOk;
    }
    if (OpenStream(&out_, piece_.writing_path(), false, true) != 0) {
      piece_.Discard();
      return WriteError();
    }
    return kExitOk;
  }

  int ReadError() {
    puts("RAWCOPY - Read error.");
    return kExitSource;
  }

  int WriteError() {
    puts("RAWCOPY - Write error.");
    return kExitDestination;
  }

  // What the piece being written replaces stays (see Settle); a device
  // stays as it is.
  int TargetFull() {
    CloseStream(&out_);
    puts("RAWCOPY - Insufficient disk space on target drive.");
    return kExitTargetFull;
  }

  const Job& job_;
  const Options& opt_;
  std::vector<Source> sources_;
  std::unordered_multimap<uint64_t, size_t> sources_by_id_;  // indices into sources_
  bool ids_read_ = false;
  uint64_t unread_ = 0;  // bytes of the sources not yet copied, as found
  uint64_t source_left_ = 0;  // of the source being copied, as found
  std::unordered_set<std::string> written_;  // every output and piece of this run, by NameKey
  StreamHandle in_, out_;
  Output output_;
  bool output_opened_ = false;
  OutputFile piece_;  // the piece being written, when it replaces by name
  struct {
    std::string path;
    bool existed = false;
    uint64_t length = 0;
    uint64_t added = 0;  // by this run
  } appended_;  // the file that append mode writes to, as it was before
};

}  // namespace

std::string AsTyped(const Endpoint& endpoint, const std::string& path, size_t prefix_length) {
  if (prefix_length > path.size() || prefix_length > endpoint.typed.size() ||
      endpoint.typed.size() != endpoint.text.size() || path.compare(0, prefix_length, endpoint.text, 0, prefix_length) != 0) {
    return path;
  }
  return endpoint.typed.substr(0, prefix_length) + path.substr(prefix_length);
}

int CopyOntoItself() {
  puts("RAWCOPY - Cannot copy file to itself");
  return kExitUsage;
}

int CopyFiles(const Job& job) { return CopyRun(job).Run(); }

}  // namespace rawcopy

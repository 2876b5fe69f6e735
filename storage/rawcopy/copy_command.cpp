// Copy: every source that the name matches, into one destination (the
// sources concatenated), into a directory (one file each), or onto a
// device; a file destination can be split into numbered pieces.
//
// No file that the run reads is ever opened for writing: every matched
// source is known before the first output is opened, and an output that
// leads to one of them (under any spelling) is refused, as is a piece whose
// name an earlier output of the run already took.
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "copy_range.h"
#include "file_identity.h"
#include "find_entry.h"
#include "piece_format.h"
#include "stream.h"

namespace rawcopy {

namespace {

constexpr int kLastPieceDigit = 9;

// One matched source.
struct Source {
  std::string path;
  std::string name;  // without directory
  FILETIME last_write{};
  bool ignored = false;  // a directory or an empty file
  bool has_id = false;
  FileId id;
};

// The output being written: its current piece, the digit that names it and
// what the piece may still take. Concatenated sources continue it.
struct Output {
  PathParts parts;
  std::string path;
  int digit = 1;
  uint64_t left = kNoLimit;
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
      s.path = job_.source.is_device ? job_.source.text : job_.source.parts.drive + job_.source.parts.dir + entry.name;
      s.last_write = entry.last_write;
      s.ignored = (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || entry.size == 0;
      if (!s.ignored && !job_.source.is_device) s.has_id = IdOfPath(s.path, &s.id);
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
    if (OpenStream(&in_, source.path, true, false) != 0) {
      printf("RAWCOPY - Unable to open input file %s.\n", source.path.c_str());
      return kExitSource;
    }
    if (!StreamIsOpen(out_)) {
      bool append = output_.started || opt_.append;
      if (OpenStream(&out_, output_.path, false, append) != 0) {
        printf("RAWCOPY - Unable to open output file %s.\n", output_.path.c_str());
        return kExitDestination;
      }
    }
    output_.started = true;
    int result = job_.destination.is_device ? CopyToDevice() : CopyToPieces();
    CloseStream(&in_);
    return result;
  }

  // Names the output for this source, refuses it when it is one of the
  // sources, and announces it.
  int StartOutput(const Source& source) {
    PathParts parts = job_.destination.parts;
    if (job_.destination_is_directory) NameFromSource(source, &parts);
    std::string path = job_.destination.is_device ? job_.destination.text : MakePath(parts);
    if (EqualNoCase(source.path, path) || IsOneOfTheSources(path)) return CopyOntoItself();
    if (!job_.destination.is_device && WasWritten(path)) return PieceTaken(path);
    output_ = Output();
    output_.parts = parts;
    output_.path = path;
    output_.left = opt_.first_limit;
    output_.time = source.last_write;
    output_opened_ = true;
    written_.push_back(path);
    if (opt_.print_names) puts(path.c_str());
    return kExitOk;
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

  bool IsOneOfTheSources(const std::string& path) const {
    if (job_.destination.is_device) return false;
    FileId id;
    if (!IdOfPath(path, &id)) return false;
    for (const Source& s : sources_) {
      if (s.has_id && s.id == id && IsSameFile(s.path, path)) return true;
    }
    return false;
  }

  bool WasWritten(const std::string& path) const {
    for (const std::string& w : written_) {
      if (EqualNoCase(w, path)) return true;
    }
    return false;
  }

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
      int r = CopyRange(&in_, &out_, job_.buffer, job_.buffer_size, output_.left, &copied);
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
    if (output_.digit == kLastPieceDigit) return WriteError();
    ++output_.digit;
    output_.parts.ext = PieceExtension(output_.parts.ext, output_.digit);
    output_.path = MakePath(output_.parts);
    output_.left = opt_.later_limit;
    if (WasWritten(output_.path)) return PieceTaken(output_.path);
    if (IsOneOfTheSources(output_.path)) return CopyOntoItself();
    written_.push_back(output_.path);
    if (OpenStream(&out_, output_.path, false, false) != 0) return WriteError();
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

  // The destination file being written goes; a device stays as it is.
  int TargetFull() {
    CloseStream(&out_);
    puts("RAWCOPY - Insufficient disk space on target drive.");
    if (!job_.destination.is_device) DeleteFileA(output_.path.c_str());
    return kExitTargetFull;
  }

  const Job& job_;
  const Options& opt_;
  std::vector<Source> sources_;
  std::vector<std::string> written_;  // every output and piece of this run
  StreamHandle in_, out_;
  Output output_;
  bool output_opened_ = false;
};

}  // namespace

int CopyOntoItself() {
  puts("RAWCOPY - Cannot copy file to itself");
  return kExitUsage;
}

int CopyFiles(const Job& job) { return CopyRun(job).Run(); }

}  // namespace rawcopy

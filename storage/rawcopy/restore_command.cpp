// Restore: the pieces of a backup, disk after disk, into one output file
// named as piece 000 records it. A file of that name is replaced only once
// the restore is complete: the data goes into a file beside it until then,
// so a restore that fails leaves it as it was (with no file there before, a
// failure leaves the part restored, as a write in place would). On a disk
// with room for one of the two only, the file is restored in place.
#include <algorithm>
#include <cstdio>
#include <string>

#include "commands.h"
#include "enter_wait.h"
#include "file_identity.h"
#include "find_entry.h"
#include "output_file.h"
#include "piece_format.h"
#include "stream.h"

namespace rawcopy {

namespace {

constexpr int kAttempts = 4;

bool ReadExact(void* context, void* buf, size_t n) {
  auto* stream = static_cast<StreamHandle*>(context);
  auto* p = static_cast<unsigned char*>(buf);
  while (n > 0) {
    int64_t got = ReadStream(stream, p, n);
    if (got <= 0) return false;
    p += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

class Restore {
 public:
  explicit Restore(const Job& job) : job_(job), buffer_(job.buffer) {}

  int Run() {
    const std::string& dest = job_.destination.text;
    std::string out_dir = dest;
    if (out_dir.empty() || (out_dir.back() != '\\' && out_dir.back() != '/' && out_dir.back() != ':')) {
      out_dir += '\\';
    }
    const std::string& drive = job_.source.text;
    std::string pattern = drive + "\\*.000";

    FindEntry found;
    int tries = 0;
    for (;;) {
      printf("Insert first disk to restore and press enter");
      if (!WaitForEnter()) return Finish(kExitSource);
      if (FindFirstPiece(pattern, &found)) break;
      printf("Could not find file *.000.\n");
      if (++tries == kAttempts) return Finish(kExitSource);
    }
    CloseFind(&found);
    time_ = found.last_write;
    prefix_ = RestorePiecePrefix(drive, found.name);

    std::string first = PieceName(prefix_, 0);
    if (OpenStream(&piece_, first, true, false) != 0) return Finish(kExitSource);
    PieceHeader header;
    HeaderStatus status = ReadPieceHeader(ReadExact, &piece_,
                                          job_.destination.is_device ? 0 : out_dir.size(), &header);
    if (status == HeaderStatus::kReadFailed) return Finish(kExitSource);
    if (status != HeaderStatus::kOk) {
      printf("RAWCOPY - Invalid backup piece %s.\n", first.c_str());
      return Finish(kExitSource);
    }
    std::string out_path = job_.destination.is_device
                               ? dest
                               : out_dir + (header.name.empty() ? std::string(kRawFileName) : header.name);
    // Also when the output is named as a device: "\\.\A:\DATA.000" is a piece.
    if (IsOneOfThePieces(out_path)) return Finish(CopyOntoItself());
    // On the drive whose disks are changed, a file made beside the output
    // would be looked for on the next disk when it is to take its name: the
    // output is written in place there, through the handle opened now.
    if (job_.destination.is_device || OnTheDisksDrive(out_path)) {
      if (OpenStream(&output_, out_path, false, false) != 0) return Finish(kExitDestination);
    } else if (!replaced_.Prepare(out_path, header.total)) {
      return Finish(kExitDestination);
    } else if (HANDLE writer = replaced_.OpenWriter(); writer != INVALID_HANDLE_VALUE) {
      AdoptFileStream(&output_, writer);
    } else if (OpenStream(&output_, replaced_.writing_path(), false, true) != 0) {
      replaced_.Discard();
      return Finish(kExitDestination);
    }

    uint64_t count = 0;
    unsigned number = 0;
    while (count < header.total) {
      int64_t got = ReadStream(&piece_, buffer_, job_.buffer_size);
      if (got < 0) return Finish(kExitSource);
      // Never more than the header's total.
      uint64_t take = std::min<uint64_t>(static_cast<uint64_t>(got), header.total - count);
      if (take > 0 && WriteStream(&output_, buffer_, static_cast<size_t>(take)) != static_cast<int64_t>(take)) {
        return Finish(kExitDestination);
      }
      count += take;
      if (static_cast<size_t>(got) == job_.buffer_size) continue;
      // A short read ends the piece.
      CloseStream(&piece_);
      if (count >= header.total) break;
      ++number;
      int r = OpenPiece(number);
      if (r != 0) return Finish(r);
    }
    if (SetStreamTimes(output_, time_) != 0) return Finish(kExitDestination);
    CloseStream(&output_);
    if (!replaced_.Commit()) return Finish(kExitDestination);
    return Finish(kExitOk);
  }

 private:
  // The first match of pattern that is a piece 000: a file named so. The
  // search also matches folders and names whose short form ends in ".000"
  // ("NOTES.0001"): they are passed over. A name the ANSI code page cannot
  // hold comes back with '?' in it, which as a path opens nothing or,
  // spliced into the next pieces' names, another file: it is reported and
  // passed over.
  bool FindFirstPiece(const std::string& pattern, FindEntry* found) const {
    if (FindFirstEntry(pattern, found) != 0) return false;
    for (;;) {
      if (found->lost_name) {
        printf("RAWCOPY - Ignoring %s\\%s\n", job_.source.text.c_str(), found->name.c_str());
      } else if ((found->attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && IsFirstPieceName(found->name)) {
        return true;
      }
      if (FindNextEntry(found) != 0) {
        CloseFind(found);
        return false;
      }
    }
  }

  static bool IsFirstPieceName(const std::string& name) {
    const std::string kEnd = ".000";
    return name.size() > kEnd.size() && name.compare(name.size() - kEnd.size(), kEnd.size(), kEnd) == 0;
  }

  // The output would be piece 000 (open) or a later piece on this disk.
  bool IsOneOfThePieces(const std::string& out_path) const {
    FileId out_id;
    if (!IdOfPath(out_path, &out_id)) return false;
    if (IsSameFile(piece_.handle.get(), out_path)) return true;
    for (unsigned number = 1; number <= kLastPieceNumber; ++number) {
      std::string path = PieceName(prefix_, number);
      FileId id;
      if (!IdOfPath(path, &id)) break;
      if (id == out_id && IsSameFile(path, out_path)) return true;
    }
    return false;
  }

  bool OnTheDisksDrive(const std::string& out_path) const {
    const std::string& drive = job_.source.text;
    return !job_.source.is_device && drive.size() == 2 && out_path.size() >= 2 &&
           EqualNoCase(out_path.substr(0, 2), drive);
  }

  int OpenPiece(unsigned number) {
    if (number > kLastPieceNumber) return kExitSource;
    std::string path = PieceName(prefix_, number);
    for (int attempt = 1;; ++attempt) {
      printf("Insert next disk to restore (#%d) and press enter...", static_cast<int>(number + 1));
      if (!WaitForEnter()) return kExitSource;
      if (OpenStream(&piece_, path, true, false) == 0) {
        // Never a piece that is the output being written.
        if (IsSameFile(piece_.handle.get(), output_.handle.get())) return CopyOntoItself();
        if (replaced_.IsTarget(piece_.handle.get())) return CopyOntoItself();
        if (IsOfThisBackup(piece_)) return 0;
        // A piece of another backup of the same file (disk sets used in
        // turn): not the disk asked for.
        CloseStream(&piece_);
      }
      if (attempt == kAttempts) return kExitSource;
      printf("File %s not found.\n", path.c_str());
    }
  }

  // Every piece of one backup carries the time of its source, as piece 000
  // does, as each disk's file system keeps it: FAT to 2 seconds, exFAT to
  // 10 ms, NTFS exactly, so that the disks of one set can differ by up to
  // 2 seconds. Where a time cannot be read, nothing tells.
  bool IsOfThisBackup(const StreamHandle& piece) const {
    if (job_.source.is_device) return true;
    FILETIME written;
    if (GetFileTime(piece.handle.get(), nullptr, nullptr, &written) == 0) return true;
    uint64_t a = TicksOf(written), b = TicksOf(time_);
    return (a > b ? a - b : b - a) <= kTimeGrain;
  }

  static uint64_t TicksOf(const FILETIME& t) {
    return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  }

  // The coarsest file time a disk keeps, in 100 ns ticks.
  static constexpr uint64_t kTimeGrain = 2 * 10000000ULL;

  int Finish(int result) {
    CloseStream(&piece_);
    CloseStream(&output_);
    if (replaced_.active()) {
      if (replaced_.replaces()) {
        replaced_.Discard();
      } else {
        replaced_.Commit();
      }
    }
    return result;
  }

  const Job& job_;
  void* buffer_;
  StreamHandle piece_;
  StreamHandle output_;
  OutputFile replaced_;  // the output file, written beside its name
  FILETIME time_{};
  std::string prefix_;
};

}  // namespace

int RestoreFromDisks(const Job& job) { return Restore(job).Run(); }

}  // namespace rawcopy

// Copy: every source that the name matches, into one destination (the
// sources concatenated), into a directory (one file each), or onto a
// device; a file destination can be split into numbered pieces.
#include <cstdio>
#include <string>

#include "commands.h"
#include "copy_range.h"
#include "find_entry.h"
#include "piece_format.h"
#include "stream.h"

namespace rawcopy {

namespace {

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

constexpr int kLastPieceDigit = 9;

// Later pieces replace the last character of the extension with the digit
// (OUT.DAT, OUT.DA2 ... OUT.DA9); a name without extension gets ".<digit>".
std::string PieceExtension(const std::string& ext, int digit) {
  char d = static_cast<char>('0' + digit);
  if (ext.size() <= 1) return std::string(".") + d;
  return ext.substr(0, ext.size() - 1) + d;
}

// Name and extension of the output for one entry of a directory copy.
void NameFromEntry(const Job& job, const FindEntry& entry, PathParts* parts) {
  if (job.source.is_device) {
    parts->name = kRawFileName;
    parts->ext.clear();
    return;
  }
  size_t dot = entry.name.find('.');
  if (dot == std::string::npos) {
    parts->name = entry.name;
    parts->ext.clear();
  } else {
    parts->name = entry.name.substr(0, dot);
    parts->ext = entry.name.substr(dot);
  }
}

bool IsLimited(uint64_t limit) { return limit != kNoLimit; }

}  // namespace

int CopyFiles(const Job& job) {
  const Options& opt = job.options;
  FindEntry entry;
  if (FindFirstEntry(job.source.text, &entry) != 0) {
    puts("RAWCOPY - File(s) not found.");
    return kExitSource;
  }
  StreamHandle in, out;
  Output output;
  output.parts = job.destination.parts;
  bool first = true;
  int result = 0;
  bool report = true;  // false: the result is already explained
  std::string last_path;

  do {
    bool opens_new = first || job.destination_is_directory;
    PathParts parts = output.parts;
    if (opens_new) {
      parts = job.destination.parts;
      if (job.destination_is_directory) NameFromEntry(job, entry, &parts);
    }
    std::string source_path = job.source.is_device ? job.source.text
                                                   : job.source.parts.drive + job.source.parts.dir + entry.name;
    std::string dest_path = job.destination.is_device ? job.destination.text : MakePath(parts);

    if ((entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || entry.size == 0) {
      printf("RAWCOPY - Ignoring %s\n", source_path.c_str());
      continue;
    }
    std::string current_out = opens_new ? dest_path : output.path;
    if (EqualNoCase(source_path, dest_path) || EqualNoCase(source_path, current_out)) {
      if (opens_new || StreamIsOpen(out)) {
        puts("RAWCOPY - Cannot copy file to itself");
        result = kExitUsage;
        report = false;
        break;
      }
      continue;
    }
    if (opens_new) {
      output.parts = parts;
      output.path = dest_path;
      output.digit = 1;
      output.left = opt.first_limit;
      output.started = false;
      output.time = entry.last_write;
      if (opt.print_names) puts(dest_path.c_str());
    }
    first = false;

    if (OpenStream(&in, source_path, true, false) != 0) {
      printf("RAWCOPY - Unable to open input file %s.\n", source_path.c_str());
      result = kExitSource;
      report = false;
      break;
    }
    if (!StreamIsOpen(out)) {
      bool append = output.started || opt.append;
      if (OpenStream(&out, output.path, false, append) != 0) {
        printf("RAWCOPY - Unable to open output file %s.\n", output.path.c_str());
        result = kExitDestination;
        report = false;
        break;
      }
      last_path = output.path;
    }
    output.started = true;

    if (job.destination.is_device) {
      // A device takes the sources one after another; it stays open.
      uint64_t copied = 0;
      int r = CopyRange(&in, &out, job.buffer, job.buffer_size, output.left, &copied);
      if (IsLimited(output.left)) output.left -= copied;
      if (r == kCopyReadError) result = kExitSource;
      else if (r == kCopyLimitReached) result = kExitDestination;
      else result = r;
    } else {
      for (;;) {
        uint64_t copied = 0;
        int r = CopyRange(&in, &out, job.buffer, job.buffer_size, output.left, &copied);
        if (r == kCopyWriteError || r == kCopyTargetFull) {
          CloseStream(&out);
          result = r;
          break;
        }
        if (r == kCopyReadError) {
          result = kExitSource;
          break;
        }
        if (SetStreamTimes(out, output.time) != 0) {
          result = kExitDestination;
          break;
        }
        if (IsLimited(output.left)) output.left -= copied;
        CloseStream(&out);
        if (r == kCopyEndOfInput) break;
        // The piece is full: the next one takes what follows.
        if (output.digit == kLastPieceDigit) {
          result = kExitDestination;
          break;
        }
        ++output.digit;
        output.parts.ext = PieceExtension(output.parts.ext, output.digit);
        output.path = MakePath(output.parts);
        output.left = opt.later_limit;
        if (OpenStream(&out, output.path, false, false) != 0) {
          result = kExitDestination;
          break;
        }
        last_path = output.path;
      }
    }
    CloseStream(&in);
  } while (result == 0 && FindNextEntry(&entry) == 0);

  CloseFind(&entry);
  CloseStream(&in);
  CloseStream(&out);
  if (result != 0 && report) {
    if (result == kExitSource) {
      puts("RAWCOPY - Read error.");
    } else if (result == kExitTargetFull) {
      puts("RAWCOPY - Insufficient disk space on target drive.");
      if (!last_path.empty() && !job.destination.is_device) DeleteFileA(last_path.c_str());
    } else {
      puts("RAWCOPY - Write error.");
    }
  }
  return result;
}

}  // namespace rawcopy

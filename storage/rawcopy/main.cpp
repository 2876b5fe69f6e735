// rawcopy: copies files and raw devices, splits copies into numbered
// pieces, backs a file or device up onto a series of removable disks and
// restores such a backup.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/arguments.h"
#include "command_line.h"
#include "commands.h"
#include "device_io.h"
#include "device_name.h"
#include "path_parts.h"

namespace rawcopy {

namespace {

constexpr size_t kLargestBuffer = 2 * 1024 * 1024;
constexpr size_t kSmallestBuffer = 1024;

int Usage() {
  fputs(kUsageText, stdout);
  return kExitUsage;
}

int Refuse(const char* message) {
  puts(message);
  return kExitUsage;
}

Endpoint MakeEndpoint(const std::string& text) {
  Endpoint e;
  e.text = text;
  e.typed = text;
  e.is_device = IsDeviceName(e.text);
  e.parts = SplitPath(e.text);
  return e;
}

std::string CurrentDirectory() {
  char buf[MAX_PATH];
  DWORD n = GetCurrentDirectoryA(sizeof buf, buf);
  if (n == 0 || n >= sizeof buf) return ".\\";
  std::string dir(buf, n);
  if (dir.back() != '\\') dir += '\\';
  return dir;
}

bool IsExistingDirectory(const std::string& path) {
  if (path.empty() || path.size() >= MAX_PATH) return false;
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Validation in the order the commands need it; 0 when the job can run.
int Validate(Job* job) {
  const Options& opt = job->options;
  Endpoint& src = job->source;
  Endpoint& dst = job->destination;
  if (opt.mode == Mode::kBackup && !src.is_device && src.parts.name.empty()) {
    return Refuse("RAWCOPY - Source must be a filename in backup mode");
  }
  if (opt.mode == Mode::kRestore && !src.is_device && !IsBareDrive(src.text)) {
    return Refuse("RAWCOPY - Source must be a drive in restore mode");
  }
  if (!opt.has_destination) {
    if (opt.mode != Mode::kCopy) return Refuse("RAWCOPY - Must specify a destination");
    dst = MakeEndpoint(CurrentDirectory());
  }
  if (opt.mode == Mode::kBackup && !dst.is_device && !IsBareDrive(dst.text)) {
    return Refuse("RAWCOPY - Destination must be a drive in backup mode");
  }
  if (opt.mode == Mode::kRestore && !dst.is_device && (dst.parts.drive.empty() || !dst.parts.ext.empty())) {
    return Refuse("RAWCOPY - Destination must be of the form drive:path in restore mode");
  }
  PathParts& p = dst.parts;
  if (!dst.is_device) {
    if (p.name.empty() || (p.name[0] == '*' && p.ext == ".*")) {
      job->destination_is_directory = true;
      p.name.clear();
      p.ext.clear();
    } else if (IsExistingDirectory(dst.text)) {
      job->destination_is_directory = true;
      p.dir += p.name + p.ext;
      p.name.clear();
      p.ext.clear();
    }
  }
  if (opt.mode == Mode::kRestore && !dst.is_device && !job->destination_is_directory) {
    return Refuse("RAWCOPY - Destination must be a drive/path in restore mode");
  }
  return 0;
}

bool AllocateBuffer(Job* job) {
  for (size_t size = kLargestBuffer; size >= kSmallestBuffer; size /= 2) {
    job->buffer = AllocAligned(size);
    if (job->buffer != nullptr) {
      job->buffer_size = size;
      return true;
    }
  }
  return false;
}

// A name that the ANSI code page cannot hold arrives with '?' (a wildcard)
// or a look-alike in place of what was typed: it would match or open other
// files. It is refused before anything is looked up; 0 when both names are
// as typed.
int RefuseNamesChangedByAnsi(const Options& opt, const std::vector<bool>& changed) {
  if (changed[opt.source_arg + 1]) {
    printf("RAWCOPY - Unable to open input file %s.\n", opt.source.c_str());
    return kExitSource;
  }
  if (opt.has_destination && changed[opt.destination_arg + 1]) {
    printf("RAWCOPY - Unable to open output file %s.\n", opt.destination.c_str());
    return kExitDestination;
  }
  return 0;
}

}  // namespace

int RawcopyMain(int argc, char** argv) {
  Job job;
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!ParseCommandLine(args, &job.options)) return Usage();
  int refused = RefuseNamesChangedByAnsi(job.options, common::ArgumentsChangedByAnsi(argc, argv));
  if (refused != 0) return refused;
  job.source = MakeEndpoint(job.options.source);
  if (job.options.has_destination) job.destination = MakeEndpoint(job.options.destination);

  int result = Validate(&job);
  if (result != 0) return result;
  if (!AllocateBuffer(&job)) {
    puts("RAWCOPY - Not enough memory");
    return kExitNoMemory;
  }
  switch (job.options.mode) {
    case Mode::kCopy: result = CopyFiles(job); break;
    case Mode::kBackup: result = BackupToDisks(job); break;
    case Mode::kRestore: result = RestoreFromDisks(job); break;
  }
  FreeAligned(job.buffer);
  return result;
}

}  // namespace rawcopy

int main(int argc, char** argv) {
  int code = rawcopy::RawcopyMain(argc, argv);
  fflush(stdout);
  return code;
}

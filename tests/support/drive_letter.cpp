#include "drive_letter.h"

#include <windows.h>

#include <cctype>

#include "drxtest.h"
#include "host.h"

namespace drxtest {

DriveLetter::DriveLetter(const std::string& folder, const std::string& letters) {
  std::optional<std::string> prefix = GetEnv("WINEPREFIX");
  std::string target = HostPath(folder);
  if (!prefix || prefix->empty() || target.empty()) return;
  // Fixtures of tests running at once start at different letters, so that
  // a letter one of them has just let go is not the next one's at once:
  // a process may still see the old folder behind a letter for a moment.
  const size_t count = letters.size();
  const size_t first = count == 0 ? 0 : GetCurrentProcessId() % count;
  for (size_t i = 0; i < count; ++i) {
    char c = static_cast<char>(std::tolower(static_cast<unsigned char>(letters[(first + i) % count])));
    std::string root = std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(c)))) + ":\\";
    if (GetDriveTypeA(root.c_str()) != DRIVE_NO_ROOT_DIR) continue;
    std::string link = *prefix + "/dosdevices/" + c + ":";
    std::string q = ShellQuote(link);
    // ln -s fails on a name that is there, even a dangling link: the
    // letter is taken by one fixture only.
    if (HostShell("[ ! -L " + q + " ] && ln -s " + ShellQuote(target) + " " + q) == 0) {
      link_ = link;
      letter_ = root[0];
      return;
    }
  }
}

DriveLetter::~DriveLetter() {
  if (link_.empty()) return;
  HostShell("rm -f " + ShellQuote(link_));
  // Every Wine process keeps the table of its drives (the device and inode
  // of each letter's folder) for up to a second. The folder behind the
  // letter is usually removed right after this, and a folder another test
  // makes next may get its inode number: a process still holding the old
  // table would then give that test's files paths under this letter, which
  // lead nowhere. The folder outlives the letter by more than that second.
  Sleep(1500);
}

std::string DriveLetter::drive() const { return ok() ? std::string(1, letter_) + ":" : std::string(); }

std::string DriveLetter::root() const { return ok() ? std::string(1, letter_) + ":\\" : std::string(); }

std::string DriveLetter::Under(const std::string& rest) const { return ok() ? Join(root(), rest) : std::string(); }

bool DriveLetter::Repoint(const std::string& folder) {
  std::string target = HostPath(folder);
  if (!ok() || target.empty()) return false;
  std::string tmp = link_ + ".new";
  return HostShell("ln -sfn " + ShellQuote(target) + " " + ShellQuote(tmp) + " && mv -Tf " + ShellQuote(tmp) + " " +
                   ShellQuote(link_)) == 0;
}

}  // namespace drxtest

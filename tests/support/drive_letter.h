// A drive letter of this Wine prefix for a folder, for tests that reach
// one file through two drives. The letter is a link in
// $WINEPREFIX/dosdevices, made on the host side; it is picked by the
// fixture itself among letters no drive has, and the link is made only
// where none is (ln -s does not replace), so tests that run at once each
// get a letter of their own. The link goes with the object.
#pragma once

#include <string>

namespace drxtest {

class DriveLetter {
 public:
  // Letters tried, in order: by default g to p, which no fixed fixture of
  // the tests uses.
  explicit DriveLetter(const std::string& folder, const std::string& letters = "ghijklmnop");
  ~DriveLetter();
  DriveLetter(const DriveLetter&) = delete;
  DriveLetter& operator=(const DriveLetter&) = delete;

  bool ok() const { return letter_ != 0; }
  char letter() const { return letter_; }             // upper case; 0 when none could be made
  std::string drive() const;                          // "X:"
  std::string root() const;                           // "X:\"
  // The same path under this letter: folder\rest becomes X:\rest.
  std::string Under(const std::string& rest) const;
  // Points the letter at another folder in one step (a disk change).
  bool Repoint(const std::string& folder);

 private:
  std::string link_;  // host path of the link
  char letter_ = 0;
};

}  // namespace drxtest

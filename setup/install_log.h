// The install log (installActions<stamp>.log, or the operation's name) and
// the time log of the bootstrap copy.
#pragma once

#include <cstdio>
#include <string>

#include "catalogue.h"

namespace setup {

void SetLogDirOverride(const std::string& dir);
const std::string& LogDirOverride();

FILE* OpenInstallLog(const std::string& dir, const std::string& stamp, const std::string& base);
void WriteInstallLog(const std::string& text);
void CloseInstallLog();
// Full path of the install log last opened; empty after a failed open.
const std::string& InstallLogPath();
// The same for the time log.
const std::string& TimeLogPath();

FILE* OpenTimeLog(const std::string& dir, const std::string& stamp);
void WriteTimeLog(const std::string& text);
void CloseTimeLog();

// Writes the identifier's local text to the console and its base text to
// the install log.
void Show(const char* id, std::initializer_list<MsgArg> args = {});
// Literal text to both.
void ShowLiteral(const std::string& text);

}  // namespace setup

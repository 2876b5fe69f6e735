// The launch step: the Java installer's command line and classpath, the
// checks before the start, the start, the wait and the clean-up.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "launcher_state.h"

namespace setup {

// The text between the quotes of a quoted argument, escaped so that the
// child's argument parser gives back value (backslashes before a quote or
// the closing quote doubled, a quote as \"). Unchanged for values without
// quotes and without trailing backslashes.
std::string QuoteValue(const std::string& value);
// value between double quotes, escaped by QuoteValue.
std::string Quoted(const std::string& value);
// Pieces of text between runs of blanks.
std::vector<std::string> Words(const std::string& text);

std::string JavaExePath(const LauncherState& st);
std::string BuildClasspath(const LauncherState& st);
// The ordered elements of the installer's command line. May switch silent
// mode on (-ADDNODE).
std::vector<std::string> BuildInstallerElements(LauncherState* st);
std::string JoinElements(const std::vector<std::string>& elements);

// Waits for a child process while dispatching the messages sent to this
// thread; a failed wait falls back to a plain one.
void PumpWait(void* process);

// Starts a child in a process group of its own, inheriting handles,
// environment and directory, shown as show; waits for it when wait is set.
// *code: its exit code (259 while it runs), or the error of a failed start
// (then false). started runs after a successful start, before the wait.
bool StartChild(const char* application, const std::string& command_line, unsigned short show, bool wait,
                unsigned long* code, const std::function<void()>& started = nullptr);

// After a bootstrap copy that failed: the clean-up a waited run does at its
// end (this run's directory, the logs kept).
void CleanUpAfterFailedBootstrap(const LauncherState& st);

// 1 when a value and a subkey can be written below root\subkey and removed.
int CheckRegistryWriteAccess(void* root, const char* subkey);

}  // namespace setup

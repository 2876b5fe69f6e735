// The launcher's two catalogues (local for the user, base for the install
// log) and the ways text reaches the user: console, error box, press Enter.
#pragma once

#include <string>

#include "catalogue.h"
#include "launcher_state.h"

namespace setup {

// 0, or 1 after an error line on standard error.
int LoadMessageCatalogues();
void FreeMessageCatalogues();
const char* GetLocalMessage(const char* id);
const char* GetBaseMessage(const char* id);

// Text in the ANSI code page (a path, a value typed by the user) as UTF-8,
// the catalogues' encoding.
std::string AnsiToUtf8(const std::string& text);
// Text a file holds (a value of the parameter file): UTF-8 when it is valid
// UTF-8, otherwise taken as text in the ANSI code page and converted.
std::string FileTextToUtf8(const std::string& text);
// The identifier's text with its arguments (converted from the ANSI code
// page); empty when the catalogue lacks it.
std::string LocalText(const char* id, std::initializer_list<MsgArg> args = {});
std::string BaseText(const char* id, std::initializer_list<MsgArg> args = {});

// Silent mode and -NOWAIT are read from the launcher's state, where the
// command line and the operation choice set them; before this call (or with
// nullptr) the output goes to message boxes.
void UseOutputMode(const LauncherState* st);
bool SilentMode();

void* InitConsoleHandle();
void PrintConsoleText(const std::string& text);
void ShowErrorBox(const std::string& text);
void ReportMessage(const std::string& text);
void WaitForEnter();

}  // namespace setup

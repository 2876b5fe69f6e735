// Shared by the XML drivers' tests: runs a driver in a scratch directory
// with its bare name as the first word of the command line, as a script
// started from that directory would.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "drxtest.h"

namespace xmltest {

struct Result {
  uint32_t code = 0;
  std::string out;  // line ends as written (stream bytes are exact)
  std::string err;
};

// Runs program in cwd with the environment changes env.
inline Result RunAt(const std::string& cwd, const std::string& program, const std::vector<std::string>& args,
                    DWORD timeout_ms = 60000, const std::map<std::string, std::optional<std::string>>& env = {}) {
  drxtest::RunSpec launch;
  launch.application_name = drxtest::Program(program);
  std::string line = program;
  for (const std::string& a : args) line += " " + drxtest::QuoteArg(a);
  launch.raw_command_line = line;
  launch.cwd = cwd;
  launch.timeout_ms = timeout_ms;
  launch.env = env;
  drxtest::RunResult r = drxtest::Run(launch);
  Result out;
  out.code = r.started && !r.timed_out ? r.exit_code : 0xDEADu;
  out.out = r.out;
  out.err = r.err;
  return out;
}

inline Result RunIn(const drxtest::ScratchDir& dir, const std::string& program, const std::vector<std::string>& args,
                    DWORD timeout_ms = 60000) {
  return RunAt(dir.path(), program, args, timeout_ms);
}

// A program of its own with the default stack reserve, calling the
// library (deep_caller.cpp).
inline Result RunDeepCaller(const drxtest::ScratchDir& dir, const std::vector<std::string>& args) {
  drxtest::RunSpec launch;
  launch.program = drxtest::TestProgram("deep_caller");
  launch.args = args;
  launch.cwd = dir.path();
  launch.timeout_ms = 60000;
  drxtest::RunResult r = drxtest::Run(launch);
  return {r.started && !r.timed_out ? r.exit_code : 0xDEADu, r.out, r.err};
}

inline std::wstring Wide(const std::string& ansi) {
  int n = MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, nullptr, 0);
  std::wstring w(static_cast<size_t>(n > 0 ? n : 1), L'\0');
  MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, &w[0], n);
  w.resize(w.size() - 1);
  return w;
}

// Runs a driver through the wide call, with a command line and a working
// directory that the ANSI calls may not be able to give (empty cwd: the
// test's own). Standard error is merged into the output.
inline Result RunWide(const std::wstring& cwd, const std::wstring& command_line) {
  Result out;
  out.code = 0xDEADu;
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  drxtest::Handle read_end, write_end;
  if (!CreatePipe(read_end.receive(), write_end.receive(), &sa, 0)) return out;
  SetHandleInformation(read_end.get(), HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = write_end.get();
  si.hStdError = write_end.get();
  PROCESS_INFORMATION pi{};
  std::string program(command_line.begin(), command_line.begin() + command_line.find(L' '));
  std::wstring app = Wide(drxtest::Program(program));
  std::wstring line = command_line;
  BOOL started = CreateProcessW(app.c_str(), &line[0], nullptr, nullptr, TRUE, 0, nullptr,
                                cwd.empty() ? nullptr : cwd.c_str(), &si, &pi);
  write_end.reset();
  if (!started) return out;
  common::ProcessHandles child(pi);
  char buf[4096];
  DWORD got = 0;
  while (ReadFile(read_end.get(), buf, sizeof buf, &got, nullptr) && got > 0) out.out.append(buf, got);
  WaitForSingleObject(child.process.get(), 60000);
  DWORD code = 0xDEADu;
  GetExitCodeProcess(child.process.get(), &code);
  out.code = code;
  return out;
}

// Fixtures used by several tests.
inline const char kA[] = "<a><b>1</b><b>2</b></a>";
inline const char kP[] =
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
    "<xsl:output method=\"text\"/><xsl:param name=\"who\" select=\"'nobody'\"/>"
    "<xsl:template match=\"/\">Hello <xsl:value-of select=\"$who\"/>, sum=<xsl:value-of select=\"sum(//b)\"/>"
    "<xsl:text>&#10;</xsl:text></xsl:template></xsl:stylesheet>";
inline const char kQ[] =
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
    "<xsl:template match=\"/\"><out><xsl:for-each select=\"//b\"><x><xsl:value-of select=\".\"/></x>"
    "</xsl:for-each></out></xsl:template></xsl:stylesheet>";

// Recursion: siblings walked one template call each (as deep as there are
// siblings), and a template that calls itself without end.
inline std::string Siblings(int n) {
  std::string doc = "<a>";
  for (int i = 0; i < n; ++i) doc += "<b/>";
  return doc + "</a>";
}

inline const char kWalk[] =
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
    "<xsl:output method=\"text\"/>"
    "<xsl:template match=\"/\"><xsl:apply-templates select=\"a/b[1]\"/></xsl:template>"
    "<xsl:template match=\"b\"><xsl:apply-templates select=\"following-sibling::b[1]\"/></xsl:template>"
    "<xsl:template match=\"b[not(following-sibling::b)]\">bottom <xsl:value-of select=\"count(preceding-sibling::b)\"/>"
    "</xsl:template></xsl:stylesheet>";

inline const char kRunaway[] =
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
    "<xsl:template match=\"/\"><xsl:call-template name=\"again\"/></xsl:template>"
    "<xsl:template name=\"again\"><x><xsl:call-template name=\"again\"/></x></xsl:template></xsl:stylesheet>";

// A main module whose include lies beside it: it compiles only where its
// base URI names its own folder.
inline const char kIncluding[] =
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
    "<xsl:include href=\"part.xsl\"/><xsl:output method=\"text\"/></xsl:stylesheet>";
inline const char kIncluded[] =
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
    "<xsl:template match=\"/\">included <xsl:value-of select=\"count(//b)\"/></xsl:template></xsl:stylesheet>";

}  // namespace xmltest

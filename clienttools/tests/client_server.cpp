/*
 * Builds a scratch server state for tests: each database is a directory holding database.ini, to
 * which account and external-user sections are appended, plus processes.csv, patches.csv and
 * pages\<key>.qsp, with default.txt and journal.log at the root. The readers treat the journal as
 * tab-separated lines whose first field names the event. AddAccount stores only a salted SHA-256
 * of the password, which Sha256Hex computes.
 */
#include "client_server.h"

#include <windows.h>
#include <bcrypt.h>

#include "common/handle.h"

#include <functional>

namespace clienttest {

std::string Sha256Hex(const std::string& bytes) {
  BCRYPT_ALG_HANDLE alg = nullptr;
  if (BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0) return std::string();
  // A SHA-256 digest is 32 bytes, so the result is always 64 lowercase hex characters; any failed
  // step returns an empty string instead.
  unsigned char digest[32];
  BCRYPT_HASH_HANDLE hash = nullptr;
  NTSTATUS st = BCryptCreateHash(alg, &hash, nullptr, 0, nullptr, 0, 0);
  if (st == 0) st = BCryptHashData(hash, (PUCHAR)bytes.data(), (ULONG)bytes.size(), 0);
  if (st == 0) st = BCryptFinishHash(hash, digest, sizeof digest, 0);
  if (hash) BCryptDestroyHash(hash);
  BCryptCloseAlgorithmProvider(alg, 0);
  if (st != 0) return std::string();
  static const char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : digest) {
    // High nibble first: byte 0xA7 becomes "a7".
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}

std::string OsUser() {
  char name[257];
  DWORD n = sizeof name;
  // On success n counts the terminating NUL, so n - 1 drops it.
  return GetUserNameA(name, &n) ? std::string(name, n - 1) : std::string();
}

ServerRoot::ServerRoot() = default;

void ServerRoot::Append(const std::string& path, const std::string& text) {
  // A missing file reads as empty, so the first Append creates it.
  std::string old = drxtest::ReadFile(path).value_or("");
  drxtest::WriteFile(path, old + text);
}

void ServerRoot::AddDatabase(const std::string& db, const std::string& extra) {
  drxtest::MakeDirs(DbDir(db));
  drxtest::WriteFile(Ini(db), "[database]\nstatus=open\neditions=BASE\n" + extra);
}

void ServerRoot::AddAccount(const std::string& db, const Account& a) {
  static int counter = 0;
  char salt[32];
  // The static counter is shared by every ServerRoot in the process, so salts differ across
  // accounts: pid 0x1a2b and the third account give "00001a2b0003".
  snprintf(salt, sizeof salt, "%08lx%04x", GetCurrentProcessId(), ++counter);
  // The hashed input is the salt, a colon, then the password.
  Append(Ini(db), "[user " + a.name + "]\nsalt=" + salt + "\nsha256=" + Sha256Hex(std::string(salt) + ":" + a.password) +
                      "\nprivileges=" + a.privileges + "\nlocked=" + (a.locked ? "yes" : "no") +
                      "\nexpiring=" + (a.expiring ? "yes" : "no") + "\n");
}

void ServerRoot::AddExternal(const std::string& db, const std::string& os_user, const std::string& privileges) {
  Append(Ini(db), "[external " + os_user + "]\nprivileges=" + privileges + "\n");
}

void ServerRoot::SetProcesses(const std::string& db, const std::string& csv) {
  drxtest::WriteFile(DbDir(db) + "\\processes.csv", csv);
}

void ServerRoot::SetPatches(const std::string& db, const std::string& csv) {
  drxtest::WriteFile(DbDir(db) + "\\patches.csv", csv);
}

void ServerRoot::SetDefault(const std::string& db) { drxtest::WriteFile(dir_ / "default.txt", db + "\n"); }

std::optional<std::string> ServerRoot::StoredPage(const std::string& db, const std::string& key) const {
  return drxtest::ReadFile(DbDir(db) + "\\pages\\" + key + ".qsp");
}

std::vector<std::string> ServerRoot::Journal() const {
  return drxtest::Lines(drxtest::ReadFile(dir_ / "journal.log").value_or(""));
}

std::vector<std::string> ServerRoot::EventNames() const {
  std::vector<std::string> out;
  for (const auto& l : Journal()) {
    std::string name = l.substr(0, l.find('\t'));
    size_t h = l.find("\thandle=");
    // For "free\thandle=session\t..." this yields "free:session"; h + 8 skips "\thandle=", and
    // with no later tab the length overflows, so substr takes the rest of the line.
    if (name == "free" && h != std::string::npos) name += ":" + l.substr(h + 8, l.find('\t', h + 1) - h - 8);
    out.push_back(name);
  }
  return out;
}

std::vector<std::string> ServerRoot::Events(const std::string& event) const {
  std::vector<std::string> out;
  for (const auto& l : Journal())
    if (l.compare(0, event.size() + 1, event + "\t") == 0) out.push_back(l);
  return out;
}

bool ServerRoot::AnyFileContains(const std::string& text) const {
  // Held in std::function so the lambda can call itself for subdirectories.
  std::function<bool(const std::string&)> walk = [&](const std::string& dir) {
    WIN32_FIND_DATAA fd;
    common::FindHandle h(FindFirstFileA((dir + "\\*").c_str(), &fd));
    if (!h.valid()) return false;
    bool found = false;
    do {
      std::string name = fd.cFileName;
      if (name == "." || name == "..") continue;
      std::string full = dir + "\\" + name;
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) found = walk(full);
      else found = drxtest::ReadFile(full).value_or("").find(text) != std::string::npos;
    } while (!found && FindNextFileA(h.get(), &fd));
    return found;
  };
  return walk(path());
}

std::map<std::string, std::optional<std::string>> ServerRoot::Env() const {
  // A test injects a failure by replacing the second entry with a value.
  return {{"DRXCLIENT_SERVER_DIR", path()}, {"DRX_STANDIN_FAIL", std::nullopt}};
}

// An empty fragment list yields true.
bool Has(const std::string& line, const std::vector<std::string>& fragments) {
  for (const auto& f : fragments)
    if (line.find(f) == std::string::npos) return false;
  return true;
}

}  // namespace clienttest

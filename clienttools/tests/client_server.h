// A server state root for the client tools' tests: databases, accounts
// with salted password hashes, dictionary rows, and the journal.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "drxtest.h"

namespace clienttest {

struct Account {
  std::string name;
  std::string password;
  std::string privileges;  // "sysdba,sysoper,catalog"
  bool locked = false;
  bool expiring = false;
};

class ServerRoot {
 public:
  ServerRoot();
  const std::string& path() const { return dir_.path(); }
  std::string DbDir(const std::string& db) const { return dir_ / db; }

  // [database] section; packages "dbms_qsp" unless given.
  void AddDatabase(const std::string& db, const std::string& extra = "packages=dbms_qsp\nprocesses=300\n");
  void AddAccount(const std::string& db, const Account& a);
  void AddExternal(const std::string& db, const std::string& os_user, const std::string& privileges);
  void SetProcesses(const std::string& db, const std::string& csv);
  void SetPatches(const std::string& db, const std::string& csv);
  void SetDefault(const std::string& db);

  std::optional<std::string> StoredPage(const std::string& db, const std::string& key) const;
  std::vector<std::string> Journal() const;
  // The events in order: the first field of each line, "free:<handle>"
  // for handle frees.
  std::vector<std::string> EventNames() const;
  // Journal lines whose event (first field) is the one given.
  std::vector<std::string> Events(const std::string& event) const;
  // True when the text occurs in any file below the root.
  bool AnyFileContains(const std::string& text) const;

  // The environment a tool run needs to reach this server.
  std::map<std::string, std::optional<std::string>> Env() const;

 private:
  std::string Ini(const std::string& db) const { return dir_ / (db + "\\database.ini"); }
  void Append(const std::string& path, const std::string& text);
  drxtest::ScratchDir dir_{"srv"};
};

// Is every one of the fragments in the line?
bool Has(const std::string& line, const std::vector<std::string>& fragments);
std::string Sha256Hex(const std::string& bytes);
std::string OsUser();

}  // namespace clienttest

// homebase: prints the base directory (DROVIX_BASE) or the home name
// (DROVIX_HOME_NAME) that the registry records for the product home named
// by DROVIX_HOME, found through the home's key file bin\drovix.key.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/ansi_names.h"
#include "drxcore.h"
#include "drxuts.h"
#include "key_file.h"
#include "value_buffer.h"
#include "../shared/as_typed.h"

namespace homebase {

namespace {

constexpr size_t kKeyFilePathMax = 259;
constexpr size_t kPiece = 1024;

// The value asked for and the messages that name it.
struct ValueKind {
  const char* name;
};
const ValueKind kBase{"DROVIX_BASE"};
const ValueKind kHomeName{"DROVIX_HOME_NAME"};

[[noreturn]] void Fail(int code) {
  fflush(stdout);
  exit(code);
}

void ClearErr(drxerr* err) {
  err->status = 0;
  err->info[0] = '\0';
}

// The first line of <home>\bin\drovix.key.
std::string ReadKeyName(const char* home) {
  // One separator between the home and bin: a home of a lone backslash is
  // the root of the current drive, not the start of a network path.
  std::string path = home;
  if (path.empty() || (path.back() != '\\' && path.back() != '/')) path += '\\';
  path += "bin\\drovix.key";
  drxerr err;
  ClearErr(&err);
  SlfFile* file = path.size() <= kKeyFilePathMax ? SlfOpen(path.c_str(), 0, 0, 0, SLF_MODE_READ, 0, &err, 0)
                                                 : nullptr;
  if (file == nullptr) {
    printf("SlfOpen failed\n");
    Fail(-1);
  }
  KeyLine key;
  char piece[kPiece];
  for (;;) {
    ClearErr(&err);
    long n = SlfRead(file, piece, sizeof piece, &err, 0);
    if (n < 0) {
      printf("SlfRead failed\n");
      ClearErr(&err);
      SlfClose(file, &err, 0);
      Fail(-1);
    }
    if (n == 0 || key.Feed(piece, static_cast<size_t>(n))) break;
  }
  ClearErr(&err);
  SlfClose(file, &err, 0);
  if (key.too_long()) {
    // Its first line cannot be read as a key name.
    printf("SlfRead failed\n");
    Fail(-1);
  }
  return key.Key();
}

// Reads a string value into a buffer that starts at 8,192 bytes and grows
// in steps of 4,096 while the value does not fit. Returns the query's
// result.
LONG QueryString(HKEY key, const char* name, std::string* value) {
  std::vector<char> buf(kValueStart + 1);
  DWORD type = 0;
  DWORD size = static_cast<DWORD>(kValueStart);
  LONG rc = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &size);
  while (rc == ERROR_MORE_DATA) {
    // The query that found the buffer too small says what the value needs.
    buf.resize(GrownValueBuffer(buf.size() - 1, size) + 1);
    size = static_cast<DWORD>(std::min<size_t>(buf.size() - 1, MAXDWORD));
    rc = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &size);
    if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA) {
      value->clear();
      return ERROR_SUCCESS;  // the buffer stays empty and the run goes on
    }
  }
  if (rc != ERROR_SUCCESS) return rc;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_INVALID_DATA;
  buf[size] = '\0';
  value->assign(buf.data());
  return ERROR_SUCCESS;
}

// False when the value holds characters that the ANSI code page cannot
// carry: the ANSI query then gives '?' or a look-alike in their place, a
// base or name that is not the one recorded. True when it cannot be told.
bool CarriedAsItIs(HKEY key, const char* name) {
  const std::wstring wide_name = common::WideFromAnsi(name);
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key, wide_name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return true;
  std::vector<wchar_t> buf(size / sizeof(wchar_t) + 1, L'\0');
  DWORD got = size;
  if (RegQueryValueExW(key, wide_name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &got) !=
      ERROR_SUCCESS)
    return true;
  buf[std::min<size_t>(got / sizeof(wchar_t), buf.size() - 1)] = L'\0';
  std::string ansi;
  return common::ExactAnsi(buf.data(), &ansi);
}

std::string GetValue(const ValueKind& kind) {
  const char* home = getenv("DROVIX_HOME");
  // A home the code page cannot carry names another home, whose key file
  // and base would be taken for this one's.
  if (!homeutil::VariableCarriedAsTyped(L"DROVIX_HOME")) {
    printf("DROVIX_HOME holds characters that the code page cannot show\n");
    Fail(-1);
  }
  std::string key_name = ReadKeyName(home);

  HKEY key = nullptr;
  LONG rc = key_name.empty() ? ERROR_FILE_NOT_FOUND
                             : RegOpenKeyExA(HKEY_LOCAL_MACHINE, key_name.c_str(), 0, KEY_QUERY_VALUE, &key);
  if (rc != ERROR_SUCCESS) {
    printf("RegOpenKeyEx call failed with error %ld\n", rc);
    printf("Failed to open registry key %s\n", key_name.c_str());
    Fail(1);
  }

  std::string value;
  rc = QueryString(key, kind.name, &value);
  if (rc == ERROR_FILE_NOT_FOUND) {
    printf("%s is not found in the key\n", kind.name);
    value.clear();
  } else if (rc != ERROR_SUCCESS) {
    printf("RegQueryValueEx call failed with error %ld\n", rc);
    printf("%s is not set for DROVIX_HOME %s\n", kind.name, home);
    RegCloseKey(key);
    Fail(1);
  }

  if (!value.empty() && !CarriedAsItIs(key, kind.name)) {
    printf("%s value holds characters that the code page cannot show\n", kind.name);
    RegCloseKey(key);
    Fail(1);
  }

  if (RegCloseKey(key) != ERROR_SUCCESS) {
    printf("Failed to close registry key %s\n", key_name.c_str());
    Fail(1);
  }
  if (value.empty()) {
    printf("%s value is <empty> in the registry\n", kind.name);
    Fail(1);
  }
  return value;
}

}  // namespace

void homebase_usage() {
  printf("homebase [option]\n");
  printf("To get the Drovix base of the Drovix home\n");
  printf("\t -homename - to get the name of the Drovix home\n");
  printf("\t -h or -help  - shows this usage help text\n");
}

std::string homebase_get_base() { return GetValue(kBase); }

std::string homebase_get_home_name() { return GetValue(kHomeName); }

namespace {

int Run(int argc, char** argv) {
  const char* home = getenv("DROVIX_HOME");
  if (home == nullptr || home[0] == '\0') {
    printf("Drovix home environment variable is not set\n");
    return -1;
  }
  if (argc == 1) {
    printf("%s\n", homebase_get_base().c_str());
    return 0;
  }
  if (argc == 2) {
    if (strcmp(argv[1], "-homename") == 0) {
      printf("%s\n", homebase_get_home_name().c_str());
      return 0;
    }
    if (strcmp(argv[1], "-h") == 0 || strcmp(argv[1], "-help") == 0) {
      homebase_usage();
      return 0;
    }
    printf("Unknown option %s\n", argv[1]);
    homebase_usage();
    return 1;
  }
  // A script must not take the usage text for a path.
  homebase_usage();
  return 1;
}

}  // namespace

int homebase_main(int argc, char** argv) {
  int code = Run(argc, argv);
  // What was printed must have reached standard output: a script that
  // reads the result from a file on a full disk is told that it has none.
  if ((fflush(stdout) != 0 || ferror(stdout)) && code == 0) code = 1;
  return code;
}

}  // namespace homebase

int main(int argc, char** argv) { return homebase::homebase_main(argc, argv); }

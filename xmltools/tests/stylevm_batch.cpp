// stylevm's own run, many times in one process: the conformance test
// runs libxslt's suite under every keyword this way, without a process
// start for each run. Reads lines "DIR<TAB>ARG<TAB>ARG..." from the file
// named by its argument; for each, changes to DIR, runs stylevm with the
// arguments and writes what the run wrote to standard output followed by
// kEnd, the exit code and kEnd again.
#include <direct.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "settings.h"

namespace {
const char kEnd[] = "\x02" "DRX-BATCH-END\x02";
}

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::ifstream list(argv[1], std::ios::binary);
  if (!list) return 2;
  std::string line;
  while (std::getline(list, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
      size_t tab = line.find('\t', start);
      fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    std::vector<char*> args;
    std::string program = "stylevm";
    args.push_back(&program[0]);
    for (size_t i = 1; i < fields.size(); ++i) args.push_back(&fields[i][0]);
    args.push_back(nullptr);
    int rc = _chdir(fields[0].c_str()) == 0 ? stylevm::StylevmMain(static_cast<int>(args.size() - 1), args.data()) : 255;
    fflush(stdout);
    int mode = _setmode(_fileno(stdout), _O_BINARY);
    printf("%s%d%s", kEnd, rc, kEnd);
    fflush(stdout);
    _setmode(_fileno(stdout), mode);
  }
  return 0;
}

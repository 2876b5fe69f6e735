// treecopy_tool: setup's tree copy from the command line, for the benchmark.
//   treecopy_tool make DIR DIRS FILES   a tree of DIRS directories, FILES files
//   treecopy_tool copy SRC DST | delete DIR | count DIR | highest DIR
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tree_copy.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  std::string cmd = argv[1];
  if (cmd == "make" && argc == 5) {
    int dirs = atoi(argv[3]), files = atoi(argv[4]);
    CreateDirectoryA(argv[2], nullptr);
    for (int d = 0; d < dirs; ++d) {
      // Ten top-level groups, the rest nested one level below them.
      std::string dir = std::string(argv[2]) + "\\g" + std::to_string(d % 10);
      CreateDirectoryA(dir.c_str(), nullptr);
      if (d >= 10) {
        dir += "\\d" + std::to_string(d);
        CreateDirectoryA(dir.c_str(), nullptr);
      }
      for (int f = d; f < files; f += dirs) {
        std::string path = dir + "\\file" + std::to_string(f) + ".dat";
        FILE* out = fopen(path.c_str(), "wb");
        if (!out) return 1;
        for (int k = 0; k < 64; ++k) fprintf(out, "line %d of file %d\n", k, f);
        fclose(out);
      }
    }
    return 0;
  }
  if (cmd == "copy" && argc == 4) {
    std::string dst = argv[3];
    return setup::CopyTree(argv[2], &dst) == 0 ? 0 : 1;
  }
  if (cmd == "delete") return setup::CopyTree(argv[2], nullptr) == 0 ? 0 : 1;
  if (cmd == "count") {
    printf("%d\n", setup::CountFiles(argv[2]));
    return 0;
  }
  if (cmd == "highest") {
    printf("%s\n", setup::FindHighestVersionDir(argv[2]).c_str());
    return 0;
  }
  return 2;
}

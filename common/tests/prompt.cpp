// common_prompt: asks for a name at the console, reads it key by key
// (Enter ends it) and greets it, as the programs' own prompts do.
#include <conio.h>

#include <cstdio>
#include <string>

int main() {
  fputs("name? ", stdout);
  fflush(stdout);
  std::string name;
  for (int c = _getch(); c != '\r' && c != '\n' && c != EOF && c != -1; c = _getch()) name += static_cast<char>(c);
  printf("hello %s\n", name.c_str());
  return 0;
}

// schema's switch parser and usage text.
#include <cstdio>

#include "drxxml.h"
#include "scanned_number.h"
#include "settings.h"

namespace schema {

// The parser also takes -n, -t and -X, which are not listed here.
void PrintUsage(const char* prog) {
  printf("Usage: %s [flags] <instance> [schema] [working dir]\n", prog);
  fputs("\n"
        "Where:\n"
        "    <instance>    is the XML instance document to validate (required)\n"
        "    [schema]      is the default schema (optional)\n"
        "    [working dir] is the working directory for processing (optional)\n"
        "\n"
        "Flags:\n"
        "    -0                Always exit with code 0 (success)\n"
        "    -c                Extra tests to improve code coverage\n"
        "    -e <encoding>     Specify default input file encoding\n"
        "    -E <encoding>     Specify output/data/presentation encoding\n"
        "    -i                Ignore provided schema file\n"
        "    -o <num>          Validation options\n"
        "    -p                Print instance document to stdout on success\n"
        "    -v                Show version number\n"
        "    -u                forced to Unicode path\n"
        "    -f                treat instance as file name (not URI)\n"
        "    -F                treat both instance and schema as file names\n",
        stdout);
}

namespace {

// "%u"-style (see scanned_number.h): -1 stays 4294967295, as the runtime
// reads it; a number past 32 bits is refused, never wrapped round to a
// small number that sets option bits.
bool ReadUnsigned(const char* text, unsigned* value) {
  // ScannedNumber gives a sign and a magnitude, which is refused when it has more than 32 bits.
  uint64_t magnitude = 0;
  bool negative = false;
  if (!xmltext::ScannedNumber(text, &magnitude, &negative)) return false;
  unsigned u = static_cast<unsigned>(magnitude);
  *value = negative ? 0u - u : u;
  return true;
}

}  // namespace

// Returns -1 to go on, 0 after -v, or 1 after printing an error and the usage text.
int ParseCommandLine(int argc, char** argv, Settings* s) {
  const char* prog = argc > 0 ? argv[0] : "schema";
  auto fail = [&](const char* msg) {
    fputs(msg, stdout);
    PrintUsage(prog);
    return 1;
  };
  int i = 1;
  // Switches end at the first argument that does not start with '-'; any later dash arguments
  // become operands, and a lone "-" is skipped.
  for (; i < argc && argv[i][0] == '-'; ++i) {
    bool end_arg = false;
    // Letters can be grouped, so "-Xp" sets both; a letter that takes a value ends the group, so
    // in "-oX 5" the 5 goes to -o and the X is ignored.
    for (const char* p = argv[i] + 1; *p != '\0' && !end_arg; ++p) {
      auto value = [&]() -> const char* {
        end_arg = true;
        // Advancing `i` here makes the outer loop step past the value that was taken.
        return i + 1 < argc ? argv[++i] : nullptr;
      };
      switch (*p) {
        case '0': s->zero = true; break;
        case 'c': s->extra_calls = true; break;
        case 'E': if ((s->data_encoding = value()) == nullptr) return fail("Missing <encoding> after -E\n"); break;
        case 'e': if ((s->input_encoding = value()) == nullptr) return fail("Missing <encoding> after -e\n"); break;
        case 'F': s->instance_as_file = s->schema_as_file = true; break;
        case 'f': s->instance_as_file = true; break;
        case 'i': s->ignore_schema = true; break;
        // -n repeats 100 times without timing; -t sets both timing and 100 repetitions.
        case 'n': s->repetitions = 100; break;
        case 'o': {
          const char* v = value();
          if (v == nullptr) return fail("Missing <num> after -o\n");
          unsigned n = 0;
          // 0 is refused, but a large value such as 4294967295 from "-1" is accepted; SetOptions
          // then ignores it.
          if (!ReadUnsigned(v, &n) || n == 0) return fail("Bad positive integer <n> after -o\n");
          s->options = n;
          break;
        }
        case 'p': s->print_instance = true; break;
        case 't': s->timing = true; s->repetitions = 100; break;
        case 'u': s->unicode = true; break;
        case 'v':
          // Returns at once, so switches and operands after -v are never read.
          printf("%s\n", XmlSchemaVersion());
          return 0;
        case 'X': s->progress = true; break;
        default: {
          printf("Unknown switch -%c\n", *p);
          PrintUsage(prog);
          return 1;
        }
      }
    }
  }
  // Every argument after the switches is an operand, in order.
  for (; i < argc; ++i) s->operands.push_back(argv[i]);
  return -1;
}

}  // namespace schema

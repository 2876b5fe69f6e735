// xform's switch parser and usage texts.
#include <cstdio>
#include <cstring>

#include "drxxml.h"
#include "scanned_number.h"
#include "settings.h"

namespace xform {

namespace {

// "%u"/"%d"-style number (see scanned_number.h).
bool ReadNumber(const char* text, long long* value, bool* negative) {
  uint64_t magnitude = 0;
  if (!xmltext::ScannedNumber(text, &magnitude, negative)) return false;
  *value = *negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
  return true;
}

}  // namespace

void PrintUsage(const char* prog, int level) {
  printf("Usage: %s [switches] <stylesheet> <instance>\n", prog);
  printf("  or   %s -f [switches] [document filespec]\n", prog);
  printf("Switches:\n");
  printf("    -B <BaseUri>      Set the Base uri for XSLT processor.\n");
  printf("                      e.g. -B http://www.example.com/xsl/main.xsl makes inc.xsl read as http://www.example.com/xsl/inc.xsl\n");
  printf("    -e <encoding>     Specify default input file encoding (-ee to force)\n");
  printf("    -E <encoding>     Specify output/data/presentation encoding\n");
  printf("    -f                File - Interpret <document> as filespec, not URI\n");
  printf("    -G <xptr exprs>   evaluates XPointer scheme examples give in a file\n");
  printf("    -h                Help - show this usage help (-hh for more options)\n");
  printf("    -i <n>            Number of times to iterate the XSLT processing\n");
  printf("    -l <language>     Language for error reporting\n");
  printf("    -o <XSLoutfile>   Specify output file of XSLT processor\n");
  printf("    -v                Version - show parser version and exit\n");
  printf("    -V <var> <value>  To test top level variables in CXSLT\n");
  printf("    -w                Whitespace - preserve ALL whitespace\n");
  printf("    -W                Warning - stop parsing after a warning\n");
  if (level < 2) return;
  printf("Other options:\n");
  printf("    -0                Zero - always return 0 (success)\n");
  printf("    -C <xpathexpr>    Carryout XPath testing (expr must be in data encoding)\n");
  printf("    -d <directory>    Directory - change to given working directory\n");
  printf("    -g                Test XPath\n");
  printf("    -j <XSLemode 0,1,2,-1> Intermediate encoding for XSLT\n");
  printf("    -L                Location - show location information in SAX output\n");
  printf("    -q                Exercise the DOM interface for XSLT \n");
  printf("    -t                Timing - show CPU time of actual parse\n");
  printf("    -X                Debug - show debug output; more Xs, more detail\n");
  printf("    -Z                Exercise SAX interface for XSLT (prints output)\n");
  printf("If no style sheet is provided, no output is generated.  If there is\n");
  printf("a style sheet but no output file, output goes to stdout.\n");
}

int ParseCommandLine(int argc, char** argv, Settings* s) {
  const char* prog = argc > 0 ? argv[0] : "xform";
  int i = 1;
  // A message, with usage text 1 unless `alone`; exit 1.
  auto fail = [&](const char* msg, bool alone) {
    fputs(msg, stdout);
    if (!alone) PrintUsage(prog, 1);
    return 1;
  };
  for (; i < argc && argv[i][0] == '-'; ++i) {
    const char* arg = argv[i];
    bool end_arg = false;
    for (const char* p = arg + 1; *p != '\0' && !end_arg; ++p) {
      char letter = *p;
      // A value letter takes the whole next argument and ends this one.
      auto value = [&]() -> const char* {
        end_arg = true;
        if (i + 1 >= argc) return nullptr;
        return argv[++i];
      };
      switch (letter) {
        case '0': s->zero = true; break;
        case '?':
        case 'h': ++s->help; break;
        case 'B': if ((s->base_uri = value()) == nullptr) return fail("Missing base URI after -B\n", true); break;
        case 'b': s->processor_flag = true; break;
        case 'C': if ((s->xpath = value()) == nullptr) return fail("Missing <xpathexpr> after -C\n", false); break;
        case 'd': if ((s->directory = value()) == nullptr) return fail("Missing <directory> after -d\n", false); break;
        case 'E': if ((s->data_encoding = value()) == nullptr) return fail("Missing <encoding> after -E\n", false); break;
        case 'e': if ((s->input_encoding = value()) == nullptr) return fail("Missing <encoding> after -e\n", false); break;
        case 'f': case 'k': case 'u': case 'L': break;
        case 'G': if (value() == nullptr) return fail("Missing xpointer file after -G\n", true); break;
        case 'g': if (value() == nullptr) return fail("Missing xpath file after -g\n", true); break;
        case 'i': {
          const char* v = value();
          if (v == nullptr) return fail("Missing <n> after -i\n", false);
          long long n = 0;
          bool negative = false;
          // A negative count is not a count (it would wrap to billions).
          if (!ReadNumber(v, &n, &negative) || negative || n == 0) return fail("Bad +ve integer <n> after -i\n", false);
          s->iterations = static_cast<unsigned>(n);
          break;
        }
        case 'j': {
          const char* v = value();
          if (v == nullptr) return fail("Missing <XSLemode> after -j\n", false);
          long long n = 0;
          bool negative = false;
          if (!ReadNumber(v, &n, &negative)) return fail("Bad XSLemode after -j\n", false);
          s->encoding_mode = static_cast<int>(n);
          break;
        }
        case 'K': end_arg = true; break;
        case 'l': if ((s->language = value()) == nullptr) return fail("Missing <language> after -l\n", false); break;
        case 'o': {
          if (s->out_file != nullptr) return fail("Multiple XSLoutfiles specified\n", false);
          if ((s->out_file = value()) == nullptr) return fail("Missing <XSLoutfile> after -o\n", false);
          break;
        }
        case 'p': s->precision = true; break;
        case 'q': s->output = OutputMode::Tree; break;
        case 's': {
          if (s->style_file != nullptr) return fail("Multiple style sheets specified\n", false);
          if ((s->style_file = value()) == nullptr) return fail("Missing <style sheet> after -s\n", false);
          break;
        }
        case 'V': {
          end_arg = true;
          if (i + 1 >= argc) return fail("Missing <var> after -V\n", false);
          if (i + 2 >= argc) return fail("Missing <value> after -V\n", false);
          if (s->params.size() >= kMaxParams) {
            for (int k = 1; k < argc; ++k) printf(" %s", argv[k]);
            printf("Too many top variables: %d\n", static_cast<int>(kMaxParams + 1));
            PrintUsage(prog, 1);
            return 1;
          }
          s->params.emplace_back(argv[i + 1], argv[i + 2]);
          i += 2;
          break;
        }
        case 'v':
          printf("%s\n", LpxVersion());
          return 0;
        case 'w': s->discard_whitespace = 0; break;
        case 'X': ++s->debug; break;
        case 'Z': s->output = OutputMode::Trace; break;
        default:
          printf("Unknown switch -%c\n", letter);
          PrintUsage(prog, 1);
          return 1;
      }
    }
  }
  for (; i < argc; ++i) s->operands.push_back(argv[i]);
  if (s->help > 0) {
    PrintUsage(prog, s->help);
    return 0;
  }
  return -1;
}

}  // namespace xform

// stylevm's mode words, keywords and usage text.
#include <cstdio>
#include <cstring>

#include "settings.h"

namespace stylevm {

void PrintUsage() {
  fputs("Usage: \n"
        "  stylevm  switches <xslfile> <xmlfile>\n"
        "  stylevm  switches <xpath> <xmlfile>\n"
        "\n"
        "Switches:\n"
        "    -c        Compile <xslfile>. The bytecode is in '<xmlfile>.stylevm'.\n"
        "    -ct       Compile <xslfile> and transform <xmlfile>.\n"
        "    -t        Transform <xmlfile> using bytecode from <xslfile>.\n"
        "    -xc       Compile <xpath>. The bytecode is in 'code.stylevm'.\n"
        "    -xct      Compile and evaluate <xpath> with <xmlfile>.\n"
        "    -xt       Evaluate XPath bytecode from <xpath> with <xmlfile>.\n"
        "\n"
        "Examples:\n"
        "  stylevm  -ct  db.xsl db.xml\n"
        "  stylevm  -t   db.stylevm db.xml\n"
        "  stylevm  -xct \"doc/emloyee[15]/family\"  db.xml\n",
        stdout);
}

namespace {

// A mode word, how many operands follow it, what it compiles, whether byte code comes from the
// operand 1 file, and what the run does with the result.
struct Mode {
  const char* word;
  int operands;
  Compile compile;
  bool from_file;
  Action action;
  bool xpath_operand;  // operand 1 is an XPath text, not a file
};

// For example "-xt" takes two operands, compiles nothing, reads XPath byte code from the operand 1
// file and evaluates it against operand 2.
const Mode kModes[] = {
    {"-c", 1, Compile::File, false, Action::WriteBytecode, false},
    {"-ct", 2, Compile::File, false, Action::TransformFile, false},
    {"-t", 2, Compile::None, true, Action::TransformFile, false},
    {"-xc", 1, Compile::XPathText, false, Action::WriteBytecode, true},
    {"-xct", 2, Compile::XPathText, false, Action::EvaluateXPath, true},
    {"-xt", 2, Compile::None, true, Action::EvaluateXPath, false},
};

}  // namespace

// False, after which the caller prints the usage text, for fewer than three arguments, an unknown
// mode word or too few operands; "stylevm -ct a.xsl" has argc 3 but needs 4.
bool ParseCommandLine(int argc, char** argv, Settings* s) {
  if (argc < 3) return false;
  const Mode* mode = nullptr;
  for (const Mode& m : kModes) {
    // Mode words are matched exactly and are all distinct, so at most one row matches.
    if (strcmp(argv[1], m.word) == 0) mode = &m;
  }
  if (mode == nullptr || argc < 2 + mode->operands) return false;
  s->compile = mode->compile;
  s->action = mode->action;
  s->bytecode_from_file = mode->from_file;
  // The XPath text is cut to kXPathMax characters and terminated explicitly, because strncpy
  // leaves no terminator when the source fills the buffer.
  if (mode->xpath_operand) {
    strncpy(s->xpath, argv[2], kXPathMax);
    s->xpath[kXPathMax] = '\0';
    s->has_xpath = true;
  } else {
    s->operand1 = argv[2];
  }
  // argv[3] exists here because two-operand modes require argc of at least 4.
  if (mode->operands == 2) s->operand2 = argv[3];

  // Keywords follow the operands in any order and a later one wins: "compdom compuri" compiles by
  // URI.
  for (int i = 2 + mode->operands; i < argc; ++i) {
    const char* k = argv[i];
    // A keyword with a value takes the next argument; without one it does nothing.
    auto value = [&](const char** dest) {
      // A value keyword given as the last argument leaves its setting unchanged.
      if (i + 1 < argc) *dest = argv[++i];
    };
    if (strcmp(k, "compdom") == 0) s->compile = Compile::Dom;
    else if (strcmp(k, "compuri") == 0) s->compile = Compile::Uri;
    else if (strcmp(k, "compbuffer") == 0) s->compile = Compile::Buffer;
    else if (strcmp(k, "transdom") == 0) s->action = Action::TransformDom;
    else if (strcmp(k, "transuri") == 0) s->action = Action::TransformUri;
    else if (strcmp(k, "transbuffer") == 0) s->action = Action::TransformBuffer;
    else if (strcmp(k, "outdom") == 0) s->output = Output::Tree;
    else if (strcmp(k, "outsax") == 0) s->output = Output::Events;
    else if (strcmp(k, "outstream") == 0) s->output = Output::Stream;
    else if (strcmp(k, "outxml") == 0) s->xml_default = 1;
    else if (strcmp(k, "debug") == 0) { s->debug = true; s->compile_flags |= 1; }
    else if (strcmp(k, "stripspace") == 0) s->compile_flags |= 2;
    else if (strcmp(k, "dir") == 0) value(&s->directory);
    else if (strcmp(k, "inenc") == 0) value(&s->input_encoding);
    else if (strcmp(k, "outenc") == 0) value(&s->output_encoding);
    else if (strcmp(k, "domenc") == 0) value(&s->data_encoding);
    // any other word is skipped
  }
  // A run that compiles gives the machine the byte code it compiled.
  if (s->compile != Compile::None) s->bytecode_from_file = false;
  return true;
}

}  // namespace stylevm

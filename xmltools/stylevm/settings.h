// The settings of one stylevm run, fixed by the mode word and the
// keywords before any library call.
#pragma once

namespace stylevm {

enum class Compile { None, XPathText, File, Dom, Uri, Buffer };
enum class Action { WriteBytecode, TransformFile, TransformDom, TransformUri, TransformBuffer, EvaluateXPath };
enum class Output { Default, Tree, Events, Stream };

constexpr int kXPathMax = 199;

struct Settings {
  Compile compile = Compile::None;
  Action action = Action::WriteBytecode;
  bool bytecode_from_file = false;  // the machine runs operand 1's byte-code file
  Output output = Output::Default;
  int xml_default = 0;
  bool debug = false;
  unsigned compile_flags = 0;
  const char* directory = nullptr;
  const char* input_encoding = nullptr;
  const char* output_encoding = "utf-8";
  const char* data_encoding = "utf-8";
  const char* operand1 = nullptr;   // stylesheet or byte-code file; absent in the XPath-compiling modes
  char xpath[kXPathMax + 1] = {0};  // the XPath operand's first 199 characters
  bool has_xpath = false;
  const char* operand2 = nullptr;   // the XML document

  bool Transforms() const { return action != Action::WriteBytecode; }
};

// The program: one run, its exit code.
int StylevmMain(int argc, char** argv);

// False when the usage text is to be printed (exit 0).
bool ParseCommandLine(int argc, char** argv, Settings* s);
void PrintUsage();

}  // namespace stylevm

// The calendar lexer over in-memory input, the message checks, the date
// and hexadecimal conversions, run in-process with the stand-in
// libraries. Messages come from the build's nls\mesg\lxeus.msb.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "drxtest.h"
#include "lxe.h"

namespace {

// The input source for one lexer: the whole text plus the index of the next byte ReadMem hands
// out.
struct MemInput {
  std::string bytes;
  size_t pos = 0;
};

// Returns the next byte as 0 to 255, or -1 once every byte is used; the unsigned cast keeps a byte
// such as 0x80 from turning negative and reading as the end.
int ReadMem(void *f) {
  MemInput *in = static_cast<MemInput *>(f);
  if (in->pos >= in->bytes.size()) return -1;
  return static_cast<unsigned char>(in->bytes[in->pos++]);
}

// The allocator functions in the order lxeAllocator takes them: allocate, grow, release.
const lxeAllocator kAlloc = {malloc, realloc, free};

// One lexed token as the tables expect it, compared on every field; the operator<< below lets
// gtest print both sides of a mismatch.
struct Token {
  int kind;
  std::string text;
  int line, col;
  bool operator==(const Token &o) const {
    return kind == o.kind && text == o.text && line == o.line && col == o.col;
  }
};

std::ostream &operator<<(std::ostream &os, const Token &t) {
  return os << "{" << t.kind << ",\"" << t.text << "\"," << t.line << "," << t.col << "}";
}

// A parser context over a text, with its messages in a temporary file.
class Lexer {
 public:
  // Without start, the first character is left for lxeParse to take.
  explicit Lexer(const std::string &text, const lxeAllocator &alloc = kAlloc, bool start = true) {
    // The environment members are already set here, because members are initialized before the
    // constructor body runs, so lxlinit sees neither DROVIX_HOME nor DRX_CHARSET.
    in_.bytes = text;
    sword err = 0;
    glo_ = lxlinit(nullptr, 1, &err);
    lxinitc(&h_, glo_, 0, 0);
    // calloc zeroes every context field this constructor does not set itself.
    ctx_ = static_cast<lxeContext *>(calloc(1, sizeof(lxeContext)));
    // Messages go to this temporary file, so Messages() can read them back in full.
    ctx_->err = tmpfile();
    // The input and keyword table are attached after lxeInitContext returns; ok_ keeps the init
    // result for the tests to assert.
    ok_ = lxeInitContext(ctx_, &h_, ReadMem, &alloc);
    ctx_->in = &in_;
    ctx_->keywords = lxeKeywords;
    ctx_->keyword_count = lxeKeywordCount;
    ctx_->keyword_lookup = lxeFindKeyword;
    if (start) lxeStart(ctx_);
  }
  // Teardown runs in the reverse order of setup: the context is terminated while its message file
  // is still open, and the handle from lxinitc goes last.
  ~Lexer() {
    lxeTermContext(ctx_);
    fclose(ctx_->err);
    free(ctx_);
    lxlterm(&h_);
  }
  bool ok() const { return ok_; }
  lxeContext *ctx() { return ctx_; }

  // Collects tokens up to and including the EOF token; the cap of 100 ends the loop if EOF never
  // arrives. Each token's text is copied at once, before the next call.
  std::vector<Token> All() {
    std::vector<Token> out;
    for (int i = 0; i < 100; i++) {
      lxeNextToken(ctx_);
      out.push_back({ctx_->kind, reinterpret_cast<const char *>(ctx_->tok), ctx_->tok_line, ctx_->tok_col});
      if (ctx_->kind == LXE_TOK_EOF) break;
    }
    return out;
  }

  // ftell after the flush gives the size written so far; rewind then reads it all, and the resize
  // covers a short read.
  std::string Messages() {
    fflush(ctx_->err);
    long n = ftell(ctx_->err);
    std::string s(static_cast<size_t>(n), '\0');
    rewind(ctx_->err);
    size_t got = fread(&s[0], 1, s.size(), ctx_->err);
    s.resize(got);
    return drxtest::Lf(s);
  }

 private:
  // Each variable is held unset for this lexer's lifetime and released only after the destructor
  // body has run.
  drxtest::ScopedEnv home_{"DROVIX_HOME", std::nullopt};
  drxtest::ScopedEnv charset_{"DRX_CHARSET", std::nullopt};
  MemInput in_;
  void *glo_ = nullptr;
  lxhnd h_{};
  lxeContext *ctx_ = nullptr;
  bool ok_ = false;
};

const int kEof = LXE_TOK_EOF;

// One table row: the input, every token expected through EOF, and the exact text of the messages.
struct LexCase {
  const char *name;
  std::string input;
  std::vector<Token> tokens;
  std::string messages;
};

// Lets gtest name a failing row by its name alone instead of dumping the whole struct.
void PrintTo(const LexCase &c, std::ostream *os) { *os << c.name; }

class LexTable : public ::testing::TestWithParam<LexCase> {};

TEST_P(LexTable, TokensAndMessages) {
  const LexCase &c = GetParam();
  Lexer lx(c.input);
  ASSERT_TRUE(lx.ok());
  EXPECT_EQ(lx.All(), c.tokens);
  EXPECT_EQ(lx.Messages(), c.messages);
}

// Lines count from 0 and columns from 1, and EOF sits one column past the last character. For
// example, in "kinds" the word "abc" is at column 10 because "calendar" plus a space fills columns
// 1 to 9, and the 29-character input puts EOF at column 30.
const LexCase kLexCases[] = {
    {"kinds", "calendar abc \"s t\" 12 'lit' =",
     {{257, "calendar", 0, 1}, {256, "abc", 0, 10}, {258, "s t", 0, 14}, {386, "12", 0, 20},
      {387, "lit", 0, 23}, {'=', "=", 0, 29}, {kEof, "", 0, 30}},
     ""},
    {"identifier_chars_folded", "AbC_$#9 x",
     {{256, "abc_$#9", 0, 1}, {256, "x", 0, 9}, {kEof, "", 0, 10}}, ""},
    {"lines_count_from_zero", "a\nb\n  c",
     {{256, "a", 0, 1}, {256, "b", 1, 1}, {256, "c", 2, 3}, {kEof, "", 2, 4}}, ""},
    {"empty_comment", "/**/x", {{256, "x", 0, 5}, {kEof, "", 0, 6}}, ""},
    {"comment_extra_star", "/***/x", {{256, "x", 0, 6}, {kEof, "", 0, 7}}, ""},
    {"comment_over_lines", "a /* 1\n 2 */ b", {{256, "a", 0, 1}, {256, "b", 1, 7}, {kEof, "", 1, 8}}, ""},
    {"comment_unclosed", "x\ny /* never", {{256, "x", 0, 1}, {256, "y", 1, 1}, {kEof, "", 1, 11}},
     "LXE-00150: comment not closed (last token before it is on line 1)\n"},
    {"line_comment", "abc -- r\nnext", {{256, "abc", 0, 1}, {256, "next", 1, 1}, {kEof, "", 1, 5}}, ""},
    {"identifier_31", "abcdefghijabcdefghijabcdefghijk z",
     {{256, "abcdefghijabcdefghijabcdefghij", 0, 1}, {256, "z", 0, 33}, {kEof, "", 0, 34}},
     "LXE-00152: token \"abcdefghijabcdefghijabcdefghij\" at line 0, column 1 is too long and was truncated\n"},
    {"range", "1..5", {{386, "1", 0, 1}, {397, ".", 0, 2}, {386, "5", 0, 4}, {kEof, "", 0, 5}}, ""},
    {"leading_point", ".5", {{386, ".5", 0, 1}, {kEof, "", 0, 3}}, ""},
    {"fraction_exponent", "1.25E-3", {{386, "1.25E-3", 0, 1}, {kEof, "", 0, 8}}, ""},
    {"lower_exponent", "1e5", {{386, "1E5", 0, 1}, {kEof, "", 0, 4}},
     "LXE-00154: exponent must be written with upper-case E at line 0, column 2\n"},
    {"exponent_without_digits", "1E+ x", {{0, "1E+", 0, 1}, {256, "x", 0, 5}, {kEof, "", 0, 6}}, ""},
    {"literal_quote", "'it''s'", {{387, "it's", 0, 1}, {kEof, "", 0, 8}}, ""},
    {"literal_empty", "''", {{387, "", 0, 1}, {kEof, "", 0, 3}},
     "LXE-00153: empty literal at line 0, column 3\n"},
    {"literal_unclosed", "'abc", {{0, "abc", 0, 1}, {kEof, "", 0, 5}}, ""},
    {"string_line_end", "\"abc\nx", {{0, "abc", 0, 1}, {256, "x", 1, 1}, {kEof, "", 1, 2}},
     "LXE-00151: string starting on line 0 is not closed before the end of the line\n"},
    {"string_eof", "\"abc", {{0, "abc", 0, 1}, {kEof, "", 0, 5}},
     "LXE-00151: string starting on line 0 is not closed before the end of the line\n"},
    {"operators_joined", "|| := => >= <= != ^= ~= >> << <> .. **",
     {{388, "|", 0, 1}, {389, "=", 0, 4}, {390, ">", 0, 7}, {391, "=", 0, 10}, {392, "=", 0, 13},
      {393, "=", 0, 16}, {393, "=", 0, 19}, {393, "=", 0, 22}, {394, ">", 0, 25}, {395, "<", 0, 28},
      {396, ">", 0, 31}, {397, ".", 0, 34}, {398, "*", 0, 37}, {kEof, "", 0, 39}},
     ""},
    {"operators_apart", "| | : = = > < > . . * *",
     {{'|', "|", 0, 1}, {'|', "|", 0, 3}, {':', ":", 0, 5}, {'=', "=", 0, 7}, {'=', "=", 0, 9},
      {'>', ">", 0, 11}, {'<', "<", 0, 13}, {'>', ">", 0, 15}, {'.', ".", 0, 17}, {'.', ".", 0, 19},
      {'*', "*", 0, 21}, {'*', "*", 0, 23}, {kEof, "", 0, 24}},
     ""},
    {"single_punctuation", "{}<:>;,()[]%+/-@",
     {{'{', "{", 0, 1}, {'}', "}", 0, 2}, {'<', "<", 0, 3}, {':', ":", 0, 4}, {'>', ">", 0, 5},
      {';', ";", 0, 6}, {',', ",", 0, 7}, {'(', "(", 0, 8}, {')', ")", 0, 9}, {'[', "[", 0, 10},
      {']', "]", 0, 11}, {'%', "%", 0, 12}, {'+', "+", 0, 13}, {'/', "/", 0, 14}, {'-', "-", 0, 15},
      {'@', "@", 0, 16}, {kEof, "", 0, 17}},
     ""},
    {"operator_across_line", "<\n>", {{'<', "<", 0, 1}, {'>', ">", 1, 1}, {kEof, "", 1, 2}}, ""},
    {"bad_character", "a \x01 b\x80", {{256, "a", 0, 1}, {0, "", 0, 3}, {256, "b", 0, 5}, {0, "", 0, 6}, {kEof, "", 0, 7}}, ""},
    {"tab_and_cr", "a\tb\rc", {{256, "a", 0, 1}, {256, "b", 0, 3}, {0, "", 0, 4}, {256, "c", 0, 5}, {kEof, "", 0, 6}}, ""},
    {"nul_ends_input", std::string("a\0b", 3), {{256, "a", 0, 1}, {kEof, "", 0, 2}}, ""},
    {"empty", "", {{kEof, "", 0, 1}}, ""},
};

// The test names come from each row's name, so the names must be unique and usable as identifiers.
INSTANTIATE_TEST_SUITE_P(Lexer, LexTable, ::testing::ValuesIn(kLexCases),
                         [](const ::testing::TestParamInfo<LexCase> &i) { return std::string(i.param.name); });

TEST(LexerTest, LongStringKeptTo254BytesAndLongLinesGrow) {
  std::string s(300, 'x');
  std::string line(1000, ' ');
  // The 1000 leading spaces put the opening quote at column 1001. The 300-byte string must be cut,
  // while the 105-byte literal is kept whole.
  Lexer lx(line + "\"" + s + "\" 'long " + std::string(100, 'y') + "'");
  auto t = lx.All();
  // The three tokens are the string, the literal and EOF.
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].kind, 258);
  EXPECT_EQ(t[0].text, std::string(254, 'x'));
  EXPECT_EQ(t[0].col, 1001);
  EXPECT_EQ(t[1].kind, 387);
  EXPECT_EQ(t[1].text, "long " + std::string(100, 'y'));
  // The report is cut to the 255 characters of one message.
  EXPECT_EQ(lx.Messages(), "LXE-00152: token \"" + std::string(255 - 18, 'x') + "\n");
}

// A realloc replacement that always fails, so any attempt to grow a buffer fails.
void *NoMoreMemory(void *, size_t) { return nullptr; }

// A line the lexer cannot grow its buffer for is a memory failure that
// fails the parse, not an early end of the definition.
TEST(LexerTest, LineBufferThatCannotGrowFailsTheParse) {
  const lxeAllocator no_growth = {malloc, NoMoreMemory, free};
  std::string calendar = "calendar calendar_name = \"Gregorian\" enddefine calendar\n";
  // The 5000 spaces make a line longer than the buffer can hold without growing. Because start is
  // false, lxeParse takes the first character itself.
  Lexer lx(calendar + std::string(5000, ' ') + calendar, no_growth, false);
  ASSERT_TRUE(lx.ok());
  EXPECT_EQ(lxeParse(lx.ctx()), 0);
  EXPECT_EQ(lx.Messages(), "LXE-00204: out of memory\n");
  // The model is freed even though the parse failed.
  lxeFreeModel(lx.ctx());
  // Read whole, the same definition parses.
  Lexer whole(calendar + std::string(5000, ' ') + calendar, kAlloc, false);
  EXPECT_EQ(lxeParse(whole.ctx()), 1);
  EXPECT_EQ(whole.Messages(), "");
  EXPECT_EQ(whole.ctx()->model.count, 1);  // the second block continued the first
  lxeFreeModel(whole.ctx());
}

// A definition that ends inside a comment fails the parse after its warning.
TEST(LexerTest, CommentToTheEndFailsTheParse) {
  // The comment opens after a complete definition and runs to the end of the input.
  Lexer lx("calendar calendar_name = \"Gregorian\" enddefine calendar\n/* the rest\n", kAlloc, false);
  EXPECT_EQ(lxeParse(lx.ctx()), 0);
  EXPECT_EQ(lx.Messages(), "LXE-00150: comment not closed (last token before it is on line 0)\n");
  lxeFreeModel(lx.ctx());
}

TEST(LexerTest, EveryKeywordIsFoundAndOthersAreNot) {
  Lexer lx("");
  for (size_t i = 0; i < lxeKeywordCount; i++) {
    // Each keyword is lexed in upper case, so the match must survive case folding, and keyword_id
    // must equal the table's id.
    std::string upper = lxeKeywords[i].text;
    for (char &c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    Lexer one(upper);
    auto t = one.All();
    ASSERT_EQ(t[0].kind, 257) << lxeKeywords[i].text;
    EXPECT_EQ(one.ctx()->keyword_id, lxeKeywords[i].id) << lxeKeywords[i].text;
  }
  // Prefixes, extensions and unrelated words of keywords must all lex as ordinary identifiers.
  for (const char *word : {"calenda", "calendar_", "end", "enddefinex", "zzz", "a"}) {
    Lexer one(word);
    EXPECT_EQ(one.All()[0].kind, 256) << word;
  }
}

// Each letter of the signature is one argument. A format may use fewer arguments than the
// signature offers ("%s" against "sdd") but not more. Flags and widths pass, while length
// modifiers, star widths, %n, %x, a trailing % and mismatched types fail.
TEST(MessageTest, FormatsMustFitTheMessageArguments) {
  struct {
    const char *text, *signature;
    int fits;
  } cases[] = {
      {"plain", "", 1},           {"100%% sure", "", 1},      {"%d", "d", 1},
      {"line %d col %d", "dd", 1}, {"\"%s\" %5d %-3d", "sdd", 1}, {"%s", "sdd", 1},
      {"%s", "d", 0},             {"%d %d", "d", 0},          {"%n", "d", 0},
      {"%ld", "d", 0},            {"%*d", "dd", 0},           {"%x", "d", 0},
      {"trailing %", "d", 0},     {"%s %s", "sd", 0},
  };
  for (const auto &c : cases) EXPECT_EQ(lxeFormatFits(c.text, c.signature), c.fits) << c.text;
}

// Day numbers follow from one another. For example, DEC-31-2000 is 365 days after JAN-01-2000
// (2451545 + 365 = 2451910), and MAR-01-2000 is 31 + 29 = 60 days after it. DEC-31-0001 BC is the
// day before JAN-01-0001 AD, and month and era match in any case.
TEST(ConversionTest, DatesAreJulianDayNumbers) {
  Lexer lx("");
  struct {
    const char *text;
    sb4 day;
  } cases[] = {
      {"JAN-01-2000 AD", 2451545}, {"DEC-31-2000 AD", 2451910}, {"MAR-01-2000 AD", 2451605},
      {"feb-29-2000 ad", 2451604}, {"JAN-01-0001 AD", 1721426}, {"DEC-31-0001 BC", 1721425},
      {"OCT-15-1582 AD", 2299161}, {"DEC-31-9999 AD", 5373484},
  };
  for (const auto &c : cases) {
    sb4 day = 0;
    EXPECT_EQ(lxeParseDate(lx.ctx(), c.text, strlen(c.text), &day), 1) << c.text;
    EXPECT_EQ(day, c.day) << c.text;
  }
  // These fail for a non-leap 1900, day 32, an unknown month, an unknown era, the wrong separator,
  // trailing text and year zero. Each one must leave the output untouched at 7.
  for (const char *bad : {"FEB-29-1900 AD", "JAN-32-2000 AD", "XYZ-01-2000 AD", "JAN-01-2000 XX",
                          "JAN/01/2000 AD", "JAN-01-2000 AD!", "JAN-01-0000 AD"}) {
    sb4 day = 7;
    EXPECT_EQ(lxeParseDate(lx.ctx(), bad, strlen(bad), &day), 0) << bad;
    EXPECT_EQ(day, 7) << bad;
  }
  // Every failure came back through longjmp and reported 201.
  std::string m = lx.Messages();
  size_t count = 0;
  // Moving p one past each match counts every report once.
  for (size_t p = 0; (p = m.find("LXE-00201", p)) != std::string::npos; p++) count++;
  EXPECT_EQ(count, 7u);
}

// Digits pair from the right, so an odd count leaves the first digit alone. For example, "ABC"
// gives 0x0A then 0xBC, and "7" gives 0x07. An empty text gives zero bytes.
TEST(ConversionTest, HexNamesPairFromTheEnd) {
  Lexer lx("");
  struct {
    const char *text;
    std::string bytes;
  } cases[] = {
      {"414243", "ABC"}, {"ABC", std::string("\x0a\xbc", 2)}, {"4b", "K"}, {"7", "\x07"},
      {"", ""}, {"00ff", std::string("\0\xff", 2)},
  };
  for (const auto &c : cases) {
    char out[LXE_NAME_SIZE];
    int n = lxeParseHex(lx.ctx(), c.text, strlen(c.text), out, sizeof out);
    ASSERT_EQ(n, static_cast<int>(c.bytes.size())) << c.text;
    EXPECT_EQ(std::string(out, static_cast<size_t>(n)), c.bytes) << c.text;
  }
  char out[LXE_NAME_SIZE];
  // A non-hex digit returns -1 and reports LXE-00202.
  EXPECT_EQ(lxeParseHex(lx.ctx(), "4G", 2, out, sizeof out), -1);
  EXPECT_NE(lx.Messages().find("LXE-00202: invalid hexadecimal digit"), std::string::npos);
}

}  // namespace

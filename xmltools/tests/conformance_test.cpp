// libxslt's own test suite (the sources the build unpacks): every
// stylesheet and document pair with an expected output runs through
// xform -w and through stylevm -ct, also under each of stylevm's
// keywords that change how the stylesheet or the document reaches the
// machine or how the result leaves it, and each output must be the
// expected bytes. The few pairs that differ for a known reason are
// listed below with that reason; a listed pair that starts to match
// fails too, so that the list stays true.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "common/ansi_names.h"
#include "common/handle.h"
#include "xmltest.h"

namespace {

#ifndef DRX_LIBXSLT_TESTS_DIR
#error "DRX_LIBXSLT_TESTS_DIR names libxslt's tests folder"
#endif

// One run of the suite: a stylesheet, its document, the expected output and any stylesheet
// parameters, all paths under the tests folder.
struct Pair {
  std::string dir;     // under the tests folder, with '/'
  std::string xsl;     // relative to dir
  std::string xml;     // relative to dir
  std::string out;     // relative to dir
  std::vector<std::string> params;  // name, value, ...
  // Strips the stylesheet's last extension, so dir general and xsl bug-1.xsl give general/bug-1,
  // the form kKnown entries use; a name with no dot is kept whole.
  std::string name() const { return dir + "/" + xsl.substr(0, xsl.rfind('.')); }
};

// Reasons shared by several known differences.
const char kValidates[] =
    "xform loads documents with DTD validation on: a document that is not valid against its DTD does not load "
    "(\"CXSL Error 1\" or \"Failed to create XSL context, error 1\")";
const char kXformReports[] =
    "xform reports a failed transformation on standard output (\"CXSL Error %u\", \"Failed to create XSL "
    "context, error %u\"); the expected file holds xsltproc's standard output, which stays empty";
const char kStylevmReports[] =
    "stylevm reports a failed compile on standard output (\"Failed to Compile: %u\"); the expected file holds "
    "xsltproc's standard output, which stays empty";
const char kTestModule[] =
    "the libxslt:test extension element and function are registered by xsltproc itself, not by the library";
const char kOlderExpected[] =
    "the expected file was made by an older libxslt; xsltproc of this build gives the same bytes as the drivers";
const char kRc4[] =
    "libexslt's Windows RC4 derives its key through the system's crypto API, unlike the gcrypt build that made "
    "the expected file (the round trip is checked by exslt_crypto_test)";
const char kMessages[] =
    "the expected file holds xsltproc's xsl:message lines and its \"no result\" line, which the drivers report "
    "on standard error";
const char kNoParams[] = "stylevm sets no stylesheet parameters; the suite passes two with --stringparam";

// The reasons below apply to one keyword mode only and go with kKnown entries of the form stylevm
// KEYWORD.
const char kBufferInstance[] =
    "the instance comes from a buffer, which has no URI: the document() calls it makes relative to itself find "
    "nothing";
const char kBufferStylesheet[] =
    "the stylesheet comes from a buffer, which has no URI: document('') finds nothing";
const char kHtmlAsXml[] = "outxml serialises a result that would be HTML as XML, by design";
const char kOnlyWhiteSpace[] =
    "the result's text, or all of it, is white space of the source that stripspace strips (a result with no "
    "nodes left is written as nothing at all)";

// FindKnown compares program as an exact string, so a plain stylevm entry does not match a keyword
// mode's lookup; the keyword test checks both kinds.
struct Known {
  const char* program;  // "xform", "stylevm", or "stylevm KEYWORD" for one keyword mode only
  const char* pair;     // Pair::name()
  const char* reason;
};

// Known differences from the expected outputs, each with its reason.
const Known kKnown[] = {
    {"xform", "REC/stand-2.7-1", kValidates},
    {"xform", "REC/test-5.2-10", kValidates},
    {"xform", "exslt/math/max.3", kValidates},
    {"xform", "general/bug-110", kValidates},
    {"xform", "general/bug-122", kValidates},
    {"xform", "general/bug-139", kValidates},
    {"xform", "general/bug-140", kValidates},
    {"xform", "general/bug-163", kValidates},
    {"xform", "general/bug-24-", kValidates},
    {"xform", "REC/test-6.1", kXformReports},
    {"xform", "exslt/saxon/eval.2", kXformReports},
    {"xform", "exslt/saxon/eval.3", kXformReports},
    {"xform", "general/bug-145", kXformReports},
    {"xform", "general/bug-165", kXformReports},
    {"xform", "general/bug-174", kXformReports},
    {"xform", "general/bug-180", kXformReports},
    {"xform", "general/bug-184", kXformReports},
    {"xform", "general/bug-185", kXformReports},
    {"xform", "general/bug-191", kXformReports},
    {"xform", "general/bug-194", kXformReports},
    {"xform", "general/bug-208", kXformReports},
    {"xform", "general/bug-201", kXformReports},
    {"xform", "general/bug-215", kXformReports},
    {"xform", "reports/tst-1", kXformReports},
    {"xform", "reports/tst-2", kXformReports},
    {"xform", "reports/undefvar", kXformReports},
    {"stylevm", "REC/test-6.1", kStylevmReports},
    {"stylevm", "general/bug-174", kStylevmReports},
    {"stylevm", "general/bug-191", kStylevmReports},
    {"stylevm", "reports/tst-1", kStylevmReports},
    {"stylevm", "reports/tst-2", kStylevmReports},
    {"xform", "general/bug-100", kTestModule},
    {"xform", "extensions/module", kTestModule},
    {"stylevm", "general/bug-100", kTestModule},
    {"stylevm", "extensions/module", kTestModule},
    {"xform", "XSLTMark/axis", kOlderExpected},
    {"xform", "XSLTMark/identity", kOlderExpected},
    {"xform", "XSLTMark/metric", kOlderExpected},
    {"xform", "XSLTMark/number", kOlderExpected},
    {"xform", "XSLTMark/xslbench1", kOlderExpected},
    {"stylevm", "XSLTMark/axis", kOlderExpected},
    {"stylevm", "XSLTMark/identity", kOlderExpected},
    {"stylevm", "XSLTMark/metric", kOlderExpected},
    {"stylevm", "XSLTMark/number", kOlderExpected},
    {"stylevm", "XSLTMark/xslbench1", kOlderExpected},
    {"xform", "exslt/crypto/crypt.1", kRc4},
    {"stylevm", "exslt/crypto/crypt.1", kRc4},
    {"xform", "documents/message", kMessages},
    {"stylevm", "documents/message", kMessages},
    {"stylevm", "reports/cmdlineparams", kNoParams},
    {"stylevm transbuffer", "general/bug-185", kBufferInstance},
    {"stylevm transbuffer", "general/bug-21-", kBufferInstance},
    {"stylevm transbuffer", "general/bug-29-", kBufferInstance},
    {"stylevm transbuffer", "general/bug-52", kBufferInstance},
    {"stylevm compbuffer", "general/bug-86", kBufferStylesheet},
    {"stylevm outxml", "general/bug-15-", kHtmlAsXml},
    {"stylevm outxml", "general/bug-172", kHtmlAsXml},
    {"stylevm outxml", "general/bug-28-", kHtmlAsXml},
    {"stylevm outxml", "general/bug-5-", kHtmlAsXml},
    {"stylevm outxml", "REC/test-2.5-1", kHtmlAsXml},
    {"stylevm outxml", "REC/test-8-1", kHtmlAsXml},
    {"stylevm outxml", "REC/test-9.1-2", kHtmlAsXml},
    {"stylevm outxml", "XSLTMark/game", kHtmlAsXml},
    {"stylevm outxml", "XSLTMark/html", kHtmlAsXml},
    {"stylevm outxml", "XSLTMark/products", kHtmlAsXml},
    {"stylevm stripspace", "general/bug-106", kOnlyWhiteSpace},
    {"stylevm stripspace", "general/bug-118", kOnlyWhiteSpace},
    {"stylevm stripspace", "general/bug-170", kOnlyWhiteSpace},
    {"stylevm stripspace", "general/bug-79", kOnlyWhiteSpace},
    {"stylevm stripspace", "general/itemschoose", kOnlyWhiteSpace},
    {"stylevm stripspace", "namespaces/tst9", kOnlyWhiteSpace},
    {"stylevm stripspace", "XSLTMark/xpath", kOnlyWhiteSpace},
};

// Folder fixed at build time by DRX_LIBXSLT_TESTS_DIR, which the #error above requires.
std::string Root() { return DRX_LIBXSLT_TESTS_DIR; }

// Names of plain files in a suite folder matching a wildcard pattern, sorted. A folder that is
// missing or has no match yields an empty list, which leaves a group empty and fails its test's
// first assertion.
std::vector<std::string> List(const std::string& dir, const std::string& pattern) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA fd;
  common::FindHandle h(FindFirstFileA((Root() + "/" + dir + "/" + pattern).c_str(), &fd));
  if (!h.valid()) return names;
  do {
    // A name the ANSI call could not give is no pair of the suite.
    if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && !common::IsLostName(fd.cFileName))
      names.push_back(fd.cFileName);
  } while (FindNextFileA(h.get(), &fd));
  // Sorting fixes the order, so the general halves hold the same pairs in every run.
  std::sort(names.begin(), names.end());
  return names;
}

bool Exists(const std::string& dir, const std::string& rel) {
  return drxtest::FileExists(Root() + "/" + dir + "/" + rel);
}

// The name without its last extension; with no dot, rfind gives npos and the whole name comes
// back.
std::string Stem(const std::string& file) { return file.substr(0, file.rfind('.')); }

// X.xsl with X.xml and X.out in the same folder.
void SameName(const std::string& dir, std::vector<Pair>* pairs, std::vector<std::string> params = {}) {
  for (const std::string& xsl : List(dir, "*.xsl")) {
    // FindFirstFile's short-name matching also finds "*.xslt"-like names.
    if (xsl.size() < 4 || xsl.compare(xsl.size() - 4, 4, ".xsl") != 0) continue;
    std::string stem = Stem(xsl);
    // A stylesheet lacking either its document or its expected output is not a pair.
    if (Exists(dir, stem + ".xml") && Exists(dir, stem + ".out"))
      pairs->push_back(Pair{dir, xsl, stem + ".xml", stem + ".out", params});
  }
}

// Every ../docs/D.xml with each D*.xsl of the folder that has an output.
void FromDocs(const std::string& dir, std::vector<Pair>* pairs) {
  // Each document in docs goes with every stylesheet of the folder whose name starts with the
  // document's stem: stem a takes a.xsl and a-2.xsl, each paired only when its own .out exists,
  // with the document path relative to the folder.
  for (const std::string& xml : List("docs", "*.xml")) {
    std::string doc = Stem(xml);
    for (const std::string& xsl : List(dir, doc + "*.xsl")) {
      // The pattern match can also return longer extensions, which this drops.
      if (xsl.compare(xsl.size() - 4, 4, ".xsl") != 0) continue;
      std::string stem = Stem(xsl);
      if (Exists(dir, stem + ".out")) pairs->push_back(Pair{dir, xsl, "../docs/" + xml, stem + ".out", {}});
    }
  }
}

// The pairs of one test group by name; an unknown name gives none.
std::vector<Pair> Group(const std::string& group) {
  std::vector<Pair> pairs;
  if (group == "general-1" || group == "general-2") {
    // Half of the largest folder each, so that the two run side by side.
    std::vector<Pair> all;
    FromDocs("general", &all);
    // With 101 pairs half is 50: general-1 gets the first 50 and general-2 the other 51.
    size_t half = all.size() / 2;
    if (group == "general-1") pairs.assign(all.begin(), all.begin() + static_cast<long>(half));
    else pairs.assign(all.begin() + static_cast<long>(half), all.end());
  } else if (group == "REC") {
    SameName("REC", &pairs);
  } else if (group == "exslt") {
    for (const char* d : {"common", "crypto", "date", "dynamic", "functions", "math", "saxon", "sets", "strings"})
      SameName(std::string("exslt/") + d, &pairs);
  } else if (group == "other") {
    SameName("namespaces", &pairs);
    SameName("extensions", &pairs);
    SameName("XSLTMark", &pairs);
    // The reports pairs get two stylesheet parameters, given as name then value; only xform
    // receives them.
    SameName("reports", &pairs, {"test", "passed_value", "test2", "passed_value2"});
    // Pairs whose file names do not follow the X.xsl, X.xml, X.out rule are listed by hand.
    pairs.push_back(Pair{"keys", "month.xsl", "dates.xml", "month.out", {}});
    pairs.push_back(Pair{"numbers", "format-number.xsl", "format-number.xml", "format-number.out", {}});
    pairs.push_back(Pair{"documents", "bredfort.xsl", "index.xml", "result.xhtml", {}});
    pairs.push_back(Pair{"documents", "test.xsl", "test.xml", "test.result", {}});
    pairs.push_back(Pair{"documents", "fragment.xsl", "fragment.xml", "fragment.result", {}});
    pairs.push_back(Pair{"documents", "message.xsl", "message.xml", "message.result", {}});
  }
  return pairs;
}

// Linear search of kKnown on both the program string and the pair name; null means the output must
// match.
const Known* FindKnown(const std::string& program, const std::string& pair) {
  for (const Known& k : kKnown) {
    if (program == k.program && pair == k.pair) return &k;
  }
  return nullptr;
}

// Runs one pair in its own folder so the relative file arguments resolve. xform gets -w and a -V
// name value triple for each parameter pair, an unpaired last name being skipped by the i + 1
// bound; stylevm gets -ct and no parameters.
xmltest::Result RunPair(const std::string& program, const Pair& p) {
  std::vector<std::string> args;
  if (program == "xform") {
    args.push_back("-w");
    for (size_t i = 0; i + 1 < p.params.size(); i += 2) {
      args.push_back("-V");
      args.push_back(p.params[i]);
      args.push_back(p.params[i + 1]);
    }
  } else {
    args.push_back("-ct");
  }
  args.push_back(p.xsl);
  args.push_back(p.xml);
  return xmltest::RunAt(Root() + "/" + p.dir, program, args);
}

// Finds the first index where the strings differ, or the shorter length, and shows 80 bytes around
// it starting 40 before. At i = 100 both windows cover bytes 60 to 139; at i = 10 they start at 0.
// The start never passes i, which is within both strings, so substr cannot throw.
std::string FirstDifference(const std::string& want, const std::string& got) {
  size_t i = 0;
  while (i < want.size() && i < got.size() && want[i] == got[i]) ++i;
  auto around = [&](const std::string& s) { return s.substr(i < 40 ? 0 : i - 40, 80); };
  return "at byte " + std::to_string(i) + ": expected ..." + around(want) + "... got ..." + around(got) + "...";
}

class ConformanceTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ConformanceTest, OutputsMatchTheSuite) {
  std::vector<Pair> pairs = Group(GetParam());
  // An empty group would pass with nothing checked, so a wrong tests folder fails here.
  ASSERT_FALSE(pairs.empty()) << "no pairs under " << Root();
  int compared = 0;
  for (const Pair& p : pairs) {
    std::optional<std::string> want = drxtest::ReadFile(Root() + "/" + p.dir + "/" + p.out);
    // ASSERT ends the whole group on a missing expected file, not just this pair.
    ASSERT_TRUE(want.has_value()) << p.out;
    for (const char* program : {"xform", "stylevm"}) {
      // A known difference must still differ, so a list entry that starts matching is reported for
      // removal.
      const Known* known = FindKnown(program, p.name());
      xmltest::Result r = RunPair(program, p);
      // A start that hangs under a busy Wine is tried once more; an
      // output that differs is not.
      if (r.code == 0xDEADu) r = RunPair(program, p);
      // Counts runs, two per pair.
      ++compared;
      bool same = r.out == *want;
      if (known != nullptr) {
        EXPECT_FALSE(same) << program << " " << p.name() << " now matches; remove it from the known differences";
      } else {
        EXPECT_TRUE(same) << program << " " << p.name() << " (exit " << r.code << ") "
                          << FirstDifference(*want, r.out) << "\n" << r.err.substr(0, 400);
      }
    }
  }
  printf("%d outputs compared\n", compared);
}

// ------------------------------------------------------------- keywords

// stylevm -ct under each keyword that changes how the stylesheet or the
// document reaches the machine or how the result leaves it, every pair of
// the suite in one process (stylevm_batch).
struct KeywordMode {
  // Used in test names and, after "stylevm ", to look up mode-only known differences.
  const char* name;
  std::vector<std::string> keywords;
  // Compared with white space left out: stripping the source's
  // white-space text nodes changes where white space is copied.
  bool ignore_white_space = false;
};

// Each mode passes a single keyword; only stripspace compares with white space removed.
const KeywordMode kModes[] = {
    {"compuri", {"compuri"}},         {"compdom", {"compdom"}},       {"compbuffer", {"compbuffer"}},
    {"transuri", {"transuri"}},       {"transdom", {"transdom"}},     {"transbuffer", {"transbuffer"}},
    {"outstream", {"outstream"}},     {"outxml", {"outxml"}},
    {"stripspace", {"stripspace"}, true},
};

// Marker stylevm_batch writes after each run's output and again after its exit code, so the stream
// splits into output, marker, code, marker per pair.
const char kBatchEnd[] = "\x02" "DRX-BATCH-END\x02";

struct BatchResult {
  int code = -1;
  std::string out;
};

// Writes one tab-separated line per pair (folder, -ct, stylesheet, document, then the keywords)
// and runs every pair in one stylevm_batch process, parsing its output back in list order.
std::vector<BatchResult> RunBatch(const std::vector<Pair>& pairs, const std::vector<std::string>& keywords) {
  drxtest::ScratchDir dir("batch");
  std::string list;
  for (const Pair& p : pairs) {
    std::string dirpath = Root() + "/" + p.dir;
    // The folder is given with backslashes, the native separator.
    for (char& c : dirpath) c = c == '/' ? '\\' : c;
    list += dirpath + "\t-ct\t" + p.xsl + "\t" + p.xml;
    for (const std::string& k : keywords) list += "\t" + k;
    list += "\n";
  }
  dir.Put("list.txt", list);
  drxtest::RunSpec launch;
  launch.program = drxtest::TestProgram("stylevm_batch");
  launch.args = {dir / "list.txt"};
  launch.cwd = dir.path();
  // Ten minutes covers the whole batch, not one pair.
  launch.timeout_ms = 600000;
  drxtest::RunResult r = drxtest::Run(launch);
  std::vector<BatchResult> results;
  size_t at = 0;
  // For output abc, marker, 0, marker the first result is out abc with code 0, and parsing resumes
  // after the second marker. A missing marker stops the loop, so a batch that died early yields
  // fewer results than pairs.
  while (results.size() < pairs.size()) {
    size_t end = r.out.find(kBatchEnd, at);
    if (end == std::string::npos) break;
    // Searching from end + 1 skips the marker just found.
    size_t code_end = r.out.find(kBatchEnd, end + 1);
    if (code_end == std::string::npos) break;
    BatchResult b;
    b.out = r.out.substr(at, end - at);
    // atoi reads the text between the two markers; text that is not a number gives 0.
    b.code = atoi(r.out.substr(end + strlen(kBatchEnd), code_end - end - strlen(kBatchEnd)).c_str());
    results.push_back(b);
    at = code_end + strlen(kBatchEnd);
  }
  return results;
}

class ConformanceKeywordTest : public ::testing::TestWithParam<KeywordMode> {};

TEST_P(ConformanceKeywordTest, OutputsMatchTheSuite) {
  const KeywordMode& mode = GetParam();
  std::vector<Pair> pairs;
  // Groups are joined in the same order for every mode, so result i belongs to pair i.
  for (const char* g : {"general-1", "general-2", "REC", "exslt", "other"}) {
    for (const Pair& p : Group(g)) pairs.push_back(p);
  }
  std::vector<BatchResult> results = RunBatch(pairs, mode.keywords);
  // A short result list would misalign every later comparison, so it stops the test.
  ASSERT_EQ(results.size(), pairs.size()) << "the batch run ended early";
  int differ = 0;
  for (size_t i = 0; i < pairs.size(); ++i) {
    const Pair& p = pairs[i];
    std::optional<std::string> want = drxtest::ReadFile(Root() + "/" + p.dir + "/" + p.out);
    ASSERT_TRUE(want.has_value()) << p.out;
    // What stylevm does differently in every mode, and in this one.
    if (FindKnown("stylevm", p.name()) != nullptr) continue;
    const Known* known = FindKnown(std::string("stylevm ") + mode.name, p.name());
    // Removes spaces, tabs, CR and LF: <a> x</a> followed by a newline becomes <a>x</a>.
    auto squeezed = [](std::string t) {
      t.erase(std::remove_if(t.begin(), t.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }),
              t.end());
      return t;
    };
    const bool same = mode.ignore_white_space ? squeezed(results[i].out) == squeezed(*want) : results[i].out == *want;
    if (known != nullptr) {
      EXPECT_FALSE(same) << mode.name << " " << p.name() << " now matches; remove it from the known differences";
    } else if (!same) {
      ++differ;
      ADD_FAILURE() << mode.name << " " << p.name() << " (exit " << results[i].code << ") "
                    << FirstDifference(*want, results[i].out);
    }
  }
  printf("%s: %zu pairs, %d differ\n", mode.name, pairs.size(), differ);
}

INSTANTIATE_TEST_SUITE_P(Keywords, ConformanceKeywordTest, ::testing::ValuesIn(kModes),
                         [](const ::testing::TestParamInfo<KeywordMode>& p) { return std::string(p.param.name); });

// Every known difference names a pair that exists.
TEST(ConformanceList, KnownDifferencesNamePairs) {
  // Every pair name across all groups; only names are checked, not the program an entry names.
  std::map<std::string, bool> names;
  for (const char* g : {"general-1", "general-2", "REC", "exslt", "other"}) {
    for (const Pair& p : Group(g)) names[p.name()] = true;
  }
  for (const Known& k : kKnown) EXPECT_TRUE(names.count(k.pair)) << k.pair;
}

// Test names may not contain '-', so general-1 becomes general_1.
INSTANTIATE_TEST_SUITE_P(Suite, ConformanceTest, ::testing::Values("general-1", "general-2", "REC", "exslt", "other"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                           std::string n = p.param;
                           for (char& c : n) c = c == '-' ? '_' : c;
                           return n;
                         });

}  // namespace

// The EXSLT crypto functions, through xform and through stylevm: the
// digests against their published values, RC4 by a round trip (the
// Windows implementation derives its key from the password its own way,
// so its cipher text is checked for shape, not for exact bytes).
#include <gtest/gtest.h>

#include <cctype>

#include "xmltest.h"

using drxtest::ScratchDir;
using xmltest::RunIn;

namespace {

// Builds XSLT stylesheets that call the EXSLT crypto functions and runs each one on a fixed
// cases.xml through the driver named by the test parameter, then compares the text output. Sheet
// wraps a template body in a text-output stylesheet with the crypto prefix bound. Line turns one
// case into a "name=value" output line. Transform writes c.xsl and picks the driver. Digests are
// compared as exact strings, RC4 by round trip and the shape of its output, and an overlong key by
// exit code and message.
std::string Sheet(const std::string& templ) {
  return "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" "
         "xmlns:crypto=\"http://exslt.org/crypto\" extension-element-prefixes=\"crypto\">"
         "<xsl:output method=\"text\" encoding=\"UTF-8\"/><xsl:template match=\"/\">" +
         templ + "</xsl:template></xsl:stylesheet>";
}

// One output line per test case: "<case>=<value>".
std::string Line(const std::string& name, const std::string& expr) {
  // The expression goes inside a double-quoted select attribute, so it must not itself contain a
  // double quote; the xsl:text newline keeps each case on its own line.
  return name + "=<xsl:value-of select=\"" + expr + "\"/><xsl:text>&#10;</xsl:text>";
}

class ExsltCryptoTest : public ::testing::TestWithParam<const char*> {
 protected:
  // Runs the stylesheet on cases.xml with the program under test.
  xmltest::Result Transform(const std::string& sheet) {
    dir_.Put("c.xsl", sheet);
    // The parameter is the driver name: "xform" takes the stylesheet and document directly, and
    // anything else runs stylevm with -ct.
    if (std::string(GetParam()) == "xform") return RunIn(dir_, "xform", {"c.xsl", "cases.xml"});
    return RunIn(dir_, "stylevm", {"-ct", "c.xsl", "cases.xml"});
  }
  void SetUp() override {
    // The empty element yields an empty string, which the digest test expects to come out as
    // "empty=" with nothing after it.
    dir_.Put("cases.xml",
             "<c><abc>abc</abc><hello>Hello, World!</hello><ru>\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, "
             "\xD0\x9C\xD0\xB8\xD1\x80!</ru><empty/></c>");
  }
  ScratchDir dir_{"crypto"};
};

TEST_P(ExsltCryptoTest, DigestsMatchTheirPublishedValues) {
  xmltest::Result r = Transform(Sheet(Line("md5", "crypto:md5(c/abc)") + Line("sha1", "crypto:sha1(c/abc)") +
                                      Line("md4", "crypto:md4(c/abc)") + Line("md5h", "crypto:md5(c/hello)") +
                                      Line("sha1h", "crypto:sha1(c/hello)") + Line("md5ru", "crypto:md5(c/ru)") +
                                      Line("sha1ru", "crypto:sha1(c/ru)") + Line("empty", "crypto:md5(c/empty)")));
  // EXPECT rather than ASSERT, so the output comparison still runs and shows what came out.
  EXPECT_EQ(r.code, 0u) << r.out << r.err;
  EXPECT_EQ(r.out,
            "md5=900150983cd24fb0d6963f7d28e17f72\n"
            "sha1=a9993e364706816aba3e25717850c26c9cd0d89d\n"
            "md4=a448017aaf21d8525fc10ae87aa6729d\n"
            "md5h=65a8e27d8879283831b664bd8b7f0ad4\n"
            "sha1h=0a0a9f2a6772942557ab5355d76af442f8f65e01\n"
            "md5ru=d2e2e8dc53cb794450113042c7556312\n"
            "sha1ru=d67f91f1f55b432342ec2392bf1110c86291fdd3\n"
            "empty=\n");
}

TEST_P(ExsltCryptoTest, Rc4RoundTrips) {
  const std::string long_text(300, 'x');
  const std::string key128(128, 'k');
  struct Case {
    const char* name;
    std::string key, data;  // XPath string literals
  };
  // Keys and data are XPath expressions pasted into the call, so literals carry their own quotes
  // and data may be a path such as string(c/hello).
  const Case cases[] = {
      {"short", "'key'", "'abc'"},
      {"sentence", "'Secret Passphrase'", "string(c/hello)"},
      {"utf8", "'\xD0\x9A\xD0\xBB\xD1\x8E\xD1\x87'", "string(c/ru)"},
      {"long", "'k'", "'" + long_text + "'"},
      {"longest key", "'" + key128 + "'", "'abc'"},
  };
  std::string body;
  for (const Case& c : cases) {
    std::string enc = "crypto:rc4_encrypt(" + c.key + ", " + c.data + ")";
    body += Line(std::string(c.name) + ":enc", enc);
    // The encrypt expression is evaluated again inside the decrypt call, so the round trip holds
    // only if encryption with one key gives the same cipher text each time.
    body += Line(std::string(c.name) + ":dec", "crypto:rc4_decrypt(" + c.key + ", " + enc + ")");
    body += Line(std::string(c.name) + ":plain", c.data);
  }
  body += Line("otherkey", "crypto:rc4_encrypt('key2', 'abc')");
  xmltest::Result r = Transform(Sheet(body));
  ASSERT_EQ(r.code, 0u) << r.out << r.err;
  // Each line is split at its first '='; names use ':' and hex values contain no '='. A missing
  // name reads back as an empty string through operator[].
  std::map<std::string, std::string> got;
  for (const std::string& line : drxtest::Lines(r.out)) {
    size_t eq = line.find('=');
    if (eq != std::string::npos) got[line.substr(0, eq)] = line.substr(eq + 1);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string n = c.name;
    const std::string& enc = got[n + ":enc"];
    const std::string& plain = got[n + ":plain"];
    // An empty plain value means its line never appeared, so the checks below would compare
    // nothing.
    ASSERT_FALSE(plain.empty());
    EXPECT_EQ(got[n + ":dec"], plain);
    // Cipher text: two lower-case hex digits per byte of the UTF-8 text.
    EXPECT_EQ(enc.size(), 2 * plain.size());
    for (char ch : enc) EXPECT_TRUE(isxdigit(static_cast<unsigned char>(ch)) && !isupper(static_cast<unsigned char>(ch)));
    std::string plain_hex;
    for (unsigned char ch : plain) {
      char b[3];
      snprintf(b, sizeof b, "%02x", ch);
      plain_hex += b;
    }
    // Guards against an "encryption" that only hex-encodes the plain text.
    EXPECT_NE(enc, plain_hex);
  }
  // The same data under another key must give different cipher text.
  EXPECT_NE(got["otherkey"], got["short:enc"]);
}

TEST_P(ExsltCryptoTest, AnOverlongRc4KeyStopsTheTransformation) {
  // 129 characters is one more than the 128-character key that the "longest key" case accepts.
  xmltest::Result r = Transform(Sheet(Line("enc", "crypto:rc4_encrypt('" + std::string(129, 'k') + "', 'abc')")));
  EXPECT_EQ(r.code, 1u) << r.out << r.err;
  EXPECT_NE(r.err.find("key size too long"), std::string::npos) << r.err;
}

// The name generator returns the parameter, so instances are named after the driver.
INSTANTIATE_TEST_SUITE_P(Drivers, ExsltCryptoTest, ::testing::Values("xform", "stylevm"),
                         [](const ::testing::TestParamInfo<const char*>& p) { return std::string(p.param); });

}  // namespace

/*
 * Checks that an authentication header is split into challenges with their scheme, parameters and
 * token, and that credentials are built from a parsed challenge. The parser runs over a table of
 * headers; its results then feed the Digest builder, whose whole output is compared as a string.
 * Refusal has no error code: a malformed header gives an empty vector and an unanswerable
 * challenge an empty string.
 */
#include "platform/browserkit/http_auth.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(HttpChallenges, ReadAsRfc2617WritesThem) {
  struct Case {
    const char* header;
    size_t count;
    // A comma parts both parameters and challenges, so rows with two challenges look at the last:
    // it is right only if the parser saw where the first one ended.
    const char* scheme;  // of the last challenge
    const char* realm;
    const char* token;
  };
  const Case cases[] = {
      {"Basic realm=\"handset-lab\"", 1, "basic", "handset-lab", ""},
      {"Digest realm=\"a, b\", nonce=\"n\\\"1\", qop=\"auth,auth-int\", algorithm=MD5", 1, "digest", "a, b", ""},
      {"Basic realm=x, Digest realm=\"y\", nonce=abc", 2, "digest", "y", ""},
      {"Negotiate abc123==, Basic realm=z", 2, "basic", "z", ""},
      {"Negotiate abc123==", 1, "negotiate", "", "abc123=="},
      {"NTLM", 1, "ntlm", "", ""},
      {"  basic   REALM = \"spaced\"  ", 1, "basic", "spaced", ""},
      {"", 0, "", "", ""},
      {"realm=\"no scheme\"", 0, "", "", ""},
      {"Digest realm=\"unclosed", 0, "", "", ""},
      {"Digest realm=\"x\" nonce=\"y\"", 0, "", "", ""},
  };
  for (const Case& c : cases) {
    const std::vector<HttpChallenge> got = HttpChallengesParse(c.header);
    ASSERT_EQ(got.size(), c.count) << c.header;
    // Refused headers end here, because back() on an empty vector is undefined.
    if (c.count == 0) continue;
    EXPECT_EQ(got.back().scheme, c.scheme) << c.header;
    EXPECT_EQ(got.back().Param("realm"), c.realm) << c.header;
    EXPECT_EQ(got.back().token, c.token) << c.header;
  }
  EXPECT_EQ(HttpChallengesParse("Digest realm=\"a, b\", nonce=\"n\\\"1\"")[0].Param("nonce"), "n\"1");
}

TEST(HttpCredentials, BasicAndTheDigestExampleOfRfc2617) {
  EXPECT_EQ(HttpBasicCredentials("Aladdin", "open sesame"), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
  const std::vector<HttpChallenge> c = HttpChallengesParse(
      "Digest realm=\"testrealm@host.com\", qop=\"auth,auth-int\", "
      "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"");
  ASSERT_EQ(c.size(), 1u);
  // The cnonce is fixed so that the response hash can be repeated; the count 1 is written as eight
  // digits, nc=00000001.
  HttpDigestRequest r{"GET", "/dir/index.html", "", "0a4f113b", 1};
  EXPECT_EQ(HttpDigestCredentials(c[0], "Mufasa", "Circle Of Life", r),
            "Digest username=\"Mufasa\", realm=\"testrealm@host.com\", nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", "
            "uri=\"/dir/index.html\", response=\"6629fae49393a05397450978507c4ef1\", "
            "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\", qop=auth, nc=00000001, cnonce=\"0a4f113b\"");
  // Refused: other algorithms, no nonce, unknown qop, a user name that would break the quoting.
  for (const char* header : {"Digest realm=\"r\", nonce=\"n\", algorithm=SHA-256", "Digest realm=\"r\"",
                             "Digest realm=\"r\", nonce=\"n\", qop=\"auth-conf\"", "Basic realm=\"r\""}) {
    EXPECT_EQ(HttpDigestCredentials(HttpChallengesParse(header)[0], "u", "p", r), "") << header;
  }
  // A quote would end the quoted user name early, and a line break would start a header line of
  // its own.
  EXPECT_EQ(HttpDigestCredentials(c[0], "a\"b", "p", r), "");
  EXPECT_EQ(HttpDigestCredentials(c[0], "a\r\nX: y", "p", r), "");
  // This challenge offers qop, whose response hash takes in the cnonce, so an empty one is
  // refused.
  r.cnonce = "";
  EXPECT_EQ(HttpDigestCredentials(c[0], "Mufasa", "p", r), "");
  const std::string a = HttpDigestNewCnonce(), b = HttpDigestNewCnonce();
  EXPECT_EQ(a.size(), 32u);
  EXPECT_NE(a, b);
}

}  // namespace

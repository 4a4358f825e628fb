/*
 * Checks how a reference is joined to a base URL and how a URL's scheme and host are folded to
 * lower case. Both functions under test are first called without a buffer to learn the length,
 * then with one that has a byte more for the terminator. Resolve wraps that pair of calls and
 * turns a refusal into the text "<refused>", so that tests can compare plain strings. Tables hold
 * most of the inputs with the results expected for them.
 */
#include "platform/browserkit/url_resolve.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Has a parameter and a query in its last segment, so a result shows which parts a reference
// replaced: "g" drops all of "d;p?q", while "#s" keeps it.
constexpr const char* kBase = "http://a/b/c/d;p?q";

// The length leaves out the terminator: "g" gives 14, so the buffer holds 15 and the last byte is
// cut off again at the end. The second call must report the same length as the first.
std::string Resolve(const char* base, const char* reference) {
  long n = UrlResolve(base, reference, nullptr, 0);
  if (n < 0) return "<refused>";
  std::string out(static_cast<size_t>(n) + 1, '\0');
  EXPECT_EQ(UrlResolve(base, reference, out.data(), out.size()), n);
  out.resize(static_cast<size_t>(n));
  return out;
}

struct Case {
  const char* reference;
  // A null pointer stands for a refusal; only the table of the case folding test uses it.
  const char* expected;
};

// RFC 2396 appendix C, where RFC 3986 gives the same answer.
const Case kAppendixC[] = {
    {"g:h", "g:h"},
    {"g", "http://a/b/c/g"},
    {"./g", "http://a/b/c/g"},
    {"g/", "http://a/b/c/g/"},
    {"/g", "http://a/g"},
    {"//g", "http://g"},
    {"g?y", "http://a/b/c/g?y"},
    {"#s", "http://a/b/c/d;p?q#s"},
    {"g#s", "http://a/b/c/g#s"},
    {"g?y#s", "http://a/b/c/g?y#s"},
    {";x", "http://a/b/c/;x"},
    {"g;x", "http://a/b/c/g;x"},
    {"g;x?y#s", "http://a/b/c/g;x?y#s"},
    {".", "http://a/b/c/"},
    {"./", "http://a/b/c/"},
    {"..", "http://a/b/"},
    {"../", "http://a/b/"},
    {"../g", "http://a/b/g"},
    {"../..", "http://a/"},
    {"../../", "http://a/"},
    {"../../g", "http://a/g"},
    {"", "http://a/b/c/d;p?q"},
    {"g.", "http://a/b/c/g."},
    {".g", "http://a/b/c/.g"},
    {"g..", "http://a/b/c/g.."},
    {"..g", "http://a/b/c/..g"},
    {"./../g", "http://a/b/g"},
    {"./g/.", "http://a/b/c/g/"},
    {"g/./h", "http://a/b/c/g/h"},
    {"g/../h", "http://a/b/c/h"},
    {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
    {"g;x=1/../y", "http://a/b/c/y"},
    {"g?y/./x", "http://a/b/c/g?y/./x"},
    {"g?y/../x", "http://a/b/c/g?y/../x"},
    {"g#s/./x", "http://a/b/c/g#s/./x"},
    {"g#s/../x", "http://a/b/c/g#s/../x"},
    {"http:g", "http:g"},
};

TEST(UrlResolve, AppendixCExamples) {
  for (const Case& c : kAppendixC) {
    EXPECT_EQ(Resolve(kBase, c.reference), c.expected) << "reference \"" << c.reference << "\"";
  }
}

struct Difference {
  const char* reference;
  const char* rfc2396;  // what RFC 2396 appendix C gives
  const char* ours;     // what RFC 3986 gives, and so the kit
};

// The cases where RFC 3986 corrects RFC 2396: a bare query keeps the base's
// last segment, and ".." or "." above the root is dropped.
const Difference kDifferences[] = {
    {"?y", "http://a/b/c/?y", "http://a/b/c/d;p?y"},
    {"../../../g", "http://a/../g", "http://a/g"},
    {"../../../../g", "http://a/../../g", "http://a/g"},
    {"/./g", "http://a/./g", "http://a/g"},
    {"/../g", "http://a/../g", "http://a/g"},
};

TEST(UrlResolve, DifferencesFromRfc2396ArePinned) {
  for (const Difference& d : kDifferences) {
    std::string got = Resolve(kBase, d.reference);
    EXPECT_EQ(got, d.ours) << "reference \"" << d.reference << "\"";
    // Guards the table itself: a row on which both RFCs agree would fail here.
    EXPECT_NE(got, d.rfc2396);
  }
}

TEST(UrlResolve, GoTargetsOfADeck) {
  // The query belongs to the deck's address, so a bare "#card2" keeps "?x=1" while "news.wml"
  // drops it. Escapes such as %20 pass through undecoded.
  const char* deck = "http://wap.example.com/menu/main.wml?x=1";
  EXPECT_EQ(Resolve(deck, "#card2"), "http://wap.example.com/menu/main.wml?x=1#card2");
  EXPECT_EQ(Resolve(deck, "news.wml#top"), "http://wap.example.com/menu/news.wml#top");
  EXPECT_EQ(Resolve(deck, "/cgi/f?a=%20b"), "http://wap.example.com/cgi/f?a=%20b");
  EXPECT_EQ(Resolve(deck, "https://secure.example.com/"), "https://secure.example.com/");
}

TEST(UrlResolve, RefusesBadInputAndMeasuresFirst) {
  // A base needs a scheme, and an unescaped space is refused in the reference and in the base
  // alike.
  EXPECT_EQ(Resolve("/relative/base", "g"), "<refused>");
  EXPECT_EQ(Resolve(kBase, "a b"), "<refused>");
  EXPECT_EQ(Resolve("http://a/ b", "g"), "<refused>");
  EXPECT_EQ(UrlResolve(nullptr, "g", nullptr, 0), -1);
  EXPECT_EQ(UrlResolve(kBase, nullptr, nullptr, 0), -1);
  // Too small a buffer is left untouched and the length still given.
  char small[8] = "keep";
  EXPECT_EQ(UrlResolve(kBase, "g", small, sizeof small), 14);
  EXPECT_STREQ(small, "keep");
  char exact[15];
  EXPECT_EQ(UrlResolve(kBase, "g", exact, sizeof exact), 14);
  EXPECT_STREQ(exact, "http://a/b/c/g");
}

// Scheme and host fold to lower case; path, query and fragment keep
// theirs, and text that does not parse is refused.
TEST(UrlNormaliseCase, FoldsSchemeAndHostOnly) {
  const Case cases[] = {
      {"INTERNAL:main-menu", "internal:main-menu"},
      {"Device:Status-Set?i=1", "device:Status-Set?i=1"},
      {"HTTP://WAP.Example.COM:8080/Deck.WML?Q=A#Card", "http://wap.example.com:8080/Deck.WML?Q=A#Card"},
      {"http://a/b/../c", "http://a/b/../c"},
      {"file:///data/wap/s.wmlc", "file:///data/wap/s.wmlc"},
      {"wtai://WP/mc;0123", "wtai://wp/mc;0123"},
      {"internal:historyNav/reset?url=HTTP://X/", "internal:historyNav/reset?url=HTTP://X/"},
      {"a b", nullptr},
  };
  for (const Case& c : cases) {
    long n = UrlNormaliseCase(c.reference, nullptr, 0);
    // Has to come before the buffer is sized, since n is -1 here and not a length.
    if (c.expected == nullptr) {
      EXPECT_EQ(n, -1) << c.reference;
      continue;
    }
    std::string out(static_cast<size_t>(n) + 1, '\0');
    EXPECT_EQ(UrlNormaliseCase(c.reference, out.data(), out.size()), n);
    out.resize(static_cast<size_t>(n));
    EXPECT_EQ(out, c.expected) << c.reference;
  }
  EXPECT_EQ(UrlNormaliseCase(nullptr, nullptr, 0), -1);
}

}  // namespace

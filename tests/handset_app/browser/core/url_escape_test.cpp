/*
 * Checks the URL escaper against uriparser, which serves as the oracle for single bytes and for
 * unescaping. A final round trip needs no oracle: it escapes the bytes 1 to 255 in one string and
 * unescapes them again.
 */
#include "platform/browserkit/url_escape.h"

#include <gtest/gtest.h>
#include <uriparser/Uri.h>

#include <cstring>
#include <string>

namespace {

std::string Escape(const std::string& text) {
  std::string out(UrlEscapedLength(text.data(), text.size()), '\0');
  out.resize(UrlEscape(text.data(), text.size(), out.data()));
  return out;
}

std::string OracleEscape(const std::string& text) {
  // Six output bytes per input byte is uriparser's worst case, reached when it normalises line
  // breaks; the extra byte holds the terminator.
  std::string out(text.size() * 6 + 1, '\0');
  const char* end = uriEscapeExA(text.data(), text.data() + text.size(), out.data(), URI_FALSE, URI_FALSE);
  out.resize(static_cast<size_t>(end - out.data()));
  return out;
}

// The characters RFC 2396 leaves alone and RFC 3986 escapes.
constexpr const char* kMarkDifferences = "!*'()";

TEST(UrlEscape, AgreesWithUriparserOutsideTheMarks) {
  for (int c = 1; c < 256; ++c) {
    std::string one(1, static_cast<char>(c));
    // The loop starts at 1 because strchr would match a zero byte against the list's own
    // terminator.
    bool mark = std::strchr(kMarkDifferences, c) != nullptr;
    if (mark) {
      EXPECT_EQ(Escape(one), one);
      EXPECT_NE(OracleEscape(one), one);
    } else {
      EXPECT_EQ(Escape(one), OracleEscape(one)) << c;
    }
  }
}

TEST(UrlEscape, UnescapesInPlaceLikeUriparser) {
  const char* cases[] = {"a%20b", "%41%4a%4A", "100%", "%zz%2", "%00x", "plus+stays", "%e2%82%ac", ""};
  for (const char* c : cases) {
    std::string ours(c);
    // The returned length, not strlen, sets the size, so "%00x" is compared as two bytes including
    // the decoded zero.
    ours.resize(UrlUnescapeInPlace(ours.data()));
    std::string oracle(c);
    oracle.push_back('\0');
    const char* end = uriUnescapeInPlaceExA(oracle.data(), URI_FALSE, URI_BR_DONT_TOUCH);
    oracle.resize(static_cast<size_t>(end - oracle.data()));
    EXPECT_EQ(ours, oracle) << c;
  }
}

TEST(UrlEscape, RoundTrip) {
  std::string all;
  for (int c = 1; c < 256; ++c) all.push_back(static_cast<char>(c));
  std::string escaped = Escape(all);
  escaped.resize(UrlUnescapeInPlace(escaped.data()));
  EXPECT_EQ(escaped, all);
}

}  // namespace

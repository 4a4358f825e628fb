// Every built-in deck, decoded by libwbxml2's wbxml2xml, holds the cards
// and links of its WML source.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "handset_app/browser/builtin/builtin_decks.h"
#include "handset_app/browser/builtin/service_table.h"

namespace {

// Collects the command's standard output until end of file. The exit status from pclose is
// dropped, and a failed popen gives the same empty string as a silent command, so callers judge
// success by the files the command leaves.
std::string Shell(const std::string& command) {
  std::string out;
  FILE* f = popen(command.c_str(), "r");
  if (f == nullptr) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
  pclose(f);
  return out;
}

void WriteFile(const std::string& path, const void* bytes, size_t size) {
  std::ofstream f(path, std::ios::binary);
  f.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// The values of one attribute in a document, in order.
std::multiset<std::string> Values(const std::string& xml, const std::string& attribute) {
  // The multiset ignores document order but counts repeats: an address linked twice must decode
  // twice.
  std::multiset<std::string> out;
  // The leading blank and the =" bind the whole attribute name, so a search for "id" passes over
  // cardid="x".
  const std::string open = " " + attribute + "=\"";
  for (size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at + 1)) {
    size_t start = at + open.size();
    size_t end = xml.find('"', start);
    if (end == std::string::npos) break;
    out.insert(xml.substr(start, end - start));
  }
  return out;
}

// Brings decoded and source text to one spelling: "$(url:escape)", "$(url:noesc)" and "$(url:e)"
// all become "$(url)", so the comparisons look at addresses without their escape modes. Each
// replacement shortens the string, so the loops end.
std::string Unentity(std::string s) {
  for (size_t at; (at = s.find("&amp;")) != std::string::npos;) s.replace(at, 5, "&");
  // Variables in addresses are escaped by default.
  for (size_t at; (at = s.find(":escape)")) != std::string::npos;) s.replace(at, 8, ")");
  for (size_t at; (at = s.find(":noesc)")) != std::string::npos;) s.replace(at, 7, ")");
  for (const char* suffix : {":e)", ":n)"})
    for (size_t at; (at = s.find(suffix)) != std::string::npos;) s.replace(at, 3, ")");
  return s;
}

TEST(BuiltinDecks, EachDecodesWithTheCardsAndLinksOfItsSource) {
  // An empty table would let the loop below pass without checking a deck.
  ASSERT_GT(kBuiltinDeckCount, 30u);
  const std::string dir = ::testing::TempDir() + "builtin_decks_" + std::to_string(getpid());
  ASSERT_EQ(std::system(("mkdir -p " + dir).c_str()), 0);
  for (size_t i = 0; i < kBuiltinDeckCount; ++i) {
    const BuiltinDeck& d = kBuiltinDecks[i];
    // Strictly rising ids also rule out duplicates; the first row has none before it to compare
    // with.
    if (i > 0) {
      EXPECT_LT(kBuiltinDecks[i - 1].id, d.id);
    }
    const std::string base = dir + "/" + std::to_string(d.id);
    WriteFile(base + ".wbxml", d.bytes, d.size);
    Shell("wbxml2xml -l WML13 -m 0 -o " + base + ".xml " + base + ".wbxml 2>&1");
    const std::string decoded = Unentity(ReadFile(base + ".xml"));
    const std::string source =
        Unentity(ReadFile(std::string(BUILTIN_DECK_SOURCES) + "/" + std::to_string(d.id) + ".wml"));
    // ReadFile gives an empty string for a missing file, so a converter that is absent or writes
    // nothing for this deck stops the test here.
    ASSERT_FALSE(decoded.empty()) << d.id;
    EXPECT_EQ(Values(decoded, "id"), Values(source, "id")) << d.id;
    EXPECT_EQ(Values(decoded, "href"), Values(source, "href")) << d.id;
    EXPECT_EQ(Values(decoded, "title"), Values(source, "title")) << d.id;
    EXPECT_EQ(Values(decoded, "name"), Values(source, "name")) << d.id;
  }
  // The redirect page goes forward to "url".
  WriteFile(dir + "/redirect.wbxml", igotoTIL, kRedirectPageSize);
  Shell("wbxml2xml -l WML13 -m 0 -o " + dir + "/redirect.xml " + dir + "/redirect.wbxml 2>&1");
  EXPECT_NE(Unentity(ReadFile(dir + "/redirect.xml")).find("onenterforward=\"$(url)\""), std::string::npos);
  Shell("rm -rf " + dir);
}

TEST(BuiltinDecks, TextsAndDecksAreFoundByIdWithTheirLengths) {
  uint32_t length = 0;
  const char* text = BuiltinResourceFind(5140, &length);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "Invalid entry. Please try again.");
  // The length counts the closing NUL: 32 characters give 33.
  EXPECT_EQ(length, std::strlen(text) + 1);
  const char* deck = BuiltinResourceFind(kResEmptyPage, &length);
  ASSERT_NE(deck, nullptr);
  EXPECT_EQ(deck[0], 0x03);  // WBXML 1.3
  // An id without an entry answers null, so a miss is told by the pointer, not by the length.
  EXPECT_EQ(BuiltinResourceFind(1, &length), nullptr);
  EXPECT_EQ(BuiltinResourceFind(20481, &length), nullptr);
}

}  // namespace

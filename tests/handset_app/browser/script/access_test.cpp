#include "handset_app/browser/script/access.h"

#include <gtest/gtest.h>

namespace {

TEST(DeckAccess, Table) {
  const struct {
    const char* referer;
    const char* deck;
    const char* domain;
    const char* path;
    int allowed;
  } cases[] = {
      {"http://a.b.example.com/x", "http://o/", "b.example.com", nullptr, 1},
      {"http://B.Example.COM/x", "http://o/", "b.example.com", nullptr, 1},
      {"http://example.com/x", "http://o/", "b.example.com", nullptr, 0},
      {"http://xb.example.com/x", "http://o/", "b.example.com", nullptr, 0},
      {"http://h:8080/a", "http://o/", "h", "/a", 1},
      {"http://user@h/a/b", "http://o/", "h", "/a", 1},
      {"http://h/ab", "http://o/", "h", "/a", 0},
      {"http://h/a/b", "http://o/", "h", "/a/", 1},
      {"http://h/A", "http://o/", "h", "/a", 0},
      {"http://h", "http://o/", "h", "/a", 1},
      {"http://h/x?q", "http://h:81/deck", nullptr, nullptr, 1},
      {"http://g/x", "http://h/deck", nullptr, nullptr, 0},
      {"internal:home", "http://h/deck", "elsewhere", "/p", 1},
      {"device:status", "http://h/deck", "elsewhere", nullptr, 1},
      {"file:///a", "http://h/deck", "h", nullptr, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(AccessCheck(c.referer, c.deck, c.domain, c.path), c.allowed) << c.referer << " " << (c.domain ? c.domain : "-");
}

TEST(DeckAccess, SuffixAndPrefix) {
  EXPECT_EQ(AccessSuffixMatch("c.d", 3, "a.b.c.d", 7), 1);
  EXPECT_EQ(AccessSuffixMatch("c.d", 3, "bc.d", 4), 0);
  EXPECT_EQ(AccessSuffixMatch("a.b.c", 5, "b.c", 3), 0);
  EXPECT_EQ(AccessSuffixMatch("h", 1, "", 0), 0);
  EXPECT_EQ(AccessPrefixMatch("/a", 2, "/a", 2), 1);
  EXPECT_EQ(AccessPrefixMatch("/a", 2, "/", 1), 0);
  EXPECT_EQ(AccessPrefixMatch("/a", 2, "", 0), 1);
}

}  // namespace

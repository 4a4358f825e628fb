/*
 * Checks the key store, which keeps formatted keys and their values as sorted entries in one
 * segment per store. Tests write through Set and read back through Text, or have a separate Python
 * reader decode the raw segment, so the byte layout is not judged by the code that wrote it. Some
 * tests replace the segment with a damaged one to see what the next read and write make of it.
 * Handles returned by the store must be released by the caller, which Text does for its argument.
 */
#include "handset_app/browser/core/navbase/store_keys.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "handset_app/browser/core/store/store.h"
#include "tests/handset_app/browser/core/navbase/navbase_fixture.h"

namespace {

using Lines = std::vector<std::string>;

class StoreKeys : public NavBaseTest {
 protected:
  void SetUp() override {
    // The store needs the heap and globals of the base fixture, so it starts after them and is
    // shut down before them.
    NavBaseTest::SetUp();
    StoreInit();
  }
  void TearDown() override {
    StoreShutdown();
    NavBaseTest::TearDown();
  }
  static void Set(const char* key, const std::string& value) {
    HZN32MID v = HZN32AllocMID(static_cast<uint32_t>(value.size()), 0);
    if (!value.empty()) std::memcpy(HZN32GetMIDData(v), value.data(), value.size());
    // The key goes in as an argument of "%s", so a '%' in it is not read as a format. The value
    // handle remains the test's to release.
    EXPECT_EQ(StoreKeySet(kNoMID, v, "%s", key), 0);
    HZN32MemDecUseCount(v);
  }
  // Consumes the handle: the bytes are copied out first and then its use is given back. The full
  // size is taken, so a terminator inside the handle shows up in the result.
  static std::string Text(HZN32MID mid) {
    if (mid == kNoMID) return "<none>";
    std::string out(static_cast<const char*>(HZN32GetMIDData(mid)), HZN32GetMIDSize(mid));
    HZN32MemDecUseCount(mid);
    return out;
  }
  // The store's entry area read by Python's struct: "key=hexvalue" lines,
  // or the reader's complaint.
  static Lines ReadArea(const char* store) {
    StoreIndex index = StoreFind(store, kStoreKeySubsystem);
    if (index == kNoStoreIndex) return {"<no store>"};
    HZN32MID seg = StoreSegGetMID(index, 0);
    std::string bytes(static_cast<const char*>(HZN32GetMIDData(seg)), HZN32GetMIDSize(seg));
    HZN32MemDecUseCount(seg);
    char path[] = "/tmp/store_area_XXXXXX";
    int fd = mkstemp(path);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
    // Errors are merged into the output, so a complaint of the reader turns up as a line and fails
    // the comparison.
    std::string cmd = std::string(HANDSET_PYTHON3) + " " + STORE_AREA_PY + " " + path + " 2>&1";
    Lines out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
      char line[512];
      while (fgets(line, sizeof line, p) != nullptr) {
        std::string l(line);
        while (!l.empty() && l.back() == '\n') l.pop_back();
        out.push_back(l);
      }
      pclose(p);
    }
    std::remove(path);
    return out;
  }
  // Two lowercase digits a byte, as the reader prints them: "ten" gives 74656e.
  static std::string Hex(const std::string& s) {
    static const char* d = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) out += d[c >> 4], out += d[c & 15];
    return out;
  }
};

TEST(StoreKeyLexo, OrderTable) {
  // Digit runs compare by value, so item2 comes before item10. With equal values the one with
  // fewer leading zeros comes first, as 7 before 07. A digit sorts before other characters, even
  // '.', which is lower in ASCII, and bytes above 127 count as unsigned.
  struct Case {
    const char* s;
    const char* k;
    int order;
  } cases[] = {
      {"item2", "item10", -1}, {"item1a", "item2", -1}, {"item2", "item02", -1}, {"item02", "item10", -1},
      {"7", "07", -1},         {"07", "007", -1},       {"abc", "abcd", -1},     {"abc", "abc", 0},
      {"a9", "a.b", -1},       {"a1", "a", 1},          {"b", "a", 1},           {"a\xe9", "az", 1},
      // Runs of digits compare nine at a time: nine zeros read as 0.
      {"x1234567890", "x1234567891", -1}, {"x0000000001", "x1", -1},
  };
  for (const Case& c : cases) {
    int got = StoreKeyLexoCompare(c.s, static_cast<uint32_t>(std::strlen(c.s)), c.k, static_cast<uint32_t>(std::strlen(c.k)));
    // Only the sign of the result matters. Each pair is also compared the other way round, since
    // the sorted search needs the order to be symmetric.
    EXPECT_EQ(got < 0 ? -1 : got > 0 ? 1 : 0, c.order) << c.s << " vs " << c.k;
    int back = StoreKeyLexoCompare(c.k, static_cast<uint32_t>(std::strlen(c.k)), c.s, static_cast<uint32_t>(std::strlen(c.s)));
    EXPECT_EQ(back < 0 ? -1 : back > 0 ? 1 : 0, -c.order) << c.k << " vs " << c.s;
  }
}

TEST_F(StoreKeys, TheAreaIsSortedBigEndianAndPaddedAsPythonReadsIt) {
  Set("list:item10", "ten");
  Set("list:item2", "two");
  Set("list:item02", "");
  Set("list:item1a", "1a");
  Set("list:abcd", "x");
  Set("list:abc", "first");
  // Replaces the value under the existing key; the area must show a single "abc" entry.
  Set("list:abc", "again");
  EXPECT_EQ(ReadArea("list:"), (Lines{"abc=" + Hex("again"), "abcd=" + Hex("x"), "item1a=" + Hex("1a"),
                                     "item2=" + Hex("two"), "item02=", "item10=" + Hex("ten")}));
  EXPECT_EQ(Text(StoreKeyGet(kNoMID, "list:item%d", 10)), "ten");
  EXPECT_EQ(Text(StoreKeyGet(kNoMID, "list:item02")), "");
  EXPECT_EQ(StoreKeyGet(kNoMID, "list:item3"), kNoMID);
  StoreKeyDelete(kNoMID, "list:item2");
  // Deleting a key that is absent changes nothing.
  StoreKeyDelete(kNoMID, "list:absent");
  EXPECT_EQ(ReadArea("list:"), (Lines{"abc=" + Hex("again"), "abcd=" + Hex("x"), "item1a=" + Hex("1a"), "item02=",
                                     "item10=" + Hex("ten")}));
}

TEST_F(StoreKeys, StoreNamesEndAtTheFirstSlashElseColonWithin32) {
  Set("browser:http.referer", "1");
  Set("a:b/c", "2");
  // 34 digits before the colon: the first 32 characters become the store name and the rest,
  // "23:x", the key.
  Set("0123456789012345678901234567890123:x", "3");
  EXPECT_EQ(ReadArea("browser:"), (Lines{"http.referer=31"}));
  // The slash wins although the colon comes first, so the store is "a:b/" and no store "a:" is
  // created.
  EXPECT_EQ(ReadArea("a:b/"), (Lines{"c=32"}));
  EXPECT_EQ(ReadArea("01234567890123456789012345678901"), (Lines{"23:x=33"}));
  EXPECT_EQ(StoreFind("a:", kStoreKeySubsystem), kNoStoreIndex);
}

TEST_F(StoreKeys, FormatsTable) {
  HZN32MID prefix = HZN32AllocMID(12, 0);
  // Five characters of text and seven zero bytes. The format is appended after "pre:x", not after
  // the padding.
  std::memcpy(HZN32GetMIDData(prefix), "pre:x\0\0\0\0\0\0\0", 12);
  HZN32MID held = HZN32AllocMID(4, 0);
  std::memcpy(HZN32GetMIDData(held), "held", 4);
  // "%%" gives one percent sign and the unknown "%q" vanishes. In the lines below, %x prints
  // decimal, %S takes a handle whose text needs no terminator, a tab is dropped while line ends
  // stay, and a lone '%' at the end is ignored.
  EXPECT_EQ(Text(StoreKeyFormat(kNoMID, "a%%b%qc")), "a%bc");
  EXPECT_EQ(Text(StoreKeyFormat(kNoMID, "n:%d.%x", -12, 255)), "n:-12.255");
  EXPECT_EQ(Text(StoreKeyFormat(kNoMID, "s:%s/%S", "text", held)), "s:text/held");
  EXPECT_EQ(Text(StoreKeyFormat(kNoMID, "c:a\tb\nc\rd")), "c:ab\nc\rd");
  EXPECT_EQ(Text(StoreKeyFormat(prefix, ".%s", "y")), "pre:x.y");
  EXPECT_EQ(Text(StoreKeyFormat(kNoMID, "end%")), "end");
  EXPECT_EQ(StoreKeyFormat(kNoMID, ""), kNoMID);
  EXPECT_TRUE(rec.reports.empty());
  // Nine arguments where eight are taken: the ninth is left out and an assert is logged. This
  // comes after the check that the formats above reported nothing.
  EXPECT_EQ(Text(StoreKeyFormat(kNoMID, "m:%d%d%d%d%d%d%d%d%d", 1, 2, 3, 4, 5, 6, 7, 8, 9)), "m:12345678");
  EXPECT_NE(rec.log.find("i < MAX_FORMAT_ARGS"), std::string::npos);
  HZN32MemDecUseCount(prefix);
  HZN32MemDecUseCount(held);
}

TEST_F(StoreKeys, ReservedNamesAreRefused) {
  // "devicefoo" is refused as well, so the reserved names match as prefixes.
  for (const char* key : {"phone:x", "device:y", "internal:z", "devicefoo:q"}) {
    rec.log.clear();
    // Set still expects a result of 0 here, so a refusal shows only in the log and in the missing
    // key.
    Set(key, "v");
    EXPECT_EQ(StoreKeyGet(kNoMID, "%s", key), kNoMID) << key;
    EXPECT_NE(rec.log.find("Invalid Lexo Key!"), std::string::npos) << key;
  }
  EXPECT_EQ(StoreFind("phone:", kStoreKeySubsystem), kNoStoreIndex);
  EXPECT_EQ(StoreFind("device:", kStoreKeySubsystem), kNoStoreIndex);
}

TEST_F(StoreKeys, TheSameValueTwiceLeavesTheStoreAlone) {
  Set("same:k", "value");
  StoreIndex index = StoreFind("same:", kStoreKeySubsystem);
  HZN32MID before = StoreSegGetMID(index, 0);
  // Released at once, as only the identity of the handle is compared. An unchanged value leaves
  // the segment's handle in place, and a changed one brings a new handle.
  HZN32MemDecUseCount(before);
  Set("same:k", "value");
  HZN32MID after = StoreSegGetMID(index, 0);
  HZN32MemDecUseCount(after);
  EXPECT_EQ(before, after);
  Set("same:k", "other");
  HZN32MID changed = StoreSegGetMID(index, 0);
  HZN32MemDecUseCount(changed);
  EXPECT_NE(changed, before);
}

TEST_F(StoreKeys, ChildrenBySeparator) {
  // The entry "h:k" has nothing after the prefix and is no child, and "h:l1" lies outside it.
  // Names are cut at '.' and '|' for '*' and '+', only at '|' for '!', and at neither for '.'.
  // Entries that share a cut name count once.
  for (const char* key : {"h:k1.url", "h:k1.title", "h:k2.url", "h:k", "h:k10|a", "h:k10|b", "h:l1"}) Set(key, "v");
  struct Case {
    char separator;
    Lines children;
  } cases[] = {
      {'*', {"1", "2", "10"}},
      {'!', {"1.title", "1.url", "2.url", "10"}},
      {'+', {"1", "2", "10"}},
      {'.', {"1.title", "1.url", "2.url", "10|a", "10|b"}},
  };
  for (const Case& c : cases) {
    Lines got;
    for (int i = 0;; ++i) {
      // The index counts distinct children, and kNoMID past the last one ends the loop.
      HZN32MID name = StoreKeyChildName(kNoMID, c.separator, i, 0, "h:k");
      if (name == kNoMID) break;
      got.push_back(static_cast<const char*>(HZN32GetMIDData(name)));
      HZN32MemDecUseCount(name);
    }
    EXPECT_EQ(got, c.children) << c.separator;
    EXPECT_EQ(StoreKeyCount(kNoMID, c.separator, "h:k"), static_cast<int>(got.size())) << c.separator;
  }
  EXPECT_EQ(StoreKeyCount(kNoMID, '*', "h:k1."), 2);
  EXPECT_EQ(StoreKeyCount(kNoMID, '*', "h:zz"), 0);
  // With 1 as fourth argument, index 0 gives the last child instead of the first. Text shows the
  // terminator, which is part of the handle.
  EXPECT_EQ(Text(StoreKeyChildName(kNoMID, '+', 0, 1, "h:k")), std::string("10") + '\0');
}

TEST_F(StoreKeys, DeleteTreeTakesTheEntriesBelowThePrefix) {
  for (const char* key : {"t:a.1", "t:a.2", "t:ab", "t:b"}) Set(key, "v");
  // The dot belongs to the prefix, so "ab" survives.
  HZN32MID prefix = StoreKeyFormat(kNoMID, "t:a.");
  StoreKeyDeleteTree(prefix);
  HZN32MemDecUseCount(prefix);
  EXPECT_EQ(ReadArea("t:"), (Lines{"ab=76", "b=76"}));
  HZN32MID bare = StoreKeyFormat(kNoMID, "t:");
  // A bare store name would take every entry; it is refused with a log message and the store stays
  // whole.
  StoreKeyDeleteTree(bare);
  HZN32MemDecUseCount(bare);
  EXPECT_NE(rec.log.find("No prefix!"), std::string::npos);
  EXPECT_EQ(ReadArea("t:"), (Lines{"ab=76", "b=76"}));
}

TEST_F(StoreKeys, AStoredLengthPastTheAreaDropsTheBadTail) {
  Set("bad:a", "1");
  StoreIndex index = StoreFind("bad:", kStoreKeySubsystem);
  // A second entry whose value length runs far past the area.
  std::string area = std::string("\0\0\0\x20", 4) + std::string("\0\0\0\1\0\0\0\1a1\0\0", 12) +
                     std::string("\0\0\0\1\x7f\xff\xff\xff" "b", 9) + std::string(7, 'z');
  // The area starts with its total length, big-endian and including itself: 32 = 4 + 12 + 9 + 7.
  // An entry is key length, value length, key and value, padded to a multiple of 4, so "a" with
  // "1" takes 12 bytes. The second entry claims 0x7fffffff value bytes, so reading stops before
  // it.
  StoreSegSetData(index, 0, area.data(), static_cast<uint32_t>(area.size()));
  EXPECT_EQ(Text(StoreKeyGet(kNoMID, "bad:a")), "1");
  EXPECT_EQ(StoreKeyGet(kNoMID, "bad:b"), kNoMID);
  // The new entry goes in after the last good one, and the damaged tail is not written back.
  Set("bad:c", "3");
  EXPECT_EQ(ReadArea("bad:"), (Lines{"a=31", "c=33"}));
}

// Entries out of order would mislead the searches: the area is cut before
// the first one, and a write of an unchanged value still stores the area
// as it was cut.
TEST_F(StoreKeys, AnEntryOutOfOrderDropsTheTailAndTheNextWriteRepairs) {
  Set("ord:b", "1");
  StoreIndex index = StoreFind("ord:", kStoreKeySubsystem);
  std::string area = std::string("\0\0\0\x1c", 4) + std::string("\0\0\0\1\0\0\0\1b1\0\0", 12) +
                     std::string("\0\0\0\1\0\0\0\1a2\0\0", 12);
  // The lengths are all correct here (28 = 4 + 12 + 12); only "a" standing after "b" breaks the
  // order.
  StoreSegSetData(index, 0, area.data(), static_cast<uint32_t>(area.size()));
  EXPECT_EQ(Text(StoreKeyGet(kNoMID, "ord:b")), "1");
  EXPECT_EQ(StoreKeyGet(kNoMID, "ord:a"), kNoMID);
  Set("ord:b", "1");
  EXPECT_EQ(ReadArea("ord:"), (Lines{"b=31"}));
}

}  // namespace

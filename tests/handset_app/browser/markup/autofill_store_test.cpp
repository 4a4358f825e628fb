// The form-fill database over the kit's store and the device record store:
// what is kept, offered, evicted and written out.
#include "handset_app/browser/markup/autofill/autofill_store.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "handset_app/browser/core/api/browser_api.h"
#include "handset_app/browser/core/mem/mem.h"
#include "platform/fs/root_fs.h"
#include "tests/handset_app/browser/builtin/kit_fixture.h"

namespace {

using builtin_test::StartKit;
using builtin_test::StopKit;

// UTF-8 characters: every byte that does not continue a sequence.
uint16_t CharLen(const char* text) {
  // For "\xC3\xA9", 0xC3 & 0xC0 is 0xC0 and counts, while 0xA9 & 0xC0 is 0x80 and does not: two
  // bytes, one character.
  uint16_t n = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
    if ((*p & 0xC0) != 0x80) ++n;
  }
  return n;
}

HZN32MID Str(const std::string& text) { return MemNewStringMID(text.c_str()); }

// A handle of raw bytes (no NUL added).
HZN32MID Raw(const std::string& bytes) {
  HZN32MID mid = HZN32AllocMID(static_cast<uint32_t>(bytes.size()), 0);
  std::memcpy(HZN32GetMIDData(mid), bytes.data(), bytes.size());
  return mid;
}

// Both handles are made for the call and not released here; AutofillRemember takes them over.
void Remember(const std::string& name, const std::string& value) { AutofillRemember(Str(name), Str(value)); }

std::vector<std::string> Offered(const std::string& name) {
  HZN32MID key = Str(name);
  HZN32MID list = AutofillGetValues(key);
  HZN32MemDecUseCount(key);
  std::vector<std::string> out;
  if (list == kNoMID) return {"<none>"};
  for (int k = 0; k < AutofillListCount(list); ++k) {
    out.emplace_back(static_cast<const char*>(HZN32GetMIDData(AutofillListValue(list, k))));
  }
  // The slots past the count must hold kNoMID up to the limit, so a stale handle left in an unused
  // slot shows here.
  for (int k = AutofillListCount(list); k < AUTODB_MAX_VALUES_PER_FIELD; ++k) {
    EXPECT_EQ(AutofillListValue(list, k), kNoMID) << "slot " << k;
  }
  AutofillReleaseValues(list);
  return out;
}

// The names of the entry stores, in store order.
std::vector<std::string> Entries() {
  // The metadata record lives in the same subsystem, so only names starting with '#' are taken as
  // entries.
  std::vector<std::string> out;
  for (StoreIndex i = StoreFirst(kAutofillSubsystem); i != kNoStoreIndex; i = StoreNext(kAutofillSubsystem, i)) {
    char name[32] = {};
    StoreGetName(i, name, sizeof name);
    if (name[0] == '#') out.emplace_back(name);
  }
  return out;
}

// The bytes used as the entries' own segments add up (26 for an empty
// database, as the metadata's default says).
uint32_t Accounted() {
  uint32_t bytes = kAutofillEmptyBytes;
  for (StoreIndex i = StoreFirst(kAutofillSubsystem); i != kNoStoreIndex; i = StoreNext(kAutofillSubsystem, i)) {
    char name[32] = {};
    StoreGetName(i, name, sizeof name);
    if (name[0] != '#') continue;
    HZN32MID n = StoreSegGetMID(i, 1), v = StoreSegGetMID(i, 2);
    bytes += HZN32GetMIDSize(n) + 4 + HZN32GetMIDSize(v) + 22;
    // StoreSegGetMID hands out a counted reference to each segment, given back here once its size
    // is read.
    HZN32MemDecUseCount(n);
    HZN32MemDecUseCount(v);
  }
  return bytes;
}

// Runs each test on a started kit. Start is separate from SetUp so a test can call StopKit and
// Start to act out a restart; it must leave the kit started, because TearDown stops it again.
class Autofill : public builtin_test::KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    Start();
  }
  void TearDown() override {
    StopKit();
    KitTest::TearDown();
  }
  static void Start() {
    BrowserDevOps ops;
    // The store asks the device for character counts, so the value limit is measured in UTF-8
    // characters through this hook.
    ops.DevITextCharLen = CharLen;
    StartKit(ops);
  }
};

// Expected hashes worked by hand: for "email", h runs 0x65, 0x6bd,
// 0x6c31 -> 0x0c51, 0xc579 -> 0x05b9, 0x5bfc -> 0x0bac.
TEST(AutofillHash, TwelveBitsOfTheText) {
  // Each step shifts the hash left by four bits and adds the next byte. A non-zero top nibble is
  // then folded into bits 4 to 7 and cleared: 0x6c31 has the top nibble 6, 0x31 ^ 0x60 is 0x51,
  // and 0x0c51 remains.
  struct Case {
    const char* text;
    uint16_t hash;
  } cases[] = {{"", 0}, {"q", 0x71}, {"email", 0x0bac}, {"abcdefgh", 0x888}, {"user@example.com", 0x0dfd}};
  for (const Case& c : cases) EXPECT_EQ(AutofillHash(c.text, std::strlen(c.text)), c.hash) << c.text;
}

TEST(AutofillHash, EntryNamesCarryIdAndHashesAsLetters) {
  // Room for '#', three groups of four letters and the NUL. Each letter stands for four bits, 'a'
  // for 0 to 'p' for 15, highest first: 0x0bac is 0, 11, 10, 12 and so "alkm".
  char name[14];
  AutofillEntryName(1, 0x0bac, 0xF00F, name);
  EXPECT_STREQ(name, "#aaabalkmpaap");
  uint16_t id = 0, nh = 0, vh = 0;
  ASSERT_TRUE(AutofillParseEntryName(name, &id, &nh, &vh));
  EXPECT_EQ(id, 1);
  EXPECT_EQ(nh, 0x0bac);
  EXPECT_EQ(vh, 0xF00F);
  // In turn: one letter short, one too many, a wrong first character, a letter past 'p', and the
  // name of a store that is no entry.
  for (const char* bad : {"#aaabalkmpaa", "#aaabalkmpaapa", "xaaabalkmpaap", "#aaabalkmpaaq", "metadata"}) {
    EXPECT_FALSE(AutofillParseEntryName(bad, nullptr, nullptr, nullptr)) << bad;
  }
}

TEST_F(Autofill, MetadataDefaultsWhenMissingOrShort) {
  AutofillMetadata meta = AutofillLoadMetadata();
  EXPECT_EQ(meta.nextId, 1);
  EXPECT_EQ(meta.bytesUsed, 26);
  EXPECT_EQ(meta.nextStamp, 1u);
  StoreIndex i = StoreFindOrCreate(kAutofillMetadataName, kAutofillSubsystem);
  // Three bytes are too few for the record. The default id of 1 must come back rather than a
  // number pieced together from the part that is there.
  StoreSegSetData(i, 0, "\0\7\0", 3);
  EXPECT_EQ(AutofillLoadMetadata().nextId, 1);
}

TEST_F(Autofill, ValuesAreOfferedMostRecentFirstAndRepeatsRenewTheirStamp) {
  Remember("email", "a@x.test");
  Remember("email", "b@x.test");
  Remember("user", "carol");
  Remember("email", "c@x.test");
  EXPECT_EQ(Offered("email"), (std::vector<std::string>{"c@x.test", "b@x.test", "a@x.test"}));
  EXPECT_EQ(Offered("user"), (std::vector<std::string>{"carol"}));
  EXPECT_EQ(Offered("other"), (std::vector<std::string>{}));
  EXPECT_EQ(Entries().size(), 4u);
  EXPECT_EQ(Entries()[0].substr(0, 9), "#aaabalkm");  // id 1, the hash of "email"
  // Remembering a known pair renews the entry in place: it takes a new stamp but no new id. Four
  // entries therefore leave nextId at 5, while five calls leave nextStamp at 6.
  Remember("email", "a@x.test");
  EXPECT_EQ(Entries().size(), 4u);
  EXPECT_EQ(Offered("email"), (std::vector<std::string>{"a@x.test", "c@x.test", "b@x.test"}));
  const AutofillMetadata meta = AutofillLoadMetadata();
  EXPECT_EQ(meta.nextId, 5);
  EXPECT_EQ(meta.nextStamp, 6u);
  EXPECT_EQ(meta.bytesUsed, Accounted());
}

TEST_F(Autofill, EmptyNamesAndValuesAreNotRemembered) {
  Remember("", "x");
  Remember("name", "");
  // An entry needs both halves; a missing name handle is treated like an empty name.
  AutofillRemember(kNoMID, Str("x"));
  EXPECT_TRUE(Entries().empty());
}

TEST_F(Autofill, TheEleventhValueReplacesTheLeastRecentlyUsed) {
  // Ten values fill the name's quota, so the next new one must push out an old one. Renewing v0
  // first shows that the choice goes by last use and not by age.
  for (int k = 0; k < 10; ++k) Remember("city", "v" + std::to_string(k));
  Remember("city", "v0");  // v1 is now the least recently used
  Remember("city", "v10");
  const std::vector<std::string> offered = Offered("city");
  ASSERT_EQ(offered.size(), 10u);
  EXPECT_EQ(offered.front(), "v10");
  EXPECT_EQ(offered[1], "v0");
  for (const std::string& v : offered) EXPECT_NE(v, "v1");
  EXPECT_EQ(AutofillLoadMetadata().bytesUsed, Accounted());
}

TEST_F(Autofill, TheBudgetEvictsTheLeastRecentlyUsedOfAnyName) {
  const std::string big(150, 'x');
  // The three names get at most seven values each, below the limit of ten per name, so only the
  // byte budget can evict here. Checking inside the loop shows that the budget and the count hold
  // after each insert and not just at the end.
  for (int k = 0; k < 20; ++k) {
    Remember("f" + std::to_string(k % 3), big + std::to_string(k));
    const AutofillMetadata meta = AutofillLoadMetadata();
    EXPECT_LE(meta.bytesUsed, kAutofillBudget) << k;
    EXPECT_EQ(meta.bytesUsed, Accounted()) << k;
  }
  // Each entry takes 3 + 4 + 153 + 22 = 182 bytes (two-digit ones 183):
  // (2048 - 26) / 183 gives 11 kept, the newest.
  size_t kept = Offered("f0").size() + Offered("f1").size() + Offered("f2").size();
  EXPECT_EQ(kept, 11u);
  // Entries 9 to 19 remain. 19 % 3 is 1, so the newest belongs to f1; 9 % 3 is 0, so the oldest
  // survivor is the last one offered for f0.
  EXPECT_EQ(Offered("f1").front(), big + "19");
  EXPECT_EQ(Offered("f0").back(), big + "9");
}

TEST_F(Autofill, LimitsOnValueCharactersAndNameBytes) {
  // Value length is limited in characters and name length in bytes. The 400-byte value passes with
  // its 200 characters and one more character is refused; names pass at 80 bytes and fail at 81.
  // Only two of the five calls leave an entry.
  std::string wide;
  for (int k = 0; k < 200; ++k) wide += "\xC3\xA9";  // 200 characters in 400 bytes
  Remember("n", wide);
  Remember("m", wide + "e");
  Remember(std::string(80, 'k'), "fits");
  Remember(std::string(81, 'k'), "too long a name");
  Remember("s", std::string(201, 's'));
  EXPECT_EQ(Offered("n"), (std::vector<std::string>{wide}));
  EXPECT_EQ(Offered("m"), (std::vector<std::string>{}));
  EXPECT_EQ(Offered(std::string(80, 'k')), (std::vector<std::string>{"fits"}));
  EXPECT_EQ(Offered(std::string(81, 'k')), (std::vector<std::string>{}));
  EXPECT_EQ(Offered("s"), (std::vector<std::string>{}));
  EXPECT_EQ(Entries().size(), 2u);
}

TEST_F(Autofill, DisabledRemembersNothingAndOffersNoList) {
  Remember("email", "kept@x.test");
  // Disabling hides the stored entries without deleting them, and what is entered meanwhile is
  // dropped, not held back: only the first address is there after enabling.
  SettingSetBool(kAutofillDisableSetting, 1, 0);
  Remember("email", "new@x.test");
  EXPECT_EQ(Offered("email"), (std::vector<std::string>{"<none>"}));
  SettingSetBool(kAutofillDisableSetting, 0, 0);
  EXPECT_EQ(Offered("email"), (std::vector<std::string>{"kept@x.test"}));
}

// Stored entries that lack their NUL or pass the limits are deleted when
// a scan meets them; the bytes used never go below 0.
TEST_F(Autofill, DamagedEntriesAreDeletedAndTheBytesUsedStayAboveZero) {
  struct Case {
    const char* what;
    std::string name, value;
  } cases[] = {
      {"name without NUL", std::string("email", 5), std::string("v\0", 2)},
      {"value without NUL", std::string("email\0", 6), std::string("vvv", 3)},
      {"value over 200", std::string("email\0", 6), std::string(201, 'v') + '\0'},
      {"name over 80", std::string(81, 'e') + '\0', std::string("v\0", 2)},
  };
  for (const Case& c : cases) {
    AutofillClearAll();
    Remember("email", "good");
    char storeName[14];
    // The name up to its NUL, or all of it when there is none.
    const std::string bareName = c.name.substr(0, c.name.find('\0'));
    // The planted entry must carry the hash of the name looked up, or the scan for that name would
    // pass over it and never meet the damage.
    AutofillEntryName(40, AutofillHash(bareName.data(), bareName.size()), 0, storeName);
    StoreIndex i = StoreFindOrCreate(storeName, kAutofillSubsystem);
    StoreSegSetData(i, 0, "\0\0\0\x09", 4);
    StoreSegSetMID(i, 1, Raw(c.name));
    StoreSegSetMID(i, 2, Raw(c.value));
    AutofillMetadata meta = AutofillLoadMetadata();
    // Taking off more than is recorded has to stop at 0; a count that wrapped round would show up
    // as one above the budget.
    meta.bytesUsed = 1;  // less than the damaged entry's size
    AutofillSaveMetadata(meta);
    // Three cases share the name "email", whose good entry must outlive the damaged one; the
    // 81-byte name has no good entry.
    EXPECT_EQ(Offered(bareName).size(), bareName == "email" ? 1u : 0u) << c.what;
    EXPECT_EQ(StoreFind(storeName, kAutofillSubsystem), kNoStoreIndex) << c.what;
    EXPECT_LE(AutofillLoadMetadata().bytesUsed, kAutofillBudget) << c.what;
  }
}

TEST_F(Autofill, EntriesSurviveAFlushAndARestartAndClearAllEmptiesThem) {
  Remember("email", "a@x.test");
  Remember("email", "b@x.test");
  Remember("user", "carol");
  AutofillFlush();
  StopKit();
  Start();
  EXPECT_EQ(Offered("email"), (std::vector<std::string>{"b@x.test", "a@x.test"}));
  EXPECT_EQ(AutofillLoadMetadata().nextId, 4);
  EXPECT_EQ(AutofillLoadMetadata().bytesUsed, Accounted());
  AutofillClearAll();
  // The metadata store goes too, which is why the count is back at its default of 26 below. No
  // flush follows the clear, yet the restart still finds nothing.
  EXPECT_EQ(StoreFirst(kAutofillSubsystem), kNoStoreIndex);
  StopKit();
  Start();
  EXPECT_EQ(Offered("email"), (std::vector<std::string>{}));
  EXPECT_EQ(AutofillLoadMetadata().bytesUsed, 26);
}

// Entries not flushed are lost at a restart; the flushed ones stay.
TEST_F(Autofill, OnlyFlushedEntriesSurvive) {
  Remember("email", "old@x.test");
  AutofillFlush();
  Remember("email", "new@x.test");
  StopKit();
  Start();
  EXPECT_EQ(Offered("email"), (std::vector<std::string>{"old@x.test"}));
}

// A flush killed at each of its writes: after the restart the database
// holds the old entry, or the old and the new, with matching metadata.
TEST_F(Autofill, AKilledFlushLosesNeitherOldNorNewEntries) {
  bool completed = false;
  // Each pass allows the flush one more write than the last, until a child gets through it. The
  // bound stops a flush that never completes, and the check after the loop then fails.
  for (int killAt = 1; !completed && killAt < 60; ++killAt) {
    SCOPED_TRACE(killAt);
    // The kit is stopped before the record file is removed, so each pass starts from a fresh file
    // holding just the one flushed entry.
    StopKit();
    plat::fs::Unlink(kRecordStoreFile);
    Start();
    Remember("email", "old@x.test");
    AutofillFlush();
    StopKit();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      Start();
      Remember("email", "new@x.test");
      // Renews the old entry after the new one is added, so when both survive the old one is
      // offered first.
      Remember("email", "old@x.test");
      // Set only after the child's kit has started and the entries are in memory, so the allowance
      // is spent by the flush alone.
      builtin_test::writesLeft = killAt;
      AutofillFlush();
      // Reached only when the flush was not cut short, so status 1 tells the parent that all its
      // writes went through. _exit also keeps the child from running the test framework's own
      // shutdown.
      _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    completed = WEXITSTATUS(status) == 1;
    Start();
    const std::vector<std::string> offered = Offered("email");
    EXPECT_TRUE(offered == (std::vector<std::string>{"old@x.test"}) ||
                offered == (std::vector<std::string>{"old@x.test", "new@x.test"}))
        << offered.size();
    EXPECT_EQ(AutofillLoadMetadata().bytesUsed, Accounted());
    // The old entry took id 1 and the new one id 2. The stored nextId must match the entries
    // found: 2 with the old one alone, 3 with both.
    EXPECT_EQ(AutofillLoadMetadata().nextId, offered.size() == 1 ? 2 : 3);
  }
  EXPECT_TRUE(completed);
}

}  // namespace

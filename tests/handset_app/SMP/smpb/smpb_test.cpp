// The phonebook's contacts: contact files, names, keys, the order index
// and searches, the caller-name lookup and the contacts.txt export and
// import, with a kill at each step of an import.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "handset_app/SMP/smpb/smpb.h"
#include "handset_app/SMP/smpb/smpb_debug.h"
#include "platform/fs/root_fs.h"

namespace {

// Gives the text as big-endian two-byte units, the order the records hold, and stops at the zero
// unit. u"Zoë" becomes 00 5A 00 6F 00 EB.
std::string U16(const char16_t* s) {
  std::string out;
  for (; *s; ++s) {
    out += static_cast<char>(*s >> 8);
    out += static_cast<char>(*s & 0xFF);
  }
  return out;
}

// A text field is a two-byte length in characters, high byte first, followed by the units.
// b.size() counts bytes, hence the division by 2: "Zoë" stores 0, 3 and then 6 bytes. Nothing is
// checked against the field size, so callers must keep the text within kSmbTextFieldSize.
void SetText(SmartRecord* r, size_t field, const char16_t* s) {
  const std::string b = U16(s);
  r->b[field] = 0;
  r->b[field + 1] = static_cast<uint8_t>(b.size() / 2);
  memcpy(r->b + field + 2, b.data(), b.size());
}

SmartRecord Blank(uint16_t luid) {
  SmartRecord r;
  memset(r.b, 0, sizeof r.b);
  // This has to follow the memset, which would otherwise wipe the 0xFF that marks each slot. A
  // test then fills just the slots it needs with SetNumber.
  for (size_t s = 0; s < kSmbSlots; ++s) r.b[kSmbSlotSize * s] = 0xFF;
  r.b[kSmbLuid] = static_cast<uint8_t>(luid >> 8);
  r.b[kSmbLuid + 1] = static_cast<uint8_t>(luid);
  r.b[kSmbExtension + 1] = kSmbExtensionUnits;
  r.b[kSmbKind] = 1;
  return r;
}

void SetNumber(SmartRecord* r, size_t slot, const char* number, uint8_t type = 0x20) {
  uint8_t* s = r->b + kSmbSlotSize * slot;
  s[kSmbSlotTonNpi] = 0xFF;
  s[kSmbSlotFlag] = 0;
  // The text is cleared before the copy, so a number shorter than kSmbSlotTextSize stays
  // zero-terminated and can be read back as a C string. The TON/NPI byte is left at 0xFF even for
  // a number with a plus; the round trip below shows the encoder settling it.
  memset(s + kSmbSlotText, 0, kSmbSlotTextSize);
  memcpy(s + kSmbSlotText, number, strlen(number));
  s[kSmbSlotType] = type;
}

TEST(SmbContactFile, EncodesOneNumberAsGiven) {
  SmartRecord r = Blank(2);
  SetNumber(&r, 1, "0123", 0x60);
  uint8_t file[kSmbFileMaxSize];
  uint16_t n = 0;
  ASSERT_EQ(smb2_14EncodingMapiToFmm(&r, &n, file), kSmbEncoded);
  // The terms follow the file: magic 4, LUID 2, kind 1, the lengths of name and first name, empty
  // slot 0, slot 1 with its 5 bytes, three empty slots, the empty e-mail, the extension length and
  // its 102 bytes, 122 in all.
  ASSERT_EQ(n, 4 + 2 + 1 + 1 + 1 + 1 + 5 + 3 + 1 + 1 + 102);
  // Slot 1 reads as length 4, then 0x81 for a number without a plus, the digits 0123 with the
  // nibbles of each pair swapped (0x10 0x32), and the type 0x60. The length counts the bytes after
  // itself, so a reader can step over a slot. These 20 bytes end with the extension length; the
  // rest must be zero.
  const uint8_t head[] = {'S', 'M', 'P', 'B', 0, 2, 1, 0, 0, 0, 4, 0x81, 0x10, 0x32, 0x60, 0, 0, 0, 0, 102};
  EXPECT_EQ(memcmp(file, head, sizeof head), 0);
  for (size_t i = sizeof head; i < n; ++i) ASSERT_EQ(file[i], 0) << i;
}

TEST(SmbContactFile, RoundTripAndRefusedRecord) {
  SmartRecord r = Blank(44);
  SetText(&r, kSmbName, u"Müller");
  SetText(&r, kSmbFirstName, u"Zoë");
  SetNumber(&r, 0, "+4930123456");
  SetNumber(&r, 4, "0815*1");
  const char email[] = "zoe.mueller@example.org";
  // Copied without its terminator, since Blank has already zeroed the field behind it.
  memcpy(r.b + kSmbEmail, email, sizeof email - 1);
  r.b[kSmbExtAlert] = 7;
  r.b[kSmbExtGroup] = 3;
  uint8_t file[kSmbFileMaxSize];
  uint16_t n = 0;
  ASSERT_EQ(smb2_14EncodingMapiToFmm(&r, &n, file), kSmbEncoded);
  SmartRecord back;
  ASSERT_EQ(smb2_13EncodingFmmToMapi(file, n, &back), kSmbEncoded);
  // The whole field is compared, not just the characters in use, so the decoder must also leave
  // the bytes behind the text as zero, as Blank does.
  EXPECT_EQ(memcmp(back.b + kSmbName, r.b + kSmbName, kSmbTextFieldSize), 0);
  EXPECT_EQ(memcmp(back.b + kSmbFirstName, r.b + kSmbFirstName, kSmbTextFieldSize), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(back.b + kSmbSlotText), "+4930123456");
  // The record went in with 0xFF here; 0x91 comes from the leading plus of the number, where a
  // number without one gets 0x81.
  EXPECT_EQ(back.b[kSmbSlotTonNpi], 0x91);
  EXPECT_STREQ(reinterpret_cast<const char*>(back.b + 4 * kSmbSlotSize + kSmbSlotText), "0815*1");
  EXPECT_EQ(back.b[kSmbExtAlert], 7);
  EXPECT_EQ(back.b[kSmbExtGroup], 3);
  EXPECT_EQ(back.b[kSmbLuid + 1], 44);

  // No name (0xFF lengths) is an empty record.
  SmartRecord empty = Blank(4);
  empty.b[kSmbName + 1] = 0xFF;
  empty.b[kSmbFirstName + 1] = 0xFF;
  EXPECT_EQ(smb2_14EncodingMapiToFmm(&empty, &n, file), kSmbEmptyRecord);
}

// Each length of a contact file is checked against the file and its field.
TEST(SmbContactFile, LengthsThatDoNotFitAreRefused) {
  SmartRecord r = Blank(6);
  SetText(&r, kSmbName, u"Ada");
  SetNumber(&r, 2, "5551234");
  uint8_t good[kSmbFileMaxSize];
  uint16_t n = 0;
  ASSERT_EQ(smb2_14EncodingMapiToFmm(&r, &n, good), kSmbEncoded);
  // The name length stands at 7, after magic, LUID and kind. "Ada" takes 6 bytes, so the
  // first-name length is at 14 and the length of slot 0 at 15. These offsets hold only for this
  // record; another name moves all but the first.
  const size_t name_len = 7, first_len = 7 + 1 + 6, slot0 = first_len + 1;
  // Each case spoils one length of a file that was good. 42 bytes are 21 characters: even and
  // still inside the file, so the 20-character limit is what must catch it. The file has 130
  // bytes, which lets n - 5 = 125 fit the uint8_t, and puts a name of 250 bytes past its end. A
  // cut at 6 leaves just the magic and the LUID.
  struct Case {
    const char* what;
    size_t offset;  // SIZE_MAX: cut the file at `value`
    uint8_t value;
  } cases[] = {
      {"name longer than 20 characters", name_len, 42},
      {"odd name length", name_len, 5},
      {"name beyond the file", name_len, 250},
      {"number field too long", slot0, 23},
      {"number of length 1", slot0, 1},
      {"file cut inside the extension", SIZE_MAX, static_cast<uint8_t>(n - 5)},
      {"file cut after the magic", SIZE_MAX, 6},
  };
  for (const Case& c : cases) {
    uint8_t file[kSmbFileMaxSize];
    memcpy(file, good, n);
    size_t length = n;
    if (c.offset == SIZE_MAX) {
      length = c.value;
    } else {
      file[c.offset] = c.value;
    }
    SmartRecord out;
    EXPECT_EQ(smb2_13EncodingFmmToMapi(file, length, &out), kSmbBadFile) << c.what;
  }
}

// The debug shell's contact: the name (cut to 20 characters) and one number
// in slot 0; a number that does not fit or a line break is refused.
TEST(SmbDebugContact, NameAndNumberAsASaveCarriesThem) {
  // 41 digits is the longest number taken and 42 the first refused. The byte 0x1F is refused
  // because contacts.txt separates numbers with it. That literal is split in two because the hex
  // escape would otherwise swallow the digits 11 that follow.
  struct Case {
    const char* name;
    std::string number;
    bool made;
    uint8_t chars;
  } const cases[] = {
      {"Zoe", "4711", true, 3},
      {"Abcdefghijklmnopqrstuvwxyz", "4711", true, 20},
      {"Zoe", std::string(41, '1'), true, 3},
      {"Zoe", std::string(42, '1'), false, 0},
      {"Zo\re", "4711", false, 0},
      {"Zoe", "47\x1f" "11", false, 0},
      {"", "4711", false, 0},
      {"Zoe", "", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.number);
    SmartRecord r;
    ASSERT_EQ(smb_MakeContact(c.name, c.number.c_str(), &r), c.made);
    if (!c.made) continue;
    EXPECT_EQ(r.b[kSmbName + 1], c.chars);
    // The name's units start at kSmbName + 2 with the high byte first, so the plain letter is
    // found at + 3.
    EXPECT_EQ(r.b[kSmbName + 3], static_cast<uint8_t>(c.name[0]));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.b + kSmbSlotText)), c.number);
    EXPECT_EQ(r.b[kSmbKind], 1);
    uint8_t file[kSmbFileMaxSize];
    uint16_t n = 0;
    EXPECT_EQ(smb0_EncodingMapiToFmm(&r, &n, file, 2), kSmbEncoded);
  }
}

// The paths are written out in full because contact files already stored are found by them: a
// change to the naming would lose those files. LUIDs 0 and 20 share the folder without a digit and
// differ in the file name alone.
TEST(SmbNames, FileNamesAndFolders) {
  EXPECT_EQ(smb_ContactPath(2), "/data/app/sb1/-27-AV0q-5B-O1");
  EXPECT_EQ(smb_ContactPath(0), "/data/app/sb/-2--AV0q-5B-O1");
  EXPECT_EQ(smb_ContactPath(20), "/data/app/sb/-27-B--i-6N-Nk0a");
  EXPECT_EQ(smb_FolderPath(9), "/data/app/sb9/");
}

// Builds a text field from a literal and returns the result code along with the key: 0 for Latin
// names, 1 for the CJK one and 255 for an empty one in the cases below. The buffer is 20 bytes
// larger than a record's field, and its unused part is zero.
uint8_t KeyOf(const char16_t* s, uint8_t key[kSmbKeySize]) {
  const std::string b = U16(s);
  uint8_t text[kSmbTextFieldSize + 20] = {0, static_cast<uint8_t>(b.size() / 2)};
  memcpy(text + 2, b.data(), b.size());
  return smb2_24ComputeChecksum(text, key);
}

TEST(SmbKeys, NameKeysAndNumberKeys) {
  uint8_t a[kSmbKeySize], b[kSmbKeySize], c[kSmbKeySize], cjk[kSmbKeySize];
  EXPECT_EQ(KeyOf(u"ADA", a), 0);
  EXPECT_EQ(KeyOf(u"ada", b), 0);
  EXPECT_EQ(memcmp(a, b, kSmbKeySize), 0);
  KeyOf(u"BOB", c);
  EXPECT_GT(memcmp(c, a, kSmbKeySize), 0);
  // A CJK name gets a key that begins with two zero bytes, so plain memcmp puts it ahead of digits
  // and letters alike. SortAndSearches relies on this when it expects such a name at position 0.
  EXPECT_EQ(KeyOf(u"\u540D\u524D", cjk), 1);
  EXPECT_EQ(cjk[0], 0);
  EXPECT_EQ(cjk[1], 0);
  EXPECT_LT(memcmp(cjk, a, kSmbKeySize), 0);
  uint8_t digit[kSmbKeySize];
  KeyOf(u"1", digit);
  EXPECT_LT(memcmp(cjk, digit, kSmbKeySize), 0);
  uint8_t none[kSmbKeySize];
  EXPECT_EQ(KeyOf(u"", none), 255);
  // Keypad digits in the high nibbles: A 2, D 3.
  EXPECT_EQ(a[30], 0x23);
  // ADA is 2, 3, 2 on the keypad: byte 30 holds the first two digits and the high nibble of byte
  // 31 the third. smb2_29ComputeDigitSearch packs the typed digits 232 in the same way.
  EXPECT_EQ(a[31] >> 4, 2);

  // The key holds the last two digits with the later one in the high nibble, so 0123 gives 0x32,
  // and a missing digit is F, so 5 gives 0xF5. Digits after a P do not count, and the number with
  // a star gets 0xEF. 0123 and +44123 share a key, so a match on it is no proof of the same
  // number; LookupByNumber tests that.
  const struct {
    const char* number;
    uint8_t key;
  } numbers[] = {{"0123", 0x32}, {"5", 0xF5}, {"12*4", 0xEF}, {"", 0xFF}, {"+44123", 0x32},
                 {"0123P45", 0x32}};
  for (const auto& k : numbers) EXPECT_EQ(smb2_32LastTwoDigitBCD(k.number), k.key) << k.number;
}

TEST(SmbIndex, RemovingAnEntryMovesTheLaterOnesUp) {
  smb0_1Initialization();
  for (uint16_t i = 0; i < 10; ++i) {
    ASSERT_EQ(smb2_1AddSMPBITIndex(static_cast<uint16_t>(100 + i)), 255);
    // The test raises the list count itself after each add. 255 is the answer for an entry that
    // was added.
    ++v_smb_ListStatus[kSmbListContacts].count;
  }
  smb2_2DelSMPBITIndex(3);
  // Entry 3 was 103. The six behind it each move up one place and the freed last place becomes
  // kSmbNone, so the order stays without a gap.
  const uint16_t expect[] = {100, 101, 102, 104, 105, 106, 107, 108, 109, kSmbNone};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(v_smb_SMPBIT[i], expect[i]) << i;
  // A count of 501 stands in for a full list, which the add must answer with 3 instead of 255.
  v_smb_ListStatus[kSmbListContacts].count = 501;
  EXPECT_EQ(smb2_1AddSMPBITIndex(7), 3);
  // The index and the list counts are globals that outlive the test, so they are reset for
  // whichever test runs next.
  smb0_1Initialization();
}

TEST(SmbKeys, DigitAndTextSearchKeys) {
  uint8_t packed[10];
  EXPECT_EQ(smb2_29ComputeDigitSearch("232", packed), 3);
  // Three digits fill one and a half bytes; the remaining nibbles are F up to the end of the 10
  // bytes.
  const uint8_t expect[10] = {0x23, 0x2F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(memcmp(packed, expect, sizeof expect), 0);
  const uint8_t text[] = {'A', 0x80, 0x90, 0xF0, 0xC5, 0};
  uint8_t ucs2[kSmbTextFieldSize];
  smb2_34AsciiToUcs2(text, ucs2, sizeof ucs2);
  // The result has the layout of a record's text field: the length 5, then units with the high
  // byte first. The zero ends the input and is not counted, and 0xC5 comes out as a space.
  const uint8_t want[] = {0, 5, 0, 'A', 0, '@', 0, '[', 0x20, 0xAC, 0, ' '};
  EXPECT_EQ(memcmp(ucs2, want, sizeof want), 0);
}

TEST(SmbRequestCheck, TableOfRequests) {
  smb0_1Initialization();
  v_smb_ListStatus[kSmbListContacts].count = 3;
  v_smb_ListStatus[kSmbListOwn].count = 1;
  const SmbRequest save = SmbRequest::kSave, del = SmbRequest::kDelete, read = SmbRequest::kRead;
  // The counts of 3 and 1 set above decide the position checks: contact 3 passes and 4 does not,
  // and own card 2 is refused. In mode 10 the position is a LUID, so 77 passes though the list has
  // three entries. The last column is the expected answer; text_empty says that no search text
  // came with the request.
  const struct {
    SmbRequest request;
    uint16_t mask, position;
    uint8_t mode;
    bool text_empty, valid;
  } cases[] = {
      {save, 0x0001, 0, 2, true, true},        // a new contact
      {save, 0x0001, 3, 2, true, true},        // the last position
      {save, 0x0001, 4, 2, true, false},       // past the list
      {save, 0x0001, 77, 10, true, true},      // by LUID
      {save, 0x0001, 1, 3, true, false},       // no such save mode
      {save, 0x0011, 0, 2, true, false},       // a combination
      {del, 0x0010, 1, 2, true, true},
      {del, 0x0100, 0, 2, true, false},        // a call list
      {del, 0x0001, 0, 11, true, false},       // mode above 10
      {read, 0x0001, 1, 2, true, true},
      {read, 0x0001, 4, 2, true, false},
      {read, 0x0001, 1, 0, true, false},
      {read, 0x0001, 1, 8, false, false},
      {read, 0x0001, 1, 11, true, false},
      {read, 0x0001, 7, 10, true, true},       // by LUID, no text
      {read, 0x0001, 7, 10, false, false},     // by LUID with a text
      {read, 0x0001, 1, 1, true, false},       // by number needs a text
      {read, 0x0001, 0xFFFF, 1, false, true},  // by number from the end
      {read, 0x0001, 1, 9, false, true},
      {read, 0x0001, 1, 9, true, false},
      {read, 0x0010, 1, 2, true, true},
      {read, 0x0010, 2, 2, true, false},
      {read, 0x4000, 1, 2, true, false},       // no list
      {read, 0x0011, 1, 1, false, true},       // a combination by number
      {read, 0x0011, 1, 2, false, false},
      {read, 0x0011, 1, 10, true, false},
      {read, 0x0101, 1, 1, false, false},      // second list not a contact list
  };
  for (const auto& c : cases) {
    EXPECT_EQ(smb4_32TestRequestCorrect(c.request, c.mask, c.position, c.mode, c.text_empty), c.valid)
        << int(c.request) << " mask " << c.mask << " position " << c.position << " mode " << int(c.mode);
  }
  v_smb_ListStatus[kSmbListOwn].count = 0;  // the own card deleted
  EXPECT_FALSE(smb4_32TestRequestCorrect(read, 0x0010, 0, 2, true));
  // With the own card gone a read has nothing to return, but a save must still pass, or the card
  // could never be created again.
  EXPECT_TRUE(smb4_32TestRequestCorrect(save, 0x0010, 0, 2, true));
  smb0_1Initialization();
}

// Gives each test an empty phonebook in a root folder of its own. plat::fs resolves the handset's
// absolute paths below that root, so tests read and write /data/app without touching the real one.
// The store lines, the index and the list counts are process globals and are set up anew each
// time.
class SmbPhonebookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/smpb_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // mkdtemp writes the final name into pattern, so the copy must be taken after the call.
    root_ = pattern;
    std::string err;
    ASSERT_TRUE(plat::fs::SetRoot(root_, &err)) << err;
    ASSERT_TRUE(plat::fs::MakeFolders("/home", 0755, &err));
    ASSERT_TRUE(plat::fs::MakeFolders("/data/app", 0755, &err));
    smc0_0Init(0, 0);
    smb0_1Initialization();
  }
  void TearDown() override {
    smb_testing::import_step_hook = nullptr;
    std::string cmd = "rm -rf '" + root_ + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
  }
  static void WriteExport(const std::string& text) {
    ASSERT_EQ(plat::fs::ReplaceFile(kSmbExportPath, text, 0644), 0);
  }
  static std::string ReadExport() {
    std::string text;
    EXPECT_EQ(plat::fs::ReadFile(kSmbExportPath, &text, 1 << 20), 0);
    return text;
  }
  // One contact in the form of contacts.txt, with alert, group and main number 0 and no e-mail
  // line. Place 7 gives keys ending in 007. Numbers and types are passed as raw lists, so the
  // caller writes the 0x1F separators.
  static std::string Block(unsigned place, const std::string& name, const char* numbers = "",
                           const char* types = "") {
    char head[16];
    snprintf(head, sizeof head, "%03u", place);
    const std::string p = head;
    const std::string sep = "\x1F ";
    return "\r\nABKNAME" + p + "=" + name + "\r\nABKNUMBER" + p + "=" + numbers + "\r\nABKTYPE" + p +
           "=" + types + "\r\nABKALERT" + p + "=0\r\nABKGROUP" + p + "=0\r\nABKNUMMAIN" + p + "=0\r\n";
  }
  // Names of list 0 in order.
  static std::vector<std::string> Names() {
    std::vector<std::string> out;
    for (uint16_t p = 0; p < v_smb_ListStatus[kSmbListContacts].count; ++p) {
      SpctLine* line = nullptr;
      EXPECT_EQ(smc0_3ReadSPCTbyIndex(v_smb_SMPBIT[p], &line), kSpctOk);
      std::string bytes;
      EXPECT_EQ(plat::fs::ReadFile(smb_ContactPath(line->key1), &bytes, kSmbFileMaxSize), 0);
      SmartRecord r;
      EXPECT_EQ(smb2_13EncodingFmmToMapi(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &r),
                kSmbEncoded);
      std::string name;
      for (int i = 0; i < r.b[kSmbName + 1]; ++i) name += static_cast<char>(r.b[kSmbName + 3 + 2 * i]);
      out.push_back(name);
    }
    return out;
  }
  std::string root_;
};

const std::string kSep = "\x1F ";

// A file of our own with accented names and every key, in export order.
std::string OwnFile() {
  return "\r\nABKNAME000=Ana Ángel\r\n"
         "ABKNUMBER000=0301234\x1F 0171999888\x1F \x1F \x1F \r\n"
         "ABKTYPE000=2\x1F 3\x1F \x1F \x1F \r\n"
         "ABKEMAIL000=ana@example.org\r\n"
         "ABKALERT000=4\r\nABKGROUP000=2\r\nABKNUMMAIN000=1\r\n"
         "\r\nABKNAME001=Björk Guðmundsdóttir\r\n"
         "ABKNUMBER001=+3545551234\x1F \x1F \x1F \x1F \r\n"
         "ABKTYPE001=0\x1F \x1F \x1F \x1F \r\n"
         "ABKALERT001=0\r\nABKGROUP001=0\r\nABKNUMMAIN001=4\r\n"
         "\r\nABKNAME002=François\r\n"
         "ABKNUMBER002=0123\x1F 5\x1F 777\x1F 88\x1F 9999\r\n"
         "ABKTYPE002=2\x1F 3\x1F 1\x1F 4\x1F 0\r\n"
         "ABKEMAIL002=f@example.fr\r\n"
         "ABKALERT002=12\r\nABKGROUP002=5\r\nABKNUMMAIN002=0\r\n";
}

TEST_F(SmbPhonebookTest, ContactsTxtRoundTrip) {
  WriteExport(OwnFile());
  ASSERT_EQ(smb0_RestoreContactsFromFile(), 0);
  EXPECT_EQ(v_smb_ListStatus[kSmbListContacts].count, 3);
  EXPECT_EQ(v_smb_ListStatus[kSmbListOwn].count, 1);
  EXPECT_EQ(v_smb_ListStatus[kSmbListContacts].status, kSmbStatusAvailable);
  struct stat st;
  EXPECT_EQ(plat::fs::Stat("/data/app/sb5/dt", &st), 0);
  // Björk's name is 20 characters: kept whole.
  ASSERT_EQ(plat::fs::Unlink(kSmbExportPath), 0);
  ASSERT_EQ(smb0_BackupContactsToFile(), 0);
  EXPECT_EQ(ReadExport(), OwnFile());
}

TEST_F(SmbPhonebookTest, ImportRules) {
  // A 25-character name keeps 20; a number of the second contact never
  // goes to the first; numbers go back to the slots of their types.
  WriteExport("\r\nABKNAME000=ABCDEFGHIJKLMNOPQRSTUVWXY\r\nABKTYPE000=3\x1F 4\r\n"
              "\r\nABKNAME001=Zed\r\nABKNUMBER001=0222\x1F 0333\x1F \x1F \x1F \r\n"
              "ABKTYPE001=3\x1F 4\x1F \x1F \x1F \r\nABKEMAIL001=" + std::string(51, 'e') + "\r\n"
              "\r\nABKNAME002=Yves\r\nABKNUMBER002=0444\x1F 0555\x1F \x1F \x1F \r\n"
              "ABKTYPE002=3\x1F 4\x1F \x1F \x1F \r\n");
  ASSERT_EQ(smb0_RestoreContactsFromFile(), 0);
  // Zed's e-mail does not fit its field: Zed is skipped.
  ASSERT_EQ(v_smb_ListStatus[kSmbListContacts].count, 2);
  EXPECT_EQ(Names(), (std::vector<std::string>{"ABCDEFGHIJKLMNOPQRST", "Yves"}));
  SpctLine* line = nullptr;
  ASSERT_EQ(smc0_3ReadSPCTbyIndex(v_smb_SMPBIT[0], &line), kSpctOk);
  // The first contact has types but no numbers, so each of its number keys must stay 0xFF.
  // Anything else would mean that the parser had read on into Zed's number line.
  for (size_t s = 0; s < kSmbSlots; ++s) EXPECT_EQ(line->data[kSmbLineNumberKeys - 4 + s], 0xFF);
  ASSERT_EQ(smc0_3ReadSPCTbyIndex(v_smb_SMPBIT[1], &line), kSpctOk);
  // Type 3 belongs to slot 1 and type 4 to slot 3, although the file lists them first and second.
  // The keys are the last two digits: 0444 gives 0x44 and 0555 gives 0x55.
  EXPECT_EQ(line->data[kSmbLineNumberKeys - 4 + 1], 0x44);
  EXPECT_EQ(line->data[kSmbLineNumberKeys - 4 + 3], 0x55);
  ASSERT_EQ(smb0_BackupContactsToFile(), 0);
  const std::string text = ReadExport();
  // The export numbers the blocks anew, so Yves moves from 002 to 001 once Zed is dropped. It also
  // lists the filled slots 1 and 3 first and leaves the empty places at the end.
  EXPECT_NE(text.find("ABKNUMBER001=0444\x1F 0555\x1F \x1F \x1F \r\nABKTYPE001=3\x1F 4\x1F \x1F \x1F \r\n"),
            std::string::npos)
      << text;
}

TEST_F(SmbPhonebookTest, EmptyPhonebookExportsAnEmptyFile) {
  ASSERT_EQ(smb0_BackupContactsToFile(), 0);
  EXPECT_EQ(ReadExport(), "");
}

TEST_F(SmbPhonebookTest, BadFilesLeaveThePhonebookAsItWas) {
  WriteExport(OwnFile());
  ASSERT_EQ(smb0_RestoreContactsFromFile(), 0);
  const std::vector<std::string> before = Names();
  // Taking off 7 bytes removes "002=0" and the line end, so the file stops in the middle of its
  // last key.
  const std::string cut = OwnFile().substr(0, OwnFile().size() - 7);
  // The padding takes the file over the size limit while it still ends with a line break, so it
  // does not look cut off.
  const std::string big = OwnFile() + std::string(kSmbImportMaxBytes, ' ') + "\r\n";
  for (const std::string& bad : {cut, big}) {
    WriteExport(bad);
    EXPECT_EQ(smb0_RestoreContactsFromFile(), -1);
    EXPECT_EQ(Names(), before);
    struct stat st;
    EXPECT_NE(plat::fs::Stat("/data/app/.sbimport", &st), 0);
  }
  ASSERT_EQ(plat::fs::Unlink(kSmbExportPath), 0);
  EXPECT_EQ(smb0_RestoreContactsFromFile(), -1);
  EXPECT_EQ(Names(), before);
}

TEST_F(SmbPhonebookTest, ImportKeepsTheOrganisersLines) {
  SpctLine card;
  memset(&card, 0, sizeof card);
  card.key1 = 1;
  card.key2 = 30;
  card.luid = 1;
  uint16_t index = 0;
  ASSERT_EQ(smc0_1CreateSPCT(&card, &index), kSpctOk);
  WriteExport(OwnFile());
  ASSERT_EQ(smb0_RestoreContactsFromFile(), 0);
  // The second import replaces the first one's contacts and must give their store lines back. If
  // it did not, the count of free lines at the end would be lower, and the organiser's card must
  // keep its index through both.
  ASSERT_EQ(smb0_RestoreContactsFromFile(), 0);
  SpctLine* line = nullptr;
  uint16_t found = 0;
  ASSERT_EQ(smc0_2ReadSPCTbyLUID(1, &line, &found), kSpctOk);
  EXPECT_EQ(found, index);
  EXPECT_EQ(smc0_6GetNBFR(), kSpctLines - 1 - 4);  // the card, the own card and three contacts
}

TEST_F(SmbPhonebookTest, SortAndSearches) {
  std::string text;
  const char* names[] = {"bean", "Ada", "ABC", "Bob", "Adam", "\xE5\x90\x8D", "carl"};
  unsigned place = 0;
  for (const char* n : names) text += Block(place++, n, "0100", "2\x1F \x1F \x1F \x1F ");
  WriteExport(text);
  ASSERT_EQ(smb0_RestoreContactsFromFile(), 0);
  const std::vector<std::string> sorted = Names();
  ASSERT_EQ(sorted.size(), 7u);
  // Position 0 is the CJK name, left out because Names keeps only its low byte. The rest shows
  // that case does not matter: bean stands before Bob.
  EXPECT_EQ(std::vector<std::string>(sorted.begin() + 1, sorted.end()),
            (std::vector<std::string>{"ABC", "Ada", "Adam", "bean", "Bob", "carl"}));

  // Digit searches from a position.
  const struct {
    // 232 spells ADA, so it matches Ada, Adam and also bean, which starts with 2326. The start
    // position itself is searched: from 3 the hit is Adam at 3, and from 4 it is bean.
    const char* digits;
    uint16_t from;
    uint8_t result;
    uint16_t position;
  } digits[] = {
      {"232", 0, kSmbFound, 2},   // Ada, not ABC
      {"232", 3, kSmbFound, 3},   // Adam
      {"232", 4, kSmbFound, 4},   // bean
      {"222", 0, kSmbFound, 1},   // ABC
      {"9", 0, kSmbNotFound, 0},
  };
  for (const auto& d : digits) {
    uint16_t position = d.from;
    SpctLine* line = nullptr;
    // This position is shared state, so it is put back to 0 to start every case alike.
    v_smb_SMPBITIndex = 0;
    EXPECT_EQ(smb4_201ManageDigitResearch(d.digits, &position, &line), d.result) << d.digits;
    if (d.result == kSmbFound) {
      EXPECT_EQ(position, d.position) << d.digits << " from " << d.from;
    }
  }

  // Alphabetical searches by mode.
  const struct {
    // By these rows mode 2 wants the whole name and mode 3 a beginning. Mode 4 takes the next name
    // when there is no match, so ADB gives bean at 4, and ZZZ goes round to 0. Mode 6 takes the
    // one before, Adam at 3. For ZZZ, past the last name, mode 7 reports found with kSmbNone,
    // while mode 5 reports not found.
    uint8_t mode;
    const char* text;
    uint8_t result;
    uint16_t position;
  } alpha[] = {
      {2, "ADA", kSmbFound, 2},     {2, "ADB", kSmbNotFound, 0}, {3, "AD", kSmbFound, 2},
      {3, "BO", kSmbFound, 5},      {3, "BX", kSmbNotFound, 0},  {4, "ADB", kSmbFound, 4},
      {4, "ZZZ", kSmbFound, 0},     {6, "ADB", kSmbFound, 3},    {7, "ZZZ", kSmbFound, kSmbNone},
      {5, "ZZZ", kSmbNotFound, 0},
  };
  for (const auto& a : alpha) {
    uint8_t key[kSmbKeySize];
    const uint8_t result = smb2_28ComputeAlphaSearch(0, reinterpret_cast<const uint8_t*>(a.text), key);
    uint16_t position = 0;
    SpctLine* line = nullptr;
    EXPECT_EQ(smb4_200ManageAlphaResearch(a.mode, key, result, static_cast<uint8_t>(strlen(a.text)),
                                          &position, &line),
              a.result)
        << int(a.mode) << " " << a.text;
    if (a.result == kSmbFound) {
      EXPECT_EQ(position, a.position) << int(a.mode) << " " << a.text;
    }
  }
}

TEST_F(SmbPhonebookTest, LookupByNumber) {
  WriteExport(Block(0, "Ana", "0123", "2\x1F \x1F \x1F \x1F ") +
              Block(1, "Ben", "+44555123", "2\x1F \x1F \x1F \x1F ") +
              Block(2, "Cy", "0999\x1F 0777123", "2\x1F 1\x1F \x1F \x1F "));
  ASSERT_EQ(smb0_RestoreContactsFromFile(), 0);
  // Ana's number, Ben's and Cy's second all end in 23 and share the key 0x32, so the lookup must
  // go on to compare the full numbers. +44123 has that key too and must find nobody. Cy is found
  // by a number that is not in the first place.
  const struct {
    const char* number;
    int found;
    const char* name;
  } cases[] = {
      {"0123", 1, "Ana"},       {"+44123", 0, ""},   // same last digits, other number
      {"+44555123", 1, "Ben"}, {"0777123", 1, "Cy"}, {"0888", 0, ""}, {"", 0, ""},
  };
  for (const auto& c : cases) {
    uint8_t name[42];
    uint8_t length = 0xEE;
    EXPECT_EQ(smb4_LookupNameByNumber(c.number, name, &length), c.found) << c.number;
    if (c.found != 1) continue;
    std::string text;
    for (int i = 0; i < length; ++i) text += static_cast<char>(name[2 * i + 1]);
    EXPECT_EQ(text, c.name);
  }
}

// A kill at each step of an import leaves the old or the new phonebook
// once the next start finishes or drops the staging.
TEST_F(SmbPhonebookTest, KillDuringImport) {
  WriteExport(Block(0, "Old", "0100", "2\x1F \x1F \x1F \x1F "));
  ASSERT_EQ(smb0_RestoreContactsFromFile(), 0);
  const std::string fresh = Block(0, "New", "0200", "2\x1F \x1F \x1F \x1F ") +
                            Block(1, "Newer", "0300", "2\x1F \x1F \x1F \x1F ");
  const struct {
    int step;
    const char* first;
  } cases[] = {{1, "Old"}, {2, "New"}, {3, "New"}};
  for (const auto& c : cases) {
    // Each round starts from Old again, because the round before may have left New on the disk.
    WriteExport(Block(0, "Old", "0100", "2\x1F \x1F \x1F \x1F "));
    ASSERT_EQ(smb0_RestoreContactsFromFile(), 0);
    WriteExport(fresh);
    static int kill_at;
    // Assigned apart from the declaration, since a static's initialiser runs only once and would
    // keep the first step for all rounds. Being static, it can be read by the hook without a
    // capture.
    kill_at = c.step;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      smb_testing::import_step_hook = [](int step) {
        // _exit ends the child at once, with no destructors or exit handlers, which is as close to
        // a kill as the step allows. Status 1 below means that the step was never reached, and the
        // parent's check for 0 catches that.
        if (step == kill_at) _exit(0);
      };
      smb0_RestoreContactsFromFile();
      _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "killed at step " << c.step;
    // The next start: staging finished or dropped, then the folders read.
    smb0_CompleteImport();
    std::string bytes;
    // Both phonebooks have a first contact with LUID 2, so this file must exist whatever the step;
    // its name tells which phonebook won.
    const bool old_there = plat::fs::ReadFile(smb_ContactPath(2), &bytes, kSmbFileMaxSize) == 0;
    ASSERT_TRUE(old_there) << c.step;
    SmartRecord r;
    ASSERT_EQ(smb2_13EncodingFmmToMapi(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &r),
              kSmbEncoded);
    std::string name;
    for (int i = 0; i < r.b[kSmbName + 1]; ++i) name += static_cast<char>(r.b[kSmbName + 3 + 2 * i]);
    EXPECT_EQ(name, c.first) << "killed at step " << c.step;
    // LUID 4 exists only in the new phonebook. Checking it against the first name rules out a
    // mixture of the two.
    const bool newer = plat::fs::ReadFile(smb_ContactPath(4), &bytes, kSmbFileMaxSize) == 0;
    EXPECT_EQ(newer, std::string(c.first) == "New") << c.step;
    struct stat st;
    EXPECT_NE(plat::fs::Stat("/data/app/.sbimport", &st), 0);
  }
}

// A kill while contacts.txt is exported: before the write, in the middle of
// it (the child's file-size limit stops it there with SIGXFSZ), or after
// the rename. The file is the old export or the new one, never a part.
TEST_F(SmbPhonebookTest, KillDuringExport) {
  WriteExport(Block(0, "Old", "0100", "2\x1F \x1F \x1F \x1F "));
  ASSERT_EQ(smb0_RestoreContactsFromFile(), 0);
  ASSERT_EQ(smb0_BackupContactsToFile(), 0);
  std::string old_text;
  // The expected text is taken from a real export, because the number lists given to Block lack
  // the separators that the export writes.
  ASSERT_EQ(plat::fs::ReadFile(kSmbExportPath, &old_text, kSmbImportMaxBytes), 0);
  std::string fresh;
  for (unsigned i = 0; i < 40; ++i) {
    fresh += Block(i, ("Name" + std::to_string(100 + i)).c_str(), "0200", "2\x1F \x1F \x1F \x1F ");
  }
  WriteExport(fresh);
  ASSERT_EQ(smb0_RestoreContactsFromFile(), 0);
  ASSERT_EQ(smb0_BackupContactsToFile(), 0);
  std::string new_text;
  ASSERT_EQ(plat::fs::ReadFile(kSmbExportPath, &new_text, kSmbImportMaxBytes), 0);
  // Half of the new text is then still longer than the whole old file, so a write stopped there
  // cannot pass for the old export.
  ASSERT_GT(new_text.size(), 2 * old_text.size() + 64);

  const struct {
    int step;  // 0: the size limit halfway through the write
    bool fresh;
  } cases[] = {{1, false}, {0, false}, {2, true}};
  for (const auto& c : cases) {
    // The old export is put back for each round, while the parent's phonebook keeps the forty new
    // contacts to be exported.
    ASSERT_EQ(plat::fs::ReplaceFile(kSmbExportPath, old_text, 0644, true), 0);
    static int kill_at;
    kill_at = c.step;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (c.step == 0) {
        // SIGXFSZ dumps core by default, so core files are switched off first. Both limits are set
        // after the fork and bind the child alone; the parent can still write files of full size.
        const rlimit none{0, 0};
        setrlimit(RLIMIT_CORE, &none);
        const rlimit half{new_text.size() / 2, new_text.size() / 2};
        setrlimit(RLIMIT_FSIZE, &half);
      }
      smb_testing::export_step_hook = [](int step) {
        if (step == kill_at) _exit(0);
      };
      smb0_BackupContactsToFile();
      _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // In round 0 the hook matches no step, so the signal is the only expected end. A child that
    // finished its export would exit with 1 and fail here.
    if (c.step == 0) {
      ASSERT_TRUE(WIFSIGNALED(status)) << "the write went past the limit";
      EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    } else {
      ASSERT_TRUE(WIFEXITED(status));
      ASSERT_EQ(WEXITSTATUS(status), 0) << "killed at step " << c.step;
    }
    std::string now;
    ASSERT_EQ(plat::fs::ReadFile(kSmbExportPath, &now, kSmbImportMaxBytes), 0);
    EXPECT_EQ(now, c.fresh ? new_text : old_text) << "killed at step " << c.step;
  }
}

}  // namespace

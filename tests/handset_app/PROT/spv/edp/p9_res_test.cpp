// The predictive-text resources over the settings store: the user-database
// image of block HEE_P9_USER_DATABASE (formatted when damaged, written
// after an added word, read back after a reboot), the language list and
// its database reads, and the character table.
#include "handset_app/PROT/spv/edp/p9_res.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "handset_app/settings/set1eep.h"
#include "platform/predictive/p9_languages.h"
#include "platform/predictive/p9_userdb.h"
#include "tests/handset_app/eep/eep_fixture.h"
#include "tests/platform/predictive/p9_test_field.h"

namespace {

using eep_testing::EepFixture;

constexpr BlockName kUdbBlock = eep::block::HEE_P9_USER_DATABASE;

uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

uint32_t ReadLdb(P9Field* f, uint32_t offset, uint8_t* destination, uint32_t length) {
  return p9_ReadLanguageData(f->language, offset, length, destination);
}

// A field over the process-wide image and the language list, as a field
// start gives it.
struct Field : p9test::TestField {
  explicit Field(uint32_t language) : TestField(0) {
    f.language = language;
    f.user_database = p9_UserDatabaseImage();
    f.read_ldb_callback = ReadLdb;
    EXPECT_EQ(Start(), kP9StatusStarted);
  }
};

class P9Res : public EepFixture {
 protected:
  void SetUp() override {
    EepFixture::SetUp();
    BootDirect();
    eep::SetWriterPhase(eep::WriterPhase::kNotStarted);
  }
  static uint8_t* Block(BlockName id) { return hfd2_30ReadBlockNameInRamImage(id); }
};

TEST_F(P9Res, DamagedOrEmptyBlockReadsAsAFormattedImage) {
  struct Case {
    const char* what;
    uint16_t data_size, sym_class;
    bool kept;
  };
  const Case cases[] = {
      {"all zeros", 0, 0, false},
      {"wrong size", 1000, 15, false},
      {"wrong class", 1024, 14, false},
      {"valid", 1024, 15, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    uint8_t* b = Block(kUdbBlock);
    std::memset(b, 0xA5, kP9UserDatabaseSize);
    b[0] = static_cast<uint8_t>(c.data_size >> 8), b[1] = static_cast<uint8_t>(c.data_size);
    b[6] = static_cast<uint8_t>(c.sym_class >> 8), b[7] = static_cast<uint8_t>(c.sym_class);
    if (std::string(c.what) == "all zeros") std::memset(b, 0, kP9UserDatabaseSize);
    uint8_t* image = p9_UserDatabaseImage();
    EXPECT_EQ(P9Res_ReadUdbData(image), 0);
    EXPECT_EQ(Be16(image + kP9UdbDataSize), 1024);
    EXPECT_EQ(Be16(image + kP9UdbSymClass), 15);
    if (c.kept) {
      EXPECT_EQ(std::memcmp(image, b, kP9UserDatabaseSize), 0);
    } else {
      EXPECT_EQ(Be16(image + kP9UdbDataCheck), 0);
      EXPECT_EQ(Be16(image + kP9UdbUpdateCount), 0);
      EXPECT_EQ(Be16(image + kP9UdbWordCount), 0);
      for (uint32_t i = kP9UserHeaderSize; i < kP9UserDatabaseSize; ++i) ASSERT_EQ(image[i], 0) << i;
    }
  }
}

// A body whose last record runs past the 1014 bytes: the engine formats
// it when the field opens the database, and offers no word from it.
TEST_F(P9Res, BodyWithARecordPastItsEndIsFormatted) {
  p9_LoadResources();
  uint8_t* image = p9_UserDatabaseImage();
  uint8_t* body = image + kP9UserHeaderSize;
  const uint32_t at = kP9UserBodySize - 6;
  body[at] = 9;
  body[at + 1] = 4;  // four characters need 8 bytes, 4 are left
  for (int i = 0; i < 4; ++i) body[at + 2 + i] = 'a';
  uint32_t sum = 0;
  for (uint32_t i = 0; i < kP9UserBodySize; ++i) sum += body[i];
  image[2] = static_cast<uint8_t>(sum >> 8), image[3] = static_cast<uint8_t>(sum);
  std::vector<P9UserWord> words;
  EXPECT_FALSE(p9_UserDbRead(image, &words));
  Field field(kP9EnglishId);
  EXPECT_TRUE(p9_UserDbRead(image, &words));
  EXPECT_TRUE(words.empty());
  for (uint32_t i = 0; i < kP9UserBodySize; ++i) ASSERT_EQ(body[i], 0) << i;
}

// An added word goes into the block, survives a reboot of the store and
// is offered first by its keys.
TEST_F(P9Res, AddedWordIsWrittenAndOfferedAfterAReboot) {
  eep::FmmForget();
  StartKernel();
  BootByMessage();
  p9_LoadResources();
  {
    Field add(kP9EnglishId);
    add.Send(kP9ReqCommand, kP9CmdMultitapOn);
    for (const char* k : {"22", "666", "777", "999"}) {
      add.Keys(k);
      add.Send(kP9ReqCommand, kP9CmdCursorPrepare);
    }
    ASSERT_EQ(add.Text(), u"bory");
    ASSERT_EQ(add.Send(kP9ReqDatabase, kP9DbStoreWord, 1), kP9StatusOk);
    EXPECT_EQ(P9Res_WriteUdbData(p9_UserDatabaseImage()), 1);
  }
  EXPECT_EQ(std::memcmp(Block(kUdbBlock), p9_UserDatabaseImage(), kP9UserDatabaseSize), 0);
  EXPECT_EQ(Be16(Block(kUdbBlock) + kP9UdbWordCount), 1);
  Send(MOBI_FMM_SWITCH_OFF_REQ, {});
  ASSERT_TRUE(WaitAnswer(MOBI_FMM_SWITCH_OFF_CNF));
  StopKernel();
  Reboot();
  std::memset(p9_UserDatabaseImage(), 0, kP9UserDatabaseSize);
  p9_LoadResources();
  EXPECT_EQ(Be16(p9_UserDatabaseImage() + kP9UdbWordCount), 1);
  Field typed(kP9EnglishId);
  typed.Keys("2679");
  EXPECT_EQ(typed.Text(), u"bory");
  // Another language does not offer it.
  Field other(0x0107);
  other.Keys("2679");
  EXPECT_NE(other.Text(), u"bory");
}

TEST_F(P9Res, LanguageListRecordsAndSelection) {
  p9_LoadResources();
  ASSERT_EQ(p9_GetLanguageCount(), 5);
  struct Row {
    const char* name;
    const char* short_name;
    uint32_t id;
  };
  const Row rows[] = {{"English", "Eng", 0x0109},
                      {"Italiano", "Ita", 0x0110},
                      {"Fran\xc3\xa7" "ais", "Fra", 0x010C},
                      {"Deutsch", "Deu", 0x0107},
                      {"Espa\xc3\xb1" "ol", "Esp", 0x010A}};
  for (int i = 0; i < 5; ++i) {
    char name[120] = {}, short_name[16] = {};
    const P9LanguageRecord* r = p9_GetLanguageName(i, name);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(name, rows[i].name);
    EXPECT_EQ(p9_GetLanguageShortName(i, short_name), r);
    EXPECT_STREQ(short_name, rows[i].short_name);
    EXPECT_EQ(r->id, rows[i].id);
    EXPECT_EQ(p9_GetLanguageId(i), rows[i].id);
    EXPECT_EQ(r->db_length, kP9LanguageDatabases[i].size);
    EXPECT_EQ(r->total_length, r->db_length + 132);
    EXPECT_EQ(r->name[std::strlen(rows[i].name) - (i == 2 || i == 4 ? 1 : 0)], 0);
  }
  EXPECT_EQ(p9_GetLanguageName(5, nullptr), nullptr);
  EXPECT_EQ(p9_GetLanguageShortName(-1, nullptr), nullptr);
  EXPECT_EQ(p9_GetLanguageId(5), 0u);
  EXPECT_EQ(p9_GetCurrentLanguageIndex(), 0);
  p9_SelectLanguage(3);
  EXPECT_EQ(p9_GetCurrentLanguageIndex(), 3);
  p9_SelectLanguage(7);
  EXPECT_EQ(p9_GetCurrentLanguageIndex(), 3);
  // The settings language is byte 5 of the screen settings.
  uint8_t index = 2;
  set1_1write_eeprom(set1::kIndexTextLanguage, &index);
  EXPECT_EQ(Block(eep::block::HEE_ORVEX_SCREEN_SETTINGS)[5], 2);
  EXPECT_EQ(p9_GetSettingsLanguageId(), 0x010Cu);
  index = 9;
  set1_1write_eeprom(set1::kIndexTextLanguage, &index);
  EXPECT_EQ(p9_GetSettingsLanguageId(), 0u);
}

TEST_F(P9Res, LanguageDataReadsAreBounded) {
  p9_LoadResources();
  const uint32_t english = kP9LanguageDatabases[0].size;
  std::vector<uint8_t> out(200, 0xEE);
  EXPECT_EQ(p9_ReadLanguageData(0x0109, english, 100, out.data()), 0u);
  EXPECT_EQ(p9_ReadLanguageData(0x0109, english - 36, 100, out.data()), 36u);
  EXPECT_EQ(std::memcmp(out.data(), kP9LanguageDatabases[0].data + english - 36, 36), 0);
  EXPECT_EQ(out[36], 0xEE);
  // Another id makes its language current; an id not in the list reads
  // English.
  EXPECT_EQ(p9_ReadLanguageData(0x0107, 0, 8, out.data()), 8u);
  EXPECT_EQ(p9_GetCurrentLanguageIndex(), 3);
  EXPECT_EQ(std::memcmp(out.data() + 6, "\x07\x01", 2), 0);
  EXPECT_EQ(p9_ReadLanguageData(0x0113, 0, 8, out.data()), 8u);
  EXPECT_EQ(p9_GetCurrentLanguageIndex(), 0);
  EXPECT_EQ(std::memcmp(out.data() + 6, "\x09\x01", 2), 0);
  // An input mode's primary language alone reads that language's list
  // entry: 0x0C, Français; 0x13, none listed, English.
  EXPECT_EQ(p9_ReadLanguageData(0x0C, 0, 8, out.data()), 8u);
  EXPECT_EQ(p9_GetCurrentLanguageIndex(), 2);
  EXPECT_EQ(std::memcmp(out.data() + 6, "\x0C\x01", 2), 0);
  EXPECT_EQ(p9_ReadLanguageData(0x13, 0, 8, out.data()), 8u);
  EXPECT_EQ(p9_GetCurrentLanguageIndex(), 0);
  EXPECT_EQ(std::memcmp(out.data() + 6, "\x09\x01", 2), 0);
}

TEST(P9CharForms, TableFollowsItsRules) {
  struct Case {
    uint16_t c;
    int form;  // -1: refused
  };
  const Case cases[] = {
      {0x000A, 0x000A}, {0x000C, 0x000C}, {0x000D, 0x000D}, {0x0020, 0x0020}, {0x007E, 0x007E},
      {0x0060, 0x0027}, {0x00C1, 'A'},    {0x00C7, 'C'},    {0x0107, 'c'},    {0x0150, 'O'},
      {0x015F, 's'},    {0x03B1, 'A'},    {0x03B3, 0x0393}, {0x03C9, 0x03A9}, {0x00AB, '<'},
      {0x00BB, '>'},    {0x00B7, '.'},    {0x00F7, '/'},    {0x02BC, '\''},   {0x02BD, ','},
      {0x20AC, 0x20AC}, {0x00E9, 0x00E9}, {0x00DF, 0x00DF}, {0x0394, 0x0394}, {0x00A3, 0x00A3},
      {0x0009, -1},     {0x007F, -1},     {0x4E00, -1},     {0x0E01, -1},     {0x00D7, -1},
  };
  for (const auto& c : cases) {
    uint16_t form = 0;
    const bool found = p9_FindCharForm(c.c, &form);
    EXPECT_EQ(found, c.form >= 0) << std::hex << c.c;
    if (found) {
      EXPECT_EQ(form, c.form) << std::hex << c.c;
    }
  }
  // Every ASCII printable maps to itself but the grave accent; the table
  // holds each character once and ends with the 0xFFFF form.
  for (uint16_t c = 0x20; c < 0x7F; ++c) {
    uint16_t form = 0;
    ASSERT_TRUE(p9_FindCharForm(c, &form));
    EXPECT_EQ(form, c == 0x60 ? 0x27 : c);
  }
  std::set<uint16_t> seen;
  for (int i = 0; i < kP9CharFormCount; ++i) {
    EXPECT_TRUE(seen.insert(kP9CharForms[i].character).second) << i;
    EXPECT_NE(kP9CharForms[i].form, 0xFFFF);
    EXPECT_LT(kP9CharForms[i].form, 0x0400u + (kP9CharForms[i].form == 0x20AC ? 0x2000u : 0u));
  }
  EXPECT_EQ(kP9CharForms[kP9CharFormCount].form, 0xFFFF);
}

}  // namespace

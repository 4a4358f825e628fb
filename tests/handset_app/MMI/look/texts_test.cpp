// The UI text and softkey lookups in the five languages.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "handset_app/MMI/look/srce/lk_services.h"
#include "handset_app/MMI/look/srce/lk_texts_service.h"
#include "handset_app/uitexts/lk_texts.h"
#include "handset_app/eep/hfd/ram_image.h"

namespace {

// Sets a UI language for one test and puts English back.
class TextsTest : public testing::Test {
 protected:
  // The language index is a global that outlives a test, and some tests here end in another
  // language. Index 0 is English.
  void TearDown() override { gv_LkTextLanguage = 0; }
};

// An id beyond the table gives the error text, while an id within it that has no text gives an
// empty string. Neither gives null.
TEST_F(TextsTest, TextsOfIdsAndTheirEnds) {
  EXPECT_STREQ(lk_get_text(3286), "Cannot obtain IP address");
  // The count ends at the last id with a text.
  EXPECT_STRNE(lk_get_text(kLkTextCount - 1), "");
  EXPECT_STREQ(lk_get_text(kLkTextCount), kLkTextError);
  EXPECT_STREQ(lk_get_text(0xFFFF), kLkTextError);
  ASSERT_NE(lk_get_text(0), nullptr);
  EXPECT_STREQ(lk_get_text(0), "");
  // Only the low 16 bits count.
  EXPECT_STREQ(lk_get_text(65536 + 622), "Missed call");
  // The low 16 bits of -1 are 0xFFFF, which is past the count.
  EXPECT_STREQ(lk_get_text(-1), kLkTextError);
  EXPECT_STREQ(lk_get_text(2064), "Delete msg.\nMax: 150");
}

TEST_F(TextsTest, SoftkeyLabels) {
  EXPECT_STREQ(lk_get_sofk(194), "Exit");
  // Softkey lookups differ from texts here: an id without a label gives null, not an error text.
  EXPECT_EQ(lk_get_sofk(195), nullptr);
  // 65551 is cut to its low 16 bits, which gives 15.
  EXPECT_STREQ(lk_get_sofk(65536 + 15), "Back");
  EXPECT_STREQ(lk_get_sofk(0), "");
  EXPECT_STREQ(lk_get_sofk(3), " ");
  // Every label the softkey bar shows as "Exit".
  for (int id : {12, 21, 29, 34, 39, 46, 56, 71, 76, 81, 89, 100, 107, 117, 119, 133, 152, 194})
    EXPECT_STREQ(lk_get_sofk(id), "Exit") << id;
}

// The index picks the table, and the code is what lk_GetTextLangIndex reports. The two differ:
// English has index 0 and code 1, German has index 3 and code 0.
TEST_F(TextsTest, LanguagesAndTheirCodes) {
  struct Case {
    uint8_t index;
    uint8_t code;
    const char* failure_state;
    const char* back;
  };
  const Case cases[] = {
      {0, 1, "Failure state", "Back"},
      {1, 2, "Stato di errore", "Indietro"},
      {2, 3, "\xC3\x89tat d'erreur", "Retour"},
      {3, 0, "Fehlerstatus", "Zur\xC3\xBC" "ck"},
      {4, 4, "Estado de error", "Atr\xC3\xA1s"},
  };
  EXPECT_EQ(lk_GetTextLangCount(), kLkLanguageCount);
  for (const Case& c : cases) {
    ASSERT_EQ(lk_LoadTextLanguage(c.index), 0);
    EXPECT_EQ(lk_GetTextLangIndex(), c.code);
    EXPECT_STREQ(lk_get_text(1), c.failure_state);
    EXPECT_STREQ(lk_get_sofk(15), c.back);
    // The error text for an id past the end is the same in each language.
    EXPECT_STREQ(lk_get_text(kLkTextCount), kLkTextError);
    EXPECT_STREQ(lk_get_text(2), "");
  }
}

TEST_F(TextsTest, AStoredIndexBeyondTheLanguagesComesUpEnglish) {
  // Starting from German makes the return to English visible.
  ASSERT_EQ(lk_LoadTextLanguage(3), 0);
  // The result 1 says that the index was refused and English set in its place; 0 says that it was
  // loaded as given.
  EXPECT_EQ(lk_LoadTextLanguage(7), 1);
  EXPECT_EQ(gv_LkTextLanguage, 0);
  EXPECT_EQ(lk_GetTextLangIndex(), 1);
  EXPECT_STREQ(lk_get_text(1), "Failure state");
  // The count itself is one past the last index, so this checks the bound exactly.
  EXPECT_EQ(lk_LoadTextLanguage(kLkLanguageCount), 1);
}

TEST_F(TextsTest, TheStoredIndexIsCheckedWhereItIsLoaded) {
  eep::SetWriterPhase(eep::WriterPhase::kSwitchedOff);  // saves go to the RAM image alone
  uint8_t* block = hfd2_30ReadBlockNameInRamImage(kLkLanguageBlock);
  ASSERT_NE(block, nullptr);
  // A marker in the byte before the language byte shows whether a correction touches its
  // neighbour.
  block[kLkLanguageByte - 1] = 0x5A;
  block[kLkLanguageByte] = 3;
  EXPECT_EQ(lk_ReadTextLanguageSetting(), 0);
  EXPECT_STREQ(lk_get_text(1), "Fehlerstatus");
  EXPECT_EQ(block[kLkLanguageByte], 3);

  block[kLkLanguageByte] = 7;
  EXPECT_EQ(lk_ReadTextLanguageSetting(), 1);
  EXPECT_EQ(gv_LkTextLanguage, 0);
  EXPECT_STREQ(lk_get_text(1), "Failure state");
  // A bad index is corrected in the stored block too, not only in the running language, so 7
  // becomes 0.
  EXPECT_EQ(block[kLkLanguageByte], 0);
  EXPECT_EQ(block[kLkLanguageByte - 1], 0x5A);  // the rest of the block kept
  // The writer phase is global as well and is set back for the tests that follow.
  eep::SetWriterPhase(eep::WriterPhase::kNotStarted);
}

// The tables are read directly, without the lookup functions, so the entry at the count itself can
// be seen too.
TEST_F(TextsTest, TablesHoldNoNullAndKeepTheirLimits) {
  for (uint8_t lang = 0; lang < kLkLanguageCount; ++lang) {
    for (unsigned id = 0; id <= kLkTextCount; ++id) {
      const char* text = gLkTextTables[lang][id];
      ASSERT_NE(text, nullptr) << int(lang) << " " << id;
      // The limits are in bytes, not letters. An accented letter takes two bytes in UTF-8, as
      // \xC3\x89 does.
      EXPECT_LE(strlen(text), lang == 0 ? 75u : 96u) << id;
      // Without a percent sign no text can be taken for a format with arguments.
      EXPECT_EQ(strchr(text, '%'), nullptr) << id;
    }
    // Each table has one empty entry after its last text. lk_get_text does not return it but gives
    // the error text for that id.
    EXPECT_STREQ(gLkTextTables[lang][kLkTextCount], "");
    for (unsigned id = 0; id <= kLkSoftkeyCount; ++id) {
      const char* label = gLkSoftkeyTables[lang][id];
      ASSERT_NE(label, nullptr);
      EXPECT_LE(strlen(label), lang == 0 ? 10u : 16u) << id;
    }
    // A text given in one language is given in all.
    for (unsigned id = 1; id < kLkTextCount; ++id)
      EXPECT_EQ(gLkTextTables[lang][id][0] == 0, gLkTextTables[0][id][0] == 0) << int(lang) << " " << id;
  }
}

TEST_F(TextsTest, RegistrationLinesOfTheCallManager) {
  const std::pair<int, const char*> cases[] = {
      {3248, "Login proceeding..."}, {3250, "Extension Error!"}, {3253, "Password Error"},
      {3254, "Extension in Use"},   {3273, "IP Address Error"}, {3274, "Registering..."},
      {3277, "Unknown on URQ"},     {3278, "NAPT Error!"},
  };
  for (const auto& [id, text] : cases) EXPECT_STREQ(lk_get_text(id), text) << id;
  // The whole range must have texts, including the ids that the list above leaves out.
  for (int id = 3250; id <= 3278; ++id) EXPECT_STRNE(lk_get_text(id), "") << id;
}

TEST_F(TextsTest, TheLookEngineReadsTheTable) {
  ASSERT_EQ(lk_LoadTextLanguage(3), 0);
  // The look engine calls through its service table, so this checks that the entry there follows
  // the loaded language and the same end rule.
  EXPECT_STREQ(gs_lk_TextServices.lk_get_text(615), "Tastatur gesperrt");
  EXPECT_STREQ(gs_lk_TextServices.lk_get_text(kLkTextCount), kLkTextError);
}

}  // namespace

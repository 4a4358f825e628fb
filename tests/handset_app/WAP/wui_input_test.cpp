// The WAP UI's resources, languages and headers, its key translation and
// tones, its text-entry modes over a test double of the kit's text
// entry, and the predictive-text start over the real engine.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "handset_app/WAP/wctr/kit_drive.h"
#include "handset_app/WAP/wctr/text_services.h"
#include "handset_app/WAP/wctr/ui_input_modes.h"
#include "handset_app/WAP/wctr/ui_keys.h"
#include "handset_app/WAP/wctr/ui_predictive.h"
#include "handset_app/WAP/wctr/ui_resources.h"
#include "handset_app/WAP/wctr/ui_tables.h"
#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/uitexts/lk_texts.h"
#include "platform/predictive/p9_engine.h"

namespace {

// UI language indexes of the text tables (English, Italian, French,
// German, Spanish).
constexpr uint8_t kEnglish = 0, kFrench = 2, kGerman = 3, kSpanish = 4;

class UiLanguage {
 public:
  explicit UiLanguage(uint8_t index) : saved_(gv_LkTextLanguage) { gv_LkTextLanguage = index; }
  ~UiLanguage() { gv_LkTextLanguage = saved_; }

 private:
  uint8_t saved_;
};

std::string Resource(int id, int32_t* length = nullptr) {
  int32_t n = -1;
  const void* text = DevGetResource(id, length != nullptr ? length : &n);
  return text != nullptr ? static_cast<const char*>(text) : "<none>";
}

TEST(WuiResources, HandsetTextsByUiLanguage) {
  struct Case {
    uint8_t language;
    int id;
    std::string text;  // "<none>": the kit's own (none in this kit)
  };
  const Case cases[] = {
      {kSpanish, kResReload, "Recargar"},   {kSpanish, kResReload + 1, "<none>"}, {kSpanish, kResAdvanced, "Avanzadas"},
      {kEnglish, kResReload, "<none>"},     {kGerman, kResDismiss, "<none>"},     {kFrench, kResDismiss, "Retour"},
      {kSpanish, kResDismiss, "<none>"},    {kFrench, kResAdvanced, "<none>"},
  };
  for (const Case& c : cases) {
    UiLanguage ui(c.language);
    int32_t length = -1;
    EXPECT_EQ(Resource(c.id, &length), c.text) << c.id << " in " << int{c.language};
    EXPECT_EQ(length, c.text == "<none>" ? 0 : static_cast<int32_t>(c.text.size()) + 1) << c.id;
  }
  // The two UI texts, in the UI language, with their terminator counted.
  for (uint8_t language : {kEnglish, kSpanish, kGerman}) {
    UiLanguage ui(language);
    int32_t length = 0;
    EXPECT_EQ(Resource(kResClearCache, &length), lk_get_text(kUiTextClearCache));
    EXPECT_EQ(length, static_cast<int32_t>(std::strlen(lk_get_text(kUiTextClearCache))) + 1);
    EXPECT_EQ(Resource(kResNetworkDown), lk_get_text(kUiTextNetworkDown));
  }
  UiLanguage english(kEnglish);
  EXPECT_EQ(Resource(kResNetworkDown), "Error: Network Unavailable");
  // No length pointer: the text all the same.
  EXPECT_STREQ(static_cast<const char*>(DevGetResource(kResClearCache, nullptr)), "Clear Cache");
}

TEST(WuiResources, LanguageRowsAndTags) {
  struct Case {
    uint16_t code;
    uint16_t row;
    const char* tag;
  };
  // Searched from the last row; a code no row holds gives row 1.
  const Case cases[] = {{0, 0, "de-de"}, {1, 1, "en"},  {3, 3, "fr-fr"},  {4, 4, "es-es"}, {17, 29, "et"},
                        {18, 17, "lv-lv"}, {35, 28, "zh-hk"}, {36, 36, "en"}, {37, 1, "en"},   {0xFFFF, 1, "en"}};
  for (const Case& c : cases) {
    const uint16_t row = wui_LanguageRowOf(c.code);
    EXPECT_EQ(row, c.row) << c.code;
    EXPECT_STREQ(kWuiLanguages[row].tag, c.tag) << c.code;
  }
  for (int row = 0; row < kWuiLanguageRows; ++row) EXPECT_EQ(kWuiLanguages[row].row, row);
  // The five UI languages give tags the kit's language map holds.
  const std::vector<std::string> kit_map = {"en", "en-gb", "de-de", "es-es", "fr-fr", "it-it", "nl-nl"};
  for (uint8_t index = 0; index < kLkLanguageCount; ++index) {
    UiLanguage ui(index);
    const char* const* list = DevGetLanguages();
    ASSERT_NE(list[0], nullptr);
    EXPECT_EQ(list[1], nullptr);
    EXPECT_NE(std::find(kit_map.begin(), kit_map.end(), list[0]), kit_map.end()) << list[0];
  }
  UiLanguage german(kGerman);
  EXPECT_STREQ(DevGetLanguages()[0], "de-de");
}

TEST(WuiResources, MsisdnHeaderOnlyWhenSet) {
  ASSERT_EQ(wui_SetMsisdn(""), 0);
  char buffer[64];
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(DevGetExtraHeaders(nullptr, 0), 0);
  EXPECT_EQ(DevGetExtraHeaders(buffer, sizeof buffer), 0);
  EXPECT_EQ(buffer[0], '\0');
  // Twelve digits: 22 characters and the terminator.
  ASSERT_EQ(wui_SetMsisdn("491701234567"), 0);
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(DevGetExtraHeaders(nullptr, 0), 23);
  EXPECT_EQ(buffer[0], 'x');
  EXPECT_EQ(DevGetExtraHeaders(buffer, sizeof buffer), 23);
  EXPECT_STREQ(buffer, "MSISDN: 491701234567\r\n");
  // A buffer too small gets an empty text, never a part of the header.
  EXPECT_EQ(DevGetExtraHeaders(buffer, 22), 23);
  EXPECT_EQ(buffer[0], '\0');
  // Texts that are not digits cannot go into a header line.
  for (const char* bad : {"4917\r\nX-Evil: 1", "+49170", "1234567890123456", "12 34"}) {
    EXPECT_EQ(wui_SetMsisdn(bad), -1) << bad;
    EXPECT_STREQ(wui_Msisdn(), "491701234567");
  }
  ASSERT_EQ(wui_SetMsisdn(nullptr), 0);
  EXPECT_EQ(DevGetExtraHeaders(nullptr, 0), 0);
}

// ---- Keys ----

std::vector<uint8_t> g_tones;
std::vector<uint32_t> g_lights;
uint8_t g_flip = 0;
std::vector<uint16_t> g_posts;

void RecordPost(uint16_t event_class, uintptr_t code, int) {
  if (event_class == kKitKeyClass) g_posts.push_back(static_cast<uint16_t>(code));
}

class WuiKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    g_tones.clear();
    g_lights.clear();
    g_posts.clear();
    g_flip = 0;
    WuiKeyServices s;
    s.key_tone = [](uint8_t tone) { g_tones.push_back(tone); };
    s.back_light = [](uint8_t a, uint32_t b, uint8_t c) { g_lights.push_back(uint32_t{a} << 16 | b << 8 | c); };
    s.flip_flag = [] { return g_flip; };
    wui_SetKeyServices(s);
    wctr_SetPostObserver(RecordPost);
    wui_ResetKeys();
    gv_IsNowConnecting = 0;
    DevCurrentContext(1, nullptr);
  }
  void TearDown() override {
    wctr_SetPostObserver(nullptr);
    wui_SetKeyServices(WuiKeyServices{});
    gv_IsNowConnecting = 0;
    DevCurrentContext(1, nullptr);
    wui_ResetKeys();
  }
  // The code one key posts (0: none).
  static uint16_t Key(uint8_t type, uint8_t value, uint8_t press) {
    g_posts.clear();
    wui4_4KeyInfotreatment(type, value, press);
    return g_posts.empty() ? 0 : g_posts.back();
  }
};

TEST_F(WuiKeys, TypeByPressByContext) {
  struct Case {
    uint8_t type, value;
    uint16_t press0, press1, press2;    // outside text entry
    uint16_t text0, text1, text2;       // in text entry (context 4)
  };
  const Case cases[] = {
      {1, 0, 0, 225, 0, 0, 231, 0},
      {2, 0, 224, 225, 224, 224, 231, 224},
      {3, 5, '5', 0, 0, '5', '5', '5'},
      {3, 1, '1', 0, 0, '1', '1', '1'},
      {3, 10, '0', 0, 0, '0', '0', '0'},
      {3, 11, 235, 0, 0, 235, 0, 0},
      {3, 12, 236, 0, 0, 236, 0, 0},
      {3, 13, 0, 0, 0, 0, 0, 0},
      {4, 0, 210, 0, 210, 210, 0, 210},
      {5, 0, 211, 0, 211, 211, 0, 211},
      {6, 0, 232, 0, 232, 232, 0, 232},
      {7, 0, 233, 0, 233, 233, 0, 233},
      {8, 0, 208, 208, 208, 208, 208, 208},
      {9, 0, 209, 209, 209, 209, 209, 209},
      {14, 0, 212, 0, 0, 212, 0, 0},
      {15, 0, 213, 0, 0, 213, 0, 0},
      {25, 0, 209, 209, 209, 209, 209, 209},
      {10, 0, 0, 0, 0, 0, 0, 0},
      {17, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    for (int context : {1, 4}) {
      DevCurrentContext(context, nullptr);
      const uint16_t* want = context == 4 ? &c.text0 : &c.press0;
      for (uint8_t press = 0; press < 3; ++press) {
        EXPECT_EQ(Key(c.type, c.value, press), want[press])
            << "type " << int{c.type} << " value " << int{c.value} << " press " << int{press} << " context " << context;
      }
    }
  }
}

TEST_F(WuiKeys, OneToneFromTheKitsVerdict) {
  // A posted key: no tone until the kit judges it; then exactly one.
  Key(3, 5, 0);
  EXPECT_TRUE(g_tones.empty());
  DevKeyLegal('5', 1);
  DevKeyLegal('5', 1);
  EXPECT_EQ(g_tones, (std::vector<uint8_t>{81}));
  Key(3, 5, 0);
  DevKeyLegal('5', 0);
  EXPECT_EQ(g_tones, (std::vector<uint8_t>{81, 110}));
  // A verdict without a key plays nothing.
  DevKeyLegal('5', 1);
  EXPECT_EQ(g_tones.size(), 2u);
  // The end key sets the deactivation reason 8, the folder 5.
  Key(9, 0, 0);
  EXPECT_EQ(wctr_TerminateCause(), 8);
  Key(25, 0, 0);
  EXPECT_EQ(wctr_TerminateCause(), 5);
}

TEST_F(WuiKeys, WhileAWaitRuns) {
  gv_IsNowConnecting = 1;
  // The end key: 209 and tone 81 at once, and no second tone from the verdict.
  EXPECT_EQ(Key(9, 0, 0), 209);
  EXPECT_EQ(wctr_TerminateCause(), 8);
  EXPECT_EQ(g_tones, (std::vector<uint8_t>{81}));
  DevKeyLegal(209, 1);
  EXPECT_EQ(g_tones.size(), 1u);
  // "5" is refused at once.
  EXPECT_EQ(Key(3, 5, 0), 0);
  EXPECT_EQ(g_tones, (std::vector<uint8_t>{81, 110}));
  // Clear posts 224 whatever the press; type 1 only held, with no tone.
  for (uint8_t press = 0; press < 3; ++press) EXPECT_EQ(Key(2, 0, press), 224);
  EXPECT_EQ(Key(1, 0, 0), 0);
  EXPECT_EQ(Key(1, 0, 1), 225);
  DevKeyLegal(225, 1);
  EXPECT_EQ(g_tones.size(), 2u);
  EXPECT_EQ(Key(25, 0, 0), 209);
  EXPECT_EQ(wctr_TerminateCause(), 5);
  EXPECT_EQ(Key(14, 0, 0), 0);
}

TEST_F(WuiKeys, VolumeKeysFollowTheFlipFlag) {
  for (uint8_t type : {kWuiKeyVolumeUp, kWuiKeyVolumeDown}) {
    g_flip = 0;
    g_lights.clear();
    for (uint8_t press = 0; press < 3; ++press) EXPECT_EQ(Key(type, 0, press), 0);
    // Only the held key switches the light on.
    EXPECT_EQ(g_lights, (std::vector<uint32_t>{0x010001}));
    g_flip = 1;
    g_lights.clear();
    for (uint8_t press = 0; press < 3; ++press) EXPECT_EQ(Key(type, 0, press), type == kWuiKeyVolumeUp ? 226 : 227);
    EXPECT_TRUE(g_lights.empty());
  }
}

TEST_F(WuiKeys, PendingKeyAndContext) {
  // Type 18 plays 81 at once and posts nothing; right after a digit key
  // the key is still pending (nothing can be sent to the MMI).
  Key(3, 5, 0);
  EXPECT_TRUE(wui_KeyPending());
  EXPECT_EQ(Key(kWuiKeyMenu, 0, 0), 0);
  EXPECT_EQ(g_tones, (std::vector<uint8_t>{81}));
  DevKeyLegal('5', 1);
  EXPECT_FALSE(wui_KeyPending());
  // A refused long press clears it; a held "#" in text entry keeps it.
  Key(3, 5, 1);
  EXPECT_FALSE(wui_KeyPending());
  DevCurrentContext(4, nullptr);
  Key(3, 12, 1);
  EXPECT_TRUE(wui_KeyPending());
  Key(3, 11, 1);
  EXPECT_FALSE(wui_KeyPending());
  EXPECT_EQ(v_wui_CurrentContext.load(), 4);
  EXPECT_EQ(wui4_16KeyHashMngt(0), 236);
  EXPECT_EQ(wui4_16KeyHashMngt(1), 0);
  EXPECT_EQ(wui4_23KeySoftkeyMngt(15, 0), 213);
  EXPECT_EQ(wui4_23KeySoftkeyMngt(15, 2), 0);
}

// ---- Text-entry modes over a stand-in field ----

struct Field {
  std::string text;
  size_t cursor = 0;  // the pending character stays at the cursor until committed
  int insert_next = 1;
  int cycling = 0;
  int32_t flags = kModeFlagNextKey;
  int32_t shift = 0;
  int32_t create = 0;
  size_t max_chars = 20;
  int resets = 0;
  int invalidates = 0;
  std::vector<uint32_t> reposted;
};
Field g_field;

size_t Chars(const std::string& s) {
  size_t n = 0;
  for (size_t at = 0; at < s.size(); at += DevITextCharLen(s.c_str() + at)) ++n;
  return n;
}

size_t CharBytes(size_t at) { return at < g_field.text.size() ? DevITextCharLen(g_field.text.c_str() + at) : 0; }

void InstallField() {
  BrowserNeighbours n;
  n.EntryInsertText = [](void*, const char* text, int length, int overwrite) {
    std::string piece(text);
    size_t bytes = 0;
    for (int i = 0; i < length && bytes < piece.size(); ++i) bytes += DevITextCharLen(piece.c_str() + bytes);
    piece.resize(bytes);
    const size_t replaced = overwrite ? CharBytes(g_field.cursor) : 0;
    if (Chars(g_field.text) - (replaced ? 1 : 0) + Chars(piece) > g_field.max_chars) return 0;
    g_field.text.replace(g_field.cursor, replaced, piece);
    return 1;
  };
  n.EntryCommitPending = [](void*, int) {
    g_field.cursor += CharBytes(g_field.cursor);
    g_field.insert_next = 1;
    g_field.cycling = 0;
    return 1;
  };
  n.EntryStepCursor = [](void*, int forward) {
    if (forward) g_field.cursor += CharBytes(g_field.cursor);
    return 1;
  };
  n.EntryGetModeFlags = [](void*) { return g_field.flags; };
  n.EntryGetShift = [](void*) { return g_field.shift; };
  n.EntryIsUrlField = [](void*) { return g_field.create == kFieldFormatWeb ? int32_t{1} : int32_t{0}; };
  n.EntryInsertsNext = [](void*) { return int32_t{g_field.insert_next}; };
  n.EntrySetInsertNext = [](void*, int32_t v) { g_field.insert_next = v; };
  n.EntrySetCycling = [](void*, int32_t v) { g_field.cycling = v; };
  n.EntryGetCursorPtr = [](void*) { return g_field.text.data() + g_field.cursor; };
  n.EntrySetCursor = [](void*, char* p) { g_field.cursor = static_cast<size_t>(p - g_field.text.data()); };
  n.EntryResetMode = [](void*) { ++g_field.resets; };
  n.EntryInvalidate = [](void*) { ++g_field.invalidates; };
  browser_InstallNeighbours(n);
}

void SetNative(uint16_t mib) {
  uint8_t* block = hfd2_30ReadBlockNameInRamImage(kNativeCharsetBlock);
  ASSERT_NE(block, nullptr);
  block[0] = static_cast<uint8_t>(mib >> 8);
  block[1] = static_cast<uint8_t>(mib);
}

class WuiModes : public ::testing::Test {
 protected:
  void SetUp() override {
    g_field = Field{};
    InstallField();
    SetNative(kSetUtf8);
    state_ = WuiMultiTapState{0, -1, nullptr, 0};
    kWuiModeAlpha.slots[2](&g_field, &state_, 0);
    wui_SetSymbolPage(0);
  }
  void TearDown() override {
    browser_InstallNeighbours(BrowserNeighbours{});
    SetNative(kSetUtf8);
  }
  // Presses a key in the alpha mode; the mode's answer.
  int Tap(int key) { return wui_MultiTapKey(&g_field, &state_, key); }
  std::string Taps(const char* keys) {
    for (const char* k = keys; *k; ++k) Tap(*k);
    return g_field.text;
  }
  WuiMultiTapState state_{};
};

TEST_F(WuiModes, MultiTapByNativeSet) {
  struct Case {
    uint16_t set;
    bool digits;
    const char* keys;
    std::string text;
  };
  const Case cases[] = {
      {kSetAscii, false, "222", "c"},       {kSetAscii, false, "2222", "a"},  {kSetAscii, true, "2222", "2"},
      {kSetAscii, true, "22222", "a"},      {kSetUtf8, false, "2222", "\xC3\xA1"},
      {kSetUtf8, true, "2222", "2"},        {kSetUtf8, true, "22222", "\xC3\xA1"},
      {kSetUtf8, false, "222222222222", "a"},  // a b c á à â ã ä å æ ç, then a again
      {kSetLatin1, false, "2222", "\xE1"},  {kSetAscii, false, "5555", "j"},  {kSetUtf8, false, "1", " "},
      {kSetUtf8, false, "77777", "\xC3\x9F"},
  };
  for (const Case& c : cases) {
    SetUp();
    SetNative(c.set);
    if (c.digits) g_field.flags |= kModeFlagDigits;
    EXPECT_EQ(Taps(c.keys), c.text) << c.set << " " << c.keys << " digits " << c.digits;
    EXPECT_TRUE(state_.pending);
    EXPECT_EQ(g_field.insert_next, 0);
    EXPECT_EQ(g_field.cycling, 1);
  }
}

TEST_F(WuiModes, AnotherKeyCommitsAndCaseFollowsShift) {
  EXPECT_EQ(Taps("23"), "ad");
  EXPECT_EQ(g_field.cursor, 1u);
  EXPECT_EQ(Taps("3"), "ae");
  // The right key commits the pending character and is used.
  EXPECT_EQ(Tap(233), 1);
  EXPECT_FALSE(state_.pending);
  EXPECT_EQ(Tap(233), 0);
  g_field.shift = 1;
  EXPECT_EQ(Taps("44"), "aeH");
  // Soft key 2 commits and is not used; any other key commits too.
  EXPECT_EQ(Tap(213), 0);
  EXPECT_FALSE(state_.pending);
  Taps("6");
  EXPECT_EQ(Tap(208), 0);
  EXPECT_FALSE(state_.pending);
  EXPECT_EQ(g_field.text, "aeHM");
}

TEST_F(WuiModes, KeyRepostedWithoutTheNextKeyFlagAndFullField) {
  // A key without an entry in the key map gives no character and leaves
  // nothing pending, so the next key commits nothing.
  EXPECT_EQ(Tap('#'), 2);
  EXPECT_FALSE(state_.pending);
  EXPECT_EQ(Taps("2"), "a");
  EXPECT_EQ(g_field.cursor, 0u);
  SetUp();
  g_field.flags = 0;
  EXPECT_EQ(Tap('2'), 1);
  EXPECT_EQ(g_field.text, "");
  // A full field refuses the character and leaves nothing pending.
  g_field = Field{};
  g_field.max_chars = 1;
  EXPECT_EQ(Taps("2"), "a");
  EXPECT_EQ(Tap('3'), 2);
  EXPECT_FALSE(state_.pending);
  EXPECT_EQ(g_field.insert_next, 1);
  EXPECT_EQ(g_field.cycling, 0);
  EXPECT_EQ(g_field.text, "a");
}

TEST_F(WuiModes, NumericMode) {
  EXPECT_EQ(wui_NumericKey(&g_field, nullptr, '*'), 0);
  EXPECT_EQ(wui_NumericKey(&g_field, nullptr, 211), 0);
  for (const char* k = "2580"; *k; ++k) EXPECT_EQ(wui_NumericKey(&g_field, nullptr, *k), 1);
  EXPECT_EQ(g_field.text, "2580");
  g_field.max_chars = 4;
  EXPECT_EQ(wui_NumericKey(&g_field, nullptr, '1'), 2);
}

TEST_F(WuiModes, SymbolPaging) {
  struct Case {
    uint16_t page;
    int key;
    uint16_t page_after;
    int result;
  };
  const Case cases[] = {
      {4, 211, 0, 0}, {4, 212, 0, 0}, {0, 210, 4, 0}, {2, 211, 3, 0}, {3, 210, 2, 0},
      {4, '5', 4, 2}, {4, '9', 4, 2}, {0, ' ', 0, 2}, {0, 231, 0, 2},  {0, 236, 0, 2}, {0, 208, 0, 0},
  };
  for (const Case& c : cases) {
    wui_SetSymbolPage(c.page);
    EXPECT_EQ(wui_SymbolKey(&g_field, nullptr, c.key), c.result) << c.page << " " << c.key;
    EXPECT_EQ(wui_SymbolPage(), c.page_after) << c.page << " " << c.key;
  }
  g_field = Field{};
  const char* want[] = {"@", ">", ")", "9", nullptr};
  std::string text;
  for (uint16_t page = 0; page < kWuiSymbolPageCount; ++page) {
    wui_SetSymbolPage(page);
    EXPECT_EQ(wui_SymbolKey(&g_field, nullptr, '9'), want[page] ? 0 : 2);
    if (want[page]) text += want[page];
  }
  wui_SetSymbolPage(4);
  EXPECT_EQ(wui_SymbolKey(&g_field, nullptr, '2'), 0);
  EXPECT_EQ(g_field.text, text + "\\");
  // "0" and clear leave the symbol mode; a refused insertion too.
  const int resets = g_field.resets;
  EXPECT_EQ(wui_SymbolKey(&g_field, nullptr, '0'), 0);
  EXPECT_EQ(wui_SymbolKey(&g_field, nullptr, 224), 0);
  g_field.max_chars = 0;
  EXPECT_EQ(wui_SymbolKey(&g_field, nullptr, '1'), 2);
  EXPECT_EQ(g_field.resets, resets + 3);
}

TEST_F(WuiModes, ModeTableAndFieldType) {
  const char* tags[] = {"UPal", "UPsy", "UPnu", "UPww"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(std::string(kWuiModeTable[i]->tag, 4), tags[i]);
  EXPECT_EQ(kWuiModeTable[4], nullptr);
  // The symbol labels: one or two kit texts behind icon 505.
  const auto* labels = reinterpret_cast<const WuiModeLabels*>(kWuiModeSymbol.slots[5](&g_field, nullptr, 2));
  EXPECT_EQ(labels->icon, 505);
  EXPECT_EQ(labels->count, 2);
  // The web symbol mode starts in web-address fields only.
  EXPECT_EQ(kWuiModeWebSymbol.slots[2](&g_field, nullptr, 0), 0);
  g_field.create = kFieldFormatWeb;
  EXPECT_EQ(kWuiModeWebSymbol.slots[2](&g_field, nullptr, 0), 1);
  struct Case {
    int32_t word;
    uint16_t flags;
    int result;
    int32_t word_after;
  };
  const Case cases[] = {{1, 0x10, 0x10, 0}, {1, 0x18, 0, 1}, {1, 0, 0, 1}, {0, 0x40, 0, 0}, {0, 0x10, 1, 0}};
  for (const Case& c : cases) {
    EntryModeRecord mode = kWuiModeNumeric;
    mode.flags = c.flags;
    int32_t word = c.word;
    EXPECT_EQ(kWuiFieldType.filter(&g_field, &word, &mode), c.result) << c.word << " " << c.flags;
    EXPECT_EQ(word, c.word_after);
  }
  int32_t out = 0;
  kWuiFieldType.slots[6](&g_field, 0, reinterpret_cast<intptr_t>(&out));
  EXPECT_EQ(out, 1);
}

TEST_F(WuiModes, LeavingAndClosingCommit) {
  Taps("2");
  EXPECT_EQ(kWuiModeAlpha.slots[0](&g_field, &state_, 0), 0);
  EXPECT_FALSE(state_.pending);
  EXPECT_EQ(g_field.cursor, 1u);
  Taps("3");
  EXPECT_EQ(kWuiModeAlpha.slots[3](&g_field, &state_, 0), 1);
  EXPECT_EQ(kWuiModeAlpha.slots[3](&g_field, &state_, 0), 0);
  Taps("4");
  kWuiModeAlpha.slots[4](&g_field, &state_, 0);
  EXPECT_FALSE(state_.pending);
  EXPECT_EQ(g_field.insert_next, 1);
  // The left key puts the cursor back where the pending character was.
  g_field = Field{};
  state_ = WuiMultiTapState{0, -1, nullptr, 0};
  EXPECT_EQ(Tap(232), 0);
  Taps("5");
  EXPECT_EQ(Tap(232), 1);
  EXPECT_EQ(g_field.cursor, 0u);
}

// ---- Predictive text ----

TEST(WuiPredictive, LanguageIds) {
  struct Case {
    uint16_t code;
    uint16_t id;
  };
  const Case cases[] = {{0, 7}, {1, 9}, {2, 16}, {3, 12}, {4, 10}, {17, 37}, {19, 9}, {24, 9}, {29, 137}, {36, 9}, {999, 9}};
  for (const Case& c : cases) EXPECT_EQ(wui_P9LanguageId(c.code), c.id) << c.code;
}

TEST(WuiPredictive, StartsInTheUiLanguageAndStops) {
  {
    UiLanguage french(kFrench);
    ASSERT_EQ(DevP9Init(), 1);
    const P9Field& f = wui_P9Field();
    EXPECT_EQ(f.language, 12u);
    EXPECT_EQ(f.capacity, 32u);
    EXPECT_NE(f.option & kWuiP9Option, 0u);
    // The engine answers requests on the started field.
    P9Field& live = const_cast<P9Field&>(f);
    P9Request key{};
    key.type = kP9ReqCharKey;
    key.value = 'e';
    EXPECT_EQ(p9_ProcessEvent(&live, &key), kP9StatusOk);
    EXPECT_EQ(key.value, 3);
    EXPECT_EQ(DevP9Close(), 1);
    EXPECT_EQ(wui_P9WordLength(), 0u);
    P9Request again{};
    again.type = kP9ReqKey;
    again.value = 2;
    EXPECT_EQ(p9_ProcessEvent(&live, &again), kP9StatusNotStarted);
  }
  EXPECT_EQ(DevP9SetWord("word", 4), 0);
  UiLanguage spanish(kSpanish);
  ASSERT_EQ(DevP9Init(), 1);
  EXPECT_EQ(wui_P9Field().language, 10u);
  DevP9Close();
}

}  // namespace

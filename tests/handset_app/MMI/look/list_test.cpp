// The display-list opcodes on assembled scripts: lists built record by
// record, moved with wrap-around, choice and check lists ticked, and a
// stored list screen that comes back with its own items after another
// list was shown.
#include <string>
#include <vector>

#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/MMI/look/srce/context/lk6cont.h"
#include "handset_app/MMI/look/srce/lk8_mcc_modcall.h"
#include "handset_app/MMI/look/srce/lk_list.h"
#include "handset_app/MMI/look/srce/lk_longlist.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_bitmap.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/lk8_mcc_neighbours.h"
#include "handset_app/MMI/look/srce/toolkit/lk_submodule_draw.h"
#include "handset_app/MMI/look/srce/lk_toolkit_neighbours.h"
#include "handset_app/PROT/spv/spvmsg/sms_defaults.h"
#include "handset_app/hw/ring/ring.h"
#include "handset_app/neighbours/neighbour_services.h"
#include "tests/handset_app/MMI/look/fake_modules.h"
#include "tests/handset_app/MMI/look/ops_kernel_fixture.h"
#include "tests/handset_app/MMI/look/service_recorder.h"

namespace looktest {
namespace {

// A list of type T with the texts of UI texts 46, 47, 48, 239, 359, 481,
// 482 (as many as N); its end marks net task 1.
std::string ListScript(const char* name, int type, int n) {
  static const int kTexts[] = {46, 47, 48, 239, 359, 481, 482};
  std::string s = std::string("script ") + name + " notrack\n  MCC_SET_LIST att1=0 att2=20 att3=128 att4=90\n" +
                  "  MCC_CREATE_LIST att1=" + std::to_string(type) + " att2=" + std::to_string(n) + "\n";
  for (int i = 0; i < n; ++i) {
    s += "  MCC_ADD_LIST att1=" + std::to_string(i) + " att2=2 att4=" + std::to_string(kTexts[i]) + "\n";
  }
  s += "  MCC_DISP_LIST\n  MCC_NAVIG_LIST_CHECK\n  MCC_TASK att1=net att2=1\n  MCC_RELEASE_LIST\n"
       "  MCC_GETKEY att3=0xFFFF\n";
  return s;
}

class ListTest : public OpsKernelTest {
 protected:
  void SetUp() override {
    OpsKernelTest::SetUp();
    if (HasFatalFailure()) return;
    gs_look.v_flag = 0;
    SetCurList(kLkNoListIndex);
    Load(ListScript("plain", 0, 7) + ListScript("check", 4, 3) + ListScript("radio", 3, 3) +
         ListScript("other", 0, 2));
  }
  void TearDown() override {
    lk6_2ClearContext(kLkStackInCall);
    lk6_2ClearContext(kLkStackNoCall);
    lk6_ClearOneContext(kLkLiveContext, 0);
    lk_ReleaseList(&DspList);
    OpsKernelTest::TearDown();
  }
  uint8_t Start(const char* name) { return lk2_12start_menu_edit_fsm(Script(name), nullptr); }
  std::vector<int> Ticks() const {
    std::vector<int> t;
    for (uint16_t i = 0; i < DspList.count; ++i) t.push_back(DspList.items[i].tick);
    return t;
  }

  FakeModules fakes_;
};

TEST_F(ListTest, MovesWrapAroundAndKeepTheCurrentItemInTheWindow) {
  ASSERT_EQ(Start("plain"), MCC_TAKEN);
  EXPECT_EQ(get_current_me_state(), MCC_NAVIG_LIST_NUMBER);
  EXPECT_EQ(DspList.count, 7);
  EXPECT_STREQ(DspList.items[0].text1, "Last call time");
  struct Step {
    uint8_t key;
    uint16_t current, first;
  };
  const Step steps[] = {{4, 6, 2}, {5, 0, 0}, {5, 1, 0}, {5, 2, 0}, {5, 3, 0}, {5, 4, 0}, {5, 5, 1}};
  for (const Step& s : steps) {
    EXPECT_EQ(FakeModules::DeliverKey(s.key), MCC_TAKEN);
    EXPECT_EQ(DspList.current, s.current);
    EXPECT_EQ(DspList.first, s.first);
  }
  EXPECT_EQ(DspList.visible, 5);
  // Leaving runs the records after the wait; the list is released.
  EXPECT_EQ(FakeModules::DeliverKey(kLkKeyEnd), MCC_TAKEN);
  EXPECT_EQ(fakes_.Tasks(), (std::vector<uint16_t>{1}));
  EXPECT_EQ(DspList.items, nullptr);
}

TEST_F(ListTest, ACheckListTicksSeveralItemsAndAChoiceListOne) {
  ServiceRecorder services_;
  ASSERT_EQ(Start("check"), MCC_TAKEN);
  EXPECT_EQ(get_current_me_state(), MCC_NAVIG_LIST_CHECK);
  FakeModules::DeliverKey(14);
  FakeModules::DeliverKey(5);
  FakeModules::DeliverKey(5);
  FakeModules::DeliverKey(14);
  EXPECT_EQ(Ticks(), (std::vector<int>{1, 0, 1}));
  EXPECT_EQ(get_current_me_state(), MCC_NAVIG_LIST_CHECK);
  FakeModules::DeliverKey(kLkKeySoftkey2);
  SetCurList(kLkNoListIndex);
  services_.Take();
  ASSERT_EQ(Start("radio"), MCC_TAKEN);
  EXPECT_EQ(get_current_me_state(), MCC_NAVIG_LIST_RADIO);
  FakeModules::DeliverKey(5);
  EXPECT_EQ(FakeModules::DeliverKey(14), MCC_TAKEN);
  EXPECT_EQ(CurListChoice, 1);
  EXPECT_EQ(fakes_.Tasks(), (std::vector<uint16_t>{1, 1}));
  // A key the list does not take is refused.
  ASSERT_EQ(Start("radio"), MCC_TAKEN);
  services_.Take();
  EXPECT_EQ(FakeModules::DeliverKey(6), MCC_TAKEN);
  EXPECT_EQ(services_.Take(), (std::vector<std::string>{"tone 110"}));
}

// The text-choice list of a module: moves wrap around, a refused key
// keeps the entry, the choice writes the entry's index into the edit
// buffer and (att1 1) stacks the list, so that the return to the menu
// level shows it again.
TEST_F(ListTest, ATextChoiceListMovesChoosesAndComesBackFromTheMenuStack) {
  ServiceRecorder services_;
  Load("script choice notrack\n"
       "  MCC_LIST att1=1\n"
       "  MCC_TASK att1=net att2=1\n"
       "  MCC_RETMENU att1=1\n"
       "script choice_plain notrack\n"
       "  MCC_LIST att1=0\n"
       "  MCC_TASK att1=net att2=2\n"
       "  MCC_GETKEY att3=0xFFFF\n");
  LkTextChoiceEntry entries[] = {{1, {}, "Alpha"}, {0, {}, "Beta"}, {0, {}, "Gamma"}};
  LkTextChoiceList list{3, 0, entries};
  lk3_0InitEditBuffer();
  lk3_9WritePointer(&list);
  ASSERT_EQ(Start("choice"), MCC_TAKEN);
  EXPECT_EQ(get_current_me_state(), MCC_LIST_S);
  struct Step {
    uint8_t key;
    uint16_t current;
    const char* tone;
  };
  const Step steps[] = {{5, 1, "tone 81"}, {4, 0, "tone 81"}, {4, 2, "tone 81"}, {5, 0, "tone 81"},
                        {4, 2, "tone 81"}, {6, 2, "tone 110"}};
  for (const Step& st : steps) {
    services_.Take();
    EXPECT_EQ(FakeModules::DeliverKey(st.key), MCC_TAKEN);
    EXPECT_EQ(list.current, st.current) << static_cast<int>(st.key);
    EXPECT_EQ(services_.Take(), (std::vector<std::string>{st.tone}));
    EXPECT_EQ(get_current_me_state(), MCC_LIST_S);
  }
  lk3_7WriteVariable(-1);
  EXPECT_EQ(FakeModules::DeliverKey(14), MCC_TAKEN);
  EXPECT_EQ(lk3_ReadVariable(), 2);
  EXPECT_EQ(fakes_.Tasks(), (std::vector<uint16_t>{1}));
  // Back from the menu stack: the list waits again on the same entry.
  EXPECT_EQ(me().menu_depth, 0);
  EXPECT_EQ(get_current_me_state(), MCC_LIST_S);
  EXPECT_EQ(me().choice_list, &list);
  EXPECT_EQ(list.current, 2);

  // Without att1 nothing is stacked; another key of the mask goes on
  // without writing the variable.
  ASSERT_EQ(Start("choice_plain"), MCC_TAKEN);
  lk3_7WriteVariable(-1);
  EXPECT_EQ(FakeModules::DeliverKey(kLkKeyEnd), MCC_TAKEN);
  EXPECT_EQ(lk3_ReadVariable(), -1);
  EXPECT_EQ(me().menu_depth, 0);
  EXPECT_EQ(fakes_.Tasks(), (std::vector<uint16_t>{1, 2}));
}

TEST_F(ListTest, AStoredListScreenComesBackWithItsOwnItemsAfterAnotherList) {
  ASSERT_EQ(Start("plain"), MCC_TAKEN);
  FakeModules::DeliverKey(5);
  FakeModules::DeliverKey(5);
  DspListItem* const stored_items = DspList.items;
  // An incoming call stores the list screen.
  EXPECT_EQ(FakeModules::DeliverMessage(APPI_CALL_NOTIFICATION_IND), MCC_TO_ROOT);
  EXPECT_TRUE(lk_IsListArrayStored(stored_items));
  // Another list meanwhile: the stored screen's items stay its own.
  ASSERT_EQ(Start("other"), MCC_TAKEN);
  EXPECT_NE(DspList.items, stored_items);
  EXPECT_EQ(DspList.count, 2);
  EXPECT_STREQ(stored_items[2].text1, "Total received");
  lk2_11init_menu_edit_fsm();
  lk6_1RestoreContext(kLkStackOfCall, 0);
  EXPECT_EQ(get_current_me_state(), MCC_NAVIG_LIST_NUMBER);
  EXPECT_EQ(DspList.items, stored_items);
  EXPECT_EQ(DspList.count, 7);
  EXPECT_EQ(DspList.current, 2);
  FakeModules::DeliverKey(5);
  EXPECT_EQ(DspList.current, 3);
}

// The current item's texts: text 2 in a value box under the row, a text 1
// wider than its row scrolls from its strip forth and back with a pause at
// either end.
TEST_F(ListTest, TheCurrentItemsValueBoxAndItsSlidingText) {
  Load("script slide notrack\n"
       "  MCC_SET_LIST att1=0 att2=20 att3=128 att4=90\n"
       "  MCC_CREATE_LIST att1=0 att2=2\n"
       "  MCC_ADD_LIST att1=0 att2=2 att4=46\n"
       "  MCC_ADD_LIST att1=0 att2=3 att4=47\n"
       "  MCC_ADD_LIST att1=1 att2=2 att4=3230\n"
       "  MCC_DISP_LIST\n  MCC_NAVIG_LIST_CHECK\n  MCC_RELEASE_LIST\n  MCC_EXIT\n");
  ASSERT_EQ(Start("slide"), MCC_TAKEN);
  // The value box under row 0 holds text 2.
  EXPECT_EQ(DspList.scroll_limit1, 0);
  const LkListRect box = DspList.text2_rect;
  EXPECT_GT(box.width, 0);
  EXPECT_EQ(box.y, 20 + 18 - 2 + 2);
  EXPECT_EQ(vScreenMem[(box.y - 1) * kLcdWidth + box.x], ValueBoxColor);
  FakeModules::DeliverKey(5);
  ASSERT_EQ(DspList.current, 1);
  const uint8_t limit = DspList.scroll_limit1;
  ASSERT_GT(limit, 2);
  const LkListRect r = DspList.text1_rect;
  auto shows_strip_at = [&r](int offset) {
    for (int y = 0; y < r.height; ++y) {
      for (int x = 0; x < r.width; ++x) {
        if (vScreenMem[(r.y + y) * kLcdWidth + r.x + x] != gv_TextStrips[0][y * kLkStripWidth + offset + x]) return false;
      }
    }
    return true;
  };
  std::vector<int> offsets;
  std::vector<int> steps;
  for (int i = 0; i < limit + 3; ++i) {
    EXPECT_EQ(FakeModules::DeliverTimer(MMI_LIST_TEXT_SLIDING), MCC_TAKEN);
    offsets.push_back(DspList.scroll_offset1);
    steps.push_back(DspList.scroll_step1);
  }
  EXPECT_TRUE(shows_strip_at(DspList.scroll_offset1));
  EXPECT_EQ(offsets.front(), 0);
  EXPECT_EQ(steps.front(), 1);
  EXPECT_EQ(offsets[limit], limit);
  EXPECT_EQ(steps[limit], -1);
  EXPECT_EQ(offsets.back(), limit - 2);
  // A move back restarts the scrolling on the new current item.
  FakeModules::DeliverKey(4);
  EXPECT_EQ(DspList.scroll_limit1, 0);
  EXPECT_EQ(DspList.scroll_offset1, 0);
}

struct Played {
  int melody, volume, mode;
  bool operator==(const Played&) const = default;
};
std::vector<Played>& PlayedMelodies() {
  static std::vector<Played> played;
  return played;
}

// A melody list plays the current item's melody once the highlight rests,
// and the volume keys raise or lower a playing melody.
TEST_F(ListTest, AMelodyListPreviewsTheCurrentItemAndTheVolumeKeysChangeIt) {
  PlayedMelodies().clear();
  hs_InstallServices(HsMelodyServices{
      .hmel_StartMelody = [](int id, int volume, int mode) { PlayedMelodies().push_back({id, volume, mode}); },
  });
  Load(ListScript("melodies", 7, 7));
  SetCurList(5);
  ASSERT_EQ(Start("melodies"), MCC_TAKEN);
  EXPECT_EQ(get_current_me_state(), MCC_NAVIG_LIST_RADIO);
  mel_vol = 3;
  FakeModules::DeliverTimer(MMI_USER_DELAY);
  EXPECT_EQ(PlayedMelodies(), (std::vector<Played>{{149, 3, 5}}));
  FakeModules::DeliverKey(5);
  FakeModules::DeliverTimer(MMI_USER_DELAY);
  EXPECT_EQ(PlayedMelodies().back(), (Played{150, 3, 5}));
  smafplaying2 = 1;
  FakeModules::DeliverKey(kLkKeyVolUp);
  EXPECT_EQ(mel_vol, 4);
  EXPECT_EQ(PlayedMelodies().back(), (Played{150, 4, 5}));
  mel_vol = 1;
  FakeModules::DeliverKey(kLkKeyVolDown);
  EXPECT_EQ(mel_vol, 1);
  smafplaying2 = 0;
  // Without a playing melody the volume key is refused as any other.
  const size_t played = PlayedMelodies().size();
  FakeModules::DeliverKey(kLkKeyVolUp);
  EXPECT_EQ(PlayedMelodies().size(), played);
  EXPECT_EQ(mel_vol, 1);
  hs_InstallServices(HsMelodyServices{});
}

// ---- Long lists ---------------------------------------------------------------------------

class LongListTest : public ListTest {
 protected:
  void SetUp() override {
    ListTest::SetUp();
    Load("script long notrack\n"
         "  MCC_LONG_LIST link=chosen\n"
         "  MCC_TASK att1=net att2=1\n"
         "  MCC_GETKEY att3=0xFFFF\n"
         "chosen: MCC_TASK att1=net att2=2\n"
         "  MCC_GETKEY att3=0xFFFF\n");
    lk_SetLongListExtInfo(&DspLongList, LkListRect{0, 20, 128, 90}, 0, 1);
    lk_PutLongList(&DspLongList, LK_LONG_MMS_PICTURES, nullptr, 10, 0, 0);
  }
};

TEST_F(LongListTest, MovesWrapAndTheChosenEntryIsKeptForTheNextVisit) {
  ASSERT_EQ(Start("long"), MCC_TAKEN);
  EXPECT_EQ(get_current_me_state(), MCC_LONG_LIST_S);
  EXPECT_EQ(DspLongList.rows, 5);
  // Up from entry 0 of ten entries in five rows: entry 9, first 5.
  FakeModules::DeliverKey(4);
  EXPECT_EQ(DspLongList.current, 9);
  EXPECT_EQ(DspLongList.first, 5);
  FakeModules::DeliverKey(5);
  EXPECT_EQ(DspLongList.current, 0);
  EXPECT_EQ(DspLongList.first, 0);
  for (int i = 0; i < 6; ++i) FakeModules::DeliverKey(5);
  EXPECT_EQ(DspLongList.current, 6);
  EXPECT_EQ(DspLongList.first, 2);
  // Choosing continues at the record's link and keeps the position.
  EXPECT_EQ(FakeModules::DeliverKey(14), MCC_TAKEN);
  EXPECT_EQ(fakes_.Tasks(), (std::vector<uint16_t>{2}));
  EXPECT_EQ(CurrentLongList, 6);
  EXPECT_EQ(MMSImageFirstDspList, 2);
  // Leaving forgets it.
  ASSERT_EQ(Start("long"), MCC_TAKEN);
  EXPECT_EQ(FakeModules::DeliverKey(kLkKeyEnd), MCC_TAKEN);
  EXPECT_EQ(CurrentLongList, 0);
}

// A move on an SMS list whose entries still need names waits for the
// lookup's replies (keys are ignored meanwhile); the reply that leaves no
// entry ends the wait.
TEST_F(LongListTest, AnSmsListMovesAfterItsNameLookupEnds) {
  lk_PutLongList(&DspLongList, LK_LONG_SMS_INBOX, nullptr, 20, 0, 0);
  ASSERT_EQ(Start("long"), MCC_TAKEN);
  EXPECT_EQ(get_current_me_state(), MCC_LONG_LIST_SMS_INBOX_S);
  // Without names to look up the move is made at once.
  FakeModules::DeliverKey(5);
  EXPECT_EQ(DspLongList.current, 1);
  // The lookup wait: keys are ignored until the reply that leaves no entry
  // to look up ends it.
  LkMeState& me = gs_look.s_me;
  me.event_mask = 0;
  sms_LookupStart[0] = 3;
  sms_LookupEnd[0] = 4;
  FakeModules::DeliverKey(5);
  EXPECT_EQ(DspLongList.current, 1);
  EXPECT_EQ(FakeModules::DeliverMessage(APPI_DIR_READ_ERR), MCC_TAKEN);
  EXPECT_EQ(me.event_mask, LK_CLASS_IND);
  EXPECT_EQ(DspLongList.current, 1);
  EXPECT_EQ(sms_LookupStart[0], kSmsPosUndefined);
  // With names to look up and none found for the page, the move is made
  // at once.
  sms_NameLookupByte = 1;
  for (int i = 0; i < 5; ++i) FakeModules::DeliverKey(5);
  EXPECT_EQ(DspLongList.current, 6);
  EXPECT_EQ(me.event_mask, LK_CLASS_IND);
  sms_NameLookupByte = 0;
}

TEST_F(LongListTest, RowsComeFromTheKindsProviders) {
  // The messaging library is not built here: its rows have no text and
  // the picture icon.
  EXPECT_STREQ(lk_GetLongListItemText(DspLongList, 3), "");
  EXPECT_EQ(lk_GetLongListItemIcon(DspLongList, 3), 45);
  lk_PutLongList(&DspLongList, LK_LONG_NO_PROVIDER, nullptr, 3, 7, 7);
  EXPECT_EQ(DspLongList.current, 2);  // cut to the count
  EXPECT_EQ(lk_GetLongListItemIcon(DspLongList, 0), 43);
  lk_LayoutLongList(&DspLongList);
  EXPECT_EQ(DspLongList.rows, 3);
  EXPECT_EQ(DspLongList.first, 0);
}

// Each kind's current-entry and first-row variables; the SMS kinds take
// the B pair outside a call while the SMS module's list selector is set.
TEST_F(LongListTest, EachKindKeepsItsPositionInItsOwnVariables) {
  struct Case {
    const char* name;
    uint8_t kind;
    uint32_t flags;
    uint8_t selector;
    uint16_t* current;
    uint16_t* first;
    uint8_t result;
  };
  const Case cases[] = {
      {"inbox, list A", LK_LONG_SMS_INBOX, 0, 0, &SmsListIndexA, &SmsListFirstA, 0},
      {"outbox, list B", LK_LONG_SMS_OUTBOX, 0, 1, &SmsListIndexB, &SmsListFirstB, 0},
      {"list B asked in a call", LK_LONG_SMS_OUTBOX, FL_INCALL, 1, &SmsListIndexA, &SmsListFirstA, 1},
      {"mailbox pictures", LK_LONG_MBOX_PICTURES, 0, 0, &gv_ImageListIndex, &ImageListFirstDspList, 2},
      {"mailbox melodies", LK_LONG_MBOX_MELODIES, 0, 0, &gv_MboxMelIndex, &MboxMelFirstDspList, 3},
      {"voice clips", LK_LONG_VOICE_CLIPS, 0, 0, &CurrentLongList, &MboxVoiceFirstDspList, 4},
      {"MMS pictures", LK_LONG_MMS_PICTURES, 0, 0, &CurrentLongList, &MMSImageFirstDspList, 5},
      {"MMS melodies", LK_LONG_MMS_MELODIES, 0, 0, &CurrentLongList, &MMSMelodyFirstDspList, 6},
      {"MMS voice", LK_LONG_MMS_VOICE, 0, 0, &CurrentLongList, &MMSVoiceFirstDspList, 7},
      {"no provider", LK_LONG_NO_PROVIDER, 0, 0, &CurrentLongList, &DspLongList.first, 8},
      {"past the kinds", 12, 0, 0, &CurrentLongList, &DspLongList.first, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gs_look.v_flag = c.flags;
    sms_ListSelector = c.selector;
    uint16_t* current = nullptr;
    uint16_t* first = nullptr;
    EXPECT_EQ(lk_GetLongListVars(c.kind, &current, &first), c.result);
    EXPECT_EQ(current, c.current);
    EXPECT_EQ(first, c.first);
  }
  // lk_SetCurLongList writes list A for the inbox and B for the outbox;
  // lk_GetSmsListIndex reads the pair the situation chooses.
  gs_look.v_flag = 0;
  lk_SetCurLongList(LK_LONG_SMS_INBOX, 4);
  lk_SetCurLongList(LK_LONG_SMS_OUTBOX, 9);
  EXPECT_EQ(SmsListFirstA, 4);
  EXPECT_EQ(SmsListFirstB, 9);
  sms_ListSelector = 0;
  EXPECT_EQ(lk_GetSmsListIndex(), 4);
  sms_ListSelector = 1;
  EXPECT_EQ(lk_GetSmsListIndex(), 9);
  gs_look.v_flag = FL_INCALL;
  EXPECT_EQ(lk_GetSmsListIndex(), 4);
  gs_look.v_flag = 0;
  sms_ListSelector = 0;
  // Kinds without a first-row variable of their own keep only the entry.
  DspLongList.first = 1;
  lk_SetCurLongList(LK_LONG_NO_PROVIDER, 2);
  EXPECT_EQ(CurrentLongList, 2);
  EXPECT_EQ(DspLongList.first, 1);
  lk_SetCurLongList(LK_LONG_MBOX_MELODIES, 3);
  EXPECT_EQ(gv_MboxMelIndex, 3);
  EXPECT_EQ(MboxMelFirstDspList, 3);
  SmsListIndexA = SmsListFirstA = SmsListIndexB = SmsListFirstB = 0;
  gv_MboxMelIndex = MboxMelFirstDspList = CurrentLongList = 0;
}

// The current entry's texts are the copies of its last load; providers
// that answer nothing give empty texts.
TEST_F(LongListTest, TheCurrentEntrysTextsComeFromItsLoad) {
  lk_LayoutLongList(&DspLongList);
  ASSERT_NE(lk_GetCurLongListString(), nullptr);
  ASSERT_NE(lk_GetCurLongListString2(), nullptr);
  EXPECT_STREQ(lk_GetCurLongListString(), "");
  EXPECT_STREQ(lk_GetCurLongListString2(), "");
  lk_PutLongList(&DspLongList, LK_LONG_NO_PROVIDER, nullptr, 0, 0, 0);
  lk_LoadLongListCurrent(&DspLongList);
  EXPECT_STREQ(lk_GetCurLongListString(), "");
}

// Frame style 1 draws a sunken frame: a 2-pixel grey outline whose inner
// top and left edge are black and inner bottom and right edge light grey.
TEST_F(LongListTest, FrameStyleOneIsASunkenFrame) {
  constexpr int16_t x = 4, y = 22, w = 120, h = 86;
  lk_SetLongListExtInfo(&DspLongList, LkListRect{x, y, w, h}, 1, 1);
  lk_PutLongList(&DspLongList, LK_LONG_NO_PROVIDER, nullptr, 3, 0, 0);
  lk_LayoutLongList(&DspLongList);
  EXPECT_EQ(DspLongList.text_area.x, x + 2 + 16);
  DspLongList.redraw_frame = 1;
  lk_DrawLongList(&DspLongList);
  const auto at = [](int px, int py) { return vScreenMem[py * kLcdWidth + px]; };
  constexpr uint16_t grey = 0x8410, dark = 0x0000, light = 0xC618;
  struct Pixel {
    int px, py;
    uint16_t colour;
  };
  const Pixel pixels[] = {
      {x, y, grey},                     {x + w - 1, y + h - 1, grey},          {x + w / 2, y, grey},
      {x, y + h / 2, grey},             {x + w - 1, y + h / 2, grey},          {x + w / 2, y + h - 1, grey},
      {x + 1, y + 1, dark},             {x + w - 3, y + 1, dark},              {x + 1, y + h - 3, dark},
      {x + w - 2, y + 1, grey},         {x + 1, y + h - 2, grey},              {x + 2, y + h - 2, light},
      {x + w - 2, y + h - 2, light},    {x + w - 2, y + 2, light},             {x + w / 2, y + h - 2, light},
  };
  for (const Pixel& p : pixels) {
    EXPECT_EQ(at(p.px, p.py), p.colour) << p.px << "," << p.py;
  }
  lk_SetLongListExtInfo(&DspLongList, LkListRect{0, 20, 128, 90}, 0, 1);
}

TEST(SmsListUpDown, TheEntriesAMoveWillShow) {
  struct Case {
    uint16_t count, rows, current, first;
    uint8_t key, result;
    uint16_t start, end;
  };
  const Case cases[] = {
      {5, 3, 0, 0, 4, 1, 3, 4},    // wrap to the bottom, fewer than two pages
      {20, 5, 0, 0, 4, 1, 15, 19},  // wrap to the bottom
      {20, 5, 7, 7, 4, 1, 6, 6},    // up past the first shown row
      {20, 5, 8, 7, 4, 0, 0, 0},    // inside the window
      {20, 5, 19, 15, 5, 1, 0, 4},  // wrap to the top
      {20, 5, 11, 7, 5, 1, 12, 12}, // down past the last shown row
      {4, 5, 0, 0, 5, 0, 0, 0},     // every entry shown
  };
  for (const Case& c : cases) {
    LkDspLongList l{};
    l.count = c.count;
    l.rows = c.rows;
    l.current = c.current;
    l.first = c.first;
    uint16_t start = 99, end = 99;
    EXPECT_EQ(SmsListUpDown(l, c.key, &start, &end), c.result) << c.count << " " << c.current;
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(end, c.end);
  }
}

TEST(SmsPageWindow, TheWindowAroundTheCurrentEntry) {
  struct Case {
    uint16_t count, current, page;
    bool ok;
    uint16_t first, last;
  };
  const Case cases[] = {
      {3, 1, 5, true, 0, 2},   {20, 2, 5, true, 0, 4}, {20, 17, 5, true, 15, 19},
      {20, 9, 5, true, 5, 9},  {20, 20, 5, false, 0, 0}, {20, 9, 6, false, 0, 0},
  };
  for (const Case& c : cases) {
    uint16_t first = 0, last = 0;
    EXPECT_EQ(lk_SmsPageWindow(c.count, c.current, c.page, &first, &last), c.ok) << c.count << " " << c.current;
    if (!c.ok) continue;
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(last, c.last);
  }
}

}  // namespace
}  // namespace looktest

// The mailboxes and message options against the test device and the store:
// lists newest first, opening, deleting (from the drafts, after a failed
// open, from the options back to the main menu), the empty box, the
// options shown for a message, details, hot text, vCards, reply and
// forward.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "libtessan/Sms/tsnsmslib/display/dl_draw.h"
#include "libtessan/Sms/tsnsmslib/editor/editor.h"
#include "libtessan/Sms/tsnsmslib/ems/ems_tags.h"
#include "libtessan/Sms/tsnsmslib/ems/packet/gsm7.h"
#include "libtessan/Sms/tsnsmslib/ems/packet/sms_packet.h"
#include "libtessan/Sms/tsnsmslib/entry/client.h"
#include "libtessan/Sms/tsnsmslib/entry/dialog.h"
#include "libtessan/Sms/tsnsmslib/entry/engine_error.h"
#include "libtessan/Sms/tsnsmslib/entry/mailbox.h"
#include "libtessan/Sms/tsnsmslib/entry/menu_items.h"
#include "libtessan/Sms/tsnsmslib/entry/message_types.h"
#include "libtessan/Sms/tsnsmslib/entry/navigator.h"
#include "libtessan/Sms/tsnsmslib/entry/portal.h"
#include "libtessan/Sms/tsnsmslib/heap/engine_state.h"
#include "libtessan/Sms/tsnsmslib/heap/mem_mgr.h"
#include "libtessan/Sms/tsnsmslib/store/fs_store.h"
#include "libtessan/Sms/tsnsmslib/store/query/fs_query.h"
#include "tests/libtessan/Sms/tsnsmslib/device/test_device.h"
#include "tests/support/temp_root.h"

namespace {

alignas(8) uint8_t gHeap[kMemMgrMaxArea];
constexpr uint32_t kImageBytes = kFsDataStart + 4096;
alignas(4) uint8_t gImage[kImageBytes];

// A viewer or composer standing in for the editor: it takes the envelope
// (and frees it when it goes), offers its focus objects, or refuses.
NativeObject gFocus{};
bool gRefuse = false;
std::vector<Envelope> gOpened;  // copies of the envelopes given, with their row
std::vector<uint32_t> gOpenedRows;
struct Fake {
  Node node;
  Envelope* envelope;
};
Node* FakeDelete(Node* node) {
  Envelope* envelope = reinterpret_cast<Fake*>(node)->envelope;
  if (envelope != nullptr) TagQueue_Destroy(envelope->tags);
  Envelope_Delete(envelope);
  MemMgr_Deallocate(node);
  return nullptr;
}
EngineResult FakeInitialise(Node* node, uintptr_t param, uintptr_t) {
  if (gRefuse) return kEngineRowNotServed;
  auto* envelope = reinterpret_cast<Envelope*>(param);
  reinterpret_cast<Fake*>(node)->envelope = envelope;
  node->action.a2 = param;
  if (envelope != nullptr) {
    gOpened.push_back(*envelope);
    gOpenedRows.push_back(node->row);
  }
  return kEngineOk;
}
EngineResult FakeLoad(Node* node, uint32_t row) {
  const EngineResult r = Node_Load(node, row);
  node->initialise = FakeInitialise;
  return r;
}
EngineResult FakeProcedure(Node*, uint32_t type, uint32_t, uintptr_t data) {
  if (type == kEditorCountFocus) *reinterpret_cast<uint8_t*>(data) = gFocus.count;
  if (type == kEditorExtractFocus) *reinterpret_cast<NativeObject*>(data) = gFocus;
  return kEngineOk;
}
EngineResult FakeNew(Node** out) {
  auto* fake = static_cast<Fake*>(MemMgr_Allocate(sizeof(Fake)));
  if (fake == nullptr) return kEngineOutOfMemory;
  Node_Preset(&fake->node);
  fake->envelope = nullptr;
  fake->node.kind = kNodeKindEditor;
  fake->node.state = kNodeKindEditor + 1;
  fake->node.del = FakeDelete;
  fake->node.load = FakeLoad;
  fake->node.procedure = FakeProcedure;
  *out = &fake->node;
  return kEngineOk;
}

std::u16string Text(const uint16_t* t) {
  std::u16string out;
  while (t != nullptr && *t != 0) out += static_cast<char16_t>(*t++);
  return out;
}

// Digits as semi-octets, an odd count padded with F.
void PutDigits(uint8_t* out, const std::string& digits) {
  for (size_t i = 0; i < digits.size(); i += 2) {
    const uint8_t lo = static_cast<uint8_t>(digits[i] - '0');
    const uint8_t hi = i + 1 < digits.size() ? static_cast<uint8_t>(digits[i + 1] - '0') : 0xF;
    out[i / 2] = static_cast<uint8_t>(hi << 4 | lo);
  }
}

class MailboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    device_.post = [](uint32_t type, uint32_t param, uintptr_t data) {
      return ClientProcessMessage(type, param, data);
    };
    device_.Install();
    DL_ResetFontCache();
    gFocus = NativeObject{};
    gRefuse = false;
    gOpened.clear();
    gOpenedRows.clear();
    ASSERT_EQ(ClientInitApplication(0, 0, 4096, 0, sizeof gHeap, gHeap), kEngineOk);
    saved_ = Node_News[kNodeKindEditor];
    Node_News[kNodeKindEditor] = FakeNew;
    ASSERT_EQ(FS_Initialise(gImage, kImageBytes, 0), kEngineStoreStarted);
    device_.Deliver();
    FS_ReadFlash();
    FS_Blank();
  }
  void TearDown() override {
    Navigator_Pop(100);
    Node_News[kNodeKindEditor] = saved_;
    FS_Reset();
    EXPECT_EQ(MemMgr_BlockCount(), 0);
    device_.Uninstall();
    DL_ResetFontCache();
  }

  // Stores a one-segment message of `box` from or to `number` at `seconds`.
  void Store(uint8_t reference, uint32_t box, const std::string& number, uint32_t seconds) {
    TsnSmsRecord record{};
    record.firstOctet = box == kFsBoxInbox ? 0x04 : 0x01;
    record.addressLength = static_cast<uint8_t>(number.size());
    record.addressType = 0x81;
    PutDigits(record.addressDigits, number);
    record.smscLength = 4;
    record.smscType = 0x81;
    PutDigits(record.smscDigits, "123456");
    device_.seconds = seconds;
    FileInfo info{};
    info.kind = kFsKindSmsSegment;
    info.reference = reference;
    info.id = reference;
    info.part = 1;
    info.parts = 1;
    info.length = sizeof record;
    info.data = reinterpret_cast<uint8_t*>(&record);
    info.box = box;
    ASSERT_EQ(FS_StoreFile(&info), kEngineOk);
  }
  static Menu* FrontMenu() { return reinterpret_cast<Menu*>(Navigator_Foreground()); }
  static Dialog* FrontDialog() {
    Node* n = Navigator_Foreground();
    return n != nullptr && n->kind == kNodeKindDialog ? reinterpret_cast<Dialog*>(n) : nullptr;
  }
  static EngineResult Press(uint32_t softkey) {
    return ClientProcessMessage(kClientSoftkey, 0, reinterpret_cast<uintptr_t>(&softkey));
  }
  static std::vector<std::u16string> Items() {
    std::vector<std::u16string> out;
    const Menu* m = FrontMenu();
    for (uint16_t i = 0; i < m->itemCount; ++i) out.push_back(Text(m->items[i]->text));
    return out;
  }
  static std::vector<std::u16string> DialogLines() {
    std::vector<std::u16string> out;
    const Dialog* d = FrontDialog();
    for (uint16_t i = 0; d != nullptr && i < d->lineCount; ++i) out.push_back(Text(d->lines[i]->text));
    return out;
  }
  static uint16_t Messages(uint32_t box) {
    uint16_t count = 0;
    FileInfo* list = nullptr;
    FS_ListSMSByAge(box, &count, &list);
    FS_FreeFileInfo(list, count, 1);
    return count;
  }

  handset_testing::TempDir dir_{"tsn-mailbox"};
  tsn_test::TestDevice device_{dir_.path()};
  NodeConstructor saved_ = nullptr;
};

TEST_F(MailboxTest, BoxesListTheirMessagesNewestFirst) {
  device_.texts[39] = u"Draft ";
  Store(1, kFsBoxInbox, "111", 100);
  Store(2, kFsBoxInbox, "222", 300);
  Store(3, kFsBoxInbox, "333", 200);
  Store(4, kFsBoxOutbox, "444", 50);
  Store(5, kFsBoxDrafts, "555", 60);
  FileInfo read{};
  read.kind = kFsKindSmsSegment;
  read.match = kFsMatchReference;
  read.reference = 3;
  read.id = 3;
  read.part = 1;
  read.parts = 1;
  ASSERT_EQ(FS_SetReadIndicator(&read, 1), kEngineOk);
  struct Case {
    uint32_t row;
    std::vector<std::u16string> items;
    std::vector<uint32_t> glyphs;
    uintptr_t opens;
  };
  for (const Case& c : {Case{kRowInbox, {u"222", u"333", u"111"}, {kMailboxUnreadGlyph, kMailboxReadGlyph, kMailboxUnreadGlyph}, kRowViewer},
                        Case{kRowOutbox, {u"444"}, {kMailboxUnreadGlyph}, kRowViewer},
                        Case{kRowDrafts, {u"Draft 6"}, {0}, kRowComposer}}) {
    ASSERT_EQ(Navigator_Push(c.row, 0, 0), kEngineOk) << c.row;
    ASSERT_EQ(Navigator_Foreground()->kind, kNodeKindMailbox) << c.row;
    EXPECT_EQ(Items(), c.items) << c.row;
    for (uint16_t i = 0; i < c.glyphs.size() && i < FrontMenu()->itemCount; ++i) {
      if (c.row != kRowOutbox) {
        EXPECT_EQ(FrontMenu()->items[i]->glyphs[0], c.glyphs[i]) << c.row << " " << i;
      }
      EXPECT_EQ(FrontMenu()->items[i]->function, &Mailbox_DoOpenMessage);
      EXPECT_EQ(FrontMenu()->items[i]->argument, c.opens);
    }
    Navigator_Pop(1);
  }
}

TEST_F(MailboxTest, TheMainMenuOpensABoxOrSaysItIsEmpty) {
  g_dwRuntimeFlags |= kRuntimeNewMessageMark;
  EXPECT_EQ(CountMessages(nullptr, kRowInbox, 0, 0), kEngineOk);
  ASSERT_NE(FrontDialog(), nullptr) << "an empty inbox shows its note";
  EXPECT_EQ(g_dwRuntimeFlags & kRuntimeNewMessageMark, 0u);
  Navigator_Pop(1);
  Store(1, kFsBoxOutbox, "999", 10);
  EXPECT_EQ(CountMessages(nullptr, kRowOutbox, 0, 0), kEngineOk);
  ASSERT_EQ(Navigator_Foreground()->row, kRowOutbox);
  EXPECT_EQ(Items(), (std::vector<std::u16string>{u"999"}));
}

TEST_F(MailboxTest, OpeningAMessageMarksItReadAndTheListShowsIt) {
  Store(1, kFsBoxInbox, "4477", 100);
  ASSERT_EQ(Navigator_Push(kRowInbox, 0, 0), kEngineOk);
  EXPECT_EQ(FrontMenu()->items[0]->glyphs[0], kMailboxUnreadGlyph);
  ASSERT_EQ(Press(2), kEngineOk);  // choose
  ASSERT_EQ(gOpened.size(), 1u);
  EXPECT_EQ(gOpenedRows[0], kRowViewer);
  EXPECT_NE(gOpened[0].message, nullptr);
  EXPECT_EQ(Text(gOpened[0].number), u"4477");
  EXPECT_NE(gOpened[0].tags, nullptr) << "the stored message is read";
  Navigator_Pop(1);
  ASSERT_EQ(Navigator_Foreground()->row, kRowInbox);
  EXPECT_EQ(FrontMenu()->items[0]->glyphs[0], kMailboxReadGlyph);
}

TEST_F(MailboxTest, AFailedOpenShowsTheErrorThenOffersToDelete) {
  for (const uint32_t answerKey : {2u, 0u}) {  // no, then yes
    Store(1, kFsBoxInbox, "1", 100);
    Store(2, kFsBoxInbox, "2", 200);
    ASSERT_EQ(Navigator_Push(kRowInbox, 0, 0), kEngineOk);
    gRefuse = true;
    EXPECT_EQ(Press(2), kEngineRowNotServed);
    ASSERT_NE(FrontDialog(), nullptr);
    EXPECT_EQ(FrontDialog()->kind, kDialogKindError);
    ASSERT_EQ(Press(2), kEngineOk);  // the error note closes; the question follows
    ASSERT_NE(FrontDialog(), nullptr);
    EXPECT_EQ(FrontDialog()->kind, kDialogKindConfirm);
    ASSERT_EQ(Press(answerKey), kEngineOk);
    if (answerKey == 0) {
      ASSERT_NE(FrontDialog(), nullptr) << "the deletion is acknowledged";
      ASSERT_EQ(Press(2), kEngineOk);
    }
    ASSERT_EQ(Navigator_Foreground()->row, kRowInbox);
    EXPECT_EQ(Navigator_Foreground()->pending, 0u);
    const std::vector<std::u16string> left =
        answerKey == 0 ? std::vector<std::u16string>{u"1"} : std::vector<std::u16string>{u"2", u"1"};
    EXPECT_EQ(Items(), left);
    Navigator_Pop(100);
    FS_Blank();
    gRefuse = false;
  }
}

TEST_F(MailboxTest, DraftsDeleteWithTheMiddleSoftkey) {
  Store(1, kFsBoxDrafts, "1", 100);
  Store(2, kFsBoxDrafts, "2", 200);
  ASSERT_EQ(Navigator_Push(kRowDrafts, 0, 0), kEngineOk);
  ASSERT_EQ(FrontMenu()->itemCount, 2);
  // Answered no: both stay.
  ASSERT_EQ(Press(1), kEngineOk);
  ASSERT_NE(FrontDialog(), nullptr);
  ASSERT_EQ(Press(2), kEngineOk);
  EXPECT_EQ(Messages(kFsBoxDrafts), 2);
  EXPECT_EQ(Navigator_Foreground()->pending, 0u);
  // Yes: the highlighted (newest) draft goes.
  ASSERT_EQ(Press(1), kEngineOk);
  ASSERT_EQ(Press(0), kEngineOk);
  ASSERT_NE(FrontDialog(), nullptr) << "acknowledged";
  ASSERT_EQ(Press(2), kEngineOk);
  EXPECT_EQ(Messages(kFsBoxDrafts), 1);
  ASSERT_EQ(Navigator_Foreground()->row, kRowDrafts);
  EXPECT_EQ(FrontMenu()->itemCount, 1);
  // The right softkey opens the draft in the composer.
  ASSERT_EQ(Press(2), kEngineOk);
  ASSERT_EQ(gOpenedRows.size(), 1u);
  EXPECT_EQ(gOpenedRows[0], kRowComposer);
}

TEST_F(MailboxTest, DeletingTheLastMessageFromTheOptionsReturnsToTheMainMenu) {
  Store(1, kFsBoxInbox, "777", 100);
  ASSERT_EQ(Navigator_Push(kRowMainMenu, 0, 0), kEngineOk);
  FrontMenu()->highlighted = 1;  // the inbox
  ASSERT_EQ(Press(2), kEngineOk);
  ASSERT_EQ(Navigator_Foreground()->row, kRowInbox);
  ASSERT_EQ(Press(2), kEngineOk);
  ASSERT_EQ(Navigator_Foreground()->row, kRowViewer);
  // The viewer's options.
  Envelope viewed = gOpened[0];
  ASSERT_EQ(Navigator_Push(kRowMessageOptions, reinterpret_cast<uintptr_t>(&viewed), 0), kEngineOk);
  FrontMenu()->highlighted = kOptionDelete;
  ASSERT_EQ(Press(2), kEngineOk);
  ASSERT_NE(FrontDialog(), nullptr);
  ASSERT_EQ(Press(0), kEngineOk);  // yes
  EXPECT_EQ(Messages(kFsBoxInbox), 0);
  // The main menu reopened the inbox, which is empty now: its note shows
  // over the main menu.
  ASSERT_NE(FrontDialog(), nullptr);
  ASSERT_NE(Navigator_Foreground()->next, nullptr);
  EXPECT_EQ(Navigator_Foreground()->next->row, kRowMainMenu);
  EXPECT_EQ(Navigator_Foreground()->next->next, nullptr);
}

TEST_F(MailboxTest, OptionsClosedDuringTheQuestionAskAgainNextTime) {
  Store(1, kFsBoxInbox, "777", 100);
  ASSERT_EQ(Navigator_Push(kRowInbox, 0, 0), kEngineOk);
  ASSERT_EQ(Press(2), kEngineOk);
  Envelope viewed = gOpened[0];
  ASSERT_EQ(Navigator_Push(kRowMessageOptions, reinterpret_cast<uintptr_t>(&viewed), 0), kEngineOk);
  FrontMenu()->highlighted = kOptionDelete;
  ASSERT_EQ(Press(2), kEngineOk);
  ASSERT_NE(FrontDialog(), nullptr);
  // The question and the options go without an answer.
  Navigator_Pop(2);
  ASSERT_EQ(Navigator_Foreground()->row, kRowViewer);
  ASSERT_EQ(Navigator_Push(kRowMessageOptions, reinterpret_cast<uintptr_t>(&viewed), 0), kEngineOk);
  FrontMenu()->highlighted = kOptionDelete;
  ASSERT_EQ(Press(2), kEngineOk);
  EXPECT_NE(FrontDialog(), nullptr) << "asked again";
  EXPECT_EQ(Messages(kFsBoxInbox), 1);
}

TEST_F(MailboxTest, DeleteFromTheOptionsAnsweredNoStays) {
  Store(1, kFsBoxInbox, "777", 100);
  ASSERT_EQ(Navigator_Push(kRowInbox, 0, 0), kEngineOk);
  ASSERT_EQ(Press(2), kEngineOk);
  Envelope viewed = gOpened[0];
  ASSERT_EQ(Navigator_Push(kRowMessageOptions, reinterpret_cast<uintptr_t>(&viewed), 0), kEngineOk);
  FrontMenu()->highlighted = kOptionDelete;
  ASSERT_EQ(Press(2), kEngineOk);
  ASSERT_EQ(Press(2), kEngineOk);  // no
  EXPECT_EQ(Messages(kFsBoxInbox), 1);
  ASSERT_EQ(Navigator_Foreground()->row, kRowMessageOptions);
  EXPECT_EQ(Navigator_Foreground()->pending, 0u);
}

TEST_F(MailboxTest, OptionsShowOnlyWhatAppliesToTheMessage) {
  Store(1, kFsBoxInbox, "5", 100);
  ASSERT_EQ(Navigator_Push(kRowInbox, 0, 0), kEngineOk);
  ASSERT_EQ(Press(2), kEngineOk);
  EmsMedia picture{};
  EmsMedia number{};
  struct Case {
    const char* what;
    bool stored;
    NativeObject focus;
    std::vector<uint8_t> hidden;  // per item
    uintptr_t pictureIndex;
  };
  NativeObject none{};
  NativeObject withPicture{};
  withPicture.count = 2;
  withPicture.entry[0] = NativeObjectEntry{kNativePhoneNumber, 0, &number};
  withPicture.entry[1] = NativeObjectEntry{kNativePicture, 0, &picture};
  const std::vector<Case> cases = {
      {"stored, no objects", true, none, {0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1}, 0},
      {"stored, a number and a picture", true, withPicture, {0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 1, 1}, 1},
      {"shown by the device", false, none, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 0},
  };
  for (const Case& c : cases) {
    gFocus = c.focus;
    Envelope viewed = gOpened[0];
    if (!c.stored) viewed.message = nullptr;
    ASSERT_EQ(Navigator_Push(kRowMessageOptions, reinterpret_cast<uintptr_t>(&viewed), 0), kEngineOk);
    const Menu* m = FrontMenu();
    ASSERT_EQ(m->itemCount, kMessageOptions);
    std::vector<uint8_t> hidden;
    for (uint16_t i = 0; i < m->itemCount; ++i) hidden.push_back(m->items[i]->hidden);
    EXPECT_EQ(hidden, c.hidden) << c.what;
    EXPECT_EQ(m->items[kOptionSavePicture]->data1, c.pictureIndex) << c.what;
    if (c.stored) {
      EXPECT_FALSE(m->items[m->highlighted]->hidden) << c.what;
    }
    if (!c.stored) {
      EXPECT_EQ(ReplyMessage(Navigator_Foreground(), 0, reinterpret_cast<uintptr_t>(&viewed), 0), kEngineNothingToActOn);
      EXPECT_EQ(DeleteMessage(Navigator_Foreground(), 0, 0, 0), kEngineNothingToActOn);
      EXPECT_EQ(MessageDetails(Navigator_Foreground(), 0, 0, 0), kEngineNothingToActOn);
      EXPECT_EQ(ForwardMessage(Navigator_Foreground(), 0, reinterpret_cast<uintptr_t>(&viewed), 0),
                kEngineNothingToActOn);
    }
    Navigator_Pop(1);
  }
}

TEST_F(MailboxTest, DetailsShowNumberTimeSegmentsAndCentre) {
  device_.texts[123] = u"From ";
  device_.texts[125] = u"Received ";
  device_.texts[127] = u" part(s)";
  device_.texts[128] = u"Centre ";
  // 2 January 1970, 05:06.
  Store(1, kFsBoxInbox, "4412", 86400 + 5 * 3600 + 6 * 60);
  uint16_t count = 0;
  FileInfo* list = nullptr;
  ASSERT_EQ(FS_ListSMSByAge(kFsBoxInbox, &count, &list), kEngineOk);
  ASSERT_EQ(MessageDetails(nullptr, 0, reinterpret_cast<uintptr_t>(&list[0]), 0), kEngineOk);
  FS_FreeFileInfo(list, count, 1);
  ASSERT_NE(FrontDialog(), nullptr);
  EXPECT_EQ(FrontDialog()->kind, kDialogKindInformation);
  EXPECT_EQ(DialogLines(), (std::vector<std::u16string>{u"From 4412", u"Received 2 Jan 5:06", u"1 part(s)",
                                                         u"Centre 123456"}));
  for (uint16_t i = 0; i < 4; ++i) EXPECT_EQ(FrontDialog()->lines[i]->glyph, kDialogLineNumber);
}

TEST_F(MailboxTest, HotTextAndCardsShowTheirText) {
  device_.texts[103] = u"Call";
  device_.texts[224] = u"Card";
  device_.texts[225] = u"Event";
  ASSERT_EQ(Navigator_Push(kRowViewer, 0, 0), kEngineOk);
  std::u16string digits = u"+4470";
  EmsMedia number{};
  number.text = reinterpret_cast<uint16_t*>(digits.data());
  number.length = static_cast<uint16_t>(digits.size());
  const std::string cardText = "BEGIN:VCARD\r\nN:Smith;Jo\r\nTEL;PREF;CELL:+441632\r\nEND:VCARD\r\n";
  const std::string eventText = "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nSUMMARY;CHARSET=UTF-8:Lunch\r\nEND:VEVENT\r\n";
  EmsMedia card{};
  card.binData = reinterpret_cast<uint8_t*>(const_cast<char*>(cardText.data()));
  card.binLength = static_cast<uint16_t>(cardText.size());
  EmsMedia event{};
  event.binData = reinterpret_cast<uint8_t*>(const_cast<char*>(eventText.data()));
  event.binLength = static_cast<uint16_t>(eventText.size());

  EXPECT_EQ(CallPhoneNumber(nullptr, 0, 0, 0), kEngineOk) << "no focus object: nothing";
  EXPECT_EQ(FrontDialog(), nullptr);
  gFocus.count = 1;
  gFocus.entry[0] = NativeObjectEntry{kNativePhoneNumber, 0, &number};
  EXPECT_EQ(SendEmailTo(nullptr, 0, 0, 0), kEngineWrongObject);
  EXPECT_EQ(SavePhoneNumber(nullptr, 0, 0, 0), kEngineResourceMissing) << "its title has no text";
  ASSERT_EQ(CallPhoneNumber(nullptr, 0, 0, 0), kEngineOk);
  EXPECT_EQ(DialogLines(), (std::vector<std::u16string>{u"+4470"}));
  Navigator_Pop(1);

  gFocus.count = 2;
  gFocus.entry[0] = NativeObjectEntry{kNativeVCard, 0, &card};
  gFocus.entry[1] = NativeObjectEntry{kNativeVCalendar, 0, &event};
  EXPECT_EQ(SaveVCard(nullptr, 0, 1, 0), kEngineWrongObject);
  EXPECT_EQ(SaveVCal(nullptr, 0, 2, 0), kEngineWrongObject);
  ASSERT_EQ(SaveVCard(nullptr, 0, 0, 0), kEngineOk);
  EXPECT_EQ(DialogLines(), (std::vector<std::u16string>{u"+441632"}));
  Navigator_Pop(1);
  ASSERT_EQ(SaveVCal(nullptr, 0, 1, 0), kEngineOk);
  EXPECT_EQ(DialogLines(), (std::vector<std::u16string>{u"Lunch"}));
  Navigator_Pop(1);
  // A card without the property: the note with an empty line.
  const std::string plain = "BEGIN:VCARD\r\nN:Smith;Jo\r\nTEL;CELL:+441632\r\nEND:VCARD\r\n";
  card.binData = reinterpret_cast<uint8_t*>(const_cast<char*>(plain.data()));
  card.binLength = static_cast<uint16_t>(plain.size());
  ASSERT_EQ(SaveVCard(nullptr, 0, 0, 0), kEngineOk);
  EXPECT_EQ(DialogLines(), (std::vector<std::u16string>{u""}));
  Navigator_Pop(1);
  // A value running to the end of the text without a line feed.
  const std::string cut = "TEL;PREF;CELL:+4499";
  card.binData = reinterpret_cast<uint8_t*>(const_cast<char*>(cut.data()));
  card.binLength = static_cast<uint16_t>(cut.size());
  ASSERT_EQ(SaveVCard(nullptr, 0, 0, 0), kEngineOk);
  EXPECT_EQ(DialogLines(), (std::vector<std::u16string>{u"+4499"}));
  Navigator_Pop(1);
}

TEST_F(MailboxTest, ReplyAndForward) {
  Store(1, kFsBoxInbox, "3210", 100);
  ASSERT_EQ(Navigator_Push(kRowInbox, 0, 0), kEngineOk);
  ASSERT_EQ(Press(2), kEngineOk);
  Envelope viewed = gOpened[0];
  ASSERT_EQ(Navigator_Push(kRowMessageOptions, reinterpret_cast<uintptr_t>(&viewed), 0), kEngineOk);
  Node* options = Navigator_Foreground();
  // Reply: the composer with the number, nothing else.
  ASSERT_EQ(ReplyMessage(options, 0, reinterpret_cast<uintptr_t>(&viewed), 0), kEngineOk);
  ASSERT_EQ(gOpenedRows.back(), kRowComposer);
  EXPECT_EQ(Text(gOpened.back().number), u"3210");
  EXPECT_EQ(gOpened.back().message, nullptr);
  EXPECT_EQ(options->pending, 1u);
  Navigator_Pop(1);
  EXPECT_EQ(options->pending, 0u) << "back from the composer the reply is over";

  // Forward of a message with a forward-locked object asks first.
  TagQueue* tags = nullptr;
  ASSERT_EQ(TagQueue_Create(&tags), kEngineOk);
  TInfo* locked = TInfo_Create();
  locked->control = kEmsControlNoForward;
  tags->first = locked;
  viewed.tags = tags;
  const size_t opened = gOpened.size();
  FrontMenu()->highlighted = kOptionForward;
  ASSERT_EQ(Press(2), kEngineOk);
  ASSERT_NE(FrontDialog(), nullptr);
  ASSERT_EQ(Press(2), kEngineOk);  // no: the menu runs the item again, which stops
  EXPECT_EQ(Navigator_Foreground(), options);
  EXPECT_EQ(options->pending, 0u);
  EXPECT_EQ(gOpened.size(), opened);
  ASSERT_EQ(Press(2), kEngineOk);
  ASSERT_NE(FrontDialog(), nullptr);
  ASSERT_EQ(Press(0), kEngineOk);  // yes
  ASSERT_EQ(gOpened.size(), opened + 1);
  EXPECT_EQ(gOpenedRows.back(), kRowComposer);
  EXPECT_EQ(Text(gOpened.back().number), u"3210");
  EXPECT_NE(gOpened.back().tags, nullptr);
  EXPECT_NE(gOpened.back().tags, tags) << "the viewer keeps its tags";
  Navigator_Pop(1);
  TagQueue_Destroy(tags);
}

TEST_F(MailboxTest, Envelopes) {
  Envelope* a = nullptr;
  ASSERT_EQ(Envelope_New(&a), kEngineOk);
  EXPECT_EQ(a->message, nullptr);
  EXPECT_EQ(a->number[0], 0);
  a->number[0] = '7';
  a->word1 = 3;
  Envelope* b = nullptr;
  ASSERT_EQ(Envelope_Copy(&b, a), kEngineOk);
  EXPECT_NE(a, b);
  EXPECT_EQ(b->number[0], '7');
  EXPECT_EQ(b->word1, 3u);
  Envelope_Delete(a);
  Envelope_Delete(b);
  Envelope_Delete(nullptr);
  EXPECT_EQ(Envelope_Copy(&b, nullptr), kEngineNoRecord);
  EXPECT_EQ(MemMgr_BlockCount(), 0);
}

}  // namespace

namespace {

// Out of memory at every point of listing a box, opening its options and
// the gallery: each step fails with 1 or succeeds, and nothing is left on
// the heap once the screens are gone.
TEST_F(MailboxTest, OutOfMemoryLeavesNothingBehind) {
  for (uint8_t r = 1; r <= 5; ++r) Store(r, kFsBoxInbox, std::string(r, '5'), 100u * r);
  int listed = 0, galleries = 0, refused = 0;
  for (uint32_t size = 256; size <= 6144; size += 96) {
    ASSERT_EQ(ClientInitApplication(0, 0, 4096, 0, size, gHeap), kEngineOk);
    Node_News[kNodeKindEditor] = FakeNew;
    const EngineResult opened = Navigator_Push(kRowInbox, 0, 0);
    EXPECT_TRUE(opened == kEngineOk || opened == kEngineOutOfMemory) << size << " " << opened;
    if (opened == kEngineOk && Navigator_Foreground()->kind == kNodeKindMailbox) {
      const uint16_t items = FrontMenu()->itemCount;
      EXPECT_TRUE(items == 0 || items == 5) << size;
      if (items == 0) ++refused;
      if (items == 5) {
        ++listed;
        Press(2);
        if (!gOpened.empty() && Navigator_Foreground()->row == kRowViewer) {
          Envelope viewed = gOpened.back();
          Navigator_Push(kRowMessageOptions, reinterpret_cast<uintptr_t>(&viewed), 0);
          if (AddPicture(nullptr, 0, 0, 0) == kEngineOk) ++galleries;
        }
      }
    }
    Navigator_Pop(100);
    EXPECT_EQ(MemMgr_BlockCount(), 0) << size;
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(listed, 0);
  EXPECT_GT(galleries, 0);
  ASSERT_EQ(ClientInitApplication(0, 0, 4096, 0, sizeof gHeap, gHeap), kEngineOk);
}

}  // namespace

namespace {

// The real viewer over a message read from the store: its text is drawn,
// and the envelope and tags go with the viewer.
TEST_F(MailboxTest, TheViewerShowsAStoredMessage) {
  Node_News[kNodeKindEditor] = saved_;
  const std::u16string text = u"Hi from the store";
  SMS_PACKET segment{};
  InitialiseSMS_PACKET(&segment);
  segment.record.firstOctet = 0x04;
  segment.record.addressLength = 4;
  segment.record.addressType = 0x81;
  PutDigits(segment.record.addressDigits, "1234");
  segment.record.dataCoding = 0;
  segment.record.userDataLength = static_cast<uint8_t>(text.size());
  PackSevenBitsToEight(segment.record.userData, reinterpret_cast<const uint16_t*>(text.data()), 0,
                       static_cast<uint16_t>(text.size()));
  FileInfo info{};
  info.kind = kFsKindSmsSegment;
  info.reference = 1;
  info.id = 1;
  info.part = 1;
  info.parts = 1;
  info.length = sizeof segment.record;
  info.data = reinterpret_cast<uint8_t*>(&segment.record);
  info.box = kFsBoxInbox;
  ASSERT_EQ(FS_StoreFile(&info), kEngineOk);
  ASSERT_EQ(Navigator_Push(kRowInbox, 0, 0), kEngineOk);
  EXPECT_EQ(Items(), (std::vector<std::u16string>{u"1234"}));
  device_.drawnTexts.clear();
  ASSERT_EQ(Press(2), kEngineOk);
  ASSERT_EQ(Navigator_Foreground()->row, kRowViewer);
  EXPECT_EQ(Navigator_Foreground()->kind, kNodeKindEditor);
  std::u16string drawn;
  for (const auto& t : device_.drawnTexts) drawn += t;
  EXPECT_NE(drawn.find(u"Hi from the store"), std::u16string::npos);
  Navigator_Pop(1);
  ASSERT_EQ(Navigator_Foreground()->row, kRowInbox);
  EXPECT_EQ(FrontMenu()->items[0]->glyphs[0], kMailboxReadGlyph);
  Navigator_Pop(1);
  EXPECT_EQ(MemMgr_BlockCount(), 0) << "the viewer freed the envelope and the tags";
}

}  // namespace

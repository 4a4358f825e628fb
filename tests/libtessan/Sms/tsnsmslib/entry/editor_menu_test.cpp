// The composer's menus over the test device: the text options with their
// texts, the format actions reaching the composer, the clipboard posts,
// store as draft, and the send dialogue through the recipient box and the
// progress screen (accepted, refused, timed out, cancelled).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

#include "libtessan/Sms/tsnsmslib/display/engine_texts.h"
#include "libtessan/Sms/tsnsmslib/editor/editor.h"
#include "libtessan/Sms/tsnsmslib/ems/packet/sms_packet.h"
#include "libtessan/Sms/tsnsmslib/entry/addressbook_node.h"
#include "libtessan/Sms/tsnsmslib/entry/client.h"
#include "libtessan/Sms/tsnsmslib/entry/dialog.h"
#include "libtessan/Sms/tsnsmslib/entry/editor_menu.h"
#include "libtessan/Sms/tsnsmslib/entry/editor_node.h"
#include "libtessan/Sms/tsnsmslib/entry/menu_node.h"
#include "libtessan/Sms/tsnsmslib/entry/message_types.h"
#include "libtessan/Sms/tsnsmslib/entry/node_functions.h"
#include "libtessan/Sms/tsnsmslib/entry/progress_node.h"
#include "libtessan/Sms/tsnsmslib/entry/textbox_node.h"
#include "libtessan/Sms/tsnsmslib/display/dl_draw.h"
#include "libtessan/Sms/tsnsmslib/heap/mem_mgr.h"
#include "libtessan/Sms/tsnsmslib/store/fs_store.h"
#include "libtessan/Sms/tsnsmslib/store/query/fs_query.h"
#include "tests/libtessan/Sms/tsnsmslib/device/test_device.h"
#include "tests/support/temp_root.h"

namespace {

// Drives the composer's menus by posting messages to the client entry point, then reads the result
// back from the node stack, the store and the test device. The heap and the store image are static
// and shared, so SetUp starts the engine over both and TearDown checks that no heap block is left.
// A test normally composes a text, opens the menu, sets the highlighted item and presses select.
// The send tests go on through the recipient box and the progress screen, where each answer from
// the device moves the send forward by one segment.
alignas(8) uint8_t gHeap[kMemMgrMaxArea];
constexpr uint32_t kImageBytes = 16384;
alignas(4) uint8_t gImage[kImageBytes];

Menu* AsMenu(Node* node) { return reinterpret_cast<Menu*>(node); }

// A null pointer gives an empty string, the same as a text that starts with its terminator. The
// units are copied, so the result can be compared after the node that held the text has gone.
std::u16string Text(const uint16_t* text) {
  std::u16string out;
  for (; text != nullptr && *text != 0; ++text) out.push_back(static_cast<char16_t>(*text));
  return out;
}

class EditorMenuTest : public ::testing::Test {
 protected:
  // The order matters. The texts and key characters are in place before the device is installed,
  // and the client has its heap before the store starts. The post handler is set last, so the
  // failed first read is looked up in Delivered() and answered here with FS_ReadFlash instead of
  // reaching the client. FS_Blank then leaves an empty store for the test.
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    // Each text is the letter t and its own id, so an expected string names the id that was looked
    // up: id 130 shows as "t130".
    for (uint32_t id = 50; id < 240; ++id) device_.texts[static_cast<int>(id)] = u"t" + Number(id);
    for (int key = 0; key <= 9; ++key) device_.keyChars[key] = std::u16string(1, static_cast<char16_t>(u'0' + key));
    device_.Install();
    DL_ResetFontCache();  // the line height comes from this device
    ASSERT_EQ(ClientInitApplication(0, 0, 4096, 0, sizeof gHeap, gHeap), kEngineOk);
    std::fill(std::begin(gImage), std::end(gImage), uint8_t{0});
    ASSERT_EQ(FS_Initialise(gImage, kImageBytes, 0), kEngineStoreStarted);
    device_.Deliver();  // no persistent copy yet: the read fails
    ASSERT_EQ(device_.Delivered().back().type, tsn_test::kEventStoreFailed);
    ASSERT_EQ(FS_ReadFlash(), kEngineStoreReadFailed);
    FS_Blank();
    device_.post = [](uint32_t type, uint32_t param, uintptr_t data) {
      return ClientProcessMessage(type, param, data);
    };
  }
  // Popping comes first because it closes every node still open, and with them a send in progress.
  // Only then can the state be idle and the block count zero, which makes this a leak check for
  // each test of the fixture.
  void TearDown() override {
    Navigator_Pop(100);
    EXPECT_EQ(EditorMenu_SendState(), kSendIdle);
    EXPECT_EQ(MemMgr_BlockCount(), 0);
    FS_Reset();
    device_.Uninstall();
  }

  static std::u16string Number(uint32_t n) {
    std::u16string s;
    for (const char c : std::to_string(n)) s.push_back(static_cast<char16_t>(c));
    return s;
  }

  // A composer over a new message holding `text`.
  static void Compose(const char16_t* text) {
    // A failed ASSERT in this helper ends the helper only. The calling test runs on, with the
    // failure already recorded.
    ASSERT_EQ(DoCreateMessage(nullptr, kRowComposer, 0, 0), kEngineOk);
    ASSERT_EQ(Navigator_Foreground()->row, kRowComposer);
    EditorText insert{reinterpret_cast<const uint16_t*>(text), 0};
    ASSERT_EQ(ClientProcessMessage(kEditorInsertText, 0, reinterpret_cast<uintptr_t>(&insert)), kEngineOk);
  }
  // Searches from the front node down through next, so the composer is found under open menus and
  // dialogs too. The result is null when there is none, and the helpers below use it without a
  // check.
  static Node* Composer() {
    for (Node* n = Navigator_Foreground(); n != nullptr; n = n->next) {
      if (n->row == kRowComposer) return n;
    }
    return nullptr;
  }
  static const Editor* ComposerEditor() { return Envelope_Of(Composer())->editor; }
  // The composer node keeps the address of its envelope in action.a2, and the envelope in turn
  // points to the editor.
  static Envelope* Envelope_Of(Node* composer) { return reinterpret_cast<Envelope*>(composer->action.a2); }
  // Calls the composer's own procedure instead of posting to the client, so the text can be read
  // while another node is in front. The request carries 599, one less than the buffer's 600 units,
  // and extract.count gives the length of the returned string.
  static std::u16string Message() {
    std::array<uint16_t, 600> buffer{};
    EditorExtract extract{buffer.data(), 0, static_cast<uint16_t>(buffer.size() - 1)};
    Composer()->procedure(Composer(), kEditorExtractText, 0, reinterpret_cast<uintptr_t>(&extract));
    return std::u16string(reinterpret_cast<const char16_t*>(buffer.data()), extract.count);
  }
  // The composer's middle softkey: the editor menu, or the selection menu.
  static void OpenMenu() {
    // The softkey number travels by address, so it sits in a local that lives as long as the call.
    uint32_t middle = 1;
    ASSERT_EQ(ClientProcessMessage(kClientSoftkey, 0, reinterpret_cast<uintptr_t>(&middle)), kEngineOk);
    ASSERT_EQ(Navigator_Foreground()->kind, kNodeKindMenu);
  }
  // Highlights `item` of the foreground menu and presses select.
  static EngineResult Choose(uint16_t item) {
    AsMenu(Navigator_Foreground())->highlighted = item;
    uint32_t select = 2;
    return ClientProcessMessage(kClientSoftkey, 0, reinterpret_cast<uintptr_t>(&select));
  }
  static EngineResult Press(uint32_t softkey) {
    return ClientProcessMessage(kClientSoftkey, 0, reinterpret_cast<uintptr_t>(&softkey));
  }
  // The single line of the dialog in front.
  static std::u16string DialogLine() {
    Node* front = Navigator_Foreground();
    if (front == nullptr || front->kind != kNodeKindDialog) return u"(no dialog)";
    const auto* dialog = reinterpret_cast<const Dialog*>(front);
    if (dialog->lineCount == 0) return u"";
    return Text(dialog->lines[0]->text);
  }
  // Counts whole messages, not segments: a text sent in three parts counts as 1 here and gives
  // three rows in Segments. The list belongs to the caller and goes back through FS_FreeFileInfo.
  static uint16_t Messages(uint32_t box) {
    uint16_t count = 0;
    FileInfo* list = nullptr;
    EXPECT_EQ(FS_ListSMS(box, &count, &list), kEngineOk);
    FS_FreeFileInfo(list, count, 1);
    return count;
  }
  // Every stored segment of `box` as {reference, part, parts}.
  static std::vector<std::array<int, 3>> Segments(uint32_t box) {
    // Looks at every entry slot and skips those that do not read, hold another kind or lie in
    // another box. Rows come in slot order, which the three-part send relies on when it expects
    // row i to be part i + 1.
    std::vector<std::array<int, 3>> out;
    for (uint32_t i = 0; i < kFsEntryCount; ++i) {
      FileInfo info{};
      if (FS_ReadEntry(i, &info) != kEngineOk || info.kind != kFsKindSmsSegment || info.box != box) continue;
      out.push_back({info.reference, info.part, info.parts});
    }
    return out;
  }
  // Keys the digits into the text box in front, letting the key timer
  // run out after each.
  void EnterRecipient(const std::u16string& number) {
    // A digit is posted as its key number, so u'5' becomes 5. Without the wait, the second 5 of
    // "555" would arrive while the timer of the first still runs. An empty number posts nothing
    // and only checks that the field is empty.
    ASSERT_EQ(Navigator_Foreground()->kind, kNodeKindTextBox);
    for (const char16_t digit : number) {
      ASSERT_EQ(ClientProcessMessage(kTextBoxKeyPress, 0, static_cast<uintptr_t>(digit - u'0')), kEngineOk);
      device_.Advance(device_.keyTimerMs + 1);
      device_.Deliver();
    }
    EXPECT_EQ(Text(reinterpret_cast<TextBox*>(Navigator_Foreground())->edit->text), number);
  }

  // Must stay above device_, which is built from its path: members are initialised in the order of
  // their declaration.
  handset_testing::TempDir dir_{"tsn-editor-menu"};
  tsn_test::TestDevice device_{dir_.path()};
};

TEST_F(EditorMenuTest, TextOptionItemTextsFollowTheFormatBytes) {
  struct Case {
    uint32_t type;
    uint8_t predictive, alignment, format;
    uint32_t text;
  };
  // The format byte is read by bits: 128 strikethrough, 64 underline, 32 italic, 16 bold. Bits 4
  // and 8 hold the font size: 8 gives text 60, 4 gives 62, and both 0 and 12 give 61. The value
  // 127 sets every bit except 128, so type 14 still shows its "off" text 74. Types 12 and 20 lie
  // just outside the range 13 to 19 and give 0.
  const Case cases[] = {
      {13, 0, 0, 0, 99},   {13, 0, 1, 0, 100},  {13, 0, 2, 0, 101},  {13, 0, 3, 0, 102},
      {14, 0, 3, 128, 73}, {14, 0, 3, 127, 74}, {15, 0, 3, 64, 70},  {15, 0, 3, 0, 71},
      {16, 0, 3, 32, 67},  {16, 0, 3, 0, 68},   {17, 0, 3, 16, 64},  {17, 0, 3, 0, 65},
      {18, 0, 3, 4, 62},   {18, 0, 3, 8, 60},   {18, 0, 3, 12, 61},  {18, 0, 3, 0, 61},
      {19, 1, 3, 0, 57},   {19, 0, 3, 0, 58},   {12, 0, 3, 0, 0},    {20, 0, 3, 0, 0},
  };
  for (const Case& c : cases) {
    Editor editor{};
    editor.predictive = c.predictive;
    editor.tags.alignment = c.alignment;
    editor.tags.formatByte = c.format;
    EXPECT_EQ(TextOptions_ItemText(c.type, &editor), c.text) << "type " << c.type << " format " << int(c.format);
  }
  EXPECT_EQ(TextOptions_ItemText(13, nullptr), 0u);
}

TEST_F(EditorMenuTest, TheTextOptionsMenuShowsTheComposersSettings) {
  Compose(u"ab");
  // Both fields carry 16, the bold bit, so the composer's format byte has bold set before the menu
  // reads it.
  EditorFormatChange bold{16, 16};
  Composer()->procedure(Composer(), kEditorNotify, kEditorNotifyFormat, reinterpret_cast<uintptr_t>(&bold));
  OpenMenu();
  // Item 0 opens the text options with the composer's format bytes.
  ASSERT_EQ(Choose(kEditorMenuTextOptionsItem), kEngineOk);
  Node* options = Navigator_Foreground();
  ASSERT_EQ(options->row, kRowTextOptions);
  EXPECT_EQ(options->terminate, &TextOptions_Terminate);
  const Menu* menu = AsMenu(options);
  ASSERT_EQ(menu->itemCount, 7);
  // Types 19 down to 13: predictive off, medium font, bold on, italic off,
  // underline off, strikethrough off, language-default alignment.
  const std::u16string expected[] = {u"t58", u"t61", u"t64", u"t68", u"t71", u"t74", u"t102"};
  // Item i belongs to type 19 - i: item 2 is type 17, whose text with bold set is 64, hence "t64".
  // Every item points at the composer's own editor, not at a copy.
  for (uint16_t i = 0; i < 7; ++i) {
    EXPECT_EQ(Text(menu->items[i]->text), expected[i]) << i;
    EXPECT_EQ(menu->items[i]->data1, reinterpret_cast<uintptr_t>(ComposerEditor()));
  }
}

TEST_F(EditorMenuTest, TextOptionsActionOpensASubMenuAndRefreshesWhenItReturns) {
  Compose(u"ab");
  OpenMenu();
  ASSERT_EQ(Choose(kEditorMenuTextOptionsItem), kEngineOk);
  Node* options = Navigator_Foreground();
  // Row 44 stands in for a sub-menu here: the rows 13 to 19 are
  // initialised by the menus' own function.
  ASSERT_EQ(TextOptions_Action(options, kRowSelectionMenu, 0, 0), kEngineOk);
  // The value 1 marks an action that has opened a sub-menu and waits for it to close. The same
  // action then runs a second time and takes its refresh branch instead of opening another one.
  EXPECT_EQ(options->pending, 1u);
  EXPECT_EQ(Navigator_Foreground()->row, kRowSelectionMenu);
  device_.refreshes = 0;
  // Back from the sub-menu: the action runs again, stops waiting, redraws.
  ASSERT_EQ(Press(0), kEngineOk);
  EXPECT_EQ(Navigator_Foreground(), options);
  EXPECT_EQ(options->pending, 0u);
  EXPECT_GE(device_.refreshes, 1);
  // With pending at 2 the action refuses and opens nothing. The field goes back to 0 before
  // TearDown closes the node.
  options->pending = 2;
  EXPECT_EQ(TextOptions_Action(options, kRowSelectionMenu, 0, 0), kEngineRefused);
  options->pending = 0;
}

TEST_F(EditorMenuTest, FormatActionsReachTheComposerAndChangeOnlyTheirBits) {
  struct Case {
    NodeActionFunction action;
    uint8_t alignment, format;
  };
  // From alignment 3 (language default) and format 0xFC (every bit set).
  const Case cases[] = {
      {TextOptions_AlignLeft, 0, 0xFC},         {TextOptions_AlignCentre, 1, 0xFC},
      {TextOptions_AlignRight, 2, 0xFC},        {TextOptions_SmallFont, 3, 0xF8},
      {TextOptions_MediumFont, 3, 0xF0},        {TextOptions_LargeFont, 3, 0xF4},
      {TextOptions_BoldOn, 3, 0xFC},            {TextOptions_BoldOff, 3, 0xEC},
      {TextOptions_ItalicOn, 3, 0xFC},          {TextOptions_ItalicOff, 3, 0xDC},
      {TextOptions_UnderlineOn, 3, 0xFC},       {TextOptions_UnderlineOff, 3, 0xBC},
      {TextOptions_StrikethroughOn, 3, 0xFC},   {TextOptions_StrikethroughOff, 3, 0x7C},
      {TextOptions_PredictiveOn, 3, 0xFC},      {TextOptions_PredictiveOff, 3, 0xFC},
  };
  Compose(u"ab");
  auto* editor = const_cast<Editor*>(ComposerEditor());
  for (const Case& c : cases) {
    // The same composer serves all the cases, so both fields are set again before each one;
    // otherwise a case would start from what the previous one left.
    editor->tags.alignment = 3;
    editor->tags.formatByte = 0xFC;
    OpenMenu();
    ASSERT_EQ(Choose(kEditorMenuTextOptionsItem), kEngineOk);
    // The stack is now composer, editor menu, text options and sub-menu. One format action has to
    // close all three menus, because the next round opens the menu from the composer again.
    ASSERT_EQ(Navigator_Push(kRowSelectionMenu, 0, 0), kEngineOk);  // a sub-menu in front
    Node* sub = Navigator_Foreground();
    ASSERT_EQ(c.action(sub, 0, 0, 0), kEngineOk);
    EXPECT_EQ(Navigator_Foreground(), Composer());
    EXPECT_EQ(editor->tags.alignment, c.alignment);
    EXPECT_EQ(editor->tags.formatByte, c.format);
  }
}

TEST_F(EditorMenuTest, ClipboardItemsPostToTheComposerBelowTheMenu) {
  Compose(u"abc");
  // Copy and cut start a selection in the composer.
  for (const uint16_t item : {uint16_t{5}, uint16_t{4}}) {
    OpenMenu();
    ASSERT_EQ(Navigator_Foreground()->row, kRowEditorMenu);
    ASSERT_EQ(Choose(item), kEngineOk);
    ASSERT_EQ(Navigator_Foreground(), Composer());
    EXPECT_EQ(Editor_SelectionRunning(Composer()), 1) << item;
    // While it runs the composer's menu is the selection menu; cancel.
    OpenMenu();
    ASSERT_EQ(Navigator_Foreground()->row, kRowSelectionMenu);
    // Item 1 of the selection menu cancels the selection. Item 0, used further down, stops it and
    // hands the text to the clipboard.
    ASSERT_EQ(Choose(1), kEngineOk);
    EXPECT_EQ(Navigator_Foreground(), Composer());
    EXPECT_EQ(Editor_SelectionRunning(Composer()), 0) << item;
    EXPECT_EQ(Message(), u"abc");
  }
  // Stop reaches the composer with its selection as the cursor left it
  // (the composer is back at the top of its message).
  ASSERT_EQ(ClientProcessMessage(kEditorStartCopy, 0, 0), kEngineOk);
  // Each message of type 5 takes the cursor one character on, so two of them select "ab" out of
  // "abc".
  ASSERT_EQ(ClientProcessMessage(5, 0, 0), kEngineOk);
  ASSERT_EQ(ClientProcessMessage(5, 0, 0), kEngineOk);
  OpenMenu();
  ASSERT_EQ(Navigator_Foreground()->row, kRowSelectionMenu);
  ASSERT_EQ(Choose(0), kEngineOk);
  EXPECT_EQ(Navigator_Foreground(), Composer());
  EXPECT_EQ(Editor_SelectionRunning(Composer()), 0);
  EXPECT_EQ(device_.clipboard, u"ab");
  EXPECT_EQ(Message(), u"abc");
  // Paste.
  device_.clipboard = u"xy";
  OpenMenu();
  ASSERT_EQ(Choose(6), kEngineOk);
  EXPECT_EQ(Navigator_Foreground(), Composer());
  EXPECT_NE(Message().find(u"xy"), std::u16string::npos);
}

TEST_F(EditorMenuTest, StoreAsDraftKeepsTheMessageAndSaysSo) {
  Compose(u"hello");
  OpenMenu();
  ASSERT_EQ(Choose(kEditorMenuStoreItem), kEngineOk);
  EXPECT_EQ(DialogLine(), u"t130");  // stored (the number is in the title)
  // The dialog lies directly on the composer, so the menu has closed and dismissing the note leads
  // back to the text.
  EXPECT_EQ(Navigator_Foreground()->next, Composer());
  EXPECT_EQ(Messages(kFsBoxDrafts), 1);
  EXPECT_EQ(Messages(kFsBoxOutbox), 0);
  EXPECT_EQ(Segments(kFsBoxDrafts).size(), 1u);
  // Columns 1 and 2 of a row are part and parts: a short text is stored as part 1 of 1.
  EXPECT_EQ(Segments(kFsBoxDrafts)[0][1], 1);
  EXPECT_EQ(Segments(kFsBoxDrafts)[0][2], 1);
}

TEST_F(EditorMenuTest, AStoreWithoutRoomSaysItFailed) {
  // The store is started again over the same image but with only 64 bytes behind kFsDataStart, so
  // it has to be reset first.
  FS_Reset();
  // A data area smaller than one segment.
  ASSERT_EQ(FS_Initialise(gImage, kFsDataStart + 64, 0), kEngineStoreStarted);
  // The post handler is set by now, so this event goes on to ClientProcessMessage, unlike the one
  // delivered in SetUp.
  device_.Deliver();
  FS_Blank();
  Compose(u"hello");
  OpenMenu();
  ASSERT_EQ(Choose(kEditorMenuStoreItem), kEngineOk);
  EXPECT_EQ(DialogLine(), u"t164");
  EXPECT_EQ(Messages(kFsBoxDrafts), 0);
}

TEST_F(EditorMenuTest, StoringPacketsNeedsPackets) {
  // A null packet list is answered with its own result code, before anything is stored.
  EXPECT_EQ(EditorMenu_StorePackets(nullptr, kFsBoxDrafts), kEngineNoPackets);
}

// Adds the steps of a send, which have to run in order: StartSend opens the recipient box,
// EnterRecipient fills it, Confirm starts the progress screen, and one kClientAsyncDone per
// segment completes it.
class SendTest : public EditorMenuTest {
 protected:
  // A message of three segments (7-bit: 153 characters each).
  static std::u16string ThreeSegments() { return std::u16string(400, u'x'); }
  void StartSend(const std::u16string& text) {
    Compose(reinterpret_cast<const char16_t*>(text.c_str()));
    OpenMenu();
    ASSERT_EQ(Choose(kEditorMenuSendItem), kEngineOk);
    ASSERT_EQ(EditorMenu_SendState(), kSendRecipient);
    ASSERT_EQ(Navigator_Foreground()->kind, kNodeKindTextBox);
  }
  // Confirms the text box (its third softkey).
  static EngineResult Confirm() { return Press(2); }
  static bool Sending() {
    return Navigator_Foreground() != nullptr && Navigator_Foreground()->kind == kNodeKindProgress;
  }
};

TEST_F(SendTest, ThreeSegmentsAcceptedAreStoredAsThreePartsInTheOutbox) {
  // 400 characters at 153 a segment make 153 + 153 + 94, so three packets.
  StartSend(ThreeSegments());
  // The box's title shows the packet count.
  EXPECT_EQ(Text(reinterpret_cast<TextBox*>(Navigator_Foreground())->title->text), u"t175(3)");
  EnterRecipient(u"5551234");
  ASSERT_EQ(Confirm(), kEngineOk);
  ASSERT_TRUE(Sending());
  EXPECT_EQ(EditorMenu_SendState(), kSendProgress);
  // Segments go out one at a time: before answer i the device holds i + 1 submissions, and the
  // next leaves only after the previous one is confirmed. The third answer ends the send, stores
  // the message and shows the note.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(device_.submitted.size(), static_cast<size_t>(i + 1));
    ASSERT_EQ(ClientProcessMessage(kClientAsyncDone, 0, 0), kEngineOk);
  }
  EXPECT_EQ(EditorMenu_SendState(), kSendIdle);
  EXPECT_EQ(DialogLine(), u"t148");
  EXPECT_EQ(Navigator_Foreground()->next, Composer());
  const auto segments = Segments(kFsBoxOutbox);
  ASSERT_EQ(segments.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    // The parts of one message share a reference, which is how the store can count the three
    // segments as a single message.
    EXPECT_EQ(segments[i][0], segments[0][0]);
    EXPECT_EQ(segments[i][1], i + 1);
    EXPECT_EQ(segments[i][2], 3);
  }
  EXPECT_EQ(Messages(kFsBoxOutbox), 1);
  // The recipient's digits went out in each submission (7 digits, 129).
  for (const auto& tpdu : device_.submitted) {
    // The size is asserted before the octets are indexed. Octet 2 is the number of digits in the
    // destination address, and octet 3 is its type: 129 is 0x81, a number of unknown type.
    ASSERT_GE(tpdu.size(), 4u);
    EXPECT_EQ(tpdu[2], 7);
    EXPECT_EQ(tpdu[3], 129);
  }
}

TEST_F(SendTest, TheRecipientComesFromTheAddressBook) {
  device_.phoneBook = {{u"Ann", "+4477001"}, {u"Bob", "5550123"}};
  StartSend(u"hello");
  ASSERT_EQ(Press(1), kEngineOk);  // the box's middle softkey: the address book
  ASSERT_EQ(Navigator_Foreground()->kind, kNodeKindAddressBook);
  ASSERT_EQ(ClientProcessMessage(49, 0, 0), kEngineOk);  // the next entry
  ASSERT_EQ(Press(2), kEngineOk);  // chosen
  ASSERT_EQ(Navigator_Foreground()->kind, kNodeKindTextBox);
  // Both phone book numbers have seven digits, so this text, and not the length octet checked
  // below, tells which entry was taken.
  EXPECT_EQ(Text(reinterpret_cast<TextBox*>(Navigator_Foreground())->edit->text), u"5550123");
  ASSERT_EQ(Confirm(), kEngineOk);
  ASSERT_TRUE(Sending());
  ASSERT_EQ(device_.submitted.size(), 1u);
  EXPECT_EQ(device_.submitted[0][2], 7);  // seven digits
  ASSERT_EQ(ClientProcessMessage(kClientAsyncDone, 0, 0), kEngineOk);
  EXPECT_EQ(DialogLine(), u"t148");
  EXPECT_EQ(Messages(kFsBoxOutbox), 1);
}

TEST_F(SendTest, RefusedOrTimedOutSendsSayTheyFailedAndStoreNothing) {
  for (const bool refuse : {true, false}) {
    // A refused submission ends the send within Confirm. An accepted one that is never answered
    // stays on the progress screen until the guard time runs out.
    device_.acceptSubmissions = !refuse;
    StartSend(u"hi");
    EnterRecipient(u"4412");
    ASSERT_EQ(Confirm(), kEngineOk);
    if (!refuse) {
      ASSERT_TRUE(Sending());
      // One millisecond short of the guard time the send must still be running; the next
      // millisecond ends it.
      device_.Advance(kProgressGuardMs - 1);
      device_.Deliver();
      ASSERT_TRUE(Sending());
      device_.Advance(1);
      device_.Deliver();
    }
    EXPECT_FALSE(Sending());
    EXPECT_EQ(EditorMenu_SendState(), kSendIdle);
    EXPECT_EQ(DialogLine(), u"t163") << refuse;
    EXPECT_EQ(Messages(kFsBoxOutbox), 0);
    // Both rounds share the engine and the device, so the stack is emptied before the next
    // composer opens.
    Navigator_Pop(100);
  }
}

TEST_F(SendTest, CancellingTheRecipientFreesThePacketsAndSendingAgainPacksAnew) {
  Compose(u"hello");
  // The baseline is taken with the composer alone open. After the cancel and the closing of the
  // menu the count must be back to it, which shows that the packets were freed as well.
  const int composing = MemMgr_BlockCount();
  OpenMenu();
  ASSERT_EQ(Choose(kEditorMenuSendItem), kEngineOk);
  ASSERT_EQ(Navigator_Foreground()->kind, kNodeKindTextBox);
  ASSERT_EQ(Press(0), kEngineOk);  // the box's clear-and-close softkey
  EXPECT_EQ(EditorMenu_SendState(), kSendIdle);
  EXPECT_EQ(Navigator_Foreground()->row, kRowEditorMenu);
  // With pending back at 0 the menu no longer waits for the recipient box, and its items can be
  // chosen again.
  EXPECT_EQ(Navigator_Foreground()->pending, 0u);
  EXPECT_TRUE(device_.submitted.empty());
  Navigator_Pop(1);
  EXPECT_EQ(MemMgr_BlockCount(), composing);
  OpenMenu();
  ASSERT_EQ(Choose(kEditorMenuSendItem), kEngineOk);
  EXPECT_EQ(EditorMenu_SendState(), kSendRecipient);
  EXPECT_EQ(Text(reinterpret_cast<TextBox*>(Navigator_Foreground())->title->text), u"t175(1)");
}

TEST_F(SendTest, AnEmptyRecipientEndsTheSendQuietly) {
  StartSend(u"hello");
  EnterRecipient(u"");
  // The confirming softkey is off while the field is empty; closing with
  // it anyway sends nothing.
  reinterpret_cast<TextBox*>(Navigator_Foreground())->node.softkeys[2].enabled = 1;
  ASSERT_EQ(Confirm(), kEngineOk);
  EXPECT_EQ(EditorMenu_SendState(), kSendIdle);
  EXPECT_FALSE(Sending());
  EXPECT_TRUE(device_.submitted.empty());
}

TEST_F(SendTest, TheRecipientIsPrefilledFromTheEnvelope) {
  ASSERT_EQ(DoCreateMessage(nullptr, kRowComposer, 0, 0), kEngineOk);
  const char16_t number[] = u"0123";
  // Five units are copied for four digits, so the terminator goes along. The number has to be in
  // the envelope before the send item is chosen, because the box is filled when it opens.
  for (int i = 0; i < 5; ++i) Envelope_Of(Composer())->number[i] = number[i];
  EditorText insert{reinterpret_cast<const uint16_t*>(u"yo"), 0};
  ASSERT_EQ(ClientProcessMessage(kEditorInsertText, 0, reinterpret_cast<uintptr_t>(&insert)), kEngineOk);
  OpenMenu();
  ASSERT_EQ(Choose(kEditorMenuSendItem), kEngineOk);
  auto* box = reinterpret_cast<TextBox*>(Navigator_Foreground());
  ASSERT_EQ(box->node.kind, kNodeKindTextBox);
  EXPECT_EQ(Text(box->edit->text), u"0123");
  ASSERT_EQ(Confirm(), kEngineOk);
  EXPECT_TRUE(Sending());
}

TEST_F(SendTest, AnEmptyMessageGoesAsOneEmptySegment) {
  // The packer gives an empty message one segment, so the recipient is
  // asked for like any other.
  ASSERT_EQ(DoCreateMessage(nullptr, kRowComposer, 0, 0), kEngineOk);
  OpenMenu();
  ASSERT_EQ(Choose(kEditorMenuSendItem), kEngineOk);
  ASSERT_EQ(Navigator_Foreground()->kind, kNodeKindTextBox);
  EXPECT_EQ(Text(reinterpret_cast<TextBox*>(Navigator_Foreground())->title->text), u"t175(1)");
}

TEST_F(SendTest, AMenuClosedUnderTheDialogueEndsIt) {
  StartSend(u"hello");
  EnterRecipient(u"555");
  ASSERT_EQ(Confirm(), kEngineOk);
  ASSERT_TRUE(Sending());
  // The whole stack goes (an exit): the progress screen, then the menu.
  Navigator_Pop(100);
  // No answer ever came from the device, so closing the nodes alone has to end the send and free
  // its packets.
  EXPECT_EQ(EditorMenu_SendState(), kSendIdle);
  EXPECT_EQ(MemMgr_BlockCount(), 0);
}

TEST_F(EditorMenuTest, TheComposerMenuTakesAtMostNineItems) {
  Node* menu = nullptr;
  ASSERT_EQ(Menu_New(&menu), kEngineOk);
  for (int i = 0; i < 10; ++i) ASSERT_EQ(Menu_AddItem(menu, MenuItem_New(nullptr, nullptr, 0)), kEngineOk);
  Envelope record{};
  // The tenth item makes the call refuse, yet the ninth, at index 8, has already received the
  // envelope in data1. Without an envelope the call returns a different code.
  EXPECT_EQ(EditorMenu_Initialise(menu, reinterpret_cast<uintptr_t>(&record), 0), kEngineRefused);
  EXPECT_EQ(AsMenu(menu)->items[8]->data1, reinterpret_cast<uintptr_t>(&record));
  EXPECT_EQ(EditorMenu_Initialise(menu, 0, 0), kEngineRowNotServed);
  // This menu was never pushed, so the pop in TearDown cannot reach it and it has to be deleted
  // here.
  Menu_Delete(menu);
}

TEST_F(EditorMenuTest, ARefusedCreateFreesTheEnvelope) {
  const int before = MemMgr_BlockCount();
  // Row 45 is empty: the push is refused.
  EXPECT_EQ(DoCreateMessage(nullptr, 45, 0, 0), kEngineRefused);
  // The envelope is allocated before the push, so the refusing path has to free it again.
  EXPECT_EQ(MemMgr_BlockCount(), before);
}

TEST_F(EditorMenuTest, MessageBoxListRoutines) {
  Node* menu = nullptr;
  ASSERT_EQ(Menu_New(&menu), kEngineOk);
  auto* infos = static_cast<FileInfo*>(MemMgr_Allocate(2 * sizeof(FileInfo)));
  for (int i = 0; i < 2; ++i) {
    infos[i] = FileInfo{};
    infos[i].data = static_cast<uint8_t*>(MemMgr_Allocate(8));
    ASSERT_EQ(Menu_AddItem(menu, MenuItem_New(reinterpret_cast<const uint16_t*>(u"item"), nullptr, 0)), kEngineOk);
  }
  // Takes over the array as well as each entry's data block: the count of zero below holds only if
  // both are freed with the menu items. The infos must not be used afterwards.
  MailboxMenu_FreeItems(menu, infos);
  EXPECT_EQ(AsMenu(menu)->itemCount, 0);
  Menu_Delete(menu);
  EXPECT_EQ(MemMgr_BlockCount(), 0);

  Compose(u"a");
  OpenMenu();
  // Called while the editor menu is in front. The note takes the menu's place, so the composer is
  // the next node under it.
  ASSERT_EQ(MailboxMenu_ShowEmpty(7), kEngineOk);
  EXPECT_EQ(Navigator_Foreground()->kind, kNodeKindDialog);
  EXPECT_EQ(Navigator_Foreground()->next, Composer());
}

}  // namespace

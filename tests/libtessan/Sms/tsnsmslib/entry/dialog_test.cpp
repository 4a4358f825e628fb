#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "libtessan/Sms/tsnsmslib/display/dl_draw.h"
#include "libtessan/Sms/tsnsmslib/display/engine_texts.h"
#include "libtessan/Sms/tsnsmslib/ems/packet/sms_packet.h"
#include "libtessan/Sms/tsnsmslib/entry/client.h"
#include "libtessan/Sms/tsnsmslib/entry/dialog.h"
#include "libtessan/Sms/tsnsmslib/entry/navigator.h"
#include "libtessan/Sms/tsnsmslib/entry/node_functions.h"
#include "libtessan/Sms/tsnsmslib/heap/engine_state.h"
#include "libtessan/Sms/tsnsmslib/heap/mem_mgr.h"
#include "libtessan/Sms/tsnsmslib/store/fs_store.h"
#include "tests/libtessan/Sms/tsnsmslib/device/test_device.h"
#include "tests/support/temp_root.h"

namespace {

alignas(8) uint8_t gHeap[kMemMgrMaxArea];

// The test device (characters 6 pixels wide, lines 10 high, resource
// texts "T<id>" unless set) and what it saw.
tsn_test::TestDevice* gDev = nullptr;
std::vector<int32_t> gScrollBars;  // the position of every scroll bar

// Every text drawn since the drawing was last cleared.
std::vector<std::string> Texts() {
  // Narrows each UTF-16 unit to a char, which is enough for the ASCII texts used in these tests.
  std::vector<std::string> out;
  for (const std::u16string& text : gDev->drawnTexts) out.emplace_back(text.begin(), text.end());
  return out;
}

// The first row of every 8 x 8 bitmap drawn.
std::vector<uint16_t> GlyphRows() {
  std::vector<uint16_t> out;
  for (const auto& drawn : gDev->bits) {
    // The size picks the prefix glyphs out from the other bitmaps a dialog may draw.
    if (drawn.bitmap.width == 8 && drawn.bitmap.height == 8) out.push_back(drawn.bitmap.data[0]);
  }
  return out;
}

// The node that opens dialogs in these tests: it records when it comes
// back to the front.
int gOpenerFronts = 0;
// Gives back the block that OpenerNew allocated; the heap checks count it like any other.
Node* OpenerDelete(Node* node) {
  MemMgr_Deallocate(node);
  return nullptr;
}
EngineResult OpenerProcedure(Node*, uint32_t type, uint32_t param, uintptr_t data) {
  // Counts one exact notification, so other messages sent to the node do not disturb the count.
  if (type == kClientNotify && param == kNotifyToFront && data == 0) ++gOpenerFronts;
  return kEngineOk;
}
EngineResult OpenerLoad(Node* node, uint32_t row) {
  const EngineResult result = Node_Load(node, row);
  // Cleared after Node_Load, so that an initialise function set from the row does not run on this
  // bare node.
  node->initialise = nullptr;
  return result;
}
EngineResult OpenerNew(Node** out) {
  auto* node = static_cast<Node*>(MemMgr_Allocate(sizeof(Node)));
  if (node == nullptr) return kEngineOutOfMemory;
  Node_Preset(node);
  node->kind = kNodeKindEditor;
  // The state is the kind plus one, the same relation a test below checks for the dialog through
  // gEngineState.
  node->state = kNodeKindEditor + 1;
  node->del = OpenerDelete;
  node->load = OpenerLoad;
  node->procedure = OpenerProcedure;
  *out = node;
  return kEngineOk;
}

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    gDev = &device_;
    device_.charWidth = 6;
    device_.lineHeight = 10;
    device_.textsByNumber = true;
    // The device callback gets no arguments; the component and its words are read from
    // DL_GuiComponent. Component 0 is the scroll bar and its second word the position.
    device_.onGuiComponent = [] {
      if (DL_GuiComponent.component == 0) gScrollBars.push_back(DL_GuiComponent.words[1]);
    };
    device_.Install();
    // Drops font measurements cached from an earlier test before this device's sizes are used.
    DL_ResetFontCache();
    ASSERT_EQ(ClientInitApplication(0, 0, 4096, 0, sizeof gHeap, gHeap), kEngineOk);
    saved_ = Node_News[kNodeKindEditor];
    Node_News[kNodeKindEditor] = OpenerNew;
    gScrollBars.clear();
    gOpenerFronts = 0;
  }
  void TearDown() override {
    // More than any test here stacks up, so every open node goes. This has to come before the
    // block count, which would otherwise include them.
    Navigator_Pop(100);
    Node_News[kNodeKindEditor] = saved_;
    EXPECT_EQ(MemMgr_BlockCount(), 0);
    device_.Uninstall();
    gDev = nullptr;
    DL_ResetFontCache();
  }
  // A dialog begins with its node, which makes the cast possible. With nothing in front the result
  // is null.
  static Dialog* Front() { return reinterpret_cast<Dialog*>(Navigator_Foreground()); }
  // Softkeys are numbered 0 to 2 from the first to the third, and the message carries the address
  // of the number.
  static EngineResult Press(uint32_t softkey) {
    return ClientProcessMessage(kClientSoftkey, 0, reinterpret_cast<uintptr_t>(&softkey));
  }
  NodeConstructor saved_ = nullptr;
  // Declared before the device because members are built in this order and the device takes its
  // path.
  handset_testing::TempDir dir_{"tsn-dialog"};
  tsn_test::TestDevice device_{dir_.path()};
};

TEST_F(DialogTest, AConfirmationWritesYesOrNoAndTheOpenerReadsItWhenBackInFront) {
  struct Case {
    uint32_t softkey;
    uint32_t answer;
  };
  for (const Case c : {Case{0, kDialogYes}, Case{2, kDialogNo}}) {
    ASSERT_EQ(Navigator_Push(kRowViewer, 0, 0), kEngineOk);
    // Set back after the push, so that only the return from the dialog is counted.
    gOpenerFronts = 0;
    uint32_t answer = 0;
    ASSERT_EQ(DeletePictureConfirm(&answer), kEngineOk);
    ASSERT_NE(Front(), nullptr);
    EXPECT_EQ(Front()->node.kind, kNodeKindDialog);
    EXPECT_EQ(gEngineState, kNodeKindDialog + 1);
    // The middle softkey has no action: nothing happens.
    EXPECT_EQ(Press(1), kEngineOk);
    // The answer stays 0 while the dialog is open, which lets an opener tell "not answered yet"
    // from yes or no.
    EXPECT_EQ(answer, 0u);
    EXPECT_EQ(Press(c.softkey), kEngineOk);
    EXPECT_EQ(answer, c.answer) << c.softkey;
    ASSERT_NE(Navigator_Foreground(), nullptr);
    EXPECT_EQ(Navigator_Foreground()->row, kRowViewer);
    EXPECT_EQ(gOpenerFronts, 1);
    Navigator_Pop(1);
    EXPECT_EQ(MemMgr_BlockCount(), 0) << "the dialog freed its lines";
  }
}

TEST_F(DialogTest, SoftkeysByKind) {
  struct Case {
    uint32_t kind;
    uint8_t firstEnabled;
    uint32_t firstText, firstCommand, thirdText, thirdCommand;
  };
  // Each row gives the kind, whether the first softkey is enabled with its text and command, and
  // then the third softkey's text and command.
  const Case cases[] = {
      {1, 0, kSoftkeyNoText, 0, 25, 4}, {2, 0, kSoftkeyNoText, 0, 25, 4}, {3, 0, kSoftkeyNoText, 0, 25, 4},
      {4, 1, 25, 4, 24, 5},             {5, 0, kSoftkeyNoText, 0, 25, 4}, {6, 1, 26, 1, 32, 13},
      {7, 0, kSoftkeyNoText, 0, kSoftkeyNoText, 0},
  };
  for (const Case& c : cases) {
    // The array comes from the engine heap because the dialog takes it over and frees it on
    // closing. Its one block is null, which a dialog accepts.
    auto** lines = static_cast<DialogLineBlock**>(MemMgr_Allocate(sizeof(DialogLineBlock*)));
    lines[0] = nullptr;
    const DialogRequest request{c.kind, nullptr, lines, 1, 1, 0};
    uint32_t answer = 0;
    ASSERT_EQ(Navigator_Push(kRowDialog, reinterpret_cast<uintptr_t>(&request), reinterpret_cast<uintptr_t>(&answer)),
              kEngineOk);
    // Valid only while the dialog is open; the presses below can free the node, so the checks on
    // it come first.
    const Node& node = Front()->node;
    EXPECT_EQ(node.softkeys[0].enabled, c.firstEnabled) << c.kind;
    EXPECT_EQ(node.softkeys[0].text, c.firstText) << c.kind;
    EXPECT_EQ(node.softkeys[0].command, c.firstCommand) << c.kind;
    EXPECT_EQ(node.softkeys[2].text, c.thirdText) << c.kind;
    EXPECT_EQ(node.softkeys[2].command, c.thirdCommand) << c.kind;
    // A disabled first softkey does nothing; the third closes with its action.
    EXPECT_EQ(Press(0), kEngineOk);
    // With the first softkey enabled, the press above has already closed the dialog. Otherwise it
    // must still be open with no answer written.
    if (c.firstEnabled == 0) {
      EXPECT_EQ(answer, 0u);
      ASSERT_NE(Front(), nullptr);
      EXPECT_EQ(Press(2), kEngineOk);
      EXPECT_EQ(answer, c.thirdCommand);
    }
    // The third softkey of kind 7 has command 0, so the press above left the answer at 0 and the
    // dialog open.
    if (c.kind == 7) {
      ASSERT_NE(Front(), nullptr) << "no softkey closes it; back does";
      EXPECT_EQ(ClientProcessMessage(kClientBack, 0, 0), kEngineOk);
    }
    EXPECT_EQ(Navigator_Foreground(), nullptr) << c.kind;
  }
}

TEST_F(DialogTest, NotesShowTheirTitleAndLineTexts) {
  ASSERT_EQ(SendMessageAcknowledge(3), kEngineOk);
  // The title is drawn before the line, and the number passed in is added to the title in
  // brackets.
  EXPECT_EQ(Texts(), (std::vector<std::string>{"T147(3)", "T148"}));
  EXPECT_TRUE(gScrollBars.empty());
  EXPECT_EQ(Front()->kind, kDialogKindInformation);
  EXPECT_EQ(Press(2), kEngineOk);
  EXPECT_EQ(Navigator_Foreground(), nullptr);

  struct Case {
    uint32_t box;
    const char* title;
    const char* line;
  };
  for (const Case c : {Case{7, "T37", "T165"}, Case{8, "T40", "T166"}, Case{9, "T38", "T167"},
                       Case{5, "T34", "T113"}}) {
    // Drawn texts pile up on the device, so they are cleared before each dialog whose texts are
    // compared.
    gDev->ClearDrawing();
    ASSERT_EQ(EmptyMailBoxDialog(c.box), kEngineOk);
    EXPECT_EQ(Texts(), (std::vector<std::string>{c.title, c.line})) << c.box;
    Navigator_Pop(1);
  }
  gDev->ClearDrawing();
  ASSERT_EQ(UPIAnimationDiscardedAcknowledge(), kEngineOk);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"T161", "T162"}));
}

TEST_F(DialogTest, WithoutResourceTextsADialogStillOpensEmpty) {
  // The device now supplies no resource texts, so neither the title nor the lines have anything to
  // draw. The softkeys must still work, or the question could not be answered.
  gDev->textsByNumber = false;
  uint32_t answer = 0;
  ASSERT_EQ(OverwriteMelodyConfirm(&answer), kEngineOk);
  EXPECT_TRUE(Texts().empty());
  EXPECT_TRUE(gScrollBars.empty()) << "blocks with no lines draw no scroll bar";
  EXPECT_EQ(Front()->totalLines, 0);
  EXPECT_EQ(Press(0), kEngineOk);
  EXPECT_EQ(answer, kDialogYes);
}

TEST_F(DialogTest, ErrorNoteAndErrorTexts) {
  // Codes 1 and 16 share an entry, so the text set below for resource 1 is what error 16 shows.
  EXPECT_EQ(SLUT[1], SLUT[16]);
  EXPECT_EQ(GetErrorString(1), GetErrorString(16));
  // The first code past the table gives null instead of reading beyond it.
  EXPECT_EQ(GetErrorString(kSlutEntries), nullptr);
  gDev->texts[1] = u"Out of memory";
  ASSERT_EQ(ErrorHandler(16), kEngineOk);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"T134", "Out of memory"}));
  // The error line's prefix glyph is glyph 7.
  ASSERT_EQ(GlyphRows().size(), 1u);
  EXPECT_EQ(GlyphRows()[0], GetGlyph(7)[0]);
  EXPECT_EQ(Front()->kind, kDialogKindError);
  const uint32_t blocks = MemMgr_BlockCount();
  // The error note's lines do not come from the heap, so it needs just one block even when memory
  // is what ran out.
  EXPECT_EQ(blocks, 1u) << "only the node is allocated";
  // Nothing opens over a dialog, and the shown note keeps its text.
  EXPECT_EQ(ErrorHandler(2), kEngineRefused);
  EXPECT_EQ(SendMessageOutOfMemory(), kEngineRefused);
  EXPECT_EQ(MemMgr_BlockCount(), blocks);
  // A refused call must not write its own text into the line that the open note is still showing.
  EXPECT_EQ(DialogLineBlock_GetText(Front()->lines[0]), GetErrorString(16));
  EXPECT_EQ(Press(2), kEngineOk);
  EXPECT_EQ(Navigator_Foreground(), nullptr);

  DL_DrawErrorDialog(1);
  EXPECT_EQ(DL_GuiComponent.component, 7u);
  EXPECT_EQ(DL_GuiComponent.words[0], 1);
  EXPECT_EQ(DL_GuiComponent.words[1], 1);
  EXPECT_EQ(DL_GuiComponent.words[2], -1);
  EXPECT_EQ(DL_GuiComponent.text, GetErrorString(1));
}

TEST_F(DialogTest, LongLinesScrollOneLineAtATime) {
  // 20 characters a line fit into the 128 - 4 - 1 pixels; 12 lines of 10
  // pixels under the 10-pixel title bar.
  std::u16string text;
  // At 6 pixels a character, 123 pixels hold 20 characters, or four words of five. The 40 words
  // therefore make 10 lines, which all fit without a scroll bar.
  for (int i = 0; i < 40; ++i) text += u"word ";
  gDev->texts[130] = text;  // 40 words of 5: two lines of four words each ten
  gDev->texts[129] = u"Draft";
  ASSERT_EQ(StoreDraftAcknowledge(2), kEngineOk);
  Dialog* dialog = Front();
  EXPECT_EQ(dialog->totalLines, 10);
  EXPECT_EQ(dialog->visibleLines, 10);
  EXPECT_TRUE(gScrollBars.empty());
  Navigator_Pop(1);

  text.clear();
  for (int i = 0; i < 100; ++i) text += u"word ";
  gDev->texts[130] = text;
  gScrollBars.clear();
  ASSERT_EQ(StoreDraftAcknowledge(2), kEngineOk);
  dialog = Front();
  // 100 words at four a line make 25 lines, of which 11 are visible, so a scroll bar appears. At
  // the top it points down only.
  EXPECT_EQ(dialog->totalLines, 25);
  EXPECT_EQ(dialog->visibleLines, 11);
  EXPECT_EQ(gScrollBars, (std::vector<int32_t>{kDialogScrollDown}));
  // Up at the top does nothing; down redraws from the next line.
  gScrollBars.clear();
  EXPECT_EQ(ClientProcessMessage(kClientKeyUp, 0, 0), kEngineOk);
  EXPECT_TRUE(gScrollBars.empty());
  // The first line can move as far as 25 - 11 = 14. Of the 20 presses 14 redraw, and the other 6
  // change nothing.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(ClientProcessMessage(kClientKeyDownAlternative, 0, 0), kEngineOk);
  EXPECT_EQ(dialog->firstLine, 14);
  ASSERT_EQ(gScrollBars.size(), 14u);
  EXPECT_EQ(gScrollBars.front(), kDialogScrollBoth);
  EXPECT_EQ(gScrollBars.back(), kDialogScrollUp);
  gDev->ClearDrawing();
  EXPECT_EQ(ClientProcessMessage(kClientKeyUpAlternative, 0, 0), kEngineOk);
  EXPECT_EQ(dialog->firstLine, 13);
  EXPECT_EQ(Texts().front(), "Draft(2)");
  // The title and the 11 visible lines.
  EXPECT_EQ(Texts().size(), 12u);
}

TEST_F(DialogTest, AStoredDialogDrawsNothingUntilRestored) {
  ASSERT_EQ(DeleteMessageAcknowledge(), kEngineOk);
  // Storing the context hands the display back to the device. The notification that follows is
  // accepted, but drawing then would go over the device's own screen.
  EXPECT_EQ(ClientProcessMessage(kClientStoreContext, 0, 0), kEngineOk);
  EXPECT_EQ(GetController(), kControllerDevice);
  gDev->ClearDrawing();
  EXPECT_EQ(ClientProcessMessage(kClientNotify, kNotifyToFront, 0), kEngineOk);
  EXPECT_TRUE(Texts().empty());
  EXPECT_EQ(ClientProcessMessage(kClientRestoreContext, 0, 0), kEngineOk);
  EXPECT_EQ(GetController(), kControllerEngine);
  // Restoring redraws the whole dialog by itself, with no further message.
  EXPECT_EQ(Texts(), (std::vector<std::string>{"T149", "T150"}));
}

TEST_F(DialogTest, RecordChecksAndDeleteKeepsTheIdentity) {
  EXPECT_EQ(Dialog_AssignLineArray(nullptr, nullptr, 0, 1, 1), kEngineNoSoftkey);
  // A zeroed record lacks the identity value that marks a real dialog, so both calls below refuse
  // it.
  Dialog other{};
  EXPECT_EQ(Dialog_AssignLineArray(&other, nullptr, 0, 1, 1), kEngineWrongObject);
  EXPECT_EQ(Dialog_Delete(&other), kEngineWrongObject);
  Node* node = nullptr;
  ASSERT_EQ(Dialog_New(&node), kEngineOk);
  auto* dialog = reinterpret_cast<Dialog*>(node);
  DialogLineBlock* lines[2] = {};
  // Refused in turn are two counts that differ, counts of zero and a null array. Two equal counts
  // are accepted further down.
  EXPECT_EQ(Dialog_AssignLineArray(dialog, lines, 0, 1, 2), kEngineNothingToActOn);
  EXPECT_EQ(Dialog_AssignLineArray(dialog, lines, 0, 0, 0), kEngineNothingToActOn);
  EXPECT_EQ(Dialog_AssignLineArray(dialog, nullptr, 0, 1, 1), kEngineNothingToActOn);
  auto* owned = static_cast<DialogLineBlock**>(MemMgr_Allocate(sizeof(DialogLineBlock*)));
  // Room for one character and the terminating zero. The text, its block and the array are all
  // taken from the heap, because the dialog will own them.
  uint16_t* text = static_cast<uint16_t*>(MemMgr_Allocate(4));
  text[0] = 'x';
  text[1] = 0;
  owned[0] = DialogLineBlock_New(kDialogLineNumber, text);
  ASSERT_NE(owned[0], nullptr);
  EXPECT_EQ(DialogLineBlock_GetPrefixGlyph(owned[0]), kDialogLineNumber);
  const DialogRequest request{kDialogKindConfirm, nullptr, owned, 1, 1, 0};
  EXPECT_EQ(Dialog_Initialise(node, reinterpret_cast<uintptr_t>(&request), 0), kEngineOk);
  // Frees the lines but not the record itself. The identity stays, so the same dialog can be given
  // lines again, and node->del releases the node at the end.
  EXPECT_EQ(Dialog_Delete(dialog), kEngineOk);
  EXPECT_EQ(dialog->identity, kDialogIdentity);
  EXPECT_EQ(dialog->lines, nullptr);
  EXPECT_EQ(Dialog_AssignLineArray(dialog, lines, 0, 2, 2), kEngineOk);
  EXPECT_EQ(DialogLineBlock_GetSaticDialogLineBlocks(1), nullptr);
  node->del(node);
}

TEST_F(DialogTest, OutOfMemoryShowsNothingAndLeaksNothing) {
  // Every heap size from too small to enough: a dialog opens whole or not
  // at all, and closing it leaves the heap empty.
  alignas(8) static uint8_t small[1024];
  int opened = 0;
  for (uint32_t size = 8; size <= sizeof small; size += 8) {
    // No dialog is open at this point, so the heap can be replaced by a larger one on every round.
    ASSERT_EQ(MemMgr_Initialise(small, size), 1);
    const EngineResult result = SendMessageAcknowledge(9);
    if (result == kEngineOk) {
      ++opened;
      ASSERT_NE(Front(), nullptr);
      Navigator_Pop(1);
    } else {
      // A failure at any of the allocations has to come back as out of memory, with the earlier
      // blocks already freed.
      EXPECT_EQ(result, kEngineOutOfMemory) << size;
      EXPECT_EQ(Navigator_Foreground(), nullptr);
    }
    EXPECT_EQ(MemMgr_BlockCount(), 0) << size;
  }
  // Without this the loop would also pass if no size were ever enough.
  EXPECT_GT(opened, 0);
  // Puts the engine back on the fixture's heap before TearDown.
  ASSERT_EQ(MemMgr_Initialise(gHeap, sizeof gHeap), 1);
}

}  // namespace

namespace {

// Declared as 32-bit words to give the store an image aligned to four octets; the size is the data
// start and 1024 octets more.
alignas(4) uint32_t gImage[(kFsDataStart + 1024) / 4];

TEST_F(DialogTest, DeleteMessageConfirmShowsTheNumberThenTheQuestion) {
  std::fill(std::begin(gImage), std::end(gImage), 0u);  // no image from an earlier run
  ASSERT_EQ(FS_Initialise(gImage, sizeof gImage, 0), kEngineStoreStarted);
  // A zeroed image does not read as a store, so the failure is expected here, and FS_Blank then
  // sets up an empty one.
  ASSERT_EQ(FS_ReadFlash(), kEngineStoreReadFailed);
  FS_Blank();
  TsnSmsRecord record{};
  record.addressLength = 11;
  record.addressType = 0x91;
  // Nibbles are swapped, so 0x10 reads "01", and the 0xF in the last octet pads the odd count of
  // 11 digits. The type 0x91 puts the "+" in front.
  const uint8_t digits[] = {0x44, 0x77, 0x00, 0x10, 0x09, 0xF1};
  std::memcpy(record.addressDigits, digits, sizeof digits);
  FileInfo info{};
  info.kind = kFsKindSmsSegment;
  info.reference = 1;
  info.id = 7;
  info.part = info.parts = 1;
  info.length = sizeof record;
  // Points at the local record just for the store call. It is cleared afterwards, so the dialog
  // has to fetch the number from the store.
  info.data = reinterpret_cast<uint8_t*>(&record);
  info.box = 1;
  ASSERT_EQ(FS_StoreFile(&info), kEngineOk);
  info.data = nullptr;
  // Selects the reference and the part as the fields by which the stored segment is found.
  info.match = kFsMatchReference | kFsMatchPart;
  for (const uint32_t softkey : {0u, 2u}) {
    gDev->ClearDrawing();
    // Leaves only this dialog's glyph for the count below, on the second pass too.
    gDev->bits.clear();
    uint32_t answer = 0;
    ASSERT_EQ(DeleteMessageConfirm(&answer, &info), kEngineOk);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"T149", "+44770001901", "T118"}));
    ASSERT_EQ(GlyphRows().size(), 1u);
    // One of the two lines has a prefix, glyph 5.
    EXPECT_EQ(GlyphRows()[0], GetGlyph(5)[0]);
    EXPECT_EQ(Press(softkey), kEngineOk);
    EXPECT_EQ(answer, softkey == 0 ? kDialogYes : kDialogNo);
  }
  // Refused over another dialog: nothing is left behind.
  ASSERT_EQ(DeleteMessageAcknowledge(), kEngineOk);
  const uint32_t blocks = MemMgr_BlockCount();
  uint32_t answer = 0;
  EXPECT_EQ(DeleteMessageConfirm(&answer, &info), kEngineRefused);
  // The refused call may have fetched the record and built lines first; an unchanged count shows
  // they were freed.
  EXPECT_EQ(MemMgr_BlockCount(), blocks);
  Navigator_Pop(1);
  // Detaches the store from this image, so later tests do not find the message in it.
  FS_Reset();
}

}  // namespace

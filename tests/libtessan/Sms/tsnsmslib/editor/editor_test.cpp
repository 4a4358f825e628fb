// The message editor over the test device (characters 6 pixels wide,
// 10 high, a client area of 64 x 100): text entry and multi-tap keys, extraction, formatting, the
// message size and build, a long clear; selections copied and cut to the
// device clipboard, pastes split into lines; objects inserted with their
// limits and native objects converted.
#include "libtessan/Sms/tsnsmslib/editor/editor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "libtessan/Sms/tsnsmslib/ems/ems_tags.h"
#include "libtessan/Sms/tsnsmslib/entry/client.h"
#include "libtessan/Sms/tsnsmslib/entry/editor_node.h"
#include "libtessan/Sms/tsnsmslib/entry/navigator.h"
#include "libtessan/Sms/tsnsmslib/ems/packet/sms_packet.h"
#include "libtessan/Sms/tsnsmslib/display/dl_draw.h"
#include "libtessan/Sms/tsnsmslib/heap/mem_mgr.h"
#include "libtessan/Sms/tsnsmslib/heap/tsn_device.h"
#include "tests/libtessan/Sms/tsnsmslib/device/test_device.h"
#include "tests/support/temp_root.h"

namespace {

// The fixture behind these tests. Each one starts with an activated editor in editor mode that
// works on a private heap, and ends with a check that no heap block is left. A test that needs
// another mode calls Close and then Open; one that closes the editor for good opens a new one
// before it ends, because TearDown closes e_ once more.
class EditorTest : public ::testing::Test {
 protected:
  // The order matters. The heap must be up and the device installed with its sizes before Open,
  // which creates a tag queue and lays out the view. The array of 8192 uint64_t gives 65536 bytes
  // aligned to 8.
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    heap_.reset(new uint64_t[8192]);
    ASSERT_EQ(MemMgr_Initialise(heap_.get(), 8192 * 8), 1);
    device_.clientRect = kClient;
    device_.charWidth = 6;
    device_.lineHeight = 10;
    device_.keyChars[2] = u"abc";
    device_.Install();
    DL_ResetFontCache();  // the line height comes from this device
    Open(kEditorModeEditor);
  }
  // The blocks are counted after Close and before MemMgr_Terminate, so anything the editor or a
  // test failed to give back shows up here as a failure of that test.
  void TearDown() override {
    Close();
    EXPECT_EQ(MemMgr_BlockCount(), 0);
    device_.Uninstall();
    MemMgr_Terminate();
  }
  // Brings e_ from nothing to an activated editor: softkeys cleared, preset, set, mode written, an
  // empty queue handed over, then the activation message. Call it only after Close or on a fresh
  // fixture, since Editor_Preset does not get a chance to release what an open editor holds.
  void Open(uint32_t mode) {
    for (Softkey& s : softkeys_) Softkey_Reset(&s);
    Editor_Preset(&e_, softkeys_);
    ASSERT_EQ(Editor_Set(&e_), kEngineOk);
    e_.mode = mode;
    TagQueue* q = nullptr;
    // The queue is not destroyed here or in Close. Editor_Take hands it to the editor, whose
    // teardown has to release it for the block count to reach zero.
    ASSERT_EQ(TagQueue_Create(&q), kEngineOk);
    Editor_Take(&e_, 0, q);
    // With no mode the view refuses to go to the top.
    ASSERT_EQ(Editor_Message(&e_, kEditorNotify, kEditorNotifyActivate, 0),
              mode == kEditorModeNone ? kEngineRefused : kEngineOk);
  }
  void Close() {
    Editor_Teardown(&e_);
    Editor_Reset(&e_);
  }
  // Sends a message with the middle parameter zero. Notifications need that parameter for their
  // code, so the tests call Editor_Message directly for them.
  EngineResult Send(uint32_t type, uintptr_t data = 0) { return Editor_Message(&e_, type, 0, data); }
  // Inserts s as NUL-terminated text. The copy z dies on return, so the tests rely on the editor
  // taking the characters over while it handles the message.
  EngineResult Type(const std::u16string& s) {
    std::u16string z = s + u'\0';
    EditorText t{reinterpret_cast<const uint16_t*>(z.c_str()), 0};
    return Send(kEditorInsertText, reinterpret_cast<uintptr_t>(&t));
  }
  // Extracts the message from position start. The count in the request is the room in the buffer
  // on the way in and the number of characters written on the way out, so the result is built from
  // the count and needs no terminator.
  std::u16string Text(uint16_t start = 0) {
    uint16_t buffer[200]{};
    EditorExtract x{buffer, start, 200};
    EXPECT_EQ(Send(kEditorExtractText, reinterpret_cast<uintptr_t>(&x)), kEngineOk);
    return std::u16string(reinterpret_cast<const char16_t*>(buffer), x.count);
  }
  // Walks the tag list and counts the text runs, which the extracted string cannot show.
  int TextTags() {
    int n = 0;
    for (const TInfo* t = e_.tags.list->first; t != nullptr; t = t->next) n += t->baseType == kEmsBaseText ? 1 : 0;
    return n;
  }
  // Inserts a 16 by 16 picture at one bit per pixel, 16 * 16 / 8 = 32 bytes. The length field
  // stays 0; the dimensions give the size.
  EngineResult Picture() {
    static const uint8_t bits[32] = {0xFF, 0x81};
    EditorObject o{kEmsBasePicture, 0, 0, 1, 16, 16, 0, 0, 0, bits};
    return Send(kEditorInsertObject, reinterpret_cast<uintptr_t>(&o));
  }

  // The right and bottom edges are inclusive: 0 to 63 is 64 pixels, 0 to 99 is 100.
  static constexpr DeviceRect kClient{0, 0, 63, 99};
  // Declared before device_, which is constructed from its path; members are built in the order of
  // declaration.
  handset_testing::TempDir dir_{"tsn-editor"};
  tsn_test::TestDevice device_{dir_.path()};
  std::unique_ptr<uint64_t[]> heap_;
  Softkey softkeys_[3]{};
  Editor e_{};
};

TEST_F(EditorTest, TextEntryAndExtraction) {
  EXPECT_EQ(Type(u"ab"), kEngineOk);
  EXPECT_EQ(Picture(), kEngineOk);
  EXPECT_EQ(Type(u"cd"), kEngineOk);
  // A run of objects after text reads as one comma.
  EXPECT_EQ(Text(), u"ab,cd");
  // Positions are a 0, b 1, the picture 2, c 3, d 4, so a start of 3 skips the comma.
  EXPECT_EQ(Text(3), u"cd");
  // Two objects in a row are one comma too; before the start each of them
  // counts one position.
  ASSERT_EQ(Send(4), kEngineOk);
  // The two moves go back over d and c, so the second picture lands right behind the first.
  // Message 58 then returns the cursor to the end.
  ASSERT_EQ(Send(4), kEngineOk);
  ASSERT_EQ(Picture(), kEngineOk);
  ASSERT_EQ(Send(58), kEngineOk);
  EXPECT_EQ(Text(), u"ab,cd");
  // With two pictures at 2 and 3, c is at 4 and d at 5, although the full text has just one comma.
  EXPECT_EQ(Text(4), u"cd");
  EXPECT_EQ(Text(5), u"d");
  uint16_t at = 0;
  EXPECT_EQ(Send(kEditorCursorPosition, reinterpret_cast<uintptr_t>(&at)), kEngineOk);
  // The cursor is behind d and the answer is 5, not 6: the position agrees with the extracted text
  // "ab,cd", where the pair of pictures is one character.
  EXPECT_EQ(at, 5);
  // Deleting counts tags one by one again: d, c and both pictures make four.
  EXPECT_EQ(Send(kEditorBackspaces, 4), kEngineOk);
  EXPECT_EQ(Text(), u"ab");
  // The whole list is compared, so an extra scroll bar update fails the test just as a missing one
  // does.
  EXPECT_EQ(device_.scrollbarUpdates, (std::vector<int>{1, 3, 1, 3, 1}));
}

// The refused edits still answer kEngineOk, so the text has to be read back to see that nothing
// happened. Starting a copy and pasting answer kEngineIdle instead.
TEST_F(EditorTest, ViewerModeTakesNoText) {
  Close();
  Open(kEditorModeViewer);
  EXPECT_EQ(Type(u"ab"), kEngineOk);
  EXPECT_EQ(Text(), u"");
  // A shown message keeps its text: deletes change nothing.
  const uint16_t hi[] = {'h', 'i'};
  // The run is linked into the list by hand, because the viewer takes no text through messages.
  // The array has no terminator; the length 2 is passed. Activation is then sent again so that the
  // view starts from the changed list.
  e_.tags.list->first = TagManager_NewTextRun(EMSToMagicFonts(kEmsFormatDefault), hi, 2);
  e_.tags.list->runForm = 1;
  ASSERT_EQ(Editor_Message(&e_, kEditorNotify, kEditorNotifyActivate, 0), kEngineOk);
  ASSERT_EQ(Send(50), kEngineOk);
  EXPECT_EQ(Send(kEditorBackspaces, 2), kEngineOk);
  EXPECT_EQ(Send(kEditorInsertCharacter, 'x'), kEngineOk);
  // A softkey message carries a pointer to a number that starts at 0, so 2 is the third key. Its
  // command is set by hand because Open cleared the table.
  uint32_t third = 2;
  softkeys_[2].command = 10;
  EXPECT_EQ(Send(kEditorSoftkey, reinterpret_cast<uintptr_t>(&third)), kEngineOk);
  EXPECT_EQ(Text(), u"hi");
  EXPECT_EQ(Send(kEditorStartCopy), kEngineIdle);
  EXPECT_EQ(Send(kEditorPaste), kEngineIdle);
}

// The editor is preset but never set and has no tag queue. Messages that work on the message must
// answer kEngineRowNotServed and not follow a null queue, while a timer message is still accepted.
TEST_F(EditorTest, NoMessageYet) {
  Close();
  Editor_Preset(&e_, softkeys_);
  e_.mode = kEditorModeEditor;
  for (const uint32_t type : {11u, 14u, 15u, 18u, 31u, 46u, 68u, 69u}) {
    EXPECT_EQ(Send(type, 0), kEngineRowNotServed) << type;
  }
  EXPECT_EQ(Editor_Message(&e_, kEditorNotify, kEditorNotifyActivate, 0), kEngineRowNotServed);
  EXPECT_EQ(Send(kEditorTimer, 0), kEngineOk);
  // Puts a complete editor back for the Close in TearDown.
  Open(kEditorModeEditor);
}

// Key 2 holds "abc". The first press enters a, and the second, with the timer still running,
// replaces it by b, so two presses leave one character.
TEST_F(EditorTest, MultiTapKeysReplaceWhileTheTimerRuns) {
  EXPECT_EQ(Send(kEditorKeyPress, 2), kEngineOk);
  EXPECT_EQ(Send(kEditorKeyPress, 2), kEngineOk);
  EXPECT_EQ(Text(), u"b");
  // The key timer expires: the next press starts a new character.
  EXPECT_EQ(Send(kEditorTimer, e_.keyTimer), kEngineOk);
  EXPECT_EQ(e_.keyTimer, 0);
  EXPECT_EQ(Send(kEditorKeyPress, 2), kEngineOk);
  EXPECT_EQ(Text(), u"ba");
  // No timer message came after the last press, yet z is added behind a and does not replace it.
  // The character is in the low 16 bits of the data.
  EXPECT_EQ(Send(kEditorInsertCharacter, 0x10000 | u'z'), kEngineOk);
  EXPECT_EQ(Text(), u"baz");
}

// The cases build on each other, so their order counts. An accepted change gives (old & ~mask) |
// value: from 0x13, mask 3 with value 1 gives 0x10 | 1 = 0x11, then mask 16 with value 0 gives
// 0x01. The refused first case must leave the 0x03 it started from.
TEST_F(EditorTest, FormatChanges) {
  struct Case {
    uint8_t mask, value;
    EngineResult result;
    uint8_t format;
  } cases[] = {
      {8, 8, kEngineRefused, 0x03},
      {16, 16, kEngineOk, 0x13},
      {3, 1, kEngineOk, 0x11},
      {16, 0, kEngineOk, 0x01},
  };
  for (const Case& c : cases) {
    EditorFormatChange change{c.mask, c.value};
    EXPECT_EQ(Editor_Message(&e_, kEditorNotify, kEditorNotifyFormat, reinterpret_cast<uintptr_t>(&change)), c.result);
    uint8_t format = 0;
    EXPECT_EQ(Send(kEditorGetFormatting, reinterpret_cast<uintptr_t>(&format)), kEngineOk);
    // The cast makes the mask print as a number; a uint8_t would be streamed as a character.
    EXPECT_EQ(format, c.format) << int(c.mask);
  }
}

TEST_F(EditorTest, MessageSizeKeepsTheCursorAndBuildMakesPackets) {
  EXPECT_EQ(Type(u"hello"), kEngineOk);
  // The cursor is moved off the end first, because a cursor that the size query wrongly left at
  // the end would otherwise go unnoticed. Two moves back from behind "hello" leave it behind
  // "hel", position 3.
  EXPECT_EQ(Send(4), kEngineOk);
  EXPECT_EQ(Send(4), kEngineOk);
  uint16_t before = 0, after = 0;
  Send(kEditorCursorPosition, reinterpret_cast<uintptr_t>(&before));
  EditorSize size{};
  EXPECT_EQ(Send(kEditorMessageSize, 0), kEngineRowNotServed);
  EXPECT_EQ(Send(kEditorMessageSize, reinterpret_cast<uintptr_t>(&size)), kEngineOk);
  EXPECT_EQ(size.packets, 1);
  // Five characters fit into one packet, and the last packet's length is counted in characters.
  // The build below must come to the same length and the same coding as this query.
  EXPECT_EQ(size.lastLength, 5);
  Send(kEditorCursorPosition, reinterpret_cast<uintptr_t>(&after));
  EXPECT_EQ(after, before);
  EXPECT_EQ(before, 3);

  // The built packets belong to the caller until kEditorDestroyMessage gives them back. The TPDU
  // is written into the caller's own buffer, so it needs no release. The message in the editor
  // stays as it was.
  EditorBuild build{};
  EXPECT_EQ(Send(kEditorBuildMessage, reinterpret_cast<uintptr_t>(&build)), kEngineOk);
  ASSERT_NE(build.packets, nullptr);
  EXPECT_EQ(build.count, 1);
  EXPECT_EQ(build.packets->record.userDataLength, 5);
  EXPECT_EQ(build.packets->record.dataCoding, size.coding);
  uint8_t tpdu[176]{};
  EditorTpdu request{build.packets, tpdu};
  EXPECT_EQ(Send(kEditorBuildTpdu, reinterpret_cast<uintptr_t>(&request)), kEngineOk);
  EXPECT_EQ(Send(kEditorDestroyMessage, reinterpret_cast<uintptr_t>(build.packets)), kEngineOk);
  EXPECT_EQ(Text(), u"hello");
}

TEST_F(EditorTest, LongClearEmptiesTheComposer) {
  EXPECT_EQ(Type(u"hello"), kEngineOk);
  EXPECT_EQ(Picture(), kEngineOk);
  EXPECT_EQ(Send(kEditorCancelLong), kEngineOk);
  // A null cursor tag means the top of the message. Both pointers must be null together, or the
  // cursor would refer to a tag that is gone; typing x afterwards shows that the empty list still
  // takes text.
  EXPECT_EQ(e_.tags.list->first, nullptr);
  EXPECT_EQ(e_.tags.cursor.tag, nullptr);
  EXPECT_EQ(Text(), u"");
  EXPECT_EQ(Type(u"x"), kEngineOk);
  EXPECT_EQ(Text(), u"x");
}

// Selections: {cut, moves back before stopping, clipboard, text left}.
TEST_F(EditorTest, SelectionsCopyAndCutInMessageOrder) {
  // The selection starts at the end of "hello" and grows towards the front: two moves back take in
  // o, then l, and the clipboard must still read "lo". With no move the selection is empty and a
  // cut removes nothing.
  struct Case {
    bool cut;
    int back;
    std::u16string clipboard;
    std::u16string left;
  } cases[] = {
      {false, 2, u"lo", u"hello"},
      {true, 2, u"lo", u"hel"},
      {false, 0, u"", u"hello"},
      {true, 0, u"", u"hello"},
      {true, 5, u"hello", u""},
  };
  for (const Case& c : cases) {
    Close();
    Open(kEditorModeEditor);
    // The old content and the zeroed counter tell an empty selection that was written to the
    // clipboard from one that never touched it: with no moves "old" must be replaced by an empty
    // string.
    device_.clipboard = u"old";
    device_.clipboardWrites = 0;
    ASSERT_EQ(Type(u"hello"), kEngineOk);
    EXPECT_EQ(Send(c.cut ? kEditorStartCut : kEditorStartCopy), kEngineOk);
    EXPECT_EQ(e_.display.cursorMode, kCursorSelecting);
    // Keys, pastes and native inserts are refused while selecting.
    EXPECT_EQ(Send(kEditorPaste), kEngineIdle);
    NativeObject none{};
    EXPECT_EQ(Send(kEditorInsertNative, reinterpret_cast<uintptr_t>(&none)), kEngineIdle);
    // Unlike the paste and the native insert, the key press answers kEngineOk, so only the
    // unchanged text shows that it was ignored.
    EXPECT_EQ(Send(kEditorKeyPress, 2), kEngineOk);
    EXPECT_EQ(Text(), u"hello");
    for (int i = 0; i < c.back; ++i) EXPECT_EQ(Send(4), kEngineOk);
    EXPECT_EQ(Send(kEditorStopCutCopy), kEngineOk) << c.cut << c.back;
    EXPECT_GT(device_.clipboardWrites, 0);
    EXPECT_EQ(device_.clipboard, c.clipboard) << c.cut << c.back;
    EXPECT_EQ(Text(), c.left) << c.cut << c.back;
    EXPECT_EQ(e_.display.selecting, 0);
    EXPECT_EQ(e_.display.cursorMode, kCursorText);
  }
  // No selection is open after the loop, so ending one has nothing to do, by message or by direct
  // call.
  EXPECT_EQ(Send(kEditorStopCutCopy), kEngineIdle);
  EXPECT_EQ(Editor_EndSelection(&e_), kEngineIdle);
}

TEST_F(EditorTest, PasteTakesTheFormatOfTheTextAtTheCursor) {
  ASSERT_EQ(Send(kEditorInsertFormatting, 0x10 | kEmsFormatDefault), kEngineOk);
  ASSERT_EQ(Type(u"ab"), kEngineOk);
  const uint8_t format = e_.tags.cursor.tag->media.format;
  device_.clipboard = u"cd";
  EXPECT_EQ(Send(kEditorPaste), kEngineOk);
  EXPECT_EQ(Text(), u"abcd");
  // Every run is checked, so the test holds whether the paste joins the run at the cursor or makes
  // one of its own.
  for (const TInfo* t = e_.tags.list->first; t != nullptr; t = t->next) EXPECT_EQ(t->media.format, format);
}

TEST_F(EditorTest, PasteSplitsLinesAndIgnoresOneCharacter) {
  // A clipboard of a single character is accepted with kEngineOk but inserts nothing.
  device_.clipboard = u"x";
  EXPECT_EQ(Send(kEditorPaste), kEngineOk);
  EXPECT_EQ(Text(), u"");
  device_.clipboard = u"ab\ncd\nef";
  // Remembered so that the refreshes of the paste alone are counted. Three lines inserted must
  // cost one redraw, not three.
  const int refreshes = device_.refreshes;
  EXPECT_EQ(Send(kEditorPaste), kEngineOk);
  EXPECT_EQ(Text(), u"ab\ncd\nef");
  // Two line feeds split the eight characters into three runs, and the text read back above still
  // has both line feeds.
  EXPECT_EQ(TextTags(), 3);
  EXPECT_EQ(device_.refreshes - refreshes, 1);
  EXPECT_EQ(device_.scrollbarUpdates.back(), 3);
}

TEST_F(EditorTest, ObjectsInsertedWithTheirLimits) {
  static const uint8_t melody[] = "BEGIN:IMELODY";
  // sizeof counts the terminating NUL, so the object is 14 bytes: 13 characters and the zero.
  EditorObject sound{kEmsBaseUserSound, 7, 2, 0, 0, 0, 0, 0, sizeof melody, melody};
  EXPECT_EQ(Send(kEditorInsertObject, reinterpret_cast<uintptr_t>(&sound)), kEngineOk);
  ASSERT_NE(e_.tags.cursor.tag, nullptr);
  EXPECT_EQ(e_.tags.cursor.tag->media.dataLength, sizeof melody);
  // The tag must hold its own copy, so the caller's buffer may go away after the insert.
  EXPECT_NE(e_.tags.cursor.tag->media.data, melody);
  // Starts at a value the answer cannot be, so that a message which writes nothing fails the test.
  // Other tests use 9 in the same way.
  uint8_t count = 9;
  EXPECT_EQ(Send(kEditorObjects, reinterpret_cast<uintptr_t>(&count)), kEngineOk);
  EXPECT_EQ(count, 1);

  // Three frames of 16 by 16 at one bit are 3 * 32 = 96 bytes. The length field of the object is
  // 0, so the size must come from the frame count and the dimensions.
  static const uint8_t frames[3 * 32] = {1, 2, 3};
  EditorObject anim{kEmsBaseUserAnim, 0, 0, 1, 16, 16, 3, 200, 0, frames};
  EXPECT_EQ(Send(kEditorInsertObject, reinterpret_cast<uintptr_t>(&anim)), kEngineOk);
  const TInfo* tag = e_.tags.cursor.tag;
  EXPECT_EQ(tag->media.frames, 3);
  EXPECT_EQ(GetAnimDataSize(&tag->media), 96);
  EXPECT_EQ(tag->media.data[2], 3);

  // Text is no object: it has its own message, and this one must refuse it without reading the
  // null data pointer.
  EditorObject text{kEmsBaseText, 0, 0, 0, 0, 0, 0, 0, 0, nullptr};
  EXPECT_EQ(Send(kEditorInsertObject, reinterpret_cast<uintptr_t>(&text)), kEngineMediaNotSupported);
  EXPECT_EQ(Send(kEditorInsertObject, 0), kEngineRowNotServed);
}

TEST_F(EditorTest, NativeObjectsConverted) {
  // Each row gives the native type and number, the expected result and the tag's base and sub
  // type. A number out of range and an unknown type fail with different codes.
  struct Case {
    uint32_t type;
    uint8_t number;
    EngineResult result;
    uint8_t baseType;
    uint8_t subType;
  } cases[] = {
      {kNativePredefSound, 3, kEngineOk, kEmsBasePredefSound, 0},
      {kNativePredefSound, 10, kEngineRowNotServed, 0, 0},
      {kNativePredefAnim, 14, kEngineOk, kEmsBasePredefAnim, 0},
      {kNativePredefAnim, 15, kEngineRowNotServed, 0, 0},
      {kNativeBuiltinPicture, 14, kEngineRowNotServed, 0, 0},
      {kNativeCallerLogo, 0, kEngineOk, kEmsBasePicture, kEmsSubCallerLogo},
      {kNativeRingTone, 0, kEngineOk, kEmsBaseUserSound, kEmsSubRingTone},
      {kNativeVCard, 0, kEngineOk, kEmsBaseVCard, 0},
      {kNativeDataObject, 0, kEngineOk, kEmsBaseData, kEmsSubDataObject},
      {99, 0, kEngineBadMailboxKind, 0, 0},
  };
  static uint8_t pixels[32] = {0xAA};
  static uint8_t bytes[4] = {1, 2, 3, 4};
  for (const Case& c : cases) {
    // One media block serves all rows: it carries both pixels and binary data, so each conversion
    // finds the fields it reads. 16 by 16 at one bit matches the 32 bytes of pixels.
    EmsMedia media{};
    media.number = c.number;
    media.frames = 1;
    media.bitsPerPixel = 1;
    media.width = media.height = 16;
    media.data = pixels;
    media.dataLength = 4;
    media.binData = bytes;
    media.binLength = 4;
    NativeObjectEntry entry{c.type, kEmsControlNoForward, &media};
    TInfo* tag = nullptr;
    EXPECT_EQ(Editor_TagFromNative(&entry, &tag), c.result) << c.type;
    if (c.result != kEngineOk) {
      // A failed conversion must leave the pointer null, so there is nothing to release.
      EXPECT_EQ(tag, nullptr);
      continue;
    }
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->baseType, c.baseType) << c.type;
    EXPECT_EQ(tag->subType, c.subType) << c.type;
    EXPECT_EQ(tag->control, kEmsControlNoForward);
    // The converted tag is not in any list and belongs to the caller.
    DestroyTList(tag);
  }
  // Inserted through the client message; a forward-locked object makes
  // the message not forwardable.
  EmsMedia media{};
  media.binData = bytes;
  media.binLength = 4;
  NativeObject native{1, {{kNativeVCard, kEmsControlNoForward, &media}, {}}};
  EXPECT_EQ(Send(kEditorInsertNative, reinterpret_cast<uintptr_t>(&native)), kEngineOk);
  uint8_t forwardable = 9;
  EXPECT_EQ(Send(kEditorForwardable, reinterpret_cast<uintptr_t>(&forwardable)), kEngineOk);
  EXPECT_EQ(forwardable, 0);
}

// Cursor keys in editor mode over "one two": {type, cursor index after,
// -1 for the top}.
TEST_F(EditorTest, CursorKeysMoveByCharactersWordsAndEnds) {
  ASSERT_EQ(Type(u"one two"), kEngineOk);
  // Each step starts where the one before it ended, so the order is part of the test. The index is
  // that of the character before the cursor: in "one two" 6 is the last o, 3 the space. Message 6
  // thus goes from 6 to 3 and then to the top, while 7 at the top stays there.
  struct Step {
    uint32_t type;
    int index;
  } steps[] = {
      {6, 3},  {6, -1}, {7, -1}, {5, 0},  {7, 3},  {53, 4}, {4, 3},  {51, 2}, {57, 3}, {55, 2},
      {48, -1}, {50, 6}, {52, -1}, {54, 6}, {56, -1}, {58, 6},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(Send(step.type), kEngineOk) << step.type;
    const TagPosition& c = e_.tags.cursor;
    // The top has no tag, so the tag is tested before the index is read.
    EXPECT_EQ(c.tag == nullptr ? -1 : int(c.index), step.index) << step.type;
  }
}

// Editor-only moves do nothing in viewer mode; every move is refused with
// no mode.
TEST_F(EditorTest, ModesOfTheMoves) {
  // The mode is fixed when the editor is opened, so each check closes it and opens it anew.
  for (const uint32_t type : {6u, 7u, 52u, 54u}) {
    Close();
    Open(kEditorModeViewer);
    EXPECT_EQ(Send(type), kEngineOk) << type;
    Close();
    Open(kEditorModeNone);
    EXPECT_EQ(Send(type), kEngineRefused) << type;
  }
  // Runs on the editor that the last pass of the loop above left open with no mode.
  for (const uint32_t type : {4u, 5u, 8u, 9u, 47u, 48u, 49u, 50u}) {
    EXPECT_EQ(Send(type), kEngineRefused) << type;
  }
}

// The focused object described, extracted and counted; a played sound is
// marked and the viewer's focus moves on.
TEST_F(EditorTest, FocusedObjects) {
  static const uint8_t melody[] = "BEGIN:IMELODY";
  EditorObject sound{kEmsBaseUserSound, 255, 2, 0, 0, 0, 0, 0, sizeof melody, melody};
  ASSERT_EQ(Send(kEditorInsertObject, reinterpret_cast<uintptr_t>(&sound)), kEngineOk);
  // To the top and one step forward puts the cursor on the sound, the first tag.
  ASSERT_EQ(Send(48), kEngineOk);
  ASSERT_EQ(Send(5), kEngineOk);
  EditorFocusRequest request{0, 9, nullptr};
  // The editor creates the description and the caller gives it back with
  // kEditorDestroyFocusObject, which also clears the pointer, so the request can be used again.
  ASSERT_EQ(Send(kEditorGetFocusObject, reinterpret_cast<uintptr_t>(&request)), kEngineOk);
  ASSERT_NE(request.description, nullptr);
  EXPECT_EQ(request.description->type, kEmsBaseUserSound);
  EXPECT_EQ(request.description->kind, 2);
  EXPECT_EQ(request.description->length, sizeof melody);
  EXPECT_EQ(request.noForward, 0);
  EXPECT_EQ(Send(kEditorDestroyFocusObject, reinterpret_cast<uintptr_t>(&request)), kEngineOk);
  EXPECT_EQ(request.description, nullptr);
  // No sound at the same position.
  request.wantSound = 1;
  EXPECT_EQ(Send(kEditorGetFocusObject, reinterpret_cast<uintptr_t>(&request)), kEngineMediaNotSupported);
  EXPECT_EQ(request.description, nullptr);

  uint8_t count = 0;
  EXPECT_EQ(Send(kEditorCountFocus, reinterpret_cast<uintptr_t>(&count)), kEngineOk);
  EXPECT_EQ(count, 1);
  NativeObject native{};
  EXPECT_EQ(Send(kEditorExtractFocus, reinterpret_cast<uintptr_t>(&native)), kEngineOk);
  EXPECT_EQ(native.count, 1);
  EXPECT_EQ(native.entry[0].mediaType, kNativeMelody);

  EXPECT_EQ(Send(kEditorSoundFinished, 2), kEngineOk);
  EXPECT_EQ(e_.tags.list->first->media.number, kEditorSoundPlayed);

  // At the top nothing is focused.
  ASSERT_EQ(Send(48), kEngineOk);
  EXPECT_EQ(Send(kEditorExtractFocus, reinterpret_cast<uintptr_t>(&native)), kEngineIdle);
  EXPECT_EQ(Send(kEditorGetFocusObject, reinterpret_cast<uintptr_t>(&request)), kEngineMediaNotSupported);
}

// The cursor on an object keeps its rank over a size query; a smaller
// display lays the message out again with the cursor at its line's start.
TEST_F(EditorTest, SizeQueryOnAnObjectAndADisplaySizeChange) {
  ASSERT_EQ(Type(u"ab"), kEngineOk);
  ASSERT_EQ(Picture(), kEngineOk);
  // Kept as a pointer: after the size query the cursor must be on the very same tag, not merely on
  // one of the same kind.
  const TInfo* picture = e_.tags.cursor.tag;
  EditorSize size{};
  EXPECT_EQ(Send(kEditorMessageSize, reinterpret_cast<uintptr_t>(&size)), kEngineOk);
  EXPECT_EQ(size.packets, 1);
  EXPECT_EQ(e_.tags.cursor.tag, picture);

  ASSERT_EQ(Type(u" cdefghij klmno"), kEngineOk);
  const uint16_t before = e_.display.view.width;
  // The new area is 40 by 60 pixels, room for six characters of 6 pixels in a line, so the text
  // wraps into more lines. The editor learns of it through the message below; clearing the list
  // first leaves just that message's update to compare.
  device_.clientRect = DeviceRect{0, 0, 39, 59};
  device_.scrollbarUpdates.clear();
  EXPECT_EQ(Send(kEditorDisplaySize), kEngineOk);
  EXPECT_LT(e_.display.view.width, before);
  EXPECT_EQ(e_.display.view.step, e_.display.view.height / 5);
  EXPECT_EQ(device_.scrollbarUpdates, std::vector<int>{3});
  // The cursor went to its line's start and the text is whole.
  EXPECT_EQ(Text(), u"ab, cdefghij klmno");
  // The cursor was at the end of the text, so the start of its line must be further down than the
  // first line.
  EXPECT_GT(e_.display.cursor.line, 0);
  device_.clientRect = kClient;
}

// Through the engine's entry: the composer opens on the navigator, takes
// text, and the cursor blink is followed by the scroll bar's update.
TEST_F(EditorTest, ComposerThroughTheEntry) {
  // ClientInitApplication is given the same heap and sets up the memory itself, so the fixture's
  // editor and memory manager have to be shut down first.
  Close();
  MemMgr_Terminate();
  ASSERT_EQ(ClientInitApplication(0, 0, 0, 0, 8192 * 8, heap_.get()), kEngineOk);
  ASSERT_EQ(ClientProcessMessage(kClientOpenComposer, 0, 0), kEngineOk);
  Node* node = Navigator_Foreground();
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->row, kRowComposer);
  const std::u16string hi = u"hi";
  EditorText t{reinterpret_cast<const uint16_t*>(hi.c_str()), 0};
  EXPECT_EQ(ClientProcessMessage(kEditorInsertText, 0, reinterpret_cast<uintptr_t>(&t)), kEngineOk);
  uint32_t mode = 0;
  EXPECT_EQ(ClientProcessMessage(kEditorClientActive, 0, reinterpret_cast<uintptr_t>(&mode)), kEngineOk);
  EXPECT_EQ(mode, kEditorModeEditor);
  EXPECT_EQ(ClientProcessMessage(kEditorRedraw, 0, 0), kEngineOk);
  // The editor lies directly behind the Node header in the same block. The pointer is good only
  // while the node is on the navigator and must not be used after the pop.
  const auto* editor = reinterpret_cast<const Editor*>(reinterpret_cast<const uint8_t*>(node) + sizeof(Node));
  // A timer message carries the id of the timer that ran out, so the blink timer's own id is read
  // here and sent below.
  const uint8_t blink = editor->display.render.blinkTimer;
  ASSERT_NE(blink, 0);
  device_.scrollbarUpdates.clear();
  EXPECT_EQ(ClientProcessMessage(kEditorTimer, 0, blink), kEngineOk);
  EXPECT_EQ(device_.scrollbarUpdates, std::vector<int>{0});
  // A long clear empties it; back leaves the node.
  EXPECT_EQ(ClientProcessMessage(kEditorCancelLong, 0, 0), kEngineOk);
  EXPECT_EQ(editor->tags.list->first, nullptr);
  Navigator_Pop(1);
  EXPECT_EQ(Navigator_Foreground(), nullptr);
  // The pop must release the node, its editor and its tags, with no help from the test.
  EXPECT_EQ(MemMgr_BlockCount(), 0);
  Open(kEditorModeEditor);
}

// The node's own messages: the composer's softkeys (back, the action, the
// clear key's delete), the context, and the viewer's long clear leaving.
TEST_F(EditorTest, NodeSoftkeysContextAndLeaving) {
  Close();
  MemMgr_Terminate();
  ASSERT_EQ(ClientInitApplication(0, 0, 0, 0, 8192 * 8, heap_.get()), kEngineOk);
  ASSERT_EQ(ClientProcessMessage(kClientOpenComposer, 0, 0), kEngineOk);
  Node* node = Navigator_Foreground();
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(Editor_GetFocusObject(nullptr, nullptr), kEngineRowNotServed);
  NativeObject native{};
  // An empty composer has no focused object: the call succeeds and must set the count to 0. With a
  // null node it is refused.
  native.count = 9;
  EXPECT_EQ(Editor_GetFocusObject(node, &native), kEngineOk);
  EXPECT_EQ(native.count, 0);

  const std::u16string abc = u"abc";
  EditorText t{reinterpret_cast<const uint16_t*>(abc.c_str()), 0};
  ASSERT_EQ(ClientProcessMessage(kEditorInsertText, 0, reinterpret_cast<uintptr_t>(&t)), kEngineOk);
  // The third softkey of the composer deletes the character before the
  // cursor, also through client message 16; a fourth is refused.
  uint32_t number = 2;
  EXPECT_EQ(ClientProcessMessage(kEditorSoftkey, 0, reinterpret_cast<uintptr_t>(&number)), kEngineOk);
  // The data 0x101 deletes one character, not 257: after the softkey took c, this takes b and
  // leaves "a". Just the low byte acts as the count.
  EXPECT_EQ(ClientProcessMessage(kEditorBackspaces, 0, 0x101), kEngineOk);
  uint16_t buffer[8]{};
  EditorExtract x{buffer, 0, 8};
  ASSERT_EQ(ClientProcessMessage(kEditorExtractText, 0, reinterpret_cast<uintptr_t>(&x)), kEngineOk);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(buffer), x.count), u"a");
  number = 3;
  EXPECT_EQ(ClientProcessMessage(kEditorSoftkey, 0, reinterpret_cast<uintptr_t>(&number)), kEngineNoSoftkey);
  // Formatting by client message 19 and back by 20.
  EXPECT_EQ(ClientProcessMessage(kEditorInsertFormatting, 0, 0x12), kEngineOk);
  uint8_t format = 0;
  EXPECT_EQ(ClientProcessMessage(kEditorGetFormatting, 0, reinterpret_cast<uintptr_t>(&format)), kEngineOk);
  EXPECT_EQ(format, 0x12);

  device_.scrollbarUpdates.clear();
  EXPECT_EQ(ClientProcessMessage(kClientStoreContext, 0, 0), kEngineOk);
  // Storing and restoring together must bring a single scroll bar update.
  EXPECT_EQ(ClientProcessMessage(kClientRestoreContext, 0, 0), kEngineOk);
  EXPECT_EQ(device_.scrollbarUpdates, std::vector<int>{3});
  // The first softkey goes back: the composer leaves the stack.
  number = 0;
  EXPECT_EQ(ClientProcessMessage(kEditorSoftkey, 0, reinterpret_cast<uintptr_t>(&number)), kEngineOk);
  EXPECT_EQ(Navigator_Foreground(), nullptr);
  EXPECT_EQ(MemMgr_BlockCount(), 0);

  // The viewer: a long clear leaves it.
  TagQueue* tags = nullptr;
  ASSERT_EQ(TagQueue_Create(&tags), kEngineOk);
  // The global envelope is cleared before use so that nothing from an earlier message reaches the
  // viewer. The queue goes to the viewer with it.
  gClientEnvelope = Envelope{};
  gClientEnvelope.tags = tags;
  ASSERT_EQ(Navigator_Push(kRowViewer, reinterpret_cast<uintptr_t>(&gClientEnvelope), 0), kEngineOk);
  uint32_t mode = 0;
  EXPECT_EQ(ClientProcessMessage(kEditorClientActive, 0, reinterpret_cast<uintptr_t>(&mode)), kEngineOk);
  EXPECT_EQ(mode, kEditorModeViewer);
  EXPECT_EQ(ClientProcessMessage(kEditorInsertText, 0, reinterpret_cast<uintptr_t>(&t)), kEngineOk);
  // The insert answered kEngineOk, so the list itself is checked. This must come before the long
  // clear, which releases the queue and leaves tags dangling.
  EXPECT_EQ(tags->first, nullptr);
  EXPECT_EQ(ClientProcessMessage(kEditorCancelLong, 0, 0), kEngineOk);
  EXPECT_EQ(Navigator_Foreground(), nullptr);
  EXPECT_EQ(MemMgr_BlockCount(), 0);
  Open(kEditorModeEditor);
}

}  // namespace

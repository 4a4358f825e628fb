// The editor on the engine heap with the object manager over a test root:
// editing as event scripts (state, text, cursor and message size after
// each step), the multi-tap keys, the cut to the text limit, the timer
// slots and their ignored expiries, and the software timer table.
#include "libtessan/Mms/tsnmmslib/EV/EVMgr/evmgr.h"

#include <gtest/gtest.h>
#include <strings.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "libtessan/Mms/mmscommon/srce/om.h"
#include "libtessan/mmsctr/srce/image/mmsdal_image.h"
#include "tests/libtessan/Mms/tsnmmslib/EV/EVMgr/show_display.h"
#include "libtessan/Mms/tsnmmslib/Globals/tsnstr.h"
#include "libtessan/Mms/tsnmmslib/dal/dal_event.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"
#include "platform/fs/root_fs.h"
#include "tests/support/temp_root.h"

namespace {

struct Posted {
  uint32_t event;
  DalValue value;
};
std::vector<Posted> g_owner;
std::vector<std::pair<uint32_t, DalValue>> g_editorEvents;
std::vector<uint32_t> g_clipboard;
uint32_t g_nextTimer = 0;
std::vector<uint32_t> g_running;
// The answer of the stubbed timer stop. 1 means that the timer was still running; a test sets 0 to
// play a timer that had already run out.
int g_killAnswer = 1;

int OwnerRoutine(uint32_t event, uint16_t, DalValue value, EngineRequest*) {
  g_owner.push_back({event, value});
  return 0;
}

std::u16string U(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// A missing slide, text object or buffer gives an empty string, so a script can expect "" in
// states that have no text at all.
std::string Text(const SmilSlide* s) {
  std::string out;
  if (s == nullptr || s->text == nullptr || s->text->text == nullptr) return out;
  for (const uint16_t* p = s->text->text; *p != 0; ++p) out += static_cast<char>(*p);
  return out;
}

// Fixture with the editor on a real engine heap and object manager, over a temporary file root.
// The device is a set of stubs whose calls are recorded in the globals above, since the stubs
// capture nothing.
class Editor : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok()) << root_.error();
    g_owner.clear();
    g_editorEvents.clear();
    g_running.clear();
    g_nextTimer = 0;
    g_killAnswer = 1;
    g_TimerToBeIgnoredCount = 0;
    MmsDeviceOps ops;
    ops.mms3_201StriCmp = [](const char* a, const char* b) {
      return a == nullptr || b == nullptr ? 2 : strcasecmp(a, b) == 0 ? 0 : 1;
    };
    ops.DeviceMMSGetClientRect = [](MmsDeviceRect* r) { *r = MmsDeviceRect{0, 18, 127, 109}; };
    ops.DeviceGetMaximumCharsToDisplay = []() -> uint32_t { return kMmsMaxCharsToDisplay; };
    ops.DeviceMMSGetKeyTimerInterval = []() -> uint32_t { return 350; };
    // No real timer runs. The stub hands out ids from 1, leaving 0 for failure, and a test plays
    // an expiry by calling EVM_TimerHandler itself.
    ops.DeviceMMSCreateTimer = [](uint32_t, uint8_t, EngineRequest*) -> uint32_t {
      g_running.push_back(++g_nextTimer);
      return g_nextTimer;
    };
    ops.DeviceMMSKillTimer = [](uint32_t id) {
      std::erase(g_running, id);
      return g_killAnswer;
    };
    // Key 2 gives a, b, c in turn; a new key starts again at its first.
    ops.DeviceMMSGetNextChar = [](int key, int newKey) -> uint16_t {
      static int step = 0;
      // A new key resets the step to 0 and repeats move it on, so key 2 gives a, b, c and then a
      // again. Keys other than 2 start at d.
      step = newKey != 0 ? 0 : step + 1;
      return static_cast<uint16_t>((key == 2 ? 'a' : 'd') + step % 3);
    };
    ops.DeviceMMSCopyToClipboard = [](uint32_t length, const uint16_t* text) -> uint32_t {
      // The length counts bytes and a character has two, so "cd" arrives with length 4 and is
      // stored as two entries.
      g_clipboard.assign(text, text + length / 2);
      return 0;
    };
    mms_InstallDeviceOps(ops);
    MmsEngineLayers layers;
    layers.ev_handler = [](uint32_t event, uint16_t, DalValue value, void*) {
      g_editorEvents.emplace_back(event, value);
      return 0;
    };
    mms_InstallEngineLayers(layers);
    ASSERT_EQ(DAL_ApplicationInitialise(heap_.data(), kMmsClientHeapSize), 0);
    ASSERT_EQ(OM_Initialise(), ENoError);
    owner_.complete = OwnerRoutine;
  }
  void TearDown() override {
    // An editor that a test left open is closed while the object manager and the message queue
    // still exist. Pumping then delivers its closing messages before both are shut down.
    if (pEditor != nullptr) EV_Uninitialize();
    Pump();
    OM_Closedown();
    DAL_ApplicationUnInitialise();
    mms_InstallDeviceOps(MmsDeviceOps{});
  }
  static void Pump() {
    while (DAL_ProcessRTOSMessage(-1) == 1) {
    }
  }
  // An object manager id for a file of `size` bytes in the image folder.
  int32_t Image(const std::string& name, size_t size) {
    // The file is filled with the letter x and is no real picture or sound. Its type follows from
    // the name's extension, and its size is what the editor later adds to the message.
    std::ofstream(plat::fs::Map("/data/mms/mmsimage/" + name), std::ios::binary) << std::string(size, 'x');
    g_editorEvents.clear();
    const std::u16string n = U(name);
    EXPECT_EQ(EV_InsertObjectByName(7, reinterpret_cast<const uint16_t*>(n.c_str())), ENoError);
    Pump();
    // Anything but exactly one event makes the id unusable, and -1 lets the caller's ASSERT_GT
    // stop the test.
    if (g_editorEvents.size() != 1) return -1;
    return static_cast<int32_t>(g_editorEvents[0].second);
  }
  void NewSmil() {
    // A failing ASSERT leaves just this helper and not the test that called it, so the test would
    // go on without an editor.
    ASSERT_EQ(EV_CreateDocument(&owner_, 4, 0), 0u);
    ASSERT_NE(pEditor, nullptr);
  }

  handset_testing::TempRoot root_{"mms-ev-test", true};
  std::vector<uint32_t> heap_ = std::vector<uint32_t>(kMmsClientHeapSize / 4);
  EngineRequest owner_{};
};

// One step of a script: an event with its first parameter made at run
// time, the result, and the state, text, cursor and size after it.
struct Step {
  uint32_t event;
  // A function and not a value, because requests are allocated on the engine heap. The script
  // table is built before the steps run, and each request must be made just before the event that
  // hands it over.
  std::function<DalValue()> first;
  uint32_t result;
  int state;
  std::string text;
  int cursor;
  uint32_t size;
};

DalValue None() { return 0; }
std::function<DalValue()> Char(char c) {
  // The cast through unsigned char keeps characters above 127 from turning into huge values by
  // sign extension.
  return [c] { return static_cast<DalValue>(static_cast<unsigned char>(c)); };
}
std::function<DalValue()> NewSlide(uint32_t positionFlag = 0) {
  // The request carries its own release function, and the scripts don't free it after the
  // dispatch. The block count at the end of each script would show one left behind.
  return [positionFlag] {
    auto* q = static_cast<EvSlideRequest*>(MMS_MemMgr_Callocate(1, sizeof(EvSlideRequest)));
    q->release = MMS_MemMgr_Deallocate;
    // With a positionFlag of 0 the slide goes after the current one; with 1 it goes before it.
    q->duration = 5000;
    q->positionFlag = positionFlag;
    return reinterpret_cast<DalValue>(q);
  };
}
std::function<DalValue()> String(const std::string& s) {
  return [s] {
    auto* q = static_cast<EvStringRecord*>(MMS_MemMgr_Callocate(1, sizeof(EvStringRecord)));
    // The text is a block of its own, so it must be freed before the record that holds its
    // pointer.
    q->release = [](void* r) {
      MMS_MemMgr_Deallocate(static_cast<EvStringRecord*>(r)->text);
      MMS_MemMgr_Deallocate(r);
    };
    q->text = CreateString(static_cast<uint32_t>(s.size()));
    for (size_t i = 0; i < s.size(); ++i) q->text[i] = static_cast<unsigned char>(s[i]);
    // Bytes with the terminator: "hello" gives 2 * 5 + 2 = 12.
    q->byteLength = static_cast<uint32_t>(2 * s.size() + 2);
    return reinterpret_cast<DalValue>(q);
  };
}
std::function<DalValue()> Value(DalValue v) {
  return [v] { return v; };
}

// The message size is a sum that the scripts follow by hand: a base, a part for each slide, a part
// for each text object and two bytes for each character. One slide with "ab" is kNew + kSlide +
// kTextObj + 4.
constexpr uint32_t kNew = kMsgSizeNewSmil;
constexpr uint32_t kSlide = kMsgSizeSlide;
constexpr uint32_t kTextObj = kMsgSizeTextObject;

TEST_F(Editor, EditingScripts) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const std::string longText(40, 'w');
  // In these scripts state 0 has no slide, 1 an empty slide, 2 the cursor at the end of the text,
  // 3 the cursor before the end and 4 an open selection. In the cut of "hello" the cursor goes
  // from 5 to 3, the selection opens there and reaches 1, so "el" goes, "hlo" stays and the size
  // drops by 4.
  const std::vector<Case> cases = {
      {"typing two characters and one backspace",
       {{ETSN_InsertNewSlide, NewSlide(), 0, 1, "", 0, kNew + kSlide},
        {ETSN_Character, Char('a'), 0, 2, "a", 1, kNew + kSlide + kTextObj + 2},
        {ETSN_Character, Char('b'), 0, 2, "ab", 2, kNew + kSlide + kTextObj + 4},
        {ETSN_BackSpace, None, 0, 2, "a", 1, kNew + kSlide + kTextObj + 2}}},
      {"a backspace that empties the text takes the text object",
       {{ETSN_InsertNewSlide, NewSlide(), 0, 1, "", 0, kNew + kSlide},
        {ETSN_Character, Char('a'), 0, 2, "a", 1, kNew + kSlide + kTextObj + 2},
        {ETSN_BackSpace, None, 0, 1, "", 0, kNew + kSlide},
        {ETSN_BackSpace, None, 0, 1, "", 0, kNew + kSlide}}},
      {"a carriage return before a line feed is dropped",
       {{ETSN_InsertNewSlide, NewSlide(), 0, 1, "", 0, kNew + kSlide},
        {ETSN_Character, Char('x'), 0, 2, "x", 1, kNew + kSlide + kTextObj + 2},
        {ETSN_InsertString, String("a\r\nb"), 0, 2, "xa\nb", 4, kNew + kSlide + kTextObj + 8}}},
      {"a lone carriage return typed is a line feed",
       {{ETSN_InsertNewSlide, NewSlide(), 0, 1, "", 0, kNew + kSlide},
        {ETSN_Character, Char('\r'), 0, 2, "\n", 1, kNew + kSlide + kTextObj + 2}}},
      {"four line feeds into an empty text store one",
       {{ETSN_InsertNewSlide, NewSlide(), 0, 1, "", 0, kNew + kSlide},
        {ETSN_InsertString, String("\n\n\n\n"), 0, 2, "\n", 1, kNew + kSlide + kTextObj + 2}}},
      {"four line feeds after a letter store two",
       {{ETSN_InsertNewSlide, NewSlide(), 0, 1, "", 0, kNew + kSlide},
        {ETSN_Character, Char('a'), 0, 2, "a", 1, kNew + kSlide + kTextObj + 2},
        {ETSN_InsertString, String("\n\n\n\n"), 0, 2, "a\n\n", 3, kNew + kSlide + kTextObj + 6}}},
      {"cursor moves, a selection cut and pasted back",
       {{ETSN_InsertNewSlide, NewSlide(), 0, 1, "", 0, kNew + kSlide},
        {ETSN_InsertString, String("hello"), 0, 2, "hello", 5, kNew + kSlide + kTextObj + 10},
        {ETSN_CursorLeft, None, 0, 3, "hello", 4, kNew + kSlide + kTextObj + 10},
        {ETSN_CursorLeft, None, 0, 3, "hello", 3, kNew + kSlide + kTextObj + 10},
        {ETSN_EditSelectStart, None, 0, 4, "hello", 3, kNew + kSlide + kTextObj + 10},
        {ETSN_CursorLeft, None, 0, 4, "hello", 2, kNew + kSlide + kTextObj + 10},
        {ETSN_CursorLeft, None, 0, 4, "hello", 1, kNew + kSlide + kTextObj + 10},
        {ETSN_EditCut, None, 0, 3, "hlo", 1, kNew + kSlide + kTextObj + 6},
        {ETSN_CursorRight, None, 0, 3, "hlo", 2, kNew + kSlide + kTextObj + 6},
        {ETSN_CursorRight, None, 0, 2, "hlo", 3, kNew + kSlide + kTextObj + 6},
        {ETSN_CursorRight, None, 0, 2, "hlo", 3, kNew + kSlide + kTextObj + 6}}},
      {"a cut without a selected character only closes the selection",
       {{ETSN_InsertNewSlide, NewSlide(), 0, 1, "", 0, kNew + kSlide},
        {ETSN_Character, Char('a'), 0, 2, "a", 1, kNew + kSlide + kTextObj + 2},
        {ETSN_EditSelectStart, None, 0, 4, "a", 1, kNew + kSlide + kTextObj + 2},
        {ETSN_EditCut, None, 0, 2, "a", 1, kNew + kSlide + kTextObj + 2},
        {ETSN_EditCut, None, ENotSupported, 2, "a", 1, kNew + kSlide + kTextObj + 2}}},
      {"typing over a selection replaces it",
       {{ETSN_InsertNewSlide, NewSlide(), 0, 1, "", 0, kNew + kSlide},
        {ETSN_InsertString, String("abc"), 0, 2, "abc", 3, kNew + kSlide + kTextObj + 6},
        {ETSN_EditSelectStart, None, 0, 4, "abc", 3, kNew + kSlide + kTextObj + 6},
        {ETSN_CursorLeft, None, 0, 4, "abc", 2, kNew + kSlide + kTextObj + 6},
        {ETSN_CursorLeft, None, 0, 4, "abc", 1, kNew + kSlide + kTextObj + 6},
        {ETSN_Character, Char('z'), 0, 2, "az", 2, kNew + kSlide + kTextObj + 4}}},
      {"slides: next on the last gives 59, a deleted slide gives its size back",
       {{ETSN_InsertNewSlide, NewSlide(), 0, 1, "", 0, kNew + kSlide},
        {ETSN_Character, Char('a'), 0, 2, "a", 1, kNew + kSlide + kTextObj + 2},
        {ETSN_InsertNewSlide, NewSlide(), 0, 1, "", 0, kNew + 2 * kSlide + kTextObj + 2},
        {ETSN_NextSlide, None, ENoNextSlide, 1, "", 0, kNew + 2 * kSlide + kTextObj + 2},
        {ETSN_PreviousSlide, None, 0, 3, "a", 0, kNew + 2 * kSlide + kTextObj + 2},
        {ETSN_PreviousSlide, None, ENoPreviousSlide, 3, "a", 0, kNew + 2 * kSlide + kTextObj + 2},
        {ETSN_DeleteSlide, None, 0, 1, "", 0, kNew + kSlide},
        {ETSN_DeleteSlide, None, 0, 0, "", 0, kNew},
        {ETSN_Character, Char('a'), ENotSupported, 0, "", 0, kNew}}},
      {"delete all empties the slide",
       {{ETSN_InsertNewSlide, NewSlide(), 0, 1, "", 0, kNew + kSlide},
        {ETSN_InsertString, String(longText), 0, 2, longText, 40, kNew + kSlide + kTextObj + 80},
        {ETSN_DeleteAll, None, 0, 1, "", 0, kNew + kSlide}}},
      {"text format and colours need a text object",
       {{ETSN_InsertNewSlide, NewSlide(), 0, 1, "", 0, kNew + kSlide},
        {ETSN_SetTextFormat, Value(0x14), EObjectNotFound, 1, "", 0, kNew + kSlide},
        {ETSN_SetTextForegroundColour, Value(0xF800), EObjectNotFound, 1, "", 0, kNew + kSlide},
        {ETSN_SetTextDefaultColours, None, EObjectNotFound, 1, "", 0, kNew + kSlide},
        {ETSN_Character, Char('a'), 0, 2, "a", 1, kNew + kSlide + kTextObj + 2},
        {ETSN_SetTextFormat, Value(0x14), 0, 2, "a", 1, kNew + kSlide + kTextObj + 2},
        {ETSN_SetTextBackgroundColour, Value(0x001F), 0, 2, "a", 1, kNew + kSlide + kTextObj + 2}}},
      {"the ignored input settings change nothing",
       {{ETSN_SetInputMode, Value(3), 0, 0, "", 0, kNew},
        {ETSN_P9_Next, None, ENotSupported, 0, "", 0, kNew},
        {ETSN_InsertNewSlide, NewSlide(), 0, 1, "", 0, kNew + kSlide},
        {ETSN_P9_Next, None, 0, 1, "", 0, kNew + kSlide}}},
      {"saving an empty message",
       {{ETSN_SaveMsg, None, EEmptyMessage, 0, "", 0, kNew}}},
      {"events beyond the table",
       {{ETSN_SetTextDefaultColours + 1, None, ECriticalError, 0, "", 0, kNew},
        {0xC0FF, None, ECriticalError, 0, "", 0, kNew}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Counted before the editor exists, so the comparison at the end covers the editor, its
    // document and the requests handed over by the steps.
    const uint32_t blocks = MMS_MemMgr_UsedList().blocks;
    NewSmil();
    int n = 0;
    for (const Step& s : c.steps) {
      SCOPED_TRACE("step " + std::to_string(++n));
      // The request is made here, inside the call, and belongs to the editor from then on.
      EXPECT_EQ(EvmDispatchToStateTable(s.event, s.first(), 0), s.result);
      EXPECT_EQ(pEditor->state, static_cast<uint32_t>(s.state));
      // Fetched again after each step, because the step may have added, changed or deleted the
      // current slide.
      const SmilSlide* slide = EvCurrentSlide(pEditor);
      EXPECT_EQ(Text(slide), s.text);
      if (slide != nullptr && slide->text != nullptr) {
        EXPECT_EQ(slide->text->charCount, static_cast<int16_t>(s.text.size()));
        // byteCount is the capacity of the buffer in bytes and may be larger than the text needs,
        // hence at least and not equal.
        EXPECT_GE(slide->text->byteCount, 2 * s.text.size());
      }
      EXPECT_EQ(pEditor->cursor.position, s.cursor);
      EXPECT_EQ(pEditor->messageSize, s.size);
    }
    EXPECT_EQ(EV_Uninitialize(), 0u);
    // ETSN_End reaches the owner through the message queue, so the queue must be emptied before
    // the event and the block count are checked.
    Pump();
    ASSERT_FALSE(g_owner.empty());
    EXPECT_EQ(g_owner.back().event, ETSN_End);
    g_owner.clear();
    EXPECT_EQ(MMS_MemMgr_UsedList().blocks, blocks) << "blocks left on the engine heap";
  }
  // The last script has closed its editor, so a further close is refused.
  EXPECT_EQ(EV_Uninitialize(), EEditorUninitialised);
}

TEST_F(Editor, ACutSelectionGoesToTheClipboard) {
  NewSmil();
  EvmDispatchToStateTable(ETSN_InsertNewSlide, NewSlide()(), 0);
  EvmDispatchToStateTable(ETSN_InsertString, String("abcd")(), 0);
  EvmDispatchToStateTable(ETSN_EditSelectStart, 0, 0);
  EvmDispatchToStateTable(ETSN_CursorLeft, 0, 0);
  EvmDispatchToStateTable(ETSN_CursorLeft, 0, 0);
  EXPECT_EQ(EvmDispatchToStateTable(ETSN_EditCopy, 0, 0), 0u);
  // The cursor moved from 4 to 2 with the selection open, which selects "cd". The copy leaves the
  // text alone and closes the selection; state 3 fits a cursor at 2 of 4.
  EXPECT_EQ(g_clipboard, (std::vector<uint32_t>{'c', 'd'}));
  EXPECT_EQ(Text(EvCurrentSlide(pEditor)), "abcd");
  EXPECT_EQ(pEditor->state, 3u);
}

TEST_F(Editor, ANewSlideBeforeTheFirstBecomesTheHead) {
  NewSmil();
  ASSERT_EQ(EvmDispatchToStateTable(ETSN_InsertNewSlide, NewSlide()(), 0), 0u);
  // The list node is kept to check identity later: inserting in front must relink this node and
  // not build a new one for the old slide.
  LLNode* first = pEditor->cursor.slide;
  EXPECT_EQ(pEditor->slideNumber, 1);
  ASSERT_EQ(EvmDispatchToStateTable(ETSN_InsertNewSlide, NewSlide(1)(), 0), 0u);
  // The new slide takes over number 1 as the current one, and the old first slide becomes number
  // 2.
  EXPECT_EQ(pEditor->slideNumber, 1);
  EXPECT_EQ(pEditor->tree->doc->slideList, pEditor->cursor.slide);
  EXPECT_EQ(GetNextLLNode(pEditor->cursor.slide), first);
  EXPECT_EQ(pEditor->tree->doc->slideCount, 2);
  ASSERT_EQ(EvmDispatchToStateTable(ETSN_NextSlide, 0, 0), 0u);
  EXPECT_EQ(pEditor->slideNumber, 2);
  EXPECT_EQ(pEditor->cursor.slide, first);
  // A third after the current one.
  ASSERT_EQ(EvmDispatchToStateTable(ETSN_InsertNewSlide, NewSlide()(), 0), 0u);
  EXPECT_EQ(pEditor->slideNumber, 3);
  EXPECT_EQ(GetPrevLLNode(pEditor->cursor.slide), first);
}

TEST_F(Editor, AnImageOnTwoSlidesIsCountedOnce) {
  const int32_t pic = Image("p.jpg", 1000);
  ASSERT_GT(pic, 0);
  NewSmil();
  const uint32_t base = kNew + kSlide;
  EvmDispatchToStateTable(ETSN_InsertNewSlide, NewSlide()(), 0);
  ASSERT_EQ(EvmDispatchToStateTable(ETSN_InsertObject, static_cast<DalValue>(pic), 0), 0u);
  // The file's 1000 bytes and the fixed part for a media object are added once. The second slide
  // with the same id below adds kSlide alone.
  EXPECT_EQ(pEditor->messageSize, base + 1000 + kMsgSizeMediaObject);
  EXPECT_EQ(pEditor->state, 2u);
  EXPECT_EQ(pEditor->objectOrder, 2u);
  EvmDispatchToStateTable(ETSN_InsertNewSlide, NewSlide()(), 0);
  ASSERT_EQ(EvmDispatchToStateTable(ETSN_InsertObject, static_cast<DalValue>(pic), 0), 0u);
  EXPECT_EQ(pEditor->messageSize, base + kSlide + 1000 + kMsgSizeMediaObject);
  ASSERT_EQ(EvmDispatchToStateTable(ETSN_DeleteObject, 1, 0), 0u);
  // The size stays, because the first slide still uses the picture. Taking it off now would make
  // the message look 1000 bytes too small.
  EXPECT_EQ(pEditor->messageSize, base + kSlide + 1000 + kMsgSizeMediaObject);
  EXPECT_EQ(pEditor->state, 1u);
  EXPECT_EQ(pEditor->imageLayoutState, kDmImageLaidOut) << "the redraw took the removal";
  // The last holder gives the size back.
  ASSERT_EQ(EvmDispatchToStateTable(ETSN_PreviousSlide, 0, 0), 0u);
  ASSERT_EQ(EvmDispatchToStateTable(ETSN_DeleteObject, 1, 0), 0u);
  EXPECT_EQ(pEditor->messageSize, base + kSlide);
  // A file of another type is not an object a slide holds.
  std::ofstream(plat::fs::Map("/data/mms/mmsimage/n.txt"), std::ios::binary) << "text";
  const std::u16string n = u"n.txt";
  g_editorEvents.clear();
  ASSERT_EQ(EV_InsertObjectByName(7, reinterpret_cast<const uint16_t*>(n.c_str())), ENoError);
  Pump();
  ASSERT_EQ(g_editorEvents.size(), 1u);
  // The object manager gives an id to the text file too, so the refusal comes from the editor,
  // which looks at the object's type on insertion.
  EXPECT_EQ(EvmDispatchToStateTable(ETSN_InsertObject, g_editorEvents[0].second, 0), ENotSupported);
}

TEST_F(Editor, SavingShrinksTheBuffersAndBuildsOneSequence) {
  NewSmil();
  EvmDispatchToStateTable(ETSN_InsertNewSlide, NewSlide()(), 0);
  EvmDispatchToStateTable(ETSN_Character, 'a', 0);
  EvmDispatchToStateTable(ETSN_InsertNewSlide, NewSlide()(), 0);
  EvmDispatchToStateTable(ETSN_Character, 'b', 0);
  // The backspace leaves the second slide without text, so the save has one slide with a text and
  // one without.
  EvmDispatchToStateTable(ETSN_BackSpace, 0, 0);
  ASSERT_EQ(EvmDispatchToStateTable(ETSN_SaveMsg, 0, 0), 0u);
  const SmilDoc* d = pEditor->tree->doc;
  const auto* first = static_cast<const SmilSlide*>(RetrieveInfoLLNode(d->slideList));
  ASSERT_NE(first->text, nullptr);
  // Typing leaves spare room in the buffer. Saving cuts it down to the 2 bytes of "a", since the
  // terminator isn't part of the count.
  EXPECT_EQ(first->text->byteCount, 2u);
  ASSERT_NE(d->seqList, nullptr);
  const auto* seq = static_cast<const SmilSeqDescp*>(RetrieveInfoLLNode(d->seqList));
  EXPECT_EQ(seq->firstSlide, 1);
  // Both slides, the empty one included, are covered by a single sequence that starts at slide 1
  // and runs once.
  EXPECT_EQ(seq->slideCount, 2);
  EXPECT_EQ(seq->repeatCount, 1);
  EXPECT_EQ(GetNextLLNode(d->seqList), nullptr);
}

TEST_F(Editor, MultiTapRepeatsReplaceAndTheIntervalEndsTheCharacter) {
  NewSmil();
  EvmDispatchToStateTable(ETSN_InsertNewSlide, NewSlide()(), 0);
  ASSERT_EQ(EvmDispatchToStateTable(ETSN_KeyPressed, 2, 0), 0u);
  EXPECT_EQ(Text(EvCurrentSlide(pEditor)), "a");
  const uint32_t first = pEditor->multiTap.timerId;
  EXPECT_NE(first, 0u);
  // A second press within the interval replaces the character in place, a by b, so the cursor
  // stays at 1.
  ASSERT_EQ(EvmDispatchToStateTable(ETSN_KeyPressed, 2, 0), 0u);
  EXPECT_EQ(Text(EvCurrentSlide(pEditor)), "b");
  EXPECT_EQ(pEditor->cursor.position, 1);
  // The running timer was stopped for the second press.
  EXPECT_EQ(std::count(g_running.begin(), g_running.end(), first), 0);
  // The interval runs out: the next press of the same key is a new character.
  const uint32_t timer = pEditor->multiTap.timerId;
  // Plays the expiry that the stubbed timer doesn't deliver by itself. The timer's own block goes
  // in as the request, the way the running timer would hand it back.
  EVM_TimerHandler(ETSN_Timer, 0, timer, reinterpret_cast<EngineRequest*>(pEditor->multiTap.timerBlock));
  // 255 stands for no key, so the next press can't match the last one and starts a new character
  // even on the same key.
  EXPECT_EQ(pEditor->multiTap.lastKey, 255);
  EXPECT_EQ(pEditor->multiTap.timerId, 0u);
  ASSERT_EQ(EvmDispatchToStateTable(ETSN_KeyPressed, 2, 0), 0u);
  EXPECT_EQ(Text(EvCurrentSlide(pEditor)), "ba");
  // Another key ends the pending character at once, without an expiry between. Three stored
  // characters make the 6 bytes checked below; the replaced a isn't counted.
  ASSERT_EQ(EvmDispatchToStateTable(ETSN_KeyPressed, 3, 0), 0u);
  EXPECT_EQ(Text(EvCurrentSlide(pEditor)), "bad");
  EXPECT_EQ(pEditor->messageSize, kNew + kSlide + kTextObj + 6);
}

TEST_F(Editor, OpenedTextsAreCutToTheLimitAndNormalised) {
  NewSmil();
  EvmDispatchToStateTable(ETSN_InsertNewSlide, NewSlide()(), 0);
  std::string big(6000, 'q');
  // The lone carriage return lies inside the 5120 characters that survive the cut. It has to come
  // out as a line feed in the same place without changing the count.
  big[5118] = '\r';
  EvmDispatchToStateTable(ETSN_InsertString, String(big)(), 0);
  SmilTextObject* t = EvCurrentSlide(pEditor)->text;
  // Inserting doesn't apply the limit: all 6000 characters are held until the call below cuts
  // them.
  ASSERT_EQ(t->charCount, 6000);
  ASSERT_EQ(OptimizeNewlineCharForAllSlide(pEditor), 0u);
  EXPECT_EQ(t->charCount, 5120);
  EXPECT_EQ(MMS_GetStringChars(t->text), 5120u);
  EXPECT_EQ(t->byteCount, 2u * 5120);
  EXPECT_EQ(t->text[5118], '\n');
  // Still a working text: typing at the end grows it again.
  pEditor->cursor.position = 5120;
  // The cursor and the state are set by hand to the end of the shortened text, because the
  // insertion had left the cursor beyond it.
  pEditor->state = 2;
  EXPECT_EQ(EvmDispatchToStateTable(ETSN_Character, 'e', 0), 0u);
  // Typing can go past 5120, and the buffer, cut to its exact size above, has to grow for it.
  EXPECT_EQ(t->charCount, 5121);
}

TEST_F(Editor, TextBufferPrimitives) {
  uint16_t* b = nullptr;
  uint32_t cap = 0;
  const std::u16string abc = u"abc";
  // A null buffer with capacity 0 is a valid start. The functions take the addresses of both,
  // because growing may replace the buffer. The capacity counts bytes without the terminator, 6
  // for "abc".
  ASSERT_EQ(InsertBufferAt(&b, &cap, reinterpret_cast<const uint16_t*>(abc.c_str()), 6, 0), 0u);
  EXPECT_EQ(cap, 6u);
  ASSERT_EQ(InsertCharAt(&b, &cap, 'X', 1), 0u);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(b)), u"aXbc");
  // One more character needs 8 bytes but the capacity rises by 100, from 6 to 106, so the next
  // insertions find room. The 14 bytes of "aXbcabc" are one such case.
  EXPECT_EQ(cap, 106u);
  ASSERT_EQ(InsertBufferAt(&b, &cap, reinterpret_cast<const uint16_t*>(abc.c_str()), 6, 4), 0u);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(b)), u"aXbcabc");
  ReplaceCharacter(b, 'Y', 1);
  ReplaceCharacter(b, 'Z', 7);  // beyond the text: nothing
  DeleteCharAt(b, 0);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(b)), u"Ybcabc");
  uint16_t moved[8] = {};
  // The two characters are moved and not copied: they end up in the destination, and the source
  // closes up from "Ybcabc" to "cabc".
  ASSERT_EQ(MoveNCharacters(moved, b, 2), 0u);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(moved)), u"Yb");
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(b)), u"cabc");
  ASSERT_EQ(OptimizeBuffer(&b, &cap), 0u);
  EXPECT_EQ(cap, 8u);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(b)), u"cabc");
  b[0] = 0;
  // An empty text keeps no buffer at all: it is dropped, and the pointer and the capacity are both
  // cleared.
  ASSERT_EQ(OptimizeBuffer(&b, &cap), 0u);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(cap, 0u);
}

TEST_F(Editor, StoppedTimersWhoseExpiryIsOnItsWayAreIgnored) {
  NewSmil();
  ASSERT_EQ(EvStartTimer(pEditor, kTimerTextEnd, 3000), 0u);
  // The block and the id are noted first, since stopping clears the slot and the late expiry still
  // needs both.
  EvRequest* block = pEditor->timers[kTimerTextEnd].block;
  const uint32_t id = pEditor->timers[kTimerTextEnd].id;
  g_killAnswer = 0;  // it had already run out
  StopAndFreeAllTimers(pEditor);
  // The failed stop means that an expiry is still on its way, so one expiry is noted to be
  // ignored. The handler below takes the count back to 0 and nothing reaches the owner.
  EXPECT_EQ(g_TimerToBeIgnoredCount, 1u);
  EXPECT_EQ(pEditor->timers[kTimerTextEnd].id, 0u);
  // The expiry that was on its way takes its block and is dropped.
  EXPECT_EQ(EVM_TimerHandler(ETSN_Timer, 0, id, reinterpret_cast<EngineRequest*>(block)), 0);
  EXPECT_EQ(g_TimerToBeIgnoredCount, 0u);
  Pump();
  EXPECT_TRUE(g_owner.empty());
  // The automatic scroll's stop raises nothing.
  uint32_t scroll = 9;
  // The stub still answers 0 here, but the 1 passed for the scroll timer keeps the count from
  // rising.
  StopTimer(&scroll, 1);
  EXPECT_EQ(g_TimerToBeIgnoredCount, 0u);
}

TEST_F(Editor, AnExpiryAfterTheEditorIsGoneIsAnsweredWithAnError) {
  NewSmil();
  ASSERT_EQ(EvStartTimer(pEditor, kTimerSlide, 3000), 0u);
  EvRequest* block = pEditor->timers[kTimerSlide].block;
  // Emptying the slot models an expiry already taken from it. Otherwise closing the editor would
  // deal with the block too, and the handler below would be given memory already freed.
  pEditor->timers[kTimerSlide].block = nullptr;  // the expiry owns it now
  pEditor->timers[kTimerSlide].id = 0;
  EV_Uninitialize();
  Pump();
  // Drops the ETSN_End of the closed editor, so the late expiry's answer is the single event left
  // to check.
  g_owner.clear();
  EVM_TimerHandler(ETSN_Timer, 0, 1, reinterpret_cast<EngineRequest*>(block));
  Pump();
  ASSERT_EQ(g_owner.size(), 1u);
  EXPECT_EQ(g_owner[0].event, ETSN_OpError);
  EXPECT_EQ(g_owner[0].value, 0x0800003Eu);
}

TEST_F(Editor, AFullTimerPoolGives61) {
  NewSmil();
  // Copies the operations now installed and replaces one, so that the other stubs keep working.
  // The later tests that change an operation do the same.
  MmsDeviceOps ops = mms_DeviceOps();
  ops.DeviceMMSCreateTimer = [](uint32_t, uint8_t, EngineRequest*) -> uint32_t { return 0; };
  mms_InstallDeviceOps(ops);
  EXPECT_EQ(EvStartTimer(pEditor, kTimerImageBegin, 400), ETimerCreationFail);
  // A failed start leaves neither a block nor an id in the slot, so code that stops timers later
  // finds nothing there.
  EXPECT_EQ(pEditor->timers[kTimerImageBegin].block, nullptr);
  EXPECT_EQ(pEditor->timers[kTimerImageBegin].id, 0u);
}

TEST_F(Editor, EndTimersAreLengthenedByTheImageRenderDelay) {
  NewSmil();
  ImageTiming t{0, 700, 1};
  ASSERT_EQ(EvStartTimer(pEditor, kTimerTextEnd, 1000), 0u);
  // The picture took 700 to render and the end timer had no extension yet, so it is started again
  // and remembers the 700. The second call finds that same 700 already granted and lets the timer
  // end, which keeps the extension from repeating for ever.
  EXPECT_EQ(EVM_ExtendTimer(pEditor, &t, kTimerTextEnd), ETimerExtended);
  EXPECT_NE(pEditor->timers[kTimerTextEnd].id, 0u);
  EXPECT_EQ(pEditor->timers[kTimerTextEnd].extended, 700u);
  // Already lengthened by as much: the expiry stands.
  EXPECT_EQ(EVM_ExtendTimer(pEditor, &t, kTimerTextEnd), ETimerComplete);
  EXPECT_EQ(pEditor->timers[kTimerTextEnd].id, 0u);
  ImageTiming inactive{0, 0, 3};
  ASSERT_EQ(EvStartTimer(pEditor, kTimerAudioEnd, 1000), 0u);
  EXPECT_EQ(EVM_ExtendTimer(pEditor, &inactive, kTimerAudioEnd), ETimerComplete);
}

TEST_F(Editor, CreateDocumentKindsAndASecondEditor) {
  EXPECT_EQ(EV_CreateDocument(&owner_, 3, 0), EInvalidMsgTreeType);
  ASSERT_NE(pEditor, nullptr) << "an initialised editor stays";
  // The refused kind 3 still left an initialised editor behind, so a valid create is busy until
  // EV_Uninitialize has run.
  EXPECT_EQ(EV_CreateDocument(&owner_, 4, 0), EClientBusy);
  EXPECT_EQ(EV_Uninitialize(), 0u);
  NewSmil();
  EXPECT_EQ(pEditor->messageSize, kMsgSizeNewSmil);
  EXPECT_EQ(pEditor->suspended, 1u);
  EXPECT_EQ(pEditor->state, 0u);
  EXPECT_EQ(pEditor->lastEvent, ETSN_CursorUp);
  const SmilDoc* d = pEditor->tree->doc;
  EXPECT_EQ(d->text.height, d->rootHeight / 2);
  // The picture gets what the halved text area leaves over, so an odd height loses no line: 91
  // would give 45 and 46.
  EXPECT_EQ(d->image.height, d->rootHeight - d->rootHeight / 2);
  EXPECT_EQ(EV_CreateDocument(&owner_, 4, 0), EClientBusy);
}

TEST(SoftwareTimers, TheTableOfTenInStepsOf10Ms) {
  // The timer table is global, so each slot is freed before and after the test. The ids checked
  // below depend on starting with an empty table.
  for (uint32_t n = 1; n <= kTimTimers; ++n) TIM_KillTimer(n);
  EXPECT_EQ(TIM_CreateTimer(30, 0), 1u);
  EXPECT_EQ(TIM_CreateTimer(20, 1), 2u);
  // Ids are slot numbers from 1, the lowest free slot first. With all ten in use the next create
  // gives 0.
  for (int i = 3; i <= kTimTimers; ++i) EXPECT_EQ(TIM_CreateTimer(1000, 0), static_cast<uint32_t>(i));
  EXPECT_EQ(TIM_CreateTimer(1000, 0), 0u);
  // Each check counts as 10 ms and returns the id of a timer that ran out, or 0. The one-shot of
  // 30 ms appears at the third call, and the repeating one of 20 ms at the second and the fourth.
  EXPECT_EQ(TIM_CheckTimers(), 0u);  // 10 ms
  EXPECT_EQ(TIM_CheckTimers(), 2u);  // 20 ms: the repeating one
  EXPECT_EQ(TIM_CheckTimers(), 1u);  // 30 ms: the one-shot, freed
  EXPECT_EQ(TIM_CheckTimers(), 2u);  // 40 ms
  // Slot 1 became free when its one-shot ran out, so it is handed out again.
  EXPECT_EQ(TIM_CreateTimer(10, 0), 1u);
  TIM_KillTimer(2);
  EXPECT_EQ(TIM_CheckTimers(), 1u);
  for (uint32_t n = 1; n <= kTimTimers; ++n) TIM_KillTimer(n);
}

}  // namespace

namespace {

struct Played {
  int type;
  uint32_t length;
};
std::vector<Played> g_played;
std::vector<uint8_t> g_cancelled;

TEST_F(Editor, TheSlidesSoundPlaysQueuesStopsAndReportsAFailure) {
  const int32_t clip = Image("clip.amr", 400);
  ASSERT_GT(clip, 0);
  g_played.clear();
  g_cancelled.clear();
  MmsDeviceOps ops = mms_DeviceOps();
  ops.DeviceMMSPlayMelody = [](int type, const uint8_t*, uint32_t length, EngineRequest*) -> uint8_t {
    g_played.push_back({type, length});
    // The handle is the number of melodies started so far, so the first has handle 1. That is the
    // value the cancel must bring back later.
    return static_cast<uint8_t>(g_played.size());
  };
  ops.DeviceMMSCancelMelody = [](uint8_t handle) { g_cancelled.push_back(handle); };
  mms_InstallDeviceOps(ops);
  NewSmil();
  EvmDispatchToStateTable(ETSN_InsertNewSlide, NewSlide()(), 0);
  ASSERT_EQ(EvmDispatchToStateTable(ETSN_InsertObject, static_cast<DalValue>(clip), 0), 0u);
  ASSERT_NE(EvCurrentSlide(pEditor)->sound, nullptr);
  pEditor->mode = 1;
  // The request is set by hand before each call: 0 asks for a start and 2 for a stop.
  // VM_PlayMelody leaves 1 once the start has been taken.
  pEditor->melodyRequest = 0;
  ASSERT_EQ(VM_PlayMelody(pEditor), 0u);
  ASSERT_EQ(g_played.size(), 1u);
  EXPECT_EQ(g_played[0].type, 10);
  EXPECT_EQ(g_played[0].length, 400u);
  EXPECT_EQ(pEditor->melody.playing, 1);
  EXPECT_EQ(pEditor->melodyRequest, 1u);
  // A second start while it plays is queued; a stop drops the queued one.
  pEditor->melodyRequest = 0;
  ASSERT_EQ(VM_PlayMelody(pEditor), 0u);
  // The device isn't called again, because a melody is still playing; the new one waits in the
  // queued slot.
  EXPECT_EQ(g_played.size(), 1u);
  ASSERT_NE(pEditor->melody.queued, nullptr);
  pEditor->melodyRequest = 2;
  ASSERT_EQ(VM_PlayMelody(pEditor), 0u);
  EXPECT_EQ(pEditor->melody.queued, nullptr);
  // The stop used itself up on the queued melody, so the one in play goes on. It takes a second
  // stop to cancel that one.
  EXPECT_TRUE(g_cancelled.empty());
  // Without a queued one the stop cancels the melody in play.
  pEditor->melodyRequest = 2;
  ASSERT_EQ(VM_PlayMelody(pEditor), 0u);
  EXPECT_EQ(g_cancelled, std::vector<uint8_t>{1});
  // It ends in failure: the owner hears 44.
  g_owner.clear();
  // Plays the device's report that the melody has ended. The value 2 stands for a failure, and the
  // 0 used further down for a normal end.
  VM_PlayMelodyComplete(ETSN_MelodyTermination, 0, 2, reinterpret_cast<EngineRequest*>(&soundEvtHandle));
  Pump();
  EXPECT_EQ(pEditor->melody.playing, 0);
  EXPECT_EQ(pEditor->dm.display.title.mediaStatus, 5u);
  ASSERT_EQ(g_owner.size(), 1u);
  EXPECT_EQ(g_owner[0].event, ETSN_OpError);
  // The low byte 0x2C is the 44 named above.
  EXPECT_EQ(g_owner[0].value, 0x0800002Cu);
  // A normal end marks the slide's sound as finished.
  pEditor->melodyRequest = 0;
  ASSERT_EQ(VM_PlayMelody(pEditor), 0u);
  VM_PlayMelodyComplete(ETSN_MelodyTermination, 0, 0, reinterpret_cast<EngineRequest*>(&soundEvtHandle));
  EXPECT_EQ(pEditor->playTiming.melodyFinished, 1);
}

}  // namespace

namespace {

// The stub records the length of the data it is asked to draw. The two files have 100 and 200
// bytes, so the length tells which picture was shown.
std::vector<uint32_t> g_renderedLength;

TEST_F(Editor, EachPlayedSlideShowsItsOwnPicture) {
  const int32_t first = Image("a.jpg", 100);
  const int32_t second = Image("b.jpg", 200);
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  g_renderedLength.clear();
  MmsDeviceOps ops = mms_DeviceOps();
  ops.DeviceImageRender = [](const uint8_t*, uint32_t, uint16_t, uint16_t, int16_t, int16_t, uint16_t, uint8_t,
                             uint16_t*, void**, uint32_t length) -> uint32_t {
    g_renderedLength.push_back(length);
    return 0;
  };
  mms_InstallDeviceOps(ops);
  NewSmil();
  EvmDispatchToStateTable(ETSN_InsertNewSlide, NewSlide()(), 0);
  ASSERT_EQ(EvmDispatchToStateTable(ETSN_InsertObject, static_cast<DalValue>(first), 0), 0u);
  EvmDispatchToStateTable(ETSN_InsertNewSlide, NewSlide()(), 0);
  ASSERT_EQ(EvmDispatchToStateTable(ETSN_InsertObject, static_cast<DalValue>(second), 0), 0u);
  // Played from the first slide.
  EvmDispatchToStateTable(ETSN_PreviousSlide, 0, 0);
  // Timers started while the slides were being edited would otherwise stay in the slots that
  // playing uses.
  StopAndFreeAllTimers(pEditor);
  // Play mode is entered by setting these fields directly and not through an event. The display is
  // then rebuilt and the play prepared, in that order, before EvPlay draws.
  pEditor->mode = 1;
  pEditor->state = 5;
  pEditor->playState = 5;
  pEditor->suspended = 0;
  ASSERT_EQ(EvRebuildDisplay(pEditor), 0u);
  ASSERT_EQ(EVM_InitPlay(pEditor), 0u);
  // Forgets what the rebuild and the preparation may have drawn, so the list holds the drawing of
  // EvPlay alone.
  g_renderedLength.clear();
  ASSERT_EQ(EvPlay(pEditor), 0u);
  EXPECT_EQ(g_renderedLength, std::vector<uint32_t>{100});
  ASSERT_EQ(EvmDispatchToStateTable(ETSN_NextSlide, 0, 0), 0u);
  EXPECT_EQ(pEditor->slideNumber, 2);
  ASSERT_FALSE(g_renderedLength.empty());
  // The last drawing counts, since the change of slide may draw more than once. A picture kept
  // from the first slide would give 100.
  EXPECT_EQ(g_renderedLength.back(), 200u);
}

}  // namespace

namespace {

std::vector<uint16_t> g_frames;

TEST_F(Editor, AnAnimatedPictureStepsThroughItsFramesUpToItsLoopLimit) {
  // Three 1 by 1 frames of 20 hundredths each, shown twice (a NETSCAPE2.0
  // loop count of 2).
  const std::string frame = std::string("!\xF9\x04\x00\x14\x00\x00\x00", 8) +
                            std::string(",\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10) +
                            std::string("\x02\x02\x44\x01\x00", 5);
  // The explicit lengths are needed because the data contains zero bytes, at which a string built
  // from the bare literal would end.
  const std::string gif = std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00\xFF\x00\x00\x00\x00\xFF", 19) +
                          std::string("!\xFF\x0BNETSCAPE2.0\x03\x01\x02\x00\x00", 19) + frame + frame + frame + ";";
  std::ofstream(plat::fs::Map("/data/mms/mmsimage/anim.gif"), std::ios::binary) << gif;
  g_editorEvents.clear();
  const std::u16string n = u"anim.gif";
  ASSERT_EQ(EV_InsertObjectByName(7, reinterpret_cast<const uint16_t*>(n.c_str())), ENoError);
  Pump();
  ASSERT_EQ(g_editorEvents.size(), 1u);
  const DalValue pic = g_editorEvents[0].second;
  g_frames.clear();
  MmsDeviceOps ops = mms_DeviceOps();
  ops.DeviceImageGetParameters = [](const uint8_t* data, uint32_t type, uint16_t* h, uint16_t* w, uint16_t* frames,
                                    uint16_t* loops, uint32_t length) -> uint32_t {
    // Fits the device operation, with separate height and width, to the codec table's function,
    // which takes an ImageSize. The frame and loop counts thus come from the real decoder reading
    // the file.
    ImageSize size{};
    const uint32_t r = DeviceImageGetParameters(data, type, &size, nullptr, frames, loops, length);
    if (h != nullptr) *h = size.height;
    if (w != nullptr) *w = size.width;
    return r;
  };
  ops.DeviceImageRender = [](const uint8_t*, uint32_t, uint16_t, uint16_t, int16_t, int16_t, uint16_t frame, uint8_t,
                             uint16_t* delay, void**, uint32_t) -> uint32_t {
    // Draws nothing: it records the frame number and reports a delay of 20, the same as in the
    // file, so that the editor starts its timer for the next frame.
    g_frames.push_back(frame);
    *delay = 20;
    return 0;
  };
  mms_InstallDeviceOps(ops);
  NewSmil();
  EvmDispatchToStateTable(ETSN_InsertNewSlide, NewSlide()(), 0);
  ASSERT_EQ(EvmDispatchToStateTable(ETSN_InsertObject, pic, 0), 0u);
  StopAndFreeAllTimers(pEditor);
  pEditor->mode = 1;
  pEditor->state = 5;
  pEditor->playState = 5;
  pEditor->suspended = 0;
  ASSERT_EQ(EvRebuildDisplay(pEditor), 0u);
  ASSERT_EQ(EVM_InitPlay(pEditor), 0u);
  ASSERT_EQ(pEditor->frameCount, 3);
  g_frames.clear();
  ASSERT_EQ(EvPlay(pEditor), 0u);
  // Starts with what EvPlay drew itself; the frames drawn on each expiry are added behind it.
  std::vector<uint16_t> shown = g_frames;
  // Each frame's delay runs out on its timer; the next frame is drawn.
  for (int step = 0; step < 12 && pEditor->timers[kTimerAnimation].id != 0; ++step) {
    // Each expiry hands over the slot's block, and the editor starts the slot again while frames
    // remain. The bound of 12 steps ends the loop even if the animation doesn't stop; two rounds
    // of three frames need fewer.
    EditorTimerSlot& slot = pEditor->timers[kTimerAnimation];
    g_frames.clear();
    EVM_TimerHandler(ETSN_Timer, 0, slot.id, reinterpret_cast<EngineRequest*>(slot.block));
    shown.insert(shown.end(), g_frames.begin(), g_frames.end());
  }
  const uint16_t loops = pEditor->loopLimit;
  ASSERT_GT(loops, 0);
  std::vector<uint16_t> want;
  // Frames count from 1, and each loop shows the three in order. A limit of 2 gives 1, 2, 3, 1, 2,
  // 3.
  for (uint16_t l = 0; l < loops; ++l) want.insert(want.end(), {1, 2, 3});
  EXPECT_EQ(shown, want);
  EXPECT_EQ(pEditor->timers[kTimerAnimation].id, 0u) << "stopped at its loop limit";
}

}  // namespace

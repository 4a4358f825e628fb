// The settings module's entries: the requests set0_1bs sends (decoded field
// by field), the answers set0_2rp keeps, the condition tests against the
// settings blocks' bytes, and the task dispatcher with task 10, on a small
// kernel where a recorder stands for the receivers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <atomic>
#include <thread>
#include <utility>
#include <vector>

#include "handset_app/MMI/look/srce/context/lk6_screen_kind.h"
#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/MMI/look/srce/lk7_title.h"
#include "handset_app/MMI/look/srce/lk_datetime.h"
#include "handset_app/MMI/look/srce/lk_longlist.h"
#include "handset_app/MMI/look/srce/lk_organizer.h"
#include "handset_app/MMI/settings/set0_messages.h"
#include "handset_app/MMI/mbox/mbox_store.h"
#include "handset_app/MMI/mbox/mbox_wallpaper.h"
#include "handset_app/files/ffs.h"
#include "handset_app/MMI/settings/set0_reset.h"
#include "handset_app/appmodules/mmi_module_data.h"
#include "handset_app/settings/set0_small.h"
#include "handset_app/MMI/settings/set0_task.h"
#include "handset_app/MMI/settings/set0if.h"
#include "handset_app/MMI/settings/set_neighbours.h"
#include "handset_app/PROT/spv/wifi/wifi.h"
#include "handset_app/PROT/spv/wifi/wifi_services.h"
#include "handset_app/PROT/spv/wifi/wifi_internal.h"
#include "handset_app/PROT/spv/wifi/wifi_link.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/hfd/ram_image.h"
#include "handset_app/eep/image/catalogue.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/hw/date/clk_date.h"
#include "handset_app/hw/mel/mel.h"
#include "handset_app/uitexts/lk_texts.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/MMI/look/srce/lk_menu.h"
#include "handset_app/MMI/look/srce/lk4driv_services.h"
#include "handset_app/MMI/look/srce/lk8_mcc_neighbours.h"
#include "handset_app/MMI/look/srce/lk_toolkit_neighbours.h"
#include "handset_app/neighbours/neighbour_services.h"
#include "handset_app/rtk/rtk_internal.h"
#include "handset_app/settings/set0_wifi.h"
#include "handset_app/settings/set1eep.h"
#include "handset_app/trace/trace.h"
#include "handset_app/wlconfigd/wlcd.h"
#include "platform/board/clock.h"
#include "platform/os/os.h"
#include "tests/support/kernel_tables.h"
#include "tests/support/message_recorder.h"
#include "tests/support/side_process.h"
#include "tests/support/temp_root.h"

// Both have C linkage so that their names link unmangled, and both answer 0 without doing
// anything; no test here calls them directly.
extern "C" int mCMD_PlatformInit(void) { return 0; }
extern "C" int mCMD_NetworkInit(void) { return 0; }

namespace {

using handset_testing::MessageRecorder;
using Got = handset_testing::RecordedMessage;
namespace blk = eep::block;

// Row of the side task in tasks_, which is why that array has kSideTask + 1 entries. Row 0 stands
// for the test's own thread, from which messages are sent with the sender address RtkAddress(0,
// PID_MMI).
constexpr uint8_t kSideTask = 1;
using Receivers = handset_testing::RecordingTask<kSideTask, PID_MMI, PID_CYC, PID_CLK, PID_SPP, PID_PROV, PID_SPN,
                                                 PID_HAU, PID_MEL, PID_SIPRX, PID_WIFI>;

// The melodies asked of the melody player: {melody, volume, kind}.
struct Played {
  int melody, volume, kind;
  bool operator==(const Played&) const = default;
};
// The player is a plain function pointer without a context argument, so the calls have to be kept
// in a global. SetUp empties it for each test; a test that looks at single calls in a loop empties
// it again before each step.
std::vector<Played> g_played;
void RecordMelody(int melody, int volume, int kind) { g_played.push_back({melody, volume, kind}); }

// Builds the record through which every entry of the module is driven: attribute 2 selects the
// operation, test or task, and attributes 3 and 4 are its operands. The rest of the record stays
// zero.
MccRecord Rec(uint16_t att2, uint16_t att3 = 0, uint16_t att4 = 0) {
  MccRecord r{};
  r.v_attrib1 = LK_MOD_SET;
  r.v_attrib2 = att2;
  r.v_attrib3 = att3;
  r.v_attrib4 = att4;
  return r;
}

// Writes bytes at `offset` of a block through a copy, as the program does.
void PutBytes(BlockName block, size_t offset, const std::vector<uint8_t>& bytes) {
  // The block's size is needed twice: to copy the whole block and to refuse a write past its end.
  // Bytes {0, 3} at offset 650, for instance, need a block of at least 652 bytes. A failed ASSERT
  // returns from this helper only; the calling test goes on with the block unchanged.
  uint16_t at = 0, size = 0;
  ASSERT_TRUE(eep::LocateBlock(block, &at, &size));
  ASSERT_LE(offset + bytes.size(), size);
  // The save call takes no length, so it must be given a full block. Starting from the present
  // contents keeps the bytes around the patched ones, and several calls on one block add up.
  std::vector<uint8_t> copy(hfd2_30ReadBlockNameInRamImage(block), hfd2_30ReadBlockNameInRamImage(block) + size);
  std::memcpy(copy.data() + offset, bytes.data(), bytes.size());
  hfd2_31SaveBlockNameInRamImage(block, copy.data());
}

// Fixture for all tests of the module. It starts a two-row kernel, resets the module's state and
// replaces the melody player, then offers short calls for the three dispatchers, the first edit
// buffer and the recorded messages. Globals that TearDown does not reset, such as
// gv_sec_ConfigAccess, have to be put back by the test that changes them.
class SetModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Messages left from the preceding test would otherwise satisfy a wait in this one, since the
    // waits look for a message number only.
    MessageRecorder::Get().Clear();
    // Every row first gets neutral values, then rows 0 and kSideTask get their real ones. Tables
    // and process index must be complete before RtkInitWithTables takes them, so the receivers are
    // placed first.
    for (auto& t : tasks_) t = {nullptr, 1, 4096, nullptr, 0xFF, 0xFF};
    tasks_[0] = {"SetTst0", 1, 4096, nullptr, 0xFD, 0xFF};
    tasks_[kSideTask] = Receivers::Definition("SetTstSide");
    Receivers::Place(index_);
    RtkInitWithTables(handset_testing::KernelTables(tasks_, index_));
    eep::SetWriterPhase(eep::WriterPhase::kSwitchedOff);
    lk3_0InitEditBuffer();
    // Many tasks take their row from this global menu index, so a selection left by another test
    // would change which setting they act on.
    gs_lk_Menu.selected_index = 0;
    set0_0init();
    g_played.clear();
    HsMelodyServices melody{};
    melody.hmel_StartMelody = RecordMelody;
    hs_InstallServices(melody);
  }
  // Lists are freed before the kernel stops because their arrays are kernel memory blocks, as
  // ListArraysAreGivenBackAtTheNextBuild shows with RtkIsLiveBlock. The accessory state and quiet
  // mode are plain globals that would otherwise carry over into the next test.
  void TearDown() override {
    set_FreeLists();
    lk3_ClearAllEditBuffers();
    cal_AudioAccessoryState = 0;
    mmi_quiet_mode_onoff = 0;
    hs_ResetNeighbourServices();
    RtkStop();
  }

  // Sends a request by operation number. The outcome is seen only in the recorder, on another
  // task, so callers must wait through SentBeforeMarker or Sent instead of looking at once.
  static void Bs(uint16_t op, uint16_t att3 = 0) {
    const MccRecord r = Rec(op, att3);
    set0_1bs(&r);
  }
  // Runs a condition test without a message (the first argument is null) and turns any nonzero
  // answer into true.
  static bool If(uint16_t test, uint16_t att3 = 0) {
    const MccRecord r = Rec(test, att3);
    return set0_4if(nullptr, &r) != 0;
  }
  static void Task(uint16_t task, uint16_t att3 = 0, uint16_t att4 = 0) {
    const MccRecord r = Rec(task, att3, att4);
    set0_5task(&r);
  }
  // Writes the text into edit buffer 1. The position is selected on every call because tasks run
  // in between may have moved it.
  static void Put(const std::string& text) {
    lk3_1SetEditBufferPosition(1);
    lk3_2WriteEditBuffer(text.c_str());
  }
  // Reads edit buffer 1. A null buffer and an empty one both come back as "", so an expectation of
  // "" does not tell them apart.
  static std::string First() {
    lk3_1SetEditBufferPosition(1);
    const char* t = lk3_3ReadEditBuffer();
    return t != nullptr ? t : "";
  }
  // What the receivers got before the marker request (operation 1) that
  // follows everything sent.
  static std::vector<Got> SentBeforeMarker() {
    // The marker makes silence testable without a timeout: once its message is recorded, whatever
    // was sent earlier is in the list ahead of it. This relies on one side task recording for all
    // receivers in order of arrival. Operation 1 itself can therefore not be examined through this
    // helper.
    Bs(1);
    std::vector<Got> got = MessageRecorder::Get().WaitFor(MOBI_CYC_DEACTIVE_MAINLIGHT_REQ, 1);
    std::vector<Got> before;
    for (const Got& g : got) {
      if (g.op == MOBI_CYC_DEACTIVE_MAINLIGHT_REQ) break;
      before.push_back(g);
    }
    // Cleared so that the next call neither stops at this marker nor returns these messages again.
    MessageRecorder::Get().Clear();
    return before;
  }
  // Returns the oldest recorded message with this number and leaves the recorder as it is. A loop
  // that expects the same number again must clear the recorder after each round, or it would keep
  // examining the first round's message.
  static Got Sent(RtkMessageId id) {
    for (const Got& g : MessageRecorder::Get().WaitFor(id, 1)) {
      if (g.op == id) return g;
    }
    // Without a match the caller gets an empty message, so its checks on receiver, length or
    // contents fail instead of the helper.
    return Got{};
  }

  // Members rather than locals of SetUp, because the tables must last as long as the kernel that
  // was started on them, until RtkStop in TearDown.
  RtkTaskDefinition tasks_[kSideTask + 1];
  RtkProcessIndex index_[kRtkLiveProcessCount] = {};
};

// ---- Requests ----------------------------------------------------------------

TEST_F(SetModuleTest, LightRequestsCarryTheBacklightDuration) {
  struct Case {
    uint8_t code;
    uint32_t ms;
  };
  // Codes 0 to 4 stand for 15 s, 30 s, 1 min, 3 min and 10 min in milliseconds. Code 5 breaks the
  // series: the field then has all 32 bits set.
  const Case kCases[] = {{0, 15000}, {1, 30000}, {2, 60000}, {3, 180000}, {4, 600000}, {5, 0xFFFFFFFFu}};
  for (const Case& c : kCases) {
    gs_set.backlight_code = c.code;
    Bs(0);
    const auto m = SentBeforeMarker();
    // An ASSERT, since the lines below index m[0]. It also proves that the operation sends exactly
    // one message.
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].pid, PID_CYC);
    EXPECT_EQ(m[0].op, MOBI_CYC_ACTIVE_MAINLIGHT_REQ);
    // The message header takes 8 bytes, so a request without data is 8 long and data starts at
    // offset 8. Here 12 bytes of data follow, of which the duration takes 8 to 11 and two half
    // words take 12 to 15.
    EXPECT_EQ(m[0].length(), 20);
    EXPECT_EQ(m[0].tx(), RtkAddress(0, PID_MMI));
    EXPECT_EQ(m[0].word(8), c.ms) << int(c.code);
    EXPECT_EQ(m[0].half(12), 0);
    EXPECT_EQ(m[0].half(14), 1);
  }
}

TEST_F(SetModuleTest, BacklightRequestDurationByOperand) {
  struct Case {
    uint16_t att3;
    uint8_t code;
    uint32_t ms;
  };
  // Unset durations are 0: the message is zeroed.
  const Case kCases[] = {{0xAA, 3, 2000}, {0xBB, 2, 60000}, {0xBB, 5, 0}, {0x10, 1, 0}};
  // Operand 0xAA gives a fixed 2000 ms even with backlight code 3, whose own duration is 180000.
  // Operand 0xBB takes the duration of the code, 60000 for code 2, but sends 0 for code 5, where
  // operation 0 sends 0xFFFFFFFF. The unrelated operand 0x10 also sends 0.
  for (const Case& c : kCases) {
    gs_set.backlight_code = c.code;
    Bs(20, c.att3);
    const Got m = Sent(MOBI_CYC_ACTIVE_BACKLIGHT_REQ);
    EXPECT_EQ(m.length(), 16);
    EXPECT_EQ(m.word(8), c.ms) << c.att3 << "/" << int(c.code);
    EXPECT_EQ(m.half(12), 0);
    EXPECT_EQ(m.half(14), 1);
    // Every row waits for the same message number, and Sent returns the oldest match.
    MessageRecorder::Get().Clear();
  }
}

TEST_F(SetModuleTest, ClockRequestsPackTheTexts) {
  // The lengths count the terminator: ten characters and a zero make 11, five and a zero make 6.
  std::memcpy(gs_set.date_text, "29/02/2008", 11);
  std::memcpy(gs_set.time_text, "07:45", 6);
  std::memcpy(gs_set.alarm_time_text, "06:30", 6);
  Bs(3);
  const Got setup = Sent(MOBI_CLK_TIME_DATE_SETUP_REQ);
  EXPECT_EQ(setup.pid, PID_CLK);
  EXPECT_EQ(setup.length(), 16);
  // Date and time travel packed in a single word, so the fields are unpacked with the clock
  // module's own accessors instead of fixed bit positions. 29 February 2008 is a leap day and must
  // survive the packing.
  const uint32_t v = setup.word(8);
  EXPECT_EQ(clk_Day(v), 29u);
  EXPECT_EQ(clk_Month(v), 2u);
  EXPECT_EQ(clk_Year(v), 2008u);
  EXPECT_EQ(clk_Hour(v), 7u);
  EXPECT_EQ(clk_Minute(v), 45u);
  EXPECT_EQ(setup.word(12), 0u);

  Bs(18);
  const Got daily = Sent(MOBI_CLK_ALARM_SETUP_REQ);
  EXPECT_EQ(daily.length(), 12);
  const uint32_t d = daily.word(8);
  // Only hour and minute come from the alarm text. The date part is no calendar date: month 15
  // lies outside 1 to 12 and day is 0, so this word must not be handled as a point in time.
  EXPECT_EQ(clk_Month(d), 15u);
  EXPECT_EQ(clk_Year(d), 4095u);
  EXPECT_EQ(clk_Day(d), 0u);
  EXPECT_EQ(clk_Hour(d), 6u);
  EXPECT_EQ(clk_Minute(d), 30u);
}

TEST_F(SetModuleTest, RequestsByOperation) {
  struct Case {
    uint16_t op;
    uint16_t att3;
    uint8_t to;
    RtkMessageId id;
    uint16_t length;
    int byte_at;  // -1: none
    uint8_t byte;
  };
  // Operation 4 takes no operand for the language; it reads this field. The 7 must turn up at byte
  // 16 of its message, next to a 1 at byte 12 that is checked separately below.
  gs_set.language_to_save = 7;
  const Case kCases[] = {
      {2, 0, PID_CLK, MOBI_CLK_TIME_DATE_REQ, 8, -1, 0},
      {4, 0, PID_SPP, APPI_PAP_SAVE_LANGUAGE_REQ, 44, 16, 7},
      {5, 0, PID_PROV, APPI_SET_ORVEX_RESTORE_DATA_REQ, 8, -1, 0},
      {6, 3, PID_PROV, APPI_SET_ORVEX_BACKUP_DATA_REQ, 16, 12, 3},
      {7, 0x0102, PID_PROV, APPI_SET_ORVEX_USB_START_REQ, 16, 12, 2},
      {8, 0, PID_PROV, APPI_SET_ORVEX_USB_CONFIG_REQ, 8, -1, 0},
      {9, 0, PID_PROV, APPI_SET_ORVEX_USB_BACKUP_DATA_REQ, 8, -1, 0},
      {10, 0, PID_PROV, APPI_SET_ORVEX_USB_RESTORE_DATA_REQ, 8, -1, 0},
      {11, 9, PID_PROV, APPI_SET_ORVEX_CHECK_USB_REQ, 16, 12, 9},
      {13, 0, PID_CLK, MOBI_CLK_ALARM_DEL_REQ, 8, -1, 0},
      {16, 0, PID_CLK, MOBI_CLK_ADD_MIN_REQ, 8, -1, 0},
      {17, 0, PID_CLK, MOBI_CLK_DEL_MIN_REQ, 8, -1, 0},
      {19, 0, PID_CYC, MOBI_CYC_DEACTIVE_BACKLIGHT_REQ, 8, -1, 0},
      {21, 0, PID_HAU, MOBI_HAU_CHANGE_ORGAN_REQ, 12, 8, 14},
      {22, 0, PID_HAU, MOBI_HAU_CHANGE_ORGAN_REQ, 12, 8, 2},
      {24, 0, PID_SPN, APPI_SET_ORVEX_PROFILE_SELECT_REQ, 16, 12, 0},
  };
  // One message is expected per row, with receiver, number and length compared. Row 7 passes
  // 0x0102 and expects 2: just the low byte of the operand is sent. Operations 21 and 22 share a
  // message number and differ in byte 8, 14 against 2; operation 22 depends on the accessory state
  // being 0, as SetUp and TearDown leave it.
  for (const Case& c : kCases) {
    Bs(c.op, c.att3);
    const auto m = SentBeforeMarker();
    ASSERT_EQ(m.size(), 1u) << "op " << c.op;
    EXPECT_EQ(m[0].pid, c.to) << "op " << c.op;
    EXPECT_EQ(m[0].op, c.id) << "op " << c.op;
    EXPECT_EQ(m[0].length(), c.length) << "op " << c.op;
    // The guard also keeps -1 out of the cast, which would turn it into a huge offset.
    if (c.byte_at >= 0) {
      EXPECT_EQ(m[0].at(static_cast<size_t>(c.byte_at)), c.byte) << "op " << c.op;
    }
    if (c.op == 4) {
      EXPECT_EQ(m[0].at(12), 1);
    }
  }
}

TEST_F(SetModuleTest, OperationsThatSendNothing) {
  // Covers numbers inside the range of operations as well as 300 and 65535 far above it: an
  // unknown number must be ignored, not used as an index.
  for (uint16_t op : {14, 15, 25, 26, 300, 65535}) {
    Bs(op);
    EXPECT_TRUE(SentBeforeMarker().empty()) << "op " << op;
  }
  // With accessory state 5 operation 22 stays silent, although it sends its organ request at state
  // 0 in the table above. TearDown sets the state back.
  cal_AudioAccessoryState = 5;
  Bs(22);
  EXPECT_TRUE(SentBeforeMarker().empty());
}

// ---- Answers --------------------------------------------------------------------

RtkMessage* TimeAnswer(PackedDateTime v) {
  // Builds an answer of 20 bytes: 8 of header, then 12 of data starting with the packed time.
  // Apart from the message number the header is left unset, so code under test must not depend on
  // it. The memory comes from the kernel, which has to be running, and the caller releases it.
  auto* m = static_cast<RtkMessage*>(RtkGetMemory(20));
  std::memset(reinterpret_cast<uint8_t*>(m) + 8, 0, 12);
  m->op = MOBI_CLK_TIME_DATE_CNF;
  std::memcpy(reinterpret_cast<uint8_t*>(m) + 8, &v, sizeof v);
  return m;
}

TEST_F(SetModuleTest, TimeAnswerFillsTheTexts) {
  RtkMessage* m = TimeAnswer(clk_Make(2009, 3, 4, 5, 6));
  const MccRecord plain = Rec(2, 0);
  set0_2rp(m, 2, &plain);  // an error answer: nothing
  EXPECT_STREQ(gs_set.date_text, "");
  // The second argument tells a good answer (1) from an error (2). The same message is used for
  // both, so the difference can only come from this argument. The packed 2009, 3, 4, 5, 6 becomes
  // "04/03/2009" and "05:06".
  set0_2rp(m, 1, &plain);
  EXPECT_STREQ(gs_set.date_text, "04/03/2009");
  EXPECT_EQ(std::string(gs_set.time_text, 5), "05:06");
  // Operand 3 of the request that was answered steers the time into the alarm text instead of the
  // clock text.
  const MccRecord alarm = Rec(2, 3);
  set0_2rp(m, 1, &alarm);
  EXPECT_EQ(std::string(gs_set.alarm_time_text, 5), "05:06");
  RtkReleaseMemory(m);
}

TEST_F(SetModuleTest, UsbStartErrorKeepsItsCause) {
  // The cause is byte 12 of the answer, the fifth data byte. Test 114 is true as long as no cause
  // is kept and turns false once the 4 has been stored, which is why it is asked both before and
  // after.
  auto* m = static_cast<RtkMessage*>(RtkGetMemory(16));
  std::memset(reinterpret_cast<uint8_t*>(m) + 8, 0, 8);
  reinterpret_cast<uint8_t*>(m)[12] = 4;
  const MccRecord r = Rec(7);
  EXPECT_TRUE(If(114));
  set0_2rp(m, 2, &r);
  EXPECT_EQ(gs_set.usb_start_cause, 4);
  EXPECT_FALSE(If(114));
  RtkReleaseMemory(m);
}

// ---- Tests ----------------------------------------------------------------------

TEST_F(SetModuleTest, TestsReadTheBlockBytes) {
  // One row patches some bytes of a block and asks one test. The offset is the byte position the
  // test has to read, so a changed block layout shows up here as a wrong answer under the row's
  // name.
  struct Case {
    const char* name;
    BlockName block;
    size_t offset;
    std::vector<uint8_t> bytes;
    uint16_t test;
    uint16_t att3;
    bool expected;
  };
  const Case kCases[] = {
      {"sms alert byte 1", blk::HEE_SET_SMS_ALERT, 1, {3}, 37, 3, true},
      {"sms alert byte 2", blk::HEE_SET_SMS_ALERT, 2, {3}, 38, 4, false},
      {"server parameter 7", blk::HEE_SETTINGS_SIP_MY_PORT, 16, {5}, 56, 5, true},
      {"server parameter 12", blk::HEE_SETTINGS_SIP_MY_PORT, 21, {9}, 61, 9, true},
      {"dhcp BE16", blk::HEE_NETWORK_DHCP, 0, {0x01, 0x02}, 62, 0x0102, true},
      {"dhcp BE16 low byte alone", blk::HEE_NETWORK_DHCP, 0, {0x01, 0x02}, 62, 0x02, false},
      {"signature", blk::HEE_UPGRADE_DIGITAL_SIGNATURE, 0, {0, 1}, 64, 1, true},
      {"lcd byte 4", blk::HEE_SETTINGS_LCD, 4, {2}, 65, 2, true},
      {"protocol 0", blk::HEE_UPGRADE_PROTOCOL, 0, {0, 0}, 68, 0, true},
      {"protocol 1 asked 0", blk::HEE_UPGRADE_PROTOCOL, 0, {0, 1}, 68, 0, false},
      {"protocol any", blk::HEE_UPGRADE_PROTOCOL, 0, {0, 7}, 68, 9, true},
      {"bitfield2 bit 6 set", blk::HEE_SETTINGS_BITFIELD2, 0, {0x40}, 71, 1, true},
      {"bitfield2 bit 6 clear", blk::HEE_SETTINGS_BITFIELD2, 0, {0xBF}, 71, 1, false},
      {"wifi param byte 6", blk::HEE_SETTINGS_WIFI_PARAM, 6, {8}, 83, 8, true},
      {"phone timers BE16", blk::HEE_ORVEX_CALL_SETTINGS, 6, {0x12, 0x34}, 88, 0x1234, true},
      {"screen byte 3", blk::HEE_ORVEX_SCREEN_SETTINGS, 3, {6}, 90, 6, true},
      {"sound bytes 3-4", blk::HEE_ORVEX_SOUND_SETTINGS, 3, {0, 9}, 92, 9, true},
      {"app bytes 6-7", blk::HEE_ORVEX_APP_SETTINGS, 6, {1, 0}, 96, 256, true},
      {"power save BE16", blk::HEE_ORVEX_ADV_SETTINGS, 650, {0, 3}, 98, 3, true},
      {"adv byte 676", blk::HEE_ORVEX_ADV_SETTINGS, 676, {1}, 113, 1, true},
      {"br byte 640", blk::HEE_ORVEX_BR_SETTINGS, 640, {2}, 111, 2, true},
      {"call byte 13", blk::HEE_ORVEX_CALL_SETTINGS, 13, {4}, 119, 4, true},
      {"script BE16", blk::HEE_ORVEX_OTHER_SCRIPT_PARAM, 6, {0, 5}, 121, 5, true},
      {"profile wmm BE16", blk::HEE_PROFILE_1, 83, {0, 1}, 103, 1, true},
      {"profile security 1", blk::HEE_PROFILE_1, 81, {0, 1}, 123, 0, true},
      {"profile security 2", blk::HEE_PROFILE_1, 81, {0, 2}, 123, 0, false},
      {"bitfield bits 2-4", blk::HEE_SETTINGS_BITFIELD, 2, {0x04}, 47, 0, true},
      {"bitfield bits 2-4 clear", blk::HEE_SETTINGS_BITFIELD, 2, {0xE3}, 47, 0, false},
  };
  // The rows run on one settings image without a reset, each writing its bytes just before asking.
  // Where two bytes form a value the high one comes first: {0x01, 0x02} matches 0x0102 and not
  // 0x02 alone. Masks are tried from both sides: 0x40 sets just bit 6 and 0xBF all but bit 6,
  // while 0x04 sets one of bits 2 to 4 and 0xE3 none of them.
  for (const Case& c : kCases) {
    PutBytes(c.block, c.offset, c.bytes);
    EXPECT_EQ(If(c.test, c.att3), c.expected) << c.name;
  }
}

// Tests 44 and 48 read the idle image choice that tasks 75, 76 and 107
// set; test 110 the configuration access mode.
TEST_F(SetModuleTest, TestsOfTheIdleImageAndTheAccessMode) {
  struct Case {
    uint8_t stored_image;  // block 0x0F54 byte 0, loaded by task 75
    uint16_t task;         // then run
    uint16_t att3;         // test 44's operand
    bool t44, t48;
  };
  // Test 44 compares the choice with its operand: a stored 2 fails against 4 and passes against 2.
  // Test 48 holds for choice 4 in these rows. In the last row task 107 replaces the loaded 4 by 0,
  // so operand 0 matches and test 48 no longer does.
  const Case kCases[] = {
      {4, 75, 4, true, true},
      {2, 75, 4, false, false},
      {2, 75, 2, true, false},
      {4, 107, 0, true, false},
  };
  for (const Case& c : kCases) {
    PutBytes(blk::HEE_SETTINGS_LCD, 0, {c.stored_image});
    // Task 75 copies the stored byte into the working choice, which is what the tests read;
    // writing the block alone would not reach them. Rows that name 75 again simply load it twice.
    Task(75);
    Task(c.task);
    EXPECT_EQ(If(44, c.att3), c.t44) << int(c.stored_image) << " " << c.task;
    EXPECT_EQ(If(48), c.t48) << int(c.stored_image) << " " << c.task;
  }
  for (const uint8_t mode : {0, 1, 2, 3}) {
    gv_sec_ConfigAccess = mode;
    EXPECT_EQ(If(110), mode == 2) << int(mode);
  }
  // TearDown does not touch the access mode, and many store tasks depend on it, so it has to go
  // back to 0 here.
  gv_sec_ConfigAccess = 0;
}

// A 24-bit BMP of one colour.
std::string Bmp(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  // BMP rows are padded to a multiple of 4 bytes: a width of 1 gives 3 bytes and a row of 4, a
  // width of 160 gives 480 and needs no padding. With 120 rows that makes 54 + 57600 = 57654
  // bytes.
  const int row = (w * 3 + 3) / 4 * 4;
  std::string out(54 + static_cast<size_t>(row) * h, '\0');
  // Stores the n low bytes of v, lowest first, as BMP header fields require whatever the byte
  // order of the host.
  auto le = [&](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) out[at + i] = static_cast<char>(v >> (8 * i));
  };
  out[0] = 'B', out[1] = 'M';
  // The fields in turn are file size, pixel offset, info header size, width, height, planes and
  // bits per pixel. The others, compression among them, keep the zero the string was filled with,
  // which means uncompressed.
  le(2, static_cast<uint32_t>(out.size()), 4);
  le(10, 54, 4);
  le(14, 40, 4);
  le(18, static_cast<uint32_t>(w), 4);
  le(22, static_cast<uint32_t>(h), 4);
  le(26, 1, 2);
  le(28, 24, 2);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      char* p = &out[54 + static_cast<size_t>(y) * row + x * 3];
      // BMP pixels are stored blue, green, red. The bottom-up order of rows needs no care, since
      // all pixels are alike.
      p[0] = static_cast<char>(b), p[1] = static_cast<char>(g), p[2] = static_cast<char>(r);
    }
  }
  return out;
}

// Task 76 with operand 5: the picture list's current row as wallpaper; the
// fixed pictures come first (kind = slot + 5), then the MMS image folder's
// files, written through the mailbox into the wallpaper file (kind 51).
// An MMS file that cannot be decoded leaves the wallpaper as it was.
TEST_F(SetModuleTest, IdleImageFromThePictureList) {
  // The picture files and the wallpaper are real files, so the test works under a temporary root.
  // It must exist before the first file call and outlive the last one.
  handset_testing::TempRoot root("set-wallpaper");
  ASSERT_TRUE(root.ok()) << root.error();
  sms6_ResetMailbox();
  const std::string dir = TFS3FsDirs[kMboxDirImage];
  ASSERT_EQ(plat::fs::ReplaceFile(dir + "/a.bmp", Bmp(160, 120, 0, 0, 255), 0644), 0);
  ASSERT_EQ(plat::fs::ReplaceFile(dir + "/b.gif", "GIF89a damaged", 0644), 0);
  // The directories are read after both files have been written, as the picture list can only
  // offer files the mailbox has found.
  sms6_ReadMmsDirectories();
  // Two fixed pictures take rows 0 and 1, so the files of the folder start at row 2. Slot 7 in row
  // 1 becomes kind 7 + 5 = 12.
  gv_NbImage = 2;
  gMboxFixedImageList[0] = 3;
  gMboxFixedImageList[1] = 7;
  struct Case {
    uint16_t row;
    uint8_t kind;       // block 0x0F54 byte 0 and the idle image choice after
    bool file_written;  // the wallpaper file
  };
  const Case kCases[] = {
      {1, 7 + 5, false},
      {0, 3 + 5, false},
      {2, 51, true},   // a.bmp
      {3, 51, false},  // b.gif is not decoded: as it was
      {4, 51, false},  // no such row
  };
  PutBytes(blk::HEE_SETTINGS_LCD, 0, {0});
  // The order of the rows matters: the last two expect 51 only because row 2 set it. Had b.gif or
  // the missing row stored anything, that 51 would be gone.
  for (const Case& c : kCases) {
    // Removing the file first means that finding one afterwards proves this very row wrote it.
    plat::fs::Unlink(kMboxWallpaperFile);
    gs_lk_Menu.selected_index = 0;  // an options menu's item, not the picture
    gv_ImageListIndex = c.row;
    Task(76, 5);
    EXPECT_EQ(hfd2_30ReadBlockNameInRamImage(blk::HEE_SETTINGS_LCD)[0], c.kind) << c.row;
    EXPECT_EQ(gs_set.idle_image, c.kind) << c.row;
    std::string file;
    EXPECT_EQ(plat::fs::ReadFile(kMboxWallpaperFile, &file, 1 << 20) == 0, c.file_written) << c.row;
    if (c.file_written) {
      EXPECT_EQ(sms6_IsWallpaper("a.bmp", kMboxDirImage), 1);
      // 160 x 120 fitted to 128 x 96, 16-bit pixels after the header.
      EXPECT_EQ(file.size(), kMboxWallpaperHeaderBytes + 128u * 96 * 2);
    }
  }
  Task(76, 4);  // other operands: nothing
  EXPECT_EQ(gs_set.idle_image, 51);
  sms6_ResetMailbox();
}

TEST_F(SetModuleTest, TestsCompareWithTheOperandByItsWidth) {
  uint8_t two = 2;
  set1_1write_eeprom(12, &two);
  // Test 1 cuts the operand to its low byte, so 0x0102 matches a stored 2. Test 11 below compares
  // all 16 bits and fails for the same operand. Giving a test the other width would change which
  // menu entries it admits.
  EXPECT_TRUE(If(1, 0x0102));  // the low byte
  EXPECT_EQ(gs_set.copy[12], 2);
  set1_1write_eeprom(19, &two);
  EXPECT_FALSE(If(11, 0x0102));  // the whole operand
  EXPECT_TRUE(If(11, 2));
  EXPECT_TRUE(If(0));
  EXPECT_TRUE(If(250));  // a test no row names
  EXPECT_TRUE(If(35));
  EXPECT_TRUE(If(7, 1));  // the copy of 31 starts at 1
}

TEST_F(SetModuleTest, TextLengthTest) {
  struct Case {
    const char* text;
    uint16_t kind;
    bool expected;
  };
  // True marks a text outside the limits, not a good one. For kind 2 twelve characters are still
  // within them, while thirteen and none at all are not. Kind 0 has its limit at four, and under
  // kind 8 a single "x" is already outside.
  const Case kCases[] = {{"123456789012", 2, false}, {"1234567890123", 2, true}, {"", 2, true},
                         {"1234", 0, false},         {"12345", 0, true},         {"x", 8, true}};
  for (const Case& c : kCases) {
    Put(c.text);
    EXPECT_EQ(If(109, c.kind), c.expected) << c.text << " kind " << c.kind;
  }
}

TEST_F(SetModuleTest, TimeComparisonTests) {
  std::memcpy(gs_set.time_text, "10:00", 6);
  std::memcpy(gs_set.compare_time_text, "10:00", 6);
  // Equal texts are not enough: while text_compare is 0, test 24 with operand 1 is false. With the
  // flag set, tests 24 and 25 accept the equal times and test 26 does not. One minute's difference
  // then makes operand 0 the matching one for test 24.
  EXPECT_FALSE(If(24, 1));  // the flag is clear
  gs_set.text_compare = 1;
  EXPECT_TRUE(If(24, 1));
  EXPECT_TRUE(If(25, 1));
  EXPECT_FALSE(If(26, 1));
  std::memcpy(gs_set.compare_time_text, "10:01", 6);
  EXPECT_TRUE(If(24, 0));
}

TEST_F(SetModuleTest, CheckListTest) {
  gs_set.check_bits = 0;
  EXPECT_TRUE(If(74, 5));
  // Operand 5 asks whether nothing is checked, so it holds for 0 and fails once a bit is set.
  // Small operands name a bit: 0x04 is bit 2, true for 2 and false for 1. Operand 40 lies beyond
  // the byte and must answer false instead of wrapping round to another bit.
  gs_set.check_bits = 0x04;
  EXPECT_FALSE(If(74, 5));
  EXPECT_TRUE(If(74, 2));
  EXPECT_FALSE(If(74, 1));
  EXPECT_FALSE(If(74, 40));
}

// ---- Task --------------------------------------------------------------------

std::string TraceOf(uint16_t task) {
  // Runs the task for real with tracing switched on, so its effects on settings and flags remain
  // and callers can check them too. Both the flag and the mask are needed, and both are set to 0
  // afterwards. Only one capture may be open at a time, so this must not be called inside another
  // one.
  gv_spv_print_flag = 1;
  gv_trace_print_mask = ~0ull;
  testing::internal::CaptureStdout();
  const MccRecord r = Rec(task);
  set0_5task(&r);
  const std::string out = testing::internal::GetCapturedStdout();
  gv_spv_print_flag = 0;
  gv_trace_print_mask = 0;
  return out;
}

TEST_F(SetModuleTest, TaskNumbersWithoutAnOperationOnlyTrace) {
  // These numbers must still be announced and traced, among them 318 and 65535 at the upper end.
  // The second group below leaves out the "Execute" line altogether, so the two kinds must not be
  // merged.
  for (uint16_t task : {318, 65535, 49, 60, 88, 159, 169, 229, 231, 237}) {
    const std::string out = TraceOf(task);
    EXPECT_NE(out.find("SET - Execute set0_5task"), std::string::npos) << task;
    EXPECT_NE(out.find("TASK opcode"), std::string::npos) << task;
  }
  for (uint16_t task : {67, 68, 120, 141, 142, 176, 308}) {
    const std::string out = TraceOf(task);
    EXPECT_EQ(out.find("SET - Execute set0_5task"), std::string::npos) << task;
  }
}

TEST_F(SetModuleTest, IdleStylePageShowsTheStyleAndOnlyTheCalendarMovesTheView) {
  struct Case {
    uint8_t style;
    const char* title;
    bool calendar;
  };
  for (const Case& c : {Case{0, "< Polar bear >", false}, Case{1, "< Fish >", false}, Case{4, "< Calendar >", true}}) {
    // The view starts at a recognisable February 1999 in line mode, so it shows at once whether
    // the task touched it. Style 4 must replace it by the clock's month and the whole calendar;
    // styles 0 and 1 must leave it.
    gs_lk_IdleCalendar = LkIdleCalendar{1999, 2, kLkCalendarLine};
    gs_set.idle_style = c.style;
    Task(103);
    const auto* title = static_cast<const LkTitleItem*>(lk6_FindRestoreData(kLkRestoreTitle, 255));
    ASSERT_NE(title, nullptr) << int(c.style);
    EXPECT_STREQ(title->text, c.title);
    RtcTimeRecord now{};
    RtcDateRecord today{};
    RtcGetTimeAndDate(&now, &today);
    if (c.calendar) {
      EXPECT_EQ(gs_lk_IdleCalendar.year, today.year);
      EXPECT_EQ(gs_lk_IdleCalendar.month, today.month);
      EXPECT_EQ(gs_lk_IdleCalendar.mode, kLkCalendarWhole);
    } else {
      EXPECT_EQ(gs_lk_IdleCalendar.year, 1999) << int(c.style);
      EXPECT_EQ(gs_lk_IdleCalendar.mode, kLkCalendarLine) << int(c.style);
    }
  }
}

TEST_F(SetModuleTest, WriteSettingSubOperations) {
  const std::vector<uint8_t> before(hfd2_30ReadBlockNameInRamImage(blk::HEE_ORVEX_CALL_SETTINGS),
                                    hfd2_30ReadBlockNameInRamImage(blk::HEE_ORVEX_CALL_SETTINGS) + 16);
  // These setting numbers must not write anything into the first 16 bytes of the call settings,
  // which were copied beforehand. The operand 9 would be visible there if one of them did.
  for (uint16_t n : {3, 4, 5, 8, 9, 31, 32, 33}) Task(10, n, 9);
  EXPECT_EQ(std::vector<uint8_t>(hfd2_30ReadBlockNameInRamImage(blk::HEE_ORVEX_CALL_SETTINGS),
                                 hfd2_30ReadBlockNameInRamImage(blk::HEE_ORVEX_CALL_SETTINGS) + 16),
            before);

  gv_wctr_MmiParamsChanged = 0;
  // Sub-operation 12 writes the operand and raises the changed flag, which is cleared first so
  // that the 1 is known to come from this call.
  Task(10, 12, 2);
  EXPECT_EQ(*set1_0read_eeprom(12), 2);
  EXPECT_EQ(gv_wctr_MmiParamsChanged, 1);

  gs_set.stored_volume = 4;
  Task(10, 0);  // setting 0 is written as the melody volume bits
  // The volume sits in bits 1 to 3 of byte 1. Shift binds tighter than the mask, so the expression
  // moves the bits down first and then keeps three of them.
  EXPECT_EQ(hfd2_30ReadBlockNameInRamImage(blk::HEE_SOUNDSET_BITFIELDS)[1] >> 1 & 7, 4);
  // Setting 7 is written from the working copy: the operand is 0, yet the stored value becomes 2.
  // Setting 20 below uses the operand, cut to its low byte, so 0x0101 stores 1.
  gs_set.copy[7] = 2;
  Task(10, 7, 0);
  EXPECT_EQ(*set1_0read_eeprom(7), 2);
  Task(10, 20, 0x0101);
  EXPECT_EQ(*set1_0read_eeprom(20), 1);
  Task(10, 26, 1);
  EXPECT_EQ(mmi_quiet_mode_onoff.load(), 1);
  mmi_quiet_mode_onoff = 0;
}

TEST_F(SetModuleTest, GreetingIsStoredAsUcs2) {
  // Operand 1 takes the greeting from the edit buffer. Each character takes 16 bits, so "Hello"
  // with its terminator fills the six units that are read back.
  Put("Hello");
  Task(10, 30, 1);
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(blk::HEE_SETTINGS_PHONE);
  uint16_t text[6];
  std::memcpy(text, b, sizeof text);
  EXPECT_EQ(text[0], 'H');
  EXPECT_EQ(text[4], 'o');
  EXPECT_EQ(text[5], 0);
  // Forty characters are cut to 32. The last one kept starts at byte 31 * 2 = 62, and the unit
  // behind it must be the terminator.
  Put(std::string(40, 'x'));
  Task(10, 30, 1);
  std::memcpy(text, b + 62, 4);
  EXPECT_EQ(text[0], 'x');  // the 32nd character
  EXPECT_EQ(text[1], 0);
}

TEST_F(SetModuleTest, DottedAddressesAreClamped) {
  struct Case {
    const char* text;
    uint8_t a[4];
  };
  const Case kCases[] = {{"300.1.2.3", {255, 1, 2, 3}},
                         {"-1.2.3.4", {255, 2, 3, 4}},
                         {"10.0.0.255", {10, 0, 0, 255}},
                         {"1.2", {1, 2, 0, 0}}};
  for (const Case& c : kCases) {
    // Left uninitialised, so the zeros expected for "1.2" have to be written by the function
    // itself.
    uint8_t out[4];
    set_ReadDottedAddress(c.text, out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), std::vector<uint8_t>(c.a, c.a + 4)) << c.text;
  }
}

TEST_F(SetModuleTest, ListArraysAreGivenBackAtTheNextBuild) {
  SetListItem* first = set_NewListItems(0, 4);
  ASSERT_NE(first, nullptr);
  size_t size = 0;
  EXPECT_TRUE(RtkIsLiveBlock(first, &size));
  SetListItem* second = set_NewListItems(0, 16);
  ASSERT_NE(second, nullptr);
  // The kernel may hand the released block out again at the same address. The first pointer would
  // then be live as the second list, so the check applies only if the addresses differ.
  if (second != first) {
    EXPECT_FALSE(RtkIsLiveBlock(first, &size));
  }
  EXPECT_EQ(second[15].mark, 0);
}

// ---- Sound, alert and vibration ------------------------------------------------

TEST_F(SetModuleTest, RingVolumeStepsStayWithinOneToFive) {
  struct Case {
    uint8_t start;
    uint16_t task;
    uint8_t after;
  };
  // Task 99 goes up and task 100 goes down. At 5 and at 1 the volume stays put, but the preview is
  // still played and the redraw flag still set, so a key press at the limit is heard as well.
  const Case kCases[] = {{5, 99, 5}, {4, 99, 5}, {1, 99, 2}, {1, 100, 1}, {2, 100, 1}, {5, 100, 4}};
  gs_set.working_melody = 33;
  for (const Case& c : kCases) {
    gs_set.working_volume = c.start;
    g_played.clear();
    Task(c.task);
    EXPECT_EQ(gs_set.working_volume, c.after) << int(c.start) << " task " << c.task;
    ASSERT_EQ(g_played.size(), 1u);
    EXPECT_EQ(g_played[0], (Played{33, c.after, 5}));
    EXPECT_EQ(gs_set.volume_redraw, 1);
  }
}

TEST_F(SetModuleTest, RingVolumeChosenByKeysIsSavedAndReloaded) {
  // Task 97 takes the stored 2 as the working volume. Three steps up give 5, and task 101 carries
  // that into the block, the live level and setting 0; all three have to agree.
  PutBytes(blk::HEE_ORVEX_CALL_SETTINGS, 0, {2});
  Task(97);
  EXPECT_EQ(gs_set.working_volume, 2);
  Task(99);
  Task(99);
  Task(99);
  Task(101);
  EXPECT_EQ(hfd2_30ReadBlockNameInRamImage(blk::HEE_ORVEX_CALL_SETTINGS)[0], 5);
  EXPECT_EQ(mmi_melody_level, 5);
  EXPECT_EQ(*set1_0read_eeprom(0), 5);
  // One step down leaves 4, then task 307 returns to 2, the volume read when the screen was
  // opened, not to the 5 saved meanwhile.
  Task(100);
  Task(307);  // back to the volume the screen opened with
  EXPECT_EQ(gs_set.working_volume, 2);
}

// The key-tone kind and the alert type other MMI code reads are the
// stored ones once the settings are loaded, not only after a menu chose
// them.
TEST_F(SetModuleTest, LiveKeyToneAndAlertTypeAreTheStoredOnes) {
  PutBytes(blk::HEE_ORVEX_SOUND_SETTINGS, 0, {3});
  PutBytes(blk::HEE_ORVEX_CALL_SETTINGS, 2, {2});
  // Both live values are set to something other than the stored ones, so the load is what brings
  // them into line.
  gv_KeyToneSetting = 0;
  cal_VibrationMode = 0;
  set_LoadLiveSoundSettings();
  EXPECT_EQ(gv_KeyToneSetting.load(), 3);
  EXPECT_EQ(cal_VibrationMode, 2);
  EXPECT_EQ(mmi_alert_type, 2);
}

TEST_F(SetModuleTest, RingPreviews) {
  // A stored volume of 0 is previewed at 2, a stored 4 at 4. Task 13 ignores the stored volume: it
  // plays the low byte of its operand, 0x24 from 0x0124, with volume 0 and kind 3.
  PutBytes(blk::HEE_ORVEX_CALL_SETTINGS, 0, {0});
  gs_set.working_melody = 40;
  Task(4);
  Task(13, 0x0124);
  PutBytes(blk::HEE_ORVEX_CALL_SETTINGS, 0, {4});
  Task(4);
  EXPECT_EQ(g_played, (std::vector<Played>{{40, 2, 5}, {0x24, 0, 3}, {40, 4, 5}}));
}

TEST_F(SetModuleTest, LightAlertPreviewPlaysNothing) {
  // With setting 7 at 3 the preview uses light and vibration only: no melody is asked for, the
  // light flag is set and a timer of 500 is started, which is visible just in the trace. Task 30
  // then has to leave the vibration flag at 0.
  uint8_t three = 3;
  set1_1write_eeprom(7, &three);
  const std::string out = TraceOf(6);
  EXPECT_TRUE(g_played.empty());
  EXPECT_EQ(gs_set.melody_light, 1);
  EXPECT_NE(out.find("MC_LK_START_TIMER(" + std::to_string(MMI_VIB_TIMER) + ",500)"), std::string::npos) << out;
  Task(30);
  EXPECT_EQ(mmi_vib_on_flag, 0);
}

TEST_F(SetModuleTest, RingAlertPreviewTakesTheAlertMenuMelody) {
  uint8_t zero = 0;
  set1_1write_eeprom(7, &zero);
  // Byte 0 is the volume 3, and bytes 3 to 5 hold the melodies of three alert menus. The top bit
  // gives the kind and the rest the number: 0x85 is kind 1, melody 5, while 7 is kind 0, melody 7.
  // Contexts 13, 11 and 12 read bytes 3, 4 and 5, in that order.
  PutBytes(blk::HEE_ORVEX_CALL_SETTINGS, 0, {3, 0, 0, 0x85, 0x86, 7});
  struct Case {
    uint8_t context;
    Played played;
    uint8_t group;
    uint8_t kind;
  };
  const Case kCases[] = {{11, {6, 3, 134}, 2, 1}, {12, {7, 3, 134}, 3, 0}, {13, {5, 3, 134}, 1, 1}};
  for (const Case& c : kCases) {
    g_played.clear();
    gs_set.melody_kind = 0;
    gs_set.alert_context = c.context;
    Task(6);
    ASSERT_EQ(g_played.size(), 1u) << int(c.context);
    EXPECT_EQ(g_played[0], c.played) << int(c.context);
    EXPECT_EQ(gs_set.melody_group, c.group);
    EXPECT_EQ(gs_set.melody_kind, c.kind);
    EXPECT_EQ(gs_set.alert_state, 1);
  }
}

TEST_F(SetModuleTest, OneVibrationInQuietModeOnlyClearsTheFlag) {
  PutBytes(blk::HEE_SOUNDSET_BITFIELDS, 3, {0x80});
  // The flag starts at 1, so quiet mode is seen to clear it without starting a timer. Outside
  // quiet mode the same task sets the flag and starts a timer of 1000; task 30 at the end stops
  // that vibration again.
  mmi_quiet_mode_onoff = 1;
  mmi_vib_on_flag = 1;
  EXPECT_EQ(TraceOf(29).find("MC_LK_START_TIMER"), std::string::npos);
  EXPECT_EQ(mmi_vib_on_flag, 0);
  mmi_quiet_mode_onoff = 0;
  const std::string out = TraceOf(29);
  EXPECT_EQ(mmi_vib_on_flag, 1);
  EXPECT_NE(out.find("MC_LK_START_TIMER(" + std::to_string(MMI_VIB_MEL_ONCE_TIMER) + ",1000)"), std::string::npos)
      << out;
  Task(30);
}

TEST_F(SetModuleTest, MailboxMelodyBecomesTheLineMelody) {
  struct Case {
    uint16_t index;
    uint8_t melody;
  };
  const uint16_t built_in = gv_BuiltInMelodyCount;
  // The count of built-in melodies is shared state that affects the outcome, so the test fixes it
  // at 20 and puts the former value back at the end.
  gv_BuiltInMelodyCount = 20;
  const Case kCases[] = {{5, 36}, {12, 0}, {21, 0}};
  for (uint8_t line : {1, 2}) {
    gv_selected_line = line;
    for (const Case& c : kCases) {
      PutBytes(blk::HEE_SOUNDSET_BITFIELDS, 0, {0xFF, 0xFF});
      PutBytes(blk::HEE_SOUNDSET_BITFIELDS, line == 1 ? 4 : 48, {'x'});
      gv_MboxMelIndex = c.index;
      Task(14);
      const uint8_t* b = hfd2_30ReadBlockNameInRamImage(blk::HEE_SOUNDSET_BITFIELDS);
      const uint8_t melody = line == 1 ? b[0] >> 2 : static_cast<uint8_t>((b[0] & 3) << 4 | b[1] >> 4);
      EXPECT_EQ(melody, c.melody) << "line " << int(line) << " index " << c.index;
      EXPECT_EQ(b[line == 1 ? 4 : 48], 0) << "the name is emptied";
      // The other line's bits are kept.
      if (line == 1) {
        EXPECT_EQ(b[0] & 3, 3);
      } else {
        EXPECT_EQ(b[0] >> 2, 0x3F);
      }
      EXPECT_EQ(b[1] & 0x0F, 0x0F);
    }
  }
  gv_BuiltInMelodyCount = built_in;
  gv_selected_line = 0;
}

// Task 114 with operand 1 stores the chosen MMS sound as the selected
// line's ring sound (melody 0 and the name) and traces each step.
TEST_F(SetModuleTest, StoredMmsSoundOfEachLineIsTraced) {
  for (uint8_t line : {1, 2}) {
    gv_selected_line = line;
    PutBytes(blk::HEE_SOUNDSET_BITFIELDS, 0, {0xFF, 0xFF});
    // The name buffer is zeroed first because only the 8 characters of the name are copied; the
    // terminator comes from the zeros.
    std::memset(gv_MMSSoundFileName, 0, kMmsSoundFileNameSize);
    std::memcpy(gv_MMSSoundFileName, "tune.mmf", 8);
    // This trace hangs on the ui flag, not on the spv flag that TraceOf sets, so the capture is
    // done here by hand.
    gv_ui_print_flag = 1;
    gv_trace_print_mask = ~0ull;
    testing::internal::CaptureStdout();
    Task(114, 1, 1);
    const std::string out = testing::internal::GetCapturedStdout();
    gv_ui_print_flag = 0;
    gv_trace_print_mask = 0;
    const std::string n = std::to_string(line);
    // The list must consist of std::string throughout for its type to be deduced, hence the
    // explicit conversion of the one entry that is a bare literal.
    for (const std::string& want : {"gv_selected_line= [" + n + "]", std::string("File nane = [tune.mmf]"),
                                    "***SELECT" + n + " = [0]***", "***File name" + n + " = [tune.mmf]***"}) {
      EXPECT_NE(out.find(want), std::string::npos) << want << "\n" << out;
    }
    EXPECT_NE(out.find("SELECT = ["), std::string::npos) << out;
    const uint8_t* b = hfd2_30ReadBlockNameInRamImage(blk::HEE_SOUNDSET_BITFIELDS);
    EXPECT_STREQ(reinterpret_cast<const char*>(b + (line == 1 ? 4 : 48)), "tune.mmf");
  }
  gv_selected_line = 0;
}

TEST_F(SetModuleTest, KeyToneAndAlertChoicesKeepLiveValueAndCopy) {
  // A choice is made in two steps: task 23 changes the live value and the working copy, and
  // sub-operation 6 of task 10 stores the copy. Alert type and setting 25 follow the same pattern.
  // Storing without choosing first would write whatever the copy held.
  Task(23);
  EXPECT_EQ(gv_KeyToneSetting.load(), 3);
  EXPECT_EQ(gs_set.copy[6], 3);
  Task(10, 6);
  EXPECT_EQ(*set1_0read_eeprom(6), 3);
  Task(27);
  EXPECT_EQ(mmi_alert_type, 2);
  EXPECT_EQ(cal_VibrationMode, 2);
  Task(10, 7);
  EXPECT_EQ(*set1_0read_eeprom(7), 2);
  Task(39);
  Task(10, 25);
  EXPECT_EQ(*set1_0read_eeprom(25), 1);
  // Task 64 raises the key-tone volume and task 65 lowers it, within 1 to 5: a further step at
  // either end changes nothing.
  keytone_volume = 5;
  Task(64);
  EXPECT_EQ(keytone_volume.load(), 5);
  keytone_volume = 1;
  Task(65);
  EXPECT_EQ(keytone_volume.load(), 1);
  Task(64);
  EXPECT_EQ(keytone_volume.load(), 2);
  cal_VibrationMode = 0;
}

TEST_F(SetModuleTest, LineListNamesBothLines) {
  Task(115);
  // List tasks leave their record behind this pointer. It has to be fetched again after each list
  // task, because the next build gives the former arrays back.
  const auto* list = static_cast<const SetListRecord*>(lk3_ReadPointer());
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count, 2);
  EXPECT_STREQ(list->items[0].text, "Line 1");
  EXPECT_STREQ(list->items[1].text, "Line 2");
}

TEST_F(SetModuleTest, MelodyListChecksTheStoredMelody) {
  gs_set.melody_kind = 0;
  gs_set.melody_group = 1;
  uint8_t three = 3;
  set1::gv_set_MelodySlot = 3;
  set1_1write_eeprom(2, &three);
  // Melodies count from 1 and rows from 0, so the stored melody 3 marks and highlights row 2, and
  // no other row may carry a mark. Operand 7 builds a different list of 16 rows, where nothing is
  // marked.
  Task(113, 0);
  const auto* list = static_cast<const SetListRecord*>(lk3_ReadPointer());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->count, 8);
  EXPECT_EQ(list->highlighted, 2);
  for (uint16_t i = 0; i < list->count; ++i) EXPECT_EQ(list->items[i].mark, i == 2 ? 1 : 0) << i;
  EXPECT_EQ(std::string(list->items[0].text), std::string(lk_get_text(1834)) + "1");
  Task(113, 7);
  list = static_cast<const SetListRecord*>(lk3_ReadPointer());
  EXPECT_EQ(list->count, 16);
  EXPECT_STREQ(list->items[0].text, lk_get_text(957));
  for (uint16_t i = 0; i < list->count; ++i) EXPECT_EQ(list->items[i].mark, 0) << i;
}

// ---- Display, clock, language and phone options ----------------------------------

TEST_F(SetModuleTest, TimeEntries) {
  struct Case {
    const char* text;
    uint16_t task;
    bool refused;
  };
  const Case kCases[] = {{"24:00", 46, true}, {"23:59", 46, false}, {"12:60", 50, true},
                         {"00:00", 50, false}, {"07:30", 55, false}, {"x", 55, true}};
  for (const Case& c : kCases) {
    // Each row starts from task 47 and a known clock text, so what is found afterwards stems from
    // this entry. Tasks 46, 50 and 55 share the limits of 23:59 but keep the time in different
    // fields.
    Task(47);
    std::memcpy(gs_set.time_text, "11:11", 6);
    Put(c.text);
    Task(c.task);
    EXPECT_EQ(gs_set.entry_error, c.refused ? 1 : 0) << c.text;
    EXPECT_EQ(If(16, 1), c.refused) << c.text;
    if (!c.refused) {
      const char* kept = c.task == 46 ? gs_set.time_text : c.task == 50 ? gs_set.compare_time_text : gs_set.alarm_time_text;
      // Bounded by the six bytes of a time text, so a missing terminator cannot carry the read
      // into the next field.
      EXPECT_EQ(std::string(kept, strnlen(kept, 6)), c.text);
    } else if (c.task == 46) {
      EXPECT_EQ(std::string(gs_set.time_text, 5), "11:11");
    }
  }
}

TEST_F(SetModuleTest, DateEntryChecksTheDayAgainstMonthAndLeapYear) {
  struct Case {
    const char* text;
    bool refused;
  };
  // February decides the leap year rule: 2008 divides by 4, 2000 divides by 400, and both accept
  // the 29th; 1900 divides by 100 but not by 400 and refuses it, as does 2009. April ends at 30,
  // and day 00 and month 00 are refused.
  const Case kCases[] = {{"31/13/2008", true}, {"31/02/2008", true}, {"29/02/2008", false}, {"29/02/2009", true},
                         {"29/02/2000", false}, {"29/02/1900", true}, {"31/04/2008", true}, {"30/04/2008", false},
                         {"31/12/2008", false}, {"00/01/2008", true}, {"01/00/2008", true}};
  for (const Case& c : kCases) {
    Task(47);
    // Emptied first, so that a refused date is seen to leave the field untouched.
    std::memset(gs_set.date_text, 0, sizeof gs_set.date_text);
    Put(c.text);
    Task(45);
    EXPECT_EQ(gs_set.entry_error, c.refused ? 1 : 0) << c.text;
    EXPECT_EQ(std::string(gs_set.date_text), c.refused ? "" : c.text) << c.text;
  }
}

TEST_F(SetModuleTest, IdleStyleWrapsAround) {
  struct Case {
    uint8_t start;
    uint16_t att3;
    uint8_t after;
  };
  // Five styles, 0 to 4, form a ring. Operand 1 steps forward, from 4 to 0; operand 2 steps back,
  // from 0 to 4, which must not underflow the unsigned byte.
  const Case kCases[] = {{4, 1, 0}, {0, 1, 1}, {0, 2, 4}, {3, 2, 2}};
  for (const Case& c : kCases) {
    gs_set.idle_style = c.start;
    Task(102, c.att3);
    EXPECT_EQ(gs_set.idle_style, c.after) << int(c.start) << "/" << c.att3;
  }
  gs_set.idle_image = 7;
  Task(102, 0);
  EXPECT_EQ(gs_set.idle_style, 0);
}

TEST_F(SetModuleTest, CheckListToggles) {
  struct Step {
    uint16_t selected;
    uint8_t bits;
  };
  // Items 1..3 one by one give "all" too; item 0 sets or clears all.
  const Step kSteps[] = {{1, 0x02}, {2, 0x06}, {3, 0x0F}, {2, 0x0A}, {0, 0x0F}, {0, 0x00}};
  Task(220);
  // Bit 0 means "all" and follows the others: checking item 3 completes 0x0E, so bit 0 joins it to
  // 0x0F. Unchecking item 2 then removes bit 2 and bit 0 together and leaves 0x0A. The steps build
  // on each other, starting from the empty list of task 220.
  for (const Step& st : kSteps) {
    gs_lk_Menu.selected_index = st.selected;
    Task(222);
    EXPECT_EQ(gs_set.check_bits, st.bits) << st.selected;
  }
}

TEST_F(SetModuleTest, ContrastStaysWithinOneToFifteenAndIsSaved) {
  PutBytes(blk::HEE_ORVEX_SCREEN_SETTINGS, 0, {0});
  Task(83);
  EXPECT_EQ(gs_set.contrast, 9);  // out of range reads the default
  // Task 78 raises the contrast and task 79 lowers it; 15 and 1 are the ends. One step up from 1
  // gives the 2 that task 80 saves. Task 108 goes further than a load: it sets the default 9 and
  // stores it at once.
  gs_set.contrast = 15;
  Task(78);
  EXPECT_EQ(gs_set.contrast, 15);
  gs_set.contrast = 1;
  Task(79);
  EXPECT_EQ(gs_set.contrast, 1);
  Task(78);
  Task(80);
  EXPECT_EQ(hfd2_30ReadBlockNameInRamImage(blk::HEE_ORVEX_SCREEN_SETTINGS)[0], 2);
  Task(82, 2);
  EXPECT_EQ(gs_set.contrast, 2);
  Task(108);
  EXPECT_EQ(gs_set.contrast, 9);
  EXPECT_EQ(hfd2_30ReadBlockNameInRamImage(blk::HEE_ORVEX_SCREEN_SETTINGS)[0], 9);
}

TEST_F(SetModuleTest, GreetingRoundTrip) {
  Task(106);
  Task(10, 30, 0);
  // The working text is wiped after the default greeting has been stored with operand 0. Task 75
  // can then get it only from the block, which proves both the write and the read.
  std::memset(gs_set.greeting, 0, sizeof gs_set.greeting);
  Task(75);
  EXPECT_STREQ(gs_set.greeting, "Keldran\nKLD-R4820\nIEEE 802.11g");
  Task(105);
  EXPECT_EQ(First(), "Keldran\nKLD-R4820\nIEEE 802.11g");
}

TEST_F(SetModuleTest, UiLanguageListChecksTheStoredLanguage) {
  PutBytes(blk::HEE_ORVEX_SCREEN_SETTINGS, 4, {2});
  Task(116, 0);
  const auto* list = static_cast<const SetListRecord*>(lk3_ReadPointer());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->count, lk_GetTextLangCount());
  EXPECT_EQ(list->highlighted, 2);
  for (uint16_t i = 0; i < list->count; ++i) {
    EXPECT_EQ(list->items[i].mark, i == 2 ? 1 : 0);
    EXPECT_STRNE(list->items[i].text, "");
  }
  Task(116, 0);  // built again: the names and array of the first are given back
  gs_lk_Menu.selected_index = 1;
  // With operand 1 the task does not build a list but takes the selected row as the language and
  // stores it as setting 13.
  Task(116, 1);
  EXPECT_EQ(*set1_0read_eeprom(13), 1);
  lk_LoadTextLanguage(0);
}

TEST_F(SetModuleTest, CaptionsAndOptionBits) {
  Task(225, 949, 3036);
  EXPECT_EQ(First(), std::string(lk_get_text(949)) + " " + lk_get_text(3036) + "?");
  // Bit 0 is set beforehand to show that the option changes bit 6 alone: 0x01 becomes 0x41 and
  // returns to 0x01.
  PutBytes(blk::HEE_SETTINGS_BITFIELD2, 0, {0x01});
  Task(212);
  EXPECT_EQ(hfd2_30ReadBlockNameInRamImage(blk::HEE_SETTINGS_BITFIELD2)[0], 0x41);
  EXPECT_TRUE(If(71, 1));
  Task(213);
  EXPECT_EQ(hfd2_30ReadBlockNameInRamImage(blk::HEE_SETTINGS_BITFIELD2)[0], 0x01);
  Put("0123456789");
  Task(126);
  Task(186);
  EXPECT_EQ(First(), std::string(lk_get_text(1045)) + "\n0123456789");
  Task(210);
  EXPECT_EQ(hfd2_30ReadBlockNameInRamImage(blk::HEE_SETTINGS_EXTRA_STG_FIELDS)[0], 0);
}

// ---- Restart ------------------------------------------------------------------

TEST_F(SetModuleTest, RestartSavesTheReasonDeregistersAndThenAsksInitToStop) {
  using plat::board::Clock;
  using plat::board::kMillis;
  // The restart waits for seconds. With a virtual clock they pass as fast as this test advances
  // them, and the moments of each step can be compared exactly. It is switched on before the
  // thread starts so that no wait runs on real time.
  Clock::SetVirtual(true);
  const plat::board::Nanos start = Clock::Now();
  // Written by the hook and read by the test, possibly on different threads, hence atomic. -1
  // means that no stop was requested.
  std::atomic<plat::board::Nanos> stop_at{-1};
  plat::os::SetInitRequestHook([&](plat::os::InitRequest r) {
    if (r == plat::os::InitRequest::kSystemStop) stop_at = Clock::Now() - start;
  });
  std::atomic<bool> done{false};
  // set_RestartHandset blocks in its waits, so it needs a thread of its own while this one moves
  // the clock.
  std::thread restart([&] {
    set_RestartHandset();
    done = true;
  });
  plat::board::Nanos deregistered_at = -1;
  while (!done.load()) {
    // Time may advance only while the restart is waiting. If it moved while the restart was still
    // working between two waits, the next step would be stamped too late. The short real sleep
    // just lets that thread run on.
    if (Clock::Waiters() == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    if (deregistered_at < 0) {
      // The side task records a delivery a little after the send.
      const auto got = MessageRecorder::Get().WaitUntil(
          [](const std::vector<Got>& all) {
            for (const Got& g : all) {
              if (g.pid == PID_SIPRX && g.op == SPN_SIP_RADIO_DEREGISTRATION_REQ) return true;
            }
            return false;
          },
          std::chrono::milliseconds(30));
      for (const Got& g : got) {
        // Stamped before the advance below, so the time is that of the wait during which the
        // message was seen.
        if (g.pid == PID_SIPRX && g.op == SPN_SIP_RADIO_DEREGISTRATION_REQ) deregistered_at = Clock::Now() - start;
      }
    }
    // Steps of 100 ms set the resolution: the deregistration at 1000 ms is seen after ten steps. A
    // larger step that does not divide the waits would shift the recorded times.
    Clock::Advance(100 * kMillis);
  }
  // Joined before the hook is removed, because the hook refers to locals of this test and is used
  // by the restart.
  restart.join();
  plat::os::SetInitRequestHook(nullptr);
  Clock::SetVirtual(false);
  EXPECT_EQ(set1_ReadBootReason(), set1::kBootReasonRestart);
  EXPECT_EQ(deregistered_at, 1000 * kMillis) << "after the reason's 1 s";
  EXPECT_EQ(stop_at.load(), 4000 * kMillis) << "2 s, the lease, then 1 s more";
  const Got m = Sent(SPN_SIP_RADIO_DEREGISTRATION_REQ);
  EXPECT_EQ(m.length(), 12);
  EXPECT_EQ(m.tx(), RtkAddress(0, PID_MMI));
}

TEST_F(SetModuleTest, FactoryResetModeAndAnUnknownUpgradeKind) {
  gv_FactoryResetMode = 0;
  gv_FactoryResetStatus = 1;
  gv_FactoryResetFileStatus = 1;
  // Operand 1 leaves both states as they were, operand 0 sets the mode to 255 and clears them, and
  // operand 2 brings the mode back to 0. Test 75 is true for 255 and false for 0.
  Task(228, 1);
  EXPECT_EQ(gv_FactoryResetMode, 0);
  EXPECT_EQ(gv_FactoryResetStatus, 1);
  EXPECT_FALSE(If(75));
  Task(228, 0);
  EXPECT_EQ(gv_FactoryResetMode, 255);
  EXPECT_EQ(gv_FactoryResetStatus, 0);
  EXPECT_EQ(gv_FactoryResetFileStatus, 0);
  EXPECT_TRUE(If(75));
  Task(228, 2);
  EXPECT_EQ(gv_FactoryResetMode, 0);

  bool stopped = false;
  // The hook catches a request to init, so a restart asked for by mistake shows as stopped = true.
  // Kind 2 must be refused before any such request.
  plat::os::SetInitRequestHook([&](plat::os::InitRequest) { stopped = true; });
  EXPECT_FALSE(set_UpgradeRestart(2));
  Task(166, 2);  // returns: nothing after power saving and the watchdog
  plat::os::SetInitRequestHook(nullptr);
  EXPECT_FALSE(stopped);
}

// ---- Server, address and parameter entries ------------------------------------

std::string FieldText(BlockName block, size_t at, size_t size) {
  // Reads a text field of a block. The length is bounded by the field, since a text that fills it
  // completely may have no terminator.
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(block);
  return std::string(reinterpret_cast<const char*>(b + at), strnlen(reinterpret_cast<const char*>(b + at), size));
}

TEST_F(SetModuleTest, ServerAddressChangeComparesWholeFields) {
  struct Step {
    const char* typed;
    const char* stored;
    bool changed;
  };
  // "abc" over "abcdef" is a change.
  const Step kSteps[] = {{"abcdef", "abcdef", true}, {"abcdef", "abcdef", false}, {"abc", "abc", true},
                         {"", "", true},             {"", "", false}};
  // Every row is compared with what the row before stored, so their order matters. Comparing just
  // the typed length would miss "abc" over "abcdef", and an empty text must count as a change the
  // first time but not the second.
  for (const Step& st : kSteps) {
    gv_set_NetworkChanged = 0;
    Put(st.typed);
    Task(144);
    EXPECT_EQ(FieldText(blk::HEE_SETTINGS_SERVICE_DOMAIN, 0, 64), st.stored) << st.typed;
    EXPECT_EQ(gv_set_NetworkChanged, st.changed ? 1 : 0) << st.typed;
  }
  const std::string before = FieldText(blk::HEE_SETTINGS_SIP_PROXY, 0, 64);
  Put(std::string(65, 'x'));  // longer than the field: ignored
  Task(147);
  EXPECT_EQ(FieldText(blk::HEE_SETTINGS_SIP_PROXY, 0, 64), before);
}

TEST_F(SetModuleTest, PortsAndNumbersKeepTheirLimits) {
  Put("5061");
  Task(145);
  Put("123456");  // longer than 5: ignored
  Task(145);
  Task(128);
  EXPECT_EQ(First(), "5061");
  Put("86400");
  Task(146);
  Task(129);
  EXPECT_EQ(First(), "86400");
  // 86400 is 0x00015180. Stored as four bytes with the high one first, its third byte 0x51 falls
  // on byte 74, so the number starts at byte 72.
  EXPECT_EQ(hfd2_30ReadBlockNameInRamImage(blk::HEE_SETTINGS_SERVICE_DOMAIN)[74], 0x51);
  // A text with a foreign character is ignored as a whole. It is not read as 12, and the old 86400
  // stays.
  Put("12a");
  Task(146);
  Task(129);
  EXPECT_EQ(First(), "86400");
}

TEST_F(SetModuleTest, StaticAddressIsClampedAndSavedOnlyWhenItChanges) {
  gv_set_NetworkChanged = 0;
  Put("300.1.2.3");
  Task(155);
  EXPECT_EQ(FieldText(blk::HEE_NETWORK_IPADDR, 0, 64), "255.1.2.3");
  EXPECT_EQ(gv_set_NetworkChanged, 1);
  gv_set_NetworkChanged = 0;
  // What is typed now equals the text stored by the clamped first entry, so nothing changes and
  // the network flag has to stay 0.
  Put("255.1.2.3");
  Task(155);
  EXPECT_EQ(gv_set_NetworkChanged, 0);
  Put("-1.2.3.4");
  Task(157);
  EXPECT_EQ(FieldText(blk::HEE_NETWORK_NETMASK, 0, 64), "255.2.3.4");
}

TEST_F(SetModuleTest, HexKeyRefusesOddOrForeignDigits) {
  // 32 digits make 16 bytes, in upper or lower case: digits 20 and 21, "aA", give byte 10 = 0xAA.
  Put("00112233445566778899aAbBcCdDeEfF");
  Task(154, 1);
  const uint8_t* key = hfd2_30ReadBlockNameInRamImage(blk::HEE_SIP_STACK_SIP_KEY);
  const std::vector<uint8_t> stored(key, key + 64);
  EXPECT_EQ(stored[0], 0x00);
  EXPECT_EQ(stored[1], 0x11);
  EXPECT_EQ(stored[10], 0xAA);
  EXPECT_EQ(stored[15], 0xFF);
  // An odd count, a letter beyond f, a space and an empty text are each refused, and the whole
  // 64-byte field has to stay as stored. A partly converted key would show up as a difference.
  for (const char* bad : {"0a1", "0g", "12 4", "", "z"}) {
    Put(bad);
    Task(154, 1);
    EXPECT_EQ(std::vector<uint8_t>(key, key + 64), stored) << bad;
  }
  Put(std::string(130, 'a'));  // 65 bytes: more than the key holds
  Task(154, 1);
  EXPECT_EQ(std::vector<uint8_t>(key, key + 64), stored);
}

TEST_F(SetModuleTest, KeysAndPasswordsAreNeverShown) {
  Put("secretkey");
  Task(154, 0);
  Put("loginpw");
  Task(202);
  Task(257);
  Put("admin");
  Task(255, 1);
  Put("telnetpw");
  Task(255, 2);
  // The buffer is filled beforehand, so an empty result means the task cleared it and did not
  // merely leave it alone. The user name, read by task 254 with operand 1, is shown, while the
  // entry for operand 2 is not.
  for (const MccRecord& r : {Rec(137), Rec(137, 1), Rec(198), Rec(254, 2)}) {
    Put("left over");
    set0_5task(&r);
    EXPECT_EQ(First(), "") << r.v_attrib2;
  }
  Task(254, 1);
  EXPECT_EQ(First(), "admin");
  Task(256);
  const auto* list = static_cast<const SetListRecord*>(lk3_ReadPointer());
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count, 4);
  EXPECT_STREQ(list->items[0].text, "admin");
  for (uint16_t i = 0; i < list->count; ++i) EXPECT_EQ(std::string(list->items[i].text).find("telnetpw"), std::string::npos);
}

TEST_F(SetModuleTest, SignatureFlagNeedsFullAccess) {
  PutBytes(blk::HEE_UPGRADE_DIGITAL_SIGNATURE, 0, {0, 1});
  gv_sec_ConfigAccess = 0;
  Task(162, 0);
  EXPECT_EQ(hfd2_30ReadBlockNameInRamImage(blk::HEE_UPGRADE_DIGITAL_SIGNATURE)[1], 1);
  // Mode 2 is the one in which the flag is written. With mode 0 the same task leaves the stored 1
  // in place without any sign to the caller.
  gv_sec_ConfigAccess = 2;
  Task(162, 0);
  EXPECT_EQ(hfd2_30ReadBlockNameInRamImage(blk::HEE_UPGRADE_DIGITAL_SIGNATURE)[1], 0);
  gv_sec_ConfigAccess = 0;
  gv_set_NetworkChanged = 0;
  PutBytes(blk::HEE_NETWORK_DHCP, 0, {0, 1});
  Task(160, 0);
  EXPECT_EQ(gv_set_NetworkChanged, 1);
  EXPECT_TRUE(If(62, 0));
  // The 7 must be ignored. The test that follows sees the 1 stored by the second call.
  Task(165, 7);  // only 0 or 1
  Task(165, 1);
  EXPECT_TRUE(If(68, 1));
}

TEST_F(SetModuleTest, WifiParameterBlock) {
  Task(243, 0x0107);
  Put("corp-ssid");
  Task(249);
  Task(239);
  EXPECT_EQ(First(), "corp-ssid");
  // Task 243 was given 0x0107, and test 79 finds 7: the low byte is what counts. Task 262 then
  // puts the block back to its defaults, so it must come after the checks on the entered values.
  EXPECT_TRUE(If(79, 7));
  Task(262);
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(blk::HEE_SETTINGS_WIFI_PARAM);
  EXPECT_EQ(std::vector<uint8_t>(b, b + 7), (std::vector<uint8_t>{0, 1, 0, 0, 0, 1, 0}));
  EXPECT_EQ(b[40], 0);
}

// ---- Call server, logging and Wi-Fi profiles ------------------------------------

TEST_F(SetModuleTest, CallServerParameters) {
  PutBytes(blk::HEE_ORVEX_CALL_SETTINGS, 6, {0, 3});
  // The stored {0, 3} already equals the operand 3, so no backup is asked for. The second call,
  // with 0x0102, changes the value and raises the flag.
  Task(284, 0, 3);
  EXPECT_EQ(set1::gv_set_BackupPending.load(), 0) << "unchanged";
  Task(284, 0, 0x0102);
  EXPECT_EQ(set1::gv_set_BackupPending.load(), 1);
  EXPECT_TRUE(If(88, 0x0102));
  Put("3600000");
  Task(284, 26);
  Task(283, 26);
  EXPECT_EQ(First(), "3600000");
  const uint8_t* h323 = hfd2_30ReadBlockNameInRamImage(blk::HEE_ORVEX_H323_SETTINGS);
  // 3600000 is 0x0036EE80 and is kept high byte first from byte 2 on.
  EXPECT_EQ(std::vector<uint8_t>(h323 + 2, h323 + 6), (std::vector<uint8_t>{0x00, 0x36, 0xEE, 0x80}));
  PutBytes(blk::HEE_ORVEX_ADV_SETTINGS, 0, {192, 168, 1, 20});
  Task(283, 17);
  EXPECT_EQ(First(), "192.168.1.20");
  // Parameter 40 can be stored but not read back: its display task empties the edit buffer, which
  // is filled beforehand to make that visible.
  Put("backup-pw");
  Task(284, 40);
  Put("left over");
  Task(283, 40);
  EXPECT_EQ(First(), "");
  gv_sec_ConfigAccess = 0;
  PutBytes(blk::HEE_ORVEX_ADV_SETTINGS, 650, {0, 0});
  // Parameter 22 is stored in access mode 2 and ignored in mode 0, unlike the parameters above,
  // which were stored in the mode the test began with.
  Task(284, 22, 7);
  EXPECT_TRUE(If(98, 0));
  gv_sec_ConfigAccess = 2;
  Task(284, 22, 7);
  EXPECT_TRUE(If(98, 7));
  gv_sec_ConfigAccess = 0;
}

TEST_F(SetModuleTest, ProfileFieldsWithSecretsAreNotShown) {
  gs_lk_Menu.selected_index = 1;
  Task(288);
  EXPECT_EQ(gs_set.profile, 1);
  Put("Office");
  Task(293, 0);
  Put("office-net");
  Task(293, 1);
  Put("wpa-passphrase");
  Task(293, 6);
  Put("eap-secret");
  Task(293, 10);
  Task(291, 0);
  EXPECT_EQ(First(), "Office");
  Task(291, 1);
  EXPECT_EQ(First(), "office-net");
  // Fields 6 and 10 hold the two secrets entered above. Their display must leave nothing in the
  // buffer, not even the text that was there before.
  for (uint16_t sub : {6, 10}) {
    Put("left over");
    Task(291, sub);
    EXPECT_EQ(First(), "") << sub;
  }
  // Mode 1 blocks the profile stores, whereas the entries above were accepted before it was set.
  // "Office" must therefore remain in the field and in the list.
  gv_sec_ConfigAccess = 1;  // blocked: nothing stored
  Put("Other");
  Task(293, 0);
  gv_sec_ConfigAccess = 0;
  Task(291, 0);
  EXPECT_EQ(First(), "Office");
  Task(287);
  const auto* list = static_cast<const SetListRecord*>(lk3_ReadPointer());
  ASSERT_NE(list, nullptr);
  EXPECT_STREQ(list->items[1].text, "Office");
}

TEST_F(SetModuleTest, ProfileSelectionAsksTheWifiProcess) {
  struct Case {
    const char* typed;
    uint32_t index;
  };
  // The user counts profiles from 1 and the message from 0, so "2" sends 1 and "9" sends 8. "0"
  // and "10" lie outside and send index 0.
  const Case kCases[] = {{"2", 1}, {"9", 8}, {"10", 0}, {"0", 0}};
  for (const Case& c : kCases) {
    Put(c.typed);
    Task(298);
    const Got m = Sent(APPI_NET_WIFI_PROFILE_SELECT_REQ);
    EXPECT_EQ(m.pid, PID_WIFI);
    EXPECT_EQ(m.length(), 52);
    EXPECT_EQ(m.word(48), c.index) << c.typed;
    for (size_t i = 12; i < 44; ++i) EXPECT_EQ(m.at(i), 0) << i;
    MessageRecorder::Get().Clear();
  }
}

TEST_F(SetModuleTest, CountryIsStoredOnlyWithFullAccess) {
  Task(304);
  const auto* list = static_cast<const SetListRecord*>(lk3_ReadPointer());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->count, 31);
  gs_lk_Menu.selected_index = 3;
  // Task 305 only remembers the chosen row; task 277 stores it, and that step needs mode 2. The
  // placeholder "XX" shows that the first attempt wrote nothing, and the remembered row is still
  // there for the second.
  Task(305);
  gv_sec_ConfigAccess = 0;
  PutBytes(blk::HEE_ORVEX_ADV_SETTINGS, 659, {'X', 'X', 0});
  Task(277);
  EXPECT_EQ(FieldText(blk::HEE_ORVEX_ADV_SETTINGS, 659, 3), "XX");
  gv_sec_ConfigAccess = 2;
  Task(277);
  EXPECT_EQ(FieldText(blk::HEE_ORVEX_ADV_SETTINGS, 659, 3), std::string(set0::kWifiCountries[3].code, 2));
  gv_sec_ConfigAccess = 0;
  Task(304);
  list = static_cast<const SetListRecord*>(lk3_ReadPointer());
  EXPECT_EQ(list->highlighted, 3);
  EXPECT_EQ(list->items[3].mark, 1);
}

// ---- Remembered networks and H.323 tables ------------------------------------------

TEST_F(SetModuleTest, NewNetworkKeyPrivacyByLength) {
  struct Case {
    size_t key_length;
    uint8_t stored_privacy;
  };
  // A key of 13 characters sets the privacy byte to 1; with 14 the byte is left alone. The start
  // value 0xAB is there to tell "left alone" from any value the task writes.
  const Case kCases[] = {{13, 1}, {14, 0xAB}};
  for (const Case& c : kCases) {
    std::vector<uint8_t> slot(116, 0);
    std::memcpy(slot.data() + 4, "lab", 3);
    slot[3] = 0xAB;
    PutBytes(eep::block::HEE_WIFI_SSID_PROFILE_1, 0, slot);
    gs_lk_Menu.selected_index = 0;
    Task(170);
    Task(177, 1);
    Put(std::string(c.key_length, 'k'));
    Task(178);
    EXPECT_EQ(hfd2_30ReadBlockNameInRamImage(eep::block::HEE_WIFI_SSID_PROFILE_1)[3], c.stored_privacy) << c.key_length;
  }
}

TEST_F(SetModuleTest, NetworkListStopsAtTheFirstEmptySlotAndKeysStayHidden) {
  // The first slot has no name and the second one has. The list must end at the first gap, so
  // "later" does not appear and the count is 0.
  std::vector<uint8_t> slot(116, 0);
  PutBytes(eep::block::HEE_WIFI_SSID_PROFILE_1, 0, slot);
  std::memcpy(slot.data() + 4, "later", 5);
  PutBytes(static_cast<BlockName>(eep::block::HEE_WIFI_SSID_PROFILE_1 + 1), 0, slot);
  Task(168);
  const auto* list = static_cast<const SetListRecord*>(lk3_ReadPointer());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->count, 0);
  gs_lk_Menu.selected_index = 1;
  Task(171);
  Task(177, 0);  // show the key: the edit buffer is left empty
  Put("left over");
  Task(179);
  EXPECT_EQ(First(), "");
}

TEST_F(SetModuleTest, H323TimerRowRoundTrip) {
  gs_lk_Menu.selected_index = 2;
  Task(170);
  // Tasks 189 and 188 store and read the row chosen through task 170, and the list of task 187
  // shows the same value in row 2.
  Put("1800");
  Task(189);
  Task(188);
  EXPECT_EQ(First(), "1800");
  Task(187, 0);
  const auto* list = static_cast<const SetListRecord*>(lk3_ReadPointer());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->count, 10);
  EXPECT_STREQ(list->items[2].text, "1800");
}

TEST_F(SetModuleTest, ProfileAddressesAndNameServers) {
  gs_lk_Menu.selected_index = 2;
  Task(288);
  Put("192.168.300.7");
  Task(294, 12);
  Task(292, 12);
  EXPECT_EQ(First(), "192.168.255.7");
  const uint8_t* rec = hfd2_30ReadBlockNameInRamImage(blk::HEE_ORVEX_OTHER_PROF_INFO);
  // Each profile has a record of 376 bytes with its address at byte 83 as four plain bytes. The
  // third part of profile 2 is byte 2 * 376 + 85 = 837, where 300 was clamped to 255.
  EXPECT_EQ(rec[2 * 376 + 83 + 2], 255);
  // The name servers start at byte 95 of the record, four bytes each, so server 1 lies at 99.
  // Unlike these, the handset's own servers further down are kept as text in blocks of their own.
  PutBytes(blk::HEE_ORVEX_OTHER_PROF_INFO, 2 * 376 + 99, {8, 8, 4, 4});
  gs_lk_Menu.selected_index = 1;
  Task(295);
  Task(292, 15);
  EXPECT_EQ(First(), "8.8.4.4");
  Task(289);
  const auto* list = static_cast<const SetListRecord*>(lk3_ReadPointer());
  ASSERT_NE(list, nullptr);
  EXPECT_STREQ(list->items[1].text, "8.8.4.4");
  PutBytes(blk::HEE_NETWORK_SECONDARY_DNS, 0, {'1', '.', '1', '.', '1', '.', '1', 0});
  Task(270);
  list = static_cast<const SetListRecord*>(lk3_ReadPointer());
  EXPECT_STREQ(list->items[1].text, "1.1.1.1");
  Task(271);
  Task(272);
  EXPECT_EQ(First(), "1.1.1.1");
}

// The profile's name server chosen by task 295 is stored from slot 0,
// clamped; the other two stay; an index above 2 stores nothing.
TEST_F(SetModuleTest, ProfileNameServerStore) {
  // Profile 1's servers: 376 + 95 = 471, followed by twelve bytes for three addresses.
  constexpr size_t kServers = 1 * 376 + 95;
  gs_lk_Menu.selected_index = 1;
  Task(288);
  PutBytes(blk::HEE_ORVEX_OTHER_PROF_INFO, kServers, {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3});
  struct Case {
    uint16_t index;
    const char* typed;
    std::vector<uint8_t> servers;
  };
  const Case kCases[] = {
      {2, "300.9.9.9", {1, 1, 1, 1, 2, 2, 2, 2, 255, 9, 9, 9}},
      {0, "10.0.0.53", {10, 0, 0, 53, 2, 2, 2, 2, 255, 9, 9, 9}},
      {0, "10.0.0.53", {10, 0, 0, 53, 2, 2, 2, 2, 255, 9, 9, 9}},
      {3, "8.8.8.8", {10, 0, 0, 53, 2, 2, 2, 2, 255, 9, 9, 9}},
  };
  // Each row expects the result of all rows before it. Index 3 would write behind the third
  // server, so it must change nothing; storing the same address twice must be harmless.
  for (const Case& c : kCases) {
    gs_lk_Menu.selected_index = c.index;
    Task(295);
    Put(c.typed);
    Task(294, 15);
    const uint8_t* rec = hfd2_30ReadBlockNameInRamImage(blk::HEE_ORVEX_OTHER_PROF_INFO);
    EXPECT_EQ(std::vector<uint8_t>(rec + kServers, rec + kServers + 12), c.servers) << c.typed;
  }
  gs_lk_Menu.selected_index = 0;
  Task(295);
  Task(292, 15);
  EXPECT_EQ(First(), "10.0.0.53");
}

// A scan record of WIFI's list: channel, signal, signal-to-noise, SSID and
// BSSID at their bytes.
std::vector<uint8_t> ScanRecord(uint8_t channel, uint8_t signal, uint8_t snr, const char* ssid, uint8_t last) {
  // The record is zero-filled, and the zeros also end the SSID, which is copied without a
  // terminator. It starts at byte 5 and has to end before the BSSID at byte 40.
  std::vector<uint8_t> r(kWifiEntrySize, 0);
  r[1] = channel;
  r[2] = signal;
  r[3] = snr;
  std::memcpy(r.data() + 5, ssid, std::strlen(ssid));
  const uint8_t bssid[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, last};
  std::memcpy(r.data() + 40, bssid, 6);
  return r;
}

TEST_F(SetModuleTest, ScanListSortsACopyByChannelAndShowsTheSelectedResult) {
  std::vector<uint8_t> list;
  for (const auto& r : {ScanRecord(11, 200, 30, "north", 1), ScanRecord(1, 190, 20, "east", 2),
                        ScanRecord(6, 180, 10, "west", 3)}) {
    list.insert(list.end(), r.begin(), r.end());
  }
  wifi_detail::KeepScanList(list.data(), 3);
  Task(279);
  const auto* rec = static_cast<const SetListRecord*>(lk3_ReadPointer());
  ASSERT_NE(rec, nullptr);
  ASSERT_EQ(rec->count, 3);
  EXPECT_EQ(rec->highlighted, 0);
  EXPECT_STREQ(rec->items[0].text, "east [1]");
  EXPECT_STREQ(rec->items[1].text, "west [6]");
  EXPECT_STREQ(rec->items[2].text, "north [11]");
  // WIFI's own list keeps its order.
  std::vector<uint8_t> again(3 * kWifiEntrySize);
  // Compared byte by byte with what was handed in: sorting in place would change the order other
  // users of the scan list see.
  ASSERT_EQ(wifi_CopyLastScanResults(again.data(), 3), 3);
  EXPECT_EQ(again, list);

  // Row 2 counts in the sorted list, so it means "north" on channel 11, which was first in the
  // scan.
  gs_lk_Menu.selected_index = 2;
  Task(281);
  EXPECT_TRUE(If(97, 2));
  Task(280);
  const std::string text = First();
  // The literal is split after the escape because a hexadecimal escape takes every hex digit that
  // follows; without the split the 11 would become part of it.
  EXPECT_NE(text.find("CH : \x1c" "11 (Active)"), std::string::npos) << text;
  EXPECT_NE(text.find("SSID : \x1cnorth"), std::string::npos) << text;
  // The signal byte 200 is read as a signed 8-bit value: 200 - 256 = -56.
  EXPECT_NE(text.find("RSSI :\x1c -56"), std::string::npos) << text;
  EXPECT_NE(text.find("SNR :\x1c 30(dB)"), std::string::npos) << text;
  EXPECT_NE(text.find("MAC : \x1c 00:1A:2B:3C:4D:01"), std::string::npos) << text;
  // An empty scan must still yield a list record, with a count of 0, so that the screen has
  // something to show.
  wifi_detail::KeepScanList(nullptr, 0);
  Task(279);
  rec = static_cast<const SetListRecord*>(lk3_ReadPointer());
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->count, 0);
}

std::string BlockText(BlockName block, size_t at, size_t size) {
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(block);
  return std::string(reinterpret_cast<const char*>(b + at), strnlen(reinterpret_cast<const char*>(b + at), size));
}

TEST_F(SetModuleTest, StaticAddressDefaults) {
  PutBytes(blk::HEE_NETWORK_IPADDR, 0, std::vector<uint8_t>(16, '9'));
  Task(263);
  EXPECT_EQ(BlockText(blk::HEE_NETWORK_IPADDR, 0, 64), "10.0.0.21");
  EXPECT_EQ(BlockText(blk::HEE_NETWORK_GATEWAY, 0, 64), "10.0.0.1");
  EXPECT_EQ(BlockText(blk::HEE_NETWORK_NETMASK, 0, 64), "255.255.255.0");
  for (BlockName b : {blk::HEE_NETWORK_PRIMARY_DNS, blk::HEE_NETWORK_SECONDARY_DNS, blk::HEE_NETWORK_TERTIARY_DNS}) {
    EXPECT_EQ(BlockText(b, 0, 64), "0.0.0.0");
  }
}

TEST_F(SetModuleTest, NameServerEntryIsClampedAndRefusesAnIndexAboveTwo) {
  gs_lk_Menu.selected_index = 1;
  Task(271);
  Put("300.1.2.3");
  Task(158);
  EXPECT_EQ(BlockText(blk::HEE_NETWORK_SECONDARY_DNS, 0, 64), "255.1.2.3");
  Task(272);
  EXPECT_EQ(First(), "255.1.2.3");
  // With index 3 nothing may be stored, neither in another server nor in the one chosen before:
  // the secondary server keeps 255.1.2.3.
  gs_lk_Menu.selected_index = 3;
  Task(271);
  Put("8.8.8.8");
  Task(158);
  for (BlockName b : {blk::HEE_NETWORK_PRIMARY_DNS, blk::HEE_NETWORK_TERTIARY_DNS}) {
    EXPECT_NE(BlockText(b, 0, 64), "8.8.8.8");
  }
  EXPECT_EQ(BlockText(blk::HEE_NETWORK_SECONDARY_DNS, 0, 64), "255.1.2.3");
}

TEST_F(SetModuleTest, CurrentProfileStoresHonourTheAccessMode) {
  Put("192.168.1.300");
  Task(300, 17);
  const uint8_t* adv = hfd2_30ReadBlockNameInRamImage(blk::HEE_ORVEX_ADV_SETTINGS);
  EXPECT_EQ(std::vector<uint8_t>(adv, adv + 4), (std::vector<uint8_t>{192, 168, 1, 255}));
  // The address is kept twice, at byte 0 and again at byte 632, and a store has to update both.
  EXPECT_EQ(std::vector<uint8_t>(adv + 632, adv + 636), (std::vector<uint8_t>{192, 168, 1, 255}));
  Task(299, 17);
  EXPECT_EQ(First(), "192.168.1.255");
  Put("4660");
  // 4660 is 0x1234, stored with the high byte first.
  Task(300, 19);
  EXPECT_EQ(adv[640], 0x12);
  EXPECT_EQ(adv[641], 0x34);
  gv_sec_ConfigAccess = 1;
  Put("10.1.1.1");
  Task(300, 17);
  EXPECT_EQ(adv[0], 192);
  gv_sec_ConfigAccess = 0;
}

TEST_F(SetModuleTest, HelpTextsByOperand) {
  const struct {
    uint16_t operand;
    const char* text;
  } kCases[] = {
      {0, "On PC, copy 58xxsettings.txt, Certificates to Orvex USB drive"},
      {3, "On PC, copy logfile_1.txt, logfile_2.txt from Orvex USB drive"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.operand);
    Task(311, c.operand);
    EXPECT_EQ(First(), c.text);
  }
  // An operand without a help text leaves the buffer as it was instead of emptying it.
  Put("kept");
  Task(311, 4);
  EXPECT_EQ(First(), "kept");
}

TEST_F(SetModuleTest, AboutLinesByOperand) {
  PutBytes(static_cast<BlockName>(0x1700), 86, {'S', 'N', '4', '2', 0});
  PutBytes(blk::HEE_ORVEX_ADV_SETTINGS, 648, {0x01, 0x02});
  const uint8_t mac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
  std::memcpy(wlcd.mac, mac, 6);
  const struct {
    uint16_t line, label;
    const char* value;
  } kCases[] = {
      {0, 3091, "7Q42D01A"}, {1, 3092, "SN42"}, {2, 0, ""}, {3, 3005, "00:1A:2B:3C:4D:5E"}, {4, 359, "258"}, {5, 0, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    uint16_t label = 0;
    char value[64] = {};
    set_AboutValue(c.line, &label, value, sizeof value);
    EXPECT_EQ(label, c.label);
    EXPECT_STREQ(value, c.value);
  }
  std::memset(wlcd.mac, 0, 6);
}

// The battery level as a percentage: the MMI's battery byte (twentieths),
// nought at start.
TEST_F(SetModuleTest, BatteryLevelText) {
  Put("left over");
  Task(48);
  EXPECT_EQ(First(), "0%");
}

// The status screens' lines from the call's statistics and the link's
// levels; coding 1 is shown as G.723, as any coding but 0 and 2.
TEST_F(SetModuleTest, StatusScreenLines) {
  // The services are plain function pointers, so the lambdas may not capture. A static local can
  // be used without a capture, which lets the loop below change the coding between calls.
  static int coding = 0;
  HsCallControlServices call{};
  call.CallMgr_ReceivedCoding = [] { return coding; };
  call.CallMgr_PacketLoss = [] { return 3; };
  call.CallMgr_PacketizationDelay = [] { return 20; };
  call.CallMgr_NetworkDelay = [] { return 41; };
  call.CallMgr_JitterDelay = [] { return 60; };
  hs_InstallServices(call);
  const struct {
    int coding;
    const char* text;
  } kCodings[] = {{0, "Received Codec : MULAW"}, {1, "Received Codec : G723"}, {2, "Received Codec : G726"},
                  {8, "Received Codec : G723"}};
  for (const auto& c : kCodings) {
    coding = c.coding;
    const std::vector<SetStatusLine> lines = set_StatusLines(1);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].text, c.text);
  }
  // The coding is still 8 from the last row above, hence G723 in the first line. Lines are 16
  // apart, from 26 to 90.
  const std::vector<SetStatusLine> quality = set_StatusLines(1);
  const std::vector<std::pair<int, std::string>> want_quality = {{26, "Received Codec : G723"},
                                                                 {42, "Packet Loss: 3"},
                                                                 {58, "Packet. Delay: 20"},
                                                                 {74, "1-Way Net. Delay: 41"},
                                                                 {90, "Net. Jit. Delay: 60"}};
  for (size_t i = 0; i < want_quality.size(); ++i) {
    EXPECT_EQ(quality[i].y, want_quality[i].first);
    EXPECT_EQ(quality[i].text, want_quality[i].second);
  }

  PutBytes(blk::HEE_PROFILE_1, 44, {'o', 'f', 'f', 'i', 'c', 'e', 0});
  // The exchange keeps the former levels so that they can be put back at the end. Quality is
  // signal minus noise: -58 - (-92) = 34.
  const int rssi = gv_wifi_Rssi.exchange(-58), noise = gv_wifi_Noise.exchange(-92);
  const std::vector<SetStatusLine> signal = set_StatusLines(2);
  const std::vector<std::pair<int, std::string>> want_signal = {
      {26, "- SSID:"}, {36, " office"}, {56, "- Comms quality: 34"}, {76, "- Signal level: -58"}, {96, "- Noise level: -92"}};
  ASSERT_EQ(signal.size(), want_signal.size());
  for (size_t i = 0; i < want_signal.size(); ++i) {
    EXPECT_EQ(signal[i].y, want_signal[i].first);
    EXPECT_EQ(signal[i].text, want_signal[i].second);
  }
  gv_wifi_Rssi = rssi;
  gv_wifi_Noise = noise;
  // Numbers on both sides of the screens, 0 and 4, must give no lines at all.
  EXPECT_TRUE(set_StatusLines(0).empty());
  EXPECT_TRUE(set_StatusLines(4).empty());
}

}  // namespace

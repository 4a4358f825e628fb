// The edit opcodes with the editor process: the MMI process and EDP on one
// task as on the handset, the MMI's messages handed to the interpreter by
// the test as the dispatcher would; keys come from the keypad handler.
#include <algorithm>
#include <array>
#include <iterator>
#include <cstdlib>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "handset_app/MMI/look/srce/lk2_editor.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_bitmap.h"
#include "handset_app/MMI/look/srce/toolkit/lk_submodule_draw.h"
#include "handset_app/MMI/look/srce/interpreter/lk2sub.h"
#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/MMI/look/srce/lk5msg.h"
#include "handset_app/MMI/look/srce/context/lk6cont.h"
#include "handset_app/MMI/look/srce/interpreter/lk_common.h"
#include "handset_app/MMI/look/srce/core/lk_look.h"
#include "handset_app/appmodules/mmi_module_data.h"
#include "handset_app/MMI/look/srce/lk_datetime.h"
#include "handset_app/MMI/look/srce/lk7_title.h"
#include "handset_app/MMI/look/srce/lk_calc.h"
#include "handset_app/MMI/look/srce/lk_editdisp.h"
#include "handset_app/MMI/look/srce/lk_calc_screen.h"
#include "handset_app/MMI/look/srce/lk_toolkit_neighbours.h"
#include "handset_app/MMI/look/srce/lk_report.h"
#include "handset_app/PROT/spv/edp/edp.h"
#include "handset_app/hw/clk/clk_rtc.h"
#include "handset_app/hw/hw_start.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/rtk/rtk_timer.h"
#include "tests/handset_app/MMI/look/look_fixture.h"
#include "tests/handset_app/MMI/look/panel.h"
#include "tests/handset_app/hw/hw_test_util.h"
#include "platform/png/png_image.h"
#include "tests/support/kernel_tables.h"
#include "tests/support/message_recorder.h"
#include "tests/support/side_process.h"
#include "tests/support/spawn.h"

namespace looktest {
namespace {

class EditOpcodesTest : public hw_testing::HwFixture {
 protected:
  void SetUp() override {
    HwFixture::SetUp();
    if (HasFatalFailure()) return;
    Self() = this;
    handset_testing::MessageRecorder::Get().Clear();
    RtkInitWithTables(handset_testing::KernelTables(kTasks, kProcesses).Program());
    edp0_0Init();
    old_sink_ = din3_SetSink(RecordDefence);
    lk_UnloadScriptImages();
    lk5_ClearStore();
    lk3_ClearAllEditBuffers();
    gs_look.s_me = LkMeState{};
    gs_look.v_flag = 0;
    gs_Editor = LkEditor{};
    lk2_11init_menu_edit_fsm();
    LoadTestScripts(
        "script dial notrack\n"
        "  MCC_EBUF att1=0\n"
        "  MCC_EDIT att2=0x0C att3=0x0001\n"
        "  MCC_EXIT\n"
        "script pin notrack\n"
        "  MCC_EBUF att1=0\n"
        "  MCC_EDIT att2=7 att3=0x0001\n"
        "  MCC_EXIT\n"
        "script speed notrack\n"
        "  MCC_EBUF att1=0\n"
        "  MCC_EDIT att2=0x8C att3=0x0001\n"
        "  MCC_EXIT\n"
        "script held notrack\n"
        "  MCC_EBUF att1=0\n"
        "  MCC_EDIT_START att2=0x0C att3=0x0001\n"
        "  MCC_EBUF att1=3\n"
        "  MCC_EDIT_CURRENT\n"
        "  MCC_EDIT_END\n"
        "  MCC_EXIT\n"
        "script code notrack\n"
        "  MCC_EBUF att1=0\n"
        "  MCC_EDIT att2=39 att3=0x0001\n"
        "  MCC_EXIT\n"
        "script date notrack\n"
        "  MCC_EBUF att1=0\n"
        "  MCC_EDIT att2=18 att3=0x0001\n"
        "  MCC_EXIT\n"
        "script time notrack\n"
        "  MCC_EBUF att1=0\n"
        "  MCC_EDIT att2=19 att3=0x0001\n"
        "  MCC_EXIT\n"
        "script digits notrack\n"
        "  MCC_EBUF att1=0\n"
        "  MCC_EDIT att2=29 att3=0x0001\n"
        "  MCC_EXIT\n"
        "script frame notrack\n"
        "  MCC_EBUF att1=0\n"
        "  MCC_EDIT att2=30 att3=0x0001\n"
        "  MCC_EXIT\n"
        "script calc notrack\n"
        "  MCC_EBUF att1=0\n"
        "  MCC_EDIT att2=46 att3=0\n"
        "  MCC_EXIT\n"
        "script convert notrack\n"
        "  MCC_EBUF att1=0\n"
        "  MCC_EDIT att2=47 att3=0\n"
        "  MCC_EXIT\n"
        "script tessan notrack\n"
        "  MCC_EDIT att2=56 att3=0x0001\n"
        "  MCC_EXIT\n"
        "script name notrack\n"
        "  MCC_EBUF att1=0\n"
        "  MCC_EDIT att2=31 att3=0x0303\n"
        "  MCC_EXIT\n"
        "script addword notrack\n"
        "  MCC_EBUF att1=0\n"
        "  MCC_EDIT att2=32 att3=0x0303\n"
        "  MCC_EXIT\n"
        "script sk_ok notrack\n  MCC_SET_EDIT_PARAM att2=47\n  MCC_EXIT\n"
        "script sk_back notrack\n  MCC_SET_EDIT_PARAM att2=15\n  MCC_EXIT\n"
        "script sk_none notrack\n  MCC_SET_EDIT_PARAM att2=2\n  MCC_EXIT\n"
        "script sk_select notrack\n  MCC_SET_EDIT_PARAM att2=14\n  MCC_EXIT\n");
  }
  void TearDown() override {
    gv_org_DateFormat.store(0);
    lk_SetEditTimeDateType(kLkEditTypeOwn);
    if (p_mes.message != nullptr && held_ != nullptr) RtkReleaseMemory(held_);
    p_mes.message = nullptr;
    lk5_ClearStore();
    lk3_ClearAllEditBuffers();
    lk_UnloadScriptImages();
    din3_SetSink(old_sink_);
    RtkStop();
    RtkCloseTimerDevice();
    Self() = nullptr;
    HwFixture::TearDown();
  }

  // The next message the MMI process received, handed to the interpreter.
  uint16_t DeliverNext() {
    RtkMessage* m = nullptr;
    {
      std::unique_lock<std::mutex> lk(mu_);
      cv_.wait_for(lk, std::chrono::seconds(5), [&] { return !inbox_.empty(); });
      if (inbox_.empty()) return 0;
      m = inbox_.front();
      inbox_.pop_front();
    }
    if (held_ != nullptr) RtkReleaseMemory(held_);
    held_ = m;
    RtkReceived r{};
    r.message = m;
    r.kind = kRtkReceivedMessage;
    lk2_30SaveMessage(&p_mes, &r);
    lk_RunInterpreter();
    return m->op;
  }
  // Delivers the MMI's messages until one of the id was handed on.
  bool DeliverUntil(uint16_t id) {
    for (int i = 0; i < 20; ++i) {
      const uint16_t got = DeliverNext();
      if (got == 0) return false;
      if (got == id) return true;
    }
    return false;
  }
  void Key(uint8_t type, uint8_t press, uint8_t digit) {
    auto* m = static_cast<RtkMessage*>(RtkGetMemory(12));
    uint8_t* p = RtkParams(m);
    p[0] = type, p[1] = press, p[2] = digit, p[3] = 0;
    Rtk05_2SendMsgToProcess(RtkAddress(0, PID_HKBD), RtkAddress(0, PID_EDP), MOBI_HKBD_KEY_INFO_IND, m);
  }
  // Types the text: each key's echo (or key information) handed to the MMI.
  void Type(const std::string& text) {
    for (char c : text) {
      if (c == '*') Key(11, 0, 0);
      else if (c == '#') Key(12, 0, 0);
      else Key(3, 0, static_cast<uint8_t>(c == '0' ? 10 : c - '0'));
      DeliverNext();
    }
  }
  // The panel shot with boardctl, compared with golden/NAME.png
  // (HANDSET_UPDATE_GOLDEN=1 writes it).
  void ExpectGolden(const std::string& name) {
    lcd_FlushPage(0, 0, 0, kLcdWidth, kLcdHeight);
    const std::string file = root_ + "/shot.png";
    const handset_testing::RunResult r =
        handset_testing::RunProgram({BOARDCTL_PATH, "--root", root_, "screenshot", file, "1"}, root_);
    ASSERT_EQ(r.status, 0) << r.err;
    plat::png::Picture565 got, want;
    std::string err;
    ASSERT_TRUE(plat::png::ReadRgb565(file, &got, &err)) << err;
    const std::string path = std::string(LOOK_GOLDEN_DIR) + "/" + name + ".png";
    const char* update = std::getenv("HANDSET_UPDATE_GOLDEN");
    if (update != nullptr && std::string(update) == "1") {
      ASSERT_TRUE(plat::png::WriteRgb565(path, got, 1, &err)) << err;
      return;
    }
    ASSERT_TRUE(plat::png::ReadRgb565(path, &want, &err)) << err;
    ASSERT_EQ(want.pixels.size(), got.pixels.size()) << name;
    for (size_t i = 0; i < got.pixels.size(); ++i) {
      if (got.pixels[i] == want.pixels[i]) continue;
      plat::png::WriteRgb565(root_ + "/" + name + ".png", got, 1, &err);
      FAIL() << name << ": pixel (" << i % kLcdWidth << ", " << i / kLcdWidth << ") differs";
    }
  }
  void OpenPanel() {
    look_testing::OpenClearedPanel();
    FillBoxColor(0, 0, kLcdWidth, kLcdHeight, 0xFFFF);
  }
  // The board's clock (the PMU's real-time clock).
  void SetClock(uint16_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute) {
    if (pmu_Handle() < 0) {
      gv_hw_HeciTaskNumber = 0;  // the interrupt thread forwards nothing
      ASSERT_EQ(pmu_StartInterruptThread(), 0);
      for (int i = 0; i < 10000 && pmu_Handle() < 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ASSERT_GE(pmu_Handle(), 0);
    }
    ASSERT_EQ(clk_WriteRtc(RtcRecord{0, minute, hour, lk_DayOfWeek(year, month, day), day, month,
                                     static_cast<uint8_t>(year % 100)}),
              1);
  }
  // A message of the id from the clock, handed to the interpreter.
  void ClockEvent() {
    auto* m = static_cast<RtkMessage*>(RtkGetMemory(12));
    m->op = MOBI_CLK_EVENT_IND;
    if (held_ != nullptr) RtkReleaseMemory(held_);
    held_ = m;
    RtkReceived r{};
    r.message = m;
    r.kind = kRtkReceivedMessage;
    lk2_30SaveMessage(&p_mes, &r);
    lk_RunInterpreter();
  }
  // An editor indication of EDP's predictive input (type byte, input mode).
  // At the size EDP sends: the mode change 20 bytes, the menu and size
  // indications 16.
  void P9Event(uint16_t op, uint8_t type, uint8_t mode) {
    const size_t size = op == APPI_EDP_P9_MODECHANGE_IND ? sizeof(EdpP9Ind) : sizeof(EdpP9MenuMsg);
    auto* m = static_cast<RtkMessage*>(RtkGetMemory(sizeof(EdpP9Ind)));
    std::memset(RtkParams(m), 0, sizeof(EdpP9Ind) - sizeof(RtkMessage));
    m->op = op;
    m->length = static_cast<uint16_t>(size);
    auto* ind = reinterpret_cast<EdpP9Ind*>(m);
    ind->type = type;
    if (op == APPI_EDP_P9_MODECHANGE_IND) ind->p9.input_mode = mode;
    if (held_ != nullptr) RtkReleaseMemory(held_);
    held_ = m;
    RtkReceived r{};
    r.message = m;
    r.kind = kRtkReceivedMessage;
    lk2_30SaveMessage(&p_mes, &r);
    lk_RunInterpreter();
  }
  // The value of the MMI's next message to itself (0x3623), -1 for none.
  int SelfMessage() {
    for (int i = 0; i < 20; ++i) {
      RtkMessage* m = nullptr;
      {
        std::unique_lock<std::mutex> lk(mu_);
        cv_.wait_for(lk, std::chrono::seconds(5), [&] { return !inbox_.empty(); });
        if (inbox_.empty()) return -1;
        m = inbox_.front();
        inbox_.pop_front();
      }
      const uint16_t op = m->op;
      const int value = reinterpret_cast<const uint8_t*>(m)[8] << 8 | reinterpret_cast<const uint8_t*>(m)[9];
      RtkReleaseMemory(m);
      if (op == 0x3623) return value;
    }
    return -1;
  }
  std::vector<std::vector<uint8_t>> Spe() {
    std::vector<std::vector<uint8_t>> spe;
    for (const auto& m : handset_testing::MessageRecorder::Get().Now()) spe.push_back(m.bytes);
    return spe;
  }

 private:
  static EditOpcodesTest*& Self() {
    static EditOpcodesTest* self = nullptr;
    return self;
  }
  static int OnMmi(RtkReceived* r) {
    if (r->kind != kRtkReceivedMessage) return 0;
    EditOpcodesTest* self = Self();
    std::lock_guard<std::mutex> lk(self->mu_);
    self->inbox_.push_back(r->message);
    RtkHoldMemory(r->message);
    self->cv_.notify_all();
    return 0;
  }
  static void* Task10(void*) {
    RtkTaskLoop(&kDescriptors[0]);
    return nullptr;
  }
  static inline RtkFsmControl fsm_{};
  static inline const RtkProcessRecord kTask10[] = {
      {&fsm_, nullptr, s_edp_State, kRtkStateMachine, PID_EDP},
      {nullptr, OnMmi, nullptr, kRtkFunctionProcess, PID_MMI},
  };
  using Peers = handset_testing::SideTask<2, handset_testing::Answering<PID_HKBD>, handset_testing::Recorded<PID_SPE>>;
  static inline const RtkTaskDescriptor kDescriptors[] = {{kTask10, 10, 10, 2}};
  static inline const RtkProcessIndex kProcesses[] = {
      {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, Peers::Of(PID_HKBD), {}, {}, {}, {}, {}, Peers::Of(PID_SPE),
      {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {&kDescriptors[0], 1}, {}, {&kDescriptors[0], 0},
  };
  static inline const RtkTaskDefinition kTasks[] = {
      {"Task0", 1, 4096, nullptr, 0xFD, 0xFF}, {"T1", 1, 4096, nullptr, 0xFF, 0xFF},
      Peers::Definition("Peers", 60),          {"T3", 1, 4096, nullptr, 0xFF, 0xFF},
      {"T4", 1, 4096, nullptr, 0xFF, 0xFF},    {"T5", 1, 4096, nullptr, 0xFF, 0xFF},
      {"T6", 1, 4096, nullptr, 0xFF, 0xFF},    {"T7", 1, 4096, nullptr, 0xFF, 0xFF},
      {"T8", 1, 4096, nullptr, 0xFF, 0xFF},    {"T9", 1, 4096, nullptr, 0xFF, 0xFF},
      {"Task10", 55, 65536, Task10, 0xFF, 0xFF},
  };
  Din3Sink old_sink_ = nullptr;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<RtkMessage*> inbox_;
  RtkMessage* held_ = nullptr;
};

TEST_F(EditOpcodesTest, TheDialEditorEchoesDigitsIntoTheEditBufferAndEndsOnItsKey) {
  EXPECT_EQ(lk2_12start_menu_edit_fsm(FindTestScript("dial"), nullptr), MCC_TAKEN);
  EXPECT_EQ(get_current_me_state(), MCC_EDIT_START_S);
  EXPECT_EQ(lk_GetEditorType(), 12);
  ASSERT_TRUE(DeliverUntil(APPI_EDP_INIT_EDITOR_CNF));
  EXPECT_EQ(get_current_me_state(), MCC_EDIT_S);
  EXPECT_EQ(gs_Editor.active, 1);
  EXPECT_EQ(edp_CurrentKind(), kEdpPhone);
  Type("0123");
  EXPECT_STREQ(gs_Editor.text, "0123");
  EXPECT_STREQ(lk3_3ReadEditBuffer(), "0123");
  EXPECT_EQ(gs_Editor.cursor, 4);
  // The ending key (code 8, in the key mask) closes the editor in EDP.
  Key(8, 0, 0);
  ASSERT_TRUE(DeliverUntil(APPI_EDP_KEY_INFO_IND));
  EXPECT_EQ(lk_GetEditorType(), 0);
  EXPECT_STREQ(lk3_3ReadEditBuffer(), "0123");
  ASSERT_TRUE(DeliverUntil(APPI_EDP_END_EDITOR_CNF));
  EXPECT_EQ(edp_CurrentSlot(), -1);
}

// The phonebook's name editor and the add-word editor are predictive kinds.
TEST_F(EditOpcodesTest, TheNameAndAddWordEditorsOpenPredictiveKinds) {
  struct Case {
    const char* script;
    uint8_t type, kind;
  };
  for (const Case& c : {Case{"name", 31, 19}, Case{"addword", 32, 21}}) {
    SCOPED_TRACE(c.script);
    ASSERT_EQ(lk2_12start_menu_edit_fsm(FindTestScript(c.script), nullptr), MCC_TAKEN);
    ASSERT_TRUE(DeliverUntil(APPI_EDP_INIT_EDITOR_CNF));
    EXPECT_EQ(lk_GetEditorType(), c.type);
    EXPECT_EQ(edp_CurrentKind(), c.kind);
    lk2_CloseActiveEditor();
    ASSERT_TRUE(DeliverUntil(APPI_EDP_END_EDITOR_CNF));
  }
}

TEST_F(EditOpcodesTest, APinChangeTypedIntoTheDialEditorReachesSpe) {
  lk2_12start_menu_edit_fsm(FindTestScript("dial"), nullptr);
  ASSERT_TRUE(DeliverUntil(APPI_EDP_INIT_EDITOR_CNF));
  Type("**04*1234*5678*5678");
  Key(12, 0, 0);
  ASSERT_TRUE(DeliverUntil(APPI_EDP_ACTIVATION_INT_IND));
  // The recognised procedure ends the screen.
  EXPECT_EQ(lk_GetEditorType(), 0);
  std::vector<std::vector<uint8_t>> spe;
  for (int i = 0; i < 100 && (spe = Spe()).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(spe.size(), 1u);
  const std::vector<uint8_t>& m = spe[0];
  ASSERT_EQ(m.size(), 40u);
  EXPECT_EQ(reinterpret_cast<const RtkMessage*>(m.data())->op, APPI_SEC_PIN_CHANGE_REQ);
  EXPECT_EQ(m[12], 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&m[13])), "1234");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&m[22])), "5678");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&m[31])), "5678");
}

TEST_F(EditOpcodesTest, ThePinEditorKeepsTheCodeAndConfirmsWithHash) {
  lk2_12start_menu_edit_fsm(FindTestScript("pin"), nullptr);
  ASSERT_TRUE(DeliverUntil(APPI_EDP_INIT_EDITOR_CNF));
  EXPECT_EQ(edp_CurrentKind(), kEdpPassword);
  Type("4321");
  EXPECT_STREQ(lk3_3ReadEditBuffer(), "4321");
  EXPECT_EQ(gs_Editor.length, 4);
  // Hash ends the full code: EDP confirms it.
  Type("8765");
  Key(12, 0, 0);
  ASSERT_TRUE(DeliverUntil(APPI_EDP_ACTIVATION_INT_IND));
  EXPECT_STREQ(lk3_3ReadEditBuffer(), "43218765");
}

// The telephone and the PIN editor on the panel: digits typed on the
// keypad go through EDP and its echo onto the screen.
TEST_F(EditOpcodesTest, TypedDigitsAreEchoedOnTheScreen) {
  OpenPanel();
  lk2_12start_menu_edit_fsm(FindTestScript("dial"), nullptr);
  ASSERT_TRUE(DeliverUntil(APPI_EDP_INIT_EDITOR_CNF));
  Type("0612345678");
  EXPECT_STREQ(gs_Editor.text, "0612345678");
  ExpectGolden("edit_dial_edp");
  lk2_CloseActiveEditor();
  ASSERT_TRUE(DeliverUntil(APPI_EDP_END_EDITOR_CNF));
  FillBoxColor(0, 0, kLcdWidth, kLcdHeight, 0xFFFF);
  lk2_12start_menu_edit_fsm(FindTestScript("pin"), nullptr);
  ASSERT_TRUE(DeliverUntil(APPI_EDP_INIT_EDITOR_CNF));
  Type("4711");
  EXPECT_STREQ(gs_Editor.text, "4711");
  ExpectGolden("edit_pin_edp");
  lk2_CloseActiveEditor();
  ASSERT_TRUE(DeliverUntil(APPI_EDP_END_EDITOR_CNF));
  lcd_CloseDevice();
}

// The dial editor shows the last lines of a number; its scrollbar tells
// how much is scrolled away above them, and a number that fits fills it.
TEST_F(EditOpcodesTest, TheDialScrollbarShowsTheHiddenLinesOfALongNumber) {
  OpenPanel();
  lk2_12start_menu_edit_fsm(FindTestScript("dial"), nullptr);
  ASSERT_TRUE(DeliverUntil(APPI_EDP_INIT_EDITOR_CNF));
  const LkEditScroll& scroll = gs_lk_EditDisplay.scroll;
  Type("0612");
  EXPECT_EQ(scroll.flag, 1);
  EXPECT_EQ(scroll.count, scroll.visible);
  Type("345678901234567890123456789012345");
  EXPECT_STREQ(gs_Editor.text, "0612345678901234567890123456789012345");
  ASSERT_GT(scroll.count, scroll.visible);
  EXPECT_EQ(scroll.first, scroll.count - scroll.visible);
  // The last lines are shown: the track above, the thumb at the bottom.
  const LookRect& bar = gs_lk_EditDisplay.scrollbar;
  const int x = bar.x + 2;
  EXPECT_EQ(vScreenMem[(bar.y + 2) * kLcdWidth + x], ScrollTrackColor);
  EXPECT_EQ(vScreenMem[(bar.y + bar.height - 2) * kLcdWidth + x], ScrollThumbColor);
  ExpectGolden("edit_dial_long");
  lk2_CloseActiveEditor();
  ASSERT_TRUE(DeliverUntil(APPI_EDP_END_EDITOR_CNF));
  lcd_CloseDevice();
}

TEST_F(EditOpcodesTest, DialShortCuts) {
  // With short-cuts, a long press of 5 starts the indexed short-cut 5.
  lk2_12start_menu_edit_fsm(FindTestScript("speed"), nullptr);
  ASSERT_TRUE(DeliverUntil(APPI_EDP_INIT_EDITOR_CNF));
  Key(3, 1, 5);
  ASSERT_TRUE(DeliverUntil(APPI_EDP_EDITOR_ECHO_IND));
  EXPECT_EQ(lk_GetShortcutIndex(), 5);
  EXPECT_EQ(lk_GetEditorType(), 0);
  ASSERT_TRUE(DeliverUntil(APPI_EDP_END_EDITOR_CNF));
  // Without them (att2 0x0C) the same key is a digit.
  lk2_12start_menu_edit_fsm(FindTestScript("dial"), nullptr);
  ASSERT_TRUE(DeliverUntil(APPI_EDP_INIT_EDITOR_CNF));
  Key(3, 1, 7);
  ASSERT_TRUE(DeliverUntil(APPI_EDP_EDITOR_ECHO_IND));
  EXPECT_EQ(lk_GetEditorType(), 12);
  EXPECT_STREQ(gs_Editor.text, "7");
  // 0 has no short-cut.
  lk2_CloseActiveEditor();
  ASSERT_TRUE(DeliverUntil(APPI_EDP_END_EDITOR_CNF));
  lk2_12start_menu_edit_fsm(FindTestScript("speed"), nullptr);
  ASSERT_TRUE(DeliverUntil(APPI_EDP_INIT_EDITOR_CNF));
  Key(3, 1, 10);
  ASSERT_TRUE(DeliverUntil(APPI_EDP_EDITOR_ECHO_IND));
  EXPECT_EQ(lk_GetEditorType(), 12);
  EXPECT_STREQ(gs_Editor.text, "+");
}

// The predictive input's mode changes save the edit area and tell the MMI
// itself; the message editor's size indication keeps the edit waiting; a
// menu request other than the predictive menu becomes the sub mode.
TEST_F(EditOpcodesTest, PredictiveModeChangesAndMenuRequestsOfTheEditor) {
  ASSERT_EQ(lk2_12start_menu_edit_fsm(FindTestScript("pin"), nullptr), MCC_TAKEN);
  ASSERT_TRUE(DeliverUntil(APPI_EDP_INIT_EDITOR_CNF));
  ASSERT_EQ(get_current_me_state(), MCC_EDIT_S);
  // Display mode 2 (word prediction) keeps the plain display; 4 (symbols)
  // brings up the panel of the symbol page.
  LkEditDisplay& d = gs_lk_PredictiveDisplay;
  d.inner = LookRect{};
  P9Event(APPI_EDP_P9_MODECHANGE_IND, 0, 2);
  EXPECT_EQ(gs_Editor.p9.input_mode, 2);
  EXPECT_EQ(d.inner.width, 0);
  P9Event(APPI_EDP_P9_MODECHANGE_IND, 0, 4);
  EXPECT_EQ(gs_Editor.p9.input_mode, 4);
  EXPECT_EQ(SelfMessage(), 1);
  // The predictive box over its panel, and its box parameters kept.
  EXPECT_EQ((std::array<int16_t, 4>{d.inner.x, d.inner.y, d.inner.width, d.inner.height}),
            (std::array<int16_t, 4>{2, 20, 118, 31}));
  EXPECT_EQ((std::array<int16_t, 4>{d.scrollbar.x, d.scrollbar.y, d.scrollbar.width, d.scrollbar.height}),
            (std::array<int16_t, 4>{122, 20, 6, 31}));
  EXPECT_EQ(d.style.font, 2u);
  EXPECT_EQ(d.cursor.blink, 2);
  d.inner = LookRect{};
  lk_RestoreEditDisplayParams(&d);
  EXPECT_EQ(d.inner.width, 118);
  P9Event(APPI_EDP_P9_MODECHANGE_IND, 0, 0);
  EXPECT_EQ(gs_Editor.p9.input_mode, 0);
  EXPECT_EQ(SelfMessage(), 2);
  EXPECT_EQ(get_current_me_state(), MCC_EDIT_S);
  P9Event(APPI_EDP_TSN_DISPLAY_PACKEDSIZE_IND, 0, 0);
  EXPECT_EQ(get_current_me_state(), MCC_EDIT_S);
  P9Event(APPI_EDP_P9_ENTERMENU_IND, 3, 0);
  EXPECT_EQ(gs_Editor.sub_mode, 3);
  EXPECT_EQ(get_current_me_state(), MCC_ZERO_S);
}

// The predictive edit display: the typed text in the three-line box over
// the selection panel (nothing offered), the input softkeys below.
TEST_F(EditOpcodesTest, ThePredictiveDisplayShowsTheTextOverItsPanel) {
  OpenPanel();
  lk2_12start_menu_edit_fsm(FindTestScript("dial"), nullptr);
  ASSERT_TRUE(DeliverUntil(APPI_EDP_INIT_EDITOR_CNF));
  Type("0612");
  P9Event(APPI_EDP_P9_MODECHANGE_IND, 0, 4);
  EXPECT_EQ(SelfMessage(), 1);
  lk_RefreshEditDisplay(0);  // drawn by the display of the previous mode, 4
  ExpectGolden("edit_predictive");
  lk2_CloseActiveEditor();
  ASSERT_TRUE(DeliverUntil(APPI_EDP_END_EDITOR_CNF));
  lcd_CloseDevice();
}

// A dial screen stored under another screen: its editor is suspended in
// EDP and the running editor's state goes with the screen; resumed, the
// editor takes input again and the digits typed before are kept.
TEST_F(EditOpcodesTest, AStoredEditScreenComesBackWithItsEditor) {
  lk2_12start_menu_edit_fsm(FindTestScript("dial"), nullptr);
  ASSERT_TRUE(DeliverUntil(APPI_EDP_INIT_EDITOR_CNF));
  Type("061");
  const uint8_t id = gs_Editor.editor_id;
  const uint16_t position = gs_lk_EditDisplay.cursor.position;
  const std::vector<uint16_t> shown(vScreenMem, vScreenMem + kLcdPagePixels);
  // Stored in the blink phase that has the cursor off.
  lk_DrawEditCursor(gs_lk_EditDisplay.inner, &gs_lk_EditDisplay.cursor);
  ASSERT_FALSE(std::equal(shown.begin(), shown.end(), vScreenMem));
  lk6_0StoreContext(kLkStackNoCall, 0);
  EXPECT_EQ(RtkTimerExtractValue(MMI_DISPLAY_CURSOR), 0u);
  // The interrupting screen's own editor came and went.
  gs_Editor = LkEditor{};
  lk6_1RestoreContext(kLkStackNoCall, 0);
  EXPECT_EQ(gs_Editor.v_Editor, 12);
  EXPECT_EQ(gs_Editor.editor_id, id);
  ASSERT_TRUE(DeliverUntil(APPI_EDP_CHANGE_EDITOR_STATE_CNF));
  EXPECT_EQ(get_current_me_state(), MCC_EDIT_S);
  EXPECT_EQ(gs_Editor.active, 1);
  EXPECT_STREQ(gs_Editor.text, "061");
  // The text, the cursor's place and the cursor drawn anew, blinking on
  // from there: the picture is the one shown before the blink step.
  EXPECT_EQ(gs_lk_EditDisplay.cursor.position, position);
  EXPECT_NE(RtkTimerExtractValue(MMI_DISPLAY_CURSOR), 0u);
  EXPECT_TRUE(std::equal(shown.begin(), shown.end(), vScreenMem));
  Type("2");
  EXPECT_STREQ(gs_Editor.text, "0612");
  EXPECT_STREQ(lk3_3ReadEditBuffer(), "0612");
  lk2_CloseActiveEditor();
  ASSERT_TRUE(DeliverUntil(APPI_EDP_END_EDITOR_CNF));
}

// Held, the line cursor stays drawn with the text and no blink step is
// timed; released, the next drawing blinks again.
TEST_F(EditOpcodesTest, AHeldCursorStaysAsDrawn) {
  lk_HoldCursorBlink(true);
  lk2_12start_menu_edit_fsm(FindTestScript("dial"), nullptr);
  ASSERT_TRUE(DeliverUntil(APPI_EDP_INIT_EDITOR_CNF));
  Type("06");
  EXPECT_EQ(RtkTimerExtractValue(MMI_DISPLAY_CURSOR), 0u);
  lk_HoldCursorBlink(false);
  Type("1");
  EXPECT_NE(RtkTimerExtractValue(MMI_DISPLAY_CURSOR), 0u);
  lk2_CloseActiveEditor();
  ASSERT_TRUE(DeliverUntil(APPI_EDP_END_EDITOR_CNF));
}

// A stored message editor without a context comes back on its input: no
// new editor is asked for.
TEST_F(EditOpcodesTest, AStoredMessageEditorComesBackOnItsInput) {
  gs_lk_TsnEditor = LkTsnEditorStore{56, 4, 1, 0};
  EXPECT_EQ(lk2_12start_menu_edit_fsm(FindTestScript("tessan"), nullptr), MCC_TAKEN);
  EXPECT_EQ(get_current_me_state(), MCC_EDIT_S);
  EXPECT_EQ(gs_Editor.v_Editor, 56);
  EXPECT_EQ(gs_Editor.editor_id, 4);
  EXPECT_EQ(gs_Editor.active, 1);
  EXPECT_EQ(gs_lk_TsnEditor.started, 0);
  gs_lk_TsnEditor = LkTsnEditorStore{};
}

TEST_F(EditOpcodesTest, AHeldEditorStaysOpenUntilEditEnd) {
  lk3_0InitEditBuffer();
  lk2_12start_menu_edit_fsm(FindTestScript("held"), nullptr);
  ASSERT_TRUE(DeliverUntil(APPI_EDP_INIT_EDITOR_CNF));
  Type("42");
  Key(8, 0, 0);
  ASSERT_TRUE(DeliverUntil(APPI_EDP_KEY_INFO_IND));
  // The ending key went on without closing: MCC_EBUF att1=3 changed
  // nothing and MCC_EDIT_CURRENT waits in the same entry.
  EXPECT_EQ(get_current_me_state(), MCC_EDIT_S);
  EXPECT_EQ(lk_GetEditorType(), 12);
  EXPECT_EQ(edp_CurrentKind(), kEdpPhone);
  EXPECT_STREQ(lk3_3ReadEditBuffer(), "42");
  Type("7");
  EXPECT_STREQ(gs_Editor.text, "427");
  Key(8, 0, 0);
  ASSERT_TRUE(DeliverUntil(APPI_EDP_KEY_INFO_IND));
  // MCC_EDIT_END closes it.
  EXPECT_EQ(lk_GetEditorType(), 0);
  ASSERT_TRUE(DeliverUntil(APPI_EDP_END_EDITOR_CNF));
  EXPECT_EQ(edp_CurrentSlot(), -1);
}

TEST_F(EditOpcodesTest, AnEndingKeyBeforeTheSecondLengthIsIgnored) {
  // Type 39 takes its lengths from the edit buffer's integers -15 and -14.
  lk3_7WriteInteger(kLkLengthCodeM15, 10);
  lk3_7WriteInteger(kLkLengthCodeM14, 4);
  lk2_12start_menu_edit_fsm(FindTestScript("code"), nullptr);
  EXPECT_EQ(gs_Editor.maximum, 10);
  EXPECT_EQ(gs_Editor.second, 4);
  ASSERT_TRUE(DeliverUntil(APPI_EDP_INIT_EDITOR_CNF));
  Type("12");
  Key(8, 0, 0);
  ASSERT_TRUE(DeliverUntil(APPI_EDP_KEY_INFO_IND));
  EXPECT_EQ(get_current_me_state(), MCC_EDIT_S);
  Type("34");
  Key(8, 0, 0);
  ASSERT_TRUE(DeliverUntil(APPI_EDP_KEY_INFO_IND));
  EXPECT_EQ(lk_GetEditorType(), 0);
  EXPECT_STREQ(lk3_3ReadEditBuffer(), "1234");
}

// The date and time entries in their box: the title, OK and Back, the
// edited field and the band with the clock's value and the format hint.
TEST_F(EditOpcodesTest, TheDateAndTimeEntriesShowTheirFrames) {
  SetClock(2026, 12, 5, 9, 30);
  gv_org_DateFormat.store(kLkDateYearFirst);
  OpenPanel();
  lk2_12start_menu_edit_fsm(FindTestScript("date"), nullptr);
  ASSERT_TRUE(DeliverUntil(APPI_EDP_INIT_EDITOR_CNF));
  Type("20261224");
  ExpectGolden("edit_date_entry");
  // The clock's minute redraws only the band.
  std::vector<uint16_t> before(vScreenMem, vScreenMem + kLcdWidth * kLcdHeight);
  SetClock(2026, 12, 6, 0, 0);
  ClockEvent();
  for (int y = 0; y < kLcdHeight; ++y) {
    for (int x = 0; x < kLcdWidth; ++x) {
      if (y >= 66 && y < 80) continue;
      ASSERT_EQ(vScreenMem[y * kLcdWidth + x], before[y * kLcdWidth + x]) << x << ", " << y;
    }
  }
  EXPECT_NE(std::vector<uint16_t>(vScreenMem + 66 * kLcdWidth, vScreenMem + 80 * kLcdWidth),
            std::vector<uint16_t>(before.begin() + 66 * kLcdWidth, before.begin() + 80 * kLcdWidth));
  lk2_CloseActiveEditor();
  ASSERT_TRUE(DeliverUntil(APPI_EDP_END_EDITOR_CNF));

  FillBoxColor(0, 0, kLcdWidth, kLcdHeight, 0xFFFF);
  lk2_12start_menu_edit_fsm(FindTestScript("time"), nullptr);
  ASSERT_TRUE(DeliverUntil(APPI_EDP_INIT_EDITOR_CNF));
  Type("1145");
  ExpectGolden("edit_time_entry");
  lk2_CloseActiveEditor();
  ASSERT_TRUE(DeliverUntil(APPI_EDP_END_EDITOR_CNF));

  // A timer's entry has no clock value: the band holds the hint.
  lk_SetEditTimeDateType(kLkEditTypeSetTimer);
  FillBoxColor(0, 0, kLcdWidth, kLcdHeight, 0xFFFF);
  lk2_12start_menu_edit_fsm(FindTestScript("time"), nullptr);
  ASSERT_TRUE(DeliverUntil(APPI_EDP_INIT_EDITOR_CNF));
  ExpectGolden("edit_timer_entry");
  lk2_CloseActiveEditor();
  ASSERT_TRUE(DeliverUntil(APPI_EDP_END_EDITOR_CNF));
  lcd_CloseDevice();
}

// Up and down move the cursor a line at the same column, and the editor
// process takes the new cursor: the next digit goes in there.
TEST_F(EditOpcodesTest, TheCursorMovesALineAndTheEditorProcessTakesIt) {
  lk2_12start_menu_edit_fsm(FindTestScript("digits"), nullptr);
  ASSERT_TRUE(DeliverUntil(APPI_EDP_INIT_EDITOR_CNF));
  const std::string typed = "1234567890123456789012345678";
  Type(typed);
  ASSERT_STREQ(gs_Editor.text, typed.c_str());
  const LkLineTable& lines = gs_lk_EditDisplay.lines;
  ASSERT_EQ(lines.line_count, 2);
  const uint16_t second = lines.items[1].start;
  // From the end of the second line: the same column on the first, or its
  // last character when the first line is shorter.
  Key(4, 0, 0);
  ASSERT_TRUE(DeliverUntil(APPI_EDP_KEY_INFO_IND));
  const uint16_t column = static_cast<uint16_t>(typed.size() - second);
  EXPECT_EQ(gs_Editor.cursor, std::min<uint16_t>(column, static_cast<uint16_t>(second - 1)));
  EXPECT_EQ(edp_GetCurrentCursor(), gs_Editor.cursor);
  // On the first line, up moves nothing.
  const uint16_t up = gs_Editor.cursor;
  Key(4, 0, 0);
  ASSERT_TRUE(DeliverUntil(APPI_EDP_KEY_INFO_IND));
  EXPECT_EQ(gs_Editor.cursor, up);
  // Down goes back to the same column; on the last line it moves nothing.
  Key(5, 0, 0);
  ASSERT_TRUE(DeliverUntil(APPI_EDP_KEY_INFO_IND));
  const uint16_t down = static_cast<uint16_t>(second + up);
  EXPECT_EQ(gs_Editor.cursor, down);
  Key(5, 0, 0);
  ASSERT_TRUE(DeliverUntil(APPI_EDP_KEY_INFO_IND));
  EXPECT_EQ(gs_Editor.cursor, down);
  EXPECT_EQ(edp_GetCurrentCursor(), down);
  Type("5");
  std::string want = typed;
  want.insert(down, "5");
  EXPECT_STREQ(gs_Editor.text, want.c_str());
}

// The text edit screen: the box with the lines along the edit area and the
// compact input softkeys.
TEST_F(EditOpcodesTest, TheTextEditFrameShowsTheTypedText) {
  OpenPanel();
  lk2_12start_menu_edit_fsm(FindTestScript("frame"), nullptr);
  ASSERT_TRUE(DeliverUntil(APPI_EDP_INIT_EDITOR_CNF));
  Type("23");
  ExpectGolden("edit_text_frame");
  lk2_CloseActiveEditor();
  ASSERT_TRUE(DeliverUntil(APPI_EDP_END_EDITOR_CNF));
  lcd_CloseDevice();
}

// The calculator's check and evaluation: precedence, brackets, unary
// minus, the remainder, and the error states.
TEST(CalculatorTest, EntriesAreCheckedAndEvaluated) {
  struct Case {
    const char* entry;
    uint8_t invalid;
    double value;
    uint8_t error;
  };
  const Case cases[] = {
      {"12*(3+4)", 0, 84, CALC_OK},      {"1+2*3-4/8", 0, 6.5, CALC_OK},  {"-5+3", 0, -2, CALC_OK},
      {"7%3", 0, 1, CALC_OK},            {"2.5*2", 0, 5, CALC_OK},        {"((2))", 0, 2, CALC_OK},
      {"1/0", 0, 0, CALC_DIVIDE_BY_ZERO}, {"5%0", 0, 0, CALC_DIVIDE_BY_ZERO},
      {"999999*999999*9", 0, 0, CALC_RESULT_RANGE}, {"1000000000000+1", 0, 0, CALC_NUMBER_RANGE},
      {"", 1, 0, CALC_OK},               {"1+", 1, 0, CALC_OK},           {"(1", 1, 0, CALC_OK},
      {"1)", 1, 0, CALC_OK},             {"2.5.1", 1, 0, CALC_OK},        {"*3", 1, 0, CALC_OK},
      {".", 1, 0, CALC_OK},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(calc_CheckSyntax(c.entry), c.invalid) << c.entry;
    if (c.invalid != 0) continue;
    EXPECT_DOUBLE_EQ(calc_Evaluate(), c.value) << c.entry;
    EXPECT_EQ(calc_ErrorState, c.error) << c.entry;
  }
  char out[kLkCalcResultSize];
  calc_FormatResult(1.0 / 3, out, sizeof out);
  EXPECT_STREQ(out, "0.3333333333");
  calc_FormatResult(-0.0, out, sizeof out);
  EXPECT_STREQ(out, "0");
}

// The unit converter: the physical categories convert by their factors
// (temperatures by their scales), each unit of a category's texts has
// one; currencies, units past a category and amounts that are no number
// have no conversion.
TEST(ConverterTest, PhysicalUnitsConvertAndCurrenciesDoNot) {
  struct Case {
    uint8_t category, from, to;
    const char* amount;
    const char* shown;  // null: no conversion
  };
  const Case cases[] = {
      {1, 4, 1, "1", "2.54"},          {1, 7, 3, "1", "1.609344"},        {1, 3, 0, "0.5", "500000"},
      {2, 2, 5, "1", "2.204622622"},   {2, 4, 1, "16", "453.59237"},      {3, 3, 1, "1", "3.785411784"},
      {3, 4, 3, "1", "1.200949926"},   {4, 4, 1, "1", "4046.856422"},     {4, 3, 2, "250", "2.5"},
      {5, 0, 1, "100", "212"},         {5, 1, 0, "-40", "-40"},           {5, 0, 0, "21.5", "21.5"},
      {0, 0, 1, "10", nullptr},        {1, 8, 0, "1", nullptr},           {1, 0, 1, "", nullptr},
      {1, 0, 1, "1.2.3", nullptr},     {1, 0, 1, "12a", nullptr},         {1, 0, 1, "1e3", nullptr},
      {4, 2, 0, "1000000", nullptr},  // past the largest value shown
      {6, 0, 0, "1", nullptr},
  };
  for (const Case& c : cases) {
    char out[kLkCalcResultSize] = "old";
    const bool ok = org_ConvertUnits(c.category, c.from, c.to, c.amount, out, sizeof out);
    EXPECT_EQ(ok, c.shown != nullptr) << int{c.category} << " " << int{c.from} << " " << c.amount;
    if (ok && c.shown != nullptr) {
      EXPECT_STREQ(out, c.shown) << int{c.category} << " " << c.amount;
    }
  }
  for (uint8_t category = 1; category < kLkConverterCategories; ++category) {
    const uint8_t last = static_cast<uint8_t>(lk_ConverterUnitCount(category) - 1);
    char out[kLkCalcResultSize];
    EXPECT_TRUE(org_ConvertUnits(category, last, 0, "1", out, sizeof out)) << int{category};
    EXPECT_FALSE(org_ConvertUnits(category, static_cast<uint8_t>(last + 1), 0, "1", out, sizeof out))
        << int{category};
  }
}

// The edit softkey's label sets the Select/OK flag; an id without a label
// leaves it.
TEST_F(EditOpcodesTest, TheEditSoftkeySetsTheSelectFlagFromItsLabel) {
  struct Case {
    const char* script;
    uint8_t flag;
  };
  const Case cases[] = {{"sk_ok", 1}, {"sk_back", 0}, {"sk_none", 0}, {"sk_select", 1}, {"sk_none", 1}};
  SoftkeyLeftIsSelect = 0;
  for (const Case& c : cases) {
    lk2_12start_menu_edit_fsm(FindTestScript(c.script), nullptr);
    EXPECT_EQ(SoftkeyLeftIsSelect, c.flag) << c.script;
  }
  EXPECT_EQ(gs_Editor.edit_params.edit, 2);
}

// The calculator: OK evaluates the entry (the editor process takes the
// result as the next entry's start, or a digit replaces it); the errors
// show their texts.
TEST_F(EditOpcodesTest, TheCalculatorEvaluatesItsEntry) {
  OpenPanel();
  lk2_12start_menu_edit_fsm(FindTestScript("calc"), nullptr);
  ASSERT_TRUE(DeliverUntil(APPI_EDP_INIT_EDITOR_CNF));
  Type("12###3");
  ASSERT_STREQ(gs_Editor.text, "12*3");
  Key(8, 0, 0);
  ASSERT_TRUE(DeliverUntil(APPI_EDP_KEY_INFO_IND));
  EXPECT_STREQ(lk_CalculatorLine(), "36");
  EXPECT_STREQ(gv_lk_CalcResult, "36");
  EXPECT_EQ(gv_lk_CalcResultShown, 1);
  ExpectGolden("calculator_result");
  // An operator continues from the result.
  Type("####0");
  EXPECT_STREQ(gs_Editor.text, "36/0");
  EXPECT_EQ(gv_lk_CalcResultShown, 0);
  Key(8, 0, 0);
  ASSERT_TRUE(DeliverUntil(APPI_EDP_KEY_INFO_IND));
  EXPECT_STREQ(lk_CalculatorLine(), "Can't divide by zero!");
  Type("#");
  Key(8, 0, 0);
  ASSERT_TRUE(DeliverUntil(APPI_EDP_KEY_INFO_IND));
  EXPECT_STREQ(lk_CalculatorLine(), "Syntax error!");
  lk2_ResetScreenState();
  EXPECT_STREQ(gv_lk_CalcResult, "");
  lk2_CloseActiveEditor();
  ASSERT_TRUE(DeliverUntil(APPI_EDP_END_EDITOR_CNF));
  lcd_CloseDevice();
}

// The conversion screen: up and down move through its three fields,
// left and right step the unit of the unit fields with wrap-around.
TEST_F(EditOpcodesTest, TheConversionKeysMoveBetweenFieldsAndStepUnits) {
  OpenPanel();
  gs_lk_Converter.category = 1;  // lengths
  lk2_12start_menu_edit_fsm(FindTestScript("convert"), nullptr);
  ASSERT_TRUE(DeliverUntil(APPI_EDP_INIT_EDITOR_CNF));
  const uint8_t units = lk_ConverterUnitCount(1);
  ASSERT_GT(units, 2);
  struct Step {
    uint8_t key, field, from, to;
  };
  const Step steps[] = {
      {4, 2, 0, 0},          // from the amount back to the second unit
      {6, 2, 0, 0},          // filled in below: the last unit
      {5, 0, 0, 0},          // on to the amount
      {5, 1, 0, 0},
      {7, 1, 1, 0},
      {7, 1, 2, 0},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    Key(steps[i].key, 0, 0);
    ASSERT_TRUE(DeliverUntil(APPI_EDP_KEY_INFO_IND));
    const uint8_t to = i == 0 ? 0 : static_cast<uint8_t>(units - 1);
    EXPECT_EQ(gs_lk_Converter.field, steps[i].field) << i;
    EXPECT_EQ(gs_lk_Converter.from_unit, steps[i].from) << i;
    EXPECT_EQ(gs_lk_Converter.to_unit, to) << i;
  }
  EXPECT_EQ(gs_lk_EditDisplay.cursor.position, kLkCursorHidden);
  ExpectGolden("converter_units");
  lk2_CloseActiveEditor();
  ASSERT_TRUE(DeliverUntil(APPI_EDP_END_EDITOR_CNF));
  gs_lk_Converter = LkConverterState{};
  lcd_CloseDevice();
}

}  // namespace
}  // namespace looktest

// STK on a small kernel: task 10 hosts it, task 1 hosts recorders for the
// MMI, ACC, SAP, SPP and the clock. Start-up, routing under both profiles,
// terminal responses against hand-worked bytes and the end of a session.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "handset_app/PROT/spv/acc/acc.h"
#include "handset_app/PROT/spv/acc/acc_sim.h"
#include "handset_app/PROT/spv/access/sap_msg.h"
#include "handset_app/PROT/spv/stk/stk.h"
#include "handset_app/PROT/spv/stk/stk_internal.h"
#include "handset_app/hw/clk/clk_process.h"
#include "handset_app/PROT/spv/stk/stk_tables.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/neighbours/neighbour_services.h"
#include "handset_app/rapgen/rapgen.h"
#include "handset_app/rtk/rtk_internal.h"
#include "tests/handset_app/PROT/spv/stk/stk_encoder.h"
#include "tests/handset_app/PROT/spv/stk/stk_tshark.h"
#include "platform/board/board.h"
#include "platform/board/clock.h"
#include "platform/devices/board_abi.h"
#include "platform/devices/board_devices.h"
#include "tests/support/defence_recorder.h"
#include "tests/support/temp_root.h"
#include "tests/support/hex.h"
#include "tests/support/kernel_tables.h"
#include "tests/support/message_recorder.h"
#include "tests/support/side_process.h"

namespace stk_testing {
namespace {

using Got = handset_testing::RecordedMessage;
using Recorder = handset_testing::MessageRecorder;
using test_support::Hex;

constexpr uint8_t kSideTask = 1;
constexpr uint8_t kStkTask = 10;
using Side =
    handset_testing::RecordingTask<kSideTask, PID_MMI, PID_ACC, PID_SAP, PID_SPP, PID_CLK, PID_SPM, PID_SPC, PID_SPS>;

RtkFsmControl g_stk_fsm;
const RtkProcessRecord kStkRecord{&g_stk_fsm, nullptr, s_stk_Init, kRtkStateMachine, PID_STK};
const RtkTaskDescriptor kStkDesc{&kStkRecord, kStkTask, kStkTask, 1};

void* StkTask(void*) {
  stk0_0InitProcess();
  RtkTaskLoop(&kStkDesc);
  return nullptr;
}

std::atomic<int> g_call_active{0};

class StkProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    // The board's virtual clock drives the kernel timers.
    root_ = std::make_unique<handset_testing::TempRoot>("stk-test");
    ASSERT_TRUE(root_->ok()) << root_->error();
    std::string err;
    plat::board::Clock::SetVirtual(true);
    ASSERT_TRUE(plat::board::StartBoard(&err)) << err;
    ASSERT_TRUE(plat::devices::RegisterBoardDevices(&err)) << err;
    Recorder::Get().Clear();
    rap_RestoreTables();
    hs_ResetNeighbourServices();
    g_call_active = 0;
    hs_InstallServices(HsCallControlServices{.CallMgr_IsActive = [] { return g_call_active.load(); }});
    SetAlternative(false);
    SetFlags(0);
    for (auto& t : tasks_) t = {nullptr, 1, 4096, nullptr, 0xFF, 0xFF};
    tasks_[0] = {"StkTst0", 1, 4096, nullptr, 0xFD, 0xFF};
    tasks_[kSideTask] = Side::Definition("StkTstSide");
    tasks_[kStkTask] = {"StkTstStk", 60, 65536, StkTask, 0xFF, 0xFF};
    Side::Place(index_);
    index_[PID_STK] = {&kStkDesc, 0};
    RtkInitWithTables(handset_testing::KernelTables(tasks_, index_).Timers());
    started_ = true;
    ASSERT_TRUE(WaitState(s_stk_Init));
  }
  void TearDown() override {
    if (started_) RtkStop();
    RtkCloseTimerDevice();
    hs_ResetNeighbourServices();
    SetAlternative(false);
    SetFlags(0);
    plat::devices::UnregisterBoardDevices();
    plat::board::StopBoard();
    root_.reset();
  }
  static void Ticks(uint32_t n) { plat::board::Clock::Advance(static_cast<int64_t>(n) * plat::devices::kRelTickNanos); }

  static void SetAlternative(bool on) {
    uint8_t* b = hfd2_30ReadBlockNameInRamImage(eep::block::HEE_SETTINGS_BITFIELD2);
    b[3] = static_cast<uint8_t>(on ? (b[3] | 1) : (b[3] & ~1));
  }
  static void SetFlags(uint8_t bits) {
    uint8_t* b = hfd2_30ReadBlockNameInRamImage(static_cast<BlockName>(eep::HEE_SETUP_SECTION << 8));
    b[13] = static_cast<uint8_t>((b[13] & 0x3F) | bits);
  }
  static void SendBytes(uint8_t from, RtkMessageId id, const std::vector<uint8_t>& params, uint16_t size = 0) {
    if (size == 0) size = static_cast<uint16_t>(8 + params.size());
    auto* m = static_cast<RtkMessage*>(RtkGetMemory(size));
    std::memset(RtkParams(m), 0, size - 8);
    std::memcpy(RtkParams(m), params.data(), std::min<size_t>(params.size(), size - 8u));
    Rtk05_2SendMsgToProcess(RtkAddress(0, from), RtkAddress(0, PID_STK), id, m);
  }
  static bool WaitState(const RtkTransition* state) {
    for (int i = 0; i < 5000; ++i) {
      const RtkTransition* now = nullptr;
      if (RtkGetInstanceState(PID_STK, 0, &now) == RtkOk && now == state) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  void Init(uint8_t answer = 0xFF) {
    SendBytes(PID_ACC, APPI_ACC_START_INIT_PROFILE_REQ, {0, 0, 0, 0, 0, answer});
    ASSERT_TRUE(WaitState(s_stk_Idle));
  }
  static void Proactive(const Bytes& command) {
    std::vector<uint8_t> p(2 + command.size());
    const uint16_t n = static_cast<uint16_t>(command.size());
    std::memcpy(p.data(), &n, 2);
    std::memcpy(p.data() + 2, command.data(), command.size());
    SendBytes(PID_SAP, MOBI_SAP_SIM_TOOLKIT_IND, p, sizeof(MobiSapSimToolkitInd));
  }
  // The next terminal response's TLVs.
  static Bytes NextResponse(size_t n) {
    for (const Got& g : Recorder::Get().WaitFor(MOBI_SAP_TERMINAL_RESPONSE_REQ, n))
      if (g.op == MOBI_SAP_TERMINAL_RESPONSE_REQ && --n == 0) {
        const uint8_t len = g.at(8);
        return Bytes(g.bytes.begin() + 9, g.bytes.begin() + 9 + len);
      }
    return {};
  }
  static std::vector<Got> Only(RtkMessageId op) {
    std::vector<Got> out;
    for (const Got& g : Recorder::Get().Now())
      if (g.op == op) out.push_back(g);
    return out;
  }
  // Confirms the response; sw1 0x90 ends the session.
  void Confirm(uint8_t sw1 = 0x90) {
    SendBytes(PID_SAP, MOBI_SAP_TERMINAL_RESPONSE_CNF, {sw1, 0, 0, 0});
    ASSERT_TRUE(WaitState(s_stk_Idle));
  }

  std::unique_ptr<handset_testing::TempRoot> root_;
  handset_testing::DefenceRecorder defences_;
  bool started_ = false;
  RtkTaskDefinition tasks_[kStkTask + 1];
  RtkProcessIndex index_[kRtkLiveProcessCount] = {};
};

TEST_F(StkProcess, TheProfileInitialisationIsAnsweredOnlyWhenAsked) {
  Init(0);
  SendBytes(PID_ACC, APPI_ACC_START_INIT_PROFILE_REQ, {0, 0, 0, 0, 0, 0xFF});
  const auto got = Recorder::Get().WaitFor(APPI_ACC_START_INIT_PROFILE_CNF, 1);
  const auto cnf = Only(APPI_ACC_START_INIT_PROFILE_CNF);
  ASSERT_EQ(cnf.size(), 1u);
  EXPECT_EQ(cnf[0].at(12), 0x29);
  EXPECT_EQ(cnf[0].at(13), 0xFF);
  EXPECT_EQ(cnf[0].pid, PID_ACC);
}

TEST_F(StkProcess, ACommandBeforeTheProfileInitialisationIsHandledAfterIt) {
  Proactive(Command(1, 0x02, 0, {}));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(Only(MOBI_SAP_TERMINAL_RESPONSE_REQ).empty());
  SendBytes(PID_ACC, APPI_ACC_START_INIT_PROFILE_REQ, {0, 0, 0, 0, 0, 0xFF});
  EXPECT_EQ(Hex(NextResponse(1)), "810301020002028281030100");
  EXPECT_TRUE(WaitState(s_stk_WaitSimRsp));
}

TEST_F(StkProcess, TheTerminalProfileFollowsTheSettingsChoice) {
  EXPECT_EQ(Hex(Bytes(stk_TerminalProfile(), stk_TerminalProfile() + 16)), "ffffffff1f0100df1e00020000080926");
  SetAlternative(true);
  EXPECT_EQ(Hex(Bytes(stk_TerminalProfile(), stk_TerminalProfile() + 16)), "dfffffff00001fcc5000000000000000");
}

TEST_F(StkProcess, ADisplayTextGoesToTheMmiAndItsAnswerBecomesTheResponse) {
  Init();
  Proactive(Command(1, 0x21, 0x80, {Tlv(0x8D, Text8("Hi"))}));
  ASSERT_TRUE(WaitState(s_stk_WaitMmiRsp));
  Recorder::Get().WaitFor(APPI_STK_DISPLAY_TEXT_IND, 1);
  const auto ind = Only(APPI_STK_DISPLAY_TEXT_IND);
  ASSERT_EQ(ind.size(), 1u);
  EXPECT_EQ(ind[0].bytes.size(), 296u);
  EXPECT_EQ(ind[0].at(8), 0);
  EXPECT_EQ(ind[0].at(12), 1);
  EXPECT_EQ(ind[0].at(14), 1);
  EXPECT_EQ(ind[0].text(17), "Hi");
  SendBytes(PID_MMI, APPI_STK_DISPLAY_TEXT_RSP, {0, 0, 0, 0, 0, 0});
  // Command details as sent, device identities ME to SIM, result 0.
  EXPECT_EQ(Hex(NextResponse(1)), "8103012180020282810301" "00");
  ASSERT_TRUE(WaitState(s_stk_WaitSimRsp));
  Confirm(0x91);
  EXPECT_TRUE(Only(APPI_STK_END_SESSION_IND).empty());
  Proactive(Command(2, 0x02, 0, {}));
  EXPECT_EQ(Hex(NextResponse(2)), "810302020002028281030100");
  Confirm(0x90);
  Recorder::Get().WaitFor(APPI_STK_END_SESSION_IND, 1);
  EXPECT_EQ(Only(APPI_STK_END_SESSION_IND).size(), 1u);
}

TEST_F(StkProcess, TheComprehensionFlagMarksEveryBuiltTag) {
  SetFlags(0x40);
  Init();
  Proactive(Command(3, 0x02, 0, {}));
  EXPECT_EQ(Hex(NextResponse(1)), "810303020082028281830100");
}

struct RouteCase {
  const char* what;
  bool alternative;
  Bytes command;
  RtkMessageId to_mmi;  // 0: answered at once
  Bytes result;         // the result TLV's value when answered at once
};

void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.what; }

class StkRouting : public StkProcess, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(StkRouting, CommandsAreRoutedOrAnsweredByTheProfile) {
  const RouteCase& c = GetParam();
  SetAlternative(c.alternative);
  Init();
  Proactive(c.command);
  if (c.to_mmi != 0) {
    Recorder::Get().WaitFor(c.to_mmi, 1);
    EXPECT_EQ(Only(c.to_mmi).size(), 1u);
    EXPECT_TRUE(Only(MOBI_SAP_TERMINAL_RESPONSE_REQ).empty());
    return;
  }
  const Bytes tr = NextResponse(1);
  ASSERT_GE(tr.size(), 12u) << c.what;
  // Result TLV after the 5-byte details and 4-byte device identities.
  EXPECT_EQ(tr[9], 0x03) << c.what;
  EXPECT_EQ(Bytes(tr.begin() + 11, tr.begin() + 11 + tr[10]), c.result) << c.what;
}

const Bytes kHi = Tlv(0x8D, Text8("Hi"));

INSTANTIATE_TEST_SUITE_P(
    Profiles, StkRouting,
    ::testing::Values(
        RouteCase{"number 0", false, Command(0, 0x21, 0, {kHi}), 0, {0x33}},
        RouteCase{"number FF", false, Command(0xFF, 0x02, 0, {}), 0, {0x33}},
        RouteCase{"type 0x15", false, Command(1, 0x15, 0, {}), 0, {0x31}},
        RouteCase{"type 0x29", false, Command(1, 0x29, 0, {}), 0, {0x31}},
        RouteCase{"type 0x34", false, Command(1, 0x34, 0, {}), 0, {0x31}},
        RouteCase{"malformed", false, Bytes{0xD0, 0x05, 0x81, 0x03, 0x01}, 0, {0x36}},
        RouteCase{"language notification", false, Command(1, 0x35, 0, {}), 0, {0x30}},
        RouteCase{"event list with user activity", false, Command(1, 0x05, 0, {Tlv(0x99, {0x04})}), 0, {0x30}},
        RouteCase{"event list with idle screen", false, Command(1, 0x05, 0, {Tlv(0x99, {0x05})}), 0, {0x30}},
        RouteCase{"event list with calls", false, Command(1, 0x05, 0, {Tlv(0x99, {0x00, 0x01, 0x02})}), 0, {0x00}},
        RouteCase{"display text, immediate response", false,
                  Command(1, 0x21, 0, {kHi, Tlv(0x2B, {})}), APPI_STK_DISPLAY_TEXT_IND, {}},
        RouteCase{"timer management", false, Command(1, 0x27, 0, {Tlv(0xA4, {1}), Tlv(0xA5, {0, 0, 0x01})}), 0,
                  {0x00}},
        RouteCase{"timer 9", false, Command(1, 0x27, 0, {Tlv(0xA4, {9})}), 0, {0x32}},
        RouteCase{"timer for 24:00:00", false, Command(1, 0x27, 0, {Tlv(0xA4, {2}), Tlv(0xA5, {0x42, 0, 0})}), 0,
                  {0x00}},
        RouteCase{"timer for 24:00:01", false, Command(1, 0x27, 0, {Tlv(0xA4, {2}), Tlv(0xA5, {0x42, 0, 0x10})}), 0,
                  {0x32}},
        RouteCase{"timer for 0:00:00", false, Command(1, 0x27, 0, {Tlv(0xA4, {2}), Tlv(0xA5, {0, 0, 0})}), 0,
                  {0x32}},
        RouteCase{"timer for 0:60:00", false, Command(1, 0x27, 0, {Tlv(0xA4, {2}), Tlv(0xA5, {0, 0x06, 0})}), 0,
                  {0x32}},
        RouteCase{"timer start without a value", false, Command(1, 0x27, 0, {Tlv(0xA4, {2})}), 0, {0x36}},
        RouteCase{"value of a timer never started", false, Command(1, 0x27, 2, {Tlv(0xA4, {3})}), 0, {0x24}},
        RouteCase{"timer qualifier 3", false, Command(1, 0x27, 3, {Tlv(0xA4, {1})}), 0, {0x31}},
        RouteCase{"send dtmf without a call", false, Command(1, 0x14, 0, {Tlv(0xAC, {0x21})}), 0, {0x20, 0x07}},
        RouteCase{"get inkey yes/no", false, Command(1, 0x22, 0x04, {kHi}), APPI_STK_GET_INKEY_IND, {}},
        RouteCase{"get input both lengths 0", false, Command(1, 0x23, 0, {kHi, Tlv(0x91, {0, 0})}), 0, {0x20, 0x00}},
        RouteCase{"get input minimum above maximum", false, Command(1, 0x23, 0, {kHi, Tlv(0x91, {5, 2})}), 0,
                  {0x30}},
        RouteCase{"get input alphabet hidden", false, Command(1, 0x23, 0x05, {kHi, Tlv(0x91, {1, 2})}), 0, {0x30}},
        RouteCase{"local info other qualifier", false, Command(1, 0x26, 9, {}), 0, {0x31}},
        RouteCase{"alternative: local info language", true, Command(1, 0x26, 4, {}), 0, {0x30}},
        RouteCase{"alternative: display text", true, Command(1, 0x21, 0, {kHi}), APPI_STK_DISPLAY_TEXT_IND, {}},
        RouteCase{"alternative: get inkey", true, Command(1, 0x22, 0, {kHi}), APPI_STK_GET_INKEY_IND, {}},
        RouteCase{"alternative: get input", true, Command(1, 0x23, 0, {kHi, Tlv(0x91, {1, 4})}),
                  APPI_STK_GET_INPUT_IND, {}},
        RouteCase{"alternative: event list", true, Command(1, 0x05, 0, {Tlv(0x99, {0x00})}), 0, {0x30}},
        RouteCase{"alternative: timer management", true, Command(1, 0x27, 0, {Tlv(0xA4, {1})}), 0, {0x30}},
        RouteCase{"alternative: idle mode text", true, Command(1, 0x28, 0, {kHi}), 0, {0x30}},
        RouteCase{"alternative: send dtmf", true, Command(1, 0x14, 0, {Tlv(0xAC, {0x21})}), 0, {0x30}},
        RouteCase{"idle mode text", false, Command(1, 0x28, 0, {kHi}), 0, {0x00}},
        RouteCase{"set up call, qualifier 6", false, Command(1, 0x10, 6, {Tlv(0x86, {0x81, 0x21, 0xF3})}), 0, {0x30}}));

TEST_F(StkProcess, TheMmiAnswersBuildTheirTextsAndItems) {
  Init();
  // GET INPUT answered with "ab" in 8-bit: text string 8D 03 04 61 62.
  Proactive(Command(4, 0x23, 0x00, {kHi, Tlv(0x91, {1, 4})}));
  ASSERT_TRUE(WaitState(s_stk_WaitMmiRsp));
  std::vector<uint8_t> rsp(283, 0);
  rsp[4] = 4;
  rsp[5] = 'a', rsp[6] = 'b';
  SendBytes(PID_MMI, APPI_STK_GET_INPUT_RSP, rsp, 8 + 283);
  EXPECT_EQ(Hex(NextResponse(1)), "810304230002028281030100" "0d03046162");
  Confirm();
  // SELECT ITEM answered with item 2 and help: 90 01 02, result 0x13.
  Proactive(Command(5, 0x24, 0x00, {Tlv(0x8F, {1, 'A'}), Tlv(0x8F, {2, 'B'})}));
  ASSERT_TRUE(WaitState(s_stk_WaitMmiRsp));
  EXPECT_EQ(stk_PublishedItemCount(), 2);
  SendBytes(PID_MMI, APPI_STK_SELECT_ITEM_RSP, {0, 0, 0, 0, 0, 2, 0, 1});
  EXPECT_EQ(Hex(NextResponse(2)), "810305240002028281030113" "100102");
  Confirm();
  // A rejection of class 0x12 value 0x12: no response from the user.
  Proactive(Command(6, 0x21, 0, {kHi}));
  ASSERT_TRUE(WaitState(s_stk_WaitMmiRsp));
  SendBytes(PID_MMI, APPI_STK_COMMAND_RJT, {0, 0, 0, 0, 0, 0x12, 0x12});
  EXPECT_EQ(Hex(NextResponse(3)), "810306210002028281030112");
}

TEST_F(StkProcess, AMessageIdleDoesNotHandleIsADefenceThere) {
  Init();
  SendBytes(PID_MMI, APPI_STK_GET_INPUT_RSP, {0});
  for (int i = 0; i < 2000 && defences_.Codes().empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_FALSE(defences_.Codes().empty());
  EXPECT_EQ(defences_.Codes()[0], kStkDefUnexpected + APPI_STK_GET_INPUT_RSP);
}

TEST_F(StkProcess, CardDeactivationIsAnsweredInEveryState) {
  SendBytes(PID_ACC, APPI_ACC_DEACTIVATE_CARD_IND, {0, 0, 0, 0});
  Recorder::Get().WaitFor(APPI_ACC_DEACTIVATE_CARD_RSP, 1);
  Init();
  Proactive(Command(1, 0x21, 0, {kHi}));
  ASSERT_TRUE(WaitState(s_stk_WaitMmiRsp));
  SendBytes(PID_ACC, APPI_ACC_DEACTIVATE_CARD_IND, {0, 0, 0, 0});
  Recorder::Get().WaitFor(APPI_ACC_DEACTIVATE_CARD_RSP, 2);
  EXPECT_EQ(Only(APPI_ACC_DEACTIVATE_CARD_RSP).size(), 2u);
  EXPECT_TRUE(WaitState(s_stk_WaitMmiRsp));
}


// A GET INPUT answer: coding kind and the text as the MMI sends it.
std::vector<uint8_t> InputAnswer(uint8_t kind, const Bytes& text) {
  std::vector<uint8_t> rsp(283, 0);
  rsp[4] = kind;
  std::copy(text.begin(), text.end(), rsp.begin() + 5);
  return rsp;
}

TEST_F(StkProcess, GetInputAnswersBecomeTextStrings) {
  const std::string seven = "abcdefg", eight = "abcdefgh";
  Bytes ucs2{0x80, 64};
  for (int i = 0; i < 64; ++i) ucs2.push_back(0x04), ucs2.push_back(static_cast<uint8_t>(0x10 + i));
  struct Case {
    const char* what;
    uint8_t flags;      // byte 13 of block 0x0700
    uint8_t qualifier;  // of the GET INPUT
    uint8_t kind;
    Bytes text;
    Bytes tlv;  // the text string TLV expected
  } const cases[] = {
      {"8-bit", 0, 0x00, 4, Bytes(seven.begin(), seven.end()), Tlv(0x0D, Text8(seven))},
      {"packed, seven characters and a carriage return", 0, 0x08, 4, Bytes(seven.begin(), seven.end()),
       Tlv(0x0D, Cat({Bytes{0x00}, Pack7(seven + "\r")}))},
      {"packed, eight characters", 0, 0x08, 4, Bytes(eight.begin(), eight.end()),
       Tlv(0x0D, Cat({Bytes{0x00}, Pack7(eight)}))},
      {"empty", 0, 0x00, 4, {}, Bytes{0x0D, 0x00}},
      {"empty with the empty-text flag", 0x80, 0x00, 4, {}, Bytes{0x0D, 0x01, 0x04}},
      {"64 UCS2 characters", 0, 0x02, 2, ucs2, Bytes{0x0D, 0x81, 0x81, 0x08}},
  };
  size_t n = 0;
  for (const Case& c : cases) {
    SetFlags(c.flags);
    Init();
    Proactive(Command(9, 0x23, c.qualifier, {kHi, Tlv(0x91, {0, 70})}));
    ASSERT_TRUE(WaitState(s_stk_WaitMmiRsp)) << c.what;
    SendBytes(PID_MMI, APPI_STK_GET_INPUT_RSP, InputAnswer(c.kind, c.text), 8 + 283);
    const Bytes tr = NextResponse(++n);
    ASSERT_GE(tr.size(), 12u) << c.what;
    EXPECT_EQ(Hex(Bytes(tr.begin(), tr.begin() + 12)), Hex(Cat({Details(9, 0x23, c.qualifier), Bytes{0x02, 0x02, 0x82, 0x81, 0x03, 0x01, 0x00}}))) << c.what;
    const Bytes text(tr.begin() + 12, tr.end());
    if (c.kind == 2) {
      ASSERT_EQ(text.size(), 4u + 128u) << c.what;
      EXPECT_EQ(Hex(Bytes(text.begin(), text.begin() + 6)), "0d8181080410") << c.what;
    } else {
      EXPECT_EQ(Hex(text), Hex(c.tlv)) << c.what;
    }
    Confirm();
  }
}

TEST_F(StkProcess, LocalInformationAnswersCarryTheImeiAndTheDate) {
  uint8_t* imei = hfd2_30ReadBlockNameInRamImage(static_cast<BlockName>(eep::HEE_IMEI_SECTION << 8)) + 8;
  uint8_t saved[8];
  std::memcpy(saved, imei, 8);
  const uint8_t s[8] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
  std::memcpy(imei, s, 8);
  Init();
  Proactive(Command(1, 0x26, 1, {}));
  EXPECT_EQ(Hex(NextResponse(1)), "810301260102028281030100" "14081a32547698badc0e");
  std::memcpy(imei, saved, 8);
  Confirm();
  Proactive(Command(2, 0x26, 3, {}));
  Recorder::Get().WaitFor(MOBI_CLK_TIME_DATE_REQ, 1);
  ASSERT_TRUE(WaitState(s_stk_WaitSpvRsp));
  ClkTimeInd t{};
  t.value = clk_Make(2026, 12, 31, 9, 5);
  std::vector<uint8_t> p(sizeof t - 8);
  std::memcpy(p.data(), reinterpret_cast<uint8_t*>(&t) + 8, p.size());
  SendBytes(PID_CLK, MOBI_CLK_TIME_DATE_CNF, p);
  EXPECT_EQ(Hex(NextResponse(2)), "810302260302028281030100" "260762211390500" "0ff");
}

TEST(StkCauses, CausesMapToResults) {
  struct Case {
    uint8_t cls, value, result, info;
  } const cases[] = {
      {0x10, 0x09, 0x21, 0x00}, {0x10, 0x21, 0x20, 0x02}, {0x10, 0x05, 0x20, 0x00}, {0x12, 0x02, 0x20, 0x02},
      {0x12, 0x12, 0x12, 0x00}, {0x12, 0x15, 0x14, 0x00}, {0x12, 0x77, 0x30, 0x00}, {0x41, 0x2A, 0x20, 0x02},
      {0x42, 0x05, 0x21, 0x85}, {0x45, 0x91, 0x35, 0x11}, {0x47, 0x0B, 0x39, 0x01}, {0x47, 0x01, 0x30, 0x00},
      {0x82, 0x00, 0x21, 0x00}, {0xA3, 0x0C, 0x37, 0x0C}, {0x33, 0x00, 0x20, 0x00},
  };
  for (const Case& c : cases) {
    uint8_t info = 0xEE;
    EXPECT_EQ(stk::stk20_MapErrorToResult(&info, c.cls, c.value), c.result) << int(c.cls) << " " << int(c.value);
    EXPECT_EQ(info, c.info) << int(c.cls) << " " << int(c.value);
  }
}

}  // namespace
}  // namespace stk_testing

namespace stk_testing {
namespace {

// The commands of the tests and the handset's responses, read by tshark:
// command details echoed, device identities 82 to 81, result 0, the
// comprehension flag on the built tags and a two-byte length.
TEST_F(StkProcess, TsharkReadsTheCommandsAndTheResponses) {
  SetFlags(0x40);
  Init();
  const Bytes select = Command(5, 0x24, 0x00, {Tlv(0x85, {'P', 'i', 'c', 'k'}), Tlv(0x8F, {1, 'A'}),
                                               Tlv(0x8F, {2, 'B'})});
  const Bytes input = Command(6, 0x23, 0x02, {kHi, Tlv(0x91, {1, 70})});
  Proactive(select);
  ASSERT_TRUE(WaitState(s_stk_WaitMmiRsp));
  SendBytes(PID_MMI, APPI_STK_SELECT_ITEM_RSP, {0, 0, 0, 0, 0, 2, 0, 0});
  const Bytes tr1 = NextResponse(1);
  Confirm();
  Proactive(input);
  ASSERT_TRUE(WaitState(s_stk_WaitMmiRsp));
  Bytes ucs2{0x80, 64};
  for (int i = 0; i < 64; ++i) ucs2.push_back(0x00), ucs2.push_back(static_cast<uint8_t>('A' + i % 26));
  SendBytes(PID_MMI, APPI_STK_GET_INPUT_RSP, InputAnswer(2, ucs2), 8 + 283);
  const Bytes tr2 = NextResponse(2);
  EXPECT_EQ(tr1[5], 0x82);  // device identities with the comprehension flag
  EXPECT_EQ(tr1[9], 0x83);
  const auto rows = Dissect({{kInsFetch, select}, {kInsTerminalResponse, tr1}, {kInsFetch, input},
                             {kInsTerminalResponse, tr2}},
                            {"etsi_cat.comp_tlv.cmd_nr", "etsi_cat.comp_tlv.cmd_type", "etsi_cat.comp_tlv.src_dev",
                             "etsi_cat.comp_tlv.dst_dev", "etsi_cat.comp_tlv.result", "etsi_cat.comp_tlv.item.id",
                             "etsi_cat.comp_tlv.text"});
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0][0], "0x05");
  EXPECT_EQ(rows[0][1], "0x24");
  EXPECT_EQ(rows[0][5], "1,2");
  EXPECT_EQ(rows[1][0], "0x05");
  EXPECT_EQ(rows[1][1], "0x24");
  EXPECT_EQ(rows[1][2], "0x82");
  EXPECT_EQ(rows[1][3], "0x81");
  EXPECT_EQ(rows[1][4], "0x00");
  EXPECT_EQ(Hex(Bytes(tr1.end() - 3, tr1.end())), "900102");  // item identifier 2
  EXPECT_EQ(rows[3][0], "0x06");
  EXPECT_EQ(rows[3][1], "0x23");
  EXPECT_EQ(rows[3][4], "0x00");
  EXPECT_EQ(Hex(Bytes(tr2.begin() + 12, tr2.begin() + 16)), "8d818108");
  ASSERT_GE(rows[3].size(), 7u);
  EXPECT_EQ(rows[3][6], "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKL");
}

}  // namespace
}  // namespace stk_testing

namespace stk_testing {
namespace {

class StkEnvelopes : public StkProcess {
 protected:
  void SetUp() override {
    StkProcess::SetUp();
    saved_state_ = s_acc_IntValues[0].load();
    s_acc_IntValues[0] = static_cast<uint8_t>((saved_state_ & 0x3F) | kAccSimPresent << kAccSimStateShift);
    saved_menu_ = acc_FileState(kMenuService);
    acc_SetFileState(kMenuService, kAccFieldYes << kAccPresenceShift);
  }
  void TearDown() override {
    s_acc_IntValues[0] = saved_state_;
    acc_SetFileState(kMenuService, saved_menu_);
    StkProcess::TearDown();
  }
  // The n-th envelope's BER-TLV object.
  static Bytes NextEnvelope(size_t n) {
    for (const Got& g : Recorder::Get().WaitFor(MOBI_SAP_ENVELOPE_REQ, n))
      if (g.op == MOBI_SAP_ENVELOPE_REQ && --n == 0) return Bytes(g.bytes.begin() + 9, g.bytes.begin() + 9 + g.at(8));
    return {};
  }
  static void Download(const Bytes& sca, const Bytes& tpdu) {
    std::vector<uint8_t> p(188 - 8, 0);
    p[4] = static_cast<uint8_t>(1 + sca.size() + tpdu.size());
    p[5] = static_cast<uint8_t>(sca.size());
    std::copy(sca.begin(), sca.end(), p.begin() + 6);
    std::copy(tpdu.begin(), tpdu.end(), p.begin() + 17);
    SendBytes(PID_SPM, APPI_SMS_PP_DATA_DOWNLOAD_IND, p, 188);
  }
  static void Busy() { SendBytes(PID_SAP, MOBI_SAP_ENVELOPE_ERR, {0, 0x47, 0x93, 0x00}); }

  static constexpr uint8_t kMenuService = 0x43;
  uint8_t saved_state_ = 0, saved_menu_ = 0;
};

// An SMS-DELIVER from "123" for the SIM: PID 7F, DCS F6, two data bytes.
const Bytes kTpdu = {0x04, 0x03, 0x81, 0x21, 0xF3, 0x7F, 0xF6, 0x62, 0x21, 0x13, 0x01, 0x00, 0x00, 0x00, 0x02, 0xA1, 0xB2};
const Bytes kSca = {0x91, 0x44, 0x77, 0x58, 0x10, 0x06};

TEST_F(StkEnvelopes, MenuSelectionCarriesTheItemAndTheHelpRequest) {
  Init();
  SendBytes(PID_MMI, APPI_STK_MENU_SELECTION_REQ, {0, 0, 0, 0, 2, 1});
  EXPECT_EQ(Hex(NextEnvelope(1)), "d309020201811001021500");
  ASSERT_TRUE(WaitState(s_stk_WaitSimRsp));
  SendBytes(PID_SAP, MOBI_SAP_ENVELOPE_CNF, {0, 0x91, 0, 0});
  Recorder::Get().WaitFor(APPI_STK_MENU_SELECTION_CNF, 1);
  EXPECT_EQ(Only(APPI_STK_MENU_SELECTION_CNF)[0].at(12), 1);
  ASSERT_TRUE(WaitState(s_stk_Idle));
  SendBytes(PID_MMI, APPI_STK_MENU_SELECTION_REQ, {0, 0, 0, 0, 7, 0});
  EXPECT_EQ(Hex(NextEnvelope(2)), "d30702020181100107");
  SendBytes(PID_SAP, MOBI_SAP_ENVELOPE_ERR, {0, 0x47, 0x6F, 0x00});
  Recorder::Get().WaitFor(APPI_STK_MENU_SELECTION_ERR, 1);
  ASSERT_TRUE(WaitState(s_stk_Idle));
  s_acc_IntValues[0] = static_cast<uint8_t>(saved_state_ & 0x3F);
  SendBytes(PID_MMI, APPI_STK_MENU_SELECTION_REQ, {0, 0, 0, 0, 7, 0});
  Recorder::Get().WaitFor(APPI_STK_MENU_SELECTION_ERR, 2);
  EXPECT_EQ(Only(MOBI_SAP_ENVELOPE_REQ).size(), 2u);
}

TEST_F(StkEnvelopes, AnSmsPpDownloadGoesToTheCardAndItsAnswerBack) {
  Init();
  Download(kSca, kTpdu);
  const Bytes env = NextEnvelope(1);
  EXPECT_EQ(Hex(env), Hex(Cat({Bytes{0xD1, static_cast<uint8_t>(4 + 2 + kSca.size() + 2 + kTpdu.size())},
                               Bytes{0x02, 0x02, 0x83, 0x81}, Tlv(0x06, kSca), Tlv(0x0B, kTpdu)})));
  // python3-gammu reads the TPDU the envelope carries.
  const Bytes tpdu(env.end() - kTpdu.size(), env.end());
  const std::string pdu = "00" + Hex(tpdu);
  const handset_testing::TempDir gammu_dir("stk-gammu");
  const std::string out = handset_testing::RunTool(
      gammu_dir.path(), {"/usr/bin/python3", "-c",
               "import gammu,sys; d=gammu.DecodePDU(bytes.fromhex(sys.argv[1])); print(d['Number'], d['Coding'], d['Type'])",
               pdu});
  EXPECT_EQ(out, "123 8bit Deliver\n");
  SendBytes(PID_SAP, MOBI_SAP_ENVELOPE_CNF, {0, 0x90, 2, 0, 0xCA, 0xFE});
  Recorder::Get().WaitFor(APPI_SMS_PP_DATA_DOWNLOAD_RSP, 1);
  const auto rsp = Only(APPI_SMS_PP_DATA_DOWNLOAD_RSP);
  EXPECT_EQ(rsp[0].pid, PID_SPM);
  EXPECT_EQ(rsp[0].at(12), 2);
  EXPECT_EQ(rsp[0].at(13), 0xCA);
  EXPECT_EQ(rsp[0].at(14), 0xFE);
  ASSERT_TRUE(WaitState(s_stk_Idle));
  Download(kSca, kTpdu);
  NextEnvelope(2);
  SendBytes(PID_SAP, MOBI_SAP_ENVELOPE_CNF, {0x9E, 0x90, 1, 0, 0x33});
  Recorder::Get().WaitFor(APPI_SMS_PP_DATA_DOWNLOAD_RJT, 1);
  const auto rjt = Only(APPI_SMS_PP_DATA_DOWNLOAD_RJT);
  EXPECT_EQ(Hex(Bytes(rjt[0].bytes.begin() + 12, rjt[0].bytes.begin() + 18)), "471100000133");
  // A download whose lengths run past the block is refused, not sent.
  std::vector<uint8_t> bad(188 - 8, 0);
  bad[4] = 250, bad[5] = 6;
  SendBytes(PID_SPM, APPI_SMS_PP_DATA_DOWNLOAD_IND, bad, 188);
  Recorder::Get().WaitFor(APPI_SMS_PP_DATA_DOWNLOAD_RJT, 2);
  EXPECT_EQ(Only(MOBI_SAP_ENVELOPE_REQ).size(), 2u);
}

TEST_F(StkEnvelopes, DownloadsWaitingForABusyCardFailAfterFourSeconds) {
  Init();
  Download(kSca, kTpdu);
  NextEnvelope(1);
  Busy();
  Recorder::Get().WaitFor(MOBI_SAP_SMART_CARD_AVAILABLE_INFO_REQ, 1);
  EXPECT_EQ(Only(MOBI_SAP_SMART_CARD_AVAILABLE_INFO_REQ)[0].at(8), 1);
  SendBytes(PID_SAP, MOBI_SAP_SMART_CARD_AVAILABLE_INFO_CNF, {0, 0, 0, 0});
  ASSERT_TRUE(WaitState(s_stk_Idle));
  Download(kSca, kTpdu);  // queued behind the first
  ASSERT_TRUE(WaitState(s_stk_Idle));
  Ticks(500);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(Only(APPI_SMS_PP_DATA_DOWNLOAD_RJT).empty());
  Ticks(20);
  Recorder::Get().WaitFor(APPI_SMS_PP_DATA_DOWNLOAD_RJT, 2);
  const auto rjt = Only(APPI_SMS_PP_DATA_DOWNLOAD_RJT);
  ASSERT_EQ(rjt.size(), 2u);
  for (const Got& g : rjt) EXPECT_EQ(Hex(Bytes(g.bytes.begin() + 12, g.bytes.begin() + 14)), "470d");
  EXPECT_EQ(Only(MOBI_SAP_ENVELOPE_REQ).size(), 1u);
  ASSERT_TRUE(WaitState(s_stk_Idle));
  // The card available again with nothing waiting: asked once more.
  SendBytes(PID_SAP, MOBI_SAP_SMART_CARD_AVAILABLE_INFO_IND, {0, 0, 0, 0});
  Recorder::Get().WaitFor(MOBI_SAP_SMART_CARD_AVAILABLE_INFO_REQ, 2);
  EXPECT_EQ(Only(MOBI_SAP_SMART_CARD_AVAILABLE_INFO_REQ)[1].at(8), 0);
}

TEST_F(StkEnvelopes, AWaitingEnvelopeIsSentWhenTheCardIsAvailable) {
  Init();
  SendBytes(PID_MMI, APPI_STK_MENU_SELECTION_REQ, {0, 0, 0, 0, 3, 0});
  NextEnvelope(1);
  // Menu selection is never queued: busy fails it.
  Busy();
  Recorder::Get().WaitFor(APPI_STK_MENU_SELECTION_ERR, 1);
  ASSERT_TRUE(WaitState(s_stk_Idle));
  Download(kSca, kTpdu);
  NextEnvelope(2);
  Busy();
  Recorder::Get().WaitFor(MOBI_SAP_SMART_CARD_AVAILABLE_INFO_REQ, 1);
  SendBytes(PID_SAP, MOBI_SAP_SMART_CARD_AVAILABLE_INFO_CNF, {0, 0, 0, 0});
  ASSERT_TRUE(WaitState(s_stk_Idle));
  SendBytes(PID_SAP, MOBI_SAP_SMART_CARD_AVAILABLE_INFO_IND, {0, 0, 0, 0});
  const Bytes again = NextEnvelope(3);
  EXPECT_EQ(again[0], 0xD1);
  SendBytes(PID_SAP, MOBI_SAP_ENVELOPE_CNF, {0, 0x90, 0, 0});
  Recorder::Get().WaitFor(APPI_SMS_PP_DATA_DOWNLOAD_RSP, 1);
  ASSERT_TRUE(WaitState(s_stk_Idle));
}

}  // namespace
}  // namespace stk_testing

namespace stk_testing {
namespace {

TEST_F(StkEnvelopes, RegisteredCallEventsAreDownloaded) {
  Init();
  SendBytes(PID_MMI, APPI_STK_USER_ACTIVITY_IND, {0, 0, 0, 0});
  Proactive(Command(1, 0x05, 0, {Tlv(0x99, {0x01, 0x02})}));
  EXPECT_EQ(Hex(NextResponse(1)), "810301050002028281030100");
  Confirm();
  struct Case {
    RtkMessageId id;
    std::vector<uint8_t> params;  // from byte 8
    Bytes envelope;
  } const cases[] = {
      {APPI_CALL_CONNECT_NOTIFICATION_IND, {0, 0, 0, 0, 9}, Bytes{0xD6, 0x0A, 0x19, 0x01, 0x01, 0x02, 0x02, 0x82, 0x81,
                                                                 0x1C, 0x01, 0x90}},
      {APPI_CALL_CONNECT_NOTIFICATION_IND, {0, 0, 0, 0, 2}, Bytes{0xD6, 0x0A, 0x19, 0x01, 0x01, 0x02, 0x02, 0x83, 0x81,
                                                                 0x1C, 0x01, 0x20}},
      {APPI_CALL_DISCONNECT_NOTIFICATION_IND, {0, 0, 0, 0, 1, 0x43, 0x10},
       Bytes{0xD6, 0x0D, 0x19, 0x01, 0x02, 0x02, 0x02, 0x83, 0x81, 0x1C, 0x01, 0x10, 0x1A, 0x01, 0x10}},
      {APPI_CALL_DISCONNECT_NOTIFICATION_IND, {0, 0, 0, 0, 1, 0x18, 0x10},
       Bytes{0xD6, 0x0C, 0x19, 0x01, 0x02, 0x02, 0x02, 0x82, 0x81, 0x1C, 0x01, 0x10, 0x1A, 0x00}},
      {APPI_CALL_DISCONNECT_NOTIFICATION_IND, {0, 0, 0, 0, 1, 0x00, 0x10},
       Bytes{0xD6, 0x0A, 0x19, 0x01, 0x02, 0x02, 0x02, 0x82, 0x81, 0x1C, 0x01, 0x10}},
  };
  size_t n = 0;
  std::vector<Apdu> apdus;
  for (const Case& c : cases) {
    SendBytes(PID_SPC, c.id, c.params, 24);
    const Bytes env = NextEnvelope(++n);
    EXPECT_EQ(Hex(env), Hex(c.envelope));
    apdus.push_back({kInsEnvelope, env});
    SendBytes(PID_SAP, MOBI_SAP_ENVELOPE_CNF, {0, 0x90, 0, 0});
    ASSERT_TRUE(WaitState(s_stk_Idle));
  }
  // An event not registered is not sent.
  SendBytes(PID_SPC, APPI_CALL_MT_SETUP_NOTIFICATION_IND, {0, 0, 0, 0, 3}, 24);
  SendBytes(PID_MMI, APPI_STK_IDLE_SCREEN_AVAILABLE_IND, {0, 0, 0, 0});
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(Only(MOBI_SAP_ENVELOPE_REQ).size(), n);
  EXPECT_TRUE(defences_.Codes().empty());
  const auto rows = Dissect(apdus, {"etsi_cat.comp_tlv.event", "etsi_cat.comp_tlv.src_dev"});
  ASSERT_EQ(rows.size(), apdus.size());
  EXPECT_EQ(rows[0][0], "0x01");
  EXPECT_EQ(rows[0][1], "0x82");
  EXPECT_EQ(rows[2][0], "0x02");
  EXPECT_EQ(rows[2][1], "0x83");
}

// ---- Toolkit calls -----------------------------------------------------------

std::atomic<uint64_t> g_call_states{0};

uint8_t TestCallStates(uint8_t* list) {
  const uint64_t v = g_call_states.load();
  for (int i = 0; i < 7; ++i) list[i] = static_cast<uint8_t>(v >> (8 * i));
  return 0xFF;
}

// An outgoing request to the call supervisor: its id and bytes 12 and 13.
struct SpcRequest {
  RtkMessageId op;
  uint8_t b12, b13;
  bool operator==(const SpcRequest&) const = default;
};

void PrintTo(const SpcRequest& r, std::ostream* os) {
  *os << std::hex << "{0x" << r.op << ", " << int(r.b12) << ", " << int(r.b13) << "}";
}

// An answer of the call supervisor: id and parameters from byte 8.
struct SpcAnswer {
  RtkMessageId op;
  std::vector<uint8_t> params;
};

class StkCalls : public StkProcess {
 protected:
  void SetUp() override {
    StkProcess::SetUp();
    g_call_states = 0;
    stk_InstallCallStates(TestCallStates);
  }
  void TearDown() override {
    StkProcess::TearDown();
    stk_InstallCallStates(nullptr);
  }
  static void States(const std::vector<uint8_t>& states) {
    uint64_t v = 0;
    int i = 0;
    for (uint8_t s : states) v |= static_cast<uint64_t>(s) << (8 * i++);
    g_call_states = v;
  }
  // SET UP CALL to "1234" confirmed by the user, with the confirmation
  // alpha before the address and other objects after it.
  void Confirmed(uint8_t qualifier, std::initializer_list<Bytes> more = {}, const Bytes& alpha = {}) {
    Init();
    Bytes body = Cat({Details(1, 0x10, qualifier), Devices(0x83), alpha, Tlv(0x86, {0x81, 0x21, 0x43})});
    for (const Bytes& o : more) body.insert(body.end(), o.begin(), o.end());
    Proactive(Tlv(0xD0, body));
    Recorder::Get().WaitFor(APPI_STK_SETUP_CALL_IND, 1);
    ASSERT_TRUE(WaitState(s_stk_WaitMmiRsp));
    SendBytes(PID_MMI, APPI_STK_SETUP_CALL_RSP, {0, 0, 0, 0, 0, 0});
    ASSERT_TRUE(WaitState(s_stk_WaitSpvRsp));
  }
  static std::vector<SpcRequest> SpcRequests() {
    std::vector<SpcRequest> out;
    for (const Got& g : Recorder::Get().Now())
      if (g.pid == PID_SPC && g.op != APPI_CALL_MO_SETUP_REQ) out.push_back({g.op, g.at(12), g.at(13)});
    return out;
  }
  static bool WaitRedialTimer() {
    for (int i = 0; i < 5000; ++i) {
      if (RtkTimerExtractValue(STK_REDIAL_TIMER) != 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  static std::vector<uint8_t> Disconnect(uint8_t call, uint8_t attempts, uint8_t delay) {
    std::vector<uint8_t> p(16, 0);
    p[4] = 0x10, p[5] = 0x11;  // class and value
    p[13] = call, p[14] = attempts, p[15] = delay;
    return p;
  }
};

TEST_F(StkCalls, AConfirmedCallIsSetUpAndAnsweredOnConnect) {
  Confirmed(0, {}, Tlv(0x85, {'C', 'a', 'l', 'l'}));
  const auto ind = Only(APPI_STK_SETUP_CALL_IND);
  ASSERT_EQ(ind.size(), 1u);
  EXPECT_EQ(ind[0].bytes.size(), 156u);
  EXPECT_EQ(ind[0].at(12), 1);
  EXPECT_EQ(ind[0].at(13), 0x10);
  EXPECT_EQ(ind[0].at(14), 1);
  EXPECT_EQ(ind[0].at(16), 1);
  EXPECT_EQ(ind[0].text(18), "Call");
  Recorder::Get().WaitFor(APPI_CALL_MO_SETUP_REQ, 1);
  const auto req = Only(APPI_CALL_MO_SETUP_REQ);
  ASSERT_EQ(req.size(), 1u);
  EXPECT_EQ(req[0].pid, PID_SPC);
  EXPECT_EQ(req[0].bytes.size(), 304u);
  EXPECT_EQ(req[0].at(12), 0);  // first attempt
  EXPECT_EQ(req[0].at(13), 1);  // mode 1
  EXPECT_EQ(req[0].at(15), 0x01);
  EXPECT_EQ(req[0].text(16), "1234");
  EXPECT_EQ(req[0].half(300), 0xFFFF);
  SendBytes(PID_SPC, APPI_CALL_MO_SETUP_CNF, {0, 0, 0, 0, 3}, 24);
  SendBytes(PID_SPC, APPI_CALL_MO_CONNECT_IND, {0, 0, 0, 0, 3}, 24);
  EXPECT_EQ(Hex(NextResponse(1)), "810301100002028281030100");
  ASSERT_TRUE(WaitState(s_stk_WaitSimRsp));
  // A second confirmation after the response: that call is released.
  SendBytes(PID_SPC, APPI_CALL_MO_SETUP_CNF, {0, 0, 0, 0, 4}, 24);
  Recorder::Get().WaitFor(APPI_CALL_DISCONNECT_REQ, 1);
  EXPECT_EQ(SpcRequests(), (std::vector<SpcRequest>{{APPI_CALL_DISCONNECT_REQ, 4, 0x10}}));
}

TEST_F(StkCalls, QualifiersTwoAndThreeAreShownAsHoldingCalls) {
  Init();
  Proactive(Command(1, 0x10, 3, {Tlv(0x86, {0x81, 0x21, 0x43})}));
  Recorder::Get().WaitFor(APPI_STK_SETUP_CALL_IND, 1);
  EXPECT_EQ(Only(APPI_STK_SETUP_CALL_IND)[0].at(13), 0xF7);
}

struct HoldCase {
  const char* what;
  uint8_t qualifier;
  std::vector<uint8_t> states;
  std::vector<SpcRequest> requests;  // before any set-up request
  std::vector<SpcAnswer> answers;
  uint8_t end_cause;  // 0: the call is set up after the answers
  uint8_t result;
};

void PrintTo(const HoldCase& c, std::ostream* os) { *os << c.what; }

class StkHoldCalls : public StkCalls, public ::testing::WithParamInterface<HoldCase> {};

// Call supervisor answers: call index (byte 19 of a confirmation, byte 21
// of an error) and the multiparty reference in the same place.
SpcAnswer Cnf(RtkMessageId op, uint8_t call) {
  std::vector<uint8_t> p(12, 0);
  p[11] = call;
  return {op, p};
}
SpcAnswer Err(RtkMessageId op, uint8_t call) {
  std::vector<uint8_t> p(16, 0);
  p[4] = 0x10, p[5] = 0x15, p[13] = call;
  return {op, p};
}

TEST_P(StkHoldCalls, OtherCallsAreHeldOrReleasedFirst) {
  const HoldCase& c = GetParam();
  States(c.states);
  Confirmed(c.qualifier);
  for (const SpcAnswer& a : c.answers) SendBytes(PID_SPC, a.op, a.params, 28);
  if (c.end_cause == 0) {
    // The connect proves every answer before it was taken.
    SendBytes(PID_SPC, APPI_CALL_MO_CONNECT_IND, {0, 0, 0, 0, 1}, 24);
    EXPECT_EQ(Hex(NextResponse(1)), "810301100" + std::to_string(c.qualifier) + "02028281030100");
    EXPECT_EQ(Only(APPI_CALL_MO_SETUP_REQ).size(), 1u);
    EXPECT_TRUE(Only(APPI_STK_END_CALL_IND).empty());
  } else {
    const Bytes tr = NextResponse(1);
    ASSERT_GE(tr.size(), 12u);
    EXPECT_EQ(tr[11], c.result);
    const auto end = Only(APPI_STK_END_CALL_IND);
    ASSERT_EQ(end.size(), 1u);
    EXPECT_EQ(end[0].at(14), c.end_cause);
    EXPECT_TRUE(Only(APPI_CALL_MO_SETUP_REQ).empty());
  }
  auto requests = SpcRequests();
  EXPECT_EQ(std::vector<SpcRequest>(requests.begin(), requests.begin() + std::min(requests.size(), c.requests.size())),
            c.requests);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, StkHoldCalls,
    ::testing::Values(
        HoldCase{"no other call", 2, {}, {}, {}, 0, 0},
        HoldCase{"only a held call", 2, {4}, {}, {}, 0, 0},
        HoldCase{"an active call held", 2, {2}, {{APPI_CALL_HOLD_REQ, 1, 0}}, {Cnf(APPI_CALL_HOLD_CNF, 1)}, 0, 0},
        HoldCase{"the hold refused", 2, {2}, {{APPI_CALL_HOLD_REQ, 1, 0}}, {Err(APPI_CALL_HOLD_ERR, 1)}, 0x02, 0x21},
        HoldCase{"the multiparty held", 3, {0x0A, 0x0A}, {{APPI_CALL_MPTY_REQ, 0, 0x7B}},
                 {Cnf(APPI_CALL_MPTY_CNF, 0x7B)}, 0, 0},
        HoldCase{"the multiparty hold refused", 3, {0x0A, 0x0A}, {{APPI_CALL_MPTY_REQ, 0, 0x7B}},
                 {Err(APPI_CALL_MPTY_ERR, 0x7B)}, 0x02, 0x21},
        // A multiparty and an active call: two answers awaited, the last
        // active call is the one held.
        HoldCase{"a multiparty beside an active call", 2, {0x0A, 0x0A, 0x82},
                 {{APPI_CALL_HOLD_REQ, 3, 0}}, {Cnf(APPI_CALL_HOLD_CNF, 3), Cnf(APPI_CALL_HOLD_CNF, 1)}, 0, 0},
        HoldCase{"one of two holds refused", 2, {0x0A, 0x0A, 2}, {{APPI_CALL_HOLD_REQ, 3, 0}},
                 {Err(APPI_CALL_HOLD_ERR, 3), Cnf(APPI_CALL_HOLD_CNF, 1)}, 0x02, 0x30},
        HoldCase{"two calls released", 4, {2, 4},
                 {{APPI_CALL_DISCONNECT_REQ, 1, 0x10}, {APPI_CALL_DISCONNECT_REQ, 2, 0x10}},
                 {Cnf(APPI_CALL_DISCONNECT_CNF, 1), Cnf(APPI_CALL_DISCONNECT_CNF, 2),
                  {APPI_STK_ALL_DISCONNECTED_REQ, {0, 0, 0, 0}}}, 0, 0},
        HoldCase{"a release refused", 5, {2, 4},
                 {{APPI_CALL_DISCONNECT_REQ, 1, 0x10}, {APPI_CALL_DISCONNECT_REQ, 2, 0x10}},
                 {Err(APPI_CALL_DISCONNECT_ERR, 1), Err(APPI_CALL_DISCONNECT_ERR, 2)}, 0x02, 0x30},
        // Answers nobody awaits count nothing and start nothing.
        HoldCase{"stray answers", 0, {2}, {},
                 {Cnf(APPI_CALL_HOLD_CNF, 1), Err(APPI_CALL_HOLD_ERR, 1), Cnf(APPI_CALL_DISCONNECT_CNF, 1)}, 0, 0},
        HoldCase{"another's multiparty answer", 2, {}, {}, {Cnf(APPI_CALL_MPTY_CNF, 0x7A)}, 0, 0}));

struct RedialCase {
  const char* what;
  uint8_t qualifier;
  Bytes duration;  // duration TLV value; empty: none
  uint8_t attempts, delay;
  int redials;  // set-up requests of mode 8 before the end
  uint8_t end_cause;
};

void PrintTo(const RedialCase& c, std::ostream* os) { *os << c.what; }

class StkRedial : public StkCalls, public ::testing::WithParamInterface<RedialCase> {};

TEST_P(StkRedial, DisconnectsAreRedialledWithinTheBudget) {
  const RedialCase& c = GetParam();
  if (c.duration.empty()) {
    Confirmed(c.qualifier);
  } else {
    Confirmed(c.qualifier, {Tlv(0x84, c.duration)});
  }
  Recorder::Get().WaitFor(APPI_CALL_MO_SETUP_REQ, 1);
  SendBytes(PID_SPC, APPI_CALL_MO_SETUP_CNF, {0, 0, 0, 0, 1}, 24);
  for (int i = 0; i < c.redials; ++i) {
    SendBytes(PID_SPC, APPI_CALL_ASYNC_DISCONNECT_IND, Disconnect(1, c.attempts, c.delay), 28);
    ASSERT_TRUE(WaitRedialTimer()) << i;
    Ticks(static_cast<uint32_t>(c.delay) * 128);
    const auto reqs = Recorder::Get().WaitFor(APPI_CALL_MO_SETUP_REQ, static_cast<size_t>(i) + 2);
    const auto all = Only(APPI_CALL_MO_SETUP_REQ);
    ASSERT_EQ(all.size(), static_cast<size_t>(i) + 2);
    EXPECT_EQ(all.back().at(12), i + 1);
    EXPECT_EQ(all.back().at(13), 8);
    SendBytes(PID_SPC, APPI_CALL_MO_SETUP_CNF, {0, 0, 0, 0, 1}, 24);
  }
  // Another call's disconnect leaves the toolkit call alone.
  SendBytes(PID_SPC, APPI_CALL_ASYNC_DISCONNECT_IND, Disconnect(5, c.attempts, c.delay), 28);
  SendBytes(PID_SPC, APPI_CALL_ASYNC_DISCONNECT_IND, Disconnect(1, c.attempts, c.delay), 28);
  Recorder::Get().WaitFor(APPI_STK_END_CALL_IND, 1);
  const auto end = Only(APPI_STK_END_CALL_IND);
  ASSERT_EQ(end.size(), 1u);
  EXPECT_EQ(end[0].at(14), c.end_cause);
  EXPECT_EQ(end[0].at(15), 1);
  const Bytes tr = NextResponse(1);
  ASSERT_GE(tr.size(), 12u);
  EXPECT_EQ(tr[9], 0x03);
  EXPECT_EQ(Only(APPI_CALL_MO_SETUP_REQ).size(), static_cast<size_t>(c.redials) + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, StkRedial,
    ::testing::Values(
        // 300 tenths less 100 a disconnect: two redials, then 0.
        RedialCase{"a 30 s budget with 10 s delays", 1, {0x01, 30}, 5, 10, 2, 0x3D},
        RedialCase{"a budget in minutes", 3, {0x00, 1}, 9, 20, 2, 0x3D},
        RedialCase{"no budget: attempts run out", 5, {}, 3, 1, 3, 0x3F},
        RedialCase{"a qualifier without redial", 0, {}, 5, 1, 0, 0x40},
        RedialCase{"no retry delay", 1, {}, 5, 0, 0, 0x3E},
        RedialCase{"no attempt allowed", 1, {}, 0, 3, 0, 0x3E}));

struct DtmfCase {
  const char* what;
  SpcAnswer answer;
  Bytes result;
};

void PrintTo(const DtmfCase& c, std::ostream* os) { *os << c.what; }

class StkDtmf : public StkCalls, public ::testing::WithParamInterface<DtmfCase> {};

TEST_P(StkDtmf, DigitsGoToTheSpeechCallAndItsAnswerIsTheResult) {
  const DtmfCase& c = GetParam();
  States({4, 2});
  Init();
  // "12*#", a pause, "5".
  Proactive(Command(1, 0x14, 0, {Tlv(0x85, {'T', 'o', 'n', 'e'}), Tlv(0xAC, {0x21, 0xBA, 0x5C})}));
  Recorder::Get().WaitFor(APPI_STK_NOTIFICATION_IND, 1);
  const auto ind = Only(APPI_STK_NOTIFICATION_IND);
  ASSERT_EQ(ind.size(), 1u);
  EXPECT_EQ(ind[0].at(13), 0x14);
  EXPECT_EQ(ind[0].text(18), "Tone");
  ASSERT_TRUE(WaitState(s_stk_WaitMmiRsp));
  SendBytes(PID_MMI, APPI_STK_NOTIFICATION_RSP, {0, 0, 0, 0, 0, 0});
  Recorder::Get().WaitFor(APPI_CALL_DTMF_SEND_REQ, 1);
  const auto req = Only(APPI_CALL_DTMF_SEND_REQ);
  ASSERT_EQ(req.size(), 1u);
  EXPECT_EQ(req[0].bytes.size(), 172u);
  EXPECT_EQ(req[0].text(12), "12*#P5");  // the filler ends the digits
  ASSERT_TRUE(WaitState(s_stk_WaitSpvRsp));
  SendBytes(PID_SPC, c.answer.op, c.answer.params, 24);
  const Bytes tr = NextResponse(1);
  ASSERT_GE(tr.size(), 11u);
  EXPECT_EQ(Bytes(tr.begin() + 11, tr.end()), c.result);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, StkDtmf,
    ::testing::Values(DtmfCase{"sent", {APPI_CALL_DTMF_SEND_FINISH_IND, {0, 0, 0, 0, 0, 0, 0}}, {0x00}},
                      DtmfCase{"the call not in speech", {APPI_CALL_DTMF_SEND_FINISH_IND, {0, 0, 0, 0, 0, 0x41, 0x07}},
                               {0x20, 0x07}},
                      DtmfCase{"another failure", {APPI_CALL_DTMF_SEND_FINISH_IND, {0, 0, 0, 0, 0, 0x41, 0x10}},
                               {0x20, 0x00}},
                      DtmfCase{"the call held", {APPI_CALL_HOLD_IND, {0, 0, 0, 0, 1}}, {0x20, 0x07}}));

TEST_F(StkCalls, DtmfWithoutASpeechCallIsAnsweredAtOnce) {
  States({4, 0x0C});
  Init();
  Proactive(Command(1, 0x14, 0, {Tlv(0xAC, {0x21})}));
  const Bytes tr = NextResponse(1);
  EXPECT_EQ(Hex(tr), "81030114000202828103022007");
  EXPECT_TRUE(Only(APPI_STK_NOTIFICATION_IND).empty());
}

// A call through the switch's line is not in the supervisor's list: its
// active appearance makes it the speech call the digits go to.
TEST_F(StkCalls, DtmfGoesToTheLinesActiveCall) {
  States({4, 0x0C});
  g_call_active = 1;
  Init();
  Proactive(Command(1, 0x14, 0, {Tlv(0xAC, {0x85, 0x09})}));
  Recorder::Get().WaitFor(APPI_STK_NOTIFICATION_IND, 1);
  ASSERT_TRUE(WaitState(s_stk_WaitMmiRsp));
  SendBytes(PID_MMI, APPI_STK_NOTIFICATION_RSP, {0, 0, 0, 0, 0, 0});
  Recorder::Get().WaitFor(APPI_CALL_DTMF_SEND_REQ, 1);
  const auto req = Only(APPI_CALL_DTMF_SEND_REQ);
  ASSERT_EQ(req.size(), 1u);
  EXPECT_EQ(req[0].text(12), "5890");
  SendBytes(PID_SPC, APPI_CALL_DTMF_SEND_FINISH_IND, {0, 0, 0, 0, 0, 0, 0}, 24);
  EXPECT_EQ(Hex(NextResponse(1)), "810301140002028281030100");
}

TEST_F(StkProcess, RefreshAnswersComeFromTheAccessSupervisor) {
  Init();
  // Files read besides: 0x03.
  Proactive(Command(1, 0x01, 0, {}));
  Recorder::Get().WaitFor(APPI_ACC_REFRESH_REQ, 1);
  ASSERT_TRUE(WaitState(s_stk_WaitSpvRsp));
  SendBytes(PID_ACC, APPI_ACC_REFRESH_CNF, {0, 0, 0, 0, 1});
  EXPECT_EQ(Hex(NextResponse(1)), "810301010002028281030103");
  Recorder::Get().WaitFor(APPI_STK_REFRESH_CNF, 1);
  Confirm();
  // A refusal is the mapped cause.
  Proactive(Command(2, 0x01, 0, {}));
  Recorder::Get().WaitFor(APPI_ACC_REFRESH_REQ, 2);
  ASSERT_TRUE(WaitState(s_stk_WaitSpvRsp));
  SendBytes(PID_ACC, APPI_ACC_REFRESH_ERR, {0, 0, 0, 0, 0x47, 0x01});
  const Bytes tr = NextResponse(2);
  uint8_t info = 0;
  const uint8_t result = stk::stk20_MapErrorToResult(&info, 0x47, 0x01);
  (void)info;
  ASSERT_GE(tr.size(), 12u);
  EXPECT_EQ(tr[11], result);
  Recorder::Get().WaitFor(APPI_STK_REFRESH_CNF, 2);
  Confirm();
  // After the SIM reset the card starts anew: no response.
  Proactive(Command(3, 0x01, 4, {}));
  Recorder::Get().WaitFor(APPI_ACC_RESET_REQ, 1);
  ASSERT_TRUE(WaitState(s_stk_WaitSpvRsp));
  SendBytes(PID_ACC, APPI_ACC_RESET_CNF, {0, 0, 0, 0});
  ASSERT_TRUE(WaitState(s_stk_Init));
  Recorder::Get().WaitFor(APPI_STK_REFRESH_CNF, 3);
  EXPECT_EQ(Only(APPI_STK_REFRESH_CNF).size(), 3u);
  EXPECT_EQ(Only(MOBI_SAP_TERMINAL_RESPONSE_REQ).size(), 2u);
}

struct SmsCase {
  const char* what;
  Bytes alpha;        // the alpha identifier TLV
  bool notified;      // the MMI shows it first
  RtkMessageId answer;  // of the SMS supervisor
  uint8_t cause;
};

void PrintTo(const SmsCase& c, std::ostream* os) { *os << c.what; }

class StkSendSms : public StkProcess, public ::testing::WithParamInterface<SmsCase> {};

TEST_P(StkSendSms, TheMessageGoesToTheSmsSupervisorAndItsAnswerEndsTheCommand) {
  const SmsCase& c = GetParam();
  Init();
  const Bytes address{0x91, 0x44, 0x77};
  const Bytes tpdu = Cat({Bytes{0x01, 0x00, 0x04, 0x81, 0x21, 0x43, 0x00, 0x00, 0x02}, Pack7("Hi")});
  Proactive(Tlv(0xD0, Cat({Details(1, 0x13, 0), Devices(0x83), c.alpha, Tlv(0x86, address), Tlv(0x8B, tpdu)})));
  if (c.notified) {
    Recorder::Get().WaitFor(APPI_STK_NOTIFICATION_IND, 1);
    EXPECT_EQ(Only(APPI_STK_NOTIFICATION_IND)[0].at(13), 0x13);
    ASSERT_TRUE(WaitState(s_stk_WaitMmiRsp));
    EXPECT_TRUE(Only(APPI_SMS_SEND_MSG_PDU_REQ).empty());
    SendBytes(PID_MMI, APPI_STK_NOTIFICATION_RSP, {0, 0, 0, 0, 0, 0});
  }
  Recorder::Get().WaitFor(APPI_SMS_SEND_MSG_PDU_REQ, 1);
  const auto req = Only(APPI_SMS_SEND_MSG_PDU_REQ);
  ASSERT_EQ(req.size(), 1u);
  EXPECT_EQ(req[0].pid, PID_SPM);
  EXPECT_EQ(req[0].bytes.size(), 192u);
  EXPECT_EQ(req[0].at(12), 1);
  // Length, service centre address with its length, then the TPDU.
  const Bytes rp = Cat({Bytes{static_cast<uint8_t>(1 + address.size() + tpdu.size()), 3}, address, tpdu});
  EXPECT_EQ(Hex(Bytes(req[0].bytes.begin() + 14, req[0].bytes.begin() + 14 + static_cast<long>(rp.size()))), Hex(rp));
  EXPECT_EQ(Only(APPI_STK_NOTIFICATION_IND).size(), c.notified ? 1u : 0u);
  // python3-gammu reads the TPDU the request carries.
  const handset_testing::TempDir gammu_dir("stk-gammu");
  const std::string out = handset_testing::RunTool(
      gammu_dir.path(), {"/usr/bin/python3", "-c",
               "import gammu,sys; d=gammu.DecodePDU(bytes.fromhex(sys.argv[1]), SMSC=False); "
               "print(d['Number'], d['Text'], d['Type'])",
               Hex(Bytes(req[0].bytes.begin() + 19, req[0].bytes.begin() + 19 + static_cast<long>(tpdu.size())))});
  EXPECT_EQ(out, "1234 Hi Submit\n");
  ASSERT_TRUE(WaitState(s_stk_WaitSpvRsp));
  SendBytes(PID_SPM, c.answer, {0, 0, 0, 0, 0x47, c.cause});
  uint8_t info = 0;
  const uint8_t failed = stk::stk20_MapErrorToResult(&info, 0x47, c.cause == 0x0D ? 0x09 : c.cause);
  if (c.notified) {
    const RtkMessageId to_mmi = c.answer == APPI_SMS_SEND_MSG_PDU_CNF ? APPI_STK_SEND_SMS_CNF : APPI_STK_SEND_SMS_ERR;
    Recorder::Get().WaitFor(to_mmi, 1);
    if (to_mmi == APPI_STK_SEND_SMS_ERR) {
      EXPECT_EQ(Only(to_mmi)[0].at(12), c.cause);
    }
    ASSERT_TRUE(WaitState(s_stk_WaitMmiRsp));
    SendBytes(PID_MMI, APPI_STK_SEND_RESULT_RSP, {0, 0, 0, 0, static_cast<uint8_t>(c.answer == APPI_SMS_SEND_MSG_PDU_CNF ? 1 : 2)});
  }
  const Bytes tr = NextResponse(1);
  ASSERT_GE(tr.size(), 12u);
  EXPECT_EQ(tr[11], c.answer == APPI_SMS_SEND_MSG_PDU_CNF ? 0x00 : (c.notified ? stk::stk20_MapErrorToResult(&info, 0x47, c.cause) : failed));
}

INSTANTIATE_TEST_SUITE_P(
    Services, StkSendSms,
    ::testing::Values(SmsCase{"announced and sent", Tlv(0x85, {'S', 'M', 'S'}), true, APPI_SMS_SEND_MSG_PDU_CNF, 0},
                      SmsCase{"announced and refused", Tlv(0x85, {'S', 'M', 'S'}), true, APPI_SMS_SEND_MSG_PDU_ERR, 0x0B},
                      SmsCase{"without alpha: announced", {}, true, APPI_SMS_SEND_MSG_PDU_CNF, 0},
                      SmsCase{"an empty alpha: sent unannounced", Tlv(0x85, {}), false, APPI_SMS_SEND_MSG_PDU_CNF, 0},
                      SmsCase{"unannounced and refused", Tlv(0x85, {}), false, APPI_SMS_SEND_MSG_PDU_ERR, 0x0D}));

}  // namespace
}  // namespace stk_testing

// ---- Call control and MO short message control ------------------------------

namespace stk_testing {
namespace {

// A request ACC relays: kind, restriction flags, the first number at 16
// (type of number, flag, digits) and, for a short message, the second at 60.
std::vector<uint8_t> ControlRequest(uint8_t kind, uint8_t flags, const std::string& first,
                                    const std::string& second = "") {
  std::vector<uint8_t> p(264 - 8, 0);
  p[4] = kind, p[5] = flags;
  p[8] = first[0] == '+' ? 0x91 : 0x81;
  std::copy(first.begin(), first.end(), p.begin() + 10);
  if (!second.empty()) {
    p[52] = 0x81;
    std::copy(second.begin(), second.end(), p.begin() + 54);
  }
  return p;
}

class StkControl : public StkEnvelopes {
 protected:
  static void Request(uint8_t kind, uint8_t flags, const std::string& first, const std::string& second = "") {
    SendBytes(PID_ACC, APPI_ACC_CTRL_BY_SIM_IND, ControlRequest(kind, flags, first, second), 264);
  }
  // The card's answer to the envelope with it.
  static void Answer(const Bytes& answer) {
    std::vector<uint8_t> p = {0x90, 0x90, static_cast<uint8_t>(answer.size()), 0};
    p.insert(p.end(), answer.begin(), answer.end());
    SendBytes(PID_SAP, MOBI_SAP_ENVELOPE_CNF, p, static_cast<uint16_t>(12 + answer.size() + 4));
  }
  // The n-th answer to ACC (RSP or RJT).
  static Got AccAnswer(size_t n) {
    for (int i = 0; i < 5000; ++i) {
      size_t seen = 0;
      for (const Got& g : Recorder::Get().Now())
        if (g.pid == PID_ACC && (g.op == APPI_ACC_CTRL_BY_SIM_RSP || g.op == APPI_ACC_CTRL_BY_SIM_RJT) && ++seen == n)
          return g;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return {};
  }
};

// The card's verdicts on a call to "0123": ACC's answer, the record's value
// and kind, and the number it carries on.
struct VerdictCase {
  const char* name;
  Bytes answer;  // empty: no response data
  RtkMessageId to_acc;
  uint8_t value;
  uint8_t kind;
  const char* number;
};

const VerdictCase kCallVerdicts[] = {
    {"no data: allowed", {}, APPI_ACC_CTRL_BY_SIM_RSP, 0, 0, "0123"},
    {"allowed with an alpha", Tlv(0x00, Tlv(0x05, {'O', 'K'})), APPI_ACC_CTRL_BY_SIM_RSP, 0, 0, "0123"},
    {"barred", Tlv(0x01, {}), APPI_ACC_CTRL_BY_SIM_RJT, 0x0B, 0, "0123"},
    {"another number", Tlv(0x02, Tlv(0x86, {0x91, 0x21, 0x43})), APPI_ACC_CTRL_BY_SIM_RJT, 0x0C, 0, "+1234"},
    {"two capabilities without a repeat indicator",
     Tlv(0x02, Cat({Tlv(0x86, {0x91, 0x21, 0x43}), Tlv(0x87, {0xA0, 0x04}), Tlv(0x87, {0xA1, 0x04})})),
     APPI_ACC_CTRL_BY_SIM_RJT, 0x09, 0, "0123"},
    {"two capabilities with a repeat indicator",
     Tlv(0x02, Cat({Tlv(0x86, {0x91, 0x21, 0x43}), Tlv(0x87, {0xA0, 0x04}), Tlv(0x2A, {0x01}), Tlv(0x87, {0xA1, 0x04})})),
     APPI_ACC_CTRL_BY_SIM_RJT, 0x0C, 0, "+1234"},
    {"a supplementary service instead", Tlv(0x02, Tlv(0x89, {0xFF, 0x1A, 0xB2})), APPI_ACC_CTRL_BY_SIM_RJT, 0x0C, 1,
     "*12#"},
    {"an unknown object the card requires", Tlv(0x02, Tlv(0xB3, {0x01})), APPI_ACC_CTRL_BY_SIM_RJT, 0x09, 0, "0123"},
    {"an object running past the answer", Bytes{0x02, 0x05, 0x86, 0x09, 0x91}, APPI_ACC_CTRL_BY_SIM_RJT, 0x09, 0,
     "0123"},
};

TEST_F(StkControl, TheCardsVerdictOnACallReachesAcc) {
  Init();
  size_t n = 0;
  for (const VerdictCase& c : kCallVerdicts) {
    SCOPED_TRACE(c.name);
    Request(0, 0x01, "0123");
    const Bytes env = NextEnvelope(++n);
    // Device identities ME to SIM, the address, the location (none known).
    EXPECT_EQ(Hex(env), "d41202028281060381103213" "07ffffff00000000");
    ASSERT_TRUE(WaitState(s_stk_WaitSimRsp));
    Answer(c.answer);
    const Got got = AccAnswer(n);
    EXPECT_EQ(got.op, c.to_acc);
    if (c.to_acc == APPI_ACC_CTRL_BY_SIM_RSP) {
      EXPECT_EQ(got.bytes.size(), 216u);
      EXPECT_EQ(got.at(12), c.kind);
      EXPECT_EQ(got.at(13), 0);
    } else {
      EXPECT_EQ(got.bytes.size(), 264u);
      EXPECT_EQ(got.at(12), 0x47);
      EXPECT_EQ(got.at(13), c.value);
      EXPECT_EQ(got.at(14), c.kind);
    }
    EXPECT_EQ(got.text(18), c.number);
    ASSERT_TRUE(WaitState(s_stk_Idle));
  }
  // The allowed ones show their alpha, if any, at the MMI.
  const auto shown = Only(APPI_STK_CONTROL_BY_SIM_IND);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].at(12), 0x10);
  EXPECT_EQ(shown[0].at(16), 0);
  EXPECT_EQ(shown[1].at(16), 1);
  EXPECT_EQ(shown[1].text(18).substr(0, 2), "OK");
}

TEST_F(StkControl, AShortMessageNeedsBothAddressesToBeChanged) {
  Init();
  struct SmsCase {
    const char* name;
    Bytes answer;
    uint8_t value;
    const char* rp;
    const char* tp;
  } const cases[] = {
      {"both changed", Tlv(0x02, Cat({Tlv(0x86, {0x91, 0x44, 0x77, 0x58}), Tlv(0x86, {0x81, 0x65, 0x87})})), 0x0C,
       "+447785", "5678"},
      {"only the service centre", Tlv(0x02, Tlv(0x86, {0x91, 0x44, 0x77, 0x58})), 0x09, "+4477", "123"},
      {"barred", Tlv(0x01, {}), 0x0B, "+4477", "123"},
  };
  size_t n = 0;
  for (const SmsCase& c : cases) {
    SCOPED_TRACE(c.name);
    Request(3, 0x01, "+4477", "123");
    EXPECT_EQ(Hex(NextEnvelope(++n)), "d517020282810603914477" "06038121f3" "1307ffffff00000000");
    Answer(c.answer);
    const Got got = AccAnswer(n);
    EXPECT_EQ(got.op, APPI_ACC_CTRL_BY_SIM_RJT);
    EXPECT_EQ(got.at(13), c.value);
    EXPECT_EQ(got.at(14), 3);
    EXPECT_EQ(got.text(18), c.rp);
    EXPECT_EQ(got.text(62), c.tp);
    ASSERT_TRUE(WaitState(s_stk_Idle));
  }
}

TEST_F(StkControl, TheProfileDecidesWhatTheCardIsAsked) {
  Init();
  // A redial attempt takes back the first attempt's number.
  Request(0, 0x01, "0123");
  NextEnvelope(1);
  Answer({});
  EXPECT_EQ(AccAnswer(1).op, APPI_ACC_CTRL_BY_SIM_RSP);
  ASSERT_TRUE(WaitState(s_stk_Idle));
  Request(0, 0x08, "999");
  EXPECT_EQ(Hex(NextEnvelope(2)).substr(0, 22), "d412020282810603811032");
  Answer({});
  EXPECT_EQ(AccAnswer(2).text(18), "0123");
  ASSERT_TRUE(WaitState(s_stk_Idle));
  // Without the redial bit a redial attempt is let through at once; without
  // call control or MO short message control nothing goes to the card.
  stk::g.profile[0] &= 0x7F;
  Request(0, 0x08, "999");
  EXPECT_EQ(AccAnswer(3).op, APPI_ACC_CTRL_BY_SIM_RSP);
  EXPECT_EQ(AccAnswer(3).text(18), "999");
  stk::g.profile[1] &= static_cast<uint8_t>(~0x0A);
  Request(0, 0x01, "0123");
  Request(3, 0x01, "+4477", "123");
  EXPECT_EQ(AccAnswer(5).op, APPI_ACC_CTRL_BY_SIM_RSP);
  EXPECT_EQ(AccAnswer(5).text(18), "+4477");
  EXPECT_EQ(Only(MOBI_SAP_ENVELOPE_REQ).size(), 2u);
}

TEST_F(StkControl, AFailedEnvelopeLetsThroughOnlyAfterTechnicalStatus) {
  Init();
  Request(0, 0x01, "0123");
  NextEnvelope(1);
  SendBytes(PID_SAP, MOBI_SAP_ENVELOPE_ERR, {0, 0x47, 0x6F, 0x00});
  EXPECT_EQ(AccAnswer(1).op, APPI_ACC_CTRL_BY_SIM_RSP);
  ASSERT_TRUE(WaitState(s_stk_Idle));
  Request(0, 0x01, "0123");
  NextEnvelope(2);
  // A busy card does not queue a control envelope: it fails.
  Busy();
  const Got busy = AccAnswer(2);
  EXPECT_EQ(busy.op, APPI_ACC_CTRL_BY_SIM_RJT);
  EXPECT_EQ(busy.at(12), 0x47);
  EXPECT_EQ(busy.text(18), "0123");
  ASSERT_TRUE(WaitState(s_stk_Idle));
  EXPECT_TRUE(Only(MOBI_SAP_SMART_CARD_AVAILABLE_INFO_REQ).empty());
}

TEST_F(StkControl, AControlEnvelopeIsSentWhileOthersWait) {
  Init();
  Download(kSca, kTpdu);
  NextEnvelope(1);
  Busy();
  Recorder::Get().WaitFor(MOBI_SAP_SMART_CARD_AVAILABLE_INFO_REQ, 1);
  // Held while the card's availability is asked, then sent.
  Request(0, 0x01, "0123");
  SendBytes(PID_SAP, MOBI_SAP_SMART_CARD_AVAILABLE_INFO_CNF, {0, 0, 0, 0});
  EXPECT_EQ(NextEnvelope(2)[0], 0xD4);
  Answer(Tlv(0x01, {}));
  EXPECT_EQ(AccAnswer(1).at(13), 0x0B);
  ASSERT_TRUE(WaitState(s_stk_Idle));
  // The download still waits for the card.
  SendBytes(PID_SAP, MOBI_SAP_SMART_CARD_AVAILABLE_INFO_IND, {0, 0, 0, 0});
  EXPECT_EQ(NextEnvelope(3)[0], 0xD1);
}

TEST_F(StkControl, TsharkReadsTheControlEnvelopes) {
  Init();
  Request(0, 0x01, "+4477");
  const Bytes call = NextEnvelope(1);
  Answer({});
  AccAnswer(1);
  ASSERT_TRUE(WaitState(s_stk_Idle));
  Request(3, 0x01, "+4477", "123");
  const Bytes sms = NextEnvelope(2);
  // tshark reads the simple TLVs of a download and an event envelope only:
  // the control envelopes' objects are read under the event tag too.
  auto as_event = [](Bytes e) {
    e[0] = 0xD6;
    return e;
  };
  const auto rows = Dissect({{kInsEnvelope, call}, {kInsEnvelope, sms}, {kInsEnvelope, as_event(call)},
                             {kInsEnvelope, as_event(sms)}},
                            {"gsm_sim.cat.ber_tlv_tag", "etsi_cat.comp_tlv.src_dev", "etsi_cat.comp_tlv.dst_dev",
                             "etsi_cat.comp_tlv.address.ton", "etsi_cat.comp_tlv.address.npi",
                             "etsi_cat.comp_tlv.loci.lac", "etsi_cat.comp_tlv.loci.cell_id"});
  ASSERT_EQ(rows.size(), 4u);
  for (const auto& r : rows) ASSERT_FALSE(r.empty());
  for (int i : {2, 3}) ASSERT_EQ(rows[i].size(), 7u);
  EXPECT_EQ(rows[0][0], "0xd4");
  EXPECT_EQ(rows[1][0], "0xd5");
  for (int i : {2, 3}) {
    EXPECT_EQ(rows[i][1], "0x82");
    EXPECT_EQ(rows[i][2], "0x81");
    EXPECT_EQ(rows[i][5], "0x0000");
    EXPECT_EQ(rows[i][6], "0x0000");
  }
  EXPECT_EQ(rows[2][3], "0x01");  // international
  EXPECT_EQ(rows[2][4], "0x01");
  EXPECT_EQ(rows[3][3], "0x01,0x00");
  EXPECT_EQ(Hex(Bytes(call.begin() + 6, call.begin() + 11)), "0603914477");
}

}  // namespace
}  // namespace stk_testing

// ---- SEND SS and SEND USSD -------------------------------------------------------

namespace stk_testing {
namespace {

// A command through the SS supervisor: the notification, the request, the
// supervisor's answer and, for an error, the MMI's end of the command.
struct SsCase {
  const char* name;
  Bytes command;
  RtkMessageId request;  // 0: answered at once
  uint16_t request_size;
  RtkMessageId answer;
  std::vector<uint8_t> answer_params;  // from byte 8
  const char* response;                // the terminal response's TLVs
};

const SsCase kSsCases[] = {
    {"USSD answered by the network", Command(1, 0x12, 0, {Tlv(0x85, {'A', 's', 'k'}), Tlv(0x8A, Text8("*100#"))}),
     APPI_SS_UNSTRUCTURED_SEND_REQ, 180, APPI_SS_UNSTRUCTURED_SEND_CNF,
     {0, 0, 0, 0, 4, 'B', 'a', 'l', ' ', '5', 0},
     "810301120002028281030100" "0d0604" "42616c2035"},
    {"USSD refused", Command(2, 0x12, 0, {Tlv(0x85, {'A', 's', 'k'}), Tlv(0x8A, Text8("*100#"))}),
     APPI_SS_UNSTRUCTURED_SEND_REQ, 180, APPI_SS_UNSTRUCTURED_SEND_ERR, {0, 0, 0, 0, 0xA3, 0x05, 2},
     "810302120002028281030237" "05"},
    {"an interrogation refused", Command(3, 0x11, 0, {Tlv(0x85, {'S', 'S'}), Tlv(0x89, {0xFF, 0xBA, 0x12, 0xFB})}),
     APPI_SS_INTERROGATION_REQ, 16, APPI_SS_INTERROGATION_ERR, {0, 0, 0, 0, 0xA3, 0x05, 1},
     "810303110002028281030234" "05"},
    {"a string that is no service", Command(4, 0x11, 0, {Tlv(0x89, {0x81, 0x21, 0x43})}), 0, 0, 0, {},
     "810304110002028281030132"},
};

TEST_F(StkProcess, SupplementaryServicesGoThroughTheSsSupervisor) {
  Init();
  size_t n = 0, requests = 0, notified = 0, errors = 0;
  for (const SsCase& c : kSsCases) {
    SCOPED_TRACE(c.name);
    Proactive(c.command);
    if (c.request != 0) {
      Recorder::Get().WaitFor(APPI_STK_NOTIFICATION_IND, ++notified);
      const Got ind = Only(APPI_STK_NOTIFICATION_IND).back();
      EXPECT_EQ(ind.at(13), c.command[5]);  // the command type
      EXPECT_EQ(ind.at(16), 1);
      ASSERT_TRUE(WaitState(s_stk_WaitMmiRsp));
      SendBytes(PID_MMI, APPI_STK_NOTIFICATION_RSP, {0, 0, 0, 0, 0, 0});
      size_t same = 1;
      for (const SsCase* e = kSsCases; e != &c; ++e) same += e->request == c.request ? 1 : 0;
      Recorder::Get().WaitFor(c.request, same);
      std::vector<Got> sent;
      for (const Got& g : Recorder::Get().Now())
        if (g.pid == PID_SPS) sent.push_back(g);
      ASSERT_EQ(sent.size(), ++requests);
      EXPECT_EQ(sent.back().op, c.request);
      EXPECT_EQ(sent.back().bytes.size(), c.request_size);
      EXPECT_EQ(sent.back().at(12), 1);  // first request
      if (c.request == APPI_SS_UNSTRUCTURED_SEND_REQ) {
        EXPECT_EQ(sent.back().at(16), 4);
        EXPECT_EQ(sent.back().text(17), "*100#");
      }
      ASSERT_TRUE(WaitState(s_stk_WaitSpvRsp));
      SendBytes(PID_SPS, c.answer, c.answer_params, 64);
      if (c.answer != APPI_SS_UNSTRUCTURED_SEND_CNF) {
        Recorder::Get().WaitFor(APPI_STK_SEND_SS_ERR, ++errors);
        ASSERT_TRUE(WaitState(s_stk_WaitMmiRsp));
        SendBytes(PID_MMI, APPI_STK_SEND_RESULT_RSP, {0, 0, 0, 0, 2});
      }
    }
    EXPECT_EQ(Hex(NextResponse(++n)), c.response);
    Confirm();
  }
}

}  // namespace
}  // namespace stk_testing

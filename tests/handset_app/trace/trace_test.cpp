// Module traces gated by flag and mask, the message trace with process and
// message names, and the dumps (secret settings blocks show their length).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/trace/trace.h"
#include "handset_app/trace/trace_dump.h"

namespace {

constexpr uint8_t kMmi = PID_MMI, kSpd = PID_SPD, kWifi = PID_WIFI, kMms = PID_MMS, kWnet = PID_WNET;

void AllOff() {
  gv_ui_print_flag = 0;
  gv_spv_print_flag = 0;
  gv_upv_print_flag = 0;
  gv_trace_msg_detail_flag = 0;
  gv_trace_print_mask = 0;
  gv_trace_tx_mask = 0;
  gv_trace_rx_mask = 0;
}

uint64_t Bit(uint8_t id) { return uint64_t{1} << id; }

class TraceTest : public ::testing::Test {
 protected:
  void SetUp() override { AllOff(); }
  void TearDown() override { AllOff(); }

  static std::string Stdout(const std::function<void()>& f) {
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
  }
  static std::string Stderr(const std::function<void()>& f) {
    testing::internal::CaptureStderr();
    f();
    return testing::internal::GetCapturedStderr();
  }
};

// Each kind of trace with its flag, its mask bit, both or neither.
struct GateCase {
  const char* what;
  std::atomic<uint32_t>* flag;
  std::function<void()> trace;  // traces as process MMI
  const char* line;
};

TEST_F(TraceTest, EachTracePrintsOnlyWithItsFlagAndItsMaskBit) {
  a_upv_FileName = "PROT/spv/x/srce/x0";
  v_upv_LineNumber = 12;
  v_upv_ModuleId = 0x100 | kMmi;
  const GateCase cases[] = {
      {"ui", &gv_ui_print_flag, [] { tra1_3trace(kMmi, "key %d", 5); }, "UI >[MMI]\t : key 5\n"},
      {"spv", &gv_spv_print_flag, [] { upv2_0SpvTrace("state %s", "idle"); },
       "SPV>[MMI]\t : SPV>PROT/spv/x/srce/x0 #12 state idle\n"},
      {"spv at", &gv_spv_print_flag, [] { upv2_0SpvTraceAt(kMmi, "f", 7, "x=%d", 1); },
       "SPV>[MMI]\t : SPV>f #7 x=1\n"},
      {"upv", &gv_upv_print_flag, [] { upv2_1SpvTrace(kMmi, "n=%d", 2); },
       "UPV>[MMI]\t : <0> PROT/spv/x/srce/x0 #12 n=2\n"},
      {"other", &gv_upv_print_flag, [] { upv2_1SpvTrace2(kMmi, "raw"); },
       "    >[MMI]\t: <0x1b> raw\n"},
  };
  for (const GateCase& c : cases) {
    SCOPED_TRACE(c.what);
    for (int flag = 0; flag < 2; ++flag) {
      for (int bit = 0; bit < 2; ++bit) {
        c.flag->store(static_cast<uint32_t>(flag));
        gv_trace_print_mask = bit != 0 ? Bit(kMmi) : ~Bit(kMmi);
        const std::string out = Stdout(c.trace);
        EXPECT_EQ(out, flag != 0 && bit != 0 ? c.line : "") << "flag " << flag << " bit " << bit;
      }
    }
    c.flag->store(0);
  }
}

TEST_F(TraceTest, PrintMaskSelectsTheProcessOfTheTraceId) {
  gv_ui_print_flag = 1;
  gv_trace_print_mask = Bit(kMmi);
  EXPECT_EQ(Stdout([] { tra1_3trace(kMmi, "shown"); }), "UI >[MMI]\t : shown\n");
  EXPECT_EQ(Stdout([] { tra1_3trace(kSpd, "hidden"); }), "");
  // Ids from 64 on can never be switched on.
  gv_trace_print_mask = ~uint64_t{0};
  EXPECT_EQ(Stdout([] { tra1_3trace(64, "hidden"); }), "");
  EXPECT_EQ(Stdout([] { tra1_3trace(200, "hidden"); }), "");
}

TEST_F(TraceTest, UpvCountersCountTheLinesOfTheirGroup) {
  gv_upv_print_flag = 1;
  gv_trace_print_mask = ~uint64_t{0};
  a_upv_FileName = "MMI/mms/m";
  v_upv_LineNumber = 3;
  const std::string mms = Stdout([] {
    for (int i = 0; i < 3; ++i) upv2_1SpvTrace(kMms, "t");
    upv2_1SpvTrace(kWnet, "w");
  });
  EXPECT_EQ(mms,
            "UPV>[MMS]\t : <MMS-0> MMI/mms/m #3 t\n"
            "UPV>[MMS]\t : <MMS-1> MMI/mms/m #3 t\n"
            "UPV>[MMS]\t : <MMS-2> MMI/mms/m #3 t\n"
            "UPV>[WNET]\t : <WNET-0> MMI/mms/m #3 w\n");
}

TEST_F(TraceTest, DumpingBufferNamesTheBufferNeverItsBytes) {
  gv_trace_print_mask = ~uint64_t{0};
  const char secret[] = "hunter2";
  a_upv_FileName = "MMI/mms/srce/mms3";
  v_upv_LineNumber = 99;
  EXPECT_EQ(Stdout([&] { DumpingBuffer(secret, sizeof secret); }), "");
  gv_upv_print_flag = 1;
  const std::string out = Stdout([&] { DumpingBuffer(secret, sizeof secret); });
  EXPECT_NE(out.find("UPV>[MMS]\t : <MMS-"), std::string::npos) << out;
  EXPECT_NE(out.find("> PROT/spv/upv/srce/upv2tra #378 UPV_DUMP_BUFFER(MMI/mms/srce/mms3 #99)"
                     " - buf=0x"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find(", bufSize=8\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("hunter2"), std::string::npos) << out;
}

TEST_F(TraceTest, FilterRefusesAnUnknownDirection) {
  gv_trace_tx_mask = Bit(kWifi);
  EXPECT_EQ(RtkTraceFilter(kWifi, kTraceSend), 1);
  EXPECT_EQ(RtkTraceFilter(kWifi, kTraceReceive), 0);
  EXPECT_EQ(Stdout([] { EXPECT_EQ(RtkTraceFilter(kWifi, 3), 0); }),
            "Invalid Trace filter direction\n");
}

TEST_F(TraceTest, LongTextsAreCut) {
  gv_ui_print_flag = 1;
  gv_trace_print_mask = Bit(kMmi);
  const std::string long_text(3000, 'x');
  const std::string out = Stdout([&] { tra1_3trace(kMmi, "%s", long_text.c_str()); });
  EXPECT_EQ(out, "UI >[MMI]\t : " + std::string(999, 'x') + "\n");
}

// ---- Message trace -----------------------------------------------------------

struct Block {
  RtkMessage m;
  uint8_t params[40];
};

Block MessageFrom(uint8_t tx, uint8_t rx, RtkMessageId op, uint16_t length) {
  Block b{};
  b.m.length = length;
  b.m.tx = RtkAddress(1, tx);
  b.m.rx = RtkAddress(0, rx);
  b.m.op = op;
  for (size_t i = 0; i < sizeof b.params; ++i) b.params[i] = static_cast<uint8_t>(i);
  return b;
}

TEST_F(TraceTest, MessageTraceNamesProcessesAndMessages) {
  Block b = MessageFrom(PID_SPC, kMmi, APPI_CALL_DISCONNECT_IND, 8);
  EXPECT_EQ(Stderr([&] { RtkIpcTraceSend(&b.m, b.m.tx, b.m.rx); }), "");
  gv_trace_tx_mask = Bit(22);
  EXPECT_EQ(Stderr([&] { RtkIpcTraceSend(&b.m, b.m.tx, b.m.rx); }),
            "IPC> MSG\t : SPC      -> MMI      | APPI_CALL_DISCONNECT_IND \n");

  RtkReceived r{};
  r.kind = kRtkReceivedMessage;
  r.message = &b.m;
  EXPECT_EQ(Stderr([&] { RtkIpcTraceReceive(&r); }), "");
  gv_trace_rx_mask = Bit(kMmi);
  EXPECT_EQ(Stderr([&] { RtkIpcTraceReceive(&r); }),
            "IPC> MSG\t : MMI      <- SPC      | APPI_CALL_DISCONNECT_IND \n");
}

TEST_F(TraceTest, TimerExpiriesNameTheWholeTimerId) {
  gv_trace_rx_mask = Bit(kMms);
  RtkReceived r{};
  r.kind = kRtkReceivedTimer;
  r.word = 0x2A5446;  // MMS_TRANSACTION_TIMER
  const std::string owner = "IPC> TIMER\t : MMS     " + std::string(13, ' ') + "| ";
  EXPECT_EQ(Stderr([&] { RtkIpcTraceReceive(&r); }), owner + "MMS_TRANSACTION_TIMER \n");
  r.word = 0x2A5FFE;
  EXPECT_EQ(Stderr([&] { RtkIpcTraceReceive(&r); }), owner + "INVALID OP TYPE \n");
  // Event posts are not traced.
  gv_trace_rx_mask = ~uint64_t{0};
  r.kind = kRtkReceivedEvent;
  EXPECT_EQ(Stderr([&] { RtkIpcTraceReceive(&r); }), "");
}

TEST_F(TraceTest, DetailFlagAddsTheMessageBytesUpToItsLength) {
  gv_trace_tx_mask = Bit(kWifi);
  gv_trace_msg_detail_flag = 1;
  Block b = MessageFrom(kWifi, kMmi, MOBI_HAU_OPEN_IND, 40);
  const std::string out = Stderr([&] { RtkIpcTraceSend(&b.m, b.m.tx, b.m.rx); });
  const std::string head = "IPC> MSG\t : WIFI     -> MMI      | MOBI_HAU_OPEN_IND \n";
  ASSERT_EQ(out.substr(0, head.size()), head);
  std::string bytes = "28 00 27 01 1b 00 03 00 ";
  for (int i = 0; i < 32; ++i) {
    char hex[8];
    snprintf(hex, sizeof hex, "%02x ", i);
    bytes += hex;
    if (i == 23) bytes += '\n';
  }
  EXPECT_EQ(out.substr(head.size()), bytes + "\n\n");
}

// ---- Dumps -----------------------------------------------------------------

TEST_F(TraceTest, SecretBlocksAreKnownByName) {
  for (const char* name :
       {"HEE_UPGRADE_LOGIN_PASSWORD", "HEE_WIFI_EAP_PASSWORD", "HEE_WIFI_EAP_TLS_PASSWORD",
        "HEE_SETTINGS_SIP_AUTH", "HEE_SIP_STACK_SIP_KEY", "HEE_WAP_ENCRYPTED_DATA_UNLOCK_CODE"}) {
    EXPECT_TRUE(trace_IsSecretBlock(name)) << name;
  }
  EXPECT_FALSE(trace_IsSecretBlock("HEE_WIFI_EAP_USER"));
  EXPECT_FALSE(trace_IsSecretBlock("hee_wifi_eap_password"));
  EXPECT_FALSE(trace_IsSecretBlock(nullptr));
}

TEST_F(TraceTest, RangeDumpShowsBytesButOnlyTheLengthOfASecret) {
  const uint8_t data[20] = {'A', 'B', 0x01, 0xFF, 'x', 0, 0,   0,   0,    0,
                            0,   0,   0,    0,    0,   0, 'z', 'y', 0x7F, 0x80};
  const std::string bar(75, '='), rule(75, '-');
  EXPECT_EQ(Stdout([&] { trace_DumpRange("HEE_SOME_BLOCK", 0x20, data, sizeof data); }),
            bar + "\n[ HEE_SOME_BLOCK ] OFFSET:0x20, SIZE:0x14(20) \n" + rule + "\n" +
                "0x0020| 41 42 01 FF 78 00 00 00-00 00 00 00 00 00 00 00  |AB.\xFFx...........|\r\n"
                "0x0030| 7A 79 7F 80" +
                std::string(12, ' ') + "-" + std::string(24, ' ') + " |zy\x7F\x80" +
                std::string(12, ' ') + "|\r\n");
  const uint8_t password[] = {'s', '3', 'c', 'r', 'e', 't'};
  const std::string out =
      Stdout([&] { trace_DumpRange("HEE_WIFI_EAP_PASSWORD", 0x40, password, sizeof password); });
  EXPECT_NE(out.find("[ HEE_WIFI_EAP_PASSWORD ] OFFSET:0x40, SIZE:0x6(6) \n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("6 bytes not shown"), std::string::npos) << out;
  EXPECT_EQ(out.find("s3cret"), std::string::npos) << out;
  EXPECT_EQ(out.find("73 33"), std::string::npos) << out;
}

TEST_F(TraceTest, BlockDescriptionsNameTheMessageOrTheTimer) {
  void* user = RtkGetMemory(12);
  auto* m = static_cast<RtkMessage*>(user);
  m->tx = RtkAddress(0, PID_SPC);
  m->rx = RtkAddress(2, kMmi);
  m->op = APPI_CALL_DISCONNECT_IND;
  EXPECT_EQ(Stdout([&] { trace_DescribeBlock(RtkHeaderOf(user)); }),
            "MSG   : APPI_CALL_DISCONNECT_IND(0x2c3b), 0x16 -> 0x1b\n");
  RtkReleaseMemory(user);

  const uint32_t timer[5] = {MMS_TRANSACTION_TIMER, 1, 0, 0, 0};  // timer id, then the record kind 1
  EXPECT_EQ(Stdout([&] { trace_DescribeBlock(timer); }),
            "TIMER : MMS_TRANSACTION_TIMER(0x2a5446), received_process = 0x2a\n");
}

TEST_F(TraceTest, MemoryDumpStopsAtTheReadableEnd) {
  uint8_t bytes[20];
  for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<uint8_t>('a' + i);
  bytes[1] = 0x90;
  const std::string out = Stdout([&] { trace_DumpMemory(bytes, sizeof bytes); });
  char first[32];
  snprintf(first, sizeof first, "0x%04lx |",
           static_cast<unsigned long>(reinterpret_cast<uintptr_t>(bytes)));
  const std::string expected =
      std::string(77, '=') + "\n" + first +
      " 61 90 63 64 65 66 67 68-69 6A 6B 6C 6D 6E 6F 70  |a.cdefghijklmnop|\r\n";
  ASSERT_GE(out.size(), expected.size());
  EXPECT_EQ(out.substr(0, expected.size()), expected);
  const std::string second = " 71 72 73 74" + std::string(12, ' ') + "-" + std::string(24, ' ') +
                             " |qrst" + std::string(12, ' ') + "|\r\n";
  EXPECT_NE(out.find(second), std::string::npos) << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 5);
}

TEST_F(TraceTest, ProcessNamesAreFoundWithoutRegardToCase) {
  EXPECT_EQ(trace_ProcessId("wifi"), kWifi);
  EXPECT_EQ(trace_ProcessId("MmI"), kMmi);
  EXPECT_EQ(trace_ProcessId("WNET"), kWnet);
  EXPECT_EQ(trace_ProcessId("ACCVIR"), -1);  // not one of processes 0 to 48
  EXPECT_EQ(trace_ProcessId(""), -1);
  EXPECT_EQ(trace_ProcessId(nullptr), -1);
}

}  // namespace

// The main task's dispatch of HCM queue messages: the table of messages and
// actions, the drops before and after the system-initialisation message,
// and the waiting state's own receive.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "libmerrow/foundation/msg_queue.h"
#include "libmerrow/h323/config/hal_config.h"
#include "libmerrow/main/hcm_main.h"
#include "libmerrow/h323/ras/ras_endpoint.h"
#include "tests/libmerrow/merrow_test_support.h"

namespace {

// A message of the given type and sub type with `payload` after the header.
std::vector<uint8_t> Message(uint32_t type, uint32_t sub, const std::vector<uint8_t>& payload = {}) {
  // Header first, payload directly behind it. The header is copied in as raw bytes, and without a
  // payload the message is the bare header of 24 octets.
  std::vector<uint8_t> m(sizeof(mMSG_MsgHdr));
  mMSG_MsgHdr hdr;
  mMSG_LoadMsgHdr(&hdr, type, sub, 0, 0);
  memcpy(m.data(), &hdr, sizeof hdr);
  m.insert(m.end(), payload.begin(), payload.end());
  return m;
}

void Send(const std::vector<uint8_t>& m) {
  // The send returns the number of octets taken. A failed ASSERT leaves only this helper, so the
  // calling test still runs on.
  ASSERT_EQ(mMSG_SendToHCM(m.data(), static_cast<int>(m.size())), static_cast<int>(m.size()));
}

// The system-log lines since the last clear, without their ident and level.
std::vector<std::string> Lines() {
  std::vector<std::string> out;
  for (const std::string& l : merrow_test::SyslogLines()) {
    const size_t at = l.find(": ");
    out.push_back(at == std::string::npos ? l : l.substr(at + 2));
  }
  return out;
}

bool Logged(const std::string& text) {
  const std::vector<std::string> lines = Lines();
  return std::find(lines.begin(), lines.end(), text) != lines.end();
}

int CountPrefix(const std::string& prefix) {
  int n = 0;
  // Searching backwards from position 0 can match only at the start of the line; each match adds
  // 1.
  for (const std::string& l : Lines()) n += l.rfind(prefix, 0) == 0;
  return n;
}

// No main task runs here. The tests queue a message and call the dispatcher on their own thread,
// so its result, log lines and state changes can be checked straight after each call.
class HcmDispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mMSG_MakeQue(), 0);
    mHCM_h323Main_Init();
    // Set by hand as if the stack were already running, so that a request to exit or restart shows
    // as a change.
    h323_main_state = eHCM_Running;
    g_ras_term_info.rasSocket = -1;
    g_ras_term_info.sigSocket = -1;
    bLOGOFF = false;
    bInitRAS = false;
    merrow_test::ClearSyslogLines();
  }
  void TearDown() override {
    mMSG_DeleteQue();
    // The flag is global; left set, it would make later log-offs be refused as an invalid state.
    bLOGOFF = false;
  }
  // Sends the message and dispatches it; the dispatcher's result.
  int Dispatch(const std::vector<uint8_t>& m) {
    Send(m);
    // The result is the type of the message taken, or -1 when the queue was empty or the message
    // was dropped.
    return mHCM_CallMain(0);
  }
  void SysInit() {
    // Takes the dispatcher past its first phase. The log is cleared at the end, so tests see only
    // what follows.
    ASSERT_EQ(Dispatch(Message(mtSYSINIT, 0)), static_cast<int>(mtSYSINIT));
    ASSERT_EQ(vHCM_bSysInitFlag, 1);
    merrow_test::ClearSyslogLines();
  }

  merrow_test::TempRoot root_;
};

// The same text is logged for both kinds of drop, so a test has to know from the phase which one
// it caused.
constexpr char kIgnored[] =
    "mHCM_CallMain: ignore messages prior to SYSINIT (except SHUTDOWN) and mtSYSINIT after SYSINIT";

TEST_F(HcmDispatchTest, NothingQueuedGivesMinusOne) { EXPECT_EQ(mHCM_CallMain(0), -1); }

TEST_F(HcmDispatchTest, MessagesBeforeSysInitAndASecondSysInitAreDropped) {
  EXPECT_EQ(Dispatch(Message(mtDVRX, stFRAME, {9, 3, 0, 0, 9, 1, 2, 3, 4, 5})), -1);
  EXPECT_EQ(Dispatch(Message(mtTCPCON, 0)), -1);
  // One line for each of the two messages; neither got as far as its own handler.
  EXPECT_EQ(CountPrefix(kIgnored), 2);
  EXPECT_FALSE(Logged("mHCM_CallMain: received mtDVRX"));
  SysInit();
  // SysInit cleared the log, so the line found next belongs to this second SYSINIT.
  EXPECT_EQ(Dispatch(Message(mtSYSINIT, 0)), -1);
  EXPECT_TRUE(Logged(kIgnored));
  EXPECT_EQ(vHCM_bSysInitFlag, 1);
  // Nothing was kept for later.
  EXPECT_EQ(mHCM_CallMain(0), -1);
}

TEST_F(HcmDispatchTest, ShutdownIsTakenInEveryPhaseAndEndsTheStack) {
  EXPECT_EQ(Dispatch(Message(mtSHUTDOWN, 0)), static_cast<int>(mtSHUTDOWN));
  EXPECT_TRUE(Logged("mHCM_CallMain: received mtSHUTDOWN"));
  EXPECT_EQ(h323_main_state, eHCM_ExitRequested);
  // Put back by hand, or the second shutdown's check would pass on the state left by the first.
  h323_main_state = eHCM_Running;
  SysInit();
  EXPECT_EQ(Dispatch(Message(mtSHUTDOWN, 0)), static_cast<int>(mtSHUTDOWN));
  // The shutdown clears the flag, and that is why the feature button below is dropped as if no
  // SYSINIT had ever come.
  EXPECT_EQ(vHCM_bSysInitFlag, 0);
  EXPECT_EQ(h323_main_state, eHCM_ExitRequested);
  // SYSINIT is awaited again.
  merrow_test::ClearSyslogLines();
  EXPECT_EQ(Dispatch(Message(mtCONTROL, stFEATBTN)), -1);
  EXPECT_TRUE(Logged(kIgnored));
}

// Each row: a message after SYSINIT, the lines it must log, and lines it
// must not.
struct Row {
  // Names the row in a failure's trace.
  const char* what;
  std::vector<uint8_t> message;
  std::vector<std::string> logged;
  std::vector<std::string> absent;
  // The message's type when the dispatcher knows it, even if the handler then refuses the content;
  // -1 for an unknown type.
  int result;
};

TEST_F(HcmDispatchTest, TableOfMessagesAndActions) {
  // The first payload octet gives the length of the frame behind it: 9 octets, made of a header of
  // four and five of data.
  const std::vector<uint8_t> frame9 = {9, 3, 0, 0, 9, 'a', 'b', 'c', 'd', 'e'};
  // No signalling channel exists, so the log shows how far a message got: the line about the
  // missing channel means that it was handed on, and its absence that it was stopped earlier. The
  // length check counts the whole message: 40 octets are announced, but header and payload make
  // only 24 + 6 = 30.
  const std::vector<Row> rows = {
      {"an unknown sub type of a known type",
       Message(mtCONTROL, 2),
       {"mHCM_CallMain: message type = 6, message sub type = 2", "mHCM_CallMain: received mtCONTROL"},
       {"mHCM_CallMain: received stRESET", "mHAL_Init_Logoff: Logging off the phone..."},
       static_cast<int>(mtCONTROL)},
      {"a DVRX frame goes to the signalling channel",
       Message(mtDVRX, stFRAME, frame9),
       {"mHCM_CallMain: received mtDVRX", "H225Q931CallControl::sendInfoMsg: m_pSigChannel is NULL",
        "mHAL_api_SendDVRX: could not send DVRX msg"},
       {},
       static_cast<int>(mtDVRX)},
      {"a DVRX length past the message is dropped",
       Message(mtDVRX, stFRAME, {40, 3, 0, 0, 40, 1}),
       {"mHCM_CallMain: received mtDVRX", "mHCM_CallMain: mtDVRX frame of 40 octets exceeds the message (30)"},
       {"H225Q931CallControl::sendInfoMsg: m_pSigChannel is NULL"},
       static_cast<int>(mtDVRX)},
      {"a DVRX frame shorter than its header is refused",
       Message(mtDVRX, stFRAME, {3, 3, 0, 0}),
       {"mHAL_api_SendDVRX: DVRX frame of 3 octets refused"},
       {"H225Q931CallControl::sendInfoMsg: m_pSigChannel is NULL"},
       static_cast<int>(mtDVRX)},
      {"a DVRX frame longer than a short packet is refused",
       Message(mtDVRX, stFRAME, [] {
         // One length octet and 57 of frame. The frame fits its message, so it is refused for its
         // size alone and not by the check against the message's end.
         std::vector<uint8_t> f(58, 7);
         f[0] = 57;
         return f;
       }()),
       {"mHAL_api_SendDVRX: DVRX frame of 57 octets refused"},
       {"H225Q931CallControl::sendInfoMsg: m_pSigChannel is NULL"},
       static_cast<int>(mtDVRX)},
      {"a short message goes to the signalling channel",
       Message(mtSMS, 0, {10, 0, 17, 0, 6, 0, 0x00, 0xA8, 0, 0}),
       {"mHCM_CallMain: received mtSMS", "H225Q931CallControl::sendSmsMsg: no signalling channel",
        "mHAL_api_SendSMS: could not send the short message"},
       {},
       static_cast<int>(mtSMS)},
      {"a short message without its kernel message",
       Message(mtSMS, 0),
       {"mHCM_CallMain: mtSMS without message (length 24)"},
       {"H225Q931CallControl::sendSmsMsg: no signalling channel"},
       static_cast<int>(mtSMS)},
      {"the end of a media stream",
       Message(mtRTPINFO, stNTFYRTPOFF),
       {"mHCM_CallMain: received mtRTPINFO", "mHCM_CallMain: received stNTFYRTPOFF",
        "mHAL_api_activateQos: no pending activation"},
       {},
       static_cast<int>(mtRTPINFO)},
      {"another RTP information",
       Message(mtRTPINFO, stRQNTRTPOFF),
       {"mHCM_CallMain: received mtRTPINFO"},
       {"mHAL_api_activateQos: no pending activation"},
       static_cast<int>(mtRTPINFO)},
      {"on hook ends the call",
       Message(mtSWHOOK, stSETONHOOK),
       {"mHCM_CallMain: received mtSWHOOK", "mHCM_CallMain: received stSETONHOOK",
        "mHAL_h323_EndCall: Not on Link Recovery"},
       {},
       static_cast<int>(mtSWHOOK)},
      {"another hook change",
       Message(mtSWHOOK, stSPEAKERON),
       {"mHCM_CallMain: received mtSWHOOK"},
       {"mHAL_h323_EndCall: Not on Link Recovery"},
       static_cast<int>(mtSWHOOK)},
      {"an unknown type",
       Message(99, 4),
       {"mHCM_CallMainInit: Received Unknown Message: mt/st = 99/4"},
       {},
       -1},
  };
  // One SYSINIT serves all rows, and they share the global state in this order; only the log is
  // cleared between them.
  SysInit();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    merrow_test::ClearSyslogLines();
    EXPECT_EQ(Dispatch(row.message), row.result);
    for (const std::string& l : row.logged) EXPECT_TRUE(Logged(l)) << l;
    for (const std::string& l : row.absent) EXPECT_FALSE(Logged(l)) << l;
  }
}

TEST_F(HcmDispatchTest, LogOffAndFeatureButtonDuringALogOffOnlyLog) {
  SysInit();
  // Set directly, so the handlers find a log-off already under way. The messages are still taken
  // and return their type, but do nothing beyond logging.
  bLOGOFF = true;
  EXPECT_EQ(Dispatch(Message(mtCONTROL, stFEATBTN)), static_cast<int>(mtCONTROL));
  EXPECT_TRUE(Logged("mHCM_CallMain: received stFEATBTN"));
  EXPECT_TRUE(Logged("mHAL_api_SendNSM: invalid state - log off"));
  // Both sub types lead to the same log-off routine and must stop at the same check.
  for (uint32_t sub : {stRESET, stLOGOFF}) {
    merrow_test::ClearSyslogLines();
    EXPECT_EQ(Dispatch(Message(mtCONTROL, sub)), static_cast<int>(mtCONTROL));
    EXPECT_TRUE(Logged("mHAL_Init_Logoff: invalid state - log off"));
    EXPECT_FALSE(Logged("mHAL_Init_Logoff: Logging off the phone..."));
  }
}

TEST_F(HcmDispatchTest, LogOffKeepsItsFlags) {
  SysInit();
  EXPECT_EQ(Dispatch(Message(mtCONTROL, stLOGOFF)), static_cast<int>(mtCONTROL));
  EXPECT_TRUE(Logged("mHCM_CallMain: received stLOGOFF"));
  EXPECT_TRUE(Logged("mHAL_Init_Logoff: Logging off the phone..."));
  EXPECT_TRUE(bLOGOFF);
  EXPECT_TRUE(bResetPassw);
  EXPECT_TRUE(bRelogin);
  // The first log-off is still pending. Without this the reset would be refused as an invalid
  // state and bRelogin would stay true.
  bLOGOFF = false;
  EXPECT_EQ(Dispatch(Message(mtCONTROL, stRESET)), static_cast<int>(mtCONTROL));
  EXPECT_TRUE(bResetPassw);
  // This flag tells the two apart: a log-off asks for a new log-in, a reset does not, while both
  // set bResetPassw.
  EXPECT_FALSE(bRelogin);
}

TEST_F(HcmDispatchTest, LocalKeysStoreBoundedTextsAndRestartTheStackWhenRasIsDown) {
  SysInit();
  // An extension without its terminator, then a password.
  const std::string text = std::string(14, '9') + std::string("s3cret", 7);
  const std::vector<uint8_t> keys(text.begin(), text.end());
  EXPECT_EQ(Dispatch(Message(mtLOCALKEYS, stLOCKEYSWINFO, keys)), static_cast<int>(mtLOCALKEYS));
  EXPECT_TRUE(Logged("mHCM_CallMain: received stLOCKEYSWINFO"));
  // The 14 nines fill the extension's whole place in the message without a terminator. The stored
  // text gives its last position to one, so 13 remain, and the password is still read from its own
  // place behind them.
  EXPECT_STREQ(H323cfgDB.H323_EPInfo_DB.extension, "9999999999999");
  EXPECT_STREQ(H323cfgDB.H323_EPInfo_DB.password, "s3cret");
  // With bInitRAS false and no RAS socket, the new keys lead to a restart of the stack.
  EXPECT_EQ(h323_main_state, eHCM_RestartRequested);
  // A message cut inside the extension: what arrived, nothing past it.
  h323_main_state = eHCM_Running;
  // Only two of the extension's 14 octets arrive. They are stored as "20" with no trace of the old
  // nines, and the password, of which nothing came, keeps its value.
  EXPECT_EQ(Dispatch(Message(mtLOCALKEYS, stLOCKEYSWINFO, {'2', '0'})), static_cast<int>(mtLOCALKEYS));
  EXPECT_STREQ(H323cfgDB.H323_EPInfo_DB.extension, "20");
  EXPECT_STREQ(H323cfgDB.H323_EPInfo_DB.password, "s3cret");
  // The password must not show up in any log line.
  for (const std::string& l : Lines()) EXPECT_EQ(l.find("s3cret"), std::string::npos) << l;
}

TEST_F(HcmDispatchTest, WaitingStateTakesOnlySysInit) {
  // All three are queued first; each receive below then takes exactly one, in this order.
  Send(Message(mtDVRX, stFRAME, {5, 3, 0, 0, 5, 1}));
  Send(Message(mtSHUTDOWN, 0));
  Send(Message(mtSYSINIT, 0));
  // In this state even a shutdown is consumed and dropped, whereas mHCM_CallMain accepts it in
  // every phase. The SYSINIT gives 1 here and not its message type.
  EXPECT_EQ(mHCM_CallMainInit(), -1);
  EXPECT_EQ(mHCM_CallMainInit(), -1);
  EXPECT_EQ(mHCM_CallMainInit(), 1);
  EXPECT_EQ(vHCM_bSysInitFlag, 1);
  // The numbers are type and sub type: 4/16 is the DVRX frame and 2/0 the shutdown.
  EXPECT_TRUE(Logged("mHCM_CallMainInit: unexcepted msg: mt/st = 4/16"));
  EXPECT_TRUE(Logged("mHCM_CallMainInit: unexcepted msg: mt/st = 2/0"));
  EXPECT_TRUE(Logged("mHCM_CallMainInit: received mtSYSINIT"));
  EXPECT_FALSE(Logged("mHCM_CallMain: received mtDVRX"));
}

}  // namespace

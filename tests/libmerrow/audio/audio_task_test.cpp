// The audio task through its queue: the hook state machine as one table
// (state × input → next state and the front end's hook notice), the H.245
// media parameters of a fast-start answer, and what it drops before
// mtSYSINIT or while on hook.
#include "libmerrow/audio/audio_task.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "libmerrow/audio/audio_manager.h"
#include "libmerrow/audio/dsp_audio.h"
#include "libmerrow/foundation/msg_queue.h"
#include "libmerrow/rtcp/qos_messages.h"
#include "libmerrow/h323/config/hal_config.h"
#include "tests/libmerrow/merrow_test_support.h"

namespace {

// Each test runs tAudio on a thread of its own and drives it with messages on eMSG_QueAAL. Results
// are read from the test's thread through GetAudioStates, GetAudioPanel, the captured syslog
// lines, and the messages left on eMSG_QueDVRX and eMSG_QueQOS. Sending does not wait for the
// task, so a test calls Sync between its last message and its first check. Sync relies on the
// probe text below, which the task logs for an mtLOG message; if that log text changes, each Sync
// runs into its deadline.
constexpr const char* kProbe = "tAudio: handling 'mtLOG' msg";

// Compares the whole text after a line's first ": ", so the logger's prefix must come before it.
// "x: tAudio: handling 'mtLOG' msg" counts as the probe; without "x: " the cut would fall inside
// the message and nothing would match.
int CountLogged(const std::string& text) {
  int n = 0;
  for (const std::string& l : merrow_test::SyslogLines()) {
    const size_t at = l.find(": ");
    if (at != std::string::npos && l.substr(at + 2) == text) ++n;
  }
  return n;
}

class AudioTaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mMSG_TraceOff();
    merrow_test::ResetH323Items();
    // Must precede mHAL_Init, which reads the items: this address is the localIpAddr the
    // fast-start test expects.
    merrow_test::SetH323Value(4, inet_addr("127.0.0.2"));
    ASSERT_EQ(mHAL_Init(), 0);
    merrow_test::ClearSyslogLines();
    merrow_test::SetOffHook(0);
    // The queues have to exist before Start, since the task's thread receives from them.
    ASSERT_EQ(mMSG_MakeQue(), 0);
    Start();
  }
  void TearDown() override {
    // The thread is joined before the queues it uses are closed.
    Stop();
    mMSG_QueClose(eMSG_QueMax);
    merrow_test::SetOffHook(0);
    merrow_test::ResetH323Items();
    mHAL_Init();
  }

  void Start() { thread_ = std::thread([] { tAudio(nullptr); }); }
  void Stop() {
    // Nothing to join if an ASSERT in SetUp failed before Start; gtest calls TearDown even then.
    if (!thread_.joinable()) return;
    mAAL_AudioTaskStop();
    // An empty message wakes a task waiting on its queue, so that it can see the stop request made
    // just before. Sent first, it could be consumed before the request and leave join waiting.
    Send(0, 0);
    thread_.join();
  }
  // Gives the next case a task in state 0. Notices are drained between the join and the new start,
  // when no task can add one, so none from the old run is counted for the new one.
  void Restart() {
    Stop();
    DrainHookNotices();
    Start();
  }

  // Sends the full eMSG_BufAAL bytes whatever len is, with zeros after the payload. The payload
  // starts right behind the header, so len may be at most eMSG_BufAAL less the header's size.
  static void Send(uint32_t type, uint32_t sub, const void* payload = nullptr, size_t len = 0) {
    uint8_t msg[eMSG_BufAAL] = {};
    mMSG_LoadMsgHdr(reinterpret_cast<mMSG_MsgHdr*>(msg), type, sub, 0, 0);
    if (payload != nullptr) memcpy(msg + sizeof(mMSG_MsgHdr), payload, len);
    ASSERT_EQ(mMSG_QueSend(eMSG_QueAAL, msg, sizeof msg), static_cast<int>(sizeof msg));
  }
  // Returns once the task has handled every message sent before.
  static void Sync() {
    // Counted before the probe is sent, so that probes of earlier calls do not end the wait. The
    // queue keeps its order, so one more probe line means the messages ahead of it are done.
    const int before = CountLogged(kProbe);
    Send(mtLOG, 0);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (CountLogged(kProbe) <= before) {
      ASSERT_LT(std::chrono::steady_clock::now(), end) << "the audio task did not answer";
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // The hook notices the task sent to the front end since the last call.
  static std::vector<uint32_t> HookNotices() {
    std::vector<uint32_t> subs;
    uint8_t buf[eMSG_BufDVRX];
    int n;
    // Does not wait: an empty queue ends the loop. Call Sync first, or a notice the task has yet
    // to send is missed.
    while ((n = mMSG_QueRecvNoWait(eMSG_QueDVRX, buf, sizeof buf)) > 0) {
      mMSG_MsgHdr hdr;
      memcpy(&hdr, buf, sizeof hdr);
      // A notice is a bare header; its subType alone says on or off hook.
      EXPECT_EQ(n, static_cast<int>(sizeof hdr));
      EXPECT_EQ(hdr.type, mtSWHOOK);
      subs.push_back(hdr.subType);
    }
    return subs;
  }
  static void DrainHookNotices() { HookNotices(); }

  // A peer's socket on 127.0.0.3, its address in *a.
  static int Peer(sockaddr_in* a) {
    const int peer = socket(AF_INET, SOCK_DGRAM, 0);
    *a = {};
    a->sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.3", &a->sin_addr);
    EXPECT_EQ(bind(peer, reinterpret_cast<sockaddr*>(a), sizeof *a), 0);
    // The bind was to port 0, so the kernel chose the port; getsockname writes it into *a for
    // MediaTo. The caller closes the socket.
    socklen_t len = sizeof *a;
    getsockname(peer, reinterpret_cast<sockaddr*>(a), &len);
    return peer;
  }
  // The media's far end (the peer) and a free local RTP port.
  static void MediaTo(const sockaddr_in& a) {
    uint8_t p[28] = {};
    // Both address messages share one layout: text in bytes 0 to 15, ended here by the zeros
    // already there, and the port as a 32-bit number in host order at byte 16.
    memcpy(p, "127.0.0.3", 9);
    const int32_t port = ntohs(a.sin_port);
    memcpy(p + 16, &port, 4);
    Send(mtH245, stRTPDEST, p, sizeof p);
    memset(p, 0, sizeof p);
    const int32_t local = merrow_test::FreePort(SOCK_DGRAM);
    memcpy(p + 16, &local, 4);
    Send(mtH245, stRTPSRC, p, sizeof p);
  }

  // Must be joined before the fixture is destroyed, since destroying a joinable std::thread ends
  // the process.
  std::thread thread_;
  merrow_test::TempRoot root_;
};

TEST_F(AudioTaskTest, HookStateMachine) {
  // Paths from OnHkIdle into each state with transitions.
  const std::vector<uint32_t> into[6] = {
      {}, {stHANDOFFHK}, {stHEADSETON}, {stHEADSETON, stHANDOFFHK}, {stSPKRBTN},
      {stHANDOFFHK, stSPKRBTN},
  };
  // Next state per input, states 0 to 5; -1: the state stays.
  struct Row {
    uint32_t sub;
    int next[6];
  };
  // States 3 and 5 are headset and speaker with the handset lifted as well: stSPKRBTN leads from 5
  // back to 1, but from 4 to 0. stHEADBTNOFF has the row of stHEADSETON, and stHEADBTNON that of
  // stHEADSETOFF. The unknown input 99 moves like stHANDONHK and is also logged as invalid.
  const Row rows[] = {
      {stHANDOFFHK, {1, -1, 3, -1, 1, -1}},   {stHANDONHK, {-1, 0, -1, 2, -1, 4}},
      {stSPKRBTN, {4, 5, 4, 5, 0, 1}},        {stSPEAKERON, {4, -1, -1, -1, -1, -1}},
      {stSPEAKERON2, {4, -1, -1, -1, -1, -1}}, {stSPEAKEROFF, {-1, -1, -1, -1, 0, -1}},
      {stSPEAKEROFF2, {-1, -1, -1, -1, 0, -1}}, {stHEADSETON, {2, 3, -1, -1, 2, 3}},
      {stHEADBTNOFF, {2, 3, -1, -1, 2, 3}},    {stHEADSETOFF, {-1, -1, 0, 1, -1, -1}},
      {stHEADBTNON, {-1, -1, 0, 1, -1, -1}},   {stHEDBTN, {2, 3, 0, 1, 2, 3}},
      {stTimeout, {-1, -1, -1, -1, -1, -1}},   {99, {-1, 0, -1, 2, -1, 4}},
  };
  const uint16_t outputs[6] = {0, kAudioOutHandset, kAudioOutHeadset, kAudioOutHeadset,
                               kAudioOutSpeaker, kAudioOutSpeaker};
  for (const Row& r : rows) {
    for (int s = 0; s < 6; ++s) {
      SCOPED_TRACE("input " + std::to_string(r.sub) + " in state " + std::to_string(s));
      Restart();
      Send(mtSYSINIT, 0);
      for (uint32_t sub : into[s]) Send(mtSWHOOK, sub);
      Sync();
      ASSERT_EQ(GetAudioStates()->currentAudioState, s);
      const std::vector<uint32_t> entry = HookNotices();
      // One notice even where the path takes two inputs: for state 3, stHEADSETON leaves idle and
      // reports, then stHANDOFFHK moves 2 to 3 silently. Reading it here also empties the queue
      // for the check after the input.
      EXPECT_EQ(entry, s == 0 ? std::vector<uint32_t>{} : std::vector<uint32_t>{stSETOFFHOOK});
      // Cleared after the Sync, so that the log checks below see the tested input and not the path
      // into the state.
      merrow_test::ClearSyslogLines();
      Send(mtSWHOOK, r.sub);
      Sync();
      const int next = r.next[s] < 0 ? s : r.next[s];
      const AudioStatus* a = GetAudioStates();
      EXPECT_EQ(a->currentAudioState, next);
      EXPECT_EQ(a->currentOutputs, outputs[next]);
      // True in state 1 alone: in 3 and 5 the handset is lifted too, but the flag follows the
      // device in use.
      EXPECT_EQ(a->handsetOffHook, next == 1);
      EXPECT_EQ(a->headsetOffHook, next == 2 || next == 3);
      EXPECT_EQ(a->speakerOffHook, next == 4 || next == 5);
      EXPECT_EQ(a->offHook, next != 0);
      EXPECT_EQ(mAAL_SwitchHook(), next != 0);
      std::vector<uint32_t> notice;
      // Only a move out of or into state 0 is reported; 1 to 5, for example, sends nothing.
      if (s == 0 && next != 0) notice = {stSETOFFHOOK};
      if (s != 0 && next == 0) notice = {stSETONHOOK};
      EXPECT_EQ(HookNotices(), notice);
      if (r.next[s] < 0) {
        EXPECT_TRUE(merrow_test::Logged("updateAudioState: no need to make state transition"));
      }
      EXPECT_EQ(merrow_test::Logged("submtSWHOOK:audio message invalid"), r.sub == 99);
    }
  }
}

TEST_F(AudioTaskTest, NothingBeforeSysInitAndKeyTonesDroppedOnHook) {
  Send(mtSWHOOK, stHANDOFFHK);
  // The probe is answered even before mtSYSINIT, which is why Sync works here.
  Sync();
  EXPECT_EQ(GetAudioStates()->currentAudioState, 0);
  EXPECT_TRUE(HookNotices().empty());
  EXPECT_TRUE(merrow_test::Logged("AudioReady: tAudio Task didn't get SYSINIT yet"));
  Send(mtSYSINIT, 0);
  const uint16_t tone[2] = {5, 0};
  Send(mtAUDIOTONE, 17, tone, sizeof tone);
  Sync();
  EXPECT_EQ(GetAudioStates()->current_dtmf_tone, 0);
  EXPECT_FALSE(iptDTMF_ON());
  // The same tone now plays. This hook state comes from the test support, as the task's own state
  // is still 0.
  merrow_test::SetOffHook(1);
  Send(mtAUDIOTONE, 17, tone, sizeof tone);
  Sync();
  EXPECT_EQ(GetAudioStates()->current_dtmf_tone, 5);
  EXPECT_TRUE(iptDTMF_ON());
  // Tone 0 ends the one playing.
  const uint16_t off[2] = {0, 0};
  Send(mtAUDIOTONE, 17, off, sizeof off);
  Sync();
  EXPECT_FALSE(iptDTMF_ON());
  Send(mtSHUTDOWN, 0);
  // Handled, this would lead to state 1; after mtSHUTDOWN it is dropped as before mtSYSINIT.
  Send(mtSWHOOK, stHANDOFFHK);
  Sync();
  EXPECT_EQ(GetAudioStates()->currentAudioState, 0);
}

TEST_F(AudioTaskTest, MediaParametersOfAFastStartAnswer) {
  Send(mtSYSINIT, 0);
  Sync();
  // The local address is the handset's endpoint address, not the loopback
  // of "localhost".
  EXPECT_STREQ(GetAudioPanel()->localIpAddr, "127.0.0.2");
  EXPECT_STREQ(GetAudioPanel()->remoteRtpAddr, "0.0.0.0");

  uint8_t p[28] = {};
  const int32_t size = 10;  // table 0
  memcpy(p, &size, 4);
  Send(mtH245, stRXCODEC, p, sizeof p);
  Sync();
  EXPECT_TRUE(merrow_test::Logged("submtH245: invalid coder specified and ignored"));
  EXPECT_EQ(GetAudioPanel()->TxParameters.Format, 0);

  struct Case {
    int32_t index;
    uint8_t silence;
    int codec, payloadType, format, period, silSup;
    const char* name;
  };
  // The silence mode depends on the index as well as the flag: index 4 gives 2 with the flag at 0,
  // while 7 gives 0.
  const Case cases[] = {
      {0, 0, 0, 0, 1004, 30, 0, "EmAudioCapability_g711Ulaw64k_chosen"},
      {3, 1, 1, 8, 1003, 20, 1, "EmAudioCapability_g711Alaw64k_chosen"},
      {4, 0, 7, 18, 1015, 30, 2, "EmAudioCapability_g729AnnexAwAnnexB_chosen"},
      {7, 0, 7, 18, 1014, 20, 0, "EmAudioCapability_g729AnnexA_chosen"},
      {9, 0, 4, 2, 1028, 20, 0, "EmgenericAudioCapability_chosen:g726A_32kpbs"},
  };
  for (const Case& c : cases) {
    memset(p, 0, sizeof p);
    memcpy(p, &c.index, 4);
    p[4] = c.silence;
    Send(mtH245, stRXCODEC, p, sizeof p);
    Sync();
    const AudioPanel* ap = GetAudioPanel();
    EXPECT_EQ(ap->codec, c.codec) << c.index;
    // Stays 1 through all five messages: a new coder replaces the mapping and adds none.
    EXPECT_EQ(ap->mapCount, 1);
    EXPECT_EQ(ap->mapCodec, c.codec);
    EXPECT_EQ(ap->mapPayloadType, c.payloadType);
    EXPECT_EQ(ap->TxParameters.Format, c.format) << c.index;
    EXPECT_EQ(ap->packetPeriod, c.period) << c.index;
    EXPECT_EQ(ap->silSupMode, c.silSup) << c.index;
    EXPECT_STREQ(ap->codecName, c.name);
  }

  // The remote address: the text within its 15 characters, read as IPv4.
  memset(p, 0, sizeof p);
  memcpy(p, "127.0.0.3", 9);
  const int32_t port = 5004;
  memcpy(p + 16, &port, 4);
  Send(mtH245, stRTPDEST, p, sizeof p);
  const int32_t local = 6008;
  memset(p, 0, sizeof p);
  memcpy(p + 16, &local, 4);
  Send(mtH245, stRTPSRC, p, sizeof p);
  Sync();
  EXPECT_STREQ(GetAudioPanel()->remoteRtpAddr, "127.0.0.3");
  EXPECT_EQ(GetAudioPanel()->remoteRtpPort, 5004);
  EXPECT_EQ(GetAudioPanel()->localRtpPort, 6008);
  memset(p, '1', 16);  // no terminator within the text
  memcpy(p + 16, &port, 4);
  Send(mtH245, stRTPDEST, p, sizeof p);
  Sync();
  EXPECT_STREQ(GetAudioPanel()->remoteRtpAddr, "0.0.0.0");

  uint8_t keys[28];
  // Byte i holds i + 1, so the checks of the first and last byte would show a shifted or shortened
  // copy.
  for (int i = 0; i < 28; ++i) keys[i] = static_cast<uint8_t>(i + 1);
  Send(mtH245, stMEDIAENCRYPT, keys, sizeof keys);
  // Makes the two key blocks differ: txEncrypt[0] still being 1 shows that the second message did
  // not overwrite the first.
  keys[0] = 0xEE;
  Send(mtH245, stMEDIADECRYPT, keys, sizeof keys);
  Sync();
  EXPECT_EQ(GetAudioPanel()->TxParameters.txEncrypt[0], 1);
  EXPECT_EQ(GetAudioPanel()->TxParameters.txEncrypt[27], 28);
  EXPECT_EQ(GetAudioPanel()->TxParameters.rxEncrypt[0], 0xEE);
  Send(mtH245, 99);
  Sync();
  EXPECT_TRUE(merrow_test::Logged("submtH245: message not recognized, default case"));
}

}  // namespace

namespace {

// A fast-start answer's media: stCODECEN opens the path and a session, a
// null channel (stCODECEN 0) closes them; a failed start gives back the
// power vote and the Wi-Fi power-save count and leaves the audio off.
TEST_F(AudioTaskTest, TheCodecEnableOpensAndClosesTheSessionAndAFailedStartGivesBackWhatItTook) {
  CAudioManager::DestroyMgrInstance();
  Send(mtSYSINIT, 0);
  uint8_t p[28] = {};
  Send(mtH245, stRXCODEC, p, sizeof p);  // G.711 µ-law, 30 ms
  sockaddr_in a{};
  const int peer = Peer(&a);
  MediaTo(a);
  Sync();
  // The baseline that both the failed start and the later close must return to.
  const int pm = mHAL_init_getPMCount();
  merrow_test::ClearSyslogLines();

  uint8_t on[28] = {1};
  uint8_t off[28] = {0};
  // No audio manager: the start fails.
  Send(mtH245, stCODECEN, on, sizeof on);
  Sync();
  EXPECT_EQ(GetAudioStates()->audioStarted, 0);
  EXPECT_EQ(GetAudioStates()->lastResult, static_cast<int32_t>(kAM_NoManager));
  EXPECT_EQ(dsp_power_state() & kDspPwrVoice, 0u);
  EXPECT_EQ(mHAL_init_getPMCount(), pm);
  EXPECT_FALSE(mDAL_VoiceActive());

  ASSERT_EQ(IPTkvdInit(), 0);
  Send(mtH245, stCODECEN, on, sizeof on);
  Sync();
  // The failed start must not have left the path marked as on, or this second enable would be
  // ignored.
  EXPECT_FALSE(merrow_test::Logged("subAudioPathOn: audio is already on"));
  EXPECT_EQ(GetAudioStates()->audioStarted, 1);
  EXPECT_EQ(GetAudioStates()->streamActive, 1);
  EXPECT_NE(dsp_power_state() & kDspPwrVoice, 0u);
  EXPECT_TRUE(mDAL_VoiceActive());
  const unsigned long session = GetAudioStates()->sessionId;
  EXPECT_TRUE(CAudioManager::GetMgrInstance()->IsValidAudioSession(session));
  // A repeated enable is only logged; the queue check at the end shows that it causes no second
  // set-up message.
  Send(mtH245, stCODECEN, on, sizeof on);
  Sync();
  EXPECT_TRUE(merrow_test::Logged("subAudioPathOn: audio is already on"));

  Send(mtH245, stCODECEN, off, sizeof off);
  Sync();
  EXPECT_EQ(GetAudioStates()->audioStarted, 0);
  EXPECT_FALSE(CAudioManager::GetMgrInstance()->IsValidAudioSession(session));
  EXPECT_STREQ(GetAudioPanel()->remoteRtpAddr, "0.0.0.0");
  EXPECT_EQ(dsp_power_state() & kDspPwrVoice, 0u);
  EXPECT_EQ(mHAL_init_getPMCount(), pm);
  // The QoS task heard of the call's media twice: set-up and teardown.
  std::vector<uint32_t> qos;
  uint8_t buf[64];
  int n;
  while ((n = mMSG_QueRecvNoWait(eMSG_QueQOS, buf, sizeof buf)) > 0) {
    mMSG_MsgHdr hdr;
    memcpy(&hdr, buf, sizeof hdr);
    EXPECT_EQ(n, static_cast<int>(sizeof(qosSetupMsg)));
    qosSetupMsg m;
    memcpy(&m, buf, sizeof m);
    // The whole handle, so that the QoS task finds the session's figures.
    if (hdr.subType == stCALLSETUP) {
      EXPECT_EQ(m.sessionId, session);
    }
    qos.push_back(hdr.subType);
  }
  // The queue was not emptied since the start of the test, so a message from the failed start
  // would show up here too.
  EXPECT_EQ(qos, (std::vector<uint32_t>{stCALLSETUP, stCALLTEARDOWN}));
  close(peer);
  CAudioManager::DestroyMgrInstance();
}

// A call the call module has muted opens its path receive only; an
// unmuted one both ways.
TEST_F(AudioTaskTest, AMutedCallOpensItsPathReceiveOnly) {
  CAudioManager::DestroyMgrInstance();
  Send(mtSYSINIT, 0);
  uint8_t p[28] = {};
  Send(mtH245, stRXCODEC, p, sizeof p);
  sockaddr_in a{};
  const int peer = Peer(&a);
  ASSERT_EQ(IPTkvdInit(), 0);
  const struct {
    int muted;
    const char* line;
  } cases[] = {{1, "subAudioPathOn: audio stream modify(start: 2)"},
               {0, "subAudioPathOn: audio stream modify(start: 0)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.muted);
    // Sent again for each case, because closing the path resets the remote address to 0.0.0.0.
    MediaTo(a);
    // Set before the enable, since the direction is chosen as the path opens: 2 in the logged line
    // for a muted call, 0 for an unmuted one.
    merrow_test::SetCallMuted(c.muted);
    merrow_test::ClearSyslogLines();
    uint8_t on[28] = {1};
    uint8_t off[28] = {0};
    Send(mtH245, stCODECEN, on, sizeof on);
    Sync();
    EXPECT_EQ(GetAudioStates()->audioStarted, 1);
    EXPECT_TRUE(merrow_test::Logged(c.line));
    // Without this close the next case's enable would find the audio already on and log no modify
    // line.
    Send(mtH245, stCODECEN, off, sizeof off);
    Sync();
    EXPECT_EQ(GetAudioStates()->audioStarted, 0);
  }
  // TearDown does not reset the mute, so it is undone here.
  merrow_test::SetCallMuted(0);
  close(peer);
  CAudioManager::DestroyMgrInstance();
}

}  // namespace

// The call server's QoS parameters: what each one changes in the local
// QoS values, the messages the QoS task gets, and when the new signalling
// DSCP marks the RAS socket (at once, or once the call's RTP session ends).
#include "libmerrow/h323/ras/ras_qos.h"

#include <netinet/in.h>
#include <netinet/ip.h>

#include <cstring>
#include <vector>

#include "libmerrow/main/hal_api.h"
#include "tests/libmerrow/h323/ras/ras_fixture.h"

namespace {

using merrow_test::Logged;

// Hands hand-built parameter lists to mHAL_ras_parseQosSeq and looks at four results: the local
// QoS values, the TOS byte of the RAS socket, the queued messages and the activation state. This
// variable is the answer the QoS code gets when it asks whether an RTP session runs, so a test
// sets it before parsing. With 0 a new signalling DSCP is applied during the parse. With 1 it
// stays pending until mHAL_api_activateQos is called.
std::atomic<int> g_rtpRunning{0};
// Takes no arguments, so its answer has to sit in a variable at namespace scope.
int RtpRunning() { return g_rtpRunning.load(); }

class RasQos : public ras_test::RasLoopback {
 protected:
  void SetUp() override {
    RasLoopback::SetUp();
    if (HasFatalFailure()) return;
    merrow_test::ClearSyslogLines();
    LOCALQOS q{};
    // Six different values, so a parameter written into the wrong field shows up as a changed
    // neighbour.
    q.dscpAudio = 46;
    q.dscpSignal = 26;
    q.lowRTPPort = 4000;
    q.highRTPPort = 10000;
    q.lowSigPort = 1500;
    q.highSigPort = 6500;
    mHAL_init_setLocalQos(&q);
    // A test that ends while an activation is pending would leave these set, and the next one
    // would then start in the waiting state.
    m_qosState = 0;
    m_pendingQosActivation = false;
    g_rtpRunning = 0;
    mHAL_ras_SetRtpSessionQuery(RtpRunning);
  }
  void TearDown() override {
    // Takes the query away again before the base fixture comes down, so no later test gets its
    // answer from here.
    mHAL_ras_SetRtpSessionQuery(nullptr);
    RasLoopback::TearDown();
  }

  // With a zero bit_mask the parameter carries nothing. A test fills in a field and sets its
  // present bit, and both are needed.
  static H225eQoSParameterValue Param(uint16_t service) {
    H225eQoSParameterValue p{};
    p.service.choice = service;
    return p;
  }
  // The list is taken by value because the sequence needs a writable pointer. The copy lives until
  // the parser has returned.
  static int Parse(std::vector<H225eQoSParameterValue> list) {
    H225eSeqOfQoSParameterValue seq{static_cast<uint32_t>(list.size()), list.data()};
    return mHAL_ras_parseQosSeq(&seq, false);
  }
  static LOCALQOS Local() {
    LOCALQOS q;
    mHAL_init_getLocalQos(&q);
    return q;
  }
  int RasTos() const {
    // Stays -1 if getsockopt fails, which no expected TOS value equals.
    int tos = -1;
    socklen_t n = sizeof tos;
    getsockopt(g_ras_term_info.rasSocket, IPPROTO_IP, IP_TOS, &tos, &n);
    return tos;
  }
  // The messages queued for the QoS task (queue 5) or the audio task (4).
  static std::vector<std::vector<uint8_t>> Queued(int queue) {
    // Keeps the exact length of each message, so a test can check the size as well as the content.
    // Reading also empties the queue.
    std::vector<std::vector<uint8_t>> out;
    uint8_t buf[256];
    int n;
    while ((n = mMSG_QueRecvNoWait(queue, buf, sizeof buf)) > 0) out.emplace_back(buf, buf + n);
    return out;
  }
};

TEST_F(RasQos, EachParameterChangesOnlyItsOwnValue) {
  H225eQoSParameterValue audio = Param(H225eaudio_chosen);
  audio.bit_mask = H225elayer3param_present | H225elayer2param_present;
  // 0x40 | 34 is 98. A DSCP has six bits, and 98 & 0x3f gives 34, the value expected below.
  audio.layer3param = 0x40 | 34;  // bits above the DSCP are dropped
  audio.layer2param = 5;
  ASSERT_EQ(Parse({audio}), 0);
  LOCALQOS q = Local();
  EXPECT_EQ(q.dscpAudio, 34);
  EXPECT_EQ(q.dscpSignal, 26);
  EXPECT_EQ(q.lowRTPPort, 4000);
  EXPECT_EQ(q.highRTPPort, 10000);
  EXPECT_EQ(q.lowSigPort, 1500);
  EXPECT_EQ(q.highSigPort, 6500);
  // Audio settings take effect with the next RTP session.
  EXPECT_TRUE(Logged("mHAL_ras_activateQos: AUTOMATIC_ACTIVATION"));
  EXPECT_EQ(m_qosState.load(), 0);

  // layer4param is a port range, and the service decides which one it sets: control the signalling
  // ports, audio the RTP ports. For bbe the range is refused with a log line, but the parse still
  // returns 0 and the other two parameters are taken.
  H225eQoSParameterValue control = Param(H225econtrol_chosen);
  control.bit_mask = H225elayer4param_present;
  control.layer4param = {2000, 3000};
  H225eQoSParameterValue media = Param(H225eaudio_chosen);
  media.bit_mask = H225elayer4param_present;
  media.layer4param = {20000, 20100};
  H225eQoSParameterValue other = Param(H225ebbe_chosen);
  other.bit_mask = H225elayer4param_present;
  other.layer4param = {1, 2};
  ASSERT_EQ(Parse({control, media, other}), 0);
  q = Local();
  EXPECT_EQ(q.lowSigPort, 2000);
  EXPECT_EQ(q.highSigPort, 3000);
  EXPECT_EQ(q.lowRTPPort, 20000);
  EXPECT_EQ(q.highRTPPort, 20100);
  // Still the value from the first parse, since a port range for audio must not touch the audio
  // DSCP.
  EXPECT_EQ(q.dscpAudio, 34);
  EXPECT_TRUE(Logged("mHAL_ras_parseQosSeq: Layer4 invalid service type, service.choice=3"));

  merrow_test::ClearSyslogLines();
  // The same range of 2000 to 3000 again. Nothing differs from the local values, so the parser
  // stops before any activation.
  ASSERT_EQ(Parse({control}), 0);
  EXPECT_TRUE(Logged("mHAL_ras_processQos: exits with no update"));
}

TEST_F(RasQos, SignallingDscpMarksTheRasSocketAtOnceWithoutACall) {
  H225eQoSParameterValue control = Param(H225econtrol_chosen);
  control.bit_mask = H225elayer3param_present;
  control.layer3param = 46;
  ASSERT_EQ(Parse({control}), 0);
  EXPECT_EQ(Local().dscpSignal, 46);
  EXPECT_TRUE(Logged("mHAL_ras_activateQos: ACTIVATE_QOS"));
  // The DSCP is the upper six bits of the TOS byte, so 46 reads back as 46 << 2 = 184.
  EXPECT_EQ(RasTos(), 46 << 2);
  EXPECT_EQ(m_qosState.load(), 0);
  EXPECT_FALSE(m_pendingQosActivation.load());
}

TEST_F(RasQos, DuringACallTheMarkingWaitsForTheEndOfTheRtpSession) {
  const int before = RasTos();
  g_rtpRunning = 1;
  H225eQoSParameterValue control = Param(H225econtrol_chosen);
  control.bit_mask = H225elayer3param_present;
  control.layer3param = 40;
  ASSERT_EQ(Parse({control}), 0);
  EXPECT_TRUE(m_pendingQosActivation.load());
  // State 2 lasts while the activation waits. The socket keeps its old marking meanwhile, although
  // the local value may already have changed.
  EXPECT_EQ(m_qosState.load(), 2);
  EXPECT_EQ(RasTos(), before);
  auto aal = Queued(4);
  ASSERT_EQ(aal.size(), 1u);
  // The request to the audio task is a bare header, so type and sub type are all it says.
  ASSERT_EQ(aal[0].size(), sizeof(mMSG_MsgHdr));
  mMSG_MsgHdr hdr;
  std::memcpy(&hdr, aal[0].data(), sizeof hdr);
  EXPECT_EQ(hdr.type, static_cast<uint32_t>(mtRTPINFO));
  EXPECT_EQ(hdr.subType, static_cast<uint32_t>(stRQNTRTPOFF));
  // A second change while the activation waits asks nothing more.
  control.layer3param = 44;
  ASSERT_EQ(Parse({control}), 0);
  // The first request was already read out above, so an empty queue means that the second change
  // sent none.
  EXPECT_TRUE(Queued(4).empty());

  // The audio task's answer at the end of the session, as h323Main hands it on.
  g_rtpRunning = 0;
  mHAL_api_activateQos(nullptr);
  EXPECT_FALSE(m_pendingQosActivation.load());
  EXPECT_EQ(m_qosState.load(), 0);
  // 44 and not 40: the activation takes the value current at that moment, so the last change made
  // during the call wins. 44 << 2 is 176.
  EXPECT_EQ(RasTos(), 44 << 2);
  merrow_test::ClearSyslogLines();
  mHAL_api_activateQos(nullptr);
  EXPECT_TRUE(merrow_test::Logged("mHAL_api_activateQos: no pending activation"));
}

TEST_F(RasQos, BestEffortDscpAndRtcpSettingsGoToTheQosTask) {
  H225eQoSParameterValue bbe = Param(H225ebbe_chosen);
  bbe.bit_mask = H225elayer3param_present;
  // Six bits are kept here too: 70 is 64 + 6, so the QoS task is told 6.
  bbe.layer3param = 70;
  H225eQoSParameterValue rtcp = Param(H225eaudio_chosen);
  rtcp.bit_mask = H225ertcpParameters_present;
  rtcp.rtcpParameters.bit_mask = H225ertcpControl_present | H225ertcpMonitor_present |
                                 H225ertcpFlowrate_present;
  rtcp.rtcpParameters.rtcpControl = true;
  rtcp.rtcpParameters.rtcpMonitor.ip.length = 4;
  const uint8_t monitor[4] = {10, 1, 2, 3};
  std::memcpy(rtcp.rtcpParameters.rtcpMonitor.ip.value, monitor, 4);
  rtcp.rtcpParameters.rtcpMonitor.port = 5005;
  rtcp.rtcpParameters.rtcpFlowrate = 9;
  // Has the RTCP block present but nothing set inside it. It still yields a message, whose flags
  // hold kQosCfgRtcpParameters alone.
  H225eQoSParameterValue plain = Param(H225econtrol_chosen);
  plain.bit_mask = H225ertcpParameters_present;
  ASSERT_EQ(Parse({bbe, rtcp, plain}), 0);

  auto qos = Queued(5);
  // One message per parameter, in the order of the list, so m[0], m[1] and m[2] belong to bbe,
  // rtcp and plain.
  ASSERT_EQ(qos.size(), 3u);
  mQOS_ConfigMsg m[3];
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(qos[i].size(), sizeof(mQOS_ConfigMsg));
    std::memcpy(&m[i], qos[i].data(), sizeof m[i]);
    EXPECT_EQ(m[i].hdr.type, static_cast<uint32_t>(mtQOS));
    EXPECT_EQ(m[i].hdr.subType, static_cast<uint32_t>(stQOSCONFIG));
  }
  EXPECT_EQ(m[0].flags, kQosCfgBestEffortDscp);
  EXPECT_EQ(m[0].bestEffortDscp, 6u);
  EXPECT_EQ(m[1].flags, kQosCfgRtcpParameters | kQosCfgRtcpControl | kQosCfgRtcpMonitor |
                            kQosCfgRtcpFlowrate);
  EXPECT_EQ(m[1].rtcpControl, 1);
  EXPECT_EQ(m[1].monitorPresent, 1);
  EXPECT_EQ(m[1].monitorIp, 10u + 256u * 1 + 65536u * 2 + 16777216u * 3);
  EXPECT_EQ(m[1].monitorPort, 5005);
  EXPECT_EQ(m[1].rtcpFlowrate, 9u);
  EXPECT_EQ(m[2].flags, kQosCfgRtcpParameters);
  EXPECT_EQ(m[2].monitorPresent, 0);
  // Neither changes the local values.
  EXPECT_EQ(Local().dscpSignal, 26);
}

}  // namespace

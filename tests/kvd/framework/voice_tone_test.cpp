// The tone engine in the phone stack: a DTMF key generated towards the
// network travels as RFC 2833 events (read by tshark's rtpevent) while
// voice pauses, or in band inside the coded speech; relayed events from the
// network sound in the played frames. spandsp's receiver decodes the digits.
#include <gtest/gtest.h>

extern "C" {
#include <spandsp.h>
}

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "kvd/framework/knl/knl.h"
#include "kvd/framework/ldx/ldx_socket.h"
#include "kvd/framework/pte/pte.h"
#include "kvd/framework/rtp/rtp_pkt.h"
#include "kvd/framework/services/services.h"
#include "kvd/framework/swb/swb.h"
#include "kvd/framework/vhd/vhd.h"
#include "kvd/xchg_common/bos/LinuxKernel/xchgAssert.h"
#include "platform/kernel/klock.h"
#include "platform/kernel/ktasklet.h"
#include "tests/support/run_tool.h"
#include "tests/support/speech_signal.h"
#include "tests/support/temp_root.h"
#include "tests/support/udp_pcap.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct HostMsg {
  uint16_t header, op1, op2;
  uint32_t kind;
  Bytes data;
};
// Filled by Host and read by the tests. Ingress empties it before each tick, so afterwards it
// holds only the last tick's messages; a test that never calls Ingress sees everything since
// SetUp.
std::vector<HostMsg> gHost;
std::vector<std::string> gAsserts;

// Takes ownership of the message: what the tests need is copied into a HostMsg first, because the
// external data must not be read once the message is freed at the end.
void Host(uint16_t, LDX_SOCKET_MSG* msg) {
  HostMsg m{msg->msg.std.header, msg->msg.std.op1, msg->msg.std.op2, LDX_MsgDataKind(msg), {}};
  if ((msg->msgFlags & LDX_MsgFlagExtData) != 0 && msg->msg.ext.bufp != nullptr) {
    const auto* b = static_cast<const uint8_t*>(msg->msg.ext.bufp);
    m.data.assign(b, b + msg->msg.ext.len);
  }
  gHost.push_back(std::move(m));
  LDX_FreeSocketMsg_Unprotected(msg);
}
int NoTake(uint16_t, LDX_SOCKET_MSG*) { return 0; }
void RecordAssert(const char* expr, const char*, int) { gAsserts.emplace_back(expr); }

int16_t Ulaw(uint8_t u) { return ulaw_to_linear(u); }

// Runs the whole signal through a fresh receiver in one call. The buffer starts zeroed and one
// byte is held back, so the result is terminated. Comparing it with a one-digit string also
// catches a tone broken in two, which would decode as "77" instead of "7".
std::string Decode(const std::vector<int16_t>& pcm) {
  dtmf_rx_state_t* rx = dtmf_rx_init(nullptr, nullptr, nullptr);
  dtmf_rx(rx, pcm.data(), static_cast<int>(pcm.size()));
  char digits[64] = {};
  dtmf_rx_get(rx, digits, sizeof digits - 1);
  dtmf_rx_free(rx);
  return digits;
}

// Row and column frequencies in Hz, indexed by event code: 0 to 9 are the digits, 10 is star, 11
// is pound, 12 to 15 are A to D. Key 5 is kRow[5] = 770 with kCol[5] = 1336.
constexpr int kRow[16] = {941, 697, 697, 697, 770, 770, 770, 852, 852, 852, 941, 941, 697, 770, 852, 941};
constexpr int kCol[16] = {1336, 1209, 1336, 1477, 1209, 1336, 1477, 1209, 1336, 1477, 1209, 1477, 1633, 1633, 1633, 1633};

class VoiceTone : public ::testing::Test {
 protected:
  void SetUp() override {
    gHost.clear();
    gAsserts.clear();
    // Installed before the modules start, so an assertion raised during their initialisation is
    // recorded too and fails the test in TearDown.
    xchgAssertSetHandler(RecordAssert);
    LDX_SetHostCallback(Host);
    KNL_Init();
    SWB_Init();
    VHD_Init(NoTake);
    LDX_InitMemory();
    // kA is the phone under test; kSink only serves as the far end that collects what kA plays.
    for (uint16_t h : {kA, kSink}) ASSERT_EQ(VHD_OpenInstance(h, VHD_TYPE_PHONE), 1);
  }
  void TearDown() override {
    for (VHD_INSTANCE& inst : VHD_gInstance) {
      // Slots without a socket hold no open instance and have no handle to close.
      if (inst.socket == nullptr) continue;
      unsigned long flags;
      local_irq_save(flags);
      VHD_CloseInstance(inst.socket->handle);
      local_irq_restore(flags);
    }
    // The streamed text is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(gAsserts.empty()) << gAsserts.front();
    tasklet_kill(&KNL_gTasklet);
    xchgAssertSetHandler(nullptr);
  }
  // Calls the service's message function directly on the test's thread, past the socket's queues,
  // and returns its result; the response is dropped. With data the message takes the external form
  // and op1 and op2 are ignored. The service must exist on kA, since srv is used unchecked.
  static int Cmd(uint16_t srvId, uint16_t cmd, uint16_t op1, uint16_t op2, const void* data = nullptr,
                 uint16_t len = 0) {
    LDX_SOCKET* s = VHD_GetInstance(kA)->socket;
    LDX_SERVICE* srv = LDX_FindServiceById(s, srvId);
    LDX_SOCKET_MSG msg{};
    if (data != nullptr) {
      msg.msg.ext.header = cmd;
      msg.msg.ext.bufp = const_cast<void*>(data);
      msg.msg.ext.len = len;
      msg.msgFlags = LDX_MsgFlagExtData;
    } else {
      msg.msg.std = {cmd, op1, op2, 0};
    }
    LDX_SOCKET_MSG rsp{};
    // The socket layer's dispatch is bypassed here, so the current socket and service are set by
    // hand for the call and cleared after it, leaving no stale context for the next thread run.
    LDX_gSocketContext.curSocket = s;
    LDX_gSocketContext.curService = srv;
    const int r = srv->arc->msgFn(srv->serviceData, &msg, &rsp);
    LDX_gSocketContext.curSocket = nullptr;
    LDX_gSocketContext.curService = nullptr;
    return r;
  }
  // A DTMF key for ms on the ingress generator, as the driver sends it.
  static int Dtmf(int digit, int ms) {
    // Words not set below stay 0. Dtmf(5, 100) gives w[3] = 770, w[4] = 1336 and 100 in both w[12]
    // and w[17]; digit must be 0 to 15, as it indexes the tables unchecked.
    uint16_t w[18] = {};
    w[1] = 0x02;  // generator 0, towards the network
    w[2] = 2;     // sine, two components
    w[3] = static_cast<uint16_t>(kRow[digit]);
    w[4] = static_cast<uint16_t>(kCol[digit]);
    w[7] = 14092;
    w[8] = 17740;
    w[12] = static_cast<uint16_t>(ms);
    w[13] = 1;
    w[14] = 0x41;  // on, last
    w[16] = 3;     // both components
    w[17] = static_cast<uint16_t>(ms);
    return Cmd(SRV_ID_PTE, PTE_CMD_TONE_EXT, 0, 0, w, sizeof w);
  }
  // An ASSERT here leaves only this helper, not the calling test, which then carries on with voice
  // not started.
  void StartVoice() {
    ASSERT_EQ(Cmd(SRV_ID_RTP, 0x680, 1, 0), 0);
    ASSERT_EQ(Cmd(SRV_ID_CODEC, 0x2B0, 1, 0), 0);
    ASSERT_EQ(Cmd(SRV_ID_CODEC, 0x281, 0, 160), 0);  // mu-law, 20 ms
    ASSERT_EQ(Cmd(SRV_ID_CODEC, 0x280, 1, 0), 0);
  }
  // Ingress ticks of silence from the microphone; the RTP packets sent
  // (and the tick of each).
  std::vector<Bytes> Ingress(int ticks, std::vector<int>* at = nullptr) {
    std::vector<Bytes> out;
    for (int t = 0; t < ticks; ++t) {
      int16_t block[80] = {};
      // EXPECT instead of ASSERT because the function returns a value, and ASSERT can only be used
      // where the function returns void.
      EXPECT_EQ(LDX_QueueExtIbdMsg(kA, 0, block, sizeof block, LDX_DATA_NB_AUDIO, LDX_MsgFlagIngressData, 0x10), 0);
      gHost.clear();
      VHD_IngressThread(VHD_GetInstance(kA));
      for (const HostMsg& m : gHost) {
        if (m.kind != LDX_DATA_RTP) continue;
        out.push_back(m.data);
        if (at != nullptr) at->push_back(t);
      }
    }
    return out;
  }
  // One row per packet, with columns 0 payload type, 1 marker, 2 RTP timestamp, 3 event, 4 end
  // flag, 5 duration, 6 malformed, 7 expert severity. Port 5004 and payload type 101 are mapped by
  // hand, since nothing in the capture tells tshark what they carry.
  static std::vector<std::vector<std::string>> Tshark(const std::vector<Bytes>& pkts) {
    handset_testing::TempDir dir("voice-tone");
    EXPECT_TRUE(dir.ok());
    handset_testing::UdpPcap cap;
    uint32_t t = 0;
    // Capture times advance by a fixed step per packet and do not follow the ticks; the tests
    // judge by RTP timestamps and durations instead.
    for (const Bytes& p : pkts) cap.Add(5004, p, t += 20000);
    const std::string path = dir.path() + "/tone.pcap";
    EXPECT_TRUE(handset_testing::WriteRaw(path, cap.bytes().data(), cap.bytes().size()));
    return handset_testing::Rows(handset_testing::RunTool(
        dir.path(), {"tshark", "-r", path, "-d", "udp.port==5004,rtp", "-d", "rtp.pt==101,rtpevent", "-T", "fields",
                     "-E", "separator=/t", "-e", "rtp.p_type", "-e", "rtp.marker", "-e", "rtp.timestamp", "-e",
                     "rtpevent.event_id", "-e", "rtpevent.end_of_event", "-e", "rtpevent.duration", "-e",
                     "_ws.malformed", "-e", "_ws.expert.severity"}));
  }
  static constexpr uint16_t kA = 0x50, kSink = 0x51;
};

// Relay on: the key leaves as telephone events (start with the marker,
// growing durations, three identical end packets) while voice pauses;
// voice comes back after the tone.
TEST_F(VoiceTone, AGeneratedKeyIsRelayedAsTelephoneEvents) {
  StartVoice();
  // Events as 101: 95 with the marker reads as RTCP to tshark (RFC 5761).
  ASSERT_EQ(Cmd(SRV_ID_RTP, 0x6B4, 6, 101), 0);
  ASSERT_EQ(Cmd(SRV_ID_PTE, PTE_CMD_RELAY, 1, 0x10), 0);
  Ingress(10);
  ASSERT_EQ(Dtmf(5, 100), 0);
  const std::vector<Bytes> pkts = Ingress(40);
  const auto rows = Tshark(pkts);
  // Row r must be packet r for the order checks below. A tool that failed and gave no rows stops
  // the test here.
  ASSERT_EQ(rows.size(), pkts.size());
  // A row may have fewer cells than columns; a missing cell reads as empty instead of being
  // indexed past the end.
  auto cell = [&](size_t r, size_t c) { return c < rows[r].size() ? rows[r][c] : std::string(); };
  std::vector<size_t> events, ends;
  size_t lastEvent = 0;
  for (size_t r = 0; r < rows.size(); ++r) {
    EXPECT_EQ(cell(r, 6), "") << "malformed, row " << r;
    if (cell(r, 0) != "101") continue;
    events.push_back(r);
    lastEvent = r;
    EXPECT_EQ(cell(r, 3), "5");
    if (cell(r, 4) == "1") ends.push_back(r);
  }
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(cell(events[0], 1), "1") << "the first packet of the event is marked";
  for (size_t k = 1; k < events.size(); ++k) {
    EXPECT_EQ(cell(events[k], 1), "0");
    EXPECT_EQ(cell(events[k], 2), cell(events[0], 2)) << "one start timestamp";
  }
  ASSERT_EQ(ends.size(), 3u);
  // Durations count 8 kHz timestamp units: 400 / 8 = 50 ms and 800 / 8 = 100 ms.
  EXPECT_GE(std::stoi(cell(ends[0], 5)), 400) << "at least 50 ms";
  EXPECT_LE(std::stoi(cell(ends[0], 5)), 800) << "the key lasts 100 ms";
  EXPECT_EQ(cell(ends[1], 5), cell(ends[0], 5));
  EXPECT_EQ(cell(ends[2], 5), cell(ends[0], 5));
  // No voice while the key is relayed; voice after it.
  for (size_t r = events[0]; r < ends[0]; ++r) EXPECT_EQ(cell(r, 0), "101") << r;
  bool voiceAfter = false;
  for (size_t r = lastEvent + 1; r < rows.size(); ++r) voiceAfter |= cell(r, 0) == "0";
  EXPECT_TRUE(voiceAfter);
}

// The end's two copies follow it one at a time, each in a tick that sends
// nothing else.
TEST_F(VoiceTone, EndCopiesGoInTicksOfTheirOwn) {
  StartVoice();
  ASSERT_EQ(Cmd(SRV_ID_RTP, 0x6B4, 6, 101), 0);
  ASSERT_EQ(Cmd(SRV_ID_PTE, PTE_CMD_RELAY, 1, 0x10), 0);
  Ingress(4);
  ASSERT_EQ(Dtmf(3, 60), 0);
  std::vector<int> at;
  const std::vector<Bytes> pkts = Ingress(40, &at);
  std::vector<int> ends;
  for (size_t i = 0; i < pkts.size(); ++i) {
    RTP_HDR_INFO info{};
    ASSERT_EQ(rtpParseHeader(pkts[i].data(), static_cast<int>(pkts[i].size()), &info), 0);
    // The second byte of the event payload carries the end flag in its top bit, above the volume.
    // Since at is parallel to pkts, at[i] gives the tick that sent this end packet.
    if (info.payloadType == 101 && (pkts[i][RTP_HDR_BYTES + 1] & 0x80) != 0) ends.push_back(at[i]);
  }
  ASSERT_EQ(ends.size(), 3u);
  EXPECT_LT(ends[0], ends[1]);
  EXPECT_LT(ends[1], ends[2]);
  // The list at has one entry for each packet of any type, so a count of 1 means the end copy was
  // the tick's only packet.
  for (int e : {ends[1], ends[2]}) EXPECT_EQ(std::count(at.begin(), at.end(), e), 1) << "alone in its tick";
}

// Relay off: the key sounds in band inside the coded speech.
TEST_F(VoiceTone, AGeneratedKeySoundsInBandWithoutRelay) {
  StartVoice();
  Ingress(5);
  ASSERT_EQ(Dtmf(1, 120), 0);
  // 30 ticks are 300 ms, enough for the 120 ms key and for silence after it.
  const std::vector<Bytes> pkts = Ingress(30);
  std::vector<int16_t> pcm;
  for (const Bytes& p : pkts) {
    RTP_HDR_INFO info{};
    ASSERT_EQ(rtpParseHeader(p.data(), static_cast<int>(p.size()), &info), 0);
    ASSERT_EQ(info.payloadType, 0);
    // One mu-law byte is one sample. The payloads are joined in sending order, so the decoder
    // hears an unbroken signal.
    for (size_t i = RTP_HDR_BYTES; i < p.size(); ++i) pcm.push_back(Ulaw(p[i]));
  }
  EXPECT_EQ(Decode(pcm), "1");
}

// Relayed events from the network: the digit sounds in the played frames,
// voice before and after it is decoded.
TEST_F(VoiceTone, RelayedEventsSoundInThePlayedFrames) {
  StartVoice();
  ASSERT_EQ(Cmd(SRV_ID_PTE, PTE_CMD_RELAY, 1, 0x10), 0);
  const SWB_PORT src = SWB_MakePort(kA, SWB_DIR_EGRESS), dst = SWB_MakePort(kSink, SWB_DIR_EGRESS);
  {
    unsigned long flags;
    local_irq_save(flags);
    ASSERT_EQ(SWB_ConnectSimplex(&src, &dst), 1);
    local_irq_restore(flags);
  }
  // The frames kA plays arrive here. No thread is run for kSink, so they wait until the test takes
  // them out.
  LDX_MEDQ* sinkQ = VHD_GetInstance(kSink)->socket->ingressMedq;
  std::vector<int16_t> heard;
  uint16_t seq = 100;
  uint32_t ts = 8000;
  // The sequence number advances with every packet, end copies included, while the timestamp is
  // the caller's, so that all packets of one event can share theirs. The payload must fit in 160
  // bytes.
  auto send = [&](int pt, int marker, uint32_t t, const uint8_t* payload, int len) {
    uint8_t pkt[RTP_HDR_BYTES + 160];
    rtpBuildHeader(pkt, RTP_HDR_BYTES, marker, pt, seq++, t, 0xFEED0001);
    memcpy(pkt + RTP_HDR_BYTES, payload, static_cast<size_t>(len));
    ASSERT_EQ(LDX_QueueExtIbdMsg(kA, 0, pkt, static_cast<uint16_t>(RTP_HDR_BYTES + len), LDX_DATA_RTP,
                                 LDX_MsgFlagEgressData, 0),
              0);
  };
  int tick = 0;
  auto run = [&](int ticks) {
    for (int k = 0; k < ticks; ++k, ++tick) {
      VHD_EgressThread(VHD_GetInstance(kA));
      unsigned long flags;
      local_irq_save(flags);
      // Emptied after every tick so the frames do not pile up in the queue. The dequeue and free
      // calls are the unprotected ones, hence interrupts off around the loop.
      while (sinkQ->normal.count > 0) {
        auto* m = static_cast<LDX_SOCKET_MSG*>(MEM_QueueDeqNotEmpty_Unprotected(&sinkQ->normal));
        const auto* s = static_cast<const int16_t*>(m->msg.ext.bufp);
        heard.insert(heard.end(), s, s + 80);
        LDX_FreeSocketMsg_Unprotected(m);
      }
      local_irq_restore(flags);
    }
  };
  uint8_t quiet[160];
  // 0xFF is the zero level in mu-law, so the voice packets are silent and a tone in heard can only
  // come from the events.
  memset(quiet, 0xFF, sizeof quiet);
  // 160 samples per packet and two 10 ms ticks each keep sending and playing at the same pace. The
  // timestamp runs from 8000 to 9600, where the event then starts.
  for (int k = 0; k < 10; ++k, ts += 160) {
    send(0, k == 0, ts, quiet, 160);
    run(2);
  }
  // Digit 7 for 120 ms, then its three end packets.
  const uint32_t evTs = ts;
  for (int k = 1; k <= 6; ++k) {
    uint8_t e[RTP_EVENT_BYTES];
    rtpEventBuild(e, RTP_EVENT{7, 0, 10, static_cast<uint16_t>(160 * k)});
    // Payload type 95 can stay here, as these packets do not pass through tshark. Durations grow
    // 160, 320 up to 960, which is 120 ms, and only the first packet has the marker.
    send(95, k == 1, evTs, e, sizeof e);
    run(2);
  }
  // All three ends are queued before the next tick and repeat duration 960. They must not start
  // the digit again, or the decoder would report it more than once.
  for (int k = 0; k < 3; ++k) {
    uint8_t e[RTP_EVENT_BYTES];
    rtpEventBuild(e, RTP_EVENT{7, 1, 10, 960});
    send(95, 0, evTs, e, sizeof e);
  }
  run(2);
  ts = evTs + 960;
  // Half a second of silent voice after the event gives the tone time to play out and end.
  for (int k = 0; k < 25; ++k, ts += 160) {
    send(0, 0, ts, quiet, 160);
    run(2);
  }
  EXPECT_EQ(Decode(heard), "7");
  bool sounding = false;
  for (const HostMsg& m : gHost) sounding |= m.header == PTE_EVT_RELAY_DIGIT && m.op2 == 7;
  EXPECT_TRUE(sounding) << "the host hears that the digit sounds";
}

}  // namespace

// The phone stack's voice services in the framework: microphone blocks mixed
// by the conference service, published by the PCM service, coded by the
// codec service and sent as RTP; coded packets decoded back into blocks the
// conference service sends through the switchboard.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "kvd/framework/knl/knl.h"
#include "kvd/framework/ldx/ldx_socket.h"
#include "kvd/framework/netsrv/packetize.h"
#include "kvd/framework/pve/pve_codec.h"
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

struct HostMsg {
  uint16_t header;
  uint16_t op1;
  uint16_t op2;
  uint32_t kind;
  std::vector<uint8_t> data;
};
std::vector<HostMsg> gHost;
std::vector<std::string> gAsserts;

void Host(uint16_t, LDX_SOCKET_MSG* msg) {
  HostMsg m{msg->msg.std.header, msg->msg.std.op1, msg->msg.std.op2, LDX_MsgDataKind(msg), {}};
  if ((msg->msgFlags & LDX_MsgFlagExtData) != 0 && msg->msg.ext.bufp != nullptr) {
    const auto* b = static_cast<const uint8_t*>(msg->msg.ext.bufp);
    m.data.assign(b, b + msg->msg.ext.len);
    m.op1 = m.op2 = 0;
  }
  gHost.push_back(std::move(m));
  LDX_FreeSocketMsg_Unprotected(msg);
}
int NoTake(uint16_t, LDX_SOCKET_MSG*) { return 0; }
void RecordAssert(const char* expr, const char*, int) { gAsserts.emplace_back(expr); }

// G.711 mu-law expansion (ITU-T G.711), independent of the codec kit.
int16_t Ulaw(uint8_t u) {
  u = static_cast<uint8_t>(~u);
  const int t = ((u & 0x0F) << 3) + 0x84;
  const int v = (t << ((u & 0x70) >> 4)) - 0x84;
  return static_cast<int16_t>((u & 0x80) ? -v : v);
}

double SnrDb(const std::vector<int16_t>& ref, const std::vector<int16_t>& got) {
  double s = 0, n = 0;
  for (size_t i = 0; i < ref.size() && i < got.size(); ++i) {
    s += static_cast<double>(ref[i]) * ref[i];
    const double d = static_cast<double>(ref[i]) - got[i];
    n += d * d;
  }
  return 10.0 * std::log10(s / (n + 1e-9));
}

std::vector<int16_t> Tone(size_t n, double hz, double amp) {
  std::vector<int16_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<int16_t>(amp * std::sin(2 * M_PI * hz * static_cast<double>(i) / 8000.0));
  return v;
}

class VoiceServices : public ::testing::Test {
 protected:
  void SetUp() override {
    gHost.clear();
    gAsserts.clear();
    xchgAssertSetHandler(RecordAssert);
    LDX_SetHostCallback(Host);
    KNL_Init();
    SWB_Init();
    VHD_Init(NoTake);
    LDX_InitMemory();
    freeMsgs_ = LDX_NumFreeMsgs();
    ASSERT_EQ(VHD_OpenInstance(kPhone, VHD_TYPE_PHONE), 1);
    ASSERT_EQ(VHD_OpenInstance(kSink, VHD_TYPE_PHONE), 1);
    // The codec's events straight to the host, as on a stack without a
    // network service.
    LDX_FindServiceById(VHD_GetInstance(kPhone)->socket, SRV_ID_CODEC)->evtDstId = LDX_EVTDST_HOST;
  }
  void TearDown() override {
    for (VHD_INSTANCE& inst : VHD_gInstance) {
      if (inst.socket == nullptr) continue;
      unsigned long flags;
      local_irq_save(flags);
      VHD_CloseInstance(inst.socket->handle);
      local_irq_restore(flags);
    }
    EXPECT_EQ(LDX_NumFreeMsgs(), freeMsgs_) << "message blocks lost";
    EXPECT_TRUE(gAsserts.empty()) << gAsserts.front();
    tasklet_kill(&KNL_gTasklet);
    xchgAssertSetHandler(nullptr);
  }
  // A command to the phone's codec service, as its thread runs it.
  int Codec(uint16_t cmd, uint16_t op1, uint16_t op2) { return Srv(SRV_ID_CODEC, cmd, op1, op2); }
  int Srv(uint16_t id, uint16_t cmd, uint16_t op1, uint16_t op2) {
    LDX_SOCKET* s = VHD_GetInstance(kPhone)->socket;
    LDX_SERVICE* srv = LDX_FindServiceById(s, id);
    LDX_SOCKET_MSG msg{};
    msg.msg.std = {cmd, op1, op2, 0};
    LDX_SOCKET_MSG rsp{};
    LDX_gSocketContext.curSocket = s;
    LDX_gSocketContext.curService = srv;
    const int r = srv->arc->msgFn(srv->serviceData, &msg, &rsp);
    LDX_gSocketContext.curSocket = nullptr;
    LDX_gSocketContext.curService = nullptr;
    return r;
  }
  std::vector<HostMsg> Packets() const {
    std::vector<HostMsg> v;
    for (const HostMsg& m : gHost) {
      if (m.kind == LDX_DATA_RTP) v.push_back(m);
    }
    return v;
  }
  static constexpr uint16_t kPhone = 0x50, kSink = 0x51;
  uint32_t freeMsgs_ = 0;
};

TEST_F(VoiceServices, MicrophoneBlocksBecomeG711Packets) {
  ASSERT_EQ(Srv(SRV_ID_RTP, 0x680, 1, 0), 0);
  ASSERT_EQ(Codec(0x2B0, 1, 0), 0);
  ASSERT_EQ(Codec(0x281, 0, 160), 0);  // mu-law, 20 ms packets
  ASSERT_EQ(Codec(0x280, 1, 0), 0);
  // Two sources in the same frame are mixed: their sum is what is coded.
  const std::vector<int16_t> a = Tone(1600, 440, 6000), b = Tone(1600, 1010, 4000);
  VHD_INSTANCE* inst = VHD_GetInstance(kPhone);
  for (size_t at = 0; at < a.size(); at += 80) {
    ASSERT_EQ(LDX_QueueExtIbdMsg(kPhone, 0, a.data() + at, 160, LDX_DATA_NB_AUDIO, LDX_MsgFlagIngressData, 0x10), 0);
    ASSERT_EQ(LDX_QueueExtIbdMsg(kPhone, 0, b.data() + at, 160, LDX_DATA_NB_AUDIO, LDX_MsgFlagIngressData, 0x11), 0);
    VHD_IngressThread(inst);
  }
  const std::vector<HostMsg> pkts = Packets();
  ASSERT_GE(pkts.size(), 9u);
  std::vector<int16_t> decoded;
  for (const HostMsg& p : pkts) {
    ASSERT_EQ(p.data.size(), 160u + RTP_HDR_BYTES);
    RTP_HDR_INFO info{};
    ASSERT_EQ(rtpParseHeader(p.data.data(), static_cast<int>(p.data.size()), &info), 0);
    EXPECT_EQ(info.payloadType, 0);
    for (int i = 0; i < 160; ++i) decoded.push_back(Ulaw(p.data[RTP_HDR_BYTES + static_cast<size_t>(i)]));
  }
  std::vector<int16_t> sum(a.size());
  for (size_t i = 0; i < a.size(); ++i) sum[i] = static_cast<int16_t>(a[i] + b[i]);
  sum.resize(decoded.size());
  EXPECT_GT(SnrDb(sum, decoded), 30.0);
  // The codec's change went to the host as its event.
  bool changed = false;
  for (const HostMsg& m : gHost) changed |= m.header == HAPI_CODEC_RATE_CHANGE_EVT && m.op1 == 0 && m.op2 == 0;
  EXPECT_TRUE(changed);
}

// Ten sources fill the mixer's list; an eleventh is refused: its blocks are
// let go, the host hears of it once while it lasts, and the ten are mixed.
TEST_F(VoiceServices, AnEleventhConferenceSourceIsRefused) {
  ASSERT_EQ(Srv(SRV_ID_RTP, 0x680, 1, 0), 0);
  ASSERT_EQ(Codec(0x2B0, 1, 0), 0);
  ASSERT_EQ(Codec(0x281, 0, 160), 0);
  ASSERT_EQ(Codec(0x280, 1, 0), 0);
  VHD_INSTANCE* inst = VHD_GetInstance(kPhone);
  std::vector<int16_t> block(80, 300);
  for (int frame = 0; frame < 8; ++frame) {
    for (uint16_t src = 0; src < 11; ++src) {
      ASSERT_EQ(LDX_QueueExtIbdMsg(kPhone, 0, block.data(), 160, LDX_DATA_NB_AUDIO, LDX_MsgFlagIngressData,
                                   static_cast<uint16_t>(0x10 + src)),
                0);
    }
    VHD_IngressThread(inst);
  }
  int errors = 0;
  for (const HostMsg& m : gHost) {
    if (m.header != LDX_EVT_ERROR) continue;
    ++errors;
    EXPECT_EQ(m.op1, LDX_ERR_NO_SLOT);
    EXPECT_EQ(m.op2, 0x1A);
  }
  EXPECT_EQ(errors, 1);
  const std::vector<HostMsg> pkts = Packets();
  ASSERT_FALSE(pkts.empty());
  for (size_t i = RTP_HDR_BYTES; i < pkts.back().data.size(); ++i) {
    EXPECT_NEAR(Ulaw(pkts.back().data[i]), 3000, 100) << "ten sources of 300";
  }
}

// With redundancy on, each voice packet carries the payloads before it
// (as many as configured, oldest first); a start forgets them. tshark reads
// the blocks.
TEST_F(VoiceServices, VoiceIsSentWithRedundantBlocks) {
  ASSERT_EQ(Srv(SRV_ID_RTP, 0x6B4, 0, 0x0803 | 0x40), 0);
  ASSERT_EQ(Srv(SRV_ID_RTP, 0x6B4, 4, 96), 0);   // RFC 2198 type
  ASSERT_EQ(Srv(SRV_ID_RTP, 0x6B4, 458, 2), 0);  // two earlier payloads
  ASSERT_EQ(Codec(0x2B0, 1, 0), 0);
  ASSERT_EQ(Codec(0x281, 0, 160), 0);
  ASSERT_EQ(Codec(0x280, 1, 0), 0);
  const std::vector<int16_t> a = Tone(800 * 3, 440, 6000);
  VHD_INSTANCE* inst = VHD_GetInstance(kPhone);
  auto run = [&](size_t from, size_t to) {
    for (size_t at = from; at < to; at += 80) {
      ASSERT_EQ(LDX_QueueExtIbdMsg(kPhone, 0, a.data() + at, 160, LDX_DATA_NB_AUDIO, LDX_MsgFlagIngressData, 0x10), 0);
      VHD_IngressThread(inst);
    }
  };
  ASSERT_EQ(Srv(SRV_ID_RTP, 0x680, 1, 0), 0);
  run(0, 800);
  const size_t firstRun = Packets().size();
  ASSERT_EQ(Srv(SRV_ID_RTP, 0x680, 1, 0), 0);
  run(800, a.size());
  const std::vector<HostMsg> pkts = Packets();
  ASSERT_GE(firstRun, 4u);
  ASSERT_GE(pkts.size(), firstRun + 4);

  // Own reading: the blocks, their offsets and the primary, each payload
  // equal to the plain packet it repeats.
  std::vector<std::vector<uint8_t>> primaries;
  for (size_t i = 0; i < pkts.size(); ++i) {
    SCOPED_TRACE(i);
    const size_t sinceStart = i < firstRun ? i : i - firstRun;
    RTP_HDR_INFO info{};
    ASSERT_EQ(rtpParseHeader(pkts[i].data.data(), static_cast<int>(pkts[i].data.size()), &info), 0);
    const uint8_t* pl = pkts[i].data.data() + RTP_HDR_BYTES;
    const int len = static_cast<int>(pkts[i].data.size()) - RTP_HDR_BYTES;
    if (sinceStart == 0) {
      EXPECT_EQ(info.payloadType, 0) << "nothing stored: plain";
      primaries.assign(1, std::vector<uint8_t>(pl, pl + len));
      continue;
    }
    EXPECT_EQ(info.payloadType, 96);
    RTP_RED_BLOCK b[4];
    const int n = rtpRedParse(pl, len, 2, b, 4);
    ASSERT_EQ(n, static_cast<int>(std::min<size_t>(sinceStart, 2)) + 1);
    for (int k = 0; k < n - 1; ++k) {
      EXPECT_EQ(b[k].payloadType, 0);
      EXPECT_EQ(b[k].tsOffset, 160 * (n - 1 - k));
      const std::vector<uint8_t>& earlier = primaries[primaries.size() - static_cast<size_t>(n - 1 - k)];
      EXPECT_EQ(std::vector<uint8_t>(b[k].data, b[k].data + b[k].length), earlier);
    }
    EXPECT_EQ(b[n - 1].payloadType, 0);
    primaries.emplace_back(b[n - 1].data, b[n - 1].data + b[n - 1].length);
    EXPECT_EQ(primaries.back().size(), 160u);
  }

  handset_testing::TempDir dir("voice-red");
  ASSERT_TRUE(dir.ok());
  handset_testing::UdpPcap cap;
  uint32_t t = 0;
  for (const HostMsg& p : pkts) cap.Add(5004, p.data, t += 20000);
  const std::string path = dir.path() + "/red.pcap";
  ASSERT_TRUE(handset_testing::WriteRaw(path, cap.bytes().data(), cap.bytes().size()));
  const std::string out = handset_testing::RunTool(
      dir.path(), {"tshark", "-r", path, "-d", "udp.port==5004,rtp", "-d", "rtp.pt==96,rtp_rfc2198", "-T", "fields",
                   "-E", "separator=/t", "-e", "rtp.p_type", "-e", "rtp.timestamp-offset", "-e", "rtp.block-length",
                   "-e", "_ws.malformed", "-e", "_ws.expert.severity"});
  const auto rows = handset_testing::Rows(out);
  ASSERT_EQ(rows.size(), pkts.size()) << out;
  auto cell = [&](size_t r, size_t c) { return c < rows[r].size() ? rows[r][c] : std::string(); };
  EXPECT_EQ(cell(0, 0), "0");
  EXPECT_EQ(cell(1, 0), "96,0,0");
  EXPECT_EQ(cell(1, 1), "160");
  EXPECT_EQ(cell(2, 0), "96,0,0,0");
  EXPECT_EQ(cell(2, 1), "320,160");
  EXPECT_EQ(cell(2, 2), "160,160");
  EXPECT_EQ(cell(firstRun, 0), "0");
  for (size_t r = 0; r < rows.size(); ++r) EXPECT_EQ(cell(r, 3), "") << "malformed, row " << r;
}

TEST_F(VoiceServices, CommandsAreCheckedAndUnsupportedCodecsRefused) {
  ASSERT_EQ(Codec(0x2B0, 1, 0), 0);
  EXPECT_EQ(Codec(0x2B4, 3, 0x1000), -1);   // odd offset
  EXPECT_EQ(Codec(0x2B4, 16, 0x1000), -1);  // past the record
  EXPECT_EQ(Codec(0x2B4, 2, 0x0800), 0);    // gain word
  EXPECT_EQ(Codec(0x7FF, 0, 0), -1);
  ASSERT_EQ(Codec(0x281, 9, 240), 0);  // G.723.1: no codec here
  ASSERT_EQ(Codec(0x280, 1, 0), 0);
  VHD_IngressThread(VHD_GetInstance(kPhone));
  bool refused = false;
  for (const HostMsg& m : gHost) refused |= m.header == HAPI_CODEC_EXCEPTION_EVT && m.op1 == 16 && m.op2 == 9;
  EXPECT_TRUE(refused);
  EXPECT_TRUE(Packets().empty());
  EXPECT_EQ(Srv(SRV_ID_RTP, 0x7FF, 0, 0), 3);     // unknown
  EXPECT_EQ(Srv(SRV_ID_RTP, 0x6B4, 6, 90), 1);    // telephone-event type outside 96 to 127
  EXPECT_EQ(Srv(SRV_ID_RTP, 0x6B4, 6, 101), 0);
  EXPECT_EQ(Srv(SRV_ID_RTP, 0x6B4, 463, 0), 1);   // odd offset
  EXPECT_EQ(Srv(SRV_ID_RTP, 0x683, 5, 0), 0);
  EXPECT_EQ(Srv(SRV_ID_RTP, 0x683, 6, 0), 5);     // one pending
}

TEST_F(VoiceServices, PacketsAreDecodedAndSentThroughTheSwitchboard) {
  ASSERT_EQ(Codec(0x2B0, 1, 0), 0);
  // The phone's egress output reaches the sink's ingress.
  const SWB_PORT src = SWB_MakePort(kPhone, SWB_DIR_EGRESS), dst = SWB_MakePort(kSink, SWB_DIR_EGRESS);
  {
    unsigned long flags;
    local_irq_save(flags);
    ASSERT_EQ(SWB_ConnectSimplex(&src, &dst), 1);
    local_irq_restore(flags);
  }
  const std::vector<int16_t> speech = Tone(8000, 523, 8000);
  VHD_INSTANCE* inst = VHD_GetInstance(kPhone);
  LDX_MEDQ* sinkQ = VHD_GetInstance(kSink)->socket->ingressMedq;
  std::vector<int16_t> heard;
  for (size_t t = 0; t * 80 < speech.size(); ++t) {
    if (t % 2 == 0) {
      // One 20 ms mu-law packet every other tick, coded by the test.
      PVE_PACKET rec{};
      rec.type = 0x0100;
      rec.length = 160;
      const uint32_t ts = static_cast<uint32_t>(t * 80);
      rec.tsHi = static_cast<uint16_t>(ts >> 16);
      rec.tsLo = static_cast<uint16_t>(ts);
      for (int i = 0; i < 160 && t * 80 + i < speech.size(); ++i) {
        // Nearest code by search: the test's own mu-law encoder.
        const int16_t x = speech[t * 80 + i];
        int best = 0, err = 1 << 30;
        for (int u = 0; u < 256; ++u) {
          const int e = std::abs(Ulaw(static_cast<uint8_t>(u)) - x);
          if (e < err) err = e, best = u;
        }
        rec.payload[i] = static_cast<uint8_t>(best);
      }
      ASSERT_EQ(LDX_QueueExtIbdMsg(kPhone, 0, &rec, 160 + PVE_PACKET_HDR_BYTES, LDX_DATA_VOICE_PACKET,
                                   LDX_MsgFlagEgressData, 0),
                0);
    }
    VHD_EgressThread(inst);
    unsigned long flags;
    local_irq_save(flags);
    while (sinkQ->normal.count > 0) {
      auto* m = static_cast<LDX_SOCKET_MSG*>(MEM_QueueDeqNotEmpty_Unprotected(&sinkQ->normal));
      EXPECT_EQ(LDX_MsgDataKind(m), static_cast<uint32_t>(LDX_DATA_NB_AUDIO));
      EXPECT_EQ(LDX_ExtDataHdr(m->msg.ext.bufp)->tag, kPhone);
      const auto* s = static_cast<const int16_t*>(m->msg.ext.bufp);
      heard.insert(heard.end(), s, s + 80);
      LDX_FreeSocketMsg_Unprotected(m);
    }
    local_irq_restore(flags);
  }
  ASSERT_GE(heard.size(), speech.size() / 2);
  // The jitter control's delay: the best alignment of what was heard.
  double best = -100;
  for (size_t d = 0; d < 2000 && d < heard.size(); d += 40) {
    std::vector<int16_t> got(heard.begin() + static_cast<long>(d), heard.end());
    std::vector<int16_t> ref(speech.begin(), speech.begin() + static_cast<long>(std::min(got.size(), speech.size())));
    got.resize(ref.size());
    ref.erase(ref.begin(), ref.begin() + 800);
    got.erase(got.begin(), got.begin() + 800);
    best = std::max(best, SnrDb(ref, got));
  }
  EXPECT_GT(best, 30.0);
}

// The host's mode command to the network service: voice starts the codec
// and RTP services with the voice registers (G.711 with the generic VAD,
// 20 ms), answers once the codec took its encoder, and reports the mode.
TEST_F(VoiceServices, TheModeCommandStartsVoiceThroughTheNetworkService) {
  VHD_INSTANCE* inst = VHD_GetInstance(kPhone);
  // The codec's events through the network service, as the stack has them.
  LDX_FindServiceById(inst->socket, SRV_ID_CODEC)->evtDstId = LDX_EVTDST_NETSRV;
  LDX_QueueStdObdMsg(kPhone, 0x3085, 2, 0, 0, SRV_ID_NETSRV, 7, LDX_MsgFlagSync);
  const std::vector<int16_t> a = Tone(1600, 440, 6000);
  bool answered = false, reported = false;
  for (size_t at = 0; at < a.size(); at += 80) {
    ASSERT_EQ(LDX_QueueExtIbdMsg(kPhone, 0, a.data() + at, 160, LDX_DATA_NB_AUDIO, LDX_MsgFlagIngressData, 0x10), 0);
    VHD_EgressThread(inst);
    VHD_IngressThread(inst);
    for (const HostMsg& m : gHost) {
      answered |= m.header == 0x3085;
      reported |= m.header == 0x30C2 && m.op1 == 2;
    }
  }
  EXPECT_TRUE(answered);
  EXPECT_TRUE(reported);
  const std::vector<HostMsg> pkts = Packets();
  ASSERT_GE(pkts.size(), 8u);
  RTP_HDR_INFO info{};
  ASSERT_EQ(rtpParseHeader(pkts.back().data.data(), static_cast<int>(pkts.back().data.size()), &info), 0);
  EXPECT_EQ(info.payloadType, 0);
  EXPECT_EQ(info.payloadLength, 160);
  // A second mode command for the same mode answers at once, without a report.
  gHost.clear();
  LDX_QueueStdObdMsg(kPhone, 0x3085, 2, 0, 0, SRV_ID_NETSRV, 8, LDX_MsgFlagSync);
  VHD_EgressThread(inst);
  int modeReports = 0;
  for (const HostMsg& m : gHost) modeReports += m.header == 0x30C2;
  EXPECT_EQ(modeReports, 0);
  // Back to idle: the encoder stops.
  LDX_QueueStdObdMsg(kPhone, 0x3085, 0, 0, 0, SRV_ID_NETSRV, 9, LDX_MsgFlagSync);
  for (int k = 0; k < 4; ++k) {
    VHD_EgressThread(inst);
    VHD_IngressThread(inst);
  }
  gHost.clear();
  for (size_t at = 0; at < 800; at += 80) {
    ASSERT_EQ(LDX_QueueExtIbdMsg(kPhone, 0, a.data() + at, 160, LDX_DATA_NB_AUDIO, LDX_MsgFlagIngressData, 0x10), 0);
    VHD_IngressThread(inst);
  }
  EXPECT_TRUE(Packets().empty());
}

}  // namespace

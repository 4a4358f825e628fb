// Speech between two phone devices as RTP: the microphone's blocks through
// the conference, PCM, codec and RTP services of one device, its RTP and
// RTCP handed to the other, whose RTP, codec and conference services play
// it out through the switchboard. The speech heard is compared with the
// codec alone; tshark reads the stream.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kvd/framework/knl/knl.h"
#include "kvd/framework/ldx/ldx_socket.h"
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

using Bytes = std::vector<uint8_t>;

// One message handed to the host: its data kind and a copy of its bytes, which outlives the
// message itself.
struct Out {
  uint32_t kind;
  Bytes data;
};
std::vector<Out> gOut;
std::vector<std::string> gAsserts;

// Host callback for the whole stack. It owns the message, so the bytes are copied out before the
// free. Messages without external data, such as plain events, are freed unrecorded. The handle is
// not kept, so a recorded entry does not tell which device sent it.
void Host(uint16_t, LDX_SOCKET_MSG* msg) {
  if ((msg->msgFlags & LDX_MsgFlagExtData) != 0 && msg->msg.ext.bufp != nullptr) {
    const auto* b = static_cast<const uint8_t*>(msg->msg.ext.bufp);
    gOut.push_back(Out{LDX_MsgDataKind(msg), Bytes(b, b + msg->msg.ext.len)});
  }
  LDX_FreeSocketMsg_Unprotected(msg);
}
int NoTake(uint16_t, LDX_SOCKET_MSG*) { return 0; }
void RecordAssert(const char* expr, const char*, int) { gAsserts.emplace_back(expr); }

struct Codec {
  const char* name;
  const PVE_VOCODER* v;
  int type;
  int payloadType;  // of the default map
  // Samples per encode call at 8 kHz: 40 is 5 ms, 80 is 10 ms. A 160-sample packet therefore takes
  // four or two calls.
  int frame;
  double minSnr;  // against the codec alone
};

class VoiceRtp : public ::testing::TestWithParam<Codec> {
 protected:
  void SetUp() override {
    gOut.clear();
    gAsserts.clear();
    xchgAssertSetHandler(RecordAssert);
    LDX_SetHostCallback(Host);
    KNL_Init();
    SWB_Init();
    VHD_Init(NoTake);
    LDX_InitMemory();
    for (uint16_t h : {kA, kB, kSink}) ASSERT_EQ(VHD_OpenInstance(h, VHD_TYPE_PHONE), 1);
  }
  void TearDown() override {
    for (VHD_INSTANCE& inst : VHD_gInstance) {
      if (inst.socket == nullptr) continue;
      unsigned long flags;
      local_irq_save(flags);
      VHD_CloseInstance(inst.socket->handle);
      local_irq_restore(flags);
    }
    // The streamed text is evaluated just when the check fails, so front() is not reached on an
    // empty list.
    EXPECT_TRUE(gAsserts.empty()) << gAsserts.front();
    tasklet_kill(&KNL_gTasklet);
    xchgAssertSetHandler(nullptr);
  }
  // Calls the service's handler directly on the test's thread, bypassing the message queues, and
  // returns the handler's own result. The socket context is set for the length of the call, as no
  // service thread does it here. The handle must be open and carry the service, since neither
  // lookup is checked.
  static int Cmd(uint16_t handle, uint16_t srvId, uint16_t cmd, uint16_t op1, uint16_t op2) {
    LDX_SOCKET* s = VHD_GetInstance(handle)->socket;
    LDX_SERVICE* srv = LDX_FindServiceById(s, srvId);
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

  // The codec alone: encode, decode, frame by frame.
  static std::vector<int16_t> CodecAlone(const std::vector<int16_t>& pcm) {
    const Codec& c = GetParam();
    // Static, so the state of the previous codec's run is still there; the clearing below gives
    // each run a fresh start.
    alignas(8) static unsigned char enc[4096], dec[8192];
    memset(enc, 0, sizeof enc);
    memset(dec, 0, sizeof dec);
    static uint16_t mem[1024];
    JB_PAYLOAD_STORE store;
    jbStoreInit(&store, mem, 1024, 80);
    *reinterpret_cast<JB_PAYLOAD_STORE**>(dec) = &store;
    const PVE_CONFIG cfg{0x3301, 0x1000, {0, 0, 0, 0, 0, 0x00FF}};
    c.v->encCfg(enc, &cfg, c.type, 1);
    c.v->decCfg(dec, &cfg, c.type, 1);
    std::vector<int16_t> out(pcm.size());
    // Whole frames only: samples of a partial last frame stay zero in the output.
    for (size_t i = 0; i + static_cast<size_t>(c.frame) <= pcm.size(); i += static_cast<size_t>(c.frame)) {
      uint16_t payload[80];
      int len = 0;
      c.v->encode(enc, pcm.data() + i, payload, 0, &len);
      const int block = jbStoreAlloc(&store);
      // The store holds 16-bit words, so an odd byte count is rounded up: 19 bytes copy 20, while
      // 20 stay 20.
      memcpy(jbStoreBlock(&store, block), payload, static_cast<size_t>(len + 1) / 2 * 2);
      AJC_DECINT di{};
      // The packet is described by words, not by a pointer: class in the high byte and codec type
      // in the low byte of the first, the block index in the high byte of the second. Block 3
      // gives 0x0300.
      di.pkt1 = JB_PACKET{static_cast<uint16_t>(JB_CLASS_VOICE << 8 | c.type), static_cast<uint16_t>(block << 8), 0, 0};
      di.numCurrPkt = 1;
      c.v->decode(dec, &di, out.data() + i);
    }
    if (c.type == 6) {
      tonware::g729EncodeRelease(&reinterpret_cast<PVE_G729_ENC*>(enc)->kit);
      tonware::g729DecodeRelease(&reinterpret_cast<PVE_G729_DEC*>(dec)->kit);
    }
    return out;
  }

  static constexpr uint16_t kA = 0x50, kB = 0x51, kSink = 0x52;
};

TEST_P(VoiceRtp, SpeechCrossesAsRtpWithItsCodecsQuality) {
  const Codec& c = GetParam();
  // A codes at 20 ms packets, RTCP every second; B only decodes.
  ASSERT_EQ(Cmd(kA, SRV_ID_CODEC, 0x2B0, 1, 0), 0);
  ASSERT_EQ(Cmd(kA, SRV_ID_CODEC, 0x281, static_cast<uint16_t>(c.type), 160), 0);
  ASSERT_EQ(Cmd(kA, SRV_ID_CODEC, 0x280, 1, 0), 0);
  ASSERT_EQ(Cmd(kA, SRV_ID_RTP, 0x6B4, 2, 1000), 0);
  ASSERT_EQ(Cmd(kA, SRV_ID_RTP, 0x680, 1, 0), 0);
  ASSERT_EQ(Cmd(kB, SRV_ID_CODEC, 0x2B0, 1, 0), 0);
  ASSERT_EQ(Cmd(kB, SRV_ID_RTP, 0x680, 1, 0), 0);
  // The sink's egress side as destination makes B's output arrive in the sink's ingress queue,
  // which the loop below drains.
  const SWB_PORT src = SWB_MakePort(kB, SWB_DIR_EGRESS), dst = SWB_MakePort(kSink, SWB_DIR_EGRESS);
  {
    unsigned long flags;
    local_irq_save(flags);
    ASSERT_EQ(SWB_ConnectSimplex(&src, &dst), 1);
    local_irq_restore(flags);
  }
  const std::vector<int16_t> speech = handset_testing::SpeechLike(8000, 3000);
  LDX_MEDQ* sinkQ = VHD_GetInstance(kSink)->socket->ingressMedq;
  std::vector<int16_t> heard;
  std::vector<Out> wire;
  // Runs up to 1600 samples (20 blocks, 200 ms) past the speech, feeding silence, so that speech
  // still delayed in the path gets played out.
  for (size_t at = 0; at + 80 <= speech.size() + 1600; at += 80) {
    int16_t block[80] = {};
    if (at + 80 <= speech.size()) memcpy(block, speech.data() + at, sizeof block);
    ASSERT_EQ(LDX_QueueExtIbdMsg(kA, 0, block, sizeof block, LDX_DATA_NB_AUDIO, LDX_MsgFlagIngressData, 0x10), 0);
    // Cleared right before A's thread runs, so that what B sent to the host in the previous round
    // is not taken for A's stream.
    gOut.clear();
    VHD_IngressThread(VHD_GetInstance(kA));
    for (const Out& o : gOut) {
      if (o.kind != LDX_DATA_RTP && o.kind != LDX_DATA_RTCP) continue;
      wire.push_back(o);
      ASSERT_EQ(LDX_QueueExtIbdMsg(kB, 0, o.data.data(), static_cast<uint16_t>(o.data.size()), o.kind,
                                   LDX_MsgFlagEgressData, 0),
                0);
    }
    // Runs every 10 ms block, though a voice packet arrives only about every second one.
    VHD_EgressThread(VHD_GetInstance(kB));
    unsigned long flags;
    // The dequeue and free below are the unprotected variants, so interrupts stay off around them.
    local_irq_save(flags);
    while (sinkQ->normal.count > 0) {
      auto* m = static_cast<LDX_SOCKET_MSG*>(MEM_QueueDeqNotEmpty_Unprotected(&sinkQ->normal));
      const auto* s = static_cast<const int16_t*>(m->msg.ext.bufp);
      heard.insert(heard.end(), s, s + 80);
      LDX_FreeSocketMsg_Unprotected(m);
    }
    local_irq_restore(flags);
  }
  // Taking the codec's own output as reference leaves its coding loss out of the figure; what
  // remains is the damage done by the path.
  const std::vector<int16_t> alone = CodecAlone(speech);
  const int lag = handset_testing::BestLag(alone, heard, 2400);
  const double snr = handset_testing::SnrDb(alone, heard, 800, speech.size() - 1600, lag);
  printf("%s: %.1f dB against the codec alone\n", c.name, snr);
  EXPECT_GT(snr, c.minSnr) << "lag " << lag;

  // The stream as tshark reads it.
  handset_testing::TempDir dir("voice-rtp");
  ASSERT_TRUE(dir.ok());
  handset_testing::UdpPcap cap;
  uint32_t t = 0;
  int rtcp = 0;
  for (const Out& o : wire) {
    // Ports match the tshark decode rules below. The time is a plain counter, not the send time;
    // no check reads it.
    cap.Add(o.kind == LDX_DATA_RTP ? 5004 : 5005, o.data, t += 10000);
    rtcp += o.kind == LDX_DATA_RTCP;
  }
  EXPECT_GE(rtcp, 2);
  const std::string path = dir.path() + "/stream.pcap";
  ASSERT_TRUE(handset_testing::WriteRaw(path, cap.bytes().data(), cap.bytes().size()));
  const std::string out = handset_testing::RunTool(
      dir.path(), {"tshark", "-r", path, "-d", "udp.port==5004,rtp", "-d", "udp.port==5005,rtcp", "-T", "fields",
                   "-E", "separator=/t", "-e", "rtp.seq", "-e", "rtp.timestamp", "-e", "rtp.p_type", "-e",
                   "rtcp.pt", "-e", "_ws.malformed", "-e", "_ws.expert.severity"});
  const auto rows = handset_testing::Rows(out);
  ASSERT_EQ(rows.size(), wire.size()) << out;
  // Missing trailing columns read as empty.
  auto cell = [&](size_t r, size_t k) { return k < rows[r].size() ? rows[r][k] : std::string(); };
  long prevSeq = -1, prevTs = -1;
  for (size_t r = 0; r < rows.size(); ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(cell(r, 4), "");
    if (wire[r].kind == LDX_DATA_RTCP) {
      // Eight characters are taken although the expected text has seven, so a third RTCP packet in
      // the compound ("200,202,...") fails too.
      EXPECT_EQ(cell(r, 3).substr(0, 8), "200,202");
      continue;
    }
    EXPECT_EQ(cell(r, 2), std::to_string(c.payloadType));
    const long seq = std::stol(cell(r, 0)), ts = std::stol(cell(r, 1));
    if (prevSeq >= 0) {
      // The masks carry the differences over a wrap: sequence 65535 followed by 0 gives -65535,
      // masked to 1.
      EXPECT_EQ((seq - prevSeq) & 0xFFFF, 1);
      EXPECT_EQ((ts - prevTs) & 0xFFFFFFFFL, 160);
    }
    prevSeq = seq;
    prevTs = ts;
  }
}

INSTANTIATE_TEST_SUITE_P(Codecs, VoiceRtp,
                         ::testing::Values(Codec{"G711u", &vocoder_g711_NB, 0, 0, 40, 60.0},
                                           Codec{"G726_32", &vocoder_g726, 4, 115, 40, 30.0},
                                           Codec{"G729A", &vocoder_g729, 6, 101, 80, 15.0}),
                         [](const ::testing::TestParamInfo<Codec>& i) { return std::string(i.param.name); });

}  // namespace

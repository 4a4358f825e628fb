// Speech over loopback UDP between two endpoints: the vocoder wrappers
// encode, the packetizer joins 20-ms packets, RTP carries them from
// 127.0.0.2 to 127.0.0.3 under generated loss, reordering and jitter, and
// the unpacketizer, the jitter control and the decoders play them out. The
// result is compared by SNR with the codec alone.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "kvd/framework/netsrv/packetize.h"
#include "kvd/framework/rtp/rtp_pkt.h"
#include "kvd/framework/vocoders/vocoder.h"
#include "tests/support/speech_signal.h"

namespace {

using handset_testing::SnrDb;

// One codec under test. The type is the number the vocoders and the jitter control use, while
// payloadType is what the RTP header carries; the two can differ, as with 4 and 115 for G.726.
struct Codec {
  const char* name;
  const PVE_VOCODER* v;
  int type;
  int payloadType;
  int frame;  // encoder and decoder frame, samples
  double lossySnr;  // with 3% loss, against the codec alone
};

struct Trace {
  double loss;
  int maxJitterTicks;  // each packet arrives up to this many 10-ms ticks late
};

// One packet on its way. The order is the sending position and stays fixed; the tick is the
// arrival time, 0 until the trace sets it.
struct Wire {
  int tick;
  int order;
  std::vector<uint8_t> bytes;
};

// Opens a UDP socket on the given address with port 0, so the system picks a free port, and
// reports the resulting address through out. The two-second receive timeout turns a missing
// datagram into a failed test instead of a hang. The caller closes the socket.
int Bound(const char* ip, sockaddr_in* out) {
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  inet_pton(AF_INET, ip, &a.sin_addr);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof *out;
  getsockname(fd, reinterpret_cast<sockaddr*>(out), &len);
  timeval tv{2, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return fd;
}

// Context of the packet callback. The sequence number and the packet count live here because they
// must carry on from one call to the next.
struct Sender {
  std::vector<Wire>* wire;
  uint16_t seq = 4000;
  int payloadType = 0;
  int packets = 0;
};

// Called by the packetizer for each finished packet. It adds an RTP header and stores the bytes
// instead of sending them, so loss and delay can be applied to the whole list later.
void SendPacket(void* ctx, const PVE_PACKET* rec, int) {
  auto* s = static_cast<Sender*>(ctx);
  std::vector<uint8_t> b(RTP_HDR_BYTES + rec->length);
  const uint32_t ts = static_cast<uint32_t>(rec->tsHi) << 16 | rec->tsLo;
  // The marker is set on the first packet only. The timestamp offset gives the stream a start
  // other than zero, and the receiver subtracts the same number again.
  rtpBuildHeader(b.data(), RTP_HDR_BYTES, s->packets == 0, s->payloadType, s->seq++, ts + 0x10000000u, 0xABCD0001);
  memcpy(b.data() + RTP_HDR_BYTES, rec->payload, rec->length);
  s->wire->push_back(Wire{0, s->packets++, std::move(b)});
}

class VoiceLoop : public ::testing::TestWithParam<Codec> {
 protected:
  // The codec alone: encode, decode, frame by frame.
  std::vector<int16_t> CodecAlone(const std::vector<int16_t>& pcm) {
    const Codec& c = GetParam();
    // Raw buffers serve all the codecs. The store pointer is written at the start of the
    // decoder's, so each decoder state must begin with it.
    alignas(8) unsigned char enc[512] = {}, dec[4096] = {};
    uint16_t mem[1024];
    JB_PAYLOAD_STORE store;
    jbStoreInit(&store, mem, 1024, 80);
    *reinterpret_cast<JB_PAYLOAD_STORE**>(dec) = &store;
    const PVE_CONFIG cfg{0x1301, 0x1000, {}};
    c.v->encCfg(enc, &cfg, c.type, 1);
    c.v->decCfg(dec, &cfg, c.type, 1);
    std::vector<int16_t> out(pcm.size());
    for (size_t i = 0; i + static_cast<size_t>(c.frame) <= pcm.size(); i += static_cast<size_t>(c.frame)) {
      uint16_t payload[80];
      int len = 0;
      c.v->encode(enc, pcm.data() + i, payload, 0, &len);
      const int block = jbStoreAlloc(&store);
      // Copies whole words, so an odd length is rounded up: 15 bytes copy 16.
      memcpy(jbStoreBlock(&store, block), payload, static_cast<size_t>(len + 1) / 2 * 2);
      AJC_DECINT di{};
      di.pkt1 = JB_PACKET{static_cast<uint16_t>(JB_CLASS_VOICE << 8 | c.type), static_cast<uint16_t>(block << 8), 0, 0};
      di.numCurrPkt = 1;
      c.v->decode(dec, &di, out.data() + i);
    }
    Release(enc, dec);
    return out;
  }

  // Only type 6, G.729, holds kit states that need releasing; for the other codecs the buffers can
  // simply go out of scope.
  static void Release(unsigned char* enc, unsigned char* dec) {
    if (GetParam().type == 6) {
      tonware::g729EncodeRelease(&reinterpret_cast<PVE_G729_ENC*>(enc)->kit);
      tonware::g729DecodeRelease(&reinterpret_cast<PVE_G729_DEC*>(dec)->kit);
    }
  }

  // Through packets, the network and the jitter control.
  std::vector<int16_t> OverTheNetwork(const std::vector<int16_t>& pcm, const Trace& trace, AJC_STATS* statsOut) {
    const Codec& c = GetParam();
    // Sender side.
    alignas(8) unsigned char enc[512] = {};
    const PVE_CONFIG cfg{0x1301, 0x1000, {}};
    c.v->encCfg(enc, &cfg, c.type, 1);
    std::vector<Wire> wire;
    Sender sender{&wire};
    sender.payloadType = c.payloadType;
    PVE_PACKET assembly{};
    // 160 samples at 8 kHz are a 20 ms packet, so it joins four frames of 40 samples or two of 80.
    SUPERPKT_CTL ctl{160, 0, static_cast<uint16_t>(c.frame), 1, 1, SendPacket, &sender};
    for (size_t i = 0; i + static_cast<size_t>(c.frame) <= pcm.size(); i += static_cast<size_t>(c.frame)) {
      PVE_PACKET rec{};
      uint16_t payload[80];
      int len = 0;
      c.v->encode(enc, pcm.data() + i, payload, 0, &len);
      rec.type = static_cast<uint16_t>(JB_CLASS_VOICE << 8 | c.type);
      rec.length = static_cast<uint16_t>(len);
      rec.tsHi = static_cast<uint16_t>(i >> 16);
      rec.tsLo = static_cast<uint16_t>(i);
      for (int k = 0; k < len; ++k) {
        // The encoder delivers words and the packet holds bytes: even positions take the high byte
        // of a word, odd ones the low byte.
        rec.payload[k] = static_cast<uint8_t>((k & 1) == 0 ? payload[k / 2] >> 8 : payload[k / 2]);
      }
      encoder_packetize(&assembly, &rec, &ctl);
    }
    // The trace: packet k leaves at tick 2k, arrives up to J ticks late or
    // not at all.
    std::mt19937 rng(1234);
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<Wire> arriving;
    for (Wire& w : wire) {
      if (u(rng) < trace.loss) continue;
      // Ticks are 10 ms and packets leave every second one. With a maximum of 4, packet 5 arrives
      // at tick 10 to 14 and packet 6 at 12 to 16, so they can change places.
      w.tick = 2 * w.order + static_cast<int>(u(rng) * (trace.maxJitterTicks + 1));
      arriving.push_back(w);
    }
    // The stable sort keeps packets with the same arrival tick in sending order, so reordering
    // comes from the delays alone.
    std::stable_sort(arriving.begin(), arriving.end(), [](const Wire& a, const Wire& b) { return a.tick < b.tick; });
    // Receiver side.
    sockaddr_in aAddr{}, bAddr{};
    const int a = Bound("127.0.0.2", &aAddr), b = Bound("127.0.0.3", &bAddr);
    connect(a, reinterpret_cast<sockaddr*>(&bAddr), sizeof bAddr);
    ajc_obj ajc{};
    AJC_CONFIG acfg{0, 2400, 480, 0, 0, 0x00FF};
    AJC_STATS stats{};
    AJC_STATUS status{};
    AJC_SYNC_REPORT report{};
    static uint16_t jmem[AJC_MEM_WORDS];
    ajcInit(&ajc, static_cast<uint16_t>(c.frame), &acfg, &stats, &status, jmem, AJC_MEM_WORDS, &ajcTableEntries, &report);
    ajcReset(&ajc, c.type, AJC_RESET_LAYOUT | AJC_MODE_ADAPTIVE);
    status.currentDec = static_cast<uint16_t>(c.type);
    // This decoder takes its payloads from the jitter control's own store, so released packets
    // need no copying in between.
    alignas(8) unsigned char dec[4096] = {};
    *reinterpret_cast<JB_PAYLOAD_STORE**>(dec) = &ajc.store;
    c.v->decCfg(dec, &cfg, c.type, 1);
    UNPACK_STATE ust{};
    std::vector<int16_t> out;
    size_t next = 0;
    // The speech takes one tick per 80 samples; 20 more ticks, 200 ms, let the delayed end of it
    // play out.
    const int ticks = static_cast<int>(pcm.size() / 80) + 20;
    for (int t = 0; t < ticks; ++t) {
      int sent = 0;
      for (; next < arriving.size() && arriving[next].tick == t; ++next, ++sent) {
        send(a, arriving[next].bytes.data(), arriving[next].bytes.size(), 0);
      }
      // Reads back as many datagrams as were just sent, so a packet is with the jitter control
      // before the frames of its tick are released.
      for (int k = 0; k < sent; ++k) {
        uint8_t buf[2048];
        const ssize_t n = recv(b, buf, sizeof buf, 0);
        EXPECT_GT(n, 0);
        RTP_HDR_INFO info{};
        if (n <= 0 || rtpParseHeader(buf, static_cast<int>(n), &info) != 0) continue;
        EXPECT_EQ(info.payloadType, c.payloadType);
        PVE_PACKET rec{};
        rec.type = static_cast<uint16_t>(JB_CLASS_VOICE << 8 | c.type);
        rec.length = static_cast<uint16_t>(info.payloadLength);
        // Unsigned arithmetic takes the sender's offset off again, which brings back the sample
        // position of the packet.
        const uint32_t ts = info.ts - 0x10000000u;
        rec.tsHi = static_cast<uint16_t>(ts >> 16);
        rec.tsLo = static_cast<uint16_t>(ts);
        memcpy(rec.payload, buf + info.headerLength, static_cast<size_t>(info.payloadLength));
        decoder_unpacketize(&rec, &ust, hsgpvepktsize, &ajc);
      }
      // One tick plays 80 samples: two releases for 40-sample codecs, one for G.729. The release
      // has to come before the decode, because it fills the packet information the decoder reads.
      for (int s = 0; s < 80; s += c.frame) {
        ajcControlPacketRelease(&ajc);
        std::vector<int16_t> frame(static_cast<size_t>(c.frame));
        c.v->decode(dec, &ajc.pktInfo, frame.data());
        out.insert(out.end(), frame.begin(), frame.end());
      }
    }
    close(a);
    close(b);
    unsigned char encCopy[512];
    memcpy(encCopy, enc, sizeof encCopy);
    Release(encCopy, dec);
    *statsOut = stats;
    return out;
  }
};

TEST_P(VoiceLoop, SpeechComesThroughWithItsCodecsQuality) {
  const std::vector<int16_t> pcm = handset_testing::SpeechLike(8000, 4000);
  const std::vector<int16_t> alone = CodecAlone(pcm);
  struct Case {
    const char* name;
    Trace trace;
    double minSnr;  // against the codec alone
  } cases[] = {
      {"clean, jitter within the buffer", {0.0, 3}, 40.0},
      {"3% loss and reordering", {0.03, 4}, GetParam().lossySnr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    AJC_STATS stats{};
    const std::vector<int16_t> got = OverTheNetwork(pcm, k.trace, &stats);
    // The network path adds the jitter buffer's delay, so the best shift is searched first, up to
    // 1600 samples or 200 ms.
    const int lag = handset_testing::BestLag(alone, got, 1600);
    EXPECT_GE(lag, 480);  // the jitter buffer's target
    // The comparison starts 1600 samples in and stops 1600 before the end. That skips the start-up
    // and keeps the shifted signal within the speech even at the largest lag.
    const double snr = SnrDb(alone, got, 1600, pcm.size() - 3200, lag);
    EXPECT_GT(snr, k.minSnr) << "lag " << lag;
    if (k.trace.loss == 0) {
      // Only the end of the stream runs the buffer dry.
      EXPECT_EQ(stats.w[AJC_ST_UNDERRUN], 1);
    } else {
      // These two show that the trace really caused gaps and late arrivals; without them a trace
      // that lost nothing would pass unnoticed.
      EXPECT_GT(stats.w[AJC_ST_REPEAT], 0);
      EXPECT_GT(stats.w[AJC_ST_INSERTED], 0);  // reordered arrivals
    }
  }
}

// The last number is the SNR floor under loss. It is lower for G.729, whose frames depend on
// earlier ones, so a lost packet also disturbs what follows.
INSTANTIATE_TEST_SUITE_P(Codecs, VoiceLoop,
                         ::testing::Values(Codec{"G711u", &vocoder_g711_NB, 0, 0, 40, 6.0},
                                           Codec{"G726_32", &vocoder_g726, 4, 115, 40, 6.0},
                                           Codec{"G729A", &vocoder_g729, 6, 18, 80, 3.0}),
                         [](const ::testing::TestParamInfo<Codec>& i) { return std::string(i.param.name); });

}  // namespace

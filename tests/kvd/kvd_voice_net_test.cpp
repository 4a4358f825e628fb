// Speech through the loaded driver and a peer on loopback: a WAV played
// into the microphone is coded by the stream's device, its RTP leaves on the
// call manager's socket (127.0.0.2) to a peer (127.0.0.3), which answers
// with the same speech as a stream of its own; the driver decodes it into
// the earpiece, whose recording is compared by sox with the codec alone.
// Both roads: the driver's network threads on the sockets, and user space
// carrying the packets (packet messages out, the Packet command in). tshark
// reads the stream the driver sent. The driver's tones on the stream reach
// the earpiece at their pitch.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}
#include <spandsp.h>

#include "kvd/framework/ldx/ldx_socket.h"
#include "kvd/hdsp/hdsp.h"
#include "kvd/hdsp/kvd_stream_parm.h"
#include "kvd/kvdcmd/kvdcmd.h"
#include "platform/board/clock.h"
#include "platform/dsp/audio_port.h"
#include "platform/dsp/sim_dsp.h"
#include "platform/kernel/board_side.h"
#include "platform/kernel/klock.h"
#include "tests/kvd/kvd_test_util.h"
#include "tests/support/run_tool.h"
#include "tests/support/speech_signal.h"
#include "tests/support/tone_pitch.h"
#include "tests/support/udp_pcap.h"

namespace {

using namespace kvd;
using plat::board::Clock;
using Bytes = std::vector<uint8_t>;
namespace sim = plat::dsp;

struct Codec {
  const char* name;
  int drvCodec;
  int payloadType;
  int frame;  // samples the codec alone codes at a time
  double minSnr;
};

// The codecs alone, from their libraries.
std::vector<int16_t> CodecAlone(const Codec& c, const std::vector<int16_t>& pcm) {
  std::vector<int16_t> out(pcm.size());
  if (c.drvCodec == 0) {
    for (size_t i = 0; i < pcm.size(); ++i) out[i] = ulaw_to_linear(linear_to_ulaw(pcm[i]));
  } else if (c.drvCodec == 4) {
    g726_state_t* enc = g726_init(nullptr, 32000, G726_ENCODING_LINEAR, G726_PACKING_NONE);
    g726_state_t* dec = g726_init(nullptr, 32000, G726_ENCODING_LINEAR, G726_PACKING_NONE);
    std::vector<uint8_t> codes(pcm.size());
    g726_encode(enc, codes.data(), pcm.data(), static_cast<int>(pcm.size()));
    g726_decode(dec, out.data(), codes.data(), static_cast<int>(codes.size()));
    g726_free(enc);
    g726_free(dec);
  } else {
    bcg729EncoderChannelContextStruct* enc = initBcg729EncoderChannel(0);
    bcg729DecoderChannelContextStruct* dec = initBcg729DecoderChannel();
    for (size_t i = 0; i + 80 <= pcm.size(); i += 80) {
      uint8_t bits[10];
      uint8_t len = 0;
      bcg729Encoder(enc, pcm.data() + i, bits, &len);
      bcg729Decoder(dec, bits, len, 0, 0, 0, out.data() + i);
    }
    closeBcg729EncoderChannel(enc);
    closeBcg729DecoderChannel(dec);
  }
  return out;
}

sockaddr_in Addr(const char* ip, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  inet_pton(AF_INET, ip, &a.sin_addr);
  return a;
}

int Bound(const char* ip, sockaddr_in* out) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a = Addr(ip, 0);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -1;
  socklen_t len = sizeof *out;
  getsockname(fd, reinterpret_cast<sockaddr*>(out), &len);
  return fd;
}

void Connect(int fd, const sockaddr_in& to) {
  ASSERT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
}

// One datagram, waiting at most 5 s of host time for it.
Bytes Recv(int fd) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, 5000) != 1) return {};
  uint8_t buf[2048];
  const ssize_t n = recv(fd, buf, sizeof buf, 0);
  return n > 0 ? Bytes(buf, buf + n) : Bytes();
}

// The packets the stream's device handed to the driver, by kind.
std::atomic<int> gMade[2];
int (*gDspPacket)(int, const KVD_PKT_HDR*, int) = nullptr;
int CountingDspPacket(int s, const KVD_PKT_HDR* pkt, int length) {
  if (pkt->kind == kPktKindRtp || pkt->kind == kPktKindRtcp) ++gMade[pkt->kind];
  return gDspPacket(s, pkt, length);
}

enum class Road { kNetworkThreads, kUserSpace };

class KvdVoiceNetTest : public kvd_test::KvdTest, public ::testing::WithParamInterface<std::tuple<Codec, Road>> {
 protected:
  void SetUp() override {
    KvdTest::SetUp();
    ASSERT_EQ(load_rc_, 0);
    init_ = kvd_test::Sym<void(int, void*)>("initStreamParm");
    findSocket_ = kvd_test::Sym<LDX_SOCKET*(uint16_t)>("_Z14LDX_FindSockett");
    ASSERT_NE(init_, nullptr);
    ASSERT_NE(findSocket_, nullptr);
    gMade[0] = gMade[1] = 0;
    gDspPacket = ops_.net->dspPacket;
    ops_.net->dspPacket = CountingDspPacket;
    // The call manager's sockets on 127.0.0.2, the peer's on 127.0.0.3.
    sockaddr_in a[4];
    const char* ips[4] = {"127.0.0.2", "127.0.0.2", "127.0.0.3", "127.0.0.3"};
    for (int i = 0; i < 4; ++i) ASSERT_GE(sock_[i] = Bound(ips[i], &a[i]), 0);
    for (int i = 0; i < 4; ++i) Connect(sock_[i], a[i ^ 2]);
  }
  void TearDown() override {
    if (gDspPacket != nullptr && ops_.net != nullptr) ops_.net->dspPacket = gDspPacket;
    Clock::SetVirtual(false);
    sim::MicStop();
    sim::EarpieceRecordStop();
    KvdTest::TearDown();
    for (int fd : sock_) {
      if (fd >= 0) close(fd);
    }
  }

  KVD_STREAM_PARM Record(const Codec& c, bool sockets) {
    KVD_STREAM_PARM p;
    init_(0, &p);
    p.codec = c.drvCodec;
    p.pktPeriod = 20;
    p.vadMode = 0;
    p.plcMode = 1;
    p.jitDefaults = 1;
    p.cnxMode = KVDCNXMODE_TXRX;
    p.rtcpInterval = 5000;
    p.ingressMap.count = 1;
    p.ingressMap.entry[0] = {c.drvCodec, c.payloadType};
    p.egressMap = p.ingressMap;
    if (sockets) {
      p.rtpSock = sock_[0];
      p.rtcpSock = sock_[1];
    }
    return p;
  }

  // The peer's answer: the same packet under a source of its own.
  static Bytes Answer(Bytes rtp) {
    if (rtp.size() >= 12) {
      const uint8_t ssrc[4] = {0x5E, 0xED, 0x00, 0x01};
      memcpy(rtp.data() + 8, ssrc, 4);
    }
    return rtp;
  }

  // Until the driver's receive thread has handed n packets to the stream's
  // device (they wait in its egress queue for the next frame).
  void Delivered(uint16_t vhd, uint32_t n) {
    LDX_SOCKET* s = findSocket_(vhd);
    ASSERT_NE(s, nullptr);
    for (int i = 0; i < 25000; ++i) {
      unsigned long flags;
      local_irq_save(flags);
      const uint32_t queued = s->egressMedq->normal.count + s->egressMedq->priority.count;
      local_irq_restore(flags);
      if (queued >= n) return;
      usleep(200);
    }
    FAIL() << "the answer never reached the device";
  }

  struct Out {
    int kind;
    Bytes data;
  };
  int sock_[4] = {-1, -1, -1, -1};  // RTP, RTCP of the driver; RTP, RTCP of the peer
  void (*init_)(int, void*) = nullptr;
  LDX_SOCKET* (*findSocket_)(uint16_t) = nullptr;
  std::vector<Out> wire_;  // what the driver sent, in order
  size_t answered_ = 0;
};

TEST_P(KvdVoiceNetTest, SpeechCrossesTheLoopbackWithItsCodecsQuality) {
  const Codec& c = std::get<0>(GetParam());
  const bool threads = std::get<1>(GetParam()) == Road::kNetworkThreads;
  const int fd = Open();
  ASSERT_GE(fd, 0);
  ASSERT_EQ(Startup(fd, 0, threads ? 0 : 0xA0), 0);
  // The codec is measured alone: the peer's answer is the microphone's own
  // speech, double talk to the line canceller, whose switched losses would
  // take their share.
  int32_t echoOff = 0;
  KvdDevParmArgs noEcho{0, KVDPARM_ECAN_ENABLE, reinterpret_cast<uintptr_t>(&echoOff)};
  ASSERT_EQ(Ioctl(fd, kCmdSetDevice, &noEcho), 0);
  KVD_STREAM_PARM p = Record(c, threads);
  int32_t id = -1;
  KvdCreateStreamArgs create{reinterpret_cast<uintptr_t>(&id), reinterpret_cast<uintptr_t>(&p), kMediaVoice, 0};
  ASSERT_EQ(Ioctl(fd, kCmdCreateStream, &create), 0);
  KvdDevStreamArgs attach{0, id};
  ASSERT_EQ(Ioctl(fd, kCmdAttachDevice, &attach), 0);

  // The microphone's WAV.
  handset_testing::TempDir dir("kvd-voice-net");
  ASSERT_TRUE(dir.ok());
  // Half a second of silence first: the coders reach the same state on it
  // however long they ran before.
  std::vector<int16_t> speech(4000, 0);
  const std::vector<int16_t> talk = handset_testing::SpeechLike(8000, 3000);
  speech.insert(speech.end(), talk.begin(), talk.end());
  const std::string micPath = dir.path() + "/mic.wav";
  ASSERT_TRUE(handset_testing::WriteRaw(micPath, sim::MakeWav(speech, 8000).data(), sim::MakeWav(speech, 8000).size()));
  sim::Wav wav;
  std::string err;
  {
    std::ifstream f(micPath, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    ASSERT_TRUE(sim::ParseWav(ss.str(), &wav, &err)) << err;
  }

  Clock::SetVirtual(true);
  sim::EarpieceRecordStart();
  sim::MicPlay(sim::ToMono(wav, sim::kVoiceRate));
  auto msg = std::make_unique<KVD_MSG>();
  int taken[2] = {0, 0};
  // Speech, then silence until the first report has gone (5 s, randomised
  // by at most a half).
  const int frames = 760;
  for (int f = 0; f < frames; ++f) {
    Clock::Advance(sim::kFrameNanos);
    plat::kernel::SyncIrqs();
    for (int kind : {kPktKindRtp, kPktKindRtcp}) {
      while (taken[kind] < gMade[kind]) {
        Bytes pkt;
        if (threads) {
          pkt = Recv(sock_[2 + kind]);
        } else {
          // User space takes the packet message and sends it itself.
          ASSERT_EQ(Waitmsg(fd, msg.get()), 0);
          ASSERT_EQ(msg->kind, kMsgKindPacket);
          ASSERT_EQ(msg->pkt.streamId, id);
          const int k = msg->pkt.pktKind;
          ASSERT_TRUE(k == kPktKindRtp || k == kPktKindRtcp);
          ASSERT_EQ(send(sock_[k], msg->pkt.data, static_cast<size_t>(msg->pkt.length), 0), msg->pkt.length);
          if (k != kind) {
            wire_.push_back({k, Recv(sock_[2 + k])});
            ++taken[k];
            continue;
          }
          pkt = Recv(sock_[2 + kind]);
        }
        ASSERT_FALSE(pkt.empty()) << "packet " << taken[kind] << " of kind " << kind;
        wire_.push_back({kind, pkt});
        ++taken[kind];
      }
    }
    // The peer answers each RTP packet at once, RTCP it only reads.
    uint32_t answers = 0;
    for (size_t i = answered_; i < wire_.size(); ++i) {
      if (wire_[i].kind != kPktKindRtp) continue;
      const Bytes back = Answer(wire_[i].data);
      ASSERT_EQ(send(sock_[2], back.data(), back.size(), 0), static_cast<ssize_t>(back.size()));
      ++answers;
      if (threads) continue;
      const Bytes in = Recv(sock_[0]);
      ASSERT_EQ(in, back);
      KVD_PKT_HDR hdr{kPktKindRtp, 0, reinterpret_cast<uintptr_t>(in.data())};
      KvdPacketArgs pa{id, 0, reinterpret_cast<uintptr_t>(&hdr), static_cast<int32_t>(in.size()), 0};
      ASSERT_EQ(Ioctl(fd, kCmdPacket, &pa), 0);
    }
    answered_ = wire_.size();
    if (threads && answers > 0) Delivered(prop_->streams[id].netVhd, answers);
  }
  const std::vector<int16_t> heard = sim::EarpieceRecordStop();
  Clock::SetVirtual(false);

  // The earpiece against the codec alone, aligned and scaled, by sox.
  const std::vector<int16_t> alone = CodecAlone(c, speech);
  const int lag = handset_testing::BestLag(alone, heard, 8000);
  const size_t from = 4800, n = speech.size() - 5600;
  ASSERT_GT(heard.size(), from + n + static_cast<size_t>(lag));
  std::vector<int16_t> ref(alone.begin() + from, alone.begin() + from + n);
  std::vector<int16_t> got(heard.begin() + static_cast<long>(from) + lag, heard.begin() + static_cast<long>(from + n) + lag);
  double rr = 0, rg = 0;
  for (size_t i = 0; i < n; ++i) {
    rr += static_cast<double>(ref[i]) * ref[i];
    rg += static_cast<double>(ref[i]) * got[i];
  }
  const double gain = rg / rr;
  ASSERT_GT(gain, 0.25) << "lag " << lag;
  const std::string refPath = dir.path() + "/ref.wav", earPath = dir.path() + "/ear.wav";
  ASSERT_TRUE(handset_testing::WriteRaw(refPath, sim::MakeWav(ref, 8000).data(), sim::MakeWav(ref, 8000).size()));
  ASSERT_TRUE(handset_testing::WriteRaw(earPath, sim::MakeWav(got, 8000).data(), sim::MakeWav(got, 8000).size()));
  char g[32];
  snprintf(g, sizeof g, "%.6f", gain);
  handset_testing::RunTool(dir.path(), {"sox", "-m", "-v", g, refPath, "-v", "-1", earPath, dir.path() + "/diff.wav"});
  auto rmsDb = [&](const std::string& path) {
    const std::string out = handset_testing::RunTool(dir.path(), {"sh", "-c", "sox '" + path + "' -n stats 2>&1"});
    const size_t at = out.find("RMS lev dB");
    EXPECT_NE(at, std::string::npos) << out;
    return at == std::string::npos ? 0.0 : std::stod(out.substr(at + 10));
  };
  const double snr = rmsDb(refPath) + 20 * std::log10(gain) - rmsDb(dir.path() + "/diff.wav");
  printf("%s: %.1f dB against the codec alone (lag %d, gain %.3f)\n", c.name, snr, lag, gain);
  EXPECT_GT(snr, c.minSnr);

  // The stream the driver sent, as tshark reads it.
  handset_testing::UdpPcap cap;
  uint32_t t = 0;
  int rtcp = 0;
  for (const Out& o : wire_) {
    cap.Add(o.kind == kPktKindRtp ? 5004 : 5005, o.data, t += 10000);
    rtcp += o.kind == kPktKindRtcp;
  }
  EXPECT_GE(rtcp, 1);
  const std::string path = dir.path() + "/stream.pcap";
  ASSERT_TRUE(handset_testing::WriteRaw(path, cap.bytes().data(), cap.bytes().size()));
  const std::string out = handset_testing::RunTool(
      dir.path(), {"tshark", "-r", path, "-d", "udp.port==5004,rtp", "-d", "udp.port==5005,rtcp", "-T", "fields",
                   "-E", "separator=/t", "-e", "rtp.seq", "-e", "rtp.timestamp", "-e", "rtp.p_type", "-e",
                   "rtcp.pt", "-e", "_ws.malformed", "-e", "_ws.expert.severity"});
  const auto rows = handset_testing::Rows(out);
  ASSERT_EQ(rows.size(), wire_.size()) << out;
  auto cell = [&](size_t r, size_t k) { return k < rows[r].size() ? rows[r][k] : std::string(); };
  long prevSeq = -1, prevTs = -1;
  for (size_t r = 0; r < rows.size(); ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(cell(r, 4), "");
    if (wire_[r].kind == kPktKindRtcp) {
      EXPECT_EQ(cell(r, 3).substr(0, 7), "200,202");
      continue;
    }
    EXPECT_EQ(cell(r, 2), std::to_string(c.payloadType));
    const long seq = std::stol(cell(r, 0)), ts = std::stol(cell(r, 1));
    if (prevSeq >= 0) {
      EXPECT_EQ((seq - prevSeq) & 0xFFFF, 1);
      EXPECT_EQ((ts - prevTs) & 0xFFFFFFFFL, 160);
    }
    prevSeq = seq;
    prevTs = ts;
  }
  EXPECT_EQ(plat_ioctl(fd, kvd_test::Cmd(kCmdDeleteStream, 0), static_cast<unsigned long>(id)), 0);
}

// Every key's tone and the North American call-progress tones from the
// driver's tone tables, played on the stream towards the user, in the
// earpiece at their pitch as sox's spectrum reads it.
TEST_F(KvdVoiceNetTest, TonesReachTheEarpieceAtTheirPitch) {
  struct Case {
    int signal;
    std::string name;
    double low, high;  // Hz
  };
  std::vector<Case> cases = {{KVDSIG_DIAL, "dial", 350, 440}, {KVDSIG_RINGBACK, "ringback", 440, 480},
                             {KVDSIG_BUSY, "busy", 480, 620}};
  for (int d = 0; d < 16; ++d) {
    const handset_testing::DtmfPair& k = handset_testing::kDtmfPairs[d];
    cases.push_back({KVDSIG_DTMF0 + d, std::string("key ") + k.key, k.row, k.col});
  }
  const int fd = Open();
  ASSERT_GE(fd, 0);
  ASSERT_EQ(Startup(fd, 0, 0xA0), 0);
  KVD_STREAM_PARM p = Record(Codec{"G711u", 0, 0, 40, 60.0}, false);
  int32_t id = -1;
  KvdCreateStreamArgs create{reinterpret_cast<uintptr_t>(&id), reinterpret_cast<uintptr_t>(&p), kMediaVoice, 0};
  ASSERT_EQ(Ioctl(fd, kCmdCreateStream, &create), 0);
  KvdDevStreamArgs attach{0, id};
  ASSERT_EQ(Ioctl(fd, kCmdAttachDevice, &attach), 0);
  handset_testing::TempDir dir("kvd-tone-pitch");
  ASSERT_TRUE(dir.ok());
  Clock::SetVirtual(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::EarpieceRecordStart();
    KVD_SIG_REC start{kSigOpStart, 300, 0, 0, kSigDirEgress, 0, 0, {}};
    KvdSignalStreamArgs sig{id, c.signal, reinterpret_cast<uintptr_t>(&start)};
    ASSERT_EQ(Ioctl(fd, kCmdSignalStream, &sig), 0);
    for (int f = 0; f < 40; ++f) {
      Clock::Advance(sim::kFrameNanos);
      plat::kernel::SyncIrqs();
    }
    const std::vector<int16_t> heard = sim::EarpieceRecordStop();
    // The steady part of the tone: 25 ms after its first loud sample on.
    size_t first = 0;
    while (first < heard.size() && std::abs(heard[first]) < 1000) ++first;
    ASSERT_GE(heard.size(), first + 200 + 1600) << "the tone is " << heard.size() - first << " samples";
    const std::vector<int16_t> steady(heard.begin() + static_cast<long>(first) + 200,
                                      heard.begin() + static_cast<long>(first) + 1800);
    const std::string path = dir.path() + "/tone.wav";
    const std::string wav = sim::MakeWav(steady, 8000);
    ASSERT_TRUE(handset_testing::WriteRaw(path, wav.data(), wav.size()));
    // The strongest bin of each component's band, parted at their middle.
    const std::string spectrum =
        handset_testing::RunTool(dir.path(), {"sh", "-c", "sox '" + path + "' -n stat -freq 2>&1"});
    const double mid = (c.low + c.high) / 2;
    double low = 0, high = 0, lowPower = -1, highPower = -1;
    std::istringstream lines(spectrum);
    for (std::string line; std::getline(lines, line);) {
      double hz = 0, power = 0;
      if (sscanf(line.c_str(), "%lf %lf", &hz, &power) != 2) continue;
      if (hz >= 0.9 * c.low && hz < mid && power > lowPower) lowPower = power, low = hz;
      if (hz >= mid && hz <= 1.1 * c.high && power > highPower) highPower = power, high = hz;
    }
    printf("%s: %.1f and %.1f Hz\n", c.name.c_str(), low, high);
    EXPECT_TRUE(handset_testing::WithinPitchTolerance(low, c.low)) << low;
    EXPECT_TRUE(handset_testing::WithinPitchTolerance(high, c.high)) << high;
  }
  Clock::SetVirtual(false);
  EXPECT_EQ(plat_ioctl(fd, kvd_test::Cmd(kCmdDeleteStream, 0), static_cast<unsigned long>(id)), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, KvdVoiceNetTest,
    ::testing::Combine(::testing::Values(Codec{"G711u", 0, 0, 40, 60.0}, Codec{"G726_32", 4, 2, 40, 60.0},
                                         Codec{"G729A", 7, 18, 80, 12.0}),
                       ::testing::Values(Road::kNetworkThreads, Road::kUserSpace)),
    [](const ::testing::TestParamInfo<std::tuple<Codec, Road>>& i) {
      return std::string(std::get<0>(i.param).name) +
             (std::get<1>(i.param) == Road::kNetworkThreads ? "_NetworkThreads" : "_UserSpace");
    });

}  // namespace

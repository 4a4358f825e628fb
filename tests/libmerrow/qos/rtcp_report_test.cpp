// A call's RTCP from tQos: the far end sends RTP with a chosen loss
// pattern to a receive session; the report the handset sends to the far
// end's RTCP port carries the loss figures the pattern gives, a jitter
// close to the estimator's over the send times, and the session's SDES
// items, the monitor gets the same compound with the vendor
// APP reports, the teardown's BYE follows, and tshark's RTCP dissector
// reads every packet without complaint.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "libmerrow/audio/audio_manager.h"
#include "libmerrow/audio/audio_session.h"
#include "libmerrow/audio/audio_task.h"
#include "libmerrow/audio/dsp_audio.h"
#include "libmerrow/foundation/media_qos_ops.h"
#include "libmerrow/foundation/msg_queue.h"
#include "libmerrow/foundation/udp_socket.h"
#include "libmerrow/h323/config/hal_config.h"
#include "libmerrow/h323/ras/ras_qos.h"
#include "libmerrow/h323/records/h323_records.h"
#include "libmerrow/h323/transport/hal_quality.h"
#include "libmerrow/qos/qos_events.h"
#include "libmerrow/qos/qos_task.h"
#include "libmerrow/rtcp/ntp_timestamp.h"
#include "libmerrow/rtcp/qos_config.h"
#include "platform/os/os.h"
#include "tests/libmerrow/merrow_test_support.h"
#include "tests/support/own_address.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_root.h"
#include "tests/support/udp_pcap.h"

namespace {

// The handset's address, of this test process alone: copies run side by
// side never draw each other's media ports.
const std::string kOwnAddress = handset_testing::OwnAddress();
const char* const kOwn = kOwnAddress.c_str();
constexpr const char* kFar = "127.0.0.3";

int Bound(const char* addr, int port) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, addr, &a.sin_addr);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

int PortOf(int fd) {
  sockaddr_in a{};
  socklen_t n = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  return ntohs(a.sin_port);
}

// A port of the handset's address that is free with its two neighbours:
// the session's RTP, its RTCP and its monitor socket.
int FreeOwnPorts() {
  for (int i = 0; i < 50; ++i) {
    const int first = Bound(kOwn, 0);
    if (first < 0) return -1;
    const int port = PortOf(first);
    const int second = port < 65534 ? Bound(kOwn, port + 1) : -1;
    const int third = second >= 0 ? Bound(kOwn, port + 2) : -1;
    for (int fd : {first, second, third}) {
      if (fd >= 0) close(fd);
    }
    if (third >= 0) return port;
  }
  return -1;
}

// The handset's clock, the one its NTP times read, in µs since 1970.
int64_t HandsetMicros() {
  timeval tv{};
  plat::os::GetTimeOfDay(&tv);
  return int64_t{tv.tv_sec} * 1000000 + tv.tv_usec;
}

// A time in µs since 1970 in the compact NTP form of the report blocks
// (1/65536 s).
uint32_t Middle(int64_t micros) {
  const uint64_t seconds = static_cast<uint64_t>(micros / 1000000) + kNTPUnixEpochOffset;
  const uint64_t fraction = static_cast<uint64_t>(micros % 1000000) * 65536 / 1000000;
  return static_cast<uint32_t>(seconds << 16 | fraction);
}

// From compact time `from` to `to`, in ms.
double Ms(uint32_t from, uint32_t to) { return static_cast<int32_t>(to - from) * 1000.0 / 65536; }

std::vector<uint8_t> Receive(int fd, int ms = 8000) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, ms) != 1) return {};
  std::vector<uint8_t> b(2048);
  const ssize_t n = recv(fd, b.data(), b.size(), 0);
  b.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return b;
}

std::vector<uint8_t> Rtp(uint16_t seq, uint32_t ts, uint32_t ssrc) {
  std::vector<uint8_t> p(12 + 160, 0xFF);
  p[0] = 0x80;
  p[1] = 0;  // µ-law
  p[2] = static_cast<uint8_t>(seq >> 8);
  p[3] = static_cast<uint8_t>(seq);
  for (int i = 0; i < 4; ++i) {
    p[4 + i] = static_cast<uint8_t>(ts >> (24 - 8 * i));
    p[8 + i] = static_cast<uint8_t>(ssrc >> (24 - 8 * i));
  }
  return p;
}

void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (24 - 8 * i)));
}

uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// The compound's packets: (type, offset, length in octets).
struct Part {
  int type;
  size_t at;
  size_t len;
};
std::vector<Part> Parts(const std::vector<uint8_t>& p) {
  std::vector<Part> out;
  for (size_t at = 0; at + 4 <= p.size();) {
    const size_t len = (size_t{p[at + 2]} << 8 | p[at + 3]) * 4 + 4;
    if (at + len > p.size()) return {};
    out.push_back({p[at + 1], at, len});
    at += len;
  }
  return out;
}

// A capture of the test's datagrams with their times, for tshark.
class Capture {
 public:
  void Add(const char* from, int fromPort, const char* to, int toPort, const std::vector<uint8_t>& payload,
           int64_t micros = handset_testing::TimedUdpPcap::Now()) {
    pcap_.Add(from, fromPort, to, toPort, payload, micros);
  }
  // tshark's output over the capture with these options.
  std::string Tshark(const std::vector<std::string>& options) const {
    handset_testing::TempDir dir("rtcp-tshark");
    EXPECT_TRUE(dir.ok());
    const std::string pcap = dir.path() + "/call.pcap";
    std::ofstream(pcap, std::ios::binary) << pcap_.bytes();
    std::vector<std::string> args = {"tshark", "-n", "-r", pcap};
    args.insert(args.end(), options.begin(), options.end());
    return handset_testing::RunTool(dir.path(), args);
  }

 private:
  handset_testing::TimedUdpPcap pcap_;
};

// tshark's row of `-z rtp,streams` for the one stream, split on blanks:
// ... SSRC, payload, packets, lost, "(percent)", min/mean/max delta, min/mean/max jitter.
std::vector<std::string> StreamRow(const std::string& table, const std::string& ssrc) {
  std::istringstream lines(table);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(ssrc) == std::string::npos) continue;
    std::istringstream words(line);
    std::vector<std::string> row;
    for (std::string w; words >> w;) row.push_back(w);
    return row;
  }
  return {};
}

// Calls `step` with 0, 1, 2, ... every 20 ms until stopped.
class Every20ms {
 public:
  template <class F>
  explicit Every20ms(F step)
      : thread_([this, step] {
          for (uint32_t n = 0; running_.load(); ++n) {
            step(n);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
          }
        }) {}
  ~Every20ms() { Stop(); }
  void Stop() {
    running_.store(false);
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::atomic<bool> running_{true};
  std::thread thread_;
};

// The media socket's arrival stamps (1/8 ms) of the RTP packets it hands
// to the QoS filter, recorded on their way.
std::mutex gArrivalsMu;
std::vector<uint32_t> gArrivals;
int RecordingFilter(int tos, int ttl, uint32_t arrival, const unsigned char* data, int length) {
  {
    std::lock_guard<std::mutex> hold(gArrivalsMu);
    gArrivals.push_back(arrival);
  }
  return QosFilterHook(tos, ttl, arrival, data, length);
}

class RTCPReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    merrow_test::ResetH323Items();
    merrow_test::SetH323Value(4, inet_addr(kOwn));
    ASSERT_EQ(mHAL_Init(), 0);
    CAudioManager::DestroyMgrInstance();
    mDAL_SetVoiceActive(true);
    ASSERT_EQ(mMSG_MakeQue(), 0);
    QosConfig::Destroy();
    mAAL_QosOps ops;
    ops.filterHook = RecordingFilter;
    mAAL_SetQosOps(&ops);
    {
      std::lock_guard<std::mutex> hold(gArrivalsMu);
      gArrivals.clear();
    }
    merrow_test::ClearSyslogLines();
    task_ = std::thread([] { tQos(nullptr); });
  }
  void TearDown() override {
    mMSG_MsgHdr h{};
    mMSG_LoadMsgHdr(&h, mtSHUTDOWN, 0, 0, 0);
    mMSG_SendToQOS(&h, sizeof h);
    task_.join();
    mAAL_SetQosOps(&kAAL_DefaultQosOps);
    for (int fd : {rtp_, rtcp_, monitor_}) {
      if (fd >= 0) close(fd);
    }
    mDAL_SetVoiceActive(false);
    CAudioManager::DestroyMgrInstance();
    mMSG_DeleteQue();
    QosConfig::Destroy();
    merrow_test::ResetH323Items();
    mHAL_Init();
    g_ras_term_info.localAddress = 0;
  }
  // The far end's RTP and RTCP sockets on neighbouring ports.
  void FarEnd() {
    for (int i = 0; i < 50 && rtcp_ < 0; ++i) {
      if (rtp_ >= 0) close(rtp_);
      rtp_ = Bound(kFar, 0);
      rtcp_ = Bound(kFar, PortOf(rtp_) + 1);
    }
    ASSERT_GE(rtcp_, 0);
    monitor_ = Bound("127.0.0.4", 0);
    ASSERT_GE(monitor_, 0);
  }
  template <class M>
  void Send(const M& m) {
    ASSERT_EQ(mMSG_SendToQOS(&m, sizeof m), static_cast<int>(sizeof m));
  }

  merrow_test::TempRoot root_;
  std::thread task_;
  int rtp_ = -1, rtcp_ = -1, monitor_ = -1;
};

TEST_F(RTCPReportTest, TheReportCarriesTheLossOfThePatternAndTsharkReadsItClean) {
  ASSERT_EQ(IPTkvdInit(), 0);
  g_ras_term_info.localAddress = inet_addr(kOwn);
  FarEnd();
  // The call server's RTCP settings: on, with the monitor.
  mQOS_ConfigMsg cfg{};
  mMSG_LoadMsgHdr(&cfg.hdr, mtQOS, stQOSCONFIG, 0, 0);
  cfg.flags = kQosCfgRtcpControl | kQosCfgRtcpParameters | kQosCfgRtcpMonitor | kQosCfgRtcpFlowrate;
  cfg.rtcpControl = 1;
  cfg.monitorPresent = 1;
  cfg.monitorIp = 127u | 4u << 24;
  cfg.monitorPort = static_cast<uint16_t>(PortOf(monitor_));
  // Reports every 50 to 150 s: within the test only the ones it asks for.
  cfg.rtcpFlowrate = 100;
  Send(cfg);

  sAPIaudioparams p{};
  p.Format = 1002;
  p.JitterBuffer = 2;
  p.Protocol = kProtocolRtp;
  const int local = FreeOwnPorts();
  ASSERT_GT(local, 0);
  unsigned long h = 0;
  ASSERT_EQ(StartAudioTransfer(&p, kFar, PortOf(rtp_), local, kDuplexReceive, 100, 100, 0, &h),
            kAM_Success);
  qosSetupMsg setup{};
  mMSG_LoadMsgHdr(&setup.hdr, mtQOS, stCALLSETUP, 0, 0);
  setup.remoteAddr = inet_addr(kFar);
  setup.remotePort = htons(static_cast<uint16_t>(PortOf(rtp_)));
  setup.localPort = htons(static_cast<uint16_t>(local));
  setup.sessionId = h;
  Send(setup);

  // Sequence 1000 to 1099, every tenth lost: 90 received of 100. Each is
  // stamped with its send time, every fourth 12 ms early, so the stream has
  // that pattern's jitter beside what the way adds.
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(local));
  to.sin_addr.s_addr = inet_addr(kOwn);
  constexpr uint32_t kSsrc = 0x5EED0001;
  const auto* session = reinterpret_cast<const CAudioSession*>(h);
  std::vector<std::vector<uint8_t>> sent;
  const auto start = std::chrono::steady_clock::now();
  for (uint16_t i = 0; i < 100; ++i) {
    if (i % 10 == 5) continue;
    const auto at = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    const auto ts = static_cast<uint32_t>(1000000 + at.count() * 8 / 1000 - (i % 4 == 3 ? 96 : 0));
    sent.push_back(Rtp(static_cast<uint16_t>(1000 + i), ts, kSsrc));
    sendto(rtp_, sent.back().data(), sent.back().size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    // Each packet read before the next: the session keeps a few slots.
    const uint32_t want = i + 1u - (i + 5u) / 10u;
    for (int w = 0; w < 500 && session->mRxPackets < want; ++w) usleep(1000);
  }
  std::vector<uint32_t> arrivals;
  {
    std::lock_guard<std::mutex> hold(gArrivalsMu);
    arrivals = gArrivals;
  }
  ASSERT_EQ(arrivals.size(), sent.size());
  // RFC 3550's estimator over the handset's own arrival stamps, in real
  // numbers: the reported jitter must come within rounding of it. The
  // capture carries the datagrams at those arrivals for tshark.
  Capture capture;
  const int64_t base = handset_testing::TimedUdpPcap::Now() - int64_t{arrivals.back()} * 125 - 1000;
  double jitter = 0;
  int64_t lastTransit = 0;
  for (size_t k = 0; k < sent.size(); ++k) {
    const int64_t transit = int64_t{arrivals[k]} - int64_t{Get32(sent[k], 4)};
    if (k > 0) jitter += (static_cast<double>(std::llabs(transit - lastTransit)) - jitter) / 16;
    lastTransit = transit;
    capture.Add(kFar, PortOf(rtp_), kOwn, local, sent[k], base + int64_t{arrivals[k]} * 125);
  }
  ASSERT_EQ(session->mRxPackets, 90u);

  qosTimerMessage due{};
  mMSG_LoadMsgHdr(&due.hdr, mtQOS, stQOSRTCPTIMER, 0, 0);
  Send(due);
  const std::vector<uint8_t> report = Receive(rtcp_);
  const std::vector<uint8_t> monitored = Receive(monitor_);
  ASSERT_FALSE(report.empty());
  const std::vector<Part> parts = Parts(report);
  ASSERT_EQ(parts.size(), 2u);
  ASSERT_EQ(parts[0].type, 201);  // a receive session sends no RTP: RR
  ASSERT_EQ(report[0] & 0x1F, 1);  // one report block
  EXPECT_EQ(Get32(report, 8), kSsrc);
  // Fraction lost 10 of 100 (x 256: 25), 10 lost in all, highest 1099.
  EXPECT_EQ(report[12], 25);
  EXPECT_EQ(Get32(report, 12) & 0xFFFFFF, 10u);
  EXPECT_EQ(Get32(report, 16), 1099u);
  EXPECT_GT(Get32(report, 20), 0u);
  EXPECT_NEAR(static_cast<double>(Get32(report, 20)), jitter, 2.0);
  EXPECT_EQ(parts[1].type, 202);
  const std::string text(report.begin(), report.end());
  EXPECT_NE(text.find("@" + kOwnAddress + ":" + std::to_string(local)), std::string::npos);
  EXPECT_NE(text.find("Orvex IP Telephone ("), std::string::npos);
  // The monitor: the same compound, then the vendor APP reports.
  ASSERT_GT(monitored.size(), report.size());
  EXPECT_TRUE(std::equal(report.begin(), report.end(), monitored.begin()));
  std::vector<int> monitorTypes;
  for (const Part& m : Parts(monitored)) monitorTypes.push_back(m.type);
  ASSERT_GE(monitorTypes.size(), 3u);
  EXPECT_EQ(monitorTypes.back(), 204);

  qosSetupMsg down = setup;
  down.hdr.subType = stCALLTEARDOWN;
  Send(down);
  const std::vector<uint8_t> bye = Receive(rtcp_);
  std::vector<int> byeTypes;
  for (const Part& b : Parts(bye)) byeTypes.push_back(b.type);
  EXPECT_EQ(byeTypes, (std::vector<int>{201, 202, 203}));
  EXPECT_EQ(StopAudioTransfer(h, nullptr), kAM_Success);

  // tshark's RTCP reading of what the far end and the monitor got, and its
  // own analysis of the RTP stream the far end sent.
  capture.Add(kOwn, local + 1, kFar, PortOf(rtcp_), report);
  capture.Add(kOwn, local + 1, "127.0.0.4", PortOf(monitor_), monitored);
  capture.Add(kOwn, local + 1, kFar, PortOf(rtcp_), bye);
  const std::vector<std::string> asRtcp = {
      "-d", "udp.port==" + std::to_string(PortOf(rtcp_)) + ",rtcp",
      "-d", "udp.port==" + std::to_string(PortOf(monitor_)) + ",rtcp"};
  std::vector<std::string> options = asRtcp;
  options.push_back("-V");
  const std::string verbose = capture.Tshark(options);
  EXPECT_EQ(verbose.find("Malformed"), std::string::npos) << verbose;
  EXPECT_EQ(verbose.find("[Expert Info (Error"), std::string::npos) << verbose;
  EXPECT_NE(verbose.find("Fraction lost: 25 / 256"), std::string::npos) << verbose;
  EXPECT_NE(verbose.find("Cumulative number of packets lost: 10"), std::string::npos) << verbose;
  EXPECT_NE(verbose.find("Teardown"), std::string::npos) << verbose;
  options = asRtcp;
  options.insert(options.end(), {"-Y", "rtcp.ssrc.identifier", "-T", "fields", "-E", "occurrence=f", "-e",
                                 "rtcp.ssrc.fraction", "-e", "rtcp.ssrc.cum_nr", "-e", "rtcp.ssrc.ext_high",
                                 "-e", "rtcp.ssrc.jitter"});
  const auto blocks = handset_testing::Rows(capture.Tshark(options));
  ASSERT_GE(blocks.size(), 2u);
  for (size_t b = 0; b < 2; ++b) {  // the far end's report and the monitor's copy
    ASSERT_EQ(blocks[b].size(), 4u);
    EXPECT_EQ(blocks[b][0], "25");
    EXPECT_EQ(blocks[b][1], "10");
    EXPECT_EQ(blocks[b][2], "1099");
    EXPECT_EQ(blocks[b][3], std::to_string(Get32(report, 20)));
  }
  const std::string table = capture.Tshark(
      {"-q", "-d", "udp.port==" + std::to_string(local) + ",rtp", "-z", "rtp,streams"});
  const std::vector<std::string> row = StreamRow(table, "0x5EED0001");
  ASSERT_GE(row.size(), 17u) << table;
  EXPECT_EQ(row[8], "90") << table;  // packets
  EXPECT_EQ(row[9], std::to_string(Get32(report, 12) & 0xFFFFFF)) << table;  // lost
  // tshark's jitter over the same arrivals, in ms, against the handset's in
  // 1/8 ms: its last value lies within tshark's range.
  const double reported = Get32(report, 20) / 8.0;
  EXPECT_GE(reported, std::stod(row[14]) - 0.25) << table;
  EXPECT_LE(reported, std::stod(row[16]) + 0.25) << table;
}

// The far end's sender reports: it answers the handset's SR after holding
// it a chosen time while its report block claims less, so the handset's
// round trip is the difference; the handset's next report block names the
// far end's SR and the time it held it. tshark matches both.
TEST_F(RTCPReportTest, TheFarEndsSenderReportGivesTheRoundTripTime) {
  ASSERT_EQ(IPTkvdInit(), 0);
  g_ras_term_info.localAddress = inet_addr(kOwn);
  FarEnd();
  mQOS_ConfigMsg cfg{};
  mMSG_LoadMsgHdr(&cfg.hdr, mtQOS, stQOSCONFIG, 0, 0);
  cfg.flags = kQosCfgRtcpControl | kQosCfgRtcpParameters | kQosCfgRtcpMonitor | kQosCfgRtcpFlowrate;
  cfg.rtcpControl = 1;
  cfg.monitorPresent = 1;
  cfg.monitorIp = 127u | 4u << 24;
  cfg.monitorPort = static_cast<uint16_t>(PortOf(monitor_));
  cfg.rtcpFlowrate = 100;
  Send(cfg);

  // A full-duplex session: the endpoint hands over a packet every 20 ms,
  // and the far end sends its stream without loss.
  Every20ms endpoint([](uint32_t n) {
    std::vector<uint8_t> pkt = Rtp(static_cast<uint16_t>(n), 160u * n, 0x0A0B0C0D);
    kvd::KVD_PKT_HDR hdr{kvd::kPktKindRtp, 0, reinterpret_cast<uintptr_t>(pkt.data())};
    ingressPktCb(mDAL_VoiceStream(), &hdr, static_cast<int>(pkt.size()));
  });
  sAPIaudioparams p{};
  p.Format = 1002;
  p.JitterBuffer = 2;
  p.Protocol = kProtocolRtp;
  const int local = FreeOwnPorts();
  ASSERT_GT(local, 0);
  unsigned long h = 0;
  ASSERT_EQ(StartAudioTransfer(&p, kFar, PortOf(rtp_), local, kDuplexFull, 100, 100, 0, &h), kAM_Success);
  qosSetupMsg setup{};
  mMSG_LoadMsgHdr(&setup.hdr, mtQOS, stCALLSETUP, 0, 0);
  setup.remoteAddr = inet_addr(kFar);
  setup.remotePort = htons(static_cast<uint16_t>(PortOf(rtp_)));
  setup.localPort = htons(static_cast<uint16_t>(local));
  setup.sessionId = h;
  Send(setup);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(local));
  to.sin_addr.s_addr = inet_addr(kOwn);
  constexpr uint32_t kFarSsrc = 0x5EED0002;
  const int farRtp = rtp_;
  Every20ms stream([farRtp, to](uint32_t n) {
    const std::vector<uint8_t> pkt = Rtp(static_cast<uint16_t>(200 + n), 160u * n, kFarSsrc);
    sendto(farRtp, pkt.data(), pkt.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  });
  const auto* session = reinterpret_cast<const CAudioSession*>(h);
  for (int w = 0; w < 5000 && session->mRxPackets < 5u; ++w) usleep(1000);
  ASSERT_GE(session->mRxPackets, 5u);

  // The test's own stamps on the handset's clock, each taken just before a
  // send or just after a receive: every time the handset stamps lies
  // between two of them. The handset keeps its times to the ms and its
  // figures in whole ms.
  constexpr double kRoundingMs = 3;
  Capture capture;
  const int ownRtcp = local + 1;
  qosTimerMessage due{};
  mMSG_LoadMsgHdr(&due.hdr, mtQOS, stQOSRTCPTIMER, 0, 0);
  const int64_t srDue = HandsetMicros();
  Send(due);
  const std::vector<uint8_t> sr = Receive(rtcp_);
  const int64_t srReceived = HandsetMicros();
  capture.Add(kOwn, ownRtcp, kFar, PortOf(rtcp_), sr, srReceived);
  Receive(monitor_);
  ASSERT_GE(sr.size(), 28u);
  ASSERT_EQ(sr[1], 200);  // the handset sends: SR
  const uint32_t ownSsrc = Get32(sr, 4);
  // Its own send time, after it was due and before it came.
  const uint32_t srMiddle = (Get32(sr, 8) << 16) | (Get32(sr, 12) >> 16);
  ASSERT_GE(Ms(Middle(srDue), srMiddle), -kRoundingMs);
  ASSERT_GE(Ms(srMiddle, Middle(srReceived)), -kRoundingMs);

  // Held 250 ms at least, of which the block claims 100 ms: 150 ms at
  // least on the way.
  constexpr int kHeldMs = 250, kClaimedMs = 100, kAddedMs = kHeldMs - kClaimedMs;
  constexpr uint32_t kClaimed = kClaimedMs * 65536 / 1000;
  std::this_thread::sleep_for(std::chrono::milliseconds(kHeldMs));
  std::vector<uint8_t> farSr = {0x81, 200, 0, 12};
  Put32(farSr, kFarSsrc);
  constexpr uint32_t kFarNtpSeconds = 0xE1234567, kFarNtpFraction = 0x89AB0000;
  Put32(farSr, kFarNtpSeconds);
  Put32(farSr, kFarNtpFraction);
  for (uint32_t v : {3200u, 20u, 3200u}) Put32(farSr, v);  // RTP time, packets, octets
  Put32(farSr, ownSsrc);
  Put32(farSr, 0);  // nothing lost
  Put32(farSr, 0);
  Put32(farSr, 0);
  Put32(farSr, srMiddle);
  Put32(farSr, kClaimed);
  sockaddr_in own{};
  own.sin_family = AF_INET;
  own.sin_port = htons(static_cast<uint16_t>(ownRtcp));
  own.sin_addr.s_addr = inet_addr(kOwn);
  const auto farSentSteady = std::chrono::steady_clock::now();
  const int64_t farSent = HandsetMicros();
  ASSERT_EQ(sendto(rtcp_, farSr.data(), farSr.size(), 0, reinterpret_cast<sockaddr*>(&own), sizeof own),
            static_cast<ssize_t>(farSr.size()));
  capture.Add(kFar, PortOf(rtcp_), kOwn, ownRtcp, farSr, farSent);
  // The handset's round trip runs from its SR's own time to the far end's
  // SR's arrival, less the claim; that arrival comes after the send and
  // before the figure is seen. The call-quality figure is half of it.
  const double claimedMs = Ms(0, kClaimed);
  const double leastRoundTrip = Ms(srMiddle, Middle(farSent)) - claimedMs;
  ASSERT_GE(leastRoundTrip, kAddedMs - kRoundingMs);
  for (int w = 0; w < 5000 && 2 * mHAL_api_getNetworkDelay() < leastRoundTrip - kRoundingMs; ++w) usleep(1000);
  const int64_t figureSeen = HandsetMicros();
  const int oneWay = mHAL_api_getNetworkDelay();
  EXPECT_GE(2 * oneWay, leastRoundTrip - kRoundingMs);
  EXPECT_LE(2 * oneWay, Ms(srMiddle, Middle(figureSeen)) - claimedMs + kRoundingMs);

  // The handset's next report, 300 ms at least after the far end's SR left.
  constexpr int kDelayMs = 300;
  std::this_thread::sleep_until(farSentSteady + std::chrono::milliseconds(kDelayMs));
  const int64_t nextDue = HandsetMicros();
  Send(due);
  const std::vector<uint8_t> next = Receive(rtcp_);
  const int64_t nextReceived = HandsetMicros();
  capture.Add(kOwn, ownRtcp, kFar, PortOf(rtcp_), next, nextReceived);
  const std::vector<uint8_t> monitored = Receive(monitor_);
  capture.Add(kOwn, ownRtcp, "127.0.0.4", PortOf(monitor_), monitored, HandsetMicros());
  qosSetupMsg down = setup;
  down.hdr.subType = stCALLTEARDOWN;
  Send(down);
  Receive(rtcp_);
  stream.Stop();
  endpoint.Stop();
  EXPECT_EQ(StopAudioTransfer(h, nullptr), kAM_Success);

  ASSERT_GE(next.size(), 52u);
  ASSERT_EQ(next[1], 200);
  ASSERT_EQ(next[0] & 0x1F, 1);
  EXPECT_EQ(Get32(next, 28), kFarSsrc);
  EXPECT_GE(Get32(next, 36), 204u);  // extended highest
  EXPECT_EQ(Get32(next, 44), (kFarNtpSeconds << 16) | (kFarNtpFraction >> 16));  // LSR
  // DLSR: from the far end's SR's arrival to the next report, which the
  // handset built once it was due and stamped with its own send time.
  const uint32_t nextMiddle = (Get32(next, 8) << 16) | (Get32(next, 12) >> 16);
  EXPECT_GE(Ms(Middle(nextDue), nextMiddle), -kRoundingMs);
  EXPECT_GE(Ms(nextMiddle, Middle(nextReceived)), -kRoundingMs);
  const double dlsrMs = Get32(next, 48) * 1000.0 / 65536;
  EXPECT_GE(dlsrMs, Ms(Middle(figureSeen), Middle(nextDue)) - kRoundingMs);
  EXPECT_LE(dlsrMs, Ms(Middle(farSent), nextMiddle) + kRoundingMs);
  // The monitor's legacy APP report carries the round trip in ms.
  bool legacy = false;
  for (const Part& m : Parts(monitored)) {
    if (m.type != 204 || m.len < 24) continue;
    const int subtype = monitored[m.at] & 0x1F;
    if (subtype != 2 && subtype != 3) continue;
    legacy = true;
    EXPECT_EQ(static_cast<int32_t>(Get32(monitored, m.at + 20)) / 2, oneWay);
  }
  EXPECT_TRUE(legacy);

  // tshark's round trips over the capture's times (the test's stamps): the
  // far end's view of the handset's SR is the hold less the claim, and the
  // time since the far end's SR covers the handset's DLSR.
  const std::vector<std::string> options = {
      "-d", "udp.port==" + std::to_string(PortOf(rtcp_)) + ",rtcp",
      "-d", "udp.port==" + std::to_string(ownRtcp) + ",rtcp",
      "-d", "udp.port==" + std::to_string(PortOf(monitor_)) + ",rtcp",
      "-o", "rtcp.show_roundtrip_calculation:TRUE", "-o", "rtcp.roundtrip_min_threshhold:1"};
  std::vector<std::string> verbose = options;
  verbose.push_back("-V");
  const std::string text = capture.Tshark(verbose);
  EXPECT_EQ(text.find("Malformed"), std::string::npos) << text;
  std::vector<std::string> fields = options;
  fields.insert(fields.end(), {"-T", "fields", "-E", "occurrence=f", "-e", "frame.number", "-e", "rtcp.lsr-frame",
                               "-e", "rtcp.lsr-frame-captured", "-e", "rtcp.roundtrip-delay"});
  // Per frame: the frame its LSR names, the ms since that frame, the round trip.
  struct Match {
    int frame = -1, since = -1, roundTrip = -1;
  };
  std::vector<Match> matches(5);
  for (const auto& row : handset_testing::Rows(capture.Tshark(fields))) {
    if (row.size() < 3 || row[1].empty()) continue;
    Match& m = matches[static_cast<size_t>(std::stoi(row[0]))];
    m.frame = std::stoi(row[1]);
    m.since = std::stoi(row[2]);
    if (row.size() > 3 && !row[3].empty()) m.roundTrip = std::stoi(row[3]);
  }
  EXPECT_EQ(matches[2].frame, 1) << text;
  EXPECT_GE(matches[2].roundTrip, kAddedMs - kRoundingMs) << text;
  EXPECT_NEAR(matches[2].roundTrip, (farSent - srReceived) / 1000.0 - claimedMs, kRoundingMs) << text;
  EXPECT_EQ(matches[3].frame, 2) << text;
  EXPECT_NEAR(matches[3].since, (nextReceived - farSent) / 1000.0, kRoundingMs) << text;
  EXPECT_LE(dlsrMs, matches[3].since + kRoundingMs) << text;
}

}  // namespace

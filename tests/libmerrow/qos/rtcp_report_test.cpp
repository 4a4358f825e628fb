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
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <string>
#include <thread>
#include <vector>

#include "libmerrow/audio/audio_manager.h"
#include "libmerrow/audio/audio_task.h"
#include "libmerrow/audio/dsp_audio.h"
#include "libmerrow/foundation/media_qos_ops.h"
#include "libmerrow/foundation/msg_queue.h"
#include "libmerrow/foundation/udp_socket.h"
#include "libmerrow/h323/config/hal_config.h"
#include "libmerrow/h323/ras/ras_qos.h"
#include "libmerrow/h323/records/h323_records.h"
#include "libmerrow/qos/qos_events.h"
#include "libmerrow/qos/qos_task.h"
#include "libmerrow/rtcp/qos_config.h"
#include "tests/libmerrow/merrow_test_support.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_root.h"

namespace {

constexpr const char* kOwn = "127.0.0.2";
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

// tshark's reading of the datagrams as RTCP to port `port`.
std::string Dissect(const std::vector<std::vector<uint8_t>>& datagrams, int port) {
  handset_testing::TempDir dir("rtcp-tshark");
  EXPECT_TRUE(dir.ok());
  {
    std::ofstream hex(dir.path() + "/rtcp.txt");
    for (const auto& d : datagrams) {
      for (size_t i = 0; i < d.size(); ++i) {
        if (i % 16 == 0) hex << (i ? "\n" : "") << std::hex << std::setw(6) << std::setfill('0') << i;
        hex << ' ' << std::hex << std::setw(2) << std::setfill('0') << int{d[i]};
      }
      hex << "\n";
    }
  }
  const std::string pcap = dir.path() + "/rtcp.pcap";
  handset_testing::RunTool(dir.path(), {"text2pcap", "-q", "-4", "127.0.0.2,127.0.0.3", "-u",
                                        "40001," + std::to_string(port), dir.path() + "/rtcp.txt",
                                        pcap});
  return handset_testing::RunTool(
      dir.path(), {"tshark", "-n", "-r", pcap, "-d", "udp.port==" + std::to_string(port) + ",rtcp",
                   "-V"});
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
    ops.filterHook = QosFilterHook;
    mAAL_SetQosOps(&ops);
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
  const int local = merrow_test::FreePort(SOCK_DGRAM);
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

  // Sequence 1000 to 1099, every tenth lost: 90 received of 100.
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(local));
  to.sin_addr.s_addr = inet_addr(kOwn);
  constexpr uint32_t kSsrc = 0x5EED0001;
  const auto* session = reinterpret_cast<const CAudioSession*>(h);
  // RFC 3550's estimator over the send times, in 1/8 ms as the handset
  // stamps its arrivals: the reported jitter must come close to it.
  double jitter = 0;
  int64_t lastTransit = 0;
  bool first = true;
  for (uint16_t i = 0; i < 100; ++i) {
    if (i % 10 == 5) continue;
    const std::vector<uint8_t> pkt = Rtp(static_cast<uint16_t>(1000 + i), 160u * i, kSsrc);
    sendto(rtp_, pkt.data(), pkt.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    const int64_t transit = int64_t{mAAL_OSGetCurrentTime()} * 8 - int64_t{160} * i;
    if (!first) jitter += (static_cast<double>(std::llabs(transit - lastTransit)) - jitter) / 16;
    first = false;
    lastTransit = transit;
    // Each packet read before the next: the session keeps a few slots.
    const uint32_t want = i + 1u - (i + 5u) / 10u;
    for (int w = 0; w < 500 && session->mRxPackets < want; ++w) usleep(1000);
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
  EXPECT_NEAR(static_cast<double>(Get32(report, 20)), jitter, 24.0);
  EXPECT_EQ(parts[1].type, 202);
  const std::string text(report.begin(), report.end());
  EXPECT_NE(text.find("@127.0.0.2:" + std::to_string(local)), std::string::npos);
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

  const std::string verbose = Dissect({report, monitored, bye}, PortOf(rtcp_));
  EXPECT_EQ(verbose.find("Malformed"), std::string::npos) << verbose;
  EXPECT_EQ(verbose.find("[Expert Info (Error"), std::string::npos) << verbose;
  EXPECT_NE(verbose.find("Fraction lost: 25 / 256"), std::string::npos) << verbose;
  EXPECT_NE(verbose.find("Cumulative number of packets lost: 10"), std::string::npos) << verbose;
  EXPECT_NE(verbose.find("Teardown"), std::string::npos) << verbose;
}

}  // namespace

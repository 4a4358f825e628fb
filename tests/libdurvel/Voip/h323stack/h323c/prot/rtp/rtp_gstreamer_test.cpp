// A live exchange with GStreamer's RTP session over loopback: each side
// sends PCMU and RTCP, ours drops every tenth packet, and the reports each
// side gives about the other agree with what was sent.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/libdurvel/Voip/h323stack/h323c/prot/rtp/rtp_fixture.h"

extern char** environ;

namespace {

using namespace rtp_testing;

int Bound(const char* address, uint16_t port) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  inet_pton(AF_INET, address, &a.sin_addr);
  if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void SendTo(int fd, const uint8_t* p, size_t n, const char* address, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  inet_pton(AF_INET, address, &a.sin_addr);
  sendto(fd, p, n, 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
}

class RtpWithGstreamer : public RtpFixture {
 protected:
  void SetUp() override {
    RtpFixture::SetUp();
    // The library reads the system clock for this exchange.
    EmUserServices user{};
    ASSERT_EQ(EmSetUserServices(&user), 0u);
    EmRTPDestroyContext(s_);
    ASSERT_EQ(EmRTPInitContext(s_, 0), 0u);
  }
  void TearDown() override {
    for (int fd : {rtp_, rtcp_}) {
      if (fd >= 0) close(fd);
    }
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    RtpFixture::TearDown();
  }
  int rtp_ = -1, rtcp_ = -1;
  pid_t pid_ = -1;
};

TEST_F(RtpWithGstreamer, ReportsOnBothSidesAgreeWithWhatWasSent) {
  const uint16_t ours = static_cast<uint16_t>(20000 + (getpid() % 5000) * 2);
  const uint16_t theirs = static_cast<uint16_t>(ours + 10002);
  rtp_ = Bound("127.0.0.2", ours);
  rtcp_ = Bound("127.0.0.2", ours + 1);
  ASSERT_GE(rtp_, 0);
  ASSERT_GE(rtcp_, 0);
  const std::string p = std::to_string(theirs), p1 = std::to_string(theirs + 1);
  const std::string q = std::to_string(ours), q1 = std::to_string(ours + 1);
  std::vector<std::string> argv = {
      "gst-launch-1.0", "-q", "rtpsession", "name=s", "rtcp-min-interval=500000000", "probation=0",
      "udpsrc", "address=127.0.0.3", "port=" + p,
      "caps=application/x-rtp,media=audio,clock-rate=8000,encoding-name=PCMU,payload=0", "!", "s.recv_rtp_sink",
      "s.recv_rtp_src", "!", "fakesink", "sync=false",
      "udpsrc", "address=127.0.0.3", "port=" + p1, "caps=application/x-rtcp", "!", "s.recv_rtcp_sink",
      "audiotestsrc", "is-live=true", "samplesperbuffer=160", "num-buffers=300", "!",
      "audio/x-raw,rate=8000,channels=1", "!", "mulawenc", "!", "rtppcmupay", "!", "s.send_rtp_sink",
      "s.send_rtp_src", "!", "udpsink", "host=127.0.0.2", "port=" + q, "sync=false", "async=false",
      "s.send_rtcp_src", "!", "udpsink", "host=127.0.0.2", "port=" + q1, "sync=false", "async=false"};
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  ASSERT_EQ(posix_spawnp(&pid_, args[0], nullptr, nullptr, args.data(), environ), 0)
      << "gst-launch-1.0 is not installed (tools/setup-deps.sh installs it)";

  EmRTPMemberInfoSetSDES(s_, 0, 1, "handset@127.0.0.2");
  ASSERT_EQ(EmRTPStartSession(s_), 0u);
  EmRTPSessionSetReconsideration(s_, 1);
  uint8_t buf[1500];
  // Its first packet says the pipeline plays, its receivers bound: ours
  // start then, so every packet we send is one it expects.
  auto receive = [&](int i) {
    sockaddr_in from{};
    socklen_t fl = sizeof from;
    ssize_t n = recvfrom(i == 1 ? rtcp_ : rtp_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl);
    if (n <= 0) return;
    RtpSockaddr a{};
    memcpy(a.octets, &from, sizeof a.octets);
    EmRTPPacketReceived(s_, buf, static_cast<uint32_t>(n), a, sizeof from, i == 1, 1);
  };
  pollfd first = {rtp_, POLLIN, 0};
  ASSERT_EQ(poll(&first, 1, 30000), 1) << "gst-launch-1.0 sent nothing";
  receive(0);
  int sent = 0, built = 0, dropped = 0;
  uint16_t firstSeq = 0;
  std::vector<uint16_t> droppedSeqs;
  auto start = std::chrono::steady_clock::now();
  auto next = start;
  auto nextRtcp = start + std::chrono::milliseconds(700);
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(4500)) {
    auto now = std::chrono::steady_clock::now();
    if (now >= next) {
      next += std::chrono::milliseconds(20);
      std::vector<uint8_t> pkt;
      ASSERT_EQ(Header(&pkt, 160), 0u);
      uint16_t seq = static_cast<uint16_t>(pkt[2] << 8 | pkt[3]);
      if (built == 0) firstSeq = seq;
      pkt.resize(pkt.size() + 160, 0xFF);
      if (built % 10 == 5) {
        droppedSeqs.push_back(seq);
        ++dropped;
      } else {
        SendTo(rtp_, pkt.data(), pkt.size(), "127.0.0.3", theirs);
        ++sent;
      }
      ++built;
    }
    if (now >= nextRtcp) {
      nextRtcp += std::chrono::milliseconds(700);
      uint32_t len = 0;
      if (EmRTPBuildRTCPPacket(s_, 1, 0, buf, sizeof buf, &len) == 0) SendTo(rtcp_, buf, len, "127.0.0.3", theirs + 1);
    }
    pollfd fds[2] = {{rtp_, POLLIN, 0}, {rtcp_, POLLIN, 0}};
    if (poll(fds, 2, 5) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].revents & POLLIN) receive(i);
    }
  }
  ASSERT_GT(dropped, 0);

  // Their report about us: the losses below their highest sequence number.
  RtpReportSearch search;
  ReceiverReportRecord r{};
  ASSERT_EQ(EmRTPSenderInfoGetFirstReceiverReport(s_, 0, &search, &r), 0u) << "no report about our stream";
  uint32_t expectLost = 0;
  for (uint16_t seq : droppedSeqs) {
    if (uint16_t(seq - firstSeq) <= uint16_t(r.extendedHighestSequence - firstSeq)) ++expectLost;
  }
  EXPECT_EQ(r.cumulativeLost, expectLost);
  // The fraction covers their last interval only. Its shortest, 500 ms
  // randomised down to 205 ms, holds ten packets or more, and one in ten is
  // dropped: at most two lost of eleven, 46 of 256.
  EXPECT_LE(r.fractionLost, 256u * 2 / 11);
  EXPECT_LT(r.jitter, 400u);

  // Our report about theirs: nothing lost, as many as their sender report
  // had sent by then.
  RtpMemberId them = UINT32_MAX;
  RtpMemberIterator it;
  EmRTPSessionGetMemberList(s_, &it);
  RtpMemberId id;
  for (uint32_t rc = EmRTPCurrentMember(s_, &it, &id); rc == 0; rc = EmRTPNextMember(s_, &it, &id)) {
    if (id != 0) them = id;
  }
  ASSERT_NE(them, UINT32_MAX);
  ReceiverReportRecord mine{};
  ASSERT_EQ(EmRTPSenderInfoGetLocalReception(s_, them, &mine), 0u);
  EXPECT_EQ(mine.cumulativeLost, 0u);
  EXPECT_EQ(mine.fractionLost, 0u);
  uint32_t theirCount = 0;
  EmRTPMemberInfoGetPktCount(s_, them, &theirCount);
  EXPECT_GT(theirCount, 0u);
  char cname[256] = "";
  EmRTPMemberInfoGetSDES(s_, them, 1, cname);
  EXPECT_STRNE(cname, "");
}

}  // namespace

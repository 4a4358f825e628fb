// The network threads over loopback UDP between the stream's sockets and a
// peer, with a host API that records what reaches the stream's network
// device: received RTP and RTCP delivered, DSP packets sent, threads
// stopped out of their blocking receive, and the sockets checked.
#include "kvd/net/kvdnet.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "kvd/framework/knl/knl.h"
#include "kvd/hdsp/hdsp.h"
#include "kvd/kvdcmd/kvdcmd.h"
#include "kvd/hdsp/kvd_stream_parm.h"
#include "kvd/kvdmsg/kvdmsg.h"
#include "kvd/kvdprop/kvd_prop.h"
#include "kvd/kvdprop/kvd_srtp_ops.h"
#include "kvd/xchg_common/bos/LinuxKernel/bos.h"

using namespace kvd;

namespace {

struct Delivered {
  uint16_t vhd, cmd;
  std::vector<uint8_t> data;
};

std::mutex gMu;
std::condition_variable gCv;
std::vector<Delivered> gDelivered;
int gAsyncResult = 0;

bool WaitDelivered(size_t n) {
  std::unique_lock<std::mutex> lk(gMu);
  return gCv.wait_for(lk, std::chrono::seconds(5), [&] { return gDelivered.size() >= n; });
}

}  // namespace

int hapiInit(HAPICALLBACK, int) { return 0; }
void hapiTerm() {}
uint16_t hapiOpen(uint16_t, HAPICALLBACK, uint16_t) { return HAPIVHD0; }
int hapiIOctl(HAPI_CMD*, int) { return 0; }
int hapiAsyncIOctl(HAPI_CMD* c, int) {
  Delivered d{c->hsxdevhdl, c->hsxcmd, {}};
  if (c->hsxformat == HAPI_FORMAT_EXT) {
    auto* p = static_cast<uint8_t*>(c->hsxop2.ref);
    d.data.assign(p, p + c->hsxop1);
  }
  std::lock_guard<std::mutex> lk(gMu);
  gDelivered.push_back(d);
  gCv.notify_all();
  return gAsyncResult;
}

namespace {

sockaddr_in Addr(const char* ip, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  inet_pton(AF_INET, ip, &a.sin_addr);
  return a;
}

int Bound(const char* ip, sockaddr_in* out) {
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a = Addr(ip, 0);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof *out;
  getsockname(fd, reinterpret_cast<sockaddr*>(out), &len);
  return fd;
}

void Connect(int fd, const sockaddr_in& to) { connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to); }

class NetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    memset(&kvdProp, 0, sizeof kvdProp);
    for (auto& a : kvdProp.attached) a[0] = a[1] = -1;
    kvdSrtpOps = KVD_SRTP_OPS{};
    kvdSrtpOps.srtpIngress = [](int, void*, int*, int) { return 0; };
    kvdSrtpOps.srtpEgress = [](int, void*, int*, int rtcp) { return rtcp != 0 ? -1 : 0; };
    kvdSrtpOps.srtpEgressRaw = [](int, void*, int*) { return 0; };
    ASSERT_EQ(bosSemInit(), BOS_STATUS_OK);
    ASSERT_EQ(kvdNetInit(), 0);
    gDelivered.clear();
    // The stream's sockets on 127.0.0.2, each connected to a peer on
    // 127.0.0.3.
    rtp_ = Bound("127.0.0.2", &rtpAddr_);
    rtcp_ = Bound("127.0.0.2", &rtcpAddr_);
    peerRtp_ = Bound("127.0.0.3", &peerRtpAddr_);
    peerRtcp_ = Bound("127.0.0.3", &peerRtcpAddr_);
    Connect(rtp_, peerRtpAddr_);
    Connect(rtcp_, peerRtcpAddr_);
    Connect(peerRtp_, rtpAddr_);
    Connect(peerRtcp_, rtcpAddr_);
    KVD_STREAM_PARM& p = StreamParm(0);
    p.rtpSock = rtp_;
    p.rtcpSock = rtcp_;
    p.cnxMode = KVDCNXMODE_TXRX;
    kvdProp.streams[0].netVhd = 0x51;
    kvdProp.attached[0][0] = 0;
    gAsyncResult = 0;
    kvdWriteInit();
  }
  void TearDown() override {
    EXPECT_EQ(kvdNetCleanup(), 0);
    for (int fd : {rtp_, rtcp_, peerRtp_, peerRtcp_}) close(fd);
    bosSemTerm();
  }
  int rtp_ = -1, rtcp_ = -1, peerRtp_ = -1, peerRtcp_ = -1;
  sockaddr_in rtpAddr_{}, rtcpAddr_{}, peerRtpAddr_{}, peerRtcpAddr_{};
};

TEST_F(NetTest, SocketCheckNeedsAConnectedSocket) {
  EXPECT_EQ(kvdNetSockCheck(rtp_), 0);
  sockaddr_in a{};
  int lone = Bound("127.0.0.2", &a);
  EXPECT_EQ(kvdNetSockCheck(lone), ENOTCONN);
  close(lone);
  EXPECT_EQ(kvdNetSockCheck(lone), EBADF);
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  EXPECT_EQ(kvdNetSockCheck(p[0]), ENOTSOCK);
  close(p[0]);
  close(p[1]);
}

// The peer's RTP and RTCP reach the network device with their commands;
// stopping ends both threads out of their receive.
TEST_F(NetTest, EgressThreadsDeliverAndStop) {
  ASSERT_EQ(kvdNetStartEgressThreads(0), 0);
  const uint8_t rtpPkt[] = {0x80, 0x00, 0x00, 0x01, 0, 0, 0, 160, 1, 2, 3, 4, 0xD5, 0xD5};
  const uint8_t rtcpPkt[] = {0x80, 0xC9, 0x00, 0x01, 1, 2, 3, 4};
  ASSERT_EQ(send(peerRtp_, rtpPkt, sizeof rtpPkt, 0), static_cast<ssize_t>(sizeof rtpPkt));
  ASSERT_TRUE(WaitDelivered(1));
  ASSERT_EQ(send(peerRtcp_, rtcpPkt, sizeof rtcpPkt, 0), static_cast<ssize_t>(sizeof rtcpPkt));
  ASSERT_TRUE(WaitDelivered(2));
  {
    std::lock_guard<std::mutex> lk(gMu);
    EXPECT_EQ(gDelivered[0].vhd, 0x51);
    EXPECT_EQ(gDelivered[0].cmd, HAPI_NET_EGRESS_RTP_CMD);
    EXPECT_EQ(gDelivered[0].data, std::vector<uint8_t>(rtpPkt, rtpPkt + sizeof rtpPkt));
    EXPECT_EQ(gDelivered[1].cmd, HAPI_NET_EGRESS_RTCP_CMD);
    EXPECT_EQ(gDelivered[1].data, std::vector<uint8_t>(rtcpPkt, rtcpPkt + sizeof rtcpPkt));
  }
  EXPECT_EQ(kvdNetKillThreads(0), 0);
  // Started again, they run again.
  ASSERT_EQ(kvdNetStartEgressThreads(0), 0);
  ASSERT_EQ(send(peerRtp_, rtpPkt, sizeof rtpPkt, 0), static_cast<ssize_t>(sizeof rtpPkt));
  ASSERT_TRUE(WaitDelivered(3));
  EXPECT_EQ(kvdNetKillThreads(0), 0);
}

// A failed unprotection drops the packet and is counted.
TEST_F(NetTest, EgressDropsWhatFailsToDecrypt) {
  StreamParm(0).srtp[0] = 1;
  kvdSrtpOps.srtpEgressRaw = [](int, void*, int* len) { return *len == 3 ? -1 : 0; };
  ASSERT_EQ(kvdNetStartEgressThreads(0), 0);
  const uint8_t bad[3] = {1, 2, 3};
  const uint8_t good[12] = {0x80};
  send(peerRtp_, bad, sizeof bad, 0);
  send(peerRtp_, good, sizeof good, 0);
  ASSERT_TRUE(WaitDelivered(1));
  EXPECT_EQ(kvdNetKillThreads(0), 0);
  std::lock_guard<std::mutex> lk(gMu);
  ASSERT_EQ(gDelivered.size(), 1u);
  EXPECT_EQ(gDelivered[0].data.size(), 12u);
  EXPECT_EQ(kvdProp.netStats[0][kNetDecryptErr], 1);
}

// DSP packets nobody in user space takes go out on the sockets.
TEST_F(NetTest, IngressThreadSendsQueuedPackets) {
  ASSERT_EQ(kvdNetStartIngressThreads(0), 0);
  uint8_t rtpPkt[172] = {0x80, 0x00, 0x00, 0x07};
  for (size_t i = 12; i < sizeof rtpPkt; ++i) rtpPkt[i] = static_cast<uint8_t>(i);
  KVD_PKT_HDR hdr{kPktKindRtp, 0, reinterpret_cast<uintptr_t>(rtpPkt)};
  EXPECT_EQ(ingressPacketHandler(0, &hdr, sizeof rtpPkt), 0);
  uint8_t got[256];
  ASSERT_EQ(recv(peerRtp_, got, sizeof got, 0), static_cast<ssize_t>(sizeof rtpPkt));
  EXPECT_EQ(memcmp(got, rtpPkt, sizeof rtpPkt), 0);
  const uint8_t rtcpPkt[8] = {0x80, 0xC8, 0, 1};
  EXPECT_EQ(kvdNetworkQueue(0, kPktKindRtcp, rtcpPkt, sizeof rtcpPkt), 0);
  ASSERT_EQ(recv(peerRtcp_, got, sizeof got, 0), static_cast<ssize_t>(sizeof rtcpPkt));
  EXPECT_EQ(kvdNetworkQueue(0, kPktKindRtp, rtpPkt, kMaxPacketBytes + 1), -1);
  EXPECT_EQ(kvdNetKillThreads(0), 0);
  // Without the thread, packets for the network are dropped.
  EXPECT_EQ(kvdNetworkQueue(0, kPktKindRtp, rtpPkt, sizeof rtpPkt), 0);
}

TEST_F(NetTest, PacketCommandRoad) {
  uint8_t pkt[20] = {0x80, 0x00, 0x00, 0x09};
  KVD_PKT_HDR hdr{kPktKindRtp, 0, reinterpret_cast<uintptr_t>(pkt)};
  EXPECT_EQ(kvdPacket(0, &hdr, sizeof pkt), 0);
  ASSERT_TRUE(WaitDelivered(1));
  EXPECT_EQ(gDelivered[0].cmd, HAPI_NET_EGRESS_RTP_CMD);
  // RTCP while SRTP is on is refused.
  hdr.kind = kPktKindRtcp;
  EXPECT_EQ(kvdPacket(0, &hdr, sizeof pkt), -1);
  // A stream that does not receive drops it and answers 0.
  hdr.kind = kPktKindRtp;
  StreamParm(0).cnxMode = 3;
  EXPECT_EQ(kvdPacket(0, &hdr, sizeof pkt), 0);
  EXPECT_EQ(gDelivered.size(), 1u);
  // No device attached, no data or a bad stream: -1.
  StreamParm(0).cnxMode = KVDCNXMODE_TXRX;
  EXPECT_EQ(kvdPacket(7, &hdr, sizeof pkt), -1);
  hdr.data = 0;
  EXPECT_EQ(kvdPacket(0, &hdr, sizeof pkt), -1);
  kvdProp.attached[0][0] = -1;
  hdr.data = reinterpret_cast<uintptr_t>(pkt);
  EXPECT_EQ(kvdPacket(0, &hdr, sizeof pkt), -1);
}

// The frame tick's pacing, on a thread of the test's own until stopped.
class Ticks {
 public:
  Ticks() : t_([this] {
      while (!stop_) {
        gKvdPlayAvail = 1;
        wake_up_interruptible(&gKvdPlayQueue);
        gKvdWriteStream = 1;
        wake_up_interruptible(&gKvdWriteStreamQueue);
        ++count_;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    }) {}
  ~Ticks() {
    stop_ = true;
    t_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<int> count_{0};
  std::thread t_;
};

TEST_F(NetTest, WriteStreamSendsTheFrameToTheDecoderAndKeepsItsResult) {
  Ticks ticks;
  uint8_t frame[160];
  memset(frame, 0xD5, sizeof frame);
  ASSERT_EQ(kvdDrvWriteStream(0, 0, frame, sizeof frame), 0);
  ASSERT_TRUE(WaitDelivered(1));
  EXPECT_EQ(gDelivered[0].cmd, HAPI_NET_EGRESSPACKET_CMD);
  ASSERT_EQ(gDelivered[0].data.size(), 168u);
  uint16_t hdr[4];
  memcpy(hdr, gDelivered[0].data.data(), sizeof hdr);
  EXPECT_EQ(hdr[0], 0x100);  // G.711 mu-law voice
  EXPECT_EQ(hdr[1], 160);
  EXPECT_EQ(hdr[2], 8);
  EXPECT_EQ(hdr[3], 80);  // one frame waited
  // G.723.1 waits three frames; wideband G.711 halves the timestamp.
  ASSERT_EQ(kvdDrvWriteStream(9, 0, frame, 24), 0);
  ASSERT_EQ(kvdDrvWriteStream(25, 0, frame, 160), 0);
  ASSERT_TRUE(WaitDelivered(3));
  memcpy(hdr, gDelivered[1].data.data(), sizeof hdr);
  EXPECT_EQ(hdr[0], 0x109);
  EXPECT_EQ(hdr[3], 320);
  memcpy(hdr, gDelivered[2].data.data(), sizeof hdr);
  EXPECT_EQ(hdr[0], 0x100 + 36);
  EXPECT_EQ(hdr[3], 400 / 2);
  // AMR: the mode from the first byte.
  frame[0] = 0x70;
  ASSERT_EQ(kvdDrvWriteStream(15, 0, frame, 32), 0);
  ASSERT_TRUE(WaitDelivered(4));
  memcpy(hdr, gDelivered[3].data.data(), sizeof hdr);
  EXPECT_EQ(hdr[0], 0x100 + 25);
  // The device refusing the frame still answers 0.
  gAsyncResult = -1;
  EXPECT_EQ(kvdDrvWriteStream(0, 0, frame, 160), 0);
  // Refusals: too long, a bad AMR mode, a codec without a frame here, no
  // device, no data.
  frame[0] = 0x90;
  EXPECT_EQ(kvdDrvWriteStream(0, 0, frame, 161), -1);
  EXPECT_EQ(kvdDrvWriteStream(15, 0, frame, 32), -1);
  EXPECT_EQ(kvdDrvWriteStream(13, 0, frame, 32), -1);
  EXPECT_EQ(kvdDrvWriteStream(0, 1, frame, 160), -1);
  EXPECT_EQ(kvdDrvWriteStream(0, 0, nullptr, 160), -1);
}

TEST_F(NetTest, PlayRtpIsPacedByItsTimestamps) {
  uint8_t pkt[172] = {0x80, 0x00, 0x00, 0x01, 0x00, 0x00, 0x03, 0xE8};
  KVD_PKT_HDR hdr{kPktKindRtp, 0, reinterpret_cast<uintptr_t>(pkt)};
  // The first packet sets the clock and goes at once.
  ASSERT_EQ(kvdDrvPlayRtpFirstPkt(0, &hdr, sizeof pkt, 0), 0);
  ASSERT_TRUE(WaitDelivered(1));
  EXPECT_EQ(gDelivered[0].cmd, HAPI_NET_EGRESS_RTP_CMD);
  // 160 samples later: two frame ticks.
  pkt[6] = 0x04;
  pkt[7] = 0x88;
  gKvdPlayAvail = 0;
  std::atomic<bool> sent{false};
  std::thread player([&] {
    EXPECT_EQ(kvdDrvPlayRtp(0, &hdr, sizeof pkt, 0), 0);
    sent = true;
  });
  for (int tick = 0; tick < 2; ++tick) {
    EXPECT_FALSE(sent) << "sent before its time, tick " << tick;
    while (gKvdPlayAvail != 0 && !sent) std::this_thread::yield();
    gKvdPlayAvail = 1;
    wake_up_interruptible(&gKvdPlayQueue);
    while (gKvdPlayAvail != 0 && !sent) std::this_thread::yield();
  }
  player.join();
  EXPECT_TRUE(sent);
  ASSERT_TRUE(WaitDelivered(2));
  hdr.kind = kPktKindRtcp;
  EXPECT_EQ(kvdDrvPlayRtp(0, &hdr, sizeof pkt, 0), -1);
  hdr.kind = kPktKindRtp;
  EXPECT_EQ(kvdDrvPlayRtpFirstPkt(2, &hdr, sizeof pkt, 0), -1);
}

TEST_F(NetTest, DeviceWriteHoldsAPartialFrame) {
  EXPECT_EQ(kvdWrite(-1, nullptr, 0), -1);
  EXPECT_EQ(kvdWrite(kNumDevices, nullptr, 0), -1);
  DevWrite(0).format = kWriteUlaw;
  uint8_t ulaw[40];
  memset(ulaw, 0x80, sizeof ulaw);  // the largest positive value
  EXPECT_EQ(kvdWrite(0, ulaw, sizeof ulaw), 40);
  EXPECT_EQ(DevWrite(0).held, 80);
  int16_t first;
  memcpy(&first, DevWrite(0).partial, sizeof first);
  EXPECT_EQ(first, 32124);
  DevWrite(0).format = 7;
  EXPECT_EQ(kvdWrite(0, ulaw, sizeof ulaw), -1);
}

}  // namespace

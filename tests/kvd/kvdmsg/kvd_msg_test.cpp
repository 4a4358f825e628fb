// Messages to user space: the four producers, Waitmsg's delivery, the
// per-open quota and the flush at release.
#include <thread>

#include "tests/kvd/kvd_test_util.h"

namespace {

using namespace kvd;
using kvd_test::KvdTest;
using kvd_test::Sym;

// Calls the module's producers directly, as the layers that raise messages would, and reads the
// results back through the device.
class KvdMsgTest : public KvdTest {
 protected:
  // The functions are found by name, so the types given here must match the module's own
  // definitions, as a lookup by name cannot check them. The two pool records are read in place, so
  // tests see the counts change as messages come and go.
  void SetUp() override {
    KvdTest::SetUp();
    event_ = Sym<int(const KVD_EVENT*)>("kvdEventQueue");
    signal_ = Sym<int(uint32_t, int, uint16_t, uint16_t)>("kvdSignalQueue");
    packet_ = Sym<int(int, const KVD_PKT_HDR*, int)>("kvdPacketQueue");
    listen_ = Sym<int(int, const KVD_PKT_HDR*, int)>("kvdListenQueue");
    bufs_ = Sym<KvdPoolStats>("kvdMsgBufStats");
    hdrs_ = Sym<KvdPoolStats>("kvdMsgHdrStats");
    ASSERT_TRUE(event_ && signal_ && packet_ && listen_ && bufs_ && hdrs_);
  }

  // Arguments 2 to 4 are fixed at 2, 3 and 4 so that a test can recognise them. When ext is given,
  // a1 also serves as its length: Event(0x21, 400, data) arrives with extLen 400.
  int Event(uint32_t code, int a1 = 0, const void* ext = nullptr) {
    KVD_EVENT e{code, a1, 2, 3, 4, ext};
    return event_(&e);
  }

  int (*event_)(const KVD_EVENT*) = nullptr;
  int (*signal_)(uint32_t, int, uint16_t, uint16_t) = nullptr;
  int (*packet_)(int, const KVD_PKT_HDR*, int) = nullptr;
  int (*listen_)(int, const KVD_PKT_HDR*, int) = nullptr;
  // Counts the payload buffers. One payload is shared by all the opens that receive it.
  KvdPoolStats* bufs_ = nullptr;
  // Counts the queue headers, of which each receiving open needs its own for a message.
  KvdPoolStats* hdrs_ = nullptr;
};

TEST_F(KvdMsgTest, KindsArriveInOrderFromTheFourProducers) {
  int fd = Open();
  ASSERT_GE(fd, 0);
  // Each kind of message gets a different callback value, so the value delivered tells which
  // registration it came through.
  ASSERT_EQ(Startup(fd, 0xE0, 0xA0), 0);
  KvdSignalEventArgs se{kSigToneOn, 0, 0x50};
  ASSERT_EQ(Ioctl(fd, kCmdSignalEvent, &se), 0);
  KvdStreamCbArgs lr{1, 0, 0x70};
  ASSERT_EQ(Ioctl(fd, kCmdListenRtp, &lr), 0);

  // A waiter blocks until the first message comes.
  auto msg = std::make_unique<KVD_MSG>();
  // The 0xEE pattern marks the bytes that the delivery did not write.
  memset(msg.get(), 0xEE, sizeof *msg);
  // Neither success nor the -1 of a failure, so a result that was never stored would be noticed.
  int rc = -100;
  std::thread waiter([&] { rc = Waitmsg(fd, msg.get()); });
  // The order of the threads does not matter: a signal queued before the wait begins makes Waitmsg
  // return at once. rc and msg are read only after the join.
  EXPECT_EQ(signal_(kSigToneOn, 2, 5, 6), 0);
  waiter.join();
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(msg->kind, kMsgKindSignal);
  EXPECT_EQ(msg->callback, 0x50u);
  EXPECT_EQ(msg->sig.eventBits, kSigToneOn);
  EXPECT_EQ(msg->sig.streamId, 2);
  EXPECT_EQ(msg->sig.slotNum, 5);
  EXPECT_EQ(msg->sig.index, 6);
  auto* raw = reinterpret_cast<unsigned char*>(msg.get());
  EXPECT_EQ(raw[kDeliverSignalBytes], 0xEE);  // 28 bytes delivered

  std::vector<unsigned char> ext(400);
  for (size_t i = 0; i < ext.size(); ++i) ext[i] = static_cast<unsigned char>(i);
  // Three messages are queued before any is read, so the waits below check their order as well as
  // their content.
  EXPECT_EQ(Event(0x21, 400, ext.data()), 0);
  unsigned char rtp[172];
  // Steps of 3 give a pattern unlike that of the event data, so mixed-up payloads would not
  // compare equal.
  for (size_t i = 0; i < sizeof rtp; ++i) rtp[i] = static_cast<unsigned char>(i * 3);
  KVD_PKT_HDR hdr{kPktKindRtp, 0, reinterpret_cast<uintptr_t>(rtp)};
  EXPECT_EQ(packet_(1, &hdr, sizeof rtp), 0);
  KVD_PKT_HDR rtcp{kPktKindRtcp, 0, reinterpret_cast<uintptr_t>(rtp)};
  EXPECT_EQ(listen_(1, &rtcp, 40), 0);

  memset(msg.get(), 0xEE, sizeof *msg);
  ASSERT_EQ(Waitmsg(fd, msg.get()), 0);
  EXPECT_EQ(msg->kind, kMsgKindEvent);
  EXPECT_EQ(msg->callback, 0xE0u);
  EXPECT_EQ(msg->evt.code, 0x21u);
  EXPECT_EQ(msg->evt.arg2, 2);
  EXPECT_EQ(msg->evt.arg4, 4);
  EXPECT_EQ(msg->evt.extLen, 400);  // built whole, delivered up to 300 bytes
  // The last byte delivered is 299 & 0xFF, or 43. The next one keeps its 0xEE although extLen
  // still says 400, so a reader must not take extLen as the number of bytes received.
  EXPECT_EQ(msg->evt.extData[299], 299 & 0xFF);
  EXPECT_EQ(msg->evt.extData[300], 0xEE);

  ASSERT_EQ(Waitmsg(fd, msg.get()), 0);
  EXPECT_EQ(msg->kind, kMsgKindPacket);
  EXPECT_EQ(msg->callback, 0xA0u);
  EXPECT_EQ(msg->pkt.streamId, 1);
  EXPECT_EQ(msg->pkt.length, 172);
  EXPECT_EQ(0, memcmp(msg->pkt.data, rtp, sizeof rtp));

  ASSERT_EQ(Waitmsg(fd, msg.get()), 0);
  EXPECT_EQ(msg->kind, kMsgKindListen);
  EXPECT_EQ(msg->callback, 0x70u);
  EXPECT_EQ(msg->pkt.pktKind, kPktKindRtcp);
  EXPECT_EQ(msg->pkt.length, 40);

  // With all the messages delivered, both pools must be full again.
  EXPECT_EQ(bufs_->numFree, kNumLargeBufs);
  EXPECT_EQ(hdrs_->numFree, kNumMsgHdrs);
}

TEST_F(KvdMsgTest, OnlyOpensThatRegisteredReceive) {
  int a = Open(), b = Open();
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  // Nobody registered: nothing is built, nothing counts as failed.
  EXPECT_EQ(Event(1), -1);
  KVD_PKT_HDR hdr{0, 0, 0};
  EXPECT_EQ(packet_(0, &hdr, 0), -1);
  EXPECT_EQ(bufs_->numFailedAllocs, 0);
  // The low-water mark still equals the whole pool, so no buffer was taken even for a moment.
  EXPECT_EQ(bufs_->lowWater, kNumLargeBufs);

  ASSERT_EQ(Startup(a, 0x1, 0), 0);
  ASSERT_EQ(Startup(b, 0x2, 0), 0);
  // The mask holds only the cadence-on bit, so the tone-off signal sent next finds no receiver and
  // returns -1.
  KvdSignalEventArgs se{kSigCadenceOn, 0, 0x9};
  ASSERT_EQ(Ioctl(a, kCmdSignalEvent, &se), 0);
  // A signal whose bits miss the mask is not queued.
  EXPECT_EQ(signal_(kSigToneOff, 0, 0, 0), -1);
  EXPECT_EQ(prop_->userCb[0].queue.count, 0);

  // One payload serves both opens and goes back after both took it.
  ASSERT_EQ(Event(7), 0);
  // Two opens receive the event but only one buffer is gone, as each queue refers to the same
  // payload.
  EXPECT_EQ(bufs_->numFree, kNumLargeBufs - 1);
  KVD_MSG msg;
  ASSERT_EQ(Waitmsg(a, &msg), 0);
  EXPECT_EQ(msg.callback, 0x1u);
  EXPECT_EQ(bufs_->numFree, kNumLargeBufs - 1);
  ASSERT_EQ(Waitmsg(b, &msg), 0);
  EXPECT_EQ(msg.callback, 0x2u);
  EXPECT_EQ(bufs_->numFree, kNumLargeBufs);

  // A redirect callback takes the stream's packets instead of the packet callback.
  KvdStartupArgs st{0x1, 0xB0, 0, 0};
  ASSERT_EQ(Ioctl(a, kCmdStartup, &st), 0);
  // Only stream 2 is redirected. The same packet sent on streams 2 and 0 therefore arrives with
  // 0xC2 first and then with 0xB0.
  KvdStreamCbArgs rd{2, 0, 0xC2};
  ASSERT_EQ(Ioctl(a, kCmdRedirectIngress, &rd), 0);
  unsigned char d[4] = {1, 2, 3, 4};
  KVD_PKT_HDR p{kPktKindRtcp, 0, reinterpret_cast<uintptr_t>(d)};
  ASSERT_EQ(packet_(2, &p, 4), 0);
  ASSERT_EQ(packet_(0, &p, 4), 0);
  ASSERT_EQ(Waitmsg(a, &msg), 0);
  EXPECT_EQ(msg.callback, 0xC2u);
  ASSERT_EQ(Waitmsg(a, &msg), 0);
  EXPECT_EQ(msg.callback, 0xB0u);
}

TEST_F(KvdMsgTest, PacketSizesUpToTheStorage) {
  int fd = Open();
  ASSERT_GE(fd, 0);
  ASSERT_EQ(Startup(fd, 0, 0xA0), 0);
  // One byte more than the limit, so the refused length is still fully backed by memory.
  std::vector<unsigned char> big(kMaxPacketBytes + 1, 0x5C);
  KVD_PKT_HDR hdr{kPktKindRtcp, 0, reinterpret_cast<uintptr_t>(big.data())};
  EXPECT_EQ(packet_(0, &hdr, kMaxPacketBytes + 1), -1);
  EXPECT_EQ(packet_(0, &hdr, kMaxPacketBytes), 0);
  auto msg = std::make_unique<KVD_MSG>();
  ASSERT_EQ(Waitmsg(fd, msg.get()), 0);
  EXPECT_EQ(msg->pkt.length, kMaxPacketBytes);
  EXPECT_EQ(msg->pkt.data[kMaxPacketBytes - 1], 0x5C);
}

// An open that registers and never waits holds at most its share; the
// others go on receiving everything.
TEST_F(KvdMsgTest, AnOpenThatNeverWaitsIsHeldToItsQuota) {
  int stuck = Open(), live = Open();
  ASSERT_GE(stuck, 0);
  ASSERT_GE(live, 0);
  ASSERT_EQ(Startup(stuck, 0x1, 0), 0);
  ASSERT_EQ(Startup(live, 0x2, 0), 0);
  // Three times the pool, so a stuck open without a quota would use up the buffers and make the
  // later events fail.
  constexpr int kEvents = 3 * kNumLargeBufs;
  KVD_MSG msg;
  for (int i = 0; i < kEvents; ++i) {
    ASSERT_EQ(Event(100 + i), 0) << i;
    ASSERT_EQ(Waitmsg(live, &msg), 0) << i;
    EXPECT_EQ(msg.evt.code, static_cast<uint32_t>(100 + i));
  }
  EXPECT_EQ(prop_->userCb[0].queue.count, kMsgQuotaPerOpen);
  // The first messages up to the quota are kept and the later ones are dropped for this open
  // alone. The live open got them all, which is why each Event still returned 0.
  EXPECT_EQ(prop_->userCb[0].dropped, kEvents - kMsgQuotaPerOpen);
  EXPECT_EQ(prop_->userCb[1].dropped, 0);
  EXPECT_EQ(bufs_->numFailedAllocs, 0);
  EXPECT_EQ(hdrs_->numFailedAllocs, 0);
  // Once only the stuck open wants events, they are dropped before any buffer is taken.
  Close(live);
  EXPECT_EQ(Event(1), -1);
  EXPECT_EQ(bufs_->numFree, kNumLargeBufs - kMsgQuotaPerOpen);
  // Its oldest messages are still there, in order.
  ASSERT_EQ(Waitmsg(stuck, &msg), 0);
  // Code 100 was the first one sent, so a full queue turns new messages away and does not push out
  // old ones.
  EXPECT_EQ(msg.evt.code, 100u);
  // Release frees the rest.
  Close(stuck);
  EXPECT_EQ(bufs_->numFree, kNumLargeBufs);
  EXPECT_EQ(hdrs_->numFree, kNumMsgHdrs);
}

TEST_F(KvdMsgTest, ThreeStuckOpensLeaveThePoolsUsable) {
  int fds[3];
  for (int i = 0; i < 3; ++i) {
    ASSERT_GE(fds[i] = Open(), 0);
    ASSERT_EQ(Startup(fds[i], 0x10 + i, 0), 0);
  }
  // The results are ignored because events start to fail once all three queues are full.
  for (int i = 0; i < 30; ++i) Event(i);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(prop_->userCb[i].queue.count, kMsgQuotaPerOpen);
  EXPECT_EQ(hdrs_->numFailedAllocs, 0);
  // A lower bound only: it allows for a buffer per open and message, while shared payloads need
  // fewer.
  EXPECT_GE(bufs_->numFree, kNumLargeBufs - kMsgQuotaPerOpen * 3);
  // Draining one open lets it receive again.
  KVD_MSG msg;
  ASSERT_EQ(Waitmsg(fds[2], &msg), 0);
  // The two other queues are still full, but one open with room is enough for the event to
  // succeed.
  ASSERT_EQ(Event(99), 0);
  EXPECT_EQ(prop_->userCb[2].queue.count, kMsgQuotaPerOpen);
}

TEST_F(KvdMsgTest, AnEmptyPoolLosesTheMessageAndCountsIt) {
  int fd = Open();
  ASSERT_GE(fd, 0);
  ASSERT_EQ(Startup(fd, 0x1, 0), 0);
  auto* alloc = Sym<KVD_MSG_PAYLOAD*()>("kvdAllocMsg");
  auto* release = Sym<void(KVD_MSG_PAYLOAD*)>("kvdFreeMsgData");
  ASSERT_TRUE(alloc && release);
  // Another user of the pool (the network send queues) holds every buffer.
  std::vector<KVD_MSG_PAYLOAD*> held;
  for (int i = 0; i < kNumLargeBufs; ++i) held.push_back(alloc());
  // The open is registered and its queue is empty, so this failure comes from the pool and not
  // from the quota.
  EXPECT_EQ(Event(1), -1);
  EXPECT_EQ(bufs_->numFailedAllocs, 1);
  EXPECT_EQ(prop_->userCb[0].queue.count, 0);
  for (auto* p : held) release(p);
  EXPECT_EQ(Event(2), 0);
  KVD_MSG msg;
  ASSERT_EQ(Waitmsg(fd, &msg), 0);
  EXPECT_EQ(msg.evt.code, 2u);
}

TEST_F(KvdMsgTest, ReleaseKeepsPayloadsOtherOpensStillHold) {
  int a = Open(), b = Open();
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  ASSERT_EQ(Startup(a, 0x1, 0), 0);
  ASSERT_EQ(Startup(b, 0x2, 0), 0);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Event(i), 0);
  // Three events for two opens take six headers but only three buffers.
  EXPECT_EQ(hdrs_->numFree, kNumMsgHdrs - 6);
  Close(a);
  EXPECT_EQ(hdrs_->numFree, kNumMsgHdrs - 3);
  // Closing one open returns its three headers, but the buffers stay out because the other open
  // still refers to them.
  EXPECT_EQ(bufs_->numFree, kNumLargeBufs - 3);
  KVD_MSG msg;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(Waitmsg(b, &msg), 0);
    EXPECT_EQ(msg.evt.code, static_cast<uint32_t>(i));
  }
  EXPECT_EQ(bufs_->numFree, kNumLargeBufs);
  EXPECT_EQ(hdrs_->numFree, kNumMsgHdrs);
}

}  // namespace

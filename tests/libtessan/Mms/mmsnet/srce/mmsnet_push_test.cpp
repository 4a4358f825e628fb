/*
 * Checks how SMS segments are joined into one push PDU and how the finished PDU reaches the
 * installed push handler. Udh and Segments build the segments, and Feed passes them to
 * mmsnet_AddSegment on the fixture's own queue, q_. The header finders below are installed as
 * device operations first, since the joining reads its header fields through them. The test of the
 * notification handlers works on the global queue s_mmsnet_Queue_Sms instead and needs a running
 * ClockDriver. The last tests cover the built-in test notification and the listener's limit of 160
 * bytes.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "libtessan/Mms/mmsnet/srce/mmsnet.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"
#include "platform/board/clock.h"
#include "tests/libtessan/Mms/mmsnet/srce/clock_driver.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The user-data header finders, as the SMS supervisor fills them: 16-bit
// ports alone, or 8- or 16-bit concatenation.
int FindWdp(const uint8_t* h, uint8_t* length, uint16_t* reference, uint8_t* total, uint8_t* segment) {
  // The first byte counts the header bytes after itself, so elements start at h[1] and the whole
  // header takes n + 1 bytes. Each element is an id, a size and that many data bytes. The result
  // is 1 when the three output fields were filled and 0 otherwise, but the length is set either
  // way.
  const uint8_t n = h[0];
  *length = n;
  for (uint8_t at = 0; at + 2 <= n;) {
    const uint8_t id = h[1 + at];
    const uint8_t size = h[2 + at];
    // An element that would run past the header ends the search. With n = 6 a port element of size
    // 4 just fits, as 0 + 2 + 4 = 6.
    if (at + 2 + size > n) return 0;
    const uint8_t* d = h + 3 + at;
    // Ports count as the whole answer just when they fill the header, as with size 4 and n = 6;
    // total 0 then marks a message of one part. With n = 11 the same element is skipped and the
    // search goes on to the concatenation element at offset 6.
    if (id == 5 && n == size + 2) {
      *reference = 0;
      *total = 0;
      *segment = 0;
      return 1;
    }
    if (id == 0 && size == 3) {
      *reference = d[0];
      *total = d[1];
      *segment = d[2];
      return 1;
    }
    // The reference has its high byte first, so the bytes 0x01 0x02 give 0x0102.
    if (id == 8 && size == 4) {
      *reference = static_cast<uint16_t>(d[0] << 8 | d[1]);
      *total = d[2];
      *segment = d[3];
      return 1;
    }
    // The check above kept this sum within n, which is itself a byte, so the cast loses nothing.
    at = static_cast<uint8_t>(at + 2 + size);
  }
  return 0;
}

// The type is stored even when the result is 0. The value is the byte after the one that matches
// the field: in kPushHead, asking for 0xAF gives 0x84.
int FindWsp(const uint8_t* pdu, uint8_t* type, uint8_t field, uint8_t* value) {
  *type = pdu[1];
  if (pdu[1] != 6) return 0;
  // The loop stops one short of the headers' length, pdu[2], because a match on the last byte
  // would have no value after it.
  for (uint8_t i = 0; i + 1 < pdu[2]; ++i) {
    if (pdu[3 + i] == field) {
      *value = pdu[4 + i];
      return 1;
    }
  }
  return 0;
}

// The WSP push head of an MMS notification: transaction id, type 6, the
// headers' length, content type application/vnd.wap.mms-message and
// X-Wap-Application-Id 0x84.
const Bytes kPushHead = {0x01, 0x06, 0x04, 0xBE, 0xAF, 0x84, 0x00};

// A total of 0 gives the 7-byte header with ports alone. Otherwise a concatenation element follows
// the ports, making 12 bytes, or 13 with a 16-bit reference; the short form keeps just the low
// byte of the reference.
Bytes Udh(int total, int segment, uint16_t reference, bool wide) {
  Bytes h;
  if (total == 0) return {0x06, 0x05, 0x04, 0x0B, 0x84, 0x23, 0xF0};
  if (wide) {
    h = {0x0C, 0x05, 0x04, 0x0B, 0x84, 0x23, 0xF0, 0x08, 0x04, static_cast<uint8_t>(reference >> 8),
         static_cast<uint8_t>(reference), static_cast<uint8_t>(total), static_cast<uint8_t>(segment)};
  } else {
    h = {0x0B, 0x05, 0x04, 0x0B, 0x84, 0x23, 0xF0, 0x00, 0x03, static_cast<uint8_t>(reference),
         static_cast<uint8_t>(total), static_cast<uint8_t>(segment)};
  }
  return h;
}

// Cuts a PDU into segments as the relay does: the push head in the first,
// every segment but the last full.
std::vector<Bytes> Segments(const Bytes& pdu, int total, uint16_t reference, bool wide = false) {
  std::vector<Bytes> out;
  size_t at = 0;
  for (int k = 1; k <= total; ++k) {
    Bytes s = Udh(total, k, reference, wide);
    if (k == 1) s.insert(s.end(), kPushHead.begin(), kPushHead.end());
    // A segment holds 140 bytes with its headers. In the short form the first has 140 - 12 - 7 =
    // 121 bytes of PDU and later ones up to 128, so 300 bytes in three segments split into 121,
    // 128 and 51.
    const size_t room = 140 - s.size();
    // The last segment takes whatever is left without looking at the room, so the caller must
    // choose a total that suits the size.
    const size_t n = k == total ? pdu.size() - at : std::min(room, pdu.size() - at);
    s.insert(s.end(), pdu.begin() + static_cast<long>(at), pdu.begin() + static_cast<long>(at + n));
    at += n;
    out.push_back(s);
  }
  return out;
}

// The odd step of 31 gives 256 different byte values before the pattern repeats, so a lost, moved
// or doubled piece shows up. The seed tells datagrams apart.
Bytes Pdu(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 31);
  return b;
}

class Reassembly : public ::testing::Test {
 protected:
  void SetUp() override {
    MmsDeviceOps ops;
    ops.DeviceFindFieldValueInWDPHeaders = FindWdp;
    ops.DeviceFindFieldValueInWSPHeaders = FindWsp;
    mms_InstallDeviceOps(ops);
    q_ = MmsnetReassembly{};
  }
  void TearDown() override { mms_InstallDeviceOps(MmsDeviceOps{}); }
  // Feeds one segment; the PDU when it completed one.
  bool Feed(const Bytes& s, Bytes* out = nullptr, uint8_t length = 0) {
    uint8_t pdu[kMmsnetPduRoom];
    uint16_t n = 0;
    // A nonzero length is reported in place of the real size, which lets a test claim more bytes
    // than the segment holds.
    const uint8_t given = length != 0 ? length : static_cast<uint8_t>(s.size());
    // The buffer has its full size, filled up with 0xFF, so a claimed length beyond the segment
    // still reads defined bytes.
    Bytes data(kMmsnetUserData, 0xFF);
    std::memcpy(data.data(), s.data(), std::min<size_t>(s.size(), data.size()));
    const int done = mmsnet_AddSegment(&q_, data.data(), given, pdu, &n);
    // The output is assigned on completion alone; otherwise it keeps what an earlier call stored
    // there.
    if (done == 1 && out != nullptr) out->assign(pdu, pdu + n);
    return done == 1;
  }
  MmsnetReassembly q_{};
};

TEST_F(Reassembly, SegmentsInAnyOrder) {
  const struct {
    int total;
    size_t size;
    std::vector<int> order;
  } cases[] = {
      {1, 60, {1}},          {2, 200, {1, 2}},       {2, 200, {2, 1}},       {3, 300, {3, 1, 2}},
      {4, 450, {2, 4, 1, 3}}, {4, 450, {4, 3, 2, 1}}, {3, 260, {1, 3, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.total) + " segments, " + std::to_string(c.size) + " bytes");
    q_ = MmsnetReassembly{};
    const Bytes pdu = Pdu(c.size, static_cast<uint8_t>(c.total));
    const auto segments = Segments(pdu, c.total, 0x42);
    Bytes got;
    for (size_t i = 0; i < c.order.size(); ++i) {
      // The orders count segments from 1, hence the - 1. Just the last one fed may report
      // completion, whichever segment it is.
      const bool done = Feed(segments[static_cast<size_t>(c.order[i] - 1)], &got);
      EXPECT_EQ(done, i + 1 == c.order.size());
    }
    EXPECT_EQ(got, pdu);
    EXPECT_EQ(q_.count, 0u);
  }
}

TEST_F(Reassembly, ASingleSegmentWithPortsOnlyIsHandedOverAtOnce) {
  Bytes s = Udh(0, 0, 0, false);
  s.insert(s.end(), kPushHead.begin(), kPushHead.end());
  const Bytes pdu = Pdu(90, 7);
  s.insert(s.end(), pdu.begin(), pdu.end());
  Bytes got;
  ASSERT_TRUE(Feed(s, &got));
  // The UDH length 6, the headers' length 4 and the fixed 4 make 14, the 7 bytes of the UDH plus
  // the 7 of the push head.
  EXPECT_EQ(got, pdu) << "from header length + headers length + 4";
}

TEST_F(Reassembly, DuplicatesAndInterleavedDatagrams) {
  const Bytes a = Pdu(200, 1);
  const Bytes b = Pdu(230, 2);
  // The references 0x0101 and 0x0201 share their low byte, so comparing 8 bits would mix the two
  // datagrams.
  const auto sa = Segments(a, 2, 0x0101, true);
  const auto sb = Segments(b, 2, 0x0201, true);
  Bytes got;
  EXPECT_FALSE(Feed(sa[1]));
  EXPECT_FALSE(Feed(sa[1]));
  EXPECT_FALSE(Feed(sb[0]));
  ASSERT_TRUE(Feed(sa[0], &got));
  EXPECT_EQ(got, a) << "16-bit references kept apart";
  EXPECT_EQ(q_.count, 1u) << "the duplicate went with its datagram";
  ASSERT_TRUE(Feed(sb[1], &got));
  EXPECT_EQ(got, b);
  EXPECT_EQ(q_.count, 0u);
}

TEST_F(Reassembly, IncompleteDatagramsStayUntilTheOverrunFlush) {
  const auto three = Segments(Pdu(300, 3), 3, 9);
  EXPECT_FALSE(Feed(three[0]));
  EXPECT_FALSE(Feed(three[2]));
  const auto five = Segments(Pdu(600, 5), 5, 10);
  for (const auto& s : five) EXPECT_FALSE(Feed(s)) << "a total above 4 never completes";
  EXPECT_EQ(q_.count, 7u);
  // Copies of a queued segment take places of their own: 2 + 5 segments and 13 copies fill the
  // queue to 20. The next one empties it and is then stored alone, which leaves a count of 1.
  for (int i = 0; i < 13; ++i) EXPECT_FALSE(Feed(three[0]));
  EXPECT_EQ(q_.count, 20u);
  EXPECT_FALSE(Feed(three[2]));
  EXPECT_EQ(q_.count, 1u) << "the 21st segment flushed the queue";
  const auto fresh = Segments(Pdu(150, 4), 2, 11);
  Bytes got;
  EXPECT_FALSE(Feed(fresh[0]));
  ASSERT_TRUE(Feed(fresh[1], &got));
  EXPECT_EQ(got, Pdu(150, 4));
}

TEST_F(Reassembly, TextPrefixesAndBadLengthsChangeNothing) {
  const std::string wd = "//WD some text";
  const std::string pp = "//PP more";
  EXPECT_FALSE(Feed(Bytes(wd.begin(), wd.end())));
  EXPECT_FALSE(Feed(Bytes(pp.begin(), pp.end())));
  EXPECT_EQ(q_.count, 0u);
  // A header length past the data.
  EXPECT_FALSE(Feed({0x30, 0x05, 0x04}, nullptr, 3));
  // Segment number 0 or above the total.
  Bytes s = Udh(2, 3, 5, false);
  // One byte of payload, so that segment number 3 of 2 is the reason for the refusal and not an
  // empty segment.
  s.push_back(1);
  EXPECT_FALSE(Feed(s));
  EXPECT_EQ(q_.count, 0u);
  // A WSP header length past the data: the payload starts after the UDH.
  Bytes w = Udh(0, 0, 0, false);
  // The claimed headers' length of 0xF0, 240, can't fit in five bytes, so none of them is stripped
  // and the five come out as the PDU.
  const Bytes bad = {0x01, 0x06, 0xF0, 0xAF, 0x84};
  w.insert(w.end(), bad.begin(), bad.end());
  Bytes got;
  ASSERT_TRUE(Feed(w, &got));
  EXPECT_EQ(got, bad);
}

TEST_F(Reassembly, ALengthAbove160IsClampedAndTheRoomIsKept) {
  Bytes s = Udh(0, 0, 0, false);
  s.insert(s.end(), kPushHead.begin(), kPushHead.end());
  s.resize(160, 0x55);
  Bytes got;
  ASSERT_TRUE(Feed(s, &got, 250));
  EXPECT_EQ(got.size(), 160u - 7 - 7);
  // Four segments of full 153-byte payloads (8-bit ports left out) exceed 512.
  q_ = MmsnetReassembly{};
  for (int k = 1; k <= 4; ++k) {
    // One element with an 8-bit reference: 0x77, total 4, segment k. The payload bytes equal k as
    // well, so the 4 at index 511 shows that the cut fell inside the last segment.
    Bytes seg = {0x05, 0x00, 0x03, 0x77, 0x04, static_cast<uint8_t>(k)};
    seg.resize(160, static_cast<uint8_t>(k));
    const bool done = Feed(seg, &got);
    EXPECT_EQ(done, k == 4);
  }
  EXPECT_EQ(got.size(), 512u) << "what does not fit is dropped";
  EXPECT_EQ(got[511], 4);
}

Bytes g_pushed;

// A kernel message of 176 bytes: the header, the length at byte 12, the
// data from byte 13.
struct Message {
  // The size goes into the message header as a claim and doesn't change the block, so a cut
  // message still lies in valid memory. The received record points into this object's own block,
  // so a Message must stay where it was made.
  explicit Message(const Bytes& data, uint16_t size = 176) {
    auto* h = reinterpret_cast<RtkMessage*>(block);
    h->length = size;
    block[12] = static_cast<uint8_t>(data.size());
    std::memcpy(block + 13, data.data(), std::min<size_t>(data.size(), 160));
    received.message = h;
  }
  alignas(8) uint8_t block[176] = {};
  RtkReceived received{};
};

TEST_F(Reassembly, TheProcessHandsACompletePushOverAfterHalfASecond) {
  mmsnet_testing::ClockDriver clock;
  // The handlers use this global queue and not q_, so segments left by anything earlier must be
  // cleared here.
  s_mmsnet_Queue_Sms = MmsnetReassembly{};
  g_pushed.clear();
  mmsnet_InstallPushHandler([](const uint8_t* pdu, uint16_t n) { g_pushed.assign(pdu, pdu + n); });
  const Bytes pdu = Pdu(200, 9);
  const auto segments = Segments(pdu, 2, 0x33);
  Message second(segments[1]);
  EXPECT_EQ(DeviceHandleMNotificationInd(&second.received), nullptr);
  EXPECT_TRUE(g_pushed.empty());
  Message first(segments[0]);
  const auto before = plat::board::Clock::Now();
  // The call waits half a second on the virtual clock before the push goes out. Without the driver
  // stepping that clock, nothing here would end the wait.
  DeviceHandleMNotificationInd(&first.received);
  EXPECT_GE(plat::board::Clock::Now() - before, 500 * plat::board::kMillis);
  EXPECT_EQ(g_pushed, pdu);
  // A TCP notification: its data as it came.
  g_pushed.clear();
  // Data from TCP goes to the handler as it is, with no header removed and nothing queued.
  Message tcp(Bytes{0x8C, 0x86, 0x98, 0x41, 0x00});
  DeviceHandleTCPNotificationInd(&tcp.received);
  EXPECT_EQ(g_pushed, (Bytes{0x8C, 0x86, 0x98, 0x41, 0x00}));
  // A message shorter than its layout is left alone.
  g_pushed.clear();
  Message cut(segments[0], 20);
  DeviceHandleMNotificationInd(&cut.received);
  DeviceHandleTCPNotificationInd(&cut.received);
  EXPECT_TRUE(g_pushed.empty());
  EXPECT_EQ(s_mmsnet_Queue_Sms.count, 0u);
  mmsnet_InstallPushHandler(nullptr);
}

TEST(TestNotification, PointsUnderInvalid) {
  mmsnet_InstallPushHandler([](const uint8_t* pdu, uint16_t n) { g_pushed.assign(pdu, pdu + n); });
  mms_test_drm_start();
  EXPECT_EQ(mms_test_drm_flag, 1);
  ASSERT_EQ(g_pushed.size(), 120u);
  EXPECT_EQ(g_pushed[0], 0x8C);
  EXPECT_EQ(g_pushed[1], 0x82) << "M-Notification.ind";
  const std::string text(g_pushed.begin(), g_pushed.end());
  // The byte 0x83 directly before the address is part of the search, so the address must stand
  // right behind its field code.
  EXPECT_NE(text.find("\x83http://mmsc.test.invalid/drm/1"), std::string::npos);
  mms_test_drm_end();
  EXPECT_EQ(mms_test_drm_flag, 0);
  mmsnet_InstallPushHandler(nullptr);
}

TEST(NotificationListener, KeepsTheFirst160Bytes) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  Bytes sent(500);
  for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<uint8_t>(i);
  ASSERT_EQ(write(pair[1], sent.data(), 200), 200);
  ASSERT_EQ(write(pair[1], sent.data() + 200, 300), 300);
  // Both writes were made before the listener reads, and closing this end puts an end of stream
  // behind the 500 bytes. The call can then finish on the test's own thread.
  close(pair[1]);
  uint8_t data[kMmsnetUserData];
  ASSERT_EQ(notitx_ServeConnection(pair[0], data), 160);
  EXPECT_EQ(Bytes(data, data + 160), Bytes(sent.begin(), sent.begin() + 160));
  close(pair[0]);
}

}  // namespace

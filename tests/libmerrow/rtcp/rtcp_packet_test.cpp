// The RTCP builder, iterator and validation, with tshark reading a built
// compound packet.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "libmerrow/rtcp/ntp_timestamp.h"
#include "libmerrow/rtcp/rtcp_builder.h"
#include "libmerrow/rtcp/rtcp_iterator.h"
#include "tests/support/run_tool.h"
#include "tests/support/speech_signal.h"
#include "tests/support/temp_root.h"
#include "tests/support/udp_pcap.h"

namespace {

// Checks the conversion from seconds and microseconds, the borrow in subtraction and the 32-bit
// middle part that LSR fields use.
TEST(NtpTime, MillisecondFractionAndSubtraction) {
  NTPTimeStamp t;
  t.SetTime(0, 999999);
  EXPECT_EQ(t.Seconds(), kNTPUnixEpochOffset);
  // Microseconds are first cut to whole milliseconds and each counts 4294967 units: 999999 us
  // gives 999 * 4294967 = 4290672033. Half a second likewise gives 2147483500, a little under the
  // exact 2147483648.
  EXPECT_EQ(t.Fraction(), 4290672033u);
  t.SetTime(1, 500000);
  EXPECT_EQ(t.Fraction(), 2147483500u);
  // The fraction 0x10 - 0x20 wraps to 0xFFFFFFF0 and borrows one second, so 5 - 4 - 1 leaves 0.
  const NTPTimeStamp d = NTPTimeStamp(5, 0x10) - NTPTimeStamp(4, 0x20);
  EXPECT_EQ(d.Seconds(), 0u);
  EXPECT_EQ(d.Fraction(), 0xFFFFFFF0u);
  // Middle joins the low 16 bits of the seconds, 0x5678, with the high 16 bits of the fraction,
  // 0x9ABC.
  EXPECT_EQ(NTPTimeStamp(0x12345678, 0x9ABCDEF0).Middle(), 0x56789ABCu);
}

// One builder call with its expected outcome. bytes is the packet size after the call; 0 marks a
// refusal, which must also leave the buffer untouched.
struct BuildCase {
  const char* name;
  int (*add)(RTCPBuilder&);
  int result;
  unsigned long bytes;
};

// 8 bytes of header and SSRC, 20 of sender information and 24 for the block make the 52 bytes
// expected in the table.
int AddSr1(RTCPBuilder& b) {
  RTCPReceiverBlock blk;
  return b.AddSenderReport(1, 2, 3, NTPTimeStamp(4, 5), 6, 1, &blk, 0, nullptr);
}
// The report count is a 5-bit header field, so 31 blocks are the most one packet can state and 32
// must be refused.
int AddSr32(RTCPBuilder& b) {
  RTCPReceiverBlock blk[32];
  return b.AddSenderReport(1, 2, 3, NTPTimeStamp(4, 5), 6, 32, blk, 0, nullptr);
}
int AddRr0(RTCPBuilder& b) { return b.AddReceiverReport(1, 0, nullptr, 0, nullptr); }
// Header 4, SSRC 4, item header 2 and text 2 end exactly on 12, yet the item list still needs a
// zero terminator, so a whole word of padding brings it to 16.
int AddSdes2(RTCPBuilder& b) {
  RTCPSDESItem it{kSDES_CNAME, 2, "ab"};
  return b.AddSDESPacket(1, 1, &it);
}
// One more character gives 13 bytes, and three zero bytes of padding reach the same 16.
int AddSdes3(RTCPBuilder& b) {
  RTCPSDESItem it{kSDES_CNAME, 3, "abc"};
  return b.AddSDESPacket(1, 1, &it);
}
// Header 4, one SSRC 4, the reason's length byte and its 8 characters make 17, padded to 20.
int AddBye(RTCPBuilder& b) {
  const unsigned long s = 7;
  return b.AddByePacket(1, &s, "Teardown");
}
// APP data is counted in 32-bit words, so 10 bytes cannot be expressed and are refused.
int AddApp10(RTCPBuilder& b) {
  unsigned long d[3] = {};
  return b.AddAppPacket(1, 1, "-OX-", d, 10);
}
// The subtype shares the 5-bit count field, so 31 is its highest value. This refusal gives -93, a
// result for which ResultToString has no name.
int AddApp32(RTCPBuilder& b) {
  unsigned long d[1] = {};
  return b.AddAppPacket(1, 32, "-OX-", d, 4);
}
int AddBigRr(RTCPBuilder& b) {
  RTCPReceiverBlock blk[31];
  return b.AddReceiverReport(1, 31, blk, 0, nullptr);  // 752 bytes in a 64-byte buffer
}

TEST(RtcpBuilder, PacketSizesAndRefusals) {
  const BuildCase cases[] = {
      {"SR with one block", AddSr1, 0, 52},
      {"SR with 32 blocks", AddSr32, RTCPBuilder::RTCP_TOO_MANY_RECEIVER_REPORTS, 0},
      {"empty RR", AddRr0, 0, 8},
      {"SDES 2-character CNAME", AddSdes2, 0, 16},
      {"SDES 3-character CNAME", AddSdes3, 0, 16},
      {"BYE Teardown", AddBye, 0, 20},
      {"APP 10 bytes", AddApp10, RTCPBuilder::RTCP_APP_DATA_NOT_4BYTE_MULTIPLE, 0},
      {"APP subtype 32", AddApp32, -93, 0},
      {"RR too large", AddBigRr, RTCPBuilder::RTCP_PACKET_TOO_LARGE, 0},
  };
  for (const BuildCase& c : cases) {
    SCOPED_TRACE(c.name);
    char buf[64];
    // The fill pattern makes a write by a refused call visible in the first byte. Its top two bits
    // are 3, so it cannot pass for version 2 either.
    memset(buf, 0xEE, sizeof buf);
    RTCPBuilder b;
    ASSERT_EQ(b.Create(buf, c.add == AddBigRr ? 64 : sizeof buf, false), 0);
    EXPECT_EQ(c.add(b), c.result);
    EXPECT_EQ(b.GetPacketSize(), c.bytes);
    if (c.bytes) {
      EXPECT_EQ(static_cast<unsigned char>(buf[0]) >> 6, 2);
      // The length field is big-endian and counts 32-bit words less one: 52 bytes give 52 / 4 - 1
      // = 12.
      EXPECT_EQ((static_cast<unsigned>(static_cast<unsigned char>(buf[2])) << 8 |
                 static_cast<unsigned char>(buf[3])),
                c.bytes / 4 - 1);
      EXPECT_TRUE(RTCPIterator::ValidatePacket(reinterpret_cast<RTCPHeader*>(buf), c.bytes));
    } else {
      EXPECT_EQ(static_cast<unsigned char>(buf[0]), 0xEE) << "nothing written";
    }
  }
  EXPECT_STREQ(RTCPBuilder::ResultToString(RTCPBuilder::RTCP_APP_DATA_NOT_4BYTE_MULTIPLE),
               "RTCP_APP_DATA_NOT_4BYTE_MULTIPLE");
  EXPECT_STREQ(RTCPBuilder::ResultToString(static_cast<RTCPBuilder::eResults>(-93)), "UNKNOWN");
}

TEST(RtcpIterator, Validation) {
  // An 8-byte RR and two stray bytes: the size is taken as 8.
  const unsigned char rr_stray[10] = {0x80, 201, 0, 1, 0, 0, 0, 1, 9, 9};
  EXPECT_TRUE(RTCPIterator::ValidatePacket(reinterpret_cast<const RTCPHeader*>(rr_stray), 10));
  // A second packet whose version bits are 1.
  const unsigned char bad_version[16] = {0x80, 201, 0, 1, 0, 0, 0, 1, 0x40, 201, 0, 1, 0, 0, 0, 2};
  // 0x40 in the first byte of the second header gives version 1, so validation has to walk past
  // the first packet to find it.
  EXPECT_FALSE(RTCPIterator::ValidatePacket(reinterpret_cast<const RTCPHeader*>(bad_version), 16));
  // A length that runs past the end.
  const unsigned char long_len[8] = {0x80, 201, 0, 5, 0, 0, 0, 1};
  // A length field of 5 claims (5 + 1) * 4 = 24 bytes where 8 exist. The next check passes 3
  // bytes, fewer than one common header.
  EXPECT_FALSE(RTCPIterator::ValidatePacket(reinterpret_cast<const RTCPHeader*>(long_len), 8));
  EXPECT_FALSE(RTCPIterator::ValidatePacket(reinterpret_cast<const RTCPHeader*>(long_len), 3));
  RTCPIterator it;
  // Parse applies the same validation, so bad bytes are refused before any getter can read them.
  EXPECT_EQ(it.Parse(reinterpret_cast<const char*>(long_len), 8, false), RTCPIterator::RTCP_INVALID_PACKET);
}

// Builds an RR, an SDES and a BYE in one buffer and walks them in order, checking what the getters
// return at the end of a packet and after the last one.
TEST(RtcpIterator, WalksReportsChunksAndEnd) {
  char buf[256];
  RTCPBuilder b;
  b.Create(buf, sizeof buf, false);
  RTCPReceiverBlock blk[2];
  blk[0].ssrc = 11;
  blk[0].fractionLost = 25;
  blk[0].cumulativeLost = 0xFFFFFB;  // -5
  blk[1].ssrc = 22;
  ASSERT_EQ(b.AddReceiverReport(99, 2, blk, 0, nullptr), 0);
  RTCPSDESItem items[2] = {{kSDES_CNAME, 3, "abc"}, {kSDES_TOOL, 1, "t"}};
  ASSERT_EQ(b.AddSDESPacket(99, 2, items), 0);
  ASSERT_EQ(b.AddByePacket(0, nullptr, "Teardown"), 0);

  RTCPIterator it;
  ASSERT_EQ(it.Parse(b.GetPacket(), b.GetPacketSize(), false), 0);
  unsigned long ssrc = 0;
  RTCPReceiverBlock out;
  ASSERT_EQ(it.GetNextReceiverReport(ssrc, out), 0);
  EXPECT_EQ(ssrc, 99u);
  EXPECT_EQ(out.ssrc, 11u);
  EXPECT_EQ(out.fractionLost, 25);
  // The iterator hands back the raw 24 bits without extending the sign, so -5 reads as 0xFFFFFB.
  EXPECT_EQ(out.cumulativeLost, 0xFFFFFBu);
  ASSERT_EQ(it.GetNextReceiverReport(ssrc, out), 0);
  EXPECT_EQ(out.ssrc, 22u);
  EXPECT_EQ(it.GetNextReceiverReport(ssrc, out), RTCPIterator::RTCP_ITERATOR_EOF);
  ASSERT_EQ(it.GetNextReceiverReport(ssrc, out), 0);
  EXPECT_EQ(out.ssrc, 11u) << "after the end the blocks start again";
  RTCPSDESItem item;
  // The current packet is still the RR. A getter for another type reports the mismatch and does
  // not search ahead.
  EXPECT_EQ(it.GetNextSDESItem(item), RTCPIterator::RTCP_PACKET_TYPE_MISMATCH);

  ASSERT_EQ(it.NextPacket(), 0);
  ASSERT_EQ(it.Type(), kRTCP_SDES);
  // The chunk has to be entered before its items can be read, and it supplies the SSRC they belong
  // to.
  ASSERT_EQ(it.GetNextSDESChunk(ssrc), 0);
  EXPECT_EQ(ssrc, 99u);
  ASSERT_EQ(it.GetNextSDESItem(item), 0);
  // The string is made from pointer and length, so the check does not rely on a terminator after
  // the text.
  EXPECT_EQ(std::string(item.text, item.length), "abc");
  ASSERT_EQ(it.GetNextSDESItem(item), 0);
  EXPECT_EQ(std::string(item.text, item.length), "t");
  EXPECT_EQ(it.GetNextSDESItem(item), RTCPIterator::RTCP_ITERATOR_EOF);
  EXPECT_EQ(it.GetNextSDESChunk(ssrc), RTCPIterator::RTCP_ITERATOR_EOF);

  ASSERT_EQ(it.NextPacket(), 0);
  // Starts at 9 so that the 0 expected below must have been written by GetByeData. The BYE names
  // no source, so a null SSRC array is passed.
  unsigned long count = 9;
  const char* reason = nullptr;
  unsigned long len = 0;
  ASSERT_EQ(it.GetByeData(nullptr, count, reason, len), 0);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(std::string(reason, len), "Teardown");

  EXPECT_EQ(it.NextPacket(), RTCPIterator::RTCP_ITERATOR_EOF);
  // Stepping past the last packet leaves no current one: Type gives -1 and the getters answer BOF,
  // not EOF.
  EXPECT_EQ(it.Type(), -1);
  EXPECT_EQ(it.GetNextReceiverReport(ssrc, out), RTCPIterator::RTCP_ITERATOR_BOF);
  EXPECT_EQ(it.GetByeData(nullptr, count, reason, len), RTCPIterator::RTCP_ITERATOR_BOF);
}

TEST(RtcpIterator, ItemsAndReasonsStayInsideTheirPacket) {
  // An SDES item whose length runs past the packet, then an RR: the item is
  // refused and the dump keeps within the bytes.
  const unsigned char sdes[20] = {0x81, 202, 0, 2, 0, 0, 0, 1, 1, 200, 'a', 'b',
                                  0x80, 201, 0, 1, 0, 0, 0, 2};
  RTCPIterator it;
  // Parse accepts these bytes because both packet headers add up: 12 + 8 = 20. The bad item length
  // of 200, with just two text bytes left in its packet, is caught when the item is read.
  ASSERT_EQ(it.Parse(reinterpret_cast<const char*>(sdes), sizeof sdes, false), 0);
  unsigned long ssrc = 0;
  ASSERT_EQ(it.GetNextSDESChunk(ssrc), 0);
  RTCPSDESItem item;
  EXPECT_EQ(it.GetNextSDESItem(item), RTCPIterator::RTCP_ITERATOR_EOF);
  it.Dump();
  // A BYE reason longer than its packet.
  const unsigned char bye[8] = {0x80, 203, 0, 1, 40, 'x', 'y', 'z'};
  // The source count is 0, so byte 4 is already the reason length: 40 is claimed and three bytes
  // remain.
  ASSERT_EQ(it.Parse(reinterpret_cast<const char*>(bye), sizeof bye, false), 0);
  unsigned long count = 0, len = 77;
  const char* reason = nullptr;
  EXPECT_EQ(it.GetByeData(nullptr, count, reason, len), RTCPIterator::RTCP_ITERATOR_EOF);
  // A refused reason leaves the caller's pointer null, so there is nothing to read by mistake.
  EXPECT_EQ(reason, nullptr);
  it.Dump();
  // An APP packet with a length field below 2.
  const unsigned char app[8] = {0x81, 204, 0, 1, 0, 0, 0, 1};
  // An APP packet needs header, SSRC and a 4-byte name, 12 bytes or a length field of 2. Here the
  // packet ends after the SSRC.
  ASSERT_EQ(it.Parse(reinterpret_cast<const char*>(app), sizeof app, false), 0);
  char name[4];
  const unsigned char* data = nullptr;
  unsigned long sub = 0;
  EXPECT_EQ(it.GetAppData(ssrc, sub, name, data, len), RTCPIterator::RTCP_ITERATOR_EOF);
}

TEST(RtcpBuilder, TsharkReadsTheCompoundPacket) {
  char buf[512];
  RTCPBuilder b;
  b.Create(buf, sizeof buf, false);
  // The block fields get distinct values, so two fields written in each other's place would show
  // up in tshark's columns.
  RTCPReceiverBlock blk;
  blk.ssrc = 0x1234;
  blk.fractionLost = 64;
  blk.cumulativeLost = 12;
  // 65556 is one wrap of the 16-bit sequence number plus 20.
  blk.highestSequence = 65556;
  blk.jitter = 33;
  blk.lsr = 0x00010002;
  // DLSR counts in units of 1/65536 s, so this is one second.
  blk.dlsr = 65536;
  ASSERT_EQ(b.AddSenderReport(0xABCD, 100, 16000, NTPTimeStamp(3900000000u, 0x80000000u), 8000, 1,
                              &blk, 0, nullptr),
            0);
  RTCPSDESItem items[3] = {{kSDES_CNAME, 9, "2000@test"}, {kSDES_PHONE, 4, "2000"}, {kSDES_TOOL, 3, "hs1"}};
  ASSERT_EQ(b.AddSDESPacket(0xABCD, 3, items), 0);
  unsigned long data[2] = {5, 800};
  ASSERT_EQ(b.AddAppPacket(0xABCD, 1, "-OX-", data, 8), 0);
  const unsigned long s = 0xABCD;
  ASSERT_EQ(b.AddByePacket(1, &s, "Teardown"), 0);

  handset_testing::TempDir dir("rtcp-builder");
  ASSERT_TRUE(dir.ok());
  handset_testing::UdpPcap cap;
  cap.Add(5005, std::vector<uint8_t>(buf, buf + b.GetPacketSize()), 0);
  const std::string path = dir.path() + "/rtcp.pcap";
  ASSERT_TRUE(handset_testing::WriteRaw(path, cap.bytes().data(), cap.bytes().size()));
  // The -d option makes tshark decode port 5005 as RTCP. Tabs separate the fields, and a bar joins
  // repeated values of one field, which is why a column can hold several packets' values.
  const std::string out = handset_testing::RunTool(
      dir.path(),
      {"tshark", "-r", path, "-d", "udp.port==5005,rtcp", "-T", "fields", "-E", "separator=/t",
       "-E", "aggregator=|", "-e", "rtcp.pt", "-e", "rtcp.senderssrc", "-e", "rtcp.timestamp.ntp.msw",
       "-e", "rtcp.timestamp.rtp", "-e", "rtcp.sender.packetcount", "-e", "rtcp.sender.octetcount",
       "-e", "rtcp.ssrc.fraction", "-e", "rtcp.ssrc.cum_nr", "-e", "rtcp.ssrc.ext_high", "-e",
       "rtcp.ssrc.jitter", "-e", "rtcp.ssrc.lsr", "-e", "rtcp.ssrc.dlsr", "-e", "rtcp.sdes.text",
       "-e", "rtcp.app.name", "-e", "rtcp.bye_reason_not_padded", "-e", "_ws.malformed", "-e",
       "_ws.expert.severity"});
  const auto rows = handset_testing::Rows(out);
  ASSERT_EQ(rows.size(), 1u) << out;
  const auto& r = rows[0];
  // Gives an empty string for a column beyond the end of the row, so a short row fails a
  // comparison and is not read out of range.
  auto cell = [&](size_t k) { return k < r.size() ? r[k] : std::string(); };
  // SR, SDES, APP and BYE, in the order they were added.
  EXPECT_EQ(cell(0), "200|202|204|203");
  EXPECT_EQ(cell(1), "0x0000abcd");
  EXPECT_EQ(cell(2), "3900000000");
  EXPECT_EQ(cell(3), "8000");
  EXPECT_EQ(cell(4), "100");
  EXPECT_EQ(cell(5), "16000");
  EXPECT_EQ(cell(6), "64");
  EXPECT_EQ(cell(7), "12");
  EXPECT_EQ(cell(8), "65556");
  EXPECT_EQ(cell(9), "33");
  EXPECT_EQ(cell(10), std::to_string(0x00010002));
  EXPECT_EQ(cell(11), "65536");
  EXPECT_EQ(cell(12), "2000@test|2000|hs1|Teardown");  // the BYE reason too
  EXPECT_EQ(cell(13), "-OX-");
  // Empty cells here and in the next check mean that tshark found nothing malformed and raised no
  // expert note.
  EXPECT_EQ(cell(15), "");
  EXPECT_EQ(cell(16), "") << out;
}

}  // namespace

// pcap writer: header layout, IPv4 and UDP checksums, file errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/asn1tool/test_support.h"
#include "tools/asn1tool/pcap_writer.h"

namespace asn1tool {
namespace {

// Reads the four octets from at, last one first, so s[at + 3] ends up on top. The cast stops
// octets of 0x80 and above from sign-extending over the higher bits. s must hold at least at + 4
// octets.
uint32_t Le32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(s[at + i]);
  return v;
}

TEST(InternetChecksum, KnownVectors) {
  const uint8_t rfc1071[] = {0x00, 0x01, 0xF2, 0x03, 0xF4, 0xF5, 0xF6, 0xF7};  // sum 0xDDF2
  // The words add up to 0x2DDF0; folding the carry 2 back in gives 0xDDF2, and its complement is
  // 0x220D.
  EXPECT_EQ(InternetChecksum(rfc1071, sizeof rfc1071), 0x220D);
  const uint8_t odd[] = {0x01, 0x02, 0x03};  // 0x0102 + 0x0300
  // The lone last octet counts as the high half of a word. ~0x0402 is a negative int, so the cast
  // cuts it to 0xFBFD before the comparison.
  EXPECT_EQ(InternetChecksum(odd, sizeof odd), static_cast<uint16_t>(~0x0402));
}

TEST(Frames, UdpInIpv4InEthernet) {
  const uint8_t payload[] = {0x02, 0x20, 0x00, 0x00, 0x06};
  std::vector<uint8_t> udp = UdpDatagram(1719, 1719, payload, sizeof payload);
  std::vector<uint8_t> f = Ipv4Frame(17, 7, udp);
  // 47 octets in all. This is an ASSERT because the pointers below read at fixed offsets.
  ASSERT_EQ(f.size(), 14 + 20 + 8 + sizeof payload);
  EXPECT_EQ(std::vector<uint8_t>(f.begin(), f.begin() + 14),
            (std::vector<uint8_t>{2, 0, 0, 0, 0, 1, 2, 0, 0, 0, 0, 2, 0x08, 0x00}));
  const uint8_t* ip = f.data() + 14;
  EXPECT_EQ(ip[0], 0x45);
  EXPECT_EQ(ip[2] << 8 | ip[3], 20 + 8 + 5);
  EXPECT_EQ(ip[4] << 8 | ip[5], 7);
  EXPECT_EQ(ip[9], 17);
  EXPECT_EQ(std::vector<uint8_t>(ip + 12, ip + 20), (std::vector<uint8_t>{10, 0, 0, 2, 10, 0, 0, 1}));
  // Summing a header together with its own checksum field gives 0xFFFF, so the complement is zero
  // exactly when the field is right.
  EXPECT_EQ(InternetChecksum(ip, 20), 0) << "header checksum";
  const uint8_t* u = ip + 20;
  EXPECT_EQ(u[0] << 8 | u[1], 1719);
  EXPECT_EQ(u[2] << 8 | u[3], 1719);
  EXPECT_EQ(u[4] << 8 | u[5], 8 + 5);
  // The checksum over pseudo header and datagram comes out as zero.
  std::vector<uint8_t> pseudo = {10, 0, 0, 2, 10, 0, 0, 1, 0, 17, 0, 13};
  // The pseudo header ends in protocol 17 and UDP length 13; that length is summed a second time
  // from the datagram's own header.
  pseudo.insert(pseudo.end(), u, u + 13);
  EXPECT_EQ(InternetChecksum(pseudo.data(), pseudo.size()), 0) << "UDP checksum";
}

TEST(PcapWriter, FileHeaderAndRecords) {
  test::TempDir dir;
  std::string path = dir.path() + "/out.pcap", error;
  PcapWriter w;
  ASSERT_TRUE(w.Open(path, &error)) << error;
  const uint8_t a[] = {1, 2, 3};
  ASSERT_TRUE(w.WriteUdp(1719, 1719, a, sizeof a, &error)) << error;
  // An empty payload must still make a complete record.
  ASSERT_TRUE(w.WriteUdp(1719, 1719, a, 0, &error)) << error;
  ASSERT_TRUE(w.Close(&error)) << error;
  std::string s = test::ReadFile(path);
  // 24 octets of file header, then for each record 16 of record header and 42 of Ethernet, IPv4
  // and UDP headers: 143 in all.
  ASSERT_EQ(s.size(), 24u + (16 + 42 + 3) + (16 + 42));
  EXPECT_EQ(Le32(s, 0), 0xA1B2C3D4u);
  EXPECT_EQ(Le32(s, 4), 0x00040002u);  // version 2.4
  EXPECT_EQ(Le32(s, 16), 65535u);
  EXPECT_EQ(Le32(s, 20), 1u);  // Ethernet
  // Captured and original length follow the two timestamp words; both are 14 + 20 + 8 + 3, as
  // nothing is cut off.
  EXPECT_EQ(Le32(s, 24 + 8), 45u);
  EXPECT_EQ(Le32(s, 24 + 12), 45u);
  size_t second = 24 + 16 + 45;
  EXPECT_EQ(Le32(s, second), 0u);
  EXPECT_EQ(Le32(s, second + 4), 1000u);  // 1 ms later
  EXPECT_EQ(static_cast<uint8_t>(s[second + 16 + 14 + 5]), 2) << "IPv4 identification advances";
}

TEST(PcapWriter, ErrorsNameTheFile) {
  test::TempDir dir;
  std::string path = dir.path() + "/missing/out.pcap", error;
  PcapWriter w;
  // The folder "missing" is not created, so the open fails. The same writer must stay closed after
  // that and still open another file later.
  EXPECT_FALSE(w.Open(path, &error));
  EXPECT_EQ(error, path + ": No such file or directory");
  const uint8_t a[] = {1};
  EXPECT_FALSE(w.WriteUdp(1, 2, a, 1, &error));
  EXPECT_EQ(error, "pcap file not open");
  ASSERT_TRUE(w.Open(dir.path() + "/ok.pcap", &error));
  // One octet over the limit: 65507 is what a 65535-octet IPv4 packet leaves after 20 and 8 octets
  // of headers.
  std::vector<uint8_t> big(kMaxUdpPayload + 1);
  EXPECT_FALSE(w.WriteUdp(1, 2, big.data(), big.size(), &error));
  EXPECT_EQ(error, "65508 octets do not fit one UDP datagram");
}

TEST(Frames, TcpSegmentWithTpktBothWays) {
  const uint8_t q931[] = {0x08, 0x02, 0x00, 0x01, 0x75};
  std::vector<uint8_t> tpkt = Tpkt(q931, sizeof q931);
  // The TPKT length, 9, counts its own four octets as well as the five of payload.
  EXPECT_EQ(tpkt, (std::vector<uint8_t>{3, 0, 0, 9, 0x08, 0x02, 0x00, 0x01, 0x75}));
  std::vector<uint8_t> tcp = TcpSegment(49152, 1720, 0x01020304, 0x0A0B0C0D, tpkt.data(), tpkt.size());
  ASSERT_EQ(tcp.size(), 20 + tpkt.size());
  EXPECT_EQ(tcp[0] << 8 | tcp[1], 49152);
  EXPECT_EQ(tcp[2] << 8 | tcp[3], 1720);
  EXPECT_EQ(std::vector<uint8_t>(tcp.begin() + 4, tcp.begin() + 12),
            (std::vector<uint8_t>{1, 2, 3, 4, 0x0A, 0x0B, 0x0C, 0x0D}));
  EXPECT_EQ(tcp[12], 0x50) << "5 words of header";
  EXPECT_EQ(tcp[13], 0x18) << "PSH and ACK";
  // The length is 20 + 9 = 29 here, so a single octet is enough for it; a segment above 255 octets
  // would need the high octet too.
  std::vector<uint8_t> pseudo = {10, 0, 0, 2, 10, 0, 0, 1, 0, 6, 0, static_cast<uint8_t>(tcp.size())};
  pseudo.insert(pseudo.end(), tcp.begin(), tcp.end());
  EXPECT_EQ(InternetChecksum(pseudo.data(), pseudo.size()), 0) << "TCP checksum";

  // kFromPeer swaps both address pairs. The TCP checksum stays valid, since swapping source and
  // destination does not change the pseudo header's sum.
  std::vector<uint8_t> back = Ipv4Frame(6, 3, tcp, Direction::kFromPeer);
  EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.begin() + 12),
            (std::vector<uint8_t>{2, 0, 0, 0, 0, 2, 2, 0, 0, 0, 0, 1}));
  EXPECT_EQ(std::vector<uint8_t>(back.begin() + 26, back.begin() + 34),
            (std::vector<uint8_t>{10, 0, 0, 1, 10, 0, 0, 2}));
  EXPECT_EQ(InternetChecksum(back.data() + 14, 20), 0) << "header checksum";
}

TEST(PcapWriter, TcpSequenceNumbersFollowEachDirection) {
  test::TempDir dir;
  std::string path = dir.path() + "/tcp.pcap", error;
  PcapWriter w;
  ASSERT_TRUE(w.Open(path, &error)) << error;
  const uint8_t m[10] = {};
  ASSERT_TRUE(w.WriteTpkt(49152, kCallSignallingPort, Direction::kToPeer, m, 6, &error)) << error;
  ASSERT_TRUE(w.WriteTpkt(49152, kCallSignallingPort, Direction::kFromPeer, m, 10, &error)) << error;
  ASSERT_TRUE(w.WriteTpkt(49152, kCallSignallingPort, Direction::kToPeer, m, 1, &error)) << error;
  ASSERT_TRUE(w.Close(&error)) << error;
  std::string s = test::ReadFile(path);
  auto at = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
  // Each octet is widened to 32 bits before the shift; as a plain int, an octet of 0x80 or more
  // shifted by 24 would reach the sign bit.
  auto be32 = [&](size_t i) {
    return uint32_t{at(i)} << 24 | uint32_t{at(i + 1)} << 16 | uint32_t{at(i + 2)} << 8 | at(i + 3);
  };
  size_t frame = 24;
  // Source port, destination port, sequence, acknowledgement. Both directions start at 1; the
  // first frame carries 6 + 4 octets, so the peer acknowledges 11, and its own 10 + 4 move the
  // third frame's acknowledgement to 15.
  const uint32_t expect[3][4] = {{49152, 1720, 1, 1}, {1720, 49152, 1, 11}, {49152, 1720, 11, 15}};
  const size_t sizes[3] = {10, 14, 5};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const size_t tcp = frame + 16 + 14 + 20;
    EXPECT_EQ(uint32_t{at(tcp)} << 8 | at(tcp + 1), expect[i][0]);
    EXPECT_EQ(uint32_t{at(tcp + 2)} << 8 | at(tcp + 3), expect[i][1]);
    EXPECT_EQ(be32(tcp + 4), expect[i][2]) << "sequence";
    EXPECT_EQ(be32(tcp + 8), expect[i][3]) << "acknowledgement";
    frame += 16 + 14 + 20 + 20 + sizes[i];
  }
  // Ending exactly at the file size shows that there are no records besides these three.
  EXPECT_EQ(frame, s.size());
  // With its four header octets this payload would make 65536, one more than the 16-bit TPKT
  // length can hold.
  std::vector<uint8_t> big(kMaxTpktPayload + 1);
  ASSERT_TRUE(w.Open(path, &error));
  EXPECT_FALSE(w.WriteTpkt(1, 2, Direction::kToPeer, big.data(), big.size(), &error));
  EXPECT_EQ(error, "65532 octets do not fit one TPKT");
}

}  // namespace
}  // namespace asn1tool

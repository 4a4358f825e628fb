// tshark as the referee of what the library writes: RTP headers in front
// of payloads, and the SR, RR, SDES and BYE of its compounds, dissected
// without a malformed packet or an expert warning.
#include <string>
#include <vector>

#include "tests/libdurvel/Voip/h323stack/h323c/prot/rtp/rtp_fixture.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_root.h"
#include "tools/asn1tool/pcap_writer.h"

namespace {

using namespace rtp_testing;
using handset_testing::Rows;

// Builds one session's packets through the fixture, stores them as UDP frames in a capture under a
// temporary directory, and queries that capture with tshark several times. The port picks the
// dissector: 5004 is read as RTP, 5005 as RTCP. The first query lists frames with faults and must
// print nothing; the later ones print chosen fields, one row per frame, for comparison with values
// worked out from the session's set-up. The writer is closed before tshark opens the file.
class RtpTshark : public RtpFixture {
 protected:
  // The -d rules bind the two ports to their dissectors, so that the result doesn't rest on
  // tshark's own guess of what a UDP payload is.
  std::string Tshark(const std::string& pcap, std::vector<std::string> args) {
    std::vector<std::string> all = {"tshark", "-r", pcap, "-d", "udp.port==5004,rtp", "-d", "udp.port==5005,rtcp"};
    all.insert(all.end(), args.begin(), args.end());
    return handset_testing::RunTool(dir_.path(), all);
  }
  handset_testing::TempDir dir_;
};

TEST_F(RtpTshark, HeadersAndCompoundsDissectClean) {
  ASSERT_TRUE(dir_.ok());
  SetClock(1700000000, 250);
  EmRTPStartSession(s_);
  // The first header is stamped one packet later than this start value: 65536 + 160 = 65696, then
  // 65856 and 66016.
  EmRTPSenderInfoSetInitRTP(s_, 0x10000);
  EmRTPMemberInfoSetSDES(s_, 0, 1, "handset@127.0.0.2");
  EmRTPMemberInfoSetSDES(s_, 0, 2, "Ext 2001");
  // With a contributor in the list the BYE has two sources to name.
  ASSERT_EQ(EmRTPSessionAddToContributorList(s_, 0xC0C0), 0u);
  EmRTPMemberInfoSetSDES(s_, MemberOf(0xC0C0), 1, "mixer@127.0.0.2");
  const std::string pcap = dir_.path() + "/rtp.pcap";
  asn1tool::PcapWriter w;
  std::string error;
  ASSERT_TRUE(w.Open(pcap, &error)) << error;
  for (int i = 0; i < 3; ++i) {
    std::vector<uint8_t> p;
    ASSERT_EQ(Header(&p, 160), 0u);
    p.resize(p.size() + 160, 0xD5);
    ASSERT_TRUE(w.WriteUdp(5004, 5004, p.data(), p.size(), &error)) << error;
  }
  // Sequence number 8 is left out, so the highest number seen, 9, differs from the count of
  // packets, 2.
  ASSERT_EQ(Receive(RtpPacket(0x0B0B, 7, 900), false), 0u);
  ASSERT_EQ(Receive(RtpPacket(0x0B0B, 9, 1220), false), 0u);
  uint8_t buf[1024];
  uint32_t len = 0;
  ASSERT_EQ(EmRTPBuildRTCPPacket(s_, 1, 0, buf, sizeof buf, &len), 0u);
  ASSERT_TRUE(w.WriteUdp(5005, 5005, buf, len, &error));
  SetClock(1700000010, 0);
  ASSERT_EQ(EmRTPBuildRTCPPacket(s_, 0, 16, buf, sizeof buf, &len), 0u);
  ASSERT_TRUE(w.WriteUdp(5005, 5005, buf, len, &error));
  ASSERT_EQ(EmRTPBuildByePacket(s_, 0, 0, "call ended", 0, buf, sizeof buf, &len), 0u);
  ASSERT_TRUE(w.WriteUdp(5005, 5005, buf, len, &error));
  ASSERT_TRUE(w.Close(&error)) << error;

  // The filter passes just the faulty frames, so empty output is the pass.
  EXPECT_EQ(Tshark(pcap, {"-Y", "_ws.malformed || _ws.expert.severity >= warning", "-T", "fields", "-e",
                          "frame.number"}),
            "");
  auto rtp = Rows(Tshark(pcap, {"-Y", "rtp", "-T", "fields", "-e", "rtp.version", "-e", "rtp.ssrc", "-e",
                                "rtp.timestamp", "-e", "rtp.p_type"}));
  ASSERT_EQ(rtp.size(), 3u);
  char own[16];
  snprintf(own, sizeof own, "0x%08x", Own());
  for (size_t i = 0; i < rtp.size(); ++i) {
    EXPECT_EQ(rtp[i][0], "2");
    EXPECT_EQ(rtp[i][1], own);
    EXPECT_EQ(rtp[i][2], std::to_string(0x10000 + 160 * (i + 1)));
  }
  // occurrence=f keeps the first value of a field that repeats within a frame; a compound's type
  // column is therefore that of its leading packet.
  auto rtcp = Rows(Tshark(pcap, {"-Y", "rtcp", "-T", "fields", "-E", "occurrence=f", "-e", "rtcp.pt", "-e",
                                 "rtcp.senderssrc", "-e", "rtcp.timestamp.rtp", "-e", "rtcp.sender.packetcount",
                                 "-e", "rtcp.ssrc.high_seq", "-e", "rtcp.sdes.text", "-e", "rtcp.timestamp.ntp.msw"}));
  ASSERT_EQ(rtcp.size(), 3u);
  EXPECT_EQ(rtcp[0][0], "200");
  EXPECT_EQ(rtcp[0][1], own);
  // The sender report carries the third header's timestamp, 65536 + 3 * 160 = 66016.
  EXPECT_EQ(rtcp[0][2], std::to_string(0x10000 + 480));
  EXPECT_EQ(rtcp[0][3], "3");
  EXPECT_EQ(rtcp[0][4], "9");
  // NTP counts seconds from 1900, Unix time from 1970. The sum, 3908988800, still fits in 32
  // unsigned bits.
  EXPECT_EQ(rtcp[0][6], std::to_string(1700000000u + 2208988800u));
  EXPECT_NE(rtcp[1][5].find("handset@127.0.0.2"), std::string::npos);
  auto bye = Rows(Tshark(pcap, {"-Y", "rtcp.pt == 203", "-T", "fields", "-e", "rtcp.sc", "-e", "rtcp.ssrc.identifier"}));
  ASSERT_EQ(bye.size(), 1u);
  EXPECT_EQ(bye[0][0], "2");  // the local source and its contributor
}

}  // namespace

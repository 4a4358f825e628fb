/*
 * Exercises the RTP and RTCP builders and parsers on packets held in memory. The first tests feed
 * well-formed and damaged buffers to the parsers and compare return codes, lengths and visited
 * types, while the receiver test drives sequence, loss and jitter state one packet at a time. The
 * last test writes one stream of audio, digit events, RED and a compound report to a capture, then
 * lets tshark decode it as an independent reader. There the sequence number, timestamp and capture
 * time advance together, so the order in which packets are added fixes the rows checked later.
 */
#include "kvd/framework/rtp/rtp_pkt.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/run_tool.h"
#include "tests/support/udp_pcap.h"
#include "tests/support/speech_signal.h"
#include "tests/support/temp_root.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Lets the builder write a valid header, then overwrites byte 0, which holds the version, padding,
// extension and CSRC count bits. A test can thus claim fields that the packet does not have room
// for.
Bytes Rtp(uint8_t b0, int pt, uint16_t seq, uint32_t ts, size_t payload) {
  Bytes p(RTP_HDR_BYTES + payload, 0xD5);
  rtpBuildHeader(p.data(), static_cast<int>(p.size()), 0, pt, seq, ts, 0x01020304);
  p[0] = b0;
  return p;
}

// Every length in the header is checked against the packet.
TEST(RtpPacket, HeaderLengthsBoundedByThePacket) {
  struct Case {
    const char* name;
    Bytes pkt;
    int want;
  };
  Bytes csrcs = Rtp(0x82, 0, 1, 0, 8 + 4);  // two CSRCs and 4 bytes
  // The 14 bytes after the fixed header are a 4-byte extension header, two 4-byte words and 2
  // bytes of payload, hence a header length of 12 + 4 + 8 = 24 below.
  Bytes ext = Rtp(0x90, 0, 1, 0, 4 + 8 + 2);
  ext[14] = 0;
  ext[15] = 2;  // two words of extension
  // 22 bytes with padding; the last byte counts it.
  auto padded = [](uint8_t count) {
    Bytes p = Rtp(0xA0, 0, 1, 0, 10);
    p.at(21) = count;
    return p;
  };
  // The padding count includes itself and may not exceed the 10 bytes after the header: 3 leaves 7
  // bytes of payload, 11 reaches into the header, and 0 contradicts the padding bit.
  const Bytes pad = padded(3), padPast = padded(11), padZero = padded(0);
  Bytes extPast = ext;
  extPast[15] = 9;
  // One byte short of the 12-byte fixed header, although byte 0 is valid, so the length has to be
  // the reason for refusal.
  Bytes shortHeader = Rtp(0x80, 0, 1, 0, 0);
  shortHeader.resize(11);
  // The claims run well past the data: 0x8F announces 15 CSRCs, or 60 bytes, where 20 follow, and
  // nine extension words need 36 bytes where 10 remain.
  const Case cases[] = {
      {"truncated", Bytes{0x80, 0, 0}, RTP_ERR_LENGTH},
      {"version 1", Rtp(0x40, 0, 1, 0, 4), RTP_ERR_VERSION},
      {"short header", shortHeader, RTP_ERR_LENGTH},
      {"CSRC count past the end", Rtp(0x8F, 0, 1, 0, 20), RTP_ERR_LENGTH},
      {"extension header past the end", Rtp(0x90, 0, 1, 0, 2), RTP_ERR_LENGTH},
      {"extension words past the end", extPast, RTP_ERR_LENGTH},
      {"padding past the payload", padPast, RTP_ERR_LENGTH},
      {"padding of zero", padZero, RTP_ERR_LENGTH},
      {"CSRCs", csrcs, 0},
      {"extension", ext, 0},
      {"padding", pad, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RTP_HDR_INFO info{};
    EXPECT_EQ(rtpParseHeader(c.pkt.data(), static_cast<int>(c.pkt.size()), &info), c.want);
  }
  RTP_HDR_INFO info{};
  ASSERT_EQ(rtpParseHeader(csrcs.data(), static_cast<int>(csrcs.size()), &info), 0);
  EXPECT_EQ(info.headerLength, 20);
  EXPECT_EQ(info.payloadLength, 4);
  ASSERT_EQ(rtpParseHeader(ext.data(), static_cast<int>(ext.size()), &info), 0);
  EXPECT_EQ(info.headerLength, 24);
  EXPECT_EQ(info.payloadLength, 2);
  ASSERT_EQ(rtpParseHeader(pad.data(), static_cast<int>(pad.size()), &info), 0);
  EXPECT_EQ(info.payloadLength, 7);
}

TEST(RtpPacket, RedundantBlocksBounded) {
  const uint8_t a[10] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  const uint8_t b[10] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
  RTP_RED_BLOCK red[1] = {{18, 160, a, 10}};
  uint8_t out[64];
  const int n = rtpRedBuild(out, sizeof out, red, 1, 18, b, 10);
  // A redundant block costs a 4-byte header and the primary a 1-byte one; both headers come before
  // the two payloads. The top bit of a header's first byte says that another header follows.
  ASSERT_EQ(n, 4 + 1 + 10 + 10);
  EXPECT_EQ(out[0], 0x80 | 18);
  RTP_RED_BLOCK got[4];
  // The result counts the primary too, which comes last, after the redundant blocks.
  ASSERT_EQ(rtpRedParse(out, n, 1, got, 4), 2);
  EXPECT_EQ(got[0].tsOffset, 160);
  EXPECT_EQ(got[0].length, 10);
  EXPECT_EQ(memcmp(got[0].data, a, 10), 0);
  EXPECT_EQ(got[1].payloadType, 18);
  EXPECT_EQ(got[1].length, 10);
  EXPECT_EQ(memcmp(got[1].data, b, 10), 0);
  // More redundant blocks than accepted, a length past the payload, a
  // header cut short.
  EXPECT_EQ(rtpRedParse(out, n, 0, got, 4), -1);
  uint8_t bad[64];
  memcpy(bad, out, static_cast<size_t>(n));
  // Byte 3 holds the low eight bits of the redundant block's length, so this claims 200 bytes in a
  // packet of 25.
  bad[3] = 200;
  EXPECT_EQ(rtpRedParse(bad, n, 1, got, 4), -1);
  EXPECT_EQ(rtpRedParse(out, 3, 1, got, 4), -1);
  // Blocks longer than 1,280 bytes are refused both ways.
  std::vector<uint8_t> big(1300), room(1400);
  // The output has room for all 1,300 bytes, so only the limit on block size can cause the
  // refusal.
  EXPECT_EQ(rtpRedBuild(room.data(), 1400, nullptr, 0, 0, big.data(), 1300), -1);
}

TEST(RtpPacket, CompoundWalkBounded) {
  uint8_t c[256];
  // Each builder returns the bytes it wrote; the sum is both the next write position and what is
  // taken off the remaining room.
  int n = rtcpBuildSr(c, sizeof c, 7, 1, 2, 3, 4, 5, nullptr);
  n += rtcpBuildSdes(c + n, static_cast<int>(sizeof c) - n, 7, "handset@127.0.0.2", 17, 0, nullptr, 0);
  n += rtcpBuildBye(c + n, static_cast<int>(sizeof c) - n, 7);
  std::vector<int> types;
  // Captures nothing; the list of visited types travels through the context pointer.
  auto visit = [](void* ctx, const RTCP_PACKET* p) { static_cast<std::vector<int>*>(ctx)->push_back(p->type); };
  EXPECT_EQ(rtcpWalk(c, n, visit, &types), 0);
  EXPECT_EQ(types, (std::vector<int>{RTCP_SR, RTCP_SDES, RTCP_BYE}));
  // A length past what remains; a wrong version; an unknown type.
  types.clear();
  // Dropping one byte leaves the final BYE claiming more than is there.
  EXPECT_EQ(rtcpWalk(c, n - 1, visit, &types), RTP_ERR_LENGTH);
  uint8_t v[8] = {0x40, RTCP_BYE, 0, 1, 0, 0, 0, 7};
  EXPECT_EQ(rtcpWalk(v, 8, visit, &types), RTP_ERR_VERSION);
  uint8_t u[16] = {0x80, 210, 0, 1, 0, 0, 0, 7, 0x81, RTCP_BYE, 0, 1, 0, 0, 0, 7};
  types.clear();
  // The unknown type is stepped over by its length and the BYE after it is still visited, yet the
  // walk reports the error at the end.
  EXPECT_EQ(rtcpWalk(u, 16, visit, &types), RTP_ERR_RTCP_TYPE);
  EXPECT_EQ(types, std::vector<int>{RTCP_BYE});
  // At most 64 packets of a compound.
  std::vector<uint8_t> many(8 * 70);
  for (int i = 0; i < 70; ++i) rtcpBuildBye(many.data() + 8 * i, 8, 7);
  types.clear();
  // The 64-packet limit ends the walk without an error; the last six BYEs are just not visited.
  EXPECT_EQ(rtcpWalk(many.data(), static_cast<int>(many.size()), visit, &types), 0);
  EXPECT_EQ(types.size(), 64u);
}

TEST(RtpPacket, ReceiverSequenceLossAndJitter) {
  RTP_RX_STATE s{};
  rtpRxUpdate(&s, 65530);
  // The 16-bit counter wraps from 65535 to 0, so the loop covers 65531 to 65535 and then 0 to 9,
  // leaving out 2 and 3.
  for (uint16_t q = 65531; q != 10; ++q) {
    if (q != 2 && q != 3) rtpRxUpdate(&s, q);
  }
  EXPECT_EQ(rtpRxExtendedMax(&s), 65536u + 9);
  uint8_t fraction = 0;
  int32_t cumulative = 0;
  rtpEstimateLoss(&s, &fraction, &cumulative);
  EXPECT_EQ(cumulative, 2);
  // Of the 16 packets expected from 65530 to 9, two are missing, and the fraction is in 1/256ths:
  // 2 * 256 / 16 = 32.
  EXPECT_EQ(fraction, 2 * 256 / 16);
  // A late copy makes up for one.
  rtpRxUpdate(&s, 2);
  rtpEstimateLoss(&s, &fraction, &cumulative);
  EXPECT_EQ(cumulative, 1);
  // The fraction covers only the time since the previous estimate, when nothing new was expected
  // and one packet came in. Over the whole stream it would have been 16.
  EXPECT_EQ(fraction, 0);
  // Constant transit: no jitter; alternating 80-sample delays converge on 80.
  RTP_RX_STATE j{};
  for (uint32_t k = 0; k < 50; ++k) rtpRxJitter(&j, 1000 + 160 * k, 160 * k);
  EXPECT_EQ(j.jitterQ4, 0u);
  // Arrival minus timestamp now alternates between 1000 and 1080, so successive transit times
  // differ by 80. The state keeps sixteenths of a sample, hence the division by 16 below.
  for (uint32_t k = 0; k < 400; ++k) rtpRxJitter(&j, 1000 + 160 * k + (k % 2) * 80, 160 * k);
  EXPECT_NEAR(j.jitterQ4 / 16.0, 80.0, 2.0);
}

// ---- a stream dissected by tshark ----

Bytes Packet(int marker, int pt, uint16_t seq, uint32_t ts, const uint8_t* payload, int n) {
  Bytes p(RTP_HDR_BYTES);
  rtpBuildHeader(p.data(), RTP_HDR_BYTES, marker, pt, seq, ts, 0xCAFE0001);
  p.insert(p.end(), payload, payload + n);
  return p;
}

TEST(RtpPacket, AStreamTsharkReadsClean) {
  handset_testing::TempDir dir("rtp-pkt");
  ASSERT_TRUE(dir.ok());
  handset_testing::UdpPcap cap;
  uint16_t seq = 1000;
  uint32_t ts = 5000;
  uint32_t t = 0;
  uint8_t voice[160];
  memset(voice, 0xD5, sizeof voice);
  // Ten G.711 packets of 20 ms, the first with the marker.
  for (int k = 0; k < 10; ++k, ts += 160, t += 20000) cap.Add(5004, Packet(k == 0, 0, seq++, ts, voice, 160), t);
  // Digit 5: three packets of the event, then three end packets. (Dynamic
  // types: 95 with the marker would read as RTCP to a multiplexing peer.)
  const uint32_t eventTs = ts;
  for (int k = 0; k < 6; ++k, t += 20000) {
    const bool end = k >= 3;
    RTP_EVENT e{5, static_cast<uint8_t>(end), 10, static_cast<uint16_t>(end ? 640 : 160 * (k + 1))};
    uint8_t pl[4];
    rtpEventBuild(pl, e);
    cap.Add(5004, Packet(k == 0, 101, seq++, eventTs, pl, 4), t);
  }
  // Skips the six 160-sample steps the event took, so that timestamps line up with capture time
  // again.
  ts += 960;
  // Three RED packets, each carrying the previous payload.
  uint8_t prev[160];
  memset(prev, 0xD4, sizeof prev);
  for (int k = 0; k < 3; ++k, ts += 160, t += 20000) {
    RTP_RED_BLOCK red[1] = {{0, 160, prev, 160}};
    uint8_t pl[400];
    const int n = rtpRedBuild(pl, sizeof pl, red, 1, 0, voice, 160);
    ASSERT_GT(n, 0);
    cap.Add(5004, Packet(0, 99, seq++, ts, pl, n), t);
  }
  // A compound report: SR with one block, SDES, BYE.
  uint8_t c[256];
  RTCP_REPORT_BLOCK rb{0xBEEF0002, 12, 3, 70000, 40, 0x12345678, 0x00010000};
  int n = rtcpBuildSr(c, sizeof c, 0xCAFE0001, 3900000000u, 0x80000000u, ts, 19, 2000, &rb);
  n += rtcpBuildSdes(c + n, static_cast<int>(sizeof c) - n, 0xCAFE0001, "handset@127.0.0.2", 17, 2, "Ext 4711", 8);
  n += rtcpBuildBye(c + n, static_cast<int>(sizeof c) - n, 0xCAFE0001);
  cap.Add(5005, Bytes(c, c + n), t);
  const std::string path = dir.path() + "/stream.pcap";
  ASSERT_TRUE(handset_testing::WriteRaw(path, cap.bytes().data(), cap.bytes().size()));

  const std::string out = handset_testing::RunTool(
      dir.path(), {"tshark", "-r", path, "-d", "udp.port==5004,rtp", "-d", "udp.port==5005,rtcp", "-d",
                   "rtp.pt==101,rtpevent", "-d", "rtp.pt==99,rtp_rfc2198", "-T", "fields", "-E", "separator=/t",
                   "-e", "rtp.seq", "-e", "rtp.timestamp", "-e", "rtp.p_type", "-e", "rtp.marker", "-e",
                   "rtpevent.event_id", "-e", "rtpevent.end_of_event", "-e", "rtpevent.duration", "-e",
                   "rtp.timestamp-offset", "-e", "rtp.block-length", "-e", "rtcp.pt", "-e", "rtcp.sdes.text", "-e",
                   "_ws.malformed", "-e", "_ws.expert.severity"});
  const auto rows = handset_testing::Rows(out);
  // Ten audio, six event and three RED packets plus one compound report.
  ASSERT_EQ(rows.size(), 20u) << out;
  // Columns are numbered in the order of the -e options, from 0 for rtp.seq to 11 for
  // _ws.malformed. A row that ends early reads as empty cells.
  auto cell = [&](size_t r, size_t c) { return c < rows[r].size() ? rows[r][c] : std::string(); };
  for (size_t r = 0; r < rows.size(); ++r) {
    EXPECT_EQ(cell(r, 11), "") << "malformed, row " << r;
  }
  for (size_t r = 0; r < 19; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(cell(r, 0), std::to_string(1000 + r));
  }
  for (size_t r = 0; r < 10; ++r) {
    EXPECT_EQ(cell(r, 1), std::to_string(5000 + 160 * r));
    EXPECT_EQ(cell(r, 2), "0");
    EXPECT_EQ(cell(r, 3), r == 0 ? "1" : "0");
  }
  for (size_t r = 10; r < 16; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(cell(r, 1), std::to_string(eventTs));
    EXPECT_EQ(cell(r, 2), "101");
    EXPECT_EQ(cell(r, 4), "5");
    EXPECT_EQ(cell(r, 5), r >= 13 ? "1" : "0");
    EXPECT_EQ(cell(r, 6), r >= 13 ? "640" : std::to_string(160 * (r - 9)));
  }
  for (size_t r = 16; r < 19; ++r) {
    SCOPED_TRACE(r);
    // The packet's type, then the blocks'.
    EXPECT_EQ(cell(r, 2), "99,0,0");
    // Only the redundant block has a header with an offset and a length, so each field appears
    // once although the packet holds two blocks.
    EXPECT_EQ(cell(r, 7), "160");
    EXPECT_EQ(cell(r, 8), "160");
  }
  EXPECT_EQ(cell(19, 9), "200,202,203");
  EXPECT_EQ(cell(19, 10), "handset@127.0.0.2,Ext 4711");
}

}  // namespace

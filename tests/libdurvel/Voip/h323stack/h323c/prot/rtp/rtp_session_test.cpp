/*
 * Feeds hand-built packets to one RTP session, has it build its own, and checks return codes,
 * member states, counters and scheduled events. The session tests run on the fixture's clock, so
 * timeouts and report times follow from SetClock alone. Remote sources are found by SSRC through
 * MemberOf, and the member callbacks fill the lists that show the order of state changes. The
 * tests at the end cover time and string helpers, failing allocations and the bounds of the packet
 * views.
 */
#include <cmath>
#include <cstring>

#include "tests/libdurvel/Voip/h323stack/h323c/prot/rtp/rtp_fixture.h"

namespace {

using namespace rtp_testing;

// Reads four octets with the high one first, the reverse of Put32. The caller makes sure that at +
// 3 lies inside the packet.
uint32_t Word(const std::vector<uint8_t>& p, size_t at) {
  return uint32_t{p[at]} << 24 | uint32_t{p[at + 1]} << 16 | uint32_t{p[at + 2]} << 8 | p[at + 3];
}

class RtpSessionTest : public RtpFixture {};

TEST_F(RtpSessionTest, HeadersCarryTheSessionsSourceSequenceAndTimestamp) {
  // The SSRC is still zero here; once the session has started and built a header it must be set.
  EXPECT_EQ(Own(), 0u);
  ASSERT_EQ(EmRTPStartSession(s_), 0u);
  EmRTPSenderInfoSetInitRTP(s_, 1000);
  std::vector<uint8_t> a, b;
  ASSERT_EQ(Header(&a, 160), 0u);
  ASSERT_EQ(a.size(), 12u);
  EXPECT_EQ(a[0], 0x80);
  EXPECT_NE(Own(), 0u);
  EXPECT_EQ(Word(a, 8), Own());
  EXPECT_EQ(Word(a, 4), 1160u);  // base + every increment, its own included
  ASSERT_EQ(Header(&b, 80), 0u);
  EXPECT_EQ(Word(b, 4), 1240u);
  // The cast keeps the step right over the wrap: from 65535 to 0 the difference is -65535, which
  // is 1 in 16 bits.
  EXPECT_EQ(uint16_t((b[2] << 8 | b[3]) - (a[2] << 8 | a[3])), 1);

  // A rebuild takes the caller's number and leaves the next one alone.
  std::vector<uint8_t> r(12);
  uint32_t len = 12;
  ASSERT_EQ(EmRTPRebuildRTPHeader(s_, 0xFFFF, 0, 1, 8, 0, 160, r.data(), &len), 0u);
  // The marker bit 0x80 joined with payload type 8.
  EXPECT_EQ(r[1], 0x88);
  EXPECT_EQ(r[2] << 8 | r[3], 0xFFFF);
  std::vector<uint8_t> c;
  Header(&c, 0);
  EXPECT_EQ(uint16_t((c[2] << 8 | c[3]) - (b[2] << 8 | b[3])), 1);

  uint32_t packets = 0, octets = 0;
  EmRTPSenderInfoGetPktCount(s_, &packets);
  EmRTPSenderInfoGetOctCount(s_, &octets);
  // The rebuilt header counts as a packet too: a, b, r and c make four, at 160 payload octets
  // each.
  EXPECT_EQ(packets, 4u);
  EXPECT_EQ(octets, 640u);
}

TEST_F(RtpSessionTest, HeaderWithContributorsAndExtensionAndAShortBuffer) {
  EmRTPStartSession(s_);
  // A source has to be a contributor before it may enter the CSRC list, so the order of the two
  // calls matters.
  for (uint32_t c : {0x11u, 0x22u}) {
    ASSERT_EQ(EmRTPSessionAddToContributorList(s_, c), 0u);
    ASSERT_EQ(EmRTPSessionAddToCSRCList(s_, c), 0u);
  }
  // The first value is the profile word and the second the number of 32-bit words that follow: 3
  // words are the six 16-bit values after it.
  static const uint16_t ext[] = {0xBEDE, 3, 1, 2, 3, 4, 5, 6};
  EmRTPSessionSetExtension(s_, ext);
  uint32_t need = 0;
  EmRTPGetRTPHeaderLength(s_, &need);
  // 12 fixed octets, 8 for two CSRCs, 4 for the extension header and 12 for its data.
  EXPECT_EQ(need, 36u);
  // One octet short and filled with a pattern, so that even a partly written header would show in
  // the comparison below.
  std::vector<uint8_t> h(need - 1, 0xEE);
  uint32_t len = need - 1;
  EXPECT_EQ(EmRTPBuildRTPHeader(s_, 0, 0, 0, 0, 0, h.data(), &len), EM_RTP_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(std::vector<uint8_t>(need - 1, 0xEE), h);
  h.assign(need, 0);
  len = need;
  ASSERT_EQ(EmRTPBuildRTPHeader(s_, 0, 0, 0, 0, 0, h.data(), &len), 0u);
  EXPECT_EQ(h[0], 0x92);  // V=2, X, CC=2
  EXPECT_EQ(Word(h, 12), 0x11u);
  EXPECT_EQ(Word(h, 20), 0xBEDE0003u);
}

TEST_F(RtpSessionTest, ContributorAndCsrcListLimits) {
  EXPECT_EQ(EmRTPSessionAddToCSRCList(s_, 0x99), EM_RTP_E_NOT_CONTRIBUTOR);
  // One contributor more than a header can name, since its CSRC count has four bits and stops at
  // 15.
  for (uint32_t c = 1; c <= 16; ++c) ASSERT_EQ(EmRTPSessionAddToContributorList(s_, 0x100 + c), 0u);
  EXPECT_EQ(EmRTPSessionAddToContributorList(s_, 0x101), EM_RTP_W_DUPLICATE_CONTRIBUTOR);
  for (uint32_t c = 1; c <= 15; ++c) ASSERT_EQ(EmRTPSessionAddToCSRCList(s_, 0x100 + c), 0u);
  // 0x110 is a known contributor, so only the full list can be the reason for the refusal.
  EXPECT_EQ(EmRTPSessionAddToCSRCList(s_, 0x110), EM_RTP_E_CSRC_FULL);
  uint32_t list[15], n = 3;
  EXPECT_EQ(EmRTPSessionGetCSRCList(s_, list, &n), EM_RTP_E_BUFFER_TOO_SMALL);
  // On a short buffer n changes from the capacity offered to the number of entries needed.
  EXPECT_EQ(n, 15u);
  for (uint32_t c = 1; c <= 15; ++c) ASSERT_EQ(EmRTPSessionRemoveFromCSRCList(s_, 0x100 + c), 0u);
  EXPECT_EQ(EmRTPSessionGetCSRCList(s_, list, &n), EM_RTP_E_NO_CSRC_LIST);
  // Leaving the CSRC list does not end a source's standing as contributor, so it can return
  // without being added again.
  EXPECT_EQ(EmRTPSessionAddToCSRCList(s_, 0x105), 0u);
  RtpMemberId id = 0;
  EXPECT_EQ(EmRTPSessionGetUniqueIDForCSRC(s_, 0x105, &id), 0u);
  // Removing the contributor also ends the lookup by CSRC and schedules an event that carries the
  // reason text.
  EXPECT_EQ(EmRTPSessionLowLevelRemoveFromContributorList(s_, 0x105, "gone"), 0u);
  EXPECT_EQ(EmRTPSessionGetUniqueIDForCSRC(s_, 0x105, &id), EM_RTP_E_NOT_FOUND);
  ASSERT_FALSE(Events().empty());
  EXPECT_EQ(Events().back().event->type, EM_RTP_EVENT_CONTRIBUTOR_LEAVES);
  EXPECT_STREQ(Events().back().event->text, "gone");
}

TEST_F(RtpSessionTest, SettingsAreCheckedAndMembersOnlyChangeWhenLocal) {
  float bw = 0, fr = 0;
  for (auto [b, f] : {std::pair{0.0f, 0.05f}, {64.0f, 0.0f}, {-1.0f, 0.05f}}) {
    EXPECT_EQ(EmRTPSessionSetBandwidth(s_, b, f), EM_RTP_E_INVALID_BANDWIDTH);
  }
  // The refused pairs must leave the earlier values in place.
  EmRTPSessionGetBandwidth(s_, &bw, &fr);
  EXPECT_FLOAT_EQ(bw, 120.0f);
  EXPECT_FLOAT_EQ(fr, 0.05f);
  // Payload types have seven bits, so 128 and -1 fall just outside the range on either side.
  EXPECT_EQ(EmRTPSessionSetRTPStampRate(s_, 128, 125), EM_RTP_E_PAYLOAD_TYPE);
  EXPECT_EQ(EmRTPSessionSetRTPStampRate(s_, -1, 125), EM_RTP_E_PAYLOAD_TYPE);
  uint32_t tick = 0;
  EmRTPSessionGetRTPStampRate(s_, 9, &tick);
  EXPECT_EQ(tick, 63u);

  EmRTPStartSession(s_);
  ASSERT_EQ(Receive(RtpPacket(0xAAAA, 1, 0), false), 0u);
  RtpMemberId remote = MemberOf(0xAAAA);
  ASSERT_NE(remote, UINT32_MAX);
  EXPECT_EQ(EmRTPMemberInfoSetNTP(s_, remote, 1, 2), EM_RTP_E_NOT_CHANGEABLE);
  EXPECT_EQ(EmRTPMemberInfoSetNTP(s_, 0, 1, 2), 0u);
  EXPECT_EQ(EmRTPMemberInfoSetSDES(s_, 0, 13, "x"), EM_RTP_E_SDES_TYPE);
  uint32_t st = 0, sn = 0;
  EXPECT_EQ(EmRTPMemberInfoGetStatus(s_, 999, &st, &sn), EM_RTP_E_NOT_FOUND);

  RtpMemberIterator it;
  RtpMemberId first = 99;
  // SetUp reuses memory_, so the old context is destroyed before its storage is cleared. The fresh
  // session then lists the local member alone.
  EmRTPDestroyContext(s_);
  RtpFixture::SetUp();
  EmRTPSessionGetMemberList(s_, &it);
  EXPECT_EQ(EmRTPCurrentMember(s_, &it, &first), 0u);
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(EmRTPNextMember(s_, &it, &first), EM_RTP_N_END_OF_LIST);
}

TEST_F(RtpSessionTest, ReceivedRtpValidatesItsSourceAndTracksSequenceAndJitter) {
  EmRTPStartSession(s_);
  std::vector<uint8_t> h;
  // Building a header gives the session an SSRC, which the own-packet check below needs.
  Header(&h);
  auto v1 = RtpPacket(0xBEEF, 65535, 1000);
  // The top two bits now say version 1.
  v1[0] = 0x40;
  EXPECT_EQ(Receive(v1, false), EM_RTP_W_INVALID_PACKET);
  EXPECT_EQ(Receive(RtpPacket(Own(), 1, 1), false), EM_RTP_W_OWN_PACKET);
  auto padded = RtpPacket(0xBEEF, 1, 1, 0, {}, 4);
  padded[0] |= 0x20;
  padded.back() = 9;  // more padding than payload
  EXPECT_EQ(Receive(padded, false), EM_RTP_W_INVALID_PACKET);
  EXPECT_EQ(MemberOf(0xBEEF), UINT32_MAX);

  Updates().clear();
  // Starting at 65535 makes the very next packet cross the sequence wrap.
  ASSERT_EQ(Receive(RtpPacket(0xBEEF, 65535, 1000), false), 0u);
  RtpMemberId id = MemberOf(0xBEEF);
  uint32_t ms = 9, ss = 9;
  EmRTPMemberInfoGetStatus(s_, id, &ms, &ss);
  // One packet leaves the member unvalidated (0) and a purported sender (1). The next in sequence
  // makes it validated (1) and an active sender (2).
  EXPECT_EQ(ms, 0u);
  EXPECT_EQ(ss, 1u);
  ASSERT_EQ(Receive(RtpPacket(0xBEEF, 0, 1160), false), 0u);
  EmRTPMemberInfoGetStatus(s_, id, &ms, &ss);
  EXPECT_EQ(ms, 1u);
  EXPECT_EQ(ss, 2u);
  std::vector<uint32_t> codes;
  for (const auto& u : Updates()) {
    if (u.id == id) codes.push_back(u.code);
  }
  EXPECT_EQ(codes, (std::vector<uint32_t>{EM_RTP_MEMBER_CREATED, EM_RTP_MEMBER_PURPORTED_SENDER,
                                          EM_RTP_MEMBER_VALIDATED, EM_RTP_MEMBER_ACTIVE_SENDER}));
  ASSERT_EQ(Receive(RtpPacket(0xBEEF, 65530, 1200), false), 0u);  // late: no new cycle
  ReceiverReportRecord r{};
  ASSERT_EQ(EmRTPSenderInfoGetLocalReception(s_, id, &r), 0u);
  // One wrap adds 65536 to sequence number 0; the late 65530 does not lower it.
  EXPECT_EQ(r.extendedHighestSequence, 65536u);
  // The range 65535 to 65536 expects 2 packets, and 3 arrived with the late one. The loss of -1 is
  // kept as a 24-bit value.
  EXPECT_EQ(r.cumulativeLost, 0xFFFFFFu);  // 2 expected, 3 received
  EXPECT_EQ(r.fractionLost, 0u);
  RtpSockaddr from{};
  ASSERT_EQ(EmRTPMostRecentSockaddr(s_, &from), 0u);
  EXPECT_EQ(from.octets[7], 3);
}

TEST_F(RtpSessionTest, RefusedCompoundsChangeNothingAndLeaveTheSessionFree) {
  EmRTPStartSession(s_);
  // An 8-octet receiver report followed by a 20-octet SDES. The cases below each bend one part of
  // this or stand alone.
  const auto good = Cat(Rr(0x5151), Sdes({{0x5151, "peer@host"}}));
  struct Case {
    const char* name;
    std::vector<uint8_t> compound;
  };
  auto padded = good;
  padded[0] |= 0x20;
  auto shortByAWord = good;
  shortByAWord.resize(good.size() + 4, 0);
  // Its length of 2 matches its 12 octets, so its place at the front is what gets it refused.
  std::vector<uint8_t> app = {0x80, 204, 0, 2, 0, 0, 0x51, 0x51, 'n', 'a', 'm', 'e'};
  auto reportPastEnd = good;
  reportPastEnd[0] = 0x81;  // one report block the packet does not hold
  auto sdesPastEnd = Cat(Rr(0x5151), Sdes({{0x5151, "peer@host"}}));
  // Skips the 8-octet report, then the SDES header, SSRC and item type, to reach the length octet
  // of the CNAME.
  sdesPastEnd[8 + 9] = 200;  // item length past the packet
  std::vector<uint8_t> byeReasonPastEnd = {0x81, 203, 0, 2, 0, 0, 0x51, 0x51, 40, 'a', 'b', 'c'};
  // Cutting at 6 octets ends inside the first report's SSRC. Cutting at 12 keeps that report whole
  // but only the header of the SDES.
  const Case cases[] = {
      {"first packet padded", padded},
      {"lengths one word short of the datagram", shortByAWord},
      {"starts with APP", app},
      {"report count past the packet", reportPastEnd},
      {"truncated", std::vector<uint8_t>(good.begin(), good.begin() + 6)},
      {"length past the datagram", std::vector<uint8_t>(good.begin(), good.begin() + 12)},
      {"BYE reason past the packet", byeReasonPastEnd},
  };
  for (const Case& c : cases) {
    auto copy = c.compound;
    EXPECT_EQ(Receive(copy, true), EM_RTP_W_INVALID_PACKET) << c.name;
    // The report at the front is sound in several cases, yet its sender must not become a member
    // when a later part is refused.
    EXPECT_EQ(MemberOf(0x5151), UINT32_MAX) << c.name;
  }
  // Bad item or reason lengths end the walk; nothing is read past the end.
  EXPECT_EQ(Receive(sdesPastEnd, true), 0u);
  char cname[256] = "x";
  RtpMemberId id = MemberOf(0x5151);
  ASSERT_NE(id, UINT32_MAX);
  EmRTPMemberInfoGetSDES(s_, id, 1, cname);
  EXPECT_STREQ(cname, "");
  // The intact compound still gets through after all the refusals and fills in the missing CNAME.
  EXPECT_EQ(Receive(good, true), 0u);
  EmRTPMemberInfoGetSDES(s_, id, 1, cname);
  EXPECT_STREQ(cname, "peer@host");
}

TEST_F(RtpSessionTest, TheFirstReportOfALoneMemberFallsInTheRandomisedFiveSeconds) {
  double low = 10, high = 0;
  for (int i = 0; i < 500; ++i) {
    // Each round restarts the session, so the last round's event has to go for Events()[0] to be
    // the new one.
    Drop();
    SetClock(1000 + i, 0);
    ASSERT_EQ(EmRTPStartSession(s_), 0u);
    ASSERT_EQ(Events().size(), 1u);
    const Scheduled& e = Events()[0];
    EXPECT_EQ(e.event->type, EM_RTP_EVENT_REPORT);
    double after = (e.time.seconds - (1000.0 + i)) + e.time.microseconds / 1e6;
    low = std::min(low, after);
    high = std::max(high, after);
  }
  // Five seconds scaled by a factor between 0.5 and 1.5 gives 2.5 to 7.5.
  EXPECT_GE(low, 2.5);
  EXPECT_LE(high, 7.5);
  // The lowest half second is a tenth of the range, so 500 even draws would all miss it with a
  // chance of 0.9 to the power 500.
  EXPECT_LT(low, 3.0);  // the draws spread over the range
  EXPECT_GT(high, 7.0);
}

TEST_F(RtpSessionTest, SilentMembersTimeOutInTheirSteps) {
  SetClock(100, 0);
  EmRTPStartSession(s_);
  ASSERT_EQ(Receive(Cat(Rr(0x6161), Sdes({{0x6161, "carol@c"}})), true), 0u);  // validated by its CNAME
  ASSERT_EQ(Receive(Rr(0x6262), true), 0u);                                    // heard once: not validated
  RtpMemberId carol = MemberOf(0x6161), once = MemberOf(0x6262);
  Updates().clear();
  // T_r of a lone member is 5 s: 5 T_r of silence.
  SetClock(126, 0);
  std::vector<uint8_t> h;
  uint8_t buf[512];
  uint32_t len = 0;
  // The test relies on building a report to carry out the timeouts.
  ASSERT_EQ(EmRTPBuildRTCPPacket(s_, 1, 0, buf, sizeof buf, &len), 0u);
  uint32_t ms = 9, ss = 9;
  EmRTPMemberInfoGetStatus(s_, carol, &ms, &ss);
  // A validated member that falls silent is marked 2 but kept, while the unvalidated one is
  // dropped at the same step.
  EXPECT_EQ(ms, 2u);
  EXPECT_EQ(MemberOf(0x6262), UINT32_MAX);
  std::vector<std::pair<RtpMemberId, uint32_t>> seen;
  for (const auto& u : Updates()) seen.push_back({u.id, u.code});
  EXPECT_EQ(seen, (std::vector<std::pair<RtpMemberId, uint32_t>>{{carol, EM_RTP_MEMBER_TIMED_OUT},
                                                                   {once, EM_RTP_MEMBER_UNVALIDATED_DROPPED}}));
  SetClock(127, 0);
  ASSERT_EQ(Receive(Rr(0x6161), true), 0u);
  EmRTPMemberInfoGetStatus(s_, carol, &ms, &ss);
  EXPECT_EQ(ms, 1u);  // heard again
  // 76 seconds after carol was last heard at 127, just past 15 times 5.
  SetClock(203, 0);
  ASSERT_EQ(EmRTPBuildRTCPPacket(s_, 1, 0, buf, sizeof buf, &len), 0u);
  EXPECT_EQ(MemberOf(0x6161), UINT32_MAX);  // 15 T_r
}

TEST_F(RtpSessionTest, CompoundReportSizesAndPadding) {
  EmRTPStartSession(s_);
  EmRTPMemberInfoSetSDES(s_, 0, 1, "alice");
  std::vector<uint8_t> h;
  Header(&h);
  uint8_t buf[512];
  uint32_t len = 0;
  ASSERT_EQ(EmRTPBuildRTCPPacket(s_, 1, 0, buf, sizeof buf, &len), 0u);
  // 4 octets of header, 4 of SSRC and 20 of sender information, with no report blocks.
  EXPECT_EQ(len, 28u);  // an SR alone in report-only mode
  EXPECT_EQ(buf[1], 200);
  ASSERT_EQ(EmRTPBuildRTCPPacket(s_, 2, 0, buf, sizeof buf, &len), EM_RTP_N_NOT_NOW);  // not yet time
  // The clock has not moved, so this setting is what lets the same call succeed now.
  EmRTPSessionSetReconsideration(s_, 1);
  ASSERT_EQ(EmRTPBuildRTCPPacket(s_, 2, 0, buf, sizeof buf, &len), 0u);
  ASSERT_EQ(len, 8u + 16u);  // empty RR, then SDES with a 5-octet CNAME
  EXPECT_EQ(buf[1], 201);
  EXPECT_EQ(buf[9], 202);
  // The SDES takes 16 octets: 4 header, 4 SSRC, 2 for item type and length, 5 of name and 1 zero.
  // That is four words, less one.
  EXPECT_EQ(buf[11], 3);
  ASSERT_EQ(EmRTPBuildRTCPPacket(s_, 2, 16, buf, sizeof buf, &len), 0u);
  EXPECT_EQ(len, 32u);  // 24 padded to 32
  // The last octet holds the number of padding octets, and the padding bit goes on the SDES at
  // offset 8, the last packet of the compound.
  EXPECT_EQ(buf[31], 8);
  EXPECT_EQ(buf[8] & 0x20, 0x20);
  EXPECT_EQ(EmRTPBuildRTCPPacket(s_, 2, 0, buf, 10, &len), EM_RTP_E_BUFFER_TOO_SMALL);

  ASSERT_EQ(EmRTPBuildByePacket(s_, 0, 0, nullptr, 0, buf, sizeof buf, &len), 0u);
  // A 28-octet report comes first, so the BYE's type is at 29 and its length ends at 31, where 2
  // stands for 12 octets.
  EXPECT_EQ(len, 28u + 12u);
  EXPECT_EQ(buf[29], 203);
  EXPECT_EQ(buf[31], 2);
}

TEST_F(RtpSessionTest, ByeNeedsAPacketSentAndTheEndStopsReports) {
  EmRTPStartSession(s_);
  uint8_t buf[256];
  uint32_t len = 0;
  // Nothing has been sent yet, so there is nobody to say goodbye to; one built header is enough to
  // change that.
  EXPECT_EQ(EmRTPBuildByePacket(s_, 0, 0, "bye", 0, buf, sizeof buf, &len), EM_RTP_N_NO_BYE);
  std::vector<uint8_t> h;
  Header(&h);
  EXPECT_EQ(EmRTPBuildByePacket(s_, 0, 0, "bye", 0, buf, sizeof buf, &len), 0u);
  // Clears the report scheduled at the start, so the event from stopping the session is the only
  // one left.
  Drop();
  EmRTPStopSession(s_, "done");
  ASSERT_EQ(Events().size(), 1u);
  RtpTimerEvent* end = Events()[0].event;
  // Emptied without freeing, because the event is still needed for EmRTPExecute.
  Events().clear();
  EXPECT_EQ(EmRTPExecute(s_, end, buf, sizeof buf, &len), 0u);
  // Zeroed, so fields not set here, such as the text, start out null.
  RtpTimerEvent* report = static_cast<RtpTimerEvent*>(calloc(1, sizeof(RtpTimerEvent)));
  report->session = s_;
  report->type = EM_RTP_EVENT_REPORT;
  // Once the end event has run, a report event that comes late is turned away.
  EXPECT_EQ(EmRTPExecute(s_, report, buf, sizeof buf, &len), EM_RTP_W_BUSY);
}

TEST_F(RtpSessionTest, ACollisionWithTheLocalSourceMovesItToANewSsrc) {
  EmRTPStartSession(s_);
  EmRTPMemberInfoSetSDES(s_, 0, 1, "me@here");
  std::vector<uint8_t> h;
  Header(&h);
  const uint32_t old = Own();
  // Another participant uses our SSRC with a CNAME and port of its own, so this is a collision and
  // not our own packet coming back.
  ASSERT_EQ(Receive(Cat(Rr(old), Sdes({{old, "other@there"}})), true, Ipv4(0x7F000003, 5005), false), 0u);
  ASSERT_EQ(Collisions().size(), 1u);
  EXPECT_EQ(Collisions()[0].code, EM_RTP_COLLISION_LOCAL);
  EXPECT_NE(Own(), old);
  bool leave = false;
  // Other events may be waiting as well, so the whole list is searched for the one that names the
  // old SSRC.
  for (const auto& e : Events()) leave = leave || (e.event->type == EM_RTP_EVENT_LEAVE_OLD_SSRC && e.event->ssrc == old);
  EXPECT_TRUE(leave);
  // Packets from the old SSRC now count as our own.
  EXPECT_EQ(Receive(RtpPacket(old, 5, 5), false), EM_RTP_W_OWN_PACKET);
  // A foreign source with our CNAME is a loop.
  EXPECT_EQ(Receive(Cat(Rr(0x7777), Sdes({{0x7777, "me@here"}})), true), 0u);
}

TEST_F(RtpSessionTest, TwoSourcesWithOneCnameMergeIntoTheOlderMember) {
  EmRTPStartSession(s_);
  ASSERT_EQ(Receive(Cat(Rr(0x1111), Sdes({{0x1111, "bob@a"}})), true), 0u);
  RtpMemberId first = MemberOf(0x1111);
  ASSERT_EQ(Receive(RtpPacket(0x2222, 1, 1), false, Ipv4(0x7F000004, 6000)), 0u);
  RtpMemberId second = MemberOf(0x2222);
  // The older member has the lower id, and that is the one the merge keeps.
  ASSERT_LT(first, second);
  // A CNAME prefix is another participant.
  ASSERT_EQ(Receive(Cat(Rr(0x3333), Sdes({{0x3333, "bob@ab"}})), true), 0u);
  // Names must match over their full length: "bob@ab" begins with "bob@a" but stays apart.
  EXPECT_NE(MemberOf(0x3333), first);
  ASSERT_EQ(Receive(Cat(Rr(0x2222), Sdes({{0x2222, "bob@a"}})), true, Ipv4(0x7F000004, 6001)), 0u);
  // The older id takes over the newer SSRC, and the old SSRC no longer finds a member.
  EXPECT_EQ(MemberOf(0x2222), first);
  EXPECT_EQ(MemberOf(0x1111), UINT32_MAX);
  uint32_t ssrc = 0;
  ASSERT_EQ(EmRTPMemberInfoGetSSRC(s_, second, &ssrc), 0u);  // the merged id resolves
  EXPECT_EQ(ssrc, 0x2222u);
}

TEST_F(RtpSessionTest, SenderReportsAreKeptPerReporter) {
  EmRTPStartSession(s_);
  // Two report blocks. The packet has 4 + 4 + 20 + 2 * 24 = 76 octets, which is 19 words, so the
  // length field is 18.
  std::vector<uint8_t> sr = {0x82, 200, 0, 18};
  Put32(&sr, 0x4444);
  for (int i = 0; i < 5; ++i) Put32(&sr, 0x10 + i);
  for (uint32_t about : {0xA1u, 0xA2u}) {
    Put32(&sr, about);
    // The top octet is the fraction, 0x40 of 256, and the low 24 bits are the cumulative count.
    Put32(&sr, 0x40000005);  // a quarter lost, 5 in all
    for (int i = 0; i < 4; ++i) Put32(&sr, 7);
  }
  ASSERT_EQ(Receive(sr, true), 0u);
  for (uint32_t about : {0xA1u, 0xA2u}) {
    RtpMemberId id = MemberOf(about);
    ASSERT_NE(id, UINT32_MAX);
    uint32_t ms, ss;
    EmRTPMemberInfoGetStatus(s_, id, &ms, &ss);
    // Neither source has sent anything itself; being named in a report makes it a member and a
    // purported sender.
    EXPECT_EQ(ss, 1u);
    RtpReportSearch search;
    ReceiverReportRecord r{};
    ASSERT_EQ(EmRTPSenderInfoGetFirstReceiverReport(s_, id, &search, &r), 0u);
    EXPECT_EQ(r.reporter, MemberOf(0x4444));
    EXPECT_EQ(r.fractionLost, 0x40u);
    EXPECT_EQ(r.cumulativeLost, 5u);
    // One reporter gave one report about this source, so the search ends after the first.
    EXPECT_EQ(EmRTPSenderInfoGetNextReceiverReport(s_, id, &search, &r), EM_RTP_N_END_OF_LIST);
  }
}

TEST(RtpPortingLayer, ByteOrderTimeAndStrings) {
  // The swapped result holds on a little-endian host.
  EXPECT_EQ(EmRTPNtoHL(0x01020304), 0x04030201u);
  EXPECT_EQ(EmRTPSetUserServices(nullptr), EM_RTP_E_NULL_SERVICES);
  // The limit of 10 runs past both strings, so the comparison has to stop at their terminators.
  EXPECT_EQ(EmRTPStrncmp("ab", "ab", 10), 0);
  RtpTime t{};
  ConvertDoubleToTime(&t, 2.9999995);
  EXPECT_EQ(t.seconds, 2u);
  // The fraction is cut off: rounding 999999.5 up would give 1000000 microseconds, a full second.
  EXPECT_EQ(t.microseconds, 999999u);
  RtpTime a{1, 600000}, b{0, 500000}, c{};
  AddTimes(&c, &a, &b);
  // 600000 + 500000 microseconds is 1100000, so one second is carried over.
  EXPECT_EQ(c.seconds, 2u);
  EXPECT_EQ(c.microseconds, 100000u);
  for (int i = 0; i < 1000; ++i) {
    double f = EmRTPDrand48();
    ASSERT_GE(f, 0.0);
    ASSERT_LE(f, 1.0);
  }
}

}  // namespace

namespace {

using namespace rtp_testing;

// A negative value means no limit, zero refuses every request, and a positive value is the number
// of requests still granted.
int g_allocations_left = -1;
void* CountedMalloc(size_t n) {
  // Zero is tested before the count goes down, so a spent budget stays at zero and cannot slip to
  // -1, which would lift the limit.
  if (g_allocations_left == 0) return nullptr;
  if (g_allocations_left > 0) --g_allocations_left;
  return malloc(n);
}

class RtpMemory : public RtpFixture {
 protected:
  void TearDown() override {
    // Lifted before the base class cleans up, so neither that nor a later test runs on a spent
    // budget.
    g_allocations_left = -1;
    RtpFixture::TearDown();
  }
};

// An allocation that fails is reported and leaves the member store as it
// was: the next attempt with memory works.
TEST_F(RtpMemory, FailedAllocationsAreReportedAndLeaveTheTablesSound) {
  EmUserServices user{};
  user.FnGetSystemTime = ReadClock;
  user.FnMalloc = CountedMalloc;
  user.FnFree = free;
  ASSERT_EQ(EmSetUserServices(&user), 0u);
  EmRTPStartSession(s_);
  // Each budget lets one more allocation through, moving the failure from the first to the fourth.
  // A half-added source left by one round could make the next report a duplicate instead.
  for (int budget : {0, 1, 2, 3}) {
    g_allocations_left = budget;
    EXPECT_EQ(EmRTPSessionAddToContributorList(s_, 0x5000), EM_RTP_E_NO_MEMORY) << budget;
  }
  g_allocations_left = -1;
  EXPECT_EQ(EmRTPSessionAddToContributorList(s_, 0x5000), 0u);
  RtpMemberId id = 0;
  EXPECT_EQ(EmRTPSessionGetUniqueIDForCSRC(s_, 0x5000, &id), 0u);
  g_allocations_left = 0;
  EXPECT_EQ(Receive(RtpPacket(0x6000, 1, 1), false), EM_RTP_E_NO_MEMORY);
  g_allocations_left = -1;
  // The packet that found no memory must not leave a member behind, and the same packet is then
  // accepted.
  EXPECT_EQ(MemberOf(0x6000), UINT32_MAX);
  EXPECT_EQ(Receive(RtpPacket(0x6000, 1, 1), false), 0u);
  EXPECT_NE(MemberOf(0x6000), UINT32_MAX);
}

TEST(RtpViews, IndexesPastTheCountsAreRefused) {
  std::vector<uint8_t> p = RtpPacket(1, 1, 1, 0, {0xAA, 0xBB}, 4);
  RtpPacketView v;
  ASSERT_EQ(EmRTPGetRTPPacket(&v, p.data(), static_cast<uint32_t>(p.size())), 0u);
  uint32_t c = 0;
  EXPECT_EQ(EmRTPPacketGetCSRC(&v, 1, &c), 0u);
  EXPECT_EQ(c, 0xBBu);
  EXPECT_EQ(EmRTPPacketGetCSRC(&v, 2, &c), EM_RTP_W_INVALID_PACKET);
  // Two CSRCs need 12 + 8 = 20 octets, and only 15 are offered.
  EXPECT_EQ(EmRTPGetRTPPacket(&v, p.data(), 15), EM_RTP_W_INVALID_PACKET);  // CSRCs past the end
  std::vector<uint8_t> rr = {0x80, 201, 1, 0, 0, 0, 0, 1};  // host form: the length in host order
  RtcpPacketView r;
  ASSERT_EQ(EmRTPGetRTCPPacket(&r, rr.data(), 8), 0u);
  RtpReportBlock b;
  // The report count in the first octet is zero, so even index 0 is out of range.
  EXPECT_EQ(EmRTPGetReportBlock(&b, &r, 0), EM_RTP_W_INVALID_PACKET);
  uint32_t ssrc = 0;
  EXPECT_EQ(EmRTPGetByeBlock(&r, 0, &ssrc), EM_RTP_W_INVALID_PACKET);
}

}  // namespace

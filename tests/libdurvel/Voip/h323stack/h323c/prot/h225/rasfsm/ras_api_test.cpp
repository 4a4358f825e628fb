// The RAS API: contexts and sequence numbers, parsing and building through
// the ASN.1 layer, received messages read only when they decoded, and the
// readers of type, sequence number and RequestInProgress delay on encoded
// messages, whole and truncated.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "libdurvel/Voip/h323stack/h323c/asn1/emasn1/em_h225.h"
#include "tests/libdurvel/Voip/h323stack/h323c/prot/h225/rasfsm/ras_fake_caller.h"
#include "tests/libdurvel/Voip/h323stack/h323c/prot/h225/rasfsm/ras_samples.h"
#include "tests/libdurvel/Voip/h323stack/h323c/usvcs/capture_log.h"

namespace {

using ras_testing::FakeCaller;
using ras_testing::kSamples;
using ras_testing::Msg;
using ras_testing::Sample;

class RasApi : public ::testing::Test {
 protected:
  void SetUp() override {
    EmUserServices services{};
    services.FnLog = durvel_testing::CaptureLog;
    ASSERT_EQ(EmSetUserServices(&services), 0u);
    ASSERT_EQ(EmASN1InitLibrary(), sizeof(_EmASN1Context));
    ASSERT_EQ(EmASN1InitContext(&asn1_, EM_ASN1_PDUTYPE_H225_RAS), 0u);
    ASSERT_EQ(EmH225RASInitContext(&context_, EM_RAS_OPT_USER_SEQNUM), 0u);
    durvel_testing::Lines().clear();
  }
  void TearDown() override {
    EmASN1UnInitContext(&asn1_);
    EmUserServices empty{};
    EmSetUserServices(&empty);
    durvel_testing::Lines().clear();
  }

  // The sample prepared with the sequence number and encoded.
  std::vector<uint8_t> Encoded(const Sample& s, uint32_t seq) {
    ras_testing::Value v;
    ras_testing::Parse(s.text, &v);
    EXPECT_EQ(s.prepare(&v.ras, seq), 0u);
    return Build(&v.ras);
  }
  std::vector<uint8_t> EncodedText(const char* text) {
    ras_testing::Value v;
    ras_testing::Parse(text, &v);
    return Build(&v.ras);
  }
  std::vector<uint8_t> Build(EmRasMessage* value) {
    _EmH225RASMsg m{value, 0};
    std::vector<uint8_t> out(2048);
    uint8_t* p = out.data();
    uint32_t n = static_cast<uint32_t>(out.size());
    EXPECT_EQ(EmH225RASBuildMessage(&context_, &m, &asn1_, &p, &n), 0u);
    out.resize(n);
    return out;
  }
  // Parses into a run-time allocated value; true when it decoded.
  bool ParseAllocated(std::vector<uint8_t> bytes, _EmH225RASMsg* m, uint32_t* rc) {
    m->value = nullptr;
    uint8_t* p = bytes.data();
    uint32_t n = static_cast<uint32_t>(bytes.size());
    *rc = EmH225RASParseMessage(&context_, m, &asn1_, &p, &n);
    if (*rc != 0) {
      EXPECT_EQ(p, nullptr);
      EXPECT_EQ(n, 0u);
    }
    return *rc == 0;
  }
  void Free(_EmH225RASMsg* m) {
    if (m->value != nullptr) {
      EXPECT_EQ(EmASN1FreePDU(&asn1_, m->value), 0u);
    }
    m->value = nullptr;
  }

  FakeCaller caller_;
  _EmASN1Context asn1_{};
  _EmH225RASContext context_{};
};

TEST_F(RasApi, ContextsStartAtTwoWithTheDefaultRows) {
  EXPECT_EQ(EmH225RASInitLibrary(nullptr), EM_RAS_E_INVALID_PARAM);
  EXPECT_EQ(EmH225RASInitContext(nullptr, 0), EM_RAS_E_INVALID_PARAM);
  _EmH225RASContext c{};
  ASSERT_EQ(EmH225RASInitContext(&c, 3), 0u);
  EXPECT_EQ(c.options, 3u);
  EXPECT_EQ(c.lastSeqNum, 2u);
  const char* names[] = {"GRQ", "RRQ", "URQ", "ARQ", "BRQ", "IRQ", "IRR", "DRQ", "LRQ", "KARRQ", "RAI"};
  for (uint32_t i = 0; i < EM_RAS_RETRY_ROWS; ++i) EXPECT_STREQ(c.retryTable[i].name, names[i]);
}

// The random service of the user services, with its draws counted.
uint32_t g_random = 0;
int g_randomCalls = 0;
uint32_t FixedRandom() {
  ++g_randomCalls;
  return g_random;
}

// A request with a generated number, cancelled at once; its number.
uint32_t DrawOne(_EmH225RASContext* c, FakeCaller* caller, uint32_t flags = 0, uint32_t given = 0) {
  Msg m;
  EmRASFsmResult r{};
  r.msgPtr = &m.record;
  EXPECT_EQ(EmH225RASUserRequest(c, EM_RAS_STIM_GRQ_REQ, given, nullptr, caller, flags, &r), 0u);
  EXPECT_EQ(m.value.u.gatekeeperRequest.requestSeqNum, static_cast<uint16_t>(r.seqnum));
  uint32_t seq = r.seqnum;
  EXPECT_EQ(EmH225RASUserRequest(c, EM_RAS_STIM_CAN_TIMER, seq, nullptr, caller,
                                 EM_RAS_OPT_USER_SEQNUM, &r), 0u);
  EXPECT_EQ(r.resultFlags, EM_RAS_RESULT_RELEASE);
  return seq;
}

// The first number comes from the caller's random service, mapped onto 2 to
// 65534; the later ones count up from it, 65534 followed by 2.
TEST_F(RasApi, GeneratedSequenceNumbersStartAtARandomNumber) {
  EmUserServices services{};
  services.FnLog = durvel_testing::CaptureLog;
  services.FnGenerateRandom32 = FixedRandom;
  ASSERT_EQ(EmSetUserServices(&services), 0u);
  struct Row {
    uint32_t random;
    std::vector<uint32_t> numbers;
  };
  const Row kRows[] = {
      {0, {2, 3, 4}},
      {65530, {65532, 65533, 65534, 2, 3}},
      {65532, {65534, 2, 3}},
      {65533, {2, 3, 4}},
      {0xFFFFFFFF, {2 + 0xFFFFFFFFu % 65533, 3 + 0xFFFFFFFFu % 65533}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.random);
    _EmH225RASContext c{};
    ASSERT_EQ(EmH225RASInitContext(&c, 0), 0u);
    g_random = row.random;
    g_randomCalls = 0;
    std::vector<uint32_t> seen;
    for (size_t i = 0; i < row.numbers.size(); ++i) seen.push_back(DrawOne(&c, &caller_));
    EXPECT_EQ(seen, row.numbers);
    EXPECT_EQ(g_randomCalls, 1);
    EXPECT_EQ(c.lastSeqNum, row.numbers.back());
    // Flags bit 0: the caller's number, and the count goes on unchanged.
    EXPECT_EQ(DrawOne(&c, &caller_, EM_RAS_OPT_USER_SEQNUM, 1), 1u);
    EXPECT_EQ(c.lastSeqNum, row.numbers.back());
    // A context initialised again draws a fresh start.
    ASSERT_EQ(EmH225RASInitContext(&c, 0), 0u);
    g_random = 100;
    EXPECT_EQ(DrawOne(&c, &caller_), 102u);
    EXPECT_EQ(g_randomCalls, 2);
  }
  auto it = std::find_if(durvel_testing::Lines().begin(), durvel_testing::Lines().end(),
                         [](const durvel_testing::Line& l) {
                           return l.text.rfind("S_GenerateNewSQN(", 0) == 0;
                         });
  ASSERT_NE(it, durvel_testing::Lines().end());
  EXPECT_EQ(it->file, "h225ras_api");
  EXPECT_EQ(it->subFacility, EM_SUBFACILITY_RAS);
}

// Without a random service of the caller's the stack's own generator
// serves: the starts of many contexts are spread, all within 2 to 65534.
TEST_F(RasApi, GeneratedSequenceNumbersWithTheDefaultGenerator) {
  EmUserServices services{};
  ASSERT_EQ(EmSetUserServices(&services), 0u);
  std::set<uint32_t> starts;
  for (int i = 0; i < 64; ++i) {
    _EmH225RASContext c{};
    ASSERT_EQ(EmH225RASInitContext(&c, 0), 0u);
    uint32_t seq = DrawOne(&c, &caller_);
    EXPECT_GE(seq, 2u);
    EXPECT_LE(seq, 65534u);
    starts.insert(seq);
  }
  EXPECT_GT(starts.size(), 32u);
}

TEST_F(RasApi, CallerNumbersAreUsedUnchangedWithOptionOne) {
  Msg m;
  EmRASFsmResult r{};
  r.msgPtr = &m.record;
  ASSERT_EQ(EmH225RASUserRequest(&context_, EM_RAS_STIM_URQ_REQ, 4242, nullptr, &caller_, 0, &r), 0u);
  EXPECT_EQ(r.seqnum, 4242u);
  EXPECT_TRUE(caller_.IsSaved(4242));
  EXPECT_EQ(context_.lastSeqNum, 2u);
  // The gatekeeper's URQ answered with a UCF of its number: no transaction.
  Msg ucf;
  r = {};
  r.msgPtr = &ucf.record;
  ASSERT_EQ(EmH225RASUserResponse(&context_, EM_RAS_STIM_UCF_RSP, 17, nullptr, &caller_, 0, &r), 0u);
  EXPECT_EQ(r.resultFlags, EM_RAS_RESULT_SEND);
  EXPECT_EQ(ucf.value.choice, EmunregistrationConfirm_chosen);
  EXPECT_EQ(ucf.value.u.unregistrationConfirm.requestSeqNum, 17);
  EXPECT_EQ(caller_.starts_, 1u);
  ASSERT_EQ(EmH225RASUserRequest(&context_, EM_RAS_STIM_CAN_TIMER, 4242, nullptr, &caller_, 0, &r), 0u);
  EXPECT_EQ(r.resultFlags, EM_RAS_RESULT_RELEASE);
  EXPECT_EQ(r.msgPtr, &m.record);
}

TEST_F(RasApi, ArgumentsAreChecked) {
  EmRASFsmResult r{};
  Msg m;
  _EmRASMsgContext mc{};
  EXPECT_EQ(EmH225RASUserRequest(nullptr, EM_RAS_STIM_GRQ_REQ, 0, nullptr, &caller_, 0, &r), EM_RAS_E_INVALID_PARAM);
  EXPECT_EQ(EmH225RASUserRequest(&context_, EM_RAS_STIM_GRQ_REQ, 0, nullptr, &caller_, 0, nullptr), EM_RAS_E_INVALID_PARAM);
  EXPECT_EQ(EmH225RASUserResponse(&context_, EM_RAS_STIM_UCF_RSP, 0, nullptr, &caller_, 0, nullptr), EM_RAS_E_INVALID_PARAM);
  EXPECT_EQ(EmH225RASTimerExpired(&context_, 0, nullptr, nullptr, &caller_, 0, &r), EM_RAS_E_INVALID_PARAM);
  EXPECT_EQ(EmH225RASTimerExpired(&context_, 0, &mc, nullptr, &caller_, 0, nullptr), EM_RAS_E_INVALID_PARAM);
  EXPECT_EQ(EmH225RASProcMessage(&context_, nullptr, nullptr, &caller_, 0, &r), EM_RAS_E_INVALID_PARAM);
  uint8_t byte = 0;
  uint8_t* p = &byte;
  uint32_t n = 1;
  EXPECT_EQ(EmH225RASParseMessage(&context_, &m.record, &asn1_, &p, nullptr), EM_RAS_E_INVALID_PARAM);
  EXPECT_EQ(EmH225RASBuildMessage(&context_, &m.record, nullptr, &p, &n), EM_RAS_E_INVALID_PARAM);
  // A context of another PDU type: refused without decoding or encoding.
  _EmASN1Context q931{};
  ASSERT_EQ(EmASN1InitContext(&q931, EM_ASN1_PDUTYPE_H225_Q931), 0u);
  EXPECT_EQ(EmH225RASParseMessage(&context_, &m.record, &q931, &p, &n), EM_RAS_E_INVALID_PARAM);
  EXPECT_EQ(p, &byte);
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(EmH225RASBuildMessage(&context_, &m.record, &q931, &p, &n), EM_RAS_E_INVALID_PARAM);
  EmASN1UnInitContext(&q931);
  EXPECT_TRUE(caller_.calls_.empty());
}

TEST_F(RasApi, BuildIntoTheCallersBufferOrOneOfTheRuntime) {
  ras_testing::Value v;
  ras_testing::Parse(kSamples[0].text, &v);
  _EmH225RASMsg m{&v.ras, 0};
  uint8_t* lib = nullptr;
  uint32_t libLength = 0;
  ASSERT_EQ(EmH225RASBuildMessage(&context_, &m, &asn1_, &lib, &libLength), 0u);
  ASSERT_NE(lib, nullptr);
  std::vector<uint8_t> mine(libLength);
  uint8_t* p = mine.data();
  uint32_t n = libLength;
  ASSERT_EQ(EmH225RASBuildMessage(&context_, &m, &asn1_, &p, &n), 0u);
  EXPECT_EQ(n, libLength);
  EXPECT_EQ(std::vector<uint8_t>(lib, lib + libLength), mine);
  EXPECT_EQ(EmASN1FreeBuf(&asn1_, lib), 0u);
  // Too small a buffer: length 0.
  n = libLength - 1;
  EXPECT_GE(EmH225RASBuildMessage(&context_, &m, &asn1_, &p, &n), EM_FAILURE_THRESHOLD);
  EXPECT_EQ(n, 0u);
}

// Every alternative: the type and number of the encoded message, read back
// from the decoded value (infoRequestResponse's number is not its first
// component).
TEST_F(RasApi, TypeAndSequenceNumberOfEveryAlternative) {
  for (const Sample& s : kSamples) {
    SCOPED_TRACE(s.name);
    uint32_t seq = 40000 + s.type;
    _EmH225RASMsg m{};
    uint32_t rc;
    ASSERT_TRUE(ParseAllocated(Encoded(s, seq), &m, &rc)) << std::hex << rc;
    uint32_t type = 0, sqn = 0;
    EXPECT_EQ(EmASN1GetRASMsgTypeAndSQN(m.value, &type, &sqn), 0u);
    EXPECT_EQ(type, s.type);
    EXPECT_EQ(sqn, seq);
    uint32_t delay = 12345;
    EXPECT_EQ(EmASN1GetRIPDelay(m.value, &delay), 0u);
    EXPECT_EQ(delay, s.type == EmrequestInProgress_chosen ? 4500u : 12345u);
    Free(&m);
  }
  uint32_t type = 7, sqn = 7, delay = 7;
  EXPECT_EQ(EmASN1GetRASMsgTypeAndSQN(nullptr, &type, &sqn), EM_ASN1_E_INVALID_PARAM);
  EXPECT_EQ(EmASN1GetRIPDelay(nullptr, &delay), EM_ASN1_E_INVALID_PARAM);
  EXPECT_EQ(type, 7u);
  EmRasMessage none{};
  EXPECT_EQ(EmASN1GetRASMsgTypeAndSQN(&none, &type, &sqn), EM_ASN1_E_INVALID_PARAM);
  EXPECT_EQ(type, 0u);
  EXPECT_EQ(sqn, EM_RAS_NO_SEQNUM);
}

// No prefix of an encoded message decodes, and what a failed decode leaves
// has no type or number, whether the run-time or the caller gave the area.
TEST_F(RasApi, TruncatedMessagesHaveNoTypeOrNumber) {
  for (const Sample& s : kSamples) {
    SCOPED_TRACE(s.name);
    std::vector<uint8_t> whole = Encoded(s, 321);
    for (size_t n = 0; n < whole.size(); ++n) {
      SCOPED_TRACE(n);
      std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(n));
      cut.push_back(0);  // room for the pointer of an empty prefix
      _EmH225RASMsg m{};
      uint8_t* p = cut.data();
      uint32_t len = static_cast<uint32_t>(n);
      uint32_t rc = EmH225RASParseMessage(&context_, &m, &asn1_, &p, &len);
      EXPECT_GE(rc, EM_FAILURE_THRESHOLD);
      EXPECT_EQ(m.value, nullptr);
      uint32_t type = 99, sqn = 99;
      EXPECT_NE(EmASN1GetRASMsgTypeAndSQN(m.value, &type, &sqn), 0u);

      Msg area;
      area.value.choice = EmgatekeeperConfirm_chosen;
      area.value.u.gatekeeperConfirm.requestSeqNum = 321;
      p = cut.data();
      len = static_cast<uint32_t>(n);
      rc = EmH225RASParseMessage(&context_, &area.record, &asn1_, &p, &len);
      EXPECT_GE(rc, EM_FAILURE_THRESHOLD);
      EXPECT_EQ(p, nullptr);
      EXPECT_EQ(len, 0u);
      EXPECT_NE(EmASN1GetRASMsgTypeAndSQN(area.record.value, &type, &sqn), 0u);
      EXPECT_EQ(sqn, EM_RAS_NO_SEQNUM);
    }
  }
}

// A datagram that did not decode closes no transaction, even when the
// failed decode had written a type and number into the caller's area.
TEST_F(RasApi, AnUndecodedDatagramIsAnInvalidMessage) {
  Msg grq;
  EmRASFsmResult r{};
  r.msgPtr = &grq.record;
  ASSERT_EQ(EmH225RASUserRequest(&context_, EM_RAS_STIM_GRQ_REQ, 321, nullptr, &caller_, 0, &r), 0u);
  std::vector<uint8_t> gcf = Encoded(kSamples[EmgatekeeperConfirm_chosen - 1], 321);
  for (size_t n = 1; n < gcf.size(); ++n) {
    SCOPED_TRACE(n);
    Msg area;
    uint8_t* p = gcf.data();
    uint32_t len = static_cast<uint32_t>(n);
    ASSERT_GE(EmH225RASParseMessage(&context_, &area.record, &asn1_, &p, &len), EM_FAILURE_THRESHOLD);
    r = {};
    EXPECT_EQ(EmH225RASProcMessage(&context_, &area.record, nullptr, &caller_, 0, &r),
              EM_RAS_E_INVALID_MESSAGE);
    EXPECT_EQ(r.resultFlags, 0u);
    ASSERT_TRUE(caller_.IsSaved(321));
  }
  // The whole message answers the GRQ.
  Msg area;
  uint8_t* p = gcf.data();
  uint32_t len = static_cast<uint32_t>(gcf.size());
  ASSERT_EQ(EmH225RASParseMessage(&context_, &area.record, &asn1_, &p, &len), 0u);
  EXPECT_EQ(len, 0u);
  ASSERT_EQ(EmH225RASProcMessage(&context_, &area.record, nullptr, &caller_, 0, &r), 0u);
  EXPECT_EQ(r.resultFlags, EM_RAS_RESULT_INDICATION | EM_RAS_RESULT_RELEASE);
  EXPECT_EQ(r.msgPtr, &grq.record);
}

// Alternatives past infoRequestNak decode but have no type of the state
// machine: their CHOICE number must not select a timer expiry, a user
// request or a user response.
TEST_F(RasApi, AlternativesPastTheKnownOnesAreInvalidMessages) {
  Msg grq;
  EmRASFsmResult r{};
  r.msgPtr = &grq.record;
  ASSERT_EQ(EmH225RASUserRequest(&context_, EM_RAS_STIM_GRQ_REQ, 700, nullptr, &caller_, 0, &r), 0u);
  const char* texts[] = {
      "serviceControlIndication : { requestSeqNum 700, serviceControl { } }",
      "serviceControlResponse : { requestSeqNum 700 }",
      "admissionConfirmSequence : { { requestSeqNum 700, bandWidth 640, callModel direct : NULL, "
      "destCallSignalAddress ipAddress : { ip '0A000002'H, port 1719 } } }",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    _EmH225RASMsg m{};
    uint32_t rc;
    ASSERT_TRUE(ParseAllocated(EncodedText(text), &m, &rc)) << std::hex << rc;
    caller_.calls_.clear();
    Msg other;
    r = {};
    r.msgPtr = &other.record;
    EXPECT_EQ(EmH225RASProcMessage(&context_, &m, nullptr, &caller_, 0, &r), EM_RAS_E_INVALID_MESSAGE);
    EXPECT_EQ(r.resultFlags, 0u);
    EXPECT_TRUE(caller_.calls_.empty()) << caller_.calls_.front();
    EXPECT_EQ(other.value.choice, 0) << "a message was prepared";
    EXPECT_TRUE(caller_.IsSaved(700));
    Free(&m);
  }
}

// A datagram longer than its message leaves the rest unread and counted;
// one that only claims more than it holds, or a caller area too small for
// the value, is refused with nothing written past the area.
TEST_F(RasApi, OversizedInputIsRefusedOrLeftUnread) {
  std::vector<uint8_t> rcf = Encoded(kSamples[EmregistrationConfirm_chosen - 1], 77);
  {
    std::vector<uint8_t> longer = rcf;
    longer.insert(longer.end(), {0xDE, 0xAD, 0xBE, 0xEF, 0x00});
    _EmH225RASMsg m{};
    uint8_t* p = longer.data();
    uint32_t len = static_cast<uint32_t>(longer.size());
    ASSERT_EQ(EmH225RASParseMessage(&context_, &m, &asn1_, &p, &len), 0u);
    EXPECT_EQ(len, 5u);
    EXPECT_EQ(p, longer.data());
    uint32_t type = 0, sqn = 0;
    EXPECT_EQ(EmASN1GetRASMsgTypeAndSQN(m.value, &type, &sqn), 0u);
    EXPECT_EQ(type, static_cast<uint32_t>(EmregistrationConfirm_chosen));
    EXPECT_EQ(sqn, 77u);
    Free(&m);
  }
  for (uint8_t fill : {0x00, 0x7F, 0xFF}) {
    SCOPED_TRACE(fill);
    std::vector<uint8_t> big(70000, fill);
    big[0] = 0x10;  // registrationConfirm, with lengths from the filler
    _EmH225RASMsg m{};
    uint8_t* p = big.data();
    uint32_t len = static_cast<uint32_t>(big.size());
    uint32_t rc = EmH225RASParseMessage(&context_, &m, &asn1_, &p, &len);
    if (rc == 0) {
      EXPECT_LE(len, big.size());
      Free(&m);
    } else {
      EXPECT_EQ(p, nullptr);
      EXPECT_EQ(len, 0u);
      EXPECT_EQ(m.value, nullptr);
    }
  }
  // A caller area with room for the value but not for what it points at.
  auto area = std::make_unique<unsigned char[]>(sizeof(EmRasMessage) + 64);
  std::memset(area.get(), 0x5A, sizeof(EmRasMessage) + 64);
  _EmH225RASMsg m{reinterpret_cast<EmRasMessage*>(area.get()), sizeof(EmRasMessage)};
  uint8_t* p = rcf.data();
  uint32_t len = static_cast<uint32_t>(rcf.size());
  EXPECT_GE(EmH225RASParseMessage(&context_, &m, &asn1_, &p, &len), EM_FAILURE_THRESHOLD);
  EXPECT_EQ(len, 0u);
  for (size_t i = sizeof(EmRasMessage); i < sizeof(EmRasMessage) + 64; ++i)
    ASSERT_EQ(area[i], 0x5A) << "written past the area at " << i;
  EmRASFsmResult r{};
  EXPECT_EQ(EmH225RASProcMessage(&context_, &m, nullptr, &caller_, 0, &r), EM_RAS_E_INVALID_MESSAGE);
}

// With the run-time's PDU tracing on, as the call manager sets it, and every
// trace line of the stack kept: no password, encrypted password or key of
// a registration request reaches a trace, sent or received.
std::string g_pduTrace;
int CollectPduTrace(void*, const char* format, ...) {
  char text[1024];
  va_list ap;
  va_start(ap, format);
  int n = std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  g_pduTrace += text;
  return n;
}

TEST_F(RasApi, TracesCarryNoPasswordsKeysOrTokens) {
  ASSERT_EQ(EmASN1SetEncodingFlags(&asn1_, kAsn1TracePdu), 0u);
  ASSERT_EQ(EmASN1SetDecodingFlags(&asn1_, kAsn1TracePdu), 0u);
  asn1_.world.print = CollectPduTrace;
  g_pduTrace.clear();
  const char* kText =
      "registrationRequest : { requestSeqNum 5, protocolIdentifier { 0 0 8 2250 0 2 }, "
      "discoveryComplete FALSE, callSignalAddress { ipAddress : { ip '0A000002'H, port 1720 } }, "
      "rasAddress { ipAddress : { ip '0A000002'H, port 49300 } }, "
      "terminalType { mc FALSE, undefinedNode FALSE }, "
      "endpointVendor { vendor { t35CountryCode 181, t35Extension 0, manufacturerCode 1 } }, "
      "tokens { { tokenOID { 0 0 8 235 0 3 60 }, password \"Pw0rdSecret\", "
      "dhkey { halfkey '1100110011001100'B, modSize '1'B, generator '10'B }, "
      "challenge 'C0FFEE00C0FFEE00'H, generalID \"Zed9\" } }, "
      "cryptoTokens { cryptoEPPwdEncr : { algorithmOID { 1 3 14 3 2 6 }, paramS { }, "
      "encryptedData 'A1B2C3D4E5F60718'H } } }";
  ras_testing::Value v;
  ras_testing::Parse(kText, &v);
  std::vector<uint8_t> bytes = Build(&v.ras);
  ASSERT_FALSE(bytes.empty());
  _EmH225RASMsg m{};
  uint32_t rc;
  ASSERT_TRUE(ParseAllocated(bytes, &m, &rc)) << std::hex << rc;
  EmRASFsmResult r{};
  EXPECT_EQ(EmH225RASProcMessage(&context_, &m, nullptr, &caller_, 0, &r), 0u);
  EXPECT_EQ(r.indication, static_cast<uint32_t>(EmregistrationRequest_chosen));
  Free(&m);

  EXPECT_NE(g_pduTrace.find("ossEncode"), std::string::npos) << "PDU tracing did not run";
  EXPECT_NE(g_pduTrace.find("ossDecode"), std::string::npos) << "PDU tracing did not run";
  std::string all = g_pduTrace;
  for (const durvel_testing::Line& l : durvel_testing::Lines()) all += l.text;
  ASSERT_FALSE(durvel_testing::Lines().empty());
  for (const char* secret : {"Pw0rdSecret", "C0FFEE", "c0ffee", "A1B2C3", "a1b2c3",
                             "1100110011001100", "Zed9"})
    EXPECT_EQ(all.find(secret), std::string::npos) << secret << " in\n" << all;
  const uint8_t kEncrypted[] = {0xA1, 0xB2, 0xC3, 0xD4};
  EXPECT_EQ(all.find(std::string(reinterpret_cast<const char*>(kEncrypted), 4)), std::string::npos);
  std::string wide;
  for (char c : std::string("Pw0rdSecret")) wide += {'\0', c};
  EXPECT_EQ(all.find(wide.substr(1, 8)), std::string::npos);
}

TEST_F(RasApi, KeepAliveRequestAddsKeepAliveToTheFlagsAlreadySet) {
  Msg m;
  m.value.choice = EmregistrationRequest_chosen;
  m.value.u.registrationRequest.bit_mask =
      EmRegistrationRequest_endpointIdentifier_present | EmRegistrationRequest_timeToLive_present;
  EmRASFsmResult r{};
  r.msgPtr = &m.record;
  ASSERT_EQ(EmH225RASUserRequest(&context_, EM_RAS_STIM_KARRQ_REQ, 9, nullptr, &caller_, 0, &r), 0u);
  const EmRegistrationRequest& rrq = m.value.u.registrationRequest;
  EXPECT_EQ(rrq.bit_mask, EmRegistrationRequest_endpointIdentifier_present |
                              EmRegistrationRequest_timeToLive_present | EmkeepAlive_present);
  EXPECT_TRUE(rrq.keepAlive);
  EXPECT_EQ(rrq.requestSeqNum, 9);
  ASSERT_EQ(rrq.protocolIdentifier.count, H225_V2_OIDPtr->count);
  // A full request clears them.
  ASSERT_EQ(EmASN1PrepareRRQ(&m.value, 10), 0u);
  EXPECT_EQ(rrq.bit_mask, 0u);
  EXPECT_EQ(EmASN1PrepareKARRQ(nullptr, 1), EM_ASN1_E_INVALID_PARAM);
}

TEST_F(RasApi, PreparationTracesThroughTheAsn1Facility) {
  EmRasMessage v{};
  ASSERT_EQ(EmASN1PrepareGRQ(&v, 5), 0u);
  ASSERT_FALSE(durvel_testing::Lines().empty());
  const durvel_testing::Line& l = durvel_testing::Lines().back();
  EXPECT_EQ(l.text, durvel_testing::Format("EmASN1PrepareGRQ(0x%x,5)\n", EmTraceAddr(&v)));
  EXPECT_EQ(l.facility, EM_FACILITY_ASN1);
  EXPECT_EQ(l.level, EM_LOG_ENTRY);
  EXPECT_EQ(l.file, "asn1_svcs");
  EXPECT_EQ(l.handle, nullptr);
}

}  // namespace

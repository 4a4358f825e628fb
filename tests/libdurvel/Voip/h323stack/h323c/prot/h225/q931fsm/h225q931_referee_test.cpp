// Erlang's aligned-PER codec as the second codec of the call-signalling user
// information: every message of a call that the API builds with a user-user
// element (SETUP, CALL PROCEEDING, PROGRESS, ALERTING, FACILITY,
// INFORMATION, CONNECT, RELEASE COMPLETE), each with a random body of its
// kind, decodes in Erlang to the value built and encodes there to the same
// octets, and the far end parses it to the value built; user information
// that Erlang encodes parses with our API to the values Erlang was given;
// and user information that Erlang draws decodes with ours and encodes
// again to Erlang's octets.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "libdurvel/Voip/h323stack/h323c/asn1/emasn1/em_h225.h"
#include "platform/asn1/text/text.h"
#include "tests/libdurvel/Voip/h323stack/h323c/prot/h225/q931fsm/q931_peer.h"
#include "tests/support/per_random_check.h"

namespace {

using plat::asn1::Field;
using plat::asn1::Type;
using q931fsm_testing::Peer;

// The descriptor that drives all that follows: the random generator, FormatValue, Encode and the
// Erlang runs walk this table, so no message layout is written out by hand.
const Type& UserInformation() { return *em_h225.pdus[EM_H323_UserInformation_PDU]; }

// Looks a field up by its ASN.1 name, hyphens included, and gives null when there is none. The
// pointer goes into the type's own table, so nothing has to be freed.
const Field* FieldNamed(const Type& t, const char* name) {
  for (uint16_t i = 0; i < t.fieldCount; ++i)
    if (std::strcmp(t.fields[i].name, name) == 0) return &t.fields[i];
  return nullptr;
}

// The contents of the user-user element of a Q.931 message (after its
// protocol discriminator), found by walking the elements; empty when none.
std::vector<uint8_t> UserUserContents(const std::vector<uint8_t>& m) {
  // The length of the call reference is in the second octet, so a shorter message cannot be walked
  // at all.
  if (m.size() < 2) return {};
  // Steps over the discriminator, the length octet, the call reference and the message type. With
  // a two-octet reference the first element is at 2 + 2 + 1 = 5.
  size_t i = 2 + (m[1] & 0x0F) + 1;
  while (i < m.size()) {
    const uint8_t id = m[i];
    // An identifier with the top bit set is a whole element in one octet. Reading a length after
    // it would throw the walk out of step.
    if (id & 0x80) {
      ++i;
      continue;
    }
    // The user-user element has a two-octet length here, unlike the others, so it must be caught
    // before the one-octet step below.
    if (id == EM_Q931_IE_USER_USER) {
      if (i + 3 > m.size()) return {};
      const size_t n = size_t{m[i + 1]} << 8 | m[i + 2];
      // The length counts the protocol discriminator too, so 0 cannot be right. The sum also keeps
      // the copy below within the message.
      if (n < 1 || i + 3 + n > m.size() || m[i + 3] != EM_H225Q931_UUIE_PD) return {};
      // Leaves the discriminator out: for a length of 5 the result is the four octets from i + 4
      // up to, but not including, i + 8.
      return {m.begin() + static_cast<long>(i + 4), m.begin() + static_cast<long>(i + 3 + n)};
    }
    if (i + 2 > m.size()) return {};
    // A length that runs past the end just ends the loop, and the result is empty as if there were
    // no element.
    i += 2 + m[i + 1];
  }
  return {};
}

// One step of the call: who sends, the request, and the body it carries.
struct Step {
  bool fromHandset;
  uint32_t stimulus;
  // Compared with the names of the alternatives of h323-message-body, so it must be spelled as in
  // the ASN.1.
  const char* body;
  uint8_t msgType;
};

// The order matters, since both state machines live through the whole list: each request has to be
// allowed in the state that the earlier steps left. SETUP comes first because the server takes the
// call reference from it, and the release comes last.
const Step kCall[] = {
    {true, EM_Q931_STIM_SETUP_REQ, "setup", EM_Q931_SETUP},
    {false, EM_Q931_STIM_PROCEEDING_REQ, "callProceeding", EM_Q931_CALL_PROCEEDING},
    {false, EM_Q931_STIM_PROGRESS_REQ, "progress", EM_Q931_PROGRESS},
    {false, EM_Q931_STIM_ALERTING_REQ, "alerting", EM_Q931_ALERTING},
    {false, EM_Q931_STIM_FACILITY_REQ, "facility", EM_Q931_FACILITY},
    {false, EM_Q931_STIM_INFORMATION_REQ, "information", EM_Q931_INFORMATION},
    {false, EM_Q931_STIM_SETUP_RSP, "connect", EM_Q931_CONNECT},
    {true, EM_Q931_STIM_RELEASE_REQ, "releaseComplete", EM_Q931_RELEASE_COMPLETE},
};

// Erlang's asn1 (5.0.21) encodes a Setup-UUIE that has a hopCount to one
// wrong octet (and decodes ours with it right): checked on its own below.
constexpr const char* kErlangCannotEncode = "Setup-UUIE.hopCount";

// Calls 1 to 25, each drawn from its own seed.
constexpr uint64_t kFirstSeed = 1;
// With the eight steps of kCall this makes 200 values for a single Erlang run.
constexpr unsigned kCalls = 25;

// Every step goes through both ends: the sender's state machine accepts the request, the message
// is built with the drawn value, and the receiver parses it and moves on to the state the next
// step needs. The Erlang side waits until all calls are done, so a failed ASSERT on the way means
// that it does not run.
TEST(BuiltMessagesInErlang, RandomBodiesOfEveryMessageDecodeToTheValueBuiltOnBothSides) {
  using namespace plat::asn1;
  const Type& uuie = UserInformation();
  const Field* pduField = FieldNamed(uuie, "h323-uu-pdu");
  ASSERT_NE(pduField, nullptr);
  const Field* bodyField = FieldNamed(*pduField->type, "h323-message-body");
  ASSERT_NE(bodyField, nullptr);
  const Type& bodyType = *bodyField->type;
  std::map<std::string, const Type*> types;
  asn1_random::CollectTypes(uuie, &types);

  std::vector<handset_testing::RefereeValue> values;
  for (uint64_t seed = kFirstSeed; seed < kFirstSeed + kCalls; ++seed) {
    // One arena of 64 MiB for each call. It is declared before the peers and so destroyed after
    // them, which keeps the drawn values alive for as long as a message may point to them.
    Arena arena(size_t{64} << 20);
    asn1_random::Generator gen(seed, &arena, types);
    gen.Leave(kErlangCannotEncode);
    // The seed serves as the call reference of the handset. The server starts with 0 and learns
    // the reference from the SETUP.
    Peer handset(static_cast<uint16_t>(seed)), server(0);
    for (const Step& step : kCall) {
      const std::string label = "call " + std::to_string(seed) + " " + step.body;
      SCOPED_TRACE(label);
      // A random user information whose body is a random one of the step's kind.
      auto* value = static_cast<uint8_t*>(arena.Alloc(uuie.size));
      ASSERT_NE(value, nullptr);
      // Draws everything, the body included; this is for the fields around the body, which is then
      // replaced by one of the right kind.
      ASSERT_TRUE(gen.Fill(uuie, value));
      // The PDU and its body lie inside the outer structure and not behind pointers, so the two
      // offsets add up.
      uint8_t* body = value + pduField->offset + bodyField->offset;
      // Clears the body of the first draw, which may be of another kind, so that none of its
      // octets or pointers show through in the new one.
      std::memset(body, 0, bodyType.size);
      // Choices count from 1, which leaves 0 for a name not found: the alternative at index 2 gets
      // choice 3.
      uint16_t choice = 0;
      for (uint16_t i = 0; i < bodyType.fieldCount; ++i)
        if (std::strcmp(bodyType.fields[i].name, step.body) == 0) choice = static_cast<uint16_t>(i + 1);
      ASSERT_NE(choice, 0);
      // The number of the choice takes the first two octets of the value, and the alternative
      // itself starts at its own offset.
      std::memcpy(body, &choice, 2);
      ASSERT_TRUE(gen.Fill(*bodyType.fields[choice - 1].type, body + bodyType.fields[choice - 1].offset));

      Peer& from = step.fromHandset ? handset : server;
      Peer& to = step.fromHandset ? server : handset;
      // The flags of the step before must go, or the check for SEND below could pass on an old
      // one. The request works on the outgoing message through this pointer.
      from.result = {};
      from.result.outMsgPtr = from.out.get();
      ASSERT_EQ(EmH225Q931UserRequest(&from.ctx, step.stimulus, 0, &from, 0, &from.result), 0u);
      ASSERT_TRUE(from.result.flags & EM_H225Q931_FLAG_SEND);
      if (step.msgType == EM_Q931_FACILITY) {  // the element a FACILITY needs besides the UUIE
        void* form = nullptr;
        // The form comes first, then room for one content octet; the length and the octet are
        // written last, into what these two calls provided.
        ASSERT_EQ(EmQ931AllocIE(EM_Q931_IE_FACILITY, &from.out->q931Msg, &form), 0u);
        ASSERT_EQ(EmQ931AllocIEContents(EM_Q931_IE_FACILITY, &from.out->q931Msg, 1), 0u);
        auto* facility = static_cast<EmQ931Facility*>(form);
        facility->length = 1;
        EmQ931FacilityContents(facility)[0] = 0x91;
      }
      // The message borrows the value from the arena. Pointer and presence flag go in together,
      // after the request has dealt with the same outgoing message.
      from.out->h323UserInfoPtr = reinterpret_cast<EmH323_UserInformation*>(value);
      EmQ931SetIEFlag(&from.out->q931Msg, EM_Q931_IE_USER_USER);
      std::vector<uint8_t> octets(65536);
      // Goes in as the room in the buffer and comes back as the number of octets written, to which
      // the buffer is then cut.
      int length = static_cast<int>(octets.size());
      ASSERT_EQ(EmH225Q931BuildMessage(&from.ctx, from.out.get(), &from.asn1, octets.data(), &length), 0u);
      octets.resize(static_cast<size_t>(length));
      ASSERT_GT(octets.size(), 4u);
      // The type is at offset 4 because the discriminator, the length octet and a two-octet call
      // reference come before it.
      EXPECT_EQ(octets[4], step.msgType);

      handset_testing::RefereeValue v{label, {}, UserUserContents(octets), {}};
      // Empty would mean that the walk found no user-user element, and Erlang would be given
      // nothing to decode.
      ASSERT_FALSE(v.ours.empty());
      ASSERT_EQ(FormatValue(uuie, value, &v.text), kOk);
      ASSERT_TRUE(asn1_random::ErlangTerm(uuie, value, uuie.name, gen.OpenValues(), &v.term));

      // The far end parses the message to the value built.
      ASSERT_EQ(to.Receive(octets), 0u);
      ASSERT_NE(to.in->h323UserInfoPtr, nullptr);
      std::string received;
      ASSERT_EQ(FormatValue(uuie, to.in->h323UserInfoPtr, &received), kOk);
      // The two values are compared as text, since the structures hold pointers into different
      // memory and would differ octet by octet.
      EXPECT_EQ(received, v.text);
      // From here on the server's messages carry the handset's reference, 7 in the call of seed 7,
      // in place of the 0 it was made with.
      if (step.stimulus == EM_Q931_STIM_SETUP_REQ) server.ctx.crv = server.in->q931Msg.q931rec.crv;
      values.push_back(std::move(v));
    }
  }
  handset_testing::CheckWithErlang(uuie, "H323-MESSAGES", HANDSET_ERLANG_Q931_DIR, values);
}

// Works on the codec alone, without Q.931 messages or peers: the body is always a setup, and
// hopCount is forced in whatever the generator drew.
TEST(BuiltMessagesInErlang, SetupsWithAHopCountDecodeInErlangToTheValueBuilt) {
  using namespace plat::asn1;
  const Type& uuie = UserInformation();
  std::map<std::string, const Type*> types;
  asn1_random::CollectTypes(uuie, &types);
  const Type& setup = *types.at("Setup-UUIE");
  // Becomes the position of hopCount among the fields that have a presence bit. With three
  // optional or added fields ahead of it, its bit is number 3, counted from 0.
  unsigned bit = 0;
  const Field* hop = nullptr;
  // The loop ends at hopCount, so fields behind it do not count.
  for (uint16_t i = 0; i < setup.fieldCount && !hop; ++i) {
    if (std::strcmp(setup.fields[i].name, "hopCount") == 0) hop = &setup.fields[i];
    else if (setup.fields[i].flags & (kOptional | kAddition)) ++bit;
  }
  ASSERT_NE(hop, nullptr);
  std::vector<handset_testing::RefereeValue> values;
  for (uint64_t seed = kFirstSeed; seed < kFirstSeed + kCalls; ++seed) {
    Arena arena(size_t{64} << 20);
    asn1_random::Generator gen(seed, &arena, types);
    // Starts as all zeros and only the setup body is filled, so the optional fields around it are
    // absent.
    EmH323_UserInformation u{};
    u.h323_uu_pdu.h323_message_body.choice = Emsetup_chosen;
    ASSERT_TRUE(gen.Fill(setup, &u.h323_uu_pdu.h323_message_body.u.setup));
    EmSetup_UUIE& s = u.h323_uu_pdu.h323_message_body.u.setup;
    // The mask's size goes along because the bit's place depends on it. The OR keeps the fields
    // that the generator made present.
    s.bit_mask |= PresenceBit(sizeof s.bit_mask, bit);
    // Stays within the 1 to 31 that the field allows: seeds 1 to 25 give 2 to 26.
    s.hopCount = static_cast<uint8_t>(1 + seed % 31);
    handset_testing::RefereeValue v{"setup " + std::to_string(seed), {}, {}, {}, false};
    ASSERT_EQ(FormatValue(uuie, &u, &v.text), kOk);
    ASSERT_EQ(Encode(uuie, &u, &v.ours), kOk);
    ASSERT_TRUE(asn1_random::ErlangTerm(uuie, &u, uuie.name, gen.OpenValues(), &v.term));
    values.push_back(std::move(v));
  }
  handset_testing::CheckWithErlang(uuie, "H323-MESSAGES", HANDSET_ERLANG_Q931_DIR, values);
}

// Seeds 1001 to 1300 for user information of any body; 2001 to 2020 with
// strings long enough to go in fragments.
TEST(RandomUserInformation, EncodeAlikeInBothCodecsAndDecodeInTheOther) {
  handset_testing::CheckRandomValues(UserInformation(), "H323-MESSAGES", HANDSET_ERLANG_Q931_DIR,
                                     1001, 300, {{kErlangCannotEncode}, 0});
}

// Aligned PER cuts a string of 16384 units or more into fragments with a length each, a path that
// short strings do not reach.
TEST(RandomUserInformation, FragmentedStringsEncodeAlikeAndDecodeInTheOther) {
  handset_testing::CheckRandomValues(UserInformation(), "H323-MESSAGES", HANDSET_ERLANG_Q931_DIR,
                                     2001, 20, {{kErlangCannotEncode}, 10});
}

// Seed 27, values 1 to 100, drawn by Erlang: any body, with generic data
// whose identifiers lie far outside the root of GenericIdentifier's standard.
TEST(ErlangDrawnUserInformation, DecodesAndEncodesAgainToErlangsOctets) {
  handset_testing::CheckErlangDrawnValues(UserInformation(), "H323-MESSAGES",
                                          HANDSET_ERLANG_Q931_DIR, 27, 100);
}

// The Erlang samples by name, as Q.931 messages of the kind they carry.
class ErlangEncoded : public ::testing::Test {
 protected:
  // Runs the Erlang tool anew for each test of the fixture. Each line of its output is a name, a
  // space and the octets in hex.
  void SetUp() override {
    ASSERT_TRUE(dir_.ok()) << dir_.error();
    for (const auto& row : handset_testing::Rows(
             handset_testing::RunTool(dir_.path(), {"erl", "-noshell", "-pa", HANDSET_ERLANG_Q931_DIR,
                                                    "-run", "uuie_referee", "main"}),
             ' ')) {
      // A stray line, such as a warning printed by the tool, stops the test here and is not taken
      // for a sample.
      ASSERT_EQ(row.size(), 2u);
      std::vector<uint8_t> uuie;
      ASSERT_TRUE(handset_testing::PerUnhex(row[1], &uuie)) << row[1];
      samples_[row[0]] = uuie;
    }
    // One for each name that the tests below ask for. A name printed twice would overwrite its
    // first sample and show up as a count too low.
    ASSERT_EQ(samples_.size(), 5u);
  }

  // Parses a Q.931 message of the type with the sample as its user
  // information (and the elements the type needs); the parsed value.
  const EmH323_UserInformation* Parse(const char* name, uint8_t type) {
    peer_.FreeReceived();
    const std::vector<uint8_t>& uuie = samples_[name];
    // 0x80 0x33 is the call reference with its flag bit set: the value is 0x0033, the one peer_
    // was made with.
    std::vector<uint8_t> m = {EM_Q931_PD, 2, 0x80, 0x33, type};
    if (type == EM_Q931_SETUP) m.insert(m.end(), {EM_Q931_IE_BEARER_CAP, 3, 0x88, 0x90, 0xA5});
    if (type == EM_Q931_FACILITY) m.insert(m.end(), {EM_Q931_IE_FACILITY, 1, 0x91});
    // Counts the discriminator along with the sample: 300 octets give 301, written as 0x01 0x2D.
    const size_t n = uuie.size() + 1;
    m.insert(m.end(), {EM_Q931_IE_USER_USER, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n),
                       EM_H225Q931_UUIE_PD});
    m.insert(m.end(), uuie.begin(), uuie.end());
    uint32_t rc = EmH225Q931ParseMessage(&peer_.ctx, peer_.in.get(), &peer_.asn1, m.data(),
                                         static_cast<int>(m.size()));
    EXPECT_EQ(rc, 0u) << name;
    // Null lets the tests stop at their ASSERT_NE before they read from a message that did not
    // parse.
    if (rc != 0) return nullptr;
    EXPECT_EQ(peer_.in->q931Msg.msgType, type);
    // Ours encodes it again to Erlang's octets.
    std::vector<uint8_t> again;
    EXPECT_EQ(plat::asn1::Encode(UserInformation(), peer_.in->h323UserInfoPtr, &again), plat::asn1::kOk);
    // Compared as hex so that a failure prints readable octets.
    EXPECT_EQ(handset_testing::PerHex(again), handset_testing::PerHex(uuie)) << name;
    return peer_.in->h323UserInfoPtr;
  }

  // These strings and lists carry a count and no terminator, so all three helpers copy by length.
  // The digits and URLs are compared as C strings instead.
  static std::u16string Bmp(const plat::asn1::BmpChars& b) { return {b.value, b.value + b.length}; }
  static std::vector<uint8_t> Bytes(const plat::asn1::Octets& o) { return {o.value, o.value + o.length}; }
  static std::vector<uint32_t> Arcs(const Em_ObjectID& id) { return {id.value, id.value + id.count}; }

  handset_testing::TempDir dir_{"q931fsm-erlang"};
  std::map<std::string, std::vector<uint8_t>> samples_;
  Peer peer_{0x0033};
  const std::vector<uint32_t> protocol_ = {0, 0, 8, 2250, 0, 4};
  const std::vector<uint8_t> call_ = {0xC1, 0xDE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
};

TEST_F(ErlangEncoded, SetupParsesToItsAddressesIdentifiersAndFastStart) {
  const EmH323_UserInformation* u = Parse("setup", EM_Q931_SETUP);
  ASSERT_NE(u, nullptr);
  const EmH323_UU_PDU& pdu = u->h323_uu_pdu;
  ASSERT_EQ(pdu.h323_message_body.choice, Emsetup_chosen);
  EXPECT_TRUE(pdu.h245Tunnelling);
  const EmSetup_UUIE& s = pdu.h323_message_body.u.setup;
  EXPECT_EQ(Arcs(s.protocolIdentifier), protocol_);
  ASSERT_TRUE(s.bit_mask & EmsourceAddress_present);
  ASSERT_EQ(s.sourceAddress.count, 2u);
  // Lists keep their elements behind an untyped pointer, so the element type comes from the
  // field's definition. The count is checked first to keep the indexes in range.
  const auto* src = static_cast<const EmAliasAddress*>(s.sourceAddress.value);
  ASSERT_EQ(src[0].choice, Emh323_ID_chosen);
  EXPECT_EQ(Bmp(src[0].u.h323_ID), u"Zo\u00e9");
  ASSERT_EQ(src[1].choice, EmdialledDigits_chosen);
  EXPECT_STREQ(src[1].u.dialledDigits, "4711#*");
  ASSERT_EQ(s.destinationAddress.count, 1u);
  const auto* dst = static_cast<const EmAliasAddress*>(s.destinationAddress.value);
  ASSERT_EQ(dst[0].choice, Emurl_ID_chosen);
  EXPECT_STREQ(dst[0].u.url_ID, "h323:desk@pbx.example");
  ASSERT_EQ(s.destCallSignalAddress.choice, EmipAddress_chosen);
  const auto& ip = s.destCallSignalAddress.u.ipAddress;
  EXPECT_EQ(std::vector<uint8_t>(ip.ip.value, ip.ip.value + ip.ip.length),
            (std::vector<uint8_t>{192, 168, 1, 20}));
  EXPECT_EQ(ip.port, 1720);
  EXPECT_EQ(s.sourceInfo.bit_mask & Emterminal_present, Emterminal_present);
  EXPECT_FALSE(s.activeMC);
  EXPECT_EQ(s.conferenceID.value[0], 0xA0);
  EXPECT_EQ(s.conferenceID.value[15], 0xFF);
  EXPECT_EQ(s.conferenceGoal.choice, Emcreate_chosen);
  EXPECT_EQ(s.callType.choice, EmpointToPoint_chosen);
  EXPECT_EQ(std::vector<uint8_t>(s.callIdentifier.guid.value, s.callIdentifier.guid.value + 16), call_);
  ASSERT_EQ(s.fastStart.count, 2u);
  const auto* fs = static_cast<const plat::asn1::Octets*>(s.fastStart.value);
  EXPECT_EQ(Bytes(fs[0]), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(Bytes(fs[1]), (std::vector<uint8_t>{0xFE, 0xED}));
  EXPECT_FALSE(s.mediaWaitForConnect);
  EXPECT_TRUE(s.canOverlapSend);
  EXPECT_TRUE(s.maintainConnection);
  // An absent optional field shows only in its presence bit, so the mask is tested and not the
  // field.
  EXPECT_FALSE(s.bit_mask & EmSetup_UUIE_h245Address_present);
}

// The four messages make no real call, which does no harm because Parse uses the message parser
// alone. The references into one message are finished with before the next Parse replaces it.
TEST_F(ErlangEncoded, ClearingForwardingInformationAndConnectParseToTheirFields) {
  const EmH323_UserInformation* u = Parse("releaseComplete", EM_Q931_RELEASE_COMPLETE);
  ASSERT_NE(u, nullptr);
  ASSERT_EQ(u->h323_uu_pdu.h323_message_body.choice, EmreleaseComplete_chosen);
  const EmReleaseComplete_UUIE& r = u->h323_uu_pdu.h323_message_body.u.releaseComplete;
  EXPECT_EQ(Arcs(r.protocolIdentifier), protocol_);
  EXPECT_EQ(r.reason.choice, EmReleaseCompleteReason_calledPartyNotRegistered_chosen);
  EXPECT_FALSE(u->h323_uu_pdu.h245Tunnelling);

  u = Parse("facility", EM_Q931_FACILITY);
  ASSERT_NE(u, nullptr);
  ASSERT_EQ(u->h323_uu_pdu.h323_message_body.choice, Emfacility_chosen);
  const EmFacility_UUIE& f = u->h323_uu_pdu.h323_message_body.u.facility;
  EXPECT_EQ(f.reason.choice, EmcallForwarded_chosen);
  ASSERT_EQ(f.alternativeAddress.choice, EmipAddress_chosen);
  EXPECT_EQ(f.alternativeAddress.u.ipAddress.port, 1721);
  ASSERT_EQ(f.alternativeAliasAddress.count, 1u);
  EXPECT_STREQ(static_cast<const EmAliasAddress*>(f.alternativeAliasAddress.value)[0].u.dialledDigits,
               "2001");

  u = Parse("information", EM_Q931_INFORMATION);
  ASSERT_NE(u, nullptr);
  const EmH323_UU_PDU& pdu = u->h323_uu_pdu;
  ASSERT_EQ(pdu.h323_message_body.choice, Eminformation_chosen);
  ASSERT_TRUE(pdu.bit_mask & EmH323_UU_PDU_nonStandardData_present);
  const EmNonStandardParameter& ns = pdu.nonStandardData;
  ASSERT_EQ(ns.nonStandardIdentifier.choice, EmNonStandardIdentifier_h221NonStandard_chosen);
  EXPECT_EQ(ns.nonStandardIdentifier.u.h221NonStandard.t35CountryCode, 181);
  EXPECT_EQ(ns.nonStandardIdentifier.u.h221NonStandard.t35Extension, 0);
  EXPECT_EQ(ns.nonStandardIdentifier.u.h221NonStandard.manufacturerCode, 18);
  EXPECT_EQ(Bytes(ns.data), (std::vector<uint8_t>{0x10, 0x20, 0x30, 0x40}));

  u = Parse("connect", EM_Q931_CONNECT);
  ASSERT_NE(u, nullptr);
  ASSERT_EQ(u->h323_uu_pdu.h323_message_body.choice, Emh323_message_body_connect_chosen);
  const EmConnect_UUIE& c = u->h323_uu_pdu.h323_message_body.u.connect;
  ASSERT_EQ(c.h245Address.choice, EmipAddress_chosen);
  EXPECT_EQ(c.h245Address.u.ipAddress.port, 49152);
  ASSERT_EQ(c.fastStart.count, 1u);
  EXPECT_EQ(Bytes(static_cast<const plat::asn1::Octets*>(c.fastStart.value)[0]),
            (std::vector<uint8_t>{9, 8, 7, 6, 5}));
  EXPECT_EQ(std::vector<uint8_t>(c.callIdentifier.guid.value, c.callIdentifier.guid.value + 16), call_);
}

}  // namespace

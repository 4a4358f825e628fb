// Real H.225.0 RAS messages through the codec: a GatekeeperRequest and two
// BandwidthRequests whose encodings were checked once with tshark's H.225.0
// dissector, field by field, additions included. Components and alternatives
// these messages leave out stand as NULL placeholders: they are never present
// or chosen, so their type does not reach the wire.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "platform/asn1/per.h"
#include "tests/support/hex.h"

namespace plat::asn1 {
namespace {

// Describes the messages twice over, as C++ structs that hold values and as Type and Field tables
// that tell the codec where each value sits and which bounds shape its encoding. Tables are built
// from the leaves up, since each one points at those declared before it. The tests fill a struct,
// pass it with its root table to Encode, compare the octets with a fixed hex string, then Decode
// into a zeroed struct and check the values. Struct layout, table order, presence masks and
// expected hex depend on one another, so a change to one usually needs the others changed too.
const Type kNull{.name = "NULL", .kind = Kind::Null, .size = 0};
const Type kBool{.name = "BOOLEAN", .kind = Kind::Boolean, .size = 1};
// The lower bound is subtracted before encoding, so 4660 goes out as 4659, the octets 1233 in the
// expected hex. With lb at 0 the same value would encode as 1234.
const Type kSeqNum{.name = "RequestSeqNum",
                   .kind = Kind::Integer,
                   .size = 2,
                   .hasLb = true,
                   .hasUb = true,
                   .lb = 1,
                   .ub = 65535};
const Type kOid{.name = "OID", .kind = Kind::ObjectId, .size = sizeof(Em_ObjectID)};
// Equal lb and ub make the size fixed, so no length reaches the wire and the four octets follow
// directly after alignment.
const Type kOct4{.name = "ip",
                 .kind = Kind::OctetString,
                 .size = sizeof(InlineOctets<4>),
                 .hasLb = true,
                 .hasUb = true,
                 .lb = 4,
                 .ub = 4,
                 .store = Store::Inline};
const Type kPort{.name = "port",
                 .kind = Kind::Integer,
                 .size = 2,
                 .hasLb = true,
                 .hasUb = true,
                 .lb = 0,
                 .ub = 65535};
struct Ip {
  InlineOctets<4> ip;
  uint16_t port;
};
// Order here is wire order, while offsetof supplies the memory position. Struct members may
// therefore be rearranged freely, but rows may not.
const Field kIpF[] = {{"ip", &kOct4, offsetof(Ip, ip), 0}, {"port", &kPort, offsetof(Ip, port), 0}};
// Neither extensible nor holding optional components, so this sequence adds no preamble bits:
// address and port follow the enclosing CHOICE index at once.
const Type kIp{.name = "ipAddress",
               .kind = Kind::Sequence,
               .size = sizeof(Ip),
               .fields = kIpF,
               .fieldCount = 2,
               .rootCount = 2};
// The selector counts from 1 in table order and the wire index counts from 0, so choice 1 is sent
// as index 0.
struct TA {
  uint16_t choice;
  Ip ip;
};
// The placeholder rows still matter, because the number of root alternatives sets the index width:
// seven need 3 bits. Dropping rows until four were left would shrink it to 2 bits and shift what
// follows.
const Field kTAF[] = {{"ipAddress", &kIp, offsetof(TA, ip), 0},
                      {"a2", &kNull, 8, 0},
                      {"a3", &kNull, 8, 0},
                      {"a4", &kNull, 8, 0},
                      {"a5", &kNull, 8, 0},
                      {"a6", &kNull, 8, 0},
                      {"a7", &kNull, 8, 0}};
const Type kTA{.name = "TransportAddress",
               .kind = Kind::Choice,
               .size = sizeof(TA),
               .extensible = true,
               .fields = kTAF,
               .fieldCount = 7,
               .rootCount = 7};
struct Terminal {
  uint8_t mask;
};
const Field kTermF[] = {{"nonStandardData", &kNull, 0, kOptional}};
const Type kTerm{.name = "TerminalInfo",
                 .kind = Kind::Sequence,
                 .size = sizeof(Terminal),
                 .extensible = true,
                 .fields = kTermF,
                 .fieldCount = 1,
                 .rootCount = 1,
                 .maskOffset = 0,
                 .maskSize = 1};
// Mask bits run from the top bit down, one for each optional or addition row and none for
// mandatory ones. Counting nonStandardData as 0x80 puts terminal, the sixth, at 0x04 and tunnels
// at 0x01, which fills the octet exactly.
struct ET {
  uint8_t mask;
  Terminal terminal;
  uint8_t mc, undefinedNode;
};
// Six kOptional rows give six presence bits after the extension bit. With only terminal present
// that is 0 000001, and the terminal's own extension bit of 0 completes the octet 02. The two
// BOOLEAN rows have no presence bit and cost one bit each.
const Field kETF[] = {{"nonStandardData", &kNull, 0, kOptional},
                      {"vendor", &kNull, 0, kOptional},
                      {"gatekeeper", &kNull, 0, kOptional},
                      {"gateway", &kNull, 0, kOptional},
                      {"mcu", &kNull, 0, kOptional},
                      {"terminal", &kTerm, offsetof(ET, terminal), kOptional},
                      {"mc", &kBool, offsetof(ET, mc), 0},
                      {"undefinedNode", &kBool, offsetof(ET, undefinedNode), 0},
                      {"set", &kNull, 0, kAddition},
                      {"tunnels", &kNull, 0, kAddition}};
// rootCount splits the table: the first eight rows are root components, the remaining two are
// additions. No addition is marked present in these tests, so the extension bit stays 0 and no
// addition bitmap is written.
const Type kET{.name = "EndpointType",
               .kind = Kind::Sequence,
               .size = sizeof(ET),
               .extensible = true,
               .fields = kETF,
               .fieldCount = 10,
               .rootCount = 8,
               .maskOffset = 0,
               .maskSize = 1};
const Type kGkId{.name = "GatekeeperIdentifier",
                 .kind = Kind::CharString,
                 .size = sizeof(BmpChars),
                 .hasLb = true,
                 .hasUb = true,
                 .lb = 1,
                 .ub = 128,
                 .charset = CharSet::BMP};
// Thirteen permitted characters fit in 4 bits each, and a character is sent as its rank in code
// order, not in the order written here. Sorted, '#' is 0, '*' is 1, ',' is 2 and '0' is 3, so
// "1234#*" becomes 4 5 6 7 0 1, the octets 456701. The size of 129 leaves room for 128 characters
// and a terminating NUL.
const Type kDigits{.name = "dialledDigits",
                   .kind = Kind::CharString,
                   .size = 129,
                   .hasLb = true,
                   .hasUb = true,
                   .lb = 1,
                   .ub = 128,
                   .store = Store::Inline,
                   .alphabet = u"0123456789#*,"};
// A size range of 1 to 256 has 256 values, so the length takes a whole aligned octet: five
// characters are sent as 04. The 1 to 128 range of kGkId needs just 7 bits and is not aligned
// first.
const Type kH323Id{.name = "h323-ID",
                   .kind = Kind::CharString,
                   .size = sizeof(BmpChars),
                   .hasLb = true,
                   .hasUb = true,
                   .lb = 1,
                   .ub = 256,
                   .charset = CharSet::BMP};
const Type kUrl{.name = "url-ID",
                .kind = Kind::CharString,
                .size = 513,
                .hasLb = true,
                .hasUb = true,
                .lb = 1,
                .ub = 512,
                .store = Store::Inline};
// The alternatives share storage, so choice must be set to match the member written and be checked
// before one is read.
struct Alias {
  uint16_t choice;
  union {
    char digits[129];
    BmpChars id;
    char url[513];
  } u;
};
const Field kAliasF[] = {{"dialledDigits", &kDigits, offsetof(Alias, u), 0},
                         {"h323-ID", &kH323Id, offsetof(Alias, u), 0},
                         {"url-ID", &kUrl, offsetof(Alias, u), 0}};
// Only the first two alternatives are root ones, so their index is a single bit after the
// extension bit. The url-ID row lies beyond rootCount and is an extension alternative.
const Type kAlias{.name = "AliasAddress",
                  .kind = Kind::Choice,
                  .size = sizeof(Alias),
                  .extensible = true,
                  .fields = kAliasF,
                  .fieldCount = 3,
                  .rootCount = 2};
// Without bounds the element count is written as a general length octet, 02 for the two aliases of
// the test.
const Type kAliases{
    .name = "aliases", .kind = Kind::SequenceOf, .size = sizeof(SeqOf), .element = &kAlias};
const Type kOids{.name = "oids", .kind = Kind::SequenceOf, .size = sizeof(SeqOf), .element = &kOid};
// The 16-bit mask follows the optional and addition rows of kGrqF from 0x8000 down:
// gatekeeperIdentifier is second at 0x4000, endpointAlias fourth at 0x1000, algorithmOIDs ninth at
// 0x0080 and supportsAssignedGK fifteenth at 0x0002. Inserting such a row moves the bits of those
// after it.
struct GRQ {
  uint16_t mask;
  uint16_t seq;
  Em_ObjectID proto;
  TA ras;
  ET et;
  BmpChars gkid;
  SeqOf alias;
  SeqOf oids;
  uint8_t assigned;
};
// Additions must come after the root rows and keep their places even when absent. The eleven here
// are announced by a count of 11 minus 1 and a bitmap of 00001000001, which pack into 14 10 40.
// Each one present then follows as an open type with its own length, such as 01 80 for a true
// BOOLEAN.
const Field kGrqF[] = {{"requestSeqNum", &kSeqNum, offsetof(GRQ, seq), 0},
                       {"protocolIdentifier", &kOid, offsetof(GRQ, proto), 0},
                       {"nonStandardData", &kNull, 0, kOptional},
                       {"rasAddress", &kTA, offsetof(GRQ, ras), 0},
                       {"endpointType", &kET, offsetof(GRQ, et), 0},
                       {"gatekeeperIdentifier", &kGkId, offsetof(GRQ, gkid), kOptional},
                       {"callServices", &kNull, 0, kOptional},
                       {"endpointAlias", &kAliases, offsetof(GRQ, alias), kOptional},
                       {"alternateEndpoints", &kNull, 0, kAddition},
                       {"tokens", &kNull, 0, kAddition},
                       {"cryptoTokens", &kNull, 0, kAddition},
                       {"authenticationCapability", &kNull, 0, kAddition},
                       {"algorithmOIDs", &kOids, offsetof(GRQ, oids), kAddition},
                       {"integrity", &kNull, 0, kAddition},
                       {"icv", &kNull, 0, kAddition},
                       {"supportsAltGK", &kNull, 0, kAddition},
                       {"featureSet", &kNull, 0, kAddition},
                       {"genericData", &kNull, 0, kAddition},
                       {"supportsAssignedGK", &kBool, offsetof(GRQ, assigned), kAddition}};
const Type kGrq{.name = "GatekeeperRequest",
                .kind = Kind::Sequence,
                .size = sizeof(GRQ),
                .extensible = true,
                .fields = kGrqF,
                .fieldCount = 19,
                .rootCount = 8,
                .maskOffset = 0,
                .maskSize = 2};
struct Ras {
  uint16_t choice;
  GRQ grq;
};
// Twenty-five root alternatives need a 5-bit index. Extension bit 0, index 00000, the request's
// extension bit 1 and the absent nonStandardData bit 0 make up the first octet, 02.
const Field kRasF[] = {{"gatekeeperRequest", &kGrq, offsetof(Ras, grq), 0},
                       {"x2", &kNull, 8, 0},
                       {"x3", &kNull, 8, 0},
                       {"x4", &kNull, 8, 0},
                       {"x5", &kNull, 8, 0},
                       {"x6", &kNull, 8, 0},
                       {"x7", &kNull, 8, 0},
                       {"x8", &kNull, 8, 0},
                       {"x9", &kNull, 8, 0},
                       {"x10", &kNull, 8, 0},
                       {"x11", &kNull, 8, 0},
                       {"x12", &kNull, 8, 0},
                       {"x13", &kNull, 8, 0},
                       {"x14", &kNull, 8, 0},
                       {"x15", &kNull, 8, 0},
                       {"x16", &kNull, 8, 0},
                       {"x17", &kNull, 8, 0},
                       {"x18", &kNull, 8, 0},
                       {"x19", &kNull, 8, 0},
                       {"x20", &kNull, 8, 0},
                       {"x21", &kNull, 8, 0},
                       {"x22", &kNull, 8, 0},
                       {"x23", &kNull, 8, 0},
                       {"x24", &kNull, 8, 0},
                       {"x25", &kNull, 8, 0}};
const Type kRas{.name = "RasMessage",
                .kind = Kind::Choice,
                .size = sizeof(Ras),
                .extensible = true,
                .fields = kRasF,
                .fieldCount = 25,
                .rootCount = 25};

// A BandwidthRequest: a bandwidth above 64K and below, fixed 16-octet
// identifiers, a CHOICE of NULLs and a mandatory addition.
const Type kEpId{.name = "EndpointIdentifier",
                 .kind = Kind::CharString,
                 .size = sizeof(BmpChars),
                 .hasLb = true,
                 .hasUb = true,
                 .lb = 1,
                 .ub = 128,
                 .charset = CharSet::BMP};
const Type kGuid{.name = "GloballyUniqueID",
                 .kind = Kind::OctetString,
                 .size = sizeof(InlineOctets<16>),
                 .hasLb = true,
                 .hasUb = true,
                 .lb = 16,
                 .ub = 16,
                 .store = Store::Inline};
const Type kCrv{.name = "CallReferenceValue",
                .kind = Kind::Integer,
                .size = 2,
                .hasLb = true,
                .hasUb = true,
                .lb = 0,
                .ub = 65535};
// The range exceeds 64K, so the value takes as few octets as it needs, preceded by a 2-bit count
// less one. 70000 is 011170 with count bits 10, and 1280 is 0500 with count bits 01.
const Type kBw{.name = "BandWidth",
               .kind = Kind::Integer,
               .size = 4,
               .hasLb = true,
               .hasUb = true,
               .lb = 0,
               .ub = 4294967295};
// A NULL alternative has no content, so the selector is the whole value, and the offsets point
// just past its two octets.
const Field kCtF[] = {{"pointToPoint", &kNull, 2, 0},
                      {"oneToN", &kNull, 2, 0},
                      {"nToOne", &kNull, 2, 0},
                      {"nToN", &kNull, 2, 0}};
const Type kCt{.name = "CallType",
               .kind = Kind::Choice,
               .size = 2,
               .extensible = true,
               .fields = kCtF,
               .fieldCount = 4,
               .rootCount = 4};
struct CallId {
  uint8_t mask;
  InlineOctets<16> guid;
};
// The identifier travels as an addition, so its encoding is wrapped with a length: 11 hex, or 17
// octets, being one octet for the extension bit and padding and then the 16 of the guid.
const Field kCidF[] = {{"guid", &kGuid, offsetof(CallId, guid), 0}};
const Type kCid{.name = "CallIdentifier",
                .kind = Kind::Sequence,
                .size = sizeof(CallId),
                .extensible = true,
                .fields = kCidF,
                .fieldCount = 1,
                .rootCount = 1};
// Counting down from 0x8000 in kBrqF, callType takes the first mask bit, nonStandardData 0x4000,
// callIdentifier 0x2000 and answeredCall, the eighth, 0x0100.
struct BRQ {
  uint16_t mask;
  uint16_t seq;
  BmpChars ep;
  InlineOctets<16> conf;
  uint16_t crv;
  uint16_t ct;
  uint32_t bw;
  CallId cid;
  uint8_t answered;
};
const Field kBrqF[] = {{"requestSeqNum", &kSeqNum, offsetof(BRQ, seq), 0},
                       {"endpointIdentifier", &kEpId, offsetof(BRQ, ep), 0},
                       {"conferenceID", &kGuid, offsetof(BRQ, conf), 0},
                       {"callReferenceValue", &kCrv, offsetof(BRQ, crv), 0},
                       {"callType", &kCt, offsetof(BRQ, ct), kOptional},
                       {"bandWidth", &kBw, offsetof(BRQ, bw), 0},
                       {"nonStandardData", &kNull, 0, kOptional},
                       {"callIdentifier", &kCid, offsetof(BRQ, cid), kAddition},
                       {"gatekeeperIdentifier", &kNull, 0, kAddition},
                       {"tokens", &kNull, 0, kAddition},
                       {"cryptoTokens", &kNull, 0, kAddition},
                       {"icv", &kNull, 0, kAddition},
                       {"answeredCall", &kBool, offsetof(BRQ, answered), kAddition}};
const Type kBrq{.name = "BandwidthRequest",
                .kind = Kind::Sequence,
                .size = sizeof(BRQ),
                .extensible = true,
                .fields = kBrqF,
                .fieldCount = 13,
                .rootCount = 7,
                .maskOffset = 0,
                .maskSize = 2};
struct RasBrq {
  uint16_t choice;
  BRQ brq;
};
// The real table must stay in thirteenth place, since position alone gives the index. Index 12 is
// 01100, and with the extension bit 0 before it and the request's extension and callType bits 1 1
// after it, the first octet is 33.
const Field kRasBrqF[] = {{"x1", &kNull, 8, 0},
                          {"x2", &kNull, 8, 0},
                          {"x3", &kNull, 8, 0},
                          {"x4", &kNull, 8, 0},
                          {"x5", &kNull, 8, 0},
                          {"x6", &kNull, 8, 0},
                          {"x7", &kNull, 8, 0},
                          {"x8", &kNull, 8, 0},
                          {"x9", &kNull, 8, 0},
                          {"x10", &kNull, 8, 0},
                          {"x11", &kNull, 8, 0},
                          {"x12", &kNull, 8, 0},
                          {"bandwidthRequest", &kBrq, offsetof(RasBrq, brq), 0},
                          {"x14", &kNull, 8, 0},
                          {"x15", &kNull, 8, 0},
                          {"x16", &kNull, 8, 0},
                          {"x17", &kNull, 8, 0},
                          {"x18", &kNull, 8, 0},
                          {"x19", &kNull, 8, 0},
                          {"x20", &kNull, 8, 0},
                          {"x21", &kNull, 8, 0},
                          {"x22", &kNull, 8, 0},
                          {"x23", &kNull, 8, 0},
                          {"x24", &kNull, 8, 0},
                          {"x25", &kNull, 8, 0}};
const Type kRasBrq{.name = "RasMessage",
                   .kind = Kind::Choice,
                   .size = sizeof(RasBrq),
                   .extensible = true,
                   .fields = kRasBrqF,
                   .fieldCount = 25,
                   .rootCount = 25};

constexpr const char* kGrqHex =
    "02a01233060008914a000200c0a8011406b70200400047004b020280456701400400500068006f006e0065"
    "1410400901076086480186f95b0180";

using test_support::Hex;

// The message points into arrays owned by the fixture, so those arrays must live as long as r_ is
// used. gtest builds a new fixture for each test, so no test sees another's changes.
class GatekeeperRequest : public ::testing::Test {
 protected:
  void SetUp() override {
    al_[0].choice = 1;
    std::strcpy(al_[0].u.digits, "1234#*");
    al_[1].choice = 2;
    // The length counts 16-bit characters, not octets, and no terminator is stored: 5 here becomes
    // ten octets on the wire.
    al_[1].u.id = {5, name_};
    oids_[0] = {5, oid2_};
    r_.choice = 1;
    GRQ& g = r_.grq;
    g.seq = 4660;
    g.proto = {6, arcs_};
    g.ras.choice = 1;
    g.ras.ip.ip = {4, {192, 168, 1, 20}};
    g.ras.ip.port = 1719;
    g.et.mask = 0x04;  // terminal
    g.gkid = {2, gk_};
    g.alias = {2, al_};
    g.oids = {1, oids_};
    g.assigned = 1;
    // gatekeeperIdentifier, endpointAlias; additions algorithmOIDs and supportsAssignedGK
    g.mask = 0x4000 | 0x1000 | 0x0080 | 0x0002;
  }

  // The first two arcs merge into one number, 40 times the first plus the second, so six arcs take
  // five numbers. 2250 is 17 * 128 + 74 and needs two octets, 91 4a, giving 00 08 91 4a 00 02 in
  // all.
  uint32_t arcs_[6] = {0, 0, 8, 2250, 0, 2};
  // 2 * 40 + 16 gives 60 hex, 840 gives 86 48 and 113883 gives 86 f9 5b. With 01 between them that
  // is seven octets, and nine for the addition once the OID length and the list count are added.
  uint32_t oid2_[5] = {2, 16, 840, 1, 113883};
  char16_t gk_[2] = {u'G', u'K'};
  char16_t name_[5] = {u'P', u'h', u'o', u'n', u'e'};
  Alias al_[2] = {};
  Em_ObjectID oids_[1] = {};
  Ras r_{};
};

TEST_F(GatekeeperRequest, EncodesAsTheDissectorReadsIt) {
  std::vector<uint8_t> out;
  ASSERT_EQ(Encode(kRas, &r_, &out), kOk);
  EXPECT_EQ(Hex(out), kGrqHex);
}

TEST_F(GatekeeperRequest, DecodesBack) {
  std::vector<uint8_t> out;
  ASSERT_EQ(Encode(kRas, &r_, &out), kOk);
  // The arena is handed to Decode for data that does not fit inside the struct, so it has to
  // outlive the checks that follow pointers in back.
  Arena arena(1 << 16);
  Ras back{};
  size_t used = 0;
  ASSERT_EQ(Decode(kRas, out.data(), out.size(), &back, &arena, &used), kOk);
  // Full consumption shows that the additions at the end were read too, not left over as trailing
  // octets.
  EXPECT_EQ(used, out.size());
  EXPECT_EQ(back.choice, 1);
  const GRQ& g = back.grq;
  EXPECT_EQ(g.mask, r_.grq.mask);
  EXPECT_EQ(g.seq, 4660);
  ASSERT_EQ(g.proto.count, 6);
  EXPECT_EQ(g.proto.value[3], 2250u);
  EXPECT_EQ(g.ras.ip.port, 1719);
  EXPECT_EQ(g.ras.ip.ip.value[3], 20);
  EXPECT_EQ(g.et.mask, 0x04);
  ASSERT_EQ(g.alias.count, 2u);
  // The list stores its elements behind an untyped pointer, so the cast must name the struct that
  // the element table describes.
  const Alias* al = static_cast<const Alias*>(g.alias.value);
  EXPECT_STREQ(al[0].u.digits, "1234#*");
  ASSERT_EQ(al[1].u.id.length, 5u);
  EXPECT_EQ(al[1].u.id.value[4], u'e');
  ASSERT_EQ(g.oids.count, 1u);
  EXPECT_EQ(static_cast<const Em_ObjectID*>(g.oids.value)[0].value[4], 113883u);
  EXPECT_EQ(g.assigned, 1);
}

TEST_F(GatekeeperRequest, EveryTruncationFailsCleanly) {
  std::vector<uint8_t> out;
  ASSERT_EQ(Encode(kRas, &r_, &out), kOk);
  // Covers each proper prefix, from no octets up to all but the last. Even the final cut must
  // fail, because the last addition's length octet 01 promises an octet that is gone. A fresh
  // arena and struct for each length keep one attempt from affecting the next.
  for (size_t n = 0; n < out.size(); ++n) {
    Arena arena(1 << 16);
    Ras back{};
    EXPECT_NE(Decode(kRas, out.data(), n, &back, &arena, nullptr), kOk) << n;
  }
}

struct BrqCase {
  uint32_t bandwidth;
  const char* hex;  // as the dissector reads it
};
// gtest finds this by argument-dependent lookup, so it must stay in the namespace of BrqCase.
// Without it, a failure would show the parameter as raw bytes.
void PrintTo(const BrqCase& c, std::ostream* os) { *os << "bandwidth " << c.bandwidth; }

class BandwidthRequest : public ::testing::TestWithParam<BrqCase> {};

TEST_P(BandwidthRequest, EncodesAndDecodes) {
  char16_t ep[3] = {u'E', u'P', u'1'};
  RasBrq r{};
  r.choice = 13;
  BRQ& b = r.brq;
  b.seq = 7;
  b.ep = {3, ep};
  // The inline octet types carry a length of their own beside the data, and it must agree with the
  // fixed size of 16 in kGuid.
  b.conf.length = 16;
  b.cid.guid.length = 16;
  // The two identifiers get different patterns, 01 to 10 hex and a0 to af, so that mixing them up
  // would show in the hex.
  for (int i = 0; i < 16; ++i) {
    b.conf.value[i] = static_cast<uint8_t>(i + 1);
    b.cid.guid.value[i] = static_cast<uint8_t>(0xA0 + i);
  }
  b.crv = 0x1234;
  b.ct = 4;  // nToN
  b.bw = GetParam().bandwidth;
  // Present but false: the mask bit set below still sends the addition, as 01 00. Clearing that
  // bit would leave it out altogether.
  b.answered = 0;
  b.mask = 0x8000 | 0x2000 | 0x0100;  // callType; callIdentifier, answeredCall
  std::vector<uint8_t> out;
  ASSERT_EQ(Encode(kRasBrq, &r, &out), kOk);
  EXPECT_EQ(Hex(out), GetParam().hex);
  Arena arena(1 << 16);
  RasBrq back{};
  ASSERT_EQ(Decode(kRasBrq, out.data(), out.size(), &back, &arena, nullptr), kOk);
  EXPECT_EQ(back.choice, 13);
  EXPECT_EQ(back.brq.bw, GetParam().bandwidth);
  EXPECT_EQ(back.brq.mask, b.mask);
  EXPECT_EQ(back.brq.ct, 4);
  EXPECT_EQ(back.brq.cid.guid.value[15], 0xAF);
}

// The two values need three and two octets, so both the count bits and the length of the bandwidth
// differ: 70 011170 against 68 0500. The octets around them are the same.
INSTANTIATE_TEST_SUITE_P(
    Dissected, BandwidthRequest,
    ::testing::Values(
        BrqCase{70000,
                "33000006040045005000310102030405060708090a0b0c0d0e0f101234700111700b081100a0a1"
                "a2a3a4a5a6a7a8a9aaabacadaeaf0100"},
        BrqCase{1280,
                "33000006040045005000310102030405060708090a0b0c0d0e0f1012346805000b081100a0a1a2"
                "a3a4a5a6a7a8a9aaabacadaeaf0100"}),
    [](const ::testing::TestParamInfo<BrqCase>& info) {
      // gtest needs test names that are unique and made of letters, digits or underscores, so two
      // cases with the same bandwidth would clash here.
      return "Bandwidth" + std::to_string(info.param.bandwidth);
    });

}  // namespace
}  // namespace plat::asn1

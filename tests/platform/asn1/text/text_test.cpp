// Text form of values over a small hand-made RAS-like type: printing,
// parsing, round trips through the encoder, and parse errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "platform/asn1/per.h"
#include "platform/asn1/text/text.h"

namespace plat::asn1 {
namespace {

// Checks the conversion of C++ structs to ASN.1 value text and back, driven by hand-written Type
// and Field tables instead of per-type code. The tables build up from single values to kMsg, tying
// every component of Msg to a byte offset and a type, so a struct and its table must change
// together. Print turns a struct into text through FormatValue, and ParseValue fills a struct from
// text, taking separate storage from an Arena. The round trip tests also send the parsed struct
// through Encode and Decode. The error tests break kMinimal in one place at a time and check the
// status, position and message.
const Type kNull{.name = "NULL", .kind = Kind::Null, .size = 0};
const Type kBool{.name = "BOOLEAN", .kind = Kind::Boolean, .size = 1};
const Type kSeqNum{.name = "RequestSeqNum", .kind = Kind::Integer, .size = 2, .hasLb = true,
                   .hasUb = true, .lb = 1, .ub = 65535};
const Type kOid{.name = "OBJECT IDENTIFIER", .kind = Kind::ObjectId, .size = sizeof(Em_ObjectID)};
// Equal bounds fix the size at four octets. Inline storage keeps them inside IpAddr rather than
// behind a pointer, so the size here is that of the whole InlineOctets<4>.
const Type kIp4{.name = "ip", .kind = Kind::OctetString, .size = sizeof(InlineOctets<4>),
                .hasLb = true, .hasUb = true, .lb = 4, .ub = 4, .store = Store::Inline};
const Type kPort{.name = "port", .kind = Kind::Integer, .size = 2, .hasLb = true, .hasUb = true,
                 .lb = 0, .ub = 65535};
const Type kAnyOctets{.name = "OCTET STRING", .kind = Kind::OctetString, .size = sizeof(Octets)};

struct IpAddr {
  InlineOctets<4> ip;
  uint16_t port;
};
const Field kIpF[] = {{"ip", &kIp4, offsetof(IpAddr, ip), 0},
                      {"port", &kPort, offsetof(IpAddr, port), 0}};
const Type kIpAddr{.name = "ipAddress", .kind = Kind::Sequence, .size = sizeof(IpAddr),
                   .fields = kIpF, .fieldCount = 2, .rootCount = 2};

// The value of choice counts alternatives from 1 in table order: 1 selects ipAddress, 2 raw and 3
// none. The union needs no member for none, because NULL carries no data.
struct Transport {
  uint16_t choice;
  union {
    IpAddr ipAddress;
    Octets raw;
  } u;
};
// Every alternative starts at the offset of the union, since its members share the same storage.
// The choice number alone tells which one is valid.
const Field kTransportF[] = {{"ipAddress", &kIpAddr, offsetof(Transport, u), 0},
                             {"raw", &kAnyOctets, offsetof(Transport, u), 0},
                             {"none", &kNull, offsetof(Transport, u), 0}};
// With rootCount 2 of 3 fields, the last alternative, none, is an extension addition. New
// additions belong after it, because the position in the table is the choice number.
const Type kTransport{.name = "TransportAddress", .kind = Kind::Choice, .size = sizeof(Transport),
                      .extensible = true, .fields = kTransportF, .fieldCount = 3, .rootCount = 2};

// The stored value is the index into this list, counting from 0, unlike a choice number: 1 prints
// as gateway. With rootCount 3, gatekeeper (3) is an extension item, and 7 has no name at all.
const char* const kKindNames[] = {"terminal", "gateway", "mcu", "gatekeeper"};
const Type kKind{.name = "EndpointKind", .kind = Kind::Enumerated, .size = 4, .extensible = true,
                 .rootCount = 3, .itemCount = 4, .itemNames = kKindNames};

// The size of 9 is the upper bound of 8 characters plus a terminating zero, matching the char[9]
// in Alias. Raising ub means enlarging both. The alphabet narrows IA5 further, so a letter such as
// 'a' is refused although it is an IA5 character.
const Type kDigits{.name = "dialedDigits", .kind = Kind::CharString, .size = 9, .hasLb = true,
                   .hasUb = true, .lb = 1, .ub = 8, .store = Store::Inline, .charset = CharSet::IA5,
                   .alphabet = u"0123456789#*,"};
const Type kBmp{.name = "h323-ID", .kind = Kind::CharString, .size = sizeof(BmpChars), .hasLb = true,
                .hasUb = true, .lb = 1, .ub = 256, .charset = CharSet::BMP};
struct Alias {
  uint16_t choice;
  union {
    char dialedDigits[9];
    BmpChars h323_ID;
  } u;
};
const Field kAliasF[] = {{"dialedDigits", &kDigits, offsetof(Alias, u), 0},
                         {"h323-ID", &kBmp, offsetof(Alias, u), 0}};
const Type kAlias{.name = "AliasAddress", .kind = Kind::Choice, .size = sizeof(Alias),
                  .extensible = true, .fields = kAliasF, .fieldCount = 2, .rootCount = 2};
// The element type gives the stride through the array a SeqOf points to, so its size must be that
// of Alias. An empty list breaks the lower bound of 1; a message without aliases leaves the
// component out instead.
const Type kAliases{.name = "SEQUENCE OF AliasAddress", .kind = Kind::SequenceOf, .size = sizeof(SeqOf),
                    .hasLb = true, .hasUb = true, .lb = 1, .ub = 4, .element = &kAlias};

const Type kFlags{.name = "BIT STRING", .kind = Kind::BitString, .size = sizeof(Bits), .hasLb = true,
                  .hasUb = true, .lb = 0, .ub = 16};
const Type kOffset{.name = "INTEGER", .kind = Kind::Integer, .size = 4, .hasLb = true, .hasUb = true,
                   .lb = -100, .ub = 100};
const Type kVendor{.name = "VisibleString", .kind = Kind::CharString, .size = sizeof(char*),
                   .charset = CharSet::Visible};
// No bounds are given, so the limits come from the eight bytes of storage. The round trip cases
// use both ends of the int64_t range.
const Type kBig{.name = "INTEGER", .kind = Kind::Integer, .size = 8};
const Type kOpen{.name = "OpenType", .kind = Kind::OpenType, .size = sizeof(Octets)};

// Tree ::= SEQUENCE { value INTEGER (0..9), child Tree OPTIONAL }
struct Tree {
  // Holds the presence bit of child, the one optional component. kTree finds it through maskOffset
  // 0 and maskSize 1.
  uint8_t bit_mask;
  uint8_t value;
  Tree* child;
};
// The type is recursive: kTree lists kTreeF, which points to kTreePtr, which points back to kTree.
// Declaring it first lets kTreePtr take its address before the definition. The Pointer kind
// matches the struct, where a Tree cannot contain another Tree by value.
extern const Type kTree;
const Type kTreePtr{.name = "Tree", .kind = Kind::Pointer, .size = sizeof(Tree*), .element = &kTree};
const Type kDigit{.name = "INTEGER", .kind = Kind::Integer, .size = 1, .hasLb = true, .hasUb = true,
                  .lb = 0, .ub = 9};
const Field kTreeF[] = {{"value", &kDigit, offsetof(Tree, value), 0},
                        {"child", &kTreePtr, offsetof(Tree, child), kOptional}};
const Type kTree{.name = "Tree", .kind = Kind::Sequence, .size = sizeof(Tree), .fields = kTreeF,
                 .fieldCount = 2, .rootCount = 2, .maskOffset = 0, .maskSize = 1};

// The mask comes first and says which optional components are present, so a zero in such a member
// does not by itself mean absent. Member order and padding are free otherwise, because kMsgF uses
// offsetof.
struct Msg {
  uint16_t bit_mask;
  uint16_t requestSeqNum;
  Em_ObjectID protocolIdentifier;
  Transport rasAddress;
  uint32_t kind;
  SeqOf aliases;
  bool keepAlive;
  Bits flags;
  int32_t offset;
  char* vendor;
  Tree tree;
  int64_t big;
  bool nat;
  Octets token;
};
// Row order sets the printed order and the presence bits: optional rows take mask bits from the
// top down, with aliases at 0x8000 and gatekeeperRequested, the sixth, at 0x0400. Inserting an
// optional row shifts the bits of those after it. The additions nat and token stand last, behind
// the root components. gatekeeperRequested has offset 0 because a NULL stores nothing; its
// presence bit is its whole value.
const Field kMsgF[] = {
    {"requestSeqNum", &kSeqNum, offsetof(Msg, requestSeqNum), 0},
    {"protocolIdentifier", &kOid, offsetof(Msg, protocolIdentifier), 0},
    {"rasAddress", &kTransport, offsetof(Msg, rasAddress), 0},
    {"kind", &kKind, offsetof(Msg, kind), 0},
    {"aliases", &kAliases, offsetof(Msg, aliases), kOptional},
    {"keepAlive", &kBool, offsetof(Msg, keepAlive), 0},
    {"flags", &kFlags, offsetof(Msg, flags), kOptional},
    {"offset", &kOffset, offsetof(Msg, offset), kOptional},
    {"vendor", &kVendor, offsetof(Msg, vendor), kOptional},
    {"tree", &kTree, offsetof(Msg, tree), kOptional},
    {"gatekeeperRequested", &kNull, 0, kOptional},
    {"big", &kBig, offsetof(Msg, big), kOptional},
    {"nat", &kBool, offsetof(Msg, nat), kAddition},
    {"token", &kOpen, offsetof(Msg, token), kAddition},
};
// The counts are kept by hand: 14 rows, of which the first 12 are root components. The mask size
// of 2 matches the uint16_t at the start of Msg.
const Type kMsg{.name = "Request", .kind = Kind::Sequence, .size = sizeof(Msg), .extensible = true,
                .fields = kMsgF, .fieldCount = 14, .rootCount = 12, .maskOffset = 0, .maskSize = 2};

// Gives the five mandatory components and nothing else, in table order and in the exact spacing of
// the printer, so it equals its own printed form. The error cases edit it by text search, so a
// change in wording here can stop their replacements from matching.
const std::string kMinimal =
    "{ requestSeqNum 5, protocolIdentifier { 0 0 8 2250 0 2 }, "
    "rasAddress ipAddress : { ip '7F000001'H, port 1719 }, kind terminal, keepAlive FALSE }";

// Uses EXPECT because ASSERT needs a function returning void. After a failure the caller still
// gets whatever text was produced, and its own comparison then reports it.
std::string Print(const Type& t, const void* v, bool multiline = false) {
  std::string s;
  EXPECT_EQ(FormatValue(t, v, &s, TextOptions{.multiline = multiline}), kOk);
  return s;
}

// The value is filled without the parser, so a printing fault cannot be hidden by a matching
// parsing fault. The arrays stay local, as m only points to them and is printed before they go out
// of scope. The name is passed with its count of 6 and has no terminating zero.
TEST(TextPrint, HandFilledValue) {
  uint32_t arcs[] = {0, 0, 8, 2250, 0, 2};
  char16_t name[] = {u'J', u'\u00fc', u'r', u'g', u'e', u'n'};
  Alias aliases[2] = {};
  aliases[0].choice = 1;
  std::strcpy(aliases[0].u.dialedDigits, "12#4");
  aliases[1].choice = 2;
  aliases[1].u.h323_ID = {6, name};
  Msg m{};
  m.bit_mask = 0x8000 | 0x0400;  // aliases, gatekeeperRequested
  m.requestSeqNum = 5;
  m.protocolIdentifier = {6, arcs};
  m.rasAddress.choice = 1;
  m.rasAddress.u.ipAddress = {{4, {127, 0, 0, 1}}, 1719};
  m.kind = 1;
  m.aliases = {2, aliases};
  m.keepAlive = true;
  EXPECT_EQ(Print(kMsg, &m),
            "{ requestSeqNum 5, protocolIdentifier { 0 0 8 2250 0 2 }, "
            "rasAddress ipAddress : { ip '7F000001'H, port 1719 }, kind gateway, "
            "aliases { dialedDigits : \"12#4\", h323-ID : \"J\u00fcrgen\" }, keepAlive TRUE, "
            "gatekeeperRequested NULL }");
  // In the multi-line form, nested structures and lists indent by two spaces per level, while the
  // object identifier keeps its arcs on one line.
  EXPECT_EQ(Print(kMsg, &m, true),
            "{\n"
            "  requestSeqNum 5,\n"
            "  protocolIdentifier { 0 0 8 2250 0 2 },\n"
            "  rasAddress ipAddress : {\n"
            "    ip '7F000001'H,\n"
            "    port 1719\n"
            "  },\n"
            "  kind gateway,\n"
            "  aliases {\n"
            "    dialedDigits : \"12#4\",\n"
            "    h323-ID : \"J\u00fcrgen\"\n"
            "  },\n"
            "  keepAlive TRUE,\n"
            "  gatekeeperRequested NULL\n"
            "}");
}

// Printing still succeeds for numbers the tables do not name, so a log can show such a value. The
// number goes into an ASN.1 comment, which the parser skips, leaving rasAddress without a value.
TEST(TextPrint, ValuesTheTableLacksBecomeComments) {
  Msg m{};
  m.requestSeqNum = 1;
  uint32_t arcs[] = {1, 2};
  m.protocolIdentifier = {2, arcs};
  m.rasAddress.choice = 9;  // kept by the decoder for an unknown addition
  m.kind = 7;
  std::string s = Print(kMsg, &m);
  EXPECT_NE(s.find("rasAddress -- alternative 9, not in the table --"), std::string::npos) << s;
  EXPECT_NE(s.find("kind -- item 7, not in the table --"), std::string::npos) << s;
  // Such a text does not parse back: the value cannot be encoded either.
  Arena arena(4096);
  Msg back;
  TextError e;
  EXPECT_EQ(ParseValue(kMsg, s, &back, &arena, &e), kBadArgument);
}

// A count of 6 with no arcs behind it is a broken value rather than an unknown one, so printing
// fails with a status instead of reading through the pointer.
TEST(TextPrint, NullPointerWhereDataIsNeededIsRefused) {
  Msg m{};
  m.requestSeqNum = 1;
  m.protocolIdentifier = {6, nullptr};
  std::string s;
  EXPECT_EQ(FormatValue(kMsg, &m, &s), kBadArgument);
}

// print -> parse -> encode gives the octets of the value; the decoded value
// prints as the same text.
class TextRoundTrip : public ::testing::TestWithParam<std::string> {};

// The input must already be in printed form, since it is compared character by character with both
// printed results. ASSERT guards the steps whose output the next step reads. One arena serves both
// parses and the decode, so their data stays valid together until the end. Comparing consumed with
// the size shows that decoding left no octets over.
TEST_P(TextRoundTrip, ParseEncodeDecodePrint) {
  const std::string& text = GetParam();
  Arena arena(1 << 16);
  Msg parsed;
  TextError e;
  ASSERT_EQ(ParseValue(kMsg, text, &parsed, &arena, &e), kOk) << e.ToString();
  EXPECT_EQ(Print(kMsg, &parsed), text);
  std::vector<uint8_t> octets;
  ASSERT_EQ(Encode(kMsg, &parsed, &octets), kOk);
  Msg decoded;
  size_t consumed = 0;
  ASSERT_EQ(Decode(kMsg, octets.data(), octets.size(), &decoded, &arena, &consumed), kOk);
  EXPECT_EQ(consumed, octets.size());
  EXPECT_EQ(Print(kMsg, &decoded), text);
  // The multi-line form reads back to the same octets.
  Msg again;
  ASSERT_EQ(ParseValue(kMsg, Print(kMsg, &decoded, true), &again, &arena, &e), kOk) << e.ToString();
  std::vector<uint8_t> octets2;
  ASSERT_EQ(Encode(kMsg, &again, &octets2), kOk);
  EXPECT_EQ(octets2, octets);
}

// Ends just before the value of rasAddress, so each case appends its own alternative and the rest
// of the message. The sequence number is the upper bound, 65535.
const std::string kHead =
    "{ requestSeqNum 65535, protocolIdentifier { 0 0 8 2250 0 2 }, rasAddress ";

// The cases cover the kinds at their edges: empty octet and bit strings that are present, offset
// at its lower bound of -100, both ends of a 64-bit integer and a tree three levels deep. A
// doubled quote inside a string stands for one quote. The last two differ in the additions: nat
// and token together, then token alone, which shows that a later addition does not need the
// earlier one.
INSTANTIATE_TEST_SUITE_P(
    Kinds, TextRoundTrip,
    ::testing::Values(
        kMinimal,
        kHead + "raw : ''H, kind mcu, keepAlive TRUE }",
        kHead + "none : NULL, kind gatekeeper, keepAlive FALSE }",  // addition alternative and item
        kHead + "raw : '00FF10'H, kind terminal, aliases { h323-ID : \"a \"\"quoted\"\" \u20ac\" }, "
                "keepAlive FALSE, flags '1011'B, offset -100, vendor \"Vendor 1.0\", "
                "tree { value 1, child { value 2, child { value 3 } } }, gatekeeperRequested NULL, "
                "big -9223372036854775808 }",
        kHead + "raw : 'DEAD'H, kind terminal, keepAlive FALSE, flags ''B, big 9223372036854775807, "
                "nat TRUE, token '0102'H }",
        kHead + "raw : 'DEAD'H, kind terminal, keepAlive FALSE, token '01'H }"));

TEST(TextParse, LayoutCommentsOrderAndSpelling) {
  // Components in any order, comments, '_' for '-' in names, named OID arcs,
  // 'hex'H for a BIT STRING and spaces inside quoted strings.
  const std::string text =
      "-- a request\n"
      "{ kind terminal, keepAlive FALSE, -- inline -- requestSeqNum 5,\n"
      "  aliases { h323_ID : \"x\" },\n"
      "  protocolIdentifier { itu-t(0) recommendation(0) 8 2250 0 2 },\n"
      "  flags 'A'H,\n"
      "  rasAddress ipAddress:{ip '7F 00 00 01'H,port 1719} }\n";
  Arena arena(4096);
  Msg m;
  TextError e;
  ASSERT_EQ(ParseValue(kMsg, text, &m, &arena, &e), kOk) << e.ToString();
  // The result is back in table order and plain spelling. The hex digit A became the four bits
  // 1010, h323_ID became h323-ID, and the named arcs kept just their numbers.
  EXPECT_EQ(Print(kMsg, &m),
            "{ requestSeqNum 5, protocolIdentifier { 0 0 8 2250 0 2 }, "
            "rasAddress ipAddress : { ip '7F000001'H, port 1719 }, kind terminal, "
            "aliases { h323-ID : \"x\" }, keepAlive FALSE, flags '1010'B }");
}

struct ErrorCase {
  const char* name;
  std::string text;
  int status;
  const char* at;       // the error points at the last occurrence of this text
  const char* message;  // part of the message
};
// GoogleTest finds this overload by argument type and uses it to show the parameter; without it
// the struct would be printed as raw bytes.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class TextParseError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(TextParseError, Reported) {
  const ErrorCase& c = GetParam();
  Arena arena(4096);
  Msg m;
  TextError e;
  EXPECT_EQ(ParseValue(kMsg, c.text, &m, &arena, &e), c.status) << e.ToString();
  size_t at = c.text.rfind(c.at);
  ASSERT_NE(at, std::string::npos);
  size_t lineStart = c.text.rfind('\n', at);
  lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
  int line = 1 + static_cast<int>(std::count(c.text.begin(), c.text.begin() + at, '\n'));
  EXPECT_EQ(e.line, line) << e.ToString();
  EXPECT_EQ(e.column, static_cast<int>(at - lineStart) + 1) << e.ToString();
  EXPECT_NE(e.message.find(c.message), std::string::npos) << e.ToString();
}

// Changes the first occurrence only. If from is missing, the text comes back unchanged, and a case
// built on kMinimal then fails because the parse succeeds.
std::string Replace(std::string s, const std::string& from, const std::string& to) {
  size_t at = s.find(from);
  return at == std::string::npos ? s : s.replace(at, from.size(), to);
}

// Bad syntax and unknown names give kBadArgument, a value outside its range or size kConstraint,
// and a forbidden character kBadAlphabet. The search text must be long enough for its last
// occurrence to be the faulty place, hence "0, protocol" rather than "0". Wrong sizes are reported
// at the opening quote or brace, a bad hex digit at the digit itself. Case names become test
// names, so they must be unique and contain no spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextParseError,
    ::testing::Values(
        ErrorCase{"UnknownComponent", Replace(kMinimal, "kind", "knd"), kBadArgument, "knd",
                  "unknown component 'knd' of Request; expected one of: requestSeqNum,"},
        ErrorCase{"WrongAlternative", Replace(kMinimal, "ipAddress", "ip6Address"), kBadArgument, "ip6Address",
                  "unknown alternative 'ip6Address' of TransportAddress; expected one of: ipAddress, raw, none"},
        ErrorCase{"IntegerOutOfRange", Replace(kMinimal, "requestSeqNum 5", "requestSeqNum 0"), kConstraint,
                  "0, protocol", "0 is outside 1..65535"},
        ErrorCase{"PortTooLarge", Replace(kMinimal, "1719", "65536"), kConstraint, "65536",
                  "65536 is outside 0..65535"},
        ErrorCase{"NumberTooLarge", Replace(kMinimal, "}, kind", "}, big 99999999999999999999, kind"),
                  kConstraint, "99999999999999999999", "too large"},
        ErrorCase{"OctetsOfWrongSize", Replace(kMinimal, "7F000001", "7F0000"), kConstraint, "'7F",
                  "3 octets, outside SIZE (4)"},
        ErrorCase{"TooManyElements",
                  Replace(kMinimal, "keepAlive", "aliases { h323-ID : \"a\", h323-ID : \"b\", "
                                                 "h323-ID : \"c\", h323-ID : \"d\", h323-ID : \"e\" }, keepAlive"),
                  kConstraint, "{ h323-ID : \"a\"", "5 elements, outside SIZE (1..4)"},
        ErrorCase{"CharacterOutsideAlphabet",
                  Replace(kMinimal, "keepAlive", "aliases { dialedDigits : \"12a\" }, keepAlive"), kBadAlphabet,
                  "\"12a", "character 'a' is not allowed in dialedDigits"},
        ErrorCase{"StringTooLong",
                  Replace(kMinimal, "keepAlive", "aliases { dialedDigits : \"123456789\" }, keepAlive"),
                  kConstraint, "\"123", "9 characters, outside SIZE (1..8)"},
        ErrorCase{"UnknownItem", Replace(kMinimal, "terminal", "phone"), kBadArgument, "phone",
                  "unknown item 'phone' of EndpointKind; expected one of: terminal, gateway, mcu, gatekeeper"},
        ErrorCase{"MissingComponent", Replace(kMinimal, ", keepAlive FALSE", ""), kBadArgument, "}",
                  "missing component 'keepAlive' of Request"},
        ErrorCase{"DuplicateComponent", Replace(kMinimal, "kind terminal", "kind terminal, kind mcu"),
                  kBadArgument, "kind mcu", "component 'kind' given twice"},
        ErrorCase{"MissingComma", Replace(kMinimal, ", kind", " kind"), kBadArgument, "kind",
                  "expected ',' or '}'"},
        ErrorCase{"MissingColon", Replace(kMinimal, "ipAddress :", "ipAddress"), kBadArgument, "{ ip",
                  "expected ':' after the alternative ipAddress"},
        ErrorCase{"BadBoolean", Replace(kMinimal, "FALSE", "no"), kBadArgument, "no", "expected TRUE or FALSE"},
        ErrorCase{"NotHex", Replace(kMinimal, "7F000001", "7F00 0G01"), kBadArgument, "G",
                  "not a hex digit: 'G'"},
        ErrorCase{"UnterminatedString", Replace(kMinimal, "keepAlive", "vendor \"abc, keepAlive"),
                  kBadArgument, "\"abc", "unterminated string"},
        ErrorCase{"TrailingText", kMinimal + " }", kBadArgument, "}", "unexpected text after the value"},
        ErrorCase{"SecondLine", Replace(kMinimal, ", kind", ",\n  kind mcu,\n  keepAlive maybe, kind"),
                  kBadArgument, "maybe", "expected TRUE or FALSE"},
        ErrorCase{"Empty", "", kBadArgument, "", "expected '{' to open Request"}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

// The arena works in a caller's buffer of 16 bytes, while the six arcs of protocolIdentifier alone
// need 24 at four bytes each, so a correct text still fails.
TEST(TextParse, ArenaExhaustionIsReported) {
  alignas(8) uint8_t area[16];
  Arena arena(area, sizeof area);
  Msg m;
  TextError e;
  EXPECT_EQ(ParseValue(kMsg, kMinimal, &m, &arena, &e), kNoMemory);
  EXPECT_NE(e.message.find("out of memory"), std::string::npos);
}

}  // namespace
}  // namespace plat::asn1

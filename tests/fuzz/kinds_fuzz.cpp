// libFuzzer target: decodes arbitrary octets as a set of types that cover
// every kind the run-time knows, and re-encodes what decodes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/asn1/per.h"

namespace {

using namespace plat::asn1;

// size is the room the value takes in memory and must match the C++ member; lb and ub limit the
// value itself. Here an int64_t member holds 0 to 255.
const Type kU8{.name = "U8", .kind = Kind::Integer, .size = 8, .hasLb = true, .hasUb = true,
               .lb = 0, .ub = 255};
const Type kBig{.name = "Big", .kind = Kind::Integer, .size = 8, .extensible = true,
                .hasLb = true, .hasUb = true, .lb = -3, .ub = 100000};
const Type kUnc{.name = "Unc", .kind = Kind::Integer, .size = 4};
const Type kBool{.name = "Bool", .kind = Kind::Boolean, .size = 1};
const Type kNull{.name = "Null", .kind = Kind::Null, .size = 0};
// Three of the four values belong to the root, leaving one that is only reachable through the
// extension.
const Type kEnum{.name = "Enum", .kind = Kind::Enumerated, .size = 4, .extensible = true,
                 .rootCount = 3, .itemCount = 4};
const Type kBits{.name = "Bits", .kind = Kind::BitString, .size = sizeof(Bits),
                 .extensible = true, .hasLb = true, .hasUb = true, .lb = 1, .ub = 40};
const Type kOct{.name = "Oct", .kind = Kind::OctetString, .size = sizeof(Octets)};
// Equal bounds make the length fixed, and the octets lie in the structure itself.
const Type kOct4{.name = "Oct4", .kind = Kind::OctetString, .size = sizeof(InlineOctets<4>),
                 .hasLb = true, .hasUb = true, .lb = 4, .ub = 4, .store = Store::Inline};
// 33 bytes leave room for the longest string, 32 characters, and a terminator.
const Type kDigits{.name = "Digits", .kind = Kind::CharString, .size = 33, .hasLb = true,
                   .hasUb = true, .lb = 1, .ub = 32, .store = Store::Inline,
                   .alphabet = u"0123456789#*,"};
const Type kBmp{.name = "Bmp", .kind = Kind::CharString, .size = sizeof(BmpChars),
                .hasLb = true, .hasUb = true, .lb = 1, .ub = 128, .charset = CharSet::BMP};
const Type kIa5{.name = "Ia5", .kind = Kind::CharString, .size = sizeof(char*)};
const Type kOid{.name = "Oid", .kind = Kind::ObjectId, .size = sizeof(Em_ObjectID)};
const Type kOpen{.name = "Open", .kind = Kind::OpenType, .size = sizeof(Octets)};

// choice tells which member of the union is in use.
struct Alt {
  uint16_t choice;
  union {
    int64_t i;
    uint8_t b;
    Em_ObjectID oid;
  } u;
};
// Alternatives share one offset because they share the union. With a rootCount of 2, i and b are
// in the root, and oid and n are extensions.
const Field kAltFields[] = {{"i", &kU8, offsetof(Alt, u), 0},
                            {"b", &kBool, offsetof(Alt, u), 0},
                            {"oid", &kOid, offsetof(Alt, u), 0},
                            {"n", &kNull, offsetof(Alt, u), 0}};
const Type kAlt{.name = "Alt", .kind = Kind::Choice, .size = sizeof(Alt), .extensible = true,
                .fields = kAltFields, .fieldCount = 4, .rootCount = 2};

// Rec holds a list of Rec, so the descriptors refer to each other and kRec has to be declared
// ahead of its definition. This lets an input nest records.
struct Rec;
extern const Type kRec;
const Type kRecs{.name = "Recs", .kind = Kind::SequenceOf, .size = sizeof(SeqOf),
                 .extensible = true, .hasLb = true, .hasUb = true, .lb = 0, .ub = 3,
                 .element = &kRec};
// mask must stay the first member and two bytes wide, as kRec gives its offset and size as
// numbers. Its 16 bits are enough for the eight optional members and four additions.
struct Rec {
  uint16_t mask;
  int64_t a;
  uint8_t flag;
  Bits bits;
  Octets oct;
  InlineOctets<4> oct4;
  char digits[33];
  BmpChars bmp;
  char* ia5;
  Alt alt;
  SeqOf recs;
  int64_t big;
  int32_t unc;
  uint32_t e;
  Octets open;
};
// The order matters: kRec's rootCount of 10 takes the first ten entries as the root, and the four
// after them must be the ones marked kAddition.
const Field kRecFields[] = {
    {"a", &kU8, offsetof(Rec, a), 0},
    {"flag", &kBool, offsetof(Rec, flag), kOptional},
    {"bits", &kBits, offsetof(Rec, bits), kOptional},
    {"oct", &kOct, offsetof(Rec, oct), kOptional},
    {"oct4", &kOct4, offsetof(Rec, oct4), kOptional},
    {"digits", &kDigits, offsetof(Rec, digits), kOptional},
    {"bmp", &kBmp, offsetof(Rec, bmp), kOptional},
    {"ia5", &kIa5, offsetof(Rec, ia5), kOptional},
    {"alt", &kAlt, offsetof(Rec, alt), 0},
    {"recs", &kRecs, offsetof(Rec, recs), kOptional},
    {"big", &kBig, offsetof(Rec, big), kAddition},
    {"unc", &kUnc, offsetof(Rec, unc), kAddition},
    {"e", &kEnum, offsetof(Rec, e), kAddition},
    {"open", &kOpen, offsetof(Rec, open), kAddition},
};
const Type kRec{.name = "Rec", .kind = Kind::Sequence, .size = sizeof(Rec), .extensible = true,
                .fields = kRecFields, .fieldCount = 14, .rootCount = 10, .maskOffset = 0,
                .maskSize = 2};

// The first input byte picks the type modulo the eight entries: 10 picks kRecs. Reordering the
// list changes what saved inputs test.
const Type* const kTypes[] = {&kRec, &kAlt, &kRecs, &kOid, &kDigits, &kBmp, &kBig, &kBits};

}  // namespace

// No corpus to prepare: the empty input and the mutations suffice.
extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const Type& type = *kTypes[data[0] % (sizeof kTypes / sizeof kTypes[0])];
  ++data;
  --size;
  std::vector<uint8_t> value(type.size + 8);
  // Limits what one input can make the decoder allocate to 4 MiB.
  Arena arena(size_t{4} << 20);
  size_t consumed = 0;
  if (Decode(type, data, size, value.data(), &arena, &consumed) != kOk) return 0;
  // Octets left over after the value are fine; claiming to have read more than were given is not.
  if (consumed > size) std::abort();
  std::vector<uint8_t> again;
  // Values with additions or alternatives this table lacks do not re-encode.
  if (Encode(type, value.data(), &again) != kOk) return 0;
  std::vector<uint8_t> second(type.size + 8);
  Arena arena2(size_t{4} << 20);
  // What the encoder itself wrote has to decode, so a refusal here is a fault, unlike one for the
  // raw input.
  if (Decode(type, again.data(), again.size(), second.data(), &arena2, &consumed) != kOk)
    std::abort();
  std::vector<uint8_t> third;
  // The comparison is with the first re-encoding, not with the input, which may have trailing
  // octets or encode the same value in another way. After one pass the octets must no longer
  // change.
  if (Encode(type, second.data(), &third) != kOk || third != again) std::abort();
  return 0;
}

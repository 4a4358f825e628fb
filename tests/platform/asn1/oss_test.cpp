// The run-time's operations: worlds, buffers, value areas, traces.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "platform/asn1/oss.h"

namespace plat::asn1 {
namespace {

// Msg ::= SEQUENCE { id OBJECT IDENTIFIER, name IA5String OPTIONAL, seq INTEGER (1..65535) }
struct Msg {
  // Says which optional fields are present. The name is coded because SetUp sets this bit, not
  // because the pointer is set.
  uint8_t mask;  // 0x80 name
  Em_ObjectID id;
  char* name;
  uint16_t seq;
};
const Type kOid{.name = "OID", .kind = Kind::ObjectId, .size = sizeof(Em_ObjectID)};
const Type kName{.name = "Name", .kind = Kind::CharString, .size = sizeof(char*)};
// The range 1..65535 is coded as an offset from 1 in two octets, so 300 travels as 299, which is
// 01 2B.
const Type kSeq{.name = "Seq", .kind = Kind::Integer, .size = 2, .hasLb = true, .hasUb = true,
                .lb = 1, .ub = 65535};
const Field kMsgFields[] = {{"id", &kOid, offsetof(Msg, id), 0},
                            {"name", &kName, offsetof(Msg, name), kOptional},
                            {"seq", &kSeq, offsetof(Msg, seq), 0}};
const Type kMsgT{.name = "Msg", .kind = Kind::Sequence, .size = sizeof(Msg),
                 .fields = kMsgFields, .fieldCount = 3, .rootCount = 3, .maskOffset = 0,
                 .maskSize = 1};
// A PDU number is an index into this array. Slot 0 is empty and the table has two slots, so 1 is
// the one number that names a type.
const Type* const kPdus[] = {nullptr, &kMsgT};
const ControlTable kTable{"test", kPdus, 2};

std::string g_trace;
// The world's print hook. It appends to g_trace, so several lines pile up until a test clears it.
// A line longer than 255 characters is cut.
int Print(void*, const char* format, ...) {
  char line[256];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(line, sizeof line, format, ap);
  va_end(ap);
  g_trace += line;
  return 0;
}

class World : public ::testing::Test {
 protected:
  void SetUp() override {
    // ossinit is given a zeroed world. In this state the other operations answer kNotInitialised.
    std::memset(&world_, 0, sizeof world_);
    ASSERT_EQ(ossinit(&world_, &kTable), kOk);
    msg_.mask = 0x80;
    // The id and the name point at the fixture's own arrays, so the world does not own them and
    // must not be asked to free them.
    msg_.id = {6, arcs_};
    msg_.name = name_;
    msg_.seq = 300;
  }
  // The world must still close cleanly after a test that provoked errors or left memory
  // unreleased.
  void TearDown() override { EXPECT_EQ(ossterm(&world_), kOk); }

  Asn1World world_;
  uint32_t arcs_[6] = {0, 0, 8, 2250, 0, 2};
  char name_[4] = "gk1";
  Msg msg_{};
};

TEST_F(World, EncodeIntoRunTimeBufferAndDecodeAllocated) {
  // A null value pointer asks the run-time to allocate the output, which the test later hands back
  // with ossFreeBuf.
  Asn1Buffer out{0, nullptr};
  ASSERT_EQ(ossEncode(&world_, 1, &msg_, &out), kOk);
  ASSERT_NE(out.value, nullptr);
  // Preamble bit, then the OID, the name and the sequence number.
  std::vector<uint8_t> bytes(out.value, out.value + out.length);
  // The OID takes six octets: 0.0 merges into 00, 8 is 08, 2250 = 17 * 128 + 74 gives 91 4A, then
  // 00 and 02. The name has its length 03 in front, and 300 is sent as 299.
  std::vector<uint8_t> want = {0x80, 0x06, 0x00, 0x08, 0x91, 0x4A, 0x00, 0x02,
                               0x03, 'g',  'k',  '1',  0x01, 0x2B};
  EXPECT_EQ(bytes, want);

  // Two PDUs back to back: the length left is that of the second.
  std::vector<uint8_t> two = bytes;
  two.insert(two.end(), bytes.begin(), bytes.end());
  Asn1Buffer in{static_cast<long>(two.size()), two.data()};
  void* value = nullptr;
  ASSERT_EQ(ossDecode(&world_, 1, &in, &value), kOk);
  // Decoding takes the first 14 of the 28 octets and lowers in.length to the 14 that remain, so a
  // caller can go on with the next PDU.
  EXPECT_EQ(in.length, static_cast<long>(bytes.size()));
  const Msg* m = static_cast<const Msg*>(value);
  EXPECT_EQ(m->mask, 0x80);
  EXPECT_EQ(m->id.count, 6);
  EXPECT_EQ(m->id.value[3], 2250u);
  EXPECT_STREQ(m->name, "gk1");
  EXPECT_EQ(m->seq, 300);
  // The world keeps track of what it handed out, so a second release of the same pointer is
  // reported as an error.
  EXPECT_EQ(ossFreePDU(&world_, 1, value), kOk);
  EXPECT_EQ(ossFreePDU(&world_, 1, value), kBadArgument);  // already released
  EXPECT_EQ(ossFreeBuf(&world_, out.value), kOk);
  EXPECT_EQ(ossFreeBuf(&world_, out.value), kBadArgument);
}

TEST_F(World, CallerBufferAndCallerValueArea) {
  uint8_t buf[64];
  // The message needs 14 octets, so a buffer of 5 is refused.
  Asn1Buffer out{5, buf};
  EXPECT_EQ(ossEncode(&world_, 1, &msg_, &out), kBufferTooSmall);
  // The length is the room on entry and the octets used on return, so it is set afresh before each
  // call.
  out = {sizeof buf, buf};
  ASSERT_EQ(ossEncode(&world_, 1, &msg_, &out), kOk);
  EXPECT_EQ(out.length, 14);
  EXPECT_EQ(out.value, buf);

  alignas(8) uint8_t area[256];
  void* value = area;
  Asn1Buffer in{out.length, buf};
  // The decoder learns the size of the caller's area from this setting; the pointer alone does not
  // tell it.
  ASSERT_EQ(ossSetDecodingLength(&world_, sizeof area), kOk);
  ASSERT_EQ(ossDecode(&world_, 1, &in, &value), kOk);
  EXPECT_EQ(value, static_cast<void*>(area));
  EXPECT_EQ(in.length, 0);
  const Msg* m = reinterpret_cast<const Msg*>(area);
  EXPECT_STREQ(m->name, "gk1");
  // The string lies inside the area as well, so nothing here has to be freed separately.
  EXPECT_GE(reinterpret_cast<const uint8_t*>(m->name), area);
  EXPECT_LT(reinterpret_cast<const uint8_t*>(m->name), area + sizeof area);

  // An area that holds the top value but not what it owns.
  in = {out.length, buf};
  // Eight bytes remain after the Msg itself, but the six arcs alone need 24.
  ASSERT_EQ(ossSetDecodingLength(&world_, sizeof(Msg) + 8), kOk);
  EXPECT_EQ(ossDecode(&world_, 1, &in, &value), kBufferTooSmall);
}

TEST_F(World, ErrorsAreCodes) {
  Asn1Buffer out{0, nullptr};
  // PDU 0 is the empty slot of the table and 2 is one past its end.
  EXPECT_EQ(ossEncode(&world_, 0, &msg_, &out), kBadPdu);
  EXPECT_EQ(ossEncode(&world_, 2, &msg_, &out), kBadPdu);
  EXPECT_EQ(ossEncode(&world_, 1, nullptr, &out), kBadArgument);
  msg_.seq = 0;  // outside 1..65535
  EXPECT_EQ(ossEncode(&world_, 1, &msg_, &out), kConstraint);
  EXPECT_EQ(out.value, nullptr);

  // The OID announces six octets and two follow, which is reported as missing input and not as a
  // bad encoding.
  uint8_t truncated[] = {0x80, 0x06, 0x00, 0x08};
  Asn1Buffer in{sizeof truncated, truncated};
  void* value = nullptr;
  EXPECT_EQ(ossDecode(&world_, 1, &in, &value), kMoreInput);
  EXPECT_EQ(value, nullptr);
  // A pointer that the world did not hand out is refused.
  EXPECT_EQ(ossFreePDU(&world_, 1, truncated), kBadArgument);
}

TEST_F(World, TraceNamesThePduOnly) {
  world_.print = Print;
  g_trace.clear();
  Asn1Buffer out{0, nullptr};
  // The print hook is set, but without the trace flag nothing is written.
  ASSERT_EQ(ossEncode(&world_, 1, &msg_, &out), kOk);
  EXPECT_EQ(g_trace, "");  // tracing is off by default
  ASSERT_EQ(ossSetEncodingFlags(&world_, kAsn1TracePdu), kOk);
  ASSERT_EQ(ossSetDecodingFlags(&world_, kAsn1TracePdu), kOk);
  Asn1Buffer again{0, nullptr};
  ASSERT_EQ(ossEncode(&world_, 1, &msg_, &again), kOk);
  Asn1Buffer in{again.length, again.value};
  void* value = nullptr;
  ASSERT_EQ(ossDecode(&world_, 1, &in, &value), kOk);
  EXPECT_EQ(g_trace,
            "ossEncode: PDU 1 Msg, 14 octets, status 0\n"
            "ossDecode: PDU 1 Msg, 14 octets, status 0\n");
  // The trace gives the number, name, size and status of the PDU; the field contents stay out of
  // it.
  EXPECT_EQ(g_trace.find("gk1"), std::string::npos);
  // ossterm releases the value and both buffers that were not freed.
}

// The state is checked in each operation, both before the first ossinit and again after ossterm.
TEST(WorldLifecycle, OperationsNeedAnInitialisedWorld) {
  Asn1World world;
  std::memset(&world, 0, sizeof world);
  Asn1Buffer b{0, nullptr};
  void* value = nullptr;
  EXPECT_EQ(ossEncode(&world, 1, &b, &b), kNotInitialised);
  EXPECT_EQ(ossDecode(&world, 1, &b, &value), kNotInitialised);
  EXPECT_EQ(ossSetEncodingFlags(&world, 2), kNotInitialised);
  EXPECT_EQ(ossSetDecodingLength(&world, 10), kNotInitialised);
  EXPECT_EQ(ossFreeBuf(&world, &b), kNotInitialised);
  EXPECT_EQ(ossterm(&world), kNotInitialised);
  // A failed ossinit does not spoil the world: the next call, with a table, succeeds.
  EXPECT_EQ(ossinit(&world, nullptr), kBadArgument);
  ASSERT_EQ(ossinit(&world, &kTable), kOk);
  EXPECT_EQ(ossterm(&world), kOk);
  EXPECT_EQ(ossEncode(&world, 1, &b, &b), kNotInitialised);
}

}  // namespace
}  // namespace plat::asn1

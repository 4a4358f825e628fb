// The ASN.1 layer: contexts, the flag setters, encoding into caller and
// library buffers, decoding into caller and library areas, failures and
// the trace lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libdurvel/Voip/h323stack/h323c/asn1/emasn1/em_asn1.h"
#include "libdurvel/Voip/h323stack/h323c/asn1/emasn1/em_h225.h"
#include "libdurvel/Voip/h323stack/h323c/asn1/emasn1/em_h245.h"
#include "tests/libdurvel/Voip/h323stack/h323c/usvcs/capture_log.h"
#include "tests/support/em_samples.h"

namespace {

using durvel_testing::Format;
using durvel_testing::Line;

// A run-time failure is reported as its own code plus 0x100, under the prefix 0xC8000000. The
// layer's own refusals are 0xC8000002, so the two kinds can be told apart.
constexpr uint32_t kBufferTooSmall = 0xC8000000u | (plat::asn1::kBufferTooSmall + 0x100);

// The capture log is one list for the whole process, which is why the fixture empties it both
// before and after each test.
std::vector<Line>& Lines() { return durvel_testing::Lines(); }

// Copies out the texts alone, so that a test can compare a whole trace, order and number of lines
// included, in one step.
std::vector<std::string> Texts() {
  std::vector<std::string> t;
  for (const Line& l : Lines()) t.push_back(l.text);
  return t;
}

// Holds one context, a sample gatekeeper request and the log capture. The context starts out
// zeroed and uninitialised; a test calls Init, or EmASN1InitContext itself, before it encodes or
// decodes.
class Asn1Layer : public ::testing::Test {
 protected:
  // The log service is installed first, so that everything after it can be traced. The log handle
  // is set before the context is initialised, and the initialisation must leave it in place.
  void SetUp() override {
    EmUserServices services{};
    services.FnLog = durvel_testing::CaptureLog;
    ASSERT_EQ(EmSetUserServices(&services), 0u);
    // The library returns the size of its context structure, which shows that library and test
    // agree on its layout.
    ASSERT_EQ(EmASN1InitLibrary(), sizeof(_EmASN1Context));
    context_.logHandle = &handle_;
    Lines().clear();
  }
  // The result of the uninit is not checked, because some tests have already uninitialised the
  // context or never initialised it. The empty services go in last, so that the uninit can still
  // log.
  void TearDown() override {
    EmASN1UnInitContext(&context_);
    EmUserServices empty{};
    EmSetUserServices(&empty);
    Lines().clear();
  }
  // Drops the trace lines of the initialisation, so that a test sees only the calls it makes
  // afterwards.
  void Init(uint16_t type) {
    ASSERT_EQ(EmASN1InitContext(&context_, type), 0u);
    Lines().clear();
  }
  // Encodes the sample into a buffer of the caller. length goes in as the room available, 512, and
  // comes back as the octets written, to which the vector is then cut. The call leaves trace lines
  // behind, so tests that compare traces clear the list after it.
  std::vector<uint8_t> EncodeGrq() {
    std::vector<uint8_t> out(512);
    uint8_t* buffer = out.data();
    long length = static_cast<long>(out.size());
    EXPECT_EQ(EmASN1EncodePDU(&context_, &grq_.ras, &buffer, &length), 0u);
    out.resize(static_cast<size_t>(length));
    return out;
  }

  // Only its address is used, as a recognisable log handle.
  int handle_ = 0;
  _EmASN1Context context_{};
  samples::Grq grq_;
};

// Pins the complete trace of one initialisation: the run-time is started first, and then the
// default flags go through the same setters that callers can use, which is why the setters' own
// lines appear in it.
TEST_F(Asn1Layer, InitContextTracesItsStepsAndSetsTheDefaultFlags) {
  ASSERT_EQ(EmASN1InitContext(&context_, EM_ASN1_PDUTYPE_H225_RAS), 0u);
  EXPECT_EQ(context_.pduType, EM_ASN1_PDUTYPE_H225_RAS);
  EXPECT_EQ(context_.worldPtr, &context_.world);
  EXPECT_EQ(context_.world.table, &em_h225);
  EXPECT_EQ(context_.world.encodingFlags, 0xA80u);
  EXPECT_EQ(context_.world.decodingFlags, 0x80u);
  // Addresses are traced as unsigned values, so the expected lines use the same conversion as the
  // layer.
  unsigned c = EmTraceAddr(&context_);
  std::vector<std::string> expected = {
      Format("EmASN1InitContext(0x%x, 2)\n", c),
      "EmASN1InitContext: PDU type:EM_ASN1_PDUTYPE_H225_RAS\n",
      "EmASN1InitContext: Calling ossinit\n",
      "EmASN1InitContext: Returned from ossinit: 0\n",
      Format("EmASN1SetEncodingFlags(0x%x, 0xa80)\n", c),
      "EmASN1SetEncodingFlags: Calling ossSetEncodingFlags\n",
      "EmASN1SetEncodingFlags: Returned from ossSetEncodingFlags: 0\n",
      Format("EmASN1SetDecodingFlags(0x%x, 0x80)\n", c),
      "EmASN1SetDecodingFlags: Calling ossSetDecodingFlags\n",
      "Returned from ossSetDecodingFlags: 0\n",
  };
  EXPECT_EQ(Texts(), expected);
  // One level for each expected line, in the same order: 1 where a function is entered, 256 for
  // the PDU type, 32 around the run-time calls.
  const uint32_t levels[] = {1, 256, 32, 32, 1, 32, 32, 1, 32, 32};
  // Must stop the test on a mismatch, because the loop indexes levels by line number.
  ASSERT_EQ(Lines().size(), std::size(levels));
  for (size_t i = 0; i < Lines().size(); ++i) {
    SCOPED_TRACE(Lines()[i].text);
    EXPECT_EQ(Lines()[i].level, levels[i]);
    EXPECT_EQ(Lines()[i].facility, 8u);
    EXPECT_EQ(Lines()[i].subFacility, 0u);
    EXPECT_EQ(Lines()[i].handle, &handle_);
    EXPECT_EQ(Lines()[i].file, "em_asn1");
  }
}

// The PDU type is an index into asn1PDUInfo, and its row supplies both the control table and the
// PDU number within that table. Several types share one table and differ only in the number.
TEST_F(Asn1Layer, EachTypeBindsItsControlTable) {
  struct Case {
    uint16_t type;
    const plat::asn1::ControlTable* table;
    int pdu;
  } cases[] = {
      {EM_ASN1_PDUTYPE_H225_Q931, &em_h225, EM_H323_UserInformation_PDU},
      {EM_ASN1_PDUTYPE_H225_RAS, &em_h225, EM_RasMessage_PDU},
      {EM_ASN1_PDUTYPE_H225_CLEARTOKEN, &em_h225, EM_ClearToken_PDU},
      {EM_ASN1_PDUTYPE_H245, &em_h245, EM_MultimediaSystemControlMessage_PDU},
      {EM_ASN1_PDUTYPE_H245_OLC, &em_h245, EM_OpenLogicalChannel_PDU},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.type);
    // A fresh context for each type, so that no binding is carried over from the case before.
    _EmASN1Context c{};
    ASSERT_EQ(EmASN1InitContext(&c, k.type), 0u);
    EXPECT_EQ(c.world.table, k.table);
    EXPECT_EQ(asn1PDUInfo[k.type].pduNum, static_cast<uint32_t>(k.pdu));
    EXPECT_EQ(EmASN1UnInitContext(&c), 0u);
    // Type 0 is the invalid type, and a context that has been uninitialised goes back to it.
    EXPECT_EQ(c.pduType, 0u);
  }
  // Row 0 only names the invalid type. Rows 6 and 27 are gaps in the table, which the next test
  // uses as types.
  EXPECT_STREQ(asn1PDUInfo[0].name, "EM_ASN1_PDUTYPE_INVALID");
  EXPECT_EQ(asn1PDUInfo[6].table, nullptr);
  EXPECT_EQ(asn1PDUInfo[27].name, nullptr);
}

// Two kinds of refusal. 0 and anything from 28 up is turned down by the layer itself, 27 being the
// last row. 6 and 27 are within range but have no control table, so the failure comes from the
// run-time and carries its code plus 0x100.
TEST_F(Asn1Layer, InitContextRefusesBadTypesAndLeavesTheTypeZero) {
  struct Case {
    uint16_t type;
    uint32_t result;
  } cases[] = {
      {0, 0xC8000002u},
      {28, 0xC8000002u},
      {0xFFFF, 0xC8000002u},
      // An empty row binds no control table: the run-time refuses it.
      {6, 0xC8000000u | (plat::asn1::kBadArgument + 0x100)},
      {27, 0xC8000000u | (plat::asn1::kBadArgument + 0x100)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.type);
    // A stale valid type is planted before each call, so the zero found afterwards must have been
    // written by the failing call.
    context_.pduType = EM_ASN1_PDUTYPE_H225_RAS;
    EXPECT_EQ(EmASN1InitContext(&context_, k.type), k.result);
    EXPECT_EQ(context_.pduType, 0u);
  }
  EXPECT_EQ(EmASN1InitContext(nullptr, EM_ASN1_PDUTYPE_H225_RAS), 0xC8000002u);
}

// Leaves out one argument at a time. The result is the layer's own 0xC8000002 in every case, so
// the run-time's codes do not appear.
TEST_F(Asn1Layer, ArgumentChecks) {
  Init(EM_ASN1_PDUTYPE_H225_RAS);
  uint8_t* buffer = nullptr;
  long length = 0;
  EXPECT_EQ(EmASN1EncodePDU(nullptr, &grq_.ras, &buffer, &length), 0xC8000002u);
  EXPECT_EQ(EmASN1EncodePDU(&context_, nullptr, &buffer, &length), 0xC8000002u);
  EXPECT_EQ(EmASN1EncodePDU(&context_, &grq_.ras, nullptr, &length), 0xC8000002u);
  EXPECT_EQ(EmASN1EncodePDU(&context_, &grq_.ras, &buffer, nullptr), 0xC8000002u);
  uint8_t octets[8] = {};
  uint8_t* source = nullptr;
  uint32_t sourceLength = sizeof octets;
  void* value = nullptr;
  // Here the pointer to the source is given but the source itself is null, which is refused too.
  // From the next line on source is valid, so that each call lacks just one thing.
  EXPECT_EQ(EmASN1DecodePDU(&context_, &value, 0, &source, &sourceLength), 0xC8000002u);
  source = octets;
  EXPECT_EQ(EmASN1DecodePDU(&context_, nullptr, 0, &source, &sourceLength), 0xC8000002u);
  EXPECT_EQ(EmASN1DecodePDU(&context_, &value, 0, nullptr, &sourceLength), 0xC8000002u);
  EXPECT_EQ(EmASN1DecodePDU(&context_, &value, 0, &source, nullptr), 0xC8000002u);
  EXPECT_EQ(EmASN1FreePDU(&context_, nullptr), 0xC8000002u);
  EXPECT_EQ(EmASN1FreeBuf(&context_, nullptr), 0xC8000002u);
  EXPECT_EQ(EmASN1FreeBuf(nullptr, octets), 0xC8000002u);
  EXPECT_EQ(EmASN1SetEncodingFlags(nullptr, 2), 0xC8000002u);
  EXPECT_EQ(EmASN1SetDecodingFlags(nullptr, 2), 0xC8000002u);
  EXPECT_EQ(EmASN1UnInitContext(nullptr), 0xC8000002u);
}

// One octet too few is enough to fail. The buffer pointer stays as it was, but the length drops to
// 0, so a caller must keep the size of its buffer elsewhere if it wants to try again.
TEST_F(Asn1Layer, CallerBufferTooSmallFailsWithLengthZero) {
  Init(EM_ASN1_PDUTYPE_H225_RAS);
  size_t needed = EncodeGrq().size();
  std::vector<uint8_t> small(needed - 1, 0xEE);
  uint8_t* buffer = small.data();
  long length = static_cast<long>(small.size());
  Lines().clear();
  EXPECT_EQ(EmASN1EncodePDU(&context_, &grq_.ras, &buffer, &length), kBufferTooSmall);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(buffer, small.data());
  // The fill value shows that nothing was written into the buffer before the failure.
  EXPECT_EQ(small, std::vector<uint8_t>(needed - 1, 0xEE));
  std::vector<std::string> lines = Texts();
  // A successful encode traces a sixth line with the encoded buffer; a failure ends after the
  // return code.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[2], Format("EmASN1EncodePDU: Pre-allocated buffer: value:0x%x length:%ld\n",
                             EmTraceAddr(small.data()), static_cast<long>(needed - 1)));
  // The trace shows the run-time's bare code, without the prefix and the 0x100 that the caller
  // gets.
  EXPECT_EQ(lines[4], Format("EmASN1EncodePDU: Returning from ossEncode: %d\n",
                             static_cast<int>(plat::asn1::kBufferTooSmall)));
}

// A null buffer pointer asks the library to allocate. The buffer then belongs to the caller, who
// hands it back through EmASN1FreeBuf with the same context.
TEST_F(Asn1Layer, LibraryBufferIsReturnedAndFreed) {
  Init(EM_ASN1_PDUTYPE_H225_RAS);
  std::vector<uint8_t> expected = EncodeGrq();
  Lines().clear();
  uint8_t* buffer = nullptr;
  // With a library buffer the length is output only: the 77 is neither a limit nor kept.
  long length = 77;
  ASSERT_EQ(EmASN1EncodePDU(&context_, &grq_.ras, &buffer, &length), 0u);
  ASSERT_NE(buffer, nullptr);
  ASSERT_EQ(length, static_cast<long>(expected.size()));
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + length), expected);
  unsigned c = EmTraceAddr(&context_);
  std::vector<std::string> lines = {
      Format("EmASN1EncodePDU(0x%x, 0x%x, 0x%x, 0x%x)\n", c, EmTraceAddr(&grq_.ras),
             EmTraceAddr(&buffer), EmTraceAddr(&length)),
      "EmASN1EncodePDU: pduType: EM_ASN1_PDUTYPE_H225_RAS\n",
      "EmASN1EncodePDU: Library allocated buffer\n",
      "EmASN1EncodePDU: Calling ossEncode\n",
      "EmASN1EncodePDU: Returning from ossEncode: 0\n",
      Format("EmASN1EncodePDU: Encoded buffer: value:0x%x length:%ld\n", EmTraceAddr(buffer),
             length),
  };
  EXPECT_EQ(Texts(), lines);
  Lines().clear();
  EXPECT_EQ(EmASN1FreeBuf(&context_, buffer), 0u);
  lines = {
      Format("EmASN1FreeBuf(0x%x, 0x%x)\n", c, EmTraceAddr(buffer)),
      "EmASN1FreeBuf: Calling ossFreeBuf\n",
      "EmASN1FreeBuf: Returning from ossFreeBuf: 0\n",
  };
  EXPECT_EQ(Texts(), lines);
}

TEST_F(Asn1Layer, RasRoundTripThroughLibraryAllocatedValue) {
  Init(EM_ASN1_PDUTYPE_H225_RAS);
  std::vector<uint8_t> octets = EncodeGrq();
  // The decoder stops at the end of the PDU and reports what is left over.
  octets.push_back(0x99);  // one octet past the PDU
  uint8_t* source = octets.data();
  uint32_t sourceLength = static_cast<uint32_t>(octets.size());
  void* value = nullptr;
  ASSERT_EQ(EmASN1DecodePDU(&context_, &value, 0, &source, &sourceLength), 0u);
  ASSERT_NE(value, nullptr);
  // The source pointer is not moved on. The 1 in sourceLength is the number of octets not used, so
  // the next data would start at the old length minus this value.
  EXPECT_EQ(source, octets.data());
  EXPECT_EQ(sourceLength, 1u);
  const EmRasMessage* ras = static_cast<const EmRasMessage*>(value);
  // The choice says which member of the union is filled, so it must hold before the union is read.
  ASSERT_EQ(ras->choice, EmgatekeeperRequest_chosen);
  const EmGatekeeperRequest& g = ras->u.gatekeeperRequest;
  EXPECT_EQ(g.requestSeqNum, 4660u);
  ASSERT_EQ(g.protocolIdentifier.count, 6u);
  EXPECT_EQ(g.protocolIdentifier.value[3], 2250u);
  EXPECT_EQ(g.rasAddress.u.ipAddress.port, 1719u);
  EXPECT_EQ(g.bit_mask, grq_.ras.u.gatekeeperRequest.bit_mask);
  ASSERT_EQ(g.endpointAlias.count, 2u);
  EXPECT_STREQ(g.endpointAlias.value[0].u.dialledDigits, "1234#*");
  EXPECT_EQ(EmASN1FreePDU(&context_, value), 0u);
  // Freed once only.
  EXPECT_EQ(EmASN1FreePDU(&context_, value), 0xC8000000u | (plat::asn1::kBadArgument + 0x100));
}

// A non-null value pointer together with a length makes the decoder build the value in the
// caller's area, with no library memory to free. Elsewhere value is null and the length 0, which
// selects library memory.
TEST_F(Asn1Layer, DecodeIntoTheCallersArea) {
  Init(EM_ASN1_PDUTYPE_H225_RAS);
  std::vector<uint8_t> octets = EncodeGrq();
  // Aligned because the decoded structures are laid out directly in these octets and are read
  // through a cast below.
  alignas(16) static uint8_t area[8192];
  void* value = area;
  uint8_t* source = octets.data();
  uint32_t sourceLength = static_cast<uint32_t>(octets.size());
  Lines().clear();
  ASSERT_EQ(EmASN1DecodePDU(&context_, &value, sizeof area, &source, &sourceLength), 0u);
  EXPECT_EQ(value, area);
  // The whole input was used, so nothing is left over; the last trace line shows the same 0.
  EXPECT_EQ(sourceLength, 0u);
  EXPECT_EQ(reinterpret_cast<EmRasMessage*>(area)->u.gatekeeperRequest.requestSeqNum, 4660u);
  unsigned c = EmTraceAddr(&context_);
  std::vector<std::string> lines = {
      Format("EmASN1DecodePDU(0x%x, 0x%x, %ld, 0x%x, 0x%x)\n", c, EmTraceAddr(&value),
             static_cast<long>(sizeof area), EmTraceAddr(&source), EmTraceAddr(&sourceLength)),
      "EmASN1DecodePDU: pduType: EM_ASN1_PDUTYPE_H225_RAS\n",
      Format("EmASN1DecodePDU: Pre-allocated PDU buffer: value:0x%x length:%d\n",
             EmTraceAddr(area), static_cast<int>(sizeof area)),
      Format("EmASN1DecodePDU: Calling ossSetDecodingLength:%d\n", static_cast<int>(sizeof area)),
      "EmASN1DecodePDU: Returning from ossSetDecodingLength: 0\n",
      "EmASN1DecodePDU: Calling ossDecode\n",
      "EmASN1DecodePDU: Returning from ossDecode: 0\n",
      Format("EmASN1DecodePDU: Decoded input buffer: value:0x%x length:%d\n",
             EmTraceAddr(octets.data()), 0),
  };
  EXPECT_EQ(Texts(), lines);

  // An area too small for the value fails like any decode failure.
  value = area;
  // Loaded afresh before each call, because a failed decode sets the source to null and its length
  // to 0.
  source = octets.data();
  sourceLength = static_cast<uint32_t>(octets.size());
  // One octet less than the top structure alone needs, so no message of this type could fit.
  EXPECT_EQ(EmASN1DecodePDU(&context_, &value, sizeof(EmRasMessage) - 1, &source, &sourceLength),
            kBufferTooSmall);
  EXPECT_EQ(source, nullptr);
  EXPECT_EQ(sourceLength, 0u);
  // A negative length is refused by the run-time before decoding.
  value = area;
  source = octets.data();
  sourceLength = static_cast<uint32_t>(octets.size());
  EXPECT_EQ(EmASN1DecodePDU(&context_, &value, -1, &source, &sourceLength),
            0xC8000000u | (plat::asn1::kBadArgument + 0x100));
  EXPECT_EQ(source, nullptr);
  EXPECT_EQ(sourceLength, 0u);
}

// Cuts the datagram at every length from 0 to one octet short. Each cut must fail, since no
// shorter part of this encoding may pass for a complete message.
TEST_F(Asn1Layer, TruncatedRasDatagramFailsAndClearsTheSource) {
  Init(EM_ASN1_PDUTYPE_H225_RAS);
  std::vector<uint8_t> octets = EncodeGrq();
  for (size_t cut = 0; cut < octets.size(); ++cut) {
    SCOPED_TRACE(cut);
    // Copies the part into a vector of its own, so it does not share storage with the octets that
    // were cut off.
    std::vector<uint8_t> part(octets.begin(), octets.begin() + static_cast<long>(cut));
    // Without it data() may be null for the empty part, and the layer would refuse the argument
    // with code 2 before decoding; the check for 0x101 or more would then fail.
    part.reserve(1);  // a non-null pointer even for no octets
    uint8_t* source = part.data();
    uint32_t sourceLength = static_cast<uint32_t>(cut);
    void* value = nullptr;
    uint32_t rc = EmASN1DecodePDU(&context_, &value, 0, &source, &sourceLength);
    EXPECT_TRUE(EmFailed(rc));
    EXPECT_EQ(EmResultFacility(rc), EM_FACILITY_ASN1);
    // Run-time codes are shifted up by 0x100, so this shows that the failure came from the decoder
    // and not from an argument check.
    EXPECT_GE(EmResultCode(rc), 0x101u);
    EXPECT_EQ(source, nullptr);
    EXPECT_EQ(sourceLength, 0u);
    EXPECT_EQ(value, nullptr);  // nothing to free
  }
}

// After the uninit the type is 0, and encoding, decoding and freeing are all refused with
// 0xC8000002. A value still held from a decode must not be used or freed any more.
TEST_F(Asn1Layer, UnInitMakesTheContextUnusable) {
  Init(EM_ASN1_PDUTYPE_H225_RAS);
  std::vector<uint8_t> octets = EncodeGrq();
  uint8_t* source = octets.data();
  uint32_t sourceLength = static_cast<uint32_t>(octets.size());
  void* value = nullptr;
  ASSERT_EQ(EmASN1DecodePDU(&context_, &value, 0, &source, &sourceLength), 0u);
  Lines().clear();
  EXPECT_EQ(EmASN1UnInitContext(&context_), 0u);  // releases the value too
  std::vector<std::string> lines = {
      Format("EmASN1UnInitContext(0x%x)\n", EmTraceAddr(&context_)),
      "EmASN1UnInitContext: Calling ossterm\n",
      "EmASN1UnInitContext: Returned from ossterm\n",
  };
  EXPECT_EQ(Texts(), lines);
  EXPECT_EQ(context_.pduType, 0u);
  uint8_t* buffer = nullptr;
  long length = 0;
  EXPECT_EQ(EmASN1EncodePDU(&context_, &grq_.ras, &buffer, &length), 0xC8000002u);
  source = octets.data();
  sourceLength = static_cast<uint32_t>(octets.size());
  value = nullptr;
  EXPECT_EQ(EmASN1DecodePDU(&context_, &value, 0, &source, &sourceLength), 0xC8000002u);
  // These octets never came from the library, yet the result is the layer's own code and not the
  // run-time's bad argument: the context is checked first.
  EXPECT_EQ(EmASN1FreePDU(&context_, octets.data()), 0xC8000002u);
}

int g_printed = 0;
// Stands in for the context's print routine and counts the calls, leaving format and arguments
// unread.
int CountPrint(void*, const char*, ...) {
  ++g_printed;
  return 0;
}

// Print output is off under the default flags and comes once for each PDU under flag 2: one call
// after the encode, two after the decode.
TEST_F(Asn1Layer, FlagTwoSendsPduTracesToTheContextsPrintRoutine) {
  Init(EM_ASN1_PDUTYPE_H225_RAS);
  context_.world.print = CountPrint;
  g_printed = 0;
  EncodeGrq();
  EXPECT_EQ(g_printed, 0);  // the defaults trace nothing
  ASSERT_EQ(EmASN1SetEncodingFlags(&context_, 2), 0u);
  ASSERT_EQ(EmASN1SetDecodingFlags(&context_, 2), 0u);
  // The setter replaces the flags and does not add to them: the default 0xA80 is gone and only 2
  // remains.
  EXPECT_EQ(context_.world.encodingFlags, 2u);
  EXPECT_EQ(context_.world.decodingFlags, 2u);
  std::vector<uint8_t> octets = EncodeGrq();
  EXPECT_EQ(g_printed, 1);
  uint8_t* source = octets.data();
  uint32_t sourceLength = static_cast<uint32_t>(octets.size());
  void* value = nullptr;
  ASSERT_EQ(EmASN1DecodePDU(&context_, &value, 0, &source, &sourceLength), 0u);
  EXPECT_EQ(g_printed, 2);
  EXPECT_EQ(EmASN1FreePDU(&context_, value), 0u);
}

// Sends the two smaller PDU types through encode and decode in library memory, each with a context
// of its own.
TEST_F(Asn1Layer, ClearTokenAndOpenLogicalChannelRoundTrip) {
  uint32_t arcs[4] = {0, 0, 8, 235};
  EmClearToken token{};
  // The token holds a pointer to arcs and the count 4, so the array must live until the encode is
  // done.
  token.tokenOID = {4, arcs};
  EmOpenLogicalChannel olc{};
  olc.forwardLogicalChannelNumber = 3;
  olc.forwardLogicalChannelParameters.dataType.choice = EmnullData_chosen;
  olc.forwardLogicalChannelParameters.multiplexParameters.choice =
      EmmultiplexParameters_none_chosen;
  struct Case {
    uint16_t type;
    const void* value;
  } cases[] = {{EM_ASN1_PDUTYPE_H225_CLEARTOKEN, &token}, {EM_ASN1_PDUTYPE_H245_OLC, &olc}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.type);
    _EmASN1Context c{};
    ASSERT_EQ(EmASN1InitContext(&c, k.type), 0u);
    uint8_t* buffer = nullptr;
    long length = 0;
    ASSERT_EQ(EmASN1EncodePDU(&c, k.value, &buffer, &length), 0u);
    // The decoder gets a copy of the pointer, because it sets its source to null on failure;
    // buffer keeps the address that EmASN1FreeBuf needs.
    uint8_t* source = buffer;
    uint32_t sourceLength = static_cast<uint32_t>(length);
    void* value = nullptr;
    ASSERT_EQ(EmASN1DecodePDU(&c, &value, 0, &source, &sourceLength), 0u);
    // value has no type of its own, so the type used for the context decides which structure it is
    // read as.
    if (k.type == EM_ASN1_PDUTYPE_H225_CLEARTOKEN) {
      const EmClearToken* t = static_cast<const EmClearToken*>(value);
      ASSERT_EQ(t->tokenOID.count, 4u);
      EXPECT_EQ(t->tokenOID.value[3], 235u);
    } else {
      const EmOpenLogicalChannel* o = static_cast<const EmOpenLogicalChannel*>(value);
      EXPECT_EQ(o->forwardLogicalChannelNumber, 3u);
      EXPECT_EQ(o->forwardLogicalChannelParameters.dataType.choice, EmnullData_chosen);
    }
    // The value and the buffer are both freed while the context is still initialised; after the
    // uninit the context would be refused.
    EXPECT_EQ(EmASN1FreePDU(&c, value), 0u);
    EXPECT_EQ(EmASN1FreeBuf(&c, buffer), 0u);
    EXPECT_EQ(EmASN1UnInitContext(&c), 0u);
  }
}

}  // namespace

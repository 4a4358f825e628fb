// Preparing and building messages: the admission table, allocation and
// lookup with their codes, the storage and its limits, and the encoder's
// header, element order and buffer bounds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "libdurvel/Voip/h323stack/h323c/prot/h225/q931/em_q931.h"
#include "tests/libdurvel/Voip/h323stack/h323c/prot/h225/q931/q931_samples.h"

namespace {

using q931_testing::Build;
using q931_testing::Lower;
using q931_testing::NewMsg;

// Prepares messages, adds elements to them and compares the encoded octets, or the error text that
// Build returns, with fixed strings. EmQ931InitMessage comes first, since it sets the type that
// decides which elements later calls admit. EmQ931AllocIE then reserves an element in the
// message's limited storage, the caller fills it, and EmQ931SetIEFlag marks it for the encoder;
// contents of variable size are reserved separately with EmQ931AllocIEContents. Some tests write
// into the record directly, to reach states that these calls would not produce.
TEST(Q931Message, SetupFromInitMessageCarriesTheDefaultBearerCapability) {
  auto msg = NewMsg();
  ASSERT_EQ(EmQ931InitMessage(EM_Q931_SETUP, msg.get(), 0x8001, 0), 0u);
  EXPECT_EQ(Build(msg.get()), Lower("08 02 80 01 05 04 03 88 d0 a5"));
}

TEST(Q931Message, StatusFromInitMessageCarriesCauseAndCallState) {
  auto msg = NewMsg();
  // The last argument is the call state, which a STATUS carries: 10 comes out as 14 01 0a.
  ASSERT_EQ(EmQ931InitMessage(EM_Q931_STATUS, msg.get(), 0x0005, 10), 0u);
  // The Cause defaults: location 0x1F, cause 31.
  EXPECT_EQ(Build(msg.get()), Lower("08 02 00 05 7d 08 02 9f 9f 14 01 0a"));
}

TEST(Q931Message, StatusEnquiryIsTheHeaderAlone) {
  auto msg = NewMsg();
  ASSERT_EQ(EmQ931InitMessage(EM_Q931_STATUS_ENQUIRY, msg.get(), 0x8001, 0), 0u);
  void* form = nullptr;
  ASSERT_EQ(EmQ931AllocIE(EM_Q931_IE_DISPLAY, msg.get(), &form), 0u);
  std::strcpy(static_cast<EmQ931Display*>(form)->text, "X");
  // The Display is allocated, filled and flagged, and the encoder still has to leave it out of
  // this message type.
  EmQ931SetIEFlag(msg.get(), EM_Q931_IE_DISPLAY);
  // The header takes five octets: discriminator 08, reference length 02, the reference 80 01 and
  // type 75. A buffer of 5 is therefore just enough and one of 4 is refused.
  EXPECT_EQ(Build(msg.get(), 5), "0802800175");
  EXPECT_EQ(Build(msg.get(), 4), "error 0xc4020002");
}

TEST(Q931Message, FilledElementsAreWrittenOnlyWithTheirFlag) {
  auto msg = NewMsg();
  ASSERT_EQ(EmQ931InitMessage(EM_Q931_RELEASE_COMPLETE, msg.get(), 0x8002, 0), 0u);
  void* form = nullptr;
  ASSERT_EQ(EmQ931AllocIE(EM_Q931_IE_CAUSE, msg.get(), &form), 0u);
  EmQ931Cause* cause = static_cast<EmQ931Cause*>(form);
  // The encoder sends location 0 as it is, in octet 80. Only the parser turns a received 0 into
  // 15.
  cause->location = 0;
  cause->value = 16;
  // The Cause is filled but not flagged, so the message ends after its type octet.
  EXPECT_EQ(Build(msg.get()), "080280025a");
  EmQ931SetIEFlag(msg.get(), EM_Q931_IE_CAUSE);
  EXPECT_EQ(Build(msg.get()), "080280025a08028090");
  // Diagnostics beyond the fixed part go in a variable part.
  ASSERT_EQ(EmQ931AllocIEContents(EM_Q931_IE_CAUSE, msg.get(), 6), 0u);
  cause->diagnosticsLength = 6;
  for (int i = 0; i < 6; ++i) EmQ931CauseDiagnostics(cause)[i] = static_cast<uint8_t>(i + 1);
  // The element length is now 08: location, cause value and six diagnostics.
  EXPECT_EQ(Build(msg.get()), "080280025a08088090010203040506");
  cause->diagnosticsLength = 19;  // over the limit of 18
  // The encoder refuses an excessive count, whereas the parser shortens received diagnostics to
  // 18.
  EXPECT_EQ(Build(msg.get()), "error 0xc4020002");
}

TEST(Q931Message, AllocatingTwiceReturnsTheSameElement) {
  auto msg = NewMsg();
  ASSERT_EQ(EmQ931InitMessage(EM_Q931_ALERTING, msg.get(), 1, 0), 0u);
  void* first = nullptr;
  void* second = nullptr;
  ASSERT_EQ(EmQ931AllocIE(EM_Q931_IE_DISPLAY, msg.get(), &first), 0u);
  const uint16_t used = msg->q931rec.used;
  ASSERT_EQ(EmQ931AllocIE(EM_Q931_IE_DISPLAY, msg.get(), &second), 0u);
  EXPECT_EQ(first, second);
  // A second reservation would have moved used forward, even if the caller were given the first
  // pointer again.
  EXPECT_EQ(msg->q931rec.used, used);
  void* got = nullptr;
  ASSERT_EQ(EmQ931GetIE(EM_Q931_IE_DISPLAY, msg.get(), &got), 0u);
  EXPECT_EQ(got, first);
  // The storage is read through struct pointers, so each element has to start on a boundary that
  // suits their fields.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 4, 0u);
}

TEST(Q931Message, DefaultsOfAllocatedElements) {
  auto msg = NewMsg();
  ASSERT_EQ(EmQ931InitMessage(EM_Q931_SETUP, msg.get(), 1, 0), 0u);
  void* form = nullptr;
  ASSERT_EQ(EmQ931AllocIE(EM_Q931_IE_CALLING_NUMBER, msg.get(), &form), 0u);
  // In Q.931 terms 0x89 is the extension bit, an unknown type of number (0) and the private
  // numbering plan (9).
  EXPECT_EQ(static_cast<EmQ931CallingNumber*>(form)->octet3, 0x89);
  ASSERT_EQ(EmQ931AllocIE(EM_Q931_IE_CALLED_NUMBER, msg.get(), &form), 0u);
  EXPECT_EQ(static_cast<EmQ931CalledNumber*>(form)->octet3, 0x89);
  ASSERT_EQ(EmQ931AllocIE(EM_Q931_IE_USER_USER, msg.get(), &form), 0u);
  // This length leaves out the discriminator and starts at 1, not 0, so a caller has to set it to
  // match the contents actually written.
  EXPECT_EQ(static_cast<EmQ931UserUser*>(form)->length, 1u);
  EXPECT_EQ(static_cast<EmQ931UserUser*>(form)->protocolDiscriminator, 0x05);
  ASSERT_EQ(EmQ931AllocIE(EM_Q931_IE_FACILITY, msg.get(), &form), 0u);
  // Facility elements are counted in a few bits of ieSet, next to other flags, so the byte is
  // masked and compared with a count of one shifted into place.
  EXPECT_EQ(msg->q931rec.ieSet[EM_Q931_FACILITY_COUNT_BYTE] & EM_Q931_FACILITY_COUNT_MASK,
            1 << EM_Q931_FACILITY_COUNT_SHIFT);
  ASSERT_EQ(EmQ931AllocIE(EM_Q931_IE_SENDING_COMPLETE, msg.get(), &form), 0u);
  // Sending complete is a flag without contents. A return code of 0 therefore does not promise a
  // form that can be dereferenced.
  EXPECT_EQ(form, nullptr);
}

// In the rows below the two codes differ only for an element that may be allocated but is not
// there yet. A refused element gives the same code both ways.
struct CodeCase {
  uint32_t type;
  uint8_t id;
  uint32_t alloc;  // EmQ931AllocIE on a fresh message of the type
  uint32_t get;    // EmQ931GetIE on it, before any allocation
};

TEST(Q931Message, AllocationAndLookupCodes) {
  const CodeCase cases[] = {
      {EM_Q931_SETUP, EM_Q931_IE_BEARER_CAP, 0, 0},  // present from EmQ931InitMessage
      {EM_Q931_SETUP, EM_Q931_IE_DISPLAY, 0, EM_Q931_E_IE_NOT_PRESENT},
      {EM_Q931_SETUP, EM_Q931_IE_CAUSE, EM_Q931_E_INVALID_PARAM, EM_Q931_E_INVALID_PARAM},
      {EM_Q931_SETUP, 0x18, EM_Q931_E_INVALID_PARAM, EM_Q931_E_INVALID_PARAM},  // known, not admitted
      {EM_Q931_SETUP, 0x0D, EM_Q931_E_IE_NOT_ALLOCATABLE, EM_Q931_E_IE_NOT_ALLOCATABLE},
      {EM_Q931_SETUP, 0x6D, EM_Q931_E_IE_NOT_ALLOCATABLE, EM_Q931_E_IE_NOT_ALLOCATABLE},
      {EM_Q931_SETUP, 0x71, EM_Q931_E_IE_NOT_ALLOCATABLE, EM_Q931_E_IE_NOT_ALLOCATABLE},
      {EM_Q931_SETUP, 0x7D, EM_Q931_E_IE_NOT_ALLOCATABLE, EM_Q931_E_IE_NOT_ALLOCATABLE},
      {EM_Q931_SETUP, 0x05, EM_Q931_E_UNKNOWN_IE, EM_Q931_E_UNKNOWN_IE},
      {EM_Q931_STATUS, EM_Q931_IE_CALL_STATE, 0, 0},
      {EM_Q931_STATUS_ENQUIRY, EM_Q931_IE_USER_USER, EM_Q931_E_INVALID_PARAM,
       EM_Q931_E_INVALID_PARAM},
      {EM_Q931_INFORMATION, EM_Q931_IE_SENDING_COMPLETE, 0, EM_Q931_E_IE_NOT_PRESENT},
  };
  for (const CodeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "type 0x" << std::hex << c.type << " element 0x" << int{c.id});
    auto msg = NewMsg();
    ASSERT_EQ(EmQ931InitMessage(c.type, msg.get(), 1, 0), 0u);
    void* form = nullptr;
    // The lookup has to come before the allocation, which would make the element present and
    // change the answer.
    EXPECT_EQ(EmQ931GetIE(c.id, msg.get(), &form), c.get);
    EXPECT_EQ(EmQ931AllocIE(c.id, msg.get(), &form), c.alloc);
  }
  auto msg = NewMsg();
  void* form = nullptr;
  EXPECT_EQ(EmQ931AllocIE(EM_Q931_IE_DISPLAY, nullptr, &form), EM_Q931_E_INVALID_PARAM);
  ASSERT_EQ(EmQ931InitMessage(EM_Q931_ALERTING, msg.get(), 1, 0), 0u);
  EXPECT_EQ(EmQ931AllocIE(EM_Q931_IE_DISPLAY, msg.get(), nullptr), EM_Q931_E_INVALID_PARAM);
  EXPECT_EQ(EmQ931GetIE(EM_Q931_IE_DISPLAY, msg.get(), nullptr), EM_Q931_E_INVALID_PARAM);
  // The type is written straight into the message, so that EmQ931AllocIE itself has to notice that
  // it is not supported.
  msg->msgType = 0x4D;  // no admission row
  EXPECT_EQ(EmQ931AllocIE(EM_Q931_IE_DISPLAY, msg.get(), &form), EM_Q931_E_INVALID_PARAM);
}

TEST(Q931Message, AdmissionTable) {
  // 128 is the first value that no longer fits a seven-bit message type. The three values after it
  // do fit but are not supported.
  EXPECT_FALSE(EmQ931IsValidMsg(128));
  EXPECT_FALSE(EmQ931IsValidMsg(0));
  EXPECT_FALSE(EmQ931IsValidMsg(0x0F));
  EXPECT_FALSE(EmQ931IsValidMsg(0x20));
  for (uint32_t type : {0x01u, 0x02u, 0x03u, 0x05u, 0x07u, 0x0Du, 0x5Au, 0x62u, 0x6Eu, 0x75u, 0x7Bu, 0x7Du})
    EXPECT_TRUE(EmQ931IsValidMsg(type)) << type;
  EXPECT_TRUE(EmQ931IsValidIE(EM_Q931_INFORMATION, EM_Q931_IE_DISPLAY));
  EXPECT_TRUE(EmQ931IsValidIE(EM_Q931_RELEASE_COMPLETE, EM_Q931_IE_FACILITY));
  EXPECT_FALSE(EmQ931IsValidIE(EM_Q931_RELEASE_COMPLETE, EM_Q931_IE_PROGRESS));
  EXPECT_TRUE(EmQ931IsValidIE(EM_Q931_SETUP, EM_Q931_IE_SENDING_COMPLETE));
  EXPECT_FALSE(EmQ931IsValidIE(EM_Q931_ALERTING, EM_Q931_IE_SENDING_COMPLETE));
  auto msg = NewMsg();
  EXPECT_EQ(EmQ931InitMessage(0x0F, msg.get(), 1, 0), EM_Q931_E_INVALID_PARAM);
  EXPECT_EQ(EmQ931InitMessage(EM_Q931_SETUP, nullptr, 1, 0), EM_Q931_E_INVALID_PARAM);
}

// Parse rows: mandatory and optional elements as the message tables say.
TEST(Q931Message, ParseRuleRows) {
  // This test creates no message, so it initialises the library itself instead of relying on an
  // earlier test having done so.
  EmQ931InitMsgLib();
  const EmQ931MsgInfoRow* rows = EmQ931GetMsgInfo();
  ASSERT_NE(rows, nullptr);
  int supported = 0;
  int mandatoryUserUser = 0;
  for (size_t r = 0; r < EM_Q931_MSG_INFO_ROWS; ++r) {
    // Rule 1 at this kind marks a row to skip. The rows that remain must number 12, as many as the
    // types accepted in AdmissionTable.
    if (EmQ931Rule(rows[r], static_cast<EmQ931IeKind>(47)) == 1) continue;
    ++supported;
    EXPECT_EQ(EmQ931Rule(rows[r], EM_Q931_KIND_SENDING_COMPLETE), EM_Q931_RULE_FLAG_ONLY);
    // The comparison adds 1 or 0 per row, so the total is the 12 supported types less the four
    // that do not require User-user.
    mandatoryUserUser += EmQ931Rule(rows[r], EM_Q931_KIND_USER_USER) == EM_Q931_RULE_MANDATORY;
  }
  EXPECT_EQ(supported, 12);
  EXPECT_EQ(mandatoryUserUser, 8);  // all but SETUP ACK, NOTIFY, STATUS ENQUIRY and STATUS
}

TEST(Q931Message, StorageFullLeavesTheElementAbsent) {
  auto msg = NewMsg();
  ASSERT_EQ(EmQ931InitMessage(EM_Q931_ALERTING, msg.get(), 1, 0), 0u);
  void* form = nullptr;
  ASSERT_EQ(EmQ931AllocIE(EM_Q931_IE_USER_USER, msg.get(), &form), 0u);
  const uint16_t used = msg->q931rec.used;
  // The element's fixed part already occupies some of the storage, so a request for its full size
  // cannot fit. The failure must leave used where it was.
  EXPECT_EQ(EmQ931AllocIEContents(EM_Q931_IE_USER_USER, msg.get(), EM_Q931_STORAGE_SIZE),
            EM_Q931_E_IE_STORAGE_FULL);
  EXPECT_EQ(msg->q931rec.used, used);
  // Zero and negative sizes succeed without reserving anything, so a caller need not treat empty
  // contents as a special case.
  EXPECT_EQ(EmQ931AllocIEContents(EM_Q931_IE_USER_USER, msg.get(), 0), 0u);
  EXPECT_EQ(EmQ931AllocIEContents(EM_Q931_IE_USER_USER, msg.get(), -5), 0u);
  EXPECT_EQ(msg->q931rec.used, used);
  // Display is not in this message at this point, and contents for it are refused as a bad
  // parameter, not for lack of space.
  EXPECT_EQ(EmQ931AllocIEContents(EM_Q931_IE_DISPLAY, msg.get(), 4), EM_Q931_E_INVALID_PARAM);
  // Fill all but a few octets, then a Display (84) no longer fits.
  ASSERT_EQ(EmQ931AllocIEContents(EM_Q931_IE_USER_USER, msg.get(), 2000), 0u);
  EXPECT_EQ(EmQ931AllocIE(EM_Q931_IE_DISPLAY, msg.get(), &form), EM_Q931_E_IE_STORAGE_FULL);
  EXPECT_EQ(EmQ931GetIE(EM_Q931_IE_DISPLAY, msg.get(), &form), EM_Q931_E_IE_NOT_PRESENT);
  // The shortage is reported through the return code alone; the flag in the record stays clear.
  EXPECT_EQ(msg->q931rec.ieSet[EM_Q931_FLAG_STORAGE_FULL.byte] & EM_Q931_FLAG_STORAGE_FULL.mask, 0);
  EXPECT_LE(msg->q931rec.used, EM_Q931_STORAGE_SIZE);
}

TEST(Q931Message, BuildNeverWritesPastTheBuffer) {
  auto msg = NewMsg();
  ASSERT_EQ(EmQ931InitMessage(EM_Q931_SETUP, msg.get(), 0x8001, 0), 0u);
  const std::string whole = Build(msg.get());
  // 20 hex digits are 10 octets, so the sizes 0 to 9 tried in the loop are all too small.
  ASSERT_EQ(whole.size(), 20u);
  for (int size = 0; size < 10; ++size) {
    // The buffer really has 16 octets while the encoder is told fewer. A small overrun thus lands
    // in memory that the test owns, where it shows as a changed 0xEE.
    std::vector<uint8_t> buffer(16, 0xEE);
    int length = size;
    EXPECT_EQ(EmQ931BuildMessage(msg.get(), buffer.data(), &length), EM_Q931_E_INVALID_PARAM);
    // length is both input and output: the room available going in, the octets written coming out.
    // A refused call must leave it as it was.
    EXPECT_EQ(length, size);
    for (size_t i = static_cast<size_t>(size); i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 0xEE);
  }
  std::vector<uint8_t> buffer(10);
  int length = 10;
  ASSERT_EQ(EmQ931BuildMessage(msg.get(), buffer.data(), &length), 0u);
  EXPECT_EQ(length, 10);
  EXPECT_EQ(EmQ931BuildMessage(msg.get(), nullptr, &length), EM_Q931_E_INVALID_PARAM);
  EXPECT_EQ(EmQ931BuildMessage(msg.get(), buffer.data(), nullptr), EM_Q931_E_INVALID_PARAM);
  EXPECT_EQ(EmQ931BuildMessage(nullptr, buffer.data(), &length), EM_Q931_E_INVALID_PARAM);
}

TEST(Q931Message, CallReferenceOfOtherLengths) {
  auto msg = NewMsg();
  ASSERT_EQ(EmQ931InitMessage(EM_Q931_STATUS_ENQUIRY, msg.get(), 0x8005, 0), 0u);
  msg->q931rec.crvLength = 1;
  // With a one-octet reference the direction flag moves from bit 15 to bit 7, so 0x8005 becomes
  // 85: flag 80 plus value 5.
  EXPECT_EQ(Build(msg.get()), "08018575");
  msg->q931rec.crvLength = 0;
  EXPECT_EQ(Build(msg.get()), "080075");
  msg->q931rec.crvLength = 3;
  EXPECT_EQ(Build(msg.get()), "error 0xc4020002");
}

TEST(Q931Message, OnlyKnownHeadersAreEncoded) {
  auto msg = NewMsg();
  ASSERT_EQ(EmQ931InitMessage(EM_Q931_STATUS_ENQUIRY, msg.get(), 1, 0), 0u);
  // The header holds the discriminator in its high octet and the type in its low one.
  // EmQ931IsValidMsg refuses 0x20, yet it is encoded here, so the encoder does not go by that
  // check.
  msg->q931rec.header = 0x0820;  // USER INFORMATION
  EXPECT_EQ(Build(msg.get()), "0802000120");
  msg->q931rec.header = 0x084D;  // RELEASE
  EXPECT_EQ(Build(msg.get()), "error 0xc4020002");
  // Type 05 is supported, but the high octet is 03 and not the Q.931 discriminator 08.
  msg->q931rec.header = 0x0305;
  EXPECT_EQ(Build(msg.get()), "error 0xc4020002");
}

// Lengths and counts that a caller wrote into a decoded form are bounded by
// the storage when encoded.
TEST(Q931Message, CallerLengthsAreBoundedByTheStorage) {
  auto msg = NewMsg();
  ASSERT_EQ(EmQ931InitMessage(EM_Q931_ALERTING, msg.get(), 1, 0), 0u);
  void* form = nullptr;
  ASSERT_EQ(EmQ931AllocIE(EM_Q931_IE_USER_USER, msg.get(), &form), 0u);
  EmQ931SetIEFlag(msg.get(), EM_Q931_IE_USER_USER);
  static_cast<EmQ931UserUser*>(form)->length = 5000;
  // The output buffer is larger than the claimed 5000 octets, so the refusal must come from the
  // bound on the storage and not from lack of room in the buffer.
  EXPECT_EQ(Build(msg.get(), 8000), "error 0xc4020002");
  static_cast<EmQ931UserUser*>(form)->length = 2;
  EmQ931UserUserContents(static_cast<EmQ931UserUser*>(form))[0] = 0x11;
  EmQ931UserUserContents(static_cast<EmQ931UserUser*>(form))[1] = 0x22;
  // The length 00 03 on the wire is the discriminator 05 plus the two contents octets.
  EXPECT_EQ(Build(msg.get()), "08020001017e0003051122");
  ASSERT_EQ(EmQ931AllocIE(EM_Q931_IE_KEYPAD, msg.get(), &form), EM_Q931_E_INVALID_PARAM);
  ASSERT_EQ(EmQ931AllocIE(EM_Q931_IE_DISPLAY, msg.get(), &form), 0u);
  EmQ931Display* display = static_cast<EmQ931Display*>(form);
  // With no terminator in the array, the encoder has to stop at the field's limit instead of
  // searching on for a NUL.
  std::memset(display->text, 'D', sizeof display->text);  // no NUL
  EmQ931SetIEFlag(msg.get(), EM_Q931_IE_DISPLAY);
  const std::string built = Build(msg.get());
  // The first 10 hex digits are the five header octets, so the next four are the Display's
  // identifier 28 and its length 0x50. It precedes User-user although it was allocated later,
  // because the encoder sets the element order.
  EXPECT_EQ(built.substr(10, 4), "2850");  // 80 characters at most
}

}  // namespace

/*
 * Checks the SMS packet layer from single bits up to whole messages: septet packing, the GSM 7-bit
 * alphabet, streams read and written, user data headers, and a received segment put into the file
 * store. The fixture gives each test a fresh engine heap and afterwards expects no block left in
 * it, so a test has to free the streams, packets and file data it was given. Expected values are
 * written out as octets, which makes the tests a description of the wire layout too. Tests that
 * use the store end with FS_Reset, because the fixture does not reset it.
 */
#include "libtessan/Sms/tsnsmslib/ems/packet/sms_packet.h"

#include <gtest/gtest.h>

#include <vector>

#include "libtessan/Sms/tsnsmslib/ems/packet/gsm7.h"
#include "libtessan/Sms/tsnsmslib/heap/mem_mgr.h"
#include "libtessan/Sms/tsnsmslib/heap/tsn_device.h"
#include "libtessan/Sms/tsnsmslib/store/fs_store.h"

namespace {

using Bytes = std::vector<uint8_t>;

alignas(8) uint8_t gArea[16384];

class SmsPacket : public ::testing::Test {
 protected:
  // Initialising again empties the heap, which also undoes the 24-octet heap that one test leaves
  // behind.
  void SetUp() override { ASSERT_EQ(MemMgr_Initialise(gArea, sizeof gArea), 1); }
  void TearDown() override {
    EXPECT_EQ(MemMgr_BlockCount(), 0);
    // Empty operations replace those a test installed, so the next test does not get its message
    // reference from them.
    tsn_InstallDeviceOps(TsnDeviceOps{});
  }
};

// In these cases 1 stands for the 7-bit alphabet, 2 for UCS-2, 3 for 8-bit data and 0 for a coding
// that is not taken. In the general groups bits 2 and 3 choose: 0x19 has 10 there and gives 2,
// while 0x0C has the reserved 11 and gives 0. In the 0xF0 group bit 2 alone chooses between 1 and
// 3.
TEST_F(SmsPacket, DataCodingClasses) {
  const std::pair<uint8_t, uint8_t> cases[] = {{0x00, 1}, {0x04, 3}, {0x08, 2}, {0x0C, 0}, {0xC0, 0},
                                               {0xCF, 0}, {0xD0, 1}, {0xDF, 1}, {0xE5, 2}, {0xF4, 3},
                                               {0xF0, 1}, {0x11, 1}, {0x19, 2}, {0x7C, 0}, {0x80, 0}};
  for (const auto& [dcs, coding] : cases) EXPECT_EQ(DecodeDCS(dcs), coding) << int{dcs};
}

TEST_F(SmsPacket, SeptetsAfterAHeader) {
  const uint16_t abc[3] = {'a', 'b', 'c'};
  // The octets start out non-zero to show two things: the fill bit is cleared, not just skipped,
  // and the fourth octet stays as it was.
  uint8_t octets[4] = {0xFF, 0xFF, 0xFF, 0xEE};
  // A 6-octet header ends at bit 48 and the next septet boundary is bit 49, so 1 fill bit and 21
  // bits of text make 22, which take 3 octets.
  EXPECT_EQ(PackSevenBitsToEight(octets, abc, 6, 3), 22);
  EXPECT_EQ(NumBytesForNumSeptets(3, 6), 3);
  EXPECT_EQ(octets[0], 0xC2);  // one fill bit, then 'a'
  EXPECT_EQ(octets[3], 0xEE);
  uint16_t back[3];
  uint16_t* out = back;
  EXPECT_EQ(UnPack7BitToUCS2(octets, &out, 6, 3), 3);
  EXPECT_EQ(out, back + 3);
  EXPECT_EQ(back[2], 'c');
  // 140 octets hold 1120 bits, exactly 160 septets. One septet more needs 1127 bits and so a 141st
  // octet.
  EXPECT_EQ(NumSeptetsInNumBytes(140), 160);
  EXPECT_EQ(NumBytesForNumSeptets(160, 0), 140);
  EXPECT_EQ(NumBytesForNumSeptets(161, 0), 141);
}

TEST_F(SmsPacket, EscapesAndTheSpecialCodes) {
  const uint16_t bracket[1] = {'['};
  // A bracket is in the extension table and costs two septets, the escape 0x1B and then 0x3C.
  EXPECT_EQ(FindSeptetsInText(bracket, 1), 2);
  uint8_t octets[2] = {};
  EXPECT_EQ(PackSevenBitsToEight(octets, bracket, 0, 1), 14);
  EXPECT_EQ(utilGetBits(octets, 0, 7), 0x1B);
  EXPECT_EQ(utilGetBits(octets, 7, 7), 0x3C);
  uint8_t escape = 0;
  // The escape itself yields no character: 0xFFFF tells the caller to go on, and the state in
  // escape changes how the next code is read. A second escape gives a space and ends that state.
  EXPECT_EQ(GetGSM7Char(0x1B, &escape), 0xFFFF);
  EXPECT_EQ(GetGSM7Char(0x1B, &escape), ' ');
  EXPECT_EQ(escape, 0);
  EXPECT_EQ(GetGSM7Char(0x1B, &escape), 0xFFFF);
  // 0x41 has no entry in the extension table, so after an escape it falls back to the basic one.
  EXPECT_EQ(GetGSM7Char(0x41, &escape), 'A');
  EXPECT_EQ(GetGSM7Char(0x09, &escape), 0x00E7);
  uint8_t code = 0;
  // Both cedillas encode to 0x09, but decoding gives the small one, so a capital does not survive
  // the round trip.
  for (uint16_t cedilla : {0x00E7, 0x00C7}) {
    EXPECT_EQ(IsGSM7Char(cedilla, &escape, &code), 1);
    EXPECT_EQ(code, 0x09);
  }
  code = 0x55;
  EXPECT_EQ(IsGSM7Char('`', &escape, &code), 0);
  EXPECT_EQ(code, 0x55);
  EXPECT_EQ(IsTextGSM7(nullptr, 0), 1);
  const uint16_t tab[2] = {'a', '\t'};
  // A tab is not in the alphabet, yet the septet count still includes it. Callers need IsTextGSM7
  // to learn whether the text fits the alphabet.
  EXPECT_EQ(IsTextGSM7(tab, 2), 0);
  EXPECT_EQ(FindSeptetsInText(tab, 2), 2);
}

TEST_F(SmsPacket, BitFieldsTouchOnlyTheirOctets) {
  uint8_t data[2] = {0x00, 0xAA};
  // Arguments are the bit offset, the width and the value, with bit 0 the lowest bit of the first
  // octet. Five ones from bit 3 give 0xF8.
  utilSetBits(data, 3, 5, 0x1F);
  EXPECT_EQ(data[0], 0xF8);
  EXPECT_EQ(data[1], 0xAA);
  // This field crosses the octet boundary: it clears bits 6 and 7 of the first octet and bits 0
  // and 1 of the second, so 0xF8 becomes 0x38 and 0xAA becomes 0xA8.
  utilSetBits(data, 6, 4, 0x0);
  EXPECT_EQ(data[0], 0x38);
  EXPECT_EQ(data[1], 0xA8);
  // The low half comes from the upper nibble of 0x38 and the high half from the lower nibble of
  // 0xA8.
  EXPECT_EQ(utilGetBits(data, 4, 8), 0x83);
  // A field inside the last octet reads nothing after it.
  const uint8_t last[1] = {0x80};
  EXPECT_EQ(utilGetBits(last, 1, 7), 0x40);
}

// A deliver: originating address 5 digits, DCS, time stamp and user data.
Bytes Deliver(uint8_t typeOfAddress, uint8_t dcs, uint8_t udl, size_t octets) {
  // Sixteen octets precede the user data. The length octet and the real number of octets are
  // separate arguments so that a case can make them disagree.
  Bytes tpdu = {0x04, 0x05, typeOfAddress, 0x21, 0x43, 0xF5, 0x00, dcs, 1, 2, 3, 4, 5, 6, 7, udl};
  tpdu.resize(tpdu.size() + octets, 0x41);
  return tpdu;
}

struct StreamCase {
  const char* name;
  Bytes stream;
  int hasServiceCentre;
  EngineResult result;
};

TEST_F(SmsPacket, StreamsCheckedAgainstTheirLength) {
  // The leading 3 counts the type octet and two octets of digits, not itself.
  Bytes withCentre = {0x03, 0x91, 0x44, 0x21};
  const Bytes deliver = Deliver(0x81, 0x00, 160, 140);
  withCentre.insert(withCentre.end(), deliver.begin(), deliver.end());
  Bytes cut = deliver;
  cut.pop_back();
  // 0x09 announces a validity period in the enhanced format, which takes seven octets, but the
  // stream ends one octet after the data coding.
  Bytes submitVpEnhanced = {0x09, 0x00, 0x00, 0x81, 0x00, 0x00, 0x00};
  // 0x11 announces a single validity octet, here 0xAA. An address of no digits still has its type
  // octet.
  Bytes submitVpOne = {0x11, 0x07, 0x00, 0x81, 0x00, 0x00, 0xAA, 0x01, 0x41};
  const StreamCase cases[] = {
      {"160 septets", deliver, 0, kEngineOk},
      {"with its service centre", withCentre, 1, kEngineOk},
      {"161 septets", Deliver(0x81, 0x00, 161, 141), 0, kEngineMalformedTpdu},
      {"141 UCS-2 octets", Deliver(0x81, 0x08, 141, 141), 0, kEngineMalformedTpdu},
      {"type of address without bit 7", Deliver(0x01, 0x00, 1, 1), 0, kEngineMalformedTpdu},
      {"user data cut", cut, 0, kEngineMalformedTpdu},
      {"time stamp cut", Bytes(deliver.begin(), deliver.begin() + 10), 0, kEngineMalformedTpdu},
      {"21 digits", {0x04, 21, 0x81}, 0, kEngineMalformedTpdu},
      {"empty", {}, 0, kEngineMalformedTpdu},
      {"service centre longer than the stream", {0x09, 0x91, 0x44}, 1, kEngineMalformedTpdu},
      {"service centre above 10", Bytes(20, 0x0B), 1, kEngineMalformedTpdu},
      {"enhanced validity", submitVpEnhanced, 0, kEngineMalformedTpdu},
      {"one validity octet", submitVpOne, 0, kEngineOk},
  };
  // A fresh packet for each case keeps one parse from showing through in the next.
  for (const StreamCase& c : cases) {
    SMS_PACKET packet{};
    EXPECT_EQ(BytestreamToSms(c.stream.data(), static_cast<uint16_t>(c.stream.size()), c.hasServiceCentre, &packet),
              c.result)
        << c.name;
  }
  SMS_PACKET packet{};
  ASSERT_EQ(BytestreamToSms(withCentre.data(), static_cast<uint16_t>(withCentre.size()), 1, &packet), kEngineOk);
  EXPECT_EQ(packet.record.smscLength, 3);
  EXPECT_EQ(packet.record.smscDigits[1], 0x21);
  // The last time stamp octet is 7 only if the service centre, address and data coding before it
  // were stepped over correctly.
  EXPECT_EQ(packet.record.validityOrTimeStamp[6], 7);
  EXPECT_EQ(packet.record.userDataLength, 160);
}

TEST_F(SmsPacket, StreamsWrittenAndReadBack) {
  SMS_PACKET submit{};
  InitialiseSMS_PACKET(&submit);
  // The 10 format puts one validity octet between the data coding and the user data length, the
  // 0x00 after 0x08 in the expected stream.
  submit.record.firstOctet = 0x11;  // TP-VPF 10
  submit.record.dataCoding = 0x08;
  submit.record.addressLength = 3;
  submit.record.addressDigits[0] = 0x21;
  submit.record.addressDigits[1] = 0xF3;
  submit.record.userDataLength = 4;
  submit.record.userData[1] = 'h';
  submit.record.userData[3] = 'i';
  uint8_t* stream = nullptr;
  uint8_t length = 0;
  ASSERT_EQ(SmsToBytestream(&submit, 0, &stream, &length), kEngineOk);
  // The flag 0 leaves out the service centre, so the stream starts with the first octet. The user
  // data length counts octets here, because the coding is UCS-2.
  const Bytes expected = {0x11, 0x00, 0x03, 0x81, 0x21, 0xF3, 0x00, 0x08, 0x00, 0x04, 0x00, 'h', 0x00, 'i'};
  EXPECT_EQ(Bytes(stream, stream + length), expected);
  SMS_PACKET back{};
  EXPECT_EQ(BytestreamToSms(stream, length, 0, &back), kEngineOk);
  EXPECT_EQ(back.record.userData[3], 'i');
  MemMgr_Deallocate(stream);

  for (const auto& [vpf, octets] : std::vector<std::pair<uint8_t, int>>{{0x00, 0}, {0x08, 7}, {0x18, 7}}) {
    submit.record.firstOctet = static_cast<uint8_t>(0x01 | vpf);
    ASSERT_EQ(SmsToBytestream(&submit, 0, &stream, &length), kEngineOk);
    // The 14 expected octets include one of validity. Without it 13 remain, to which the format
    // adds 0 or 7.
    EXPECT_EQ(length, expected.size() - 1 + octets);
    MemMgr_Deallocate(stream);
  }

  // One field at a time goes past its limit and is then put back, so each refusal has a single
  // cause.
  submit.record.smscLength = 10;
  EXPECT_EQ(SmsToBytestream(&submit, 1, &stream, &length), kEngineMalformedTpdu);
  // The pointer still held the block freed in the loop, so null here shows that a refused call
  // resets it.
  EXPECT_EQ(stream, nullptr);
  submit.record.smscLength = 0;
  submit.record.addressLength = 21;
  EXPECT_EQ(SmsToBytestream(&submit, 1, &stream, &length), kEngineMalformedTpdu);
  submit.record.addressLength = 3;
  submit.record.userDataLength = 141;
  EXPECT_EQ(SmsToBytestream(&submit, 1, &stream, &length), kEngineMalformedTpdu);
  submit.record.userDataLength = 4;
  // A full heap.
  ASSERT_EQ(MemMgr_Initialise(gArea, 24), 1);
  // The record is valid again, so this refusal comes from the allocation and not from the field
  // checks.
  EXPECT_EQ(SmsToBytestream(&submit, 1, &stream, &length), kEngineOutOfMemory);
}

TEST_F(SmsPacket, NewPacketsTakeTheDeviceReference) {
  TsnDeviceOps ops;
  ops.DeviceGetNextMsgRef = []() -> uint8_t { return 0x5A; };
  tsn_InstallDeviceOps(ops);
  SMS_PACKET packet{};
  SMS_PACKET other{};
  // A packet may already be linked into a list when it is initialised, so its next pointer has to
  // survive.
  packet.next = &other;
  InitialiseSMS_PACKET(&packet);
  EXPECT_EQ(packet.record.messageReference, 0x5A);
  EXPECT_EQ(packet.record.dataCoding, 0x19);
  EXPECT_EQ(packet.record.smscType, 0x81);
  EXPECT_EQ(packet.record.firstOctet, 0x01);
  EXPECT_EQ(packet.next, &other);
}

TEST_F(SmsPacket, HeaderWalkAndConcatenation) {
  // Headers are passed without their length octet. This element has identifier 0, length 3,
  // reference 7, and is part 1 of 2.
  const Bytes concat8 = {0x00, 0x03, 0x07, 0x02, 0x01};
  // An unrelated element of one octet comes first and must be stepped over by its length to reach
  // the 16-bit reference 0x1234, part 2 of 3.
  const Bytes concat16 = {0x24, 0x01, 0x00, 0x08, 0x04, 0x12, 0x34, 0x03, 0x02};
  EXPECT_EQ(UDHIEICheck(concat8.data(), 5), kEngineOk);
  EXPECT_EQ(UDHIEICheck(concat16.data(), 9), kEngineOk);
  EXPECT_EQ(UDHIEICheck(nullptr, 0), kEngineOk);
  // The element claims three octets but two are left. The cases below are an element of length 0
  // and an identifier with no length octet.
  EXPECT_EQ(UDHIEICheck(concat8.data(), 4), kEngineMalformedTpdu);
  const Bytes zeroLength = {0x00, 0x00};
  EXPECT_EQ(UDHIEICheck(zeroLength.data(), 2), kEngineMalformedTpdu);
  EXPECT_EQ(UDHIEICheck(concat8.data(), 1), kEngineMalformedTpdu);
  ConcatInfo info{};
  GetConcatInfo(concat8.data(), 5, &info);
  EXPECT_EQ(info.kind, 2);
  EXPECT_EQ(info.reference, 7);
  EXPECT_EQ(info.parts, 2);
  EXPECT_EQ(info.part, 1);
  GetConcatInfo(concat16.data(), 9, &info);
  EXPECT_EQ(info.reference, 0x1234);
  EXPECT_EQ(info.part, 2);
  GetConcatInfo(concat8.data(), 4, &info);
  // Kind 1 is a message on its own and 2 a part of several. The info still held the previous
  // result, so this also shows that it is reset.
  EXPECT_EQ(info.kind, 1);
  // An element with no segments or a segment number outside 1 to the count
  // is ignored; an earlier good element still counts.
  const Bytes bad[] = {{0x00, 0x03, 0x07, 0x00, 0x00},
                       {0x00, 0x03, 0x07, 0x02, 0x00},
                       {0x00, 0x03, 0x07, 0x02, 0x03},
                       {0x08, 0x04, 0x12, 0x34, 0x02, 0x00},
                       {0x08, 0x04, 0x12, 0x34, 0x02, 0x05}};
  for (const Bytes& element : bad) {
    GetConcatInfo(element.data(), static_cast<uint16_t>(element.size()), &info);
    EXPECT_EQ(info.kind, 1) << int{element[3]} << " " << int{element.back()};
    Bytes after = concat8;
    after.insert(after.end(), element.begin(), element.end());
    GetConcatInfo(after.data(), static_cast<uint16_t>(after.size()), &info);
    EXPECT_EQ(info.kind, 2);
    EXPECT_EQ(info.reference, 7);
  }
}

TEST_F(SmsPacket, StoringAReceivedSegment) {
  Bytes segment = Deliver(0x81, 0x04, 7, 7);
  segment[0] |= kSmsFirstOctetUdhi;
  const Bytes header = {0x05, 0x00, 0x03, 0x07, 0x02, 0x01};
  // The user data is the last 7 octets: the 6 of the header and one octet of content. With 8-bit
  // coding the length 7 counts octets.
  std::copy(header.begin(), header.end(), segment.end() - 7);
  // The pair points into the segment's own buffer, so the later changes to its octets reach the
  // store call. Resizing the vector would break that.
  SmsStreamPair streams{nullptr, 0, segment.data(), static_cast<uint16_t>(segment.size())};
  // Without a store image the store refuses it as damaged.
  FS_Reset();
  EXPECT_EQ(PDU_ASM_StoreSMSPacket(&streams, 1), kEngineStoreChecksum);
  // A data area smaller than one record is full.
  alignas(4) static uint8_t small[kFsDataStart + 100];
  ASSERT_EQ(FS_Initialise(small, sizeof small, 0), kEngineStoreStarted);
  FS_ReadFlash();
  FS_Blank();
  EXPECT_EQ(PDU_ASM_StoreSMSPacket(&streams, 1), kEngineStoreFull);
  // Stored as part 1 of 2 of message 7, in the inbox.
  alignas(4) static uint8_t image[kFsDataStart + 1024];
  ASSERT_EQ(FS_Initialise(image, sizeof image, 0), kEngineStoreStarted);
  FS_ReadFlash();
  FS_Blank();
  ASSERT_EQ(PDU_ASM_StoreSMSPacket(&streams, 1), kEngineOk);
  FileInfo info{};
  info.kind = kFsKindSmsSegment;
  info.reference = 7;
  info.id = 7;
  info.part = 1;
  info.parts = 2;
  ASSERT_EQ(FS_RetrieveFile(&info), kEngineOk);
  ASSERT_EQ(info.length, sizeof(TsnSmsRecord));
  // A deliver has no message reference of its own; the stored record carries the one from the
  // concatenation element.
  EXPECT_EQ(reinterpret_cast<const TsnSmsRecord*>(info.data)->messageReference, 7);
  // The retrieved data is a heap block that the caller has to free.
  MemMgr_Deallocate(info.data);
  segment[segment.size() - 6] = 0x00;  // element 0 of length 0
  segment[segment.size() - 5] = 0x00;
  EXPECT_EQ(PDU_ASM_StoreSMSPacket(&streams, 1), kEngineBadUserDataHeader);
  // A length octet of 7 makes the header 8 octets long, while the user data has 7.
  segment[segment.size() - 7] = 0x07;  // a header longer than the user data
  EXPECT_EQ(PDU_ASM_StoreSMSPacket(&streams, 1), kEngineBadUserDataHeader);
  // Five octets end inside the address, so parsing fails before the header is looked at.
  streams.tpduLength = 5;
  EXPECT_EQ(PDU_ASM_StoreSMSPacket(&streams, 1), kEngineMalformedTpdu);
  FS_Reset();
}

TEST_F(SmsPacket, SmallUtilities) {
  uint32_t value = 0;
  EXPECT_EQ(GetASCDecItem(reinterpret_cast<const uint8_t*>("1234"), 4, &value), kEngineOk);
  EXPECT_EQ(value, 1234u);
  EXPECT_EQ(GetASCDecItem(reinterpret_cast<const uint8_t*>("12a4"), 4, &value), kEngineNumberConversion);
  // Conversion stops at the first character that is not a digit and leaves the value read so far.
  EXPECT_EQ(value, 12u);
  // The count covers the length octet, the type octet and the digits at two an octet: 5 digits
  // give 1 + 1 + 3, and 20 give 1 + 1 + 10.
  EXPECT_EQ(AddressByteCopyLen(5), 5);
  EXPECT_EQ(AddressByteCopyLen(20), 12);
  EXPECT_EQ(swapNibbles(0x21), 0x12);
  auto* first = static_cast<SMS_PACKET*>(MemMgr_Allocate(sizeof(SMS_PACKET)));
  auto* second = static_cast<SMS_PACKET*>(MemMgr_Allocate(sizeof(SMS_PACKET)));
  first->next = second;
  second->next = nullptr;
  // Frees the whole chain from its first packet; the block count in TearDown would show one left
  // over.
  FreeSMS_PACKET_LIST(first);
}

}  // namespace

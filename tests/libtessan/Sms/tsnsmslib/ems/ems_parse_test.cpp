/*
 * Feeds hand-built segments to the parser and checks the joined text, the elements with their
 * positions, and the result codes. Segment7 and Segment8 wrap a header in a packet, and the small
 * byte helpers compose that header from elements. The fixture's Parse clears the previous result
 * in the global gHeadTOp and leaves head pointing at the new one, which Tags then lists. The lists
 * are read in positioned form, one text with elements placed in it, as TagManager_PostParse is not
 * called here. The last test assembles a message from segments kept in the file store.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "libtessan/Sms/tsnsmslib/ems/ems_parser.h"
#include "libtessan/Sms/tsnsmslib/ems/ems_tagedit.h"
#include "libtessan/Sms/tsnsmslib/ems/packet/gsm7.h"
#include "libtessan/Sms/tsnsmslib/ems/packet/sms_packet.h"
#include "libtessan/Sms/tsnsmslib/heap/mem_mgr.h"
#include "libtessan/Sms/tsnsmslib/heap/tsn_device.h"
#include "libtessan/Sms/tsnsmslib/store/fs_store.h"
#include "libtessan/Sms/tsnsmslib/store/lzss.h"
#include "tests/libtessan/Sms/tsnsmslib/ems/ems_test_util.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A GSM 7-bit segment: the header elements, then `text`.
SMS_PACKET Segment7(const Bytes& header, const std::string& text) {
  SMS_PACKET p{};
  // PackSevenBitsToEight reads 16-bit units, so the characters are widened one by one without any
  // alphabet mapping.
  std::u16string u(text.begin(), text.end());
  uint32_t h = 0;
  // Without a header the text starts at octet 0 and the 0x40 bit stays clear; with one, h counts
  // the elements and the length octet before them.
  if (!header.empty()) {
    p.record.firstOctet = 0x41;
    p.record.userData[0] = uint8_t(header.size());
    std::memcpy(p.record.userData + 1, header.data(), header.size());
    h = uint32_t(header.size()) + 1;
  } else {
    p.record.firstOctet = 0x01;
  }
  // The packer needs the header size to start the text on a septet boundary after the header.
  uint32_t bits = PackSevenBitsToEight(p.record.userData + h, reinterpret_cast<const uint16_t*>(u.data()),
                                       uint16_t(h), uint16_t(u.size()));
  // The length counts septets from the start of the header, rounded up. After a 6-octet header,
  // 153 characters fill the segment: 48 + 1 + 1071 = 1120 bits, 160 septets.
  p.record.userDataLength = uint8_t((bits + 8 * h + 6) / 7);
  p.record.dataCoding = 0x00;
  return p;
}

// An 8-bit segment of header elements only.
SMS_PACKET Segment8(const Bytes& header) {
  SMS_PACKET p{};
  p.record.firstOctet = 0x41;
  p.record.dataCoding = 0x04;
  p.record.userData[0] = uint8_t(header.size());
  // An empty vector may give a null pointer, which memcpy must not receive even for zero octets.
  if (!header.empty()) std::memcpy(p.record.userData + 1, header.data(), header.size());
  // In 8-bit coding the length counts octets: the elements and the length octet in front.
  p.record.userDataLength = uint8_t(header.size() + 1);
  return p;
}

// Element 0 with three octets: reference, total and sequence. The fixed reference makes the
// segments of a test belong to one message.
Bytes Concat(uint8_t total, uint8_t seq) { return {0, 3, 0x42, total, seq}; }

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Values wrap at 256: Ramp(300, 7) reaches 255 at index 248 and goes on with 0. A lost or shifted
// octet then shows in the comparison.
Bytes Ramp(uint32_t n, uint8_t from) {
  Bytes b(n);
  for (uint32_t i = 0; i < n; ++i) b[i] = uint8_t(from + i);
  return b;
}

class EmsParse : public EmsHeapTest {
 protected:
  void TearDown() override {
    DestroyEMSTagOps(&gHeadTOp);
    EmsHeapTest::TearDown();
  }
  // A null pointer in the vector stands for a segment that has not arrived. The former result is
  // destroyed first, so tags from an earlier call of Tags must not be used after this.
  uint32_t Parse(std::vector<SMS_PACKET*> segs) {
    DestroyEMSTagOps(&gHeadTOp);
    head = &gHeadTOp;
    return EMSParser_ParseFromPDUArray(segs.data(), uint8_t(segs.size()), &head);
  }
  // Needs a Parse before it, since head is null until then.
  std::vector<TInfo*> Tags() const {
    std::vector<TInfo*> out;
    for (TInfo* t = head->first; t; t = t->next) out.push_back(t);
    return out;
  }
  TagQueue* head = nullptr;
};

TEST_F(EmsParse, PositionsOfLaterSegmentsFollowTheJoinedText) {
  SMS_PACKET a = Segment7(Concat(2, 1), std::string(153, 'a'));
  // Length 33 is one position octet and 32 octets of bitmap. Position 10 counts within this
  // segment, so in the joined text it becomes 153 + 10 = 163.
  SMS_PACKET b = Segment7(Concat(2, 2) + Bytes{17, 33, 10} + Ramp(32, 1), std::string(100, 'b'));
  ASSERT_EQ(a.record.userDataLength, 160);
  ASSERT_EQ(Parse({&a, &b}), 0u);
  EXPECT_EQ(head->textLength, 153 + 100);
  EXPECT_EQ(TextOf(head), std::string(153, 'a') + std::string(100, 'b'));
  auto t = Tags();
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0]->position, 163);
  EXPECT_EQ(t[0]->baseType, kEmsBasePicture);
  EXPECT_EQ(std::memcmp(t[0]->media.data, Ramp(32, 1).data(), 32), 0);
}

// Global so that the captureless trace callback can reach it.
std::vector<std::string> g_trace;

// The parser traces each element it took, in list order, through the
// device's trace, in the order of their places; an element it dropped
// is not listed.
TEST_F(EmsParse, EachParsedElementIsTraced) {
  TsnDeviceOps ops;
  ops.DeviceTrace = [](const char* line) { g_trace.emplace_back(line); };
  tsn_InstallDeviceOps(ops);
  g_trace.clear();
  const std::string tune = "BEGIN:IMELODY\r\nMELODY:c4\r\nEND:IMELODY\r\n";
  // The length covers the position octet and the tune. Position 4 lies past the two characters of
  // the second segment but still counts from its start: 7 + 4 = 11.
  Bytes sound{12, uint8_t(1 + tune.size()), 4};
  sound.insert(sound.end(), tune.begin(), tune.end());
  // The picture at 2 is sent before the sound at 1, so the expected trace shows the order of
  // places, not of arrival.
  SMS_PACKET a = Segment7(Concat(2, 1) + Bytes{10, 3, 0, 4, 0x10} + Bytes{17, 33, 2} + Ramp(32, 1) + Bytes{11, 2, 1, 3},
                          "Home hi");
  // The second segment: a user sound, a predefined animation and a
  // predefined sound element of a wrong length.
  SMS_PACKET b = Segment7(Concat(2, 2) + sound + Bytes{13, 2, 0, 7} + Bytes{11, 3, 0, 1, 2}, "yo");
  ASSERT_EQ(Parse({&a, &b}), 0u);
  // Puts the default operations back, so that later tests do not write into g_trace.
  tsn_InstallDeviceOps(TsnDeviceOps{});
  // Six elements besides the concatenation are sent and five are listed; the predefined sound with
  // three octets is dropped without failing the message. The second segment's places are moved by
  // the 7 characters of the first.
  EXPECT_EQ(g_trace, (std::vector<std::string>{
                         "EMS parsed: segments=2 elements=5",
                         "EMS element: iei=0x0A kind=text format at=0 length=4 format=0x10",
                         "EMS element: iei=0x0B kind=predefined sound at=1 number=3",
                         "EMS element: iei=0x11 kind=picture at=2 size=16x16 frames=1",
                         "EMS element: iei=0x0D kind=predefined animation at=7 number=7",
                         "EMS element: iei=0x0C kind=user sound at=11 bytes=" + std::to_string(tune.size()),
                         "EMS text: length=9",
                     }));
}

// Seven octets, with length and position high octet first. The length counts what follows these
// octets: 66 for a 16 x 16 grey bitmap, two size octets and 64 of pixels.
Bytes ObjectHeader(uint8_t ref, uint16_t length, uint8_t control, uint8_t type, uint16_t pos) {
  return {ref, uint8_t(length >> 8), uint8_t(length), control, type, uint8_t(pos >> 8), uint8_t(pos)};
}

TEST_F(EmsParse, ExtendedObjectInPiecesIsJoinedOrDroppedWhenAPieceIsMissing) {
  // A 300-octet vCard in three segments.
  Bytes card = Ramp(300, 7);
  // Only the first piece carries the object header. The later ones are bare data, joined in
  // segment order: 120 + 120 + 60 = 300. Pieces of 120 keep each segment within 140 octets.
  Bytes first = Bytes{20, uint8_t(7 + 120)} + ObjectHeader(0, 300, 0, kEoVCard, 2) + Bytes(card.begin(), card.begin() + 120);
  Bytes second = Bytes{20, 120} + Bytes(card.begin() + 120, card.begin() + 240);
  Bytes third = Bytes{20, 60} + Bytes(card.begin() + 240, card.end());
  SMS_PACKET s1 = Segment8(Concat(3, 1) + first);
  SMS_PACKET s2 = Segment8(Concat(3, 2) + second);
  SMS_PACKET s3 = Segment8(Concat(3, 3) + third);
  ASSERT_EQ(Parse({&s1, &s2, &s3}), 0u);
  auto t = Tags();
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0]->baseType, kEmsBaseVCard);
  // The position comes from the object header and stays 2 although these segments hold no text.
  EXPECT_EQ(t[0]->position, 2);
  ASSERT_EQ(t[0]->media.binLength, 300);
  EXPECT_EQ(std::memcmp(t[0]->media.binData, card.data(), 300), 0);
  // A missing segment is no error for the parse as a whole; it costs only the object that cannot
  // be completed.
  ASSERT_EQ(Parse({&s1, &s2, nullptr}), 0u);
  EXPECT_TRUE(Tags().empty());
  // A piece running past the announced length drops the object.
  SMS_PACKET s3long = Segment8(Concat(3, 3) + Bytes{20, 61} + Ramp(61, 0));
  ASSERT_EQ(Parse({&s1, &s2, &s3long}), 0u);
  EXPECT_TRUE(Tags().empty());
}

TEST_F(EmsParse, MarksAndReuse) {
  Bytes pic = Bytes{17, 33, 0} + Ramp(32, 0);
  // Two user prompts over three pictures; a reuse of reference 5 (unknown).
  SMS_PACKET s = Segment7(Bytes{19, 1, 2} + pic + pic + pic + Bytes{21, 3, 5, 0, 1}, "xy");
  ASSERT_EQ(Parse({&s}), 0u);
  auto t = Tags();
  // The reuse of an unknown reference adds no tag and does not fail the parse.
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0]->control, kEmsControlUserPrompt);
  EXPECT_EQ(t[1]->control, kEmsControlUserPrompt);
  // The count of 2 is used up by the first two pictures.
  EXPECT_EQ(t[2]->control, 0);
  EXPECT_EQ(head->upiMessage, 1);
  // Distribution with count 0 marks every following object.
  SMS_PACKET d = Segment7(Bytes{23, 2, 0, 1} + pic + pic, "xy");
  ASSERT_EQ(Parse({&d}), 0u);
  for (TInfo* tag : Tags()) EXPECT_EQ(tag->control, kEmsControlNoForward);
  // A reuse of a known reference becomes an independent copy.
  Bytes grey = Ramp(64, 3);
  // The object is defined and then reused within one segment; the definition has to come first for
  // the reference to be known.
  SMS_PACKET r = Segment8(Bytes{20, uint8_t(7 + 66)} + ObjectHeader(4, 66, 0, kEoBitmapGrey, 0) + Bytes{16, 16} + grey +
                          Bytes{21, 3, 4, 0, 0});
  ASSERT_EQ(Parse({&r}), 0u);
  t = Tags();
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[1]->baseType, kEmsBasePicture);
  EXPECT_EQ(t[1]->media.bitsPerPixel, 2);
  // The buffers must differ, so that changing or freeing one picture does not touch the other.
  EXPECT_NE(t[1]->media.data, t[0]->media.data);
  EXPECT_EQ(std::memcmp(t[1]->media.data, grey.data(), 64), 0);
}

TEST_F(EmsParse, MalformedHeadersKeepTheText) {
  Bytes pic = Bytes{17, 33, 0} + Ramp(32, 0);
  SMS_PACKET a = Segment7(Concat(2, 1) + pic, "first ");
  // A predefined sound of length 0 breaks the second header. The well-formed picture behind it is
  // not read, but the text of the segment is kept.
  SMS_PACKET b = Segment7(Concat(2, 2) + Bytes{11, 0} + pic, "second");
  ASSERT_EQ(Parse({&a, &b}), 0u);
  EXPECT_EQ(TextOf(head), "first second");
  EXPECT_EQ(Tags().size(), 1u);  // the objects read before the bad header
}

TEST_F(EmsParse, WrongBitmapSizesGivePlaceholders) {
  // A 32 x 32 picture needs 32 x 32 / 8 = 128 octets of bitmap; this element brings 100.
  SMS_PACKET s = Segment7(Bytes{16, 101, 0} + Ramp(100, 0), "p");
  ASSERT_EQ(Parse({&s}), 0u);
  auto t = Tags();
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0]->baseType, kEmsBasePredefAnim);
  EXPECT_EQ(t[0]->media.number, 255);
  // Compared as a pointer: the placeholder refers to the common NotDefinedPicture and not to the
  // received octets.
  EXPECT_EQ(t[0]->media.data, NotDefinedPicture);
}

TEST_F(EmsParse, CompressedBlocks) {
  Bytes grey = Bytes(64, 0x55);
  // Inside a compressed block the object has no length octet after its id; the 16-bit length in
  // the object header takes its place. The block is 1 + 7 + 2 + 64 = 74 octets.
  Bytes block = Bytes{20} + ObjectHeader(0, 66, 0, kEoBitmapGrey, 1) + Bytes{16, 16} + grey;
  // Twice the input size leaves room for data that grows under compression; the vector is then cut
  // to what was written.
  Bytes packed(block.size() * 2);
  uint32_t n = LZSSCompress(block.data(), packed.data(), uint32_t(block.size()), 1);
  packed.resize(n);
  // One octet for the method, two for the compressed size, then the data, hence the length 3 + n.
  Bytes element = Bytes{22, uint8_t(3 + n), 0, uint8_t(n >> 8), uint8_t(n)} + packed;
  SMS_PACKET s = Segment8(element);
  ASSERT_EQ(Parse({&s}), 0u);
  auto t = Tags();
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0]->position, 1);
  EXPECT_EQ(std::memcmp(t[0]->media.data, grey.data(), 64), 0);
  // Another compression method is skipped.
  element[2] = 1;
  SMS_PACKET other = Segment8(element);
  ASSERT_EQ(Parse({&other}), 0u);
  EXPECT_TRUE(Tags().empty());
  // A slice reaching before the output refuses the message.
  SMS_PACKET bad = Segment8(Bytes{22, 5, 0, 0, 2, 0x06, 0x05});
  EXPECT_EQ(Parse({&bad}), kEngineBadContent);
  // A refused message leaves nothing in the global list.
  EXPECT_EQ(gHeadTOp.first, nullptr);
  // Contents other than elements 20 and 21 refuse it too.
  Bytes junk = Bytes{0x83, 11, 1, 2};
  SMS_PACKET wrong = Segment8(Bytes{22, uint8_t(3 + junk.size()), 0, 0, uint8_t(junk.size())} + junk);
  EXPECT_EQ(Parse({&wrong}), kEngineBadContent);
}

TEST_F(EmsParse, UnsupportedCodingAndCutHeadersAreRefused) {
  SMS_PACKET s = Segment7({}, "text");
  s.record.dataCoding = 0xC0;
  EXPECT_EQ(Parse({&s}), kEngineMalformedTpdu);
  SMS_PACKET cut = Segment8(Bytes{17, 33, 0} + Ramp(32, 0));
  // The header needs 36 octets with its length octet, but only 10 are announced.
  cut.record.userDataLength = 10;  // the header is longer than the user data
  EXPECT_EQ(Parse({&cut}), kEngineMalformedTpdu);
  SMS_PACKET big = Segment8({});
  // One octet more than the 140 a segment can hold.
  big.record.userDataLength = 141;
  EXPECT_EQ(Parse({&big}), kEngineMalformedTpdu);
  SMS_PACKET ucs2{};
  ucs2.record.firstOctet = 0x01;
  ucs2.record.dataCoding = 0x08;
  ucs2.record.userDataLength = 4;
  // Two characters, high octet first: 0x04 0x16 gives 0x0416 and 0x00 0x41 gives 'A'. The segment
  // length counts octets, while textLength counts characters.
  const uint8_t chars[] = {0x04, 0x16, 0x00, 0x41};
  std::memcpy(ucs2.record.userData, chars, 4);
  ASSERT_EQ(Parse({&ucs2}), 0u);
  ASSERT_EQ(head->textLength, 2);
  EXPECT_EQ(head->text[0], 0x0416);
  EXPECT_EQ(head->text[1], 'A');
}

TEST_F(EmsParse, AssemblingAMessageFromTheStore) {
  alignas(4) static uint8_t image[kFsDataStart + 1024];
  ASSERT_EQ(FS_Initialise(image, sizeof image, 0), kEngineStoreStarted);
  FS_ReadFlash();
  FS_Blank();
  // Stores only the record inside the packet, not the packet with its link. The length is a
  // parameter so that a cut item can be stored as well.
  auto store = [](uint8_t part, SMS_PACKET& segment, uint32_t length) {
    FileInfo info{};
    info.kind = kFsKindSmsSegment;
    info.reference = 0x42;
    info.id = 0x42;
    info.part = part;
    info.parts = 2;
    info.length = length;
    info.data = reinterpret_cast<uint8_t*>(&segment.record);
    info.box = kFsBoxInbox;
    return FS_StoreFile(&info);
  };
  SMS_PACKET a = Segment7(Concat(2, 1), std::string(153, 'a'));
  SMS_PACKET b = Segment7(Concat(2, 2), std::string(20, 'b'));
  ASSERT_EQ(store(1, a, sizeof(TsnSmsRecord)), 0u);
  // Describes the message and not one segment: no part and no data are given, and the assembly
  // looks up the parts itself.
  FileInfo info{};
  info.kind = kFsKindSmsSegment;
  info.reference = 0x42;
  info.id = 0x42;
  info.parts = 2;
  TagQueue dest;
  ResetEMSTagOps(&dest);
  // Only the first of the two segments has arrived.
  EXPECT_EQ(TagQueue_Assemble(&dest, &info), kFsNotFound);
  EXPECT_EQ(dest.first, nullptr);
  // A stored item shorter than a record is no segment.
  ASSERT_EQ(store(2, b, 20), 0u);
  EXPECT_EQ(TagQueue_Assemble(&dest, &info), kFsNotFound);
  // Storing part 2 again with the full length takes the place of the short item, and the assembly
  // then succeeds.
  ASSERT_EQ(store(2, b, sizeof(TsnSmsRecord)), 0u);
  ASSERT_EQ(TagQueue_Assemble(&dest, &info), 0u);
  EXPECT_EQ(TextOf(&dest), std::string(153, 'a') + std::string(20, 'b'));
  DestroyEMSTagOps(&dest);
  FS_Reset();
}

}  // namespace

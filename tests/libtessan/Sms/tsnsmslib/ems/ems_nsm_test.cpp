/*
 * Builds short messages by hand, feeds them to the Smart Messaging recognition and the EMS parser,
 * and checks the tags that come out. Port8 makes 8-bit packets addressed by a port element and
 * Text7 makes 7-bit packets whose text starts with the header, while Tone writes the bit stream of
 * a ringing tone to be used as a payload. Ringing tones are expected as iMelody text, bitmaps as
 * pictures, business cards as vCards. The fixture keeps one tag queue and empties it before each
 * parse, so a test can parse repeatedly but sees just the last result.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "libtessan/Sms/tsnsmslib/ems/ems_nsm.h"
#include "libtessan/Sms/tsnsmslib/ems/ems_parser.h"
#include "libtessan/Sms/tsnsmslib/ems/packet/gsm7.h"
#include "libtessan/Sms/tsnsmslib/ems/packet/sms_packet.h"
#include "libtessan/Sms/tsnsmslib/heap/mem_mgr.h"
#include "tests/libtessan/Sms/tsnsmslib/ems/ems_test_util.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Lays out the user data as a length byte, the elements of before, the port element, the elements
// of after, then the payload. The port element is id 5 with 4 bytes, destination first and source
// 0. With one payload byte and no other elements, the header is 6 and the total 1 + 6 + 1 = 8. Bit
// 0x40 of the first octet announces the header. The caller keeps the sum within the user data.
SMS_PACKET Port8(uint16_t port, const Bytes& payload, const Bytes& before = {}, const Bytes& after = {}) {
  SMS_PACKET p{};
  Bytes h = before;
  Bytes e = {5, 4, uint8_t(port >> 8), uint8_t(port), 0, 0};
  h.insert(h.end(), e.begin(), e.end());
  h.insert(h.end(), after.begin(), after.end());
  p.record.firstOctet = 0x41;
  p.record.dataCoding = 0x04;
  p.record.userData[0] = uint8_t(h.size());
  std::memcpy(p.record.userData + 1, h.data(), h.size());
  // An empty vector may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!payload.empty()) std::memcpy(p.record.userData + 1 + h.size(), payload.data(), payload.size());
  p.record.userDataLength = uint8_t(1 + h.size() + payload.size());
  return p;
}

// Makes a packet without a header. The length is the number of characters, not of packed bytes, as
// 7-bit coding requires. Characters are widened as they are, with no alphabet conversion.
SMS_PACKET Text7(const std::string& text) {
  SMS_PACKET p{};
  std::u16string u(text.begin(), text.end());
  p.record.firstOctet = 0x01;
  p.record.dataCoding = 0x00;
  PackSevenBitsToEight(p.record.userData, reinterpret_cast<const uint16_t*>(u.data()), 0, uint16_t(u.size()));
  p.record.userDataLength = uint8_t(u.size());
  return p;
}

// Smart Messaging ringing-tone bits, most significant first.
struct Tone {
  Bytes out;
  // Number of bits written so far; the remainder by 8 is the next free place in the last byte.
  uint32_t bits = 0;
  // Appends the low width bits of value, highest first, and opens a zero byte whenever the last is
  // full. Put(0x25, 7) on a byte boundary gives 0x4A, with the lowest bit left free.
  Tone& Put(uint32_t value, uint32_t width) {
    for (uint32_t i = width; i-- > 0;) {
      if (bits % 8 == 0) out.push_back(0);
      if ((value >> i) & 1) out.back() |= uint8_t(0x80 >> (bits % 8));
      ++bits;
    }
    return *this;
  }
  // Moves to the next byte boundary, for example from 15 to 16 bits. The skipped bits are already
  // zero, so no byte is added.
  Tone& Align() {
    bits = (bits + 7) / 8 * 8;
    return *this;
  }
  // Programming and sound commands, a basic song titled `title`, one
  // pattern with `loop`; the caller adds instructions and calls End.
  Tone& Begin(const std::string& title, uint32_t loop, uint32_t instructions) {
    // The title length has 4 bits, so a title may have at most 15 characters. The instruction
    // count must equal the Note and Tempo calls that follow, since nothing here counts them.
    Put(2, 8).Put(0x25, 7).Align().Put(0x1D, 7).Put(1, 3).Put(uint32_t(title.size()), 4);
    for (char c : title) Put(uint8_t(c), 8);
    return Put(1, 8).Put(0, 3).Put(0, 2).Put(loop, 4).Put(instructions, 8);
  }
  // A note takes 3 + 4 + 3 + 2 = 12 bits, so notes do not end on byte boundaries.
  Tone& Note(uint32_t value, uint32_t duration, uint32_t spec = 0) { return Put(1, 3).Put(value, 4).Put(duration, 3).Put(spec, 2); }
  Tone& Tempo(uint32_t index) { return Put(4, 3).Put(index, 5); }
  Bytes End() {
    Align();
    Put(0, 8);
    return out;
  }
};

class EmsNsm : public EmsHeapTest {
 protected:
  void SetUp() override {
    EmsHeapTest::SetUp();
    // Parse and TearDown release whatever q holds, so its pointers must be valid before the first
    // parse.
    ResetEMSTagOps(&q);
  }
  void TearDown() override {
    MemMgr_Deallocate(q.text);
    DestroyTList(q.first);
    EmsHeapTest::TearDown();
  }
  // Frees the previous result first, so pointers taken from q before the call are dead after it.
  // Returns the parser's result, 0 for success.
  uint32_t Parse(std::vector<SMS_PACKET*> segs) {
    MemMgr_Deallocate(q.text);
    DestroyTList(q.first);
    ResetEMSTagOps(&q);
    TagQueue* head = &q;
    return EMSParser_ParseFromPDUArray(segs.data(), uint8_t(segs.size()), &head);
  }
  // Empty when the first tag is not a user sound. The melody is read by its length, not up to a
  // terminator.
  std::string Melody() const {
    if (!q.first || q.first->baseType != kEmsBaseUserSound) return "";
    return std::string(reinterpret_cast<const char*>(q.first->media.data), q.first->media.dataLength);
  }
  TagQueue q;
};

TEST_F(EmsNsm, PortElementsFirstOrAfterConcatenation) {
  Bytes concat = {0, 3, 1, 2, 1};
  SMS_PACKET a = Port8(kNsmPortRingTone, {0}, concat);
  EXPECT_EQ(IsNSM(&a), 1);
  // The same header as before plus one more element behind the port is no longer recognised;
  // concatenation may stand on either side.
  SMS_PACKET b = Port8(kNsmPortRingTone, {0}, concat, {0x24, 1, 0});
  EXPECT_EQ(IsNSM(&b), 0);
  SMS_PACKET c = Port8(kNsmPortRingTone, {0}, {}, concat);
  EXPECT_EQ(IsNSM(&c), 1);
  SMS_PACKET d = Port8(1234, {0});
  EXPECT_EQ(IsNSM(&d), 0);
}

TEST_F(EmsNsm, TextHeaders) {
  SMS_PACKET t = Text7("//SCKL1581 tone");
  EXPECT_EQ(IsNSM(&t), 1);
  NsmPortInfo info;
  ASSERT_EQ(GetPortInfo(&t, &info), 1);
  // "//SCKL", four hex digits and the space make 6 + 4 + 1 = 11, and hex 1581 is 5505.
  EXPECT_EQ(info.headerLength, 11);
  EXPECT_EQ(info.destinationPort, 5505);
  // The long form adds the source port, then reference, total and sequence with two digits each:
  // 158A 0000 01 02 03.
  SMS_PACKET full = Text7("//SCKL158A0000010203 x");
  ASSERT_EQ(GetPortInfo(&full, &info), 1);
  EXPECT_EQ(info.sourcePort, 0);
  EXPECT_EQ(info.reference, 1);
  EXPECT_EQ(info.total, 2);
  EXPECT_EQ(info.sequence, 3);
  SMS_PACKET bad = Text7("//SCKL15G1 x");
  EXPECT_EQ(GetPortInfo(&bad, &info), 0);
  // Recognised by its prefix, yet the parser has no content to make of it and refuses it.
  SMS_PACKET mlap = Text7("//MLAP whatever");
  EXPECT_EQ(IsNSM(&mlap), 1);
  EXPECT_EQ(Parse({&mlap}), kEngineBadContent);
  uint16_t v;
  EXPECT_EQ(GetHexWord(reinterpret_cast<const uint8_t*>("1a2F"), &v), 1);
  EXPECT_EQ(v, 0x1A2F);
  EXPECT_EQ(GetHexWord(reinterpret_cast<const uint8_t*>("12x4"), &v), 0);
}

TEST_F(EmsNsm, RingingTonesToIMelody) {
  // The tempo counts as one of the three instructions. Tempo index 31 becomes 900 beats, note
  // values 1 and 3 become c and d, and loop 15 becomes the endless repeat @0.
  Bytes loop = Tone().Begin("Hi", 15, 3).Tempo(31).Note(1, 2).Note(3, 2).End();
  SMS_PACKET a = Port8(kNsmPortRingTone, loop);
  ASSERT_EQ(Parse({&a}), 0u);
  EXPECT_EQ(Melody(),
            "BEGIN:IMELODY\r\nVERSION:1.2\r\nFORMAT:CLASS1.0\r\nNAME:Hi\r\nBEAT:900\r\nSTYLE:S0\r\nVOLUME:V7\r\n"
            "MELODY:(c2d2@0)\r\nEND:IMELODY\r\n");
  EXPECT_EQ(q.first->subType, kEmsSubRingTone);
  EXPECT_EQ(q.first->control, 3);
  EXPECT_EQ(q.runForm, 0);
  // Without a tempo instruction the beat is 63. Value 12 is b and 0 a rest; the last argument adds
  // the dot or the semicolon behind the duration.
  Bytes plain = Tone().Begin("", 0, 2).Note(12, 3, 1).Note(0, 5, 3).End();
  SMS_PACKET b = Port8(kNsmPortRingTone, plain);
  ASSERT_EQ(Parse({&b}), 0u);
  EXPECT_NE(Melody().find("BEAT:63\r\n"), std::string::npos);
  EXPECT_NE(Melody().find("MELODY:b3.r5;\r\n"), std::string::npos);
}

TEST_F(EmsNsm, RefusedTonesLeaveTheNextToneAlone) {
  // Programming twice: the command fails before any melody.
  Bytes twice = {2, 0x25 << 1, 0x25 << 1, 0};
  SMS_PACKET a = Port8(kNsmPortRingTone, twice);
  EXPECT_EQ(Parse({&a}), kEngineBadContent);
  Bytes open = {1, 0x25 << 1, 1, 0x7F << 1, 0};  // programming left active by a bad command
  SMS_PACKET b = Port8(kNsmPortRingTone, open);
  EXPECT_EQ(Parse({&b}), kEngineBadContent);
  // A correct tone after two failures: it parses only if no state of the failed ones is carried
  // over.
  SMS_PACKET c = Port8(kNsmPortRingTone, Tone().Begin("ok", 0, 1).Note(1, 2).End());
  EXPECT_EQ(Parse({&c}), 0u);
  // A melody longer than its buffer is refused, not cut into memory.
  Tone many;
  many.Begin("x", 0, 255);
  for (int i = 0; i < 255; ++i) many.Note(2, 2, 1);
  Bytes big = many.End();
  std::vector<SMS_PACKET> segs;
  // The tone is 392 bytes, which gives (392 + 119) / 120 = 4 segments, numbered from 1. A full
  // segment uses 1 + 11 + 120 = 132 bytes of user data.
  for (size_t off = 0; off < big.size(); off += 120)
    segs.push_back(Port8(kNsmPortRingTone, Bytes(big.begin() + off, big.begin() + std::min(big.size(), off + 120)),
                         {0, 3, 9, uint8_t((big.size() + 119) / 120), uint8_t(off / 120 + 1)}));
  // Pointers are taken once segs is complete, because push_back may move the packets.
  std::vector<SMS_PACKET*> ptrs;
  for (auto& s : segs) ptrs.push_back(&s);
  EXPECT_EQ(Parse(ptrs), kEngineBadContent);
}

// Four header bytes, then width * height / 8 bytes counting up from fill. The depth goes into the
// header but does not change the amount of data: 16 by 8 gives 16 bytes in each case.
Bytes Ota(uint8_t width, uint8_t height, uint8_t depth, uint8_t fill) {
  Bytes b = {0, width, height, depth};
  for (uint32_t i = 0; i < uint32_t(width) * height / 8; ++i) b.push_back(uint8_t(fill + i));
  return b;
}

TEST_F(EmsNsm, LogosAndPictureMessages) {
  Bytes op = {'0', 0x62, 0xF0, 0x10, '\n'};
  Bytes ota = Ota(16, 8, 1, 5);
  op.insert(op.end(), ota.begin(), ota.end());
  SMS_PACKET a = Port8(kNsmPortOperatorLogo, op);
  ASSERT_EQ(Parse({&a}), 0u);
  ASSERT_NE(q.first, nullptr);
  EXPECT_EQ(q.first->subType, kEmsSubOperatorLogo);
  EXPECT_EQ(q.first->media.width, 16);
  // The comparison starts behind the 4 header bytes; the pixels must arrive unchanged.
  EXPECT_EQ(std::memcmp(q.first->media.data, ota.data() + 4, 16), 0);
  SMS_PACKET deep = Port8(kNsmPortCallerLogo, Ota(16, 8, 2, 0));
  EXPECT_EQ(Parse({&deep}), kEngineBadContent);
  // A picture message with two texts is neither a picture message nor a
  // profile.
  Bytes pm = {'0', 0, 0, 2, 'h', 'i', 0, 0, 2, 'y', 'o'};
  SMS_PACKET two = Port8(kNsmPortPictureMessage, pm);
  EXPECT_EQ(Parse({&two}), kEngineBadContent);
  // Each item is a type byte, a length in two bytes and the data: type 0 is the text, type 2 the
  // bitmap of 20 bytes.
  Bytes ok = {'0', 0, 0, 2, 'h', 'i', 2, 0, uint8_t(ota.size())};
  ok.insert(ok.end(), ota.begin(), ota.end());
  SMS_PACKET one = Port8(kNsmPortPictureMessage, ok);
  ASSERT_EQ(Parse({&one}), 0u);
  EXPECT_EQ(TextOf(&q), "hi");
  ASSERT_NE(q.first, nullptr);  // the plain text run went into the text
  // The picture stands behind the two characters of "hi".
  EXPECT_EQ(q.first->position, 2);
  EXPECT_EQ(q.first->subType, kEmsSubPictureMessage);
  EXPECT_EQ(q.first->control, 0);
}

TEST_F(EmsNsm, BusinessCards) {
  // Parses one card and returns the produced bytes, or an empty string when no tag was made.
  auto card = [&](const std::string& payload) {
    SMS_PACKET p = Port8(kNsmPortBusinessCard, Bytes(payload.begin(), payload.end()));
    EXPECT_EQ(Parse({&p}), 0u);
    if (!q.first) return std::string();
    return std::string(reinterpret_cast<const char*>(q.first->media.binData), q.first->media.binLength);
  };
  // The name is split at its space, and of the two numbers in the phone line just the first is
  // kept. The title "Boss" and the fax line without a number leave no entry.
  EXPECT_EQ(card("Business Card\nJohn Doe\nAcme\nBoss\ntel +1555 tel 2\nfax\nj@x.org\n"),
            "BEGIN:VCARD\r\nVERSION:2.1\r\nN:John;Doe\r\nORG:Acme\r\n\r\nTEL;PREF:+1555 \r\n\r\n"
            "EMAIL;PREF;INTERNET:j@x.org\r\nEND:VCARD\r\n");
  EXPECT_EQ(card("Business Card\nAnn\n\n\n555\n"), "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Ann\r\nEND:VCARD\r\n");
  // The heading alone, with no fields after it, is refused.
  SMS_PACKET empty = Port8(kNsmPortBusinessCard, Bytes{'B', 'u', 's', 'i', 'n', 'e', 's', 's', ' ', 'C', 'a', 'r', 'd'});
  EXPECT_EQ(Parse({&empty}), kEngineBadContent);
  std::string v = "BEGIN:VCARD\r\nEND:VCARD\r\n";
  SMS_PACKET vc = Port8(9204, Bytes(v.begin(), v.end()));
  ASSERT_EQ(Parse({&vc}), 0u);
  EXPECT_EQ(q.first->baseType, kEmsBaseVCard);
  // The body is the same vCard text as above, so the different base type shows that the port
  // decides and not the content.
  SMS_PACKET cal = Port8(228, Bytes(v.begin(), v.end()));
  ASSERT_EQ(Parse({&cal}), 0u);
  EXPECT_EQ(q.first->baseType, kEmsBaseVCalendar);
}

}  // namespace

// Downlink frames into lamps, ringing, display texts, labels and answers.
#include <cstring>

#include "tests/handset_app/callmgr/callmgr_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

class DvrxParser : public CallMgrTest {};

// The fourth byte is the length of the whole answer, 9 here. The two answers differ only in the
// last byte: 1 on hook, 2 off hook.
const Bytes kHookAnswerOn = {0x03, 0x00, 0x00, 0x09, 0x05, 0x38, 0x00, 0x81, 0x01};
const Bytes kHookAnswerOff = {0x03, 0x00, 0x00, 0x09, 0x05, 0x38, 0x00, 0x81, 0x02};

// Acknowledges a downloaded item. The tests expect rc 0 for stored, 1 for refused off hook, 2 for
// a failed check, 5 for a passed checksum, 7 for a second label part that names another button and
// 8 for one with no first part held.
Bytes Ack(uint8_t rc) { return {0x03, 0x00, 0x00, 0x0b, 0x0a, 0x38, 0x44, 0x00, 0xe1, 0x33, rc}; }

// One frame's messages and what record 0, the ringer, the display and the
// uplink show afterwards.
struct FrameCase {
  const char* name;
  Bytes messages;
  bool offHook;
  // Ignored messages count as parsed, and so do some with too little data inside; a message whose
  // length runs past the frame does not.
  int messagesParsed;
  uint32_t lamps0;        // record 0's lamp bits
  int ringRate;
  int displayLength;      // switch cursor after the frame, -1 none written
  std::vector<Bytes> uplink;
};

class FrameTable : public DvrxParser, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(FrameTable, Effects) {
  const FrameCase& c = GetParam();
  gv_CallMgr.hookState = c.offHook ? 1 : 0;
  // Starts at -1, a value no ring message here produces, so an untouched rate can be told from one
  // that was set.
  gv_CallMgr.ringRate = -1;
  EXPECT_EQ(Feed(c.messages), c.messagesParsed);
  EXPECT_EQ(pCaFb[0].lamps, c.lamps0);
  EXPECT_EQ(gv_CallMgr.ringRate, c.ringRate);
  EXPECT_EQ(gv_CallMgr.switchCursor, c.displayLength < 0 ? 0 : c.displayLength);
  EXPECT_EQ(Uplink(), c.uplink);
}

// The low four bits of 0xad give the bytes that follow: 0xe3 and 12 characters make 13.
Bytes Text12() {
  Bytes m = {0xad, 0xe3};
  for (int i = 0; i < 12; ++i) m.push_back(static_cast<uint8_t>('A' + i));
  return m;
}

// Lamp codes are translated before they are stored: code 15 becomes 7, in bits 4 to 6 for status
// (0x70) and bits 0 to 2 for in-use (0x07). A ring message carries its rate in the low four bits,
// so 0x4b gives 11. A flags byte must be followed by its complement, 0x55 by 0xaa, and the
// checksum is the complement of the data bytes XORed together: 0x12 and 0x34 give 0xd9.
INSTANTIATE_TEST_SUITE_P(
    Frames, FrameTable,
    ::testing::Values(
        FrameCase{"primary_display", Text12(), false, 1, 0, -1, 12, {}},
        FrameCase{"status_lamp_multipart", {0xa3, 0x80, 0x2f, 0x0f}, false, 1, 0x70, -1, -1, {}},
        FrameCase{"lamp_group_2_ignored", {0xa3, 0x82, 0x2f, 0x0f}, false, 1, 0, -1, -1, {}},
        FrameCase{"short_lamp_in_use", {0x6f, 0x00, 0x0e}, false, 1, 0x07, -1, -1, {}},
        FrameCase{"short_lamp_group_1", {0x6f, 0x01, 0x0e}, false, 1, 0, -1, -1, {}},
        FrameCase{"ignored_lamp_code", {0x61, 0x00, 0x0e}, false, 1, 0, -1, -1, {}},
        FrameCase{"ring_rate", {0x4b}, false, 1, 0, 11, -1, {}},
        FrameCase{"hook_query_on", {0x88}, false, 1, 0, -1, -1, {kHookAnswerOn}},
        FrameCase{"hook_query_off", {0x88}, true, 1, 0, -1, -1, {kHookAnswerOff}},
        FrameCase{"ignored_control", {0x81}, false, 1, 0, -1, -1, {}},
        FrameCase{"phone_id", {0xa2, 0xa0, 0x0b}, false, 1, 0, -1, -1,
                  {{0x03, 0x00, 0x00, 0x0e, 0x0a, 0x38, 0x47, 0x00, 0xc0, 0x0b, 0x74, 0x40, 0x0a, 0x00}}},
        FrameCase{"flags_stored", {0xa3, 0xe1, 0x55, 0xaa}, false, 1, 0, -1, -1, {Ack(0)}},
        FrameCase{"flags_failed", {0xa3, 0xe1, 0x55, 0x00}, false, 1, 0, -1, -1, {Ack(2)}},
        FrameCase{"flags_off_hook", {0xa3, 0xe1, 0x55, 0xaa}, true, 1, 0, -1, -1, {Ack(1)}},
        FrameCase{"checksum_pass", {0xa5, 0xe1, 0x27, 0x12, 0x34, static_cast<uint8_t>(~(0x12 ^ 0x34))}, false, 1, 0,
                  -1, -1, {Ack(5)}},
        FrameCase{"checksum_fail", {0xa5, 0xe1, 0x27, 0x12, 0x34, 0x00}, false, 1, 0, -1, -1, {Ack(2)}},
        // Messages before a stop keep their effect; the rest is not read.
        FrameCase{"stop_on_end_of_message", {0x4b, 0xe0, 0x6f, 0x00, 0x0e}, false, 1, 0, 11, -1, {}},
        FrameCase{"stop_on_element_bit7_clear", {0xa3, 0x00, 0x2f, 0x0f, 0x4c}, false, 0, 0, -1, -1, {}},
        FrameCase{"two_messages", {0x6f, 0x00, 0x0e, 0x4c}, false, 2, 0x07, 12, -1, {}},
        // Lengths beyond the frame are refused, never read.
        FrameCase{"multipart_longer_than_frame", {0xaf, 0x80, 0x2f, 0x0f}, false, 0, 0, -1, -1, {}},
        FrameCase{"extended_longer_than_frame", {0xbf, 0x40, 0xe3, 0x41}, false, 0, 0, -1, -1, {}},
        FrameCase{"short_lamp_cut", {0x6f, 0x00}, false, 0, 0, -1, -1, {}},
        FrameCase{"lamp_element_cut", {0xa2, 0x80, 0x2f}, false, 1, 0, -1, -1, {}},
        FrameCase{"flags_without_data", {0xa2, 0xe1, 0x55}, false, 1, 0, -1, -1, {}},
        FrameCase{"checksum_cut", {0xa3, 0xe1, 0x27, 0x12}, false, 1, 0, -1, -1, {}}),
    [](const ::testing::TestParamInfo<FrameCase>& i) { return std::string(i.param.name); });

// A length byte of 204 is the largest accepted and 205 is refused. After a refusal the parser
// finds nothing to read.
TEST_F(DvrxParser, FrameLengthsRefused) {
  const Bytes tooShort = {3, 0x38, 0x11};
  EXPECT_EQ(CallMgr_StoreFrame(tooShort.data(), 3), 0);
  Bytes big(210, 0x4b);
  big[0] = 205;
  big[1] = 0x38;
  big[2] = 0x11;
  big[3] = 0x20;
  EXPECT_EQ(CallMgr_StoreFrame(big.data(), static_cast<int>(big.size())), 0);
  EXPECT_EQ(CallMgr_ParseFrame(), 0);
  // A length byte beyond the bytes received.
  const Bytes claims = {20, 0x38, 0x11, 0x20, 0x4b};
  EXPECT_EQ(CallMgr_StoreFrame(claims.data(), static_cast<int>(claims.size())), 0);
  EXPECT_EQ(CallMgr_ParseFrame(), 0);
  big[0] = 204;
  EXPECT_EQ(CallMgr_StoreFrame(big.data(), static_cast<int>(big.size())), 1);
  // 204 less the four leading bytes leaves 200 one-byte ring messages; the bytes of the buffer
  // beyond 204 are not parsed.
  EXPECT_EQ(CallMgr_ParseFrame(), 200);
  const uint8_t* stored = CallMgr_StoredFrame();
  EXPECT_EQ(stored[203], 0x4b);
}

// Storing checks lengths and leaves the header to the parser, so this frame is stored and then
// yields no messages.
TEST_F(DvrxParser, OtherHeaderIgnored) {
  const Bytes f = {5, 0x38, 0x12, 0x20, 0x4b};
  ASSERT_EQ(CallMgr_StoreFrame(f.data(), 5), 1);
  EXPECT_EQ(CallMgr_ParseFrame(), 0);
  EXPECT_TRUE(log().sent.empty());
}

// Survives the RunPhone inside Feed, which takes just the messages that have the size of a record
// command.
TEST_F(DvrxParser, RingerMessageToPhone) {
  Feed({0x4c});
  auto phone = On(kCallMgrQueuePhone);
  ASSERT_EQ(phone.size(), 1u);
  CallMgrWordMsg m;
  ASSERT_EQ(phone[0].bytes.size(), sizeof m);
  std::memcpy(&m, phone[0].bytes.data(), sizeof m);
  EXPECT_EQ(m.hdr.type, kCallMgrMtRinger);
  EXPECT_EQ(m.hdr.subType, kCallMgrStRingRate);
  EXPECT_EQ(m.word, 12);
}

// Value 06 turns the key tones off and also sends tone 0 to the audio queue; 05 turns them on
// again.
TEST_F(DvrxParser, KeyTonesFollowAdministrationDialling) {
  EXPECT_EQ(Feed({0xa2, 0x80, 0x06}), 1);
  EXPECT_FALSE(gv_CallMgr.keyTones);
  auto aal = On(kCallMgrQueueAal);
  ASSERT_EQ(aal.size(), 1u);
  CallMgrToneMsg t;
  std::memcpy(&t, aal[0].bytes.data(), sizeof t);
  EXPECT_EQ(t.hdr.type, mtAUDIOTONE);
  EXPECT_EQ(t.hdr.subType, kCallMgrStDtmfTone);
  EXPECT_EQ(t.tone, 0);
  EXPECT_EQ(Feed({0xa2, 0x80, 0x05}), 1);
  EXPECT_TRUE(gv_CallMgr.keyTones);
}

TEST_F(DvrxParser, AudioCommands) {
  struct Row {
    Bytes messages;
    uint32_t type, sub;
  };
  const Row rows[] = {
      {{0xa3, 0x80, 0x1a, 0x44}, mtVSTATE, kCallMgrStVoiceOn},
      {{0xa3, 0x80, 0x1a, 0x43}, mtVSTATE, kCallMgrStVoiceOff},
      {{0xa3, 0x80, 0x1a, 0x45}, mtSWHOOK, stHEADSETON},
      {{0xa3, 0x80, 0x1a, 0x46}, mtSWHOOK, stHEADSETOFF},
      {{0x83}, mtSWHOOK, stSPEAKEROFF},
      {{0x84}, mtSWHOOK, stSPEAKEROFF},
      {{0x89}, mtSWHOOK, stSPEAKERON},
      {{0x80}, mtCONTROL, stRESET},
  };
  // Clear empties just the captured messages. The hook state and the voice-path counters carry
  // over from row to row, so the row order matters to the count checked after the loop.
  for (const Row& r : rows) {
    Clear();
    Feed(r.messages);
    auto aal = On(kCallMgrQueueAal);
    ASSERT_EQ(aal.size(), 1u);
    mMSG_MsgHdr h;
    ASSERT_EQ(aal[0].bytes.size(), sizeof h);
    std::memcpy(&h, aal[0].bytes.data(), sizeof h);
    EXPECT_EQ(h.type, r.type);
    EXPECT_EQ(h.subType, r.sub);
  }
  // Busy-out and disconnect went on hook, the off-hook alert off hook.
  EXPECT_EQ(log().voiceClosed, 2);
  Feed({0x83});
  EXPECT_EQ(gv_CallMgr.hookState, 0);
  Feed({0x89});
  EXPECT_EQ(gv_CallMgr.hookState, 1);
}

// Each message sets one field: 11 02 the label upload, 18 07 the call generation flag, and 04 with
// 42 or 41 switches the normal display off or on.
TEST_F(DvrxParser, SwitchCapabilitiesAndServiceLink) {
  Feed({0xa3, 0x80, 0x11, 0x02});
  EXPECT_EQ(gv_CallMgr.labelUpload, 1);
  Feed({0xa3, 0x80, 0x18, 0x07});
  EXPECT_EQ(gv_CallMgr.callGenFlag, 1);
  Feed({0xa3, 0x83, 0x04, 0x42});
  EXPECT_FALSE(gv_CallMgr.normalDisplay);
  Feed({0xa3, 0x83, 0x04, 0x41});
  EXPECT_TRUE(gv_CallMgr.normalDisplay);
}

// A label message: B, e1, P, button, control, text.
Bytes LabelMsg(uint8_t p, uint8_t button, uint8_t control, const char* text) {
  Bytes m = {0, 0xe1, p, button, control};
  for (const char* c = text; *c != 0; ++c) m.push_back(static_cast<uint8_t>(*c));
  // The count has four bits and leaves out the first byte, so the text may be at most 11 bytes.
  // "Second " gives 0xab: four fixed bytes and seven characters.
  m[0] = static_cast<uint8_t>(0xa0 | (m.size() - 1));
  return m;
}

// A full label has no terminating zero, so the field size has to end the loop as well.
std::u16string Label(const uint16_t* units) {
  std::u16string s;
  for (int i = 0; i < kCaFbLabelUnits && units[i] != 0; ++i) s.push_back(static_cast<char16_t>(units[i]));
  return s;
}

// Control bit 0x20 marks the last part and 0x40 a continuation. The first part is held without an
// answer, and the record changes once the second arrives. The joined text is cut to 13 characters,
// and button 3 is record 2.
TEST_F(DvrxParser, TwoPartLabelJoinedOnce) {
  Feed(LabelMsg(0x45, 3, 0x08, "Second "));
  EXPECT_TRUE(Uplink().empty());
  EXPECT_EQ(Label(pCaFb[2].serverLabel), u"");
  Feed(LabelMsg(0x45, 3, 0x68, "line here"));
  EXPECT_EQ(Label(pCaFb[2].serverLabel), u"Second line h");
  EXPECT_EQ(pCaFb[2].flags, 0x08);
  EXPECT_EQ(Uplink(), std::vector<Bytes>{Ack(0)});
  // Button 0 means that no first part is held.
  EXPECT_EQ(gv_CallMgr.labelPart.button, 0);
}

// A mismatch also discards the part held for button 3, so the next continuation, even for the same
// button 4, is answered with 8 instead of 7.
TEST_F(DvrxParser, SecondPartForAnotherButton) {
  Feed(LabelMsg(0x45, 3, 0x00, "First"));
  Feed(LabelMsg(0x45, 4, 0x60, "Other"));
  EXPECT_EQ(Uplink(), std::vector<Bytes>{Ack(7)});
  EXPECT_EQ(Label(pCaFb[3].serverLabel), u"");
  EXPECT_EQ(gv_CallMgr.labelPart.button, 0);
  Clear();
  Feed(LabelMsg(0x45, 4, 0x40, "Other"));
  EXPECT_EQ(Uplink(), std::vector<Bytes>{Ack(8)});
}

// Control bit 0x08 makes the button a call appearance. The two UTF-8 bytes c3 a9 become one unit
// in the label.
TEST_F(DvrxParser, WholeLabels) {
  Feed(LabelMsg(0x45, 1, 0x28, "call one"));
  EXPECT_EQ(Label(pCaFb[0].serverLabel), u"call one");
  EXPECT_TRUE(gv_CallMgr.callAppearance[0]);
  Feed(LabelMsg(0x45, 24, 0xa0, "xConf\xc3\xa9"));  // bit 7: UTF-8 after one skipped byte
  EXPECT_EQ(Label(pCaFb[23].serverLabel), u"Conf\u00e9");
  Feed(LabelMsg(0x45, 2, 0x21, "Exp"));  // expansion unit, which this handset has not
  EXPECT_EQ(Label(pCaFb[kCaFbOwnButtons + 1].serverLabel), u"");
  Feed(LabelMsg(0x45, 25, 0x20, "Nowhere"));  // beyond 24: ignored
  Feed(LabelMsg(0x45, 5, 0x22, "Ignored"));   // bit 1: ignored
  EXPECT_EQ(Label(pCaFb[4].serverLabel), u"");
  // Just the first two labels were acknowledged; the expansion, out-of-range and bit 1 messages
  // get no answer.
  EXPECT_EQ(Uplink(), (std::vector<Bytes>{Ack(0), Ack(0)}));
}

TEST_F(DvrxParser, ShortLabelRefused) {
  // L = 4: the button number without a control byte.
  EXPECT_EQ(Feed({0xa3, 0xe1, 0x45, 0x01}), 1);
  EXPECT_TRUE(Uplink().empty());
  EXPECT_EQ(Label(pCaFb[0].serverLabel), u"");
}

// The low two control bits choose the target: 2 writes the user label and is acknowledged, 0
// writes the alternate label silently.
TEST_F(DvrxParser, AlternateLabels) {
  Feed(LabelMsg(0x46, 2, 0x22, "Alt"));  // bits 0-1 = 2: acknowledged, user label
  EXPECT_EQ(Label(pCaFb[1].userLabel), u"Alt");
  EXPECT_EQ(Uplink(), std::vector<Bytes>{Ack(0)});
  Clear();
  Feed(LabelMsg(0x46, 2, 0x20, "Alt2"));
  EXPECT_EQ(Label(pCaFb[1].altLabel), u"Alt2");
  Feed(LabelMsg(0x46, 2, 0x24, "Bad"));  // bits 2-4 set: ignored
  EXPECT_EQ(Label(pCaFb[1].altLabel), u"Alt2");
  EXPECT_TRUE(Uplink().empty());
}

// The count covers everything from e1 to the end of the text. In the refused frame the 0x4b after
// the label is not reached, so the ring rate stays 0; in the second, bit 7 is set, the byte after
// the control is skipped and the ring message sets 11.
TEST_F(DvrxParser, ExtendedLabelNeedsBit7) {
  // bf, count, e1, 45, button, control without bit 7: the frame stops.
  EXPECT_EQ(Feed({0xbf, 0x05, 0xe1, 0x45, 0x01, 0x20, 'A', 0x4b}), 0);
  EXPECT_EQ(gv_CallMgr.ringRate, 0);
  EXPECT_EQ(Feed({0xbf, 0x06, 0xe1, 0x45, 0x01, 0xa0, 0x00, 'A', 0x4b}), 2);
  EXPECT_EQ(Label(pCaFb[0].serverLabel), u"A");
  EXPECT_EQ(gv_CallMgr.ringRate, 11);
}

// The count of 4 includes e3, which leaves three characters and a cursor of 3.
TEST_F(DvrxParser, ExtendedDisplayIsUtf8) {
  EXPECT_EQ(Feed({0xbf, 0x04, 0xe3, 'a', '=', 'x'}), 1);
  EXPECT_EQ(gv_CallMgr.switchCursor, 3);
  EXPECT_EQ(pCaFb[0].displayLine[2], u'x');
}

// Shifting the last byte right by one gives the button: 0x0c is 6, the message lamp. Buttons 7 to
// 30 own the records, so none of these three messages may change a record's lamps.
TEST_F(DvrxParser, MessageWaitingLamp) {
  Feed({0x6f, 0x00, 0x0c});  // button 6
  EXPECT_EQ(gv_CallMgr.mwLamp, 7);
  EXPECT_EQ(log().messageWaiting, 7);
  Feed({0x6f, 0x00, 0x0a});  // button 5: ignored
  Feed({0x6f, 0x00, 0x3e});  // button 31: ignored
  for (const CaFb& r : pCaFb) EXPECT_EQ(r.lamps, 0u);
}

// Status value 4 puts a call appearance into ringing. Clear then drops what that sent, so the
// ring-off message found below must come from the reset itself.
TEST_F(DvrxParser, ResetClearsRecords) {
  MakeCa(0);
  Lamps(0, 4, 0);
  ASSERT_EQ(pCaFb[0].state, caRinging);
  Clear();
  Feed({0x80});
  EXPECT_EQ(pCaFb[0].lamps, 0u);
  EXPECT_EQ(pCaFb[0].state, caIdle);
  auto phone = On(kCallMgrQueuePhone);
  ASSERT_EQ(phone.size(), 1u);
  mMSG_MsgHdr h;
  std::memcpy(&h, phone[0].bytes.data(), sizeof h);
  EXPECT_EQ(h.subType, kCallMgrStRingOff);
}

}  // namespace

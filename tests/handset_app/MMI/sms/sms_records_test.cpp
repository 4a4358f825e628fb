// The records the SMS module exchanges with the messaging engine: a
// decoded TPDU converted into the engine's record field by field, number
// fields, the editing list handed over, the engine's built records
// collected (and refused beyond four), the sender of the record being
// read, and a received record's concatenation info.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "handset_app/MMI/sms/sms_records.h"
#include "handset_app/MMI/sms/tsn/tsn_adapter.h"
#include "handset_app/MMI/sms/tsn/tsn_client.h"
#include "handset_app/din/din3_defense.h"
#include "libtessan/Sms/tsnsmslib/editor/editor.h"
#include "libtessan/Sms/tsnsmslib/entry/client.h"

namespace {

// GSM 7-bit packing of characters whose code equals their ASCII value
// (letters and digits), written here apart from the handset's packer.
std::vector<uint8_t> Pack7(const std::string& text) {
  std::vector<uint8_t> out((text.size() * 7 + 7) / 8, 0);
  for (size_t i = 0; i < text.size(); ++i) {
    const size_t bit = i * 7;
    const unsigned v = static_cast<unsigned>(text[i]) & 0x7F;
    out[bit / 8] |= static_cast<uint8_t>(v << (bit % 8));
    if (bit % 8 > 1) out[bit / 8 + 1] |= static_cast<uint8_t>(v >> (8 - bit % 8));
  }
  return out;
}

spm::SmsPhoneNumber Number(const char* text, uint8_t type = 0x81, uint8_t format = 0) {
  spm::SmsPhoneNumber n{};
  n.ton_npi = type;
  n.format = format;
  std::snprintf(n.text, sizeof n.text, "%.21s", text);
  return n;
}

spm::SmsDecodedTpdu Tpdu() {
  spm::SmsDecodedTpdu t{};
  t.address = Number("4712");
  t.msg.pid[0] = 0xFF;
  t.msg.pid[1] = 0xFF;
  t.msg.dcs[0] = 0;
  t.msg.dcs[1] = 4;
  std::memset(t.msg.time, 0xFF, sizeof t.msg.time);
  return t;
}

TsnSmsRecord Convert(const spm::SmsDecodedTpdu& t, uint8_t pack = 0) {
  TsnSmsRecord r{};
  std::memset(&r, 0xEE, sizeof r);
  tsn_ConvertForEngine(t, reinterpret_cast<uint8_t*>(&r) + 12, pack);
  return r;
}

// The engine as the record exchange sees it: the events with their data,
// and for event 31 a list of built records it owns.
struct Engine {
  std::vector<uint32_t> events;
  std::vector<uintptr_t> data;
  std::vector<SMS_PACKET> built;
  uint8_t claimed_count = 0xFF;  // 0xFF: the list's length
  // What event 21 was handed.
  uint32_t edit_count = 0;
  std::vector<const SMS_PACKET*> edit_segments;
  // The display mode event 35 answers (a viewer opened by event 17 when
  // not 0).
  uint32_t mode = 0;
};
Engine* g_engine = nullptr;

uint32_t EngineEntry(uint32_t event, uint32_t, uintptr_t data) {
  g_engine->events.push_back(event);
  g_engine->data.push_back(data);
  if (event == kEditorBuildMessage) {
    auto* b = reinterpret_cast<EditorBuild*>(data);
    std::vector<SMS_PACKET>& list = g_engine->built;
    for (size_t i = 0; i < list.size(); ++i) list[i].next = i + 1 < list.size() ? &list[i + 1] : nullptr;
    b->packets = list.empty() ? nullptr : list.data();
    b->count = g_engine->claimed_count != 0xFF ? g_engine->claimed_count : static_cast<uint8_t>(list.size());
  }
  if (event == kClientDisplayMode) *reinterpret_cast<uint32_t*>(data) = g_engine->mode;
  if (event == kClientEditReceived || event == kClientShowReceived) {
    const auto* pdus = reinterpret_cast<const ClientPduArray*>(data);
    g_engine->edit_count = pdus->count;
    g_engine->edit_segments.assign(pdus->segments, pdus->segments + pdus->count);
  }
  return event == kClientEditReceived || event == kClientShowReceived ? 0x1234 : 0;
}

class SmsRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    // The watchdog bracket around each event has no kernel timer here.
    previous_sink_ = din3_SetSink([](uint8_t, uint32_t) {});
    g_engine = &engine_;
    tsn_InstallEngine(EngineEntry);
    std::memset(gTsnRecordArea, 0, sizeof gTsnRecordArea);
    std::memset(gTsnSaveList, 0, sizeof gTsnSaveList);
    TsnBuildPending = 0;
    TsnBuiltHead = nullptr;
  }
  void TearDown() override {
    tsn_FreeBuiltMessages();
    tsn_InstallEngine(nullptr);
    g_engine = nullptr;
    TsnLayoutIndex = TSN_LAYOUT_FULL;
    din3_SetSink(previous_sink_);
  }
  static TsnSmsRecord Record(uint8_t marker) {
    TsnSmsRecord r{};
    r.firstOctet = 0x01;
    r.addressLength = 4;
    r.addressType = 0x81;
    r.dataCoding = 0;
    r.userDataLength = 1;
    r.userData[0] = marker;
    return r;
  }
  Engine engine_;
  Din3Sink previous_sink_ = nullptr;
};

TEST(SmsRecordFields, ValidityPeriods) {
  struct Case {
    uint8_t minutes, hours, days, weeks, want;
  };
  const Case cases[] = {
      {0, 3, 0, 0, 35},   {0, 24, 0, 0, 167}, {30, 12, 0, 0, 144}, {0, 12, 0, 0, 143}, {5, 0, 0, 0, 0},
      {0, 0, 2, 0, 168},  {0, 0, 0, 5, 197},  {0, 0, 3, 4, 196},   {0, 0, 2, 4, 196},  {0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    spm::SmsDecodedTpdu t = Tpdu();
    t.flags[0] = 0x10;  // relative validity
    t.msg.time[0] = c.minutes, t.msg.time[1] = c.hours, t.msg.time[2] = c.days, t.msg.time[3] = c.weeks;
    const TsnSmsRecord r = Convert(t);
    EXPECT_EQ(r.validityOrTimeStamp[0], c.want) << int(c.minutes) << "m " << int(c.hours) << "h " << int(c.days)
                                                 << "d " << int(c.weeks) << "w";
    for (int i = 1; i < 7; ++i) EXPECT_EQ(r.validityOrTimeStamp[i], 0);
  }
}

TEST(SmsRecordFields, TimeStampsBecomeSemiOctets) {
  struct Case {
    const char* slots[7];
    char sign;
    uint8_t want[7];
  };
  const Case cases[] = {
      {{"26", "12", "31", "23", "59", "58", "04"}, '+', {0x62, 0x21, 0x13, 0x32, 0x95, 0x85, 0x40}},
      {{"07", "01", "02", "03", "04", "05", "20"}, '-', {0x70, 0x10, 0x20, 0x30, 0x40, 0x50, 0x0A}},
  };
  for (const Case& c : cases) {
    spm::SmsDecodedTpdu t = Tpdu();
    std::memset(t.msg.time, 0, sizeof t.msg.time);
    for (int i = 0; i < 7; ++i) std::memcpy(t.msg.time + 3 * i, c.slots[i], 2);
    t.msg.time[21] = static_cast<uint8_t>(c.sign);
    const TsnSmsRecord r = Convert(t);
    EXPECT_EQ(std::vector<uint8_t>(r.validityOrTimeStamp, r.validityOrTimeStamp + 7),
              std::vector<uint8_t>(c.want, c.want + 7));
  }
}

TEST(SmsRecordFields, FirstOctetProtocolAndCoding) {
  struct Case {
    uint8_t flags, pid_type, pid_device, alphabet, cls;
    uint8_t first_octet, pid, dcs;
  };
  const Case cases[] = {
      {0xFF, 0xFF, 0xFF, 0, 4, 0xE4, 0x00, 0x00},  // 7-bit, no class
      {0x40, 0x05, 0xFF, 2, 1, 0x40, 0x45, 0x19},  // UCS-2 class 1
      {0x83, 0x00, 0x31, 1, 4, 0x80, 0x31, 0x04},  // 8-bit, telematic device
      {0x00, 0xFF, 0xFF, 4, 4, 0x00, 0x00, 0x04},
      {0x00, 0xFF, 0xFF, 2, 4, 0x00, 0x00, 0x08},
      {0x00, 0xFF, 0xFF, 1, 2, 0x00, 0x00, 0xF6},
      {0x00, 0xFF, 0xFF, 0, 0, 0x00, 0x00, 0xF0},
  };
  for (const Case& c : cases) {
    spm::SmsDecodedTpdu t = Tpdu();
    t.flags[0] = c.flags;
    t.msg.pid[0] = c.pid_type, t.msg.pid[1] = c.pid_device;
    t.msg.dcs[0] = c.alphabet, t.msg.dcs[1] = c.cls;
    const TsnSmsRecord r = Convert(t);
    EXPECT_EQ(r.firstOctet, c.first_octet) << int(c.flags);
    EXPECT_EQ(r.messageReference, 0);
    EXPECT_EQ(r.protocolId, c.pid) << int(c.pid_type) << "/" << int(c.pid_device);
    EXPECT_EQ(r.dataCoding, c.dcs) << int(c.alphabet) << "/" << int(c.cls);
  }
}

TEST(SmsRecordFields, NumberFields) {
  struct Case {
    spm::SmsPhoneNumber number;
    std::vector<uint8_t> want;  // the field's leading bytes; the rest 0xFF
  };
  const std::vector<uint8_t> bank = Pack7("Bank");
  std::vector<uint8_t> alpha{7, 0xD0};
  alpha.insert(alpha.end(), bank.begin(), bank.end());
  const Case cases[] = {
      {Number(""), {0}},
      {Number("4712"), {3, 0x81, 0x74, 0x21}},
      {Number("+491721234"), {6, 0x91, 0x94, 0x71, 0x12, 0x32, 0xF4}},
      {Number("+4", 0), {2, 0x91, 0xF4}},
      {Number("Bank", 0xD0, 0xFF), alpha},
      // 21 digits: the first 20 are kept.
      {Number("123456789012345678901"), {11, 0x81, 0x21, 0x43, 0x65, 0x87, 0x09, 0x21, 0x43, 0x65, 0x87, 0x09}},
  };
  for (const Case& c : cases) {
    uint8_t field[12];
    tsn_PhoneNumToBcd(c.number, field);
    std::vector<uint8_t> want = c.want;
    want.resize(12, 0xFF);
    if (c.number.format == 0xFF) std::fill(want.begin() + 2 + static_cast<long>(bank.size()), want.end(), 0);
    EXPECT_EQ(std::vector<uint8_t>(field, field + 12), want) << c.number.text;
  }
  // In the record the length is the digit count (less a leading '+'); an
  // alphanumeric address keeps its packed length.
  struct Address {
    spm::SmsPhoneNumber number;
    uint8_t length, type;
  };
  for (const Address& a : {Address{Number("+491721234"), 9, 0x91}, Address{Number("4712"), 4, 0x81},
                           Address{Number("Bank", 0xD0, 0xFF), 7, 0xD0}, Address{Number(""), 0, 0xFF}}) {
    spm::SmsDecodedTpdu t = Tpdu();
    t.address = a.number;
    const TsnSmsRecord r = Convert(t);
    EXPECT_EQ(r.addressLength, a.length) << a.number.text;
    EXPECT_EQ(r.addressType, a.type) << a.number.text;
  }
}

TEST(SmsRecordFields, UserDataCopiedOrPacked) {
  struct Case {
    uint8_t alphabet, pack;
    std::vector<uint8_t> user_data;  // {length, octets} handed in
    uint8_t want_length;
    std::vector<uint8_t> want;
  };
  const std::vector<uint8_t> hello = Pack7("hello");
  std::vector<uint8_t> septets{5};
  septets.insert(septets.end(), hello.begin(), hello.end());
  const Case cases[] = {
      {0, 0, septets, 5, hello},
      {1, 0, {3, 0xDE, 0xAD, 0xBF}, 3, {0xDE, 0xAD, 0xBF}},
      // A length beyond the 140 octets is cut to what the record holds.
      {1, 0, {200, 1, 2, 3}, 140, {1, 2, 3}},
      {0, 1, {'h', 'e', 'l', 'l', 'o', 0}, 5, hello},
  };
  for (const Case& c : cases) {
    spm::SmsDecodedTpdu t = Tpdu();
    t.msg.dcs[0] = c.alphabet;
    std::memcpy(t.msg.user_data, c.user_data.data(), c.user_data.size());
    const TsnSmsRecord r = Convert(t, c.pack);
    EXPECT_EQ(r.userDataLength, c.want_length);
    EXPECT_EQ(std::vector<uint8_t>(r.userData, r.userData + c.want.size()), c.want);
  }
}

TEST_F(SmsRecords, FifteenStoredRecordsHandTwelveToTheEditorAbsentOnesNull) {
  std::vector<TsnSmsRecord> parts(15);
  std::vector<const uint8_t*> pointers(15, nullptr);
  for (uint8_t i = 0; i < 15; ++i) {
    parts[i] = Record(i);
    if (i != 3 && i != 7) pointers[i] = reinterpret_cast<const uint8_t*>(&parts[i]);
  }
  tsn_LoadPackets(pointers.data(), 15);
  EXPECT_EQ(tsn_EditMessages(), 0x34);
  EXPECT_EQ(TsnLayoutIndex, TSN_LAYOUT_EDITOR);
  ASSERT_EQ(engine_.events, std::vector<uint32_t>{kClientEditReceived});
  ASSERT_EQ(engine_.edit_count, 12u);
  for (uint8_t i = 0; i < 12; ++i) {
    if (i == 3 || i == 7) {
      EXPECT_EQ(engine_.edit_segments[i], nullptr) << int(i);
    } else {
      ASSERT_NE(engine_.edit_segments[i], nullptr) << int(i);
      EXPECT_EQ(engine_.edit_segments[i]->record.userData[0], i);
    }
  }
}

// The viewer is handed the parts as they are (absent ones null); with no
// engine screen opened the caller is told to show the text itself.
TEST_F(SmsRecords, AMessageIsShownInTheEnginesViewerWhenItOpens) {
  TsnSmsRecord parts[2] = {Record(5), Record(6)};
  const uint8_t* pointers[3] = {reinterpret_cast<const uint8_t*>(&parts[0]), nullptr,
                                reinterpret_cast<const uint8_t*>(&parts[1])};
  engine_.mode = kTsnModeFull;
  EXPECT_EQ(tsn_PlayMessage(pointers, 3), 0x1234);
  EXPECT_EQ(TsnLayoutIndex, TSN_LAYOUT_VIEWER);
  ASSERT_EQ(engine_.events, (std::vector<uint32_t>{kClientShowReceived, kClientDisplayMode}));
  ASSERT_EQ(engine_.edit_count, 3u);
  ASSERT_NE(engine_.edit_segments[0], nullptr);
  EXPECT_EQ(engine_.edit_segments[0]->record.userData[0], 5);
  EXPECT_EQ(engine_.edit_segments[1], nullptr);
  ASSERT_NE(engine_.edit_segments[2], nullptr);
  EXPECT_EQ(engine_.edit_segments[2]->record.userData[0], 6);

  engine_.mode = kTsnModeNone;
  EXPECT_EQ(tsn_PlayMessage(pointers, 3), kTsnNoViewer);
  EXPECT_EQ(TsnLayoutIndex, TSN_LAYOUT_FULL);

  tsn_InstallEngine(nullptr);
  engine_.events.clear();
  EXPECT_EQ(tsn_PlayMessage(pointers, 3), kTsnNoViewer);
  EXPECT_TRUE(engine_.events.empty());
}

TEST_F(SmsRecords, BuiltRecordsAreCollectedAndReleasedOnce) {
  for (uint8_t i = 0; i < 3; ++i) engine_.built.push_back(SMS_PACKET{Record(static_cast<uint8_t>(10 + i)), nullptr});
  EXPECT_EQ(tsn_BuildMessagesToSave(0, nullptr), 1);
  EXPECT_EQ(tsn_BuiltCount(), 3);
  for (uint8_t i = 0; i < 3; ++i) EXPECT_EQ(gTsnRecordArea[i].userData[0], 10 + i);
  EXPECT_FALSE(tsn_IsRecordPresent(gTsnRecordArea[3]));
  tsn_FreeBuiltMessages();
  tsn_FreeBuiltMessages();
  ASSERT_EQ(engine_.events, (std::vector<uint32_t>{kEditorBuildMessage, kEditorDestroyMessage}));
  EXPECT_EQ(engine_.data[1], reinterpret_cast<uintptr_t>(engine_.built.data()));

  // Through the module's packet call.
  const uint8_t* packets[kTsnEditRecords];
  EXPECT_EQ(tsn_BuildPackets(packets), 3);
  EXPECT_EQ(packets[2], reinterpret_cast<const uint8_t*>(&gTsnRecordArea[2]));
  EXPECT_EQ(packets[3], nullptr);
}

TEST_F(SmsRecords, MoreThanFourBuiltRecordsAreRefusedWhole) {
  for (uint8_t i = 0; i < 5; ++i) engine_.built.push_back(SMS_PACKET{Record(i), nullptr});
  EXPECT_EQ(tsn_BuildMessagesToSave(0, nullptr), 0);
  EXPECT_EQ(tsn_BuiltCount(), 5);
  for (const TsnSmsRecord& r : gTsnRecordArea) EXPECT_FALSE(tsn_IsRecordPresent(r));
  const uint8_t* packets[kTsnEditRecords];
  EXPECT_EQ(tsn_BuildPackets(packets), 5);
  for (const uint8_t* p : packets) EXPECT_EQ(p, nullptr);
  // The engine's list is still given back.
  tsn_FreeBuiltMessages();
  EXPECT_EQ(engine_.events.back(), kEditorDestroyMessage);
}

TEST_F(SmsRecords, ASaveInTheHandsetTakesTheCurrentRecipient) {
  engine_.built = {SMS_PACKET{Record(1), nullptr}, SMS_PACKET{Record(2), nullptr}};
  EXPECT_EQ(tsn_BuildMessagesToSave(kTsnSaveInHandset, "+4471234"), 1);
  for (int i = 0; i < 2; ++i) {
    const TsnSmsRecord& r = gTsnRecordArea[i];
    EXPECT_EQ(r.addressLength, 7);
    EXPECT_EQ(r.addressType, 0x91);
    EXPECT_EQ(std::vector<uint8_t>(r.addressDigits, r.addressDigits + 5),
              (std::vector<uint8_t>{0x44, 0x17, 0x32, 0xF4, 0xFF}));
  }
}

TEST_F(SmsRecords, TheSenderOfTheRecordBeingRead) {
  struct Case {
    spm::SmsPhoneNumber sender;
    const char* want;
  };
  const Case cases[] = {
      {Number("+491721234", 0x91), "+491721234"},
      {Number("4712"), "4712"},
      {Number("Bank", 0xD0, 0xFF), ""},
      {Number("12345", 0xD0, 0xFF), "12345"},
  };
  for (const Case& c : cases) {
    spm::SmsDecodedTpdu t = Tpdu();
    t.address = c.sender;
    TsnSmsRecord r{};
    tsn_ConvertForEngine(t, reinterpret_cast<uint8_t*>(&r) + 12, 0);
    const uint8_t* part = reinterpret_cast<const uint8_t*>(&r);
    tsn_LoadPackets(&part, 1);
    char number[23] = "junk";
    EXPECT_EQ(tsn_GetSenderNumber(number, sizeof number), c.want[0] != '\0' ? kTsnSenderUsable : 0) << c.sender.text;
    EXPECT_STREQ(number, c.want);
  }
  tsn_LoadPackets(nullptr, 0);
  char number[23] = "junk";
  EXPECT_EQ(tsn_GetSenderNumber(number, sizeof number), 0);
  EXPECT_STREQ(number, "");
}

TEST(SmsRecordFields, ConcatenationInfoAndUserDataOfAReceivedRecord) {
  struct Case {
    uint8_t first_octet;
    std::vector<uint8_t> ud;
    uint8_t udl;
    std::vector<uint8_t> want_concat;
  };
  const Case cases[] = {
      {0x44, {0x05, 0x00, 0x03, 0x7A, 0x03, 0x02, 'h', 'i'}, 8, {1, 0x7A, 3, 2}},
      {0x44, {0x06, 0x08, 0x04, 0x12, 0x34, 0x02, 0x01, 'x'}, 8, {1, 0x34, 2, 1}},
      {0x44, {0x05, 0x00, 0x03, 0x7A, 0x01, 0x01, 'x'}, 7, {0, 0, 0, 0}},  // one part only
      {0x04, {0x05, 0x00, 0x03, 0x7A, 0x03, 0x02}, 6, {0, 0, 0, 0}},       // no header
  };
  for (const Case& c : cases) {
    TsnSmsRecord r{};
    r.firstOctet = c.first_octet;
    r.dataCoding = 0x04;
    r.userDataLength = c.udl;
    std::memcpy(r.userData, c.ud.data(), c.ud.size());
    uint8_t concat[4], ud[spm::kSmsUserDataSize];
    tsn_CopyUserData(r, concat, ud);
    EXPECT_EQ(std::vector<uint8_t>(concat, concat + 4), c.want_concat);
    EXPECT_EQ(ud[0], c.udl);
    EXPECT_EQ(std::vector<uint8_t>(ud + 1, ud + 1 + c.ud.size()), c.ud);
  }
  // GSM 7-bit: ceil(septets x 7 / 8) octets.
  TsnSmsRecord r{};
  r.userDataLength = 9;
  std::memset(r.userData, 0x55, 9);
  uint8_t concat[4], ud[spm::kSmsUserDataSize];
  tsn_CopyUserData(r, concat, ud);
  EXPECT_EQ(ud[8], 0x55);
  EXPECT_EQ(ud[9], 0);
}

TEST_F(SmsRecords, AReplyReplacesTheFirstRecordOfTheSaveList) {
  std::vector<uint8_t> block(16 + sizeof(spm::SmsDecodedRecord), 0);
  spm::SmsDecodedRecord rec{};
  rec.service_centre = Number("+4477", 0x91);
  rec.tpdu = Tpdu();
  rec.tpdu.flags[0] = 0x80;
  rec.tpdu.address = Number("4712");
  std::memcpy(rec.tpdu.msg.user_data, "hi", 3);
  std::memcpy(block.data() + 16, &rec, sizeof rec);
  gTsnSaveList[1] = Record(9);
  tsn_PrepareReply(block.data());
  const TsnSmsRecord& r = gTsnSaveList[0];
  EXPECT_EQ(r.smscLength, 3);
  EXPECT_EQ(r.smscType, 0x91);
  EXPECT_EQ(r.smscDigits[0], 0x44);
  EXPECT_EQ(r.smscDigits[1], 0x77);
  EXPECT_EQ(r.firstOctet, 0x80);
  EXPECT_EQ(r.addressLength, 4);
  EXPECT_EQ(r.userDataLength, 2);
  const std::vector<uint8_t> hi = Pack7("hi");
  EXPECT_EQ(std::vector<uint8_t>(r.userData, r.userData + 2), hi);
  EXPECT_EQ(gTsnSaveList[1].userData[0], 9);
}

}  // namespace

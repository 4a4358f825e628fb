// The MMS engine's configuration getters over the MMS settings blocks and
// the MMS profiles, and the reception calls: the receiving state each step
// leaves, the indications the MMI gets (a recorder stands for process 27)
// and the defences raised.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "handset_app/WAP/profile/wap_items.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "libtessan/MMI/mms/srce/mms3util.h"
#include "libtessan/Mms/mmscommon/srce/owwrapper.h"
#include "libtessan/Mms/tsnmmslib/Globals/tsnstr.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"
#include "libtessan/Mms/tsnmmslib/dal/dal_event.h"
#include "libtessan/mmsdal/config/mmsdal0dev.h"
#include "tests/handset_app/eep/eep_fixture.h"

namespace {

using handset_testing::MessageRecorder;
using handset_testing::RecordedMessage;

constexpr uint8_t kRecordingTask = 1;
// Message id that Got() sends to itself through the recorder to mark the end of what was sent
// before.
constexpr RtkMessageId kMarker = 0x0001;
using Mmi = handset_testing::RecordingTask<kRecordingTask, PID_MMI>;

// An indication as the MMI reads it: the id and the words after the header.
struct Ind {
  RtkMessageId op;
  std::vector<uint32_t> words;
  // Compares the id and the whole word list, so an indication with a word too many or too few does
  // not match.
  bool operator==(const Ind&) const = default;
};
// Lets a failed comparison print the indication, with the id in hex and the words in decimal.
std::ostream& operator<<(std::ostream& os, const Ind& i) {
  os << std::hex << "0x" << i.op << std::dec << "{";
  for (uint32_t w : i.words) os << w << ",";
  return os << "}";
}

constexpr uint32_t kId = 4711;

class MmsConfig : public eep_testing::EepFixture {
 protected:
  void SetUp() override {
    EepFixture::SetUp();
    if (HasFatalFailure()) return;
    BootDirect();
    // Every slot gets a default entry first; slot 0 and the recording task are then filled in over
    // it.
    for (auto& t : tasks_) t = {nullptr, 1, 4096, nullptr, 0xFF, 0xFF};
    tasks_[0] = {"CfgTst0", 1, 4096, nullptr, 0xFD, 0xFF};
    tasks_[kRecordingTask] = Mmi::Definition("CfgTstMmi");
    Mmi::Place(index_);
    RtkInitWithTables(handset_testing::KernelTables(tasks_, index_));
    // Set as soon as the kernel runs, so TearDown stops it even when the assertion on the engine's
    // initialisation below ends the set-up early.
    started_ = true;
    heap_.assign(kMmsClientHeapSize / 4, 0);
    ASSERT_EQ(DAL_ApplicationInitialise(heap_.data(), kMmsClientHeapSize), 0);
    mms3_12SetRetrievingList(kId, 1);  // both lists free
    gv_StorageRequest = SR_INITIAL;
    ClearDefences();
    MessageRecorder::Get().Clear();
  }
  void TearDown() override {
    if (started_) {
      DAL_ApplicationUnInitialise();
      RtkStop();
    }
    // The storage request is a global that outlives the fixture, so it is put back for whatever
    // test comes next.
    gv_StorageRequest = SR_INITIAL;
    EepFixture::TearDown();
  }
  // Gives a pointer into the block's RAM image, so writing through it changes what the getters
  // read next. The check is an EXPECT because a fatal assertion cannot be used in a function that
  // returns a value.
  static uint8_t* Block(BlockName b) {
    uint8_t* p = hfd2_30ReadBlockNameInRamImage(b);
    EXPECT_NE(p, nullptr);
    return p;
  }
  // Sets only bytes 0 to 2 of the receive block; byte 3, which DeviceConfigMmsReportsAllowed
  // reads, stays as it was.
  static void Receive(uint8_t mode, uint8_t anonymous, uint8_t adverts) {
    uint8_t* b = Block(eep::block::HEE_MMS_RECEIVE_SETTING);
    b[0] = mode;
    b[1] = anonymous;
    b[2] = adverts;
  }
  // What the MMI got since the last call, in order.
  static std::vector<Ind> Got() {
    // The marker is sent after the indications and to the same process, so once it has been
    // recorded they have been recorded too. This also lets a test prove that nothing was sent,
    // without waiting for a timeout.
    void* m = RtkGetMemory(sizeof(RtkMessage));
    Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMS), RtkAddress(0, PID_MMI), kMarker, m);
    const auto got = MessageRecorder::Get().WaitFor(kMarker, 1);
    MessageRecorder::Get().Clear();
    std::vector<Ind> out;
    for (const RecordedMessage& r : got) {
      if (r.op == kMarker) continue;
      EXPECT_EQ(RtkPidOf(r.half(2)), PID_MMS);
      Ind i{r.op, {}};
      // The words start after the 8 header bytes: a record of 24 bytes gives (24 - 8) / 4 = 4
      // words.
      for (size_t at = 8; at + 4 <= r.bytes.size(); at += 4) i.words.push_back(r.word(at));
      out.push_back(i);
    }
    return out;
  }
  static uint32_t State() { return mms3_100GetReceivingMmsStatus(static_cast<int32_t>(kId)); }
  // Clears the id's entries first, so no state or stored status of an earlier case remains. State
  // 0 is what a cleared id reads as, so nothing is set for it.
  static void SetState(uint32_t s) {
    mms3_12SetRetrievingList(kId, 1);
    if (s != 0) mms3_98SetReceivingMmsStatus(static_cast<int32_t>(kId), s);
  }

  RtkTaskDefinition tasks_[kRecordingTask + 1];
  RtkProcessIndex index_[kRtkLiveProcessCount] = {};
  bool started_ = false;
  std::vector<uint32_t> heap_;
};

// Expected indications, with the words in the order they are sent. The notification takes its id
// as an argument, while the two below use kId.
Ind Notify(uint32_t id, uint32_t size, uint32_t cls, uint32_t status) {
  return {MAPI_MMSDAL_NOTIFY_IND, {id, size, cls, status}};
}
Ind EndRetrieval(uint32_t status) { return {MAPI_MMSDAL_END_RETRIEVAL_IND, {kId, status}}; }
Ind EndAck(uint32_t status) { return {MAPI_MMSDAL_END_ACK_IND, {kId, status}}; }

TEST_F(MmsConfig, SendSettings) {
  uint8_t* b = Block(eep::block::HEE_MMS_SEND_SETTING);
  // Stored 0, 1 and 2 become 128, 129 and 130; 7, which is none of these, is answered like 1.
  const uint8_t priorities[][2] = {{0, 128}, {1, 129}, {2, 130}, {7, 129}};
  for (const auto& p : priorities) {
    b[6] = p[0];
    EXPECT_EQ(DeviceConfigMmsPriority(), p[1]) << int(p[0]);
  }
  b[2] = 1;
  EXPECT_EQ(DeviceConfigMmsHideOrigin(), 2);
  b[2] = 0;
  EXPECT_EQ(DeviceConfigMmsHideOrigin(), 1);
  b[3] = 1;
  b[4] = 1;
  b[5] = 1;
  EXPECT_EQ(DeviceConfigMmsDeliverReport(), 1);
  EXPECT_EQ(DeviceConfigMmsReadReply(), 1);
  EXPECT_EQ(DeviceConfigMessageStoreSent(), 1);
  // A delivery report byte of 2 counts as off, so a value other than zero is not enough to turn it
  // on.
  b[3] = 2;
  b[4] = 0;
  b[5] = 0;
  EXPECT_EQ(DeviceConfigMmsDeliverReport(), 0);
  EXPECT_EQ(DeviceConfigMmsReadReply(), 0);
  EXPECT_EQ(DeviceConfigMessageStoreSent(), 0);
  EXPECT_EQ(DeviceConfigMmsPayForReply(), 1);
  EXPECT_EQ(DeviceMaxReceivedMMSMessageSize(), 102400u);
  EXPECT_EQ(DeviceGetMaxFilenameLength(), 16);
}

TEST_F(MmsConfig, ReceiveSettingsAndNetworkCode) {
  uint8_t* r = Block(eep::block::HEE_MMS_RECEIVE_SETTING);
  // Only mode 0 defers the download; 1 and 2 both answer 0.
  const uint8_t modes[][2] = {{0, 1}, {1, 0}, {2, 0}};
  for (const auto& m : modes) {
    r[0] = m[0];
    EXPECT_EQ(DeviceConfigMmsDeferredDownload(), m[1]) << int(m[0]);
  }
  r[3] = 1;
  EXPECT_EQ(DeviceConfigMmsReportsAllowed(), 1);
  r[3] = 0;
  EXPECT_EQ(DeviceConfigMmsReportsAllowed(), 0);
  Block(eep::block::HEE_SETTINGS_IMSI)[2] = 0x23;
  uint32_t mcc = 0, mnc = 0;
  DeviceGetMccAndMnc(&mcc, &mnc);
  EXPECT_EQ(mcc, 760u);
  EXPECT_EQ(mnc, 0x23u);
}

TEST_F(MmsConfig, ServerAndProxyOfTheCurrentMmsProfile) {
  const std::string url = "http://127.0.0.1:8002/mms/" + std::string(100, 'x');
  wap1_1WriteEeprom(TPW_HOMEPAGE_URL, 7, reinterpret_cast<const uint8_t*>(url.c_str()), 0);
  wap1_1WriteEeprom(TPW_APN, 7, reinterpret_cast<const uint8_t*>("proxy.example"), 0);
  Block(eep::block::HEE_MMS_CURRENT_SERVER)[0] = 2;  // profile 5 + 2
  // The profile store may keep less than the 126 characters written, so the expected text is taken
  // from what it reads back and then limited to kMmsServerTextChars.
  const std::string stored = wap1_0ReadEeprom(TPW_HOMEPAGE_URL, 7);
  ASSERT_FALSE(stored.empty());
  const size_t chars = std::min<size_t>(stored.size(), kMmsServerTextChars);
  MSafeString s{};
  ASSERT_EQ(MMS_DeviceConfigDefaultServer(&s), 0);
  ASSERT_NE(s.text, nullptr);
  // The length is in bytes, two for each character and two for the ending zero: the 13 characters
  // of "proxy.example" give 28.
  EXPECT_EQ(s.length, 2 * chars + 2);
  std::string narrow;
  for (const uint16_t* p = s.text; *p != 0; ++p) narrow += static_cast<char>(*p);
  EXPECT_EQ(narrow, stored.substr(0, chars));
  // The text is allocated for the caller, who has to give it back before the same structure is
  // filled again.
  MMS_MemMgr_Deallocate(s.text);
  ASSERT_EQ(MMS_DeviceConfigDefaultProxyServer(&s), 0);
  narrow.clear();
  for (const uint16_t* p = s.text; *p != 0; ++p) narrow += static_cast<char>(*p);
  EXPECT_EQ(narrow, "proxy.example");
  EXPECT_EQ(s.length, 2 * narrow.size() + 2);
  MMS_MemMgr_Deallocate(s.text);
  EXPECT_EQ(MMS_DeviceConfigDefaultServer(nullptr), 1);
}

TEST_F(MmsConfig, RetrievalDecisionForNewMessages) {
  const uint16_t from[] = {'4', '7', '1', '1', 0};
  // Answer 1 fetches now, 2 defers and 3 rejects. In mode 1 a message is rejected when it has no
  // sender and the anonymous byte is 1, or when its class is 130 and the adverts byte is 1. Mode 0
  // still defers class 131 with adverts set, and the unlisted mode 5 acts like mode 1.
  struct Case {
    uint8_t mode, anonymous, adverts, messageClass;
    bool hasFrom;
    int answer;
  } const cases[] = {
      {1, 0, 0, 128, true, 1}, {0, 0, 0, 128, true, 2}, {2, 0, 0, 128, true, 3}, {5, 0, 0, 128, true, 1},
      {2, 0, 1, 129, true, 3}, {1, 1, 0, 128, false, 3}, {1, 0, 0, 128, false, 1}, {1, 0, 1, 130, true, 3},
      {0, 0, 1, 131, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.mode) << int(c.anonymous) << int(c.adverts) << " " << int(c.messageClass));
    SetState(0);
    ClearDefences();
    Receive(c.mode, c.anonymous, c.adverts);
    EXPECT_EQ(DeviceCheckMmsRetrievalCondition(kId, 3000, c.messageClass, c.hasFrom ? from : nullptr), c.answer);
    EXPECT_EQ(v_LastRetrieveMsgID.load(), kId);
    // Got() also empties the recorder, so it has to run in every case or the next one would see
    // these indications.
    const auto got = Got();
    if (c.answer == 1) {
      EXPECT_EQ(got, (std::vector<Ind>{Notify(kId, 3000, c.messageClass, 0)}));
      EXPECT_EQ(State(), static_cast<uint32_t>(MMS_NOTI_IND_RECEIVED_IMMEDIATE));
    } else {
      EXPECT_TRUE(got.empty());
    }
    if (c.answer == 2) {
      EXPECT_EQ(State(), static_cast<uint32_t>(MMS_NOTI_IND_RECEIVED_DEFERRED));
    }
    if (c.answer == 3) {
      EXPECT_EQ(Defences(), (std::vector<std::pair<uint8_t, uint32_t>>{{DIN3_NO_BLOCKING, 0xE8002E02}}));
      EXPECT_EQ(State(), 0u);
    }
    MmsNotifyInfo info{};
    // The size and class are saved for a message that is fetched now or later; a rejected one is
    // not looked up.
    if (c.answer != 3) {
      ASSERT_EQ(mms3_101GetNotifyInfo(static_cast<int32_t>(kId), &info), 1);
      EXPECT_EQ(info.size, 3000u);
      EXPECT_EQ(info.messageClass, c.messageClass);
    }
  }
}

TEST_F(MmsConfig, RetrievalDecisionForStoredMessages) {
  // A stored status decides instead of the settings: 1, 4, 5 and 6 fetch again, 2 and 7 defer, 3
  // and 9 are refused. Unlike a refused new message, a refused stored one is left in state 11.
  struct Case {
    uint32_t stored;
    int answer;
    uint32_t state;
  } const cases[] = {{1, 1, 10}, {4, 1, 10}, {5, 1, 10}, {6, 1, 10}, {2, 2, 11}, {7, 2, 11}, {3, 3, 11}, {9, 3, 11}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    SetState(0);
    // Has to come after SetState, which clears the id's entries.
    mms3_108SetMmsMessageStatus(static_cast<int32_t>(kId), c.stored);
    Receive(2, 0, 0);  // the settings would reject
    EXPECT_EQ(DeviceCheckMmsRetrievalCondition(kId, 10, 128, nullptr), c.answer);
    EXPECT_EQ(State(), c.state);
    EXPECT_TRUE(Got().empty());
  }
  // Stored with status 2, whatever the settings say.
  SetState(0);
  mms3_108SetMmsMessageStatus(static_cast<int32_t>(kId), 2);
  // Mode 1 would fetch a new message at once, yet the stored status 2 still defers this one.
  Receive(1, 0, 0);
  EXPECT_EQ(DeviceCheckMmsRetrievalCondition(kId, 10, 128, nullptr), 2);
}

TEST_F(MmsConfig, BeginRetrievalByReceivingState) {
  // Only states 0 and 10 lead on without a defence, to 21 and 20. The other receiving states end
  // in 26 with a report, and 15, which is none of them, is left alone. The MMI gets the indication
  // in each case.
  struct Case {
    uint32_t before, after, defence;
  } const cases[] = {{0, 21, 0},          {10, 20, 0},          {11, 26, 0xE8004100}, {20, 26, 0xE8004100},
                     {21, 26, 0xE8004100}, {22, 26, 0xE8004100}, {23, 26, 0xE8004100}, {26, 26, 0xE8004100},
                     {15, 15, 0xE8004101}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    SetState(c.before);
    ClearDefences();
    DeviceBeginRetrieval(kId);
    EXPECT_EQ(State(), c.after);
    // For a row without a defence this asks for code 0, which must not have been reported.
    EXPECT_EQ(Reported(c.defence), c.defence != 0);
    EXPECT_EQ(Got(), (std::vector<Ind>{{MAPI_MMSDAL_BEGIN_RETRIEVAL_IND, {kId}}}));
  }
}

TEST_F(MmsConfig, BeginAckByReceivingState) {
  // State 11 is the one row that leaves the storage request alone; the others set SR_HTTPPOSTED,
  // even where the state is refused and stays unchanged.
  struct Case {
    uint32_t before, after, storage, defence;
  } const cases[] = {{11, 23, SR_INITIAL, 0},           {20, 22, SR_HTTPPOSTED, 0},
                     {21, 26, SR_HTTPPOSTED, 0},         {10, 10, SR_HTTPPOSTED, 0xE8003F00},
                     {22, 22, SR_HTTPPOSTED, 0xE8003F00}, {23, 23, SR_HTTPPOSTED, 0xE8003F00},
                     {26, 26, SR_HTTPPOSTED, 0xE8003F00}, {0, 0, SR_HTTPPOSTED, 0xE8003F01}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    SetState(c.before);
    ClearDefences();
    // Reset for each case, since the one before may have left SR_HTTPPOSTED and would hide a call
    // that did not set it.
    gv_StorageRequest = SR_INITIAL;
    DeviceBeginAck(kId);
    EXPECT_EQ(State(), c.after);
    EXPECT_EQ(gv_StorageRequest, c.storage);
    EXPECT_EQ(Reported(c.defence), c.defence != 0);
    EXPECT_EQ(Got(), (std::vector<Ind>{{MAPI_MMSDAL_BEGIN_ACK_IND, {kId}}}));
  }
}

TEST_F(MmsConfig, EndRetrieval) {
  SetState(20);
  // Success changes nothing here and sends nothing; the retrieval is closed later by the
  // acknowledgement.
  DeviceEndRetrieval(kId, 0);
  EXPECT_EQ(State(), 20u);
  EXPECT_TRUE(Got().empty());
  // An automatic retrieval that failed: the MMI hears of it.
  for (uint32_t before : {20u, 10u}) {
    SetState(before);
    DeviceEndRetrieval(kId, 903);
    EXPECT_EQ(State(), 0u);
    // The notice carries type 2 when the message memory is full and 1 otherwise, so the expected
    // value is read from the same function instead of being fixed.
    const uint32_t type = mms3_75IsMemoryFull() != 0 ? 2 : 1;
    EXPECT_EQ(Got(), (std::vector<Ind>{EndRetrieval(903), {MAPI_MMSCTR_GENERAL_INFORMATION_IND, {kId, type, 903, 0}}}));
  }
  // A kept notification's retrieval, or a stored message: no notice.
  SetState(21);
  DeviceEndRetrieval(kId, 903);
  EXPECT_EQ(Got(), (std::vector<Ind>{EndRetrieval(903)}));
  SetState(20);
  mms3_108SetMmsMessageStatus(static_cast<int32_t>(kId), 1);
  DeviceEndRetrieval(kId, 903);
  EXPECT_EQ(Got(), (std::vector<Ind>{EndRetrieval(903)}));
}

// The end-of-acknowledgement table, every state by status 0, a failure and
// ETransactionCancelled (506); state 22 also with a stored message.
TEST_F(MmsConfig, EndAckTableWhole) {
  constexpr uint32_t kFail = 903;
  constexpr uint32_t kNone = 0;
  // One row: the receiving state and stored status set up (0 for none), the status handed to
  // DeviceEndAck, then the state, defence and further indications expected.
  struct Case {
    uint32_t before;
    uint32_t stored;
    uint32_t status;
    uint32_t after;
    uint32_t defence;
    std::vector<Ind> more;  // after MAPI_MMSDAL_END_ACK_IND
  };
  // Success in a state that awaits no acknowledgement keeps the state and reports; a failure there
  // clears it. State 22 survives failure 903 when the stored status is 1 or 5, and is cleared with
  // status 2 or none. State 26 survives 903 but not 506. State 23 ends by sending the saved
  // notification.
  const std::vector<Case> cases = {
      {10, 0, 0, 20, kNone, {}},
      {10, 0, kFail, 0, 0xE8004002, {}},
      {10, 0, 506, 0, 0xE8004002, {}},
      {11, 0, 0, 11, 0xE8004000, {}},
      {11, 0, kFail, 0, 0xE8004002, {}},
      {20, 0, 0, 20, 0xE8004000, {}},
      {20, 0, kFail, 0, 0xE8004002, {}},
      {21, 0, 0, 21, 0xE8004000, {}},
      {21, 0, 506, 0, 0xE8004002, {}},
      {22, 0, 0, 0, kNone, {EndRetrieval(0)}},
      {22, 0, kFail, 0, kNone, {EndRetrieval(kFail)}},
      {22, 1, 0, 0, kNone, {EndRetrieval(0)}},
      {22, 1, kFail, 22, kNone, {EndRetrieval(kFail)}},
      {22, 5, kFail, 22, kNone, {EndRetrieval(kFail)}},
      {22, 2, kFail, 0, kNone, {EndRetrieval(kFail)}},
      {22, 6, 506, 0, kNone, {EndRetrieval(506)}},
      {23, 0, 0, 0, kNone, {Notify(kId, 2222, 130, 0)}},
      {23, 0, kFail, 0, kNone, {Notify(kId, 2222, 130, kFail)}},
      {26, 0, 0, 0, kNone, {EndRetrieval(0)}},
      {26, 0, 506, 0, kNone, {EndRetrieval(506)}},
      {26, 0, kFail, 26, kNone, {EndRetrieval(kFail)}},
      {0, 0, 0, 0, 0xE8004001, {}},
      {15, 0, 0, 15, 0xE8004001, {}},
      {15, 0, kFail, 0, 0xE8004003, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "state " << c.before << " stored " << c.stored << " status " << c.status);
    SetState(c.before);
    if (c.stored != 0) mms3_108SetMmsMessageStatus(static_cast<int32_t>(kId), c.stored);
    // The saved notice ends in 0, while the indication carries the status given to DeviceEndAck:
    // with 903 the MMI gets {kId, 2222, 130, 903}.
    if (c.before == 23) {
      const MmsNotifyInfo info{kId, 2222, 130, 0};
      ASSERT_EQ(mms3_99SaveNotifyInfo(static_cast<int32_t>(kId), &info), 1);
    }
    ClearDefences();
    DeviceEndAck(kId, c.status);
    EXPECT_EQ(State(), c.after);
    if (c.defence == kNone) {
      EXPECT_TRUE(Defences().empty());
    } else {
      EXPECT_TRUE(Reported(c.defence));
      for (const auto& d : Defences()) EXPECT_EQ(d.first, DIN3_NO_BLOCKING);
    }
    // The end of the acknowledgement is always announced first, before any indication that follows
    // from the state.
    std::vector<Ind> want = {EndAck(c.status)};
    want.insert(want.end(), c.more.begin(), c.more.end());
    EXPECT_EQ(Got(), want);
  }
  // A deferred response with nothing saved names the bare id.
  SetState(0);
  mms3_98SetReceivingMmsStatus(static_cast<int32_t>(kId), 23);
  DeviceEndAck(kId, 0);
  EXPECT_EQ(Got(), (std::vector<Ind>{EndAck(0), Notify(kId, 0, 0, 0)}));
}

// The state runs 10, 20, 22 and back to 0. The indications are fetched once at the end, so their
// order across all four calls is checked as well.
TEST_F(MmsConfig, ALifeOfAnImmediateNotification) {
  Receive(1, 0, 0);
  EXPECT_EQ(DeviceCheckMmsRetrievalCondition(kId, 500, 128, nullptr), 1);
  DeviceBeginRetrieval(kId);
  DeviceBeginAck(kId);
  EXPECT_EQ(gv_StorageRequest, SR_HTTPPOSTED);
  DeviceEndAck(kId, 0);
  EXPECT_EQ(State(), 0u);
  EXPECT_EQ(Got(), (std::vector<Ind>{Notify(kId, 500, 128, 0),
                                     {MAPI_MMSDAL_BEGIN_RETRIEVAL_IND, {kId}},
                                     {MAPI_MMSDAL_BEGIN_ACK_IND, {kId}},
                                     EndAck(0),
                                     EndRetrieval(0)}));
  EXPECT_TRUE(Defences().empty());
}

TEST_F(MmsConfig, DeliveryReportsAndMessageChanges) {
  // Only the part before the slash is kept: of these 21 characters the text holds the first 11.
  const std::u16string address = u"+4930123456/TYPE=PLMN";
  MSafeString a{nullptr, static_cast<uint16_t>(2 * address.size() + 2),
                const_cast<uint16_t*>(reinterpret_cast<const uint16_t*>(address.c_str()))};
  // The buffer is filled with 'z' so that a missing end of string would show up in the comparison.
  std::memset(ga_GeneralInformationString, 'z', sizeof ga_GeneralInformationString);
  DeviceNotifyMMSDelivered(kId, &a, 129);
  EXPECT_STREQ(ga_GeneralInformationString, "+4930123456");
  EXPECT_EQ(Got(), (std::vector<Ind>{{MAPI_MMSCTR_GENERAL_INFORMATION_IND, {kId, 4, 129, 0}}}));
  // A long address is cut to 51 characters; none leaves the text empty.
  const std::u16string longer(80, u'7');
  a.text = const_cast<uint16_t*>(reinterpret_cast<const uint16_t*>(longer.c_str()));
  DeviceNotifyMMSDelivered(kId, &a, 128);
  EXPECT_EQ(std::string(ga_GeneralInformationString), std::string(51, '7'));
  DeviceNotifyMMSDelivered(kId, nullptr, 128);
  EXPECT_STREQ(ga_GeneralInformationString, "");
  // Drops the indications of the two calls above, so that the next comparison sees only the
  // message change.
  Got();
  DeviceNotifyMessageChange(kId);
  EXPECT_EQ(Got(), (std::vector<Ind>{{MAPI_MMSDAL_NOTIFY_MSG_CHANGE_IND, {kId}}}));
}

TEST_F(MmsConfig, TheCallsGoIntoTheEngineTable) {
  MmsDeviceOps ops;
  mmsdal0_InstallConfigOps(&ops);
  // Comparing addresses shows that each entry holds its own function, which a mere check against
  // null would not.
  EXPECT_EQ(ops.DeviceCheckMmsRetrievalCondition, &DeviceCheckMmsRetrievalCondition);
  EXPECT_EQ(ops.DeviceEndAck, &DeviceEndAck);
  EXPECT_EQ(ops.MMS_DeviceConfigDefaultProxyServer, &MMS_DeviceConfigDefaultProxyServer);
  EXPECT_EQ(ops.DeviceMaxReceivedMMSMessageSize(), 102400u);
}

}  // namespace

// The transaction lists: statuses, defences, counts and the mailbox
// message status, and the lists under two tasks at once.
#include <gtest/gtest.h>

#include <thread>

#include "libtessan/MMI/mms/srce/mms0if.h"
#include "libtessan/MMI/mms/srce/mms3util.h"
#include "libtessan/MMI/mms/srce/mms_context.h"
#include "tests/support/defence_recorder.h"

namespace {

using handset_testing::DefenceRecorder;

// Drives the receiving, sending and retrieving lists of the MMS client through their setters and
// reads them back through the status getters and session counts. The lists, the context and the
// recorded defences outlive a test, so the fixture resets the lists with id -1, empties the
// context and clears the recorder before each one. A refused change shows as a defence code in
// DefenceRecorder, which a test clears again just before a step whose exact codes it compares. The
// last test ties the receiving list to the engine's restart flags.
class MmsLists : public ::testing::Test {
 protected:
  void SetUp() override {
    mms3_12SetRetrievingList(-1, 1);
    mms3_112SetSendingMmsStatus(-1, kMmsResetSendingList);
    gs_MmsContext = MmsContext{};
    gv_MmsMsgBoxLocation = kMmsBoxInbox;
    DefenceRecorder::Clear();
  }
  DefenceRecorder defences_;
};

TEST_F(MmsLists, MailboxStatusTable) {
  struct Case {
    uint8_t pendingAck, retrieved;
    uint32_t type, status;
  } const cases[] = {
      {1, 0, 2, 1}, {0, 0, 2, 2}, {0, 1, 2, 3}, {1, 0, 1, 4}, {1, 1, 1, 5}, {1, 0, 3, 6},
      {0, 0, 3, 7}, {1, 1, 2, 10}, {0, 1, 1, 10}, {0, 1, 3, 10}, {1, 1, 3, 10}, {0, 0, 1, 11},
      {1, 0, 0, 11}, {0, 0, 9, 11},
  };
  // A row gives pendingAck, retrieved and type, then the status: 1, 0 and 2 give 1, while the same
  // type with only retrieved set gives 3. Status 10 comes without the defence 0x7E036B00; status
  // 11, as for type 9, reports it.
  for (const Case& c : cases) {
    MessageHeader h{};
    h.pendingAck = c.pendingAck;
    h.retrieved = c.retrieved;
    h.retrievalCondition = c.type;
    gs_MmsContext.p_MM_SelectedMessageHeader = &h;
    DefenceRecorder::Clear();
    EXPECT_EQ(mms3_107CheckMessageStatusInMailBox(), c.status) << int(c.pendingAck) << int(c.retrieved) << c.type;
    EXPECT_EQ(DefenceRecorder::Reported(0x7E036B00), c.status == 11);
  }
  // The header lived only inside the loop, so the context must not keep its address.
  gs_MmsContext.p_MM_SelectedMessageHeader = nullptr;
}

TEST_F(MmsLists, ReceivingStatusesAndDefences) {
  mms3_98SetReceivingMmsStatus(7, MMS_NOTI_IND_RECEIVED_DEFERRED);
  const MmsNotifyInfo info{7, 3000, 128, 5};
  // Notify information is stored only for an id that has an entry: 7 was listed above, 8 was not.
  // The failed read of id 9 below also zeroes the caller's record, which still held size 3000.
  EXPECT_EQ(mms3_99SaveNotifyInfo(7, &info), 1);
  EXPECT_EQ(mms3_99SaveNotifyInfo(8, &info), 0);
  MmsNotifyInfo got{1, 1, 1, 1};
  EXPECT_EQ(mms3_101GetNotifyInfo(7, &got), 1);
  EXPECT_EQ(got.size, 3000u);
  EXPECT_EQ(mms3_101GetNotifyInfo(9, &got), 0);
  EXPECT_EQ(got.size, 0u);
  EXPECT_EQ(mms3_100GetReceivingMmsStatus(7), MMS_NOTI_IND_RECEIVED_DEFERRED);
  // A mailbox status alone holds no session.
  mms3_108SetMmsMessageStatus(8, 2);
  EXPECT_EQ(mms3_109GetMmsMessageStatus(8), 2u);
  EXPECT_EQ(mms3_110GetNumRetrieveWapSessionUse(), 1);
  // Freeing an absent id changes nothing.
  mms3_98SetReceivingMmsStatus(99, MMS_IDLE);
  EXPECT_TRUE(DefenceRecorder::Reported(0x7E036201));
  mms3_98SetReceivingMmsStatus(7, MMS_IDLE);
  EXPECT_EQ(mms3_100GetReceivingMmsStatus(7), 0u);
  // -1 marks free entries: no message takes it.
  mms3_98SetReceivingMmsStatus(-1, MMS_RETRIEVING_IMMEDIATE);
  mms3_12SetRetrievingList(-1, 2);
  EXPECT_EQ(mms3_13GetRetrievingStatus(), 0);
  EXPECT_EQ(mms3_110GetNumRetrieveWapSessionUse(), 0);
}

TEST_F(MmsLists, FullReceivingListIsANonBlockingDefenceAndStoresNothing) {
  // Different ids take up all the entries, so 500 and 501 find no room. A mailbox status needs an
  // entry of its own too, and its code differs from that of the receiving status.
  for (int32_t id = 100; id < 100 + kMmsListEntries; ++id) mms3_98SetReceivingMmsStatus(id, MMS_RETRIEVING_IMMEDIATE);
  DefenceRecorder::Clear();
  mms3_98SetReceivingMmsStatus(500, MMS_NOTI_IND_RECEIVED_IMMEDIATE);
  mms3_108SetMmsMessageStatus(501, 2);
  const auto all = DefenceRecorder::All();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0], (DefenceRecorder::Report{2, 0x7E036200}));
  EXPECT_EQ(all[1], (DefenceRecorder::Report{2, 0x7E036C00}));
  EXPECT_EQ(mms3_100GetReceivingMmsStatus(500), 0u);
  EXPECT_EQ(mms3_110GetNumRetrieveWapSessionUse(), kMmsListEntries);
  for (int32_t id = 0; id < kMmsListEntries; ++id) mms3_12SetRetrievingList(id, 2);
  DefenceRecorder::Clear();
  mms3_12SetRetrievingList(600, 2);
  EXPECT_EQ(DefenceRecorder::All(), (std::vector<DefenceRecorder::Report>{{2, 0x7E030C00}}));
}

TEST_F(MmsLists, SendingStatuses) {
  struct Step {
    int32_t id;
    uint32_t status;
    uint32_t defence;  // 0 none
    uint32_t after;    // status of the id afterwards
  } const steps[] = {
      {5, MMS_IDLE, 0x7E037001, 0},
      {5, MMS_SENDING_CANCELLING, 0x7E037002, 0},
      {5, MMS_SENDING, 0, MMS_SENDING},
      {5, MMS_SENDING_CANCELLING, 0, MMS_SENDING_CANCELLING},
      {5, MMS_IDLE, 0, 0},
      {5, MMS_IDLE, 0x7E037001, 0},
  };
  // The rows build on each other: cancelling is refused with 0x7E037002 while id 5 is absent and
  // accepted once it is sending. After MMS_IDLE has freed the entry, a second MMS_IDLE is refused
  // with 0x7E037001.
  for (const Step& s : steps) {
    DefenceRecorder::Clear();
    mms3_112SetSendingMmsStatus(s.id, s.status);
    EXPECT_EQ(DefenceRecorder::Codes(), s.defence == 0 ? std::vector<uint32_t>{} : std::vector<uint32_t>{s.defence});
    EXPECT_EQ(mms3_113GetSendingMmsStatus(s.id), s.after);
  }
  mms3_112SetSendingMmsStatus(6, MMS_SENDING);
  mms3_112SetSendingMmsStatus(6, MMS_SENDING_CANCELLING);
  EXPECT_EQ(mms3_119GetMmsCancellingId(6), 6);
  EXPECT_EQ(mms3_119GetMmsCancellingId(5), -1);
  // A send that is being cancelled still holds its session.
  EXPECT_EQ(mms3_111GetNumSendWapSessionUse(), 1);
  EXPECT_EQ(mms3_84CheckOnTransaction(), 1);
  mms3_112SetSendingMmsStatus(-1, kMmsResetSendingList);
  EXPECT_EQ(mms3_111GetNumSendWapSessionUse(), 0);
  EXPECT_EQ(mms3_84CheckOnTransaction(), 0);
  gs_MmsContext.v_EditorMode = kMmsModeRetrieving;
  EXPECT_EQ(mms3_84CheckOnTransaction(), 1);
}

TEST_F(MmsLists, RetrievingStatusOfAnInboxHeader) {
  MessageHeader h{};
  h.id = 40;
  EXPECT_EQ(mms3_74GetRetrievingStatusById(&h), 0);
  mms3_98SetReceivingMmsStatus(40, MMS_RETRIEVING_DEFERRED);
  EXPECT_EQ(mms3_74GetRetrievingStatusById(&h), 1);
  gv_MmsMsgBoxLocation = kMmsBoxOutbox;
  EXPECT_EQ(mms3_74GetRetrievingStatusById(&h), 0);
  gv_MmsMsgBoxLocation = kMmsBoxInbox;
  h.retrieved = 1;
  // The header is marked retrieved while its entry still waits with MMS_ACK_IND; the answer stays
  // 1, but the mismatch is reported.
  mms3_98SetReceivingMmsStatus(40, MMS_ACK_IND);
  DefenceRecorder::Clear();
  EXPECT_EQ(mms3_74GetRetrievingStatusById(&h), 1);
  EXPECT_TRUE(DefenceRecorder::Reported(0x7E034A00));
  mms3_12SetRetrievingList(40, 2);
  EXPECT_EQ(mms3_13GetRetrievingStatus(), 1);
  mms3_12SetRetrievingList(40, 0);
  EXPECT_EQ(mms3_13GetRetrievingStatus(), 0);
  DefenceRecorder::Clear();
  mms3_12SetRetrievingList(40, 0);
  EXPECT_TRUE(DefenceRecorder::Reported(0x7E030C01));
}

// The MMI task and a controller task change the lists at once; every
// change is whole.
TEST_F(MmsLists, TwoTasksAtOnce) {
  constexpr int kRounds = 2000;
  // The two threads use different ids, so neither frees an entry of the other, and a defence or a
  // leftover session would point to a torn change. Each holds at most one receiving entry at a
  // time.
  std::thread controller([] {
    for (int i = 0; i < kRounds; ++i) {
      mms3_98SetReceivingMmsStatus(1000 + i % 8, MMS_NOTI_IND_RECEIVED_IMMEDIATE);
      mms3_98SetReceivingMmsStatus(1000 + i % 8, MMS_IDLE);
      mms3_112SetSendingMmsStatus(2000 + i % 8, MMS_SENDING);
      mms3_112SetSendingMmsStatus(2000 + i % 8, MMS_IDLE);
    }
  });
  for (int i = 0; i < kRounds; ++i) {
    mms3_108SetMmsMessageStatus(3000 + i % 8, 2);
    mms3_98SetReceivingMmsStatus(3000 + i % 8, MMS_IDLE);
    (void)mms3_110GetNumRetrieveWapSessionUse();
    (void)mms3_111GetNumSendWapSessionUse();
  }
  controller.join();
  EXPECT_EQ(mms3_110GetNumRetrieveWapSessionUse(), 0);
  EXPECT_EQ(mms3_111GetNumSendWapSessionUse(), 0);
  EXPECT_TRUE(DefenceRecorder::All().empty());
}

TEST_F(MmsLists, EngineRestartWaitsForOpenSessions) {
  mms3_117SetMmsApiErrStatus(0);
  EXPECT_EQ(gv_OutOfMemoryOccur.load(), 0);
  mms3_117SetMmsApiErrStatus(1);
  EXPECT_EQ(gv_OutOfMemoryOccur.load(), 1);
  EXPECT_EQ(gv_MmsApiErrStatus.load(), 1);
  // The open session of id 12 holds the recovery back, so the memory flag stays set. Clearing the
  // API error does not clear that flag either, and the fixture does not reset it, hence the
  // assignment at the end.
  mms3_98SetReceivingMmsStatus(12, MMS_RETRIEVING_IMMEDIATE);
  mms3_211RecoverMemoryLeak();
  EXPECT_EQ(gv_OutOfMemoryOccur.load(), 1);
  EXPECT_EQ(gv_MemoryRecovered.load(), 0);
  mms3_117SetMmsApiErrStatus(0);
  EXPECT_EQ(gv_OutOfMemoryOccur.load(), 1);
  gv_OutOfMemoryOccur = 0;
}

}  // namespace

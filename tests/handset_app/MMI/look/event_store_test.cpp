// The look message store: order, compaction, the filters and the block
// references it holds.
#include <string>
#include <vector>

#include "handset_app/MMI/look/srce/lk5msg.h"
#include "handset_app/ids/message_ids.h"
#include "tests/handset_app/MMI/look/look_fixture.h"

namespace looktest {
namespace {

// Each test pushes events into the one global store through Store or lk5_0StoreMsg, takes them
// back with a filter through Replay or lk5_1GetStoredMsg, and reads what is left with Ids. The
// store is emptied on both sides of a test, because its entries do not belong to the fixture
// object.
class EventStoreTest : public LookTest {
 protected:
  void SetUp() override {
    LookTest::SetUp();
    lk5_ClearStore();
  }
  void TearDown() override {
    lk5_ClearStore();
    LookTest::TearDown();
  }

  // An event with a block of its own (released here; the store holds its
  // own reference).
  static LkEvent Event(uint16_t id, uint8_t cls, uint8_t sender = 21) {
    LkEvent e{};
    e.v_OpType = id;
    e.msg_class = cls;
    e.sender = RtkAddress(0, sender);
    e.message = static_cast<RtkMessage*>(RtkGetMemory(12));
    e.message->op = id;
    return e;
  }
  static void Store(uint16_t id, uint8_t cls, uint8_t sender = 21) {
    LkEvent e = Event(id, cls, sender);
    lk5_0StoreMsg(&e);
    RtkReleaseMemory(e.message);
  }
  // Empty slots read as 0 and only trailing zeros are trimmed, so a gap between two entries stays
  // visible as a 0 in the result.
  static std::vector<uint16_t> Ids() {
    std::vector<uint16_t> out;
    for (unsigned i = 0; i < kLkStoreSize; ++i) {
      const LkEvent* e = lk5_StoredEvent(i);
      out.push_back(e != nullptr ? e->v_OpType : 0);
    }
    while (!out.empty() && out.back() == 0) out.pop_back();
    return out;
  }
  // A result of 0 means that nothing passed. A replayed timer event with no v_OpType also gives 0,
  // so timer tests must call lk5_1GetStoredMsg themselves.
  static uint16_t Replay(uint16_t filter) {
    LkEvent out{};
    return lk5_1GetStoredMsg(filter, &out) ? out.v_OpType : 0;
  }
};

TEST_F(EventStoreTest, TwentyEntriesAndTheTwentyFirstIsDroppedWithADefence) {
  // The ids go up in steps of 8, so the last one kept (i = 19) is 0x2A9B and the dropped one would
  // be 0x2AA3.
  for (uint16_t i = 0; i < 21; ++i) Store(static_cast<uint16_t>(0x2A03 + 8 * i), LK_CLASS_IND);
  EXPECT_EQ(lk5_StoredCount(), 20u);
  EXPECT_EQ(Ids().back(), 0x2A03 + 8 * 19);
  ASSERT_EQ(Defences().size(), 1u);
  EXPECT_EQ(Defences()[0], std::make_pair(uint8_t{DIN3_NO_BLOCKING}, kLkDefStoreFull));
}

TEST_F(EventStoreTest, AReplayedEntryIsReleasedByTheNextStoreAndOrderIsKept) {
  LkEvent b = Event(0x2A11, LK_CLASS_CNF);
  Store(0x2A03, LK_CLASS_IND);
  lk5_0StoreMsg(&b);
  Store(0x2A13, LK_CLASS_IND);
  // Only B passes: the confirmations and errors.
  LkEvent out{};
  ASSERT_TRUE(lk5_1GetStoredMsg(LK_FILTER_CNF_ERR, &out));
  EXPECT_EQ(out.v_OpType, 0x2A11);
  // The same pointer comes back: the store shares the block by reference and does not copy it.
  EXPECT_EQ(out.message, b.message);
  // Gives up the test's own reference, so from here only the store's reference can keep the block
  // alive.
  RtkReleaseMemory(b.message);
  size_t size = 0;
  EXPECT_TRUE(RtkIsLiveBlock(out.message, &size));  // the store's reference
  // The replay left the block alive; it is this store that drops the taken entry and its
  // reference. After it, out.message may only be used as an address to look up.
  Store(0x2A1B, LK_CLASS_IND);
  EXPECT_EQ(Ids(), (std::vector<uint16_t>{0x2A03, 0x2A13, 0x2A1B}));
  EXPECT_FALSE(RtkIsLiveBlock(out.message, nullptr));
}

TEST_F(EventStoreTest, CompactionClosesEveryGapSoANewEventGoesLast) {
  // A, B, C, D; replay B and C; the next store: A, D, E in arrival order.
  Store(0x2A03, LK_CLASS_IND);
  Store(0x2A09, LK_CLASS_CNF);
  Store(0x2A11, LK_CLASS_CNF);
  Store(0x2A13, LK_CLASS_IND);
  EXPECT_EQ(Replay(LK_FILTER_CNF_ERR), 0x2A09);
  // No store runs between the two replays, so this also shows that an entry already taken is not
  // handed out twice.
  EXPECT_EQ(Replay(LK_FILTER_CNF_ERR), 0x2A11);
  Store(0x2A1B, LK_CLASS_IND);
  EXPECT_EQ(Ids(), (std::vector<uint16_t>{0x2A03, 0x2A13, 0x2A1B}));
}

TEST_F(EventStoreTest, FilterTable) {
  struct Case {
    const char* what;
    uint16_t id;
    uint8_t cls;
    uint8_t sender;
    uint16_t filter;
    bool passes;
  };
  // Filters 0x0104 and 0x0204 contain 0x0004, which alone lets an indication through, so those
  // rows fail because of the hold bit. The MMS operation is the low byte of the id shifted right
  // by 3: 0x13 gives 2, 0x1B gives 3.
  const Case cases[] = {
      {"cnf by 0x0001", 0x2A09, LK_CLASS_CNF, 21, 0x0001, true},
      {"err by 0x0001", 0x2A0A, LK_CLASS_ERR, 21, 0x0001, true},
      {"ind by 0x0001", 0x2A0B, LK_CLASS_IND, 21, 0x0001, false},
      {"SPC ind by 0x0040", 0x2C0B, LK_CLASS_IND, PID_SPC, 0x0040, true},
      {"other ind by 0x0040", 0x2A0B, LK_CLASS_IND, 21, 0x0040, false},
      {"ind by 0x0080", 0x2A0B, LK_CLASS_IND, 21, 0x0080, true},
      {"battery ind by 0x0080", APPI_PAP_BAT_FIELD_STATUS_IND, LK_CLASS_IND, 18, 0x0080, false},
      {"class bits", 0x2A0C, LK_CLASS_RSP, 21, 0x0010, true},
      {"class bits miss", 0x2A0C, LK_CLASS_RSP, 21, 0x0024, false},
      {"STK held by 0x0100", 0x380B, LK_CLASS_IND, PID_STK, 0x0104, false},
      {"browser held by 0x0200", 0x5E0B, LK_CLASS_IND, PID_WCTR, 0x0204, false},
      {"process 56 held by 0x0200", 0x700B, LK_CLASS_IND, 56, 0x0204, false},
      {"browser passes without 0x0200", 0x5E0B, LK_CLASS_IND, PID_WCTR, 0x0004, true},
      {"MMS op 2 held back", 0x5413, LK_CLASS_IND, PID_MMS, 0x0004, false},
      {"MMS op 3 passes", 0x541B, LK_CLASS_IND, PID_MMS, 0x0004, true},
      {"MMS op 2 for user events", 0x5413, LK_CLASS_IND, PID_MMS, 0x0400, true},
  };
  for (const Case& c : cases) {
    // An event its filter refused stays stored, and a later row with a wider filter could replay
    // it instead of its own.
    lk5_ClearStore();
    Store(c.id, c.cls, c.sender);
    EXPECT_EQ(Replay(c.filter) != 0, c.passes) << c.what;
  }
  // With the restore permission an MMS send or retrieval comes back.
  lk5_ClearStore();
  Store(0x5413, LK_CLASS_IND, PID_MMS);
  // The same event and filter are refused in the table above, so only this flag makes the
  // difference.
  gs_look.v_MsgRestorePermission = 1;
  EXPECT_EQ(Replay(0x0004), 0x5413);
  gs_look.v_MsgRestorePermission = 0;
}

TEST_F(EventStoreTest, EventsThatNeverReplayAreNotKept) {
  // The ERR ids are stored with the confirmation class too, so it is the id that keeps them out.
  for (uint16_t id : {MOBI_AMR_RAM_PLAYBACK_CNF, MOBI_AMR_RAM_PLAYBACK_ERR, MOBI_AMR_RAM_RECORD_CNF,
                      APPI_STREAMING_SERVICE_STOP_CNF, APPI_STREAMING_SERVICE_STOP_ERR}) {
    Store(id, LK_CLASS_CNF);
  }
  EXPECT_EQ(lk5_StoredCount(), 0u);
}

TEST_F(EventStoreTest, TimerEventsAreKeptAndReplayed) {
  LkEvent t{};
  t.kind = 1;
  t.timer_id = 0x1B360B;
  t.msg_class = LK_CLASS_IND;
  lk5_0StoreMsg(&t);
  EXPECT_EQ(lk5_StoredCount(), 1u);
  LkEvent out{};
  ASSERT_TRUE(lk5_1GetStoredMsg(0x0004, &out));
  EXPECT_EQ(out.kind, 1);
  EXPECT_EQ(out.timer_id, 0x1B360Bu);
  // 0x003F includes the 0x0004 that just matched, so this fails because the entry has been taken.
  EXPECT_FALSE(lk5_1GetStoredMsg(0x003F, &out));
}

TEST_F(EventStoreTest, UserEventFilterFollowsTheWaitingBlock) {
  uint8_t (*dummy)(LkMeState*) = [](LkMeState*) -> uint8_t { return MCC_TAKEN; };
  HandlerOverride a{MCC_USER_EVENT_START, dummy}, b{MCC_USER_EVENT, dummy}, c{MCC_USER_TIMER, dummy},
      d{MCC_USER_EVENT_WAIT, dummy}, e{MCC_EXIT, dummy};
  Load("script u notrack\n"
       " MCC_USER_EVENT_START\n"
       " MCC_USER_EVENT att2=APPI_NET_NO_REGISTRATION_IND\n"
       " MCC_USER_TIMER att2=hi(MMI_DISP_TIMER) att3=lo(MMI_DISP_TIMER)\n"
       " MCC_USER_EVENT_WAIT att1=4\n"
       " MCC_EXIT\n");
  // Records count from 0, so + 3 skips the start, event and timer records.
  me().p_mcc = Script("u") + 3;  // waiting at MCC_USER_EVENT_WAIT, att1 4
  // Stored first but not named in the block, so the first replay must pass over it.
  Store(APPI_NET_REGISTRATION_ERR, LK_CLASS_ERR);
  Store(APPI_NET_NO_REGISTRATION_IND, LK_CLASS_IND);
  LkEvent t{};
  t.kind = 1;
  t.timer_id = MMI_DISP_TIMER;
  lk5_0StoreMsg(&t);
  // The block does not name this key event either, yet it is expected to replay.
  Store(APPI_EDP_KEY_INFO_IND, LK_CLASS_IND, PID_EDP);
  EXPECT_EQ(Replay(LK_FILTER_USER_EVENTS), APPI_NET_NO_REGISTRATION_IND);
  LkEvent out{};
  ASSERT_TRUE(lk5_1GetStoredMsg(LK_FILTER_USER_EVENTS, &out));
  EXPECT_EQ(out.timer_id, MMI_DISP_TIMER);
  EXPECT_EQ(Replay(LK_FILTER_USER_EVENTS), APPI_EDP_KEY_INFO_IND);
  // The registration error is still stored here, but the filter keeps refusing it.
  EXPECT_EQ(Replay(LK_FILTER_USER_EVENTS), 0);
}

}  // namespace
}  // namespace looktest

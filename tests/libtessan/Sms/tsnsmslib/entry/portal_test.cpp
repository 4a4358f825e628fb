// The engine's full stack brought up and down through the test device:
// the Portal's start over heap, store and settings, its shutdown writing
// the store, and the Proxy's control records.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "libtessan/Sms/tsnsmslib/entry/client.h"
#include "libtessan/Sms/tsnsmslib/entry/menu_node.h"
#include "libtessan/Sms/tsnsmslib/entry/message_types.h"
#include "libtessan/Sms/tsnsmslib/entry/navigator.h"
#include "libtessan/Sms/tsnsmslib/entry/portal.h"
#include "libtessan/Sms/tsnsmslib/heap/engine_state.h"
#include "libtessan/Sms/tsnsmslib/heap/mem_mgr.h"
#include "libtessan/Sms/tsnsmslib/store/fs_store.h"
#include "libtessan/Sms/tsnsmslib/store/query/fs_query.h"
#include "libtessan/Sms/tsnsmslib/store/settings.h"
#include "tests/libtessan/Sms/tsnsmslib/device/test_device.h"
#include "tests/support/temp_root.h"

namespace {

// Starts the engine as a handset would: the Portal is pushed and given a PortalStart, the device
// completes the store read, and the Portal then puts the Proxy in front of itself. From there
// control records, softkeys and exits go in through ClientProcessMessage, and the tests read the
// answers, the stack and what the device was told. Opening only asks for the read, so a test has
// to deliver the completion before the engine is running. The device keeps its stored copy for the
// length of a test, so a second start can read what an earlier exit wrote.
constexpr uint32_t kStoreBytes = 8192;
alignas(8) uint8_t gHeap[kMemMgrMaxArea];
alignas(8) uint8_t gStore[kStoreBytes];

// Open stops while the read is outstanding and Start goes on until the Proxy is in front, so a
// test chooses the state it begins from.
class PortalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    // The stored settings are tied to the handset's identity;
    // AnotherHandsetsSettingsKeepThePortalStarting changes this value between two runs.
    device_.imei = "356938035643809";
    device_.imsi = "234150000000001";
    device_.post = [](uint32_t type, uint32_t param, uintptr_t data) {
      return ClientProcessMessage(type, param, data);
    };
    device_.Install();
    FS_Reset();
    ASSERT_EQ(ClientInitApplication(0, 0, 0, 0, sizeof gHeap, gHeap), kEngineOk);
    // Filled in afresh for each test and kept as a member, so a test can alter a field, such as
    // the heap size, before it calls Open.
    start_ = PortalStart{gHeap, sizeof gHeap, gStore, kStoreBytes, 0};
  }
  void TearDown() override {
    Navigator_Pop(100);
    EXPECT_EQ(MemMgr_BlockCount(), 0);
    FS_Reset();
    device_.Uninstall();
  }

  static Node* Front() { return Navigator_Foreground(); }
  EngineResult Notify(uint32_t kind, uintptr_t data = 0) { return ClientProcessMessage(kClientNotify, kind, data); }
  // Pushes the Portal and hands it the start record.
  EngineResult Open() {
    // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void.
    EXPECT_EQ(Navigator_Push(kRowPortal, 0, 0), kEngineOk);
    return Notify(kNotifyStart, reinterpret_cast<uintptr_t>(&start_));
  }
  // Opens and lets the device finish the store read.
  void Start() {
    ASSERT_EQ(Open(), kEngineOk);
    ASSERT_EQ(Front()->row, kRowPortal);
    // Exactly one event, the read's completion, takes the stack from the Portal to the Proxy.
    ASSERT_EQ(device_.Deliver(), 1);
    ASSERT_NE(Front(), nullptr);
    ASSERT_EQ(Front()->row, kRowProxy);
  }
  // The record's fields are in another order than the parameters: Control(kind, 7, 1, 2) fills
  // first with 1, data with 7 and second with 2. The record is a member, so its address stays
  // valid after the call.
  EngineResult Control(uint32_t kind, uintptr_t data = 0, uint16_t first = 0, uint16_t second = kControlNoValue) {
    control_ = ProxyControl{kind, first, data, second};
    return ClientProcessMessage(kClientControlChange, 0, reinterpret_cast<uintptr_t>(&control_));
  }
  static EngineResult Press(uint32_t softkey) {
    return ClientProcessMessage(kClientSoftkey, 0, reinterpret_cast<uintptr_t>(&softkey));
  }
  // Hands the device's one queued event to the engine; the engine's answer.
  EngineResult DeliverOne() {
    // Deliver returns the number of events, not the engine's answer, so the replaced post function
    // keeps that answer in last_. It stays installed afterwards and still forwards to the engine,
    // so later deliveries work as before.
    last_ = kEngineOk;
    device_.post = [this](uint32_t type, uint32_t param, uintptr_t data) {
      last_ = ClientProcessMessage(type, param, data);
      return last_;
    };
    EXPECT_EQ(device_.Deliver(), 1);
    return last_;
  }
  // Exit, and the answer to the final write's completion when one started.
  EngineResult Exit() {
    // kEngineOk means that a write has started and the real answer comes with its completion. Any
    // other answer is final, and there would be no event to deliver.
    const EngineResult first = ClientProcessMessage(kClientExit, 0, 0);
    return first != kEngineOk ? first : DeliverOne();
  }

  handset_testing::TempDir dir_{"tsn-portal"};
  tsn_test::TestDevice device_{dir_.path()};
  PortalStart start_{};
  ProxyControl control_{};
  EngineResult last_ = kEngineOk;
};

TEST_F(PortalTest, StartsOverABlankStoreWhenTheDeviceHasNoCopy) {
  ASSERT_EQ(Open(), kEngineOk);
  EXPECT_EQ(Front()->state, kPortalStarting);
  EXPECT_EQ(FS_InProgress(), kFsOpRead);
  // No persistent copy: the read fails (60) and the store starts blank.
  ASSERT_EQ(device_.Deliver(), 1);
  EXPECT_EQ(device_.Delivered().back().type, kClientAsyncFailed);
  ASSERT_NE(Front(), nullptr);
  EXPECT_EQ(Front()->row, kRowProxy);
  EXPECT_EQ(Front()->kind, kNodeKindProxy);
  // The state is the front node's kind plus one, which leaves 0 free to mean that no node is in
  // front, as after a shutdown.
  EXPECT_EQ(gEngineState, kNodeKindProxy + 1);
  EXPECT_EQ(Front()->next->state, kPortalRunning);
  EXPECT_EQ(FS_InProgress(), kFsOpNone);
  EXPECT_EQ(FS_ChecksumGood(), 1);
  EXPECT_EQ(FS_HowManyFiles(kFsKindSmsSegment, kFsListAll), 0);
}

// Each refused start must leave the Portal in front, still starting, with no read asked of the
// device.
TEST_F(PortalTest, StartRefusals) {
  struct Case {
    const char* name;
    PortalStart start;
    bool null;
  };
  // 64 is a multiple of 4, so this store passes the rule on the size's multiple and fails only for
  // being smaller than the directory. In the case before it, 8190 leaves a remainder of 2.
  alignas(8) static uint8_t small[64];
  const Case cases[] = {
      {"no start record", {}, true},
      {"no heap", {nullptr, sizeof gHeap, gStore, kStoreBytes, 0}, false},
      {"heap too small", {gHeap, 4, gStore, kStoreBytes, 0}, false},
      {"heap too large", {gHeap, kMemMgrMaxArea + 8, gStore, kStoreBytes, 0}, false},
      {"store size not a multiple of 4", {gHeap, sizeof gHeap, gStore, kStoreBytes - 2, 0}, false},
      {"store smaller than its directory", {gHeap, sizeof gHeap, small, sizeof small, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FS_Reset();
    ASSERT_EQ(Navigator_Push(kRowPortal, 0, 0), kEngineOk);
    start_ = c.start;
    EXPECT_EQ(Notify(kNotifyStart, c.null ? 0 : reinterpret_cast<uintptr_t>(&start_)), kEngineRefused);
    EXPECT_EQ(Front()->row, kRowPortal);
    EXPECT_EQ(Front()->state, kPortalStarting);
    EXPECT_EQ(device_.Pending().size(), 0u);
    Navigator_Pop(1);
    // Gives the next case a whole heap again, whatever the refused start did to it. It comes after
    // the pop because a live node would lose its memory.
    MemMgr_Initialise(gHeap, sizeof gHeap);
  }
}

TEST_F(PortalTest, CompletionsWithoutAReadAreRefusedInTheStartingState) {
  ASSERT_EQ(Navigator_Push(kRowPortal, 0, 0), kEngineOk);
  // Other notifications and types are answered 0; exit 72.
  EXPECT_EQ(Notify(kNotifyNewMessage), kEngineOk);
  EXPECT_EQ(ClientProcessMessage(kClientSoftkey, 0, 0), kEngineOk);
  // Exit answers kEngineClosed here, but the Portal stays on the stack, as the loop below and the
  // start after it show.
  EXPECT_EQ(ClientProcessMessage(kClientExit, 0, 0), kEngineClosed);
  for (uint32_t type : {kClientAsyncDone, kClientAsyncFailed}) {
    EXPECT_EQ(ClientProcessMessage(type, 0, 0), kEngineRefused) << type;
    EXPECT_EQ(Front()->row, kRowPortal);
    EXPECT_EQ(Front()->state, kPortalStarting);
  }
  // A normal start must still work after the stray messages, so none of them may have changed the
  // Portal's state.
  ASSERT_EQ(Notify(kNotifyStart, reinterpret_cast<uintptr_t>(&start_)), kEngineOk);
  ASSERT_EQ(device_.Deliver(), 1);
  EXPECT_EQ(Front()->row, kRowProxy);
}

// The read itself succeeds, as the last event shows, but the settings in the copy belong to the
// first identity. The Portal therefore does not push the Proxy and stays in its starting state.
TEST_F(PortalTest, AnotherHandsetsSettingsKeepThePortalStarting) {
  Start();
  ASSERT_EQ(Exit(), kEngineClosed);
  device_.imei = "490154203237518";
  ASSERT_EQ(ClientInitApplication(0, 0, 0, 0, sizeof gHeap, gHeap), kEngineOk);
  ASSERT_EQ(Open(), kEngineOk);
  ASSERT_EQ(device_.Deliver(), 1);
  ASSERT_NE(Front(), nullptr);
  EXPECT_EQ(Front()->row, kRowPortal);
  EXPECT_EQ(Front()->state, kPortalStarting);
  EXPECT_EQ(device_.Delivered().back().type, kClientAsyncDone);
}

TEST_F(PortalTest, ExitWritesBothSettingsRecordsAndARestartReadsThemBack) {
  Start();
  ASSERT_EQ(PISettings_SetForename(reinterpret_cast<const uint16_t*>(u"Ada")), 1);
  IniSettings_SetSystemFlags(0);
  // Written straight to the global with no setter call after it, so 0x30 can come back after the
  // restart only if the exit itself saves the current flags.
  g_dwSystemFlags = 0x30;
  ASSERT_EQ(ClientProcessMessage(kClientExit, 0, 0), kEngineOk);  // the write started
  EXPECT_EQ(Portal_Closing(), 1);
  EXPECT_EQ(device_.writes, 1);
  // Still waiting: another exit changes nothing.
  EXPECT_EQ(ClientProcessMessage(kClientExit, 0, 0), kEngineOk);
  EXPECT_EQ(device_.writes, 1);
  // The engine closes with the write's completion and not with the exit message: the stack is then
  // empty, and a later message gets kEngineIdle.
  EXPECT_EQ(DeliverOne(), kEngineClosed);
  EXPECT_EQ(Front(), nullptr);
  EXPECT_EQ(gEngineState, 0u);
  EXPECT_EQ(ClientProcessMessage(kClientSoftkey, 0, 0), kEngineIdle);
  EXPECT_EQ(Portal_Closing(), 0);

  // A new engine over a cleared store memory reads the copy back.
  std::fill(std::begin(gStore), std::end(gStore), uint8_t{0});
  PISettings_SetDefault();
  IniSettings_SetDefault();
  g_dwSystemFlags = 0;
  ASSERT_EQ(ClientInitApplication(0, 0, 0, 0, sizeof gHeap, gHeap), kEngineOk);
  ASSERT_EQ(Open(), kEngineOk);
  ASSERT_EQ(device_.Deliver(), 1);
  EXPECT_EQ(device_.Delivered().back().type, kClientAsyncDone);
  ASSERT_EQ(Front()->row, kRowProxy);
  EXPECT_EQ(FS_HowManyFiles(kFsKindEngineSettings, kFsListAll), 1);
  EXPECT_EQ(FS_HowManyFiles(kFsKindPersonalSettings, kFsListAll), 1);
  ASSERT_NE(PISettings_Forename(), nullptr);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(PISettings_Forename())), u"Ada");
  EXPECT_EQ(g_dwSystemFlags, 0x30u);
}

// Exit has two ways to end. If the write cannot start, the first answer is already kEngineClosed;
// if it starts and then fails, the completion closes the engine all the same. In neither case does
// a lost write keep the engine open.
TEST_F(PortalTest, ExitFinishesAtOnceWhenTheWriteCannotStartAndOnAFailedWrite) {
  struct Case {
    const char* name;
    bool refuse;
    bool fail;
    bool damage;
    EngineResult first;
  };
  const Case cases[] = {
      {"write refused (57)", true, false, false, kEngineClosed},
      {"damaged image (74)", false, false, true, kEngineClosed},
      {"write failed (60)", false, true, false, kEngineOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the device's copy so that each case starts over a blank store, whatever the case
    // before it left.
    std::remove(device_.StorePath().c_str());
    FS_Reset();
    ASSERT_EQ(ClientInitApplication(0, 0, 0, 0, sizeof gHeap, gHeap), kEngineOk);
    Start();
    // Set after Start, so that the read at the start is not affected, and cleared at the end of
    // the pass because the device is shared by the cases.
    device_.refuseFlash = c.refuse;
    device_.failFlash = c.fail;
    // An exclusive or with a value other than zero always changes the byte, so the image no longer
    // matches its checksum. The exit must notice this before it asks the device to write.
    if (c.damage) gStore[kStoreBytes - 1] ^= 0x5A;
    // The device's counter runs on through the cases, so each one compares with the value just
    // before its exit.
    const int writes = device_.writes;
    const EngineResult first = ClientProcessMessage(kClientExit, 0, 0);
    EXPECT_EQ(first, c.first);
    if (first == kEngineOk) {
      EXPECT_EQ(device_.writes, writes + 1);
      EXPECT_EQ(DeliverOne(), kEngineClosed);
    } else {
      EXPECT_EQ(device_.writes, writes);
    }
    EXPECT_EQ(Front(), nullptr);
    EXPECT_EQ(ClientProcessMessage(kClientSoftkey, 0, 0), kEngineIdle);
    device_.refuseFlash = device_.failFlash = false;
  }
}

// The same completion means different things by state: it is refused while the Portal is starting
// without a read, ends the engine while it is closing, and is answered kEngineOk with no effect
// while it is running.
TEST_F(PortalTest, AStoreCompletionWhileRunningIsNotAShutdown) {
  Start();
  ASSERT_EQ(Control(kControlAnswer), kEngineOk);  // the Proxy closes: the Portal is in front
  ASSERT_EQ(Front()->row, kRowPortal);
  for (uint32_t type : {kClientAsyncDone, kClientAsyncFailed}) {
    EXPECT_EQ(ClientProcessMessage(type, 0, 0), kEngineOk);
    ASSERT_NE(Front(), nullptr);
    EXPECT_EQ(Front()->row, kRowPortal);
  }
  EXPECT_EQ(device_.writes, 0);
}

TEST_F(PortalTest, ProxyControls) {
  struct Case {
    const char* name;
    uint32_t kind;
    EngineResult result;
    uint32_t frontRow;
    uint32_t controller;
  };
  const Case cases[] = {
      {"open the messaging", kControlOpenMessaging, kEngineOk, kRowMainMenu, kControllerEngine},
      {"the answer the Proxy waits for", kControlAnswer, kEngineOk, kRowPortal, kControllerEngine},
      {"kind 0", kControlNone, kEngineRefused, kRowProxy, kControllerDevice},
      {"kind 1", kControlAsk, kEngineRefused, kRowProxy, kControllerDevice},
      {"kind 6", kControlMessagingClosed, kEngineRefused, kRowProxy, kControllerDevice},
      {"kind 99", 99, kEngineRefused, kRowProxy, kControllerDevice},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FS_Reset();
    ASSERT_EQ(ClientInitApplication(0, 0, 0, 0, sizeof gHeap, gHeap), kEngineOk);
    Start();
    // Gives the display to the device first, so that a control that is accepted shows as a change
    // to the engine, and a refused one must leave it where it was.
    Navigator_SetController(kControllerDevice);
    EXPECT_EQ(Control(c.kind, 0x1234), c.result);
    ASSERT_NE(Front(), nullptr);
    EXPECT_EQ(Front()->row, c.frontRow);
    EXPECT_EQ(Navigator_GetController(), c.controller);
    Navigator_Pop(100);
  }
}

TEST_F(PortalTest, TheMainMenuClosingHandsTheResultToTheDevice) {
  Start();
  EXPECT_TRUE(device_.notified.empty());  // a push of resource 1 hands nothing
  ASSERT_EQ(Control(kControlOpenMessaging, 7, 1, 2), kEngineOk);
  ASSERT_EQ(Front()->row, kRowMainMenu);
  // The Proxy lies directly below the menu and keeps the record that opened it, with the fields as
  // Control arranged them.
  const auto* proxy = reinterpret_cast<const Proxy*>(Front()->next);
  EXPECT_EQ(proxy->incoming.kind, kControlOpenMessaging);
  EXPECT_EQ(proxy->incoming.data, 7u);
  EXPECT_EQ(proxy->incoming.first, 1);
  EXPECT_EQ(proxy->incoming.second, 2);
  // The menu's back softkey pops it: the Proxy is in front again and tells
  // the device that the messaging closed, with the display handed back.
  ASSERT_EQ(Press(0), kEngineOk);
  ASSERT_EQ(Front()->row, kRowProxy);
  ASSERT_EQ(device_.notified.size(), 1u);
  EXPECT_EQ(device_.notified[0].kind, kControlMessagingClosed);
  EXPECT_EQ(device_.notified[0].second, kControlNoValue);
  EXPECT_EQ(Navigator_GetController(), kControllerDevice);
  // Exit from the Proxy pops to the Portal, which closes.
  EXPECT_EQ(Exit(), kEngineClosed);
  EXPECT_EQ(Front(), nullptr);
}

TEST_F(PortalTest, AnAnswerIsDeliveredThroughThePointerAndClosesTheProxy) {
  Start();
  uintptr_t delivered = 0;
  // The third argument is the address the answer goes to. The variable is local to the test, which
  // is enough because the answer arrives before the test ends.
  Proxy_Initialise(Front(), 5, reinterpret_cast<uintptr_t>(&delivered));
  ASSERT_EQ(Control(kControlAnswer, 0xBEEF, 3, 4), kEngineOk);
  EXPECT_EQ(delivered, 0xBEEFu);
  EXPECT_EQ(Front()->row, kRowPortal);
  EXPECT_EQ(Navigator_GetController(), kControllerEngine);
}

TEST_F(PortalTest, AProxyOfAnotherResourceHandsItsRequestToTheDevice) {
  Start();
  Node* proxy = Front();
  Proxy_Initialise(proxy, 0x77, 0);
  // Changed by hand after the push. For resource 1 coming to the front at the push handed nothing
  // over, while with 2 the same notification sends the request, 0x77, to the device as
  // kControlAsk.
  proxy->resource = 2;
  // The engine holds the display beforehand, so the check at the end shows that the request passed
  // it to the device.
  Navigator_SetController(kControllerEngine);
  ASSERT_EQ(Notify(kNotifyToFront, 1), kEngineOk);
  ASSERT_EQ(device_.notified.size(), 1u);
  EXPECT_EQ(device_.notified[0].kind, kControlAsk);
  EXPECT_EQ(device_.notified[0].data, 0x77u);
  EXPECT_EQ(Navigator_GetController(), kControllerDevice);
}

// The push itself is refused, so the running Portal and the Proxy above it stay as they were, with
// nothing below them.
TEST_F(PortalTest, ASecondPortalIsRefused) {
  Start();
  EXPECT_EQ(Navigator_Push(kRowPortal, 0, 0), kEngineRefused);
  ASSERT_EQ(Front()->row, kRowProxy);
  EXPECT_EQ(Front()->next->row, kRowPortal);
  EXPECT_EQ(Front()->next->next, nullptr);
  EXPECT_EQ(Front()->next->state, kPortalRunning);
}

TEST_F(PortalTest, ARefusedProxyPushKeepsThePortalStarting) {
  // A heap with room for nothing: the Proxy cannot be built.
  start_.heapSize = 64;
  ASSERT_EQ(Open(), kEngineOk);
  // Takes blocks of 8 until none is left, after the Portal is open and before the read completes,
  // so the shortage hits the push of the Proxy and nothing earlier.
  while (MemMgr_Allocate(8) != nullptr) {
  }
  // The failed push comes back as the answer to the read's completion, and the Portal stays
  // starting instead of running without a Proxy.
  EXPECT_EQ(DeliverOne(), kEngineOutOfMemory);
  ASSERT_NE(Front(), nullptr);
  EXPECT_EQ(Front()->row, kRowPortal);
  EXPECT_EQ(Front()->state, kPortalStarting);
  Navigator_Pop(1);
  // The blocks taken above were never freed and would fail the count in TearDown, so the heap is
  // laid out anew, after the pop so that no live node is lost.
  MemMgr_Initialise(gHeap, sizeof gHeap);
}

}  // namespace

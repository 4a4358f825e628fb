/*
 * Drives the engine's event queue and start-up with fake device operations and fake layer
 * handlers, which append what they see to global vectors that the tests compare with expected
 * sequences. Posting an event reports its slot through the device table into g_posted; dispatching
 * that slot, or -1 for the oldest, ends in a layer handler that writes to g_calls or in the
 * request's own completion routine. The fakes capture nothing, so the globals are their only
 * output, and the fixture clears them before each test. Device operations and layers have to be
 * installed before DAL_ApplicationInitialise, which already runs the layers' start hooks.
 */
#include "libtessan/Mms/tsnmmslib/dal/dal_event.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"
#include "tests/support/defence_recorder.h"

namespace {

std::vector<int32_t> g_posted;
std::vector<std::string> g_logged;
std::vector<std::string> g_calls;

// base has to stay the first member: the engine is handed the address as an EngineRequest, and
// Complete casts it back to Request.
struct Request {
  EngineRequest base;
  std::vector<uint32_t> events;
};

int Complete(uint32_t event, uint16_t, DalValue, EngineRequest* r) {
  reinterpret_cast<Request*>(r)->events.push_back(event);
  return 0;
}

class EventLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    g_posted.clear();
    g_logged.clear();
    g_calls.clear();
    MmsDeviceOps ops;
    // The tests keep these slot numbers to dispatch a chosen event later, in or out of order.
    ops.DevicePostRTOSMessage = [](int32_t slot) { g_posted.push_back(slot); };
    ops.SimLog_AddEntry = [](const char* t, const char*, uint16_t, uint16_t, int) {
      g_logged.emplace_back(t);
      return 0;
    };
    mms_InstallDeviceOps(ops);
    MmsEngineLayers layers;
    layers.ev_handler = [](uint32_t e, uint16_t, DalValue, void*) {
      g_calls.push_back("EV " + std::to_string(e));
      return 7;
    };
    layers.pp_handler = [](uint32_t e, uint16_t, DalValue, void*) {
      g_calls.push_back("PP " + std::to_string(e));
      return 0;
    };
    layers.mm1_handler = [](uint32_t e, uint16_t, DalValue, void*) {
      g_calls.push_back("MM1 " + std::to_string(e));
      return 0;
    };
    // The parameter is recorded as well, since this route is tested with a non-zero one.
    layers.tk_handler = [](uint32_t e, uint16_t p, DalValue, void*) {
      g_calls.push_back("TK " + std::to_string(e) + " " + std::to_string(p));
      return 0;
    };
    // The request is printed as a number and never dereferenced, so a test can pass an invented
    // pointer such as 44.
    layers.mm_store_part = [](void* req, DalValue part) {
      g_calls.push_back("MM " + std::to_string(reinterpret_cast<uintptr_t>(req)) + " " + std::to_string(part));
      return 0;
    };
    mms_InstallEngineLayers(layers);
    ASSERT_EQ(DAL_ApplicationInitialise(heap_.data(), kMmsClientHeapSize), 0);
  }
  void TearDown() override {
    // The engine is shut down while its layers and device operations are still installed, and only
    // then are both tables reset to defaults.
    DAL_ApplicationUnInitialise();
    mms_InstallEngineLayers(MmsEngineLayers{});
    mms_InstallDeviceOps(MmsDeviceOps{});
  }
  // Elements of uint32_t give the region its four-byte alignment; a base two bytes off is refused
  // at initialisation.
  std::vector<uint32_t> heap_ = std::vector<uint32_t>(kMmsClientHeapSize / 4);
};

TEST_F(EventLayer, TheThirtyThirdPostIsRefusedUntilASlotFrees) {
  for (int k = 0; k < 32; ++k) ASSERT_EQ(MMS_POST_EVENT(ETSN_Timer, 0, k, nullptr), 0);
  // Created after the 32 successful posts, so the one report expected below belongs to the refused
  // post.
  handset_testing::DefenceRecorder defences;
  EXPECT_EQ(MMS_POST_EVENT(ETSN_Timer, 0, 99, nullptr), 1);
  EXPECT_EQ(g_posted.size(), 32u) << "no kernel message for the refused post";
  EXPECT_EQ(defences.All(), (std::vector<handset_testing::DefenceRecorder::Report>{
                                {DIN3_NO_BLOCKING, kDalQueueFullDefence}}));
  // Slot 5 is neither the oldest nor the newest; dispatching it leaves exactly one free slot,
  // which the next post must take.
  EXPECT_EQ(DAL_ProcessRTOSMessage(5), 1);
  EXPECT_EQ(MMS_POST_EVENT(ETSN_Timer, 0, 100, nullptr), 0);
  EXPECT_EQ(g_posted.back(), 5) << "the freed slot is reused";
}

TEST_F(EventLayer, OutOfOrderDispatchKeepsTheRestInOrder) {
  Request r{{Complete}, {}};
  for (uint32_t e : {ETSN_FileOpDone, ETSN_PackDone, ETSN_End}) MMS_POST_EVENT(e, 0, 0, &r);
  // Takes the middle event, ETSN_PackDone, ahead of the older ETSN_FileOpDone.
  EXPECT_EQ(DAL_ProcessRTOSMessage(g_posted[1]), 1);
  uint32_t oldest = 0;
  // Reading with -1 only peeks: it names the oldest event, and the dispatch after it still finds
  // that event queued.
  EXPECT_EQ(DAL_ReadMessageQueue(-1, &oldest), 1);
  EXPECT_EQ(oldest, ETSN_FileOpDone);
  EXPECT_EQ(DAL_ProcessRTOSMessage(-1), 1);
  EXPECT_EQ(DAL_ProcessRTOSMessage(-1), 1);
  EXPECT_EQ(DAL_ProcessRTOSMessage(-1), 0);
  EXPECT_EQ(r.events, (std::vector<uint32_t>{ETSN_PackDone, ETSN_FileOpDone, ETSN_End}));
  // On an empty queue the read returns 0 and also overwrites the output, which still held
  // ETSN_FileOpDone, with 0.
  EXPECT_EQ(DAL_ReadMessageQueue(-1, &oldest), 0);
  EXPECT_EQ(oldest, 0u);
  EXPECT_EQ(DAL_ProcessRTOSMessage(g_posted[0]), 0) << "a slot already taken dispatches nothing";
}

TEST_F(EventLayer, RoutingByIdAndParam) {
  Request r{{Complete}, {}};
  struct Case {
    uint32_t event;
    uint16_t param;
    // An empty string stands for an event that reaches neither a handler nor the completion
    // routine.
    const char* call;  // nullptr: the completion routine
  } cases[] = {
      {ETSN_Preview, 0, "EV 32769"},         {ETSN_GetPackedMessageSize, 0, "EV 32782"},
      {ETSN_Character, 0, "EV 49280"},       {ETSN_OK, 0, "EV 47105"},
      {ETSN_OpenMessage, 0, "PP 33793"},     {ETSN_MM1HandlePushMsg, 0, "MM1 34822"},
      {ETSN_CancelOp, 0, "MM1 47115"},       {ETSN_MM1UPMmsGet, 3, "TK 34820 3"},
      {ETSN_GetMessageSize, 0, ""},          {ETSN_Edit, 1, nullptr},
      {ETSN_MM_OpDone, 0, nullptr},
  };
  for (const Case& c : cases) {
    g_calls.clear();
    r.events.clear();
    // Calls the router directly, without the queue, so each case depends on nothing but its event
    // and parameter.
    DAL_ClientProcessMessage(c.event, c.param, 0, &r);
    if (c.call == nullptr) {
      EXPECT_EQ(r.events, std::vector<uint32_t>{c.event}) << c.event;
      EXPECT_TRUE(g_calls.empty());
    } else if (*c.call == '\0') {
      EXPECT_TRUE(g_calls.empty()) << c.event;
      EXPECT_TRUE(r.events.empty());
    } else {
      EXPECT_EQ(g_calls, std::vector<std::string>{c.call});
    }
  }
  g_calls.clear();
  // This event goes to mm_store_part, with the request pointer and the value handed on as its two
  // arguments: 44 and 55 give "MM 44 55".
  DAL_ClientProcessMessage(ETSN_NewSmsRecieved, 0, 55, reinterpret_cast<void*>(uintptr_t{44}));
  EXPECT_EQ(g_calls, std::vector<std::string>{"MM 44 55"});
  EXPECT_EQ(DAL_ClientProcessMessage(ETSN_PackDone, 0, 0, nullptr), 0) << "a completion without a record is dropped";
}

TEST_F(EventLayer, PostsAreLoggedAndSentToTheirProcess) {
  int net = -1;
  MmsDeviceOps ops = mms_DeviceOps();
  mms_InstallDeviceOps(ops);
  MMS_POST_EVENT(ETSN_OpError, 0, 26, nullptr);
  MMS_POST_EVENT(ETSN_SockOpDone, 0, 0, nullptr);
  ASSERT_EQ(g_logged.size(), 2u);
  // rfind with position 0 matches only at the start, so this is a prefix test and the text after
  // "0x" is left open.
  EXPECT_EQ(g_logged[0].rfind("POSTING EVENT:ETSN_OpError(31746) amParam=26(0x", 0), 0u) << g_logged[0];
  EXPECT_EQ(g_logged[1], "POSTING EVENT:ETSN_SockOpDone(18441)\n");
  // The slot number is enough to tell the target: the socket completion belongs to the network
  // thread, the error event does not.
  EXPECT_EQ(DAL_IsMMSEventForNetworkThread(g_posted[0]), 0);
  EXPECT_EQ(DAL_IsMMSEventForNetworkThread(g_posted[1]), 1);
  (void)net;
}

// Number of the start hook that has to fail, from 1 to 5; a global because the hooks capture
// nothing.
int g_start_fail = 0;

// Hook number k fails with code 10 + k, and initialisation must return that code. With fail = 3
// the calls are +mm, +tm, +mm1, then -tm, -mm: the failed layer itself is not stopped.
TEST(EventLayerStart, AFailedStepUndoesTheOnesBeforeInReverse) {
  std::vector<uint32_t> heap(kMmsClientHeapSize / 4);
  for (int fail = 1; fail <= 5; ++fail) {
    g_calls.clear();
    g_start_fail = fail;
    MmsEngineLayers l;
    l.mm_start = [] { g_calls.push_back("+mm"); return g_start_fail == 1 ? 11 : 0; };
    l.mm_stop = [] { g_calls.push_back("-mm"); };
    l.tm_start = [] { g_calls.push_back("+tm"); return g_start_fail == 2 ? 12 : 0; };
    l.tm_stop = [] { g_calls.push_back("-tm"); };
    l.mm1_start = [] { g_calls.push_back("+mm1"); return g_start_fail == 3 ? 13 : 0; };
    l.mm1_stop = [] { g_calls.push_back("-mm1"); };
    l.pp_start = [] { g_calls.push_back("+pp"); return g_start_fail == 4 ? 14 : 0; };
    l.pp_stop = [] { g_calls.push_back("-pp"); };
    l.m4_start = [] { g_calls.push_back("+m4"); return g_start_fail == 5 ? 15 : 0; };
    mms_InstallEngineLayers(l);
    EXPECT_EQ(DAL_ApplicationInitialise(heap.data(), kMmsClientHeapSize), 10 + fail);
    const std::vector<std::string> up = {"+mm", "+tm", "+mm1", "+pp", "+m4"};
    const std::vector<std::string> down = {"-pp", "-mm1", "-tm", "-mm"};
    std::vector<std::string> want(up.begin(), up.begin() + fail);
    // Takes the last fail - 1 entries of down, the stops of the layers that did start; for fail =
    // 1 that range is empty.
    want.insert(want.end(), down.end() - (fail - 1), down.end());
    EXPECT_EQ(g_calls, want) << fail;
    EXPECT_EQ(queueBlockBase, nullptr) << "the queue is gone";
  }
  mms_InstallEngineLayers(MmsEngineLayers{});
  // The misaligned heap gives 16, distinct from the hook codes 11 to 15.
  EXPECT_EQ(DAL_ApplicationInitialise(reinterpret_cast<uint8_t*>(heap.data()) + 2, 1000), 16);
}

// No other thread runs here, so the wait itself has to dispatch the queue. The timer event lies in
// front of the awaited one and must not end the wait.
TEST_F(EventLayer, ASyncroniserWaitsForItsCompletion) {
  DalSyncroniser sync{};
  DAL_InitSyncroniser(&sync);
  MMS_POST_EVENT(ETSN_Timer, 0, 0, nullptr);
  // The syncroniser is passed as the request record, so its own completion routine stores the
  // event, parameter and value checked below.
  MMS_POST_EVENT(ETSN_MM_OpDone, 4, 9, &sync);
  DAL_WaitForComplete(&sync);
  EXPECT_EQ(sync.done, 1);
  EXPECT_EQ(sync.event, ETSN_MM_OpDone);
  EXPECT_EQ(sync.param, 4);
  EXPECT_EQ(sync.value, 9u);
}

}  // namespace

/*
 * Drives the browser's event queues through posting and dispatching, and checks where each event
 * lands and who gets to see it. Posting sorts an event into the main queue, the deferred queue or
 * a coalesced flag. A dispatch step then offers one event to the window manager, the network and
 * the navigation engine in turn. The fixture's consumers write to world.log and answer with
 * results the tests choose, so the order of the log lines is the order of delivery.
 */
#include "handset_app/browser/core/navbase/events.h"

#include <gtest/gtest.h>

#include "tests/handset_app/browser/core/navbase/navbase_fixture.h"

namespace {

using Log = std::vector<std::string>;

class BrowserEvents : public NavBaseTest {};

int Count(int queue) { return EventQueueGet(queue)->count; }

TEST_F(BrowserEvents, EachEventGoesToItsQueue) {
  struct Case {
    int16_t cls;
    uint32_t code;
    int queue;  // -1: a coalesced flag, no queue
  } cases[] = {
      {1, 144, kMainQueue},     {1, 191, kMainQueue},     {1, 143, kDeferredQueue}, {1, 192, kDeferredQueue},
      {1, 50, kDeferredQueue},  {2, 65, kDeferredQueue},  {48, 7, kDeferredQueue},  {43, 7, kMainQueue},
      {11, 0, kMainQueue},      {113, 0, kMainQueue},     {1, 200, kMainQueue},     {1, 209, kMainQueue},
      {1, 229, kMainQueue},     {3, 9, -1},               {100, 9, -1},
  };
  for (const Case& c : cases) {
    EventQueuesReset();
    // A coalesced event is accepted too, with result 0, although both queues stay empty.
    EXPECT_EQ(EventPost(c.cls, c.code), 0);
    const int main = Count(kMainQueue), deferred = Count(kDeferredQueue);
    EXPECT_EQ(main, c.queue == kMainQueue ? 1 : 0) << c.cls << " " << c.code;
    EXPECT_EQ(deferred, c.queue == kDeferredQueue ? 1 : 0) << c.cls << " " << c.code;
  }
}

TEST_F(BrowserEvents, AFullQueueLosesTheEventAndKeepsTheFirstTwoHundred) {
  // Codes 0 to 199 fill the queue. Event 999 is refused rather than replacing an older one, so the
  // last line logged is 199.
  for (uint32_t k = 0; k < kEventQueueEntries; ++k) ASSERT_EQ(EventPost(113, k), 0);
  EXPECT_EQ(EventPost(113, 999), -1);
  EXPECT_EQ(Count(kMainQueue), kEventQueueEntries);
  world.navResult = 1;
  Drain();
  ASSERT_EQ(world.log.size(), 3u * kEventQueueEntries);
  // Each event meets the window manager, the network and the navigation
  // engine, oldest first.
  EXPECT_EQ((Log{world.log[0], world.log[1], world.log[2]}), (Log{"ui 113 0", "net 113 0", "nav 113 0"}));
  EXPECT_EQ(world.log.back(), "nav 113 199");
}

TEST_F(BrowserEvents, ANavigationKeyFlushesTheDeferredQueueFirst) {
  EventPost(48, 5);
  EventPost(1, 50);
  EventPost(48, 6);
  // Posting this key empties the deferred queue at once, before any dispatch step. The two events
  // of class 48 go to the synchronisation hook in order, while the waiting key 50 is dropped
  // without a call.
  EventPost(1, 200);
  EXPECT_EQ(world.log, (Log{"sync 48 5", "sync 48 6"}));
  EXPECT_EQ(Count(kDeferredQueue), 0);
  EXPECT_EQ(Count(kMainQueue), 1);
}

TEST_F(BrowserEvents, CoalescedClassesWaitForTheShowAndComeOnce) {
  for (int k = 0; k < 5; ++k) EXPECT_EQ(EventPost(3, k), 0);
  EventPost(100, 1);
  // The step reports work done but delivers nothing while no show is active.
  EXPECT_EQ(EventDispatchStep(), 0);  // the refresh is pending
  EXPECT_TRUE(world.log.empty());
  G()->showActive = 1;
  Drain();
  // Five posts became one delivery. The code is 0 whatever was posted, and class 100 comes before
  // class 3 though it was posted later.
  EXPECT_EQ(world.log, (Log{"ui 100 0", "net 100 0", "nav 100 0", "ui 3 0", "net 3 0", "nav 3 0"}));
  world.log.clear();
  Drain();
  EXPECT_TRUE(world.log.empty());
}

TEST_F(BrowserEvents, KeyFeedbackFollowsTheConsumersAndTheQuietFlag) {
  struct Case {
    int navResult;
    uint32_t feedback;
    Log expected;
  } cases[] = {
      {1, 1, {"legal 150 1"}},
      {0, 1, {"legal 150 0"}},  // nobody took it: the default refuses
      {2, 1, {"legal 150 0"}},
      {0, 0, {}},
  };
  for (const Case& c : cases) {
    world.navResult = c.navResult;
    EventPostEx(1, 150, c.feedback);
    // Cleared after the post, so that only lines of the dispatch step are looked at.
    world.log.clear();
    EventDispatchStep();
    Log legal;
    for (const std::string& line : world.log) {
      if (line.rfind("legal", 0) == 0) legal.push_back(line);
    }
    EXPECT_EQ(legal, c.expected) << c.navResult << " " << c.feedback;
  }
}

TEST_F(BrowserEvents, ADeferredEventRefusedForNowStaysAtTheHead) {
  // A result of -1 means "not now": the event keeps its place and the next step offers it to all
  // three consumers again.
  world.navResult = -1;
  EventPost(2, 65);
  EventDispatchStep();
  EXPECT_EQ(Count(kDeferredQueue), 1);
  world.navResult = 1;
  world.log.clear();
  EventDispatchStep();
  EXPECT_EQ(Count(kDeferredQueue), 0);
  EXPECT_EQ(world.log, (Log{"ui 2 65", "net 2 65", "nav 2 65"}));
}

TEST_F(BrowserEvents, NavigationIdleIsPostedOnceAndRetriedAfterAFullQueue) {
  EXPECT_EQ(NavIdlePost(), 0);
  EXPECT_EQ(NavIdlePost(), 0);
  EXPECT_EQ(Count(kMainQueue), 1);
  world.navResult = 1;
  Drain();
  EXPECT_EQ(world.log.back(), "nav 70 0");
  EXPECT_EQ(G()->navIdlePending, 0);
  for (int k = 0; k < kEventQueueEntries; ++k) EventPost(113, 0);
  // The queue is full, so the failure is remembered in navIdleNotPostedYet for a later dispatch
  // step.
  EXPECT_NE(NavIdlePost(), 0);
  EXPECT_EQ(G()->navIdleNotPostedYet, 1);
  // The retry comes before the step takes an event: the first step still
  // meets the full queue, the second posts it.
  EventDispatchStep();
  EXPECT_EQ(G()->navIdleNotPostedYet, 1);
  EventDispatchStep();
  EXPECT_EQ(G()->navIdleNotPostedYet, 0);
  // The first step leaves 199 events. The second posts the idle event at index 199 and then takes
  // the head, which moves everything down by one, so it ends at index 198.
  EXPECT_EQ(EventQueueGet(kMainQueue)->entries[kEventQueueEntries - 2].eventClass, kClassNavIdle);
  world.log.clear();
  Drain();
  EXPECT_EQ(world.log.back(), "nav 70 0");
  EXPECT_TRUE(rec.reports.empty());
}

TEST_F(BrowserEvents, ADispatchStepInsideAConsumerIsRefused) {
  BrowserNeighbours n = browser_Neighbours();
  n.NavHandleEvent = [](uint16_t cls, uint32_t code) {
    W().log.push_back("nav " + std::to_string(cls) + " " + std::to_string(code));
    EventDispatchStep();  // would deliver the second event inside the first
    return 1;
  };
  browser_InstallNeighbours(n);
  EventPost(113, 1);
  EventPost(113, 2);
  EventDispatchStep();
  // The nested step returned without delivering, so the second event is still queued.
  EXPECT_EQ(world.log.back(), "nav 113 1");
  EXPECT_EQ(Count(kMainQueue), 1);
}

TEST_F(BrowserEvents, PostsOutsideTheApiAreReportedAndStillQueued) {
  browser_early_globals.apiDepth = 0;
  EXPECT_EQ(EventPost(113, 1), 0);
  // Restored before the checks and the teardown, which run as if inside the API again.
  browser_early_globals.apiDepth = 1;
  ASSERT_EQ(rec.reports.size(), 1u);
  EXPECT_EQ(rec.reports[0].ErrorType, kErrorNesting);
  EXPECT_EQ(rec.reports[0].fileNumber, kEventFile);
  EXPECT_EQ(Count(kMainQueue), 1);
}

TEST_F(BrowserEvents, PoppingAnEmptyQueueIsRefused) {
  EventQueuePop(EventQueueGet(kMainQueue));
  EXPECT_EQ(Count(kMainQueue), 0);
  ASSERT_EQ(rec.reports.size(), 1u);
  EXPECT_EQ(rec.reports[0].ErrorType, kErrorAssert);
  // The assert's text reaches the debug log, which shows which condition failed.
  EXPECT_NE(rec.log.find("q->count"), std::string::npos);
}

TEST_F(BrowserEvents, QueuedGoAddressesAreReleasedByTheReset) {
  ASSERT_EQ(EventPostGoUrl("http://example.com/"), 0);
  const BrowserEvent* e = EventQueuePeek(EventQueueGet(kMainQueue));
  ASSERT_NE(e, nullptr);
  // The event carries the address as the index of a heap handle, which has to be turned back into
  // a handle before its text can be read.
  HZN32MID text = HZN32MIDFromIndex(e->code);
  EXPECT_STREQ(static_cast<const char*>(HZN32GetMIDData(text)), "http://example.com/");
  EventQueuesReset();
  EXPECT_EQ(Count(kMainQueue), 0);
}

}  // namespace

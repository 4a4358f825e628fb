// A fresh kit heap with the browser globals, the event queues and the
// timer service, a virtual tick and a recorded porting timer, key
// feedback and queue synchronisation.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "handset_app/browser/core/base/browser_globals.h"
#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/navbase/events.h"
#include "handset_app/browser/core/navbase/timers.h"
#include "tests/handset_app/browser/core/kit_recorder.h"

// What the hooks see and answer during one test. All consumers write to the same log, so it also
// shows the order between them.
struct NavWorld {
  uint32_t now = 1000;
  std::vector<std::string> porting;
  std::vector<std::string> log;  // consumers, key feedback, synchronisation
  int navResult = 0;
  int uiResult = 0;
  static NavWorld*& Current() {
    static NavWorld* current = nullptr;
    return current;
  }
};

// Valid only between the fixture's SetUp and TearDown; outside them the pointer is null.
inline NavWorld& W() { return *NavWorld::Current(); }

class NavBaseTest : public KitHeapTest<256 * 1024> {
 protected:
  void SetUp() override {
    KitHeapTest::SetUp();
    NavWorld::Current() = &world;
    // Copies the table that the recorder installed, so its report and log hooks stay in use beside
    // the ones added here.
    BrowserDevOps ops = browser_DevOps();
    ops.DevGetTickCount = [] { return W().now; };
    ops.DevTimerSchedule = [](uint32_t ms) { W().porting.push_back("schedule " + std::to_string(ms)); };
    ops.DevTimerCancel = [] { W().porting.push_back("cancel"); };
    ops.DevKeyLegal = [](int key, int legal) { W().log.push_back("legal " + std::to_string(key) + " " + std::to_string(legal)); };
    ops.DevEventQueueSynchronize = [](int16_t cls, uint32_t code) {
      W().log.push_back("sync " + std::to_string(cls) + " " + std::to_string(code));
    };
    browser_InstallDevOps(ops);
    // Starts from an empty table, so nothing from an earlier test carries over.
    BrowserNeighbours n;
    n.UIHandleEvent = [](uint16_t cls, uint32_t code) { return Consumer("ui", cls, code, W().uiResult); };
    n.NetHandleEvent = [](uint16_t cls, uint32_t code) { return Consumer("net", cls, code, 0); };
    n.NavHandleEvent = [](uint16_t cls, uint32_t code) { return Consumer("nav", cls, code, W().navResult); };
    n.EventPost = [](uint16_t cls, uint32_t code) { return EventPost(static_cast<int16_t>(cls), code); };
    browser_InstallNeighbours(n);
    // The globals need the heap made by the base SetUp, and the queues are created before they are
    // reset.
    BrowserGlobalsCreate();
    ASSERT_EQ(EventQueuesCreate(), 1);
    EventQueuesReset();
    TimerServiceCreate();
  }
  // Undoes SetUp in reverse order. The world is detached only after the services are gone, so a
  // hook called while they shut down still finds it.
  void TearDown() override {
    TimerServiceDestroy();
    EventQueuesDestroy();
    BrowserGlobalsFree();
    browser_InstallNeighbours(BrowserNeighbours{});
    NavWorld::Current() = nullptr;
    KitHeapTest::TearDown();
  }
  static int Consumer(const char* name, uint16_t cls, uint32_t code, int result) {
    // The cast back to a signed class makes the log show the number as it was posted.
    W().log.push_back(std::string(name) + " " + std::to_string(static_cast<int16_t>(cls)) + " " + std::to_string(code));
    return result;
  }
  // Dispatch steps until idle; the number of steps.
  static int Drain() {
    // The bound of 1000 ends the loop when a consumer keeps refusing an event that stays queued.
    int steps = 0;
    while (EventDispatchStep() == 0 && steps < 1000) ++steps;
    return steps;
  }
  static BrowserGlobals* G() { return browser_globals_ptr; }
  // A member, so each test begins with a tick of 1000 and empty logs.
  NavWorld world;
};

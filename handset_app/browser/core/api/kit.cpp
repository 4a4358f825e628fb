#include "handset_app/browser/core/api/kit.h"

#include <cstring>
#include <string>

#include "handset_app/browser/core/api/browser_api.h"
#include "handset_app/browser/core/base/browser_globals.h"
#include "handset_app/browser/core/base/image_bodies.h"
#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/deck/wml_deck.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/store/store.h"
#include "handset_app/browser/core/wml/interaction.h"

const char kKitRevisions[] = "dev.h$Revision: #2 $devfs.h$Revision: #1 $devnet.h$Revision: #2 $";

namespace {

struct QueuedEvent {
  uint16_t eventClass;
  uint16_t reserved;
  uint32_t code;
};

BrowserGlobals* G() { return browser_globals_ptr; }

bool QueuesCreate() {
  for (uint32_t& q : G()->eventQueue) {
    HZN32MID mid = HZN32AllocMID(kEventQueueEntries * sizeof(QueuedEvent), 1);
    if (mid == kNoMID) return false;
    q = HZN32MIDIndex(mid);
  }
  return true;
}

int Push(int queue, uint16_t eventClass, uint32_t code) {
  BrowserGlobals* g = G();
  if (g == nullptr || g->eventQueue[queue] == 0) return -1;
  if (g->eventCount[queue] >= kEventQueueEntries) return -1;
  auto* entries = static_cast<QueuedEvent*>(HZN32GetMIDData(HZN32MIDFromIndex(g->eventQueue[queue])));
  int at = (g->eventFirst[queue] + g->eventCount[queue]) % kEventQueueEntries;
  entries[at] = QueuedEvent{eventClass, 0, code};
  ++g->eventCount[queue];
  return 0;
}

// Releases the URL handles of the go events still queued.
void QueuesReleaseUrls() {
  BrowserGlobals* g = G();
  for (int queue = 0; queue < 2; ++queue) {
    if (g->eventQueue[queue] == 0) continue;
    const auto* entries = static_cast<const QueuedEvent*>(HZN32GetMIDData(HZN32MIDFromIndex(g->eventQueue[queue])));
    for (int i = 0; i < g->eventCount[queue]; ++i) {
      const QueuedEvent& e = entries[(g->eventFirst[queue] + i) % kEventQueueEntries];
      if ((e.eventClass == kClassGoUrl || e.eventClass == kClassMenuAddress) && e.code != 0) {
        HZN32MemDecUseCount(HZN32MIDFromIndex(e.code));
      }
    }
    g->eventCount[queue] = 0;
  }
}

// Goes to the URL of a class-11 event and releases the event's handle.
void GoToPostedUrl(uint32_t code) {
  if (code == 0) return;
  HZN32MID text = HZN32MIDFromIndex(code);
  std::string url = static_cast<const char*>(HZN32GetMIDData(text));
  HZN32MemDecUseCount(text);
  if (!url.empty()) BrowserGoUrl(url.c_str());
}

}  // namespace

int EventPostGoUrl(const char* url) {
  if (G() == nullptr) return -1;
  if (url == nullptr) return EventPost(kClassGoUrl, 0);
  HZN32MID text = MemNewStringMID(url);
  if (text == kNoMID) return -1;
  int posted = EventPost(kClassGoUrl, HZN32MIDIndex(text));
  if (posted != 0) HZN32MemDecUseCount(text);
  return posted;
}

int EventPostEx(uint16_t eventClass, uint32_t code, int deferred) {
  if (G() == nullptr) return -1;
  if (eventClass == kClassRedraw) {
    G()->redrawPending = 1;
    return 0;
  }
  if (eventClass == 100) {
    G()->class100Pending = 1;
    return 0;
  }
  return Push(deferred ? 1 : 0, eventClass, code);
}

int EventPost(uint16_t eventClass, uint32_t code) { return EventPostEx(eventClass, code, 0); }

int EventProcessNext() {
  BrowserGlobals* g = G();
  if (g == nullptr) return 1;
  if (g->eventCount[0] == 0) {
    if (g->redrawPending) {
      g->redrawPending = 0;
      BrowserEventDispatch(kClassRedraw, 0);
      if (G()->eventCount[0] != 0) return 0;
    }
    if (g->idlePending) {
      g->idlePending = 0;
      BrowserEventDispatch(kClassNavIdle, 0);
    }
    return G()->eventCount[0] == 0 ? 1 : 0;
  }
  const auto* entries = static_cast<const QueuedEvent*>(HZN32GetMIDData(HZN32MIDFromIndex(g->eventQueue[0])));
  QueuedEvent e = entries[g->eventFirst[0]];
  g->eventFirst[0] = static_cast<uint16_t>((g->eventFirst[0] + 1) % kEventQueueEntries);
  --g->eventCount[0];
  BrowserEventDispatch(e.eventClass, e.code);
  return G()->eventCount[0] == 0 && !G()->idlePending && !G()->redrawPending ? 1 : 0;
}

void BrowserEventDispatch(uint16_t eventClass, uint32_t code) {
  // The window manager sees each event first; a class-11 go is never its.
  // Each key gets the kit's verdict: legal when a layer took it.
  if (eventClass != kClassGoUrl && eventClass != kClassMenuAddress &&
      browser_Neighbours().UIHandleEvent(eventClass, code)) {
    if (eventClass == kClassKey) browser_DevOps().DevKeyLegal(static_cast<int>(code), 1);
    return;
  }
  // The start kinds (class 0) ask nothing more of the kit: a go that
  // follows one comes as its own class-11 event. A menu's address is gone
  // to as a go.
  if (browser_Neighbours().NetHandleEvent(eventClass, code) != 0) return;
  if (eventClass == kClassGoUrl || eventClass == kClassMenuAddress) GoToPostedUrl(code);
  if (eventClass == kClassChildCreate && code < static_cast<uint32_t>(kMaxChildrenIMID)) {
    ChildCreate(static_cast<int>(code), kNoMID);
  }
  int taken = browser_Neighbours().NavHandleEvent(eventClass, code);
  if (taken == 0) taken = BrowserApiDispatch(eventClass, code);
  if (eventClass == kClassKey) browser_DevOps().DevKeyLegal(static_cast<int>(code), taken);
}

int KitStart(void* area, uint32_t length, const char* revisions) {
  HZN32InitHeap(area, length);
  if (revisions == nullptr || std::strcmp(revisions, kKitRevisions) != 0) {
    BrowserReportError(kErrorHdrRevisions, kRevisionFile, kRevisionLine);
  }
  BrowserGlobalsCreate();
  if (G() == nullptr || !QueuesCreate()) return 0;
  StoreInit();
  BrowserNeighbours n = browser_Neighbours();
  n.EventPost = EventPost;
  n.NavIdlePost = [] {
    if (browser_globals_ptr != nullptr) browser_globals_ptr->idlePending = 1;
  };
  browser_InstallNeighbours(n);
  BrowserApiInstall();
  BrowserGlobalsReset();
  browser_Neighbours().NetStart();
  browser_Neighbours().UIInit();
  BrowserModulesStart();
  BrowserModulesStartLate();
  // The document budget the pages' images and styles are counted in.
  DocMemInit();
  browser_Neighbours().UIStart();
  int result = 1;
  for (int turn = 0; turn < 1000; ++turn) {
    result = EventProcessNext();
    if (result == 1) break;
  }
  return result;
}

void KitShutdown() {
  if (G() == nullptr) return;
  browser_Neighbours().UIStop();
  BrowserModulesStop();
  BrowserModulesStopLate();
  InteractionSetRoot(kNoMID);
  browser_Neighbours().NetStop();
  StoreShutdown();
  DocMemShutdown();
  ImageBodiesFree();
  QueuesReleaseUrls();
  for (uint32_t& q : G()->eventQueue) {
    HZN32MID mid = HZN32MIDFromIndex(q);
    q = 0;
    if (mid != kNoMID) HZN32FreeMID(mid);
  }
  BrowserGlobalsFree();
}

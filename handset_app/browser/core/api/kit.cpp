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
#include "handset_app/browser/core/navbase/timers.h"

const char kKitRevisions[] = "dev.h$Revision: #2 $devfs.h$Revision: #1 $devnet.h$Revision: #2 $";

namespace {

BrowserGlobals* G() { return browser_globals_ptr; }

// The event loop runs until the browser is idle; a loop that never gets
// there stops after this many steps.
constexpr int kStartSteps = 1000;

// Goes to the URL of a class-11 or class-96 event and releases the
// event's handle.
void GoToPostedUrl(uint32_t code) {
  if (code == 0) return;
  HZN32MID text = HZN32MIDFromIndex(code);
  std::string url = static_cast<const char*>(HZN32GetMIDData(text));
  HZN32MemDecUseCount(text);
  if (!url.empty()) BrowserGoUrl(url.c_str());
}

// The navigation engine installed before the start (none: the kit's own
// classes only).
int (*gNavEngine)(uint16_t eventClass, uint32_t code) = nullptr;

// The kit's share of the navigation engine's events: posted addresses,
// child creation, then the navigation engine and the API layer's classes;
// 0 when none took it.
int KitNavEvent(uint16_t eventClass, uint32_t code) {
  const int16_t cls = static_cast<int16_t>(eventClass);
  if (cls == kClassGoUrl || cls == kClassMenuAddress) {
    GoToPostedUrl(code);
    return 1;
  }
  if (cls == kClassChildCreate && code < static_cast<uint32_t>(kMaxChildrenIMID)) {
    ChildCreate(static_cast<int>(code), kNoMID);
    return 1;
  }
  if (gNavEngine != nullptr && gNavEngine(eventClass, code) != 0) return 1;
  return BrowserApiDispatch(eventClass, code);
}

}  // namespace

int BrowserStart(void* area, uint32_t length, const char* revisions) {
  HZN32InitHeap(area, length);
  BrowserGlobalsCreate();
  if (revisions == nullptr || std::strcmp(revisions, kKitRevisions) != 0) {
    BrowserReportError(kErrorHdrRevisions, kRevisionFile, kRevisionLine);
  }
  if (G() == nullptr || !EventQueuesCreate()) return 0;
  TimerServiceCreate();
  BrowserNeighbours n = browser_Neighbours();
  n.EventPost = [](uint16_t eventClass, uint32_t code) { return EventPost(static_cast<int16_t>(eventClass), code); };
  n.NavIdlePost = [] { NavIdlePost(); };
  if (n.NavHandleEvent != KitNavEvent) gNavEngine = n.NavHandleEvent;
  n.NavHandleEvent = KitNavEvent;
  browser_InstallNeighbours(n);
  browser_Neighbours().NavEngineInit();
  browser_Neighbours().UIInit();
  browser_Neighbours().ScriptHeapInit();
  StoreInit();
  EventQueuesReset();
  BrowserApiInstall();
  BrowserGlobalsReset();
  browser_Neighbours().NetStart();
  TimerServiceReset();
  browser_Neighbours().PushInit();
  browser_Neighbours().ImageMemInit();
  BrowserModulesStart();
  BrowserModulesStartLate();
  // The document budget the pages' images and styles are counted in.
  DocMemInit();
  browser_Neighbours().BuiltinInit();
  browser_Neighbours().UIStart();
  browser_Neighbours().AlertListInit();
  browser_Neighbours().ShowInit();
  int result = 1;
  for (int step = 0; step < kStartSteps; ++step) {
    result = EventDispatchStep();
    if (result == 1) break;
  }
  return result;
}

void BrowserStop() {
  if (G() == nullptr) return;
  const BrowserNeighbours& n = browser_Neighbours();
  n.UIStop();
  n.AlertListStop();
  n.TextPredictionStop();
  n.ScriptHeapStop();
  n.PushStop();
  BrowserModulesStop();
  BrowserModulesStopLate();
  // The root goes before the network stops: its requests are cancelled
  // through the request manager.
  InteractionSetRoot(kNoMID);
  n.NetStop();
  TimerServiceDestroy();
  EventQueuesDestroy();
  n.NavEngineStop();
  G()->showActive = 0;
  StoreShutdown();
  DocMemShutdown();
  ImageBodiesFree();
  BrowserGlobalsFree();
}

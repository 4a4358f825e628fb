// The least forms of the layers push calls that are not built here.
#include "handset_app/browser/markup/content/content_types.h"
#include "handset_app/browser/net/push.h"
#include "handset_app/browser/net/request_manager.h"
#include "handset_app/browser/push/push_content.h"

namespace reqman {

PushNeighbours::PushNeighbours()
    // The message store keeps nothing but still alerts, as a store that took it would.
    : StoreIndication([](const SiDocument&) {
        PushAlertTimerRestart();
        return 1;
      }),
      StoreMessage([](uint8_t, const char*, const char*) {
        PushAlertTimerRestart();
        return 1;
      }),
      ConnectivityContent([](HZN32MID headers, HZN32MID body) { ContentHandleConnectivity(kNoMID, headers, body); }),
      CacheOperation(CacheOpRow),
      Multipart(PushMultipartRow),
      Default(PushCacheContentRow),
      Submit([](const Action& description) { return RequestSubmit(description); }),
      Cancel([](HZN32MID action) { ActionCancel(action, 1); }),
      uiFeedback(&kNoClientCallbacks),
      ResolveHost([](IProxy*, uint32_t*, uint16_t*) { return 0; }),
      ServerListen([](uint32_t, uint16_t) {}),
      ServerClose([](PushSession*) {}) {}

PushNeighbours gPushNeighbours;

void PushNeighboursReset() { gPushNeighbours = PushNeighbours(); }

}  // namespace reqman

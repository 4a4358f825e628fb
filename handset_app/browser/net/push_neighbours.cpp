// The least forms of the layers push calls that are not built here.
#include "handset_app/browser/markup/content/content_types.h"
#include "handset_app/browser/net/http_proxy.h"
#include "handset_app/browser/net/proxy_select.h"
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
      ResolveHost([](IProxy* proxy, uint32_t* address, uint16_t* port) {
        ProxyAddress found{};
        if (!HttpProxyValid(proxy) || HttpProxyResolveHost(proxy, &found) != 1) return 0;
        *address = found.address;
        *port = found.port;
        return 1;
      }),
      // The handset opens no listening port: the gateway's connections are
      // handed to the HTTP server.
      ServerListen([](uint32_t, uint16_t) {}),
      ServerClose([](PushSession*) {}),
      ProxyForContactPoint(IProxyForContactPoint),
      WaitingPush([](IProxy* proxy) { return HttpProxyValid(proxy) ? AsHttpProxy(proxy)->waitingPush : kNoMID; }),
      Complete(ActionComplete) {}

PushNeighbours gPushNeighbours;

void PushNeighboursReset() { gPushNeighbours = PushNeighbours(); }

}  // namespace reqman

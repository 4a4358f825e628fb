// The kit's HTTP client: transactions of request actions over kit sockets,
// connections kept per route (proxy, address, port, secure) and reused
// while the server keeps them alive, TLS on the socket for "https:" (a
// CONNECT tunnel first through a provisioned proxy), responses handed to
// the request manager as start, data and end calls. Runs on the WAP
// control task.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/net/iproxy.h"

namespace reqman {

// The client's failure statuses of an action: a proxy or a server that
// did not answer (refused the connection, or closed it before a byte of
// response), a route that could not be set up, a broken response.
inline constexpr uint32_t kStatusProxyUnreachable = 6;
inline constexpr uint32_t kStatusConnectFailed = 9;
inline constexpr uint32_t kStatusBadResponse = 13;
inline constexpr uint32_t kStatusServerNotResponding = 18;

// An absolute "http:" or "https:" URL's parts: the scheme in lower case,
// the host (brackets kept off), the port (0 none), the path and query.
struct UrlParts {
  std::string scheme;
  std::string host;
  uint16_t port = 0;
  std::string target;
};
bool UrlSplit(const char* url, UrlParts* parts);

// Whether the client can start the action now on the route.
int KitHttpAccept(IProxy* proxy, HZN32MID action);
// Starts the action's transaction (one use of the action kept until it
// ends); the response goes to the request manager.
void KitHttpStart(IProxy* proxy, HZN32MID action);
void KitHttpAbort(HZN32MID action);
// Whether the client holds an established connection of the route.
int KitHttpConnected(IProxy* proxy);
// The proxy's connections: closes them all.
void KitHttpCloseProxy(IProxy* proxy);
// Before another access point comes up: 1 a connection in use, 2 idle ones
// closed, 3 a connection in another state, 0 none.
int KitHttpConflict(IProxy* proxy);
// The proxy's name lookup finished: waiting transactions go on or fail.
void KitHttpLookupDone(IProxy* proxy);
// Connections and transactions in the client (for tests).
size_t KitHttpConnectionCount();
size_t KitHttpOpenCount();
// Ends every transaction (no callback) and closes every connection.
void KitHttpShutdown();

}  // namespace reqman

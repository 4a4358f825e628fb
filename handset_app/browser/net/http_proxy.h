// The HTTP proxy kind: one route (a provisioned physical proxy, or a direct
// route to one origin host and port) over one bearer and access point; its
// address and ports, the name lookup of its host, whether it takes an
// action, the start of actions in the kit's HTTP client, proxy
// authentication, parameters and push replies.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/browser/net/iproxy.h"

namespace reqman {

inline constexpr int32_t kModuleHttpProxy = 1109;

// Bits of `fFlags`.
inline constexpr uint8_t kHttpDirect = 0x80;
inline constexpr uint8_t kHttpEnhanceMask = 0x60;
inline constexpr uint8_t kHttpEnhanceShift = 5;
inline constexpr uint8_t kHttpBoot = 0x10;
inline constexpr uint8_t kHttpPushWaiting = 0x08;
inline constexpr uint8_t kHttpPush = 0x04;

enum ProxyEnhancement : uint8_t {
  kUnknown_ProxyEnhancement = 0,
  kNo_ProxyEnhancement = 1,
  kYes_ProxyEnhancement = 2,
};

#pragma pack(push, 4)
struct ProxyAddress {
  uint32_t address;  // first octet in the top byte; 0 none yet
  uint16_t port;
  uint16_t connectPort;
  uint16_t securePort;
  uint8_t secure;
  uint8_t spare;
};

struct HttpServicePorts {
  uint16_t http;
  uint16_t https;
  uint16_t httpConnect;
  uint16_t otaHttpTo;
  uint16_t otaHttpTlsTo;
  uint16_t otaHttpPo;
  uint16_t otaHttpTlsPo;
  uint16_t wsp;
  uint8_t flags;
};
#pragma pack(pop)

// Service port flags.
inline constexpr uint8_t kHttpSvcHttp = 0x80;
inline constexpr uint8_t kHttpSvcCoSecWsp = 0x40;
inline constexpr uint8_t kHttpSvcCoWsp = 0x20;
inline constexpr uint8_t kHttpSvcOtaTo = 0x10;
inline constexpr uint8_t kHttpSvcOtaPo = 0x08;
inline constexpr uint8_t kHttpSvcNumbered = 0x04;
inline constexpr uint8_t kSvcPush = 0x02;

// The name lookup of a proxy's host.
enum class LookupState : uint8_t { kIdle = 0, kRunning = 1, kFinished = 2 };
struct ProxyLookup {
  HZN32MID fHostname;
  uint8_t bearer;  // the proxy's NAP index
  LookupState state;
  uint8_t count;  // addresses found (0 or 1)
  uint32_t found;
  int32_t request;
};

// The proxy-authentication challenge: the stored "Proxy-Authenticate"
// value and its scheme (1 Basic, 2 Digest).
struct ProxyChallenge {
  HZN32MID value;
  uint32_t scheme;
};

struct HttpProxy {
  IProxy common;
  ProxyChallenge challenge;
  HZN32MID user;
  HZN32MID password;
  ProxyAddress address;
  uint16_t fBearer;  // NAP index high byte, bearer index low byte
  uint8_t fFlags;
  uint8_t fNumActive;
  uint8_t logical;
  uint8_t physical;
  HZN32MID sessionHeaders;
  HZN32MID capabilities;
  uint32_t maxPduSize;
  HZN32MID waitingPush;
  ProxyLookup lookup;
};
static_assert(sizeof(HttpProxy) <= kProxyRecordBytes, "an HTTP proxy fits a pool slot");

// Layers this proxy kind calls that are not built here, each with its
// least form.
struct HttpProxyNeighbours {
  // The device's bearers: the count and an entry's flag word (bit 2 or 3
  // set: it cannot carry an HTTP proxy).
  int (*BearerCount)() = [] { return 3; };
  uint32_t (*BearerFlags)(int bearer) = [](int) { return 0u; };
  // Whether the access point of a bearer/NAP code is valid now.
  int (*NapValid)(uint16_t bearerNap) = [](uint16_t) { return 1; };
  // The bearer state of the porting layer (1 to 4); the least form: up.
  int (*BearerState)(uint8_t bearer, uint8_t nap) = [](uint8_t, uint8_t) { return 3; };
  // Whether two bearer/NAP pairs conflict; the least form: never.
  int (*NapConflicts)(uint8_t bearer, uint8_t nap, uint8_t otherBearer, uint8_t otherNap) =
      [](uint8_t, uint8_t, uint8_t, uint8_t) { return 0; };
  // The push session layer: whether a session is active, its start on a
  // proxy.
  int (*PushSessionsActive)() = [] { return 0; };
  void (*PushServerListen)(IProxy* proxy) = [](IProxy*) {};
  // The settings reading of service ports under a key (over `ports`).
  void (*ReadServicePorts)(const char* key, HttpServicePorts* ports) = [](const char*, HttpServicePorts*) {};
};
void HttpProxyInstallNeighbours(const HttpProxyNeighbours& neighbours);
const HttpProxyNeighbours& HttpProxyGetNeighbours();

extern const IProxyOps kHttpProxyOps;

bool HttpProxyValid(const IProxy* proxy);
HttpProxy* AsHttpProxy(IProxy* proxy);

IProxy* HttpProxyObtain(HZN32MID path, const ProxyAddress& address, uint16_t bearer, uint8_t flags, HZN32MID host);
IProxy* HttpProxyForHost(const char* host, size_t hostLength, const char* port, size_t portLength, uint8_t nap,
                         uint8_t bearer);
IProxy* HttpProxyForSettings(uint32_t logical, uint32_t physical, uint8_t nap, uint8_t bearer,
                             const HttpServicePorts* ports);
void HttpProxyReadAddress(uint32_t logical, uint32_t physical, const HttpServicePorts* ports, uint8_t flags,
                          ProxyAddress* address, HZN32MID* host);
// A direct proxy to a URL's host and port over bearer 0 and NAP 0: the
// least form of the proxy selection.
IProxy* HttpProxyForUrl(const char* url);
// The proxy of one route of the selection: a direct proxy to the route's
// host, or the provisioned proxy with the route's service ports.
struct HttpRoute;
IProxy* HttpProxyForRoute(const HttpRoute& route);

// 1 address given, 3 lookup running, 4 lookup failed.
int HttpProxyResolveHost(IProxy* proxy, ProxyAddress* address);
void HttpProxyNotify(IProxy* proxy, int status);
// Name lookup completion: the first address (count 0: failed).
void HttpProxyLookupDone(IProxy* proxy, const uint32_t* addresses, int count);

uint8_t HttpProxyGetEnhancement(IProxy* proxy);
void HttpProxySetEnhancement(IProxy* proxy, uint8_t value);
HZN32MID HttpProxyGetSessionHeaders(IProxy* proxy);
void HttpProxySetSessionHeaders(IProxy* proxy, HZN32MID list);
HZN32MID HttpProxyGetCapabilities(IProxy* proxy);
void HttpProxySetCapabilities(IProxy* proxy, HZN32MID list);
uint32_t HttpProxyGetMaxPduSize(IProxy* proxy);
void HttpProxySetMaxPduSize(IProxy* proxy, uint32_t size);
void HttpProxyClearCaches(IProxy* proxy);
int HttpProxyForEach(int (*callback)(IProxy* proxy, uintptr_t user), uintptr_t user);

// The host text of a proxy's lookup ("" when none).
const char* HttpProxyHost(IProxy* proxy);

}  // namespace reqman

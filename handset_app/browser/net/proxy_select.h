// Proxy and bearer selection: IProxyFind turns a request's criteria into
// the proxy that carries it, from the provisioned settings (logical and
// physical proxies, access points, access and application rules, bootstrap
// network lists); the provisioned and bootstrapping state; the settings
// caches.
#pragma once

#include <cstdint>
#include <string>

#include "handset_app/browser/net/iproxy.h"
#include "handset_app/browser/net/wdp_address.h"

namespace reqman {

inline constexpr int32_t kModuleProxySelect = 1106;

// Criteria tags.
enum ProxyCriteriaTag : int {
  kApp_ProxyCriteria = 0,       // const char* id, const char* provider (or null)
  kUrl_ProxyCriteria = 1,       // const char* url
  kUrlMID_ProxyCriteria = 2,    // HZN32MID url
  kProxyId_ProxyCriteria = 3,   // const char* proxy id
  kAddress_ProxyCriteria = 4,   // int type, const uint8_t* address record
  kCriteria_ProxyCriteria = 5,  // HZN32MID encoded criteria
  kPort_ProxyCriteria = 6,      // int port (16 bits)
  kDirect_ProxyCriteria = 7,
  kEnd_ProxyCriteria = 8,
};

// Services a proxy port may carry.
enum ProxyService : int {
  kSvcCoWsp,
  kSvcCoSecWsp,
  kSvcHttp,
  kSvcHttps,
  kSvcHttpConnect,
  kSvcOtaHttpTo,
  kSvcOtaHttpTlsTo,
  kSvcOtaHttpPo,
  kSvcOtaHttpTlsPo,
  kServiceCount,
};

struct ServicePorts {
  uint16_t port[kServiceCount];
  uint16_t set;  // bit per service
  uint8_t pushEnabled;
  uint8_t numbered;  // a numbered port entry was read
  bool Has(int service) const { return (set >> service & 1) != 0; }
  void Put(int service, uint16_t value) {
    port[service] = value;
    set = static_cast<uint16_t>(set | 1u << service);
  }
};

// One route of a candidate: a provisioned proxy (logical L, physical P) or
// a direct connection to a host, over access point nap and bearer.
struct HttpRoute {
  int logical;   // -1 for a direct route
  int physical;  // -1 for a direct route
  int nap;
  int bearer;
  ServicePorts ports;
  const char* host;  // direct route: the URL's host
  const char* port;  // direct route: the port text
  int push;          // a push proxy
};

// The HTTP proxy kind's creation entry (a test may make its own).
IProxy* HttpProxyForRoute(const HttpRoute& route);
struct ProxySelectNeighbours {
  IProxy* (*HttpProxyObtain)(const HttpRoute& route) = HttpProxyForRoute;
  // The domain suffix of the device-management servers (17 characters).
  const char* dmDomainSuffix = ".mmc.handset.test";
};
void ProxySelectInstallNeighbours(const ProxySelectNeighbours& neighbours);

// Variadic: tag, its values, ..., kEnd_ProxyCriteria.
IProxy* IProxyFind(int tag, ...);
IProxy* ProxyFindForUrl(const char* url, int direct);
// The proxy of a push contact point: its address record read as a push
// source of the kind (1 WSP, 2 OTA-HTTP-TO, 3 OTA-HTTP-PO).
IProxy* IProxyForContactPoint(int kind, const WdpAddress* point);
IProxy* ProxyFindOther(IProxy* failed, const char* url);

uint8_t ProxyIsProvisioned();
uint8_t ProxyIsProvisionedInSettings();
void ProxyBootstrapStarted();
void ProxyProvisioningChanged(int provisioned);
int ProxyNapIsValid(int nap);
void ProxyRefreshNetworkList();
int ProxyIsDeviceManagementHost(const char* host);
void ProxySettingsCachesReset();
// A logical proxy's index by its "proxy-id", or -1; an access point's by "napid".
int ProxyMapLookup(const char* proxyId);
int NapMapLookup(const char* napId);
// Fills a criteria-only group from its own criteria (provisioning done).
void ProxyFillCriteriaGroup(IProxy* group);

// The read of the service ports under a key (".port..K" entries).
void ServicePortsRead(const std::string& key, ServicePorts* ports);

}  // namespace reqman

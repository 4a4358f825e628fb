// The proxy interface shared by every proxy kind: the common record header,
// the 25-entry operation table, pools, reference counts with the 30 s
// linger, status listeners, named parameters, the current proxy, reset and
// shutdown.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/browser/core/base/heap.h"

namespace reqman {

inline constexpr int32_t kModuleProxy = 1102;
inline constexpr uint32_t kProxyLingerMs = 30000;
inline constexpr int kParamCount = 14;
inline constexpr size_t kParamKeyMax = 128;

enum ProxyKind { kProxyHttp = 0, kProxyGroup = 1, kProxyNap = 2 };
inline constexpr int kProxyPoolSize[3] = {25, 25, 5};
// Room of one pool slot; every kind's record begins with an IProxy.
inline constexpr size_t kProxyRecordBytes = 512;

// Connection states (slot 0).
enum ProxyState : int {
  kProxyNoAddress = 0,
  kProxyUnusable = 1,
  kProxyMustActivate = 2,
  kProxyActivating = 3,
  kProxyReady = 4,
  kProxyConnected = 5,
};

struct IProxy;

// The table, in slot order.
struct IProxyOps {
  int (*GetState)(IProxy*);
  uint16_t (*GetBearer)(IProxy*);
  int (*GetTransport)(IProxy*);
  int (*GetAttr3)(IProxy*);
  int (*GetMaxPduSize)(IProxy*);
  int (*GetProxyIndex)(IProxy*);
  int (*Describe)(IProxy*, char* text, size_t size);
  int (*GetProtocol)(IProxy*);
  int (*GetParam)(IProxy*, int number, void* buffer, int32_t* size);
  int (*SetParam)(IProxy*, int number, const char* text);
  int (*GetParamMID)(IProxy*, int number, HZN32MID* out);
  void (*GetAuth)(IProxy*, HZN32MID* challenge, HZN32MID* user, HZN32MID* password);
  int (*SetAuth)(IProxy*, HZN32MID headerValue);
  int (*PrepareConnection)(IProxy*);
  void (*Close)(IProxy*);
  void (*ClearAuth)(IProxy*, uint32_t status);
  int (*ActionEnded)(IProxy*, HZN32MID action, uint32_t status);
  int (*AcceptAction)(IProxy*, HZN32MID action);
  void (*StartAction)(IProxy*, HZN32MID action);
  void (*AbortAction)(IProxy*, HZN32MID action);
  int (*RerouteOnBootstrap)(IProxy*, HZN32MID action);
  void (*ActionDone)(IProxy*, HZN32MID action);
  void (*Destroy)(IProxy*);
  void (*SendPushStatus)(IProxy*, uint32_t a, uint32_t code);
  int (*NapConflict)(IProxy*, uint8_t bearer, uint8_t nap);
};

using ProxyStatusFn = void (*)(IProxy* proxy, int state, uintptr_t user, const void* record);

#pragma pack(push, 4)
struct StatusCallbackRec {
  ProxyStatusFn callback;
  uintptr_t user;
};
#pragma pack(pop)

struct IProxy {
  const IProxyOps* ops;
  HZN32MID path;
  HZN32MID fCallbacks;
  uint32_t criteriaKind;
  HZN32MID criteria;
  uint32_t lingerTimer;
  uint16_t fRefCnt;
};

extern uint8_t gIsProvisioned;
extern uint8_t gIsBootstrapping;

// The selection's and the group proxies' calls this layer uses (defined
// in proxy_select.cpp and group_proxy.cpp).
IProxy* ProxyFindForApplication(const char* appId, const char* providerId);
void ProxySettingsCachesReset();
uint8_t ProxyIsProvisionedInSettings();
int GroupProxyHasMember(IProxy* group, IProxy* member, int* index);
int GroupProxyCurrentIndex(IProxy* group);

// The layers this one calls, replaceable by tests.
struct ProxyNeighbours {
  // Finds a proxy for criteria (application id, provider id); one reference
  // for the caller.
  IProxy* (*FindForApplication)(const char* appId, const char* providerId) = ProxyFindForApplication;
  // Drops the settings caches and rebuilds the allowed-proxy list.
  void (*SettingsCachesReset)() = ProxySettingsCachesReset;
  // Whether the settings tree holds a provisioned proxy or access point.
  uint8_t (*IsProvisioned)() = ProxyIsProvisionedInSettings;
  // Whether a live group proxy has the proxy as a member, and its index.
  int (*GroupHasMember)(IProxy* group, IProxy* member, int* index) = GroupProxyHasMember;
  // The group's current member index (after the group's state re-selected it).
  int (*GroupCurrentIndex)(IProxy* group) = GroupProxyCurrentIndex;
};
void ProxyInstallNeighbours(const ProxyNeighbours& neighbours);

// A zeroed record of the kind's pool with `ops` set and one reference, or
// null when the pool is full after lingering proxies were released.
IProxy* ProxyCreate(ProxyKind kind, const IProxyOps* ops);
// Releases the common fields; the record counts as free after.
void ProxyCommonRelease(IProxy* proxy);
// A record of the kind's pool whose table is the kind's.
bool ProxyIsValid(const IProxy* proxy, ProxyKind kind, const IProxyOps* ops);
IProxy* ProxyPoolAt(ProxyKind kind, int slot);

IProxy* IProxyAddRef(IProxy* proxy);
IProxy* IProxyDecRefCnt(IProxy* proxy);
bool IProxyLingers(const IProxy* proxy);
int ProxyReleaseLingering();
int ProxyForEach(int (*callback)(IProxy* proxy, uintptr_t user), uintptr_t user);

void IProxyAddStatusCallback(IProxy* proxy, ProxyStatusFn callback, uintptr_t user);
int IProxyRemoveStatusCallback(IProxy* proxy, ProxyStatusFn callback, uintptr_t user);
int IProxyStatusCallbackCount(const IProxy* proxy);
void IProxyNotifyStatus(IProxy* proxy, int state);

// Named parameters through the common getter and setter.
const char* ProxyParamName(int number);
int IProxyCommonGetParam(IProxy* proxy, int number, void* buffer, int32_t* size);
int IProxyCommonGetParamMID(IProxy* proxy, int number, HZN32MID* out);
int IProxyCommonSetParam(IProxy* proxy, int number, const char* text);
// Parameter 9: the criteria list (copies at most *size, reports the full size).
int IProxyGetCriteria(IProxy* proxy, void* buffer, int32_t* size);

// Slot calls (null-safe: no proxy answers 0 or nothing).
int IProxyGetState(IProxy* proxy);
int IProxyGetParamMID(IProxy* proxy, int number, HZN32MID* out);

IProxy* IProxyGetCurrent();
HZN32MID IProxyGetHomePage(IProxy* proxy);
HZN32MID IProxyGetOwnHomePage(IProxy* proxy);
HZN32MID IProxyGetTrustedDomain(IProxy* proxy);
int IProxyHonoursTrust(IProxy* proxy);

void ProxyResetAll();
void ProxyShutdown();
void ProxyModuleInit();

}  // namespace reqman

#include "handset_app/browser/net/iproxy.h"

#include <cstdio>
#include <cstring>

#include "handset_app/browser/core/navbase/timers.h"
#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/store/objects.h"
#include "handset_app/browser/core/navbase/store_keys.h"

namespace reqman {

uint8_t gIsProvisioned = 0;
uint8_t gIsBootstrapping = 0;

namespace {

struct alignas(16) Slot {
  unsigned char bytes[kProxyRecordBytes];
};

Slot gPools[3][25];
IProxy* gCurrent = nullptr;
bool gShuttingDown = false;
ProxyNeighbours gNeighbours;

const char* const kParamNames[kParamCount] = {"homepage.url", nullptr, nullptr, "username", "auth.password",
                                              "autosia",      "proxy-id", nullptr, nullptr, nullptr,
                                              "name",         nullptr,  nullptr, nullptr};

void Check(bool ok, uint16_t line, const char* what) {
  if (!ok) BrowserAssertFailed(kModuleProxy, line, what);
}

IProxy* At(int kind, int slot) { return reinterpret_cast<IProxy*>(gPools[kind][slot].bytes); }

bool Locate(const IProxy* proxy, int* kind, int* slot) {
  for (int k = 0; k < 3; ++k) {
    for (int s = 0; s < kProxyPoolSize[k]; ++s) {
      if (At(k, s) == proxy) {
        *kind = k;
        *slot = s;
        return true;
      }
    }
  }
  return false;
}

void Destroy(IProxy* proxy) {
  if (proxy->ops != nullptr && proxy->ops->Destroy != nullptr) {
    proxy->ops->Destroy(proxy);
  } else {
    ProxyCommonRelease(proxy);
  }
}

// Destroys a proxy now: slot 22, timer cleared, count 0.
void DestroyNow(IProxy* proxy) {
  if (proxy->lingerTimer != 0) TimerCancel(proxy->lingerTimer);
  proxy->lingerTimer = 0;
  Destroy(proxy);
  proxy->lingerTimer = 0;
  proxy->fRefCnt = 0;
}

void LingerExpired(uint32_t user, uint32_t) {
  IProxy* proxy = At(static_cast<int>(user >> 8), static_cast<int>(user & 0xFF));
  if (proxy->fRefCnt == 0 || proxy->lingerTimer == 0) return;
  proxy->lingerTimer = 0;
  Destroy(proxy);
  proxy->fRefCnt = 0;
}

int Count(HZN32MID callbacks) {
  return callbacks == kNoMID ? 0 : static_cast<int>(HZN32GetMIDSize(callbacks) / sizeof(StatusCallbackRec));
}

StatusCallbackRec* Recs(HZN32MID callbacks) { return static_cast<StatusCallbackRec*>(HZN32GetMIDData(callbacks)); }

void CallListeners(IProxy* proxy, int state) {
  if (proxy->fCallbacks == kNoMID) return;
  Check(HZN32GetMIDSize(proxy->fCallbacks) % sizeof(StatusCallbackRec) == 0, __LINE__,
        "callbacks hold whole entries");
  int i = Count(proxy->fCallbacks);
  while (--i >= 0) {
    int n = Count(proxy->fCallbacks);
    if (i >= n) {
      i = n;
      continue;
    }
    StatusCallbackRec rec = Recs(proxy->fCallbacks)[i];
    rec.callback(proxy, state, rec.user, &Recs(proxy->fCallbacks)[i]);
  }
}

int ParamKey(const IProxy* proxy, int number, char* key) {
  Check(number >= 0 && number < kParamCount, __LINE__, "param < 14");
  if (number < 0 || number >= kParamCount || kParamNames[number] == nullptr || proxy->path == kNoMID) return 0;
  const char* path = static_cast<const char*>(HZN32GetMIDData(proxy->path));
  int n = std::snprintf(key, kParamKeyMax, "%s.%s", path, kParamNames[number]);
  bool fits = n >= 0 && static_cast<size_t>(n) < kParamKeyMax;
  Check(fits, __LINE__, "pathlen <= sizeof(path)");
  return fits ? 1 : 0;
}

}  // namespace

void ProxyInstallNeighbours(const ProxyNeighbours& neighbours) { gNeighbours = neighbours; }

IProxy* ProxyPoolAt(ProxyKind kind, int slot) { return At(kind, slot); }

IProxy* ProxyCreate(ProxyKind kind, const IProxyOps* ops) {
  for (int pass = 0; pass < 2; ++pass) {
    for (int s = 0; s < kProxyPoolSize[kind]; ++s) {
      IProxy* p = At(kind, s);
      if (p->fRefCnt != 0) continue;
      std::memset(gPools[kind][s].bytes, 0, kProxyRecordBytes);
      p->ops = ops;
      p->fRefCnt = 1;
      return p;
    }
    if (pass == 0 && ProxyReleaseLingering() == 0) break;
  }
  return nullptr;
}

void ProxyCommonRelease(IProxy* proxy) {
  HZN32MemDecUseCount(proxy->path);
  proxy->path = kNoMID;
  if (proxy->criteriaKind == 1 || proxy->criteriaKind == 2) HZN32MemDecUseCount(proxy->criteria);
  proxy->criteria = kNoMID;
  proxy->criteriaKind = 0;
  HZN32MemDecUseCount(proxy->fCallbacks);
  proxy->fCallbacks = kNoMID;
}

bool ProxyIsValid(const IProxy* proxy, ProxyKind kind, const IProxyOps* ops) {
  int k = 0;
  int s = 0;
  return proxy != nullptr && Locate(proxy, &k, &s) && k == kind && proxy->ops == ops;
}

IProxy* IProxyAddRef(IProxy* proxy) {
  if (proxy == nullptr) return nullptr;
  if (proxy->lingerTimer != 0) {
    TimerCancel(proxy->lingerTimer);
    proxy->lingerTimer = 0;
  } else {
    ++proxy->fRefCnt;
  }
  Check(proxy->fRefCnt != 0, __LINE__, "iproxy->fRefCnt != 0");
  return proxy;
}

IProxy* IProxyDecRefCnt(IProxy* proxy) {
  if (proxy == nullptr) return nullptr;
  if (proxy->fRefCnt > 1) {
    --proxy->fRefCnt;
  } else if (proxy->fRefCnt == 1) {
    if (proxy->lingerTimer != 0 || gShuttingDown) {
      IProxyNotifyStatus(proxy, kProxyNoAddress);
      DestroyNow(proxy);
    } else {
      int k = 0;
      int s = 0;
      if (Locate(proxy, &k, &s)) {
        proxy->lingerTimer = TimerSet(kProxyLingerMs, LingerExpired, static_cast<uint32_t>(k << 8 | s));
      }
      // No timer to be had: no linger.
      if (proxy->lingerTimer == 0) {
        IProxyNotifyStatus(proxy, kProxyNoAddress);
        DestroyNow(proxy);
      }
    }
  } else {
    Check(false, __LINE__, "iproxy->fRefCnt != 0");
  }
  return proxy;
}

bool IProxyLingers(const IProxy* proxy) { return proxy != nullptr && proxy->lingerTimer != 0; }

int ProxyReleaseLingering() {
  int freed = 0;
  for (int k = 0; k < 3; ++k) {
    for (int s = 0; s < kProxyPoolSize[k]; ++s) {
      IProxy* p = At(k, s);
      if (p->fRefCnt != 0 && p->lingerTimer != 0) {
        DestroyNow(p);
        freed = 1;
      }
    }
  }
  return freed;
}

int ProxyForEach(int (*callback)(IProxy* proxy, uintptr_t user), uintptr_t user) {
  const int order[3] = {kProxyGroup, kProxyHttp, kProxyNap};
  for (int kind : order) {
    for (int s = 0; s < kProxyPoolSize[kind]; ++s) {
      IProxy* p = At(kind, s);
      if (p->fRefCnt != 0 && callback(p, user) == 0) return 0;
    }
  }
  return 1;
}

void IProxyAddStatusCallback(IProxy* proxy, ProxyStatusFn callback, uintptr_t user) {
  if (proxy == nullptr || callback == nullptr) return;
  int n = Count(proxy->fCallbacks);
  uint32_t size = static_cast<uint32_t>((n + 1) * sizeof(StatusCallbackRec));
  if (proxy->fCallbacks == kNoMID) {
    proxy->fCallbacks = HZN32AllocMID(size, 1);
    if (proxy->fCallbacks == kNoMID) return;
  } else if (HZN32ResizeMID(proxy->fCallbacks, size, 1) != 0) {
    return;
  }
  Recs(proxy->fCallbacks)[n] = StatusCallbackRec{callback, user};
  callback(proxy, IProxyGetState(proxy), user, &Recs(proxy->fCallbacks)[n]);
}

int IProxyRemoveStatusCallback(IProxy* proxy, ProxyStatusFn callback, uintptr_t user) {
  if (proxy == nullptr || proxy->fCallbacks == kNoMID) return 0;
  Check(HZN32MemGetLockCount(proxy->fCallbacks) <= 1, __LINE__, "callbacks locked once at most");
  int n = Count(proxy->fCallbacks);
  for (int i = 0; i < n; ++i) {
    StatusCallbackRec* recs = Recs(proxy->fCallbacks);
    if (recs[i].callback != callback || recs[i].user != user) continue;
    std::memmove(recs + i, recs + i + 1, static_cast<size_t>(n - i - 1) * sizeof(StatusCallbackRec));
    if (n == 1) {
      HZN32MemDecUseCount(proxy->fCallbacks);
      proxy->fCallbacks = kNoMID;
    } else {
      HZN32ResizeMID(proxy->fCallbacks, static_cast<uint32_t>((n - 1) * sizeof(StatusCallbackRec)), 1);
    }
    return 1;
  }
  return 0;
}

int IProxyStatusCallbackCount(const IProxy* proxy) { return proxy == nullptr ? 0 : Count(proxy->fCallbacks); }

void IProxyNotifyStatus(IProxy* proxy, int state) {
  if (proxy == nullptr) return;
  int kind = 0;
  int slot = 0;
  if (Locate(proxy, &kind, &slot) && kind != kProxyGroup) {
    for (int s = 0; s < kProxyPoolSize[kProxyGroup]; ++s) {
      IProxy* group = At(kProxyGroup, s);
      int index = -1;
      if (group->fRefCnt == 0 || gNeighbours.GroupHasMember(group, proxy, &index) == 0) continue;
      if (IProxyGetState(group) == state) {
        CallListeners(group, state);
      } else {
        Check(index != gNeighbours.GroupCurrentIndex(group), __LINE__, "j != gproxy->fCurProxy");
      }
    }
  }
  CallListeners(proxy, state);
}

const char* ProxyParamName(int number) {
  return number >= 0 && number < kParamCount ? kParamNames[number] : nullptr;
}

int IProxyCommonGetParam(IProxy* proxy, int number, void* buffer, int32_t* size) {
  char key[kParamKeyMax];
  if (ParamKey(proxy, number, key) == 0) return 0;
  return ObjectReadData(key, buffer, size);
}

int IProxyCommonGetParamMID(IProxy* proxy, int number, HZN32MID* out) {
  char key[kParamKeyMax];
  if (out != nullptr) *out = kNoMID;
  if (ParamKey(proxy, number, key) == 0) return 0;
  return ObjectReadMID(key, out);
}

int IProxyCommonSetParam(IProxy* proxy, int number, const char* text) {
  char key[kParamKeyMax];
  if (ParamKey(proxy, number, key) == 0) return 0;
  if (ObjectWriteString(key, text) == 0) return 0;
  StoreKeyCommit(kNoMID, "%s", key);
  return 1;
}

int IProxyGetCriteria(IProxy* proxy, void* buffer, int32_t* size) {
  if (proxy == nullptr || size == nullptr) return 0;
  if ((proxy->criteriaKind != 1 && proxy->criteriaKind != 2) || proxy->criteria == kNoMID) {
    *size = 0;
    return 0;
  }
  int32_t full = static_cast<int32_t>(HZN32GetMIDSize(proxy->criteria));
  int32_t n = full < *size ? full : *size;
  if (n > 0 && buffer != nullptr) std::memcpy(buffer, HZN32GetMIDData(proxy->criteria), static_cast<size_t>(n));
  *size = full;
  return 1;
}

int IProxyGetState(IProxy* proxy) {
  if (proxy == nullptr || proxy->ops == nullptr || proxy->ops->GetState == nullptr) return kProxyNoAddress;
  return proxy->ops->GetState(proxy);
}

int IProxyGetParamMID(IProxy* proxy, int number, HZN32MID* out) {
  if (out != nullptr) *out = kNoMID;
  if (proxy == nullptr || proxy->ops == nullptr || proxy->ops->GetParamMID == nullptr) return 0;
  return proxy->ops->GetParamMID(proxy, number, out);
}

IProxy* IProxyGetCurrent() {
  if (gCurrent == nullptr) {
    char provider[65] = {};
    int32_t length = 64;
    const char* providerId = nullptr;
    if (ObjectReadData("browser:provider-id", provider, &length) != 0 && length > 0) {
      provider[length < 64 ? length : 64] = '\0';
      providerId = provider;
    }
    gCurrent = gNeighbours.FindForApplication("w2", providerId);
  }
  return IProxyAddRef(gCurrent);
}

HZN32MID IProxyGetOwnHomePage(IProxy* proxy) {
  HZN32MID url = kNoMID;
  if (IProxyGetParamMID(proxy, 0, &url) != 0 && url != kNoMID) return url;
  if (IProxyGetParamMID(proxy, 1, &url) != 0 && url != kNoMID) return url;
  return kNoMID;
}

HZN32MID IProxyGetHomePage(IProxy* proxy) {
  HZN32MID url = kNoMID;
  if (ObjectReadMID("browser:homepage", &url) != 0 && url != kNoMID) return url;
  url = IProxyGetOwnHomePage(proxy);
  if (url != kNoMID) return url;
  if (ObjectReadMID("phone:homepage", &url) != 0 && url != kNoMID) return url;
  return kNoMID;
}

HZN32MID IProxyGetTrustedDomain(IProxy* proxy) {
  HZN32MID domain = kNoMID;
  if (ObjectReadMID("browser:domain.trusted", &domain) != 0 && domain != kNoMID) return domain;
  if (IProxyGetParamMID(proxy, 8, &domain) != 0) return domain;
  return kNoMID;
}

int IProxyHonoursTrust(IProxy* proxy) {
  if (proxy == nullptr || proxy->ops == nullptr || proxy->ops->GetParam == nullptr) return 0;
  char flag[2] = {};
  int32_t size = 2;
  if (proxy->ops->GetParam(proxy, 7, flag, &size) == 0) return 0;
  return flag[0] == 't' ? 1 : 0;
}

void ProxyResetAll() {
  gNeighbours.SettingsCachesReset();
  IProxy* current = gCurrent;
  gCurrent = nullptr;
  IProxyDecRefCnt(current);
  for (int k = 0; k < 3; ++k) {
    for (int s = 0; s < kProxyPoolSize[k]; ++s) {
      IProxy* p = At(k, s);
      if (p->fRefCnt == 0) continue;
      if (p->criteriaKind == 1) {
        HZN32MemDecUseCount(p->criteria);
        p->criteria = kNoMID;
        p->criteriaKind = 0;
      }
      if (p->lingerTimer != 0) {
        DestroyNow(p);
      } else if (p->ops != nullptr && p->ops->Close != nullptr) {
        p->ops->Close(p);
      }
    }
  }
  gIsProvisioned = gNeighbours.IsProvisioned();
}

void ProxyShutdown() {
  gShuttingDown = true;
  ProxyReleaseLingering();
  IProxy* current = gCurrent;
  gCurrent = nullptr;
  IProxyDecRefCnt(current);
  const int order[3] = {kProxyGroup, kProxyHttp, kProxyNap};
  for (int kind : order) {
    for (int s = 0; s < kProxyPoolSize[kind]; ++s) {
      IProxy* p = At(kind, s);
      if (p->fRefCnt != 0) DestroyNow(p);
    }
  }
  gNeighbours.SettingsCachesReset();
  gCurrent = nullptr;
}

void ProxyModuleInit() {
  gShuttingDown = false;
  gIsBootstrapping = 0;
  gIsProvisioned = gNeighbours.IsProvisioned();
  gNeighbours.SettingsCachesReset();
  std::memset(gPools, 0, sizeof(gPools));
  gCurrent = nullptr;
}

}  // namespace reqman

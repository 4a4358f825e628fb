#include "handset_app/browser/net/group_proxy.h"

#include <cstdio>
#include <cstring>

#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/util/text.h"
#include "handset_app/browser/net/proxy_select.h"
#include "handset_app/browser/net/request_manager.h"

namespace reqman {

namespace {

void Check(bool ok, uint16_t line, const char* what) {
  if (!ok) BrowserAssertFailed(kModuleGroupProxy, line, what);
}

GroupProxy* G(IProxy* p) { return reinterpret_cast<GroupProxy*>(p); }
NapProxy* N(IProxy* p) { return reinterpret_cast<NapProxy*>(p); }

static_assert(sizeof(GroupProxy) <= kProxyRecordBytes && sizeof(NapProxy) <= kProxyRecordBytes);

IProxy* Member(GroupProxy* g, int i) { return i >= 0 && i < g->fNumProxies ? g->members[i] : nullptr; }
IProxy* Current(GroupProxy* g) { return Member(g, g->fCurProxy); }
IProxy* Active(GroupProxy* g) { return Member(g, g->fActiveProxy); }

uint16_t Bearer(IProxy* p) {
  return p != nullptr && p->ops != nullptr && p->ops->GetBearer != nullptr ? p->ops->GetBearer(p) : 0;
}

// Chooses the member to use before an operation (with its action, if any).
void Select(GroupProxy* g, HZN32MID action) {
  if (g->fNumActive != 0 || g->fNumProxies == 0) return;
  bool any = true;
  uint16_t wanted = 0;
  if (action != kNoMID) {
    const Action* a = ActionRec(action);
    if (a != nullptr && (a->control.flags1 & kBearerP) != 0) {
      any = false;
      wanted = a->control.bearerId;
    }
  }
  auto matches = [&](IProxy* m) { return any || Bearer(m) == wanted; };
  IProxy* cur = Current(g);
  if (cur != nullptr && matches(cur) && IProxyGetState(cur) == kProxyConnected) return;
  int chosen = -1;
  int chosenState = -1;
  for (int i = 0; i < g->fNumProxies; ++i) {
    IProxy* m = g->members[i];
    if (!matches(m)) continue;
    int state = IProxyGetState(m);
    if (state == kProxyUnusable) continue;
    if (chosen < 0 || state > chosenState) {
      chosen = i;
      chosenState = state;
    }
  }
  if (chosen < 0 || chosen == g->fCurProxy) return;
  g->fCurProxy = static_cast<uint8_t>(chosen);
  IProxyNotifyStatus(&g->base, chosenState);
}

IProxy* SelectedCurrent(IProxy* p, HZN32MID action = kNoMID) {
  Select(G(p), action);
  return Current(G(p));
}

int GroupState(IProxy* p) {
  IProxy* m = SelectedCurrent(p);
  if (m == nullptr) return gIsBootstrapping != 0 ? kProxyMustActivate : kProxyActivating;
  return IProxyGetState(m);
}

template <typename R, R Empty, R (*IProxyOps::*Slot)(IProxy*)>
R Forward(IProxy* p) {
  IProxy* m = SelectedCurrent(p);
  if (m == nullptr || m->ops->*Slot == nullptr) return Empty;
  return (m->ops->*Slot)(m);
}

int GroupDescribe(IProxy* p, char* text, size_t size) {
  GroupProxy* g = G(p);
  if (text == nullptr || size == 0) return 0;
  if (g->fNumProxies == 0) return std::snprintf(text, size, "shell proxy %p\n", static_cast<void*>(p));
  int n = std::snprintf(text, size, "group %p:", static_cast<void*>(p));
  for (int i = 0; i < g->fNumProxies && n >= 0 && static_cast<size_t>(n) < size; ++i) {
    n += std::snprintf(text + n, size - static_cast<size_t>(n), "\n %s", i == g->fCurProxy ? "*" : "");
    if (n < 0 || static_cast<size_t>(n) >= size) break;
    IProxy* m = g->members[i];
    if (m->ops->Describe != nullptr) n += m->ops->Describe(m, text + n, size - static_cast<size_t>(n));
  }
  if (n < 0) return 0;
  return static_cast<size_t>(n) < size ? n : static_cast<int>(size - 1);
}

IProxy* ParamMember(IProxy* p, int number) {
  GroupProxy* g = G(p);
  if (g->fNumProxies == 0) return nullptr;
  if (number == 0 || number == 1) return g->members[0];
  return SelectedCurrent(p);
}

int GroupGetParam(IProxy* p, int number, void* buffer, int32_t* size) {
  if (number == 9) return IProxyGetCriteria(p, buffer, size);
  IProxy* m = ParamMember(p, number);
  if (m == nullptr || m->ops->GetParam == nullptr) return 0;
  return m->ops->GetParam(m, number, buffer, size);
}

int GroupGetParamMID(IProxy* p, int number, HZN32MID* out) {
  if (out != nullptr) *out = kNoMID;
  if (number == 9) {
    if ((p->criteriaKind != 1 && p->criteriaKind != 2) || p->criteria == kNoMID || out == nullptr) return 0;
    uint32_t n = HZN32GetMIDSize(p->criteria);
    *out = HZN32AllocMID(n, 0);
    if (*out == kNoMID) return 0;
    std::memcpy(HZN32GetMIDData(*out), HZN32GetMIDData(p->criteria), n);
    return 1;
  }
  IProxy* m = ParamMember(p, number);
  if (m == nullptr || m->ops->GetParamMID == nullptr) return 0;
  return m->ops->GetParamMID(m, number, out);
}

int GroupSetParam(IProxy* p, int number, const char* text) {
  if (G(p)->fNumProxies == 0) return 1;
  IProxy* m = SelectedCurrent(p);
  return m->ops->SetParam != nullptr ? m->ops->SetParam(m, number, text) : 0;
}

void GroupGetAuth(IProxy* p, HZN32MID* challenge, HZN32MID* user, HZN32MID* password) {
  IProxy* m = SelectedCurrent(p);
  if (m == nullptr || m->ops->GetAuth == nullptr) {
    if (challenge != nullptr) *challenge = kNoMID;
    if (user != nullptr) *user = kNoMID;
    if (password != nullptr) *password = kNoMID;
    return;
  }
  m->ops->GetAuth(m, challenge, user, password);
}

int GroupSetAuth(IProxy* p, HZN32MID value) {
  IProxy* m = SelectedCurrent(p);
  return m != nullptr && m->ops->SetAuth != nullptr ? m->ops->SetAuth(m, value) : 0;
}

int GroupPrepare(IProxy* p) {
  IProxy* m = SelectedCurrent(p);
  return m != nullptr && m->ops->PrepareConnection != nullptr ? m->ops->PrepareConnection(m) : 0;
}

void GroupClose(IProxy* p) { G(p)->fCurProxy = 0; }

void GroupClearAuth(IProxy* p, uint32_t status) {
  IProxy* m = Current(G(p));
  if (m != nullptr && m->ops->ClearAuth != nullptr) m->ops->ClearAuth(m, status);
}

int GroupAccept(IProxy* p, HZN32MID action) {
  IProxy* m = SelectedCurrent(p, action);
  if (m == nullptr) return gIsBootstrapping != 0 ? 0 : 1;
  const Action* a = action != kNoMID ? ActionRec(action) : nullptr;
  if (a != nullptr && (a->control.flags1 & kBearerP) != 0 && a->control.bearerId != Bearer(m)) return 0;
  return m->ops->AcceptAction != nullptr ? m->ops->AcceptAction(m, action) : 0;
}

void GroupStart(IProxy* p, HZN32MID action) {
  GroupProxy* g = G(p);
  Select(g, action);
  if (g->fNumProxies == 0 && ProxyIsProvisioned() != 0) {
    ProxyFillCriteriaGroup(p);
    Select(g, action);
  }
  if (g->fNumProxies == 0) {
    ActionComplete(action, kStatusNoProxy);
    return;
  }
  ++g->fNumActive;
  g->fActiveProxy = g->fCurProxy;
  IProxy* m = Current(g);
  if (m->ops->StartAction != nullptr) m->ops->StartAction(m, action);
}

void GroupAbort(IProxy* p, HZN32MID action) {
  IProxy* m = Active(G(p));
  if (m != nullptr && m->ops->AbortAction != nullptr) m->ops->AbortAction(m, action);
}

int GroupReroute(IProxy* p, HZN32MID action) {
  IProxy* m = Active(G(p));
  if (m == nullptr || m->ops->RerouteOnBootstrap == nullptr) return 1;
  return m->ops->RerouteOnBootstrap(m, action);
}

void GroupDone(IProxy* p, HZN32MID action) {
  GroupProxy* g = G(p);
  IProxy* m = Active(g);
  if (m != nullptr && m->ops->ActionDone != nullptr) m->ops->ActionDone(m, action);
  Check(g->fNumActive != 0, __LINE__, "gproxy->fNumActive != 0");
  if (g->fNumActive != 0) --g->fNumActive;
}

void GroupDestroy(IProxy* p) {
  GroupProxy* g = G(p);
  Check(GroupProxyValid(p) || p->ops == &kGroupProxyOps, __LINE__, "groupProxyValid(gproxy)");
  uint8_t n = g->fNumProxies;
  g->fNumProxies = 0;
  for (int i = 0; i < n; ++i) {
    IProxy* m = g->members[i];
    g->members[i] = nullptr;
    IProxyDecRefCnt(m);
  }
  ProxyCommonRelease(p);
}

void GroupPushStatus(IProxy* p, uint32_t a, uint32_t code) {
  IProxy* m = Current(G(p));
  if (m != nullptr && m->ops->SendPushStatus != nullptr) m->ops->SendPushStatus(m, a, code);
}

// ---- NAP proxies ----

int NapNap(const NapProxy* n) { return n->fBearer >> 8; }
int NapBearer(const NapProxy* n) { return n->fBearer & 0xFF; }

int NapState(IProxy* p) {
  NapProxy* n = N(p);
  if (ProxyNapIsValid(NapNap(n)) == 0) return kProxyUnusable;
  switch (browser_DevOps().DevGetProxySecurityMode(NapBearer(n), NapNap(n))) {
    case 2:
      return kProxyActivating;
    case 3:
      return kProxyConnected;
    case 4:
      return kProxyMustActivate;
    default:
      return kProxyUnusable;
  }
}

int NapDescribe(IProxy* p, char* text, size_t size) {
  if (text == nullptr || size == 0) return 0;
  NapProxy* n = N(p);
  int w = std::snprintf(text, size, "%p over (%u, %u)", static_cast<void*>(p), static_cast<unsigned>(NapBearer(n)),
                        static_cast<unsigned>(NapNap(n)));
  if (w < 0) return 0;
  return static_cast<size_t>(w) < size ? w : static_cast<int>(size - 1);
}

void NapStart(IProxy* p, HZN32MID action) {
  NapProxy* n = N(p);
  ++n->fNumActive;
  const Action* a = action != kNoMID ? ActionRec(action) : nullptr;
  if (gIsBootstrapping != 0 && a != nullptr && (a->control.flags2 & kNoSuspendP) == 0) {
    ActionRequeue(action, kStatusSuspended, 0);
    return;
  }
  browser_DevOps().DevNapTxnStarted(NapBearer(n), NapNap(n), 0);
}

void NapDone(IProxy* p, HZN32MID) {
  NapProxy* n = N(p);
  Check(n->fNumActive != 0, __LINE__, "nproxy->fNumActive != 0");
  if (n->fNumActive == 0) return;
  --n->fNumActive;
  browser_DevOps().DevNapTxnEnded(NapBearer(n), NapNap(n), 0);
}

int ForEachOf(ProxyKind kind, const IProxyOps* ops, int (*callback)(IProxy*, uintptr_t), uintptr_t user) {
  for (int s = 0; s < kProxyPoolSize[kind]; ++s) {
    IProxy* p = ProxyPoolAt(kind, s);
    if (p->fRefCnt != 0 && p->ops == ops && callback(p, user) == 0) return 0;
  }
  return 1;
}

}  // namespace

const IProxyOps kGroupProxyOps = [] {
  IProxyOps ops{};
  ops.GetState = GroupState;
  ops.GetBearer = Forward<uint16_t, 0, &IProxyOps::GetBearer>;
  ops.GetTransport = Forward<int, 0, &IProxyOps::GetTransport>;
  ops.GetAttr3 = Forward<int, -1, &IProxyOps::GetAttr3>;
  ops.GetMaxPduSize = Forward<int, -1, &IProxyOps::GetMaxPduSize>;
  ops.GetProxyIndex = Forward<int, -1, &IProxyOps::GetProxyIndex>;
  ops.Describe = GroupDescribe;
  ops.GetProtocol = Forward<int, 0, &IProxyOps::GetProtocol>;
  ops.GetParam = GroupGetParam;
  ops.SetParam = GroupSetParam;
  ops.GetParamMID = GroupGetParamMID;
  ops.GetAuth = GroupGetAuth;
  ops.SetAuth = GroupSetAuth;
  ops.PrepareConnection = GroupPrepare;
  ops.Close = GroupClose;
  ops.ClearAuth = GroupClearAuth;
  ops.ActionEnded = [](IProxy*, HZN32MID, uint32_t) { return 0; };
  ops.AcceptAction = GroupAccept;
  ops.StartAction = GroupStart;
  ops.AbortAction = GroupAbort;
  ops.RerouteOnBootstrap = GroupReroute;
  ops.ActionDone = GroupDone;
  ops.Destroy = GroupDestroy;
  ops.SendPushStatus = GroupPushStatus;
  ops.NapConflict = [](IProxy*, uint8_t, uint8_t) { return 0; };
  return ops;
}();

const IProxyOps kNapProxyOps = [] {
  IProxyOps ops{};
  ops.GetState = NapState;
  ops.GetBearer = [](IProxy* p) { return N(p)->fBearer; };
  ops.GetTransport = [](IProxy*) { return 0; };
  ops.GetAttr3 = [](IProxy*) { return -1; };
  ops.GetMaxPduSize = [](IProxy*) { return -1; };
  ops.GetProxyIndex = [](IProxy*) { return -1; };
  ops.Describe = NapDescribe;
  ops.GetProtocol = [](IProxy*) { return 0; };
  ops.GetParam = [](IProxy*, int, void*, int32_t*) { return 0; };
  ops.SetParam = [](IProxy*, int, const char*) { return 0; };
  ops.GetParamMID = [](IProxy*, int, HZN32MID* out) {
    if (out != nullptr) *out = kNoMID;
    return 0;
  };
  ops.GetAuth = [](IProxy*, HZN32MID* c, HZN32MID* u, HZN32MID* w) {
    if (c != nullptr) *c = kNoMID;
    if (u != nullptr) *u = kNoMID;
    if (w != nullptr) *w = kNoMID;
  };
  ops.SetAuth = [](IProxy*, HZN32MID) { return 0; };
  ops.PrepareConnection = [](IProxy*) {
    Check(false, __LINE__, "nap proxy: prepare connection not supported");
    return 0;
  };
  ops.Close = [](IProxy*) {};
  ops.ClearAuth = [](IProxy*, uint32_t) {};
  ops.ActionEnded = [](IProxy*, HZN32MID, uint32_t) { return 0; };
  ops.AcceptAction = [](IProxy*, HZN32MID) { return 1; };
  ops.StartAction = NapStart;
  ops.AbortAction = [](IProxy*, HZN32MID) {};
  ops.RerouteOnBootstrap = [](IProxy*, HZN32MID) { return 1; };
  ops.ActionDone = NapDone;
  ops.Destroy = [](IProxy* p) {
    Check(NapProxyValid(p) || p->ops == &kNapProxyOps, __LINE__, "napProxyValid(nproxy)");
    ProxyCommonRelease(p);
  };
  ops.SendPushStatus = [](IProxy*, uint32_t, uint32_t) {
    Check(false, __LINE__, "nap proxy: push status not supported");
  };
  ops.NapConflict = [](IProxy*, uint8_t, uint8_t) { return 0; };
  return ops;
}();

bool GroupProxyValid(const IProxy* proxy) {
  return ProxyIsValid(proxy, kProxyGroup, &kGroupProxyOps) && proxy->fRefCnt != 0;
}

bool NapProxyValid(const IProxy* proxy) {
  return ProxyIsValid(proxy, kProxyNap, &kNapProxyOps) && proxy->fRefCnt != 0;
}

GroupProxy* GroupProxyNewShell() {
  for (;;) {
    for (int s = 0; s < kProxyPoolSize[kProxyGroup]; ++s) {
      IProxy* p = ProxyPoolAt(kProxyGroup, s);
      if (p->fRefCnt != 0) continue;
      std::memset(static_cast<void*>(p), 0, sizeof(GroupProxy));
      return G(p);
    }
    if (ProxyReleaseLingering() == 0) return nullptr;
  }
}

void GroupProxyAddMember(GroupProxy* group, IProxy* member, uint16_t score) {
  if (group == nullptr || member == nullptr) return;
  int at = group->fNumProxies;
  for (int i = 0; i < group->fNumProxies; ++i) {
    if (group->scores[i] < score) {
      at = i;
      break;
    }
  }
  if (group->fNumProxies == kGroupMembersMax) {
    if (at == kGroupMembersMax) {
      IProxyDecRefCnt(member);
      return;
    }
    IProxyDecRefCnt(group->members[kGroupMembersMax - 1]);
    --group->fNumProxies;
  }
  for (int i = group->fNumProxies; i > at; --i) {
    group->members[i] = group->members[i - 1];
    group->scores[i] = group->scores[i - 1];
  }
  group->members[at] = member;
  group->scores[at] = score;
  ++group->fNumProxies;
}

namespace {
struct SameMembers {
  const GroupProxy* shell;
  IProxy* found;
};

int FindSameMembers(IProxy* p, uintptr_t user) {
  SameMembers* s = reinterpret_cast<SameMembers*>(user);
  GroupProxy* g = G(p);
  if (g == s->shell || g->fNumProxies != s->shell->fNumProxies) return 1;
  for (int i = 0; i < g->fNumProxies; ++i) {
    if (g->members[i] != s->shell->members[i]) return 1;
  }
  s->found = p;
  return 0;
}

struct SameCriteria {
  HZN32MID criteria;
  IProxy* found;
};

int FindSameCriteria(IProxy* p, uintptr_t user) {
  SameCriteria* s = reinterpret_cast<SameCriteria*>(user);
  if (p->criteriaKind != 2 || HandleEquals(p->criteria, s->criteria) == 0) return 1;
  s->found = p;
  return 0;
}
}  // namespace

IProxy* GroupProxyFinish(GroupProxy* shell) {
  if (shell == nullptr) return nullptr;
  IProxy* result = nullptr;
  if (shell->fNumProxies == 1) {
    result = shell->members[0];
    shell->members[0] = nullptr;
    shell->fNumProxies = 0;
  } else if (shell->fNumProxies > 1) {
    SameMembers same{shell, nullptr};
    GroupProxyForEach(FindSameMembers, reinterpret_cast<uintptr_t>(&same));
    if (same.found != nullptr) {
      for (int i = 0; i < shell->fNumProxies; ++i) {
        IProxy* m = shell->members[i];
        shell->members[i] = nullptr;
        IProxyDecRefCnt(m);
      }
      shell->fNumProxies = 0;
      result = IProxyAddRef(same.found);
    } else {
      shell->base.ops = &kGroupProxyOps;
      shell->base.fRefCnt = 1;
      shell->fCurProxy = 0;
      return &shell->base;
    }
  }
  if (shell->base.criteriaKind == 1) {
    if (result != nullptr) {
      if (result->criteriaKind == 1 || result->criteriaKind == 2) HZN32MemDecUseCount(result->criteria);
      result->criteria = shell->base.criteria;
      result->criteriaKind = 1;
    } else {
      HZN32MemDecUseCount(shell->base.criteria);
    }
  }
  shell->base.criteria = kNoMID;
  shell->base.criteriaKind = 0;
  return result;
}

IProxy* GroupProxyForCriteria(HZN32MID criteria) {
  SameCriteria same{criteria, nullptr};
  GroupProxyForEach(FindSameCriteria, reinterpret_cast<uintptr_t>(&same));
  if (same.found != nullptr) {
    HZN32MemDecUseCount(criteria);
    return IProxyAddRef(same.found);
  }
  for (int s = 0; s < kProxyPoolSize[kProxyGroup]; ++s) {
    IProxy* p = ProxyPoolAt(kProxyGroup, s);
    if (p->fRefCnt != 0) continue;
    std::memset(static_cast<void*>(p), 0, sizeof(GroupProxy));
    p->ops = &kGroupProxyOps;
    p->fRefCnt = 1;
    p->criteriaKind = 2;
    p->criteria = criteria;
    return p;
  }
  Check(false, __LINE__, "out of group proxies");
  HZN32MemDecUseCount(criteria);
  return nullptr;
}

IProxy* NapProxyObtain(int nap, int bearer) {
  uint16_t word = static_cast<uint16_t>((nap & 0xFF) << 8 | (bearer & 0xFF));
  for (int s = 0; s < kProxyPoolSize[kProxyNap]; ++s) {
    IProxy* p = ProxyPoolAt(kProxyNap, s);
    if (p->fRefCnt != 0 && p->ops == &kNapProxyOps && N(p)->fBearer == word) return IProxyAddRef(p);
  }
  IProxy* p = ProxyCreate(kProxyNap, &kNapProxyOps);
  if (p == nullptr) return nullptr;
  N(p)->fBearer = word;
  return p;
}

void NapProxyNotifyBearer(int bearer, int nap) {
  for (int s = 0; s < kProxyPoolSize[kProxyNap]; ++s) {
    IProxy* p = ProxyPoolAt(kProxyNap, s);
    if (p->fRefCnt == 0 || p->ops != &kNapProxyOps) continue;
    NapProxy* n = N(p);
    if ((bearer == -1 || bearer == NapBearer(n)) && (nap == -1 || nap == NapNap(n))) {
      IProxyNotifyStatus(p, IProxyGetState(p));
    }
  }
}

int GroupProxyForEach(int (*callback)(IProxy* proxy, uintptr_t user), uintptr_t user) {
  return ForEachOf(kProxyGroup, &kGroupProxyOps, callback, user);
}

int NapProxyForEach(int (*callback)(IProxy* proxy, uintptr_t user), uintptr_t user) {
  return ForEachOf(kProxyNap, &kNapProxyOps, callback, user);
}

int GroupProxyHasMember(IProxy* group, IProxy* member, int* index) {
  if (!GroupProxyValid(group)) return 0;
  GroupProxy* g = G(group);
  for (int i = 0; i < g->fNumProxies; ++i) {
    if (g->members[i] == member) {
      if (index != nullptr) *index = i;
      return 1;
    }
  }
  return 0;
}

int GroupProxyCurrentIndex(IProxy* group) { return GroupProxyValid(group) ? G(group)->fCurProxy : -1; }

}  // namespace reqman

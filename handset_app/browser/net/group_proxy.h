// Group proxies (up to five member routes ordered by preference, the
// current one chosen again before each use) and NAP proxies (a bare access
// point and bearer carrying raw sockets inside NAP transactions).
#pragma once

#include <cstdint>

#include "handset_app/browser/net/iproxy.h"

namespace reqman {

inline constexpr int32_t kModuleGroupProxy = 1110;
inline constexpr int kGroupMembersMax = 5;

#pragma pack(push, 4)
struct GroupProxy {
  IProxy base;
  uint8_t fNumProxies;
  uint8_t fCurProxy;
  uint8_t fActiveProxy;
  uint8_t fNumActive;
  IProxy* members[kGroupMembersMax];
  uint16_t scores[kGroupMembersMax];
};

struct NapProxy {
  IProxy base;
  uint16_t fBearer;  // NAP index high byte, bearer index low byte
  uint8_t fNumActive;
};
#pragma pack(pop)

extern const IProxyOps kGroupProxyOps;
extern const IProxyOps kNapProxyOps;

bool GroupProxyValid(const IProxy* proxy);
bool NapProxyValid(const IProxy* proxy);

GroupProxy* GroupProxyNewShell();
void GroupProxyAddMember(GroupProxy* group, IProxy* member, uint16_t score);
IProxy* GroupProxyFinish(GroupProxy* shell);
IProxy* GroupProxyForCriteria(HZN32MID criteria);
IProxy* NapProxyObtain(int nap, int bearer);
void NapProxyNotifyBearer(int bearer, int nap);
int GroupProxyForEach(int (*callback)(IProxy* proxy, uintptr_t user), uintptr_t user);
int NapProxyForEach(int (*callback)(IProxy* proxy, uintptr_t user), uintptr_t user);

// The iproxy layer's group queries.
int GroupProxyHasMember(IProxy* group, IProxy* member, int* index);
int GroupProxyCurrentIndex(IProxy* group);

}  // namespace reqman

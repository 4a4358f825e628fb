#include "libmerrow/h323/gk/gk_lists.h"

#include <arpa/inet.h>
#include <sys/time.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

#include "libmerrow/foundation/merrow_os.h"
#include "libmerrow/foundation/program_services.h"
#include "libmerrow/h323/call/h225_call_control.h"
#include "libmerrow/h323/call/h245_call_control.h"
#include "libmerrow/h323/config/hal_log.h"
#include "libmerrow/h323/transport/hal_timer.h"
#include "libmerrow/h323/ras/ras_endpoint.h"
#include "libmerrow/h323/ras/ras_transaction.h"
#include "libmerrow/h323/ras/ras_send.h"
#include "libmerrow/h323/ras/ras_start.h"
#include "platform/os/os.h"

GKAgent* m_pGKAgentCurrent = nullptr;
GKAgent* m_pGKAgentInitial = nullptr;
GKAgent* pGKNewAgent = nullptr;
GKAddress* m_pGRQGKAddress = nullptr;
int m_nPSST = 0;
long m_nPSSTStartTime = 0;
bool m_bInitialized = false;
int m_nSignalingRecoveryAlgorithm = 0;
bool m_bLinkRecovery = false;
bool m_bOnCall = false;
bool m_bServerCallState = false;
TcpKeepAliveParameters m_TcpParameters = {true, 30, 5, 10};

namespace {

constexpr int kUDLimit = 40;
constexpr int kMaxAlternates = 29;
constexpr int kHookPollMs = 250;

std::mutex& ListsMutex() {
  static std::mutex mutex;
  return mutex;
}

long NowSeconds() {
  struct timeval tv {};
  plat::os::GetTimeOfDay(&tv);
  return static_cast<long>(tv.tv_sec);
}

void FreeLists() {
  delete m_pGKAgentCurrent;
  delete m_pGKAgentInitial;
  delete pGKNewAgent;
  delete m_pGRQGKAddress;
  m_pGKAgentCurrent = nullptr;
  m_pGKAgentInitial = nullptr;
  pGKNewAgent = nullptr;
  m_pGRQGKAddress = nullptr;
}

const char* Dotted(uint32_t address, char* out, size_t size) {
  struct in_addr a {};
  a.s_addr = address;
  if (inet_ntop(AF_INET, &a, out, static_cast<socklen_t>(size)) == nullptr && size) out[0] = '\0';
  return out;
}

GKAddress MakeAddress(const uint8_t ip[4], uint16_t port, uint32_t local) {
  GKAddress address;
  std::memcpy(&address.m_ip, ip, 4);
  address.m_port = port;
  address.m_localAddress = local;
  char dotted[INET_ADDRSTRLEN];
  std::snprintf(address.m_text, sizeof address.m_text, "%s",
                Dotted(address.m_ip, dotted, sizeof dotted));
  return address;
}

// Step 1 of both alternate-list forms: the scratch list emptied, the
// address in use and the current server's identifier remembered.
bool BeginAlternates(GKAddress& current, GKID& currentId) {
  pGKNewAgent->ClearAllData();
  GKAddress* address = nullptr;
  const bool has = m_pGKAgentCurrent->GetCurrentAddress(&address) == 0 && address != nullptr;
  if (has) current = *address;
  if (m_pGKAgentCurrent->IsServerListValid()) currentId = m_pGKAgentCurrent->GetCurrentServer().m_gkid;
  return has;
}

// Steps 3 and 4: the address in use joins the scratch list as its current
// one, and the scratch list becomes the list in use.
void EndAlternates(const char* name, bool has, const GKAddress& current, const GKID& currentId,
                   bool onlyWhenMissing) {
  if (!has) {
    mHAL_Log(4, "%s: current GK Address is NULL", name);
    return;
  }
  if (onlyWhenMissing && pGKNewAgent->FindAddress(current, true) != nullptr) {
    // Already listed: it stays the address in use.
  } else {
    pGKNewAgent->AddAddress(current, currentId, true);
  }
  std::swap(pGKNewAgent, m_pGKAgentCurrent);
  if (m_nSignalingRecoveryAlgorithm == 1) {
    mHAL_Log(8, "%s: Got call server reported alternate addresses", name);
    m_pGKAgentCurrent->GetPrimaryServer().showGkList();
  }
}

// A count of alternates bounded before anything is built from it.
uint32_t BoundCount(const char* name, uint32_t count) {
  if (count > static_cast<uint32_t>(kMaxAlternates)) {
    mHAL_Log(4, "%s: Only %d GKs are supported", name, kMaxAlternates + 1);
    return kMaxAlternates;
  }
  return count;
}

}  // namespace

GkListsLock::GkListsLock() { ListsMutex().lock(); }

GkListsLock::~GkListsLock() { ListsMutex().unlock(); }

int mHAL_h323_Initialize() {
  m_bInitialized = false;
  {
    GkListsLock lock;
    FreeLists();
    m_pGKAgentCurrent = new (std::nothrow) GKAgent;
    m_pGKAgentInitial = new (std::nothrow) GKAgent;
    pGKNewAgent = new (std::nothrow) GKAgent;
    m_pGRQGKAddress = new (std::nothrow) GKAddress;
    if (m_pGKAgentCurrent == nullptr || m_pGKAgentInitial == nullptr || pGKNewAgent == nullptr ||
        m_pGRQGKAddress == nullptr) {
      FreeLists();
      mHAL_Log(2, "mHAL_h323_Initialize: Fail to allocate the gatekeeper lists");
      return -1;
    }
  }
  m_nPSSTStartTime = 0;
  m_nPSST = 0;
  m_nSignalingRecoveryAlgorithm = 0;
  m_TcpParameters = {true, 30, 5, 10};
  m_bServerCallState = false;
  m_bLinkRecovery = false;
  mHAL_h323_clearTimers();
  if (mHAL_ras_Initialize() != 0) {
    mHAL_Log(2, "mHAL_h323_Initialize: Fail to initialize RAS context");
    return -1;
  }
  if (!H225Q931CallControl::initialize() || !H245CallControl::initialize()) return -1;
  m_bInitialized = true;
  return 0;
}

void mHAL_h323_Terminate() {
  if (m_bInitialized) {
    H225Q931CallControl::terminate();
    m_bInitialized = false;
  }
  H245CallControl::Terminate();
  mHAL_ras_Exit();
  GkListsLock lock;
  FreeLists();
}

int mHAL_h323_SetRasGkAddress(const char* name) {
  GKAddress* address = nullptr;
  if (m_pGKAgentCurrent == nullptr || m_pGKAgentCurrent->GetCurrentAddress(&address) != 0 ||
      address == nullptr) {
    mHAL_Log(4, "%s: current GK Address is NULL", name);
    return -1;
  }
  mHAL_ras_setCurrentGkAddress(address->m_ip, address->m_port);
  mHAL_Log(8, "%s: RAS Gk Address set as %s", name, address->m_text);
  return 0;
}

int mHAL_h323_PrepareGkList(const H323CfgDBInfo_tag* cfg) {
  if (m_pGKAgentCurrent == nullptr || m_pGKAgentInitial == nullptr) return -1;
  alternateSrv table[kGkAlternateRows] = {};
  const uint16_t port = cfg->H323_CallSrvInfo_DB.callSrvPort;
  for (int i = 0; i < kGkAlternateRows; ++i) {
    char text[kHalTextSize];
    std::snprintf(text, sizeof text, "%s", cfg->H323_CallSrvInfo_DB.callSrvIP[i]);
    if (text[0] == '\0') {
      mHAL_Log(8, "mHAL_h323_PrepareGkList: gatekeeper IP address is NULL");
      continue;
    }
    struct in_addr a {};
    const int rv = inet_aton(text, &a);
    if (rv == 0) {
      mHAL_Log(3, "mHAL_h323_PrepareGkList: gatekeeper IP address Format Error (rv = %d)", rv);
      continue;
    }
    if (a.s_addr == INADDR_NONE) {
      mHAL_Log(3, "mHAL_h323_PrepareGkList: Could not locate %s", text);
      continue;
    }
    mHAL_Log(8, "mHAL_h323_PrepareGkList: gatekeeper IP address = %s (0x%x)", text, a.s_addr);
    mHAL_Log(8, "mHAL_h323_PrepareGkList: gatekeeper port = %d (%d)", port, htons(port));
    table[i].address = a.s_addr;
    table[i].port = port;
    std::snprintf(table[i].text, sizeof table[i].text, "%.*s",
                  static_cast<int>(sizeof table[i].text - 1), text);
    table[i].valid = 1;
  }
  if (m_bLinkRecovery) {
    mHAL_Log(8, "mHAL_h323_PrepareGkList: m_bLinkRecovery is true, don't init to user addresses");
    mHAL_RAS_SetSignalingRecoveryFlag(true);
  } else {
    mHAL_Log(8, "mHAL_h323_PrepareGkList: InitToUserAddresses");
    GkListsLock lock;
    m_pGKAgentInitial->InitToUserAddresses(table);
    mHAL_Log(8, "mHAL_h323_PrepareGkList: Going to copy Initial list to Current GK list");
    m_pGKAgentCurrent->ClearAllData();
    *m_pGKAgentCurrent = *m_pGKAgentInitial;
  }
  GKAddress* address = nullptr;
  if (m_pGKAgentCurrent->GetCurrentAddress(&address) != 0 || address == nullptr) {
    mHAL_Log(3, "mHAL_h323_PrepareGkList: current GK Address is NULL");
    return -1;
  }
  mHAL_ras_setCurrentGkAddress(address->m_ip, address->m_port);
  mHAL_Log(8, "mHAL_h323_PrepareGkList: RAS Gk Address set as %s", address->m_text);
  return 0;
}

void mHAL_h323_UserLogoff() {
  if (m_pGKAgentCurrent == nullptr || m_pGKAgentInitial == nullptr) return;
  {
    GkListsLock lock;
    m_pGKAgentCurrent->ClearAllData();
    *m_pGKAgentCurrent = *m_pGKAgentInitial;
  }
  GKAddress* address = nullptr;
  if (m_pGKAgentCurrent->GetCurrentAddress(&address) != 0 || address == nullptr) {
    mHAL_Log(4, "mHAL_h323_UserLogoff: current GK Address is NULL");
    return;
  }
  mHAL_ras_setCurrentGkAddress(address->m_ip, address->m_port);
}

void mHAL_h323_StartPrimaryServerSearchTimer(bool bRestart) {
  mHAL_Log(8,
           "mHAL_h323_StartPrimaryServerSearchTimer: Start primary server search timer(bRestart= %s)",
           bRestart ? "TRUE" : "FALSE");
  if (m_nPSSTStartTime == 0 || bRestart) m_nPSSTStartTime = NowSeconds();
}

void mHAL_h323_StopPrimaryServerSearchTimer() {
  mHAL_Log(8, "mHAL_h323_StopPrimaryServerSearchTimer: Stop primary server search timer");
  m_nPSSTStartTime = 0;
}

bool mHAL_h323_IsPrimaryServerSearchTimerStarted() { return m_nPSSTStartTime != 0; }

bool mHAL_h323_IsPrimaryServerSearchTimerExpired() {
  if (m_nPSSTStartTime == 0) return false;
  const long elapsed = NowSeconds() - m_nPSSTStartTime;
  return elapsed < 0 || elapsed >= m_nPSST;
}

void mHAL_h323_isUDTimerExpired(int count) {
  const int twice = 2 * mHAL_h323_getGKListSize();
  const int limit = twice >= kUDLimit ? twice : kUDLimit;
  if (count >= limit && OffHook() == 0) {
    mHAL_Log(0, "mHAL_h323_isUDTimerExpired: Rebooting after 10 min in Discovering");
    mHAL_Log(0, "mHAL_h323_isUDTimerExpired: REBOOT");
    Net0_Do_Restart_Phone("no gatekeeper found in 10 minutes of discovery");
  }
}

void mHAL_h323_ResetIdle() {
  GkListsLock lock;
  if (m_pGKAgentCurrent != nullptr) m_pGKAgentCurrent->UnmarkAllServers();
}

bool mHAL_h323_MoveToNextServer() {
  GkListsLock lock;
  if (m_pGKAgentCurrent == nullptr) return false;
  if (m_pGKAgentCurrent->MoveToNextServer()) return true;
  m_pGKAgentCurrent->UnmarkAllServers();
  return false;
}

bool mHAL_h323_MoveToPrimaryServer() {
  GkListsLock lock;
  if (m_pGKAgentCurrent == nullptr) return false;
  if (m_pGKAgentCurrent->MoveToPrimaryServer() == 1) return true;
  m_pGKAgentCurrent->UnmarkAllServers();
  return false;
}

bool mHAL_h323_MoveToNextAddress(bool stayOnServer, bool rotateOnly) {
  GkListsLock lock;
  if (m_pGKAgentCurrent == nullptr) return false;
  if (m_pGKAgentCurrent->MoveToNextAddress(stayOnServer, rotateOnly)) return true;
  m_pGKAgentCurrent->UnmarkAllServers();
  return false;
}

void mHAL_h323_ReceivedLoadBalancedServerAddress(const GKAddress& address) {
  if (m_pGKAgentCurrent == nullptr || !m_pGKAgentCurrent->IsServerListValid()) return;
  GKAddress redirected = address;
  unsigned long local = 0;
  mHAL_ras_getLocalAddress(&local);
  redirected.m_localAddress = static_cast<uint32_t>(local);
  {
    GkListsLock lock;
    const GKID id = m_pGKAgentCurrent->GetCurrentServer().m_gkid;
    m_pGKAgentCurrent->AddAddress(redirected, id, true);
  }
  mHAL_h323_SetRasGkAddress("mHAL_h323_ReceivedLoadBalancedServerAddress");
}

int mHAL_h323_ReceivedGatekeeperID(GKID gkid) {
  mHAL_Log(8, "mHAL_h323_ReceivedGatekeeperID: ID= %s", gkid.String());
  if (OffHook() != 0 && m_pGKAgentCurrent != nullptr && m_pGKAgentCurrent->IsServerListValid() &&
      gkid != m_pGKAgentCurrent->GetCurrentServer().m_gkid) {
    mHAL_Log(8,
             "mHAL_h323_ReceivedGatekeeperID: The ID received in the GCF message is different from "
             "the current server's ID");
    mHAL_Log(8, "mHAL_h323_ReceivedGatekeeperID: Deferring registration until user hangs up the call");
    while (OffHook() != 0) mLIB_Delay(kHookPollMs);
  }
  return 1;
}

void mHAL_h323_ReceivedGatekeeperList_ras(const EmSeqOfAlternateGK* list) {
  constexpr const char* kName = "mHAL_h323_ReceivedGatekeeperList_ras";
  if (m_pGKAgentCurrent == nullptr || pGKNewAgent == nullptr || list == nullptr) return;
  GkListsLock lock;
  GKAddress current;
  GKID currentId;
  const bool has = BeginAlternates(current, currentId);
  if (list->count == 0 || list->value == nullptr) {
    mHAL_Log(8, "%s: Received alternate GK count is zero 0", kName);
    return;
  }
  mHAL_Log(8, "%s: Received alternate GK count is %d", kName, static_cast<int>(list->count));
  const uint32_t count = BoundCount(kName, list->count);
  unsigned long local = 0;
  mHAL_ras_getLocalAddress(&local);
  for (uint32_t i = 0; i < count; ++i) {
    const EmAlternateGK& alt = list->value[i];
    if (alt.rasAddress.choice != EmipAddress_chosen) continue;
    const GKAddress address = MakeAddress(alt.rasAddress.u.ipAddress.ip.value,
                                          alt.rasAddress.u.ipAddress.port,
                                          static_cast<uint32_t>(local));
    if ((alt.bit_mask & EmAlternateGK_gatekeeperIdentifier_present) != 0 &&
        alt.gatekeeperIdentifier.length > 0) {
      GKID id(alt.gatekeeperIdentifier);
      mHAL_Log(8, "%s: New Gk Id : %s", kName, id.String());
      pGKNewAgent->AddAddress(address, id, false);
    } else {
      pGKNewAgent->AddAddress(address, currentId, false);
    }
  }
  EndAlternates(kName, has, current, currentId, true);
}

void mHAL_h323_ReceivedGatekeeperList_h225(uint32_t count, const H225eAlternateGK* array) {
  constexpr const char* kName = "mHAL_h323_ReceivedGatekeeperList_h225";
  if (m_pGKAgentCurrent == nullptr || pGKNewAgent == nullptr) return;
  GkListsLock lock;
  GKAddress current;
  GKID currentId;
  const bool has = BeginAlternates(current, currentId);
  if (count == 0 || array == nullptr) {
    mHAL_Log(8, "%s: Received alternate GK count is zero 0", kName);
    return;
  }
  count = BoundCount(kName, count);
  for (uint32_t i = 0; i < count; ++i) {
    const H225eAlternateGK& alt = array[i];
    if (alt.rasAddress.choice != H225eip4Address_chosen) continue;
    const GKAddress address =
        MakeAddress(alt.rasAddress.u.ip4Address.ip.value, alt.rasAddress.u.ip4Address.port, 0);
    if ((alt.bit_mask & H225egatekeeperIdentifier_present) != 0 &&
        alt.gatekeeperIdentifier.length > 0)
      pGKNewAgent->AddAddress(address, GKID(alt.gatekeeperIdentifier), false);
    else
      pGKNewAgent->AddAddress(address, currentId, false);
  }
  EndAlternates(kName, has, current, currentId, false);
}

void mHAL_h323_showGKList() {
  GkListsLock lock;
  if (m_pGKAgentCurrent == nullptr) return;
  for (int i = 0; i < kGkMaxServers; ++i) m_pGKAgentCurrent->GetServer(i).showGkList();
}

int mHAL_h323_getGKListSize() {
  GkListsLock lock;
  return m_pGKAgentCurrent != nullptr ? m_pGKAgentCurrent->GetAGListSize() : 0;
}

// The gatekeeper lists of the RAS side: the list built from the
// configuration, the list in use (replaced when the server reports
// alternates) and a scratch list; the moves through the list in use, the
// primary server search timer and the limit of discovery time-outs. The
// lists live from each opening of the stack to its closing. h323Main is
// their one writer and changes them under GkListsLock; another thread
// reads them only under it.
#pragma once

#include <cstdint>

#include "libmerrow/h323/ras/gk_agent.h"
#include "libmerrow/h323/config/hal_config.h"

extern GKAgent* m_pGKAgentCurrent;
extern GKAgent* m_pGKAgentInitial;
extern GKAgent* pGKNewAgent;
extern GKAddress* m_pGRQGKAddress;
extern int m_nPSST;                 // seconds; 0 until the server sends one
extern long m_nPSSTStartTime;       // wall-clock second, 0 = not running
extern bool m_bInitialized;
extern int m_nSignalingRecoveryAlgorithm;
extern bool m_bLinkRecovery;
extern bool m_bOnCall;
extern bool m_bServerCallState;

// The lists' lock, held for its scope.
class GkListsLock {
 public:
  GkListsLock();
  ~GkListsLock();
  GkListsLock(const GkListsLock&) = delete;
  GkListsLock& operator=(const GkListsLock&) = delete;
};

struct TcpKeepAliveParameters {
  bool enabled;
  int keepAliveTime;  // seconds
  int transmits;
  int interval;       // seconds
};
extern TcpKeepAliveParameters m_TcpParameters;

// The lists, the state and the RAS side. 0, or -1 (logged).
int mHAL_h323_Initialize();
// The RAS side ends and the lists go.
void mHAL_h323_Terminate();
// The lists from the configuration's 30 call-server texts and port; the
// RAS gatekeeper address from the list in use. 0, or -1 without a usable
// address.
int mHAL_h323_PrepareGkList(const H323CfgDBInfo_tag* cfg);
// The list in use becomes the configured one; the RAS gatekeeper address
// follows it.
void mHAL_h323_UserLogoff();

void mHAL_h323_StartPrimaryServerSearchTimer(bool bRestart);
void mHAL_h323_StopPrimaryServerSearchTimer();
bool mHAL_h323_IsPrimaryServerSearchTimerStarted();
bool mHAL_h323_IsPrimaryServerSearchTimerExpired();

// Restarts the phone when `count` discovery time-outs reach the larger of
// 40 and twice the addresses of the list in use, unless on a call.
void mHAL_h323_isUDTimerExpired(int count);

// Moves in the list in use; a failed move unmarks everything and goes back
// to the first server's first address. True on success.
void mHAL_h323_ResetIdle();
bool mHAL_h323_MoveToNextServer();
bool mHAL_h323_MoveToPrimaryServer();
bool mHAL_h323_MoveToNextAddress(bool stayOnServer, bool rotateOnly);

// Takes the current address of the list in use as the RAS gatekeeper
// address, logged under `name`. 0, or -1 when there is none.
int mHAL_h323_SetRasGkAddress(const char* name);

void mHAL_h323_ReceivedLoadBalancedServerAddress(const GKAddress& address);
int mHAL_h323_ReceivedGatekeeperID(GKID gkid);
// The reported alternates replace the list in use; at most 29 are taken
// besides the address in use.
void mHAL_h323_ReceivedGatekeeperList_ras(const EmSeqOfAlternateGK* list);
void mHAL_h323_ReceivedGatekeeperList_h225(uint32_t count, const H225eAlternateGK* array);

// Any thread: the servers of the list in use, and its count of addresses,
// read under the lists' lock.
void mHAL_h323_showGKList();
int mHAL_h323_getGKListSize();

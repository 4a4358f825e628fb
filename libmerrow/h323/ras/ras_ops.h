// The RAS layer's way up: what an answer, a time-out or a failure hands to
// the gatekeeper lists, the signalling recovery and the registration
// outcome, and the endpoint address and restart of the main task.
// Installed once when the library loads, by the stack binding.
#pragma once

#include "libmerrow/h323/h225ext.h"
#include "libmerrow/h323/ras/gk_agent.h"

struct _RASEndpointInfo;

struct RasOps {
  // Gatekeeper lists.
  void (*userLogoff)();
  int (*receivedGatekeeperID)(GKID gkid);
  void (*receivedGatekeeperList)(const EmSeqOfAlternateGK* list);
  void (*receivedLoadBalancedServerAddress)(const GKAddress& address);
  void (*isUDTimerExpired)(int count);
  // Signalling recovery.
  int (*receivedCallStateInfo)(bool callPresent);
  void (*receivedSignalingRecoveryAlgorithm)(int version);
  void (*receivedSignalingRecoveryParameters)(const H225eSignalingChannelRecoveryValue& value);
  // Registration outcome.
  void (*discoveryFailed)(int code);
  void (*registrationFailed)(int code);
  void (*unregistrationReceived)(int code, bool reregister, bool sameGatekeeper);
  void (*regErrorTask)(int reason);
  // Main task.
  int (*setupEndpTransport)(_RASEndpointInfo* info);
  void (*restartMain)();
};
void mHAL_ras_SetOps(const RasOps* ops);
// The installed operations.
const RasOps& mHAL_ras_Ops();

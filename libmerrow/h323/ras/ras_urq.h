// The call server's unregistration and the answers to the handset's own,
// and the RequestInProgress that stretches a pending request's timer.
#pragma once

#include "libmerrow/h323/records/h323_records.h"

// The handset's decision on a server unregistration.
enum URQ_ACTION {
  URQ_REREGISTER = 0,
  URQ_USER_MOVED = 1,
  URQ_STAY_UNREGISTERED = 2,
  URQ_RESTART = 3,
  URQ_REREGISTER_SAME_GK = 4,
};

// The action of an UnregRequestReason alternative (logged at level 8).
int mHAL_ras_URQReasonToAction(int reason);
// The action a logoutRequest reason gives in place of `action` (logged at
// level 4).
int mHAL_ras_LogoutReasonToAction(int reason, int action);

void mHAL_RAS_processURQ(_RASEndpointInfo* info, _EmH225RASMsg* msg);
void mHAL_RAS_processUCF(_RASEndpointInfo* info, _EmH225RASMsg* msg);
void mHAL_RAS_processURJ(_RASEndpointInfo* info, _EmH225RASMsg* msg);
void mHAL_RAS_processRIP(_RASEndpointInfo* info, _EmH225RASMsg* msg);

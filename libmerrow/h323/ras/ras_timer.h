// The RAS timer slot that the stack's RAS state machine starts and stops,
// and the discovery and periodic-registration times. All of it runs on
// h323Main: the select loop counts the slot down by 10 ms per idle wait
// and calls the dispatch's mHAL_ras_timeout when it reaches 0.
#pragma once

#include <cstdint>

#include "libmerrow/h323/records/h323_records.h"

// Periodic-registration time in seconds (1200 at start and for 0).
extern int m_prtTout;
// Unsuccessful-discovery time: 40 at start, 255 once set.
extern int m_UDT;
// Discoveries that ran out of retries since the last reset.
extern int m_nTimeoutCountUDT;
// 1 when the call server asked for TCP keep-alives on the signalling channel.
extern int vHAL_TCPKeepAlive;

// Timer callbacks of the RAS callback table. With an owner (the endpoint
// record) the start stores id, context and seconds x 1000 in its slot and
// hands the record back as the handle. The stop clears the slot, except
// while a received RequestInProgress is processed.
int mHAL_ras_start_timer(uint32_t timerId, void** timerHandle, _EmH225RASContext* rasContext,
                         _EmRASMsgContext* msgContext, void* owner, uint32_t timeout);
int mHAL_ras_stop_timer(void* timerHandle, void* owner);
// Clears the slot unconditionally.
void mHAL_ras_func_stop_timer(_RASEndpointInfo* info);
// True while the slot times a transaction.
bool mHAL_ras_TimerRunning(const _RASEndpointInfo* info);

void mHAL_ras_SetPeriodicRegTimer(int seconds);
int mHAL_ras_SetInitialPRT();
void mHAL_ras_SetUDTimer(int seconds);
void mHAL_ras_StopUnsuccessfulDiscoveryTimer();


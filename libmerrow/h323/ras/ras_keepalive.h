// The keep-alive thread: every keep-alive period it asks h323Main (through
// the HCM queue) for a keep-alive RegistrationRequest and waits until the
// answer has been processed. It stops at a stop flag checked by its timed
// waits; h323Main starts and stops it.
#pragma once

#include <atomic>

// 1 while the thread waits for the answer to the keep-alive it asked for.
extern std::atomic<int> KARRQ_send_flag;

// 1: the answer arrived (clears KARRQ_send_flag). Otherwise starts the
// thread with the record's keep-alive period (0 or TCP keep-alives: none;
// below 5 seconds: 10, stored). 0, or -1 when no thread could start.
int mHAL_ras_Start_Reg_KeepAliveTimer(int answered);
// Stops and joins the thread when it runs; cancels the RAS transaction when
// the RAS timer is the keep-alive registration's.
void mHAL_ras_Stop_Reg_KeepAliveTimer();
// True while the thread runs.
bool mHAL_ras_KeepAliveRunning();

// The wait for the user's new extension and password, and the expiry of a
// background registration.
//
// A handler on h323Main arms the wait with what is to follow it and
// returns; h323Main then stays in its waiting state, taking no HCM message
// and no datagram, until the registration screen (mHAL_api_StopWaitMMI),
// the expiry thread or the task's stop releases it, and runs what followed
// the wait. One waitable lives for the whole program.
//
// The expiry thread waits the periodic-registration time with a stop flag
// and a timed wait, releases the user wait and hands the new registration
// to h323Main.
#pragma once

#include <functional>

// Arms the wait; `then` runs on h323Main once it is released. A wait armed
// while one is pending runs after it, on the same release.
void mHAL_ras_StartWaitMMI(std::function<void()> then = {});
// Releases an armed wait (any thread). Without one it only logs.
void mHAL_ras_StopWaitMMI();
// True while a wait is armed.
bool mHAL_ras_WaitingMMI();
// h323Main's waiting state: blocks until the wait is released, then runs
// what followed it. False when the wait was abandoned (the task stops).
bool mHAL_ras_RunWaitMMI();
// Abandons a wait for good (the end of h323Main) and until the next
// mHAL_ras_ResetWaitMMI; what followed it does not run.
void mHAL_ras_AbortWaitMMI();
void mHAL_ras_ResetWaitMMI();

// Returns once the handset is on hook, polling every 500 ms of board time.
void mHAL_ras_WaitOnHook();

// Starts the expiry thread of a background registration (a running one is
// stopped first).
void mHAL_ras_Start_waitRegExpireTask();
// Stops and joins the thread when it runs; a pending expiry is dropped.
void mHAL_ras_Stop_waitRegExpireTask();
bool mHAL_ras_waitRegExpireRunning();
// On h323Main, once per loop: when the period has expired, registration
// state 0, "<extension> Login proceeding..." (event 40) and the
// unregistration reaction that registers again. True when it ran.
bool mHAL_ras_RunRegExpiry();

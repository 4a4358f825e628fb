// What follows a discovery or registration outcome: the registration error
// codes with their status lines, the choice of the next server and address,
// and how the next registration starts. Everything runs on h323Main.
#pragma once

#include "libmerrow/h323/ras/ras_reg_error.h"

// Waits `ms`, takes the current address of the list in use and registers.
void mHAL_h323_registerWithGkDelayed(int ms);
// Takes the current address of the list in use and registers at once.
void mHAL_h323_startRegistrationWithCurrentAddress();
// Chooses the next address (the same one, the next address or server, or
// the primary server) and registers after `delayMs`.
void mHAL_h323_NextRegistration(bool stay, bool moveToPrimary, int delayMs);

// The reactions to a failed discovery, a completed registration, a failed
// registration and an unregistration.
void mHAL_h323_DiscoveryFailed(int code);
void mHAL_h323_RegistrationDone();
void mHAL_h323_RegistrationFailed(int code);
void mHAL_h323_UnregistrationReceived(int code, bool reregister, bool sameGatekeeper);

// Shows a registration failure below code 31 while on hook, waits for the
// user's new extension and password, then reports the failure to
// mHAL_h323_RegistrationFailed; off hook or from code 31 on it only
// reports.
void mHAL_ras_RegErrorTask(int reason);

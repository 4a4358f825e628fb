// The H.323 adaptation's entry points: the RAS requests, the signalling
// channel's opening, DVRX frames to the call server, log-in and log-off.
// The main task's dispatcher calls them on h323Main; handset_app calls
// mHAL_api_StopWaitMMI and mHAL_api_setSwitchInfoRequestType.
#pragma once

#include <cstdint>

#include "libmerrow/h323/call/h225_call_control.h"  // shortPacket
#include "libmerrow/h323/ras/ras_send.h"

extern "C" {

// Sends the message octets of a rozede frame (`frame` points after its
// length octet; `length` counts the frame with its four header octets).
// A frame of fewer than 4 or more than 56 octets is refused and logged.
void mHAL_api_SendDVRX(const uint8_t* frame, int length);
// Sends an SMS supervisor's request (the kernel message, `length` octets
// readable) to the call server; a TRANSMIT_REQ that cannot go is answered
// with a failed TRANSMIT_CNF.
void mHAL_api_SendSMS(const uint8_t* message, int length);
// 0, or -1 when the channel could not be opened.
int mHAL_api_openTCPconnect(void);
int mHAL_api_endCall(void);
void mHAL_api_Login(void);
void mHAL_api_Logoff(int resetPassword, int relogin);
void mHAL_api_Shotdown(void);
void mHAL_api_activateQos(const void* answer);
void mHAL_api_StopWaitMMI(void);
void mHAL_api_setSwitchInfoRequestType(int type);

// Starts a log-off: unregisters with a forced logout unless one runs.
void mHAL_Init_Logoff(int resetPassword, int relogin);

}  // extern "C"

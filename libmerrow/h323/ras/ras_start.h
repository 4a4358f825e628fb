// The RAS side's start-up and termination, on top of it: the endpoint
// record, the stack's RAS library and contexts, the non-standard data
// messages, and the start of discovery. h323Main only.
#pragma once

// Timers, the local port, the record cleared (sockets -1), the ASN.1
// context, the non-standard data messages, the stack's RAS library and
// context, and the user services (log only). 0, or -1 (logged).
int mHAL_ras_Initialize();
// Saved message contexts, the h225ext context and the RAS ASN.1 context go.
void mHAL_ras_Terminate();
void mHAL_ras_Exit();
// After the stack opened: the user's extension and password are asked for
// again (re-login), else discovery starts. Sets bInitRAS.
void mHAL_ras_Main();

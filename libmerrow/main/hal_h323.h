// Opening and closing of the H.323 side: the stack's log and libraries,
// the endpoint record every RAS message is built from, the endpoint's own
// address, then the RAS start-up; and one pass of the transport wait.
#pragma once

#include <cstdint>

struct _RASEndpointInfo;

extern "C" {

// Vendor identifier of the endpoint record: T.35 country code and
// extension, and the product identifier (9 octets with its 0).
inline constexpr uint8_t kHAL_T35CountryCode = 181;
inline constexpr uint8_t kHAL_T35Extension = 0;
inline constexpr char kHAL_ProductId[] = "IP_Phone";

// The stack log and mHAL_h323_Initialize; 0, or -1 (logged).
int InitStack(void);
void EndStack(void);

// Fills the endpoint record for an open or a log-in.
void mHAL_InitializeEndpoint(_RASEndpointInfo* info);
// The endpoint's own address into the record: 0, or -1 when it is not a
// usable dotted IPv4 address.
int mHAL_setup_EndpTransport(_RASEndpointInfo* info);
// Destroys the Diffie-Hellman local key if there is one.
void mHAL_UninitializeEndpoint(_RASEndpointInfo* info);

// 0, or the negative code of the failing step (each logged).
int mHAL_H323Open(void);
void mHAL_H323Close(void);
// One pass of mHAL_Trans_Select, then the dispatcher with its result
// unless it failed. 0.
int mHAL_Main(int (*dispatcher)(int));

}  // extern "C"

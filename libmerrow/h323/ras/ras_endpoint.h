// The RAS layer's endpoint record's functions: getters and setters. The
// record itself is one of the shared records (records/h323_records.h); all
// of it runs on h323Main.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "libmerrow/h323/records/h323_records.h"

// ---- Getters and setters ----------------------------------------------------

_RASEndpointInfo* mHAL_ras_getEndpointInfo();
// 0; -1 and no change for address 0.
int mHAL_ras_setCurrentGkAddress(unsigned long address, unsigned short port);
void mHAL_ras_getCurrentGKAddress(unsigned long* address, unsigned short* port);
void mHAL_ras_getLocalAddress(unsigned long* address);
// Copy the text, terminated, into `out` of `size` bytes.
void mHAL_ras_getExtension(char* out, size_t size);
void mHAL_ras_getPassword(char* out, size_t size);
void mHAL_ras_getSWVersion(char* out, size_t size);
void mHAL_ras_SetForcedLogin(int forced);
// The 32-bit value of four address bytes, the first most significant.
unsigned long mHAL_ras_BuildLongAddressFrom4ByteArray(const unsigned char* bytes);
// Hardware address of "eth0" as colon-separated hex into `out` (at least
// 18 bytes); 0, or -1.
int mHAL_ras_LocalMACAddress(char* out);
// Clears the first 4 output bytes, then each pair of hex digits becomes one
// byte; at most `size` bytes are written. The number of bytes written.
int mHAL_ras_Hex2bin(char* out, const char* hex, int size);

// Picks the local RAS port (the configured one, else a random port of
// 49300 to 49309 from the kernel's generator) into m_localPort and both RAS
// transport addresses; returns it.
uint16_t mHAL_ras_pickLocalRASport();
// Takes `port` as the local RAS port (m_localPort and both RAS transport
// addresses).
void mHAL_ras_setLocalRASport(uint16_t port);
// The local RAS port's socket from `open` (a socket on the given port, or
// -1 with errno set). A configured port is tried alone. A drawn port that
// another socket holds (EADDRINUSE) gives way to the next port of the range
// in turn, each taken as the local RAS port before it is tried. The socket,
// or -1 with errno of the last attempt: EADDRINUSE when every port of the
// range is held.
int mHAL_ras_bindLocalRASport(const std::function<int(uint16_t port)>& open);
// Fills the record's object-identifier table from hal_settings.h's table.
void mHAL_ras_InitOidTable(_RASEndpointInfo* info);
// Frees what the record owns (endpoint and gatekeeper identifiers).
void mHAL_ras_FreeEndpointStrings(_RASEndpointInfo* info);
// True when answer number `seq` lies more than `window` numbers behind
// `counter` (the sequence counter) on the cycle of sequence numbers, at
// most half the cycle back; a number ahead of the counter is not behind.
bool mHAL_ras_SeqNumBelow(uint32_t seq, uint32_t counter, uint32_t window);
// Text of a registration state.
const char* mHAL_ras_StateName(int state);

// Settings and records of the H.323 adaptation: the call-server vendor's
// two enterprise arcs and manufacturer code, the endpoint record's
// object-identifier table built from the arcs, the configured extension
// and password (written through to the program's H.323 parameter items 6
// and 7) and the terminal service. All of it runs on h323Main; the values
// are guarded so a traceroute thread may read them. The print hook of the
// ASN.1 run-time's traces, asn1_print, comes with the stack log
// (stack_log.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "libmerrow/h323/config/stack_log.h"
#include "libmerrow/h323/records/h323_records.h"
#include "platform/asn1/per.h"  // Em_ObjectID

// Vendor arcs A and B: settings, each one arc under 2.16.840.1; A = 1 and
// B = 2 until they are set.
inline constexpr uint32_t kHalDefaultVendorArcA = 1;
inline constexpr uint32_t kHalDefaultVendorArcB = 2;
uint32_t mHAL_cfg_getVendorArcA();
uint32_t mHAL_cfg_getVendorArcB();
// Sets both arcs and rebuilds the object-identifier table. Identifiers
// handed out earlier keep their storage and show the new arcs.
void mHAL_cfg_setVendorArcs(uint32_t a, uint32_t b);

// The call-server vendor's 16-bit manufacturer code of the endpoint's
// vendor record (T.35 country 181, extension 0): a setting, 1 until set.
inline constexpr uint16_t kHalDefaultManufacturerCode = 1;
uint16_t mHAL_cfg_getManufacturerCode();
void mHAL_cfg_setManufacturerCode(uint16_t code);

// Entry `index`, or null past the end. The arcs live as long as the process.
const Em_ObjectID* mHAL_ras_OidTableEntry(unsigned long index);

// The identifier of the short-message element on the call-signalling
// channel, in both security profiles: {2 16 840 1 B 4 11 1}, no entry of
// the table. Its arcs live as long as the process.
const Em_ObjectID* mHAL_ras_SmsOid();

// Same arc count and arcs.
bool mHAL_ras_OIDIsEqual(const Em_ObjectID& a, const Em_ObjectID& b);

// Configured extension (at most 13 characters) and password (at most 11),
// stored in the settings (items 6 and 7) for the next registration: the
// result of write_orvex_h323_db, or -1 for a null or too long text (the
// stored value is unchanged).
int mHAL_cfg_setExtension(const char* extension);
int mHAL_cfg_setPassword(const char* password);
// Copies the stored extension into out (size bytes, NUL-terminated); its
// length.
size_t mHAL_cfg_getExtension(char* out, size_t size);
// The password is a secret: only its length is told.
size_t mHAL_cfg_getPasswordLength();

// Terminal service: 0 none yet, 1 ttiService, 2 fullService.
void mHAL_ras_SetTerminalService(int service);
int mHAL_ras_GetTerminalService();

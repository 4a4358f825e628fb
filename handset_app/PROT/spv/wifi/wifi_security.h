// Key parsing and the WPA/RSN information-element reader of the Wi-Fi
// security set-up.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/wlconfigd/wlprofile.h"

// Privacy flag bits the element reader sets.
inline constexpr uint8_t kWifiPrivRsn = 0x83;
inline constexpr uint8_t kWifiPrivWpa = 0x43;
inline constexpr uint8_t kWifiPrivTkip = 0x20;
inline constexpr uint8_t kWifiPrivCcmp = 0x10;
inline constexpr uint8_t kWifiPrivAkm8021x = 0x04;
inline constexpr uint8_t kWifiPrivAkmPsk = 0x08;

// The key of a profile: format 0 text (copied with its NUL, key-is-text
// 1), else hexadecimal of the exact length of the encryption type (10
// digits type 1, 26 type 2, 64 types 3 and 5, 32 types 4 and 6). 0, or -1
// for an empty key, a bad length or a non-hex digit. `out` holds 64 bytes
// and the NUL.
int wifi_wlcd_parse_key(const char* key, int type, uint8_t* out, int* length, int* key_is_text, int format);

// The flags with the bits of the RSN and WPA elements of `ies` added;
// every element is read only within the `size` bytes given.
uint8_t wifi_ParseWpaIeFlags(const uint8_t* ies, size_t size, uint8_t flags);

// The encryption type (and for 802.1X the method TLS) of privacy flags;
// the key is text.
void Wlcd_Set_Security_Type(WlcdProfile* p, uint8_t flags);
// The test-mode security block's key management, version and cipher as
// the encryption type, then its EAP and tunnelled codes.
void ParseWpaEncEapType(WlcdProfile* p, const uint8_t* block);
void ParseEapTunneledType(WlcdProfile* p, int eap, int tunneled);
// The first word of the first line of a text file (at most 79
// characters) into `out` (80 bytes): 1 read, 0 for a file that cannot be
// opened ("File open error : %s").
inline constexpr size_t kKeyPasswordMax = 79;
int wifi_ReadKeyPassword(char* out, const char* path);
// After a join: 0 when the network may be used (PSK keyed, 802.1X
// authenticated, or neither needed), else -1. The 802.1X credentials are
// the configured defaults (blocks 0x2207 and 0x2208), or in test mode the
// test block's texts; an empty test-block text receives the default.
int wifi_check_PSK_XSup(WlcdProfile* p);

// WDP addresses: the address record the porting layer reports for an
// access point (bearer type, port, bearer-specific bytes), its IPv4
// extraction, the IP pair forms, phone-number addresses in BCD and DTMF
// digit coding, and a text form for traces.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int kWdpAddressBytes = 25;

#pragma pack(push, 1)
struct WdpAddress {
  uint8_t addrLen;     // address bytes used, at most 25
  uint8_t bearerType;  // bearer type code
  uint8_t port[2];     // most significant byte first
  uint8_t address[kWdpAddressBytes];
  uint8_t reserved;
};
#pragma pack(pop)
static_assert(sizeof(WdpAddress) == 30);

inline constexpr uint8_t CBearer_IPv4 = 0;
inline constexpr uint8_t CBearer_IPv6 = 1;
inline constexpr uint8_t CBearer_UNKNOWN = 128;
// The pair form's bearer type.
inline constexpr uint8_t kWdpBearerPair = 0xFF;
// The pair form's second variant.
inline constexpr uint8_t kWdpBearerPairAlt = 4;

struct IpEndpoint {
  uint32_t address;  // host order: byte 4 of the record is the top byte
  uint16_t port;
};
struct IpEndpointPair {
  uint32_t address;
  uint16_t secondPort;
  uint16_t port;
};
inline constexpr int kPhoneDigitsMax = 22;
struct PhoneAddress {
  int32_t ton;  // type of number
  int32_t npi;  // numbering plan
  char digits[kPhoneDigitsMax + 1];
  uint16_t port;
};

// True for the bearer types whose address is an IPv4 address.
bool WdpBearerCarriesIPv4(uint8_t bearerType);
uint16_t WdpPort(const WdpAddress& wdp);
void WdpSetPort(WdpAddress* wdp, uint16_t port);

// The IPv4 endpoint of an IPv4-carrying address of 4 bytes; any other
// record is an assertion error, and bytes 4-7 are still taken.
void WDP2IP(IpEndpoint* endpoint, const WdpAddress* wdp);
// The pair form: 6 bytes, the address then the second port.
void WdpFromIpPair(WdpAddress* wdp, const IpEndpointPair& pair);
void WdpFromIpPairAlt(WdpAddress* wdp, const IpEndpointPair& pair);
void WdpToIpPair(IpEndpointPair* pair, const WdpAddress* wdp);
// Turns an IPv4 record into the pair form in place, its port moved to the
// second port; 0 when the record is not IPv4 or has no room.
int WdpIPv4ToPairForm(WdpAddress* wdp);
void WdpToIpEndpoint(IpEndpoint* endpoint, const WdpAddress* wdp);

// Digit codecs; 1 on success, 0 on a character or nibble outside the code
// (the output then holds no terminator). `outSize` bounds every write.
int DigitsToBcd(const char* digits, uint8_t* out, size_t outSize, size_t* written);
int BcdToDigits(const uint8_t* bcd, size_t bytes, int digitCount, char* out, size_t outSize);
int DialStringToDtmf(const char* dial, uint8_t* out, size_t outSize, size_t* written);
int DtmfToDialString(const uint8_t* dtmf, size_t byteCount, char* out, size_t outSize);

// Phone-number addresses by bearer type: 3, 5, 252 and 253 in BCD, 4 in
// DTMF digits; 1 on success.
int WdpEncodePhoneAddress(uint8_t bearerType, const PhoneAddress& phone, WdpAddress* wdp);
int WdpDecodePhoneAddress(PhoneAddress* phone, const WdpAddress* wdp);

// "bearer/port/" then the phone address or the address bytes joined by
// '.'; always terminated within `length`.
void WdpFormat(const WdpAddress* wdp, char* buffer, size_t length);
// The same into a static 100-byte buffer.
const char* WdpFormatStatic(const WdpAddress* wdp);

// Whether a response's content is taken over by the platform: never here.
const void* ResponseContentHook();

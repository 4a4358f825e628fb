// The engine's status codes that more than one layer answers, and the
// object types of pictures.
#pragma once

#include <cstdint>

inline constexpr uint32_t ENoError = 0;
inline constexpr uint32_t EOutOfMemory = 1;
inline constexpr uint32_t EBadCommand = 5;
inline constexpr uint32_t EBadArgument = 16;
inline constexpr uint32_t EFileNotFound = 17;
inline constexpr uint32_t EUnknownError = 20;
inline constexpr uint32_t ENotSupported = 22;
inline constexpr uint32_t EInvalidArgument = 18;
inline constexpr uint32_t EInvalidMediaType = 37;
inline constexpr uint32_t ETransactionCancelled = 506;

// Transport statuses: the HTTP client's and the socket layer's.
inline constexpr uint32_t EWAPBusy = 900;
inline constexpr uint32_t EWAPBadRequest = 905;
inline constexpr uint32_t EWAPSecurityError = 908;
inline constexpr uint32_t EWAPServerError = 910;
inline constexpr uint32_t EWAPMessageNotFound = 911;
inline constexpr uint32_t ESocketNetDown = 913;
inline constexpr uint32_t ESocketAddressNotValid = 914;
inline constexpr uint32_t ESocketAlreadyConnected = 915;
inline constexpr uint32_t EHTTPMethodNotAllowed = 1001;    // HTTP 405; 406 to 417 follow in order
inline constexpr uint32_t EHTTPNotImplemented = 1014;      // HTTP 501; 502 to 505 follow in order
inline constexpr uint32_t EHTTPVersionNotSupported = 1018;  // HTTP 505
inline constexpr uint32_t ESocketSucc = 1020;
inline constexpr uint32_t ESocketNotConnected = 1021;
inline constexpr uint32_t ESocketNoData = 1022;
inline constexpr uint32_t ESocketInvalid = 1024;
inline constexpr uint32_t ESocketErr = 1025;
inline constexpr uint32_t ESocketWouldBlock = 1026;
inline constexpr uint32_t ESocketConnRefused = 1027;
inline constexpr uint32_t ESocketNetUnreach = 1028;
inline constexpr uint32_t ESocketTimedout = 1029;
// A picture frame decoded and not drawn.
inline constexpr uint32_t ECodecInComplete = 1031;

namespace mms_object {
inline constexpr uint32_t kJpeg = 8;
inline constexpr uint32_t kGif = 9;
inline constexpr uint32_t kWbmp = 23;
inline constexpr uint32_t kPng = 24;
inline constexpr uint32_t kBmp = 32;
}  // namespace mms_object

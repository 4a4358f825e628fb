// The status codes of object accesses by management documents, and the
// words their replies carry.
#pragma once

#include <cstdint>

#include "handset_app/browser/core/dev_ops.h"  // kStsMMCBadObject

inline constexpr int16_t kStsMMCOutOfMem = -100;
inline constexpr int16_t kStsMMCUnknownError = -102;
inline constexpr int16_t kStsMMCFileLocked = -103;
inline constexpr int16_t kStsMMCFileOpen = -104;
inline constexpr int16_t kStsMMCCheckFailed = -105;
inline constexpr int16_t kStsMMCInvalidSize = -106;
inline constexpr int16_t kStsMMCInvalidOffset = -107;
inline constexpr int16_t kStsMMCDeviceBusy = -108;
inline constexpr int16_t kStsMMCInvalidValueRef = -150;
inline constexpr int16_t kStsMMCCidMissing = -151;
inline constexpr int16_t kStsMMCDownLoadFailed = -152;
inline constexpr int16_t kStsMMCUnknownObject = -153;
inline constexpr int16_t kStsMMCInvalidContent = -154;
inline constexpr int16_t kStsMMCUserDenied = -155;
inline constexpr int16_t kStsMMCBadValue = -156;
inline constexpr int16_t kStsMMCTimeout = -157;
inline constexpr int16_t kStsMMCNewDocArrived = -158;
inline constexpr int16_t kStsMMCDeleteFailed = -159;
inline constexpr int16_t kStsMMCBadData = -160;
inline constexpr int16_t kStsMMCDisplayDisabled = -161;
inline constexpr int16_t kStsMMCWriteOnly = -162;
inline constexpr int16_t kStsMMCNoSession = -163;
inline constexpr int16_t kStsMMCKnownEmpty = -164;
inline constexpr int16_t kStsMMCUnknownMethod = -165;
inline constexpr int16_t kStsMMCReadOnly = -166;
inline constexpr int16_t kStsMMCAlreadyOpen = -167;
inline constexpr int16_t kStsMMCRetryInvalid = -168;
inline constexpr int16_t kStsMMCInvalidMmcID = -169;
inline constexpr int16_t kStsMMCAbort = -170;

// Words of -100..-108 (indexed by -100 - code) and -150..-170 (by -150 - code).
extern const char* const kStsMMCDeviceError[9];
extern const char* const kStsMMCBrowserError[21];

// The word of a device or browser status, or null for any other code.
const char* MMCStatusWord(int status);

// The kit's error reports and assertions: three 16-bit numbers handed to
// the porting layer, which keeps and logs them; neither stops the kit.
#pragma once

#include <cstdint>

struct ErrorReport {
  int16_t ErrorType;
  int16_t fileNumber;
  uint16_t lineNumber;
};

// Error types.
inline constexpr int16_t kErrorFatal = 0x0001;
inline constexpr int16_t kErrorAssert = 0x0101;
inline constexpr int16_t kErrorHdrRevisions = 0x0200;
inline constexpr int16_t kErrorStdLibTest = 0x0300;
inline constexpr int16_t kErrorXrayMismatch = 0x0400;
inline constexpr int16_t kErrorReEntrancy = 0x0800;
inline constexpr int16_t kErrorNesting = 0x0900;
inline constexpr int16_t kErrorBuildDefines = 0x0A00;
inline constexpr int16_t kErrorMemHeapTooSmall = 0x1000;
inline constexpr int16_t kErrorMemHeapAlignment = 0x1100;
inline constexpr int16_t kErrorMemOutOfMemNew = 0x1701;
inline constexpr int16_t kErrorMemOutOfMP = 0x1801;
inline constexpr int16_t kErrorMemOutOfMemResize = 0x1901;
inline constexpr int16_t kErrorMemOutOfMemLongLock = 0x1A01;
inline constexpr int16_t kErrorMemBlockTooBig = 6913;  // 0x1B01
inline constexpr int16_t kErrorMemLeaks = 0x2002;
inline constexpr int16_t kErrorMemNewHuge = 0x2102;
inline constexpr int16_t kErrorMemResizeInvalid = 0x2202;
inline constexpr int16_t kErrorMemResizeHuge = 0x2302;
inline constexpr int16_t kErrorMemResizeLocked = 0x2402;
inline constexpr int16_t kErrorMemIncUseInvalid = 0x2502;
inline constexpr int16_t kErrorMemIncUseOverflow = 0x2602;
inline constexpr int16_t kErrorMemDecUseInvalid = 0x2702;
inline constexpr int16_t kErrorMemGetUseInvalid = 0x2802;
inline constexpr int16_t kErrorMemFreeInvalid = 0x2902;
inline constexpr int16_t kErrorMemFreeMultiUse = 0x2A02;
inline constexpr int16_t kErrorMemFreeLocked = 0x2B02;
inline constexpr int16_t kErrorMemGetDataInvalid = 0x2C02;
inline constexpr int16_t kErrorMemGetSizeInvalid = 0x2D02;
inline constexpr int16_t kErrorMemLockInvalid = 0x2E02;
inline constexpr int16_t kErrorMemLockOverflow = 0x2F02;
inline constexpr int16_t kErrorMemUnlockInvalid = 0x3002;
inline constexpr int16_t kErrorMemUnlockUnlocked = 0x3102;
inline constexpr int16_t kErrorMemGetLockInvalid = 0x3202;
inline constexpr int16_t kErrorMemLockedReclaim = 0x3302;
inline constexpr int16_t kErrorMemBadFreeSize = 0x3401;
inline constexpr int16_t kErrorMemUIActiveDuringReclaim = 0x3501;
inline constexpr int16_t kErrorMsgBoxCountOutOfSync = 0x3601;

// The name the porting layer prints for a type; "UNKnown DevReportError"
// for a value not in the table.
const char* BrowserErrorTypeName(int16_t type);

// Module numbers of the kit's source modules.
inline constexpr int16_t kModuleWindowManager = 0;
inline constexpr int16_t kModuleKitStart = 168;
inline constexpr int16_t kModuleEvents = 345;
inline constexpr int16_t kModuleHeap = 554;
inline constexpr int16_t kModuleHandleBytes = 556;
inline constexpr int16_t kModuleHeapCreate = 557;
inline constexpr int16_t kModuleCertStore = 918;
inline constexpr int16_t kModuleStoreTable = 931;
inline constexpr int16_t kModulePrintf = 932;
inline constexpr int16_t kModuleTimers = 952;
inline constexpr int16_t kModuleApiEntry = 975;
// Assertion module numbers above 2047 travel as their low 11 bits.
inline constexpr int32_t kModuleStoreAssert = 43939;
inline constexpr int32_t kModuleBrowserApi = 47800;
inline constexpr int32_t kAssertFileMask = 0x7FF;

// Reports a failed internal test; the caller goes on.
void BrowserAssertFailed(int32_t fileNumber, uint16_t lineNumber, const char* expression);
// Hands one report to the porting layer.
void BrowserReportError(int16_t type, int16_t fileNumber, uint16_t lineNumber);

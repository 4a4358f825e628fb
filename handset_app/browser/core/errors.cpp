/*
 * Looks up printable names for error types and passes error reports to the porting layer. A failed
 * assertion first writes its expression to the debug log, then takes the same path as any other
 * report, so DevReportError is the single way out for both. No state is kept here, and control
 * returns to the caller after each report.
 */
#include "handset_app/browser/core/errors.h"

#include "handset_app/browser/core/dev_ops.h"

namespace {

struct TypeName {
  int16_t type;
  const char* name;
};

// Stringizes the constant's own identifier, so renaming a constant also changes the text that is
// printed for it.
#define HS_ERROR_NAME(n) {n, #n}
constexpr TypeName kTypeNames[] = {
    HS_ERROR_NAME(kErrorFatal),
    HS_ERROR_NAME(kErrorAssert),
    HS_ERROR_NAME(kErrorHdrRevisions),
    HS_ERROR_NAME(kErrorStdLibTest),
    HS_ERROR_NAME(kErrorXrayMismatch),
    HS_ERROR_NAME(kErrorReEntrancy),
    HS_ERROR_NAME(kErrorNesting),
    HS_ERROR_NAME(kErrorBuildDefines),
    HS_ERROR_NAME(kErrorMemHeapTooSmall),
    HS_ERROR_NAME(kErrorMemHeapAlignment),
    HS_ERROR_NAME(kErrorMemOutOfMemNew),
    HS_ERROR_NAME(kErrorMemOutOfMP),
    HS_ERROR_NAME(kErrorMemOutOfMemResize),
    HS_ERROR_NAME(kErrorMemOutOfMemLongLock),
    HS_ERROR_NAME(kErrorMemBlockTooBig),
    HS_ERROR_NAME(kErrorMemLeaks),
    HS_ERROR_NAME(kErrorMemNewHuge),
    HS_ERROR_NAME(kErrorMemResizeInvalid),
    HS_ERROR_NAME(kErrorMemResizeHuge),
    HS_ERROR_NAME(kErrorMemResizeLocked),
    HS_ERROR_NAME(kErrorMemIncUseInvalid),
    HS_ERROR_NAME(kErrorMemIncUseOverflow),
    HS_ERROR_NAME(kErrorMemDecUseInvalid),
    HS_ERROR_NAME(kErrorMemGetUseInvalid),
    HS_ERROR_NAME(kErrorMemFreeInvalid),
    HS_ERROR_NAME(kErrorMemFreeMultiUse),
    HS_ERROR_NAME(kErrorMemFreeLocked),
    HS_ERROR_NAME(kErrorMemGetDataInvalid),
    HS_ERROR_NAME(kErrorMemGetSizeInvalid),
    HS_ERROR_NAME(kErrorMemLockInvalid),
    HS_ERROR_NAME(kErrorMemLockOverflow),
    HS_ERROR_NAME(kErrorMemUnlockInvalid),
    HS_ERROR_NAME(kErrorMemUnlockUnlocked),
    HS_ERROR_NAME(kErrorMemGetLockInvalid),
    HS_ERROR_NAME(kErrorMemLockedReclaim),
    HS_ERROR_NAME(kErrorMemBadFreeSize),
    HS_ERROR_NAME(kErrorMemUIActiveDuringReclaim),
    HS_ERROR_NAME(kErrorMsgBoxCountOutOfSync),
};
#undef HS_ERROR_NAME

}  // namespace

// Linear search. The result is a string literal in either case, so callers must not free it and
// never get null.
const char* BrowserErrorTypeName(int16_t type) {
  for (const TypeName& entry : kTypeNames) {
    if (entry.type == type) return entry.name;
  }
  return "UNKnown DevReportError";
}

void BrowserAssertFailed(int32_t fileNumber, uint16_t lineNumber, const char* expression) {
  const BrowserDevOps& ops = browser_DevOps();
  ops.DevDebugLog("\nASSERT FAILED: ");
  ops.DevDebugLog(expression != nullptr ? expression : "");
  ops.DevDebugLog("\n");
  // The mask makes the module number fit 16 bits: 47800 & 0x7FF is sent as 696. 43939 becomes 931,
  // the same number as kModuleStoreTable, so the kErrorAssert type is needed to tell them apart.
  BrowserReportError(kErrorAssert, static_cast<int16_t>(fileNumber & kAssertFileMask), lineNumber);
}

void BrowserReportError(int16_t type, int16_t fileNumber, uint16_t lineNumber) {
  browser_DevOps().DevReportError(type, fileNumber, lineNumber);
}

#include "handset_app/browser/net/devmgmt/mmc_status.h"

const char* const kStsMMCDeviceError[9] = {"OutOfMem",  "BadObject",   "UnknownError",  "FileLocked", "FileOpen",
                                           "CheckFailed", "InvalidSize", "InvalidOffset", "DeviceBusy"};
const char* const kStsMMCBrowserError[21] = {
    "InvalidValueRef", "CidMissing",    "DownLoadFailed", "UnknownObject", "InvalidContent", "UserDenied",
    "BadValue",        "Timeout",       "NewDocArrived",  "DeleteFailed",  "BadData",        "DisplayDisabled",
    "WriteOnly",       "NoSession",     "KnownEmpty",     "UnknownMethod", "ReadOnly",       "AlreadyOpen",
    "RetryInvalid",    "InvalidMmcID",  "Abort"};

static_assert(kStsMMCBadObject == -101);

const char* MMCStatusWord(int status) {
  if (status <= -100 && status >= -108) return kStsMMCDeviceError[-100 - status];
  if (status <= -150 && status >= -170) return kStsMMCBrowserError[-150 - status];
  return nullptr;
}

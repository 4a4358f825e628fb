// The endpoint device: its file operations, the per-open record and the
// command table of its 29 ioctl commands.
#pragma once

#include "kvd/kvdprop/kvd_prop.h"

namespace kvd {

constexpr unsigned kKvdMajor = 241;
constexpr const char* kKvdDevName = "endpoint";
constexpr int kMaxOpens = kNumUserCbs;
// TestMode: the busy wait lasts n units of kTestModeUnitUs microseconds,
// n taken up to kTestModeMaxUnits.
constexpr int kTestModeMaxUnits = 10;
constexpr long kTestModeUnitUs = 1000;

struct KVD_DEV {
  union {
    KVD_MSG msg;
    unsigned char bytes[sizeof(KVD_MSG)];
  } parm_union;
  int32_t bufSize;
  unsigned char* buf;
  KVD_USER_CB* userCb;
  int32_t active;  // threads inside the open's ioctl or write
  KVD_MSG msgArea;
};

using KvdCmdHandler = int (*)(KVD_DEV* devp, unsigned long arg);

struct KVD_CMD_ROW {
  unsigned nr;
  KvdCmdHandler handler;
  const char* name;
  size_t copysize;
};

extern "C" {
extern const KVD_CMD_ROW lookupTable[];
extern const struct file_operations kvdFops;
// Opens in force.
extern int kvdOpenCount;
// The serialising lock of callback installs ("kvdcb").
extern BOS_MUTEX kvdCbMutex;

void install_callback(UserAddr* slot, UserAddr value, int32_t* counter);
void release_callback(UserAddr* slot, int32_t* counter);
KVD_USER_CB* findFreeUserCb();
// The voice-filter tables PlatformIo reads back become the codec's
// defaults, which its start loads.
void kvdResetVoiceFilters();
}

}  // namespace kvd

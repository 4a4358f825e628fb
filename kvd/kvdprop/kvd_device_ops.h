// The device commands' table: the driver's device commands, and what the
// streams and the framework control below them ask of the devices. The
// device commands install it at load.
#pragma once

#include "platform/kernel/ktypes.h"

namespace kvd {

struct KVD_DEVICE_OPS {
  int (*setDevice)(int dev, int parm, void __user* value);
  int (*queryDevice)(int dev, int parm, void __user* result);
  int (*handleSigCmd)(int stream, int signal, const void* rec);
  int (*attachDevs)(int dev1, int dev2);
  int (*detachDevs)(int dev1, int dev2);
  int (*devType)(int dev);  // 0 audio, 1 video; -1 when the device does not exist
  void (*devInstall)(int dev, int type, int handle, int connected);  // at start
  void (*devEnable)(int dev, int on);
  int (*devCallsetup)(int dev, int on);  // the echo canceller's call-setup state
  int (*devEgrToneMode)(int dev);
};

extern "C" {
extern KVD_DEVICE_OPS kvdDeviceOps;
}

}  // namespace kvd

#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"

namespace mms_device_default {

int SyncObject(uint32_t* handle) {
  if (handle != nullptr) *handle = 0;
  return 0;
}

void ClientRect(MmsDeviceRect* rect) {
  if (rect != nullptr) *rect = MmsDeviceRect{};
}

void TextMeasure(const uint16_t*, uint16_t, uint8_t, uint16_t* width, uint16_t* height) {
  if (width != nullptr) *width = 0;
  if (height != nullptr) *height = 0;
}

}  // namespace mms_device_default

namespace {

MmsDeviceOps& Table() {
  static MmsDeviceOps table;
  return table;
}

}  // namespace

const MmsDeviceOps& mms_DeviceOps() { return Table(); }

void mms_InstallDeviceOps(const MmsDeviceOps& ops) { Table() = ops; }

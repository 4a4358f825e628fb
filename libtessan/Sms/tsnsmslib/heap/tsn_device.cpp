#include "libtessan/Sms/tsnsmslib/heap/tsn_device.h"

namespace tsn_device_default {

void ClientRect(DeviceRect* rect) {
  if (rect != nullptr) *rect = DeviceRect{};
}

void TextMeasure(const uint16_t*, uint16_t, uint8_t, uint16_t* width, uint16_t* height) {
  if (width != nullptr) *width = 0;
  if (height != nullptr) *height = 0;
}

uint8_t NextMsgRef16(uint16_t* high) {
  if (high != nullptr) *high = 0;
  return 0;
}

}  // namespace tsn_device_default

namespace {

TsnDeviceOps& Table() {
  static TsnDeviceOps table;
  return table;
}

}  // namespace

const TsnDeviceOps& tsn_DeviceOps() { return Table(); }

void tsn_InstallDeviceOps(const TsnDeviceOps& ops) { Table() = ops; }

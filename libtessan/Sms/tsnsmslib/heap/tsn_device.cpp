/*
 * Keeps the one device table and the longer default bodies. Installing replaces the whole table,
 * so entries a new one leaves out go back to their defaults.
 */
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
  // Built on first use, so a call during static initialisation finds the defaults ready.
  static TsnDeviceOps table;
  return table;
}

}  // namespace

const TsnDeviceOps& tsn_DeviceOps() { return Table(); }

void tsn_InstallDeviceOps(const TsnDeviceOps& ops) { Table() = ops; }

namespace tsn_device_default {

int32_t NextCharacterBreak(const uint16_t*, uint16_t length, uint16_t from) { return from < length ? from + 1 : -1; }

int32_t PrevCharacterBreak(const uint16_t*, uint16_t length, uint16_t from) {
  if (from == 0) return -1;
  // A position past the end is brought back to it: length 5, from 9 gives 5.
  return from <= length ? from - 1 : length;
}

int32_t NextWordBreak(const uint16_t* text, uint16_t length, uint16_t from) {
  if (text == nullptr) return -1;
  // The 32-bit index keeps 65535 + 1 from wrapping to 0.
  for (uint32_t i = static_cast<uint32_t>(from) + 1; i < length; ++i) {
    if (text[i] == ' ' || text[i] == '\r' || text[i] == '\n') return static_cast<int32_t>(i);
  }
  return -1;
}

}  // namespace tsn_device_default

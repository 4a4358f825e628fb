/*
 * Fetches texts by resource id from the device; error codes pass through SLUT first, and codes
 * from 81 up give null.
 */
#include "libtessan/Sms/tsnsmslib/display/engine_texts.h"

#include "libtessan/Sms/tsnsmslib/heap/tsn_device.h"

const uint16_t* GetResourceString(uint32_t id) {
  return tsn_DeviceOps().DeviceGetResourceString(static_cast<int>(id));
}

const uint16_t* GetErrorString(EngineResult code) {
  if (code >= kSlutEntries) return nullptr;
  return GetResourceString(SLUT[code]);
}

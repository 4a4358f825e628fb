#include "handset_app/kld_main/sms_engine.h"

#include <cstdint>

#include "handset_app/MMI/sms/sms_module.h"
#include "handset_app/MMI/sms/tsn/tsn_client.h"
#include "handset_app/MMI/sms/tsn/tsn_device.h"
#include "handset_app/MMI/sms/tsn/tsn_display.h"
#include "libtessan/Sms/tsnsmslib/entry/client.h"
#include "libtessan/Sms/tsnsmslib/heap/tsn_device.h"

namespace {

int StartEngine(uint32_t heap_size, void* heap, uint32_t buffer_size, void* buffer) {
  return ClientInitApplication(0, 0, buffer_size, reinterpret_cast<uintptr_t>(buffer), heap_size, heap) == kEngineOk
             ? 0
             : 1;
}

uint32_t EngineEvent(uint32_t type, uint32_t param, uintptr_t data) { return ClientProcessMessage(type, param, data); }

}  // namespace

void sms_BindEngine() {
  tsn_InstallDeviceOps(TsnDeviceOps{
      .DeviceGetClientRect = DeviceGetClientRect,
      .DeviceGetMaxBitsPerPixel = DeviceGetMaxBitsPerPixel,
      .DeviceClearOffscreenBuffer = DeviceClearOffscreenBuffer,
      .DeviceClearRegion = DeviceClearRegion,
      .DeviceInvertRegion = DeviceInvertRegion,
      .DeviceTextMeasure = DeviceTextMeasure,
      .DeviceDrawText = DeviceDrawText,
      .DeviceDrawLine = DeviceDrawLine,
      .DeviceDrawRawBits = DeviceDrawRawBits,
      .DeviceRefreshScreen = DeviceRefreshScreen,
      .DeviceDrawScrollbarUpdate = DeviceDrawScrollbarUpdate,
      .DeviceDrawGUIComponent = DeviceDrawGUIComponent,
      .DeviceDrawFocusLine = DeviceDrawFocusLine,
      .DeviceCreateTimer = DeviceCreateTimer,
      .DeviceKillTimer = DeviceKillTimer,
      .DevicePlayMelody = DevicePlayMelody,
      .DeviceCancelMelody = DeviceCancelMelody,
      .DeviceGetPredefinedObject = DeviceGetPredefinedObject,
      .DeviceReleasePredefinedObject = DeviceReleasePredefinedObject,
      .DeviceGetNextMsgRef16 = DeviceGetNextMsgRef16,
  });
  tsn_InstallEngine(EngineEvent);
  sms_InstallEngineStart(StartEngine);
}

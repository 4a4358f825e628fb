#include "handset_app/kld_main/sms_engine.h"

#include <cstdint>

#include "handset_app/MMI/sms/sms_module.h"
#include "handset_app/MMI/sms/tsn/tsn_client.h"
#include "handset_app/MMI/sms/tsn/tsn_device.h"
#include "handset_app/MMI/sms/tsn/tsn_display.h"
#include "handset_app/MMI/wap/module/wap_module.h"
#include "libtessan/MMI/mms/srce/mms3util.h"
#include "libtessan/Sms/tsnsmslib/entry/client.h"
#include "libtessan/Sms/tsnsmslib/heap/tsn_device.h"
#include "libtessan/Mms/mmscommon/srce/mmscommon0tfs.h"
#include "libtessan/Mms/mmscommon/srce/omwrapper.h"
#include "libtessan/Mms/mmscommon/srce/owwrapper.h"
#include "libtessan/mmsdal/dal/mmsdal1util.h"
#include "handset_app/PROT/spv/spvmsg/spm.h"
#include "handset_app/WAP/wctr/wnet_process.h"

namespace {

int StartEngine(uint32_t heap_size, void* heap, uint32_t buffer_size, void* buffer) {
  return ClientInitApplication(0, 0, buffer_size, reinterpret_cast<uintptr_t>(buffer), heap_size, heap) == kEngineOk
             ? 0
             : 1;
}

uint32_t EngineEvent(uint32_t type, uint32_t param, uintptr_t data) { return ClientProcessMessage(type, param, data); }

int ReadDir(uint16_t dir, uint8_t reload) { return mmscommon0_32TFSReadDir(dir, reload); }
uint16_t CountFiles(uint16_t dir) { return mmscommon0_42TFSGetNumOfFiles(dir); }
int FileName(uint16_t dir, uint16_t index, char* out) { return mmscommon0_35TFSGetAsciiFileName(dir, index, out); }
int FileSize(uint16_t dir, uint16_t index, uint32_t* size) { return mmscommon0_34TFSGetFileSize(dir, index, size); }
int ReadFile(uint16_t dir, const uint16_t* name, void* buffer, uint32_t length, uint32_t size) {
  return mmscommon0_1TFSReadFile(dir, name, buffer, length, size);
}
int RenameFile(uint16_t from_dir, uint16_t to_dir, const uint16_t* from, const uint16_t* to, uint8_t replace) {
  return mmscommon0_4TFSRenameFile(from_dir, to_dir, from, to, replace);
}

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
      .DeviceTrace = DeviceTrace,
  });
  tsn_InstallEngine(EngineEvent);
  sms_InstallEngineStart(StartEngine);
  sms_InstallMmsFiles(SmsMmsFiles{ReadDir, CountFiles, FileName, FileSize, ReadFile, RenameFile, GetObjectFileType});
  // The MMS transaction and its WAP sessions, as the wap module asks them.
  WapMmsHooks mms;
  mms.check_on_transaction = mms3_84CheckOnTransaction;
  mms.fail_by_second_call = mms3_85FailBy2ndCall;
  mms.retrieve_sessions = mms3_110GetNumRetrieveWapSessionUse;
  mms.send_sessions = mms3_111GetNumSendWapSessionUse;
  wap_InstallMmsHooks(mms);
}

void mms_BindPushReaders() {
  mmsdal1_InstallPushReaders(DeviceFindFieldValueInWDPHeaders, DeviceFindFieldValueInWSPHeaders);
  // The push the MMS transport holds while a WAP or MMS task is pending.
  wnt_InstallPushLingerExpiry(mms_PushLingerExpired);
}

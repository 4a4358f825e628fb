#include "handset_app/kld_main/wap_media.h"

#include "handset_app/MMI/wap/module/push_inbox.h"
#include "handset_app/SMP/smpb/smpb_process.h"
#include "handset_app/WAP/wctr/plugins.h"
#include "libtessan/Mms/mmscommon/srce/mmscommon0tfs.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_codes.h"
#include "libtessan/mmsctr/srce/image/mmsdal_image.h"

namespace {

uint32_t ImageParameters(const uint8_t* data, uint32_t type, uint32_t length, uint16_t* width, uint16_t* height,
                         uint16_t* frames) {
  ImageSize size{};
  uint16_t depth = 0, loops = 0;
  *frames = 0;
  const uint32_t status = DeviceImageGetParameters(data, type, &size, &depth, frames, &loops, length);
  *width = size.width;
  *height = size.height;
  return status == ENoError && size.width != 0 && size.height != 0 ? 0 : 1;
}

}  // namespace

void wap_BindMedia() {
  wctr_SetImageParameters(ImageParameters);
  wctr_SetFreeSpace(mmscommon0_8TFSGetFreeSize);
}

void wap_BindPushInbox() { smb_SetPushInboxRebuild(wap_05InitMenuTable); }

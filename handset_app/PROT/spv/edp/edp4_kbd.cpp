// The keyboard configuration of the predictive input modes.
#include "handset_app/PROT/spv/edp/edp4_kbd.h"

#include "handset_app/PROT/spv/upv/upv_msg.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"

void edp4_SendKbdConfig(uint32_t mode_class) {
  RtkMessage* first;
  if (mode_class == 0) {
    first = upv0_1BuildFsmMessage(6, 0, 4, 3, 15, 11, 12);
  } else if (mode_class == 1) {
    first = upv0_1BuildFsmMessage(5, 0, 3, 3, 11, 12);
  } else {
    first = upv0_1BuildFsmMessage(6, 3, 4, 3, 15, 11, 12);
  }
  if (first != nullptr) Rtk05_2SendMsgToProcess(RtkAddress(0, PID_EDP), RtkAddress(0, PID_HKBD), MOBI_HKBD_CONFIG_REQ, first);
  RtkMessage* second = upv0_1BuildFsmMessage(5, 0, 3, 6, 7, 2);
  if (second != nullptr) Rtk05_2SendMsgToProcess(RtkAddress(0, PID_EDP), RtkAddress(0, PID_HKBD), MOBI_HKBD_CONFIG_REQ, second);
}

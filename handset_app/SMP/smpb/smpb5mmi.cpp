// The phonebook requests other processes send through SMPB's own entry.
#include <cstring>

#include "handset_app/SMP/smpb/smpb_process.h"
#include "handset_app/ids/process_ids.h"

void smb0_SendDeleteAllReq() {
  auto* q = static_cast<SmbDeleteReq*>(RtkGetMemory(sizeof(SmbDeleteReq)));
  if (q == nullptr) return;
  // The message header stays as RtkGetMemory returned it; everything after it is zeroed, so the
  // two pad bytes, which nothing below sets, go out with a defined value.
  std::memset(RtkParams(&q->h.head), 0, sizeof(SmbDeleteReq) - sizeof(RtkMessage));
  q->mask = kSmbMaskContacts;
  q->position = 0;
  q->mode = kSmbModeByPosition;
  q->filter = kSmbFilterEveryContact;
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMI), RtkAddress(0, PID_SMPB), MAPI_SMPB_DELETE_REQ, &q->h.head);
}

// The services' one way to send a copy of bytes as an extended-data
// message: a socket message borrowed for the copy, its head kept, the
// message given back, then the head queued.
#include "kvd/framework/services/services.h"
#include "platform/kernel/klock.h"

void srvQueueExt(uint16_t header, const void* data, uint16_t len, int control, uint32_t kind) {
  unsigned long f;
  local_irq_save(f);
  LDX_SOCKET_MSG* tmp = LDX_AllocSocketMsg();
  if (tmp == nullptr) {
    local_irq_restore(f);
    return;
  }
  tmp->msg.ext.header = 0;
  const int ok = LDX_AllocSocketMsgExtData(tmp, data, len, 0);
  LDX_MSG_HEAD head = tmp->msg;
  head.ext.header = header;
  const uint32_t flags = tmp->msgFlags & (LDX_MsgFlagExtData | LDX_MsgFlagExtDataWithSrcHeader);
  tmp->msgFlags = 0;
  tmp->msg.ext.bufp = nullptr;
  LDX_FreeSocketMsg_Unprotected(tmp);
  local_irq_restore(f);
  if (ok) LDX_QueueMsgInServices(&head, control, kind, flags);
}

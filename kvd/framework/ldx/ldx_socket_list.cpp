#include "kvd/framework/ldx/ldx_socket_list.h"

#include <cstring>

#include "platform/kernel/klock.h"

LDX_SOCKET* LDX_gSocketList = nullptr;
LDX_SOCKET_CONTEXT LDX_gSocketContext;

void LDX_InitSocketContext() {
  LDX_gSocketList = nullptr;
  std::memset(&LDX_gSocketContext, 0, sizeof(LDX_gSocketContext));
}

int LDX_isValidSocket(const LDX_SOCKET* socket) {
  return socket != nullptr && socket != LDX_RmSocketContext() && socket->magic == LDX_SOCKET_MAGIC ? 1 : 0;
}

LDX_SOCKET* LDX_FindSocket(uint16_t handle) {
  unsigned long flags;
  local_irq_save(flags);
  LDX_SOCKET* found = nullptr;
  for (LDX_SOCKET* s = LDX_gSocketList; s != nullptr; s = s->next) {
    if (s->handle == handle) {
      found = s;
      break;
    }
  }
  local_irq_restore(flags);
  return found;
}

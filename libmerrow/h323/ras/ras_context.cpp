#include "libmerrow/h323/ras/ras_context.h"

#include <new>

#include "libdurvel/Voip/h323stack/h323c/usvcs/em_usvcs.h"
#include "libmerrow/h323/config/hal_log.h"
#include "libmerrow/h323/ras/ras_messages.h"

namespace {

mHAL_RASMsgContext* g_savedContexts = nullptr;

mHAL_RASMsgContext* Of(_EmRASMsgContext* msgContext) {
  return static_cast<mHAL_RASMsgContext*>(msgContext);
}

}  // namespace

int msg_context_alloc(_EmRASMsgContext** msgContext, void* owner) {
  if (msgContext == nullptr) return -1;
  auto* mc = new (std::nothrow) mHAL_RASMsgContext{};
  mHAL_Log(8, "msg_context_alloc: Allocate message context 0x%x", EmTraceAddr(mc));
  *msgContext = mc;
  if (mc == nullptr) return -1;
  mc->owner = owner;
  mc->next = nullptr;
  return 0;
}

int msg_context_free(_EmRASMsgContext* msgContext, void*) {
  mHAL_Log(8, "msg_context_free: Free message context 0x%x", EmTraceAddr(msgContext));
  delete Of(msgContext);
  return 0;
}

int msg_context_find(uint32_t key, _EmRASMsgContext** msgContext, void*) {
  mHAL_Log(8, "msg_context_find: Finding message context with key %d in list",
           static_cast<int>(key));
  for (mHAL_RASMsgContext* mc = g_savedContexts; mc != nullptr; mc = mc->next) {
    if (mc->key == key) {
      if (msgContext != nullptr) *msgContext = mc;
      return 0;
    }
  }
  return -1;
}

int msg_context_save(uint32_t key, _EmRASMsgContext* msgContext, void*) {
  mHAL_Log(8, "msg_context_save: Adding message context 0x%x with key %d into list",
           EmTraceAddr(msgContext), static_cast<int>(key));
  if (msgContext == nullptr) return -1;
  mHAL_RASMsgContext* mc = Of(msgContext);
  mc->key = key;
  mc->next = g_savedContexts;
  g_savedContexts = mc;
  return 0;
}

int msg_context_rel(uint32_t key, _EmRASMsgContext** msgContext, void*) {
  mHAL_Log(8, "msg_context_rel: Releasing message context with key %d from list",
           static_cast<int>(key));
  for (mHAL_RASMsgContext** link = &g_savedContexts; *link != nullptr; link = &(*link)->next) {
    mHAL_RASMsgContext* mc = *link;
    if (mc->key != key) continue;
    *link = mc->next;
    mc->next = nullptr;
    if (msgContext != nullptr) *msgContext = mc;
    return 0;
  }
  return -1;
}

int mHAL_ras_releaseMsgContextList() {
  int n = 0;
  while (g_savedContexts != nullptr) {
    mHAL_RASMsgContext* mc = g_savedContexts;
    g_savedContexts = mc->next;
    ++n;
    mHAL_Log(8, "mHAL_ras_releaseMsgContextList: deleting #%d MsgContext", n);
    // The request it timed goes with it: no answer can release it now.
    mHAL_ras_DeleteMsgRecord(mc->message);
    delete mc;
  }
  mHAL_Log(8, "mHAL_ras_releaseMsgContextList: %d MsgContext(s) deleted", n);
  return n;
}

int mHAL_ras_msgContextCount() {
  int n = 0;
  for (mHAL_RASMsgContext* mc = g_savedContexts; mc != nullptr; mc = mc->next) ++n;
  return n;
}

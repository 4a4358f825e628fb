/*
 * Holds the message list in memory and keeps the stored headers and bodies in step with it. The
 * asynchronous calls queue a handler with mm_Defer; the handler later does the work, then hands on
 * a completion for the caller's request or posts an error. A queued argument belongs to its
 * handler, which releases it together with the pending operation on success and on failure.
 * Queries that return headers or messages give out copies, which the caller must release.
 * MM_Initialise loads and prunes the list, and MM_Close writes it back before emptying it.
 */
#include "libtessan/Mms/tsnmmslib/mm/mm.h"

#include <cstdio>
#include <utility>
#include <cstring>

#include "libtessan/Mms/mmscommon/srce/mms_files.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_lock.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"
#include "libtessan/Mms/tsnmmslib/mm/mm_part.h"
#include "libtessan/Mms/tsnmmslib/mm/mm_pending.h"
#include "libtessan/Mms/tsnmmslib/mm/mm_utils.h"
#include "libtessan/Mms/tsnmmslib/mm/readwrite.h"

namespace {

// A macro, so that the line passed to the lock is that of the function using it. The fixed
// variable name allows one use per scope.
#define ENGINE_LOCK MmsEngineLock engine_lock_(__LINE__, __FILE__)

// Valid just for requests that were queued as an MmPendingOp, as those reaching the handlers below
// were.
MmPendingOp* Op(EngineRequest* r) { return reinterpret_cast<MmPendingOp*>(r); }

int CreateEntryAsyncEvtHandler(uint32_t, uint16_t, DalValue, EngineRequest* r) {
  MmPendingOp* op = Op(r);
  auto* header = static_cast<MessageHeader*>(op->argument);
  // The completion is made before the node, so running out of memory here leaves the list
  // untouched. Its id is -1 until the real one is filled in below.
  MmPendingOp* done = mm_Completion(op->request, true, -1);
  MessageNode* node = done == nullptr ? nullptr : Create_MM_S_MESSAGE_NODE();
  uint32_t result = node == nullptr ? kMmOutOfMemory : kMmOk;
  if (result == kMmOk) {
    // Id and flags are set in the caller's header first, so the node's copy receives both.
    header->id = GenerateMessageID();
    header->flags = ConstructMessageFlag(header);
    result = CopyMessageHeader(&node->header, header);
  }
  if (result == kMmOk) {
    SetMessageUpdateType(&node->header, kMmUpdateCreated);
    AppendMessageNode(node);
    *static_cast<int32_t*>(done->argument) = node->header.id;
    result = ModifyMessageHeader(node, 'A', reinterpret_cast<EngineRequest*>(done));
    // The node is already linked, so it has to leave the list before it is freed below.
    if (result != kMmOk) DetachNodeFromListOfMessages(node);
  }
  mm_Release(header);
  if (result != kMmOk) {
    // A completion still belongs to this handler when ModifyMessageHeader fails or was not
    // reached; after success it must not be touched.
    mm_FreeCompletion(done);
    if (node != nullptr) FreeMessageNode(node);
    mm_PostError(op->request, result);
  }
  MMS_MemMgr_Deallocate(op);
  return 0;
}

int StoreMsgCompleteAsyncEvtHandler(uint32_t, uint16_t, DalValue, EngineRequest* r) {
  MmPendingOp* op = Op(r);
  auto* message = static_cast<RetrievedMessage*>(op->argument);
  MessageNode* node = Create_MM_S_MESSAGE_NODE();
  // A missing message or header is reported with the same code as a failed allocation.
  uint32_t result = node == nullptr || message == nullptr || message->header == nullptr ? kMmOutOfMemory : kMmOk;
  if (result == kMmOk) {
    message->header->id = GenerateMessageID();
    result = CopyMessageHeader(&node->header, message->header);
  }
  if (result == kMmOk) {
    AppendMessageNode(node);
    // The body is stored under the message's own id. Elsewhere a bodyKey of 0 means that the
    // message has no stored body.
    node->bodyKey = node->header.id;
    node->parts = CreateMessageBodyPartList();
    if (node->parts == nullptr) result = kMmOutOfMemory;
  }
  if (result == kMmOk) {
    node->parts->owner = node->header.id;
    result = CopyMessagebody(node->parts, message->body);
  }
  // The body write gets a pending operation of its own without the caller's request. The request
  // goes with the header write further down, so the caller is told of success once, after both
  // writes have been issued.
  MmPendingOp* silent = result == kMmOk ? mm_Pending(MM_MasterFileUpdateHandler, nullptr, nullptr) : nullptr;
  if (result == kMmOk && silent == nullptr) result = kMmOutOfMemory;
  if (result == kMmOk) {
    result = WriteMessageBody(node->parts, node->header.folder, nullptr, node->bodyKey,
                              reinterpret_cast<EngineRequest*>(silent));
    if (result != kMmOk) MMS_MemMgr_Deallocate(silent);
  } else {
    MMS_MemMgr_Deallocate(silent);
  }
  MmPendingOp* done = result == kMmOk ? mm_Completion(op->request, true, node->header.id) : nullptr;
  if (result == kMmOk && done == nullptr) result = kMmOutOfMemory;
  if (result == kMmOk) {
    // Marked complete once the body write has been accepted, and before the flags are rebuilt from
    // the header.
    node->header.complete = 1;
    node->header.flags = ConstructMessageFlag(&node->header);
    SetMessageUpdateType(&node->header, kMmUpdateBodyStored);
    result = ModifyMessageHeader(node, 'A', reinterpret_cast<EngineRequest*>(done));
    if (result != kMmOk) mm_FreeCompletion(done);
  }
  if (node != nullptr) {
    // The parts were needed for the write alone. From here the node keeps just the key, and
    // MM_RetrieveMessageComplete reads the body from its file again.
    FreeMessageBodyPartList(node->parts);
    node->parts = nullptr;
  }
  if (result != kMmOk) {
    FreeMessageNode(node);
    mm_PostError(op->request, result);
  }
  mm_Release(message);
  MMS_MemMgr_Deallocate(op);
  return 0;
}

int DeleteMsgAsyncEvtHandler(uint32_t, uint16_t, DalValue, EngineRequest* r) {
  MmPendingOp* op = Op(r);
  const int32_t id = *static_cast<int32_t*>(op->argument);
  // Looked up again although the caller's id was checked on queuing: the message may have gone
  // before this handler runs.
  MessageNode* node = SearhInListForId(id);
  uint32_t result = node == nullptr ? kMmNoSuchMessage : kMmOk;
  if (result == kMmOk && node->bodyKey != 0) {
    // The body goes before the header entry. If its deletion fails, the entry stays and the caller
    // gets the error.
    result = DeleteMessageBody(node->bodyKey, node->header.folder, nullptr);
  }
  MmPendingOp* done = result == kMmOk ? mm_Completion(op->request, false, 0) : nullptr;
  if (result == kMmOk && done == nullptr) result = kMmOutOfMemory;
  if (result == kMmOk) {
    FreeMessageBodyPartList(node->parts);
    node->parts = nullptr;
    // Clearing the key makes a later read answer kMmNoBody if the header update fails and the node
    // remains.
    node->bodyKey = 0;
    SetMessageUpdateType(&node->header, kMmUpdateDeleted);
    result = ModifyMessageHeader(node, 'D', reinterpret_cast<EngineRequest*>(done));
    if (result == kMmOk) {
      // Freed after the update has been accepted, because ModifyMessageHeader still works on the
      // node.
      FreeMessageNode(node);
    } else {
      mm_FreeCompletion(done);
    }
  }
  if (result != kMmOk) mm_PostError(op->request, result);
  MMS_MemMgr_Deallocate(op->argument);
  MMS_MemMgr_Deallocate(op);
  return 0;
}

int DeleteMsgBodyAsyncEvtHandler(uint32_t, uint16_t, DalValue, EngineRequest* r) {
  MmPendingOp* op = Op(r);
  const int32_t id = *static_cast<int32_t*>(op->argument);
  MessageNode* node = SearhInListForId(id);
  // A message that has gone in the meantime is no error here; the request completes all the same.
  if (node != nullptr) {
    FreeMessageBodyPartList(node->parts);
    node->parts = nullptr;
  }
  MmPendingOp* done = mm_Completion(op->request, false, 0);
  if (done == nullptr) {
    mm_PostError(op->request, kMmOutOfMemory);
  } else {
    // No file operation is started here whose end would trigger the completion, so the event is
    // raised directly.
    MM_EventHandler(ETSN_FileOpDone, 1, 0, reinterpret_cast<EngineRequest*>(done));
  }
  MMS_MemMgr_Deallocate(op->argument);
  MMS_MemMgr_Deallocate(op);
  return 0;
}

int ModifyMsgParamAsyncEvtHandler(uint32_t, uint16_t, DalValue, EngineRequest* r) {
  MmPendingOp* op = Op(r);
  auto* replacement = static_cast<MessageHeader*>(op->argument);
  MessageNode* node = SearhInListForId(replacement->id);
  uint32_t result = node == nullptr ? kMmNoSuchMessage : kMmOk;
  if (result == kMmOk) {
    replacement->flags = ConstructMessageFlag(replacement);
    // The move needs both folders, so it must come before the node's header is replaced, while the
    // old folder is still known.
    if (node->bodyKey != 0) result = RenameMoveMessage(node->bodyKey, replacement->folder, node->header.folder);
  }
  MessageHeader copy{};
  // Copied to a local first: if this fails, the node keeps its old header.
  if (result == kMmOk) result = CopyMessageHeader(&copy, replacement);
  MmPendingOp* done = result == kMmOk ? mm_Completion(op->request, false, 0) : nullptr;
  if (result == kMmOk && done == nullptr) {
    // No node has taken the copy yet, so it is released here.
    FreeMessageHeader(&copy);
    result = kMmOutOfMemory;
  }
  if (result == kMmOk) {
    // The copy is whole before the old header goes.
    FreeMessageHeader(&node->header);
    // The assignment hands the copy's pointers to the node; freeing the local after this would
    // leave the node with dangling ones.
    node->header = copy;
    SetMessageUpdateType(&node->header, kMmUpdateHeaderChanged);
    result = ModifyMessageHeader(node, 'U', reinterpret_cast<EngineRequest*>(done));
    if (result != kMmOk) mm_FreeCompletion(done);
  }
  mm_Release(replacement);
  if (result != kMmOk) mm_PostError(op->request, result);
  MMS_MemMgr_Deallocate(op);
  return 0;
}

// Puts an id on the engine heap, because a pending operation carries a pointer that must outlive
// the call. The handler frees it, or the caller does if queuing fails.
int32_t* IdBlock(int32_t id) {
  auto* b = static_cast<int32_t*>(MMS_MemMgr_Allocate(sizeof(int32_t)));
  if (b != nullptr) *b = id;
  return b;
}

void RemoveNode(MessageNode* node) {
  DetachNodeFromListOfMessages(node);
  FreeMessageNode(node);
}

}  // namespace

uint32_t MM_Initialise() {
  ENGINE_LOCK;
  mm_message_list = MessageList{};
  pUpdateMsgNode = nullptr;
  ReadMessageHeaderList(&mm_message_list);
  for (MessageNode* n = mm_message_list.first; n != nullptr;) {
    // Saved first, since the node may be freed at the end of this pass.
    MessageNode* next = n->next;
    MessageHeader& h = n->header;
    if (h.sentStatus == 1) {
      // A status of 1 loaded from storage does not survive a start. The flags are rebuilt because
      // they are derived from the header.
      h.sentStatus = 3;
      h.flags = ConstructMessageFlag(&h);
    }
    // Inbox messages stay even without a body; those in other folders stay only if their body file
    // can be sized. An inbox message with a key but no readable file is cut back to a bare header,
    // while the same case in another folder is removed.
    bool keep = h.folder == kMmFolderInbox;
    if (n->bodyKey != 0) {
      uint32_t size = 0;
      if (NFS_GetFileSize(n->bodyKey, h.folder, nullptr, &size) == ENoError) {
        keep = true;
      } else if (keep) {
        n->bodyKey = 0;
        FreeMessageBodyPartList(n->parts);
        n->parts = nullptr;
        h.readRemote = 0;
        h.complete = 0;
        h.retrieved = 0;
        h.flags = ConstructMessageFlag(&h);
      }
    }
    if (!keep) RemoveNode(n);
    n = next;
  }
  // Saves the list again, so that the repairs and removals above reach storage.
  return WriteHeaderList(&mm_message_list);
}

uint32_t MM_Close() {
  ENGINE_LOCK;
  // Written before the list is cleared. The list is emptied even when the write fails, and the
  // caller gets the write's result.
  const uint32_t r = WriteHeaderList(&mm_message_list);
  ClearMessageList();
  return r;
}

uint32_t MM_F_init() {
  std::printf("MM_F_init\n");
  // Unlike MM_Close, this does not write the list out first.
  ClearMessageList();
  pUpdateMsgNode = nullptr;
  return kMmOk;
}

uint32_t MM_GetNumberOfMessages(uint32_t* count) {
  // A null pointer is accepted and still gives kMmOk.
  if (count != nullptr) *count = mm_message_list.count;
  return kMmOk;
}

uint32_t MM_ListMessagesByParam(MessageHeaderList** out, uint32_t mask) {
  ENGINE_LOCK;
  if (out == nullptr) return kMmBadArgument;
  *out = nullptr;
  uint32_t count = 0;
  for (const MessageNode* n = mm_message_list.first; n != nullptr; n = n->next) {
    // One shared bit is enough: mask 6 selects flags 2 and flags 4. Mask 0 selects nothing and
    // gives an empty list with kMmOk.
    if ((n->header.flags & mask) != 0) ++count;
  }
  auto* list = static_cast<MessageHeaderList*>(MMS_MemMgr_Callocate(1, sizeof(MessageHeaderList)));
  if (list == nullptr) return kMmOutOfMemory;
  list->release = FreeMessageHdrList;
  if (count > 0) {
    list->headers = static_cast<MessageHeader*>(MMS_MemMgr_Callocate(count, sizeof(MessageHeader)));
    // Sorting is done on node pointers and their times, so the headers are copied once, already in
    // their final order.
    auto* order = static_cast<const MessageNode**>(MMS_MemMgr_Callocate(count, sizeof(MessageNode*)));
    auto* seconds = static_cast<uint32_t*>(MMS_MemMgr_Callocate(count, sizeof(uint32_t)));
    uint32_t result = list->headers == nullptr || order == nullptr || seconds == nullptr ? kMmOutOfMemory : kMmOk;
    if (result == kMmOk) {
      uint32_t k = 0;
      // The engine lock is held since the count was taken, so this pass finds the same messages
      // and stays within the arrays.
      for (const MessageNode* n = mm_message_list.first; n != nullptr; n = n->next) {
        if ((n->header.flags & mask) == 0) continue;
        order[k] = n;
        TIM_ConvertDateToSeconds(&seconds[k], &n->header.date);
        ++k;
      }
      // Bubble sort, newest first: 10, 30, 20 becomes 30, 20, 10 in the first pass. The strict
      // comparison leaves messages of equal time in list order.
      for (uint32_t i = 0; i + 1 < count; ++i) {
        for (uint32_t j = 0; j + 1 < count - i; ++j) {
          if (seconds[j] < seconds[j + 1]) {
            std::swap(seconds[j], seconds[j + 1]);
            std::swap(order[j], order[j + 1]);
          }
        }
      }
      for (uint32_t i = 0; result == kMmOk && i < count; ++i) {
        result = CopyMessageHeader(&list->headers[i], &order[i]->header);
        // Raised after each finished copy, so the count does not cover a header whose copy failed
        // when the list is freed below.
        if (result == kMmOk) list->count = i + 1;
      }
    }
    // Either scratch array may be null after a failed allocation; MMS_MemMgr_Deallocate ignores
    // null.
    MMS_MemMgr_Deallocate(order);
    MMS_MemMgr_Deallocate(seconds);
    if (result != kMmOk) {
      FreeMessageHdrList(list);
      return result;
    }
  }
  *out = list;
  return kMmOk;
}

uint32_t MM_RetrieveMessageHeader(int32_t id, MessageHeader** out) {
  ENGINE_LOCK;
  if (out == nullptr) return kMmBadArgument;
  *out = nullptr;
  const MessageNode* n = SearhInListForId(id);
  if (n == nullptr) return kMmNoSuchMessage;
  auto* h = static_cast<MessageHeader*>(MMS_MemMgr_Callocate(1, sizeof(MessageHeader)));
  if (h == nullptr || CopyMessageHeader(h, &n->header) != kMmOk) {
    MMS_MemMgr_Deallocate(h);
    return kMmOutOfMemory;
  }
  // The caller gets a separate copy and frees it through this function, so later changes to the
  // list do not affect it.
  h->release = FreeDynamicMessageHeader;
  *out = h;
  return kMmOk;
}

uint32_t MM_RetrieveMessageComplete(RetrievedMessage** out, int32_t id) {
  ENGINE_LOCK;
  if (out == nullptr) return kMmBadArgument;
  *out = nullptr;
  const MessageNode* n = SearhInListForId(id);
  if (n == nullptr) return kMmNoSuchMessage;
  // An entry made without a body, or one that lost its file at start, ends here.
  if (n->bodyKey == 0) return kMmNoBody;
  RetrievedMessage* m = Create_MM_S_MESSAGE();
  MessageBodyPartList* parts = CreateMessageBodyPartList();
  uint32_t r = m == nullptr || parts == nullptr ? kMmOutOfMemory : kMmOk;
  // Enters the engine lock a second time, which relies on the lock being recursive.
  if (r == kMmOk) r = MM_RetrieveMessageHeader(id, &m->header);
  if (r == kMmOk) r = ReadMessageBody(parts, n->header.folder, nullptr, n->bodyKey);
  if (r == kMmOk) r = MessageBodyFormatConvert(m, parts);
  if (r == kMmOk) {
    *out = m;
    return kMmOk;
  }
  FreeMessageBodyPartList(parts);
  FreeMessage(m);
  return r;
}

int32_t MM_UtilMmsFindIdByServerId(const uint16_t* serverId) {
  ENGINE_LOCK;
  if (serverId == nullptr) return -1;
  // The search runs to the end of the list, so the last match wins if several messages share a
  // server id; -1 means none.
  int32_t found = -1;
  for (const MessageNode* n = mm_message_list.first; n != nullptr; n = n->next) {
    if (!IsMMS(n->header.type) || n->header.part.mms.serverMessageId == nullptr) continue;
    const uint16_t* a = n->header.part.mms.serverMessageId;
    const uint16_t* b = serverId;
    while (*a != 0 && *a == *b) ++a, ++b;
    // The loop stops at the first difference or at the common end, so the units are equal only
    // when both strings have ended. For "ab" against "abc" it stops at the terminator and "c",
    // which is no match.
    if (*a == *b) found = n->header.id;
  }
  return found;
}

// Takes over the header whether or not queuing works, and returns kMmOk either way. A failure
// reaches the caller as a posted error, so the result says nothing about success.
uint32_t MM_CreateMessageEntryAsync(EngineRequest* request, MessageHeader* header) {
  ENGINE_LOCK;
  if (mm_Defer(CreateEntryAsyncEvtHandler, request, header) != kMmOk) {
    mm_Release(header);
    mm_PostError(request, kMmOutOfMemory);
  }
  return kMmOk;
}

// Follows the same contract as MM_CreateMessageEntryAsync: the message is taken over and failure
// is posted.
uint32_t MM_StoreMessageCompleteAsync(EngineRequest* request, RetrievedMessage* message) {
  ENGINE_LOCK;
  if (mm_Defer(StoreMsgCompleteAsyncEvtHandler, request, message) != kMmOk) {
    mm_Release(message);
    mm_PostError(request, kMmOutOfMemory);
  }
  return kMmOk;
}

// Here early failures come back as the result and nothing is posted; the request gets an answer
// only after kMmOk.
uint32_t MM_DeleteMessageAsync(EngineRequest* request, int32_t id) {
  ENGINE_LOCK;
  if (SearhInListForId(id) == nullptr) return kMmNoSuchMessage;
  int32_t* block = IdBlock(id);
  if (block == nullptr) return kMmOutOfMemory;
  if (mm_Defer(DeleteMsgAsyncEvtHandler, request, block) != kMmOk) {
    // No handler will run, so the id block must be freed here.
    MMS_MemMgr_Deallocate(block);
    return kMmOutOfMemory;
  }
  return kMmOk;
}

uint32_t MM_DeleteMessageBodyAsync(EngineRequest* request, int32_t id) {
  if (SearhInListForId(id) == nullptr) return kMmNoSuchMessage;
  int32_t* block = IdBlock(id);
  if (block == nullptr) return kMmOutOfMemory;
  if (mm_Defer(DeleteMsgBodyAsyncEvtHandler, request, block) != kMmOk) {
    MMS_MemMgr_Deallocate(block);
    return kMmOutOfMemory;
  }
  return kMmOk;
}

// Takes over the header and posts each failure, including a wrong id, while returning kMmOk.
uint32_t MM_ModifyMessageParamsAsync(EngineRequest* request, int32_t id, MessageHeader* header) {
  ENGINE_LOCK;
  uint32_t immediate = kMmOk;
  // The null test must precede the read of the id, and queuing comes last so that no handler is
  // pending for a rejected request.
  if (header == nullptr || header->id != id) immediate = kMmIdMismatch;
  else if (SearhInListForId(id) == nullptr) immediate = kMmNoSuchMessage;
  else if (mm_Defer(ModifyMsgParamAsyncEvtHandler, request, header) != kMmOk) immediate = kMmOutOfMemory;
  if (immediate != kMmOk) {
    mm_Release(header);
    mm_PostError(request, immediate);
  }
  return kMmOk;
}

// Fills in the engine's table with captureless lambdas, which convert to plain function pointers.
// The stop entry drops the result of MM_Close, so a failed final write is not reported there. The
// part travels as a DalValue and is cast back to a pointer, so the value must hold a
// MessagePartRecord address.
void mm_BindEngineLayer(MmsEngineLayers* layers) {
  layers->mm_start = [] { return static_cast<int>(MM_Initialise()); };
  layers->mm_stop = [] { MM_Close(); };
  layers->mm_store_part = [](void* request, DalValue part) {
    return static_cast<int>(
        MM_StoreMessagePartAsync(static_cast<EngineRequest*>(request), reinterpret_cast<MessagePartRecord*>(part)));
  };
}

// The MMS module's transaction lists and the checks built on them.
#include "libtessan/MMI/mms/srce/mms3util.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <iterator>

#include "handset_app/din/din3_defense.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/trace/trace.h"
#include "libtessan/MMI/mms/srce/mms0if.h"
#include "libtessan/MMI/mms/srce/mms2bs.h"
#include "libtessan/MMI/mms/srce/mms_context.h"
#include "libtessan/Mms/mmscommon/srce/mmscommon0tfs.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"

MmsReceivingEntry ga_ReceivingList[kMmsListEntries];
MmsSendingEntry ga_SendingList[kMmsListEntries];
MmsRetrievingEntry ga_RetrievingList[kMmsListEntries];

namespace {

constexpr uint8_t kNonBlocking = 2;

class ListLock {
 public:
  ListLock() { RtkSemConsume(MMS_SEM_LISTS); }
  ~ListLock() { RtkSemProduce(MMS_SEM_LISTS); }
  ListLock(const ListLock&) = delete;
  ListLock& operator=(const ListLock&) = delete;
};

bool IsSessionStatus(uint32_t status) {
  switch (status) {
    case MMS_NOTI_IND_RECEIVED_IMMEDIATE:
    case MMS_NOTI_IND_RECEIVED_DEFERRED:
    case MMS_RETRIEVING_IMMEDIATE:
    case MMS_RETRIEVING_DEFERRED:
    case MMS_NOTI_RESP_IND_IMMEDIATE:
    case MMS_NOTI_RESP_IND_DEFERRED:
    case MMS_ACK_IND:
      return true;
    default:
      return false;
  }
}

void FreeReceiving(MmsReceivingEntry& e) { e = MmsReceivingEntry{kMmsFreeId, 0, MMS_IDLE, {}, 0}; }

// The entry of an id; FindX(kMmsFreeId) is the first free entry.
MmsReceivingEntry* FindReceiving(int32_t id) {
  for (MmsReceivingEntry& e : ga_ReceivingList)
    if (e.id == id) return &e;
  return nullptr;
}
MmsSendingEntry* FindSending(int32_t id) {
  for (MmsSendingEntry& e : ga_SendingList)
    if (e.id == id) return &e;
  return nullptr;
}
MmsRetrievingEntry* FindRetrieving(int32_t id) {
  for (MmsRetrievingEntry& e : ga_RetrievingList)
    if (e.id == id) return &e;
  return nullptr;
}

// Traces every used entry of a copy taken under the lock, once the lock is
// released.
using ReceivingCopy = std::array<MmsReceivingEntry, kMmsListEntries>;
using SendingCopy = std::array<MmsSendingEntry, kMmsListEntries>;
ReceivingCopy CopyReceiving() {
  ReceivingCopy c;
  std::copy(std::begin(ga_ReceivingList), std::end(ga_ReceivingList), c.begin());
  return c;
}
SendingCopy CopySending() {
  SendingCopy c;
  std::copy(std::begin(ga_SendingList), std::end(ga_SendingList), c.begin());
  return c;
}
void TraceReceiving(const ReceivingCopy& list) {
  for (int i = 0; i < kMmsListEntries; ++i) {
    const MmsReceivingEntry& e = list[i];
    if (e.id != kMmsFreeId)
      upv2_1SpvTrace(kMmsTraceId, "ga_ReceivingList[%d].id=%ld, MmsStatus=%d, MsgStatus=%d", i,
                     static_cast<long>(e.id), static_cast<int>(e.MmsStatus), static_cast<int>(e.MsgStatus));
  }
}
void TraceSending(const SendingCopy& list) {
  for (int i = 0; i < kMmsListEntries; ++i) {
    const MmsSendingEntry& e = list[i];
    if (e.id != kMmsFreeId)
      upv2_1SpvTrace(kMmsTraceId, "ga_SendingList[%d].id=%ld, MmsStatus=%d, MsgStatus=%d", i,
                     static_cast<long>(e.id), static_cast<int>(e.MmsStatus), static_cast<int>(e.MsgStatus));
  }
}

const MessageHeader* Selected() { return gs_MmsContext.p_MM_SelectedMessageHeader; }

}  // namespace

// ---- Receiving list ----------------------------------------------------------

int mms3_98SetReceivingMmsStatus(int32_t id, uint32_t status) {
  upv2_1SpvTrace(kMmsTraceId, "mms3_98SetReceivingMmsStatus(id=%ld, status=%d)", static_cast<long>(id),
                 static_cast<int>(status));
  // -1 marks a free entry, never a message.
  if (id == kMmsFreeId) return 1;
  uint32_t defence = 0;
  ReceivingCopy snapshot;
  {
    ListLock lock;
    if (MmsReceivingEntry* e = FindReceiving(id)) {
      if (status == MMS_IDLE)
        FreeReceiving(*e);
      else
        e->MmsStatus = status;
    } else if (status == MMS_IDLE) {
      defence = 0x7E036201;
    } else if (MmsReceivingEntry* f = FindReceiving(kMmsFreeId)) {
      f->id = id;
      f->MmsStatus = status;
    } else {
      defence = 0x7E036200;
    }
    snapshot = CopyReceiving();
  }
  if (defence == 0x7E036201) {
    upv2_1SpvTrace(kMmsTraceId, "Set MMS_IDLE with id %d twice", static_cast<int>(id));
    din3_0GeneralDefense(kNonBlocking, defence);
  } else if (defence != 0) {
    // A full list is reached from outside (notifications of the network):
    // reported, nothing changed.
    upv2_1SpvTrace(kMmsTraceId, "Overflow Receiving List");
    din3_0GeneralDefense(kNonBlocking, defence);
  }
  TraceReceiving(snapshot);
  return 1;
}

int mms3_99SaveNotifyInfo(int32_t id, const MmsNotifyInfo* info) {
  int found = 0;
  {
    ListLock lock;
    if (MmsReceivingEntry* e = id == kMmsFreeId ? nullptr : FindReceiving(id); e != nullptr && info != nullptr) {
      e->notify = *info;
      found = 1;
    }
  }
  upv2_1SpvTrace(kMmsTraceId, "mms3_99SaveNotifyInfo(id=%ld)=%d", static_cast<long>(id), found);
  return found;
}

uint32_t mms3_100GetReceivingMmsStatus(int32_t id) {
  ListLock lock;
  const MmsReceivingEntry* e = id == kMmsFreeId ? nullptr : FindReceiving(id);
  return e != nullptr ? e->MmsStatus : MMS_IDLE;
}

int mms3_101GetNotifyInfo(int32_t id, MmsNotifyInfo* info) {
  if (info == nullptr) return 0;
  ListLock lock;
  *info = MmsNotifyInfo{};
  const MmsReceivingEntry* e = id == kMmsFreeId ? nullptr : FindReceiving(id);
  if (e == nullptr) return 0;
  *info = e->notify;
  return 1;
}

int mms3_108SetMmsMessageStatus(int32_t id, uint32_t status) {
  upv2_1SpvTrace(kMmsTraceId, "mms3_108SetMmsMessageStatus(id=%ld, status=%d)", static_cast<long>(id),
                 static_cast<int>(status));
  if (id == kMmsFreeId) return 1;
  bool overflow = false;
  ReceivingCopy snapshot;
  {
    ListLock lock;
    if (MmsReceivingEntry* e = FindReceiving(id)) {
      e->MsgStatus = status;
    } else if (MmsReceivingEntry* f = FindReceiving(kMmsFreeId)) {
      f->id = id;
      f->MsgStatus = status;
    } else {
      overflow = true;
    }
    snapshot = CopyReceiving();
  }
  if (overflow) {
    upv2_1SpvTrace(kMmsTraceId, "Overflow Receiving List");
    din3_0GeneralDefense(kNonBlocking, 0x7E036C00);
  }
  TraceReceiving(snapshot);
  return 1;
}

uint32_t mms3_109GetMmsMessageStatus(int32_t id) {
  ListLock lock;
  const MmsReceivingEntry* e = id == kMmsFreeId ? nullptr : FindReceiving(id);
  return e != nullptr ? e->MsgStatus : 0;
}

uint8_t mms3_110GetNumRetrieveWapSessionUse() {
  uint8_t n = 0;
  ListLock lock;
  for (const MmsReceivingEntry& e : ga_ReceivingList)
    if (e.id != kMmsFreeId && IsSessionStatus(e.MmsStatus)) ++n;
  return n;
}

// ---- Sending list ------------------------------------------------------------

int mms3_112SetSendingMmsStatus(int32_t id, uint32_t status) {
  upv2_1SpvTrace(kMmsTraceId, "mms3_112SetSendingMmsStatus(id=%ld, status=%d)", static_cast<long>(id),
                 static_cast<int>(status));
  if (id == kMmsFreeId && status != kMmsResetSendingList) return 1;
  uint32_t defence = 0;
  SendingCopy snapshot;
  {
    ListLock lock;
    if (status == kMmsResetSendingList) {
      for (MmsSendingEntry& e : ga_SendingList) e = MmsSendingEntry{kMmsFreeId, 0, MMS_IDLE, 0};
    } else {
      MmsSendingEntry* e = FindSending(id);
      bool stored = false;
      if (e != nullptr && !(status == MMS_SENDING_CANCELLING && e->MmsStatus == MMS_IDLE)) {
        e->MmsStatus = status;
        if (status == MMS_IDLE) {
          e->id = kMmsFreeId;
          e->flag = 0;
        }
        stored = true;
      }
      if (!stored) {
        if (status == MMS_IDLE) {
          defence = 0x7E037001;
        } else if (status == MMS_SENDING_CANCELLING) {
          defence = 0x7E037002;
        } else if (MmsSendingEntry* f = FindSending(kMmsFreeId)) {
          f->id = id;
          f->MmsStatus = status;
        } else {
          defence = 0x7E037000;
        }
      }
    }
    snapshot = CopySending();
  }
  switch (defence) {
    case 0x7E037001:
      upv2_1SpvTrace(kMmsTraceId, "Set MMS_IDLE with id %d twice", static_cast<int>(id));
      break;
    case 0x7E037002:
      upv2_1SpvTrace(kMmsTraceId, "Set MMS_SENDING_CANCELLING onto MMS_IDLE with %d", static_cast<int>(id));
      break;
    case 0x7E037000:
      upv2_1SpvTrace(kMmsTraceId, "Overflow Sending List");
      break;
    default:
      break;
  }
  if (defence != 0) din3_0GeneralDefense(kNonBlocking, defence);
  TraceSending(snapshot);
  return 1;
}

uint32_t mms3_113GetSendingMmsStatus(int32_t id) {
  ListLock lock;
  const MmsSendingEntry* e = id == kMmsFreeId ? nullptr : FindSending(id);
  return e != nullptr ? e->MmsStatus : MMS_IDLE;
}

uint8_t mms3_111GetNumSendWapSessionUse() {
  uint8_t n = 0;
  ListLock lock;
  for (const MmsSendingEntry& e : ga_SendingList)
    if (e.id != kMmsFreeId && (e.MmsStatus == MMS_SENDING || e.MmsStatus == MMS_SENDING_CANCELLING)) ++n;
  return n;
}

int32_t mms3_119GetMmsCancellingId(int32_t id) {
  for (const MmsSendingEntry& e : ga_SendingList)
    if (e.id == id && id != kMmsFreeId && e.MmsStatus == MMS_SENDING_CANCELLING) return id;
  return kMmsFreeId;
}

// ---- Retrieving list ---------------------------------------------------------

void mms3_12SetRetrievingList(int32_t id, int operation) {
  upv2_1SpvTrace(kMmsTraceId, "mms3_12SetRetrievingList(id=%ld, operation=%d)", static_cast<long>(id), operation);
  if (operation == 2) {
    if (id == kMmsFreeId) return;
    if (MmsRetrievingEntry* e = FindRetrieving(id)) {
      e->inProgress = 1;
    } else if (MmsRetrievingEntry* f = FindRetrieving(kMmsFreeId)) {
      f->id = id;
      f->inProgress = 1;
    } else {
      upv2_1SpvTrace(kMmsTraceId, "Overflow Receiving List");
      din3_0GeneralDefense(kNonBlocking, 0x7E030C00);
    }
  } else if (operation == 0) {
    if (MmsRetrievingEntry* e = id == kMmsFreeId ? nullptr : FindRetrieving(id)) {
      *e = MmsRetrievingEntry{kMmsFreeId, 0, 0, {}};
    } else {
      upv2_1SpvTrace(kMmsTraceId, "ID not found");
      din3_0GeneralDefense(kNonBlocking, 0x7E030C01);
    }
  } else {
    upv2_1SpvTrace(kMmsTraceId, ">>> All retrieving list free");
    for (MmsRetrievingEntry& e : ga_RetrievingList) e = MmsRetrievingEntry{kMmsFreeId, 0, 0, {}};
    ListLock lock;
    for (MmsReceivingEntry& e : ga_ReceivingList) FreeReceiving(e);
  }
}

uint8_t mms3_13GetRetrievingStatus() {
  for (const MmsRetrievingEntry& e : ga_RetrievingList)
    if (e.id != kMmsFreeId && e.inProgress == 1) return 1;
  return 0;
}

uint8_t mms3_74GetRetrievingStatusById(const MessageHeader* header) {
  if (gv_MmsMsgBoxLocation != kMmsBoxInbox || header == nullptr) return 0;
  uint8_t answer = 0;
  for (const MmsReceivingEntry& e : ga_ReceivingList) {
    if (e.id != header->id || e.id == kMmsFreeId) continue;
    uint32_t defence = 0;
    const uint32_t status = e.MmsStatus;
    if (header->retrieved == 0) {
      answer = 1;
      if (status == MMS_NOTI_RESP_IND_IMMEDIATE || status == MMS_NOTI_RESP_IND_DEFERRED) {
        if (header->pendingAck == 0) defence = 0x7E034A01;
      } else if (status != MMS_NOTI_IND_RECEIVED_IMMEDIATE && status != MMS_NOTI_IND_RECEIVED_DEFERRED &&
                 status != MMS_RETRIEVING_IMMEDIATE && status != MMS_RETRIEVING_DEFERRED && status != MMS_ACK_IND) {
        defence = 0x7E034A03;
      }
    } else if (status == MMS_IDLE) {
      answer = header->pendingAck != 0 ? 1 : 0;
      if (answer == 1) defence = 0x7E034A01;
    } else if (status == MMS_NOTI_RESP_IND_IMMEDIATE || status == MMS_ACK_IND) {
      answer = 1;
      if (header->pendingAck == 0) defence = 0x7E034A00;
    } else {
      answer = 1;
      defence = 0x7E034A02;
    }
    if (defence == 0x7E034A01) upv2_1SpvTrace(kMmsTraceId, "Invalid or Broken Message");
    if (defence == 0x7E034A02 || defence == 0x7E034A03) upv2_1SpvTrace(kMmsTraceId, "Illegal state");
    if (defence != 0) din3_0GeneralDefense(kNonBlocking, defence);
  }
  return answer;
}

void mms3_77RetrievingAllMessagesCancel() {
  for (MmsReceivingEntry& e : ga_ReceivingList) {
    if (e.id == 0 || e.id == kMmsFreeId || !IsSessionStatus(e.MmsStatus)) continue;
    upv2_1SpvTrace(kMmsTraceId, "Cancel of message id : 0x%x", static_cast<unsigned>(e.id));
    const int32_t id = e.id;
    gs_MmsContext.s_MMIEventHandle.v_MessageId = static_cast<uint32_t>(id);
    e.MmsStatus = MMS_IDLE;
    if (MmsRetrievingEntry* r = FindRetrieving(id)) r->inProgress = 0;
    mms2_43MapiMmsctrTMGetMessageCancelReq();
  }
}

void mms3_78SendingAllMessagesCancel() {
  if (mms3_111GetNumSendWapSessionUse() == 0) return;
  for (MmsSendingEntry& e : ga_SendingList) {
    if (e.MmsStatus == MMS_IDLE || e.id == 0 || e.id == kMmsFreeId) continue;
    upv2_1SpvTrace(kMmsTraceId, "Cancel of message id : 0x%x", static_cast<unsigned>(e.id));
    e.MmsStatus = MMS_IDLE;
    gs_MmsContext.s_MMIEventHandle.v_MessageId = static_cast<uint32_t>(e.id);
    mms2_44MapiMmsctrTMSendMessageCancelReq();
  }
}

uint8_t mms3_84CheckOnTransaction() {
  const uint32_t mode = gs_MmsContext.v_EditorMode;
  if (mode == kMmsModeSending || mode == kMmsModeRetrieving) return 1;
  return (mms3_111GetNumSendWapSessionUse() != 0 || mms3_110GetNumRetrieveWapSessionUse() != 0) ? 1 : 0;
}

// ---- Mailbox message status ----------------------------------------------------

namespace {

struct MailboxRow {
  uint32_t status;
  uint8_t pendingAck;
  uint8_t retrieved;
  uint32_t retrievalType;
};
// In the order they are tried.
constexpr MailboxRow kMailboxRows[] = {
    {kMmsDeferredNotiAckFail, 1, 0, 2},           {kMmsDeferredDownloadFailOrNotiArrived, 0, 0, 2},
    {kMmsDeferredDownloadAckFailOrSuccess, 0, 1, 2}, {kMmsImmediateDownloadFail, 1, 0, 1},
    {kMmsImmediateAckFail, 1, 1, 1},              {kMmsThirdTypeNotPending, 0, 0, 3},
    {kMmsThirdTypePending, 1, 0, 3},
};

uint8_t MatchesRow(uint32_t status) {
  const MessageHeader* h = Selected();
  if (h == nullptr) return 0;
  for (const MailboxRow& r : kMailboxRows)
    if (r.status == status)
      return (h->pendingAck == r.pendingAck && h->retrieved == r.retrieved && h->retrievalCondition == r.retrievalType)
                 ? 1
                 : 0;
  return 0;
}

}  // namespace

uint32_t mms3_MailboxStatusOf(uint8_t pendingAck, uint8_t retrieved, uint32_t retrievalType) {
  for (const MailboxRow& r : kMailboxRows)
    if (pendingAck == r.pendingAck && retrieved == r.retrieved && retrievalType == r.retrievalType) return r.status;
  return retrieved == 1 ? kMmsRetrieved : kMmsIllegal;
}

uint32_t mms3_107CheckMessageStatusInMailBox() {
  const MessageHeader* h = Selected();
  uint32_t status = kMmsIllegal;
  if (h != nullptr) status = mms3_MailboxStatusOf(h->pendingAck, h->retrieved, h->retrievalCondition);
  if (status == kMmsIllegal) {
    upv2_1SpvTrace(kMmsTraceId, "Illegal IF_MMS_CHECK_RETRIEVED");
    din3_0GeneralDefense(kNonBlocking, 0x7E036B00);
  }
  upv2_1SpvTrace(kMmsTraceId, "v_msgStatus=%d", static_cast<int>(status));
  return status;
}

uint8_t mms3_102CheckDeferredNotiAckFail() { return MatchesRow(kMmsDeferredNotiAckFail); }
uint8_t mms3_103CheckDeferredDownloadFailOrNotiArrived() { return MatchesRow(kMmsDeferredDownloadFailOrNotiArrived); }
uint8_t mms3_104CheckDeferredDownloadAckFailOrSuccess() { return MatchesRow(kMmsDeferredDownloadAckFailOrSuccess); }
uint8_t mms3_105CheckImmediateDownloadFail() { return MatchesRow(kMmsImmediateDownloadFail); }
uint8_t mms3_106CheckImmediateAckFail() { return MatchesRow(kMmsImmediateAckFail); }

// ---- Headers ---------------------------------------------------------------------

namespace {
void NoRelease(void*) {}
constexpr uint32_t kNewMessageType = 4;
constexpr uint32_t kOutbox = 2;
constexpr uint32_t kClassPersonal = 128;
constexpr uint32_t kClassAuto = 131;
constexpr uint32_t kPriorityNormal = 129;
constexpr uint32_t kAbsoluteDate = 2;
}  // namespace

void mms3_3GetCurrentTime(EngineDateTime* date) {
  if (date != nullptr) mms_DeviceOps().DeviceMMSGetTime(date);
}

void mms3_4SetExpiryTime(EngineDateTime* date) {
  if (date != nullptr) mms_DeviceOps().DeviceConfigMmsExpiryTime(date);
}

uint8_t mms3_81CheckPhotoUploadNumber(const char* text) { return text != nullptr && text[0] != 0 ? 1 : 0; }

void mms3_2InitMessageFields(MessageHeader* header) {
  if (header == nullptr) return;
  header->release = &NoRelease;
  header->id = -1;
  header->type = kNewMessageType;
  mms3_3GetCurrentTime(&header->date);
  header->date.kind = kAbsoluteDate;
  header->folder = kOutbox;
  MmsHeaderPart& m = header->part.mms;
  m.messageClass = gs_MmsContext.v_EditorMode == kMmsModeReadReply ? kClassAuto : kClassPersonal;
  m.mmsVersion = 1;
  m.expiry.kind = kAbsoluteDate;
  mms3_4SetExpiryTime(&m.expiry);
  m.expiry.kind = kAbsoluteDate;
  m.secondDate = header->date;
  m.priority = kPriorityNormal;
}

void mms3_17FreeMessageHeaderList(uint8_t management) {
  MessageHeaderList** list = management == 0   ? &gs_MmsContext.p_MessageHeaderList
                             : management == 1 ? &gs_MmsContext.p_MsgBoxHeaderList
                                               : nullptr;
  if (management == 1) mms3_16FreeSortingMessageHeaderList();
  if (list == nullptr || *list == nullptr) return;
  MessageHeaderList* l = *list;
  *list = nullptr;
  if (l->release != nullptr) l->release(l);
}

int mms3_201StriCmp(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return 2;
  for (;; ++a, ++b) {
    const int x = std::tolower(static_cast<unsigned char>(*a));
    const int y = std::tolower(static_cast<unsigned char>(*b));
    if (x != y) return x - y;
    if (x == 0) return 0;
  }
}

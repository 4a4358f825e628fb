// SMPB's process: the two instances, the start-up scan of the ten contact
// folders, the list status and services answers, and the reads and
// deletes of contacts through SPA. One request is served at a time; the
// busy states save the others.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>

#include "handset_app/PROT/spv/mea/mea_messages.h"
#include "handset_app/PROT/spv/spa/spa_messages.h"
#include "handset_app/PROT/spv/upv/upv.h"
#include "handset_app/PROT/spv/upv/upv_msg.h"
#include "handset_app/SMP/smpb/smpb_process.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/trace/trace.h"
#include "platform/fs/root_fs.h"

namespace {

constexpr uint8_t kPid = PID_SMPB;
constexpr auto kResult = kRtkFromHandler;

struct Server {
  UpvOrigin origin;
  SmbReadReq read;
  SmbDeleteReq del;
  SmbSaveReq save;
  uint8_t file[kSmbFileMaxSize];
  uint16_t file_length = 0;
  uint16_t luid = kSmbNone;
  bool create = false;
  uint16_t line = kSmbNone;
  uint16_t position = 0;  // 0-based position in the order index
  bool shut_down = false;
  uint16_t highest_luid = 0;
};
Server g;

void Trace(const char* name) { upv2_0SpvTrace("\tFunction SMPB called : %s", name); }

template <typename T>
T* New() {
  auto* m = static_cast<T*>(RtkGetMemory(sizeof(T)));
  if (m != nullptr) std::memset(reinterpret_cast<uint8_t*>(m) + sizeof(RtkMessage), 0, sizeof(T) - sizeof(RtkMessage));
  return m;
}
void Send(uint8_t instance, uint8_t pid, RtkMessageId id, void* block) {
  if (block != nullptr) Rtk05_2SendMsgToProcess(RtkAddress(0, kPid), RtkAddress(instance, pid), id, block);
}
void Answer(RtkMessageId id, void* block) {
  Send(static_cast<uint8_t>(g.origin.sender_instance >> 4), g.origin.sender_pid, id, block);
}
const RtkTransition* ConfirmShutDown() {
  Send(0, PID_MEA, MAPI_MEA_SHUT_DOWN_APPLI_CNF, New<RtkMessage>());
  return s_smb_End;
}

// ---- Start-up ------------------------------------------------------------------

void ScanFolder(unsigned folder) {
  const std::string path = smb_FolderPath(folder);
  const int fd = plat::fs::OpenDir(path);
  if (fd < 0) return;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return;
  }
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    std::string text;
    if (plat::fs::ReadFile(path + e->d_name, &text, kSmbFileMaxSize + 1) < 0) continue;
    const auto* data = reinterpret_cast<const uint8_t*>(text.data());
    std::lock_guard<std::mutex> lock(smb_TableLock);
    if (smb0_3FileInitialisation(data, text.size()) && text.size() >= 6) {
      const uint16_t luid = static_cast<uint16_t>(data[4] << 8 | data[5]);
      if (luid > g.highest_luid && luid != kSmbNone) g.highest_luid = luid;
    }
  }
  closedir(dir);
}

const RtkTransition* smb1_SimCardInd(RtkReceived*) {
  Trace("smb1_SimCardInd");
  auto* q = static_cast<uint8_t*>(RtkGetMemory(12));
  if (q != nullptr) std::memset(q + 8, 0, 4);
  Send(1, kPid, MOBI_FMM_MGF_INIT_REQ, q);
  return nullptr;
}
// Instance 1: the ten folders, then the end of the scan to instance 0.
const RtkTransition* smb1_FolderScan(RtkReceived*) {
  Trace("smb1_FolderScan");
  for (unsigned k = 0; k < kSmbFolders; ++k) ScanFolder(k);
  Rtk05_2SendMsgToProcess(RtkAddress(1, kPid), RtkAddress(0, kPid), MOBI_FMM_MGF_INIT_CNF, New<RtkMessage>());
  return s_smb_ScanDone;
}

void FillListStatus(uint16_t mask, SmbListStatusCnf* c) {
  const uint8_t list = mask == kSmbMaskOwn ? kSmbListOwn : kSmbListContacts;
  c->mask = mask;
  c->count = v_smb_ListStatus[list].count;
  c->ucs2_count = v_smb_ListStatus[list].ucs2_count;
  c->manual = gv_Total_Man_Added;
}
void FillServices(SmbServicesCnf* c) {
  c->five = 5;
  const uint8_t lists[6] = {0, 0, 1, 1, 2, 2};
  for (int i = 0; i < 6; ++i) c->services[i] = v_smb_ListStatus[lists[i]].status == kSmbStatusAvailable ? 2 : 33;
}

const RtkTransition* smb1_ScanEnd(RtkReceived*) {
  Trace("smb1_ScanEnd");
  {
    std::lock_guard<std::mutex> lock(smb_TableLock);
    smb2_SortOrderIndex();
    for (SmbListStatus& s : v_smb_ListStatus) s.status = kSmbStatusAvailable;
  }
  if (g.shut_down) return ConfirmShutDown();
  auto* s = New<SmbServicesCnf>();
  if (s != nullptr) FillServices(s);
  Send(0, PID_MMI, MAPI_SMPB_SERVICES_IND, s);
  auto* l = New<SmbListStatusCnf>();
  if (l != nullptr) FillListStatus(kSmbMaskContacts, l);
  Send(0, PID_MMI, MAPI_SMPB_LIST_STATUS_IND, l);
  return s_smb_Idle;
}
const RtkTransition* smb1_ShutDownReq(RtkReceived*) {
  Trace("smb1_ShutDownReq");
  g.shut_down = true;
  const RtkTransition* state = nullptr;
  Rtk05_9GetActiveProcessState(kPid, &state);
  if (state == s_smb_Idle) return ConfirmShutDown();
  return nullptr;
}

// ---- Requests ------------------------------------------------------------------

const RtkTransition* smb1_ServicesReq(RtkReceived* r) {
  upv0_30StoreRcvMsg(r, &g.origin);
  auto* c = New<SmbServicesCnf>();
  if (c != nullptr) FillServices(c);
  Answer(MAPI_SMPB_SERVICES_CNF, c);
  return nullptr;
}
const RtkTransition* smb1_ListStatusReq(RtkReceived* r) {
  upv0_30StoreRcvMsg(r, &g.origin);
  SmbListStatusReq q{};
  std::memcpy(&q, r->message, r->message->length < sizeof q ? r->message->length : sizeof q);
  if (q.mask != kSmbMaskContacts && q.mask != kSmbMaskOwn) {
    auto* e = New<SmbListStatusErr>();
    if (e != nullptr) e->mask = q.mask, e->error_class = kSmbErrorClass, e->cause = kSmbCauseMask;
    Answer(MAPI_SMPB_LIST_STATUS_ERR, e);
    return nullptr;
  }
  auto* c = New<SmbListStatusCnf>();
  if (c != nullptr) {
    std::lock_guard<std::mutex> lock(smb_TableLock);
    FillListStatus(q.mask, c);
  }
  Answer(MAPI_SMPB_LIST_STATUS_CNF, c);
  return nullptr;
}

// The line of a request: a 1-based position, or a LUID in mode 10.
uint16_t FindLine(uint16_t mask, uint16_t position, uint8_t mode, uint16_t* at) {
  if (mask == kSmbMaskOwn) {
    *at = 0;
    return v_smb_OwnCardIndex;
  }
  const uint16_t count = v_smb_ListStatus[kSmbListContacts].count;
  if (mode == kSmbModeByLuid) {
    for (uint16_t i = 0; i < count && i < kSmbIndexSize; ++i) {
      SpctLine* l = nullptr;
      if (smc0_3ReadSPCTbyIndex(v_smb_SMPBIT[i], &l) == kSpctOk && l->luid == position) {
        *at = i;
        return v_smb_SMPBIT[i];
      }
    }
    return kSmbNone;
  }
  if (position == 0 || position > count) return kSmbNone;
  *at = static_cast<uint16_t>(position - 1);
  return v_smb_SMPBIT[position - 1];
}
// The LUID and file length of a line.
bool LineFile(uint16_t line, uint16_t* luid, uint16_t* length) {
  SpctLine* l = nullptr;
  if (smc0_3ReadSPCTbyIndex(line, &l) != kSpctOk) return false;
  *luid = l->luid, *length = l->key2;
  return true;
}

const RtkTransition* ReadFails(uint8_t cause) {
  auto* e = New<SmbReadErr>();
  if (e != nullptr) {
    e->mask = g.read.mask, e->position = g.read.position;
    std::memcpy(e->text, g.read.text, sizeof e->text);
    e->error_class = kSmbErrorClass, e->cause = cause, e->mode = g.read.mode;
  }
  Answer(MAPI_SMPB_READ_ERR, e);
  if (g.shut_down) return ConfirmShutDown();
  return s_smb_Idle;
}
const RtkTransition* smb1_ReadReq(RtkReceived* r) {
  Trace("smb1_ReadReq");
  upv0_30StoreRcvMsg(r, &g.origin);
  std::memset(&g.read, 0, sizeof g.read);
  std::memcpy(&g.read, r->message, r->message->length < sizeof g.read ? r->message->length : sizeof g.read);
  if (g.read.mask != kSmbMaskContacts && g.read.mask != kSmbMaskOwn) return ReadFails(kSmbCauseMask);
  if (g.read.mode != kSmbModeByPosition && g.read.mode != kSmbModeByLuid) return ReadFails(kSmbCauseNotFound);
  uint16_t luid = 0, length = 0;
  {
    std::lock_guard<std::mutex> lock(smb_TableLock);
    g.line = FindLine(g.read.mask, g.read.position, g.read.mode, &g.position);
    if (g.line == kSmbNone || !LineFile(g.line, &luid, &length)) return ReadFails(kSmbCauseNotFound);
  }
  auto* q = New<SpaReadReq>();
  if (q == nullptr) return ReadFails(kSmbCauseFile);
  smb4_301GenerateFileName(luid);
  std::memcpy(q->name, smb_CurrentFileName(), 22);
  q->size = length;
  q->application = smb_Volume(luid);
  q->kind = kSpaKindDirectory;
  Send(0, PID_SPA, MAPI_SPA_READ_REQ, q);
  return s_smb_Read;
}
const RtkTransition* smb1_ReadCnf(RtkReceived* r) {
  auto* c = reinterpret_cast<SpaReadCnf*>(r->message);
  SmartRecord record;
  const bool ok = c->data != nullptr && smb2_13EncodingFmmToMapi(c->data, c->length, &record) == kSmbEncoded;
  if (c->data != nullptr) RtkReleaseMemory(c->data);
  c->data = nullptr;
  if (g.shut_down) return ReadFails(kSmbCauseShutDown);
  if (!ok) return ReadFails(kSmbCauseFile);
  auto* a = New<SmbReadCnf>();
  if (a != nullptr) {
    a->record = record;
    a->mask = g.read.mask, a->position = g.read.position;
    a->found = static_cast<uint16_t>(g.position + 1);
    a->list = g.read.mask, a->mode = g.read.mode;
    std::memcpy(a->text, g.read.text, sizeof a->text);
  }
  Answer(MAPI_SMPB_READ_CNF, a);
  return s_smb_Idle;
}
const RtkTransition* smb1_ReadErr(RtkReceived*) {
  return ReadFails(g.shut_down ? kSmbCauseShutDown : kSmbCauseFile);
}

const RtkTransition* DeleteFails(uint8_t cause) {
  auto* e = New<SmbDeleteErr>();
  if (e != nullptr) {
    e->mask = g.del.mask, e->position = g.del.position;
    e->error_class = kSmbErrorClass, e->cause = cause, e->mode = g.del.mode;
  }
  Answer(MAPI_SMPB_DELETE_ERR, e);
  if (g.shut_down) return ConfirmShutDown();
  return s_smb_Idle;
}
const RtkTransition* smb1_DeleteReq(RtkReceived* r) {
  Trace("smb1_DeleteReq");
  upv0_30StoreRcvMsg(r, &g.origin);
  std::memset(&g.del, 0, sizeof g.del);
  std::memcpy(&g.del, r->message, r->message->length < sizeof g.del ? r->message->length : sizeof g.del);
  if (g.del.mask != kSmbMaskContacts && g.del.mask != kSmbMaskOwn) return DeleteFails(kSmbCauseMask);
  uint16_t luid = 0, length = 0;
  {
    std::lock_guard<std::mutex> lock(smb_TableLock);
    g.line = FindLine(g.del.mask, g.del.position, g.del.mode, &g.position);
    if (g.line == kSmbNone || !LineFile(g.line, &luid, &length)) return DeleteFails(kSmbCauseNotFound);
  }
  auto* q = New<SpaFileReq>();
  if (q == nullptr) return DeleteFails(kSmbCauseFile);
  smb4_301GenerateFileName(luid);
  std::memcpy(q->name, smb_CurrentFileName(), 22);
  q->application = smb_Volume(luid);
  q->kind = kSpaKindDirectory;
  Send(0, PID_SPA, MAPI_SPA_DELETE_REQ, q);
  return s_smb_Delete;
}
const RtkTransition* smb1_DeleteCnf(RtkReceived*) {
  {
    std::lock_guard<std::mutex> lock(smb_TableLock);
    if (g.line == v_smb_OwnCardIndex) {
      v_smb_OwnCardIndex = kSmbNone;
      v_smb_ListStatus[kSmbListOwn] = SmbListStatus{0, 0, kSmbStatusAvailable};
    } else {
      SpctLine* l = nullptr;
      if (smc0_3ReadSPCTbyIndex(g.line, &l) == kSpctOk) {
        const uint8_t flags = l->data[kSmbLineFlags - 4];
        if (flags & (kSmbFlagNameWide | kSmbFlagFirstNameWide | kSmbFlagExtensionWide))
          --v_smb_ListStatus[kSmbListContacts].ucs2_count;
        if ((flags & kSmbFlagManual) && gv_Total_Man_Added > 0) --gv_Total_Man_Added;
      }
      smb2_2DelSMPBITIndex(g.position);
      --v_smb_ListStatus[kSmbListContacts].count;
    }
    smc0_5DeleteSPCT(g.line);
  }
  auto* c = New<SmbDeleteCnf>();
  if (c != nullptr) c->mask = g.del.mask, c->position = g.del.position, c->mode = g.del.mode;
  Answer(MAPI_SMPB_DELETE_CNF, c);
  if (g.shut_down) return ConfirmShutDown();
  auto* l = New<SmbListStatusCnf>();
  if (l != nullptr) {
    std::lock_guard<std::mutex> lock(smb_TableLock);
    FillListStatus(g.del.mask, l);
  }
  Send(0, PID_MMI, MAPI_SMPB_LIST_STATUS_IND, l);
  return s_smb_Idle;
}
const RtkTransition* smb1_DeleteErr(RtkReceived*) {
  return DeleteFails(g.shut_down ? kSmbCauseShutDown : kSmbCauseFile);
}
// ---- Saves ----------------------------------------------------------------------

const RtkTransition* SaveFails(uint8_t cause) {
  auto* e = New<SmbSaveErr>();
  if (e != nullptr) {
    e->mask = g.save.mask, e->position = g.save.position;
    e->error_class = kSmbErrorClass, e->cause = cause, e->mode = g.save.mode;
  }
  Answer(MAPI_SMPB_SAVE_ERR, e);
  if (g.shut_down) return ConfirmShutDown();
  return s_smb_Idle;
}
// An even LUID that no line of the table uses.
uint16_t NewContactLuid() {
  for (int tries = 0; tries < 0x8000; ++tries) {
    const uint16_t luid = smp_NextRecordId(0, 0);
    SpctLine* l = nullptr;
    uint16_t at = 0;
    if (luid != kSmbOwnCardLuid && luid != kSmbNone && smc0_2ReadSPCTbyLUID(luid, &l, &at) != kSpctOk) return luid;
  }
  return kSmbNone;
}
uint8_t WideFlags(const SpctLine& line) {
  return line.data[kSmbLineFlags - 4] & (kSmbFlagNameWide | kSmbFlagFirstNameWide | kSmbFlagExtensionWide);
}
const RtkTransition* smb1_SaveReq(RtkReceived* r) {
  Trace("smb1_SaveReq");
  upv0_30StoreRcvMsg(r, &g.origin);
  std::memset(&g.save, 0, sizeof g.save);
  if (r->message->length < sizeof g.save) return SaveFails(kSmbCauseMask);
  std::memcpy(&g.save, r->message, sizeof g.save);
  if (g.save.mask != kSmbMaskContacts && g.save.mask != kSmbMaskOwn) return SaveFails(kSmbCauseMask);
  {
    std::lock_guard<std::mutex> lock(smb_TableLock);
    g.line = kSmbNone;
    if (g.save.mask == kSmbMaskOwn) {
      g.line = v_smb_OwnCardIndex;
      g.luid = kSmbOwnCardLuid;
    } else if (g.save.position == 0 && g.save.mode == kSmbModeByPosition) {
      if (v_smb_ListStatus[kSmbListContacts].count >= kSmbListMax) return SaveFails(kSmbCauseFile);
      if (smc0_6GetNBFR() == 0) return SaveFails(kSmbCauseNoLine);
      g.luid = NewContactLuid();
      if (g.luid == kSmbNone) return SaveFails(kSmbCauseNoLine);
    } else {
      uint16_t length = 0;
      g.line = FindLine(g.save.mask, g.save.position, g.save.mode, &g.position);
      if (g.line == kSmbNone || !LineFile(g.line, &g.luid, &length)) return SaveFails(kSmbCauseNotFound);
    }
  }
  g.create = g.line == kSmbNone;
  if (smb0_EncodingMapiToFmm(&g.save.record, &g.file_length, g.file, g.luid) != kSmbEncoded)
    return SaveFails(kSmbCauseMask);
  smb4_301GenerateFileName(g.luid);
  if (g.create) {
    auto* q = New<SpaCreateReq>();
    if (q == nullptr) return SaveFails(kSmbCauseFile);
    q->pieces[0].address = g.file, q->pieces[0].length = g.file_length, q->piece_count = 1;
    std::memcpy(q->name, smb_CurrentFileName(), 22);
    q->application = smb_Volume(g.luid), q->kind = kSpaKindDirectory;
    Send(0, PID_SPA, MAPI_SPA_CREATE_REQ, q);
  } else {
    auto* q = New<SpaModifyReq>();
    if (q == nullptr) return SaveFails(kSmbCauseFile);
    q->pieces[0].address = g.file, q->pieces[0].length = g.file_length, q->piece_count = 1;
    std::memcpy(q->name, smb_CurrentFileName(), 22);
    q->application = smb_Volume(g.luid), q->kind = kSpaKindDirectory;
    Send(0, PID_SPA, MAPI_SPA_MODIFY_REQ, q);
  }
  return s_smb_Save;
}
const RtkTransition* smb1_SaveCnf(RtkReceived*) {
  Trace("smb1_SaveCnf");
  SmartRecord record;
  if (smb2_13EncodingFmmToMapi(g.file, g.file_length, &record) != kSmbEncoded) return SaveFails(kSmbCauseFile);
  SpctLine line;
  smb2_21ComputeSPCTLine(record, g.luid, g.file_length, &line);
  const bool own = g.luid == kSmbOwnCardLuid;
  const uint8_t list = own ? kSmbListOwn : kSmbListContacts;
  uint16_t position = 1;
  {
    std::lock_guard<std::mutex> lock(smb_TableLock);
    SmbListStatus& s = v_smb_ListStatus[list];
    if (g.create) {
      if (smc0_1CreateSPCT(&line, &g.line) != kSpctOk) return SaveFails(kSmbCauseNoLine);
      if (own) {
        v_smb_OwnCardIndex = g.line;
        s.count = 1;
      } else {
        if (smb2_1AddSMPBITIndex(g.line) != 255) {
          smc0_5DeleteSPCT(g.line);
          return SaveFails(kSmbCauseFile);
        }
        ++s.count;
      }
    } else {
      SpctLine* old = nullptr;
      if (smc0_3ReadSPCTbyIndex(g.line, &old) == kSpctOk) {
        if (WideFlags(*old) && s.ucs2_count > 0) --s.ucs2_count;
        if ((old->data[kSmbLineFlags - 4] & kSmbFlagManual) && gv_Total_Man_Added > 0) --gv_Total_Man_Added;
      }
      smc0_4UpdateSPCT(g.line, &line);
    }
    if (WideFlags(line)) ++s.ucs2_count;
    if (line.data[kSmbLineFlags - 4] & kSmbFlagManual) ++gv_Total_Man_Added;
    if (!own) {
      smb2_SortOrderIndex();
      for (uint16_t i = 0; i < s.count && i < kSmbIndexSize; ++i) {
        if (v_smb_SMPBIT[i] == g.line) position = static_cast<uint16_t>(i + 1);
      }
    }
  }
  auto* c = New<SmbSaveCnf>();
  if (c != nullptr) c->mask = g.save.mask, c->luid = g.luid, c->position = position, c->mode = g.save.mode;
  Answer(MAPI_SMPB_SAVE_CNF, c);
  if (g.shut_down) return ConfirmShutDown();
  auto* l = New<SmbListStatusCnf>();
  if (l != nullptr) {
    std::lock_guard<std::mutex> lock(smb_TableLock);
    FillListStatus(g.save.mask, l);
  }
  Send(0, PID_MMI, MAPI_SMPB_LIST_STATUS_IND, l);
  return s_smb_Idle;
}
const RtkTransition* smb1_SaveErr(RtkReceived* r) {
  if (g.shut_down) return SaveFails(kSmbCauseShutDown);
  return SaveFails(reinterpret_cast<SpaSaveErr*>(r->message)->error == kSpaErrFss105 ? kSmbCauseNoLine : kSmbCauseFile);
}

const RtkTransition* smb_Ignore(RtkReceived*) { return nullptr; }
const RtkTransition* smb_Unexpected(RtkReceived* r) {
  upv0_70UnexpectedEvent(kSmbModule, kPid, a_smb_StateList, r);
  return nullptr;
}

}  // namespace

#define SMB_BUSY_END RtkSaveRow(nullptr), RtkDefaultRow(smb_Unexpected, nullptr)
#define SMB_SHUT RtkRow(MAPI_MEA_SHUT_DOWN_APPLI_REQ, smb1_ShutDownReq, kResult)

const RtkTransition s_smb_Init[] = {
    RtkRow(APPI_ACC_SIM_CARD_IN_IND, smb1_SimCardInd, nullptr),
    RtkRow(APPI_ACC_SIM_CARD_OUT_IND, smb1_SimCardInd, nullptr),
    RtkRow(MOBI_FMM_MGF_INIT_REQ, smb1_FolderScan, kResult),
    RtkRow(MOBI_FMM_MGF_INIT_CNF, smb1_ScanEnd, kResult),
    RtkRow(MAPI_SMPB_SERVICES_REQ, smb1_ServicesReq, nullptr),
    SMB_SHUT, SMB_BUSY_END,
};
const RtkTransition s_smb_FolderScan[] = {SMB_BUSY_END};
const RtkTransition s_smb_ScanDone[] = {SMB_BUSY_END};
const RtkTransition s_smb_Idle[] = {
    RtkRow(MAPI_SMPB_SERVICES_REQ, smb1_ServicesReq, nullptr),
    RtkRow(MAPI_SMPB_LIST_STATUS_REQ, smb1_ListStatusReq, nullptr),
    RtkRow(MAPI_SMPB_READ_REQ, smb1_ReadReq, kResult),
    RtkRow(MAPI_SMPB_DELETE_REQ, smb1_DeleteReq, kResult),
    RtkRow(MAPI_SMPB_SAVE_REQ, smb1_SaveReq, kResult),
    SMB_SHUT,
    RtkRow(APPI_ACC_SIM_CARD_IN_IND, smb_Ignore, nullptr),
    RtkRow(APPI_ACC_SIM_CARD_OUT_IND, smb_Ignore, nullptr),
    RtkDefaultRow(smb_Unexpected, nullptr),
};
const RtkTransition s_smb_Read[] = {
    RtkRow(MAPI_SPA_READ_CNF, smb1_ReadCnf, kResult),
    RtkRow(MAPI_SPA_READ_ERR, smb1_ReadErr, kResult),
    SMB_SHUT, SMB_BUSY_END,
};
const RtkTransition s_smb_Delete[] = {
    RtkRow(MAPI_SPA_DELETE_CNF, smb1_DeleteCnf, kResult),
    RtkRow(MAPI_SPA_DELETE_ERR, smb1_DeleteErr, kResult),
    SMB_SHUT, SMB_BUSY_END,
};
const RtkTransition s_smb_Save[] = {
    RtkRow(MAPI_SPA_CREATE_CNF, smb1_SaveCnf, kResult),
    RtkRow(MAPI_SPA_CREATE_ERR, smb1_SaveErr, kResult),
    RtkRow(MAPI_SPA_MODIFY_CNF, smb1_SaveCnf, kResult),
    RtkRow(MAPI_SPA_MODIFY_ERR, smb1_SaveErr, kResult),
    SMB_SHUT, SMB_BUSY_END,
};
const RtkTransition s_smb_End[] = {SMB_BUSY_END};

const RtkTransition* const a_smb_StateList[] = {
    s_smb_Init, s_smb_FolderScan, s_smb_ScanDone, s_smb_Idle, s_smb_Read, s_smb_Delete, s_smb_Save, s_smb_End, nullptr,
};

uint16_t smb_Volume(uint16_t file_number) {
  return static_cast<uint16_t>(0x1001 + 0x100 * smb_FolderOf(file_number));
}

extern "C" void smb0_0InitInstance(void) {
  smb0_CompleteImport();
  upv0_4CreateInstance(kPid);
  g = Server{};
  {
    std::lock_guard<std::mutex> lock(smb_TableLock);
    smb0_1Initialization();
  }
  upv0_4CreateInstance(kPid);
}

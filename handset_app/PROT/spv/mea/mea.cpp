// The media manager's state machine.
#include "handset_app/PROT/spv/mea/mea.h"

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "handset_app/PROT/spv/upv/upv_msg.h"
#include "handset_app/files/fss.h"
#include "handset_app/rtk/rtk_timer.h"

namespace {

const char kVolume[] = "/data/app";
constexpr uint32_t kNotRegular = 0x4000;

enum class Walk : uint8_t { kNone, kDirectorySize, kApplicationSize, kMemoryStatus };

struct Level {
  std::string path;
  FssDirStream* stream = nullptr;
};

// The process's state, touched only by its handlers.
struct MeaData {
  UpvOrigin origin{};
  Walk walk = Walk::kNone;
  bool top_only = false;
  std::deque<Level> levels;  // the walk's open directories, the top first
  std::string name;          // the entry whose status is asked
  FssStatResult stat{};
  uint32_t top_bytes = 0, all_bytes = 0, files = 0;
  uint32_t sum = 0;          // application size: the slots done
  size_t slot = 0;           // application size and memory status: the slot walked
  uint8_t family = 0;
  bool detail = false;
  MeaDetailItem items[kMeaSlotCount]{};
  FssVolInfoResult volume{};
  size_t mkdir_step = 0;
  std::string dt_paths[kMeaSlotCount];
  uint8_t appli_sent = 0, appli_answered = 0;
  bool unfrozen = false;
  uint8_t error = 0;
};
MeaData g;

constexpr RtkMessageId Fss(uint8_t op, uint8_t kind) { return FssOpType(op, kind); }

const FssRequest* Answer(const RtkReceived* r) {
  size_t size = 0;
  if (r->kind != kRtkReceivedMessage || !RtkIsLiveBlock(r->message, &size) || size < sizeof(FssRequest)) {
    return nullptr;
  }
  return reinterpret_cast<const FssRequest*>(r->message);
}

// Bytes of the request that its length and its block both hold.
size_t Held(const RtkReceived* r) {
  size_t size = 0;
  if (r->kind != kRtkReceivedMessage || !RtkIsLiveBlock(r->message, &size)) return 0;
  return r->message->length < size ? r->message->length : size;
}

// Sends an answer to the origin of a request (by default, of the one held).
void Send(RtkMessageId id, void* block, const UpvOrigin& to = g.origin) {
  Rtk05_2SendMsgToProcess(RtkAddress(0, kMeaPid),
                          RtkAddress(static_cast<uint8_t>(to.sender_instance >> 4), to.sender_pid), id, block);
}

// A kernel block for an answer, its parameters cleared.
template <typename T>
T* NewAnswer() {
  auto* m = static_cast<T*>(RtkGetMemory(sizeof(T)));
  if (m == nullptr) return nullptr;
  const RtkMessage head = m->head;
  *m = T{};
  m->head = head;
  return m;
}

void SendErr(RtkMessageId req, uint8_t cause, uint8_t code, const UpvOrigin& to = g.origin) {
  auto* m = NewAnswer<MeaErrAnswer>();
  if (m == nullptr) return;
  m->cause = cause;
  m->code = code;
  Send(MeaErr(req), m, to);
}

void SendEmpty(RtkMessageId id) {
  void* m = RtkGetMemory(sizeof(RtkMessage));
  if (m != nullptr) Send(id, m);
}

const RtkTransition* Unexpected(RtkReceived* r) {
  upv0_70UnexpectedEvent(kMeaModule, kMeaPid, kMeaStates, r);
  return nullptr;
}

// ---- Start-up -----------------------------------------------------------

const RtkTransition* MakeNextDirectory() {
  while (g.mkdir_step < 2 * kMeaSlotCount) {
    const size_t slot = g.mkdir_step / 2;
    const bool dt = g.mkdir_step % 2 == 1;
    ++g.mkdir_step;
    const char* dir = kMeaApplications[slot].directory;
    if (dir == nullptr) continue;
    if (dt) {
      g.dt_paths[slot] = std::string(dir) + "/dt";
      FsMkDirReq(0, g.dt_paths[slot].c_str(), 0775);
    } else {
      FsMkDirReq(0, dir, 0775);
    }
    return nullptr;
  }
  return s_mea_Ready;
}

const RtkTransition* OnInitInd(RtkReceived* r) {
  void* rsp = RtkGetMemory(sizeof(RtkMessage));
  if (rsp != nullptr) {
    Rtk05_2SendMsgToProcess(RtkAddress(0, kMeaPid), r->message->tx, MOBI_ENV_MEA_INIT_RSP, rsp);
  }
  void* cont = RtkGetMemory(sizeof(RtkMessage));
  if (cont != nullptr) {
    Rtk05_2SendMsgToProcess(RtkAddress(0, kMeaPid), RtkAddress(0, kMeaPid), MEA_CONTINUE_INIT_IND, cont);
  }
  return nullptr;
}

const RtkTransition* OnContinueInit(RtkReceived*) {
  FsGetVolInfoReq(kVolume, &g.volume);
  return nullptr;
}

const RtkTransition* OnStartVolInfo(RtkReceived*) {
  if (g.volume.valid == 0) {
    FsFormatVolReq(0, kVolume);
    return nullptr;
  }
  g.mkdir_step = 0;
  return MakeNextDirectory();
}

const RtkTransition* OnStartFormatted(RtkReceived*) {
  g.mkdir_step = 0;
  return MakeNextDirectory();
}

const RtkTransition* OnMkDirAnswer(RtkReceived*) { return MakeNextDirectory(); }

// ---- Answers served in place -------------------------------------------

// Answered at once, also while a request is held: its origin stays.
const RtkTransition* OnApplicationPath(RtkReceived* r) {
  UpvOrigin from;
  upv0_30StoreRcvMsg(r, &from);
  const char* path = nullptr;
  if (Held(r) >= sizeof(MeaApplicationIdReq)) {
    path = mea_ApplicationPath(reinterpret_cast<const MeaApplicationIdReq*>(r->message)->application_id);
  }
  if (path == nullptr) {
    SendErr(MAPI_MEA_GET_APPLICATION_PATH_REQ, 0, 1, from);
    return nullptr;
  }
  auto* m = static_cast<MeaPathCnf*>(RtkGetMemory(sizeof(MeaPathCnf)));
  if (m == nullptr) return nullptr;
  m->path = nullptr;
  upv0_20CopyString(reinterpret_cast<void**>(&m->path), path);
  if (m->path == nullptr) {
    RtkReleaseMemory(m);
    SendErr(MAPI_MEA_GET_APPLICATION_PATH_REQ, 0, 1, from);
    return nullptr;
  }
  Send(MeaCnf(MAPI_MEA_GET_APPLICATION_PATH_REQ), m, from);
  return nullptr;
}

const RtkTransition* OnContentTypes(RtkReceived* r) {
  UpvOrigin from;
  upv0_30StoreRcvMsg(r, &from);
  const size_t length = mea_ContentTypeList(nullptr, 0);
  const size_t size = offsetof(MeaContentTypeCnf, list) + length;
  auto* m = static_cast<MeaContentTypeCnf*>(RtkGetMemory(static_cast<uint16_t>(size)));
  if (m == nullptr) return nullptr;
  m->length = static_cast<uint32_t>(mea_ContentTypeList(m->list, length));
  Send(MeaCnf(MAPI_MEA_GET_ALL_CONTENT_TYPE_REQ), m, from);
  return nullptr;
}

// ---- Directory walks ------------------------------------------------------

RtkMessageId WalkRequest() {
  switch (g.walk) {
    case Walk::kDirectorySize: return MAPI_MEA_GET_DIRECTORY_SIZE_REQ;
    case Walk::kApplicationSize: return MAPI_MEA_GET_APPLICATION_SIZE_REQ;
    default: return MAPI_MEA_GET_GLOBAL_MEMORY_STATUS_REQ;
  }
}

void OpenLevel(std::string path) {
  g.levels.push_back(Level{std::move(path), nullptr});
  FsOpenDirReq(g.levels.back().path.c_str());
}

void StartWalk(const char* path) {
  g.levels.clear();
  g.top_bytes = g.all_bytes = g.files = 0;
  OpenLevel(path);
}

// Closes the directories still open, without answers.
void CloseLevels() {
  for (const Level& l : g.levels) {
    if (l.stream != nullptr) FsCloseDirReq(1, l.stream);
  }
}

const RtkTransition* FailWalk(uint8_t step) {
  CloseLevels();
  g.levels.clear();
  SendErr(WalkRequest(), 1, step);
  g.walk = Walk::kNone;
  return s_mea_Ready;
}

// Next slot of a memory-status or application-size walk; a slot with no
// directory gives an empty item.
const RtkTransition* NextSlot();

const RtkTransition* SendMemoryStatus() {
  auto* m = NewAnswer<MeaMemoryStatusCnf>();
  if (m == nullptr) return s_mea_Ready;
  m->free_bytes = m->free_bytes2 = g.volume.free_bytes;
  if (g.detail) {
    m->items = kMeaSlotCount;
    m->used_bytes = g.volume.total_bytes - g.volume.free_bytes;
    auto* detail = static_cast<MeaDetailItem*>(RtkGetDynMemory(sizeof g.items));
    if (detail == nullptr) {
      RtkReleaseMemory(m);
      SendErr(MAPI_MEA_GET_GLOBAL_MEMORY_STATUS_REQ, 1, kMeaStepVolume);
      return s_mea_Ready;
    }
    memcpy(detail, g.items, sizeof g.items);
    for (const MeaDetailItem& i : g.items) m->detail_bytes += i.bytes;
    m->detail = detail;
  } else {
    m->used_bytes = g.volume.total_bytes;
  }
  Send(MeaCnf(MAPI_MEA_GET_GLOBAL_MEMORY_STATUS_REQ), m);
  g.walk = Walk::kNone;
  return s_mea_Ready;
}

const RtkTransition* FinishTop() {
  g.levels.clear();
  if (g.walk == Walk::kDirectorySize) {
    auto* m = static_cast<MeaDirectorySizeCnf*>(RtkGetMemory(sizeof(MeaDirectorySizeCnf)));
    if (m != nullptr) {
      m->top_bytes = g.top_bytes;
      m->all_bytes = g.all_bytes;
      Send(MeaCnf(MAPI_MEA_GET_DIRECTORY_SIZE_REQ), m);
    }
    g.walk = Walk::kNone;
    return s_mea_Ready;
  }
  if (g.walk == Walk::kApplicationSize) {
    g.sum += g.all_bytes;
  } else {
    g.items[g.slot].bytes = g.all_bytes;
    g.items[g.slot].files = static_cast<uint16_t>(g.files);
  }
  ++g.slot;
  return NextSlot();
}

const RtkTransition* NextSlot() {
  for (; g.slot < kMeaSlotCount; ++g.slot) {
    const MeaApplication& a = kMeaApplications[g.slot];
    if (g.walk == Walk::kMemoryStatus) {
      g.items[g.slot].application_id = a.application_id;
      if (a.directory == nullptr) continue;
    } else if (a.directory == nullptr || (a.application_id >> 8) != g.family) {
      continue;
    }
    StartWalk(a.directory);
    return nullptr;
  }
  if (g.walk == Walk::kMemoryStatus) return SendMemoryStatus();
  auto* m = static_cast<MeaDirectorySizeCnf*>(RtkGetMemory(sizeof(MeaDirectorySizeCnf)));
  if (m != nullptr) {
    m->top_bytes = g.sum;
    Send(MeaCnf(MAPI_MEA_GET_APPLICATION_SIZE_REQ), m);
  }
  g.walk = Walk::kNone;
  return s_mea_Ready;
}

const RtkTransition* OnDirectorySize(RtkReceived* r) {
  upv0_30StoreRcvMsg(r, &g.origin);
  const auto* q = reinterpret_cast<const MeaDirectorySizeReq*>(r->message);
  const size_t held = Held(r);
  const char* path = held >= offsetof(MeaDirectorySizeReq, path) + sizeof q->path ? q->path : nullptr;
  if (path == nullptr || path[0] == '\0') {
    SendErr(MAPI_MEA_GET_DIRECTORY_SIZE_REQ, 0, 1);
    return nullptr;
  }
  g.top_only = held > offsetof(MeaDirectorySizeReq, top_only) && q->top_only != 0;
  g.walk = Walk::kDirectorySize;
  StartWalk(path);
  return s_mea_DirectorySize;
}

const RtkTransition* OnApplicationSize(RtkReceived* r) {
  upv0_30StoreRcvMsg(r, &g.origin);
  uint16_t id = 0;
  if (Held(r) >= sizeof(MeaApplicationIdReq)) {
    id = reinterpret_cast<const MeaApplicationIdReq*>(r->message)->application_id;
  }
  g.family = static_cast<uint8_t>(id >> 8);
  bool any = false;
  for (const MeaApplication& a : kMeaApplications) {
    if (a.directory != nullptr && (a.application_id >> 8) == g.family) any = true;
  }
  if (id == 0 || !any) {
    SendErr(MAPI_MEA_GET_APPLICATION_SIZE_REQ, 0, 0);
    return nullptr;
  }
  g.walk = Walk::kApplicationSize;
  g.top_only = false;
  g.sum = 0;
  g.slot = 0;
  NextSlot();
  return s_mea_DirectorySize;
}

const RtkTransition* OnMemoryStatus(RtkReceived* r) {
  upv0_30StoreRcvMsg(r, &g.origin);
  g.detail = Held(r) > offsetof(MeaMemoryStatusReq, detail) &&
             reinterpret_cast<const MeaMemoryStatusReq*>(r->message)->detail == 1;
  FsGetVolInfoReq(kVolume, &g.volume);
  return s_mea_MemoryStatus;
}

const RtkTransition* OnMemoryVolume(RtkReceived* r) {
  if (r->message->op == Fss(FSS_GETVOLINFO, kRtkErr)) {
    SendErr(MAPI_MEA_GET_GLOBAL_MEMORY_STATUS_REQ, 1, kMeaStepVolume);
    return s_mea_Ready;
  }
  if (!g.detail) return SendMemoryStatus();
  memset(g.items, 0, sizeof g.items);
  g.walk = Walk::kMemoryStatus;
  g.top_only = false;
  g.slot = 0;
  return NextSlot();
}

const RtkTransition* OnOpenDir(RtkReceived* r) {
  const FssRequest* a = Answer(r);
  if (a == nullptr || g.levels.empty() || r->message->op == Fss(FSS_OPENDIR, kRtkErr)) {
    if (!g.levels.empty()) g.levels.pop_back();  // never opened
    return FailWalk(kMeaStepOpenDir);
  }
  Level& l = g.levels.back();
  l.stream = reinterpret_cast<FssDirStream*>(a->arg[1]);
  FsChDirReq(1, l.path.c_str());
  FsReadDirReq(l.stream);
  return nullptr;
}

const RtkTransition* OnReadDir(RtkReceived* r) {
  const FssRequest* a = Answer(r);
  if (a == nullptr || g.levels.empty() || r->message->op == Fss(FSS_READDIR, kRtkErr)) {
    return FailWalk(kMeaStepReadDir);
  }
  const char* name = reinterpret_cast<const char*>(a->arg[1]);
  Level& l = g.levels.back();
  if (name == nullptr) {
    FsCloseDirReq(0, l.stream);
    return nullptr;
  }
  if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) {
    FsReadDirReq(l.stream);
    return nullptr;
  }
  g.name = name;
  FsStatReq(g.name.c_str(), &g.stat);
  return nullptr;
}

const RtkTransition* OnStat(RtkReceived* r) {
  if (g.levels.empty() || r->message->op == Fss(FSS_STAT, kRtkErr)) return FailWalk(kMeaStepStat);
  Level& l = g.levels.back();
  if ((g.stat.attributes & kNotRegular) == 0) {
    g.all_bytes += g.stat.size;
    if (g.levels.size() == 1) g.top_bytes += g.stat.size;
    ++g.files;
  } else if (!g.top_only) {
    OpenLevel(l.path + "/" + g.name);
    return nullptr;
  }
  FsReadDirReq(l.stream);
  return nullptr;
}

const RtkTransition* OnCloseDir(RtkReceived* r) {
  if (g.levels.empty()) return FailWalk(kMeaStepCloseDir);
  if (r->message->op == Fss(FSS_CLOSEDIR, kRtkErr)) {
    g.levels.back().stream = nullptr;
    return FailWalk(kMeaStepCloseDir);
  }
  g.levels.pop_back();
  if (g.levels.empty()) return FinishTop();
  Level& parent = g.levels.back();
  FsChDirReq(1, parent.path.c_str());
  FsReadDirReq(parent.stream);
  return nullptr;
}

// A file-server answer that arrives after its walk was given up: a stream
// it opened is closed again.
const RtkTransition* OnLateAnswer(RtkReceived* r) {
  const FssRequest* a = Answer(r);
  if (a != nullptr && r->message->op == Fss(FSS_OPENDIR, kRtkCnf) && a->arg[1] != 0) {
    FsCloseDirReq(1, reinterpret_cast<FssDirStream*>(a->arg[1]));
  }
  return nullptr;
}

// ---- Format ----------------------------------------------------------------

const RtkTransition* OnFormat(RtkReceived* r) {
  upv0_30StoreRcvMsg(r, &g.origin);
  FsFormatVolReq(0, kVolume);
  return s_mea_MemoryStatus;
}

const RtkTransition* OnFormatAnswer(RtkReceived* r) {
  if (r->message->op == Fss(FSS_FORMATVOL, kRtkCnf)) {
    SendEmpty(MeaCnf(MAPI_MEA_FORMAT_ALL_VOLUME_REQ));
  } else {
    SendErr(MAPI_MEA_FORMAT_ALL_VOLUME_REQ, 1, kMeaStepFormat);
  }
  return s_mea_Ready;
}

// ---- Shutdown --------------------------------------------------------------

constexpr RtkTimerId kTimer = RtkMakeTimerId(0, kMeaPid, kMeaShutdownTimer);

const RtkTransition* ReadVolumeForShutdown() {
  FsGetVolInfoReq(kVolume, &g.volume);
  return s_mea_ShutdownVolume;
}

const RtkTransition* OnShutDown(RtkReceived* r) {
  upv0_30StoreRcvMsg(r, &g.origin);
  g.error = 0;
  g.unfrozen = false;
  g.appli_sent = g.appli_answered = 0;
  uint8_t sent[kMeaSlotCount];
  for (const MeaApplication& a : kMeaApplications) {
    if (a.owner_pid == 0 || memchr(sent, a.owner_pid, g.appli_sent) != nullptr) continue;
    sent[g.appli_sent++] = a.owner_pid;
    void* m = RtkGetMemory(sizeof(RtkMessage));
    if (m != nullptr) {
      Rtk05_2SendMsgToProcess(RtkAddress(0, kMeaPid), RtkAddress(0, a.owner_pid), MAPI_MEA_SHUT_DOWN_APPLI_REQ, m);
    }
  }
  if (g.appli_sent == 0) return ReadVolumeForShutdown();
  RtkStartTimer(kTimer, kMeaTask, kMeaShutdownTicks, 1);
  return s_mea_ShutdownApplications;
}

const RtkTransition* OnShutDownDuringWalk(RtkReceived* r) {
  CloseLevels();
  SendErr(WalkRequest(), 0, kMeaStepShutdown);
  g.walk = Walk::kNone;
  return OnShutDown(r);
}

const RtkTransition* OnAppliCnf(RtkReceived*) {
  if (++g.appli_answered < g.appli_sent) return nullptr;
  RtkStopTimer(kTimer);
  return ReadVolumeForShutdown();
}

// The timer's id is also the directory-size request's: only an expiry counts.
const RtkTransition* OnShutdownTimer(RtkReceived* r) {
  if (r->kind != kRtkReceivedTimer) return Unexpected(r);
  return ReadVolumeForShutdown();
}

const RtkTransition* OnShutVolume(RtkReceived* r) {
  if (r->message->op == Fss(FSS_GETVOLINFO, kRtkErr)) {
    g.error = kMeaShutVolume;
  } else if (g.volume.valid == 2 && !g.unfrozen) {
    g.unfrozen = true;
    FsUnfreezeVolReq(0, kVolume);
    return nullptr;
  }
  FsClearAllVolObjReq(0, kVolume);
  return nullptr;
}

const RtkTransition* OnUnfreeze(RtkReceived* r) {
  if (r->message->op == Fss(FSS_UNFREEZEVOL, kRtkErr)) {
    g.error = kMeaShutUnfreeze;
    FsClearAllVolObjReq(0, kVolume);
    return nullptr;
  }
  FsGetVolInfoReq(kVolume, &g.volume);
  return nullptr;
}

const RtkTransition* OnCleared(RtkReceived* r) {
  uint8_t code = g.error;
  if (r->message->op == Fss(FSS_CLEARALLVOLOBJ, kRtkErr)) code = kMeaShutClear;
  if (code == 0) {
    SendEmpty(MeaCnf(MAPI_MEA_SHUT_DOWN_REQ));
    return nullptr;
  }
  auto* m = NewAnswer<MeaErrAnswer>();
  if (m != nullptr) {
    m->cause = code;
    m->code = 0;
    Send(MeaErr(MAPI_MEA_SHUT_DOWN_REQ), m);
  }
  return nullptr;
}

#define FSS_ROWS(op, handler)                                        \
  RtkRow(Fss(op, kRtkCnf), handler, kRtkFromHandler),                \
      RtkRow(Fss(op, kRtkErr), handler, kRtkFromHandler)

// Answers to requests sent without a confirmation come back only on failure.
#define QUIET_ROWS FSS_ROWS(FSS_CHDIR, OnLateAnswer)

#define LATE_ROWS                                                                           \
  FSS_ROWS(FSS_OPENDIR, OnLateAnswer), FSS_ROWS(FSS_READDIR, OnLateAnswer),                 \
      FSS_ROWS(FSS_STAT, OnLateAnswer), FSS_ROWS(FSS_CLOSEDIR, OnLateAnswer), QUIET_ROWS

}  // namespace

const RtkTransition s_mea_Starting[] = {
    RtkRow(MOBI_ENV_MEA_INIT_IND, OnInitInd, kRtkFromHandler),
    RtkRow(MEA_CONTINUE_INIT_IND, OnContinueInit, kRtkFromHandler),
    RtkRow(Fss(FSS_GETVOLINFO, kRtkCnf), OnStartVolInfo, kRtkFromHandler),
    RtkRow(Fss(FSS_GETVOLINFO, kRtkErr), nullptr, nullptr),
    RtkRow(Fss(FSS_FORMATVOL, kRtkCnf), OnStartFormatted, kRtkFromHandler),
    RtkRow(Fss(FSS_FORMATVOL, kRtkErr), nullptr, nullptr),
    FSS_ROWS(FSS_MKDIR, OnMkDirAnswer),
    RtkSaveRow(nullptr),
    RtkDefaultRow(Unexpected, nullptr),
};

const RtkTransition s_mea_Ready[] = {
    RtkRow(MAPI_MEA_GET_APPLICATION_PATH_REQ, OnApplicationPath, kRtkFromHandler),
    RtkRow(MAPI_MEA_GET_ALL_CONTENT_TYPE_REQ, OnContentTypes, kRtkFromHandler),
    RtkRow(MAPI_MEA_GET_DIRECTORY_SIZE_REQ, OnDirectorySize, kRtkFromHandler),
    RtkRow(MAPI_MEA_GET_APPLICATION_SIZE_REQ, OnApplicationSize, kRtkFromHandler),
    RtkRow(MAPI_MEA_GET_GLOBAL_MEMORY_STATUS_REQ, OnMemoryStatus, kRtkFromHandler),
    RtkRow(MAPI_MEA_FORMAT_ALL_VOLUME_REQ, OnFormat, kRtkFromHandler),
    RtkRow(MAPI_MEA_SHUT_DOWN_REQ, OnShutDown, kRtkFromHandler),
    LATE_ROWS,
    RtkDefaultRow(Unexpected, nullptr),
};

namespace {

// The rows every state that walks directories ends in: the walk's answers,
// then every other request saved until the walk is over.
const RtkTransition s_mea_WalkRows[] = {
    RtkRow(MAPI_MEA_GET_APPLICATION_PATH_REQ, OnApplicationPath, kRtkFromHandler),
    RtkRow(MAPI_MEA_GET_ALL_CONTENT_TYPE_REQ, OnContentTypes, kRtkFromHandler),
    FSS_ROWS(FSS_OPENDIR, OnOpenDir),
    FSS_ROWS(FSS_READDIR, OnReadDir),
    FSS_ROWS(FSS_STAT, OnStat),
    FSS_ROWS(FSS_CLOSEDIR, OnCloseDir),
    QUIET_ROWS,
    RtkSaveRow(nullptr),
    RtkDefaultRow(Unexpected, nullptr),
};

}  // namespace

const RtkTransition s_mea_DirectorySize[] = {
    RtkRow(MAPI_MEA_SHUT_DOWN_REQ, OnShutDownDuringWalk, kRtkFromHandler),
    RtkContinueRow(s_mea_WalkRows),
};

const RtkTransition s_mea_MemoryStatus[] = {
    FSS_ROWS(FSS_GETVOLINFO, OnMemoryVolume),
    FSS_ROWS(FSS_FORMATVOL, OnFormatAnswer),
    RtkContinueRow(s_mea_WalkRows),
};

const RtkTransition s_mea_ShutdownApplications[] = {
    RtkRow(MAPI_MEA_GET_APPLICATION_PATH_REQ, OnApplicationPath, kRtkFromHandler),
    RtkRow(MAPI_MEA_SHUT_DOWN_APPLI_CNF, OnAppliCnf, kRtkFromHandler),
    RtkRow(kMeaShutdownTimer, OnShutdownTimer, kRtkFromHandler),
    LATE_ROWS,
    RtkDefaultRow(Unexpected, nullptr),
};

const RtkTransition s_mea_ShutdownVolume[] = {
    FSS_ROWS(FSS_GETVOLINFO, OnShutVolume),
    FSS_ROWS(FSS_UNFREEZEVOL, OnUnfreeze),
    FSS_ROWS(FSS_CLEARALLVOLOBJ, OnCleared),
    LATE_ROWS,
    RtkDefaultRow(Unexpected, nullptr),
};

const RtkTransition* const kMeaStates[] = {
    s_mea_Starting,     s_mea_Ready,           s_mea_DirectorySize, s_mea_MemoryStatus,
    s_mea_ShutdownApplications, s_mea_ShutdownVolume, nullptr,
};

void mea_Init() {
  g.levels.clear();
  g.walk = Walk::kNone;
  upv0_4CreateInstance(kMeaPid);
}

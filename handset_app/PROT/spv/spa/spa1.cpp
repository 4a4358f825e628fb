// SPA's state machine: the server's state, the steps of its request flows
// and the state tables. One request is served at a time; every step is one
// FSS or MEA exchange.
#include <algorithm>
#include <cstring>
#include <string>

#include "handset_app/PROT/spv/mea/mea_messages.h"
#include "handset_app/PROT/spv/spa/spa_server.h"
#include "handset_app/trace/trace.h"

namespace spa_proc {

Server g;

void Trace(const char* name) {
  if (gv_spv_print_flag.load(std::memory_order_relaxed) != 0) upv2_0SpvTrace("\tFunction SPA called : %s", name);
}

void SendAnswer(RtkMessageId id, void* block) {
  if (block == nullptr) return;
  Rtk05_2SendMsgToProcess(RtkAddress(0, kPid),
                          RtkAddress(static_cast<uint8_t>(g.origin.sender_instance >> 4), g.origin.sender_pid), id, block);
}
void Release() {
  if (g.held != nullptr) RtkReleaseMemory(g.held);
  g.held = nullptr;
  g.step = kStepNone;
}

// Pieces of the held create or modify request.
const SpaPiece* Pieces(uint8_t* count) {
  if (g.op == MAPI_SPA_CREATE_REQ) {
    auto* q = reinterpret_cast<const SpaCreateReq*>(g.held);
    *count = std::min<uint8_t>(q->piece_count, kSpaMaxPieces);
    return q->pieces;
  }
  auto* q = reinterpret_cast<const SpaModifyReq*>(g.held);
  *count = std::min<uint8_t>(q->piece_count, kSpaMaxPieces);
  return q->pieces;
}

// The error answer of the request served, then idle.
const RtkTransition* Fail(uint8_t error) {
  if (g.op == MAPI_SPA_CREATE_REQ || g.op == MAPI_SPA_MODIFY_REQ) {
    auto* e = New<SpaSaveErr>();
    if (e != nullptr && g.held != nullptr) {
      uint8_t n = 0;
      const SpaPiece* p = Pieces(&n);
      std::memcpy(e->pieces, p, sizeof e->pieces);
      e->piece_count = n;
      e->error_class = kSpaErrorClass, e->error = error;
    }
    SendAnswer(SpaErr(g.op), e);
  } else if (g.op == MAPI_SPA_READ_REQ) {
    auto* e = New<SpaReadErr>();
    if (e != nullptr && g.held != nullptr) {
      auto* q = reinterpret_cast<const SpaReadReq*>(g.held);
      e->buffer = q->buffer, e->size = q->size;
      e->error_class = kSpaErrorClass, e->error = error;
    }
    SendAnswer(MAPI_SPA_READ_ERR, e);
  } else {
    auto* e = New<SpaErrAnswer>();
    if (e != nullptr) e->error_class = kSpaErrorClass, e->error = error;
    SendAnswer(SpaErr(g.op), e);
  }
  Release();
  return s_spa_Idle;
}
uint8_t FssError(uint32_t code) {
  uint8_t e = 0;
  spa3_05ConvertFSSErrorInSPAError(code, &e);
  return e;
}

// The directory of the request: the application path, with "/dt" for kind 1.
bool DirPath(std::string* out) {
  *out = g.path + (g.req_kind == kSpaKindDt ? "/dt" : "");
  return out->size() <= kSpaMaxPath && !g.path.empty() && g.path[0] == '/';
}
bool FilePath(const char* name, std::string* out) {
  if (!DirPath(out)) return false;
  *out += "/";
  *out += name;
  return out->size() <= kSpaMaxPath;
}

// The request check: 255 when correct, else the error.
uint8_t TestRequest(uint16_t application, uint8_t kind, const uint8_t* name, uint16_t index) {
  if (kind != kSpaKindDirectory && kind != kSpaKindDt) return kSpaErrKind;
  const uint16_t chars = name != nullptr ? static_cast<uint16_t>(name[0] << 8 | name[1]) : 0;
  if (chars > kSpaNameChars) return kSpaErrNameTooLong;
  if (chars == 0 && index == 0 && name != nullptr) return kSpaErrNoNameNoIndex;
  if (index != 0 && application == g.application && g.count != kNone && index > g.count) return kSpaErrNoSuchFile;
  return kSpaErrNone;
}

// ---- Steps ----------------------------------------------------------------

const RtkTransition* StateOf(RtkMessageId op) {
  switch (op) {
    case MAPI_SPA_GET_STATUS_LIST_REQ: return s_spa_ListStatus;
    case MAPI_SPA_CREATE_REQ: return s_spa_Save;
    case MAPI_SPA_READ_REQ: return s_spa_Read;
    case MAPI_SPA_GET_FILENAME_REQ: return s_spa_GetFileName;
    case MAPI_SPA_RENAME_REQ: return s_spa_Rename;
    case MAPI_SPA_DELETE_REQ: return s_spa_Remove;
    case MAPI_SPA_MODIFY_REQ: return s_spa_Modify;
    case MAPI_SPA_GET_FILE_SIZE_REQ: return s_spa_Stat;
    case MAPI_SPA_GET_DIRECTORY_SIZE_REQ: return s_spa_DirSize;
    case MAPI_SPA_GET_FREE_SIZE_REQ: return s_spa_MemoryStatus;
    default: return s_spa_GetIndex;
  }
}

const RtkTransition* AskPath() {
  auto* q = static_cast<MeaApplicationIdReq*>(RtkGetMemory(sizeof(MeaApplicationIdReq)));
  if (q == nullptr) return Fail(kSpaErrOther);
  q->application_id = g.req_application;
  g.step = kStepPath;
  Rtk05_2SendMsgToProcess(RtkAddress(0, kPid), RtkAddress(0, PID_MEA), MAPI_MEA_GET_APPLICATION_PATH_REQ, q);
  return StateOf(g.op);
}

const RtkTransition* StartSearch() {
  std::string dir;
  if (!DirPath(&dir)) return Fail(kSpaErrOther);
  g.found = 0;
  g.search_done = false;
  g.pending = kSpaErrNone;
  g.step = kStepOpenDir;
  char* p = static_cast<char*>(RtkGetMemory(static_cast<uint16_t>(dir.size() + 1)));
  if (p == nullptr) return Fail(kSpaErrOther);
  std::memcpy(p, dir.c_str(), dir.size() + 1);
  g.target = dir;
  FsOpenDirReq(p);
  return StateOf(g.op);
}

const RtkTransition* CloseDir() {
  g.step = kStepCloseDir;
  FsCloseDirReq(0, g.dir);
  return StateOf(g.op);
}

// A path block for FSS: a kernel block holding the text; released when
// its answer comes.
char* PathBlock(const std::string& path) {
  char* p = static_cast<char*>(RtkGetMemory(static_cast<uint16_t>(path.size() + 1)));
  if (p != nullptr) std::memcpy(p, path.c_str(), path.size() + 1);
  return p;
}
const char kModeRead[] = "r";
const char kModeWrite[] = "w";

const RtkTransition* OpenForWrite(const std::string& target) {
  g.target = target;
  g.temp = target + kTempSuffix;
  char* p = PathBlock(g.temp);
  if (p == nullptr) return Fail(kSpaErrOther);
  g.step = kStepWriteOpen;
  FsFOpenReq(p, kModeWrite, 0);
  return StateOf(g.op);
}

const RtkTransition* WriteNext() {
  uint8_t n = 0;
  const SpaPiece* pieces = Pieces(&n);
  if (g.counter >= n) {
    g.step = kStepWriteClose;
    FsFCloseReq(0, g.file);
    return StateOf(g.op);
  }
  g.step = kStepWrite;
  FsFWriteReq(0, pieces[g.counter].address, 1, static_cast<int32_t>(pieces[g.counter].length), g.file);
  return StateOf(g.op);
}

const RtkTransition* StatFile(const char* name) {
  std::string path;
  if (!FilePath(name, &path)) return Fail(kSpaErrOther);
  char* p = PathBlock(path);
  if (p == nullptr) return Fail(kSpaErrOther);
  g.target = path;
  g.step = kStepStat;
  FsStatReq(p, g.stat);
  return StateOf(g.op);
}

const RtkTransition* RenameTo(const char* old_name, const char* new_name, Step step) {
  std::string from, to;
  if (!FilePath(old_name, &from) || !FilePath(new_name, &to)) return Fail(kSpaErrOther);
  char* a = PathBlock(from);
  char* b = PathBlock(to);
  if (a == nullptr || b == nullptr) {
    if (a != nullptr) RtkReleaseMemory(a);
    if (b != nullptr) RtkReleaseMemory(b);
    return Fail(kSpaErrOther);
  }
  g.step = step;
  FsRenameReq(0, a, b);
  return StateOf(g.op);
}

// A rename never replaces a file: FSS's rename would, so the new name is
// looked up first.
const RtkTransition* ProbeNewName(Step step) {
  std::string path;
  if (!FilePath(g.new_name, &path)) return Fail(kSpaErrOther);
  char* p = PathBlock(path);
  if (p == nullptr) return Fail(kSpaErrOther);
  g.step = step;
  FsStatReq(p, g.stat);
  return StateOf(g.op);
}

// The file-name request's generated name for the found file.
const RtkTransition* NextDefaultName() {
  if (g.counter >= kSpaMaxSuffixes) return Fail(kSpaErrExists);
  spa3_08MakeDefaultFileName(g.generated, g.req_index, g.counter);
  ++g.counter;
  spa3_01ConvertUCS2ToPOSIX(g.generated, g.new_name);
  return ProbeNewName(kStepDefaultProbe);
}

// The request's own step once the directory is known (and searched when
// it names its file by index).
const RtkTransition* WithFile() {
  switch (g.op) {
    case MAPI_SPA_GET_STATUS_LIST_REQ: {
      g.count = g.found;
      auto* c = New<SpaStatusListCnf>();
      if (c != nullptr) c->count = g.count;
      SendAnswer(MAPI_SPA_GET_STATUS_LIST_CNF, c);
      Release();
      return s_spa_Idle;
    }
    case MAPI_SPA_CREATE_REQ: {
      std::string path;
      if (!FilePath(g.name, &path)) return Fail(kSpaErrOther);
      char* p = PathBlock(path);
      if (p == nullptr) return Fail(kSpaErrOther);
      g.target = path;
      g.step = kStepProbeOpen;
      FsFOpenReq(p, kModeRead, 0);
      return s_spa_Save;
    }
    case MAPI_SPA_MODIFY_REQ: {
      std::string path;
      if (!FilePath(g.name, &path)) return Fail(kSpaErrOther);
      return OpenForWrite(path);
    }
    case MAPI_SPA_READ_REQ:
    case MAPI_SPA_GET_FILE_SIZE_REQ:
      return StatFile(g.name);
    case MAPI_SPA_DELETE_REQ: {
      std::string path;
      if (!FilePath(g.name, &path)) return Fail(kSpaErrOther);
      char* p = PathBlock(path);
      if (p == nullptr) return Fail(kSpaErrOther);
      g.step = kStepRemove;
      FsRemoveReq(0, p);
      return s_spa_Remove;
    }
    case MAPI_SPA_RENAME_REQ: {
      auto* q = reinterpret_cast<const SpaRenameReq*>(g.held);
      spa3_01ConvertUCS2ToPOSIX(q->new_name, g.new_name);
      return ProbeNewName(kStepRenameProbe);
    }
    case MAPI_SPA_GET_FILENAME_REQ: {
      auto* c = New<SpaFileNameCnf>();
      if (c == nullptr) return Fail(kSpaErrOther);
      if (spa3_02ConvertPOSIXToUCS2(g.name, c->name) == 1) {
        SendAnswer(MAPI_SPA_GET_FILENAME_CNF, c);
        Release();
        return s_spa_Idle;
      }
      RtkReleaseMemory(c);
      g.counter = 0;
      return NextDefaultName();
    }
    case MAPI_SPA_GET_FILE_INDEX_REQ: {
      auto* c = New<SpaFileIndexCnf>();
      if (c != nullptr) c->index = g.found;
      SendAnswer(MAPI_SPA_GET_FILE_INDEX_CNF, c);
      Release();
      return s_spa_Idle;
    }
    case MAPI_SPA_GET_DIRECTORY_SIZE_REQ: {
      auto* q = static_cast<MeaDirectorySizeReq*>(RtkGetMemory(sizeof(MeaDirectorySizeReq)));
      if (q == nullptr) return Fail(kSpaErrOther);
      g.temp = g.path;
      q->path = g.temp.c_str();
      q->top_only = 1;
      std::memset(q->pad, 0, sizeof q->pad);
      g.step = kStepDirSize;
      Rtk05_2SendMsgToProcess(RtkAddress(0, kPid), RtkAddress(0, PID_MEA), MAPI_MEA_GET_DIRECTORY_SIZE_REQ, q);
      return s_spa_DirSize;
    }
    default:
      return Fail(kSpaErrOther);
  }
}

// After the directory is known: search or go on.
const RtkTransition* Continue() {
  const bool by_index = g.req_index != 0 && g.op != MAPI_SPA_CREATE_REQ && g.op != MAPI_SPA_GET_DIRECTORY_SIZE_REQ;
  const bool needs_scan = g.op == MAPI_SPA_GET_STATUS_LIST_REQ || g.op == MAPI_SPA_GET_FILE_INDEX_REQ;
  if (g.op == MAPI_SPA_GET_STATUS_LIST_REQ && g.count != kNone && g.application == g.req_application) {
    g.found = g.count;
    return WithFile();
  }
  if (by_index || needs_scan) return StartSearch();
  return WithFile();
}

bool IsTemp(const char* name) {
  const size_t n = std::strlen(name), t = std::strlen(kTempSuffix);
  return n > t && std::strcmp(name + n - t, kTempSuffix) == 0;
}


// ---- Handlers ------------------------------------------------------------------

const RtkTransition* spa1_0DefaultCase(RtkReceived* r) {
  Trace("spa1_0DefaultCase");
  upv0_70UnexpectedEvent(kSpaModule, kPid, a_spa_StateList, r);
  return nullptr;
}

}  // namespace spa_proc

using namespace spa_proc;

extern "C" void spa0_0InitInstance(void) {
  upv0_4CreateInstance(kPid);
  g.application = kNone;
  g.count = kNone;
  g.path.clear();
  std::memset(g.name, 0, sizeof g.name);
  g.held = nullptr;
  g.step = kStepNone;
  if (g.stat == nullptr) g.stat = static_cast<FssStatResult*>(RtkGetMemory(sizeof(FssStatResult)));
}

namespace {

const uint16_t kRequests[] = {
    MAPI_SPA_GET_STATUS_LIST_REQ, MAPI_SPA_CREATE_REQ, MAPI_SPA_GET_FILENAME_REQ, MAPI_SPA_READ_REQ,
    MAPI_SPA_RENAME_REQ, MAPI_SPA_DELETE_REQ, MAPI_SPA_MODIFY_REQ, MAPI_SPA_GET_FILE_SIZE_REQ,
    MAPI_SPA_GET_DIRECTORY_SIZE_REQ, MAPI_SPA_GET_FREE_SIZE_REQ, MAPI_SPA_GET_FILE_INDEX_REQ, 0xFFFF,
};

#define SPA_FSS_ROW(op)                                                            \
  RtkRow(FssOpType(op, kRtkCnf), spa1_FssAnswer, kResult),                         \
      RtkRow(FssOpType(op, kRtkErr), spa1_FssAnswer, kResult)
// The directory's path and its search, which every request naming its file
// by index or asking for its directory goes through.
#define SPA_SEARCH                                                                     \
  RtkRow(MAPI_MEA_GET_APPLICATION_PATH_CNF, spa1_MeaAnswer, kResult),                  \
      RtkRow(MAPI_MEA_GET_APPLICATION_PATH_ERR, spa1_MeaAnswer, kResult),              \
      SPA_FSS_ROW(FSS_OPENDIR), SPA_FSS_ROW(FSS_READDIR), SPA_FSS_ROW(FSS_STAT), SPA_FSS_ROW(FSS_CLOSEDIR)
#define SPA_END RtkContinueRow(s_spa_Common)

}  // namespace

// The busy states differ in the operation they serve; each takes the
// answers of FSS and MEA and saves the requests.
const RtkTransition s_spa_Common[] = {
    RtkSaveRow(kRequests),
    RtkDefaultRow(spa1_0DefaultCase, nullptr),
};
const RtkTransition s_spa_Idle[] = {
    RtkRow(MAPI_SPA_GET_STATUS_LIST_REQ, spa1_Request, kResult),
    RtkRow(MAPI_SPA_GET_FILENAME_REQ, spa1_Request, kResult),
    RtkRow(MAPI_SPA_CREATE_REQ, spa1_Request, kResult),
    RtkRow(MAPI_SPA_READ_REQ, spa1_Request, kResult),
    RtkRow(MAPI_SPA_MODIFY_REQ, spa1_Request, kResult),
    RtkRow(MAPI_SPA_GET_FILE_INDEX_REQ, spa1_Request, kResult),
    RtkRow(MAPI_SPA_RENAME_REQ, spa1_Request, kResult),
    RtkRow(MAPI_SPA_DELETE_REQ, spa1_Request, kResult),
    RtkRow(MAPI_SPA_GET_FILE_SIZE_REQ, spa1_Request, kResult),
    RtkRow(MAPI_SPA_GET_DIRECTORY_SIZE_REQ, spa1_Request, kResult),
    RtkRow(MAPI_SPA_GET_FREE_SIZE_REQ, spa1_Request, kResult),
    RtkDefaultRow(spa1_0DefaultCase, nullptr),
};
const RtkTransition s_spa_ListStatus[] = {SPA_SEARCH, SPA_END};
// Create and modify write a temporary file and rename it over the file.
const RtkTransition s_spa_Save[] = {
    SPA_SEARCH, SPA_FSS_ROW(FSS_FOPEN), SPA_FSS_ROW(FSS_FWRITE), SPA_FSS_ROW(FSS_FCLOSE),
    SPA_FSS_ROW(FSS_RENAME), SPA_FSS_ROW(FSS_REMOVE), SPA_END};
const RtkTransition s_spa_Read[] = {
    SPA_SEARCH, SPA_FSS_ROW(FSS_FOPEN), SPA_FSS_ROW(FSS_FREAD), SPA_FSS_ROW(FSS_FCLOSE), SPA_END};
const RtkTransition s_spa_GetFileName[] = {SPA_SEARCH, SPA_FSS_ROW(FSS_RENAME), SPA_END};
const RtkTransition s_spa_Rename[] = {SPA_SEARCH, SPA_FSS_ROW(FSS_RENAME), SPA_END};
const RtkTransition s_spa_Remove[] = {SPA_SEARCH, SPA_FSS_ROW(FSS_REMOVE), SPA_END};
const RtkTransition s_spa_Modify[] = {
    SPA_SEARCH, SPA_FSS_ROW(FSS_FOPEN), SPA_FSS_ROW(FSS_FWRITE), SPA_FSS_ROW(FSS_FCLOSE),
    SPA_FSS_ROW(FSS_RENAME), SPA_FSS_ROW(FSS_REMOVE), SPA_END};
const RtkTransition s_spa_Stat[] = {SPA_SEARCH, SPA_END};
const RtkTransition s_spa_DirSize[] = {
    RtkRow(MAPI_MEA_GET_DIRECTORY_SIZE_CNF, spa1_MeaAnswer, kResult),
    RtkRow(MAPI_MEA_GET_DIRECTORY_SIZE_ERR, spa1_MeaAnswer, kResult), SPA_SEARCH, SPA_END};
const RtkTransition s_spa_MemoryStatus[] = {
    RtkRow(MAPI_MEA_GET_GLOBAL_MEMORY_STATUS_CNF, spa1_MeaAnswer, kResult),
    RtkRow(MAPI_MEA_GET_GLOBAL_MEMORY_STATUS_ERR, spa1_MeaAnswer, kResult), SPA_END};
const RtkTransition s_spa_GetIndex[] = {SPA_SEARCH, SPA_END};

const RtkTransition* const a_spa_StateList[] = {
    s_spa_Idle, s_spa_ListStatus, s_spa_Save, s_spa_Read, s_spa_GetFileName, s_spa_Rename, s_spa_Remove,
    s_spa_Modify, s_spa_Stat, s_spa_DirSize, s_spa_MemoryStatus, s_spa_GetIndex, s_spa_Common, nullptr,
};


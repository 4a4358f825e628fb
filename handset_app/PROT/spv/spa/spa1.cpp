// SPA's state machine and its request flows. One request is served at a
// time; every step is one FSS or MEA exchange.
#include <algorithm>
#include <cstring>
#include <string>

#include "handset_app/PROT/spv/mea/mea_messages.h"
#include "handset_app/PROT/spv/spa/spa.h"
#include "handset_app/PROT/spv/upv/upv_msg.h"
#include "handset_app/charset/cnv.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/files/fss.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/trace/trace.h"

namespace {

constexpr uint8_t kPid = PID_SPA;
constexpr auto kResult = kRtkFromHandler;
constexpr uint16_t kNone = 0xFFFF;
constexpr const char* kTempSuffix = ".tmp";

enum Step : uint8_t {
  kStepNone,
  kStepPath,        // MEA path
  kStepOpenDir, kStepReadDir, kStepEntryStat, kStepCloseDir,
  kStepProbeOpen, kStepProbeClose,  // create: does the name exist
  kStepWriteOpen, kStepWrite, kStepWriteClose, kStepCommit,
  kStepStat, kStepReadOpen, kStepRead, kStepReadClose,
  kStepRemove, kStepRenameProbe, kStepRename, kStepDefaultProbe, kStepDefaultRename,
  kStepDirSize, kStepMemory,
};

struct Server {
  UpvOrigin origin;
  RtkMessage* held;  // the request served
  RtkMessageId op;
  uint16_t application = kNone;
  std::string path;
  uint16_t count = kNone;
  uint16_t req_application, req_index;
  uint8_t req_kind;
  uint8_t pending = kSpaErrNone;
  char name[kSpaPosixNameSize];
  char new_name[kSpaPosixNameSize];
  uint8_t generated[kSpaNameSize];
  uint16_t counter;
  uint16_t found;  // regular files passed by the search
  bool search_done;
  FssDirStream* dir;
  FssFile* file;
  FssStatResult* stat;
  uint8_t* buffer;
  bool own_buffer;
  uint32_t size;
  Step step;
  std::string target, temp;  // full paths
};
Server g;

void Trace(const char* name) {
  if (gv_spv_print_flag.load(std::memory_order_relaxed) != 0) upv2_0SpvTrace("\tFunction SPA called : %s", name);
}

template <typename T>
T* New() {
  auto* m = static_cast<T*>(RtkGetMemory(sizeof(T)));
  if (m != nullptr) std::memset(reinterpret_cast<uint8_t*>(m) + sizeof(RtkMessage), 0, sizeof(T) - sizeof(RtkMessage));
  return m;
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

const RtkTransition* Continue();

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

}  // namespace

// ---- Utilities --------------------------------------------------------------

void spa3_01ConvertUCS2ToPOSIX(const uint8_t* ucs2, char* dest) {
  char* encoded = nullptr;
  dest[0] = 0;
  if (ucs2[0] != 0 || ucs2[1] > kSpaNameChars) return;
  if (ffsEncodeFileName(ucs2, &encoded) == 0 || encoded == nullptr) return;
  const size_t n = std::min(std::strlen(encoded), kSpaPosixNameSize - 1);
  std::memcpy(dest, encoded, n);
  dest[n] = 0;
  RtkReleaseMemory(encoded);
}

uint8_t spa3_02ConvertPOSIXToUCS2(const char* posix, uint8_t* ucs2) {
  uint8_t* decoded = nullptr;
  if (std::strlen(posix) >= kSpaPosixNameSize || ffsDecodeFileName(posix, &decoded) == 0 || decoded == nullptr)
    return 0;
  const size_t count = static_cast<size_t>(decoded[0] << 8 | decoded[1]);
  if (count > kSpaNameChars) {
    RtkReleaseMemory(decoded);
    return 0;
  }
  std::memcpy(ucs2, decoded, 2 + 2 * count);
  RtkReleaseMemory(decoded);
  return 1;
}

void spa3_05ConvertFSSErrorInSPAError(uint32_t fss, uint8_t* spa) {
  switch (fss) {
    case 16: *spa = kSpaErrTooLarge; break;
    case 6: *spa = kSpaErrExists; break;
    case 15: *spa = kSpaErrNoSuchFile; break;
    case 107: *spa = kSpaErrFss107; break;
    case 105: *spa = kSpaErrFss105; break;
    case 110: *spa = kSpaErrFss110; break;
    default: *spa = kSpaErrOther; break;
  }
}

void spa3_06ConvertMEAErrorInSPAError(uint8_t mea, uint8_t* spa) { *spa = mea == 0 ? kSpaErrMea : kSpaErrOther; }

void spa3_08MakeDefaultFileName(uint8_t* ucs2, uint16_t index, uint16_t counter) {
  const char text[6] = {static_cast<char>('0' + index / 100 % 10), static_cast<char>('0' + index % 100 / 10),
                        static_cast<char>('0' + index % 10),       '-',
                        static_cast<char>('0' + counter / 10 % 10), static_cast<char>('0' + counter % 10)};
  ucs2[0] = 0;
  ucs2[1] = 6;
  for (size_t i = 0; i < 6; ++i) ucs2[2 + 2 * i] = 0, ucs2[3 + 2 * i] = static_cast<uint8_t>(text[i]);
}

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

// ---- Handlers ------------------------------------------------------------------

const RtkTransition* spa1_0DefaultCase(RtkReceived* r) {
  Trace("spa1_0DefaultCase");
  upv0_70UnexpectedEvent(kSpaModule, kPid, a_spa_StateList, r);
  return nullptr;
}

// Every request: check, hold, resolve the directory.
const RtkTransition* Request(RtkReceived* r) {
  RtkMessage* m = r->message;
  upv0_30StoreRcvMsg(r, &g.origin);
  g.op = m->op;
  g.held = nullptr;
  g.pending = kSpaErrNone;
  size_t size = sizeof(SpaHead);
  uint16_t application = 0, index = 0;
  uint8_t kind = 0;
  const uint8_t* name = nullptr;
  switch (m->op) {
    case MAPI_SPA_GET_STATUS_LIST_REQ:
    case MAPI_SPA_GET_DIRECTORY_SIZE_REQ: size = sizeof(SpaDirectoryReq); break;
    case MAPI_SPA_CREATE_REQ: size = sizeof(SpaCreateReq); break;
    case MAPI_SPA_MODIFY_REQ: size = sizeof(SpaModifyReq); break;
    case MAPI_SPA_READ_REQ: size = sizeof(SpaReadReq); break;
    case MAPI_SPA_RENAME_REQ: size = sizeof(SpaRenameReq); break;
    case MAPI_SPA_DELETE_REQ:
    case MAPI_SPA_GET_FILE_SIZE_REQ: size = sizeof(SpaFileReq); break;
    case MAPI_SPA_GET_FILENAME_REQ: size = sizeof(SpaFileNameReq); break;
    case MAPI_SPA_GET_FILE_INDEX_REQ: size = sizeof(SpaFileIndexReq); break;
    default: break;
  }
  if (m->length < size) {
    din3_0GeneralDefense(0, static_cast<uint32_t>(kSpaModule) << 24 | m->op);
    return Fail(kSpaErrOther);
  }
  switch (m->op) {
    case MAPI_SPA_GET_STATUS_LIST_REQ:
    case MAPI_SPA_GET_DIRECTORY_SIZE_REQ: {
      auto* q = reinterpret_cast<const SpaDirectoryReq*>(m);
      application = q->application, kind = q->kind;
      break;
    }
    case MAPI_SPA_CREATE_REQ: {
      auto* q = reinterpret_cast<const SpaCreateReq*>(m);
      application = q->application, kind = q->kind, name = q->name;
      if (q->piece_count < 1 || q->piece_count > kSpaMaxPieces) {
        RtkHoldMemory(m);
        g.held = m;
        return Fail(kSpaErrOther);
      }
      break;
    }
    case MAPI_SPA_MODIFY_REQ: {
      auto* q = reinterpret_cast<const SpaModifyReq*>(m);
      application = q->application, kind = q->kind, name = q->name, index = q->index;
      if (q->piece_count < 1 || q->piece_count > kSpaMaxPieces) {
        RtkHoldMemory(m);
        g.held = m;
        return Fail(kSpaErrOther);
      }
      break;
    }
    case MAPI_SPA_READ_REQ: {
      auto* q = reinterpret_cast<const SpaReadReq*>(m);
      application = q->application, kind = q->kind, name = q->name, index = q->index;
      break;
    }
    case MAPI_SPA_RENAME_REQ: {
      auto* q = reinterpret_cast<const SpaRenameReq*>(m);
      application = q->application, kind = q->kind, index = q->index;
      name = q->new_name;
      break;
    }
    case MAPI_SPA_DELETE_REQ:
    case MAPI_SPA_GET_FILE_SIZE_REQ: {
      auto* q = reinterpret_cast<const SpaFileReq*>(m);
      application = q->application, kind = q->kind, name = q->name, index = q->index;
      break;
    }
    case MAPI_SPA_GET_FILENAME_REQ: {
      auto* q = reinterpret_cast<const SpaFileNameReq*>(m);
      application = q->application, kind = q->kind, index = q->index;
      break;
    }
    case MAPI_SPA_GET_FILE_INDEX_REQ: {
      auto* q = reinterpret_cast<const SpaFileIndexReq*>(m);
      application = q->application, kind = q->kind, name = q->name;
      break;
    }
    default: break;
  }
  RtkHoldMemory(m);
  g.held = m;
  if (m->op == MAPI_SPA_GET_FREE_SIZE_REQ) {
    auto* q = static_cast<MeaMemoryStatusReq*>(RtkGetMemory(sizeof(MeaMemoryStatusReq)));
    if (q == nullptr) return Fail(kSpaErrOther);
    q->detail = 0;
    g.step = kStepMemory;
    Rtk05_2SendMsgToProcess(RtkAddress(0, kPid), RtkAddress(0, PID_MEA), MAPI_MEA_GET_GLOBAL_MEMORY_STATUS_REQ, q);
    return s_spa_MemoryStatus;
  }
  const uint8_t check = TestRequest(application, kind, name, index);
  if (check != kSpaErrNone) return Fail(check);
  if (m->op == MAPI_SPA_GET_FILENAME_REQ && index == 0) return Fail(kSpaErrNoNameNoIndex);
  if ((m->op == MAPI_SPA_CREATE_REQ || m->op == MAPI_SPA_GET_FILE_INDEX_REQ) && name[1] == 0)
    return Fail(kSpaErrNoNameNoIndex);
  g.req_application = application, g.req_kind = kind, g.req_index = index;
  std::memset(g.name, 0, sizeof g.name);
  if (m->op == MAPI_SPA_RENAME_REQ) {
    if (index == 0) {
      auto* q = reinterpret_cast<const SpaRenameReq*>(m);
      if (q->old_name[0] != 0 || q->old_name[1] > kSpaNameChars) return Fail(kSpaErrNameTooLong);
      if (q->old_name[1] == 0) return Fail(kSpaErrNoNameNoIndex);
      spa3_01ConvertUCS2ToPOSIX(q->old_name, g.name);
    }
  } else if (name != nullptr && index == 0) {
    spa3_01ConvertUCS2ToPOSIX(name, g.name);
  }
  if (g.application != application || g.path.empty()) return AskPath();
  return Continue();
}

const RtkTransition* spa1_Request(RtkReceived* r) {
  Trace("spa1_Request");
  return Request(r);
}

// MEA's answers.
const RtkTransition* spa1_MeaAnswer(RtkReceived* r) {
  Trace("spa1_MeaAnswer");
  RtkMessage* m = r->message;
  switch (m->op) {
    case MAPI_MEA_GET_APPLICATION_PATH_CNF: {
      char* path = reinterpret_cast<const MeaPathCnf*>(m)->path;
      g.path = path != nullptr ? path : "";
      if (path != nullptr) RtkReleaseMemory(path);
      if (g.path.empty() || g.path[0] != '/' || g.path.size() > kSpaMaxPath) {
        g.application = kNone;
        g.path.clear();
        return Fail(kSpaErrOther);
      }
      if (g.application != g.req_application) g.count = kNone;
      g.application = g.req_application;
      return Continue();
    }
    case MAPI_MEA_GET_APPLICATION_PATH_ERR: {
      g.application = kNone;
      g.path.clear();
      uint8_t e = 0;
      spa3_06ConvertMEAErrorInSPAError(RtkParams(m)[1], &e);
      return Fail(e);
    }
    case MAPI_MEA_GET_DIRECTORY_SIZE_CNF: {
      auto* c = New<SpaSizeCnf>();
      if (c != nullptr) c->size = reinterpret_cast<const MeaDirectorySizeCnf*>(m)->top_bytes;
      SendAnswer(MAPI_SPA_GET_DIRECTORY_SIZE_CNF, c);
      Release();
      return s_spa_Idle;
    }
    case MAPI_MEA_GET_DIRECTORY_SIZE_ERR:
      return Fail(FssError(RtkParams(m)[1]));
    case MAPI_MEA_GET_GLOBAL_MEMORY_STATUS_CNF: {
      auto* s = reinterpret_cast<const MeaMemoryStatusCnf*>(m);
      auto* c = New<SpaFreeSizeCnf>();
      if (c != nullptr) c->figures[0] = s->free_bytes, c->figures[1] = s->free_bytes2, c->figures[2] = s->used_bytes;
      SendAnswer(MAPI_SPA_GET_FREE_SIZE_CNF, c);
      Release();
      return s_spa_Idle;
    }
    case MAPI_MEA_GET_GLOBAL_MEMORY_STATUS_ERR: {
      uint8_t e = 0;
      spa3_06ConvertMEAErrorInSPAError(RtkParams(m)[1], &e);
      return Fail(e);
    }
    default:
      return nullptr;
  }
}

// FSS's answers: the request block comes back with its error and results.
const RtkTransition* spa1_FssAnswer(RtkReceived* r) {
  Trace("spa1_FssAnswer");
  auto* a = reinterpret_cast<FssRequest*>(r->message);
  const uint8_t op = FssOperationOf(a->head.op);
  const bool ok = (a->head.op & 7) == kRtkCnf;
  const uint32_t error = a->error;
  // Path blocks of the answer are ours.
  if (op == FSS_OPENDIR || op == FSS_FOPEN || op == FSS_STAT || op == FSS_REMOVE) {
    if (a->arg[0] != 0) RtkReleaseMemory(reinterpret_cast<void*>(a->arg[0]));
  } else if (op == FSS_RENAME) {
    if (a->arg[0] != 0) RtkReleaseMemory(reinterpret_cast<void*>(a->arg[0]));
    if (a->arg[1] != 0) RtkReleaseMemory(reinterpret_cast<void*>(a->arg[1]));
  }
  switch (g.step) {
    case kStepOpenDir:
      if (!ok) return Fail(FssError(error));
      g.dir = reinterpret_cast<FssDirStream*>(a->arg[1]);
      g.step = kStepReadDir;
      FsReadDirReq(g.dir);
      return nullptr;
    case kStepReadDir: {
      const char* entry = reinterpret_cast<const char*>(a->arg[1]);
      if (!ok) {
        g.pending = FssError(error);
        return CloseDir();
      }
      if (entry == nullptr) {  // the end of the directory
        if (g.op != MAPI_SPA_GET_STATUS_LIST_REQ) g.pending = kSpaErrNoSuchFile;
        return CloseDir();
      }
      if (std::strcmp(entry, ".") == 0 || std::strcmp(entry, "..") == 0 || IsTemp(entry)) {
        FsReadDirReq(g.dir);
        return nullptr;
      }
      if (std::strlen(entry) >= kSpaPosixNameSize) {  // never made by this server: counted, never matched
        std::memset(g.name, 0, sizeof g.name);
      } else {
        std::strncpy(g.name, entry, sizeof g.name - 1);
      }
      if (g.op == MAPI_SPA_GET_FILE_INDEX_REQ) {
        char wanted[kSpaPosixNameSize];
        spa3_01ConvertUCS2ToPOSIX(reinterpret_cast<const SpaFileIndexReq*>(g.held)->name, wanted);
        if (std::strcmp(wanted, entry) == 0) {
          ++g.found;
          g.search_done = true;
          return CloseDir();
        }
      }
      std::string path;
      const std::string dir = g.target;
      path = dir + "/" + entry;
      if (path.size() > kSpaMaxPath) {
        FsReadDirReq(g.dir);
        return nullptr;
      }
      char* p = PathBlock(path);
      if (p == nullptr) {
        g.pending = kSpaErrOther;
        return CloseDir();
      }
      g.step = kStepEntryStat;
      FsStatReq(p, g.stat);
      return nullptr;
    }
    case kStepEntryStat:
      if (!ok) {
        g.pending = FssError(error);
        return CloseDir();
      }
      if ((g.stat->attributes >> 12) == 0) {
        ++g.found;
        if (g.req_index != 0 && g.found == g.req_index && g.op != MAPI_SPA_GET_FILE_INDEX_REQ &&
            g.op != MAPI_SPA_GET_STATUS_LIST_REQ) {
          g.search_done = true;
          if (g.name[0] == 0) g.pending = kSpaErrOther;
          return CloseDir();
        }
      }
      g.step = kStepReadDir;
      FsReadDirReq(g.dir);
      return nullptr;
    case kStepCloseDir:
      g.dir = nullptr;
      if (g.pending != kSpaErrNone) return Fail(g.pending);
      return WithFile();
    case kStepProbeOpen:
      if (ok) {
        g.file = reinterpret_cast<FssFile*>(a->arg[3]);
        g.pending = kSpaErrExists;
        g.step = kStepProbeClose;
        FsFCloseReq(0, g.file);
        return nullptr;
      }
      return OpenForWrite(g.target);
    case kStepProbeClose:
      return Fail(g.pending);
    case kStepWriteOpen:
      if (!ok) return Fail(FssError(error));
      g.file = reinterpret_cast<FssFile*>(a->arg[3]);
      g.counter = 0;
      return WriteNext();
    case kStepWrite: {
      uint8_t n = 0;
      const SpaPiece* pieces = Pieces(&n);
      if (!ok || a->result != pieces[g.counter].length) {
        g.pending = ok ? uint8_t{kSpaErrOther} : FssError(error);
        g.step = kStepWriteClose;
        FsFCloseReq(0, g.file);
        return nullptr;
      }
      ++g.counter;
      return WriteNext();
    }
    case kStepWriteClose: {
      g.file = nullptr;
      if (!ok && g.pending == kSpaErrNone) g.pending = FssError(error);
      if (g.pending != kSpaErrNone) {
        // The old file stays as it was; the temporary one goes.
        char* p = PathBlock(g.temp);
        if (p != nullptr) FsRemoveReq(1, p);
        return Fail(g.pending);
      }
      char* a0 = PathBlock(g.temp);
      char* b0 = PathBlock(g.target);
      if (a0 == nullptr || b0 == nullptr) return Fail(kSpaErrOther);
      g.step = kStepCommit;
      FsRenameReq(0, a0, b0);
      return nullptr;
    }
    case kStepCommit: {
      if (!ok) {
        char* p = PathBlock(g.temp);
        if (p != nullptr) FsRemoveReq(1, p);
        return Fail(FssError(error));
      }
      uint8_t n = 0;
      const SpaPiece* pieces = Pieces(&n);
      auto* c = New<SpaSaveCnf>();
      if (c != nullptr) std::memcpy(c->pieces, pieces, sizeof c->pieces), c->piece_count = n;
      if (g.op == MAPI_SPA_CREATE_REQ && g.count != kNone) ++g.count;
      SendAnswer(SpaCnf(g.op), c);
      Release();
      return s_spa_Idle;
    }
    case kStepStat:
      if (!ok) return Fail(FssError(error));
      if ((g.stat->attributes >> 12) != 0) return Fail(kSpaErrNoSuchFile);
      if (g.op == MAPI_SPA_GET_FILE_SIZE_REQ) {
        auto* c = New<SpaSizeCnf>();
        if (c != nullptr) c->size = g.stat->size;
        SendAnswer(MAPI_SPA_GET_FILE_SIZE_CNF, c);
        Release();
        return s_spa_Idle;
      } else {
        auto* q = reinterpret_cast<const SpaReadReq*>(g.held);
        if (g.stat->size > kSpaReadLimit && q->buffer == nullptr) return Fail(kSpaErrTooLarge);
        if (g.stat->size == 0) {
          auto* c = New<SpaReadCnf>();
          SendAnswer(MAPI_SPA_READ_CNF, c);
          Release();
          return s_spa_Idle;
        }
        g.size = g.stat->size;
        char* p = PathBlock(g.target);
        if (p == nullptr) return Fail(kSpaErrOther);
        g.step = kStepReadOpen;
        FsFOpenReq(p, kModeRead, 0);
        return nullptr;
      }
    case kStepReadOpen: {
      if (!ok) return Fail(FssError(error));
      g.file = reinterpret_cast<FssFile*>(a->arg[3]);
      auto* q = reinterpret_cast<const SpaReadReq*>(g.held);
      g.own_buffer = q->buffer == nullptr;
      uint32_t want = g.size;
      if (g.own_buffer) {
        g.buffer = static_cast<uint8_t*>(RtkGetMemory(static_cast<uint16_t>(g.size)));
      } else {
        g.buffer = q->buffer;
        want = std::min(want, q->size);
      }
      if (g.buffer == nullptr) {
        g.pending = kSpaErrOther;
        g.step = kStepReadClose;
        FsFCloseReq(0, g.file);
        return nullptr;
      }
      g.step = kStepRead;
      FsFReadReq(g.buffer, 1, static_cast<int32_t>(want), g.file);
      return nullptr;
    }
    case kStepRead:
      if (!ok) {
        g.pending = FssError(error);
        if (g.own_buffer && g.buffer != nullptr) RtkReleaseMemory(g.buffer);
        g.buffer = nullptr;
      } else {
        g.size = static_cast<uint32_t>(a->result);
      }
      g.step = kStepReadClose;
      FsFCloseReq(0, g.file);
      return nullptr;
    case kStepReadClose: {
      g.file = nullptr;
      if (!ok && g.pending == kSpaErrNone) {
        if (g.own_buffer && g.buffer != nullptr) RtkReleaseMemory(g.buffer);
        return Fail(FssError(error));
      }
      if (g.pending != kSpaErrNone) return Fail(g.pending);
      auto* c = New<SpaReadCnf>();
      if (c != nullptr) c->data = g.buffer, c->length = g.size;
      SendAnswer(MAPI_SPA_READ_CNF, c);
      Release();
      return s_spa_Idle;
    }
    case kStepRemove: {
      if (!ok) return Fail(FssError(error));
      if (g.count != kNone) g.count = g.count == 0 ? kNone : static_cast<uint16_t>(g.count - 1);
      SendAnswer(MAPI_SPA_DELETE_CNF, New<SpaHead>());
      Release();
      return s_spa_Idle;
    }
    case kStepRenameProbe:
      if (ok) return Fail(kSpaErrExists);
      return RenameTo(g.name, g.new_name, kStepRename);
    case kStepDefaultProbe:
      if (ok) return NextDefaultName();
      return RenameTo(g.name, g.new_name, kStepDefaultRename);
    case kStepRename:
      if (!ok) return Fail(FssError(error));
      SendAnswer(MAPI_SPA_RENAME_CNF, New<SpaHead>());
      Release();
      return s_spa_Idle;
    case kStepDefaultRename: {
      if (!ok && error == kFssErrDirExists) return NextDefaultName();
      if (!ok) return Fail(FssError(error));
      auto* c = New<SpaFileNameCnf>();
      if (c != nullptr) std::memcpy(c->name, g.generated, sizeof c->name);
      SendAnswer(MAPI_SPA_GET_FILENAME_CNF, c);
      Release();
      return s_spa_Idle;
    }
    default:
      upv0_70UnexpectedEvent(kSpaModule, kPid, a_spa_StateList, r);
      return nullptr;
  }
}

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

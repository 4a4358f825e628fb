// FSS's answers to SPA: the directory search, the write through a
// temporary file, the read, the removal and the renames.
#include <algorithm>
#include <cstring>
#include <string>

#include "handset_app/PROT/spv/spa/spa_server.h"

namespace spa_proc {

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

}  // namespace spa_proc

// SPA's requests: each checked, held while busy, its directory resolved,
// and MEA's answers about paths, directory sizes and memory.
#include <cstring>

#include "handset_app/PROT/spv/mea/mea_messages.h"
#include "handset_app/PROT/spv/spa/spa_server.h"
#include "handset_app/din/din3_defense.h"

namespace spa_proc {

namespace {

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
  // Create and modify carry their piece count; the others pass.
  uint8_t pieces = 1;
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
      pieces = q->piece_count;
      break;
    }
    case MAPI_SPA_MODIFY_REQ: {
      auto* q = reinterpret_cast<const SpaModifyReq*>(m);
      application = q->application, kind = q->kind, name = q->name, index = q->index;
      pieces = q->piece_count;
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
  if (pieces < 1 || pieces > kSpaMaxPieces) return Fail(kSpaErrOther);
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

}  // namespace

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

}  // namespace spa_proc

// The send progress node (row 40).
#include "libtessan/Sms/tsnsmslib/entry/progress_node.h"

#include <cstring>

#include "libtessan/Sms/tsnsmslib/display/dl_draw.h"
#include "libtessan/Sms/tsnsmslib/editor/editor.h"
#include "libtessan/Sms/tsnsmslib/entry/message_types.h"
#include "libtessan/Sms/tsnsmslib/entry/node_functions.h"
#include "libtessan/Sms/tsnsmslib/heap/mem_mgr.h"
#include "libtessan/Sms/tsnsmslib/heap/tsn_util.h"

namespace {

// The title text id of each resource of the progress node.
constexpr uint32_t prProgresses[2] = {0, 1};
constexpr uint8_t kTypeOfAddressInternational = 145;
constexpr uint8_t kTypeOfAddressUnknown = 129;

const uint32_t kStamp = 0x50524f47;

struct Progress {
  Node node;
  const uint32_t* stamp;
  const uint16_t* title;
  uint8_t titleOwned;
  ProgressDataIn* request;
  uint8_t* result;
  uint8_t contextGivenAway;
  uint8_t timer;
};

Progress* Of(Node* node) { return reinterpret_cast<Progress*>(node); }

void KillTimer(Progress* p) { Node_StopTimer(&p->timer); }

void FreeTitle(Progress* p) {
  if (p->titleOwned == 1) MemMgr_Deallocate(const_cast<uint16_t*>(p->title));
  p->title = nullptr;
  p->titleOwned = 0;
}

void DropRequest(Progress* p) {
  if (p->request != nullptr && p->request->owned == 1) ProgressDataIn_Delete(p->request);
  p->request = nullptr;
}

// 0, 5 with nothing left to send, 78 when the device did not take it, or
// the conversion's error.
EngineResult SendOne(ProgressDataIn* r) {
  if (r->count == 0 || r->sent >= r->count || r->current == nullptr) return kEngineNothingToActOn;
  SMS_PACKET* packet = r->current;
  r->current = packet->next;
  ++r->sent;
  const uint8_t* digits = r->address != nullptr ? r->address : reinterpret_cast<const uint8_t*>("");
  TsnSmsRecord& rec = packet->record;
  if (digits[0] == '+') {
    rec.addressType = kTypeOfAddressInternational;
    ++digits;
  } else {
    rec.addressType = kTypeOfAddressUnknown;
  }
  const size_t n = std::strlen(reinterpret_cast<const char*>(digits));
  std::memset(rec.addressDigits, 0xFF, sizeof rec.addressDigits);
  uint16_t octets = 0;
  Convert8BitPhoneStrToSemiOctet(digits, rec.addressDigits, &octets);
  rec.addressLength = static_cast<uint8_t>(n > 0xFF ? 0xFF : n);
  MemMgr_Deallocate(r->tpdu);
  r->tpdu = nullptr;
  r->tpduLength = 0;
  const EngineResult built = SmsToBytestream(packet, 0, &r->tpdu, &r->tpduLength);
  if (built != kEngineOk) return built;
  return tsn_DeviceOps().DeviceSubmitSmsTpdu(r->tpdu, r->tpduLength) == 0 ? kEngineSubmitFailed : kEngineOk;
}

EngineResult SendCycle(Progress* p) {
  bool close = true;
  if (p->request != nullptr && SendOne(p->request) == kEngineOk) {
    if (p->timer == 0) p->timer = tsn_DeviceOps().DeviceCreateTimer(kProgressGuardMs, 0);
    close = false;
  }
  if (p->node.pending == 0) {
    const EngineResult drawn = Node_Draw(&p->node);
    if (drawn != kEngineOk) return drawn;
  }
  return close ? Navigator_Pop(1) : kEngineOk;
}

void DrawBar(const Progress* p) {
  const DeviceRegion g = DL_RectToRegion(DL_GetAvailableRect());
  uint16_t h = DL_GetFontHeight(0);
  if (h + 2 > g.height) h = g.height > 2 ? static_cast<uint16_t>(g.height - 2) : 0;
  const uint16_t w = g.width > 2 ? static_cast<uint16_t>(g.width - 2) : 0;
  if (h == 0 || w == 0) return;
  const DeviceRegion bar{static_cast<int16_t>(g.x + 1), static_cast<int16_t>(g.y + 1), h, w};
  const ProgressDataIn* r = p->request;
  const uint32_t filled = r != nullptr && r->count != 0 ? static_cast<uint32_t>(r->sent) * w / r->count : 0;
  if (filled > 0) {
    DeviceRegion part = bar;
    part.width = static_cast<uint16_t>(filled > w ? w : filled);
    DL_InvertRect(DL_RegionToRect(part));
  }
  if (h > 3) DL_DrawRect(DL_RegionToRect(bar));
}

EngineResult Draw(Node* node) {
  Progress* p = Of(node);
  DL_ClearDisplay();
  DLEditText text{};
  text.text = const_cast<uint16_t*>(p->title);
  DLItemBar title{};
  title.text = p->title != nullptr ? &text : nullptr;
  DL_DrawTitleBar(&title);
  DrawBar(p);
  DL_RefreshDisplay();
  return kEngineOk;
}

EngineResult Load(Node* node, uint32_t row) {
  const EngineResult r = Node_Load(node, row);
  if (r != kEngineOk) return r;
  Progress* p = Of(node);
  FreeTitle(p);
  const uint32_t id = node->resource < 2 ? prProgresses[node->resource] : 0;
  p->title = tsn_DeviceOps().DeviceGetResourceString(static_cast<int>(id));
  return kEngineOk;
}

EngineResult Terminate(Node* node) {
  Progress* p = Of(node);
  KillTimer(p);
  DropRequest(p);
  FreeTitle(p);
  return kEngineOk;
}

Node* Delete(Node* node) {
  Progress_Delete(node);
  return nullptr;
}

EngineResult Procedure(Node* node, uint32_t type, uint32_t param, uintptr_t data) {
  Progress* p = Of(node);
  if (type == kClientNotify) {
    switch (param) {
      case kEditorNotifyNewMessage:
        tsn_DeviceOps().DeviceSetNewMessageIndication(1, 0);
        return kEngineOk;
      case kNotifyToFront:
        return SendCycle(p);
      case kNotifyCovered:
        KillTimer(p);
        return kEngineOk;
      case kNotifyNone:
        return kEngineNothingToActOn;
      default:
        return kEngineOk;
    }
  }
  if (param != 0) return kEngineNothingToActOn;
  switch (type) {
    case kClientTimerExpired:
      // Only the guard of the submission in flight times it out.
      if (!Node_OwnTimerExpired(&p->timer, data)) return kEngineOk;
      Navigator_Pop(1);
      return kEngineOk;
    case kClientStoreContext:
      KillTimer(p);
      p->contextGivenAway = 1;
      return Node_StoreContext(node);
    case kClientRestoreContext: {
      const EngineResult r = Node_RestoreContext();
      p->contextGivenAway = 0;
      return r;
    }
    case kClientExit:
      return Node_Exit(node, data);
    case kEditorStorePacket:
      return PDU_ASM_StoreSMSPacket(reinterpret_cast<const SmsStreamPair*>(data), 1);
    case kClientBack:
      Node_CancelLong(node);
      return kEngineOk;
    case kClientAsyncDone:
      KillTimer(p);
      if (p->request != nullptr && p->request->sent < p->request->count) return SendCycle(p);
      if (p->result != nullptr) *p->result = 1;
      return Navigator_Pop(1);
    case kClientAsyncFailed:
      KillTimer(p);
      if (p->result != nullptr) *p->result = 0;
      Navigator_Pop(1);
      return kEngineSubmitFailed;
    default:
      return kEngineOk;
  }
}

}  // namespace

ProgressDataIn* ProgressDataIn_New(SMS_PACKET* packets, uint8_t* address, uint8_t owned, uint8_t freePackets,
                                   uint8_t freeAddress) {
  auto* r = static_cast<ProgressDataIn*>(MemMgr_Allocate(sizeof(ProgressDataIn)));
  if (r == nullptr) return nullptr;
  *r = ProgressDataIn{};
  r->packets = r->current = packets;
  r->address = address;
  r->owned = owned;
  r->freePackets = freePackets;
  r->freeAddress = freeAddress;
  for (const SMS_PACKET* s = packets; s != nullptr && r->count < 0xFFFF; s = s->next) ++r->count;
  return r;
}

void ProgressDataIn_Delete(ProgressDataIn* r) {
  if (r == nullptr) return;
  if (r->freePackets == 1) FreeSMS_PACKET_LIST(r->packets);
  if (r->freeAddress == 1) MemMgr_Deallocate(r->address);
  MemMgr_Deallocate(r->tpdu);
  MemMgr_Deallocate(r);
}

ProgressDataOut* ProgressDataOut_New(uint8_t status) {
  auto* out = static_cast<ProgressDataOut*>(MemMgr_Allocate(sizeof(ProgressDataOut)));
  if (out != nullptr) out->status = status;
  return out;
}

void ProgressDataOut_Delete(ProgressDataOut* out) { MemMgr_Deallocate(out); }

uint8_t ProgressDataOut_GetTxStatus(const ProgressDataOut* out) { return out != nullptr ? out->status : 0; }

EngineResult Progress_New(Node** out) {
  if (out == nullptr) return kEngineRowNotServed;
  *out = nullptr;
  auto* p = static_cast<Progress*>(MemMgr_Allocate(sizeof(Progress)));
  if (p == nullptr) return kEngineOutOfMemory;
  std::memset(static_cast<void*>(p), 0, sizeof(Progress));
  p->stamp = &kStamp;
  Node* node = &p->node;
  Node_PresetKind(node, kNodeKindProgress, Delete, Load, Draw, Procedure);
  p->contextGivenAway = 1;
  node->terminate = Terminate;
  *out = node;
  return kEngineOk;
}

EngineResult Progress_Initialise(Node* node, uintptr_t param, uintptr_t param2) {
  if (param == 0) return kEngineRowNotServed;
  Progress* p = Of(node);
  p->request = reinterpret_cast<ProgressDataIn*>(param);
  p->result = reinterpret_cast<uint8_t*>(param2);
  if (p->result != nullptr) *p->result = 0;
  const uint8_t count = static_cast<uint8_t>(p->request != nullptr ? p->request->count : 0);
  if (uint16_t* title = AppendNumberInBrackets(p->title, count); title != nullptr) {
    FreeTitle(p);
    p->title = title;
    p->titleOwned = 1;
  }
  return kEngineOk;
}

EngineResult Progress_Delete(Node* node) {
  if (node == nullptr) return kEngineNoSoftkey;
  Progress* p = Of(node);
  if (p->stamp != &kStamp) return kEngineNothingToActOn;
  DropRequest(p);
  FreeTitle(p);
  MemMgr_Deallocate(p);
  return kEngineOk;
}

// SPC's data, its links, the helpers its handlers share and the call
// instance slots.
#include <cstdarg>
#include <cstdio>

#include "handset_app/PROT/spv/acc/acc.h"
#include "handset_app/PROT/spv/acc/acc_sim.h"
#include "handset_app/PROT/spv/spvcom/spc_internal.h"
#include "handset_app/console/console.h"
#include "handset_app/rapgen/rapgen.h"

namespace spc {

Data& D() {
  static Data data;
  return data;
}

namespace {

uint8_t AocService() {
  // The service table's entry of ACM: its two top bits 1 and 0.
  return (acc_FileState(static_cast<uint8_t>(kSpcFileAcm)) >> kAccPresenceShift) == kAccFieldYes ? 1 : 0;
}
uint8_t BinaryRead(uint8_t pid, uint8_t code) { return acc3_11SimBinaryReadReq(pid, code); }
uint8_t RecordRead(uint8_t pid, uint8_t code, uint8_t record) { return acc3_13SimRecordReadReq(pid, code, record); }
uint8_t BinaryUpdate(uint8_t pid, uint8_t code, uint16_t offset, const uint8_t* data, uint16_t length) {
  return acc3_12SimBinaryUpdReq(pid, code, offset, data, length);
}
uint8_t RecordUpdate(uint8_t pid, uint8_t code, uint8_t record, uint8_t mode, const uint8_t* data, uint8_t length) {
  return acc3_14SimRecordUpdReq(pid, code, record, mode, data, length);
}
// The empty network side of this system.
const uint8_t* NoParam(const RtkMessage*, uint8_t, size_t* length) {
  if (length != nullptr) *length = 0;
  return nullptr;
}
void NoRequest(uint8_t, uint8_t, uint8_t, uint8_t) {}
uint16_t NoMcc() { return 0; }

const SpcLinks kDefaultLinks = {acc3_6TestAllAccessFiles, acc3_2AcmFileIncrease, acc3_20GetSimConfig, AocService,
                                BinaryRead, RecordRead, BinaryUpdate, RecordUpdate, NoParam, NoRequest, NoMcc};
SpcLinks g_links = kDefaultLinks;

}  // namespace

const SpcLinks& L() { return g_links; }

uint8_t Task() { return Rtk06_3DetermineTaskNumber(kSpcPid); }

In InOf(const RtkReceived* r) {
  In in;
  size_t size = 0;
  if (r == nullptr || r->kind != kRtkReceivedMessage || !RtkIsLiveBlock(r->message, &size)) return in;
  in.p = reinterpret_cast<const uint8_t*>(r->message);
  in.n = r->message->length < size ? r->message->length : size;
  in.id = r->message->op;
  in.sender = RtkPidOf(r->message->tx);
  in.sender_instance = RtkInstanceOf(r->message->tx);
  return in;
}

uint8_t* NewBlock(uint16_t size) {
  if (size < sizeof(RtkMessage)) size = sizeof(RtkMessage);
  auto* m = static_cast<uint8_t*>(RtkGetMemory(size));
  if (m != nullptr) std::memset(m + sizeof(RtkMessage), 0, size - sizeof(RtkMessage));
  return m;
}

void SendTo(uint8_t pid, uint8_t instance, RtkMessageId id, uint8_t* block) {
  if (block == nullptr) return;
  if (Rtk05_2SendMsgToProcess(RtkAddress(0, kSpcPid), RtkAddress(instance, pid), id, block) != RtkOk) {
    RtkReleaseMemory(block);
  }
}

void SendToOrigin(const UpvOrigin& origin, RtkMessageId id, uint8_t* block) {
  if (block == nullptr) return;
  rap1_1SendAppiMessage(kSpcPid, 0, origin.sender_pid, static_cast<uint8_t>(origin.sender_instance >> 4), id, block);
}

uint8_t SendToMmi(RtkMessageId id, uint8_t* block) {
  if (block == nullptr) return 0;
  return rap1_1SendAppiMessage(kSpcPid, 0, RAP_APP_MMI, 0, id, block);
}

void SendEmpty(uint8_t pid, RtkMessageId id, uint16_t size) { SendTo(pid, 0, id, NewBlock(size)); }

void Trace(const char* format, ...) {
  if (gv_spv_print_flag.load(std::memory_order_relaxed) == 0) return;
  char text[256];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  upv2_0SpvTraceAt(kSpcPid, "PROT/spv/spvcom/srce/spc", 0, "%s", text);
}

void SetCallState(uint8_t index, uint8_t state) {
  Trace("\n - SPC - call instance [%d]: CALL state = ( %d )", index, state);
  if (SpcCallInstance* c = spc3_Call(index)) c->state = state;
}
void SetHoldState(uint8_t index, uint8_t state) {
  Trace("\n - SPC - call instance [%d]: HOLD state = ( %d )", index, state);
  if (SpcCallInstance* c = spc3_Call(index)) c->hold = state;
}
void SetMptyState(uint8_t index, uint8_t state) {
  Trace("\n - SPC - call instance [%d]: MPTY state = ( %d )", index, state);
  if (SpcCallInstance* c = spc3_Call(index)) c->mpty = state;
}

}  // namespace spc

using namespace spc;

void spc_InstallLinks(const SpcLinks* links) { g_links = links != nullptr ? *links : kDefaultLinks; }

SpcCallInstance* spc3_Call(uint8_t index) { return index < kSpcMaxCalls ? D().calls[index] : nullptr; }

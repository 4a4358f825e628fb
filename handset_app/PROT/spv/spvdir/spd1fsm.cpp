// SPD's state machine: creation, the transition table and the handlers of
// the start-up, the list loads, the directory requests and the dialling
// checks.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "handset_app/PROT/spv/acc/acc.h"
#include "handset_app/PROT/spv/access/sap_msg.h"
#include "handset_app/PROT/spv/spvdir/spd_debug.h"
#include "handset_app/PROT/spv/spvdir/spd_internal.h"
#include "handset_app/PROT/spv/upv/upv.h"
#include "handset_app/appmodules/mmi_module_data.h"
#include "handset_app/charset/cnv.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/eep/messages/fmm_ids.h"
#include "handset_app/eep/messages/fmm_messages.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rapgen/rapgen.h"
#include "handset_app/trace/trace.h"

SpdState g_spd_state;

namespace {

constexpr uint8_t kPid = PID_SPD;
constexpr uint8_t kApplication = PID_MMI;
constexpr auto kResult = kRtkFromHandler;

// Defence codes.
constexpr uint32_t kDefOtherListLoading = 0x61010200;
constexpr uint32_t kDefModeChangeWhileLoad = 0x61010500;
constexpr uint32_t kDefReadNextNone = 0x61010900;
constexpr uint32_t kDefReadPreviousStart = 0x61010A00;
constexpr uint32_t kDefCheckForm = 0x61010E00;
constexpr uint32_t kDefShortRequest = 0x61010F00;
constexpr uint32_t kDefRehabLoad = 0x61030100;

SpdState& S() { return g_spd_state; }

void Trace(const char* name) {
  if (gv_spv_print_flag.load(std::memory_order_relaxed) != 0) upv2_0SpvTrace("\tFunction SPD called : %s", name);
}

uint8_t Byte(const RtkMessage* m, size_t at) {
  return at < m->length ? reinterpret_cast<const uint8_t*>(m)[at] : 0;
}

template <typename T>
T* New(RtkMessageId) {
  auto* m = static_cast<T*>(RtkGetMemory(sizeof(T)));
  if (m != nullptr) std::memset(RtkParams(&m->h.head), 0, sizeof(T) - sizeof(RtkMessage));
  return m;
}

void SendTo(const UpvOrigin& to, RtkMessageId id, void* block) {
  if (block == nullptr) return;
  Rtk05_2SendMsgToProcess(RtkAddress(0, kPid), RtkAddress(static_cast<uint8_t>(to.sender_instance >> 4), to.sender_pid),
                          id, block);
}
RtkMessageId AnswerId(RtkMessageId req, uint8_t kind) { return static_cast<RtkMessageId>((req & ~0x7) | kind); }
void Answer(void* block, uint8_t kind) { SendTo(S().request, AnswerId(S().request.id, kind), block); }
void Indicate(RtkMessageId id, void* block) {
  if (block != nullptr) rap1_1SendAppiMessage(kPid, 0, kApplication, 0, id, block);
}

const RtkTransition* const kLoadStates[kSpdStoreLists] = {
    a_spd_InitADN, a_spd_InitFDN, a_spd_InitMSISDN, a_spd_InitMBOXN, a_spd_InitSDN, a_spd_InitBDN,
    a_spd_InitCCPE, a_spd_InitCCP, a_spd_InitEXTE, a_spd_InitEXT1, a_spd_InitEXT2, a_spd_InitEXT3,
    a_spd_InitEXT4, a_spd_InitCLIST,
};
bool IsLoadState(const RtkTransition* s) {
  return std::find(std::begin(kLoadStates), std::end(kLoadStates), s) != std::end(kLoadStates);
}
bool Loading() { return S().load.list != kSpdNoList; }
// The state to go back to after a request: the one stored with it.
const RtkTransition* Back(const UpvOrigin& o) {
  if (o.state == nullptr || (IsLoadState(o.state) && !Loading())) return a_spd_Ready;
  return o.state;
}
const RtkTransition* CurrentState() {
  const RtkTransition* now = nullptr;
  RtkGetInstanceState(kPid, 0, &now);
  return now;
}

uint8_t LowNibble2(uint8_t status) { return (status & 0x0F) == 2; }
bool Accessible(uint8_t list) {
  return list == kSpdClist || LowNibble2(acc3_6TestAllAccessFiles(kSpdFileCode[list]));
}

uint8_t ListOfFileCode(uint8_t code) {
  for (uint8_t i = 0; i < kSpdClist; ++i)
    if (kSpdFileCode[i] == code) return i;
  return kSpdNoList;
}
// The one list index of a mask, or 255.
uint8_t ListOfMask(uint16_t mask) {
  for (uint8_t i = 0; i < kSpdListCount; ++i)
    if (kSpdListMask[i] != 0 && kSpdListMask[i] == mask) return i;
  return kSpdNoList;
}
bool IsCallList(uint8_t list) { return list >= kSpdCallA && list < kSpdListCount; }
bool IsAlpha(uint8_t list) { return list <= kSpdBdn; }

// Extension and capability lists of each alpha list.
uint8_t ExtensionOf(uint8_t list) {
  static const uint8_t ext[6] = {kSpdExt1, kSpdExt2, kSpdExte, kSpdExte, kSpdExt3, kSpdExt4};
  return ext[list];
}
uint8_t CapabilityOf(uint8_t list) {
  static const uint8_t ccp[6] = {kSpdCcp, kSpdCcp, kSpdCcpe, kSpdCcpe, kSpdCcp, kSpdCcp};
  return ccp[list];
}

// ---- Indications -------------------------------------------------------------

void FillServices(uint8_t* out) {
  static const uint16_t codes[kDirServiceCount - 4] = {
      0x09, 0x8009, 0x0A, 0x800A, 0x0D, 0x800D, 0x2C, 0x802C, 0x0F, 0x13, 0x8013,
  };
  static const uint8_t list_of[kDirServiceCount] = {0, 0, 1, 1, 2, 2, 3, 3, 4, 5, 5, 13, 13, 255, 255};
  for (size_t i = 0; i < kDirServiceCount - 4; ++i) out[i] = acc3_6TestAllAccessFiles(codes[i]);
  out[11] = out[12] = 2;
  out[13] = acc3_8FdnChangeMode();
  out[14] = (acc3_0ActivationStatus(0x13) & 0x0F) == 2 ? 2 : 1;
  for (size_t i = 0; i < kDirServiceCount; ++i) {
    if (list_of[i] == 255 || list_of[i] == kSpdClist) continue;
    const uint8_t status = g_spd.lists[list_of[i]].status;
    if ((out[i] & 0x0F) == 2 && (status == kSpdLoading || status == kSpdKnown)) out[i] = 0x21;
    else if (status == kSpdAbsent) out[i] = 1;
  }
}

void SendServices(RtkMessageId id, bool indication) {
  auto* m = New<DirServicesCnf>(id);
  if (m == nullptr) return;
  FillServices(m->services);
  if (indication) Indicate(id, m);
  else Answer(m, kRtkCnf);
}

void FillListStatus(DirListStatusCnf* m, uint8_t list) {
  m->list_mask = kSpdListMask[list];
  if (IsCallList(list)) {
    const uint8_t n = g_spd.call_count[list - kSpdCallA];
    m->kept = m->records = m->used = n;
    m->used_wide = g_spd.call_wide[list - kSpdCallA];
    m->number_length = kDirNumberSize;
    m->name_length = kSpdCallNameLength;
    m->capability = 1;
    m->first_used = m->last_used = m->first_free = 0;
    return;
  }
  const SpdDescriptor& d = g_spd.lists[list];
  // The phonebook lists' counts, for the editor's "N#" access.
  if (list == kSpdAdn || list == kSpdFdn) gv_dir_EntryCount[list].store(d.used);
  m->kept = d.kept;
  m->records = d.on_card;
  m->used = d.used;
  m->used_wide = d.wide;
  m->number_length = Accessible(ExtensionOf(list)) ? 41 : 21;
  m->name_length = d.name_length;
  m->capability = Accessible(CapabilityOf(list)) ? 1 : 0;
  m->first_used = d.first_used;
  m->last_used = d.last_used;
  m->first_free = d.first_free;
}

void SendListStatusInd(uint8_t list) {
  auto* m = New<DirListStatusCnf>(APPI_DIR_LIST_STATUS_IND);
  if (m == nullptr) return;
  FillListStatus(m, list);
  Indicate(APPI_DIR_LIST_STATUS_IND, m);
}

// ---- Loading -------------------------------------------------------------------

void SendReadReq(uint8_t list, uint8_t record) {
  if (list == kSpdClist) {
    auto* q = static_cast<eep::FmmBlockReq*>(RtkGetMemory(sizeof(eep::FmmBlockReq)));
    if (q == nullptr) return;
    q->id = static_cast<uint16_t>(kSpdCallBlock + record), q->confirm = 0, q->zero = 0;
    Rtk05_2SendMsgToProcess(RtkAddress(0, kPid), RtkAddress(0, PID_FMM), MOBI_FMM_READ_BLOCKNAME_REQ, q);
    return;
  }
  acc3_13SimRecordReadReq(kPid, kSpdFileCode[list], record);
}

void SetInitContext(uint8_t list) {
  SpdDescriptor& d = g_spd.lists[list];
  d.status = kSpdLoading;
  d.used = d.wide = d.first_used = d.last_used = 0;
  S().load.list = list;
}

// Empties a card list's kept records before it loads.
void ClearList(uint8_t list) {
  SpdDescriptor& d = g_spd.lists[list];
  if (IsAlpha(list)) spd4_RemoveListSortEntries(list);
  if (list < kSpdClist && d.storage != nullptr) std::memset(d.storage, 0xFF, d.kept * spd4_RecordSize(list));
}

const RtkTransition* EndInit(bool ok, uint8_t error_class, uint8_t cause);

const RtkTransition* ReadLoop() {
  SpdLoad& l = S().load;
  const uint8_t list = l.list;
  SpdDescriptor& d = g_spd.lists[list];
  if ((l.record != 0 && l.record <= d.kept) || (l.record == 0 && list == kSpdClist)) {
    if (list != kSpdClist) {
      const uint8_t status = acc3_6TestAllAccessFiles(kSpdFileCode[list]);
      if (!LowNibble2(status)) {
        d.status = kSpdAbsent;
        return EndInit(false, kDirClassRefused, status);
      }
    }
    SendReadReq(list, l.record);
    return kLoadStates[list];
  }
  if (IsAlpha(list) && g_spd.sort_count != 0) spd4_64AlphaSort();
  d.status = kSpdLoaded;
  if ((S().flags & kSpdFollowUpMask) == 0) return EndInit(true, 0, 0);
  SendServices(APPI_DIR_SERVICES_IND, true);
  if (IsAlpha(list)) SendListStatusInd(list);
  S().flags = static_cast<uint8_t>(S().flags & ~kSpdFollowUpMask);
  SetInitContext(kSpdClist);
  l.answer = 0;
  l.announced = kSpdClist;
  l.record = 1;
  return ReadLoop();
}

const RtkTransition* EndInit(bool ok, uint8_t error_class, uint8_t cause) {
  SpdLoad& l = S().load;
  if (l.answer == 255) {
    RtkMessage* m = ok ? upv0_2BuildSpvMessage(2, l.announced, 0xFF)
                       : upv0_2BuildSpvMessage(4, error_class, cause, l.announced, 0xFF);
    if (m != nullptr)
      Rtk05_2SendMsgToProcess(RtkAddress(0, kPid),
                              RtkAddress(static_cast<uint8_t>(l.origin.sender_instance >> 4), l.origin.sender_pid),
                              ok ? APPI_ACC_START_INIT_PROFILE_CNF : APPI_ACC_START_INIT_PROFILE_ERR, m);
  }
  const uint8_t announced = l.announced;
  const bool came_in_ready = l.origin.state == a_spd_Ready;
  if (S().restart == 0 && (IsAlpha(announced) || announced == kSpdClist)) {
    SendServices(APPI_DIR_SERVICES_IND, true);
    if (announced == kSpdClist) {
      for (uint8_t c = kSpdCallA; c < kSpdListCount; ++c) SendListStatusInd(c);
    } else {
      SendListStatusInd(announced);
    }
  }
  spd4_04InitConfigArrayInit();
  if (came_in_ready && (S().flags & kSpdOpMask) != 0) return a_spd_Read;
  return a_spd_Ready;
}

bool RecordEmpty(uint8_t list, const uint8_t* data) {
  if (IsAlpha(list)) {
    const uint8_t f = g_spd.lists[list].card_name_field;
    return data[0] >= 0x83 && (data[f] == 0xFF || data[f] == 0);
  }
  return data[0] == 0xFF;
}

// The counters of a late or aborted answer; true when the answer is dropped
// (*next then holds the state).
bool LateAnswer(const RtkTransition** next) {
  SpdState& s = S();
  if (s.abort != 0) {
    --s.abort;
    if (s.restart != 0) {
      --s.restart;
      Trace("Init to be restarted --> SAME STATE");
      *next = CurrentState();
      return true;
    }
    Trace("Init to be aborted --> a_spd_Ready or a_spd_Read");
    g_spd.lists[s.load.list].status = kSpdKnown;
    *next = EndInit(false, kDirClassRefused, kSpdCauseInterrupted);
    return true;
  }
  if (s.restart != 0) {
    --s.restart;
    Trace("Init to be restarted --> SAME STATE");
    *next = CurrentState();
    return true;
  }
  return false;
}

void StoreAnswerRecord(uint8_t list, uint8_t record, const uint8_t* data, size_t length) {
  SpdDescriptor& d = g_spd.lists[list];
  if (record == 1) d.first_free = 0;
  uint8_t card[256];
  std::memset(card, 0xFF, sizeof card);
  std::memcpy(card, data, std::min(length, sizeof card));
  if (RecordEmpty(list, card)) {
    if (d.first_free == 0) d.first_free = record;
    return;
  }
  if (d.used == 0) d.first_used = record;
  d.last_used = record;
  ++d.used;
  if (IsAlpha(list) && card[0] >= 0x80 && card[0] <= 0x82) {
    uint8_t type80[64];
    const size_t n = upv5_2AllUcs2StrToType80(card, d.card_name_field, type80, sizeof type80);
    if (n > 1) {
      const size_t chars = std::min<size_t>(upv5_5GetLengthUcs2Char(type80, n), 26);
      if (ucs2_HasWideScript(type80 + 1, std::min(chars * 2, n - 1)) == 1) ++d.wide;
    }
  }
  spd4_10CopySimRecordInRam(list, static_cast<uint8_t>(record - 1), card, length);
}

}  // namespace

void spd4_TakeOrderTable(const uint8_t* block, size_t length) {
  std::memset(g_spd.order, 0xFF, sizeof g_spd.order);
  size_t kept = 0;
  const size_t n = std::min<size_t>(length / 4, kSpdCallListEntries);
  for (size_t p = 0; p < n; ++p) {
    const uint8_t call = block[4 * p], number = block[4 * p + 1] & 0x7F;
    if (number == 0 || (number > kSpdCallListEntries && number != 0x7F)) continue;
    bool later = false;
    for (size_t q = p + 1; q < n && number != 0x7F; ++q) later = later || (block[4 * q + 1] & 0x7F) == number;
    if (later) continue;
    g_spd.order[kept][0] = g_spd.order[kept][1] = 0xFF;
    g_spd.order[kept][2] = block[4 * p + 1];
    g_spd.order[kept][3] = call;
    ++kept;
  }
  std::memset(g_spd.call_count, 0, sizeof g_spd.call_count);
  std::memset(g_spd.call_wide, 0, sizeof g_spd.call_wide);
  SpdDescriptor& d = g_spd.lists[kSpdClist];
  d.used = d.first_used = d.last_used = 0;
  for (size_t p = 0; p < kSpdCallListEntries; ++p) {
    const uint8_t* e = g_spd.order[p];
    if ((e[2] & 0x7F) == 0x7F || e[3] < kSpdCallA || e[3] >= kSpdListCount) continue;
    ++d.used;
    if (d.first_used == 0) d.first_used = static_cast<uint8_t>(p + 1);
    d.last_used = static_cast<uint8_t>(p + 1);
    ++g_spd.call_count[e[3] - kSpdCallA];
    if ((e[2] & 0x80) != 0) ++g_spd.call_wide[e[3] - kSpdCallA];
  }
  d.status = kSpdLoaded;
}

void spd4_04InitConfigArrayInit() {
  SpdLoad& l = S().load;
  l.list = kSpdNoList;
  l.announced = kSpdNoList;
  l.record = 0;
  l.answer = 0;
  l.next_note = 255;
  l.origin = UpvOrigin{};
}

namespace {
// Written by SPD's task alone, read by its clients' tasks.
std::atomic<bool> g_spd_ready{false};
}  // namespace

bool spd_DirectoryReady() { return g_spd_ready.load(std::memory_order_acquire); }

void spd0_1Initialization() {
  g_spd_ready.store(false, std::memory_order_release);
  spd4_00ClearStore();
  upv0_22FreeBuffer(reinterpret_cast<void**>(&S().pending));
  const uint8_t low_bits = S().flags & 0x03;
  S() = SpdState{};
  S().flags = low_bits;
  spd4_04InitConfigArrayInit();
  S().first_info = 1;
}

extern "C" void spd0_0InitInstance(void) {
  upv0_4CreateInstance(kPid);
  spd0_1Initialization();
}

namespace {

// ---- Handlers -------------------------------------------------------------------

const RtkTransition* spd1_0DefaultCase(RtkReceived* r) {
  Trace("spd1_0DefaultCase");
  upv0_70UnexpectedEvent(kSpdModule, kPid, a_spd_StateList, r);
  return nullptr;
}
const RtkTransition* spd1_15EmptyRoutine(RtkReceived* r) {
  Trace("spd1_15EmptyRoutine");
  upv0_70UnexpectedEvent(kSpdModule, kPid, a_spd_StateList, r);
  return nullptr;
}

const RtkTransition* spd1_1ServicesReq(RtkReceived* r) {
  Trace("spd1_1ServicesReq");
  upv0_30StoreRcvMsg(r, &S().request);
  SendServices(APPI_DIR_SERVICES_CNF, false);
  return nullptr;
}

const RtkTransition* spd1_20NewStatusInd(RtkReceived*) {
  Trace("spd1_20NewStatusInd");
  SendServices(APPI_DIR_SERVICES_IND, true);
  return nullptr;
}

const RtkTransition* spd1_3ListInfoInd(RtkReceived* r) {
  Trace("spd1_3ListInfoInd");
  const RtkMessage* m = r->message;
  const uint8_t count = Byte(m, 12);
  const bool keep = S().first_info == 0;
  for (size_t e = 0; e < count && 16 + 4 * e + 3 < m->length; ++e) {
    const size_t at = 16 + 4 * e;
    const uint8_t list = ListOfFileCode(Byte(m, at));
    if (list == kSpdNoList) continue;
    if (list == S().load.list) ++S().abort;
    SpdDescriptor& d = g_spd.lists[list];
    d.status = kSpdKnown;
    const uint8_t records = Byte(m, at + 1), length = Byte(m, at + 2);
    d.on_card = records == 255 ? 254 : records;
    if (IsAlpha(list)) {
      const uint8_t overhead = list == kSpdBdn ? 15 : 14;
      d.card_name_field = length > overhead ? static_cast<uint8_t>(length - overhead) : 0;
      d.name_length = std::min<uint8_t>(d.card_name_field, kSpdNameBytes);
    } else {
      d.name_length = length;
    }
  }
  spd4_01RamSplitAlgo(keep);
  S().first_info = 0;
  SendServices(APPI_DIR_SERVICES_IND, true);
  if (g_spd.lists[kSpdClist].status == kSpdKnown) {
    SendReadReq(kSpdClist, 0);
    return a_spd_EepromTableOrderInit;
  }
  return nullptr;
}

// The call-list order table from its flash block.
const RtkTransition* spd2_4EepromTableOrderInit(RtkReceived* r) {
  Trace("spd2_4EepromTableOrderInit");
  const RtkMessage* m = r->message;
  if (m->op == MOBI_FMM_READ_BLOCKNAME_CNF && m->length > offsetof(eep::FmmBlockCnf, bytes)) {
    const auto* c = reinterpret_cast<const eep::FmmBlockCnf*>(m);
    spd4_TakeOrderTable(c->bytes, m->length - offsetof(eep::FmmBlockCnf, bytes));
  } else {
    spd4_TakeOrderTable(nullptr, 0);
  }
  for (uint8_t c = kSpdCallA; c < kSpdListCount; ++c) SendListStatusInd(c);
  g_spd_ready.store(true, std::memory_order_release);
  return a_spd_Ready;
}

const RtkTransition* spd1_2StartInitReq(RtkReceived* r) {
  Trace("spd1_2StartInitReq");
  const RtkMessage* m = r->message;
  UpvOrigin origin{};
  upv0_30StoreRcvMsg(r, &origin);
  uint8_t list = Byte(m, 12);
  if (list >= kSpdStoreLists) list = static_cast<uint8_t>((m->op - SPV_DIR_START_INIT_ADN_REQ) >> 3);
  if (list >= kSpdStoreLists) {
    din3_0GeneralDefense(0, kDefShortRequest | (m->op & 0xFF));
    return nullptr;
  }
  if (Loading() && S().load.list != list) {
    din3_0GeneralDefense(1, kDefOtherListLoading);
    return nullptr;
  }
  S().load.origin = origin;
  SetInitContext(list);
  S().load.answer = Byte(m, 13);
  S().load.announced = list;
  if (list == kSpdClist || LowNibble2(acc3_6TestAllAccessFiles(kSpdFileCode[list]))) {
    ClearList(list);
    S().load.record = 1;
    return ReadLoop();
  }
  g_spd.lists[list].status = kSpdAbsent;
  return EndInit(true, 0, 0);
}

// A card or SMM record answer in a load state.
const RtkTransition* spd2_1SimRecordReadCnf(RtkReceived* r) {
  Trace("spd2_1SimRecordReadCnf");
  const RtkMessage* m = r->message;
  if (m->length < offsetof(MobiSapRecordData, data)) return nullptr;
  const uint8_t list = ListOfFileCode(Byte(m, 8));
  const uint8_t record = Byte(m, 9);
  if (list != S().load.list || record != S().load.record) {
    if (S().abort == 0 && S().restart == 0) return nullptr;  // not the load's answer
  }
  const RtkTransition* next = nullptr;
  if (LateAnswer(&next)) return next;
  const size_t have = std::min<size_t>(Byte(m, 10), m->length - offsetof(MobiSapRecordData, data));
  StoreAnswerRecord(list, record, reinterpret_cast<const uint8_t*>(m) + offsetof(MobiSapRecordData, data), have);
  ++S().load.record;
  return ReadLoop();
}

// A flash answer while the call-list store loads.
const RtkTransition* spd2_2EepromRecordReadCnf(RtkReceived* r) {
  Trace("spd2_2EepromRecordReadCnf");
  if ((S().flags & kSpdOpCallRead) != 0 && spd_IsCallReadAnswer(r->message)) return spd_CallReadAnswer(r);
  if (S().load.list != kSpdClist) return nullptr;
  const RtkTransition* next = nullptr;
  if (LateAnswer(&next)) return next;
  if (S().load.record == 0) spd2_4EepromTableOrderInit(r);
  ++S().load.record;
  return ReadLoop();
}

const RtkTransition* spd2_3InitSimErrorInd(RtkReceived* r) {
  Trace("spd2_3InitSimErrorInd");
  const RtkTransition* next = nullptr;
  if (LateAnswer(&next)) return next;
  const uint8_t list = ListOfFileCode(Byte(r->message, 8));
  if (list != S().load.list) {
    acc2_101ForwSimError(kPid, r->message, 255);
    return nullptr;
  }
  const uint8_t cause = acc2_101ForwSimError(kPid, r->message, 255);
  g_spd.lists[list].status = kSpdAbsent;
  return EndInit(false, kDirClassCard, cause);
}

// The running load ends with cause 7 and the new request starts it again;
// the late answer of the interrupted read is counted to be dropped.
const RtkTransition* spd2_5InitInterruptionOnReInit(RtkReceived* r) {
  Trace("spd2_5InitInterruptionOnReInit");
  ++S().restart;
  S().load.next_note = 255;
  g_spd.lists[S().load.list].status = kSpdKnown;
  EndInit(false, kDirClassRefused, kSpdCauseInterrupted);
  return spd1_2StartInitReq(r);
}

const RtkTransition* spd1_4NewSimCardInd(RtkReceived*) {
  Trace("spd1_4NewSimCardInd");
  spd4_44DeleteCallStore();
  for (uint8_t c = kSpdCallA; c < kSpdListCount; ++c) SendListStatusInd(c);
  S().new_card = 1;
  Trace(" - MMI_CB - spd1_4NewSimCardInd (1)");
  SendServices(APPI_DIR_SERVICES_IND, true);
  return nullptr;
}

const RtkTransition* spd1_7ListStatusReq(RtkReceived* r) {
  Trace("spd1_7ListStatusReq");
  upv0_30StoreRcvMsg(r, &S().request);
  const auto* q = reinterpret_cast<const DirListStatusReq*>(r->message);
  const uint16_t mask = r->message->length >= sizeof(DirListStatusReq) ? q->list_mask : 0;
  const uint8_t list = ListOfMask(mask);
  uint8_t cause = 255;
  if (list == kSpdNoList || !(IsAlpha(list) || IsCallList(list))) cause = kSpdCauseList;
  else if (IsCallList(list) && g_spd.lists[kSpdClist].status != kSpdLoaded) cause = g_spd.lists[kSpdClist].status;
  else if (IsAlpha(list) && g_spd.lists[list].status != kSpdLoaded) cause = g_spd.lists[list].status;
  if (cause != 255) {
    if (auto* e = New<DirListStatusErr>(0)) {
      e->error_class = kDirClassRefused, e->cause = cause, e->list_mask = mask;
      Answer(e, kRtkErr);
    }
    return nullptr;
  }
  if (auto* c = New<DirListStatusCnf>(0)) {
    FillListStatus(c, list);
    Answer(c, kRtkCnf);
  }
  return nullptr;
}

const RtkTransition* spd1_13RestrictionReq(RtkReceived* r) {
  Trace("spd1_13RestrictionReq");
  upv0_30StoreRcvMsg(r, &S().request);
  const uint8_t which = Byte(r->message, 12);
  auto* c = New<DirRestrictionCnf>(0);
  if (c == nullptr) return nullptr;
  c->restriction = which;
  if (which == kDirFixedDialling) c->state = acc3_3FdnRestrictedMode() != 0 ? 0 : 1;
  else if (which == kDirBarredDialling) c->state = acc3_4BdnRestrictedMode() != 0 ? 0 : 1;
  else c->state = 2;
  Answer(c, kRtkCnf);
  return nullptr;
}

}  // namespace

// Shared with the read, save and check files.
const RtkTransition* spd1_6DeleteReq(RtkReceived* r);
const RtkTransition* spd1_8ReadReq(RtkReceived* r);
const RtkTransition* spd1_9ReadNextReq(RtkReceived* r);
const RtkTransition* spd1_10ReadPreviousReq(RtkReceived* r);
const RtkTransition* spd1_11SaveReq(RtkReceived* r);
const RtkTransition* spd1_12ChangeModeReq(RtkReceived* r);
const RtkTransition* spd1_14CheckRestrictionReq(RtkReceived* r);
const RtkTransition* spd1_30CompMethodReadReq(RtkReceived* r);
const RtkTransition* spd1_31CompMethodUpdReq(RtkReceived* r);
const RtkTransition* spd1_32ActivationReq(RtkReceived* r);
const RtkTransition* spd1_5RestrModeChgInd(RtkReceived* r);
const RtkTransition* spd3_1SimRehabilCnf(RtkReceived* r);
const RtkTransition* spd3_3SimInvalCnf(RtkReceived* r);
const RtkTransition* spd3_4InvaRehaSimErrorInd(RtkReceived* r);
const RtkTransition* spd3_5SimRecordReadCnf(RtkReceived* r);
const RtkTransition* spd3_6EepromRecordReadCnf(RtkReceived* r);
const RtkTransition* spd3_7RecordReadSimErrorInd(RtkReceived* r);
const RtkTransition* spd3_8SimRecordUpdateCnf(RtkReceived* r);
const RtkTransition* spd3_9RecordUpdSimErrorInd(RtkReceived* r);

namespace {

const RtkTransition kShared[] = {
    RtkRow(APPI_DIR_SERVICES_REQ, spd1_1ServicesReq, nullptr),
    RtkRow(SPV_NEW_STATUS_IND, spd1_20NewStatusInd, nullptr),
    RtkRow(APPI_DIR_DELETE_REQ, spd1_6DeleteReq, kResult),
    RtkRow(APPI_DIR_LIST_STATUS_REQ, spd1_7ListStatusReq, nullptr),
    RtkRow(APPI_DIR_READ_REQ, spd1_8ReadReq, kResult),
    RtkRow(APPI_DIR_READ_NEXT_REQ, spd1_9ReadNextReq, kResult),
    RtkRow(APPI_DIR_READ_PREVIOUS_REQ, spd1_10ReadPreviousReq, kResult),
    RtkRow(APPI_DIR_SAVE_REQ, spd1_11SaveReq, kResult),
    RtkRow(APPI_DIR_CHANGE_MODE_REQ, spd1_12ChangeModeReq, kResult),
    RtkRow(APPI_DIR_RESTRICTION_REQ, spd1_13RestrictionReq, nullptr),
    RtkRow(APPI_DIR_CHECK_PHONE_NUMBER_REQ, spd1_14CheckRestrictionReq, kResult),
    RtkRow(APPI_DIR_COMPAR_METHOD_READ_REQ, spd1_30CompMethodReadReq, kResult),
    RtkRow(APPI_DIR_COMPAR_METHOD_UPD_REQ, spd1_31CompMethodUpdReq, kResult),
    RtkRow(APPI_DIR_ACTIVATION_REQ, spd1_32ActivationReq, kResult),
    RtkRow(SPV_DIR_CHECK_PHONE_NUMBER_REQ, spd1_14CheckRestrictionReq, kResult),
    RtkRow(SPV_NEW_SIM_CARD_IN_IND, spd1_4NewSimCardInd, nullptr),
    RtkRow(SPV_LIST_INFO_IND, spd1_3ListInfoInd, nullptr),
    RtkRow(SPD_DEBUG_LISTS_REQ, spd1_DebugListsReq, nullptr),
    RtkDefaultRow(spd1_0DefaultCase, nullptr),
};

// Start requests and mode indications wait while a list loads; in the
// states that wait for a card answer the requests that would change the
// mode or start a load wait too.
const uint16_t kLoadSaves[] = {
    SPV_DIR_START_INIT_ADN_REQ, SPV_DIR_START_INIT_FDN_REQ, SPV_DIR_START_INIT_MSISDN_REQ,
    SPV_DIR_START_INIT_BDN_REQ, SPV_DIR_START_INIT_SDN_REQ, SPV_DIR_START_INIT_CLIST_REQ,
    SPV_DIR_START_INIT_EXTE_REQ, SPV_DIR_START_INIT_EXT1_REQ, SPV_DIR_START_INIT_EXT2_REQ,
    SPV_DIR_START_INIT_EXT3_REQ, SPV_DIR_START_INIT_EXT4_REQ, SPV_DIR_START_INIT_CCPE_REQ,
    SPV_DIR_START_INIT_CCP_REQ, SPV_DIR_START_INIT_MBOXN_REQ, SPV_DIR_RESTRICT_MODE_CHG_IND, 0xFFFF,
};
const uint16_t kBusySaves[] = {
    SPV_DIR_START_INIT_ADN_REQ, SPV_DIR_START_INIT_FDN_REQ, SPV_DIR_START_INIT_MSISDN_REQ,
    SPV_DIR_START_INIT_BDN_REQ, SPV_DIR_START_INIT_SDN_REQ, SPV_DIR_START_INIT_CLIST_REQ,
    SPV_DIR_START_INIT_EXTE_REQ, SPV_DIR_START_INIT_EXT1_REQ, SPV_DIR_START_INIT_EXT2_REQ,
    SPV_DIR_START_INIT_EXT3_REQ, SPV_DIR_START_INIT_EXT4_REQ, SPV_DIR_START_INIT_CCPE_REQ,
    SPV_DIR_START_INIT_CCP_REQ, SPV_DIR_START_INIT_MBOXN_REQ, SPV_DIR_RESTRICT_MODE_CHG_IND,
    APPI_DIR_CHANGE_MODE_REQ, SPV_LIST_INFO_IND, SPV_NEW_SIM_CARD_IN_IND, 0xFFFF,
};

// A new card's indication that comes while the start-up reads the order
// table waits for the ready state: the lists it empties are loaded first.
const uint16_t kInitSaves[] = {SPV_NEW_SIM_CARD_IN_IND, 0xFFFF};

#define SPD_LOAD_ROWS(own)                                                     \
  RtkRow(MOBI_SAP_RECORD_READ_CNF, spd2_1SimRecordReadCnf, kResult),           \
      RtkRow(MOBI_SMM_RECORD_READ_CNF, spd2_1SimRecordReadCnf, kResult),       \
      RtkRow(MOBI_SAP_RECORD_READ_ERR, spd2_3InitSimErrorInd, kResult),        \
      RtkRow(MOBI_FMM_READ_BLOCKNAME_CNF, spd2_2EepromRecordReadCnf, kResult), \
      RtkRow(own, spd2_5InitInterruptionOnReInit, kResult), RtkSaveRow(kLoadSaves), RtkContinueRow(kShared)
#define SPD_SMM_LOAD_ROWS(own)                                                 \
  RtkRow(MOBI_SMM_RECORD_READ_CNF, spd2_1SimRecordReadCnf, kResult),           \
      RtkRow(MOBI_FMM_READ_BLOCKNAME_CNF, spd2_2EepromRecordReadCnf, kResult), \
      RtkRow(own, spd2_5InitInterruptionOnReInit, kResult), RtkSaveRow(kLoadSaves), RtkContinueRow(kShared)

}  // namespace

const RtkTransition a_spd_InitProcess[] = {
    RtkRow(SPV_LIST_INFO_IND, spd1_3ListInfoInd, a_spd_EepromTableOrderInit),
    RtkRow(APPI_DIR_SERVICES_REQ, spd1_1ServicesReq, nullptr),
    RtkRow(SPV_DIR_CHECK_PHONE_NUMBER_REQ, spd1_14CheckRestrictionReq, nullptr),
    RtkRow(SPD_DEBUG_LISTS_REQ, spd1_DebugListsReq, nullptr),
    RtkSaveRow(kInitSaves),
    RtkDefaultRow(spd1_0DefaultCase, nullptr),
};
// A refused block read leaves the order table empty; the start-up goes on.
const RtkTransition a_spd_EepromTableOrderInit[] = {
    RtkRow(MOBI_FMM_READ_BLOCKNAME_CNF, spd2_4EepromTableOrderInit, kResult),
    RtkRow(MOBI_FMM_READ_BLOCKNAME_ERR, spd2_4EepromTableOrderInit, kResult),
    RtkRow(SPD_DEBUG_LISTS_REQ, spd1_DebugListsReq, nullptr),
    RtkSaveRow(kInitSaves),
    RtkDefaultRow(spd1_0DefaultCase, nullptr),
};
const RtkTransition a_spd_Ready[] = {
    RtkRow(SPV_DIR_START_INIT_ADN_REQ, spd1_2StartInitReq, kResult),
    RtkRow(SPV_DIR_START_INIT_FDN_REQ, spd1_2StartInitReq, kResult),
    RtkRow(SPV_DIR_START_INIT_MSISDN_REQ, spd1_2StartInitReq, kResult),
    RtkRow(SPV_DIR_START_INIT_MBOXN_REQ, spd1_2StartInitReq, kResult),
    RtkRow(SPV_DIR_START_INIT_SDN_REQ, spd1_2StartInitReq, kResult),
    RtkRow(SPV_DIR_START_INIT_BDN_REQ, spd1_2StartInitReq, kResult),
    RtkRow(SPV_DIR_START_INIT_CCPE_REQ, spd1_2StartInitReq, kResult),
    RtkRow(SPV_DIR_START_INIT_CCP_REQ, spd1_2StartInitReq, kResult),
    RtkRow(SPV_DIR_START_INIT_EXTE_REQ, spd1_2StartInitReq, kResult),
    RtkRow(SPV_DIR_START_INIT_EXT1_REQ, spd1_2StartInitReq, kResult),
    RtkRow(SPV_DIR_START_INIT_EXT2_REQ, spd1_2StartInitReq, kResult),
    RtkRow(SPV_DIR_START_INIT_EXT3_REQ, spd1_2StartInitReq, kResult),
    RtkRow(SPV_DIR_START_INIT_EXT4_REQ, spd1_2StartInitReq, kResult),
    RtkRow(SPV_DIR_START_INIT_CLIST_REQ, spd1_2StartInitReq, kResult),
    RtkRow(SPV_DIR_RESTRICT_MODE_CHG_IND, spd1_5RestrModeChgInd, kResult),
    RtkRow(MOBI_SAP_FILE_ENQUIRE_CNF, spd1_15EmptyRoutine, nullptr),
    RtkRow(MOBI_SAP_RECORD_READ_CNF, spd1_15EmptyRoutine, nullptr),
    RtkRow(MOBI_SAP_RECORD_READ_ERR, spd1_15EmptyRoutine, nullptr),
    RtkRow(MOBI_SAP_FILE_INVALIDATE_CNF, spd1_15EmptyRoutine, nullptr),
    RtkRow(MOBI_SAP_FILE_INVALIDATE_ERR, spd1_15EmptyRoutine, nullptr),
    RtkRow(MOBI_SAP_FILE_REHABILITATE_CNF, spd1_15EmptyRoutine, nullptr),
    RtkRow(MOBI_SAP_FILE_REHABILITATE_ERR, spd1_15EmptyRoutine, nullptr),
    RtkRow(MOBI_SAP_RECORD_UPDATE_CNF, spd1_15EmptyRoutine, nullptr),
    RtkRow(MOBI_SAP_RECORD_UPDATE_ERR, spd1_15EmptyRoutine, nullptr),
    RtkRow(MOBI_FMM_READ_BLOCKNAME_CNF, spd1_15EmptyRoutine, nullptr),
    RtkContinueRow(kShared),
};
const RtkTransition a_spd_Rehabilitate[] = {
    RtkRow(MOBI_SAP_FILE_REHABILITATE_CNF, spd3_1SimRehabilCnf, kResult),
    RtkRow(MOBI_SAP_FILE_REHABILITATE_ERR, spd3_4InvaRehaSimErrorInd, kResult),
    RtkSaveRow(kBusySaves),
    RtkContinueRow(kShared),
};
const RtkTransition a_spd_Invalidate[] = {
    RtkRow(MOBI_SAP_FILE_INVALIDATE_CNF, spd3_3SimInvalCnf, kResult),
    RtkRow(MOBI_SAP_FILE_INVALIDATE_ERR, spd3_4InvaRehaSimErrorInd, kResult),
    RtkSaveRow(kBusySaves),
    RtkContinueRow(kShared),
};
const RtkTransition a_spd_Read[] = {
    RtkRow(MOBI_SAP_RECORD_READ_CNF, spd3_5SimRecordReadCnf, kResult),
    RtkRow(MOBI_SMM_RECORD_READ_CNF, spd3_5SimRecordReadCnf, kResult),
    RtkRow(MOBI_SAP_RECORD_READ_ERR, spd3_7RecordReadSimErrorInd, kResult),
    RtkRow(MOBI_FMM_READ_BLOCKNAME_CNF, spd3_6EepromRecordReadCnf, kResult),
    RtkRow(MOBI_FMM_READ_BLOCKNAME_ERR, spd3_6EepromRecordReadCnf, kResult),
    RtkSaveRow(kBusySaves),
    RtkContinueRow(kShared),
};
const RtkTransition a_spd_Update[] = {
    RtkRow(MOBI_SAP_RECORD_UPDATE_CNF, spd3_8SimRecordUpdateCnf, kResult),
    RtkRow(MOBI_SMM_RECORD_UPDATE_CNF, spd3_8SimRecordUpdateCnf, kResult),
    RtkRow(MOBI_SAP_RECORD_UPDATE_ERR, spd3_9RecordUpdSimErrorInd, kResult),
    RtkSaveRow(kBusySaves),
    RtkContinueRow(kShared),
};
const RtkTransition a_spd_InitADN[] = {SPD_LOAD_ROWS(SPV_DIR_START_INIT_ADN_REQ)};
const RtkTransition a_spd_InitFDN[] = {SPD_LOAD_ROWS(SPV_DIR_START_INIT_FDN_REQ)};
const RtkTransition a_spd_InitMSISDN[] = {SPD_LOAD_ROWS(SPV_DIR_START_INIT_MSISDN_REQ)};
const RtkTransition a_spd_InitMBOXN[] = {SPD_LOAD_ROWS(SPV_DIR_START_INIT_MBOXN_REQ)};
const RtkTransition a_spd_InitSDN[] = {SPD_LOAD_ROWS(SPV_DIR_START_INIT_SDN_REQ)};
const RtkTransition a_spd_InitBDN[] = {SPD_LOAD_ROWS(SPV_DIR_START_INIT_BDN_REQ)};
const RtkTransition a_spd_InitCCPE[] = {SPD_SMM_LOAD_ROWS(SPV_DIR_START_INIT_CCPE_REQ)};
const RtkTransition a_spd_InitCCP[] = {SPD_LOAD_ROWS(SPV_DIR_START_INIT_CCP_REQ)};
const RtkTransition a_spd_InitEXTE[] = {SPD_SMM_LOAD_ROWS(SPV_DIR_START_INIT_EXTE_REQ)};
const RtkTransition a_spd_InitEXT1[] = {SPD_LOAD_ROWS(SPV_DIR_START_INIT_EXT1_REQ)};
const RtkTransition a_spd_InitEXT2[] = {SPD_LOAD_ROWS(SPV_DIR_START_INIT_EXT2_REQ)};
const RtkTransition a_spd_InitEXT3[] = {SPD_LOAD_ROWS(SPV_DIR_START_INIT_EXT3_REQ)};
const RtkTransition a_spd_InitEXT4[] = {SPD_LOAD_ROWS(SPV_DIR_START_INIT_EXT4_REQ)};
const RtkTransition a_spd_InitCLIST[] = {
    RtkRow(MOBI_FMM_READ_BLOCKNAME_CNF, spd2_2EepromRecordReadCnf, kResult),
    RtkRow(MOBI_FMM_READ_BLOCKNAME_ERR, spd2_2EepromRecordReadCnf, kResult),
    RtkRow(SPV_DIR_START_INIT_CLIST_REQ, spd2_5InitInterruptionOnReInit, kResult),
    RtkSaveRow(kLoadSaves),
    RtkContinueRow(kShared),
};

const RtkTransition* const a_spd_StateList[] = {
    a_spd_InitProcess, a_spd_EepromTableOrderInit, a_spd_Ready, a_spd_Read, a_spd_Update,
    a_spd_Invalidate, a_spd_Rehabilitate, a_spd_InitADN, a_spd_InitFDN, a_spd_InitMSISDN,
    a_spd_InitMBOXN, a_spd_InitSDN, a_spd_InitBDN, a_spd_InitCCPE, a_spd_InitCCP, a_spd_InitEXTE,
    a_spd_InitEXT1, a_spd_InitEXT2, a_spd_InitEXT3, a_spd_InitEXT4, a_spd_InitCLIST, kShared, nullptr,
};

void spd_Trace(const char* name) { Trace(name); }
void spd_Answer(void* block, uint8_t kind) { Answer(block, kind); }
void spd_AnswerAs(RtkMessageId id, void* block) { SendTo(S().request, id, block); }
const RtkTransition* spd_Back(const UpvOrigin& origin) { return Back(origin); }
bool spd_IsLoadState(const RtkTransition* state) { return IsLoadState(state); }
bool spd_Loading() { return Loading(); }
bool spd_Accessible(uint8_t list) { return Accessible(list); }
uint8_t spd_ListOfMask(uint16_t mask) { return ListOfMask(mask); }
uint8_t spd_ExtensionOf(uint8_t list) { return ExtensionOf(list); }
uint8_t spd_CapabilityOf(uint8_t list) { return CapabilityOf(list); }
void spd_SendServicesInd() { SendServices(APPI_DIR_SERVICES_IND, true); }
void spd_SendListStatusInd(uint8_t list) { SendListStatusInd(list); }
const RtkTransition* spd_StartLoad(uint8_t list) {
  SetInitContext(list);
  S().load.answer = 0;
  S().load.announced = list;
  if (list == kSpdClist || LowNibble2(acc3_6TestAllAccessFiles(kSpdFileCode[list]))) {
    ClearList(list);
    S().load.record = 1;
    return ReadLoop();
  }
  g_spd.lists[list].status = kSpdAbsent;
  spd4_04InitConfigArrayInit();
  SendServices(APPI_DIR_SERVICES_IND, true);
  SendListStatusInd(list);
  return nullptr;
}
void* spd_New(size_t size) {
  auto* m = static_cast<uint8_t*>(RtkGetMemory(static_cast<uint16_t>(size)));
  if (m != nullptr) std::memset(m + sizeof(RtkMessage), 0, size - sizeof(RtkMessage));
  return m;
}
const RtkTransition* spd2_4EepromTableOrderInitShared(RtkReceived* r) { return spd2_4EepromTableOrderInit(r); }

// The application message router: the application table, the broadcast
// table of indications with their subscribers, routing, subscriptions and
// the start-up sort. Routing runs in the sender's task and reads masks and
// flags without waiting; subscription changes take kernel mutex 4.
#include <atomic>
#include <cstring>
#include <string>

#include "handset_app/rapgen/rapgen.h"
#include "handset_app/rapgen/rapgen_defence.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/trace/trace.h"

namespace {

constexpr const char kFile[] = "PROT/spv/rapgen/srce/rap1gen";
constexpr uint8_t kRouterMutex = 4;

// ---- Application table ----------------------------------------------------

enum : uint8_t { kSuspended = 0x01, kLastEntry = 0x04 };

// The live form of an entry. The flags are atomic because routing reads them while
// rap1_3RegisterForMsg may suspend or resume the application; id and pid are written by
// rap_RestoreTables alone.
struct Application {
  uint8_t id;
  std::atomic<uint8_t> flags;
  uint8_t pid;
};

// The constant form of an entry. An atomic cannot be copied, so rap_RestoreTables moves the rows
// over field by field.
struct ApplicationRow {
  uint8_t id;
  uint8_t flags;
  uint8_t pid;
};

// Marks an unused entry. It has the same value as kRapNoEntry, so no real application may have the
// id 255.
constexpr uint8_t kSpare = 255;

// A row's position is its subscriber bit, so moving a row means changing the bits below as well.
// MAT starts suspended: its subscriptions stand in the masks, but it gets no broadcasts until
// RAP_RESUME. The walks over the table stop after the row with kLastEntry.
constexpr ApplicationRow kApplications[kRapApplicationCount] = {
    {RAP_APP_WCTR, 0, RAP_APP_WCTR},     {RAP_APP_WNET, 0, RAP_APP_WNET},
    {RAP_APP_DCM, 0, RAP_APP_DCM},       {RAP_APP_STK, 0, RAP_APP_STK},
    {RAP_APP_SMO, 0, RAP_APP_SMO},       {RAP_APP_MAT, kSuspended, RAP_APP_MAT},
    {RAP_APP_MMI, 0, RAP_APP_MMI},       {kSpare, kSuspended, kSpare},
    {kSpare, kSuspended, kSpare},        {RAP_APP_SMPB, 0, RAP_APP_SMPB},
    {RAP_APP_ATPCTM, 0, RAP_APP_ATPCTM}, {RAP_APP_SM, kLastEntry, RAP_APP_SM},
};

Application g_applications[kRapApplicationCount];

// Subscriber bits: bit i stands for application entry i.
enum : uint32_t {
  WCTR = 1u << 0,
  WNET = 1u << 1,
  DCM = 1u << 2,
  STK = 1u << 3,
  SMO = 1u << 4,
  MAT = 1u << 5,
  MMI = 1u << 6,
  // Bits 7 and 8 are left out because entries 7 and 8 are spare; SMPB is entry 9 and so has bit 9.
  SMPB = 1u << 9,
  ATPCTM = 1u << 10,
  SM = 1u << 11,
};

// ---- Broadcast table ------------------------------------------------------

enum : uint8_t { kEverySubscriber = 0, kFirstSubscriber = 1 };

// The live form of a broadcast row. The mask may change while senders read it, so it is atomic.
// The id and mode are plain and change during restore and sort, which must therefore not overlap
// with routing.
struct Broadcast {
  std::atomic<uint32_t> mask;
  RtkMessageId id;
  uint8_t mode;
};

struct BroadcastRow {
  uint32_t mask;
  RtkMessageId id;
  uint8_t mode;
};

constexpr RtkMessageId kEndId = kRtkIdDefault;

// Rows may stand here in any order, since the live copy is sorted. A row with mask 0 still
// matters: rap1_3RegisterForMsg refuses an id that has no row, so the row is what makes a later
// subscription possible.
constexpr BroadcastRow kBroadcasts[] = {
    {0, MOBI_HAU_OPEN_IND, 0},
    {0, MOBI_HAU_CLOSE_IND, 0},
    {MMI, MOBI_HAU_CHANGE_ORGAN_IND, 0},
    {STK, MOBI_SAP_SMART_CARD_AVAILABLE_INFO_IND, 0},
    {SMO | MMI, MOBI_CLK_TIME_DATE_SETUP_IND, 0},
    {MMI, MOBI_CLK_EVENT_IND, 0},
    {DCM | MMI, APPI_ACC_ERROR_IND, 0},
    {DCM | SMO | MMI | SMPB | ATPCTM, APPI_ACC_SIM_CARD_IN_IND, 0},
    {WNET | MMI, APPI_ACC_NEW_SIM_CARD_IN_IND, 0},
    {DCM | SMO | MMI | SMPB | ATPCTM, APPI_ACC_SIM_CARD_OUT_IND, 0},
    {MMI, APPI_ACC_PIN_STATUS_IND, 0},
    {DCM | MMI, APPI_ACC_SIM_CONFIG_IND, 0},
    {DCM | MMI, APPI_SMS_RECEIVE_MSG_IND, 0},
    {DCM | MMI, APPI_SMS_RECEIVE_STATUS_REPORT_IND, 0},
    {MMI, APPI_SMS_WAITING_IND, 0},
    {MMI, APPI_SMS_NO_WAITING_IND, 0},
    {WNET, APPI_SMS_RECEIVE_MSG_WAP_IND, 0},
    {DCM | MMI, APPI_PAP_BAT_FIELD_STATUS_IND, 0},
    {MMI, APPI_PAP_CONNECTION_STATUS_IND, 0},
    {0, APPI_PAP_READ_LANGUAGE_IND, 0},
    {WCTR | MMI, APPI_PAP_SAVE_LANGUAGE_IND, 0},
    {MMI, APPI_PAP_SAVE_PUCT_IND, 0},
    {WNET | MMI, APPI_DIR_LIST_STATUS_IND, 0},
    {MMI, APPI_SS_CHECK_SS_IND, 0},
    {MMI, APPI_SS_UNSTRUCTURED_IND, 0},
    {MMI, APPI_SS_UNSTRUCTURED_NOTIFY_IND, 0},
    {MMI, APPI_SS_GET_PASSWORD_IND, 0},
    {MMI, APPI_SS_FEATURE_SS_IND, 0},
    {WNET | DCM | MMI | SM, APPI_NET_REGISTRATION_IND, 0},
    {WNET | DCM | MMI | SM, APPI_NET_NO_REGISTRATION_IND, 0},
    {MMI, APPI_NET_SAVE_PLMN_LIST_IND, 0},
    {WNET | DCM | SM, APPI_NET_GPRS_SWITCH_CLASS_IND, 0},
    {WNET | DCM | SM, APPI_NET_GPRS_AVAILABILITY_IND, 0},
    {DCM | MMI, APPI_CALL_ANSWER_IND, 0},
    {DCM | MMI, APPI_CALL_BC_ACCEPT_IND, 0},
    {DCM | MMI, APPI_CALL_BC_REJECT_IND, 0},
    {MMI, APPI_CALL_COMPLETION_IND, 0},
    {MMI, APPI_CALL_COST_IND, 0},
    {MMI, APPI_CALL_CUG_INFO_IND, 0},
    {DCM | STK | MMI, APPI_CALL_DISCONNECT_IND, 0},
    {MMI, APPI_CALL_HOLD_IND, 0},
    {MMI, APPI_CALL_MO_ALERT_IND, 0},
    {DCM | STK | MMI, APPI_CALL_MO_CONNECT_IND, 0},
    {MMI, APPI_CALL_MO_PROCEED_IND, 0},
    {DCM | MMI, APPI_CALL_MO_SETUP_IND, 0},
    {MMI, APPI_CALL_MPTY_IND, 0},
    {MMI, APPI_CALL_NOTIFICATION_IND, 0},
    {MMI, APPI_CALL_RETRIEVE_IND, 0},
    {DCM | MMI, APPI_CALL_SETUP_IND, 0},
    {DCM | MMI, APPI_CALL_USER_ALERT_IND, 0},
    {MMI | SM, APPI_CALL_COM_START_IND, 0},
    {MMI | SM, APPI_CALL_COM_END_IND, 0},
    {DCM | STK | MMI, APPI_CALL_ASYNC_DISCONNECT_IND, 0},
    {0, APPI_CALL_DTMF_SEND_FINISH_IND, 0},
    {0, APPI_CALL_CONNECT_NOTIFICATION_IND, 0},
    {0, APPI_CALL_DISCONNECT_NOTIFICATION_IND, 0},
    {0, APPI_CALL_MT_SETUP_NOTIFICATION_IND, 0},
    {0, APPI_STK_USER_ACTIVITY_IND, 0},
    {0, APPI_STK_IDLE_SCREEN_AVAILABLE_IND, 0},
    {MAT | MMI, APPI_EDP_KEY_INFO_IND, kFirstSubscriber},
    {MAT | MMI, APPI_EDP_KEY_PRESSED_IND, 0},
    {MAT | MMI, APPI_EDP_KEY_RELEASED_IND, 0},
    {DCM | SM, KVM_OPERATION_7_IND, 0},
    {DCM | SM, KVM_OPERATION_8_IND, 0},
    {DCM | MMI, APPI_CB_RECEIVE_MSG_IND, 0},
    {DCM | MMI, APPI_CB_RECEIVE_MSG_PDU_IND, 0},
    {0, kEndId, 0},                                // end of the table
};
constexpr size_t kBroadcastRows = sizeof kBroadcasts / sizeof kBroadcasts[0];
// The end row is left out of both the search and the sort: 67 rows, 66 of them searched.
constexpr size_t kBroadcastCount = kBroadcastRows - 1;
// Adding or removing a row stops the build until this number is changed too.
static_assert(kBroadcastCount == 66);

Broadcast a_rap_BroadcastedMessages[kBroadcastRows];

// Confirmations that also reach the other subscribers as their IND.
constexpr RtkMessageId kBroadcastConfirmations[] = {
    MOBI_CLK_TIME_DATE_SETUP_CNF,
    APPI_CALL_MO_SETUP_CNF,
    APPI_CALL_MPTY_CNF,
    APPI_CALL_HOLD_CNF,
    APPI_CALL_RETRIEVE_CNF,
    APPI_CALL_ANSWER_CNF,
    APPI_CALL_DISCONNECT_CNF,
    APPI_PAP_SAVE_LANGUAGE_CNF,
    APPI_PAP_SAVE_PUCT_CNF,
    APPI_NET_SAVE_PLMN_LIST_CNF,
    APPI_NET_REGISTRATION_CNF,
    APPI_NET_GPRS_SWITCH_CLASS_CNF,
};

// ---- Helpers ----------------------------------------------------------------

uint8_t KindOf(RtkMessageId id) { return static_cast<uint8_t>(id & 7); }

// The text is passed as an argument to "%s", so a percent sign in it is printed and not read as a
// format.
void Trace(uint8_t trace_id, uint32_t line, const char* text) {
  if (gv_spv_print_flag.load(std::memory_order_relaxed) == 0) return;
  upv2_0SpvTraceAt(trace_id, kFile, line, "%s", text);
}

void Defence(uint32_t code) { din3_0GeneralDefense(DIN3_NO_BLOCKING, code); }

bool IsBroadcastConfirmation(RtkMessageId id) {
  for (RtkMessageId cnf : kBroadcastConfirmations) {
    if (cnf == id) return true;
  }
  return false;
}

// The broadcast row of an id (search by halving), or -1.
int FindBroadcast(RtkMessageId id) {
  // The range searched is low up to but not including high, and the result is right only while the
  // live table is sorted by id. With 66 rows the first probe is row 33; a smaller id there moves
  // low to 34, a larger one moves high to 33.
  size_t low = 0;
  size_t high = kBroadcastCount;
  while (low < high) {
    const size_t mid = low + (high - low) / 2;
    const RtkMessageId v = a_rap_BroadcastedMessages[mid].id;
    if (v == id) return static_cast<int>(mid);
    if (v < id) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return -1;
}

// An application without an entry is taken as a process id itself, so a message can also be
// addressed to a process outside the application table.
uint8_t ProcessOf(uint8_t application) {
  const uint8_t index = rap1_4SearchValidProcessApp(application);
  return index == kRapNoEntry ? application : g_applications[index].pid;
}

// The shift binds tighter than the and: for MAT | MMI, which is 0x60, entry 6 gives 0x60 >> 6 = 1,
// so MMI is subscribed. A suspended application is passed over though its bit stays set.
bool Receives(size_t entry, uint32_t mask) {
  return (mask >> entry & 1) != 0 && (g_applications[entry].flags.load() & kSuspended) == 0;
}

// The processes a broadcast goes to, in table order: every subscriber but
// `excluded` (mode 0), or the first one (mode 1).
size_t Subscribers(const Broadcast& b, int excluded, uint8_t out[kRapApplicationCount]) {
  // The mask is read once, so a subscription changed during the walk does not affect this message.
  const uint32_t mask = b.mask.load();
  size_t n = 0;
  for (size_t i = 0; i < kRapApplicationCount; ++i) {
    // A pid is 0 to 255, so passing -1 as `excluded` leaves nobody out.
    if (Receives(i, mask) && g_applications[i].pid != excluded) {
      out[n++] = g_applications[i].pid;
      if (b.mode == kFirstSubscriber) break;
    }
    // Tested after the entry itself, so the last entry can still receive.
    if ((g_applications[i].flags.load() & kLastEntry) != 0) break;
  }
  return n;
}

// A copy of the message: its length, its bytes.
void* Copy(const void* block) {
  // The length in the message header decides how many bytes are copied, so it must cover the whole
  // message. The new block is at least a header long even when that length is smaller.
  const auto* m = static_cast<const RtkMessage*>(block);
  const uint16_t length = m->length;
  const uint16_t size = length < sizeof(RtkMessage) ? sizeof(RtkMessage) : length;
  void* copy = RtkGetMemory(size);
  if (copy != nullptr) memcpy(copy, block, length);
  return copy;
}

// 1 when the kernel took the block; else the block is released here.
uint8_t Deliver(RtkProcessAddress sender, RtkProcessAddress receiver, RtkMessageId id,
                void* block) {
  // A copy that could not be allocated arrives here as null and counts as no delivery; the other
  // receivers still get theirs.
  if (block == nullptr) return 0;
  // Once the kernel has taken the block it belongs to the receiver and must not be touched here.
  if (Rtk05_2SendMsgToProcess(sender, receiver, id, block) == RtkOk) return 1;
  RtkReleaseMemory(block);
  return 0;
}

bool SetSubscription(uint8_t entry, int row, uint8_t subscribe) {
  // The flag is checked before the mutex is taken, so a refusal has nothing to give back.
  if (subscribe > 1) return false;
  const uint32_t bit = 1u << entry;
  // The mutex keeps subscription changes apart from one another. Senders do not take it; they see
  // the mask as it was before or after the atomic change.
  RtkSemConsume(kRouterMutex);
  if (subscribe != 0) {
    a_rap_BroadcastedMessages[row].mask.fetch_or(bit);
  } else {
    a_rap_BroadcastedMessages[row].mask.fetch_and(~bit);
  }
  RtkSemProduce(kRouterMutex);
  return true;
}

void SortWarning() {
  if (gv_spv_print_flag.load(std::memory_order_relaxed) == 0) return;
  RtkProcessAddress current = 0xFFFF;
  RtkGetCurrentAddress(&current);
  const uint8_t id = RtkPidOf(current);
  const std::string dashes(57, '-');
  // The array below keeps pointers into this string, so it has to live until the lines are traced.
  const std::string framed = dashes + "\n";
  const char* const lines[] = {
      "\n",
      framed.c_str(),
      "------------------------WARNING--------------------------\n",
      "Here is a sorted list with OperationType of the messages\n",
      "The messages that were not at the right place\n",
      "in the a_rap_BroadcastedMessages table\n",
      "are listed below with the indication : \"INSERTED\"\n",
      "Please Update the rpp.hiv file by using the same order\n",
      "as the one in the following list",
      "\n",
      framed.c_str(),
      framed.c_str(),
      "\n",
  };
  for (const char* line : lines) Trace(id, __LINE__, line);
}

}  // namespace

extern "C" {

uint8_t rap1_4SearchValidProcessApp(uint8_t application) {
  // The spare entries carry the id 255; without this test a search for 255 would find entry 7.
  if (application == kSpare) return kRapNoEntry;
  for (uint8_t i = 0; i < kRapApplicationCount; ++i) {
    if (g_applications[i].id == application) return i;
    if ((g_applications[i].flags.load() & kLastEntry) != 0) break;
  }
  return kRapNoEntry;
}

// Takes over the block in every case but null: it is handed to a receiver or released, so the
// caller must not use it afterwards. An indication with a broadcast row goes to its subscribers
// and `application` is ignored; anything else goes to the process of `application`. `instance`
// counts for that addressed process alone, subscribers being reached at instance 0.
uint8_t rap1_1SendAppiMessage(uint8_t sender_pid, uint8_t sender_instance, uint8_t application,
                              uint8_t instance, RtkMessageId id, void* block) {
  Trace(sender_pid, __LINE__, "    rap1_1SendAppiMessage");
  if (block == nullptr) return 0;
  const RtkProcessAddress sender = RtkAddress(sender_instance, sender_pid);
  const uint8_t destination_pid = ProcessOf(application);
  const RtkProcessAddress destination = RtkAddress(instance, destination_pid);
  uint8_t receivers[kRapApplicationCount];
  void* copies[kRapApplicationCount];
  uint8_t deliveries = 0;

  if (KindOf(id) == kRtkCnf && IsBroadcastConfirmation(id)) {
    // The CNF to its destination, then its IND to the other subscribers;
    // the copies are made before the block is handed on.
    const auto ind = static_cast<RtkMessageId>((id & ~7u) | kRtkInd);
    const int row = FindBroadcast(ind);
    // The addressed process is left out so that it does not get both the CNF and the IND. For
    // APPI_PAP_SAVE_LANGUAGE_CNF sent to MMI the row holds WCTR | MMI, so WCTR gets the IND, and
    // the result is 2 when both are taken.
    const size_t n = row < 0 || a_rap_BroadcastedMessages[row].mode != kEverySubscriber
                         ? 0
                         : Subscribers(a_rap_BroadcastedMessages[row], destination_pid, receivers);
    for (size_t i = 0; i < n; ++i) copies[i] = Copy(block);
    deliveries += Deliver(sender, destination, id, block);
    for (size_t i = 0; i < n; ++i) {
      deliveries += Deliver(sender, RtkAddress(0, receivers[i]), ind, copies[i]);
    }
    // Reported after the delivery, so a missing row costs the other subscribers their IND but not
    // the destination its CNF.
    if (row < 0) {
      Trace(sender_pid, __LINE__, "    Error in the a_rap_BroadcastedMessages array !!\n");
      Trace(sender_pid, __LINE__, "    please upadte it in the rpp.hiv file\n");
      Defence(kRapDefConfirmationWithoutRow);
    }
    return deliveries;
  }

  // Requests, errors, confirmations not in the list above and indications without a row end in one
  // direct delivery.
  const int row = KindOf(id) == kRtkInd ? FindBroadcast(id) : -1;
  if (row < 0) return Deliver(sender, destination, id, block);

  // Every further receiver gets a copy made before the block is handed on;
  // the last one gets the block itself.
  const size_t n = Subscribers(a_rap_BroadcastedMessages[row], -1, receivers);
  // With no subscriber nobody would release the block later. The return also guarantees n >= 1 for
  // the index n - 1 below.
  if (n == 0) {
    RtkReleaseMemory(block);
    return 0;
  }
  // For three receivers, copies 0 and 1 are allocated and the block itself becomes number 2; a
  // single receiver needs no copy.
  for (size_t i = 0; i + 1 < n; ++i) copies[i] = Copy(block);
  copies[n - 1] = block;
  for (size_t i = 0; i < n; ++i) {
    deliveries += Deliver(sender, RtkAddress(0, receivers[i]), id, copies[i]);
  }
  return deliveries;
}

// Serves rows of mode kFirstSubscriber: APPI_EDP_KEY_INFO_IND goes to MAT while it is not
// suspended, and MAT (entry 5) can pass it on with this call to MMI (entry 6). Unlike
// rap1_1SendAppiMessage it does not take over the caller's hold on the block.
uint8_t rap1_2SendAppiMessageToNextProcess(uint8_t application, RtkMessageId id, void* block) {
  Trace(application, __LINE__, "    rap1_2SendAppiMessageToNextProcess");
  const uint32_t which = static_cast<uint32_t>(id) << 16 | application;
  if (KindOf(id) != kRtkInd) {
    Defence(kRapDefNextNotInd);
    Defence(which);
    return 0;
  }
  const int row = FindBroadcast(id);
  if (row < 0) {
    Defence(kRapDefNextNoRow);
    Defence(which);
    return 0;
  }
  const Broadcast& b = a_rap_BroadcastedMessages[row];
  // In a row of every subscriber the later ones already have their copy, so passing it on would
  // deliver twice.
  if (b.mode != kFirstSubscriber) {
    Defence(kRapDefNextRowMode);
    Defence(static_cast<uint32_t>(row));
    return 0;
  }
  const uint8_t start = rap1_4SearchValidProcessApp(application);
  if (start == kRapNoEntry || block == nullptr) return 0;
  if ((g_applications[start].flags.load() & kLastEntry) != 0) return 0;
  const uint32_t mask = b.mask.load();
  for (size_t i = start + 1u; i < kRapApplicationCount; ++i) {
    if (Receives(i, mask)) {
      // The extra hold has to come before the send, because Deliver releases the block when the
      // kernel refuses it. That release then undoes this hold and leaves the caller's own
      // untouched.
      if (RtkHoldMemory(block) != RtkOk) return 0;
      // The address comes from the message header, so the next application sees who sent the
      // indication and not who passed it on.
      const RtkProcessAddress sender = static_cast<const RtkMessage*>(block)->tx;
      // The search ends at the first match even if the kernel refuses it; later subscribers are
      // not tried.
      return Deliver(sender, RtkAddress(0, g_applications[i].pid), id, block);
    }
    if ((g_applications[i].flags.load() & kLastEntry) != 0) break;
  }
  return 0;
}

uint8_t rap1_3RegisterForMsg(uint8_t application, RtkMessageId id, const RapSubscription* list,
                             uint8_t count, uint8_t mode) {
  Trace(application, __LINE__, "    rap1_3RegisterForMsg");
  const uint8_t entry = rap1_4SearchValidProcessApp(application);
  if (entry == kRapNoEntry) {
    Defence(kRapDefRegister);
    Defence(static_cast<uint32_t>(id) << 16 | application);
    return 0;
  }
  switch (mode) {
    // Suspending leaves the masks alone, so RAP_RESUME brings back the same subscriptions,
    // including changes made in between. `id` and `list` are not looked at in these two modes.
    case RAP_SUSPEND:
      g_applications[entry].flags.fetch_or(kSuspended);
      return 1;
    case RAP_RESUME:
      g_applications[entry].flags.fetch_and(static_cast<uint8_t>(~kSuspended));
      return 1;
    case RAP_UNSUBSCRIBE:
    case RAP_SUBSCRIBE:
    case RAP_LIST:
      break;
    default:
      Defence(kRapDefRegisterMode);
      Defence(kRapDefRegister | mode);
      return 0;
  }
  // The values of RAP_UNSUBSCRIBE and RAP_SUBSCRIBE, 0 and 1, are also the subscribe flag, so a
  // single request becomes a list of one element.
  const RapSubscription single{id, mode};
  if (mode != RAP_LIST) {
    list = &single;
    count = 1;
  }
  // A null list with count 0 passes: the loop does nothing and the result is 1.
  if (list == nullptr && count != 0) {
    Defence(kRapDefRegisterMode);
    Defence(kRapDefRegister | mode);
    return 0;
  }
  for (uint8_t i = 0; i < count; ++i) {
    const RapSubscription& s = list[i];
    // Names the refused element in the defence detail, the id in the upper half and the index in
    // the lower; for a single request the index is 0.
    const uint32_t which = static_cast<uint32_t>(s.id) << 16 | i;
    if (KindOf(s.id) != kRtkInd) {
      Defence(kRapDefRegisterNotInd);
      Defence(which);
      return 0;
    }
    const int row = FindBroadcast(s.id);
    if (row < 0) {
      Defence(kRapDefRegisterNoRow);
      Defence(which);
      return 0;
    }
    if (!SetSubscription(entry, row, s.subscribe)) {
      Defence(kRapDefRegisterFlag);
      Defence(kRapDefFlag | s.subscribe);
      return 0;
    }
  }
  return 1;
}

void rap0_SortBroadcastedMessages(void) {
  SortWarning();
  Broadcast* t = a_rap_BroadcastedMessages;
  // Each pass moves the largest remaining id to the end, so the next may stop one row earlier. The
  // first pass compares up to rows 64 and 65, and the end row at 66 stays in place.
  for (size_t pass = 0; pass + 1 < kBroadcastCount; ++pass) {
    for (size_t i = 0; i + 1 < kBroadcastCount - pass; ++i) {
      // Rows with equal ids are not exchanged, so they keep their order.
      if (t[i].id <= t[i + 1].id) continue;
      // The three fields are exchanged one at a time, so in between a mask can stand beside
      // another message's id. Nothing may be routed during the sort.
      const uint32_t mask = t[i].mask.load();
      const RtkMessageId id = t[i].id;
      const uint8_t mode = t[i].mode;
      t[i].mask.store(t[i + 1].mask.load());
      t[i].id = t[i + 1].id;
      t[i].mode = t[i + 1].mode;
      t[i + 1].mask.store(mask);
      t[i + 1].id = id;
      t[i + 1].mode = mode;
    }
  }
}

}  // extern "C"

// Drops the subscriptions and suspensions made since the start. It takes no mutex, so no task may
// be routing or registering meanwhile.
void rap_RestoreTables() {
  for (size_t i = 0; i < kRapApplicationCount; ++i) {
    g_applications[i].id = kApplications[i].id;
    g_applications[i].flags.store(kApplications[i].flags);
    g_applications[i].pid = kApplications[i].pid;
  }
  for (size_t i = 0; i < kBroadcastRows; ++i) {
    a_rap_BroadcastedMessages[i].mask.store(kBroadcasts[i].mask);
    a_rap_BroadcastedMessages[i].id = kBroadcasts[i].id;
    a_rap_BroadcastedMessages[i].mode = kBroadcasts[i].mode;
  }
  // Has to come last: the rows were just copied in source order, and FindBroadcast would miss ids
  // in an unsorted table.
  rap0_SortBroadcastedMessages();
}

namespace {

// The tables stand before any task runs.
struct StartTables {
  StartTables() { rap_RestoreTables(); }
};
// Built during static initialisation. It has to stay below the two live tables, because objects in
// one source file are initialised in the order they are defined.
const StartTables g_start_tables;

}  // namespace

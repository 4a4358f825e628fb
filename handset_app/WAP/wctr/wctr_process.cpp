/*
 * Runs the WAP control task as a state machine: six tables at the end map each message to a
 * handler and a next state. Initialisation reads or creates the cache file, starts the browser
 * client, then waits for the network task before reaching Deactivated; a browsing session moves on
 * to Activated and Suspended. The handlers share the Session record and the gv_ globals. Events
 * that arrive while the client cannot be accessed are held in a queue, which is drained at the
 * client's start and at each session's start. Ending a session or the client takes a request and
 * an answer, so some handlers only begin what a later message completes.
 */
#include "handset_app/WAP/wctr/wctr_process.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "handset_app/PROT/spv/spa/spa_messages.h"
#include "handset_app/PROT/spv/upv/upv_msg.h"
#include "handset_app/WAP/profile/wap_items.h"
#include "handset_app/WAP/wctr/browser_objects_command.h"
#include "handset_app/WAP/wctr/kit_drive.h"
#include "handset_app/WAP/wctr/ui_keys.h"
#include "handset_app/WAP/wctr/ui_predictive.h"
#include "handset_app/WAP/wctr/porting_layer.h"
#include "handset_app/WAP/wctr/sockets.h"
#include "handset_app/WAP/wctr/support.h"
#include "handset_app/WAP/wctr/wait_indication.h"
#include "handset_app/WAP/wctr/wctr_messages.h"
#include "handset_app/WAP/wctr/wnet_process.h"
#include "handset_app/WAP/wctr/wui_screen.h"
#include "handset_app/browser/core/api/up_entries.h"
#include "handset_app/console/console.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/eep/image/wap_blocks.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rapgen/rapgen.h"
#include "handset_app/rtk/rtk_timer.h"
#include "handset_app/trace/trace.h"

// Nonzero while a WAP session is being handed over with MMS. The handlers clear it before they
// release the semaphore, so a repeated message does not release it twice.
uint8_t v_HandlingSession = 0;
std::atomic<uint8_t> gv_MmsWapMmsTaskPending{0};
uint8_t gv_MmsNumWapSession = 0;
uint8_t gv_BrowserActivated = 0;
uint8_t gv_WAPCapsChanged = 0;
uint16_t gv_terminate_cause = 0;

namespace {

namespace blk = eep::block;

// The debug shell's "wap cursorhold": set from its thread, read by the
// task's blink step.
std::atomic<bool> g_blink_held{false};

// Defences.
constexpr uint32_t kDefCacheSizeChar = 0xC1010100;
constexpr uint32_t kDefStartUrlTooLong = 0xC1010302;
constexpr uint32_t kDefStartModeHigh = 0xC1010303;
constexpr uint32_t kDefInactivityZero = 0xC101030F;
constexpr uint32_t kDefExitKind = 0xC1010907;
constexpr uint32_t kDefCacheRead = 0xC1013700;
constexpr uint32_t kDefCacheCreate = 0xC1013900;
constexpr uint32_t kDefCacheCreateOther = 0xC1013901;
constexpr uint32_t kDefQueueFull = 0xC1030B09;
constexpr uint32_t kDefQueueKind = 0xC1030A08;
constexpr uint32_t kDefDataRefused = 0xC101330A;
constexpr uint32_t kDefDataRefusedTerminated = 0xC101360A;
constexpr uint32_t kDefParameterCode = 0xC1011705;
constexpr uint32_t kDefCounterStartKind = 0xC1011B05;
constexpr uint32_t kDefCounterEndKind = 0xC1011C05;

// Kit event classes and codes.
constexpr uint16_t kClassStart = 0, kClassCommand = 1, kClassCaps = 8, kClassNetError = 10, kClassProxy = 40;
constexpr uint16_t kClassBearer = 44, kClassClosed = 23;
constexpr uintptr_t kStartNormal = 1, kStartFallback = 2, kStartKind4 = 4, kStartStop = 0;
constexpr uintptr_t kCommandEnd = 209, kCommandReconnect = 212;
constexpr uintptr_t kProxyOne = 1, kProxyTwo = 32;
constexpr uint32_t kBearerEmailEvent = 0x10000;
constexpr uint32_t kErrorCsdBit = 0x10000, kErrorSmsBit = 0x100000;

constexpr uint32_t kCounterTicks = 128;
constexpr uint32_t kBlinkTicks = 64;
constexpr uint32_t kReactivateTicks = 128;
constexpr uint8_t kStartRefused = 255;
// The counter switch and the heap-valid bit share byte 3 of the user features, so a change to
// either has to keep the other bits.
constexpr uint8_t kUserFeaturesCounterByte = 3, kUserFeaturesCounterBit = 0x02;
constexpr uint8_t kHeapValidBit = 0x04;
constexpr size_t kHomePageMax = 81;
constexpr size_t kStateDumpBytes = 200;
constexpr uint8_t kKbdWap[] = {2, 6, 6, 7, 4, 5, 16, 19};
constexpr uint8_t kKbdNormal[] = {0, 6, 6, 7, 4, 5, 16, 19};
constexpr int kCacheSizeShift = 10;
constexpr uint8_t kTerminateCauseSecond = 9;

// The state of the one WCTR instance. wctr_InitProcess replaces it as a whole, which also resets
// fields that no handler clears, such as bearer_event_sent.
struct Session {
  uint8_t flags;
  uint8_t terminating;
  uint8_t shutdown_pending;
  uint8_t download_suspend;
  uint8_t inactivity_armed;
  uint8_t net_changed;
  uint8_t reset_request;
  uint8_t save_heap;
  uint8_t bearer_event_sent;
  uint8_t home_page_changed;
  uint8_t terminated_flag;
  uint8_t blink_phase;
  uint8_t browser_hidden;
  uint8_t counter_kind;
  uint8_t queue_count;
  uint32_t counter_start_ms;
  uint32_t session_ms;
  uint32_t call_time_total;
  uint32_t cache_size;
  RtkListQueue queue;
};
Session s;
std::unique_ptr<uint8_t[]> cache_buffer;

RtkProcessAddress Self() { return RtkAddress(0, PID_WCTR); }
uint8_t Task() { return Rtk06_3DetermineTaskNumber(PID_WCTR); }

// A null block is dropped, so the helpers below may pass an allocation's result straight on; when
// memory runs out the message is simply not sent.
void SendTo(uint8_t pid, RtkMessageId id, void* block) {
  if (block) Rtk05_2SendMsgToProcess(Self(), RtkAddress(0, pid), id, block);
}
void SendEmpty(uint8_t pid, RtkMessageId id) { SendTo(pid, id, RtkGetMemory(sizeof(RtkMessage))); }
void SendByte(uint8_t pid, RtkMessageId id, uint8_t value) {
  auto* m = static_cast<WctrByteInd*>(RtkGetMemory(sizeof(WctrByteInd)));
  if (!m) return;
  // The four bytes are the value and its three pad bytes, so no stale memory is sent.
  std::memset(&m->value, 0, 4);
  m->value = value;
  SendTo(pid, id, m);
}

void Start(RtkTimerId id, uint32_t ticks) { RtkStartTimer(id, Task(), ticks, 0); }

void Post(uint16_t event_class, uintptr_t code) { wcr_PostAndRun(event_class, code); }

void SendKeyboard(const uint8_t (&config)[8]) {
  RtkMessage* m = upv0_1BuildFsmMessage(8, config[0], config[1], config[2], config[3], config[4], config[5],
                                        config[6], config[7]);
  SendTo(PID_EDP, APPI_EDP_CHANGE_KBD_CONFIG_REQ, m);
}

void SubscribeKeys(uint8_t subscribe) {
  const RapSubscription keys[] = {{APPI_EDP_KEY_PRESSED_IND, subscribe}, {APPI_EDP_KEY_INFO_IND, subscribe}};
  rap1_3RegisterForMsg(RAP_APP_WCTR, 0, keys, 2, RAP_LIST);
}

// Profile blocks lie one after another, so the selected profile's number is the offset from the
// first block. The result may be null, and callers test it.
const uint8_t* ProfileBlock() {
  return hfd2_30ReadBlockNameInRamImage(static_cast<BlockName>(eep::kWapFirstProfileBlock + wnt_SelectedProfile()));
}

bool ProxyAddressSet() {
  const char* proxy = wap1_0ReadEeprom(TPW_APN, wnt_SelectedProfile());
  return proxy && proxy[0] != '\0';
}

void BuildProxyObjects(bool print) {
  if (ProxyAddressSet()) {
    if (print)
      std::printf("************wcr1_3SemStartBrowsingSessionReq :  Proxy Mode : proxy is %s "
                  "**************************************\n",
                  "set");
    wcr3_29MakeProxyModeEvent();
  } else {
    if (print)
      std::printf("************wcr1_3SemStartBrowsingSessionReq : Proxyless Mode                 "
                  "**************************************\n");
    wcr3_28MakeProxylessModeEvent();
  }
}

// ---- The pending-event queue ------------------------------------------------------

bool SamePost(const RtkMessage* a, const RtkMessage* b) {
  const auto* pa = reinterpret_cast<const WctrPostEventReq*>(a);
  const auto* pb = reinterpret_cast<const WctrPostEventReq*>(b);
  return a->op == b->op && pa->event_class == pb->event_class && pa->code == pb->code;
}

bool IsPost(const RtkMessage* m) { return m->op == 0 || m->op == WCTR_POST_AND_PROCESS_EVENT_ASER_REQ; }

// Holds the message so that it outlives the handler that received it; Drain and ReleaseQueue give
// that hold back. A full queue raises a non-blocking defence and the message is dropped.
void QueueMessage(RtkMessage* m) {
  if (s.queue_count >= kWctrQueueMax) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kDefQueueFull);
    return;
  }
  RtkHoldMemory(m);
  RtkQueue(&s.queue, m);
  ++s.queue_count;
}

// Skips a post that is already waiting with the same operation, class and code, so a repeated
// event takes one place in the queue. Bearer and data messages go to QueueMessage directly and are
// not compared.
void QueuePost(RtkMessage* m) {
  RtkQueueCursor cursor = nullptr;
  for (void* q = RtkFirstQueued(&s.queue, &cursor); q; q = RtkNextQueued(&cursor)) {
    const auto* queued = static_cast<const RtkMessage*>(q);
    if (IsPost(queued) && SamePost(queued, m)) return;
  }
  QueueMessage(m);
}

void PostEvent(const WctrPostEventReq* m) {
  if (m->event_class == kClassNetError) {
    wcr3_32SendToBrowserNetErrorEvent(static_cast<uint16_t>(m->code));
  } else {
    // The code is signed in the message. Going through uint16_t first keeps it from being
    // sign-extended: -1 reaches the kit as 65535, not as a pointer-sized value with all bits set.
    Post(static_cast<uint16_t>(m->event_class), static_cast<uintptr_t>(static_cast<uint16_t>(m->code)));
  }
}

void BearerStatusToKit(const WnetBearerStatusInd* m) {
  wnt_UpdateClientBearers(m);
  wcr3_31SendToBrowserApnBearerEvent();
}

// Delivers the queued messages in order. Posts with operation 0 are delivered only when
// internal_posts is set: ClientStart leaves them in the queue and StartBrowsing delivers them once
// the session's own start event has been posted.
void Drain(bool internal_posts) {
  RtkQueueCursor cursor = nullptr;
  void* q = RtkFirstQueued(&s.queue, &cursor);
  while (q) {
    // The next entry is fetched first, because the current one may be removed and released below.
    void* next = RtkNextQueued(&cursor);
    auto* m = static_cast<RtkMessage*>(q);
    bool handled = true;
    if (m->op == WCTR_POST_AND_PROCESS_EVENT_ASER_REQ) {
      PostEvent(reinterpret_cast<const WctrPostEventReq*>(m));
    } else if (m->op == 0) {
      if (internal_posts) {
        PostEvent(reinterpret_cast<const WctrPostEventReq*>(m));
      } else {
        handled = false;
      }
    } else if (m->op == WNET_UPDATE_BEARER_STATUS_IND) {
      BearerStatusToKit(reinterpret_cast<const WnetBearerStatusInd*>(m));
    } else if (m->op == WNET_DATA_ARRIVED_IND) {
      wnt2_55_SendPushMessageToBrowser();
    } else {
      // An entry of another kind raises the blocking defence. handled stays true, so the entry is
      // still taken out of the queue.
      din3_0GeneralDefense(DIN3_BLOCKING, kDefQueueKind);
    }
    if (handled) {
      RtkRemoveQueued(&s.queue, m);
      RtkReleaseMemory(m);
      --s.queue_count;
    }
    q = next;
  }
  // Lets DataArrival queue one more refused arrival. It is set even when operation 0 posts stay
  // behind.
  s.flags |= kWctrQueueDrained;
}

// Gives back the hold on each message without delivering it.
void ReleaseQueue() {
  while (void* q = RtkDeQueue(&s.queue)) {
    RtkReleaseMemory(q);
    if (s.queue_count) --s.queue_count;
  }
}

// ---- Session helpers --------------------------------------------------------------

void StopTimer(RtkTimerId id) { RtkStopTimer(id); }

// Takes the timeout in minutes from the stored block. A missing block or a stored 0 gives the
// default, which is written back and reported by a defence, so the next start finds a usable
// value.
void StartInactivityTimer() {
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(blk::HEE_WAP_INACTIVITY_TIMEOUT);
  uint16_t minutes = 0;
  if (b) std::memcpy(&minutes, b, sizeof minutes);
  if (minutes == 0) {
    minutes = kWctrDefaultInactivityMinutes;
    uint8_t stored[sizeof minutes];
    std::memcpy(stored, &minutes, sizeof stored);
    hfd2_31SaveBlockNameInRamImage(blk::HEE_WAP_INACTIVITY_TIMEOUT, stored);
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kDefInactivityZero);
  }
  Start(WCTR_INACTIVITY_TIMER_IND, minutes * kWctrTicksPerMinute);
  s.inactivity_armed = 1;
}

// Starts the browser client once the cache file has been read, created or given up. The access
// flag must be set before the network task is asked to initialise, because WnetInitCnf ignores an
// answer that comes without it.
void ClientStart() {
  const uint8_t* features = hfd2_30ReadBlockNameInRamImage(blk::HEE_WAP_DATA_USER_FEATURES);
  s.terminated_flag = features && (features[0] & 0x03) == 0 ? 1 : 0;
  s.save_heap = 0;
  wnt3_18InitYourself();
  wcr3_3FctClientInit();
  // The file request has been answered by now, so the buffer it pointed to can go.
  cache_buffer.reset();
  s.flags |= kWctrCanClientBeAccessed;
  wcr3_31SendToBrowserApnBearerEvent();
  Drain(false);
  SendEmpty(PID_WNET, WNET_INIT_REQ);
}

// Writes the length in byte 1 and each character in the low byte of a two-byte unit from byte 2
// on. A name "ab" would give 0, 2, 0, 'a', 0, 'b', with zeros up to kSpaNameSize.
void FillCacheName(uint8_t* name) {
  std::memset(name, 0, kSpaNameSize);
  const size_t n = sizeof kWctrCacheName - 1;
  name[0] = 0;
  name[1] = static_cast<uint8_t>(n);
  for (size_t i = 0; i < n; ++i) name[3 + 2 * i] = static_cast<uint8_t>(kWctrCacheName[i]);
}

// Ends the client before its heap is freed, then confirms to the MMI. A shutdown that
// ShutDownDeferred noted is answered only here, after the client is gone.
void Terminate() {
  wcr3_121ClientTerminate();
  ReleaseQueue();
  wctr_FreeKitHeap();
  SendEmpty(PID_MMI, MAPI_WCTR_TERMINATE_HSER_CNF);
  s.terminating = 0;
  if (s.shutdown_pending) {
    s.shutdown_pending = 0;
    SendEmpty(PID_MEA, MAPI_MEA_SHUT_DOWN_APPLI_CNF);
  }
}

// Produces the semaphore only when the MMS task has announced that it waits, so its count does not
// grow without a consumer.
void ReleaseSemaphoreWhenPending() {
  if (gv_MmsWapMmsTaskPending) RtkSemProduce(kMmsSemWap);
}

// A zeroed SPA request for the cache file, its name, application and kind
// filled; null when no memory is left.
template <class Req>
Req* CacheRequest() {
  auto* m = static_cast<Req*>(RtkGetMemory(sizeof(Req)));
  if (!m) return nullptr;
  std::memset(m->h.unused, 0, sizeof(Req) - sizeof(RtkMessage));
  FillCacheName(m->name);
  m->application = kWctrCacheApplication;
  m->kind = kSpaKindDt;
  return m;
}

// The end of the cache file's read or creation: the defence when it failed
// (0 when it did not), then the client's start.
const RtkTransition* CacheAnswered(uint32_t defence) {
  if (defence != 0) din3_0GeneralDefense(DIN3_NO_BLOCKING, defence);
  ClientStart();
  return nullptr;
}

// ---- Handlers ---------------------------------------------------------------------

const RtkTransition* InitReq(RtkReceived*) {
  // The handset's clock is the board's: it is never set from here.
  if (wcr3_34GetUserAgent()[0] == '\0') upv2_1SpvTrace(PID_WCTR, "wcr1_1SemInitOfWapAppReq gv_wap_ModelVersion init fail!");
  SendEmpty(PID_CLK, MOBI_CLK_TIME_DATE_REQ);
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(blk::HEE_WAP_DATA_HEAP_SIZE);
  uint8_t c = b ? b[0] : '*';
  // Only three size characters are accepted. Any other is replaced by '*' in the store and
  // reported, while a missing block uses '*' without either.
  if (c != ' ' && c != '*' && c != '<') {
    c = '*';
    hfd2_31SaveBlockNameInRamImage(blk::HEE_WAP_DATA_HEAP_SIZE, &c);
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kDefCacheSizeChar);
  }
  // The character's code is the size in KiB: ' ' gives 32 << 10 = 32768 bytes, '*' 43008 and '<'
  // 61440.
  s.cache_size = static_cast<uint32_t>(c) << kCacheSizeShift;
  cache_buffer.reset(new uint8_t[s.cache_size]());
  if (auto* m = CacheRequest<SpaReadReq>()) {
    // The request carries only a pointer, so cache_buffer must stay allocated until the answer has
    // come; ClientStart frees it.
    m->buffer = cache_buffer.get();
    m->size = s.cache_size;
    m->index = 0;
    SendTo(PID_SPA, MAPI_SPA_READ_REQ, m);
  }
  wnt3_18InitYourself();
  return nullptr;
}

const RtkTransition* ReadCnf(RtkReceived*) { return CacheAnswered(0); }

// Marks the stored heap as not valid, then creates the file if it was not found. Any other error,
// or no memory for the create request, is reported and the client starts all the same.
const RtkTransition* ReadErr(RtkReceived* r) {
  // The lock spans the read and the save, so that another thread's change to the same block is not
  // overwritten with old bytes.
  std::lock_guard<std::recursive_mutex> lock(hfd_ImageLock());
  const uint8_t* f = hfd2_30ReadBlockNameInRamImage(blk::HEE_WAP_DATA_USER_FEATURES);
  if (f) {
    uint8_t o[4];
    std::memcpy(o, f, sizeof o);
    o[3] = static_cast<uint8_t>(o[3] & ~kHeapValidBit);
    hfd2_31SaveBlockNameInRamImage(blk::HEE_WAP_DATA_USER_FEATURES, o);
  }
  const auto* e = reinterpret_cast<const SpaReadErr*>(r->message);
  // Joins class and error into one number, so class 2 with error 5 gives 0x0205. A message too
  // short to hold them counts as cause 0.
  const uint16_t cause =
      r->message->length >= sizeof(SpaReadErr) ? static_cast<uint16_t>(e->error_class << 8 | e->error) : 0;
  if (cause == kWctrCacheNotFound) {
    if (auto* m = CacheRequest<SpaCreateReq>()) {
      m->pieces[0].address = cache_buffer.get();
      m->pieces[0].length = cache_buffer ? s.cache_size : 0;
      m->piece_count = 1;
      SendTo(PID_SPA, MAPI_SPA_CREATE_REQ, m);
      // The client does not start yet: CreateCnf or CreateErr does that when the creation is
      // answered.
      return nullptr;
    }
  }
  return CacheAnswered(kDefCacheRead);
}

const RtkTransition* CreateCnf(RtkReceived*) { return CacheAnswered(0); }

// A failed creation does not stop the initialisation; the error only decides which defence is
// raised before the client starts.
const RtkTransition* CreateErr(RtkReceived* r) {
  const auto* e = reinterpret_cast<const SpaSaveErr*>(r->message);
  const uint8_t cause = r->message->length >= sizeof(SpaSaveErr) ? e->error : 0;
  return CacheAnswered(cause != kSpaErrFss107 ? kDefCacheCreateOther : kDefCacheCreate);
}

// The kit's view of the proxy objects just set (no secret among them).
void TraceProxyObjects() {
  for (const char* name : {"browser:pxlogical..0.port..0.service..0", "browser:pxlogical..0.pxphysical..0.pxaddrtype"}) {
    char value[16] = {};
    uint32_t length = sizeof value - 1;
    const int r = UPGetObject(name, value, &length, 0);
    upv2_1SpvTrace(PID_WCTR, "%s = %s (%d)", name, r == 0 ? value : "", r);
  }
}

// Completes the initialisation that ClientStart left waiting for the network task: it confirms to
// the MMI, sets the proxy objects and moves to Deactivated, where a session can be started.
const RtkTransition* WnetInitCnf(RtkReceived*) {
  // Only the answer to the client start's request ends the initialisation.
  if (!(s.flags & kWctrCanClientBeAccessed)) return nullptr;
  SendEmpty(PID_MMI, MAPI_WCTR_INIT_HSER_CNF);
  Post(kClassProxy, kProxyOne);
  Post(kClassProxy, kProxyTwo);
  BuildProxyObjects(false);
  TraceProxyObjects();
  gv_BrowserActivated = 0;
  return s_wcr_Deactivated;
}

// Takes a post from another task. It goes to the kit at once while the client can be accessed and
// otherwise waits in the queue. The length check here is what lets PostEvent and SamePost read the
// fields.
const RtkTransition* PostOrQueue(RtkReceived* r) {
  if (r->message->length < sizeof(WctrPostEventReq)) return nullptr;
  if (s.flags & kWctrCanClientBeAccessed) {
    PostEvent(reinterpret_cast<const WctrPostEventReq*>(r->message));
  } else {
    QueuePost(r->message);
  }
  return nullptr;
}

const RtkTransition* ClockWrap(RtkReceived*) {
  wctr_OnClockWrap();
  return nullptr;
}

const RtkTransition* BrowserTimer(RtkReceived*) {
  wctr_OnBrowserTimer();
  return nullptr;
}

// No client runs in Terminated, so the bearer table is brought up to date without an event to the
// kit or a queue entry.
const RtkTransition* BearerStatusTerminated(RtkReceived* r) {
  if (r->message->length >= sizeof(WnetBearerStatusInd))
    wnt_UpdateClientBearers(reinterpret_cast<const WnetBearerStatusInd*>(r->message));
  return nullptr;
}

const RtkTransition* BearerStatus(RtkReceived* r) {
  upv2_1SpvTrace(PID_WCTR, "MC_WCTR_CAN_CLIENT_BE_ACCESSED(%d)", (s.flags & kWctrCanClientBeAccessed) ? 1 : 0);
  if (r->message->length < sizeof(WnetBearerStatusInd)) return nullptr;
  if (s.flags & kWctrCanClientBeAccessed) {
    BearerStatusToKit(reinterpret_cast<const WnetBearerStatusInd*>(r->message));
  } else {
    QueueMessage(r->message);
  }
  return nullptr;
}

// Handles an arrival for both the running and the terminated states; refused_code tells them apart
// in a defence or trace. Kind 1 needs no fetch from the kit and ends here. An accepted bearer
// leads to a push fetch, now or from the queue.
void DataArrival(RtkReceived* r, uint32_t refused_code) {
  const auto* m = reinterpret_cast<const WnetDataArrivedInd*>(r->message);
  if (r->message->length < sizeof(WnetDataArrivedInd) || m->kind == 1) return;
  if (wnt_DataArrivalAccepted(m->bearer)) {
    if (s.flags & kWctrCanClientBeAccessed) {
      wnt2_55_SendPushMessageToBrowser();
    } else {
      QueueMessage(r->message);
    }
    return;
  }
  // After a drain one refused arrival may be queued, and queuing it clears the flag. A second
  // refusal before the next drain therefore raises the blocking defence.
  if (s.flags & kWctrQueueDrained) {
    QueueMessage(r->message);
    upv2_1SpvTrace(PID_WCTR, "data arrival queued with error 0x%x", static_cast<unsigned>(refused_code));
    s.flags = static_cast<uint8_t>(s.flags & ~kWctrQueueDrained);
  } else {
    din3_0GeneralDefense(DIN3_BLOCKING, refused_code);
  }
}

const RtkTransition* DataArrived(RtkReceived* r) {
  DataArrival(r, kDefDataRefused);
  return nullptr;
}

const RtkTransition* DataArrivedTerminated(RtkReceived* r) {
  DataArrival(r, kDefDataRefusedTerminated);
  return nullptr;
}

// With the browser hidden only one proxy event is posted. Otherwise the bearer, capability and
// proxy events all go out, and gv_WAPCapsChanged makes the next StartBrowsing post the
// capabilities again.
void CacheReset() {
  upv2_1SpvTrace(PID_WCTR, "wcr1_23SemMMIParamModified(): WCTR_RESETED_CACHE");
  if (s.browser_hidden) {
    Post(kClassProxy, kProxyOne);
    return;
  }
  wcr3_31SendToBrowserApnBearerEvent();
  Post(kClassCaps, 0);
  Post(kClassProxy, kProxyOne);
  Post(kClassProxy, kProxyTwo);
  s.reset_request = 1;
  gv_WAPCapsChanged = 1;
}

// Sorts a changed setting by its code. Network settings only set net_changed, and StartBrowsing
// then rebuilds the proxy objects for the next session. Codes 15 to 20 and 23 to 29 need no
// action, while 0, 21, 22 and those above 29 raise a defence.
const RtkTransition* ParamModified(RtkReceived* r) {
  std::printf("wcr1_23SemMMIParamModified\n");
  if (r->message->length < sizeof(WctrParameterReq)) return nullptr;
  const uint8_t code = reinterpret_cast<const WctrParameterReq*>(r->message)->code;
  switch (code) {
    case 1: case 2: case 3: case 10: case 11: case 12:
      s.net_changed = 1;
      break;
    case 15: case 16: case 17: case 18: case 19: case 20:
    case 23: case 24: case 25: case 26: case 27: case 28: case 29:
      break;
    case 6:
      CacheReset();
      wcr_GotoUrlFromHomePage();
      break;
    case 7: {
      // The saved browser status is overwritten with 120 zero bytes before the events go out.
      uint8_t zero[120] = {};
      hfd2_31SaveBlockNameInRamImage(blk::HEE_WAP_DATA_BROWSER_STATUS_SECTION, zero);
      CacheReset();
      break;
    }
    case 8: case 13:
      s.home_page_changed = 1;
      s.net_changed = 1;
      wcr_GotoUrlFromHomePage();
      break;
    case 4: case 5: case 9: case 14:
      s.net_changed = 1;
      wcr_GotoUrlFromHomePage();
      break;
    default:
      din3_0GeneralDefense(DIN3_NO_BLOCKING, kDefParameterCode);
      wcr_GotoUrlFromHomePage();
      break;
  }
  return nullptr;
}

const RtkTransition* LanguageChange(RtkReceived*) {
  gv_WAPCapsChanged = 1;
  wcr_GotoUrlFromHomePage();
  return nullptr;
}

void StoreClock(RtkReceived* r) {
  if (r->message->length >= sizeof(WctrClockInd))
    wctr_SetClockRecord(reinterpret_cast<const WctrClockInd*>(r->message)->date_time);
}

const RtkTransition* ClockEvent(RtkReceived* r) {
  StoreClock(r);
  return nullptr;
}

// Subscribes to clock events only after the first date has been answered and stored.
const RtkTransition* ClockCnf(RtkReceived* r) {
  StoreClock(r);
  static const RapSubscription kClock[] = {{MOBI_CLK_EVENT_IND, 1}};
  rap1_3RegisterForMsg(RAP_APP_WCTR, 0, kClock, 1, RAP_LIST);
  return nullptr;
}

const RtkTransition* ShutDownAtOnce(RtkReceived*) {
  SendEmpty(PID_MEA, MAPI_MEA_SHUT_DOWN_APPLI_CNF);
  return nullptr;
}

// Deactivated still has a running client, so the request is only noted. The MMI is told to shut
// WCTR down unless a termination is already under way, and Terminate sends the answer.
const RtkTransition* ShutDownDeferred(RtkReceived*) {
  if (!s.terminating) SendEmpty(PID_MMI, MAPI_WCTR_SHUT_DOWN_ASER_IND);
  s.shutdown_pending = 1;
  return nullptr;
}

// Ends the hand-over noted in v_HandlingSession. Type 0 only clears it; type 1 also takes one
// session off the count, which stops at 0. With no hand-over noted, neither type changes anything
// or releases the semaphore.
const RtkTransition* MmsWapSession(RtkReceived* r) {
  wcr_PrintStateDump();
  if (r->message->length < sizeof(WnetMmsSessionReq)) return nullptr;
  const uint16_t type = reinterpret_cast<const WnetMmsSessionReq*>(r->message)->type;
  if (type == 0) {
    if (v_HandlingSession) {
      v_HandlingSession = 0;
      ReleaseSemaphoreWhenPending();
    }
  } else if (type == 1) {
    if (v_HandlingSession) {
      if (gv_MmsNumWapSession) --gv_MmsNumWapSession;
      v_HandlingSession = 0;
      ReleaseSemaphoreWhenPending();
    }
  }
  return nullptr;
}

// The network's deactivation answer while already in Deactivated. It frees a waiting MMS task and,
// when the last exit had cause 9, also confirms the second deactivation to the MMI.
const RtkTransition* MmsEndsWapConnection(RtkReceived*) {
  if (v_HandlingSession) {
    v_HandlingSession = 0;
    ReleaseSemaphoreWhenPending();
    if (gv_terminate_cause == kTerminateCauseSecond) SendEmpty(PID_MMI, MAPI_WCTR_2ND_WAPDEACTIV_HSER_CNF);
  }
  return nullptr;
}

// Opens a browsing session: prepares keys and screen, brings the kit up to date with settings
// changed since the last session, confirms to the MMI, and only then posts the start event that
// the request's mode calls for. Queued events follow last, so they meet a started browser.
const RtkTransition* StartBrowsing(RtkReceived* r) {
  s.download_suspend = 0;
  StopTimer(WCTR_WAIT_FOR_REACTIVATE_BROWSER_TIMER_IND);
  gv_BrowserActivated = 1;
  gv_bGprsError = 0;
  wcr_SetState(0x0002, 1);
  wcr_SetState(0x0200, 1);
  WAPSetIMSI();
  wnt_AllocateBrowserNap();
  if (gv_WAPCapsChanged) {
    Post(kClassCaps, 0);
    s.reset_request = 1;
    gv_WAPCapsChanged = 0;
  }
  wui_ResetKeys();
  if (DevP9Init() == 0) upv2_1SpvTrace(PID_WCTR, "WAPP9Init == FALSE");
  SendKeyboard(kKbdWap);
  // Settings noted by ParamModified take effect here. The events must follow BuildProxyObjects, so
  // that they refer to the new objects.
  if (s.net_changed) {
    Post(kClassCaps, 0);
    BuildProxyObjects(true);
    wcr3_31SendToBrowserApnBearerEvent();
    Post(kClassProxy, kProxyOne);
    Post(kClassProxy, kProxyTwo);
    s.reset_request = 1;
    s.net_changed = 0;
  } else if (!s.bearer_event_sent) {
    wcr3_31SendToBrowserApnBearerEvent();
  }
  s.bearer_event_sent = 1;
  SendEmpty(PID_WNET, WCTR_ACTIVATION_ASER_IND);
  s.session_ms = 0;
  wui4_26StartBrowsing();
  const uint8_t* ota = hfd2_30ReadBlockNameInRamImage(blk::HEE_WAP_DATA_SMS_OTA_NUMBER);
  const bool push_waiting = ota && ota[1] != 0;
  wui_ClearSessionScreen();
  wui_DrawMmiParts();
  wui_ReDrawSplash();
  s.reset_request = 0;
  SendEmpty(PID_MMI, MAPI_WCTR_ACTIVATE_HSER_CNF);

  const auto* m = reinterpret_cast<const WctrActivateReq*>(r->message);
  // A request too short to hold a mode is taken as mode 0, a normal start.
  const uint8_t mode = r->message->length > offsetof(WctrActivateReq, mode) ? m->mode : 0;
  // A waiting push goes before the mode: the session then starts normally and a URL in the request
  // is not opened.
  if (push_waiting) {
    wnt2_55_SendPushMessageToBrowser();
    Post(kClassStart, kStartNormal);
  } else if (mode == 0) {
    Post(kClassStart, kStartNormal);
  } else if (mode == 3) {
    Post(kClassStart, kStartKind4);
  } else if (mode == 4) {
    wcr_SetGotoUrl("device:status");
    wcr3_15FctProceedGotoURL();
  } else if (mode == 5 || mode == 6) {
    // room is what the message really holds after the mode byte. A full request of 305 bytes gives
    // 305 - 9 = 296, and the scan is then held to the 294 bytes of the url field.
    const size_t room = r->message->length > offsetof(WctrActivateReq, url)
                            ? r->message->length - offsetof(WctrActivateReq, url) : 0;
    const size_t n = strnlen(m->url, room < kWctrUrlBuffer ? room : kWctrUrlBuffer);
    const size_t limit = mode == 5 ? kWctrStartUrlMax5 : kWctrStartUrlMax6;
    // n < room demands that the NUL lies inside the message. In mode 5 a URL of 81 characters is
    // opened, while one of 82 raises the defence and takes the fallback start.
    if (n <= limit && n < room) {
      wcr_SetGotoUrl(std::string(m->url, n).c_str());
      wcr3_15FctProceedGotoURL();
    } else {
      din3_0GeneralDefense(DIN3_NO_BLOCKING, kDefStartUrlTooLong);
      Post(kClassStart, kStartFallback);
    }
  } else if (mode == 1 || mode == 2) {
    Post(kClassStart, kStartFallback);
  } else {
    // A mode above 6 posts no start event, yet the handler still goes on to Activated.
    din3_0GeneralDefense(DIN3_BLOCKING, kDefStartModeHigh);
  }
  if (wctr_KitTimerRunning()) {
    UPHandleTimer();
    wcr_DriveKit();
  }
  StartInactivityTimer();
  SubscribeKeys(1);
  // Also delivers the operation 0 posts that ClientStart left in the queue.
  Drain(true);
  return s_wcr_Activated;
}

// Stops the browser but keeps the client. The message to the network task comes last, and its
// answer, handled by NetworkDeactivationResp, is what moves the state to Deactivated.
void DeactivateWithoutTerm() {
  StopTimer(WCTR_CARD_TITLE_TIME_OUT_IND);
  Post(kClassStart, kStartStop);
  Post(kClassCommand, kCommandEnd);
  SubscribeKeys(0);
  StopTimer(WCTR_INACTIVITY_TIMER_IND);
  s.inactivity_armed = 0;
  wnt_SetApplicationNap(kWapBrowserNap);
  SendEmpty(PID_WNET, WCTR_DEACTIVATION_HSER_IND);
}

// Begins the end of a session, from Activated or Suspended. Exit kinds 0 and 1 return no state and
// wait for the network's answer; any other kind raises a defence and goes to Deactivated at once.
// A short message counts as cause 0 and kind 0.
const RtkTransition* ExitBrowsing(RtkReceived* r) {
  StopTimer(WCTR_INACTIVITY_TIMER_IND);
  wctr_BlinkStop();
  s.inactivity_armed = 0;
  upv2_1SpvTrace(PID_WCTR, "### wcr1_9SemExitBrowsingSessionReq() -> Browser is terminated:%d", s.terminated_flag);
  DevP9Close();
  SendKeyboard(kKbdNormal);
  // Whole seconds only: 1999 ms add 1 to the total.
  s.call_time_total += s.session_ms / 1000;
  const auto* m = reinterpret_cast<const WctrDeactivateReq*>(r->message);
  const bool full = r->message->length >= sizeof(WctrDeactivateReq);
  gv_terminate_cause = full ? m->cause : 0;
  wctr_SetTerminateCause(static_cast<uint8_t>(gv_terminate_cause));
  upv2_1SpvTrace(PID_WCTR, "wcr1_9: gv_terminate_cause = %d", gv_terminate_cause);
  const uint8_t kind = full ? m->exit_kind : 0;
  const RtkTransition* next = nullptr;
  // The end command posted here closes no browser a second time.
  gv_BrowserActivated = 0;
  if (kind == 0 || kind == 1) {
    DeactivateWithoutTerm();
  } else {
    din3_0GeneralDefense(DIN3_BLOCKING, kDefExitKind);
    next = s_wcr_Deactivated;
  }
  int32_t sockets[kWctrReaderSlots];
  const int n = wctr_ReaderSockets(sockets);
  // Reports the reader sockets as closed, so that the kit does not go on waiting for them. These
  // events follow the stop and end commands posted above.
  for (int i = 0; i < n; ++i) Post(kClassClosed, static_cast<uint16_t>(sockets[i]));
  return next;
}

const RtkTransition* NetworkDeactivationResp(RtkReceived*) {
  SendEmpty(PID_MMI, MAPI_WCTR_DEACTIVATE_HSER_CNF);
  gv_BrowserActivated = 0;
  return s_wcr_Deactivated;
}

const RtkTransition* SecondDeactivationResp(RtkReceived*) {
  SendEmpty(PID_MMI, MAPI_WCTR_2ND_WAPDEACTIV_HSER_CNF);
  return s_wcr_Suspended;
}

// Pauses the session without ending it: the kit, its timer, the key messages and the connection
// timer all stop. Resume sets the keys and connection timer going again and wakes the kit.
const RtkTransition* Suspend(RtkReceived*) {
  wcr3_KitSuspend();
  wctr_DevTimerCancel();
  SubscribeKeys(0);
  StopTimer(WCTR_CARD_TITLE_TIME_OUT_IND);
  StopTimer(CONNECTION_TIMER);
  SendEmpty(PID_MMI, MAPI_WCTR_SUSPEND_HSER_CNF);
  return nullptr;
}

const RtkTransition* Resume(RtkReceived*) {
  wcr_SetState(0x0002, 1);
  wcr_SetState(0x0200, 1);
  wui4_7RefreshScreen();
  SubscribeKeys(1);
  wcr3_KitResume();
  wcr3_31SendToBrowserApnBearerEvent();
  // The connection timer belongs to the network task, so Start, which addresses WCTR's own task,
  // cannot be used here.
  RtkStartTimer(CONNECTION_TIMER, Rtk06_3DetermineTaskNumber(PID_WNET), kWnetConnectionTicks, 0);
  SendKeyboard(kKbdWap);
  gv_BrowserActivated = 1;
  s.bearer_event_sent = 1;
  s.download_suspend = 0;
  return nullptr;
}

const RtkTransition* SecondDeactivation(RtkReceived*) {
  SendEmpty(PID_WNET, WCTR_2ND_WAPDEACTIV_HSER_IND);
  return nullptr;
}

// Clears the access flag first, so that posts which still arrive are queued rather than given to a
// client that is ending; Terminate then releases them undelivered.
const RtkTransition* TerminateReq(RtkReceived*) {
  s.flags = static_cast<uint8_t>(s.flags & ~kWctrCanClientBeAccessed);
  s.terminating = 1;
  SendEmpty(PID_WNET, WCTR_TERMINATION_ASER_IND);
  wctr_StopClock();
  if (s.save_heap) return nullptr;  // the cache write's answer completes it
  Terminate();
  return s_wcr_Terminated;
}

const RtkTransition* TerminateFromRestart(RtkReceived* r) {
  TerminateReq(r);
  return nullptr;
}

// The cache has been written, so the heap-valid bit is set, the counterpart of its clearing in
// ReadErr. The error variant below ends the client in the same way but leaves the bit as it was.
const RtkTransition* EndOfWriteCache(RtkReceived*) {
  std::lock_guard<std::recursive_mutex> lock(hfd_ImageLock());
  const uint8_t* f = hfd2_30ReadBlockNameInRamImage(blk::HEE_WAP_DATA_USER_FEATURES);
  if (f) {
    uint8_t o[4];
    std::memcpy(o, f, sizeof o);
    o[3] = static_cast<uint8_t>(o[3] | kHeapValidBit);
    hfd2_31SaveBlockNameInRamImage(blk::HEE_WAP_DATA_USER_FEATURES, o);
  }
  Terminate();
  return s_wcr_Terminated;
}

const RtkTransition* EndOfWriteCacheErr(RtkReceived*) {
  Terminate();
  return s_wcr_Terminated;
}

const RtkTransition* ReactivateWhileDeactivated(RtkReceived*) {
  s.download_suspend = 0;
  StopTimer(WCTR_WAIT_FOR_REACTIVATE_BROWSER_TIMER_IND);
  return nullptr;
}

const RtkTransition* ChangeBearerRefused(RtkReceived*) {
  SendEmpty(PID_MMI, MAPI_WCTR_CHGE_BEARER_FOR_GPRS_PREF_HSER_ERR);
  return nullptr;
}

// Allowed only in Suspended; in Deactivated the same request is answered with an error by
// ChangeBearerRefused. The home page becomes the URL to open, and ConnectAgain later takes the
// session back to Activated.
const RtkTransition* ChangeBearer(RtkReceived*) {
  SendEmpty(PID_WNET, WNET_CHGE_BEARER_FOR_GPRS_PREF_IND);
  wcr_GotoUrlFromHomePage();
  SendEmpty(PID_MMI, MAPI_WCTR_CHGE_BEARER_FOR_GPRS_PREF_HSER_CNF);
  return nullptr;
}

const RtkTransition* ConnectAgain(RtkReceived*) {
  wui4_7RefreshScreen();
  SubscribeKeys(1);
  if (s.inactivity_armed) {
    // The stop is needed for a full new period, because starting a timer that still runs keeps its
    // old expiry.
    StopTimer(WCTR_INACTIVITY_TIMER_IND);
    StartInactivityTimer();
  }
  Post(kClassCommand, kCommandReconnect);
  gv_IsNowConnecting = 0;
  s.bearer_event_sent = 1;
  gv_BrowserActivated = 1;
  return nullptr;
}

// Answers a start request in Restart with byte 255, as no session can begin until the network
// change has been settled.
const RtkTransition* StartRefused(RtkReceived*) {
  SendByte(PID_MMI, MAPI_WCTR_ACTIVATE_HSER_ERR, kStartRefused);
  return nullptr;
}

const RtkTransition* Restart(RtkReceived*) {
  wcr3_31SendToBrowserApnBearerEvent();
  gv_BrowserActivated = 0;
  return nullptr;
}

const RtkTransition* StartIt(RtkReceived*) {
  StartInactivityTimer();
  return nullptr;
}

const RtkTransition* StopIt(RtkReceived*) {
  StopTimer(WCTR_INACTIVITY_TIMER_IND);
  s.inactivity_armed = 0;
  return nullptr;
}

// In Suspended the start and stop requests only change the flag. ConnectAgain reads it to decide
// whether the timer has to be started afresh.
const RtkTransition* MarkArmed(RtkReceived*) {
  s.inactivity_armed = 1;
  return nullptr;
}

const RtkTransition* ClearArmed(RtkReceived*) {
  s.inactivity_armed = 0;
  return nullptr;
}

// Asks for the deactivation, then copies the cause kept by the support code into the global one.
// The state changes only when the resulting messages arrive.
const RtkTransition* InactivityExpired(RtkReceived*) {
  wctr_DevDeactivate();
  gv_terminate_cause = wctr_TerminateCause();
  return nullptr;
}

const RtkTransition* KeyPressed(RtkReceived*) {
  // A start while the timer runs keeps its expiry.
  if (s.inactivity_armed) StartInactivityTimer();
  return nullptr;
}

const RtkTransition* KeyInfo(RtkReceived* r) {
  if (r->message->length >= sizeof(WctrKeyInfoInd)) {
    const auto* k = reinterpret_cast<const WctrKeyInfoInd*>(r->message);
    wui4_4KeyInfotreatment(k->type, k->value, k->press);
  }
  return nullptr;
}

const RtkTransition* CardTitleTimeOut(RtkReceived*) { return nullptr; }

const RtkTransition* Blink(RtkReceived*) {
  wctr_BlinkStep();
  return nullptr;
}

const RtkTransition* WaitForReactivateSuspended(RtkReceived*) {
  Start(WCTR_WAIT_FOR_REACTIVATE_BROWSER_TIMER_IND, kReactivateTicks);
  return nullptr;
}

const RtkTransition* WaitForReactivateActivated(RtkReceived*) {
  upv2_1SpvTrace(PID_WCTR, "wcr1_72ProcessDownloadSuccessInd() s_wcr_Activated gv_bSuspendStateForPluginDownload(%d)",
                 s.download_suspend);
  return nullptr;
}

const RtkTransition* SipRecv(RtkReceived* r) {
  if (r->message->length < sizeof(WctrSipRecvReq)) return nullptr;
  const auto* m = reinterpret_cast<const WctrSipRecvReq*>(r->message);
  // The length is bounded by the field, so a token that fills all 128 bytes needs no NUL.
  wcr_StoreToken(m->status, m->token, strnlen(m->token, sizeof m->token));
  return nullptr;
}

bool CountersOn() {
  const uint8_t* f = hfd2_30ReadBlockNameInRamImage(blk::HEE_WAP_DATA_USER_FEATURES);
  return f && (f[kUserFeaturesCounterByte] & kUserFeaturesCounterBit);
}

// Starts a counter, provided the user features allow it. Kinds 1 and 3 measure time with the tick
// timer, kind 4 polls the network task for its byte counts, and kind 2 is only noted.
const RtkTransition* CounterStart(RtkReceived* r) {
  if (!CountersOn() || r->message->length < sizeof(WctrCounterReq)) return nullptr;
  const uint8_t kind = reinterpret_cast<const WctrCounterReq*>(r->message)->kind;
  switch (kind) {
    case 2: s.counter_kind = kind; break;
    case 4: Start(WCTR_COUNTER_POLL_TIMER_IND, kCounterTicks); break;
    case 1: case 3:
      s.counter_kind = kind;
      s.counter_start_ms = wctr_ElapsedMilliseconds();
      Start(WCTR_CALL_COUNTER_TICK_TIMER_IND, kCounterTicks);
      upv2_1SpvTrace(PID_WCTR, "call counter %u s", static_cast<unsigned>(s.session_ms / 1000));
      break;
    default: din3_0GeneralDefense(DIN3_NO_BLOCKING, kDefCounterStartKind); break;
  }
  return nullptr;
}

// Adds to a stored 32-bit total. The value is moved with memcpy because the block is a byte array
// with no promised alignment; a missing block is left alone.
void AddSeconds(BlockName block, uint32_t seconds) {
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(block);
  if (!b) return;
  uint32_t v = 0;
  std::memcpy(&v, b, sizeof v);
  v += seconds;
  uint8_t o[sizeof v];
  std::memcpy(o, &v, sizeof o);
  hfd2_31SaveBlockNameInRamImage(block, o);
}

void StoreValue(BlockName block, uint32_t value) {
  uint8_t o[sizeof value];
  std::memcpy(o, &value, sizeof o);
  hfd2_31SaveBlockNameInRamImage(block, o);
}

// Kind 1 adds the session's seconds to both call totals, while kinds 3 and 4 replace the stored
// session count, with the seconds or with the sum of the two numbers in the message. Kind 2 stores
// nothing.
const RtkTransition* CounterEnd(RtkReceived* r) {
  if (r->message->length < sizeof(WctrCounterReq)) return nullptr;
  const auto* m = reinterpret_cast<const WctrCounterReq*>(r->message);
  const uint32_t seconds = s.session_ms / 1000;
  switch (m->kind) {
    case 1:
      AddSeconds(blk::HEE_SETTINGS_TOTALCALLTIMERL1, seconds);
      AddSeconds(blk::HEE_SETTINGS_TOTALOUTGTIMERL1, seconds);
      break;
    case 3: StoreValue(blk::HEE_GPRS_MOBILE_SESSION_COUNT, seconds); break;
    case 4: StoreValue(blk::HEE_GPRS_MOBILE_SESSION_COUNT, m->first + m->second); break;
    case 2: break;
    default: din3_0GeneralDefense(DIN3_NO_BLOCKING, kDefCounterEndKind); break;
  }
  return nullptr;
}

const RtkTransition* CounterTick(RtkReceived*) {
  const uint32_t now = wctr_ElapsedMilliseconds();
  // Adding the time since the last tick, not a fixed period, keeps late ticks from losing time.
  // The unsigned difference also survives a wrap: from 4294967290 to 10 it gives 16.
  s.session_ms += now - s.counter_start_ms;
  s.counter_start_ms = now;
  Start(WCTR_CALL_COUNTER_TICK_TIMER_IND, kCounterTicks);
  return nullptr;
}

// Asks for the counts without restarting its timer. CounterCnf does that when the answer arrives,
// so at most one request from the poll is outstanding.
const RtkTransition* CounterPoll(RtkReceived*) {
  SendEmpty(PID_WNET, WNET_COUNTER_REQ);
  return nullptr;
}

const RtkTransition* CounterCnf(RtkReceived* r) {
  if (r->message->length >= sizeof(WnetCounterCnf)) {
    const auto* m = reinterpret_cast<const WnetCounterCnf*>(r->message);
    upv2_1SpvTrace(PID_WCTR, "counters %u %u", static_cast<unsigned>(m->sent), static_cast<unsigned>(m->received));
  }
  Start(WCTR_COUNTER_POLL_TIMER_IND, kCounterTicks);
  return nullptr;
}

const RtkTransition* Ignore(RtkReceived*) { return nullptr; }

// Traces a message that the state has no row for and leaves the state as it is. The operation is
// read only when a message was received, as r may stand for something else.
const RtkTransition* Unexpected(RtkReceived* r, const char* state, const char* handler) {
  upv2_0SpvTraceAt(PID_WCTR, __FILE__, __LINE__, "    Unexpected message [%s] ", state);
  if (handler && r->kind == kRtkReceivedMessage) upv2_1SpvTrace(PID_WCTR, "%s()  OP_TYPE(0x%x)", handler, r->message->op);
  return nullptr;
}

const RtkTransition* TermUnexpected(RtkReceived* r) {
  return Unexpected(r, "Terminated", "wcr1_0SemTermErrorMsgNotExpected");
}
const RtkTransition* InitUnexpected(RtkReceived* r) { return Unexpected(r, "s_wcr_Init", nullptr); }
// Traces the message like the other default handlers, but a reactivation request also stops the
// reactivation timer, since there is no suspended session to return to.
const RtkTransition* DeactUnexpected(RtkReceived* r) {
  Unexpected(r, "s_wcr_Deactivated", "wcr1_5SemDeactErrorMsgNotExpected");
  if (r->kind == kRtkReceivedMessage && r->message->op == MAPI_WCTR_REACTIVATE_ASER_REQ)
    ReactivateWhileDeactivated(r);
  return nullptr;
}
const RtkTransition* ActiUnexpected(RtkReceived* r) {
  return Unexpected(r, "s_wcr_Activated", "wcr1_6SemActiErrorMsgNotExpected");
}
const RtkTransition* SuspUnexpected(RtkReceived* r) { return Unexpected(r, "s_wcr_Suspended", nullptr); }
const RtkTransition* RestUnexpected(RtkReceived* r) {
  return Unexpected(r, "s_wcr_Restart", "wcr1_19SemRestErrorMsgNotExpected");
}

// "wap state": the WAP state word's fields and WCTR's state. "wap go URL":
// the running session opens URL, as the WAP menu's go-to-URL does.
void WapCommand(const std::vector<std::string>& args) {
  if (args.size() == 2 && args[0] == "go") {
    // Bit 0x0002 is set by StartBrowsing and Resume, so the command is turned down before a
    // session has run.
    if (!wpi_IsState(0x0002)) {
      console::Say("wap go: no browsing session\n");
      return;
    }
    // The kit takes the address after the call returns.
    static std::string url;
    url = args[1];
    wui_GotoURL(url.c_str());
    console::Say("wap go: sent\n");
    return;
  }
  if (args.size() == 2 && args[0] == "cursorhold" && (args[1] == "on" || args[1] == "off")) {
    g_blink_held.store(args[1] == "on");
    console::Say("wap cursorhold: " + args[1] + "\n");
    return;
  }
  if (args.empty() || args[0] != "state") {
    console::Say("usage: wap state | wap go URL | wap cursorhold on|off\n");
    return;
  }
  // The word holds three four-bit fields from the low end up: 0x0213 prints A 3, B 1, C 2.
  const uint16_t w = wcr_State();
  std::string out;
  console::Append(&out, "wap state: A %u B %u C %u aux %u, %s\n", w & 0x0Fu, w >> 4 & 0x0Fu, w >> 8 & 0x0Fu,
                  static_cast<unsigned>(wcr_StateAux()), wcr_StateName());
  console::Say(out);
}
const ConsoleCommand kCommands[] = {CONSOLE_COMMAND("wap", WapCommand, -1)};

// Init, Activated, Suspended and Restart save a shutdown request instead of handling it.
// Terminated answers it at once, and Deactivated defers it until the client has ended.
constexpr uint16_t kShutDownIds[] = {MAPI_MEA_SHUT_DOWN_APPLI_REQ, kRtkIdDefault};

}  // namespace

// No client exists here. Settings, bearers and the clock are still followed, so that they are
// current when an init request moves the task to Init. In all six tables a null next state means
// no change, and kRtkFromHandler takes the handler's result.
const RtkTransition s_wcr_Terminated[] = {
    RtkRow(MAPI_WCTR_INIT_HSER_REQ, InitReq, s_wcr_Init),
    RtkRow(MAPI_WCTR_CHANGED_PARAMETER_ASER_REQ, ParamModified, nullptr),
    RtkRow(WNET_UPDATE_BEARER_STATUS_IND, BearerStatusTerminated, nullptr),
    RtkRow(WNET_DATA_ARRIVED_IND, DataArrivedTerminated, nullptr),
    RtkRow(MOBI_CLK_EVENT_IND, ClockEvent, nullptr),
    RtkRow(MOBI_CLK_TIME_DATE_CNF, ClockCnf, nullptr),
    RtkRow(MAPI_MEA_SHUT_DOWN_APPLI_REQ, ShutDownAtOnce, nullptr),
    RtkRow(WNET_MMS_WAP_SESSION_REQ, MmsWapSession, nullptr),
    RtkDefaultRow(TermUnexpected, nullptr),
};

// Covers the chain from cache read through creation to the network's answer. Only WNET_INIT_CNF
// leads out of it, and its handler stays here until the client has been started.
const RtkTransition s_wcr_Init[] = {
    RtkRow(WNET_INIT_CNF, WnetInitCnf, kRtkFromHandler),
    RtkRow(MAPI_WCTR_CHANGED_PARAMETER_ASER_REQ, ParamModified, nullptr),
    RtkRow(MAPI_SPA_READ_ERR, ReadErr, nullptr),
    RtkRow(MAPI_SPA_READ_CNF, ReadCnf, nullptr),
    RtkRow(MAPI_SPA_CREATE_CNF, CreateCnf, nullptr),
    RtkRow(MAPI_SPA_CREATE_ERR, CreateErr, nullptr),
    RtkRow(WCTR_POST_AND_PROCESS_EVENT_ASER_REQ, PostOrQueue, nullptr),
    RtkRow(RtkTimerMessage(WCTR_CLOCK_WRAP_TIMER_IND), ClockWrap, nullptr),
    RtkRow(WNET_DATA_ARRIVED_IND, DataArrived, nullptr),
    RtkRow(WNET_UPDATE_BEARER_STATUS_IND, BearerStatus, nullptr),
    RtkRow(MOBI_CLK_EVENT_IND, ClockEvent, nullptr),
    RtkRow(MOBI_CLK_TIME_DATE_CNF, ClockCnf, nullptr),
    RtkRow(WNET_MMS_WAP_SESSION_REQ, MmsWapSession, nullptr),
    RtkSaveRow(kShutDownIds),
    RtkDefaultRow(InitUnexpected, nullptr),
};

// The client runs but no session does. A start, a termination or a network change leads out; the
// cache write's answers arrive here too and complete a termination that waited for them.
const RtkTransition s_wcr_Deactivated[] = {
    RtkRow(MAPI_WCTR_ACTIVATE_HSER_REQ, StartBrowsing, kRtkFromHandler),
    RtkRow(MAPI_WCTR_TERMINATE_HSER_REQ, TerminateReq, kRtkFromHandler),
    RtkRow(WCTR_DEACTIVATION_HSER_RSP, MmsEndsWapConnection, nullptr),
    RtkRow(MAPI_SPA_MODIFY_CNF, EndOfWriteCache, kRtkFromHandler),
    RtkRow(MAPI_SPA_MODIFY_ERR, EndOfWriteCacheErr, kRtkFromHandler),
    RtkRow(APPI_PAP_SAVE_LANGUAGE_IND, LanguageChange, nullptr),
    RtkRow(WNET_CHANGE_IND, Ignore, s_wcr_Restart),
    RtkRow(MAPI_WCTR_CHANGED_PARAMETER_ASER_REQ, ParamModified, nullptr),
    RtkRow(WCTR_POST_AND_PROCESS_EVENT_ASER_REQ, PostOrQueue, nullptr),
    RtkRow(RtkTimerMessage(WCTR_CLOCK_WRAP_TIMER_IND), ClockWrap, nullptr),
    RtkRow(RtkTimerMessage(WCTR_BROWSER_TIMER_IND), BrowserTimer, nullptr),
    RtkRow(WNET_DATA_ARRIVED_IND, DataArrived, nullptr),
    RtkRow(WNET_UPDATE_BEARER_STATUS_IND, BearerStatus, nullptr),
    RtkRow(MOBI_CLK_EVENT_IND, ClockEvent, nullptr),
    RtkRow(MOBI_CLK_TIME_DATE_CNF, ClockCnf, nullptr),
    RtkRow(MAPI_MEA_SHUT_DOWN_APPLI_REQ, ShutDownDeferred, nullptr),
    RtkRow(WNET_MMS_WAP_SESSION_REQ, MmsWapSession, nullptr),
    RtkRow(WCTR_STOP_IT_ASER_REQ, StopIt, nullptr),
    RtkRow(MAPI_WCTR_CHGE_BEARER_FOR_GPRS_PREF_HSER_REQ, ChangeBearerRefused, nullptr),
    RtkDefaultRow(DeactUnexpected, nullptr),
};

// A session is open. The exit request stays in this state until WCTR_DEACTIVATION_HSER_RSP
// arrives, so browser events are still served while the network closes down.
const RtkTransition s_wcr_Activated[] = {
    RtkRow(WNET_DATA_ARRIVED_IND, DataArrived, nullptr),
    RtkRow(WNET_UPDATE_BEARER_STATUS_IND, BearerStatus, nullptr),
    RtkRow(WCTR_CALL_COUNTER_START_ASER_REQ, CounterStart, nullptr),
    RtkRow(WCTR_CALL_COUNTER_END_ASER_REQ, CounterEnd, nullptr),
    RtkRow(WNET_NET_ERROR_IND, Ignore, kRtkFromHandler),
    RtkRow(WCTR_POST_AND_PROCESS_EVENT_ASER_REQ, PostOrQueue, nullptr),
    RtkRow(RtkTimerMessage(WCTR_BROWSER_TIMER_IND), BrowserTimer, nullptr),
    RtkRow(RtkTimerMessage(WCTR_CLOCK_WRAP_TIMER_IND), ClockWrap, nullptr),
    RtkRow(RtkTimerMessage(WCTR_CALL_COUNTER_TICK_TIMER_IND), CounterTick, nullptr),
    RtkRow(RtkTimerMessage(WCTR_COUNTER_POLL_TIMER_IND), CounterPoll, nullptr),
    RtkRow(WNET_COUNTER_CNF, CounterCnf, nullptr),
    RtkRow(WCTR_START_IT_ASER_REQ, StartIt, nullptr),
    RtkRow(WCTR_STOP_IT_ASER_REQ, StopIt, nullptr),
    RtkRow(RtkTimerMessage(WCTR_INACTIVITY_TIMER_IND), InactivityExpired, kRtkFromHandler),
    RtkRow(MAPI_WCTR_DEACTIVATE_HSER_REQ, ExitBrowsing, kRtkFromHandler),
    RtkRow(MAPI_WCTR_SUSPEND_HSER_REQ, Suspend, s_wcr_Suspended),
    RtkRow(WCTR_DEACTIVATION_HSER_RSP, NetworkDeactivationResp, kRtkFromHandler),
    RtkRow(APPI_EDP_KEY_PRESSED_IND, KeyPressed, nullptr),
    RtkRow(APPI_EDP_KEY_INFO_IND, KeyInfo, kRtkFromHandler),
    RtkRow(WCTR_CARD_TITLE_TIME_OUT_IND, CardTitleTimeOut, nullptr),
    RtkRow(MOBI_CLK_EVENT_IND, ClockEvent, nullptr),
    RtkRow(MOBI_CLK_TIME_DATE_CNF, ClockCnf, nullptr),
    RtkRow(RtkTimerMessage(WCTR_BLINK_TIMER_IND), Blink, nullptr),
    RtkRow(WNET_MMS_WAP_SESSION_REQ, MmsWapSession, nullptr),
    RtkRow(RtkTimerMessage(WCTR_WAIT_FOR_REACTIVATE_BROWSER_TIMER_IND), WaitForReactivateActivated, nullptr),
    RtkRow(WCTR_SIP_RECV_REQ, SipRecv, nullptr),
    RtkSaveRow(kShutDownIds),
    RtkDefaultRow(ActiUnexpected, nullptr),
};

// The session is kept but takes no keys. Both a reactivation and a connect-again request return to
// Activated, and an exit can be made from here as well.
const RtkTransition s_wcr_Suspended[] = {
    RtkRow(MAPI_WCTR_CHANGED_PARAMETER_ASER_REQ, ParamModified, nullptr),
    RtkRow(WNET_DATA_ARRIVED_IND, DataArrived, nullptr),
    RtkRow(WNET_UPDATE_BEARER_STATUS_IND, BearerStatus, nullptr),
    RtkRow(WCTR_CALL_COUNTER_START_ASER_REQ, CounterStart, nullptr),
    RtkRow(WCTR_CALL_COUNTER_END_ASER_REQ, CounterEnd, nullptr),
    RtkRow(WCTR_POST_AND_PROCESS_EVENT_ASER_REQ, PostOrQueue, nullptr),
    RtkRow(RtkTimerMessage(WCTR_BROWSER_TIMER_IND), BrowserTimer, nullptr),
    RtkRow(RtkTimerMessage(WCTR_CLOCK_WRAP_TIMER_IND), ClockWrap, nullptr),
    RtkRow(RtkTimerMessage(WCTR_CALL_COUNTER_TICK_TIMER_IND), CounterTick, nullptr),
    RtkRow(RtkTimerMessage(WCTR_COUNTER_POLL_TIMER_IND), CounterPoll, nullptr),
    RtkRow(WNET_COUNTER_CNF, CounterCnf, nullptr),
    RtkRow(WCTR_START_IT_ASER_REQ, MarkArmed, nullptr),
    RtkRow(WCTR_STOP_IT_ASER_REQ, ClearArmed, nullptr),
    RtkRow(MAPI_WCTR_DEACTIVATE_HSER_REQ, ExitBrowsing, kRtkFromHandler),
    RtkRow(WCTR_DEACTIVATION_HSER_RSP, NetworkDeactivationResp, kRtkFromHandler),
    RtkRow(MAPI_WCTR_REACTIVATE_ASER_REQ, Resume, s_wcr_Activated),
    RtkRow(MAPI_WCTR_2ND_WAPDEACTIV_HSER_REQ, SecondDeactivation, kRtkFromHandler),
    RtkRow(WCTR_2ND_WAPDEACTIV_HSER_RSP, SecondDeactivationResp, kRtkFromHandler),
    RtkRow(MOBI_CLK_EVENT_IND, ClockEvent, nullptr),
    RtkRow(MOBI_CLK_TIME_DATE_CNF, ClockCnf, nullptr),
    RtkRow(MAPI_WCTR_CHGE_BEARER_FOR_GPRS_PREF_HSER_REQ, ChangeBearer, nullptr),
    RtkRow(MAPI_WCTR_CONNECT_AGAIN_FOR_GPRS_PREF_ASER_REQ, ConnectAgain, s_wcr_Activated),
    RtkRow(WNET_MMS_WAP_SESSION_REQ, MmsWapSession, nullptr),
    RtkRow(RtkTimerMessage(WCTR_WAIT_FOR_REACTIVATE_BROWSER_TIMER_IND), WaitForReactivateSuspended, nullptr),
    RtkSaveRow(kShutDownIds),
    RtkDefaultRow(SuspUnexpected, nullptr),
};

// Holds the task between a network change and the decision to restart. Either decision leads back
// to Deactivated; Restart also repeats the bearer event to the kit.
const RtkTransition s_wcr_Restart[] = {
    RtkRow(MAPI_WCTR_ACTIVATE_HSER_REQ, StartRefused, nullptr),
    RtkRow(WCTR_RESTART_ASER_REQ, Restart, s_wcr_Deactivated),
    RtkRow(WCTR_DONT_RESTART_ASER_REQ, Ignore, s_wcr_Deactivated),
    RtkRow(MAPI_WCTR_TERMINATE_HSER_REQ, TerminateFromRestart, s_wcr_Deactivated),
    RtkRow(WCTR_POST_AND_PROCESS_EVENT_ASER_REQ, PostOrQueue, nullptr),
    RtkRow(RtkTimerMessage(WCTR_CLOCK_WRAP_TIMER_IND), ClockWrap, nullptr),
    RtkRow(RtkTimerMessage(WCTR_BROWSER_TIMER_IND), BrowserTimer, nullptr),
    RtkRow(APPI_PAP_SAVE_LANGUAGE_IND, LanguageChange, nullptr),
    RtkRow(MAPI_WCTR_CHANGED_PARAMETER_ASER_REQ, ParamModified, nullptr),
    RtkRow(WNET_DATA_ARRIVED_IND, DataArrived, nullptr),
    RtkRow(WNET_UPDATE_BEARER_STATUS_IND, BearerStatus, nullptr),
    RtkRow(MOBI_CLK_EVENT_IND, ClockEvent, nullptr),
    RtkRow(MOBI_CLK_TIME_DATE_CNF, ClockCnf, nullptr),
    RtkRow(WNET_MMS_WAP_SESSION_REQ, MmsWapSession, nullptr),
    RtkSaveRow(kShutDownIds),
    RtkDefaultRow(RestUnexpected, nullptr),
};

void wctr_InitProcess() {
  // Must come before the record is replaced, because the held messages can be reached only through
  // the old queue.
  ReleaseQueue();
  s = Session{};
  RtkInitQueue(&s.queue);
  v_HandlingSession = 0;
  gv_BrowserActivated = 0;
  gv_WAPCapsChanged = 0;
  gv_terminate_cause = 0;
  uint8_t instance = 0;
  Rtk05_3CreateProcessInstance(PID_WCTR, &instance);
  console_AddCommands(kCommands, sizeof kCommands / sizeof kCommands[0]);
  wctr_AddPushConsoleCommand();
  wctr_AddBrowserObjectCommand();
  if (wctr_InstallPortingLayer() != 0) upv2_1SpvTrace(PID_WCTR, "wctr_InitProcess: no record store");
}

bool wctr_KitAccessible() { return (s.flags & kWctrCanClientBeAccessed) != 0; }
uint8_t wctr_StatusFlags() { return s.flags; }
uint8_t wctr_QueueLength() { return s.queue_count; }
bool wctr_InactivityArmed() { return s.inactivity_armed != 0; }
// The state is known by the address of its table. If the lookup gives none, the pointer stays null
// and the answer is false.
bool wctr_InSuspendedState() {
  const RtkTransition* state = nullptr;
  RtkGetInstanceState(PID_WCTR, 0, &state);
  return state == s_wcr_Suspended;
}
bool wctr_DownloadSuspended() { return s.download_suspend != 0; }

// Tells the kit which bearer is in use. If the email client is the current application and its
// access point is allocated, the email event goes out instead. If only the browser's point is
// allocated, the application is first switched back to the browser. With no allocated point, or a
// bearer number above kWnetBearerCsd, nothing is posted.
void wcr3_31SendToBrowserApnBearerEvent() {
  const uint8_t bearer = wnt_BearerInCom();
  WnetAccessPoint* browser = wnt_AccessPoint(kWapBrowserNap);
  if (wnt_ApplicationNap() == kEmailClientNap) {
    if (wnt_AccessPoint(kEmailClientNap)->allocated) {
      upv2_1SpvTrace(PID_WCTR, "wcr3_31SendToBrowserApnBearerEvent case EMAIL_CLIENT_NAP bearer=%d", bearer);
      Post(kClassBearer, kBearerEmailEvent);
      return;
    }
    if (!browser->allocated) return;
    wnt_SetApplicationNap(kWapBrowserNap);
    upv2_1SpvTrace(PID_WCTR, "wcr3_31SendToBrowserApnBearerEvent Trans app_nap from email to browser");
  }
  if (browser->allocated && bearer <= kWnetBearerCsd) Post(kClassBearer, bearer);
}

// Marks the bearer in bits above the 16-bit error, so the two cannot overlap: error 5 is posted as
// 5 for GPRS, 0x10005 for CSD and 0x100005 for SMS. Any other bearer posts 0.
void wcr3_32SendToBrowserNetErrorEvent(uint16_t error) {
  uint32_t value = 0;
  switch (wnt_BearerInCom()) {
    case kWnetBearerGprs: value = error; break;
    case kWnetBearerCsd: value = error | kErrorCsdBit; break;
    case kWnetBearerSms: value = error | kErrorSmsBit; break;
    default: value = 0; break;
  }
  upv2_1SpvTrace(PID_WCTR, "wcr3_32SendToBrowserNetErrorEvent GPRS ErrCalulator:%x", static_cast<unsigned>(value));
  Post(kClassNetError, value);
}

// Makes the selected profile's home page the URL to open. An empty home page or a missing profile
// block leaves the earlier URL in place.
void wcr_GotoUrlFromHomePage() {
  const uint8_t* p = ProfileBlock();
  if (!p) return;
  const char* home = reinterpret_cast<const char*>(p + offsetof(eep::WapProfileBlock, homepage));
  const size_t n = strnlen(home, kHomePageMax);
  if (n == 0 || n > kHomePageMax) return;
  // The field may fill all 81 bytes without a NUL, so the string made here supplies one.
  wcr_SetGotoUrl(std::string(home, n).c_str());
}

// Finds the name by comparing table addresses, so a new state table needs a line here too; until
// then it is reported as unknown.
const char* wcr_StateName() {
  const RtkTransition* state = nullptr;
  if (RtkGetInstanceState(PID_WCTR, 0, &state) != RtkOk || !state) return "don't know wctr state";
  if (state == s_wcr_Terminated) return "s_wcr_Terminated";
  if (state == s_wcr_Init) return "s_wcr_Init";
  if (state == s_wcr_Deactivated) return "s_wcr_Deactivated";
  if (state == s_wcr_Activated) return "s_wcr_Activated";
  if (state == s_wcr_Suspended) return "s_wcr_Suspended";
  if (state == s_wcr_Restart) return "s_wcr_Restart";
  return "don't know wctr state";
}

void wcr_PrintStateDump() {
  char text[kStateDumpBytes];
  std::snprintf(text, sizeof text, "%s%s%s", wcr_StateName(), wnt_StateName(),
                wnt_BrowserState() == kWnetActivated ? " ,BROWSER state = WNET_ACTIVATED"
                                                     : " ,BROWSER state = WNET_DEACTIVATED");
  upv2_1SpvTrace(PID_WCTR, "### Current WAP state = %s. ###", text);
}

void wctr_SetBrowserHidden(bool hidden) { s.browser_hidden = hidden ? 1 : 0; }

void wctr_StartInactivity() { StartInactivityTimer(); }

// Draws the next phase and starts the timer again, which keeps the blink going from one timer
// message to the next. The 8-bit phase wraps from 255 to 0, odd to even, so the alternation is not
// disturbed.
void wctr_BlinkStep() {
  // Held: a shown cursor (even phase) stays as drawn, a hidden one is shown
  // once, so that a screenshot does not depend on the blink phase. Each
  // drawing inverts the line, so a shown one is not drawn again.
  if (!g_blink_held.load() || (s.blink_phase & 1) != 0) {
    ++s.blink_phase;
    wui_CursorBlink(s.blink_phase);
  }
  // Done while held too, so the blink goes on by itself after the hold ends. The stop gives a full
  // period when the step was called outside the timer, as wctr_DevEndWait does.
  StopTimer(WCTR_BLINK_TIMER_IND);
  Start(WCTR_BLINK_TIMER_IND, kBlinkTicks);
}

// Phase 0 stands for a shown cursor, so the caller is expected to have drawn it; the first timer
// step then moves to phase 1 and hides it.
void wctr_BlinkStart() {
  s.blink_phase = 0;
  StopTimer(WCTR_BLINK_TIMER_IND);
  Start(WCTR_BLINK_TIMER_IND, kBlinkTicks);
}

void wctr_BlinkStop() {
  StopTimer(WCTR_BLINK_TIMER_IND);
  s.blink_phase = 0;
}

// The register-access process HECI: requested register traffic, the PMU
// interrupt mask and the dispatch of PMU and GPIO interrupts through their
// source tables; the client functions and the hook slots.
#include <array>
#include <atomic>
#include <cstring>

#include "handset_app/din/din3_defense.h"
#include "handset_app/hw/heci/heci.h"
#include "handset_app/hw/heci/heci_defence.h"
#include "handset_app/hw/shared_bytes.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/rtk/rtk_timer.h"

namespace {

// Source 8 uses slot 0 and source 13 slot 5. The hook defence codes step by 0x100 per slot from
// 0x2e001000 and the unhook codes begin at 0x2e001600, so a seventh slot would run into them.
constexpr int kHookFirst = 8;
constexpr int kHookSlots = 6;  // sources 8..13

// The clock's tick refresh and the environment's on-key hold, started by
// the shipped handlers.
constexpr RtkTimerId kClkRtcTickTimer = RtkMakeTimerId(0, PID_CLK, CLK_RTC_TICK_IND);
constexpr uint32_t kClkRtcTickTicks = 192;
constexpr uint32_t kEnvOnKeyHoldTicks = 103;

// The alarm indication: PMU registers 12, 11, 10, 8 and 7 after the header.
constexpr uint8_t kAlarmRegisters[] = {12, 11, 10, 8, 7};
constexpr uint8_t kRtcRegisterCount = 7;  // 6..12

constexpr uint8_t kStatusBitsMutex = 13;

// A set bit masks its source. The copy lets OnEvent filter the status and lets the enable and
// disable rows change single bits without reading the registers back.
std::array<std::atomic<uint8_t>, 3> g_mask{};  // copy of registers 15..17
// Entries 8..13 of this table are not consulted, since DispatchPmu takes those sources from
// g_hooks. The entries are atomic because owners install handlers while HECI may be dispatching.
std::array<std::atomic<HeciInterruptHandler>, kHeciPmuSources> g_pmu{};
std::array<std::atomic<HeciInterruptHandler>, kHeciGpioLines> g_gpio_table{};
// current is the handler that dispatch calls. saved holds the one it displaced, and a null saved
// means that the slot is free to be hooked.
struct HookSlot {
  std::atomic<HeciInterruptHandler> current{nullptr};
  std::atomic<HeciInterruptHandler> saved{nullptr};
};
std::array<HookSlot, kHookSlots> g_hooks;
// The outcome of the last register read, by the requester's mutex.
std::array<std::atomic<bool>, 256> g_read_ok{};

bool IsHook(int source) { return source >= kHookFirst && source < kHookFirst + kHookSlots; }

// ---- Shipped handlers ------------------------------------------------------

void OnLowVoltage(uint8_t) {
  // ENV is both sender and receiver of this indication. If no memory is left, it is dropped.
  void* m = RtkGetMemory(sizeof(RtkMessage));
  if (m) Rtk05_2SendMsgToProcess(RtkAddress(0, PID_ENV), RtkAddress(0, PID_ENV), HARI_ENV_LOWVOLT_IND, m);
}

// Source 7 raises the defence first and then acts like source 0.
void OnLowVoltageReported(uint8_t source) {
  din3_0GeneralDefense(DIN3_NO_BLOCKING, kHeciDefLowVoltage);
  OnLowVoltage(source);
}

void OnRtcTick(uint8_t) {
  RtkStartTimer(kClkRtcTickTimer, Rtk06_3DetermineTaskNumber(PID_CLK), kClkRtcTickTicks, 1);
}

void OnRtcAlarm(uint8_t) {
  uint8_t rtc[kRtcRegisterCount] = {};
  if (!pmu_ReadRegisters(kPmuRegRtc, rtc, kRtcRegisterCount)) return;  // nothing stale is sent
  auto* m = static_cast<RtkMessage*>(RtkGetMemory(sizeof(RtkMessage) + sizeof kAlarmRegisters));
  if (!m) return;
  // rtc[0] is register 6, so the list 12, 11, 10, 8, 7 picks rtc[6], rtc[5], rtc[4], rtc[2] and
  // rtc[1]. Register 9 is read but not sent.
  for (size_t i = 0; i < sizeof kAlarmRegisters; ++i) RtkParams(m)[i] = rtc[kAlarmRegisters[i] - kPmuRegRtc];
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_HECI), RtkAddress(0, PID_CLK), CLK_RTCC_ALARM_INTERRUPT_IND, m);
}

// The keypad driver ends the hold when the key is released first.
void OnOnKeyHold(uint8_t) {
  // The flag is set before the timer starts, so an expiry finds it already in place.
  gv_hen_PowerKeyHoldFlag = 1;
  RtkStartTimer(ENV_ONKEY_HOLD_TIMER, Rtk06_3DetermineTaskNumber(PID_ENV), kEnvOnKeyHoldTicks, 1);
}

// Fills the tables during static initialisation, before owners add their handlers at start.
// g_shipped is defined after the arrays, and objects of one source file are initialised in order
// of definition.
struct ShippedTables {
  ShippedTables() {
    g_pmu[0] = OnLowVoltage;
    g_pmu[2] = OnRtcTick;
    g_pmu[3] = OnRtcAlarm;
    g_pmu[plat::devices::kPmuOnKeyHoldSource] = OnOnKeyHold;
    g_pmu[7] = OnLowVoltageReported;
    // Matches what heci_Start writes to the PMU: every source is masked until it is enabled.
    for (auto& m : g_mask) m = 0xff;
  }
};
const ShippedTables g_shipped;

// ---- Dispatch ----------------------------------------------------------------

void DispatchPmu(uint32_t bits) {
  for (int n = 0; n < kHeciPmuSources; ++n) {
    if (!(bits & (1u << n))) continue;
    // The handler is loaded once into h, so a change from another thread can't put a null between
    // the test and the call.
    HeciInterruptHandler h = IsHook(n) ? g_hooks[n - kHookFirst].current.load() : g_pmu[n].load();
    if (h) h(static_cast<uint8_t>(n));
  }
}

void DispatchGpio(uint32_t bits) {
  for (int n = 0; n < kHeciGpioLines; ++n) {
    if (!(bits & (1u << n))) continue;
    if (HeciInterruptHandler h = g_gpio_table[n].load()) h(static_cast<uint8_t>(n));
  }
}

// Register 15 supplies the lowest byte, so bit n is source n. Mask bytes 0xFB, 0xFF, 0xFF give
// 0xFFFFFB, with source 2 alone enabled.
uint32_t MaskWord() { return g_mask[0] | uint32_t{g_mask[1]} << 8 | uint32_t{g_mask[2]} << 16; }

// Writes all three mask registers from the copy, so g_mask must be updated first.
bool WriteMask() {
  uint8_t m[3] = {g_mask[0], g_mask[1], g_mask[2]};
  return pmu_WriteRegisters(kPmuRegMask, m, 3) != 0;
}

// The three status registers as one number; 0 when they were not read.
uint32_t ReadStatus(uint32_t failure) {
  uint8_t s[3] = {};
  if (!pmu_ReadRegisters(kPmuRegStatus, s, 3)) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, failure);
    // A failed read looks like no source pending, so callers dispatch nothing.
    return 0;
  }
  return s[0] | uint32_t{s[1]} << 8 | uint32_t{s[2]} << 16;
}

// The request as its layout, when the block holds every field of it.
template <typename Req>
Req* Request(RtkReceived* r, uint32_t failure) {
  size_t size = 0;
  RtkMessage* m = r->message;
  // The block's real size and the claimed length must both cover Req before the cast, otherwise
  // the row would read fields past the end of the message.
  if (!m || !RtkIsLiveBlock(m, &size) || size < sizeof(Req) || m->length < sizeof(Req)) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, failure);
    return nullptr;
  }
  return reinterpret_cast<Req*>(m);
}

// ---- Rows ------------------------------------------------------------------

const RtkTransition* OnWrite(RtkReceived* r) {
  auto* q = Request<HeciRegisterReq>(r, kHeciDefWriteReq);
  if (!q) return nullptr;
  if (!pmu_WriteRegisters(q->first, q->data, q->count)) din3_0GeneralDefense(DIN3_NO_BLOCKING, kHeciDefWriteReq);
  // Given back after a failed write too, because the client is blocked on this mutex in Send and
  // would wait forever.
  RtkSemProduce(q->mutex);
  return nullptr;
}

const RtkTransition* OnRead(RtkReceived* r) {
  auto* q = Request<HeciRegisterReq>(r, kHeciDefReadReq);
  if (!q) return nullptr;
  bool read = pmu_ReadRegisters(q->first, q->data, q->count);
  if (!read) din3_0GeneralDefense(DIN3_NO_BLOCKING, kHeciDefReadReq);
  // Each requester waits on its own mutex, so the outcome is its own
  // until it takes that mutex again.
  g_read_ok[q->mutex].store(read, std::memory_order_relaxed);
  // The outcome is stored before the mutex is given back, as heci_TryReadReq looks it up as soon
  // as its wait ends.
  RtkSemProduce(q->mutex);
  return nullptr;
}

const RtkTransition* OnEnable(RtkReceived* r) {
  auto* q = Request<HeciSourceReq>(r, kHeciDefEnableMask);
  if (!q) return nullptr;
  // The status is read while the requested sources are still masked. Their bits are then removed
  // from it, so an interrupt noted before the enable doesn't run their handlers; the other bits
  // read go to DispatchPmu.
  uint32_t status = ReadStatus(kHeciDefEnableStatus);
  for (int k = 0; k < 3; ++k) {
    // Splits the mask by register: 0x0375 gives 0x75 for register 15 and 0x03 for 16, so a fully
    // masked copy becomes 0x8A and 0xFC. The request has 16 bits, so register 17 gets 0 and
    // sources 16..23 keep their state.
    uint8_t bits = static_cast<uint8_t>(uint32_t{q->mask} >> (8 * k));
    g_mask[k] = static_cast<uint8_t>(g_mask[k] & ~bits);
    status &= ~(uint32_t{bits} << (8 * k));
  }
  if (!WriteMask()) din3_0GeneralDefense(DIN3_NO_BLOCKING, kHeciDefEnableMask);
  // Handlers run before the client is released, so they must not wait for a request to HECI: this
  // same task would have to serve it.
  DispatchPmu(status);
  RtkSemProduce(q->mutex);
  return nullptr;
}

const RtkTransition* OnDisable(RtkReceived* r) {
  auto* q = Request<HeciSourceReq>(r, kHeciDefDisableMask);
  if (!q) return nullptr;
  // Sets bits where OnEnable clears them. Once the copy has them, OnEvent ignores these sources
  // even if the register write fails.
  for (int k = 0; k < 3; ++k) g_mask[k] = static_cast<uint8_t>(g_mask[k] | uint32_t{q->mask} >> (8 * k));
  if (!WriteMask()) din3_0GeneralDefense(DIN3_NO_BLOCKING, kHeciDefDisableMask);
  RtkSemProduce(q->mutex);
  return nullptr;
}

// Reads, changes and writes the register within one request, so no other request to HECI can come
// in between and lose a bit.
const RtkTransition* OnModifyBit(RtkReceived* r) {
  auto* q = Request<HeciModifyBitReq>(r, kHeciDefModifyRead);
  if (!q) return nullptr;
  uint8_t reg = static_cast<uint8_t>(q->reg);
  uint8_t bits = static_cast<uint8_t>(q->bits);
  uint8_t v = 0;
  if (!pmu_ReadRegisters(reg, &v, 1)) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kHeciDefModifyRead);
  } else {
    // With 0x05 in the register, setting 0x02 writes 0x07 and clearing 0x04 writes 0x01. After a
    // failed read nothing is written, since v would not hold the register's other bits.
    v = q->operation == kHeciModifySet ? static_cast<uint8_t>(v | bits) : static_cast<uint8_t>(v & ~bits);
    if (!pmu_WriteRegisters(reg, &v, 1)) din3_0GeneralDefense(DIN3_NO_BLOCKING, kHeciDefModifyWrite);
  }
  RtkSemProduce(q->mutex);
  return nullptr;
}

const RtkTransition* OnEvent(RtkReceived* r) {
  uint16_t bits = r->event_bits();
  if (bits & (1u << kHeciEventPmu)) {
    // Masked sources can still show in the status registers, so they are removed here before
    // dispatch.
    DispatchPmu(ReadStatus(kHeciDefEventStatus) & ~MaskWord());
  } else if (bits & (1u << kHeciEventGpio)) {
    // This read also lets GPIOInt_IST go on: gpio_ReadInterruptStatus counts it, and the thread
    // waits for that count to change before it posts again.
    uint32_t lines = gpio_ReadInterruptStatus();
    if (lines == 0) din3_0GeneralDefense(DIN3_NO_BLOCKING, kHeciDefEventNoLines);
    DispatchGpio(lines);
  } else {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kHeciDefEventNoBits);
  }
  return nullptr;
}

const RtkTransition* OnOther(RtkReceived*) {
  din3_0GeneralDefense(DIN3_NO_BLOCKING, kHeciDefUnexpected);
  return nullptr;
}

// ---- Clients -----------------------------------------------------------------

template <typename Req>
Req* NewRequest() {
  return static_cast<Req*>(RtkGetMemory(sizeof(Req)));
}

void Send(uint8_t sender, RtkMessageId id, void* block, uint8_t mutex) {
  Rtk05_2SendMsgToProcess(RtkAddress(0, sender), RtkAddress(0, PID_HECI), id, block);
  // Blocks until the row gives the mutex back. It must therefore be taken on entry, or the wait
  // ends at once and the requester's buffer may go out of use while HECI still needs it.
  RtkSemConsume(mutex);
}

// HECI works directly on data through the pointer, which stays valid because Send returns only
// after the work. False means that no request was sent and nothing was waited for.
bool RegisterReq(RtkMessageId id, uint8_t mutex, uint8_t sender, uint8_t first, uint8_t* data, uint8_t count) {
  auto* q = NewRequest<HeciRegisterReq>();
  if (!q) return false;
  q->data = data;
  q->first = first;
  q->count = count;
  q->mutex = mutex;
  Send(sender, id, q, mutex);
  return true;
}

void SourceReq(RtkMessageId id, uint8_t mutex, uint8_t sender, uint16_t mask) {
  auto* q = NewRequest<HeciSourceReq>();
  if (!q) return;
  q->mask = mask;
  q->mutex = mutex;
  Send(sender, id, q, mutex);
}

bool Masked(int source) { return (MaskWord() >> source) & 1u; }

}  // namespace

const RtkTransition s_heci_State[] = {
    RtkRow(HECI_WRITE_REQ, OnWrite, nullptr),
    RtkRow(HECI_READ_REQ, OnRead, nullptr),
    RtkRow(HECI_ENABLE_REQ, OnEnable, nullptr),
    RtkRow(HECI_DISABLE_REQ, OnDisable, nullptr),
    RtkRow(HECI_MODIFY_BIT_REQ, OnModifyBit, nullptr),
    RtkRow(kRtkIdEvent, OnEvent, nullptr),
    RtkDefaultRow(OnOther, nullptr),
};

extern "C" {

void heci_WriteReq(uint8_t mutex, uint8_t sender, uint8_t first, uint8_t* data, uint8_t count) {
  RegisterReq(HECI_WRITE_REQ, mutex, sender, first, data, count);
}

void heci_ReadReq(uint8_t mutex, uint8_t sender, uint8_t first, uint8_t* data, uint8_t count) {
  RegisterReq(HECI_READ_REQ, mutex, sender, first, data, count);
}

int heci_TryReadReq(uint8_t mutex, uint8_t sender, uint8_t first, uint8_t* data, uint8_t count) {
  // HECI fills this copy rather than the caller's buffer, which is what keeps data unchanged after
  // a failed read.
  uint8_t copy[plat::devices::kPmuMaxRead] = {};
  if (count == 0 || count > plat::devices::kPmuMaxRead) {
    heci_ReadReq(mutex, sender, first, data, count);  // HECI reports it
    return -1;
  }
  if (!RegisterReq(HECI_READ_REQ, mutex, sender, first, copy, count)) return -1;
  // Send has already waited, so this is the outcome of the read just requested, provided that no
  // other requester shares the mutex.
  if (!g_read_ok[mutex].load(std::memory_order_relaxed)) return -1;
  std::memcpy(data, copy, count);
  return 0;
}

void heci_EnableReq(uint8_t mutex, uint8_t sender, uint16_t mask) {
  SourceReq(HECI_ENABLE_REQ, mutex, sender, mask);
}

void heci_DisableReq(uint8_t mutex, uint8_t sender, uint16_t mask) {
  SourceReq(HECI_DISABLE_REQ, mutex, sender, mask);
}

void heci_ModifyBitReq(uint8_t mutex, uint8_t sender, uint16_t reg, uint16_t bits, uint8_t operation) {
  auto* q = NewRequest<HeciModifyBitReq>();
  if (!q) return;
  q->reg = reg;
  q->bits = bits;
  q->mutex = mutex;
  q->operation = operation;
  Send(sender, HECI_MODIFY_BIT_REQ, q, mutex);
}

int pmu_IsStatusBit1Set(void) {
  // Starts at 0 so that a request which can't be sent reports the bit as clear.
  uint8_t v = 0;
  heci_ReadReq(kStatusBitsMutex, PID_CYC, kPmuRegStatusBits, &v, 1);
  return (v >> 1) & 1;
}

int pmu_IsStatusBit2Set(void) {
  uint8_t v = 0;
  heci_ReadReq(kStatusBitsMutex, PID_CYC, kPmuRegStatusBits, &v, 1);
  return (v >> 2) & 1;
}

void heci_Start(uint8_t mutex, uint8_t sender) {
  uint8_t all[3] = {0xff, 0xff, 0xff};
  // Goes through HECI and waits for it, so HECI's task must be running. The PMU sources are masked
  // before the GPIO thread starts to post events.
  heci_WriteReq(mutex, sender, kPmuRegMask, all, 3);
  for (auto& m : g_mask) m = 0xff;
  gpio_StartInterruptThread();
}

// Swaps the handler with the source disabled, so no interrupt is dispatched to a half-changed
// slot. Source 10, for example, uses bit 0x0400 and slot 2, and a refused hook reports 0x2e001200.
void pmu_HookInterrupt(uint8_t source, uint8_t mutex, uint8_t sender, HeciInterruptHandler handler) {
  if (!IsHook(source)) return;
  const uint16_t bit = static_cast<uint16_t>(1u << source);
  // Remembered so that a source which was masked before stays masked afterwards.
  const bool was_enabled = !Masked(source);
  if (was_enabled) heci_DisableReq(mutex, sender, bit);
  HookSlot& slot = g_hooks[source - kHookFirst];
  // One level of saving: a second hook is refused, as it would overwrite the handler that
  // pmu_UnhookInterrupt has to put back.
  if (slot.saved.load() == nullptr) {
    slot.saved = slot.current.load();
    slot.current = handler;
  } else {
    din3_0GeneralDefense(DIN3_BLOCKING, kHeciDefHook + (uint32_t{source} - kHookFirst) * 0x100);
  }
  if (was_enabled) heci_EnableReq(mutex, sender, bit);
}

void pmu_UnhookInterrupt(uint8_t source, uint8_t mutex, uint8_t sender) {
  if (!IsHook(source)) return;
  const uint16_t bit = static_cast<uint16_t>(1u << source);
  const bool was_enabled = !Masked(source);
  if (was_enabled) heci_DisableReq(mutex, sender, bit);
  HookSlot& slot = g_hooks[source - kHookFirst];
  if (HeciInterruptHandler saved = slot.saved.load()) {
    slot.current = saved;
    // Clearing saved frees the slot for the next hook. Without it the next pmu_HookInterrupt would
    // be refused.
    slot.saved = nullptr;
  } else {
    din3_0GeneralDefense(DIN3_BLOCKING, kHeciDefUnhook + (uint32_t{source} - kHookFirst) * 0x100);
  }
  if (was_enabled) heci_EnableReq(mutex, sender, bit);
}

}  // extern "C"

bool heci_SetPmuHandler(uint8_t source, HeciInterruptHandler handler) {
  if (source >= kHeciPmuSources) return false;
  if (IsHook(source)) {
    // Replaces current and leaves saved alone. While a hook is installed this displaces the
    // hooking handler, and a later unhook still brings back the saved one.
    g_hooks[source - kHookFirst].current = handler;
  } else {
    g_pmu[source] = handler;
  }
  return true;
}

bool heci_SetGpioHandler(uint8_t line, HeciInterruptHandler handler) {
  if (line >= kHeciGpioLines) return false;
  g_gpio_table[line] = handler;
  return true;
}

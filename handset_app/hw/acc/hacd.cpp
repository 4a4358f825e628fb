/*
 * Turns power and headset interrupts into debounced accessory states and reports the changes to
 * PID_ENV. The interrupt handlers store the newest reading in g under g_mu and start a timer. When
 * it expires, hacd_Handle checks the reading and the process sends itself a message, which moves
 * g.state and runs the plug-in or plug-out action. hacd_CreateProcess must run first because it
 * clears g; hacd_Start then picks up what is already connected. Line reads, timers and messages go
 * through a replaceable HacdPort, and g_status is atomic so that it can be read without the lock.
 */
#include "handset_app/hw/acc/hacd.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "handset_app/din/din3_defense.h"
#include "handset_app/hw/heci/heci.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk_timer.h"

namespace {

// The lock covers the flags, the line level and the debounce marker. The state is moved by
// hacd_Handle without the lock, so calls to hacd_Handle must come from one task.
struct Hacd {
  HacdState state;
  uint8_t flags;       // connector flags, written by the interrupt handler
  // Flags last passed to SendFlags; a debounce that ends on the same value sends nothing.
  uint8_t flags_sent;
  uint8_t line30;      // last level of the headset line
  // True from the first power interrupt until its timer expires, so a burst of interrupts shares
  // one timer.
  bool flags_debounce;
};

Hacd g{};
constexpr uint8_t kPowerPlugSource = 8;
constexpr uint8_t kPowerUnplugSource = 9;
constexpr uint8_t kHeadsetSourceA = 12;
constexpr uint8_t kHeadsetSourceB = 13;
std::atomic<uint8_t> g_status{0};
// The mutex is not recursive and several port functions are called while it is held, so a port
// must not call an interrupt handler or deliver a timer expiry from inside them.
std::mutex g_mu;  // the handler's fields, shared between HECI's and HACD's tasks

// ---- Default port: the PMU and GPIO line functions and the kernel ---------

int ReadPowerRegister(uint8_t* value) { return pmu_ReadRegister(kHacdPowerRegister, value); }
int ReadLine(uint8_t line) { return gpio_ReadLine(line) ? 1 : 0; }
void KernelStart(uint32_t id, uint8_t task, uint32_t ticks) { RtkStartTimer(id, task, ticks, 1); }
void KernelStop(uint32_t id) { RtkStopTimer(id); }
void KernelSend(uint8_t pid, RtkMessageId id, const void* params, uint16_t length) {
  // Header and parameters share one block. When no block can be had, the message is dropped
  // without a report.
  auto* m = static_cast<RtkMessage*>(RtkGetMemory(static_cast<uint16_t>(sizeof(RtkMessage) + length)));
  if (!m) return;
  if (length) std::memcpy(RtkParams(m), params, length);
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_HACD), RtkAddress(0, pid), id, m);
}
constexpr HacdPort kDefaultPort = {ReadPowerRegister, ReadLine, KernelStart, KernelStop, KernelSend};
std::atomic<const HacdPort*> g_port{&kDefaultPort};
const HacdPort& Port() { return *g_port.load(); }

RtkTimerId OwnTimer(RtkMessageId id) { return RtkMakeTimerId(0, PID_HACD, id); }
void StartOwn(RtkMessageId id) { Port().start_timer(OwnTimer(id), kRtkProcessTask[PID_HACD], kHacdDebounceTicks); }

void SetStatus(uint8_t bits) { g_status.fetch_or(bits); }
// The complement is computed as an int, so the cast cuts it back to the byte; the atomic AND
// leaves bits changed by another task intact.
void ClearStatus(uint8_t bits) { g_status.fetch_and(static_cast<uint8_t>(~bits)); }

void SendSelf(RtkMessageId id) { Port().send(PID_HACD, id, nullptr, 0); }
void SendFlags(uint8_t flags) { Port().send(PID_HACD, HACD_CONNECTOR_FLAGS_IND, &flags, sizeof flags); }
void SendKind(RtkMessageId id, uint32_t kind) { Port().send(PID_ENV, id, &kind, sizeof kind); }

// Updates the connector flags from register 4; false when it was not read.
bool UpdateFlagsLocked() {
  uint8_t reg = 0;
  if (Port().read_power_register(&reg) != 0) return false;  // no stale byte
  if (reg & kHacdNoPowerBit) {
    // Losing power takes the kind bit with it: flags 0x09 become 0x01 here and 0x00 on the next
    // line.
    if ((g.flags & kHacdFlagsKind32) == kHacdFlagsKind32) g.flags &= static_cast<uint8_t>(~kHacdFlagKind32);
    g.flags &= static_cast<uint8_t>(~kHacdFlagPower);
  } else {
    g.flags |= kHacdFlagPower;
    if (Port().read_line(kHacdKindLine) == 0) g.flags |= kHacdFlagKind32;
  }
  return true;
}

// ---- Row actions ----------------------------------------------------------

void HeadsetIn() {
  // The timer is started for CYC's task, not this one, and HeadsetOut stops it by the same id.
  Port().start_timer(CYC_EARJACK_KEY_CHECK_TIMER, kRtkProcessTask[PID_CYC], kHacdEarjackCheckTicks);
  SendKind(HACD_PLUG_IN_IND, kHacdKindHeadset);
  SetStatus(kHacdStatusHeadset);
}
void HeadsetOut() {
  Port().stop_timer(CYC_EARJACK_KEY_CHECK_TIMER);
  SendKind(HACD_PLUG_OUT_IND, kHacdKindHeadset);
  ClearStatus(kHacdStatusHeadset);
}
void ChargerIn() {
  SendKind(HACD_PLUG_IN_IND, kHacdKindCharger);
  SetStatus(kHacdStatusCharger);
}
void ChargerOut() {
  SendKind(HACD_PLUG_OUT_IND, kHacdKindCharger);
  ClearStatus(kHacdStatusCharger);
}
void Kind32In() {
  if (Port().read_line(kHacdKindLine) != 1) SendKind(HACD_PLUG_IN_IND, kHacdKind32);
  SetStatus(kHacdStatusKind32);
}
void Kind32Out() {
  SendKind(HACD_PLUG_OUT_IND, kHacdKind32);
  ClearStatus(kHacdStatusKind32);
}
void CarkitOut() {
  SendKind(HACD_PLUG_OUT_IND, kHacdKindCarkit);
  ClearStatus(kHacdStatusCarkit);
}

// ---- Shared list ----------------------------------------------------------

void OnConnectorDebounce() {
  std::lock_guard<std::mutex> lk(g_mu);
  g.flags_debounce = false;
  // The flags can change and change back within the debounce time, for example 0x01, 0x00, 0x01.
  // The net result is no change, so a defence is recorded and no message goes out.
  if (g.flags == g.flags_sent) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kHacdDefFlagsUnchanged);
    return;
  }
  SendFlags(g.flags);
  g.flags_sent = g.flags;
}

void OnHeadsetDebounce() {
  // The interrupt handler left the level it saw in line30. Only a line that still shows that level
  // after the debounce time counts as settled.
  int level = Port().read_line(kHacdHeadsetLine);
  std::lock_guard<std::mutex> lk(g_mu);
  if (level < 0 || level != g.line30) return;  // bounced, or unread: the next edge checks again
  level = Port().read_line(kHacdHeadsetLine);
  if (level < 0) return;
  g.line30 = static_cast<uint8_t>(level);
  // Level 0 means plugged in, so it sends the OFF message and sets the status bit. The bit changes
  // here, before the message is handled, so hacd_IsHeadsetPlugged can be ahead of g.state for a
  // moment.
  if (level) {
    SendSelf(HARI_HACD_RECO2_ON_IND);
    ClearStatus(kHacdStatusHeadset);
  } else {
    SendSelf(HARI_HACD_RECO2_OFF_IND);
    SetStatus(kHacdStatusHeadset);
  }
}

// Gives the state number added to the defence code. These numbers differ from the enum values, and
// states without a number of their own report 0.
uint8_t StateIndex(HacdState s) {
  switch (s) {
    case kHacdIdle: return 1;
    case kHacdHeadset: return 2;
    case kHacdHeadsetCharger: return 5;
    case kHacdCharger: return 6;
    case kHacdKind32State: return 12;
    case kHacdHeadsetKind32: return 13;
    default: return 0;
  }
}

// Shared end for input that no state row takes: listed messages are dropped quietly, the rest
// record two defences, one for the state and one for what arrived.
void Unexpected(RtkMessageId id, bool timer, uint32_t timer_id) {
  static constexpr RtkMessageId kIgnored[] = {HARI_HACD_RECO1_OFF_IND,  HARI_HACD_RECO1_ON_IND,
                                              HARI_HACD_RECO2_OFF_IND,  HARI_HACD_RECO2_ON_IND,
                                              HARI_HACD_POWERED_ON_IND, HARI_HACD_POWERED_OFF_IND,
                                              HACD_IGNORED_IND};
  // The quiet list applies to messages only; an unclaimed timer is reported even if its id appears
  // there.
  if (!timer) {
    for (RtkMessageId i : kIgnored) {
      if (i == id) return;
    }
  }
  uint32_t what = 0;
  if (timer) {
    what = 255;
    static constexpr uint32_t kNamed[] = {HACD_LONG_REMOTE_PRESSED_TIMER, HACD_SHORTCUT_RECO2RTS_TIMER,
                                          HACD_POWERED_TIMEOUT_TIMER, HACD_SMART_DETECTION_TIMER};
    for (uint32_t k = 0; k < 4; ++k) {
      // Only the low 24 bits are compared, so a difference in the top byte of the timer id does
      // not matter. The second entry has k = 1 and gives 244, and a timer not in the table keeps
      // 255.
      if ((kNamed[k] & 0xFFFFFF) == (timer_id & 0xFFFFFF)) what = 243 + k;
    }
  }
  din3_0GeneralDefense(DIN3_NO_BLOCKING, kHacdDefUnexpectedState + StateIndex(g.state));
  din3_0GeneralDefense(DIN3_NO_BLOCKING, kHacdDefUnexpectedWhat + what);
}

void Fixme(const char* name) { std::printf("FIXME: %s\n", name); }

// The flags row of a state; false when the state has none.
bool OnFlags(uint8_t flags) {
  switch (g.state) {
    case kHacdIdle:
      if (flags == kHacdFlagsCharger) {
        ChargerIn();
        g.state = kHacdCharger;
      } else if (flags == kHacdFlagsKind32) {
        // A charger still marked in the status byte is reported as unplugged first, so ENV sees
        // the old accessory leave before the new one arrives.
        if (g_status.load() & kHacdStatusCharger) ChargerOut();
        Kind32In();
        g.state = kHacdKind32State;
      } else {
        din3_0GeneralDefense(DIN3_NO_BLOCKING, kHacdDefIdleFlags);
      }
      return true;
    case kHacdHeadset:
      if (flags == kHacdFlagsCharger) {
        ChargerIn();
        g.state = kHacdHeadsetCharger;
      } else {
        din3_0GeneralDefense(DIN3_NO_BLOCKING, kHacdDefHeadsetFlags);
      }
      return true;
    case kHacdHeadsetCharger:
    case kHacdCharger:
    case kHacdKind32State:
    case kHacdHeadsetKind32:
    case kHacdHeadsetCarkit: {
      struct Out {
        void (*action)();
        HacdState next;
        uint32_t defence;
      };
      // The row order must match the index chain below. Each row holds the unplug action, the
      // state left behind and the defence for flags other than 0.
      static constexpr Out kOut[] = {
          {ChargerOut, kHacdHeadset, kHacdDefHeadsetChargerFlags}, {ChargerOut, kHacdIdle, kHacdDefChargerFlags},
          {Kind32Out, kHacdIdle, kHacdDefKind32Flags},           {Kind32Out, kHacdHeadset, kHacdDefHeadsetKind32Flags},
          {CarkitOut, kHacdHeadset, kHacdDefHeadsetCarkitFlags}};
      const Out& o = kOut[g.state == kHacdHeadsetCharger ? 0
                          : g.state == kHacdCharger      ? 1
                          : g.state == kHacdKind32State  ? 2
                          : g.state == kHacdHeadsetKind32 ? 3
                                                          : 4];
      // These states are left only through flags 0. Going from 0x01 straight to 0x09 in
      // kHacdCharger records kHacdDefChargerFlags and keeps the state.
      if (flags == 0) {
        o.action();
        g.state = o.next;
      } else {
        din3_0GeneralDefense(DIN3_NO_BLOCKING, o.defence);
      }
      return true;
    }
    case kHacdCarkit: Fixme("hacd1_65CarkitStateTreat"); return true;
    case kHacdHeadsetData: Fixme("hacd1_58HeadsetDataStateTreat"); return true;
    case kHacdData: Fixme("hacd1_61DataStateTreat"); return true;
    case kHacdHeadsetDataCharger: Fixme("hacd1_59HeadsetDataChargerStateTreat"); return true;
    case kHacdDataCharger: Fixme("hacd1_62DataChargerStateTreat"); return true;
  }
  // Every enumerator has a case above, so this is reached only by a value outside the enum.
  return false;
}

// Headset rows: the pair each state moves between.
bool OnHeadsetLine(bool plugged) {
  struct Pair {
    HacdState out, in;
  };
  // Each pair differs only in the headset, so plugging it in or out keeps the other accessory:
  // kHacdCharger becomes kHacdHeadsetCharger and returns to kHacdCharger.
  static constexpr Pair kPairs[] = {{kHacdIdle, kHacdHeadset},
                                    {kHacdCharger, kHacdHeadsetCharger},
                                    {kHacdKind32State, kHacdHeadsetKind32},
                                    {kHacdCarkit, kHacdHeadsetCarkit},
                                    {kHacdData, kHacdHeadsetData},
                                    {kHacdDataCharger, kHacdHeadsetDataCharger}};
  for (const Pair& p : kPairs) {
    if (plugged && g.state == p.out) {
      HeadsetIn();
      g.state = p.in;
      return true;
    }
    if (!plugged && g.state == p.in) {
      HeadsetOut();
      g.state = p.out;
      return true;
    }
  }
  // A repeated report ends here. A second plug-in in kHacdHeadset matches no pair, so no action
  // runs twice.
  return false;
}

}  // namespace

// Stores the pointer, not a copy, so the port must stay valid while in use. Set it before
// hacd_CreateProcess, which looks at it to decide what to register.
void hacd_SetPort(const HacdPort* port) { g_port.store(port ? port : &kDefaultPort); }

void hacd_CreateProcess(void) {
  {
    std::lock_guard<std::mutex> lk(g_mu);
    g = Hacd{};
    // Level 1 means no headset, so the cleared value 0 would stand for a plugged one.
    g.line30 = 1;
  }
  g_status.store(0);
  // With another port in place nothing is registered with the kernel or HECI, and its owner has to
  // call the interrupt functions and hacd_Handle itself.
  if (g_port.load() == &kDefaultPort) {
    uint8_t instance;
    Rtk05_3CreateProcessInstance(PID_HACD, &instance);
    for (uint8_t source : {kPowerPlugSource, kPowerUnplugSource}) heci_SetPmuHandler(source, hacd_OnPowerInterrupt);
    for (uint8_t source : {kHeadsetSourceA, kHeadsetSourceB}) heci_SetPmuHandler(source, hacd_OnHeadsetInterrupt);
    heci_SetGpioHandler(kHacdHeadsetLine, hacd_OnHeadsetInterrupt);
  }
}

// Takes the first readings without debouncing, since something connected before start-up may never
// cause an interrupt.
void hacd_Start(void) {
  std::lock_guard<std::mutex> lk(g_mu);
  uint8_t reg = 0;
  if (Port().read_power_register(&reg) == 0 && !(reg & kHacdNoPowerBit)) {
    g.flags |= kHacdFlagPower;
    if (Port().read_line(kHacdKindLine) == 0) g.flags |= kHacdFlagKind32;
  }
  int level = Port().read_line(kHacdHeadsetLine);
  if (level >= 0) {
    g.line30 = static_cast<uint8_t>(level);
    // The headset message goes out before the flags. With a headset and a charger present, the
    // state goes from kHacdIdle to kHacdHeadset and then to kHacdHeadsetCharger.
    if (level == 0) {
      SendSelf(HARI_HACD_RECO2_OFF_IND);
      SetStatus(kHacdStatusHeadset);
    }
  }
  if (g.flags != 0) {
    SendFlags(g.flags);
    // Recording the sent flags lets the first debounce compare against what was reported here.
    g.flags_sent = g.flags;
  }
}

void hacd_OnPowerInterrupt(uint8_t) {
  std::lock_guard<std::mutex> lk(g_mu);
  if (!UpdateFlagsLocked()) return;
  // The flags were already refreshed above, so the running timer will report the newest value even
  // though no new one is started.
  if (g.flags_debounce) return;
  g.flags_debounce = true;
  StartOwn(HACD_CONNECTOR_DEBOUNCE_TIMER);
}

void hacd_OnHeadsetInterrupt(uint8_t) {
  int level = Port().read_line(kHacdHeadsetLine);
  if (level < 0) return;  // nothing read, nothing to debounce
  std::lock_guard<std::mutex> lk(g_mu);
  // Each edge overwrites the level and starts the timer again, so the expiry is judged against the
  // last edge.
  g.line30 = level ? 1 : 0;
  StartOwn(HACD_HEADSET_DEBOUNCE_TIMER);
}

uint8_t hacd_IsHeadsetPlugged(void) { return (g_status.load() & kHacdStatusHeadset) ? 1 : 0; }
uint8_t hacd_Status(void) { return g_status.load(); }

// Routes one input and returns the state after it. A flags message without a parameter byte fails
// the length test and goes to Unexpected.
HacdState hacd_Handle(RtkMessageId id, bool timer, uint32_t timer_id, const uint8_t* params, uint16_t length) {
  if (timer && id == HACD_CONNECTOR_DEBOUNCE_TIMER) {
    OnConnectorDebounce();
  } else if (timer && id == HACD_HEADSET_DEBOUNCE_TIMER) {
    OnHeadsetDebounce();
  } else if (!timer && id == HACD_CONNECTOR_FLAGS_IND && params && length >= 1) {
    if (!OnFlags(params[0])) Unexpected(id, timer, timer_id);
  } else if (!timer && (id == HARI_HACD_RECO2_OFF_IND || id == HARI_HACD_RECO2_ON_IND)) {
    OnHeadsetLine(id == HARI_HACD_RECO2_OFF_IND);  // no row: ignored by the shared list
  } else {
    Unexpected(id, timer, timer_id);
  }
  return g.state;
}

HacdState hacd_CurrentState() { return g.state; }

namespace {

const RtkTransition* OnReceived(RtkReceived* r);

}  // namespace

// The kernel sees a single state with one default row; the real states live in g.state.
const RtkTransition s_hacd_IdleState[] = {RtkDefaultRow(OnReceived, nullptr)};

namespace {

const RtkTransition* OnReceived(RtkReceived* r) {
  if (r->kind == kRtkReceivedTimer) {
    hacd_Handle(RtkTimerMessage(r->timer_id()), true, r->timer_id(), nullptr, 0);
  } else if (r->kind == kRtkReceivedMessage && r->message) {
    const RtkMessage* m = r->message;
    // A length no greater than the header gives 0 instead of wrapping to a large unsigned count.
    uint16_t n = m->length > sizeof(RtkMessage) ? static_cast<uint16_t>(m->length - sizeof(RtkMessage)) : 0;
    hacd_Handle(m->op, false, 0, RtkParams(m), n);
  } else {
    hacd_Handle(kRtkIdEvent, false, 0, nullptr, 0);
  }
  // Null because no kernel transition is asked for; hacd_Handle has already moved g.state.
  return nullptr;
}

}  // namespace

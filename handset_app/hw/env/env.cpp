/*
 * Runs the handset from power-on to power-off as a table-driven state machine. The init rows form
 * a chain in which one handler sends a request and the matching confirmation drives the next,
 * until BatteryStarted moves to the switched-on state. Plug messages then move it between the on
 * and on-charger states. A switch-off passes through PowerKey or LowVoltage, SwitchOffRequest and
 * the flash writer's confirmation to hen_PowerOff, with timers covering missing answers. The
 * handlers share the record g, and its flags and accessory set are mirrored in atomics for the
 * getters at the end.
 */
#include "handset_app/hw/env/env.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "handset_app/din/din3_defense.h"
#include "handset_app/din/watchdog.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue.h"
#include "handset_app/eep/messages/fmm_messages.h"
#include "handset_app/hw/acc/hacd.h"
#include "handset_app/hw/clk/clk_process.h"
#include "handset_app/hw/cyc/cyc.h"
#include "handset_app/hw/dpw_sleep.h"
#include "handset_app/hw/env/env_common.h"
#include "handset_app/hw/env/env_line_test.h"
#include "handset_app/hw/heci/heci.h"
#include "handset_app/hw/hw_start.h"
#include "handset_app/hw/kbd/kbd.h"
#include "handset_app/hw/sim/dsmc.h"
#include "handset_app/hw/sim/hsmc.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/neighbours/neighbour_services.h"
#include "handset_app/rtk/rtk_timer.h"
#include "handset_app/trace/trace.h"
#include "platform/board/clock.h"
#include "platform/os/os.h"

namespace {

using namespace hen_detail;

// The message of a named timer.
constexpr RtkMessageId Msg(RtkTimerId id) { return RtkTimerMessage(id); }

constexpr uint32_t kOnkeyTicksAtStart = 256, kOnkeyTicksAtSwitchOff = 384;
constexpr uint32_t kHardTicks = 7680, kSwitchOffTicks = 7680;
constexpr uint32_t kRadioOffTicks = 9, kPowerLossTicks = 39;
constexpr uint8_t kSwitchOffTraceId = 33;
constexpr uint32_t kKeypadGpioLine = 30;

// Settings section masks of the flash writer's load requests.
constexpr uint32_t kSettingsHi = 0, kSettingsLo = 0x00008000;
// Together with the settings mask this covers the low word exactly once: 0xFFFF7FFF is all bits
// but 15, and 0x00008000 is bit 15. SectionsLoaded relies on the two requests having different
// masks to tell their confirmations apart.
constexpr uint32_t kOthersHi = 31, kOthersLo = 0xFFFF7FFF;

constexpr uint8_t kStartModeCharged = 0x20;


struct Env {
  uint8_t flags = 0;
  uint32_t accessories = 0;
  uint8_t switch_off = 0;
  // 1 while ENV_ONKEY_TIMER runs. PowerKey does not begin a switch-off as long as it is set.
  uint8_t onkey_timer = 0;
  // 0 until the first battery status of a run has started the SIM; InitOn clears it again.
  uint8_t first_status = 0;
  uint8_t remote = 0;
  // Set when a plug-in took the 0x2000 sleep vote instead of starting a charge; PlugOut uses it to
  // know that the vote must be given back.
  uint8_t crtp_active = 0;
  uint8_t start_mode = 0;
  uint8_t levels[4][6] = {};
};
Env g;
// Copies of g.flags and g.accessories for hen_EnvFlags and hen_AccessorySet. Change the originals
// through SetFlags, AddAccessories and RemoveAccessories, or the copies go stale.
std::atomic<uint8_t> g_flags{0};
std::atomic<uint32_t> g_accessories{0};

void Defence(uint32_t code) { din3_0GeneralDefense(DIN3_NO_BLOCKING, code); }

// A message of `size` bytes (at least the header and `bytes`) with
// `bytes` from byte 8 and zeros after them.
void SendAs(uint8_t from, uint8_t to, RtkMessageId id, std::initializer_list<uint8_t> bytes, uint16_t size = 0) {
  // A size too small for the header and the bytes, including the default 0, is raised to fit. A
  // larger one leaves zeros at the end: BatteryStatus passes 6 bytes and size 16, so bytes 14 and
  // 15 stay 0.
  const uint16_t need = static_cast<uint16_t>(sizeof(RtkMessage) + bytes.size());
  if (size < need) size = need;
  auto* m = static_cast<RtkMessage*>(RtkGetMemory(size));
  // Without memory the message is dropped and the caller is not told; a step that waits for an
  // answer to it then gets none.
  if (m == nullptr) return;
  std::memset(RtkParams(m), 0, size - sizeof(RtkMessage));
  if (bytes.size() != 0) std::memcpy(RtkParams(m), bytes.begin(), bytes.size());
  Rtk05_2SendMsgToProcess(RtkAddress(0, from), RtkAddress(0, to), id, m);
}
void Send(uint8_t to, RtkMessageId id, std::initializer_list<uint8_t> bytes = {}, uint16_t size = 0) {
  SendAs(PID_ENV, to, id, bytes, size);
}
void SendWord(uint8_t to, RtkMessageId id, uint32_t word) {
  auto* m = static_cast<RtkMessage*>(RtkGetMemory(sizeof(RtkMessage) + 4));
  if (m == nullptr) return;
  std::memcpy(RtkParams(m), &word, 4);
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_ENV), RtkAddress(0, to), id, m);
}

// Offsets count from the start of the message, header included, so 8 is the first parameter byte.
// A timer or a message too short for all four bytes gives 0. The word is copied bytewise, so it
// needs no alignment, and keeps the processor's byte order.
uint32_t ParamWord(const RtkReceived* r, unsigned at) {
  uint32_t w = 0;
  if (r->kind == kRtkReceivedMessage && r->message->length >= at + 4) {
    std::memcpy(&w, reinterpret_cast<const uint8_t*>(r->message) + at, 4);
  }
  return w;
}

// ---- Settings ---------------------------------------------------------------

uint8_t SectionByte(uint8_t section, unsigned at) {
  uint16_t offset = 0, size = 0;
  const BlockName id = static_cast<BlockName>(section << 8);
  // A section that is not found, or an offset past its end, reads as 0, so callers get the
  // behaviour of a zero setting and not an error.
  if (!eep::LocateBlock(id, &offset, &size) || at >= size) return 0;
  const uint8_t* p = hfd2_30ReadBlockNameInRamImage(id);
  return p == nullptr ? 0 : p[at];
}
// The level is the top three bits of the byte: 0x40 gives 2, 0x80 gives 4. Level 2 turns on the
// debug statistics, and level 4 is passed on to PID_EDP.
uint8_t AccessLevel() { return SectionByte(eep::HEE_SETUP_SECTION, 17) >> 5; }
uint8_t CrtpSetting() { return SectionByte(eep::HEE_SETTINGS_SECTION, 895); }

// Linear search by exact name. 0 stands for not found, which UnpackLevels checks before it reads
// the block.
BlockName BlockNamed(const char* name) {
  for (const auto& b : eep::kBlocks) {
    if (std::strcmp(b.name, name) == 0) return b.id;
  }
  return 0;
}

// Fills the tables behind hen_MelodyLevel. Each block begins with a big-endian word holding five
// 6-bit fields from the top down: bytes 04 10 00 00 give 0x04100000, so entries 1 and 2 are both 1
// and the rest 0. Entry 0 is set to 0, and a missing block leaves its row as it was.
void UnpackLevels() {
  static const char* const kNames[4] = {"HEE_MELLEVEL_BITFIELDS", "HEE_POWERMELLEVEL_BITFIELDS",
                                        "HEE_MELODYKEYVOL_BITFIELDS", "HEE_MELODYEARVOL_BITFIELDS"};
  for (int t = 0; t < 4; ++t) {
    const BlockName id = BlockNamed(kNames[t]);
    const uint8_t* p = id == 0 ? nullptr : hfd2_30ReadBlockNameInRamImage(id);
    if (p == nullptr) continue;
    const uint32_t word = uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
    g.levels[t][0] = 0;
    for (int n = 1; n <= 5; ++n) g.levels[t][n] = hen_LevelField(word, n);
  }
}

// ---- PMU through the register-access process --------------------------------

// Register 3 read back with `bits` set. When the read fails its other
// bits are unknown: the power-hold bit is then left alone, and a power off
// writes its bit by itself.
void SetControlBits(uint8_t bits) {
  uint8_t v = 0;
  if (heci_TryReadReq(kEnvHeciMutex, PID_ENV, kPmuControl, &v, 1) != 0) {
    if (bits & kPowerOffBit) WritePmu(kPmuControl, kPowerOffBit);
    return;
  }
  WritePmu(kPmuControl, static_cast<uint8_t>(v | bits));
}
void DisplayOff() {
  Display().lcd_Control(kLcdDisplay, 0);
  Display().lcd_Control(kLcdBacklight, 0);
  WritePmu(kPmuBacklight, 0);
}
// The status registers 0..2 are read (and so cleared), then the board
// switched off.
void SwitchBoardOff() {
  uint8_t status[3] = {};
  heci_ReadReq(kEnvHeciMutex, PID_ENV, 0, status, 3);
  SetControlBits(kPowerOffBit);
}

// A bit in both masks ends up cleared, because clear is applied last. From 0x20, set 0x80 and
// clear 0x60 give 0x80.
void SetFlags(uint8_t set, uint8_t clear) {
  g.flags = static_cast<uint8_t>((g.flags | set) & ~clear);
  g_flags = g.flags;
}

// ---- States -----------------------------------------------------------------

extern const RtkTransition s_env_OnState[];
extern const RtkTransition s_env_OnChargerState[];
extern const RtkTransition s_env_SwitchingOffState[];
extern const RtkTransition s_env_TatState[];
extern const RtkTransition s_env_SsittState[];

// The kernel knows a state by the address of its table, so the number is found by comparing
// pointers. A new state table needs a line here, or it reports as kEnvStateOther.
uint8_t StateNumber(const RtkTransition* s) {
  if (s == s_env_InitState) return kEnvStateInit;
  if (s == s_env_TatState) return kEnvStateTat;
  if (s == s_env_SsittState) return kEnvStateSsitt;
  if (s == s_env_OnState) return kEnvStateOn;
  if (s == s_env_OnChargerState) return kEnvStateOnCharger;
  if (s == s_env_SwitchingOffState) return kEnvStateSwitchingOff;
  return kEnvStateOther;
}

// Packs the module into the top byte, the state number into the next and the low 16 accessory bits
// into the rest. It follows a plug defence, so the trace also shows what was considered plugged in
// at that moment.
void StateDefence() {
  Defence(uint32_t{MODULE_ENV} << 24 | uint32_t{hen_GetEnvState()} << 16 | (g.accessories & 0xFFFF));
}

// ---- Accessories ------------------------------------------------------------

void AddAccessories(uint32_t bits) {
  // Bits already present are harmless in the set, but the indication to PID_SPP goes out again
  // with the bits passed in, not with the whole set.
  g.accessories |= bits;
  g_accessories = g.accessories;
  SendWord(PID_SPP, MOBI_ENV_PLUG_IN_IND, bits);
}
void RemoveAccessories(uint32_t bits) {
  g.accessories &= ~bits;
  g_accessories = g.accessories;
  SendWord(PID_SPP, MOBI_ENV_PLUG_OUT_IND, bits);
}
void SetOrgan(uint8_t organ) { Send(PID_HAU, MOBI_HAU_SET_DEFAULT_ORGAN_REQ, {organ}); }

// The charger bits of an accessory byte: 1, 0x10 or 5, or 0.
uint32_t ChargerBits(uint8_t low) {
  // The order of the tests decides mixed bytes: 0x11 gives 1, 0x15 gives 0x10 and 0x05 gives 5.
  // 0x04 alone gives 0, so it starts no charge.
  if ((low & 5) == 1) return 1;
  if (low & 0x10) return 0x10;
  if ((low & 5) == 5) return 5;
  return 0;
}

// 1 when charging was started.
int PlugIn(uint32_t w) {
  const uint8_t low = static_cast<uint8_t>(w);
  // Taken before the bits are changed, so that a car kit's 0x10 added in the first block is not
  // mistaken for a charger that was already there in the second.
  const uint32_t before = g.accessories;
  int result = 0;
  if (w & 0x12) {
    uint32_t bit = 0;
    uint8_t organ = 0;
    if (low & kEnvAccHeadset) {
      bit = kEnvAccHeadset;
      // The organ depends on what is already plugged in: a headset alone gives 5, a car kit alone
      // 12, and the second of the two to arrive gives 13.
      organ = (before & kEnvAccCarkit) ? 13 : 5;
    } else if (low & kEnvAccCarkit) {
      bit = kEnvAccCarkit;
      organ = (before & kEnvAccHeadset) ? 13 : 12;
    }
    if (bit != 0) {
      // A repeated plug-in is reported by two defences and keeps the organ as it is, yet is still
      // announced below.
      if (before & bit) {
        Defence(0x3CA10000u | bit);
        StateDefence();
      } else {
        SetOrgan(organ);
      }
      AddAccessories(bit);
    }
  }
  if (w & 0x15) {
    const uint32_t a = ChargerBits(low);
    if (a != 0) {
      if (before & 0x15) {
        Defence(0x3CA10000u | a);
        StateDefence();
      }
      // With this setting at 1 no charge is started and the result stays 0, so OnPlugIn remains in
      // the on state. The 0x2000 vote keeps the handset awake until PlugOut.
      if (CrtpSetting() == 1) {
        g.crtp_active = 1;
        dpw0_1SleepModeForbiden(0x2000);
      } else {
        const uint8_t on = (g.flags & kEnvFlagSwitchedOn) ? 1 : 0;
        // The first byte tells the battery process whether the handset is switched on, the second
        // is bit 0 of a setup byte.
        Send(PID_HBAT, MOBI_HBAT_START_CHARGE_REQ, {on, static_cast<uint8_t>(SectionByte(eep::HEE_SETUP_SECTION, 14) & 1)});
        AddAccessories(a);
        result = 1;
      }
    }
  }
  if (w & 0x24) {
    const uint32_t bit = (low & 1) ? 1 : (low & 4) ? 4 : (low & 0x20) ? 0x20 : 0;
    if (bit != 0) {
      AddAccessories(bit);
      // This accessory holds its own vote, 0x10000, given back in PlugOut, so it cannot cancel the
      // 0x2000 vote of the charger block.
      if (bit == 0x20) dpw0_1SleepModeForbiden(0x10000);
    }
  }
  return result;
}

// 1 when charging was stopped.
int PlugOut(uint32_t w) {
  const uint8_t low = static_cast<uint8_t>(w);
  int result = 0;
  if (w & 0x12) {
    const uint32_t present = g.accessories;
    if (present & w & 0x12) {
      const bool both = (present & kEnvAccHeadset) && (present & kEnvAccCarkit);
      // The organ follows what remains. With headset and car kit both in, removing the headset (w
      // = 2) selects 12 and removing the car kit (w = 0x10) selects 5; if just one was in, 2 is
      // selected.
      SetOrgan(!both ? 2 : (w & kEnvAccCarkit) ? 5 : 12);
    } else {
      Defence(0x3CA00000u | (w & 0x12));
      StateDefence();
    }
    // The car kit's bit is not taken out here: 0x10 is also a charger bit and is removed with the
    // discharge request below.
    if (low & kEnvAccHeadset) RemoveAccessories(kEnvAccHeadset);
  }
  if (low & 0x15) {
    const uint32_t a = ChargerBits(low);
    // A plug-in that took the sleep vote started no charge, so the vote is dropped and no
    // discharge request is sent. The result stays 0 and the state does not change.
    if (g.crtp_active) {
      dpw0_2SleepModeAllowed(0x2000);
      g.crtp_active = 0;
    } else if (a != 0 && (g.accessories & 0x15)) {
      Send(PID_HBAT, MOBI_HBAT_START_DISCHARGE_REQ);
      RemoveAccessories(a);
      result = 1;
    }
  }
  if (low & 0x24) {
    const uint32_t bit = ((low & 5) == 4) ? 4 : (low & 0x20) ? 0x20 : 0;
    if (bit != 0) {
      RemoveAccessories(bit);
      if (bit == 0x20) dpw0_2SleepModeAllowed(0x10000);
    }
  }
  return result;
}

// ---- Power-on ---------------------------------------------------------------

void RequestSections(uint32_t hi, uint32_t lo) {
  auto* m = static_cast<eep::FmmInitParamMsg*>(RtkGetMemory(sizeof(eep::FmmInitParamMsg)));
  if (m == nullptr) return;
  m->mask_high = hi;
  m->mask_low = lo;
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_ENV), RtkAddress(0, PID_FMM), MOBI_FMM_INIT_PARAM_REQ, m);
}

// The power-on request starts each run of the kernel: its first battery
// status starts the SIM again, as a new program's would.
const RtkTransition* InitOn(RtkReceived*) {
  g.first_status = 0;
  din3_SetRestart(hen_DefenceRestart);
  heci_Start(kEnvHeciMutex, PID_ENV);
  cyc_SetDisplayState(kLightOff, kKeep, kKeep);
  gv_hen_BacklightLock = 0;
  WritePmu(kPmuBacklight, 0);
  SetFlags(kEnvFlagSwitchedOn, kEnvFlagCharger | kEnvFlagOnkeyHold);
  Send(PID_FMM, MOBI_FMM_INIT_START_MODE_IND, {0}, sizeof(eep::FmmStartModeInd));
  RequestSections(kSettingsHi, kSettingsLo);
  return nullptr;
}

// Handles both confirmations. The one that echoes the settings masks (0 and 0x8000) leads to the
// request for the other sections; the next one carries different masks and moves on to the PA
// identification.
const RtkTransition* SectionsLoaded(RtkReceived* r) {
  if (ParamWord(r, 8) == kSettingsHi && ParamWord(r, 12) == kSettingsLo) {
    RequestSections(kOthersHi, kOthersLo);
  } else {
    Send(PID_CYC, CYC_READ_PA_IDENT_REQ);
  }
  return nullptr;
}

// The next step is a message to ENV itself, so the chain goes on through the state table and
// StartMeaInit runs as a separate message.
const RtkTransition* PaIdentRead(RtkReceived*) {
  din2_29StartWDTTimer();
  Send(PID_ENV, TAT_START_MEA_INIT_IND);
  return nullptr;
}

const RtkTransition* StartMeaInit(RtkReceived*) {
  Send(PID_MEA, MOBI_ENV_MEA_INIT_IND);
  return nullptr;
}

const RtkTransition* MeaStarted(RtkReceived*) {
  Send(PID_HBAT, MOBI_HBAT_INIT_REQ, {0});
  return nullptr;
}

// Last step of the init chain and the one that leaves the init state. The accessory detection is
// started here because the init table has no rows for its plug messages, which would end in
// Unexpected there.
const RtkTransition* BatteryStarted(RtkReceived* r) {
  g.start_mode = ParamByte(r, 9) == 1 ? kStartModeCharged : 0;
  // Blocks the power key for the first 256 ticks: until OnkeyTimerExpired clears the byte,
  // PowerKey just sets the hold bit and begins no switch-off.
  g.onkey_timer = 1;
  StartTimer(ENV_ONKEY_TIMER, kOnkeyTicksAtStart);
  const uint8_t level = AccessLevel();
  if (level == 2) Send(PID_CYC, CYC_DEBUG_REQ);
  Send(PID_CLK, CLK_INIT_REQ, {1});
  uint8_t regs[2] = {};
  // The values are not used; the read itself clears the status registers, and it comes before the
  // power-on sources are enabled below.
  heci_ReadReq(kEnvHeciMutex, PID_ENV, 0, regs, 2);
  SetControlBits(kPowerHoldBit);
  gv_hw_BacklightOn = 1;
  dkb_InitKeypad();
  heci_EnableReq(kEnvHeciMutex, PID_ENV, kHeciPowerOnSources);
  hacd_Start();
  AddAccessories(kEnvAccVibrator);
  Send(PID_HBAT, MOBI_HBAT_START_DISCHARGE_REQ);
  Send(PID_SR, MOBI_ENV_INIT_SR_IND);
  Send(PID_ACC, MOBI_ENV_START_IND, {g.start_mode});
  SendAs(PID_MAT, PID_EDP, MAT_ACC_LEV_IND, {static_cast<uint8_t>(level == 4 ? 4 : 2)});
  Melody().ring_Init();
  UnpackLevels();
  return s_env_OnState;
}

const RtkTransition* Fixme(const char* what) {
  std::printf("FIXME: %s\n", what);
  std::fflush(stdout);
  return nullptr;
}
const RtkTransition* InitError(RtkReceived*) { return Fixme("hen1_02InitErrorReq"); }
const RtkTransition* InitRestart(RtkReceived*) { return Fixme("hen1_03InitRestartReq"); }
const RtkTransition* TatParams(RtkReceived*) {
  Send(PID_CYC, CYC_READ_PA_IDENT_REQ);
  return nullptr;
}
const RtkTransition* TatPaIdent(RtkReceived*) { return Fixme("hen1_15SemMobiPrmInitParam_MobileTAT"); }
const RtkTransition* TatSwitchOff(RtkReceived* r) {
  if (ParamByte(r, 8) == 1) return Fixme("hen3_14SwitchOffAuthorizedInTAT");
  // Another process's value: reported, never a restart.
  Defence(0x3C030900);
  return nullptr;
}
const RtkTransition* SsittParams(RtkReceived*) { return Fixme("hen1_19SemMobiPrmInitParamCnf_MobileSSITT"); }

// ---- Switch-off ---------------------------------------------------------------

void SwitchOffIndication(uint8_t reason) {
  g.switch_off = 1;
  heci_DisableReq(kEnvHeciMutex, PID_ENV, kHeciPowerOnSources);
  dkb_DisableKeypad();
  gpio_DisableInterrupt(kKeypadGpioLine);
  tra1_3trace(kSwitchOffTraceId, " hen3_10 : MOBI_ENV_SWITCHOFF_IND -> SPP");
  Send(PID_SPP, MOBI_ENV_SWITCHOFF_IND, {reason});
}

void StartSwitchOff() {
  g.switch_off = 1;
  StartTimer(ENV_SWITCHOFF_TIMER, kSwitchOffTicks);
  Send(PID_FMM, MOBI_FMM_SWITCH_OFF_REQ);
}

// Begins a switch-off if none is under way and the key timer is not running; otherwise it just
// sets the hold bit again.
const RtkTransition* PowerKey(RtkReceived*) {
  if (g.onkey_timer == 0 && g.switch_off == 0) {
    SetControlBits(kPowerHoldBit);
    // The hard timer powers the board off if no answer comes. It is not started during a call, so
    // the call is not cut by it.
    if (Mmi().lk_IsInCall() == 0) StartTimer(ENV_TIMER_HARD, kHardTicks);
    g.onkey_timer = 1;
    StartTimer(ENV_ONKEY_TIMER, kOnkeyTicksAtSwitchOff);
    SwitchOffIndication(0);
  } else {
    SetControlBits(kPowerHoldBit);
  }
  return nullptr;
}

// Turns a completed hold into an ordinary power-key message to ENV, so PowerKey handles both
// sources in the same way.
const RtkTransition* OnkeyHoldExpired(RtkReceived*) {
  SetFlags(0, kEnvFlagOnkeyHold);
  Send(PID_ENV, HARI_ENV_ONKEY_IND);
  return nullptr;
}

const RtkTransition* OnkeyTimerExpired(RtkReceived*) {
  g.onkey_timer = 0;
  return nullptr;
}

// A low battery switches off even when the MMI never answers: the hard
// timer powers the board off as it does for the power key.
const RtkTransition* LowVoltage(RtkReceived*) {
  StartTimer(ENV_TIMER_HARD, kHardTicks);
  SwitchOffIndication(1);
  return nullptr;
}

// The answer to SwitchOffIndication. Byte 8 equal to 1 permits the switch-off; any other value,
// also the 0 read from a short message, cancels it, stops both timers and clears the bytes that
// PowerKey tests.
const RtkTransition* SwitchOffRequest(RtkReceived* r) {
  const uint8_t b = ParamByte(r, 8);
  tra1_3trace(kSwitchOffTraceId, " hen3_05 : Switch Off (%d) ", b);
  if (b == 1) {
    // The date and time are stored before the flash writer is asked to finish, as its confirmation
    // leads straight to hen_PowerOff. ENV_SWITCHOFF_TIMER does the same if the confirmation fails
    // to come.
    clk_StoreDateTime();
    StartTimer(ENV_SWITCHOFF_TIMER, kSwitchOffTicks);
    Send(PID_FMM, MOBI_FMM_SWITCH_OFF_REQ);
    cyc_SetDisplayState(kLightOff, (gv_hen_KeypadLock & 1) ? 1 : 0, 1);
    return s_env_SwitchingOffState;
  }
  SetControlBits(kPowerHoldBit);
  RtkStopTimer(ENV_TIMER_HARD);
  RtkStopTimer(ENV_ONKEY_TIMER);
  g.switch_off = 0;
  g.onkey_timer = 0;
  return nullptr;
}

const RtkTransition* PowerOffRow(RtkReceived*) {
  hen_PowerOff();
  return nullptr;
}

// A charger that starts charging during the switch-off ends the wait for the flash writer: the
// power off follows at once.
const RtkTransition* SwitchOffPlugIn(RtkReceived* r) {
  if (PlugIn(ParamWord(r, 8)) == 1) hen_PowerOff();
  return nullptr;
}

// Runs when a power-loss timer started on the charger expires after the state has changed: the
// switch-off timer starts again and the flash writer is asked once more.
const RtkTransition* SwitchOffRestart(RtkReceived*) {
  StartSwitchOff();
  return nullptr;
}

// ---- Accessories, battery, calls, radio ------------------------------------

const RtkTransition* OnPlugIn(RtkReceived* r) {
  if (PlugIn(ParamWord(r, 8)) == 1) {
    SetFlags(kEnvFlagCharger, 0);
    return s_env_OnChargerState;
  }
  return nullptr;
}
const RtkTransition* ChargerPlugIn(RtkReceived* r) {
  PlugIn(ParamWord(r, 8));
  return nullptr;
}
const RtkTransition* OnPlugOut(RtkReceived* r) {
  PlugOut(ParamWord(r, 8));
  return nullptr;
}
// Returns to the on state when PlugOut really ended a charge; removing a headset gives 0 and stays
// on the charger.
const RtkTransition* ChargerPlugOut(RtkReceived* r) {
  if (PlugOut(ParamWord(r, 8)) == 1) {
    SetFlags(0, kEnvFlagCharger);
    return s_env_OnState;
  }
  return nullptr;
}
const RtkTransition* WrongCharger(RtkReceived*) {
  AddAccessories(kEnvAccWrongCharger);
  return nullptr;
}
const RtkTransition* BatteryAbsent(RtkReceived* r) {
  if (ParamByte(r, 8) == 0) StartTimer(ENV_POWER_LOSS_TIMER, kPowerLossTicks);
  return nullptr;
}

// Also has a row in the init table, so the first status may arrive before the handset is fully on.
// That first one starts the SIM; the others just refresh the charging flag and are relayed to
// PID_SPP.
const RtkTransition* BatteryStatus(RtkReceived* r) {
  if (g.first_status == 0) {
    g.first_status = 1;
    hsmc_SendInitReq();
  }
  gv_hen_Charging = ParamByte(r, 10) != 0 ? 1 : 0;
  Send(PID_SPP, MOBI_ENV_BAT_STATUS_IND,
       {ParamByte(r, 8), ParamByte(r, 9), ParamByte(r, 10), 0, ParamByte(r, 11), 0}, 16);
  return nullptr;
}

// Shared by call start (1) and call end (0). At access level 2 the debug timer is restarted with
// 60 s during a call and 900 s after it, and it is addressed to the task of PID_CYC, not to ENV's
// own.
void CallState(uint8_t start) {
  Send(PID_SAP, MOBI_SAP_SIM_PRESENCE_DETECTION_REQ, {start});
  Send(PID_HBAT, start ? ENV_COM_IN_PROGRESS_IND : ENV_COM_RELEASED_IND);
  Send(PID_MEL, ENV_MEL_CALL_STATE_IND, {start});
  if (AccessLevel() == 2) {
    const uint8_t minutes = start ? 1 : 15;
    gv_hen_StatisticsInterval = minutes;
    RtkStopTimer(CYC_DEBUG_TIMER);
    RtkStartTimer(CYC_DEBUG_TIMER, Rtk06_3DetermineTaskNumber(PID_CYC), RtkSecondsToTicks(60u * minutes), 0);
  }
}
const RtkTransition* CallStart(RtkReceived*) {
  CallState(1);
  return nullptr;
}
const RtkTransition* CallEnd(RtkReceived*) {
  CallState(0);
  return nullptr;
}
// The confirmation is sent when the timer expires, 9 ticks later, whereas RadioOn confirms at
// once.
const RtkTransition* RadioOff(RtkReceived*) {
  StartTimer(ENV_RADIO_OFF_TIMER, kRadioOffTicks);
  return nullptr;
}
const RtkTransition* RadioOffExpired(RtkReceived*) {
  Send(PID_SPN, MOBI_ENV_RADIO_OFF_CNF);
  return nullptr;
}
const RtkTransition* RadioOn(RtkReceived*) {
  Send(PID_SPN, MOBI_ENV_RADIO_ON_CNF);
  return nullptr;
}
const RtkTransition* RemoteHeadset(RtkReceived* r) {
  const uint8_t b = ParamByte(r, 8);
  if (b == 0) {
    Send(PID_MMI, MOBI_ENV_REMOTE_HEADSET_PRESSED_IND);
    g.remote = 1;
  } else {
    Send(PID_MMI, MOBI_ENV_REMOTE_HEADSET_INFO_IND, {static_cast<uint8_t>(b == 2 ? 1 : 0)});
    g.remote = 0;
  }
  return nullptr;
}
const RtkTransition* KeypadLock(RtkReceived* r) {
  gv_hen_KeypadLock = ParamByte(r, 8);
  return nullptr;
}

// ---- Default handling ------------------------------------------------------------

const RtkTransition* Unexpected(RtkReceived* r) {
  if (r->kind == kRtkReceivedMessage) {
    Defence(0x3C6E0000u + r->message->op);
  } else if (r->kind == kRtkReceivedTimer) {
    Defence(0x3C6F0000u + RtkTimerMessage(r->timer_id()));
  } else {
    Defence(0x3C057000u);
  }
  Defence(0x3C056D00u + hen_GetEnvState());
  return nullptr;
}

// Rows shared by ENV_STATE_ON and ENV_STATE_ON_CHARGER.
const RtkTransition s_env_SwitchedOnRows[] = {
    RtkRow(MOBI_ENV_SWITCHOFF_REQ, SwitchOffRequest, kRtkFromHandler),
    RtkRow(HARI_ENV_ONKEY_IND, PowerKey, nullptr),
    RtkRow(HARI_ENV_LOWVOLT_IND, LowVoltage, nullptr),
    RtkRow(MOBI_HBAT_CHARGE_LEVEL_IND, BatteryStatus, nullptr),
    RtkRow(MOBI_ENV_COM_START_REQ, CallStart, nullptr),
    RtkRow(MOBI_ENV_COM_END_REQ, CallEnd, nullptr),
    RtkRow(MOBI_ENV_RADIO_ON_REQ, RadioOn, nullptr),
    RtkRow(MOBI_ENV_RADIO_OFF_REQ, RadioOff, nullptr),
    RtkRow(Msg(ENV_RADIO_OFF_TIMER), RadioOffExpired, nullptr),
    RtkRow(MOBI_ENV_KEYLOCK_IND, KeypadLock, nullptr),
    RtkRow(HACD_REMOTE_HEADSET_IND, RemoteHeadset, nullptr),
    RtkRow(ENV_LINE_TEST_START_IND, LineTestStart, nullptr),
    RtkRow(DKBD_LINE_TEST_KEY_IND, LineTestKey, nullptr),
    RtkRow(Msg(ENV_LINE_TEST_STEP_TIMER), LineTestStep, nullptr),
    RtkRow(Msg(ENV_TIMER_HARD), PowerOffRow, nullptr),
    RtkRow(Msg(ENV_ONKEY_TIMER), OnkeyTimerExpired, nullptr),
    RtkRow(Msg(ENV_ONKEY_HOLD_TIMER), OnkeyHoldExpired, nullptr),
    RtkDefaultRow(Unexpected, nullptr),
};

}  // namespace

// A row without handler and state swallows its message, so the power key and a battery-absent
// report have no effect during start-up and raise no defence. Handlers that choose the next state
// themselves need kRtkFromHandler in their row.
const RtkTransition s_env_InitState[] = {
    RtkRow(HARI_ENV_INIT_ON_REQ, InitOn, nullptr),
    RtkRow(MOBI_FMM_INIT_PARAM_CNF, SectionsLoaded, nullptr),
    RtkRow(CYC_READ_PA_IDENT_CNF, PaIdentRead, nullptr),
    RtkRow(TAT_START_MEA_INIT_IND, StartMeaInit, nullptr),
    RtkRow(MOBI_ENV_MEA_INIT_RSP, MeaStarted, nullptr),
    RtkRow(MOBI_HBAT_INIT_CNF, BatteryStarted, kRtkFromHandler),
    RtkRow(HARI_ENV_INIT_ERROR_REQ, InitError, nullptr),
    RtkRow(HARI_ENV_INIT_RESTART_REQ, InitRestart, nullptr),
    RtkRow(HARI_ENV_INIT_TAT_REQ, nullptr, s_env_TatState),
    RtkRow(HARI_ENV_INIT_SSITT_REQ, nullptr, s_env_SsittState),
    RtkRow(MOBI_HBAT_CHARGE_LEVEL_IND, BatteryStatus, nullptr),
    RtkRow(HARI_ENV_ONKEY_IND, nullptr, nullptr),
    RtkRow(HBAT_BATTERY_ABSENT_IND, nullptr, nullptr),
    RtkDefaultRow(Unexpected, nullptr),
};

namespace {

const RtkTransition s_env_OnState[] = {
    RtkRow(HACD_PLUG_IN_IND, OnPlugIn, kRtkFromHandler),
    RtkRow(HACD_PLUG_OUT_IND, OnPlugOut, nullptr),
    RtkRow(MOBI_HBAT_BATTERY_LOW_IND, LowVoltage, nullptr),
    RtkContinueRow(s_env_SwitchedOnRows),
};

// Plugging in a second accessory stays in this state, so its row has no state change. Battery loss
// is watched here: ENV_POWER_LOSS_TIMER leads to a power off.
const RtkTransition s_env_OnChargerState[] = {
    RtkRow(HACD_PLUG_IN_IND, ChargerPlugIn, nullptr),
    RtkRow(HACD_PLUG_OUT_IND, ChargerPlugOut, kRtkFromHandler),
    RtkRow(MOBI_HBAT_WRONG_CHARGER_PLUGGED_IND, WrongCharger, nullptr),
    RtkRow(HBAT_BATTERY_ABSENT_IND, BatteryAbsent, nullptr),
    RtkRow(Msg(ENV_POWER_LOSS_TIMER), PowerOffRow, nullptr),
    RtkContinueRow(s_env_SwitchedOnRows),
};

// Does not continue with the shared rows, so late key, battery and plug-out messages need empty
// rows of their own to be kept out of Unexpected. Three events finish the job: the flash writer's
// confirmation and either timer.
const RtkTransition s_env_SwitchingOffState[] = {
    RtkRow(MOBI_FMM_SWITCH_OFF_CNF, PowerOffRow, nullptr),
    RtkRow(Msg(ENV_SWITCHOFF_TIMER), PowerOffRow, nullptr),
    RtkRow(Msg(ENV_TIMER_HARD), PowerOffRow, nullptr),
    RtkRow(HACD_PLUG_IN_IND, SwitchOffPlugIn, nullptr),
    RtkRow(Msg(ENV_POWER_LOSS_TIMER), SwitchOffRestart, nullptr),
    RtkRow(HARI_ENV_ONKEY_IND, nullptr, nullptr),
    RtkRow(HARI_ENV_LOWVOLT_IND, nullptr, nullptr),
    RtkRow(MOBI_HBAT_CHARGE_LEVEL_IND, nullptr, nullptr),
    RtkRow(HACD_PLUG_OUT_IND, nullptr, nullptr),
    RtkRow(HACD_REMOTE_HEADSET_IND, nullptr, nullptr),
    RtkRow(Msg(ENV_ONKEY_TIMER), nullptr, nullptr),
    RtkRow(Msg(ENV_ONKEY_HOLD_TIMER), nullptr, nullptr),
    RtkDefaultRow(Unexpected, nullptr),
};

const RtkTransition s_env_TatState[] = {
    RtkRow(MOBI_FMM_INIT_PARAM_CNF, TatParams, nullptr),
    RtkRow(CYC_READ_PA_IDENT_CNF, TatPaIdent, nullptr),
    RtkRow(MOBI_ENV_SWITCHOFF_REQ, TatSwitchOff, nullptr),
    RtkRow(Msg(ENV_TIMER_HARD), PowerOffRow, nullptr),
    RtkDefaultRow(Unexpected, nullptr),
};

const RtkTransition s_env_SsittState[] = {
    RtkRow(MOBI_FMM_INIT_PARAM_CNF, SsittParams, nullptr),
    RtkRow(Msg(ENV_TIMER_HARD), PowerOffRow, nullptr),
    RtkDefaultRow(Unexpected, nullptr),
};

}  // namespace

// The watchdog timer is started before the calls into other modules, and the power-off bit is
// written last, after display, SIM and Wi-Fi are down. The SIM is skipped when more than two
// blocking defences were counted or the handset was not switched on.
extern "C" void hen_PowerOff(void) {
  din2_29StartWDTTimer();
  DisplayOff();
  if (din3_BlockingCount() <= 2 && (g.flags & kEnvFlagSwitchedOn)) dsmc0_PowerDownInterface();
  Wifi().wlc_down();
  SwitchBoardOff();
}

// Uses the pmu_ calls directly and not SetControlBits, which would send a request in ENV's name to
// the process whose task this runs in. The other bits of the register are kept by reading it
// first.
extern "C" void hen_EndPowerKeyHold(void) {
  RtkStopTimer(ENV_ONKEY_HOLD_TIMER);
  uint8_t v = 0;
  if (pmu_ReadRegister(kPmuControl, &v) != 0) return;  // no bits written on a failed read
  pmu_WriteRegister(kPmuControl, static_cast<uint8_t>(v | kPowerHoldBit));
}

// Installed by InitOn as the defence module's restart. It writes no power-off bit, so the board
// stays powered until the scheduled reset; the status values read are dropped.
extern "C" void hen_DefenceRestart(void) {
  DisplayOff();
  plat::os::RequestSystemStop();
  Wifi().wlc_down();
  uint8_t status[3] = {};
  heci_ReadReq(kEnvHeciMutex, PID_ENV, 0, status, 3);
  plat::board::ScheduleAfter(10 * plat::board::kSeconds, [] { wdt_ForceReset(); });
}

extern "C" void hen_ResetDebugErrorLog(void) {
  auto* m = static_cast<eep::FmmBlockCnf*>(RtkGetMemory(sizeof(eep::FmmBlockCnf)));
  if (m == nullptr) return;
  // Zeroes all that follows the header, which leaves index and kind at 0, so the block name is the
  // one field to fill in.
  std::memset(RtkParams(&m->header), 0, sizeof(eep::FmmBlockCnf) - sizeof(RtkMessage));
  m->id = BlockNamed("HEE_DEBUG_ERROR_INFO");
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_ENV), RtkAddress(0, PID_FMM), MOBI_FMM_SAVE_BLOCKNAME_REQ, m);
}

extern "C" uint8_t hen_GetBacklightLock(void) { return gv_hen_BacklightLock; }

// Asks the kernel for the current table, so it needs no copy in g. If the instance cannot be read
// the answer is kEnvStateOther, and the defences then carry 0 as state.
extern "C" uint8_t hen_GetEnvState(void) {
  const RtkTransition* state = nullptr;
  if (RtkGetInstanceState(PID_ENV, 0, &state) != RtkOk) return kEnvStateOther;
  return StateNumber(state);
}

uint8_t hen_EnvFlags() { return g_flags; }
uint32_t hen_AccessorySet() { return g_accessories; }
uint8_t hen_KeypadLockState() { return gv_hen_KeypadLock; }
uint8_t hen_ChargingFlag() { return gv_hen_Charging; }
// Indices out of range give 0, as do the tables before BatteryStarted has unpacked them.
uint8_t hen_MelodyLevel(int table, int entry) {
  if (table < 0 || table > 3 || entry < 0 || entry > 5) return 0;
  return g.levels[table][entry];
}

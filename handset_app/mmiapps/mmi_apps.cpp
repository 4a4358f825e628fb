// The access, network and battery-and-field modules' entries and their
// binding to the look engine's module table.
#include "handset_app/mmiapps/mmi_apps.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "handset_app/MMI/ed/ed0.h"
#include "handset_app/appmodules/mmi_module_data.h"
#include "handset_app/appmodules/mmi_modules.h"
#include "handset_app/mmiapps/call_module.h"
#include "handset_app/MMI/look/srce/lk1disp.h"
#include "handset_app/MMI/look/srce/lk1disp_route.h"
#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/MMI/look/srce/lk4driv_services.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv_window.h"
#include "handset_app/MMI/look/srce/lk8_mcc_modcall.h"
#include "handset_app/MMI/look/srce/lk8_mcc_module.h"
#include "handset_app/MMI/look/srce/lk_indicator.h"
#include "handset_app/MMI/look/srce/lk8_mcc_organizer.h"
#include "handset_app/MMI/look/srce/lk_organizer.h"
#include "handset_app/MMI/look/srce/toolkit/lk_submodule_draw.h"
#include "handset_app/MMI/look/srce/lk_services.h"
#include "handset_app/MMI/look/srce/lk_texts_service.h"
#include "handset_app/MMI/look/srce/lk7_title.h"
#include "handset_app/callsettings/h323_items.h"
#include "handset_app/PROT/spv/spvdir/spd.h"
#include "handset_app/PROT/spv/spvsec/spe.h"
#include "handset_app/hw/clk/clk_process.h"
#include "handset_app/hw/clk/clk_rtc.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/hw/bat/hbat.h"
#include "handset_app/hw/env/env.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/neighbours/neighbour_services.h"
#include "handset_app/neighbours/spv_neighbours.h"
#include "handset_app/trace/trace.h"
#include "libmerrow/foundation/msg_queue.h"

// Connects the look engine's screen records to the handset's services for card access, network,
// battery, organiser, directory, security and toolkit. A record's v_attrib2 selects the operation
// in its module's handler. Indications store their state in shared variables, which conditions and
// drawing tasks read later; requests are built as zeroed blocks and sent to the process that owns
// the service, with the expected answers named in reply tables. The handlers take effect once
// mmi_BindApplicationModules has placed them in the engine's module table.
uint32_t gv_pap_ConnectionWord = 0;

namespace {

constexpr uint8_t kUiTrace = PID_MMI;
constexpr RtkProcessAddress Mmi() { return RtkAddress(0, PID_MMI); }

// A block of `size` bytes with its parameters zeroed.
RtkMessage* Block(uint16_t size) {
  // The parameters are zeroed because the senders fill in only some of them, and several rely on a
  // zero byte after a copied text. The size must cover at least the message header; callers have
  // to check for null.
  auto* m = static_cast<RtkMessage*>(RtkGetMemory(size));
  if (m != nullptr) std::memset(RtkParams(m), 0, size - sizeof(RtkMessage));
  return m;
}

// Byte n of a message counted from its start; 0 past its end.
uint8_t ByteAt(const RtkMessage* m, size_t n) {
  // Since a missing byte reads as 0, a caller cannot tell a short message from one that carries a
  // zero there. That lets the indication handlers parse without length checks of their own.
  size_t size = 0;
  if (m == nullptr || !RtkIsLiveBlock(m, &size) || n >= size || n >= m->length) return 0;
  return reinterpret_cast<const uint8_t*>(m)[n];
}

// ---- Access module ---------------------------------------------------------

constexpr uint8_t kCardIn = 0x41;
// The card state is one byte: 0 after init, 0x42 with the card out, 0x41 with a card in, and 0xC1
// when the card-in indication also flags a real card.
constexpr uint8_t kCardOut = 0x42;
constexpr uint8_t kCardInUse = 0x80;
// The card-in indication: start-up cause at 12, the real card's flag at 14.
constexpr size_t kCardInRealCardAt = 14;
// The PIN status indication: the record count, then 8-byte records of
// code identifier and status.
constexpr size_t kPinCountAt = 12;
constexpr size_t kPinRecordsAt = 16;
constexpr size_t kPinRecordSize = 8;

// CHV1's status from the last PIN indication that listed it, without the top bit. The access
// conditions compare it with the kSpe status codes.
uint8_t g_chv1_status = 0;

// The light: its timer on and the lighting time of the display settings
// (the top three bits of byte 1 of HEE_SETTINGS_BITFIELD: 15 s, 30 s,
// 1 min, 3 min or 10 min); a code past them is the first.
constexpr size_t kLightTimeByte = 1;
constexpr unsigned kLightTimeShift = 5;
constexpr uint8_t kLightTimeCodes = 5;

void LoadLightSettings() {
  // A byte of 0x60 shifted by 5 gives code 3, the 3 min setting. 0xA0 gives 5, which is past the
  // codes and falls back to 0, as does a block that cannot be read.
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(eep::block::HEE_SETTINGS_BITFIELD);
  uint8_t code = b != nullptr ? static_cast<uint8_t>(b[kLightTimeByte] >> kLightTimeShift) : 0;
  if (code >= kLightTimeCodes) code = 0;
  gv_BacklightSetting = code;
  gv_LightTimerFlag = 1;
}

// The colour theme is applied before any screen is drawn.
void AccInit() {
  // Card and PIN state start from zero, so nothing from before a new init is taken for the present
  // card.
  gv_acc_CardState = 0;
  g_chv1_status = 0;
  lk_ApplyColorTheme();
  LoadLightSettings();
}

void AccIp(RtkMessage* m, const MccRecord* r) {
  switch (r->v_attrib2) {
    case kAccIpCardIn:
      MmiSimPresentFlag = 1;
      gv_acc_CardState = static_cast<uint8_t>(kCardIn | (ByteAt(m, kCardInRealCardAt) != 0 ? kCardInUse : 0));
      tra1_3trace(kUiTrace, "ACC> SIM EXIST.");
      return;
    case kAccIpCardOut:
      MmiSimPresentFlag = 0;
      gv_acc_CardState = kCardOut;
      tra1_3trace(kUiTrace, "ACC> SIM NOT EXIST.");
      return;
    case kAccIpPinStatus: {
      // Only an indication that holds CHV1's record changes the status.
      const uint8_t count = ByteAt(m, kPinCountAt);
      // Record i starts at 16 + 8 * i, so the second has its identifier at 24 and its status at
      // 25. A count larger than the message holds reads zeros through ByteAt, not foreign memory.
      for (uint8_t i = 0; i < count; ++i) {
        const size_t at = kPinRecordsAt + i * kPinRecordSize;
        if (ByteAt(m, at) == kSpeChv1) {
          // The top bit is masked off before storing, so a status byte of 0x81 is kept as 1 and
          // still matches the plain codes in AccIf.
          g_chv1_status = static_cast<uint8_t>(ByteAt(m, at + 1) & 0x7F);
          tra1_3trace(kUiTrace, "ACC> CHV1 status %u", static_cast<unsigned>(g_chv1_status));
          return;
        }
      }
      return;
    }
    default:
      return;
  }
}

// The PIN conditions read the stored CHV1 status and not the message, so their answer holds until
// another PIN indication arrives. An operation not listed answers 0.
uint8_t AccIf(RtkMessage*, const MccRecord* r) {
  switch (r->v_attrib2) {
    case kAccIfPinAsked: return g_chv1_status == kSpeEnabled ? 1 : 0;
    case kAccIfCardBlocked: return g_chv1_status == kSpeBlocked ? 1 : 0;
    case kAccIfCardReady:
      // A code that is not initialised cannot be asked for.
      return g_chv1_status == kSpeNotAllowed || g_chv1_status == kSpeDisabled || g_chv1_status == kSpeUnknown ||
                     g_chv1_status == kSpeNotInitialised
                 ? 1
                 : 0;
    case kAccIfNoCard: return org_IsSimCardStateB();
    case kAccIfRunning: return gs_look.v_state == MMI_STATE_OPERATIONAL ? 1 : 0;
    default: return 0;
  }
}

// Declared ahead because both the task and the request entry send the PIN.
void SendPin();

// The unblocking code and the new PIN typed before the new PIN's second
// entry; wiped once sent.
char g_kept_puk[kSpeCodeField];
char g_kept_new_pin[kSpeCodeField];

void Wipe(char* code) {
  // Writing through a volatile pointer keeps the compiler from dropping the zeroing as a store
  // nobody reads. Exactly kSpeCodeField bytes are written, so the buffer must be at least that
  // large.
  volatile char* p = code;
  for (size_t i = 0; i < kSpeCodeField; ++i) p[i] = 0;
}

void KeepEditBuffer(char* into) {
  // Wiping first removes the tail of a longer earlier code, and it also supplies the terminator,
  // since at most kSpeCodeField - 1 characters are copied.
  Wipe(into);
  const char* code = lk3_3ReadEditBuffer();
  if (code != nullptr) std::strncpy(into, code, kSpeCodeField - 1);
}

void AccTask(const MccRecord* r) {
  if (r->v_attrib2 == kAccTaskSendPin) SendPin();
  if (r->v_attrib2 == kAccTaskKeepPuk) KeepEditBuffer(g_kept_puk);
  if (r->v_attrib2 == kAccTaskKeepNewPin) KeepEditBuffer(g_kept_new_pin);
  if (r->v_attrib2 == kAccTaskPowerOff) lk4_3SwitchOff();
}

// APPI_SEC_PIN_UNBLOCK_REQ: identifier PUK1 at 12, the unblocking code from
// 13, the new PIN from 22 and again from 31 (the edit buffer: the second
// entry), nine bytes each. Only the lengths are traced.
void SendPinUnblock() {
  // With nine-byte fields this is 13 + 27 = 40 bytes, the last field ending exactly at the end of
  // the block.
  constexpr uint16_t kSize = 13 + 3 * kSpeCodeField;
  RtkMessage* m = Block(kSize);
  if (m != nullptr) {
    uint8_t* p = reinterpret_cast<uint8_t*>(m);
    p[12] = kSpePuk1;
    // One byte less than the field is copied; the ninth stays zero from Block and ends the code.
    std::memcpy(p + 13, g_kept_puk, kSpeCodeField - 1);
    std::memcpy(p + 13 + kSpeCodeField, g_kept_new_pin, kSpeCodeField - 1);
    const char* again = lk3_3ReadEditBuffer();
    if (again != nullptr) std::strncpy(reinterpret_cast<char*>(p + 13 + 2 * kSpeCodeField), again, kSpeCodeField - 1);
    tra1_3trace(kUiTrace, "ACC> PUK sent (%u digits, new PIN %u digits)",
                static_cast<unsigned>(strnlen(g_kept_puk, kSpeCodeField)),
                static_cast<unsigned>(strnlen(g_kept_new_pin, kSpeCodeField)));
    Rtk05_2SendMsgToProcess(Mmi(), RtkAddress(0, PID_SPE), APPI_SEC_PIN_UNBLOCK_REQ, m);
  }
  // The kept codes are wiped even when no block was available, so a failed send means typing both
  // codes again.
  Wipe(g_kept_puk);
  Wipe(g_kept_new_pin);
}

// APPI_ACC_SWITCH_OFF_REQ: no parameters; ACC answers APPI_ACC_SWITCH_OFF_CNF
// once the card is deactivated.
void SendSwitchOff() {
  RtkMessage* m = Block(sizeof(RtkMessage));
  if (m == nullptr) return;
  tra1_3trace(kUiTrace, "ACC> Sent APPI_ACC_SWITCH_OFF_REQ");
  Rtk05_2SendMsgToProcess(Mmi(), RtkAddress(0, PID_ACC), APPI_ACC_SWITCH_OFF_REQ, m);
}

void AccBs(const MccRecord* r) {
  // The operation started here has its answers listed in kAccReplies. AccTask can send the same
  // PIN request as a plain task.
  if (r->v_attrib2 == kAccBsPinVerify) SendPin();
  if (r->v_attrib2 == kAccBsSwitchOff) SendSwitchOff();
  if (r->v_attrib2 == kAccBsPinUnblock) SendPinUnblock();
}

// The access answers change no state here; the PIN status follows from the indication handled in
// AccIp.
void AccRp(RtkMessage*, uint8_t, const MccRecord*) {}

// Rows are found by position, so inserting one in the middle would shift those after it. A zero in
// the second place means the request has no error answer listed.
constexpr MmiReplyPair kAccReplies[] = {
    {APPI_SEC_PIN_VERIFY_CNF, APPI_SEC_PIN_VERIFY_ERR},  // 0
    {APPI_ACC_SWITCH_OFF_CNF, 0},                        // 1
    {APPI_SEC_PIN_UNBLOCK_CNF, APPI_SEC_PIN_UNBLOCK_ERR},  // 2
};

void SendPin() {
  // APPI_SEC_PIN_VERIFY_REQ: code identifier at 12, the code from 13.
  constexpr uint16_t kSize = 13 + kSpeCodeField;
  // The block is requested before the edit buffer is read, so without memory nothing is sent and
  // the typed code stays where it is.
  RtkMessage* m = Block(kSize);
  if (m == nullptr) return;
  uint8_t* p = reinterpret_cast<uint8_t*>(m);
  p[12] = kSpeChv1;
  const char* code = lk3_3ReadEditBuffer();
  // At most kSpeCodeField - 1 characters are copied into zeroed bytes, so the code ends in a zero;
  // without an edit buffer the field stays empty.
  if (code != nullptr) std::strncpy(reinterpret_cast<char*>(p + 13), code, kSpeCodeField - 1);
  // The code is a secret: its length is traced, never the digits.
  tra1_3trace(kUiTrace, "ACC> PIN sent (%u digits)", static_cast<unsigned>(strnlen(reinterpret_cast<char*>(p + 13), kSpeCodeField)));
  Rtk05_2SendMsgToProcess(Mmi(), RtkAddress(0, PID_SPE), APPI_SEC_PIN_VERIFY_REQ, m);
}

// Declared ahead because the network module draws its line before the definition in the organiser
// part.
void DrawInWindow(const char* text);

// ---- Network module --------------------------------------------------------------

constexpr uint8_t kProgressStates[] = {36, 40, 43, 50};

void NetIp(RtkMessage* m, const MccRecord* r) {
  switch (r->v_attrib2) {
    case kNetIpNoRegistration:
      // The two registration indications carry the state at different offsets, hence the separate
      // cases. The call module is told of either one.
      gv_net_RegState = ByteAt(m, kNetNoRegistrationStateAt);
      cal_FollowRegistration(gv_net_RegState);
      return;
    case kNetIpRegistration:
      gv_net_RegState = ByteAt(m, kNetRegistrationStateAt);
      cal_FollowRegistration(gv_net_RegState);
      // The state is stored and passed on first; the registration hook, which starts the front
      // end's logon, runs only for the registered state.
      if (gv_net_RegState == kNetRegistrationRegistered) cal_RegistrationHook();
      return;
    case kNetIpRegistrationStart:
      // Starting a registration resets the state, so net_IdleState answers 0 until an indication
      // reports it registered again.
      gv_net_RegState = 0;
      return;
    case kNetIpStartupUpdate:
      gv_net_NetworkState = ByteAt(m, kNetStartupEventAt);
      tra1_3trace(kUiTrace, "NET> network state %u", static_cast<unsigned>(gv_net_NetworkState.load()));
      return;
    default:
      return;
  }
}

uint8_t NetIf(RtkMessage*, const MccRecord* r) {
  switch (r->v_attrib2) {
    // Both network conditions look at the start-up network state, which is separate from the
    // registration state that NetIp keeps.
    case kNetIfProgressState: return net_IsProgressState(gv_net_NetworkState.load()) ? 1 : 0;
    case kNetIfRegistered: return gv_net_NetworkState.load() == kNetStateRegistered ? 1 : 0;
    default: return 0;
  }
}

void SendAssociation() {
  // The request has no field to fill in: it goes out with its parameters zeroed by Block.
  RtkMessage* m = Block(kNetAssociationReqSize);
  if (m == nullptr) return;
  tra1_3trace(kUiTrace, "NET> Sent APPI_NET_ORVEX_WIFI_ASSOCIATION_REQ to SPN");
  Rtk05_2SendMsgToProcess(Mmi(), RtkAddress(0, PID_SPN), APPI_NET_ORVEX_WIFI_ASSOCIATION_REQ, m);
}

void SendProvisioning() {
  RtkMessage* m = Block(kNetProvReqSize);
  if (m == nullptr) return;
  // The buffer has one byte more than the longest extension, and that byte is set to zero again
  // after the read, so the copy below finds an end.
  char extension[h323set::kExtensionSize + 1] = {};
  read_orvex_h323_db(h323set::kItemExtension, extension, nullptr, nullptr);
  extension[h323set::kExtensionSize] = '\0';
  std::strncpy(reinterpret_cast<char*>(m) + kNetProvLineIdAt, extension, kNetProvLineIdMax);
  tra1_3trace(kUiTrace, "NET> Sent APPI_NET_WIFI_PROV_REQ to SPN");
  Rtk05_2SendMsgToProcess(Mmi(), RtkAddress(0, PID_SPN), APPI_NET_WIFI_PROV_REQ, m);
}

// The results of the sends are dropped here; a failed queue shows up in the console output alone.
void NetTask(const MccRecord* r) {
  switch (r->v_attrib2) {
    case kNetTaskAssociation: return SendAssociation();
    case kNetTaskProvisioning: return SendProvisioning();
    case kNetTaskSysInit: CallMgr_SendSysInit(); return;
    case kNetTaskRestart: Net0_Do_Restart_Phone("restart chosen on the registration screen"); return;
    case kNetTaskNetworkLine: DrawInWindow(net_NetworkLineText()); return;
    case kNetTaskShutdown: net_SendShutdown(); return;
    default:
      return;
  }
}

constexpr MmiReplyPair kNetReplies[] = {
    {APPI_NET_REGISTRATION_CNF, APPI_NET_REGISTRATION_ERR},  // 0
};

// ---- Battery-and-field module -----------------------------------------------------

// APPI_PAP_BAT_FIELD_STATUS_IND: the battery handler's level at 12 (0, 5,
// 10 or 15; 255 not measured), its charge state at 13 (1 charging), the
// field level at 15.
constexpr size_t kPapBatteryAt = 12;
constexpr size_t kPapChargeAt = 13;
constexpr size_t kPapFieldAt = 15;
// The battery level's "not measured" value.
constexpr uint8_t kPapNotMeasured = 255;
constexpr uint8_t kPapCharging = 1;
constexpr uint8_t kPapGaugeCells = 6;

// The charge state of the last battery status.
uint8_t g_pap_charge_state = 0;

}  // namespace

// With a full level of 15, the levels 0, 5, 10 and 15 give 0, 2, 4 and 6 cells, and so the types
// at offsets 0, 1, 3 and 5. Empty shares the one-cell type, and a level above full is treated as
// full.
uint8_t pap0_BatteryIndicatorType(uint8_t level) {
  const unsigned l = level > kHbatLevelFull ? kHbatLevelFull : level;
  const unsigned cells = l * kPapGaugeCells / kHbatLevelFull;
  return static_cast<uint8_t>(kPapBatteryType1Cell + (cells == 0 ? 0 : cells - 1));
}

namespace {

// The field indicator's type (0 to 3: one to four bars) of the bar table's
// count (1 to 8): two of its bars to one of the indicator's.
uint8_t FieldIndicatorType(uint8_t bars) {
  // Bars 1 and 2 give type 0, 3 and 4 give 1, 5 and 6 give 2, 7 and 8 give 3. Zero bars also give
  // 0, and larger counts stay at 3.
  const unsigned t = bars == 0 ? 0 : (bars - 1u) / 2u;
  return static_cast<uint8_t>(t > 3 ? 3 : t);
}

// The charging mark while the charger is plugged in or the battery
// handler charges; the headset mark while a headset is plugged in.
void AccessoryMarks() {
  // Two sources feed the charging mark: the plug state from the connection word and the charge
  // state from the last battery status. Either one turns it on, so both handlers call this after
  // storing their part.
  const bool charging = (gv_pap_ConnectionWord & kEnvAccCharger) != 0 || g_pap_charge_state == kPapCharging;
  gs_lk_IndicatorServices.lk_ConvertIndicator(kPapChargingType, charging ? kLkIndicatorOn : kLkIndicatorOff);
  const bool headset = (gv_pap_ConnectionWord & kEnvAccHeadset) != 0;
  gs_lk_IndicatorServices.lk_SetIndicator(kPapHeadsetSlot, headset ? kLkIndicatorOn : kLkIndicatorOff, headset ? 1 : 0, 0);
}

void BatteryField(const RtkMessage* m) {
  if (m == nullptr || m->op != APPI_PAP_BAT_FIELD_STATUS_IND) return;
  const uint8_t battery = ByteAt(m, kPapBatteryAt);
  // The unmeasured value has to be caught first, because the level conversion would cut 255 down
  // to full and show a full battery.
  if (battery == kPapNotMeasured) {
    gs_lk_IndicatorServices.lk_ConvertIndicator(pap0_BatteryIndicatorType(0), kLkIndicatorOff);
  } else {
    gs_lk_IndicatorServices.lk_ConvertIndicator(pap0_BatteryIndicatorType(battery), kLkIndicatorOn);
  }
  // Stored before AccessoryMarks runs, since the charging mark reads it.
  g_pap_charge_state = ByteAt(m, kPapChargeAt);
  AccessoryMarks();
  gs_lk_IndicatorServices.lk_ConvertIndicator(FieldIndicatorType(pap0_FieldLevelBars(ByteAt(m, kPapFieldAt))), kLkIndicatorOn);
}

// The routing stage's ip 0 and the root stage's condition 14 both take the
// battery-and-field status.
// APPI_PAP_CONNECTION_STATUS_IND: 0 plugged in or 255 out at 12, the
// accessory's bits (32-bit) at 16.
constexpr size_t kPapPlugAt = 12;
constexpr size_t kPapAccessoryAt = 16;
constexpr uint8_t kPapPlugIn = 0;
constexpr uint8_t kPapPlugOut = 255;

void ConnectionStatus(const RtkMessage* m) {
  uint32_t bits = 0;
  // The accessory bits arrive low byte first: 02 00 01 00 becomes 0x00010002.
  for (size_t i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(ByteAt(m, kPapAccessoryAt + i)) << (8 * i);
  const uint8_t plug = ByteAt(m, kPapPlugAt);
  // Plugging in sets the accessory's bits and unplugging clears them, which leaves other
  // accessories' bits alone. Another plug value changes nothing. A message cut before these fields
  // reads as plug-in with no bits, which also leaves the word as it was.
  if (plug == kPapPlugIn) gv_pap_ConnectionWord |= bits;
  if (plug == kPapPlugOut) gv_pap_ConnectionWord &= ~bits;
  tra1_3trace(kUiTrace, "PAP> connection word 0x%08x", static_cast<unsigned>(gv_pap_ConnectionWord));
  AccessoryMarks();
  // The look is reset after the word and the marks are up to date, so screens chosen from then on
  // see the new accessories.
  lk0_2ResetLook();
}

void PapIp(RtkMessage* m, const MccRecord* r) {
  if (r->v_attrib2 == kPapIpBatteryField) BatteryField(m);
  if (r->v_attrib2 == kPapIpConnection && m != nullptr && m->op == APPI_PAP_CONNECTION_STATUS_IND) ConnectionStatus(m);
}
uint8_t PapIf(RtkMessage* m, const MccRecord* r) {
  // The condition is used for its side effect: it takes in the status and then answers 0, so the
  // record's condition does not hold.
  if (r->v_attrib2 == kPapIfBatteryField) BatteryField(m);
  return 0;
}
// Task 0: the first screen after the start, or after an accessory
// changed, lights the display for the lighting time.
void PapTask(const MccRecord* r) {
  if (r->v_attrib2 != kPapTaskSwitchOnLight) return;
  // fetch_and returns the flags from before the clear, so test and clear are one atomic step and a
  // raised flag lights the display once.
  if ((gs_look.v_flag.fetch_and(~FL_SWITCH_ON) & FL_SWITCH_ON) != 0) lk4_BackLight(0, 0, 1);
}

// ---- Organiser module -------------------------------------------------------------

// The clock and the date line, each in the format window the record
// before it set (MCC_SETFMT), centred, in the fixed-line font.
void DrawInWindow(const char* text) {
  // The fixed-line font, whatever font the screen before left in the window.
  lk4_10WriteWindow1(fx_pos, fy_pos, f_width, f_height, kLkFixedLineFont, text, static_cast<uint16_t>(std::strlen(text)),
                     kLkWinCentre, 1, 0, 0);
}

constexpr MmiReplyPair kOrgReplies[] = {
    {MAPI_SMO_READ_CNF, MAPI_SMO_READ_ERR},  // 0
};

// Reading the card is a loop of request and answer: OrgBs asks for the next entry, OrgRp keeps
// what came back, and the room condition in OrgIf tells whether the index can take another.
void OrgBs(const MccRecord* r) {
  if (r->v_attrib2 == kOrgBsReadCard) org_ReadNextCard();
}

void OrgRp(RtkMessage* m, uint8_t, const MccRecord* r) {
  if (r->v_attrib2 == kOrgRpReadCard) org_KeepReadAnswer(m);
}

uint8_t OrgIf(RtkMessage*, const MccRecord* r) {
  switch (r->v_attrib2) {
    // Holds while the next position still lies inside the index; at kOrgIndexEntries it turns to 0
    // and can end the loading.
    case kOrgIfRoom: return gv_org_NextPosition < kOrgIndexEntries ? 1 : 0;
    case kOrgIfHasEntries: return gv_org_EntryCount > 0 ? 1 : 0;
    default: return 0;
  }
}

// The month view's redraw level of the whole month.
constexpr uint8_t kOrgMonthViewWhole = 2;

void OrgTask(const MccRecord* r) {
  // Loading and the choice of the first entry come before the clock is read, so they work even
  // when the clock gives no time.
  if (r->v_attrib2 == kOrgTaskStartLoading) {
    org_StartLoading();
    return;
  }
  if (r->v_attrib2 == kOrgTaskFirstEntry) {
    // Entries count from 1 here, and 0 means that there is no current one.
    gv_org_CurrentEntry = gv_org_EntryCount > 0 ? 1 : 0;
    return;
  }
  RtcRecord now{};
  // Without a valid time the month view keeps its values and nothing is drawn, so the earlier text
  // stays.
  if (RTC_GetDateTime(&now) != 1) return;
  if (r->v_attrib2 == kOrgTaskMonthOfToday) {
    LkMonthView& v = gs_lk_MonthView;
    // The record's year is converted to the full year first; the month view and the date line use
    // the same conversion.
    v.year = static_cast<uint16_t>(clk_RecordFullYear(now.year));
    v.month = now.month;
    v.selected = now.day;
    v.redraw = kOrgMonthViewWhole;
    return;
  }
  char text[24];
  if (r->v_attrib2 == kOrgTaskClock) {
    if (gv_org_TimeFormat.load() == 1) {
      // Hour 0 is shown as 12 AM, 12 as 12 PM and 13 as 1 PM, because a remainder of zero stands
      // for 12.
      const unsigned h = now.hour % 12 == 0 ? 12 : now.hour % 12;
      std::snprintf(text, sizeof text, "%u:%02u %s", h, now.minute % 60u, now.hour < 12 ? "AM" : "PM");
    } else {
      std::snprintf(text, sizeof text, "%02u:%02u", now.hour % 24u, now.minute % 60u);
    }
  } else if (r->v_attrib2 == kOrgTaskDateLine) {
    const unsigned year = clk_RecordFullYear(now.year);
    // 5 March 2024 is drawn as 05.03.2024 with format 0 and as 2024-03-05 with another. The
    // remainders limit the digits, so an odd clock record still fits the line.
    if (gv_org_DateFormat.load() == 0) {
      std::snprintf(text, sizeof text, "%02u.%02u.%04u", now.day % 32u, now.month % 13u, year % 10000u);
    } else {
      std::snprintf(text, sizeof text, "%04u-%02u-%02u", year % 10000u, now.month % 13u, now.day % 32u);
    }
  } else {
    return;
  }
  DrawInWindow(text);
}

// ---- Directory module ---------------------------------------------------------------

// The number being dialled (the edit buffer), in the format window.
// The key that ended the dial editor: Back (the second softkey) or End.
constexpr uint8_t kKeySoftkey1 = 14;
constexpr uint8_t kKeySoftkey2 = 9;
// The value matches kCalKeyEnd in call_module.h, as 14 above matches kCalKeyLeftSoft; the
// constants have to stay equal.
constexpr uint8_t kKeyEnd = 15;
constexpr uint8_t kKeyUp = 4;
constexpr uint8_t kKeyDown = 5;
constexpr uint8_t kLongPress = 1;

// The handler the module had before binding. DirIf passes operations it doesn't know on to it, so
// the engine's own conditions keep working.
MmiIfEntry g_dir_default_if = nullptr;

uint8_t DirIf(RtkMessage* m, const MccRecord* r) {
  switch (r->v_attrib2) {
    // These conditions look at the key fields of the current event, so they are meaningful when a
    // key caused it; kDirIfNoKey tells the other events apart.
    case kDirIfDialLeft: return p_mes.key_code == kKeySoftkey2 || p_mes.key_code == kKeyEnd ? 1 : 0;
    case kDirIfDialClears: {
      const char* number = lk3_3ReadEditBuffer();
      // Back with digits left counts as clearing, and Back on an empty buffer does not. The
      // kDirIfDialLeft condition holds in both cases, so the records must test this one first to
      // tell them apart.
      return p_mes.key_code == kKeySoftkey2 && number != nullptr && number[0] != '\0' ? 1 : 0;
    }
    case kDirIfContact: return gv_dir_Contact.found;
    case kDirIfKeyDown: return p_mes.key_code == kKeyDown ? 1 : 0;
    case kDirIfKeyUp: return p_mes.key_code == kKeyUp ? 1 : 0;
    // An entry without a number, such as a withheld one, doesn't count, because there would be
    // nothing to dial.
    case kDirIfCallEntry: return gv_dir_CallEntry.found != 0 && gv_dir_CallEntry.number[0] != '\0' ? 1 : 0;
    case kDirIfReceivedList: return dir_CurrentCallList() == DirCallList::kReceived ? 1 : 0;
    case kDirIfMissedList: return dir_CurrentCallList() == DirCallList::kMissed ? 1 : 0;
    case kDirIfCallKey: return p_mes.key_code == kCalKeySend || p_mes.key_code == kCalKeyLeftSoft ? 1 : 0;
    case kDirIfDirectoryReady: return spd_DirectoryReady() ? 1 : 0;
    // A timer's expiry fills no key fields: the last key's are still there.
    case kDirIfNoKey: return p_mes.kind != 0 ? 1 : 0;
    default: return g_dir_default_if != nullptr ? g_dir_default_if(m, r) : 0;
  }
}

MmiBsEntry g_dir_default_bs = nullptr;

void DirBs(const MccRecord* r) {
  // The caller's name search needs the current call's number and has its own sender, so it is
  // taken out before the general chain.
  if (r->v_attrib2 == kDirBsSearchCallName) {
    dir_SendCallNameSearch();
    return;
  }
  // The handlers are tried in order, and each false passes the operation on: phonebook, call
  // lists, then the engine's default. An operation number known to two of them would reach the
  // first alone.
  if (!dir_PhonebookBs(r->v_attrib2) && !dir_CallListBs(r->v_attrib2) && g_dir_default_bs != nullptr) {
    g_dir_default_bs(r);
  }
}

MmiRpEntry g_dir_default_rp = nullptr;

void DirRp(RtkMessage* m, uint8_t type_bit, const MccRecord* r) {
  // The two name lookup answers go to the lookup handler; the rest take the same chain as in
  // DirBs, so a request and its answer meet in the same part.
  if (r->v_attrib2 == kDirRpSimDirectory || r->v_attrib2 == kDirRpPhonebook) {
    dir0_2rp(m, type_bit, r);
    return;
  }
  if (!dir_PhonebookRp(m, r->v_attrib2) && !dir_CallListRp(m, r->v_attrib2) && g_dir_default_rp != nullptr) {
    g_dir_default_rp(m, type_bit, r);
  }
}

// The name lookups of the look engine (0, 15), the phonebook screens'
// requests and the call-list reads.
constexpr MmiReplyPair kDirReplies[] = {
    {APPI_DIR_READ_CNF, APPI_DIR_READ_ERR},      // 0
    {MAPI_SMPB_SAVE_CNF, MAPI_SMPB_SAVE_ERR},    // 1
    {MAPI_SMPB_READ_CNF, MAPI_SMPB_READ_ERR},    // 2
    {MAPI_SMPB_DELETE_CNF, MAPI_SMPB_DELETE_ERR},  // 3
    {MAPI_SMPB_DELETE_CNF, MAPI_SMPB_DELETE_ERR},  // 4
    {MAPI_SMPB_READ_CNF, MAPI_SMPB_READ_ERR},    // 5
    {MAPI_SMPB_READ_CNF, MAPI_SMPB_READ_ERR},    // 6
    {MAPI_SMPB_READ_CNF, MAPI_SMPB_READ_ERR},    // 7
    {MAPI_SMPB_SAVE_CNF, MAPI_SMPB_SAVE_ERR},    // 8
    {APPI_DIR_READ_CNF, APPI_DIR_READ_ERR},      // 9
    {APPI_DIR_READ_CNF, APPI_DIR_READ_ERR},      // 10
    {APPI_DIR_READ_CNF, APPI_DIR_READ_ERR},      // 11
    {0, 0}, {0, 0}, {0, 0},
    {MAPI_SMPB_READ_CNF, MAPI_SMPB_READ_ERR},    // 15
};

// Back in the dial editor takes the last digit away, a long Back every
// digit; the editor opens again on what is left.
void DropDialledDigit() {
  const char* number = lk3_3ReadEditBuffer();
  // The text is copied before the edit buffer is rewritten. "123" becomes "12" after a short press
  // and "" after a long one; an empty buffer stays empty.
  std::string left = number != nullptr ? number : "";
  if (p_mes.key_type == kLongPress) {
    left.clear();
  } else if (!left.empty()) {
    left.pop_back();
  }
  lk3_2WriteEditBuffer(left.c_str());
}

void DirTask(const MccRecord* r) {
  switch (r->v_attrib2) {
    case kDirTaskDialledNumber: {
      const char* number = lk3_3ReadEditBuffer();
      DrawInWindow(number != nullptr ? number : "");
      return;
    }
    case kDirTaskKeepNewName: dir_KeepNewName(); return;
    case kDirTaskDrawName: DrawInWindow(gv_dir_Contact.name); return;
    case kDirTaskDrawNumber: DrawInWindow(gv_dir_Contact.number); return;
    case kDirTaskTakeCallName: dir_TakeCallName(); return;
    case kDirTaskDialClear: DropDialledDigit(); return;
    // The list number comes from the record's third attribute. One out of range selects the
    // dialled list, and the current entry is cleared in either case.
    case kDirTaskSelectCallList: dir_SelectCallList(static_cast<uint8_t>(r->v_attrib3)); return;
    case kDirTaskDrawCallName: DrawInWindow(gv_dir_CallEntry.name); return;
    case kDirTaskDrawCallNumber: DrawInWindow(gv_dir_CallEntry.number); return;
    case kDirTaskDrawCallTime: {
      char text[24];
      // The text is at most 16 characters, such as "05.03.2024 14:07", and is empty for a time of
      // 0 or 0xFFFFFFFF, which blanks the window.
      dir_FormatCallTime(gv_dir_CallEntry.date_time, text, sizeof text);
      DrawInWindow(text);
      return;
    }
    case kDirTaskCallBack: dir_CallBack(); return;
    // The remaining directory tasks belong to the name lookup, which ignores operations other than
    // its own.
    default: dir0_5task(r); return;
  }
}

}  // namespace

uint8_t acc_CardState() { return gv_acc_CardState.load(); }
uint8_t acc_Chv1Status() { return g_chv1_status; }

bool net_IsProgressState(uint8_t state) {
  for (uint8_t s : kProgressStates) {
    if (s == state) return true;
  }
  return false;
}

uint8_t net_IdleState() {
  // Registration and network state arrive in separate indications and in no fixed order here, so
  // both must say registered before the handset counts as idle.
  return gv_net_RegState == kNetRegistrationRegistered &&
                 gv_net_NetworkState.load() == kNetStateRegistered
             ? 1
             : 0;
}

const char* net_NetworkLineText() {
  // The text lives in a static buffer: the returned pointer stays valid, but the next call
  // overwrites what it points to.
  static char extension[h323set::kExtensionSize + 1];
  constexpr uint16_t kSearchingText = 647;
  if (gv_net_NetworkState.load() != kNetStateRegistered) return gs_lk_TextServices.lk_get_text(kSearchingText);
  // Cleared first so that no digits of an earlier, longer extension can follow a shorter one.
  std::memset(extension, 0, sizeof extension);
  read_orvex_h323_db(h323set::kItemExtension, extension, nullptr, nullptr);
  extension[h323set::kExtensionSize] = '\0';
  return extension;
}

namespace {

// One 24-byte message of `type` to the HCM, AAL and QOS queues in that
// order; the log line after each send.
long SendToCallManagerQueues(uint32_t type, const char* sent, const char* failed) {
  // The message is built once and sent three times. The two text arguments are printf formats and
  // must each take exactly one string, the queue's name.
  mMSG_MsgHdr msg;
  mMSG_LoadMsgHdr(&msg, type, 0, 0, 0);
  struct Queue {
    const char* name;
    int (*send)(const void*, int);
  };
  static constexpr Queue kQueues[] = {{"HCM", mMSG_SendToHCM}, {"AAL", mMSG_SendToAAL}, {"QOS", mMSG_SendToQOS}};
  long result = 0;
  for (const Queue& q : kQueues) {
    // A failed send does not stop the loop: the later queues still get the message, and the result
    // is -1 if at least one send failed.
    if (q.send(&msg, sizeof msg) < 0) {
      std::printf(failed, q.name);
      result = -1;
    } else {
      std::printf(sent, q.name);
    }
  }
  std::fflush(stdout);
  return result;
}

}  // namespace

extern "C" long CallMgr_SendSysInit(void) {
  return SendToCallManagerQueues(mtSYSINIT, "Sent mtSYSINIT msg to %s\n", "Failed to send SYSINIT message to %s\n");
}

long net_SendShutdown() {
  return SendToCallManagerQueues(mtSHUTDOWN, "Sent mtSHUTDOWN msg to %s\n", "Failed to send SHUTDOWN message to %s\n");
}

namespace {

// ---- Security module ----------------------------------------------------------------

void SecInit() {
  // Both flags start cleared, so a refusal or an access setting from before the init has no effect
  // on the first screens.
  sec_RefusalFlag = 0;
  gv_sec_ConfigAccess = 0;
}

void SecTask(const MccRecord* r) {
  switch (r->v_attrib2) {
    // The records carry the new value in their third attribute. The refusal flag is reduced to 0
    // or 1, while the other two take its low byte as it is.
    case kSecTaskConfigAccess: gv_sec_ConfigAccess = static_cast<uint8_t>(r->v_attrib3); return;
    case kSecTaskRefusal: sec_RefusalFlag = r->v_attrib3 != 0 ? 1 : 0; return;
    case kSecTaskLockOptions: gv_sec_LockOptions = static_cast<uint8_t>(r->v_attrib3); return;
    default: return;
  }
}

uint8_t SecIf(RtkMessage*, const MccRecord* r) {
  switch (r->v_attrib2) {
    case kSecIfConfigBlocked: return gv_sec_ConfigAccess.load() == 1 ? 1 : 0;
    case kSecIfPasswordChecked: return gv_sec_PasswordCheck.entry_check != 0 ? 1 : 0;
    // The bit in the connection word forbids the lock, so the answer is inverted: with the bit
    // set, the keypad lock is not offered.
    case kSecIfKeypadLockAllowed: return (gv_pap_ConnectionWord & kPapNoKeypadLock) == 0 ? 1 : 0;
    default: return 0;
  }
}

// ---- Toolkit module ----------------------------------------------------------

void StkIp(RtkMessage* m, const MccRecord* r) {
  if (r->v_attrib2 != kStkIpIndication) return;
  // The indication is handled first and the redraw asked for afterwards, so the idle screen picks
  // up the text just stored.
  stk_MmiIndication(m);
  // The idle screen, when it is shown, is drawn again with the new text.
  if (m != nullptr && m->op == APPI_STK_SET_UP_IDLE_MODE_TEXT_IND) gs_look.v_UpdateIdleScreen = 1;
}

uint8_t StkIf(RtkMessage*, const MccRecord* r) {
  // Most of these conditions describe the one toolkit screen that is current, by its kind and
  // details; the rest test the key, the event, the card's menu or the idle text.
  const StkMmiScreen& sc = stk_MmiScreen();
  switch (r->v_attrib2) {
    case kStkIfMenu: return stk_MmiMenu().present != 0 ? 1 : 0;
    case kStkIfDisplayText: return sc.kind == kStkScreenDisplayText ? 1 : 0;
    case kStkIfSelectItem: return sc.kind == kStkScreenSelectItem ? 1 : 0;
    case kStkIfGetInput: return sc.kind == kStkScreenGetInput ? 1 : 0;
    case kStkIfLeft: return p_mes.key_code == kKeySoftkey2 || p_mes.key_code == kKeyEnd ? 1 : 0;
    case kStkIfKeyDown: return p_mes.key_code == kKeyDown ? 1 : 0;
    case kStkIfKeyUp: return p_mes.key_code == kKeyUp ? 1 : 0;
    case kStkIfHidden: return sc.hidden != 0 ? 1 : 0;
    case kStkIfDigits: return sc.digits_only != 0 ? 1 : 0;
    // The sense is inverted: the condition holds when the typed text does not fit the length the
    // card asked for.
    case kStkIfInputShort: return stk_MmiInputLengthFits(lk3_3ReadEditBuffer()) ? 0 : 1;
    case kStkIfMenuHelp: return stk_MmiMenu().present != 0 && stk_MmiMenu().help != 0 ? 1 : 0;
    // The star key is the help key on these screens. It and the condition below split the digit
    // keys between them, so one key press cannot satisfy both.
    case kStkIfKeyHelp: return p_mes.key_code == kLkKeyDigit && p_mes.key_char == kLkCharStar ? 1 : 0;
    case kStkIfKeyOtherDigit: return p_mes.key_code == kLkKeyDigit && p_mes.key_char != kLkCharStar ? 1 : 0;
    case kStkIfGetInkeyText:
      // A single-key question comes in three forms that share one screen kind; the inkey field
      // tells text, yes/no and digit apart.
      return sc.kind == kStkScreenGetInkey && sc.inkey == kStkInkeyAlphabet ? 1 : 0;
    case kStkIfYesNo: return sc.kind == kStkScreenGetInkey && sc.inkey == kStkInkeyYesNo ? 1 : 0;
    case kStkIfGetInkeyDigit: return sc.kind == kStkScreenGetInkey && sc.inkey == kStkInkeyDigits ? 1 : 0;
    case kStkIfPlayTone: return sc.kind == kStkScreenPlayTone ? 1 : 0;
    case kStkIfSetUpCall: return sc.kind == kStkScreenSetUpCall ? 1 : 0;
    case kStkIfNotice: return sc.kind == kStkScreenNotice ? 1 : 0;
    case kStkIfSessionEnded:
      // The tests run from left to right, so the session's state is asked for only when the event
      // is the end-of-session message.
      return lk_EventIsMessage() && p_mes.v_OpType == APPI_STK_END_SESSION_IND && stk_MmiSessionEnded() ? 1 : 0;
    case kStkIfKeyEvent: return lk_EventIsMessage() && p_mes.v_OpType == APPI_EDP_KEY_INFO_IND ? 1 : 0;
    case kStkIfIdleText: return stk_MmiIdleText().present != 0 ? 1 : 0;
    case kStkIfYesKey: return p_mes.key_code == kKeySoftkey1 ? 1 : 0;
    case kStkIfEndKey: return p_mes.key_code == kKeyEnd ? 1 : 0;
    default: return 0;
  }
}

// The card's menu screen.
void StkMenuTask(const MccRecord* r) {
  switch (r->v_attrib2) {
    case kStkTaskDrawMenuTitle: {
      const char* label = stk_MmiMenuLabel();
      // A missing label is drawn as an empty text, which blanks the window.
      DrawInWindow(label != nullptr ? label : "");
      return;
    }
    case kStkTaskDrawMenuItem: {
      char text[kStkMmiItemTextSize + 8];
      stk_MmiMenuItemText(text, sizeof text);
      DrawInWindow(text);
      return;
    }
    case kStkTaskNextMenuItem: stk_MmiMenuStep(1); return;
    case kStkTaskPreviousMenuItem: stk_MmiMenuStep(-1); return;
    // Choosing and asking for help act on the same highlighted item; the flag alone tells them
    // apart.
    case kStkTaskChooseMenuItem: stk_MmiMenuChoose(false); return;
    case kStkTaskMenuItemHelp: stk_MmiMenuChoose(true); return;
    case kStkTaskFirstMenuItem: stk_MmiMenuFirst(); return;
    default: return;
  }
}

void StkBs(const MccRecord* r) {
  // Starts the tone. Its end arrives as the melody confirmation in kStkReplies, while a key press
  // stops it early through kStkTaskToneStopped.
  if (r->v_attrib2 == kStkBsPlayTone) stk_MmiSendTone(true);
}

// Nothing is kept from the tone's confirmation; the entry is there to be bound with the reply
// table.
void StkRp(RtkMessage*, uint8_t, const MccRecord*) {}

constexpr MmiReplyPair kStkReplies[] = {
    {MOBI_MEL_MELODY_CNF, 0},  // 0 the tone has ended
};

void StkTask(const MccRecord* r) {
  switch (r->v_attrib2) {
    case kStkTaskSelectMenu: stk_SendMenuSelection(0, false); return;
    case kStkTaskDrawText: DrawInWindow(stk_MmiScreen().text); return;
    // The edit buffer goes along with the answer whichever screen is confirmed, so for input
    // screens it must still hold the typed text.
    case kStkTaskDone: stk_MmiAnswer(kStkAnswerDone, lk3_3ReadEditBuffer()); return;
    // The End key and the other ways out give different answers, so the card can be told whether
    // the user went back or ended the session.
    case kStkTaskLeft: stk_MmiAnswer(p_mes.key_code == kKeyEnd ? kStkAnswerEnd : kStkAnswerBack, nullptr); return;
    case kStkTaskDrawItem: {
      char text[kStkMmiItemTextSize + 8];
      stk_MmiCurrentItemText(text, sizeof text);
      DrawInWindow(text);
      return;
    }
    case kStkTaskNextItem: stk_MmiSelectStep(1); return;
    case kStkTaskPreviousItem: stk_MmiSelectStep(-1); return;
    case kStkTaskYes: stk_MmiAnswerYesNo(true); return;
    case kStkTaskNo: stk_MmiAnswerYesNo(false); return;
    case kStkTaskKey: stk_MmiAnswerKey(p_mes.key_char); return;
    case kStkTaskDrawIdleText: DrawInWindow(stk_MmiIdleText().text); return;
    case kStkTaskEditorTitle: lk7_SetNextEditorTitle(stk_MmiScreen().text); return;
    case kStkTaskToneStopped:
      // The tone is stopped before the answer goes out, while the toolkit screen it belongs to is
      // still the current one.
      stk_MmiSendTone(false);
      stk_MmiAnswer(p_mes.key_code == kKeyEnd ? kStkAnswerEnd : kStkAnswerBack, nullptr);
      return;
    // The menu's tasks have their own handler, which ignores numbers it doesn't know.
    default: StkMenuTask(r); return;
  }
}

// The main-menu item of the card's menu: labelled with its alpha.
const char* StkText(const MccRecord*) { return stk_MmiMenuLabel(); }

}  // namespace

// Runs at the MMI's start. The init functions are bound by name and the other entries by module
// number; the call and edit modules bind themselves.
void mmi_BindApplicationModules() {
  cal_BindModule();
  ed_BindModule();
  gp_lk_OrgStartAlarmAlert = org_StartAlarmAlert;
  lk_BindMmiModuleInit("sec0_0init", SecInit);
  MmiModuleEntry sec = lk_DefaultMmiModule(LK_MOD_SEC);
  sec.task = SecTask;
  sec.cond = SecIf;
  lk_BindMmiModule(LK_MOD_SEC, sec);
  lk_BindMmiModuleInit("acc0_0init", AccInit);
  // This entry starts empty, so what is not set below stays unset. Modules that begin with
  // lk_DefaultMmiModule keep the engine's own handler for the entries they don't replace.
  MmiModuleEntry acc{};
  acc.ip = AccIp;
  acc.cond = AccIf;
  acc.task = AccTask;
  acc.bs = AccBs;
  acc.rp = AccRp;
  // The row count is computed from the array, so a row added to the table is covered without a
  // change here.
  acc.replies = MmiReplyTable{kAccReplies, static_cast<uint16_t>(sizeof kAccReplies / sizeof kAccReplies[0])};
  lk_BindMmiModule(LK_MOD_ACC, acc);
  MmiModuleEntry net = lk_DefaultMmiModule(LK_MOD_NET);
  net.ip = NetIp;
  net.cond = NetIf;
  net.task = NetTask;
  net.replies = MmiReplyTable{kNetReplies, static_cast<uint16_t>(sizeof kNetReplies / sizeof kNetReplies[0])};
  lk_BindMmiModule(LK_MOD_NET, net);
  MmiModuleEntry pap{};
  pap.ip = PapIp;
  pap.cond = PapIf;
  pap.task = PapTask;
  lk_BindMmiModule(LK_MOD_PAP, pap);
  MmiModuleEntry org{};
  org.task = OrgTask;
  org.bs = OrgBs;
  org.rp = OrgRp;
  org.cond = OrgIf;
  org.replies = MmiReplyTable{kOrgReplies, static_cast<uint16_t>(sizeof kOrgReplies / sizeof kOrgReplies[0])};
  lk_BindMmiModule(LK_MOD_ORG, org);
  // Gives the clock process the organiser's alarm reload as a callback, so the two need no direct
  // call between them.
  clk_SetOrganiserReload(Org_ReloadAlarm);
  MmiModuleEntry dir = lk_DefaultMmiModule(LK_MOD_DIR);
  dir.task = DirTask;
  // The default has to be saved before the field is replaced, or DirBs would have nothing to pass
  // unknown operations to. The same goes for the answer and condition handlers below.
  g_dir_default_bs = dir.bs;
  dir.bs = DirBs;
  dir.replies = MmiReplyTable{kDirReplies, static_cast<uint16_t>(sizeof kDirReplies / sizeof kDirReplies[0])};
  g_dir_default_rp = dir.rp;
  dir.rp = DirRp;
  g_dir_default_if = dir.cond;
  dir.cond = DirIf;
  lk_BindMmiModule(LK_MOD_DIR, dir);
  MmiModuleEntry stk = lk_DefaultMmiModule(LK_MOD_STK);
  stk.ip = StkIp;
  stk.cond = StkIf;
  stk.task = StkTask;
  // The text entry labels the card's menu item with the name the card supplies, so the label
  // follows the card and not the handset's language texts.
  stk.text = StkText;
  stk.bs = StkBs;
  stk.rp = StkRp;
  stk.replies = MmiReplyTable{kStkReplies, static_cast<uint16_t>(sizeof kStkReplies / sizeof kStkReplies[0])};
  lk_BindMmiModule(LK_MOD_STK, stk);
}

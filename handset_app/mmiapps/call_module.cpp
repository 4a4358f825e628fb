// The call module: column 0 of the module table and the services the
// front end and the other modules use of it.
#include "handset_app/mmiapps/call_module.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "handset_app/MMI/look/srce/lk1disp_route.h"
#include "handset_app/MMI/look/srce/lk_call_front_end.h"
#include "handset_app/MMI/look/srce/interpreter/lk2sub.h"
#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/MMI/look/srce/context/lk6cont.h"
#include "handset_app/MMI/look/srce/lk8_mcc_module.h"
#include "handset_app/MMI/look/srce/core/lk_look.h"
#include "handset_app/callsettings/h323_items.h"
#include "handset_app/appmodules/mmi_module_data.h"
#include "handset_app/callmgr/call_screen.h"
#include "handset_app/callmgr/callmgr.h"
#include "handset_app/callmgr/callmgr_msgs.h"
#include "handset_app/console/console.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/hw/hau/hau.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/mmiapps/call_log_block.h"
#include "handset_app/mmiapps/mmi_apps.h"
#include "handset_app/neighbours/spv_neighbours.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/trace/trace.h"
#include "libmerrow/foundation/program_services.h"

CalSharedState gv_cal_Shared{};

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

constexpr uint8_t kUiTrace = PID_MMI;
// The front end's key events: a key goes down, comes up.
constexpr int kKeyDown = 31;
constexpr int kKeyUp = 32;
// The press kind of a key going down; the others (long press, repeat)
// come while the key is still held.
constexpr uint8_t kShortPress = 0;

// The front end's key code of the digit that went down at the switch and
// whose release has not come yet, -1 for none (the MMI task's).
int g_key_down = -1;

// The call log, newest first, and the store's block slot of each entry;
// its blocks are saved under g_log_mu, so they reach the store in order.
std::mutex g_log_mu;
CalCallLogEntry g_log[kCalCallLogEntries];
uint8_t g_log_slot[kCalCallLogEntries];
size_t g_log_count = 0;
uint32_t g_log_sequence = 0;  // the newest entry's
bool g_log_loaded = false;
// The longest an entry's save waits for the RAM image's first load.
constexpr int kLoadWaitMs = 30000;

std::mutex g_ext_mu;
std::string g_registered_extension;

// The front end's timer tick, own-call query and keys for the look.
void FrontEndKey(uint8_t edge, uint8_t key_type, uint8_t key_value);
const LkCallFrontEndRegistration kCallFrontEnd([](LkCallFrontEndHooks& hooks) {
  hooks.CallMgr_SendTick = [] { CallMgr_SendLampMsg(static_cast<int>(kCallMgrStTick)); };
  hooks.CallMgr_HasOwnCall = [] {
    Guard g(CallMgr_Lock());
    return static_cast<uint8_t>(CallMgr_HasOwnCall() != 0 ? 1 : 0);
  };
  hooks.CallMgr_Key = FrontEndKey;
});

// UTF-16 units into UTF-8, cut at a unit 0, at `units` and at the room
// of `out` (a character never split).
void ToUtf8(const uint16_t* in, int units, char* out, size_t size) {
  size_t n = 0;
  for (int i = 0; i < units && in[i] != 0; ++i) {
    uint32_t c = in[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (in[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    char b[4];
    size_t k;
    if (c < 0x80) {
      b[0] = static_cast<char>(c), k = 1;
    } else if (c < 0x800) {
      b[0] = static_cast<char>(0xC0 | c >> 6), b[1] = static_cast<char>(0x80 | (c & 0x3F)), k = 2;
    } else if (c < 0x10000) {
      b[0] = static_cast<char>(0xE0 | c >> 12), b[1] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
      b[2] = static_cast<char>(0x80 | (c & 0x3F)), k = 3;
    } else {
      b[0] = static_cast<char>(0xF0 | c >> 18), b[1] = static_cast<char>(0x80 | (c >> 12 & 0x3F));
      b[2] = static_cast<char>(0x80 | (c >> 6 & 0x3F)), b[3] = static_cast<char>(0x80 | (c & 0x3F)), k = 4;
    }
    if (n + k >= size) break;
    std::memcpy(out + n, b, k);
    n += k;
  }
  out[n] = '\0';
}

int Clamp(int16_t length) { return length < 0 ? 0 : length > kCaFbTextUnits ? kCaFbTextUnits : length; }

RtkMessage* Block(uint16_t size) {
  auto* m = static_cast<RtkMessage*>(RtkGetMemory(size));
  if (m != nullptr) std::memset(RtkParams(m), 0, size - sizeof(RtkMessage));
  return m;
}

// ---- The call screen ------------------------------------------------------------

// Whether a record of the appearances (those the switch lights, whether
// or not their labels came) is in `state`.
bool AnyAppearanceIn(int state) {
  Guard g(CallMgr_Lock());
  for (int i = 0; i < kCaFbCallAppearances; ++i) {
    if (pCaFb[i].state == state) return true;
  }
  return pCaFb[kCaFbUnnamed].state == state;
}

void DrawCallScreen() {
  char line[3 * kCaFbLineUnits + 1];
  cal_ConfLeave();
  {
    Guard g(CallMgr_Lock());
    gv_CallMgr.callScreenShown = true;
    ToUtf8(gv_CallMgr.switchDisplay, kCaFbLineUnits, line, sizeof line);
  }
  for (size_t n = std::strlen(line); n > 0 && line[n - 1] == ' '; --n) line[n - 1] = '\0';
  std::printf("CAL> call screen: %s\n", line);
  lk_DvrxDrawAppearanceList();
}

void LeaveCallScreen() {
  cal_ConfLeave();
  Guard g(CallMgr_Lock());
  gv_CallMgr.callScreenShown = false;
}

void OffHook() {
  // The digit keys report their releases, so that a key held sounds and
  // its release frame follows.
  lk_SendDigitReleaseConfig();
  if (CallMgr_HookState() != 0) return;
  CallMgr_SetHookState(1);
  CallMgr_SendHookToAudio(1);
  cal_SendAudioPathReq(1);
}

void OnHook() {
  if (CallMgr_HookState() == 0) return;
  // A digit still held is let go first: its tone stops, the switch gets
  // its release.
  if (g_key_down >= 0) CallMgr_SendKeyEvent(kKeyUp, g_key_down);
  g_key_down = -1;
  CallMgr_SetHookState(0);
  // The front end closes the voice path (cal_SendAudioPathReq 0) first.
  CallMgr_SendHookToAudio(0);
}

// A digit goes down at the switch while off hook, and comes up at its
// release; a long press or a repeat is the same key still held: nothing
// is sent.
void FrontEndKey(uint8_t edge, uint8_t key_type, uint8_t key_value) {
  if (key_type != kCalKeyDigit) return;
  const int code = cal_FrontEndKeyCode(key_value);
  if (code < 0) return;
  if (edge == kLkKeyPress) {
    if (CallMgr_HookState() == 0) return;
    g_key_down = code;
    CallMgr_SendKeyEvent(kKeyDown, code);
    return;
  }
  if (g_key_down == code) g_key_down = -1;
  if (CallMgr_HookState() != 0) CallMgr_SendKeyEvent(kKeyUp, code);
}

void DialEditBuffer() {
  const char* text = lk3_3ReadEditBuffer();
  OffHook();
  if (text == nullptr || text[0] == '\0') return;
  const size_t n = strnlen(text, kCaFbTextUnits);
  tra1_3trace(kUiTrace, "CAL> dial %zu digits", n);
  CallMgr_QueueDialString(text, static_cast<int>(n));
}

// ---- Entries --------------------------------------------------------------------

uint8_t CalIf(RtkMessage*, const MccRecord* r) {
  cal_UpdateAlertKept();
  switch (r->v_attrib2) {
    case kCalIfCallScreenShown: {
      Guard g(CallMgr_Lock());
      return gv_CallMgr.callScreenShown ? 1 : 0;
    }
    case kCalIfInCall: return cal_InCall() ? 1 : 0;
    case kCalIfRinging: return AnyAppearanceIn(caRinging) ? 1 : 0;
    case kCalIfSendKey: return p_mes.key_code == kCalKeySend ? 1 : 0;
    case kCalIfEndKey: return p_mes.key_code == kCalKeyEnd ? 1 : 0;
    case kCalIfLeftSoftkey: return p_mes.key_code == kCalKeyLeftSoft ? 1 : 0;
    case kCalIfConferenceKey: return cal_ConfKeyOpens() ? 1 : 0;
    case kCalIfConferenceLines: return cal_ConfHasLines() ? 1 : 0;
    case kCalIfConferenceStep: return cal_ConfStepKey() ? 1 : 0;
    case kCalIfConferenceShown: return cal_ConfShown() ? 1 : 0;
    default: return 0;
  }
}

void CalTask(const MccRecord* r) {
  switch (r->v_attrib2) {
    case kCalTaskDrawCallScreen: DrawCallScreen(); break;
    case kCalTaskOffHook: OffHook(); break;
    case kCalTaskOnHook:
      OnHook();
      LeaveCallScreen();
      break;
    case kCalTaskKey:
      if (p_mes.key_type == kShortPress) FrontEndKey(kLkKeyPress, p_mes.key_code, p_mes.key_char);
      break;
    case kCalTaskDialEditBuffer: DialEditBuffer(); break;
    case kCalTaskDropScreens: lk6_2ClearContext(2); break;
    case kCalTaskPushAppearance: CallMgr_PressHighlightedButton(); break;
    case kCalTaskConferenceLine: cal_ConfDrawLine(); break;
    case kCalTaskConferencePosition: cal_ConfDrawPosition(); break;
    case kCalTaskConferenceStep: cal_ConfStep(); break;
    case kCalTaskConferenceAct: cal_ConfAct(false); break;
    case kCalTaskConferenceCancel: cal_ConfCancel(); break;
    case kCalTaskConferenceDrop: cal_ConfAct(true); break;
    default: break;
  }
  cal_UpdateAlertKept();
}

void CalIp(RtkMessage*, const MccRecord*) { cal_UpdateAlertKept(); }

void CalBs(const MccRecord* r) {
  if (r->v_attrib2 == kCalBsConferenceDetails) cal_ConfStartCapture();
}

void CalInit() {
  cal_ReloadCallLog();
  cal_ClearSharedState();
  gv_Mute = 0;
  cal_UpdateAlertKept();
}

// Takes the stored entries (g_log_mu held), once the RAM image is loaded:
// the valid blocks, newest first.
void LoadLocked() {
  if (g_log_loaded || !hfd_WaitRamImageLoaded(0)) return;
  g_log_loaded = true;
  struct Found {
    uint32_t sequence;
    uint8_t slot;
    CalCallLogEntry entry;
  };
  std::vector<Found> found;
  {
    std::lock_guard<std::recursive_mutex> image(hfd_ImageLock());
    for (unsigned slot = 0; slot < kDirCallLogEntries; ++slot) {
      const uint8_t* block = hfd2_30ReadBlockNameInRamImage(static_cast<BlockName>(kDirCallLogBlock + slot));
      Found f{0, static_cast<uint8_t>(slot), {}};
      if (block != nullptr && cal_DecodeCallLogBlock(block, &f.sequence, &f.entry)) found.push_back(f);
    }
  }
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.sequence > b.sequence; });
  g_log_count = std::min(found.size(), kCalCallLogEntries);
  for (size_t i = 0; i < g_log_count; ++i) {
    g_log[i] = found[i].entry;
    g_log_slot[i] = found[i].slot;
  }
  g_log_sequence = found.empty() ? 0 : found.front().sequence;
}

// The slot for a new entry: a free one, else the oldest entry's.
uint8_t NextSlotLocked() {
  if (g_log_count == kCalCallLogEntries) return g_log_slot[kCalCallLogEntries - 1];
  for (uint8_t slot = 0; slot < kDirCallLogEntries; ++slot) {
    if (std::find(g_log_slot, g_log_slot + g_log_count, slot) == g_log_slot + g_log_count) return slot;
  }
  return 0;
}

// Into the RAM image at once, and to the section file by the flash
// writer's next pass.
void SaveLocked(uint8_t slot, uint8_t (&block)[kDirCallLogBlockSize]) {
  if (hfd2_31SaveBlockNameInRamImage(static_cast<BlockName>(kDirCallLogBlock + slot), block) == nullptr) {
    tra1_3trace(kUiTrace, "CAL> call log slot %u not saved", static_cast<unsigned>(slot));
  }
}

}  // namespace

void cal_FillOutlet(CallMgrOutlet* o) {
  o->callLog = cal_AddCallLog;
  o->missedCall = cal_MissedCall;
  o->closeVoicePath = [] { cal_SendAudioPathReq(0); };
  o->clearSharedCallState = cal_ClearSharedState;
}

int cal_FrontEndKeyCode(uint8_t key_char) {
  if (key_char >= 1 && key_char <= 9) return key_char;
  if (key_char == 10) return 0;
  if (key_char == 11 || key_char == 12) return key_char - 1;
  return -1;
}

bool cal_InCall() {
  Guard g(CallMgr_Lock());
  return CallMgr_HookState() != 0 || AnyAppearanceIn(caRinging) || AnyAppearanceIn(caActive) ||
         AnyAppearanceIn(caHeld) || CallMgr_HasOwnCall() != 0;
}

void cal_UpdateAlertKept() {
  lk1_StartCallTick();
  bool shown;
  {
    Guard g(CallMgr_Lock());
    shown = gv_CallMgr.callScreenShown;
  }
  if (shown || cal_InCall()) {
    gs_look.v_flag.fetch_and(~FL_CALL_ALERT_KEPT);
  } else {
    gs_look.v_flag.fetch_or(FL_CALL_ALERT_KEPT);
  }
}

void cal_BindModule() {
  lk_BindMmiModuleInit("cal0_0init", CalInit);
  MmiModuleEntry cal = lk_DefaultMmiModule(LK_MOD_CAL);
  cal.ip = CalIp;
  cal.cond = CalIf;
  cal.task = CalTask;
  cal.bs = CalBs;
  lk_BindMmiModule(LK_MOD_CAL, cal);
}

void cal_AddCallLog(const CaFbCallLog* entry) {
  if (entry == nullptr) return;
  CalCallLogEntry e{};
  ToUtf8(entry->name, Clamp(entry->nameLength), e.name, sizeof e.name);
  ToUtf8(entry->number, Clamp(entry->numberLength), e.number, sizeof e.number);
  e.call_type = entry->callType;
  e.call_value = entry->callValue;
  e.date_time = entry->dateTime;
  // The stored entries first, so the new one takes a free or the oldest
  // slot and none is written over.
  hfd_WaitRamImageLoaded(kLoadWaitMs);
  std::lock_guard<std::mutex> g(g_log_mu);
  LoadLocked();
  const uint8_t slot = NextSlotLocked();
  for (size_t i = kCalCallLogEntries - 1; i > 0; --i) {
    g_log[i] = g_log[i - 1];
    g_log_slot[i] = g_log_slot[i - 1];
  }
  g_log[0] = e;
  g_log_slot[0] = slot;
  if (g_log_count < kCalCallLogEntries) ++g_log_count;
  if (++g_log_sequence == 0) g_log_sequence = 1;
  uint8_t block[kDirCallLogBlockSize];
  cal_EncodeCallLogBlock(g_log_sequence, e, block);
  SaveLocked(slot, block);
  DirCallList list;
  if (dir_CallListOfType(e.call_type, &list)) dir_SaveCallListEntry(list, e.number, e.date_time);
}

void cal_MissedCall() {
  std::lock_guard<std::mutex> g(g_log_mu);
  if (gv_call_MissedCount < UINT16_MAX) ++gv_call_MissedCount;
}

size_t cal_CallLogCount() {
  std::lock_guard<std::mutex> g(g_log_mu);
  LoadLocked();
  return g_log_count;
}

bool cal_CallLogEntry(size_t n, CalCallLogEntry* out) {
  std::lock_guard<std::mutex> g(g_log_mu);
  LoadLocked();
  if (n >= g_log_count || out == nullptr) return false;
  *out = g_log[n];
  return true;
}

void cal_ReloadCallLog() {
  std::lock_guard<std::mutex> g(g_log_mu);
  for (CalCallLogEntry& e : g_log) e = CalCallLogEntry{};
  g_log_count = 0;
  g_log_sequence = 0;
  g_log_loaded = false;
  gv_call_MissedCount = 0;
  LoadLocked();
}

void cal_ClearCallLog() {
  std::lock_guard<std::mutex> g(g_log_mu);
  LoadLocked();
  for (size_t i = 0; i < g_log_count; ++i) {
    uint8_t block[kDirCallLogBlockSize] = {};
    SaveLocked(g_log_slot[i], block);
  }
  for (CalCallLogEntry& e : g_log) e = CalCallLogEntry{};
  g_log_count = 0;
  g_log_sequence = 0;
  gv_call_MissedCount = 0;
}

// The MMI's start and the front end's parser thread (the switch's
// destructive reset) clear it.
void cal_ClearSharedState() {
  static std::mutex mu;
  std::lock_guard<std::mutex> g(mu);
  gv_cal_Shared = CalSharedState{};
}

void cal_OnRegistration(const char* extension) {
  const std::string ext = extension != nullptr ? std::string(extension, strnlen(extension, kCaFbTextUnits)) : "";
  if (ext.empty()) {
    CallMgr_EnterUnnamedRegi();
    return;
  }
  bool same;
  {
    std::lock_guard<std::mutex> g(g_ext_mu);
    same = ext == g_registered_extension;
    g_registered_extension = ext;
  }
  if (same) {
    CallMgr_MarkSameUser();
  } else {
    CallMgr_MarkNewUser();
  }
  CallMgr_LogOn(0);
  // Leaving resets the switch display and the labels' download state:
  // only an unnamed registration is left, so that the lines and labels
  // the switch sent since the registration stay.
  if (CallMgr_IsUnnamedRegi() != 0) CallMgr_LeaveUnnamedRegi();
}

void cal_RegistrationHook() {
  char extension[h323set::kExtensionSize + 1] = {};
  read_orvex_h323_db(h323set::kItemExtension, extension, nullptr, nullptr);
  extension[h323set::kExtensionSize] = '\0';
  cal_OnRegistration(extension);
}

void cal_FollowRegistration(uint32_t state) { sip_start_flag.store(state == kNetRegistrationRegistered ? 1 : 0); }

extern "C" int cal_MuteState(void) { return gv_Mute.load() != 0 ? 1 : 0; }

extern "C" void cal_SendAudioPathReq(uint8_t mode) {
  const RtkProcessAddress mmi = RtkAddress(0, PID_MMI), hau = RtkAddress(0, PID_HAU);
  if (mode == 0) {
    RtkMessage* m = Block(sizeof(RtkMessage) + 1);
    if (m == nullptr) return;
    RtkParams(m)[0] = kHauUserCall;
    tra1_3trace(kUiTrace, "CAL> voice path closed");
    Rtk05_2SendMsgToProcess(mmi, hau, MOBI_HAU_CLOSE_REQ, m);
    return;
  }
  auto* m = reinterpret_cast<HauOpenReq*>(Block(sizeof(HauOpenReq)));
  if (m == nullptr) return;
  m->p.call_micro = 2;  // the microphone as it is
  m->p.word_b = static_cast<uint32_t>(kHauUserCall) << 24;
  tra1_3trace(kUiTrace, "CAL> voice path opened");
  Rtk05_2SendMsgToProcess(mmi, hau, MOBI_HAU_OPEN_REQ, &m->head);
}

extern "C" void cal_ShowMmiStatus(void) {
  int hook, ringing, active, held, shown;
  {
    Guard g(CallMgr_Lock());
    hook = CallMgr_HookState();
    ringing = CallMgr_IsRinging();
    active = CallMgr_QueryActive();
    held = CallMgr_IsHeld();
    shown = gv_CallMgr.callScreenShown ? 1 : 0;
  }
  std::printf("=================== MMI status ===================\n");
  std::printf("Hook         : %s\n", hook != 0 ? "off" : "on");
  std::printf("Ringing      : %d\n", ringing);
  std::printf("Active call  : %d\n", active);
  std::printf("Held call    : %d\n", held);
  std::printf("Call screen  : %d\n", shown);
  std::printf("Mute         : %u\n", static_cast<unsigned>(gv_Mute.load()));
  std::printf("Missed calls : %u\n", static_cast<unsigned>(gv_call_MissedCount));
  std::printf("Call log     : %zu\n", cal_CallLogCount());
  std::printf("Registration : %u\n", static_cast<unsigned>(gv_net_RegState));
  std::printf("Network state: %u\n", static_cast<unsigned>(gv_net_NetworkState.load()));
  std::printf("SIP start    : %u\n", static_cast<unsigned>(sip_start_flag.load()));
  std::printf("==================================================\n");
  std::fflush(stdout);
}

void cal_ShowCallLog(void) {
  std::vector<CalCallLogEntry> entries;
  {
    std::lock_guard<std::mutex> g(g_log_mu);
    LoadLocked();
    entries.assign(g_log, g_log + g_log_count);
  }
  std::printf("=================== Call log =====================\n");
  for (size_t n = 0; n < entries.size(); ++n) {
    const CalCallLogEntry& e = entries[n];
    const char* type = e.call_type == kCallDialled    ? "dialled"
                       : e.call_type == kCallAnswered ? "answered"
                       : e.call_type == kCallMissed   ? "missed"
                                                      : "unknown";
    // The front end's packed date: year << 20, month << 16, day << 11,
    // hour << 6, minute.
    const uint32_t d = e.date_time;
    std::printf("%zu: %s number=%s name=%s date=%u-%02u-%02u %02u:%02u\n", n, type, e.number, e.name, d >> 20,
                (d >> 16) & 0xF, (d >> 11) & 0x1F, (d >> 6) & 0x1F, d & 0x3F);
  }
  std::printf("==================================================\n");
  std::fflush(stdout);
}

namespace {
void CmdMmiStatus(const std::vector<std::string>&) { cal_ShowMmiStatus(); }
void CmdCallLog(const std::vector<std::string>&) { cal_ShowCallLog(); }
}  // namespace

void cal_AddConsoleCommands() {
  static const ConsoleCommand kCommands[] = {CONSOLE_COMMAND("mmi_status", CmdMmiStatus, -1),
                                             CONSOLE_COMMAND("call_log", CmdCallLog, -1)};
  console_AddCommands(kCommands, sizeof kCommands / sizeof kCommands[0]);
}

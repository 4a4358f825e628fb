// The report and confirmation opcodes: timed reports with their tones,
// confirmation boxes that wait for a key of their key mask, and their
// wait states. A wait that a key ends continues with the next record while
// that key is still the current event.
#include <cstdint>
#include <cstring>

#include "handset_app/appmodules/mmi_module_data.h"
#include "handset_app/MMI/look/srce/interpreter/lk0tab.h"
#include "handset_app/MMI/look/srce/interpreter/lk2sub.h"
#include "handset_app/MMI/look/srce/interpreter/lk2sub_keyfilter.h"
#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/lk4driv_services.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv_window.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_font.h"
#include "handset_app/MMI/look/srce/toolkit/lk_submodule_draw.h"
#include "handset_app/MMI/look/srce/lk5msg.h"
#include "handset_app/MMI/look/srce/context/lk6cont.h"
#include "handset_app/MMI/look/srce/lk8_mcc_modcall.h"
#include "handset_app/MMI/look/srce/lk8_mcc_neighbours.h"
#include "handset_app/MMI/look/srce/toolkit/lk9_anim.h"
#include "handset_app/MMI/look/srce/interpreter/lk_common.h"
#include "handset_app/MMI/look/srce/lk_report.h"
#include "handset_app/MMI/look/srce/lk_services.h"
#include "handset_app/MMI/look/srce/lk_texts_service.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/uitexts/lk_texts.h"
#include "handset_app/MMI/look/srce/lk_toolkit_neighbours.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/ids/message_ids.h"

namespace {

constexpr uint16_t kToneBlock = eep::block::HEE_ORVEX_SOUND_SETTINGS;
constexpr uint8_t kInformationMelody = 0xA7;
constexpr uint8_t kErrorMelody = 0xA8;
constexpr uint8_t kType10Melody = 0xAB;
constexpr uint8_t kMelodyOnce = 5;
constexpr uint8_t kTypeKeepsMelody = 13;
// The security module's refusal: "Not allowed" as an error report for 2 s.
constexpr uint8_t kRefusalReportType = 5;
constexpr uint16_t kNotAllowedText = 239;
constexpr uint8_t kRefusalSoftkeys = 17;
constexpr uint32_t kRefusalReportMs = 2000;
constexpr uint16_t kHoldWhileShown = 4;
constexpr uint16_t kEditBufferText = 0xFFFF;
constexpr uint8_t kConfirmSoftkeysAsGiven = 20;
constexpr uint16_t kNoLabel = 46;
constexpr uint8_t kMelVolMax = 5;
constexpr uint8_t kMelVolMin = 1;
constexpr uint16_t kExitLabels[] = {12, 21, 29, 34, 39, 46, 56, 71, 76, 81, 89, 100, 107, 117, 119, 133};

uint8_t g_report_type = 0;
const char* g_report_text = nullptr;

bool IsTimer() { return p_mes.kind == 1; }
bool IsMessage(uint16_t id) { return p_mes.kind == 0 && p_mes.v_OpType == id; }
bool IsKey() { return IsMessage(APPI_EDP_KEY_INFO_IND); }
bool IsIndication() { return p_mes.kind == 0 && p_mes.msg_class == LK_CLASS_IND; }
bool Locked() { return (gs_look.v_flag.load() & FL_KEYPAD_LOCKED) != 0; }
bool InCall() { return (gs_look.v_flag.load() & FL_INCALL) != 0; }
void Tone(uint8_t tone) { gs_lk_DriverServices.generate_key_tone(tone); }

void ClearReport() {
  g_report_type = 0;
  g_report_text = nullptr;
}

uint8_t Continue(LkMeState* me) {
  lk_NextRecord(me);
  return MCC_CONTINUE;
}

// The information and error tone switches of block 0x2303.
void ToneSwitches(bool* information, bool* error) {
  const uint8_t* block = hfd2_30ReadBlockNameInRamImage(kToneBlock);
  *information = block != nullptr && (block[1] << 8 | block[2]) != 0;
  *error = block != nullptr && (block[3] << 8 | block[4]) != 0;
}

void PlayReportTone(uint8_t type) {
  bool information = false, error = false;
  ToneSwitches(&information, &error);
  if (type == 10) {
    hmel1_20SendStartMessage_chk(kType10Melody, InCall() ? 1 : lk4_GetKeyToneVolume(), kMelodyOnce);
    return;
  }
  if (InCall()) return;
  const bool info_type = type == 1 || type == 2 || type == 3 || type == 11 || type == 12 || type == 14;
  if (info_type && information) hmel1_20SendStartMessage_chk(kInformationMelody, lk4_GetKeyToneVolume(), kMelodyOnce);
  if ((type == 5 || type == 6) && error) hmel1_20SendStartMessage_chk(kErrorMelody, lk4_GetKeyToneVolume(), kMelodyOnce);
}

uint8_t McReport(LkMeState* me) {
  const MccRecord* r = me->p_mcc;
  gs_lk_ContextServices.lk6_ClearOneContext(kLkLiveContext, 0);
  // While the security module refuses, every report says so.
  const bool refused = sec_RefusalFlag.load() == 1;
  const uint8_t type = refused ? kRefusalReportType : r->v_attrib1;
  PlayReportTone(type);
  const bool plain = !Locked() && (gs_look.v_flag2.load() & FL_DEBUG_MODE) == 0;
  const char* text = gs_lk_TextServices.lk_get_text(refused ? kNotAllowedText : r->v_attrib4);
  lk_DisplayReport(type, text, refused ? kRefusalSoftkeys : plain ? kLkReportBackSoftkey : 0, 0);
  g_report_type = type;
  g_report_text = text;
  lk_StopMmiTimer(MMI_ICON_TIMER);
  lk_StopMmiTimer(MMI_DEFAULT_TIMER);
  me->state = MCC_REPORT_S;
  lk6_StartRestorableTimer(MMI_DISPLAY_TIMEOUT, refused ? kRefusalReportMs : static_cast<uint32_t>(r->v_attrib2) * 1000);
  me->event_mask = r->v_attrib5 == kHoldWhileShown ? 0 : LK_CLASS_IND;
  return MCC_TAKEN;
}

uint8_t EndReportByKey(LkMeState* me) {
  if (g_report_type != kTypeKeepsMelody) {
    hmel1_21SendStopMessage(0, 3);
    if (gv_MelodyVibratorOn == 1) {
      gv_MelodyVibratorOn = 0;
      lk_StopMmiTimer(MMI_VIB_MEL_ONCE_TIMER);
      hmel1_SetMultiPolyMelodyVibrator(0);
    }
  }
  lk_StopMmiTimer(MMI_DISPLAY_TIMEOUT);
  ClearReport();
  return Continue(me);
}

uint8_t McReportS(LkMeState* me) {
  lk_StopMmiTimer(MMI_DISP_TIMER);
  if (IsTimer()) {
    if (p_mes.timer_id != MMI_DISPLAY_TIMEOUT) return MCC_TAKEN;
    ClearReport();
    me->event_mask = kLkAllEventClasses;
    return Continue(me);
  }
  if (IsKey()) {
    if (Locked()) {
      if (g_report_type != kTypeKeepsMelody) hmel1_21SendStopMessage(0, 3);
      lk_StopMmiTimer(MMI_DISPLAY_TIMEOUT);
      ClearReport();
      return Continue(me);
    }
    if (p_mes.key_code != kLkKeySoftkey2 && p_mes.key_code != kLkKeyEnd) {
      Tone(kLkToneRefused);
      return MCC_TAKEN;
    }
    const uint8_t result = EndReportByKey(me);
    Tone(kLkToneAccepted);
    return result;
  }
  if (!IsIndication()) {
    lk5_0StoreMsg();
    return MCC_TAKEN;
  }
  if (IsMessage(APPI_EDP_KEY_RELEASED_IND)) return MCC_TAKEN;
  if (IsMessage(MMI_DISP_TIMER_IND) || IsMessage(MOBI_CLK_ALARM_EVENT_IND)) {
    ClearReport();
    return lk_GiveWay(me, kLkStackOfCall);
  }
  if (IsMessage(APPI_CALL_MO_SETUP_IND) || IsMessage(APPI_CALL_USER_ALERT_IND) ||
      IsMessage(APPI_CALL_ASYNC_DISCONNECT_IND)) {
    ClearReport();
    return lk_DropOut(me);
  }
  if (me->p_mcc->v_attrib5 == kHoldWhileShown) {
    lk5_0StoreMsg();
    return MCC_TAKEN;
  }
  return lk_GiveWay(me, kLkStackOfCall);
}

bool IsExitLabel(uint16_t id) {
  for (uint16_t e : kExitLabels) {
    if (e == id) return true;
  }
  return false;
}

const char* Label(uint16_t id) {
  const char* text = lk_get_sofk(id);
  return text != nullptr ? text : "";
}

uint8_t McConfirm(LkMeState* me) {
  const MccRecord* r = me->p_mcc;
  gs_lk_ContextServices.lk6_ClearOneContext(kLkLiveContext, 0);
  const char* title = gs_lk_TextServices.lk_get_text(kLkTitleConfirm);
  const char* left = Label(r->v_attrib2);
  const char* right = nullptr;
  if (r->v_attrib1 == kConfirmSoftkeysAsGiven) {
    if (r->v_attrib2 == kNoLabel) left = nullptr;
    if (r->v_attrib3 != kNoLabel) right = Label(r->v_attrib3);
  } else if (!IsExitLabel(r->v_attrib3)) {
    right = Label(r->v_attrib3);
  }
  const char* text = nullptr;
  if (r->v_attrib4 == kEditBufferText) {
    gs_lk_EditBuffer.position = 0;
    text = lk3_3ReadEditBuffer();
  } else {
    text = gs_lk_TextServices.lk_get_text(r->v_attrib4);
  }
  lk_DrawConfirmBox(4, title, left, right, text, 1);
  me->key_mask = r->v_attrib5;
  me->state = MCC_CONFIRM_S;
  me->event_mask = LK_CLASS_IND;
  return MCC_TAKEN;
}

uint8_t McSetConfirm(LkMeState* me) {
  me->key_mask = me->p_mcc->v_attrib2;
  me->state = MCC_CONFIRM_S;
  me->event_mask = LK_CLASS_IND;
  return MCC_TAKEN;
}

uint8_t McConfirmS(LkMeState* me) {
  if (IsTimer()) {
    if (p_mes.timer_id != MMI_UNLOCK_SEQUENCE_TIMER) return MCC_TAKEN;
    gs_look.v_UpdateIdleScreen = 1;
    return Continue(me);
  }
  if (IsKey()) {
    if (lk2_33key_in_filter(p_mes.key_code, p_mes.key_char, me->key_mask, 0, p_mes.key_type) != 1) {
      Tone(kLkToneRefused);
      return MCC_TAKEN;
    }
    if (p_mes.key_code == kLkKeyVolUp || p_mes.key_code == kLkKeyVolDown) {
      if (smafplaying2 == 0) {
        Tone(kLkToneRefused);
      } else if (p_mes.key_code == kLkKeyVolUp && mel_vol < kMelVolMax) {
        ++mel_vol;
      } else if (p_mes.key_code == kLkKeyVolDown && mel_vol > kMelVolMin) {
        --mel_vol;
      }
      return MCC_TAKEN;
    }
    Tone(kLkToneAccepted);
    return Continue(me);
  }
  if (!IsIndication()) {
    lk5_0StoreMsg();
    return MCC_TAKEN;
  }
  if (IsMessage(APPI_NET_REGISTRATION_IND)) return lk_DropOut(me);
  if (IsMessage(APPI_NET_NO_REGISTRATION_IND) && net_NoRegistration == 1) hmel1_21SendStopMessage(0, 3);
  return lk_GiveWay(me, kLkStackOfCall);
}

// ---- Edit-text writers --------------------------------------------------------------------

const char* EditText() { return lk3_3ReadEditBuffer(); }
uint16_t Length(const char* text) { return static_cast<uint16_t>(std::strlen(text)); }

uint8_t McPresent(LkMeState* me, uint8_t invalidate) {
  const char* text = EditText();
  if (text != nullptr) {
    lk4_7WriteWindow(me->p_mcc->v_attrib1, text, Length(text), me->p_mcc->v_attrib2, invalidate, 0);
  }
  return Continue(me);
}
uint8_t McPresentRefresh(LkMeState* me) { return McPresent(me, 1); }
uint8_t McPresentInvalid(LkMeState* me) { return McPresent(me, 0); }

uint8_t McPresentPos(LkMeState* me) {
  const MccRecord* r = me->p_mcc;
  const char* text = EditText();
  if (text != nullptr) {
    const uint8_t font = static_cast<uint8_t>(r->v_attrib5);
    const int16_t x = static_cast<int16_t>(r->v_attrib1);
    const int16_t width = static_cast<int16_t>(x <= 63 ? 128 - 2 * x : 128 - x);
    uint16_t options = static_cast<uint8_t>(r->v_attrib3);
    if (CountImagLength(text, Length(text), font) > width) options &= static_cast<uint16_t>(~kLkWinCentre);
    const uint8_t height = font < kLkFontIds ? aFontHeight[font] : 0;
    lk4_10WriteWindow1(x, static_cast<int16_t>(r->v_attrib2), width, height, font, text, Length(text), options,
                       static_cast<uint8_t>(r->v_attrib4) != 0 ? 1 : 0, 0, 0);
  }
  return Continue(me);
}

uint8_t McInvalidPresentPos(LkMeState* me) {
  const MccRecord* r = me->p_mcc;
  const char* text = EditText();
  if (text != nullptr) {
    const int16_t x = static_cast<int16_t>(r->v_attrib1);
    lk4_10WriteWindow1(x, static_cast<int16_t>(r->v_attrib2), static_cast<int16_t>(128 - x),
                       static_cast<int16_t>(r->v_attrib4), static_cast<uint8_t>(r->v_attrib5), text, Length(text),
                       static_cast<uint8_t>(r->v_attrib3), 0, 0, 0);
  }
  return Continue(me);
}

uint8_t McPresentPosWap(LkMeState* me) {
  const MccRecord* r = me->p_mcc;
  const char* text = EditText();
  if (text != nullptr) {
    const int16_t x = static_cast<int16_t>(r->v_attrib1);
    const int16_t y = static_cast<int16_t>(r->v_attrib2);
    lk4_10WriteWindow1(x, y, static_cast<int16_t>(128 - x), static_cast<int16_t>(120 - y),
                       static_cast<uint8_t>(r->v_attrib5), text, Length(text), static_cast<uint8_t>(r->v_attrib3),
                       static_cast<uint8_t>(r->v_attrib4) != 0 ? 1 : 0, 0, 0);
  }
  return Continue(me);
}

uint8_t McNotice(LkMeState* me) {
  gs_lk_ContextServices.lk6_ClearOneContext(kLkLiveContext, 0);
  lk_StopMmiTimer(MMI_DISP_TIMER);
  const MccRecord* r = me->p_mcc;
  const char* text = nullptr;
  if (r->v_attrib3 == kEditBufferText) {
    gs_lk_EditBuffer.position = 0;
    text = lk3_3ReadEditBuffer();
  } else {
    text = gs_lk_TextServices.lk_get_text(r->v_attrib3);
  }
  lk_DisplayNotice(text);
  return Continue(me);
}

// Shown for att4 1 or 2 (notice type att1, UI text att3), removed for
// any other att4.
uint8_t McStaticReport(LkMeState* me) {
  const MccRecord* r = me->p_mcc;
  const auto type = static_cast<uint8_t>(r->v_attrib1);
  if (r->v_attrib4 == 1 || r->v_attrib4 == 2) {
    lk_StopMmiTimer(MMI_ICON_TIMER);
    lk_ShowAnimatedNotice(type, gs_lk_TextServices.lk_get_text(r->v_attrib3));
  } else {
    lk_RemoveAnimatedNotice(type);
    AnimIconTimerId = 0;
    me->v_ITimerId = 0;
  }
  return Continue(me);
}

// ---- Framed text, presentations and multi-part reports -----------------------------------------

// The format rectangle keeps its shrinking: a foreign timer that re-runs
// the record shrinks it once more.
uint8_t McTReportDsp(LkMeState* me) {
  const MccRecord* r = me->p_mcc;
  const int16_t x = fx_pos, y = fy_pos, w = f_width, h = f_height;
  FillBoxColorInvalid(x, y, w, h, 0xFFFF);
  f_font = static_cast<uint8_t>(r->v_attrib2);
  fx_pos = static_cast<int16_t>(x + 2);
  fy_pos = static_cast<int16_t>(y + 2);
  f_width = static_cast<int16_t>(w - 4);
  f_height = static_cast<int16_t>(h - 4);
  const char* text = gs_lk_TextServices.lk_get_text(r->v_attrib3);
  lk4_10WriteWindow1(fx_pos, fy_pos, f_width, f_height, f_font, text, Length(text),
                     static_cast<uint16_t>(r->v_attrib4 | 0x80), 0, 0, 0);
  DrawBoxColorInvalid(x, y, w, h, 2, 0x0000);
  lk4_InvalidateRect(static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(w + 2),
                     static_cast<uint16_t>(h + 8), 0);
  lk_StopMmiTimer(MMI_DISPLAY_TIMEOUT);
  lk_StartMmiTimer(MMI_DISPLAY_TIMEOUT, static_cast<uint32_t>(r->v_attrib5) * 1000);
  me->state = MCC_TDISPLAY_S;
  me->event_mask = 128;
  return MCC_TAKEN;
}

uint8_t McTPresent(LkMeState* me) {
  const MccRecord* r = me->p_mcc;
  const uint8_t type = r->v_attrib1;
  if (type == 7 || type == 8) {
    if (type == 8 && r->v_attrib2 != 0) hmel1_20SendStartMessage_chk(kInformationMelody, lk4_GetKeyToneVolume(), kMelodyOnce);
    g_report_type = type;
    g_report_text = nullptr;
    lk_DisplayEditBufferTextBox();
    if (type == 8) {
      me->state = MCC_CONFIRM_S;
      me->key_mask = 0x0303;
      me->event_mask = LK_CLASS_IND;
      return MCC_TAKEN;
    }
  } else {
    const char* text = EditText();
    if (text == nullptr) return Continue(me);
    PlayReportTone(type);
    lk_DisplayReport(type, text, kLkReportBackSoftkey, 0);
    g_report_type = type;
    g_report_text = text;
  }
  me->state = MCC_REPORT_S;
  lk6_StartRestorableTimer(MMI_DISPLAY_TIMEOUT, static_cast<uint32_t>(r->v_attrib2) * 1000);
  me->event_mask = LK_CLASS_IND;
  return MCC_TAKEN;
}

const char* g_report_parts[2] = {nullptr, nullptr};

uint8_t McReportMore(LkMeState* me) {
  const MccRecord* r = me->p_mcc;
  gs_lk_ContextServices.lk6_ClearOneContext(kLkLiveContext, 0);
  PlayReportTone(r->v_attrib1 == 10 ? 0 : r->v_attrib1);
  lk3_1SetEditBufferPosition(1);
  const char* part1 = lk3_3ReadEditBuffer();
  lk3_1SetEditBufferPosition(2);
  const char* part2 = lk3_3ReadEditBuffer();
  lk_StopMmiTimer(MMI_ICON_TIMER);
  const char* text = r->v_attrib4 != 0 ? gs_lk_TextServices.lk_get_text(r->v_attrib4) : nullptr;
  g_report_type = r->v_attrib1;
  g_report_text = text;
  if (r->v_attrib4 != 0 && part1 == nullptr && part2 == nullptr) {
    lk_DisplayReport(r->v_attrib1, text, kLkReportBackSoftkey, 0);
    me->state = MCC_REPORT_S;
  } else {
    // The third part is cut in place: a copy of the UI text.
    char third[kLkReportTextMax + 1] = "";
    if (text != nullptr) std::snprintf(third, sizeof third, "%s", text);
    lk_DisplayReportMore(r->v_attrib1, part1, part2, third, 0);
    g_report_parts[0] = part1;
    g_report_parts[1] = part2;
    me->state = MCC_REPORT_M;
  }
  lk6_StartRestorableTimer(MMI_DISPLAY_TIMEOUT, static_cast<uint32_t>(r->v_attrib2) * 1000);
  me->event_mask = r->v_attrib5 == kHoldWhileShown ? 0 : LK_CLASS_IND;
  return MCC_TAKEN;
}

void ClearReportMore() {
  ClearReport();
  g_report_parts[0] = g_report_parts[1] = nullptr;
}

uint8_t McReportM(LkMeState* me) {
  if (IsTimer()) {
    if (p_mes.timer_id != MMI_DISPLAY_TIMEOUT) return MCC_TAKEN;
    ClearReportMore();
    return Continue(me);
  }
  if (IsKey()) {
    if (p_mes.key_code != kLkKeySoftkey2 && p_mes.key_code != kLkKeyEnd) {
      Tone(kLkToneRefused);
      return MCC_TAKEN;
    }
    if (InCall()) hmel1_21SendStopMessage(0, 1);
    hmel1_21SendStopMessage(0, 3);
    lk_StopMmiTimer(MMI_DISPLAY_TIMEOUT);
    ClearReportMore();
    Tone(kLkToneAccepted);
    return Continue(me);
  }
  if (!IsIndication()) {
    lk5_0StoreMsg();
    return MCC_TAKEN;
  }
  if (IsMessage(MMI_DISP_TIMER_IND) || IsMessage(MOBI_CLK_ALARM_EVENT_IND)) {
    ClearReportMore();
    return lk_GiveWay(me, kLkStackOfCall);
  }
  if (IsMessage(APPI_CALL_MO_SETUP_IND) || IsMessage(APPI_CALL_USER_ALERT_IND) ||
      IsMessage(APPI_CALL_ASYNC_DISCONNECT_IND)) {
    ClearReportMore();
    return lk_DropOut(me);
  }
  if (me->p_mcc->v_attrib5 == kHoldWhileShown) {
    lk5_0StoreMsg();
    return MCC_TAKEN;
  }
  return lk_GiveWay(me, kLkStackOfCall);
}

// Waits that use up every event until the dispatch resets the interpreter.
uint8_t McUseUpEvents(LkMeState* me) {
  if (me->state == MCC_ASPRESENT) me->state = MCC_ASPRESENT_S;
  return MCC_TAKEN;
}

const LkMccRegistration kReportOpcodes{
    {MCC_REPORT, McReport},
    {MCC_REPORT_S, McReportS},
    {MCC_CONFIRM, McConfirm},
    {MCC_SET_CONFIRM, McSetConfirm},
    {MCC_CONFIRM_S, McConfirmS},
    {MCC_PRESENT, McPresentRefresh},
    {MCC_PRESENTINVALID, McPresentInvalid},
    {MCC_PRESENTPOS, McPresentPos},
    {MCC_INVALID_PRESENTPOS, McInvalidPresentPos},
    {MCC_PRESENTPOS_WAP, McPresentPosWap},
    {MCC_NOTICE, McNotice},
    {MCC_STATIC_REPORT, McStaticReport},
    {MCC_TREPORTDSP, McTReportDsp},
    {MCC_TPRESENT, McTPresent},
    {MCC_TPRESENT_S, McUseUpEvents},
    {MCC_ASPRESENT, McUseUpEvents},
    {MCC_ASPRESENT_S, McUseUpEvents},
    {MCC_REPORT_MORE, McReportMore},
    {MCC_REPORT_M, McReportM},
};

}  // namespace

uint8_t lk_CurrentReportType() { return g_report_type; }

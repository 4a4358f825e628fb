// The presentations of the edit text that page through it: by the
// navigation keys (MCC_NPRESENT) or by a page clock (MCC_ASTPRESENT),
// with their wait states.
#include <cstring>

#include "handset_app/MMI/look/srce/interpreter/lk0tab.h"
#include "handset_app/MMI/look/srce/interpreter/lk2sub.h"
#include "handset_app/MMI/look/srce/interpreter/lk2sub_keyfilter.h"
#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv_window.h"
#include "handset_app/MMI/look/srce/lk5msg.h"
#include "handset_app/MMI/look/srce/context/lk6cont.h"
#include "handset_app/MMI/look/srce/lk8_mcc_modcall.h"
#include "handset_app/MMI/look/srce/interpreter/lk_common.h"
#include "handset_app/MMI/look/srce/lk_toolkit_neighbours.h"
#include "handset_app/MMI/look/srce/lk_sms_services.h"
#include "handset_app/PROT/spv/spvmsg/sms_defaults.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/rtk/rtk.h"

namespace {

constexpr size_t kConversionBlockSize = 1024;
constexpr uint8_t kConvertedText = 2;
constexpr uint16_t kEditorHeader = 0x40;
constexpr uint16_t kWrapAround = 8;
constexpr uint16_t kTimeFromVariable = 0xFFFF;
constexpr uint16_t kEndByKey = 0xFFFE;
constexpr uint8_t kLargeWindow = 39;
constexpr int kPageChars = 16;
constexpr int kLargePageChars = 144;
constexpr uint32_t kPageClockTicks = 256;
constexpr uint8_t kStarValue = 11;
constexpr uint8_t kWindowOptions = 1;

char* g_conversion = nullptr;
uint32_t g_remaining_ms = 0;

bool IsTimer() { return p_mes.kind == 1; }
bool IsMessage(uint16_t id) { return p_mes.kind == 0 && p_mes.v_OpType == id; }
bool IsKey() { return IsMessage(APPI_EDP_KEY_INFO_IND); }
bool IsIndication() { return p_mes.kind == 0 && p_mes.msg_class == LK_CLASS_IND; }
constexpr uint8_t kTaken = MCC_TAKEN;

bool Passes(const LkMeState* me) {
  return lk2_33key_in_filter(p_mes.key_code, p_mes.key_char, me->key_mask, 0, p_mes.key_type) == 1;
}

void FreeConversion() {
  if (g_conversion == nullptr) return;
  RtkReleaseMemory(g_conversion);
  g_conversion = nullptr;
}

uint8_t Finish(LkMeState* me) {
  FreeConversion();
  lk_NextRecord(me);
  return MCC_CONTINUE;
}

// The edit text, or with att2 = 2 its copy wrapped into lines of 16
// characters in the conversion block.
const char* PresentedText(const MccRecord* r) {
  const char* text = lk3_3ReadEditBuffer();
  if (text == nullptr || r->v_attrib2 != kConvertedText) return text;
  if (g_conversion == nullptr) g_conversion = static_cast<char*>(RtkGetMemory(kConversionBlockSize));
  if (g_conversion == nullptr) return text;
  lk2_41ConvertToWordBuffer(text, g_conversion, kConversionBlockSize);
  return g_conversion;
}

// `n` characters on from p, not past the end.
const char* Advance(const char* p, int n) {
  for (int i = 0; i < n && *p != '\0'; ++i) {
    ++p;
    while ((static_cast<uint8_t>(*p) & 0xC0) == 0x80) ++p;
  }
  return p;
}
// More than a page from p.
bool MoreThanPage(const char* p, int page) { return *Advance(p, page) != '\0'; }

void Show(const LkMeState* me, uint16_t options) {
  const char* p = me->present_state[1];
  if (p == nullptr) return;
  lk4_7WriteWindow(me->p_mcc->v_attrib1, p, static_cast<uint16_t>(std::strlen(p)), options, 1, 0);
}

// ---- Paging by keys ------------------------------------------------------------------

int KeyPage(const MccRecord* r) { return kPageChars * (r->v_attrib1 & 0x0F); }

uint8_t McNPresent(LkMeState* me) {
  const MccRecord* r = me->p_mcc;
  const char* text = PresentedText(r);
  if (text == nullptr) return Finish(me);
  lk4_7WriteWindow(r->v_attrib1, text, static_cast<uint16_t>(std::strlen(text)), kWindowOptions, 1, 0);
  if (r->v_attrib3 == kEditorHeader) lk_Sms().editor_header();
  me->key_mask = r->v_attrib4;
  me->present_state[0] = me->present_state[1] = text;
  me->state = MCC_NPRESENT_S;
  me->event_mask = LK_CLASS_IND;
  return MCC_TAKEN;
}

uint8_t NPresentKey(LkMeState* me) {
  const MccRecord* r = me->p_mcc;
  const int page = KeyPage(r);
  const char* start = me->present_state[0];
  const char*& at = me->present_state[1];
  if (start == nullptr || at == nullptr || page == 0) return Passes(me) ? Finish(me) : kTaken;
  if (p_mes.key_code == 4 && p_mes.key_type == 0) {
    if (at > start) {
      // One page back: the page starts are whole pages from the start.
      const char* p = start;
      while (Advance(p, page) < at) p = Advance(p, page);
      at = p;
      Show(me, kWindowOptions);
      return MCC_TAKEN;
    }
    if (r->v_attrib3 == kWrapAround) {
      while (MoreThanPage(at, page)) at = Advance(at, page);
      Show(me, kWindowOptions);
      return MCC_TAKEN;
    }
    return Passes(me) ? Finish(me) : kTaken;
  }
  if (p_mes.key_code == 5) {
    if (MoreThanPage(at, page)) {
      at = Advance(at, page);
      Show(me, kWindowOptions);
      return MCC_TAKEN;
    }
    if (r->v_attrib3 == kWrapAround) {
      at = start;
      Show(me, kWindowOptions);
      return MCC_TAKEN;
    }
  }
  return Passes(me) ? Finish(me) : kTaken;
}

uint8_t McNPresentS(LkMeState* me) {
  if (IsKey()) return NPresentKey(me);
  if (IsIndication()) {
    FreeConversion();
    return lk_GiveWay(me, kLkStackOfCall);
  }
  lk5_0StoreMsg();
  return MCC_TAKEN;
}

// ---- Automatic paging ----------------------------------------------------------------

int ClockPage(const MccRecord* r) { return r->v_attrib1 == kLargeWindow ? kLargePageChars : kPageChars; }

void StartPageClock() { lk_StartMmiTimerTicks(MMI_DISPLAY_TIMEOUT, kPageClockTicks, 1, 2000); }

uint8_t McAstPresent(LkMeState* me) {
  const MccRecord* r = me->p_mcc;
  const char* text = PresentedText(r);
  if (text == nullptr || text[0] == '\0') return Finish(me);
  me->state = MCC_ASTPRESENT_S;
  lk4_7WriteWindow(r->v_attrib1, text, static_cast<uint16_t>(std::strlen(text)), r->v_attrib2, 1, 0);
  if (r->v_attrib3 == kTimeFromVariable) {
    const int32_t v = lk3_ReadVariable();
    g_remaining_ms = v > 0 ? static_cast<uint32_t>(v) : 0;
  } else if (r->v_attrib3 == kEndByKey) {
    g_remaining_ms = 0;
  } else {
    g_remaining_ms = r->v_attrib3 * 1000u;
  }
  me->event_mask = 0x80;
  me->key_mask = r->v_attrib4;
  me->present_state[0] = me->present_state[1] = text;
  if (MoreThanPage(text, ClockPage(r))) {
    StartPageClock();
  } else {
    lk_StartMmiTimerTicks(MMI_DISPLAY_TIMEOUT, 2, 0, 10);
    g_remaining_ms = g_remaining_ms <= 10 ? 0 : g_remaining_ms - 10;
  }
  return MCC_TAKEN;
}

uint8_t AstPageTick(LkMeState* me) {
  const MccRecord* r = me->p_mcc;
  const int page = ClockPage(r);
  const char*& at = me->present_state[1];
  if (at != nullptr && MoreThanPage(at, page)) {
    at = Advance(at, page);
    Show(me, r->v_attrib2);
    if (MoreThanPage(at, page)) {
      StartPageClock();
      return MCC_TAKEN;
    }
  }
  // The last page: the rest of the presentation time, a key, or the end.
  lk_StopMmiTimer(MMI_DISPLAY_TIMEOUT);
  if (at != nullptr) at += std::strlen(at);
  if (r->v_attrib3 == kEndByKey) {
    me->state = MCC_ASTPRESENT_ENDKEY_S;
    return MCC_TAKEN;
  }
  if (g_remaining_ms != 0) {
    me->state = MCC_ASTPRESENT_ENDTIMER_S;
    lk_StartMmiTimer(MMI_DISPLAY_TIMEOUT, g_remaining_ms);
    return MCC_TAKEN;
  }
  return Finish(me);
}

uint8_t Restart(LkMeState* me) {
  me->state = MCC_ASTPRESENT;
  return MCC_CONTINUE;
}

uint8_t McAstPresentS(LkMeState* me) {
  if (IsTimer()) return p_mes.timer_id == MMI_DISPLAY_TIMEOUT ? AstPageTick(me) : kTaken;
  if (IsKey()) {
    if (!Passes(me)) return MCC_TAKEN;
    lk_StopMmiTimer(MMI_DISPLAY_TIMEOUT);
    if (p_mes.key_char == kStarValue) return Restart(me);
    return Finish(me);
  }
  if (IsIndication()) {
    if (IsMessage(APPI_CALL_MO_SETUP_IND) || IsMessage(APPI_CALL_USER_ALERT_IND) ||
        IsMessage(APPI_CALL_ASYNC_DISCONNECT_IND) || IsMessage(APPI_PAP_BAT_FIELD_STATUS_IND)) {
      lk_StopMmiTimer(MMI_DISPLAY_TIMEOUT);
      FreeConversion();
      return lk_GiveWay(me, kLkStackOfCall);
    }
    return MCC_TAKEN;
  }
  lk5_0StoreMsg();
  return MCC_TAKEN;
}

uint8_t McAstPresentEndTimerS(LkMeState* me) {
  if (IsTimer()) return p_mes.timer_id == MMI_DISPLAY_TIMEOUT ? Finish(me) : Restart(me);
  if (IsKey() && Passes(me)) {
    if (p_mes.key_char == kStarValue) {
      me->present_state[1] = me->present_state[0];
      Show(me, me->p_mcc->v_attrib2);
      StartPageClock();
      me->state = MCC_ASTPRESENT_S;
      return MCC_TAKEN;
    }
    lk_StopMmiTimer(MMI_DISPLAY_TIMEOUT);
    return Finish(me);
  }
  return MCC_TAKEN;
}

uint8_t McAstPresentEndKeyS(LkMeState* me) {
  if (!IsKey() || !Passes(me)) return MCC_TAKEN;
  if (p_mes.key_char == kStarValue) return Restart(me);
  return Finish(me);
}

const LkMccRegistration kPresentOpcodes{
    {MCC_NPRESENT, McNPresent},
    {MCC_NPRESENT_S, McNPresentS},
    {MCC_ASTPRESENT, McAstPresent},
    {MCC_ASTPRESENT_S, McAstPresentS},
    {MCC_ASTPRESENT_ENDTIMER_S, McAstPresentEndTimerS},
    {MCC_ASTPRESENT_ENDKEY_S, McAstPresentEndKeyS},
};

}  // namespace

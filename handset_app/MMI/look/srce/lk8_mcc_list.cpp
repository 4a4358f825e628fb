// The display-list opcodes: building DspList record by record, showing it
// and its navigation wait, and the list's restore procedure, through which
// a stored list screen comes back with its own items.
#include <cstdio>
#include <cstring>

#include "handset_app/MMI/look/srce/lk_sms_services.h"
#include "handset_app/PROT/spv/spvmsg/sms_defaults.h"
#include "handset_app/appmodules/mmi_module_data.h"
#include "handset_app/MMI/look/srce/interpreter/lk0tab.h"
#include "handset_app/MMI/look/srce/interpreter/lk2sub.h"
#include "handset_app/MMI/look/srce/lk1disp.h"
#include "handset_app/MMI/look/srce/interpreter/lk2sub_keyfilter.h"
#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/lk4driv_services.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv_window.h"
#include "handset_app/MMI/look/srce/lk5msg.h"
#include "handset_app/MMI/look/srce/context/lk6cont.h"
#include "handset_app/MMI/look/srce/lk8_mcc_modcall.h"
#include "handset_app/MMI/look/srce/lk8_mcc_neighbours.h"
#include "handset_app/MMI/look/srce/lk8_mcc_module.h"
#include "handset_app/MMI/look/srce/interpreter/lk_common.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_bitmap.h"
#include "handset_app/MMI/look/srce/lk_icons.h"
#include "handset_app/MMI/look/srce/lk_list.h"
#include "handset_app/MMI/look/srce/lk_longlist.h"
#include "handset_app/MMI/look/srce/lk_menu.h"
#include "handset_app/MMI/look/srce/interpreter/lk_script_image.h"
#include "handset_app/MMI/look/srce/lk_services.h"
#include "handset_app/MMI/look/srce/lk_texts_service.h"
#include "handset_app/MMI/look/srce/toolkit/lk_submodule_draw.h"
#include "handset_app/MMI/look/srce/lk_dir_search.h"
#include "handset_app/MMI/look/srce/lk_toolkit_neighbours.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/din/watchdog.h"
#include "handset_app/hw/env/env.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/trace/trace.h"

static_assert(sizeof(LkDspList) <= kLkRestoreDataSize);
static_assert(sizeof(LkDspLongList) <= kLkRestoreDataSize);

namespace {

bool IsTimer() { return p_mes.kind == 1; }
bool IsMessage(uint16_t id) { return p_mes.kind == 0 && p_mes.v_OpType == id; }
bool IsKey() { return IsMessage(APPI_EDP_KEY_INFO_IND); }
bool IsIndication() { return p_mes.kind == 0 && p_mes.msg_class == LK_CLASS_IND; }
void Tone(uint8_t tone) { gs_lk_DriverServices.generate_key_tone(tone); }
bool IsMelodyList(uint8_t t) { return t >= 7 && t <= 11; }
constexpr uint8_t kLkLockOptionsList = 14;
bool IsCheckList(uint8_t t) { return t == 4 || t == 5 || t == 13 || t == 14; }

uint8_t Next(LkMeState* me) {
  lk_NextRecord(me);
  return MCC_CONTINUE;
}

void StopListTimers() {
  lk_StopMmiTimer(MMI_LIST_TEXT_SLIDING);
  lk_StopMmiTimer(MMI_LIST_VALUE_SLIDING);
  lk_StopMmiTimer(MMI_TITLE_SLIDING_TIMER);
  lk_StopMmiTimer(MMI_LIST_INDEX_ACTIVE);
}
void StopPreview() {
  hmel1_21SendStopMessage(0, 3);
  hmel1_21SendStopMessage(0, 1);
}

// ---- Sliding texts, the animated icon and the melody preview ---------------------------

constexpr uint32_t kIndexActiveTicks = 90;
constexpr uint32_t kPreviewDelayTicks = 52;
constexpr uint8_t kAnimFrames = 5;
constexpr uint16_t kAnimFirstIcon = 109;
constexpr uint8_t kMelodyMode = 5;
constexpr uint8_t kCarKitMelodyVolume = 5;
constexpr uint8_t kType7MelodyBase = 144;
constexpr uint8_t kBuiltInMelodyBase = 31;
constexpr uint8_t kType10Melody = 161;
constexpr uint8_t kMaxMelodyVolume = 5;

void AnimateCurrentIcon(LkDspList& l) {
  if (l.anim_icon_rect.width <= 0 || l.anim_icon_rect.height <= 0) return;  // no animated icon
  l.anim_frame = static_cast<uint8_t>((l.anim_frame + 1) % kAnimFrames);
  const LkListRect& r = l.anim_icon_rect;
  FillBoxColorInvalid(r.x, r.y, r.width, r.height, ListActiveColor);
  IconTimerId = static_cast<uint8_t>(kAnimFirstIcon + l.anim_frame);
  IconTimerV = 0;
  DisplayIcon(0);
  lk_DrawIconAt(IconTimerId, r.x, r.y, 7);
  lk4_InvalidateRect(0, static_cast<uint16_t>(r.y), 16, 16, 0);
  lk_StartMmiTimerTicks(MMI_LIST_INDEX_ACTIVE, kIndexActiveTicks, 1, 700);
}

uint8_t MelodyVolume() { return gv_MmiCarKitState.load() == 1 ? kCarKitMelodyVolume : mel_vol; }
void PlayMelody(uint16_t melody) {
  hmel1_20SendStartMessage_chk(static_cast<uint8_t>(melody), MelodyVolume(), kMelodyMode);
}
// The melody number by list position; the record of a number.
uint16_t DspMelody(uint16_t position) { return position < kUserMelodyCount ? gv_DspMelodyList[position] : 0; }
const uint8_t* MelodyRecord(uint16_t n) { return n < kUserMelodyCount ? UserMelodyList[n] : nullptr; }

void PlaySoundFile(const char* name) {
  std::snprintf(gv_MMSSoundFileName, sizeof gv_MMSSoundFileName, "%s", name != nullptr ? name : "");
  Play_MMSSound(gv_MMSSoundFileName);
}

// The melody of a type-8 list position: a user file or a built-in melody.
void PlayMelodyListEntry(uint16_t position) {
  const uint16_t n = DspMelody(position);
  const uint8_t* record = MelodyRecord(n);
  if (record == nullptr) return;
  if (record[0] != kUserMelodyBuiltIn) {
    hmel_PlayUserMelody(n);
  } else {
    PlayMelody(static_cast<uint16_t>(record[1] + kBuiltInMelodyBase));
  }
}

void PreviewListMelody(const LkDspList& l) {
  StopPreview();
  const uint16_t c = l.current;
  const char* text = l.items != nullptr && c < l.count ? l.items[c].text1 : nullptr;
  switch (l.type) {
    case 7: PlayMelody(static_cast<uint16_t>((c + kType7MelodyBase) % 256)); break;
    case 8:
      if (c >= gv_BuiltInMelodyCount) {
        PlaySoundFile(text);
      } else {
        PlayMelodyListEntry(c);
      }
      break;
    case 9: hmel_PlayUserMelody(DspMelody(c)); break;
    case 10: PlayMelody(kType10Melody); break;
    case 11: PlaySoundFile(text); break;
    default: break;
  }
}

// Volume keys while a melody of a melody list plays.
void ChangeListMelodyVolume(const LkDspList& l, uint8_t code) {
  if (code == kLkKeyVolUp && mel_vol < kMaxMelodyVolume) ++mel_vol;
  if (code == kLkKeyVolDown && mel_vol > 1) --mel_vol;
  gv_MelodyVolumeChange = 1;
  const uint16_t c = l.current;
  switch (l.type) {
    case 7: PlayMelody(static_cast<uint16_t>((c + kType7MelodyBase) % 256)); break;
    case 9: PlayMelody(static_cast<uint16_t>(DspMelody(c) + kBuiltInMelodyBase)); break;
    case 8:
      if (c >= gv_BuiltInMelodyCount) {
        ring_SetRingerGain(hen_MelodyLevel(0, mel_vol), 0);
      } else if (const uint8_t* record = MelodyRecord(DspMelody(c)); record != nullptr) {
        PlayMelody(static_cast<uint16_t>(record[1] + kBuiltInMelodyBase));
      }
      break;
    case 11: hmel1_SetMultiPolyMelodyVolume(hen_MelodyLevel(0, mel_vol % 6)); break;
    case 10: return;  // the byte stays set
    default: break;
  }
  gv_MelodyVolumeChange = 0;
}

uint8_t ListTimer(LkMeState*) {
  LkDspList& l = DspList;
  if (p_mes.timer_id == MMI_LIST_INDEX_ACTIVE) {
    AnimateCurrentIcon(l);
  } else if (p_mes.timer_id == MMI_LIST_TEXT_SLIDING) {
    lk_SlideTextStep(l.scroll_offset1, l.scroll_limit1, l.scroll_step1, l.text1_rect, 0, MMI_LIST_TEXT_SLIDING);
  } else if (p_mes.timer_id == MMI_LIST_VALUE_SLIDING) {
    lk_SlideTextStep(l.scroll_offset2, l.scroll_limit2, l.scroll_step2, l.text2_rect, 1, MMI_LIST_VALUE_SLIDING);
  } else if (p_mes.timer_id == MMI_USER_DELAY && IsMelodyList(l.type)) {
    PreviewListMelody(l);
  }
  return MCC_TAKEN;
}

// ---- The list's restore procedure ----------------------------------------------------

void ListSave(void* data) {
  StopListTimers();
  std::memcpy(data, &DspList, sizeof DspList);
}
void ListRestore(void* data) {
  LkDspList saved;
  std::memcpy(&saved, data, sizeof saved);
  if (DspList.items != saved.items) lk_ReleaseList(&DspList);
  DspList = saved;
  DspList.redraw_all = DspList.redraw_current = DspList.redraw_scrollbar = DspList.redraw_frame = 1;
  lk_DisplayList(&DspList);
}
void ListCleanUp(void* data, uint8_t discard, uint8_t) {
  if (discard == 0) return;
  LkDspList saved;
  std::memcpy(&saved, data, sizeof saved);
  // The live list keeps an array it shows.
  if (saved.items == nullptr || saved.items == DspList.items) return;
  for (uint16_t i = 0; i < saved.count; ++i) {
    if (saved.items[i].text1 != nullptr && saved.keep_pointers == 0) RtkReleaseMemory(saved.items[i].text1);
    if (saved.items[i].text2 != nullptr) RtkReleaseMemory(saved.items[i].text2);
  }
  RtkReleaseMemory(saved.items);
}

constexpr LkScreenKind kListKind{kLkRestoreList, ListSave, ListRestore, ListCleanUp, nullptr, nullptr, nullptr};

// ---- Building ---------------------------------------------------------------------------

uint8_t McSetList(LkMeState* me) {
  const MccRecord* r = me->p_mcc;
  DspList.rect = LkListRect{r->v_attrib1, static_cast<int16_t>(r->v_attrib2), static_cast<int16_t>(r->v_attrib3),
                            static_cast<int16_t>(r->v_attrib4)};
  DspList.frame_style = 0;
  DspList.scrollbar.kind = 1;
  return Next(me);
}

uint8_t McCreateList(LkMeState* me) {
  const MccRecord* r = me->p_mcc;
  CreateList(&DspList, r->v_attrib1, static_cast<uint8_t>(r->v_attrib2), static_cast<uint8_t>(r->v_attrib3));
  return Next(me);
}

uint8_t McAddList(LkMeState* me) {
  const MccRecord* r = me->p_mcc;
  if (r->v_attrib2 == 2 || r->v_attrib2 == 3) {
    AddList(&DspList, r->v_attrib1, static_cast<uint8_t>(r->v_attrib2), gs_lk_TextServices.lk_get_text(r->v_attrib4), 0);
  } else if (r->v_attrib2 == 4) {
    AddList(&DspList, r->v_attrib1, 4, nullptr, static_cast<uint8_t>(r->v_attrib4));
  }
  return Next(me);
}

uint8_t McSetCurList(LkMeState* me) {
  SetCurList(me->p_mcc->v_attrib1);
  return Next(me);
}

uint8_t McSetSelectedItem(LkMeState* me) {
  gs_lk_Menu.set_selected_request = static_cast<uint8_t>(me->p_mcc->v_attrib3);
  return Next(me);
}

uint8_t McTransfCurList(LkMeState* me) {
  if (DspList.current == me->p_mcc->v_attrib1) {
    const MccRecord* target = lk_LinkRecord(me->p_mcc);
    if (target != nullptr) {
      me->p_mcc = target;
      return MCC_CONTINUE;
    }
  }
  me->event_mask = kLkAllEventClasses;
  return Next(me);
}

uint8_t McReleaseList(LkMeState* me) {
  const uint8_t t = DspList.type;
  if (t == 7 || t == 8 || t == 9 || t == 11) hmel1_21SendStopMessage(0, 3);
  lk_ReleaseList(&DspList);
  me->event_mask = kLkAllEventClasses;
  return Next(me);
}

// ---- Running -------------------------------------------------------------------------------

uint8_t McDispList(LkMeState* me) {
  lk_PrepareDisplayList(&DspList);
  // The lock options' list ticks its items from the security module's byte.
  if (DspList.type == kLkLockOptionsList && DspList.items != nullptr) {
    for (uint16_t i = 0; i < DspList.count && i < kSecLockOptionItems; ++i) DspList.items[i].tick = sec_LockOptionTick(i);
  }
  DspList.redraw_all = DspList.redraw_current = DspList.redraw_scrollbar = DspList.redraw_frame = 1;
  lk_DisplayList(&DspList);
  const uint8_t t = DspList.type;
  if (t == 0 || t == 1 || t == 12) DspList.anim_frame = 0;
  if (IsMelodyList(t)) mel_vol = getMelVol();
  if (t == 0 || t == 1 || t == 2 || t == 12) {
    me->state = MCC_NAVIG_LIST_NUMBER;
  } else if (t == 3 || IsMelodyList(t)) {
    if (IsMelodyList(t)) lk_StartMmiTimerTicks(MMI_USER_DELAY, t == 11 ? 26 : 52, 1, t == 11 ? 200 : 400);
    me->state = MCC_NAVIG_LIST_RADIO;
  } else {
    me->state = MCC_NAVIG_LIST_CHECK;
  }
  lk_SetKeyboardConfig(2);
  lk6_AttachScreenItem(kListKind, &DspList, sizeof DspList);
  me->event_mask = LK_CLASS_IND;
  return MCC_TAKEN;
}

uint8_t ListKey(LkMeState* me) {
  const uint8_t t = DspList.type;
  const uint8_t code = p_mes.key_code;
  if (p_mes.key_type == 1) {
    if (code != 1) return MCC_TAKEN;
    Tone(kLkToneAccepted);
    if (IsMelodyList(t)) StopPreview();
    StopListTimers();
    DspList.anim_frame = 0;
    return Next(me);
  }
  switch (code) {
    case 2:
    case kLkKeySoftkey2:
    case kLkKeyEnd:
      if (t == 7 || t == 8 || t == 9 || t == 11) StopPreview();
      Tone(kLkToneAccepted);
      StopListTimers();
      DspList.anim_frame = 0;
      return Next(me);
    case kLkKeyDigit:
    case 14:
      if (lk_ListCheckAction(&DspList, code, p_mes.key_char) == 0) {
        if (!(t >= 8 && t <= 11)) Tone(kLkToneRefused);
        return MCC_TAKEN;
      }
      lk_StopMmiTimer(MMI_LIST_TEXT_SLIDING);
      lk_StopMmiTimer(MMI_LIST_VALUE_SLIDING);
      lk_StopMmiTimer(MMI_TITLE_SLIDING_TIMER);
      lk_DisplayList(&DspList);
      if (IsMelodyList(t)) {
        lk_StopMmiTimer(MMI_USER_DELAY);
        StopPreview();
      }
      Tone(kLkToneAccepted);
      if (IsCheckList(t)) return MCC_TAKEN;
      lk_StopMmiTimer(MMI_LIST_INDEX_ACTIVE);
      DspList.anim_frame = 0;
      return Next(me);
    case 4:
    case 5:
      if (!IsMelodyList(t)) Tone(kLkToneAccepted);
      lk_StopMmiTimer(MMI_LIST_INDEX_ACTIVE);
      lk_StopMmiTimer(MMI_LIST_TEXT_SLIDING);
      lk_StopMmiTimer(MMI_LIST_VALUE_SLIDING);
      lk_NavigateDisplayList(&DspList, code);
      DspList.anim_frame = 0;
      lk_DisplayList(&DspList);
      if (IsMelodyList(t)) {
        StopPreview();
        lk_StartMmiTimerTicks(MMI_USER_DELAY, 52, 1, 400);
        Tone(kLkToneAccepted);
      }
      return MCC_TAKEN;
    case kLkKeyVolUp:
    case kLkKeyVolDown:
      if (IsMelodyList(t) && smafplaying2 != 0) {
        ChangeListMelodyVolume(DspList, code);
        return MCC_TAKEN;
      }
      [[fallthrough]];
    default:
      if (!(t >= 8 && t <= 11)) Tone(kLkToneRefused);
      return MCC_TAKEN;
  }
}

bool StoresTheList() {
  static constexpr RtkMessageId kIds[] = {
      APPI_CALL_MO_SETUP_IND,     APPI_CALL_USER_ALERT_IND, APPI_CALL_DISCONNECT_IND,   APPI_CALL_ASYNC_DISCONNECT_IND,
      APPI_CALL_NOTIFICATION_IND, MOBI_CLK_ALARM_EVENT_IND, MAPI_IRMC_INBOX_OBJECT_IND, MMI_DISP_TIMER_IND,
      APPI_STK_SEND_SMS_CNF,      APPI_STK_SEND_SMS_ERR};
  for (uint16_t id : kIds) {
    if (IsMessage(id)) return true;
  }
  return false;
}

uint8_t McNavigListCheck(LkMeState* me) {
  if (IsTimer()) return ListTimer(me);
  if (IsKey()) return ListKey(me);
  if (StoresTheList()) {
    StopListTimers();
    lk_StopMmiTimer(MMI_USER_DELAY);
    StopPreview();
    return lk_GiveWay(me, kLkStackOfCall);
  }
  if (!IsIndication()) {
    if (IsMessage(APPI_CALL_DISCONNECT_CNF) || IsMessage(APPI_CALL_DISCONNECT_ERR)) return lk_GiveWay(me, kLkStackOfCall);
    lk5_0StoreMsg();
    return MCC_TAKEN;
  }
  if (IsMessage(APPI_NET_NO_REGISTRATION_IND)) {
    StopListTimers();
    lk_StopMmiTimer(MMI_USER_DELAY);
    if (net_NoRegistration == 1) StopPreview();
  }
  return lk_GiveWay(me, kLkStackOfCall);
}

uint8_t McNavigListOther(LkMeState* me) { return lk_CallMccHandler(MCC_NAVIG_LIST_CHECK, me); }

// ---- Long lists ----------------------------------------------------------------------------

void LongListSave(void* data) {
  lk_StopMmiTimer(MMI_LIST_TEXT_SLIDING);
  lk_StopMmiTimer(MMI_LIST_VALUE_SLIDING);
  std::memcpy(data, &DspLongList, sizeof DspLongList);
}
void LongListRestore(void* data) {
  std::memcpy(&DspLongList, data, sizeof DspLongList);
  lk_PutLongList(&DspLongList, DspLongList.kind, DspLongList.source, DspLongList.count, DspLongList.current,
                 DspLongList.first);
  lk_LayoutLongList(&DspLongList);
  DspLongList.redraw_rows = DspLongList.redraw_value_box = DspLongList.redraw_scrollbar = DspLongList.redraw_frame = 1;
  lk_DrawLongList(&DspLongList);
}

constexpr LkScreenKind kLongListKind{kLkRestoreLongList, LongListSave, LongListRestore, nullptr, nullptr, nullptr,
                                    nullptr};

bool PreviewKind(uint8_t kind) { return kind == LK_LONG_MBOX_MELODIES || kind == LK_LONG_MMS_MELODIES; }

uint8_t McLongList(LkMeState* me) {
  lk_LayoutLongList(&DspLongList);
  DspLongList.redraw_rows = DspLongList.redraw_value_box = DspLongList.redraw_scrollbar = DspLongList.redraw_frame = 1;
  lk_DrawLongList(&DspLongList);
  switch (DspLongList.kind) {
    case LK_LONG_SMS_INBOX: me->state = MCC_LONG_LIST_SMS_INBOX_S; break;
    case LK_LONG_SMS_OUTBOX: me->state = MCC_LONG_LIST_SMS_OUTBOX_S; break;
    default: me->state = MCC_LONG_LIST_S; break;
  }
  if (PreviewKind(DspLongList.kind)) {
    lk_StartMmiTimerTicks(MMI_USER_DELAY, kPreviewDelayTicks, 1, 400);
    mel_vol = getMelVol();
  }
  lk_SetKeyboardConfig(2);
  lk6_AttachScreenItem(kLongListKind, &DspLongList, sizeof DspLongList);
  me->event_mask = LK_CLASS_IND;
  return MCC_TAKEN;
}

void StopSliding() {
  lk_StopMmiTimer(MMI_LIST_TEXT_SLIDING);
  lk_StopMmiTimer(MMI_LIST_VALUE_SLIDING);
  lk_StopMmiTimer(MMI_TITLE_SLIDING_TIMER);
}

bool IsSmsKind(uint8_t kind) { return kind == LK_LONG_SMS_INBOX || kind == LK_LONG_SMS_OUTBOX; }

constexpr size_t kLongListSoundNameMax = 36;

void PreviewLongListMelody(const LkDspLongList& l) {
  StopPreview();
  if (l.kind == LK_LONG_MBOX_MELODIES && l.current < gv_BuiltInMelodyCount) {
    const uint16_t n = DspMelody(l.current);
    const uint8_t* record = MelodyRecord(n);
    if (record == nullptr) return;
    if (record[0] == kUserMelodyBuiltIn) {
      PlayMelody(static_cast<uint16_t>(record[1] + kBuiltInMelodyBase));
    } else if (record[0] == kUserMelodyFile) {
      hmel_PlayUserMelody(n);
    }
    return;
  }
  char name[kLongListSoundNameMax + 1];
  std::snprintf(name, sizeof name, "%s", lk_GetLongListItemText(l, l.current));
  PlaySoundFile(name);
}

uint8_t LongListTimer() {
  LkDspLongList& l = DspLongList;
  if (p_mes.timer_id == MMI_LIST_TEXT_SLIDING) {
    lk_SlideTextStep(l.scroll_offset1, l.scroll_limit1, l.scroll_step1, l.text1_rect, 0, MMI_LIST_TEXT_SLIDING);
  } else if (p_mes.timer_id == MMI_LIST_VALUE_SLIDING) {
    lk_SlideTextStep(l.scroll_offset2, l.scroll_limit2, l.scroll_step2, l.text2_rect, 1, MMI_LIST_VALUE_SLIDING);
  } else if (p_mes.timer_id == MMI_USER_DELAY && PreviewKind(l.kind)) {
    PreviewLongListMelody(l);
  }
  return MCC_TAKEN;
}

// ---- SMS name lookup -----------------------------------------------------------------------

constexpr uint8_t kDirColumn = 5;
constexpr uint8_t kSmsColumn = 8;
constexpr uint16_t kDirTask = 53;
constexpr uint16_t kSmsTask = 35;
constexpr uint16_t kDirReadOperation = 0;
constexpr uint16_t kSmpbReadOperation = 15;
constexpr uint16_t kLookupRecordAtt3 = 12;
uint16_t gv_SmsLookupKey = 0;

uint8_t SmsList() { return lk_IsInCall() != 0 || sms_ListSelector == 0 ? 0 : 1; }

void MoveLongList(uint8_t key) {
  lk_NavigateLongList(&DspLongList, key);
  lk_DrawLongList(&DspLongList);
}

// Sends the search for the next entry without a name; false when none is left.
bool SearchNextName(uint8_t list, uint8_t mode) {
  char number[kLkSmsNumberSize];
  if (sms_LookupStart[list] == kSmsPosUndefined ||
      !lk_Sms().find_next_list_entry(list, &sms_LookupStart[list], sms_LookupEnd[list], number)) {
    sms_LookupStart[list] = kSmsPosUndefined;
    return false;
  }
  dir1_SendSearchByNameReq(mode, number);
  return true;
}

void ModuleReply(uint8_t column, uint16_t operation) {
  const MmiModuleEntry* dir = lk_GetMmiModule(column);
  if (dir == nullptr || dir->rp == nullptr) return;
  const MccRecord record{MCC_BSRP, column, operation, kLookupRecordAtt3, 0, 0, 0, 0};
  dir->rp(p_mes.message, p_mes.msg_class, &record);
}
void ModuleTask(uint8_t column, uint16_t task) {
  const MmiModuleEntry* m = lk_GetMmiModule(column);
  if (m == nullptr || m->task == nullptr) return;
  const MccRecord record{MCC_TASK, column, task, 0, 0, 0, 0, 0};
  m->task(&record);
}

bool IsLookupReply() {
  return IsMessage(APPI_DIR_READ_CNF) || IsMessage(APPI_DIR_READ_ERR) || IsMessage(MAPI_SMPB_READ_CNF) ||
         IsMessage(MAPI_SMPB_READ_ERR);
}

// A lookup reply: handed to the directory module, then the next search,
// or, with none left, the pending move.
uint8_t SmsLookupStep(LkMeState* me) {
  const uint8_t list = SmsList();
  bool sent = false;
  if (IsMessage(APPI_DIR_READ_CNF)) {
    if (sms_LookupStart[list] == kSmsPosUndefined) {
      tra_AssertionFailed("lk8_mcc_acc", __LINE__, "(*vp_StartListIndex != SMS_POS_UNDEFINED)",
                          "invalid InboxSearchStartIndex");
    }
    ModuleReply(kDirColumn, kDirReadOperation);
    ModuleTask(kDirColumn, kDirTask);
    ModuleTask(kSmsColumn, kSmsTask);
    sent = SearchNextName(list, 0);
  } else if (IsMessage(APPI_DIR_READ_ERR)) {
    ModuleReply(kDirColumn, kDirReadOperation);
    sent = SearchNextName(list, 1);
  } else if (IsMessage(MAPI_SMPB_READ_CNF)) {
    ModuleReply(kDirColumn, kSmpbReadOperation);
    ModuleTask(kDirColumn, kDirTask);
    ModuleTask(kSmsColumn, kSmsTask);
    sent = SearchNextName(list, 1);
  } else if (IsMessage(MAPI_SMPB_READ_ERR)) {
    ModuleReply(kDirColumn, kSmpbReadOperation);
    if (sms_LookupStart[list] != kSmsPosUndefined) lk_Sms().set_list_entry_no_name(list, sms_LookupStart[list]);
    sent = SearchNextName(list, 0);
  } else {
    return MCC_TAKEN;
  }
  if (!sent) {
    MoveLongList(static_cast<uint8_t>(gv_SmsLookupKey));
    me->event_mask = LK_CLASS_IND;
  }
  return MCC_TAKEN;
}

// A move on an SMS list: at once, or after the names of the entries it
// will show have been looked up.
uint8_t SmsListMove(LkMeState* me, uint8_t code) {
  LkDspLongList& l = DspLongList;
  if (sms_NameLookupByte == 0) {
    Tone(kLkToneAccepted);
    MoveLongList(code);
    return MCC_TAKEN;
  }
  const uint8_t list = SmsList();
  uint16_t start = 0;
  uint16_t end = 0;
  if (SmsListUpDown(l, code, &start, &end) == 0) {
    MoveLongList(code);
    return MCC_TAKEN;
  }
  Tone(kLkToneAccepted);
  if (start != 0 || end != 0) {
    sms_LookupStart[list] = start;
    sms_LookupEnd[list] = end;
    if (SearchNextName(list, 0)) {
      gv_SmsLookupKey = code;
      me->event_mask = 0;
      return MCC_TAKEN;
    }
  }
  MoveLongList(code);
  return MCC_TAKEN;
}

uint8_t LongListKey(LkMeState* me) {
  LkDspLongList& l = DspLongList;
  const uint8_t code = p_mes.key_code;
  uint16_t* saved_current = nullptr;
  uint16_t* saved_first = nullptr;
  if (p_mes.key_type == 1) {
    if (code != 1) return MCC_TAKEN;
    if (PreviewKind(l.kind)) StopPreview();
    Tone(kLkToneAccepted);
    StopSliding();
    return Next(me);
  }
  switch (code) {
    case 2:
    case kLkKeySoftkey2:
    case kLkKeyEnd:
      if (PreviewKind(l.kind)) StopPreview();
      Tone(kLkToneAccepted);
      StopSliding();
      lk_GetLongListVars(l.kind, &saved_current, &saved_first);
      *saved_current = 0;
      *saved_first = 0;
      return Next(me);
    case 14: {
      if (PreviewKind(l.kind)) StopPreview();
      Tone(kLkToneAccepted);
      StopSliding();
      lk_GetLongListVars(l.kind, &saved_current, &saved_first);
      *saved_current = l.current;
      *saved_first = l.first;
      const MccRecord* target = lk_LinkRecord(me->p_mcc);
      if (target != nullptr) {
        me->p_mcc = target;
        return MCC_CONTINUE;
      }
      return Next(me);
    }
    case 4:
    case 5:
      if (IsSmsKind(l.kind)) return SmsListMove(me, code);
      if (PreviewKind(l.kind)) {
        StopPreview();
        lk_StartMmiTimerTicks(MMI_USER_DELAY, kPreviewDelayTicks, 1, 400);
      }
      Tone(kLkToneAccepted);
      MoveLongList(code);
      return MCC_TAKEN;
    case kLkKeyVolUp:
    case kLkKeyVolDown:
      if (PreviewKind(l.kind) && smafplaying2 != 0) {
        if (code == kLkKeyVolUp && mel_vol < kMaxMelodyVolume) ++mel_vol;
        if (code == kLkKeyVolDown && mel_vol > 1) --mel_vol;
        gv_MelodyVolumeChange = 1;
        hmel1_SetMultiPolyMelodyVolume(hen_MelodyLevel(0, mel_vol));
        gv_MelodyVolumeChange = 0;
      }
      return MCC_TAKEN;
    default:
      Tone(kLkToneRefused);
      return MCC_TAKEN;
  }
}

uint8_t McLongListS(LkMeState* me) {
  if (IsTimer()) return LongListTimer();
  const bool sms = IsSmsKind(DspLongList.kind);
  if (sms && me->event_mask == 0) {
    if (IsLookupReply()) {
      din2_29StartWDTTimer();
      return SmsLookupStep(me);
    }
    if (!IsKey()) lk5_0StoreMsg();
    return MCC_TAKEN;
  }
  if (IsKey()) return LongListKey(me);
  if (!IsIndication()) {
    if (sms && IsLookupReply()) return SmsLookupStep(me);
    if (IsMessage(APPI_CALL_DISCONNECT_CNF) || IsMessage(APPI_CALL_DISCONNECT_ERR)) return lk_GiveWay(me, kLkStackOfCall);
    lk5_0StoreMsg();
    return MCC_TAKEN;
  }
  if (IsMessage(APPI_SMS_RECEIVE_MSG_IND) && DspLongList.kind != LK_LONG_SMS_INBOX) return MCC_TAKEN;
  return lk_GiveWay(me, kLkStackOfCall);
}

uint8_t McLongListSms(LkMeState* me) { return lk_CallMccHandler(MCC_LONG_LIST_S, me); }

// ---- Text-choice list ----------------------------------------------------------------------------

constexpr uint8_t kChoiceWindow = 0x27;
constexpr uint16_t kChoiceKeyMask = 0x133C;
constexpr size_t kChoiceTextSize = 512;

void ShowChoice(const LkTextChoiceList& list) {
  if (list.entries == nullptr || list.current >= list.count) return;
  const LkTextChoiceEntry& e = list.entries[list.current];
  char text[kChoiceTextSize];
  std::snprintf(text, sizeof text, "%s%s", e.flag == 1 ? "*" : "", e.text != nullptr ? e.text : "");
  lk4_7WriteWindow(kChoiceWindow, text, static_cast<uint16_t>(std::strlen(text)), 2, 1, 0);
}

// Shows the current entry of the module's list (passed in the edit
// buffer's pointer parameter, else the one kept) and waits for a key.
uint8_t McList(LkMeState* me) {
  auto* list = static_cast<LkTextChoiceList*>(lk3_ReadPointer());
  if (list != nullptr) me->choice_list = list;
  if (me->choice_list == nullptr || me->choice_list->count == 0) return Next(me);
  if (me->choice_list->current >= me->choice_list->count) me->choice_list->current = 0;
  ShowChoice(*me->choice_list);
  me->state = MCC_LIST_S;
  me->key_mask = kChoiceKeyMask;
  me->long_key_mask = 0;
  me->event_mask = LK_CLASS_IND;
  return MCC_TAKEN;
}

uint8_t ChoiceKey(LkMeState* me) {
  if (lk2_33key_in_filter(p_mes.key_code, p_mes.key_char, me->key_mask, 0, p_mes.key_type) == 0) {
    Tone(kLkToneRefused);
    return MCC_TAKEN;
  }
  Tone(kLkToneAccepted);
  LkTextChoiceList* list = me->choice_list;
  if (list == nullptr || list->count == 0) return Next(me);
  switch (p_mes.key_code) {
    case 5:
      list->current = static_cast<uint16_t>(list->current + 1 >= list->count ? 0 : list->current + 1);
      return McList(me);
    case 4:
      list->current = static_cast<uint16_t>(list->current == 0 ? list->count - 1 : list->current - 1);
      return McList(me);
    case 14:
      if (me->p_mcc->v_attrib1 == 1) {
        if (me->menu_depth >= kLkMenuStackSize) {
          din3_0GeneralDefense(DIN3_NO_BLOCKING, kLkDefMenuStackFull);
        } else {
          me->menu_stack[me->menu_depth++] =
              LkMenuStackEntry{me->p_mcc, MCC_LIST, gs_lk_Menu.CurrentMenu, nullptr, list};
        }
      }
      lk3_7WriteVariable(list->current);
      return Next(me);
    default:
      return Next(me);
  }
}

uint8_t McListS(LkMeState* me) {
  if (IsKey()) return ChoiceKey(me);
  if (IsIndication()) return lk_GiveWay(me, kLkStackOfCall);
  return MCC_TAKEN;
}

const LkMccRegistration kListOpcodes{
    {MCC_LIST, McList},
    {MCC_LIST_S, McListS},
    {MCC_SET_LIST, McSetList},
    {MCC_CREATE_LIST, McCreateList},
    {MCC_ADD_LIST, McAddList},
    {MCC_SET_CURLIST, McSetCurList},
    {MCC_SET_SELECTED_ITEM, McSetSelectedItem},
    {MCC_TRANSF_CURLIST, McTransfCurList},
    {MCC_RELEASE_LIST, McReleaseList},
    {MCC_DISP_LIST, McDispList},
    {MCC_NAVIG_LIST_NUMBER, McNavigListOther},
    {MCC_NAVIG_LIST_RADIO, McNavigListOther},
    {MCC_NAVIG_LIST_CHECK, McNavigListCheck},
    {MCC_LONG_LIST, McLongList},
    {MCC_LONG_LIST_S, McLongListS},
    {MCC_LONG_LIST_SMS_INBOX_S, McLongListSms},
    {MCC_LONG_LIST_SMS_OUTBOX_S, McLongListSms},
};

}  // namespace

// The long list: geometry, rows from the providers, moves and the
// positions each kind keeps.
#include "handset_app/MMI/look/srce/lk_mms_services.h"
#include "handset_app/MMI/look/srce/lk_longlist.h"

#include <cstring>
#include <string>

#include "handset_app/MMI/look/srce/interpreter/lk2sub.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv_window.h"
#include "handset_app/MMI/look/srce/lk7_dsptext.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_font.h"
#include "handset_app/MMI/look/srce/lk_icons.h"
#include "handset_app/MMI/look/srce/toolkit/lk_submodule_draw.h"
#include "handset_app/MMI/look/srce/lk_toolkit_neighbours.h"
#include "handset_app/MMI/look/srce/lk_sms_services.h"
#include "handset_app/PROT/spv/spvmsg/sms_defaults.h"
#include "handset_app/ids/message_ids.h"

LkDspLongList DspLongList{};
uint16_t SmsListIndexA = 0, SmsListIndexB = 0, SmsListFirstA = 0, SmsListFirstB = 0;
uint16_t gv_ImageListIndex = 0, ImageListFirstDspList = 0;
uint16_t gv_MboxMelIndex = 0, MboxMelFirstDspList = 0;
uint16_t CurrentLongList = 0;
uint16_t MboxVoiceFirstDspList = 0, MMSImageFirstDspList = 0, MMSMelodyFirstDspList = 0, MMSVoiceFirstDspList = 0;

namespace {

constexpr uint8_t kFont = 4;
constexpr uint16_t kPlainIcon = 43;
constexpr uint16_t kIconCount = 248;
constexpr uint16_t kStripCap = 256;
constexpr int16_t kRowTextHeight = kLkListRowHeight - 4;

// The current entry's texts, copied at its load.
std::string g_current_text1;
std::string g_current_text2;

bool SmsListB() { return lk_IsInCall() == 0 && sms_ListSelector != 0; }

void Store(const LkDspLongList& list) {
  uint16_t* current = nullptr;
  uint16_t* first = nullptr;
  lk_GetLongListVars(list.kind, &current, &first);
  *current = list.current;
  *first = list.first;
}

void DrawRow(const LkDspLongList& list, uint16_t index, int16_t y) {
  const bool selected = index == list.current;
  const LkListRect& t = list.text_area;
  const int16_t x = list.icon_column.x;
  if (selected) FillBoxColorInvalid(x, y, static_cast<int16_t>(t.x + t.width - x), kLkListRowHeight - 1, ListActiveColor);
  const uint16_t icon = lk_GetLongListItemIcon(list, index);
  if (icon < kIconCount) lk_DrawIconAt(icon, x, static_cast<int16_t>(y + 1), 0);
  const char* text = selected ? lk_GetCurLongListString() : lk_GetLongListItemText(list, index);
  if (text[0] == '\0') return;
  lk4_10WriteWindow1(static_cast<int16_t>(t.x + 2), static_cast<int16_t>(y + 2), static_cast<int16_t>(t.width - 2),
                     kRowTextHeight, kFont, text, static_cast<uint16_t>(std::strlen(text)),
                     selected ? lk_ListTextOptions() : uint16_t{129}, 0, 0, 0);
}

}  // namespace

const char* lk_GetLongListItemText(const LkDspLongList& list, uint16_t index) {
  const char* text = nullptr;
  switch (list.kind) {
    case LK_LONG_SMS_INBOX:
    case LK_LONG_SMS_OUTBOX: text = lk_Sms().list_entry_text(list.kind, index); break;
    case LK_LONG_MBOX_PICTURES: text = sms6_GetMboxImageName(index); break;
    case LK_LONG_MBOX_MELODIES: text = sms6_GetMboxMelodyName(index); break;
    case LK_LONG_VOICE_CLIPS: text = sms6_GetMboxVoiceName(index); break;
    case LK_LONG_MMS_PICTURES: text = lk_Mms().image_list_name(index); break;
    case LK_LONG_MMS_MELODIES: text = lk_Mms().melody_list_name(index); break;
    case LK_LONG_MMS_VOICE: text = lk_Mms().voice_list_name(index); break;
    default: break;
  }
  return text != nullptr ? text : "";
}

const char* lk_GetLongListItemText2(const LkDspLongList& list, uint16_t index) {
  const char* text = nullptr;
  switch (list.kind) {
    case LK_LONG_MMS_PICTURES: text = lk_Mms().image_list_size(index); break;
    case LK_LONG_MMS_MELODIES: text = lk_Mms().melody_list_size(index); break;
    case LK_LONG_MMS_VOICE: text = lk_Mms().voice_list_size(index); break;
    default: break;
  }
  return text != nullptr ? text : "";
}

uint8_t lk_GetLongListVars(uint8_t kind, uint16_t** current, uint16_t** first) {
  uint16_t* c = &CurrentLongList;
  uint16_t* f = &DspLongList.first;
  uint8_t result = kind;
  switch (kind) {
    case LK_LONG_SMS_INBOX:
    case LK_LONG_SMS_OUTBOX: {
      const bool b = SmsListB();
      c = b ? &SmsListIndexB : &SmsListIndexA;
      f = b ? &SmsListFirstB : &SmsListFirstA;
      result = lk_IsInCall();
      break;
    }
    case LK_LONG_MBOX_PICTURES: c = &gv_ImageListIndex; f = &ImageListFirstDspList; break;
    case LK_LONG_MBOX_MELODIES: c = &gv_MboxMelIndex; f = &MboxMelFirstDspList; break;
    case LK_LONG_VOICE_CLIPS: f = &MboxVoiceFirstDspList; break;
    case LK_LONG_MMS_PICTURES: f = &MMSImageFirstDspList; break;
    case LK_LONG_MMS_MELODIES: f = &MMSMelodyFirstDspList; break;
    case LK_LONG_MMS_VOICE: f = &MMSVoiceFirstDspList; break;
    default: break;
  }
  if (current != nullptr) *current = c;
  if (first != nullptr) *first = f;
  return result;
}

uint16_t lk_GetSmsListIndex() { return SmsListB() ? SmsListIndexB : SmsListIndexA; }

uint16_t lk_GetLongListItemIcon(const LkDspLongList& list, uint16_t index) {
  switch (list.kind) {
    case LK_LONG_MMS_PICTURES: return lk_Mms().image_list_icon(index);
    case LK_LONG_MMS_MELODIES: return lk_Mms().melody_list_icon(index);
    case LK_LONG_MMS_VOICE: return lk_Mms().voice_list_icon(index);
    default: return kPlainIcon;
  }
}

void lk_SetLongListExtInfo(LkDspLongList* list, const LkListRect& rect, uint8_t frame_style, uint8_t scrollbar_kind) {
  list->rect = rect;
  list->frame_style = frame_style;
  list->scrollbar.kind = scrollbar_kind;
}

void lk_PutLongList(LkDspLongList* list, uint8_t kind, const void* source, uint16_t count, uint16_t current,
                    uint16_t first) {
  if (list->source != nullptr) {
    g_current_text1.clear();
    g_current_text2.clear();
  }
  list->kind = kind;
  list->source = source;
  list->count = count;
  const uint16_t last = count == 0 ? 0 : static_cast<uint16_t>(count - 1);
  list->current = current > last ? last : current;
  list->first = first > last ? last : first;
}

void lk_LayoutLongList(LkDspLongList* list) {
  const int16_t b = list->frame_style == 1 ? 2 : 0;
  const LkListRect& r = list->rect;
  const int16_t a = static_cast<int16_t>(r.width - 2 * b - 22);
  list->text_area = LkListRect{static_cast<int16_t>(r.x + b + 16), static_cast<int16_t>(r.y + b), a,
                               static_cast<int16_t>(r.height - 2 * b)};
  list->icon_column = LkListRect{static_cast<int16_t>(r.x + b), static_cast<int16_t>(r.y + b), 16, kLkListRowHeight};
  list->scrollbar_rect = LkListRect{static_cast<int16_t>(r.x + b + 16 + a), static_cast<int16_t>(r.y + b), 6,
                                    static_cast<int16_t>(r.height - 2 * b)};
  const int rows = (r.height - 2 * b) / kLkListRowHeight;
  list->rows = static_cast<uint16_t>(rows < 1 ? 1 : rows);
  if (list->count < list->rows) {
    list->rows = list->count;
    list->first = 0;
  }
  if (list->count > list->rows && list->first > list->count - list->rows) {
    list->first = static_cast<uint16_t>(list->count - list->rows);
  } else if (list->current < list->first) {
    list->first = list->current;
  } else if (list->rows != 0 && list->current >= list->first + list->rows) {
    list->first = static_cast<uint16_t>(list->current - list->rows + 1);
  }
  list->scrollbar.total = list->count;
  list->scrollbar.visible = list->rows;
  list->scrollbar.current = list->current;
  list->scrollbar.first = list->first;
  lk_LoadLongListCurrent(list);
}

void lk_LoadLongListCurrent(LkDspLongList* list) {
  lk_StopMmiTimer(MMI_LIST_TEXT_SLIDING);
  lk_StopMmiTimer(MMI_LIST_VALUE_SLIDING);
  list->scroll_offset1 = list->scroll_limit1 = list->scroll_offset2 = list->scroll_limit2 = 0;
  list->scroll_step1 = list->scroll_step2 = 0;
  g_current_text1.clear();
  g_current_text2.clear();
  if (list->count == 0 || list->current >= list->count) return;
  g_current_text1 = lk_GetLongListItemText(*list, list->current);
  g_current_text2 = lk_GetLongListItemText2(*list, list->current);
  const LkListRect& t = list->text_area;
  const int16_t y = static_cast<int16_t>(t.y + kLkListRowHeight * (list->current - list->first) + 2);
  list->text1_rect = LkListRect{static_cast<int16_t>(t.x + 2), y, static_cast<int16_t>(t.width - 2), kRowTextHeight};
  const char* text = g_current_text1.c_str();
  uint16_t w = lk_TextWidthCapped(text, static_cast<uint16_t>(std::strlen(text)), kFont);
  if (w > kStripCap) w = kStripCap;
  if (text[0] == '\0' || w <= t.width - 2) return;
  lk_DrawScrollTextStrip(text, kFont, 2);
  list->scroll_limit1 = static_cast<uint8_t>(w - t.width + 2);
  lk_StartMmiTimerTicks(MMI_LIST_TEXT_SLIDING, 13, 1, 100);
}

void lk_DrawLongList(LkDspLongList* list) {
  if (list->count == 0) return;
  const LkListRect& t = list->text_area;
  const int16_t x = list->icon_column.x;
  const int16_t width = static_cast<int16_t>(t.x + t.width - x);
  if (list->redraw_rows != 0) {
    FillBoxColorInvalid(x, t.y, width, t.height, ListNormalColor);
    for (int j = 1; j <= t.height / kLkListRowHeight; ++j) {
      DrawHLine(x, static_cast<int16_t>(t.y + kLkListRowHeight * j - 1), width, 1, ListOneLineColor);
    }
    for (uint16_t r = 0; r < list->rows && list->first + r < list->count; ++r) {
      DrawRow(*list, static_cast<uint16_t>(list->first + r), static_cast<int16_t>(t.y + kLkListRowHeight * r));
    }
  }
  if (list->redraw_scrollbar != 0) {
    list->scrollbar.current = list->current;
    list->scrollbar.visible = list->rows;
    list->scrollbar.first = list->first;
    DisplayScrollbar(list->scrollbar_rect, list->scrollbar);
  }
  if (list->redraw_frame != 0 && list->frame_style == 1) lk_DrawListFrame(list->rect);
  lk4_InvalidateRect(0, 0, kLcdWidth, kLcdHeight, 0);
  list->redraw_rows = list->redraw_value_box = list->redraw_scrollbar = list->redraw_frame = 0;
}

uint8_t lk_NavigateLongList(LkDspLongList* list, uint8_t key) {
  if (list->count == 0 || (key != 4 && key != 5)) return 0;
  const uint16_t old = list->current;
  const uint16_t rows = list->rows != 0 ? list->rows : 1;
  if (key == 4) {
    if (list->current == 0) {
      list->current = static_cast<uint16_t>(list->count - 1);
      list->first = list->count > rows ? static_cast<uint16_t>(list->count - rows) : 0;
    } else {
      --list->current;
      if (list->current < list->first) list->first = list->current;
    }
  } else {
    if (list->current + 1 >= list->count) {
      list->current = 0;
      list->first = 0;
    } else {
      ++list->current;
      if (list->current >= list->first + rows) list->first = static_cast<uint16_t>(list->current - rows + 1);
    }
  }
  if (list->current == old) return 0;
  lk_LoadLongListCurrent(list);
  Store(*list);
  list->redraw_rows = list->redraw_value_box = list->redraw_scrollbar = 1;
  return key;
}

void lk_SetCurLongList(uint8_t kind, uint16_t index) {
  switch (kind) {
    case LK_LONG_SMS_INBOX: SmsListIndexA = SmsListFirstA = index; return;
    case LK_LONG_SMS_OUTBOX: SmsListIndexB = SmsListFirstB = index; return;
    default: break;
  }
  uint16_t* current = nullptr;
  uint16_t* first = nullptr;
  lk_GetLongListVars(kind, &current, &first);
  *current = index;
  if (kind < LK_LONG_NO_PROVIDER) *first = index;
}

uint16_t lk_GetCurLongList() { return DspLongList.current; }

const char* lk_GetCurLongListString() { return g_current_text1.c_str(); }
const char* lk_GetCurLongListString2() { return g_current_text2.c_str(); }

bool lk_SmsPageWindow(uint16_t count, uint16_t current, uint16_t page, uint16_t* first, uint16_t* last) {
  if (current >= count || first == nullptr || last == nullptr || page > 5) return false;
  if (count < page) {
    *first = 0;
    *last = static_cast<uint16_t>(count - 1);
  } else if (current < page) {
    *first = 0;
    *last = static_cast<uint16_t>(page - 1);
  } else if (current >= count - page) {
    *first = static_cast<uint16_t>(count - page);
    *last = static_cast<uint16_t>(count - 1);
  } else {
    *first = static_cast<uint16_t>(current - page + 1);
    *last = current;
  }
  return true;
}

uint8_t SmsListUpDown(const LkDspLongList& list, uint8_t key, uint16_t* start, uint16_t* end) {
  *start = *end = 0;
  const uint16_t rows = list.rows, count = list.count;
  if (rows >= count) return 0;
  if (key == 4) {
    if (list.current == 0) {
      *start = count < 2 * rows ? rows : static_cast<uint16_t>(count - rows);
      *end = static_cast<uint16_t>(count - 1);
      return 1;
    }
    if (list.current == list.first) {
      *start = *end = static_cast<uint16_t>(list.current - 1);
      return 1;
    }
    return 0;
  }
  if (key == 5) {
    if (list.current + 1 >= count) {
      *start = 0;
      *end = static_cast<uint16_t>(rows - 1);
      return 1;
    }
    if (list.current == list.first + rows - 1) {
      *start = *end = static_cast<uint16_t>(list.current + 1);
      return 1;
    }
  }
  return 0;
}

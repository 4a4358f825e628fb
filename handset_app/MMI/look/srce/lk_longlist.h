// The long list DspLongList: a list that holds no items, only how many
// entries its owner has, which rows are shown and which entry is current;
// each shown row's text and icon come from the kind's provider.
#pragma once

#include <cstdint>

#include "handset_app/MMI/look/srce/lk_list.h"

// Source kinds.
enum LkLongListKind : uint8_t {
  LK_LONG_SMS_INBOX = 0,
  LK_LONG_SMS_OUTBOX = 1,
  LK_LONG_MBOX_PICTURES = 2,
  LK_LONG_MBOX_MELODIES = 3,
  LK_LONG_VOICE_CLIPS = 4,
  LK_LONG_MMS_PICTURES = 5,
  LK_LONG_MMS_MELODIES = 6,
  LK_LONG_MMS_VOICE = 7,
  LK_LONG_NO_PROVIDER = 8,
};
constexpr uint8_t kLkLongListKinds = 9;

struct LkDspLongList {
  uint8_t redraw_rows;
  uint8_t redraw_value_box;
  uint8_t redraw_scrollbar;
  uint8_t redraw_frame;
  uint8_t frame_style;
  uint8_t kind;
  uint16_t count;
  uint16_t first;
  uint16_t current;
  uint16_t rows;
  const void* source;
  // Sideways scrolling of the current entry's text 1 and text 2.
  uint8_t scroll_offset1;
  uint8_t scroll_limit1;
  int16_t scroll_step1;
  uint8_t scroll_offset2;
  uint8_t scroll_limit2;
  int16_t scroll_step2;
  LkListRect text1_rect;
  LkListRect text2_rect;
  ScrollbarState scrollbar;
  LkListRect rect;
  LkListRect text_area;
  LkListRect icon_column;
  LkListRect scrollbar_rect;
};

extern LkDspLongList DspLongList;
// The current entry and first row each kind keeps between visits: A for
// the SMS inbox, B for the outbox; kinds 4 and above share CurrentLongList,
// and kinds 8 and above keep their first row in the list itself.
extern uint16_t SmsListIndexA, SmsListIndexB, SmsListFirstA, SmsListFirstB;
extern uint16_t gv_ImageListIndex, ImageListFirstDspList;
extern uint16_t gv_MboxMelIndex, MboxMelFirstDspList;
extern uint16_t CurrentLongList;
extern uint16_t MboxVoiceFirstDspList, MMSImageFirstDspList, MMSMelodyFirstDspList, MMSVoiceFirstDspList;
// The kind's current-entry and first-row variables. For kinds 0 and 1 the
// B pair serves outside a call while the SMS module's list selector is
// non-zero, else the A pair; the result is then the in-call flag, for the
// other kinds the kind.
uint8_t lk_GetLongListVars(uint8_t kind, uint16_t** current, uint16_t** first);
// SmsListIndexA or SmsListIndexB, chosen as for kinds 0 and 1.
uint16_t lk_GetSmsListIndex();

void lk_SetLongListExtInfo(LkDspLongList* list, const LkListRect& rect, uint8_t frame_style, uint8_t scrollbar_kind);
// Kind, source, count; current and first cut to count - 1.
void lk_PutLongList(LkDspLongList* list, uint8_t kind, const void* source, uint16_t count, uint16_t current,
                    uint16_t first);
void lk_LayoutLongList(LkDspLongList* list);
void lk_DrawLongList(LkDspLongList* list);
// Key 4 up, 5 down with wrap-around; the key when the current entry
// changed, else 0.
uint8_t lk_NavigateLongList(LkDspLongList* list, uint8_t key);
void lk_SetCurLongList(uint8_t kind, uint16_t index);
// Loads the current entry: the scroll timers stopped, offsets, limits and
// steps 0; a text 1 wider than the text area goes to strip 0 with its
// limit and MMI_LIST_TEXT_SLIDING.
void lk_LoadLongListCurrent(LkDspLongList* list);
uint16_t lk_GetCurLongList();
// Text 1 and text 2 of the current entry as the last load copied them ("").
const char* lk_GetCurLongListString();
const char* lk_GetCurLongListString2();
// The text and icon of entry `index` from the kind's provider ("" and
// icon 43 without one).
const char* lk_GetLongListItemText(const LkDspLongList& list, uint16_t index);
// The second text of an entry: the MMS sizes; "" for the other kinds.
const char* lk_GetLongListItemText2(const LkDspLongList& list, uint16_t index);
uint16_t lk_GetLongListItemIcon(const LkDspLongList& list, uint16_t index);
// Which entries a move by key 4 or 5 will show that the SMS module must
// load first: 1 with start and end, 0 when the move needs none.
uint8_t SmsListUpDown(const LkDspLongList& list, uint8_t key, uint16_t* start, uint16_t* end);
// The window of entries to load around the current one; false when the
// arguments give none.
bool lk_SmsPageWindow(uint16_t count, uint16_t current, uint16_t page, uint16_t* first, uint16_t* last);

// The edit display: the framed text box of an edited text with its
// scrollbar, blinking cursor and input softkey bar, the predictive panel
// (empty: predictive input has no dictionary here), the cut of a softkey label and
// the welcome and version banner. It runs in the MMI process.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/MMI/look/srce/toolkit/lk_common_layout.h"
#include "handset_app/layouts/edp_layouts.h"
#include "handset_app/MMI/look/srce/toolkit/lk_submodule_draw.h"

// Cursor kinds.
enum : uint8_t {
  kLkCursorLine = 1,       // a blinking line after the characters up to the cursor
  kLkCursorBlock = 2,      // a block over the character at the cursor
  kLkCursorSpan = 3,       // a block over the span from the cursor on
  kLkCursorBefore = 4,     // a block over the character before the cursor
  kLkCursorAtInclusive = 5,
};
inline constexpr uint16_t kLkCursorHidden = 0xFFFF;
inline constexpr uint32_t kLkCursorTicks = 64;

struct LkEditCursor {
  LookRect rect;
  uint8_t kind;
  uint8_t blink;       // 1 on at the start, 2 after a step
  uint8_t option;
  uint16_t position;   // byte position in the shown text; kLkCursorHidden hides it
  uint8_t span;        // characters a span cursor covers
};

struct LkEditScroll {
  uint8_t flag;
  uint16_t first;
  uint16_t count;
  uint16_t visible;
};

struct LkEditDisplay {
  uint8_t redraw_text, redraw_cursor, redraw_scrollbar, redraw_frame;
  uint8_t block_span;
  uint8_t input_mode;
  uint8_t shift_state;
  uint8_t cursor_override;  // 255: the layout's kind
  uint8_t frame_flag;
  uint8_t reserved;
  uint16_t mode_parameter;
  LookRect frame, text, inner, scrollbar;
  LkTextStyle style;
  LkLineTable lines;
  LkEditCursor cursor;
  LkEditScroll scroll;
};

// Rectangles from the layout, the text laid out in the inner rectangle,
// scrolled to the cursor, and the cursor computed; a line cursor starts
// blinking. `display_type` is the shown-text conversion of the type.
void lk_InitEditDisplay(LkEditDisplay* d, const LkEditLayout& layout, const char* text, uint16_t cursor,
                        uint8_t display_type);
// A new text (and cursor) in the same box.
void lk_SetEditDisplayText(LkEditDisplay* d, const char* text, uint16_t cursor, uint8_t display_type);
void lk_UpdateEditScrollInfo(const LkLineTable& lines, LkEditScroll* scroll);
void lk_ComputeEditCursor(const LookRect& inner, const LkTextStyle& style, const LkLineTable& lines,
                          LkEditCursor* cursor);
// Single line: the first shown byte moves so that the cursor stays inside
// `shown` bytes. Several lines: the least scroll that shows the cursor's
// line.
void lk_ScrollToCursorSingle(uint16_t* first, uint16_t shown, uint16_t position);
void lk_ScrollToCursor(LkLineTable* lines, uint16_t position);
void lk_StartCursorTimer();
// While held, the line cursor stays as its last drawing left it (drawn
// with the text) instead of blinking: the debug shell's "cursorhold", so
// that a screenshot does not depend on the blink phase.
void lk_HoldCursorBlink(bool held);
bool lk_CursorBlinkHeld();
void lk_DrawEditDisplay(LkEditDisplay* d);
void lk_DrawEditCursor(const LookRect& inner, LkEditCursor* cursor);
// Key 4 the line above, key 5 the line below, at the same column; 1 when
// the cursor moved.
uint8_t lk_MoveCursorLine(LkEditDisplay* d, uint8_t key);
void lk_ReleaseEditDisplayText(LkLineTable* lines);
void lk_ResetEditDisplay(LkEditDisplay* d);

// The edit display of the running editor (gs_Editor), which the edit
// opcodes reach through their display entries.
extern LkEditDisplay gs_lk_EditDisplay;

// ---- Calculator and unit conversion ------------------------------------------------

// Keys 8 and 14 evaluate the calculator's entry (the expression line then
// holds the result, or "Syntax error!", "Out of range!", "Can't divide by
// zero!"; "Answer" for an empty entry), keys 4 and 5 move the cursor line.
void lk_HandleCalculatorKey(uint8_t key);
// The calculator's expression line after the last evaluation.
const char* lk_CalculatorLine();

// The conversion screen: field 0 the amount, 1 and 2 the units.
struct LkConverterState {
  uint8_t category;
  uint8_t field;
  uint8_t from_unit;
  uint8_t to_unit;
  char result[32];  // the converted amount, empty until computed
};
extern LkConverterState gs_lk_Converter;
// Keys 4 and 5 move between the fields, 6 and 7 step the unit of field 1
// or 2 (wrapping), 8 and 14 compute the conversion.
void lk_HandleConversionKey(uint8_t key);
void lk_ShowConverter();

// ---- Tessan editor store ------------------------------------------------------------

// The message editor that survives being replaced by another screen:
// filled when its edit screen is stored as a context.
struct LkTsnEditorStore {
  uint8_t editor_type;
  uint8_t editor_id;
  uint8_t started;   // v_Started
  uint8_t context;   // the stored context that holds the editor, 0 none
};
extern LkTsnEditorStore gs_lk_TsnEditor;
// Ends the stored editor: discards the context that holds it, or closes
// the editor itself.
void lk_DestroyTSNEditor();
uint8_t lk_GetTypeTsnContext();
// Registers the running editor's restore procedure with the stored contexts.
void lk6_RegisterEditRestoreProc();

// The running editor's edit area: its shown text taken again from
// gs_Editor and redrawn (no refresh).
void lk_DrawRunningEditDisplay();
// The running editor's input softkey bar (no refresh).
void lk_DrawRunningInputSoftkeys(uint8_t compact);
// The input mode of the add-word editor, whose softkeys are compact.
inline constexpr uint8_t kLkInputModeAddWord = 30;

// ---- Input softkey bar ----------------------------------------------------------

struct LkInputSoftkeys {
  uint8_t editor_type;
  uint8_t editor_kind;
  uint8_t input_mode;
  uint8_t shift_state;
  uint16_t count;          // characters reported by the editor process
  uint16_t left_id, alternative_left_id, right_id;
  uint8_t selector;
  uint16_t mode_parameter;
  bool has_text;
};
void InputSoftkey_Display(const LkInputSoftkeys& k, uint8_t compact);
void lk_DrawEditSoftkeys(uint16_t left_id, uint16_t softkey_id, uint16_t right_id);
// True for a softkey id whose label is "Exit" (drawn as the back icon).
bool lk_IsExitSoftkey(uint16_t id, uint8_t selector);

// Cuts text in place at the first character that passes `width` pixels
// in the font; the bytes kept (0 for a null or empty text).
extern "C" size_t lk_PackedString(char* text, uint16_t width, uint8_t font);

// ---- Predictive panel ------------------------------------------------------------

// The text box and the selection panel of predictive input: the input-state
// icon and nine entries (null or empty: nothing offered).
void lk_DrawPredictivePanel(uint8_t state, const char* const* entries, uint8_t selected);

// The edit display of predictive input (input mode 4): the box 0, 20,
// 128, 31 (inner 2, 20, 118, 31, scrollbar 122, 20, 6, 31) in font 2 from
// the top left, the cursor's blink state 2, and the selection panel that
// the frame flag stands for. Its box parameters are kept for
// lk_RestoreEditDisplayParams, which puts them back and draws.
extern LkEditDisplay gs_lk_PredictiveDisplay;
void lk_InitPredictiveEditDisplay(LkEditDisplay* d, const LkEditLayout& layout, const char* text, uint16_t cursor,
                                  uint8_t display_type);
void lk_SetPredictiveDisplayText(LkEditDisplay* d, const char* text, uint16_t cursor, uint8_t display_type);
// The parts whose flags are set, the panel, the input softkeys, and for the
// message editor the title "Symbolic".
void lk_DrawPredictiveEditDisplay(LkEditDisplay* d);
void lk_RestoreEditDisplayParams(LkEditDisplay* d);
// The running editor's text in the predictive display, drawn.
void lk_DrawRunningPredictiveDisplay();

// ---- Banner ------------------------------------------------------------------------

inline constexpr size_t kLkBannerTextMax = 96;
inline constexpr const char kLkDefaultBanner[] = "Keldran\nKLD-R4820\nIEEE 802.11g";
// The banner text of settings block 0x0F09 (32 UCS-2 characters), or the
// built-in text when it is empty; drawn when `draw` is set.
const char* lk_LoadBannerText(uint8_t draw);
void lk_DrawBanner(const char* text);
void lk_DrawStoredBanner();
void lk_DrawWelcomeBanner(const char* owner);
// The accessory module's banner text.
extern char gv_lk_StoredBanner[kLkBannerTextMax + 1];

// ---- Edit frames -----------------------------------------------------------------

// Field modes of the time and date edit screen.
enum : uint8_t { kLkEditFieldDate = 0, kLkEditFieldTime = 1 };
// Edit types of the time and date edit screen (its title): 0 set time,
// 1 memo time, 2 alarm time, 3 set timer (no current time shown), 4 set
// date, 5 go to date. kLkEditTypeOwn takes the entry's own: set time for
// a time field, set date for a date field.
enum : uint8_t { kLkEditTypeSetTimer = 3, kLkEditTypeOwn = 0xFF };
void lk_SetEditTimeDateType(uint8_t type);
uint8_t lk_GetEditTimeDateType();
// The time and date edit screen: with frame 0 the box, its title and the
// edit display; always the field band with the current date or time and
// the format hint.
void lk_ShowEditTimeDate(uint8_t unused, uint8_t field_mode, uint8_t frame);
// The text edit screen: with frame 0 the box (titled "Add word" in input
// mode 30) and the lines along the edit area; always the input softkeys
// and the edit display.
void lk_ShowEditFrame(uint8_t unused, uint8_t frame);
// `part` 0: the edit area and the softkeys, 1: only the softkeys, 2: only the
// edit area.
void lk_RefreshEditDisplay(uint8_t part);

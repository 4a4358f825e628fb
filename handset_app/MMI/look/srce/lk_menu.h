// The menu model of the look engine: menu levels 0 to 10 with their state
// kept twice (in a call and outside calls), the item table of the menu on
// screen, dynamic item lists, the menu stack's entries, the availability
// of items and the navigation engine that serves the menu waits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/MMI/look/srce/lk7_dsptext.h"  // lk_IsInCall: the set of the call situation
#include "handset_app/MMI/look/srce/core/lk_look.h"
#include "handset_app/eep/image/catalogue_blocks.h"

constexpr uint8_t kLkMenuLevelCount = 11;
constexpr uint8_t kLkMenuWindowRows = 5;
constexpr uint8_t kLkMenuItemRows = 26;
constexpr size_t kLkMenuItemTextSize = 151;
constexpr uint8_t kLkMenuLevelTexts = 30;
constexpr size_t kLkMenuTitleSize = 151;
constexpr size_t kLkMenuTitleTextMax = 32;
constexpr size_t kLkMenuIndexImageSize = 80;
constexpr uint8_t kLkUpdateEventRows = 5;
// A dynamic-list item's marker byte that hides the item.
constexpr uint8_t kLkMenuHiddenMarker = 245;

// Menu flags (att4 of MCC_MENU).
enum : uint16_t {
  LK_MENU_LEVEL_MASK = 0x000F,
  LK_MENU_CHOICE = 0x0010,
  LK_MENU_UNNUMBERED = 0x0020,
  LK_MENU_NUMBERED = 0x0040,
  LK_MENU_MODULE_TEXTS = 0x0080,
  LK_MENU_VOLUME_PREVIEW = 0x0100,
  LK_MENU_COPIED_TITLE = 0x0200,  // the title is the level's copied text
  LK_MENU_KEEP_TEXTS = 0x0400,
  LK_MENU_KEEP_BASE = 0x0800,
  LK_MENU_PREVIEW_B = 0x1000,
  LK_MENU_PREVIEW_C = 0x2000,
  LK_MENU_PREVIEW_D = 0x4000,
  LK_MENU_INDEX = 0x8000,
};
constexpr uint16_t kLkMenuPreviewFlags =
    LK_MENU_VOLUME_PREVIEW | LK_MENU_PREVIEW_B | LK_MENU_PREVIEW_C | LK_MENU_PREVIEW_D;
constexpr uint16_t kLkMenuSilentPreviewFlags = LK_MENU_PREVIEW_B | LK_MENU_PREVIEW_C | LK_MENU_PREVIEW_D;

// Item flags (att4 of a static menu's item record).
enum : uint16_t {
  // At the end of the menu, left out while its module's if entry answers 0.
  LK_ITEM_WHILE_MODULE = 0x0001,
  // Its text is its module's text entry's, when that gives one.
  LK_ITEM_MODULE_TEXT = 0x0002,
};

// MenuStartId values.
enum : uint8_t {
  LK_MENU_DRAWN = 0,
  LK_MENU_PLACED = 1,
  LK_MENU_REENTRY = 3,
  LK_MENU_REENTRY_MAIN = 4,
};

// One level's state.
struct LkMenuLevel {
  uint8_t MenuId;          // first item shown
  uint8_t ScrollDspIndex;  // highlighted row, 0 to 4
  uint8_t MenuStartId;
  uint8_t module;
  uint16_t flags;
  uint16_t title;
  uint16_t count;
  uint16_t softkeys[2];
  uint8_t icons[2];
  uint8_t number_base;
  uint16_t extra_text;
  uint16_t item_texts[kLkMenuLevelTexts];
  char title_text[kLkMenuTitleSize];  // CopyMenuTextTitle
};

struct LkMenuSet {
  LkMenuLevel levels[kLkMenuLevelCount];
};

// A dynamic item list supplied by the module that owns it.
struct LkMenuListItem {
  uint8_t marker;  // kLkMenuHiddenMarker: hidden; check lists: non-zero ticked
  const char* text;
};
struct LkMenuList {
  uint16_t count;
  uint16_t v_SelectedItem;
  const LkMenuListItem* items;
};

struct LkMenuModel {
  LkMenuSet sets[2];  // [0] outside calls, [1] in a call
  uint8_t CurrentMenu;
  uint8_t MaxItemMenu;
  uint8_t menu_type;  // 0 to 5
  uint8_t volume_keys_option;
  char items[kLkMenuItemRows][kLkMenuItemTextSize];
  uint16_t operations[kLkMenuItemRows];
  char ga_MenuIndexImage[kLkMenuIndexImageSize];
  const LkMenuList* list;  // the current dynamic list, or null
  const MccRecord* family_start;  // the first item record of the menu
  uint8_t family_count;           // item records from it
  uint16_t update_events[kLkUpdateEventRows][kLkUpdateEventRows];
  uint8_t update_in_use;
  uint8_t update_pending;
  uint16_t selected_index;  // GetSelectedIndex
  uint8_t preview_running;  // an alert preview plays its alert
  uint8_t preview_tone;     // the volume changed: the preview plays at once
  uint8_t main_menu_timer_id;  // the main-menu item shown with its animation
  uint8_t previous_menu;    // the level current before lk_EnterMenuLevel
  uint8_t menu_shown;       // a menu table is present
  uint8_t mailbox_byte;     // shared with the voice-mailbox screens
  int32_t set_selected_request;  // gv_SetSelectedItem, -1 none
};

extern LkMenuModel gs_lk_Menu;
// The dynamic list the menu API supplies to MCC_DYNMENU.
extern const LkMenuList* gp_CurMenuList;

LkMenuLevel& lk_MenuLevel(uint8_t level);
LkMenuLevel& lk_CurrentMenuLevel();
// Clears the model (MMI start, tests).
void lk_ResetMenuModel();

// Copies at most 32 bytes of the text into the title slot of the level in
// the set of the call situation; level 0 (or one past the last) copies
// nothing and returns the text, otherwise the slot.
const char* CopyMenuTextTitle(const char* text, uint8_t level);
// With a flag other than 0, copies at most 32 bytes of the text into item
// slot `item` of the menu on screen, ended with a NUL (a slot past the
// table is left).
constexpr size_t kLkMenuItemTextMax = 32;
void lk_CopyMenuItemText(const char* text, uint8_t flag, uint8_t item);
// The title text of a level: its copied text or its UI text.
const char* lk_MenuTitleText(const LkMenuLevel& l);

void lk_SetMenuType(uint8_t type);
uint8_t lk_GetMenuType();
uint16_t GetSelectedIndex();

// Whether item n (from 1) of the current menu is shown.
uint8_t lk_IsMenuItemAvailable(uint16_t n);
// The menu option word: bytes 6 and 7 of settings block 0x2308.
constexpr uint16_t kLkMenuOptionBlock = eep::block::HEE_ORVEX_OTHER_SCRIPT_PARAM;
uint16_t lk_MenuOptionWord();
// The hidden-path table: rows of up to 10 numbers ended by -1, the table
// ended by a row that starts with -1.
constexpr uint8_t kLkHiddenPathLength = 10;
constexpr uint8_t kLkHiddenPathRows = 100;
void lk_SetHiddenPaths(const int32_t (*rows)[kLkHiddenPathLength], size_t count);

// The entry of an item record: onto an available item, the menu drawn
// and the navigation wait armed (result 1).
uint8_t lk_Navig(LkMeState* me);
// The environment process's LED pattern request (mode, on and off
// times in ms); the registration pattern is 300 ms on and 4700 ms off.
constexpr uint16_t kLkLedPatternReqSize = 20;
void lk_SendLedPatternReq(uint8_t mode, uint16_t on_ms, uint16_t off_ms);
void lk_SendRegLedPatternReq(uint8_t mode);
// Makes a level current (the two leading words are not read): the item
// count and the level (low nibble of the flags) become the current ones,
// the previous level is remembered, a dynamic menu's texts are copied into
// the item slots (kind 5 fits them to 256 pixels in font 7) unless the
// flags keep the texts, and the level's first visible item is set to
// `first` (at level 0 only when `first` is not 0). Kind 3 is a re-entry:
// an icon list without a dynamic menu keeps its first visible item.
constexpr uint8_t kLkEnterReentry = 3;
constexpr uint8_t kLkEnterFitTexts = 5;
constexpr size_t kLkMenuDynamicTextMax = 51;
constexpr uint16_t kLkMenuFitWidth = 256;
constexpr uint8_t kLkMenuFitFont = 7;
// MCC_MENU's level that sets up the main menu from a named icon-menu table.
constexpr uint8_t kLkMenuIconTableLevel = 11;
void lk_EnterMenuLevel(uint32_t, uint32_t, uint16_t count, uint16_t flags, uint8_t first, uint8_t kind);
// Leaves a menu level: the cursor, animation and title-sliding timers and
// the moving-text timers stopped, the animation id cleared; an open level
// is entered again with its stored count, flags and first visible item.
void lk_StopMenuTimers();
// The highlight of a list level moved one item (Move's step): paged lists
// (flags 0x20 or 0x40) move the row and page, other lists roll the items
// under a highlight that stays on its row. A count of 0 is a defence.
void lk_MenuScrollUp(LkMenuLevel& l);
void lk_MenuScrollDown(LkMenuLevel& l);

// Resumes the interpreter on a restored menu context: the record it
// waits on runs again and re-enters the menu.
void lk_MenuResume(LkMeState* context);

// The menu screen of the current level: title, item page, value box and
// softkeys, refreshed.
void lk_DrawMenuScreen();
// The softkey pair of the current level.
void lk_DrawMenuSoftkeys();
// The whole icon-menu screen: header, page, the value of the highlighted
// entry and the softkeys, refreshed.
void lk_DrawIconMenuScreen();
// The title of the current level: its copied text, or the text of the item
// chosen in the level above (the menu's own title when there is none).
void lk_DrawSubMenuTitle();
// The item page of the current list level, in its form: a preview list
// (flag 0x20), an icon list (flag 0x8000) or a numbered list.
void lk_DrawMenuList();
void lk_DrawMenuListNumbered();
void lk_DrawMenuListIcons();
// A preview list; in a sound menu `play` 1 starts the highlighted item's
// melody, 0 starts it once the highlight rests (MMI_USER_DELAY).
void lk_DrawMenuListPreview(uint8_t play);
// While on, sound menus play no preview.
void lk_SuppressSoundPreview(uint8_t on);

// Defences.
constexpr uint32_t kLkDefMenuEmptyList = 0x86010307;      // dynamic list without items
constexpr uint32_t kLkDefMenuNoItems = 0x86016417;        // choosing in a menu of 0 items
constexpr uint32_t kLkDefMenuStackFull = 0x86016419;      // a choice past the menu stack
constexpr uint32_t kLkDefMenuRecordOutside = 0x8601641A;  // a walk left the script
constexpr uint32_t kLkDefJumpMainEmptyPage = 0x8601030A;  // MCC_JUMPMAIN into a page without entries
constexpr uint32_t kLkDefScrollUpPagedEmpty = 0x86090026;      // moves over 0 items
constexpr uint32_t kLkDefScrollUpRollingEmpty = 0x86090027;
constexpr uint32_t kLkDefScrollDownPagedEmpty = 0x8609002A;
constexpr uint32_t kLkDefScrollDownRollingEmpty = 0x8609002C;

// Titles and softkeys: the title bar with its styles, its cutting and its
// vertical scroll through page 1, and the softkey bar with up to three
// labels, each a text or an icon.
#pragma once

#include <cstdint>

#include "handset_app/MMI/look/srce/toolkit/lk_submodule_draw.h"

constexpr unsigned kLkTitleMaxBytes = 240;
constexpr unsigned kLkSoftkeyMaxBytes = 48;
// The softkey texts "Select" and "OK" that SoftkeyLeftIsSelect compares with.
constexpr uint16_t kLkSoftkeySelect = 14;
constexpr uint16_t kLkSoftkeyOk = 47;
// Title bar rows 0..19, softkey bar rows 110..127.
constexpr int kLkTitleBarHeight = 20;
constexpr int kLkSoftkeyBarY = 110;
constexpr int kLkSoftkeyBarHeight = 18;
// Ticks of the title scroll: a step, and the pause on the first line.
constexpr uint32_t kLkTitleStepTicks = 13;
constexpr uint32_t kLkTitlePauseTicks = 256;
constexpr uint16_t kLkTitleFirstOffset = 15;

// The title item kept with the screen (restore kind 0x8002).
struct LkTitleItem {
  char text[kLkTitleMaxBytes + 1];
  uint16_t offset;  // scroll offset at the store
  uint8_t style;
};

extern "C" {
extern uint16_t TitleScrollOffset;
extern LookRect TitleScrollRect;
extern uint16_t TitleLineCount;
extern uint8_t SoftkeyLeftIsSelect;

void DrawTitle(const char* text, uint8_t style, uint8_t refresh);
void Reg_Draw_Title(const char* text, uint8_t style, uint8_t refresh);
void lk_DrawTitleText(uint32_t unused, uint16_t text_id, uint8_t style, uint8_t refresh);
void lk_DrawSoftkeyBar(const char* left, uint8_t left_icon, const char* right, uint8_t right_icon,
                       const char* middle, uint8_t middle_icon, uint8_t refresh);
void Reg_Draw_Softkey(const char* left, uint8_t left_icon, const char* right, uint8_t right_icon,
                      const char* middle, uint8_t middle_icon, uint8_t refresh);
void SoftkeyDisplayInvalid(uint8_t selector, uint16_t left_id, uint16_t right_id);
void lk_DrawSoftkeysById(uint8_t selector, uint16_t left_id, uint16_t right_id);
}

// A title of the caller's own text for the next MCC_EDIT, in place of its
// text id (a module's prompt that no text id holds); the next MCC_EDIT
// takes it, whether its editor shows a title or not.
void lk7_SetNextEditorTitle(const char* text);
// The title set for this editor, cleared; null when none was set.
const char* lk7_TakeNextEditorTitle();

// One step of the title scroll (MMI_TITLE_SLIDING_TIMER expired); `skip`
// leaves the screen alone but keeps the scroll going.
void lk_TitleScrollStep(bool skip);
// The look byte that keeps the mute symbol off the softkey bar.
extern uint8_t gv_lk_NoMuteSymbol;

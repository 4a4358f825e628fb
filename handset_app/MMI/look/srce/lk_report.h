// Reports and confirmation boxes: a box over the darkened screen with a
// title, a centred text of a few lines and a softkey band, and the
// shading of screen areas.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/MMI/look/srce/toolkit/lk_submodule_draw.h"

// The box, outside of which the screen is darkened: it holds the title
// band, the text and the softkey band (rows 25 to 116).
constexpr LookRect kLkReportBox{8, 25, 112, 92};
constexpr LookRect kLkReportText{13, 40, 102, 52};
constexpr LookRect kLkConfirmText{13, 37, 102, 61};
constexpr LookRect kLkReportSoftkeys{13, 100, 102, 14};

// The bytes of a report text that are kept.
constexpr size_t kLkReportTextMax = 512;
// UI texts of the titles.
constexpr uint16_t kLkTitleInformation = 721;
constexpr uint16_t kLkTitleError = 722;
constexpr uint16_t kLkTitleWarning = 723;
constexpr uint16_t kLkTitleConfirm = 724;
// Softkey kind of a report with "Back" on the right.
constexpr uint8_t kLkReportBackSoftkey = 17;

// The title text of a report type.
uint16_t lk_ReportTitle(uint8_t type);
// A report box of `type` with `text`; softkey kind 17 puts "Back" on the
// right. With `title_only` nothing is drawn and the title is returned.
const char* lk_DisplayReport(uint8_t type, const char* text, uint8_t softkey_kind, uint8_t title_only);
// A report of three joined parts: texts 1 and 2 each on its own line (a
// space when missing), text 3 cut to one line with "...".
const char* lk_DisplayReportMore(uint8_t type, const char* text1, const char* text2, char* text3,
                                 uint8_t title_only);
// The report box without title and softkeys, with the text wrapped and
// centred in (11, 65, 108, 30).
void lk_DisplayNotice(const char* text);
// The animated notice of a notice type (0 to 5): the first frame of the
// type's animated-icon kind, stepping on MMI_ICON_TIMER, and the text
// wrapped and centred in (14, 60, 108, 42); the whole screen refreshed.
// Types without a kind of their own keep the kind in force.
void lk_ShowAnimatedNotice(uint8_t type, const char* text);
// Removes the animated notice of the type: its kind's animated icon ends
// and MMI_ICON_TIMER stops.
void lk_RemoveAnimatedNotice(uint8_t type);
// The box of the edit buffer's slot 0 ("S/W version" title).
void lk_DisplayEditBufferTextBox();
// A confirmation box with its title, softkey labels (null: none) and text.
void lk_DrawConfirmBox(uint8_t type, const char* title, const char* left, const char* right, const char* text,
                       uint8_t invalidate);
// The exported confirmation box of the MMI modules: type, title, left
// softkey text and icon, right softkey text and icon, body text, invalidate
// flag. The icons are not drawn; texts may be null.
void Reg_Draw_Confirm(uint8_t type, const char* title, const char* left, uint8_t left_icon, const char* right,
                      uint8_t right_icon, const char* text, uint8_t invalidate);
// The type of the report on screen, 0 when none.
uint8_t lk_CurrentReportType();


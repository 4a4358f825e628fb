// The view window onto the laid-out message: which line is at the top, how
// far a line taller than the view is scrolled, which lines are visible and
// where the cursor aims on line moves; the cursor moves of editor mode (a
// text cursor through the tag manager) and viewer mode (a focus walking
// between focusable objects, the view scrolling when none is visible).
// Results: kEngineRefused (60) for a move in a mode other than viewer or
// editor, or a read that found lines out of sequence.
#pragma once

#include <cstdint>

#include "libtessan/Sms/tsnsmslib/display/display_mgr.h"

// Native media type of a sound saved with its picture.
inline constexpr uint32_t kViewSoundMediaType = 6;

void View_Preset(DisplayView* view);
EngineResult View_Update(DisplayView* view);
void View_UpdateSoftkeys(DisplayView* view);
void View_UpdateHorizontalAim(DisplayView* view);
// Viewer mode: focus (2); editor mode: selecting (3) or text cursor (1);
// any other mode leaves the cursor mode.
void View_SetCursorMode(DisplayView* view);
EngineResult View_ScrollUp(DisplayView* view, bool* scrolled);
EngineResult View_ScrollDown(DisplayView* view, bool* scrolled);
EngineResult View_ScrollCursorIntoView(DisplayView* view, bool* scrolled);
EngineResult View_TopOfMessage(DisplayView* view);
EngineResult View_BottomOfMessage(DisplayView* view);
EngineResult View_LeftOfLine(DisplayView* view);
EngineResult View_RightOfLine(DisplayView* view);
EngineResult View_Backward(DisplayView* view, bool* scrolled);
EngineResult View_Forward(DisplayView* view, bool* scrolled);
EngineResult View_BackwardLine(DisplayView* view, bool* scrolled);
EngineResult View_ForwardLine(DisplayView* view, bool* scrolled);
EngineResult View_FocusBackward(DisplayView* view, bool* moved);
EngineResult View_FocusForward(DisplayView* view, bool* moved);
void View_UpdateExtractableData(DisplayView* view);
// The selection's ends in message order (anchor and cursor); 81 unless a
// selection runs.
EngineResult View_GetSelectCursors(DisplayView* view, DisplayPosition* start, DisplayPosition* end);

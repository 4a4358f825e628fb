// The message renderer: the visible lines of the editor node within the
// view window, the text cursor, the focus frame, the selection, the
// pending-word highlight, animated pictures and the melodies of focused
// objects, and the content height for the host's scroll bar.
#pragma once

#include <cstdint>

#include "libtessan/Sms/tsnsmslib/display/display_mgr.h"
#include "libtessan/Sms/tsnsmslib/heap/client_objects.h"
#include "libtessan/Sms/tsnsmslib/heap/tsn_device.h"

inline constexpr uint32_t kRenderBlinkMs = 500;


void Render_Preset(DisplayView* view);
// Draws by the render mode: full redraw, cursor-blink tick, animation tick.
EngineResult Render_Display(DisplayView* view);
void Render_StartMediaPlaying(DisplayView* view);
void Render_StopMediaPlaying(DisplayView* view);
void Render_StartCursorBlinking(DisplayView* view);
void Render_StopCursorBlinking(DisplayView* view);
// A device timer expired: the blink or the animation tick is drawn; 0 when
// the handle is neither of the renderer's timers (nothing happens).
EngineResult Render_TimerExpired(DisplayView* view, uint8_t handle, bool* taken);
EngineResult Render_Size(DisplayView* view, RenderScrollSize* size);
// Replaces the picture's pixels by an engine-heap copy of its rows from
// `firstRow` on, starting on a byte boundary, and lowers its height; 1 when
// engine memory is short. The caller frees the copy (MemMgr_Deallocate).
EngineResult Render_OffsetRawBits(uint16_t firstRow, DeviceBitmap* picture);

// The engine screens of the MMI: the editor's context calls, the store and
// restore callbacks with which an engine screen survives a screen change,
// the redraw without refresh, and the end of an engine screen.
#pragma once

#include <cstdint>

// Engine events the adapter sends (their meaning is the engine's).
inline constexpr uint32_t kTsnEventActivate = 2;
inline constexpr uint32_t kTsnEventClose = 10;
inline constexpr uint32_t kTsnEventReleaseBuilt = 32;

// The editor's key tracking: the word length, the text length and the
// cursor position after the last key.
struct TsnKeyTrackingRecord {
  uint16_t oldWordLen;
  uint16_t oldTextLen;
  uint16_t oldCurPos;
};
extern TsnKeyTrackingRecord TsnKeyTracking;
// A build of the composed message (engine event 31) waits for its release;
// the engine's list of built records.
struct SMS_PACKET;
extern uint8_t TsnBuildPending;
extern SMS_PACKET* TsnBuiltHead;
// The built records handed back to the engine (event 32) when a build is
// pending; otherwise nothing.
void tsn_FreeBuiltMessages();
// The SMS module's mark that the editor's text changed by an object; the
// engine's redraw clears it.
extern uint8_t TsnEditRefresh;

// The editor process's calls while its message editor is active, loses
// the focus and is destroyed.
extern "C" {
void Tsn_ContextActive(void);
void Tsn_ContextDeactive(void);
void Tsn_ContextDestroy(void);
}

// The engine redraws into screen memory without reaching the LCD.
void tsn_SendRefreshEvent();

// The restore procedures' callbacks of an engine screen.
void Tsn_FuncStoreContext(void* data);
void Tsn_FuncRestoreContext(void* data);
// The engine's screen drawn again as its stored context is restored: the
// frame of its layout, the engine activated and redrawn.
void tsn_RestoreScreen();

// Ends the engine screen on show.
void tsn_CloseClient();

// What the restore of a screen draws of the handset's own: the viewer's
// header and the editor's frame (the SMS module installs them; without
// them nothing is drawn).
struct TsnScreenFrames {
  void (*viewer_header)();
  void (*editor_frame)();
};
void tsn_InstallScreenFrames(const TsnScreenFrames& frames);
// The installed frame of the current layout drawn (viewer header or
// editor frame; nothing in the full layout).
void tsn_DrawScreenFrame();

// Installs the context calls into the editor process's adapter (the MMI's
// start).
void tsn_BindEditorContexts();

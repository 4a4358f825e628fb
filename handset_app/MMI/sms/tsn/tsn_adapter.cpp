/*
 * Links the message engine to the handset's screens: it activates, stores, restores and closes the
 * engine's client as screens come and go. The layout and the display mode choose what a step does,
 * and the installed frame functions draw what surrounds the engine's output. Several steps change
 * flags in TsnDisplayState around an engine event and set them back afterwards, so the order of
 * these lines matters.
 */
#include "handset_app/MMI/sms/tsn/tsn_adapter.h"

#include "handset_app/MMI/look/srce/context/lk6_screen_kind.h"
#include "handset_app/MMI/look/srce/context/lk6cont.h"
#include "handset_app/MMI/look/srce/interpreter/lk2sub.h"
#include "handset_app/MMI/look/srce/lk_editdisp.h"
#include "handset_app/MMI/sms/tsn/tsn_client.h"
#include "handset_app/MMI/sms/tsn/tsn_display.h"
#include "handset_app/MMI/sms/tsn/tsn_editor.h"
#include "handset_app/MMI/sms/tsn/tsn_input.h"
#include "handset_app/MMI/sms/tsn/tsn_trace.h"
#include "handset_app/PROT/spv/edp/edp4_tsn.h"
#include "handset_app/PROT/spv/spvmsg/sms_defaults.h"
#include "handset_app/ids/message_ids.h"
#include "libtessan/Sms/tsnsmslib/entry/message_types.h"

TsnKeyTrackingRecord TsnKeyTracking{0, 0, 0};
// Nonzero while the list at TsnBuiltHead is still to be released through the engine.
uint8_t TsnBuildPending = 0;
SMS_PACKET* TsnBuiltHead = nullptr;

void tsn_FreeBuiltMessages() {
  if (TsnBuildPending == 0) return;
  // The head is passed on before it is cleared; the cleared flag makes a second call do nothing.
  tsn_ClientEvent(kTsnEventReleaseBuilt, 0, reinterpret_cast<uintptr_t>(TsnBuiltHead));
  TsnBuildPending = 0;
  TsnBuiltHead = nullptr;
}
uint8_t TsnEditRefresh = 0;

namespace {

// The stack of stored screens outside a call, and the user events whose
// waiting screens an engine screen's end discards.
constexpr uint8_t kNoCallStack = 1;
constexpr uint16_t kFirstUserEvent = 1, kLastUserEvent = 5;

// Both start as null, and Draw skips a null function, so screens work before any frames are
// installed.
TsnScreenFrames g_frames{nullptr, nullptr};

void Draw(void (*frame)()) {
  if (frame != nullptr) frame();
}

// The engine's activation puts its cursor at the top of the message; the
// editor process keeps its own. The engine's cursor goes back to the
// editor's: to the end, then back by the characters after the cursor.
constexpr uint32_t kEventCursorBack = 4, kEventEndOfMessage = 58;

void FollowEditorCursor() {
  const TsnEditorInput& input = tsn_EditorInput();
  const uint32_t length = input.length();
  const uint32_t cursor = input.cursor();
  tsn_EngineMessage(kEventEndOfMessage, 0, 0);
  // With length 10 and cursor 7 the engine gets one jump to the end and three steps back. The
  // comparison keeps a cursor beyond the end from wrapping the unsigned difference.
  for (uint32_t n = cursor < length ? length - cursor : 0; n > 0; --n) tsn_EngineMessage(kEventCursorBack, 0, 0);
}

}  // namespace

void tsn_InstallScreenFrames(const TsnScreenFrames& frames) { g_frames = frames; }

void tsn_DrawScreenFrame() {
  if (TsnLayoutIndex == TSN_LAYOUT_VIEWER) Draw(g_frames.viewer_header);
  else if (TsnLayoutIndex == TSN_LAYOUT_EDITOR) Draw(g_frames.editor_frame);
}

void tsn_SendRefreshEvent() {
  // Refresh is off only during the redraw event and is on afterwards, whatever it was before.
  TsnDisplayState.refreshEnabled = 0;
  tsn_EngineMessage(kClientRedraw, 0, 0);
  TsnEditRefresh = 0;
  TsnDisplayState.refreshEnabled = 1;
}

extern "C" void Tsn_ContextActive(void) {
  if (!tsn_IsClientActive()) return;
  TSN_TRACE("Tsn_ContextActive");
  lk_StopMmiTimer(MMI_DISPLAY_CURSOR);
  TsnDisplayState.refreshEnabled = 0xF0;
  TsnDisplayState.melodyEnabled = 0;
  tsn_EngineMessage(kTsnEventActivate, 0, 0);
  // Must come after the activation, which moves the engine's cursor, and before refresh and melody
  // are set back to 1.
  if (tsn_IsClientSoftkeyMode()) FollowEditorCursor();
  TsnDisplayState.refreshEnabled = 1;
  TsnDisplayState.melodyEnabled = 1;
}

extern "C" void Tsn_ContextDeactive(void) {
  TSN_TRACE("Tsn_ContextDeactive");
  // The flag is 0 only while the engine stores its context.
  TsnDisplayState.offscreenClear = 0;
  tsn_ClientEvent(kClientStoreContext, 0, 0);
  TsnDisplayState.offscreenClear = 1;
}

extern "C" void Tsn_ContextDestroy(void) {
  TSN_TRACE("Tsn_ContextDestroy");
  if (tsn_GetDisplayMode() != kTsnModeSoftkeys) return;
  // Built messages are released while the client is still open; the close follows.
  tsn_FreeBuiltMessages();
  tsn_ClientEvent(kTsnEventClose, 0, 0);
}

void Tsn_FuncStoreContext(void*) {
  TSN_TRACE("** Tsn_FuncStoreContext**");
  tsn_ClientEvent(kClientStoreContext, 0, 0);
}

// The frame is drawn before the engine's redraw. In the full layout only the melody flag is
// switched off and on again.
void Tsn_FuncRestoreContext(void*) {
  TsnDisplayState.melodyEnabled = 0;
  switch (TsnLayoutIndex) {
    case TSN_LAYOUT_VIEWER: Draw(g_frames.viewer_header); break;
    case TSN_LAYOUT_EDITOR:
      lk_StopMmiTimer(MMI_DISPLAY_CURSOR);
      Draw(g_frames.editor_frame);
      break;
    default: break;
  }
  if (TsnLayoutIndex == TSN_LAYOUT_VIEWER || TsnLayoutIndex == TSN_LAYOUT_EDITOR) {
    tsn_ClientEvent(kTsnEventActivate, 0, 0);
    if (TsnLayoutIndex == TSN_LAYOUT_EDITOR && tsn_IsClientSoftkeyMode()) FollowEditorCursor();
    tsn_ClientEvent(kClientRedraw, 0, 0);
  }
  TsnDisplayState.melodyEnabled = 1;
  TSN_TRACE("** Tsn_FuncRestoreContext **");
}

void tsn_RestoreScreen() { Tsn_FuncRestoreContext(nullptr); }

void tsn_CloseClient() {
  const uint32_t mode = tsn_GetDisplayMode();
  for (uint16_t event = kFirstUserEvent; event <= kLastUserEvent; ++event) {
    // Position 0 means no stored screen waits for this event; otherwise that one context is
    // removed.
    const uint8_t position = lk6_IsUserWaitStored(kNoCallStack, event);
    if (position != 0) lk6_ClearOneContext(kNoCallStack, position);
  }
  if (mode == kTsnModeFull) {
    lk_StopMmiTimer(MMI_TESSAN_ANIM_TIMER);
    lk_StopMmiTimer(MMI_TESSAN_TIMER);
    tsn_ClientEvent(kTsnEventClose, 0, 0);
  } else if (mode == kTsnModeSoftkeys) {
    // The key tracking is reset before the close, and the editor is destroyed only after the
    // client has closed.
    TsnKeyTracking = TsnKeyTrackingRecord{0, 0, 0};
    tsn_ClientEvent(kTsnEventClose, 0, 0);
    lk_DestroyTSNEditor();
  }
  // Done for every mode, so later frame drawing and restoring find neither viewer nor editor.
  TsnLayoutIndex = TSN_LAYOUT_FULL;
}

void tsn_BindEditorContexts() {
  // Static, because its address is handed over and has to stay valid after this function returns.
  static const EdpTsnAdapter adapter{TsnInputParser,      tsn_CheckMsgSize,   Tsn_ContextActive,
                                     Tsn_ContextDeactive, Tsn_ContextDestroy, &TsnBlockState.block,
                                     &TsnBlockState.isLast};
  edp4_SetTsnAdapter(&adapter);
}

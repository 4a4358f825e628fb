// The running editor kept with a stored edit screen, and the message
// editor that outlives its screen.
#include "handset_app/MMI/look/srce/lk2_editor.h"
#include "handset_app/MMI/look/srce/interpreter/lk2sub.h"
#include "handset_app/MMI/look/srce/context/lk6_screen_kind.h"
#include "handset_app/MMI/look/srce/lk_editdisp.h"
#include "handset_app/MMI/look/srce/lk_services.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/trace/trace.h"

// Saves the running editor when its screen is stored, brings it back with the screen, and closes a
// message editor that was left open. EditSave(), EditRestore() and EditCleanUp() work on a record
// attached to the screen, while this store remembers the message editor beyond it.
// lk_DestroyTSNEditor() ends that editor, either through its context or directly.
LkTsnEditorStore gs_lk_TsnEditor;

namespace {
// Hands out the address of the context field. Later resets assign to the store in place, so the
// address stays valid.
const LkServiceRegistration kTsnContext([](LkLookServices&) { lk6_SetTsnEditorContext(&gs_lk_TsnEditor.context); });
}  // namespace

// ---- Edit restore -------------------------------------------------------------

namespace {

constexpr uint8_t kTraceId = 27;
constexpr uint8_t kTessanEditor = 56;
constexpr uint8_t kInputStateOff = 0;
constexpr uint8_t kInputStateOn = 1;

// The running editor's state while its screen is stored; the text comes
// back from the editor process with the input state's confirmation.
struct EditRestoreData {
  uint8_t editor_type;
  uint8_t editor_id;
  uint8_t kind;
  uint8_t sub_mode;
  uint16_t maximum;
  uint16_t second;
  uint16_t length;
  int16_t parameter;
  uint8_t active;
  uint8_t started;
  uint8_t cursor_kind;
  uint8_t block_span;
  // The cursor record.
  uint16_t cursor;
  EdpP9State p9;
  uint8_t spare[2];
};
static_assert(sizeof(EditRestoreData) == 24);

// The cursor timer is stopped even when no editor is running. An editor type of 0 means there is
// none, and then no request is sent. Otherwise the editor's input is switched off, and a message
// editor is also noted in the store as started.
void EditSave(void* data) {
  auto* d = static_cast<EditRestoreData*>(data);
  const LkEditor& e = gs_Editor;
  *d = EditRestoreData{e.v_Editor, e.editor_id, e.kind,        e.sub_mode,   e.maximum, e.second, e.length,
                       e.parameter, e.active,  e.started, e.cursor_kind, e.block_span, e.cursor,  e.p9,     {}};
  lk_StopMmiTimer(MMI_DISPLAY_CURSOR);
  if (d->editor_type == 0) return;
  lk2_SendChangeEditorStateReq(d->editor_id, kInputStateOff);
  if (d->editor_type == kTessanEditor) {
    tra1_3trace(kTraceId, "TSN EDIT STORE");
    lk_StopMmiTimer(MMI_TESSAN_TIMER);
    LkTsnEditorStore& t = gs_lk_TsnEditor;
    t.editor_type = d->editor_type;
    t.editor_id = d->editor_id;
    t.started = 1;
  }
}

void EditRestore(void* data) {
  const auto* d = static_cast<const EditRestoreData*>(data);
  if (d->editor_type == 0) return;
  LkEditor& e = gs_Editor;
  e.v_Editor = d->editor_type;
  e.editor_id = d->editor_id;
  e.kind = d->kind;
  e.sub_mode = d->sub_mode;
  e.maximum = d->maximum;
  e.second = d->second;
  e.length = d->length;
  e.parameter = d->parameter;
  e.active = d->active;
  e.started = d->started;
  e.cursor_kind = d->cursor_kind;
  e.block_span = d->block_span;
  e.cursor = d->cursor;
  e.p9 = d->p9;
  // Sent after gs_Editor is filled, because the confirmation chooses the screen to draw by the
  // editor type found there.
  lk2_SendChangeEditorStateReq(d->editor_id, kInputStateOn);
}

void EditCleanUp(void* data, uint8_t discard, uint8_t) {
  auto* d = static_cast<EditRestoreData*>(data);
  LkTsnEditorStore& t = gs_lk_TsnEditor;
  // The editor is closed only if the screen is discarded and the store still refers to this very
  // editor; one with another id is left running.
  if (discard != 0 && d->editor_type == kTessanEditor && t.started != 0 && t.editor_id == d->editor_id) {
    tra1_3trace(kTraceId, "<TSN> lk6_look_editor_destroy");
    // The context that held it is going away already.
    t.context = 0;
    lk_DestroyTSNEditor();
  }
  *d = EditRestoreData{};
}

constexpr LkScreenKind kEditKind{kLkRestoreEdit, EditSave, EditRestore, EditCleanUp, nullptr, nullptr, nullptr};

}  // namespace

void lk6_RegisterEditRestoreProc() {
  // The record starts as zeros, which reads as no editor until EditSave() fills it.
  const uint8_t zero[sizeof(EditRestoreData)] = {};
  lk6_AttachScreenItem(kEditKind, zero, sizeof zero);
}

// ---- Tessan editor store ------------------------------------------------------------


void lk_DestroyTSNEditor() {
  LkTsnEditorStore& t = gs_lk_TsnEditor;
  tra1_3trace(kTraceId, "lk_DestroyTSNEditor: v_Started=%d", t.started);
  if (t.started == 0) return;
  if (t.context != 0) {
    tra1_3trace(kTraceId, "lk_DestroyTSNEditor CONTEXT(%d)", t.context);
    lk6_ClearOneContext(kLkStackNoCall, t.context);
  } else {
    // lk2_CloseActiveEditor() takes no argument and works on the running editor, so the stored one
    // is first made the running one.
    gs_Editor.v_Editor = t.editor_type;
    gs_Editor.editor_id = t.editor_id;
    gs_Editor.active = 1;
    tra1_3trace(kTraceId, "lk_DestroyTSNEditor :StopEditor");
    lk2_CloseActiveEditor();
    if (t.editor_type == kTessanEditor) t = LkTsnEditorStore{};
  }
  // Needed after the context branch as well, so that a second call returns at the first check.
  t.started = 0;
}

uint8_t lk_GetTypeTsnContext() {
  tra1_3trace(kTraceId, "lk_GetTypeTsnContext:%d", gs_lk_TsnEditor.context);
  return gs_lk_TsnEditor.context;
}

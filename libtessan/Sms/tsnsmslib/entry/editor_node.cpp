// The message editor's screen node (viewer row 24, composer row 25): the
// node record followed by the editor. The node serves the context, exit,
// leave and softkey messages; the editor all the others.
#include "libtessan/Sms/tsnsmslib/display/render.h"
#include "libtessan/Sms/tsnsmslib/editor/editor.h"
#include "libtessan/Sms/tsnsmslib/entry/client.h"
#include "libtessan/Sms/tsnsmslib/entry/editor_node.h"
#include "libtessan/Sms/tsnsmslib/entry/mailbox.h"
#include "libtessan/Sms/tsnsmslib/entry/node_functions.h"
#include "libtessan/Sms/tsnsmslib/heap/mem_mgr.h"

namespace {

// Ties a navigator node to a message editor in one heap record. Editor_New builds the record, Load
// picks the editor mode for the row, and Editor_Initialise hands it an envelope whose message and
// tags it edits. From then on messages reach Procedure, which serves a few itself and passes the
// rest to Editor_Message. The node must stay the first member, because EditorOf turns a plain Node
// pointer back into the whole record.
struct EditorNode {
  Node node;
  Editor editor;
};

Editor* EditorOf(Node* node) { return &reinterpret_cast<EditorNode*>(node)->editor; }

void StopMedia(Editor* e) {
  Render_StopMediaPlaying(&e->display);
  Render_StopCursorBlinking(&e->display);
}

Node* Delete(Node* node) {
  // The envelope goes with the node (the engine's own static one stays).
  Envelope_Delete(reinterpret_cast<Envelope*>(node->action.a2));
  Editor_Reset(EditorOf(node));
  // The envelope the node was initialised with is the node's, unless it is
  // the engine's own.
  auto* envelope = reinterpret_cast<Envelope*>(node->action.a2);
  if (envelope != &gClientEnvelope) Envelope_Delete(envelope);
  MemMgr_Deallocate(node);
  return nullptr;
}

EngineResult Load(Node* node, uint32_t row) {
  const EngineResult r = Node_Load(node, row);
  if (r != kEngineOk) return r;
  Editor* e = EditorOf(node);
  // Only resources 0 to 2 have an entry in erEditors; a higher one gives kEditorModeNone instead
  // of a read past the table.
  e->mode = node->resource < 3 ? erEditors[node->resource] : kEditorModeNone;
  // The tags keep their own copy of the mode, so both have to change together.
  e->tags.mode = static_cast<uint8_t>(e->mode);
  return kEngineOk;
}

EngineResult Draw(Node* node) { return Editor_Draw(EditorOf(node)); }

EngineResult Teardown(Node* node) {
  Editor_Teardown(EditorOf(node));
  return kEngineOk;
}

EngineResult SoftkeyPressed(Node* node, const uint32_t* number) {
  // There are three softkeys, 0 to 2; a null or higher number is refused before it indexes the
  // array.
  if (number == nullptr || *number > 2) return kEngineNoSoftkey;
  switch (node->softkeys[*number].command) {
    case kSoftkeyCommandBack:
      return Navigator_Pop(1);
    case kSoftkeyCommandAction:
      return node->action.function(node, node->action.a1, node->action.a2, node->action.a3);
    default:
      // Other commands belong to the editor, which gets the softkey number by pointer, not the
      // command.
      return Editor_Message(EditorOf(node), kEditorSoftkey, 0, reinterpret_cast<uintptr_t>(number));
  }
}

EngineResult Procedure(Node* node, uint32_t type, uint32_t param, uintptr_t data) {
  Editor* e = EditorOf(node);
  // The node's own cases apply only with param 0; the same type with another param goes straight
  // to the editor.
  if (param != 0) return Editor_Message(e, type, param, data);
  switch (type) {
    case kClientStoreContext:
      // Playback and cursor blinking are stopped before the context is stored, and likewise before
      // the exit below.
      StopMedia(e);
      return Node_StoreContext(node);
    case kClientRestoreContext: {
      const EngineResult r = Node_RestoreContext();
      tsn_DeviceOps().DeviceDrawScrollbarUpdate(3);
      return r;
    }
    case kClientExit:
      StopMedia(e);
      return Node_Exit(node, data);
    case kEditorLeave:
      Render_StopMediaPlaying(&e->display);
      Node_CancelLong(node);
      return kEngineOk;
    case kEditorSoftkey:
      return SoftkeyPressed(node, reinterpret_cast<const uint32_t*>(data));
    case kClientBack:
      // The viewer only cancels long presses here and does not pop the node; in the other modes
      // the editor decides what Back does.
      if (e->mode == kEditorModeViewer) {
        Editor_CancelLong(e);
        Node_CancelLong(node);
        tsn_DeviceOps().DeviceDrawScrollbarUpdate(3);
        return kEngineOk;
      }
      return Editor_Message(e, type, param, data);
    default:
      return Editor_Message(e, type, param, data);
  }
}

}  // namespace

EngineResult Editor_New(Node** out) {
  if (out == nullptr) return kEngineRowNotServed;
  *out = nullptr;
  auto* record = static_cast<EditorNode*>(MemMgr_Allocate(sizeof(EditorNode)));
  if (record == nullptr) return kEngineOutOfMemory;
  Node* node = &record->node;
  Node_Preset(node);
  node->kind = kNodeKindEditor;
  node->state = kNodeKindEditor + 1;  // the procedure table's row of HandleEngineEditor
  node->del = Delete;
  node->load = Load;
  node->draw = Draw;
  node->procedure = Procedure;
  Editor_Preset(&record->editor, node->softkeys);
  const EngineResult r = Editor_Set(&record->editor);
  if (r != kEngineOk) {
    // No Editor_Reset here: after a failed Editor_Set just the record is released, and the
    // caller's pointer is still null.
    MemMgr_Deallocate(record);
    return r;
  }
  *out = node;
  return kEngineOk;
}

EngineResult Editor_Initialise(Node* node, uintptr_t param, uintptr_t) {
  auto* envelope = reinterpret_cast<Envelope*>(param);
  if (envelope == nullptr || envelope->tags == nullptr) return kEngineRowNotServed;
  Editor_Take(EditorOf(node), reinterpret_cast<uintptr_t>(envelope->message), envelope->tags);
  // The link runs both ways: the envelope learns its editor, and a2 keeps the envelope for the
  // softkey action and for Delete.
  envelope->editor = EditorOf(node);
  node->action.a2 = param;
  node->terminate = Teardown;
  return kEngineOk;
}

int Editor_SelectionRunning(Node* node) {
  if (node == nullptr || node->kind != kNodeKindEditor) return 0;
  return EditorOf(node)->display.selecting != 0 ? 1 : 0;
}

EngineResult Editor_GetFocusObject(Node* node, NativeObject* native) {
  if (node == nullptr || native == nullptr || (node->row != kRowViewer && node->row != kRowComposer)) {
    return kEngineRowNotServed;
  }
  *native = NativeObject{};
  uint8_t count = 0;
  const EngineResult counted = node->procedure(node, kEditorCountFocus, 0, reinterpret_cast<uintptr_t>(&count));
  // With no object at the focus this returns kEngineOk and a zeroed record, so callers must check
  // the record's count too.
  if (counted != kEngineOk || count == 0) return counted;
  return node->procedure(node, kEditorExtractFocus, 0, reinterpret_cast<uintptr_t>(native));
}

// The message editor: one EMS message shown read-only (viewer) or for
// composing (editor), with its cursor, display list, view window and
// renderer state; text entry, formatting, building, queries, selection,
// the device clipboard and objects. The screen node that carries it
// (softkeys, stack) hands it the client messages it does not serve itself.
#pragma once

#include <cstdint>

#include "libtessan/Sms/tsnsmslib/display/display_mgr.h"
#include "libtessan/Sms/tsnsmslib/display/softkey.h"
#include "libtessan/Sms/tsnsmslib/ems/ems_tagedit.h"
#include "libtessan/Sms/tsnsmslib/ems/ems_types.h"
#include "libtessan/Sms/tsnsmslib/heap/client_objects.h"
#include "libtessan/Sms/tsnsmslib/heap/engine_result.h"

struct SMS_PACKET;

// Modes, by the node's resource data.
inline constexpr uint32_t kEditorModeNone = 0;
inline constexpr uint32_t kEditorModeViewer = 1;
inline constexpr uint32_t kEditorModeEditor = 2;
extern const uint32_t erEditors[3];

// Client message types the editor serves (the node serves 1, 2, 3, 10, 43).
inline constexpr uint32_t kEditorTimer = 0;
inline constexpr uint32_t kEditorLeave = 10;
inline constexpr uint32_t kEditorMessageSize = 11;
inline constexpr uint32_t kEditorRenderSize = 12;
inline constexpr uint32_t kEditorBuildTpdu = 13;
inline constexpr uint32_t kEditorExtractText = 14;
inline constexpr uint32_t kEditorCursorPosition = 15;
inline constexpr uint32_t kEditorBackspaces = 16;
inline constexpr uint32_t kEditorInsertText = 18;
inline constexpr uint32_t kEditorInsertFormatting = 19;
inline constexpr uint32_t kEditorGetFormatting = 20;
inline constexpr uint32_t kEditorInsertObject = 23;
inline constexpr uint32_t kEditorObjectsInFocus = 25;
inline constexpr uint32_t kEditorObjects = 26;
inline constexpr uint32_t kEditorGetFocusObject = 28;
inline constexpr uint32_t kEditorDestroyFocusObject = 29;
inline constexpr uint32_t kEditorForwardable = 30;
inline constexpr uint32_t kEditorBuildMessage = 31;
inline constexpr uint32_t kEditorDestroyMessage = 32;
inline constexpr uint32_t kEditorRedraw = 34;
inline constexpr uint32_t kEditorClientActive = 35;
inline constexpr uint32_t kEditorNotify = 36;
inline constexpr uint32_t kEditorStorePacket = 37;
inline constexpr uint32_t kEditorKeyPress = 38;
inline constexpr uint32_t kEditorInsertCharacter = 41;
inline constexpr uint32_t kEditorSoftkey = 43;
inline constexpr uint32_t kEditorEndSelection = 45;
inline constexpr uint32_t kEditorCancelLong = 46;
inline constexpr uint32_t kEditorExtractFocus = 63;
inline constexpr uint32_t kEditorCountFocus = 64;
inline constexpr uint32_t kEditorDisplaySize = 65;
inline constexpr uint32_t kEditorStartCut = 66;
inline constexpr uint32_t kEditorStartCopy = 67;
inline constexpr uint32_t kEditorPaste = 68;
inline constexpr uint32_t kEditorStopCutCopy = 69;
inline constexpr uint32_t kEditorInsertNative = 77;
inline constexpr uint32_t kEditorSoundFinished = 81;
// Kinds of kEditorNotify with a non-zero parameter.
inline constexpr uint32_t kEditorNotifyNewMessage = 15;
inline constexpr uint32_t kEditorNotifyActivate = 18;
inline constexpr uint32_t kEditorNotifyDeactivate = 19;
inline constexpr uint32_t kEditorNotifyFormat = 21;

// A number drawn as the invalid-note glyph: a sound that has played out.
inline constexpr uint8_t kEditorSoundPlayed = 254;

struct Editor {
  uint32_t mode;
  uint8_t predictive;
  uint8_t keyTimer;  // 0 when none
  uint8_t cut;
  uintptr_t firstWord;
  TagEditContext tags;  // tag list, cursor, alignment and format byte
  DisplayView display;  // display list, cursor, anchor, view, renderer
  Softkey* softkeys;    // the node's three
};

// Data of the client messages.
struct EditorText {
  const uint16_t* text;  // zero-terminated
  uint8_t pending;
};
struct EditorSize {
  uint8_t packets;
  uint8_t lastLength;
  uint8_t coding;
};
struct EditorBuild {
  SMS_PACKET* packets;
  uint8_t count;
  uint8_t noForward;
};
struct EditorTpdu {
  const SMS_PACKET* packet;
  uint8_t* buffer;  // room for 176 bytes
};
struct EditorFormatChange {
  uint8_t mask;
  uint8_t value;
};

// Predefined media the native objects name.
inline constexpr uint8_t kEditorPredefinedSounds = 10;
inline constexpr uint8_t kEditorPredefinedAnimations = 15;
inline constexpr uint8_t kEditorBuiltinPictures = 14;

void Editor_Preset(Editor* editor, Softkey* softkeys);
EngineResult Editor_Set(Editor* editor);
void Editor_Reset(Editor* editor);
// Takes the message and the first word; the tag list is the editor's.
void Editor_Take(Editor* editor, uintptr_t firstWord, TagQueue* tags);
// Stops media and the blink, destroys the tag list.
void Editor_Teardown(Editor* editor);
EngineResult Editor_Draw(Editor* editor);
// After an edit: the layout from the line before the cursor's.
void Editor_InvalidateEdited(Editor* editor);
// Full redraw: the message, then the three softkeys.
EngineResult Editor_Redraw(Editor* editor);
// The client messages the editor serves; 0 without effect for others.
EngineResult Editor_Message(Editor* editor, uint32_t type, uint32_t param, uintptr_t data);

EngineResult Editor_InsertText(Editor* editor, const EditorText* text);
EngineResult Editor_Backspaces(Editor* editor, uint8_t count);
EngineResult Editor_ExtractText(Editor* editor, EditorExtract* extract);
EngineResult Editor_MessageSize(Editor* editor, EditorSize* size);
EngineResult Editor_BuildMessage(Editor* editor, EditorBuild* build);
EngineResult Editor_DestroyMessage(SMS_PACKET* packets);
EngineResult Editor_BuildTPDU(const EditorTpdu* tpdu);
EngineResult Editor_Activate(Editor* editor);
void Editor_Deactivate(Editor* editor);
// Long clear in editor mode: the content goes (viewer mode: the node leaves).
EngineResult Editor_CancelLong(Editor* editor);
uint32_t Editor_LookupMediaType(const TInfo* tag);
// The cursor's character position (client message 15).
uint16_t Editor_CursorPosition(Editor* editor);

// Selection, clipboard, objects.
void Editor_SetCursorMode(Editor* editor);
EngineResult Editor_StartSelection(Editor* editor, bool cut);
EngineResult Editor_GetSelectCursors(Editor* editor, TagPosition* start, TagPosition* end);
EngineResult Editor_StopCutCopy(Editor* editor);
EngineResult Editor_EndSelection(Editor* editor);
EngineResult Editor_Paste(Editor* editor);
EngineResult Editor_InsertObject(Editor* editor, const EditorObject* object);
EngineResult Editor_InsertNative(Editor* editor, const NativeObject* native);
EngineResult Editor_ExtractFocus(Editor* editor, NativeObject* native);
uint8_t Editor_CountFocus(Editor* editor);
EngineResult Editor_MUGetFocusObject(Editor* editor, EditorFocusRequest* request);
EngineResult Editor_DestroyFocusObject(Editor* editor, EditorFocusRequest* request);
// One native entry to a new tag (installed as the content model's conversion).
uint32_t Editor_TagFromNative(const NativeObjectEntry* entry, TInfo** tag);
uint8_t ItsAColocatedTag(const TInfo* tag);
uint16_t GetAnimDataSize(const EmsMedia* media);

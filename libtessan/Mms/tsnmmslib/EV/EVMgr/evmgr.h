// The MMS editor and viewer: the one editor record, its timer slots and
// status codes, the editing state table, the text buffers and the size
// accounting, and the editor's timers. Everything runs in the engine's
// event task under the engine lock.
#pragma once

#include <cstdint>

#include "libtessan/Mms/mmscommon/srce/mms_files.h"
#include "libtessan/Mms/mmscommon/srce/om.h"
#include "libtessan/Mms/tsnmmslib/EV/Globals/dm_display.h"
#include "libtessan/Mms/tsnmmslib/EV/ViewMgr/vm_draw.h"
#include "libtessan/Mms/tsnmmslib/Globals/engine_time.h"
#include "libtessan/Mms/tsnmmslib/PP/pp_tree.h"
#include "libtessan/Mms/tsnmmslib/dal/dal_event.h"

// Status codes of the editor and viewer (with 18 EInvalidArgument, 41
// EInvalidState, 47 ENoSlide, 65 ESmallScreenWidth, 711 EInvalidAttrib and
// 724 EObjectNotFound of the layers below).
inline constexpr uint32_t ECriticalError = 21;
inline constexpr uint32_t EClientBusy = 24;
inline constexpr uint32_t ESoundDataCorrupted = 44;
inline constexpr uint32_t ENotEnoughSpaceForMMS = 46;
inline constexpr uint32_t EInvalidEditor = 48;
inline constexpr uint32_t EInvalidMsgTreeType = 49;
inline constexpr uint32_t ENoNextSlide = 59;
inline constexpr uint32_t ENoPreviousSlide = 60;
inline constexpr uint32_t ETimerCreationFail = 61;
inline constexpr uint32_t EEditorUninitialised = 62;
inline constexpr uint32_t ENoMsgTree = 63;
inline constexpr uint32_t EEmptyMessage = 64;
inline constexpr uint32_t EInitFailure = 502;
inline constexpr uint32_t EInvalidPlayMode = 504;
inline constexpr uint32_t ETimerExtended = 1032;
inline constexpr uint32_t ETimerComplete = 1033;
// The second parameter of ETSN_OpError: the code's low 11 bits over this.
inline constexpr uint32_t kEvErrorBase = 0x08000000;
inline constexpr uint32_t EvErrorValue(uint32_t code) { return kEvErrorBase | (code & 0x7FF); }

// Size constants of the message size estimate, in bytes.
inline constexpr uint32_t kMsgSizeNewSmil = 397;
inline constexpr uint32_t kMsgSizeTextObject = 189;
inline constexpr uint32_t kMsgSizeMediaObject = 96;
inline constexpr uint32_t kMsgSizeAttachment = 32;
inline constexpr uint32_t kMsgSizeSlide = 27;

// Timer lengths, in milliseconds.
inline constexpr uint32_t kCursorBlinkMs = 500;
inline constexpr uint32_t kScrollFirstMs = 1200;
inline constexpr uint32_t kScrollStepMs = 200;
inline constexpr uint32_t kScrollLastMs = 1500;
inline constexpr uint32_t kSlideWaitFirst = 1200;
inline constexpr uint32_t kSlideWaitScrolling = 1001;

// An engine request of the editor: {routine, the caller's own request}.
struct EvRequest {
  EngineCompletion complete;
  EngineRequest* owner;
};

struct EditorTimerSlot {
  uint32_t id;  // 0 idle
  EvRequest* block;
  uint32_t extended;  // milliseconds already added by extension
  uint32_t slideWait;  // the slide-duration slot only: 1200 or 1001
};

enum EvTimerSlot : int {
  kTimerImageBegin = 0,
  kTimerImageEnd,
  kTimerAnimation,
  kTimerTextBegin,
  kTimerTextEnd,
  kTimerAudioBegin,
  kTimerAudioEnd,
  kTimerCursor,
  kTimerSlide,
  kTimerScroll,
  kEvTimerSlots
};

// The render delay of the slide's image: state 3 inactive, 2 its begin
// timer is pending, 0 due and being measured, 1 measured.
struct ImageTiming {
  uint32_t startTick;
  uint32_t delay;
  uint32_t state;
};

struct EvCursor {
  uint16_t position;
  uint16_t reserved;
  LLNode* slide;
};

struct EvSelectAnchor {
  uint16_t position;
  LLNode* slide;
};

struct EvMultiTap {
  uint8_t lastKey;  // 255 none
  uint8_t newCharacter;
  uint32_t timerId;
  EvRequest* timerBlock;
  uint32_t keyInterval;
};

// The size change record: kind 0 text bytes, 1 image, 2 sound,
// 3 attachment, 4 slide; direction 0 add, 1 subtract; storage 0 message
// part, 1 object manager, 2 text, 3 slide.
struct EvSizeChange {
  uint32_t kind;
  uint32_t delta;
  uint32_t direction;
  uint32_t storage;
  uint32_t objectId;
};

// The play timing of the current slide, cleared at every slide change.
struct EvPlayTiming {
  uint32_t pausedMs;
  uint32_t slideStart;  // seconds since 1970
  uint32_t pauseTime;   // seconds since 1970
  uint8_t melodyFinished;
};

// A sound handed to the porting layer: its storage, type and data record.
struct MelodyRecord {
  uint32_t storageKind;  // 0 message part, 1 object manager
  uint32_t objectType;
  void* data;            // PPObjectData or OmObjectItem
};
struct EvMelodyState {
  uint8_t handle;
  uint8_t playing;
  MelodyRecord* current;
  MelodyRecord* queued;
};
// The completion block of the melody in play.
struct SoundEvtHandle {
  EngineCompletion complete;  // VM_PlayMelodyComplete
  uint32_t status;
  MelodyRecord* record;
};
extern SoundEvtHandle soundEvtHandle;

struct EditorRecord {
  MmsRelease release;
  uint32_t mode;          // 0 edit, 1 play, 2 preview
  uint32_t documentKind;  // 0 EMS, 2 SMIL
  uint32_t state;         // 0 to 5
  EngineRequest* owner;
  EditorTimerSlot timers[kEvTimerSlots];
  int16_t session;
  MsgTree* tree;
  uint32_t textDrawState;
  uint32_t imageDrawState;
  uint8_t titleUpdate;
  uint32_t textVisible;
  uint32_t imageVisible;
  uint32_t layoutType;
  uint16_t slideNumber;
  uint8_t clearBeforeDraw;
  uint32_t imageScalingRule;
  EvCursor cursor;
  EvSelectAnchor anchor;
  EvMultiTap multiTap;
  uint32_t cursorDrawMode;
  uint32_t storageValue;
  uint32_t imageLayoutState;  // kDmImagePresent ... kDmImageLaidOut
  uint32_t objectOrder;       // 0 not set, 1 text first, 2 image first
  uint8_t selecting;
  uint8_t hasText;
  uint32_t melodyRequest;  // 0 start, 1 nothing, 2 stop
  uint32_t messageSize;
  EvSizeChange sizeChange;
  uint32_t playState;  // 0 playing, 1 paused, 2 restarting, 3 stopped, 4 restart asked while paused, 5 not started
  uint32_t lastEvent;
  uint32_t suspended;
  uint8_t previewPending;
  ImageTiming imageTiming;
  uint8_t offscreenCleared;
  uint8_t userScrolled;
  uint8_t scrollTick;
  EvPlayTiming playTiming;
  EvMelodyState melody;
  uint8_t animation;  // an animation frame timer starts after the next render
  uint16_t frameCount;  // of the shown picture
  uint16_t loopLimit;   // 0 loops for ever
  uint16_t loopCounter;
  // The display manager's view of the slide shown: its display
  // information and layout, and the editor fields it reads (set from the
  // record before every call, EvDm).
  DmEditor dm;
};

// The display manager's record with the editor's fields brought up to date.
DmEditor* EvDm(EditorRecord* editor);
// Takes back what the display manager and the view manager changed.
void EvDmBack(EditorRecord* editor);
// Rebuilds the display information of the slide shown.
uint32_t EvRebuildDisplay(EditorRecord* editor);
// The edit view redrawn; the play view drawn as it changed, with the
// slide's sound started or stopped.
uint32_t EvDisplay(EditorRecord* editor);
uint32_t EvPlay(EditorRecord* editor);

extern EditorRecord* pEditor;
extern EditorRecord* pEditorContext;
extern uint32_t g_TimerToBeIgnoredCount;

// ---- Text buffers (zero-terminated UCS-2 on the engine heap) ----
void CopyNCharacters(uint16_t* destination, const uint16_t* source, uint32_t n);
uint32_t MoveNCharacters(uint16_t* destination, uint16_t* buffer, uint32_t n);
uint32_t DeleteNCharacters(uint16_t* buffer, uint32_t n);
uint32_t DeleteCharAt(uint16_t* buffer, uint32_t index);
void ReplaceCharacter(uint16_t* buffer, uint16_t character, uint32_t index);
// The buffer and its capacity in bytes (the terminator not counted) may
// move or grow; 1 when out of memory, with both as they were.
uint32_t InsertCharAt(uint16_t** buffer, uint32_t* capacity, uint16_t character, uint32_t index);
uint32_t InsertBufferAt(uint16_t** buffer, uint32_t* capacity, const uint16_t* source, uint32_t sourceBytes,
                        uint32_t index);
uint32_t StoreInputCharacter(uint16_t character, LLNode* slideNode);
uint32_t OptimizeBuffer(uint16_t** buffer, uint32_t* capacity);
uint32_t OptimizeAllBuffer(EditorRecord* editor);
// Drops a CR before LF, turns a lone CR into LF, keeps at most one empty
// line and at most one leading LF; the number of characters removed.
uint32_t OptimizeNewlineChar(SmilTextObject* text);
// Cuts every slide text to the porting layer's maximum, then normalises it.
uint32_t OptimizeNewlineCharForAllSlide(EditorRecord* editor);

// ---- Message tree, slides and size ----
uint32_t UpdateMsgSize(EditorRecord* editor);
// Sets the size change and applies it.
uint32_t EvChangeSize(EditorRecord* editor, uint32_t kind, uint32_t delta, uint32_t direction, uint32_t storage,
                      uint32_t objectId);
int CheckForDuplicateImgObj(const EditorRecord* editor, uint32_t objectId);
int CheckForDuplicateSndObj(const EditorRecord* editor, uint32_t objectId);
uint32_t MTM_SmilCreateDocument(EditorRecord* editor);
uint32_t MTM_Initialize(EditorRecord* editor);
uint32_t MTM_CreateCursor(EditorRecord* editor);
void ResetCursor(EditorRecord* editor);
void ResetSelectAnchor(EditorRecord* editor);
void ResetMultiTapInfo(EditorRecord* editor);
struct EvSlideRequest {
  MmsRelease release;
  uint32_t duration;
  uint32_t positionFlag;  // 1 insert before the current slide
};
uint32_t CreateAndInitSlide(EditorRecord* editor, const EvSlideRequest* request);
void SetStartPoint(const EditorRecord* editor, uint16_t* start, uint32_t* byteLength);
uint16_t GetCharForKeyPress(EditorRecord* editor, uint8_t key, int* repeat);
uint32_t PasteIntoMessageBuffer(EditorRecord* editor);
uint32_t RemoveDRMObject(EditorRecord* editor);
uint32_t AddSequenceToMessage(EditorRecord* editor);
uint32_t StoreEditorContext(EditorRecord* editor);
uint32_t RetoreEditorContext(EditorRecord* editor);
void FreeEditorContext();

// The current slide of the cursor, or null.
SmilSlide* EvCurrentSlide(const EditorRecord* editor);

// ---- Timers ----
uint32_t CreateTimer(EditorTimerSlot* slot, uint32_t ms, uint8_t repeat, EvRequest* block);
// Starts the slot's timer with a new block {EVM_TimerHandler, owner}; 1
// when out of memory, 61 without a timer (the block freed).
uint32_t EvStartTimer(EditorRecord* editor, int slot, uint32_t ms);
int StopTimer(uint32_t* id, int isScrollTimer);
void StopAndFreeAllTimers(EditorRecord* editor);
void StopAndFreeAllTimersButAudioEnd(EditorRecord* editor);
void FreeAllTimerEvtHandles(EditorRecord* editor);
uint32_t EVM_ExtendTimer(EditorRecord* editor, ImageTiming* timing, int slot);
int EVM_TimerHandler(uint32_t event, uint16_t param, DalValue timerId, EngineRequest* block);
EvRequest* EvNewRequest(EngineCompletion routine, EngineRequest* owner);
void EvFreeRequest(EvRequest* block);

// ---- State table ----
inline constexpr int kFsmStates = 6;
inline constexpr int kFsmColumns = 42;
using FsmHandler = uint32_t (*)(EditorRecord* editor, DalValue first, DalValue second);
extern FsmHandler SMILMsgTreeFSM[kFsmStates][kFsmColumns];
void FsmInitialise();
uint32_t DoNothing(EditorRecord* editor, DalValue first, DalValue second);
uint32_t SetToFirstSlide(uint32_t event, DalValue first, DalValue second);
uint32_t EvmDispatchToStateTable(uint32_t event, DalValue first, DalValue second);
// The four cursor keys in edit mode: the entry, then the cursor bar placed
// and the text region drawn again (the whole view after a full redraw).
uint32_t EvmEditCursorEvent(uint32_t event, DalValue first, DalValue second, EditorRecord* editor);
// The string record of ETSN_InsertString.
struct EvStringRecord {
  MmsRelease release;
  uint32_t byteLength;  // the terminator included
  uint16_t* text;
};
// The slide information record of ETSN_SetSlideInfo and
// EV_GetCurrentSlideInfo.
struct CurrentSlideInfo {
  MmsRelease release;
  uint32_t imageBegin;
  uint32_t imageEnd;
  uint32_t textBegin;
  uint32_t textEnd;
  uint32_t soundBegin;
  uint32_t soundEnd;
  uint32_t duration;
  int16_t backgroundColour;
  int16_t textColour;
  uint8_t textFormat;
};

// ---- Posting to the owner ----
void EvPostToOwner(const EditorRecord* editor, uint32_t event, uint16_t param, DalValue value);
void EvPostError(const EditorRecord* editor, uint32_t code);

// ---- Software timer table (the dates are engine_time.h's) ----
inline constexpr int kTimTimers = 10;
// The first free entry's number (1 to 10), 0 when all are busy.
uint32_t TIM_CreateTimer(uint32_t periodMs, uint8_t repeat);
void TIM_KillTimer(uint32_t number);
// Adds 10 ms to every busy entry; the first that reached its period, or 0.
uint32_t TIM_CheckTimers();

// ---- Lifecycle ----
// [0] EVM_TimerHandler, [1] EVM_OpenDocumentComplete, [2] EVM_CreateMsgComplete.
extern EngineCompletion competionRoutine[3];
void FreeEditor(void* record);
uint32_t EV_Initialize();
uint32_t EV_Uninitialize();
// Kinds 0 to 2 an EMS document, 4 a SMIL document (suspended until
// ETSN_Resume), others 49.
uint32_t EV_CreateDocument(EngineRequest* owner, uint32_t kind, uint32_t storage);
int EV_EventHandler(uint32_t event, uint16_t param, DalValue first, void* second);
// Makes EV_EventHandler the engine's handler of the editor's and viewer's events.
void ev_BindEngineLayer(MmsEngineLayers* layers);
uint32_t EVM_SmilEventHandler(uint32_t event, DalValue first, DalValue second);
void EVM_Exit(EditorRecord* editor);
void EVM_EmsExit(EditorRecord* editor);
uint32_t EVM_SuspendScreenDisplay(EditorRecord* editor);
uint32_t EvmResumeScreenDisplay(EditorRecord* editor);
uint32_t EvmSaveMessage(EditorRecord* editor, DalValue first);
uint32_t EVM_OpenMessage(EditorRecord* editor, int32_t messageId);
// Opens a stored message for editing; ready at ETSN_FileOpDone.
uint32_t EV_OpenDocument(EngineRequest* owner, int32_t messageId, uint32_t storage);
// Opens a stored message for playing: stopped and suspended until
// ETSN_Resume and ETSN_PlayMode.
uint32_t EV_PlayMessage(EngineRequest* owner, int32_t messageId);
uint32_t EvmStartOpenedDocument(EditorRecord* editor);
// The current slide's timings, colours and format; mask bits 0 text,
// 1 image, 2 sound.
uint32_t EV_GetCurrentSlideInfo(CurrentSlideInfo* info, uint32_t* mask);
uint32_t EV_SwitchTextAndImageRegions();
uint32_t EV_GetObjectOrder();
uint32_t EvmEnterPreview(EditorRecord* editor);
uint32_t EvmLeavePreview(EditorRecord* editor);
int EVM_OpenDocumentComplete(uint32_t event, uint16_t param, DalValue value, EngineRequest* block);
int EVM_CreateMsgComplete(uint32_t event, uint16_t param, DalValue value, EngineRequest* block);

// ---- Player ----
extern uint8_t ScrollLastFlag;
// Sets up the timers and draw states of the slide shown.
uint32_t EVM_InitPlay(EditorRecord* editor);
// The expiry of one of the editor's play timers.
uint32_t EvmHandlePlayTimer(EditorRecord* editor, uint32_t timerId, EvRequest* block);
uint32_t SmilNextSlide(EditorRecord* editor);
uint32_t EvmSetPlayMode(EditorRecord* editor, uint32_t playMode);
uint32_t EVM_PausePlay(EditorRecord* editor);
uint32_t EVM_StopPlay(EditorRecord* editor);
// The view measured again for a new screen size (`keep` 1 keeps the view
// position); the edit view redrawn, a viewer's slide played again.
uint32_t EvmResizeScreen(EditorRecord* editor, uint32_t keep);
uint32_t EvmResumePlay(EditorRecord* editor);
uint32_t EvmRestartPlay(EditorRecord* editor);
// Starts, queues or stops the slide's sound by the melody request.
uint32_t VM_PlayMelody(EditorRecord* editor);
int VM_PlayMelodyComplete(uint32_t event, uint16_t param, DalValue reason, EngineRequest* block);
// Seconds since 1970 of the handset clock.
uint32_t EvNowSeconds();
// Frees a queued melody.
void EvFreeMelodies(EditorRecord* editor);

// ---- EMS documents: they open, take events and close, and show nothing ----
uint32_t EMS_EventHandler(EditorRecord* editor, uint32_t event, DalValue first, DalValue second);
uint32_t EMS_TimerHandler(EditorRecord* editor, uint32_t timerId, EvRequest* block);
uint32_t EMS_CreateDocument(EditorRecord* editor, uint32_t kind);
uint32_t EMS_EditExistingMessage(EditorRecord* editor);
uint32_t EMS_PlayMessage(EditorRecord* editor);
uint32_t EMS_parse(EditorRecord* editor);
uint32_t EMS_PackMessage(EditorRecord* editor);
uint32_t EMS_ExtractableList(EditorRecord* editor, void* list);
uint32_t EMS_ReadExtractableItem(EditorRecord* editor, uint32_t index, void* item);
void FreeEMSDoc(void* document);

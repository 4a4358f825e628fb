// The predictive-text layer over the engine: the field of an editor and
// its input state, the requests, the callbacks the engine calls back, the
// timer list on EDP_ALPHANUM_EDIT_TIMEOUT and the direct text operations.
// Everything works on the current field and input state; a caller first
// makes its own current, under the layer's lock.
#pragma once

#include <cstdint>
#include <mutex>

#include "handset_app/rtk/rtk.h"
#include "platform/predictive/p9_engine.h"

struct EdpEditor;
struct P9HandlerTable;

// P9Key codes of the editor's keys.
enum : uint16_t {
  kP9kClear = 2,
  kP9k1 = 5,
  kP9k0 = 37,
  kP9kHash = 41,
  kP9kStar = 43,
  kP9kLeft = 47,
  kP9kRight = 53,
  kP9kUp = 59,
  kP9kDown = 61,
  kP9kMenu = 65,
  kP9kSelect = 83,
};
// The digit (1..9, 0 as 10) of a digit P9Key, 0 for another key.
uint8_t p9_DigitOfKey(uint16_t key);
// The P9Key of a digit 1..9 or 10.
uint16_t p9_KeyOfDigit(uint8_t digit);

// The sub-record beside an input state.
struct P9SubRecord {
  const P9HandlerTable* last_left = nullptr;
  const P9HandlerTable* current = nullptr;
  uintptr_t zero[4] = {};
};

// The input state of one editor.
struct P9InputState {
  const P9HandlerTable* table = nullptr;  // the current mode's handlers
  P9SubRecord* sub = nullptr;
  uint32_t language = 0;
  uint32_t sub_language = 0;
  uint32_t default_language = 0;
  uint32_t default_sub_language = 0;
  uint16_t start_value = 0;
  uint32_t previous_mode = 0;
  uint32_t current_mode = 0;
  uint32_t remembered_mode = 0;
  uint32_t last_text_mode = 0;
  uint32_t state_change = 0;  // 0, 1 changed, 2 no further word
  RtkTimerId timer_id = 0;
};

constexpr uint16_t kP9StartValue = 30030;
constexpr uint32_t kP9LastPlainMode = 5;  // modes above are language modes

// Primary languages the layer and the modes treat apart.
enum : uint8_t {
  kP9LangArabic = 0x01,
  kP9LangChinese = 0x04,
  kP9LangEnglish = 0x09,
  kP9LangHebrew = 0x0D,
  kP9LangKorean = 0x12,
  kP9LangThai = 0x1E,
  kP9LangVietnamese = 0x2A,
};
constexpr uint32_t kP9ModeCount = 34;  // modes 0..33; 34 names no mode
constexpr uint8_t kP9NoTone = 0xFF;
constexpr uint8_t kP9ToneError = 110;

// The layer's lock, the engine's own: the current field and state, the
// timer list and the user-database image are process-wide, and the
// browser's task drives the engine beside the editor process.
std::unique_lock<std::recursive_mutex> p9_Guard();

// The engine's entry (the platform's; tests put a stand-in there, null
// restores it) and the services of the user database and the languages.
using P9EngineFn = uint16_t (*)(P9Field* field, P9Request* request);
struct P9Resources {
  void (*load)();
  uint16_t (*read_udb)(uint8_t* image);
  uint16_t (*write_udb)(uint8_t* image);
  uint32_t (*read_ldb)(P9Field* field, uint32_t offset, uint8_t* destination, uint32_t length);
  uint32_t (*settings_language_id)();
  uint32_t (*language_id)(uint8_t index);
  void (*select_language)(uint8_t index);
};
void p9_SetEngine(P9EngineFn engine);
void p9_SetResources(const P9Resources& resources);
const P9Resources& p9_Resources();
// Sends one request to the engine (status 8 without an engine).
uint16_t p9_Request(P9Field* field, P9Request* request);

// The current field and input state, and the process-wide flags.
P9Field* p9_CurrentField();
P9InputState* p9_CurrentState();
void p9_MakeCurrent(P9Field* field, P9InputState* state);
bool p9_FieldInitialised();
void p9_SetInitialised(bool on);
bool p9_AddWordFlag();
void p9_SetAddWordFlag(bool on);
uint8_t* p9_UserImage();
// The key-tone byte of the current step.
uint8_t p9_KeyTone();
void p9_SetKeyTone(uint8_t tone);
inline void p9_ErrorTone() { p9_SetKeyTone(kP9ToneError); }

// The key filter: returns the engine keys for one key, one per call
// (0 ends, 0xFFFF skips one); call counts from 0.
using P9KeyFilter = uint16_t (*)(uint16_t engine_key, int call, void* user);
void p9_SetKeyFilter(P9KeyFilter filter, void* user);

// Field life.
uint16_t p9_StartField(EdpEditor* ed, const char* utf8);
uint16_t p9_InitField(P9InputState* state, uint32_t mode, uint32_t capacity);
void p9_EndField();
// Ends the current field and frees it with the editor's state.
void p9_ReleaseClient(EdpEditor* ed);
void p9_LoadText(const char* utf8);

// Requests.
uint16_t p9_SendKey(uint16_t p9key);
uint16_t p9_Command(uint16_t code);
uint16_t p9_InsertChar(uint16_t character);
uint16_t p9_MultitapTimeout(intptr_t user);
uint16_t p9_ChangeLanguage(uint32_t language);

// The engine's callbacks.
uint16_t p9_EngineRequest(P9Field* field, P9Request* request);
uint32_t p9_ReadLdbData(P9Field* field, uint32_t offset, uint8_t* destination, uint32_t length);
uint16_t p9_CheckChar(P9Field* field, uint16_t* character);

// Direct text operations.
uint16_t p9_PutChar(uint16_t character);
uint16_t p9_InsertChars(const uint16_t* characters, uint32_t n);
// The word in progress (the word-length characters before the cursor)
// removed.
void p9_RemoveWordInProgress();
void p9_ReplaceWord(const uint16_t* characters, uint32_t n);
void p9_ClearCurrentWord();
uint16_t p9_MoveClusterRight();
uint16_t p9_MoveClusterLeft();
// The space and 0 after the text.
void p9_Terminate();

// The current field as the messaging adapter reads it: its text buffer,
// length, cursor and word length (null and 0 without a field).
extern "C" {
const uint16_t* p9_GetTextBuffer(void);
uint32_t p9_GetTextLength(void);
uint32_t p9_GetCursorPosition(void);
uint32_t p9_GetWordLength(void);
}

// State-change flag of the current state.
uint32_t GetStateChange();
void p9_SetStateChange(uint32_t value);
inline void p9_ClearStateChange() { p9_SetStateChange(0); }

// The timer list.
using P9TimerCallback = uint16_t (*)(intptr_t user);
struct P9Timer {
  RtkTimerId id;
  P9TimerCallback callback;
  bool repeat;
  intptr_t user;
  P9Timer* next;
};
RtkTimerId p9_StartTimer(bool repeat, uint32_t ms, P9TimerCallback callback, intptr_t user);
// Runs the first entry of the id; -1 when none.
int p9_FireTimer(RtkTimerId id);
P9Timer* p9_FindTimer(P9TimerCallback callback);
void p9_StopTimer(P9Timer* entry);
uint32_t p9_TimerTicks(uint32_t ms);
// A multi-tap character waits for its timeout.
inline bool p9_MultitapWaiting() { return p9_FindTimer(p9_MultitapTimeout) != nullptr; }
// Stops the waiting multi-tap entry without running it; true when one waited.
bool p9_StopMultitap();
// Commits the waiting multi-tap character (its entry run); its result, 1 when none waited.
uint16_t p9_CommitMultitap();
// The id of the editor process's multi-tap timeout.
RtkTimerId p9_EdpTimerId();

// The predictive-text layer: fields, requests, callbacks, the timer list
// and the direct text operations.
#include "handset_app/PROT/spv/edp/p9_layer.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "handset_app/PROT/spv/edp/edp_internal.h"
#include "handset_app/PROT/spv/edp/p9_join.h"
#include "handset_app/PROT/spv/edp/p9_res.h"
#include "handset_app/charset/cnv_text.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk_timer.h"

namespace {

// Runs the engine on one current field and input state. Keys, commands and inserted characters go
// out as requests through g_engine, and the engine calls back for timers, word checks, language
// data and character checks. A caller makes its pair current first, since requests, text edits and
// the state-change flag all go to g_field and g_state. A multi-tap character waits as an entry on
// g_timers until its timeout fires, it is stopped, or it is committed early.
#define P9_TRACE(...) EDP_TRACE_AT("p9", __VA_ARGS__)

uint16_t ReadUdb(uint8_t* image) { return static_cast<uint16_t>(P9Res_ReadUdbData(image)); }
uint16_t WriteUdb(uint8_t* image) { return static_cast<uint16_t>(P9Res_WriteUdbData(image)); }
uint32_t ReadLdb(P9Field* field, uint32_t offset, uint8_t* destination, uint32_t length) {
  // Without a field the read goes to English. Length and destination change places between the two
  // signatures.
  return p9_ReadLanguageData(field != nullptr ? field->language : kP9EnglishId, offset, length, destination);
}
uint32_t LanguageId(uint8_t index) { return p9_GetLanguageId(index); }
void SelectLanguage(uint8_t index) { p9_SelectLanguage(index); }

P9EngineFn g_engine = p9_ProcessEvent;
// Filled by position, so the order must match the members of P9Resources.
P9Resources g_resources{p9_LoadResources, ReadUdb, WriteUdb, ReadLdb, p9_GetSettingsLanguageId, LanguageId,
                        SelectLanguage};

P9Field* g_field = nullptr;
P9InputState* g_state = nullptr;
bool g_initialised = false;
bool g_add_word = false;
uint8_t g_key_tone = kP9NoTone;
P9Timer* g_timers = nullptr;

// Passes the key through on call 0 and ends the sequence on call 1, so one key in gives one key
// out.
uint16_t DefaultFilter(uint16_t key, int call, void*) { return call == 0 ? key : 0; }
P9KeyFilter g_filter = DefaultFilter;
void* g_filter_user = nullptr;

// Engine keys of the P9Keys.
struct KeyMapRow {
  uint16_t p9key, engine;
};
// The digit keys become engine keys 1 to 10, with 0 as 10. A key that is not listed, such as
// kP9kMenu or kP9kSelect, maps to 0, and p9_SendKey then sends nothing.
constexpr KeyMapRow kKeyMap[] = {
    {5, 1},   {7, 2},   {11, 3},  {13, 4},  {17, 5},  {19, 6},  {23, 7},  {29, 8},  {31, 9},
    {37, 10}, {41, 19}, {43, 16}, {47, 21}, {53, 22}, {61, 17}, {59, 18}, {2, 20},
};

uint16_t EngineKey(uint16_t p9key) {
  for (const KeyMapRow& r : kKeyMap) {
    if (r.p9key == p9key) return r.engine;
  }
  return 0;
}

uint16_t Send(P9Request* r) { return p9_Request(g_field, r); }

uint16_t SendSimple(uint16_t type, uint16_t value = 0, int16_t value2 = 0) {
  P9Request r{};
  r.type = type;
  r.value = value;
  r.value2 = value2;
  return Send(&r);
}

void PlaceCursor(uint32_t position) {
  P9Request r{};
  r.type = kP9ReqPlaceCursor;
  P9SetRequestWord4(&r, position);
  r.at8.flag = 1;
  Send(&r);
}

uint16_t SendEngineKey(uint16_t engine_key) {
  P9Request r{};
  r.type = kP9ReqKey;
  r.value = engine_key;
  return Send(&r);
}

void FreeTimer(P9Timer* t) { delete t; }

bool Unlink(P9Timer* entry) {
  // Walks the links rather than the entries, so removing the first entry needs no special case.
  // The entry is not freed here.
  for (P9Timer** p = &g_timers; *p != nullptr; p = &(*p)->next) {
    if (*p == entry) {
      *p = entry->next;
      return true;
    }
  }
  return false;
}

}  // namespace

std::unique_lock<std::recursive_mutex> p9_Guard() { return std::unique_lock<std::recursive_mutex>(p9_EngineMutex()); }

uint8_t p9_DigitOfKey(uint16_t key) {
  static constexpr uint16_t kDigits[] = {5, 7, 11, 13, 17, 19, 23, 29, 31, 37};
  for (uint8_t i = 0; i < 10; ++i) {
    if (kDigits[i] == key) return static_cast<uint8_t>(i + 1);
  }
  return 0;
}

uint16_t p9_KeyOfDigit(uint8_t digit) {
  // Must stay in step with the table in p9_DigitOfKey, so that the two undo each other: 37 gives
  // 10 and 10 gives 37.
  static constexpr uint16_t kDigits[] = {5, 7, 11, 13, 17, 19, 23, 29, 31, 37};
  return digit >= 1 && digit <= 10 ? kDigits[digit - 1] : 0;
}

void p9_SetEngine(P9EngineFn engine) { g_engine = engine != nullptr ? engine : p9_ProcessEvent; }
void p9_SetResources(const P9Resources& resources) { g_resources = resources; }
const P9Resources& p9_Resources() { return g_resources; }

uint16_t p9_Request(P9Field* field, P9Request* request) { return g_engine(field, request); }

P9Field* p9_CurrentField() { return g_field; }
P9InputState* p9_CurrentState() { return g_state; }
void p9_MakeCurrent(P9Field* field, P9InputState* state) {
  g_field = field;
  g_state = state;
}
bool p9_FieldInitialised() { return g_initialised; }
bool p9_AddWordFlag() { return g_add_word; }
void p9_SetAddWordFlag(bool on) { g_add_word = on; }
uint8_t* p9_UserImage() { return p9_UserDatabaseImage(); }
uint8_t p9_KeyTone() { return g_key_tone; }
void p9_SetKeyTone(uint8_t tone) { g_key_tone = tone; }

void p9_SetInitialised(bool on) { g_initialised = on; }

void p9_SetKeyFilter(P9KeyFilter filter, void* user) {
  g_filter = filter != nullptr ? filter : DefaultFilter;
  g_filter_user = user;
}

// ---- Field life -------------------------------------------------------------

void p9_EndField() {
  P9Field* f = g_field;
  if (f == nullptr) return;
  // Sent while the buffers still exist, because the request hands the engine this field.
  if (SendSimple(kP9ReqEnd) != kP9StatusOk) p9_ErrorTone();
  // The blocks are freed and the initialised flag cleared only while ideographic is null. The null
  // text pointer then makes p9_Terminate and the direct text operations return early.
  if (f->ideographic == nullptr) {
    std::free(f->text);
    std::free(f->second);
    std::free(f->work);
    f->text = f->second = nullptr;
    f->work = nullptr;
    f->capacity = 0;
    f->request_callback = nullptr;
    f->read_ldb_callback = nullptr;
    f->check_char_callback = nullptr;
    f->user_database = nullptr;
    g_initialised = false;
  }
}

void p9_ReleaseClient(EdpEditor* ed) {
  if (ed->p9_field != nullptr) {
    // p9_EndField works on the current field, so the editor's own pair has to be current even if
    // another one was.
    p9_MakeCurrent(ed->p9_field, ed->p9_state);
    p9_EndField();
    delete ed->p9_field;
  }
  if (ed->p9_state != nullptr) {
    delete ed->p9_state->sub;
    delete ed->p9_state;
  }
  // Only pointers to the pair just freed are cleared. They must not outlive it, since the other
  // functions test g_field and g_state for null alone.
  if (g_field == ed->p9_field) g_field = nullptr;
  if (g_state == ed->p9_state) g_state = nullptr;
  ed->p9_field = nullptr;
  ed->p9_state = nullptr;
  ed->last_key = 0;
}

void p9_Terminate() {
  P9Field* f = g_field;
  if (f == nullptr || f->text == nullptr) return;
  // Clamped to the capacity: with capacity and length both 160, the space goes to index 160 and
  // the 0 to 161, in the spare tail that p9_InitField allocates.
  const uint32_t n = f->length <= f->capacity ? f->length : f->capacity;
  f->text[n] = 0x20;
  f->text[n + 1] = 0;
}

void p9_LoadText(const char* utf8) {
  if (utf8 == nullptr) {
    p9_ClearCurrentWord();
    return;
  }
  P9Field* f = g_field;
  if (f == nullptr || f->text == nullptr) return;
  const auto* bytes = reinterpret_cast<const uint8_t*>(utf8);
  std::vector<uint16_t> chars(f->capacity + 1u);
  const int n = f->capacity == 0 ? 0 : UTF8toUCS2byLen(bytes, static_cast<int>(std::strlen(utf8)), chars.data(),
                                                         static_cast<int>(f->capacity));
  // A negative conversion result counts as empty text, and a result above the capacity is cut to
  // it.
  const uint32_t take = n < 0 ? 0 : static_cast<uint32_t>(n) > f->capacity ? f->capacity : static_cast<uint32_t>(n);
  std::memcpy(f->text, chars.data(), take * 2);
  // The cursor ends up behind the loaded text.
  f->length = f->cursor = take;
  p9_Terminate();
}

// ---- Requests ---------------------------------------------------------------

uint16_t p9_SendKey(uint16_t p9key) {
  const uint16_t engine = EngineKey(p9key);
  if (engine == 0 || g_field == nullptr) return 0;
  bool taken = false, refused = false;
  int filtered = 0;
  // The filter may turn one key into several. It is asked again with a rising call number until it
  // returns 0, and 0xFFFF skips a call without sending or counting anything.
  for (int call = 0;; ++call) {
    const uint16_t key = g_filter(engine, call, g_filter_user);
    if (key == 0) break;
    if (key == 0xFFFF) continue;
    ++filtered;
    // Reset before each engine key, so after the loop the flag tells of the last key sent.
    if (g_state != nullptr) g_state->state_change = 0;
    const uint32_t flags = g_field->flags;
    const uint16_t status = SendEngineKey(key);
    // A key that alters the field's flags is reported as a state change even when the text stays
    // the same.
    if (g_field->flags != flags && g_state != nullptr) g_state->state_change = 1;
    if (status == kP9StatusOk) {
      taken = true;
    } else if (status == kP9StatusNoWord) {
      taken = true;
      // No further word still counts as taken. The value 2 is set only in the language modes,
      // those above kP9LastPlainMode.
      if (g_state != nullptr && g_state->current_mode > kP9LastPlainMode) g_state->state_change = 2;
    } else if (status >= 1 && status <= 16) {
      refused = true;
    }
  }
  p9_Terminate();
  // Taken when one engine key was, or when at least one was sent and none refused. A filter that
  // sends nothing gives 0.
  return taken || (filtered > 0 && !refused) ? 1 : 0;
}

uint16_t p9_Command(uint16_t code) {
  const uint16_t status = SendSimple(kP9ReqCommand, code);
  if (status == kP9StatusOk) return 1;
  p9_ErrorTone();
  // Statuses 2 to 7 count as done although the error tone is set.
  return status >= 2 && status <= 7 ? 1 : 0;
}

uint16_t p9_InsertChar(uint16_t character) {
  const uint16_t status = SendSimple(kP9ReqInsertChar, character);
  p9_Terminate();
  if (status == kP9StatusOk) return 1;
  // Above 16 the character is refused without the error tone, unlike in p9_Command.
  if (status > 16) return 0;
  p9_ErrorTone();
  return status >= 2 && status <= 7 ? 1 : 0;
}

uint16_t p9_MultitapTimeout(intptr_t user) {
  // The user value is the value2 the engine gave with its timer request, handed back to it here.
  const uint16_t status = SendSimple(kP9ReqMultitapTimeout, 0, static_cast<int16_t>(user));
  p9_Terminate();
  if (status == kP9StatusOk || (status >= 2 && status <= 7)) {
    if (status != kP9StatusOk) p9_ErrorTone();
    if (g_state != nullptr) g_state->state_change = 1;
    return 1;
  }
  if (status <= 16) p9_ErrorTone();
  return 0;
}

uint16_t p9_ChangeLanguage(uint32_t language) {
  if (g_field == nullptr) return kP9StatusMissing;
  g_field->language = language;
  const uint16_t status = SendSimple(kP9ReqChangeLanguage);
  // Hebrew has no capitals, so the shift is put to lower case and cleared once the switch has
  // succeeded.
  if ((status == kP9StatusOk || status == kP9StatusStarted) &&
      static_cast<uint8_t>(g_field->language) == kP9LangHebrew) {
    p9_Command(kP9CmdShiftLower);
    p9_Command(kP9CmdShiftClear);
  }
  return status;
}

// ---- Callbacks --------------------------------------------------------------

uint16_t p9_EngineRequest(P9Field* field, P9Request* request) {
  // The engine can call back while its caller already holds the lock; the recursive mutex lets the
  // same thread through.
  auto guard = p9_Guard();
  switch (request->type) {
    // Waiting multi-tap entries are stopped first, so at most one waits afterwards. Value 1 starts
    // a new one; another value only stops.
    case kP9CbTimer:
      while (P9Timer* t = p9_FindTimer(p9_MultitapTimeout)) p9_StopTimer(t);
      if (request->value == 1) p9_StartTimer(false, kP9MultitapMs, p9_MultitapTimeout, request->value2);
      return 0;
    case 2: return 1;
    case 8: return 0;
    case kP9CbWordCheck: {
      // The answer starts as 1 and becomes 0 when the word holds a Thai or Hangul character.
      P9SetRequestWord4(request, 1);
      if (field == nullptr || field->text == nullptr) return 0;
      const uint32_t end = field->cursor <= field->length ? field->cursor : field->length;
      // The word is clamped to the text before the cursor. Cursor 6 with word length 4 checks
      // indexes 2 to 5; cursor 3 with word length 8 checks 0 to 2.
      const uint32_t n = field->word_length <= end ? field->word_length : end;
      for (uint32_t i = end - n; i < end; ++i) {
        const uint16_t c = field->text[i];
        // Hangul Jamo, Hangul syllables and Thai, in this order.
        if ((c >= 0x1100 && c <= 0x11FF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0x0E00 && c <= 0x0E7F)) {
          P9SetRequestWord4(request, 0);
          return 1;
        }
      }
      return 0;
    }
    default: return 1;
  }
}

uint32_t p9_ReadLdbData(P9Field* field, uint32_t offset, uint8_t* destination, uint32_t length) {
  return g_resources.read_ldb(field, offset, destination, length);
}

uint16_t p9_CheckChar(P9Field* field, uint16_t* character) {
  const uint16_t charset = field != nullptr ? field->charset : 0;
  if (charset == kP9CharsetGsm || charset == kP9CharsetGsmLimited) {
    uint16_t form = 0;
    // For the two GSM character sets the character is replaced in place by its listed form; one
    // without a form is refused.
    if (!p9_FindCharForm(*character, &form)) return kP9StatusCharRefused;
    *character = form;
    return 0;
  }
  return charset == kP9CharsetAny ? 0 : 1;
}

// ---- Direct text operations -------------------------------------------------

uint16_t p9_PutChar(uint16_t character) {
  P9Field* f = g_field;
  if (f == nullptr || f->text == nullptr || f->cursor >= f->capacity) return 0;
  // Overwrites the character at the cursor and opens no position. The length grows only when the
  // cursor passes the old end.
  f->text[f->cursor] = character;
  f->cursor++;
  if (f->cursor > f->length) f->length = f->cursor;
  p9_Terminate();
  return 1;
}

uint16_t p9_InsertChars(const uint16_t* characters, uint32_t n) {
  P9Field* f = g_field;
  if (f == nullptr || f->text == nullptr) return 0;
  const uint32_t room = f->capacity > f->length ? f->capacity - f->length : 0;
  // What does not fit is dropped from the end: capacity 10 and length 8 leave room for 2 of 5
  // characters.
  if (n > room) n = room;
  if (f->cursor > f->length) f->cursor = f->length;
  if (n > 0) {
    // The tail moves before the new characters are copied in, or they would overwrite it. It can
    // overlap its new place, hence memmove.
    std::memmove(f->text + f->cursor + n, f->text + f->cursor, (f->length - f->cursor) * 2);
    std::memcpy(f->text + f->cursor, characters, n * 2);
    f->length += n;
    f->cursor += n;
  }
  // Inserted text is not a word in progress, so p9_RemoveWordInProgress has nothing to take from
  // it.
  f->word_length = 0;
  p9_Terminate();
  return n > 0 ? 1 : 0;
}

void p9_RemoveWordInProgress() {
  P9Field* f = g_field;
  if (f == nullptr) return;
  if (f->candidate_state != 0) p9_SendKey(kP9kClear);
  // Read after the candidate is cleared and before the cursor requests, because each of these runs
  // the engine on the field. The count then fixes the number of clear keys sent below.
  const uint32_t word = f->word_length;
  if (f->cursor != 0) p9_Command(kP9CmdCursorPrepare);
  PlaceCursor(f->cursor);
  for (uint32_t i = word; i > 0; --i) p9_SendKey(kP9kClear);
}

// The old word is removed before the room is measured, so its space counts for the new one.
// Characters that still do not fit are dropped.
void p9_ReplaceWord(const uint16_t* characters, uint32_t n) {
  P9Field* f = g_field;
  if (f == nullptr) return;
  p9_RemoveWordInProgress();
  p9_InsertChars(characters, n);
  if (f->word_length != 0) SendEngineKey(kP9KeyRight);
}

void p9_ClearCurrentWord() {
  P9Field* f = g_field;
  if (f == nullptr) return;
  if (f->cursor != 0) p9_Command(kP9CmdCursorPrepare);
  // From the end of the text, so the clear keys below empty the whole field and not just the word
  // in progress.
  PlaceCursor(f->length);
  // At most length + 1 keys, so the loop ends even if the engine takes a key without shortening
  // the text.
  for (uint32_t guard = f->length + 1; f->length > 0 && guard > 0; --guard) {
    if (p9_SendKey(kP9kClear) == 0) break;
  }
  // A timeout still waiting would otherwise fire for a character that has been removed.
  p9_StopMultitap();
}

namespace {

// A cluster move: the key once, or twice while the character it passes
// joins its neighbour; a refused pair is tried again at most once per
// character.
uint16_t MoveCluster(uint16_t key, bool (*joins)(const P9Field* f)) {
  P9Field* f = g_field;
  if (f == nullptr || f->text == nullptr) return 0;
  uint16_t taken = 0;
  for (uint32_t tries = f->length + 1; tries > 0; --tries) {
    // Tested before the key is sent, because the key moves the cursor that the test reads.
    const bool pair = joins(f);
    taken = p9_SendKey(key);
    if (pair) taken = p9_SendKey(key);
    // Repeats only when the second key of a pair was refused and the cursor still stands at a
    // joined pair. The result is that of the last key sent.
    if (taken != 0 || !pair || !joins(f)) break;
  }
  return taken;
}

bool JoinsRight(const P9Field* f) {
  // Needs two characters or more after the cursor: with length 5, cursor 3 tests index 3 against
  // 2, while cursor 4 is a single step.
  return f->cursor >= 1 && f->cursor < f->length && f->length - f->cursor > 1 &&
         p9_Joins(f->text[f->cursor], f->text[f->cursor - 1]) != 0;
}

bool JoinsLeft(const P9Field* f) {
  // From cursor 2, a base at index 0 with its mark at index 1 is passed with two keys.
  return f->cursor > 1 && f->cursor <= f->length && p9_Joins(f->text[f->cursor - 1], f->text[f->cursor - 2]) != 0;
}

}  // namespace

uint16_t p9_MoveClusterRight() { return MoveCluster(kP9kRight, JoinsRight); }
uint16_t p9_MoveClusterLeft() { return MoveCluster(kP9kLeft, JoinsLeft); }

// ---- The field for the messaging adapter ----------------------------------

extern "C" {
const uint16_t* p9_GetTextBuffer(void) {
  auto guard = p9_Guard();
  // The lock covers only the reading of the pointer. The buffer still belongs to the field and
  // goes away with p9_EndField.
  return g_field != nullptr ? g_field->text : nullptr;
}
uint32_t p9_GetTextLength(void) {
  auto guard = p9_Guard();
  return g_field != nullptr ? g_field->length : 0;
}
uint32_t p9_GetCursorPosition(void) {
  auto guard = p9_Guard();
  return g_field != nullptr ? g_field->cursor : 0;
}
uint32_t p9_GetWordLength(void) {
  auto guard = p9_Guard();
  return g_field != nullptr ? g_field->word_length : 0;
}
}

// ---- State change -----------------------------------------------------------

uint32_t GetStateChange() {
  const uint32_t v = g_state != nullptr ? g_state->state_change : 0;
  P9_TRACE("GetStateChange(%d)", static_cast<int>(v));
  return v;
}

void p9_SetStateChange(uint32_t value) {
  if (g_state != nullptr) g_state->state_change = value;
}

// ---- Timer list -------------------------------------------------------------

RtkTimerId p9_EdpTimerId() { return RtkMakeTimerId(0, PID_EDP, EDP_ALPHANUM_EDIT_TIMEOUT); }

uint32_t p9_TimerTicks(uint32_t ms) {
  // Rounds up, so a wait is never shorter than asked: at 100 ticks a second, 15 ms gives 2 ticks.
  // The 64-bit product cannot overflow.
  return static_cast<uint32_t>((static_cast<uint64_t>(ms) * kRtkTicksPerSecond + 999) / 1000);
}

RtkTimerId p9_StartTimer(bool repeat, uint32_t ms, P9TimerCallback callback, intptr_t user) {
  // A state with its own timer id uses that; otherwise the editor process's timeout id is shared.
  const RtkTimerId id = g_state != nullptr && g_state->timer_id != 0 ? g_state->timer_id : p9_EdpTimerId();
  // The entry is on the list before the timer starts, so p9_FireTimer can find it. New entries go
  // to the front and are found first.
  g_timers = new P9Timer{id, callback, repeat, user, g_timers};
  P9_TRACE("START P9 TIMER: ID=%d", static_cast<int>(id));
  RtkStartTimer(id, kRtkProcessTask[RtkTimerPid(id)], p9_TimerTicks(ms), 1);
  return id;
}

int p9_FireTimer(RtkTimerId id) {
  for (P9Timer* t = g_timers; t != nullptr; t = t->next) {
    P9_TRACE("ACTIVATE TIMER: ID=%d, ActiveID=%d", static_cast<int>(id), static_cast<int>(t->id));
    if (t->id != id) continue;
    // A one-shot entry is unlinked, its values copied and its memory freed before the callback
    // runs. The callback can change the list itself: p9_MultitapTimeout runs the engine, whose
    // timer request stops and starts entries.
    if (!t->repeat) Unlink(t);
    const P9TimerCallback callback = t->callback;
    const intptr_t user = t->user;
    if (!t->repeat) FreeTimer(t);
    return callback(user);
  }
  return -1;
}

P9Timer* p9_FindTimer(P9TimerCallback callback) {
  for (P9Timer* t = g_timers; t != nullptr; t = t->next) {
    if (t->callback == callback) return t;
  }
  return nullptr;
}

void p9_StopTimer(P9Timer* entry) {
  // An entry no longer on the list is left alone, so it is neither stopped nor freed a second
  // time.
  if (entry == nullptr || !Unlink(entry)) return;
  RtkStopTimer(entry->id);
  FreeTimer(entry);
  P9_TRACE("STOP P9 TIMER");
}

bool p9_StopMultitap() {
  bool any = false;
  while (P9Timer* t = p9_FindTimer(p9_MultitapTimeout)) {
    p9_StopTimer(t);
    any = true;
  }
  return any;
}

uint16_t p9_CommitMultitap() {
  P9Timer* t = p9_FindTimer(p9_MultitapTimeout);
  if (t == nullptr) return 1;
  // Copied first, because p9_StopTimer frees the entry. The timer is stopped before the commit so
  // that it does not commit the same character again.
  const intptr_t user = t->user;
  p9_StopTimer(t);
  return p9_MultitapTimeout(user);
}

// The predictive-text engine: its field record, its request record, the
// request types, command codes and statuses, and the three callbacks it
// calls back. The records keep the order and meaning of their 32-bit
// forms; every pointer is widened to 64 bits, so the offsets below are
// those of this build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

struct P9Field;
struct P9Request;

// The program's callbacks: a request to the program (timer, word check),
// a read of the current language database, a check of one character.
using P9EngineRequestFn = uint16_t (*)(P9Field* field, P9Request* request);
using P9ReadLdbFn = uint32_t (*)(P9Field* field, uint32_t offset, uint8_t* destination, uint32_t length);
using P9CheckCharFn = uint16_t (*)(P9Field* field, uint16_t* character);

// The field record the program allocates and the engine keeps current
// after every request (32-bit form: 100 bytes).
struct P9Field {
  uint16_t* text = nullptr;        // 32-bit offset 0: UCS-2 text, capacity * 2 + 10 bytes
  uint16_t* second = nullptr;      // 4: one word per character, the engine's
  uint32_t capacity = 0;           // 8: characters
  uint32_t length = 0;             // 12: characters
  uint32_t cursor = 0;             // 16: character index
  uint32_t word_length = 0;        // 20: characters of the word in progress, ending at the cursor
  uint32_t candidate_state = 0;    // 24: not 0 while a candidate shows
  uint32_t candidate_index = 0;    // 28: the engine's
  uint32_t language = 0;           // 32: primary language in the low byte, sub-language in the next
  uint16_t charset = 0;            // 36: kept by the engine
  uint16_t reserved38 = 0;
  uint32_t one = 0;                // 40: 1 at start
  uint32_t option = 0;             // 44: the engine's; not 0: key 0 gives the next candidate
  uint8_t* user_database = nullptr;  // 48: the 1024-byte user-database image
  uint32_t reserved52[2] = {};
  uint32_t zero60 = 0;             // 60
  uint32_t flags = 0;              // 64: bits 0 and 1 the shift state, bit 2 set by the program
  uint32_t reserved68 = 0;
  void* ideographic = nullptr;     // 72: 0 in this program
  uint8_t* work = nullptr;         // 76: the engine's work block, kP9WorkBlockSize bytes
  uint32_t zero80 = 0;             // 80
  uint32_t reserved84 = 0;
  P9EngineRequestFn request_callback = nullptr;  // 88
  P9ReadLdbFn read_ldb_callback = nullptr;       // 92
  P9CheckCharFn check_char_callback = nullptr;   // 96
};

static_assert(offsetof(P9Field, text) == 0);
static_assert(offsetof(P9Field, second) == 8);
static_assert(offsetof(P9Field, capacity) == 16);
static_assert(offsetof(P9Field, length) == 20);
static_assert(offsetof(P9Field, cursor) == 24);
static_assert(offsetof(P9Field, word_length) == 28);
static_assert(offsetof(P9Field, candidate_state) == 32);
static_assert(offsetof(P9Field, candidate_index) == 36);
static_assert(offsetof(P9Field, language) == 40);
static_assert(offsetof(P9Field, charset) == 44);
static_assert(offsetof(P9Field, one) == 48);
static_assert(offsetof(P9Field, option) == 52);
static_assert(offsetof(P9Field, user_database) == 56);
static_assert(offsetof(P9Field, zero60) == 72);
static_assert(offsetof(P9Field, flags) == 76);
static_assert(offsetof(P9Field, ideographic) == 88);
static_assert(offsetof(P9Field, work) == 96);
static_assert(offsetof(P9Field, zero80) == 104);
static_assert(offsetof(P9Field, request_callback) == 112);
static_assert(offsetof(P9Field, read_ldb_callback) == 120);
static_assert(offsetof(P9Field, check_char_callback) == 128);
static_assert(sizeof(P9Field) == 136);

// The request record, filled in place by whoever answers it (32-bit
// form: 28 bytes). Request 11 (cursor placement) carries a 32-bit
// position over value and value2 and a 16-bit flag at 8.
struct P9Request {
  uint16_t type = 0;   // 0
  uint16_t reserved2 = 0;
  uint16_t value = 0;  // 4: key, character, command code
  int16_t value2 = 0;  // 6
  union {
    void* pointer;     // 8
    uint16_t flag;
  } at8 = {nullptr};
  union {
    void* pointer;     // 12
    uint16_t value;
  } at12 = {nullptr};
  uint32_t value16 = 0;  // 16
  uint32_t reserved20 = 0;
  void* pointer24 = nullptr;  // 24
};

static_assert(offsetof(P9Request, type) == 0);
static_assert(offsetof(P9Request, value) == 4);
static_assert(offsetof(P9Request, value2) == 6);
static_assert(offsetof(P9Request, at8) == 8);
static_assert(offsetof(P9Request, at12) == 16);
static_assert(offsetof(P9Request, value16) == 24);
static_assert(offsetof(P9Request, pointer24) == 32);
static_assert(sizeof(P9Request) == 40);

// The 32-bit value at 4 (request 11's position, the word check's answer).
inline uint32_t P9RequestWord4(const P9Request& r) {
  return static_cast<uint32_t>(r.value) | static_cast<uint32_t>(static_cast<uint16_t>(r.value2)) << 16;
}
inline void P9SetRequestWord4(P9Request* r, uint32_t v) {
  r->value = static_cast<uint16_t>(v & 0xFFFF);
  r->value2 = static_cast<int16_t>(static_cast<uint16_t>(v >> 16));
}

// Requests to the engine.
enum : uint16_t {
  kP9ReqInit = 1,              // language in the field first
  kP9ReqEnd = 2,
  kP9ReqKey = 3,               // value: engine key
  kP9ReqInsertChar = 4,        // value: character
  kP9ReqCommand = 5,           // value: command code
  kP9ReqMultitapTimeout = 6,   // value2: the user data of the engine's timer request
  kP9ReqCharKey = 8,           // value: character; answered with its key in value
  kP9ReqChangeLanguage = 10,   // language in the field first
  kP9ReqPlaceCursor = 11,      // word 4: position; flag 1
  kP9ReqDatabase = 16,         // value: database code
};

// Database codes of request 16.
enum : uint16_t {
  kP9DbStoreWord = 28,  // value2 1: store the word in progress in the user database
  kP9DbOpen = 34,       // right after the init request
};

// Command codes of request 5.
enum : uint16_t {
  kP9CmdPredictiveOn = 1,
  kP9CmdMultitapOn = 2,
  kP9CmdSymbolOn = 3,
  kP9CmdSymbolOff = 4,
  kP9CmdPhoneOn = 5,         // modes 1 and 3: digits, star and hash
  kP9CmdDigitsOn = 6,        // mode 0: digits only
  kP9CmdShiftOnce = 7,       // the next letter a capital (flag bit 0)
  kP9CmdShiftClear = 8,
  kP9CmdShiftLock = 9,       // capitals (flag bit 1)
  kP9CmdShiftLower = 10,
  kP9CmdCursorPrepare = 11,  // ends the word in progress
  kP9CmdMixedOn = 33,        // mode 3: digits as characters, other keys to the engine
};

// Engine keys of request 3.
enum : uint16_t {
  kP9Key1 = 1,  // digits 1 to 9 are 1 to 9
  kP9Key0 = 10,
  kP9KeyStar = 16,
  kP9KeyDown = 17,
  kP9KeyUp = 18,
  kP9KeyHash = 19,
  kP9KeyClear = 20,
  kP9KeyLeft = 21,
  kP9KeyRight = 22,
};

// Field flags.
constexpr uint32_t kP9FlagShiftOnce = 1u << 0;
constexpr uint32_t kP9FlagShiftLock = 1u << 1;
constexpr uint32_t kP9FlagProgram = 1u << 2;

// Statuses.
enum : uint16_t {
  kP9StatusOk = 0,
  kP9StatusRefused = 1,
  kP9StatusNoWord = 7,         // a key: no further word for the keys typed
  kP9StatusMissing = 8,        // no field, request, buffer or work block
  kP9StatusNotStarted = 9,     // a request on a field not initialised
  kP9StatusBadRequest = 16,
  kP9StatusStarted = 42,       // success of init and language change
  kP9StatusCharRefused = 46,   // the character check refused a character
};

// Requests of the engine to the program (the request callback).
enum : uint16_t {
  kP9CbTimer = 1,       // value 1: start the 2000-ms timer with value2 as user data; else stop
  kP9CbWordCheck = 11,  // word 4 set by the program
};
constexpr uint32_t kP9MultitapMs = 2000;

// Character-set values the character check knows.
enum : uint16_t {
  kP9CharsetGsm = 1,
  kP9CharsetGsmLimited = 15,
  kP9CharsetAny = 37,
};

constexpr uint32_t kP9FieldSpareBytes = 10;     // text buffer: capacity * 2 + 10 bytes
constexpr uint32_t kP9WorkBlockSize = 480;
constexpr uint32_t kP9WorkMarkOffset = 244;     // 16-bit mark of an initialised work block
constexpr uint16_t kP9WorkMark = 0x1428;
constexpr uint32_t kP9UserDatabaseSize = 1024;  // 10-byte header, then the engine's body
constexpr uint32_t kP9UserHeaderSize = 10;
constexpr uint32_t kP9UserBodySize = kP9UserDatabaseSize - kP9UserHeaderSize;

// Runs one request on the field and returns its status, under the
// engine's lock.
uint16_t p9_ProcessEvent(P9Field* field, P9Request* request);

// The one lock over the engine, its fields and the user-database image:
// a caller that reads or writes a field or the image outside a request
// holds it. Recursive, so the callbacks and their callers may take it again.
std::recursive_mutex& p9_EngineMutex();

// The program's own callbacks, used for a field whose callback pointers
// are empty (the browser's).
void p9_SetDefaultCallbacks(P9EngineRequestFn request, P9ReadLdbFn read_ldb, P9CheckCharFn check_char);

// The device calls of the SMS/EMS engine: one table, filled by the program's
// porting layer at its start. Every entry has a default that does the least
// its callers need, so an entry the porting layer does not name keeps a safe
// body: the display defaults draw nothing, the queries answer "none", and
// requests report that nothing was done.
#pragma once

#include <cstdint>

// A position relative to the client area.
struct DevicePoint {
  int16_t x;
  int16_t y;
};

// A rectangle by its inclusive corners.
struct DeviceRect {
  int16_t topX;
  int16_t topY;
  int16_t bottomX;
  int16_t bottomY;
};

// A rectangle as the clear and invert calls take it (height before width).
struct DeviceRegion {
  int16_t x;
  int16_t y;
  uint16_t height;
  uint16_t width;
};

// A picture or glyph; 1-bit data is row-major, each row padded to whole
// bytes, most significant bit leftmost.
struct DeviceBitmap {
  uint16_t height;
  uint16_t width;
  const uint8_t* data;
  uint16_t bitsPerPixel;
};

// A predefined sound as DeviceGetPredefinedObject (type 1) fills it.
struct DevicePredefinedSound {
  uint8_t kind;  // 2 iMelody, 3 polyphonic melody
  uint16_t length;
  const uint8_t* data;
};

// A predefined animation as DeviceGetPredefinedObject (type 2) fills it.
struct DevicePredefinedAnimation {
  uint8_t frames;
  uint8_t bitsPerPixel;
  uint8_t width;
  uint8_t height;
  uint16_t frameTimeMs;
  const uint8_t* data;
};

// An entry of the list DeviceFocusChange hands over: what the focused
// object lets the host save.
struct DeviceFocusEntry {
  uint32_t mediaType;
  uint8_t flags;
};

// The softkey record handed to the softkey calls: layout values, the text
// and the softkey's index (0 left, 1 middle, 2 right).
struct DeviceSoftkeyRecord {
  int32_t layout[2];
  int32_t zero;
  int32_t middle;  // 1 for the middle softkey
  uint8_t zeroByte;
  int32_t minusOne;
  const uint16_t* text;
  int32_t style;        // 2, for the middle softkey 0
  int32_t middleStyle;  // 2 for the middle softkey, else 0
  int32_t index;
};

// A flash request of the store: the image and its size in bytes; flags 0.
struct DeviceMemoryRequest {
  void* memory;
  uint32_t size;
  uint32_t flags;
};

// A control record between the engine's proxy and the device: a control
// the engine asks for, its answer, or a request to open an engine screen.
struct ProxyControl {
  uint32_t kind;
  uint16_t first;
  uintptr_t data;
  uint16_t second;
};

// The picture DeviceUpdateLogo takes.
struct DeviceLogoPicture {
  uint16_t height;
  uint16_t width;
  const uint8_t* data;
  uint16_t bitsPerPixel;
};

namespace tsn_device_default {

void ClientRect(DeviceRect* rect);
void TextMeasure(const uint16_t* text, uint16_t length, uint8_t font, uint16_t* width, uint16_t* height);
uint8_t NextMsgRef16(uint16_t* high);
int32_t NextCharacterBreak(const uint16_t* text, uint16_t length, uint16_t from);
int32_t PrevCharacterBreak(const uint16_t* text, uint16_t length, uint16_t from);
int32_t NextWordBreak(const uint16_t* text, uint16_t length, uint16_t from);

}  // namespace tsn_device_default

struct TsnDeviceOps {
  // ---- Display ----
  // The client area of the current window layout; the default: all zero.
  void (*DeviceGetClientRect)(DeviceRect* rect) = tsn_device_default::ClientRect;
  // The display's depth; the engine converts pictures to it.
  int (*DeviceGetMaxBitsPerPixel)() = [] { return 1; };
  void (*DeviceClearOffscreenBuffer)() = [] {};
  // Fills with black for mode 1, else white, and refreshes the rectangle.
  void (*DeviceClearRegion)(const DeviceRegion* region, uint8_t mode) =
      [](const DeviceRegion*, uint8_t) {};
  void (*DeviceInvertRegion)(const DeviceRegion* region) = [](const DeviceRegion*) {};
  // The pixel width of the first `length` characters and the font height;
  // the default gives 0 for both.
  void (*DeviceTextMeasure)(const uint16_t* text, uint16_t length, uint8_t font, uint16_t* width,
                            uint16_t* height) = tsn_device_default::TextMeasure;
  void (*DeviceDrawText)(const DevicePoint* pos, const uint16_t* text, uint16_t length, uint8_t font) =
      [](const DevicePoint*, const uint16_t*, uint16_t, uint8_t) {};
  void (*DeviceDrawLine)() = [] {};
  void (*DeviceDrawRawBits)(const DevicePoint* pos, const DeviceBitmap* bitmap) =
      [](const DevicePoint*, const DeviceBitmap*) {};
  void (*DeviceRefreshScreen)() = [] {};
  // 1 a scrolled view starts, 0 the view moved, 2 redraw, other: new position.
  void (*DeviceDrawScrollbarUpdate)(uint8_t type) = [](uint8_t) {};
  void (*DeviceDrawGUIComponent)() = [] {};
  void (*DeviceDrawFocusLine)(const DevicePoint* from, const DevicePoint* to) =
      [](const DevicePoint*, const DevicePoint*) {};

  // ---- Timer, melodies, predefined objects, message references ----
  // Starts the engine's one timer; its handle, 0 for none.
  uint8_t (*DeviceCreateTimer)(uint32_t durationMs, uint8_t periodic) =
      [](uint32_t, uint8_t) -> uint8_t { return 0; };
  void (*DeviceKillTimer)(uint8_t handle) = [](uint8_t) {};
  // 1 when the request was taken; the default plays nothing and gives 0.
  int (*DevicePlayMelody)(uint32_t format, const uint8_t* data, uint32_t length) =
      [](uint32_t, const uint8_t*, uint32_t) { return 0; };
  void (*DeviceCancelMelody)() = [] {};
  // Fills the descriptor of predefined sound (type 1) or animation (type 2)
  // `index`; 1 when filled, the default fills nothing and gives 0.
  int (*DeviceGetPredefinedObject)(uint8_t type, uint8_t index, void* descriptor) =
      [](uint8_t, uint8_t, void*) { return 0; };
  void (*DeviceReleasePredefinedObject)() = [] {};
  // The reference of a concatenated message; writes 0 to the high part.
  uint8_t (*DeviceGetNextMsgRef16)(uint16_t* high) = tsn_device_default::NextMsgRef16;

  // ---- Calls the program does not serve ----
  // Breaks in a text of `length` characters: the next or previous position
  // from `from` where a line may break between characters, and the index
  // after `from` of the next character that begins a word break; -1 when
  // there is none. The defaults break between any two characters and
  // before every space or line break.
  int32_t (*DeviceFindNextCharacterBreak)(const uint16_t* text, uint16_t length, uint16_t from) =
      tsn_device_default::NextCharacterBreak;
  int32_t (*DeviceFindPrevCharacterBreak)(const uint16_t* text, uint16_t length, uint16_t from) =
      tsn_device_default::PrevCharacterBreak;
  int32_t (*DeviceFindNextWordBreak)(const uint16_t* text, uint16_t length, uint16_t from) =
      tsn_device_default::NextWordBreak;
  // Writes the language mnemonic (at most three characters) into a 4-byte
  // buffer and gives the buffer back; the default leaves it untouched.
  uint8_t* (*DeviceGetCurrentLanguage)(uint8_t* buffer) = [](uint8_t* value) { return value; };
  int (*DeviceSetTextEntryMode)(int mode) = [](int) { return 0; };
  uint32_t (*DeviceGetKeyTimerInterval)() = []() -> uint32_t { return 0; };  // ms
  // The character of a key: its first (first 1) or its next; 0 for none.
  uint16_t (*DeviceGetNextChar)(int key, int first) = [](int, int) -> uint16_t { return 0; };
  const uint16_t* (*DeviceGetResourceString)(int text) = [](int) -> const uint16_t* { return nullptr; };
  void (*DeviceSetNewMessageIndication)(int on, int value) = [](int, int) {};
  void (*DeviceReleaseDisplay)(void* display) = [](void*) {};
  void (*DeviceRequestDisplay)(void* display) = [](void*) {};
  int (*DeviceUpdateRingToneMelody)(const uint8_t* melody, uint32_t length, int kind) =
      [](const uint8_t*, uint32_t, int) { return 0; };
  // Flash requests of the store (a DeviceMemoryRequest; none for the
  // erase): 0, taken, and the device posts 59 or 60 when it has finished;
  // the defaults take them and read, write or erase nothing.
  int (*DevicePersistMemoryAsync)(void* request) = [](void*) { return 0; };
  int (*DeviceReadMemoryAsync)(void* request) = [](void*) { return 0; };
  int (*DeviceEraseMemoryAsync)(void* request) = [](void*) { return 0; };
  // Fills the 32-bit time record with seconds; the default leaves it.
  int (*DeviceGetTime)(void* time) = [](void*) { return 0; };
  // Mode 0 first, 1 next, 2 previous entry into a UCS-2 name of 51 units
  // and an 8-bit number of 34 bytes, each with its terminator (either
  // buffer may be null); 0 delivered, 5: no entry.
  int (*DevicePhoneBook)(int zero, uint16_t* name, char* number, int mode) =
      [](int, uint16_t*, char*, int) { return 5; };
  uint8_t (*DeviceGetNextMsgRef)() = []() -> uint8_t { return 0; };
  // Fill the buffer and give it back; the defaults leave it untouched.
  uint8_t* (*DeviceGetIMSI)(uint8_t* buffer) = [](uint8_t* value) { return value; };
  uint8_t* (*DeviceGetIMEI)(uint8_t* buffer) = [](uint8_t* value) { return value; };
  void (*DeviceUpdateLogo)(const DeviceLogoPicture* picture, int kind) = [](const DeviceLogoPicture*, int) {};
  // A softkey's record, with its enabled flag; the host draws softkeys.
  void (*DeviceDrawSoftKey)(const DeviceSoftkeyRecord* softkey) = [](const DeviceSoftkeyRecord*) {};
  void (*DeviceSetSoftKeyState)(const DeviceSoftkeyRecord* softkey, int enabled) =
      [](const DeviceSoftkeyRecord*, int) {};
  // A control record the proxy hands to the device (valid during the call).
  void (*DeviceNotify)(const ProxyControl* record) = [](const ProxyControl*) {};
  // 0: not submitted.
  int (*DeviceSubmitSmsTpdu)(const uint8_t* tpdu, uint32_t length) =
      [](const uint8_t*, uint32_t) { return 0; };
  void (*DeviceFocusChange)(int count, const void* list) = [](int, const void*) {};
  // The clipboard in bytes; the defaults keep it empty.
  uint32_t (*DeviceQueryClipboard)() = []() -> uint32_t { return 0; };
  uint32_t (*DeviceCopyFromClipboard)(uint32_t size, uint16_t* buffer) =
      [](uint32_t, uint16_t*) -> uint32_t { return 0; };
  uint32_t (*DeviceCopyToClipboard)(uint32_t size, const uint16_t* buffer) =
      [](uint32_t, const uint16_t*) -> uint32_t { return 0; };
  // One line of the engine's trace; the default drops it.
  void (*DeviceTrace)(const char* line) = [](const char*) {};
};

// The table in use.
const TsnDeviceOps& tsn_DeviceOps();
// Installs a table: the porting layer names its entries in a designated
// initialiser, and those it leaves out keep their defaults.
void tsn_InstallDeviceOps(const TsnDeviceOps& ops);

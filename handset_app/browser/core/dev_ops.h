// The porting calls of the browser kit: one table, filled at start by the
// WAP control's porting layer (WAP/wctr). Every entry has a default that
// does the least its callers need: time stands still at 0, timers and
// drawing do nothing, sockets and look-ups fail, queries answer "none".
#pragma once

#include <cstddef>
#include <cstdint>

// The status of an unknown configuration object.
inline constexpr int kStsMMCBadObject = -101;

// One parameter of a plug-in object ({name, value}); a list of them ends
// at a null name.
struct DevPluginParam {
  const char* name;
  const char* value;
};

// A text conversion context of the porting layer, copied by value.
struct DevITextContext {
  uint8_t state[32];
};

// The kit's text style record: the fields the drawing calls read.
struct DevTextStyle {
  // Bits 0-1 the face, bit 3 highlight, bit 7 may overflow the browser
  // area, 0x800 and 0x004 underline.
  uint32_t flags;
  uint32_t colour;  // 0xRRGGBB
  uint16_t size;    // points
};

// One entry of the device's font list.
struct DevFontEntry {
  const char* name;
  uint16_t size;  // points
};

// One key of the multi-tap key map: the key character ("0" to "9"), its
// digit as a text and the key's characters in the native set.
struct DevKeyMapEntry {
  const char* key;
  const char* digit;
  const char* sequence;
};
// One page of symbols for the keys 1 to 9 (null: an empty place).
struct DevSymbolPage {
  const char* symbols[9];
};

// A text-entry mode record of the kit's mode table: its tag, capability
// flags, indicator texts and icons in caps states 0 to 2, the key function
// and slots 1 to 8 (null: the kit's own function for that slot). `state`
// is the mode's state the kit keeps for the field.
struct EntryModeRecord {
  char tag[4];
  uint32_t reserved;
  uint16_t flags;
  uint16_t indicators[3];
  uint16_t icons[3];
  // 0 not used, 1 used, 2 refused.
  int (*key)(void* field, void* state, int key);
  intptr_t (*slots[8])(void* field, void* state, intptr_t argument);
};
// The labels a mode's info slot answers with: its icon, how many texts
// and the texts (the second is the one shown in the mode list).
inline constexpr size_t kDevModeLabelBytes = 32;
struct DevModeLabels {
  uint16_t icon;
  uint16_t count;
  char first[kDevModeLabelBytes];
  char second[kDevModeLabelBytes];
};
// The status of a case conversion that gave a character.
inline constexpr int kDevTextConverted = 0;

// A field type record: kind, a word, flags, the filter function, then
// slots 1 to 8 (null: the kit's own).
struct EntryFieldType {
  uint16_t kind;
  uint16_t reserved;
  uint16_t flags;
  int (*filter)(void* field, int32_t* word, const EntryModeRecord* mode);
  intptr_t (*slots[8])(void* field, intptr_t argument, intptr_t out);
};

// One device bearer: its name, the kit's bearer code and address type.
struct DevBearerEntry {
  const char* name;
  uint32_t code;
  uint32_t addressType;
};

namespace browser_dev_default {

void DisplaySize(int16_t* width, int16_t* height);
void TextMeasure(const char* text, int32_t bytes, const void* style, int16_t* width, int16_t* height,
                 int16_t* baseline);
void SpecialMeasure(int glyph, const void* style, int16_t* width, int16_t* height, int16_t* baseline);
int ReadObject(const char* name, void* buffer, int32_t* length, int32_t offset);

}  // namespace browser_dev_default

// The box style of a pop-up list's frame (DevClearAreaColor), with the
// arrow-held bits 0x1 and 0x1000 added to it.
inline constexpr uint32_t kDevStylePopupFrame = 0x40000;

// The porting layer's special glyphs (DevSpecialMeasure, DevSpecialDraw).
inline constexpr int kGlyphLinkMarker = 0;
inline constexpr int kGlyphArrowUp = 1;
inline constexpr int kGlyphArrowDown = 2;
inline constexpr int kGlyphRadioOn = 3;
inline constexpr int kGlyphRadioOff = 4;
inline constexpr int kGlyphCheckOn = 5;
inline constexpr int kGlyphCheckOff = 6;
inline constexpr int kGlyphSelectArrow = 9;
inline constexpr int kGlyphAutofillBelow = 10;
inline constexpr int kGlyphAutofillAbove = 11;
// Placeholders of replaced boxes: a picture, one not shown, an object,
// one not shown, a picture not prepared, and the first of the four that
// tell a request's special statuses.
inline constexpr int kGlyphImage = 12;
inline constexpr int kGlyphImageOff = 13;
inline constexpr int kGlyphObject = 14;
inline constexpr int kGlyphObjectOff = 15;
inline constexpr int kGlyphUnprepared = 18;
inline constexpr int kGlyphRequestFirst = 19;

struct BrowserDevOps {
  // ---- Time, timer and identity ----
  uint32_t (*DevGetTickCount)() = []() -> uint32_t { return 0; };       // ms, wrapping; 0 is an error
  uint32_t (*DevCurrentTimeSeconds)() = []() -> uint32_t { return 0; };  // since 1970; 0 not set
  // The device's UTC time in seconds; 0 when it has none.
  uint32_t (*DevGetTimeHook)() = []() -> uint32_t { return 0; };
  // (Re)starts the kit's one timer; its expiry runs UPHandleTimer.
  void (*DevTimerSchedule)(uint32_t ms) = [](uint32_t) {};
  void (*DevTimerCancel)() = [] {};
  void (*DevGenerateRandomBytes)(uint8_t* buffer, size_t length) = [](uint8_t*, size_t) {};
  // The model text (the user agent); none.
  const char* (*DevGetModel)() = []() -> const char* { return nullptr; };
  // 0 when the client id was written; the default fails.
  int (*DevGetClientID)(uint8_t* buffer, size_t size, size_t* length) =
      [](uint8_t*, size_t, size_t*) { return 1; };

  // ---- Errors and log ----
  // Keeps one error report of the kit (type, module number, line).
  void (*DevReportError)(int16_t type, int16_t file, uint16_t line) = [](int16_t, int16_t, uint16_t) {};
  // Writes one text of the kit's debug output.
  void (*DevDebugLog)(const char* text) = [](const char*) {};

  // The internal-deck request: always 0.
  int (*DevStubZero)(const void* source, char* buffer, int32_t* length, void* context) =
      [](const void*, char*, int32_t*, void*) { return 0; };

  // ---- Sockets, name resolution and access points ----
  // A device socket id; negative on failure.
  int32_t (*DevSocketTCPOpen)(int bearer, int nap, uint32_t address, uint16_t localPort, uint16_t remotePort) =
      [](int, int, uint32_t, uint16_t, uint16_t) { return -1; };
  int32_t (*DevSocketUDPOpen)(int bearer, int nap, uint32_t address, uint16_t port) =
      [](int, int, uint32_t, uint16_t) { return -1; };
  int32_t (*DevSocketTCPListen)(int bearer, int nap, uint16_t port) =
      [](int, int, uint16_t) { return -1; };
  int32_t (*DevSocketTCPAccept)(int32_t socket, void* argument) = [](int32_t, void*) { return -1; };
  // Bytes read or accepted; negative when none.
  int32_t (*DevSocketRead)(int32_t socket, void* buffer, int32_t size) =
      [](int32_t, void*, int32_t) { return -1; };
  int32_t (*DevSocketWrite)(int32_t socket, const void* data, int32_t length) =
      [](int32_t, const void*, int32_t) { return -1; };
  void (*DevSocketClose)(int32_t socket, int abort) = [](int32_t, int) {};
  // 0 failed, 1 busy, 2 submitted, 3 answered (address and count stored).
  int (*DevDnsResolveHostname)(const char* host, int nap, int32_t* request, uint32_t* address, int* count) =
      [](const char*, int, int32_t*, uint32_t*, int*) { return 0; };
  void (*DevDnsCancelResolve)(int32_t request) = [](int32_t) {};
  void (*DevNapTxnStarted)(int bearer, int nap, uint16_t sourcePort) = [](int, int, uint16_t) {};
  void (*DevNapTxnEnded)(int bearer, int nap, uint16_t sourcePort) = [](int, int, uint16_t) {};

  // ---- Configuration objects ----
  // 0, or a status (kStsMMCBadObject for an unknown name); the length is
  // set to 0 by the default.
  int (*DevReadObject)(const char* name, void* buffer, int32_t* length, int32_t offset) =
      browser_dev_default::ReadObject;
  int (*DevWriteObject)(const char* name, const void* bytes, int32_t length, int32_t offset) =
      [](const char*, const void*, int32_t, int32_t) { return kStsMMCBadObject; };
  int (*DevRunRegisteredCallbacks)() = [] { return 0; };
  // Drops the object writes not yet committed; 0.
  int (*DevRevertObjects)() = [] { return 0; };
  // A header of a device object: with a null buffer only its size (0 when
  // it has none); 0 or a status.
  int (*DevGetObjectHeader)(const char* name, const char* header, char* buffer, int32_t* size) =
      [](const char*, const char*, char*, int32_t* size) {
        if (size != nullptr) *size = 0;
        return 0;
      };
  // Sets a header of the object about to be written (a null value: none).
  int (*DevSetObjectHeader)(const char* name, const char* header, const void* value, int32_t length) =
      [](const char*, const char*, const void*, int32_t) { return 0; };
  // The device's bearers (index i is bearer i); none by default.
  const DevBearerEntry* (*DevGetBearers)(int16_t* count) = [](int16_t* count) -> const DevBearerEntry* {
    if (count != nullptr) *count = 0;
    return nullptr;
  };
  // The proxy security mode 0 to 4 of a bearer on an access point.
  int (*DevGetProxySecurityMode)(int bearer, int nap) = [](int, int) { return 0; };

  // ---- Record store (numbered records of stores 0 to 3) ----
  // A free id reserved for the store; 0 when none.
  uint16_t (*DevStoreNewRecordId)(uint16_t store) = [](uint16_t) -> uint16_t { return 0; };
  // Id store + 1, reserved when not in use; 0 fails.
  uint16_t (*DevStoreReserveRecord)(uint16_t store) = [](uint16_t) -> uint16_t { return 0; };
  // Mode 0 read, 1 update, 2 create; 0 or -1.
  int16_t (*DevStoreOpenRecord)(uint16_t store, uint16_t id, uint16_t mode) =
      [](uint16_t, uint16_t, uint16_t) -> int16_t { return -1; };
  int16_t (*DevStoreCloseRecord)(uint16_t store, uint16_t id) = [](uint16_t, uint16_t) -> int16_t { return 0; };
  int16_t (*DevStoreReadRecord)(uint16_t store, uint16_t id, uint32_t offset, void* buffer, uint32_t length) =
      [](uint16_t, uint16_t, uint32_t, void*, uint32_t) -> int16_t { return -1; };
  int16_t (*DevStoreUpdateRecord)(uint16_t store, uint16_t id, uint32_t offset, const void* data, uint32_t length) =
      [](uint16_t, uint16_t, uint32_t, const void*, uint32_t) -> int16_t { return -1; };
  // The write of a record opened in create mode.
  int16_t (*DevPMWrite)(uint16_t store, uint16_t id, uint32_t offset, const void* data, uint32_t length) =
      [](uint16_t, uint16_t, uint32_t, const void*, uint32_t) -> int16_t { return -1; };
  int16_t (*DevStoreDeleteRecord)(uint16_t store, uint16_t id) = [](uint16_t, uint16_t) -> int16_t { return 0; };
  // Record ids in order; 0 at the end.
  uint16_t (*DevStoreFirstRecord)(uint16_t store) = [](uint16_t) -> uint16_t { return 0; };
  uint16_t (*DevStoreNextRecord)(uint16_t store, uint16_t id) = [](uint16_t, uint16_t) -> uint16_t { return 0; };
  uint16_t (*DevStoreSync)(uint16_t store) = [](uint16_t store) { return store; };

  // ---- Drawing and fonts ----
  // The browser area in pixels; the default: 0 by 0.
  void (*DevGetDisplaySize)(int16_t* width, int16_t* height) = browser_dev_default::DisplaySize;
  void (*DevClearAreaColor)(int16_t x, int16_t y, int16_t width, int16_t height, uint32_t style, uint32_t colour) =
      [](int16_t, int16_t, int16_t, int16_t, uint32_t, uint32_t) {};
  void (*DevBitBlt)(int16_t x, int16_t y, int16_t width, int16_t height, int16_t sourceX, int16_t sourceY,
                    const void* image, size_t length) =
      [](int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, const void*, size_t) {};
  // A clip pushed is popped by its token in the same operation.
  int (*DevPushClipRect)(int16_t x, int16_t y, int16_t width, int16_t height) =
      [](int16_t, int16_t, int16_t, int16_t) { return 0; };
  void (*DevPopClipRect)(int token) = [](int) {};
  void (*DevBeginScroll)(int16_t x, int16_t y, int16_t width, int16_t height, int16_t dx, int16_t dy) =
      [](int16_t, int16_t, int16_t, int16_t, int16_t, int16_t) {};
  void (*DevEndScroll)() = [] {};
  uint32_t (*DevGetClearColor)(int index) = [](int) -> uint32_t { return 0; };  // 24-bit RGB
  // The width of the bytes in the style's font, its height and baseline;
  // the default: all 0.
  void (*DevIFontTextMeasure)(const char* text, int32_t bytes, const void* style, int16_t* width, int16_t* height,
                              int16_t* baseline) = browser_dev_default::TextMeasure;
  void (*DevIFontTextDraw)(int16_t x, int16_t baseline, const char* text, int32_t bytes, const void* style) =
      [](int16_t, int16_t, const char*, int32_t, const void*) {};
  void (*DevSpecialMeasure)(int glyph, const void* style, int16_t* width, int16_t* height, int16_t* baseline) =
      browser_dev_default::SpecialMeasure;
  void (*DevSpecialDraw)(int glyph, const void* style, int16_t x, int16_t baseline) =
      [](int, const void*, int16_t, int16_t) {};

  // The text cursor: its size in the style's font, its place (and blink),
  // and a text drawn highlighted with the cursor in it.
  void (*DevIFontCursorMeasure)(const void* style, int16_t* width, int16_t* baseline, int16_t* height) =
      [](const void*, int16_t* width, int16_t* baseline, int16_t* height) {
        if (width != nullptr) *width = 0;
        if (baseline != nullptr) *baseline = 0;
        if (height != nullptr) *height = 0;
      };
  void (*DevIFontCursorDraw)(int16_t x, int16_t baseline, const void* style) = [](int16_t, int16_t, const void*) {};
  void (*DevIFontTextDrawCursor)(const char* text, int32_t bytes, const void* style, int16_t x, int16_t baseline,
                                 int insert) = [](const char*, int32_t, const void*, int16_t, int16_t, int) {};
  // The device fonts and their count; none by default.
  const DevFontEntry* (*DevGetFontList)(int* count) = [](int* count) -> const DevFontEntry* {
    if (count != nullptr) *count = 0;
    return nullptr;
  };
  // The code of a built-in icon named by a localsrc reference; 0 none.
  int (*DevLocalSrcIndex)(const char* reference) = [](const char*) { return 0; };
  // The device's picture decoder: whether it decodes the data (into the
  // pixels when given; 0: the kit's own decoders handle the image), the
  // size it reads, whether it wants a mask, and the release of its decode.
  int (*DevDecoderDetect)(const void* data, uint32_t length, void* pixels, uint32_t pixelBytes) =
      [](const void*, uint32_t, void*, uint32_t) { return 0; };
  void (*DevDecoderGetImageInfo)(const void* data, uint32_t length, uint16_t* width, uint16_t* height) =
      [](const void*, uint32_t, uint16_t* width, uint16_t* height) { *width = *height = 0; };
  int (*DevDecoderHasMask)() = [] { return 1; };
  void (*DevDecoderRelease)(const void* data) = [](const void*) {};
  // Progress and completion indications.
  void (*DevProgressMeasure)(int16_t* width, int16_t* height) = [](int16_t*, int16_t*) {};
  void (*DevProgressDraw)(int16_t x, int16_t y, int percent) = [](int16_t, int16_t, int) {};
  void (*DevActionCompleted)(int action) = [](int) {};
  // The kit's window manager has finished drawing: refresh what changed.
  void (*DevCheckScreen)() = [] {};
  // The start-up picture; 1 when drawn.
  int (*DevDrawSplash)() = [] { return 0; };

  // Title and soft keys; a nonzero image length draws the image.
  int (*DevSetTitle)(const char* title) = [](const char*) { return 0; };
  // The rows the title takes at the top of the browser area (0: none).
  int16_t (*DevGetTitleHeight)() = [] { return int16_t{0}; };
  int (*DevDrawSoftkeys)(const char* label1, const char* label2, const void* image1, uint16_t length1,
                         const void* image2, uint16_t length2) =
      [](const char*, const char*, const void*, uint16_t, const void*, uint16_t) { return 0; };
  int (*DevCurrentContext)(int flags, void* context) = [](int, void*) { return 0; };

  // ---- Plug-ins ----
  // A plug-in handle, 0 when none takes the data.
  int (*DevPluginDataBegin)(int32_t length, const char* mime, const char* uri, const void* descriptor) =
      [](int32_t, const char*, const char*, const void*) { return 0; };
  int (*DevPluginDataEnd)(int plugin) = [](int) { return 0; };
  // The device plug-ins' content types: their count, a type's MIME name
  // and flags by index, and the index of an exactly matching name (-1).
  int (*DevPluginGetMimeCount)() = [] { return 0; };
  const char* (*DevPluginGetMimeType)(int index) = [](int) -> const char* { return nullptr; };
  uint32_t (*DevPluginGetMimeFlags)(int index) = [](int) { return 1u; };
  int (*DevPluginFindMimeType)(const char* name) = [](const char*) { return -1; };
  int (*DevPluginExecute)(int plugin) = [](int) { return 0; };
  // A piece of a plug-in's data: 1 taken, 0 dropped (the plug-in is gone).
  int (*DevPluginData)(int plugin, const void* data, int32_t length) = [](int, const void*, int32_t) { return 0; };
  void (*DevPluginResume)(int plugin) = [](int) {};
  void (*DevPluginDestroy)(int plugin) = [](int) {};
  // Whether the device takes a content type as a plug-in (1), with its
  // kind (1 external, 0 inline); 0 when it does not.
  int (*DevGetPluginType)(const char* mime, int* external) = [](const char*, int*) { return 0; };
  // Whole HTTP responses offered to the device: 0 refuses one.
  int (*DevHTTPResponseStart)(int response, int status, const char* uri, const char* headers) =
      [](int, int, const char*, const char*) { return 0; };
  int32_t (*DevHTTPResponseData)(int response, const void* data, int32_t length) =
      [](int, const void*, int32_t) -> int32_t { return 0; };
  void (*DevHTTPResponseEnd)(int response, int complete, int status) = [](int, int, int) {};

  // ---- Busy and wait indications ----
  void (*DevBeginBusy)() = [] {};
  void (*DevEndBusy)() = [] {};
  void (*DevStartWait)(int reason) = [](int) {};
  void (*DevEndWait)() = [] {};
  // A wait in progress shows another reason.
  void (*DevWaitReason)(int reason) = [](int) {};
  // One step of the wait animation.
  void (*DevWaitAnimationStep)() = [] {};
  // Non-zero lets a long operation go on; the default lets it.
  int (*DevCheckInterrupt)(int kind) = [](int) { return 1; };

  // ---- Text in the native character set ----
  uint16_t (*DevGetNativeCharset)() = []() -> uint16_t { return 106; };  // IANA MIBenum, UTF-8
  // The byte length of the character at `text`; 0 at the terminator.
  uint16_t (*DevITextCharLen)(const char* text) = [](const char*) -> uint16_t { return 0; };
  int (*DevITextIsSpace)(const char* text) = [](const char*) { return 0; };
  int (*DevITextIsAlpha)(const char* text) = [](const char*) { return 0; };
  int (*DevITextIsDigit)(const char* text) = [](const char*) { return 0; };
  // The character before `current`, never before `start`.
  const char* (*DevITextPrevChar)(const char* current, const char* start) =
      [](const char*, const char* start) { return start; };
  // The offset of the first line-break character within the bytes; -1.
  int (*DevITextNextBreak)(const char* text, int32_t bytes) = [](const char*, int32_t) { return -1; };
  // Case of one character: a status, the character and its length.
  int (*DevITextToUpper)(const char* text, char* out, int32_t* outLength) =
      [](const char*, char*, int32_t*) { return 10; };
  int (*DevITextToLower)(const char* text, char* out, int32_t* outLength) =
      [](const char*, char*, int32_t*) { return 10; };
  // Conversions; a null output asks the length. Nonzero on success.
  int (*DevITextConvertFromUTF8)(const char* text, int32_t bytes, char* out, int32_t* outLength) =
      [](const char*, int32_t, char*, int32_t*) { return 0; };
  int (*DevITextConvertToNative)(int charset, void* unused, const char* in, int32_t inLength, char* out,
                                 int32_t* outLength) = [](int, void*, const char*, int32_t, char*, int32_t*) {
    return 0;
  };
  int (*DevITextConvertFromNative)(int charset, void* unused, const char* in, int32_t inLength, char* out,
                                   int32_t* outLength) = [](int, void*, const char*, int32_t, char*, int32_t*) {
    return 0;
  };
  // Opens a conversion context for a charset (to the native set when
  // toNative); nonzero on success.
  int (*DevITextConversionContextInit)(int charset, int toNative, DevITextContext* context) =
      [](int, int, DevITextContext*) { return 1; };
  void (*DevITextConversionContextRelease)(void* context) = [](void*) {};

  // ---- Resources and icons ----
  // A device resource and its length; null when missing.
  const void* (*DevGetResource)(int id, int32_t* length) = [](int, int32_t* length) -> const void* {
    if (length != nullptr) *length = 0;
    return nullptr;
  };
  // A device icon image and its size; null when missing.
  const void* (*DevGetLocalSrcImage)(int code, int32_t* size) = [](int, int32_t* size) -> const void* {
    if (size != nullptr) *size = 0;
    return nullptr;
  };

  // ---- Clipboard, keys, calls and notifications ----
  size_t (*DevClipboardGetMaxSize)() = []() -> size_t { return 0; };
  size_t (*DevClipboardGetData)(char* buffer, size_t size) = [](char*, size_t) -> size_t { return 0; };
  void (*DevClipboardSetData)(const char* text, size_t size) = [](const char*, size_t) {};
  void (*DevKeyLegal)(int key, int legal) = [](int, int) {};
  // Hands a class-43 or class-48 browser event to the porting layer's own
  // event queue.
  void (*DevEventQueueSynchronize)(int16_t eventClass, uint32_t code) = [](int16_t, uint32_t) {};

  // ---- Languages, request headers, text entry and predictive text ----
  // The language tags of the user interface, ending with null.
  const char* const* (*DevGetLanguages)() = []() -> const char* const* {
    static const char* const none[] = {nullptr};
    return none;
  };
  // Copies the raw extra request header lines into the buffer (null: only
  // measures); the bytes they take with their terminator, 0 when none.
  int32_t (*DevGetExtraHeaders)(char* buffer, int32_t size) = [](char* buffer, int32_t size) -> int32_t {
    if (buffer != nullptr && size > 0) buffer[0] = '\0';
    return 0;
  };
  // The multi-tap key map of the native set and the symbol pages, with
  // their counts; none by default.
  const DevKeyMapEntry* (*DevGetSymbolList)(int* count) = [](int* count) -> const DevKeyMapEntry* {
    if (count != nullptr) *count = 0;
    return nullptr;
  };
  const DevSymbolPage* (*DevGetPunctuationList)(int* count) = [](int* count) -> const DevSymbolPage* {
    if (count != nullptr) *count = 0;
    return nullptr;
  };
  // The device's text-entry modes, ending with null, and its field type;
  // none by default.
  const EntryModeRecord* const* ModeTable = nullptr;
  const EntryFieldType* FieldType = nullptr;
  // Predictive text: start (1 started), stop, and a word offered (0).
  int (*DevP9Init)() = [] { return 0; };
  int (*DevP9Close)() = [] { return 1; };
  int (*DevP9SetWord)(const char* text, int32_t bytes) = [](const char*, int32_t) { return 0; };
  // 1 when the number was taken for a call; the default refuses.
  int (*DevCall)(const char* number, const char* postDial, const char* subaddress, const char* context) =
      [](const char*, const char*, const char*, const char*) { return 0; };
  // DTMF tones during a call (this handset has none: -1), and the address
  // book: open (0 opened), write a {number, name} record, close.
  int16_t (*DevSendDTMF)(const char* tones) = [](const char*) { return int16_t{-1}; };
  int (*DevAddrbookOpen)() = [] { return -1; };
  int (*DevAddrbookWrite)(const char* number, const char* name) = [](const char*, const char*) { return -1; };
  void (*DevAddrbookClose)() = [] {};
  void (*DevActivate)(int reason) = [](int) {};
  // The device's own page for a built-in address: nonzero when it serves
  // one, with its length in *length (0: no page, stay); the default declines.
  int (*DevGetInternalDeck)(const char* url, void* buffer, int32_t* length, const char* referer) =
      [](const char*, void*, int32_t*, const char*) { return 0; };
  // Hands a mail to the device's mail client; the length of the page it
  // answers in `reply` (0 none).
  int32_t (*DevLaunchMailer)(const char* to, const char* cc, const char* bcc, const char* subject, const char* body,
                             const char* other, char* reply, int32_t size) =
      [](const char*, const char*, const char*, const char*, const char*, const char*, char*, int32_t) {
        return int32_t{0};
      };
  void (*DevDeactivate)() = [] {};
  void (*DevNotifyOn)(int urgency, int count, const char* title, const char* address) =
      [](int, int, const char*, const char*) {};
  void (*DevNotifyOff)() = [] {};
  void (*DevSecure)(int level) = [](int) {};
  // 0: the kit handles the alert itself (then DevNotifyOn).
  int (*DevNotifyHandle)(int urgency, const char* details) = [](int, const char*) { return 0; };
  // The urgency of a service-loading push; off when the queue ran empty.
  void (*DevNotifySLOn)(const char* url, int urgency) = [](const char*, int) {};
  void (*DevNotifySLOff)() = [] {};
  // A session-initiation push waits for its proxy (its logical index); off
  // when the proxy connected.
  void (*DevNotifySIAOn)(int proxyIndex) = [](int) {};
  void (*DevNotifySIAOff)() = [] {};
  // 0: the kit drops a service indication (origin, action, 0, message,
  // URL) or loading (origin, URL, action letter) that names its origin,
  // and pushes to a device application.
  int (*DevPushAllowSI)(const char* origin, int action, int zero, const char* text, const char* url) =
      [](const char*, int, int, const char*, const char*) { return 0; };
  int (*DevPushAllowSL)(const char* origin, const char* url, int urgency) = [](const char*, const char*, int) {
    return 0;
  };
  // 0 drops a connectivity push: (origin or null, header lines, their
  // length, document, its length, the "sec" parameter or null).
  int (*DevPushAllowWapProv)(const char* origin, const char* headers, int32_t headerLength, const uint8_t* document,
                             int32_t documentLength, const char* sec) =
      [](const char*, const char*, int32_t, const uint8_t*, int32_t, const char*) { return 0; };
  int (*DevPushAllowApplication)() = [] { return 0; };
  // 0 accepts a push.
  int (*DevPushFilter)() = [] { return 0; };
  // 0: a push with a source descriptor starts no session.
  int (*DevPushSourceAllowed)() = [] { return 0; };
};

// The table in use.
const BrowserDevOps& browser_DevOps();
// Installs a table: the porting layer names its entries in a designated
// initialiser, and those it leaves out keep their defaults.
void browser_InstallDevOps(const BrowserDevOps& ops);

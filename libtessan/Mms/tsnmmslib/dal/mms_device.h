// The device calls of the MMS engine: one table, filled at start by the MMS
// adaptation (the controller's device layer), by the engine's transport and,
// for the push header look-ups, by the program's SMS supervisor.
// Every entry has a default that does the least its callers need: the lock
// and the display do nothing, queries answer "none" or "off", requests that
// would need the handset report that nothing was done.
#pragma once

#include <cstdint>

struct EngineDateTime;
struct EngineRequest;
struct MSafeString;

// A rectangle by its corners.
struct MmsDeviceRect {
  int16_t left;
  int16_t top;
  int16_t right;
  int16_t bottom;
};

// A rectangle by its corner and size.
struct MmsDeviceRegion {
  int16_t x;
  int16_t y;
  uint16_t width;
  uint16_t height;
};

struct MmsDevicePoint {
  int16_t x;
  int16_t y;
};

// A 16-bit picture to draw: the fields of a decoded picture's header as
// numbers, its colour-key bytes (a 16-bit key big-endian in the first two,
// used when flag bit 1 is set) and the buffer, header included.
struct MmsBitStruct {
  uint16_t magic;
  uint8_t bitsPerPixel;
  uint8_t flags;
  uint16_t bytesPerRow;
  uint16_t width;
  uint16_t height;
  uint8_t header10;
  uint8_t header11;
  uint8_t colourKey[4];
  const uint8_t* buffer;
};

// The engine status of a network activation refused for want of a network.
inline constexpr uint32_t ENetworkFailure = 912;
// The retrieval decisions of DeviceCheckMmsRetrievalCondition.
inline constexpr int kMmsRetrieveNow = 1;
inline constexpr int kMmsRetrieveDeferred = 2;
inline constexpr int kMmsRetrieveReject = 3;

namespace mms_device_default {

int SyncObject(uint32_t* handle);
void ClientRect(MmsDeviceRect* rect);
void TextMeasure(const uint16_t* text, uint16_t count, uint8_t style, uint16_t* width, uint16_t* height);

}  // namespace mms_device_default

struct MmsDeviceOps {
  // ---- Engine lock, events and logs ----
  // The engine lock's handle; 0.
  int (*DeviceCreateSyncObject)(uint32_t* handle) = mms_device_default::SyncObject;
  // Enter and leave the engine lock, recursively per task.
  void (*TraceDeviceEnterCriticalSection)(uint32_t handle, int line, const char* file) =
      [](uint32_t, int, const char*) {};
  void (*TraceDeviceLeaveCriticalSection)(uint32_t handle, int line, const char* file) =
      [](uint32_t, int, const char*) {};
  // Wakes the process that dispatches the event in `slot`.
  void (*DevicePostRTOSMessage)(int32_t slot) = [](int32_t) {};
  int (*DeviceIdle)() = [] { return 0; };
  int (*SimLog_AddEntry)(const char* text, const char* file, uint16_t line, uint16_t level, int unused) =
      [](const char*, const char*, uint16_t, uint16_t, int) { return 0; };
  void (*DeviceMemoryBlock)(const void* block, uint32_t size) = [](const void*, uint32_t) {};
  int (*DevicePostError)(int process, int error) = [](int, int) { return 0; };

  // ---- Messages, notifications and transfers ----
  void (*DeviceNotifyMessageChange)(uint32_t messageId) = [](uint32_t) {};
  int (*DeviceGetFromName)(const uint16_t* address, MSafeString* name) =
      [](const uint16_t*, MSafeString*) { return 0; };
  // 0 when the bearer is taken for the transfer, else an engine status.
  uint32_t (*DeviceNetworkActivate)(uint32_t messageId) = [](uint32_t) { return ENetworkFailure; };
  uint32_t (*DeviceNetworkDeactivate)(uint32_t messageId, int state) =
      [](uint32_t, int) -> uint32_t { return 0; };
  // Retrieve now, deferred or reject; the default defers (nothing fetched).
  int (*DeviceCheckMmsRetrievalCondition)(uint32_t messageId, uint32_t size, uint8_t messageClass,
                                          const uint16_t* from) =
      [](uint32_t, uint32_t, uint8_t, const uint16_t*) { return kMmsRetrieveDeferred; };
  void (*DeviceBeginRetrieval)(uint32_t messageId) = [](uint32_t) {};
  void (*DeviceEndRetrieval)(uint32_t messageId, uint32_t status) = [](uint32_t, uint32_t) {};
  void (*DeviceBeginAck)(uint32_t messageId) = [](uint32_t) {};
  void (*DeviceEndAck)(uint32_t messageId, uint32_t status) = [](uint32_t, uint32_t) {};
  void (*DeviceNotifyMMSDelivered)(uint32_t messageId, const MSafeString* address, uint8_t status) =
      [](uint32_t, const MSafeString*, uint8_t) {};
  // The headers of a pushed message: the user-data header (its length
  // octet first) and the WSP push headers; 1 when found, the defaults find
  // nothing and write nothing.
  int (*DeviceFindFieldValueInWDPHeaders)(const uint8_t* header, uint8_t* headerLength, uint16_t* reference,
                                          uint8_t* total, uint8_t* segment) =
      [](const uint8_t*, uint8_t*, uint16_t*, uint8_t*, uint8_t*) { return 0; };
  int (*DeviceFindFieldValueInWSPHeaders)(const uint8_t* pdu, uint8_t* pduType, uint8_t field, uint8_t* value) =
      [](const uint8_t*, uint8_t*, uint8_t, uint8_t*) { return 0; };
  // The most bytes taken of one received message; 0.
  uint32_t (*DeviceMaxReceivedMMSMessageSize)() = []() -> uint32_t { return 0; };

  // ---- Settings of a message being sent ----
  // X-Mms-Priority; 129, normal.
  uint8_t (*DeviceConfigMmsPriority)() = []() -> uint8_t { return 129; };
  int (*DeviceConfigMmsDeliverReport)() = [] { return 0; };
  int (*DeviceConfigMmsReadReply)() = [] { return 0; };
  // 2 hides the sender, 1 shows it.
  int (*DeviceConfigMmsHideOrigin)() = [] { return 1; };
  int (*DeviceConfigMmsReportsAllowed)() = [] { return 0; };
  // Fill the record; the defaults leave it as it is.
  void (*DeviceConfigMmsExpiryTime)(EngineDateTime* time) = [](EngineDateTime*) {};
  void (*DeviceConfigMmsDeliverTime)(EngineDateTime* time) = [](EngineDateTime*) {};
  // 0 with the server's address; the defaults give 1, none.
  int (*MMS_DeviceConfigDefaultServer)(MSafeString* server) = [](MSafeString*) { return 1; };
  int (*MMS_DeviceConfigDefaultProxyServer)(MSafeString* proxy) = [](MSafeString*) { return 1; };

  // ---- Timers and clock ----
  // A new timer id, never 0; the default starts none and gives 0.
  uint32_t (*DeviceMMSCreateTimer)(uint32_t ms, uint8_t repeat, EngineRequest* request) =
      [](uint32_t, uint8_t, EngineRequest*) -> uint32_t { return 0; };
  int (*DeviceMMSKillTimer)(uint32_t timerId) = [](uint32_t) { return 1; };
  void (*DeviceMMSGetTime)(EngineDateTime* time) = [](EngineDateTime*) {};
  uint32_t (*DeviceGetSystemTick)() = []() -> uint32_t { return 0; };  // ms

  // ---- Display ----
  void (*DeviceMMSGetClientRect)(MmsDeviceRect* rect) = mms_device_default::ClientRect;
  void (*DeviceSetBackgroundColour)(int32_t colour) = [](int32_t) {};  // 5-6-5, -1 none
  int (*DeviceGetMaxFilenameLength)() = [] { return 0; };
  void (*DeviceMMSRequestDisplay)() = [] {};
  void (*DeviceMMSReleaseDisplay)() = [] {};
  void (*DeviceMMSClearOffscreenBuffer)() = [] {};
  void (*DeviceMMSClearRegion)(const MmsDeviceRegion* region) = [](const MmsDeviceRegion*) {};
  void (*DeviceUpdateScreen)() = [] {};
  void (*DeviceUpdateScreenRegion)(const MmsDeviceRect* rect) = [](const MmsDeviceRect*) {};
  int (*DeviceMMSDrawText)(const MmsDevicePoint* pos, const uint16_t* text, uint16_t count, uint8_t style,
                           uint16_t colour) =
      [](const MmsDevicePoint*, const uint16_t*, uint16_t, uint8_t, uint16_t) { return 0; };
  // The width and height of the first `count` characters; the default: 0, 0.
  void (*DeviceMMSTextMeasure)(const uint16_t* text, uint16_t count, uint8_t style, uint16_t* width,
                               uint16_t* height) = mms_device_default::TextMeasure;
  int (*DeviceSetTitle)(const void* title) = [](const void*) { return 0; };
  void (*DeviceEnableScroll)() = [] {};
  void (*DeviceDisableScroll)() = [] {};
  int (*DeviceSetScroll)(const void* scroll) = [](const void*) { return 0; };
  // Moves the focus to an item of the extractable list (none: 0, 4, 0).
  int (*DeviceMMSFocusChange)(const void* list, int kind, int index) = [](const void*, int, int) { return 0; };
  // Inverts the region of the view.
  int (*DeviceHighlightRegion)(const MmsDeviceRegion* region) = [](const MmsDeviceRegion*) { return 0; };
  // The most characters of text held per slide.
  uint32_t (*DeviceGetMaximumCharsToDisplay)() = []() -> uint32_t { return 0; };
  // The picture of a resource; none.
  const void* (*DeviceGetResource)(int id) = [](int) -> const void* { return nullptr; };
  void (*DeviceGetImageScalingRules)(int* rule) = [](int*) {};
  int (*DeviceImageDeallocate)(void* state, int imageType) = [](void*, int) { return 0; };
  // The size, frame count and loop limit of a picture (object type 8, 9,
  // 23, 24 or 32); non-zero when it cannot be read (the default: 22).
  uint32_t (*DeviceImageGetParameters)(const uint8_t* data, uint32_t type, uint16_t* height, uint16_t* width,
                                       uint16_t* frames, uint16_t* loops, uint32_t length) =
      [](const uint8_t*, uint32_t, uint16_t*, uint16_t*, uint16_t*, uint16_t*, uint32_t) -> uint32_t { return 22; };
  // Decodes a picture (object type 8, 9, 23, 24 or 32) at the size and draws
  // it at (x, y): 0 done, 1031 not complete (call again with `first` 0),
  // another status when it cannot; the default draws nothing and gives 22.
  uint32_t (*DeviceImageRender)(const uint8_t* data, uint32_t type, uint16_t height, uint16_t width, int16_t x,
                                int16_t y, uint16_t frame, uint8_t first, uint16_t* delay, void** decoder,
                                uint32_t length) = [](const uint8_t*, uint32_t, uint16_t, uint16_t, int16_t, int16_t,
                                                      uint16_t, uint8_t, uint16_t*, void**,
                                                      uint32_t) -> uint32_t { return 22; };
  // A picture's size scaled into the box (height x 65536 + width); the
  // default knows none (22).
  uint32_t (*DeviceImageGetScaledSize)(const uint8_t* data, uint32_t type, uint32_t box, uint16_t* height,
                                       uint16_t* width, uint32_t length) =
      [](const uint8_t*, uint32_t, uint32_t, uint16_t*, uint16_t*, uint32_t) -> uint32_t { return 22; };
  // Draws a 16-bit picture at the position into the MMS graphic window,
  // clipped to the view; the default draws nothing and gives 0.
  int (*DeviceDrawMMSBitStruct)(const MmsDevicePoint* pos, const MmsBitStruct* bits) =
      [](const MmsDevicePoint*, const MmsBitStruct*) { return 0; };

  // ---- Texts ----
  // Compares 8-bit texts without regard to case: 0 when equal, 2 when
  // either is none; the default finds every pair unequal.
  int (*mms3_201StriCmp)(const char* a, const char* b) = [](const char*, const char*) { return 1; };

  // ---- Sounds and text input ----
  // A play handle (1 to 255); the default plays nothing and gives 0.
  uint8_t (*DeviceMMSPlayMelody)(int objectType, const uint8_t* data, uint32_t length, EngineRequest* done) =
      [](int, const uint8_t*, uint32_t, EngineRequest*) -> uint8_t { return 0; };
  void (*DeviceMMSCancelMelody)(uint8_t handle) = [](uint8_t) {};
  uint32_t (*DeviceMMSGetKeyTimerInterval)() = []() -> uint32_t { return 0; };  // ms
  uint16_t (*DeviceMMSGetNextChar)(int key, int newKey) = [](int, int) -> uint16_t { return 0; };
  // The clipboard in bytes; the defaults keep it empty.
  uint32_t (*DeviceMMSCopyToClipboard)(uint32_t length, const uint16_t* text) =
      [](uint32_t, const uint16_t*) -> uint32_t { return 0; };
  uint32_t (*DeviceMMSCopyFromClipboard)(uint32_t length, uint16_t* buffer) =
      [](uint32_t, uint16_t*) -> uint32_t { return 0; };
  uint32_t (*DeviceMMSQueryClipboard)() = []() -> uint32_t { return 0; };

  // ---- The controller ----
  // Posts an engine event on the controller's behalf (the automatic
  // scroll's step); the default posts nothing.
  void (*mms2_9MapiMmsctrDalPostMsg)(uint32_t event, uintptr_t value) = [](uint32_t, uintptr_t) {};
};

// The table in use.
const MmsDeviceOps& mms_DeviceOps();
// Installs a table: its filler names its entries in a designated
// initialiser, and those it leaves out keep their defaults.
void mms_InstallDeviceOps(const MmsDeviceOps& ops);

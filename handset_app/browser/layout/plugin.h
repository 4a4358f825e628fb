// Plug-ins: the records of content that a plug-in shows or plays, the three
// plug-in interfaces (the device's, a null one and a text box), the choice
// of one by MIME type, the lists of records a page keeps, parameter lists,
// the feeding of a fetched response into a plug-in and the refresh that
// waits while a plug-in is suspended.
#pragma once

#include <cstdint>

#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/core/base/kit_records.h"
#include "platform/browserkit/wbxml_reader.h"

// The operations of a plug-in. `handle` is the instance `dataBegin` gave;
// `owner` is the interaction that shows the content, passed back as given.
struct PluginInterface {
  uint32_t kind;  // 1 the device's plug-in, 0 one built into the browser
  uint32_t (*dataBegin)(HZN32MID info);
  int (*data)(HZN32MID info, HZN32MID data);
  int (*dataEnd)(HZN32MID info);
  void (*measure)(uint32_t handle, HZN32MID owner, int16_t* width, int16_t* height, int16_t availableWidth);
  void (*refresh)(uint32_t handle, HZN32MID owner, int16_t x, int16_t y, int16_t width, int16_t height,
                  int16_t lineLeft, int16_t lineRight);
  void (*suspend)(uint32_t handle, HZN32MID owner);
  void (*resume)(uint32_t handle, HZN32MID owner);
  void (*destroy)(uint32_t handle, HZN32MID owner);
  void (*execute)(uint32_t handle, HZN32MID owner);
  void (*notify)(uint32_t handle, uint16_t code, HZN32MID owner);
};
extern const PluginInterface kDevicePlugin;
extern const PluginInterface kNullPlugin;
extern const PluginInterface kTextPlugin;

// States of a record.
inline constexpr uint32_t kPluginIdle = 0;
inline constexpr uint32_t kPluginStarted = 1;
inline constexpr uint32_t kPluginReceiving = 2;
inline constexpr uint32_t kPluginComplete = 3;
inline constexpr uint32_t kPluginFailed = 4;
// Run states.
inline constexpr uint32_t kPluginRunUnknown = 0;
inline constexpr uint32_t kPluginRunSuspended = 1;
inline constexpr uint32_t kPluginRunRunning = 2;
// Cache flags.
inline constexpr uint32_t kPluginNoStore = 0x1;
inline constexpr uint32_t kPluginNoTransfer = 0x2;
// Flag byte.
inline constexpr uint8_t kPluginDeclared = 0x80;
inline constexpr uint8_t kPluginExempt = 0x40;
// Results a failing action is given.
inline constexpr int32_t kPluginRefused = 21;
inline constexpr int32_t kPluginNoRoom = 24;
// The text plug-in keeps at most this many bytes.
inline constexpr uint32_t kPluginTextLimit = 4096;

// One use of plug-in content (a counted document handle).
struct PluginInfo {
  WbxmlPos element;  // the object element; 0 for content on a page of its own
  uint32_t handle;   // the instance, 0 none
  uint32_t state;
  uint32_t plugin;  // the interface: 0 none, else its code (plugin.cpp)
  uint32_t runState;
  KitMID params;
  KitMID altText;
  KitMID mimeType;
  KitMID url;
  KitMID responseUrl;
  uint32_t cacheFlags;
  KitMID owner;
  int32_t totalLength;  // -1 unknown
  uint8_t flags;
  uint8_t pad[3];
  uint32_t blocked;  // while nonzero the drawables' calls are not passed on
};

// The record of a handle; null for none.
PluginInfo* PluginInfoOf(HZN32MID info);
// The interface a record uses; null for none.
const PluginInterface* PluginInfoInterface(const PluginInfo* info);
void PluginInfoSetInterface(PluginInfo* info, const PluginInterface* plugin);

HZN32MID PluginInfoNew(HZN32MID owner);
void PluginInfoIncUseCount(HZN32MID info);
void PluginInfoDecUseCount(HZN32MID info);
// The interface for a MIME type (a text handle); null when none takes it.
const PluginInterface* PluginInterfaceForType(HZN32MID mimeType);
const PluginInterface* PluginInterfaceForTypeText(const char* mimeType);
void PluginInfoStop(HZN32MID info);
void PluginInfoSuspend(HZN32MID info);
void PluginInfoResume(HZN32MID info);
// Shows content already at hand; the instance handle, 0 on failure.
uint32_t PluginInfoFeedComplete(HZN32MID info, HZN32MID data);

// The records a page keeps: `count` handles in `info`, one use each.
struct PluginStates {
  uint32_t count;
  KitMID info;
};
void PluginStatesAdd(PluginStates* states, HZN32MID info);
void PluginStatesRetain(PluginStates* states);
void PluginStatesRelease(PluginStates* states);
// The record at an index; none past the end.
HZN32MID PluginStatesAt(const PluginStates* states, uint32_t index);

// Parameter lists: pairs of {name, value} string handles in one handle.
struct PluginParam {
  KitMID name;
  KitMID value;
};
// Adds a pair, taking both handles (either may be none); makes the list
// when *list is none.
void PluginParamsAdd(HZN32MID* list, HZN32MID name, HZN32MID value);
void PluginParamsAddText(HZN32MID* list, const char* name, const char* value);
// Adds the record's cache flags to its parameters ("no-store" and
// "no-transfer", each "true").
void PluginCacheParamsAdd(HZN32MID info);
void PluginParamsRelease(HZN32MID list);
uint32_t PluginParamsCount(HZN32MID list);
// A new plain array of {name, value} text pairs ending with two nulls
// (pointing into the list's handles, valid while they do not move); null
// when the list is empty or the array cannot be had. Freed with delete[].
struct DevPluginParam* PluginParamsToArray(HZN32MID list);

// The response of a fetch fed into its record (the action's stream data).
int PluginStreamBegin(HZN32MID action, int32_t status, HZN32MID headers);
int PluginStreamData(HZN32MID action, HZN32MID data);
int PluginStreamEnd(HZN32MID action);
void PluginStreamFail(HZN32MID action, HZN32MID info, int32_t result);

// Page refreshes wait while a plug-in is suspended.
void PluginRefreshOwner(HZN32MID owner);
void PluginRefreshReset();
void PluginSuspendedAdd();
// Takes one off the suspended count; refreshes the owner when that ends a
// pending refresh.
void PluginSuspendedRemove(HZN32MID owner);
uint8_t PluginSuspendedCount();
int PluginRefreshPending();

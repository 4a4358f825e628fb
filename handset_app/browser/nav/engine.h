// The navigation engine: the browser events it takes, the key commands,
// the availability of commands, the idle steps and the posted goes.
#pragma once

#include <cstdint>

#include "handset_app/browser/builtin/service_table.h"
#include "handset_app/browser/core/base/heap.h"

inline constexpr uint16_t kClassGoWithBody = 130;
inline constexpr uint16_t kClassGoData = 131;
inline constexpr uint16_t kClassHistoryJump = 1002;
inline constexpr uint16_t kClassCacheGroupClear = 39;
// Posted after a cache group was cleared.
inline constexpr uint16_t kClassCacheCleared = 9;
inline constexpr uint16_t kClassWindowValue = 47;
// A child interaction closed or changed (the code: a child kind).
inline constexpr uint16_t kClassChildNotice = 114;
inline constexpr int kResourceNoHelp = 5125;

struct KeyResult {
  int taken;
  int value;
};

// 0 when the event is not the engine's, else 1.
int NavHandleEvent(uint16_t eventClass, uint32_t code);
KeyResult InteractionHandleKey(HZN32MID iMID, uint32_t code);
// 1 when the command is available now.
int NavQueryCommand(int code);
void NavIdleStep(HZN32MID iMID);
void NavReloadIfCurrent(HZN32MID url);
// The browser leaves the screen: the current interaction's go cancelled,
// its windows closed and the page's showing ended, device management's
// session ended, the form-fill stores and the cookie jar written out, and
// the device told.
void BrowserDeactivate();
// 1 when posted; 0 for a missing address or a negative length.
int PostGoWithBody(int flag, const char* url, const char* contentType, int32_t typeLength, const void* body,
                   int32_t bodyLength);
int PostGo(int flag, const char* url, const void* data, int32_t length);
// Prefetches the pages the deck's head links to with rel="next".
void LinkPrefetchNext(HZN32MID iMID, HZN32MID deck);

// Installs the navigation's entries (actions, the engine's events, the
// resource texts, the show step's timer) in the kit's tables.
void NavEngineInit();

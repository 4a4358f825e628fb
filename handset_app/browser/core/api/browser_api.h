// The inner side of the kit's programming interface: the state of the
// browser (current URL and title, the history list), its commands (go,
// home, reload), its settings with the deferred commit, the start, reset
// and stop of its modules, the page request group and the browser event
// classes these answer.
#pragma once

#include <cstdint>

#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/core/navbase/events.h"
#include "handset_app/browser/core/navbase/timers.h"

inline constexpr int32_t kApiFile = 47800;
inline constexpr uint16_t kClassSettingsCommit = 134;
inline constexpr uint16_t kClassImageLimit = 115;
inline constexpr uint32_t kCodeImageLimit = 8965;
inline constexpr uint8_t kPendingMark = 0x01;
inline constexpr uint8_t kPendingBrowser = 0x02;
inline constexpr uint32_t kProgressActive = 0x08;
// The start kind of a session on its home page (event class 0).
inline constexpr uint16_t kClassStart = 0;
inline constexpr uint32_t kStartHome = 1;
// The browser's close (class 113).
inline constexpr uint16_t kClassBrowserExit = 113;

extern uint16_t gMaxImageCountExceeded;

// Current page.
uint16_t BrowserCopyCurrentUrl(char* buffer, uint16_t length);
uint16_t BrowserCopyCurrentTitle(char* buffer, uint16_t length);
uint16_t InteractionCopyTitle(HZN32MID iMID, char* buffer, uint16_t length);
HZN32MID BrowserGetCurrentInteraction();
HZN32MID BrowserGetRoot();
HZN32MID BrowserGetRootUrlMID();
HZN32MID BrowserGetRootEffectiveUrlMID();
int BrowserGoPending();

// Commands; each returns the action's result.
int BrowserGoUrl(const char* url);
int BrowserGoHome();
int BrowserReload();
// A session's start with no page shown: the home page setting, else the
// built-in page; 0 when a go was made.
int BrowserStartHome();
int BrowserGoHomeIfShown(int value);
HZN32MID BrowserGetHomePageMID();
HZN32MID BrowserGetProxyHomePageMID();
HZN32MID BrowserGetProxySecondaryHomeMID();
// Caches the home page setting as the interaction's first home URL.
void InteractionUpdateHomeUrl(HZN32MID iMID);

// History list of the root's current stable context.
int BrowserHistoryCount();
int BrowserHistoryIndex();
int BrowserHistoryGetTitle(uint16_t index, char* buffer, uint16_t* length);
int BrowserHistoryGetUrl(uint16_t index, char* buffer, uint16_t* length);

// Settings.
void SettingSetData(const char* key, const void* bytes, uint16_t length, int commit);
void SettingSetMID(const char* key, HZN32MID value, int commit);
HZN32MID SettingGetMID(const char* key);
void SettingSetInt(const char* key, int32_t value, int commit);
int32_t SettingGetInt(const char* key, int32_t defaultValue);
int32_t SettingGetLong(const char* key);
int SettingGetBool(const char* key);
void SettingSetBool(const char* key, int flag, int commit);
void SettingCommit(const char* key);
void SettingNoteChange(const char* key);
void SettingCommitPending();
void SettingSetPrimProvTrusted(int flag);
int SettingGetPrimProvTrusted();

// Life cycle.
void BrowserGlobalsReset();
void BrowserModulesStart();
void BrowserModulesStartLate();
void BrowserModulesStop();
void BrowserModulesStopLate();
void BrowserReset();
int BrowserRequestBootProvisioning();
int BrowserPurgeMemory();
uint16_t BrowserImageLimit(uint32_t heapBytes);

// Page request group.
int PageGroupBegin();
uint8_t PageGroupGetId();
void PageGroupEnd(int cancel);
int BrowserEndPageGroup(int cancel);
void BrowserEndPageGroupNow();
int BrowserNavigationBusy();

int BrowserNotImplemented(uint32_t, uint32_t, uint32_t);

// Runs the operations of the browser event classes of this layer; 1 when
// the class is one of them.
int BrowserApiDispatch(uint16_t eventClass, uint32_t code);
// Makes the interaction shown (the newest child, else the root) the
// current one.
void BrowserUpdateCurrent();

// Installs this layer's entries of the neighbour table (actions of types
// 8, 16, 17, 20, 25, 27 and 28, the page group).
void BrowserApiInstall();

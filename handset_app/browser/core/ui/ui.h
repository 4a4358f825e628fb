// The browser's window manager: a stack of at most four windows, each
// showing one laid-out content (a page, or a menu or list over it), the
// soft keys, the overlays, the window manager's share of the browser
// events, its timers and the wait indication. It runs on the WAP control
// task inside the kit's API entries.
#pragma once

#include <cstdint>

#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/core/base/kit_records.h"
#include "handset_app/browser/core/ui/layout_ops.h"
#include "handset_app/browser/core/navbase/timers.h"

inline constexpr int kMaxWindows = 4;
inline constexpr int16_t kPopupWidth = -16;
inline constexpr int16_t kPopupHeight = -8;
inline constexpr int32_t kWaitNone = -1;

// Window kinds.
inline constexpr uint32_t kWindowPage = 1;
inline constexpr uint32_t kWindowBrowserMenu = 3;
inline constexpr uint32_t kWindowSoftkeyMenu = 4;
inline constexpr uint32_t kWindowModeList = 5;
inline constexpr uint32_t kWindowSymbolTable = 6;

// Window descriptor types.
inline constexpr uint32_t kDescriptorDialog = 1;
inline constexpr uint32_t kDescriptorMenu = 2;
inline constexpr uint32_t kDescriptorPage = 3;
inline constexpr uint32_t kDescriptorKeepLayout = 0x20;

// Key codes the window manager answers (event class 1).
inline constexpr uint32_t kKeySoftLeft = 212;
inline constexpr uint32_t kKeySoftRight = 213;
inline constexpr uint32_t kKeyClear = 224;
inline constexpr uint32_t kKeyBack = 229;
inline constexpr uint32_t kKeyMenu = 235;
inline constexpr uint32_t kKeyMenuAlt = 244;
inline constexpr uint32_t kCommandFocusActivate = 181;
inline constexpr uint32_t kCommandSoftkeyBase = 145;

// Timer function indexes.
inline constexpr uint32_t kTimerWait = 4;
inline constexpr uint32_t kTimerScroll = 5;
inline constexpr uint32_t kTimerPeriodic = 6;
inline constexpr uint32_t kTimerMarquee = 7;
inline constexpr uint32_t kTimerMarquee2 = 8;
inline constexpr uint32_t kTimerSoftFeed = 10;
inline constexpr uint32_t kTimerGate = 11;
inline constexpr uint32_t kWaitStepMs = 500;
inline constexpr uint32_t kSoftFeedMs = 200;
inline constexpr uint32_t kGateMs = 200;
inline constexpr uint32_t kPeriodicMs = 1000;

// Scroll and cycle-time defaults.
inline constexpr uint16_t kMedSmthScrlT = 200;
inline constexpr uint16_t kSmthScrlDist = 6;
inline constexpr uint16_t kDefaultCycleTime = 1500;

// What the navigation layer hands to UIShowWindows: an array of these in
// a handle.
struct UIWindowDescriptor {
  KitMID content;  // the interaction
  uint32_t type;
  KitMID deck;
  uint32_t value;  // the card shown
  KitMID taskList;
  KitMID second;
  KitMID fragment;
  int32_t scroll;
  uint32_t flags;
};

struct UIWindow {
  uint32_t id;
  uint32_t kind;
  KitMID document;
  KitMID second;
  uint32_t deckContext;  // the current element of the locked document
  uint32_t value;
  KitMID taskList;
  uint16_t contextFlags;
  int16_t navZ;
  UIView view;
  uint8_t relayout;
  uint8_t refresh;
  uint8_t layoutFailed;
  uint8_t spare;
  KitMID content;
  uint16_t placement;
  uint16_t spare2;
  uint32_t showArgument;
  KitMID fragment;
};

struct UIContext {
  KitMID offscreen;
  uint32_t waiting;
  int32_t waitReason;
  uint8_t showBusy;
  uint8_t layoutRequest;
  uint8_t menuItemState;
  uint8_t screenCheck;
  uint32_t gateTimer;
  uint32_t softFeedTimer;
  uint32_t waitTimer;
  uint32_t scrollTimer;
  uint32_t periodicTimer;
  UIWindow windows[kMaxWindows];
  uint16_t numWindows;
  uint16_t navCount;
  uint32_t nextWindowId;
  KitMID layoutContent;
  uint8_t symbolTableOpen;
  uint8_t browserMenuOpen;
  uint8_t menuRebuild;
  uint8_t imageRelease;
  uint32_t symbolMode;
  UIView browserMenuView;
  uint32_t nesting;
  uint32_t cycleTime;
  uint8_t drawLock;
  uint8_t softPressed;  // 1 or 2: the soft key drawn pressed
  int16_t scrollPixels;
  int32_t focusValue;
};

// The context while the kit runs (null before UIInit and after UIStop).
UIContext* UIGetContext();

// Life cycle.
void UIInit();
void UIStart();
void UIStop();

// The nesting bracket.
void UIEnterWM();
void UILeaveWM();

// Windows.
void UIShowWindows(HZN32MID descriptors, int count, uint32_t show);
void UIRedrawWindows(UIView* view, int32_t x, int32_t y, int32_t selection, int mode);
void UIRedrawAll();
UIWindow* UIGetTopWindow();
UIView* UIGetTopWindowView();
UIView* UIGetWindowViewFor(HZN32MID content);
UIView* UIGetBottomView();
HZN32MID UIGetTopContent();
HZN32MID UIGetLayoutContent();
int UIIsContentShown(HZN32MID content);
int UIAnyChildContentShown();
// The offscreen buffer with one use for the caller (kNoMID none).
HZN32MID UIGetOffscreenBuffer();
// The symbol table's mode: the symbol grid ("Sym") or the address list
// ("WWW").
inline constexpr uint32_t kSymbolModeSymbols = 0x20;
inline constexpr uint32_t kSymbolModeAddress = 0x8000;
uint32_t UIGetSymbolMode();
void UIRelayoutTop(HZN32MID content);
int UIWindowIsOverlay(int index);
void UIRefreshContent(HZN32MID content);
void UIRedisplayContent(HZN32MID content);
void UIInvalidateContent(HZN32MID content, int relayout, int refresh, int relayout2);
void UIProcessPending();
uint16_t UIGetContextFlags();
int UISetTopWindowFlags(uint16_t bits);
int UISetContextHigh(uint16_t bits);
int UIClearContext(int value);
void UICheckScreen();
void UIRequestScreenCheck();
int UIGetShowBusy();
void UISetShowBusy();
int UIGetLayoutRequest();
void UISetLayoutRequest();
void UIEnableImageRelease();
void UIDisableImageRelease();
void UISetDrawLock();
void UIClearDrawLock();
int UIReleaseImages(uint32_t bytes);
int32_t UIGetFocusValue();
void UISetFocusValue(int32_t value);
int16_t UIGetScrollPixels();
void UISetScrollPixels(int16_t pixels);
void UIPostRedraw();
// Internal stack operations (inside the bracket).
uint32_t UIOpenWindowTop();
uint32_t UIOpenWindowBottom();
void UICloseWindow(uint32_t id);
void UICloseOverlay(int index);
int UICloseOverlays();
// The size of a popup on the browser area.
void UIPopupSize(int16_t* width, int16_t* height);

// Soft keys.
void UIBuildSoftkeyList(HZN32MID deck, const uint32_t* elements, int count, UISoftkeyEntry* list, int style);
void UIFreeSoftkeyList(UISoftkeyEntry* list);
int UICountShownSoftkeys(UISoftkeyEntry* list, UIView* view, HZN32MID deck, uint8_t shown[kSoftkeyEntries]);
void UIUpdateSoftkeys(UISoftkeyEntry* list, UIView* view, HZN32MID deck, const uint32_t* event,
                      int notSymbolTable);
void UIUpdateTopSoftkeys(const uint32_t* event);

// Overlays.
void UIOpenSoftkeyMenu();
void UIOpenBrowserMenu(uint16_t placement);
// The mode list of the focused field; 1 when it took the key.
int UIOpenModeList();
void UIOpenSymbolTable();
// Applies a mode choice to the focused field of the top window.
int UIEntrySelectMode(const char* name);
void UICloseTopOverlay(int refresh);
int UIOverlayKey(int32_t key, UIView* view);

// Events and commands.
int UIHandleEvent(uint16_t eventClass, uint32_t code);
int UIEventNotHandled(uint16_t eventClass, uint32_t code);
int UIQueryCommand(int code);

// Timers, the wait indication, scrolling and key timing.
void UIStartWait(int32_t reason);
void UIEndWait(int updateSoftkeys);
void UIResumeWait();
void UIWaitTick(uint32_t user);
int UISoftFeedStart(uint16_t eventClass, int32_t code);
int UISoftFeedActive();
void UISoftFeedEnd();
void UIGateStart();
void UIGateEnd();
int UIStartAnimationTimer(uint32_t* id, uint32_t index, uint32_t user);
void UIScrollStart();
void UIScrollTick();
void UIScrollStop();
int UIScrollActive();
void UIPeriodicStart();
void UIPeriodicTick();
void UIPeriodicStop();
void UIMarqueeStep(uint32_t user);
void UIMarqueeStep2(uint32_t user);
uint16_t UIGetScrollSetting(int time);
void UISetCycleTime(uint16_t ms);
uint16_t UIGetCycleTime();
void UISetupCycleTimes();
void UIStopTopTimers();
// The request manager's feedback table: 10 slots.
using UIFeedbackFn = int (*)();
extern const UIFeedbackFn uiFeedbackFunctions[10];


// Puts the window manager's entries in the kit's neighbour table and its
// timer callbacks in the timer function table; WAP control calls it
// before the kit starts.
void WindowManagerInstall();

// The appearance list of the MMI (three lines with a highlight, a
// call-appearance view and a feature-button view), queries over the
// records, following a ringing appearance, and the status indicators with
// their priority list. Over the records and state alone.
#pragma once

#include "handset_app/callmgr/callmgr_state.h"

// Sub states of an appearance.
enum CaFbSubState : int32_t { subNorm = 0, subTrsf = 1, subConf = 2, subDial = 3, subInConf = 4 };

inline constexpr int kListLines = 3;
inline constexpr int kIndicatorOffHook = 12;
inline constexpr int kIndicatorUnnamed = 40;
inline constexpr int kIndicatorFeature = 38;
inline constexpr int kIndicatorFeature335 = 37;
inline constexpr int kIndicatorMissed = 39;
// The indicator priority list: only the first one on is shown.
inline constexpr int kIndicatorList[] = {25, kIndicatorOffHook, kIndicatorUnnamed, kIndicatorFeature,
                                         kIndicatorFeature335, kIndicatorMissed};
inline constexpr int kIndicatorListSize = sizeof kIndicatorList / sizeof kIndicatorList[0];

// The view flag (0 call appearances, 1 feature buttons), the current
// view's top index and highlighted line.
void CallMgr_GetScrollPos(int* view, int* top, int* line);
void CallMgr_ScrollDown();
void CallMgr_ScrollUp();
void CallMgr_ToggleFbView();
int CallMgr_IsFbView();
void CallMgr_SetFbView(int flag);
// The entries of a view: records 0 to 23 with the call-appearance flag,
// or the configured feature buttons.
int CallMgr_ViewCount(int view);
// Record of entry n of the view; the last entry's when there are fewer,
// 0 when none, 48 in unnamed registration.
int CallMgr_GetNthAppearance(int view, int n);
void CallMgr_SetCaCount(int count);
int CaFb_FindIdleCa();
int CaFb_FindActiveCa();
int CallMgr_IsConfiguredFb(int index);
int CallMgr_IsNonPrimary(int index);
// What the other appearances do, for the call screen's header: 0 none, 1
// or 2 a transfer or conference in progress, 3 another busy call; -1 in
// unnamed registration when record 48 is busy.
int CallMgr_OthersCallState(int index);
// Moves the call-appearance view's highlight onto the record.
void CallMgr_AutoScroll(int index);
// The same for a ringing appearance, unless switched off (block 0x2301,
// bytes 10-11) or another appearance rings or is soft-held.
void CallMgr_HighlightOnRinging(int index);
// An indicator on or off under the priority list; the outlet shows and
// hides.
void CallMgr_SetIndicator(int indicator, int on);

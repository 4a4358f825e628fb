// Tasks and actions on an interaction: every navigation becomes a
// navigation state and a kit action handed to the interaction's go.
#pragma once

#include <cstdint>

#include "handset_app/browser/builtin/service_table.h"
#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/core/wml/activation.h"
#include "handset_app/browser/core/wml/go.h"

inline constexpr int32_t kActionFile = 25104;

enum ActionType : int {
  kActionPrev = 1,
  kActionPrevReturn = 2,
  kActionRefreshCard = 3,
  kActionNoop = 4,
  kActionRefresh = 5,
  kActionGo = 6,
  kActionGoNoCache = 7,
  kActionSpawn = 8,
  kActionExit = 9,
  kActionThrow = 10,
  kActionReplace = 11,
  kActionForm = 12,
  kActionHome = 13,
  kActionEnd = 14,
  kActionExecute = 15,
  kActionBackArrival = 16,
  kActionExitArrival = 17,
  kActionScriptGo = 18,
  kActionRedisplayEntry = 19,
  kActionGoUrl = 20,
  kActionEmpty = 22,
  kActionGoWithUrlVar = 23,
  kActionReload = 24,
  kActionReloadOrigin = 25,
  kActionRedisplay = 26,
  kActionTaskHook = 27,
  kActionReenterRoot = 28,
  kActionReenterChild = 29,
  kActionImageLimit = 30,
  kActionOnExitTask = 31,
  kActionOnThrowTask = 32,
  kActionBackWithin = 33,
};
inline constexpr int kActionOnHome = 36;
inline constexpr int kActionOnEnd = 37;
inline constexpr int kMessageRepost = 0x6800;
inline constexpr uint16_t kClassImageLimitNotice = 115;
inline constexpr uint32_t kCodeImageLimitNotice = 8965;
inline constexpr uint16_t kClassFormError = 122;
inline constexpr uint32_t kCodeFormError = 7724;

// 0 on success.
int ActionPerform(HZN32MID iMID, int type, HZN32MID task, HZN32MID setVars, uint32_t extra);
int ActionPerformSimple(HZN32MID iMID, int type, uint32_t extra);
// A go whose request carries a body (type 6 or 8).
int ActionPerformPost(HZN32MID iMID, int type, HZN32MID url, HZN32MID body, HZN32MID headers, int multipart);
// 1 when the prev was taken here (the caller stops).
int PrevFallback(HZN32MID iMID, int type);
// Performs a task element of the interaction's deck.
int TaskRun(HZN32MID iMID, uint32_t element);
// The common end: the repost prompt, else the interaction's go. Takes the
// state's and the action's uses.
int TaskPerform(HZN32MID iMID, WMLNavState* state, HZN32MID action);
int GoHome(HZN32MID iMID);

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
// Performs a task element with the page's form fields (see FormBuildBody);
// a form's fields go as the body of a post, else as the query.
int FormTaskRun(HZN32MID iMID, uint32_t element, HZN32MID pageFields, HZN32MID fieldKinds);
// The common end: the repost prompt, else the interaction's go. Takes the
// state's and the action's uses.
int TaskPerform(HZN32MID iMID, WMLNavState* state, HZN32MID action);
int GoHome(HZN32MID iMID);

// A go to a document at hand (its part and request get uses of their own;
// `fragment` and `vars` too): entry kind 1 a new history entry, 255 a move
// back, 0 none; `stackChange` the context-stack change (0 or negative).
// The go arrives as onenterforward with the status 200. 0 on success.
int NavGo(HZN32MID iMID, int entryKind, int stackChange, const KitDocInfo* document, const KitRequestDesc* request,
          HZN32MID fragment, HZN32MID vars);
// End the pending go: it is finished, the page group ends and the
// interaction shows its current document again; the failed form then
// shows the error page of `message`. Without a pending go nothing is done
// (reported).
void NavGoComplete(HZN32MID iMID);
void NavGoFailed(HZN32MID iMID, int message);
// The pending go scrolls to `fragment` (its use taken) when it makes a new
// history entry; otherwise the fragment is released.
void NavGoSetFragment(HZN32MID iMID, HZN32MID fragment);

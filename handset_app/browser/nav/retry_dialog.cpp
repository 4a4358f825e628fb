/*
 * Manages one dialog child that shows a built-in page while an action waits for the user's answer.
 * Opening records the action and the child together, and the action counts as waiting only while
 * that same child is still in place. The handles kept here hold no uses of their own.
 */
#include "handset_app/browser/nav/retry_dialog.h"

#include <string>

#include "handset_app/browser/core/base/browser_globals.h"
#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/util/text.h"
#include "handset_app/browser/core/util/var_list.h"
#include "handset_app/browser/core/wml/interaction.h"
#include "handset_app/browser/nav/actions.h"

namespace {

constexpr int kDialogChild = 5;

HZN32MID gWaiting = kNoMID;
HZN32MID gDialog = kNoMID;
HZN32MID gPageVars = kNoMID;

}  // namespace

int RetryDialogOpen(HZN32MID action, const char* url, const char* card, HZN32MID vars) {
  if (url == nullptr) return 0;
  // A dialog shown before goes with its child.
  HZN32MID child = ChildCreate(kDialogChild, kNoMID);
  if (child == kNoMID) return 0;
  std::string target = url;
  if (card != nullptr && *card != '\0') target += std::string("#") + card;
  HZN32MID mid = HandleFromString(target.c_str());
  // Without an address the new child would stay empty, so it is closed again.
  if (mid == kNoMID) {
    InteractionSetChild(kDialogChild, kNoMID, 1);
    return 0;
  }
  // Recorded before the page is asked for, so that code run by the request finds the waiting
  // action, and a failure can close the child through RetryDialogClose.
  gWaiting = action;
  gDialog = child;
  const int failed = ActionPerform(child, kActionSpawn, mid, vars, kActionFromUser);
  HZN32MemDecUseCount(mid);
  if (failed != 0) {
    RetryDialogClose();
    return 0;
  }
  return 1;
}

HZN32MID RetryDialogWaiting() {
  // A dialog that was closed or replaced elsewhere no longer matches, so its action is not
  // reported.
  if (gWaiting == kNoMID || gDialog == kNoMID || InteractionGetChild(kDialogChild) != gDialog) return kNoMID;
  return gWaiting;
}

void RetryDialogForget() { gWaiting = kNoMID; }

void RetryDialogClose() {
  // Decided before the handles are cleared, because the test needs gDialog. A newer dialog from
  // other code is left open.
  const bool open = gDialog != kNoMID && InteractionGetChild(kDialogChild) == gDialog;
  gWaiting = kNoMID;
  gDialog = kNoMID;
  if (open) InteractionSetChild(kDialogChild, kNoMID, 1);
}

void RetryDialogSetPageVars(HZN32MID vars) { gPageVars = vars; }

const char* RetryDialogPageVar(const char* name) {
  if (gPageVars == kNoMID || name == nullptr) return "";
  const char* value = VarListGetValue(gPageVars, name);
  return value != nullptr ? value : "";
}

void RetryDialogGoInRoot(const char* url) {
  HZN32MID root = InteractionGetRoot();
  if (root == kNoMID || url == nullptr) return;
  HZN32MID mid = HandleFromString(url);
  if (mid == kNoMID) return;
  ActionPerform(root, kActionGo, mid, kNoMID, kActionFromUser);
  HZN32MemDecUseCount(mid);
}

uint8_t RetryDialogCurrentGroup() { return browser_globals_ptr != nullptr ? browser_globals_ptr->pageGroup : 0; }

#include "handset_app/WAP/wctr/retry_page_entries.h"

#include <string>

#include "handset_app/browser/core/api/browser_api.h"
#include "handset_app/browser/core/util/var_list.h"
#include "handset_app/browser/core/navbase/events.h"
#include "handset_app/browser/nav/retry_dialog.h"
#include "handset_app/browser/net/request_manager.h"
#include "handset_app/browser/net/retry_pages.h"
#include "handset_app/browser/script/expr.h"

namespace {

// The page's use of the action it waits with, taken when it opens and given
// back when the page lets the action go.
HZN32MID gHeld = kNoMID;

void Hold(HZN32MID action) {
  if (action != kNoMID) reqman::ActionIncUseCount(action);
  if (gHeld != kNoMID) reqman::ActionDecUseCount(gHeld);
  gHeld = action;
}

// Runs a page operator with the page's variables at hand; the dialog
// closes once the request manager has its answer.
int RunOperator(const ExprContext* context, int32_t answer, int (*op)(const char*)) {
  RetryDialogSetPageVars(context != nullptr ? context->variables : kNoMID);
  const int result = op(std::to_string(answer).c_str());
  RetryDialogSetPageVars(kNoMID);
  if (result == 0) RetryDialogClose();
  return RetryOperatorAnswer(result);
}

}  // namespace

int RetryOperatorAnswer(int result) { return result == 0 ? 1 : 0; }

void RetryPageEntriesInstall() {
  reqman::RetryPageNeighbours n;
  n.OpenBuiltinPage = [](HZN32MID action, const char* url, uint16_t, const char* card, const reqman::PageVars& vars) {
    HZN32MID list = VarListNew();
    if (list == kNoMID) return 0;
    for (const auto& [name, value] : vars) {
      HZN32MID set = VarListSetValue(list, name.c_str(), value.c_str());
      if (set != kNoMID) list = set;
    }
    const int opened = RetryDialogOpen(action, url, card, list);
    HZN32MemDecUseCount(list);
    if (opened != 0) Hold(action);
    return opened;
  };
  n.EndPageGroup = [] { BrowserEndPageGroup(0); };
  n.GoToUrl = [](const char* url) { EventPostGoUrl(url); };
  n.WaitingAction = RetryDialogWaiting;
  n.PageVar = [](const char* name) { return std::string(RetryDialogPageVar(name)); };
  n.Unbind = [](HZN32MID) {
    RetryDialogForget();
    Hold(kNoMID);
  };
  n.GoInCurrent = [](const char* url) {
    RetryDialogClose();
    RetryDialogGoInRoot(url);
    Hold(kNoMID);
  };
  n.ClearPendingPrev = [] {
    RetryDialogForget();
    Hold(kNoMID);
  };
  n.CurrentGroup = RetryDialogCurrentGroup;
  reqman::RetryPagesInstallNeighbours(n);
  ExprDialogOps ops = ExprGetDialogOps();
  ops.RequestRetry = [](const ExprContext* c, int32_t answer) { return RunOperator(c, answer, reqman::ReqManOpRetry); };
  ops.RequestCancel = [](const ExprContext* c, int32_t answer) { return RunOperator(c, answer, reqman::ReqManOpCancel); };
  ExprInstallDialogOps(ops);
}

/*
 * Fills this layer's entries in the shared neighbour table, so that other layers reach the script
 * code through function pointers. Functions whose signatures fit are set directly; the rest go
 * through small lambdas that adapt the arguments. The new entries take effect together, at the
 * final install call.
 */
#include "handset_app/browser/script/install.h"

#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/script/access.h"
#include "handset_app/browser/script/deck_readers.h"
#include "handset_app/browser/script/events.h"
#include "handset_app/browser/script/expr.h"

void BrowserScriptInstall() {
  // Starting from a copy of the current table keeps the entries that other installers, such as
  // ScriptInstall, have set.
  BrowserNeighbours n = browser_Neighbours();
  n.EventTableBuild = EventTableBuild;
  n.EventPerform = EventPerform;
  n.InteractionRunElementTask = EventOnExitThrow;
  n.WmlFindCatch = WmlFindCatch;
  n.DeckCatchClearsVars = WmlTaskHasReset;
  // The table passes a plain int: nonzero asks for receive values, zero for send values.
  n.WmlTaskGetValueList = [](HZN32MID deck, uint32_t element, int receive) {
    return WmlTaskGetValueList(deck, element, receive != 0 ? WmlValueKind::kReceive : WmlValueKind::kSend);
  };
  n.WmlDeckMetaFlag = WmlDeckMetaFlag;
  // A response's effect element: its store and clear children, on a
  // trusted page.
  n.DeckApplyEffect = [](HZN32MID iMID, HZN32MID deck, uint32_t effect, HZN32MID) {
    WmlRunStoreElements(iMID, deck, effect);
  };
  n.AccessUrlAllowed = [](const char* referer, const char* domain, const char* path) {
    return AccessCheck(referer, nullptr, domain, path);
  };
  // The built-in pages' attribute processor evaluates against the page's
  // variables.
  n.ExprEvaluate = [](HZN32MID variables, HZN32MID text) {
    // Only the variables are given; the other two context members stay kNoMID.
    const ExprContext context{kNoMID, variables, kNoMID};
    return ExprEvaluate(&context, text);
  };
  n.ExprVectorCount = [](HZN32MID variables, HZN32MID text) {
    const ExprContext context{kNoMID, variables, kNoMID};
    return static_cast<int>(ExprVectorCount(&context, text));
  };
  n.ExprVectorElement = [](HZN32MID variables, HZN32MID text, int index) {
    const ExprContext context{kNoMID, variables, kNoMID};
    return ExprVectorElement(&context, text, index);
  };
  browser_InstallNeighbours(n);
}

#include "handset_app/browser/script/install.h"

#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/script/deck_readers.h"
#include "handset_app/browser/script/events.h"

void BrowserScriptInstall() {
  BrowserNeighbours n = browser_Neighbours();
  n.EventTableBuild = EventTableBuild;
  n.EventPerform = EventPerform;
  n.InteractionRunElementTask = EventOnExitThrow;
  n.WmlFindCatch = WmlFindCatch;
  n.DeckCatchClearsVars = WmlTaskHasReset;
  n.WmlTaskGetValueList = [](HZN32MID deck, uint32_t element, int receive) {
    return WmlTaskGetValueList(deck, element, receive != 0 ? WmlValueKind::kReceive : WmlValueKind::kSend);
  };
  n.WmlDeckMetaFlag = WmlDeckMetaFlag;
  browser_InstallNeighbours(n);
}

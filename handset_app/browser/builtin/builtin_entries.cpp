#include "handset_app/browser/builtin/builtin_entries.h"

#include "handset_app/browser/builtin/alert_list.h"
#include "handset_app/browser/builtin/handlers.h"
#include "handset_app/browser/builtin/history_list.h"
#include "handset_app/browser/builtin/wax.h"
#include "handset_app/browser/core/base/neighbours.h"

void BuiltinInstallKitEntries() {
  BrowserNeighbours n = browser_Neighbours();
  n.HistoryAddVisit = HistoryAddVisit;
  n.GlobalHistoryDropOne = HistoryRemoveOldestIfIdle;
  n.HistoryListClearAll = HistoryClearAll;
  // At the start, on a new heap: the history table loaded, no list window.
  n.BuiltinInit = [] {
    HistoryWindowForget();
    HistoryListInit();
  };
  n.NavSecurityPromptOn = NavSecurityPromptOn;
  n.AlertCountForApi = AlertCountForApi;
  n.AlertGetInfo = [](int index, void* info) { return AlertGetInfo(index, static_cast<AlertInfo*>(info)); };
  n.AlertDeleteByIndex = AlertDeleteByIndex;
  n.AlertPopupsEnabled = AlertPopupsEnabled;
  n.WaxConvertDeck = WaxConvertDeck;
  browser_InstallNeighbours(n);
}

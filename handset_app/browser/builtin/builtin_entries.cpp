#include "handset_app/browser/builtin/builtin_entries.h"

#include "handset_app/browser/builtin/alert_list.h"
#include "handset_app/browser/builtin/handlers.h"
#include "handset_app/browser/builtin/history_list.h"
#include "handset_app/browser/builtin/wax.h"
#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/errors.h"

#include <cstring>

namespace {

constexpr int32_t kVersionFile = 25111;
char gVersion[40];

}  // namespace

const char* BrowserVersionText() {
  size_t length = std::strlen(ClientVersion);
  if (length + 7 >= sizeof gVersion) {
    BrowserAssertFailed(kVersionFile, __LINE__, "strlen(ClientVersion)+7 < 40");
    length = sizeof gVersion - 8;
  }
  std::memcpy(gVersion, ClientVersion, length);
  gVersion[length] = '\0';
  return gVersion;
}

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
  n.ClientVersionText = BrowserVersionText;
  browser_InstallNeighbours(n);
}

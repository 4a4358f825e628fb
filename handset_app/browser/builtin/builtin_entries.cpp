/*
 * Supplies this layer's functions to the browser kit through its neighbour table, and builds the
 * page title and version texts that go with them. BuiltinInstallKitEntries fills a local copy of
 * the table and hands it back; the kit then calls in through those pointers. Titles pass from
 * PageTitle, which searches the deck, through PageTitleText, which measures or copies, to
 * PageTitleMID, which makes a handle.
 */
#include "handset_app/browser/builtin/builtin_entries.h"

#include "handset_app/browser/builtin/alert_list.h"
#include "handset_app/browser/builtin/handlers.h"
#include "handset_app/browser/builtin/history_list.h"
#include "handset_app/browser/builtin/wax.h"
#include "handset_app/browser/builtin/wtai.h"
#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/deck/wml_deck.h"
#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/util/text.h"

#include <cstring>
#include <string>

namespace {

constexpr int32_t kVersionFile = 25111;
char gVersion[40];

}  // namespace

namespace {

constexpr size_t kTitleLimit = 256;

std::string PageTitle(HZN32MID deck, uint32_t element) {
  WmlDeck d;
  if (deck == kNoMID || !d.Open(deck)) return std::string();
  WbxmlPos card = element != 0 ? element : d.FirstCard();
  std::string title;
  // An empty title attribute counts as none, so the search goes on to the title elements and then
  // the paragraph.
  if (card != kWbxmlNoElement && d.Attribute(card, "title", &title) && !title.empty()) return title;
  WbxmlPos element2 = d.Child(d.Root(), "title");
  if (element2 == kWbxmlNoElement) element2 = d.Child(d.Child(d.Root(), "head"), "title");
  if (element2 != kWbxmlNoElement) {
    title = d.Text(element2, {});
    if (!title.empty()) return title;
  }
  WbxmlPos paragraph = card != kWbxmlNoElement ? d.Child(card, "p") : kWbxmlNoElement;
  if (paragraph == kWbxmlNoElement) return std::string();
  return d.LeadingText(paragraph, {"select", "input", "br"});
}

}  // namespace

size_t PageTitleText(HZN32MID deck, uint32_t element, char* buffer, size_t capacity) {
  const std::string title = PageTitle(deck, element);
  if (title.empty()) return 0;
  if (buffer != nullptr && capacity > 0) {
    // A title of 12 characters with capacity 10 is cut to 9 and a NUL, yet the call returns 13, so
    // the caller can tell that it was cut.
    const size_t n = title.size() < capacity ? title.size() : capacity - 1;
    std::memcpy(buffer, title.data(), n);
    buffer[n] = '\0';
  }
  return title.size() + 1;
}

HZN32MID PageTitleMID(HZN32MID deck, uint32_t element, int limit) {
  const size_t length = PageTitleText(deck, element, nullptr, 0);
  // A title of 255 characters measures 256 and just fits the buffer with its NUL; one of 256
  // yields kNoMID rather than a cut title.
  if (length < 2 || length > kTitleLimit) return kNoMID;
  char text[kTitleLimit];
  PageTitleText(deck, element, text, sizeof text);
  const size_t n = std::strlen(text);
  for (size_t k = 0; k < n && static_cast<long>(k) < limit; ++k) {
    if (text[k] == '\r' || text[k] == '\n') text[k] = ' ';
  }
  return HandleFromString(text);
}

const char* BrowserVersionText() {
  size_t length = std::strlen(ClientVersion);
  // A version of 32 characters passes (32 + 7 = 39); a longer one is reported and cut to 32.
  if (length + 7 >= sizeof gVersion) {
    BrowserAssertFailed(kVersionFile, __LINE__, "strlen(ClientVersion)+7 < 40");
    length = sizeof gVersion - 8;
  }
  std::memcpy(gVersion, ClientVersion, length);
  gVersion[length] = '\0';
  return gVersion;
}

void BuiltinInstallKitEntries() {
  // Starting from the current table keeps the entries that are not set here.
  BrowserNeighbours n = browser_Neighbours();
  n.HistoryAddVisit = HistoryAddVisit;
  // The idle form returns 0 inside the history's critical section, so a drop request cannot unlink
  // an entry halfway through an insert.
  n.GlobalHistoryDropOne = HistoryRemoveOldestIfIdle;
  n.HistoryListClearAll = HistoryClearAll;
  // At the start, on a new heap: the history table loaded, no list window,
  // the preferences not yet stored given their defaults.
  n.BuiltinInit = [] {
    HistoryWindowForget();
    HistoryListInit();
    BrowserPrefsDefaults();
  };
  n.NavSecurityPromptOn = NavSecurityPromptOn;
  n.AlertCountForApi = AlertCountForApi;
  n.AlertGetInfo = [](int index, void* info) { return AlertGetInfo(index, static_cast<AlertInfo*>(info)); };
  n.AlertDeleteByIndex = AlertDeleteByIndex;
  // The inbox is read again from its persistent buffer on the next heap;
  // the pop-up starts hidden.
  n.AlertListInit = AlertNotifyReset;
  n.AlertListStop = AlertListReset;
  n.AlertPopupsEnabled = AlertPopupsEnabled;
  n.WaxConvertDeck = WaxConvertDeck;
  n.ClientVersionText = BrowserVersionText;
  n.PageTitleMID = PageTitleMID;
  n.WTAICall = [](int kind, const char* tail, HZN32MID vars) -> int {
    switch (kind) {
      case 0: return WTAIMakeCall(tail, vars);
      case 1: return WTAISendDTMF(tail, vars);
      case 2: return WTAIAddPBEntry(tail, vars);
      default: return -1;
    }
  };
  browser_InstallNeighbours(n);
}

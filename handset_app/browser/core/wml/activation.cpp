#include "handset_app/browser/core/wml/activation.h"

#include <strings.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/util/text.h"
#include "handset_app/browser/core/util/var_list.h"
#include "handset_app/browser/core/wml/history.h"
#include "handset_app/browser/core/wml/interaction.h"
#include "platform/browserkit/url_resolve.h"

namespace {

constexpr int kEventSlotLeft = 36;
constexpr int kEventSlotRight = 37;
constexpr uint16_t kEntryHasLeftEvent = 0x04;
constexpr uint16_t kEntryHasRightEvent = 0x08;
constexpr uint16_t kEntryContextMark = 0x10;

bool ShowsPage(HZN32MID iMID) { return (WI(iMID)->activation.flags & kActivationCurrent) != 0; }

void RequestAddUse(const KitRequestDesc& r) {
  HZN32MemIncUseCount(r.url.get());
  HZN32MemIncUseCount(r.postData.get());
  HZN32MemIncUseCount(r.headers.get());
}

bool SameText(HZN32MID a, HZN32MID b) {
  if (a == kNoMID || b == kNoMID) return a == b;
  std::string x = HandleText(a);
  std::string y = HandleText(b);
  return x.size() == y.size() && strncasecmp(x.c_str(), y.c_str(), x.size()) == 0;
}

bool SameBytes(HZN32MID a, HZN32MID b) {
  if (a == kNoMID || b == kNoMID) return a == b;
  uint32_t size = HZN32GetMIDSize(a);
  return size == HZN32GetMIDSize(b) && std::memcmp(HZN32GetMIDData(a), HZN32GetMIDData(b), size) == 0;
}

// The document of a new entry: the state's, else the empty document.
KitDocInfo EntryDocument(const WMLNavState* state) {
  const BrowserNeighbours& n = browser_Neighbours();
  KitDocInfo doc{};
  if (state != nullptr) doc = state->doc;
  n.DocInfoAddUse(&doc);
  if (!doc.entity) {
    int32_t length = 0;
    const void* bytes = browser_DevOps().DevGetResource(kResourceEmptyDocument, &length);
    HZN32MID empty = HZN32AllocMID(length > 0 ? static_cast<uint32_t>(length) : 1, 0);
    if (empty != kNoMID) {
      if (bytes != nullptr && length > 0) {
        std::memcpy(HZN32GetMIDData(empty), bytes, static_cast<size_t>(length));
      } else {
        *static_cast<char*>(HZN32GetMIDData(empty)) = '\0';
      }
    }
    doc.entity.set(empty);
  }
  if (!doc.kids) doc.kids.set(n.ActionSetNew());
  return doc;
}

// Updates the current process entry from the state: its document (when
// the state has one) and the fragment (when given).
void UpdateEntry(HZN32MID iMID, const WMLHistoryStep* step, const WMLNavState* state) {
  if (state != nullptr && state->doc.entity) {
    KitDocInfo doc = state->doc;
    browser_Neighbours().DocInfoAddUse(&doc);
    HistorySetEntryDocInfo(iMID, &doc);
  }
  if (step->fragment) HistorySetEntryFragment(iMID, HZN32MemIncUseCount(step->fragment.get()));
}

std::string CurrentEntryUrl(HZN32MID iMID, bool* present) {
  const WMLActivation* a = HistoryCurrentProcessActivation(iMID);
  *present = a != nullptr && a->request.url;
  return *present ? HandleText(a->request.url.get()) : std::string();
}

// Begins a page group when the entry's URL differs from `before`.
void GroupOnUrlChange(HZN32MID iMID, bool hadBefore, const std::string& before) {
  bool present = false;
  std::string after = CurrentEntryUrl(iMID, &present);
  if (!hadBefore || !present || after != before) browser_Neighbours().PageGroupBegin();
}

bool HasPrefix(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// Selects the card: by fragment, else the first; a deck without cards
// shows its root element.
void SelectCard(HZN32MID iMID) {
  const BrowserNeighbours& n = browser_Neighbours();
  HZN32MID deck = WI(iMID)->activation.currentDocumentMID.get();
  HZN32MID fragment = WI(iMID)->activation.fragment.get();
  uint32_t first = n.DeckFirstCard(deck);
  uint8_t flags = WI(iMID)->activation.flags;
  uint8_t flags2 = WI(iMID)->activation.flags2;
  uint32_t card = 0;
  uint32_t kind = 0;
  if (first == 0) {
    card = n.DeckRootElement(deck);
    flags |= kActivationNoCards;
    if (fragment != kNoMID) flags2 |= kActivationFragmentNotFound;
  } else {
    card = first;
    if (fragment != kNoMID) {
      std::string wanted = HandleText(fragment);
      uint32_t found = 0;
      for (uint32_t c = first; c != 0 && found == 0; c = n.DeckNextCard(deck, c)) {
        HZN32MID id = n.DeckAttributeText(deck, c, "id");
        if (id != kNoMID && HandleText(id) == wanted) found = c;
        HZN32MemDecUseCount(id);
      }
      if (found != 0) {
        card = found;
      } else {
        flags2 |= kActivationFragmentNotFound;
      }
    } else {
      HZN32MID id = n.DeckAttributeText(deck, card, "id");
      WI(iMID)->activation.fragment.set(id);
    }
    if (card == first) flags2 |= kActivationFirstCard;
    HZN32MID windowMID = n.DeckAttributeText(deck, card, "window");
    std::string window = HandleText(windowMID);
    HZN32MemDecUseCount(windowMID);
    kind = window == "dialog" ? 1u : window == "menu" ? 2u : 3u;
  }
  InteractionActivation& a = WI(iMID)->activation;
  a.card = card;
  a.windowKind = kind;
  a.flags = flags;
  a.flags2 = flags2;
}

// The base URL: the head's base href resolved against the effective URL.
void SetBaseUrl(HZN32MID iMID) {
  HZN32MID href = browser_Neighbours().DeckBaseHref(WI(iMID)->activation.currentDocumentMID.get());
  if (href == kNoMID) return;
  std::string reference = HandleText(href);
  HZN32MemDecUseCount(href);
  std::string base = HandleText(InteractionGetEffectiveUrlMID(iMID));
  std::vector<char> out(base.size() + reference.size() + 64);
  long length = UrlResolve(base.c_str(), reference.c_str(), out.data(), out.size());
  if (length < 0 || static_cast<size_t>(length) >= out.size()) return;
  HZN32MID url = MemNewStringMID(out.data());
  HZN32MID old = WI(iMID)->activation.baseUrl.get();
  WI(iMID)->activation.baseUrl.set(url);
  HZN32MemDecUseCount(old);
}

// The title of the current card (a real title), else the device text.
void RecordTitle(HZN32MID iMID) {
  HZN32MID deck = WI(iMID)->activation.currentDocumentMID.get();
  HZN32MID title = browser_Neighbours().DeckGetTitleMID(deck, WI(iMID)->activation.card, kTitleMaxChars);
  if (title != kNoMID && (HZN32GetMIDSize(title) < 2 || HZN32GetMIDSize(title) > 256)) {
    HZN32MemDecUseCount(title);
    title = kNoMID;
  }
  int real = title != kNoMID ? 1 : 0;
  if (title == kNoMID) {
    int32_t length = 0;
    const void* bytes = browser_DevOps().DevGetResource(kResourceUntitled, &length);
    std::string text = bytes != nullptr && length > 0
                           ? std::string(static_cast<const char*>(bytes), strnlen(static_cast<const char*>(bytes),
                                                                                  static_cast<size_t>(length)))
                           : std::string();
    title = MemNewStringMID(text.c_str());
  }
  HistorySetEntryTitle(iMID, title, real);
}

}  // namespace

HZN32MID InteractionGetUrlMID(HZN32MID iMID) {
  return iMID != kNoMID ? WI(iMID)->activation.request.url.get() : kNoMID;
}

HZN32MID InteractionGetEffectiveUrlMID(HZN32MID iMID) {
  if (iMID == kNoMID) return kNoMID;
  const InteractionActivation& a = WI(iMID)->activation;
  return a.altUrl ? a.altUrl.get() : a.request.url.get();
}

uint32_t RequestKey(uint8_t type, HZN32MID body) {
  if (type != kRequestPost || body == kNoMID) return type;
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, static_cast<const Bytef*>(HZN32GetMIDData(body)), HZN32GetMIDSize(body));
  return 1u + static_cast<uint32_t>(crc);
}

int UrlIsErrorPage(const char* url) {
  if (url == nullptr) return 0;
  if (HasPrefix(url, "error:")) return 1;
  if (!HasPrefix(url, "internal:")) return 0;
  return HasPrefix(url, "internal:error-") || std::strcmp(url, "internal:apperr-text") == 0 ||
                 std::strcmp(url, "internal:main-menu") == 0 || std::strcmp(url, "internal:syserr-text") == 0
             ? 1
             : 0;
}

int UrlIsTrustedDownload(const char* url) {
  if (url == nullptr) return 0;
  const char* rest = nullptr;
  if (strncasecmp(url, "rozede:", 7) == 0) {
    rest = url + 7;
  } else if (strncasecmp(url, "proxy:", 6) == 0) {
    rest = url + 6;
  } else {
    return 0;
  }
  // An authority, when given, is empty: the path is all that names it.
  if (std::strncmp(rest, "//", 2) == 0) {
    rest += 2;
    while (*rest != '\0' && *rest != '/') ++rest;
  }
  while (*rest == '/') ++rest;
  size_t length = std::strcspn(rest, "?#");
  return length == 8 && std::strncmp(rest, "download", 8) == 0 ? 1 : 0;
}

int RequestsMatch(const WMLActivation* entry, const KitRequestDesc* request, HZN32MID fragment) {
  if (entry == nullptr || request == nullptr) return 0;
  return SameText(entry->request.url.get(), request->url.get()) && SameText(entry->fragment.get(), fragment) &&
                 (entry->request.method & 0xFF) == (request->method & 0xFF) &&
                 SameBytes(entry->request.postData.get(), request->postData.get())
             ? 1
             : 0;
}

int InteractionApplyHistoryStep(HZN32MID iMID, const WMLHistoryStep* step, const WMLNavState* state) {
  if (iMID == kNoMID || step == nullptr) return 0;
  const BrowserNeighbours& n = browser_Neighbours();
  InteractionHold keep(iMID);
  int s = step->step;
  if (s == 1 && step->request.url && RequestsMatch(HistoryCurrentProcessActivation(iMID), &step->request,
                                                   step->fragment.get())) {
    s = 0;
    HistorySetEntryActionSet(iMID, n.ActionSetNew());
    HistorySetEntryFlags(iMID, 0);
    HistorySetEntryPageObject(iMID, kNoMID);
    HistoryStampEntry(iMID);
  }
  if (s < 0) {
    bool had = false;
    std::string before = CurrentEntryUrl(iMID, &had);
    for (int k = 0; k < -s; ++k) InteractionBackEntry(iMID);
    UpdateEntry(iMID, step, state);
    GroupOnUrlChange(iMID, had, before);
  } else if (s > 0) {
    if ((step->stepFlags & kStepBackFirst) != 0) InteractionBackEntry(iMID);
    if (step->request.url) {
      KitDocInfo doc = EntryDocument(state);
      KitRequestDesc request = step->request;
      RequestAddUse(request);
      HZN32MID page = step->pageObject.get();
      if (page != kNoMID) n.PageObjectRetain(page);
      InteractionPushActivation(iMID, &doc, &request, kNoMID, HZN32MemIncUseCount(step->fragment.get()), VarListNew(),
                                page, 0);
    } else {
      bool had = false;
      std::string before = CurrentEntryUrl(iMID, &had);
      for (int k = 0; k < s; ++k) InteractionForwardEntry(iMID);
      UpdateEntry(iMID, step, state);
      GroupOnUrlChange(iMID, had, before);
    }
  } else {
    UpdateEntry(iMID, step, state);
    if ((step->stepFlags & kStepRefresh) != 0) {
      KitRequestDesc request = step->request;
      RequestAddUse(request);
      HistorySetEntryRequest(iMID, &request);
      if ((WI(iMID)->state2 & kState2KeepActions) == 0) HistorySetEntryActionSet(iMID, n.ActionSetNew());
    }
  }
  if (step->truncate) InteractionProcessTruncate(iMID);
  if ((step->stepFlags & kStepClearVars) != 0) InteractionClearAllVars(iMID);
  if (step->vars) InteractionMergeVars(iMID, step->vars.get());
  if ((step->stepFlags & kStepNewContext) != 0) InteractionNewContext(iMID);
  navWMLInteraction* wi = WI(iMID);
  if ((step->stepFlags & kStepRefresh) != 0) {
    wi->state |= kStateRefreshed;
    HistoryStampEntry(iMID);
  } else {
    wi->state &= static_cast<uint8_t>(~kStateRefreshed);
  }
  wi = WI(iMID);
  if (s >= 1) {
    wi->state2 |= kState2Forward;
  } else {
    wi->state2 &= static_cast<uint8_t>(~kState2Forward);
  }
  return s;
}

void InteractionLoadDocument(HZN32MID iMID, int contextIndex, int historyIndex) {
  if (iMID == kNoMID) return;
  const BrowserNeighbours& n = browser_Neighbours();
  InteractionHold keep(iMID);
  WMLContext context{};
  WMLActivation entry{};
  if (!HistoryProcessContextCopy(iMID, contextIndex, &context) ||
      !HistoryProcessEntryCopy(iMID, contextIndex, historyIndex, &entry)) {
    return;
  }
  InteractionActivation& a = WI(iMID)->activation;
  a.currentVarsMID.set(HZN32MemIncUseCount(context.vars.get()));
  a.currentDoc = entry.rootDoc;
  n.DocInfoAddUse(&a.currentDoc);
  a.request = entry.request;
  RequestAddUse(a.request);
  a.actionDoc.set(HZN32MemIncUseCount(entry.rootDoc.entity.get()));
  a.currentDocumentMID.set(HZN32MemIncUseCount(entry.rootDoc.entity.get()));
  a.secondDeck.set(HZN32MemIncUseCount(entry.rootDoc.entity.get()));
  a.activationId = entry.id;
  a.visit = entry.visit;
  a.fragment.set(HZN32MemIncUseCount(entry.fragment.get()));
  if ((entry.rootDoc.flags & 0x40) != 0) {
    a.flags2 |= kActivationDocBit6;
  } else {
    a.flags2 &= static_cast<uint8_t>(~kActivationDocBit6);
  }

  // A built-in deck made for the attribute processor is shown converted;
  // a network deck never is.
  HZN32MID deck = a.currentDocumentMID.get();
  HZN32MID requestUrl = a.request.url.get();
  bool builtIn = requestUrl != kNoMID && HZN32GetMIDSize(requestUrl) != 0 &&
                 std::memchr(HZN32GetMIDData(requestUrl), 0, HZN32GetMIDSize(requestUrl)) != nullptr &&
                 n.UrlIsBuiltInScheme(static_cast<const char*>(HZN32GetMIDData(requestUrl))) != 0;
  uint32_t root = builtIn ? n.DeckRootElement(deck) : 0;
  if (root != 0 && n.DeckTagIs(deck, root, "wml")) {
    HZN32MID version = n.DeckAttributeText(deck, root, "wax:version");
    if (version != kNoMID) {
      HZN32MemDecUseCount(version);
      HZN32MID converted = n.WaxConvertDeck(deck, WI(iMID)->activation.currentVarsMID.get());
      if (converted != kNoMID) {
        WI(iMID)->activation.currentDocumentMID.set(converted);
        HZN32MemDecUseCount(deck);
        deck = converted;
      }
    }
  }
  uint32_t reader = n.DeckReaderOpen(iMID, deck, WI(iMID)->activation.currentVarsMID.get());
  InteractionActivation& b = WI(iMID)->activation;
  b.deckReader = reader;
  b.requestKey = RequestKey(static_cast<uint8_t>(b.request.method & 0xFF), b.request.postData.get());

  std::string url = HandleText(b.request.url.get());
  navWMLInteraction* wi = WI(iMID);
  bool home = (wi->go.goFlags & kGoHome) != 0;
  for (const KitMID& h : wi->homeUrl) {
    if (h && b.request.url && HandleText(h.get()) == url) home = true;
  }
  if (home) b.flags |= kActivationHome;
  n.InteractionCacheHome(iMID);
  InteractionActivation& c = WI(iMID)->activation;
  if (c.request.url && UrlIsErrorPage(url.c_str())) c.flags2 |= kActivationErrorPage;
  if (c.request.url && (UrlIsTrustedDownload(url.c_str()) || n.ProxyTrustsUrl(url.c_str()))) {
    c.flags2 |= kActivationTrusted;
  }
}

void InteractionLoadPreviousRequest(HZN32MID iMID, int contextIndex, int historyIndex) {
  if (iMID == kNoMID) return;
  InteractionActivation& a = WI(iMID)->activation;
  a.flags3 &= static_cast<uint8_t>(~kActivationPrevValid);
  if (historyIndex <= 0) return;
  WMLActivation before{};
  if (!HistoryProcessEntryCopy(iMID, contextIndex, historyIndex - 1, &before)) return;
  RequestAddUse(before.request);
  a.saved = before.request;
  a.flags3 |= kActivationPrevValid;
}

void InteractionLoadInitiating(HZN32MID iMID, int contextIndex) {
  if (iMID == kNoMID) return;
  InteractionActivation& a = WI(iMID)->activation;
  a.flags3 &= static_cast<uint8_t>(~(kActivationInitiating | kActivationInitiatingBit6));
  if (contextIndex <= 0) return;
  int count = HistoryProcessEntryCount(iMID, contextIndex - 1);
  WMLContext context{};
  WMLActivation last{};
  if (count <= 0 || !HistoryProcessContextCopy(iMID, contextIndex - 1, &context) ||
      !HistoryProcessEntryCopy(iMID, contextIndex - 1, count - 1, &last)) {
    return;
  }
  a.savedDoc = last.rootDoc;
  browser_Neighbours().DocInfoAddUse(&a.savedDoc);
  a.savedRequest = last.request;
  RequestAddUse(a.savedRequest);
  a.initiatingEntity.set(HZN32MemIncUseCount(last.rootDoc.entity.get()));
  if ((last.rootDoc.flags & 0x40) != 0) a.flags3 |= kActivationInitiatingBit6;
  a.initiatingData[0] = context.dataMID.index;
  a.initiatingData[1] = context.dataWord;
  a.flags3 |= kActivationInitiating;
}

void InteractionActivateDocument(HZN32MID iMID, const KitDocInfo*) {
  if (iMID == kNoMID) return;
  InteractionHold keep(iMID);
  const WMLActivation* entry = HistoryCurrentProcessActivation(iMID);
  if (entry == nullptr || !entry->rootDoc.entity) {
    WI(iMID)->activation.flags &= static_cast<uint8_t>(~kActivationCurrent);
    return;
  }
  WI(iMID)->activation.flags |= kActivationCurrent;
  int c = WI(iMID)->currentProcessContextIndex;
  int h = WI(iMID)->currentProcessHistoryIndex;
  InteractionLoadDocument(iMID, c, h);
  InteractionLoadPreviousRequest(iMID, c, h);
  InteractionLoadInitiating(iMID, c);
  navWMLInteraction* wi = WI(iMID);
  if ((wi->state & kStateActivating) != 0) {
    wi->activation.flags |= kActivationNested;
  } else {
    wi->activation.flags &= static_cast<uint8_t>(~kActivationNested);
  }
  SetBaseUrl(iMID);
  SelectCard(iMID);
  InteractionReadMarkers(iMID);
  InteractionBuildEventTable(iMID);
  InteractionSetupTimer(iMID);
}

void InteractionActivate(HZN32MID iMID, WMLNavState* state) {
  if (iMID == kNoMID || state == nullptr) return;
  if ((state->flags & kNavReactivateOnly) != 0) {
    InteractionReactivate(iMID);
    return;
  }
  const BrowserNeighbours& n = browser_Neighbours();
  InteractionHold keep(iMID);
  uint32_t generation = InteractionGeneration(iMID);
  WI(iMID)->state |= kStateActivating;

  // The response's effect on the deck it leaves.
  HZN32MID deck = WI(iMID)->activation.currentDocumentMID.get();
  if (state->effectElement != 0 && deck != kNoMID) {
    uint16_t check = static_cast<uint16_t>(HZN32GetMIDSize(deck) & 0xFFFF);
    if (state->deckCheck == 0 || state->deckCheck == check) {
      n.DeckApplyEffect(iMID, deck, state->effectElement, WI(iMID)->activation.currentVarsMID.get());
    }
    if (InteractionGeneration(iMID) != generation) return;
  }

  KitDocInfo previous = WI(iMID)->activation.currentDoc;
  n.DocInfoAddUse(&previous);
  InteractionDeactivate(iMID);

  navWMLInteraction* wi = WI(iMID);
  if ((state->flags & kNavKeepActions) != 0) {
    wi->state2 |= kState2KeepActions;
  } else {
    wi->state2 &= static_cast<uint8_t>(~kState2KeepActions);
  }
  int exit = (state->flags & kNavExit) != 0 ? 1 : 0;
  InteractionApplyContextEffect(iMID, &state->context, &exit, 0);
  state->flags = static_cast<uint8_t>(exit ? (state->flags | kNavExit) : (state->flags & ~kNavExit));

  int step = InteractionApplyHistoryStep(iMID, &state->history, state);
  bool contextChanged = state->context.step != 0 ||
                        (state->context.flags & (kEffectExit | kEffectExitChildOnly | kEffectResetProcess)) != 0;
  wi = WI(iMID);
  if (step == 0 && !contextChanged && (wi->state & kStateRefreshed) == 0) {
    wi->state |= kStateSameEntry;
  } else {
    wi->state &= static_cast<uint8_t>(~kStateSameEntry);
  }

  if (step == 1 && (state->context.step == 1 || (state->context.flags & kEffectResetProcess) != 0)) {
    const WMLActivation* entry = HistoryCurrentProcessActivation(iMID);
    HZN32MID newDeck = entry != nullptr ? entry->rootDoc.entity.get() : kNoMID;
    HZN32MID marker = newDeck != kNoMID ? n.DeckMetaText(newDeck, "app-entry") : kNoMID;
    if (marker != kNoMID) HistorySetContextMarker(iMID, marker);
  }

  InteractionActivateDocument(iMID, &previous);
  if (exit) n.InteractionDisplayRefresh(iMID);

  HZN32MID effective = InteractionGetEffectiveUrlMID(iMID);
  if (effective != kNoMID) {
    n.CacheRemoveUrl(effective, RequestKey(state->requestType, state->history.request.postData.get()));
  }

  if (ShowsPage(iMID)) {
    RecordTitle(iMID);
    // Every page shown is a visit of the history list (which keeps web
    // pages only).
    HistoryRecordEntry(iMID, kNoMID);
  }
  InteractionActivation& a = WI(iMID)->activation;
  if (state->events.eventIndex == static_cast<uint32_t>(kEventOnEnterForward)) a.flags2 |= kActivationEnteredForward;
  if (state->events.eventIndex == static_cast<uint32_t>(kEventOnEnterBackward)) {
    a.flags2 |= kActivationEnteredBackward;
  }

  if (step == 1 && InteractionHasNewContext(iMID)) {
    InteractionDeactivate(iMID);
    InteractionNewContext(iMID);
    InteractionActivateDocument(iMID, &previous);
  }
  n.DocInfoRelease(&previous);

  if (step == 1 && state->history.request.url) {
    bool keepPage = (WI(iMID)->activation.flags2 & kActivationFragmentNotFound) != 0 && HistoryCurrentIsFirstCard(iMID);
    if (!keepPage) HistorySetEntryPageObject(iMID, kNoMID);
  }

  const InteractionActivation& shown = WI(iMID)->activation;
  uint16_t add = static_cast<uint16_t>(shown.windowKind & kEntryWindowKind);
  HZN32MID table = shown.eventTable.get();
  if (table != kNoMID) {
    const auto* words = static_cast<const uint32_t*>(HZN32GetMIDData(table));
    if (words[kEventSlotLeft] != 0) add |= kEntryHasLeftEvent;
    if (words[kEventSlotRight] != 0) add |= kEntryHasRightEvent;
  }
  if ((state->context.flags & kEffectDollarMark) != 0) add |= kEntryContextMark;
  if ((shown.flags & kActivationNoCards) != 0 || (shown.flags2 & kActivationFirstCard) != 0) add |= kEntryFirstCard;
  if (add != 0) {
    const WMLActivation* entry = HistoryCurrentProcessActivation(iMID);
    if (entry != nullptr) HistorySetEntryFlags(iMID, static_cast<uint16_t>(entry->flags | add));
  }
  n.DisplayActivationStep(iMID);

  InteractionBindArrival(iMID, &state->events, step < 0 ? 1 : 0, (state->flags & kNavNoFallback) != 0 ? 1 : 0);
}

void InteractionReactivate(HZN32MID iMID) {
  if (iMID == kNoMID) return;
  const BrowserNeighbours& n = browser_Neighbours();
  InteractionHold keep(iMID);
  InteractionProcessBegin(iMID);
  bool shown = ShowsPage(iMID);
  uint32_t kept = shown ? (WI(iMID)->activation.timerDelay & 0xFFFFu) : 0;
  const WMLActivation* entry = HistoryCurrentProcessActivation(iMID);
  bool same = entry != nullptr && entry->id == WI(iMID)->activation.activationId && !entry->rootDoc.entity && shown;
  if (!same) {
    KitDocInfo copy = WI(iMID)->activation.currentDoc;
    n.DocInfoAddUse(&copy);
    InteractionDeactivate(iMID);
    InteractionActivateDocument(iMID, &copy);
    n.DocInfoRelease(&copy);
  }
  navWMLInteraction* wi = WI(iMID);
  if (ShowsPage(iMID)) {
    wi->activation.flags |= kActivationTimerOn;
    wi->activation.timerDelay = kept;
    wi->state2 |= kState2Reactivated;
  }
  wi->eventDepth = 0;
  wi->tasksPerformed = 0;
  wi->enterForwardChain = 0;
  wi->state &= static_cast<uint8_t>(~kStateActivating);
  wi->go.goFlags &= ~kGoAwaitingResponse;
}

void InteractionActivationEnd(HZN32MID iMID) {
  if (iMID == kNoMID) return;
  navWMLInteraction* wi = WI(iMID);
  wi->eventDepth = 0;
  wi->tasksPerformed = 0;
  wi->enterForwardChain = 0;
  wi->state2 &= static_cast<uint8_t>(~kState2Reactivated);
  wi->state &= static_cast<uint8_t>(~kStateActivating);
  InteractionProcessCommit(iMID);
}

void RootReactivate() {
  HZN32MID root = InteractionGetRoot();
  if (root == kNoMID) return;
  const BrowserNeighbours& n = browser_Neighbours();
  InteractionHold keep(root);
  KitDocInfo copy = WI(root)->activation.currentDoc;
  n.DocInfoAddUse(&copy);
  // The entry shown stays as the only one of the emptied history.
  WMLActivation entry{};
  const WMLActivation* current = HistoryCurrentStableActivation(root);
  bool kept = current != nullptr;
  if (kept) {
    entry = *current;
    ActivationAddUse(&entry);
    ReleaseStateRelease(&entry.state);
  }
  InteractionDeactivate(root);
  InteractionProcessReset(root);
  if (kept) {
    InteractionPushActivation(root, &entry.rootDoc, &entry.request, entry.title.get(), entry.fragment.get(),
                              entry.vars.get(), entry.pageObject.get(), entry.flags);
  }
  InteractionProcessCommit(root);
  WI(root)->eventDepth = 0;
  InteractionActivateDocument(root, &copy);
  n.DocInfoRelease(&copy);
}

/*
 * Binds the do and onevent elements and event attributes of a card and its template into a table
 * indexed by event number, and performs the bound task when an event occurs. EventTableBuild
 * collects from the card first, so its bindings win, and puts the softkeys at the front of the
 * table. EventPerform reads the table kept by the interaction and falls back to a default action
 * for accept, help, prev and next. The rest packs navigation history into store records and keeps
 * a fixed set of named buffers, saved and loaded by slot.
 */
#include "handset_app/browser/script/events.h"

#include <strings.h>

#include <cstring>
#include <vector>

#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/deck/wml_deck.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/store/store.h"
#include "handset_app/browser/core/navbase/store_keys.h"
#include "handset_app/browser/core/wml/activation.h"
#include "handset_app/browser/core/wml/binding.h"
#include "handset_app/browser/core/wml/interaction.h"
#include "handset_app/browser/script/deck_readers.h"
#include "handset_app/browser/script/expr.h"
#include "platform/browserkit/url_resolve.h"

// A name's position is its index in the event table (help is 23, prev is 26), so entries must not
// move. DoTypeIndex searches the list by name, and PerformAttribute takes the attribute's name
// from it.
const char* const kEventNames[kEventTableEntries] = {
    nullptr,          "accept",          nullptr,          nullptr,   nullptr,    nullptr,   nullptr,
    nullptr,          nullptr,           nullptr,          nullptr,   nullptr,    nullptr,   nullptr,
    nullptr,          nullptr,           nullptr,          nullptr,   nullptr,    nullptr,   nullptr,
    nullptr,          nullptr,           "help",           "vnd.up.send", "delete", "prev", "next",
    "onenterbackward", "onenterforward", "ontimer",        "onexit",  "onthrow",  "onpick",  "onshow",
    "onhide",         "onhome",          "onend",          nullptr,
};

// Indexed by slot. The name also finds the store record, so a changed order would make a slot load
// another buffer's data.
const char* const kSavedBufferNames[kSavedBufferCount] = {"alert", "proxy", "boot", "session", "bst", "queue"};

namespace {

// Action types of the tasks events run.
constexpr int kTypePrev = 1;
// No tag in WmlTaskTypeOf gives this type; it serves as the default of the next event.
constexpr int kTypeNext = 3;
// Has to equal the type WmlTaskTypeOf gives for go, since PerformTaskElement tests for it.
constexpr int kTypeGo = 6;
// The help text's resource.
constexpr int kResourceNoHelp = 5125;
// The saved buffers' store kind.
constexpr int kSavedBufferSubsystem = 7;

struct ListEntry {
  std::string type;
  bool optional;
};

ListEntry Describe(const WmlDeck& d, uint32_t element) {
  ListEntry e{};
  std::string optional;
  d.Attribute(element, "type", &e.type);
  e.optional = d.Attribute(element, "optional", &optional) && strcasecmp(optional.c_str(), "true") == 0;
  return e;
}

// The list starts at 1 and is kept without gaps, so a filled last position means that it is full.
// An optional newcomer is then passed over with success; any other pushes out the optional entry
// nearest the end, and false means there was none.
bool SoftkeyAddOpen(const WmlDeck& d, uint32_t* list, uint32_t element, bool acceptMode) {
  if (list[kSoftkeyPositions] != 0) {
    if (Describe(d, element).optional) return true;
    int drop = 0;
    for (int i = kSoftkeyPositions; i >= 1 && drop == 0; --i) {
      if (list[i] != 0 && Describe(d, list[i]).optional) drop = i;
    }
    if (drop == 0) return false;
    for (int i = drop; i < kSoftkeyPositions; ++i) list[i] = list[i + 1];
    list[kSoftkeyPositions] = 0;
  }
  int position = 1;
  for (int i = kSoftkeyPositions; i >= 1; --i) {
    if (list[i] == 0) continue;
    // In accept mode the place is just after the last accept, otherwise after the last entry. With
    // an accept at 1 and a help at 2, a new accept goes to 2 and the help moves to 3.
    if (!acceptMode || Describe(d, list[i]).type == "accept") {
      position = i + 1;
      break;
    }
  }
  if (position > kSoftkeyPositions) return false;
  if (acceptMode && list[position] != 0) {
    for (int i = kSoftkeyPositions; i > position; --i) list[i] = list[i - 1];
  }
  list[position] = element;
  return true;
}

// The entry is the element that bears the attribute, marked with kEventAttributeRef; the address
// itself is read when the event is performed. Filled slots are kept.
void CollectAttributes(const WmlDeck& d, uint32_t element, uint32_t* table) {
  static const struct {
    const char* name;
    int index;
  } kAttributes[] = {{"onenterforward", kEventOnEnterForwardIndex}, {"onenterbackward", kEventOnEnterBackwardIndex},
                     {"ontimer", kEventOnTimerIndex},               {"onshow", kEventOnShow},
                     {"onhide", kEventOnHide}};
  for (const auto& a : kAttributes) {
    if (table[a.index] == 0 && d.Attribute(element, a.name, nullptr)) table[a.index] = element | kEventAttributeRef;
  }
}

// The type stands in for a missing name, so an unnamed prev on the card hides an unnamed prev in
// the template.
std::string NameOf(const WmlDeck& d, uint32_t element) {
  std::string name;
  if (!d.Attribute(element, "name", &name)) d.Attribute(element, "type", &name);
  return name;
}

bool HasContent(const WmlDeck& d, uint32_t element) { return !d.Children(element).empty(); }

// The first element of a type with a slot of its own, such as prev, goes straight to the table.
// Accept, help, send, delete, unknown types and repeats become softkey candidates. Their list has
// no gaps and holds the accepts first, which Arrange relies on when it counts accepts from the
// front.
void DoBind(const WmlDeck& d, uint32_t element, uint32_t* table, uint32_t* candidates) {
  std::string type;
  d.Attribute(element, "type", &type);
  int index = DoTypeIndex(type);
  if (index == kEventAccept || index == kEventHelp || index == kEventSend || index == kEventDelete ||
      table[index] != 0) {
    // Candidates past 22 wait in positions 23 to 44 of the list.
    uint32_t* open = candidates;
    int count = 0;
    for (int i = 1; i <= 44; ++i) count += open[i] != 0 ? 1 : 0;
    // Further elements are dropped. Below 44 entries the last position is free, so the shift for
    // an accept loses nothing.
    if (count >= 44) return;
    if (type == "accept") {
      int position = 1;
      for (int i = 44; i >= 1; --i) {
        if (open[i] != 0 && Describe(d, open[i]).type == "accept") {
          position = i + 1;
          break;
        }
      }
      for (int i = 44; i > position; --i) open[i] = open[i - 1];
      open[position] = element;
    } else {
      int position = 1;
      for (int i = 44; i >= 1; --i) {
        if (open[i] != 0) {
          position = i + 1;
          break;
        }
      }
      if (position <= 44) open[position] = element;
    }
    return;
  }
  table[index] = element;
  // Positions past 44 are not offered as softkeys; the element is noted there so that CollectCard
  // can hide a template element of the same name. prev, index 26, lands at 48, and
  // kEventCandidates has to reach past the highest such position.
  candidates[index + 22] = element;
}

// Returns the last timer found, or 0. Children are pushed in reverse so that they come off in
// document order, and those of a p or fieldset take its place in the sequence.
uint32_t CollectCard(const WmlDeck& d, uint32_t element, uint32_t* table, uint32_t* candidates,
                     const uint32_t* hide) {
  if (d.TagIs(element, "html")) {
    element = d.Child(element, "body");
    if (element == 0) return 0;
  }
  uint32_t timer = 0;
  std::vector<uint32_t> work;
  std::vector<uint32_t> children = d.Children(element);
  for (auto it = children.rbegin(); it != children.rend(); ++it) work.push_back(*it);
  while (!work.empty()) {
    uint32_t c = work.back();
    work.pop_back();
    if (d.TagIs(c, "p") || d.TagIs(c, "fieldset")) {
      std::vector<uint32_t> inner = d.Children(c);
      for (auto it = inner.rbegin(); it != inner.rend(); ++it) work.push_back(*it);
      continue;
    }
    if (d.TagIs(c, "timer")) {
      timer = c;
      continue;
    }
    if (!(d.TagIs(c, "do") || d.TagIs(c, "onevent")) || !HasContent(d, c)) continue;
    std::string type;
    d.Attribute(c, "type", &type);
    if (type == "button") continue;
    if (hide != nullptr) {
      std::string name = NameOf(d, c);
      bool hidden = false;
      // hide holds the card's candidates. A card element with only a noop hides its template
      // namesake as well, so noops must stay in the list until Arrange removes them.
      for (int i = 1; i < kEventCandidates && !hidden; ++i) hidden = hide[i] != 0 && NameOf(d, hide[i]) == name;
      if (hidden) continue;
    }
    if (d.TagIs(c, "onevent")) {
      int index = DoTypeIndex(type);
      // DoTypeIndex gives accept for unknown types, which fails the first test, so they bind
      // nothing.
      if (index >= kEventOnEnterBackwardIndex && table[index] == 0) table[index] = c;
      continue;
    }
    DoBind(d, c, table, candidates);
  }
  return timer;
}

bool TaskIsNoop(const WmlDeck& d, uint32_t element) {
  // A flagged entry is not a plain element position, so it must not be looked up as one.
  if ((element & kEventAttributeRef) != 0 || element == 0) return false;
  std::vector<uint32_t> children = d.Children(element);
  return !children.empty() && d.TagIs(children.front(), "noop");
}

// Removes noops and closes the gaps while keeping the order: a, noop, b becomes a, b, 0. Positions
// before from are left alone.
void Clean(const WmlDeck& d, uint32_t* list, int from) {
  std::vector<uint32_t> kept;
  for (int i = from; i <= 44; ++i) {
    if (list[i] != 0 && !TaskIsNoop(d, list[i])) kept.push_back(list[i]);
  }
  for (int i = from; i <= 44; ++i) list[i] = static_cast<size_t>(i - from) < kept.size() ? kept[i - from] : 0;
}

bool IsAccept(const WmlDeck& d, uint32_t element) { return element != 0 && Describe(d, element).type == "accept"; }

// Fills the softkeys by claim: card accepts, template accepts, the card's other elements, then the
// template's. The first element that finds no room ends the filling.
void Arrange(const WmlDeck& d, uint32_t* c, uint32_t* t, uint32_t* table) {
  // A leading accept of the card is kept even when it is a noop; bound to the accept event, it
  // keeps EventPerform from falling back to prev.
  Clean(d, c, IsAccept(d, c[1]) ? 2 : 1);
  Clean(d, t, 2);
  // For these events a noop equals no binding. prev and next lie below the range and keep theirs,
  // which stops their default action.
  for (int i = kEventOnEnterBackwardIndex; i <= kEventOnPick; ++i) {
    if (TaskIsNoop(d, table[i])) table[i] = 0;
  }
  uint32_t softkeys[kSoftkeyPositions + 1] = {};
  bool ok = true;
  int cAccepts = 0, tAccepts = 0;
  for (int i = 1; i <= 44 && ok && IsAccept(d, c[i]); ++i, ++cAccepts) ok = SoftkeyAddOpen(d, softkeys, c[i], true);
  for (int i = 1; i <= 44 && ok && IsAccept(d, t[i]); ++i, ++tAccepts) ok = SoftkeyAddOpen(d, softkeys, t[i], true);
  for (int i = cAccepts + 1; i <= 44 && ok; ++i) {
    if (c[i] != 0) ok = SoftkeyAddOpen(d, softkeys, c[i], false);
  }
  for (int i = tAccepts + 1; i <= 44 && ok; ++i) {
    if (t[i] != 0) ok = SoftkeyAddOpen(d, softkeys, t[i], false);
  }
  if (!IsAccept(d, softkeys[1])) {
    // Position 1 stays reserved for an accept.
    if (softkeys[kSoftkeyPositions] != 0) softkeys[kSoftkeyPositions] = 0;
    // help, delete becomes empty, help, delete; a full list has given up its last entry for this.
    for (int i = kSoftkeyPositions; i > 1; --i) softkeys[i] = softkeys[i - 1];
    softkeys[1] = 0;
  }
  for (int i = 1; i <= kSoftkeyPositions; ++i) table[i] = softkeys[i];
}

std::string Text(HZN32MID mid) {
  if (mid == kNoMID) return std::string();
  const char* data = static_cast<const char*>(HZN32GetMIDData(mid));
  return std::string(data, strnlen(data, HZN32GetMIDSize(mid)));
}

// The handle is borrowed, with no use added. A deck that is not current or whose root is not wml
// gives kNoMID, and no event is performed on it.
HZN32MID ShownDeck(HZN32MID iMID) {
  if (iMID == kNoMID) return kNoMID;
  const InteractionActivation& a = WI(iMID)->activation;
  HZN32MID deck = a.currentDocumentMID.get();
  if ((a.flags & kActivationCurrent) == 0 || deck == kNoMID) return kNoMID;
  WmlDeck d;
  return d.Open(deck) && d.TagIs(d.Root(), "wml") ? deck : kNoMID;
}

// A page the browser made: its request, or the interaction's address, is
// of a built-in scheme (as for the attribute processor's conversion).
bool BuiltInPage(HZN32MID iMID) {
  const std::string url = Text(WI(iMID)->activation.request.url.get());
  if (!url.empty() && browser_Neighbours().UrlIsBuiltInScheme(url.c_str()) != 0) return true;
  HZN32MID shown = InteractionGetUrlMID(iMID);
  return shown != kNoMID && browser_Neighbours().UrlIsBuiltInScheme(Text(shown).c_str()) != 0;
}

// A go to an address resolved against the page's base. On a built-in
// page a page expression "(:...)" is evaluated instead (a dialog's
// answer); no network page runs one, trusted or not.
int Go(HZN32MID iMID, const std::string& reference, HZN32MID setvars) {
  // Tests the reference as written, before variables go in, so a variable whose value begins with
  // "(:" is not evaluated. Go takes over setvars and has to release it on each path, this one
  // included.
  if (reference.compare(0, 2, "(:") == 0 && BuiltInPage(iMID)) {
    HZN32MemDecUseCount(setvars);
    const ExprContext context{WI(iMID)->activation.currentDocumentMID.get(), WI(iMID)->activation.currentVarsMID.get(),
                              kNoMID};
    HZN32MID text = MemNewStringMID(reference.c_str());
    HZN32MID value = text != kNoMID ? ExprEvaluate(&context, text) : kNoMID;
    if (text != kNoMID) HZN32MemDecUseCount(text);
    if (value != kNoMID) HZN32MemDecUseCount(value);
    return 1;
  }
  const std::string href = InteractionSubstituteVars(iMID, reference);
  // The activation's base address, if set, comes before the interaction's own address.
  HZN32MID baseMID = WI(iMID)->activation.baseUrl ? WI(iMID)->activation.baseUrl.get() : InteractionGetUrlMID(iMID);
  std::string base = Text(baseMID);
  std::vector<char> out(base.size() + href.size() + 64);
  long length = UrlResolve(base.c_str(), href.c_str(), out.data(), out.size());
  // The 0 lets EventPerform go on to the event's default action.
  if (length < 0 || static_cast<size_t>(length) >= out.size()) {
    HZN32MemDecUseCount(setvars);
    return 0;
  }
  HZN32MID url = MemNewStringMID(out.data());
  EventActionPerform(iMID, kTypeGo, url, setvars);
  HZN32MemDecUseCount(url);
  HZN32MemDecUseCount(setvars);
  return 1;
}

// 0 means that the element is no task. For a go, setvars passes to Go, which releases it; for the
// other types it is released here.
int PerformTaskElement(HZN32MID iMID, HZN32MID deck, uint32_t element) {
  int type = WmlTaskTypeOf(deck, element);
  if (type == 0) return 0;
  // A built-in page's task keeps the page's choices before it leaves.
  if (BuiltInPage(iMID)) WmlRunStoreElements(iMID, deck, element, true);
  HZN32MID setvars = WmlTaskGetSetVars(deck, element);
  if (type == kTypeGo) {
    WmlTaskAttributes attributes;
    WmlTaskGetAttributes(deck, element, &attributes);
    std::string href = Text(attributes.url);
    HZN32MemDecUseCount(attributes.url);
    HZN32MemDecUseCount(attributes.acceptCharset);
    return Go(iMID, href, setvars);
  }
  EventActionPerform(iMID, type, kNoMID, setvars);
  HZN32MemDecUseCount(setvars);
  return 1;
}

// Big-endian: the bytes 0, 0, 1, 2 give 258. The caller makes sure that four bytes are there. The
// casts through uint8_t keep bytes from 0x80 up from extending their sign.
uint32_t Get32(const std::string& s, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[at])) << 24 | static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[at + 2])) << 8 | static_cast<uint8_t>(s[at + 3]);
}
void Put32(std::string* s, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) s->push_back(static_cast<char>(v >> shift));
}
void Put16(std::string* s, uint16_t v) {
  s->push_back(static_cast<char>(v >> 8));
  s->push_back(static_cast<char>(v));
}

}  // namespace

// Unknown types count as accept. Position 0 is not searched, so it cannot come back as a match.
int DoTypeIndex(const std::string& type) {
  for (int i = 1; i < kEventTableEntries; ++i) {
    if (kEventNames[i] != nullptr && type == kEventNames[i]) return i;
  }
  return kEventAccept;
}

bool SoftkeyAdd(HZN32MID deck, uint32_t* list, uint32_t element, bool acceptMode) {
  WmlDeck d;
  return d.Open(deck) && SoftkeyAddOpen(d, list, element, acceptMode);
}

// The table must have kEventTableEntries entries cleared to 0, as a filled one counts as taken.
// Returns what times the card: its timer element, or else the deck's refresh meta.
uint32_t EventTableBuild(HZN32MID iMID, HZN32MID deck, uint32_t card, uint32_t templateElement, uint32_t* table) {
  WmlDeck d;
  if (table == nullptr || card == 0 || !d.Open(deck)) return 0;
  uint32_t c[kEventCandidates] = {}, t[kEventCandidates] = {};
  // The first binding of a slot stays, so this order makes an attribute beat an onevent of the
  // same card, and the card beat the template.
  CollectAttributes(d, card, table);
  uint32_t timer = CollectCard(d, card, table, c, nullptr);
  if (templateElement == 0) templateElement = d.Child(d.Root(), "template");
  if (templateElement != 0) {
    CollectAttributes(d, templateElement, table);
    // A timer in the template is not used, so the result is dropped.
    CollectCard(d, templateElement, table, t, c);
  }
  Arrange(d, c, t, table);
  if (timer != 0) return timer;
  return DeckFindRefreshMeta(deck);
}

// A table shorter than the full number of entries counts as empty, which keeps the read within the
// handle.
int EventTableHas(HZN32MID table, int index) {
  if (table == kNoMID || index < 0 || index >= kEventTableEntries ||
      HZN32GetMIDSize(table) < kEventTableEntries * sizeof(uint32_t))
    return 0;
  return static_cast<const uint32_t*>(HZN32GetMIDData(table))[index] != 0 ? 1 : 0;
}

void EventActionPerform(HZN32MID iMID, int type, HZN32MID task, HZN32MID setvars) {
  browser_Neighbours().ActionPerform(iMID, type, task, setvars, 0);
}

int EventPerformTask(HZN32MID iMID, uint32_t reference) {
  HZN32MID deck = ShownDeck(iMID);
  if (deck == kNoMID || reference == 0) return 0;
  // The attribute's name depends on the event, which is not known here; PerformAttribute handles
  // these references.
  if ((reference & kEventAttributeRef) != 0) return 0;
  return PerformTaskElement(iMID, deck, reference);
}

namespace {
// An intrinsic event bound by an attribute: its value is a go's address.
int PerformAttribute(HZN32MID iMID, HZN32MID deck, uint32_t reference, int index) {
  std::string href;
  {
    WmlDeck d;
    if (!d.Open(deck) || kEventNames[index] == nullptr ||
        !d.Attribute(reference & ~kEventAttributeRef, kEventNames[index], &href))
      return 0;
  }
  return Go(iMID, href, kNoMID);
}
}  // namespace

// Returns 1 when something was performed. A binding that cannot be performed does not end the
// search: the event's default comes next.
int EventPerform(HZN32MID iMID, int index) {
  HZN32MID deck = ShownDeck(iMID);
  if (deck == kNoMID || index <= 0 || index >= kEventTableEntries) return 0;
  const InteractionActivation& a = WI(iMID)->activation;
  if (index == kEventOnPick) index = kEventAccept;
  // A refresh address kept by the activation comes before a timer binding in the table.
  if (index == kEventOnTimerIndex && a.refreshUrl) return Go(iMID, Text(a.refreshUrl.get()), kNoMID);
  uint32_t entry = 0;
  HZN32MID table = a.eventTable.get();
  if (table != kNoMID && HZN32GetMIDSize(table) >= kEventTableEntries * sizeof(uint32_t))
    entry = static_cast<const uint32_t*>(HZN32GetMIDData(table))[index];
  if (entry != 0) {
    if ((entry & kEventAttributeRef) != 0) {
      if (PerformAttribute(iMID, deck, entry, index)) return 1;
    } else {
      uint32_t task = 0;
      {
        WmlDeck d;
        if (d.Open(deck)) {
          // The entry is the do or onevent element; its first child is the task.
          std::vector<uint32_t> children = d.Children(entry);
          if (!children.empty()) task = children.front();
        }
      }
      if (task != 0 && EventPerformTask(iMID, task)) return 1;
    }
  }
  switch (index) {
    case kEventAccept:
      // Accept without a working binding acts as prev. The recursion goes one level deep, as prev
      // ends in its own default.
      return EventPerform(iMID, kEventPrev) != 0 ? 1 : 0;
    case kEventHelp: {
      // Gives the address "internal:error-5125".
      HZN32MID url = MemNewStringMID(("internal:error-" + std::to_string(kResourceNoHelp)).c_str());
      EventActionPerform(iMID, kTypeGo, url, kNoMID);
      HZN32MemDecUseCount(url);
      return 1;
    }
    case kEventPrev:
      EventActionPerform(iMID, kTypePrev, kNoMID, kNoMID);
      return 1;
    case kEventNext:
      EventActionPerform(iMID, kTypeNext, kNoMID, kNoMID);
      return 1;
    default:
      return 0;
  }
}

// The attribute is tried only when there is no onevent task, not when that task fails. Any action
// but kEventOnExit is taken as a throw.
int EventOnExitThrow(HZN32MID iMID, int action, HZN32MID deck, uint32_t element) {
  const char* name = action == kEventOnExit ? "onexit" : "onthrow";
  uint32_t task = WmlFindOnEventTask(deck, element, name);
  if (task != 0) return PerformTaskElement(iMID, deck, task);
  std::string href;
  {
    WmlDeck d;
    if (!d.Open(deck) || !d.Attribute(element, name, &href)) return 0;
  }
  return Go(iMID, href, kNoMID);
}

// Just the first 9 characters of the name are compared, so "app-entry-x" matches too. The first
// such meta decides: without content the result is kNoMID, even if another follows.
HZN32MID DeckGetAppEntry(HZN32MID deck) {
  std::string content;
  {
    WmlDeck d;
    if (!d.Open(deck) || !(d.TagIs(d.Root(), "wml") || d.TagIs(d.Root(), "html"))) return kNoMID;
    bool found = false;
    for (uint32_t m : d.Children(d.Child(d.Root(), "head"))) {
      std::string name;
      if (!d.TagIs(m, "meta") || !d.Attribute(m, "name", &name) || name.compare(0, 9, "app-entry") != 0) continue;
      if (!d.Attribute(m, "content", &content)) return kNoMID;
      found = true;
      break;
    }
    if (!found) return kNoMID;
  }
  return MemNewStringMID(content.c_str());
}

// Of several refresh metas the last one counts.
uint32_t DeckFindRefreshMeta(HZN32MID deck) {
  WmlDeck d;
  if (!d.Open(deck)) return 0;
  uint32_t last = 0;
  for (uint32_t m : d.Children(d.Child(d.Root(), "head"))) {
    std::string equiv;
    if (d.TagIs(m, "meta") && d.Attribute(m, "http-equiv", &equiv) && strcasecmp(equiv.c_str(), "refresh") == 0)
      last = m;
  }
  return last;
}

// ---- Saved history ----

void HistoryEncode(const SavedHistory& history, std::string* header, std::string* data) {
  // header holds the part sizes, two bytes each. data holds the count in four bytes, then for each
  // link a 12-byte record (method, 3 zeros, identity, prev, next, 2 zeros) followed by its parts
  // without separators. HistoryDecode reads the same layout, so both have to change together.
  header->clear();
  data->clear();
  Put32(data, history.count);
  for (const SavedHistoryLink& link : history.links) {
    // A size has 16 bits, so a part is cut at 65535 bytes. The append below must cut alike, or
    // later parts would be read from the wrong place.
    for (const std::string& part : link.parts) Put16(header, static_cast<uint16_t>(part.size() > 0xFFFF ? 0xFFFF : part.size()));
    data->push_back(static_cast<char>(link.method));
    data->append(3, '\0');
    Put32(data, link.identity);
    data->push_back(static_cast<char>(link.prev));
    data->push_back(static_cast<char>(link.next));
    data->append(2, '\0');
    for (const std::string& part : link.parts) data->append(part, 0, part.size() > 0xFFFF ? 0xFFFF : part.size());
  }
}

// Accepts only input that fits the layout exactly, and fills a local copy so that history is
// unchanged on false.
bool HistoryDecode(const std::string& header, const std::string& data, SavedHistory* history) {
  if (header.size() != kHistorySlots * kHistoryParts * 2 || data.size() < 4) return false;
  SavedHistory h;
  h.count = Get32(data, 0);
  if (h.count > kHistorySlots - 1) return false;
  size_t at = 4;
  for (int i = 0; i < kHistorySlots; ++i) {
    SavedHistoryLink& link = h.links[i];
    // at never passes the size, so the subtraction cannot wrap.
    if (data.size() - at < 12) return false;
    link.method = static_cast<uint8_t>(data[at]);
    link.identity = Get32(data, at + 4);
    link.prev = static_cast<uint8_t>(data[at + 8]);
    link.next = static_cast<uint8_t>(data[at + 9]);
    // prev and next are slot numbers, so larger values would point outside links.
    if (link.prev > kHistorySlots - 1 || link.next > kHistorySlots - 1) return false;
    at += 12;
    for (int k = 0; k < kHistoryParts; ++k) {
      // Part k of link i has its size at (i * kHistoryParts + k) * 2; the bytes 1, 2 mean 258.
      size_t size = static_cast<size_t>(static_cast<uint8_t>(header[(i * kHistoryParts + k) * 2])) << 8 |
                    static_cast<uint8_t>(header[(i * kHistoryParts + k) * 2 + 1]);
      if (data.size() - at < size) return false;
      link.parts[k] = data.substr(at, size);
      at += size;
    }
  }
  if (at != data.size()) return false;
  *history = h;
  return true;
}

namespace {
HZN32MID BytesMID(const std::string& bytes) {
  HZN32MID mid = HZN32AllocMID(static_cast<uint32_t>(bytes.size()), 1);
  if (mid != kNoMID && !bytes.empty()) std::memcpy(HZN32GetMIDData(mid), bytes.data(), bytes.size());
  return mid;
}
// Takes the full size, zero bytes included, where Text would stop at the first one.
std::string MIDBytes(HZN32MID mid) {
  if (mid == kNoMID) return std::string();
  return std::string(static_cast<const char*>(HZN32GetMIDData(mid)), HZN32GetMIDSize(mid));
}
}  // namespace

// Sizes and data are of use only as a pair, so the commit waits until both keys are set.
int HistorySave(const SavedHistory& history) {
  std::string header, data;
  HistoryEncode(history, &header, &data);
  HZN32MID h = BytesMID(header), d = BytesMID(data);
  int ok = h != kNoMID && d != kNoMID && StoreKeySet(kNoMID, h, "hist:save.header") == 0 &&
           StoreKeySet(kNoMID, d, "hist:save.data") == 0;
  HZN32MemDecUseCount(h);
  HZN32MemDecUseCount(d);
  if (!ok) return 0;
  return StoreKeyCommit(kNoMID, "hist:save") == 0 ? 1 : 0;
}

int HistoryLoad(SavedHistory* history) {
  HZN32MID h = StoreKeyGet(kNoMID, "hist:save.header");
  HZN32MID d = StoreKeyGet(kNoMID, "hist:save.data");
  bool ok = h != kNoMID && d != kNoMID && HistoryDecode(MIDBytes(h), MIDBytes(d), history);
  HZN32MemDecUseCount(h);
  HZN32MemDecUseCount(d);
  return ok ? 1 : 0;
}

// ---- Saved buffers ----

HZN32MID* SavedBufferSlot(int slot) {
  // The handles last as long as the program. Callers change a buffer through the returned pointer,
  // and saving and loading work on the same one.
  static HZN32MID slots[kSavedBufferCount] = {};
  return slot >= 0 && slot < kSavedBufferCount ? &slots[slot] : nullptr;
}

int SavedBufferSave(int slot) {
  HZN32MID* mid = SavedBufferSlot(slot);
  if (mid == nullptr) return 0;
  // An empty buffer is saved by deleting its record, so a later load does not bring back old
  // content.
  if (*mid == kNoMID || HZN32GetMIDSize(*mid) == 0) {
    StoreIndex index = StoreFind(kSavedBufferNames[slot], kSavedBufferSubsystem);
    if (index != kNoStoreIndex) StoreDelete(index);
    return 1;
  }
  StoreIndex index = StoreFindOrCreate(kSavedBufferNames[slot], kSavedBufferSubsystem);
  if (index == kNoStoreIndex) return 0;
  // The added use goes with the handle to the segment; the slot keeps its own.
  StoreSegSetMID(index, 0, HZN32MemIncUseCount(*mid));
  int ok = StoreWrite(index) == 0;
  StoreUnloadIfPersisted(index);
  return ok ? 1 : 0;
}

int SavedBufferLoad(int slot) {
  HZN32MID* mid = SavedBufferSlot(slot);
  if (mid == nullptr) return 0;
  StoreIndex index = StoreFind(kSavedBufferNames[slot], kSavedBufferSubsystem);
  if (index == kNoStoreIndex || !StoreSegHasData(index, 0)) return 0;
  HZN32MID data = StoreSegGetMID(index, 0);
  if (data == kNoMID) return 0;
  std::string bytes = MIDBytes(data);
  HZN32MemDecUseCount(data);
  // An existing handle is resized, not replaced, so its holders find the loaded bytes under the
  // same handle.
  if (*mid == kNoMID) {
    *mid = BytesMID(bytes);
  } else if (HZN32ResizeMID(*mid, static_cast<uint32_t>(bytes.size()), 1) == 0) {
    if (!bytes.empty()) std::memcpy(HZN32GetMIDData(*mid), bytes.data(), bytes.size());
  } else {
    return 0;
  }
  return *mid != kNoMID ? 1 : 0;
}

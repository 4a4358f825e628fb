/*
 * Applies what a navigation carries to an interaction: variable changes, steps on its process
 * contexts, the event or action bound to the arrival, and the event table, timer and marker flags
 * of the card. InteractionBindArrival drives the arrival by running the binding, and ends the
 * activation if nothing took over. InteractionBuildEventTable must run before
 * InteractionSetupTimer, which reads the timer element the former stores. The functions share the
 * interaction record: its activation, its own variable list and the counters that stop endless
 * task chains.
 */
#include "handset_app/browser/core/wml/binding.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/util/var_list.h"
#include "handset_app/browser/core/wml/activation.h"
#include "handset_app/browser/core/wml/go.h"
#include "handset_app/browser/core/wml/history.h"
#include "handset_app/browser/core/wml/interaction.h"
#include "handset_app/browser/core/wml/wml_check.h"
#include "platform/browserkit/url_escape.h"

namespace {

// Yields the condition's result and does not leave the function, so a caller that cannot go on
// must test it and return itself, as InteractionSetVar does.
#define BIND_CHECK(cond, text) WmlCheck((cond), kBindingFile, __LINE__, text)

constexpr uint16_t kClassBrowserExit = 113;
constexpr int kActionGoNew = 20;
constexpr int kActionReturn = 16;
constexpr int kActionExitTask = 17;

// InteractionSetVar, InteractionClearVars and the lookups go through activation.currentVarsMID
// only while this holds.
bool ShowsPage(HZN32MID iMID) { return (WI(iMID)->activation.flags & kActivationCurrent) != 0; }

HZN32MID Deck(HZN32MID iMID) { return WI(iMID)->activation.currentDocumentMID.get(); }

// The texts of a NUL-separated list.
std::string Item(const char* data, uint32_t size, uint32_t* at) {
  // Reads the text at *at and moves *at past its NUL. With "ab\0c" and *at 0 it returns "ab" and
  // leaves *at at 3; the next call returns "c" and stops at size, since a last text may lack its
  // NUL.
  uint32_t start = *at;
  while (*at < size && data[*at] != '\0') ++*at;
  std::string out(data + start, *at - start);
  if (*at < size) ++*at;
  return out;
}

void ResetCounters(navWMLInteraction* wi) {
  wi->eventDepth = 0;
  wi->tasksPerformed = 0;
  wi->enterForwardChain = 0;
}

// A child closes: its return task runs on the root, and its slot empties.
void CloseChild(HZN32MID iMID, int* exitOut) {
  // The closing mark is set even when there is no root; the rest of the work needs one. *exitOut
  // is written only when the browser is to exit, so the caller must initialise it.
  const BrowserNeighbours& n = browser_Neighbours();
  HZN32MID root = InteractionGetRoot();
  WI(iMID)->state |= kStateClosing;
  if (root == kNoMID) return;
  InteractionUse keepRoot(root);
  for (int type = 0; type < kMaxChildrenIMID; ++type) {
    if (WI(root)->children[type].get() != iMID) continue;
    int release = (WI(iMID)->state & kStateChild) != 0 ? 1 : 0;
    uint32_t tag = WI(iMID)->returnTag;
    if (tag != 0) {
      // The exit task may replace what the root is doing. The generation is compared afterwards so
      // that the second, plain return is not performed on a root that has moved on.
      uint32_t generation = InteractionGeneration(root);
      n.ActionPerform(root, kActionExitTask, kNoMID, kNoMID, tag);
      if (InteractionGeneration(root) == generation && (WI(iMID)->treeFlags & kTreeOwnerReturn) != 0) {
        n.ActionPerform(root, kActionReturn, kNoMID, kNoMID, 0);
      }
    }
    // The slot is emptied after the return tasks, because they still read returnTag and treeFlags
    // from the child.
    InteractionSetChild(type, kNoMID, release);
  }
  // A go of the root that was aimed at this child has lost its target.
  if (WI(root)->go.goTarget.get() == iMID) InteractionCancelGo(root);
  const navWMLInteraction* ri = WI(root);
  // The browser exits when nothing is left to show or wait for: no child installed, no go pending
  // or awaiting its response, and no stable activation in the root's history.
  if (!InteractionAnyChildInstalled() && (ri->go.goFlags & (kGoPending | kGoAwaitingResponse)) == 0 &&
      HistoryNoStableActivation(root)) {
    *exitOut = 1;
    n.EventPost(kClassBrowserExit, 0);
  }
}

}  // namespace

// Without a current page the call is silently ignored, whereas InteractionClearVars reports an
// assertion in that case.
void InteractionSetVar(HZN32MID iMID, const char* name, const char* value) {
  if (iMID == kNoMID || !ShowsPage(iMID)) return;
  KitMID vars = WI(iMID)->activation.currentVarsMID;
  if (!BIND_CHECK(vars.index != 0, "WIG(iMID).public.currentVarsMID != kNoMID")) return;
  VarListSetValue(vars.get(), name, value);
}

void InteractionClearVars(HZN32MID iMID) {
  if (iMID == kNoMID) return;
  if (!ShowsPage(iMID)) {
    BrowserAssertFailed(kBindingFile, 324, "0");
    return;
  }
  VarListClear(WI(iMID)->activation.currentVarsMID.get());
}

// Pairs names and values by position. Names "a\0b\0" with values "1\0" set a to "1" and b to the
// empty string; surplus values are ignored, and an empty name ends the list.
void InteractionApplySetvars(HZN32MID iMID, HZN32MID values, HZN32MID names) {
  if (iMID == kNoMID || names == kNoMID) return;
  // Both blocks stay locked for the whole loop because raw pointers into them are held across the
  // InteractionSetVar calls.
  HZN32LockMID(names);
  HZN32LockMID(values);
  const char* nameData = static_cast<const char*>(HZN32GetMIDData(names));
  uint32_t nameSize = HZN32GetMIDSize(names);
  const char* valueData = values != kNoMID ? static_cast<const char*>(HZN32GetMIDData(values)) : "";
  uint32_t valueSize = values != kNoMID ? HZN32GetMIDSize(values) : 0;
  uint32_t n = 0;
  uint32_t v = 0;
  while (n < nameSize && nameData[n] != '\0') {
    std::string name = Item(nameData, nameSize, &n);
    std::string value = v < valueSize ? Item(valueData, valueSize, &v) : std::string();
    InteractionSetVar(iMID, name.c_str(), value.c_str());
  }
  HZN32UnlockMID(values);
  HZN32UnlockMID(names);
}

// Merges into two lists, the current process context's and the interaction's own. Unlike
// InteractionSetVar it needs no current page, so it also works before the new document is shown.
void InteractionMergeVars(HZN32MID iMID, HZN32MID list) {
  if (iMID == kNoMID || list == kNoMID) return;
  WMLContext* context = HistoryCurrentProcessContext(iMID);
  if (context != nullptr) {
    KitMID vars = context->vars;
    HZN32MID merged = VarListMerge(vars.get(), list);
    if (merged != vars.get()) {
      // The merge may return another handle. The context is looked up again before storing it, so
      // that no pointer from before the merge is written through.
      context = HistoryCurrentProcessContext(iMID);
      if (context != nullptr) context->vars.set(merged);
    }
  }
  HZN32MID own = VarListMerge(WI(iMID)->vars.get(), list);
  WI(iMID)->vars.set(own);
}

void InteractionClearAllVars(HZN32MID iMID) {
  if (iMID == kNoMID) return;
  const WMLContext* context = HistoryCurrentProcessContext(iMID);
  if (context != nullptr) VarListClear(context->vars.get());
  VarListClear(WI(iMID)->vars.get());
}

// Removal is asked for with a null value, in the same two lists that InteractionMergeVars fills;
// an empty string would be a value like any other.
void InteractionUnsetVar(HZN32MID iMID, const char* name) {
  if (iMID == kNoMID) return;
  const WMLContext* context = HistoryCurrentProcessContext(iMID);
  if (context != nullptr) VarListSetValue(context->vars.get(), name, nullptr);
  VarListSetValue(WI(iMID)->vars.get(), name, nullptr);
}

// Replaces each $(name) or $(name:conversion) in one pass over the text. Inserted values are not
// scanned again, so a value that itself holds "$(x)" stays as it is. Unknown names, or no current
// page, give an empty text.
std::string InteractionSubstituteVars(HZN32MID iMID, const std::string& text) {
  if (text.find("$(") == std::string::npos) return text;
  HZN32MID vars = iMID != kNoMID && ShowsPage(iMID) ? WI(iMID)->activation.currentVarsMID.get() : kNoMID;
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    const size_t start = text.find("$(", at);
    const size_t end = start == std::string::npos ? std::string::npos : text.find(')', start + 2);
    // No further reference, or one without its closing bracket: the rest is copied literally.
    if (end == std::string::npos) {
      out.append(text, at, std::string::npos);
      break;
    }
    out.append(text, at, start - at);
    std::string name = text.substr(start + 2, end - start - 2);
    // Mode 0 escapes, 1 unescapes and 2 inserts the value unchanged. Any conversion other than
    // escape, e, unesc or u falls to 2, so "$(q:e)" looks up q and escapes it.
    int mode = 2;
    const size_t colon = name.find(':');
    if (colon != std::string::npos) {
      const std::string conversion = name.substr(colon + 1);
      mode = conversion == "escape" || conversion == "e" ? 0 : conversion == "unesc" || conversion == "u" ? 1 : 2;
      name.resize(colon);
    }
    const char* found = vars != kNoMID && !name.empty() ? VarListGetValue(vars, name.c_str()) : nullptr;
    std::string value = found != nullptr ? found : "";
    if (mode == 0) {
      // Escaped for a URL: the bytes a URL cannot hold as they are; its
      // reserved characters and escapes stay.
      static const char kHex[] = "0123456789ABCDEF";
      std::string escaped;
      for (unsigned char c : value) {
        // The NUL test is there because strchr also finds the terminator of its list. A value "a
        // b" becomes "a%20b".
        if (UrlIsUnreserved(c) || (c != '\0' && std::strchr(";/?:@&=+$,%#", c) != nullptr)) {
          escaped += static_cast<char>(c);
        } else {
          escaped += '%';
          escaped += kHex[c >> 4];
          escaped += kHex[c & 15];
        }
      }
      value = escaped;
    } else if (mode == 1) {
      // Unescaping shortens the text in place and returns the new length: "%41b" becomes "Ab", cut
      // from 4 characters to 2.
      value.resize(UrlUnescapeInPlace(value.data()));
    }
    out += value;
    at = end + 1;
  }
  return out;
}

// Only the exact text "true" counts; a missing attribute or another spelling such as "TRUE" gives
// 0.
int InteractionHasNewContext(HZN32MID iMID) {
  if (iMID == kNoMID || Deck(iMID) == kNoMID) return 0;
  HZN32MID text = browser_Neighbours().DeckAttributeText(Deck(iMID), WI(iMID)->activation.card, "newcontext");
  int yes = text != kNoMID && std::strcmp(static_cast<const char*>(HZN32GetMIDData(text)), "true") == 0 ? 1 : 0;
  HZN32MemDecUseCount(text);
  return yes;
}

// Replaces the current process context by a fresh one with empty variables, and carries its newest
// entry over so that the shown card remains in the history.
void InteractionNewContext(HZN32MID iMID) {
  if (iMID == kNoMID) return;
  const BrowserNeighbours& n = browser_Neighbours();
  InteractionUse keep(iMID);
  BIND_CHECK(HistoryProcessContextCount(iMID) > 0, "contextCount");
  WMLActivation copy{};
  bool copied = false;
  int top = HistoryProcessContextCount(iMID) - 1;
  if (top >= 0 && HistoryProcessEntryCount(iMID, top) > 0) {
    // The entry is copied, with uses of its own, before InteractionLeaveContext takes away the
    // context that holds it.
    copied = HistoryProcessEntryCopy(iMID, top, HistoryProcessEntryCount(iMID, top) - 1, &copy) != 0;
    if (copied) {
      ActivationAddUse(&copy);
      // The pushed entry starts without the old one's release state.
      ReleaseStateRelease(&copy.state);
    }
  }
  InteractionLeaveContext(iMID);
  VarListClear(WI(iMID)->vars.get());
  InteractionPushContext(iMID, kNoMID, VarListNew(), kNoMID, 0, 0, 0);
  if (copied) {
    // The pushed entry must have an action set, so an empty one is created if the copy has none.
    if (!copy.rootDoc.kids) copy.rootDoc.kids.set(n.ActionSetNew());
    InteractionPushActivation(iMID, &copy.rootDoc, &copy.request, copy.title.get(), copy.fragment.get(),
                              copy.vars.get(), copy.pageObject.get(), copy.flags);
  }
}

// Reset and exit flags are handled first and rule out a step. Otherwise step 0 just stores data, a
// negative step leaves contexts and step 1 enters a new one. The result is 1 on each path.
int InteractionApplyContextEffect(HZN32MID iMID, const WMLContextEffect* effect, int* exitOut, int skip) {
  if (iMID == kNoMID || effect == nullptr) return 1;
  const BrowserNeighbours& n = browser_Neighbours();
  InteractionUse keep(iMID);
  uint8_t flags = effect->flags;
  if ((flags & kEffectResetProcess) != 0) InteractionProcessReset(iMID);
  bool child = (WI(iMID)->state & kStateChild) != 0 || WI(iMID)->childType < kMaxChildrenIMID;
  // With kEffectExitChildOnly set, the exit is honoured for a child and ignored for other
  // interactions.
  if ((flags & kEffectExit) != 0 && ((flags & kEffectExitChildOnly) == 0 || child)) {
    if (iMID == InteractionGetRoot()) {
      if (exitOut != nullptr) *exitOut = 1;
      n.EventPost(kClassBrowserExit, 0);
    } else {
      int dummy = 0;
      CloseChild(iMID, exitOut != nullptr ? exitOut : &dummy);
    }
  }
  // This also ends the call when a child-only exit was ignored above, so such an effect never
  // moves a context.
  if ((flags & (kEffectExit | kEffectExitChildOnly | kEffectResetProcess)) != 0) return 1;
  HZN32MID data = effect->dataMID.get();
  if (effect->step == 0) {
    // The data is passed with an added use, leaving the effect's own reference intact.
    if (data != kNoMID) HistorySetContextData(iMID, HZN32MemIncUseCount(data), effect->dataWord);
    return 1;
  }
  if ((flags & kEffectByContexts) != 0) {
    InteractionMoveContexts(iMID, effect->step);
    n.PageGroupBegin();
    return 1;
  }
  if (effect->step < 0) {
    // A step of -2 leaves two contexts; the data of the context then reached is cleared.
    for (int k = 0; k < -effect->step; ++k) InteractionLeaveContext(iMID);
    HistorySetContextData(iMID, kNoMID, 0);
    n.PageGroupBegin();
    return 1;
  }
  if (effect->step == 1) {
    // The data is set before the push, while the context being left is still the current one.
    HistorySetContextData(iMID, HZN32MemIncUseCount(data), effect->dataWord);
    InteractionPushContext(iMID, kNoMID, VarListNew(), kNoMID, 0, skip, (flags & kEffectKeep) != 0 ? 1 : 0);
  }
  return 1;
}

// Tries the bound element, then the event index, then the plain action. Returns 1 when one of them
// took over and 0 when the arrival should continue normally; the counters raised here are taken
// back by InteractionBindArrival.
int InteractionRunEventBinding(HZN32MID iMID, const WMLEventBinding* binding) {
  if (iMID == kNoMID || binding == nullptr) return 0;
  const BrowserNeighbours& n = browser_Neighbours();
  InteractionUse keep(iMID);
  navWMLInteraction* wi = WI(iMID);
  ++wi->eventDepth;
  ++wi->tasksPerformed;
  if (binding->eventIndex == kEventOnEnterForward) ++wi->enterForwardChain;
  if (binding->eventElement != 0) {
    HZN32MID deck = Deck(iMID);
    // eventElement refers into the deck the binding was made for. Another length means another
    // deck, so the element is not used, and the event index and action are not tried either.
    if (deck == kNoMID || HZN32GetMIDSize(deck) != binding->deckLength) return 0;
    uint32_t element = binding->eventElement;
    if (binding->taskAction != kActionOnExit) {
      BIND_CHECK(binding->taskAction == kActionOnThrow, "events->taskAction == kActionOnThrow");
      HZN32MID name = binding->exceptionName.get();
      BIND_CHECK(name != kNoMID, "events->taskEventExceptionNameMID != kNoMID");
      const char* text = name != kNoMID ? static_cast<const char*>(HZN32GetMIDData(name)) : "";
      uint32_t catcher = n.WmlFindCatch(deck, element, text);
      // No catch in this deck matches the exception name, so it is thrown again with added uses on
      // name and values, and the binding keeps its own references.
      if (catcher == 0) {
        n.InteractionThrow(iMID, HZN32MemIncUseCount(name), HZN32MemIncUseCount(binding->values.get()));
        return 1;
      }
      // Clearing comes before InteractionApplySetvars below; the other order would wipe the values
      // just delivered.
      if (n.DeckCatchClearsVars(deck, catcher)) InteractionClearVars(iMID);
      element = catcher;
    }
    BIND_CHECK(element != 0, "eventTag != (WBXMLDesc)0");
    HZN32MID names = n.WmlTaskGetValueList(deck, element, 1);
    InteractionApplySetvars(iMID, binding->values.get(), names);
    HZN32MemDecUseCount(names);
    int action = binding->taskAction == kActionOnExit ? static_cast<int>(kActionOnExit) : static_cast<int>(kActionOnThrow);
    // If the element has no task to run, control falls through to the event index and the action.
    if (n.InteractionRunElementTask(iMID, action, deck, element)) return 1;
  }
  if (binding->eventIndex != 0) return n.EventPerform(iMID, static_cast<int>(binding->eventIndex));
  if (binding->actionType != 0) {
    ++WI(iMID)->tasksPerformed;
    n.ActionPerform(iMID, static_cast<int>(binding->actionType), binding->actionArgument.get(), kNoMID, 0);
    return 1;
  }
  return 0;
}

void InteractionBindArrival(HZN32MID iMID, const WMLEventBinding* binding, int backward, int home) {
  if (iMID == kNoMID) return;
  const BrowserNeighbours& n = browser_Neighbours();
  InteractionUse keep(iMID);
  navWMLInteraction* wi = WI(iMID);
  // Cards whose arrival tasks keep leading to one another would never come to rest. At either
  // limit the counters restart from zero, so the loop page begins with a full allowance, and the
  // binding is not run.
  if (wi->eventDepth >= kMaxEventDepth || wi->enterForwardChain >= kMaxEnterForwardChain) {
    ResetCounters(wi);
    HZN32MID url = MemNewStringMID("internal:loop");
    n.ActionPerform(iMID, kActionGoNew, url, kNoMID, 0);
    HZN32MemDecUseCount(url);
    return;
  }
  if (InteractionRunEventBinding(iMID, binding)) return;
  // No task ran, so the depth and task count added by InteractionRunEventBinding are taken back.
  wi = WI(iMID);
  if (wi->eventDepth > 0) --wi->eventDepth;
  if (wi->tasksPerformed > 0) --wi->tasksPerformed;
  if (!home && (wi->activation.flags & kActivationNoDisplay) != 0) {
    if (n.EventPerform(iMID, backward ? kEventOnEnterForward : kEventOnEnterBackward)) return;
  }
  // Reached when neither a bound task nor an event took over, so the card stays and its activation
  // is completed.
  InteractionActivationEnd(iMID);
}

void InteractionBuildEventTable(HZN32MID iMID) {
  if (iMID == kNoMID) return;
  // If the allocation fails, the previous table and timer element stay in place.
  HZN32MID table = HZN32AllocMID(kEventTableSize * 4, 1);
  if (table == kNoMID) return;
  std::memset(HZN32GetMIDData(table), 0, kEventTableSize * 4);
  // EventTableBuild writes through a raw pointer, so the block is locked while it runs.
  HZN32LockMID(table);
  uint32_t timer = browser_Neighbours().EventTableBuild(iMID, Deck(iMID), WI(iMID)->activation.card, 0,
                                                        static_cast<uint32_t*>(HZN32GetMIDData(table)));
  HZN32UnlockMID(table);
  InteractionActivation& a = WI(iMID)->activation;
  // The new table is installed before the old one is released, so the activation never refers to a
  // released table.
  HZN32MID old = a.eventTable.get();
  a.eventTable.set(table);
  a.timerElement = timer;
  HZN32MemDecUseCount(old);
}

// Handles two kinds of element: a meta refresh, counted in seconds, and a card timer, counted in
// tenths of a second. Both end up in timerDelay as milliseconds.
void InteractionSetupTimer(HZN32MID iMID) {
  if (iMID == kNoMID) return;
  const BrowserNeighbours& n = browser_Neighbours();
  HZN32MID deck = Deck(iMID);
  uint32_t element = WI(iMID)->activation.timerElement;
  if (element == 0 || deck == kNoMID) return;
  auto text = [](HZN32MID mid) { return mid != kNoMID ? static_cast<const char*>(HZN32GetMIDData(mid)) : nullptr; };
  if (n.DeckTagIs(deck, element, "meta")) {
    // A refresh read again starts from none.
    InteractionActivation& before = WI(iMID)->activation;
    HZN32MID stale = before.refreshUrl.get();
    before.refreshUrl.set(kNoMID);
    before.timerDelay = 0;
    HZN32MemDecUseCount(stale);
    HZN32MID content = n.DeckAttributeText(deck, element, "content");
    if (content == kNoMID) return;
    std::string c = text(content);
    HZN32MemDecUseCount(content);
    HZN32MID url = kNoMID;
    size_t semi = c.find(';');
    std::string head = semi == std::string::npos ? c : c.substr(0, semi);
    if (semi != std::string::npos) {
      // The URL starts after the first equals sign that follows the semicolon: "5;url=/a?b=c"
      // gives "/a?b=c". A semicolon without an equals sign sets no refresh.
      size_t eq = c.find('=', semi);
      if (eq != std::string::npos) url = MemNewStringMID(c.c_str() + eq + 1);
    } else {
      // A bare number such as "5" refreshes the page's own request URL, which gets an added use
      // because refreshUrl holds it too.
      url = HZN32MemIncUseCount(WI(iMID)->activation.request.url.get());
    }
    if (url == kNoMID) return;
    long seconds = std::strtol(head.c_str(), nullptr, 10);
    // The cap keeps the product within 32 bits: 4000000 seconds give 4000000000 milliseconds,
    // below the limit of 4294967295.
    uint32_t delay = seconds <= 0 ? 0 : static_cast<uint32_t>(seconds > 4000000 ? 4000000 : seconds) * 1000u;
    // An explicit "0" becomes 1 millisecond, while text without a number stays 0, so the two can
    // be told apart.
    if (seconds == 0 && head == "0") delay = 1;
    InteractionActivation& a = WI(iMID)->activation;
    HZN32MID old = a.refreshUrl.get();
    a.refreshUrl.set(url);
    a.timerDelay = delay;
    HZN32MemDecUseCount(old);
    return;
  }
  WmlCheck(n.DeckTagIs(deck, element, "timer") != 0, kTimerFile, 1027,
           "!WBXMLCompareTagToken(doc, timerTag, wbxml_tag_timer)");
  HZN32MID name = n.DeckAttributeText(deck, element, "name");
  long delay = 0;
  // A value already held by the named variable wins over the element's value attribute, which
  // serves as the default and is then stored in the variable.
  const char* held = name != kNoMID && ShowsPage(iMID)
                         ? VarListGetValue(WI(iMID)->activation.currentVarsMID.get(), text(name))
                         : nullptr;
  if (held != nullptr) {
    delay = std::strtol(held, nullptr, 10);
  } else {
    HZN32MID value = n.DeckAttributeText(deck, element, "value");
    if (value != kNoMID) {
      delay = std::strtol(text(value), nullptr, 10);
      if (name != kNoMID) InteractionSetVar(iMID, text(name), text(value));
      HZN32MemDecUseCount(value);
    }
  }
  InteractionActivation& a = WI(iMID)->activation;
  HZN32MID oldName = a.timerVarName.get();
  // The name's reference passes to the activation here, so it is not released in this function;
  // the former name is.
  a.timerVarName.set(name);
  HZN32MemDecUseCount(oldName);
  if (delay < 0) delay = 0;
  // Same 32-bit bound as for the refresh: 40000000 tenths times 100 is 4000000000. A usual value
  // of "50" gives 5000 milliseconds.
  if (delay > 40000000) delay = 40000000;
  a.timerDelay = static_cast<uint32_t>(delay) * 100u;
  // A re-activated interaction gets its timer marked on at once; otherwise the mark is cleared.
  if ((WI(iMID)->state2 & kState2Reactivated) != 0) {
    a.flags |= kActivationTimerOn;
  } else {
    a.flags &= static_cast<uint8_t>(~kActivationTimerOn);
  }
}

// Takes milliseconds, not the tenths of a second used by the timer element, and applies no cap.
void InteractionSetTimerDelay(HZN32MID iMID, uint32_t milliseconds) {
  if (iMID != kNoMID && ShowsPage(iMID)) WI(iMID)->activation.timerDelay = milliseconds;
}

void InteractionReadMarkers(HZN32MID iMID) {
  if (iMID == kNoMID) return;
  const BrowserNeighbours& n = browser_Neighbours();
  HZN32MID deck = Deck(iMID);
  uint32_t card = WI(iMID)->activation.card;
  int first = HistoryCurrentIsFirstCard(iMID);
  HZN32MID id = n.DeckAttributeText(deck, card, "id");
  // The id is copied because its handle is released next. A card without an id passes a null key
  // instead of an empty one.
  std::string key = id != kNoMID ? static_cast<const char*>(HZN32GetMIDData(id)) : "";
  HZN32MemDecUseCount(id);
  const char* cardKey = id != kNoMID ? key.c_str() : nullptr;
  int noDisplay = n.WmlDeckMetaFlag(deck, "vnd.up.nodisplay", cardKey, first, 0);
  int hdml = n.WmlDeckMetaFlag(deck, "vnd.up.hdml", cardKey, first, 0);
  InteractionActivation& a = WI(iMID)->activation;
  // Both marker bits are cleared before being set again, so nothing remains from a card read
  // earlier; the other flags are kept.
  a.flags = static_cast<uint8_t>((a.flags & ~(kActivationNoDisplay | kActivationHdml)) |
                                 (noDisplay ? kActivationNoDisplay : 0) | (hdml ? kActivationHdml : 0));
}

/*
 * Keeps an interaction's browsing history as two copies, a stable one and a process one: each is a
 * stack of contexts owning stacks of activations, with two indexes marking the current entry.
 * InteractionProcessBegin copies stable over process, the push, truncate and move functions then
 * work on the process side, and InteractionProcessCommit copies the result back over stable.
 * Trimming takes entries off a side and notes their identities, so that the next begin or commit
 * also drops them from the side it copies from. The history views read the stable side. Records
 * hold counted handles, so each stack copy adds its own uses.
 */
#include "handset_app/browser/core/wml/history.h"

#include <algorithm>
#include <cstring>

#include "handset_app/browser/core/base/browser_globals.h"
#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/util/var_list.h"
#include "handset_app/browser/core/wml/interaction.h"
#include "handset_app/browser/core/wml/wml_check.h"

namespace {

// Counters for the time when browser_globals_ptr is null, one per accessor below. The accessors
// return references, so callers advance the active counter in place, and numbers drawn without the
// globals belong to a separate sequence.
uint32_t gSpareSerials[3];
uint32_t& ActivationSerial() { return browser_globals_ptr != nullptr ? browser_globals_ptr->activationSerial : gSpareSerials[0]; }
uint32_t& VisitCounter() { return browser_globals_ptr != nullptr ? browser_globals_ptr->visitCounter : gSpareSerials[1]; }
uint32_t& ContextSerial() { return browser_globals_ptr != nullptr ? browser_globals_ptr->contextSerial : gSpareSerials[2]; }

// Resizes a stack handle to `count` records (0 frees it); false when the
// heap refused.
template <typename Record>
bool StackResize(KitMID* field, int count) {
  // The record count is stored nowhere: the measure functions derive it from the block's byte
  // size, so resizing is what changes the count. The field itself changes only on the first
  // allocation and on the final free, and a caller that passed a local copy of the field must
  // store it back after either.
  HZN32MID mid = field->get();
  if (count <= 0) {
    if (mid != kNoMID) HZN32FreeMID(mid);
    field->index = 0;
    return true;
  }
  uint32_t bytes = static_cast<uint32_t>(count) * sizeof(Record);
  if (mid == kNoMID) {
    mid = HZN32AllocMID(bytes, 1);
    if (mid == kNoMID) return false;
    field->set(mid);
    return true;
  }
  return HZN32ResizeMID(mid, bytes, 1) == 0;
}

bool IndexOk(int index, int measure, const char* rangeText) {
  // The current positions are kept in int16_t fields, whose largest value is 32767. An empty or
  // kNoMID stack measures 0, so the second test then rejects any index before the At functions do
  // pointer arithmetic.
  if (!WML_CHECK(index <= 32767, "index <= 32767")) return false;
  return WML_CHECK(index >= 0 && index < measure, rangeText);
}

const char* const kActivationRange = "index < interactionWMLActivationStackMeasure(activationsMID)";
const char* const kContextRange = "index < interactionWMLPlusContextStackMeasure(contextsMID)";

void ContextRelease(WMLContext* context) {
  // The activation stack belongs to this context alone, so its entries are released newest first
  // and the block is freed outright, while vars, marker and data may be shared and only lose a
  // use. Clearing the handles leaves a record that holds nothing.
  HZN32MID activations = context->activationsMID.get();
  int n = interactionWMLActivationStackMeasure(activations);
  for (int k = n - 1; k >= 0; --k) ActivationRelease(ActivationStackAt(activations, k));
  if (activations != kNoMID) HZN32FreeMID(activations);
  context->activationsMID.index = 0;
  HZN32MemDecUseCount(context->vars.get());
  HZN32MemDecUseCount(context->marker.get());
  HZN32MemDecUseCount(context->dataMID.get());
  context->vars.index = context->marker.index = context->dataMID.index = 0;
}

void ContextAddUse(WMLContext* context) {
  // The activation stack gets no use here because a copied context needs a stack of its own.
  // ContextStackCopy puts that deep copy into the record before it calls this.
  HZN32MemIncUseCount(context->vars.get());
  HZN32MemIncUseCount(context->marker.get());
  HZN32MemIncUseCount(context->dataMID.get());
}

// Removes the activation at `index` of a context's stack, releasing it.
void ActivationRemove(KitMID* field, int index) {
  HZN32MID mid = field->get();
  int n = interactionWMLActivationStackMeasure(mid);
  if (!WML_CHECK(n > 0, "activationCount") || index < 0 || index >= n) return;
  // The record is lifted out before memmove overwrites its place, and it is released last, when
  // the stack is consistent again, so release callbacks do not meet a half-shifted array. Removing
  // index 1 of 4 moves two records down and leaves three. Removing the only record frees the block
  // and clears *field.
  WMLActivation gone = *ActivationStackAt(mid, index);
  auto* base = static_cast<WMLActivation*>(HZN32GetMIDData(mid));
  std::memmove(base + index, base + index + 1, static_cast<size_t>(n - index - 1) * sizeof(WMLActivation));
  StackResize<WMLActivation>(field, n - 1);
  ActivationRelease(&gone);
}

// Removes the context at `index` of a stack, releasing it.
void ContextRemove(KitMID* field, int index) {
  HZN32MID mid = field->get();
  int n = interactionWMLPlusContextStackMeasure(mid);
  if (!WML_CHECK(n > 0, "contextCount") || index < 0 || index >= n) return;
  // Works in the same order as ActivationRemove. The current context index is not adjusted here: a
  // caller that removes a context below the current one must lower the index itself, as
  // InteractionPushContext and TrimSide do.
  WMLContext gone = *ContextStackAt(mid, index);
  auto* base = static_cast<WMLContext*>(HZN32GetMIDData(mid));
  std::memmove(base + index, base + index + 1, static_cast<size_t>(n - index - 1) * sizeof(WMLContext));
  StackResize<WMLContext>(field, n - 1);
  ContextRelease(&gone);
}

// ---- Identities trimmed since the last begin or commit ----
constexpr uint32_t kTrimContext = 0;
constexpr uint32_t kTrimActivation = 1;

void NoteTrimmed(HZN32MID iMID, uint32_t kind, uint32_t id) {
  KitMID field = WI(iMID)->trimmedMID;
  HZN32MID list = field.get();
  // The list is a flat run of 32-bit pairs, kind then id, 8 bytes each. With two pairs stored,
  // size is 16, so the third pair lands in words[4] and words[5]. If the heap refuses the room,
  // the identity is not noted and the other side will keep its copy.
  uint32_t size = list != kNoMID ? HZN32GetMIDSize(list) : 0;
  if (list == kNoMID) {
    list = HZN32AllocMID(8, 1);
    if (list == kNoMID) return;
    WI(iMID)->trimmedMID.set(list);
  } else if (HZN32ResizeMID(list, size + 8, 1) != 0) {
    return;
  }
  auto* words = static_cast<uint32_t*>(HZN32GetMIDData(list));
  words[size / 4] = kind;
  words[size / 4 + 1] = id;
}

bool IsTrimmed(HZN32MID list, uint32_t kind, uint32_t id) {
  if (list == kNoMID) return false;
  const auto* words = static_cast<const uint32_t*>(HZN32GetMIDData(list));
  uint32_t n = HZN32GetMIDSize(list) / 8;
  for (uint32_t k = 0; k < n; ++k) {
    // The kind is part of the match because context serials and activation ids come from separate
    // counters and can have equal values.
    if (words[2 * k] == kind && words[2 * k + 1] == id) return true;
  }
  return false;
}

// The deep copy of an activation stack: every handle of every copied entry
// gets a use; entries named in `trimmed` are left out, and `index` (the
// history index in this context, or null) follows.
HZN32MID ActivationStackCopy(HZN32MID src, HZN32MID trimmed, int16_t* index) {
  int n = interactionWMLActivationStackMeasure(src);
  if (n == 0) {
    if (index != nullptr) *index = -1;
    return kNoMID;
  }
  KitMID copy{0};
  if (!StackResize<WMLActivation>(&copy, n)) return kNoMID;
  int kept = 0;
  int newIndex = -1;
  for (int k = 0; k < n; ++k) {
    const WMLActivation* from = ActivationStackAt(src, k);
    if (IsTrimmed(trimmed, kTrimActivation, from->id)) continue;
    WMLActivation* to = static_cast<WMLActivation*>(HZN32GetMIDData(copy.get())) + kept;
    *to = *from;
    // The assignment above duplicates handles without counting them. Adding the uses makes the
    // copy an owner in its own right; without them, freeing one stack would release what the other
    // still refers to.
    ActivationAddUse(to);
    // The index ends on the last kept entry at or before the old position. With three entries,
    // index 1 and entry 1 trimmed, newIndex stays at 0, the entry before it. If entry 0 was
    // current and is trimmed, the result is -1.
    if (index != nullptr && k <= *index) newIndex = kept;
    ++kept;
  }
  if (index != nullptr) *index = static_cast<int16_t>(*index < 0 ? -1 : newIndex);
  // The block was sized for all n entries. Cutting it to the kept ones makes its size tell the
  // true count, and when nothing was kept the block is freed and the function returns kNoMID.
  StackResize<WMLActivation>(&copy, kept);
  return copy.get();
}

// The deep copy of a context stack, leaving out what `trimmed` names. The
// indexes (context, history) follow the entries they pointed at; a
// removed current entry gives way to the one before it.
HZN32MID ContextStackCopy(HZN32MID src, HZN32MID trimmed, int16_t* contextIndex, int16_t* historyIndex) {
  int contextCount = interactionWMLPlusContextStackMeasure(src);
  if (contextCount == 0) {
    *contextIndex = -1;
    *historyIndex = -1;
    return kNoMID;
  }
  KitMID copy{0};
  if (!StackResize<WMLContext>(&copy, contextCount)) return kNoMID;
  // The pointer `from` reaches into src while ActivationStackCopy allocates new blocks, so src
  // stays locked for the length of the loop.
  HZN32LockMID(src);
  int deltaTop = 0;
  int deltaBottom = 0;
  int newCtxCount = 0;
  int newContext = -1;
  int16_t newHistory = -1;
  for (int c = 0; c < contextCount; ++c) {
    const WMLContext* from = ContextStackAt(src, c);
    if (IsTrimmed(trimmed, kTrimContext, from->serial)) {
      // Contexts trimmed before the first kept one count as bottom, later ones as top. The two
      // counts serve only the consistency checks after the loop; the interaction's own delta
      // fields are not touched here.
      if (newCtxCount == 0) {
        ++deltaBottom;
      } else {
        ++deltaTop;
      }
      continue;
    }
    WMLContext record = *from;
    int16_t entry = c == *contextIndex ? *historyIndex : -1;
    HZN32MID activations = ActivationStackCopy(from->activationsMID.get(), trimmed, c == *contextIndex ? &entry : nullptr);
    record.activationsMID.set(activations);
    // The trim counts describe what was cut from the source stack since it was made. The copy
    // starts without cuts, so its counts start at zero.
    record.trimTop = record.trimBottom = 0;
    ContextAddUse(&record);
    *ContextStackAt(copy.get(), newCtxCount) = record;
    // The last kept context at or before the current one wins. If contexts 0, 1 and 2 exist, 1 is
    // current and 1 is trimmed, the new position is context 0 at its newest entry, the place a
    // step back would reach.
    if (c <= *contextIndex) {
      newContext = newCtxCount;
      newHistory = c == *contextIndex ? entry
                                      : static_cast<int16_t>(interactionWMLActivationStackMeasure(activations) - 1);
    }
    ++newCtxCount;
  }
  HZN32UnlockMID(src);
  if (deltaTop + deltaBottom > 0) {
    WML_CHECK((deltaTop > 0) || (deltaBottom > 0), "(deltaTop > 0) || (deltaBottom > 0)");
    WML_CHECK(deltaTop + deltaBottom + newCtxCount == contextCount, "deltaTop + deltaBottom + newCtxCount == contextCount");
    WML_CHECK(contextCount >= deltaTop, "contextCount >= deltaTop");
    if (*contextIndex >= 0 && newCtxCount > 0) {
      // The current context and all older ones are gone, so the position moves forward to the
      // oldest kept context. The history index becomes 0, or -1 when that context has no
      // activations: min(0, 3 - 1) is 0 and min(0, 0 - 1) is -1.
      if (newContext < 0) {
        newContext = 0;
        newHistory = static_cast<int16_t>(
            std::min<int>(0, interactionWMLActivationStackMeasure(ContextStackAt(copy.get(), 0)->activationsMID.get()) - 1));
      }
      WML_CHECK(newContext >= 0, "contextIndex >= 0");
    }
  }
  if (*contextIndex < 0) {
    newContext = -1;
    newHistory = -1;
  }
  StackResize<WMLContext>(&copy, newCtxCount);
  *contextIndex = static_cast<int16_t>(newContext);
  *historyIndex = newHistory;
  return copy.get();
}

void ClearDeltas(navWMLInteraction* wi) {
  wi->deltaStableTop = wi->deltaStableBottom = wi->deltaProcessTop = wi->deltaProcessBottom = 0;
}

void EmptyWalkHook(HZN32MID iMID) {
  // The hook is copied out and cleared before its release runs, so the interaction no longer
  // refers to it while the callback executes.
  KitReleaseState hook = WI(iMID)->walkHook;
  std::memset(&WI(iMID)->walkHook, 0, sizeof hook);
  ReleaseStateRelease(&hook);
}

// Replaces a side's stack by its copy without the trimmed entries.
void PurgeTrimmed(HZN32MID iMID, bool stable) {
  // One list serves both sides. Begin purges the stable stack with it before copying from stable,
  // and commit purges the process stack before copying from process, so an entry trimmed on just
  // one side does not come back through the copy.
  HZN32MID trimmed = WI(iMID)->trimmedMID.get();
  if (trimmed == kNoMID) return;
  navWMLInteraction* wi = WI(iMID);
  KitMID* field = stable ? &wi->stableContextsMID : &wi->processContextsMID;
  int16_t c = stable ? wi->stableContextIndex : wi->currentProcessContextIndex;
  int16_t h = stable ? wi->stableHistoryIndex : wi->currentProcessHistoryIndex;
  HZN32MID old = field->get();
  HZN32MID copy = ContextStackCopy(old, trimmed, &c, &h);
  wi = WI(iMID);
  field = stable ? &wi->stableContextsMID : &wi->processContextsMID;
  field->set(copy);
  if (stable) {
    wi->stableContextIndex = c;
    wi->stableHistoryIndex = h;
  } else {
    wi->currentProcessContextIndex = c;
    wi->currentProcessHistoryIndex = h;
  }
  // The old stack is freed only after its copy has been installed. The copy has already added its
  // uses by then, so handles shared by both do not drop to zero in between.
  ContextStackFree(old);
}

void ForgetTrimmed(HZN32MID iMID) {
  HZN32MID trimmed = WI(iMID)->trimmedMID.get();
  WI(iMID)->trimmedMID.index = 0;
  HZN32MemDecUseCount(trimmed);
}

HZN32MID ProcessContexts(HZN32MID iMID) { return WI(iMID)->processContextsMID.get(); }

int ProcessContextCount(HZN32MID iMID) { return interactionWMLPlusContextStackMeasure(ProcessContexts(iMID)); }

int ContextActivationCount(HZN32MID contexts, int index) {
  if (index < 0 || index >= interactionWMLPlusContextStackMeasure(contexts)) return 0;
  return interactionWMLActivationStackMeasure(ContextStackAt(contexts, index)->activationsMID.get());
}

// A relative position on the process stack; false when out of range.
bool Resolve(HZN32MID iMID, int contextOffset, int entryOffset, int* contextOut, int* entryOut) {
  const navWMLInteraction* wi = WI(iMID);
  HZN32MID contexts = wi->processContextsMID.get();
  int count = interactionWMLPlusContextStackMeasure(contexts);
  int c = wi->currentProcessContextIndex + contextOffset;
  if (wi->currentProcessContextIndex < 0 || c < 0 || c >= count) return false;
  // The entry offset counts from a place that depends on the context: from the current entry in
  // the current context, from the newest entry in an older one, from the oldest in a newer one.
  // With offsets (-1, 0) and an older context of 4 entries, e is 0 + 4 - 1 = 3.
  int n = ContextActivationCount(contexts, c);
  int e;
  if (contextOffset == 0) {
    e = wi->currentProcessHistoryIndex + entryOffset;
  } else if (contextOffset < 0) {
    e = entryOffset + n - 1;
  } else {
    e = entryOffset;
  }
  // One step past a context's newest entry means the first entry of the next context. At entry 2
  // of 3, an offset of 1 gives e == 3 and moves on; an offset of 2 gives 4 and fails.
  if (e == n) {
    ++c;
    if (c >= count || ContextActivationCount(contexts, c) == 0) return false;
    e = 0;
  } else if (e < 0 || e > n) {
    return false;
  }
  *contextOut = c;
  *entryOut = e;
  return true;
}

// What the other side shows: neither its current context nor its current
// entry is trimmed from this side, since the commit would drop it there.
struct Shown {
  // 0 means that the side shows no context; in the same way activationId is 0 when it shows no
  // entry.
  uint32_t contextSerial;
  uint32_t activationId;
};

Shown ShownOn(HZN32MID iMID, bool stable) {
  const WMLContext* c = stable ? HistoryCurrentStableContext(iMID) : HistoryCurrentProcessContext(iMID);
  const WMLActivation* a = stable ? HistoryCurrentStableActivation(iMID) : HistoryCurrentProcessActivation(iMID);
  return Shown{c != nullptr ? c->serial : 0, a != nullptr ? a->id : 0};
}

// One trim step of one side; true when it removed something.
bool TrimSide(HZN32MID iMID, bool stable, bool atNewest, Shown other) {
  // Tries to remove a whole context at the chosen end first, and falls back to a single activation
  // otherwise. Each removal is counted in the side's delta fields and noted for the other side,
  // and one call removes at most one record.
  navWMLInteraction* wi = WI(iMID);
  KitMID* field = stable ? &wi->stableContextsMID : &wi->processContextsMID;
  int16_t* ci = stable ? &wi->stableContextIndex : &wi->currentProcessContextIndex;
  int16_t* hi = stable ? &wi->stableHistoryIndex : &wi->currentProcessHistoryIndex;
  int16_t* deltaTop = stable ? &wi->deltaStableTop : &wi->deltaProcessTop;
  int16_t* deltaBottom = stable ? &wi->deltaStableBottom : &wi->deltaProcessBottom;
  HZN32MID contexts = field->get();
  int count = interactionWMLPlusContextStackMeasure(contexts);
  if (count == 0) return false;
  int end = atNewest ? count - 1 : 0;
  const WMLContext* endContext = ContextStackAt(contexts, end);
  // A whole context may go only if it is not this side's current one, carries kContextTrimmable
  // and is not what the other side shows.
  if (*ci != end && (endContext->flags & kContextTrimmable) != 0 && endContext->serial != other.contextSerial) {
    uint32_t serial = endContext->serial;
    int16_t* delta = atNewest ? deltaTop : deltaBottom;
    ++*delta;
    // Removing the oldest context shifts the rest down by one, so a current index of 2 must become
    // 1 to stay on the same context. A removal at the newest end shifts nothing.
    if (!atNewest && *ci >= 0) --*ci;
    ContextRemove(field, end);
    NoteTrimmed(iMID, kTrimContext, serial);
    return true;
  }
  int target = end;
  // When the newest context is the current one, the cut moves to the oldest context, away from the
  // shown position.
  if (atNewest && *ci == end) target = 0;
  WMLContext* context = ContextStackAt(contexts, target);
  int n = interactionWMLActivationStackMeasure(context->activationsMID.get());
  // The last activation of a context is not trimmed here, so the context does not become empty and
  // its stack handle stays allocated.
  if (n <= 1) return false;
  int index = *hi;
  // Within the current context the entry furthest from the current index goes. With n = 5 and
  // index 3, one newer entry against three older ones makes the oldest the victim; with index 1 it
  // is the newest. As n is at least 2, the current entry itself is not chosen.
  bool oldest = n - index - 1 < index;
  int victim = oldest ? 0 : n - 1;
  uint32_t id = ActivationStackAt(context->activationsMID.get(), victim)->id;
  if (id == other.activationId) return false;
  if (oldest) {
    ++context->trimBottom;
    ++*deltaBottom;
  } else {
    ++context->trimTop;
    ++*deltaTop;
  }
  // Entries above the removed oldest one move down, so the index follows to stay on the same
  // activation.
  if (target == *ci && oldest && *hi >= 0) --*hi;
  // The activation stack's handle stays: it only shrinks.
  KitMID activations = context->activationsMID;
  ActivationRemove(&activations, victim);
  NoteTrimmed(iMID, kTrimActivation, id);
  return true;
}

uint32_t TrimChild(HZN32MID child, const void*, void*) { return InteractionTrimHistory(child) != 0 ? 1 : 0; }

// Every activation of a stack.
template <typename Fn>
void ForEachActivation(HZN32MID contexts, Fn fn) {
  // The counts are read once before each loop. The callback may change a record in place but must
  // not add or remove records of the stack being walked.
  int count = interactionWMLPlusContextStackMeasure(contexts);
  for (int c = 0; c < count; ++c) {
    HZN32MID activations = ContextStackAt(contexts, c)->activationsMID.get();
    int n = interactionWMLActivationStackMeasure(activations);
    for (int k = 0; k < n; ++k) fn(ActivationStackAt(activations, k));
  }
}

}  // namespace

// ---- Stack primitives ----

int16_t interactionWMLActivationStackMeasure(HZN32MID activationsMID) {
  // The count is the block size divided by the record size, so a stack must be resized to exactly
  // the records it holds and must not carry spare room.
  return activationsMID == kNoMID ? 0 : static_cast<int16_t>(HZN32GetMIDSize(activationsMID) / sizeof(WMLActivation));
}

int16_t interactionWMLPlusContextStackMeasure(HZN32MID contextsMID) {
  return contextsMID == kNoMID ? 0 : static_cast<int16_t>(HZN32GetMIDSize(contextsMID) / sizeof(WMLContext));
}

WMLActivation* ActivationStackAt(HZN32MID activationsMID, int index) {
  // The result points into the stack's block itself. Don't keep it across a push, a removal or
  // another resize of the same stack, since the block can change under it.
  if (!IndexOk(index, interactionWMLActivationStackMeasure(activationsMID), kActivationRange)) return nullptr;
  return static_cast<WMLActivation*>(HZN32GetMIDData(activationsMID)) + index;
}

WMLContext* ContextStackAt(HZN32MID contextsMID, int index) {
  if (!IndexOk(index, interactionWMLPlusContextStackMeasure(contextsMID), kContextRange)) return nullptr;
  return static_cast<WMLContext*>(HZN32GetMIDData(contextsMID)) + index;
}

void ActivationRelease(WMLActivation* a) {
  if (a == nullptr) return;
  const BrowserNeighbours& n = browser_Neighbours();
  // The record is copied and zeroed before anything is released. The release callbacks may run
  // foreign code, and by then the entry in the stack no longer names the handles being given up.
  WMLActivation copy = *a;
  std::memset(a, 0, sizeof *a);
  n.DocInfoRelease(&copy.rootDoc);
  HZN32MemDecUseCount(copy.request.url.get());
  HZN32MemDecUseCount(copy.request.postData.get());
  HZN32MemDecUseCount(copy.request.headers.get());
  n.PageObjectRelease(copy.pageObject.get());
  ReleaseStateRelease(&copy.state);
  HZN32MemDecUseCount(copy.title.get());
  HZN32MemDecUseCount(copy.fragment.get());
  HZN32MemDecUseCount(copy.vars.get());
}

void ActivationAddUse(WMLActivation* a) {
  if (a == nullptr) return;
  const BrowserNeighbours& n = browser_Neighbours();
  n.DocInfoAddUse(&a->rootDoc);
  HZN32MemIncUseCount(a->request.url.get());
  HZN32MemIncUseCount(a->request.postData.get());
  HZN32MemIncUseCount(a->request.headers.get());
  n.PageObjectRetain(a->pageObject.get());
  ReleaseStateAddUse(&a->state);
  HZN32MemIncUseCount(a->title.get());
  HZN32MemIncUseCount(a->fragment.get());
  HZN32MemIncUseCount(a->vars.get());
}

void ContextStackFree(HZN32MID contextsMID) {
  if (contextsMID == kNoMID) return;
  for (int c = interactionWMLPlusContextStackMeasure(contextsMID) - 1; c >= 0; --c) {
    // Works on a local copy of each context, since the block that holds the originals is freed as
    // a whole right after the loop.
    WMLContext record = *ContextStackAt(contextsMID, c);
    ContextRelease(&record);
  }
  HZN32FreeMID(contextsMID);
}

void ReleaseStateRelease(KitReleaseState* state) {
  if (state == nullptr) return;
  HZN32MID data = state->userData.get();
  KitReleaseFn release = state->release.get();
  // With the flag set, the data is not use-counted here: the callback is required and runs on each
  // release, with 0 as its second argument.
  if (state->flag != 0) {
    if (WML_CHECK(release != nullptr, "state->stateRelease")) release(data, 0);
  } else if (data != kNoMID) {
    // Without the flag the data is use-counted, and the callback runs only for the last use. It
    // must run before the count drops, while the data still exists.
    if (release != nullptr && HZN32MemGetUseCount(data) == 1) release(data, 0);
    HZN32MemDecUseCount(data);
  }
  std::memset(state, 0, sizeof *state);
}

void ReleaseStateAddUse(KitReleaseState* state) {
  if (state == nullptr) return;
  KitReleaseFn release = state->release.get();
  // If there is a callback, taking a use is its job, announced by 1 as the second argument;
  // otherwise the count is raised directly. Copying a state record without this call would leave
  // two records releasing a single use.
  if (release != nullptr) {
    release(state->userData.get(), 1);
  } else {
    HZN32MemIncUseCount(state->userData.get());
  }
}

// ---- Two-phase history ----

void InteractionProcessBegin(HZN32MID iMID) {
  if (iMID == kNoMID) return;
  HZN32Lock keep(iMID);
  EmptyWalkHook(iMID);
  // The stable stack must lose its trimmed entries before it is copied, and the list may be
  // forgotten only after that. Otherwise the new process stack would bring back entries that
  // trimming had removed from the old one.
  PurgeTrimmed(iMID, true);
  ForgetTrimmed(iMID);
  navWMLInteraction* wi = WI(iMID);
  int16_t c = wi->stableContextIndex;
  int16_t h = wi->stableHistoryIndex;
  HZN32MID copy = ContextStackCopy(wi->stableContextsMID.get(), kNoMID, &c, &h);
  wi = WI(iMID);
  HZN32MID old = wi->processContextsMID.get();
  // The process side is replaced as a whole, so moves and pushes that were not committed are
  // dropped here. The old stack is freed last, after the new one and its indexes are in place.
  wi->processContextsMID.set(copy);
  wi->currentProcessContextIndex = c;
  wi->currentProcessHistoryIndex = h;
  ClearDeltas(wi);
  ContextStackFree(old);
}

void InteractionProcessCommit(HZN32MID iMID) {
  if (iMID == kNoMID) return;
  HZN32Lock keep(iMID);
  EmptyWalkHook(iMID);
  // Mirror image of the begin: here the process stack is purged and copied over stable. The
  // process stack itself stays, so after a commit both sides hold equal but separate entries.
  PurgeTrimmed(iMID, false);
  ForgetTrimmed(iMID);
  navWMLInteraction* wi = WI(iMID);
  int16_t c = wi->currentProcessContextIndex;
  int16_t h = wi->currentProcessHistoryIndex;
  HZN32MID copy = ContextStackCopy(wi->processContextsMID.get(), kNoMID, &c, &h);
  wi = WI(iMID);
  HZN32MID old = wi->stableContextsMID.get();
  wi->stableContextsMID.set(copy);
  wi->stableContextIndex = c;
  wi->stableHistoryIndex = h;
  ClearDeltas(wi);
  ContextStackFree(old);
  WMLActivation* stable = HistoryCurrentStableActivation(iMID);
  if (stable != nullptr) {
    wi = WI(iMID);
    // The first commit that shows an entry finds kEntryVisited clear and sets kStateFirstVisit; a
    // later commit of the same entry clears it. The test must come before the flag is set, and the
    // flag goes to both sides because the next commit copies the process entry over the stable
    // one.
    if ((stable->flags & kEntryVisited) == 0) {
      wi->state |= kStateFirstVisit;
    } else {
      wi->state &= static_cast<uint8_t>(~kStateFirstVisit);
    }
    stable->flags |= kEntryVisited;
    WMLActivation* process = HistoryCurrentProcessActivation(iMID);
    if (process != nullptr) process->flags |= kEntryVisited;
  }
  browser_Neighbours().NavIdlePost();
}

void InteractionProcessReset(HZN32MID iMID) {
  if (iMID == kNoMID) return;
  HZN32Lock keep(iMID);
  navWMLInteraction* wi = WI(iMID);
  HZN32MID old = wi->processContextsMID.get();
  // Both indexes go to -1 together with the emptied stack, so that the push below finds nothing to
  // truncate. The result is one empty context with a new variable list, context index 0 and
  // history index -1. The stable side is left alone.
  wi->processContextsMID.index = 0;
  wi->currentProcessContextIndex = -1;
  wi->currentProcessHistoryIndex = -1;
  ContextStackFree(old);
  InteractionPushContext(iMID, kNoMID, VarListNew(), kNoMID, 0, 0, 0);
}

// ---- Process stack operations ----

void InteractionProcessTruncate(HZN32MID iMID) {
  navWMLInteraction* wi = WI(iMID);
  WML_CHECK(wi->currentProcessContextIndex >= -1, "currentContextIndex >= -1");
  // Drops whatever lies ahead of the current position: first the newer contexts, then the newer
  // entries of the current context. The count is read again each round because ContextRemove
  // shrinks the stack and may free it.
  while (ProcessContextCount(iMID) > WI(iMID)->currentProcessContextIndex + 1) {
    ContextRemove(&WI(iMID)->processContextsMID, ProcessContextCount(iMID) - 1);
  }
  wi = WI(iMID);
  if (wi->currentProcessContextIndex < 0) return;
  WML_CHECK(wi->currentProcessHistoryIndex >= -1, "currentHistoryIndex >= -1");
  WMLContext* context = ContextStackAt(wi->processContextsMID.get(), wi->currentProcessContextIndex);
  if (context == nullptr) return;
  KitMID activations = context->activationsMID;
  int n = interactionWMLActivationStackMeasure(activations.get());
  // With history index 1 and 4 entries, keepCount is 2, so entries 3 and 2 are released. An index
  // of -1 keeps none, which frees the stack; the handle is therefore written back to the context
  // at the end.
  int keepCount = std::max(0, wi->currentProcessHistoryIndex + 1);
  if (n <= keepCount) return;
  for (int k = n - 1; k >= keepCount; --k) ActivationRelease(ActivationStackAt(activations.get(), k));
  StackResize<WMLActivation>(&activations, keepCount);
  ContextStackAt(WI(iMID)->processContextsMID.get(), WI(iMID)->currentProcessContextIndex)->activationsMID = activations;
}

void InteractionPushActivation(HZN32MID iMID, const KitDocInfo* doc, const KitRequestDesc* request, HZN32MID title,
                               HZN32MID fragment, HZN32MID vars, HZN32MID pageObject, uint16_t flags) {
  if (!WML_CHECK(iMID != kNoMID, "iMID != kNoMID")) return;
  HZN32Lock keep(iMID);
  // A new entry replaces the forward history. After this call the current entry is the newest one,
  // so appending at the end places the new entry directly after it.
  InteractionProcessTruncate(iMID);
  // The entry takes over the caller's uses; one that cannot be pushed
  // releases them.
  WMLActivation entry{};
  if (doc != nullptr) entry.rootDoc = *doc;
  if (request != nullptr) entry.request = *request;
  entry.title.set(title);
  entry.fragment.set(fragment);
  entry.vars.set(vars);
  entry.pageObject.set(pageObject);
  WMLContext* context = HistoryCurrentProcessContext(iMID);
  if (context == nullptr) {
    ActivationRelease(&entry);
    return;
  }
  KitMID activations = context->activationsMID;
  // At the limit the oldest entries make room. The removals work on a local copy of the handle,
  // which is why it is stored back into the context on the failure path as well as on success.
  while (interactionWMLActivationStackMeasure(activations.get()) >= kMaxHistoryActivations) {
    ActivationRemove(&activations, 0);
    if (interactionWMLActivationStackMeasure(activations.get()) > 0) {
      WML_CHECK(ActivationStackAt(activations.get(), 0)->rootDoc.entity.index != 0,
                "activation->rootDoc.document.entityMID");
    }
  }
  int n = interactionWMLActivationStackMeasure(activations.get());
  if (!StackResize<WMLActivation>(&activations, n + 1)) {
    HistoryCurrentProcessContext(iMID)->activationsMID = activations;
    ActivationRelease(&entry);
    return;
  }
  // Pushes advance the serial by kActivationIdStep and HistoryStampEntry by one on the same
  // counter, so stamped and pushed entries draw from one rising sequence. The visit number is
  // taken without advancing its counter, which is HistoryTouchEntry's job.
  ActivationSerial() += kActivationIdStep;
  entry.id = ActivationSerial();
  entry.visit = VisitCounter();
  WML_CHECK(entry.rootDoc.kids.index != 0, "activation->rootDoc.kidsMID");
  // Only the low eight flag bits are accepted from the caller, so a higher bit has to be set
  // later, for example through HistorySetEntryFlags.
  entry.flags = static_cast<uint16_t>(flags & 0xFF);
  *ActivationStackAt(activations.get(), n) = entry;
  HistoryCurrentProcessContext(iMID)->activationsMID = activations;
  WI(iMID)->currentProcessHistoryIndex = static_cast<int16_t>(n);
}

void InteractionPushContext(HZN32MID iMID, HZN32MID activations, HZN32MID vars, HZN32MID dataMID, uint32_t dataWord,
                            int skip, int keep) {
  if (!WML_CHECK(iMID != kNoMID, "iMID != kNoMID")) return;
  HZN32Lock hold(iMID);
  InteractionProcessTruncate(iMID);
  while (ProcessContextCount(iMID) >= kMaxHistoryContexts) {
    WML_CHECK(ProcessContextCount(iMID) > 0, "contextCount");
    ContextRemove(&WI(iMID)->processContextsMID, 0);
    // The remaining contexts moved down by one, so the index is lowered to stay on the same
    // context.
    if (WI(iMID)->currentProcessContextIndex >= 0) --WI(iMID)->currentProcessContextIndex;
  }
  int n = ProcessContextCount(iMID);
  KitMID field = WI(iMID)->processContextsMID;
  if (!StackResize<WMLContext>(&field, n + 1)) return;
  WI(iMID)->processContextsMID = field;
  WMLContext* context = ContextStackAt(field.get(), n);
  std::memset(context, 0, sizeof *context);
  context->activationsMID.set(activations);
  context->vars.set(vars);
  context->dataMID.set(dataMID);
  context->dataWord = dataWord;
  // Each pushed context is marked trimmable, which lets TrimSide remove it whole; skip hides it
  // from the history views, and keep lets InteractionLeaveContext step out of it without removing
  // it.
  context->flags = static_cast<uint8_t>(kContextTrimmable | (skip ? kContextSkip : 0) | (keep ? kContextKeep : 0));
  context->serial = ++ContextSerial();
  navWMLInteraction* wi = WI(iMID);
  wi->currentProcessContextIndex = static_cast<int16_t>(n);
  // The newest of the supplied activations becomes current. With kNoMID the measure is 0 and the
  // index is -1, and the first InteractionPushActivation then places its entry at 0.
  wi->currentProcessHistoryIndex = static_cast<int16_t>(interactionWMLActivationStackMeasure(activations) - 1);
}

void InteractionBackEntry(HZN32MID iMID) {
  if (!WML_CHECK(iMID != kNoMID, "iMID != kNoMID")) return;
  navWMLInteraction* wi = WI(iMID);
  WML_CHECK((wi->currentProcessHistoryIndex) >= 0, "(WI(iMID)->currentProcessHistoryIndex) >= 0");
  // Moves within the current context only and does not cross into an older one. From entry 0 the
  // index becomes -1, which means a context without a current entry.
  if (wi->currentProcessHistoryIndex >= 0) --wi->currentProcessHistoryIndex;
}

WMLActivation* InteractionForwardEntry(HZN32MID iMID) {
  if (iMID == kNoMID) return nullptr;
  navWMLInteraction* wi = WI(iMID);
  HZN32MID contexts = wi->processContextsMID.get();
  int c = wi->currentProcessContextIndex;
  if (c < 0) return nullptr;
  // Tries the next entry of the same context first, then entry 0 of the next context. If that
  // context is missing or empty, the position stays unchanged and the result is null.
  if (wi->currentProcessHistoryIndex + 1 < ContextActivationCount(contexts, c)) {
    ++wi->currentProcessHistoryIndex;
  } else if (c + 1 < interactionWMLPlusContextStackMeasure(contexts) && ContextActivationCount(contexts, c + 1) > 0) {
    wi->currentProcessContextIndex = static_cast<int16_t>(c + 1);
    wi->currentProcessHistoryIndex = 0;
  } else {
    return nullptr;
  }
  return HistoryCurrentProcessActivation(iMID);
}

void InteractionMoveContexts(HZN32MID iMID, int delta) {
  if (iMID == kNoMID) return;
  navWMLInteraction* wi = WI(iMID);
  int count = interactionWMLPlusContextStackMeasure(wi->processContextsMID.get());
  if (count == 0) return;
  // The target is clamped to the stack: with 3 contexts, current 2 and delta -5, c becomes 0.
  // Going older lands on that context's newest entry and going newer on its oldest, while a delta
  // of 0 leaves the entry index as it was.
  int c = std::max(0, std::min(count - 1, wi->currentProcessContextIndex + delta));
  wi->currentProcessContextIndex = static_cast<int16_t>(c);
  if (delta > 0) {
    wi->currentProcessHistoryIndex = 0;
  } else if (delta < 0) {
    wi->currentProcessHistoryIndex = static_cast<int16_t>(ContextActivationCount(wi->processContextsMID.get(), c) - 1);
  }
}

void InteractionLeaveContext(HZN32MID iMID) {
  if (iMID == kNoMID) return;
  HZN32Lock keep(iMID);
  const WMLContext* current = HistoryCurrentProcessContext(iMID);
  navWMLInteraction* wi = WI(iMID);
  // A kept context stays on the stack with its entries, and only the position moves to the newest
  // entry of the context before it. With a single context the clamp leaves the position in that
  // same context.
  if (current != nullptr && (current->flags & kContextKeep) != 0) {
    int count = ProcessContextCount(iMID);
    int c = std::max(0, std::min(count - 1, wi->currentProcessContextIndex - 1));
    wi->currentProcessContextIndex = static_cast<int16_t>(c);
    wi->currentProcessHistoryIndex = static_cast<int16_t>(ContextActivationCount(wi->processContextsMID.get(), c) - 1);
    return;
  }
  // Truncation makes the current context the last one, so removing index count - 1 removes the one
  // being left.
  InteractionProcessTruncate(iMID);
  int count = ProcessContextCount(iMID);
  if (WML_CHECK(count > 0, "contextCount")) ContextRemove(&WI(iMID)->processContextsMID, count - 1);
  InteractionContextToTop(iMID);
}

void InteractionContextToTop(HZN32MID iMID) {
  if (iMID == kNoMID) return;
  navWMLInteraction* wi = WI(iMID);
  int count = interactionWMLPlusContextStackMeasure(wi->processContextsMID.get());
  // An empty stack gives -1 for both indexes, the value the queries below treat as no current
  // entry.
  wi->currentProcessContextIndex = static_cast<int16_t>(count - 1);
  wi->currentProcessHistoryIndex =
      static_cast<int16_t>(count > 0 ? ContextActivationCount(wi->processContextsMID.get(), count - 1) - 1 : -1);
}

// ---- Queries ----

WMLContext* HistoryCurrentProcessContext(HZN32MID iMID) {
  if (iMID == kNoMID) return nullptr;
  const navWMLInteraction* wi = WI(iMID);
  int c = wi->currentProcessContextIndex;
  // Having no current context is a normal state, so the range is tested here and gives null
  // quietly, before the WML_CHECK inside ContextStackAt would see it.
  if (c < 0 || c >= interactionWMLPlusContextStackMeasure(wi->processContextsMID.get())) return nullptr;
  return ContextStackAt(wi->processContextsMID.get(), c);
}

WMLActivation* HistoryCurrentProcessActivation(HZN32MID iMID) {
  const WMLContext* context = HistoryCurrentProcessContext(iMID);
  if (context == nullptr) return nullptr;
  int h = WI(iMID)->currentProcessHistoryIndex;
  if (h < 0 || h >= interactionWMLActivationStackMeasure(context->activationsMID.get())) return nullptr;
  return ActivationStackAt(context->activationsMID.get(), h);
}

WMLActivation* HistoryNextProcessActivation(HZN32MID iMID) {
  int c = 0;
  int e = 0;
  // Looks one entry ahead, across a context boundary if needed, and leaves the position alone;
  // InteractionForwardEntry is the call that moves.
  if (iMID == kNoMID || !Resolve(iMID, 0, 1, &c, &e)) return nullptr;
  return HistoryProcessEntryAt(iMID, c, e);
}

WMLContext* HistoryCurrentStableContext(HZN32MID iMID) {
  if (iMID == kNoMID) return nullptr;
  const navWMLInteraction* wi = WI(iMID);
  int c = wi->stableContextIndex;
  if (c < 0 || c >= interactionWMLPlusContextStackMeasure(wi->stableContextsMID.get())) return nullptr;
  return ContextStackAt(wi->stableContextsMID.get(), c);
}

WMLActivation* HistoryCurrentStableActivation(HZN32MID iMID) {
  const WMLContext* context = HistoryCurrentStableContext(iMID);
  if (context == nullptr) return nullptr;
  int h = WI(iMID)->stableHistoryIndex;
  if (h < 0 || h >= interactionWMLActivationStackMeasure(context->activationsMID.get())) return nullptr;
  return ActivationStackAt(context->activationsMID.get(), h);
}

int HistoryCurrentIsFirstCard(HZN32MID iMID) {
  const WMLActivation* a = HistoryCurrentStableActivation(iMID);
  return a != nullptr && (a->flags & kEntryFirstCard) != 0 ? 1 : 0;
}

int HistoryNoStableActivation(HZN32MID iMID) { return HistoryCurrentStableActivation(iMID) == nullptr ? 1 : 0; }

WMLActivation* HistoryGetEntryInPlace(HZN32MID iMID, int contextOffset, int entryOffset) {
  int c = 0;
  int e = 0;
  if (iMID == kNoMID || !Resolve(iMID, contextOffset, entryOffset, &c, &e)) return nullptr;
  return HistoryProcessEntryAt(iMID, c, e);
}

int HistoryGetEntry(HZN32MID iMID, int contextOffset, int entryOffset, WMLActivation* out) {
  const WMLActivation* a = HistoryGetEntryInPlace(iMID, contextOffset, entryOffset);
  if (a == nullptr) return 0;
  // The record is copied without adding uses. Its handles still belong to the stack entry, so the
  // caller must not release them, and must add uses of its own to keep them beyond the life of
  // that entry.
  if (out != nullptr) *out = *a;
  return 1;
}

HZN32MID HistoryGetEntryUrlMID(HZN32MID iMID, int contextOffset, int entryOffset) {
  const WMLActivation* a = HistoryGetEntryInPlace(iMID, contextOffset, entryOffset);
  return a != nullptr ? a->request.url.get() : kNoMID;
}

int HistoryGetEntryRequest(HZN32MID iMID, int contextOffset, int entryOffset, KitRequestDesc* request, KitDocInfo* doc) {
  const WMLActivation* a = HistoryGetEntryInPlace(iMID, contextOffset, entryOffset);
  if (a == nullptr) return 0;
  if (request != nullptr) *request = a->request;
  if (doc != nullptr) *doc = a->rootDoc;
  return 1;
}

int HistoryProcessContextCount(HZN32MID iMID) {
  if (!WML_CHECK(iMID != kNoMID, "iMID != kNoMID")) return 0;
  return ProcessContextCount(iMID);
}

int HistoryProcessEntryCount(HZN32MID iMID, int contextIndex) {
  if (!WML_CHECK(iMID != kNoMID, "iMID != kNoMID")) return 0;
  return ContextActivationCount(ProcessContexts(iMID), contextIndex);
}

int HistoryProcessContextCopy(HZN32MID iMID, int contextIndex, WMLContext* out) {
  if (!WML_CHECK(iMID != kNoMID, "iMID != kNoMID")) return 0;
  const WMLContext* context = ContextStackAt(ProcessContexts(iMID), contextIndex);
  if (context == nullptr) return 0;
  *out = *context;
  return 1;
}

WMLActivation* HistoryProcessEntryAt(HZN32MID iMID, int contextIndex, int entryIndex) {
  if (!WML_CHECK(iMID != kNoMID, "iMID != kNoMID")) return nullptr;
  const WMLContext* context = ContextStackAt(ProcessContexts(iMID), contextIndex);
  if (context == nullptr) return nullptr;
  return ActivationStackAt(context->activationsMID.get(), entryIndex);
}

int HistoryProcessEntryCopy(HZN32MID iMID, int contextIndex, int entryIndex, WMLActivation* out) {
  const WMLActivation* a = HistoryProcessEntryAt(iMID, contextIndex, entryIndex);
  if (a == nullptr) return 0;
  *out = *a;
  return 1;
}

int HistoryRootContextCount() {
  HZN32MID root = InteractionGetRoot();
  return root != kNoMID ? interactionWMLPlusContextStackMeasure(WI(root)->stableContextsMID.get()) : 0;
}

int HistoryRootEntryCount(int contextIndex) {
  HZN32MID root = InteractionGetRoot();
  return root != kNoMID ? ContextActivationCount(WI(root)->stableContextsMID.get(), contextIndex) : 0;
}

const char* HistoryRootEntryUrl(int contextIndex, int entryIndex) {
  // HistoryRootEntryCount gives 0 when there is no root or the context index is out of range, so
  // this single test also covers the unchecked lookups below. The returned text lies inside the
  // entry's URL block.
  if (entryIndex < 0 || entryIndex >= HistoryRootEntryCount(contextIndex)) return nullptr;
  HZN32MID contexts = WI(InteractionGetRoot())->stableContextsMID.get();
  HZN32MID url = ActivationStackAt(ContextStackAt(contexts, contextIndex)->activationsMID.get(), entryIndex)->request.url.get();
  return url != kNoMID ? static_cast<const char*>(HZN32GetMIDData(url)) : nullptr;
}

void HistoryTouchEntry(HZN32MID iMID) {
  WMLActivation* a = HistoryCurrentProcessActivation(iMID);
  if (a != nullptr) a->visit = ++VisitCounter();
}

void HistoryStampEntry(HZN32MID iMID) {
  WMLActivation* a = HistoryCurrentProcessActivation(iMID);
  if (a != nullptr) a->id = ++ActivationSerial();
}

int HistoryFindMarked(HZN32MID iMID, char mark, int skip, int* step, int* contextStep, KitRequestDesc* request) {
  uint16_t wanted = 0;
  if (mark == '$') {
    wanted = kEntryDollarMarks;
  } else if (mark == '%') {
    wanted = kEntryPercentMark;
  } else {
    WML_CHECK(false, "0");
    return 0;
  }
  if (iMID == kNoMID) return 0;
  const navWMLInteraction* wi = WI(iMID);
  HZN32MID contexts = wi->processContextsMID.get();
  int count = interactionWMLPlusContextStackMeasure(contexts);
  if (!WML_CHECK(wi->currentProcessContextIndex < count,
                 "currentProcessContextIndex < interactionWMLPlusContextStackMeasure(contextsMID)")) {
    return 0;
  }
  // The search starts just before the current entry and runs back through the older contexts,
  // newest entry first. With no current context, c0 is -1 and the loop finds nothing.
  int c0 = wi->currentProcessContextIndex;
  int h0 = wi->currentProcessHistoryIndex;
  for (int c = c0; c >= 0; --c) {
    int n = ContextActivationCount(contexts, c);
    int e = c == c0 ? h0 - 1 : n - 1;
    for (; e >= 0; --e) {
      const WMLActivation* a = ActivationStackAt(ContextStackAt(contexts, c)->activationsMID.get(), e);
      if ((a->flags & wanted) == 0) continue;
      // Passes over the first `skip` matches: a skip of 0 takes the nearest marked entry, 1 the
      // one before it.
      if (skip-- > 0) continue;
      if (contextStep != nullptr) *contextStep = c - c0;
      // The steps use the same reference points as Resolve, so they can be handed to
      // HistoryGetEntry. A match at entry 2 of 4 in the previous context gives contextStep -1 and
      // step 2 - 3 = -1.
      if (step != nullptr) *step = c == c0 ? e - h0 : e - (n - 1);
      if (request != nullptr) {
        *request = a->request;
        // Unlike the plain copies made by HistoryGetEntryRequest, this request carries uses of its
        // own, which the caller has to release.
        HZN32MemIncUseCount(a->request.url.get());
        HZN32MemIncUseCount(a->request.postData.get());
        HZN32MemIncUseCount(a->request.headers.get());
      }
      return 1;
    }
  }
  return 0;
}

// ---- Updates of the current process entry and context ----

namespace {

WMLActivation* CurrentEntry(HZN32MID iMID) { return HistoryCurrentProcessActivation(iMID); }

void Assign(KitMID* field, HZN32MID mid) {
  // The field takes over the caller's use of the new handle, and the old one is released after it
  // has been replaced. Setting the same handle again therefore needs a fresh use from the caller.
  HZN32MID old = field->get();
  field->set(mid);
  HZN32MemDecUseCount(old);
}

}  // namespace

void HistorySetEntryDocInfo(HZN32MID iMID, const KitDocInfo* doc) {
  WMLActivation* a = CurrentEntry(iMID);
  if (a == nullptr || doc == nullptr) return;
  // The entry takes over the uses in *doc. The old record is set aside first, so the entry already
  // holds its new document when the old one is released.
  KitDocInfo old = a->rootDoc;
  a->rootDoc = *doc;
  browser_Neighbours().DocInfoRelease(&old);
}

void HistorySetEntryRequest(HZN32MID iMID, const KitRequestDesc* request) {
  WMLActivation* a = CurrentEntry(iMID);
  if (a == nullptr || request == nullptr) return;
  KitRequestDesc old = a->request;
  a->request = *request;
  HZN32MemDecUseCount(old.url.get());
  HZN32MemDecUseCount(old.postData.get());
  HZN32MemDecUseCount(old.headers.get());
}

void HistorySetEntryTitle(HZN32MID iMID, HZN32MID title, int realTitle) {
  WMLActivation* a = CurrentEntry(iMID);
  if (a == nullptr) return;
  KitMID field = a->title;
  a->title.set(title);
  a->flags = static_cast<uint16_t>(realTitle ? (a->flags | kEntryRealTitle) : (a->flags & ~kEntryRealTitle));
  HZN32MemDecUseCount(field.get());
}

void HistorySetEntryVars(HZN32MID iMID, HZN32MID vars) {
  WMLActivation* a = CurrentEntry(iMID);
  if (a != nullptr) Assign(&a->vars, vars);
}

void HistorySetEntryPageObject(HZN32MID iMID, HZN32MID page) {
  WMLActivation* a = CurrentEntry(iMID);
  if (a == nullptr) return;
  HZN32MID old = a->pageObject.get();
  a->pageObject.set(page);
  browser_Neighbours().PageObjectRelease(old);
}

void HistorySetEntryActionSet(HZN32MID iMID, HZN32MID set) {
  WMLActivation* a = CurrentEntry(iMID);
  if (a == nullptr) return;
  // Replaces only the action set inside the document record; the entity and the other fields of
  // rootDoc stay as they are.
  HZN32MID old = a->rootDoc.kids.get();
  a->rootDoc.kids.set(set);
  browser_Neighbours().ActionSetFree(old);
}

void HistorySetEntryFlags(HZN32MID iMID, uint16_t flags) {
  WMLActivation* a = CurrentEntry(iMID);
  // Overwrites the whole flag word, kEntryVisited included. To change a single bit, read the
  // entry's flags first and pass them back with the change.
  if (a != nullptr) a->flags = flags;
}

void HistorySetEntryReleaseState(HZN32MID iMID, const KitReleaseState* state) {
  WMLActivation* a = CurrentEntry(iMID);
  if (a == nullptr || state == nullptr) return;
  KitReleaseState old = a->state;
  a->state = *state;
  ReleaseStateRelease(&old);
}

void HistorySetEntryFragment(HZN32MID iMID, HZN32MID fragment) {
  WMLActivation* a = CurrentEntry(iMID);
  if (a != nullptr) Assign(&a->fragment, fragment);
}

void HistorySetContextData(HZN32MID iMID, HZN32MID dataMID, uint32_t dataWord) {
  WMLContext* context = HistoryCurrentProcessContext(iMID);
  if (context == nullptr) return;
  Assign(&context->dataMID, dataMID);
  context->dataWord = dataWord;
}

void HistorySetContextMarker(HZN32MID iMID, HZN32MID marker) {
  WMLContext* context = HistoryCurrentProcessContext(iMID);
  if (context != nullptr) Assign(&context->marker, marker);
}

// ---- History views ----

namespace {

struct StablePos {
  int context;
  int entry;
};

bool Skipped(HZN32MID contexts, int c) { return (ContextStackAt(contexts, c)->flags & kContextSkip) != 0; }

// Entries of the unskipped contexts as one sequence, oldest first.
int Flatten(HZN32MID contexts, StablePos* out, int capacity) {
  int count = 0;
  int contextCount = interactionWMLPlusContextStackMeasure(contexts);
  for (int c = 0; c < contextCount; ++c) {
    if (Skipped(contexts, c)) continue;
    int n = ContextActivationCount(contexts, c);
    // A skipped context leaves no gap in the sequence. With contexts of 2, 3 and 1 entries and the
    // middle one skipped, positions 0 and 1 belong to context 0 and position 2 to context 2.
    for (int e = 0; e < n && count < capacity; ++e) out[count++] = StablePos{c, e};
  }
  return count;
}

// The anchor's place in the flattened sequence, moved off a skipped
// context; -1 when there is none.
int AnchorAt(HZN32MID contexts, const StablePos* seq, int count, int context, int entry) {
  int contextCount = interactionWMLPlusContextStackMeasure(contexts);
  if (context < 0 || context >= contextCount) return -1;
  if (!Skipped(contexts, context)) {
    for (int k = 0; k < count; ++k) {
      if (seq[k].context == context && seq[k].entry == entry) return k;
    }
    // The context is visible but the exact entry is not in the sequence, for instance with an
    // index of -1, so its newest entry takes the place.
    for (int k = count - 1; k >= 0; --k) {
      if (seq[k].context == context) return k;
    }
  }
  // The anchor's context is skipped or has no entries. The nearest older visible entry is
  // preferred, and a newer one is taken only when nothing older exists.
  for (int k = count - 1; k >= 0; --k) {
    if (seq[k].context < context) return k;
  }
  for (int k = 0; k < count; ++k) {
    if (seq[k].context > context) return k;
  }
  return -1;
}

int FillWindow(HZN32MID iMID, HZN32MID window, int first, int last, const StablePos* seq, int anchor) {
  const navWMLInteraction* wi = WI(iMID);
  HZN32MID contexts = wi->stableContextsMID.get();
  int slots = last - first + 1;
  uint32_t bytes = static_cast<uint32_t>(offsetof(HistoryWindow, slots) + static_cast<size_t>(slots) * sizeof(HistoryWindowSlot));
  int oldCount = 0;
  if (HZN32GetMIDSize(window) >= offsetof(HistoryWindow, slots)) {
    oldCount = static_cast<HistoryWindow*>(HZN32GetMIDData(window))->count;
    // The stored count is limited to what the block can hold, so that a count larger than the
    // block does not lead the title loop past its end.
    oldCount = std::max(0, std::min<int>(oldCount, static_cast<int>((HZN32GetMIDSize(window) - offsetof(HistoryWindow, slots)) /
                                                                       sizeof(HistoryWindowSlot))));
  }
  // The titles the old slots held.
  KitMID old[kMaxHistoryContexts * kMaxHistoryActivations];
  for (int k = 0; k < oldCount; ++k) old[k] = static_cast<HistoryWindow*>(HZN32GetMIDData(window))->slots[k].title;
  // The window only grows; a smaller view reuses the larger block and tells its length through
  // count. If growing fails, nothing has been changed yet and the old titles remain valid.
  if (HZN32GetMIDSize(window) < bytes && HZN32ResizeMID(window, bytes, 1) != 0) return 0;
  wi = WI(iMID);
  contexts = wi->stableContextsMID.get();
  auto* w = static_cast<HistoryWindow*>(HZN32GetMIDData(window));
  w->anchorContext = static_cast<int16_t>(seq[anchor].context);
  w->anchorEntry = static_cast<int16_t>(seq[anchor].entry);
  w->selected = -1;
  w->count = static_cast<int16_t>(slots);
  int current = wi->stableContextIndex;
  // Slots run newest first while the sequence runs oldest first, so k counts down: positions 3 to
  // 5 fill slot 0 with 5 and slot 2 with 3.
  for (int k = last, slot = 0; k >= first; --k, ++slot) {
    const StablePos& p = seq[k];
    // Steps are relative to the stable position, with the reference points of Resolve. For an
    // older context of 4 entries, entry 1 is stored as entryStep 1 - 3 = -2.
    int reference = p.context == current ? wi->stableHistoryIndex
                    : p.context < current ? ContextActivationCount(contexts, p.context) - 1
                                          : 0;
    HistoryWindowSlot& s = w->slots[slot];
    s.contextStep = static_cast<int8_t>(p.context - current);
    s.entryStep = static_cast<int8_t>(p.entry - reference);
    s.reserved = 0;
    s.title = ActivationStackAt(ContextStackAt(contexts, p.context)->activationsMID.get(), p.entry)->title;
    HZN32MemIncUseCount(s.title.get());
    // Only the current entry has both steps at 0. If it is not in the window, selected stays -1.
    if (s.contextStep == 0 && s.entryStep == 0) w->selected = static_cast<int16_t>(slot);
  }
  // The old titles lose their uses only after the new slots have taken theirs, so a title present
  // in both windows does not drop to zero in between.
  for (int k = 0; k < oldCount; ++k) HZN32MemDecUseCount(old[k].get());
  return slots;
}

}  // namespace

int HistoryCountBefore(HZN32MID iMID, int contextIndex) {
  if (iMID == kNoMID) return 0;
  HZN32MID contexts = WI(iMID)->stableContextsMID.get();
  int total = 0;
  int count = interactionWMLPlusContextStackMeasure(contexts);
  for (int c = 0; c < contextIndex && c < count; ++c) {
    if (!Skipped(contexts, c)) total += ContextActivationCount(contexts, c);
  }
  return total;
}

int HistoryCountAfter(HZN32MID iMID, int contextIndex) {
  if (iMID == kNoMID) return 0;
  HZN32MID contexts = WI(iMID)->stableContextsMID.get();
  int total = 0;
  int count = interactionWMLPlusContextStackMeasure(contexts);
  // An index of -1 counts from context 0, which takes in the whole visible history; the context at
  // contextIndex itself is not counted.
  for (int c = std::max(0, contextIndex + 1); c < count; ++c) {
    if (!Skipped(contexts, c)) total += ContextActivationCount(contexts, c);
  }
  return total;
}

int HistoryViewCentred(HZN32MID iMID, HZN32MID window, int number) {
  if (iMID == kNoMID || window == kNoMID || number <= 0) return 0;
  StablePos seq[kMaxHistoryContexts * kMaxHistoryActivations];
  HZN32MID contexts = WI(iMID)->stableContextsMID.get();
  int count = Flatten(contexts, seq, kMaxHistoryContexts * kMaxHistoryActivations);
  int anchor = AnchorAt(contexts, seq, count, WI(iMID)->stableContextIndex, WI(iMID)->stableHistoryIndex);
  if (anchor < 0) return 0;
  // The anchor gets up to half the number on each side. For number 5, 10 entries and anchor 1,
  // half is 2, before is 1 and after is 2; the unused place on the older side then raises after to
  // 3, and the window covers positions 0 to 4.
  int half = number / 2;
  int before = std::min(half, anchor);
  int after = std::min(half, count - 1 - anchor);
  // A short side gives the rest of its share to the other.
  before = std::min(anchor, before + (half - after));
  // Works out the older side's shortfall from half and anchor again, because `before` may already
  // have been raised by the line above.
  after = std::min(count - 1 - anchor, after + (half - std::min(half, anchor)));
  return FillWindow(iMID, window, anchor - before, anchor + after, seq, anchor);
}

namespace {

// A window slot's place in the flattened sequence, or -1.
int SlotPosition(HZN32MID iMID, const HistoryWindowSlot& s, const StablePos* seq, int count) {
  const navWMLInteraction* wi = WI(iMID);
  HZN32MID contexts = wi->stableContextsMID.get();
  // Reverses the step encoding of FillWindow against the present stable position. A window filled
  // before that position moved no longer resolves to the entries it was filled with and should be
  // filled again.
  int c = wi->stableContextIndex + s.contextStep;
  int reference = c == wi->stableContextIndex ? wi->stableHistoryIndex
                  : c < wi->stableContextIndex ? ContextActivationCount(contexts, c) - 1
                                               : 0;
  for (int k = 0; k < count; ++k) {
    if (seq[k].context == c && seq[k].entry == reference + s.entryStep) return k;
  }
  return -1;
}

// The window's slots (none when the handle holds no window).
const HistoryWindow* WindowAt(HZN32MID window) {
  if (window == kNoMID || HZN32GetMIDSize(window) < offsetof(HistoryWindow, slots)) return nullptr;
  const auto* w = static_cast<const HistoryWindow*>(HZN32GetMIDData(window));
  const size_t room = (HZN32GetMIDSize(window) - offsetof(HistoryWindow, slots)) / sizeof(HistoryWindowSlot);
  // A count of 0 or less, or one larger than the block has room for, is treated as no window.
  // Callers may therefore use slots[0] and slots[count - 1] without further tests.
  if (w->count <= 0 || static_cast<size_t>(w->count) > room) return nullptr;
  return w;
}

}  // namespace

int HistoryViewHasMore(HZN32MID iMID, HZN32MID window, int direction) {
  if (iMID == kNoMID) return 0;
  const HistoryWindow* w = WindowAt(window);
  if (w == nullptr) return 0;
  StablePos seq[kMaxHistoryContexts * kMaxHistoryActivations];
  int count = Flatten(WI(iMID)->stableContextsMID.get(), seq, kMaxHistoryContexts * kMaxHistoryActivations);
  if (direction == 1) {
    // Slot 0 is the newest slot. More newer entries exist while its position lies below the last
    // one of the sequence; a slot that no longer resolves gives -1 and answers no.
    int newest = SlotPosition(iMID, w->slots[0], seq, count);
    return newest >= 0 && newest < count - 1 ? 1 : 0;
  }
  int oldest = SlotPosition(iMID, w->slots[w->count - 1], seq, count);
  return oldest > 0 ? 1 : 0;
}

int HistoryViewPage(HZN32MID iMID, HZN32MID window, int number, int direction) {
  if (iMID == kNoMID || window == kNoMID || number <= 0) return 0;
  const HistoryWindow* w = WindowAt(window);
  if (w == nullptr) return 0;
  StablePos seq[kMaxHistoryContexts * kMaxHistoryActivations];
  HZN32MID contexts = WI(iMID)->stableContextsMID.get();
  int count = Flatten(contexts, seq, kMaxHistoryContexts * kMaxHistoryActivations);
  // The window's newest and oldest slots as positions.
  int newest = SlotPosition(iMID, w->slots[0], seq, count);
  int oldest = SlotPosition(iMID, w->slots[w->count - 1], seq, count);
  if (newest < 0 || oldest < 0) return 0;
  int first;
  int last;
  if (direction == 1) {
    // The newer page starts right after the window's newest slot: with 10 entries, newest 4 and
    // number 3 it covers 5 to 7. At the very end it starts on the newest entry itself, so the view
    // does not become empty.
    first = newest == count - 1 ? newest : newest + 1;
    last = std::min(count - 1, first + number - 1);
  } else {
    last = std::max(0, oldest - 1);
    // Near the start the older page gets shorter: with oldest 2 and number 3, last is 1 and first
    // is clamped to 0, which gives two slots.
    first = std::max(0, last - (number - 1));
  }
  // The anchor is the new page's entry next to the page just left: its oldest when paging newer,
  // its newest when paging older.
  int anchor = direction == 1 ? first : last;
  return FillWindow(iMID, window, first, last, seq, anchor);
}

void HistoryRecordEntry(HZN32MID iMID, HZN32MID fragment) {
  const WMLActivation* a = CurrentEntry(iMID);
  if (a == nullptr) return;
  // The entry is copied to a local record for the call, so the arguments do not point into the
  // history stack. A given fragment replaces the entry's own for this visit without being stored
  // in it.
  WMLActivation entry = *a;
  browser_Neighbours().HistoryAddVisit(&entry.request, kNoMID, entry.title.get(),
                                       fragment != kNoMID ? fragment : entry.fragment.get(), kNoMID);
}

// ---- Maintenance ----

int InteractionTrimHistory(HZN32MID iMID) {
  if (iMID == kNoMID) return 0;
  HZN32Lock keep(iMID);
  bool changed = false;
  // Without kStateKeepsHistory the interaction's own stacks are left alone and just its children
  // are tried.
  if ((WI(iMID)->state & kStateKeepsHistory) != 0) {
    const navWMLInteraction* wi = WI(iMID);
    int sc = interactionWMLPlusContextStackMeasure(wi->stableContextsMID.get());
    int pc = interactionWMLPlusContextStackMeasure(wi->processContextsMID.get());
    // Trimming starts at the newest end only when both sides have several contexts and both stand
    // nearer the oldest: with 5 contexts and index 1, 1 < 5 - 1 - 1 holds. Otherwise it starts at
    // the oldest end.
    bool newest = sc > 1 && pc > 1 && wi->stableContextIndex < sc - wi->stableContextIndex - 1 &&
                  wi->currentProcessContextIndex < pc - wi->currentProcessContextIndex - 1;
    Shown stableShown = ShownOn(iMID, true);
    Shown processShown = ShownOn(iMID, false);
    changed = TrimSide(iMID, true, newest, processShown);
    // The call stands before `|| changed` so that the process side is trimmed even when the stable
    // side already gave something up; the other order would skip it.
    changed = TrimSide(iMID, false, newest, stableShown) || changed;
  }
  // Children are asked only when this interaction had nothing to give, so its own old entries go
  // first. A result of 0 means that the walk found nothing to trim either.
  if (changed) return 1;
  return InteractionTreeWalk(iMID, nullptr, TrimChild, nullptr) != 0 ? 1 : 0;
}

void BrowserWalkReval(HZN32MID document) {
  HZN32MID root = InteractionGetRoot();
  if (root == kNoMID || document == kNoMID) return;
  uint32_t wanted = HZN32MIDIndex(document);
  auto mark = [wanted](WMLActivation* a) {
    // Marks entries in place on both sides, since a begin or commit copies the flags along with
    // the record. Documents are matched by handle index, and only the root interaction's entries
    // are looked at.
    if (a->rootDoc.entity.index == wanted) a->rootDoc.flags |= kDocInfoRevalidate;
  };
  ForEachActivation(WI(root)->stableContextsMID.get(), mark);
  ForEachActivation(WI(root)->processContextsMID.get(), mark);
}

void HistoryDropContentType(uint8_t type) {
  HZN32MID root = InteractionGetRoot();
  if (root == kNoMID) return;
  // Room for the root and its direct children; deeper descendants are not collected here.
  HZN32MID list[kMaxChildrenIMID + 1];
  int count = 0;
  list[count++] = root;
  for (const KitMID& child : WI(root)->children) {
    if (child) list[count++] = child.get();
  }
  const BrowserNeighbours& n = browser_Neighbours();
  for (int k = 0; k < count; ++k) {
    auto drop = [type, &n](WMLActivation* a) {
      // An entry's own root document is expected not to be of the dropped type. The check reports
      // one that is, and the drop itself concerns only the entry's action set.
      WML_CHECK(a->rootDoc.type != type, "activation->rootDoc.document.type != type");
      n.ActionSetDropType(a->rootDoc.kids.get(), type);
    };
    ForEachActivation(WI(list[k])->stableContextsMID.get(), drop);
    ForEachActivation(WI(list[k])->processContextsMID.get(), drop);
  }
}

void HistoryClearPageObjects(HZN32MID iMID) {
  if (iMID == kNoMID) return;
  const BrowserNeighbours& n = browser_Neighbours();
  auto clear = [&n](WMLActivation* a) {
    HZN32MID page = a->pageObject.get();
    // Handles and document record are cleared in the entry before they are released, so the stack
    // no longer refers to them during the release. The request, title, fragment and variables
    // stay, and the entry keeps its place in the history.
    a->pageObject.index = 0;
    n.PageObjectRelease(page);
    KitDocInfo doc = a->rootDoc;
    std::memset(&a->rootDoc, 0, sizeof a->rootDoc);
    n.DocInfoRelease(&doc);
    // Keeps only the window kind bits. As kEntryVisited goes too, the next commit that shows this
    // entry counts as a first visit again.
    a->flags &= kEntryWindowKind;
  };
  ForEachActivation(WI(iMID)->stableContextsMID.get(), clear);
  ForEachActivation(WI(iMID)->processContextsMID.get(), clear);
}

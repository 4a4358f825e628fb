/*
 * Keeps KitAction records alive by use count, and takes a record apart when its last use is given
 * up.
 */
#include "handset_app/browser/core/util/action.h"

#include <cstring>

HZN32MID ActionNew() {
  HZN32MID action = HZN32AllocMID(sizeof(KitAction), 1);
  if (action != kNoMID) std::memset(HZN32GetMIDData(action), 0, sizeof(KitAction));
  return action;
}

void ActionAddUse(HZN32MID action) { HZN32MemIncUseCount(action); }

void ActionReleaseOwner(HZN32MID action) {
  if (action == kNoMID) return;
  KitAction* a = ActionAt(action);
  HZN32MID owner = a->owner.get();
  KitOwnerReleaseFn release = a->ownerRelease.get();
  // Cleared before the release runs, so the record no longer refers to an owner that is being let
  // go.
  a->owner.index = 0;
  if (owner == kNoMID) return;
  if (release != nullptr) {
    release(owner);
  } else {
    HZN32MemDecUseCount(owner);
  }
}

void ActionDecUseCount(HZN32MID action) {
  if (action == kNoMID) return;
  if (HZN32MemGetUseCount(action) > 1) {
    HZN32MemDecUseCount(action);
    return;
  }
  ActionReleaseOwner(action);
  // The record is copied because its handles are still needed after the next release gives up its
  // memory.
  KitAction a = *ActionAt(action);
  const KitMID handles[] = {a.request.url, a.request.postData, a.request.headers, a.body, a.contentType, a.finalUrl};
  HZN32MemDecUseCount(action);
  for (const KitMID& h : handles) HZN32MemDecUseCount(h.get());
}

// Request actions in heap handles: creation and the release of the last
// use, which releases the request, the response and the owner.
#pragma once

#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/core/base/kit_records.h"

HZN32MID ActionNew();
inline KitAction* ActionAt(HZN32MID action) { return static_cast<KitAction*>(HZN32GetMIDData(action)); }
void ActionAddUse(HZN32MID action);
void ActionDecUseCount(HZN32MID action);
// Releases the owner through its release function and clears it.
void ActionReleaseOwner(HZN32MID action);

// The look message store: events that a waiting script could not treat,
// kept (with a reference on their message block) and handed back one at a
// time through a filter once the script can take them.
#pragma once

#include <cstdint>

#include "handset_app/MMI/look/srce/core/lk_look.h"

constexpr unsigned kLkStoreSize = 20;
// Filter bits with a meaning of their own.
enum : uint16_t {
  LK_FILTER_CNF_ERR = 0x0001,
  LK_FILTER_SPC_IND = 0x0040,
  LK_FILTER_IND_NO_BATTERY = 0x0080,
  LK_FILTER_NO_STK = 0x0100,
  LK_FILTER_NO_BROWSER = 0x0200,
  LK_FILTER_USER_EVENTS = 0x0400,
};
// Defence of a full store (non-blocking): the event is dropped.
constexpr uint32_t kLkDefStoreFull = 0x86050300;

// Keeps a copy of the event. Events that can never be handed back are not
// kept; with all 20 entries in use the event is dropped.
void lk5_0StoreMsg(const LkEvent* event);
// The same for the current event.
void lk5_0StoreMsg();
// Hands back the first stored event that passes the filter: copied into
// *out (its block stays valid until the next store operation); false when
// none passes.
bool lk5_1GetStoredMsg(uint16_t filter, LkEvent* out);
// Releases the handed-back entries and closes the gaps, keeping the order.
void lk5_CompactStore();
// Gives back every block and empties the store.
void lk5_ClearStore();
// Entries in use, and entry i (tests and the console).
unsigned lk5_StoredCount();
const LkEvent* lk5_StoredEvent(unsigned index);

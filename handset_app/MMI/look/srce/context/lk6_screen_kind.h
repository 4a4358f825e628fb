// What a kind of screen item tells the context manager: one record that
// names the kind's store, restore and discard (and, for images and display
// texts, how the item is placed and redrawn), and the few calls through
// which the item's unit attaches it to the live screen and finds it again.
// The manager calls the record's procedures when it stores, resumes and
// discards the screen; the item's unit needs nothing else of it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/MMI/look/srce/core/lk_look.h"

// Stack selectors.
enum : uint8_t {
  kLkStackInCall = 0,
  kLkStackNoCall = 1,
  kLkStackOfCall = 2,  // INCALL while FL_INCALL or FL_AT_CALL, else NOCALL
  kLkLiveContext = 3,
};

// Restore-procedure kinds.
enum : uint16_t {
  kLkRestoreImage = 0x1000,
  kLkRestoreDisplayText = 0x1001,
  kLkRestoreTitle = 0x8002,
  kLkRestoreSoftkeys = 0x8003,
  kLkRestoreListRow = 0x8004,
  kLkRestoreEdit = 0x8005,
  kLkRestoreGame = 0x8006,
  kLkRestoreList = 0x8008,
  kLkRestoreTimer = 0x8009,
  kLkRestoreLongList = 0x800A,
};

struct LkScreenKind {
  uint16_t kind;
  LkRestoreCallback store;    // the screen is stored: detach the item
  LkRestoreCallback restore;  // the screen is resumed: rebuild it
  LkRestoreCleanUp discard;   // the item ends or is replaced
  LkRestoreEventHook hook;    // the screen's timer and key events, or null
  // Images and display texts: the item's relation group and rectangle
  // (false: not linked, as a hidden text) and its redraw alone.
  bool (*describe)(const void* data, uint8_t* group, int16_t rect[4]);
  void (*display)(void* data);
};

// A kind whose items are linked by their display relations (images and
// display texts) registers its record once, before main runs.
void lk6_RegisterScreenKind(const LkScreenKind& kind);

// Attaches an item of the kind to the live screen with a copy of its
// record (the kind's size at most). The result is the slot (0..5), 0 as
// well when no slot is free or the kind is refused.
uint8_t lk6_AttachScreenItem(const LkScreenKind& kind, const void* record, size_t record_bytes);

// The data of `slot` when it has the kind, else of the first slot of the
// kind (slot 255: the first); null when none.
void* lk6_FindRestoreData(uint16_t kind, uint8_t slot);

// True when a stored screen (INCALL, then NOCALL) holds an item of the kind
// for which `match` answers true.
bool lk6_IsItemStored(uint16_t kind, bool (*match)(const void* data, const void* key), const void* key);

// Draws the parents of the live slot, the slot itself, then its children.
void lk6_common_parent_display(uint8_t slot);
void lk6_common_child_display(uint8_t slot);
void lk6_common_display(uint8_t slot);

// Discards the stored screen at a position (1..count; 0 or beyond: the top)
// of a stack, or the live context's items (kLkLiveContext).
void lk6_ClearOneContext(uint8_t selector, uint8_t position);

// The organiser displays redraw the screen of a resumed wait state of
// theirs (calendar, world time, alarm, countdown, stopwatch and the two
// alerts); without it the screen is not redrawn.
void lk6_SetOrganizerRedraw(void (*redraw)(uint8_t state));
// The menu state of a context in a navigation wait, kept by the menu API:
// stored, resumed and ended with the context; without it a context keeps
// no menu state.
struct LkContextMenuState {
  void (*save)(LkMeState* context);
  void (*restore)(LkMeState* context);
  void (*terminate)(LkMeState* context);
};
void lk6_SetMenuState(const LkContextMenuState& menu_state);
// The number of the NOCALL context that holds the stored message editor
// (0 none), kept by the edit display's message-editor store.
void lk6_SetTsnEditorContext(uint8_t* context);

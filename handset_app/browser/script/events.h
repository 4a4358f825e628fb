// WML deck events: the card's event table (soft keys from the card's and
// the template's do elements, at most 22, and the intrinsic events), the
// tasks events run, the deck's app-entry and refresh metas; the saved
// history and the six saved buffers in the persistent store.
#pragma once

#include <cstdint>
#include <string>

#include "handset_app/browser/core/base/heap.h"

inline constexpr int kEventTableEntries = 39;
inline constexpr int kSoftkeyPositions = 22;
inline constexpr int kEventCandidates = 62;  // positions 1 to 61
inline constexpr int kEventAccept = 1;
inline constexpr int kEventHelp = 23;
inline constexpr int kEventSend = 24;
inline constexpr int kEventDelete = 25;
inline constexpr int kEventPrev = 26;
inline constexpr int kEventNext = 27;
inline constexpr int kEventOnEnterBackwardIndex = 28;
inline constexpr int kEventOnEnterForwardIndex = 29;
inline constexpr int kEventOnTimerIndex = 30;
inline constexpr int kEventOnExit = 31;
inline constexpr int kEventOnThrow = 32;
inline constexpr int kEventOnPick = 33;
inline constexpr int kEventOnShow = 34;
inline constexpr int kEventOnHide = 35;
inline constexpr int kEventOnHome = 36;
inline constexpr int kEventOnEnd = 37;
// An intrinsic event bound by an attribute of an element: the element's
// position with this bit.
inline constexpr uint32_t kEventAttributeRef = 0x80000000u;

// The event names, index = position (unnamed: free soft-key positions).
extern const char* const kEventNames[kEventTableEntries];

// The index of a do type: the named events, else 1.
int DoTypeIndex(const std::string& type);

// Adds a do element to a soft-key list (positions 1 to 22 of `list`),
// in accept mode after the last accept entry; false when the list is full
// and no optional entry can make room.
bool SoftkeyAdd(HZN32MID deck, uint32_t* list, uint32_t element, bool acceptMode);

// Fills the 39-entry table for a card and the template (0: the deck's
// own); returns the card's timer element, else the refresh meta, else 0.
uint32_t EventTableBuild(HZN32MID iMID, HZN32MID deck, uint32_t card, uint32_t templateElement, uint32_t* table);
int EventTableHas(HZN32MID table, int index);
int EventPerform(HZN32MID iMID, int index);
int EventPerformTask(HZN32MID iMID, uint32_t reference);
int EventOnExitThrow(HZN32MID iMID, int action, HZN32MID deck, uint32_t element);
void EventActionPerform(HZN32MID iMID, int type, HZN32MID task, HZN32MID setvars);
HZN32MID DeckGetAppEntry(HZN32MID deck);
uint32_t DeckFindRefreshMeta(HZN32MID deck);

// ---- Saved history ----

inline constexpr int kHistorySlots = 21;  // links 0 to 19 and the list head
inline constexpr int kHistoryParts = 6;   // address, referer, page info, title, fragment, extra
struct SavedHistoryLink {
  uint8_t method = 0;
  uint32_t identity = 0;
  uint8_t prev = 0;
  uint8_t next = 0;
  std::string parts[kHistoryParts];
};
struct SavedHistory {
  uint32_t count = 0;
  SavedHistoryLink links[kHistorySlots];
};
// The two stored records ("hist:save.header", "hist:save.data").
void HistoryEncode(const SavedHistory& history, std::string* header, std::string* data);
// false (nothing loaded) when the records do not check out: sizes past
// the data, a count or link number out of range, bytes left over.
bool HistoryDecode(const std::string& header, const std::string& data, SavedHistory* history);
// Writes and commits both keys; 1 on success.
int HistorySave(const SavedHistory& history);
// 1 when both keys exist and check out.
int HistoryLoad(SavedHistory* history);

// ---- Saved buffers ----

inline constexpr int kSavedBufferCount = 6;
extern const char* const kSavedBufferNames[kSavedBufferCount];
// The slots the owners fill (a handle each, kNoMID when empty).
HZN32MID* SavedBufferSlot(int slot);
int SavedBufferSave(int slot);
int SavedBufferLoad(int slot);

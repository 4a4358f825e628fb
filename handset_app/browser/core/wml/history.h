// The history stacks of an interaction: the stable stack (as last
// committed) and the process stack (the working copy navigation changes).
// A stack holds at most 20 contexts, a context at most 20 activations.
#pragma once

#include <cstdint>

#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/core/base/kit_records.h"

inline constexpr int kMaxHistoryContexts = 20;
inline constexpr int kMaxHistoryActivations = 20;
inline constexpr uint32_t kActivationIdStep = 0xCAFEBABEu;

// Entry flags.
inline constexpr uint16_t kEntryWindowKind = 0x0003;
inline constexpr uint16_t kEntryDollarMarks = 0x0014;
inline constexpr uint16_t kEntryPercentMark = 0x0008;
inline constexpr uint16_t kEntryFirstCard = 0x0020;
inline constexpr uint16_t kEntryRealTitle = 0x0080;
inline constexpr uint16_t kEntryVisited = 0x0100;

// Context flags.
inline constexpr uint8_t kContextTrimmable = 0x80;
inline constexpr uint8_t kContextKeep = 0x40;
inline constexpr uint8_t kContextSkip = 0x20;

// One history entry.
struct WMLActivation {
  uint32_t id;
  uint32_t visit;
  KitDocInfo rootDoc;
  KitMID title;
  KitRequestDesc request;
  KitMID fragment;
  KitMID vars;
  KitMID pageObject;
  KitReleaseState state;
  uint16_t flags;
  uint16_t reserved;
};

// One context of a stack. `serial` identifies it across the two stacks.
struct WMLContext {
  KitMID activationsMID;
  KitMID vars;
  KitMID marker;
  int16_t trimTop;
  int16_t trimBottom;
  KitMID dataMID;
  uint32_t dataWord;
  uint8_t flags;
  uint8_t reserved[3];
  uint32_t serial;
};

// Stack primitives.
int16_t interactionWMLActivationStackMeasure(HZN32MID activationsMID);
int16_t interactionWMLPlusContextStackMeasure(HZN32MID contextsMID);
WMLActivation* ActivationStackAt(HZN32MID activationsMID, int index);
WMLContext* ContextStackAt(HZN32MID contextsMID, int index);
void ActivationRelease(WMLActivation* activation);
void ActivationAddUse(WMLActivation* activation);
void ContextStackFree(HZN32MID contextsMID);
void ReleaseStateRelease(KitReleaseState* state);
void ReleaseStateAddUse(KitReleaseState* state);

// Two-phase history.
void InteractionProcessBegin(HZN32MID iMID);
void InteractionProcessCommit(HZN32MID iMID);
void InteractionProcessReset(HZN32MID iMID);

// Process stack operations.
void InteractionProcessTruncate(HZN32MID iMID);
void InteractionPushActivation(HZN32MID iMID, const KitDocInfo* doc, const KitRequestDesc* request, HZN32MID title,
                               HZN32MID fragment, HZN32MID vars, HZN32MID pageObject, uint16_t flags);
void InteractionPushContext(HZN32MID iMID, HZN32MID activations, HZN32MID vars, HZN32MID dataMID, uint32_t dataWord,
                            int skip, int keep);
void InteractionBackEntry(HZN32MID iMID);
WMLActivation* InteractionForwardEntry(HZN32MID iMID);
void InteractionMoveContexts(HZN32MID iMID, int delta);
void InteractionLeaveContext(HZN32MID iMID);
void InteractionContextToTop(HZN32MID iMID);

// Queries (pointers are valid until the next allocation).
WMLContext* HistoryCurrentProcessContext(HZN32MID iMID);
WMLActivation* HistoryCurrentProcessActivation(HZN32MID iMID);
WMLActivation* HistoryNextProcessActivation(HZN32MID iMID);
WMLContext* HistoryCurrentStableContext(HZN32MID iMID);
WMLActivation* HistoryCurrentStableActivation(HZN32MID iMID);
int HistoryCurrentIsFirstCard(HZN32MID iMID);
int HistoryNoStableActivation(HZN32MID iMID);
int HistoryGetEntry(HZN32MID iMID, int contextOffset, int entryOffset, WMLActivation* out);
WMLActivation* HistoryGetEntryInPlace(HZN32MID iMID, int contextOffset, int entryOffset);
HZN32MID HistoryGetEntryUrlMID(HZN32MID iMID, int contextOffset, int entryOffset);
int HistoryGetEntryRequest(HZN32MID iMID, int contextOffset, int entryOffset, KitRequestDesc* request, KitDocInfo* doc);
int HistoryProcessContextCount(HZN32MID iMID);
int HistoryProcessEntryCount(HZN32MID iMID, int contextIndex);
int HistoryProcessContextCopy(HZN32MID iMID, int contextIndex, WMLContext* out);
int HistoryProcessEntryCopy(HZN32MID iMID, int contextIndex, int entryIndex, WMLActivation* out);
WMLActivation* HistoryProcessEntryAt(HZN32MID iMID, int contextIndex, int entryIndex);
int HistoryRootContextCount();
int HistoryRootEntryCount(int contextIndex);
const char* HistoryRootEntryUrl(int contextIndex, int entryIndex);
void HistoryTouchEntry(HZN32MID iMID);
void HistoryStampEntry(HZN32MID iMID);
int HistoryFindMarked(HZN32MID iMID, char mark, int skip, int* step, int* contextStep, KitRequestDesc* request);

// Updates of the current process entry and context.
void HistorySetEntryDocInfo(HZN32MID iMID, const KitDocInfo* doc);
void HistorySetEntryRequest(HZN32MID iMID, const KitRequestDesc* request);
void HistorySetEntryTitle(HZN32MID iMID, HZN32MID title, int realTitle);
void HistorySetEntryVars(HZN32MID iMID, HZN32MID vars);
void HistorySetEntryPageObject(HZN32MID iMID, HZN32MID page);
void HistorySetEntryActionSet(HZN32MID iMID, HZN32MID set);
void HistorySetEntryFlags(HZN32MID iMID, uint16_t flags);
void HistorySetEntryReleaseState(HZN32MID iMID, const KitReleaseState* state);
void HistorySetEntryFragment(HZN32MID iMID, HZN32MID fragment);
void HistorySetContextData(HZN32MID iMID, HZN32MID dataMID, uint32_t dataWord);
void HistorySetContextMarker(HZN32MID iMID, HZN32MID marker);

// History views for the history page.
struct HistoryWindowSlot {
  int8_t entryStep;
  int8_t contextStep;
  uint16_t reserved;
  KitMID title;
};
struct HistoryWindow {
  int16_t anchorContext;
  int16_t anchorEntry;
  int16_t selected;
  int16_t count;
  HistoryWindowSlot slots[1];  // `count` slots follow, newest first
};
int HistoryCountBefore(HZN32MID iMID, int contextIndex);
int HistoryCountAfter(HZN32MID iMID, int contextIndex);
int HistoryViewCentred(HZN32MID iMID, HZN32MID window, int number);
int HistoryViewPage(HZN32MID iMID, HZN32MID window, int number, int direction);
// 1 when entries exist beyond the window: newer ones (direction 1) or
// older ones (0).
int HistoryViewHasMore(HZN32MID iMID, HZN32MID window, int direction);
void HistoryRecordEntry(HZN32MID iMID, HZN32MID fragment);

// Maintenance.
int InteractionTrimHistory(HZN32MID iMID);
void BrowserWalkReval(HZN32MID document);
void HistoryDropContentType(uint8_t type);
void HistoryClearPageObjects(HZN32MID iMID);

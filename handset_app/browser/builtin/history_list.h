// The history list: the last 20 distinct pages fetched with GET, in a
// fixed table of 56-byte links (entry 20 is the head), saved between runs
// in the "hist" store; the visited-pages window's data and its keys; the
// secure-transition prompt setting.
#pragma once

#include <cstdint>

#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/core/base/kit_records.h"

inline constexpr uint8_t kMaxHistoryListEntries = 20;
inline constexpr int kHistoryPageSize = 9;

struct HistoryLink {
  KitRequestDesc request;
  uint32_t requestSpare[4];
  uint32_t identity;
  KitMID pageInfo;
  KitMID title;
  KitMID fragment;
  KitMID extra;
  uint8_t prev;
  uint8_t next;
  uint8_t spare[2];
};
static_assert(sizeof(HistoryLink) == 56, "a history link is 56 bytes");

// The visited-pages window's data (76 bytes).
struct HistListData {
  uint16_t count;
  uint16_t spare;
  KitMID titles[kHistoryPageSize];
  uint32_t identities[kHistoryPageSize];
};
static_assert(sizeof(HistListData) == 76, "the list data is 76 bytes");

// ---- Critical section ----
void HistoryEnter();
void HistoryLeave();
int HistoryInside();

// ---- The table ----
uint32_t historyListIdFromRequest(const KitRequestDesc* request, HZN32MID fragment);
void HistoryListReset();
void HistoryListInit();
int HistoryListValid();
uint8_t HistoryFindByIdentity(uint32_t identity);
uint8_t HistoryFreeSlot();
void HistoryInsert(uint8_t slot, uint32_t identity, const KitRequestDesc* request, HZN32MID pageInfo, HZN32MID title,
                   HZN32MID fragment, HZN32MID extra);
void HistoryRemove(uint8_t slot);
int HistoryRemoveOldest();
int HistoryRemoveOldestIfIdle();
void HistoryClearAll();
// Adds a shown page (GET "http:", "https:" or "proxys" addresses only);
// the link takes its own uses of the handles.
void HistoryAddVisit(const KitRequestDesc* request, HZN32MID pageInfo, HZN32MID title, HZN32MID fragment,
                     HZN32MID extra);
uint8_t HistoryStep(uint8_t link, int n);
int HistoryCount();
const HistoryLink* HistoryLinkAt(uint8_t slot);
int HistoryChanged();

// ---- The visited-pages window ----
int HistoryListGet(HistListData* data, int pageSize, int direction);
void HistoryListWriteKeys(const HistListData* data);
void HistoryKeysClear();
int HistoryRemoveListed(HistListData* data, int index);
HZN32MID HistoryListedUrl(const HistListData* data, int index);
void HistoryListDump();
// Releases the titles of a data handle and the handle.
void FreeHistListData(HZN32MID data);

// ---- Saving ----
// Store access of the save and load routines ("hist:" keys); an empty
// value reads as none; a value of kNoMID deletes.
HZN32MID HistoryStoreGet(const char* key);
int HistoryStoreSet(const char* key, HZN32MID value);
// The table as "hist:save.header" and "hist:save.data", committed in one
// write; 1 when written.
int HistoryTableSave();
// Loads the saved table; 1 when a sound one was loaded (an unsound one is
// dropped and the table left empty).
int HistoryTableLoad();
void HistorySaveIfChanged();

// ---- Security prompt ----
int NavSecurityPromptOn();

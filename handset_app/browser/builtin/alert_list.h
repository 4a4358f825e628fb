// The alert inbox: one buffer of length-prefixed records kept in the
// saved buffer "alert", the operations on it, the "device:status"
// commands and the pop-up notification.
#pragma once

#include <cstdint>

#include "handset_app/browser/core/base/heap.h"

inline constexpr uint8_t kAlertListMark = 0xAB;
inline constexpr uint32_t kAlertRecordFixed = 5;  // length, state, urgency, reserved
inline constexpr int kAlertNone = 1000;

// The record the browser API reads (a failed read zeroes it).
struct AlertInfo {
  const char* label;
  const char* href;
  int32_t read;
  uint16_t count;
  const char* created;
  const char* expires;
  const char* siId;
  uint8_t urgency;
};

// ---- The list (record numbers from 1) ----
int AlertListLoad();
void AlertListReset();  // forgets the buffer in memory (browser reset)
int AlertSelect(int n);
int AlertCount();
const char* AlertHref(int n);
const char* AlertSiId(int n);
const char* AlertLabel(int n);
const char* AlertCreated(int n);
const char* AlertExpires(int n);
const char* AlertCountText(int n);
uint8_t AlertState(int n);
void AlertSetState(int n, uint8_t state);
uint16_t AlertRecordLength(int n);
int AlertDelete(int n);
void AlertDeleteAll();
void AlertExpire();
int AlertFindNew(int allUrgencies);
int AlertReadByAddress(const char* address);
// Writes the list to its saved buffer; 1 when written.
int AlertListSave();

// ---- The browser API's entries (indexes from 0) ----
int AlertGetInfo(int index, AlertInfo* info);
int AlertDeleteByIndex(int index);
uint16_t AlertCountForApi();
int AlertApiPassOne(int value);
void AlertApiPassTwo(int* a, int* b);
int AlertPopupsEnabled();

// ---- Building and replacing records ----
HZN32MID AlertRecordBuild(HZN32MID href, HZN32MID siId, HZN32MID label, const char* created, const char* expires,
                          const char* count);
// Appends a record handle (with its state bytes set) as the last record;
// its number, or 0 when refused.
int AlertAppend(HZN32MID record);
int AlertReplace(int n, HZN32MID record);
int AlertFind(const char* siId, const char* href, const char* created);
void AlertDropOldest();
HZN32MID AlertNowText();

// ---- "device:status" (tail = the text after the prefix) ----
struct AlertStatusResult {
  int served;      // 1 served, 0 declined
  int page;        // resource id of the page, 0 none, -1 the empty page, -2 the redirect page
  int runTask9;    // the interaction runs task type 9 (refresh)
  HZN32MID vars;   // variables of the page ("url", "title", "a", "skip", "args"); the caller releases
  const char* card;  // the card of the page to show, or null for its first
};
void AlertStatusCommand(const char* tail, AlertStatusResult* result);

// The inbox page: a copy of the template deck (page 20494) whose selection
// list "start" holds one option per alert, made from the list's first
// option (its text "*" for an unread alert or " ", then the label and
// " (count)"; an "onpick" text of the template gets the alert's number
// appended). A new handle, or kNoMID when the template does not read.
// Listed alerts that were new become 'O'.
HZN32MID AlertListPage(HZN32MID templateDeck);

// ---- The pop-up notification (a 2000-ms browser timer on index 1) ----
inline constexpr uint32_t kAlertNotifyTimerIndex = 1;
inline constexpr uint32_t kAlertNotifyMs = 2000;
// Shows the pop-up through the porting layer and starts its timer.
void AlertNotifyShow(int urgency, int count, const char* label, const char* href);
void AlertNotifyStart();
void AlertNotifyEnd(int force);
void AlertNotifyCancel();
// Forgets the timer and the shown flag, and installs the timer's routine
// (the browser's start).
void AlertNotifyReset();
int AlertNotifyShown();
int AlertNotifyTimerRunning();

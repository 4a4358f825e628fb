// Presenting a page: the top interaction, the limits of a page's image
// requests, the card timer across the periods a page is shown.
#pragma once

#include <cstdint>

#include "handset_app/browser/builtin/service_table.h"
#include "handset_app/browser/core/base/heap.h"

inline constexpr int32_t kShowFile = 25106;
// The timer function of the card timer.
inline constexpr uint32_t kTimerFuncCard = 2;
// The timer function of the credit screens, and their period.
inline constexpr uint16_t kTimerFuncSplash = 0;
inline constexpr int32_t kSplashStepMs = 500;
inline constexpr uint32_t kKeyCardTimer = 179;
inline constexpr char kIconPrefix[] = "rozede:///icon/";

struct ShowContext {
  int showActive;
  HZN32MID iMID;
  HZN32MID topMID;
  int topLevel;
  HZN32MID belowMID;
  uint32_t cardTimer;
  uint32_t cardTimerStart;  // tick count when the card timer was set
  uint32_t cardTimerMs;
  uint16_t savedTimerLeft;
  int showEnabled;
  uint16_t imageRequestLimit;
  uint16_t imageCountLimit;
  uint32_t memBudgetUsed;
  uint32_t heapBytes;
  // The credit screens: phase 1 and 2 draw, past 2 the sequence ends.
  int splashPhase;
  uint32_t splashTimer;
  int splashDone;
  // Codes of the {65, code} and {96, code} events posted when the credit
  // screens end (0: none).
  uint32_t pendingEvent65;
  uint32_t pendingEvent96;
  // kShowStyleChanged: a style sheet arrived since the page's style
  // collection was built.
  uint8_t flags;
};
inline constexpr uint8_t kShowStyleChanged = 0x80;
const ShowContext& ShowState();
// Sets or clears the style-changed bit.
void ShowSetStyleChanged(int changed);

enum ShowImageResult : int {
  kImageStarted = 0,
  kImageAvailable = 2,
  kImageNoImage = 3,
  kImageBadUrl = 4,
  kImageNoInteraction = 5,
  kImageTooMany = 6,
  kImageTooManyRequests = 7,
  kImageNotFetched = 8,
  kImageDrm = 9,
};

// Clears the show context and sets the limits for a heap of usable size
// `heapBytes`.
void ShowInit(uint32_t heapBytes);
// The limits: 20 requests in flight, one more per 10,000 bytes above
// 350,000; 100 more images than requests.
uint16_t ShowImageRequestLimit(uint32_t heapBytes);
int ShowMemoryBudget(uint32_t bytes);
void ShowBegin(HZN32MID iMID);
void ShowEnd();
// Forgets the page shown (the top interaction and the one below it).
void ShowForget();
// Selects the top interaction and presents it (the step after each
// activation).
void ShowTop(HZN32MID iMID);
// The visibility walk's step: the level of the interaction (0 skipped).
HZN32MID showIterate(HZN32MID iMID, int level);
// Returns the image body (kNoMID while none) and the result code.
HZN32MID ShowRequestImage(HZN32MID uriMID, HZN32MID iconMID, int counted, int mustShow, HZN32MID iMID, int* result);
enum ShowSheetResult : int {
  kSheetStarted = 0,
  kSheetAvailable = 2,
  kSheetBadUrl = 4,
  kSheetNotFetched = 8,
};
// A linked style sheet of the shown page by its URL (resolved against the
// page): its body (one use for the caller) with kSheetAvailable once its
// request has completed; else, with `fetch`, the request is started and
// counted in the interaction's cssRequestCount (kSheetStarted, also while
// it is in flight); else kSheetNotFetched. A sheet whose request failed
// is not fetched again for the page.
HZN32MID ShowRequestStyleSheet(HZN32MID url, int fetch, int* result);
// Lets go of the shown page's style sheet requests.
void ShowStyleSheetsDrop();
int IsSaveAsUrl(const char* url);
void CardTimerStart(HZN32MID iMID, uint32_t ms);
// The ms that were left, 0 when no card timer ran.
uint32_t CardTimerStop();
// Starts the credit screens (nothing while they run): two 500 ms screens
// through `DevDrawSplash`, or none without a version text.
void SplashStart(const char* versionText);
// Codes to post as {65, code} and {96, code} when the credit screens end.
void SplashSetPendingEvents(uint32_t event65, uint32_t event96);
// Installs the card timer's and the credit screens' functions.
void ShowInstall();


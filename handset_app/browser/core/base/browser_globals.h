// The browser globals: one record in a handle locked high for the kit's
// life, reached through browser_globals_ptr. Each layer keeps its own part.
// The record lies in the heap, 4-byte aligned: it holds 32-bit words only,
// handles as their index (HZN32MIDIndex).
#pragma once

#include <cstdint>

#include "handset_app/browser/core/base/heap.h"

struct BrowserImageStore {
  uint16_t numImages;
  uint16_t capacity;
  uint32_t entries;  // handle of 8-byte entries {uses through the store, handle index}
};

// The kit clock's start, kept by the response cache.
struct BrowserClockGlobals {
  uint32_t storedStartTime;
  uint32_t startTickCount;
};

inline constexpr int kBrowserHeldHandles = 5;

// A browser timer: its delay after the slot before it, its callback (a
// host function pointer as two words), user data and the timer function
// index it was set by (0 none).
struct BrowserTimerSlot {
  uint32_t id;
  int32_t delay;
  uint32_t callback[2];
  uint32_t user;
  uint32_t funcIndex;
};
inline constexpr int kBrowserTimerSlots = 35;

// The ranged download (host function pointers as two words each).
struct BrowserDownloadState {
  uint32_t target;  // active while set
  uint32_t headers;
  uint32_t packetUrl;
  uint32_t offset;
  uint32_t remaining;
  uint32_t progress[2];
  uint32_t urlBuilder[2];
  uint32_t headerBuilder[2];
  uint32_t userData;
  uint32_t userRelease[2];
  uint32_t action;
};

struct BrowserGlobals {
  // The document memory budget.
  uint32_t byteLimit;
  uint32_t handleLimit;
  uint32_t screenReserve;
  uint32_t reserveBase;
  uint32_t externalBytes;
  uint32_t countedBytes;
  uint32_t countedHandles;
  uint8_t budgetFlags;
  BrowserImageStore imageStore;
  // Set while the purge hook runs.
  uint8_t purgeInProgress;
  // Set by the navigation layer while the kit's user interface is active.
  uint8_t uiActive;
  // The pool arena.
  uint32_t poolArena;
  uint32_t poolArenaSize;
  // Handles the navigation layer keeps, freed at shut-down.
  uint32_t held[kBrowserHeldHandles];
  BrowserClockGlobals clock;
  // The registry of queues: a handle of queue handle indexes (0 free).
  uint32_t queueRegistry;
  uint32_t queueRegistryLength;
  // The WML interactions: the root and the one shown (handle indexes).
  uint32_t rootInteraction;
  uint32_t currentInteraction;
  // The install order of the root's children: links {upper, lower} per
  // child type and a sentinel (last); 8 is none.
  uint8_t childOrderUpper[9];
  uint8_t childOrderLower[9];
  // History identities: the activation serial, the visit counter and the
  // serial of contexts.
  uint32_t activationSerial;
  uint32_t visitCounter;
  uint32_t contextSerial;
  BrowserDownloadState download;
  // The API layer: pending-commit bits (1 "mark:", 2 "browser:"), the
  // open page request group, the display, the page's requests.
  uint8_t pendingCommit;
  uint8_t pageGroup;
  uint16_t imageLimit;
  uint32_t displayShown;
  uint32_t displaySuspended;
  uint32_t progressFlags;
  uint32_t pageActionSet;
  uint32_t requestGroupSerial;
  // The browser event queues (main, deferred): handles locked high of a
  // count and 200 entries; the dispatch guard, the coalesced classes 3
  // and 100, the navigation idle and the show flag.
  uint32_t eventQueue[2];
  uint8_t eventBusy;
  uint8_t screenCheckPending;
  uint8_t refreshPending;
  uint8_t navIdlePending;
  uint8_t navIdleNotPostedYet;
  uint8_t showActive;
  // The browser timers, ordered by expiry; slots 0 to nextEmptySlot - 1 in
  // use.
  BrowserTimerSlot timeouts[kBrowserTimerSlots];
  uint16_t nextEmptySlot;
  uint16_t numAnimateMarqueeTimers;
  uint32_t nextTimerId;
  uint32_t expiryTime;
  uint8_t inTick;
  // The fetched image bodies kept for their URLs: a handle of
  // ImageBodyEntry records (image_bodies.h), or 0.
  uint32_t imageBodies;
};

inline constexpr uint8_t kDocMemReserveMode = 0x80;
inline constexpr uint8_t kDocMemOverLimit = 0x40;

extern BrowserGlobals* browser_globals_ptr;

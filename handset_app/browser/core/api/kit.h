// The kit's start and stop, its event queues and the event dispatcher.
#pragma once

#include <cstdint>

inline constexpr int kEventQueueEntries = 200;
inline constexpr uint16_t kClassRedraw = 3;
inline constexpr uint16_t kClassGoUrl = 11;
inline constexpr uint16_t kClassNavIdle = 70;
// An address picked in the browser menu: a text handle the event owns.
inline constexpr uint16_t kClassMenuAddress = 96;
inline constexpr uint16_t kClassChildCreate = 98;
inline constexpr int16_t kRevisionFile = 168;
inline constexpr uint16_t kRevisionLine = 1713;

// The kit's own porting-interface revision text.
extern const char kKitRevisions[];

// Starts the kit in the heap area; returns the last result of the event
// loop (1).
int KitStart(void* area, uint32_t length, const char* revisions);
void KitShutdown();
// 0 when queued, -1 when the queue is full.
int EventPost(uint16_t eventClass, uint32_t code);
int EventPostEx(uint16_t eventClass, uint32_t code, int deferred);
// Posts a go to `url` (class 11). The text is copied into a kit handle that
// the queued event owns; the caller keeps its own text. A null URL posts the
// event without one, which goes nowhere. 0 when queued, -1 when the queue is
// full or the copy could not be made.
int EventPostGoUrl(const char* url);
// Processes the next main-queue event; 1 when none is left pending.
int EventProcessNext();
void BrowserEventDispatch(uint16_t eventClass, uint32_t code);

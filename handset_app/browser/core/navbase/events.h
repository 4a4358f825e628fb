// Browser events: the main and deferred queues of 200 entries, the
// coalesced screen-check (3) and refresh (100) classes, the navigation-idle
// event (70) and the dispatch step with its key feedback.
#pragma once

#include <cstdint>

inline constexpr int kEventQueueEntries = 200;
inline constexpr int16_t kEventFile = 345;
inline constexpr int16_t kClassKey = 1;
inline constexpr int16_t kClassChar = 2;
inline constexpr int16_t kClassScreenCheck = 3;
inline constexpr int16_t kClassGoUrl = 11;
inline constexpr int16_t kClassSync43 = 43;
inline constexpr int16_t kClassSync48 = 48;
inline constexpr int16_t kClassNavIdle = 70;
inline constexpr int16_t kClassKitStart = 93;
// An address picked in the browser menu: a text handle the event owns.
inline constexpr int16_t kClassMenuAddress = 96;
inline constexpr int16_t kClassChildCreate = 98;
inline constexpr int16_t kClassRefresh = 100;
inline constexpr uint32_t kKeyStop = 209;

struct BrowserEvent {
  int16_t eventClass;
  uint16_t quiet;
  uint32_t code;
};

// The queue in its handle: the count, then the entries oldest first.
struct EventQueue {
  uint16_t count;
  uint16_t reserved;
  BrowserEvent entries[kEventQueueEntries];
};

enum EventQueueId { kMainQueue = 0, kDeferredQueue = 1 };

// 0 when queued (classes 3 and 100 always), -1 when the chosen queue is
// full and the event is lost. Feedback 0 stores the event as quiet.
int EventPostEx(int16_t eventClass, uint32_t code, uint32_t feedback);
// EventPostEx with key feedback.
int EventPost(int16_t eventClass, uint32_t code);
// Posts a go to `url` (class 11). The text is copied into a handle the
// queued event owns. 0 when queued, -1 when the queue is full or the copy
// could not be made.
int EventPostGoUrl(const char* url);
// Posts the navigation-idle event once; nonzero when the queue was full
// (the next dispatch step posts it then).
int NavIdlePost();
// Hands the class-48 entries of the deferred queue to the porting layer's
// queue synchronisation, then empties the queue.
void EventFlushDeferred();

// The queues' life, run by the browser's start-up and shutdown.
int EventQueuesCreate();
void EventQueuesReset();
void EventQueuesDestroy();

EventQueue* EventQueueGet(int queue);
int EventQueuePush(EventQueue* q, int16_t eventClass, uint16_t quiet, uint32_t code);
const BrowserEvent* EventQueuePeek(const EventQueue* q);
void EventQueuePop(EventQueue* q);

// One step of the event loop; 1 when the browser is idle.
int EventDispatchStep();
// Hands an event to the consumer chain; the result of the consumer that
// took it (2 from the window manager's default).
int EventDeliver(const BrowserEvent& event);

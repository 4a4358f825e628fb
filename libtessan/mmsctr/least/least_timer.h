// The controller's private timers that the engine's timer calls run on:
// eight slots, each a kernel timer of process 42 named by its own timer
// message, whose expiry posts ETSN_Timer (param 0, value the timer id) to
// the request that started it.
#pragma once

#include <cstdint>

#include "handset_app/rtk/rtk.h"

struct EngineRequest;

inline constexpr int kMmsPrivateTimerCount = 8;
// Periods below 151 ms run 150 ms.
inline constexpr uint32_t kMmsTimerFloorMs = 150;
// The multi-tap key interval.
inline constexpr uint32_t kMmsKeyTimerIntervalMs = 350;
// Reported (without blocking) when all eight timers run: the caller gets 0.
inline constexpr uint32_t kMmsTimerPoolFullDefence = 0xE8002600;

// The kernel ticks (1/128 s, rounded up) of a period after the floor.
uint32_t mmsctr_LeastTimerTicks(uint32_t ms);

// The slots and their ids, apart from the kernel: the driver starts and
// stops the kernel timer of a slot.
class MmsTimerPool {
 public:
  struct Driver {
    void (*start)(int slot, uint32_t ticks);
    // True when the timer was still running.
    bool (*stop)(int slot);
  };
  // What an expiry posts, or nothing (request null).
  struct Expiry {
    EngineRequest* request;
    uint32_t id;
  };

  explicit MmsTimerPool(Driver driver) : driver_(driver) {}
  // A new id (never 0), or 0 when every slot is busy.
  uint32_t Create(uint32_t ms, uint8_t repeat, EngineRequest* request);
  // 1 stopped, or an id it does not know; 0 when that id's timer had
  // already run out (its expiry is posted or on its way).
  int Kill(uint32_t id);
  // The kernel timer of the slot ran out: a one-shot slot is freed, a
  // repeating one started again.
  Expiry Expired(int slot);
  int Busy() const;
  void Reset();

 private:
  struct Slot {
    uint32_t id = 0;       // 0: free
    uint32_t last = 0;     // the id of the timer that ran out last
    uint32_t ms = 0;
    uint8_t repeat = 0;
    bool killed = false;   // stopped after its kernel timer ran out
    EngineRequest* request = nullptr;
  };
  Driver driver_;
  Slot slots_[kMmsPrivateTimerCount];
  uint32_t next_id_ = 0;
};

// The device calls over the controller's pool.
uint32_t mmsctr_LeastCreateTimer(uint32_t ms, uint8_t repeat, EngineRequest* request);
int mmsctr_LeastKillTimer(uint32_t id);
// Stops every timer and frees the slots (at the engine's start).
void mmsctr_LeastResetTimers();
// The row handler of the eight private timer messages.
const RtkTransition* mmsctr_LeastOnPrivateTimer(RtkReceived* r);
// Milliseconds since midnight from the real-time clock (whole seconds).
uint32_t mmsctr_LeastSystemTick();

// Kernel time: jiffies at HZ from the board clock (so a virtual board clock
// drives them), timers and delays.
#pragma once

#include "platform/kernel/ktypes.h"

#ifndef HZ
#define HZ 100
#endif

// Ticks since the board started.
unsigned long plat_kernel_jiffies();
#define jiffies (plat_kernel_jiffies())
u64 get_jiffies_64();

// Wrap-safe comparisons of jiffies values.
#define time_after(a, b) (static_cast<long>((b) - (a)) < 0)
#define time_before(a, b) time_after(b, a)
#define time_after_eq(a, b) (static_cast<long>((a) - (b)) >= 0)
#define time_before_eq(a, b) time_after_eq(b, a)

// Conversions round up to whole ticks.
inline unsigned long msecs_to_jiffies(unsigned int m) { return (m + (1000 / HZ) - 1) / (1000 / HZ); }
inline unsigned long usecs_to_jiffies(unsigned int u) { return (u + (1000000 / HZ) - 1) / (1000000 / HZ); }
inline unsigned int jiffies_to_msecs(unsigned long j) { return static_cast<unsigned int>(j * (1000 / HZ)); }
inline unsigned int jiffies_to_usecs(unsigned long j) { return static_cast<unsigned int>(j * (1000000 / HZ)); }

// The board's free-running system timer: SV1160_TIMER_HZ counts a second
// of board time, wrapping at 32 bits.
#define SV1160_TIMER_HZ 812500U
u32 sv1160_timer_read();

// ---- timers --------------------------------------------------------------

// A one-shot timer. function(data) runs on the board's timer thread, in
// softirq context, once jiffies reach expires.
struct timer_list {
  unsigned long expires;
  void (*function)(unsigned long);
  unsigned long data;
  unsigned long plat_id_;  // the arming in force; 0 when not pending
};

#define TIMER_INITIALIZER(_function, _expires, _data) {(_expires), (_function), (_data), 0}

void init_timer(struct timer_list* t);
inline void setup_timer(struct timer_list* t, void (*function)(unsigned long), unsigned long data) {
  init_timer(t);
  t->function = function;
  t->data = data;
}
// Arms t at t->expires.
void add_timer(struct timer_list* t);
// Arms t at expires; 1 if it was pending, else 0.
int mod_timer(struct timer_list* t, unsigned long expires);
// Disarms t; 1 if it was pending, else 0. A run already started goes on.
int del_timer(struct timer_list* t);
// del_timer, then waits for a run in progress to end (unless called from
// that run).
int del_timer_sync(struct timer_list* t);
int timer_pending(const struct timer_list* t);
// The number of kernel timers now armed: a test knows from it that a thread
// has armed the timer of its timed wait.
size_t plat_kernel_armed_timers();

// ---- delays: sleeps on the board clock -------------------------------------

void ndelay(unsigned long nsecs);
void udelay(unsigned long usecs);
void mdelay(unsigned long msecs);
void msleep(unsigned int msecs);

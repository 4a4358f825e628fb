// Tasklets and the softirq context. Tasklets run one after the other: a
// tasklet scheduled by an interrupt handler runs as the handler returns,
// on its thread, others on the softirq thread; timer functions run on the
// board's timer thread.
// in_softirq() and in_interrupt() are true while either runs; in_irq()
// and in_interrupt() while an interrupt handler runs.
#pragma once

#include "platform/kernel/ktypes.h"

struct tasklet_struct {
  unsigned long state;  // scheduled / running, owned by the platform
  void (*func)(unsigned long);
  unsigned long data;
};

#define DECLARE_TASKLET(name, func, data) struct tasklet_struct name = {0, (func), (data)}

void tasklet_init(struct tasklet_struct* t, void (*func)(unsigned long), unsigned long data);
// Queues t unless it is already waiting to run; a tasklet scheduled while
// it runs runs once more afterwards.
void tasklet_schedule(struct tasklet_struct* t);
void tasklet_hi_schedule(struct tasklet_struct* t);
// Waits until t is neither queued nor running.
void tasklet_kill(struct tasklet_struct* t);

int in_softirq();
int in_interrupt();
int in_irq();

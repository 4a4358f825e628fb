// Interrupt masking and spinlocks. The board has one processor: masking
// interrupts takes one global lock, so irq-off sections of all threads
// exclude each other; each spinlock is a real mutex of its own.
#pragma once

#include <pthread.h>

#include "platform/kernel/ktypes.h"

// Returns whether interrupts were already off, then turns them off.
unsigned long plat_kernel_irq_save();
void plat_kernel_irq_restore(unsigned long flags);
void local_irq_disable();
void local_irq_enable();
// True while this thread has interrupts off.
int irqs_disabled();

#define local_irq_save(flags) ((flags) = plat_kernel_irq_save())
#define local_irq_restore(flags) plat_kernel_irq_restore(flags)

typedef struct {
  pthread_mutex_t m;
} spinlock_t;

#define SPIN_LOCK_UNLOCKED {PTHREAD_MUTEX_INITIALIZER}
#define DEFINE_SPINLOCK(x) spinlock_t x = SPIN_LOCK_UNLOCKED

inline void spin_lock_init(spinlock_t* l) { pthread_mutex_init(&l->m, nullptr); }
inline void spin_lock(spinlock_t* l) { pthread_mutex_lock(&l->m); }
inline void spin_unlock(spinlock_t* l) { pthread_mutex_unlock(&l->m); }
// 1 when taken.
inline int spin_trylock(spinlock_t* l) { return pthread_mutex_trylock(&l->m) == 0; }

inline void spin_lock_irq(spinlock_t* l) {
  local_irq_disable();
  spin_lock(l);
}
inline void spin_unlock_irq(spinlock_t* l) {
  spin_unlock(l);
  local_irq_enable();
}
// Softirqs run on their own threads here; the lock alone keeps them out.
inline void spin_lock_bh(spinlock_t* l) { spin_lock(l); }
inline void spin_unlock_bh(spinlock_t* l) { spin_unlock(l); }

#define spin_lock_irqsave(l, flags) \
  do {                              \
    local_irq_save(flags);          \
    spin_lock(l);                   \
  } while (0)
#define spin_unlock_irqrestore(l, flags) \
  do {                                   \
    spin_unlock(l);                      \
    local_irq_restore(flags);            \
  } while (0)

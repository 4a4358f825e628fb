// Interrupt handlers. Handlers run on the board's interrupt thread (or on
// the thread of the device that raised the line), one at a time, with
// interrupts off (in_irq() and in_interrupt() are true).
#pragma once

#include <csignal>

#include "platform/kernel/ktypes.h"

// The board's interrupt lines.
#define NR_IRQS 32
#define IRQ_SV1160_DSP 1   // the DSP posted to its status ring
#define IRQ_SV1160_I2S 18  // the I2S audio port's FIFO needs service

typedef int irqreturn_t;
#define IRQ_NONE 0
#define IRQ_HANDLED 1
#define IRQ_RETVAL(x) ((x) != 0)

// Fast handler: runs with every interrupt off (all handlers do here). The
// C library's signal header may have the same value already.
#ifndef SA_INTERRUPT
#define SA_INTERRUPT 0x20000000
#endif
// The line may be shared by handlers that all ask for it.
#ifndef SA_SHIRQ
#define SA_SHIRQ 0x04000000
#endif

struct pt_regs;
typedef irqreturn_t (*irq_handler_t)(int irq, void* dev_id, struct pt_regs* regs);

// 0, -EINVAL (no such line, no handler) or -EBUSY (taken and not shared).
int request_irq(unsigned int irq, irq_handler_t handler, unsigned long flags, const char* devname, void* dev_id);
// Removes the handler of dev_id, waiting for a run in progress (unless
// called from it).
void free_irq(unsigned int irq, void* dev_id);
// Masks the line (raises stay pending), waiting for a run in progress;
// enable_irq undoes one disable.
void disable_irq(unsigned int irq);
void disable_irq_nosync(unsigned int irq);
void enable_irq(unsigned int irq);
void synchronize_irq(unsigned int irq);

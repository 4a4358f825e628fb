// What the board's devices (the DSP, the audio port) use of the kernel:
// they raise interrupt lines and reach coherent memory by its bus address.
// Not for drivers.
#pragma once

#include <cstddef>

#include "platform/kernel/kdma.h"
#include "platform/kernel/kirq.h"

namespace plat::kernel {

// Asserts line irq: its handlers run soon on the interrupt thread. Raises
// before that run merge into one; a masked line keeps it pending, a line
// without handlers drops it.
void RaiseIrq(unsigned int irq);
// Asserts line irq and runs its handlers on the calling thread, as the
// interrupt thread would (one run at a time, interrupts off, then the
// tasklets they queued). For a device's own thread holding no lock of the
// device; from interrupt or softirq context, or with interrupts off, it is
// RaiseIrq. A masked line keeps it pending.
void DeliverIrq(unsigned int irq);
// Waits until every deliverable raise so far has been handled (from the
// interrupt thread itself: returns at once).
void SyncIrqs();
// Runs of the handlers of line irq so far.
unsigned long IrqCount(unsigned int irq);

// The host address of len bytes of coherent memory at bus address bus;
// null unless they lie inside one allocated block.
void* BusToVirt(dma_addr_t bus, size_t len);

}  // namespace plat::kernel

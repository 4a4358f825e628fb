// Coherent memory that the board's devices (the DSP) share with a driver.
#pragma once

#include "platform/kernel/ktypes.h"

// A bus address: what a driver writes into a device's address registers.
typedef u32 dma_addr_t;

struct device;

// Coherent blocks start on this boundary, of host memory and of the bus.
#define DMA_COHERENT_ALIGN 0x10000UL

// A zeroed block and its bus address, or null when none is left.
void* dma_alloc_coherent(struct device* dev, size_t size, dma_addr_t* handle, unsigned int gfp);
void dma_free_coherent(struct device* dev, size_t size, void* cpu_addr, dma_addr_t handle);

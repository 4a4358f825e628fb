// The memory block the host shares with the DSP: its allocation, its
// eight areas and raw access to the command and status rings.
#pragma once
#include <cstdint>

#include "platform/dsp/sim_dsp.h"
#include "platform/kernel/kdma.h"

#define TOTAL_SHARED_MEM_SIZE (plat::dsp::kSharedSize)
#define SHAREDMEM_AREA_SIZE (plat::dsp::kAreaSize)

// A command ring entry: code, two operands, acknowledge flag.
struct SHAREDMEM_CMD {
  uint16_t header;
  uint16_t op1;
  uint16_t op2;
  uint16_t ack;
};
// A status ring entry: code and three values.
struct SHAREDMEM_STATUS {
  uint16_t status;
  uint16_t val[3];
};

extern void* allocedMem;
extern dma_addr_t physp;
extern char* shared_mem;
extern void* pg5_shared_mem;

// Allocates, checks and zeroes the block and points the DSP's windows at
// it and at the ringtone wavetable region: 0, or -ENOMEM (no block) /
// -EFAULT (misaligned; freed again).
int SHAREDMEM_Init(unsigned long wavetablePhys);
void SHAREDMEM_Cleanup();
// Area n (0 to 7) of the block.
extern "C" void* SHAREDMEM_GetSharedMemPtr(int n);
void SHAREDMEM_RingDoorbell();
// Posts entry (its fourth word taken as 0) when the ring has room, waiting
// a little for it: 0, or -EBUSY (still full: dropped, reported).
int SHAREDMEM_PostCmdQ(const SHAREDMEM_CMD* entry);
// 1 and the oldest status entry, or 0 when the ring is empty.
int SHAREDMEM_ReadStatusQ(SHAREDMEM_STATUS* entry);
int DSPCMDQ_Connect(uint16_t a, uint16_t b);
// Posts one entry and rings: 0, or -1 when the ring is full (31 pending).
int queueDspCmdCore(uint16_t header, uint16_t op1, uint16_t op2, uint16_t ackFlag);
// Whether the DSP has taken every posted command.
bool SHAREDMEM_CmdQEmpty();

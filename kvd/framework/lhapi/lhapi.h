// The voice framework's porting interface on this handset: semaphores,
// the audio clocks in the units RTP needs, a random number, error printing,
// and the video co-processor's command texts.
#pragma once

#include <cstdint>

#include "kvd/xchg_common/bos/LinuxKernel/bos.h"

// ---- operating system ---------------------------------------------------------

// Counting semaphore, no name, initial 0, maximum 1.
BOS_STATUS lhapiOsSemCreate(BOS_SEM* sem);
BOS_STATUS lhapiOsSemGive(BOS_SEM sem);
BOS_STATUS lhapiOsSemTake(BOS_SEM sem, unsigned long timeoutMs);
BOS_STATUS lhapiOsSemReset(BOS_SEM sem);
int lhapiOsTaskLock();
int lhapiOsTaskUnlock();

// ---- clocks ---------------------------------------------------------------------

// 8 kHz samples at the last frame tick.
uint32_t lhapiGetAudioClkCoarse_in_8Khz();
// The coarse clock plus the samples since that tick, from the free-running
// timer (1,625 counts per 16 samples), to the nearest sample.
uint32_t lhapiGetAudioClkFine_in_8Khz();
void lhapiRtpTimeGet(uint32_t* seconds, uint32_t* microseconds);
uint16_t lhapiRtpRand16();

// A wrapping 32-bit clock extended by its wraps and rescaled.
typedef struct {
  uint32_t lastValue;
  uint32_t wraps;
  uint32_t multiplier;
  uint32_t divisor;  // 0: no division
} LHAPI_CLOCK_STATE;
uint32_t lhapiClockConvert(uint32_t value, LHAPI_CLOCK_STATE* state);

// ---- errors -----------------------------------------------------------------------

void lhapiErrorPrint(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// ---- video co-processor ------------------------------------------------------------

// A request to the co-processor (20 bytes).
typedef struct {
  uint16_t type;
  uint16_t stream;
  uint16_t args[8];
} VR02_MSG;
static_assert(sizeof(VR02_MSG) == 20, "co-processor message layout");

#define VR02_CMD_TEXT_SIZE 1024

// ---- message types (VR02_MSG.type) ------------------------------------------------

#define VR02_ADD_DEC_STREAM 0
#define VR02_ADD_ENC_STREAM 1
#define VR02_REGION 2
#define VR02_ENCODE_START 3
#define VR02_ENCODE_STOP 4
#define VR02_DEL_STREAM 5
#define VR02_GET_TIMESTAMP 6
#define VR02_SET_TRANSFORM 7
#define VR02_GET_CLOCK 8
#define VR02_GET_ICP_STATS 9
#define VR02_RESET_ICP_STATS 10
#define VR02_LOAD_APPLICATION 12
#define VR02_END_APPLICATION 13
#define VR02_GET_ENC_STATUS 14
#define VR02_GET_DEC_STATUS 15

// The command text of msg (types 0 to 10 and 12 to 15) into text; false
// for a type with no command or a region request with a zero width or
// height (not sent).
bool lhapiVR02CommandText(const VR02_MSG* msg, char* text, size_t size);

int dprInitProc();
void dprCleanupProc();

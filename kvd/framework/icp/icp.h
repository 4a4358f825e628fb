// The idle-CPU profiler: accumulates idle counts, keeps statistics of them
// and reports them to the host.
#pragma once

#include <cstdint>

#include "kvd/framework/ldx/ldx.h"

#define ICP_CMD_GET_CONFIG 0x8300
#define ICP_CMD_GET_STATS 0x8301
#define ICP_CMD_SET_CONFIG 0x8332
#define ICP_CMD_VR02_STATS 0x8382
#define ICP_CMD_VR02_RESET 0x8383
#define ICP_CMD_ENABLE 0x83B0
#define ICP_CMD_SET_CONFIG_WORD 0x83B4
#define ICP_CMD_CLEAR 0x83B8
#define ICP_EVT_STATS 0x8340
#define ICP_CALIBRATION_COUNT 0x200

typedef struct {
  uint32_t calibration;
  uint32_t measurements;
  uint32_t last;
  uint32_t sum;
  uint32_t sumOverflows;
  uint32_t average;
  uint32_t maximum;
  uint32_t minimum;
} ICP_STATS;

typedef struct {
  uint16_t statsPeriod;   // x 10 ms
  uint16_t reportPeriod;  // x 10 ms, 0: no periodic reports
  uint16_t reportOnChange;
  uint16_t changeThreshold;  // percent
} ICP_CONFIG;

// Shared with the host in 16-bit words, 32-bit values low half first.
typedef struct {
  uint32_t count;
  uint32_t lastReported;
  uint32_t previousCount;
  uint32_t enabled;
  uint16_t statsTimer;
  uint16_t reportTimer;
  ICP_STATS stats;
  ICP_CONFIG config;
} ICP_STATE;
static_assert(sizeof(ICP_STATS) == 32 && sizeof(ICP_CONFIG) == 8 && sizeof(ICP_STATE) == 60,
              "profiler state layout");

extern ICP_STATE ICP_gState;

void icpCalibrate();
// The 10 ms tick, from the resource manager thread.
void icpProcess();
void icpUpdateStats();
// A host command: 0 handled, -1 unknown or refused. A reply reuses msg and
// goes to the host at once (*freeMsg 0, *sendReply 0); otherwise the
// caller keeps the message (*freeMsg 1) and answers it (*sendReply 1).
int icpio(LDX_SOCKET_MSG* msg, int* freeMsg, int* sendReply);
// The co-processor's request queue for the two commands that ask its load
// (0x8382, 0x8383): 1 when queued. Installed by the co-processor bridge;
// none: the commands cannot be queued and fail.
typedef int (*ICP_VR02_QUEUE_FN)(uint16_t stream, uint16_t type, const uint16_t* args);
void icpSetVR02QueueFn(ICP_VR02_QUEUE_FN fn);
// Counts busy-loop passes for as long as profiling stays enabled.
void icpProfile();
void icpSetCount(uint32_t value);
uint32_t icpGetCount();
// Counts loop passes while *flag stays non-zero.
void icpCount(volatile uint32_t* flag);

// Porting layer: the board's idle-loop counter and free-running timer.
typedef struct {
  uint32_t lastTimer;
  uint32_t lastIdle;
  uint32_t idleDelta;
  uint32_t timerDelta;
} ICP_DATA;
extern ICP_DATA gIcpData;
// Where the idle-loop passes are read (null: none, read as 0).
void lhapiIcpSetIdleCounter(uint32_t (*read)());
void lhapiIcpCalibrate();
void lhapiIcpUpdateCount();

// Virtual devices: voice, tone, video and echo-canceller channels of the
// framework. Each is a socket with a stack of services, run by two
// frame-scheduler threads, one per direction.
#pragma once

#include <cstdint>

#include "kvd/framework/ldx/ldx.h"

struct LDX_SOCKET;
struct LDX_SOCKET_CFG;

// Device types.
#define VHD_TYPE_PHONE 1
#define VHD_TYPE_TONE 2
#define VHD_TYPE_CONF 3
#define VHD_TYPE_HALF_IN 4
#define VHD_TYPE_HALF_EG 5
#define VHD_TYPE_LINE_ECAN 7
#define VHD_TYPE_VIDEO 10

typedef struct {
  uint16_t type;
  uint16_t priorityClass;
  const LDX_SOCKET_CFG* socketCfg;
} VHD_ARCHIVE;

#define VHD_NUM_ARCHIVES 7
extern const VHD_ARCHIVE VHD_gArchive[VHD_NUM_ARCHIVES];
extern const uint32_t VHD_gNumArchives;

#define VHD_MAGIC 0x5644
#define VHD_NUM_INSTANCES 8

typedef struct {
  uint16_t magic;
  LDX_SOCKET* socket;  // null: a free slot
  const VHD_ARCHIVE* type;
} VHD_INSTANCE;

extern VHD_INSTANCE VHD_gInstance[VHD_NUM_INSTANCES];
extern const uint32_t VHD_gNumInstances;

// Where a device hands on its leftover media (the switchboard).
extern LDX_IBD_SEND_FN VHD_gIbdSend;

#define VHD_FRAMESIZE_DEFAULT 80
#define VHD_FRAMESIZE_RESTORE 0xFFF
#define VHD_MODE_SINGLE 0
#define VHD_MODE_SPLIT 1
#define VHD_MODE_UNCHANGED 0xF
// The guard word behind a frame's media buffer.
#define VHD_MEDQ_GUARD 0x6789

// Stores the switchboard entry, clears the instances and sets their magic;
// the sockets' frame-period calls come to the setters below.
void VHD_Init(LDX_IBD_SEND_FN send);
// Run by the resource manager: 1 when opened, 0 (with a framework error).
int VHD_OpenInstance(uint16_t handle, uint16_t type);
// Interrupts off by the resource manager; the switchboard's connections are
// the resource manager's to remove.
void VHD_CloseInstance(uint16_t handle);
// Frame size 0 disables the direction, 0xFFF restores the previous size;
// mode 0 single band, 1 split band, 0xF unchanged.
void VHD_SetIngressFrameSizeAndMode(uint16_t handle, uint16_t frameSize, uint16_t mode);
void VHD_SetEgressFrameSizeAndMode(uint16_t handle, uint16_t frameSize, uint16_t mode);
// The thread part: the scheduler's frame size and priority (class x 4096 -
// size, the class negative for ingress), set now from the resource manager,
// requested for after the run from inside a device thread.
void setIngressFrameSize(VHD_INSTANCE* instance, uint16_t frameSize);
void setEgressFrameSize(VHD_INSTANCE* instance, uint16_t frameSize);

VHD_INSTANCE* VHD_FindAvailableInstance();
VHD_INSTANCE* VHD_GetInstance(uint16_t handle);
const VHD_ARCHIVE* VHD_FindArchive(uint16_t type);
int VHD_isValidInstance(const VHD_INSTANCE* instance);

// The thread functions (context: the instance).
void VHD_IngressThread(void* instance);
void VHD_EgressThread(void* instance);

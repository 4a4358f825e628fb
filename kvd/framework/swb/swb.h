// The switchboard: one-way connections from the output side of a device (a
// virtual device's ingress or egress side, or a HAL device) to the input
// side of others; every media block leaving a device is copied to its
// destinations.
#pragma once

#include <cstdint>

#include "kvd/framework/ldx/ldx.h"

#define SWB_SERVICE_ID 0x85
#define SWB_CMD_CONNECT 0x8500     // extended, SWB_CONNECT_REC
#define SWB_CMD_DISCONNECT 0x8501  // extended, SWB_CONNECT_REC
#define SWB_CMD_FLUSH 0x8582       // op1 = source handle

// Ports: a source (handle, 0) is what a device emits on its ingress side,
// (handle, 1) on its egress side; a destination (handle, 1) receives ingress
// data, (handle, 0) egress data.
#define SWB_DIR_INGRESS 0
#define SWB_DIR_EGRESS 1
#define SWB_DIR_BIT 0x80
#define SWB_COUNT_MASK 0x7F
#define SWB_END_HANDLE 0xFFFF
#define SWB_MAX_SLOTS 50
// A handle whose low byte is this or less is a HAL port (flushed).
#define SWB_HAL_PORT_MAX 6

// The data of connect and disconnect: 16-bit words; the reverse of a duplex
// connection runs from (dstHandle, dstDir) to (srcHandle, srcDir).
struct SWB_CONNECT_REC {
  uint16_t srcHandle;
  uint16_t srcDir;  // bit 0
  uint16_t dstHandle;
  uint16_t dstDir;  // bit 0
  uint16_t duplex;  // 1: also destination -> source
  uint16_t spare;
};
static_assert(sizeof(SWB_CONNECT_REC) == 12, "connect record layout");
// The words a command must carry (the spare word may be left out).
#define SWB_CONNECT_REC_MIN_LEN 10

struct SWB_PORT {
  uint32_t handle;  // low 16 bits used
  uint8_t info;     // bit 7 direction; low 7 bits: a source's destination count
};

struct SWB_CONNECTION_LIST {
  uint32_t used;  // 1 when empty: the terminator
  SWB_PORT slots[SWB_MAX_SLOTS];
};
extern SWB_CONNECTION_LIST SWB_gConnectionList;

inline SWB_PORT SWB_MakePort(uint16_t handle, uint16_t dir) {
  return SWB_PORT{handle, static_cast<uint8_t>((dir & 1) ? SWB_DIR_BIT : 0)};
}
inline uint16_t SWB_PortDir(const SWB_PORT& p) { return (p.info & SWB_DIR_BIT) ? 1 : 0; }
inline uint16_t SWB_PortHandle(const SWB_PORT& p) { return static_cast<uint16_t>(p.handle & 0xFFFF); }

void SWB_Init();
// The switchboard's commands (service 0x85): 0 or -1. *freeMsg and
// *respond start set; the resource manager answers and frees as they say.
int SWB_io(LDX_SOCKET_MSG* msg, int* freeMsg, int* respond);
// Interrupts off by the caller: 1 on success, 0 otherwise (a bad port
// raises framework error 5).
int SWB_ConnectSimplex(const SWB_PORT* src, const SWB_PORT* dst);
int SWB_DisconnectSimplex(const SWB_PORT* src, const SWB_PORT* dst);
SWB_PORT* SWB_FindSourcePort(const SWB_PORT* port);
// *index: the slot of the destination record.
int SWB_FindDestinationPortIndex(const SWB_PORT* src, const SWB_PORT* port, uint32_t* index);
int SWB_CheckSourcePort(const SWB_PORT* port);
int SWB_CheckDestinationPort(const SWB_PORT* port);
// Fan-out of msg from device handle: 1 when taken, 0 when the port has no
// connection (the caller keeps msg).
int SWB_IbdRecv(uint16_t handle, LDX_SOCKET_MSG* msg);
// Every connection of a closing device removed, its HAL ports flushed;
// interrupts off by the caller. The resource manager runs it right after
// VHD_CloseInstance.
void SWB_RemoveDevice_Unprotected(uint16_t handle);
void swbSendHalShimFlushCommand(uint16_t handle);

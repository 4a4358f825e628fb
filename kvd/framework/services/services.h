// The service descriptors the virtual devices' stacks are built from.
#pragma once

#include "kvd/framework/ldx/ldx_socket.h"
#include "kvd/framework/lhapi/lhapi.h"

// Service ids (the high byte of their message codes).
#define SRV_ID_CODEC 0x02
#define SRV_ID_RTP 0x06
#define SRV_ID_PTE 0x09
#define SRV_ID_PCM 0x2E
#define SRV_ID_NETSRV 0x30
#define SRV_ID_CONFTOS 0x41
#define SRV_ID_CONFBOS 0x42
#define SRV_ID_AEC 0x43
#define SRV_ID_ECAN 0x44
#define SRV_ID_VIDSRV 0x45

extern const LDX_SERVICE_ARCHIVE rtparc;
extern const LDX_SERVICE_ARCHIVE netsrvarc;
extern const LDX_SERVICE_ARCHIVE pvecodecarc;
extern const LDX_SERVICE_ARCHIVE pvecodeclitearc;
extern const LDX_SERVICE_ARCHIVE ptearc;
extern const LDX_SERVICE_ARCHIVE pcmarc;
extern const LDX_SERVICE_ARCHIVE conftosarc;
extern const LDX_SERVICE_ARCHIVE confbosarc;
extern const LDX_SERVICE_ARCHIVE aecarc;
extern const LDX_SERVICE_ARCHIVE ecanarc;
extern const LDX_SERVICE_ARCHIVE vidsrvarc;

// A copy of len bytes as an extended-data message in the services
// (control 1: an event towards the host or the service the header names;
// 0: data of kind in this direction). Nothing is sent when no message or
// data block is free.
void srvQueueExt(uint16_t header, const void* data, uint16_t len, int control, uint32_t kind);

// The conference service's sources of one band in one frame.
#define CONF_MAX_SOURCES 10
#define CONF_FREE_SOURCE 0xFF
struct CONF_SRC {
  uint16_t handle;
  int32_t offset;  // samples of the frame this source filled
};
// The entry of handle, else the first free one, claimed; -1 when full.
int confFindHandle(uint16_t handle, CONF_SRC* src);

// The echo-control layer's access to one canceller, as the ECAN and AEC
// services use it (the layer installs its own at its start).
struct ECHO_EXT_OPS {
  void (*init)(void* record);
  void (*setRegs)(const void* regs, int bytes);
  void (*reset)(void* record, uint16_t flags);
  void (*resetCoeff)(void* record, uint16_t flags);
  int (*coeffBytes)();
  void (*getCoeff)(void* buf, int bytes);
  void (*enable)(int on);
  void (*getRegs)(void* regs, int bytes);
  void (*getState)(void* state, int bytes);
};
extern ECHO_EXT_OPS ecanExtOps;  // the hands-free canceller
extern ECHO_EXT_OPS aecExtOps;   // the acoustic canceller

// The RTP service's configuration (464 bytes) and statistics (60 bytes).
#define RTP_CONFIG_WORDS 232
#define RTP_STATS_BYTES 60
// A compound RTCP report's room.
#define RTCP_BUF_BYTES 300
const uint16_t* rtpDefaultConfig();

// The video service's door to the co-processor's porting layer (the
// bridge installs its own at its start; until then every request is
// refused and frames pass unconverted).
#define VID_CONV_STATS_BYTES 64  // the header conversions' frame statistics
#define VID_ENC_STATUS_BYTES 36
#define VID_DEC_STATUS_BYTES 44
struct VID_PORT_OPS {
  // 1 when queued for handle.
  int (*queueMsg)(uint16_t handle, uint16_t type, const uint16_t* args);
  // An encoded frame's header (packet: its 64-byte preamble) into a packet
  // header; -> the change of the data's length.
  int (*encHdr)(uint8_t* packet, LHAPI_CLOCK_STATE* clock, void* convStats, uint16_t payloadType);
  // A released packet's header into the decoder's; -> the header's size.
  int (*decHdr)(uint8_t* header, uint32_t value, uint32_t offset);
  // The frame statistics back to their start.
  void (*clearStats)(void* convStats);
};
void vidSetPortOps(const VID_PORT_OPS* ops);

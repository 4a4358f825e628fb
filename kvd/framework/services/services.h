// The service descriptors the virtual devices' stacks are built from.
#pragma once

#include "kvd/framework/ldx/ldx_socket.h"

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

// Commands answered by the services in this module.
uint32_t srvNumAnswered(uint16_t serviceId);

// Device commands: the parameters of the two local devices (gains, echo
// canceller and noise suppressor, the line equaliser, the write format, the
// egress tone mode), device-to-device connections, a stream's signal
// requests, and the look-ups between streams, devices and VHD handles.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kvd/kvdprop/kvd_prop.h"

namespace kvd {

constexpr int32_t kDevTypeAudio = 0;
constexpr int32_t kDevTypeVideo = 1;
constexpr int32_t kNoDevice = -1;

// Write formats of parameter 3.
constexpr int32_t kWriteUlaw = 0;
constexpr int32_t kWriteAlaw = 1;
constexpr int32_t kWriteLinear16 = 14;
constexpr int32_t kWriteHifi = 24;

// Egress tone modes of parameter 33.
constexpr int32_t kEgrToneOff = 0;
constexpr int32_t kEgrToneOn = 1;
constexpr int32_t kEgrToneAuto = 2;

constexpr int kEchoRegGain = 2;      // receive gain; transmit gain is 3
constexpr int kEchoRegOptions = 0;
constexpr uint16_t kEchoCallSetupBits = 0x42;
constexpr int kEchoRegBlockBytes = 332;
constexpr int kAecCoeffBytes = 640;
constexpr int kEcanStateBytes = 256;

// The equaliser.
constexpr int kNumEqu = 2;
constexpr int kEquMaxOrder = 80;
constexpr int kEquBlock = 40;
constexpr uint16_t kCmdEquEnable = 0x3681;
constexpr uint16_t kCmdEquOrder = 0x3682;
constexpr uint16_t kCmdEquCoeffs = 0x3603;

constexpr uint16_t kDspModeBit = 0x10;

struct KVD_EQU {
  int32_t enabled;
  int16_t order;
  uint16_t mode;
  int16_t coeffs[kEquMaxOrder];
};
static_assert(sizeof(KVD_EQU) == 168);

// The device record, one per device in the property block.
struct KVD_DEVICE {
  int32_t connected;  // the line echo-canceller VHD was connected at start
  int32_t type;       // kDevTypeAudio or kDevTypeVideo
  int32_t handle;     // kNoDevice: the device does not exist
  int32_t rxGain;     // dB
  int32_t txGain;     // dB
  int32_t echoProcess;
  int32_t flag20;
  int32_t nlp;
  int32_t noiseSup;
  uint16_t ecanReg14;
  uint16_t aecReg28;
  int32_t dspMode;
  KVD_EQU equ[kNumEqu];
  int32_t egrToneMode;
};
static_assert(sizeof(KVD_DEVICE) == sizeof(KVD_PROP::devices[0]));
static_assert(offsetof(KVD_DEVICE, equ) == 44 && offsetof(KVD_DEVICE, egrToneMode) == 380);

// The per-device write record: the format of parameter 3 first.
struct KVD_DEV_WRITE {
  int32_t format;
  uint8_t partial[160];
  int32_t held;
};
static_assert(sizeof(KVD_DEV_WRITE) == sizeof(KVD_PROP::devWrite[0]));

constexpr int kToneSlots = 3;

// Signal numbers.
enum KvdSignal : int {
  KVDSIG_NOTONE = 0,
  KVDSIG_RINGSTOP = 1,
  KVDSIG_DTMF0 = 2,
  KVDSIG_DTMFD = 17,
  KVDSIG_TONE_LAST = 48,
  KVDSIG_TONE2_FIRST = 51,
  KVDSIG_TONE2_LAST = 57,
  KVDSIG_BUSY = 34,
  KVDSIG_DIAL = 36,
  KVDSIG_RINGBACK = 40,
  KVDSIG_CONGEST = 45,
  KVDSIG_CALLWAIT = 47,
  KVDSIG_CUSTOM_RING1 = 59,
  KVDSIG_RING_LAST = 98,
  KVDSIG_NTE_FIRST = 0x800,
  KVDSIG_NTE_LAST = 0x8FF,
  KVDSIG_STOP_KEEP = 0x900,
};
// A stop turns these into a ring stop; a running cadence survives these.
constexpr int kStopRingLast = 117;
constexpr int kCadenceKeepLast = 108;

// Tone levels remembered per stream and slot (operation 2).
extern int32_t kvdToneLevel[kNumStreams][kToneSlots];

inline KVD_DEVICE& Device(int dev) { return *reinterpret_cast<KVD_DEVICE*>(kvdProp.devices[dev]); }
inline KVD_DEV_WRITE& DevWrite(int dev) { return *reinterpret_cast<KVD_DEV_WRITE*>(kvdProp.devWrite[dev]); }

// The commands (0 or -1 unless said otherwise; echo-path results pass).
int kvdSetDevice(int dev, int parm, void __user* value);
int kvdQueryDevice(int dev, int parm, void __user* result);
int kvdcmd_attachDevs(int dev1, int dev2);
int kvdcmd_detachDevs(int dev1, int dev2);
int kvdcmd_handleSigCmd(int stream, int signal, const void* sigRec);

int kvdcmd_setEgrToneMode(int dev, int mode);
void kvdcmd_setStreamEgrToneMode(int stream, int on);
// 0, or 255 when the canceller's options could not be read or written.
int kvdcmd_setAecEcanCallsetup(int dev, int on);
void kvdcmd_setDevEnable(int dev, int on);

// A device the driver keeps: its record installed at start.
void kvdcmd_devInstall(int dev, int type, int handle, int connected);
// An audio device's start value of a parameter, without a user record.
int kvdcmd_setDeviceDefault(int dev, int parm, int32_t value);
int kvdcmd_setGains(int dev, int rxDb, int txDb);
bool kvdcmd_devValid(int dev);
// 1 for a valid audio device.
int kvdcmd_deviceIsAudio(int dev);

// Look-ups. Each 0 and the id, or -1 and an id of -1.
int kvdcmd_vhdHdl2StreamId(uint16_t vhd, int* streamId);
int kvdcmd_streamId2DevId(int stream, int* dev);
int kvdcmd_vhdHdl2DevId(uint16_t vhd, int* dev);
int kvdcmd_streamId2DevIdLst(int stream, int devIdLst[kNumDevices]);
void initDevIdLst(int devIdLst[kNumDevices]);
int kvdcmd_nvhdpValid(int stream);

// Fills the device commands' table.
void kvdcmdInstallOps();

}  // namespace kvd

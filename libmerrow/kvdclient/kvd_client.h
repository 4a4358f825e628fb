// The call manager's client of the endpoint device "/dev/kvd0": one function
// per device command, each packing its arguments into the command's record
// and issuing one ioctl; the raw PCM write; and the message thread, which
// waits for the device's messages and runs the callback each one carries.
// The callers serialise the commands (the DSP mutex); the client takes no
// lock of its own. C++ linkage: the driver, loaded into the same process,
// has functions of the same names, and neither may bind to the other's.
#pragma once

#include <cstdint>

#include "kvd/uapi/kvd.h"

// Callbacks, run on the message thread; their results are ignored.
// Signal: the message's two words and two 16-bit values.
typedef int (*KvdSignalCb)(uint32_t eventBits, int32_t streamId, uint16_t slotNum, uint16_t index);
// Event: the event body (code first); its extension pointer points into
// the thread's buffer when the event has data.
typedef int (*KvdEventCb)(void* body);
// Ingress and listened packets: the stream, the packet descriptor (its data
// pointer into the thread's buffer) and the length.
typedef int (*KvdPacketCb)(int streamId, kvd::KVD_PKT_HDR* pkt, int length);

// The library's event callback: device events are not used. 0.
int kvdEvntCb(void* body);

// Opens the device, starts the message thread and registers the two
// callbacks with the mode *mode. 0 or -1.
int kvdStartup(KvdEventCb eventCb, KvdPacketCb packetCb, const int* mode);
// Refused (-1) while a stream exists; else the message thread stops
// running callbacks and the device is closed. 0 or -1.
int kvdShutdown(void);

// Each returns 0 when the device answered 0, else -1 (the reason in errno).
int kvdSetDevice(int deviceId, int parmId, void* value);
int kvdQueryDevice(int deviceId, int parmId, void* value);
int kvdQueryStream(int streamId, int parmId, void* value);
int kvdCreateStream(const void* streamParms, int streamType, int* streamId);
int kvdModifyStream(int streamId, const void* streamParms);
int kvdDeleteStream(int streamId);
int kvdAttachDevice(int deviceId, int streamId);
int kvdDetachDevice(int deviceId, int streamId);
int kvdTopology(int a, int b, int c, int d);
int kvdSignalStream(int streamId, int signal, const void* sigRec);
int kvdSignalEvent(uint32_t selector, KvdSignalCb cb);
int kvdPacket(int streamId, const kvd::KVD_PKT_HDR* pkt, int length);
int kvdTestMode(int a, int b, int c, int d);
int kvdAttachDeviceDevice(int deviceId1, int deviceId2);
int kvdDetachDeviceDevice(int deviceId1, int deviceId2);
int kvdProgramRingProfile(int a, int b, const void* profile);
int kvdProgramToneProfile(int tone, const void* profile);
int kvdRedirectIngress(int streamId, KvdPacketCb cb);
int kvdIoDebugSetup(int a, int b, int c, int d, int e);
int kvdPlatformIo(int op, void* coeffs);
int kvdPlayRtpFirstPkt(int streamId, const kvd::KVD_PKT_HDR* pkt, int length, int clockMode);
int kvdPlayRtp(int streamId, const kvd::KVD_PKT_HDR* pkt, int length, int clockMode);
int kvdListenRtp(int streamId, KvdPacketCb cb);
// The record goes {b, a, c, d}: a is the stream, b the codec.
int kvdWriteStream(int a, int b, const void* c, int d);
int kvdSetGVAD(void* parms);
// The ioctl's result as it is.
int kvdQueryGVAD(void* parms);

// Raw PCM to the device's write path: 0 when every byte was taken, else -1.
int kvdWrite(int unused, const void* data, int length);

// The request number of command nr with the record size the client
// declares (the device ignores it).
unsigned long kvdRequest(unsigned nr, unsigned size);


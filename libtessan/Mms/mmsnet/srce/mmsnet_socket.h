// The MMS engine's device socket layer: polled non-blocking BSD sockets with
// bounded waits on the board clock, a two-slot table of the sockets in use
// and the user's cancel flag. Every operation runs in the calling task.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// kind, status, user data, descriptor.
using DeviceSocketNotify = void (*)(int kind, uint32_t status, void* user, int16_t descriptor);

// The record handed to the client: a zeroed 112-byte block.
struct DeviceSocketRecord {
  int16_t descriptor;
  uint8_t state;
  DeviceSocketNotify notify;  // left empty by this layer
  void* user;
  uint8_t unused[88];
};
static_assert(sizeof(DeviceSocketRecord) == 112);

// A record whose descriptor is this is invalid.
inline constexpr int16_t kDeviceSocketInvalid = 1024;
// Socket types.
inline constexpr uint16_t kDeviceSocketStream = 1;
inline constexpr uint16_t kDeviceSocketDatagram = 2;
inline constexpr uint16_t kDeviceSocketRaw = 3;
// The largest packet the client sends or reads.
inline constexpr uint16_t kMmsPduLengthTcp = 1400;
// The receive buffer asked of every socket.
inline constexpr int kMmsSocketRecvBuffer = 102400;
// The type of service of MMS traffic.
inline constexpr int kMmsSocketTos = 0x20;

// Waits: count x step in milliseconds of board time.
inline constexpr int kConnectRetries = 30;
inline constexpr int kConnectStepMs = 500;
inline constexpr int kSendRecvAttempts = 61;
inline constexpr int kSendRecvStepMs = 250;
inline constexpr int kRecvLineSteps = 31;
inline constexpr int kRecvLineStepMs = 500;

inline constexpr int kMmsSocketSlots = 2;
struct MmsSocketSlot {
  int16_t descriptor;
  uint8_t state;  // 0 created, 1 connect issued
  DeviceSocketNotify notify;
  void* user;
  uint8_t area[100];
  uint16_t inUse;
  uint16_t type;
};
extern MmsSocketSlot gv_MmsSocketQueue[kMmsSocketSlots];
// Set by the MMS module when the user cancels a transfer; a wait that sees
// it clears it and gives 506.
extern std::atomic<uint8_t> gv_transaction_cancel;

struct MmsSocketAddress {
  uint16_t family;
  uint16_t port;
  uint32_t address;
};
extern MmsSocketAddress ga_httpaddr;

int DeviceSocketOpenCommSession(int major, int minor);
void DeviceSocketCloseCommSession();
int DeviceSocketNew(DeviceSocketRecord** socket, int type);
uint32_t DeviceSocketClose(DeviceSocketRecord** socket);
void DeviceSocketSetCallback(DeviceSocketRecord* socket, DeviceSocketNotify routine, void* user);
void* M4_DeviceSocketGetUserData(const DeviceSocketRecord* socket);
void DeviceSocketHeartBeat();
uint32_t DeviceSocketConnect(DeviceSocketRecord* socket, const char* server, uint16_t port);
uint32_t DeviceSocketBind(DeviceSocketRecord* socket, uint16_t port);
// Sends every byte; 1020, 1025 or 506.
uint32_t DeviceSocketSend(DeviceSocketRecord* socket, const uint8_t* data, uint16_t length, int unused);
// 1020 with *length set to the count; 1021 with *length 0 when the peer
// closed; 18, 1025 or 506.
uint32_t DeviceSocketRecv(DeviceSocketRecord* socket, uint8_t* buffer, int16_t* length);
uint32_t DeviceSocketRecvLine(DeviceSocketRecord* socket, uint8_t* buffer, int16_t* length);
int DeviceSocketCanRead(DeviceSocketRecord* socket, int unused);
int DeviceSocketIsValid(const DeviceSocketRecord* socket);
uint16_t DeviceSocketGetMaxPacketSize();
// The IPv4 address of a dotted quad as a number, 0 for any other text.
uint32_t GetValidIntergerIPAddr(const char* text);
int IsEmptyA(const char* text);

int mmsnet_AddSocketQueue(int16_t descriptor, uint16_t type);
int mmsnet_ClearSocketQueue(int16_t descriptor);
void mmsnet_SetSocketCallback(int16_t descriptor, DeviceSocketNotify routine, void* user);
void mmsnet_SetSocketState(int16_t descriptor, uint8_t state);
int mmsnet_GetSocketState(int16_t descriptor);
int mmsnet_GetSocketType(int16_t descriptor);
void mmsnet_RunSocketCallback(int16_t descriptor, int kind, uint32_t status);

// The MMS network process (45, "MMSNET", task 19): it runs the engine's
// network events, releases the controller's wait for the network side and
// reassembles MMS notifications pushed in binary SMS segments, which it
// hands to the transport adapter through the push hook.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "handset_app/rtk/rtk.h"

// The kernel semaphore on which the controller waits for the network side.
inline constexpr uint8_t MMS_SEM_NETWORK = 23;

// Segments held at most, and their size.
inline constexpr uint8_t kMmsnetQueueSegments = 20;
inline constexpr uint8_t kMmsnetUserData = 160;
// The reassembled PDU's room, and the TCP notification's.
inline constexpr uint16_t kMmsnetPduRoom = 512;
inline constexpr uint16_t kMmsnetTcpRoom = 384;
inline constexpr uint16_t kMmsnetListenPort = 6005;

// MNET_TCP_NOTIFICATION_IND: the header, the data length at byte 12, the
// data (bytes past it 0xFF).
#pragma pack(push, 1)
struct MnetTcpNotificationInd {
  RtkMessage header;
  uint8_t spare[4];
  uint8_t length;
  uint8_t data[kMmsnetUserData];
  uint8_t pad[3];
};
#pragma pack(pop)
static_assert(sizeof(MnetTcpNotificationInd) == 176);
static_assert(offsetof(MnetTcpNotificationInd, length) == 12);
static_assert(offsetof(MnetTcpNotificationInd, data) == 13);

// A queued segment: the user-data length and the user data.
struct MmsnetSegment {
  uint8_t length;
  uint8_t data[kMmsnetUserData];
};
static_assert(sizeof(MmsnetSegment) == 161);

// The segment queue in arrival order, with the newest datagram's total and
// reference.
struct MmsnetReassembly {
  MmsnetSegment segments[kMmsnetQueueSegments];
  uint8_t count;
};
extern MmsnetReassembly s_mmsnet_Queue_Sms;
extern uint8_t gv_MmsNotiSegment;
extern uint16_t gv_MmsDatagramRefNo;

// Queues one segment of user data (its first byte the header length);
// 1 when it completes its datagram, with the PDU and its length.
int mmsnet_AddSegment(MmsnetReassembly* queue, const uint8_t* userData, uint8_t length, uint8_t* pdu,
                      uint16_t* pduLength);

// Where the notifications go: the transport adapter's MmsHandlePushMsg.
using MmsnetPushHandler = void (*)(const uint8_t* pdu, uint16_t length);
void mmsnet_InstallPushHandler(MmsnetPushHandler handler);

extern const RtkTransition s_mmsnet_IDLE[];
extern const RtkTransition s_mmsnet_DEACTIVATED[];
extern const RtkTransition s_mmsnet_ACTIVATED[];
extern const RtkTransition s_mmsnet_CONNECTION[];
extern const RtkTransition s_mmsnet_CONNECTED[];
extern const RtkTransition s_mmsnet_DISCONNECTION[];
void mmsnet0_0Init();
void mmsnet_UtilStateCheck(const char* file, int line);

// The handlers of s_mmsnet_IDLE.
const RtkTransition* mmsnet_MmsProcessRTOSMessage(RtkReceived* r);
const RtkTransition* mmsnet_SemNetworkActivate(RtkReceived* r);
const RtkTransition* mmsnet_MmsEndTransaction(RtkReceived* r);
const RtkTransition* DeviceHandleMNotificationInd(RtkReceived* r);
const RtkTransition* DeviceHandleTCPNotificationInd(RtkReceived* r);
const RtkTransition* mmsnet_SemWarningError(RtkReceived* r);

// Test entries that nothing calls: the start sets the switch and hands the
// built-in 120-byte test notification to the push hook.
inline constexpr uint16_t kMmsnetTestNotificationSize = 120;
extern uint8_t mms_test_drm_flag;
extern const uint8_t* const gv_MmsNotiMsg;
void mms_test_drm_start();
void mms_test_drm_end();

// The notification listener on loopback port 6005: runs until it fails;
// nothing starts it.
void notitx0_0InitProcess();
// Serves one connection of the listener: reads until the peer closes or
// 384 bytes are in; the notification's data (at most 160 bytes) and its
// count; -1 when the read failed.
int notitx_ServeConnection(int connection, uint8_t* data);

// The MMS engine's device calls for the user's MMS settings (reports,
// priority, hidden sender, servers) and for the reception of notifications:
// the retrieval decision, the steps of a retrieval and of its
// acknowledgement, delivery reports; each step keeps the MMS module's
// receiving state of the message and tells the MMI (process 42 to 27).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "handset_app/rtk/rtk.h"
#include "libtessan/MMI/mms/srce/mms3util.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_codes.h"

struct MmsDeviceOps;
struct MSafeString;

inline constexpr uint32_t kMmsMcc = 760;
inline constexpr uint32_t kMmsMaxReceivedSize = 102400;
inline constexpr int kMmsMaxFilenameLength = 16;
inline constexpr size_t kMmsServerTextChars = 80;
inline constexpr size_t kMmsDeliveryAddressChars = 51;

// X-Mms-Priority values.
inline constexpr uint8_t kMmsPriorityLow = 128;
inline constexpr uint8_t kMmsPriorityNormal = 129;
inline constexpr uint8_t kMmsPriorityHigh = 130;
// X-Mms-Sender-Visibility values.
inline constexpr int kMmsSenderHide = 2;
inline constexpr int kMmsSenderShow = 1;

// General information types.
inline constexpr uint32_t kMmsInfoAutoRetrievalFailed = 1;
inline constexpr uint32_t kMmsInfoAutoRetrievalFailedMemoryFull = 2;
inline constexpr uint32_t kMmsInfoStoreFull = 3;
inline constexpr uint32_t kMmsInfoDeliveryReport = 4;

#pragma pack(push, 4)
// MAPI_MMSDAL_NOTIFY_IND.
struct MmsDalNotifyInd {
  RtkMessage header;
  uint32_t messageId;
  uint32_t size;
  uint32_t messageClass;
  uint32_t status;
};
// MAPI_MMSDAL_NOTIFY_MSG_CHANGE_IND, MAPI_MMSDAL_BEGIN_RETRIEVAL_IND,
// MAPI_MMSDAL_BEGIN_ACK_IND.
struct MmsDalIdInd {
  RtkMessage header;
  uint32_t messageId;
};
// MAPI_MMSDAL_END_RETRIEVAL_IND, MAPI_MMSDAL_END_ACK_IND.
struct MmsDalStatusInd {
  RtkMessage header;
  uint32_t messageId;
  uint32_t status;
};
// MAPI_MMSCTR_GENERAL_INFORMATION_IND.
struct MmsCtrInformationInd {
  RtkMessage header;
  uint32_t messageId;
  uint32_t type;
  uint32_t value;
  uint32_t spare;
};
#pragma pack(pop)
static_assert(sizeof(MmsDalNotifyInd) == 24 && offsetof(MmsDalNotifyInd, status) == 20);
static_assert(sizeof(MmsDalIdInd) == 12);
static_assert(sizeof(MmsDalStatusInd) == 16 && offsetof(MmsDalStatusInd, status) == 12);
static_assert(sizeof(MmsCtrInformationInd) == 24 && offsetof(MmsCtrInformationInd, value) == 16);

// The id of the last notification decided: the next bearer activation is
// its retrieval.
extern std::atomic<uint32_t> v_LastRetrieveMsgID;

// ---- Settings of a message being sent ----
int DeviceConfigMmsDeliverReport();
int DeviceConfigMmsReadReply();
int DeviceConfigMmsHideOrigin();
int DeviceConfigMessageStoreSent();
int DeviceConfigMmsPayForReply();
uint8_t DeviceConfigMmsPriority();
int DeviceConfigMmsReportsAllowed();
int DeviceConfigMmsDeferredDownload();
uint32_t DeviceMaxReceivedMMSMessageSize();
int DeviceGetMaxFilenameLength();
void DeviceGetMccAndMnc(uint32_t* mcc, uint32_t* mnc);
// The MMS server URL (item 4) and proxy text (item 18) of the current MMS
// profile as the engine's UCS-2 text from its heap: 0, or 1 without memory.
int MMS_DeviceConfigDefaultServer(MSafeString* server);
int MMS_DeviceConfigDefaultProxyServer(MSafeString* proxy);
// The MMS server URL of the current MMS profile (item 4), as stored.
const char* mmsdal0_ServerUrl();

// ---- Reception ----
// 1 retrieve now, 2 defer, 3 reject.
int DeviceCheckMmsRetrievalCondition(uint32_t messageId, uint32_t size, uint8_t messageClass, const uint16_t* from);
void DeviceBeginRetrieval(uint32_t messageId);
void DeviceEndRetrieval(uint32_t messageId, uint32_t status);
void DeviceBeginAck(uint32_t messageId);
void DeviceEndAck(uint32_t messageId, uint32_t status);
void DeviceNotifyMessageChange(uint32_t messageId);
void DeviceNotifyMMSDelivered(uint32_t messageId, const MSafeString* address, uint8_t status);

// Puts these calls into the engine's device table.
// Tells the MMI that the MMS store is full (information type 3).
void mmsdal0_SendStoreFull();
void mmsdal0_InstallConfigOps(MmsDeviceOps* ops);

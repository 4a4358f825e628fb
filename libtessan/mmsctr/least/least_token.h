// The token path of the least MMS controller: a post or get the transport
// adapter holds waits in gs_SRWaitingMsg while the storage request goes to
// SIPRX; the token answer (MAPI_MMSCTR_SIP_RECV_REQ) sends it through the
// HTTP client with the token, or ends it.
#pragma once

#include <cstdint>

#include "handset_app/rtk/rtk.h"

inline constexpr int kSrTokenBytes = 128;
inline constexpr int kSrContentTypeBytes = 128;
inline constexpr int kSrServerUrlBytes = 1032;

#pragma pack(push, 1)
// The one request waiting for its token.
struct MmsSrWaitingMsg {
  uint32_t number;
  uint32_t pduLength;
  char contentType[kSrContentTypeBytes];
  char serverUrl[kSrServerUrlBytes];
  char token[kSrTokenBytes];
  uint32_t kind;
};
// MAPI_MMSCTR_STORAGE_REQ: the content-type name from byte 8.
struct MmsCtrStorageReq {
  RtkMessage header;
  char contentType[128];
};
// MAPI_MMSCTR_SIP_RECV_REQ: the token from byte 8, the status at 136.
struct MmsCtrSipRecvReq {
  RtkMessage header;
  char token[kSrTokenBytes];
  int32_t status;
};
// MAPI_MMSCTR_GENERAL_INFORMATION_IND: the information type at 12, its
// status at 16.
struct MmsCtrGeneralInformationInd {
  RtkMessage header;
  uint32_t spare0;
  uint32_t type;
  uint32_t status;
  uint32_t spare1;
};
#pragma pack(pop)
static_assert(sizeof(MmsCtrGeneralInformationInd) == 24);
static_assert(__builtin_offsetof(MmsCtrGeneralInformationInd, type) == 12);
// The information type of the full MMS store.
inline constexpr uint32_t kMmsInfoStoreFull = 3;
static_assert(sizeof(MmsSrWaitingMsg) == 1300);
static_assert(sizeof(MmsCtrStorageReq) == 136);
static_assert(sizeof(MmsCtrSipRecvReq) == 140);
static_assert(__builtin_offsetof(MmsCtrSipRecvReq, status) == 136);

extern MmsSrWaitingMsg gs_SRWaitingMsg;
// The network activations held.
extern uint8_t v_NumWapActivate;

struct MmsDeviceOps;
// The network activation (one at a time: 900 while one is held; starts the
// HTTP interface and tells the network process), its release (the last
// stops the interface), the retrieval condition and the send settings
// (priority, delivery report, read reply, hidden sender).
void mmsctr_LeastTransportOps(MmsDeviceOps* ops);
// 3 for an anonymous sender or an advert (class 129, 130) when the receive
// settings reject them, else by the retrieval mode: 0 deferred (2), 2
// reject (3), others at once (1).
int mmsctr_LeastRetrievalCondition(uint32_t messageId, uint32_t size, uint8_t messageClass, const uint16_t* from);

// Installs the token path, the push checks and the transport's settings (the MMS server URL
// of the current MMS profile, the waiting request's token).
void mmsctr_LeastInstallTransport();
// The transaction timer, started with a token request while one network
// activation is held: a request still waiting ends with 904.
const RtkTransition* mmsctr_LeastTransactionTimeout(RtkReceived* received);

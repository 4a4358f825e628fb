// The H.323 adaptation's shared records: the configuration record, the
// RAS layer's endpoint record with its flags, and the message context the
// RAS stack's callbacks keep. Types and instances only; every layer of the
// adaptation reads them, and the functions that work on them live above.
#pragma once

#include <cstddef>
#include <cstdint>

#include "libdurvel/Voip/h323stack/h323c/asn1/emasn1/em_asn1.h"
#include "libdurvel/Voip/h323stack/h323c/asn1/emasn1/em_types.h"
#include "libdurvel/Voip/h323stack/h323c/prot/h225/rasfsm/em_h225ras.h"
#include "libmerrow/foundation/program_services.h"

class ICryptoSession;
class DHLocalKey;

// ---- Configuration record -------------------------------------------------

inline constexpr int kHalTextSize = 128;
inline constexpr int kHalCallServerCount = kH323CallServerCount;
inline constexpr int kHalCodecCount = 16;
inline constexpr int kHalExtensionSize = 14;  // at most 13 characters and a 0
inline constexpr int kHalPasswordSize = 12;   // at most 11 characters and a 0

// Port ranges set at start-up.
inline constexpr uint16_t kHalLowRTPPort = 4000;
inline constexpr uint16_t kHalHighRTPPort = 10000;
inline constexpr uint16_t kHalLowSigPort = 1500;
inline constexpr uint16_t kHalHighSigPort = 6500;

// Local QoS values (16 bytes).
struct LOCALQOS {
  uint8_t rasQos[6];  // set by the QoS processing of the registration confirm
  uint8_t dscpAudio;
  uint8_t dscpSignal;
  uint16_t lowRTPPort;
  uint16_t highRTPPort;
  uint16_t lowSigPort;
  uint16_t highSigPort;
};
static_assert(sizeof(LOCALQOS) == 16);

struct H323_VersionInfo_tag {
  char version[kHalTextSize];
};

struct H323_CallSrvInfo_tag {
  char callSrvIP[kHalCallServerCount][kHalTextSize];  // dotted text, "" for none
  uint16_t callSrvPort;
  uint32_t keepAlive;
};

struct H323_SrvInfo_tag {
  char httpSrv[kHalTextSize];
  char dhcpSrv[kHalTextSize];
  char tftpSrv[kHalTextSize];
};

struct H323_EPInfo_tag {
  char ipAddr[kHalTextSize];
  char macAddr[kHalTextSize];
  uint16_t rasPort;
  uint16_t sigPort;
  char extension[kHalExtensionSize];
  char password[kHalPasswordSize];
  LOCALQOS localQos;
};

struct H323_RTPInfo_tag {
  uint16_t rtpPort;
  uint16_t rtcpPort;
};

struct H323_ACodecInfo_tag {
  char codec[kHalCodecCount][kHalTextSize];
};

struct H323_StackLog_tag {
  uint16_t logType;
  char logFile[kHalTextSize];
};

struct H323CfgDBInfo_tag {
  H323_VersionInfo_tag H323_VersionInfo_DB;
  H323_CallSrvInfo_tag H323_CallSrvInfo_DB;
  H323_SrvInfo_tag H323_SrvInfo_DB;
  H323_EPInfo_tag H323_EPInfo_DB;
  H323_RTPInfo_tag H323_RTPInfo_DB;
  H323_ACodecInfo_tag H323_ACodecInfo_DB;
  H323_StackLog_tag H323_StackLog_DB;
};

// Written by h323Main at start-up and during registration; read by the
// audio, media and QoS threads (the members they read have accessors).
extern H323CfgDBInfo_tag H323cfgDB;

// ---- Endpoint record ------------------------------------------------------

// The endpoint record's object-identifier table:
//   0 {1 3 14 3 2 6}          1 {2 16 840 1 A 1 3}      2 {0 0 8 235 0 3 60}
//   3 {2 16 840 1 A 1 6 2}    4 {2 16 840 1 B 4 2 10}   5 {2 16 840 1 A 1 6 1 3}
//   6 {2 16 840 1 A 1 6 1 4}  7 {2 16 840 1 A 1 6 1 5}  8 {2 16 840 1 B 4 7 1 2}
inline constexpr unsigned long kHalOidTableSize = 9;
// The entries that name plain DVRX frames, and h225ext messages with
// encrypted frames.
inline constexpr unsigned long kHalOidPlainDvrx = 4;
inline constexpr unsigned long kHalOidInfoMsg = 8;

// Registration states.
enum {
  CURRENT_STATE_IDLE = 0,
  CURRENT_STATE_DISC_DONE = 1,
  CURRENT_STATE_DISC_CANCEL = 2,
  CURRENT_STATE_DISC_ERR = 3,
  CURRENT_STATE_REG_DONE = 4,
  CURRENT_STATE_REG_ERR = 5,
  CURRENT_STATE_UREG_DONE = 6,
  CURRENT_STATE_UREG_ERR = 7,
  CURRENT_STATE_KEEPALIVE_ERR = 8,
};

// RAS sequence numbers run from 2 to 65535, then 2 again.
inline constexpr uint32_t kRasSeqNumFirst = 2;
inline constexpr uint32_t kRasSeqNumLimit = 65536;

// Local RAS ports drawn when none is configured: 49300 to 49309.
inline constexpr uint16_t kRasLocalPortBase = 49300;
inline constexpr uint16_t kRasLocalPortCount = 10;

// Sizes of the record's texts, terminator included.
inline constexpr size_t kRasExtensionSize = 14;
inline constexpr size_t kRasPasswordSize = 12;
inline constexpr size_t kRasVoicePathDestSize = 25;
inline constexpr size_t kRasLocationNameSize = 27;
inline constexpr size_t kRasProductIdSize = 9;    // "IP_Phone" and its 0
inline constexpr size_t kRasVersionIdSize = 128;

// requestType of a switchInfoRequest by request index 0 to 3.
inline constexpr int kRasSwitchRequestTypes = 4;
extern const uint16_t SWREQUEST_TYPE[kRasSwitchRequestTypes];

// The caller's RAS message record: the stack's record, then a saved
// encoding that the retransmissions send again, what the builders
// allocated for the value, and the request's own result record.
struct mHAL_RASSavedEncoding {
  uint8_t* buffer;
  uint32_t length;
};
struct mHAL_RASMsgParts;
struct mHAL_RASMsg : _EmH225RASMsg {
  uint32_t unused;
  mHAL_RASSavedEncoding* saved;
  mHAL_RASMsgParts* parts;
  EmRASFsmResult* ownResult;
};

struct _RASEndpointInfo {
  // Current gatekeeper: IPv4 address (network order, as the sockets use it)
  // and RAS port (host order); 0 means no gatekeeper left.
  uint32_t gkAddress;
  uint16_t gkPort;
  int rasSocket;  // -1 when closed
  // Sent in a GatekeeperRequest only towards port 1718.
  EmGatekeeperIdentifier gatekeeperIdentifier;
  // Offered: [0] pwdSymEnc, [1] dhExch (keyExch with table entry 3 once a
  // GatekeeperRequest offers signalling encryption).
  EmAuthenticationMechanism authMechanism[2];
  // Accepted by the last GatekeeperConfirm that carried one.
  EmAuthenticationMechanism authMode;
  // The nine identifiers of hal_settings.h's table.
  Em_ObjectID oidTable[kHalOidTableSize];

  int32_t currentState;
  // Last sequence number used; 1 after initialisation, 2 follows 65535.
  uint32_t seqNum;
  // Sequence number of the last received UnregistrationRequest (its UCF
  // answers under that number).
  uint32_t urqSeqNum;

  // The last request: its stack result, encoding and length.
  EmRASFsmResult* reqResult;
  uint8_t* reqBuffer;
  uint32_t reqLength;
  // The last received message: stack result, datagram, decoded value and
  // where its integrity check value lies in the datagram (-1 none).
  EmRASFsmResult* rcvResult;
  uint8_t* rcvBuffer;
  uint32_t rcvLength;
  _EmH225RASMsg* rcvMsg;
  int rcvIcvOffset;
  // Set when the message was let in under the key exchange's session
  // without a token: it may not change what needs trust.
  bool rcvUnsigned;

  // RAS retransmission timer slot: timer id (-1 idle), remaining
  // milliseconds, and the message context it times (non-null while it runs).
  int32_t rasTimerId;
  int32_t rasTimerMs;
  _EmRASMsgContext* rasTimerData;

  int sigSocket;  // -1 when closed

  Em_ObjectID protocolIdentifier;  // H.225.0 version 2
  uint32_t protocolArcs[6];
  // Own call-signalling address (local address, call-signalling port) and
  // RAS address in use, with the saved copy that clearing restores.
  EmTransportAddress callSignalAddress;
  EmTransportAddress rasAddress;
  EmTransportAddress rasAddressSaved;
  // The call server's signalling address from the RegistrationConfirm
  // (kind 1 = IPv4) and the destination of the signalling socket.
  uint16_t csAddressKind;
  uint32_t csAddress;
  uint16_t csPort;
  uint32_t sigDestAddress;
  uint16_t sigDestPort;

  EmEndpointType terminalType;
  EmVendorIdentifier vendor;
  uint8_t productId[kRasProductIdSize];
  uint8_t versionId[kRasVersionIdSize];

  uint32_t localAddress;  // network order
  char extension[kRasExtensionSize];
  char password[kRasPasswordSize];
  char voicePathDest[kRasVoicePathDestSize];
  char locationName[kRasLocationNameSize];
  int forcedLogin;

  // Switch information: request index (0 to 3) and the paging positions.
  int switchInfoRequestIndex;
  uint16_t lastButtonModule;  // ButtonModule alternative, 1 at start
  uint16_t lastButtonNumber;
  uint16_t lastFeatureId;

  EmAliasAddress terminalAlias;  // dialledDigits: the extension
  // Assigned by the last RegistrationConfirm; the characters are owned.
  EmEndpointIdentifier endpointIdentifier;
  // First ClearToken of the last GatekeeperConfirm (shallow copy of the
  // fields the RegistrationRequest builder reads).
  EmClearToken gcfClearToken;
  int keepAlivePeriod;  // seconds

  DHLocalKey* m_DHLocalKey;
};

extern _RASEndpointInfo g_ras_term_info;
extern _EmH225RASContext g_ras_context;
extern _EmASN1Context g_ras_asn_context;
extern uint16_t m_localPort;
extern ICryptoSession* m_pCurSession;
extern bool bInitRAS;
extern bool bRelogin;
extern bool bResetPassw;
extern bool bLOGOFF;
extern bool bExtInUse;
extern bool bBackgroundRegister;
extern bool m_bSignalingRecovery;
extern bool buttonListReadyFlag;

// ---- RAS message context --------------------------------------------------

// The stack's words, then the key it was saved under, the owner the stack
// passed (the endpoint record) and the list link.
struct mHAL_RASMsgContext : _EmRASMsgContext {
  uint32_t key;
  void* owner;
  mHAL_RASMsgContext* next;
};

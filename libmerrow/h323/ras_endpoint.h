// The RAS layer's endpoint record: the handset's identity and registration
// state towards the call server, the RAS retransmission timer slot that the
// select loop counts down, and the stack's RAS and ASN.1 contexts. All of it
// runs on h323Main; other threads read or write single words.
#pragma once

#include <cstddef>
#include <cstdint>

#include "libdurvel/Voip/h323stack/h323c/asn1/emasn1/em_asn1.h"
#include "libdurvel/Voip/h323stack/h323c/asn1/emasn1/em_types.h"
#include "libdurvel/Voip/h323stack/h323c/prot/h225/rasfsm/em_h225ras.h"
#include "libmerrow/h323/hal_settings.h"

class ICryptoSession;
class DHLocalKey;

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

// ---- Start-up and termination ---------------------------------------------

// Timers, the local port, the record cleared (sockets -1), the ASN.1
// context, the non-standard data messages, the stack's RAS library and
// context, and the user services (log only). 0, or -1 (logged).
int mHAL_ras_Initialize();
// Saved message contexts, the h225ext context and the RAS ASN.1 context go.
void mHAL_ras_Terminate();
void mHAL_ras_Exit();
// Completes a log-off: clears the registration data, drops the security
// session, clears extension and password when asked, terminal service 0.
void mHAL_ras_Logoff(int flag);
// After the stack opened: the user's extension and password are asked for
// again (re-login), else discovery starts. Sets bInitRAS.
void mHAL_ras_Main();
// Restores the RAS transport address from its saved copy and reports the
// user logoff to the gatekeeper lists.
void mHAL_ras_clearRegistrationData();

// ---- Getters and setters ----------------------------------------------------

_RASEndpointInfo* mHAL_ras_getEndpointInfo();
// 0; -1 and no change for address 0.
int mHAL_ras_setCurrentGkAddress(unsigned long address, unsigned short port);
void mHAL_ras_getCurrentGKAddress(unsigned long* address, unsigned short* port);
void mHAL_ras_getLocalAddress(unsigned long* address);
// Copy the text, terminated, into `out` of `size` bytes.
void mHAL_ras_getExtension(char* out, size_t size);
void mHAL_ras_getPassword(char* out, size_t size);
void mHAL_ras_getSWVersion(char* out, size_t size);
void mHAL_ras_SetForcedLogin(int forced);
// The 32-bit value of four address bytes, the first most significant.
unsigned long mHAL_ras_BuildLongAddressFrom4ByteArray(const unsigned char* bytes);
// Hardware address of "eth0" as colon-separated hex into `out` (at least
// 18 bytes); 0, or -1.
int mHAL_ras_LocalMACAddress(char* out);
// Clears the first 4 output bytes, then each pair of hex digits becomes one
// byte; at most `size` bytes are written. The number of bytes written.
int mHAL_ras_Hex2bin(char* out, const char* hex, int size);

// Picks the local RAS port (the configured one, else a random port of
// 49300 to 49309 from the kernel's generator) into m_localPort and both RAS
// transport addresses; returns it.
uint16_t mHAL_ras_pickLocalRASport();
// Fills the record's object-identifier table from hal_settings.h's table.
void mHAL_ras_InitOidTable(_RASEndpointInfo* info);
// Frees what the record owns (endpoint and gatekeeper identifiers).
void mHAL_ras_FreeEndpointStrings(_RASEndpointInfo* info);
// True when answer number `seq` lies more than `window` numbers behind
// `counter` (the sequence counter) on the cycle of sequence numbers, at
// most half the cycle back; a number ahead of the counter is not behind.
bool mHAL_ras_SeqNumBelow(uint32_t seq, uint32_t counter, uint32_t window);
// Text of a registration state.
const char* mHAL_ras_StateName(int state);

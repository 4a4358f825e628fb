// The call-signalling channel to the call server: one TCP connection that
// the RAS side opens after registration, on which Q.931 messages with
// H.225.0 user-user information travel in TPKT packets. It is opened by a
// SETUP with a fast-start offer and carries the call server's DVRX frames
// and extension messages both ways in INFORMATION and FACILITY messages.
// Driven by h323Main; INFORMATION messages may also come from another
// thread, so building and sending one message is done under one lock.
#pragma once

#include <cstdint>

#include "libdurvel/Voip/h323stack/h323c/asn1/emasn1/em_asn1.h"
#include "libdurvel/Voip/h323stack/h323c/asn1/emasn1/em_types.h"
#include "libdurvel/Voip/h323stack/h323c/prot/h225/q931fsm/em_h225q931.h"
#include "libmerrow/foundation/msg_types.h"

class ICryptoSession;
class Q931Msg;
struct _h323TimerInfo;

// One DVRX frame on its way to the signalling channel: 52 octets and the
// count used.
struct shortPacket {
  uint8_t data[52];
  int32_t length;
};
static_assert(sizeof(shortPacket) == 56, "52 octets and a 32-bit length");

// A downlink DVRX message fits the 280-byte queue message from octet 24.
inline constexpr int kDvrxDownlinkMax = 256;
// The TPKT receive buffer and the largest payload sent.
inline constexpr int kTpktReceiveSize = 1000;
inline constexpr int kTpktSendBufferSize = 2048;
inline constexpr int kTpktHeaderSize = 4;
inline constexpr int kTpktPayloadMax = kTpktSendBufferSize - kTpktHeaderSize;

// What the channel hands upwards: the close of its transport (the RAS side
// owns the socket), its failures and the server's close for the signalling
// recovery, the end of channel set-up, an h225ext message received in
// INFORMATION (its parameter, under the session). Installed once when the
// library loads, by the stack binding.
struct SignallingOps {
  void (*closeTransport)();
  void (*channelFailed)(int type, int code);
  void (*channelClosedByServer)();
  void (*channelSetupComplete)();
  // The handling's result; *stop set when processing of the INFORMATION
  // ends with it, else the next parameter follows.
  int (*processExtension)(EmNonStandardParameter& parameter, ICryptoSession* session,
                          bool* stop);
};
void mHAL_sig_SetOps(const SignallingOps* ops);

// Keep-alive of the signalling socket, as the signalling recovery hands it.
struct tcpKeepAliveParameters {
  bool enabled;
  int32_t keepaliveTime;      // seconds
  int32_t numberOfTransmits;  // probes
  int32_t keepaliveInterval;  // seconds
};

// Values only stored.
extern int tcp_keepinit;
extern int tcp_maxpersistidle;

// Channel states, named by the Q.931 user states.
enum H225SigState : int32_t {
  U0_NULL = 0,
  U1_CALL_INIT = 1,
  U3_OUT_CP = 2,
  U10_ACTIVE = 3,
};

// The open channel: the stack's context, the message record and user
// information reused by every message built on it, and the call
// identifier (octet 6 0x10, octets 12 to 15 the handset's address).
struct H225SigChannel {
  _EmH225Q931Context context;
  _EmH225Q931Msg message;
  EmH323_UserInformation userInfo;
  uint16_t callIdLength;
  uint8_t callId[16];
};

// One TPKT payload as read. `framed` tells, after a refused packet,
// that it was read whole (empty, or too long for the buffer), so the
// stream is still delimited.
struct TpktPacket {
  uint8_t data[kTpktReceiveSize];
  int32_t length;
  bool framed;
};

class H225Q931CallControl {
 public:
  // SendQ931Msg's results.
  static constexpr int kSent = 0;
  static constexpr int kRebuild = 1;
  static constexpr int kNoIcv = 2;
  static constexpr int kSendFailed = 4;
  // The handset's own refusals.
  static constexpr int kRefused = 5;
  // Rebuilds of the integrity placeholder before a send gives up.
  static constexpr int kMaxRebuilds = 20;

  // The stack's library and the H.225.0 context, the message builder, the
  // default keep-alive. True when ready.
  static bool initialize();
  // Closes the channel without reporting it, releases the contexts.
  static void terminate();
  // A local call-signalling port from the configured range (1500 to 6500
  // when the range is unset or inverted, written back).
  static uint16_t getCallSigPort();
  // Opens the channel on the RAS side's connected socket: the record, the
  // call identifier from the address, the media resources and the SETUP.
  // True when the SETUP was sent.
  static bool establishSignalingChannel(uint32_t address);
  // Frees the channel, closes the transport, ends a call on it (its media
  // stopped, the front end told with mtCONTROL/stSIGLOST) and reports the
  // closure to the signalling recovery, classified by `error` (the failing
  // call's own error number; 0 when no call failed).
  static void closeSignalingChannel(int error);
  // The same with the thread's last error number.
  static void closeSignalingChannel();
  static void applyTcpKeepaliveSettings(const tcpKeepAliveParameters& parameters);
  static void applyDefaultTcpKeepaliveSettings();
  // The stack's timer callbacks.
  static uint32_t startTimer(uint32_t id, void** handle, _EmH225Q931Context* context,
                             uint32_t data, void* data2, uint32_t seconds);
  // An expired call-level timer; 0 or an error code (5 without channel).
  static int timerExpired(_h323TimerInfo* slot);
  // One TPKT packet read and handled; false when the stream failed or
  // can no longer be delimited. A packet that cannot be taken (empty, too
  // long, a message the stack cannot parse, another call reference) is
  // dropped, counted and traced, and the channel stays.
  static bool onReceive(int socket);
  // Packets dropped so far.
  static uint32_t droppedFrames();
  // The header and payload written; the payload length on success, else
  // the octets written so far (a payload above 2044 octets writes none).
  static int sendTPKTPacket(int socket, const uint8_t* bytes, int length);
  // True when a whole packet was read. An empty packet, or one longer
  // than the buffer (read and dropped), is refused with `framed` set.
  static bool readTPKTPacket(int socket, TpktPacket* packet);
  static void setCryptoSession(ICryptoSession* session);

  // Outgoing messages: 0, or an error code (5 for the handset's own).
  static int sendSetupMsg();
  static int sendInfoMsg(const shortPacket& packet, bool isDvrx);
  static int sendFacilityMsg(bool nullOlc);
  static int sendReleaseComplete();
  static int SendQ931Msg(Q931Msg& message);

  // Incoming messages.
  static int processIncomingMsg(_EmH225Q931Msg* message);
  static int processCallProceedingMsg(_EmH225Q931Msg* message);
  static int processConnectMsg(_EmH225Q931Msg* message);
  static int processFacilityMsg(_EmH225Q931Msg* message);
  static int processReleaseMsg(_EmH225Q931Msg* message);
  static int processInfoMsg(_EmH225Q931Msg* message);

  // Short messages. The parameters of an SMS supervisor's request that an
  // HCM message can hold: its 540 octets less its header and the kernel
  // message's.
  static constexpr int kSmsParamsMax = eMSG_BufHCM - static_cast<int>(sizeof(mMSG_MsgHdr)) - 8;
  // A TRANSMIT_REQ, RECEIVE_RSP or MEMORY_AVAIL_REQ kernel message (its
  // header's length word first): sent as one INFORMATION (sendSmsMsg). A
  // TRANSMIT_REQ the channel cannot carry is answered on the router's
  // queue with a TRANSMIT_CNF of error class 1, cause 38. 0 or 5.
  static int sendSms(const uint8_t* message, int length);
  // One INFORMATION whose one non-standard parameter, under the
  // short-message identifier, holds the message id (big-endian) and the
  // parameters; under the key exchange the 12-octet vector and those
  // octets AES-CTR encrypted by the session's encrypter. 0 or 5.
  static int sendSmsMsg(uint16_t id, const uint8_t* params, int length);
  // A received short-message element: a TRANSMIT_CNF, RECEIVE_IND or
  // MEMORY_AVAIL_CNF for the SMS supervisor onto the router's queue, in
  // the router's block size. False when it was dropped (logged).
  static bool processSmsElement(const uint8_t* data, uint32_t length);
  static bool forwardSms(uint16_t id, const uint8_t* params, uint32_t length);

  // A downlink DVRX message to the front end's queue (at most 256 octets;
  // a longer one is dropped, logged).
  static void forwardDvrx(const uint8_t* octets, uint32_t length);
  // Ends the media of a call in progress.
  static void endCallInProgress();

  // The identifiers of plain DVRX frames (entry 4 of the endpoint's table)
  // and of h225ext messages and encrypted frames (entry 8).
  static const Em_ObjectID& _nonStdIdOID();
  static const Em_ObjectID& _infoMsgOID();

  static int32_t state();
  static uint32_t sequenceNumber();
  static const H225SigChannel* channel();
  static _EmASN1Context* asn1Context();
  static ICryptoSession* session();

 private:
  static int SendWithRebuilds(Q931Msg& message, const char* exhausted);

  static int32_t m_SigState;
  static H225SigChannel* m_pSigChannel;
  static uint32_t m_nSeqNum;
  static ICryptoSession* m_pSession;
};

// The call server's well-known call-signalling port, 1720.
extern "C" int endptPortSigGet(void);

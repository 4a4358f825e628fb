#include "libmerrow/h323/call/h225_call_control.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/random.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>

#include "libmerrow/foundation/merrow_os.h"
#include "libmerrow/foundation/msg_queue.h"
#include "libmerrow/foundation/msg_types.h"
#include "libmerrow/foundation/program_services.h"
#include "libmerrow/h323/call/h245_call_control.h"
#include "libmerrow/h323/call/q931_msg.h"
#include "libmerrow/h323/config/hal_config.h"
#include "libmerrow/h323/config/hal_log.h"
#include "libmerrow/h323/config/hal_settings.h"
#include "libmerrow/h323/config/stack_log.h"
#include "libmerrow/h323/records/h323_records.h"
#include "libmerrow/h323/transport/hal_timer.h"
#include "libmerrow/h323/transport/hal_trans.h"
#include "libmerrow/security/aes_encrypter.h"
#include "libmerrow/security/crypto_session.h"

int32_t H225Q931CallControl::m_SigState = U0_NULL;
H225SigChannel* H225Q931CallControl::m_pSigChannel = nullptr;
uint32_t H225Q931CallControl::m_nSeqNum = 0;
ICryptoSession* H225Q931CallControl::m_pSession = nullptr;

int tcp_keepinit = 0;
int tcp_maxpersistidle = 0;

namespace {

constexpr int kCallServerSigPort = 1720;
constexpr int kTransportFailure = 2;
constexpr int kProcessingFailure = 3;
// The stack's call-signalling timer values the channel overrides.
constexpr uint32_t kT310 = 20;
constexpr uint32_t kT303 = 20;
constexpr uint32_t kT302 = 30;
constexpr int kCallIdLength = 16;
constexpr int kCallIdMarkOctet = 6;
constexpr uint8_t kCallIdMark = 0x10;
constexpr int kCallIdAddressOctet = 12;
constexpr uint16_t kCallReference = 1;
// Default keep-alive values.
constexpr int kKeepIdle = 60;
constexpr int kKeepIntvl = 20;
constexpr int kKeepCnt = 5;
constexpr int kKeepInit = 20;
constexpr int kMaxPersistIdle = 40;
constexpr int kKeepDisabledIdle = -2;
constexpr int kDvrxQueueMsgSize = eMSG_BufDVRX;
constexpr int kMsgHeader = sizeof(mMSG_MsgHdr);
constexpr int kConnectPauseMs = 10;
constexpr int kOnHookPollMs = 250;
constexpr uint32_t kProtocolArcs[] = {0, 0, 8, 2250, 0, 2};

const SignallingOps* g_ops = nullptr;
_EmASN1Context g_asn1{};
bool g_asn1Ready = false;
// One message built and sent at a time.
std::recursive_mutex g_sendLock;
// The error number of the channel's last failing call, 0 when none.
int g_lastError = 0;

uint8_t g_tpktBuffer[kTpktSendBufferSize];

void CloseTransport() {
  if (g_ops != nullptr) g_ops->closeTransport();
}

uint32_t StopTimer(void* handle, void*) {
  return static_cast<uint32_t>(mHAL_h323_stopTimer(static_cast<_h323TimerInfo*>(handle)));
}

const EmH225Q931UserServices kTimerServices = {H225Q931CallControl::startTimer, StopTimer};

// A draw of 0 to 2147483647 from the kernel's generator.
uint32_t Draw31() {
  uint32_t r = 0;
  if (getrandom(&r, sizeof r, 0) != static_cast<ssize_t>(sizeof r)) r = 0;
  return r & 0x7fffffffu;
}

Em_ObjectID ProtocolId() {
  return {6, const_cast<uint32_t*>(kProtocolArcs)};
}

void CopyCallId(const H225SigChannel* ch, EmGloballyUniqueID& guid) {
  guid.length = ch->callIdLength;
  memcpy(guid.value, ch->callId, sizeof ch->callId);
}

// The options of a keep-alive setting on the live socket; each failure is
// logged and the next option still set.
void SetOption(const char* who, int level, int option, const char* name, int value) {
  const int s = g_ras_term_info.sigSocket;
  if (setsockopt(s, level, option, &value, sizeof value) != 0) {
    mHAL_Log(4, "H225Q931CallControl::%s: dvrx socket could not set %s option, errno=%d", who,
             name, errno);
  }
}

void ApplyToSocket(const char* who, bool on) {
  if (g_ras_term_info.sigSocket < 0) return;
  SetOption(who, SOL_SOCKET, SO_KEEPALIVE, "SO_KEEPALIVE", on ? 1 : 0);
  if (!on) return;
  SetOption(who, IPPROTO_TCP, TCP_KEEPIDLE, "TCP_KEEPIDLE", tcp_keepidle);
  SetOption(who, IPPROTO_TCP, TCP_KEEPINTVL, "TCP_KEEPINTVL", tcp_keepintvl);
  SetOption(who, IPPROTO_TCP, TCP_KEEPCNT, "TCP_KEEPCNT", tcp_keepcnt);
}

// Reads exactly n octets: n, 0 at the end of the stream, or -1 (g_lastError set).
int RecvAll(int socket, uint8_t* out, int n) {
  int got = 0;
  while (got < n) {
    const ssize_t r = recv(socket, out + got, static_cast<size_t>(n - got), 0);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      g_lastError = errno;
      return -1;
    }
    if (r == 0) {
      g_lastError = 0;
      return 0;
    }
    got += static_cast<int>(r);
  }
  return got;
}

// A downlink DVRX message for the front end: the message octets from
// octet 24 of a 280-byte queue message.
void ForwardDvrx(const uint8_t* octets, uint32_t length, const char* failure) {
  if (length > static_cast<uint32_t>(kDvrxDownlinkMax)) {
    mHAL_Log(3, "H225Q931CallControl::processInfoMsg: DVRX message of %u octets dropped", length);
    return;
  }
  uint8_t msg[kDvrxQueueMsgSize] = {};
  mMSG_MsgHdr hdr{};
  hdr.type = mtDVRX;
  hdr.subType = stFRAME;
  memcpy(msg, &hdr, sizeof hdr);
  if (length > 0) memcpy(msg + kMsgHeader, octets, length);
  if (mMSG_SendToDVRX(msg, sizeof msg) < 0) mHAL_Log(3, "%s", failure);
}

bool IsEke(ICryptoSession* session) {
  return session != nullptr && session->SessionType() == ICryptoSession::kEkeSession;
}

}  // namespace

void mHAL_sig_SetOps(const SignallingOps* ops) { g_ops = ops; }


const Em_ObjectID& H225Q931CallControl::_nonStdIdOID() {
  return *mHAL_ras_OidTableEntry(kHalOidPlainDvrx);
}

const Em_ObjectID& H225Q931CallControl::_infoMsgOID() {
  return *mHAL_ras_OidTableEntry(kHalOidInfoMsg);
}

bool H225Q931CallControl::initialize() {
  if (EmH225Q931InitLibrary(&kTimerServices) != 0) {
    mHAL_Log(2, "H225Q931CallControl::initialize: stack lib init failed");
    return false;
  }
  if (g_asn1Ready) EmASN1UnInitContext(&g_asn1);
  g_asn1 = {};
  g_asn1Ready = false;
  EmASN1InitLibrary();
  if (EmASN1InitContext(&g_asn1, EM_ASN1_PDUTYPE_H225_Q931) != 0) {
    mHAL_Log(2, "H225Q931CallControl::initialize: stack context init failed");
    return false;
  }
  g_asn1Ready = true;
  if (!Q931Msg::Initialize()) {
    mHAL_Log(2, "H225Q931CallControl::initialize: Problem with Q931Msg ASN1 context");
    return false;
  }
  mHAL_Log(8, "H225Q931CallControl::initialize: set H225/Q931 context.asn1Print");
  g_asn1.world.print = asn1_print;
  m_SigState = U0_NULL;
  applyDefaultTcpKeepaliveSettings();
  mHAL_Log(8, "H225Q931CallControl::initialize: Q.931 stack initialized");
  return true;
}

// The stack closes: the channel ends without a recovery.
void H225Q931CallControl::terminate() {
  {
    std::lock_guard<std::recursive_mutex> lk(g_sendLock);
    if (m_SigState != U0_NULL || m_pSigChannel != nullptr) {
      mHAL_h323_clearTimers();
      CloseTransport();
      delete m_pSigChannel;
      m_pSigChannel = nullptr;
      m_SigState = U0_NULL;
    }
  }
  Q931Msg::Terminate();
  if (g_asn1Ready) EmASN1UnInitContext(&g_asn1);
  g_asn1Ready = false;
}

uint16_t H225Q931CallControl::getCallSigPort() {
  uint16_t low = mHAL_init_getLowSigPort();
  uint16_t high = mHAL_init_getHighSigPort();
  mHAL_Log(8, "H225Q931CallControl::getCallSigPort: LowSigPort = %d, HighSigPort = %d", low, high);
  if (low == 0 || high == 0 || high < low) {
    low = kHalLowSigPort;
    high = kHalHighSigPort;
    mHAL_init_setLowSigPort(low);
    mHAL_init_setHighSigPort(high);
    mHAL_Log(8, "H225Q931CallControl::getCallSigPort: LowSigPort = %d, HighSigPort = %d", low,
             high);
  }
  const uint16_t port =
      static_cast<uint16_t>(low + static_cast<int>((high - low) * (Draw31() / 2147483647.0)));
  mHAL_Log(8, "H225Q931CallControl::getCallSigPort: Call Signaling Local Port = %d", port);
  return port;
}

bool H225Q931CallControl::establishSignalingChannel(uint32_t address) {
  std::lock_guard<std::recursive_mutex> lk(g_sendLock);
  if (m_SigState != U0_NULL || m_pSigChannel != nullptr) {
    mHAL_Log(3, "H225Q931CallControl::establishSignalingChannel: not in Null state");
    return false;
  }
  m_pSigChannel = new (std::nothrow) H225SigChannel{};
  if (m_pSigChannel == nullptr) {
    mHAL_Log(3,
             "H225Q931CallControl::establishSignalingChannel: H225SigChannel instance failed");
    return false;
  }
  H225SigChannel* ch = m_pSigChannel;
  if (EmH225Q931InitContext(&ch->context) != 0) {
    mHAL_Log(3, "H225Q931CallControl::establishSignalingChannel: EmH225Q931InitContext failed");
    closeSignalingChannel(0);
    return false;
  }
  ch->context.t310 = kT310;
  ch->context.t303 = kT303;
  ch->context.t302 = kT302;
  ch->context.crv = kCallReference;
  ch->callIdLength = kCallIdLength;
  ch->callId[kCallIdMarkOctet] = kCallIdMark;
  memcpy(&ch->callId[kCallIdAddressOctet], &address, sizeof address);
  if (!H245CallControl::openMediaInResources(address)) {
    mHAL_Log(3, "H225Q931CallControl::establishSignalingChannel: openMediaInResources failed");
    closeSignalingChannel(0);
    return false;
  }
  if (sendSetupMsg() != 0) {
    mHAL_Log(3, "H225Q931CallControl::establishSignalingChannel: Sending SETUP message failed");
    closeSignalingChannel(0);
    return false;
  }
  return true;
}

void H225Q931CallControl::closeSignalingChannel() {
  const int error = g_lastError;
  g_lastError = 0;
  closeSignalingChannel(error);
}

void H225Q931CallControl::closeSignalingChannel(int error) {
  {
    std::lock_guard<std::recursive_mutex> lk(g_sendLock);
    if (m_SigState == U0_NULL && m_pSigChannel == nullptr) {
      mHAL_Log(4,
               "H225Q931CallControl::closeSignalingChannel: Signalling channel already closed");
      CloseTransport();
      return;
    }
    H245CallControl::closeMediaInResources();
    mHAL_h323_clearTimers();
    CloseTransport();
    delete m_pSigChannel;
    m_pSigChannel = nullptr;
    m_SigState = U0_NULL;
  }
  mHAL_Log(8,
           "H225Q931CallControl::closeSignalingChannel: socket closed, flags reseted, timers "
           "stopped");
  if (g_ops == nullptr) return;
  switch (error) {
    case ECONNABORTED:
    case ENETRESET:
    case ENETDOWN:
    case ETIMEDOUT:
      g_ops->channelFailed(kTransportFailure, error);
      break;
    case ECONNRESET:
      g_ops->channelClosedByServer();
      break;
    default:
      mHAL_Log(8, "H225Q931CallControl::closeSignalingChannel: TCP Socket closed: errno = %d",
               error);
      g_ops->channelFailed(kProcessingFailure, error);
      break;
  }
}

void H225Q931CallControl::applyDefaultTcpKeepaliveSettings() {
  tcp_keepidle = kKeepIdle;
  tcp_keepintvl = kKeepIntvl;
  tcp_keepcnt = kKeepCnt;
  tcp_keepinit = kKeepInit;
  tcp_maxpersistidle = kMaxPersistIdle;
  mHAL_Log(8,
           "H225Q931CallControl::applyDefaultTcpKeepaliveSettings: Applying default TCP "
           "keepalive parameters(KA time %d, KA ival %d, Num %d)",
           tcp_keepidle, tcp_keepintvl, tcp_keepcnt);
  ApplyToSocket("applyDefaultTcpKeepaliveSettings", true);
}

void H225Q931CallControl::applyTcpKeepaliveSettings(const tcpKeepAliveParameters& p) {
  if (p.enabled) {
    mHAL_Log(8,
             "H225Q931CallControl::applyTcpKeepaliveSettings: Applying new TCP keepalive "
             "parameters(KA time %d, KA ival %d, Num %d)",
             p.keepaliveTime, p.keepaliveInterval, p.numberOfTransmits);
    tcp_keepidle = 2 * p.keepaliveTime;
    tcp_keepintvl = 2 * p.keepaliveInterval;
    tcp_keepcnt = p.numberOfTransmits != 0 ? p.numberOfTransmits : 1;
    ApplyToSocket("applyTcpKeepaliveSettings", true);
  } else {
    mHAL_Log(8, "H225Q931CallControl::applyTcpKeepaliveSettings: Disable TCP keepalives");
    tcp_keepidle = kKeepDisabledIdle;
    tcp_keepcnt = 0;
    ApplyToSocket("applyTcpKeepaliveSettings", false);
  }
}

uint32_t H225Q931CallControl::startTimer(uint32_t id, void** handle, _EmH225Q931Context*,
                                         uint32_t, void* data, uint32_t seconds) {
  return static_cast<uint32_t>(mHAL_h323_startTimer(static_cast<int>(id),
                                                    reinterpret_cast<_h323TimerInfo**>(handle),
                                                    data, static_cast<int>(seconds)));
}

int H225Q931CallControl::timerExpired(_h323TimerInfo* slot) {
  if (m_pSigChannel == nullptr || slot == nullptr) {
    mHAL_Log(3, "H225Q931CallControl::timerExpired: m_pSigChannel is NULL");
    return kRefused;
  }
  _EmH225Q931FSMResult result{};
  _EmH225Q931Msg out{};
  result.outMsgPtr = &out;
  const uint32_t rc =
      EmH225Q931TimerExpired(&m_pSigChannel->context, static_cast<uint32_t>(slot->timerId), slot,
                             0, slot->dataPtr, 0, &result);
  if (rc != 0) {
    mHAL_Log(3, "H225Q931CallControl::timerExpired: EmH225Q931TimerExpired failed, result=0x%x",
             rc);
    return static_cast<int>(rc);
  }
  if (result.flags & EM_H225Q931_FLAG_ERROR_DETAIL) {
    mHAL_Log(3, "H225Q931CallControl::timerExpired: result error = %d", result.errorDetail);
  }
  if (result.flags & EM_H225Q931_FLAG_SEND) {
    mHAL_Log(3, "H225Q931CallControl::timerExpired: have to send out message");
  }
  if (result.flags & EM_H225Q931_FLAG_INDICATION) {
    mHAL_Log(3, "H225Q931CallControl::timerExpired: have to handle indication");
    if (result.indication == EM_H225Q931_IND_TIMEOUT_CLEARED) {
      mHAL_Log(0, "H225Q931CallControl::timerExpired: EM_Q931_IND_SETUP_CONFIRM_ERR - REBOOT");
      Net0_Do_Restart_Phone();
    }
  }
  return 0;
}

int H225Q931CallControl::sendTPKTPacket(int socket, const uint8_t* bytes, int length) {
  std::lock_guard<std::recursive_mutex> lk(g_sendLock);
  if (length < 0 || length > kTpktPayloadMax) {
    mHAL_Log(3, "H225Q931CallControl::sendTPKTPacket: message of %d octets refused", length);
    return 0;
  }
  const int total = length + kTpktHeaderSize;
  g_tpktBuffer[0] = 3;
  g_tpktBuffer[1] = 0;
  g_tpktBuffer[2] = static_cast<uint8_t>(total >> 8);
  g_tpktBuffer[3] = static_cast<uint8_t>(total);
  if (length > 0) memcpy(g_tpktBuffer + kTpktHeaderSize, bytes, static_cast<size_t>(length));
  int sent = 0;
  while (sent < total) {
    const ssize_t r = send(socket, g_tpktBuffer + sent, static_cast<size_t>(total - sent),
                           MSG_NOSIGNAL);
    if (r < 1) break;
    sent += static_cast<int>(r);
  }
  if (sent == total) {
    mHAL_Log(8, "H225Q931CallControl::sendTPKTPacket: H225.0/Q.931 message sent (length= %d)",
             total);
    return length;
  }
  mHAL_Log(3, "H225Q931CallControl::sendTPKTPacket: failed sending TPKT body");
  return sent;
}

bool H225Q931CallControl::readTPKTPacket(int socket, TpktPacket* packet) {
  uint8_t header[kTpktHeaderSize];
  const int h = RecvAll(socket, header, sizeof header);
  if (h == 0) {
    mHAL_Log(3, "H225Q931CallControl::readTPKTPacket: errno = 0");
    return false;
  }
  if (h < 0) {
    mHAL_Log(3, "H225Q931CallControl::readTPKTPacket: errno < 0");
    return false;
  }
  if (header[0] != 3 || header[1] != 0) {
    mHAL_Log(3, "H225Q931CallControl::readTPKTPacket: bad TKPT header: byte[0] = %d", header[0]);
    return false;
  }
  const int length = (header[2] << 8) | header[3];
  mHAL_Log(8, "H225Q931CallControl::readTPKTPacket: TPKT packet length = %d", length);
  if (length <= kTpktHeaderSize) {
    mHAL_Log(3, "H225Q931CallControl::readTPKTPacket: bad TKPT header: length field = %d",
             length);
    return false;
  }
  const int payload = length - kTpktHeaderSize;
  if (payload > kTpktReceiveSize) {
    mHAL_Log(4,
             "H225Q931CallControl::readTPKTPacket: H.323callcontrol not enought room for "
             "received packet");
    // Read and dropped, so the stream stays framed.
    uint8_t sink[256];
    int left = payload;
    while (left > 0) {
      const int chunk = left < static_cast<int>(sizeof sink) ? left : static_cast<int>(sizeof sink);
      const int r = RecvAll(socket, sink, chunk);
      if (r < 0) {
        mHAL_Log(3, "H225Q931CallControl::readTPKTPacket: Receive failed getting char in packet");
        return false;
      }
      if (r == 0) {
        TransClose(socket);
        if (g_ras_term_info.sigSocket == socket) g_ras_term_info.sigSocket = -1;
        mHAL_Log(3, "H225Q931CallControl::readTPKTPacket: socket closed");
        return false;
      }
      left -= r;
    }
    packet->length = 0;
    return false;
  }
  const int r = RecvAll(socket, packet->data, payload);
  if (r < 0) {
    mHAL_Log(3, "H225Q931CallControl::readTPKTPacket: Receive failed getting char in packet");
    return false;
  }
  if (r == 0) {
    TransClose(socket);
    if (g_ras_term_info.sigSocket == socket) g_ras_term_info.sigSocket = -1;
    mHAL_Log(3, "H225Q931CallControl::readTPKTPacket: socket closed");
    return false;
  }
  packet->length = payload;
  mHAL_Log(8, "H225Q931CallControl::readTPKTPacket: Packet length = %d", payload);
  return true;
}

bool H225Q931CallControl::onReceive(int socket) {
  static TpktPacket packet;
  g_lastError = 0;
  if (!readTPKTPacket(socket, &packet)) {
    const int e = g_lastError;
    mHAL_Log(3, "H225Q931CallControl::onReceive: failed on receive, errno = %d", e);
    switch (e) {
      case ECONNABORTED:
      case ENETRESET:
      case ENETDOWN:
        mHAL_Log(3,
                 "H225Q931CallControl::onReceive: CONNABORT | NETRESET | NETDOWN socket/network "
                 "failure CS channel");
        break;
      case ECONNRESET:
        mHAL_Log(3, "H225Q931CallControl::onReceive: CONNRESET, socket is closed by far end");
        break;
      case ETIMEDOUT:
        mHAL_Log(3,
                 "H225Q931CallControl::onReceive: TIMEOUT, socket/network failure failure CS "
                 "channel");
        break;
      case 0:
        mHAL_Log(3, "H225Q931CallControl::onReceive: on receive: unknown failure");
        if (bLOGOFF) {
          mHAL_Log(3, "H225Q931CallControl::onReceive: Socket closed on LOGOFF or RESET command");
        }
        break;
      default:
        mHAL_Log(3, "H225Q931CallControl::onReceive: socket/network failure CS channel");
        break;
    }
    return false;
  }
  mHAL_Log(8, "H225Q931CallControl::onReceive: receive H.225 message from sig sock");
  if (m_pSigChannel == nullptr) return false;
  auto* msg = new (std::nothrow) _EmH225Q931Msg{};
  if (msg == nullptr) return false;
  const uint32_t rc =
      EmH225Q931ParseMessage(&m_pSigChannel->context, msg, &g_asn1, packet.data, packet.length);
  if (rc != 0) {
    mHAL_Log(3, "H225Q931CallControl::onReceive: EmH225Q931ParseMessage failed, result=0x%x", rc);
    if (msg->h323UserInfoPtr != nullptr) EmASN1FreePDU(&g_asn1, msg->h323UserInfoPtr);
    delete msg;
    closeSignalingChannel(0);
    return false;
  }
  processIncomingMsg(msg);
  uint32_t freed = 0;
  if (msg->h323UserInfoPtr != nullptr) freed = EmASN1FreePDU(&g_asn1, msg->h323UserInfoPtr);
  delete msg;
  if (freed != 0) {
    mHAL_Log(3, "H225Q931CallControl::onReceive: EmASN1FreePDU failed, result=0x%x", freed);
    return false;
  }
  return true;
}

void H225Q931CallControl::setCryptoSession(ICryptoSession* session) { m_pSession = session; }

// ---- Outgoing messages ------------------------------------------------------

int H225Q931CallControl::SendQ931Msg(Q931Msg& message) {
  H225Q931OutgoingMsg out(&m_pSigChannel->context, &message.Message(), &g_asn1);
  const int v = out.Validate(m_pSession, Q931Msg::ICV());
  if (v != H225Q931OutgoingMsg::kValid && v != H225Q931OutgoingMsg::kNoIcvProcessor) {
    mHAL_Log(3, "H225Q931CallControl::SendQ931Msg: H225Q931OutgoingMsg Validation failed, error=%d",
             v);
    return v;
  }
  mHAL_Log(8, "H225Q931CallControl::SendQ931Msg: msg length=%d", out.MsgBytes());
  if (out.MsgBytes() > kTpktPayloadMax ||
      sendTPKTPacket(g_ras_term_info.sigSocket, out.MsgValue(), out.MsgBytes()) != out.MsgBytes()) {
    mHAL_Log(3, "H225Q931CallControl::SendQ931Msg: sendTPKTPacket failed");
    return kSendFailed;
  }
  return kSent;
}

int H225Q931CallControl::SendWithRebuilds(Q931Msg& message, const char* exhausted) {
  int r = SendQ931Msg(message);
  for (int rebuild = 0; r == kRebuild; ++rebuild) {
    if (rebuild == kMaxRebuilds) {
      mHAL_Log(3, "%s", exhausted);
      return -1;
    }
    message.ReBuildMsg();
    r = SendQ931Msg(message);
  }
  return r;
}

int H225Q931CallControl::sendSetupMsg() {
  std::lock_guard<std::recursive_mutex> lk(g_sendLock);
  if (m_pSigChannel == nullptr) return kRefused;
  H225SigChannel* ch = m_pSigChannel;
  if (m_pSession == nullptr) {
    mHAL_Log(3, "H225Q931CallControl::sendSetupMsg: m_pSession is NULL");
    return kRefused;
  }
  _EmH225Q931FSMResult result{};
  Q931Msg msg(ch->context, ch->message, ch->userInfo, result);
  if (!msg.BuildMsg(EM_Q931_STIM_SETUP_REQ, m_nSeqNum, m_pSession)) {
    mHAL_Log(3, "H225Q931CallControl::sendSetupMsg: Setup Message Failed");
    return kRefused;
  }
  void* ie = nullptr;
  const uint32_t rc = EmQ931AllocIE(EM_Q931_IE_BEARER_CAP, &ch->message.q931Msg, &ie);
  if (rc != 0 || ie == nullptr) {
    mHAL_Log(3, "H225Q931CallControl::sendSetupMsg: EmQ931AllocIE failed, result=0x%x", rc);
    return static_cast<int>(rc != 0 ? rc : kRefused);
  }
  auto* bc = static_cast<EmQ931BearerCap*>(ie);
  bc->octet3 = 0x00;  // ITU-T coding, speech
  bc->octet4 = 0x10;  // circuit mode, 64 kbit/s
  bc->layer1 = 0x02;  // G.711 µ-law
  bc->presence = EM_Q931_BC_LAYER1;
  EmQ931SetIEFlag(&ch->message.q931Msg, EM_Q931_IE_BEARER_CAP);

  auto& body = ch->userInfo.h323_uu_pdu.h323_message_body;
  body.choice = Emsetup_chosen;
  EmSetup_UUIE& s = body.u.setup;
  s = {};
  s.protocolIdentifier = ProtocolId();
  s.sourceInfo.bit_mask = Emterminal_present;
  s.activeMC = false;
  CopyCallId(ch, s.conferenceID);
  s.conferenceGoal.choice = EmcallIndependentSupplementaryService_chosen;
  s.callType.choice = EmpointToPoint_chosen;
  CopyCallId(ch, s.callIdentifier.guid);
  s.mediaWaitForConnect = true;
  s.canOverlapSend = true;
  s.bit_mask = EmSetup_UUIE_callIdentifier_present | EmSetup_UUIE_fastStart_present |
               EmmediaWaitForConnect_present | EmcanOverlapSend_present;
  if (!H245CallControl::prepareFastStart(s.fastStart, false)) {
    mHAL_Log(3, "H225Q931CallControl::sendSetupMsg: prepareFastStart failed for Setup");
    H245CallControl::fastStartCleanup(s.fastStart);
    return kRefused;
  }
  const int r = SendWithRebuilds(
      msg, "H225Q931CallControl::sendSetupMsg: rebuild ICV failed - rebuild cnt 20");
  H245CallControl::fastStartCleanup(s.fastStart);
  if (r != kSent) {
    mHAL_Log(3, "H225Q931CallControl::sendSetupMsg: Setup Message Failed");
    return kRefused;
  }
  ++m_nSeqNum;
  m_SigState = U1_CALL_INIT;
  mHAL_Log(8, "H225Q931CallControl::sendSetupMsg: msg sent");
  return 0;
}

int H225Q931CallControl::sendInfoMsg(const shortPacket& packet, bool isDvrx) {
  std::lock_guard<std::recursive_mutex> lk(g_sendLock);
  if (m_pSigChannel == nullptr) {
    mHAL_Log(3, "H225Q931CallControl::sendInfoMsg: m_pSigChannel is NULL");
    return kRefused;
  }
  if (packet.length < 0 || packet.length > static_cast<int>(sizeof packet.data)) {
    mHAL_Log(3, "H225Q931CallControl::sendInfoMsg: payload of %d octets refused", packet.length);
    return kRefused;
  }
  H225SigChannel* ch = m_pSigChannel;
  uint8_t payload[sizeof packet.data];
  memcpy(payload, packet.data, sizeof payload);
  _EmH225Q931FSMResult result{};
  Q931Msg msg(ch->context, ch->message, ch->userInfo, result);
  msg.AddInfoMsg(payload, packet.length, isDvrx);
  int r = -1;
  if (msg.BuildMsg(EM_Q931_STIM_INFORMATION_REQ, m_nSeqNum, m_pSession)) {
    auto& body = ch->userInfo.h323_uu_pdu.h323_message_body;
    body.choice = Emempty_chosen;
    r = SendWithRebuilds(msg,
                         "H225Q931CallControl::sendInfoMsg: rebuild ICV failed - rebuild cnt 20");
    if (r != -1) ++m_nSeqNum;
  }
  if (r == kSent) {
    mHAL_Log(8, "H225Q931CallControl::sendInfoMsg: msg sent");
    return 0;
  }
  mHAL_Log(3, "H225Q931CallControl::sendInfoMsg: PrepareQ931Msg failed for Info Message");
  return kRefused;
}

int H225Q931CallControl::sendFacilityMsg(bool nullOlc) {
  std::lock_guard<std::recursive_mutex> lk(g_sendLock);
  if (m_pSigChannel == nullptr) return kRefused;
  H225SigChannel* ch = m_pSigChannel;
  _EmH225Q931FSMResult result{};
  Q931Msg msg(ch->context, ch->message, ch->userInfo, result);
  if (!msg.BuildMsg(EM_Q931_STIM_FACILITY_REQ, m_nSeqNum, m_pSession)) {
    mHAL_Log(3, "H225Q931CallControl::sendFacilityMsg: Facility Message Failed");
    return kRefused;
  }
  auto& body = ch->userInfo.h323_uu_pdu.h323_message_body;
  body.choice = Emfacility_chosen;
  EmFacility_UUIE& f = body.u.facility;
  f = {};
  f.protocolIdentifier = ProtocolId();
  f.reason.choice = EmFacilityReason_undefinedReason_chosen;
  CopyCallId(ch, f.callIdentifier.guid);
  f.bit_mask = EmFacility_UUIE_callIdentifier_present | EmFacility_UUIE_fastStart_present;
  mHAL_Log(8, "H225Q931CallControl::sendFacilityMsg: _EmH225Q931Msg *= 0x%lx",
           reinterpret_cast<unsigned long>(&ch->message));
  if (!H245CallControl::prepareFastStart(f.fastStart, nullOlc)) {
    mHAL_Log(3, "H225Q931CallControl::sendFacilityMsg: prepareFastStart failed for facility");
    H245CallControl::fastStartCleanup(f.fastStart);
    return kRefused;
  }
  const int r = SendWithRebuilds(
      msg, "H225Q931CallControl::sendFacilityMsg: rebuild ICV failed - rebuild cnt 20");
  if (r != -1) ++m_nSeqNum;
  H245CallControl::fastStartCleanup(f.fastStart);
  if (r == kSent) {
    m_SigState = U1_CALL_INIT;
    return 0;
  }
  mHAL_Log(3, "H225Q931CallControl::sendFacilityMsg: Facility Message Failed");
  return kRefused;
}

int H225Q931CallControl::sendReleaseComplete() {
  {
    std::lock_guard<std::recursive_mutex> lk(g_sendLock);
    if (m_SigState == U0_NULL || m_pSigChannel == nullptr) {
      mHAL_Log(8,
               "H225Q931CallControl::sendReleaseComplete: Signalling channel already released");
      return 0;
    }
    H225SigChannel* ch = m_pSigChannel;
    _EmH225Q931FSMResult result{};
    memset(&ch->message, 0, sizeof ch->message);
    result.outMsgPtr = &ch->message;
    uint32_t rc = EmH225Q931UserRequest(&ch->context, EM_Q931_STIM_RELEASE_REQ, 0, nullptr, 0,
                                        &result);
    if (rc != 0) {
      mHAL_Log(3, "H225Q931CallControl::sendReleaseComplete: EmH225Q931UserRequest failed, "
                  "result=0x%x", rc);
      return static_cast<int>(rc);
    }
    ch->userInfo = {};
    ch->message.h323UserInfoPtr = &ch->userInfo;
    EmQ931SetIEFlag(&ch->message.q931Msg, EM_Q931_IE_USER_USER);
    auto& body = ch->userInfo.h323_uu_pdu.h323_message_body;
    body.choice = EmreleaseComplete_chosen;
    EmReleaseComplete_UUIE& r = body.u.releaseComplete;
    r.protocolIdentifier = ProtocolId();
    r.reason.choice = EmgatekeeperResources_chosen;
    CopyCallId(ch, r.callIdentifier.guid);
    r.bit_mask = EmReleaseComplete_UUIE_reason_present | EmReleaseComplete_UUIE_callIdentifier_present;
    uint8_t buffer[kQ931OutBufferSize];
    int length = sizeof buffer;
    rc = EmH225Q931BuildMessage(&ch->context, &ch->message, &g_asn1, buffer, &length);
    if (rc != 0) {
      mHAL_Log(3, "H225Q931CallControl::sendReleaseComplete: EmH225Q931BuildMessage failed, "
                  "result=0x%x", rc);
      return static_cast<int>(rc);
    }
    mHAL_Log(8, "H225Q931CallControl::sendReleaseComplete: sending ReleaseComplete, msg length=%d",
             length);
    if (length > kTpktPayloadMax ||
        sendTPKTPacket(g_ras_term_info.sigSocket, buffer, length) != length) {
      mHAL_Log(3, "H225Q931CallControl::sendReleaseComplete: sendTPKTPacket failed");
      return kRefused;
    }
    mHAL_Log(8, "H225Q931CallControl::sendReleaseComplete: Release Complete: msg sent");
  }
  closeSignalingChannel(0);
  return 0;
}

// ---- Incoming messages ------------------------------------------------------

int H225Q931CallControl::processIncomingMsg(_EmH225Q931Msg* message) {
  if (m_pSigChannel == nullptr) return kRefused;
  _EmH225Q931FSMResult result{};
  _EmH225Q931Msg out{};
  result.outMsgPtr = &out;
  const uint32_t rc =
      EmH225Q931ProcMessage(&m_pSigChannel->context, message, 0, nullptr, 0, &result);
  if (rc != 0) {
    mHAL_Log(3, "H225Q931CallControl::processIncomingMsg: EmH225Q931ProcMessage failed, "
                "result=0x%x", rc);
    return static_cast<int>(rc);
  }
  if (result.flags & EM_H225Q931_FLAG_ERROR_DETAIL) {
    mHAL_Log(4, "H225Q931CallControl::processIncomingMsg: result error = %d", result.errorDetail);
  }
  if (result.flags & EM_H225Q931_FLAG_SEND) {
    mHAL_Log(4, "H225Q931CallControl::processIncomingMsg: message to send out from "
                "EmH225Q931ProcMessage");
  }
  void* ie = nullptr;
  if (EmQ931IsIEPresent(&message->q931Msg, EM_Q931_IE_DISPLAY) &&
      EmQ931GetIE(EM_Q931_IE_DISPLAY, &message->q931Msg, &ie) == 0 && ie != nullptr) {
    const auto* d = static_cast<const EmQ931Display*>(ie);
    char text[EM_Q931_DISPLAY_MAX + 1];
    memcpy(text, d->text, EM_Q931_DISPLAY_MAX);
    text[EM_Q931_DISPLAY_MAX] = '\0';
    mHAL_Log(8, "H225Q931CallControl::processIncomingMsg: Display IE ('%s')", text);
  }
  if (!(result.flags & EM_H225Q931_FLAG_INDICATION)) return 0;
  switch (result.indication) {
    case EM_H225Q931_IND_CALL_PROCEEDING:
      mHAL_Log(8, "H225Q931CallControl::processIncomingMsg: Q931 proceeding message received");
      return processCallProceedingMsg(message);
    case EM_H225Q931_IND_CONNECT:
      mHAL_Log(8, "H225Q931CallControl::processIncomingMsg: Q931 SETUP confirm message received");
      processConnectMsg(message);
      return 0;
    case EM_H225Q931_IND_RELEASE_COMPLETE:
      mHAL_Log(8, "H225Q931CallControl::processIncomingMsg: Q931 release message received");
      return processReleaseMsg(message);
    case EM_H225Q931_IND_CONNECT_SENT:
      mHAL_Log(8,
               "H225Q931CallControl::processIncomingMsg: Q931 SETUP complete message received");
      processConnectMsg(message);
      return 0;
    case EM_H225Q931_IND_ALERTING:
      mHAL_Log(8, "H225Q931CallControl::processIncomingMsg: Q931 ALERTING message received");
      return 0;
    case EM_H225Q931_IND_FACILITY: {
      const EmH323_UserInformation* ui = message->h323UserInfoPtr;
      const int reason =
          ui != nullptr && ui->h323_uu_pdu.h323_message_body.choice == Emfacility_chosen
              ? ui->h323_uu_pdu.h323_message_body.u.facility.reason.choice
              : 0;
      mHAL_Log(8, "H225Q931CallControl::processIncomingMsg: Q931 FACILITY, reason.choice = %d",
               reason);
      processFacilityMsg(message);
      return 0;
    }
    case EM_H225Q931_IND_INFORMATION:
      mHAL_Log(8, "H225Q931CallControl::processIncomingMsg: Q931 information message received");
      return processInfoMsg(message);
    case EM_H225Q931_IND_PROGRESS:
      mHAL_Log(8, "H225Q931CallControl::processIncomingMsg: Q931 PROGRESS message received");
      return 0;
    case EM_H225Q931_IND_SETUP:
      mHAL_Log(8, "H225Q931CallControl::processIncomingMsg: Q931 SETUP message received");
      return 0;
    default:
      mHAL_Log(4, "H225Q931CallControl::processIncomingMsg: Q931 unknown message received");
      return 0;
  }
}

int H225Q931CallControl::processCallProceedingMsg(_EmH225Q931Msg*) {
  if (m_SigState != U1_CALL_INIT) {
    mHAL_Log(3, "H225Q931CallControl::processCallProceedingMsg: Got CALL PROC but not in CALL "
                "INIT (U1) state");
    return kRefused;
  }
  m_SigState = U3_OUT_CP;
  if (g_ops != nullptr) g_ops->channelSetupComplete();
  return 0;
}

int H225Q931CallControl::processConnectMsg(_EmH225Q931Msg* message) {
  const EmH323_UserInformation* ui = message->h323UserInfoPtr;
  if (ui == nullptr) {
    mHAL_Log(3, "H225Q931CallControl::processIncomingMsg: Msg has no uuie");
    return kRefused;
  }
  const auto& body = ui->h323_uu_pdu.h323_message_body;
  if (body.choice != Emh323_message_body_connect_chosen) {
    mHAL_Log(3, "H225Q931CallControl::processIncomingMsg: Not connect message body");
    return kRefused;
  }
  mHAL_Log(8, "H225Q931CallControl::processConnectMsg: connect message body");
  mLIB_Delay(kConnectPauseMs);
  switch (m_SigState) {
    case U0_NULL:
      mHAL_Log(8, "H225Q931CallControl::processConnectMsg: Got Connect in U0 NULL state");
      return kRefused;
    case U1_CALL_INIT:
      mHAL_Log(8, "H225Q931CallControl::processConnectMsg: U1_CALL_INIT");
      break;
    case U3_OUT_CP:
      mHAL_Log(8, "H225Q931CallControl::processConnectMsg: U3_OUT_CP");
      break;
    case U10_ACTIVE:
      mHAL_Log(8, "H225Q931CallControl::processConnectMsg: Got Connect in U10 Active state");
      return kRefused;
    default:
      mHAL_Log(3, "H225Q931CallControl::processIncomingMsg: Got Connect in unknown state");
      return kRefused;
  }
  m_SigState = U10_ACTIVE;
  mHAL_Log(8, "H225Q931CallControl::processConnectMsg: processing Fast Start");
  const EmConnect_UUIE& c = body.u.connect;
  EmSeqOfOctetString none{};
  const int r = H245CallControl::processFastStart(
      (c.bit_mask & EmConnect_UUIE_fastStart_present) ? c.fastStart : none);
  if (r == 0 || r == H245CallControl::kAudioOff) return 0;
  mHAL_Log(3, "H225Q931CallControl::processIncomingMsg: Unable to process the fast start elements");
  return r;
}

int H225Q931CallControl::processFacilityMsg(_EmH225Q931Msg* message) {
  mHAL_Log(8, "H225Q931CallControl::processFacilityMsg: crv=0x%x, crv length=%u",
           message->q931Msg.q931rec.crv, message->q931Msg.q931rec.crvLength);
  const EmH323_UserInformation* ui = message->h323UserInfoPtr;
  if (ui == nullptr) {
    mHAL_Log(3, "H225Q931CallControl::processFacilityMsg: Facility msg has no uuie");
    return kRefused;
  }
  const auto& body = ui->h323_uu_pdu.h323_message_body;
  if (body.choice != Emfacility_chosen) {
    mHAL_Log(3, "H225Q931CallControl::processFacilityMsg: Setup msg body is not for facility");
    return kRefused;
  }
  if (m_SigState == U0_NULL) {
    mHAL_Log(3, "H225Q931CallControl::processFacilityMsg: Got Facility in invalid state, %d",
             m_SigState);
    return kRefused;
  }
  const EmFacility_UUIE& f = body.u.facility;
  EmSeqOfOctetString none{};
  const int r = H245CallControl::processFastStart(
      (f.bit_mask & EmFacility_UUIE_fastStart_present) ? f.fastStart : none);
  if (r == H245CallControl::kNoCodec) {
    mHAL_Log(8, "H225Q931CallControl::processFacilityMsg: codec not suported, sends Fac with "
                "null OLCs");
    sendFacilityMsg(true);
  }
  return 0;
}

int H225Q931CallControl::processReleaseMsg(_EmH225Q931Msg* message) {
  void* ie = nullptr;
  if (EmQ931IsIEPresent(&message->q931Msg, EM_Q931_IE_CAUSE) &&
      EmQ931GetIE(EM_Q931_IE_CAUSE, &message->q931Msg, &ie) == 0 && ie != nullptr) {
    const auto* cause = static_cast<const EmQ931Cause*>(ie);
    mHAL_Log(8, "H225Q931CallControl::processReleaseMsg: cause location = %u", cause->location);
    mHAL_Log(8, "H225Q931CallControl::processReleaseMsg: cause value code_std = %u",
             cause->codingStandard);
    mHAL_Log(8, "H225Q931CallControl::processReleaseMsg: cause value = %u", cause->value);
  }
  const EmH323_UserInformation* ui = message->h323UserInfoPtr;
  if (ui != nullptr && ui->h323_uu_pdu.h323_message_body.choice == EmreleaseComplete_chosen) {
    const EmReleaseComplete_UUIE& r = ui->h323_uu_pdu.h323_message_body.u.releaseComplete;
    if (r.bit_mask & EmReleaseComplete_UUIE_reason_present) {
      mHAL_Log(8, "H225Q931CallControl::processReleaseMsg: Release Complete reason = %d",
               r.reason.choice);
    }
  }
  // Until the user hangs up, or the task is asked to stop.
  while (OffHook() != 0 && mMSG_ShutdownPosted() == 0) mLIB_Delay(kOnHookPollMs);
  closeSignalingChannel(0);
  return 0;
}

int H225Q931CallControl::processInfoMsg(_EmH225Q931Msg* message) {
  const EmH323_UserInformation* ui = message->h323UserInfoPtr;
  if (ui == nullptr) {
    mHAL_Log(3, "H225Q931CallControl::processInfoMsg: Info msg has no uuie");
    return kRefused;
  }
  const auto& pdu = ui->h323_uu_pdu;
  if (pdu.h323_message_body.choice == Eminformation_chosen) {
    mHAL_Log(8, "H225Q931CallControl::processInfoMsg: Information-UUIE");
  } else if (pdu.h323_message_body.choice == Emempty_chosen) {
    mHAL_Log(8, "H225Q931CallControl::processInfoMsg: empty message body");
  }
  if (m_SigState < U1_CALL_INIT || m_SigState > U10_ACTIVE) {
    mHAL_Log(3, "H225Q931CallControl::processInfoMsg: Got Info in invalid state");
    return kRefused;
  }
  if (!(pdu.bit_mask & EmnonStandardControl_present)) return 0;
  for (uint32_t i = 0; i < pdu.nonStandardControl.count; ++i) {
    EmNonStandardParameter& p = pdu.nonStandardControl.value[i];
    if (p.nonStandardIdentifier.choice != EmNonStandardIdentifier_object_chosen) {
      mHAL_Log(8, "H225Q931CallControl::processInfoMsg: EmSeqOfNonStandardParameter[%d] does "
                  "not have object chosen. Skipping it...", static_cast<int>(i));
      continue;
    }
    const Em_ObjectID& id = p.nonStandardIdentifier.u.object;
    if (mHAL_ras_OIDIsEqual(id, _nonStdIdOID())) {
      mHAL_Log(8, "H225Q931CallControl::processInfoMsg: OIDC - UnEncrpyted Non Standard Data in "
                  "Q931Info Message");
      if (IsEke(m_pSession)) {
        mHAL_Log(3, "H225Q931CallControl::processInfoMsg: Unexpected DVRX OID - received "
                    "unencrypted DVRX in DHEKE profile");
        return kRefused;
      }
      mHAL_Log(8, "H225Q931CallControl::processInfoMsg: DVRX Message received from server "
                  "(length= %d)", static_cast<int>(p.data.length));
      ForwardDvrx(p.data.value, p.data.length,
                  "H225Q931CallControl::processInfoMsg: Send msg(mtDVRX/stFRAME) to tDVRX failed");
    } else if (mHAL_ras_OIDIsEqual(id, _infoMsgOID())) {
      mHAL_Log(8, "H225Q931CallControl::processInfoMsg: OIDX - Encrpyted Non Standard Data in "
                  "Q931Info Message");
      if (g_ops == nullptr || g_ops->processExtension == nullptr) continue;
      bool stop = false;
      const int r = g_ops->processExtension(p, m_pSession, &stop);
      if (stop) return r;
    }
  }
  return 0;
}

void H225Q931CallControl::forwardDvrx(const uint8_t* octets, uint32_t length) {
  ForwardDvrx(octets, length,
              "H225Q931CallControl::processInfoMsg: Send msg(mtDVRX/stFRAME) to DVRX failed");
}

void H225Q931CallControl::endCallInProgress() { H245CallControl::endCallInProgress(); }

int32_t H225Q931CallControl::state() { return m_SigState; }
uint32_t H225Q931CallControl::sequenceNumber() { return m_nSeqNum; }
const H225SigChannel* H225Q931CallControl::channel() { return m_pSigChannel; }
_EmASN1Context* H225Q931CallControl::asn1Context() { return &g_asn1; }
ICryptoSession* H225Q931CallControl::session() { return m_pSession; }

extern "C" int endptPortSigGet(void) { return kCallServerSigPort; }

// The call-signalling channel: start and end, the local port, the
// closing of the channel, keep-alive, the stack's timers and the TPKT
// framing on the socket.
#include "libmerrow/h323/call/h225_call_control.h"
#include "libmerrow/h323/call/h225_internal.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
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


// Set to U1_CALL_INIT by a sent SETUP or FACILITY and back to U0_NULL by initialize, terminate and
// closeSignalingChannel.
int32_t H225Q931CallControl::m_SigState = U0_NULL;
// Owned here: terminate and closeSignalingChannel delete it under g_sendLock, and the senders test
// it for null under that same lock before they use it.
H225SigChannel* H225Q931CallControl::m_pSigChannel = nullptr;
// Number handed to BuildMsg for the next SETUP, INFORMATION or FACILITY. Closing the channel does
// not set it back.
uint32_t H225Q931CallControl::m_nSeqNum = 0;
// Borrowed, not owned: nothing here releases it, and closing the channel leaves it set.
ICryptoSession* H225Q931CallControl::m_pSession = nullptr;

int tcp_keepinit = 0;
int tcp_maxpersistidle = 0;


namespace h225_detail {

// Null until mHAL_sig_SetOps runs, so each use tests it first.
const SignallingOps* g_ops = nullptr;
_EmASN1Context g_asn1{};
// One message built and sent at a time.
std::recursive_mutex g_sendLock;
// Written by RecvAll and consumed by closeSignalingChannel() without argument, which picks the
// kind of report from it.
int g_lastError = 0;

}  // namespace h225_detail

using namespace h225_detail;

namespace {

constexpr int kTransportFailure = 2;
constexpr int kProcessingFailure = 3;
// Default keep-alive values.
constexpr int kKeepIdle = 60;
// With the defaults a silent peer is given up after 60 + 5 * 20 = 160 seconds.
constexpr int kKeepIntvl = 20;
constexpr int kKeepCnt = 5;
constexpr int kKeepInit = 20;
constexpr int kMaxPersistIdle = 40;
// Marks keep-alive as disabled in tcp_keepidle. It never reaches the socket, because ApplyToSocket
// stops after clearing SO_KEEPALIVE.
constexpr int kKeepDisabledIdle = -2;

// True only while g_asn1 holds an initialized context, so that it is released exactly once, by
// terminate or by the next initialize.
bool g_asn1Ready = false;

// Shared by all sends and therefore filled and sent under g_sendLock.
uint8_t g_tpktBuffer[kTpktSendBufferSize];

void CloseTransport() {
  if (g_ops != nullptr) g_ops->closeTransport();
}

// The handle is the timer slot that startTimer stored through its handle argument; the second
// argument is not needed to stop it.
uint32_t StopTimer(void* handle, void*) {
  return static_cast<uint32_t>(mHAL_h323_stopTimer(static_cast<_h323TimerInfo*>(handle)));
}

const EmH225Q931UserServices kTimerServices = {H225Q931CallControl::startTimer, StopTimer};

// How many ports of the range the signalling port search tries.
constexpr int kSigPortProbes = 64;

// True unless a TCP socket of this host holds the port in a way that
// refuses the channel's bind (a listener of any address).
bool SigPortFree(uint16_t port) {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Without a probe socket nothing can be learnt, so the port counts as free and the search ends
  // there.
  if (s < 0) return true;
  const int one = 1;
  // Lets the bind succeed over old connections in TIME_WAIT, so that only a real holder of the
  // port, such as a listener, makes it fail.
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  // Only EADDRINUSE means taken; another bind error would be the same for the next port and must
  // not keep the search going. errno is read before close can change it.
  const bool free = bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 || errno != EADDRINUSE;
  close(s);
  return free;
}

// A draw of 0 to 2147483647 from the kernel's generator.
uint32_t Draw31() {
  uint32_t r = 0;
  // A failed or short draw becomes 0, which makes getCallSigPort start at the low end of the
  // range.
  if (getrandom(&r, sizeof r, 0) != static_cast<ssize_t>(sizeof r)) r = 0;
  return r & 0x7fffffffu;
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

// Without an open socket this does nothing, so settings made then live only in the tcp_ variables.
// The timing options follow SO_KEEPALIVE and are skipped when it is switched off, since they have
// no effect without it.
void ApplyToSocket(const char* who, bool on) {
  if (g_ras_term_info.sigSocket < 0) return;
  SetOption(who, SOL_SOCKET, SO_KEEPALIVE, "SO_KEEPALIVE", on ? 1 : 0);
  if (!on) return;
  SetOption(who, IPPROTO_TCP, TCP_KEEPIDLE, "TCP_KEEPIDLE", tcp_keepidle);
  SetOption(who, IPPROTO_TCP, TCP_KEEPINTVL, "TCP_KEEPINTVL", tcp_keepintvl);
  SetOption(who, IPPROTO_TCP, TCP_KEEPCNT, "TCP_KEEPCNT", tcp_keepcnt);
}

// The message is a bare header without a body, so a complete send returns exactly the header's
// size. A failure is only logged, because the channel is already gone.
void TellFrontEndChannelLost() {
  mMSG_MsgHdr hdr;
  mMSG_LoadMsgHdr(&hdr, mtCONTROL, stSIGLOST, 0, 0);
  if (mMSG_SendToDVRX(&hdr, sizeof hdr) != static_cast<int>(sizeof hdr)) {
    mHAL_Log(3, "H225Q931CallControl::closeSignalingChannel: Send msg(mtCONTROL/stSIGLOST) to "
                "DVRX failed");
  }
}

// Reads exactly n octets: n, 0 at the end of the stream, or -1 (g_lastError set).
int RecvAll(int socket, uint8_t* out, int n) {
  // TCP may deliver a packet in pieces, for instance 1 octet of a header and then 3, so the loop
  // runs until n octets are there. n must be above 0, or the result would read as the end of the
  // stream.
  int got = 0;
  while (got < n) {
    const ssize_t r = recv(socket, out + got, static_cast<size_t>(n - got), 0);
    // A signal interrupted the wait before anything was read; the stream is intact and the read is
    // repeated.
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      g_lastError = errno;
      return -1;
    }
    if (r == 0) {
      // An orderly end is not an error, so an older number must not be reported for it. Octets
      // already read of an unfinished packet are given up: the result is 0 even then.
      g_lastError = 0;
      return 0;
    }
    got += static_cast<int>(r);
  }
  return got;
}

}  // namespace

// Only the pointer is kept, so the table must live as long as the channel can report anything.
void mHAL_sig_SetOps(const SignallingOps* ops) { g_ops = ops; }


// The result refers to the endpoint's own table entry and is not a copy.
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
  // A repeated initialize releases the earlier context before the structure is zeroed, or what it
  // holds would be lost. The flag goes back to true only after the new context is ready, so a
  // failure in between leaves nothing to release twice.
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
  // Set after EmASN1InitContext, because the structure is zeroed before that call.
  g_asn1.world.print = asn1_print;
  m_SigState = U0_NULL;
  // The values are stored even when no socket is open yet.
  applyDefaultTcpKeepaliveSettings();
  mHAL_Log(8, "H225Q931CallControl::initialize: Q.931 stack initialized");
  return true;
}

// The stack closes: the channel ends without a recovery.
void H225Q931CallControl::terminate() {
  {
    std::lock_guard<std::recursive_mutex> lk(g_sendLock);
    // Either sign of a channel is enough, as a record can exist before the SETUP has moved the
    // state. Timers stop before the record goes, because timerExpired works on its context. Unlike
    // closeSignalingChannel this tells neither the front end nor the recovery.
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
  // Covers an unset bound and an inverted range, which would make the span below negative. The
  // defaults are written back so that later readers of the settings see the range in use.
  if (low == 0 || high == 0 || high < low) {
    low = kHalLowSigPort;
    high = kHalHighSigPort;
    mHAL_init_setLowSigPort(low);
    mHAL_init_setHighSigPort(high);
    mHAL_Log(8, "H225Q931CallControl::getCallSigPort: LowSigPort = %d, HighSigPort = %d", low,
             high);
  }
  // Scales the draw onto the range with both ends included: with 1500 to 6500, a draw of 0 gives
  // 1500, 1073741823 gives 1500 + 2499 = 3999, and 2147483647 gives 6500.
  uint16_t port = static_cast<uint16_t>(low + static_cast<int>((high - low) * (Draw31() / 2147483647.0)));
  // A port another program listens on would fail every bind of the channel
  // (and restart the phone): the next ports of the range are tried.
  const int span = high - low + 1;
  // At most 64 ports are probed, or the whole range when it is smaller. When the tries run out,
  // the port reached is returned all the same.
  for (int tried = 0; tried < std::min(span, kSigPortProbes) && !SigPortFree(port); ++tried) {
    mHAL_Log(4, "H225Q931CallControl::getCallSigPort: port %d is in use", port);
    // Wraps from the high end to the low one, so a start near the top still reaches the ports
    // below it.
    port = port == high ? low : static_cast<uint16_t>(port + 1);
  }
  mHAL_Log(8, "H225Q931CallControl::getCallSigPort: Call Signaling Local Port = %d", port);
  return port;
}

void H225Q931CallControl::closeSignalingChannel() {
  // The number is taken and cleared in one go, so that a later close does not report this failure
  // again.
  const int error = g_lastError;
  g_lastError = 0;
  closeSignalingChannel(error);
}

void H225Q931CallControl::closeSignalingChannel(int error) {
  {
    std::lock_guard<std::recursive_mutex> lk(g_sendLock);
    // Both must say closed: a record whose SETUP was never sent still has to be freed below. The
    // transport is closed even here, as a socket can be open without a channel.
    if (m_SigState == U0_NULL && m_pSigChannel == nullptr) {
      mHAL_Log(4,
               "H225Q931CallControl::closeSignalingChannel: Signalling channel already closed");
      CloseTransport();
      return;
    }
    // The teardown runs under the send lock, so no sender can be using the record when it is
    // deleted. The lock taken here is released before the front end and the recovery are told.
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
  // Whatever closed it, a call on the channel is over: its media stop and
  // the front end releases it.
  H245CallControl::endCallInProgress();
  TellFrontEndChannelLost();
  if (g_ops == nullptr) return;
  // Network loss and timeouts, among them the ETIMEDOUT of an expired keep-alive, count as
  // transport failures. A reset counts as the server's own close. All else, including 0 for an
  // orderly end of the stream or a release by the handset, is a processing failure.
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
    // Both times are doubled, the probe count is not: 30 and 10 seconds with 5 probes become idle
    // 60, interval 20, count 5.
    tcp_keepidle = 2 * p.keepaliveTime;
    tcp_keepintvl = 2 * p.keepaliveInterval;
    // TCP_KEEPCNT must be at least 1; the kernel refuses 0.
    tcp_keepcnt = p.numberOfTransmits != 0 ? p.numberOfTransmits : 1;
    ApplyToSocket("applyTcpKeepaliveSettings", true);
  } else {
    mHAL_Log(8, "H225Q931CallControl::applyTcpKeepaliveSettings: Disable TCP keepalives");
    tcp_keepidle = kKeepDisabledIdle;
    tcp_keepcnt = 0;
    ApplyToSocket("applyTcpKeepaliveSettings", false);
  }
}

// The stack's context and its 32-bit value are not stored with the timer; timerExpired passes the
// open channel's context and 0 instead.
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
  // The slot pointer serves as the timer's handle, the same pointer StopTimer receives.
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
    // The stack has given up on the call set-up; the phone is restarted, not just the channel.
    if (result.indication == EM_H225Q931_IND_TIMEOUT_CLEARED) {
      mHAL_Log(0, "H225Q931CallControl::timerExpired: EM_Q931_IND_SETUP_CONFIRM_ERR - REBOOT");
      Net0_Do_Restart_Phone("the call set-up was not confirmed in time");
    }
  }
  return 0;
}

int H225Q931CallControl::sendTPKTPacket(int socket, const uint8_t* bytes, int length) {
  // The senders already hold this lock when they get here, which is why it is recursive.
  std::lock_guard<std::recursive_mutex> lk(g_sendLock);
  if (length < 0 || length > kTpktPayloadMax) {
    mHAL_Log(3, "H225Q931CallControl::sendTPKTPacket: message of %d octets refused", length);
    return 0;
  }
  const int total = length + kTpktHeaderSize;
  // TPKT header: version 3, a reserved 0, then the big-endian length with the header counted in. A
  // payload of 300 octets gives 304, sent as 0x01 0x30.
  g_tpktBuffer[0] = 3;
  g_tpktBuffer[1] = 0;
  g_tpktBuffer[2] = static_cast<uint8_t>(total >> 8);
  g_tpktBuffer[3] = static_cast<uint8_t>(total);
  if (length > 0) memcpy(g_tpktBuffer + kTpktHeaderSize, bytes, static_cast<size_t>(length));
  int sent = 0;
  while (sent < total) {
    // send may take only part of the packet, so the loop goes on from the first unsent octet.
    // MSG_NOSIGNAL turns a connection closed by the peer into an error return instead of a SIGPIPE
    // that would end the process.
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
  // Cleared first, so each early return means a lost stream unless a branch below sets it.
  packet->framed = false;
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
  // With a wrong version the start of the next packet is unknown, so framed stays false.
  if (header[0] != 3 || header[1] != 0) {
    mHAL_Log(3, "H225Q931CallControl::readTPKTPacket: bad TKPT header: byte[0] = %d", header[0]);
    return false;
  }
  // Octets 0x01 0x2C give 300, of which 296 are payload.
  const int length = (header[2] << 8) | header[3];
  mHAL_Log(8, "H225Q931CallControl::readTPKTPacket: TPKT packet length = %d", length);
  if (length <= kTpktHeaderSize) {
    mHAL_Log(3, "H225Q931CallControl::readTPKTPacket: bad TKPT header: length field = %d",
             length);
    // An empty packet ends where its header does; a shorter length cannot
    // hold its own header, and nothing after it can be delimited.
    packet->framed = length == kTpktHeaderSize;
    packet->length = 0;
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
      // A payload of 1200 octets is drained as four reads of 256 and one of 176.
      const int chunk = left < static_cast<int>(sizeof sink) ? left : static_cast<int>(sizeof sink);
      const int r = RecvAll(socket, sink, chunk);
      if (r < 0) {
        mHAL_Log(3, "H225Q931CallControl::readTPKTPacket: Receive failed getting char in packet");
        return false;
      }
      if (r == 0) {
        TransClose(socket);
        // The global is cleared only if it still names this socket, so a newer one is not
        // forgotten. After that the closed descriptor is no longer used for sending or keep-alive.
        if (g_ras_term_info.sigSocket == socket) g_ras_term_info.sigSocket = -1;
        mHAL_Log(3, "H225Q931CallControl::readTPKTPacket: socket closed");
        return false;
      }
      left -= r;
    }
    packet->framed = true;
    packet->length = 0;
    return false;
  }
  // The payload is between 1 and 1000 octets here, so it fits the buffer and a result of 0 can
  // only mean the end of the stream.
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

// The session must outlive its use by the senders. With null, sendSetupMsg refuses to send.
void H225Q931CallControl::setCryptoSession(ICryptoSession* session) { m_pSession = session; }

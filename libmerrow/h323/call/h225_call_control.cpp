#include "libmerrow/h323/call/h225_call_control.h"

#include <sys/random.h>
#include <sys/socket.h>

#include <cerrno>

#include "libmerrow/h323/config/hal_config.h"
#include "libmerrow/h323/config/hal_log.h"
#include "libmerrow/h323/transport/hal_timer.h"
#include "libmerrow/h323/records/h323_records.h"

int32_t H225Q931CallControl::m_SigState = U0_NULL;

namespace {

constexpr int kCallServerSigPort = 1720;
constexpr int kNoChannel = 5;
constexpr int kTransportFailure = 2;
constexpr int kProcessingFailure = 3;

const SignallingOps* g_ops = nullptr;

void CloseTransport() {
  if (g_ops != nullptr) g_ops->closeTransport();
}

void ChannelFailed(int type, int code) {
  if (g_ops != nullptr) g_ops->channelFailed(type, code);
}

void ChannelClosedByServer() {
  if (g_ops != nullptr) g_ops->channelClosedByServer();
}

// A draw of 0 to 2147483647 from the kernel's generator.
uint32_t Draw31() {
  uint32_t r = 0;
  if (getrandom(&r, sizeof r, 0) != static_cast<ssize_t>(sizeof r)) r = 0;
  return r & 0x7fffffffu;
}

}  // namespace

void mHAL_sig_SetOps(const SignallingOps* ops) { g_ops = ops; }

bool H225Q931CallControl::initialize() {
  m_SigState = U0_NULL;
  mHAL_Log(8, "H225Q931CallControl::initialize: Q.931 stack initialized");
  return true;
}

// The stack closes: the channel ends without a recovery.
void H225Q931CallControl::terminate() {
  if (m_SigState == U0_NULL) return;
  mHAL_h323_clearTimers();
  CloseTransport();
  m_SigState = U0_NULL;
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

bool H225Q931CallControl::establishSignalingChannel(uint32_t) {
  if (m_SigState != U0_NULL) {
    mHAL_Log(3, "H225Q931CallControl::establishSignalingChannel: not in Null state");
    return false;
  }
  if (g_ras_term_info.sigSocket < 0) {
    mHAL_Log(3, "H225Q931CallControl::establishSignalingChannel: no signalling transport");
    return false;
  }
  m_SigState = U1_CALL_INIT;
  return true;
}

void H225Q931CallControl::closeSignalingChannel() {
  const int error = errno;
  if (m_SigState == U0_NULL) {
    mHAL_Log(4, "H225Q931CallControl::closeSignalingChannel: Signalling channel already closed");
    CloseTransport();
    return;
  }
  mHAL_h323_clearTimers();
  CloseTransport();
  m_SigState = U0_NULL;
  mHAL_Log(8,
           "H225Q931CallControl::closeSignalingChannel: socket closed, flags reseted, timers "
           "stopped");
  switch (error) {
    case ECONNABORTED:
    case ENETRESET:
    case ENETDOWN:
    case ETIMEDOUT:
      ChannelFailed(kTransportFailure, error);
      break;
    case ECONNRESET:
      ChannelClosedByServer();
      break;
    default:
      mHAL_Log(8, "H225Q931CallControl::closeSignalingChannel: TCP Socket closed: errno = %d",
               error);
      ChannelFailed(kProcessingFailure, error);
      break;
  }
}

void H225Q931CallControl::applyTcpKeepaliveSettings(const tcpKeepAliveParameters&) {}

void H225Q931CallControl::applyDefaultTcpKeepaliveSettings() {}

int H225Q931CallControl::startTimer(int id, void** handle, void*, void* data, void*,
                                    int seconds) {
  return mHAL_h323_startTimer(id, reinterpret_cast<_h323TimerInfo**>(handle), data, seconds);
}

int H225Q931CallControl::timerExpired(_h323TimerInfo*) {
  mHAL_Log(3, "H225Q931CallControl::timerExpired: m_pSigChannel is NULL");
  return kNoChannel;
}

bool H225Q931CallControl::onReceive(int socket) {
  uint8_t buf[2048];
  const ssize_t n = recv(socket, buf, sizeof buf, 0);
  if (n == 0) {
    mHAL_Log(3, "H225Q931CallControl::onReceive: socket closed");
    return false;
  }
  if (n < 0) {
    mHAL_Log(3, "H225Q931CallControl::onReceive: failed on receive, errno = %d", errno);
    return false;
  }
  mHAL_Log(8, "H225Q931CallControl::onReceive: %d octets from sig sock not handled",
           static_cast<int>(n));
  return true;
}

int H225Q931CallControl::sendInfoMsg(const shortPacket&, bool) {
  mHAL_Log(3, "H225Q931CallControl::sendInfoMsg: m_pSigChannel is NULL");
  return kNoChannel;
}

void H225Q931CallControl::setCryptoSession(ICryptoSession*) {}

void H225Q931CallControl::endCallInProgress() {}

int32_t H225Q931CallControl::state() { return m_SigState; }

extern "C" int endptPortSigGet(void) { return kCallServerSigPort; }

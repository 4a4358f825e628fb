// The answers to the call server's ping and traceroute requests: encoded
// as h225ext messages and sent on the signalling channel as information
// messages. Installed into the probes' operations at load.
#include "libmerrow/main/hal_probe_answer.h"

#include <cstring>

#include "libmerrow/h323/call/h225_call_control.h"
#include "libmerrow/h323/config/hal_log.h"
#include "libmerrow/h323/ras/nsd_message.h"

namespace {

void SetAddress(H225eIpAddress& out, const uint8_t in[4]) {
  out.ip.length = 4;
  memcpy(out.ip.value, in, 4);
  out.port = 0;
}

int Send(NsdMessage& m, unsigned char*& buffer, int& length) {
  if (m.Encode() != 0 || buffer == nullptr || length <= 0) return -1;
  shortPacket packet{};
  if (length > static_cast<int>(sizeof packet.data)) return -1;
  memcpy(packet.data, buffer, static_cast<size_t>(length));
  packet.length = length;
  return H225Q931CallControl::sendInfoMsg(packet, false) == 0 ? 0 : -1;
}

int PingAnswer(const mHAL_PingAnswer& a) {
  unsigned char* buffer = nullptr;
  int length = 0;
  NsdMessage m(&buffer, &length);
  mHAL_FillPingAnswer(m, a);
  return Send(m, buffer, length);
}

int HopAnswer(const mHAL_HopAnswer& a) {
  unsigned char* buffer = nullptr;
  int length = 0;
  NsdMessage m(&buffer, &length);
  mHAL_FillHopAnswer(m, a);
  return Send(m, buffer, length);
}

const mHAL_ProbeOps kProbeOps = {PingAnswer, HopAnswer};
[[maybe_unused]] const bool g_probeOpsInstalled = (mHAL_SetProbeOps(&kProbeOps), true);

}  // namespace

void mHAL_FillPingAnswer(H225eNonStandardDataMessage& m, const mHAL_PingAnswer& a) {
  m.choice = H225eremotePingResponse_chosen;
  auto& status = m.u.remotePingResponse.requestPingStatus;
  if (a.failed) {
    status.choice = H225epingReqFail_chosen;
    return;
  }
  status.choice = H225epingReqResult_chosen;
  H225ePingReqResult& r = status.u.pingReqResult;
  SetAddress(r.ipAddress, a.address);
  r.numberPingsSent = a.sent;
  r.numberPingsReturned = a.returned;
  r.lowRoundTripTime = a.low;
  r.highRoundTripTime = a.high;
  r.avgRoundTripTime = a.average;
}

void mHAL_FillHopAnswer(H225eNonStandardDataMessage& m, const mHAL_HopAnswer& a) {
  m.choice = H225eremoteTracerouteResponse_chosen;
  auto& status = m.u.remoteTracerouteResponse.reqTracerouteStatus;
  if (a.failed) {
    status.choice = H225etracerouteReqFail_chosen;
    return;
  }
  status.choice = H225etracerouteReqResult_chosen;
  H225eTracerouteReqResult& r = status.u.tracerouteReqResult;
  r.hopnumber = static_cast<uint8_t>(a.hop);
  r.nodeResult.choice = a.status == 1 ? H225eipAddressFinal_chosen : H225eipAddressInter_chosen;
  H225eHopData& h = a.status == 1 ? r.nodeResult.u.ipAddressFinal : r.nodeResult.u.ipAddressInter;
  SetAddress(h.ipAddress, a.address);
  h.hopTime1 = a.times[0];
  h.hopTime2 = a.times[1];
  h.hopTime3 = a.times[2];
}

/*
 * Runs the RTCP side of a call as a two-state machine driven by queue messages. The builder turns
 * raw message bytes into an event object, the event source hands it to the state handle, and the
 * current state calls back the event's Action overload for its own type. That overload does the
 * work and returns the next state, or null to stay. Set-up fills the RTCP stack and arms the
 * report timer, a due report sends a packet and arms it again, and teardown says goodbye and
 * clears the session.
 */
#include "libmerrow/qos/qos_events.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "libmerrow/audio/audio_manager.h"
#include "libmerrow/audio/audio_session.h"
#include "libmerrow/foundation/error.h"
#include "libmerrow/foundation/msg_types.h"
#include "libmerrow/h323/ras/ras_endpoint.h"
#include "libmerrow/rtcp/qos_config.h"
#include "libmerrow/rtcp/qos_log.h"

namespace {

// The handle keeps plain pointers to these two objects, which live as long as the program, so a
// change of state allocates and frees nothing.
RTCPNoCallState g_stateNoCall;
RTCPWaitingState g_stateWaiting;

constexpr size_t kTextSize = 64;

}  // namespace

// The static type of *this picks the Action overload, so a new state needs its own HandleEvent
// even though the body reads the same.
RTCPState* RTCPNoCallState::HandleEvent(RTCPMessage& message) { return message.Action(*this); }
RTCPState* RTCPWaitingState::HandleEvent(RTCPMessage& message) { return message.Action(*this); }

// Only the type of the argument matters: callers pass a temporary to choose the overload and get
// the lasting object back.
RTCPState* RTCPStateBuilder::GetState(const RTCPNoCallState&) { return &g_stateNoCall; }
RTCPState* RTCPStateBuilder::GetState(const RTCPWaitingState&) { return &g_stateWaiting; }

void RTCPStateHandle::HandleEvent(RTCPMessage& message) {
  RTCPState* next = state_->HandleEvent(message);
  // Null means no change, which lets a handler for an unexpected message leave the call where it
  // was.
  if (next != nullptr) state_ = next;
}

void QosMessageEvent::UnexpectedState() {
  mQOS_Log(4, "QosMessageEvent::UnexpectedState: unexpected message for this state");
}

// The fallback for a message class that does not override this state: the event is logged and
// dropped without a transition.
RTCPState* RTCPMessage::Action(RTCPNoCallState&) {
  UnexpectedState();
  return nullptr;
}

RTCPState* RTCPMessage::Action(RTCPWaitingState&) {
  UnexpectedState();
  return nullptr;
}

RTCPSession& RTCPMessage::Session() { return source_->GetRTCPSession(); }

// ---- call set-up ------------------------------------------------------------

RTCPCallSetupMessage::RTCPCallSetupMessage(QosMessageEventSource* source, const qosSetupMsg& msg)
    : RTCPMessage(source),
      remote_addr_(msg.remoteAddr),
      remote_port_(ntohs(msg.remotePort)),
      local_port_(ntohs(msg.localPort)),
      session_id_(msg.sessionId) {}

RTCPState* RTCPCallSetupMessage::Action(RTCPNoCallState&) {
  mQOS_Log(8, "RTCPCallSetupMessage::Action: RTCPNoCallState enter");
  mQOS_Log(8, "RTCPCallSetupMessage::Action: Initialising Audio Session Id: %lu",
           static_cast<unsigned long>(session_id_));
  RTCPSession& s = Session();
  // The session id has to be in place before SendNextRTCPPacket below, which looks up the audio
  // statistics by it.
  s.AudioSessionId() = session_id_;
  // The address goes in as the message carried it, in network order, while the constructor has
  // already turned the ports to host order. The stack gets the address converted by ntohl.
  s.TakeConfigSnapshot(remote_addr_, remote_port_, local_port_);

  mQOS_Log(8, "RTCPCallSetupMessage::Action: Initialising RTCPStack");
  RTCPStack& stack = s.GetRTCPStack();
  stack.remoteIpAddr(ntohl(remote_addr_));
  stack.remoteIpPort(remote_port_);

  char ext[kTextSize] = {};
  mHAL_ras_getExtension(ext, sizeof ext);
  const uint32_t local = ntohl(static_cast<uint32_t>(s.GetLocalIpAddress()));
  char cname[kTextSize];
  // The port in the canonical name is the local one minus 1, so a local port of 5005 is printed as
  // 5004. The address and port are read after TakeConfigSnapshot, which was given this call's
  // local port.
  snprintf(cname, sizeof cname, "ext%s@%lu.%lu.%lu.%lu:%lu", ext,
           static_cast<unsigned long>(local >> 24), static_cast<unsigned long>((local >> 16) & 0xFF),
           static_cast<unsigned long>((local >> 8) & 0xFF), static_cast<unsigned long>(local & 0xFF),
           static_cast<unsigned long>(s.GetLocalIpPort() - 1));
  stack.canonicalName(cname);
  stack.phone(ext);

  char version[kTextSize] = {};
  mHAL_ras_getSWVersion(version, sizeof version);
  char app[kTextSize];
  if (version[0] != '\0') {
    // The prefix is 5 characters and at most 10 of the version follow, so the text is 15 long at
    // most and fits the 16 that the tool string below takes from it.
    snprintf(app, sizeof app, "7Q42 %.10s", version);
  } else {
    snprintf(app, sizeof app, "<no app name>");
  }
  char tool[kTextSize];
  snprintf(tool, sizeof tool, "Orvex IP Telephone (%.16s)", app);
  stack.tool(tool);
  stack.interval(s.GetRTCPInterval());
  stack.gatekeeper(ntohl(static_cast<uint32_t>(s.GetCallSvrAddr())));

  // With false the packet is built but not transmitted: this pass loads the profile parameters
  // from the audio statistics and arms the timer for the first report.
  SendNextRTCPPacket(s, false);
  mQOS_Log(8, "RTCPCallSetupMessage::Action: RTCPWaitingState leave");
  return RTCPStateBuilder::GetState(RTCPWaitingState());
}

// ---- teardown, report, traceroute, received packet -----------------------

RTCPState* RTCPCallTeardownMessage::Action(RTCPWaitingState&) {
  mQOS_Log(8, "RTCPCallTeardownMessage::Action: RTCPWaitingState enter");
  mQOS_Log(8, "RTCPCallTeardownMessage::Action: Cancelling outstanding timer");
  RTCPSession& s = Session();
  // The timer is cancelled before the goodbye is built, so no further report is scheduled for a
  // call that is closing.
  s.CancelRTCPDueTimer();
  mQOS_Log(8, "RTCPCallTeardownMessage::Action: Closing RTCP Session (sending Bye Packet)");
  RTCPStack& stack = s.GetRTCPStack();
  RTCPBuilder builder;
  // Null for both blocks gives a report without sender or receiver data; the bye is then added to
  // the same builder, so the two travel in one datagram.
  if (stack.ConstructRTCPPacket(nullptr, nullptr, builder) != 0) {
    mQOS_Log(3, "RTCPCallTeardownMessage::Action: fail to ConstructRTCPPacket");
  } else if (stack.AddByePacket(builder, "Teardown") != 0) {
    mQOS_Log(3, "RTCPCallTeardownMessage::Action: fail to AddByePacket");
  } else if (builder.GetPacketSize() == 0) {
    mQOS_Log(3, "RTCPCallTeardownMessage::Action: Packet size <= 0");
  } else {
    const int n = static_cast<int>(builder.GetPacketSize());
    s.SendToEndPoint(builder.GetPacket(), n);
    s.SendToMonitor(builder.GetPacket(), n);
  }
  mQOS_Log(8, "RTCPCallTeardownMessage::Action: Reseting RTCPStack");
  // A failure above skips only the sending. The resets and the change of state still happen, so
  // the next call does not inherit this one's stack or session values.
  stack.Reset();
  s.Reset();
  mQOS_Log(8, "RTCPCallTeardownMessage::Action: RTCPNoCallState leave");
  return RTCPStateBuilder::GetState(RTCPNoCallState());
}

RTCPState* RTCPReportDueMessage::Action(RTCPWaitingState&) {
  mQOS_Log(8, "RTCPReportDueMessage::Action: RTCPWaitingState enter");
  // The report arms the timer again itself, which is how one due message leads to the next while
  // the state stays the same.
  SendNextRTCPPacket(Session(), true);
  mQOS_Log(8, "RTCPReportDueMessage::Action: RTCPWaitingState leave");
  return nullptr;
}

RTCPState* RTCPTracerouteMessage::Action(RTCPWaitingState&) {
  Session().startTraceroute(call_id_);
  return nullptr;
}

// The message structure carries only a pointer to the datagram, and this object takes the buffer
// over. The port is converted to host order here; the address stays in network order until it is
// logged.
RTCPPacketMessage::RTCPPacketMessage(QosMessageEventSource* source, const qosRTCPPacketMsg& msg)
    : RTCPMessage(source),
      packet_(msg.packet),
      length_(msg.length),
      addr_(msg.srcAddr),
      port_(ntohs(msg.srcPort)),
      arrival_(msg.ntpSeconds, msg.ntpFraction) {}

// The buffer must come from malloc, since it is released with free. Doing it in the destructor
// covers a packet that arrives with no call in progress as well as one that was processed.
RTCPPacketMessage::~RTCPPacketMessage() {
  mQOS_Log(8, "RTCPPacketMessage::~RTCPPacketMessage: Deallocating Message Buffer");
  free(packet_);
}

RTCPState* RTCPPacketMessage::Action(RTCPWaitingState&) {
  const uint32_t a = ntohl(addr_);
  mQOS_Log(8, "RTCPPacketMessage::Action: Processing Packet: Mem: %p, Size : %d, Addr: "
              "%03lu.%03lu.%03lu.%03lu:%05u",
           static_cast<void*>(packet_), static_cast<int>(length_),
           static_cast<unsigned long>(a >> 24), static_cast<unsigned long>((a >> 16) & 0xFF),
           static_cast<unsigned long>((a >> 8) & 0xFF), static_cast<unsigned long>(a & 0xFF),
           static_cast<unsigned>(port_));
  // The tests run left to right, so ProcessPacket sees only a non-null buffer with a length from 1
  // to kRTCPMaxDatagram. A rejected packet is logged and the call carries on.
  if (packet_ == nullptr || length_ == 0 || length_ > static_cast<uint32_t>(kRTCPMaxDatagram) ||
      Session().GetRTCPStack().ProcessPacket(reinterpret_cast<const char*>(packet_), length_,
                                             arrival_) != 0) {
    mQOS_Log(3, "RTCPPacketMessage::Action: fail to Processing RTCP Packet");
  }
  return nullptr;
}

// ---- the builder --------------------------------------------------------------

RTCPMessage* RTCPMessageBuilder::NewMessage(const unsigned char* msg, int length,
                                            QosMessageEventSource* source) {
  // A null result means there is no event to handle. Otherwise the object comes from new and
  // belongs to the caller.
  auto log = [](const char* text) { mQOS_Log(8, "RTCPMessageBuilder::NewMessage: %s", text); };
  if (length < static_cast<int>(sizeof(mMSG_MsgHdr))) {
    log("Msg: Unknown");
    return nullptr;
  }
  mMSG_MsgHdr hdr;
  // Copied out, not cast, because a byte pointer promises no alignment; the length test above
  // keeps the copy inside the message. The larger structures below are read in the same way.
  memcpy(&hdr, msg, sizeof hdr);
  switch (hdr.type) {
    case mtSYSINIT:
      log("Msg: Initialise");
      return nullptr;
    case mtSHUTDOWN:
      log("Msg:  Shutdown");
      return nullptr;
    // Initialise, shutdown and control messages are only named in the log here; they produce no
    // event for the state machine.
    case mtCONTROL:
      log(hdr.subType == stRESET            ? "Msg Cntl, ST: Reset"
          : hdr.subType == kQosControlTest ? "Msg Cntl, ST: Test"
                                            : "Msg Cntl, ST: Unknown");
      return nullptr;
    case mtQOS:
      break;
    default:
      log("Msg: Unknown");
      return nullptr;
  }
  switch (hdr.subType) {
    case stCALLSETUP: {
      log("Msg: Qos ST: Call Setup");
      // With RTCP disabled no set-up event exists, so the machine stays in the no-call state and
      // later messages of that call find no session to act on. The setting is consulted here at
      // set-up and not for the other subtypes.
      if (!QosConfig::Instance()->IsRTCPEnabled()) {
        log("RTCP is Disabled");
        return nullptr;
      }
      if (length < static_cast<int>(sizeof(qosSetupMsg))) return nullptr;
      qosSetupMsg m;
      memcpy(&m, msg, sizeof m);
      return new RTCPCallSetupMessage(source, m);
    }
    case stCALLTEARDOWN:
      log("Msg: Qos ST: Call Teardown");
      return new RTCPCallTeardownMessage(source);
    case stQOSRTCPPACKET: {
      log("Msg: Qos ST: RTCP Pkt");
      if (length < static_cast<int>(sizeof(qosRTCPPacketMsg))) return nullptr;
      qosRTCPPacketMsg m;
      memcpy(&m, msg, sizeof m);
      return new RTCPPacketMessage(source, m);
    }
    case stQOSRTCPTIMER:
      log("Msg: Qos ST: RTCP Due");
      return new RTCPReportDueMessage(source);
    case stQOSTRACEROUTETIMER: {
      log("Msg: Qos ST: RTCP Traceroute");
      if (length < static_cast<int>(sizeof(qosTimerMessage))) return nullptr;
      qosTimerMessage m;
      memcpy(&m, msg, sizeof m);
      // The timer message's first word carries the call id that is later passed to
      // startTraceroute.
      return new RTCPTracerouteMessage(source, static_cast<long>(m.word1));
    }
    default:
      log("Msg: Qos ST: Unknown");
      return nullptr;
  }
}

// ---- the event source ---------------------------------------------------------

QosMessageEventSource& QosMessageEventSource::Instance() {
  // Local statics are built on first use and destroyed in reverse order, so traceroute exists
  // before the source that is given it and is destroyed after it.
  static QosTraceroute traceroute;
  static QosMessageEventSource source(traceroute);
  return source;
}

void QosMessageEventSource::ResolveSession(RTCPSession& session) {
  // A mismatch is logged and nothing more; HandleMessage goes on to dispatch the event.
  if (!(session == session_)) {
    mQOS_Log(3, "QosMessageEventSource::ResolveSession: invalid RTCP session");
  }
}

void QosMessageEventSource::HandleMessage(RTCPMessage* event) {
  // Null is accepted, so the builder's result can be passed straight in. The event is not deleted
  // here and stays with the caller.
  if (event == nullptr) return;
  ResolveSession(event->Session());
  handle_.HandleEvent(*event);
}

bool QosMessageEventSource::ActivateNewRTCPSession(RTCPSession& other) {
  // A session in use is not replaced: the caller gets false and the current one is untouched.
  // Otherwise the other session's value is assigned into the member.
  if (session_.IsValid()) return false;
  session_ = other;
  return true;
}

void QosMessageEventSource::ResetRTCPSession() {
  // The timer goes first, then the stack and the session, as in a teardown but with no goodbye
  // packet. The new handle drops whatever state the old one was in.
  session_.CancelRTCPDueTimer();
  session_.GetRTCPStack().Reset();
  session_.Reset();
  handle_ = RTCPStateHandle();
}

// ---- the report -------------------------------------------------------------

void UpdateRTCPProfileParameters(RTCPSession& session, const sAPISessionStats& st) {
  mQOS_Log(8, "UpdateRTCPProfileParameters: Updating Profile Parameter SSRC: %lu",
           static_cast<unsigned long>(st.RTPSSrc));
  RTCPStack& stack = session.GetRTCPStack();
  stack.ssrc(st.RTPSSrc);
  const unsigned long ms = st.RTPFrameRate;
  // RTPFrameRate is used as milliseconds per frame. With 160 bytes every 20 ms the inner value is
  // 8000 bytes a second, doubled to 16000. Zero gives a bandwidth of 0 and avoids the division.
  stack.bandwidth(ms != 0 ? 2 * (st.RTPPayloadSize * 1000UL / ms) : 0);
  stack.rtpPayloadType(static_cast<int>(st.RTPPayloadType));
}

void PopulateSenderInfo(RTPSenderInfo& info, const sAPISessionStats& st) {
  info.packetCount = st.NumFramesSent;
  // Derived, not counted: 500 frames of 160 bytes give 80000. The present payload size is applied
  // to all frames sent so far.
  info.octetCount = st.NumFramesSent * st.RTPPayloadSize;
  info.rtpTimestamp = st.RTPTimestamp;
  mQOS_Log(8, "PopulateSenderInfo: octCnt: %lu, pktCnt:%lu, rtpTs:%lu",
           static_cast<unsigned long>(info.octetCount),
           static_cast<unsigned long>(info.packetCount),
           static_cast<unsigned long>(info.rtpTimestamp));
}

void PopulateReceiverInfo(RTPReceiverInfo& info, const sAPISessionStats& st) {
  info.ssrc = st.RTPRemoteSSrc;
  info.firstSequence = st.RTPBaseSeq;
  info.highestSequence = st.RTPHighSeqRec;
  info.octetsReceived = st.RTPOctetsReceived;
  info.packetsReceived = st.RTPFramesReceived;
  // These three stay zero in the block, as SendNextRTCPPacket does not fill them in afterwards
  // either.
  info.cumulativeLost = 0;
  info.fractionLost = 0;
  info.dlsr = 0;
  // The two spare counters carry real data: the first is the media counter, the second the jitter
  // buffer underruns further down.
  info.mediaCounter = st.SpareCount1;
  info.seqFallInstances = st.SeqFallInstances;
  info.seqJumpInstances = st.SeqJumpInstances;
  info.largestSeqFall = st.LargestSeqFall;
  info.largestSeqJump = st.LargestSeqJump;
  info.jitterBufferSize = st.JitterBufferBytes;
  info.jitterBufferDelay = st.JitterBufferMs;
  info.jitterBufferUnderruns = st.SpareCount2;
  // Also the milliseconds per frame, cut to 8 bits: 20 stays 20, while 300 would become 44.
  info.frameSize = static_cast<uint8_t>(st.RTPFrameRate);
  info.mediaEncryption = st.RxCipher;
  mQOS_Log(8, "PopulateReceiverInfo: ssrc: %lu, totOct:%lu, hiSeq:%lu",
           static_cast<unsigned long>(info.ssrc), static_cast<unsigned long>(info.octetsReceived),
           static_cast<unsigned long>(info.highestSequence));
}

// Reads the audio statistics, builds a report from them, transmits it when send is true and arms
// the next report. Without a started audio manager or valid statistics it returns before any of
// that.
void SendNextRTCPPacket(RTCPSession& session, bool send) {
  CAudioManager* mgr = CAudioManager::GetMgrInstance();
  if (mgr == nullptr || !mgr->IsStarted()) {
    mQOS_Log(3, "SendNextRTCPPacket: RTCP Couldn't Locate Audio Manager or is not started");
    return;
  }
  sAPISessionStats st{};
  const unsigned long rc = mgr->GetSessionStatistics(session.AudioSessionId(), &st);
  // Success is one exact code and not zero, so the result has to be compared with the constructed
  // value.
  if (rc != CError::ConstructSuccess(1, 0, 0)) {
    mQOS_Log(3, "SendNextRTCPPacket: RTCP GetSessionStatistics Failed (%#lx)", rc);
    return;
  }
  mQOS_Log(8,
           "SendNextRTCPPacket: \n\tRTPSSrc=%lu\n\tNumFramesSent=%lu\n\tRTPFormat=%lu\n\t"
           "RTPFrameRate=%lu\n\tNumFramesGenerated=%lu\n\tRTPRemoteSSrc=%lu\n\t"
           "RTPFramesReceived=%lu\n\tRTPHighSeqRec=%u\n\tNumFramesDropped=%lu\n\t"
           "RTCReceived=%u\n\tRTPSent=%u\n\tSeqJumpInstances=%lu\n\tSeqFallInstances=%lu\n\t"
           "LargestSeqJump=%lu\n\tLargestSeqFall=%lu",
           static_cast<unsigned long>(st.RTPSSrc), static_cast<unsigned long>(st.NumFramesSent),
           static_cast<unsigned long>(st.RTPFormat), static_cast<unsigned long>(st.RTPFrameRate),
           static_cast<unsigned long>(st.NumFramesGenerated),
           static_cast<unsigned long>(st.RTPRemoteSSrc),
           static_cast<unsigned long>(st.RTPFramesReceived), st.RTPHighSeqRec,
           static_cast<unsigned long>(st.NumFramesDropped), st.RTCReceived, st.RTPSent,
           static_cast<unsigned long>(st.SeqJumpInstances),
           static_cast<unsigned long>(st.SeqFallInstances),
           static_cast<unsigned long>(st.LargestSeqJump),
           static_cast<unsigned long>(st.LargestSeqFall));
  UpdateRTCPProfileParameters(session, st);

  RTPSenderInfo sender;
  RTPSenderInfo* senderPtr = nullptr;
  // The pointer stays null unless frames have gone out and RTPSent is 1, and a null pointer is
  // what tells the stack to leave the sender block out. The receiver block below follows the same
  // pattern.
  if (st.NumFramesSent > 0 && st.RTPSent == 1) {
    PopulateSenderInfo(sender, st);
    senderPtr = &sender;
  }
  RTPReceiverInfo receiver;
  RTPReceiverInfo* receiverPtr = nullptr;
  if (st.RTPFramesReceived != 0 && st.RTCReceived == 1) {
    PopulateReceiverInfo(receiver, st);
    receiver.jitter = session.GetRTPJitter();
    receiver.maxJitter = session.GetMaxRTPJitter();
    // Cleared only after it has been read, so each receiver block carries the largest jitter since
    // the previous one.
    session.ResetMaxRTPJitter();
    receiver.tos = session.GetDSCP();
    receiver.ttl = session.GetTTL();
    receiver.priority8021p = session.Get8021Priority();
    receiver.vlanId = session.Get8021VlanId();
    receiverPtr = &receiver;
  }
  mQOS_Log(8, "SendNextRTCPPacket: Constructing %s and %s",
           senderPtr ? "a sender block" : "no sender block",
           receiverPtr ? "a receiver block" : "no receiver block");

  RTCPStack& stack = session.GetRTCPStack();
  RTCPBuilder builder;
  if (stack.ConstructRTCPPacket(senderPtr, receiverPtr, builder) != 0) {
    mQOS_Log(3, "SendNextRTCPPacket: RTCP Packet construction Failed");
  } else if (send) {
    if (builder.GetPacketSize() == 0) {
      mQOS_Log(3, "SendNextRTCPPacket: Packet was zero length");
    } else {
      // The endpoint's packet goes out before the monitor's is built, because ConstructAppPacket
      // is given the same builder and may change its contents.
      session.SendToEndPoint(builder.GetPacket(), static_cast<int>(builder.GetPacketSize()));
      if (session.IsRTCPMonitoringEnabled()) {
        if (stack.ConstructAppPacket(senderPtr, receiverPtr, builder) != 0) {
          mQOS_Log(3, "SendNextRTCPPacket: Failed to build APP packet");
        } else {
          mQOS_Log(8, "SendNextRTCPPacket: Send Packet to Monitor");
          session.SendToMonitor(builder.GetPacket(), static_cast<int>(builder.GetPacketSize()));
        }
      } else {
        mQOS_Log(8, "SendNextRTCPPacket: Monitor Disabled");
      }
    }
  }
  // Reached whether or not the packet could be built or sent, so one construction failure does not
  // end the periodic reports.
  session.ScheduleRTCPDueTimer();
}

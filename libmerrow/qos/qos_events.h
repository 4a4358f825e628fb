// tQos's events and the two-state RTCP machine: each queue message becomes
// an event object, and the current state runs its action against the one
// RTCP session.
#pragma once

#include <cstdint>

#include "libmerrow/qos/rtcp_session.h"
#include "libmerrow/rtcp/ntp_timestamp.h"
#include "libmerrow/rtcp/qos_messages.h"

class RTCPMessage;
class QosMessageEventSource;

// A state is chosen by type, not by data: the two classes below have no fields, and an event
// reacts to each through the Action overload that takes that type.
class RTCPState {
 public:
  // The next state, or null to stay.
  virtual RTCPState* HandleEvent(RTCPMessage& message) = 0;

 protected:
  // Protected and non-virtual, so a state can't be deleted through an RTCPState pointer; whoever
  // gets one from HandleEvent or GetState does not own it.
  ~RTCPState() = default;
};

class RTCPNoCallState final : public RTCPState {
 public:
  RTCPState* HandleEvent(RTCPMessage& message) override;
};

class RTCPWaitingState final : public RTCPState {
 public:
  RTCPState* HandleEvent(RTCPMessage& message) override;
};

class RTCPStateBuilder {
 public:
  // The argument is a tag whose type picks the overload. RTCPStateHandle passes a temporary that
  // is gone once its initialiser ends, so the pointer returned must not refer to the argument.
  static RTCPState* GetState(const RTCPNoCallState&);
  static RTCPState* GetState(const RTCPWaitingState&);
};

class RTCPStateHandle {
 public:
  void HandleEvent(RTCPMessage& message);
  const RTCPState* Current() const { return state_; }

 private:
  // The machine starts with no call, so the first event is met by the RTCPNoCallState side.
  RTCPState* state_ = RTCPStateBuilder::GetState(RTCPNoCallState());
};

class QosMessageEvent {
 public:
  explicit QosMessageEvent(QosMessageEventSource* source) : source_(source) {}
  static void UnexpectedState();

 protected:
  // Borrowed, not owned: events are short-lived and the source must outlive them.
  QosMessageEventSource* source_;
};

class RTCPMessage : public QosMessageEvent {
 public:
  using QosMessageEvent::QosMessageEvent;
  // Virtual because tQos deletes each event through an RTCPMessage pointer; without it
  // ~RTCPPacketMessage would not run.
  virtual ~RTCPMessage() = default;
  RTCPMessage(const RTCPMessage&) = delete;
  RTCPMessage& operator=(const RTCPMessage&) = delete;
  // There is one overload per state. A subclass overrides the one for the state in which it has
  // work to do, and the version here answers for the other state. Overriding one overload hides
  // the other by name in the subclass, so call Action through an RTCPMessage reference. A new
  // state needs a new overload here.
  virtual RTCPState* Action(RTCPNoCallState&);
  virtual RTCPState* Action(RTCPWaitingState&);
  RTCPSession& Session();
};

class RTCPCallSetupMessage final : public RTCPMessage {
 public:
  RTCPCallSetupMessage(QosMessageEventSource* source, const qosSetupMsg& msg);
  RTCPState* Action(RTCPNoCallState&) override;

 private:
  uint32_t remote_addr_;
  uint16_t remote_port_;
  uint16_t local_port_;
  unsigned long session_id_;
};

class RTCPCallTeardownMessage final : public RTCPMessage {
 public:
  using RTCPMessage::RTCPMessage;
  RTCPState* Action(RTCPWaitingState&) override;
};

class RTCPReportDueMessage final : public RTCPMessage {
 public:
  using RTCPMessage::RTCPMessage;
  RTCPState* Action(RTCPWaitingState&) override;
};

class RTCPTracerouteMessage final : public RTCPMessage {
 public:
  RTCPTracerouteMessage(QosMessageEventSource* source, long callId)
      : RTCPMessage(source), call_id_(callId) {}
  RTCPState* Action(RTCPWaitingState&) override;

 private:
  long call_id_;
};

class RTCPPacketMessage final : public RTCPMessage {
 public:
  RTCPPacketMessage(QosMessageEventSource* source, const qosRTCPPacketMsg& msg);
  ~RTCPPacketMessage() override;
  RTCPState* Action(RTCPWaitingState&) override;

 private:
  unsigned char* packet_;
  uint32_t length_;
  uint32_t addr_;
  uint16_t port_;
  NTPTimeStamp arrival_;
};

// The event returned must come from plain new, since tQos deletes it as soon as HandleMessage
// returns.
class RTCPMessageBuilder {
 public:
  virtual ~RTCPMessageBuilder() = default;
  // A new event for the message of `length` bytes, or null.
  virtual RTCPMessage* NewMessage(const unsigned char* msg, int length,
                                  QosMessageEventSource* source);
};

// Joins the state machine, the session and the traceroute. The constructor is private, so outside
// code gets the object through Instance. Two threads reach it: tQos with events, and the media
// receive path, which takes the session through QosFilterHook.
class QosMessageEventSource {
 public:
  static QosMessageEventSource& Instance();
  RTCPSession& GetRTCPSession() { return session_; }
  void HandleMessage(RTCPMessage* event);
  void ResolveSession(RTCPSession& session);
  bool ActivateNewRTCPSession(RTCPSession& other);
  void ResetRTCPSession();
  const RTCPState* State() const { return handle_.Current(); }
  QosTraceroute& Traceroute() { return traceroute_; }

 private:
  // The session is built from the parameter, not from traceroute_, which is declared after it and
  // is not yet bound at that point. The traceroute must outlive this object, because the session's
  // destructor still calls cancel on it.
  explicit QosMessageEventSource(QosTraceroute& traceroute)
      : session_(traceroute), traceroute_(traceroute) {}
  RTCPStateHandle handle_;
  RTCPSession session_;
  QosTraceroute& traceroute_;
};

struct sAPISessionStats;
// One report: the media statistics into the stack, the compound packet to
// the far end when `send`, with the APP reports to the monitor; then the
// next report is armed.
void SendNextRTCPPacket(RTCPSession& session, bool send);
void UpdateRTCPProfileParameters(RTCPSession& session, const sAPISessionStats& stats);
void PopulateSenderInfo(RTPSenderInfo& info, const sAPISessionStats& stats);
void PopulateReceiverInfo(RTPReceiverInfo& info, const sAPISessionStats& stats);

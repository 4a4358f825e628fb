// The RTCP engine of one session: the receiver statistics of the far-end
// source, the compound report (SR or RR, SDES), the vendor APP packets for
// the monitor, the BYE, and the processing of received reports.
#pragma once

#include <cstdint>

#include "libmerrow/rtcp/app_packet.h"
#include "libmerrow/rtcp/ntp_timestamp.h"
#include "libmerrow/rtcp/rtcp_builder.h"
#include "libmerrow/rtcp/rtcp_iterator.h"

// The session's last traceroute to the far end, as the IP metrics report
// reads it.
class RTCPHopSource {
 public:
  virtual ~RTCPHopSource() = default;
  virtual bool isFinished() const = 0;
  virtual int hopCount() const = 0;
  virtual const unsigned long* ipAddresses() const = 0;
  virtual const unsigned short* delays() const = 0;
  virtual void cancel() = 0;
};

// What the handset sent.
struct RTPSenderInfo {
  uint32_t packetCount = 0;
  uint32_t octetCount = 0;
  uint32_t rtpTimestamp = 0;
};

// What the handset received from the far-end source; the stack writes the
// extended highest sequence, the cumulative lost, the fraction lost and the
// DLSR back.
struct RTPReceiverInfo {
  uint32_t ssrc = 0;
  uint16_t firstSequence = 0;
  uint32_t highestSequence = 0;
  uint32_t octetsReceived = 0;
  uint32_t packetsReceived = 0;
  uint32_t jitter = 0;
  uint32_t maxJitter = 0;
  int32_t cumulativeLost = 0;  // within a signed 24-bit value
  uint32_t fractionLost = 0;
  uint32_t dlsr = 0;
  uint32_t mediaCounter = 0;
  uint32_t seqFallInstances = 0;
  uint32_t seqJumpInstances = 0;
  uint32_t largestSeqFall = 0;
  uint32_t largestSeqJump = 0;
  uint32_t jitterBufferSize = 0;
  uint32_t jitterBufferDelay = 0;
  uint32_t jitterBufferUnderruns = 0;
  uint8_t tos = 0;
  uint8_t ttl = 0;
  uint8_t frameSize = 0;
  uint8_t priority8021p = 255;
  uint16_t vlanId = 0xFFFF;
  uint8_t mediaEncryption = 0;
};

// The cumulative lost within the signed 24 bits of a report block.
int32_t RTCPClampCumulativeLost(int64_t lost);

class RTCPStack {
 public:
  enum { kMaxEntries = 31, kTableSize = 32, kBufferSize = 1024 };
  enum { kNotFound = -93, kInvalidPacket = -94, kNotInitialised = -96, kFailure = -99 };

  struct SenderInfo {
    uint32_t ssrc = 0;
    bool srReceived = false;
    RTCPSenderBlock lastSR;
    NTPTimeStamp srArrival;
    bool statsStarted = false;
    uint16_t firstSequence = 0;
    uint16_t highestSequence = 0;
    uint32_t cycles = 0;
    uint32_t receivedAtLastReport = 0;
    int32_t lostAtLastReport = 0;
    uint32_t receivedInInterval = 0;
    uint32_t lostInInterval = 0;
    void initialise(uint16_t sequence);
  };

  struct ReceiverInfo {
    uint32_t reporterSSRC = 0;
    RTCPReceiverBlock block;
    NTPTimeStamp arrival;
    int32_t roundTripTime = -1;
  };

  explicit RTCPStack(RTCPHopSource& traceroute);
  virtual ~RTCPStack() = default;
  RTCPStack(const RTCPStack&) = delete;
  RTCPStack& operator=(const RTCPStack&) = delete;

  virtual int Reset();
  virtual int ProcessPacket(const char* data, unsigned long size, NTPTimeStamp& arrival);
  // `now` is the time the report is built.
  virtual int ConstructRTCPPacket(RTPSenderInfo* sender, RTPReceiverInfo* receiver,
                                  RTCPBuilder& builder);
  virtual int ConstructAppPacket(RTPSenderInfo* sender, RTPReceiverInfo* receiver,
                                 RTCPBuilder& builder);
  virtual int BuildCompoundPacket(RTPSenderInfo* sender, RTPReceiverInfo* receiver,
                                  RTCPBuilder& builder);
  int AddByePacket(RTCPBuilder& builder, const char* reason);

  void ssrc(unsigned long v) { ssrc_ = static_cast<uint32_t>(v); }
  void bandwidth(unsigned long v) { bandwidth_ = static_cast<uint32_t>(v); }
  void remoteIpAddr(unsigned long v) { remote_addr_ = static_cast<uint32_t>(v); }
  void remoteIpPort(unsigned long v) { remote_port_ = static_cast<uint16_t>(v); }
  void gatekeeper(unsigned long v) { gatekeeper_ = static_cast<uint32_t>(v); }
  void interval(unsigned long v) { interval_ = static_cast<uint32_t>(v); }
  void rtpPayloadType(int v) { payload_type_ = static_cast<uint8_t>(v); }
  void canonicalName(const char* v);
  void tool(const char* v);
  void phone(const char* v);

  unsigned long GetPacketCount() const { return app_count_; }
  unsigned long GetSenderCount() const { return sender_count_; }
  unsigned long GetReceiverCount() const { return receiver_count_; }
  unsigned long GetMemberCount() const { return sender_count_ + receiver_count_; }
  int GetSenderInfo(unsigned long index, SenderInfo& out) const;
  int GetReceiverInfo(unsigned long index, ReceiverInfo& out) const;
  int FindSenderEntry(unsigned long ssrc, unsigned long& index) const;
  int FindReceiverEntryWithSSRC(unsigned long ssrc, unsigned long& index) const;
  int FindReceiverEntryForSSRC(unsigned long ssrc, unsigned long& index) const;
  int CreateNewSenderEntry(unsigned long& index);
  int CreateNewReceiverEntry(unsigned long& index);

  uint32_t ownSSRC() const { return ssrc_; }
  unsigned long interval() const { return interval_; }
  RTPStatsAppPacket& rtpStats() { return stats_app_; }
  IPMetricsAppPacket& ipMetrics() { return ip_app_; }

  // The clock the stack reads; tests replace it.
  void setClock(NTPTimeStamp (*now)()) { now_ = now; }

 private:
  int ProcessSRPacket(RTCPIterator& it, NTPTimeStamp& arrival);
  int ProcessRRPacket(RTCPIterator& it, NTPTimeStamp& arrival);

  SenderInfo senders_[kTableSize];
  ReceiverInfo receivers_[kTableSize];
  unsigned long app_count_ = 0;
  unsigned long sender_count_ = 0;
  unsigned long receiver_count_ = 0;
  unsigned long last_type3_count_ = 0;
  uint32_t ssrc_ = 0;
  uint32_t remote_addr_ = 0;
  uint16_t remote_port_ = 0;
  char cname_[40] = {};
  uint32_t bandwidth_ = 0;
  uint32_t interval_ = 5000;
  char phone_[32] = {};
  char tool_[40] = {};
  int32_t rsvp_status_ = 0;
  uint8_t payload_type_ = 0;
  uint32_t gatekeeper_ = 0;
  unsigned char last_app_data_[24] = {};
  RTPStatsAppPacket stats_app_{3, 10};
  IPMetricsAppPacket ip_app_{3, 10};
  RTCPHopSource& traceroute_;
  char buffer_[kBufferSize] = {};
  NTPTimeStamp (*now_)() = nullptr;
};

// The vendor metric reports sent to the RTCP monitor: APP packets of
// subtype 4 (RTP statistics) and 5 (call server and traceroute), with a
// presence mask of the metrics that follow.
#pragma once

#include <cstdint>

// Name of the vendor APP packets.
inline constexpr char kVendorAppName[5] = "-OX-";
// Hops a subtype-5 report carries.
inline constexpr int kAppMaxHops = 30;

// One metric with its wire width, mask bit and send history. value() makes it Set, unset() turns
// Set into Held after a report, and reset() makes it Empty. pack() needs Set, while
// packIfChanged() also accepts Held within its window.
class QosMetricValue {
 public:
  // Also the index into the table of value masks in app_packet.cpp, so the numbers must stay in
  // step with it.
  enum Type { Bits8 = 0, Bits16 = 1, Bits32 = 2 };
  enum State { Set = 0, Held = 1, Empty = 2 };

  QosMetricValue(Type type = Bits32, int maskBit = -1) : type_(type), mask_bit_(maskBit) {}
  // For array elements, which are default-constructed and get their type and bit afterwards; state
  // and value are not touched.
  void init(Type type, int maskBit) {
    type_ = type;
    mask_bit_ = maskBit;
  }
  void value(unsigned long v);
  unsigned long value() const { return state_ == Empty ? 0 : value_; }
  int maskBit() const { return mask_bit_; }
  // With a window of 3, true for counts 0, 1 and 2; a window of 0 or less is never met.
  bool recentlyChanged(int window) const { return state_ != Empty && reports_ < window; }
  void unset() {
    if (state_ == Set) state_ = Held;
  }
  // Leaves value_ as it is: value() reads 0 while Empty, and the next set overwrites it.
  void reset() {
    state_ = Empty;
    reports_ = 0;
  }
  int state() const { return state_; }
  int pack(char* buffer, int room);
  int packIfChanged(char* buffer, int room, int window);
  int packValue(char* buffer, int room);

 private:
  uint32_t value_ = 0;
  int state_ = Empty;
  // Successful packs since the value last changed.
  int reports_ = 0;
  Type type_;
  // Counted from the most significant end of the mask; -1 for a value that has no presence bit.
  int mask_bit_;
};

// These write big-endian and return the bytes written, or -1 with the buffer untouched when room
// is short.
int packData(char* buffer, int room, unsigned char v);
int packData(char* buffer, int room, unsigned short v);
int packData(char* buffer, int room, unsigned long v);

class AppPacket {
 public:
  virtual ~AppPacket() = default;
  // Writes the report; the bytes written, 0 for nothing to send, -1 when it
  // does not fit.
  virtual int pack(char* buffer, int room) = 0;
};

// Appends fields to a buffer it does not own, which must outlive it. Construct it, pack the
// metrics in mask-bit order, then call finishPacking; until that succeeds the length and mask
// fields hold zero.
class AppPacketPacker {
 public:
  AppPacketPacker(char* buffer, int room, unsigned char subtype, unsigned long ssrc,
                  unsigned long csrc);
  bool pack(QosMetricValue& metric, int window);
  bool pack(unsigned long v);
  bool pack(unsigned short v);
  bool pack(unsigned char v);
  bool pack(const char* text);
  bool packData(const char* data, int length);
  bool finishPacking();
  int bytesWritten() const { return static_cast<int>(position_ - start_); }

 private:
  char* position_;
  char* start_;
  int room_;
  // Stays null if the buffer is full before this field; finishPacking later writes the length
  // through it.
  char* length_field_ = nullptr;
  char* mask_field_ = nullptr;
  uint32_t mask_ = 0;
};

class RTPStatsAppPacket : public AppPacket {
 public:
  // The order fixes the mask bits, the wire order and the index into the type table, and pack()
  // loops over ranges of it, so an entry cannot be moved or inserted alone.
  enum Metric {
    kReceivedPackets, kReceivedOctets, kRoundTripTime, kJitterBufferDelay, kLargestJump,
    kLargestFall, kRsvpStatus, kMaximumJitter, kUnderruns, kOverruns, kJumpInstances,
    kFallInstances, kEchoTail, kRemoteAddr, kRemotePort, kPayloadType, kFrameSize, kTTL, kDSCP,
    kEthernet8021D, kMediaEncryption, kSilenceSuppression, kMetricCount
  };

  RTPStatsAppPacket(int changeWindow, int fullReportPeriod);
  int pack(char* buffer, int room) override;
  void reset();
  void ssrc(unsigned long v) { ssrc_.value(v); }
  void csrc(unsigned long v) { csrc_.value(v); }

  void receivedRTPPackets(unsigned long v) { m_[kReceivedPackets].value(v); }
  void receivedRTPOctets(unsigned long v) { m_[kReceivedOctets].value(v); }
  void roundTripTime(unsigned short v) { m_[kRoundTripTime].value(v); }
  void jitterBufferDelay(unsigned short v) { m_[kJitterBufferDelay].value(v); }
  void largestSequenceJump(unsigned char v) { m_[kLargestJump].value(v); }
  void largestSequenceFall(unsigned char v) { m_[kLargestFall].value(v); }
  void rsvpReceiverStatus(unsigned char v) { m_[kRsvpStatus].value(v); }
  void maximumJitter(unsigned long v) { m_[kMaximumJitter].value(v); }
  void jitterBufferUnderruns(unsigned char v) { m_[kUnderruns].value(v); }
  void jitterBufferOverruns(unsigned char v) { m_[kOverruns].value(v); }
  void sequenceJumpInstances(unsigned long v) { m_[kJumpInstances].value(v); }
  void sequenceFallInstances(unsigned long v) { m_[kFallInstances].value(v); }
  void echoTailLength(unsigned char v) { m_[kEchoTail].value(v); }
  // Sets both, since they are announced by one mask bit and packed as a pair.
  void remoteIpAddr(unsigned long addr, unsigned short port) {
    m_[kRemoteAddr].value(addr);
    m_[kRemotePort].value(port);
  }
  void rtpPayloadType(unsigned char v) { m_[kPayloadType].value(v); }
  void frameSize(unsigned char v) { m_[kFrameSize].value(v); }
  void timeToLive(unsigned char v) { m_[kTTL].value(v); }
  void dscp(unsigned char v) { m_[kDSCP].value(v); }
  void ethernet8021D(unsigned short v) { m_[kEthernet8021D].value(v); }
  void mediaEncryption(unsigned char v) { m_[kMediaEncryption].value(v); }
  void silenceSuppression(unsigned char v) { m_[kSilenceSuppression].value(v); }

  int reportCount() const { return report_count_; }

 private:
  int report_count_ = 0;
  // How many reports repeat a value after it changes.
  int change_window_;
  int full_period_;
  // Has no mask bit: it is read with value() for the packet's fixed part, is 0 until set, and
  // survives reset().
  QosMetricValue ssrc_{QosMetricValue::Bits32, -1};
  QosMetricValue csrc_{QosMetricValue::Bits32, -1};
  QosMetricValue m_[kMetricCount];
};

class IPMetricsAppPacket : public AppPacket {
 public:
  IPMetricsAppPacket(int changeWindow, int fullReportPeriod);
  int pack(char* buffer, int room) override;
  void reset();
  void ssrc(unsigned long v) { ssrc_.value(v); }
  void csrc(unsigned long v) { csrc_.value(v); }
  void gatekeeperIpAddr(unsigned long v) { gatekeeper_.value(v); }
  // More than 30 hops are cut to 30.
  void tracerouteData(unsigned char count, const unsigned long* addrs,
                      const unsigned short* rtts);

 private:
  int change_window_;
  int full_period_;
  QosMetricValue ssrc_{QosMetricValue::Bits32, -1};
  QosMetricValue csrc_{QosMetricValue::Bits32, -1};
  QosMetricValue gatekeeper_{QosMetricValue::Bits32, 0};
  QosMetricValue hop_count_{QosMetricValue::Bits8, 1};
  // Filled from index 0; addresses and round-trip times alternate on the wire under mask bit 2.
  QosMetricValue hop_addrs_[kAppMaxHops];
  QosMetricValue hop_rtts_[kAppMaxHops];
};

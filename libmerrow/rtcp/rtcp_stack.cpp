/*
 * Keeps the reception state of an RTCP session and turns it into outgoing reports. ProcessPacket
 * files received sender reports in senders_ and report blocks in receivers_. ConstructRTCPPacket
 * later reads the sender entries for its loss and delay figures, starts the builder and lets
 * BuildCompoundPacket write the SR or RR and the SDES; ConstructAppPacket and AddByePacket append
 * to that same builder. ConstructAppPacket also reads the round trip time found in receivers_. The
 * SSRC, CNAME and bandwidth have to be set before a report can be built.
 */
#include "libmerrow/rtcp/rtcp_stack.h"

#include <cstring>

#include "libmerrow/h323/transport/hal_quality.h"
#include "libmerrow/rtcp/qos_log.h"

namespace {

// The limits of a signed 24-bit number, the width of the cumulative lost field in a report block.
constexpr int32_t kLostMax = 0x7FFFFF;
constexpr int32_t kLostMin = -0x800000;

NTPTimeStamp SystemNow() {
  NTPTimeStamp t;
  t.SetCurrentTime();
  return t;
}

// A null source counts as empty text. strncpy writes no terminator when the source fills the
// buffer, so the last byte is set by hand and longer text is cut to size - 1 characters.
void CopyText(char* dst, size_t size, const char* src) {
  strncpy(dst, src ? src : "", size);
  dst[size - 1] = '\0';
}

}  // namespace

// A loss of 9000000 becomes 8388607. Negative values are legal, because duplicates can make more
// packets arrive than were expected.
int32_t RTCPClampCumulativeLost(int64_t lost) {
  if (lost > kLostMax) return kLostMax;
  if (lost < kLostMin) return kLostMin;
  return static_cast<int32_t>(lost);
}

// Starts the loss statistics at the first sequence number of the source. It leaves srReceived and
// lastSR alone, since a sender report may have arrived before the first own report is built.
void RTCPStack::SenderInfo::initialise(uint16_t sequence) {
  statsStarted = true;
  firstSequence = highestSequence = sequence;
  cycles = 0;
  receivedAtLastReport = 0;
  lostAtLastReport = 0;
  receivedInInterval = 0;
  lostInInterval = 0;
}

RTCPStack::RTCPStack(RTCPHopSource& traceroute) : traceroute_(traceroute), now_(SystemNow) {
  Reset();
}

// Empties the tables by zeroing their counts; the old entries stay in memory until they are
// reused. The SSRC, CNAME and bandwidth are cleared too and must be set again. The remote address,
// remote port and gatekeeper keep their values.
int RTCPStack::Reset() {
  app_count_ = sender_count_ = receiver_count_ = last_type3_count_ = 0;
  ssrc_ = bandwidth_ = 0;
  payload_type_ = 0;
  rsvp_status_ = 0;
  cname_[0] = phone_[0] = tool_[0] = '\0';
  interval_ = 5000;
  memset(last_app_data_, 0, sizeof last_app_data_);
  stats_app_.reset();
  ip_app_.reset();
  return 0;
}

void RTCPStack::canonicalName(const char* v) { CopyText(cname_, sizeof cname_, v); }
void RTCPStack::tool(const char* v) { CopyText(tool_, sizeof tool_, v); }
void RTCPStack::phone(const char* v) { CopyText(phone_, sizeof phone_, v); }

int RTCPStack::GetSenderInfo(unsigned long index, SenderInfo& out) const {
  if (index >= sender_count_) {
    mQOS_Log(8, "RTCPStack::GetSenderInfo: RTCP Sender Entry Not Found");
    return kNotFound;
  }
  out = senders_[index];
  return 0;
}

int RTCPStack::GetReceiverInfo(unsigned long index, ReceiverInfo& out) const {
  if (index >= receiver_count_) {
    mQOS_Log(8, "RTCPStack::GetReceiverInfo: RTCP Receiver Entry Not Found");
    return kNotFound;
  }
  out = receivers_[index];
  return 0;
}

int RTCPStack::FindSenderEntry(unsigned long ssrc, unsigned long& index) const {
  for (unsigned long i = 0; i < sender_count_; ++i)
    if (senders_[i].ssrc == ssrc) {
      index = i;
      return 0;
    }
  return kNotFound;
}

// Searches by who sent the report. ProcessRRPacket uses this to keep one entry per reporter.
int RTCPStack::FindReceiverEntryWithSSRC(unsigned long ssrc, unsigned long& index) const {
  for (unsigned long i = 0; i < receiver_count_; ++i)
    if (receivers_[i].reporterSSRC == ssrc) {
      index = i;
      return 0;
    }
  return kNotFound;
}

// Searches by whom the report is about. With the own SSRC it finds a peer's view of this session's
// stream, and so the round trip time.
int RTCPStack::FindReceiverEntryForSSRC(unsigned long ssrc, unsigned long& index) const {
  for (unsigned long i = 0; i < receiver_count_; ++i)
    if (receivers_[i].block.ssrc == ssrc) {
      index = i;
      return 0;
    }
  return kNotFound;
}

// Clears only the two flags that tell whether the rest of the entry is valid; the caller must set
// the SSRC. A full table gives kNotFound, and no entry is ever evicted to make room.
int RTCPStack::CreateNewSenderEntry(unsigned long& index) {
  if (sender_count_ >= kMaxEntries) return kNotFound;
  index = sender_count_++;
  senders_[index].srReceived = false;
  senders_[index].statsStarted = false;
  return 0;
}

// Clears nothing, because ProcessRRPacket overwrites every field of the entry straight after.
int RTCPStack::CreateNewReceiverEntry(unsigned long& index) {
  if (receiver_count_ >= kMaxEntries) return kNotFound;
  index = receiver_count_++;
  return 0;
}

// Walks the packets of one compound datagram. A datagram that does not parse changes nothing.
// Results of the single packets are not passed on, so one that fails does not stop the walk and
// the call still returns 0.
int RTCPStack::ProcessPacket(const char* data, unsigned long size, NTPTimeStamp& arrival) {
  RTCPIterator it;
  if (it.Parse(data, size, false) != 0) {
    mQOS_Log(3, "RTCPStack::ProcessPacket: Invalid RTCP Packet Received, ignoring");
    return kInvalidPacket;
  }
  int r = 0;
  while (r == 0) {
    if (it.Type() == kRTCP_SR) {
      // An SR can carry report blocks behind its sender part, so it goes through both handlers.
      ProcessSRPacket(it, arrival);
      ProcessRRPacket(it, arrival);
    } else if (it.Type() == kRTCP_RR) {
      ProcessRRPacket(it, arrival);
    }
    r = it.NextPacket();
  }
  return 0;
}

int RTCPStack::ProcessSRPacket(RTCPIterator& it, NTPTimeStamp& arrival) {
  unsigned long ssrc = 0;
  RTCPSenderBlock sr;
  if (it.GetSenderReport(ssrc, sr) != 0) {
    mQOS_Log(3, "RTCPStack::ProcessSRPacket: RTCP Failed to extract Sender Report Info");
    return kFailure;
  }
  unsigned long i = 0;
  if (FindSenderEntry(ssrc, i) != 0) {
    mQOS_Log(8, "RTCPStack::ProcessSRPacket: New Sender Entry");
    if (CreateNewSenderEntry(i) != 0) {
      mQOS_Log(3, "RTCPStack::ProcessSRPacket: RTCP Failed to create new Sender Entry");
      return kNotFound;
    }
  }
  // The report's NTP time later becomes the LSR sent back to this sender, and the arrival time is
  // the start of the DLSR. Both are overwritten together, so they always describe the same report.
  SenderInfo& e = senders_[i];
  e.srReceived = true;
  e.ssrc = static_cast<uint32_t>(ssrc);
  e.lastSR = sr;
  e.srArrival = arrival;
  return 0;
}

// Reads blocks until the iterator signals the end. Entries are keyed by the reporter, so a later
// block from the same reporter replaces the earlier one.
int RTCPStack::ProcessRRPacket(RTCPIterator& it, NTPTimeStamp& arrival) {
  for (;;) {
    unsigned long reporter = 0;
    RTCPReceiverBlock block;
    const int r = it.GetNextReceiverReport(reporter, block);
    if (r == RTCPIterator::RTCP_ITERATOR_EOF) return 0;
    if (r != 0) return kFailure;
    unsigned long i = 0;
    if (FindReceiverEntryWithSSRC(reporter, i) != 0) {
      mQOS_Log(8, "RTCPStack::ProcessRRPacket: New Receiver Entry");
      if (CreateNewReceiverEntry(i) != 0) {
        mQOS_Log(3, "RTCPStack::ProcessRRPacket: RTCP Failed to create new Receiver Entry");
        return kNotFound;
      }
    }
    ReceiverInfo& e = receivers_[i];
    e.reporterSSRC = static_cast<uint32_t>(reporter);
    e.block = block;
    e.arrival = arrival;
    // A reporter that has seen no sender report yet has no LSR or DLSR to give, so no round trip
    // can be computed; -1 marks it as unknown.
    if (block.lsr == 0 || block.dlsr == 0) {
      e.roundTripTime = -1;
      continue;
    }
    // Modulo 2^32: the middle bits wrap every 65536 s, and a round trip
    // across the wrap is still the difference.
    const auto elapsed = static_cast<int32_t>(arrival.Middle() - block.lsr - block.dlsr);
    // A negative result, as clock rounding can give on a very short path, counts as 0 and not as a
    // huge unsigned delay.
    const uint32_t units = elapsed > 0 ? static_cast<uint32_t>(elapsed) : 0;
    // The units are 1/65536 s: 6554 units give 6554000 / 65536 = 100 ms. The product needs 64
    // bits, since it passes 32 bits from about 65 s on.
    e.roundTripTime = static_cast<int32_t>(static_cast<uint64_t>(units) * 1000u / 65536u);
    mHAL_api_setNetworkDelay(e.roundTripTime);
    mQOS_Log(8, "RTCPStack::ProcessRRPacket: RTT for SSRC: %lu is %d ms", reporter,
             e.roundTripTime);
  }
}

// Updates the loss figures in place in the receiver structure, then builds the report. Each call
// with a receiver closes a reporting interval, so call it once per report sent. Either pointer may
// be null.
int RTCPStack::ConstructRTCPPacket(RTPSenderInfo* sender, RTPReceiverInfo* receiver,
                                   RTCPBuilder& builder) {
  mQOS_Log(8, "RTCPStack::ConstructRTCPPacket: Populating Delay and Fraction Lost fields ...");
  // Every report is built over the same buffer_, so finish with one before constructing the next.
  if (builder.Create(buffer_, sizeof buffer_, false) != 0) {
    mQOS_Log(3, "RTCPStack::ConstructRTCPPacket: Failed to create RTCPBuilder Object");
    return kFailure;
  }
  if (receiver != nullptr) {
    unsigned long i = 0;
    // The entry may exist already from a received sender report. Otherwise it is created here,
    // with srReceived still false.
    bool have = FindSenderEntry(receiver->ssrc, i) == 0;
    if (!have && CreateNewSenderEntry(i) == 0) {
      senders_[i].ssrc = receiver->ssrc;
      have = true;
    }
    if (!have) {
      receiver->fractionLost = 0;
      receiver->dlsr = 0;
      mQOS_Log(3, "RTCPStack::ConstructRTCPPacket: Could Not Create New Sender Entry");
    } else {
      SenderInfo& e = senders_[i];
      if (!e.statsStarted) {
        mQOS_Log(8, "RTCPStack::ConstructRTCPPacket: Initialising SR Stats");
        e.initialise(receiver->firstSequence);
      }
      const uint16_t high = static_cast<uint16_t>(receiver->highestSequence);
      // A large drop of the 16-bit number is a wrap, a small one is reordering. From 65530 to 5
      // the drop is 65525, so cycles goes from 0 to 1 and the extended number is 5 + 65536 =
      // 65541.
      if (high < e.highestSequence && e.highestSequence - high > 32000) ++e.cycles;
      e.highestSequence = high;
      receiver->highestSequence = high + e.cycles * 65536u;
      // Both ends count: first 100 and highest 299 make 200 expected packets. With 175 received,
      // 25 are lost.
      const int64_t expected =
          static_cast<int64_t>(receiver->highestSequence) - e.firstSequence + 1;
      receiver->cumulativeLost = RTCPClampCumulativeLost(expected - receiver->packetsReceived);
      const int64_t rxInterval =
          static_cast<int64_t>(receiver->packetsReceived) - e.receivedAtLastReport;
      // Received plus lost at the last report is what was expected then. With 95 received and 5
      // lost then, and 200 expected now, the interval expected 100; 175 - 95 = 80 arrived, so 20
      // were lost. Duplicates can make this negative, which counts as 0.
      const int64_t expInterval =
          expected - (static_cast<int64_t>(e.receivedAtLastReport) + e.lostAtLastReport);
      const int64_t lostInterval = expInterval - rxInterval > 0 ? expInterval - rxInterval : 0;
      e.receivedInInterval = static_cast<uint32_t>(rxInterval);
      e.lostInInterval = static_cast<uint32_t>(lostInterval);
      // Only now may the totals move on, since the interval figures above are differences against
      // the old ones.
      e.receivedAtLastReport = receiver->packetsReceived;
      e.lostAtLastReport = receiver->cumulativeLost;
      // The fraction is in 1/256: 20 lost of 100 gives 5120 / 100 = 51. A total loss would give
      // 256, which does not fit the 8-bit field, hence the cap at 255. The test on expInterval
      // also keeps the division from a zero divisor.
      receiver->fractionLost =
          (lostInterval > 0 && expInterval > 0)
              ? static_cast<uint32_t>(lostInterval * 256 / expInterval > 255
                                          ? 255
                                          : lostInterval * 256 / expInterval)
              : 0;
      mHAL_api_setPacketLoss(static_cast<int>(receiver->fractionLost));
      mHAL_api_setJitterDelay(static_cast<int>(receiver->jitterBufferDelay));
      receiver->dlsr = 0;
      if (e.srReceived) {
        mQOS_Log(8, "RTCPStack::ConstructRTCPPacket: Sender Report is valid");
        // The time since the last sender report came in, in units of 1/65536 s. It stays 0 if none
        // was received.
        receiver->dlsr = (now_() - e.srArrival).Middle();
      } else {
        mQOS_Log(8, "RTCPStack::ConstructRTCPPacket: Sender Report is NOT valid");
      }
    }
  }
  const int r = BuildCompoundPacket(sender, receiver, builder);
  if (r != 0) {
    mQOS_Log(3, "RTCPStack::ConstructRTCPPacket: RTCP_ERROR");
    return r;
  }
  mQOS_Log(8, "RTCPStack::ConstructRTCPPacket: RTCP_SUCCESS");
  return 0;
}

// Writes the report and the SDES into a builder that has already been created. It refuses with
// kNotInitialised, before adding anything, while the SSRC, CNAME or bandwidth is unset.
int RTCPStack::BuildCompoundPacket(RTPSenderInfo* sender, RTPReceiverInfo* receiver,
                                   RTCPBuilder& builder) {
  if (ssrc_ == 0 || cname_[0] == '\0' || bandwidth_ == 0) {
    mQOS_Log(8,
             "RTCPStack::BuildCompoundPacket: \n\t_pspSSRC: %lu\n\t_pspCNAME: %s\n\t_pspBandwidth: "
             "%lu\n\t_pspPhone: %s\n\t_pspTool: %s\n\t_pspRSVPStatus: %d\n",
             static_cast<unsigned long>(ssrc_), cname_, static_cast<unsigned long>(bandwidth_),
             phone_, tool_, rsvp_status_);
    mQOS_Log(3, "RTCPStack::BuildCompoundPacket: RTCP_NOT_INITIALISED");
    return kNotInitialised;
  }
  RTCPReceiverBlock block;
  unsigned long blocks = 0;
  if (receiver != nullptr) {
    blocks = 1;
    block.ssrc = receiver->ssrc;
    // Keeps the low 24 bits of the two's complement value: -3 becomes 0xFFFFFD.
    block.cumulativeLost = static_cast<uint32_t>(receiver->cumulativeLost) & 0xFFFFFF;
    block.fractionLost = static_cast<uint8_t>(receiver->fractionLost);
    block.highestSequence = receiver->highestSequence;
    block.jitter = receiver->jitter;
    block.dlsr = receiver->dlsr;
    unsigned long i = 0;
    if (FindSenderEntry(receiver->ssrc, i) == 0) {
      if (senders_[i].srReceived) {
        // The middle 32 bits of the sender's own NTP time, which the sender subtracts from its
        // clock to find the round trip.
        block.lsr = NTPTimeStamp(senders_[i].lastSR.ntpSeconds, senders_[i].lastSR.ntpFraction).Middle();
      }
    } else {
      mQOS_Log(8,
               "RTCPStack::BuildCompoundPacket: No Sender Entry Found, Setting LSR to zero in RR "
               "for SSRC:%lu",
               static_cast<unsigned long>(receiver->ssrc));
    }
  }
  // Having sent media decides the type: an SR with sender info, or else an RR. Both carry the same
  // zero or one report block.
  if (sender != nullptr) {
    const NTPTimeStamp now = now_();
    mQOS_Log(8, "RTCPStack::BuildCompoundPacket: Constructing Sender Report Packet");
    builder.AddSenderReport(ssrc_, sender->packetCount, sender->octetCount, now,
                            sender->rtpTimestamp, blocks, &block, 0, nullptr);
  } else {
    mQOS_Log(8, "RTCPStack::BuildCompoundPacket: Constructing Receiver Report Packet");
    builder.AddReceiverReport(ssrc_, blocks, &block, 0, nullptr);
  }
  RTCPSDESItem items[3];
  unsigned long n = 0;
  const struct {
    uint8_t type;
    const char* text;
  } kinds[] = {{kSDES_CNAME, cname_}, {kSDES_PHONE, phone_}, {kSDES_TOOL, tool_}};
  // Empty texts are left out. The CNAME was checked above, so at least one item remains. The
  // lengths fit a byte, as the text buffers hold 40 characters at most.
  for (const auto& k : kinds) {
    if (k.text[0] == '\0') continue;
    items[n].type = k.type;
    items[n].length = static_cast<uint8_t>(strlen(k.text));
    items[n].text = k.text;
    ++n;
  }
  mQOS_Log(8, "RTCPStack::BuildCompoundPacket: Adding SDES Packet");
  builder.AddSDESPacket(ssrc_, n, items);
  mQOS_Log(8, "RTCPStack::BuildCompoundPacket: RTCP_SUCCESS");
  return 0;
}

// Adds three APP packets: a compact one whose size depends on its subtype, then the stream
// statistics and the IP metrics. Without a receiver the packet and octet counts are sent as 0.
int RTCPStack::ConstructAppPacket(RTPSenderInfo*, RTPReceiverInfo* receiver, RTCPBuilder& builder) {
  // RTCP uses the port after the RTP port.
  const uint16_t rtcpPort = static_cast<uint16_t>(remote_port_ + 1);
  const uint8_t rsvp = static_cast<uint8_t>(rsvp_status_);
  int32_t rtt = -1;
  unsigned long ri = 0;
  if (FindReceiverEntryForSSRC(ssrc_, ri) == 0) rtt = receivers_[ri].roundTripTime;
  uint32_t csrc = 0;
  uint32_t packets = 0;
  uint32_t octets = 0;
  if (receiver != nullptr) {
    csrc = receiver->ssrc;
    packets = receiver->packetsReceived;
    octets = receiver->octetsReceived;
    stats_app_.sequenceJumpInstances(receiver->seqJumpInstances);
    stats_app_.sequenceFallInstances(receiver->seqFallInstances);
    // The report field is one byte, so larger jumps are held at 255 and do not wrap to a small
    // number.
    stats_app_.largestSequenceJump(
        static_cast<unsigned char>(receiver->largestSeqJump > 255 ? 255 : receiver->largestSeqJump));
    stats_app_.largestSequenceFall(
        static_cast<unsigned char>(receiver->largestSeqFall > 255 ? 255 : receiver->largestSeqFall));
    stats_app_.jitterBufferUnderruns(static_cast<unsigned char>(receiver->jitterBufferUnderruns));
    stats_app_.maximumJitter(receiver->maxJitter);
    stats_app_.dscp(static_cast<unsigned char>(receiver->tos / 4));
    stats_app_.timeToLive(receiver->ttl);
    stats_app_.frameSize(receiver->frameSize);
    // 255 and 0xFFFF are the defaults for no 802.1Q tag. Otherwise the priority goes above the 13
    // low bits: priority 5 with VLAN 100 gives 5 * 8192 + 100 = 41060.
    if (receiver->priority8021p != 255 && receiver->vlanId != 0xFFFF) {
      stats_app_.ethernet8021D(
          static_cast<unsigned short>(receiver->priority8021p * 8192u + receiver->vlanId));
    }
    stats_app_.mediaEncryption(receiver->mediaEncryption);
    stats_app_.jitterBufferDelay(static_cast<unsigned short>(receiver->jitterBufferDelay));
  }
  stats_app_.ssrc(ssrc_);
  ip_app_.ssrc(ssrc_);
  if (csrc != 0) {
    stats_app_.csrc(csrc);
    ip_app_.csrc(csrc);
  }
  stats_app_.remoteIpAddr(remote_addr_, rtcpPort);
  stats_app_.receivedRTPPackets(packets);
  stats_app_.receivedRTPOctets(octets);
  if (rtt != -1) stats_app_.roundTripTime(static_cast<unsigned short>(rtt));
  stats_app_.rsvpReceiverStatus(rsvp);
  stats_app_.rtpPayloadType(payload_type_);
  ip_app_.gatekeeperIpAddr(gatekeeper_);
  // A finished traceroute is reported once. The hops are handed over before cancel, and their
  // number is held to kAppMaxHops.
  if (traceroute_.isFinished()) {
    const int hops = traceroute_.hopCount();
    ip_app_.tracerouteData(static_cast<unsigned char>(hops > kAppMaxHops ? kAppMaxHops : hops),
                           traceroute_.ipAddresses(), traceroute_.delays());
    traceroute_.cancel();
  }

  // The fields are ordered so that the shorter subtypes are prefixes: 8 bytes hold the counts, 12
  // add the round trip time, and 24 add the addresses, port, payload type and RSVP status.
  unsigned char data[24];
  RTCPPut32(data, packets);
  RTCPPut32(data + 4, octets);
  RTCPPut32(data + 8, static_cast<uint32_t>(rtt));
  RTCPPut32(data + 12, gatekeeper_);
  RTCPPut32(data + 16, remote_addr_);
  RTCPPut16(data + 20, rtcpPort);
  data[22] = payload_type_;
  data[23] = rsvp;
  mQOS_Log(8,
           "RTCPStack::ConstructAppPacket: Adding Orvex App Packet, packetCount: %lu, "
           "lastSentType3Count:%lu",
           app_count_, last_type3_count_);
  unsigned long subtype;
  // The full form goes out first, again when the payload type or RSVP status changes, and at the
  // latest on every tenth packet: after one at count 0, counts 1 to 9 can be short and count 10
  // gives 10 - 0 > 9.
  if (app_count_ == 0 || app_count_ - last_type3_count_ > 9 || data[22] != last_app_data_[22] ||
      data[23] != last_app_data_[23]) {
    subtype = 3;
    last_type3_count_ = app_count_;
  } else {
    subtype = rtt != -1 ? 2 : 1;
  }
  const unsigned long bytes = subtype == 3 ? 24 : subtype == 2 ? 12 : 8;
  unsigned long words[6];
  for (int i = 0; i < 6; ++i) words[i] = RTCPGet32(data + 4 * i);
  builder.AddAppPacket(ssrc_, subtype, kVendorAppName, words, bytes);
  if (builder.AddNewAppPacket(stats_app_) != 0) {
    mQOS_Log(3, "RTCPStack::ConstructAppPacket: Couldn't add APP packet (subtype 4) to compound packet");
    return kFailure;
  }
  if (builder.AddNewAppPacket(ip_app_) != 0) {
    mQOS_Log(3, "RTCPStack::ConstructAppPacket: Couldn't add APP packet (subtype 5) to compound packet");
    return kFailure;
  }
  // The next call compares its payload type and RSVP status with these bytes, so they are kept
  // only once all three packets were added.
  memcpy(last_app_data_, data, sizeof data);
  ++app_count_;
  return 0;
}

int RTCPStack::AddByePacket(RTCPBuilder& builder, const char* reason) {
  // The builder takes a pointer to unsigned long, while ssrc_ is a uint32_t, so a copy of the
  // right type is needed.
  const unsigned long ssrc = ssrc_;
  return builder.AddByePacket(1, &ssrc, reason) == 0 ? 0 : kFailure;
}

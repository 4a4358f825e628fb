/*
 * Turns stored call metrics into RTCP APP packets: big-endian fields behind a 32-bit presence
 * mask. Setters fill QosMetricValue objects, which remember whether a value came in since the last
 * report and how often it was packed since it changed. A report's pack lays an AppPacketPacker
 * over the caller's buffer, offers it the metrics in mask-bit order, marks them held, and lets
 * finishPacking fill in the length and mask. The first field that does not fit stops the packing
 * and makes the result -1.
 */
#include "libmerrow/rtcp/app_packet.h"

#include <cstring>

#include "libmerrow/rtcp/qos_log.h"

namespace {

constexpr uint32_t kValueMask[] = {0xFFu, 0xFFFFu, 0xFFFFFFFFu};
constexpr uint8_t kAppType = 204;

}  // namespace

void QosMetricValue::value(unsigned long v) {
  // Masking comes before the comparison, so 0x1FF in a Bits8 metric becomes 0xFF and counts as
  // unchanged if 0xFF was stored.
  const uint32_t masked = static_cast<uint32_t>(v) & kValueMask[type_];
  // A new value, or the first after reset, restarts the count; setting the same value again keeps
  // it, so steady values drop out of windowed reports.
  if (state_ == Empty || masked != value_) reports_ = 0;
  state_ = Set;
  value_ = masked;
}

int QosMetricValue::pack(char* buffer, int room) {
  return state_ == Set ? packValue(buffer, room) : 0;
}

int QosMetricValue::packIfChanged(char* buffer, int room, int window) {
  return recentlyChanged(window) ? packValue(buffer, room) : 0;
}

int QosMetricValue::packValue(char* buffer, int room) {
  int n;
  switch (type_) {
    case Bits8: n = packData(buffer, room, static_cast<unsigned char>(value_)); break;
    case Bits16: n = packData(buffer, room, static_cast<unsigned short>(value_)); break;
    case Bits32: n = packData(buffer, room, static_cast<unsigned long>(value_)); break;
    default:
      mQOS_Log(3, "QosMetricValue::packValue: unknown Type");
      return -1;
  }
  // Counts successful writes only. recentlyChanged compares this with the window, so a window of 3
  // sends a changed value three times.
  if (n > 0) ++reports_;
  return n;
}

int packData(char* buffer, int room, unsigned char v) {
  if (room < 1) return -1;
  buffer[0] = static_cast<char>(v);
  return 1;
}

int packData(char* buffer, int room, unsigned short v) {
  if (room < 2) return -1;
  buffer[0] = static_cast<char>(v >> 8);
  buffer[1] = static_cast<char>(v);
  return 2;
}

// Writes the low 32 bits whatever the width of unsigned long: 0x01020304 becomes 01 02 03 04.
int packData(char* buffer, int room, unsigned long v) {
  if (room < 4) return -1;
  for (int i = 0; i < 4; ++i) buffer[i] = static_cast<char>(v >> (24 - 8 * i));
  return 4;
}

// Writes the 20 fixed bytes: header, ssrc, name, csrc and a zero mask. Single results go unchecked
// because once one write lacks room the mask write fails too, and the null mask_field_ makes
// finishPacking return false.
AppPacketPacker::AppPacketPacker(char* buffer, int room, unsigned char subtype,
                                 unsigned long ssrc, unsigned long csrc)
    : position_(buffer), start_(buffer), room_(room < 0 ? 0 : room) {
  pack(static_cast<unsigned char>(0x80 + subtype));
  pack(static_cast<unsigned char>(kAppType));
  if (room_ > 0) length_field_ = position_;
  pack(static_cast<unsigned short>(0));
  pack(ssrc);
  pack(kVendorAppName);
  pack(csrc);
  if (room_ > 0) mask_field_ = position_;
  if (!pack(0ul)) mask_field_ = nullptr;
  mask_ = 0;
}

// A window of 0 or less takes a value only if it was set since the last unset; a positive one also
// takes held values still inside the window. A metric left out returns true and its mask bit stays
// clear.
bool AppPacketPacker::pack(QosMetricValue& metric, int window) {
  const int n = window <= 0 ? metric.pack(position_, room_)
                            : metric.packIfChanged(position_, room_, window);
  if (n < 0) return false;
  position_ += n;
  room_ -= n;
  // Bit 0 is the most significant, so maskBit 2 gives 0x20000000.
  if (n > 0 && metric.maskBit() >= 0) mask_ |= 1u << (31 - metric.maskBit());
  return true;
}

bool AppPacketPacker::pack(unsigned long v) {
  const int n = ::packData(position_, room_, v);
  if (n < 0) return false;
  position_ += n;
  room_ -= n;
  return true;
}

bool AppPacketPacker::pack(unsigned short v) {
  const int n = ::packData(position_, room_, v);
  if (n < 0) return false;
  position_ += n;
  room_ -= n;
  return true;
}

bool AppPacketPacker::pack(unsigned char v) {
  const int n = ::packData(position_, room_, v);
  if (n < 0) return false;
  position_ += n;
  room_ -= n;
  return true;
}

bool AppPacketPacker::pack(const char* text) { return packData(text, static_cast<int>(strlen(text))); }

bool AppPacketPacker::packData(const char* data, int length) {
  int i = 0;
  for (; i < length && room_ > 0; ++i, --room_) *position_++ = data[i];
  return i == length;
}

bool AppPacketPacker::finishPacking() {
  if (length_field_ == nullptr || mask_field_ == nullptr) return false;
  // Padding must precede the length: 22 bytes grow to 24, and the length field gets 24 / 4 - 1 =
  // 5.
  while (bytesWritten() % 4 != 0) {
    if (!pack(static_cast<unsigned char>(0))) return false;
  }
  const unsigned words = static_cast<unsigned>(bytesWritten() / 4 - 1);
  ::packData(length_field_, 2, static_cast<unsigned short>(words));
  ::packData(mask_field_, 4, static_cast<unsigned long>(mask_));
  return true;
}

RTPStatsAppPacket::RTPStatsAppPacket(int changeWindow, int fullReportPeriod)
    : change_window_(changeWindow), full_period_(fullReportPeriod) {
  static constexpr QosMetricValue::Type kTypes[kMetricCount] = {
      QosMetricValue::Bits32, QosMetricValue::Bits32, QosMetricValue::Bits16,
      QosMetricValue::Bits16, QosMetricValue::Bits8,  QosMetricValue::Bits8,
      QosMetricValue::Bits8,  QosMetricValue::Bits32, QosMetricValue::Bits8,
      QosMetricValue::Bits8,  QosMetricValue::Bits32, QosMetricValue::Bits32,
      QosMetricValue::Bits8,  QosMetricValue::Bits32, QosMetricValue::Bits16,
      QosMetricValue::Bits8,  QosMetricValue::Bits8,  QosMetricValue::Bits8,
      QosMetricValue::Bits8,  QosMetricValue::Bits16, QosMetricValue::Bits8,
      QosMetricValue::Bits8};
  for (int i = 0; i < kMetricCount; ++i) {
    // The remote port shares the remote address's bit; later bits shift.
    const int bit = i <= kRemoteAddr ? i : i - 1;
    // The port (index 14) keeps bit 13, the payload type (15) gets 14, the last metric (21) gets
    // 20.
    m_[i].init(kTypes[i], bit);
  }
}

void RTPStatsAppPacket::reset() {
  report_count_ = 0;
  for (QosMetricValue& m : m_) m.reset();
}

int RTPStatsAppPacket::pack(char* buffer, int room) {
  AppPacketPacker p(buffer, room, 4, ssrc_.value(), csrc_.value());
  ++report_count_;
  bool ok = true;
  for (int i = kReceivedPackets; i <= kFallInstances; ++i) ok = ok && p.pack(m_[i], -1);
  ok = ok && p.pack(m_[kEchoTail], change_window_);
  // A period of 10 makes calls 10, 20 and so on full; 0 or less turns full reports off.
  const bool full = full_period_ > 0 && report_count_ % full_period_ == 0;
  if (full) {
    for (int i = kRemoteAddr; i <= kFrameSize; ++i) ok = ok && p.pack(m_[i], -1);
  } else {
    // A change in either sends both, because one mask bit announces the pair.
    if (m_[kRemoteAddr].recentlyChanged(change_window_) ||
        m_[kRemotePort].recentlyChanged(change_window_)) {
      ok = ok && p.pack(m_[kRemoteAddr], -1) && p.pack(m_[kRemotePort], -1);
    }
    ok = ok && p.pack(m_[kPayloadType], change_window_) && p.pack(m_[kFrameSize], change_window_);
  }
  for (int i = kTTL; i <= kMediaEncryption; ++i) ok = ok && p.pack(m_[i], change_window_);
  ok = ok && p.pack(m_[kSilenceSuppression], full ? -1 : change_window_);
  // Runs after a failure too; a value must then be set again before a window of -1 takes it.
  for (QosMetricValue& m : m_) m.unset();
  ok = ok && p.finishPacking();
  return ok ? p.bytesWritten() : -1;
}

IPMetricsAppPacket::IPMetricsAppPacket(int changeWindow, int fullReportPeriod)
    : change_window_(changeWindow), full_period_(fullReportPeriod) {
  for (int i = 0; i < kAppMaxHops; ++i) {
    hop_addrs_[i].init(QosMetricValue::Bits32, 2);
    hop_rtts_[i].init(QosMetricValue::Bits16, 2);
  }
}

void IPMetricsAppPacket::reset() {
  gatekeeper_.reset();
  hop_count_.reset();
  for (int i = 0; i < kAppMaxHops; ++i) {
    hop_addrs_[i].reset();
    hop_rtts_[i].reset();
  }
}

void IPMetricsAppPacket::tracerouteData(unsigned char count, const unsigned long* addrs,
                                        const unsigned short* rtts) {
  const unsigned char n = count > kAppMaxHops ? kAppMaxHops : count;
  hop_count_.value(n);
  // Clears every slot, so hops of a longer earlier trace do not linger and each new hop starts
  // with a count of zero.
  for (int i = 0; i < kAppMaxHops; ++i) {
    hop_addrs_[i].reset();
    hop_rtts_[i].reset();
  }
  if (addrs == nullptr || rtts == nullptr) return;
  for (int i = 0; i < n; ++i) {
    hop_addrs_[i].value(addrs[i]);
    hop_rtts_[i].value(rtts[i]);
  }
}

int IPMetricsAppPacket::pack(char* buffer, int room) {
  // Read before packing, because packing hop_count_ raises its report count and could turn the
  // answer false within this call.
  const bool hops = hop_count_.recentlyChanged(change_window_);
  if (!gatekeeper_.recentlyChanged(change_window_) && !hops) return 0;
  AppPacketPacker p(buffer, room, 5, ssrc_.value(), csrc_.value());
  bool ok = p.pack(gatekeeper_, change_window_);
  if (hops) {
    ok = ok && p.pack(hop_count_, change_window_);
    const unsigned long n = hop_count_.value();
    // A full 30 hops make 20 + 4 + 1 + 30 * 6 = 205 bytes, padded to 208.
    for (unsigned long i = 0; i < n && i < static_cast<unsigned long>(kAppMaxHops); ++i) {
      const unsigned long a = hop_addrs_[i].value();
      mQOS_Log(8, "IPMetricsAppPacket::pack: myTracerouteRtts = %lu", hop_rtts_[i].value());
      mQOS_Log(8, "IPMetricsAppPacket::pack: myTracerouteIpAddrs = %lu.%lu.%lu.%lu", a >> 24,
               (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF);
      ok = ok && p.pack(hop_addrs_[i], change_window_) && p.pack(hop_rtts_[i], change_window_);
      hop_addrs_[i].unset();
      hop_rtts_[i].unset();
    }
  }
  gatekeeper_.unset();
  hop_count_.unset();
  ok = ok && p.finishPacking();
  return ok ? p.bytesWritten() : -1;
}

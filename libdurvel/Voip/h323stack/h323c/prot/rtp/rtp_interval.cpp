// The RTCP interval with timer reconsideration, and the time arithmetic.
#include <cmath>

#include "libdurvel/Voip/h323stack/h323c/prot/rtp/rtp_internal.h"

namespace {

enum class Share { kAsState, kSenders, kReceivers };

double Delay(RtpSession* s, Share share) {
  if (s->initial) s->averageRtcpSize = 128.0;
  double bw = static_cast<double>(s->bandwidth) * static_cast<double>(s->rtcpFraction) * 128.0;
  double members = s->members.counted;
  double senders = s->senders.counted;
  double sf = s->senderFraction;
  double n = members;
  if (senders > 0 && senders < members * sf) {
    bool sendersShare = share == Share::kSenders ||
                        (share == Share::kAsState && s->self->senderState == kActiveSender);
    if (sendersShare) {
      bw *= sf;
      n = senders;
    } else {
      bw *= 1.0 - sf;
      n = members - senders;
    }
  }
  double t = bw > 0 ? s->averageRtcpSize * n / bw : 5.0;
  return t < 5.0 ? 5.0 : t;
}

}  // namespace

double ComputeRTCPSendDelay(RtpSession* s) { return Delay(s, Share::kAsState); }
double ComputeSenderRTCPSendDelay(RtpSession* s) { return Delay(s, Share::kSenders); }
double ComputeReceiverRTCPSendDelay(RtpSession* s) { return Delay(s, Share::kReceivers); }

double DrawFactor(RtpSession* s) {
  s->factor = 0.5 + EmRTPDrand48();
  return s->factor;
}

RtpTime RtpNow() {
  RtpTime t{};
  EmRTPGetTimeOfDay(&t, 0);
  return t;
}

bool RtpTimeAtOrAfter(const RtpTime& a, const RtpTime& b) {
  return a.seconds != b.seconds ? a.seconds > b.seconds : a.microseconds >= b.microseconds;
}

int DoRTCPReconsideration(RtpSession* s) {
  uint32_t members = s->members.counted;
  int send;
  if ((s->reconsideration == 1 || s->reconsideration == 2) && members <= s->previousMembers) {
    send = 1;
  } else {
    double t = ComputeRTCPSendDelay(s) * DrawFactor(s);
    RtpTime d{}, tn{};
    ConvertDoubleToTime(&d, t);
    AddTimes(&tn, &s->lastRtcpTime, &d);
    RtpTime now = RtpNow();
    if (RtpTimeAtOrAfter(now, tn)) {
      send = 1;
    } else {
      EmRTPSetTimer(s, EM_RTP_EVENT_REPORT, 0, nullptr, tn);
      send = 0;
    }
  }
  s->previousMembers = members;
  return send;
}

double RTPTimeDiff(RtpSession* s, const RtpTime* a, const RtpTime* b, uint32_t payloadType) {
  uint32_t tick = s->tickTable[payloadType & 0x7F];
  if (tick == 0) return 0.0;
  double us = (static_cast<double>(a->seconds) - static_cast<double>(b->seconds)) * 1e6 +
              (static_cast<double>(a->microseconds) - static_cast<double>(b->microseconds));
  return us / tick;
}

extern "C" {

void AddTimes(RtpTime* out, const RtpTime* a, const RtpTime* b) {
  uint32_t us = a->microseconds + b->microseconds;
  uint32_t sec = a->seconds + b->seconds;
  if (us > 999999) {
    us -= 1000000;
    sec += 1;
  }
  out->seconds = sec;
  out->microseconds = us;
}

int EmRTPTimeExpired(const RtpTime* a, const RtpTime* b, const RtpTime* d) {
  RtpTime due{};
  AddTimes(&due, a, d);
  return RtpTimeAtOrAfter(*b, due) ? 1 : 0;
}

void ConvertDoubleToTime(RtpTime* out, double seconds) {
  double whole = std::trunc(seconds);
  out->seconds = static_cast<uint32_t>(static_cast<int64_t>(whole));
  out->microseconds = static_cast<uint32_t>(static_cast<int64_t>((seconds - whole) * 1e6));
}

}  // extern "C"

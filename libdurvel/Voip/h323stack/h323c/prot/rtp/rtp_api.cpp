// The session API: context, settings, control, timed events, callbacks,
// contributors and the CSRC list, members and sender information.
#include <cstring>

#include "libdurvel/Voip/h323stack/h323c/prot/rtp/rtp_internal.h"

namespace {

constexpr const char* kFile = "rtp_api";
constexpr const char* kListFile = "rtp_mlist";

// Shared by every session in the process: it is passed to EmRTPRandom32 for a new context's
// timestamp base and first sequence number, and moves on only after a context has been set up
// completely.
uint16_t g_context_counter = 0;

// Microseconds per timestamp unit by payload type.
uint32_t DefaultTick(int pt) {
  // Each value is a clock period rounded to whole microseconds: 8000 Hz gives 1000000 / 8000 = 125
  // exactly, while 44100 Hz gives 22.7, stored as 23. Payload types without a default get 0 and
  // need EmRTPSessionSetRTPStampRate to supply a value.
  switch (pt) {
    case 0: case 1: case 2: case 3: case 4: case 5: case 7: case 8: case 12: case 13: case 15: case 18:
      return 125;
    case 6: case 9:
      return 63;
    case 10: case 11:
      return 23;
    case 14: case 25: case 26: case 28: case 31: case 32: case 33: case 34:
      return 11;
    case 16:
      return 91;
    case 17:
      return 45;
    default:
      return 0;
  }
}

// Id 0 goes straight to the session's own member; other ids are looked up in the unique-id hash.
// An unknown id is logged under the caller's name and yields null, which RTP_MEMBER turns into
// EM_RTP_E_NOT_FOUND.
RtpMember* Resolve(RtpSession* s, RtpMemberId id, const char* fn) {
  RtpMember* m = id == 0 ? s->self : GetMemberFromUniqueIDHash(s, id);
  if (m == nullptr) {
    RTP_LOG(s, kRtpLogError, kFile, "%s:context %d person %ld does not \t\texist", fn, s->logId, long(id));
  }
  return m;
}

// Grants writes to the local participant and to members flagged local, which
// EmRTPSessionAddToContributorList sets on contributors. What remote members report about
// themselves stays as received, and a refused attempt is logged.
bool Changeable(RtpSession* s, RtpMember* m, RtpMemberId id, const char* fn, const char* what) {
  if (m == s->self || m->local) return true;
  RTP_LOG(s, kRtpLogError, kFile, "%s:context %d cannot change person %ld %s", fn, s->logId, long(id), what);
  return false;
}

// The next report is due at lastRtcpTime plus the computed delay times a freshly drawn factor:
// with a last time of 100 s, a delay of 5 s and a factor of 0.8 it falls at 104 s. Callers must
// therefore update lastRtcpTime before calling.
void ScheduleReport(RtpSession* s) {
  RtpTime d{}, at{};
  ConvertDoubleToTime(&d, ComputeRTCPSendDelay(s) * DrawFactor(s));
  AddTimes(&at, &s->lastRtcpTime, &d);
  EmRTPSetTimer(s, EM_RTP_EVENT_REPORT, 0, nullptr, at);
}

// SR/RR packets and a BYE: individual for `ssrc`, else the compound BYE.
uint32_t WriteBye(RtpSession* s, bool individual, uint32_t ssrc, const char* reason, uint32_t padding,
                  uint8_t* buffer, uint32_t capacity, uint32_t* length) {
  // Checked before any pointer arithmetic; a missing buffer is reported with the same code as one
  // that is too small.
  if (buffer == nullptr || length == nullptr) return EM_RTP_E_BUFFER_TOO_SMALL;
  uint8_t* end = buffer + capacity;
  // The builders take the write position and the end of the buffer and return the new position, or
  // null when their part does not fit. A null from the reports skips the BYE and ends in the error
  // below, with the session's RTCP statistics untouched.
  uint8_t* p = Build_RRSR_Packets(s, buffer, end);
  if (p) {
    p = individual ? BuildIndividualByePacket(s, p, end, buffer, ssrc, reason, padding)
                   : BuildCompoundByePacket(s, p, end, buffer, reason, padding);
  }
  if (p == nullptr) return EM_RTP_E_BUFFER_TOO_SMALL;
  RtpCompoundBuilt(s, static_cast<uint32_t>(p - buffer), length);
  return 0;
}

}  // namespace

void EmRTPSetTimer(RtpSession* s, uint32_t type, uint32_t ssrc, const char* text, const RtpTime& time) {
  // The event is zeroed, so text stays null when no reason is given. Ownership passes to the
  // scheduler, and EmRTPExecute frees both the event and its text. If either allocation fails,
  // nothing is scheduled.
  auto* e = static_cast<RtpTimerEvent*>(EmRTPCalloc(1, sizeof(RtpTimerEvent)));
  if (e == nullptr) return;
  e->session = s;
  e->type = type;
  e->ssrc = ssrc;
  if (text) {
    // The event may run long after this call returns, so it carries its own copy of the reason
    // instead of the caller's pointer.
    e->text = RtpCopyText(text, std::strlen(text));
    if (e->text == nullptr) {
      EmRTPFree(e);
      return;
    }
  }
  EmRTPScheduleTimedEvent(s, e, &time);
}

void RtpCompoundBuilt(RtpSession* s, uint32_t size, uint32_t* length) {
  // A running average in which the new compound weighs one sixteenth, as RFC 3550 prescribes: with
  // an average of 100 and a compound of 164 octets it becomes 100 + 64 / 16 = 104.
  s->averageRtcpSize += (static_cast<double>(size) - s->averageRtcpSize) / 16.0;
  *length = size;
  s->lastRtcpSize = size;
  s->self->rtcpCount++;
}

uint32_t RtpBuildBye(RtpSession* s, bool individual, uint32_t ssrc, const char* reason, uint32_t paddingMultiple,
                     uint8_t* buffer, uint32_t capacity, uint32_t* length) {
  // RFC 3550 forbids a BYE from a participant that has sent neither RTP nor RTCP. After
  // EmRTPStartSession, initial stays 1 until a compound is attempted, so together with a zero
  // packet count it shows that nothing has gone out.
  if (s->initial && s->packetsSent == 0) return EM_RTP_N_NO_BYE;
  s->initial = 0;
  return WriteBye(s, individual, ssrc, reason, paddingMultiple, buffer, capacity, length);
}

extern "C" {

// ---- Context ----------------------------------------------------------------------

uint32_t EmRTPGetRTPContextSize(uint32_t* size) {
  *size = sizeof(RtpSession);
  return 0;
}

uint32_t EmRTPInitContext(RtpSession* s, uint32_t) {
  // Wipes whatever the memory held, which leaves the lists, the callbacks and the CSRC array null.
  // The caller supplies the memory, sized by EmRTPGetRTPContextSize; calling this on a context in
  // use would lose its members and contributors without freeing them.
  std::memset(s, 0, sizeof *s);
  // The shares RFC 3550 recommends: 5% of the session bandwidth for RTCP, and a quarter of that
  // for senders.
  s->rtcpFraction = 0.05f;
  s->senderFraction = 0.25f;
  s->bandwidth = 120.0f;
  for (int pt = 0; pt < kRtpPayloadTypes; ++pt) s->tickTable[pt] = DefaultTick(pt);
  s->timestampBase = EmRTPRandom32(g_context_counter);
  s->timestampAdvance = 0;
  // RTP sequence numbers are 16 bits wide, hence the mask. The first value is kept beside the
  // running one.
  s->initialSequence = s->nextSequence = EmRTPRandom32(g_context_counter) & 0xFFFF;
  // EmRTPMostRecentSockaddr tests this field to tell whether a packet has arrived, so it is
  // explicitly marked as empty after the memset.
  RtpSetNoAddress(&s->recentSource);
  RTP_Membership_Initialize(s);
  // The local participant becomes an ordinary member record, entered with SSRC 0, so the
  // membership tables must be initialized first. If this fails, the context must not be used,
  // since other calls read s->self without a check.
  s->self = EstablishNewMember(s, 0, 0, nullptr, kAddrRtp, kMemberValid);
  if (s->self == nullptr) return EM_RTP_E_NO_MEMORY;
  s->lastRtcpTime = RtpNow();
  g_context_counter++;
  return 0;
}

uint32_t EmRTPDestroyContext(RtpSession* s) {
  // Members go first, and self is cleared because it pointed to one of them. The CSRC array and
  // the contributor records are separate allocations and are freed here; the session memory itself
  // stays with the caller.
  CleanMembers(s);
  s->self = nullptr;
  EmRTPFree(s->csrc);
  s->csrc = nullptr;
  s->csrcCount = 0;
  while (RtpContributor* c = s->contributors) {
    s->contributors = c->next;
    EmRTPFree(c);
  }
  return 0;
}

uint32_t EmRTPSetLogId(RtpSession* s, uint32_t logId) {
  s->logId = logId;
  return 0;
}

// ---- Settings ----------------------------------------------------------------------

uint32_t EmRTPSessionSetRTPStampRate(RtpSession* s, int32_t pt, uint32_t tick) {
  // The type is signed, so both ends need checking before it indexes tickTable.
  if (pt < 0 || pt >= kRtpPayloadTypes) {
    RTP_LOG(s, kRtpLogError, kFile, "%s:Payload type %ld not allowed", "EmRTPSessionSetRTPStampRate", long(pt));
    return EM_RTP_E_PAYLOAD_TYPE;
  }
  s->tickTable[pt] = tick;
  return 0;
}
uint32_t EmRTPSessionGetRTPStampRate(RtpSession* s, int32_t pt, uint32_t* tick) {
  if (pt < 0 || pt >= kRtpPayloadTypes) {
    RTP_LOG(s, kRtpLogError, kFile, "%s:Payload type %ld not allowed", "EmRTPSessionGetRTPStampRate", long(pt));
    return EM_RTP_E_PAYLOAD_TYPE;
  }
  *tick = s->tickTable[pt];
  return 0;
}
uint32_t EmRTPSessionSetReconsideration(RtpSession* s, uint32_t mode) {
  s->reconsideration = mode;
  return 0;
}
uint32_t EmRTPSessionGetReconsideration(RtpSession* s, uint32_t* mode) {
  *mode = s->reconsideration;
  return 0;
}
uint32_t EmRTPSessionSetExtension(RtpSession* s, const uint16_t* extension) {
  // Only the pointer is stored, and the getter hands the same one back. The caller must keep the
  // extension data alive and unchanged for as long as the session may use it.
  s->extension = extension;
  return 0;
}
uint32_t EmRTPSessionGetExtension(RtpSession* s, const uint16_t** extension) {
  *extension = s->extension;
  return 0;
}
uint32_t EmRTPSessionSetBandwidth(RtpSession* s, float bandwidth, float fraction) {
  // Written as a negated comparison so that NaN is refused along with zero and negative values.
  // Both arguments are checked before either is stored, so a refused call leaves the old settings
  // in place.
  if (!(bandwidth > 0.0f) || !(fraction > 0.0f)) {
    RTP_LOG(s, kRtpLogError, kFile, "%s:Context %d,invalid bandwidth and/or fraction \t\t%f / %f",
            "EmRTPSessionSetBandwidth", s->logId, double(bandwidth), double(fraction));
    return EM_RTP_E_INVALID_BANDWIDTH;
  }
  s->bandwidth = bandwidth;
  s->rtcpFraction = fraction;
  return 0;
}
uint32_t EmRTPSessionGetBandwidth(RtpSession* s, float* bandwidth, float* fraction) {
  *bandwidth = s->bandwidth;
  *fraction = s->rtcpFraction;
  return 0;
}
uint32_t EmRTPSessionSetUserInfo(RtpSession* s, uint32_t v) {
  s->userInfo = v;
  return 0;
}
uint32_t EmRTPSessionGetUserInfo(RtpSession* s, uint32_t* v) {
  *v = s->userInfo;
  return 0;
}
uint32_t EmRTPSessionSetHighLevelInfo(RtpSession* s, uint32_t v) {
  s->highLevelInfo = v;
  return 0;
}
uint32_t EmRTPSessionGetHighLevelInfo(RtpSession* s, uint32_t* v) {
  *v = s->highLevelInfo;
  return 0;
}

// ---- Control -------------------------------------------------------------------------

uint32_t EmRTPStartSession(RtpSession* s) {
  // Setting this flag and zeroing the packet count marks the session as not having sent anything,
  // which EmRTPBuildRTCPPacket and RtpBuildBye test. The timestamp base and sequence number from
  // EmRTPInitContext are kept.
  s->initial = 1;
  s->timestampAdvance = 0;
  s->packetsSent = 0;
  s->octetsSent = 0;
  s->lastRtcpTime = RtpNow();
  // The drawn factor stays in s->factor, from where the delay below reads it.
  DrawFactor(s);
  // Without RTCP bandwidth the session still starts successfully, but no report is scheduled.
  if (s->rtcpFraction == 0.0f || s->bandwidth == 0.0f) return 0;
  RtpTime d{}, at{};
  ConvertDoubleToTime(&d, ComputeRTCPSendDelay(s) * s->factor);
  AddTimes(&at, &s->lastRtcpTime, &d);
  EmRTPSetTimer(s, EM_RTP_EVENT_REPORT, 0, nullptr, at);
  return 0;
}

uint32_t EmRTPStopSession(RtpSession* s, const char* reason) {
  // Nothing is sent from here. An event due at once is scheduled, and the session counts as ended
  // only when EmRTPExecute runs it and writes the BYE.
  EmRTPSetTimer(s, EM_RTP_EVENT_END, 0, reason, RtpNow());
  return 0;
}

uint32_t EmRTPBuildRTCPPacket(RtpSession* s, uint32_t mode, uint32_t padding, uint8_t* buffer, uint32_t capacity,
                              uint32_t* length) {
  if (s->bandwidth == 0.0f || s->rtcpFraction == 0.0f) return EM_RTP_N_NOT_NOW;
  // Mode 1 builds a compound on demand and bypasses reconsideration; the other modes, including
  // the timed mode 0, must pass it. No timer is set here when it refuses, so any new event for
  // that case has to come from DoRTCPReconsideration.
  if (mode != 1 && !DoRTCPReconsideration(s)) return EM_RTP_N_NOT_NOW;
  if (buffer == nullptr || length == nullptr) return EM_RTP_E_BUFFER_TOO_SMALL;
  // If no RTP packet has gone out since the start, this compound is the first thing sent and the
  // SSRC is chosen now. previousSsrc is set equal to it, so the fresh choice does not look like a
  // change from an older SSRC.
  if (s->initial && s->packetsSent == 0) {
    ComputeNewSSRC(s);
    s->previousSsrc = s->ownSsrc;
  }
  s->initial = 0;
  uint8_t* end = buffer + capacity;
  uint8_t* p;
  if (mode == 2) {
    p = Build_RR_Packet(s, buffer, end, nullptr, 0);
    // An empty report is a receiver report whatever the sender state.
    if (p && buffer[1] != 201) {
      // Rewrites the packet as a bare receiver report: type 201 with length field 1, meaning (1 +
      // 1) × 4 = 8 octets, the header word and the SSRC. Octet 0 and the SSRC keep what the
      // builder wrote, and p moves back to octet 8 so that the SDES packet follows directly.
      buffer[1] = 201;
      buffer[2] = 0;
      buffer[3] = 1;
      p = buffer + 8;
    }
  } else {
    p = Build_RRSR_Packets(s, buffer, end);
  }
  // Mode 1 yields the reports alone; the other modes append the SDES packet, which also receives
  // the padding request.
  if (p && mode != 1) p = Build_SDES_Packet(s, p, end, buffer, padding);
  if (p == nullptr) {
    // A compound that does not fit must not stop the periodic reports, so the next one is
    // scheduled as if this one had gone out. Mode 1 lies outside the timed sequence and leaves the
    // timer alone.
    if (mode != 1) {
      DrawFactor(s);
      s->lastRtcpTime = RtpNow();
      ScheduleReport(s);
    }
    return EM_RTP_E_BUFFER_TOO_SMALL;
  }
  RtpCompoundBuilt(s, static_cast<uint32_t>(p - buffer), length);
  UpdateMembershipLists(s);
  if (mode != 1) {
    // Must precede ScheduleReport, which counts the next interval from this time.
    s->lastRtcpTime = RtpNow();
    ScheduleReport(s);
  }
  return 0;
}

uint32_t EmRTPBuildByePacket(RtpSession* s, uint32_t individual, uint32_t ssrc, const char* reason,
                             uint32_t padding, uint8_t* buffer, uint32_t capacity, uint32_t* length) {
  return RtpBuildBye(s, individual != 0, ssrc, reason, padding, buffer, capacity, length);
}

uint32_t EmRTPExecute(RtpSession* s, RtpTimerEvent* e, uint8_t* buffer, uint32_t capacity, uint32_t* length) {
  uint32_t result = 0;
  switch (e->type) {
    case EM_RTP_EVENT_REPORT:
      // Once the session has ended, a report event still pending is answered with EM_RTP_W_BUSY.
      // As the next report is scheduled from within EmRTPBuildRTCPPacket, this also breaks the
      // chain of reports.
      result = s->ended ? EM_RTP_W_BUSY : EmRTPBuildRTCPPacket(s, 0, 0, buffer, capacity, length);
      break;
    case EM_RTP_EVENT_END:
      result = RtpBuildBye(s, false, 0, e->text, 0, buffer, capacity, length);
      // Set whatever the BYE's result, so reports stop even when no BYE was due or the buffer was
      // too small.
      s->ended = 1;
      break;
    case EM_RTP_EVENT_CONTRIBUTOR_LEAVES:
    case EM_RTP_EVENT_LEAVE_OLD_SSRC:
      // Both events announce that one SSRC is leaving while the session goes on, so the BYE names
      // the SSRC stored in the event.
      result = RtpBuildBye(s, true, e->ssrc, e->text, 0, buffer, capacity, length);
      break;
    default:
      result = EM_RTP_W_INVALID_PACKET;
      break;
  }
  // The event is used up whatever the result, and the caller must not touch or run it again.
  // *length is written only when the result is 0, so the result has to be tested before anything
  // is sent.
  EmRTPFree(e->text);
  EmRTPFree(e);
  return result;
}

// ---- Callbacks ------------------------------------------------------------------------

uint32_t EmRTPSetUpdateMemberCallBack(RtpSession* s, EmRTPUpdateMemberFn fn) {
  s->updateMember = fn;
  return 0;
}
uint32_t EmRTPSetChangedMemberInfoCallBack(RtpSession* s, EmRTPChangedMemberInfoFn fn) {
  s->changedMemberInfo = fn;
  return 0;
}
uint32_t EmRTPSetChangedMemberSockaddrCallBack(RtpSession* s, EmRTPChangedMemberSockaddrFn fn) {
  s->changedMemberAddress = fn;
  return 0;
}
uint32_t EmRTPSetCollidedMemberCallBack(RtpSession* s, EmRTPCollidedMemberFn fn) {
  s->collidedMember = fn;
  return 0;
}
uint32_t EmRTPSetRevertingIDCallBack(RtpSession* s, EmRTPRevertingIdFn fn) {
  s->revertingId = fn;
  return 0;
}

// ---- Contributors ----------------------------------------------------------------------

uint32_t EmRTPSessionAddToContributorList(RtpSession* s, uint32_t ssrc) {
  // Duplicates are turned away before anything is allocated or linked, so the existing contributor
  // is unaffected.
  if (IsContributor(s, ssrc)) {
    RTP_LOG(s, kRtpLogProtocol, kFile, "%s:context %d two CSRCS use SSRC %x", "EmRTPSessionAddToContributorList",
            s->logId, ssrc);
    return EM_RTP_W_DUPLICATE_CONTRIBUTOR;
  }
  auto* c = static_cast<RtpContributor*>(EmRTPCalloc(1, sizeof(RtpContributor)));
  if (c == nullptr) {
    RTP_LOG(s, kRtpLogError, kFile, "%s:out of memory", "EmRTPSessionAddToContributorList");
    return EM_RTP_E_NO_MEMORY;
  }
  RtpMember* found = GetMemberFromSSRCHash(s, ssrc);
  RtpMember* m;
  c->ssrc = ssrc;
  // Linked at the head before the member exists, so the calls below already find the SSRC among
  // the contributors. The failure path relies on this record still being the head when it unlinks
  // it.
  c->next = s->contributors;
  s->contributors = c;
  if (found == nullptr) {
    m = EstablishNewMember(s, ssrc, 0, nullptr, kAddrRtp, kContributorUnvalidated);
  } else {
    // Another member already uses this SSRC, so the collision handling settles the conflict and
    // supplies the contributor's member, or null on failure.
    m = HandleSSRCCollision(s, found, nullptr, kAddrRtp, nullptr, true);
  }
  if (m == nullptr) {
    s->contributors = c->next;
    EmRTPFree(c);
    RTP_LOG(s, kRtpLogError, kFile, "%s:out of memory", "EmRTPSessionAddToContributorList");
    return EM_RTP_E_NO_MEMORY;
  }
  // The flag lets Changeable accept writes to this member and lets EmRTPSessionGetUniqueIDForCSRC
  // tell it from a remote member with the same SSRC.
  m->local = 1;
  return 0;
}

uint32_t EmRTPSessionRemoveFromCSRCList(RtpSession* s, uint32_t ssrc) {
  const char* fn = "EmRTPSessionRemoveFromCSRCList";
  // A null array stands for an empty CSRC list; the functions that add and remove entries keep to
  // this.
  if (s->csrc == nullptr) {
    RTP_LOG(s, kRtpLogProtocol, kFile, "%s:CSRC List not set\n", fn);
    return EM_RTP_E_NO_CSRC_LIST;
  }
  uint32_t i = 0;
  while (i < s->csrcCount && s->csrc[i] != ssrc) ++i;
  if (i == s->csrcCount) {
    RTP_LOG(s, kRtpLogError, kFile, "%s:Unknown SSRC\n", fn);
    return EM_RTP_E_NOT_FOUND;
  }
  // Later entries move down one place, so the order is kept: removing 7 from 5, 7, 9 leaves 5, 9
  // and a count of 2.
  for (; i + 1 < s->csrcCount; ++i) s->csrc[i] = s->csrc[i + 1];
  // The array is freed with its last entry, so a list that has become empty reads as not set
  // again.
  if (--s->csrcCount == 0) {
    EmRTPFree(s->csrc);
    s->csrc = nullptr;
  }
  return 0;
}

uint32_t EmRTPSessionLowLevelRemoveFromContributorList(RtpSession* s, uint32_t ssrc, const char* reason) {
  if (!IsContributor(s, ssrc)) {
    RTP_LOG(s, kRtpLogError, kFile, "%s:Unknown SSRC", "EmRTPSessionLowLevelRemoveFromContributorList");
    return EM_RTP_E_NOT_FOUND;
  }
  // The result is ignored on purpose: a contributor need not be on the CSRC list at the moment it
  // leaves.
  EmRTPSessionRemoveFromCSRCList(s, ssrc);
  // The BYE is built later, when the contributor and its member are already gone, so the event
  // carries the SSRC and its own copy of the reason.
  EmRTPSetTimer(s, EM_RTP_EVENT_CONTRIBUTOR_LEAVES, ssrc, reason, RtpNow());
  RtpMemberId id = 0;
  // The id must be fetched before the record is unlinked, because this lookup accepts only SSRCs
  // that are still contributors.
  uint32_t r = EmRTPSessionGetUniqueIDForCSRC(s, ssrc, &id);
  if (r != 0) return r;
  // Walks the links rather than the records, so the first record is unlinked in the same way as
  // any other.
  for (RtpContributor** c = &s->contributors; *c; c = &(*c)->next) {
    if ((*c)->ssrc == ssrc) {
      RtpContributor* dead = *c;
      *c = dead->next;
      EmRTPFree(dead);
      break;
    }
  }
  RtpMember* m = GetMemberFromUniqueIDHash(s, id);
  if (m) {
    // The order matters: the member leaves the lists first, the notification still needs its
    // record, and only then is the record destroyed.
    RemoveMember(s, m);
    NotifyUpdate(s, m, EM_RTP_MEMBER_REMOVED);
    DestroyMember(s, m);
  }
  return 0;
}

uint32_t EmRTPSessionAddToCSRCList(RtpSession* s, uint32_t ssrc) {
  const char* fn = "EmRTPSessionAddToCSRCList";
  if (s->csrc == nullptr) {
    // Allocated on first use at full size, so adding entries never reallocates. Fifteen is the
    // most the 4-bit CSRC count in an RTP header can express.
    s->csrc = static_cast<uint32_t*>(EmRTPCalloc(EM_RTP_MAX_CSRC, sizeof(uint32_t)));
    if (s->csrc == nullptr) {
      RTP_LOG(s, kRtpLogError, kFile, "%s:out of memory", fn);
      return EM_RTP_E_NO_MEMORY;
    }
  }
  if (!IsContributor(s, ssrc)) {
    RTP_LOG(s, kRtpLogError, kFile, "%s:No such contributor %d\n", fn, int(ssrc));
    // Gives back an array just allocated for a refused SSRC; otherwise an empty list would be left
    // non-null and EmRTPSessionGetCSRCList would report success with no entries.
    if (s->csrcCount == 0) {
      EmRTPFree(s->csrc);
      s->csrc = nullptr;
    }
    return EM_RTP_E_NOT_CONTRIBUTOR;
  }
  if (s->csrcCount == EM_RTP_MAX_CSRC) {
    RTP_LOG(s, kRtpLogError, kFile, "%s:CSRC list full\n", fn);
    return EM_RTP_E_CSRC_FULL;
  }
  s->csrc[s->csrcCount++] = ssrc;
  return 0;
}

uint32_t EmRTPSessionGetCSRCList(RtpSession* s, uint32_t* buffer, uint32_t* count) {
  if (s->csrc == nullptr) return EM_RTP_E_NO_CSRC_LIST;
  // On entry *count is the room in the buffer, in entries rather than octets. If it is too small,
  // nothing is copied and *count returns the number needed, so the caller can retry with a larger
  // buffer.
  if (*count < s->csrcCount) {
    RTP_LOG(s, kRtpLogError, kFile, "%s:context %d buffer size of %d insufficient for \t\tCSRC list of length %d\n",
            "EmRTPSessionGetCSRCList", s->logId, int(*count), int(s->csrcCount));
    *count = s->csrcCount;
    return EM_RTP_E_BUFFER_TOO_SMALL;
  }
  std::memcpy(buffer, s->csrc, s->csrcCount * sizeof(uint32_t));
  *count = s->csrcCount;
  return 0;
}

uint32_t EmRTPSessionGetUniqueIDForCSRC(RtpSession* s, uint32_t ssrc, RtpMemberId* id) {
  if (IsContributor(s, ssrc)) {
    for (RtpMember* m = GetMemberFromSSRCHash(s, ssrc); m; m = m->nextInChain) {
      // The chain may also hold other SSRCs, or a remote member that collided with this
      // contributor, so both the local flag and the SSRC must match.
      if (m->local && m->ssrc == ssrc) {
        *id = m->id;
        return 0;
      }
    }
  }
  RTP_LOG(s, kRtpLogError, kFile, "%s:context %d CSRC %x not on CSRC list", "EmRTPSessionGetUniqueIDForCSRC",
          s->logId, ssrc);
  return EM_RTP_E_NOT_FOUND;
}

// ---- Members ------------------------------------------------------------------------------

uint32_t EmRTPFindMember(RtpSession* s, uint32_t type, const char* text, RtpMemberId* id) {
  const char* fn = "EmRTPFindMember";
  if (type < 1 || type > EM_RTP_SDES_TYPES) {
    RTP_LOG(s, kRtpLogError, kListFile, "%s:context %d no SDES field number %d", fn, s->logId, int(type));
    return EM_RTP_E_SDES_TYPE;
  }
  // Searches from the least recently heard member and returns the first whose text matches
  // exactly, including case. Items that were not set are null and are skipped.
  for (RtpMemberLink* l = s->members.oldest; l; l = l->newer) {
    const char* t = l->member->sdes[type - 1];
    if (t && std::strcmp(t, text) == 0) {
      *id = l->member->id;
      return 0;
    }
  }
  RTP_LOG(s, kRtpLogError, kListFile, "%s:context %d no person with SDES field %d of %s \t\tcid->logId,(int)mi,sdes_field",
          fn, s->logId, int(type), text);
  return EM_RTP_E_NOT_FOUND;
}

// Declares m in the calling function and returns from that function when the id is unknown. It
// expects variables named s and id in scope and can be used once per scope.
#define RTP_MEMBER(fn)                    \
  RtpMember* m = Resolve(s, id, fn);      \
  if (m == nullptr) return EM_RTP_E_NOT_FOUND

extern "C++" {
namespace {

// One field of the member read out.
template <typename T>
uint32_t GetMemberField(RtpSession* s, RtpMemberId id, const char* fn, T RtpMember::*field, T* v) {
  // The pointer to member selects the field, and T follows from its type. The surrounding extern
  // "C++" is required because a template cannot have C linkage.
  RTP_MEMBER(fn);
  *v = m->*field;
  return 0;
}

// One field of the member written; with what (the field's name in the
// refusal's log line), only where the member may be changed.
uint32_t SetMemberField(RtpSession* s, RtpMemberId id, const char* fn, const char* what,
                        uint32_t RtpMember::*field, uint32_t v) {
  RTP_MEMBER(fn);
  // A null name skips the permission check. EmRTPMemberInfoSetUserInfo uses this so that the
  // caller can attach its own value to remote members too.
  if (what != nullptr && !Changeable(s, m, id, fn, what)) return EM_RTP_E_NOT_CHANGEABLE;
  m->*field = v;
  return 0;
}

}  // namespace
}  // extern "C++"

uint32_t EmRTPMostRecentRTPTime(RtpSession* s, RtpMemberId id, RtpTime* time) {
  return GetMemberField(s, id, "EmRTPMostRecentRTPTime", &RtpMember::lastRtp, time);
}
uint32_t EmRTPMostRecentRTCPTime(RtpSession* s, RtpMemberId id, RtpTime* time) {
  return GetMemberField(s, id, "EmRTPMostRecentRTCPTime", &RtpMember::lastRtcp, time);
}
uint32_t EmRTPMostRecentRTPPerson(RtpSession* s, RtpMemberId* id) {
  // Empty until an RTP packet has been credited to a member, and again after that member has left,
  // so the caller must expect EM_RTP_E_NOT_FOUND during a running session.
  if (s->recentRtp == nullptr) {
    RTP_LOG(s, kRtpLogError, kFile, "%s:context %d person left or no rtp packets  \t\treceived",
            "EmRTPMostRecentRTPPerson", s->logId);
    return EM_RTP_E_NOT_FOUND;
  }
  *id = s->recentRtp->id;
  return 0;
}
uint32_t EmRTPMostRecentRTCPPerson(RtpSession* s, RtpMemberId* id) {
  if (s->recentRtcp == nullptr) {
    RTP_LOG(s, kRtpLogError, kFile, "%s:context %d person left or no rtcp packets \t\treceived",
            "EmRTPMostRecentRTCPPerson", s->logId);
    return EM_RTP_E_NOT_FOUND;
  }
  *id = s->recentRtcp->id;
  return 0;
}
uint32_t EmRTPMostRecentSockaddr(RtpSession* s, RtpSockaddr* address) {
  if (!RtpHasAddress(s->recentSource)) {
    RTP_LOG(s, kRtpLogError, kFile, "%s:context %d no packets received", "EmRTPMostRecentSockaddr", s->logId);
    return EM_RTP_E_NO_PACKET;
  }
  *address = s->recentSource;
  return 0;
}
uint32_t EmRTPMemberInfoGetStatus(RtpSession* s, RtpMemberId id, uint32_t* memberState, uint32_t* senderState) {
  RTP_MEMBER("EmRTPMemberGetStatus");
  *memberState = m->memberState;
  *senderState = m->senderState;
  return 0;
}
uint32_t EmRTPMemberInfoSetSDES(RtpSession* s, RtpMemberId id, uint32_t type, const char* text) {
  const char* fn = "EmRTPMemberInfoSetSDES";
  RTP_MEMBER(fn);
  if (type < 1 || type > EM_RTP_SDES_TYPES) {
    RTP_LOG(s, kRtpLogError, kFile, "%s:context %d no SDES field number %d", fn, s->logId, int(type));
    return EM_RTP_E_SDES_TYPE;
  }
  if (!Changeable(s, m, id, fn, "SDES info")) return EM_RTP_E_NOT_CHANGEABLE;
  size_t n = std::strlen(text);
  // Longer text is cut without an error; an SDES item carries its length in a single octet.
  if (n > kRtpMaxText) n = kRtpMaxText;
  // Copied before the old text is freed, so running out of memory leaves the member as it was, and
  // text may even point at the string being replaced.
  char* copy = RtpCopyText(text, n);
  if (copy == nullptr) return EM_RTP_E_NO_MEMORY;
  // Type 1 is the CNAME, by which the member is also hashed. It must leave the table while the old
  // name is still stored and be entered again once the new one is in place.
  if (type == 1) RemoveMemberFromCNAMEHash(s, m);
  EmRTPFree(m->sdes[type - 1]);
  m->sdes[type - 1] = copy;
  if (type == 1) EnterCNAMEHashTable(s, m);
  return 0;
}
uint32_t EmRTPMemberInfoGetSDES(RtpSession* s, RtpMemberId id, uint32_t type, char* buffer) {
  const char* fn = "EmRTPMemberInfoGetSDES";
  RTP_MEMBER(fn);
  if (type < 1 || type > EM_RTP_SDES_TYPES) {
    RTP_LOG(s, kRtpLogError, kFile, "%s:context %d no SDES field number %d", fn, s->logId, int(type));
    return EM_RTP_E_SDES_TYPE;
  }
  const char* t = m->sdes[type - 1];
  // An item that was not set reads as an empty string with result 0, so the caller cannot tell it
  // from one set to empty text.
  std::strcpy(buffer, t ? t : "");
  return 0;
}
uint32_t EmRTPMemberInfoGetRTPSockaddr(RtpSession* s, RtpMemberId id, RtpSockaddr* address) {
  return GetMemberField(s, id, "EmRTPMemberInfoGetRTPAddr", &RtpMember::rtpAddress, address);
}
uint32_t EmRTPMemberInfoGetRTCPSockaddr(RtpSession* s, RtpMemberId id, RtpSockaddr* address) {
  return GetMemberField(s, id, "EmRTPMemberInfoGetRTCPAddr", &RtpMember::rtcpAddress, address);
}
uint32_t EmRTPMemberInfoSetNTP(RtpSession* s, RtpMemberId id, uint32_t msw, uint32_t lsw) {
  RTP_MEMBER("EmRTPMemberInfoSetNTP");
  // Checked before either half is written, so a refused call leaves the timestamp whole.
  if (!Changeable(s, m, id, "EmRTPMemberInfoSetNTP", "SDES info")) return EM_RTP_E_NOT_CHANGEABLE;
  m->srNtpMsw = msw;
  m->srNtpLsw = lsw;
  return 0;
}
uint32_t EmRTPMemberInfoGetNTP(RtpSession* s, RtpMemberId id, uint32_t* msw, uint32_t* lsw) {
  RTP_MEMBER("EmRTPMemberInfoGetNTP");
  *msw = m->srNtpMsw;
  *lsw = m->srNtpLsw;
  return 0;
}
uint32_t EmRTPMemberInfoSetRTP(RtpSession* s, RtpMemberId id, uint32_t v) {
  return SetMemberField(s, id, "EmRTPMemberInfoSetRTP", "SDES", &RtpMember::srRtp, v);
}
uint32_t EmRTPMemberInfoGetRTP(RtpSession* s, RtpMemberId id, uint32_t* v) {
  return GetMemberField(s, id, "EmRTPMemberInfoGetRTP", &RtpMember::srRtp, v);
}
uint32_t EmRTPMemberInfoSetPktCount(RtpSession* s, RtpMemberId id, uint32_t v) {
  return SetMemberField(s, id, "EmRTPMemberInfoSetPktCount", "member info", &RtpMember::srPackets, v);
}
uint32_t EmRTPMemberInfoGetPktCount(RtpSession* s, RtpMemberId id, uint32_t* v) {
  return GetMemberField(s, id, "EmRTPMemberInfoGetPktCount", &RtpMember::srPackets, v);
}
uint32_t EmRTPMemberInfoSetOctCount(RtpSession* s, RtpMemberId id, uint32_t v) {
  return SetMemberField(s, id, "EmRTPMemberInfoSetOctCount", "SDES info", &RtpMember::srOctets, v);
}
uint32_t EmRTPMemberInfoGetOctCount(RtpSession* s, RtpMemberId id, uint32_t* v) {
  return GetMemberField(s, id, "EmRTPMemberInfoGetOctCount", &RtpMember::srOctets, v);
}
uint32_t EmRTPMemberInfoSetRTCPPktCount(RtpSession* s, RtpMemberId id, uint32_t v) {
  return SetMemberField(s, id, "EmRTPMemberInfoSetRTCPPktCount", "member info", &RtpMember::rtcpCount, v);
}
uint32_t EmRTPMemberInfoGetRTCPPktCount(RtpSession* s, RtpMemberId id, uint32_t* v) {
  return GetMemberField(s, id, "EmRTPMemberInfoGetRTCPPktCount", &RtpMember::rtcpCount, v);
}
uint32_t EmRTPMemberInfoSetUserInfo(RtpSession* s, RtpMemberId id, uint32_t v) {
  return SetMemberField(s, id, "EmRTPMemberInfoSetUserInfo", nullptr, &RtpMember::userInfo, v);
}
uint32_t EmRTPMemberInfoGetUserInfo(RtpSession* s, RtpMemberId id, uint32_t* v) {
  return GetMemberField(s, id, "EmRTPMemberInfoGetUserInfo", &RtpMember::userInfo, v);
}
uint32_t EmRTPMemberInfoGetSSRC(RtpSession* s, RtpMemberId id, uint32_t* ssrc) {
  return GetMemberField(s, id, "EmRTPMemberInfoGetSSRC", &RtpMember::ssrc, ssrc);
}
uint32_t EmRTPMemberInfoSetSSRC(RtpSession* s, uint32_t fixedBits, uint32_t mask) {
  // Merely records the fixed bits and their mask; the SSRC in use is not changed by this call.
  s->ssrcFixedBits = fixedBits;
  s->ssrcFixedMask = mask;
  return 0;
}
uint32_t EmRTPSessionGetMemberList(RtpSession* s, RtpMemberIterator* it) {
  // Read the first member with EmRTPCurrentMember, then advance with EmRTPNextMember until
  // EM_RTP_N_END_OF_LIST. The iterator points directly at a link in the list, so it must not be
  // used after that member has been removed.
  it->current = s->members.oldest;
  it->direction = 0;
  return 0;
}
uint32_t EmRTPCurrentMember(RtpSession* s, RtpMemberIterator* it, RtpMemberId* id) {
  if (it->current == nullptr) {
    RTP_LOG(s, kRtpLogInfo, kFile, "%s:context %d end of list", "EmRTPCurrentMember", s->logId);
    return EM_RTP_N_END_OF_LIST;
  }
  *id = it->current->member->id;
  return 0;
}
uint32_t EmRTPNextMember(RtpSession* s, RtpMemberIterator* it, RtpMemberId* id) {
  // Past the end the position stays null, so further calls keep returning EM_RTP_N_END_OF_LIST.
  if (it->current) it->current = it->direction == 0 ? it->current->newer : it->current->older;
  if (it->current == nullptr) {
    RTP_LOG(s, kRtpLogInfo, kFile, "%s:context %d end of list", "EmRTPNextMember", s->logId);
    return EM_RTP_N_END_OF_LIST;
  }
  *id = it->current->member->id;
  return 0;
}

// ---- Sender information -------------------------------------------------------------------

uint32_t EmRTPSenderInfoGetPktCount(RtpSession* s, uint32_t* v) {
  *v = s->packetsSent;
  return 0;
}
uint32_t EmRTPSenderInfoGetOctCount(RtpSession* s, uint32_t* v) {
  *v = s->octetsSent;
  return 0;
}
uint32_t EmRTPSenderInfoSetInitRTP(RtpSession* s, uint32_t base) {
  s->timestampBase = base;
  return 0;
}
// The sum wraps modulo 2^32, as RTP timestamps do: a base of 0xFFFFFFF0 with an advance of 0x20
// gives 0x10.
uint32_t EmRTPSenderInfoGetRTP(RtpSession* s, uint32_t* ts) {
  *ts = s->timestampBase + s->timestampAdvance;
  return 0;
}

// The caller's opaque search object serves directly as storage for Tcl's search state, so it must
// be at least as large.
static_assert(sizeof(Tcl_HashSearch) <= sizeof(RtpReportSearch), "the search state fits its slot");

static uint32_t ReportFrom(Tcl_HashEntry* e, ReceiverReportRecord* report) {
  // The record is copied out, so the caller's report stays valid when the table changes later. At
  // the end of the table *report is left untouched.
  if (e == nullptr) return EM_RTP_N_END_OF_LIST;
  *report = *static_cast<ReceiverReportRecord*>(Tcl_GetHashValue(e));
  return 0;
}

uint32_t EmRTPSenderInfoGetFirstReceiverReport(RtpSession* s, RtpMemberId id, RtpReportSearch* search,
                                               ReceiverReportRecord* report) {
  RTP_MEMBER("EmRTPSenderInfoGetFirstReceiverReport");
  if (m->senderState == kNotSender || m->reports == nullptr) {
    RTP_LOG(s, kRtpLogError, kFile, "%s:context,person %ld is not a sender", "EmRTPSenderInfoGetFirstReceiverReport",
            long(id));
    return EM_RTP_E_NOT_SENDER;
  }
  // Fills the search state that EmRTPSenderInfoGetNextReceiverReport continues from, so this call
  // must come first. The table must not gain or lose entries during the walk, or the search state
  // becomes invalid.
  uint32_t r = ReportFrom(Tcl_FirstHashEntry(m->reports, reinterpret_cast<Tcl_HashSearch*>(search)), report);
  if (r != 0) {
    RTP_LOG(s, kRtpLogInfo, kFile, "%s:Last Hash Entry Reached", "EmRTPSenderInfoGetFirstReceiverReport");
  }
  return r;
}

uint32_t EmRTPSenderInfoGetNextReceiverReport(RtpSession* s, RtpMemberId id, RtpReportSearch* search,
                                              ReceiverReportRecord* report) {
  RTP_MEMBER("EmRTPSenderInfoEmRTPGetNextReceiverReport");
  if (m->senderState == kNotSender || m->reports == nullptr) {
    RTP_LOG(s, kRtpLogError, kFile, "%s:context %d,person %ld is not a sender",
            "EmRTPSenderInfoEmRTPGetNextReceiverReport", s->logId, long(id));
    return EM_RTP_E_NOT_SENDER;
  }
  // The position comes entirely from the search state; the id serves just to confirm that the
  // person still exists and is still a sender. Pass the same id as in the first call.
  uint32_t r = ReportFrom(Tcl_NextHashEntry(reinterpret_cast<Tcl_HashSearch*>(search)), report);
  if (r != 0) RTP_LOG(s, kRtpLogError, kFile, "%s:Last Hash Entry Reached", "EmRTPSenderInfoEmRTPGetNextReceiverReport");
  return r;
}

uint32_t EmRTPSenderInfoGetLocalReception(RtpSession* s, RtpMemberId id, ReceiverReportRecord* report) {
  RTP_MEMBER("EmRTPSenderInfoGetFracLost");
  if (m->stats == nullptr) {
    RTP_LOG(s, kRtpLogError, kFile, "%s:context %d, person %ld is not a sender", "EmRTPSenderInfoGetFracLost",
            s->logId, long(id));
    return EM_RTP_E_NOT_SENDER;
  }
  RtpReportBlock b;
  // Computed at the time of the call from the member's reception statistics, not read from the
  // table of received reports. The local participant is the one reporting, hence its own id as
  // reporter.
  ComputeBlockInfo(s, m, &b, nullptr);
  report->reporter = s->self->id;
  report->fractionLost = b.fractionLost;
  report->cumulativeLost = b.cumulativeLost;
  report->extendedHighestSequence = b.extendedHighestSequence;
  report->jitter = b.jitter;
  report->lsr = b.lsr;
  report->dlsr = b.dlsr;
  return 0;
}

}  // extern "C"

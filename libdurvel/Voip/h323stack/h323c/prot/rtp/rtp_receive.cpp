// What received RTP packets and RTCP compounds change in the membership:
// sources, senders, receive statistics, receiver reports, SDES with the
// CNAME rules (collisions, loops, merges), BYE and APP.
#include <cstring>

#include "libdurvel/Voip/h323stack/h323c/prot/rtp/rtp_internal.h"

namespace {

constexpr const char* kFile = "rtp_api_internal";
constexpr uint8_t kSr = 200, kRr = 201, kSdes = 202, kBye = 203, kApp = 204;

const RtpTime& Later(const RtpTime& a, const RtpTime& b) { return RtpTimeAtOrAfter(a, b) ? a : b; }

// The member that sent an RTCP packet becomes the most recent RTCP member,
// whatever the packet's type.
void HeardByRtcp(RtpSession* s, RtpMember* m, int index) {
  s->recentRtcp = m;
  if (index == 0) m->rtcpCount++;
  m->lastRtcp = RtpNow();
}

void ReportBlocks(RtpSession* s, RtpMember* reporter, const RtcpPacketView* v, const RtpSockaddr* address) {
  uint32_t rc = v->packet[0] & 0x1Fu;
  RtpTime now = RtpNow();
  for (uint32_t i = 0; i < rc; ++i) {
    RtpReportBlock b;
    if (EmRTPGetReportBlock(&b, v, i) != 0) break;
    RtpMember* about = GetMemberFromSSRCHash(s, b.ssrc);
    if (about == nullptr) about = EstablishNewMember(s, b.ssrc, 0, address, kAddrRtcp, kMemberUnvalidated);
    if (about == nullptr) continue;
    UpdateSenderTime(s, about, now, false);
    Update_RR(s, reporter, about, &b);
  }
}

void StoreItem(RtpSession* s, RtpMember* m, int t, const char* text, bool laterChunk) {
  EmRTPFree(m->sdes[t - 1]);
  m->sdes[t - 1] = RtpCopyText(text, std::strlen(text));
  if (t == 1) {
    RemoveMemberFromCNAMEHash(s, m);
    EnterCNAMEHashTable(s, m);
    if (laterChunk) {
      ChangeMemberStatus(s, m, kContributorValid);
    } else if (m->memberState != kMemberValid) {
      ChangeMemberStatus(s, m, kMemberValid);
    }
  }
  if (s->changedMemberInfo) s->changedMemberInfo(s, m->id, t, text, 8);
}

// 0, or EM_RTP_W_OWN_PACKET when another source carries the local CNAME.
uint32_t UpdateMemberInfoBySDES(RtpSession* s, const RtcpPacketView* v, const RtpSockaddr* address, uint32_t length,
                                int index) {
  uint32_t chunks = v->packet[0] & 0x1Fu;
  if (chunks == 0) return 0;
  SdesItemIterator it;
  if (EmRTPInitSDESItemIter(&it, v) != 0) return 0;
  RtpMember* m = nullptr;
  uint32_t chunk = 0;
  bool known = address && RtpHasAddress(*address);
  for (;;) {
    if (it.chunk != chunk) {
      chunk = it.chunk;
      bool first = chunk == 1;
      m = UpdateTimeOrCreateMember(s, it.ssrc, address, length, kAddrRtcp,
                                   first ? kMemberUnvalidated : kContributorUnvalidated);
      if (m == nullptr) return EM_RTP_E_NO_MEMORY;
      if (first) {
        CountHeard(s, m);
        HeardByRtcp(s, m, index);
      } else {
        CountContributed(s, m);
      }
    }
    if (it.type == 0) {
      if (it.chunk >= chunks) break;
    } else if (it.type <= EM_RTP_SDES_TYPES) {
      const int t = it.type;
      char text[kRtpMaxText + 1];
      std::memcpy(text, it.text, it.length);
      text[it.length] = 0;
      const bool later = chunk > 1;
      char*& stored = m->sdes[t - 1];
      if (stored) {
        if (std::strcmp(stored, text) != 0) {
          if (t == 1) {
            RtpMember* last = m;
            for (RtpMember* c = m; c; c = c->nextInChain) {
              if (c->sdes[0] && std::strcmp(c->sdes[0], text) == 0) return 0;
              last = c;
            }
            RtpMember* nm = HandleSSRCCollision(s, last, address, kAddrRtcp, text, later);
            if (nm == nullptr) return EM_RTP_E_NO_MEMORY;
            m = nm;
          } else {
            StoreItem(s, m, t, text, later);
          }
        } else if (t == 1 && known &&
                   (!RtpHasAddress(m->rtcpAddress) || FromDifferentSource(m->rtcpAddress, *address, length))) {
          m->rtcpAddress = *address;
          NotifyAddress(s, m, kAddrRtcp);
        }
      } else {
        if (t == 1) {
          RtpMember* other = GetMemberFromCNAMEHash(s, text);
          if (other == s->self && m != s->self) {
            RTP_LOG(s, kRtpLogProtocol, kFile,
                    "%s::\t\t\tUpdateMemberInfoBySDES:context %d, got a foreign packet with \t\t\tour CNAME",
                    "EmRTPPacketReceived", s->logId);
            return EM_RTP_W_OWN_PACKET;
          }
          if (other && other != m) m = MergeMembers(s, m, other);
        }
        if (m->sdes[t - 1] == nullptr) StoreItem(s, m, t, text, later);
      }
    }
    SdesItemIterator next;
    if (EmRTPGetNextItem(&next, &it) != 0) break;
    it = next;
  }
  return 0;
}

void Merge_RR_Hashes(RtpMember* survivor, RtpMember* merged) {
  if (merged->reports == nullptr) return;
  Init_RR_Hash(survivor);
  if (survivor->reports == nullptr) return;
  Tcl_HashSearch search;
  for (Tcl_HashEntry* e = Tcl_FirstHashEntry(merged->reports, &search); e; e = Tcl_NextHashEntry(&search)) {
    auto* from = static_cast<ReceiverReportRecord*>(Tcl_GetHashValue(e));
    int isNew = 0;
    Tcl_HashEntry* t = Tcl_CreateHashEntry(survivor->reports, Tcl_GetHashKey(merged->reports, e), &isNew);
    if (isNew) {
      Tcl_SetHashValue(t, from);
    } else {
      auto* to = static_cast<ReceiverReportRecord*>(Tcl_GetHashValue(t));
      to->fractionLost = from->fractionLost;
      to->cumulativeLost = (to->cumulativeLost + from->cumulativeLost) & 0xFFFFFF;
      if (from->extendedHighestSequence > to->extendedHighestSequence)
        to->extendedHighestSequence = from->extendedHighestSequence;
      if (from->lsr > to->lsr) to->lsr = from->lsr;
      EmRTPFree(from);
    }
    Tcl_SetHashValue(e, nullptr);
  }
  Tcl_DeleteHashTable(merged->reports);
  EmRTPFree(merged->reports);
  merged->reports = nullptr;
}

}  // namespace

uint32_t UpdateMemberInfoByRTP(RtpSession* s, const RtpPacketView* v, const RtpSockaddr* address, uint32_t length) {
  const uint8_t* h = v->header;
  RtpMember* m = UpdateTimeOrCreateMember(s, H32(h + 8), address, length, kAddrRtp, kMemberUnvalidated);
  if (m == nullptr) return EM_RTP_E_NO_MEMORY;
  CountHeard(s, m);
  s->recentRtp = m;
  RtpTime now = RtpNow();
  UpdateSenderTime(s, m, now, true);
  for (uint32_t i = 0; i < (h[0] & 0x0Fu); ++i) {
    uint32_t csrc = 0;
    EmRTPPacketGetCSRC(v, i, &csrc);
    RtpMember* c = UpdateTimeOrCreateMember(s, csrc, address, length, kAddrRtp, kContributorUnvalidated);
    if (c) CountContributed(s, c);
  }
  uint16_t seq = H16(h + 2);
  uint32_t ts = H32(h + 4);
  ReceiveStats* st = m->stats;
  if (st == nullptr) {
    st = m->stats = static_cast<ReceiveStats*>(EmRTPCalloc(1, sizeof(ReceiveStats)));
    if (st == nullptr) return EM_RTP_E_NO_MEMORY;
    st->jitter = -1.0;
    st->lastTimestamp = ts;
    st->lastArrival = now;
    st->baseSequence = st->extendedHighest = seq;
  } else {
    double d = (static_cast<double>(ts) - static_cast<double>(st->lastTimestamp)) -
               RTPTimeDiff(s, &now, &st->lastArrival, h[1] & 0x7Fu);
    double ad = d < 0 ? -d : d;
    st->jitter = st->jitter < 0 ? ad : st->jitter * 0.9375 + ad * 0.0625;
    st->lastTimestamp = ts;
    st->lastArrival = now;
  }
  st->receivedSince++;
  // Forward within half a cycle, or into the next cycle; a number more than
  // half a cycle ahead is a late packet of the cycle before.
  int delta = int{seq} - int(st->extendedHighest & 0xFFFF);
  if (delta > 0 && delta < 32768) {
    st->extendedHighest += static_cast<uint32_t>(delta);
  } else if (delta < -32768) {
    st->extendedHighest += static_cast<uint32_t>(delta + 65536);
  }
  return 0;
}

uint32_t UpdateMemberInfoByRTCP(RtpSession* s, const RtcpPacketView* v, const RtpSockaddr* address, uint32_t length,
                                int index) {
  const uint8_t* p = v->packet;
  uint32_t result = 0;
  RtpTime now = RtpNow();
  switch (p[1]) {
    case kSr:
    case kRr: {
      RtpMember* m = UpdateTimeOrCreateMember(s, H32(p + 4), address, length, kAddrRtcp, kMemberUnvalidated);
      if (m == nullptr) return EM_RTP_E_NO_MEMORY;
      CountHeard(s, m);
      HeardByRtcp(s, m, index);
      if (p[1] == kSr) {
        UpdateSenderTime(s, m, now, false);
        m->srNtpMsw = H32(p + 8);
        m->srNtpLsw = H32(p + 12);
        m->srRtp = H32(p + 16);
        m->srPackets = H32(p + 20);
        m->srOctets = H32(p + 24);
      }
      ReportBlocks(s, m, v, address);
      if (p[1] == kSr) m->lastSr = now;
      break;
    }
    case kSdes:
      result = UpdateMemberInfoBySDES(s, v, address, length, index);
      break;
    case kBye: {
      size_t n = v->byeReasonLength;
      if (n >= sizeof s->lastByeReason) n = sizeof s->lastByeReason - 1;
      if (n) std::memcpy(s->lastByeReason, v->byeReason, n);
      s->lastByeReason[n] = 0;
      uint32_t sc = p[0] & 0x1Fu;
      for (uint32_t i = 0; i < sc; ++i) {
        uint32_t ssrc;
        if (EmRTPGetByeBlock(v, i, &ssrc) != 0) break;
        RtpMember* m = GetMemberFromSSRCHash(s, ssrc);
        if (m == nullptr) m = EstablishNewMember(s, ssrc, 0, address, kAddrRtcp, kMemberUnvalidated);
        if (m == nullptr || m == s->self || (m->collided && m->sdes[0])) continue;
        if (s->recentRtcp == m) s->recentRtcp = nullptr;
        RemoveMember(s, m);
        NotifyUpdate(s, m, EM_RTP_MEMBER_BYE, s->lastByeReason);
        DestroyMember(s, m);
      }
      break;
    }
    case kApp: {
      if (v->length < 8) break;
      RtpMember* m = UpdateTimeOrCreateMember(s, Get32(p + 4), address, length, kAddrRtcp, kMemberUnvalidated);
      if (m == nullptr) return EM_RTP_E_NO_MEMORY;
      CountHeard(s, m);
      HeardByRtcp(s, m, index);
      break;
    }
    default:
      RTP_LOG(s, kRtpLogProtocol, kFile,
              "%s::UpdateMemberInfoByRTCP:\t\t\tcontext %d, invalid RTCP payload type for packet format",
              "EmRTPPacketReceived", s->logId);
      result = EM_RTP_W_INVALID_PACKET;
      break;
  }
  UpdateMembershipLists(s);
  return result;
}

RtpMember* HandleSSRCCollision(RtpSession* s, RtpMember* found, const RtpSockaddr* address, int kind,
                               const char* cname, bool contributor) {
  RtpMember* last = found;
  while (last->nextInChain) last = last->nextInChain;
  const uint32_t ssrc = found->ssrc;
  RtpMember* nm =
      EstablishNewMember(s, ssrc, 0, address, kind, contributor ? kContributorValid : kMemberValid);
  if (nm == nullptr) return nullptr;
  last->collided = 1;
  RemoveMemberFromSSRCHash(s, nm);
  nm->collided = 1;
  last->nextInChain = nm;
  nm->previousInChain = last;
  if (cname) {
    nm->sdes[0] = RtpCopyText(cname, std::strlen(cname));
    if (nm->sdes[0]) EnterCNAMEHashTable(s, nm);
  }
  if (IsContributor(s, ssrc) && s->collidedMember) {
    s->collidedMember(s, found->id, nm->id, EM_RTP_COLLISION_CONTRIBUTOR);
  }
  if (s->self && s->self->ssrc == ssrc) {
    if (s->collidedMember) s->collidedMember(s, found->id, nm->id, EM_RTP_COLLISION_LOCAL);
    if (s->ownSsrc == ssrc) {
      EmRTPSetTimer(s, EM_RTP_EVENT_LEAVE_OLD_SSRC, ssrc, "Leaving to resolve a collision", RtpNow());
      s->previousSsrc = ssrc;
      ComputeNewSSRC(s);
    }
  }
  return nm;
}

RtpMember* MergeMembers(RtpSession* s, RtpMember* a, RtpMember* b) {
  RtpMember* sv = a->id < b->id ? a : b;
  RtpMember* mg = sv == a ? b : a;
  sv->lastHeard = Later(sv->lastHeard, mg->lastHeard);
  sv->lastRtp = Later(sv->lastRtp, mg->lastRtp);
  sv->lastRtcp = Later(sv->lastRtcp, mg->lastRtcp);
  sv->lastSr = Later(sv->lastSr, mg->lastSr);
  AddMergePair(s, mg->id, sv->id);
  if (s->revertingId) {
    s->revertingId(s, sv->id, mg->id, sv->userInfo ? mg->userInfo : 0, 0);
  } else {
    NotifyUpdate(s, mg, EM_RTP_MEMBER_CREATED);
  }
  if (sv->userInfo == 0) sv->userInfo = mg->userInfo;
  // The survivor leaves its own SSRC and takes the merged member's place.
  RepairChain(s, sv);
  RemoveMemberFromSSRCHash(s, sv);
  RemoveMemberFromCNAMEHash(s, sv);
  sv->ssrc = mg->ssrc;
  sv->collided = mg->collided;
  sv->local = IsContributor(s, sv->ssrc) ? 1 : 0;
  for (int t = 0; t < EM_RTP_SDES_TYPES; ++t) {
    if (mg->sdes[t] == nullptr) continue;
    bool changed = sv->sdes[t] == nullptr || std::strcmp(sv->sdes[t], mg->sdes[t]) != 0;
    EmRTPFree(sv->sdes[t]);
    sv->sdes[t] = mg->sdes[t];
    mg->sdes[t] = nullptr;
    if (changed && s->changedMemberInfo) s->changedMemberInfo(s, sv->id, t + 1, sv->sdes[t], 8);
  }
  if (mg->srRtp > sv->srRtp) sv->srRtp = mg->srRtp;
  if (mg->srNtpMsw > sv->srNtpMsw || (mg->srNtpMsw == sv->srNtpMsw && mg->srNtpLsw > sv->srNtpLsw)) {
    sv->srNtpMsw = mg->srNtpMsw;
    sv->srNtpLsw = mg->srNtpLsw;
  }
  if (mg->stats && !sv->stats) {
    sv->stats = mg->stats;
    mg->stats = nullptr;
  } else if (mg->stats && sv->stats) {
    ReceiveStats* x = sv->stats;
    const ReceiveStats* y = mg->stats;
    if (y->lastTimestamp > x->lastTimestamp) x->lastTimestamp = y->lastTimestamp;
    x->lastArrival = Later(x->lastArrival, y->lastArrival);
    x->receivedBefore += y->receivedBefore;
    if (y->extendedHighest > x->extendedHighest) x->extendedHighest = y->extendedHighest;
  }
  if (sv->senderState != kNotSender && mg->senderState != kNotSender) Merge_RR_Hashes(sv, mg);
  // Chain and table places move to the survivor.
  sv->previousInChain = mg->previousInChain;
  sv->nextInChain = mg->nextInChain;
  if (sv->previousInChain) sv->previousInChain->nextInChain = sv;
  if (sv->nextInChain) sv->nextInChain->previousInChain = sv;
  mg->previousInChain = mg->nextInChain = nullptr;
  bool heldEntry = mg->ssrcLink != nullptr;
  RemoveMemberFromSSRCHash(s, mg);
  DestroyMember(s, mg);
  if (heldEntry || GetMemberFromSSRCHash(s, sv->ssrc) == nullptr) EnterSSRCHashTable(s, sv);
  if (sv->sdes[0]) EnterCNAMEHashTable(s, sv);
  return sv;
}

ReceiverReportRecord* Update_RR(RtpSession*, RtpMember* reporter, RtpMember* sender, const RtpReportBlock* block) {
  if (block->ssrc != sender->ssrc || sender->senderState == kNotSender) return nullptr;
  Init_RR_Hash(sender);
  if (sender->reports == nullptr) return nullptr;
  int isNew = 0;
  Tcl_HashEntry* e = Tcl_CreateHashEntry(sender->reports,
                                         reinterpret_cast<const char*>(static_cast<uintptr_t>(reporter->id)), &isNew);
  auto* r = static_cast<ReceiverReportRecord*>(isNew ? nullptr : Tcl_GetHashValue(e));
  if (r == nullptr) {
    r = static_cast<ReceiverReportRecord*>(EmRTPCalloc(1, sizeof(ReceiverReportRecord)));
    if (r == nullptr) {
      Tcl_DeleteHashEntry(e);
      return nullptr;
    }
    Tcl_SetHashValue(e, r);
  }
  r->reporter = reporter->id;
  r->fractionLost = block->fractionLost;
  r->cumulativeLost = block->cumulativeLost & 0xFFFFFF;
  r->extendedHighestSequence = block->extendedHighestSequence;
  r->jitter = block->jitter;
  r->lsr = block->lsr;
  r->dlsr = block->dlsr;
  return r;
}

// The member store: member and sender states, the two time-ordered lists,
// the SSRC, unique-id and CNAME tables, collision chains, the merge table,
// the choice of the local SSRC and the time-outs.
#include <cstring>
#include <initializer_list>

#include "libdurvel/Voip/h323stack/h323c/prot/rtp/rtp_internal.h"

namespace {

// ---- Lists ----------------------------------------------------------------------

bool Counted(const MemberList* list, const RtpSession* s, const RtpMember* m) {
  // The tested state depends on which of the session's two lists is passed. The member list counts
  // fully valid members, so contributors are left out, and the sender list counts active senders,
  // so former ones are left out.
  return list == &s->members ? m->memberState == kMemberValid : m->senderState == kActiveSender;
}

int ListInsert(RtpSession* s, MemberList* list, RtpMemberLink* link) {
  // The link's list pointer doubles as its "is queued" flag, so a link that already sits in a list
  // is refused instead of being threaded twice.
  if (link == nullptr || link->list != nullptr) return 0;
  link->older = list->newest;
  link->newer = nullptr;
  if (list->newest) {
    list->newest->newer = link;
  } else {
    list->oldest = link;
  }
  list->newest = link;
  link->list = list;
  list->count++;
  // A null cursor means the time-out pass has gone over every entry. The new link is then the
  // first one still to be looked at.
  if (list->cursor == nullptr) list->cursor = link;
  if (Counted(list, s, link->member)) list->counted++;
  return 1;
}

int ListPull(RtpSession* s, MemberList* list, RtpMemberLink* link) {
  if (link == nullptr || link->list != list) return 0;
  // The cursor steps to the newer neighbour, so it never points at a pulled link. It becomes null
  // when the newest entry is taken out.
  if (list->cursor == link) list->cursor = link->newer;
  if (link->older) {
    link->older->newer = link->newer;
  } else {
    list->oldest = link->newer;
  }
  if (link->newer) {
    link->newer->older = link->older;
  } else {
    list->newest = link->older;
  }
  link->older = link->newer = nullptr;
  link->list = nullptr;
  list->count--;
  // The member's state must still be the one it was counted under. A caller that pulls a link and
  // also assigns the state directly has to pull first, or the counter drifts.
  if (Counted(list, s, link->member)) list->counted--;
  return 1;
}

// ---- Tables -----------------------------------------------------------------------

uint32_t CnameHash(const char* text) {
  // A null text hashes to bucket 0. For "ab" the steps give 97, then 97 * 33 + 98 = 3299, and the
  // low ten bits select bucket 227.
  uint32_t h = 0;
  if (text) {
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c) h = (h * 33 + *c) % 65536;
  }
  return h & 0x3FF;
}

// New entries go to the head of the bucket, so a lookup meets the latest entry first. The caller
// keeps the returned link, which allows removal without a search.
RtpHashLink* TableEnter(RtpHashBucket* bucket, RtpMember* m) {
  auto* link = static_cast<RtpHashLink*>(EmRTPCalloc(1, sizeof(RtpHashLink)));
  if (link == nullptr) return nullptr;
  link->member = m;
  link->bucket = bucket;
  link->next = bucket->first;
  if (bucket->first) {
    bucket->first->previous = link;
  } else {
    bucket->last = link;
  }
  bucket->first = link;
  bucket->count++;
  return link;
}

// Works through the address of the member's own link field and clears it. A second removal of the
// same entry therefore does nothing, which lets DestroyMember run after RemoveMember. The bucket
// comes from the link, so removal does not depend on the key still hashing to the same place.
void TableRemove(RtpHashLink** slot) {
  RtpHashLink* link = *slot;
  if (link == nullptr) return;
  RtpHashBucket* b = link->bucket;
  if (link->previous) {
    link->previous->next = link->next;
  } else {
    b->first = link->next;
  }
  if (link->next) {
    link->next->previous = link->previous;
  } else {
    b->last = link->previous;
  }
  b->count--;
  EmRTPFree(link);
  *slot = nullptr;
}

RtpTime Duration(double seconds) {
  RtpTime d{};
  ConvertDoubleToTime(&d, seconds);
  return d;
}

bool Expired(const RtpTime& since, const RtpTime& now, double seconds) {
  RtpTime d = Duration(seconds);
  return EmRTPTimeExpired(&since, &now, &d) != 0;
}

// The local participant and members flagged as local are exempt from the member time-outs, because
// no incoming packets need refresh them.
bool Spared(const RtpSession* s, const RtpMember* m) { return m == s->self || m->local; }

void FreeStats(RtpMember* m) {
  EmRTPFree(m->stats);
  m->stats = nullptr;
}

// Takes a member out of the sender list: sender state 0, its statistics and
// reports gone; `notify` reports code 16.
void LeaveSenders(RtpSession* s, RtpMember* m, bool notify) {
  // The pull comes before the state change. ListPull lowers the active count by the old state, and
  // ChangeSenderStatus then finds the link unlisted and does not lower it a second time.
  ListPull(s, &s->senders, m->senderLink);
  if (notify) {
    ChangeSenderStatus(s, m, kNotSender);
  } else {
    m->senderState = kNotSender;
  }
  FreeStats(m);
  Delete_RR_Hash(m);
}

}  // namespace

// ---- Notifications ----------------------------------------------------------------

void NotifyUpdate(RtpSession* s, RtpMember* m, uint32_t code, void* extra) {
  if (s->updateMember) s->updateMember(s, m->id, code, extra);
}

void NotifyAddress(RtpSession* s, RtpMember* m, int kind) {
  if (s->changedMemberAddress && m->id != 0) {
    s->changedMemberAddress(s, m->id, kind == kAddrRtp ? &m->rtpAddress : &m->rtcpAddress, kind);
  }
}

// ---- Tables -------------------------------------------------------------------------

void RTP_Membership_Initialize(RtpSession* s) {
  // The tables and lists are zeroed without freeing anything, so members of an earlier use must
  // already have been destroyed through CleanMembers.
  std::memset(s->ssrcTable, 0, sizeof s->ssrcTable);
  std::memset(s->idTable, 0, sizeof s->idTable);
  std::memset(s->cnameTable, 0, sizeof s->cnameTable);
  std::memset(&s->members, 0, sizeof s->members);
  std::memset(&s->senders, 0, sizeof s->senders);
}

int EnterSSRCHashTable(RtpSession* s, RtpMember* m) {
  if (m->ssrcLink) return 0;
  m->ssrcLink = TableEnter(&s->ssrcTable[m->ssrc & 0x3FF], m);
  return m->ssrcLink != nullptr;
}
void RemoveMemberFromSSRCHash(RtpSession*, RtpMember* m) { TableRemove(&m->ssrcLink); }
// Returns the entry held in the table. Other members that share the SSRC after a collision are
// reached from it through nextInChain.
RtpMember* GetMemberFromSSRCHash(RtpSession* s, uint32_t ssrc) {
  for (RtpHashLink* l = s->ssrcTable[ssrc & 0x3FF].first; l; l = l->next) {
    if (l->member->ssrc == ssrc) return l->member;
  }
  return nullptr;
}

RtpMember* GetMemberFromUniqueIDHash(RtpSession* s, RtpMemberId id) {
  // Merged ids are translated first, so an id the application kept from before a merge still finds
  // the surviving member.
  id = RemapPerson(s, id);
  for (RtpHashLink* l = s->idTable[id % kRtpHashBuckets].first; l; l = l->next) {
    if (l->member->id == id) return l->member;
  }
  return nullptr;
}

int EnterCNAMEHashTable(RtpSession* s, RtpMember* m) {
  if (m->cnameLink) return 0;
  // The bucket is chosen from the text the member has now. Before sdes[0] changes, the entry has
  // to be removed, and afterwards entered again, or lookups by the new name search the wrong
  // bucket.
  m->cnameLink = TableEnter(&s->cnameTable[CnameHash(m->sdes[0])], m);
  return m->cnameLink != nullptr;
}
void RemoveMemberFromCNAMEHash(RtpSession*, RtpMember* m) { TableRemove(&m->cnameLink); }
// The whole text must match: a CNAME that is only a prefix of another names
// another participant.
RtpMember* GetMemberFromCNAMEHash(RtpSession* s, const char* cname) {
  for (RtpHashLink* l = s->cnameTable[CnameHash(cname)].first; l; l = l->next) {
    const char* c = l->member->sdes[0];
    if (c && std::strcmp(c, cname) == 0) return l->member;
  }
  return nullptr;
}

// Follows merges transitively. With the pairs 5 to 7 and 7 to 9, id 5 becomes 7 and then 9, and
// the next search finds no pair and ends the loop. An id without a pair comes back unchanged.
RtpMemberId RemapPerson(RtpSession* s, RtpMemberId id) {
  // Each pair points to a later survivor; the bound keeps a damaged table
  // from looping.
  for (uint32_t hops = 0; hops <= s->mergeCount; ++hops) {
    uint32_t i = 0;
    while (i < s->mergeCount && s->mergeFrom[i] != id) ++i;
    if (i == s->mergeCount) break;
    id = s->mergeTo[i];
  }
  return id;
}

void AddMergePair(RtpSession* s, RtpMemberId from, RtpMemberId to) {
  // There is always room for this write, because the count is halved as soon as it reaches the
  // maximum.
  s->mergeFrom[s->mergeCount] = from;
  s->mergeTo[s->mergeCount] = to;
  if (++s->mergeCount == kRtpMergeMax) {
    // When the table is full the older half is dropped and the newer half moves to the front,
    // keeping its order. Ids whose pairs are dropped are no longer translated.
    const uint32_t half = kRtpMergeMax / 2;
    std::memmove(s->mergeFrom, s->mergeFrom + half, half * sizeof(uint32_t));
    std::memmove(s->mergeTo, s->mergeTo + half, half * sizeof(uint32_t));
    s->mergeCount = half;
  }
}

bool SsrcInUse(RtpSession* s, uint32_t ssrc) { return GetMemberFromSSRCHash(s, ssrc) != nullptr; }

bool IsContributor(RtpSession* s, uint32_t ssrc) {
  for (RtpContributor* c = s->contributors; c; c = c->next) {
    if (c->ssrc == ssrc) return true;
  }
  return false;
}

// ---- Receiver-report tables -----------------------------------------------------------

void Init_RR_Hash(RtpMember* m) {
  // An existing table is kept with its contents. If the allocation fails, reports stays null,
  // which the other report functions here treat as "no table".
  if (m->reports) return;
  m->reports = static_cast<Tcl_HashTable*>(EmRTPMalloc(sizeof(Tcl_HashTable)));
  if (m->reports) Tcl_InitHashTable(m->reports, TCL_ONE_WORD_KEYS);
}

void Delete_RR_Hash(RtpMember* m) {
  if (m->reports == nullptr) return;
  Tcl_HashSearch search;
  for (Tcl_HashEntry* e = Tcl_FirstHashEntry(m->reports, &search); e; e = Tcl_NextHashEntry(&search)) {
    // The table stores only pointers to the reports, and Tcl_DeleteHashTable does not free what
    // they point to, so each report is freed first.
    EmRTPFree(Tcl_GetHashValue(e));
  }
  Tcl_DeleteHashTable(m->reports);
  EmRTPFree(m->reports);
  m->reports = nullptr;
}

// Deletes the entry keyed by this member's id from the table of every listed sender. Walking the
// sender list is enough, because UpdateSenderTime creates the tables for members entering that
// list and LeaveSenders deletes them.
void Clear_Member_RRs(RtpSession* s, RtpMember* m) {
  for (RtpMemberLink* l = s->senders.oldest; l; l = l->newer) {
    Tcl_HashTable* t = l->member->reports;
    if (t == nullptr) continue;
    Tcl_HashEntry* e = Tcl_FindHashEntry(t, reinterpret_cast<const char*>(static_cast<uintptr_t>(m->id)));
    if (e) {
      EmRTPFree(Tcl_GetHashValue(e));
      Tcl_DeleteHashEntry(e);
    }
  }
}

// ---- Members ------------------------------------------------------------------------

RtpMember* EstablishNewMember(RtpSession* s, uint32_t ssrc, uint32_t userInfo, const RtpSockaddr* address,
                              int kind, uint32_t initialState) {
  // The member and both list links are allocated together, so later moves between lists need no
  // memory and cannot fail for lack of it.
  auto* m = static_cast<RtpMember*>(EmRTPCalloc(1, sizeof(RtpMember)));
  auto* ml = static_cast<RtpMemberLink*>(EmRTPCalloc(1, sizeof(RtpMemberLink)));
  auto* sl = static_cast<RtpMemberLink*>(EmRTPCalloc(1, sizeof(RtpMemberLink)));
  if (m == nullptr || ml == nullptr || sl == nullptr) {
    EmRTPFree(m);
    EmRTPFree(ml);
    EmRTPFree(sl);
    return nullptr;
  }
  ml->member = sl->member = m;
  m->membershipLink = ml;
  m->senderLink = sl;
  // The id is only borrowed here. The session's counter advances after both table entries succeed,
  // so a failed creation uses up no id.
  m->id = s->nextUniqueId;
  m->ssrc = ssrc;
  m->userInfo = userInfo;
  RtpSetNoAddress(&m->rtpAddress);
  RtpSetNoAddress(&m->rtcpAddress);
  bool withAddress = address && RtpHasAddress(*address);
  if (withAddress) (kind == kAddrRtp ? m->rtpAddress : m->rtcpAddress) = *address;
  m->lastHeard = RtpNow();
  m->memberState = initialState;
  // Both table entries are made before the member is listed or announced. A failure therefore has
  // at most the SSRC entry to undo, and the application never hears of the member.
  if (!EnterSSRCHashTable(s, m) ||
      (m->idLink = TableEnter(&s->idTable[m->id % kRtpHashBuckets], m)) == nullptr) {
    RemoveMemberFromSSRCHash(s, m);
    EmRTPFree(ml);
    EmRTPFree(sl);
    EmRTPFree(m);
    return nullptr;
  }
  s->nextUniqueId++;
  // The member goes to the newest end, which matches the lastHeard time set just above and keeps
  // the list in time order.
  ListInsert(s, &s->members, ml);
  NotifyUpdate(s, m, EM_RTP_MEMBER_CREATED);
  if (withAddress) NotifyAddress(s, m, kind);
  return m;
}

RtpMember* UpdateTimeOrCreateMember(RtpSession* s, uint32_t ssrc, const RtpSockaddr* address, uint32_t length,
                                    int kind, uint32_t initialState) {
  RtpMember* m = GetMemberFromSSRCHash(s, ssrc);
  if (m == nullptr) return EstablishNewMember(s, ssrc, 0, address, kind, initialState);
  if (address && RtpHasAddress(*address)) {
    RtpMember* pick = m;
    // Members sharing an SSRC are told apart by source address. The walk stops at the first one
    // that has no address of this kind yet or whose address matches; if there is none, the last
    // member of the chain is taken.
    for (RtpMember* c = m; c; c = c->nextInChain) {
      pick = c;
      const RtpSockaddr& a = kind == kAddrRtp ? c->rtpAddress : c->rtcpAddress;
      if (!RtpHasAddress(a) || !FromDifferentSource(a, *address, length)) break;
    }
    m = pick;
    RtpSockaddr& a = kind == kAddrRtp ? m->rtpAddress : m->rtcpAddress;
    // The first address seen for this kind is learned and reported. An address already stored is
    // not overwritten here.
    if (!RtpHasAddress(a)) {
      a = *address;
      NotifyAddress(s, m, kind);
    }
  }
  UpdateMemberTime(s, m, RtpNow());
  return m;
}

void UpdateMemberTime(RtpSession* s, RtpMember* m, const RtpTime& time) {
  m->lastHeard = time;
  // Pulling and reinserting moves the member to the newest end. The time-out loops stop at the
  // first entry that has not expired, so they rely on this order. A member that is not listed just
  // gets the new time.
  if (ListPull(s, &s->members, m->membershipLink)) ListInsert(s, &s->members, m->membershipLink);
}

void CountHeard(RtpSession* s, RtpMember* m) {
  m->heardCount++;
  // A new source needs two packets before it counts as valid: the first leaves heardCount at 1 and
  // the state alone, the second validates it. A member that fell silent is valid again after one
  // packet.
  if ((m->memberState == kMemberUnvalidated && m->heardCount >= 2) || m->memberState == kMemberSilent) {
    ChangeMemberStatus(s, m, kMemberValid);
  }
}

void CountContributed(RtpSession* s, RtpMember* m) {
  m->contributedCount++;
  if ((m->memberState == kContributorUnvalidated && m->contributedCount >= 2) ||
      m->memberState == kContributorSilent) {
    ChangeMemberStatus(s, m, kContributorValid);
  }
}

void ChangeMemberStatus(RtpSession* s, RtpMember* m, uint32_t state) {
  uint32_t old = m->memberState;
  if (old == state) return;
  // The counter and the notifications apply only to a listed member. For an unlisted one just the
  // state changes, and ListInsert counts it by that state later.
  bool listed = m->membershipLink && m->membershipLink->list == &s->members;
  if (listed && old == kMemberValid) s->members.counted--;
  m->memberState = state;
  if (listed && state == kMemberValid) s->members.counted++;
  if (!listed) return;
  auto in = [](uint32_t v, uint32_t a, uint32_t b) { return v == a || v == b; };
  // This value means "nothing to report". It remains for moves that keep the same standing, such
  // as from valid contributor to valid member.
  uint32_t code = UINT32_MAX;
  if (in(state, kMemberValid, kContributorValid)) {
    if (in(old, kMemberUnvalidated, kContributorUnvalidated)) code = EM_RTP_MEMBER_VALIDATED;
    if (in(old, kMemberSilent, kContributorSilent)) code = EM_RTP_MEMBER_HEARD_AGAIN;
  } else if (in(state, kMemberSilent, kContributorSilent)) {
    if (!in(old, kMemberSilent, kContributorSilent)) code = EM_RTP_MEMBER_TIMED_OUT;
  } else if (in(old, kMemberSilent, kContributorSilent)) {
    code = EM_RTP_MEMBER_HEARD_AGAIN;
  }
  if (code != UINT32_MAX) NotifyUpdate(s, m, code);
}

// Unlike ChangeMemberStatus, this also notifies for a member outside the list. LeaveSenders
// depends on that, since it has already pulled the link.
void ChangeSenderStatus(RtpSession* s, RtpMember* m, uint32_t state) {
  uint32_t old = m->senderState;
  if (old == state) return;
  bool listed = m->senderLink && m->senderLink->list == &s->senders;
  if (listed && old == kActiveSender) s->senders.counted--;
  m->senderState = state;
  if (listed && state == kActiveSender) s->senders.counted++;
  uint32_t code;
  if (state == kActiveSender) {
    code = EM_RTP_MEMBER_ACTIVE_SENDER;
  } else if (state == kFormerSender) {
    // Becoming a former sender without having been an active one is reported as a purported
    // sender: something indicated that the member sends, but it does not qualify as active.
    code = old == kNotSender ? EM_RTP_MEMBER_PURPORTED_SENDER : EM_RTP_MEMBER_FORMER_SENDER;
  } else {
    code = EM_RTP_MEMBER_NOT_SENDER;
  }
  NotifyUpdate(s, m, code);
}

int UpdateSenderTime(RtpSession* s, RtpMember* m, const RtpTime& now, bool byRtp) {
  // Without an RTP packet a former sender is not refreshed. Its lastSender time stays as it was,
  // so it can still reach the time-out.
  if (m->senderState == kFormerSender && !byRtp) return 1;
  bool fresh = m->senderLink->list == nullptr;
  if (!fresh && !ListPull(s, &s->senders, m->senderLink)) return 0;
  uint32_t state;
  // A member that is not yet fully valid is listed as a former sender even when RTP arrived, which
  // keeps it out of the active count.
  if (m->memberState != kMemberValid) {
    state = kFormerSender;
  } else if (byRtp || m->senderState == kActiveSender) {
    state = kActiveSender;
  } else {
    state = kFormerSender;
  }
  // The state changes while the link is in neither list, so this call leaves the active count
  // alone and ListInsert below counts the member under its new state.
  ChangeSenderStatus(s, m, state);
  if (byRtp) m->lastRtp = now;
  m->lastSender = now;
  if (!ListInsert(s, &s->senders, m->senderLink)) return 0;
  // The report table lives as long as the member's stay in the sender list, so it is created on
  // entry and not on each refresh.
  if (fresh) Init_RR_Hash(m);
  return 1;
}

void RepairChain(RtpSession* s, RtpMember* m) {
  RtpMember* prev = m->previousInChain;
  RtpMember* next = m->nextInChain;
  if (prev) prev->nextInChain = next;
  if (next) next->previousInChain = prev;
  // One member of a collision chain holds the SSRC table entry. If the leaving member holds it,
  // the next one takes it over, since the rest of the chain is reached from there.
  if (m->ssrcLink && next && next->ssrc == m->ssrc) {
    RemoveMemberFromSSRCHash(s, m);
    EnterSSRCHashTable(s, next);
  }
  m->nextInChain = m->previousInChain = nullptr;
  if (prev || next) m->collided = 0;
  for (RtpMember* c : {prev, next}) {
    // A neighbour left without links no longer collides with anyone. Taking B out of A-B-C leaves
    // A and C marked, while taking A out of A-B clears B.
    if (c && c->nextInChain == nullptr && c->previousInChain == nullptr) c->collided = 0;
  }
}

int RemoveMember(RtpSession* s, RtpMember* m) {
  if (m->senderLink && m->senderLink->list) LeaveSenders(s, m, false);
  FreeStats(m);
  // The local member gives up its sender state and statistics but stays in the member list and the
  // SSRC table. The result 0 tells the caller so.
  if (m == s->self) return 0;
  ListPull(s, &s->members, m->membershipLink);
  RemoveMemberFromSSRCHash(s, m);
  return 1;
}

// Frees the member and everything that refers to it. It can follow RemoveMember or run alone, as
// in CleanMembers, because the list and table removals do nothing for entries already gone.
void DestroyMember(RtpSession* s, RtpMember* m) {
  for (char*& text : m->sdes) {
    EmRTPFree(text);
    text = nullptr;
  }
  FreeStats(m);
  Clear_Member_RRs(s, m);
  ListPull(s, &s->members, m->membershipLink);
  ListPull(s, &s->senders, m->senderLink);
  RepairChain(s, m);
  RemoveMemberFromSSRCHash(s, m);
  TableRemove(&m->idLink);
  RemoveMemberFromCNAMEHash(s, m);
  // The session keeps bare pointers to members it used lately. They are cleared here so that none
  // outlives the memory.
  if (s->recentRtp == m) s->recentRtp = nullptr;
  if (s->recentRtcp == m) s->recentRtcp = nullptr;
  if (s->self == m) s->self = nullptr;
  Delete_RR_Hash(m);
  EmRTPFree(m->membershipLink);
  EmRTPFree(m->senderLink);
  EmRTPFree(m);
}

void CleanMembers(RtpSession* s) {
  // Every created member has an entry in the id table, so emptying it reaches members that are in
  // no list as well. DestroyMember removes the entry, which is what moves bucket.first on.
  for (auto& bucket : s->idTable) {
    while (bucket.first) DestroyMember(s, bucket.first->member);
  }
}

void ComputeNewSSRC(RtpSession* s) {
  RtpMember* self = s->self;
  for (int i = 0; i < 50; ++i) {
    // Bits set in the mask come from the fixed value, the others are random. With mask 0xFF000000
    // and fixed bits 0x12000000, the random value 0xABCDEF01 becomes 0x12CDEF01. If 50 candidates
    // are all taken, the old SSRC stays.
    uint32_t c = (EmRTPRandom32(s->ownSsrc) & ~s->ssrcFixedMask) | (s->ssrcFixedBits & s->ssrcFixedMask);
    if (SsrcInUse(s, c)) continue;
    // The chain is repaired before the table entry and the SSRC change, because RepairChain uses
    // both to pass the entry on to a member with the old SSRC.
    RepairChain(s, self);
    self->collided = 0;
    RemoveMemberFromSSRCHash(s, self);
    self->ssrc = c;
    s->ownSsrc = c;
    EnterSSRCHashTable(s, self);
    return;
  }
}

// ---- Time-outs ------------------------------------------------------------------------

void TimeOutPurportedSenders(RtpSession* s, double ts) {
  RtpTime now = RtpNow();
  while (RtpMemberLink* l = s->senders.oldest) {
    RtpMember* m = l->member;
    // The list is ordered by lastSender, so the first entry that has not expired ends the search.
    // Each pass removes the oldest entry, which makes the loop finish.
    if (!Expired(m->lastSender, now, 5 * ts)) break;
    LeaveSenders(s, m, true);
  }
}

void UpdateMembershipLists(RtpSession* s) {
  const double ts = ComputeSenderRTCPSendDelay(s);
  const double tr = ComputeReceiverRTCPSendDelay(s);
  const RtpTime now = RtpNow();
  // Long-quiet senders leave first. If the cursor was on one of them, ListPull has moved it, so
  // the walk below starts from a listed entry.
  TimeOutPurportedSenders(s, ts);

  RtpMemberLink* l = s->senders.cursor;
  while (l) {
    RtpMember* m = l->member;
    if (!Expired(m->lastSender, now, ts)) break;
    // Senders older than the cursor were handled by earlier calls. Those quiet for longer than one
    // interval become former senders but stay listed until five intervals have passed.
    if (m->senderState == kActiveSender) ChangeSenderStatus(s, m, kFormerSender);
    l = l->newer;
  }
  s->senders.cursor = l;

  for (l = s->members.oldest; l;) {
    RtpMember* m = l->member;
    // The neighbour is read before the member can be destroyed, since its link is freed with it.
    RtpMemberLink* next = l->newer;
    if (!Spared(s, m)) {
      if (!Expired(m->lastHeard, now, 15 * tr)) break;
      RemoveMember(s, m);
      // The application is told between removal and destruction, while the member still exists and
      // its id can still be looked up.
      NotifyUpdate(s, m, EM_RTP_MEMBER_REMOVED);
      DestroyMember(s, m);
    }
    l = next;
  }

  for (l = s->members.cursor; l;) {
    RtpMember* m = l->member;
    RtpMemberLink* next = l->newer;
    if (!Spared(s, m)) {
      // Members from the cursor on have not yet passed this shorter limit. With tr at 5 seconds a
      // valid member turns silent after 25 seconds and is removed after 75.
      if (!Expired(m->lastHeard, now, 5 * tr)) break;
      switch (m->memberState) {
        case kMemberValid:
          ChangeMemberStatus(s, m, kMemberSilent);
          break;
        case kContributorValid:
          ChangeMemberStatus(s, m, kContributorSilent);
          break;
        // A source that never became valid is dropped at the shorter limit and gets no silent
        // phase.
        case kMemberUnvalidated:
        case kContributorUnvalidated:
          RemoveMember(s, m);
          NotifyUpdate(s, m, EM_RTP_MEMBER_UNVALIDATED_DROPPED);
          DestroyMember(s, m);
          break;
        default:
          break;
      }
    }
    l = next;
  }
  // The next call resumes here. A member heard again is reinserted at the newest end, so it is
  // examined again in its turn.
  s->members.cursor = l;
}

// ---- Generic list ------------------------------------------------------------------------

void InitList(RtpList* list) { *list = RtpList{}; }

int PullMember(RtpList* list, RtpListLink* link) {
  // Checking the owner as well as null keeps a link of another list from changing this list's ends
  // and count.
  if (link == nullptr || link->list != list) return 0;
  (link->previous ? link->previous->next : list->first) = link->next;
  (link->next ? link->next->previous : list->last) = link->previous;
  link->next = link->previous = nullptr;
  link->list = nullptr;
  list->count--;
  return 1;
}

// A null `after` puts the link at the front. Otherwise `after` must belong to this list, and a
// link that is already in a list is refused.
int UnsortedInsertMember(RtpList* list, RtpListLink* link, RtpListLink* after) {
  if (link == nullptr || link->list != nullptr || (after && after->list != list)) return 0;
  link->previous = after;
  link->next = after ? after->next : list->first;
  (link->next ? link->next->previous : list->last) = link;
  (after ? after->next : list->first) = link;
  link->list = list;
  list->count++;
  return 1;
}

// Equal items keep their order of arrival: inserting 3 into 1, 3, 5 puts it behind the existing 3.
// The search runs forward from the hint, so the hint must not lie beyond the right place. A hint
// from another list is ignored.
int SortedInsertMember(RtpList* list, RtpListLink* link, RtpListLink* hint, int (*compare)(const void*, const void*)) {
  if (link == nullptr || link->list != nullptr) return 0;
  RtpListLink* at = hint && hint->list == list ? hint : list->first;
  RtpListLink* after = at ? at->previous : list->last;
  for (; at && compare(at->item, link->item) <= 0; at = at->next) after = at;
  return UnsortedInsertMember(list, link, after);
}

// The session context, the member records and the functions the library's
// files share.
#pragma once

#include <tcl.h>

#include <cstdint>
#include <cstring>

#include "libdurvel/Voip/h323stack/h323c/prot/rtp/em_rtp.h"

inline constexpr int kRtpHashBuckets = 1024;
inline constexpr int kRtpMergeMax = 2000;
inline constexpr int kRtpPayloadTypes = 128;
inline constexpr int kRtpMaxText = 255;

// Member states.
inline constexpr uint32_t kMemberUnvalidated = 0, kMemberValid = 1, kMemberSilent = 2,
                          kContributorUnvalidated = 3, kContributorValid = 4, kContributorSilent = 5;
// Sender states.
inline constexpr uint32_t kNotSender = 0, kFormerSender = 1, kActiveSender = 2;
// Address kinds.
inline constexpr int kAddrRtp = 0, kAddrRtcp = 1;

struct RtpMemberLink {
  RtpMember* member;
  RtpMemberLink* older;
  RtpMemberLink* newer;
  struct MemberList* list;
};

struct MemberList {
  RtpMemberLink* newest;
  RtpMemberLink* oldest;
  uint32_t count;
  RtpMemberLink* cursor;
  uint32_t counted;  // listed members in state 1 (membership) or 2 (senders)
};

struct RtpHashLink {
  RtpMember* member;
  RtpHashLink* next;
  RtpHashLink* previous;
  struct RtpHashBucket* bucket;
};

struct RtpHashBucket {
  RtpHashLink* first;
  RtpHashLink* last;
  uint32_t count;
};

struct ReceiveStats {
  double jitter;  // timestamp units; -1.0 while there is no estimate
  uint32_t lastTimestamp;
  RtpTime lastArrival;
  uint32_t receivedSince;
  uint32_t receivedBefore;
  uint32_t baseSequence;
  uint32_t extendedHighest;
  uint32_t expectedAtLastReport;
};

struct RtpMember {
  RtpMemberId id;
  uint32_t ssrc;
  RtpTime lastHeard;
  RtpTime lastRtp;
  RtpTime lastRtcp;
  RtpTime lastSender;
  uint32_t memberState;
  uint32_t senderState;
  RtpTime lastSr;
  uint32_t userInfo;
  uint32_t collided;
  RtpMember* nextInChain;
  RtpMember* previousInChain;
  RtpSockaddr rtpAddress;
  RtpSockaddr rtcpAddress;
  char* sdes[EM_RTP_SDES_TYPES];
  uint32_t srRtp;
  uint32_t srNtpMsw;
  uint32_t srNtpLsw;
  uint32_t srPackets;
  uint32_t srOctets;
  ReceiveStats* stats;
  Tcl_HashTable* reports;  // reporter's id -> ReceiverReportRecord, while a sender
  uint32_t heardCount;
  uint32_t contributedCount;
  uint32_t rtcpCount;
  uint32_t local;
  RtpMemberLink* membershipLink;
  RtpMemberLink* senderLink;
  RtpHashLink* ssrcLink;
  RtpHashLink* idLink;
  RtpHashLink* cnameLink;
};

struct RtpContributor {
  uint32_t ssrc;
  RtpContributor* next;
};

struct RtpSession {
  uint32_t logId;
  uint32_t reconsideration;
  uint32_t previousMembers;
  uint32_t ssrcFixedBits;
  uint32_t ssrcFixedMask;
  uint32_t ownSsrc;
  uint32_t packetsSent;
  uint32_t octetsSent;
  uint32_t tickTable[kRtpPayloadTypes];
  uint32_t csrcCount;
  uint32_t* csrc;
  RtpContributor* contributors;
  float bandwidth;
  float rtcpFraction;
  float senderFraction;
  uint32_t userInfo;
  uint32_t highLevelInfo;
  uint32_t previousSsrc;
  uint32_t timestampBase;
  uint32_t timestampAdvance;
  uint32_t initialSequence;
  uint32_t nextSequence;
  const uint16_t* extension;
  uint32_t busy;
  RtpTime lastRtcpTime;
  uint32_t initial;
  uint32_t ended;
  uint32_t lastRtcpSize;
  double averageRtcpSize;
  double factor;
  EmRTPUpdateMemberFn updateMember;
  EmRTPChangedMemberInfoFn changedMemberInfo;
  EmRTPChangedMemberSockaddrFn changedMemberAddress;
  EmRTPCollidedMemberFn collidedMember;
  EmRTPRevertingIdFn revertingId;
  RtpMember* self;
  uint32_t nextUniqueId;
  RtpHashBucket ssrcTable[kRtpHashBuckets];
  RtpHashBucket idTable[kRtpHashBuckets];
  RtpHashBucket cnameTable[kRtpHashBuckets];
  MemberList members;
  MemberList senders;
  uint32_t mergeCount;
  uint32_t mergeFrom[kRtpMergeMax];
  uint32_t mergeTo[kRtpMergeMax];
  RtpMember* recentRtp;
  RtpMember* recentRtcp;
  RtpSockaddr recentSource;
  char lastByeReason[1024];
};

// ---- Octets: the wire's order (Get, Put) and the host's (H, SetH) -------------------
inline uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline uint32_t Get32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
inline void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
inline void Put32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}
inline uint16_t H16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline uint32_t H32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// True when an RTCP packet of `octets` on the wire holds what its count
// names (report blocks, BYE sources and the BYE reason).
bool RtcpPacketFits(const uint8_t* p, uint32_t octets);

// ---- Generic list ---------------------------------------------------------------
struct RtpList;
struct RtpListLink {
  void* item;
  RtpListLink* next;
  RtpListLink* previous;
  RtpList* list;
};
struct RtpList {
  RtpListLink* first;
  RtpListLink* last;
  uint32_t count;
};
void InitList(RtpList* list);
// 0 when the link is not in this list.
int PullMember(RtpList* list, RtpListLink* link);
// At the front (after null) or after `after`; 0 when the link is in a list.
int UnsortedInsertMember(RtpList* list, RtpListLink* link, RtpListLink* after);
// Before the first link, from `hint` on (or the front), that compares
// above it; 0 when the link is in a list.
int SortedInsertMember(RtpList* list, RtpListLink* link, RtpListLink* hint, int (*compare)(const void*, const void*));

// ---- Porting layer -------------------------------------------------------------
void* EmRTPMalloc(size_t size);
void EmRTPFree(void* pointer);
void* EmRTPCalloc(size_t count, size_t size);
void EmRTPMemcpy(void* destination, const void* source, size_t count);
void EmRTPMemset(void* destination, int value, size_t count);
void EmRTPGetTimeOfDay(RtpTime* time, int unused);
uint32_t EmRTPScheduleTimedEvent(RtpSession* session, RtpTimerEvent* event, const RtpTime* time);
char* RtpCopyText(const char* text, size_t length);

// ---- Logging ------------------------------------------------------------------
inline constexpr uint32_t kRtpLogError = EM_LOG_ERROR, kRtpLogProtocol = EM_LOG_PROTOCOL, kRtpLogInfo = EM_LOG_INFO;
#define RTP_LOG(session, level, file, ...)                                                          \
  EM_TRACE(EM_FACILITY_RTP, 0, (level), reinterpret_cast<EmLogHandle>(static_cast<uintptr_t>(     \
                                            (session) ? (session)->logId : 0)),                   \
           (file), __VA_ARGS__)

// ---- Addresses -------------------------------------------------------------------
uint16_t RtpFamily(const RtpSockaddr& a);
bool RtpHasAddress(const RtpSockaddr& a);
void RtpSetNoAddress(RtpSockaddr* a);
bool FromDifferentSource(const RtpSockaddr& a, const RtpSockaddr& b, uint32_t length);

// ---- Interval and time (rtp_interval.cpp) ------------------------------------------
double ComputeRTCPSendDelay(RtpSession* s);
double ComputeSenderRTCPSendDelay(RtpSession* s);
double ComputeReceiverRTCPSendDelay(RtpSession* s);
int DoRTCPReconsideration(RtpSession* s);
double RTPTimeDiff(RtpSession* s, const RtpTime* a, const RtpTime* b, uint32_t payloadType);
double DrawFactor(RtpSession* s);
RtpTime RtpNow();
bool RtpTimeAtOrAfter(const RtpTime& a, const RtpTime& b);  // a >= b

// ---- Member store (rtp_mlist.cpp) ----------------------------------------------------
void RTP_Membership_Initialize(RtpSession* s);
RtpMember* EstablishNewMember(RtpSession* s, uint32_t ssrc, uint32_t userInfo, const RtpSockaddr* address,
                              int kind, uint32_t initialState);
RtpMember* UpdateTimeOrCreateMember(RtpSession* s, uint32_t ssrc, const RtpSockaddr* address, uint32_t length,
                                    int kind, uint32_t initialState);
void UpdateMemberTime(RtpSession* s, RtpMember* m, const RtpTime& time);
int UpdateSenderTime(RtpSession* s, RtpMember* m, const RtpTime& now, bool byRtp);
void ChangeMemberStatus(RtpSession* s, RtpMember* m, uint32_t state);
void ChangeSenderStatus(RtpSession* s, RtpMember* m, uint32_t state);
int RemoveMember(RtpSession* s, RtpMember* m);
void DestroyMember(RtpSession* s, RtpMember* m);
void ComputeNewSSRC(RtpSession* s);
void UpdateMembershipLists(RtpSession* s);
void TimeOutPurportedSenders(RtpSession* s, double ts);
void CountHeard(RtpSession* s, RtpMember* m);
void CountContributed(RtpSession* s, RtpMember* m);
void CleanMembers(RtpSession* s);
RtpMember* GetMemberFromSSRCHash(RtpSession* s, uint32_t ssrc);
RtpMember* GetMemberFromUniqueIDHash(RtpSession* s, RtpMemberId id);
RtpMember* GetMemberFromCNAMEHash(RtpSession* s, const char* cname);
int EnterSSRCHashTable(RtpSession* s, RtpMember* m);
void RemoveMemberFromSSRCHash(RtpSession* s, RtpMember* m);
int EnterCNAMEHashTable(RtpSession* s, RtpMember* m);
void RemoveMemberFromCNAMEHash(RtpSession* s, RtpMember* m);
void RepairChain(RtpSession* s, RtpMember* m);
RtpMemberId RemapPerson(RtpSession* s, RtpMemberId id);
void AddMergePair(RtpSession* s, RtpMemberId from, RtpMemberId to);
bool SsrcInUse(RtpSession* s, uint32_t ssrc);
bool IsContributor(RtpSession* s, uint32_t ssrc);
void Init_RR_Hash(RtpMember* m);
void Delete_RR_Hash(RtpMember* m);
void Clear_Member_RRs(RtpSession* s, RtpMember* m);
void NotifyUpdate(RtpSession* s, RtpMember* m, uint32_t code, void* extra = nullptr);
void NotifyAddress(RtpSession* s, RtpMember* m, int kind);

// ---- Packets (rtp_packet.cpp) ----------------------------------------------------
// Writers: each writes at `pos` without passing `end` and returns the
// position after what it wrote, or null when it would not fit.
uint8_t* Build_RRSR_Packets(RtpSession* s, uint8_t* pos, uint8_t* end);
uint8_t* Build_RR_Packet(RtpSession* s, uint8_t* pos, uint8_t* end, RtpMember** senders, int count);
uint8_t* Build_SDES_Packet(RtpSession* s, uint8_t* pos, uint8_t* end, uint8_t* start, uint32_t paddingMultiple);
uint8_t* BuildIndividualByePacket(RtpSession* s, uint8_t* pos, uint8_t* end, uint8_t* start, uint32_t ssrc,
                                  const char* reason, uint32_t paddingMultiple);
uint8_t* BuildCompoundByePacket(RtpSession* s, uint8_t* pos, uint8_t* end, uint8_t* start, const char* reason,
                                uint32_t paddingMultiple);
void BuildBlockInfo(RtpSession* s, RtpMember* sender, RtpReportBlock* block);
void ComputeBlockInfo(RtpSession* s, RtpMember* sender, RtpReportBlock* block, uint32_t* expected);

// ---- Received packets (rtp_receive.cpp) ------------------------------------------------
uint32_t UpdateMemberInfoByRTP(RtpSession* s, const RtpPacketView* view, const RtpSockaddr* address,
                               uint32_t length);
uint32_t UpdateMemberInfoByRTCP(RtpSession* s, const RtcpPacketView* view, const RtpSockaddr* address,
                                uint32_t length, int index);
RtpMember* HandleSSRCCollision(RtpSession* s, RtpMember* found, const RtpSockaddr* address, int kind,
                               const char* cname, bool contributor);
RtpMember* MergeMembers(RtpSession* s, RtpMember* a, RtpMember* b);
ReceiverReportRecord* Update_RR(RtpSession* s, RtpMember* reporter, RtpMember* sender, const RtpReportBlock* block);

// ---- Session (rtp_api.cpp) ------------------------------------------------------
void EmRTPSetTimer(RtpSession* s, uint32_t type, uint32_t ssrc, const char* text, const RtpTime& time);
// Step 5 of a compound or BYE built: sizes, averages and the RTCP count.
void RtpCompoundBuilt(RtpSession* s, uint32_t size, uint32_t* length);
uint32_t RtpBuildBye(RtpSession* s, bool individual, uint32_t ssrc, const char* reason, uint32_t paddingMultiple,
                     uint8_t* buffer, uint32_t capacity, uint32_t* length);

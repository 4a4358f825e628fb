// The RTP/RTCP session library (RFC 3550 with the timer reconsideration of
// its Appendix A.7). It owns no socket, thread or timer: the caller sends
// and receives the datagrams, has headers built in front of its payloads,
// hands every packet received to EmRTPPacketReceived, and runs the timed
// events the library asks its scheduler for through EmRTPExecute.
#pragma once

#include <cstddef>
#include <cstdint>

#include "libdurvel/Voip/h323stack/h323c/usvcs/em_usvcs.h"

// ---- Result codes (facility 3, sub-facility 0) ------------------------------

inline constexpr uint32_t EM_RTP_E_INVALID_BANDWIDTH = 0xC3000002;
inline constexpr uint32_t EM_RTP_E_NO_MEMORY = 0xC3000004;
inline constexpr uint32_t EM_RTP_E_BUFFER_TOO_SMALL = 0xC3000008;
inline constexpr uint32_t EM_RTP_E_NO_PACKET = 0xC300010B;
inline constexpr uint32_t EM_RTP_E_PAYLOAD_TYPE = 0xC3000110;
inline constexpr uint32_t EM_RTP_E_NO_CSRC_LIST = 0xC3000113;
inline constexpr uint32_t EM_RTP_E_NOT_FOUND = 0xC3000116;
inline constexpr uint32_t EM_RTP_E_NOT_CHANGEABLE = 0xC3000117;
inline constexpr uint32_t EM_RTP_E_NOT_SENDER = 0xC3000118;
inline constexpr uint32_t EM_RTP_E_SDES_TYPE = 0xC3000119;
inline constexpr uint32_t EM_RTP_E_NOT_CONTRIBUTOR = 0xC3000120;
inline constexpr uint32_t EM_RTP_E_CSRC_FULL = 0xC3000121;
inline constexpr uint32_t EM_RTP_E_NULL_SERVICES = 0xC9000002;
inline constexpr uint32_t EM_RTP_W_OWN_PACKET = 0x83000112;
inline constexpr uint32_t EM_RTP_W_INVALID_PACKET = 0x83000115;
inline constexpr uint32_t EM_RTP_W_BUSY = 0x8300011D;
inline constexpr uint32_t EM_RTP_W_DUPLICATE_CONTRIBUTOR = 0x8300011E;
inline constexpr uint32_t EM_RTP_N_END_OF_LIST = 0x4300011C;
inline constexpr uint32_t EM_RTP_N_NOT_NOW = 0x43000122;
inline constexpr uint32_t EM_RTP_N_NO_BYE = 0x43000123;

// ---- Types ------------------------------------------------------------------

struct RtpTime {
  uint32_t seconds;
  uint32_t microseconds;
};

// A member's unique id; 0 is the local participant.
typedef uint32_t RtpMemberId;

// A socket address as the caller's sockets give it (16 octets, the family in
// the host's order at offset 0).
struct RtpSockaddr {
  uint8_t octets[16];
};
inline constexpr uint16_t EM_RTP_AF_NONE = 24;  // family of "no address"

struct RtpSession;
struct RtpMember;
struct RtpMemberLink;

// Receiver report (also the output of the report queries).
struct ReceiverReportRecord {
  uint32_t reporter;  // unique id of the reporting member
  uint32_t fractionLost;
  uint32_t cumulativeLost;
  uint32_t extendedHighestSequence;
  uint32_t jitter;
  uint32_t lsr;
  uint32_t dlsr;
};

// Event types.
inline constexpr uint32_t EM_RTP_EVENT_REPORT = 1;
inline constexpr uint32_t EM_RTP_EVENT_END = 2;
inline constexpr uint32_t EM_RTP_EVENT_CONTRIBUTOR_LEAVES = 3;
inline constexpr uint32_t EM_RTP_EVENT_LEAVE_OLD_SSRC = 4;

struct RtpTimerEvent {
  RtpSession* session;
  uint32_t type;
  uint32_t ssrc;  // types 3 and 4
  char* text;     // the library's copy of the BYE reason, or null
};

struct RtpMemberIterator {
  RtpMemberLink* current;
  uint32_t direction;  // 0: from the least recently heard member
};

// The library's services record: its one entry is the event scheduler. The
// scheduler owns the event it is given and, at or after `time`, hands it to
// EmRTPExecute and sends the compound that call writes.
struct EmRTPServices;
typedef uint32_t (*EmRTPSchedulerFn)(RtpSession* session, RtpTimerEvent* event, const RtpTime* time,
                                     const EmRTPServices* services);
struct EmRTPServices {
  EmRTPSchedulerFn FnScheduleTimedEvent;
};

// Callbacks; each gets the session first.
typedef void (*EmRTPUpdateMemberFn)(RtpSession* session, RtpMemberId id, uint32_t code, void* extra);
typedef void (*EmRTPChangedMemberInfoFn)(RtpSession* session, RtpMemberId id, uint32_t sdesType,
                                         const char* text, uint32_t eight);
typedef void (*EmRTPChangedMemberSockaddrFn)(RtpSession* session, RtpMemberId id, const RtpSockaddr* address,
                                             uint32_t which);
typedef void (*EmRTPCollidedMemberFn)(RtpSession* session, RtpMemberId existing, RtpMemberId created,
                                      uint32_t code);
typedef void (*EmRTPRevertingIdFn)(RtpSession* session, RtpMemberId surviving, RtpMemberId merged,
                                   uint32_t mergedUserInfo, uint32_t zero);

// Update-member event codes.
inline constexpr uint32_t EM_RTP_MEMBER_CREATED = 0;
inline constexpr uint32_t EM_RTP_MEMBER_ACTIVE_SENDER = 1;
inline constexpr uint32_t EM_RTP_MEMBER_TIMED_OUT = 2;
inline constexpr uint32_t EM_RTP_MEMBER_FORMER_SENDER = 3;
inline constexpr uint32_t EM_RTP_MEMBER_BYE = 4;
inline constexpr uint32_t EM_RTP_MEMBER_HEARD_AGAIN = 9;
inline constexpr uint32_t EM_RTP_MEMBER_VALIDATED = 10;
inline constexpr uint32_t EM_RTP_MEMBER_UNVALIDATED_DROPPED = 11;
inline constexpr uint32_t EM_RTP_MEMBER_REMOVED = 12;
inline constexpr uint32_t EM_RTP_MEMBER_PURPORTED_SENDER = 15;
inline constexpr uint32_t EM_RTP_MEMBER_NOT_SENDER = 16;

// Collided-member codes.
inline constexpr uint32_t EM_RTP_COLLISION_CONTRIBUTOR = 6;
inline constexpr uint32_t EM_RTP_COLLISION_LOCAL = 14;

// Views of packets in host form.
struct RtpPacketView {
  uint8_t* header;
  uint8_t* extension;  // the extension's profile word, or null
  uint8_t* payload;
  uint32_t payloadLength;
};

struct RtcpPacketView {
  uint8_t* packet;
  uint8_t* body;  // SR: past the report blocks; RR: past the blocks; SDES: first chunk
  uint32_t byeReasonLength;
  uint8_t* byeReason;
  uint32_t length;  // octets of the packet ((length field + 1) × 4)
};

struct SdesItemIterator {
  uint32_t ssrc;
  uint32_t chunk;  // 1 for the first chunk
  uint8_t type;
  uint8_t length;
  const uint8_t* text;
  uint32_t alignment;
  const uint8_t* item;  // where the item starts
  const uint8_t* end;   // end of the packet
};

struct RtpReportBlock {
  uint32_t ssrc;
  uint32_t fractionLost;
  uint32_t cumulativeLost;
  uint32_t extendedHighestSequence;
  uint32_t jitter;
  uint32_t lsr;
  uint32_t dlsr;
};

// Limits.
inline constexpr int EM_RTP_MAX_CSRC = 15;
inline constexpr int EM_RTP_MAX_BLOCKS = 31;
inline constexpr int EM_RTP_MAX_COMPOUND = 200;
inline constexpr int EM_RTP_SDES_TYPES = 12;

// Opaque search state of the receiver-report walks.
struct RtpReportSearch {
  void* state[8];
};

extern "C" {

// ---- Context and services -----------------------------------------------------
uint32_t EmRTPGetRTPContextSize(uint32_t* size);
uint32_t EmRTPSetUserServices(const EmRTPServices* table);
uint32_t EmRTPInitContext(RtpSession* session, uint32_t spare);
uint32_t EmRTPDestroyContext(RtpSession* session);
uint32_t EmRTPSetLogId(RtpSession* session, uint32_t logId);

// ---- Settings ---------------------------------------------------------------
uint32_t EmRTPSessionSetRTPStampRate(RtpSession* session, int32_t payloadType, uint32_t microsecondsPerTick);
uint32_t EmRTPSessionGetRTPStampRate(RtpSession* session, int32_t payloadType, uint32_t* microsecondsPerTick);
uint32_t EmRTPSessionSetReconsideration(RtpSession* session, uint32_t mode);
uint32_t EmRTPSessionGetReconsideration(RtpSession* session, uint32_t* mode);
uint32_t EmRTPSessionSetExtension(RtpSession* session, const uint16_t* extension);
uint32_t EmRTPSessionGetExtension(RtpSession* session, const uint16_t** extension);
uint32_t EmRTPSessionSetBandwidth(RtpSession* session, float bandwidth, float fraction);
uint32_t EmRTPSessionGetBandwidth(RtpSession* session, float* bandwidth, float* fraction);
uint32_t EmRTPSessionSetUserInfo(RtpSession* session, uint32_t value);
uint32_t EmRTPSessionGetUserInfo(RtpSession* session, uint32_t* value);
uint32_t EmRTPSessionSetHighLevelInfo(RtpSession* session, uint32_t value);
uint32_t EmRTPSessionGetHighLevelInfo(RtpSession* session, uint32_t* value);

// ---- Session control ----------------------------------------------------------
uint32_t EmRTPStartSession(RtpSession* session);
uint32_t EmRTPStopSession(RtpSession* session, const char* reason);
// `capacity` octets of `buffer` may be written; a compound that would not
// fit is refused with EM_RTP_E_BUFFER_TOO_SMALL.
uint32_t EmRTPExecute(RtpSession* session, RtpTimerEvent* event, uint8_t* buffer, uint32_t capacity,
                      uint32_t* length);
uint32_t EmRTPBuildRTCPPacket(RtpSession* session, uint32_t mode, uint32_t paddingMultiple, uint8_t* buffer,
                              uint32_t capacity, uint32_t* length);
uint32_t EmRTPBuildByePacket(RtpSession* session, uint32_t individual, uint32_t ssrc, const char* reason,
                             uint32_t paddingMultiple, uint8_t* buffer, uint32_t capacity, uint32_t* length);

// ---- Callbacks ----------------------------------------------------------------
uint32_t EmRTPSetUpdateMemberCallBack(RtpSession* session, EmRTPUpdateMemberFn fn);
uint32_t EmRTPSetChangedMemberInfoCallBack(RtpSession* session, EmRTPChangedMemberInfoFn fn);
uint32_t EmRTPSetChangedMemberSockaddrCallBack(RtpSession* session, EmRTPChangedMemberSockaddrFn fn);
uint32_t EmRTPSetCollidedMemberCallBack(RtpSession* session, EmRTPCollidedMemberFn fn);
uint32_t EmRTPSetRevertingIDCallBack(RtpSession* session, EmRTPRevertingIdFn fn);

// ---- Contributors and the CSRC list -----------------------------------------
uint32_t EmRTPSessionAddToContributorList(RtpSession* session, uint32_t ssrc);
uint32_t EmRTPSessionLowLevelRemoveFromContributorList(RtpSession* session, uint32_t ssrc, const char* reason);
uint32_t EmRTPSessionAddToCSRCList(RtpSession* session, uint32_t ssrc);
uint32_t EmRTPSessionRemoveFromCSRCList(RtpSession* session, uint32_t ssrc);
uint32_t EmRTPSessionGetCSRCList(RtpSession* session, uint32_t* buffer, uint32_t* count);
uint32_t EmRTPSessionGetUniqueIDForCSRC(RtpSession* session, uint32_t ssrc, RtpMemberId* id);

// ---- Members ------------------------------------------------------------------
uint32_t EmRTPFindMember(RtpSession* session, uint32_t sdesType, const char* text, RtpMemberId* id);
uint32_t EmRTPMostRecentRTPTime(RtpSession* session, RtpMemberId id, RtpTime* time);
uint32_t EmRTPMostRecentRTCPTime(RtpSession* session, RtpMemberId id, RtpTime* time);
uint32_t EmRTPMostRecentRTPPerson(RtpSession* session, RtpMemberId* id);
uint32_t EmRTPMostRecentRTCPPerson(RtpSession* session, RtpMemberId* id);
uint32_t EmRTPMostRecentSockaddr(RtpSession* session, RtpSockaddr* address);
uint32_t EmRTPMemberInfoGetStatus(RtpSession* session, RtpMemberId id, uint32_t* memberState,
                                  uint32_t* senderState);
uint32_t EmRTPMemberInfoSetSDES(RtpSession* session, RtpMemberId id, uint32_t sdesType, const char* text);
// `buffer` holds at least 256 octets.
uint32_t EmRTPMemberInfoGetSDES(RtpSession* session, RtpMemberId id, uint32_t sdesType, char* buffer);
uint32_t EmRTPMemberInfoGetRTPSockaddr(RtpSession* session, RtpMemberId id, RtpSockaddr* address);
uint32_t EmRTPMemberInfoGetRTCPSockaddr(RtpSession* session, RtpMemberId id, RtpSockaddr* address);
uint32_t EmRTPMemberInfoSetNTP(RtpSession* session, RtpMemberId id, uint32_t msw, uint32_t lsw);
uint32_t EmRTPMemberInfoGetNTP(RtpSession* session, RtpMemberId id, uint32_t* msw, uint32_t* lsw);
uint32_t EmRTPMemberInfoSetRTP(RtpSession* session, RtpMemberId id, uint32_t value);
uint32_t EmRTPMemberInfoGetRTP(RtpSession* session, RtpMemberId id, uint32_t* value);
uint32_t EmRTPMemberInfoSetPktCount(RtpSession* session, RtpMemberId id, uint32_t value);
uint32_t EmRTPMemberInfoGetPktCount(RtpSession* session, RtpMemberId id, uint32_t* value);
uint32_t EmRTPMemberInfoSetOctCount(RtpSession* session, RtpMemberId id, uint32_t value);
uint32_t EmRTPMemberInfoGetOctCount(RtpSession* session, RtpMemberId id, uint32_t* value);
uint32_t EmRTPMemberInfoSetRTCPPktCount(RtpSession* session, RtpMemberId id, uint32_t value);
uint32_t EmRTPMemberInfoGetRTCPPktCount(RtpSession* session, RtpMemberId id, uint32_t* value);
uint32_t EmRTPMemberInfoSetUserInfo(RtpSession* session, RtpMemberId id, uint32_t value);
uint32_t EmRTPMemberInfoGetUserInfo(RtpSession* session, RtpMemberId id, uint32_t* value);
uint32_t EmRTPMemberInfoGetSSRC(RtpSession* session, RtpMemberId id, uint32_t* ssrc);
uint32_t EmRTPMemberInfoSetSSRC(RtpSession* session, uint32_t fixedBits, uint32_t mask);
uint32_t EmRTPSessionGetMemberList(RtpSession* session, RtpMemberIterator* iterator);
uint32_t EmRTPCurrentMember(RtpSession* session, RtpMemberIterator* iterator, RtpMemberId* id);
uint32_t EmRTPNextMember(RtpSession* session, RtpMemberIterator* iterator, RtpMemberId* id);

// ---- Sender information ---------------------------------------------------------
uint32_t EmRTPSenderInfoGetPktCount(RtpSession* session, uint32_t* value);
uint32_t EmRTPSenderInfoGetOctCount(RtpSession* session, uint32_t* value);
uint32_t EmRTPSenderInfoSetInitRTP(RtpSession* session, uint32_t base);
uint32_t EmRTPSenderInfoGetRTP(RtpSession* session, uint32_t* timestamp);
uint32_t EmRTPSenderInfoGetFirstReceiverReport(RtpSession* session, RtpMemberId id, RtpReportSearch* search,
                                               ReceiverReportRecord* report);
uint32_t EmRTPSenderInfoGetNextReceiverReport(RtpSession* session, RtpMemberId id, RtpReportSearch* search,
                                              ReceiverReportRecord* report);
uint32_t EmRTPSenderInfoGetLocalReception(RtpSession* session, RtpMemberId id, ReceiverReportRecord* report);

// ---- Packets ------------------------------------------------------------------
uint32_t EmRTPGetRTPHeaderLength(RtpSession* session, uint32_t* length);
uint32_t EmRTPBuildRTPHeader(RtpSession* session, uint32_t increment, uint32_t marker, uint32_t payloadType,
                             uint32_t padding, uint32_t payloadLength, uint8_t* header, uint32_t* length);
uint32_t EmRTPRebuildRTPHeader(RtpSession* session, uint32_t sequence, uint32_t increment, uint32_t marker,
                               uint32_t payloadType, uint32_t padding, uint32_t payloadLength, uint8_t* header,
                               uint32_t* length);
uint32_t EmRTPPacketReceived(RtpSession* session, uint8_t* packet, uint32_t length, RtpSockaddr source,
                             uint32_t addressLength, uint32_t rtcp, uint32_t checkOwn);
// The views return 0, or EM_RTP_W_INVALID_PACKET when the packet does not
// hold what the view would point at.
uint32_t EmRTPGetRTPPacket(RtpPacketView* view, uint8_t* packet, uint32_t length);
// 0 and the CSRC, or EM_RTP_W_INVALID_PACKET for an index past the count.
uint32_t EmRTPPacketGetCSRC(const RtpPacketView* view, uint32_t index, uint32_t* csrc);
// The packets of a host-form compound: at most `capacity` pointers are
// written; the count, or -1 when the lengths do not fit the compound or it
// holds more than `capacity` packets.
int32_t EmRTPSplitCompoundRTCP(uint8_t* compound, uint8_t** packets, uint32_t capacity, uint32_t length);
uint32_t EmRTPGetRTCPPacket(RtcpPacketView* view, uint8_t* packet, uint32_t length);
uint32_t EmRTPInitSDESItemIter(SdesItemIterator* iterator, const RtcpPacketView* view);
uint32_t EmRTPGetFirstSDESItemForSSRC(SdesItemIterator* iterator, const uint8_t* chunk);
uint32_t EmRTPGetNextItem(SdesItemIterator* out, const SdesItemIterator* in);
uint32_t EmRTPGetReportBlock(RtpReportBlock* block, const RtcpPacketView* view, uint32_t index);
uint32_t EmRTPGetByeBlock(const RtcpPacketView* view, uint32_t index, uint32_t* ssrc);

// ---- Porting layer ------------------------------------------------------------
uint32_t EmRTPRandom32(uint32_t value);
double EmRTPDrand48();
uint16_t EmRTPNtoHS(uint16_t v);
uint16_t EmRTPHtoNS(uint16_t v);
uint32_t EmRTPNtoHL(uint32_t v);
uint32_t EmRTPHtoNL(uint32_t v);
int EmRTPMemcmp(const void* a, const void* b, size_t length);
int EmRTPStrncmp(const char* a, const char* b, size_t length);
size_t EmRTPStrlen(const char* text);

// ---- Time ---------------------------------------------------------------------
void AddTimes(RtpTime* out, const RtpTime* a, const RtpTime* b);
int EmRTPTimeExpired(const RtpTime* a, const RtpTime* b, const RtpTime* d);
void ConvertDoubleToTime(RtpTime* out, double seconds);

}  // extern "C"

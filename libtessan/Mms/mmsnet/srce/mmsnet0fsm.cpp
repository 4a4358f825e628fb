/*
 * Turns incoming notification messages into MMS push PDUs and gives them to the installed push
 * handler. An SMS segment goes through mmsnet_AddSegment, which keeps it in s_mmsnet_Queue_Sms
 * until its datagram is complete; a notification from the TCP listener is taken as whole and goes
 * straight to HandOver. Other handlers run engine events or produce MMS_SEM_NETWORK for the
 * waiting controller. The listener's loop reaches the message handlers only by sending
 * MNET_TCP_NOTIFICATION_IND.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "handset_app/PROT/spv/spvmsg/spm_messages.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/trace/trace.h"
#include "libtessan/Mms/mmsnet/srce/mmsnet.h"
#include "libtessan/Mms/tsnmmslib/dal/dal_event.h"
#include "libtessan/Mms/tsnmmslib/dal/dal_post_msg.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"
#include "platform/board/clock.h"

MmsnetReassembly s_mmsnet_Queue_Sms;
uint8_t mms_test_drm_flag = 0;

namespace {
// An M-Notification.ind whose content location is on a test server under
// the reserved .invalid domain: transaction id, MMS 1.0, From, class
// personal, 4096 bytes, expiry in a day.
constexpr char kTestNotification[] =
    "\x8C\x82"
    "\x98" "DRMTEST" "000000000000000000000000000000000000000" "\0"
    "\x8D\x90"
    "\x89\x15\x80" "+15550100/TYPE=PLMN" "\0"
    "\x8A\x80"
    "\x8E\x02\x10\x00"
    "\x88\x05\x81\x03\x01\x51\x80"
    "\x83" "http://mmsc.test.invalid/drm/1";
// The size counts the literal's own terminating zero, which ends the content location and is
// handed over with it.
static_assert(sizeof(kTestNotification) == kMmsnetTestNotificationSize);
}  // namespace
const uint8_t* const gv_MmsNotiMsg = reinterpret_cast<const uint8_t*>(kTestNotification);
uint8_t gv_MmsNotiSegment = 0;
uint16_t gv_MmsDatagramRefNo = 0;

#define MNET_TRACE(...)                                                         \
  do {                                                                          \
    if (gv_upv_print_flag.load() != 0) upv2_1SpvTrace(PID_MMSNET, __VA_ARGS__); \
  } while (0)

namespace {

constexpr uint8_t kWspPush = 6;
constexpr uint8_t kWapApplicationId = 0xAF;
constexpr uint8_t kMmsApplication = 0x84;
constexpr uint8_t kMaxSegments = 4;
// The defence of a queue overrun.
constexpr uint32_t kMmsnetDefQueueOverrun = 0xE82D0001;
constexpr plat::board::Nanos kHandOverDelay = 500 * plat::board::kMillis;

// Readers load the pointer once into a local, so the null test and the call use the same handler
// even if another is installed meanwhile.
std::atomic<MmsnetPushHandler> g_push{nullptr};

struct Headers {
  uint8_t headerLength;
  uint16_t reference;
  uint8_t total;
  uint8_t segment;
};

// The user-data header's fields; false when its length runs past the data.
bool ReadHeaders(const uint8_t* data, uint8_t length, Headers* h) {
  *h = Headers{};
  // The first byte counts the header bytes after itself, so the header takes one more: a value of
  // 6 needs at least 7 bytes of data.
  if (length == 0 || data[0] + 1u > length) return false;
  uint8_t hl = 0;
  uint16_t reference = 0;
  uint8_t total = 0;
  uint8_t segment = 0;
  if (mms_DeviceOps().DeviceFindFieldValueInWDPHeaders(data, &hl, &reference, &total, &segment) != 0) {
    h->headerLength = hl;
    h->reference = reference;
    h->total = total;
    h->segment = segment;
  } else {
    // Without fields from the device call the total stays 0, which mmsnet_AddSegment takes as a
    // datagram of one segment.
    h->headerLength = data[0];
  }
  return h->headerLength == data[0];
}

bool TextPrefix(const uint8_t* data, uint8_t length) {
  return (length >= 5 && std::memcmp(data, "//PP ", 5) == 0) || (length >= 4 && std::memcmp(data, "//WD", 4) == 0);
}

// Where the payload of a segment starts: past the WSP push headers in the
// first segment when they are an MMS push, else right after the user-data
// header.
uint32_t PayloadStart(const MmsnetSegment& s, uint8_t headerLength, bool first) {
  // The user-data header takes its length plus one byte, and the push header's third byte gives
  // the length of the headers after it. With a header length of 11 and a third byte of 6, the push
  // starts at 12 and the payload at 12 + 3 + 6 = 21. Both bounds are tested before the device call
  // reads the headers.
  const uint32_t wsp = headerLength + 1u;
  if (!first || wsp + 3 > s.length) return wsp;
  const uint8_t* pdu = s.data + wsp;
  if (wsp + 3u + pdu[2] > s.length) return wsp;
  uint8_t type = 0;
  uint8_t application = 0;
  if (mms_DeviceOps().DeviceFindFieldValueInWSPHeaders(pdu, &type, kWapApplicationId, &application) != 0 &&
      type == kWspPush && application == kMmsApplication) {
    return wsp + 3u + pdu[2];
  }
  return wsp;
}

void Append(uint8_t* pdu, uint16_t* at, const MmsnetSegment& s, uint32_t start) {
  if (start >= s.length) return;
  // With 480 bytes already in the PDU and 100 left in the segment, only 32 are copied, up to the
  // room of 512.
  uint32_t n = s.length - start;
  // What does not fit the PDU's room is dropped.
  if (*at + n > kMmsnetPduRoom) n = kMmsnetPduRoom - *at;
  std::memcpy(pdu + *at, s.data + start, n);
  *at = static_cast<uint16_t>(*at + n);
}

// Closes the gap by moving later segments down, which keeps the arrival order. The next segment
// lands on the same index, so a loop must not advance after a removal.
void RemoveAt(MmsnetReassembly* q, uint8_t i) {
  for (uint8_t j = i; j + 1 < q->count; ++j) q->segments[j] = q->segments[j + 1];
  --q->count;
}

// Blocks the calling process for half a second before the handler runs; messages sent to that
// process wait meanwhile.
void HandOver(const uint8_t* pdu, uint16_t length) {
  if (gv_upv_print_flag.load() != 0) DumpingBuffer(pdu, length);
  plat::board::Clock::SleepFor(kHandOverDelay);
  if (MmsnetPushHandler h = g_push.load()) h(pdu, length);
}

void StateTrace(const char* file, int line) {
  MNET_TRACE("Call in %s Line:%d, MMSNET state=> s_mmsnet_IDLE", file, line);
}

}  // namespace

void mmsnet_InstallPushHandler(MmsnetPushHandler handler) { g_push.store(handler); }

// Returns 1 only when a whole datagram has been written to `pdu`, which needs room for 512 bytes.
// A 0 covers null arguments, text messages, bad headers and datagrams still incomplete. Text and
// malformed segments return before the queue is touched.
int mmsnet_AddSegment(MmsnetReassembly* q, const uint8_t* userData, uint8_t length, uint8_t* pdu,
                      uint16_t* pduLength) {
  if (q == nullptr || userData == nullptr || pdu == nullptr || pduLength == nullptr) return 0;
  *pduLength = 0;
  if (length > kMmsnetUserData) length = kMmsnetUserData;
  if (TextPrefix(userData, length)) {
    MNET_TRACE("WNET_PP_SMS_SEQ - TEXT SMS");
    return 0;
  }
  Headers h;
  if (!ReadHeaders(userData, length, &h)) return 0;
  // Keeps the segment number within 1 to the total, which the bit mask and the assembly below
  // depend on.
  if (h.total != 0 && (h.segment == 0 || h.segment > h.total)) return 0;
  gv_MmsNotiSegment = h.total;
  gv_MmsDatagramRefNo = h.reference;
  MNET_TRACE("BINARY SMS");
  // The twenty-first segment empties the whole queue, including parts of other datagrams, and is
  // then stored as the first.
  if (q->count >= kMmsnetQueueSegments) {
    MNET_TRACE("MC_DIN_ERROR(NO_BLOCKING,WNET_DEF_QUEUE_OVERRUN)");
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kMmsnetDefQueueOverrun);
    q->count = 0;
  }
  MmsnetSegment& added = q->segments[q->count++];
  added = MmsnetSegment{};
  std::memset(added.data, 0xFF, sizeof(added.data));
  added.length = length;
  std::memcpy(added.data, userData, length);
  MNET_TRACE("MC_RTK_QUEUE v_mmsnet_IndexQueue(%d)", q->count);

  if (h.total == 0) {
    // No concatenation: the segment is the datagram.
    const MmsnetSegment s = q->segments[q->count - 1];
    // The segment just added is the last one, so lowering the count removes it without moving the
    // others.
    --q->count;
    Append(pdu, pduLength, s, PayloadStart(s, h.headerLength, true));
    return 1;
  }
  if (h.total > kMaxSegments) return 0;
  // Completeness over the queued segments of the newest datagram.
  uint8_t mask = 0;
  // Each part sets the bit of its number, and a duplicate sets the same bit again. For a total of
  // 3 the full mask is 0x0F >> 1 = 7; parts 1 and 3 alone give 5, so the datagram waits.
  for (uint8_t i = 0; i < q->count; ++i) {
    Headers o;
    if (!ReadHeaders(q->segments[i].data, q->segments[i].length, &o)) continue;
    if (o.total == h.total && o.reference == h.reference && o.segment >= 1 && o.segment <= h.total) {
      mask = static_cast<uint8_t>(mask | 1u << (o.segment - 1));
    }
  }
  MNET_TRACE("gv_SegVal(%X)", mask);
  if (mask != (0x0F >> (kMaxSegments - h.total))) return 0;
  // Assembly in segment order; duplicates are dropped with the rest.
  for (uint8_t k = 1; k <= h.total; ++k) {
    bool placed = false;
    // Scans the whole queue for part k: the earliest arrival is appended, and later copies are
    // only removed. Segments of other datagrams stay queued.
    for (uint8_t i = 0; i < q->count;) {
      Headers o;
      const bool ok = ReadHeaders(q->segments[i].data, q->segments[i].length, &o);
      if (!ok || o.total != h.total || o.reference != h.reference || o.segment != k) {
        ++i;
        continue;
      }
      if (!placed) {
        Append(pdu, pduLength, q->segments[i], PayloadStart(q->segments[i], o.headerLength, k == 1));
        placed = true;
        MNET_TRACE("lv_SegmentCount(%d),  cpIndex(%d), PushLen(%d)", k, i, *pduLength);
      }
      RemoveAt(q, i);
    }
  }
  return 1;
}

const RtkTransition* mmsnet_MmsProcessRTOSMessage(RtkReceived* r) {
  const auto* m = reinterpret_cast<const MmsDalPostRtosMsg*>(r->message);
  // A message too short to contain the slot is ignored before any of its fields is used.
  if (m->header.length < sizeof(MmsDalPostRtosMsg)) return nullptr;
  uint32_t event = 0;
  DAL_ReadMessageQueue(m->slot, &event);
  MNET_TRACE("mmsnet_MmsProcessRTOSMessage(id=0x%x), v_ThisTask=%d", event, RtkCurrentTask());
  const int processed = DAL_ProcessRTOSMessage(m->slot);
  MNET_TRACE("process RTOS Message = 0x%x, vl_IsProcessed=%d, id=%d", event, processed, m->slot);
  if (processed != 0) MNET_TRACE("The Received message is processed.");
  return nullptr;
}

const RtkTransition* mmsnet_SemNetworkActivate(RtkReceived*) {
  StateTrace(__FILE__, __LINE__);
  RtkSemProduce(MMS_SEM_NETWORK);
  return nullptr;
}

const RtkTransition* mmsnet_MmsEndTransaction(RtkReceived*) {
  MNET_TRACE("mmsnet_MmsEndTransaction");
  MNET_TRACE("MC_RTK_SEM_PRODUCE");
  RtkSemProduce(MMS_SEM_NETWORK);
  return nullptr;
}

const RtkTransition* DeviceHandleMNotificationInd(RtkReceived* r) {
  MNET_TRACE("### DeviceHandleMNotificationInd() ###");
  const auto* m = reinterpret_cast<const spm::AppiSmsReceiveMsgWapInd*>(r->message);
  if (r->message->length < offsetof(spm::AppiSmsReceiveMsgWapInd, spare)) return nullptr;
  uint8_t pdu[kMmsnetPduRoom];
  uint16_t length = 0;
  // The PDU lies on this stack, so the push handler has to use or copy it before it returns.
  if (mmsnet_AddSegment(&s_mmsnet_Queue_Sms, m->user_data, m->length, pdu, &length) == 1) HandOver(pdu, length);
  return nullptr;
}

const RtkTransition* DeviceHandleTCPNotificationInd(RtkReceived* r) {
  const auto* m = reinterpret_cast<const MnetTcpNotificationInd*>(r->message);
  // The padding is not required: 13 bytes before the data plus 160 of data make 173 of the
  // structure's 176.
  if (m->header.length < offsetof(MnetTcpNotificationInd, pad)) return nullptr;
  uint8_t buffer[kMmsnetTcpRoom] = {};
  const uint8_t n = m->length > kMmsnetUserData ? kMmsnetUserData : m->length;
  std::memcpy(buffer, m->data, n);
  HandOver(buffer, n);
  return nullptr;
}

const RtkTransition* mmsnet_SemWarningError(RtkReceived*) {
  StateTrace(__FILE__, __LINE__);
  return nullptr;
}

void mmsnet_UtilStateCheck(const char* file, int line) { StateTrace(file, line); }

// While idle, messages without a row of their own go to mmsnet_SemWarningError, which only traces
// them.
const RtkTransition s_mmsnet_IDLE[] = {
    RtkRow(MMSDAL_POST_RTOS_MSG, mmsnet_MmsProcessRTOSMessage, nullptr),
    RtkRow(MNET_ACTIVATION_ASER_IND, mmsnet_SemNetworkActivate, nullptr),
    RtkRow(MNET_END_TRANSACTION_IND, mmsnet_MmsEndTransaction, nullptr),
    RtkRow(APPI_SMS_RECEIVE_MSG_WAP_IND, DeviceHandleMNotificationInd, nullptr),
    RtkRow(MNET_TCP_NOTIFICATION_IND, DeviceHandleTCPNotificationInd, nullptr),
    RtkDefaultRow(mmsnet_SemWarningError, nullptr),
};
// This table and the four after it have just a default row, which names s_mmsnet_IDLE.
const RtkTransition s_mmsnet_DEACTIVATED[] = {RtkDefaultRow(mmsnet_SemWarningError, s_mmsnet_IDLE)};
const RtkTransition s_mmsnet_ACTIVATED[] = {RtkDefaultRow(mmsnet_SemWarningError, s_mmsnet_IDLE)};
const RtkTransition s_mmsnet_CONNECTION[] = {RtkDefaultRow(mmsnet_SemWarningError, s_mmsnet_IDLE)};
const RtkTransition s_mmsnet_CONNECTED[] = {RtkDefaultRow(mmsnet_SemWarningError, s_mmsnet_IDLE)};
const RtkTransition s_mmsnet_DISCONNECTION[] = {RtkDefaultRow(mmsnet_SemWarningError, s_mmsnet_IDLE)};

void mms_test_drm_start() {
  mms_test_drm_flag = 1;
  if (MmsnetPushHandler h = g_push.load()) h(gv_MmsNotiMsg, kMmsnetTestNotificationSize);
}

void mms_test_drm_end() { mms_test_drm_flag = 0; }

void mmsnet0_0Init() {
  uint8_t instance = 0;
  Rtk05_3CreateProcessInstance(PID_MMSNET, &instance);
  // Clearing the count is enough, since segments at or beyond it are not read.
  s_mmsnet_Queue_Sms.count = 0;
}

// Collects up to 384 bytes but passes on the first 160: a peer that sends 200 and closes gives
// 160. A peer that sends less and stays connected keeps the call waiting. `data` needs room for
// 160 bytes and is not written when -1 is returned.
int notitx_ServeConnection(int connection, uint8_t* data) {
  uint8_t kept[kMmsnetTcpRoom];
  size_t have = 0;
  uint8_t scratch[256];
  while (have < sizeof(kept)) {
    const ssize_t n = recv(connection, scratch, std::min(sizeof(scratch), sizeof(kept) - have), 0);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      MNET_TRACE("[Notiixwait] Failed to Recv (%d)\n", errno);
      return -1;
    }
    std::memcpy(kept + have, scratch, static_cast<size_t>(n));
    have += static_cast<size_t>(n);
  }
  MNET_TRACE("[Notiixwait] Recv Done (%d %d)\n", connection, static_cast<int>(have));
  const size_t count = std::min<size_t>(have, kMmsnetUserData);
  std::memcpy(data, kept, count);
  return static_cast<int>(count);
}

void notitx0_0InitProcess() {
  MNET_TRACE(" notitx init0 ");
  MNET_TRACE("[Notiixwait] Start Listening (6005)\n");
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    MNET_TRACE("[Notiixwait] Failed to create socket\n");
    return;
  }
  const int on = 1;
  // Lets the port be bound again while connections of an earlier listener are still in TIME_WAIT.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(kMmsnetListenPort);
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0) {
    MNET_TRACE("[Notiixwait] Failed to bind socket\n");
    close(fd);
    return;
  }
  if (listen(fd, 10) != 0) {
    MNET_TRACE("[Notiixwait] Failed to Listening socket\n");
    close(fd);
    return;
  }
  // Connections are served one at a time; further clients wait in the listen backlog until the
  // current one is closed.
  for (;;) {
    MNET_TRACE("[Notiixwait] Client accepting... \n");
    const int c = accept(fd, nullptr, nullptr);
    if (c < 0) {
      MNET_TRACE("[Notiixwait] Failed to accept socket\n");
      continue;
    }
    MNET_TRACE("[Notiixwait] Client accepted (%d)\n", c);
    auto* m = static_cast<MnetTcpNotificationInd*>(RtkGetMemory(sizeof(MnetTcpNotificationInd)));
    if (m != nullptr) {
      // The data is received straight into the message, so the bytes past its length keep this
      // 0xFF filling.
      std::memset(m->data, 0xFF, sizeof(m->data));
      const int n = notitx_ServeConnection(c, m->data);
      if (n < 0) {
        RtkReleaseMemory(m);
      } else {
        m->length = static_cast<uint8_t>(n);
        // After a successful send the message is no longer this loop's to release; it is given
        // back here only when reading or sending fails. A peer that closes without data still
        // causes a message, with length 0.
        if (Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMSNET), RtkAddress(0, PID_MMSNET),
                                    MNET_TCP_NOTIFICATION_IND, m) != RtkOk) {
          RtkReleaseMemory(m);
        }
      }
    }
    close(c);
  }
}

// The video service on top of the video stack: it starts and stops the
// co-processor's encoder and decoder streams, passes encoded frames towards
// the network, releases RTP video packets through the video jitter control
// to the co-processor, keeps encoder, decoder and jitter statistics and
// reports them to the host, and keeps video playout in step with the audio.
#include <cstring>

#include "kvd/framework/services/ajc_vid.h"
#include "kvd/framework/services/services.h"
#include "kvd/xchg_common/bos/LinuxKernel/xchgAssert.h"
#include "platform/kernel/klock.h"

namespace {

#define VID_CMD_SYNC 0x4500
#define VID_CMD_READ_CONFIG 0x4505
#define VID_EVT_CLOCK 0x4506
#define VID_EVT_ENC_STATUS 0x4508
#define VID_EVT_DEC_STATUS 0x4509
#define VID_CMD_WRITE_CONFIG 0x4532
#define VID_EVT_RESULT 0x4581
#define VID_EVT_TIMESTAMP 0x4582
#define VID_CMD_ROTATE 0x4583
#define VID_CMD_FLUSH 0x4584
#define VID_CMD_CLEAR_ENC_STATS 0x4587
#define VID_CMD_SEND_ENC_STATUS 0x458A
#define VID_CMD_SEND_DEC_STATUS 0x458B
#define VID_CMD_ENABLE 0x45B0
#define VID_CMD_CONFIG_WORD 0x45B4
#define VID_RPT_STATS 0x4540
#define VID_RPT_SYNC 0x4541
#define VID_RPT_JB_STATUS 0x4542
#define VID_RPT_ENC_STATUS 0x4543
#define VID_RPT_DEC_STATUS 0x4544
// The high byte 0x02 addresses the codec service, which gets this message from SendSync.
#define CODEC_CMD_SYNC 0x020B

// The co-processor's message types.
enum {
  kMsgAddDec = 0,
  kMsgAddEnc = 1,
  kMsgEncParms = 2,
  kMsgEncStart = 3,
  kMsgEncStop = 4,
  kMsgDelStream = 5,
  kMsgTimestamp = 6,
  kMsgRotate = 7,
  kMsgClock = 8,
  kMsgLoadApp = 12,
  kMsgUnloadApp = 13,
  kMsgEncStatus = 14,
  kMsgDecStatus = 15
};

// Marks a stream or application the co-processor has not given an id for, or one whose deletion it
// has confirmed.
constexpr uint16_t kNoId = 0xFFFF;
constexpr uint32_t kVideoClass = 10;
constexpr int kRateWindowMs = 1000;
// Argument words of one request. Request does not check its list against this, so a longer list
// needs a larger value here; the longest now has 7 words.
constexpr int kArgs = 8;

constexpr uint16_t kDefaultConfig[VID_CFG_WORDS] = {
    0, 0, 0, AJC_OPT_SYNC, AJC_VID_NO_PEER, 0, 5000, 0, 0, 0, 0, 144, 176, 45, 55, 1, 2,
    176, 144, 0x1E00, 0x0003, 0xE800, 0, 512, 0, 0, 0, 0};

// Encoder statistics: the header conversions' frame statistics, the
// packets per second and the last word of the encoder status.
struct VID_ENC_STATS {
  uint64_t conv[VID_CONV_STATS_BYTES / 8];
  uint32_t packetsPerSec;
  uint32_t lastStatus;
};

// State of one video service instance. The jitter control gets pointers into it at vidInit
// (configuration, statistics, packet memory, sync report), so an instance must stay where it was
// initialised.
struct VID_SRV {
  AJC_VID_CONFIG cfg;
  AJC_VID_STATUS status;
  VID_ENC_STATS encStats;
  AJC_VID_STATS jbStats;
  uint32_t encStatus[VID_ENC_STATUS_BYTES / 4];
  uint32_t decStatus[VID_DEC_STATUS_BYTES / 4];
  AJC_SYNC_REPORT syncReport;
  // The reply to a start or stop that waits for the co-processor. Non-null means one is in
  // progress, and the service owns the message until Answer or vidExit gives it up.
  LDX_SOCKET_MSG* held;
  uint32_t running;
  uint32_t encStarted;
  LHAPI_CLOCK_STATE conv;
  int32_t reportTimer;
  int32_t resetTimer;
  int32_t encWindowMs;
  int32_t encWindowPkts;
  int32_t decWindowMs;
  int32_t decWindowPkts;
  uint16_t appId;
  uint16_t encStream;
  uint16_t decStream;
  ajc_vid jb;
  alignas(JB_VID_PACKET) uint16_t jbMem[AJC_VID_MEM_WORDS];
  // Ingress ticks until the encoder is started: 0 starts it on the next tick, -1 means nothing is
  // due.
  int16_t countdown;
};

int NoQueue(uint16_t, uint16_t, const uint16_t*) { return 0; }
int NoEncHdr(uint8_t*, LHAPI_CLOCK_STATE*, void*, uint16_t) { return 0; }
int NoDecHdr(uint8_t*, uint32_t, uint32_t) { return 0; }
void ZeroStats(void* convStats) { memset(convStats, 0, VID_CONV_STATS_BYTES); }
constexpr VID_PORT_OPS kNoPort = {NoQueue, NoEncHdr, NoDecHdr, ZeroStats};
// Shared by the instances and never null, so calls through it need no check.
const VID_PORT_OPS* gPort = &kNoPort;

uint16_t Handle() {
  const LDX_SOCKET* s = LDX_gSocketContext.curSocket;
  // Outside a virtual device's own socket the handle is 0.
  return s != nullptr && s != LDX_RmSocketContext() ? s->handle : 0;
}

void Request(uint16_t type, std::initializer_list<uint16_t> words) {
  // Words not given go out as 0. Whether the port queued the request is not looked at; progress
  // shows through VID_EVT_RESULT.
  uint16_t args[kArgs] = {};
  int i = 0;
  for (uint16_t w : words) args[i++] = w;
  gPort->queueMsg(Handle(), type, args);
}

uint32_t ResetPeriod(const VID_SRV* s) {
  // Two 16-bit words form the period in milliseconds: high 1 and low 0x86A0 give 100000.
  return static_cast<uint32_t>(s->cfg.w[VID_CFG_RESET_PERIOD_HI]) << 16 | s->cfg.w[VID_CFG_RESET_PERIOD_LO];
}

void ClearEncStats(VID_SRV* s) {
  memset(&s->encStats, 0, sizeof s->encStats);
  // The port has the last say on the conversion part, since its starting state need not be all
  // zero.
  gPort->clearStats(s->encStats.conv);
}

// ---- co-processor requests ----

void vidAddEncDecStm(VID_SRV* s) {
  const uint16_t* w = s->cfg.w;
  // The decoder is asked for first because Result treats the encoder's id as the end of the start
  // sequence: it sets running and answers the host.
  Request(kMsgAddDec, {w[22], w[7], w[8], w[11], w[12], w[15], w[24]});
  Request(kMsgAddEnc, {w[22], w[17], w[18], w[19], w[20], w[21], w[23]});
}

void vidstartEnc(VID_SRV* s) {
  // Needs a valid encStream, so vidIngress calls this after the encoder's id has come back. The
  // parameters are sent before the start request.
  const uint16_t* w = s->cfg.w;
  Request(kMsgEncParms, {s->encStream, w[9], w[10], w[13], w[14], w[16]});
  Request(kMsgEncStart, {s->encStream});
}

void vidDelEncDecStm(VID_SRV* s) {
  // The encoder is stopped before its stream is deleted. The ids stay set here; Result clears them
  // as the deletions are confirmed.
  if (s->encStream != kNoId) {
    Request(kMsgEncStop, {s->encStream});
    Request(kMsgDelStream, {s->encStream});
  }
  if (s->decStream != kNoId) Request(kMsgDelStream, {s->decStream});
}

void vidLoadApplication() { Request(kMsgLoadApp, {}); }
void vidUnLoadApplication(VID_SRV* s) { Request(kMsgUnloadApp, {s->appId}); }
void vidGetClock() { Request(kMsgClock, {}); }

// ---- messages out ----

void FreeChain(void* /*ctx*/, void* pkt) {
  unsigned long f;
  // The unprotected free relies on the caller to keep interrupts off. The jitter control uses this
  // function as its freePkt callback, and video_jbfInsertQ uses it for packets it refuses.
  local_irq_save(f);
  LDX_FreeExtData_Unprotected(pkt);
  local_irq_restore(f);
}

void SendSync(void* /*ctx*/, uint16_t peer, const AJC_SYNC_PARMS* parms) {
  LDX_QueueExtObdMsg(peer, CODEC_CMD_SYNC, parms, sizeof *parms, LDX_SRCID_NO_REPLY, SRV_ID_CODEC, 0, 0, 0);
}

// A held start or stop answered: back to the host, or freed when no
// reply was asked for.
void Answer(VID_SRV* s) {
  LDX_SOCKET_MSG* rsp = s->held;
  // Cleared before anything else, so a second call for the same command finds nothing to answer.
  s->held = nullptr;
  if (rsp == nullptr) return;
  LDX_SOCKET* sock = LDX_gSocketContext.curSocket;
  if (rsp->dstId == LDX_SRCID_NO_REPLY || sock == nullptr || sock == LDX_RmSocketContext()) {
    unsigned long f;
    local_irq_save(f);
    LDX_FreeSocketMsg_Unprotected(rsp);
    local_irq_restore(f);
    return;
  }
  rsp->msgFlags &= ~static_cast<uint32_t>(LDX_MsgFlagStatusMask);
  LDX_QueueResponse(sock, rsp);
}

// ---- commands ----

void Flush(VID_SRV* s) { ajc_vidReset(&s->jb, AJC_RESET_FLUSH); }

// Returns LDX_SRV_DEFERRED when the co-processor has to act first; rsp then belongs to the service
// and Answer sends it. A request for the state already reached succeeds at once.
int StartStop(VID_SRV* s, uint16_t on, LDX_SOCKET_MSG* rsp) {
  // There is room for one waiting reply, so a second command is refused until the first is
  // answered.
  if (s->held != nullptr) return LDX_SRV_FAIL;
  const bool want = on != 0;
  if (want == (s->running != 0)) return LDX_SRV_OK;
  if (want) {
    // running stays 0 through the start. Until Result sets it, ingress does nothing and arriving
    // packets are refused.
    s->running = 0;
    s->encStarted = 0;
    s->jb.syncActive = 0;
    memset(&s->syncReport, 0, sizeof s->syncReport);
    Flush(s);
    // The ids of an earlier run must go, or a late deletion check would compare against them.
    s->encStream = s->decStream = kNoId;
    vidLoadApplication();
    vidGetClock();
    vidAddEncDecStm(s);
    s->held = rsp;
    ClearEncStats(s);
    s->encWindowMs = s->encWindowPkts = s->decWindowMs = s->decWindowPkts = 0;
    return LDX_SRV_DEFERRED;
  }
  // Cleared at once, so media stops on the next tick while the reply still waits for both
  // deletions.
  s->running = 0;
  if (s->encStream != kNoId && s->decStream != kNoId) {
    vidDelEncDecStm(s);
    vidUnLoadApplication(s);
    s->held = rsp;
    return LDX_SRV_DEFERRED;
  }
  return LDX_SRV_OK;
}

void Result(VID_SRV* s, uint16_t type, uint16_t value) {
  switch (type) {
    case kMsgAddDec:
      s->decStream = value;
      break;
    case kMsgAddEnc:
      s->encStream = value;
      // Arms the encoder start for the next vidIngress instead of requesting it here.
      s->countdown = 0;
      s->running = 1;
      Answer(s);
      break;
    case kMsgEncStart:
      s->encStarted = 1;
      break;
    case kMsgDelStream:
      // Deletions are matched by id, so they may be confirmed in either order. The reply goes out
      // when both ids are gone.
      if (value == s->encStream) s->encStream = kNoId;
      if (value == s->decStream) s->decStream = kNoId;
      if (s->encStream == kNoId && s->decStream == kNoId) Answer(s);
      break;
    case kMsgLoadApp:
    case kMsgUnloadApp:
      s->appId = value;
      break;
    default:
      break;
  }
}

const void* ExtData(const LDX_SOCKET_MSG* msg, uint16_t len) {
  // Yields null unless the message carries at least len bytes of extended data; longer data is
  // accepted and the callers copy the part they need.
  if (!HSF_IS_EXT(msg->msg.ext.header) || msg->msg.ext.bufp == nullptr || msg->msg.ext.len < len) return nullptr;
  return msg->msg.ext.bufp;
}

int vidIOctl(void* instance, LDX_SOCKET_MSG* msg, LDX_SOCKET_MSG* rsp) {
  auto* s = static_cast<VID_SRV*>(instance);
  const uint16_t cmd = msg->msg.std.header;
  const uint16_t op1 = msg->msg.std.op1, op2 = msg->msg.std.op2;
  switch (cmd) {
    case VID_CMD_SYNC: {
      const void* d = ExtData(msg, 8);
      if (d == nullptr) return LDX_SRV_FAIL;
      AJC_SYNC_PARMS p{};
      // The message supplies the first 8 bytes of the parameters; any field behind them stays 0.
      memcpy(&p, d, 8);
      ajc_vidSetSync(&s->jb, &p);
      return LDX_SRV_OK;
    }
    case VID_CMD_READ_CONFIG: {
      unsigned long f;
      local_irq_save(f);
      const int ok = LDX_AllocSocketMsgExtData(rsp, &s->cfg, sizeof s->cfg, 0);
      local_irq_restore(f);
      if (!ok) return LDX_SRV_FAIL;
      rsp->msg.ext.header = VID_CMD_READ_CONFIG;
      rsp->msg.ext.len = sizeof s->cfg;
      return LDX_SRV_OK;
    }
    case VID_EVT_CLOCK:
    case VID_EVT_TIMESTAMP:
      return LDX_SRV_OK;
    case VID_EVT_ENC_STATUS: {
      const void* d = ExtData(msg, sizeof s->encStatus);
      if (d == nullptr) return LDX_SRV_FAIL;
      memcpy(s->encStatus, d, sizeof s->encStatus);
      s->encStats.lastStatus = s->encStatus[VID_ENC_STATUS_BYTES / 4 - 1];
      return LDX_SRV_OK;
    }
    case VID_EVT_DEC_STATUS: {
      const void* d = ExtData(msg, sizeof s->decStatus);
      if (d == nullptr) return LDX_SRV_FAIL;
      memcpy(s->decStatus, d, sizeof s->decStatus);
      // Bad frames and lost packets.
      s->jbStats.decStatus[0] = s->decStatus[8];
      s->jbStats.decStatus[1] = s->decStatus[9];
      return LDX_SRV_OK;
    }
    case VID_CMD_WRITE_CONFIG: {
      const void* d = ExtData(msg, sizeof s->cfg);
      if (d == nullptr) return LDX_SRV_FAIL;
      // The old delay must be read before the copy overwrites it. A running stream is flushed when
      // this value changed, while other changes leave the queued packets alone.
      const uint16_t nominal = s->cfg.w[VID_CFG_NOMINAL_DELAY];
      memcpy(&s->cfg, d, sizeof s->cfg);
      if (s->running && nominal != s->cfg.w[VID_CFG_NOMINAL_DELAY]) Flush(s);
      return LDX_SRV_OK;
    }
    case VID_EVT_RESULT:
      Result(s, op1, op2);
      return LDX_SRV_OK;
    case VID_CMD_ROTATE:
      // The test for kNoId is needed because a missing stream holds that value, and an operand of
      // 0xFFFF would otherwise match it.
      if ((op1 != s->encStream && op1 != s->decStream) || op1 == kNoId || op2 != 0) return LDX_SRV_FAIL;
      Request(kMsgRotate, {op1, 0});
      return LDX_SRV_OK;
    case VID_CMD_FLUSH:
      Flush(s);
      return LDX_SRV_OK;
    case VID_CMD_CLEAR_ENC_STATS:
      ClearEncStats(s);
      return LDX_SRV_OK;
    case VID_CMD_SEND_ENC_STATUS:
      srvQueueExt(VID_RPT_ENC_STATUS, s->encStatus, sizeof s->encStatus, 1, 0);
      return LDX_SRV_OK;
    case VID_CMD_SEND_DEC_STATUS:
      srvQueueExt(VID_RPT_DEC_STATUS, s->decStatus, sizeof s->decStatus, 1, 0);
      return LDX_SRV_OK;
    case VID_CMD_ENABLE:
      return StartStop(s, op1, rsp);
    case VID_CMD_CONFIG_WORD: {
      // op1 is a byte offset into the configuration, so it must be even: 6 selects word 3.
      if ((op1 & 1) != 0) {
        xchgAssertFailed("( (msgp->std.op1) & 1 ) == 0", __FILE__, __LINE__);
        return LDX_SRV_FAIL;
      }
      if (op1 >= sizeof s->cfg) return LDX_SRV_FAIL;
      const uint16_t nominal = s->cfg.w[VID_CFG_NOMINAL_DELAY];
      s->cfg.w[op1 / 2] = op2;
      if (s->running && nominal != s->cfg.w[VID_CFG_NOMINAL_DELAY]) Flush(s);
      return LDX_SRV_OK;
    }
    default:
      return LDX_SRV_FAIL;
  }
}

// ---- frames ----

int32_t FrameMs(bool ingress) {
  const LDX_SOCKET* s = LDX_gSocketContext.curSocket;
  const LDX_MEDQ* q = s != nullptr ? (ingress ? s->ingressMedq : s->egressMedq) : nullptr;
  // 8 samples make a millisecond, so a frame of 80 lasts 10 ms, which is also assumed when there
  // is no queue.
  return q != nullptr ? q->curFrameSize / 8 : 10;
}

void Rate(int32_t& windowMs, int32_t& packets, uint32_t& perSec, int32_t frameMs) {
  windowMs += frameMs;
  if (windowMs < kRateWindowMs) return;
  // Each window's count is averaged with the previous figure, which smooths it and makes it climb
  // slowly: a steady 30 packets from 0 shows 15, 22, 26.
  perSec = (perSec + static_cast<uint32_t>(packets)) / 2;
  windowMs = 0;
  packets = 0;
}

void vidIngress(void* instance, const LDX_SERVICE_ARCHIVE* /*arc*/) {
  auto* s = static_cast<VID_SRV*>(instance);
  if (!s->running) return;
  if (s->countdown > 0) {
    --s->countdown;
  } else if (s->countdown == 0) {
    vidstartEnc(s);
    s->countdown = -1;
  }
  const int32_t frameMs = FrameMs(true);
  // A period of 0 switches the regular clearing off.
  if (ResetPeriod(s) != 0) {
    s->resetTimer -= frameMs;
    if (s->resetTimer <= 0) {
      ClearEncStats(s);
      s->resetTimer = static_cast<int32_t>(ResetPeriod(s));
    }
  }
  LDX_MSG_HEAD head;
  uint32_t kind;
  // HSF_RECV_KEEP leaves the data block with this function. It is passed on below in the same
  // head, its header rewritten in place, with no copy of the frame.
  while ((kind = hsfIbdPeekOrRecv(LDX_DATA_VIDEO_FRAME, &head, 0, HSF_RECV_KEEP)) != 0) {
    if (head.ext.bufp == nullptr) continue;
    const int added = gPort->encHdr(static_cast<uint8_t*>(head.ext.bufp), &s->conv, s->encStats.conv,
                                    s->cfg.w[VID_CFG_PAYLOAD]);
    // added is a signed change of length, so the conversion may also shorten the data.
    head.ext.len = static_cast<uint16_t>(head.ext.len + added);
    head.ext.header = 0;
    ++s->encWindowPkts;
    LDX_QueueMsgInServices(&head, 0, LDX_DATA_PREAMBLE | LDX_DATA_VOICE_PACKET,
                           LDX_MsgFlagExtData | LDX_MsgFlagExtDataWithSrcHeader);
  }
  Rate(s->encWindowMs, s->encWindowPkts, s->encStats.packetsPerSec, frameMs);
}

// The framework header of a packet: its type word, sequence number and
// timestamp (low half first).
struct PKT_HDR {
  uint16_t type;
  uint16_t seq;
  uint16_t ts[2];
};

void video_jbfInsertQ(VID_SRV* s) {
  LDX_MSG_HEAD head;
  uint32_t kind;
  // Peeking first shows the kind, which decides how to receive: a time message is read and let go,
  // a packet's block is kept. Both calls use the same mask so that they meet the same message.
  while ((kind = hsfIbdPeekOrRecv(LDX_DATA_VOICE_PACKET | LDX_DATA_SYNC_TIME, &head, 0, HSF_PEEK)) != 0) {
    if ((kind & LDX_DATA_SYNC_TIME) != 0) {
      hsfIbdPeekOrRecv(LDX_DATA_VOICE_PACKET | LDX_DATA_SYNC_TIME, &head, 0, HSF_RECV);
      uint16_t w[4];
      if (head.ext.bufp == nullptr || head.ext.len < sizeof w) continue;
      memcpy(w, head.ext.bufp, sizeof w);
      // Here the high half of the time comes first, the reverse of the packet header's timestamp.
      ajc_vidSyncTime(&s->jb, w[0], w[1], static_cast<uint32_t>(w[2]) << 16 | w[3]);
      continue;
    }
    hsfIbdPeekOrRecv(LDX_DATA_VOICE_PACKET | LDX_DATA_SYNC_TIME, &head, 0, HSF_RECV_KEEP);
    if (head.ext.bufp == nullptr) continue;
    // A packet too short for the header leaves h at zero and takes the refusal path below.
    PKT_HDR h{};
    if (head.ext.len >= sizeof h) memcpy(&h, head.ext.bufp, sizeof h);
    if (head.ext.len >= sizeof h && (h.type >> 8) == kVideoClass && s->running) {
      // The jitter control holds the block from here on and hands it back through released or
      // freePkt. Timestamp words {0x5678, 0x1234} make 0x12345678.
      ajc_vidHandlePacketArrival(&s->jb, head.ext.bufp, static_cast<uint32_t>(h.ts[1]) << 16 | h.ts[0], h.seq);
    } else {
      // The counter stops at 0xFFFF instead of wrapping to 0.
      if (s->jbStats.notTaken < 0xFFFF) ++s->jbStats.notTaken;
      FreeChain(nullptr, head.ext.bufp);
    }
  }
}

void Report(VID_SRV* s) {
  // These requests are merely queued. Their answers arrive as VID_EVT_ENC_STATUS and
  // VID_EVT_DEC_STATUS, so the figures sent below hold the status received before.
  Request(kMsgEncStatus, {s->encStream});
  Request(kMsgDecStatus, {s->decStream});
  uint8_t stats[sizeof s->encStats + sizeof s->jbStats];
  memcpy(stats, &s->encStats, sizeof s->encStats);
  memcpy(stats + sizeof s->encStats, &s->jbStats, sizeof s->jbStats);
  srvQueueExt(VID_RPT_STATS, stats, sizeof stats, 1, 0);
  srvQueueExt(VID_RPT_JB_STATUS, &s->status, sizeof s->status, 1, 0);
  // Cleared after the copy above was queued, and just for the first AJC_VID_STATS_CLEARED bytes;
  // whatever lies behind them runs on across reports.
  memset(&s->jbStats, 0, AJC_VID_STATS_CLEARED);
  srvQueueExt(VID_RPT_SYNC, &s->syncReport, sizeof s->syncReport, 1, 0);
}

void vidEgress(void* instance, const LDX_SERVICE_ARCHIVE* /*arc*/) {
  auto* s = static_cast<VID_SRV*>(instance);
  // Runs before the check of running, so packets that arrive while stopped are counted and freed
  // instead of piling up.
  video_jbfInsertQ(s);
  if (!s->running) return;
  ajc_vidControlPacketRelease(&s->jb);
  for (int i = 0; i < s->jb.numReleased; ++i) {
    auto* pkt = static_cast<uint8_t*>(s->jb.released[i]);
    // The descriptor keeps no length: it is in the packet's framework
    // header, whose length word follows the timestamp.
    uint16_t len[2];
    // Offset 8 is the end of PKT_HDR: type, sequence number and two timestamp words. The low half
    // comes first here too.
    memcpy(len, pkt + 8, sizeof len);
    const uint32_t length = static_cast<uint32_t>(len[1]) << 16 | len[0];
    const int grown = gPort->decHdr(pkt, length, 0);
    ++s->decWindowPkts;
    LDX_MSG_HEAD head{};
    head.ext.header = 0;
    // 12 covers the framework header, 8 bytes of PKT_HDR and 4 of length. A length of 1000 with a
    // decoder header of 20 gives 1032.
    head.ext.len = static_cast<uint16_t>(length + static_cast<uint32_t>(grown) + 12);
    head.ext.bufp = pkt;
    LDX_QueueMsgInServices(&head, 0, LDX_DATA_VIDEO_FRAME, LDX_MsgFlagExtData);
  }
  const int32_t frameMs = FrameMs(false);
  Rate(s->decWindowMs, s->decWindowPkts, s->jbStats.decPacketsPerSec, frameMs);
  // A report period of 0 turns reports off, and the timer then stands still.
  if (s->cfg.w[VID_CFG_REPORT_PERIOD] != 0) {
    s->reportTimer -= frameMs;
    if (s->reportTimer <= 0) {
      Report(s);
      s->reportTimer = s->cfg.w[VID_CFG_REPORT_PERIOD];
    }
  }
}

int vidInit(void* instance) {
  auto* s = static_cast<VID_SRV*>(instance);
  // Zeroing comes first because everything after it builds on it, including held, running and the
  // window counters, which are not set again here.
  memset(s, 0, sizeof *s);
  memcpy(s->cfg.w, kDefaultConfig, sizeof s->cfg.w);
  s->jb.freePkt = FreeChain;
  s->jb.sendSync = SendSync;
  s->jb.ctx = s;
  ajc_vidInit(&s->jb, 10, &s->cfg, &s->jbStats, &s->status, s->jbMem, AJC_VID_MEM_WORDS, &s->syncReport);
  s->conv = LHAPI_CLOCK_STATE{0, 0, 90000, 1000};
  s->appId = s->encStream = s->decStream = kNoId;
  ClearEncStats(s);
  s->reportTimer = s->cfg.w[VID_CFG_REPORT_PERIOD];
  s->resetTimer = static_cast<int32_t>(ResetPeriod(s));
  // No encoder start is due until Result has received the encoder's id.
  s->countdown = -1;
  return LDX_SRV_OK;
}

// Teardown: the streams deleted and the application unloaded when running.
void vidExit(void* instance) {
  auto* s = static_cast<VID_SRV*>(instance);
  Flush(s);
  if (s->running) {
    vidDelEncDecStm(s);
    vidUnLoadApplication(s);
  }
  s->running = 0;
  // A start or stop still waiting gets no reply any more. The service took the message over with
  // LDX_SRV_DEFERRED, so it must free it here or the message would be lost.
  if (s->held != nullptr) {
    unsigned long f;
    local_irq_save(f);
    LDX_FreeSocketMsg_Unprotected(s->held);
    local_irq_restore(f);
    s->held = nullptr;
  }
}

}  // namespace

// Null brings the refusing default back. The pointer is kept, not the table's contents, so the
// table must outlive its use.
void vidSetPortOps(const VID_PORT_OPS* ops) { gPort = ops != nullptr ? ops : &kNoPort; }

const LDX_SERVICE_ARCHIVE vidsrvarc = {SRV_ID_VIDSRV, sizeof(VID_SRV), vidIOctl, vidIngress, vidEgress, vidInit,
                                       vidExit};

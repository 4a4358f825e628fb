// The conference service: the frame's audio goes out through the switchboard
// on one side; on the other the blocks of every connected device are mixed
// into the frame. The PCM service publishes each ingress frame to the coder
// above it.
#include <cstring>

#include "kvd/framework/lhapi/lhapi.h"
#include "kvd/framework/services/services.h"
#include "kvd/framework/swb/swb.h"
#include "kvd/xchg_common/bos/LinuxKernel/xchgAssert.h"
#include "platform/kernel/klock.h"

namespace {

// Carries audio between a socket's frame buffers and the switchboard in blocks of 80 samples.
// confSend cuts both bands of the frame into blocks; confRecv collects blocks from several sources
// through MixBand and adds them into the frame, each source filling it from the start. Blocks
// beyond the current frame wait in CONF_INSTANCE for the next tick. The two conference archives
// use the same pair of functions with the directions swapped, so the helpers ask the socket
// context which way they run.
constexpr uint16_t kPiece = 80;
constexpr uint16_t kPieceBytes = kPiece * sizeof(int16_t);

struct CONF_INSTANCE {
  // Index 0 is narrowband, 1 wideband. Queued blocks belong to the instance until ReleaseBlock
  // gives them back.
  MEM_QUEUE band[2];
  uint8_t refusing[2];  // a source was refused for want of an entry, reported once
};

LDX_SOCKET* Socket() { return LDX_gSocketContext.curSocket; }
bool Ingress() { return LDX_gSocketContext.curDirection == LDX_DIR_INGRESS; }

uint16_t FrameSize(const LDX_SOCKET* s) {
  const LDX_MEDQ* q = Ingress() ? s->ingressMedq : s->egressMedq;
  return q != nullptr ? q->curFrameSize : 0;
}

void SendPieces(LDX_SOCKET* s, const int16_t* band, uint32_t samples, uint32_t kind) {
  if (band == nullptr) return;
  const bool ingress = Ingress();
  // Only whole pieces are sent: 160 samples make two. A failed allocation costs its own piece and
  // the loop goes on.
  for (uint32_t at = 0; at + kPiece <= samples; at += kPiece) {
    LDX_SOCKET_MSG* msg = LDX_AllocSocketMsg();
    if (msg == nullptr) continue;
    msg->msg.ext.header = 0;
    if (!LDX_AllocSocketMsgExtData(msg, band + at, kPieceBytes, s->handle)) {
      LDX_FreeSocketMsg_Unprotected(msg);
      continue;
    }
    LDX_EXTDATA* hdr = LDX_ExtDataHdr(msg->msg.ext.bufp);
    // Egress pieces carry time 0, which MixBand replaces with the audio clock when it mixes them
    // on an ingress side.
    hdr->timestampLow = ingress ? s->frameTimestamp[0] : 0;
    hdr->timestampHigh = ingress ? s->frameTimestamp[1] : 0;
    LDX_SetMsgDataKind(msg, kind);
    msg->msgFlags |= ingress ? LDX_MsgFlagIngressData : LDX_MsgFlagEgressData;
    unsigned long flags;
    local_irq_save(flags);
    // On success the switchboard has the message; on refusal it is still ours to free.
    if (!SWB_IbdRecv(s->handle, msg)) LDX_FreeSocketMsg_Unprotected(msg);
    local_irq_restore(flags);
  }
}

void ReleaseBlock(LDX_SOCKET_MSG* msg) {
  if (msg->msg.ext.bufp != nullptr) LDX_FreeExtData_Unprotected(msg->msg.ext.bufp);
  // The data is already released, so flag and pointer are cleared before the message goes, leaving
  // it no reference to freed memory.
  msg->msgFlags &= ~static_cast<uint32_t>(LDX_MsgFlagExtData);
  msg->msg.ext.bufp = nullptr;
  LDX_FreeSocketMsg_Unprotected(msg);
}

// Works in two passes: new arrivals join the queue behind older blocks, then the queue is walked
// once and mixed. The source list lives for one call, so every source starts at offset 0 again
// each tick.
void MixBand(CONF_INSTANCE* inst, LDX_SOCKET* s, int b, int16_t* frame, uint32_t frameSize, uint32_t kind) {
  CONF_SRC src[CONF_MAX_SOURCES];
  for (CONF_SRC& e : src) e = CONF_SRC{CONF_FREE_SOURCE, 0};
  MEM_QUEUE* q = &inst->band[b];
  uint16_t refused = CONF_FREE_SOURCE;
  LDX_MSG_HEAD head;
  while (hsfIbdPeekOrRecv(kind, &head, 0, HSF_RECV_KEEP) != 0) {
    if (head.ext.bufp == nullptr) continue;
    unsigned long flags;
    local_irq_save(flags);
    const uint16_t tag = LDX_ExtDataHdr(head.ext.bufp)->tag;
    // The length is tested first, so a block too short to mix takes no entry in the source list.
    if (head.ext.len < kPieceBytes || confFindHandle(tag, src) < 0) {
      // Too short to mix, or a source beyond the list: let go.
      if (head.ext.len >= kPieceBytes) refused = tag;
      LDX_FreeExtData_Unprotected(head.ext.bufp);
      local_irq_restore(flags);
      continue;
    }
    LDX_SOCKET_MSG* copy = LDX_AllocSocketMsg();
    if (copy == nullptr) {
      LDX_FreeExtData_Unprotected(head.ext.bufp);
    } else {
      copy->msg = head;
      copy->msgFlags = LDX_MsgFlagExtData | LDX_MsgFlagExtDataWithSrcHeader;
      LDX_SetMsgDataKind(copy, kind);
      MEM_QueueEnq_Unprotected(q, copy);
    }
    local_irq_restore(flags);
  }
  unsigned long flags;
  local_irq_save(flags);
  // The count is fixed before the walk, so blocks put back at the end are not met again in this
  // tick and keep their order.
  for (uint32_t n = q->count; n > 0; --n) {
    auto* msg = static_cast<LDX_SOCKET_MSG*>(MEM_QueueDeqNotEmpty_Unprotected(q));
    LDX_EXTDATA* hdr = LDX_ExtDataHdr(msg->msg.ext.bufp);
    const int i = confFindHandle(hdr->tag, src);
    // With a frame of 160, a source's first two blocks land at 0 and 80; the third finds offset
    // 160 and waits for the next tick.
    if (i < 0 || src[i].offset >= static_cast<int32_t>(frameSize)) {
      if (i < 0) {
        refused = hdr->tag;
        ReleaseBlock(msg);
      } else {
        MEM_QueueEnq_Unprotected(q, msg);
      }
      continue;
    }
    // Without a frame buffer blocks are still used up at the normal pace, so the queue does not
    // grow.
    if (frame != nullptr) {
      hsfMedqAdd(frame + src[i].offset, static_cast<const int16_t*>(msg->msg.ext.bufp), kPiece);
      if (Ingress() && src[i].offset == 0) {
        uint32_t ts = static_cast<uint32_t>(hdr->timestampHigh) << 16 | hdr->timestampLow;
        if (ts == 0) ts = lhapiGetAudioClkCoarse_in_8Khz();
        s->frameTimestamp[0] = static_cast<uint16_t>(ts);
        s->frameTimestamp[1] = static_cast<uint16_t>(ts >> 16);
      }
    }
    src[i].offset += kPiece;
    // Needs a frame size that is a multiple of 80: at 200, a third block would start at 160 and
    // end at 240.
    XCHG_ASSERT(src[i].offset <= (int) frameSize);
    ReleaseBlock(msg);
  }
  local_irq_restore(flags);
  // Reported only when refusals begin; a tick without one arms the report again.
  if (refused != CONF_FREE_SOURCE && inst->refusing[b] == 0) LDX_ErrorEvent(LDX_ERR_NO_SLOT, refused);
  inst->refusing[b] = refused != CONF_FREE_SOURCE ? 1 : 0;
}

int confInit(void* instance) {
  if (instance == nullptr) return -1;
  memset(instance, 0, sizeof(CONF_INSTANCE));
  return 0;
}

void confExit(void* instance) {
  if (instance == nullptr) return;
  auto* inst = static_cast<CONF_INSTANCE*>(instance);
  unsigned long flags;
  local_irq_save(flags);
  for (MEM_QUEUE& q : inst->band) {
    while (q.count > 0) ReleaseBlock(static_cast<LDX_SOCKET_MSG*>(MEM_QueueDeqNotEmpty_Unprotected(&q)));
  }
  local_irq_restore(flags);
}

void confSend(void* /*instance*/, const LDX_SERVICE_ARCHIVE* /*arc*/) {
  LDX_SOCKET* s = Socket();
  if (s == nullptr) return;
  const uint16_t n = FrameSize(s);
  SendPieces(s, s->frame, n, LDX_DATA_NB_AUDIO);
  SendPieces(s, s->frame2, 2u * n, LDX_DATA_WB_AUDIO);
}

void confRecv(void* instance, const LDX_SERVICE_ARCHIVE* /*arc*/) {
  LDX_SOCKET* s = Socket();
  if (s == nullptr || instance == nullptr) return;
  auto* inst = static_cast<CONF_INSTANCE*>(instance);
  const uint16_t n = FrameSize(s);
  MixBand(inst, s, 0, s->frame, n, LDX_DATA_NB_AUDIO);
  MixBand(inst, s, 1, s->frame2, 2u * n, LDX_DATA_WB_AUDIO);
}

void pcmIngress(void* /*instance*/, const LDX_SERVICE_ARCHIVE* /*arc*/) {
  LDX_SOCKET* s = Socket();
  if (s == nullptr || s->frame == nullptr) return;
  const uint16_t n = FrameSize(s);
  // Narrowband first, then twice as many wideband samples: with n at 80, samples 0 to 79 and 80 to
  // 239, 480 bytes in all.
  const uint32_t samples = s->frame2 != nullptr ? 3u * n : n;
  auto* block = static_cast<int16_t*>(hsfMemAllocScratch(samples * sizeof(int16_t)));
  if (block == nullptr) return;
  memcpy(block, s->frame, n * sizeof(int16_t));
  if (s->frame2 != nullptr) memcpy(block + n, s->frame2, 2u * n * sizeof(int16_t));
  LDX_MSG_HEAD head{};
  head.ext.header = 0;
  head.ext.len = static_cast<uint16_t>(samples * sizeof(int16_t));
  head.ext.bufp = block;
  LDX_QueueMsgInServices(&head, 0, LDX_DATA_PCM_FRAME, 0);
}

}  // namespace

// Returns the entry of a known handle, else claims the first free one at offset 0, or gives -1
// when the list is full. The whole list is searched before claiming, so a handle never gets two
// entries.
int confFindHandle(uint16_t handle, CONF_SRC* src) {
  int free = -1;
  for (int i = 0; i < CONF_MAX_SOURCES; ++i) {
    if (src[i].handle == handle) return i;
    if (free < 0 && src[i].handle == CONF_FREE_SOURCE) free = i;
  }
  if (free >= 0) src[free] = CONF_SRC{handle, 0};
  return free;
}

// Sends on ingress and mixes on egress; confbosarc does the reverse.
const LDX_SERVICE_ARCHIVE conftosarc = {SRV_ID_CONFTOS, sizeof(CONF_INSTANCE), nullptr, confSend, confRecv, confInit,
                                        confExit};
const LDX_SERVICE_ARCHIVE confbosarc = {SRV_ID_CONFBOS, sizeof(CONF_INSTANCE), nullptr, confRecv, confSend, confInit,
                                        confExit};
const LDX_SERVICE_ARCHIVE pcmarc = {SRV_ID_PCM, 0, nullptr, pcmIngress, nullptr, nullptr, nullptr};

// The packet tone engine as a service of the voice and tone stacks: its
// commands, ingress tones written into the frame the codec service codes
// (with generated DTMF relayed up as tone events), and egress tones and
// relayed digits mixed into the frame played out.
#include <cstring>

#include "kvd/framework/pte/pte.h"
#include "kvd/framework/services/services.h"
#include "platform/kernel/klock.h"

namespace {

#define CODEC_CMD_TONE_OPTION 0x289
constexpr int kMaxTonePackets = 16;

struct PTE_SRV {
  PTE_INST pte;
};

void HostEvent(void* /*ctx*/, uint16_t evt, const uint16_t* words, int count) {
  if (evt == PTE_EVT_RELAY_DIGIT && count >= 2) {
    LDX_MSG_HEAD head{};
    head.std.header = evt;
    head.std.op1 = words[0];
    head.std.op2 = words[1];
    LDX_QueueMsgInServices(&head, 1, 0, 0);
    return;
  }
  srvQueueExt(evt, words, static_cast<uint16_t>(count * 2), 1, 0);
}

void ToCodec(void* /*ctx*/, const uint16_t ev[3]) { srvQueueExt(0, ev, 6, 0, LDX_DATA_TONE_EVENT); }

uint16_t FrameSize(bool ingress) {
  const LDX_SOCKET* s = LDX_gSocketContext.curSocket;
  const LDX_MEDQ* q = ingress ? s->ingressMedq : s->egressMedq;
  return q != nullptr ? q->curFrameSize : 0;
}

int pteSrvInit(void* instance) {
  auto* s = static_cast<PTE_SRV*>(instance);
  memset(s, 0, sizeof *s);
  s->pte.sink = PTE_SINK{s, HostEvent, ToCodec};
  pteInit(&s->pte);
  return 0;
}

int pteSrvIOctl(void* instance, LDX_SOCKET_MSG* msg, LDX_SOCKET_MSG* /*rsp*/) {
  auto* s = static_cast<PTE_SRV*>(instance);
  const uint16_t cmd = msg->msg.std.header;
  const void* data = nullptr;
  int len = 0;
  uint16_t op1 = msg->msg.std.op1, op2 = msg->msg.std.op2;
  if (HSF_IS_EXT(cmd) && (msg->msgFlags & LDX_MsgFlagExtData) != 0) {
    data = msg->msg.ext.bufp;
    len = msg->msg.ext.len;
    op1 = op2 = 0;
  }
  const int r = pteIOctl(&s->pte, cmd, op1, op2, data, len);
  // Relay on: the codec service's tone option follows the relay options.
  if (r == 0 && cmd == PTE_CMD_RELAY && op1 == 1 && LDX_gSocketContext.curSocket != nullptr) {
    LDX_QueueStdObdMsg(LDX_gSocketContext.curSocket->handle, CODEC_CMD_TONE_OPTION, op2, 0, LDX_SRCID_NO_REPLY,
                       SRV_ID_CODEC, 0, 0);
  }
  return r;
}

// Ingress: the tones go into the PCM frame the codec service codes (the
// PCM service below published it), else into the device's frame.
void pteSrvIngress(void* instance, const LDX_SERVICE_ARCHIVE* /*arc*/) {
  auto* s = static_cast<PTE_SRV*>(instance);
  LDX_SOCKET* sock = LDX_gSocketContext.curSocket;
  const uint16_t n = FrameSize(true);
  if (sock == nullptr || n == 0 || n % PTE_BLOCK != 0) return;
  LDX_MSG_HEAD head;
  int16_t* frame = sock->frame;
  if (hsfIbdPeekOrRecv(LDX_DATA_PCM_FRAME, &head, 0, HSF_PEEK) != 0 && head.ext.bufp != nullptr &&
      head.ext.len >= n * sizeof(int16_t)) {
    frame = static_cast<int16_t*>(head.ext.bufp);
  }
  if (frame == nullptr) return;
  pteIngress(&s->pte, frame, n);
}

// Egress: the tone packets and "no code" the codec service passed down,
// then the frame the codec played with the tones added.
void pteSrvEgress(void* instance, const LDX_SERVICE_ARCHIVE* /*arc*/) {
  auto* s = static_cast<PTE_SRV*>(instance);
  LDX_SOCKET* sock = LDX_gSocketContext.curSocket;
  uint16_t pkts[kMaxTonePackets][6];
  int num = 0;
  LDX_MSG_HEAD head;
  while (hsfIbdPeekOrRecv(LDX_DATA_TONE_EVENT, &head, 0, HSF_RECV) != 0) {
    if (head.ext.bufp == nullptr || head.ext.len < sizeof pkts[0] || num == kMaxTonePackets) continue;
    memcpy(pkts[num++], head.ext.bufp, sizeof pkts[0]);
  }
  const uint16_t n = FrameSize(false);
  if (sock == nullptr || sock->frame == nullptr || n % PTE_BLOCK != 0) return;
  pteEgress(&s->pte, pkts, num, sock->frame, n);
}

}  // namespace

const LDX_SERVICE_ARCHIVE ptearc = {SRV_ID_PTE, sizeof(PTE_SRV), pteSrvIOctl, pteSrvIngress, pteSrvEgress,
                                    pteSrvInit, nullptr};

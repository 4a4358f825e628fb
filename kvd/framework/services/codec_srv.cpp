// The codec service of the voice stacks: its commands, and one tick in each
// direction over the coding core (encoding with VAD and SIDs, the jitter
// control, decoding and concealment).
#include <algorithm>
#include <cstring>

#include "kvd/framework/pve/pve_codec.h"
#include "kvd/framework/services/services.h"
#include "platform/kernel/klock.h"

namespace {

// Turns narrowband PCM frames into voice packets on ingress and received packets back into PCM on
// egress, with the state of both in one CODEC_SRV per instance. Commands reach codecIOctl and
// change that state; codecInit leaves the service inactive, and Activate has to start it before
// codecIngress encodes or codecEgress plays. Tones cut across both directions: ToneEvent stops the
// encoder and sends a tone packet in its place, while TonePacket shuts the decoder for a hold time
// that codecEgress counts down. The paths meet in voiceEnable and decEnable.
#define CODEC_CMD_SYNC 0x20B
#define CODEC_CMD_CONFIG 0x232
#define CODEC_CMD_VOICE_ENABLE 0x280
#define CODEC_CMD_ENCODER 0x281
#define CODEC_CMD_JB_MODE 0x282
#define CODEC_CMD_JB_FLUSH 0x283
#define CODEC_CMD_WIDEBAND_IF 0x287
#define CODEC_CMD_TONE_OPTION 0x289
#define CODEC_CMD_STATE 0x28A
#define CODEC_CMD_ACTIVE 0x2B0
#define CODEC_CMD_CONFIG_WORD 0x2B4
#define CODEC_CMD_STATS 0x2B5
#define CODEC_CMD_STATUS 0x2B6
#define CODEC_EVT_STATS 0x243
#define CODEC_EVT_STATUS 0x245
#define CODEC_EVT_STATE 0x249
#define CODEC_EVT_SYNC 0x254

#define CODEC_TONE_OPT_RELAY 0x10  // tone relay from the network
#define CODEC_STAT_TONE_PACKETS 23  // the statistics word at byte 46
// Compared with the high byte of a packet's type: type 0x0305 gives 3, so it is handled as a tone
// and does not reach the decoder.
constexpr uint16_t kToneClass = 3;
constexpr uint16_t kNoCode = 0xFF;
constexpr uint16_t kToneCodeIgnored = 9;
constexpr int16_t kHoldIdle = -1;

struct CODEC_SRV {
  uint16_t flags;  // bit 0: active
  uint32_t widebandIf;
  uint16_t toneOption;
  // Tone relay.
  uint16_t lastToneFlags;
  // The last two event ids, so that a late packet of the earlier event can be told from the start
  // of a new one.
  uint16_t curEventId, prevEventId;
  int16_t toneHold;  // samples a relayed tone still holds the decoder, -1 idle
  UNPACK_STATE unpack;
  PVE_CODEC core;
};

void Event(void* /*ctx*/, uint16_t evt, uint16_t op1, uint16_t op2) {
  LDX_MSG_HEAD head{};
  head.std.header = evt;
  head.std.op1 = op1;
  head.std.op2 = op2;
  LDX_QueueMsgInServices(&head, 1, 0, 0);
}

void Period(void* /*ctx*/, uint16_t period, int wideband) {
  hsfModeAndFramePeriodSet(period, static_cast<uint16_t>(wideband));
}

void SendPacket(void* /*ctx*/, const PVE_PACKET* rec, int length) {
  srvQueueExt(NET_PACKET_EVT, rec, static_cast<uint16_t>(length), 0, LDX_DATA_VOICE_PACKET);
}

void ResetToneRelay(CODEC_SRV* s) {
  s->toneHold = kHoldIdle;
  // Marks that no tone packet has come yet. TonePacket tests for 0xFF separately, because its set
  // bit 0 would otherwise read as an ended event.
  s->lastToneFlags = 0xFF;
  s->curEventId = s->prevEventId = 1;
}

// "No code" down to the tone engine: the relayed tone is over.
void SendNoCode(CODEC_SRV* s) {
  // The layout TonePacket forwards: word 3 names the current event, and bit 0 of kNoCode is set,
  // as in an end packet.
  const uint16_t w[6] = {kNoCode, 4, 8, s->curEventId, 0, 0};
  srvQueueExt(0, w, sizeof w, 0, LDX_DATA_TONE_EVENT);
}

// A tone event of the tone engine (type, data, age in samples).
void ToneEvent(CODEC_SRV* s, const uint16_t ev[3]) {
  PVE_CODEC* c = &s->core;
  const uint16_t code = ev[0] & 0xFF;
  if (code == kNoCode) {
    // After TonePacket has cleared decEnable, voice packets stay shut out until the tone engine
    // reports "no code" and this branch sets it again.
    c->decEnable = 1;
    c->voiceEnable = 1;
    s->toneHold = kHoldIdle;
    return;
  }
  if (code == kToneCodeIgnored) return;
  c->voiceEnable = 0;
  // Dates the packet back by the tone's age. Clock 16000 and age 240 give 15760, sent as the words
  // 0 and 0x3D90. The result is an unsigned 32-bit value, so an age above the clock wraps instead
  // of going negative.
  const uint32_t at = c->sampleClock - ev[2];
  const uint16_t pkt[6] = {ev[0], 4, static_cast<uint16_t>(at >> 16), static_cast<uint16_t>(at), ev[1], ev[2]};
  srvQueueExt(NET_PACKET_EVT, pkt, sizeof pkt, 0, LDX_DATA_VOICE_PACKET);
  c->countdown = 0;
  c->pkt.packetNull = 1;
  c->packetComplete = 1;
  ++c->stats.w[CODEC_STAT_TONE_PACKETS];
}

// A relayed tone packet from the network (six words; word 0 bit 0 ends the
// event, word 3 identifies it), passed on to the tone engine.
void TonePacket(CODEC_SRV* s, const uint16_t w[6]) {
  PVE_CODEC* c = &s->core;
  const bool end = (w[0] & 1) != 0;
  const uint16_t id = w[3];
  // A late packet of the event before the current one; taking it would swap the ids back. End
  // packets skip this check and the next, so a repeated end is forwarded again.
  if (!end && id == s->prevEventId) return;
  // The current event has already ended, so this is a straggler that would start its tone anew.
  if (!end && (s->lastToneFlags & 1) != 0 && s->lastToneFlags != 0xFF && id == s->curEventId) return;
  s->lastToneFlags = w[0] & 0xFF;
  if (end) {
    s->toneHold = kHoldIdle;
  } else {
    // With ids 5 (current) and 1 (previous), a packet with id 9 leaves 9 and 5; after that,
    // packets of event 5 are dropped above.
    if (id != s->curEventId) {
      s->prevEventId = s->curEventId;
      s->curEventId = id;
    }
    c->voiceEnable = 1;
    // The jitter buffer is flushed only on the change from voice to tone. Repeats of the same tone
    // find decEnable at 0 and just renew the hold.
    if (c->decEnable != 0) {
      c->decEnable = 0;
      ajcReset(&c->ajc, c->status.currentDec, AJC_RESET_FLUSH);
    }
    // Twice the nominal delay, but at least 1600 samples: a delay of 400 gives 1600, one of 1000
    // gives 2000. Each accepted packet restarts the count, so the hold runs out only when packets
    // stop without an end.
    s->toneHold = static_cast<int16_t>(std::max<int>(2 * c->ajcCfg.nominalDelay, 1600));
  }
  srvQueueExt(0, w, 12, 0, LDX_DATA_TONE_EVENT);
}

// Has to follow each write to cfg, since the VAD, jitter control, decoder and comfort noise work
// from settings derived from it. The low four bits of options go to the VAD and bits 8 to 11 to
// cngCfg: 0x0302 gives 2 and 3.
void Reconfigure(CODEC_SRV* s) {
  PVE_CODEC* c = &s->core;
  if (c->current != PVE_NONE && c->genericVad != 0) gvadInit(&c->vad, c->cfg.options & 0xF);
  memcpy(&c->ajcCfg, c->cfg.ajc, sizeof c->ajcCfg);
  // Bounds the index into hsgpvealg; with no decoder chosen there is nothing to configure.
  if (c->decoderActive != 0 && c->activeDecoder < HAPI_PKT_VC_ALG_MAX) {
    const PVE_VOCODER* v = hsgvocoders[hsgpvealg[c->activeDecoder]];
    if (v != nullptr) v->decCfg(c->jitterMem, &c->cfg, c->activeDecoder, 0);
    cngCfg(&c->cngState, (c->cfg.options >> 8) & 0xF, pveWideband(c->activeDecoder) ? 1 : 0);
  }
}

// Starts the service on 1 and stops it on other values. Repeating the present state does nothing,
// so a second start does not disturb a running call.
void Activate(CODEC_SRV* s, uint16_t on) {
  PVE_CODEC* c = &s->core;
  if (on == 1) {
    if ((s->flags & 1) != 0) return;
    // Kept over the release and fresh init of the core, so a restart goes on with the thread's
    // rate and band.
    const uint16_t rate = c->threadRate, wb = c->threadWideband;
    pveRelease(c);
    pveInit(c, 0);
    c->threadRate = rate;
    c->threadWideband = wb;
    // The hooks are set again after pveInit, as in codecInit.
    c->event = Event;
    c->setPeriod = Period;
    c->pkt.send = SendPacket;
    ajcReset(&c->ajc, 39, AJC_RESET_LAYOUT);
    c->status.currentDec = PVE_NONE;
    memset(&c->stats, 0, sizeof c->stats);
    memset(&s->unpack, 0, sizeof s->unpack);
    ResetToneRelay(s);
    s->flags |= 1;
  } else if ((s->flags & 1) != 0) {
    c->voiceEnable = 0;
    c->current = c->requested = PVE_NONE;
    c->encRunning = 0;
    c->activeDecoder = PVE_NONE;
    c->decoderActive = 0;
    c->packetComplete = 1;
    c->countdown = 0;
    s->flags &= static_cast<uint16_t>(~1u);
  }
}

int codecInit(void* instance) {
  auto* s = static_cast<CODEC_SRV*>(instance);
  memset(s, 0, sizeof *s);
  pveInit(&s->core, 0);
  s->core.event = Event;
  s->core.setPeriod = Period;
  s->core.pkt.send = SendPacket;
  ResetToneRelay(s);
  return 0;
}

void codecExit(void* instance) { pveRelease(&static_cast<CODEC_SRV*>(instance)->core); }

// Yields null for missing or short data, which callers turn into -1. Longer data is accepted;
// callers copy just the size they asked for.
const void* ExtData(const LDX_SOCKET_MSG* msg, uint16_t need) {
  if ((msg->msgFlags & LDX_MsgFlagExtData) == 0 || msg->msg.ext.len < need) return nullptr;
  return msg->msg.ext.bufp;
}

int codecIOctl(void* instance, LDX_SOCKET_MSG* msg, LDX_SOCKET_MSG* /*rsp*/) {
  auto* s = static_cast<CODEC_SRV*>(instance);
  PVE_CODEC* c = &s->core;
  const uint16_t cmd = msg->msg.std.header;
  const uint16_t op1 = msg->msg.std.op1, op2 = msg->msg.std.op2;
  switch (cmd) {
    case CODEC_CMD_SYNC: {
      const void* d = ExtData(msg, sizeof(AJC_SYNC_PARMS));
      if (d == nullptr) return -1;
      AJC_SYNC_PARMS p;
      memcpy(&p, d, sizeof p);
      ajcSetSync(&c->ajc, &p);
      return 0;
    }
    case CODEC_CMD_CONFIG: {
      const void* d = ExtData(msg, sizeof(PVE_CONFIG));
      if (d == nullptr) return -1;
      memcpy(&c->cfg, d, sizeof c->cfg);
      Reconfigure(s);
      return 0;
    }
    case CODEC_CMD_VOICE_ENABLE:
      c->voiceEnable = op1;
      return 0;
    case CODEC_CMD_ENCODER:
      return pveRequestEncoder(c, op1, op2);
    case CODEC_CMD_JB_MODE:
      ajcReset(&c->ajc, c->status.currentDec, op1 == 1 ? AJC_MODE_FIXED : AJC_MODE_ADAPTIVE);
      return 0;
    case CODEC_CMD_JB_FLUSH:
      ajcReset(&c->ajc, c->status.currentDec, AJC_RESET_FLUSH);
      return 0;
    case CODEC_CMD_WIDEBAND_IF:
      s->widebandIf = op1;
      return 0;
    case CODEC_CMD_TONE_OPTION:
      s->toneOption = op1;
      return 0;
    case CODEC_CMD_STATE: {
      uint16_t w[14] = {s->flags, 0xFFFF, static_cast<uint16_t>(c->voiceEnable), static_cast<uint16_t>(c->encRunning),
                        static_cast<uint16_t>(c->packetComplete), static_cast<uint16_t>(c->countdown),
                        static_cast<uint16_t>(c->current & 0xFF), 0, c->currentPktTime,
                        static_cast<uint16_t>(c->decEnable), static_cast<uint16_t>(c->decoderActive), 0,
                        c->activeDecoder, 0};
      srvQueueExt(CODEC_EVT_STATE, w, sizeof w, 1, 0);
      return 0;
    }
    case CODEC_CMD_ACTIVE:
      Activate(s, op1);
      return 0;
    case CODEC_CMD_CONFIG_WORD:
      // op1 is a byte offset into the configuration: 6 addresses word 3. Odd offsets and those
      // past the end are refused before the write.
      if ((op1 & 1) != 0 || op1 >= sizeof(PVE_CONFIG)) return -1;
      reinterpret_cast<uint16_t*>(&c->cfg)[op1 / 2] = op2;
      Reconfigure(s);
      return 0;
    case CODEC_CMD_STATS:
      srvQueueExt(CODEC_EVT_STATS, &c->stats, sizeof c->stats, 1, 0);
      // With op1 set, the next report counts from this one; with 0 the counters run on.
      if (op1 != 0) memset(&c->stats, 0, sizeof c->stats);
      srvQueueExt(CODEC_EVT_SYNC, &c->report, sizeof c->report, 1, 0);
      return 0;
    case CODEC_CMD_STATUS:
      srvQueueExt(CODEC_EVT_STATUS, &c->status, sizeof c->status, 1, 0);
      return 0;
    default:
      return -1;
  }
}

uint16_t TickSamples(bool ingress) {
  const LDX_SOCKET* sock = LDX_gSocketContext.curSocket;
  const LDX_MEDQ* q = ingress ? sock->ingressMedq : sock->egressMedq;
  return q != nullptr ? q->curFrameSize : 0;
}

void codecIngress(void* instance, const LDX_SERVICE_ARCHIVE* /*arc*/) {
  auto* s = static_cast<CODEC_SRV*>(instance);
  PVE_CODEC* c = &s->core;
  const uint16_t n = TickSamples(true);
  encoder_ratechange(c);
  LDX_MSG_HEAD head;
  // Tone events come before the PCM frames, so a tone found in this tick already keeps this tick's
  // frame from being encoded.
  while (hsfIbdPeekOrRecv(LDX_DATA_TONE_EVENT, &head, 0, HSF_RECV) != 0) {
    if (head.ext.bufp == nullptr || head.ext.len < 6) continue;
    uint16_t ev[3];
    memcpy(ev, head.ext.bufp, sizeof ev);
    ToneEvent(s, ev);
  }
  while (hsfIbdPeekOrRecv(LDX_DATA_PCM_FRAME, &head, 0, HSF_RECV) != 0) {
    if (s->flags == 1 && c->voiceEnable == 1 && c->encRunning != 0 && head.ext.bufp != nullptr &&
        !pveWideband(static_cast<int>(c->current & 0xFF))) {
      // pcmIngress may append wideband samples to the block. With n at 80 it can hold 240 samples,
      // and the minimum keeps the encoder to the first 80.
      pveEncodeTick(c, static_cast<const int16_t*>(head.ext.bufp), std::min<int>(n, head.ext.len / 2));
    } else if (c->voiceEnable == 0) {
      // The clock must run on while voice is off, since ToneEvent takes its timestamps from it.
      c->sampleClock += n;
    }
  }
  pveIngressTickEnd(c);
}

void codecEgress(void* instance, const LDX_SERVICE_ARCHIVE* /*arc*/) {
  auto* s = static_cast<CODEC_SRV*>(instance);
  PVE_CODEC* c = &s->core;
  if ((s->flags & 1) == 0) {
    hsfModeAndFramePeriodSet(80, 0);
    return;
  }
  LDX_MSG_HEAD head;
  while (hsfIbdPeekOrRecv(LDX_DATA_VOICE_PACKET, &head, 0, HSF_RECV) != 0) {
    const uint16_t len = head.ext.len;
    // The lower bound guarantees a whole header, the upper one keeps the copy inside rec.
    if (head.ext.bufp == nullptr || len < PVE_PACKET_HDR_BYTES || len > sizeof(PVE_PACKET)) continue;
    PVE_PACKET rec{};
    memcpy(&rec, head.ext.bufp, len);
    // Drops a packet that claims more payload than arrived: 20 bytes after the header with a
    // length of 24 is refused.
    if (rec.length > len - PVE_PACKET_HDR_BYTES) continue;
    const uint16_t cls = rec.type >> 8;
    if (cls == kToneClass) {
      uint16_t w[6] = {};
      memcpy(w, &rec, std::min<size_t>(len, sizeof w));
      if ((s->toneOption & CODEC_TONE_OPT_RELAY) != 0) TonePacket(s, w);
      continue;
    }
    if (cls == JB_CLASS_VOICE || cls == JB_CLASS_SID) {
      // A relayed tone holds the decoder off.
      if (s->toneHold > 0) continue;
      if (s->toneHold == 0) {
        s->toneHold = kHoldIdle;
        SendNoCode(s);
        continue;
      }
      if (c->decEnable == 0) continue;
    }
    // From the network the third word is the header size; the timestamp is
    // the low word.
    rec.tsHi = 0;
    decoder_unpacketize(&rec, &s->unpack, hsgpvepktsize, &c->ajc);
  }
  const uint16_t n = TickSamples(false);
  // Counted after the packets, so a hold set in this tick already loses n. At 80 samples a tick,
  // 1600 lasts 20 ticks.
  if (s->toneHold > 0) {
    s->toneHold = static_cast<int16_t>(s->toneHold - n);
    if (s->toneHold <= 0) {
      s->toneHold = kHoldIdle;
      SendNoCode(s);
    }
  }
  LDX_SOCKET* sock = LDX_gSocketContext.curSocket;
  if (c->decEnable == 0 || n == 0 || sock->frame == nullptr) return;
  int16_t out[480] = {};
  uint16_t pos = 0;
  while (pos < n) {
    // One release per decoder frame, of the decoder's frame time; a frame
    // that changes the decoder is synthesized in the new decoder's size.
    if (c->threadsize == 0 || pos + c->threadsize > n || pveWideband(c->activeDecoder)) break;
    c->ajc.frame = c->threadsize;
    ajcControlPacketRelease(&c->ajc);
    synthesize_native_speech(c, &c->ajc.pktInfo, out + pos);
    // synthesize_native_speech may have changed threadsize. If the new size no longer fits, pos
    // stays put and that frame is not mixed.
    if (pos + c->threadsize > n) break;
    pos = static_cast<uint16_t>(pos + c->threadsize);
  }
  hsfMedqAdd(sock->frame, out, pos);
}

}  // namespace

const LDX_SERVICE_ARCHIVE pvecodecarc = {SRV_ID_CODEC, sizeof(CODEC_SRV), codecIOctl, codecIngress, codecEgress,
                                         codecInit, codecExit};
const LDX_SERVICE_ARCHIVE pvecodeclitearc = {SRV_ID_CODEC, sizeof(CODEC_SRV), codecIOctl, codecIngress, codecEgress,
                                             codecInit, codecExit};

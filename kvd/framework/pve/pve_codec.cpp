#include "kvd/framework/pve/pve_codec.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "kvd/xchg_common/bos/LinuxKernel/xchgAssert.h"

namespace {

constexpr uint8_t N = PVE_NO_VOCODER;

void Event(PVE_CODEC* c, uint16_t evt, uint16_t op1, uint16_t op2) {
  if (c->event != nullptr) c->event(c->ctx, evt, op1, op2);
}

void SetPeriod(PVE_CODEC* c, uint16_t period, int wideband) {
  c->threadRate = period;
  c->threadWideband = static_cast<uint16_t>(wideband);
  if (c->setPeriod != nullptr) c->setPeriod(c->ctx, period, wideband);
}

const PVE_VOCODER* Vocoder(int type) {
  if (type < 0 || type >= HAPI_PKT_VC_ALG_MAX) return nullptr;
  return hsgvocoders[hsgpvealg[type]];
}

uint16_t FrameBytes(int type) { return type < HAPI_PKT_VC_ALG_MAX ? hsgpvepktsize[type] : 0; }

}  // namespace

// Vocoder of each codec type; 4 (none) where no codec runs here.
const uint8_t hsgpvealg[HAPI_PKT_VC_ALG_MAX] = {
    0, 0, 1, 1, 1, 1, 2, 2, 2, 3, 3, 4, 5, 6, 4, 4,
    4, 4, 14, 14, 14, 14, 14, 14, 14, 14, 4, 4, 4, 4, 4, 4,
    4, 4, 4, 4, 7, 7, 9, 8, 10, 10, 10, 11, 11, 4, 4, 4,
    4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,
};
// Encoder wrapper state, words.
const uint16_t pveEncInstSize[HAPI_PKT_VC_ALG_MAX] = {
    2, 2, 100, 100, 100, 100, 962, 962, 962, 762, 762, 0, 700, 2, 0, 0,
    0, 0, 2, 2, 2, 2, 2, 2, 2, 2, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 2, 2, 1264, 2, 72, 72, 72, 646, 646, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};
// Encoder memory needed, words (0: no encoder).
const uint16_t pveEncPoolSize[HAPI_PKT_VC_ALG_MAX] = {
    326, 326, 312, 312, 312, 312, 1006, 1006, 1006, 802, 802, 0, 784, 166, 0, 0,
    0, 0, 70, 70, 70, 70, 70, 70, 70, 70, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 646, 646, 1428, 646, 396, 396, 396, 810, 810, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};
// Largest packet time, samples.
const uint16_t pveEncMaxPktTime[HAPI_PKT_VC_ALG_MAX] = {
    640, 640, 640, 640, 640, 640, 640, 640, 640, 720, 720, 640, 640, 160, 640, 640,
    640, 640, 640, 640, 640, 640, 640, 640, 640, 640, 640, 640, 640, 640, 640, 640,
    640, 640, 640, 640, 640, 640, 640, 320, 640, 640, 640, 640, 640, 640, 640, 640,
    640, 640, 640, 640, 640, 640, 640, 640, 640, 640, 640, 640, 640, 640, 640,
};
// Per vocoder: decoder and encoder frames, and the thread period.
const uint16_t pveDecPacketTime[PVE_NUM_VOCODERS] = {
    40, 40, 80, 240, 40, 40, 40, 40, 40, 40, 40, 80, 160, 240, 160,
};
const uint16_t pveEncPacketTime[PVE_NUM_VOCODERS] = {
    40, 40, 80, 240, 40, 80, 40, 40, 40, 80, 40, 160, 160, 240, 160,
};
const uint16_t pveEncThreadRate[PVE_NUM_VOCODERS] = {
    80, 80, 80, 240, 80, 80, 80, 80, 80, 80, 80, 80, 160, 240, 160,
};

static_assert(sizeof(PVE_G711_DEC) <= 2 * 862 && sizeof(PVE_G726_DEC) <= 2 * 192 && sizeof(PVE_G729_DEC) <= 2 * 848 &&
                  sizeof(PVE_G722_DEC) <= 2 * 206 && sizeof(PVE_AMR_DEC) <= 2 * 46,
              "each decoder state fits the words the jitter memory gives it");

namespace {

void* DecoderState(PVE_CODEC* c) { return c->jitterMem; }

int16_t Sat16(int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)); }

void ResetCodecControl(PVE_CODEC* c) {
  c->voiceEnable = 0;
  c->current = c->requested = PVE_NONE;
  c->encRunning = 0;
  c->countdown = 0;
  c->packetComplete = 1;
  c->pendingPeriod = 0;
  c->pkt.packetNull = 1;
  c->sampleClock = 0;
  c->activeDecoder = PVE_NONE;
  c->decoderActive = 0;
  c->decEnable = 1;
  c->threadsize = 40;
}

}  // namespace

void pveInit(PVE_CODEC* c, uint16_t poolWords) {
  memset(c, 0, sizeof *c);
  c->cfg = PVE_CONFIG{0x3301, 0x1000, {0, 0, 0, 0, 0, 0x00FF}};
  memcpy(&c->ajcCfg, c->cfg.ajc, sizeof c->ajcCfg);
  // 0: the whole encoder area.
  c->poolWords = poolWords != 0 ? poolWords : static_cast<uint16_t>(sizeof c->encState / 2);
  c->pkt.join = 1;
  c->threadRate = 80;
  ResetCodecControl(c);
  ajcInit(&c->ajc, 40, &c->ajcCfg, &c->stats, &c->status, c->jitterMem, AJC_MEM_WORDS, &ajcTableEntries,
          &c->report);
  cngInit(&c->cngState, (c->cfg.options >> 8) & 0xF);
}

void pveRelease(PVE_CODEC* c) {
  auto* enc = reinterpret_cast<unsigned char*>(c->encState) + offsetof(PVE_G729_ENC, kit);
  auto* dec = reinterpret_cast<unsigned char*>(c->jitterMem) + offsetof(PVE_G729_DEC, kit);
  tonware::g729EncodeRelease(static_cast<tonware::G729EncState*>(static_cast<void*>(enc)));
  tonware::g729DecodeRelease(static_cast<tonware::G729DecState*>(static_cast<void*>(dec)));
}

int pveRequestEncoder(PVE_CODEC* c, uint32_t word, uint16_t packetTime) {
  if (c->pendingPeriod != 0 || c->requested != PVE_NONE) {
    Event(c, HAPI_CODEC_EXCEPTION_EVT, PVEEXCEPTION_REQUEST_PENDING, static_cast<uint16_t>(word & 0xFF));
    return -1;
  }
  c->requested = word;
  c->requestedPktTime = packetTime;
  return 0;
}

void encoder_ratechange(PVE_CODEC* c) {
  const uint32_t r = c->requested;
  const int t = static_cast<int>(r & 0xFF);
  if (r == PVE_NONE || t >= HAPI_PKT_VC_ALG_MAX || c->pendingPeriod != 0) return;
  const int v = hsgpvealg[t];
  const PVE_VOCODER* voc = hsgvocoders[v];
  if (voc == nullptr || c->poolWords < pveEncPoolSize[t] || FrameBytes(t) == 0) {
    Event(c, HAPI_CODEC_EXCEPTION_EVT, PVEEXCEPTION_ENC_ALG_UNSUPPORTED, static_cast<uint16_t>(t));
    c->requested = PVE_NONE;
    return;
  }
  if (c->requestedPktTime > pveEncMaxPktTime[t]) {
    Event(c, HAPI_CODEC_EXCEPTION_EVT, PVEEXCEPTION_SUPERINTERVAL, pveEncMaxPktTime[t]);
    c->requested = PVE_NONE;
    return;
  }
  const uint16_t rate = pveEncThreadRate[v];
  const int wb = pveWideband(t) ? 1 : 0;
  if (c->threadRate != rate || c->threadWideband != wb) {
    c->pendingPeriod = static_cast<uint16_t>(rate | wb << 12);
    return;
  }
  const int cur = static_cast<int>(c->current & 0xFF);
  const bool g7231 = (t == 9 || t == 10) && (cur == 9 || cur == 10);
  if (!(((c->cfg.options >> 4) & 0xF) != 0 && g7231) && c->packetComplete == 0) return;
  c->pkt.packetTime = c->requestedPktTime;
  c->pkt.frameTime = pveEncPacketTime[v];
  c->encFrameSamples = std::min(pveEncPacketTime[v], rate);
  c->currentPktTime = c->requestedPktTime;
  c->encFrameTime = pveEncPacketTime[v];
  const int fresh = c->current == PVE_NONE || hsgpvealg[cur] != v ? 1 : 0;
  c->encode = voc->encode;
  c->genericVad = ((r >> 8) & 0xFF) == 1 ? 1 : 0;
  if (c->genericVad != 0) gvadInit(&c->vad, c->cfg.options & 0xF);
  if (t != cur || c->current == PVE_NONE) voc->encCfg(c->encState, &c->cfg, static_cast<int>(r), fresh);
  c->current = r;
  Event(c, HAPI_CODEC_RATE_CHANGE_EVT, static_cast<uint16_t>(r), 0);
  c->encRunning = 1;
  c->status.encCodec = static_cast<uint16_t>(t);
  c->status.encPacketTime = c->currentPktTime;
  c->status.encPacketBytes = static_cast<uint16_t>(c->currentPktTime / c->encFrameTime * FrameBytes(t) + 8);
  c->requested = PVE_NONE;
}

void pveIngressTickEnd(PVE_CODEC* c) {
  if (c->packetComplete == 0 || c->pendingPeriod == 0) return;
  SetPeriod(c, c->pendingPeriod & 0xFFF, (c->pendingPeriod >> 12) & 1);
  c->pendingPeriod = 0;
}

void encoder_compression(PVE_CODEC* c, const int16_t* pcm, int vadSilence) {
  PVE_PACKET rec;
  rec.length = 0;
  const int t = static_cast<int>(c->current & 0xFF);
  c->packetComplete = 0;
  bool genericSid = false;
  if (c->countdown <= 0) {
    c->countdown = static_cast<int16_t>(c->currentPktTime);
    genericSid = vadSilence != 0 && c->encFrameTime <= c->threadRate;
  }
  int result = 1;
  if (!genericSid) {
    uint16_t words[PVE_MAX_PACKET_PAYLOAD / 2];
    int len = 0;
    result = c->encode(c->encState, pcm, words, vadSilence, &len);
    if (result == PVE_ENC_NOTHING) {
      if (c->countdown == static_cast<int16_t>(c->currentPktTime)) c->countdown = 0;
      return;
    }
    len = std::clamp(len, 0, PVE_MAX_PACKET_PAYLOAD);
    for (int i = 0; i < len; ++i) {
      rec.payload[i] = static_cast<uint8_t>((i & 1) == 0 ? words[i / 2] >> 8 : words[i / 2]);
    }
    rec.length = static_cast<uint16_t>(len);
    if (result == PVE_ENC_VOICE) {
      rec.type = static_cast<uint16_t>(JB_CLASS_VOICE << 8 | t);
    } else if (c->genericVad != 0) {
      genericSid = true;
    } else {
      const int sid = t == 9 || t == 10 ? AJC_SID_G7231 : (t >= 6 && t <= 8) ? AJC_SID_G729 : AJC_SID_GSMAMR;
      rec.type = static_cast<uint16_t>(result << 8 | sid);
    }
  }
  if (genericSid) {
    uint16_t word = 0;
    result = gvadGenSID(&c->vad, &word);
    rec.payload[0] = static_cast<uint8_t>(word >> 8);
    rec.length = 1;
    rec.type = static_cast<uint16_t>(result << 8 | AJC_SID_GENERIC);
  }
  rec.tsHi = static_cast<uint16_t>(c->sampleClock >> 16);
  rec.tsLo = static_cast<uint16_t>(c->sampleClock);
  if (result == PVE_ENC_VOICE) {
    ++c->stats.w[AJC_ST_ENC_VOICE];
  } else if (result == PVE_ENC_SID) {
    ++c->stats.w[AJC_ST_ENC_SID];
  } else {
    ++c->stats.w[AJC_ST_ENC_SILENCE];
  }
  if (result != PVE_ENC_VOICE) c->countdown = 0;
  c->countdown = static_cast<int16_t>(c->countdown - c->encFrameTime);
  if (c->countdown <= 0) c->packetComplete = 1;
  encoder_packetize(&c->assembly, &rec, &c->pkt);
  c->sampleClock += c->encFrameTime;
}

void pveEncodeTick(PVE_CODEC* c, const int16_t* pcm, int n) {
  if (c->encRunning == 0 || c->encFrameSamples == 0) return;
  const int silence = c->genericVad != 0 ? gvad(&c->vad, pcm, std::min(n, GVAD_MAX_FRAME), 0) : 0;
  for (int i = 0; i + c->encFrameSamples <= n; i += c->encFrameSamples) encoder_compression(c, pcm + i, silence);
}

int decoder_ratechange(PVE_CODEC* c, int t) {
  const PVE_VOCODER* voc = Vocoder(t);
  if (voc == nullptr || FrameBytes(t) == 0) {
    // Network input: refused, not asserted.
    Event(c, HAPI_CODEC_EXCEPTION_EVT, PVEEXCEPTION_DEC_ALG_UNSUPPORTED, static_cast<uint16_t>(t));
    return -1;
  }
  const int v = hsgpvealg[t];
  const int wb = pveWideband(t) ? 1 : 0;
  const uint16_t rate = pveEncThreadRate[v];
  if (c->threadRate != rate || c->threadWideband != wb) SetPeriod(c, rate, wb);
  c->threadsize = std::min(pveDecPacketTime[v], rate);
  int fresh = 0;
  if (c->decoderActive == 0 || c->activeDecoder >= HAPI_PKT_VC_ALG_MAX || hsgpvealg[c->activeDecoder] != v) {
    fresh = 1;
    c->decode = voc->decode;
    cngInit(&c->cngState, (c->cfg.options >> 8) & 0xF);
    c->decoderActive = 1;
  }
  cngCfg(&c->cngState, (c->cfg.options >> 8) & 0xF, wb);
  c->cngActive = 1;
  *reinterpret_cast<JB_PAYLOAD_STORE**>(DecoderState(c)) = &c->ajc.store;
  voc->decCfg(DecoderState(c), &c->cfg, t, fresh);
  Event(c, HAPI_CODEC_RATE_CHANGE_EVT, static_cast<uint16_t>(t), 1);
  c->activeDecoder = static_cast<uint16_t>(t);
  c->status.currentDec = static_cast<uint16_t>(t);
  return 0;
}

void decoder_ratecheck(PVE_CODEC* c, const JB_PACKET* f) {
  const int cls = JB_CLASS(f->type), code = JB_CODE(f->type);
  int want = -1;
  if (cls == JB_CLASS_VOICE) {
    want = code;
  } else if (cls == JB_CLASS_SID) {
    const int a = c->activeDecoder;
    if (code == AJC_SID_G729) want = 6;
    if (code == AJC_SID_G7231) want = a == 9 || a == 10 ? a : 10;
    if (code == AJC_SID_GSMAMR) want = a >= 18 && a <= 25 ? a : 25;
  }
  if (want >= 0 && want != c->activeDecoder) decoder_ratechange(c, want);
}

namespace {

// -> 1 when comfort noise or a SID was played.
int decoder_playout(PVE_CODEC* c, AJC_DECINT* di, int16_t* out) {
  XCHG_ASSERT(c->decoderActive == 1);
  const int cls = JB_CLASS(di->pkt1.type), code = JB_CODE(di->pkt1.type);
  int newSid = 0;
  if (cls == JB_CLASS_SID && code == AJC_SID_GENERIC && di->numCurrPkt == 1) {
    const int len = di->pkt1.payload & 0xFF;
    int words = len < 8 ? 4 : (len + 1) / 2;
    // The SID buffer bounds the copy: the level word leads, the rest of a
    // longer payload is cut.
    words = std::min(words, PVE_SID_WORDS);
    memset(c->sidWords, 0, sizeof c->sidWords);
    decoder_copyPayload(&c->ajc.store, &di->pkt1, c->sidWords, words, JB_COPY_FREE);
    c->cngActive = 1;
    newSid = 1;
  } else if (cls == JB_CLASS_SID) {
    c->cngActive = 0;
  }
  if ((cls == JB_CLASS_SID || cls == JB_CLASS_CNG) && c->cngActive != 0) {
    cngProcess(&c->cngState, out, c->sidWords, newSid, c->threadsize);
    return 1;
  }
  c->decode(DecoderState(c), di, out);
  return cls == JB_CLASS_SID || cls == JB_CLASS_CNG ? 1 : 0;
}

}  // namespace

int synthesize_native_speech(PVE_CODEC* c, AJC_DECINT* di, int16_t* out) {
  const int n = c->threadsize * (pveWideband(c->activeDecoder) ? 2 : 1);
  const int cls = JB_CLASS(di->pkt1.type);
  if (di->numCurrPkt > 0 && (cls == JB_CLASS_VOICE || cls == JB_CLASS_SID)) decoder_ratecheck(c, &di->pkt1);
  if (c->decoderActive == 0) {
    // Nothing to decode with: its payloads are let go.
    for (int i = 0; i < di->numCurrPkt; ++i) {
      const JB_PACKET& p = i == 0 ? di->pkt1 : di->pkt2;
      if (JB_CLASS(p.type) != JB_CLASS_CNG && JB_CLASS(p.type) != JB_CLASS_REPEAT) {
        decoder_copyPayload(&c->ajc.store, &p, nullptr, 0, JB_FREE);
      }
    }
    memset(out, 0, static_cast<size_t>(n) * sizeof *out);
    return 0;
  }
  const int r = decoder_playout(c, di, out);
  const int32_t gain = c->cfg.gain;
  for (int i = 0; i < n; ++i) out[i] = Sat16((out[i] * gain + 2048) >> 12);
  return r;
}

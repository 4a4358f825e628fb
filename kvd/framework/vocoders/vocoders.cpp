#include <cstring>

#include "kvd/framework/vocoders/vocoder.h"
#include "kvd/framework/lhapi/amr/lhapi_amr.h"
#include "kvd/xchg_common/bos/LinuxKernel/xchgAssert.h"

namespace {

constexpr int kFrame = 40;
constexpr int kG729Frame = tonware::kG729FrameSamples;

uint8_t ByteAt(const uint16_t* words, int i) {
  return static_cast<uint8_t>((i & 1) == 0 ? words[i / 2] >> 8 : words[i / 2] & 0xFF);
}

void PutByte(uint16_t* words, int i, uint8_t b) {
  if ((i & 1) == 0) {
    words[i / 2] = static_cast<uint16_t>((words[i / 2] & 0x00FF) | (b << 8));
  } else {
    words[i / 2] = static_cast<uint16_t>((words[i / 2] & 0xFF00) | b);
  }
}

int Method(const PVE_CONFIG* cfg) {
  const int m = PVE_CONCEAL_METHOD(cfg);
  return m == PVE_CONCEAL_BV ? PVE_CONCEAL_G711APPI : m;
}

void Silence(int16_t* out, int n) { memset(out, 0, static_cast<size_t>(n) * sizeof *out); }

// ---- G.711 and linear PCM: a frame is 40 samples narrowband, 80 wideband.
bool Wideband(int type) { return type == 36 || type == 37 || type == 39; }
bool LinearPcm(int type) { return type == 13 || type == 39; }
bool ALaw(int type) { return type == 1 || type == 37; }
int WaveSamples(int type) { return Wideband(type) ? 2 * kFrame : kFrame; }

void WaveHistory(PVE_G711_DEC* s, int16_t* out, int lost) {
  const int n = WaveSamples(s->type);
  if (s->method == PVE_CONCEAL_FRAMEWORK) {
    hsfConceal(&s->conceal, out, lost);
  } else if (s->method == PVE_CONCEAL_G711APPI) {
    // The Appendix I concealment works on 40-sample frames.
    for (int i = 0; i < n; i += kFrame) tonware::do_plc(&s->plc, out + i, kFrame, lost);
  } else if (lost != 0) {
    Silence(out, n);
  }
}

void WaveDecodeOne(PVE_G711_DEC* s, const JB_PACKET* pkt, int16_t* out) {
  const int n = WaveSamples(s->type);
  uint16_t words[2 * kFrame];
  if (LinearPcm(s->type)) {
    decoder_copyPayload(s->store, pkt, reinterpret_cast<uint16_t*>(out), n, JB_COPY_FREE);
  } else {
    uint8_t codes[2 * kFrame];
    decoder_copyPayload(s->store, pkt, words, n / 2, JB_COPY_FREE);
    for (int i = 0; i < n; ++i) codes[i] = ByteAt(words, i);
    if (ALaw(s->type)) {
      tonware::g711AlawExpand(n, codes, out);
    } else {
      tonware::g711UlawExpand(n, codes, out);
    }
  }
  WaveHistory(s, out, 0);
}

void WaveDecCfg(void* state, const PVE_CONFIG* cfg, int type, int fresh) {
  auto* s = static_cast<PVE_G711_DEC*>(state);
  s->type = type;
  const int method = Method(cfg);
  if (fresh != 0 || method != s->method) {
    s->method = method;
    hsfInitConceal(&s->conceal);
    hsfCfgConceal(&s->conceal, s->history, static_cast<uint16_t>(WaveSamples(type)));
    tonware::plcinit(&s->plc);
  }
}

void g711nbdecodeinitcfg(void* state, const PVE_CONFIG* cfg, int type, int fresh) {
  XCHG_ASSERT(type == 0 || type == 1);
  WaveDecCfg(state, cfg, type, fresh);
}
void g711wbdecodeinitcfg(void* state, const PVE_CONFIG* cfg, int type, int fresh) {
  XCHG_ASSERT(type == 36 || type == 37);
  WaveDecCfg(state, cfg, type, fresh);
}
void linPCM128decodeinitcfg(void* state, const PVE_CONFIG* cfg, int type, int fresh) {
  XCHG_ASSERT(type == 13);
  WaveDecCfg(state, cfg, type, fresh);
}
void linPCM256decodeinitcfg(void* state, const PVE_CONFIG* cfg, int type, int fresh) {
  XCHG_ASSERT(type == 39);
  WaveDecCfg(state, cfg, type, fresh);
}

void WaveDecode(void* state, AJC_DECINT* di, int16_t* out) {
  auto* s = static_cast<PVE_G711_DEC*>(state);
  switch (JB_CLASS(di->pkt1.type)) {
    case JB_CLASS_VOICE:
      WaveDecodeOne(s, &di->pkt1, out);
      return;
    case JB_CLASS_DELETE:
      XCHG_ASSERT(di->numCurrPkt == 2);
      WaveDecodeOne(s, &di->pkt1, out);
      if (di->numCurrPkt == 2) WaveDecodeOne(s, &di->pkt2, out);
      return;
    case JB_CLASS_REPEAT:
      WaveHistory(s, out, 1);
      return;
    default:
      Silence(out, WaveSamples(s->type));
  }
}

void WaveEncCfg(void* state, const PVE_CONFIG*, int encWord, int) {
  static_cast<PVE_G711_ENC*>(state)->type = encWord & 0xFF;
}

int WaveEncode(void* state, const int16_t* pcm, uint16_t* payload, int, int* length) {
  const int type = static_cast<PVE_G711_ENC*>(state)->type;
  const int n = WaveSamples(type);
  if (LinearPcm(type)) {
    memcpy(payload, pcm, static_cast<size_t>(n) * sizeof *pcm);
    *length = 2 * n;
    return PVE_ENC_VOICE;
  }
  uint8_t codes[2 * kFrame];
  if (ALaw(type)) {
    tonware::g711AlawCompress(n, pcm, codes);
  } else {
    tonware::g711UlawCompress(n, pcm, codes);
  }
  for (int i = 0; i < n; ++i) PutByte(payload, i, codes[i]);
  *length = n;
  return PVE_ENC_VOICE;
}

// ---- G.726.
int G726Bits(int type) { return tonware::g726BitsPerCode(type - 2); }

void G726DecodeOne(PVE_G726_DEC* s, const JB_PACKET* pkt, int16_t* out) {
  const int bits = G726Bits(s->type);
  uint16_t words[13];
  uint8_t codes[kFrame];
  decoder_copyPayload(s->store, pkt, words, (kFrame * bits / 8 + 1) / 2, JB_COPY_FREE);
  g726ByteUnPack(words, kFrame, bits, codes);
  tonware::g726_decode(&s->kit, codes, out, kFrame);
  if (s->method != 0) hsfConceal(&s->conceal, out, 0);
}

void g726decodeinitcfg(void* state, const PVE_CONFIG* cfg, int type, int fresh) {
  auto* s = static_cast<PVE_G726_DEC*>(state);
  XCHG_ASSERT(type >= 2 && type <= 5);
  s->type = type;
  tonware::g726_configure(&s->kit, type - 2);
  if (fresh != 0) tonware::g726_reset(&s->kit);
  const int method = PVE_CONCEAL_METHOD(cfg);
  if (fresh != 0 || method != s->method) {
    s->method = method;
    hsfInitConceal(&s->conceal);
    hsfCfgConceal(&s->conceal, s->history, kFrame);
  }
}

void g726decode(void* state, AJC_DECINT* di, int16_t* out) {
  auto* s = static_cast<PVE_G726_DEC*>(state);
  switch (JB_CLASS(di->pkt1.type)) {
    case JB_CLASS_VOICE:
      G726DecodeOne(s, &di->pkt1, out);
      return;
    case JB_CLASS_DELETE:
      XCHG_ASSERT(di->numCurrPkt == 2);
      G726DecodeOne(s, &di->pkt1, out);
      if (di->numCurrPkt == 2) G726DecodeOne(s, &di->pkt2, out);
      return;
    case JB_CLASS_REPEAT:
      if (s->method != 0) {
        hsfConceal(&s->conceal, out, 1);
      } else {
        Silence(out, kFrame);
      }
      return;
    default:
      Silence(out, kFrame);
  }
}

void g726encodeinitcfg(void* state, const PVE_CONFIG*, int encWord, int fresh) {
  auto* s = static_cast<PVE_G726_ENC*>(state);
  s->type = encWord & 0xFF;
  XCHG_ASSERT(s->type >= 2 && s->type <= 5);
  tonware::g726_configure(&s->kit, s->type - 2);
  if (fresh != 0) tonware::g726_reset(&s->kit);
}

int g726encode(void* state, const int16_t* pcm, uint16_t* payload, int, int* length) {
  auto* s = static_cast<PVE_G726_ENC*>(state);
  const int bits = G726Bits(s->type);
  uint8_t codes[kFrame];
  tonware::g726_encode(&s->kit, pcm, codes, kFrame);
  g726BytePack(codes, kFrame, bits, payload);
  *length = kFrame * bits / 8;
  return PVE_ENC_VOICE;
}

// ---- G.729A with Annex B.
void g729wdecodeinitcfg(void* state, const PVE_CONFIG*, int type, int fresh) {
  auto* s = static_cast<PVE_G729_DEC*>(state);
  XCHG_ASSERT(type == 6);
  if (fresh != 0) {
    tonware::g729DecodeInit(&s->kit, tonware::kG729Variant);
    s->lastSid = 0;
  }
  tonware::g729DecodeCfg(&s->kit, 1);
}

void G729DecodeOne(PVE_G729_DEC* s, const JB_PACKET* pkt, int16_t* out) {
  uint16_t words[5];
  uint8_t bits[10];
  const bool sid = JB_CLASS(pkt->type) == JB_CLASS_SID;
  const int n = sid ? 2 : 10;
  decoder_copyPayload(s->store, pkt, words, (n + 1) / 2, JB_COPY_FREE);
  for (int i = 0; i < n; ++i) bits[i] = ByteAt(words, i);
  tonware::g729Decoder(&s->kit, bits, n * 8, 0, out);
  s->lastSid = sid ? 1 : 0;
}

void g729wdecode(void* state, AJC_DECINT* di, int16_t* out) {
  auto* s = static_cast<PVE_G729_DEC*>(state);
  switch (JB_CLASS(di->pkt1.type)) {
    case JB_CLASS_VOICE:
    case JB_CLASS_SID:
      G729DecodeOne(s, &di->pkt1, out);
      return;
    case JB_CLASS_DELETE:
      XCHG_ASSERT(di->numCurrPkt == 2);
      G729DecodeOne(s, &di->pkt1, out);
      if (di->numCurrPkt == 2) G729DecodeOne(s, &di->pkt2, out);
      return;
    case JB_CLASS_CNG:
      // No packet: comfort noise goes on after a SID, else a loss.
      tonware::g729Decoder(&s->kit, nullptr, 0, s->lastSid == 0, out);
      return;
    default:
      tonware::g729Decoder(&s->kit, nullptr, 0, s->lastSid == 0, out);
  }
}

void g729wencodeinitcfg(void* state, const PVE_CONFIG*, int encWord, int fresh) {
  auto* s = static_cast<PVE_G729_ENC*>(state);
  XCHG_ASSERT((encWord & 0xFF) == 6);
  if (fresh != 0) tonware::g729EncodeInit(&s->kit, tonware::kG729Variant);
  tonware::g729EncodeCfg(&s->kit, 1, ((encWord >> 8) & 0xFF) == 2);
}

int g729wencode(void* state, const int16_t* pcm, uint16_t* payload, int, int* length) {
  auto* s = static_cast<PVE_G729_ENC*>(state);
  uint8_t bits[10];
  const int n = tonware::g729Encoder(&s->kit, pcm, bits);
  *length = n / 8;
  for (int i = 0; i < *length; ++i) PutByte(payload, i, bits[i]);
  if (n == tonware::kG729VoiceBits) return PVE_ENC_VOICE;
  if (n == tonware::kG729SidBits) return PVE_ENC_SID;
  return PVE_ENC_SILENCE;
}

// ---- G.722: 80 samples at 16 kHz to 40 octets.
void G722DecodeOne(PVE_G722_DEC* s, const JB_PACKET* pkt, int16_t* out) {
  uint16_t words[kFrame / 2];
  uint8_t octets[kFrame];
  decoder_copyPayload(s->store, pkt, words, kFrame / 2, JB_COPY_FREE);
  for (int i = 0; i < kFrame; ++i) octets[i] = ByteAt(words, i);
  tonware::g722_decode(&s->kit, octets, out, kFrame);
  if (s->method != 0) hsfConceal(&s->conceal, out, 0);
}

void g722wDecInitConfig(void* state, const PVE_CONFIG* cfg, int type, int fresh) {
  auto* s = static_cast<PVE_G722_DEC*>(state);
  XCHG_ASSERT(type >= 40 && type <= 42);
  const int mode = type == 40 ? 1 : type == 41 ? 2 : 3;
  if (fresh != 0 || s->type != type) tonware::g722_reset_state(&s->kit, mode);
  s->type = type;
  const int method = PVE_CONCEAL_METHOD(cfg);
  if (fresh != 0 || method != s->method) {
    s->method = method;
    hsfInitConceal(&s->conceal);
    hsfCfgConceal(&s->conceal, s->history, 2 * kFrame);
  }
}

void g722wDecFrame(void* state, AJC_DECINT* di, int16_t* out) {
  auto* s = static_cast<PVE_G722_DEC*>(state);
  switch (JB_CLASS(di->pkt1.type)) {
    case JB_CLASS_VOICE:
      G722DecodeOne(s, &di->pkt1, out);
      return;
    case JB_CLASS_DELETE:
      XCHG_ASSERT(di->numCurrPkt == 2);
      G722DecodeOne(s, &di->pkt1, out);
      if (di->numCurrPkt == 2) G722DecodeOne(s, &di->pkt2, out);
      return;
    case JB_CLASS_REPEAT:
      if (s->method != 0) {
        hsfConceal(&s->conceal, out, 1);
      } else {
        Silence(out, 2 * kFrame);
      }
      return;
    default:
      Silence(out, 2 * kFrame);
  }
}

void g722wEncInitConfig(void* state, const PVE_CONFIG*, int encWord, int fresh) {
  XCHG_ASSERT((encWord & 0xFF) >= 40 && (encWord & 0xFF) <= 42);
  if (fresh != 0) tonware::g722_reset_state(&static_cast<PVE_G722_ENC*>(state)->kit);
}

int g722wEncFrame(void* state, const int16_t* pcm, uint16_t* payload, int, int* length) {
  uint8_t octets[kFrame];
  tonware::g722_encode(&static_cast<PVE_G722_ENC*>(state)->kit, pcm, octets, 2 * kFrame);
  for (int i = 0; i < kFrame; ++i) PutByte(payload, i, octets[i]);
  *length = kFrame;
  return PVE_ENC_VOICE;
}

// ---- GSM-AMR: 160 samples to one byte {mode, frame kind} and the core
// bits, most significant first.
constexpr int kAmrSerialWords = 246;
constexpr int kAmrModeWord = kAmrSerialWords - 1;
constexpr int kAmrSidBits = 39;
constexpr int kAmrSidModeBit = 36;
enum AmrTx : int16_t { kTxSpeech = 0, kTxSidFirst = 1, kTxSidUpdate = 2, kTxNoData = 3 };
constexpr int16_t kRxNoData = 7;
// Frame kind (low nibble) -> receive frame type.
constexpr int16_t kKindToRx[6] = {0, 1, 3, 4, 5, 6};

void gsmamrwrap_EncCfg(void* state, const PVE_CONFIG*, int encWord, int fresh) {
  auto* s = static_cast<PVE_AMR_ENC*>(state);
  const int type = encWord & 0xFF;
  XCHG_ASSERT(type >= 18 && type <= 25);
  s->mode = type - 18;
  const int dtx = ((encWord >> 8) & 0xFF) == 2 ? 1 : 0;
  if (fresh != 0 || dtx != s->dtx) {
    s->dtx = dtx;
    gsmamr_Speech_Encode_Frame_init(state, dtx);
  }
}

int gsmamrwrap_Encode(void* state, const int16_t* pcm, uint16_t* payload, int, int* length) {
  auto* s = static_cast<PVE_AMR_ENC*>(state);
  int16_t serial[kAmrSerialWords] = {};
  *length = 0;
  if (gsmamr_Speech_Encode_Frame(state, s->mode, pcm, serial) != 0) return PVE_ENC_NOTHING;
  const int kind = serial[0];
  if (kind == kTxNoData) return PVE_ENC_SILENCE;
  const bool sid = kind == kTxSidFirst || kind == kTxSidUpdate;
  const int mode = sid ? GSMAMR_MODE_MRDTX : serial[kAmrModeWord];
  XCHG_ASSERT(sid || mode < GSMAMR_MODE_MRDTX);
  XCHG_ASSERT(sid || s->mode == mode);
  if (!sid && (mode < 0 || mode >= GSMAMR_MODE_MRDTX)) return PVE_ENC_NOTHING;
  const int pktsize = gsmamr_wrap_modeToByteCntTbl[mode];
  XCHG_ASSERT(pktsize != 0);
  memset(payload, 0, static_cast<size_t>(pktsize + 1) / 2 * sizeof *payload);
  PutByte(payload, 0, static_cast<uint8_t>(sid ? (GSMAMR_MODE_MRDTX << 4 | (kind == kTxSidFirst ? 3 : 4)) : mode << 4));
  const int bits = gsmamr_wrap_modeToCoreBitCntTbl[mode];
  for (int i = 0; i < bits; ++i) {
    if ((serial[1 + i] & 1) == 0) continue;
    const int byte = 1 + i / 8;
    PutByte(payload, byte, static_cast<uint8_t>(ByteAt(payload, byte) | (0x80 >> (i % 8))));
  }
  *length = pktsize;
  return sid ? PVE_ENC_SID : PVE_ENC_VOICE;
}

void gsmamrwrap_DecCfg(void* state, const PVE_CONFIG*, int type, int fresh) {
  XCHG_ASSERT(type >= 18 && type <= 25);
  if (fresh != 0) gsmamr_Speech_Decode_Frame_init(state);
}

void AmrDecodeOne(PVE_AMR_DEC* s, const JB_PACKET* pkt, int16_t* out) {
  uint16_t words[16] = {};
  int16_t serial[kAmrSerialWords] = {};
  decoder_copyPayload(s->store, pkt, words, 16, JB_COPY_FREE);
  const int mode = ByteAt(words, 0) >> 4;
  const int kind = ByteAt(words, 0) & 0xF;
  const bool sid = kind >= 3;
  if (mode > GSMAMR_MODE_MRDTX || kind > 5 || (sid != (mode == GSMAMR_MODE_MRDTX))) {
    serial[0] = kRxNoData;
  } else {
    serial[0] = kKindToRx[kind];
    const int bits = gsmamr_wrap_modeToCoreBitCntTbl[mode];
    for (int i = 0; i < bits; ++i) serial[1 + i] = (ByteAt(words, 1 + i / 8) >> (7 - i % 8)) & 1;
    int speechMode = mode;
    if (sid) {
      speechMode = 0;
      for (int b = 0; b < 3; ++b) speechMode |= serial[1 + kAmrSidModeBit + b] << b;
    }
    serial[kAmrModeWord] = static_cast<int16_t>(speechMode);
  }
  gsmamr_Speech_Decode_Frame(s, serial, out);
}

void gsmamrwrap_Decode(void* state, AJC_DECINT* di, int16_t* out) {
  auto* s = static_cast<PVE_AMR_DEC*>(state);
  switch (JB_CLASS(di->pkt1.type)) {
    case JB_CLASS_VOICE:
    case JB_CLASS_SID:
      AmrDecodeOne(s, &di->pkt1, out);
      return;
    case JB_CLASS_DELETE:
      XCHG_ASSERT(di->numCurrPkt == 2);
      AmrDecodeOne(s, &di->pkt1, out);
      if (di->numCurrPkt == 2) AmrDecodeOne(s, &di->pkt2, out);
      return;
    default: {
      // Lost or not sent: the decoder's own concealment or comfort noise.
      int16_t serial[kAmrSerialWords] = {};
      serial[0] = kRxNoData;
      gsmamr_Speech_Decode_Frame(s, serial, out);
    }
  }
}

}  // namespace

const uint16_t gsmamr_wrap_modeToCoreBitCntTbl[GSMAMR_MODE_MRDTX + 1] = {95, 103, 118, 134, 148, 159, 204, 244, kAmrSidBits};
const uint16_t gsmamr_wrap_modeToByteCntTbl[GSMAMR_MODE_MRDTX + 1] = {13, 14, 16, 18, 20, 21, 27, 32, 6};

void g726BytePack(const uint8_t* codes, int n, int bits, uint16_t* words) {
  uint32_t acc = 0;
  int have = 0, out = 0;
  for (int i = 0; i < n; ++i) {
    acc |= static_cast<uint32_t>(codes[i] & ((1u << bits) - 1)) << have;
    have += bits;
    while (have >= 8) {
      PutByte(words, out++, static_cast<uint8_t>(acc & 0xFF));
      acc >>= 8;
      have -= 8;
    }
  }
  if (have > 0) PutByte(words, out, static_cast<uint8_t>(acc & 0xFF));
}

void g726ByteUnPack(const uint16_t* words, int n, int bits, uint8_t* codes) {
  uint32_t acc = 0;
  int have = 0, in = 0;
  for (int i = 0; i < n; ++i) {
    while (have < bits) {
      acc |= static_cast<uint32_t>(ByteAt(words, in++)) << have;
      have += 8;
    }
    codes[i] = static_cast<uint8_t>(acc & ((1u << bits) - 1));
    acc >>= bits;
    have -= bits;
  }
}

const PVE_VOCODER vocoder_g711_NB = {g711nbdecodeinitcfg, WaveDecode, WaveEncCfg, WaveEncode};
const PVE_VOCODER vocoder_g711_WB = {g711wbdecodeinitcfg, WaveDecode, WaveEncCfg, WaveEncode};
const PVE_VOCODER vocoder_linPCM_NB = {linPCM128decodeinitcfg, WaveDecode, WaveEncCfg, WaveEncode};
const PVE_VOCODER vocoder_linPCM_WB = {linPCM256decodeinitcfg, WaveDecode, WaveEncCfg, WaveEncode};
const PVE_VOCODER vocoder_gsmamr = {gsmamrwrap_DecCfg, gsmamrwrap_Decode, gsmamrwrap_EncCfg, gsmamrwrap_Encode};
const PVE_VOCODER vocoder_g722 = {g722wDecInitConfig, g722wDecFrame, g722wEncInitConfig, g722wEncFrame};
const PVE_VOCODER vocoder_g726 = {g726decodeinitcfg, g726decode, g726encodeinitcfg, g726encode};
const PVE_VOCODER vocoder_g729 = {g729wdecodeinitcfg, g729wdecode, g729wencodeinitcfg, g729wencode};

// G.723.1 (3), BV16 (5), BV32 (9) and G.722.1 (11) have no codec in the
// kit; GSM-AMR (14) runs on the DSP.
const PVE_VOCODER* const hsgvocoders[PVE_NUM_VOCODERS] = {
    &vocoder_g711_NB,   &vocoder_g726,      &vocoder_g729, nullptr, nullptr,       nullptr, &vocoder_linPCM_NB,
    &vocoder_g711_WB,   &vocoder_linPCM_WB, nullptr,       &vocoder_g722, nullptr, nullptr, nullptr,
    &vocoder_gsmamr};

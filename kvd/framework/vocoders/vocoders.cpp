#include <cstring>

#include "kvd/framework/vocoders/vocoder.h"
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

// ---- G.711 narrowband.
void G711DecodeOne(PVE_G711_DEC* s, const JB_PACKET* pkt, int16_t* out) {
  uint16_t words[kFrame / 2];
  uint8_t codes[kFrame];
  decoder_copyPayload(s->store, pkt, words, kFrame / 2, JB_COPY_FREE);
  for (int i = 0; i < kFrame; ++i) codes[i] = ByteAt(words, i);
  if (s->type == 1) {
    tonware::g711AlawExpand(kFrame, codes, out);
  } else {
    tonware::g711UlawExpand(kFrame, codes, out);
  }
  // Good speech for the concealment's history.
  if (s->method == PVE_CONCEAL_FRAMEWORK) hsfConceal(&s->conceal, out, 0);
  if (s->method == PVE_CONCEAL_G711APPI) tonware::do_plc(&s->plc, out, kFrame, 0);
}

void g711nbdecodeinitcfg(void* state, const PVE_CONFIG* cfg, int type, int fresh) {
  auto* s = static_cast<PVE_G711_DEC*>(state);
  XCHG_ASSERT(type == 0 || type == 1);
  s->type = type;
  const int method = Method(cfg);
  if (fresh != 0 || method != s->method) {
    s->method = method;
    hsfInitConceal(&s->conceal);
    hsfCfgConceal(&s->conceal, s->history, kFrame);
    tonware::plcinit(&s->plc);
  }
}

void g711nbdecode(void* state, AJC_DECINT* di, int16_t* out) {
  auto* s = static_cast<PVE_G711_DEC*>(state);
  switch (JB_CLASS(di->pkt1.type)) {
    case JB_CLASS_VOICE:
      G711DecodeOne(s, &di->pkt1, out);
      return;
    case JB_CLASS_DELETE:
      XCHG_ASSERT(di->numCurrPkt == 2);
      G711DecodeOne(s, &di->pkt1, out);
      if (di->numCurrPkt == 2) G711DecodeOne(s, &di->pkt2, out);
      return;
    case JB_CLASS_REPEAT:
      if (s->method == PVE_CONCEAL_FRAMEWORK) {
        hsfConceal(&s->conceal, out, 1);
      } else if (s->method == PVE_CONCEAL_G711APPI) {
        tonware::do_plc(&s->plc, out, kFrame, 1);
      } else {
        Silence(out, kFrame);
      }
      return;
    default:
      Silence(out, kFrame);
  }
}

void g711encodeinitcfg(void* state, const PVE_CONFIG*, int encWord, int) {
  static_cast<PVE_G711_ENC*>(state)->type = encWord & 0xFF;
}

int g711encode(void* state, const int16_t* pcm, uint16_t* payload, int, int* length) {
  const auto* s = static_cast<PVE_G711_ENC*>(state);
  uint8_t codes[kFrame];
  if (s->type == 1) {
    tonware::g711AlawCompress(kFrame, pcm, codes);
  } else {
    tonware::g711UlawCompress(kFrame, pcm, codes);
  }
  for (int i = 0; i < kFrame; ++i) PutByte(payload, i, codes[i]);
  *length = kFrame;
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

}  // namespace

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

const PVE_VOCODER vocoder_g711_NB = {g711nbdecodeinitcfg, g711nbdecode, g711encodeinitcfg, g711encode};
const PVE_VOCODER vocoder_g726 = {g726decodeinitcfg, g726decode, g726encodeinitcfg, g726encode};
const PVE_VOCODER vocoder_g729 = {g729wdecodeinitcfg, g729wdecode, g729wencodeinitcfg, g729wencode};

const PVE_VOCODER* const hsgvocoders[PVE_NUM_VOCODERS] = {
    &vocoder_g711_NB, &vocoder_g726, &vocoder_g729, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr,          nullptr,       nullptr,       nullptr, nullptr, nullptr, nullptr};

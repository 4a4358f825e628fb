// The vocoder wrappers: four entries per codec that adapt the codec
// service's frames and the jitter control's released frames to the codec
// kit, with packing and concealment.
#pragma once

#include <cstdint>

#include "kvd/framework/ajc/ajc_store.h"
#include "kvd/framework/sigutil/sigutil.h"
#include "platform/codecs/codec_kit.h"

// The codec configuration (eight 16-bit words).
struct PVE_CONFIG {
  uint16_t options;  // bits 12-15: decoder concealment method
  uint16_t gain;
  uint16_t ajc[6];
};
static_assert(sizeof(PVE_CONFIG) == 16);
#define PVE_CONCEAL_METHOD(cfg) (((cfg)->options >> 12) & 0xF)
#define PVE_CONCEAL_FRAMEWORK 1
#define PVE_CONCEAL_G711APPI 2
// BroadVoice-based: the kit has no BroadVoice, so it is the G.711
// Appendix I concealment.
#define PVE_CONCEAL_BV 3

// Encode results.
#define PVE_ENC_SILENCE 0
#define PVE_ENC_VOICE 1
#define PVE_ENC_SID 2
#define PVE_ENC_NOTHING 9

typedef void (*PVE_DEC_CFG_FN)(void* state, const PVE_CONFIG* cfg, int type, int fresh);
typedef void (*PVE_DECODE_FN)(void* state, AJC_DECINT* decint, int16_t* out);
typedef void (*PVE_ENC_CFG_FN)(void* state, const PVE_CONFIG* cfg, int encWord, int fresh);
typedef int (*PVE_ENCODE_FN)(void* state, const int16_t* pcm, uint16_t* payload, int vad, int* length);

struct PVE_VOCODER {
  PVE_DEC_CFG_FN decCfg;
  PVE_DECODE_FN decode;
  PVE_ENC_CFG_FN encCfg;
  PVE_ENCODE_FN encode;
};

#define PVE_NUM_VOCODERS 15
// Indexed by vocoder number; null where the kit has no such codec.
extern const PVE_VOCODER* const hsgvocoders[PVE_NUM_VOCODERS];
extern const PVE_VOCODER vocoder_g711_NB;
extern const PVE_VOCODER vocoder_g711_WB;
extern const PVE_VOCODER vocoder_linPCM_NB;
extern const PVE_VOCODER vocoder_linPCM_WB;
extern const PVE_VOCODER vocoder_g726;
extern const PVE_VOCODER vocoder_g729;
extern const PVE_VOCODER vocoder_g722;
extern const PVE_VOCODER vocoder_gsmamr;

// Every decoder state starts with the payload store of its call.
// G.711 and linear PCM, narrow and wide band.
struct PVE_G711_DEC {
  JB_PAYLOAD_STORE* store;
  int32_t type;
  int32_t method;
  HSF_CONCEAL conceal;
  int16_t history[80];
  tonware::PlcState plc;
};
struct PVE_G711_ENC {
  int32_t type;
};
typedef PVE_G711_DEC PVE_LINPCM_DEC;
typedef PVE_G711_ENC PVE_LINPCM_ENC;
struct PVE_G722_DEC {
  JB_PAYLOAD_STORE* store;
  int32_t type;
  int32_t method;
  HSF_CONCEAL conceal;
  int16_t history[80];
  tonware::G722DecState kit;
};
struct PVE_G722_ENC {
  tonware::G722EncState kit;
};
struct PVE_G726_DEC {
  JB_PAYLOAD_STORE* store;
  int32_t type;
  int32_t method;
  HSF_CONCEAL conceal;
  int16_t history[40];
  tonware::G726State kit;
};
struct PVE_G726_ENC {
  int32_t type;
  tonware::G726State kit;
};
struct PVE_G729_DEC {
  JB_PAYLOAD_STORE* store;
  int32_t lastSid;  // the last frame was a SID: comfort noise goes on
  tonware::G729DecState kit;
};
struct PVE_G729_ENC {
  tonware::G729EncState kit;
};

// GSM-AMR runs on the DSP, which holds the one encoder and decoder.
struct PVE_AMR_DEC {
  JB_PAYLOAD_STORE* store;
};
struct PVE_AMR_ENC {
  int32_t mode;
  int32_t dtx;
};
#define GSMAMR_MODE_MRDTX 8
extern const uint16_t gsmamr_wrap_modeToCoreBitCntTbl[GSMAMR_MODE_MRDTX + 1];
extern const uint16_t gsmamr_wrap_modeToByteCntTbl[GSMAMR_MODE_MRDTX + 1];

// Codewords of G.726 packed least significant bit first (RFC 3551) into
// bytes held two to a word, first byte high.
void g726BytePack(const uint8_t* codes, int n, int bits, uint16_t* words);
void g726ByteUnPack(const uint16_t* words, int n, int bits, uint8_t* codes);

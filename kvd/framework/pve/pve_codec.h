// The codec service's coding core: the per-type and per-vocoder tables,
// encoder changes with their refusals, encoding one frame with VAD and
// SIDs, decoder changes as released frames call for them, and the playout
// of one released frame (decode, comfort noise or silence).
#pragma once

#include <cstdint>

#include "kvd/framework/ajc/ajc.h"
#include "kvd/framework/netsrv/packetize.h"
#include "kvd/framework/sigutil/sigutil.h"
#include "kvd/framework/vocoders/vocoder.h"

#define PVE_NO_VOCODER 4
extern const uint8_t hsgpvealg[HAPI_PKT_VC_ALG_MAX];
extern const uint16_t pveEncInstSize[HAPI_PKT_VC_ALG_MAX];
extern const uint16_t pveEncPoolSize[HAPI_PKT_VC_ALG_MAX];
extern const uint16_t pveEncMaxPktTime[HAPI_PKT_VC_ALG_MAX];
extern const uint16_t pveDecPacketTime[PVE_NUM_VOCODERS];
extern const uint16_t pveEncPacketTime[PVE_NUM_VOCODERS];
extern const uint16_t pveEncThreadRate[PVE_NUM_VOCODERS];
inline bool pveWideband(int type) { return static_cast<unsigned>(type - 36) <= 26; }

#define HAPI_CODEC_RATE_CHANGE_EVT 0x2C1
#define HAPI_CODEC_EXCEPTION_EVT 0x2C4
#define PVEEXCEPTION_REQUEST_PENDING 0
#define PVEEXCEPTION_ENC_ALG_UNSUPPORTED 16
#define PVEEXCEPTION_DEC_ALG_UNSUPPORTED 17
#define PVEEXCEPTION_SUPERINTERVAL 18
#define PVE_NONE 0xFF
// Generic SID parameters kept for comfort noise.
#define PVE_SID_WORDS 8

typedef void (*PVE_EVENT_FN)(void* ctx, uint16_t event, uint16_t op1, uint16_t op2);
// The voice thread's frame period (samples) and band.
typedef void (*PVE_PERIOD_FN)(void* ctx, uint16_t period, int wideband);

struct PVE_CODEC {
  PVE_CONFIG cfg;
  // Encoder.
  uint32_t requested;  // encoder word, or 0xFF
  uint32_t current;
  uint16_t requestedPktTime;
  uint16_t currentPktTime;
  uint16_t encFrameSamples;
  uint16_t encFrameTime;
  uint16_t pendingPeriod;  // period | wideband << 12, 0 none
  int16_t countdown;
  uint32_t packetComplete;
  uint32_t encRunning;
  uint32_t voiceEnable;
  uint32_t genericVad;
  uint32_t sampleClock;
  uint16_t poolWords;
  PVE_ENCODE_FN encode;
  GVAD vad;
  SUPERPKT_CTL pkt;
  PVE_PACKET assembly;
  alignas(8) uint16_t encState[1024];
  // Decoder.
  uint32_t decoderActive;
  uint32_t decEnable;
  uint16_t threadsize;
  uint16_t activeDecoder;
  PVE_DECODE_FN decode;
  uint16_t cngActive;
  uint16_t sidWords[PVE_SID_WORDS];
  CNG cngState;
  ajc_obj ajc;
  AJC_CONFIG ajcCfg;
  AJC_STATS stats;
  AJC_STATUS status;
  AJC_SYNC_REPORT report;
  alignas(8) uint16_t jitterMem[AJC_MEM_WORDS];
  // The voice thread.
  uint16_t threadRate;
  uint16_t threadWideband;
  PVE_EVENT_FN event;
  PVE_PERIOD_FN setPeriod;
  void* ctx;
};

void pveInit(PVE_CODEC* c, uint16_t poolWords);
// Lets go the codec channels the kit holds for the service's states.
void pveRelease(PVE_CODEC* c);
// Command 0x281: -> 0, or -1 with event 0x2C4 (0, type) while a request
// or a frame-period change is pending.
int pveRequestEncoder(PVE_CODEC* c, uint32_t encWord, uint16_t packetTime);
// The start of an ingress tick: a waiting request is tried.
void encoder_ratechange(PVE_CODEC* c);
// The end of an ingress tick: a pending frame-period change at a packet's
// end.
void pveIngressTickEnd(PVE_CODEC* c);
// A tick's PCM (n samples) while the encoder runs: the generic VAD decides
// when it is on, then each encoder frame is coded.
void pveEncodeTick(PVE_CODEC* c, const int16_t* pcm, int n);
// One encoder frame (the encoder's frame samples of PCM): coded or a SID,
// handed to the packetizer.
void encoder_compression(PVE_CODEC* c, const int16_t* pcm, int vadSilence);
// The decoder for the released frame's codec.
void decoder_ratecheck(PVE_CODEC* c, const JB_PACKET* frame);
// -> 0, or -1 with event 0x2C4 (17, type) when the type has no decoder.
int decoder_ratechange(PVE_CODEC* c, int type);
// One released frame into threadsize samples; -> 1 when comfort noise or
// a SID was played.
int synthesize_native_speech(PVE_CODEC* c, AJC_DECINT* di, int16_t* out);

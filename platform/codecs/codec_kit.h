// The voice codec kit: the speech codecs the endpoint driver's vocoder
// wrappers call, under the kit's own function names. G.711, G.722, G.726
// and the G.711 Appendix I concealment come from spandsp, G.729A with
// Annex B from bcg729. Every state lives in memory its caller owns.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tonware {

// G.711: n samples to or from n code bytes.
void g711UlawCompress(int n, const int16_t* pcm, uint8_t* codes);
void g711AlawCompress(int n, const int16_t* pcm, uint8_t* codes);
void g711UlawExpand(int n, const uint8_t* codes, int16_t* pcm);
void g711AlawExpand(int n, const uint8_t* codes, int16_t* pcm);

// G.726 at 16, 24, 32 or 40 kbit/s (rate index 0 to 3): one codeword per
// byte, in its low bits.
inline constexpr size_t kG726StateBytes = 128;
struct G726State {
  alignas(8) unsigned char opaque[kG726StateBytes];
  int32_t rateIndex;
};
// Sets the rate; a state whose rate changes starts again.
void g726_configure(G726State* s, int rateIndex);
void g726_reset(G726State* s);
// -> codewords written (n).
int g726_encode(G726State* s, const int16_t* pcm, uint8_t* codes, int n);
// -> samples written (n).
int g726_decode(G726State* s, const uint8_t* codes, int16_t* pcm, int n);
int g726BitsPerCode(int rateIndex);

// G.722 at 16 kHz: two samples to one octet. Decoding in mode 2 or 3 drops
// the octet's auxiliary bits (56 or 48 kbit/s of audio).
inline constexpr size_t kG722EncStateBytes = 192;
inline constexpr size_t kG722DecStateBytes = 192;
struct G722EncState {
  alignas(8) unsigned char opaque[kG722EncStateBytes];
};
struct G722DecState {
  alignas(8) unsigned char opaque[kG722DecStateBytes];
  int32_t mode;
};
void g722_reset_state(G722EncState* s);
void g722_reset_state(G722DecState* s, int mode);
// -> octets written (n / 2).
int g722_encode(G722EncState* s, const int16_t* pcm, uint8_t* octets, int n);
// -> samples written (2 * octets).
int g722_decode(G722DecState* s, const uint8_t* octets, int16_t* pcm, int numOctets);

// G.711 Appendix I concealment at 8 kHz.
inline constexpr size_t kPlcStateBytes = 1088;
struct PlcState {
  alignas(8) unsigned char opaque[kPlcStateBytes];
};
void plcinit(PlcState* s);
// lost = 0: frame is good speech, kept as history; lost = 1: frame is
// filled in from the history.
void do_plc(PlcState* s, int16_t* frame, int n, int lost);

// G.729 with Annex A (variant 4 is the only one served) and Annex B. The
// coder channel is held by the kit; the state names it.
inline constexpr int kG729Variant = 4;
inline constexpr int kG729FrameSamples = 80;
inline constexpr int kG729VoiceBits = 80;
inline constexpr int kG729SidBits = 16;
struct G729EncState {
  int32_t channel;  // 0: none
  int32_t annexA;
  int32_t vad;
};
struct G729DecState {
  int32_t channel;
  int32_t annexA;
};
// -> 0, or -1 when the variant is not served or no channel is free.
int g729EncodeInit(G729EncState* s, int variant);
int g729DecodeInit(G729DecState* s, int variant);
// Annex A on (the only form served); vad turns Annex B's detector on.
int g729EncodeCfg(G729EncState* s, int annexA, int vad);
int g729DecodeCfg(G729DecState* s, int annexA);
// One 80-sample frame -> bits written into `bits`: 80 (voice), 16 (SID)
// or 0 (nothing to send).
int g729Encoder(G729EncState* s, const int16_t* pcm, uint8_t* bits);
// numBits 80 (voice) or 16 (SID); 0 without erasure: a frame not sent
// during comfort noise; erasure != 0 conceals a lost frame.
void g729Decoder(G729DecState* s, const uint8_t* bits, int numBits, int erasure, int16_t* pcm);
void g729EncodeRelease(G729EncState* s);
void g729DecodeRelease(G729DecState* s);

// The kit's functions in one table, for a program that loads the kit only
// when a codec is first used (platform/codec_loader).
struct CodecKitTable {
  uint32_t size;  // sizeof(CodecKitTable) of the kit that filled it
  void (*g711UlawCompress)(int, const int16_t*, uint8_t*);
  void (*g711AlawCompress)(int, const int16_t*, uint8_t*);
  void (*g711UlawExpand)(int, const uint8_t*, int16_t*);
  void (*g711AlawExpand)(int, const uint8_t*, int16_t*);
  void (*g726Configure)(G726State*, int);
  void (*g726Reset)(G726State*);
  int (*g726Encode)(G726State*, const int16_t*, uint8_t*, int);
  int (*g726Decode)(G726State*, const uint8_t*, int16_t*, int);
  int (*g726BitsPerCode)(int);
  void (*g722ResetEnc)(G722EncState*);
  void (*g722ResetDec)(G722DecState*, int);
  int (*g722Encode)(G722EncState*, const int16_t*, uint8_t*, int);
  int (*g722Decode)(G722DecState*, const uint8_t*, int16_t*, int);
  void (*plcInit)(PlcState*);
  void (*doPlc)(PlcState*, int16_t*, int, int);
  int (*g729EncodeInit)(G729EncState*, int);
  int (*g729DecodeInit)(G729DecState*, int);
  int (*g729EncodeCfg)(G729EncState*, int, int);
  int (*g729DecodeCfg)(G729DecState*, int);
  int (*g729Encoder)(G729EncState*, const int16_t*, uint8_t*);
  void (*g729Decoder)(G729DecState*, const uint8_t*, int, int, int16_t*);
  void (*g729EncodeRelease)(G729EncState*);
  void (*g729DecodeRelease)(G729DecState*);
};

}  // namespace tonware

// The kit's table; its entries are the kit's own functions, whatever else
// the process defines under the same names.
extern "C" const tonware::CodecKitTable* plat_codec_kit_table();
inline constexpr const char kCodecKitTableSymbol[] = "plat_codec_kit_table";

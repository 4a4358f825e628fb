/*
 * Implements the kit's codec functions on top of spandsp and bcg729 and hands them out as one
 * table of pointers. The G.711 functions keep no state, while G.726, G.722 and loss concealment
 * work inside opaque bytes of the caller's own struct. G.729 channels live on the heap in fixed
 * slots, found through the state's address and guarded by one lock. A G.729 state must be
 * initialised before coding and released before its memory goes away, or its slot stays taken.
 */
#include "platform/codecs/codec_kit.h"

#include <spandsp.h>
#include <spandsp/expose.h>

extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}

#include <algorithm>
#include <array>
#include <mutex>

namespace tonware {
namespace {

// The library structs are overlaid on the callers' opaque bytes, so a spandsp whose structs have
// outgrown them must fail to build rather than write past the end.
static_assert(sizeof(g726_state_t) <= kG726StateBytes);
static_assert(sizeof(g722_encode_state_t) <= kG722EncStateBytes);
static_assert(sizeof(g722_decode_state_t) <= kG722DecStateBytes);
static_assert(sizeof(plc_state_t) <= kPlcStateBytes);

// Indexed by rateIndex. At 8000 samples a second index 2 means 32000 / 8000 = 4 bits per code,
// which is the index + 2 of g726BitsPerCode.
constexpr int kG726Rates[4] = {16000, 24000, 32000, 40000};

g726_state_t* G726(G726State* s) { return reinterpret_cast<g726_state_t*>(s->opaque); }
g722_encode_state_t* G722(G722EncState* s) { return reinterpret_cast<g722_encode_state_t*>(s->opaque); }
g722_decode_state_t* G722(G722DecState* s) { return reinterpret_cast<g722_decode_state_t*>(s->opaque); }
plc_state_t* Plc(PlcState* s) { return reinterpret_cast<plc_state_t*>(s->opaque); }

// bcg729 keeps its channels on the heap: the kit holds them in fixed slots,
// named by slot number + 1 in the callers' states. A slot belongs to the
// state's address, so that a state its owner zeroes and sets up again finds
// its own channel.
constexpr int kChannels = 32;
// Guards the four slot tables, not the coding itself: a channel pointer is used after the lock is
// dropped. A state must therefore not be released or reopened while another thread codes with it.
std::mutex gChannelLock;
std::array<bcg729EncoderChannelContextStruct*, kChannels> gEncoders{};
std::array<const void*, kChannels> gEncoderOwner{};
std::array<bcg729DecoderChannelContextStruct*, kChannels> gDecoders{};
std::array<const void*, kChannels> gDecoderOwner{};

// Returns a slot number from 1 to 32, or 0 when all are taken. The caller must hold gChannelLock.
template <typename Owners>
int TakeSlot(Owners& owners, const void* owner) {
  // The whole table is searched for the owner before a free slot is considered. Otherwise an owner
  // in slot 5 could be given a free slot 2 and leave its old channel behind.
  for (int i = 0; i < kChannels; ++i) {
    if (owners[static_cast<size_t>(i)] == owner) return i + 1;
  }
  for (int i = 0; i < kChannels; ++i) {
    if (owners[static_cast<size_t>(i)] == nullptr) {
      owners[static_cast<size_t>(i)] = owner;
      return i + 1;
    }
  }
  return 0;
}

// Reads s->vad, so callers set it first. A channel already in the slot is closed and replaced,
// losing its history. If the new one cannot be made, the slot stays owned but empty, and Encoder
// returns null for it.
int OpenEncoder(G729EncState* s) {
  std::lock_guard<std::mutex> lock(gChannelLock);
  s->channel = TakeSlot(gEncoderOwner, s);
  if (s->channel == 0) return -1;
  auto& ctx = gEncoders[static_cast<size_t>(s->channel - 1)];
  if (ctx != nullptr) closeBcg729EncoderChannel(ctx);
  ctx = initBcg729EncoderChannel(s->vad != 0 ? 1 : 0);
  return ctx != nullptr ? 0 : -1;
}

int OpenDecoder(G729DecState* s) {
  std::lock_guard<std::mutex> lock(gChannelLock);
  s->channel = TakeSlot(gDecoderOwner, s);
  if (s->channel == 0) return -1;
  auto& ctx = gDecoders[static_cast<size_t>(s->channel - 1)];
  if (ctx != nullptr) closeBcg729DecoderChannel(ctx);
  ctx = initBcg729DecoderChannel();
  return ctx != nullptr ? 0 : -1;
}

// The slot tables are read under the lock too: another device's thread may
// be opening a channel.
bcg729EncoderChannelContextStruct* Encoder(const G729EncState* s) {
  std::lock_guard<std::mutex> lock(gChannelLock);
  if (s->channel <= 0 || s->channel > kChannels) return nullptr;
  const auto i = static_cast<size_t>(s->channel - 1);
  // The owner test turns away a copied struct: it carries the same channel number but has another
  // address.
  return gEncoderOwner[i] == s ? gEncoders[i] : nullptr;
}

bcg729DecoderChannelContextStruct* Decoder(const G729DecState* s) {
  std::lock_guard<std::mutex> lock(gChannelLock);
  if (s->channel <= 0 || s->channel > kChannels) return nullptr;
  const auto i = static_cast<size_t>(s->channel - 1);
  return gDecoderOwner[i] == s ? gDecoders[i] : nullptr;
}

}  // namespace

void g711UlawCompress(int n, const int16_t* pcm, uint8_t* codes) {
  for (int i = 0; i < n; ++i) codes[i] = linear_to_ulaw(pcm[i]);
}
void g711AlawCompress(int n, const int16_t* pcm, uint8_t* codes) {
  for (int i = 0; i < n; ++i) codes[i] = linear_to_alaw(pcm[i]);
}
void g711UlawExpand(int n, const uint8_t* codes, int16_t* pcm) {
  for (int i = 0; i < n; ++i) pcm[i] = ulaw_to_linear(codes[i]);
}
void g711AlawExpand(int n, const uint8_t* codes, int16_t* pcm) {
  for (int i = 0; i < n; ++i) pcm[i] = alaw_to_linear(codes[i]);
}

int g726BitsPerCode(int rateIndex) { return rateIndex >= 0 && rateIndex < 4 ? rateIndex + 2 : 0; }

void g726_configure(G726State* s, int rateIndex) {
  // An index outside 0 to 3 falls back to 32000 bits a second.
  if (rateIndex < 0 || rateIndex > 3) rateIndex = 2;
  // Repeating the same setting keeps the adapted predictor. The index alone is not enough: a
  // zeroed state already has index 0, but its rate is 0 and not 16000, so it still gets
  // initialised.
  if (s->rateIndex == rateIndex && G726(s)->rate == kG726Rates[rateIndex]) return;
  s->rateIndex = rateIndex;
  g726_reset(s);
}

void g726_reset(G726State* s) {
  if (s->rateIndex < 0 || s->rateIndex > 3) s->rateIndex = 2;
  // Initialises in place, with 16-bit linear samples on one side and one unpacked code per byte on
  // the other.
  g726_init(G726(s), kG726Rates[s->rateIndex], G726_ENCODING_LINEAR, G726_PACKING_NONE);
}

int g726_encode(G726State* s, const int16_t* pcm, uint8_t* codes, int n) {
  // The leading :: selects spandsp's function over this one of the same name. Its output comes
  // before its input, the reverse of the order here.
  return ::g726_encode(G726(s), codes, pcm, n);
}

int g726_decode(G726State* s, const uint8_t* codes, int16_t* pcm, int n) {
  return ::g726_decode(G726(s), pcm, codes, n);
}

void g722_reset_state(G722EncState* s) { g722_encode_init(G722(s), 64000, 0); }

void g722_reset_state(G722DecState* s, int mode) {
  s->mode = mode >= 1 && mode <= 3 ? mode : 1;
  // Modes 1, 2 and 3 give 64000, 56000 and 48000 bits a second; any other mode has become 1 by
  // now.
  g722_decode_init(G722(s), 64000 - 8000 * (s->mode - 1), 0);
}

int g722_encode(G722EncState* s, const int16_t* pcm, uint8_t* octets, int n) {
  return ::g722_encode(G722(s), octets, pcm, n);
}

int g722_decode(G722DecState* s, const uint8_t* octets, int16_t* pcm, int numOctets) {
  if (s->mode == 1) return ::g722_decode(G722(s), pcm, octets, numOctets);
  // Modes 2 and 3: the low one or two bits of the lower band are
  // auxiliary data, not speech.
  uint8_t codes[256];
  int done = 0;
  while (numOctets > 0) {
    const int chunk = numOctets < 256 ? numOctets : 256;
    // The decoder expects the shortened code in the low bits: in mode 3 the octet 0xB7 becomes
    // 0x2D.
    for (int i = 0; i < chunk; ++i) codes[i] = static_cast<uint8_t>(octets[i] >> (s->mode - 1));
    done += ::g722_decode(G722(s), pcm + done, codes, chunk);
    octets += chunk;
    numOctets -= chunk;
  }
  return done;
}

void plcinit(PlcState* s) { plc_init(Plc(s)); }

void do_plc(PlcState* s, int16_t* frame, int n, int lost) {
  if (lost != 0) {
    // spandsp brings its history ring into order with an overlapping
    // memcpy; done here with a rotation, its own step finds it in order.
    plc_state_t* p = Plc(s);
    // buf_ptr marks the oldest sample. A ring holding e f a b c d with buf_ptr 2 becomes a b c d e
    // f with buf_ptr 0.
    if (p->buf_ptr > 0 && p->buf_ptr < PLC_HISTORY_LEN) {
      std::rotate(p->history, p->history + p->buf_ptr, p->history + PLC_HISTORY_LEN);
      p->buf_ptr = 0;
    }
    plc_fillin(p, frame, n);
  } else {
    // Good frames must pass through here as well, because they supply the history that a later
    // loss is filled from.
    plc_rx(Plc(s), frame, n);
  }
}

int g729EncodeInit(G729EncState* s, int variant) {
  // Another variant is refused before the state is touched.
  if (variant != kG729Variant) return -1;
  s->annexA = 1;
  s->vad = 0;
  return OpenEncoder(s);
}

int g729DecodeInit(G729DecState* s, int variant) {
  if (variant != kG729Variant) return -1;
  s->annexA = 1;
  return OpenDecoder(s);
}

int g729EncodeCfg(G729EncState* s, int annexA, int vad) {
  if (annexA == 0) return -1;
  const int want = vad != 0 ? 1 : 0;
  // An unchanged setting keeps the running channel. The vad switch is only taken when a channel is
  // created, so changing it means opening a new one.
  if (Encoder(s) != nullptr && s->vad == want) return 0;
  s->vad = want;
  return OpenEncoder(s);
}

int g729DecodeCfg(G729DecState* s, int annexA) {
  if (annexA == 0) return -1;
  // The decoder has no setting to change, so a channel is opened only when the state holds none.
  return Decoder(s) != nullptr ? 0 : OpenDecoder(s);
}

int g729Encoder(G729EncState* s, const int16_t* pcm, uint8_t* bits) {
  bcg729EncoderChannelContextStruct* ctx = Encoder(s);
  if (ctx == nullptr) return 0;
  uint8_t len = 0;
  bcg729Encoder(ctx, pcm, bits, &len);
  // bcg729 reports bytes: 10 for a voice frame gives 80 bits, 2 for a noise description gives 16,
  // and 0 means nothing is to be sent.
  return len * 8;
}

void g729Decoder(G729DecState* s, const uint8_t* bits, int numBits, int erasure, int16_t* pcm) {
  bcg729DecoderChannelContextStruct* ctx = Decoder(s);
  if (ctx == nullptr) {
    for (int i = 0; i < kG729FrameSamples; ++i) pcm[i] = 0;
    return;
  }
  // The bit count alone tells the frame kinds apart, and an erasure overrides it. Any other count
  // without an erasure, such as 0, is handled as a pause in transmission.
  const bool sid = erasure == 0 && numBits == kG729SidBits;
  const bool voice = erasure == 0 && numBits == kG729VoiceBits;
  if (voice || sid) {
    bcg729Decoder(ctx, bits, static_cast<uint8_t>(numBits / 8), 0, sid ? 1 : 0, 0, pcm);
  } else if (erasure == 0) {
    // Not transmitted: the comfort noise of the last SID goes on.
    bcg729Decoder(ctx, nullptr, 0, 0, 1, 0, pcm);
  } else {
    // The erasure flag has the decoder conceal the frame from its own history.
    bcg729Decoder(ctx, nullptr, 0, 1, 0, 0, pcm);
  }
}

void g729EncodeRelease(G729EncState* s) {
  std::lock_guard<std::mutex> lock(gChannelLock);
  // The search goes by address and not by s->channel, so a state that was zeroed after opening
  // still gives its channel back. A second release finds no slot and changes nothing.
  for (size_t i = 0; i < kChannels; ++i) {
    if (gEncoderOwner[i] != s) continue;
    if (gEncoders[i] != nullptr) closeBcg729EncoderChannel(gEncoders[i]);
    gEncoders[i] = nullptr;
    gEncoderOwner[i] = nullptr;
  }
  s->channel = 0;
}

void g729DecodeRelease(G729DecState* s) {
  std::lock_guard<std::mutex> lock(gChannelLock);
  for (size_t i = 0; i < kChannels; ++i) {
    if (gDecoderOwner[i] != s) continue;
    if (gDecoders[i] != nullptr) closeBcg729DecoderChannel(gDecoders[i]);
    gDecoders[i] = nullptr;
    gDecoderOwner[i] = nullptr;
  }
  s->channel = 0;
}

}  // namespace tonware

// C linkage keeps the name unmangled, so that dlsym can find it.
extern "C" const tonware::CodecKitTable* plat_codec_kit_table() {
  using namespace tonware;
  // Entries are matched by position, so their order must follow the fields of CodecKitTable. The
  // casts choose between the two g722_reset_state overloads. Being static, the table lasts as long
  // as the library stays loaded.
  static const CodecKitTable table = {
      sizeof(CodecKitTable),
      g711UlawCompress,
      g711AlawCompress,
      g711UlawExpand,
      g711AlawExpand,
      g726_configure,
      g726_reset,
      g726_encode,
      g726_decode,
      g726BitsPerCode,
      static_cast<void (*)(G722EncState*)>(g722_reset_state),
      static_cast<void (*)(G722DecState*, int)>(g722_reset_state),
      g722_encode,
      g722_decode,
      plcinit,
      do_plc,
      g729EncodeInit,
      g729DecodeInit,
      g729EncodeCfg,
      g729DecodeCfg,
      g729Encoder,
      g729Decoder,
      g729EncodeRelease,
      g729DecodeRelease,
  };
  return &table;
}

// The codec kit behind a loader: each function of platform/codecs/codec_kit.h
// forwards to the kit, which is loaded from this library's own folder on the
// first call. Should the kit not load, one line says why on stderr and the
// codecs give silence.
#include "platform/codecs/codec_kit.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace tonware {
namespace {

// Written only inside LoadKit, under gKitOnce. It stays null when the load fails, and that sends
// each function below to its fallback.
const CodecKitTable* gKit = nullptr;
std::once_flag gKitOnce;

// Asks the dynamic linker which file holds this very function, so the answer is this library's
// folder even when the program sits elsewhere. "/a/b/libx.so" gives "/a/b", and a bare file name
// gives ".".
std::string OwnFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&OwnFolder), &info) == 0 || info.dli_fname == nullptr) return {};
  std::string path = info.dli_fname;
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

void LoadKit() {
  const std::string path = OwnFolder() + "/" HANDSET_CODEC_KIT_FILE;
  // RTLD_LOCAL: the kit's names stay out of the process's global scope.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    std::fprintf(stderr, "codec kit: cannot load %s: %s\n", path.c_str(), why != nullptr ? why : "?");
    return;
  }
  using TableFn = const CodecKitTable* (*)();
  // A missing symbol and a null table end in the same message below.
  auto fn = reinterpret_cast<TableFn>(dlsym(handle, kCodecKitTableSymbol));
  const CodecKitTable* table = fn != nullptr ? fn() : nullptr;
  // The size is the table's first field, so it can be compared before any function pointer is
  // used. A kit built with a longer or shorter table is turned away here.
  if (table == nullptr || table->size != sizeof(CodecKitTable)) {
    std::fprintf(stderr, "codec kit: %s has no table this program can use\n", path.c_str());
    return;
  }
  // The library stays open from here on, since the table and the functions it points to live
  // inside it.
  gKit = table;
}

// The load is tried once per process: LoadKit returns normally even on failure, which marks the
// flag as done. call_once also makes concurrent first callers wait for the result.
const CodecKitTable* Kit() {
  std::call_once(gKitOnce, LoadKit);
  return gKit;
}

// Silence in each law's code.
constexpr uint8_t kUlawSilence = 0xFF;
// A positive zero, 0x80, with A-law's alternate bits inverted: 0x80 ^ 0x55 = 0xD5.
constexpr uint8_t kAlawSilence = 0xD5;

// n counts samples, not bytes. The guard matters because a negative n would turn into a huge
// size_t.
void Silence(int16_t* pcm, int n) {
  if (n > 0) std::memset(pcm, 0, static_cast<size_t>(n) * sizeof(int16_t));
}

void Codes(uint8_t* codes, int n, uint8_t value) {
  if (n > 0) std::memset(codes, value, static_cast<size_t>(n));
}

}  // namespace

void g711UlawCompress(int n, const int16_t* pcm, uint8_t* codes) {
  if (const CodecKitTable* k = Kit()) return k->g711UlawCompress(n, pcm, codes);
  // Zero bytes would not do here, as code 0x00 is a loud sample in mu-law.
  Codes(codes, n, kUlawSilence);
}

void g711AlawCompress(int n, const int16_t* pcm, uint8_t* codes) {
  if (const CodecKitTable* k = Kit()) return k->g711AlawCompress(n, pcm, codes);
  Codes(codes, n, kAlawSilence);
}

void g711UlawExpand(int n, const uint8_t* codes, int16_t* pcm) {
  if (const CodecKitTable* k = Kit()) return k->g711UlawExpand(n, codes, pcm);
  Silence(pcm, n);
}

void g711AlawExpand(int n, const uint8_t* codes, int16_t* pcm) {
  if (const CodecKitTable* k = Kit()) return k->g711AlawExpand(n, codes, pcm);
  Silence(pcm, n);
}

void g726_configure(G726State* s, int rateIndex) {
  if (const CodecKitTable* k = Kit()) return k->g726Configure(s, rateIndex);
  // Without the kit the index is stored as given, with no range check.
  s->rateIndex = rateIndex;
}

void g726_reset(G726State* s) {
  if (const CodecKitTable* k = Kit()) k->g726Reset(s);
}

int g726_encode(G726State* s, const int16_t* pcm, uint8_t* codes, int n) {
  if (const CodecKitTable* k = Kit()) return k->g726Encode(s, pcm, codes, n);
  // One code per byte; returning n lets the caller go on as if a full block had been coded.
  Codes(codes, n, 0);
  return n;
}

int g726_decode(G726State* s, const uint8_t* codes, int16_t* pcm, int n) {
  if (const CodecKitTable* k = Kit()) return k->g726Decode(s, codes, pcm, n);
  Silence(pcm, n);
  return n;
}

int g726BitsPerCode(int rateIndex) {
  if (const CodecKitTable* k = Kit()) return k->g726BitsPerCode(rateIndex);
  return 0;
}

void g722_reset_state(G722EncState* s) {
  if (const CodecKitTable* k = Kit()) k->g722ResetEnc(s);
}

void g722_reset_state(G722DecState* s, int mode) {
  if (const CodecKitTable* k = Kit()) return k->g722ResetDec(s, mode);
  s->mode = mode;
}

int g722_encode(G722EncState* s, const int16_t* pcm, uint8_t* octets, int n) {
  if (const CodecKitTable* k = Kit()) return k->g722Encode(s, pcm, octets, n);
  // G.722 packs two samples into one octet, so 320 samples yield 160 zero octets.
  Codes(octets, n / 2, 0);
  return n / 2;
}

int g722_decode(G722DecState* s, const uint8_t* octets, int16_t* pcm, int numOctets) {
  if (const CodecKitTable* k = Kit()) return k->g722Decode(s, octets, pcm, numOctets);
  // The reverse ratio: 160 octets fill 320 samples.
  Silence(pcm, 2 * numOctets);
  return 2 * numOctets;
}

void plcinit(PlcState* s) {
  if (const CodecKitTable* k = Kit()) k->plcInit(s);
}

void do_plc(PlcState* s, int16_t* frame, int n, int lost) {
  if (const CodecKitTable* k = Kit()) return k->doPlc(s, frame, n, lost);
  // The frame is both input and output, so a received one is left as it is and only a lost one is
  // blanked.
  if (lost != 0) Silence(frame, n);
}

int g729EncodeInit(G729EncState* s, int variant) {
  if (const CodecKitTable* k = Kit()) return k->g729EncodeInit(s, variant);
  // Channel 0 means that no channel is held, the same convention as in the kit.
  s->channel = 0;
  return -1;
}

int g729DecodeInit(G729DecState* s, int variant) {
  if (const CodecKitTable* k = Kit()) return k->g729DecodeInit(s, variant);
  s->channel = 0;
  return -1;
}

int g729EncodeCfg(G729EncState* s, int annexA, int vad) {
  if (const CodecKitTable* k = Kit()) return k->g729EncodeCfg(s, annexA, vad);
  return -1;
}

int g729DecodeCfg(G729DecState* s, int annexA) {
  if (const CodecKitTable* k = Kit()) return k->g729DecodeCfg(s, annexA);
  return -1;
}

int g729Encoder(G729EncState* s, const int16_t* pcm, uint8_t* bits) {
  if (const CodecKitTable* k = Kit()) return k->g729Encoder(s, pcm, bits);
  // Zero bits tells the caller that there is nothing to send for this frame.
  return 0;
}

void g729Decoder(G729DecState* s, const uint8_t* bits, int numBits, int erasure, int16_t* pcm) {
  if (const CodecKitTable* k = Kit()) return k->g729Decoder(s, bits, numBits, erasure, pcm);
  // A whole frame is written whatever numBits and erasure say, so the caller does not play stale
  // samples.
  Silence(pcm, kG729FrameSamples);
}

void g729EncodeRelease(G729EncState* s) {
  if (const CodecKitTable* k = Kit()) return k->g729EncodeRelease(s);
  s->channel = 0;
}

void g729DecodeRelease(G729DecState* s) {
  if (const CodecKitTable* k = Kit()) return k->g729DecodeRelease(s);
  s->channel = 0;
}

}  // namespace tonware

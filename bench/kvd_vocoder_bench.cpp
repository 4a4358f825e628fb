// One 10 ms frame of G.729A through the vocoder wrapper (payload packing,
// the kit's channel) beside bcg729 called directly, each way; and the
// G.711 and G.726 wrappers on a 5 ms frame. The ratio of the first pairs
// is the wrapper's cost.
#include <benchmark/benchmark.h>

extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}

#include <cmath>
#include <cstring>
#include <vector>

#include "kvd/framework/vocoders/vocoder.h"

namespace {

// Times speech coders on one synthetic signal, two tones sampled at 8 kHz whose sum stays within
// 8000 and so fits int16_t. Encoder runs step through kPcm a frame at a time; decoder runs code a
// single frame before the loop and decode it in every iteration, which keeps the encoder out of
// their timing. The wrapper and direct runs of a pair take the same samples, so their times can be
// divided.
std::vector<int16_t> Speech(size_t n) {
  std::vector<int16_t> s(n);
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / 8000.0;
    s[i] = static_cast<int16_t>(6000 * std::sin(2 * M_PI * 220 * t) + 2000 * std::sin(2 * M_PI * 1170 * t));
  }
  return s;
}

const std::vector<int16_t> kPcm = Speech(8000);
const PVE_CONFIG kCfg{0x0301, 0x1000, {}};

void BM_G729EncodeWrapper(benchmark::State& state) {
  PVE_G729_ENC enc{};
  vocoder_g729.encCfg(&enc, &kCfg, 6, 1);
  uint16_t payload[5];
  size_t at = 0;
  for (auto _ : state) {
    int len = 0;
    benchmark::DoNotOptimize(vocoder_g729.encode(&enc, kPcm.data() + at, payload, 0, &len));
    // Offsets run 0, 80 up to 7840, then 7920 wraps to 0, so no read goes past sample 7920 of the
    // 8000.
    at = (at + 80) % (kPcm.size() - 80);
  }
  tonware::g729EncodeRelease(&enc.kit);
}
BENCHMARK(BM_G729EncodeWrapper);

void BM_G729EncodeBcg729(benchmark::State& state) {
  // 0 turns voice activity detection off, so each frame is coded as full 10-byte speech.
  bcg729EncoderChannelContextStruct* enc = initBcg729EncoderChannel(0);
  uint8_t bits[10];
  size_t at = 0;
  for (auto _ : state) {
    uint8_t len = 0;
    bcg729Encoder(enc, kPcm.data() + at, bits, &len);
    benchmark::DoNotOptimize(bits);
    at = (at + 80) % (kPcm.size() - 80);
  }
  closeBcg729EncoderChannel(enc);
}
BENCHMARK(BM_G729EncodeBcg729);

void BM_G729DecodeWrapper(benchmark::State& state) {
  uint16_t mem[256];
  JB_PAYLOAD_STORE store;
  jbStoreInit(&store, mem, 256, 5);
  PVE_G729_DEC dec{};
  dec.store = &store;
  vocoder_g729.decCfg(&dec, &kCfg, 6, 1);
  PVE_G729_ENC enc{};
  vocoder_g729.encCfg(&enc, &kCfg, 6, 1);
  uint16_t frame[5];
  int len = 0;
  vocoder_g729.encode(&enc, kPcm.data(), frame, 0, &len);
  int16_t out[80];
  for (auto _ : state) {
    // Taking a block and copying the frame in happen inside the loop, so they count towards the
    // wrapper's cost.
    const int block = jbStoreAlloc(&store);
    memcpy(jbStoreBlock(&store, block), frame, sizeof frame);
    AJC_DECINT di{};
    // The first word has the class in its high byte and the type, 6 as given to decCfg, in the low
    // one. The second has the block number in its high byte: block 3 becomes 0x0300.
    di.pkt1 = JB_PACKET{JB_CLASS_VOICE << 8 | 6, static_cast<uint16_t>(block << 8), 0, 0};
    di.numCurrPkt = 1;
    vocoder_g729.decode(&dec, &di, out);
    benchmark::DoNotOptimize(out);
  }
  tonware::g729EncodeRelease(&enc.kit);
  tonware::g729DecodeRelease(&dec.kit);
}
BENCHMARK(BM_G729DecodeWrapper);

void BM_G729DecodeBcg729(benchmark::State& state) {
  bcg729EncoderChannelContextStruct* enc = initBcg729EncoderChannel(0);
  bcg729DecoderChannelContextStruct* dec = initBcg729DecoderChannel();
  uint8_t bits[10];
  uint8_t len = 0;
  bcg729Encoder(enc, kPcm.data(), bits, &len);
  int16_t out[80];
  for (auto _ : state) {
    bcg729Decoder(dec, bits, 10, 0, 0, 0, out);
    benchmark::DoNotOptimize(out);
  }
  closeBcg729EncoderChannel(enc);
  closeBcg729DecoderChannel(dec);
}
BENCHMARK(BM_G729DecodeBcg729);

template <int Type>
void BM_WaveformEncode(benchmark::State& state) {
  // Sized for the G.726 state but used for G.711 as well, so that encoder's state has to fit too.
  alignas(8) unsigned char enc[sizeof(PVE_G726_ENC)] = {};
  const PVE_VOCODER& v = Type <= 1 ? vocoder_g711_NB : vocoder_g726;
  v.encCfg(enc, &kCfg, Type, 1);
  // 20 words are 40 bytes, just enough for 40 G.711 samples of 8 bits; G.726 at 4 bits a sample
  // fills half.
  uint16_t payload[20];
  size_t at = 0;
  for (auto _ : state) {
    int len = 0;
    benchmark::DoNotOptimize(v.encode(enc, kPcm.data() + at, payload, 0, &len));
    at = (at + 40) % (kPcm.size() - 40);
  }
}
BENCHMARK(BM_WaveformEncode<0>)->Name("BM_G711Encode");
BENCHMARK(BM_WaveformEncode<4>)->Name("BM_G726_32Encode");

}  // namespace

BENCHMARK_MAIN();

// The media ciphers over 160-byte RTP payloads (20 ms of G.711), in
// packets per second: ZRC, AES-128 counter mode, and OpenSSL's EVP
// AES-128-CTR set up again for every packet as the yardstick, with key and
// vector or with the vector alone. The last benchmark runs our counter mode
// and EVP set up with the vector alone side by side in one loop and reports
// each one's processor time per packet and their ratio (ours over EVP's;
// the goal is at most 1.1 on the AES instructions). Our counter mode runs
// with argument 1 on the processor's AES instructions where it has them,
// with 0 on the round tables.
#include <openssl/evp.h>

#include <ctime>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "libmerrow/security/aes_block_cipher.h"
#include "libmerrow/security/media_ciphers.h"

// The program's services, which the library binds to.
extern "C" void orvex_syslog(const char*, int, const char*, ...) {}
extern "C" int mCMD_PlatformInit(void) { return 0; }
extern "C" int mCMD_NetworkInit(void) { return 0; }

namespace {

constexpr uint32_t kPayloadBytes = 160;
constexpr unsigned char kKey[16] = {0xE1, 0xF9, 0x7A, 0x0D, 0x3E, 0x01, 0x8B, 0xE0,
                                    0xD6, 0x4F, 0xA3, 0x2C, 0x06, 0xDE, 0x41, 0x39};

// One packet, advanced by one sequence number per call.
struct Stream {
  std::vector<unsigned char> payload = std::vector<unsigned char>(kPayloadBytes, 0x5A);
  RTPPacketData packet;
  Stream() {
    packet.ssrc = 0x12345678;
    packet.payload = payload.data();
    packet.payloadLength = kPayloadBytes;
  }
  const RTPPacketData* Next() {
    if (++packet.sequenceNumber == 0) ++packet.rolloverCount;
    return &packet;
  }
};

// EVP AES-128-CTR with the cipher fetched once and the context set up
// with key and counter block for every packet.
class EvpCtr {
 public:
  EvpCtr() : cipher_(EVP_CIPHER_fetch(nullptr, "AES-128-CTR", nullptr)), ctx_(EVP_CIPHER_CTX_new()) {}
  ~EvpCtr() {
    EVP_CIPHER_CTX_free(ctx_);
    EVP_CIPHER_free(cipher_);
  }
  EvpCtr(const EvpCtr&) = delete;
  EvpCtr& operator=(const EvpCtr&) = delete;

  bool ok() const { return cipher_ != nullptr && ctx_ != nullptr; }
  // A full set-up (key and vector), or the vector alone.
  bool Packet(Stream& s, bool with_key) {
    const RTPPacketData* p = s.Next();
    unsigned char iv[16] = {};
    iv[4] = static_cast<unsigned char>(p->ssrc >> 24);
    iv[5] = static_cast<unsigned char>(p->ssrc >> 16);
    iv[6] = static_cast<unsigned char>(p->ssrc >> 8);
    iv[7] = static_cast<unsigned char>(p->ssrc);
    iv[12] = static_cast<unsigned char>(p->sequenceNumber >> 8);
    iv[13] = static_cast<unsigned char>(p->sequenceNumber);
    int n = 0;
    return EVP_EncryptInit_ex(ctx_, with_key ? cipher_ : nullptr, nullptr,
                              with_key ? kKey : nullptr, iv) == 1 &&
           EVP_EncryptUpdate(ctx_, p->payload, &n, p->payload,
                             static_cast<int>(p->payloadLength)) == 1 &&
           n == static_cast<int>(p->payloadLength);
  }

 private:
  EVP_CIPHER* cipher_;
  EVP_CIPHER_CTX* ctx_;
};

// The block engine of the argument for one benchmark, restored after it.
class EngineChoice {
 public:
  explicit EngineChoice(const benchmark::State& state)
      : before_(aesInstructionsInUse()), instructions_(aesUseInstructions(state.range(0) != 0)) {}
  ~EngineChoice() { aesUseInstructions(before_); }
  EngineChoice(const EngineChoice&) = delete;
  EngineChoice& operator=(const EngineChoice&) = delete;
  const char* label() const { return instructions_ ? "instructions" : "tables"; }

 private:
  bool before_;
  bool instructions_;
};

void PacketsPerSecond(benchmark::State& state) {
  state.counters["packets_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Zrc(benchmark::State& state) {
  ZRCAlgorithm zrc;
  if (zrc.Initialize(kKey, sizeof kKey) != kEncrypterOk) {
    state.SkipWithError("no key");
    return;
  }
  Stream s;
  for (auto _ : state) {
    const RTPPacketData* p = s.Next();
    benchmark::DoNotOptimize(zrc.Encrypt(p->payload, p));
    benchmark::ClobberMemory();
  }
  PacketsPerSecond(state);
}
BENCHMARK(BM_Zrc);

void BM_Aes128Ctr(benchmark::State& state) {
  EngineChoice engine(state);
  state.SetLabel(engine.label());
  AES128CTRAlgorithm aes;
  if (aes.Initialize(kKey, sizeof kKey) != kEncrypterOk) {
    state.SkipWithError("no key");
    return;
  }
  Stream s;
  for (auto _ : state) {
    const RTPPacketData* p = s.Next();
    benchmark::DoNotOptimize(aes.Encrypt(p->payload, p));
    benchmark::ClobberMemory();
  }
  PacketsPerSecond(state);
}
BENCHMARK(BM_Aes128Ctr)->Arg(1)->Arg(0);

// Arg 1: key and vector set up per packet; 0: the vector alone.
void BM_EvpAes128Ctr(benchmark::State& state) {
  EvpCtr evp;
  const bool with_key = state.range(0) != 0;
  Stream s;
  if (!evp.ok() || !evp.Packet(s, true)) {
    state.SkipWithError("no EVP AES-128-CTR");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(evp.Packet(s, with_key));
    benchmark::ClobberMemory();
  }
  PacketsPerSecond(state);
}
BENCHMARK(BM_EvpAes128Ctr)->Arg(1)->Arg(0);

// This thread's processor time, which other work on the machine does not
// inflate.
int64_t ThreadNs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

// Both in one loop, in alternating short batches so that both see the same
// machine, against EVP set up with the vector alone.
void BM_Aes128CtrOverEvp(benchmark::State& state) {
  constexpr int kBatch = 128;
  EngineChoice engine(state);
  state.SetLabel(engine.label());
  AES128CTRAlgorithm aes;
  EvpCtr evp;
  Stream ours, theirs;
  if (aes.Initialize(kKey, sizeof kKey) != kEncrypterOk || !evp.ok() || !evp.Packet(theirs, true)) {
    state.SkipWithError("no cipher");
    return;
  }
  int64_t ours_ns = 0, evp_ns = 0;
  int64_t packets = 0;
  for (auto _ : state) {
    const int64_t t0 = ThreadNs();
    for (int i = 0; i < kBatch; ++i) {
      const RTPPacketData* p = ours.Next();
      benchmark::DoNotOptimize(aes.Encrypt(p->payload, p));
    }
    const int64_t t1 = ThreadNs();
    for (int i = 0; i < kBatch; ++i) benchmark::DoNotOptimize(evp.Packet(theirs, false));
    const int64_t t2 = ThreadNs();
    benchmark::ClobberMemory();
    ours_ns += t1 - t0;
    evp_ns += t2 - t1;
    packets += kBatch;
  }
  if (ours_ns <= 0 || evp_ns <= 0) return;
  state.counters["aes_ctr_ns"] = static_cast<double>(ours_ns) / static_cast<double>(packets);
  state.counters["evp_ns"] = static_cast<double>(evp_ns) / static_cast<double>(packets);
  state.counters["ratio"] = static_cast<double>(ours_ns) / static_cast<double>(evp_ns);
}
BENCHMARK(BM_Aes128CtrOverEvp)->Arg(1)->Arg(0)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();

// H.225.0 RAS through the PER codec: the handset's RegistrationRequest, the
// full one of the tools' samples (with tokens) and a RegistrationConfirm,
// encoded and decoded; messages per second in the "rate" counter.
// "bench_asn1 --octets" prints each message's name and encoding in hex, for
// erlang_asn1_bench.sh to time Erlang's codec on the same octets;
// "bench_asn1 --calls OP N" does one operation N times, for callgrind.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "libdurvel/Voip/h323stack/h323c/asn1/emasn1/em_h225.h"
#include "platform/asn1/text/text.h"

namespace {

using plat::asn1::Arena;

// Builds RAS messages in memory and times the PER codec's Encode and Decode on them, with one type
// descriptor for all. Ras holds a request and a confirm filled in by its constructor; FullRrq
// holds a request parsed from a text file on first use. The BM_ functions each hand one message to
// a shared timed loop, while PrintOctets and Calls run the same codec on such messages without the
// benchmark library. The messages point into arrays or an arena of the object that holds them, so
// that object must outlive every use of its messages.
struct Ras {
  uint32_t protocol[6] = {0, 0, 8, 2250, 0, 2};
  uint32_t nsdArcs[8] = {2, 16, 840, 1, 1, 4, 2, 1};
  // Only the first five octets are given; the other 19 are zero and are still sent, since the
  // length is taken with sizeof.
  uint8_t nsd[24] = {0x20, 0x01, 0x80, 0x12, 0x34};
  char16_t gk[8] = {u'G', u'K', u'-', u'M', u'A', u'I', u'N', u'1'};
  char16_t ep[16] = {u'0', u'0', u'1', u'2', u'3', u'4', u'5', u'6',
                     u'7', u'8', u'9', u'A', u'B', u'C', u'D', u'E'};
  char16_t name[6] = {u'H', u'a', u'n', u'd', u's', u'e'};
  uint8_t product[12] = {'W', 'i', 'F', 'i', ' ', 'H', 'a', 'n', 'd', 's', 'e', 't'};
  uint8_t version[6] = {'1', '.', '0', '.', '7', '0'};
  EmTransportAddress signal[1] = {};
  EmTransportAddress rasAddr[1] = {};
  EmAliasAddress alias[2] = {};
  // Both messages point into the arrays above, so a copy of a Ras would still refer to the arrays
  // of the one it was copied from.
  EmRasMessage rrq{};
  EmRasMessage rcf{};

  // Fills one address as 10.0.0.last; the choice must name the union member that is written.
  static void Ip(EmTransportAddress* a, uint8_t last, uint16_t port) {
    a->choice = EmipAddress_chosen;
    a->u.ipAddress.ip = {4, {10, 0, 0, last}};
    a->u.ipAddress.port = port;
  }

  Ras() {
    Ip(&signal[0], 2, 1720);
    Ip(&rasAddr[0], 2, 49300);
    alias[0].choice = EmdialledDigits_chosen;
    std::strcpy(alias[0].u.dialledDigits, "4711");
    alias[1].choice = Emh323_ID_chosen;
    alias[1].u.h323_ID = {6, name};

    rrq.choice = EmregistrationRequest_chosen;
    EmRegistrationRequest& r = rrq.u.registrationRequest;
    r.requestSeqNum = 17;
    r.protocolIdentifier = {6, protocol};
    r.nonStandardData.nonStandardIdentifier.choice = EmNonStandardIdentifier_object_chosen;
    r.nonStandardData.nonStandardIdentifier.u.object = {8, nsdArcs};
    r.nonStandardData.data = {sizeof nsd, nsd};
    r.discoveryComplete = true;
    // The number in each pair counts elements, not bytes, and must match the array beside it.
    r.callSignalAddress = {1, signal};
    r.rasAddress = {1, rasAddr};
    r.terminalType.bit_mask = Emterminal_present;
    r.terminalAlias = {2, alias};
    r.gatekeeperIdentifier = {8, gk};
    r.endpointVendor.vendor = {181, 0, 0x1234};
    // sizeof serves as a count here because the elements are single bytes; for gk it would give 16
    // instead of 8.
    r.endpointVendor.productId = {sizeof product, product};
    r.endpointVendor.versionId = {sizeof version, version};
    r.endpointVendor.bit_mask = EmproductId_present | EmversionId_present;
    r.timeToLive = 300;
    r.keepAlive = false;
    r.willSupplyUUIEs = false;
    r.maintainConnection = false;
    r.multipleCalls = false;
    // Optional fields are marked present here, apart from their values: keepAlive is false yet has
    // its bit. An optional field added above needs its bit in this mask too.
    r.bit_mask = EmRegistrationRequest_nonStandardData_present |
                 EmRegistrationRequest_terminalAlias_present |
                 EmRegistrationRequest_gatekeeperIdentifier_present |
                 EmRegistrationRequest_timeToLive_present | EmkeepAlive_present |
                 EmRegistrationRequest_willSupplyUUIEs_present |
                 EmRegistrationRequest_maintainConnection_present |
                 EmRegistrationRequest_multipleCalls_present;

    rcf.choice = EmregistrationConfirm_chosen;
    EmRegistrationConfirm& c = rcf.u.registrationConfirm;
    c.requestSeqNum = 17;
    c.protocolIdentifier = {6, protocol};
    // Copies the structure but not what it points to, so both messages share nsd and nsdArcs; the
    // request's field has to be filled first.
    c.nonStandardData = r.nonStandardData;
    c.callSignalAddress = {1, signal};
    c.terminalAlias = {2, alias};
    c.gatekeeperIdentifier = {8, gk};
    c.endpointIdentifier = {16, ep};
    c.timeToLive = 300;
    c.willRespondToIRR = false;
    c.maintainConnection = false;
    c.bit_mask = EmRegistrationConfirm_nonStandardData_present |
                 EmRegistrationConfirm_terminalAlias_present |
                 EmRegistrationConfirm_gatekeeperIdentifier_present |
                 EmRegistrationConfirm_timeToLive_present |
                 EmRegistrationConfirm_willRespondToIRR_present |
                 EmRegistrationConfirm_maintainConnection_present;
  }
};

const plat::asn1::Type& RasType() { return *em_h225.pdus[EM_RasMessage_PDU]; }

// The full RRQ from its text form; the arena keeps its strings.
struct FullRrq {
  Arena arena{1 << 20};
  EmRasMessage value{};
  bool ok = false;
  FullRrq() {
    std::ifstream in(HANDSET_RRQ_FULL_TEXT);
    std::stringstream text;
    text << in.rdbuf();
    plat::asn1::TextError error;
    // The parser's result alone decides ok; a file that cannot be opened just gives it an empty
    // text.
    ok = plat::asn1::ParseValue(RasType(), text.str(), &value, &arena, &error) == plat::asn1::kOk;
    if (!ok) std::fprintf(stderr, "%s: %s\n", HANDSET_RRQ_FULL_TEXT, error.ToString().c_str());
  }
};
// Parses on the first call and keeps the result, failure included, so the error is printed once.
// The benchmarks first call it in their ok check, which keeps the parsing out of the timed loop.
const FullRrq& Full() {
  static const FullRrq full;
  return full;
}

void Rate(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations());
  // The library divides a kIsRate counter by the measured time: 1000 iterations in half a second
  // show as 2000.
  state.counters["rate"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void Encode(benchmark::State& state, const EmRasMessage& m) {
  std::vector<uint8_t> out;
  for (auto _ : state) {
    // Clearing keeps the vector's capacity, so later iterations of the same message need not grow
    // it again.
    out.clear();
    if (plat::asn1::Encode(RasType(), &m, &out) != plat::asn1::kOk) state.SkipWithError("encode");
    benchmark::DoNotOptimize(out.data());
  }
  Rate(state);
  state.counters["octets"] = static_cast<double>(out.size());
}

void Decode(benchmark::State& state, const EmRasMessage& m) {
  std::vector<uint8_t> in;
  // The input is the codec's own encoding of m, made once before the timing starts.
  plat::asn1::Encode(RasType(), &m, &in);
  EmRasMessage value;
  for (auto _ : state) {
    // A new arena for each message keeps decoded data from piling up over the iterations; making
    // and releasing it is part of the measured time.
    Arena arena(1 << 20);
    size_t used = 0;
    if (plat::asn1::Decode(RasType(), in.data(), in.size(), &value, &arena, &used) !=
        plat::asn1::kOk)
      state.SkipWithError("decode");
    benchmark::DoNotOptimize(value.choice);
  }
  Rate(state);
}

void BM_EncodeRRQ(benchmark::State& state) { Ras r; Encode(state, r.rrq); }
void BM_DecodeRRQ(benchmark::State& state) { Ras r; Decode(state, r.rrq); }
void BM_EncodeRCF(benchmark::State& state) { Ras r; Encode(state, r.rcf); }
void BM_DecodeRCF(benchmark::State& state) { Ras r; Decode(state, r.rcf); }
void BM_EncodeFullRRQ(benchmark::State& state) {
  // The value is used only after a successful parse; otherwise the benchmark is reported as
  // skipped with an error.
  if (!Full().ok) return state.SkipWithError("rrq_full.txt");
  Encode(state, Full().value);
}
void BM_DecodeFullRRQ(benchmark::State& state) {
  if (!Full().ok) return state.SkipWithError("rrq_full.txt");
  Decode(state, Full().value);
}

BENCHMARK(BM_EncodeRRQ);
BENCHMARK(BM_DecodeRRQ);
BENCHMARK(BM_EncodeFullRRQ);
BENCHMARK(BM_DecodeFullRRQ);
BENCHMARK(BM_EncodeRCF);
BENCHMARK(BM_DecodeRCF);

int PrintOctets() {
  Ras r;
  struct Named {
    const char* name;
    // Null stands for a message whose text did not parse, and ends the printing with status 1
    // after the lines already written.
    const EmRasMessage* value;
  } messages[] = {{"RRQ", &r.rrq}, {"FullRRQ", Full().ok ? &Full().value : nullptr}};
  for (const Named& m : messages) {
    std::vector<uint8_t> out;
    if (!m.value || plat::asn1::Encode(RasType(), m.value, &out) != plat::asn1::kOk) return 1;
    std::printf("%s ", m.name);
    // Two digits for each octet, so 10 prints as 0A and the hex can be split again.
    for (uint8_t b : out) std::printf("%02X", b);
    std::printf("\n");
  }
  return 0;
}

// "--calls OP N": OP (EncodeRRQ, DecodeRRQ, EncodeFullRRQ, DecodeFullRRQ)
// done N times outside the benchmark loop, for instruction counts per call
// under callgrind (the difference between two counts over their N).
int Calls(const char* op, long n) {
  Ras r;
  std::string name = op;
  bool encode = name.rfind("Encode", 0) == 0;
  // Both operation names have six letters, so "DecodeRRQ" leaves "RRQ"; the prefix itself is
  // checked below.
  std::string msg = name.substr(6);
  const EmRasMessage* m = msg == "RRQ" ? &r.rrq : msg == "FullRRQ" && Full().ok ? &Full().value
                        : msg == "RCF" ? &r.rcf : nullptr;
  // Status 2 means an unknown operation or message, or a full request that did not parse; status 1
  // is a codec failure.
  if (!m || (!encode && name.rfind("Decode", 0) != 0)) return 2;
  std::vector<uint8_t> in;
  // Done for encoding runs as well, so this fixed cost cancels out when two runs are subtracted: N
  // of 100 and 200 differ by exactly 100 calls.
  if (plat::asn1::Encode(RasType(), m, &in) != plat::asn1::kOk) return 1;
  std::vector<uint8_t> out;
  EmRasMessage value;
  for (long i = 0; i < n; ++i) {
    if (encode) {
      out.clear();
      if (plat::asn1::Encode(RasType(), m, &out) != plat::asn1::kOk) return 1;
    } else {
      Arena arena(1 << 20);
      size_t used = 0;
      if (plat::asn1::Decode(RasType(), in.data(), in.size(), &value, &arena, &used) !=
          plat::asn1::kOk)
        return 1;
    }
    benchmark::DoNotOptimize(out.data());
    // The arena of a decoding is gone by now, so only choice, which lies in the value itself, is
    // read.
    benchmark::DoNotOptimize(value.choice);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--octets") == 0) return PrintOctets();
  if (argc == 4 && std::strcmp(argv[1], "--calls") == 0) return Calls(argv[2], std::atol(argv[3]));
  // Initialize takes the flags it knows out of argv, so what remains is reported as unrecognized.
  // That includes "--octets" or "--calls" with the wrong number of arguments.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

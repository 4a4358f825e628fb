// Q.931 SETUP messages: built and parsed by the Q.931 library alone, and with
// their H.225.0 user information through the call-signalling API (PER
// encoding and decoding included); messages per second.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "libdurvel/Voip/h323stack/h323c/asn1/emasn1/em_h225.h"
#include "libdurvel/Voip/h323stack/h323c/prot/h225/q931fsm/em_h225q931.h"

namespace {

// Timer hooks for the Q.931 library that schedule nothing: the handle comes back null and both
// return 0, so no expiry can interrupt a measured loop.
uint32_t StartTimer(uint32_t, void** handle, _EmH225Q931Context*, uint32_t, void*, uint32_t) {
  *handle = nullptr;
  return 0;
}
uint32_t StopTimer(void*, void*) { return 0; }

// The user information of a handset's SETUP.
struct SetupInfo {
  uint32_t protocol[6] = {0, 0, 8, 2250, 0, 2};
  uint8_t guid[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  EmAliasAddress alias[2] = {};
  char16_t name[8] = {u'H', u'a', u'n', u'd', u's', u'e', u't', u'1'};
  EmH323_UserInformation uuie{};

  // Fills uuie with pointers into this same object (protocol, alias, name), so a copied SetupInfo
  // would still refer to the arrays of its source.
  SetupInfo() {
    auto& b = uuie.h323_uu_pdu.h323_message_body;
    b.choice = Emsetup_chosen;
    EmSetup_UUIE& s = b.u.setup;
    s.protocolIdentifier = {6, protocol};
    s.sourceInfo.bit_mask = Emterminal_present;
    alias[0].choice = EmdialledDigits_chosen;
    std::strcpy(alias[0].u.dialledDigits, "4711");
    alias[1].choice = Emh323_ID_chosen;
    // The 8 is the count of UTF-16 units in name, which has no terminator.
    alias[1].u.h323_ID = {8, name};
    s.sourceAddress = {2, alias};
    s.conferenceID.length = 16;
    std::memcpy(s.conferenceID.value, guid, 16);
    s.conferenceGoal.choice = Emcreate_chosen;
    s.callType.choice = EmpointToPoint_chosen;
    s.callIdentifier.guid.length = 16;
    std::memcpy(s.callIdentifier.guid.value, guid, 16);
    // The last two flagged fields are never assigned; they carry the false left by the zero
    // initialisation of uuie.
    s.bit_mask = EmsourceAddress_present | EmSetup_UUIE_callIdentifier_present |
                 EmmediaWaitForConnect_present | EmcanOverlapSend_present;
    uuie.h323_uu_pdu.h245Tunnelling = false;
    uuie.h323_uu_pdu.bit_mask |= Emh245Tunnelling_present;
  }
};

// Cannot be copied or moved (unique_ptr members, declared destructor), which keeps the pointer to
// info.uuie that Prepare stores in out valid.
struct Stack {
  _EmH225Q931Context ctx{};
  _EmASN1Context asn1{};
  std::unique_ptr<_EmH225Q931Msg> out = std::make_unique<_EmH225Q931Msg>();
  std::unique_ptr<_EmH225Q931Msg> in = std::make_unique<_EmH225Q931Msg>();
  SetupInfo info;

  Stack() {
    static const EmH225Q931UserServices timers = {StartTimer, StopTimer};
    // A static, so the libraries are initialised once per process however many Stacks are built.
    // The two calls report success differently: nonzero for the first, 0 for the second.
    static const bool ready = EmASN1InitLibrary() != 0 && EmH225Q931InitLibrary(&timers) == 0;
    (void)ready;
    EmASN1InitContext(&asn1, EM_ASN1_PDUTYPE_H225_Q931);
    EmH225Q931InitContext(&ctx);
    ctx.crv = 0x0042;
  }
  ~Stack() { EmASN1UnInitContext(&asn1); }

  // A SETUP record as the handset fills it: called and calling numbers, a
  // display and the user information.
  void Prepare() {
    EmQ931Msg* q = &out->q931Msg;
    EmQ931InitMessage(EM_Q931_SETUP, q, ctx.crv, 0);
    // One pointer serves all three elements: each allocation redirects it, so an element must be
    // filled before the next is allocated.
    void* form = nullptr;
    EmQ931AllocIE(EM_Q931_IE_CALLED_NUMBER, q, &form);
    auto* called = static_cast<EmQ931CalledNumber*>(form);
    called->octet3 = 0x81;
    std::strcpy(called->digits, "5551234");
    EmQ931SetIEFlag(q, EM_Q931_IE_CALLED_NUMBER);
    EmQ931AllocIE(EM_Q931_IE_CALLING_NUMBER, q, &form);
    auto* calling = static_cast<EmQ931CallingNumber*>(form);
    calling->octet3 = 0x81;
    std::strcpy(calling->digits, "4711");
    EmQ931SetIEFlag(q, EM_Q931_IE_CALLING_NUMBER);
    EmQ931AllocIE(EM_Q931_IE_DISPLAY, q, &form);
    std::strcpy(static_cast<EmQ931Display*>(form)->text, "Handset 1");
    EmQ931SetIEFlag(q, EM_Q931_IE_DISPLAY);
    // The user information is attached by pointer to info.
    out->h323UserInfoPtr = &info.uuie;
    EmQ931SetIEFlag(q, EM_Q931_IE_USER_USER);
  }

  // Returns the message size, or -1 on failure. length goes in as the buffer's capacity and comes
  // out as the size built.
  int Build(uint8_t* buffer, int size) {
    int length = size;
    return EmH225Q931BuildMessage(&ctx, out.get(), &asn1, buffer, &length) == 0 ? length : -1;
  }
};

void BM_Q931SetupBuild(benchmark::State& state) {
  Stack s;
  s.Prepare();
  uint8_t buffer[1024];
  const int n = s.Build(buffer, sizeof buffer);  // the user-user element in place
  if (n < 0) state.SkipWithError("build failed");
  for (auto _ : state) {
    // Reset on each pass because the call overwrites it; otherwise the second pass would offer the
    // previous message's size as capacity instead of 1024.
    int length = sizeof buffer;
    benchmark::DoNotOptimize(EmQ931BuildMessage(&s.out->q931Msg, buffer, &length));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  // Code after a skipped loop still runs, so the -1 of a failed build is counted as 0 bytes.
  state.SetBytesProcessed(state.iterations() * (n > 0 ? n : 0));
}
BENCHMARK(BM_Q931SetupBuild);

void BM_Q931SetupParse(benchmark::State& state) {
  Stack s;
  s.Prepare();
  uint8_t buffer[1024];
  const int n = s.Build(buffer, sizeof buffer);
  if (n < 0) state.SkipWithError("build failed");
  for (auto _ : state) {
    // Parses into the separate in message, leaving the source message in out untouched.
    benchmark::DoNotOptimize(EmQ931ParseMessage(&s.in->q931Msg, buffer, n));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * (n > 0 ? n : 0));
}
BENCHMARK(BM_Q931SetupParse);

// The request that prepares the SETUP, its elements and the PER encoding of
// the user information included.
void BM_H225SetupBuild(benchmark::State& state) {
  Stack s;
  uint8_t buffer[1024];
  _EmH225Q931FSMResult result{};
  result.outMsgPtr = s.out.get();
  for (auto _ : state) {
    // Every pass must start from an idle call, so the state and timer left by the previous request
    // are overwritten by hand.
    s.ctx.currentState = EM_Q931_STATE_NULL;
    s.ctx.runningTimer = EM_Q931_TIMER_NONE;
    EmH225Q931UserRequest(&s.ctx, EM_Q931_STIM_SETUP_REQ, 0, nullptr, 0, &result);
    // Comes after the request because both work on s.out, which result.outMsgPtr refers to.
    s.Prepare();
    benchmark::DoNotOptimize(s.Build(buffer, sizeof buffer));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_H225SetupBuild);

// Parse with the PER decoding of the user information, and its release.
void BM_H225SetupParse(benchmark::State& state) {
  Stack s;
  s.Prepare();
  uint8_t buffer[1024];
  const int n = s.Build(buffer, sizeof buffer);
  if (n < 0) state.SkipWithError("build failed");
  for (auto _ : state) {
    // The previous pass released what this pointer referred to, so the stale value is dropped
    // before parsing.
    s.in->h323UserInfoPtr = nullptr;
    const uint32_t rc = EmH225Q931ParseMessage(&s.ctx, s.in.get(), &s.asn1, buffer, n);
    if (rc != 0) {
      state.SkipWithError("parse failed");
      // SkipWithError does not leave the loop by itself.
      break;
    }
    // Releasing on each pass keeps decoded trees from piling up over the iterations, and its cost
    // is part of the measured time.
    EmASN1FreePDU(&s.asn1, s.in->h323UserInfoPtr);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_H225SetupParse);

}  // namespace

BENCHMARK_MAIN();

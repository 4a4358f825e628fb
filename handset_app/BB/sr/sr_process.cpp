// The sound recorder as a kernel process: each state's one row hands the
// delivery to the recorder and takes its next state.
#include <cstring>

#include "handset_app/hw/vbq/sr_history.h"
#include "handset_app/BB/sr/sr.h"
#include "handset_app/PROT/spv/upv/upv_msg.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/hw/dpw_sleep.h"
#include "handset_app/hw/vbq/vbq.h"
#include "handset_app/rtk/rtk_timer.h"
#include "handset_app/trace/trace.h"

namespace {

constexpr uint8_t kSrTask = kRtkProcessTask[PID_SR];
constexpr uint8_t kSrTrace = 32;

// Allocates one block for header and parameters and posts it from SR's own address. When no memory
// is left the message is dropped and the caller is not told, so the recorder cannot rely on an
// answer coming. After the send the block is not released here.
void Send(RtkProcessAddress to, RtkMessageId id, const void* params, size_t size) {
  auto* m = static_cast<RtkMessage*>(RtkGetMemory(static_cast<uint16_t>(sizeof(RtkMessage) + size)));
  if (m == nullptr) return;
  if (size > 0) std::memcpy(RtkParams(m), params, size);
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_SR), to, id, m);
}

// Binds the recorder's outward calls to the kernel, the DSP and the sleep vote. The lambdas
// capture nothing, so a port built again for a restarted recorder behaves like the first.
SrPort KernelPort() {
  SrPort p;
  p.send = Send;
  // The timer id is built from instance, process and message id, so stop_timer can rebuild it and
  // no handle has to be kept.
  p.start_timer = [](RtkMessageId id, uint32_t ticks) { RtkStartTimer(RtkMakeTimerId(0, PID_SR, id), kSrTask, ticks, 1); };
  p.stop_timer = [](RtkMessageId id) { RtkStopTimer(RtkMakeTimerId(0, PID_SR, id)); };
  p.dsp_stop_record = [] { VBQ_DSP12_13StopMmsRecord(); };
  p.dsp_stop_playback = [] { VBQ_DSP12_15StopMmsPlayback(); };
  p.dsp_set_stop_pending = [] { VBQ_DSP12_16SetStopPending(); };
  p.sleep_vote = [](bool forbid) {
    if (forbid) {
      dpw0_1SleepModeForbiden(kSrSleepVote);
    } else {
      dpw0_2SleepModeAllowed(kSrSleepVote);
    }
  };
  p.defence = [](uint8_t severity, uint32_t code) { din3_0GeneralDefense(severity, code); };
  p.trace = [](const char* text) { upv2_1SpvTrace(kSrTrace, "%s", text); };
  return p;
}

const RtkTransition* Deliver(RtkReceived* r);

// The rows are alike but each state needs its own array: the state is told by the array's address,
// as Deliver does with s_sr_INIT.
#define SR_STATE(name) const RtkTransition name[] = {RtkDefaultRow(Deliver, kRtkFromHandler)}
SR_STATE(s_sr_FMM_Init);
SR_STATE(s_sr_Wait_MEA_Init);
SR_STATE(s_sr_Process_Init);
SR_STATE(s_sr_Wait_Detach_Cnf);
SR_STATE(s_sr_Speech_Forbidden);
SR_STATE(s_sr_Wait_AMRRamPreJob1);
SR_STATE(s_sr_Wait_AMRRamPreJob2);
SR_STATE(s_sr_Wait_AMRRamPreJobRecord);
SR_STATE(s_sr_Wait_AMRRamPreJobPlayback);
SR_STATE(s_sr_Wait_AMRRamEndRecord);
SR_STATE(s_sr_Wait_AMRRamPlayback);
SR_STATE(s_sr_Wait_AMRRamPostJob1);
SR_STATE(s_sr_Wait_AMRRamPostJob2);
SR_STATE(s_sr_Wait_AbortAMRRamProcess);
#undef SR_STATE

}  // namespace

const RtkTransition s_sr_INIT[] = {RtkDefaultRow(Deliver, kRtkFromHandler)};

// In SrState order.
const RtkTransition* const kSrStates[] = {
    s_sr_INIT,
    s_sr_FMM_Init,
    s_sr_Wait_MEA_Init,
    s_sr_Process_Init,
    s_sr_Wait_Detach_Cnf,
    s_sr_Speech_Forbidden,
    s_sr_Wait_AMRRamPreJob1,
    s_sr_Wait_AMRRamPreJob2,
    s_sr_Wait_AMRRamPreJobRecord,
    s_sr_Wait_AMRRamPreJobPlayback,
    s_sr_Wait_AMRRamEndRecord,
    s_sr_Wait_AMRRamPlayback,
    s_sr_Wait_AMRRamPostJob1,
    s_sr_Wait_AMRRamPostJob2,
    s_sr_Wait_AbortAMRRamProcess,
    nullptr,
};
// Stops the build when a state is added without its table. It checks the count only; the order
// must be kept by hand.
static_assert(sizeof kSrStates / sizeof kSrStates[0] == kSrStateCount + 1);

SoundRecorder& sr_Recorder() {
  static SoundRecorder recorder(KernelPort());
  return recorder;
}

namespace {

// The recorder holds the real state; the kernel only follows through the returned table. A dead
// block or an unknown kind returns nullptr without reaching Handle.
const RtkTransition* Deliver(RtkReceived* r) {
  SoundRecorder& sr = sr_Recorder();
  // A kernel started again starts the recorder afresh.
  const RtkTransition* current = nullptr;
  if (Rtk05_9GetActiveProcessState(PID_SR, &current) == RtkOk && current == s_sr_INIT && sr.state() != SrState::kInit)
    sr = SoundRecorder(KernelPort());
  if (r->kind == kRtkReceivedTimer) {
    sr.Handle(RtkTimerMessage(r->timer_id()), 0, nullptr, 0);
  } else if (r->kind == kRtkReceivedMessage) {
    size_t held = 0;
    if (!RtkIsLiveBlock(r->message, &held)) return nullptr;
    // The length field is not believed beyond the block: a length of 40 in a block of 24 bytes
    // passes 24.
    const size_t size = r->message->length < held ? r->message->length : held;
    sr.Handle(r->message->op, r->message->tx, reinterpret_cast<const uint8_t*>(r->message), size);
    // The path block of MEA's answer is the receiver's.
    if (r->message->op == MAPI_MEA_GET_APPLICATION_PATH_CNF && size >= sizeof(RtkMessage) + sizeof(void*)) {
      void* path = nullptr;
      // Runs after Handle, so the recorder can still read the path; the size test above ensures
      // that a whole pointer is there to copy.
      std::memcpy(&path, RtkParams(r->message), sizeof path);
      upv0_22FreeBuffer(&path);
    }
  } else {
    return nullptr;
  }
  return kSrStates[static_cast<size_t>(sr.state())];
}

}  // namespace

/*
 * Turns the recorder's start and stop calls into messages posted from PID_HAU to PID_SIPRX. One
 * stop-pending flag serves both recording and playback: a start clears it, the first stop sets it
 * and posts, and further stops post nothing while it is set. Counters and recorder data sit under
 * a lock, while the flag is atomic and used without it. Starts do nothing but trace, and for a
 * recording log an event, while sr_BusyFlag is 1.
 */
#include "handset_app/hw/vbq/vbq.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "handset_app/hw/vbq/sr_history.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/trace/trace.h"

void* p_dsp_CopyMmsDestination = nullptr;

namespace {

constexpr uint8_t kTraceModule = 25;

// The flags and counters are the sound recorder's task's, and the tests';
// one lock keeps them whole.
std::mutex g_mu;
// Stop messages carry this flag's address, so it must stay valid after the sender returns; static
// storage ensures that.
std::atomic<uint8_t> g_stop_pending{0};
VbqStatistics g_stats{};
VbqRecorderData g_recorder{};

void Trace(const char* text) { upv2_0SpvTraceAt(kTraceModule, "dsp12rec", 0, "%s", text); }

// T must begin with its RtkMessage head. Only the parameters behind the head are zeroed, so fields
// a sender leaves unset go out as 0. Returns null when no memory is available.
template <class T>
T* New(RtkMessageId) {
  auto* m = static_cast<T*>(RtkGetMemory(sizeof(T)));
  if (m != nullptr) std::memset(RtkParams(&m->head), 0, sizeof(T) - sizeof(RtkMessage));
  return m;
}

// A null block is dropped here, untraced, which lets the senders pass on a failed allocation
// without a check of their own.
void Post(RtkMessageId id, void* block, const char* name) {
  if (block == nullptr) return;
  Trace(name);
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_HAU), RtkAddress(0, PID_SIPRX), id, block);
}

void SendStop(RtkMessageId id, const char* name) {
  auto* m = New<VbqStopReq>(id);
  if (m != nullptr) m->stop_pending = &g_stop_pending;
  Post(id, m, name);
}

}  // namespace

extern "C" {

void VBQ_DSP12_12StartMmsRecord(const VbqRequest* request) {
  Trace("VBQ_DSP12_12StartMmsRecord()");
  if (sr_BusyFlag.load() == 1) {
    sr_AppendEvent(kVbqEventBusy);
    return;
  }
  {
    std::lock_guard<std::mutex> lk(g_mu);
    // The finished recording's count must reach the maximum before it is cleared: with a maximum
    // of 30 and a count of 50, the maximum becomes 50 and the count 0.
    g_stats.record_max = std::max(g_stats.record_max, g_stats.record_count);
    g_stats.record_count = 0;
    ++g_stats.starts;
    g_recorder.mode = kVbqRecordMode;
    g_recorder.recording = 1;
    std::fill(std::begin(g_recorder.work), std::end(g_recorder.work), 0u);
  }
  sr_AppendEvent(kVbqEventStartRecord);
  // Cleared before the request is posted, so that a stop after this start is not taken for a
  // repeated one.
  g_stop_pending = 0;
  upv2_0SpvTraceAt(kTraceModule, "dsp12rec", 0, "p_dsp_CopyMmsDestination:%08lx",
                   static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p_dsp_CopyMmsDestination)));
  auto* m = New<VbqStartRecordReq>(MOBI_HAU_VBQ_START_RECORD_REQ);
  if (m != nullptr) {
    m->destination = p_dsp_CopyMmsDestination;
    // Without a request the message still goes out, with format, settings and recorder at 0.
    if (request != nullptr) {
      m->format = request->format;
      m->settings = request->settings;
      m->recorder = request->recorder;
    }
  }
  Post(MOBI_HAU_VBQ_START_RECORD_REQ, m, "MOBI_HAU_VBQ_START_RECORD_REQ");
}

void VBQ_DSP12_13StopMmsRecord(void) {
  Trace("VBQ_DSP12_13StopMmsRecord");
  // The exchange tests and sets in one step, so of two simultaneous stops only one posts a
  // message.
  if (g_stop_pending.exchange(1) != 0) {
    sr_AppendEvent(kVbqEventStopPending);
    return;
  }
  SendStop(MOBI_HAU_VBQ_STOP_RECORD_REQ, "MOBI_HAU_VBQ_STOP_RECORD_REQ");
}

void VBQ_DSP12_14StartMmsPlayback(const VbqRequest* request) {
  Trace("VBQ_DSP12_14StartMmsPlayback");
  if (sr_BusyFlag.load() == 1) return;
  g_stop_pending = 0;
  auto* m = New<VbqStartPlaybackReq>(MOBI_HAU_VBQ_START_PLAYBACK_REQ);
  if (m != nullptr) {
    m->destination = p_dsp_CopyMmsDestination;
    if (request != nullptr) {
      m->settings = request->settings;
      m->format = request->format;
    }
  }
  upv2_0SpvTraceAt(kTraceModule, "dsp12rec", 0, "pl_SndMsg->p_dsp_CopyMmsDestination:%08lx",
                   static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p_dsp_CopyMmsDestination)));
  Post(MOBI_HAU_VBQ_START_PLAYBACK_REQ, m, "MOBI_HAU_VBQ_START_PLAYBACK_REQ");
  {
    std::lock_guard<std::mutex> lk(g_mu);
    g_stats.playback_max = std::max(g_stats.playback_max, g_stats.playback_count);
    ++g_stats.playback_count;
  }
  sr_AppendEvent(kVbqEventStartPlayback);
}

void VBQ_DSP12_15StopMmsPlayback(void) {
  Trace("VBQ_DSP12_15StopMmsPlayback");
  // A repeated stop leaves before the decrement below, so the playback count drops only for a stop
  // that was acted on. Unlike the recording stop, it logs no event.
  if (g_stop_pending.exchange(1) != 0) return;
  SendStop(MOBI_HAU_VBQ_STOP_PLAYBACK_REQ, "MOBI_HAU_VBQ_STOP_PLAYBACK_REQ");
  {
    std::lock_guard<std::mutex> lk(g_mu);
    --g_stats.playback_count;
  }
  sr_AppendEvent(kVbqEventStopPlayback);
}

// Sets the flag without posting, so a later stop of either kind sends nothing while the flag
// remains set.
void VBQ_DSP12_16SetStopPending(void) { g_stop_pending = 1; }

}  // extern "C"

// The copy is taken under the lock, so its fields belong together.
VbqStatistics vbq_Statistics() {
  std::lock_guard<std::mutex> lk(g_mu);
  return g_stats;
}

VbqRecorderData vbq_RecorderData() {
  std::lock_guard<std::mutex> lk(g_mu);
  return g_recorder;
}

uint8_t vbq_StopPending() { return g_stop_pending.load(); }

// The maximum does not see this count until the next recording starts.
void vbq_CountRecorded() {
  std::lock_guard<std::mutex> lk(g_mu);
  ++g_stats.record_count;
}

// Leaves the event history and sr_BusyFlag alone; sr_ResetEventHistory clears those.
void vbq_Reset() {
  std::lock_guard<std::mutex> lk(g_mu);
  g_stop_pending = 0;
  g_stats = VbqStatistics{};
  g_recorder = VbqRecorderData{};
  p_dsp_CopyMmsDestination = nullptr;
}

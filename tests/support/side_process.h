// The side processes of a process test: function processes standing for the
// neighbours of the processes under test, hosted by one task of the test's
// small kernel. Each records the messages it is delivered in
// MessageRecorder::Get(), then hands the delivery to its answer, if it has
// one (a neighbour that must reply); a side process may also only answer.
//
//   using Side = SideTask<kSideTask, Recorded<PID_MMI>, Recorded<PID_FMM, AnswerFmm>>;
//   tasks[kSideTask] = Side::Definition("SpdTstSide");
//   Side::Place(processes);  // processes[PID_MMI], processes[PID_FMM]
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/rtk/rtk.h"
#include "handset_app/rtk/rtk_internal.h"
#include "tests/support/message_recorder.h"

namespace handset_testing {

inline int NoAnswer(RtkReceived*) { return 0; }

// A side process of pid kPid; with kEveryKind it records its timer
// expiries and events too.
template <uint8_t kPid, int (*kAnswer)(RtkReceived*) = NoAnswer, bool kEveryKind = false>
struct Recorded {
  static constexpr uint8_t kProcess = kPid;
  static int Receive(RtkReceived* r) {
    if constexpr (kEveryKind) {
      MessageRecorder::Get().Add(kPid, r);
    } else if (r->kind == kRtkReceivedMessage) {
      MessageRecorder::Get().Add(kPid, r->message);
    }
    return kAnswer(r);
  }
  static constexpr RtkProcessRecord Record() { return {nullptr, Receive, nullptr, kRtkFunctionProcess, kPid}; }
};

template <uint8_t kPid, int (*kAnswer)(RtkReceived*) = NoAnswer>
using RecordedDeliveries = Recorded<kPid, kAnswer, true>;

// A side process of pid kPid that answers and records nothing.
template <uint8_t kPid, int (*kAnswer)(RtkReceived*) = NoAnswer>
struct Answering {
  static constexpr uint8_t kProcess = kPid;
  static constexpr RtkProcessRecord Record() { return {nullptr, kAnswer, nullptr, kRtkFunctionProcess, kPid}; }
};

// The task kTask hosting the side processes, in their order.
template <uint8_t kTask, class... Processes>
struct SideTask {
  static_assert(sizeof...(Processes) > 0 && sizeof...(Processes) <= 16);
  static inline const RtkProcessRecord kRecords[] = {Processes::Record()...};
  static inline const RtkTaskDescriptor kDescriptor{kRecords, kTask, kTask, sizeof...(Processes)};

  static void* Loop(void*) {
    RtkTaskLoop(&kDescriptor);
    return nullptr;
  }
  static constexpr RtkTaskDefinition Definition(const char* name, uint8_t priority = 50,
                                                uint32_t stack_bytes = 65536) {
    return {name, priority, stack_bytes, Loop, 0xFF, 0xFF};
  }
  // The index row of the side process of pid.
  static constexpr RtkProcessIndex Of(uint8_t pid) {
    constexpr uint8_t kPids[] = {Processes::kProcess...};
    for (uint8_t i = 0; i < sizeof...(Processes); ++i)
      if (kPids[i] == pid) return {&kDescriptor, i};
    return {};
  }
  // Fills the index rows of every side process.
  template <size_t kRows>
  static void Place(RtkProcessIndex (&rows)[kRows]) {
    static_assert(((Processes::kProcess < kRows) && ...));
    uint8_t i = 0;
    ((rows[Processes::kProcess] = {&kDescriptor, i++}), ...);
  }
};

// A side task whose processes only record.
template <uint8_t kTask, uint8_t... kPids>
using RecordingTask = SideTask<kTask, Recorded<kPids>...>;

}  // namespace handset_testing

// FVMI (process 15): collects the flash writer's answers for the tasks
// that asked, and wakes them with event bit 15; and the synchronous request
// that waits for such an answer.
#include "handset_app/kld_main/fvmi.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "handset_app/din/din3_defense.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/kld_main/fvmi_defence.h"
#include "handset_app/kld_main/fvmi_messages.h"
#include "handset_app/rtk/rtk_send_told.h"
#include "handset_app/rtk/rtk_state.h"
#include "platform/board/clock.h"

namespace {

using plat::board::Clock;

constexpr uint8_t kAnswerEvent = 15;

// The flash writer answers well within this (a sector erase included); a
// requester waits no longer.
constexpr plat::board::Nanos kAnswerBound = 10 * plat::board::kSeconds;

constexpr int kResultOk = 0;
constexpr int kResultFailed = 110;

// The result of an ERR answer by its error type; some types are reported
// first.
struct ErrorResult {
  uint8_t type;
  uint32_t defence;  // 0: none
  int result;
};
constexpr ErrorResult kErrorResults[] = {
    {1, 0, 7},
    {3, 0, 16},
    {4, 0, 105},
    {6, 0, 110},
    {10, 0, 106},
    {11, 0, 107},
    {7, kFvmiDefErrType7, 110},
    {9, kFvmiDefErrType9, 110},
    {5, kFvmiDefErrType5, 110},
    {12, kFvmiDefErrType12, 106},
    {13, kFvmiDefErrType13, 106},
    {2, kFvmiDefErrType2, 106},
    {8, kFvmiDefErrType8, 0},
};

// The latest answer for each task, and the wake-up of its requester.
struct AnswerSlots {
  std::mutex mu;
  std::condition_variable cv;
  RtkMessage* answers[kRtkTaskCount] = {};
};

AnswerSlots& Slots() {
  static AnswerSlots* slots = new AnswerSlots;  // outlives every task thread
  return *slots;
}

// Takes the task's answer out of its slot (null when there is none).
RtkMessage* TakeAnswer(AnswerSlots& slots, uint8_t task) {
  RtkMessage* answer = slots.answers[task];
  slots.answers[task] = nullptr;
  return answer;
}

int ErrorResultOf(const RtkMessage* answer) {
  if (answer->length < sizeof(FvmiErrAnswerHead)) {
    din3_0GeneralDefense(DIN3_BLOCKING, kFvmiDefUnknownErrorType);
    return kResultFailed;
  }
  const uint8_t type = reinterpret_cast<const FvmiErrAnswerHead*>(answer)->error_type;
  for (const ErrorResult& row : kErrorResults) {
    if (row.type != type) continue;
    if (row.defence != 0) din3_0GeneralDefense(DIN3_BLOCKING, row.defence);
    return row.result;
  }
  // An error the table does not know is still an error.
  din3_0GeneralDefense(DIN3_BLOCKING, kFvmiDefUnknownErrorType);
  return kResultFailed;
}

}  // namespace

int FvmiHandleAnswer(RtkReceived* received) {
  if (received->kind != kRtkReceivedMessage) {
    din3_0GeneralDefense(DIN3_BLOCKING, kFvmiDefNoMessage);
    return 0;
  }
  RtkMessage* answer = received->message;
  if (RtkPidOf(answer->tx) != PID_FMM) {
    din3_0GeneralDefense(DIN3_BLOCKING, kFvmiDefNotFmm);
    return 0;
  }
  if (answer->length < sizeof(FvmiAnswerHead)) {
    din3_0GeneralDefense(DIN3_BLOCKING, kFvmiDefBadTask);
    return 0;
  }
  const uint16_t task = reinterpret_cast<const FvmiAnswerHead*>(answer)->task;
  if (task >= kRtkTaskCount) {
    din3_0GeneralDefense(DIN3_BLOCKING, kFvmiDefBadTask);
    return 0;
  }
  RtkHoldMemory(answer);
  AnswerSlots& slots = Slots();
  RtkMessage* old;
  {
    std::lock_guard<std::mutex> lk(slots.mu);
    old = TakeAnswer(slots, static_cast<uint8_t>(task));
    slots.answers[task] = answer;
    slots.cv.notify_all();
  }
  if (old != nullptr) RtkReleaseMemory(old);
  RtkSetEvent(static_cast<uint8_t>(task), kAnswerEvent);
  return 0;
}

int fVmi05_01SendMsgAndWaitAnswer(const FvmiRequest* request, FvmiAnswer* answer) {
  FvmiAnswer out{nullptr, kResultFailed};
  const uint8_t task = RtkCurrentTask();
  size_t size = 0;
  // A refused request is not sent and stays the caller's.
  if (request == nullptr || request->message == nullptr ||
      !RtkIsLiveBlock(request->message, &size) || size < sizeof(FvmiRequestHead) ||
      task >= kRtkTaskCount || task == kRtkProcessTask[PID_FMM]) {
    if (answer != nullptr) *answer = out;
    return out.result;
  }
  reinterpret_cast<FvmiRequestHead*>(request->message)->task = task;

  AnswerSlots& slots = Slots();
  RtkMessage* stale;
  {
    std::lock_guard<std::mutex> lk(slots.mu);
    stale = TakeAnswer(slots, task);
  }
  if (stale != nullptr) RtkReleaseMemory(stale);

  const int sent = RtkSendMsgToProcessTold(RtkAddress(0, PID_FVMI), RtkAddress(0, PID_FMM), request->id,
                                           request->message);
  printf("FIXME: %s:%d\n", "fVmi05_01SendMsgAndWaitAnswer", 42);
  fflush(stdout);
  // A request that never reached the writer's queue (the kernel reported
  // it) gets no answer: nothing to wait for.
  if (sent != RtkOk) {
    if (answer != nullptr) *answer = out;
    return out.result;
  }

  {
    std::unique_lock<std::mutex> lk(slots.mu);
    Clock::WaitUntil(slots.cv, lk, Clock::Now() + kAnswerBound,
                     [&] { return slots.answers[task] != nullptr; });
    out.answer = TakeAnswer(slots, task);
  }
  if (out.answer == nullptr) {
    din3_0GeneralDefense(DIN3_BLOCKING, kFvmiDefUnexpectedAnswer);
  } else {
    switch (out.answer->op & 7) {
      case kRtkCnf:
        out.result = kResultOk;
        break;
      case kRtkErr:
        out.result = ErrorResultOf(out.answer);
        break;
      default:
        din3_0GeneralDefense(DIN3_BLOCKING, kFvmiDefUnexpectedAnswer);
        break;
    }
  }
  if (answer != nullptr) {
    *answer = out;
  } else if (out.answer != nullptr) {
    RtkReleaseMemory(out.answer);
  }
  return out.result;
}

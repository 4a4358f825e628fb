// An H.245 context with timer callbacks that record what they are asked,
// and helpers to build the peer's messages and dispatch them.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "libdurvel/Voip/h323stack/h323c/prot/h245/se/em_h245.h"

namespace h245_testing {

struct Timers {
  std::vector<uint32_t> started;
  int stops = 0;
  uint32_t failStart = 0;
  uint32_t failStop = 0;
};

inline Timers& T() {
  static Timers t;
  return t;
}

inline uint32_t Start(uint32_t id, uintptr_t* handle, _EmH245Context*, _EmH245SEContext*, uintptr_t, int32_t duration) {
  if (T().failStart) return T().failStart;
  EXPECT_EQ(duration, 3);
  T().started.push_back(id);
  *handle = 0x1000 + id;
  return 0;
}
inline uint32_t Stop(uintptr_t, uintptr_t) {
  if (T().failStop) return T().failStop;
  T().stops++;
  return 0;
}

// A message of the given kind and alternative, filled by `fill`.
inline EmMultimediaSystemControlMessage Msg(uint16_t kind, uint16_t alt,
                                            std::function<void(EmMultimediaSystemControlMessage&)> fill = {}) {
  EmMultimediaSystemControlMessage m;
  std::memset(&m, 0, sizeof m);
  m.choice = kind;
  m.u.request.choice = alt;  // the inner CHOICE number lies first in every kind
  if (fill) fill(m);
  return m;
}
constexpr uint16_t kReq = EmMultimediaSystemControlMessage_request_chosen;
constexpr uint16_t kRsp = EmMultimediaSystemControlMessage_response_chosen;
constexpr uint16_t kCmd = EmMultimediaSystemControlMessage_command_chosen;
constexpr uint16_t kInd = Emindication_chosen;

class H245Fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    T() = Timers{};
    static const EmH245UserServices services{Start, Stop};
    ASSERT_EQ(EmH245InitLibrary(&services), 0u);
    std::memset(&h_, 0, sizeof h_);
    ASSERT_EQ(EmH245InitContext(&h_), 0u);
    ASSERT_EQ(EmH245MSDSEInitContext(&h_.msdse.se, 50), 0u);
    std::memset(&out_, 0, sizeof out_);
    outHolder_.value = &out_;
    result_.outMsg = &outHolder_;
  }

  // The peer's message routed to its entity and dispatched.
  uint32_t Receive(EmMultimediaSystemControlMessage m, _EmH245SEContext** se = nullptr) {
    in_ = m;
    _EmH245Msg holder{&in_, sizeof in_};
    int32_t type = -1;
    _EmH245SEContext* target = nullptr;
    std::memset(&out_, 0, sizeof out_);
    result_.flags = 0;
    if (uint32_t r = EmH245MapToSEType(&h_, &holder, &type, &target)) return r;
    if (se) *se = target;
    if (target == nullptr) return 0;
    return EmH245ProcMessage(&h_, target, &holder, nullptr, 0, 0, &result_);
  }
  uint32_t User(_EmH245SEContext* se, int32_t stimulus) {
    std::memset(&out_, 0, sizeof out_);
    result_.flags = 0;
    return EmH245UserRequest(&h_, se, stimulus, nullptr, 0, 0, &result_);
  }
  uint32_t Expire(_EmH245SEContext* se) {
    std::memset(&out_, 0, sizeof out_);
    result_.flags = 0;
    return EmH245TimerExpired(&h_, se->timerId, se, nullptr, 0, 0, &result_);
  }
  // The outgoing message's kind and alternative, as kind * 100 + alt.
  int Sent() const {
    if (!(result_.flags & EM_H245_RESULT_SEND)) return 0;
    return out_.choice * 100 + out_.u.request.choice;
  }

  _EmH245Context h_;
  EmMultimediaSystemControlMessage in_{};
  EmMultimediaSystemControlMessage out_{};
  _EmH245Msg outHolder_{};
  EmH245SEResult result_{};
};

}  // namespace h245_testing

// A caller of the RAS stack as the tests need it: message contexts kept in
// a newest-first list, one-shot timers on a clock of whole seconds that the
// test steps (each expiry is reported to the stack as the caller would),
// failures injected per callback, and every call recorded.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "libdurvel/Voip/h323stack/h323c/prot/h225/rasfsm/em_h225ras.h"

namespace ras_testing {

// A message record with a value area that holds a decoded message too.
struct Msg {
  // The message shares its storage with the 8192-byte area, so the stack has room for data it
  // places behind the message, and both start at the same address.
  union {
    EmRasMessage value;
    alignas(8) unsigned char area[8192];
  };
  _EmH225RASMsg record{};
  Msg() : value{} {
    record.value = &value;
    record.valueAreaLength = sizeof area;
  }
  // record.value points into this same object, so a copied record would still refer to the storage
  // of the object it was copied from.
  Msg(const Msg&) = delete;
  Msg& operator=(const Msg&) = delete;
};

struct Timer {
  int handle;
  uint32_t timerId;
  _EmRASMsgContext* msgContext;
  uint32_t timeout;
  uint32_t deadline;
};

// One report of an expiry to the stack, with what it answered.
struct Expiry {
  uint32_t at;
  uint32_t rc;
  EmRASFsmResult result;
};

// The callbacks are registered with the library, not with a context, and check the user handle
// against current_, so only the instance built last can serve the stack. Once that one is
// destroyed current_ is null, even if an older instance still exists. A test that builds its own
// caller must therefore not go back to the fixture's.
class FakeCaller {
 public:
  FakeCaller() {
    current_ = this;
    EmRASUserServices s{StartTimer, StopTimer, Alloc, Free, Find, Save, Release};
    EXPECT_EQ(EmH225RASInitLibrary(&s), 0u);
  }
  ~FakeCaller() {
    // Only contexts still in the list are deleted here; one that was released is the stack's to
    // hand to Free.
    for (_EmRASMsgContext* mc : saved_) delete mc;
    current_ = nullptr;
  }
  FakeCaller(const FakeCaller&) = delete;
  FakeCaller& operator=(const FakeCaller&) = delete;

  // Steps the clock a second at a time, reporting each timer that runs out.
  void Advance(_EmH225RASContext* context, uint32_t seconds) {
    for (uint32_t i = 0; i < seconds; ++i) {
      ++now_;
      for (;;) {
        // The search starts afresh after each report because the stack may start or stop timers
        // during the call, which invalidates iterators. A timer re-armed with 5 at second 5 is due
        // at 10, so it does not run out again in the same second.
        auto it = std::find_if(timers_.begin(), timers_.end(),
                               [&](const Timer& t) { return t.deadline <= now_; });
        if (it == timers_.end()) break;
        Timer t = *it;
        // Removed before the report, since a one-shot timer is no longer armed once it has run
        // out. A stop of it from within the call would fail the check in StopTimer.
        timers_.erase(it);
        EmRASFsmResult r{};
        uint32_t rc = EmH225RASTimerExpired(context, t.timerId, t.msgContext, nullptr, this, 0, &r);
        expiries_.push_back({now_, rc, r});
      }
    }
  }

  bool IsSaved(uint32_t seqNum) const {
    return std::any_of(saved_.begin(), saved_.end(),
                       [&](_EmRASMsgContext* mc) { return keys_.at(mc) == seqNum; });
  }
  _EmRASMsgContext* SavedContext(uint32_t seqNum) const {
    for (_EmRASMsgContext* mc : saved_)
      if (keys_.at(mc) == seqNum) return mc;
    return nullptr;
  }
  // The result points into timers_ and holds only until a timer is next started, stopped or run
  // out.
  const Timer* TimerOf(const _EmRASMsgContext* mc) const {
    for (const Timer& t : timers_)
      if (t.msgContext == mc) return &t;
    return nullptr;
  }

  uint32_t now_ = 0;
  std::vector<Timer> timers_;
  std::vector<Expiry> expiries_;
  std::vector<_EmRASMsgContext*> saved_;  // newest first
  std::vector<std::string> calls_;
  // These count the calls that succeeded; calls_ also holds those that were made to fail.
  size_t allocated_ = 0, freed_ = 0, starts_ = 0, stops_ = 0;
  // A nonzero value is returned by its callback as it stands, after the call is recorded and
  // before anything else changes.
  int failStart_ = 0, failStop_ = 0, failAlloc_ = 0, failSave_ = 0;

 private:
  // The number each context was last saved under. Entries outlive release and deletion, so set
  // overwrites an entry when a new context gets the address of an old one.
  struct Keys {
    std::vector<std::pair<const _EmRASMsgContext*, uint32_t>> v;
    uint32_t at(const _EmRASMsgContext* mc) const {
      for (auto& p : v)
        if (p.first == mc) return p.second;
      return 0xFFFFFFFF;
    }
    void set(const _EmRASMsgContext* mc, uint32_t k) {
      for (auto& p : v)
        if (p.first == mc) { p.second = k; return; }
      v.push_back({mc, k});
    }
  } keys_;
  int nextHandle_ = 100;

  static FakeCaller* self(void* user) {
    EXPECT_EQ(user, current_) << "user handle not passed through";
    return current_;
  }

  static int StartTimer(uint32_t timerId, void** handle, _EmH225RASContext*, _EmRASMsgContext* mc,
                        void* user, uint32_t timeout) {
    FakeCaller* f = self(user);
    f->calls_.push_back("start " + std::to_string(timerId) + " " + std::to_string(timeout));
    if (f->failStart_ != 0) return f->failStart_;
    ++f->starts_;
    int h = f->nextHandle_++;
    f->timers_.push_back({h, timerId, mc, timeout, f->now_ + timeout});
    *handle = reinterpret_cast<void*>(static_cast<intptr_t>(h));
    return 0;
  }
  static int StopTimer(void* handle, void* user) {
    FakeCaller* f = self(user);
    f->calls_.push_back("stop");
    if (f->failStop_ != 0) return f->failStop_;
    ++f->stops_;
    int h = static_cast<int>(reinterpret_cast<intptr_t>(handle));
    auto it = std::find_if(f->timers_.begin(), f->timers_.end(),
                           [&](const Timer& t) { return t.handle == h; });
    EXPECT_NE(it, f->timers_.end()) << "stop of a timer that is not armed";
    if (it != f->timers_.end()) f->timers_.erase(it);
    return 0;
  }
  static int Alloc(_EmRASMsgContext** mc, void* user) {
    FakeCaller* f = self(user);
    f->calls_.push_back("alloc");
    if (f->failAlloc_ != 0) return f->failAlloc_;
    ++f->allocated_;
    *mc = new _EmRASMsgContext;
    // A field the stack forgets to fill keeps this pattern instead of a plausible zero.
    std::memset(*mc, 0xA5, sizeof **mc);  // the stack fills its fields itself
    return 0;
  }
  static int Free(_EmRASMsgContext* mc, void* user) {
    FakeCaller* f = self(user);
    f->calls_.push_back("free");
    // EXPECT is used in the callbacks because ASSERT returns without a value and cannot be used in
    // a function that returns int.
    EXPECT_EQ(std::count(f->saved_.begin(), f->saved_.end(), mc), 0) << "free of a saved context";
    EXPECT_EQ(f->TimerOf(mc), nullptr) << "free of a context whose timer is armed";
    ++f->freed_;
    delete mc;
    return 0;
  }
  static int Find(uint32_t seq, _EmRASMsgContext** mc, void* user) {
    FakeCaller* f = self(user);
    f->calls_.push_back("find " + std::to_string(seq));
    // On a miss *mc is left as it was and -1 is the only answer.
    for (_EmRASMsgContext* c : f->saved_)
      if (f->keys_.at(c) == seq) { *mc = c; return 0; }
    return -1;
  }
  static int Save(uint32_t seq, _EmRASMsgContext* mc, void* user) {
    FakeCaller* f = self(user);
    f->calls_.push_back("save " + std::to_string(seq));
    if (f->failSave_ != 0) return f->failSave_;
    f->keys_.set(mc, seq);
    f->saved_.insert(f->saved_.begin(), mc);
    return 0;
  }
  static int Release(uint32_t seq, _EmRASMsgContext** mc, void* user) {
    FakeCaller* f = self(user);
    f->calls_.push_back("release " + std::to_string(seq));
    for (auto it = f->saved_.begin(); it != f->saved_.end(); ++it)
      if (f->keys_.at(*it) == seq) {
        *mc = *it;
        // The context only leaves the list here; it stays allocated until the stack passes it to
        // Free.
        f->saved_.erase(it);
        return 0;
      }
    return -1;
  }

  static inline FakeCaller* current_ = nullptr;
};

}  // namespace ras_testing

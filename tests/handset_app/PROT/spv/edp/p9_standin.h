// A predictive-text engine for tests: every request is
// kept, and a small behaviour makes the field move as an engine's would.
// Predictive keys append 'a' + key - 1 to the word in progress; in
// multi-tap (after command 2) a digit key asks for the timer and a repeat
// while it waits steps the letter; down steps the candidate index while
// `candidates` allows; the init leaves `option` in the field's option
// word; statuses can be forced per request type.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "handset_app/PROT/spv/edp/p9_layer.h"

namespace p9_testing {

// Logs engine requests and moves a P9Field in a simplified way, so that a test can check both what
// was asked and what the field then holds. Calls come in through Entry to one shared instance;
// Handle stores the request, applies its effect and returns that effect's status or a forced one.
// The log, the forced statuses and the multi-tap state outlive a single test, so Reset has to run
// before a test that counts on a fresh start. One mutex guards them, and Key gives it up for the
// length of the timer callback.
struct Req {
  uint16_t type, value;
  int16_t value2;
  uint32_t word4;
  bool operator==(const Req&) const = default;
};

class StandIn {
 public:
  static StandIn& Get() {
    static StandIn s;
    return s;
  }
  static uint16_t Entry(P9Field* f, P9Request* r) { return Get().Handle(f, r); }

  // Fields are not touched here: text typed before stays in the test's own P9Field.
  void Reset() {
    std::lock_guard<std::mutex> lock(mu_);
    requests_.clear();
    forced_.clear();
    multitap_ = false;
    waiting_key_ = 0;
    candidates = 0;
    option = 0;
  }
  std::vector<Req> Requests() {
    std::lock_guard<std::mutex> lock(mu_);
    return requests_;
  }
  void ClearRequests() {
    std::lock_guard<std::mutex> lock(mu_);
    requests_.clear();
  }
  // The status holds for later requests of this type until Reset. It replaces only the return
  // value; the field still moves.
  void Force(uint16_t type, uint16_t status) {
    std::lock_guard<std::mutex> lock(mu_);
    forced_[type] = status;
  }
  uint32_t candidates = 0;  // further candidates down offers
  uint32_t option = 0;      // the option word the init sets

 private:
  static void Insert(P9Field* f, uint16_t c) {
    if (f->length >= f->capacity) return;
    // Copies from the end down so that no character is overwritten before it has moved. With "ac"
    // and the cursor at 1, inserting 'b' moves 'c' to index 2, then gives "abc" with the cursor at
    // 2.
    for (uint32_t i = f->length; i > f->cursor; --i) f->text[i] = f->text[i - 1];
    f->text[f->cursor++] = c;
    f->length++;
  }
  uint16_t Key(P9Field* f, uint16_t k) {
    if (k >= 1 && k <= 10) {
      const uint16_t letter = static_cast<uint16_t>('a' + k - 1);
      if (multitap_) {
        // Key 2 inserts 'b'; pressed again while it waits, it turns that letter into 'c' and the
        // length stays the same.
        if (waiting_key_ == k && f->cursor > 0) {
          f->text[f->cursor - 1] = static_cast<uint16_t>(f->text[f->cursor - 1] + 1);
        } else {
          if (f->length >= f->capacity) return 1;
          Insert(f, letter);
          f->word_length = 1;
        }
        waiting_key_ = k;
        P9Request timer{};
        timer.type = kP9CbTimer;
        timer.value = 1;
        timer.value2 = static_cast<int16_t>(k);
        // The callback may send a request back through Entry, which would deadlock on this
        // non-recursive mutex. It is taken again before returning because the lock_guard in Handle
        // releases it.
        mu_.unlock();
        f->request_callback(f, &timer);
        mu_.lock();
        return 0;
      }
      if (f->length >= f->capacity) return 1;
      Insert(f, letter);
      f->word_length++;
      f->candidate_state = 1;
      f->candidate_index = 0;
      return 0;
    }
    switch (k) {
      case kP9KeyClear:
        if (f->cursor == 0 || f->length == 0) return 1;
        for (uint32_t i = f->cursor - 1; i + 1 < f->length; ++i) f->text[i] = f->text[i + 1];
        f->cursor--;
        f->length--;
        if (f->word_length > 0) f->word_length--;
        if (f->word_length == 0) f->candidate_state = 0;
        return 0;
      case kP9KeyDown:
        // With candidates at 2, down works at index 0 and 1 and is refused at 2, leaving the index
        // there.
        if (f->candidate_index >= candidates) return kP9StatusNoWord;
        f->candidate_index++;
        return 0;
      case kP9KeyUp:
        if (f->candidate_index > 0) f->candidate_index--;
        return 0;
      case kP9KeyLeft:
        if (f->cursor == 0) return 1;
        f->cursor--;
        f->word_length = 0;
        return 0;
      case kP9KeyRight:
        if (f->cursor >= f->length) return 1;
        f->cursor++;
        f->word_length = 0;
        return 0;
      default: return 0;
    }
  }
  uint16_t Handle(P9Field* f, P9Request* r) {
    std::lock_guard<std::mutex> lock(mu_);
    requests_.push_back({r->type, r->value, r->value2, P9RequestWord4(*r)});
    const auto forced = forced_.find(r->type);
    // The request is already logged, and this answer wins over a forced status.
    if (f == nullptr) return kP9StatusMissing;
    uint16_t status = 0;
    switch (r->type) {
      case kP9ReqInit:
        f->work[kP9WorkMarkOffset] = 0x28;
        f->work[kP9WorkMarkOffset + 1] = 0x14;
        f->option = option;
        multitap_ = false;
        waiting_key_ = 0;
        break;
      case kP9ReqKey: status = Key(f, r->value); break;
      case kP9ReqInsertChar:
        if (f->length >= f->capacity) {
          status = 1;
        } else {
          Insert(f, r->value);
          f->word_length = 0;
        }
        break;
      case kP9ReqCommand:
        switch (r->value) {
          case kP9CmdMultitapOn: multitap_ = true; break;
          case kP9CmdPredictiveOn:
          case kP9CmdDigitsOn:
          case kP9CmdSymbolOn:
          case kP9CmdPhoneOn: multitap_ = false; break;
          case kP9CmdShiftOnce: f->flags |= kP9FlagShiftOnce; break;
          case kP9CmdShiftClear: f->flags &= ~(kP9FlagShiftOnce | kP9FlagShiftLock); break;
          case kP9CmdShiftLock: f->flags |= kP9FlagShiftLock; break;
          case kP9CmdCursorPrepare: f->word_length = 0; break;
          default: break;
        }
        break;
      case kP9ReqMultitapTimeout:
        // With no key waiting, the same key pressed next inserts a new letter instead of stepping
        // the last one.
        waiting_key_ = 0;
        f->word_length = 0;
        break;
      // A position past the end lands on the end: 9 in a text of length 3 gives 3.
      case kP9ReqPlaceCursor: f->cursor = P9RequestWord4(*r) <= f->length ? P9RequestWord4(*r) : f->length; break;
      default: break;
    }
    return forced != forced_.end() ? forced->second : status;
  }

  std::mutex mu_;
  std::vector<Req> requests_;
  std::map<uint16_t, uint16_t> forced_;
  bool multitap_ = false;
  // 0 means that no key waits, which cannot clash with a letter key because those start at 1.
  uint16_t waiting_key_ = 0;
};

}  // namespace p9_testing

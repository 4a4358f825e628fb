// Fake MMI modules for the interpreter tests: every column with entries
// gets entries that record each bs, rp, ip, if and task call and answer by
// the test's script: a reply table per column, the condition answers per
// operation, and the reply that a bs of an operation queues as the next
// event. Events reach the interpreter through Deliver* (the current-event
// record is filled by the MMI's event intake, as the dispatcher has it).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "handset_app/MMI/look/srce/interpreter/lk2sub.h"
#include "handset_app/MMI/look/srce/lk5msg.h"
#include "handset_app/MMI/look/srce/lk8_mcc_module.h"
#include "handset_app/MMI/look/srce/interpreter/lk_common.h"
#include "handset_app/MMI/look/srce/core/lk_look.h"
#include "handset_app/ids/message_ids.h"

namespace looktest {

struct ModuleCall {
  char entry;       // 'b' bs, 'r' rp, 'i' ip, 'f' if, 't' task
  uint8_t column;
  uint16_t operation;
  uint16_t event_id;  // rp, ip, if: the message id of the event (0 for a timer)
  uint8_t type_bit;   // rp: the class bit it was given

  bool operator==(const ModuleCall&) const = default;
};

inline std::string Describe(const ModuleCall& c) {
  return std::string(1, c.entry) + " col " + std::to_string(c.column) + " op " + std::to_string(c.operation) +
         " ev " + std::to_string(c.event_id);
}

class FakeModules {
 public:
  FakeModules() {
    Self() = this;
    Bind(std::make_integer_sequence<uint8_t, kMmiModuleColumns>{});
  }
  ~FakeModules() {
    ReleaseBlock();
    p_mes.message = nullptr;
    lk5_ClearStore();
    lk_ResetMmiModuleTable();
    Self() = nullptr;
  }
  FakeModules(const FakeModules&) = delete;
  FakeModules& operator=(const FakeModules&) = delete;

  // The column's reply table (operation n = entry n); the table is empty
  // until set.
  void SetReplies(uint8_t column, std::vector<MmiReplyPair> pairs) {
    replies_[column] = std::move(pairs);
    lk_BindMmiModule(column, Entries(column));
  }
  // The answers of if (column, operation), used in turn; the last repeats.
  void SetCondition(uint8_t column, uint16_t operation, std::vector<uint8_t> answers) {
    conditions_[{column, operation}] = std::deque<uint8_t>(answers.begin(), answers.end());
  }
  // A bs of (column, operation) queues this message id as a reply.
  void ReplyTo(uint8_t column, uint16_t operation, uint16_t reply_id) { bs_replies_[{column, operation}] = reply_id; }

  const std::vector<ModuleCall>& calls() const { return calls_; }
  std::vector<ModuleCall> Calls(char entry) const {
    std::vector<ModuleCall> out;
    for (const ModuleCall& c : calls_) {
      if (c.entry == entry) out.push_back(c);
    }
    return out;
  }
  // The operations of the task calls, in order (the tests' block markers).
  std::vector<uint16_t> Tasks() const {
    std::vector<uint16_t> out;
    for (const ModuleCall& c : calls_) {
      if (c.entry == 't') out.push_back(c.operation);
    }
    return out;
  }
  void ClearCalls() { calls_.clear(); }
  bool HasQueuedReply() const { return !outbox_.empty(); }

  // Delivers the oldest queued reply; returns the interpreter's result.
  uint8_t DeliverQueuedReply() {
    const uint16_t id = outbox_.front();
    outbox_.pop_front();
    return DeliverMessage(id);
  }

  // A message event (sender pid 0 unless given), taken into the
  // current-event record by the MMI's event intake; runs the interpreter.
  static uint8_t DeliverMessage(uint16_t id, uint8_t sender_pid = 0) {
    SetMessage(id, sender_pid);
    return Run();
  }
  // The current event becomes a message in a kernel block of its own (the
  // event store holds a reference on it); the previous event's block is
  // given back.
  static void SetMessage(uint16_t id, uint8_t sender_pid = 0, const uint8_t (&params)[4] = {0, 0, 0, 0}) {
    ReleaseBlock();
    auto* block = static_cast<RtkMessage*>(RtkGetMemory(sizeof(RtkMessage) + 8));
    block->tx = sender_pid;
    block->rx = 27;
    block->op = id;
    uint8_t* p = RtkParams(block);
    for (int i = 0; i < 8; ++i) p[i] = i < 4 ? 0 : params[i - 4];
    Block() = block;
    RtkReceived r{};
    r.message = block;
    r.kind = kRtkReceivedMessage;
    lk2_30SaveMessage(&p_mes, &r);
  }
  // APPI_EDP_KEY_INFO_IND with its key bytes (code, press kind, character
  // at offsets 12, 13 and 14).
  static uint8_t DeliverKey(uint8_t code, uint8_t character = 0, uint8_t press_kind = 0) {
    SetMessage(APPI_EDP_KEY_INFO_IND, 29, {code, press_kind, character, 0});
    return Run();
  }
  // A timer expiry: only the timer id, the kind and the block change.
  static uint8_t DeliverTimer(uint32_t timer_id) {
    ReleaseBlock();
    RtkReceived r{};
    r.word = timer_id;
    r.kind = kRtkReceivedTimer;
    lk2_30SaveMessage(&p_mes, &r);
    return Run();
  }

 private:
  static uint8_t Run() { return lk_RunInterpreter(); }
  static RtkMessage*& Block() {
    static RtkMessage* block = nullptr;
    return block;
  }
  static void ReleaseBlock() {
    if (Block() != nullptr) RtkReleaseMemory(Block());
    Block() = nullptr;
  }
  static FakeModules*& Self() {
    static FakeModules* self = nullptr;
    return self;
  }
  static uint16_t EventId(const RtkMessage* m) { return m != nullptr ? m->op : 0; }

  template <uint8_t kColumn>
  static void Bs(const MccRecord* r) {
    FakeModules* f = Self();
    f->calls_.push_back({'b', kColumn, r->v_attrib2, 0, 0});
    auto it = f->bs_replies_.find({kColumn, r->v_attrib2});
    if (it != f->bs_replies_.end()) f->outbox_.push_back(it->second);
  }
  template <uint8_t kColumn>
  static void Rp(RtkMessage* m, uint8_t type_bit, const MccRecord* r) {
    Self()->calls_.push_back({'r', kColumn, r->v_attrib2, EventId(m), type_bit});
  }
  template <uint8_t kColumn>
  static void Ip(RtkMessage* m, const MccRecord* r) {
    Self()->calls_.push_back({'i', kColumn, r->v_attrib2, EventId(m), 0});
  }
  template <uint8_t kColumn>
  static uint8_t If(RtkMessage* m, const MccRecord* r) {
    FakeModules* f = Self();
    f->calls_.push_back({'f', kColumn, r->v_attrib2, EventId(m), 0});
    auto it = f->conditions_.find({kColumn, r->v_attrib2});
    if (it == f->conditions_.end() || it->second.empty()) return 0;
    const uint8_t answer = it->second.front();
    if (it->second.size() > 1) it->second.pop_front();
    return answer;
  }
  template <uint8_t kColumn>
  static void Task(const MccRecord* r) {
    Self()->calls_.push_back({'t', kColumn, r->v_attrib2, 0, 0});
  }

  template <uint8_t kColumn>
  static MmiModuleEntry EntriesOf() {
    FakeModules* f = Self();
    const std::vector<MmiReplyPair>& pairs = f->replies_[kColumn];
    return MmiModuleEntry{Bs<kColumn>, Rp<kColumn>, Ip<kColumn>, If<kColumn>, Task<kColumn>,
                          MmiReplyTable{pairs.data(), static_cast<uint16_t>(pairs.size())}, nullptr};
  }
  template <uint8_t... kColumns>
  void Bind(std::integer_sequence<uint8_t, kColumns...>) {
    (lk_BindMmiModule(kColumns, EntriesOf<kColumns>()), ...);
  }
  template <uint8_t... kColumns>
  static MmiModuleEntry EntriesFor(uint8_t column, std::integer_sequence<uint8_t, kColumns...>) {
    MmiModuleEntry e{};
    ((column == kColumns ? (e = EntriesOf<kColumns>(), 0) : 0), ...);
    return e;
  }
  static MmiModuleEntry Entries(uint8_t column) {
    return EntriesFor(column, std::make_integer_sequence<uint8_t, kMmiModuleColumns>{});
  }

  std::vector<ModuleCall> calls_;
  std::map<uint8_t, std::vector<MmiReplyPair>> replies_;
  std::map<std::pair<uint8_t, uint16_t>, std::deque<uint8_t>> conditions_;
  std::map<std::pair<uint8_t, uint16_t>, uint16_t> bs_replies_;
  std::deque<uint16_t> outbox_;
};

}  // namespace looktest

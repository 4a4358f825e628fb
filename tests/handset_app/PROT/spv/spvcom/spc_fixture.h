// SPC on a small kernel with a board on the virtual clock: the processes
// it talks to (ACC, MMI, SIPRX, SAP, HAU, ENV, STK) are one recorder, the
// SIM side and the network side are fakes installed through SPC's links.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "handset_app/PROT/spv/spvcom/spc.h"
#include "handset_app/rapgen/rapgen.h"
#include "handset_app/rtk/rtk_internal.h"
#include "handset_app/rtk/rtk_timer.h"
#include "platform/board/board.h"
#include "platform/board/clock.h"
#include "platform/devices/board_abi.h"
#include "platform/devices/board_devices.h"
#include "tests/support/defence_recorder.h"
#include "tests/support/kernel_tables.h"
#include "tests/support/message_recorder.h"
#include "tests/support/side_process.h"
#include "tests/support/temp_root.h"

namespace spc_testing {

struct Got {
  RtkMessageId op;
  uint8_t from;
  uint8_t to;
  std::vector<uint8_t> bytes;
};

// A SIM and a network side the test sets up.
struct Fakes {
  std::atomic<uint8_t> access[3]{};        // ACMmax, ACM, ECC read status
  std::atomic<uint8_t> update_access[2]{};  // ACMmax, ACM
  std::atomic<uint8_t> increase_access{0};
  std::mutex mu;
  std::vector<std::pair<uint8_t, uint8_t>> reads;  // {code, record or 0xFF}
  std::vector<std::vector<uint8_t>> updates;       // {code, data...}
  std::vector<std::vector<uint8_t>> requests;      // {kind, ti, v1, v2}
};
Fakes& F();
const SpcLinks& FakeLinks();

// A cpcall message: parameters {number, length, bytes} from byte 8.
std::vector<uint8_t> CpcallParams(const std::vector<std::pair<uint8_t, std::vector<uint8_t>>>& params);

class SpcTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Sends `size` bytes from `from` to SPC with the bytes set at their offsets.
  static void Send(uint8_t from, RtkMessageId id, uint16_t size, const std::vector<std::pair<size_t, uint8_t>>& set = {});
  static void SendBytes(uint8_t from, RtkMessageId id, uint16_t size, size_t at, const std::vector<uint8_t>& bytes);
  static void SendText(uint8_t from, RtkMessageId id, uint16_t size, size_t at, const std::string& text,
                       const std::vector<std::pair<size_t, uint8_t>>& set = {});
  static void SendCpcall(RtkMessageId id, const std::vector<std::pair<uint8_t, std::vector<uint8_t>>>& params);
  // Every message handled before now has been handled: a request every
  // state answers at once goes through SPC's queue.
  static void Settle();
  static bool WaitState(const RtkTransition* state);
  static const RtkTransition* State();
  static std::vector<Got> Received(RtkMessageId op, uint8_t to = 0xFF);
  static size_t Count(RtkMessageId op, uint8_t to = 0xFF);
  static Got WaitFor(RtkMessageId op, uint8_t to = 0xFF, size_t nth = 1);
  static void Clear();
  // The AoC start-up with the SIM side not readable: to s_spc_Ready.
  static void StartReady();

  std::unique_ptr<handset_testing::TempRoot> root_;
  handset_testing::DefenceRecorder defences_;
  bool started_ = false;
  RtkTaskDefinition tasks_[10];
  RtkProcessIndex index_[kRtkLiveProcessCount] = {};
};

}  // namespace spc_testing

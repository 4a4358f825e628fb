// A small kernel for the access supervisor: ACC in its task 7, and in one
// peer task the processes it talks to as scripted stand-ins: SAP answering
// from a scripted card, SPE checking its codes, the supervisor modules
// answering their initialisation requests, and the MMI recording.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "handset_app/PROT/spv/acc/acc.h"
#include "handset_app/PROT/spv/acc/acc_internal.h"
#include "handset_app/PROT/spv/acc/acc_sim.h"
#include "handset_app/PROT/spv/access/sap_files.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/hfd/ram_image.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/rtk/rtk_internal.h"
#include "handset_app/rtk/rtk_timer.h"
#include "platform/board/board.h"
#include "platform/board/clock.h"
#include "platform/devices/board_devices.h"
#include "tests/support/defence_recorder.h"
#include "tests/support/temp_root.h"
#include "tests/support/kernel_tables.h"
#include "tests/support/message_recorder.h"
#include "tests/support/side_process.h"

namespace acc_testing {

constexpr uint8_t kAccTask = 7;
constexpr uint8_t kPeerTask = 9;

// The scripted card.
struct Card {
  const char* name;
  uint8_t real;          // a physical card answered
  uint8_t chv1;          // PIN status of CHV1: 2 enabled, 3 disabled
  const char* pin;       // CHV1 when enabled
  const char* puk;
  uint8_t phase;
  uint8_t imsi[9];       // EF IMSI: length byte, then the digit bytes
};

struct Got {
  uint8_t to;
  uint8_t from;
  RtkMessageId op;
  std::vector<uint8_t> bytes;
  uint8_t at(size_t n) const { return n < bytes.size() ? bytes[n] : 0; }
};

struct World {
  Card card{};
  int pin_tries = 3;
  bool chv1_blocked = false;
  bool chv1_verified = false;
};
World& W();

void Start(const Card& card);
void Stop();
// Sends a message built from bytes (from offset 8) to pid, from `from`.
void Post(uint8_t from, uint8_t to, RtkMessageId id, std::vector<uint8_t> bytes);
// The code typed by the user, to the security process.
void TypePin(RtkMessageId id, const std::string& code, const std::string& new_code = "");
bool WaitState(const RtkTransition* state);
// Waits until a message with this id reached `to`.
bool WaitFor(uint8_t to, RtkMessageId id, size_t count = 1);
std::vector<Got> Received();
std::vector<Got> ReceivedBy(uint8_t to);
// The initialisation tasks requested, in order (by task number).
std::vector<int> TaskOrder();
void ClearReceived();

}  // namespace acc_testing

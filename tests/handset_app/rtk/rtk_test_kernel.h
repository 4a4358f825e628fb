// A small kernel for the tests: five tasks, seven processes, a recorder of
// deliveries and a latch that holds a task in a handler.
//
//   task 0 "TstStart"          start task: records what it found, ends
//   task 1 "TstTask1"          pid 0 P0 (state machine: forwards to pid 4),
//                              pid 1 F1 (function)
//   task 2 "TstTask2LongName"  pid 2 P2 (state machine with save, continue
//                              and default rows), pid 4 F4 (function, event
//                              group 1), pid 3 P3 (state machine, no
//                              instance at start), pid 5 F5 (group 3)
//   task 3 (no thread)         pid 6 (no record)
//   task 4 "TstOwnLoop"        pid 7 (no record): its own RtkReceiveOne loop
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "handset_app/rtk/rtk_internal.h"
#include "tests/support/temp_root.h"

namespace rtktest {

// Message ids of the test processes.
enum : RtkMessageId {
  kIdA = 0x0401,
  kIdB = 0x0402,
  kIdC = 0x0403,
  kIdX = 0x0409,
  kIdY = 0x040A,
  kIdGo = 0x0410,      // P2: S0 -> S1
  kIdBack = 0x0411,    // P2: S1/S2 -> S0
  kIdToSaveAll = 0x0412,  // P2: S0 -> S2 (saves everything)
  kIdFromHandler = 0x0413,  // P2: next state = handler result (param 0 null, 1 current, 2 S1)
  kIdShared = 0x0414,  // P2: in the shared list behind S0's continue row
  kIdBlock = 0x0420,   // P2: holds task 2 on the latch
  kIdForward = 0x0430, // P0: sends kIdForward + 1 to F4
};

constexpr uint8_t kPidP0 = 0, kPidF1 = 1, kPidP2 = 2, kPidP3 = 3, kPidF4 = 4, kPidF5 = 5;
constexpr uint8_t kPidNoRecord = 6, kPidOwnLoop = 7;

// One delivery as a handler saw it.
struct Seen {
  uint8_t pid = 0;
  uint8_t instance = 0;
  uint8_t task = 0;
  uint8_t kind = 0;
  RtkMessageId id = 0;
  RtkProcessAddress tx = 0, rx = 0;
  RtkProcessAddress current = 0;   // RtkGetCurrentAddress in the handler
  uint16_t bits = 0;
  uint16_t mask = 0;
  RtkTimerId timer = 0;
  const RtkTransition* state = nullptr;
};

class Recorder {
 public:
  void Add(const Seen& s);
  // Waits (bounded) until n deliveries were recorded; false on time-out.
  bool WaitFor(size_t n);
  std::vector<Seen> All();
  std::vector<RtkMessageId> Ids();
  void Clear();

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Seen> seen_;
};

class Latch {
 public:
  void Hold();     // the next kIdBlock waits in its handler
  void Release();  // lets it go
  bool WaitEntered();  // bounded wait until a handler waits on it
  void Wait();     // called by the handler

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool held_ = false;
  bool entered_ = false;
};

Recorder& Rec();
Latch& TheLatch();

// States of P2 and P3.
extern const RtkTransition s_p2_S0[];
extern const RtkTransition s_p2_S1[];
extern const RtkTransition s_p2_S2[];
extern const RtkTransition s_p3_S0[];

// Errors reported to the tables' callback.
struct ReportedError {
  uint8_t severity;
  uint32_t code;
};
std::vector<ReportedError> Errors();
// Runs (when set) in the tables' error callback, on the reporting thread.
void SetErrorProbe(void (*probe)());
// True when another thread takes and gives back kernel mutex 1 within the
// bound (false: the caller's thread holds it).
bool KernelMutexFreeForOthers();
// Timer ids acknowledged.
std::vector<RtkTimerId> Acks();

struct StartFacts {
  bool ran = false;
  bool all_waiting = false;
  bool bodies_done = false;
  uint8_t task = 0;
};
// Waits (bounded) for the start task and returns what it found.
StartFacts WaitForStartTask();

// The kernel with the test tables, in a fresh root folder.
class KernelTest : public ::testing::Test {
 public:
  // Sends a 12-byte message with one parameter word, from address 30.
  static int Send(uint8_t pid, RtkMessageId id, uint32_t param = 0, uint8_t instance = 0,
                  bool priority = false);
  // Holds task 2 in a handler, so that what is sent next waits in its
  // queue; TheLatch().Release() lets it go.
  static void HoldTask2();

 protected:
  void SetUp() override;
  void TearDown() override;

  std::unique_ptr<handset_testing::TempRoot> temp_root_;
  std::string root_;
};

}  // namespace rtktest

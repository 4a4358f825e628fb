// A stand-in for the kernel calls the utilities make (linked into the test
// program only): blocks from the heap with their hidden header, sends
// recorded instead of posted, and settable instance and state answers.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "handset_app/rtk/rtk.h"

struct FakeSend {
  RtkProcessAddress sender;
  RtkProcessAddress receiver;
  RtkMessageId id;
  std::vector<uint8_t> bytes;  // the whole user part, as sent
};

struct FakeKernel {
  std::vector<FakeSend> sends;
  std::map<uint8_t, uint8_t> current_instance;          // pid -> instance
  std::map<uint8_t, const RtkTransition*> active_state;  // pid -> state
  int create_result = RtkOk;
  std::vector<uint8_t> created;                          // pids
  int live_blocks = 0;
  bool out_of_memory = false;
};

FakeKernel& Kernel();
void ResetKernel();

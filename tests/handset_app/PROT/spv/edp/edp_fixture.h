// A small kernel for the editor process: EDP on task 10, and recorders for
// the MMI, the keypad handler, SPE and SPS on another task. Send waits until
// EDP has handled the message and returns what it sent meanwhile.
#pragma once

#include <chrono>
#include <cstring>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "handset_app/appmodules/mmi_module_data.h"
#include "handset_app/PROT/spv/edp/edp.h"
#include "handset_app/layouts/edp_layouts.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk_timer.h"
#include "platform/board/clock.h"
#include "tests/handset_app/hw/hw_test_util.h"
#include "tests/support/kernel_tables.h"
#include "tests/support/message_recorder.h"
#include "tests/support/side_process.h"

namespace edp_testing {

inline constexpr uint16_t kSentinel = 0x3A90;  // no row: comes back to the MMI unchanged

struct Got {
  uint8_t to;
  uint16_t id;
  std::vector<uint8_t> bytes;
  const EdpEchoInd& echo() const { return *reinterpret_cast<const EdpEchoInd*>(bytes.data()); }
  const EdpKeyInd& key() const { return *reinterpret_cast<const EdpKeyInd*>(bytes.data()); }
  std::string text() const { return std::string(echo().text); }
};

struct Key {
  uint8_t type, press, digit;
};
constexpr Key D(uint8_t v) { return {3, 0, v}; }
constexpr Key Long(uint8_t v) { return {3, 1, v}; }
constexpr Key kStar{11, 0, 0};
constexpr Key kHash{12, 0, 0};
constexpr Key kClear{2, 0, 0};
constexpr Key kClearAll{1, 0, 0};
constexpr Key kLeft{6, 0, 0};
constexpr Key kRight{7, 0, 0};

class EdpEditorTest : public hw_testing::HwFixture {
 protected:
  void SetUp() override {
    HwFixture::SetUp();
    if (HasFatalFailure()) return;
    handset_testing::MessageRecorder::Get().Clear();
    RtkInitWithTables(handset_testing::KernelTables(kTasks, kProcesses).Program());
    edp0_0Init();
    gv_sec_PasswordCheck = SecPasswordCheck{};
  }
  void TearDown() override {
    RtkStop();
    RtkCloseTimerDevice();
    HwFixture::TearDown();
  }

  // Sends and waits until EDP has handled it: everything it sent since is returned.
  std::vector<Got> Send(uint8_t from, uint16_t id, const std::vector<uint8_t>& params, size_t offset = 8) {
    const size_t size = offset + params.size();
    auto* m = static_cast<RtkMessage*>(RtkGetMemory(static_cast<uint16_t>(size < 12 ? 12 : size)));
    std::memset(RtkParams(m), 0, m->length - sizeof(RtkMessage));
    if (!params.empty()) std::memcpy(reinterpret_cast<uint8_t*>(m) + offset, params.data(), params.size());
    Rtk05_2SendMsgToProcess(RtkAddress(0, from), RtkAddress(0, PID_EDP), id, m);
    return Barrier();
  }
  std::vector<Got> Barrier() {
    auto* s = static_cast<RtkMessage*>(RtkGetMemory(16));
    Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMI), RtkAddress(0, PID_EDP), kSentinel, s);
    const auto all = handset_testing::MessageRecorder::Get().WaitUntil(
        [this](const auto& got) {
          for (size_t i = taken_; i < got.size(); ++i)
            if (got[i].op == kSentinel) return true;
          return false;
        },
        std::chrono::seconds(5));
    std::vector<Got> out;
    for (; taken_ < all.size(); ++taken_) {
      if (all[taken_].op == kSentinel) {
        ++taken_;
        break;
      }
      out.push_back({all[taken_].pid, all[taken_].op, all[taken_].bytes});
    }
    return out;
  }
  std::vector<Got> Open(uint8_t kind, uint16_t capacity, const char* text = "", uint8_t mode = 0,
                        uint16_t minimum = 0xFFFF, uint8_t password_class = 0) {
    std::vector<uint8_t> p(12 + std::strlen(text) + 1, 0);
    p[0] = kind, p[1] = mode;
    std::memcpy(&p[2], &capacity, 2);
    std::memcpy(&p[4], &minimum, 2);
    p[6] = 6, p[7] = 7;
    p[10] = password_class;
    p[11] = 1;
    std::memcpy(&p[12], text, std::strlen(text));
    return Send(PID_MMI, APPI_EDP_INIT_EDITOR_REQ, p, 12);
  }
  std::vector<Got> Press(Key k) { return Send(PID_HKBD, MOBI_HKBD_KEY_INFO_IND, {k.type, k.press, k.digit}); }
  std::vector<Got> Type(std::initializer_list<Key> keys) {
    std::vector<Got> all;
    for (Key k : keys) {
      auto got = Press(k);
      all.insert(all.end(), got.begin(), got.end());
    }
    return all;
  }
  static const Got* Last(const std::vector<Got>& got, uint16_t id) {
    for (auto it = got.rbegin(); it != got.rend(); ++it) {
      if (it->id == id) return &*it;
    }
    return nullptr;
  }

 private:
  static void* Task10(void*) {
    RtkTaskLoop(&kDescriptors[0]);
    return nullptr;
  }
  static inline RtkFsmControl fsm_{};
  static inline const RtkProcessRecord kEdp[] = {{&fsm_, nullptr, s_edp_State, kRtkStateMachine, PID_EDP}};
  using Peers = handset_testing::RecordingTask<2, PID_MMI, PID_HKBD, PID_SPE, PID_SPS>;
  static inline const RtkTaskDescriptor kDescriptors[] = {{kEdp, 10, 10, 1}};
  static inline const RtkProcessIndex kProcesses[] = {
      {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, Peers::Of(PID_HKBD), {}, {}, {}, {}, {}, Peers::Of(PID_SPE),
      {}, {}, {}, Peers::Of(PID_SPS), {}, {}, {}, {}, {}, {}, Peers::Of(PID_MMI), {}, {&kDescriptors[0], 0},
  };
  static inline const RtkTaskDefinition kTasks[] = {
      {"Task0", 1, 4096, nullptr, 0xFD, 0xFF}, {"T1", 1, 4096, nullptr, 0xFF, 0xFF},
      Peers::Definition("Peers", 60),          {"T3", 1, 4096, nullptr, 0xFF, 0xFF},
      {"T4", 1, 4096, nullptr, 0xFF, 0xFF},    {"T5", 1, 4096, nullptr, 0xFF, 0xFF},
      {"T6", 1, 4096, nullptr, 0xFF, 0xFF},    {"T7", 1, 4096, nullptr, 0xFF, 0xFF},
      {"T8", 1, 4096, nullptr, 0xFF, 0xFF},    {"T9", 1, 4096, nullptr, 0xFF, 0xFF},
      {"Edp", 55, 65536, Task10, 0xFF, 0xFF},
  };
  size_t taken_ = 0;  // the records the barriers returned
};

}  // namespace edp_testing

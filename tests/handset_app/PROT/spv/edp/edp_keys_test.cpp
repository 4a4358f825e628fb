// EDP's key conversions as a table, and the forwarding of the keypad
// handler's key events to the MMI while no editor is open, on a small kernel.
#include <chrono>
#include <cstring>
#include <vector>

#include "handset_app/PROT/spv/edp/edp.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk_timer.h"
#include "tests/handset_app/hw/hw_test_util.h"
#include "tests/support/kernel_tables.h"
#include "tests/support/message_recorder.h"
#include "tests/support/side_process.h"

namespace {

TEST(EdpKeys, KeyInfoConversions) {
  struct Case {
    uint8_t type, press, digit;
    uint8_t want[4];
  };
  const Case cases[] = {
      {3, 0, 5, {3, 0, 5, 1}},     // a digit goes as it is
      {3, 1, 10, {3, 1, 10, 1}},   // long press of 0
      {11, 0, 0, {3, 0, 11, 1}},   // star: digit key 11
      {12, 1, 0, {3, 1, 12, 1}},   // hash: digit key 12
      {18, 0, 0, {18, 0, 0, 1}},   // type 18 without an edit screen
      {8, 0, 0, {8, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    uint8_t out[4];
    edp_KeyInfoForMmi(c.type, c.press, c.digit, out);
    EXPECT_EQ(std::memcmp(out, c.want, 4), 0) << int(c.type);
  }
  EdpMmiHooks hooks;
  hooks.edit_screen = []() -> uint8_t { return 1; };
  edp_SetMmiHooks(hooks);
  uint8_t out[4];
  edp_KeyInfoForMmi(18, 0, 0, out);
  EXPECT_EQ(out[0], kEdpKeyType18Edit);
  edp_SetMmiHooks(EdpMmiHooks{});
  uint8_t key[2];
  edp_KeyForMmi(12, 0, key);
  EXPECT_EQ(key[0], 3);
  EXPECT_EQ(key[1], 12);
  edp_KeyForMmi(4, 2, key);
  EXPECT_EQ(key[0], 4);
  EXPECT_EQ(key[1], 2);
}

struct Got {
  uint16_t id;
  std::vector<uint8_t> bytes;
};

class EdpKernelTest : public hw_testing::HwFixture {
 protected:
  void SetUp() override {
    HwFixture::SetUp();
    if (HasFatalFailure()) return;
    handset_testing::MessageRecorder::Get().Clear();
    RtkInitWithTables(handset_testing::KernelTables(kTasks, kProcesses).Program());
    edp0_0Init();
  }
  void TearDown() override {
    RtkStop();
    RtkCloseTimerDevice();
    HwFixture::TearDown();
  }
  static void FromHkbd(uint16_t id, std::vector<uint8_t> params) {
    auto* m = static_cast<RtkMessage*>(RtkGetMemory(static_cast<uint16_t>(sizeof(RtkMessage) + params.size())));
    std::memcpy(RtkParams(m), params.data(), params.size());
    Rtk05_2SendMsgToProcess(RtkAddress(0, PID_HKBD), RtkAddress(0, PID_EDP), id, m);
  }
  std::vector<Got> Wait(size_t n) {
    std::vector<Got> got;
    for (const auto& m : handset_testing::MessageRecorder::Get().WaitUntil(
             [n](const auto& all) { return all.size() >= n; }, std::chrono::seconds(5)))
      got.push_back({m.op, m.bytes});
    return got;
  }

 private:
  static void* Task10(void*) {
    RtkTaskLoop(&kDescriptors[0]);
    return nullptr;
  }
  static inline RtkFsmControl fsm_{};
  static inline const RtkProcessRecord kEdp[] = {{&fsm_, nullptr, s_edp_State, kRtkStateMachine, PID_EDP}};
  using Mmi = handset_testing::RecordingTask<2, PID_MMI>;
  static inline const RtkTaskDescriptor kDescriptors[] = {{kEdp, 10, 10, 1}};
  static inline const RtkProcessIndex kProcesses[] = {
      {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
      Mmi::Of(PID_MMI), {}, {&kDescriptors[0], 0},
  };
  static inline const RtkTaskDefinition kTasks[] = {
      {"Task0", 1, 4096, nullptr, 0xFD, 0xFF}, {"T1", 1, 4096, nullptr, 0xFF, 0xFF},
      Mmi::Definition("Mmi", 60),              {"T3", 1, 4096, nullptr, 0xFF, 0xFF},
      {"T4", 1, 4096, nullptr, 0xFF, 0xFF},    {"T5", 1, 4096, nullptr, 0xFF, 0xFF},
      {"T6", 1, 4096, nullptr, 0xFF, 0xFF},    {"T7", 1, 4096, nullptr, 0xFF, 0xFF},
      {"T8", 1, 4096, nullptr, 0xFF, 0xFF},    {"T9", 1, 4096, nullptr, 0xFF, 0xFF},
      {"Edp", 55, 65536, Task10, 0xFF, 0xFF},
  };
};

TEST_F(EdpKernelTest, KeyEventsReachTheMmiAsEditorKeyMessages) {
  FromHkbd(MOBI_HKBD_KEY_PRESSED_IND, {11, 0});
  FromHkbd(MOBI_HKBD_KEY_INFO_IND, {11, 0, 0});
  FromHkbd(MOBI_HKBD_KEY_RELEASED_IND, {11, 0});
  FromHkbd(MOBI_HKBD_KEY_INFO_IND, {3, 1});  // short: the digit byte reads 0
  const auto got = Wait(4);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].id, APPI_EDP_KEY_PRESSED_IND);
  EXPECT_EQ(got[1].id, APPI_EDP_KEY_INFO_IND);
  EXPECT_EQ(got[2].id, APPI_EDP_KEY_RELEASED_IND);
  for (const Got& g : got) ASSERT_EQ(g.bytes.size(), 16u);
  EXPECT_EQ(std::vector<uint8_t>(got[0].bytes.begin() + 12, got[0].bytes.end()), (std::vector<uint8_t>{3, 11, 0, 0}));
  EXPECT_EQ(std::vector<uint8_t>(got[1].bytes.begin() + 12, got[1].bytes.end()), (std::vector<uint8_t>{3, 0, 11, 1}));
  EXPECT_EQ(std::vector<uint8_t>(got[2].bytes.begin() + 12, got[2].bytes.end()), (std::vector<uint8_t>{3, 11, 0, 0}));
  EXPECT_EQ(std::vector<uint8_t>(got[3].bytes.begin() + 12, got[3].bytes.end()), (std::vector<uint8_t>{3, 1, 0, 1}));
  const auto* m = reinterpret_cast<const RtkMessage*>(got[1].bytes.data());
  EXPECT_EQ(RtkPidOf(m->tx), PID_EDP);
}

}  // namespace

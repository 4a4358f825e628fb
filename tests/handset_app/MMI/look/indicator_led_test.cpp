// The registration LED pattern that an indicator change sends to CYC when
// the registration state has changed since the last change.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "handset_app/appmodules/mmi_module_data.h"
#include "handset_app/MMI/look/srce/lk_indicator.h"
#include "handset_app/hw/cyc/cyc.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/rtk/rtk_internal.h"
#include "tests/support/kernel_tables.h"
#include "tests/support/message_recorder.h"
#include "tests/support/side_process.h"

namespace {

using Cyc = handset_testing::RecordingTask<1, PID_CYC>;

// The service LED requests CYC received.
std::vector<CycServiceLedReq> Leds(const std::vector<handset_testing::RecordedMessage>& got) {
  // The recorder keeps whatever CYC receives, so other operations are left out and the order of
  // the LED requests is kept.
  std::vector<CycServiceLedReq> leds;
  for (const auto& m : got)
    if (m.op == CYC_SERVICE_LED_REQ) leds.push_back(m.as<CycServiceLedReq>());
  return leds;
}

// The requests so far, once a marker request sent after them has come.
std::vector<CycServiceLedReq> Settle() {
  // The marker takes the same way as the real requests, from MMI to CYC, and is sent after them.
  // Once it has been recorded, earlier requests have arrived too, so an empty result means that
  // none was sent.
  auto* m = static_cast<CycServiceLedReq*>(RtkGetMemory(sizeof(CycServiceLedReq)));
  // The body is zeroed behind the header so that the marker carries no leftover memory.
  std::memset(reinterpret_cast<uint8_t*>(m) + sizeof(RtkMessage), 0, sizeof *m - sizeof(RtkMessage));
  m->colour = 0xEE;
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMI), RtkAddress(0, PID_CYC), CYC_SERVICE_LED_REQ, m);
  const auto led = Leds(handset_testing::MessageRecorder::Get().WaitUntil([](const auto& got) {
    const auto leds = Leds(got);
    return !leds.empty() && leds.back().colour == 0xEE;
  }));
  // Clearing here makes the next call report only what was sent after this one.
  handset_testing::MessageRecorder::Get().Clear();
  std::vector<CycServiceLedReq> out;
  for (const auto& r : led)
    if (r.colour != 0xEE) out.push_back(r);
  return out;
}

TEST(IndicatorLedTest, TheLedPatternFollowsEachRegistrationChangeOnce) {
  handset_testing::MessageRecorder::Get().Clear();
  RtkTaskDefinition tasks[2];
  tasks[0] = {"LedTst0", 1, 4096, nullptr, 0xFD, 0xFF};
  tasks[1] = Cyc::Definition("LedTstCyc");
  RtkProcessIndex index[kRtkLiveProcessCount] = {};
  Cyc::Place(index);
  RtkInitWithTables(handset_testing::KernelTables(tasks, index));
  lk_InitIndicatorTable();
  gv_set_ServiceLedMode = 3;

  // States 2 and 4 give colour 3, states 0 and 1 give colour 0. A repeated state sends nothing,
  // but going from 0 to 4 or from 4 to 1 does.
  struct Step {
    uint8_t registration;
    int sent;        // requests expected
    uint8_t colour;  // of the request
  } const steps[] = {{2, 1, 3}, {2, 0, 0}, {0, 1, 0}, {0, 0, 0}, {4, 1, 3}, {1, 1, 0}};
  for (const Step& s : steps) {
    gv_net_RegState = s.registration;
    // The same indicator is set to the same value in each step, so a request can only come from
    // the changed registration state.
    lk_ConvertIndicator(15, 1);
    const auto got = Settle();
    // This has to be fatal, because got[0] is read below.
    ASSERT_EQ(got.size(), static_cast<size_t>(s.sent)) << int(s.registration);
    if (s.sent == 0) continue;
    EXPECT_EQ(RtkPidOf(got[0].head.tx), PID_MMI);
    EXPECT_EQ(got[0].colour, s.colour);
    EXPECT_EQ(got[0].on_ms, kLkRegistrationLedOnMs);
    EXPECT_EQ(got[0].off_ms, kLkRegistrationLedOffMs);
  }
  // The globals outlive the test, so they are set back before the kernel stops.
  gv_net_RegState = 0;
  gv_set_ServiceLedMode = 1;
  RtkStop();
}

}  // namespace

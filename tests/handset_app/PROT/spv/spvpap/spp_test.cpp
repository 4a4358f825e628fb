// SPP's status word and its handlers: battery, field strength with the
// out-of-range tone, ciphering, accessories, services, switch-off, the
// initial state's held messages and the link monitor thread's updates.
#include "tests/handset_app/PROT/spv/spvpap/spp_fixture.h"

#include <atomic>
#include <thread>

namespace spp_testing {
namespace {

// The eight bytes of a status indication.
std::vector<uint8_t> IndBytes(const Got& g) { return {g.bytes.begin() + 12, g.bytes.begin() + 20}; }

class SppTest : public SppFixture {};

TEST_F(SppTest, ANormalStartTakesTheNotMeasuredWordAndAnswersInTheInitialState) {
  EXPECT_EQ(v_spp_BatFieldStatus.load(), kSppNotMeasured);
  g_link_quality = 40;
  SendBytes(PID_MMI, APPI_PAP_BAT_FIELD_STATUS_REQ, {});
  const auto got = Only(Recorder::Get().Wait(1), APPI_PAP_BAT_FIELD_STATUS_CNF);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].bytes.size(), kSppBatFieldCnfSize);
  EXPECT_EQ(got[0].at(8), 0);
  EXPECT_EQ(std::vector<uint8_t>(got[0].bytes.begin() + 12, got[0].bytes.end()),
            (std::vector<uint8_t>{255, 0, 0, 40}));
  EXPECT_TRUE(WaitState(s_spp_Initial));
}

TEST_F(SppTest, BatteryMessagesAlwaysReportTheWordAndClearThePowerKeyFlag) {
  ToIdle();
  struct Case {
    std::vector<uint8_t> battery;  // level, charge, low, spare, full, power key
    std::vector<uint8_t> ind;      // level, charge, low, field, ciphering, spare, full, power key
  };
  g_link_quality = 77;
  const Case cases[] = {
      {{80, 1, 0, 0, 0, 0}, {80, 1, 0, 77, 0, 0, 0, 0}},
      {{80, 1, 0, 0, 0, 0}, {80, 1, 0, 77, 0, 0, 0, 0}},  // nothing changed: still reported
      {{12, 2, 1, 0, 1, 1}, {12, 2, 1, 77, 0, 0, 1, 1}},
      {{12, 7, 2, 9, 3, 0}, {12, 3, 0, 77, 0, 9, 1, 0}},  // only 1 is low; two charge bits; bit 0 of full
  };
  for (const Case& c : cases) {
    Recorder::Get().Clear();
    SendBattery(c.battery[0], c.battery[1], c.battery[2], c.battery[3], c.battery[4], c.battery[5]);
    const auto got = Only(Settle(), APPI_PAP_BAT_FIELD_STATUS_IND);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].bytes.size(), kSppBatFieldIndSize);
    EXPECT_EQ(IndBytes(got[0]), c.ind);
    EXPECT_EQ(v_spp_BatFieldStatus.load() & kSppPowerKeyBit, 0u);
  }
}

TEST_F(SppTest, FieldStrengthReportsOnlyAChangeOfBars) {
  ToIdle();
  struct Case {
    int quality;
    bool reported;
  } const cases[] = {{14, true}, {15, true}, {23, false}, {42, true}, {49, false}, {50, true}, {0, true}};
  for (const Case& c : cases) {
    Recorder::Get().Clear();
    g_link_quality = c.quality;
    SendBytes(PID_ACC, CAPI_RMI_FIELD_STRENGTH_IND, {});
    const auto got = Only(Settle(), APPI_PAP_BAT_FIELD_STATUS_IND);
    EXPECT_EQ(got.size(), c.reported ? 1u : 0u) << c.quality;
    EXPECT_EQ(spp_DecodeBatField(v_spp_BatFieldStatus.load()).field_level, c.quality);
  }
}

std::atomic<int> g_tone_starts{0}, g_tone_stops{0}, g_call_active{0};

TEST_F(SppTest, TheOutOfRangeToneSoundsFromAFallIntoTwoBarsUntilTheNextMeasurement) {
  hs_InstallServices(HsAudioManagerServices{.waittone_start = [] { ++g_tone_starts; },
                                            .StopTone = [] { ++g_tone_stops; }});
  hs_InstallServices(HsCallControlServices{.CallMgr_IsActive = [] { return g_call_active.load(); }});
  g_tone_starts = g_tone_stops = 0;
  g_call_active = 1;
  hfd2_30ReadBlockNameInRamImage(kSppOorWarningBlock)[0] = 1;
  ToIdle();
  auto field = [&](int q) {
    g_link_quality = q;
    SendBytes(PID_ACC, CAPI_RMI_FIELD_STRENGTH_IND, {});
    Settle();
  };
  field(20);  // 255 -> class 3
  EXPECT_EQ(g_tone_starts.load(), 0);
  field(10);  // class 3 -> 2: starts
  EXPECT_EQ(g_tone_starts.load(), 1);
  EXPECT_EQ(spp_OorToneOn(), 1);
  field(1);  // 2 -> 1: no new fall from above 2, the tone stops
  EXPECT_EQ(g_tone_stops.load(), 1);
  EXPECT_EQ(spp_OorToneOn(), 0);
  field(30);
  field(2);  // 4 -> 1 starts again
  EXPECT_EQ(g_tone_starts.load(), 2);
  field(60);  // any next measurement stops it
  EXPECT_EQ(g_tone_stops.load(), 2);
  // Without a call, or with the warning off, no tone.
  g_call_active = 0;
  field(5);
  EXPECT_EQ(g_tone_starts.load(), 2);
  g_call_active = 1;
  hfd2_30ReadBlockNameInRamImage(kSppOorWarningBlock)[0] = 0;
  field(60);
  field(5);
  EXPECT_EQ(g_tone_starts.load(), 2);
  EXPECT_EQ(g_tone_stops.load(), 2);
}

TEST_F(SppTest, CipheringIsReportedOnceThenCleared) {
  ToIdle();
  SendBytes(PID_ACC, kSppCipheringInd, {0x06});
  const auto got = Only(Settle(), APPI_PAP_BAT_FIELD_STATUS_IND);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].at(16), 2);
  EXPECT_EQ(v_spp_BatFieldStatus.load() & kSppCipheringMask, 0u);
}

TEST_F(SppTest, AccessoryCodeSixteenHasItsOwnIndication) {
  ToIdle();
  struct Case {
    RtkMessageId in;
    uint32_t code;
    RtkMessageId out;
    uint8_t plugged;
  } const cases[] = {
      {MOBI_ENV_PLUG_IN_IND, 2, APPI_PAP_CONNECTION_STATUS_IND, 0},
      {MOBI_ENV_PLUG_OUT_IND, 2, APPI_PAP_CONNECTION_STATUS_IND, 255},
      {MOBI_ENV_PLUG_IN_IND, 16, APPI_PAP_HFK_CONNECTION_STATUS_IND, 0},
      {MOBI_ENV_PLUG_OUT_IND, 16, APPI_PAP_HFK_CONNECTION_STATUS_IND, 255},
  };
  for (const Case& c : cases) {
    Recorder::Get().Clear();
    auto* m = static_cast<RtkMessage*>(RtkGetMemory(12));
    std::memcpy(RtkParams(m), &c.code, 4);
    Send(PID_ENV, c.in, m);
    const auto got = Settle();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].op, c.out);
    EXPECT_EQ(got[0].bytes.size(), kSppConnectionIndSize);
    EXPECT_EQ(got[0].at(12), c.plugged);
    EXPECT_EQ(got[0].word(16), c.code);
    EXPECT_EQ(spp_PeripheralStatus(), c.code);
  }
  SendBytes(PID_MMI, APPI_PAP_CONNECTION_STATUS_REQ, {});
  const auto cnf = Only(Recorder::Get().Wait(2), APPI_PAP_CONNECTION_STATUS_CNF);
  ASSERT_FALSE(cnf.empty());
  EXPECT_EQ(cnf.back().word(12), 16u);
}

TEST_F(SppTest, TheServicesListHoldsTheAccessStatusOfEachFile) {
  {
    std::lock_guard<std::mutex> lock(Acc().mu);
    Acc().status[28] = 0x02, Acc().update[28] = 0x41;
    Acc().status[47] = 0x82, Acc().update[47] = 0x01;
    Acc().status[39] = 0x42;
  }
  ToIdle();
  SendBytes(PID_MMI, APPI_PAP_SERVICES_REQ, {});
  SendBytes(PID_ACC, SPV_NEW_STATUS_IND, {});
  const auto got = Settle();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].op, APPI_PAP_SERVICES_CNF);
  EXPECT_EQ(got[1].op, APPI_PAP_SERVICES_IND);
  for (const Got& g : got) {
    EXPECT_EQ(std::vector<uint8_t>(g.bytes.begin() + 12, g.bytes.end()),
              (std::vector<uint8_t>{0x02, 0x41, 0x82, 0x01, 0x42, 1}));
  }
  EXPECT_EQ(spp1_114GetServices(6), 255);
}

TEST_F(SppTest, SwitchOffIsPassedOnWithItsCause) {
  SendBytes(PID_ENV, MOBI_ENV_SWITCHOFF_IND, {7});
  const auto got = Recorder::Get().Wait(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].op, APPI_PAP_SWITCH_OFF_IND);
  EXPECT_EQ(got[0].at(12), 7);
}

TEST_F(SppTest, BatteryMessagesHeldBeforeTheFieldLevelStepFollowItInOrder) {
  g_link_quality = 5;
  SendBattery(10, 0, 0, 0, 0, 0);
  SendBattery(20, 0, 0, 0, 0, 0);
  SendBytes(PID_MMI, APPI_PAP_BAT_FIELD_STATUS_REQ, {});
  const auto early = Recorder::Get().Wait(1);
  ASSERT_EQ(early.size(), 1u);
  EXPECT_EQ(early[0].op, APPI_PAP_BAT_FIELD_STATUS_CNF);
  ToIdle();
  const auto got = Only(Settle(), APPI_PAP_BAT_FIELD_STATUS_IND);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].at(12), 10);
  EXPECT_EQ(got[1].at(12), 20);
  std::lock_guard<std::mutex> lock(Acc().mu);
  ASSERT_EQ(Acc().calls.size(), 1u);
  EXPECT_STREQ(Acc().calls[0].what, "end");
  EXPECT_EQ(Acc().calls[0].operation, kSppStepFieldLevel);
  EXPECT_EQ(Acc().calls[0].answer_wanted, 1);
}

TEST_F(SppTest, AMessageNoStateListsIsANonBlockingDefence) {
  ToIdle();
  SendBytes(PID_ACC, APPI_PAP_TIMING_ADVANCE_CNF, {});
  Settle();
  const uint32_t code = 0x69u << 24 | 0x800000 | 2u << 16 | APPI_PAP_TIMING_ADVANCE_CNF;
  const auto all = defences_.All();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].second, code);
  EXPECT_NE(all[0].first, 1);
}

// The link monitor thread's field updates and task 9's battery updates
// never lose one another.
TEST_F(SppTest, TheLinkMonitorThreadAndTheTaskNeverLoseAnUpdate) {
  ToIdle();
  g_link_quality = 33;
  std::thread monitor([&] {
    for (int i = 0; i < 300; ++i) spp5_SendWifiFieldLevelInd();
  });
  for (int i = 1; i <= 200; ++i) SendBattery(static_cast<uint8_t>(i), 1, 0, 0, 0, 0);
  monitor.join();
  Settle();
  const SppBatField f = spp_DecodeBatField(v_spp_BatFieldStatus.load());
  EXPECT_EQ(f.battery_level, 200);
  EXPECT_EQ(f.charge_state, 1);
  EXPECT_EQ(f.field_level, 33);
  // Every indication the thread sent is one whole snapshot.
  for (const Got& g : Only(Recorder::Get().Now(), APPI_PAP_BAT_FIELD_STATUS_IND)) {
    EXPECT_EQ(g.at(13), g.at(12) == 255 ? 0 : 1);
  }
}

}  // namespace
}  // namespace spp_testing

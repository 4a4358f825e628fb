// The device opcodes on assembled scripts: MCC_MELODY at the volumes the
// settings blocks give, kept within the level tables; the opcodes that do
// nothing move on.
#include <string>
#include <vector>

#include "handset_app/MMI/game128/game_shell.h"
#include "handset_app/MMI/look/srce/context/lk6cont.h"
#include "handset_app/MMI/look/srce/interpreter/lk0tab.h"
#include "handset_app/MMI/look/srce/lk4driv_services.h"
#include "handset_app/MMI/look/srce/lk8_mcc_neighbours.h"
#include "handset_app/MMI/look/srce/core/lk_look.h"
#include "handset_app/MMI/look/srce/lk_mms_services.h"
#include "handset_app/MMI/look/srce/lk_toolkit_neighbours.h"
#include "handset_app/MMI/look/srce/lk5msg.h"
#include "handset_app/MMI/look/srce/interpreter/lk_common.h"
#include "handset_app/PROT/spv/spvmsg/sms_defaults.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/rtk/rtk_timer.h"
#include "tests/handset_app/MMI/look/fake_modules.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue.h"
#include "handset_app/hw/cyc/cyc.h"
#include "handset_app/neighbours/neighbour_services.h"
#include "tests/handset_app/MMI/look/ops_kernel_fixture.h"

namespace looktest {
namespace {

struct Started {
  int id, volume, mode;
  bool operator==(const Started&) const = default;
};
std::vector<Started>& Melodies() {
  static std::vector<Started> m;
  return m;
}

class DeviceOpcodeTest : public OpsKernelTest {
 protected:
  void SetUp() override {
    OpsKernelTest::SetUp();
    if (HasFatalFailure()) return;
    gs_look.v_flag = 0;
    Melodies().clear();
    hs_InstallServices(HsMelodyServices{
        .hmel_StartMelody = [](int id, int volume, int mode) { Melodies().push_back({id, volume, mode}); },
    });
    Load("script mel notrack\n"
         "  MCC_DISP_IRDA_SERVER\n  MCC_LED\n"
         "  MCC_MELODY att1=100 att2=0\n  MCC_MELODY att1=1 att2=0\n  MCC_MELODY att1=1 att2=3\n"
         "  MCC_GETKEY att3=0xFFFF\n");
  }
  void TearDown() override {
    hs_ResetNeighbourServices();
    OpsKernelTest::TearDown();
  }
  static std::vector<uint8_t> Block(uint16_t id) {
    uint16_t offset = 0, size = 0;
    EXPECT_TRUE(eep::LocateBlock(id, &offset, &size));
    return std::vector<uint8_t>(size, 0);
  }
  static void SaveVolumes(uint8_t ring, uint8_t melody) {
    std::vector<uint8_t> ring_block = Block(0x0F07);
    ring_block[1] = ring & 7;
    ring_block[2] = static_cast<uint8_t>((ring >> 3) << 7);
    hfd2_31SaveBlockNameInRamImage(0x0F07, ring_block.data());
    std::vector<uint8_t> melody_block = Block(eep::block::HEE_SOUNDSET_BITFIELDS);
    melody_block[1] = static_cast<uint8_t>(melody << 1);
    hfd2_31SaveBlockNameInRamImage(eep::block::HEE_SOUNDSET_BITFIELDS, melody_block.data());
  }
};

struct VolumeCase {
  uint8_t ring, melody;  // the settings values
  int alert, other;      // the volumes the melodies start with
};

// The alert melody (94 to 126) takes the ring volume plus one, the others
// the melody volume; both stop at the tables' last entry, 5.
TEST_F(DeviceOpcodeTest, MelodyTakesTheVolumeOfItsSettingsBlock) {
  for (const VolumeCase& c : {VolumeCase{0, 0, 1, 0}, VolumeCase{2, 3, 3, 3}, VolumeCase{4, 5, 5, 5},
                              VolumeCase{7, 6, 5, 5}, VolumeCase{9, 7, 5, 5}, VolumeCase{15, 4, 5, 4}}) {
    SCOPED_TRACE(testing::Message() << "ring " << int(c.ring) << " melody " << int(c.melody));
    Melodies().clear();
    SaveVolumes(c.ring, c.melody);
    EXPECT_EQ(lk2_12start_menu_edit_fsm(Script("mel"), nullptr), MCC_TAKEN);
    EXPECT_EQ(Melodies(), (std::vector<Started>{{100, c.alert, 2}, {1, c.other, 2}}));
  }
}

// The fixed tones: 163 plays the power tone its option picks (none for 0
// and 3, and the script still goes on), at the car kit's, the in-call or
// the key-tone volume; 166 only with its option set; others at 5.
TEST_F(DeviceOpcodeTest, FixedTonesFollowTheirOptions) {
  struct Case {
    uint8_t id, option163, option166, car_kit;
    uint32_t flags;
    std::vector<Started> want;
  };
  const uint8_t key = lk4_GetKeyToneVolume();
  std::string scripts;
  for (int id : {163, 166, 150}) {
    scripts += "script tone" + std::to_string(id) + " notrack\n  MCC_MELODY att1=" + std::to_string(id) +
               " att2=2\n  MCC_GETKEY att3=0xFFFF\n";
  }
  Load(scripts);
  const Case cases[] = {
      {163, 0, 0, 0, 0, {}},
      {163, 3, 0, 0, 0, {}},
      {163, 1, 0, 0, 0, {{163, key, 5}}},
      {163, 2, 0, 0, 0, {{165, key, 5}}},
      {163, 1, 0, 1, FL_INCALL, {{163, 5, 5}}},
      {163, 2, 0, 0, FL_INCALL, {{165, 1, 5}}},
      {166, 0, 0, 0, 0, {}},
      {166, 0, 1, 0, 0, {{166, 1, 5}}},
      {150, 0, 0, 0, 0, {{150, 5, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "melody " << int(c.id) << " options " << int(c.option163) << "/"
                                    << int(c.option166));
    Melodies().clear();
    set_MelodyOption163 = c.option163;
    set_MelodyOption166 = c.option166;
    gv_MmiCarKitState = c.car_kit;
    gs_look.v_flag = c.flags;
    const std::string name = "tone" + std::to_string(c.id);
    EXPECT_EQ(lk2_12start_menu_edit_fsm(Script(name.c_str()), nullptr), MCC_TAKEN);
    EXPECT_EQ(Melodies(), c.want);
  }
  set_MelodyOption163 = set_MelodyOption166 = 0;
  gv_MmiCarKitState = 0;
  gs_look.v_flag = 0;
}

// Command 4 stops the alert vibrations that are done, or all of them in
// quiet mode.
TEST_F(DeviceOpcodeTest, AlertVibrationsStopWhenDone) {
  struct Case {
    uint8_t call_mode, call_count, sms, sms_count, mms, mms_count, quiet;
    bool call_stops, sms_stops, mms_stops;
  };
  const Case cases[] = {
      {1, 0, 2, 0, 2, 0, 0, true, true, true},   {2, 2, 3, 5, 3, 5, 0, true, true, true},
      {2, 3, 3, 6, 3, 6, 0, false, false, false}, {0, 0, 1, 0, 1, 0, 0, false, false, false},
      {0, 0, 1, 0, 1, 0, 1, true, true, true},
  };
  Load("script vib notrack\n  MCC_MELODY att1=0 att2=4\n  MCC_GETKEY att3=0xFFFF\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "call " << int(c.call_mode) << " sms " << int(c.sms) << " mms "
                                    << int(c.mms) << " quiet " << int(c.quiet));
    for (RtkTimerId t : {MMI_VIB_TIMER, MMI_SMS_VIB_TIMER, MMI_MMS_VIB_TIMER}) RtkStartTimer(t, 10, 1000, 1);
    cal_VibrationMode = c.call_mode;
    mmi_call_vib_counter = c.call_count;
    sms_AlertSetting = c.sms;
    mmi_sms_vib_counter = c.sms_count;
    *lk_Mms().alert_setting = c.mms;
    *lk_Mms().vib_counter = c.mms_count;
    mmi_quiet_mode_onoff = c.quiet;
    EXPECT_EQ(lk2_12start_menu_edit_fsm(Script("vib"), nullptr), MCC_TAKEN);
    EXPECT_EQ(RtkTimerExtractValue(MMI_VIB_TIMER) == 0, c.call_stops);
    EXPECT_EQ(RtkTimerExtractValue(MMI_SMS_VIB_TIMER) == 0, c.sms_stops);
    EXPECT_EQ(RtkTimerExtractValue(MMI_MMS_VIB_TIMER) == 0, c.mms_stops);
    for (RtkTimerId t : {MMI_VIB_TIMER, MMI_SMS_VIB_TIMER, MMI_MMS_VIB_TIMER}) RtkStopTimer(t);
  }
  mmi_quiet_mode_onoff = 0;
}

// The switch-off turns the display off and sets the display-state bytes;
// the script goes on.
TEST_F(DeviceOpcodeTest, SwitchOffTurnsTheDisplayOff) {
  Load("script off notrack\n  MCC_SWITCH_OFF\n  MCC_GETKEY att3=0xFFFF\n");
  gv_cyc_LightState = CYC_LIGHT_ON;
  gv_cyc_LcdState = 0;
  gv_cyc_ClockDisplay = 7;
  EXPECT_EQ(lk2_12start_menu_edit_fsm(Script("off"), nullptr), MCC_TAKEN);
  EXPECT_EQ(get_current_me_state(), MCC_GETKEY_S);
  // The display-state bytes the cycle, environment and key frame share.
  EXPECT_EQ(gv_cyc_LightState.load(), CYC_LIGHT_DIMMED);
  EXPECT_EQ(gv_cyc_LcdState.load(), 1);
  EXPECT_EQ(gv_cyc_ClockDisplay.load(), 0);
  gv_cyc_LightState = CYC_LIGHT_ON;
}

// A game holds the script: its timers and keys go to it, indications that
// are not for it are ignored, the end key ends it and the script goes on;
// a game that ended by itself lets the script go on at the next event; an
// incoming call gives way.
TEST_F(DeviceOpcodeTest, AGameHoldsTheScriptUntilItsEnd) {
  Load("script game notrack\n  MCC_GAME att1=2\n  MCC_GETKEY att3=0xFFFF\n"
       "script nogame notrack\n  MCC_GAME att1=3\n  MCC_GETKEY att3=0xFFFF\n");
  EXPECT_EQ(lk2_12start_menu_edit_fsm(Script("game"), nullptr), MCC_TAKEN);
  EXPECT_EQ(get_current_me_state(), MCC_GAME_S);
  EXPECT_EQ(game_running, 1);
  EXPECT_EQ(CurGame, 2);
  EXPECT_EQ(FakeModules::DeliverTimer(MMI_GAME_TIMER2), MCC_TAKEN);
  // The vibration timer's expiry ends a game's vibration.
  mmi_vib_on_flag = 1;
  EXPECT_EQ(FakeModules::DeliverTimer(MMI_VIB_TIMER), MCC_TAKEN);
  EXPECT_EQ(mmi_vib_on_flag, 0);
  EXPECT_EQ(FakeModules::DeliverKey(5), MCC_TAKEN);
  EXPECT_EQ(FakeModules::DeliverMessage(APPI_NET_REGISTRATION_IND), MCC_TAKEN);
  EXPECT_EQ(get_current_me_state(), MCC_GAME_S);
  EXPECT_EQ(FakeModules::DeliverKey(15), MCC_TAKEN);
  EXPECT_EQ(game_running, 0);
  EXPECT_EQ(get_current_me_state(), MCC_GETKEY_S);

  EXPECT_EQ(lk2_12start_menu_edit_fsm(Script("game"), nullptr), MCC_TAKEN);
  Game_8End();
  EXPECT_EQ(FakeModules::DeliverKey(5), MCC_TAKEN);
  EXPECT_EQ(get_current_me_state(), MCC_GETKEY_S);

  EXPECT_EQ(lk2_12start_menu_edit_fsm(Script("game"), nullptr), MCC_TAKEN);
  EXPECT_EQ(FakeModules::DeliverMessage(APPI_CALL_USER_ALERT_IND), MCC_TO_ROOT);
  EXPECT_EQ(get_current_me_state(), MCC_ZERO_S);
  // The stored game screen's context cleared: the game ends.
  EXPECT_EQ(game_running, 1);
  lk6_2ClearContext(2);
  EXPECT_EQ(game_running, 0);

  // A game number without a descriptor starts nothing: the next event
  // lets the script go on.
  EXPECT_EQ(lk2_12start_menu_edit_fsm(Script("nogame"), nullptr), MCC_TAKEN);
  EXPECT_EQ(game_running, 0);
  EXPECT_EQ(FakeModules::DeliverKey(5), MCC_TAKEN);
  EXPECT_EQ(get_current_me_state(), MCC_GETKEY_S);
}

}  // namespace
}  // namespace looktest

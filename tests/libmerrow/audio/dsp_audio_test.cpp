// The audio device layer against the board's /dev/halaudio: the paths and
// routes each switch leaves, the gain records, the power vote with its
// sleep vote, volume steps (clamped), the ringer's routing, and the busy
// tone's end on the call manager's timer thread.
#include "libmerrow/audio/dsp_audio.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "libmerrow/h323/config/dsp_gain.h"
#include "libmerrow/h323/config/hal_config.h"
#include "platform/board/board.h"
#include "platform/board/clock.h"
#include "platform/devices/board_devices.h"
#include "platform/devices/halaudio_device.h"
#include "tests/libmerrow/merrow_test_support.h"

namespace {

using plat::board::Clock;
using plat::devices::HalAudioGetStatus;
using plat::devices::HalAudioRequests;
using plat::devices::HalOutput;
using plat::devices::HalInput;

class DspAudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Clock::SetVirtual(true);
    std::string err;
    ASSERT_TRUE(plat::board::StartBoard(&err)) << err;
    ASSERT_TRUE(plat::devices::RegisterBoardDevices(&err)) << err;
    merrow_test::ClearSyslogLines();
    // No endpoint device here: the start opens the path driver and the
    // timers, then fails at the endpoint.
    EXPECT_EQ(dsp_Initialize(), -1);
    EXPECT_TRUE(merrow_test::Logged("dsp_Initialize: kvdStartup error"));
    g_SideToneVal = 0;
    g_dsp_gain_mode = 0;
    g_svdsp_volsel = 0;
  }
  void TearDown() override {
    mHAL_cfg_setDspGainCall(nullptr);
    stop_all_tone();
    dsp_CloseHalAudio();
    plat::devices::UnregisterBoardDevices();
    plat::board::StopBoard();
    Clock::SetVirtual(false);
  }
  static plat::devices::HalAudioGain Gain(int path) { return HalAudioGetStatus().gains[path]; }
  merrow_test::TempRoot root_;
};

TEST_F(DspAudioTest, EachPathSwitchSetsTheIdsTheSideToneAndTheRoutes) {
  const auto st = HalAudioGetStatus();
  EXPECT_TRUE(st.superuser);
  EXPECT_TRUE(st.handsetAudio && st.handsetVoice);
  EXPECT_EQ(st.voiceOutput, HalOutput::kEarpiece);

  struct Case {
    void (*select)();
    bool handset;
    int sideTone;
    HalOutput voice;
    HalInput input;
    int muteGainPath, muteAnalog;
  };
  const Case cases[] = {
      {dsp_headset_on, false, -1001, HalOutput::kHeadset, HalInput::kHeadsetMic, 3, -15},
      {dsp_handset_on, true, -1001, HalOutput::kEarpiece, HalInput::kMicrophone, 2, -21},
      {dsp_spkset_on, true, -1001, HalOutput::kEarpiece, HalInput::kMicrophone, 2, -21},
  };
  for (const Case& c : cases) {
    c.select();
    const auto s = HalAudioGetStatus();
    EXPECT_EQ(s.handsetAudio, c.handset);
    EXPECT_EQ(s.handsetVoice, c.handset);
    EXPECT_EQ(s.gains[4].analog, c.sideTone);
    EXPECT_EQ(s.voiceOutput, c.voice);
    EXPECT_EQ(s.input, c.input);
    EXPECT_EQ(chimora_current_audio_id(), c.handset ? 0xC0044176u : 0xC0044177u);
    chimora_mute();
    EXPECT_EQ(Gain(c.muteGainPath).analog, c.muteAnalog);
    EXPECT_EQ(dsp_power_state(), 0u);
  }
  // The loudspeaker's volume puts path 2 at 0 dB: the loudspeaker plays.
  dsp_speakerphone_setVolume(2);
  EXPECT_EQ(HalAudioGetStatus().voiceOutput, HalOutput::kLoudspeaker);
  dsp_handset_setVolume(2);
  EXPECT_EQ(HalAudioGetStatus().voiceOutput, HalOutput::kEarpiece);
  // With side tone the handset path writes its level.
  g_SideToneVal = 12;
  dsp_handset_on();
  EXPECT_EQ(Gain(4).analog, -18);
}

// The configuration read again with its volume selection set: its gains
// reach the path driver (handset output 3 x 7 - 24, microphone 3 x 4 + 3);
// read again with the selection off, the gains stay.
TEST_F(DspAudioTest, TheConfigurationsGainsReachThePathDriverWhenItIsReadAgain) {
  const int outBefore = Gain(2).analog, micBefore = Gain(0).analog;
  ASSERT_NE(outBefore, -3);
  ASSERT_NE(micBefore, 15);
  for (const auto& [entry, text] : std::vector<std::pair<int, const char*>>{
           {0, "1"}, {1, "7"}, {2, "130"}, {3, "4"}, {4, "110"}, {5, "0"}, {6, "0"}, {7, "2"}})
    merrow_test::SetH323Param(1, entry, text);
  mHAL_Init();
  EXPECT_EQ(g_svdsp_volsel, 1);
  EXPECT_EQ(Gain(2).analog, -3);
  EXPECT_EQ(Gain(0).analog, 15);
  EXPECT_EQ(g_defspkvolume, 10);

  merrow_test::SetH323Param(1, 0, "0");
  merrow_test::SetH323Param(1, 1, "2");
  mHAL_Init();
  EXPECT_EQ(Gain(2).analog, -3);
  merrow_test::ResetH323Items();
  mHAL_Init();
}

TEST_F(DspAudioTest, VolumeStepsSetTheTablesGainsAndStepsOutsideTheTablesAreClamped) {
  struct Case {
    void (*set)(int);
    int step, path, analog;
  };
  const Case cases[] = {
      {dsp_handset_setVolume, 2, 2, -21},    {dsp_headset_setVolume, 2, 3, -6},
      {dsp_headset_setVolume, 9, 3, -6},     {dsp_speakerphone_setVolume, 255, 2, 0},
      {dsp_speakerphone_setVolume, -7, 2, 0}, {dsp_handset_setVolume, -1, 0, 27},
  };
  for (const Case& c : cases) {
    c.set(c.step);
    EXPECT_EQ(Gain(c.path).analog, c.analog) << c.step;
  }
  EXPECT_EQ(mDAL_Endpoint().nSpeakerVolume, -16);  // step 0 of the handset table
  dsp_headset_setVolume(99);
  EXPECT_EQ(mDAL_Endpoint().nHeadSetVolume, 1);     // step 4
  dsp_speakerphone_setVolume(255);
  EXPECT_EQ(mDAL_Endpoint().nSpeakerPhoneVolume, 18);
  // The engineering override replaces the step's entries.
  g_svdsp_volsel = 1;
  spk_vol = 7;
  spk_gain = 3;
  dsp_speakerphone_setVolume(255);
  EXPECT_EQ(mDAL_Endpoint().nSpeakerPhoneVolume, 7);
  EXPECT_EQ(Gain(2).analog, 3);
}

TEST_F(DspAudioTest, RingerGainsTravelAsBigEndianRecordsAndAPathTurnsOffAtMinus1001) {
  chimora_headset_setGain(-9);
  HalGainRecord rec{};
  chimora_headset_getGain(&rec);
  EXPECT_EQ(ntohl(rec.path), 3u);
  EXPECT_EQ(static_cast<int32_t>(ntohl(rec.analog)), -9);
  EXPECT_EQ(ntohl(rec.digital), 0u);
  chimora_headset_on();
  EXPECT_EQ(HalAudioGetStatus().ringerOutput, HalOutput::kHeadset);
  chimora_headset_setGain(-1001);
  EXPECT_EQ(HalAudioGetStatus().ringerOutput, HalOutput::kOff);
  // The current id again: no request, no vote.
  plat::devices::HalAudioClearRequests();
  chimora_headset_on();
  EXPECT_TRUE(HalAudioRequests().empty());
  chimora_handset_on();
  ASSERT_EQ(HalAudioRequests().size(), 3u);  // power on, the id, power off
  EXPECT_EQ(HalAudioRequests()[1].request, 0xC0044176ul);
}

TEST_F(DspAudioTest, ThePowerVotePowersTheDspOnceAndDownWithItsLastBit) {
  auto powerRequests = [] {
    int n = 0;
    for (const auto& r : HalAudioRequests()) n += r.request == 0xC0044180ul;
    return n;
  };
  plat::devices::HalAudioClearRequests();
  dsp_power_off(16);  // mask 0: nothing
  EXPECT_EQ(powerRequests(), 0);
  dsp_power_on(1);
  dsp_power_on(64);
  EXPECT_EQ(powerRequests(), 1);
  EXPECT_EQ(HalAudioGetStatus().power, 2);
  EXPECT_EQ(merrow_test::SleepVotes() & 0x20, 0x20u);
  dsp_power_off(16);  // not set: the mask stays
  EXPECT_EQ(dsp_power_state(), 65u);
  dsp_power_off(1);
  EXPECT_EQ(HalAudioGetStatus().power, 2);
  dsp_power_off(64);
  EXPECT_EQ(powerRequests(), 2);
  EXPECT_EQ(HalAudioGetStatus().power, 0);
  EXPECT_EQ(merrow_test::SleepVotes() & 0x20, 0u);
}

TEST_F(DspAudioTest, TheBusyToneEndsOnTheTimerThreadWhichWaitsForTheDspMutex) {
  busytone_start();
  EXPECT_EQ(dsp_GetToneState(), 2);
  EXPECT_EQ(dsp_power_state(), 4u);  // the tone's vote, kept until a stop
  merrow_test::ClearSyslogLines();
  // The expiry runs on the board's timer thread (Advance returns once it
  // has run), where it waits for the DSP mutex this thread holds.
  dsp_mutex_lock();
  std::thread clock([] { Clock::Advance(4 * plat::board::kSeconds); });
  EXPECT_EQ(dsp_power_state(), 4u);
  dsp_mutex_unlock();
  clock.join();
  EXPECT_EQ(dsp_power_state(), 0u);
  EXPECT_TRUE(merrow_test::Logged("dsp_tone_event: g_dsp_tone_state : 0"));
  EXPECT_EQ(HalAudioGetStatus().power, 0);
  // A ring-back tone keeps the DSP powered through the timer.
  ringback_start();
  PlayTone(4);
  EXPECT_EQ(dsp_GetToneState(), 4);
  EXPECT_EQ(dsp_power_state(), 4u);
  stop_all_tone();
  EXPECT_EQ(dsp_power_state(), 0u);
  PlayDTMF('x');
  EXPECT_EQ(dsp_power_state(), 0u);
}

}  // namespace

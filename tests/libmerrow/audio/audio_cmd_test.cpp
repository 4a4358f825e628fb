// The audio task's debug commands, typed into the shell's unix socket.
#include "libmerrow/audio/audio_cmd.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "libmerrow/audio/dsp_audio.h"
#include "libmerrow/foundation/audio_log.h"
#include "libmerrow/foundation/msg_queue.h"
#include "libmerrow/main/voip_task.h"
#include "libmerrow/shell/cmd_shell.h"
#include "tests/libmerrow/merrow_test_support.h"
#include "platform/board/board.h"
#include "platform/devices/board_devices.h"
#include "platform/devices/halaudio_device.h"
#include "tests/libmerrow/shell_client.h"

namespace {

// Commands go through a client of the shell's socket to tCmdTask, which runs in a thread of the
// test, and the tests then read the state the commands changed. Trace levels are plain ints shared
// with that thread and are read atomically; endpoint values are read under the DSP mutex. Type
// returns after the shell has ended the connection, which puts the checks after the commands. The
// thread starts with the first Type and serves later ones until TearDown.
int Load(const int& v) { return __atomic_load_n(&v, __ATOMIC_RELAXED); }

// A value the device layer writes under the DSP mutex.
template <class F>
int Locked(F read) {
  // The value is copied out and the mutex released before the caller compares it.
  dsp_mutex_lock();
  const int v = read();
  dsp_mutex_unlock();
  return v;
}

class AudioCmdTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(mMSG_MakeQue(), 0); }
  void TearDown() override {
    // The stop has to come before the join, which waits for the task to return, and the queue goes
    // after the thread that could still use it. Trace levels are globals, so they are put back for
    // the next test.
    mCMD_Stop();
    if (shell_.joinable()) shell_.join();
    mMSG_DeleteQue();
    mAAL_FuncTraceOff();
    mAAL_RTPTraceOff();
  }
  void Type(const std::string& lines) {
    if (!shell_.joinable()) shell_ = std::thread([] { tCmdTask(nullptr); });
    merrow_testing::ShellClient c(root_.Host("/data/debug"));
    ASSERT_TRUE(c.connected());
    // The closing x command ends the connection; without it ReadToEnd would have no end to wait
    // for.
    c.Send(lines + "x\r");
    EXPECT_TRUE(c.ReadToEnd()) << c.out();
  }

  merrow_test::TempRoot root_;
  std::thread shell_;
};

TEST_F(AudioCmdTest, TraceLevelsByNameAndAlias) {
  // The two traces have different off values: -1 for functions, 0 for RTP.
  EXPECT_EQ(Load(vAUDIO_FuncDebug), -1);
  EXPECT_EQ(Load(vAUDIO_RTPDebug), 0);
  Type("aal_trace_on 7\rrtp_trace_on 3\r");
  EXPECT_EQ(Load(vAUDIO_FuncDebug), 7);
  EXPECT_EQ(Load(vAUDIO_RTPDebug), 3);
  Type("atf\rrtf\r");
  EXPECT_EQ(Load(vAUDIO_FuncDebug), -1);
  EXPECT_EQ(Load(vAUDIO_RTPDebug), 0);
  Type("atn 9\rrtn 2\r");
  EXPECT_EQ(Load(vAUDIO_FuncDebug), 9);
  EXPECT_EQ(Load(vAUDIO_RTPDebug), 2);
  Type("aal_trace_off\rrtp_trace_off\r");
  EXPECT_EQ(Load(vAUDIO_FuncDebug), -1);
  EXPECT_EQ(Load(vAUDIO_RTPDebug), 0);
}

TEST_F(AudioCmdTest, DeviceCommandsSwitchPathsVolumesTracesAndTones) {
  std::string err;
  // The board and its devices come up before the DSP code opens the audio device, and go down in
  // the reverse order at the end.
  ASSERT_TRUE(plat::board::StartBoard(&err)) << err;
  ASSERT_TRUE(plat::devices::RegisterBoardDevices(&err)) << err;
  dsp_power_init();
  dsp_OpenHalAudio();
  using plat::devices::HalAudioGetStatus;
  Type("dal_sethead\r");
  EXPECT_FALSE(HalAudioGetStatus().handsetVoice);
  Type("dal_sethand\rdal_handvol 2\r");
  EXPECT_TRUE(HalAudioGetStatus().handsetVoice);
  EXPECT_EQ(HalAudioGetStatus().gains[2].analog, -21);
  EXPECT_EQ(Locked([] { return mDAL_Endpoint().nSpeakerVolume; }), -8);
  Type("dal_headvol 7\r");  // clamped to step 4
  EXPECT_EQ(Locked([] { return mDAL_Endpoint().nHeadSetVolume; }), 1);
  Type("dal_spklevel 7 3\r");  // the override is off: step 255 is step 4
  EXPECT_EQ(Locked([] { return mDAL_Endpoint().nSpeakerPhoneVolume; }), 18);
  EXPECT_EQ(Locked([] { return spk_vol; }), 7);
  Type("dtn 9\r");
  EXPECT_EQ(Load(vDAL_FuncDebug), 9);
  Type("dtf\rdal_trace_on 3\r");
  EXPECT_EQ(Load(vDAL_FuncDebug), 3);
  Type("dal_trace_off\rdal_starttone 2\r");
  EXPECT_EQ(Load(vDAL_FuncDebug), -1);
  EXPECT_EQ(dsp_GetToneState(), 2);
  EXPECT_EQ(dsp_power_state(), static_cast<uint32_t>(kDspPwrTone));
  Type("dal_stoptone\r");
  // Tone power was the single bit set, so stopping the tone brings the whole state to 0.
  EXPECT_EQ(dsp_power_state(), 0u);
  Type("dal_ringping 0\r");
  EXPECT_EQ(dsp_GetToneState(), 10);
  Type("dal_setspk\rdal_spkvol 1\r");
  EXPECT_EQ(Locked([] { return mDAL_Endpoint().nAecStatus; }), 1);
  // The same field that held 18 for step 4 above holds 6 for step 1.
  EXPECT_EQ(Locked([] { return mDAL_Endpoint().nSpeakerPhoneVolume; }), 6);
  // The ring ping is still the current tone, so it is stopped before the device closes.
  stop_all_tone();
  dsp_CloseHalAudio();
  plat::devices::UnregisterBoardDevices();
  plat::board::StopBoard();
}

}  // namespace

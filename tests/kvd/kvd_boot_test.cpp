// Loading the module boots the DSP: version answer, both patch stages and
// the running mark, shown by /proc/dsp and /proc/audioInternal under the
// root folder; unloading holds the DSP in reset again.
#include <fcntl.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/board/dev_io.h"
#include "platform/dsp/sim_dsp.h"
#include "platform/vr02/vc_host.h"
#include "platform/vr02/vc_host_control.h"
#include "tests/kvd/kvd_test_util.h"

namespace {

std::string ReadProc(const char* path) {
  int fd = plat_open(path, O_RDONLY);
  if (fd < 0) return "errno " + std::to_string(errno);
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = plat_read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  plat_close(fd);
  return out;
}

class KvdBootTest : public kvd_test::KvdTest {};

TEST_F(KvdBootTest, LoadingTheModuleBootsAndPatchesTheDsp) {
  ASSERT_EQ(load_rc_, 0);
  EXPECT_TRUE(plat::dsp::SimRunning());
  // Second stage: the audio interrupt patch over the first image, all
  // seven traps on.
  EXPECT_EQ(plat::dsp::SimProgramWord(0xB800), plat::dsp::patch_audioisr_A1[0]);
  EXPECT_EQ(plat::dsp::SimProgramWord(0xB880), plat::dsp::patch_main_array_A1[0]);
  EXPECT_EQ(plat::dsp::SimDataWord(0xE008), 0x7F);
  // The internal codec's start.
  EXPECT_EQ(plat::dsp::SimDataWord(0xE545), 0x0A80);
  std::string dsp = ReadProc("/proc/dsp");
  EXPECT_EQ(dsp.rfind("proccessId = 0xab1e\n", 0), 0U) << dsp;
  std::string audio = ReadProc("/proc/audioInternal");
  EXPECT_NE(audio.find("audatt        = 0xa80\n"), std::string::npos) << audio;
  EXPECT_NE(audio.find("audio egress double buffer:\n"), std::string::npos);
}

TEST_F(KvdBootTest, UnloadingHoldsTheDspInReset) {
  ASSERT_EQ(load_rc_, 0);
  plat::kernel::RemoveNode("/dev/kvd0");
  ASSERT_EQ(plat::os::ModuleUnload("kvd"), 0);
  EXPECT_FALSE(plat::dsp::SimRunning());
  EXPECT_EQ(plat::os::ModuleLoad("kvd", ""), 0);
  EXPECT_TRUE(plat::dsp::SimRunning());
  ASSERT_EQ(plat::kernel::MakeNode("/dev/kvd0", 241, 0), 0);
}

// A start that fails (the DSP never takes its version query) stops what it
// had started, so a later load starts afresh and works.
TEST_F(KvdBootTest, AFailedStartLeavesNothingRunning) {
  ASSERT_EQ(load_rc_, 0);
  plat::kernel::RemoveNode("/dev/kvd0");
  ASSERT_EQ(plat::os::ModuleUnload("kvd"), 0);
  plat::dsp::SimSetTakeCommands(false);
  EXPECT_EQ(plat::os::ModuleLoad("kvd", ""), -ETIMEDOUT);
  EXPECT_TRUE(plat::kernel::LoadedModules().empty());
  EXPECT_FALSE(plat::dsp::SimRunning());
  plat::dsp::SimReset();
  Load("");
  ASSERT_EQ(load_rc_, 0);
  EXPECT_TRUE(plat::dsp::SimRunning());
  int fd = Open();
  ASSERT_GE(fd, 0);
  EXPECT_EQ(Startup(fd, 0, 0), 0);
}

bool CommandReceived(const std::string& text) {
  for (int i = 0; i < 10000; ++i) {
    for (const std::string& c : plat::vr02::Commands()) {
      if (c == text) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// With video the co-processor's message thread runs from load to unload,
// and the host driver holds the module's frame-buffer callbacks as long.
TEST(KvdVideoLoadTest, TheCoProcessorThreadRunsFromLoadToUnload) {
  handset_testing::TempRoot root("kvd-test", false);
  ASSERT_TRUE(root.ok());
  using QueueFn = int(uint16_t, uint16_t, const uint16_t*);
  for (int round = 0; round < 2; ++round) {
    plat::vr02::Reset();
    ASSERT_EQ(plat::os::ModuleLoad("kvd", "isVideoSupported=1"), 0);
    auto* active = kvd_test::Sym<int>("VR02MsgThreadsActive");
    auto* queue = kvd_test::Sym<QueueFn>("_Z17lhapiVR02QueueMsgttPKt");
    ASSERT_NE(active, nullptr);
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(*active, 1);
    EXPECT_EQ(vc_hostg.installed, 1U);
    EXPECT_NE(vc_hostg.callbacks.alloc, nullptr);
    EXPECT_EQ(queue(0, 12, nullptr), 1);
    EXPECT_TRUE(CommandReceived("load_application vengine_mw.vll\n"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(plat::os::ModuleUnload("kvd"), 0);
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out.find("its threads still run"), std::string::npos) << out;
    EXPECT_EQ(vc_hostg.installed, 0U);
  }
  ASSERT_EQ(plat::os::ModuleLoad("kvd", ""), 0);
  EXPECT_EQ(*kvd_test::Sym<int>("VR02MsgThreadsActive"), 0);
  EXPECT_EQ(vc_hostg.installed, 0U);
  EXPECT_EQ(plat::os::ModuleUnload("kvd"), 0);
}

// With video the DSP load figures come from the co-processor's profile:
// 10% now and on average, 5% at the least, 40% at the most, while no
// stream runs.
TEST(KvdVideoLoadTest, DspUsageComesFromTheCoProcessorsProfile) {
  handset_testing::TempRoot root("kvd-test", false);
  ASSERT_TRUE(root.ok());
  plat::vr02::Reset();
  ASSERT_EQ(plat::os::ModuleLoad("kvd", "isVideoSupported=1"), 0);
  EXPECT_EQ(ReadProc("/proc/sys/kvd/dspUsage/vr02/summary"), "5\t40\t10\t10\n");
  EXPECT_TRUE(CommandReceived("get_stat icp\n"));
  EXPECT_EQ(plat::os::ModuleUnload("kvd"), 0);
}

}  // namespace

// The module loader: errors, dependencies, parameters and unloading.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/kernel/kernel_test_util.h"

#include "platform/kernel/kapi.h"

namespace {

using kernel_test::HostFile;
using kernel_test::ReadAll;
using kernel_test::TempRoot;
using plat::kernel::LoadedModules;

// Starts with a root folder but no module, since loading is what the tests check. Whatever is
// still loaded goes in TearDown, so each test begins with an empty module list.
class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(root_.ok()); }
  void TearDown() override { kernel_test::UnloadAll(); }
  TempRoot root_;
};

TEST_F(LoaderTest, RefusedLoadsLeaveNothingLoaded) {
  struct Case {
    const char* name;
    const char* args;
    int result;
  };
  // The cases fail at different stages: finding the library, checking the name, parsing the
  // parameters, and the module's own init. 99999999999 does not fit a 32-bit int. With fail=-5 the
  // init result comes back unchanged, as -5 is -EIO.
  const Case cases[] = {
      {"nosuchmodule", "", -ENOENT},
      {"", "", -EINVAL},
      {"../bin/libkmodtest", "", -EINVAL},
      {"kmod test", "", -EINVAL},
      {"kmodtest", "nosuch=1", -ENOENT},
      {"kmodtest", "start=abc", -EINVAL},
      {"kmodtest", "start=99999999999", -EINVAL},
      {"kmodtest", "tag=\"unterminated", -EINVAL},
      {"kmodtest", "fail=-5", -EIO},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plat::os::ModuleLoad(c.name, c.args), c.result) << c.name << " " << c.args;
    // Checked after each case, so a leftover is reported with the load that caused it.
    EXPECT_TRUE(LoadedModules().empty()) << c.name << " " << c.args;
  }
  EXPECT_EQ(plat::os::ModuleUnload("kmodtest"), -ENOENT);
  // The failed loads left no trace: a plain load works.
  EXPECT_EQ(plat::os::ModuleLoad("kmodtest"), 0);
}

TEST_F(LoaderTest, DoubleLoadIsEexistAndDependentsHoldTheExporter) {
  ASSERT_EQ(plat::os::ModuleLoad("kmodtest"), 0);
  EXPECT_EQ(plat::os::ModuleLoad("kmodtest"), -EEXIST);
  ASSERT_EQ(plat::os::ModuleLoad("kmoddep"), 0);
  // The list is in load order, which UnloadAll relies on when it reverses it to unload dependents
  // first.
  EXPECT_EQ(LoadedModules(), (std::vector<std::string>{"kmodtest", "kmoddep"}));

  // kmoddep uses a symbol of kmodtest, so the exporter must stay until kmoddep is gone.
  EXPECT_EQ(plat::os::ModuleUnload("kmodtest"), -EBUSY);
  EXPECT_EQ(plat::os::ModuleUnload("kmoddep"), 0);
  EXPECT_EQ(plat::os::ModuleUnload("kmodtest"), 0);
  EXPECT_TRUE(LoadedModules().empty());
}

TEST_F(LoaderTest, ModuleNeedingAnUnloadedExporterFails) {
  // The loader's messages go to stderr. They are captured to check that the log names the missing
  // symbol, which the -ENOENT result does not.
  testing::internal::CaptureStderr();
  int r = plat::os::ModuleLoad("kmoddep");
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(r, -ENOENT);
  EXPECT_NE(log.find("kmoddep: Unknown symbol kmodtest_counter_get()"), std::string::npos) << log;
  EXPECT_TRUE(LoadedModules().empty());
}

TEST_F(LoaderTest, ReloadOfALibraryThatStayedMapped) {
  // Pinned, kmoddep stays mapped once closed, and keeps kmodtest mapped
  // through its binding: each reload must still run init, and refuse the
  // binding while kmodtest is unloaded.
  for (int round = 0; round < 2; ++round) {
    // A start value other than the default lets the log below prove that kmoddep's init ran and
    // read the live counter.
    ASSERT_EQ(plat::os::ModuleLoad("kmodtest", "start=7"), 0) << round;
    testing::internal::CaptureStderr();
    ASSERT_EQ(plat::os::ModuleLoad("kmoddep"), 0) << round;
    std::string log = testing::internal::GetCapturedStderr();
    // RTLD_NOLOAD opens nothing new and gives null if the library is not mapped. RTLD_NODELETE
    // pins the mapping, so later unloads cannot remove it.
    ASSERT_NE(dlopen("libkmoddep.so", RTLD_NOW | RTLD_GLOBAL | RTLD_NOLOAD | RTLD_NODELETE), nullptr);
    EXPECT_NE(log.find("kmoddep: kmodtest counter 7"), std::string::npos) << round << log;
    ASSERT_EQ(plat::os::ModuleUnload("kmoddep"), 0);
    ASSERT_EQ(plat::os::ModuleUnload("kmodtest"), 0);

    testing::internal::CaptureStderr();
    // The old binding still points into mapped memory, so the refusal must come from the loader's
    // own record of loaded modules.
    EXPECT_EQ(plat::os::ModuleLoad("kmoddep"), -ENOENT) << round;
    log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("kmoddep: Unknown symbol kmodtest_counter_get()"), std::string::npos) << round << log;
  }
}

TEST_F(LoaderTest, ParametersApplyToOneLoadOnly) {
  // The quotes keep the space inside the value; without them it would separate two parameters.
  ASSERT_EQ(plat::os::ModuleLoad("kmodtest", "start=41 tag=\"two words\""), 0);
  EXPECT_EQ(ReadAll("/proc/kmodtest"), "tag=two words counter=41 queued=0\n");
  ASSERT_EQ(plat::os::ModuleUnload("kmodtest"), 0);

  ASSERT_EQ(plat::os::ModuleLoad("kmodtest"), 0);
  // Without arguments the defaults are back, so nothing of the first load's tag or counter
  // survives.
  EXPECT_EQ(ReadAll("/proc/kmodtest"), "tag=plain counter=0 queued=0\n");
}

TEST_F(LoaderTest, FreeMajorFromParameter) {
  ASSERT_EQ(plat::os::ModuleLoad("kmodtest", "major=0"), 0);
  // The driver takes the highest free major, which is MAX_CHRDEV - 1 while no other dynamic one is
  // registered, so the node can be made before asking the driver.
  ASSERT_EQ(plat::kernel::MakeNode("/dev/kmodtest9", MAX_CHRDEV - 1, 0), 0);
  int fd = plat_open("/dev/kmodtest9", O_RDONLY);
  ASSERT_GE(fd, 0);
  kmodtest_info info{};
  info.size = sizeof info;
  EXPECT_EQ(plat_ioctl(fd, KMODTEST_IOC_INFO, &info), 0);
  EXPECT_EQ(info.major, MAX_CHRDEV - 1);
  // Must come before TearDown, as the open file would make the unload fail.
  plat_close(fd);
  EXPECT_EQ(plat::kernel::RemoveNode("/dev/kmodtest9"), 0);
}

TEST_F(LoaderTest, UnloadRunsExitAndStopsTheThread) {
  ASSERT_EQ(plat::os::ModuleLoad("kmodtest"), 0);
  ASSERT_EQ(plat::kernel::MakeNode("/dev/kmodtest0", kKmodtestMajor, 0), 0);
  int fd = plat_open("/dev/kmodtest0", O_RDWR);
  ASSERT_GE(fd, 0);
  kmodtest_info info{};
  info.size = sizeof info;
  ASSERT_EQ(plat_ioctl(fd, KMODTEST_IOC_INFO, &info), 0);
  // Signal 0 sends nothing and only tests that the thread exists. The pid is kept to ask again
  // after the unload.
  EXPECT_EQ(kill_proc(info.thread_pid, 0, 0), 0);

  EXPECT_EQ(plat::os::ModuleUnload("kmodtest"), -EBUSY);  // the open file holds it
  plat_close(fd);

  testing::internal::CaptureStderr();
  EXPECT_EQ(plat::os::ModuleUnload("kmodtest"), 0);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("kmodtest: worker stops"), std::string::npos) << log;
  EXPECT_NE(log.find("kmodtest: exit"), std::string::npos) << log;

  // The same question now finds no thread, so the unload really ended the worker.
  EXPECT_EQ(kill_proc(info.thread_pid, 0, 0), -ESRCH);
  EXPECT_EQ(plat_open("/dev/kmodtest0", O_RDWR), -1);
  // The node outlives the module: its path is still found, but its major has no driver, hence
  // ENXIO and not ENOENT.
  EXPECT_EQ(errno, ENXIO);
  EXPECT_EQ(plat_open("/proc/sys/kmodtest/counter", O_RDONLY), -1);
  EXPECT_EQ(errno, ENOENT);
  // Looks at the host file behind the path too, so the entry is gone from the root folder and not
  // just hidden from plat_open.
  EXPECT_EQ(HostFile("/proc/sys/kmodtest/counter"), "missing");
  EXPECT_EQ(plat::kernel::RemoveNode("/dev/kmodtest0"), 0);
  EXPECT_EQ(plat::kernel::RemoveNode("/dev/kmodtest0"), -ENOENT);
}

// Only gives request_irq a valid handler; no test here raises the line.
irqreturn_t NoIrq(int irq, void* dev_id, struct pt_regs* regs) { return IRQ_HANDLED; }

TEST_F(LoaderTest, UnloadFreesTheInterruptsAModuleLeftRequested) {
  ASSERT_EQ(plat::os::ModuleLoad("kmodtest"), 0);
  ASSERT_EQ(plat::kernel::MakeNode("/dev/kmodtest0", kKmodtestMajor, 0), 0);
  int fd = plat_open("/dev/kmodtest0", O_RDWR);
  ASSERT_GE(fd, 0);
  // Makes the module request the line and keep it, so that the unload has something to clean up.
  ASSERT_EQ(plat_ioctl(fd, KMODTEST_IOC_IRQ, IRQ_SV1160_I2S), 0);
  int mine = 0;
  // Proves that the module holds the line; without this check, the success after the unload would
  // show nothing.
  EXPECT_EQ(request_irq(IRQ_SV1160_I2S, NoIrq, 0, "test", &mine), -EBUSY);
  plat_close(fd);
  testing::internal::CaptureStderr();
  EXPECT_EQ(plat::os::ModuleUnload("kmodtest"), 0);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("kmodtest: freeing IRQ18 (\"kmodtest\")"), std::string::npos) << log;
  // The same request now succeeds, so the unload released the line and did not just log it.
  EXPECT_EQ(request_irq(IRQ_SV1160_I2S, NoIrq, 0, "test", &mine), 0);
  // Frees with the same device pointer as the request, so the line is not left pointing at a local
  // variable.
  free_irq(IRQ_SV1160_I2S, &mine);
  EXPECT_EQ(plat::kernel::RemoveNode("/dev/kmodtest0"), 0);
}

}  // namespace

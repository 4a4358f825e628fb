// The module seam: insmod and rmmod reach the loader platform/kernel
// installs.
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "os_fixture.h"

namespace {

using os_test::OsTest;

using ModuleTest = OsTest;

TEST_F(ModuleTest, WithoutLoaderModulesAreUnavailable) {
  EXPECT_EQ(plat::os::ModuleLoad("kvd"), -ENOSYS);
  EXPECT_EQ(plat::os::ModuleUnload("kvd"), -ENOSYS);
  testing::internal::CaptureStderr();
  EXPECT_EQ(plat::os::RunCommand("insmod /home/kvd.ko"), 1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("insmod: can't insert '/home/kvd.ko'"), std::string::npos) << err;
}

TEST_F(ModuleTest, CallsReachTheLoader) {
  std::vector<std::pair<std::string, std::string>> loads;
  std::vector<std::string> unloads;
  plat::os::SetModuleLoader(
      [&](const std::string& name, const std::string& args) {
        // The fake loader uses loads as its table of loaded modules: a name already in it gives
        // -EEXIST and isn't added again.
        for (auto& l : loads)
          if (l.first == name) return -EEXIST;
        loads.emplace_back(name, args);
        return 0;
      },
      [&](const std::string& name) {
        // Recorded before the result is chosen, so the failed unload of "chimora" is expected in
        // the list as well.
        unloads.push_back(name);
        return name == "kvd" ? 0 : -ENOENT;
      });
  EXPECT_EQ(plat::os::ModuleLoad("kvd", "debug=1"), 0);
  EXPECT_EQ(plat::os::ModuleLoad("kvd"), -EEXIST);
  // The file name loses its folder, "lib" and ".so" to become "chimora"; the words after it reach
  // the loader as one string, joined by a space.
  EXPECT_EQ(plat::os::RunCommand("insmod /home/libchimora.so tones=8 voices=4"), 0);
  testing::internal::CaptureStderr();
  // "kvd.ko" becomes "kvd", which the first call loaded, so the loader's -EEXIST turns into status
  // 1 and "File exists" on stderr.
  EXPECT_EQ(plat::os::RunCommand("insmod kvd.ko"), 1);
  EXPECT_EQ(plat::os::RunCommand("rmmod kvd"), 0);
  EXPECT_EQ(plat::os::RunCommand("rmmod chimora"), 1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("File exists"), std::string::npos) << err;
  EXPECT_NE(err.find("rmmod: can't unload module 'chimora'"), std::string::npos) << err;
  EXPECT_EQ(loads, (std::vector<std::pair<std::string, std::string>>{
                       {"kvd", "debug=1"}, {"chimora", "tones=8 voices=4"}}));
  EXPECT_EQ(unloads, (std::vector<std::string>{"kvd", "chimora"}));
}

}  // namespace

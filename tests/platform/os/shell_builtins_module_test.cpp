// The shell's module builtins: file names to module names, parameters, and
// their usage texts.
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "shell_fixture.h"

namespace {

using os_test::Case;
using os_test::Check;
using os_test::ShellTest;

using Calls = std::vector<std::pair<std::string, std::string>>;

TEST_F(ShellTest, ModuleNamesAndParameters) {
  Calls calls;  // ("load" or "unload", "name args")
  plat::os::SetModuleLoader(
      [&](const std::string& name, const std::string& args) {
        // The space is added even when args is empty, hence the trailing blank in "kvd " and "x "
        // below.
        calls.emplace_back("load", name + " " + args);
        return 0;
      },
      [&](const std::string& name) {
        calls.emplace_back("unload", name);
        return 0;
      });
  // The folder, a leading "lib" and the suffix are dropped, so "/home/libx" gives "x". "lib.ko"
  // stays "lib", since dropping the prefix as well would leave an empty name. rmmod accepts -f,
  // while insmod answers it with its usage text.
  const Case cases[] = {
      {"insmod /home/kvd.ko", 0, "", ""},
      {"insmod libchimora.so tones=8 voices=4", 0, "", ""},
      {"insmod /home/libx", 0, "", ""},
      {"insmod lib.ko", 0, "", ""},
      {"insmod", 1, "", "usage: insmod FILE [SYMBOL=VALUE]..."},
      {"insmod -f kvd.ko", 1, "", "usage: insmod FILE"},
      {"rmmod -f /home/kvd.ko libchimora.so", 0, "", ""},
      {"rmmod", 1, "", "usage: rmmod MODULE..."},
      {"rmmod -w", 1, "", "usage: rmmod MODULE..."},
  };
  for (const auto& c : cases) Check(c);
  // The cases that end in a usage text add no entry, so they must have stopped before the loader
  // was called.
  EXPECT_EQ(calls, (Calls{{"load", "kvd "},
                          {"load", "chimora tones=8 voices=4"},
                          {"load", "x "},
                          {"load", "lib "},
                          {"unload", "kvd"},
                          {"unload", "chimora"}}));
}

TEST_F(ShellTest, ModuleErrorsNameTheFile) {
  // The loader reports errors as negated errno values; the builtins print the system's text for
  // them.
  plat::os::SetModuleLoader([](const std::string&, const std::string&) { return -ENOEXEC; },
                            [](const std::string&) { return -EBUSY; });
  // The message shows the path as typed, not the module name "kvd" made from it.
  Check({"insmod /home/kvd.ko", 1, "", "insmod: can't insert '/home/kvd.ko': Exec format error\n"});
  // Each module is tried; the status tells that one failed.
  Check({"rmmod kvd chimora", 1, "",
         "rmmod: can't unload module 'kvd': Device or resource busy\n"
         "rmmod: can't unload module 'chimora': Device or resource busy\n"});
}

}  // namespace

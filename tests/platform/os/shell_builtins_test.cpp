// The registry of the shell's builtins: one entry per command word across
// the kinds, so that no kind's builtin hides another's.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform/os/shell_builtins.h"

namespace {

using plat::os::shell::Builtin;

TEST(ShellBuiltins, EachNameIsOneEntry) {
  std::set<std::string> names;
  for (auto kind : {plat::os::shell::FileBuiltins, plat::os::shell::ModuleBuiltins,
                    plat::os::shell::SystemBuiltins}) {
    for (const Builtin& b : kind()) {
      EXPECT_TRUE(names.insert(b.name).second) << b.name;
      EXPECT_EQ(plat::os::shell::FindBuiltin(b.name), &b) << b.name;
    }
  }
  EXPECT_EQ(plat::os::shell::FindBuiltin("frob"), nullptr);
  EXPECT_EQ(plat::os::shell::FindBuiltin(""), nullptr);
}

}  // namespace

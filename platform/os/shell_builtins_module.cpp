// The shell's module builtins: insmod and rmmod, through the module seam.
#include <cstring>

#include "platform/os/os.h"
#include "platform/os/shell_builtins.h"
#include "platform/os/shell_support.h"

namespace plat::os::shell {
namespace {

// "/home/kvd.ko" and "libkvd.so" are the module "kvd".
std::string ModuleName(const std::string& arg) {
  std::string name = BaseName(arg);
  for (const char* suffix : {".ko", ".so"}) {
    size_t len = std::strlen(suffix);
    if (name.size() > len && name.compare(name.size() - len, len, suffix) == 0) {
      name.resize(name.size() - len);
      break;
    }
  }
  if (name.size() > 3 && name.compare(0, 3, "lib") == 0) name = name.substr(3);
  return name;
}

int Insmod(const std::vector<std::string>& args, Io& io) {
  if (args.empty() || args[0].empty() || args[0][0] == '-') {
    io.err += "usage: insmod FILE [SYMBOL=VALUE]...\n";
    return 1;
  }
  std::string params;
  for (size_t i = 1; i < args.size(); ++i) {
    if (i > 1) params += ' ';
    params += args[i];
  }
  int rc = ModuleLoad(ModuleName(args[0]), params);
  if (rc < 0) {
    io.err += "insmod: can't insert '" + args[0] + "': " + Err(-rc) + "\n";
    return 1;
  }
  return 0;
}

int Rmmod(const std::vector<std::string>& args, Io& io) {
  int status = 0;
  int names = 0;
  for (const auto& a : args) {
    if (!a.empty() && a[0] == '-') continue;  // -f, -w: no meaning here
    ++names;
    int rc = ModuleUnload(ModuleName(a));
    if (rc < 0) {
      io.err += "rmmod: can't unload module '" + a + "': " + Err(-rc) + "\n";
      status = 1;
    }
  }
  if (names == 0) {
    io.err += "usage: rmmod MODULE...\n";
    return 1;
  }
  return status;
}

constexpr Builtin kModuleBuiltins[] = {
    {"insmod", Insmod},
    {"rmmod", Rmmod},
};

}  // namespace

std::span<const Builtin> ModuleBuiltins() { return kModuleBuiltins; }

}  // namespace plat::os::shell

// The shell's system and network builtins: the host name, reboot and halt
// through their seams; commands with a system-wide effect (mounts, network
// set-up, IPsec keys, ping) are recorded and do nothing.
#include <cerrno>

#include "platform/os/os.h"
#include "platform/os/shell_builtins.h"
#include "platform/os/shell_support.h"

namespace plat::os::shell {
namespace {

int Hostname(const std::vector<std::string>& args, Io& io) {
  if (args.empty()) {
    char name[72];
    if (GetHostName(name, sizeof name) != 0) {
      io.err += "hostname: " + Err(errno) + "\n";
      return 1;
    }
    io.out += std::string(name) + "\n";
    return 0;
  }
  if (args.size() > 1 || args[0].empty() || args[0][0] == '-') {
    io.err += "usage: hostname [NAME]\n";
    return 1;
  }
  if (SetHostName(args[0].c_str(), args[0].size()) != 0) {
    io.err += "hostname: sethostname: " + Err(errno) + "\n";
    return 1;
  }
  return 0;
}

int Reboot(const std::vector<std::string>&, Io& io) {
  if (RequestReboot() != 0) {
    io.err += "reboot: " + Err(errno) + "\n";
    return 1;
  }
  return 0;
}

int Halt(const std::vector<std::string>&, Io& io) {
  if (RequestSystemStop() != 0) {
    io.err += "halt: " + Err(errno) + "\n";
    return 1;
  }
  return 0;
}

constexpr Builtin kSystemBuiltins[] = {
    {"hostname", Hostname},
    {"reboot", Reboot},
    {"halt", Halt},
    {"poweroff", Halt},
    {"mount", kEmulated},
    {"umount", kEmulated},
    {"losetup", kEmulated},
    {"ifconfig", kEmulated},
    {"route", kEmulated},
    {"setkey", kEmulated},
    {"/home/setkey", kEmulated},
    {"ping", kEmulated},
};

}  // namespace

std::span<const Builtin> SystemBuiltins() { return kSystemBuiltins; }

}  // namespace plat::os::shell

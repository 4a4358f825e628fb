// The registry of the shell's builtins, and the option parsing they share.
#include "platform/os/shell_builtins.h"

#include <cstring>

namespace plat::os::shell {

const Builtin* FindBuiltin(std::string_view word) {
  using Kind = std::span<const Builtin> (*)();
  static constexpr Kind kKinds[] = {FileBuiltins, ModuleBuiltins, SystemBuiltins};
  for (Kind kind : kKinds)
    for (const Builtin& b : kind())
      if (word == b.name) return &b;
  return nullptr;
}

bool Flags(const std::vector<std::string>& args, const char* name, const char* allowed,
           std::string* flags, std::vector<std::string>* operands, Io& io) {
  size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (a.size() < 2 || a[0] != '-') break;
    for (size_t j = 1; j < a.size(); ++j) {
      if (!std::strchr(allowed, a[j])) {
        io.err += std::string(name) + ": invalid option -- '" + a[j] + "'\n";
        return false;
      }
      *flags += a[j];
    }
  }
  operands->assign(args.begin() + static_cast<long>(i), args.end());
  return true;
}

}  // namespace plat::os::shell

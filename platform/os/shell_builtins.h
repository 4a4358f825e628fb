// The shell's builtins: each kind (files, modules, system) keeps its own
// table in its own file; the registry reads those tables. A builtin gets
// its arguments (argv[0] left out) and writes to io; the runner delivers
// io to the command's descriptors after it returns.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace plat::os::shell {

struct Io {
  std::string out;
  std::string err;
};

using BuiltinFn = int (*)(const std::vector<std::string>& args, Io& io);

// A command with a system-wide effect: recorded in the history, nothing
// done.
inline constexpr BuiltinFn kEmulated = nullptr;

struct Builtin {
  const char* name;  // the command word ("/home/setkey" for that path only)
  BuiltinFn run;     // or kEmulated
};

// The tables of each kind.
std::span<const Builtin> FileBuiltins();    // shell_builtins_file.cpp
std::span<const Builtin> ModuleBuiltins();  // shell_builtins_module.cpp
std::span<const Builtin> SystemBuiltins();  // shell_builtins_system.cpp

// The builtin of a command word, or nullptr.
const Builtin* FindBuiltin(std::string_view word);

// Leading "-xyz" words; "--" ends them. Unknown letters are an error,
// reported on io as "NAME: invalid option -- 'x'".
bool Flags(const std::vector<std::string>& args, const char* name, const char* allowed,
           std::string* flags, std::vector<std::string>* operands, Io& io);

}  // namespace plat::os::shell

// Vendor programs the handset's shell runs, served by the platform part
// that emulates their device (the WLAN tool "wl" by the WLAN driver).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace plat::os {

// A tool gets its arguments (the command word left out) and writes its
// output; it returns the exit status.
using ShellTool = std::function<int(const std::vector<std::string>& args, std::string* out, std::string* err)>;
// Installs (or, with an empty tool, removes) the tool of a command word.
// Without one the word is not found (status 127).
void SetShellTool(const std::string& name, ShellTool tool);

}  // namespace plat::os

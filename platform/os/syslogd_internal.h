// Between the handset's openlog/syslog calls and the emulated syslogd.
#pragma once

#include <cstddef>
#include <string>

namespace plat::os::syslogd {

// The longest message a syslog call formats, its terminating NUL included.
inline constexpr std::size_t kMessageMax = 1024;

// One line to the running daemon (priority with its facility); dropped
// when none runs.
void Write(int priority, const std::string& ident, const char* msg);

}  // namespace plat::os::syslogd

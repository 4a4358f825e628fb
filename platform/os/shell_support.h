// What the shell's runner and builtins share: whole reads and writes,
// error texts and handset path names.
#pragma once

#include <string>

namespace plat::os::shell {

// strerror's text.
std::string Err(int e);

// The whole string to fd (retrying on EINTR); false with errno.
bool WriteAll(int fd, const std::string& s);
// Everything up to end of file, appended to *out; false with errno.
bool ReadAll(int fd, std::string* out);

// The handset path with "." and ".." resolved (".." stops at the top).
std::string Normal(const std::string& p);
// The last component, trailing slashes ignored.
std::string BaseName(const std::string& p);
// True for the host path of the root folder itself.
bool IsRootFolder(const std::string& host);

}  // namespace plat::os::shell

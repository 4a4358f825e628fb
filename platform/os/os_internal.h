// Helpers shared by the seams of plat_os (not part of its interface).
#pragma once

#include <sys/types.h>

#include <string>

namespace plat::os {

// Replaces a host file by temp file and rename, creating missing parent
// folders. 0, or -1 with errno.
int WriteFileAtomic(const std::string& host_path, const std::string& data, mode_t mode);

// Reads at most `limit` bytes of a host file. 0, or -1 with errno.
int ReadSmallFile(const std::string& host_path, std::string* out, size_t limit);

}  // namespace plat::os

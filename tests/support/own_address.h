// A loopback address of this test process's own (127.x.y.z from its pid),
// so that handsets run side by side never draw the same RAS port on one
// address.
#pragma once

#include <unistd.h>

#include <string>

namespace handset_testing {

inline std::string OwnAddress() {
  const unsigned pid = static_cast<unsigned>(getpid());
  return "127." + std::to_string(1 + (pid >> 16) % 250) + "." + std::to_string((pid >> 8) & 255) + "." +
         std::to_string(pid & 255);
}

}  // namespace handset_testing

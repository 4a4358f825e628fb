// Every Unix socket the system binds under the root folder, as handset
// paths. Their owners take the names from here, and boot refuses a root
// folder too long for the longest of them to fit in sun_path, since tools
// and peers reach each socket by its whole host path.
#pragma once

#include <sys/un.h>

#include <cstddef>
#include <string_view>

namespace plat::fs {

// boot's request socket (datagrams "stop", "reboot").
inline constexpr char kInitSocket[] = "/run/init.sock";
// The board control socket (stream).
inline constexpr char kBoardSocket[] = "/run/board.sock";
// The program's working folder, where the call manager binds its queues
// "que_00" to "que_99" (kQueueNameFormat with the queue number).
inline constexpr char kProgramFolder[] = "/phone";
inline constexpr char kQueueNameFormat[] = "que_%02d";
inline constexpr size_t kQueueNameLength = 6;
// The debug shell: a link at kDebugShellLink to the socket kDebugShellSocketName
// in the private folder kDebugShellLink + kDebugShellFolderSuffix.
inline constexpr char kDebugShellLink[] = "/data/debug";
inline constexpr char kDebugShellFolderSuffix[] = ".d";
inline constexpr char kDebugShellSocketName[] = "sock";

// The length of the longest socket path under the root folder, counted
// from the root folder's end ("/data/debug.d/sock").
constexpr size_t LongestRootSocket() {
  const size_t lengths[] = {
      std::string_view(kInitSocket).size(),
      std::string_view(kBoardSocket).size(),
      std::string_view(kProgramFolder).size() + 1 + kQueueNameLength,
      std::string_view(kDebugShellLink).size() + std::string_view(kDebugShellFolderSuffix).size() + 1 +
          std::string_view(kDebugShellSocketName).size(),
  };
  size_t longest = 0;
  for (size_t n : lengths) longest = n > longest ? n : longest;
  return longest;
}

// The longest root folder path (absolute, links resolved) whose sockets
// all fit in sun_path with its terminating NUL.
inline constexpr size_t kMaxRootLength = sizeof(sockaddr_un::sun_path) - 1 - LongestRootSocket();

}  // namespace plat::fs

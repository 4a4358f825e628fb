// Inside the device framework: the open-file table and the readiness token
// (shared by device.cpp and dev_io.cpp; not for drivers).
#pragma once

#include <memory>
#include <string>

namespace plat::board {

class OpenFile;

class DeviceTable {
 public:
  // Re-reads the device's Poll() mask and keeps one token byte in the
  // socket while POLLIN or POLLPRI is set.
  static void Refresh(OpenFile& f);
  // Closes both socket ends once; later Refresh calls do nothing.
  static void CloseEnds(OpenFile& f);

  static void AddOpen(std::shared_ptr<OpenFile> f);
  // Removes the descriptor from the table and returns its open file.
  static std::shared_ptr<OpenFile> TakeOpen(int fd);
};

// Lexical form of an absolute path ("//dev/./x" -> "/dev/x"); ".." stops at
// "/". Relative paths come back unchanged.
std::string NormalPath(const std::string& path);

}  // namespace plat::board

// What the organiser and phonebook servers' processes share: a message
// block with its parameters cleared, and the start-up read of a folder of
// record files through the file API.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "handset_app/rtk/rtk.h"

// A kernel block of sizeof(T) bytes, cleared after its header; null when
// none could be had.
template <typename T>
T* smc_NewMessage() {
  auto* m = static_cast<T*>(RtkGetMemory(sizeof(T)));
  if (m != nullptr) {
    std::memset(reinterpret_cast<uint8_t*>(m) + sizeof(RtkMessage), 0, sizeof(T) - sizeof(RtkMessage));
  }
  return m;
}

// Calls each(bytes, length) for every file of the folder whose name does
// not begin with '.' and that holds at most max_size bytes (a larger file is
// given as its first max_size + 1 bytes, so that the caller refuses it).
void smc_ReadFolderFiles(const std::string& folder, size_t max_size,
                         const std::function<void(const uint8_t* bytes, size_t length)>& each);

// The display, /dev/lcd: a 128 x 128 panel of 16-bit 5-6-5 pixels whose
// frame buffer (256 bytes a row) is mapped by the handset. The device
// records every request it gets and keeps the panel's state: blanked,
// light, contrast, and a copy of the frame buffer as last refreshed.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/board/clock.h"
#include "platform/board/device.h"

namespace plat::devices {

class LcdDevice : public plat::board::Device {
 public:
  static constexpr const char* kNode = "/dev/lcd";
  static constexpr int kWidth = 128;
  static constexpr int kHeight = 128;
  static constexpr size_t kRowBytes = kWidth * 2;
  static constexpr size_t kFrameBytes = kRowBytes * kHeight;

  // ioctl requests. kLight and kContrast take their value as the
  // argument; kRefresh a pointer to a 32-bit word whose bytes, from the
  // most significant, are the first row, the last row, the first column
  // and the last column.
  static constexpr unsigned long kInit = 0x4C98;  // sent once after the open
  static constexpr unsigned long kBlank = 0x4C93;
  static constexpr unsigned long kUnblank = 0x4C92;
  static constexpr unsigned long kLight = 0x4C81;
  static constexpr unsigned long kContrast = 0x4C97;
  static constexpr unsigned long kRefresh = 0x40044C96;

  static constexpr uint32_t RefreshWord(uint8_t top, uint8_t bottom, uint8_t left, uint8_t right) {
    return uint32_t{top} << 24 | uint32_t{bottom} << 16 | uint32_t{left} << 8 | right;
  }

  struct Request {
    unsigned long request;
    uint32_t value;  // the argument, or the refresh word
    long result;
    plat::board::Nanos when;
  };
  struct State {
    bool initialised;
    bool blanked;
    bool light;
    uint8_t contrast;
    uint64_t refreshes;
  };

  LcdDevice();

  long Ioctl(plat::board::OpenFile& f, unsigned long request, uintptr_t arg) override;
  void* Mmap(plat::board::OpenFile& f, size_t length, off_t offset, int* err) override;

  std::vector<Request> Requests();
  void ClearRequests();
  State GetState();
  // The panel as the refreshes left it: kWidth x kHeight pixels by rows.
  std::vector<uint16_t> Panel();

 private:
  static constexpr size_t kMaxRequests = 4096;
  std::mutex mu_;
  std::vector<Request> requests_;
  State state_{false, false, false, 0, 0};
  std::vector<uint16_t> frame_;  // the mapped memory; never resized
  std::vector<uint16_t> panel_;
};

// The board control command "lcd": "lcd panel" answers the panel as 128
// lines of 128 pixels, four hex digits each; "lcd state" the panel's state.
void RegisterLcdCommands();

}  // namespace plat::devices

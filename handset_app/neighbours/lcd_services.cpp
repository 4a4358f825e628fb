#include "handset_app/neighbours/lcd_services.h"

#include <fcntl.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/board/dev_io.h"
#include "platform/devices/lcd_device.h"

std::atomic<uint8_t> CurWorkingScreen{0};
uint16_t vScreenMem[kLcdScreenPages * kLcdPagePixels];

namespace hs_lcd {
namespace {

using plat::devices::LcdDevice;
static_assert(LcdDevice::kWidth == kLcdScreenWidth && LcdDevice::kHeight == kLcdScreenHeight);

struct Lcd {
  std::mutex mu;
  bool tried = false;
  int fd = -1;
  uint16_t* frame = nullptr;
};

// The device, opened and mapped at the first call; -1 when it cannot be.
Lcd& Device() {
  static Lcd* lcd = new Lcd;  // outlives every caller
  std::lock_guard<std::mutex> lk(lcd->mu);
  if (!lcd->tried) {
    lcd->tried = true;
    lcd->fd = plat_open(LcdDevice::kNode, O_RDWR | O_CLOEXEC);
    if (lcd->fd >= 0) {
      void* p = plat_mmap(nullptr, LcdDevice::kFrameBytes, PROT_READ | PROT_WRITE, MAP_SHARED, lcd->fd, 0);
      if (p != MAP_FAILED) lcd->frame = static_cast<uint16_t*>(p);
    }
  }
  return *lcd;
}

void Request(unsigned long request, uintptr_t argument) {
  int fd = Device().fd;
  if (fd >= 0) plat_ioctl(fd, request, argument);
}

}  // namespace

void Control(int control, int argument) {
  switch (control) {
    case kLcdControlBlank: Request(LcdDevice::kBlank, 0); break;
    case kLcdControlUnblank: Request(LcdDevice::kUnblank, 0); break;
    case kLcdControlLight: Request(LcdDevice::kLight, argument != 0 ? 1 : 0); break;
    default: break;
  }
}

void SetContrast(unsigned char value) { Request(LcdDevice::kContrast, value); }

void RefreshArea(int x, int y, int right, int bottom) {
  if (right < x || bottom < y) return;
  int last_row = std::min(bottom, kLcdScreenHeight) - 1;
  int last_col = std::min(right, kLcdScreenWidth) - 1;
  if (x < 0 || y < 0 || y > last_row || x > last_col) return;
  int working = CurWorkingScreen.load();
  if (working >= kLcdScreenPages) return;  // no such page
  Lcd& lcd = Device();
  if (lcd.fd < 0 || lcd.frame == nullptr) return;
  const uint16_t* page = vScreenMem + working * kLcdPagePixels;
  for (int row = y; row <= last_row; ++row) {
    std::memcpy(lcd.frame + row * kLcdScreenWidth, page + row * kLcdScreenWidth, LcdDevice::kRowBytes);
  }
  uint32_t word = LcdDevice::RefreshWord(static_cast<uint8_t>(y), static_cast<uint8_t>(last_row),
                                         static_cast<uint8_t>(x), static_cast<uint8_t>(last_col));
  plat_ioctl(lcd.fd, LcdDevice::kRefresh, &word);
}

void WriteFormattedText(const char*, int, int, int, int page, int) {
  if (page >= 2 || page < 0) return;
  CurWorkingScreen.store(static_cast<uint8_t>(page));
}

}  // namespace hs_lcd

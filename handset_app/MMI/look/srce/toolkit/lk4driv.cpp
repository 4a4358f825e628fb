/*
 * Carries pixels from the pages of screen memory to the mapped frame of the LCD device and tells
 * the device which part to show. A refresh request leaves here as a message to HSC, and the flush
 * later copies whole rows and issues the refresh. A flush first waits for a screen update under
 * way on another thread, then takes the screen lock, then the device lock; keep that order. Until
 * the device is open and mapped, flushes do nothing.
 */
#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"

#include <fcntl.h>
#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <thread>

#include "handset_app/hw/hkbd/hkbd.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/neighbours/neighbour_services.h"
#include "handset_app/rtk/rtk.h"
#include "platform/board/dev_io.h"
#include "platform/devices/lcd_device.h"

uint16_t vScreenMem[kLcdPages * kLcdPagePixels];
std::atomic<uint8_t> CurWorkingScreen{0};

namespace {

using plat::devices::LcdDevice;
// The flush computes offsets and copy lengths from the kLcd constants, so a device of another size
// would make it write outside the mapping or shear the picture.
static_assert(LcdDevice::kWidth == kLcdWidth && LcdDevice::kHeight == kLcdHeight);
static_assert(LcdDevice::kFrameBytes == kLcdFrameBytes);
static_assert(sizeof(RtkMessage) + sizeof(HscInvalidReq) == 20);

// The lock is recursive because writers nest: lk4_10WriteWindow1 holds it while it calls
// lk4_10WriteWindow, which takes it again. A plain mutex would deadlock there.
std::recursive_mutex& ScreenMutex() {
  static auto* mu = new std::recursive_mutex;  // outlives every task
  return *mu;
}

// The open device and its mapped frame. The flushes of the HSC and ENV
// tasks hold the lock while they copy and show.
struct LcdState {
  std::mutex mu;
  // The two fields are tested separately: after a failed mapping fd is open while frame is null,
  // so control requests still reach the device but flushes return early.
  int fd = -1;
  uint16_t* frame = nullptr;
};
LcdState& Lcd() {
  static auto* lcd = new LcdState;
  return *lcd;
}

// The screen update under way: its thread and depth.
struct UpdateGate {
  std::mutex mu;
  std::condition_variable ended;
  // Meaningful only while depth is above 0; it is cleared when the outermost update ends.
  std::thread::id owner;
  int depth = 0;
};
UpdateGate& Gate() {
  static auto* gate = new UpdateGate;
  return *gate;
}
constexpr auto kUpdateWait = std::chrono::milliseconds(500);

void WaitForUpdateEnd() {
  UpdateGate& g = Gate();
  std::unique_lock<std::mutex> lk(g.mu);
  // The thread that owns the update must not wait for itself; its own flush would otherwise stall
  // for the whole timeout.
  if (g.depth == 0 || g.owner == std::this_thread::get_id()) return;
  // The result is ignored on purpose of the bound: after 500 ms the flush goes ahead even if the
  // update still runs, so a long event delays the panel but cannot block it for good.
  g.ended.wait_for(lk, kUpdateWait, [&] { return g.depth == 0; });
}

std::atomic<uint8_t> g_font{0};
std::atomic<uint8_t> g_text_state2{0};

void Request(unsigned long request, uintptr_t argument) {
  LcdState& lcd = Lcd();
  // Held across the ioctl so that the descriptor cannot be closed or replaced between the test and
  // the call.
  std::lock_guard<std::mutex> lk(lcd.mu);
  if (lcd.fd >= 0) plat_ioctl(lcd.fd, request, argument);
}

void Obsolete(const char* name) { std::printf("Warning: %s called\n", name); }

}  // namespace

std::unique_lock<std::recursive_mutex> lcd_LockScreen() { return std::unique_lock<std::recursive_mutex>(ScreenMutex()); }

LcdScreenUpdate::LcdScreenUpdate() {
  UpdateGate& g = Gate();
  std::lock_guard<std::mutex> lk(g.mu);
  if (g.depth++ == 0) g.owner = std::this_thread::get_id();
}

LcdScreenUpdate::~LcdScreenUpdate() {
  UpdateGate& g = Gate();
  {
    std::lock_guard<std::mutex> lk(g.mu);
    // A nested update only lowers the count; waiting flushes are woken when the outermost one
    // ends.
    if (--g.depth != 0) return;
    g.owner = std::thread::id();
  }
  g.ended.notify_all();
}

// Bit 5 is tested before bit 10, and both need bit 7. For example 0xB0 gives 18, 0x20 alone gives
// -1, and 0x0810 with `run` gives 4 + 32 = 36. Bit 6 counts only when bits 4, 5 and 10 are clear.
int lcd_TextRasterMode(uint16_t bits, bool run) {
  const bool b4 = (bits & 0x10) != 0, b6 = (bits & 0x40) != 0, b7 = (bits & 0x80) != 0;
  int mode;
  if ((bits & 0x20) != 0) {
    if (!b7) return -1;
    mode = b4 ? 18 : 17;
  } else if ((bits & 0x400) != 0) {
    if (!b7) return -1;
    mode = b4 ? 20 : 19;
  } else {
    mode = b4 ? 4 : b6 ? 2 : 0;
  }
  if (run && (bits & 0x800) != 0) mode += 32;
  return mode;
}

void lcd_OpenFrame(void) {
  {
    LcdState& lcd = Lcd();
    std::lock_guard<std::mutex> lk(lcd.mu);
    // Opened again when called again (a new board in tests).
    if (lcd.frame != nullptr) plat_munmap(lcd.frame, kLcdFrameBytes);
    if (lcd.fd >= 0) plat_close(lcd.fd);
    lcd.frame = nullptr;
    lcd.fd = -1;
    {
      lcd.fd = plat_open(LcdDevice::kNode, O_RDWR | O_CLOEXEC);
      if (lcd.fd < 0) {
        // Without a device there is nothing to map: one report.
        din3_0GeneralDefense(DIN3_BLOCKING, kLcdDefOpen);
      } else {
        plat_ioctl(lcd.fd, LcdDevice::kInit, 1);
        void* p = plat_mmap(nullptr, kLcdFrameBytes, PROT_READ | PROT_WRITE, MAP_SHARED, lcd.fd, 0);
        if (p == MAP_FAILED) {
          din3_0GeneralDefense(DIN3_BLOCKING, kLcdDefMap);
        } else {
          // Set only after a successful mapping, so MAP_FAILED, which is not null, never passes
          // for a frame.
          lcd.frame = static_cast<uint16_t*>(p);
        }
      }
    }
  }
}

void lcd_CloseDevice(void) {
  LcdState& lcd = Lcd();
  // Closing twice, or without an open, does nothing, because both fields return to their closed
  // values below.
  std::lock_guard<std::mutex> lk(lcd.mu);
  if (lcd.frame != nullptr) plat_munmap(lcd.frame, kLcdFrameBytes);
  if (lcd.fd >= 0) plat_close(lcd.fd);
  lcd.frame = nullptr;
  lcd.fd = -1;
}

void lk4_9LcdInvalidate(uint16_t x, uint16_t y, uint16_t width, uint16_t height, uint8_t keep, uint8_t page) {
  auto* m = static_cast<RtkMessage*>(RtkGetMemory(sizeof(RtkMessage) + sizeof(HscInvalidReq)));
  // Without memory the request is dropped silently and that area is not refreshed by this call.
  if (m == nullptr) return;
  HscInvalidReq q{};
  q.x = x, q.y = y, q.width = width, q.height = height;
  q.keep_page = keep;
  q.page = page;
  std::memcpy(RtkParams(m), &q, sizeof q);
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMI), RtkAddress(0, PID_HSC), MOBI_LCD_INVALID_REQ, m);
}

void lk4_InvalidateRect(uint16_t x, uint16_t y, uint16_t width, uint16_t height, uint8_t keep) {
  lk4_9LcdInvalidate(x, y, width, height, keep, 0);
}

void lcd_FlushPage(uint8_t page, uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1) {
  if (page >= kLcdPages || y0 >= y1 || x0 >= x1 || x0 >= kLcdWidth || y0 >= kLcdHeight) return;
  y1 = std::min<uint16_t>(y1, kLcdHeight);
  x1 = std::min<uint16_t>(x1, kLcdWidth);
  // Must come before the screen lock: waiting with the lock held would stop the updating thread
  // from drawing, and the update could not end before the timeout.
  WaitForUpdateEnd();
  auto screen = lcd_LockScreen();
  LcdState& lcd = Lcd();
  std::lock_guard<std::mutex> lk(lcd.mu);
  if (lcd.fd < 0 || lcd.frame == nullptr) return;
  const uint16_t* from = vScreenMem + page * kLcdPagePixels;
  // Rows 16 to 31 start at pixel 2048 and take 16 * 128 * 2 = 4096 bytes.
  std::memcpy(lcd.frame + y0 * kLcdWidth, from + y0 * kLcdWidth, static_cast<size_t>(y1 - y0) * kLcdWidth * 2);
  // The refresh word takes inclusive ends. With x0 100 and x1 300, x1 is clamped to 128 and the
  // last column is 127.
  uint32_t word = LcdDevice::RefreshWord(static_cast<uint8_t>(y0), static_cast<uint8_t>(y1 - 1),
                                         static_cast<uint8_t>(x0), static_cast<uint8_t>(x1 - 1));
  plat_ioctl(lcd.fd, LcdDevice::kRefresh, &word);
}

void lcd_FlushRect(uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1) {
  lcd_FlushPage(CurWorkingScreen.load(), x0, y0, x1, y1);
}
void lcd_FlushRectA(uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1) { lcd_FlushRect(x0, y0, x1, y1); }
void lcd_FlushRectB(uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1) { lcd_FlushRect(x0, y0, x1, y1); }
void lcd_FlushRectC(uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1) { lcd_FlushRect(x0, y0, x1, y1); }

void lcd_FlushInvalid(int x, int y, int x1, int y1, int keep, int page) {
  if (x < 0 || y < 0 || x1 < 0 || y1 < 0) return;
  // Page 4 wins over keep: page 4 with keep 1 reads page 4, page 2 with keep 1 reads the working
  // page.
  const int source = page == kLcdCursorPage ? kLcdCursorPage : keep != 0 ? CurWorkingScreen.load() : page;
  if (source < 0 || source >= kLcdPages) return;
  // A plain cast would wrap 65536 to 0 and bring an off-screen start back onto the panel; limited
  // to 65535 it is rejected by lcd_FlushPage.
  auto clamp = [](int v) { return static_cast<uint16_t>(std::min(v, 0xFFFF)); };
  lcd_FlushPage(static_cast<uint8_t>(source), clamp(x), clamp(y), clamp(x1), clamp(y1));
}

void lcd_UpdateArea(uint8_t first_row, uint8_t last_row, uint8_t first_column, uint8_t last_column) {
  uint32_t word = LcdDevice::RefreshWord(first_row, last_row, first_column, last_column);
  // The address of a local is enough because the request is made before this function returns.
  Request(LcdDevice::kRefresh, reinterpret_cast<uintptr_t>(&word));
}

void lcd_SetWorkingScreen(uint8_t page) {
  if (page < kLcdPages) CurWorkingScreen.store(page);
}

void lcd_Control(int code, int value) {
  switch (code) {
    case kLcdControlBlank: Request(LcdDevice::kBlank, 0); break;
    case kLcdControlUnblank: Request(LcdDevice::kUnblank, 0); break;
    case kLcdControlLight: Request(LcdDevice::kLight, value != 0 ? 1 : 0); break;
    default: break;
  }
}

void lcd_SetContrast(uint8_t value) { Request(LcdDevice::kContrast, value); }

void lcd_SetTextState(uint8_t font, uint8_t second) {
  // The two values are stored separately, so a reader on another thread may see the new font with
  // the old second byte.
  if (font != 255) g_font.store(font);
  if (second != 255) g_text_state2.store(second);
}
uint8_t lcd_CurrentFont(void) { return g_font.load(); }
uint8_t lcd_TextState2(void) { return g_text_state2.load(); }

void lcd_DrawString8(const char* text, int, int, int font, int page, int) {
  if (text == nullptr || (page != 0 && page != 1)) return;
  lcd_SetTextState(static_cast<uint8_t>(font), 255);
}

void LCDWriteIndCl(void) { Obsolete("LCDWriteIndCl"); }
void LCDWriteDatCl(void) { Obsolete("LCDWriteDatCl"); }
void lcd_SetPixelArea(void) { Obsolete("lcd_SetPixelArea"); }
void lcd_InitScreen(void) { Obsolete("lcd_InitScreen"); }

// A device for the SMS/EMS engine's tests. Install() fills the engine's
// device table with this device's entries; Uninstall() puts the defaults
// back. Completions and timer expiries are queued and handed to the
// engine by Deliver(), as a device's event loop would.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "libtessan/Sms/tsnsmslib/heap/tsn_device.h"
#include "platform/png/png_image.h"

namespace tsn_test {

// The engine's events this device posts.
inline constexpr uint32_t kEventTimer = 0;
inline constexpr uint32_t kEventStoreDone = 59;
inline constexpr uint32_t kEventStoreFailed = 60;

inline constexpr int kFrameSide = 128;

struct PhoneBookEntry {
  std::u16string name;
  std::string number;
};

struct PostedEvent {
  uint32_t type;
  uint32_t param;
  uintptr_t data;
};

class TestDevice {
 public:
  // `folder`: the test's own folder; the persistent copy is folder/store.img.
  explicit TestDevice(std::string folder);
  ~TestDevice();
  TestDevice(const TestDevice&) = delete;
  TestDevice& operator=(const TestDevice&) = delete;

  void Install();
  void Uninstall();

  // Where queued events go; by default they stay in Delivered().
  std::function<uint32_t(uint32_t type, uint32_t param, uintptr_t data)> post;
  // Hands every queued event to `post` in order; the number handed.
  int Deliver();
  const std::vector<PostedEvent>& Pending() const { return pending_; }
  const std::vector<PostedEvent>& Delivered() const { return delivered_; }

  // Persistent copy.
  std::string StorePath() const { return folder_ + "/store.img"; }
  // The flash requests answer non-zero (refused) while set.
  bool refuseFlash = false;
  // A taken request completes with 60 while set.
  bool failFlash = false;
  int reads = 0, writes = 0, erases = 0;
  // Writes `image` as the persistent copy (write to a new file, flush,
  // rename: a kill leaves the old or the new copy).
  bool Persist(const uint8_t* image, uint32_t size);

  // Virtual clock: seconds for DeviceGetTime, milliseconds for timers.
  uint32_t seconds = 0;
  // Moves the clock on; each timer that expires queues event 0 with its
  // handle (periodic ones again each period).
  void Advance(uint32_t ms);
  uint64_t NowMs() const { return nowMs_; }
  int ActiveTimers() const { return static_cast<int>(timers_.size()); }

  // Multi-tap: the characters of each key, stepped through by
  // DeviceGetNextChar (first 1: the key's first; 0: the next, wrapping);
  // the key timer's interval; the text entry modes asked for.
  std::map<int, std::u16string> keyChars;
  uint32_t keyTimerMs = 1000;
  std::vector<int> entryModes;

  // Texts, clipboard, phone book, identity, submissions.
  std::map<int, std::u16string> texts;
  std::u16string clipboard;
  std::vector<PhoneBookEntry> phoneBook;
  std::string imei;  // at most 15 characters
  std::string imsi;
  bool acceptSubmissions = true;
  std::vector<std::vector<uint8_t>> submitted;
  // The control records the engine handed over, copied.
  std::vector<ProxyControl> notified;

  // The frame the display entries draw into (5-6-5 pixels, white at start).
  plat::png::Picture565 frame;
  // Every text drawn, in order.
  std::vector<std::u16string> drawnTexts;
  void ClearFrame();
  // The width of a text in the device's font.
  static uint16_t TextWidth(const uint16_t* text, uint16_t length);
  bool WriteFrame(const std::string& path, std::string* err) const;

 private:
  struct Timer {
    uint64_t due;
    uint32_t period;  // 0 for a one-shot timer
  };
  static TestDevice* current_;

  void Queue(uint32_t type, uint32_t param = 0, uintptr_t data = 0);
  int Read(void* request);
  int Write(void* request);
  int Erase();
  uint8_t CreateTimer(uint32_t ms, uint8_t periodic);
  void KillTimer(uint8_t handle);
  int PhoneBook(uint16_t* name, char* number, int mode);
  uint16_t NextChar(int key, int first);
  void Fill(const DeviceRegion* region, uint16_t colour);
  void Invert(const DeviceRegion* region);
  void Bits(const DevicePoint* pos, const DeviceBitmap* bitmap);
  void Text(const DevicePoint* pos, const uint16_t* text, uint16_t length);

  std::string folder_;
  std::vector<PostedEvent> pending_;
  std::vector<PostedEvent> delivered_;
  uint64_t nowMs_ = 0;
  uint64_t subSecondMs_ = 0;
  std::map<uint8_t, Timer> timers_;
  uint8_t nextHandle_ = 1;
  int phoneCursor_ = -1;
  int tapKey_ = -1;
  size_t tapIndex_ = 0;
};

}  // namespace tsn_test

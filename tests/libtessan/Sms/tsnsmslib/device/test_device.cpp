#include "tests/libtessan/Sms/tsnsmslib/device/test_device.h"

#include "tests/libtessan/Sms/tsnsmslib/device/test_font.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace tsn_test {

TestDevice* TestDevice::current_ = nullptr;

namespace {

constexpr uint16_t kWhite = 0xFFFF;
constexpr uint16_t kBlack = 0x0000;
constexpr uint8_t kMaxTimers = 8;
constexpr size_t kNameUnits = 51;
constexpr size_t kNumberBytes = 34;
constexpr size_t kIdentityChars = 15;

bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

const TestGlyph& GlyphOf(uint16_t code) {
  if (code < kTestFontFirstChar || code >= kTestFontFirstChar + kTestFontChars) code = '?';
  return kTestFont[code - kTestFontFirstChar];
}

}  // namespace

uint16_t TestDevice::TextWidth(const uint16_t* text, uint16_t length) {
  uint32_t width = 0;
  for (uint16_t i = 0; text != nullptr && i < length && text[i] != 0; ++i) width += GlyphOf(text[i]).advance;
  return static_cast<uint16_t>(width > 0xFFFF ? 0xFFFF : width);
}

void TestDevice::Text(const DevicePoint* pos, const uint16_t* text, uint16_t length) {
  if (pos == nullptr || text == nullptr) return;
  std::u16string drawn;
  int x = pos->x;
  for (uint16_t i = 0; i < length && text[i] != 0; ++i) {
    drawn.push_back(static_cast<char16_t>(text[i]));
    const TestGlyph& glyph = GlyphOf(text[i]);
    for (int row = 0; row < kTestFontHeight && row < kTestFontMaxHeight; ++row) {
      for (int col = 0; col < glyph.advance; ++col) {
        const int px = x + col;
        const int py = pos->y + row;
        if (px < 0 || py < 0 || px >= kFrameSide || py >= kFrameSide) continue;
        if (glyph.rows[row] & (0x8000 >> col)) frame.pixels[size_t(py) * kFrameSide + size_t(px)] = kBlack;
      }
    }
    x += glyph.advance;
  }
  drawnTexts.push_back(drawn);
}

TestDevice::TestDevice(std::string folder) : folder_(std::move(folder)) { ClearFrame(); }

TestDevice::~TestDevice() {
  if (current_ == this) Uninstall();
}

void TestDevice::Install() {
  current_ = this;
  TsnDeviceOps ops{
      .DeviceGetClientRect =
          [](DeviceRect* rect) {
            *rect = DeviceRect{0, 0, kFrameSide - 1, kFrameSide - 1};
          },
      .DeviceClearOffscreenBuffer = [] { current_->ClearFrame(); },
      .DeviceClearRegion =
          [](const DeviceRegion* region, uint8_t mode) { current_->Fill(region, mode == 1 ? kBlack : kWhite); },
      .DeviceInvertRegion = [](const DeviceRegion* region) { current_->Invert(region); },
      .DeviceTextMeasure =
          [](const uint16_t* text, uint16_t length, uint8_t, uint16_t* width, uint16_t* height) {
            if (width != nullptr) *width = TextWidth(text, length);
            if (height != nullptr) *height = static_cast<uint16_t>(kTestFontHeight);
          },
      .DeviceDrawText = [](const DevicePoint* pos, const uint16_t* text, uint16_t length,
                           uint8_t) { current_->Text(pos, text, length); },
      .DeviceDrawRawBits = [](const DevicePoint* pos, const DeviceBitmap* bitmap) { current_->Bits(pos, bitmap); },
      .DeviceCreateTimer = [](uint32_t ms, uint8_t periodic) { return current_->CreateTimer(ms, periodic); },
      .DeviceKillTimer = [](uint8_t handle) { current_->KillTimer(handle); },
      .DeviceSetTextEntryMode =
          [](int mode) {
            current_->entryModes.push_back(mode);
            return 0;
          },
      .DeviceGetKeyTimerInterval = []() -> uint32_t { return current_->keyTimerMs; },
      .DeviceGetNextChar = [](int key, int first) -> uint16_t { return current_->NextChar(key, first); },
      .DeviceGetResourceString = [](int text) -> const uint16_t* {
        const auto found = current_->texts.find(text);
        return found == current_->texts.end() ? nullptr : reinterpret_cast<const uint16_t*>(found->second.c_str());
      },
      .DevicePersistMemoryAsync = [](void* request) { return current_->Write(request); },
      .DeviceReadMemoryAsync = [](void* request) { return current_->Read(request); },
      .DeviceEraseMemoryAsync = [](void*) { return current_->Erase(); },
      .DeviceGetTime =
          [](void* time) {
            if (time != nullptr) *static_cast<uint32_t*>(time) = current_->seconds;
            return 0;
          },
      .DevicePhoneBook = [](int, uint16_t* name, char* number, int mode) {
        return current_->PhoneBook(name, number, mode);
      },
      .DeviceGetIMSI = [](uint8_t* buffer) {
        std::strncpy(reinterpret_cast<char*>(buffer), current_->imsi.substr(0, kIdentityChars).c_str(),
                     kIdentityChars + 1);
        return buffer;
      },
      .DeviceGetIMEI = [](uint8_t* buffer) {
        std::strncpy(reinterpret_cast<char*>(buffer), current_->imei.substr(0, kIdentityChars).c_str(),
                     kIdentityChars + 1);
        return buffer;
      },
      .DeviceNotify =
          [](const ProxyControl* record) {
            if (record != nullptr) current_->notified.push_back(*record);
          },
      .DeviceSubmitSmsTpdu = [](const uint8_t* tpdu, uint32_t length) {
        if (!current_->acceptSubmissions) return 0;
        current_->submitted.emplace_back(tpdu, tpdu + length);
        return 1;
      },
      .DeviceQueryClipboard = []() -> uint32_t { return static_cast<uint32_t>(current_->clipboard.size() * 2); },
      .DeviceCopyFromClipboard = [](uint32_t size, uint16_t* buffer) -> uint32_t {
        const size_t units = std::min<size_t>(size / 2, current_->clipboard.size());
        for (size_t i = 0; i < units; ++i) buffer[i] = current_->clipboard[i];
        return static_cast<uint32_t>(units * 2);
      },
      .DeviceCopyToClipboard = [](uint32_t size, const uint16_t* buffer) -> uint32_t {
        current_->clipboard.assign(buffer != nullptr ? reinterpret_cast<const char16_t*>(buffer) : u"",
                                   buffer != nullptr ? size / 2 : 0);
        return size;
      },
  };
  tsn_InstallDeviceOps(ops);
}

void TestDevice::Uninstall() {
  tsn_InstallDeviceOps(TsnDeviceOps{});
  if (current_ == this) current_ = nullptr;
}

void TestDevice::Queue(uint32_t type, uint32_t param, uintptr_t data) { pending_.push_back({type, param, data}); }

int TestDevice::Deliver() {
  int handed = 0;
  while (!pending_.empty()) {
    const PostedEvent event = pending_.front();
    pending_.erase(pending_.begin());
    delivered_.push_back(event);
    if (post) post(event.type, event.param, event.data);
    ++handed;
  }
  return handed;
}

int TestDevice::Read(void* request) {
  if (refuseFlash || request == nullptr) return 1;
  ++reads;
  auto* r = static_cast<DeviceMemoryRequest*>(request);
  std::FILE* file = std::fopen(StorePath().c_str(), "rb");
  bool whole = false;
  if (file != nullptr) {
    whole = std::fread(r->memory, 1, r->size, file) == r->size;
    std::fclose(file);
  }
  Queue(whole && !failFlash ? kEventStoreDone : kEventStoreFailed);
  return 0;
}

bool TestDevice::Persist(const uint8_t* image, uint32_t size) {
  const std::string path = StorePath();
  const std::string fresh = path + ".new";
  const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool ok = WriteAll(fd, image, size) && ::fsync(fd) == 0;
  ::close(fd);
  if (!ok || std::rename(fresh.c_str(), path.c_str()) != 0) {
    std::remove(fresh.c_str());
    return false;
  }
  return true;
}

int TestDevice::Write(void* request) {
  if (refuseFlash || request == nullptr) return 1;
  ++writes;
  auto* r = static_cast<DeviceMemoryRequest*>(request);
  const bool ok = !failFlash && Persist(static_cast<const uint8_t*>(r->memory), r->size);
  Queue(ok ? kEventStoreDone : kEventStoreFailed);
  return 0;
}

int TestDevice::Erase() {
  if (refuseFlash) return 1;
  ++erases;
  std::remove(StorePath().c_str());
  Queue(failFlash ? kEventStoreFailed : kEventStoreDone);
  return 0;
}

uint8_t TestDevice::CreateTimer(uint32_t ms, uint8_t periodic) {
  if (timers_.size() >= kMaxTimers) return 0;
  uint8_t handle = nextHandle_;
  while (handle == 0 || timers_.count(handle) != 0) ++handle;
  nextHandle_ = static_cast<uint8_t>(handle + 1);
  timers_[handle] = Timer{nowMs_ + ms, periodic != 0 ? (ms != 0 ? ms : 1) : 0};
  return handle;
}

void TestDevice::KillTimer(uint8_t handle) { timers_.erase(handle); }

void TestDevice::Advance(uint32_t ms) {
  const uint64_t end = nowMs_ + ms;
  for (;;) {
    auto next = timers_.end();
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
      if (it->second.due <= end && (next == timers_.end() || it->second.due < next->second.due)) next = it;
    }
    if (next == timers_.end()) break;
    nowMs_ = next->second.due;
    const uint8_t handle = next->first;
    if (next->second.period != 0) {
      next->second.due += next->second.period;
    } else {
      timers_.erase(next);
    }
    Queue(kEventTimer, 0, handle);
  }
  nowMs_ = end;
  subSecondMs_ += ms;
  seconds = static_cast<uint32_t>(seconds + subSecondMs_ / 1000);
  subSecondMs_ %= 1000;
}

int TestDevice::PhoneBook(uint16_t* name, char* number, int mode) {
  int at = phoneCursor_;
  if (mode == 0) {
    at = 0;
  } else if (mode == 1) {
    at = phoneCursor_ + 1;
  } else if (mode == 2) {
    at = phoneCursor_ - 1;
  } else {
    return 5;
  }
  if (at < 0 || at >= static_cast<int>(phoneBook.size())) return 5;
  phoneCursor_ = at;
  const PhoneBookEntry& entry = phoneBook[static_cast<size_t>(at)];
  if (name != nullptr) {
    const size_t units = std::min(entry.name.size(), kNameUnits - 1);
    for (size_t i = 0; i < units; ++i) name[i] = entry.name[i];
    name[units] = 0;
  }
  if (number != nullptr) {
    const size_t bytes = std::min(entry.number.size(), kNumberBytes - 1);
    std::memcpy(number, entry.number.data(), bytes);
    number[bytes] = 0;
  }
  return 0;
}

uint16_t TestDevice::NextChar(int key, int first) {
  const auto found = keyChars.find(key);
  if (found == keyChars.end() || found->second.empty()) return 0;
  if (first != 0 || key != tapKey_) {
    tapKey_ = key;
    tapIndex_ = 0;
  } else {
    tapIndex_ = (tapIndex_ + 1) % found->second.size();
  }
  return found->second[tapIndex_];
}

void TestDevice::ClearFrame() {
  frame.width = kFrameSide;
  frame.height = kFrameSide;
  frame.pixels.assign(static_cast<size_t>(kFrameSide) * kFrameSide, kWhite);
}

void TestDevice::Fill(const DeviceRegion* region, uint16_t colour) {
  for (int y = region->y; y < region->y + region->height; ++y) {
    for (int x = region->x; x < region->x + region->width; ++x) {
      if (x >= 0 && y >= 0 && x < kFrameSide && y < kFrameSide) frame.pixels[size_t(y) * kFrameSide + size_t(x)] = colour;
    }
  }
}

void TestDevice::Invert(const DeviceRegion* region) {
  for (int y = region->y; y < region->y + region->height; ++y) {
    for (int x = region->x; x < region->x + region->width; ++x) {
      if (x >= 0 && y >= 0 && x < kFrameSide && y < kFrameSide) {
        uint16_t& p = frame.pixels[size_t(y) * kFrameSide + size_t(x)];
        p = static_cast<uint16_t>(~p);
      }
    }
  }
}

void TestDevice::Bits(const DevicePoint* pos, const DeviceBitmap* bitmap) {
  if (bitmap == nullptr || bitmap->data == nullptr || bitmap->bitsPerPixel != 1) return;
  const size_t stride = (size_t{bitmap->width} + 7) / 8;
  for (int row = 0; row < bitmap->height; ++row) {
    for (int col = 0; col < bitmap->width; ++col) {
      const int x = pos->x + col;
      const int y = pos->y + row;
      if (x < 0 || y < 0 || x >= kFrameSide || y >= kFrameSide) continue;
      const uint8_t byte = bitmap->data[size_t(row) * stride + size_t(col) / 8];
      if (byte & (0x80 >> (col % 8))) frame.pixels[size_t(y) * kFrameSide + size_t(x)] = kBlack;
    }
  }
}

bool TestDevice::WriteFrame(const std::string& path, std::string* err) const {
  return plat::png::WriteRgb565(path, frame, 1, err);
}

}  // namespace tsn_test

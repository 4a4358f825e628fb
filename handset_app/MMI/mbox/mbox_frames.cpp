/*
 * Turns the n-th listed MMS image into screen pixels, one frame a call, in the shared
 * ga_GraphicBuffer2. sms6_GetMmsImageFrame looks up the name, loads and opens the file unless
 * g_cached already holds it, fits the picture into a 128 by 90 area and decodes the frame asked
 * for. An animation stays open in g_cached, so its later frames need no file read, until
 * sms6_ReleaseMmsImage or another picture drops it.
 */
#include <cstring>
#include <string>
#include <vector>

#include "handset_app/MMI/mbox/mbox_image.h"
#include "handset_app/MMI/mbox/mbox_store.h"
#include "handset_app/MMI/mbox/mbox_trace.h"
#include "handset_app/files/ffs.h"
#include "platform/fs/root_fs.h"

uint8_t AniGifPlay = 0;

namespace {

// The MMS image on show: its file kept while it animates.
struct Cached {
  std::string name;
  std::vector<uint8_t> data;
  // Declared after data so that it is destroyed first, while the bytes its decoder was opened on
  // still exist.
  MboxImage image;
};
Cached g_cached;

constexpr uint16_t kAreaWidth = 128, kAreaHeight = 90, kAreaTop = 20;
constexpr uint16_t kDefaultFrameTime = 300;

}  // namespace

void sms6_ReleaseMmsImage() {
  // The decoder is closed before the bytes it was opened on are freed.
  g_cached.image.Close();
  g_cached.data.clear();
  g_cached.data.shrink_to_fit();
  g_cached.name.clear();
  AniGifPlay = 0;
}

const uint8_t* sms6_GetMmsImageFrame(uint16_t n, uint16_t frame, MboxPicture* out) {
  std::memset(ga_GraphicBuffer2, 0, sizeof ga_GraphicBuffer2);
  const char* name = sms6_MmsFileName(kMboxDirImage, n);
  if (name == nullptr || out == nullptr) return nullptr;
  if (!g_cached.image.open() || g_cached.name != name) {
    sms6_ReleaseMmsImage();
    std::string data;
    const std::string path = std::string(TFS3FsDirs[kMboxDirImage]) + "/" + name;
    // One byte past the limit is asked for, so that a file too large shows itself below instead of
    // being cut unnoticed.
    if (plat::fs::ReadFile(path, &data, kMboxReadLimit + 1) != 0 || data.empty()) {
      MBOX_TRACE("NO FILE SIZE");
      return nullptr;
    }
    if (data.size() > kMboxReadLimit) {
      MBOX_TRACE("MMI MBOX> MMS image %s larger than %u bytes", name, static_cast<unsigned>(kMboxReadLimit));
      return nullptr;
    }
    g_cached.data.assign(data.begin(), data.end());
    g_cached.name = name;
    if (!g_cached.image.Open(sms6_ImageTypeOfName(name), g_cached.data.data(), static_cast<uint32_t>(g_cached.data.size()))) {
      sms6_ReleaseMmsImage();
      return nullptr;
    }
  }
  MboxImage& image = g_cached.image;
  uint16_t w = 0, h = 0;
  // A 640 by 480 picture becomes 120 by 90 and is placed at x 4, y 20.
  sms6_FitSize(image.width(), image.height(), kAreaWidth, kAreaHeight, &w, &h);
  const uint16_t frames = image.frames();
  // Open refuses a picture without frames, so the divisor is at least 1.
  const uint16_t f = static_cast<uint16_t>(frame % frames);
  if (!image.Decode(f, w, h, ga_GraphicBuffer2, sizeof ga_GraphicBuffer2, 0xFFFF)) {
    sms6_ReleaseMmsImage();
    return nullptr;
  }
  uint16_t frame_time = kMboxStill;
  if (frames > 1) {
    const uint16_t delay = image.Delay(f);
    frame_time = delay == 0 ? kDefaultFrameTime : sms6_FrameTimeOfDelay(delay);
    AniGifPlay = 1;
  }
  *out = MboxPicture{static_cast<int16_t>((kAreaWidth - w) / 2), static_cast<int16_t>((kAreaHeight - h) / 2 + kAreaTop),
                     w, h, static_cast<uint32_t>(w) * h * 2, kMboxWallpaperBits, kMboxWallpaperVersion, frame_time,
                     static_cast<uint8_t>(frames > 0xFF ? 0xFF : frames)};
  // A still picture needs no file kept.
  if (frames <= 1) sms6_ReleaseMmsImage();
  return ga_GraphicBuffer2;
}

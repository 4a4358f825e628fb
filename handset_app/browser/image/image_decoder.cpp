/*
 * Joins the image decoders to the kit: thin adapters turn ImageMemRef operations into handle
 * calls, and a table of function pointers hands them to each decoder. ImageMemServicesInstall
 * fills that table and ImageLayoutCalls carries the porting layer's decoder, so both are set
 * before decoding relies on them. Two allocators give out plain pointers from locked handles and
 * find the handle again from a word stored in front of the block. The decoder list, the output
 * size rule and the busy scope are shared by the decoders.
 */
#include "handset_app/browser/image/image_decoder.h"

#include <cstdint>
#include <cstring>

#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/image/decoders.h"

namespace {

int MemIsNull(ImageMemRef ref) { return ref.handle == kNoMID ? 1 : 0; }
void MemSetNull(ImageMemRef* ref) { ref->handle = kNoMID; }
// The handle comes from the document memory calls, so MemFree gives it back through DocMemFreeMID.
// A failed allocation shows only as kNoMID in the reference, which callers test with memIsNull.
void MemAlloc(ImageMemRef* ref, int, uint32_t size) {
  ref->handle = DocMemAllocMID(size);
  ref->reserved[0] = 0;
  ref->reserved[1] = 0;
}
void MemFree(int, ImageMemRef ref) { DocMemFreeMID(ref.handle); }
void MemRetain(ImageMemRef ref) { HZN32MemIncUseCount(ref.handle); }
// Undoes MemRetain on the kit's use count directly, while MemReleaseCounted drops a use through
// the document memory calls, the side MemAlloc takes its handles from.
void MemRelease(int, ImageMemRef ref) { HZN32MemDecUseCount(ref.handle); }
void MemReleaseCounted(int, ImageMemRef ref) { DocMemDecUseCount(ref.handle); }
void* MemLock(ImageMemRef ref) { return HZN32LockMID(ref.handle); }
void MemUnlock(ImageMemRef ref) { HZN32UnlockMID(ref.handle); }
void* MemAddress(ImageMemRef ref) {
  if (ref.handle == kNoMID) return nullptr;
  return HZN32GetMIDData(ref.handle);
}
uint32_t MemSize(ImageMemRef ref) { return HZN32GetMIDSize(ref.handle); }

// A plain block sits in a locked handle; the handle's word lies just in
// front of the block, which starts on a 16-byte boundary so that library
// structures keep their natural alignment.
constexpr uint32_t kBlockLead = 20;

// The lead of 20 covers the 4-byte word and at most 15 bytes of rounding. A base ending in 0x0
// puts the block 16 bytes in, one ending in 0xC 4 bytes in, one ending in 0xD 19 bytes in.
void* MemBlockAlloc(uint32_t size) {
  if (size < 1 || size > kImageBlockMax) return nullptr;
  const BrowserNeighbours& n = browser_Neighbours();
  n.UISetImageRelease(0);
  HZN32MID mid = HZN32AllocMID(size + kBlockLead, 1);
  void* block = nullptr;
  if (mid != kNoMID) {
    // The lock is held until MemBlockFree, because the caller keeps a bare address.
    auto* base = static_cast<uint8_t*>(HZN32LockMID(mid));
    uintptr_t at = (reinterpret_cast<uintptr_t>(base) + 4 + 15) & ~uintptr_t{15};
    auto* p = reinterpret_cast<uint8_t*>(at);
    const uint32_t word = HZN32MIDIndex(mid);
    std::memcpy(p - 4, &word, 4);
    block = p;
  }
  // Reached after a failed allocation too, so the 0 set above never outlasts the call.
  n.UISetImageRelease(1);
  return block;
}

void MemBlockFree(void* block) {
  if (block == nullptr) return;
  const BrowserNeighbours& n = browser_Neighbours();
  n.UISetImageRelease(0);
  uint32_t word;
  std::memcpy(&word, static_cast<uint8_t*>(block) - 4, 4);
  HZN32MID mid = HZN32MIDFromIndex(word);
  HZN32UnlockMID(mid);
  HZN32FreeMID(mid);
  n.UISetImageRelease(1);
}

ImageMemServices g_services{};
// Until image_InstallLayoutCalls runs, the default members answer: detect gives 0, so the device
// decoder claims no image.
ImageLayoutCalls g_layout{};

// The porting layer's decoder, reached through the layout's calls.
int DevDetect(const ImageMemServices* s, ImageMemRef d) { return image_LayoutCalls().DecDevDetect(s, d); }
void DevInfo(const ImageMemServices* s, ImageMemRef d, uint16_t* w, uint16_t* h) {
  image_LayoutCalls().DecDevInfo(s, d, w, h);
}
ImageMemRef DevBegin(const ImageMemServices* s, ImageMemRef d) { return image_LayoutCalls().DecDevBegin(s, d); }
int DevDecode(const ImageMemServices* s, ImageMemRef st, uint32_t* delay, int restart, ImageMemRef* px,
              ImageMemRef* mask, uint16_t rw, uint16_t rh, uint16_t* wo, uint16_t* ho) {
  return image_LayoutCalls().DecDevDecode(s, st, delay, restart, px, mask, rw, rh, wo, ho);
}
void DevEnd(const ImageMemServices* s, ImageMemRef st) { image_LayoutCalls().DecDevEnd(s, st); }

const ImageDecoderDesc kDeviceDecoder = {DevDetect, DevInfo, DevBegin, DevDecode, DevEnd, "image/*"};

}  // namespace

namespace {

// Set by ImageReaderUse and read by both functions below, so it must be set before a platform
// reader allocates or frees.
const ImageMemServices* g_reader_svc = nullptr;
constexpr uint32_t kReaderLead = 20;

void* ReaderAlloc(uint32_t size) {
  ImageMemRef ref;
  g_reader_svc->memAlloc(&ref, 0, size + kReaderLead);
  if (g_reader_svc->memIsNull(ref)) return nullptr;
  auto* base = static_cast<uint8_t*>(g_reader_svc->memLock(ref));
  auto* p = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(base) + 4 + 15) & ~uintptr_t{15});
  const uint32_t index = HZN32MIDIndex(ref.handle);
  std::memcpy(p - 4, &index, 4);
  return p;
}

void ReaderFree(void* block) {
  if (block == nullptr) return;
  uint32_t index;
  std::memcpy(&index, static_cast<uint8_t*>(block) - 4, 4);
  ImageMemRef ref;
  // Only the handle is recovered; the reserved words are zero again.
  ref.handle = HZN32MIDFromIndex(index);
  g_reader_svc->memUnlock(ref);
  g_reader_svc->memFree(0, ref);
}

}  // namespace

void ImageReaderUse(const ImageMemServices* svc) { g_reader_svc = svc; }
const msgimg::Allocator kImageReaderAlloc = {ReaderAlloc, ReaderFree};

void ImageMemServicesInstall() {
  // The order must follow the struct's fields. MemLock stands twice, for memLock and memLockData.
  g_services = ImageMemServices{MemIsNull, MemSetNull, MemAlloc,  MemFree,   MemRetain,  MemRelease,    MemReleaseCounted,
                                MemLock,   MemLock,    MemUnlock, MemAddress, MemSize,   MemBlockAlloc, MemBlockFree};
}

const ImageMemServices* ImageMemServicesGet() { return &g_services; }

// Order matters: the device decoder sits ahead of GIF and those after it, so an image it accepts
// never reaches them.
const ImageDecoderDesc* const ImageDecoders[NumImageDecoders] = {
    &kWbmpDecoder, &kDeviceDecoder, &kGifDecoder, &kJpegDecoder,
    &kBmpDecoder,  &kPngDecoder,    &kWpngDecoder, &kCbmpDecoder,
};

void ImageOutputSize(uint16_t width, uint16_t height, uint16_t reqWidth, uint16_t reqHeight, uint16_t* outWidth,
                     uint16_t* outHeight) {
  if (reqWidth == 0) {
    *outWidth = width;
    *outHeight = height;
    return;
  }
  // Each side is limited by itself, so proportions may change and nothing is enlarged: 640 x 480
  // asked for at 400 x 100 gives 320 x 100.
  uint16_t w = reqWidth < width ? reqWidth : width;
  uint16_t h = reqHeight < height ? reqHeight : height;
  if (w > kImageRequestCap) w = kImageRequestCap;
  if (h > kImageRequestCap) h = kImageRequestCap;
  *outWidth = w;
  *outHeight = h;
}

int ImageTakeOutput(const ImageMemServices* svc, ImageMemRef* ref, uint32_t bytes, bool* allocated) {
  *allocated = false;
  if (svc->memIsNull(*ref)) {
    svc->memAlloc(ref, 0, bytes);
    if (svc->memIsNull(*ref)) return kImageNoMemory;
    *allocated = true;
    return kImageOk;
  }
  // A reference handed in is neither replaced nor freed here, even when it is too small.
  return svc->memSize(*ref) < bytes ? kImageMalformed : kImageOk;
}

const ImageLayoutCalls& image_LayoutCalls() { return g_layout; }
void image_InstallLayoutCalls(const ImageLayoutCalls& calls) { g_layout = calls; }

ImageBusy::ImageBusy() { browser_DevOps().DevBeginBusy(); }
ImageBusy::~ImageBusy() { browser_DevOps().DevEndBusy(); }

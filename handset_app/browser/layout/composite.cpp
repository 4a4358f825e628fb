#include "handset_app/browser/layout/composite.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/layout/image_ctx.h"
#include "handset_app/browser/layout/layout_constants.h"
#include "handset_app/browser/layout/layout_neighbours.h"
#include "handset_app/browser/layout/layout_util.h"

namespace {

struct ListHeader {
  int16_t x;
  int16_t y;
  int16_t width;
  int16_t height;
  uint32_t count;
  uint32_t capacity;
  uint16_t colour;
  uint16_t spare;
};
constexpr uint32_t kListGrowth = 8;

ListHeader* Header(HZN32MID list) { return static_cast<ListHeader*>(HZN32GetMIDData(list)); }
uint32_t* Entries(HZN32MID list) { return reinterpret_cast<uint32_t*>(Header(list) + 1); }

const ImageMemServices* Svc() { return ImageMemServicesGet(); }

HZN32MID NewRecord(const ImageContext& c) {
  const ImageMemServices* svc = Svc();
  ImageMemRef ref;
  svc->memAlloc(&ref, 0, sizeof(ImageContext));
  if (svc->memIsNull(ref)) return kNoMID;
  std::memcpy(svc->memAddress(ref), &c, sizeof c);
  return ref.handle;
}

ImageContext Fresh(int16_t kind) {
  ImageContext c{};
  c.kind = kind;
  c.clonedKind = kind;
  c.svc.set(Svc());
  c.frameDelay = -1;
  c.tileMode = kTileOnce;
  return c;
}

void PutBig16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

HZN32MID NewBuffer(int16_t x, int16_t y, int16_t width, int16_t height, uint16_t pixel, bool report) {
  if (width <= 0 || height <= 0) return kNoMID;
  ImageContext c = Fresh(kImageKindBuffer);
  c.x = x;
  c.y = y;
  c.width = c.displayWidth = static_cast<uint16_t>(width);
  c.height = c.displayHeight = static_cast<uint16_t>(height);
  c.rowBytes = OffscreenRowBytes(width);
  c.pixelOffset = kOffscreenHeaderBytes;
  HZN32MID context = NewRecord(c);
  if (context == kNoMID) return kNoMID;
  const uint32_t bytes = static_cast<uint32_t>(c.rowBytes) * static_cast<uint32_t>(height) + kOffscreenHeaderBytes;
  const ImageMemServices* svc = Svc();
  ImageMemRef block;
  svc->memAlloc(&block, 0, bytes);
  if (svc->memIsNull(block)) {
    ImageCtxFree(svc, context);
    if (report)
      BrowserAssertFailed(kModuleImageContexts, static_cast<uint16_t>(__LINE__),
                          "!\"NOT ENOUGH MEMORY TO GET OFFSCREEN BUFFER\"");
    return kNoMID;
  }
  auto* p = static_cast<uint8_t*>(svc->memAddress(block));
  std::memset(p, 0, kOffscreenHeaderBytes);
  p[0] = 'C';
  p[1] = 'F';
  p[2] = 16;
  PutBig16(p + 4, c.rowBytes);
  PutBig16(p + 6, static_cast<uint16_t>(width));
  PutBig16(p + 8, static_cast<uint16_t>(height));
  for (int16_t row = 0; row < height; ++row) {
    auto* line = reinterpret_cast<uint16_t*>(p + kOffscreenHeaderBytes + static_cast<uint32_t>(row) * c.rowBytes);
    std::fill(line, line + c.rowBytes / 2, pixel);
  }
  ImageCtxAt(context)->pixels.set(block);
  return context;
}

// The shown size of a context's image: its display size when drawn once
// at that size, else its natural size.
void ShownSize(const ImageContext& c, uint32_t* width, uint32_t* height) {
  if (c.tileMode == kTileOnce && c.displayWidth != 0 && c.displayHeight != 0) {
    *width = c.displayWidth;
    *height = c.displayHeight;
  } else {
    *width = c.width;
    *height = c.height;
  }
}

// The rectangle a context covers when composed.
void Extent(const ImageContext& c, int32_t* width, int32_t* height) {
  if (c.visibleWidth != 0 && c.visibleHeight != 0) {
    *width = c.visibleWidth;
    *height = c.visibleHeight;
    return;
  }
  uint32_t w, h;
  ShownSize(c, &w, &h);
  *width = static_cast<int32_t>(w);
  *height = static_cast<int32_t>(h);
}

// A buffer's pixels: the first row's address, the row bytes and the rows
// its block holds.
struct Surface {
  uint8_t* rows = nullptr;
  uint32_t rowBytes = 0;
  uint32_t rowCount = 0;
};

Surface SurfaceOf(const ImageContext& c) {
  Surface s;
  uint8_t* base = nullptr;
  uint32_t size = 0;
  if (c.pelsptr.get() != nullptr) {
    base = static_cast<uint8_t*>(c.pelsptr.get());
    size = c.pelsptrsize;
  } else if (c.pixels.mid() != kNoMID) {
    base = static_cast<uint8_t*>(HZN32GetMIDData(c.pixels.mid()));
    size = HZN32GetMIDSize(c.pixels.mid());
  }
  if (base == nullptr || size <= c.pixelOffset || c.rowBytes == 0) return s;
  s.rows = base + c.pixelOffset;
  s.rowBytes = c.rowBytes;
  s.rowCount = (size - c.pixelOffset) / c.rowBytes;
  return s;
}

struct Clip {
  int32_t x0, y0, x1, y1;
};

bool Overlap(const ImageContext& src, const ImageContext& dst, Clip* clip) {
  int32_t w, h;
  Extent(src, &w, &h);
  clip->x0 = std::max<int32_t>(src.x, dst.x);
  clip->y0 = std::max<int32_t>(src.y, dst.y);
  clip->x1 = std::min<int32_t>(src.x + w, dst.x + dst.width);
  clip->y1 = std::min<int32_t>(src.y + h, dst.y + dst.height);
  return clip->x0 < clip->x1 && clip->y0 < clip->y1;
}

void FillInto(const ImageContext& src, const ImageContext& dst) {
  Clip clip;
  if (!Overlap(src, dst, &clip)) return;
  Surface out = SurfaceOf(dst);
  for (int32_t y = clip.y0; y < clip.y1; ++y) {
    const uint32_t row = static_cast<uint32_t>(y - dst.y);
    if (row >= out.rowCount) break;
    auto* line = reinterpret_cast<uint16_t*>(out.rows + row * out.rowBytes);
    std::fill(line + (clip.x0 - dst.x), line + (clip.x1 - dst.x), src.colour);
  }
}

// The source index of a shown coordinate: wrapped at the shown size when
// the direction repeats, then mapped to the natural size (nearest).
int32_t SourceIndex(int32_t shown, uint32_t shownSize, uint32_t naturalSize, bool repeat) {
  if (shownSize == 0) return -1;
  uint32_t v = static_cast<uint32_t>(shown);
  if (repeat) {
    v %= shownSize;
  } else if (v >= shownSize) {
    return -1;
  }
  if (shownSize == naturalSize) return static_cast<int32_t>(v);
  const uint32_t mapped = static_cast<uint32_t>(static_cast<uint64_t>(v) * naturalSize / shownSize);
  return static_cast<int32_t>(std::min(mapped, naturalSize - 1));
}

void DrawInto(const ImageContext& src, const ImageContext& dst) {
  if (src.kind == kImageKindColour) {
    FillInto(src, dst);
    return;
  }
  Clip clip;
  if (!Overlap(src, dst, &clip)) return;
  if (src.width == 0 || src.height == 0) return;
  const bool wbmp = src.kind == kImageKindWbmp || (src.kind == kImageKindClone && src.clonedKind == kImageKindWbmp);
  Surface out = SurfaceOf(dst);
  if (out.rows == nullptr) return;
  const uint8_t* wbmpData = nullptr;
  uint32_t wbmpLength = 0;
  Surface in;
  if (wbmp) {
    if (src.pixels.mid() == kNoMID) return;
    wbmpData = static_cast<const uint8_t*>(HZN32GetMIDData(src.pixels.mid()));
    wbmpLength = HZN32GetMIDSize(src.pixels.mid());
  } else {
    in = SurfaceOf(src);
    if (in.rows == nullptr || in.rowBytes < static_cast<uint32_t>(src.width) * 2) return;
  }
  const uint8_t* maskBase = nullptr;
  uint32_t maskSize = 0;
  const uint32_t maskRowBytes = (src.width + 7u) / 8u;
  if (src.mask.mid() != kNoMID) {
    maskBase = static_cast<const uint8_t*>(HZN32GetMIDData(src.mask.mid()));
    maskSize = HZN32GetMIDSize(src.mask.mid());
  }
  uint32_t shownWidth, shownHeight;
  ShownSize(src, &shownWidth, &shownHeight);
  const uint32_t mode = src.tileMode;
  const bool repeatX = mode == kTileBoth || mode == kTileAcross || mode == kTileOnce;
  const bool repeatY = mode == kTileBoth || mode == kTileDown || mode == kTileOnce;
  const int32_t span = clip.x1 - clip.x0;
  // The natural column of each target column.
  std::vector<int32_t> columns(static_cast<size_t>(span));
  for (int32_t i = 0; i < span; ++i)
    columns[static_cast<size_t>(i)] = SourceIndex(src.tileX + (clip.x0 - src.x) + i, shownWidth, src.width, repeatX);
  std::vector<uint16_t> expanded(wbmp ? src.width : 0);
  for (int32_t y = clip.y0; y < clip.y1; ++y) {
    const uint32_t outRow = static_cast<uint32_t>(y - dst.y);
    if (outRow >= out.rowCount) break;
    const int32_t row = SourceIndex(src.tileY + (y - src.y), shownHeight, src.height, repeatY);
    if (row < 0) continue;
    const uint16_t* line;
    if (wbmp) {
      if (!layout_WbmpRowExpand(wbmpData, wbmpLength, static_cast<uint16_t>(row), expanded.data(),
                                             src.width))
        continue;
      line = expanded.data();
    } else {
      if (static_cast<uint32_t>(row) >= in.rowCount) continue;
      line = reinterpret_cast<const uint16_t*>(in.rows + static_cast<uint32_t>(row) * in.rowBytes);
    }
    const uint8_t* maskRow = nullptr;
    if (maskBase != nullptr) {
      const uint64_t at = static_cast<uint64_t>(row) * maskRowBytes;
      if (at + maskRowBytes > maskSize) continue;
      maskRow = maskBase + at;
    }
    auto* target = reinterpret_cast<uint16_t*>(out.rows + outRow * out.rowBytes) + (clip.x0 - dst.x);
    for (int32_t i = 0; i < span; ++i) {
      const int32_t col = columns[static_cast<size_t>(i)];
      if (col < 0) continue;
      if (maskRow != nullptr && (maskRow[col / 8] >> (col % 8) & 1) == 0) continue;
      target[i] = line[col];
    }
  }
}

// The window's screen buffer as a context record kept on the stack, its
// block locked; none when the window manager has none.
struct Screen {
  HZN32MID handle = kNoMID;
  ImageContext c{};
};

bool ScreenTake(Screen* s) {
  s->handle = layout_Neighbours().UIGetOffscreenBuffer();
  if (s->handle == kNoMID) return false;
  int16_t width = 0, height = 0;
  browser_DevOps().DevGetDisplaySize(&width, &height);
  if (width <= 0 || height <= 0) {
    HZN32MemDecUseCount(s->handle);
    s->handle = kNoMID;
    return false;
  }
  s->c = Fresh(kImageKindBuffer);
  s->c.width = s->c.displayWidth = static_cast<uint16_t>(width);
  s->c.height = s->c.displayHeight = static_cast<uint16_t>(height);
  s->c.rowBytes = static_cast<uint16_t>(width * 2);
  s->c.pelsptr.set(HZN32LockMID(s->handle));
  s->c.pelsptrsize = HZN32GetMIDSize(s->handle);
  return true;
}

void ScreenDrop(Screen* s) {
  if (s->handle == kNoMID) return;
  s->c.pelsptr.set(nullptr);
  s->c.pelsptrsize = 0;
  HZN32UnlockMID(s->handle);
  HZN32MemDecUseCount(s->handle);
  s->handle = kNoMID;
}

bool Owned(const ImageContext& c) { return c.kind == kImageKindColour || c.kind == kImageKindClone; }

void DropList(HZN32MID list, bool freeOwned) {
  if (freeOwned) {
    const uint32_t count = Header(list)->count;
    for (uint32_t k = 0; k < count; ++k) {
      HZN32MID context = HZN32MIDFromIndex(Entries(list)[k]);
      if (Owned(*ImageCtxAt(context))) ImageCtxFree(Svc(), context);
    }
  }
  DocMemFreeMID(list);
}

// The visible part of a box along one direction against the tile origin;
// false when nothing of it shows.
bool VisiblePart(int32_t box, int32_t extent, int32_t origin, int32_t size, bool repeat, int32_t* start,
                 int32_t* length, int32_t* offset) {
  if (origin >= box + extent) return false;
  if (box >= origin) {
    const int32_t distance = box - origin;
    *start = box;
    if (repeat) {
      *offset = distance % size;
      *length = extent;
      return true;
    }
    if (distance >= size) return false;
    *offset = distance;
    *length = std::min(extent, size - distance);
    return true;
  }
  // The box starts before the origin: the image starts at the origin.
  const int32_t distance = origin - box;
  *start = origin;
  *offset = 0;
  *length = repeat ? extent - distance : std::min(extent - distance, size);
  return *length > 0;
}

// Copies an area of 16-bit rows (the first pixel at `rows`, `size` bytes
// from there) to the device at (x, y). The device copies "CF" images of
// big-endian pixels, so the area goes over as one; a column in front of
// it (the copy starts at source column 1) keeps an odd width whole, which
// the device would otherwise take as padded rows.
void DeviceCopy(int16_t x, int16_t y, int16_t width, int16_t height, const uint8_t* rows, uint32_t rowBytes,
                uint32_t size) {
  if (rows == nullptr || width <= 0 || height <= 0 || rowBytes < static_cast<uint32_t>(width) * 2) return;
  const uint32_t count = std::min<uint32_t>(static_cast<uint32_t>(height), (size + rowBytes - 2u * width) / rowBytes);
  if (count == 0) return;
  const uint32_t imageWidth = static_cast<uint32_t>(width) + 1;
  const uint32_t stride = imageWidth * 2;
  std::vector<uint8_t> image(kOffscreenHeaderBytes + stride * count, 0);
  image[0] = 'C';
  image[1] = 'F';
  image[2] = 16;
  PutBig16(image.data() + 4, static_cast<uint16_t>(stride));
  PutBig16(image.data() + 6, static_cast<uint16_t>(imageWidth));
  PutBig16(image.data() + 8, static_cast<uint16_t>(count));
  for (uint32_t row = 0; row < count; ++row) {
    const auto* in = reinterpret_cast<const uint16_t*>(rows + row * rowBytes);
    uint8_t* out = image.data() + kOffscreenHeaderBytes + row * stride + 2;
    for (int16_t col = 0; col < width; ++col) PutBig16(out + 2 * col, in[col]);
  }
  browser_DevOps().DevBitBlt(x, y, width, static_cast<int16_t>(count), 1, 0, image.data(), image.size());
}

}  // namespace

HZN32MID OffscreenNew(int16_t width, int16_t height, uint32_t colour) {
  return NewBuffer(0, 0, width, height, ColourToRgb565(colour), true);
}

HZN32MID OffscreenNewAt(int16_t x, int16_t y, int16_t width, int16_t height, uint16_t pixel) {
  return NewBuffer(x, y, width, height, pixel, false);
}

void OffscreenFree(HZN32MID buffer) { ImageCtxFree(Svc(), buffer); }

HZN32MID ColourCtxNew(uint16_t pixel, int16_t x, int16_t y, int16_t width, int16_t height) {
  if (width <= 0 || height <= 0) return kNoMID;
  ImageContext c = Fresh(kImageKindColour);
  c.colour = pixel;
  c.x = x;
  c.y = y;
  c.width = c.displayWidth = static_cast<uint16_t>(width);
  c.height = c.displayHeight = static_cast<uint16_t>(height);
  return NewRecord(c);
}

HZN32MID CompositeListNew(const ImageArea& rect, uint32_t colour) {
  // Its entries are image contexts: none before the browser's image memory.
  if (rect.width <= 0 || rect.height <= 0 || Svc()->memAlloc == nullptr) return kNoMID;
  HZN32MID list = DocMemAllocMID(sizeof(ListHeader) + kListGrowth * sizeof(uint32_t));
  if (list == kNoMID) return kNoMID;
  *Header(list) = ListHeader{rect.x, rect.y, rect.width, rect.height, 0, kListGrowth, ColourToRgb565(colour), 0};
  return list;
}

int CompositeAdd(HZN32MID list, HZN32MID context) {
  if (context == kNoMID) return 0;
  bool added = false;
  if (list != kNoMID) {
    ListHeader* h = Header(list);
    if (h->count == h->capacity) {
      const uint32_t capacity = h->capacity + kListGrowth;
      if (DocMemResizeMID(list, sizeof(ListHeader) + capacity * sizeof(uint32_t)) == 0) Header(list)->capacity = capacity;
      h = Header(list);
    }
    if (h->count < h->capacity) {
      Entries(list)[h->count] = HZN32MIDIndex(context);
      h->count += 1;
      added = true;
    }
  }
  if (!added && Owned(*ImageCtxAt(context))) ImageCtxFree(Svc(), context);
  return added ? 1 : 0;
}

void CompositeAddRect(HZN32MID list, uint32_t colour, int16_t x, int16_t y, int16_t width, int16_t height) {
  if (list == kNoMID || width < 1 || height < 1) return;
  CompositeAdd(list, ColourCtxNew(ColourToRgb565(colour), x, y, width, height));
}

void CompositeAddImage(HZN32MID list, HZN32MID image, HZN32MID context, uint32_t tileMode, int16_t x, int16_t y,
                       int16_t width, int16_t height, uint32_t style, int16_t originX, int16_t originY, int clone,
                       uint32_t frameColour) {
  if (list == kNoMID || image == kNoMID || context == kNoMID || width <= 0 || height <= 0) return;
  ImageContext probe = *ImageCtxAt(context);
  if (probe.width == 0 || probe.height == 0) return;
  probe.tileMode = tileMode;
  uint32_t shownWidth, shownHeight;
  ShownSize(probe, &shownWidth, &shownHeight);
  const bool repeatX = tileMode == kTileBoth || tileMode == kTileAcross || tileMode == kTileOnce;
  const bool repeatY = tileMode == kTileBoth || tileMode == kTileDown || tileMode == kTileOnce;
  int32_t vx, vy, vw, vh, ox, oy;
  if (!VisiblePart(x, width, originX, static_cast<int32_t>(shownWidth), repeatX, &vx, &vw, &ox)) return;
  if (!VisiblePart(y, height, originY, static_cast<int32_t>(shownHeight), repeatY, &vy, &vh, &oy)) return;
  const bool highlight = (style & kCompositeHighlight) != 0;
  if (highlight && (style & kCompositeSelected) != 0)
    CompositeAddRect(list, frameColour, Clamp16(vx), Clamp16(vy), Clamp16(vw), Clamp16(vh));
  HZN32MID entry = clone ? ImageCtxClone(context) : context;
  if (entry == kNoMID) return;
  ImageContext* c = ImageCtxAt(entry);
  c->x = Clamp16(vx);
  c->y = Clamp16(vy);
  c->visibleWidth = static_cast<uint16_t>(std::clamp<int32_t>(vw, 0, 0x7FFF));
  c->visibleHeight = static_cast<uint16_t>(std::clamp<int32_t>(vh, 0, 0x7FFF));
  c->tileMode = tileMode;
  c->tileX = Clamp16(ox);
  c->tileY = Clamp16(oy);
  if (!CompositeAdd(list, entry)) return;
  if (!highlight && (style & (kCompositeSelected | kCompositeFocusFrame)) != 0 && (style & kCompositeDisabled) == 0) {
    const int16_t fx = Clamp16(vx), fy = Clamp16(vy), fw = Clamp16(vw), fh = Clamp16(vh);
    const int16_t t = kCompositeFrameWidth;
    CompositeAddRect(list, frameColour, fx, fy, fw, t);
    CompositeAddRect(list, frameColour, fx, Clamp16(fy + fh - t), fw, t);
    CompositeAddRect(list, frameColour, fx, Clamp16(fy + t), t, Clamp16(fh - 2 * t));
    CompositeAddRect(list, frameColour, Clamp16(fx + fw - t), Clamp16(fy + t), t, Clamp16(fh - 2 * t));
  }
}

HZN32MID CompositeRender(HZN32MID list, int newBuffer, int copyToScreen) {
  if (list == kNoMID) return kNoMID;
  ListHeader h = *Header(list);
  Screen screen;
  const bool haveScreen = ScreenTake(&screen);
  if (haveScreen) {
    h.width = static_cast<int16_t>(std::min<int32_t>(h.width, static_cast<int32_t>(screen.c.width) - h.x));
    h.height = static_cast<int16_t>(std::min<int32_t>(h.height, static_cast<int32_t>(screen.c.height) - h.y));
  }
  HZN32MID buffer = kNoMID;
  if (newBuffer && h.width > 0 && h.height > 0) {
    buffer = OffscreenNewAt(h.x, h.y, h.width, h.height, h.colour);
    if (buffer != kNoMID && haveScreen) {
      HZN32Lock hold(ImageCtxAt(buffer)->pixels.mid());
      DrawInto(screen.c, *ImageCtxAt(buffer));
    }
  }
  const bool toScreen = !newBuffer && haveScreen && h.width > 0 && h.height > 0;
  if (buffer == kNoMID && !toScreen) {
    DropList(list, true);
    ScreenDrop(&screen);
    return kNoMID;
  }
  ImageContext target = buffer != kNoMID ? *ImageCtxAt(buffer) : screen.c;
  if (buffer != kNoMID) HZN32LockMID(target.pixels.mid());
  if (toScreen) {
    // Only the list's rectangle of the screen is drawn into.
    const int32_t x0 = std::max<int32_t>(h.x, 0), y0 = std::max<int32_t>(h.y, 0);
    const int32_t x1 = h.x + h.width, y1 = h.y + h.height;
    if (x1 <= x0 || y1 <= y0) {
      DropList(list, true);
      ScreenDrop(&screen);
      return kNoMID;
    }
    target.pelsptr.set(static_cast<uint8_t*>(screen.c.pelsptr.get()) + static_cast<uint32_t>(y0) * screen.c.rowBytes +
                       static_cast<uint32_t>(x0) * 2);
    target.pelsptrsize =
        screen.c.pelsptrsize - static_cast<uint32_t>(y0) * screen.c.rowBytes - static_cast<uint32_t>(x0) * 2;
    target.x = static_cast<int16_t>(x0);
    target.y = static_cast<int16_t>(y0);
    target.width = static_cast<uint16_t>(x1 - x0);
    target.height = static_cast<uint16_t>(y1 - y0);
  }
  const uint32_t count = Header(list)->count;
  for (uint32_t k = 0; k < count; ++k) {
    HZN32MID context = HZN32MIDFromIndex(Entries(list)[k]);
    const ImageContext c = *ImageCtxAt(context);
    {
      HZN32Lock pixels(c.pixels.mid());
      HZN32Lock mask(c.mask.mid());
      DrawInto(c, target);
    }
    if (Owned(c)) ImageCtxFree(Svc(), context);
  }
  DocMemFreeMID(list);
  if (copyToScreen) {
    const Surface from = SurfaceOf(target);
    const uint32_t bytes = from.rowBytes * from.rowCount;
    if (buffer != kNoMID) {
      DeviceCopy(h.x, h.y, h.width, h.height, from.rows, from.rowBytes, bytes);
    } else if (from.rows != nullptr) {
      // The target is the list's part of the screen buffer.
      DeviceCopy(target.x, target.y, static_cast<int16_t>(target.width), static_cast<int16_t>(target.height), from.rows,
                 from.rowBytes, target.pelsptrsize);
    }
  }
  if (buffer != kNoMID) HZN32UnlockMID(target.pixels.mid());
  ScreenDrop(&screen);
  return buffer;
}

HZN32MID CompositeRenderNew(HZN32MID list) { return CompositeRender(list, 1, 0); }

void CompositeShow(HZN32MID list, int newBuffer) {
  HZN32MID buffer = CompositeRender(list, newBuffer, 1);
  if (buffer != kNoMID) OffscreenFree(buffer);
}

void BlitScreenArea(int16_t x, int16_t y, int16_t width, int16_t height) {
  Screen screen;
  if (!ScreenTake(&screen)) return;
  // The area within the screen buffer.
  const int32_t x0 = std::max<int32_t>(x, 0), y0 = std::max<int32_t>(y, 0);
  const int32_t x1 = std::min<int32_t>(int32_t{x} + width, screen.c.width);
  const int32_t y1 = std::min<int32_t>(int32_t{y} + height, screen.c.height);
  if (x1 > x0 && y1 > y0) {
    const uint32_t at = static_cast<uint32_t>(y0) * screen.c.rowBytes + static_cast<uint32_t>(x0) * 2;
    DeviceCopy(static_cast<int16_t>(x0), static_cast<int16_t>(y0), static_cast<int16_t>(x1 - x0),
               static_cast<int16_t>(y1 - y0), static_cast<const uint8_t*>(screen.c.pelsptr.get()) + at,
               screen.c.rowBytes, screen.c.pelsptrsize - at);
  }
  ScreenDrop(&screen);
}

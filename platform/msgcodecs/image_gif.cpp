/*
 * Turns GIF data into pictures in two separate ways, both feeding giflib from memory. GIF_Open
 * reads the frames into palette indices at once; GIF_Decode then has Compose bring a screen-sized
 * canvas to the wanted frame and samples it into the output picture. The canvas carries over
 * between calls, so moving forward draws just the new frames, while going back replays from frame
 * 0. GifStream instead keeps giflib open and hands out one record at a time: the caller asks for
 * the next record's kind, then reads it with the matching call.
 */
#include "platform/msgcodecs/image_gif.h"

#include <gif_lib.h>

#include <cstring>
#include <new>

namespace msgimg {

namespace {

// One image as read, before composing. indices holds width * height palette indices in display
// order, already de-interlaced, and is freed by GIF_Close. The struct must stay trivially
// copyable, because AddFrame moves frames with memcpy.
struct Frame {
  uint16_t left = 0, top = 0, width = 0, height = 0;
  uint8_t disposal = 0;
  // -1 matches no pixel, since an index is 0 to 255.
  int16_t transparent = -1;
  uint16_t delay = 0;
  uint16_t paletteSize = 0;
  uint16_t palette[256] = {};
  uint8_t* indices = nullptr;
};

struct Reader {
  const uint8_t* data;
  uint32_t length;
  uint32_t at;
};

int ReadFromMemory(GifFileType* gif, GifByteType* out, int want) {
  auto* r = static_cast<Reader*>(gif->UserData);
  if (want <= 0) return 0;
  uint32_t n = static_cast<uint32_t>(want);
  // at never passes length, so the subtraction cannot wrap. A count shorter than asked tells
  // giflib that the data has ended.
  if (n > r->length - r->at) n = r->length - r->at;
  std::memcpy(out, r->data + r->at, n);
  r->at += n;
  return static_cast<int>(n);
}

}  // namespace

struct GifDecoder {
  ImageState state;
  Allocator alloc{};
  Frame* frames = nullptr;
  uint32_t frameCount = 0;
  uint32_t frameCapacity = 0;
  uint16_t loops = 1;
  bool useKey = false;
  uint16_t key = 0;
  uint16_t background = 0;
  uint16_t* canvas = nullptr;
  uint16_t* saved = nullptr;  // the canvas before the current frame, for disposal 3
  // The frame the canvas shows, not yet disposed of, or 0xFFFF when it shows none.
  // kMaxAnimationFrames keeps real indices far below that value.
  uint16_t current = 0xFFFF;
};

namespace {

// Makes room for one more frame, growing the array to 4, 8, 16 and so on. Growing moves the array,
// so a Frame pointer taken before the call may be dead after it; the index buffers stay where they
// are and pass to the new copies.
bool AddFrame(GifDecoder* d) {
  if (d->frameCount == d->frameCapacity) {
    const uint32_t capacity = d->frameCapacity == 0 ? 4 : d->frameCapacity * 2;
    void* block = d->alloc.allocate(capacity * static_cast<uint32_t>(sizeof(Frame)));
    if (block == nullptr) return false;
    auto* frames = static_cast<Frame*>(block);
    for (uint32_t i = 0; i < capacity; ++i) new (&frames[i]) Frame();
    if (d->frames != nullptr) {
      std::memcpy(static_cast<void*>(frames), d->frames, d->frameCount * sizeof(Frame));
      d->alloc.release(d->frames);
    }
    d->frames = frames;
    d->frameCapacity = capacity;
  }
  ++d->frameCount;
  return true;
}

void SetPalette(Frame* f, const ColorMapObject* map) {
  // Without a colour map paletteSize stays 0, and Draw paints the frame's opaque pixels in the
  // background colour.
  if (map == nullptr || map->Colors == nullptr) return;
  const int n = map->ColorCount < 0 ? 0 : (map->ColorCount > 256 ? 256 : map->ColorCount);
  f->paletteSize = static_cast<uint16_t>(n);
  for (int i = 0; i < n; ++i) f->palette[i] = Rgb565(map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue);
}

// Reads one image record into a new frame; a GIF error or kGif* code.
int ReadImage(GifDecoder* d, GifFileType* gif, const GraphicsControlBlock& gcb, bool haveGcb,
              uint64_t* totalPixels) {
  if (DGifGetImageDesc(gif) == GIF_ERROR) return kGifBadMedia;
  const GifImageDesc& desc = gif->Image;
  if (desc.Width <= 0 || desc.Height <= 0 || desc.Left < 0 || desc.Top < 0 ||
      !SizeAllowed(static_cast<uint32_t>(desc.Width), static_cast<uint32_t>(desc.Height)) ||
      desc.Left > 0xFFFF || desc.Top > 0xFFFF) {
    return kGifBadMedia;
  }
  if (d->frameCount >= kMaxAnimationFrames) return kGifBadMedia;
  const uint32_t w = static_cast<uint32_t>(desc.Width), h = static_cast<uint32_t>(desc.Height);
  *totalPixels += static_cast<uint64_t>(w) * h;
  // One frame may have 8 Mi pixels but all together 32 Mi, so a fifth frame of full size is
  // refused before its buffer is allocated.
  if (*totalPixels > kMaxAnimationPixels) return kGifBadMedia;
  if (!AddFrame(d)) return kGifNoMemory;
  Frame* f = &d->frames[d->frameCount - 1];
  f->left = static_cast<uint16_t>(desc.Left);
  f->top = static_cast<uint16_t>(desc.Top);
  f->width = static_cast<uint16_t>(w);
  f->height = static_cast<uint16_t>(h);
  if (haveGcb) {
    f->disposal = static_cast<uint8_t>(gcb.DisposalMode & 7);
    f->transparent = gcb.TransparentColor >= 0 ? static_cast<int16_t>(gcb.TransparentColor) : -1;
    f->delay = static_cast<uint16_t>(gcb.DelayTime);
  }
  SetPalette(f, desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap);
  f->indices = static_cast<uint8_t*>(d->alloc.allocate(w * h));
  if (f->indices == nullptr) {
    // Gives the slot back, so that frameCount covers only frames with a complete index buffer,
    // which Draw relies on.
    --d->frameCount;
    return kGifNoMemory;
  }
  // Interlaced rows come in four passes.
  static const uint32_t kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
  const int passes = desc.Interlace ? 4 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    // For a height of 10 the passes fill rows 0 and 8, then 4, then 2 and 6, then 1, 3, 5, 7 and
    // 9. Each line goes straight to its display row.
    const uint32_t start = desc.Interlace ? kStart[pass] : 0, step = desc.Interlace ? kStep[pass] : 1;
    for (uint32_t y = start; y < h; y += step) {
      if (DGifGetLine(gif, f->indices + y * w, static_cast<int>(w)) == GIF_ERROR) {
        d->alloc.release(f->indices);
        f->indices = nullptr;
        --d->frameCount;
        return kGifBadMedia;
      }
    }
  }
  return 0;
}

int ReadExtension(GifDecoder* d, GifFileType* gif, GraphicsControlBlock* gcb, bool* haveGcb) {
  int code = 0;
  GifByteType* block = nullptr;
  if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return kGifBadMedia;
  bool netscape = false;
  if (block != nullptr) {
    // block[0] is the sub-block's length; its data starts at block[1].
    if (code == GRAPHICS_EXT_FUNC_CODE && block[0] >= 4) {
      if (DGifExtensionToGCB(block[0], block + 1, gcb) == GIF_OK) *haveGcb = true;
    } else if (code == APPLICATION_EXT_FUNC_CODE && block[0] == 11 &&
               (std::memcmp(block + 1, "NETSCAPE2.0", 11) == 0 || std::memcmp(block + 1, "ANIMEXTS1.0", 11) == 0)) {
      netscape = true;
    }
  }
  // Reads on to the end of the extension (a null block) even when nothing more is wanted, or the
  // next record would be looked for in the middle of this one.
  while (block != nullptr) {
    if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return kGifBadMedia;
    if (netscape && block != nullptr && block[0] >= 3 && block[1] == 1) {
      // The count is stored low byte first: a sub-block of length 3 with bytes 1, 5, 0 sets loops
      // to 5.
      d->loops = static_cast<uint16_t>(block[2] | block[3] << 8);
      netscape = false;
    }
  }
  return 0;
}

int ReadAll(GifDecoder* d, GifFileType* gif) {
  const uint32_t width = static_cast<uint32_t>(gif->SWidth), height = static_cast<uint32_t>(gif->SHeight);
  if (gif->SWidth <= 0 || gif->SHeight <= 0 || !SizeAllowed(width, height)) return kGifBadMedia;
  d->state.width = static_cast<uint16_t>(width);
  d->state.height = static_cast<uint16_t>(height);
  GraphicsControlBlock gcb{};
  bool haveGcb = false;
  uint64_t totalPixels = 0;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    int rc = 0;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) {
      rc = kGifBadMedia;
    } else if (type == IMAGE_DESC_RECORD_TYPE) {
      rc = ReadImage(d, gif, gcb, haveGcb, &totalPixels);
      // A control block applies to the next image alone. Without the reset, a later image with
      // none of its own would inherit its delay, disposal and transparency.
      haveGcb = false;
    } else if (type == EXTENSION_RECORD_TYPE) {
      rc = ReadExtension(d, gif, &gcb, &haveGcb);
    } else if (type == TERMINATE_RECORD_TYPE) {
      break;
    }
    // Running out of memory fails the whole open, even after whole frames, unlike the damaged data
    // handled below.
    if (rc == kGifNoMemory) return rc;
    if (rc != 0) {
      // A damaged tail after whole frames keeps the frames read; a frame
      // cut short is dropped.
      if (d->frameCount > 0 && rc == kGifBadMedia) break;
      return rc;
    }
  }
  if (d->frameCount == 0) return kGifNoData;
  return 0;
}

// Picks the colour that marks undrawn pixels, needed once a frame has transparency or there is
// more than one frame. used is a bitmap over all 65536 pixel values, filled from the frames'
// palettes. The search steps down from 0xF81F to the first value not in it: if 0xF81F and 0xF81E
// are taken, the key is 0xF81D. It ends at 0 at the latest.
void ChooseKey(GifDecoder* d, const ColorMapObject* global, int backgroundIndex) {
  bool transparent = false;
  static constexpr uint32_t kWords = 65536 / 32;
  uint32_t used[kWords] = {};
  for (uint32_t i = 0; i < d->frameCount; ++i) {
    const Frame& f = d->frames[i];
    if (f.transparent >= 0) transparent = true;
    for (uint32_t c = 0; c < f.paletteSize; ++c) used[f.palette[c] / 32] |= 1u << (f.palette[c] % 32);
  }
  d->useKey = transparent || d->frameCount > 1;
  uint16_t key = 0xF81F;
  while ((used[key / 32] >> (key % 32) & 1) != 0 && key != 0) --key;
  d->key = key;
  d->background = 0;
  if (global != nullptr && global->Colors != nullptr && backgroundIndex >= 0 && backgroundIndex < global->ColorCount) {
    const GifColorType& c = global->Colors[backgroundIndex];
    d->background = Rgb565(c.Red, c.Green, c.Blue);
  }
}

// What the canvas shows where no frame has drawn.
uint16_t Empty(const GifDecoder* d) { return d->useKey ? d->key : d->background; }

// Clips to the canvas, as a frame may reach past the screen. The sums are in 32 bits, so left
// 65000 with width 1000 does not wrap.
void FillRect(GifDecoder* d, const Frame& f, uint16_t value) {
  const uint32_t W = d->state.width, H = d->state.height;
  for (uint32_t y = f.top; y < static_cast<uint32_t>(f.top) + f.height && y < H; ++y) {
    for (uint32_t x = f.left; x < static_cast<uint32_t>(f.left) + f.width && x < W; ++x) d->canvas[y * W + x] = value;
  }
}

void Draw(GifDecoder* d, const Frame& f) {
  const uint32_t W = d->state.width, H = d->state.height;
  for (uint32_t y = 0; y < f.height && f.top + y < H; ++y) {
    const uint8_t* row = f.indices + y * f.width;
    uint16_t* out = d->canvas + (f.top + y) * W;
    for (uint32_t x = 0; x < f.width && f.left + x < W; ++x) {
      const uint8_t index = row[x];
      // A transparent pixel keeps what earlier frames left on the canvas.
      if (index == f.transparent) continue;
      out[f.left + x] = index < f.paletteSize ? f.palette[index] : d->background;
    }
  }
}

// Undoes frame f before the next one is drawn; disposal values other than these two leave it
// standing. saved still holds the canvas from before f, because Compose disposes of f before it
// can save for another frame.
void Dispose(GifDecoder* d, const Frame& f) {
  const uint32_t pixels = static_cast<uint32_t>(d->state.width) * d->state.height;
  if (f.disposal == DISPOSE_BACKGROUND) {
    FillRect(d, f, Empty(d));
  } else if (f.disposal == DISPOSE_PREVIOUS && d->saved != nullptr) {
    std::memcpy(d->canvas, d->saved, pixels * sizeof(uint16_t));
  }
}

// Brings the canvas to frame index. From current 2 to index 4 it disposes of 2, draws 3, disposes
// of 3 and draws 4. From 4 back to 1 it clears the canvas, draws 0, disposes of 0 and draws 1,
// since earlier canvases are not kept. Asking for the current frame again costs nothing. The
// caller must have checked index against frameCount.
int Compose(GifDecoder* d, uint16_t index) {
  const uint32_t pixels = static_cast<uint32_t>(d->state.width) * d->state.height;
  if (d->canvas == nullptr) {
    d->canvas = static_cast<uint16_t*>(d->alloc.allocate(pixels * 2));
    if (d->canvas == nullptr) return kGifNoMemory;
  }
  uint32_t from = 0;
  if (d->current != 0xFFFF && index == d->current) return 0;
  if (d->current != 0xFFFF && index > d->current) {
    Dispose(d, d->frames[d->current]);
    from = d->current + 1u;
  } else {
    const uint16_t empty = Empty(d);
    for (uint32_t i = 0; i < pixels; ++i) d->canvas[i] = empty;
  }
  for (uint32_t k = from; k <= index; ++k) {
    const Frame& f = d->frames[k];
    if (f.disposal == DISPOSE_PREVIOUS) {
      if (d->saved == nullptr) {
        d->saved = static_cast<uint16_t*>(d->alloc.allocate(pixels * 2));
        if (d->saved == nullptr) {
          // The canvas is part way to the wanted frame, so it is marked as showing none and the
          // next call starts from frame 0.
          d->current = 0xFFFF;
          return kGifNoMemory;
        }
      }
      // Must come before Draw, as Dispose later restores exactly this state.
      std::memcpy(d->saved, d->canvas, pixels * sizeof(uint16_t));
    }
    Draw(d, f);
    // The wanted frame is left undisposed because it is the one to show; the next forward call
    // disposes of it first.
    if (k < index) Dispose(d, f);
  }
  d->current = index;
  return 0;
}

}  // namespace

GifDecoder* GIF_Open(const uint8_t* data, int* error, uint32_t length, const Allocator& alloc) {
  int ignored = 0;
  if (error == nullptr) error = &ignored;
  if (data == nullptr || length == 0) {
    *error = kGifNoData;
    return nullptr;
  }
  void* block = alloc.allocate(sizeof(GifDecoder));
  if (block == nullptr) {
    *error = kGifNoMemory;
    return nullptr;
  }
  auto* d = new (block) GifDecoder();
  d->alloc = alloc;
  // A local is enough: giflib is closed before the return and the frames hold their own indices
  // and palettes, so later decodes do not need data.
  Reader reader{data, length, 0};
  int gifError = 0;
  GifFileType* gif = DGifOpen(&reader, ReadFromMemory, &gifError);
  if (gif == nullptr) {
    *error = gifError == D_GIF_ERR_NOT_ENOUGH_MEM ? kGifNoMemory : kGifBadMedia;
    GIF_Close(&d);
    return nullptr;
  }
  *error = ReadAll(d, gif);
  // Must run before DGifCloseFile, which frees the colour map it reads.
  if (*error == 0) ChooseKey(d, gif->SColorMap, gif->SBackGroundColor);
  DGifCloseFile(gif, &gifError);
  if (*error != 0) {
    GIF_Close(&d);
    return nullptr;
  }
  return d;
}

ImageState* GIF_State(GifDecoder* decoder) { return decoder == nullptr ? nullptr : &decoder->state; }

int GIF_FrameCount(const GifDecoder* d, uint16_t* count) {
  if (d == nullptr || count == nullptr) return kGifBadCommand;
  *count = static_cast<uint16_t>(d->frameCount);
  return 0;
}

int GIF_LoopCount(const GifDecoder* d, uint16_t* loops) {
  if (d == nullptr || loops == nullptr) return kGifBadCommand;
  *loops = d->loops;
  return 0;
}

uint16_t GIF_Disposal(const GifDecoder* d) { return d == nullptr || d->frameCount == 0 ? 0 : d->frames[0].disposal; }

uint16_t GIF_FrameDelay(const GifDecoder* d, uint16_t index) {
  return d == nullptr || index >= d->frameCount ? 0 : d->frames[index].delay;
}

uint16_t GIF_CurrentFrame(const GifDecoder* d) { return d == nullptr ? 0xFFFF : d->current; }

int GIF_Decode(GifDecoder* d, uint16_t index, uint16_t width, uint16_t height) {
  if (d == nullptr || width == 0 || height == 0 || index >= d->frameCount) return kGifBadCommand;
  const int rc = Compose(d, index);
  if (rc != 0) return rc;
  uint8_t* out = d->state.picture;
  // A picture of the same size is reused with its header and key, and all its pixels are
  // overwritten. Otherwise the old one is released and the pointer cleared first, so that a failed
  // allocation leaves nothing for GIF_Close to release twice.
  if (out == nullptr || PictureWidth(out) != width || PictureHeight(out) != height) {
    if (out != nullptr) d->alloc.release(out);
    d->state.picture = nullptr;
    out = NewPicture(d->alloc, width, height, kUpcLowByteFirst);
    if (out == nullptr) return kGifNoMemory;
    if (d->useKey) SetColourKey(out, d->key);
    d->state.picture = out;
  }
  const uint32_t W = d->state.width, H = d->state.height;
  for (uint32_t y = 0; y < height; ++y) {
    const uint16_t* row = d->canvas + SourceOf(y, height, H) * W;
    for (uint32_t x = 0; x < width; ++x) PutPixel(out, y * width + x, row[SourceOf(x, width, W)]);
  }
  return 0;
}

void GIF_Close(GifDecoder** slot) {
  if (slot == nullptr || *slot == nullptr) return;
  GifDecoder* d = *slot;
  *slot = nullptr;
  const Allocator alloc = d->alloc;
  // Each index buffer is a block of its own and must go before the array that points to it.
  for (uint32_t i = 0; i < d->frameCount; ++i) {
    if (d->frames[i].indices != nullptr) alloc.release(d->frames[i].indices);
  }
  if (d->frames != nullptr) alloc.release(d->frames);
  if (d->canvas != nullptr) alloc.release(d->canvas);
  if (d->saved != nullptr) alloc.release(d->saved);
  if (d->state.picture != nullptr) alloc.release(d->state.picture);
  d->~GifDecoder();
  alloc.release(d);
}

// ---- The record stream ----

struct GifStream {
  Allocator alloc{};
  // giflib holds a pointer to this reader while gif is open, so the stream must not move in
  // memory.
  Reader reader{};
  GifFileType* gif = nullptr;
  GifScreen screen;
};

namespace {

void CopyPalette(const ColorMapObject* map, uint16_t* size, uint8_t (*palette)[3]) {
  *size = 0;
  if (map == nullptr || map->Colors == nullptr) return;
  const int n = map->ColorCount < 0 ? 0 : (map->ColorCount > 256 ? 256 : map->ColorCount);
  for (int i = 0; i < n; ++i) {
    palette[i][0] = map->Colors[i].Red;
    palette[i][1] = map->Colors[i].Green;
    palette[i][2] = map->Colors[i].Blue;
  }
  *size = static_cast<uint16_t>(n);
}

// Opens giflib over the data from its start and reads the screen.
int StreamStart(GifStream* s) {
  s->reader.at = 0;
  int gifError = 0;
  s->gif = DGifOpen(&s->reader, ReadFromMemory, &gifError);
  if (s->gif == nullptr) return gifError == D_GIF_ERR_NOT_ENOUGH_MEM ? kGifNoMemory : kGifBadMedia;
  // gif stays open on this failure; GIF_StreamClose or the next rewind closes it through
  // StreamStop.
  if (s->gif->SWidth <= 0 || s->gif->SHeight <= 0 || s->gif->SWidth > 0xFFFF || s->gif->SHeight > 0xFFFF) {
    return kGifBadMedia;
  }
  s->screen.width = static_cast<uint16_t>(s->gif->SWidth);
  s->screen.height = static_cast<uint16_t>(s->gif->SHeight);
  s->screen.background = static_cast<uint8_t>(s->gif->SBackGroundColor);
  CopyPalette(s->gif->SColorMap, &s->screen.paletteSize, s->screen.palette);
  return 0;
}

void StreamStop(GifStream* s) {
  if (s->gif == nullptr) return;
  int ignored = 0;
  DGifCloseFile(s->gif, &ignored);
  s->gif = nullptr;
}

bool Named(const GifByteType* block, const char* name) { return std::memcmp(block + 1, name, 11) == 0; }

// Walks the LZW codes of the image data at `at` (its first sub-block, the
// minimum code size just before it): false when a code names an entry the
// table does not hold yet, or the code size is out of range. giflib itself
// decodes such codes into stray pixels.
bool LzwCodesValid(const uint8_t* data, uint32_t length, uint32_t at) {
  if (at == 0 || at > length) return false;
  const uint32_t minSize = data[at - 1];
  if (minSize < 2 || minSize > 8) return false;
  const uint32_t clear = 1u << minSize, eoi = clear + 1;
  // next is the number of the entry to be added next, and width the current code size in bits. A
  // minimum size of 2 gives clear 4, end 5, first entry 6 and 3-bit codes.
  uint32_t next = clear + 2, width = minSize + 1;
  bool first = true;
  uint32_t acc = 0, bits = 0;
  while (at < length) {
    const uint32_t n = data[at++];
    if (n == 0) return true;
    for (uint32_t k = 0; k < n && at < length; ++k) {
      // Leftover bits carry over between sub-blocks, since a code may straddle two of them. Fewer
      // than 12 bits are held when a byte joins, so 32 are enough.
      acc |= uint32_t{data[at++]} << bits;
      bits += 8;
      while (bits >= width) {
        const uint32_t code = acc & ((1u << width) - 1);
        acc >>= width;
        bits -= width;
        if (code == clear) {
          next = clear + 2;
          width = minSize + 1;
          first = true;
          continue;
        }
        if (code == eoi) return true;
        if (first) {
          // The first code after a clear must be a plain index. It has no predecessor to extend,
          // so it adds no entry.
          if (code >= clear) return false;
          first = false;
          continue;
        }
        // A code equal to next is valid: it names the entry being completed by this very code, the
        // previous string plus that string's first index.
        if (code > next) return false;
        // With 3-bit codes next runs 6, 7, 8, and on reaching 8 the width becomes 4. A full table
        // of 4096 entries stops growing and the width stays 12 until a clear.
        if (next < 4096) {
          ++next;
          if (next == (1u << width) && width < 12) ++width;
        }
      }
    }
  }
  // Data cut short: giflib reports it when pixels are missing.
  return true;
}

}  // namespace

GifStream* GIF_StreamOpen(const uint8_t* data, uint32_t length, const Allocator& alloc, int* error) {
  int ignored = 0;
  if (error == nullptr) error = &ignored;
  if (data == nullptr || length == 0) {
    *error = kGifNoData;
    return nullptr;
  }
  void* block = alloc.allocate(sizeof(GifStream));
  if (block == nullptr) {
    *error = kGifNoMemory;
    return nullptr;
  }
  auto* s = new (block) GifStream();
  s->alloc = alloc;
  s->reader = Reader{data, length, 0};
  *error = StreamStart(s);
  if (*error != 0) {
    GIF_StreamClose(&s);
    return nullptr;
  }
  return s;
}

const GifScreen* GIF_StreamScreen(const GifStream* s) { return s == nullptr ? nullptr : &s->screen; }

int GIF_StreamRewind(GifStream* s) {
  if (s == nullptr) return kGifBadCommand;
  // The old giflib handle goes first, as StreamStart overwrites gif. If reopening fails, gif is
  // null and the record calls answer kGifBadCommand until a rewind succeeds.
  StreamStop(s);
  return StreamStart(s);
}

// Takes just the record's introducer from the data. An extension, or an image with all its pixels,
// must then be read by its own call before the next record is asked for.
int GIF_StreamNextRecord(GifStream* s, int* kind) {
  if (s == nullptr || s->gif == nullptr || kind == nullptr) return kGifBadCommand;
  GifRecordType type = UNDEFINED_RECORD_TYPE;
  if (DGifGetRecordType(s->gif, &type) == GIF_ERROR) return kGifBadMedia;
  switch (type) {
    case IMAGE_DESC_RECORD_TYPE: *kind = kGifRecordImage; return 0;
    case EXTENSION_RECORD_TYPE: *kind = kGifRecordExtension; return 0;
    case TERMINATE_RECORD_TYPE: *kind = kGifRecordTrailer; return 0;
    default: return kGifBadMedia;
  }
}

int GIF_StreamReadExtension(GifStream* s, GifExtension* out) {
  if (s == nullptr || s->gif == nullptr || out == nullptr) return kGifBadCommand;
  *out = GifExtension{};
  int code = 0;
  GifByteType* block = nullptr;
  if (DGifGetExtension(s->gif, &code, &block) == GIF_ERROR) return kGifBadMedia;
  out->label = static_cast<uint8_t>(code);
  bool named = false;
  if (block != nullptr) {
    if (code == GRAPHICS_EXT_FUNC_CODE && block[0] >= 4) {
      out->control = true;
      // A packed byte of 0x09 gives disposal 2, from bits 2 to 4, and has bit 0 set, so block[4]
      // is the transparent index. The delay is stored low byte first.
      out->disposal = static_cast<uint8_t>((block[1] >> 2) & 7);
      out->delay = static_cast<uint16_t>(block[2] | block[3] << 8);
      out->transparent = (block[1] & 1) != 0 ? static_cast<int16_t>(block[4]) : -1;
    } else if (code == APPLICATION_EXT_FUNC_CODE && block[0] == 11 &&
               (Named(block, "NETSCAPE2.0") || Named(block, "ANIMEXTS1.0"))) {
      out->application = true;
      named = true;
    }
  }
  bool next = true;
  while (block != nullptr) {
    if (DGifGetExtensionNext(s->gif, &block) == GIF_ERROR) return kGifBadMedia;
    // Only the sub-block directly after the name can give the loop count; the loop then just
    // drains the rest.
    if (next && named && block != nullptr && block[0] == 3) {
      out->loopFound = true;
      out->loopCount = static_cast<uint16_t>(block[2] | block[3] << 8);
    }
    next = false;
  }
  return 0;
}

int GIF_StreamReadImage(GifStream* s, GifImage* out) {
  if (s == nullptr || s->gif == nullptr || out == nullptr) return kGifBadCommand;
  *out = GifImage{};
  if (DGifGetImageDesc(s->gif) == GIF_ERROR) return kGifBadMedia;
  const GifImageDesc& desc = s->gif->Image;
  if (desc.Width <= 0 || desc.Height <= 0 || desc.Width > 0xFFFF || desc.Height > 0xFFFF || desc.Left < 0 ||
      desc.Top < 0 || desc.Left > 0xFFFF || desc.Top > 0xFFFF) {
    return kGifBadMedia;
  }
  out->left = static_cast<uint16_t>(desc.Left);
  out->top = static_cast<uint16_t>(desc.Top);
  out->width = static_cast<uint16_t>(desc.Width);
  out->height = static_cast<uint16_t>(desc.Height);
  // Pixels come from GIF_StreamReadPixels in stored order, so the caller has to place interlaced
  // rows itself.
  out->interlaced = desc.Interlace;
  CopyPalette(desc.ColorMap != nullptr ? desc.ColorMap : s->gif->SColorMap, &out->paletteSize, out->palette);
  // giflib has read up to the image's first data sub-block.
  if (!LzwCodesValid(s->reader.data, s->reader.length, s->reader.at)) return kGifBadMedia;
  return 0;
}

int GIF_StreamReadPixels(GifStream* s, uint8_t* out, uint32_t count) {
  // The upper limit keeps the cast to int positive. A count of 0 is refused because giflib would
  // take it as a whole row.
  if (s == nullptr || s->gif == nullptr || out == nullptr || count == 0 || count > 0x7FFFFFFF) return kGifBadCommand;
  return DGifGetLine(s->gif, out, static_cast<int>(count)) == GIF_ERROR ? kGifBadMedia : 0;
}

void GIF_StreamClose(GifStream** slot) {
  if (slot == nullptr || *slot == nullptr) return;
  GifStream* s = *slot;
  *slot = nullptr;
  // Closes giflib while the reader it points to still exists; the stream's block is released last.
  StreamStop(s);
  const Allocator alloc = s->alloc;
  s->~GifStream();
  alloc.release(s);
}

}  // namespace msgimg

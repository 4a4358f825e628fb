// The Windows BMP decoder: 1-bit and 8-bit palette images, uncompressed or
// RLE8, rows stored bottom-up.
#include <cstring>

#include "handset_app/browser/image/decoders.h"
#include "handset_app/browser/image/scaler.h"

namespace {

// The bytes are joined by hand, so the result depends neither on the host's byte order nor on the
// alignment of p.
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// Each byte is widened to uint32_t before its shift; as a plain int, a top byte of 0x80 or more
// would be shifted into the sign bit.
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Sides a file may give: positive, and no larger than a page accepts.
bool SidesUsable(const BmpInfoHeader& h) {
  // A negative height, which BMP uses for rows stored top-down, fails here, so Decode can rely on
  // bottom-up order.
  return h.width > 0 && h.height > 0 && h.width <= kImageMaxSide && h.height <= kImageMaxSide;
}

struct Data {
  const uint8_t* bytes;
  uint32_t size;
};

// A null reference becomes a null pointer with size 0, which BmpHeadersValid refuses, so callers
// need no null check of their own.
Data DataOf(const ImageMemServices* svc, ImageMemRef ref) {
  if (svc->memIsNull(ref)) return {nullptr, 0};
  return {static_cast<const uint8_t*>(svc->memAddress(ref)), svc->memSize(ref)};
}

// The RLE8 reader: one row of width indexes a call, runs carried across
// rows.
struct Rle8 {
  const uint8_t* data;
  uint32_t size;
  uint32_t pos;
  uint32_t width;
  // run and remaining outlive a call: with width 4, a fill of 6 gives four pixels to this row and
  // leaves remaining at 2 for the next.
  int run;  // 0 none, 1 fill, 2 absolute, 3 zeros to the end of the image
  uint64_t remaining;
  uint8_t value;
  bool pad;

  bool Byte(uint8_t* b) {
    if (pos >= size) return false;
    *b = data[pos++];
    return true;
  }

  // Delivers the next row; a row filled to its end takes the end-of-line
  // command that closes it.
  void Row(uint8_t* row) {
    // Without this skip the closing 0,0 pair would be read by the next call as an empty row, and
    // every later row would shift by one. It is skipped only when no run is carried over, since
    // otherwise the next row still belongs to the run.
    if (Fill(row) && run == 0 && pos + 1 < size && data[pos] == 0 && data[pos + 1] == 0) pos += 2;
  }

  // True when runs filled the row to its end.
  bool Fill(uint8_t* row) {
    uint32_t x = 0;
    while (x < width) {
      // Once the end-of-image command is seen, run stays 3, so this row's rest and all later rows
      // come out as index 0 without reading more data.
      if (run == 3) {
        std::memset(row + x, 0, width - x);
        return false;
      }
      if (remaining > 0) {
        uint64_t n = remaining < width - x ? remaining : width - x;
        for (uint64_t i = 0; i < n; ++i) {
          if (run == 2) {
            uint8_t b;
            if (!Byte(&b)) return false;
            row[x] = b;
          } else {
            row[x] = value;
          }
          ++x;
          --remaining;
        }
        // Absolute runs are padded to an even byte count: v = 3 is followed by three indexes and
        // one filler byte. The filler is taken only when the run is used up, which may be in a
        // later row than its start.
        if (remaining == 0 && run == 2 && pad) {
          uint8_t b;
          if (!Byte(&b)) return false;
        }
        if (remaining == 0) run = 0;
        continue;
      }
      // A command cut off by the end of the data puts pos back to its first byte, so later rows
      // stop at the same place instead of reading half a command.
      const uint32_t save = pos;
      uint8_t n, v;
      if (!Byte(&n) || !Byte(&v)) {
        pos = save;
        return false;
      }
      if (n > 0) {
        run = 1;
        remaining = n;
        value = v;
      } else if (v == 0) {
        // End of line: the rest of the row becomes index 0, and the false result keeps Row from
        // swallowing a second 0,0 pair, which would be a blank row.
        std::memset(row + x, 0, width - x);
        return false;
      } else if (v == 1) {
        run = 3;
      } else if (v == 2) {
        uint8_t dx, dy;
        if (!Byte(&dx) || !Byte(&dy)) {
          pos = save;
          return false;
        }
        // A delta is turned into a fill of index 0 over the skipped pixels in reading order: dx =
        // 2, dy = 1 at width 10 gives 12 pixels, which may run on into the next rows. A delta of
        // 0,0 leaves no run.
        run = 1;
        value = 0;
        remaining = static_cast<uint64_t>(dx) + static_cast<uint64_t>(dy) * width;
        if (remaining == 0) run = 0;
      } else {
        run = 2;
        remaining = v;
        pad = (v & 1) != 0;
      }
    }
    return true;
  }
};

int Detect(const ImageMemServices* svc, ImageMemRef ref) {
  Data d = DataOf(svc, ref);
  BmpFileHeader f;
  BmpInfoHeader h;
  if (!BmpHeadersValid(d.bytes, d.size, &f, &h)) return 0;
  return f.type == 0x4D42 && SidesUsable(h) ? 1 : 0;
}

void Info(const ImageMemServices* svc, ImageMemRef ref, uint16_t* width, uint16_t* height) {
  Data d = DataOf(svc, ref);
  BmpInfoHeader h;
  if (!BmpHeadersValid(d.bytes, d.size, nullptr, &h) || !SidesUsable(h)) {
    *width = 0;
    *height = 0;
    return;
  }
  *width = static_cast<uint16_t>(h.width);
  *height = static_cast<uint16_t>(h.height);
}

ImageMemRef Begin(const ImageMemServices* svc, ImageMemRef ref) {
  // The decode state is the file data itself with one more reference, which End gives back.
  svc->memRetain(ref);
  return ref;
}

void End(const ImageMemServices* svc, ImageMemRef state) { svc->memReleaseCounted(0, state); }

// Frees a reference this decode made when it leaves scope unkept.
struct OwnedRef {
  const ImageMemServices* svc;
  ImageMemRef* ref;
  bool owned;
  ~OwnedRef() {
    // The flag is read at scope exit, so clearing owned beforehand hands the memory on. For the
    // pixels it starts as the allocated flag, so a buffer the caller supplied is not freed here.
    if (owned && !svc->memIsNull(*ref)) {
      svc->memFree(0, *ref);
      svc->memSetNull(ref);
    }
  }
};

int Decode(const ImageMemServices* svc, ImageMemRef state, uint32_t* delay, int, ImageMemRef* pixels, ImageMemRef*,
           uint16_t reqWidth, uint16_t reqHeight, uint16_t* widthOut, uint16_t* heightOut) {
  ImageBusy busy;
  *delay = 0;
  Data d = DataOf(svc, state);
  BmpFileHeader f;
  BmpInfoHeader h;
  if (!BmpHeadersValid(d.bytes, d.size, &f, &h) || !SidesUsable(h)) return kImageMalformed;
  if (h.compression > 1) return kImageMalformed;
  if (h.bitCount != 1 && h.bitCount != 8) return kImageMalformed;
  if (h.compression == 1 && h.bitCount != 8) return kImageMalformed;
  const uint16_t width = static_cast<uint16_t>(h.width);
  const uint16_t height = static_cast<uint16_t>(h.height);

  ImageMemRef indexRow, rgbRow;
  svc->memSetNull(&indexRow);
  svc->memSetNull(&rgbRow);
  svc->memAlloc(&indexRow, 0, width);
  OwnedRef indexHold{svc, &indexRow, true};
  if (svc->memIsNull(indexRow)) return kImageNoMemory;
  svc->memAlloc(&rgbRow, 0, width * 3u);
  OwnedRef rgbHold{svc, &rgbRow, true};
  if (svc->memIsNull(rgbRow)) return kImageNoMemory;

  uint16_t outW, outH;
  ImageOutputSize(width, height, reqWidth, reqHeight, &outW, &outH);
  ImageScaler scaler;
  if (!ScalerInit(svc, &scaler, width, height, outW, outH)) return kImageNoMemory;
  ScalerHold scalerHold(svc, &scaler);

  bool allocated;
  const int taken = ImageTakeOutput(svc, pixels, static_cast<uint32_t>(outW) * outH * 2, &allocated);
  if (taken != kImageOk) return taken;
  OwnedRef pixelHold{svc, pixels, allocated};
  // The output size is reported only when a side shrank; otherwise both out values keep what the
  // caller put there.
  if (outW < width || outH < height) {
    *widthOut = outW;
    *heightOut = outH;
  }

  // The palette holds at most its colour count entries and never reaches
  // past the data; an index beyond it reads as black.
  const uint32_t paletteAt = 14 + h.headerSize;
  const uint32_t maxColours = 1u << h.bitCount;
  // Entries take four bytes: with a 40-byte header the palette starts at 54, so a 100-byte file
  // yields at most 46 / 4 = 11 colours.
  uint32_t colours = paletteAt < d.size ? (d.size - paletteAt) / 4 : 0;
  if (colours > maxColours) colours = maxColours;
  const uint32_t colourCount = Le32(d.bytes + 46);
  // A stored count of 0 means the full palette for the bit depth, so it does not lower the limit.
  if (colourCount != 0 && colourCount < colours) colours = colourCount;
  uint8_t palette[256][3] = {};
  for (uint32_t i = 0; i < colours; ++i) {
    const uint8_t* e = d.bytes + paletteAt + 4 * i;
    // Entries are stored blue, green, red and a fourth unused byte; the order is turned round for
    // the RGB row.
    palette[i][0] = e[2];
    palette[i][1] = e[1];
    palette[i][2] = e[0];
  }

  auto* index = static_cast<uint8_t*>(svc->memLock(indexRow));
  auto* rgb = static_cast<uint8_t*>(svc->memLock(rgbRow));
  auto* out = static_cast<uint16_t*>(svc->memLock(*pixels));
  ScalerLock(svc, &scaler);
  const uint16_t* rowMap = ScalerRowMap(svc, &scaler);

  const uint32_t rowBytes = (static_cast<uint32_t>(width) * h.bitCount + 7) / 8;
  // Stored rows are padded to four bytes: 10 pixels at 1 bit need 2 bytes and take 4.
  const uint32_t stride = (rowBytes + 3) & ~3u;
  uint32_t pos = f.dataOffset;
  Rle8 rle{d.bytes, d.size, f.dataOffset, width, 0, 0, 0, false};
  // The index row is not cleared between rows, so this gives index 0 to pixels of the first row
  // that truncated data never supplies; later rows keep the previous row's values there.
  std::memset(index, 0, width);
  uint32_t outRow = outH;
  for (uint32_t y = 0; y < height; ++y) {
    image_LayoutCalls().DecodeYield();
    if (h.compression == 1) {
      rle.Row(index);
    } else if (h.bitCount == 8) {
      const uint32_t n = pos < d.size ? (d.size - pos < rowBytes ? d.size - pos : rowBytes) : 0;
      if (n) std::memcpy(index, d.bytes + pos, n);
      pos += stride;
    } else {
      const uint32_t n = pos < d.size ? (d.size - pos < rowBytes ? d.size - pos : rowBytes) : 0;
      // The RGB row doubles as scratch space for the packed bits, which are unpacked into index
      // before the colours overwrite them.
      if (n) std::memcpy(rgb, d.bytes + pos, n);
      pos += stride;
      // The leftmost pixel is the highest bit: x = 10 reads byte 1, shifted right by 5.
      for (uint32_t x = 0; x < width; ++x) index[x] = (rgb[x / 8] >> (7 - x % 8)) & 1;
    }
    // The test comes after the row is read, because pos and the run state must advance even for
    // rows the scaler drops.
    if (rowMap[y] == 0) continue;
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t i = index[x];
      if (i < colours) {
        std::memcpy(rgb + 3 * x, palette[i], 3);
      } else {
        std::memset(rgb + 3 * x, 0, 3);
      }
    }
    if (outRow == 0) break;
    // The first stored row is the bottom one, so output rows are filled from outH - 1 upwards.
    --outRow;
    ScaleRowRgb(svc, rgb, out + static_cast<size_t>(outRow) * outW, &scaler);
  }
  svc->memUnlock(*pixels);
  svc->memUnlock(rgbRow);
  svc->memUnlock(indexRow);
  // From here the pixels belong to the caller; the scratch rows are still freed on return.
  pixelHold.owned = false;
  return kImageOk;
}

}  // namespace

int BmpHeadersValid(const uint8_t* data, uint32_t size, BmpFileHeader* file, BmpInfoHeader* info) {
  // 18 bytes are needed just to read the header size at offset 14.
  if (data == nullptr || size < 18) return 0;
  const uint32_t headerSize = Le32(data + 14);
  // The sum is made in 64 bits so that a huge header size cannot wrap round and pass. A 40-byte
  // header needs 54 bytes, which covers every fixed offset read below and the colour count at 46
  // in Decode.
  if (headerSize < 40 || static_cast<uint64_t>(size) < static_cast<uint64_t>(headerSize) + 14) return 0;
  if (file != nullptr) {
    file->type = Le16(data);
    file->fileSize = Le32(data + 2);
    file->dataOffset = Le32(data + 10);
    // The data offset is checked only for callers that ask for the file header; Info passes null
    // and skips it.
    if (size < file->dataOffset) return 0;
  }
  if (info != nullptr) {
    info->headerSize = headerSize;
    info->width = static_cast<int32_t>(Le32(data + 18));
    info->height = static_cast<int32_t>(Le32(data + 22));
    info->planes = Le16(data + 26);
    info->bitCount = Le16(data + 28);
    info->compression = Le32(data + 30);
  }
  return 1;
}

const ImageDecoderDesc kBmpDecoder = {Detect, Info, Begin, Decode, End, "image/bmp"};

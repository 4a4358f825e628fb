// Picture decoding through the image codec entries, each decode from an
// empty slot over the MMS engine heap: a 176 x 144 RGB PNG (plain and
// interlaced) at its own size and fitted to 128 x 96, and a 128 x 128 GIF
// animation of four frames, each frame in turn from one held state (the
// viewer's animation) and the first frame from scratch. The anchor beside
// them is libpng's and giflib's own full decode of the same files into
// memory at native size, which every decoder has to do at least.
#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <png.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"
#include "libtessan/Sms/tsnsmslib/imgcodec/image_codecs.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Builds its PNG and GIF inputs in memory and keeps each in a function static, so building stays
// out of the timed loops. Codec runs hand this buffer to the MMS memory manager through Heap(),
// then pass a slot that carries decoder state from the get call to the matching deallocate call.
// They share the one buffer, so a run must give its slot back before the next initialises the heap
// again. The anchors use neither heap nor slot.
alignas(16) uint8_t gHeap[kMmsClientHeapSize];

void Put32(Bytes* out, uint32_t v) {
  for (int shift : {24, 16, 8, 0}) out->push_back(static_cast<uint8_t>(v >> shift));
}

// The length counts the body alone, while the CRC covers the four kind letters and the body. An
// empty body is valid: IEND gets length 0 and a CRC over its letters.
void Chunk(Bytes* out, const char* kind, const Bytes& body) {
  Put32(out, static_cast<uint32_t>(body.size()));
  Bytes typed(kind, kind + 4);
  typed.insert(typed.end(), body.begin(), body.end());
  out->insert(out->end(), typed.begin(), typed.end());
  Put32(out, static_cast<uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

// The cast wraps the sum modulo 256. For x = 16, y = 2, c = 1 it is 64 + 12 + 2 = 78.
uint8_t Sample(uint32_t x, uint32_t y, int c) { return static_cast<uint8_t>(x * (3 + c) + y * (7 - c) + (x * y >> 4)); }

// Adam7 passes: first column, first row, column step, row step.
constexpr uint32_t kPass[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                  {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

Bytes MakePng(uint32_t w, uint32_t h, bool interlaced) {
  Bytes raw;
  auto row = [&](uint32_t y, uint32_t x0, uint32_t step) {
    // Each scanline starts with its filter type; 0 means the samples follow unfiltered.
    raw.push_back(0);
    for (uint32_t x = x0; x < w; x += step) {
      for (int c = 0; c < 3; ++c) raw.push_back(Sample(x, y, c));
    }
  };
  if (interlaced) {
    for (const auto& p : kPass) {
      // A pass without columns must add no filter bytes either. At width 176 none is skipped: the
      // seven passes give 270 rows, so raw holds 76032 + 270 bytes against 76032 + 144 for the
      // plain picture.
      if (p[0] >= w) continue;
      for (uint32_t y = p[1]; y < h; y += p[3]) row(y, p[0], p[2]);
    }
  } else {
    for (uint32_t y = 0; y < h; ++y) row(y, 0, 1);
  }
  // compressBound gives the worst case as capacity; compress then overwrites size with the real
  // length, and the resize keeps the unused tail out of IDAT.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes z(size);
  compress(z.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
  z.resize(size);
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  Put32(&ihdr, w);
  Put32(&ihdr, h);
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, static_cast<uint8_t>(interlaced ? 1 : 0)});
  Chunk(&png, "IHDR", ihdr);
  Chunk(&png, "IDAT", z);
  Chunk(&png, "IEND", {});
  return png;
}

int Write(GifFileType* gif, const GifByteType* data, int n) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + n);
  return n;
}

Bytes MakeGif(int side, int frames) {
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, Write, &error);
  GifColorType colours[256];
  for (int i = 0; i < 256; ++i) {
    colours[i] = {static_cast<GifByteType>(i), static_cast<GifByteType>(255 - i), static_cast<GifByteType>(i * 7)};
  }
  ColorMapObject* map = GifMakeMapObject(256, colours);
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, side, side, 8, 0, map);
  std::vector<GifPixelType> line(static_cast<size_t>(side));
  for (int f = 0; f < frames; ++f) {
    // Written ahead of each image because a graphics control block applies to the image that
    // follows. Frames stay on the canvas, last 10 hundredths of a second and have no transparent
    // index.
    GraphicsControlBlock gcb{DISPOSE_DO_NOT, false, 10, NO_TRANSPARENT_COLOR};
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext);
    EGifPutImageDesc(gif, 0, 0, side, side, false, nullptr);
    for (int y = 0; y < side; ++y) {
      // The frame number shifts the palette index by 40, so neighbouring frames differ at every
      // pixel: x = 100, y = 10, f = 3 gives 470 & 255 = 214.
      for (int x = 0; x < side; ++x) line[static_cast<size_t>(x)] = static_cast<GifPixelType>((x * 3 + y * 5 + f * 40) & 0xFF);
      EGifPutLine(gif, line.data(), side);
    }
  }
  // Closing writes the GIF trailer, so it must come before out is returned. giflib keeps its own
  // copy of the palette, which leaves map to be freed here.
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}

const Bytes& Png() {
  static const Bytes data = MakePng(176, 144, false);
  return data;
}
const Bytes& InterlacedPng() {
  static const Bytes data = MakePng(176, 144, true);
  return data;
}
const Bytes& Gif() {
  static const Bytes data = MakeGif(128, 4);
  return data;
}

void Heap() { MMS_MemMgr_Initialise(gHeap, sizeof gHeap); }

void DecodeOnce(benchmark::State& state, uint32_t type, const Bytes& data, uint16_t w, uint16_t h) {
  Heap();
  // Height goes first: the fitted run passes w = 128, h = 96 and builds {96, 128}.
  const ImageSize wanted{h, w};
  const ImagePosition pos{0, 0};
  for (auto _ : state) {
    void* slot = nullptr;
    uint8_t* buffer = nullptr;
    const uint32_t status = type == mms_object::kPng
                                ? PNGImageGet(data.data(), type, &wanted, nullptr, &pos, 0, 0, nullptr, nullptr, &slot,
                                              static_cast<uint32_t>(data.size()), &buffer)
                                : GIFImageGet(data.data(), type, &wanted, nullptr, &pos, 0, 0, nullptr, nullptr, &slot,
                                              static_cast<uint32_t>(data.size()), &buffer);
    if (status != ENoError) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(buffer);
    if (type == mms_object::kPng) {
      PNGImageDeallocate(&slot, type);
    } else {
      GIFImageDeallocate(&slot, type);
    }
  }
  // Counts compressed file bytes, not pixels, so the native, fitted and libpng runs on the same
  // file have comparable rates.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}

void BM_PngNative(benchmark::State& s) { DecodeOnce(s, mms_object::kPng, Png(), 176, 144); }
void BM_PngFitted(benchmark::State& s) { DecodeOnce(s, mms_object::kPng, Png(), 128, 96); }
void BM_PngInterlacedNative(benchmark::State& s) { DecodeOnce(s, mms_object::kPng, InterlacedPng(), 176, 144); }
void BM_GifFirstFrame(benchmark::State& s) { DecodeOnce(s, mms_object::kGif, Gif(), 128, 128); }

// The animation: one state, each frame after the other.
void BM_GifNextFrame(benchmark::State& state) {
  Heap();
  const Bytes& data = Gif();
  const ImageSize wanted{128, 128};
  const ImagePosition pos{0, 0};
  void* slot = nullptr;
  uint8_t* buffer = nullptr;
  uint16_t frame = 0;
  for (auto _ : state) {
    // Requests run 1, 2, 3, 0, 1 and so on, the first on an empty slot. The 4 must match the frame
    // count in Gif().
    frame = static_cast<uint16_t>((frame + 1) % 4);
    if (GIFImageGet(data.data(), mms_object::kGif, &wanted, nullptr, &pos, frame, 0, nullptr, nullptr, &slot,
                    static_cast<uint32_t>(data.size()), &buffer) != ENoError) {
      state.SkipWithError("decode failed");
    }
    benchmark::DoNotOptimize(buffer);
  }
  GIFImageDeallocate(&slot, mms_object::kGif);
}

// The anchors: the libraries' own decode into memory at native size.
void BM_AnchorLibpng(benchmark::State& state) {
  const Bytes& data = Png();
  for (auto _ : state) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_memory(&image, data.data(), data.size());
    image.format = PNG_FORMAT_RGB;
    // The size needs the width and height filled in by the begin call and the format set just
    // above: 176 x 144 x 3 = 76032 bytes. The allocation is timed too.
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}

struct Reader {
  const Bytes* data;
  size_t at;
};
int Read(GifFileType* gif, GifByteType* out, int n) {
  auto* r = static_cast<Reader*>(gif->UserData);
  const size_t left = r->data->size() - r->at;
  // Near the end a request gets what is left: with 10 bytes remaining, n = 64 returns 10 and the
  // next call 0. Since at grows by take alone, it cannot pass the size.
  const size_t take = static_cast<size_t>(n) < left ? static_cast<size_t>(n) : left;
  std::memcpy(out, r->data->data() + r->at, take);
  r->at += take;
  return static_cast<int>(take);
}

void BM_AnchorGiflibSlurp(benchmark::State& state) {
  const Bytes& data = Gif();
  for (auto _ : state) {
    Reader reader{&data, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, Read, &error);
    // Decodes all four frames, to palette indices, so one iteration here stands against four of
    // BM_GifNextFrame.
    DGifSlurp(gif);
    benchmark::DoNotOptimize(gif->SavedImages);
    DGifCloseFile(gif, &error);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}

BENCHMARK(BM_PngNative);
BENCHMARK(BM_PngFitted);
BENCHMARK(BM_PngInterlacedNative);
BENCHMARK(BM_AnchorLibpng);
BENCHMARK(BM_GifFirstFrame);
BENCHMARK(BM_GifNextFrame);
BENCHMARK(BM_AnchorGiflibSlurp);

}  // namespace

BENCHMARK_MAIN();

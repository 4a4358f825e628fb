// The JPEG front-end over libjpeg: baseline and progressive JPEG to RGB
// scanlines, fast integer DCT, no fancy upsampling, block smoothing or
// quantising, scaled one scanline at a time.
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "handset_app/browser/image/decoders.h"
#include "handset_app/browser/image/scaler.h"

namespace {

// What begin keeps, in a kit block of 32-bit words: the data's handle as
// its index, its reserved words and its size.
struct JpegState {
  // Word 0 is the handle's index, words 1 and 2 the reserved words, in the order DataOf reads
  // them.
  uint32_t data[3];
  uint32_t encodedSize;
};

ImageMemRef DataOf(const JpegState& s) {
  ImageMemRef ref;
  ref.handle = HZN32MIDFromIndex(s.data[0]);
  ref.reserved[0] = s.data[1];
  ref.reserved[1] = s.data[2];
  return ref;
}

// Returns a copy, so the values remain usable after the state block is released, and the block's
// alignment does not matter.
JpegState ReadState(const ImageMemServices* svc, ImageMemRef state) {
  JpegState s;
  std::memcpy(&s, svc->memAddress(state), sizeof s);
  return s;
}

// The libjpeg part must stay the first member: ErrorExit casts cinfo->err back to the whole
// structure.
struct ErrorManager {
  jpeg_error_mgr std;
  std::jmp_buf jump;
};

// libjpeg requires that error_exit does not return. The jump lands in the setjmp of Sizes or
// Decode, whichever is running.
void ErrorExit(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1); }
// Replaces libjpeg's default, which prints messages to stderr.
void Quiet(j_common_ptr) {}

// The decompressor with its source, up to jpeg_start_decompress.
void SetUp(jpeg_decompress_struct* cinfo, const uint8_t* data, uint32_t size) {
  jpeg_CreateDecompress(cinfo, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
  // Library blocks stay with libjpeg's allocator; the limit stands for the
  // largest plain block, beyond which a coefficient buffer is refused.
  cinfo->mem->max_memory_to_use = kImageBlockMax;
  // The memory source ends in an end-of-image marker when libjpeg asks for
  // more than there is.
  jpeg_mem_src(cinfo, data, size);
  // Reading the header fills in default decompression parameters, so the settings below must come
  // after it and before jpeg_start_decompress.
  jpeg_read_header(cinfo, TRUE);
  cinfo->out_color_space = JCS_RGB;
  cinfo->dct_method = JDCT_IFAST;
  cinfo->do_fancy_upsampling = FALSE;
  cinfo->do_block_smoothing = FALSE;
  cinfo->quantize_colors = FALSE;
  cinfo->dither_mode = JDITHER_NONE;
  cinfo->two_pass_quantize = FALSE;
  // Fixes the output dimensions. For a file with several scans, such as a progressive one, libjpeg
  // takes in all of them here, so asking only for the size costs much of a decode.
  jpeg_start_decompress(cinfo);
}

const uint8_t* Bytes(const ImageMemServices* svc, ImageMemRef ref, uint32_t* size) {
  if (svc->memIsNull(ref)) {
    *size = 0;
    return nullptr;
  }
  *size = svc->memSize(ref);
  return static_cast<const uint8_t*>(svc->memAddress(ref));
}

int Detect(const ImageMemServices* svc, ImageMemRef ref) {
  uint32_t size;
  const uint8_t* d = Bytes(svc, ref, &size);
  // A null reference gives size 0, so the size test also keeps d from being read.
  return size > 11 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF ? 1 : 0;
}

ImageMemRef Begin(const ImageMemServices* svc, ImageMemRef data) {
  ImageMemRef state;
  svc->memAlloc(&state, 0, sizeof(JpegState));
  if (svc->memIsNull(state)) return state;
  const JpegState s = {{HZN32MIDIndex(data.handle), data.reserved[0], data.reserved[1]}, svc->memSize(data)};
  std::memcpy(svc->memAddress(state), &s, sizeof s);
  // The state holds its own use of the data until End. It is taken only once the state exists, so
  // a null return leaves nothing to undo.
  svc->memRetain(data);
  return state;
}

void End(const ImageMemServices* svc, ImageMemRef state) {
  if (svc->memIsNull(state)) return;
  const JpegState s = ReadState(svc, state);
  // Pairs with the memRetain in Begin; the state block itself goes back through the counted
  // release.
  svc->memRelease(0, DataOf(s));
  svc->memReleaseCounted(0, state);
}

// The output size libjpeg gives, or 0 x 0 after any libjpeg error.
void Sizes(const uint8_t* data, uint32_t size, uint32_t* width, uint32_t* height) {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  cinfo.err = jpeg_std_error(&err.std);
  err.std.error_exit = ErrorExit;
  err.std.output_message = Quiet;
  *width = 0;
  *height = 0;
  // The sizes are written only after SetUp has returned, so an error jump leaves the zeros set
  // above.
  if (setjmp(err.jump) == 0) {
    SetUp(&cinfo, data, size);
    *width = cinfo.output_width;
    *height = cinfo.output_height;
  }
  // Reached with or without an error, and frees whatever libjpeg had allocated by then.
  jpeg_destroy_decompress(&cinfo);
}

void Info(const ImageMemServices* svc, ImageMemRef data, uint16_t* width, uint16_t* height) {
  *width = 0;
  *height = 0;
  // Runs a whole begin and end around the size query, so the data is retained while it is parsed.
  ImageMemRef state = Begin(svc, data);
  if (svc->memIsNull(state)) return;
  const JpegState s = ReadState(svc, state);
  uint32_t size;
  const uint8_t* d = Bytes(svc, DataOf(s), &size);
  uint32_t w, h;
  // The smaller of the recorded and the present size, so that libjpeg is never given more bytes
  // than the block has now.
  Sizes(d, s.encodedSize < size ? s.encodedSize : size, &w, &h);
  if (w <= 0xFFFF && h <= 0xFFFF) {
    *width = static_cast<uint16_t>(w);
    *height = static_cast<uint16_t>(h);
  }
  End(svc, state);
}

// One decode after its recovery point; the objects it makes are kept in
// `work` so that an error exit can release them.
struct Work {
  ImageScaler scaler{};
  bool scalerMade = false;
  bool pixelsMade = false;
  bool pixelsLocked = false;
};

// Leaves either by a return or by a jump out of any libjpeg call. It therefore frees nothing
// itself: each flag in `work` is set once its step has succeeded, and Decode cleans up from the
// flags.
int Run(const ImageMemServices* svc, jpeg_decompress_struct* cinfo, const uint8_t* d, uint32_t size,
        ImageMemRef* pixels, uint16_t reqWidth, uint16_t reqHeight, uint16_t* widthOut, uint16_t* heightOut,
        Work* work) {
  SetUp(cinfo, d, size);
  // The side limit also keeps the sums below in 32 bits: 8000 x 8000 x 2 is 128,000,000 bytes.
  // Three components are what the RGB row scaler reads.
  if (cinfo->output_width == 0 || cinfo->output_height == 0 || cinfo->output_width > kImageMaxSide ||
      cinfo->output_height > kImageMaxSide || cinfo->output_components != 3)
    return kImageMalformed;
  const uint16_t width = static_cast<uint16_t>(cinfo->output_width);
  const uint16_t height = static_cast<uint16_t>(cinfo->output_height);
  uint16_t outW, outH;
  ImageOutputSize(width, height, reqWidth, reqHeight, &outW, &outH);
  if (!ScalerInit(svc, &work->scaler, width, height, outW, outH)) return kImageNoMemory;
  work->scalerMade = true;
  // The caller's size is written only when a side shrinks. 640 x 480 asked for at 320 x 240 stores
  // 320 and 240; at full size both values stay as they were.
  if (outW < width || outH < height) {
    *widthOut = outW;
    *heightOut = outH;
  }
  const int taken = ImageTakeOutput(svc, pixels, static_cast<uint32_t>(outW) * outH * 2, &work->pixelsMade);
  if (taken != kImageOk) return taken;
  auto* out = static_cast<uint16_t*>(svc->memLock(*pixels));
  work->pixelsLocked = true;
  ScalerLock(svc, &work->scaler);
  const uint16_t* rowMap = ScalerRowMap(svc, &work->scaler);
  const JDIMENSION stride = cinfo->output_width * static_cast<JDIMENSION>(cinfo->output_components);
  // The row belongs to libjpeg's image pool and goes with the decompressor, so no flag is needed
  // for it.
  JSAMPARRAY row = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, stride, 1);
  uint32_t outRow = 0;
  while (cinfo->output_scanline < cinfo->output_height) {
    image_LayoutCalls().DecodeYield();
    // Taken before the read, which advances output_scanline; rowMap is indexed by the row about to
    // be read.
    const JDIMENSION y = cinfo->output_scanline;
    if (jpeg_read_scanlines(cinfo, row, 1) != 1) return kImageMalformed;
    // Rows come strictly in sequence, so a dropped one must still be read. The outRow test keeps
    // writes within the outH rows of the buffer.
    if (rowMap[y] == 0 || outRow >= outH) continue;
    ScaleRowRgb(svc, row[0], out + static_cast<size_t>(outRow) * outW, &work->scaler);
    ++outRow;
  }
  // Valid only after every scanline has been read; libjpeg raises an error otherwise.
  jpeg_finish_decompress(cinfo);
  return kImageOk;
}

// A JPEG is a single picture: the restart flag is ignored, the delay is 0 and the mask reference
// is left untouched.
int Decode(const ImageMemServices* svc, ImageMemRef state, uint32_t* delay, int, ImageMemRef* pixels, ImageMemRef*,
           uint16_t reqWidth, uint16_t reqHeight, uint16_t* widthOut, uint16_t* heightOut) {
  *delay = 0;
  ImageBusy busy;
  if (svc->memIsNull(state)) return kImageMalformed;
  svc->memLock(state);
  const JpegState s = ReadState(svc, state);
  const ImageMemRef data = DataOf(s);
  // State and data stay locked until the end of the call, since libjpeg reads through this address
  // during the whole decode.
  const uint8_t* d = static_cast<const uint8_t*>(svc->memLockData(data));
  uint32_t size = svc->memSize(data);
  if (s.encodedSize < size) size = s.encodedSize;

  jpeg_decompress_struct cinfo;
  ErrorManager err;
  cinfo.err = jpeg_std_error(&err.std);
  err.std.error_exit = ErrorExit;
  err.std.output_message = Quiet;
  Work work;
  int result;
  // Zero on the first pass; an error exit comes back here with 1. Both ways go on to the same
  // cleanup.
  if (setjmp(err.jump) == 0) {
    result = Run(svc, &cinfo, d, size, pixels, reqWidth, reqHeight, widthOut, heightOut, &work);
  } else {
    result = kImageMalformed;
  }
  jpeg_destroy_decompress(&cinfo);
  if (work.pixelsLocked) svc->memUnlock(*pixels);
  if (work.scalerMade) ScalerFree(svc, &work.scaler);
  // Only a buffer made by this call is freed, after its unlock, and its reference is cleared so
  // the caller holds no dead handle. A buffer handed in stays with the caller and may contain rows
  // decoded before the failure.
  if (result != kImageOk && work.pixelsMade) {
    svc->memFree(0, *pixels);
    svc->memSetNull(pixels);
  }
  svc->memUnlock(data);
  svc->memUnlock(state);
  return result;
}

}  // namespace

const ImageDecoderDesc kJpegDecoder = {Detect, Info, Begin, Decode, End, "image/jpeg"};

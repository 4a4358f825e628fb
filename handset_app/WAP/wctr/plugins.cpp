/*
 * Takes a downloaded ringtone or picture from its announcement to the message that tells the MMI
 * the outcome. wctr_DevPluginDataBegin checks type, size and free space and gets the buffer,
 * wctr_DevPluginData appends to it, and wctr_DevPluginDataEnd classifies the finished content into
 * gv_WDnType and fills a preview. wctr_DevPluginExecute has to come after that, since it reads
 * gv_WDnType rather than the content. While the session is suspended, execute and resume put the
 * handle into temp_handle and start a timer instead. The previews hold the data themselves, so
 * they outlast the download handle, and a mutex guards them because another task reads them.
 */
#include "handset_app/WAP/wctr/plugins.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "handset_app/WAP/wctr/wait_indication.h"
#include "handset_app/WAP/wctr/wctr_process.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/files/ffs.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/rtk/rtk_timer.h"
#include "handset_app/trace/trace.h"
#include "platform/msgcodecs/image_gif.h"
#include "platform/msgcodecs/image_jpeg.h"
#include "platform/msgcodecs/image_png.h"
#include "platform/msgcodecs/image_wbmp.h"

// One value for all handles: it describes the last sound or picture that wctr_DevPluginDataEnd
// classified, and wctr_DevPluginExecute judges whichever handle it is given by it.
uint8_t gv_WDnType = 0;

namespace {

constexpr size_t kChunkHeader = 8;
constexpr size_t kMidiHeaderLength = 6;
constexpr uint16_t kMidiFormats = 2;
// Offset of the byte in a SMAF file whose two low bits, when both are set, mark the melody as a
// preset.
constexpr size_t kSmafPresetByte = 19;
constexpr int16_t kPreviewCentreX = 64, kPreviewCentreY = 55;
constexpr const char kPreset[] = "pre-";
constexpr const char kDefaultTitle[] = "default";

// The plug-in state (WAP control task only).
int temp_handle = 0;

// The previews, read by the MMI.
std::mutex preview_mu;
// The descriptors carry raw data pointers into the blocks that image_data and sound_data hold, so
// a descriptor and its block must change together under preview_mu.
WctrImagePreview image_preview{};
WctrSoundPreview sound_preview{};
WctrDownloadData image_data, sound_data;

// Chunk lengths in both melody formats are stored high byte first: 00 00 01 02 gives 258. The
// caller must have checked that four bytes are there.
uint32_t Be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

void* Allocate(uint32_t size) { return std::malloc(size); }
void Release(void* block) { std::free(block); }
const msgimg::Allocator kAlloc{Allocate, Release};

// Opens the decoder for the type, copies the dimensions out of its state and closes it again. The
// outputs start at zero, so a failed open leaves no stale size behind, and 0 is answered only when
// no error was set and both sides are nonzero.
uint32_t CodecParameters(const uint8_t* data, uint32_t type, uint32_t length, uint16_t* width, uint16_t* height,
                         uint16_t* frames) {
  *width = *height = *frames = 0;
  int error = 0;
  msgimg::ImageState* state = nullptr;
  switch (type) {
    case kWctrImageGif: {
      msgimg::GifDecoder* d = msgimg::GIF_Open(data, &error, length, kAlloc);
      if (d == nullptr) return 1;
      state = msgimg::GIF_State(d);
      if (state) *width = state->width, *height = state->height;
      // The frame count is what later tells a still GIF from an animated one; the other formats
      // report a fixed 1.
      msgimg::GIF_FrameCount(d, frames);
      msgimg::GIF_Close(&d);
      break;
    }
    case kWctrImageJpeg: {
      msgimg::JpegDecoder* d = msgimg::JPEG_Open(data, &error, length, 0, kAlloc);
      if (d == nullptr) return 1;
      state = msgimg::JPEG_State(d);
      if (state) *width = state->width, *height = state->height;
      *frames = 1;
      msgimg::JPEG_Close(&d);
      break;
    }
    case kWctrImagePng: {
      msgimg::PngDecoder* d = msgimg::PNG_InitDecoder(data, &error, length, kAlloc);
      if (d == nullptr) return 1;
      state = msgimg::PNG_State(d);
      // After an error the size stays 0.
      if (error == 0 && state) *width = state->width, *height = state->height;
      *frames = 1;
      msgimg::PNG_CloseDecoder(&d);
      break;
    }
    case kWctrImageWbmp: {
      msgimg::WbmpDecoder* d = msgimg::WBMP_Open(data, &error, length, kAlloc);
      if (d == nullptr) return 1;
      state = msgimg::WBMP_State(d);
      if (state) *width = state->width, *height = state->height;
      *frames = 1;
      msgimg::WBMP_Close(&d);
      break;
    }
    default:
      return 1;
  }
  return error != 0 || *width == 0 || *height == 0 ? 1 : 0;
}

int StoreFreeSpace(uint32_t* bytes) {
  FfsVolInfo info{};
  if (ffsGetVolInfo("/data", &info) != kFfsOk) return -1;
  // Widened before the multiplication, because the product can pass 32 bits: 2,000,000 free blocks
  // of 4096 bytes are 8,192,000,000 bytes, which the next line caps at 0xFFFFFFFF instead of
  // letting them wrap to a small number.
  const uint64_t free_bytes = static_cast<uint64_t>(info.free_blocks) * info.block_size;
  *bytes = static_cast<uint32_t>(std::min<uint64_t>(free_bytes, 0xFFFFFFFFu));
  return 0;
}

// Both hooks can be replaced; giving null to their setters brings these defaults back.
WctrImageParameters image_parameters = CodecParameters;
WctrFreeSpace free_space = StoreFreeSpace;

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }
bool StartsWith(const std::string& text, const char* prefix) { return text.compare(0, std::strlen(prefix), prefix) == 0; }

// Cuts a longer name to chars bytes and then adds the terminating zero, so out needs room for
// chars + 1.
void CopyName(char* out, size_t chars, const std::string& name) {
  const size_t n = std::min(chars, name.size());
  std::memcpy(out, name.data(), n);
  out[n] = '\0';
}

// Replaces the whole descriptor, so nothing of the previous melody remains. It also runs for
// melodies that failed the content check, so a filled preview does not mean an accepted one; the
// download type tells that.
void FillSound(const DownStructure& d, uint8_t kind) {
  std::lock_guard<std::mutex> lock(preview_mu);
  sound_preview = WctrSoundPreview{};
  sound_preview.valid = 1;
  sound_preview.kind = kind;
  sound_preview.size = d.total;
  sound_preview.data = d.data.get();
  sound_preview.flags[1] = 1;
  CopyName(sound_preview.name, kWctrSoundNameChars, d.param_name);
  sound_data = d.data;
}

void FillImage(const DownStructure& d, uint16_t width, uint16_t height) {
  std::lock_guard<std::mutex> lock(preview_mu);
  image_preview = WctrImagePreview{};
  const uint8_t w = static_cast<uint8_t>(width), h = static_cast<uint8_t>(height);
  // Half the size is taken from the centre to get the top left corner: a picture of 100 by 80 is
  // placed at x = 64 - 50 = 14 and y = 55 - 40 = 15.
  image_preview.x = static_cast<int16_t>(kPreviewCentreX - w / 2);
  image_preview.y = static_cast<int16_t>(kPreviewCentreY - h / 2);
  image_preview.width = w;
  image_preview.height = h;
  image_preview.size = d.total;
  image_preview.bits_per_pixel = 16;
  image_preview.kind = 6;
  image_preview.data = d.data.get();
  image_preview.none = -1;
  CopyName(image_preview.name, kWctrImageNameChars, d.param_name);
  // Holding the block here keeps image_preview.data valid after the download handle has been
  // released.
  image_data = d.data;
}

// Fills the preview whether or not the picture could be read; the returned type decides what
// becomes of it. A GIF with 5 frames gives `many`, kWdnGifAnimated, while the still formats pass
// kWdnNone there, so more than one frame refuses them.
uint8_t Picture(DownStructure* d, uint32_t type, uint8_t one, uint8_t many) {
  uint16_t width = 0, height = 0, frames = 0;
  const uint32_t status = image_parameters(d->data.get(), type, d->total, &width, &height, &frames);
  FillImage(*d, width, height);
  // A picture the decoders cannot read is not offered.
  if (status != 0) return kWdnNone;
  return frames > 1 ? many : one;
}

void StopTimer() { RtkStopTimer(WCTR_WAIT_FOR_REACTIVATE_BROWSER_TIMER_IND); }
void StartTimer() {
  RtkStartTimer(WCTR_WAIT_FOR_REACTIVATE_BROWSER_TIMER_IND, Rtk06_3DetermineTaskNumber(PID_WCTR), kWctrReactivateWaitTicks,
                0);
}

// The message says no more than its id; the receiver has to fetch the preview itself. Nothing is
// sent when RtkGetMemory gives null.
void SendEmpty(RtkMessageId id) {
  void* m = RtkGetMemory(sizeof(RtkMessage));
  if (m) Rtk05_2SendMsgToProcess(RtkAddress(0, PID_WCTR), RtkAddress(0, PID_MMI), id, m);
}

// Steps 1 and 2 of execute and resume: true when the call ends there.
bool InvalidOrWaiting(int handle, const char* waiting_trace) {
  DownStructure* d = wctr_DownloadOf(handle);
  // A handle with no usable download ends the call, and a handle still waiting in temp_handle is
  // given up with it. temp_handle is cleared before the release, so it does not go on naming a
  // released download.
  if (d == nullptr || d->content_class == kWctrClassNone) {
    if (temp_handle != 0) {
      if (handle == 0) StopTimer();
      const int waiting = temp_handle;
      temp_handle = 0;
      if (DownStructure* w = wctr_DownloadOf(waiting)) {
        w->later_bit = 0;
        wctr_DownloadRelease(waiting);
      }
    }
    upv2_1SpvTrace(PID_WCTR, " => invalid handle");
    return true;
  }
  // Either kind of suspension is enough to wait. The handle takes the place of any earlier waiting
  // one, and the timer runs out to the WAP control task.
  if (wctr_DownloadSuspended() || wctr_InSuspendedState()) {
    upv2_1SpvTrace(PID_WCTR, "%s", waiting_trace);
    temp_handle = handle;
    StartTimer();
    return true;
  }
  return false;
}

}  // namespace

void wctr_SetImageParameters(WctrImageParameters parameters) {
  image_parameters = parameters ? parameters : CodecParameters;
}
uint32_t wctr_ReadImageParameters(const uint8_t* data, uint32_t type, uint32_t length, uint16_t* width,
                                  uint16_t* height, uint16_t* frames) {
  return image_parameters(data, type, length, width, height, frames);
}
void wctr_SetFreeSpace(WctrFreeSpace f) { free_space = f ? f : StoreFreeSpace; }

bool wcr_ImagePreview(WctrImagePreview* out, WctrDownloadData* keep) {
  std::lock_guard<std::mutex> lock(preview_mu);
  // The held block, not the descriptor, tells whether there is a preview. Both are copied under
  // one lock, so the caller cannot get the size of one picture with the data of another.
  if (!image_data) return false;
  *out = image_preview;
  *keep = image_data;
  return true;
}

bool wcr_SoundPreview(WctrSoundPreview* out, WctrDownloadData* keep) {
  std::lock_guard<std::mutex> lock(preview_mu);
  if (!sound_data) return false;
  *out = sound_preview;
  *keep = sound_data;
  return true;
}

// Walks the file from chunk to chunk by the stated lengths. Each length is compared with the bytes
// left before it is used, so the position can neither overflow nor pass the end. With a 14-byte
// header and one MTrk of 12 bytes the position goes from 14 to 34, which must be the file length.
bool wctr_MidiWhole(const uint8_t* data, size_t length) {
  if (data == nullptr || length < kChunkHeader + kMidiHeaderLength || std::memcmp(data, "MThd", 4) != 0) return false;
  const uint32_t header = Be32(data + 4);
  if (header < kMidiHeaderLength || header > length - kChunkHeader) return false;
  const uint16_t format = static_cast<uint16_t>(data[8] << 8 | data[9]);
  const uint16_t tracks = static_cast<uint16_t>(data[10] << 8 | data[11]);
  if (format > kMidiFormats || tracks == 0) return false;
  // A header chunk longer than six bytes is accepted, and its extra bytes are skipped here.
  size_t at = kChunkHeader + header;
  uint32_t found = 0;
  while (at < length) {
    if (length - at < kChunkHeader) return false;
    const uint32_t size = Be32(data + at + 4);
    if (size > length - at - kChunkHeader) return false;
    // Chunks of other kinds are stepped over without being counted.
    if (std::memcmp(data + at, "MTrk", 4) == 0) ++found;
    at += kChunkHeader + size;
  }
  // More tracks than the header announced still pass; fewer do not.
  return found >= tracks;
}

bool wctr_SmafWhole(const uint8_t* data, size_t length) {
  if (data == nullptr || length < kChunkHeader || std::memcmp(data, "MMMD", 4) != 0) return false;
  const uint32_t size = Be32(data + 4);
  // The stated size must leave room for at least one inner chunk header. Bytes after the stated
  // size are not looked at.
  if (size > length - kChunkHeader || size < kChunkHeader) return false;
  // The chunks inside, each whole; a two-byte CRC may end the file.
  const size_t end = kChunkHeader + size;
  size_t at = kChunkHeader;
  int chunks = 0;
  // With a stated size of 20, end is 28. An inner chunk of 10 bytes moves the position from 8 to
  // 26, and the 2 bytes left over are taken as the CRC; 3 left over would fail the file.
  while (end - at >= kChunkHeader) {
    const uint32_t inner = Be32(data + at + 4);
    if (inner > end - at - kChunkHeader) return false;
    at += kChunkHeader + inner;
    ++chunks;
  }
  return chunks > 0 && end - at <= 2;
}

bool wctr_MelodyWhole(const uint8_t* data, size_t length) {
  return wctr_MidiWhole(data, length) || wctr_SmafWhole(data, length);
}

std::string wctr_TitleOfUri(const std::string& uri) {
  const size_t slash = uri.rfind('/');
  const size_t dot = slash == std::string::npos ? std::string::npos : uri.find('.', slash);
  // "/tones/song.v2.mid" gives "song", since the first dot after the last slash ends the title.
  // "/tones/song" has no dot and "/tones/.mid" has nothing before it, so both give the default.
  if (slash == std::string::npos || dot == std::string::npos || dot <= slash + 1) {
    upv2_1SpvTrace(PID_WCTR, "**** createTitleName start == NULL || end == NULL || start >= end ********\n");
    return kDefaultTitle;
  }
  return uri.substr(slash + 1, std::min(dot - slash - 1, kWctrTitleChars));
}

uint8_t wctr_ContentClassOf(const char* mime) {
  if (mime == nullptr) return kWctrClassNone;
  for (const WctrPluginType& t : kWctrPluginTypeTable) {
    // The table's type is searched inside the given one, so parameters behind the type do not
    // prevent a match. A matching row with neither flag lets the search go on to later rows.
    if (std::strstr(mime, t.mime) == nullptr) continue;
    if (t.flags & kWctrPluginSound) return kWctrClassSound;
    if (t.flags & kWctrPluginPicture) return kWctrClassImage;
  }
  return kWctrClassNone;
}

uint8_t wcr_GetMultimediaType(DownStructure* d) {
  // From here on the title replaces a name that came with the download parameters.
  d->param_name = wctr_TitleOfUri(d->uri);
  // Set in advance and taken back at the end when no type was found.
  d->later_bit = 1;
  const std::string& mime = d->mime;
  // False for null data as well, so an empty melody download ends as unsupported.
  const bool whole = wctr_MelodyWhole(d->data.get(), d->total);
  uint8_t type = kWdnNone;
  if (Contains(mime, "application/vnd.smaf")) {
    if (whole) {
      // A title such as "pre-song" makes a preset, and so does byte 19 with both low bits set:
      // 0x33 & 3 is 3, but 0x32 & 3 is 2. The length is tested first, so a shorter file is not
      // read past its end.
      const bool preset = StartsWith(d->param_name, kPreset) ||
                          (d->total > kSmafPresetByte && (d->data.get()[kSmafPresetByte] & 3) == 3);
      type = preset ? kWdnSmafPreset : kWdnSmaf;
    } else {
      upv2_1SpvTrace(PID_WCTR, "### Invalid format  SMAF NOT Supported! ###");
    }
    FillSound(*d, kWctrSoundSmaf);
  } else if (Contains(mime, "audio/midi") || Contains(mime, "audio/mid") || Contains(mime, "audio/x-midi") ||
             Contains(mime, "audio/x-mid")) {
    if (whole) {
      type = StartsWith(d->param_name, kPreset) ? kWdnMidiPreset : kWdnMidi;
    } else {
      upv2_1SpvTrace(PID_WCTR, "### Invalid format  MIDI NOT Supported! ###");
    }
    FillSound(*d, kWctrSoundMidi);
  } else if (Contains(mime, "audio/imelody") || Contains(mime, "text/x-imelody")) {
    // iMelody is text without chunks, so the MIDI and SMAF check says nothing about it and the
    // content type alone decides.
    type = kWdnImelody;
    FillSound(*d, kWctrSoundImelody);
  } else if (Contains(mime, "image/gif")) {
    type = Picture(d, kWctrImageGif, kWdnGif, kWdnGifAnimated);
  } else if (Contains(mime, "image/jpeg") || Contains(mime, "image/jpg")) {
    type = Picture(d, kWctrImageJpeg, kWdnJpeg, kWdnNone);
    if (type == kWdnNone) upv2_1SpvTrace(PID_WCTR, "### __JPEG_DOWNLOAD__ NOT Supported! ###");
  } else if (Contains(mime, "image/vnd.wap.wbmp")) {
    type = Picture(d, kWctrImageWbmp, kWdnWbmp, kWdnNone);
    if (type == kWdnNone) upv2_1SpvTrace(PID_WCTR, "### __WBMP_DOWNLOAD__ NOT Supported! ###");
  } else if (Contains(mime, "image/png")) {
    type = Picture(d, kWctrImagePng, kWdnPng, kWdnNone);
    if (type == kWdnNone) upv2_1SpvTrace(PID_WCTR, "### PNG NOT Supported! ###");
  }
  if (type == kWdnNone) d->later_bit = 0;
  return type;
}

int wctr_DevGetPluginType(const char* mime, int* external) {
  if (mime == nullptr) return 0;
  for (const WctrPluginType& t : kWctrPluginTypeTable) {
    // Needs the exact type, unlike the substring search of wctr_ContentClassOf. `external` may be
    // null and is written only on a match.
    if (std::strcmp(mime, t.mime) != 0) continue;
    if (external) *external = (t.flags & kWctrPluginExternal) ? 1 : 0;
    return 1;
  }
  return 0;
}

int wctr_DevPluginGetMimeCount() { return static_cast<int>(kWctrDeviceMimeRows); }

const char* wctr_DevPluginGetMimeType(int index) {
  return index >= 0 && static_cast<size_t>(index) < kWctrDeviceMimeRows ? kWctrDeviceMimeTable[index].mime : nullptr;
}

uint32_t wctr_DevPluginGetMimeFlags(int index) {
  const uint8_t i = static_cast<uint8_t>(index);
  return i < kWctrDeviceMimeRows ? kWctrDeviceMimeTable[i].flags : 1;
}

int wctr_DevPluginFindMimeType(const char* mime) {
  if (mime == nullptr) return -1;
  for (size_t i = 0; i < kWctrDeviceMimeRows; ++i)
    if (std::strcmp(mime, kWctrDeviceMimeTable[i].mime) == 0) return static_cast<int>(i);
  return -1;
}

// Each refusal made here sends the MMI a failure cause and returns 0 before a download entry
// exists, so the caller has nothing to destroy.
int wctr_DevPluginDataBegin(int32_t total, const char* mime, const char* uri, const void* params) {
  upv2_1SpvTrace(PID_WCTR, "DevPluginDataBegin [uri=%s]", uri ? uri : "");
  const uint8_t cls = wctr_ContentClassOf(mime);
  // Tested while still signed: as an unsigned number, -1 would be 4294967295 and be reported as
  // too large instead of as bad content.
  if (total < 0) {
    upv2_1SpvTrace(PID_WCTR, "DevPluginDataBegin totol length Error ");
    wctr_SendDownloadFail(kWctrFailContent);
    return 0;
  }
  const uint32_t length = static_cast<uint32_t>(total);
  if (cls == kWctrClassNone || length > kWctrDownloadMax) {
    // When the type is unknown and the content is also too large, the size is what gets reported.
    if (length <= kWctrDownloadMax) {
      upv2_1SpvTrace(PID_WCTR, "DevPluginDataBegin UNKNOWN mimetype[%s]", mime ? mime : "");
      wctr_SendDownloadFail(kWctrFailContent);
    } else {
      upv2_1SpvTrace(PID_WCTR, "DevPluginDataBegin Too Large CONTENT MAX=1M [%d]", total);
      wctr_SendDownloadFail(kWctrFailTooLarge);
    }
    return 0;
  }
  WctrDownloadData data;
  // An empty download needs neither room nor a buffer, and data stays empty.
  if (length > 0) {
    uint32_t room = 0;
    const int rc = free_space(&room);
    // A store that cannot be asked does not stop the download; only a known shortage does.
    if (rc != 0) {
      upv2_1SpvTrace(PID_WCTR, "FileSystem ERROR[%ld]", static_cast<long>(rc));
    } else if (room < length) {
      wctr_SendDownloadFail(kWctrFailNoSpace);
      return 0;
    }
    uint8_t cause = 0;
    data = wctr_DownloadBuffer(length, &cause);
    if (!data) {
      wctr_SendDownloadFail(cause);
      return 0;
    }
  }
  DownStructure d;
  d.content_class = cls;
  d.total = length;
  d.mime = mime ? mime : "";
  d.uri = uri ? uri : "";
  // params must point to a DevPluginParam. One without a name is ignored, and a missing value
  // becomes an empty string.
  if (const auto* p = static_cast<const DevPluginParam*>(params); p != nullptr && p->name != nullptr) {
    d.param_name = p->name;
    d.param_value = p->value ? p->value : "";
  }
  d.data = std::move(data);
  return wctr_DownloadCreate(std::move(d));
}

int wctr_DevPluginData(int handle, const void* data, int32_t length) { return wctr_DownloadAppend(handle, data, length); }

int wctr_DevPluginDataEnd(int handle) {
  // When finishing fails nothing is classified, and gv_WDnType keeps its previous value.
  if (wctr_DownloadFinish(handle) == 0) return 0;
  DownStructure* d = wctr_DownloadOf(handle);
  if (d->content_class == kWctrClassSound || d->content_class == kWctrClassImage) {
    gv_WDnType = wcr_GetMultimediaType(d);
    upv2_1SpvTrace(PID_WCTR, "[wap download] RINGTONE or IMAGE # gv_WDnType:%d", gv_WDnType);
  }
  return 1;
}

int wctr_DevPluginExecute(int handle) {
  // The return value is 0 on every path, so the result can be told only from the message that is
  // sent.
  if (InvalidOrWaiting(handle, "DevPluginExecute() WCTR_WAIT_FOR_REACTIVATE_BROWSER_TIMER_IND start!!")) return 0;
  DownStructure* d = wctr_DownloadOf(handle);
  // The wait is over at this point, so a timer left from an earlier call must not fire any more.
  StopTimer();
  gv_PlugIn = 1;
  if (d->content_class == kWctrClassSound || d->content_class == kWctrClassImage) {
    if (gv_WDnType == kWdnNone) {
      wctr_SendDownloadFail(kWctrFailContent);
    } else {
      SendEmpty(MAPI_WCTR_DOWNLOAD_SUCCESS_IND);
    }
    upv2_1SpvTrace(PID_WCTR, "DevPluginExecute() gv_WDnType[%d] laterBit=[%d]", gv_WDnType, d->later_bit);
  } else {
    upv2_1SpvTrace(PID_WCTR, "Unknown PluginHandle");
  }
  // The waiting handle may be the very one just executed, so d must not be used after this
  // release.
  if (temp_handle != 0) {
    // The preview keeps the data.
    wctr_DownloadRelease(temp_handle);
    temp_handle = 0;
  }
  return 0;
}

void wctr_DevPluginResume(int handle) {
  if (InvalidOrWaiting(handle, "DevPluginResume() WCTR_WAIT_FOR_REACTIVATE_BROWSER_TIMER_IND start!!")) return;
  DownStructure* d = wctr_DownloadOf(handle);
  StopTimer();
  gv_PlugIn = 1;
  // Only sounds can be resumed; a picture gets no message, just the trace.
  if (d->content_class == kWctrClassSound) {
    SendEmpty(MAPI_WCTR_PLUGIN_RESUME_IND);
    upv2_1SpvTrace(PID_WCTR, "DevPluginResume() gv_WDnType[%d] laterBit=[%d]", gv_WDnType, d->later_bit);
  } else {
    upv2_1SpvTrace(PID_WCTR, "DevPluginResume Unknown PluginHandle");
  }
}

void wctr_DevPluginDestroy(int handle) {
  // Done before the handle is looked up, so the progress state ends for an unknown handle too.
  wctr_SetDownloadInProgress(false);
  DownStructure* d = wctr_DownloadOf(handle);
  if (d == nullptr) return;
  // Destroying the waiting download also ends the wait; otherwise the timer would fire for a
  // handle that is gone.
  if (handle == temp_handle) {
    StopTimer();
    temp_handle = 0;
    d->later_bit = 0;
  } else if (d->later_bit) {
    // Its data lives on in the preview until the MMI has dealt with it.
    upv2_1SpvTrace(PID_WCTR, "*** DevPluginDestroy() structure index(0-2):%d kept for the MMI ***", handle - 1);
  } else {
    upv2_1SpvTrace(PID_WCTR, "*** DevPluginDestroy() release structure index(0-2):%d ***", handle - 1);
  }
  // The entry is released in all three cases. What differs is whether the MMI still has a use for
  // the preview.
  wctr_DownloadRelease(handle);
}

int wctr_PluginWaitingHandle() { return temp_handle; }

// The installed picture reader and free space query stay in place. Only the previews need the
// lock, as the other state belongs to the WAP control task.
void wctr_ResetPlugins() {
  wctr_ResetDownloads();
  temp_handle = 0;
  gv_WDnType = 0;
  std::lock_guard<std::mutex> lock(preview_mu);
  image_preview = {};
  sound_preview = {};
  image_data.reset();
  sound_data.reset();
}

void wctr_PluginsFill(BrowserDevOps* ops) {
  ops->DevGetPluginType = wctr_DevGetPluginType;
  ops->DevPluginGetMimeCount = wctr_DevPluginGetMimeCount;
  ops->DevPluginGetMimeType = wctr_DevPluginGetMimeType;
  ops->DevPluginGetMimeFlags = wctr_DevPluginGetMimeFlags;
  ops->DevPluginFindMimeType = wctr_DevPluginFindMimeType;
  ops->DevPluginDataBegin = wctr_DevPluginDataBegin;
  ops->DevPluginData = wctr_DevPluginData;
  ops->DevPluginDataEnd = wctr_DevPluginDataEnd;
  ops->DevPluginExecute = wctr_DevPluginExecute;
  ops->DevPluginResume = wctr_DevPluginResume;
  ops->DevPluginDestroy = wctr_DevPluginDestroy;
  ops->DevHTTPResponseStart = wctr_DevHTTPResponseStart;
  ops->DevHTTPResponseData = wctr_DevHTTPResponseData;
  ops->DevHTTPResponseEnd = wctr_DevHTTPResponseEnd;
}

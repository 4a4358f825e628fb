// The device plug-ins for downloaded ringtones (SMAF, MIDI, iMelody) and
// pictures (GIF, JPEG, PNG, WBMP): the two content-type tables, the kit's
// plug-in calls over the download buffers, the check and classification
// of a finished download into the download type, the sound and picture
// previews the MMI's WAP module offers to play, set or save, and the wait
// while the browsing session is suspended. All on the WAP control task;
// the MMI reads the previews through copies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "handset_app/WAP/wctr/downloads.h"

struct BrowserDevOps;
struct DevPluginParam;

struct WctrPluginType {
  const char* mime;
  uint32_t flags;
};
inline constexpr size_t kWctrDeviceMimeRows = 8;
inline constexpr size_t kWctrPluginTypeRows = 12;
inline constexpr uint32_t kWctrPluginExternal = 0x800;
inline constexpr uint32_t kWctrPluginSound = 0x008;
inline constexpr uint32_t kWctrPluginPicture = 0x004;
// Rendered from data/wap/plugin_types.tsv by tools/gen_plugin_types.
extern const WctrPluginType kWctrDeviceMimeTable[kWctrDeviceMimeRows];
extern const WctrPluginType kWctrPluginTypeTable[kWctrPluginTypeRows];

// Download types (gv_WDnType).
enum : uint8_t {
  kWdnNone = 0,
  kWdnWbmp = 2,
  kWdnGif = 7,
  kWdnGifAnimated = 8,
  kWdnJpeg = 9,
  kWdnPng = 10,
  kWdnSmaf = 12,
  kWdnSmafPreset = 13,
  kWdnMidi = 14,
  kWdnMidiPreset = 15,
  kWdnImelody = 16,
};
extern "C" {
extern uint8_t gv_WDnType;
}

// Image types of the picture decoders.
inline constexpr uint32_t kWctrImageJpeg = 8, kWctrImageGif = 9, kWctrImageWbmp = 23, kWctrImagePng = 24;
// The 39-tick wait for the browser while the session is suspended.
inline constexpr uint32_t kWctrReactivateWaitTicks = 39;
inline constexpr size_t kWctrTitleChars = 47;
inline constexpr size_t kWctrImageNameChars = 25;
inline constexpr size_t kWctrSoundNameChars = 28;

// The previews of the last downloaded picture and melody (the descriptors
// of the WAP control support routines). The data size is 32 bits wide: a picture
// may be larger than 64 KiB.
struct WctrImagePreview {
  int16_t x;
  int16_t y;
  uint16_t width;
  uint16_t height;
  uint32_t size;
  uint8_t bits_per_pixel;  // 16
  uint8_t kind;            // 6
  const uint8_t* data;
  int16_t none;  // -1
  uint8_t zero[4];
  char name[kWctrImageNameChars + 1];
};
struct WctrSoundPreview {
  uint8_t valid;
  uint8_t kind;  // 1 SMAF, 2 iMelody, 4 MIDI
  uint32_t size;
  const uint8_t* data;
  uint8_t flags[3];  // 0, 1, 0
  char name[kWctrSoundNameChars + 1];
};
inline constexpr uint8_t kWctrSoundSmaf = 1, kWctrSoundImelody = 2, kWctrSoundMidi = 4;
// Copies of the previews; the data stays valid while `keep` is held.
bool wcr_ImagePreview(WctrImagePreview* out, WctrDownloadData* keep);
bool wcr_SoundPreview(WctrSoundPreview* out, WctrDownloadData* keep);

// The picture decoders' answer for a picture: 0 and its width, height and
// frame count, or nonzero when they cannot read it. The default reads the
// pictures with platform/msgcodecs; the program installs the MMS device
// layer's (DeviceImageGetParameters).
using WctrImageParameters = uint32_t (*)(const uint8_t* data, uint32_t type, uint32_t length, uint16_t* width,
                                         uint16_t* height, uint16_t* frames);
void wctr_SetImageParameters(WctrImageParameters parameters);
uint32_t wctr_ReadImageParameters(const uint8_t* data, uint32_t type, uint32_t length, uint16_t* width,
                                  uint16_t* height, uint16_t* frames);
// The free space of the message store: 0 and the bytes, or an error. The
// default asks the handset's file system; the program installs the MMS
// store's (mmscommon0_8TFSGetFreeSize).
using WctrFreeSpace = int (*)(uint32_t* bytes);
void wctr_SetFreeSpace(WctrFreeSpace free_space);

// The content checks: standard MIDI (MThd, then whole chunks and as many
// MTrk chunks as the header counts) or SMAF (MMMD and its chunks inside
// its length); either passes for both types.
bool wctr_MidiWhole(const uint8_t* data, size_t length);
bool wctr_SmafWhole(const uint8_t* data, size_t length);
bool wctr_MelodyWhole(const uint8_t* data, size_t length);
// The title of a URI: between its last '/' and the first '.' after it, at
// most 47 characters; "default" when there is none.
std::string wctr_TitleOfUri(const std::string& uri);
// The class by content type (1 sound, 2 picture, 0 none), substring search.
uint8_t wctr_ContentClassOf(const char* mime);
// Classifies a finished download into gv_WDnType and fills its preview.
uint8_t wcr_GetMultimediaType(DownStructure* d);

// The kit's plug-in calls.
int wctr_DevGetPluginType(const char* mime, int* external);
int wctr_DevPluginGetMimeCount();
const char* wctr_DevPluginGetMimeType(int index);
uint32_t wctr_DevPluginGetMimeFlags(int index);
int wctr_DevPluginFindMimeType(const char* mime);
int wctr_DevPluginDataBegin(int32_t total, const char* mime, const char* uri, const void* params);
int wctr_DevPluginData(int handle, const void* data, int32_t length);
int wctr_DevPluginDataEnd(int handle);
int wctr_DevPluginExecute(int handle);
void wctr_DevPluginResume(int handle);
void wctr_DevPluginDestroy(int handle);

// The flag a plug-in sets when it has shown its content (read and cleared
// by the screen refresh), and the handle waiting for the browser.
int wctr_PluginWaitingHandle();
// Forgets the plug-in state and the previews (tests, the process start).
void wctr_ResetPlugins();

void wctr_PluginsFill(BrowserDevOps* ops);
